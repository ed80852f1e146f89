/*
 * Entry screen for residual stem in strips, plus two free functions that build the header editors
 * and the overview columns for both sieve screens. The header is bound to the cdsProcessing
 * record, while the sieve items are a separate list, cdsStavkeMerenja, shown in grdStavke. Enter
 * runs through the header to the sample weight, which is stored before the focus moves into the
 * items.
 */
#include "OD_RebroUStripsu.h"

#include "ScreenScaffold.h"
#include "widgets/datagrid.h"
#include "widgets/dbeditors.h"

#include <QComboBox>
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
    o.kind = lab::StemInStrips;
    o.objectName = "OD_Rebro_u_stripsu";
    o.caption = "Ostatak rebra u stripsu - RESIDUAL STEM CONTENT TEST";
    o.title = "Rebro u stripsu";
    o.parameterType = "RUSTRIPSU";
    o.appendParameters = true;
    // Shares are worked out while typing, so this screen passes no "Izracunaj" button to
    // buildSieveHeader.
    o.shareAsTyped = true;
    o.focusAlways = true;
    return o;
}

} // namespace

// Fills the editor pointers of the given screen and lays the item grid below them. The caller must
// have created cxTipDuvana already, because it is only placed in the form here. A null izracunaj
// leaves out the second button; when it is given, the button comes without a click handler and the
// caller connects it.
void buildSieveHeader(TLabEntryScreen *s, ScreenScaffold &ui, QVBoxLayout *polja, QPushButton **parametri,
                      QPushButton **izracunaj)
{
    auto *form = new QFormLayout;
    polja->addLayout(form);
    widgets::FormRows f(form);
    dataset::DataSet *rec = &s->cdsProcessing;
    s->cxDatum = f.add("Datum . . . . . .", new DbDateEdit(rec, "DATUM", "cxDatum"));
    s->cxVreme = f.add("Vreme . . . . . .", new DbTimeEdit(rec, "VREME", "cxVreme"));
    s->cxTipDuvana = f.add("Tip duvana . . .", s->cxTipDuvana);
    s->cxKlasa = f.add("Klasa - grade", new DbEdit(rec, "GRADE", "cxKlasa"));
    s->cxSmena = f.add("Smena . . . . .", new DbEdit(rec, "SMENA", "cxSmena"));
    s->cxBrojBatch = f.add("Broj batch-a", new DbEdit(rec, "BATCH_NO", "cxBrojBatch"));
    s->cxBrojKutije = f.add("Broj kutije . . .", new DbNumberEdit(rec, "CASE_NO", "cxBrojKutije"));
    // This KOLICINA is the sample weight in the header record; the items have a KOLICINA of their
    // own in cdsStavkeMerenja.
    s->cxTezina = f.add("Tezina uzorka", new DbNumberEdit(rec, "KOLICINA", "cxTezina"));
    QWidget *row
        = ui.buttonRow(polja, {{parametri, "cxParametri", "Parametri", {}, [s] { s->cxParametriClick(); }}});
    if (izracunaj)
        ui.addButtons(row, {{izracunaj, "cxButton2", "Izracunaj"}});
    polja->addWidget(s->grdStavke, 1);
}

// Used by both sieve screens, so a column changed here changes in both overviews.
void sieveOverviewColumns(widgets::DataGrid *grid)
{
    addColumns(grid, {{"DATUM", "Datum"}, {"VREME", "Vreme"}, {"GRADE", "Klasa - grade"},
                      {"BATCH_NO", "Broj batch-a"}, {"CASE_NO", "Broj kutije"},
                      {"KOLICINA", "Kolicina uzorka"}, {"SMENA", "Smena"}});
}

TOD_Rebro_u_stripsu::TOD_Rebro_u_stripsu(QWidget *owner)
    : TLabEntryScreen(kindOptions(), owner)
{
    build();
}

void TOD_Rebro_u_stripsu::buildFields(ScreenScaffold &ui, QVBoxLayout *polja)
{
    cxTipDuvana = tobaccoTypes(cxTabPolja);
    buildSieveHeader(this, ui, polja, &cxParametri, nullptr);
    setNextFocus(Lookup::Grade, cxSmena);
    setNextFocus(Lookup::Shift, cxBrojBatch);
    ui.enterOrder({
        cxDatum, cxVreme, {cxTipDuvana, cxKlasa},
        {cxKlasa, [this] { runLookup(Lookup::Grade); }},
        {cxSmena, [this] { runLookup(Lookup::Shift); }},
        cxBrojBatch, cxBrojKutije,
        {cxTezina, [this] {
             // The weight must be in the record before an item is typed, since each item's share
             // is computed from it. With no items loaded the focus stays on the weight.
             widgets::writeEditor(cxTezina);
             if (!cdsStavkeMerenja.isActive() || cdsStavkeMerenja.isEmpty())
                 return;
             // Makes the first record current, to agree with row 0 that gets the focus.
             cdsStavkeMerenja.first();
             grdStavke->focusCell(0, "KOLICINA");
         }},
        {btSnimi, [this] { btSnimiClick(true); }},
    });
}

void TOD_Rebro_u_stripsu::overviewColumns(widgets::DataGrid *grid)
{
    sieveOverviewColumns(grid);
}
