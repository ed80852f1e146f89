/*
 * Entry screen for foreign matter found in samples: the fields write straight into the current
 * record of cdsProcessing, and the items go into the grdStavke grid under the "Parametri" button.
 * The constructor hands the base class its settings and then calls build(). Enter walks from field
 * to field, stopping at grade, shift and sampling place for a lookup, and the last lookup leads
 * into the item grid.
 */
#include "OD_Primese.h"

#include "ScreenScaffold.h"
#include "widgets/datagrid.h"
#include "widgets/dbeditors.h"

#include <QComboBox>
#include <QFormLayout>
#include <QTableView>
#include <QVBoxLayout>

using widgets::DbDateEdit;
using widgets::DbEdit;
using widgets::DbTimeEdit;

namespace {

const QString kFormat = "###,###,##0.00";

TLabEntryScreen::Options kindOptions()
{
    TLabEntryScreen::Options o;
    o.kind = lab::ForeignMatter;
    o.objectName = "OD_EvidencijaPrimesa";
    o.caption = "Evidencija stranih primesa u duvanu";
    o.title = "Strane primese";
    o.parameterType = "PRIMESE";
    o.focusAlways = true;
    o.saveFocusOnClick = false;
    return o;
}

} // namespace

TOD_EvidencijaPrimesa::TOD_EvidencijaPrimesa(QWidget *owner)
    : TLabEntryScreen(kindOptions(), owner)
{
    // Called here and not left to the base constructor: virtual calls reach this class's overrides
    // only once its own constructor body is running.
    build();
}

void TOD_EvidencijaPrimesa::buildFields(ScreenScaffold &ui, QVBoxLayout *polja)
{
    ui.buttonRow(polja, {{&cxParametri, "cxButton3", "Parametri", {}, [this] { cxParametriClick(); }}});
    grdStavke->setObjectName("grdStavkePrimesa");
    polja->addWidget(grdStavke, 1);
    auto *form = new QFormLayout;
    polja->addLayout(form);
    widgets::FormRows f(form);
    dataset::DataSet *rec = &cdsProcessing;
    cxTipDuvana = f.add("Tip duvana . . .", tobaccoTypes(cxTabPolja));
    cxDatum = f.add("Datum . . . . . .", new DbDateEdit(rec, "DATUM", "cxDatum"));
    cxVreme = f.add("Vreme . . . . . .", new DbTimeEdit(rec, "VREME", "cxVreme"));
    cxKlasa = f.add("Klasa - grade", new DbEdit(rec, "GRADE", "cxKlasa"));
    cxSmena = f.add("Smena . . . . .", new DbEdit(rec, "SMENA", "cxSmena"));
    cxM_uzorka = f.add("Mesto uzorka", new DbEdit(rec, "MESTO_UZORKA", "cxM_uzorka"));
    cxBarkod = f.add("Barkod bale", new DbEdit(rec, "BARKOD", "cxBarkod"));
    // These calls take the editor pointers as they are now, so they must follow the creation of
    // the editors. They set where the focus goes after a lookup: grade to shift, shift to place,
    // place to the item grid.
    setNextFocus(Lookup::Grade, cxSmena);
    setNextFocus(Lookup::Shift, cxM_uzorka);
    setNextFocus(Lookup::Place, grdStavke->view());
    ui.enterOrder({
        {cxTipDuvana, cxDatum}, cxDatum, {cxVreme, cxKlasa},
        {cxKlasa, [this] { runLookup(Lookup::Grade); }},
        {cxSmena, [this] { runLookup(Lookup::Shift); }},
        {cxM_uzorka, [this] { runLookup(Lookup::Place); }},
    });
}

void TOD_EvidencijaPrimesa::itemColumns(widgets::DataGrid *grid, bool overview)
{
    if (overview) {
        addColumns(grid, {{"OPIS_PARAMETRA1", "Sito ###"}, {"KOLICINA", "Izmerena vrednost"},
                          {"PROCENAT", "Tezina (gr)"}});
        // Only the overview totals KOLICINA; the weight total below is added for both forms of the
        // grid.
        grid->addFooterSummary("KOLICINA", widgets::SummaryKind::Sum, kFormat);
    } else {
        // Pieces in KOLICINA and grams in PROCENAT: no share is computed here.
        addColumns(grid, {{"OPIS_PARAMETRA1", "Primese"}, {"KOLICINA", "Kolicina (kom)"},
                          {"PROCENAT", "Tezina (gr)"}});
        // While entering, the kind of matter is fixed by the item and only its amounts are typed.
        grid->setColumnReadOnly("OPIS_PARAMETRA1", true);
    }
    grid->addFooterSummary("PROCENAT", widgets::SummaryKind::Sum, kFormat);
}

void TOD_EvidencijaPrimesa::overviewColumns(widgets::DataGrid *grid)
{
    addColumns(grid, {{"DATUM", "Datum"}, {"VREME", "Vreme"}, {"GRADE", "Klasa - grade"},
                      {"SMENA", "Smena"}, {"BARKOD", "Barkod"}});
}
