/*
 * Turns typed text into a written record: runFieldLookup reloads the search with the text, and the
 * number of rows decides between a not-found notice, a direct write and the pick list. The search
 * dataset is the shared state throughout, since its current row is what writeChosen copies into
 * the target. When nothing is chosen, putBack restores the values the caller saved in keep, which
 * must therefore be filled before the run.
 */
#include "FieldLookup.h"

#include "Interaction.h"
#include "OD_PretragaPodataka.h"

#include <QWidget>

#include <memory>

// The caller still has to set keep and owner; with keep left empty, putBack does nothing.
FieldLookup FieldLookup::codeAndName(dataset::DataSet *search, dataset::DataSet *target, const QString &codeField,
                                     const QString &nameField, QWidget *nextFocus)
{
    FieldLookup l;
    l.search = search;
    l.target = target;
    l.assign = {{codeField, "ID"}, {nameField, "NAZIV"}};
    l.nextFocus = nextFocus;
    return l;
}

QString lookupNotFoundText(const QString &typed)
{
    return "Ne postoji PODATAK koji sadrzi u svom nazivu tekst: " + typed;
}

namespace {

void moveFocus(const FieldLookup &l)
{
    if (l.nextFocus)
        l.nextFocus->setFocus(Qt::OtherFocusReason);
}

void writeChosen(const FieldLookup &l)
{
    dataset::DataSet &rec = *l.target;
    rec.edit();
    // Assignments run in list order; with codeAndName("IDSMENE", "SMENA"), IDSMENE takes ID first,
    // then SMENA takes NAZIV.
    for (const auto &[to, from] : l.assign)
        rec.field(to).setValue(l.search->field(from).value());
    if (l.onChosen)
        l.onChosen(*l.search);
    if (l.post)
        rec.post();
}

// Nothing was chosen: the record gets back what it held before the text was typed.
void putBack(const FieldLookup &l)
{
    if (!l.target || l.keep.empty() || !l.target->isActive() || l.target->currentRow() < 0)
        return;
    dataset::DataSet &rec = *l.target;
    // Compared first, so a record that already holds the kept values is not put into edit mode.
    bool differs = false;
    for (const auto &[field, v] : l.keep)
        differs = differs || !(rec.field(field).value() == v);
    if (!differs)
        return;
    try {
        rec.edit();
        // No post follows, even when l.post is set.
        for (const auto &[field, v] : l.keep)
            rec.field(field).setValue(v);
    } catch (const dbaccess::DbError &e) {
        interaction().error(e.text());
    }
}

} // namespace

LookupOutcome runFieldLookup(const FieldLookup &l, const QString &typed, bool fromGrid)
{
    if (!l.search)
        return LookupOutcome::Failed;
    QString text = typed;
    // Cut before upper-casing: with maxLength 3, "abcd" is searched as "ABC", while the not-found
    // message still shows "abcd".
    if (l.maxLength > 0)
        text = text.left(l.maxLength);
    const QString upper = text.toUpper();

    dataset::DataSet &c = *l.search;
    try {
        // A filter left from an earlier use could hide rows of the new result, and the closed
        // search must be reopened to run with the new parameters.
        c.setFiltered(false);
        c.setFilter(QString());
        c.close();
        if (l.setParams)
            l.setParams(c.params(), upper);
        else
            for (const QString &p : l.params)
                c.setParam(p, upper);
        c.open();
    } catch (const dbaccess::DbError &e) {
        putBack(l);
        interaction().error(e.text());
        return LookupOutcome::Failed;
    }

    if (c.isEmpty()) {
        putBack(l);
        const QString msg = lookupNotFoundText(typed);
        if (l.notFound)
            l.notFound(msg);
        else
            interaction().information(msg);
        if (l.focusAlways && !fromGrid)
            moveFocus(l);
        return LookupOutcome::NotFound;
    }

    LookupOutcome outcome = LookupOutcome::Found;
    if (c.recordCount() > 1) {
        std::unique_ptr<TOD_Osnovna_pretrage> dlg;
        if (l.pickFields.size() >= 3)
            dlg = std::make_unique<TOD_Osnovna_pretrage>(l.owner, l.pickFields[0], l.pickFields[1],
                                                         l.pickFields[2], &c);
        else
            dlg = std::make_unique<TOD_Osnovna_pretrage>(l.owner, l.pickFields.value(0), l.pickFields.value(1),
                                                         &c);
        dlg->setWindowState(Qt::WindowNoState);
        // release() hands the dialog over to execModalAndFree, which deletes it once it has
        // closed.
        const int rc = execModalAndFree(dlg.release());
        if (rc != QDialog::Accepted) {
            putBack(l);
            if (l.focusAlways && !fromGrid)
                moveFocus(l);
            return LookupOutcome::Cancelled;
        }
        outcome = LookupOutcome::Picked;
    }

    // Without a target nothing is written and onChosen does not run, but the outcome is still
    // Found or Picked.
    if (l.target) {
        try {
            writeChosen(l);
        } catch (const dbaccess::DbError &e) {
            interaction().error(e.text());
            return LookupOutcome::Failed;
        }
    }
    if (!fromGrid)
        moveFocus(l);
    return outcome;
}
