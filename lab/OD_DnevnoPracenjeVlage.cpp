/*
 * Sets up the daily moisture entry screen on top of TLabEntryScreen, which receives the record
 * kind and captions through kindOptions(). The constructor then calls build(), and the overrides
 * here supply what is particular to this kind: the bound editors, the columns of the two grids and
 * the extra lookup field. Every editor writes to the one record set cdsProcessing, so the fields
 * share a single current record.
 */
#include "OD_DnevnoPracenjeVlage.h"

#include "ScreenScaffold.h"
#include "widgets/datagrid.h"
#include "widgets/dbeditors.h"

#include <QFormLayout>
#include <QPushButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

using widgets::DbDateEdit;
using widgets::DbEdit;
using widgets::DbNumberEdit;
using widgets::DbTimeEdit;

namespace {

TLabEntryScreen::Options kindOptions()
{
    TLabEntryScreen::Options o;
    o.kind = lab::DailyMoisture;
    o.objectName = "OD_dnevno_pracenje_vlage";
    o.caption = "Pracenje vlage po danima";
    o.title = "Evidencija vlage";
    o.table = true;
    o.shiftLength = 10;
    return o;
}

} // namespace

TOD_dnevno_pracenje_vlage::TOD_dnevno_pracenje_vlage(QWidget *owner)
    : TLabEntryScreen(kindOptions(), owner)
{
    // Called here and not left to the base constructor, because virtual calls made while the base
    // is being constructed would not reach the overrides of this class.
    build();
}

void TOD_dnevno_pracenje_vlage::buildFields(ScreenScaffold &ui, QVBoxLayout *polja)
{
    auto *cols = new QHBoxLayout;
    auto *left = new QFormLayout;
    auto *right = new QFormLayout;
    cols->addLayout(left, 1);
    cols->addLayout(right, 1);
    polja->addLayout(cols);
    polja->addStretch(1);
    widgets::FormRows l(left), r(right);
    dataset::DataSet *rec = &cdsProcessing;
    cxDatum = l.add("Datum", new DbDateEdit(rec, "DATUM", "cxDatum"));
    cxVreme = l.add("Vreme", new DbTimeEdit(rec, "VREME", "cxVreme"));
    cxKlasa = l.add("Klasa - grade", new DbEdit(rec, "GRADE", "cxKlasa"));
    cxRun = l.add("Run day . . . .", new DbNumberEdit(rec, "RUNDAY", "cxRun"));
    cxSmena = l.add("Smena . . . . .", new DbEdit(rec, "SMENA", "cxSmena"));
    cxLaborant = l.add("Laborant . . . .", new DbEdit(rec, "LABORANT", "cxLaborant"));
    cxBrojBatch = r.add("Broj batch-a", new DbEdit(rec, "BATCH_NO", "cxBrojBatch"));
    cxBrojKutije = r.add("Broj kutije . . .", new DbNumberEdit(rec, "CASE_NO", "cxBrojKutije"));
    cxM_uzorka = r.add("Mesto uzorka", new DbEdit(rec, "MESTO_UZORKA", "cxM_uzorka"));
    cxVlaga = r.add("Vlaga (%) . . . .", new DbNumberEdit(rec, "VLAGA", "cxVlaga"));
    cxTemperatura = r.add("Temperatura (ᴼC)", new DbNumberEdit(rec, "TEMPERATURA", "cxTemperatura"));

    // Each target is the editor that follows the looked-up field in the Enter order below, for
    // example cxKlasa to cxRun and cxM_uzorka to cxVlaga. When a field is moved or inserted, both
    // lists have to change together.
    setNextFocus(Lookup::Grade, cxRun);
    setNextFocus(Lookup::Shift, cxLaborant);
    setNextFocus(Lookup::Worker, cxBrojBatch);
    setNextFocus(Lookup::Place, cxVlaga);
    ui.enterOrder({
        cxDatum, cxVreme,
        {cxKlasa, [this] { runLookup(Lookup::Grade); }},
        cxRun,
        {cxSmena, [this] { runLookup(Lookup::Shift); }},
        {cxLaborant, [this] { runLookup(Lookup::Worker); }},
        cxBrojBatch, cxBrojKutije,
        {cxM_uzorka, [this] { runLookup(Lookup::Place); }},
        cxVlaga, cxTemperatura,
        {btSnimi, [this] { btSnimiClick(true); }},
        // Enter on "Nov nalog (F2)" starts the record and, on the fields tab, goes to the date.
        {btNoviDoc, [this] { btNoviDocClick(); }},
    });
}

void TOD_dnevno_pracenje_vlage::tableColumns(widgets::DataGrid *grid)
{
    addColumns(grid, {{"DATUM", "Datum"}, {"VREME", "Vreme"}, {"SMENA", "Smena"},
                      {"MESTO_UZORKA", "Mesto uzorka"}, {"GRADE", "Klasa-grade"}, {"RUNDAY", "Runday"},
                      {"BATCH_NO", "Broj batch-a"}, {"CASE_NO", "Broj kutije"}, {"VLAGA", "Vlaga (%)"},
                      {"TEMPERATURA", "Temperatura (ᴼC)"}, {"LABORANT", "Laborant"}});
}

void TOD_dnevno_pracenje_vlage::overviewColumns(widgets::DataGrid *grid)
{
    // Same fields and order as tableColumns(), plus STATUS before the laboratory worker; a new
    // measured column belongs in both lists.
    addColumns(grid, {{"DATUM", "Datum"}, {"VREME", "Vreme"}, {"SMENA", "Smena"},
                      {"MESTO_UZORKA", "Mesto uzorka"}, {"GRADE", "Grade"}, {"RUNDAY", "Runday"},
                      {"BATCH_NO", "Broj batch-a"}, {"CASE_NO", "Broj kutije"}, {"VLAGA", "Vlaga (%)"},
                      {"TEMPERATURA", "Temperatura (ᴼC)"}, {"STATUS", "Status"}, {"LABORANT", "Laborant"}});
}

// Answers for LABORANT itself, refuses LIST and passes the remaining fields to the base class. For
// LIST the base is not asked at all, so *which stays as the caller left it; it may be read only
// after a true result.
bool TOD_dnevno_pracenje_vlage::gridLookup(const QString &field, Lookup *which) const
{
    if (field == "LABORANT") {
        *which = Lookup::Worker;
        return true;
    }
    return field != "LIST" && TLabEntryScreen::gridLookup(field, which);
}
