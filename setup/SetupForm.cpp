/*
 * Turns the tables in which a set-up screen describes itself into a working list, grid and
 * editors. The screen's constructor calls these functions on itself: declareList gives the list
 * its statement and opens it, declareGrid adds the columns, and declareEditors binds the input
 * widgets to the same list. Batch statuses come from the data module's cdsStatusBatcha in both
 * grid and editors.
 */
#include "SetupForm.h"

#include "OD_DM.h"
#include "Session.h"
#include "widgets/datagrid.h"
#include "widgets/dbeditors.h"

#include <QFormLayout>

namespace setup {

// A parameter named in the statement must be set on cds before this call, because the list is
// opened here; the parameter screen sets "tip" first for that reason.
void declareList(TfmOsnovna__Setup *s, const QString &sql, const QString &table)
{
    s->cds.setSql(sql);
    s->cds.setTableName(table);
    s->dsp.setTableName(table);
    if (!s->cds.isActive())
        s->cds.open();
}

void declareGrid(TfmOsnovna__Setup *s, std::initializer_list<SetupColumn> columns, int headerHeight)
{
    for (const SetupColumn &c : columns) {
        switch (c.kind) {
        case SetupColumn::Text:
            s->cxGrid->addColumn(c.field, c.caption);
            break;
        case SetupColumn::Check:
            s->cxGrid->addCheckColumn(c.field, c.caption);
            break;
        case SetupColumn::Status:
            s->cxGrid->addLookupColumn(c.field, c.caption, &DM_OD->cdsStatusBatcha, "ID", "OPIS");
            break;
        }
    }
    s->cxGrid->setHeaderHeight(headerHeight);
}

void declareEditors(TfmOsnovna__Setup *s, std::initializer_list<SetupEditor> editors)
{
    widgets::FormRows rows(s->osnovniLayout);
    dataset::DataSet *ds = &s->cds;
    for (const SetupEditor &e : editors) {
        // The field name gives the widget its name: NAZIV becomes cxNAZIV.
        const QString name = QStringLiteral("cx") + e.field;
        switch (e.kind) {
        case SetupEditor::Text:
            rows.add(e.caption, new widgets::DbEdit(ds, e.field, name));
            break;
        case SetupEditor::Number:
            rows.add(e.caption, new widgets::DbNumberEdit(ds, e.field, name));
            break;
        case SetupEditor::Check:
            rows.add(e.caption, new widgets::DbCheckBox(ds, e.field, e.checkText, name));
            break;
        case SetupEditor::Status: {
            rows.add(e.caption,
                new widgets::DbLookupCombo(ds, e.field, &DM_OD->cdsStatusBatcha, "ID", "OPIS", name));
            break;
        }
        }
    }
}

// Gives 0 when nobody is logged in.
int currentWorker() { return Korisnik ? Korisnik->SifraRadnika : 0; }

} // namespace setup
