/*
 * Entry screen for nicotine and sugar contents, with one record per sample and no item list. The
 * same cdsProcessing record can be typed in the fields or in the table, and the overview shows the
 * same columns as the table. Enter runs from the date through the grade lookup to the two contents
 * and ends on the save button.
 */
#include "OD_SadrzajNikotinaSecera.h"

#include "ScreenScaffold.h"
#include "widgets/datagrid.h"
#include "widgets/dbeditors.h"

#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

using widgets::DbDateEdit;
using widgets::DbEdit;
using widgets::DbNumberEdit;
using widgets::DbTimeEdit;

namespace {

TLabEntryScreen::Options kindOptions()
{
    TLabEntryScreen::Options o;
    o.kind = lab::NicotineSugar;
    o.objectName = "OD_NikotinSecer";
    o.caption = "Merenje nikotina i secera";
    o.title = "Nikotin i šećer";
    // Turns on the table, whose columns come from tableColumns().
    o.table = true;
    o.newItemRowAtStart = false;
    return o;
}

} // namespace

TOD_NikotinSecer::TOD_NikotinSecer(QWidget *owner)
    : TLabEntryScreen(kindOptions(), owner)
{
    build();
}

void TOD_NikotinSecer::buildFields(ScreenScaffold &ui, QVBoxLayout *polja)
{
    auto *form = new QFormLayout;
    polja->addLayout(form);
    polja->addStretch(1);
    widgets::FormRows f(form);
    dataset::DataSet *rec = &cdsProcessing;
    cxDatum = f.add("Datum", new DbDateEdit(rec, "DATUM", "cxDatum"));
    cxVreme = f.add("Vreme", new DbTimeEdit(rec, "VREME", "cxVreme"));
    cxKlasa = f.add("Klasa - grade", new DbEdit(rec, "GRADE", "cxKlasa"));
    cxBrojBatch = f.add("Broj batch-a", new DbEdit(rec, "BATCH_NO", "cxBrojBatch"));
    // Bound to the text field OPIS and not to CASE_NO as on the sieve screens. The editor has its
    // own member, while its object name stays "cxBrojKutije".
    cxBrojKutijeOpis = f.add("Broj kutije . . .", new DbEdit(rec, "OPIS", "cxBrojKutije"));
    cxNikotin = f.add("Sadrzaj nikotina", new DbNumberEdit(rec, "NICOTIN", "cxNikotin"));
    cxSecer = f.add("Sadrzaj secera", new DbNumberEdit(rec, "SUGAR", "cxSecer"));
    setNextFocus(Lookup::Grade, cxBrojBatch);
    ui.enterOrder({
        cxDatum, cxVreme,
        {cxKlasa, [this] { runLookup(Lookup::Grade); }},
        cxBrojBatch, cxBrojKutijeOpis, cxNikotin, cxSecer,
        {btSnimi, [this] { btSnimiClick(true); }},
    });
}

void TOD_NikotinSecer::tableColumns(widgets::DataGrid *grid)
{
    addColumns(grid, {{"DATUM", "Datum"}, {"VREME", "Vreme"}, {"GRADE", "Klasa - grade"},
                      {"BATCH_NO", "Broj batch-a"}, {"OPIS", "Broj kutije"}, {"SUGAR", "Secer"},
                      {"NICOTIN", "Nikotin"}});
}

void TOD_NikotinSecer::overviewColumns(widgets::DataGrid *grid)
{
    tableColumns(grid);
}

// Moves to the grade only while the fields are shown; otherwise the focus is left alone, so typing
// in the table is not interrupted.
void TOD_NikotinSecer::focusAfterNew()
{
    if (fieldsShown())
        cxKlasa->setFocus(Qt::OtherFocusReason);
}

bool TOD_NikotinSecer::gridLookup(const QString &field, Lookup *which) const
{
    // Narrows the base class's lookups to the grade. For another field the left side is already
    // false, so the base is not asked and *which is not touched.
    return field == "GRADE" && TLabEntryScreen::gridLookup(field, which);
}
