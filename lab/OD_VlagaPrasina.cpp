/*
 * Fits the general laboratory entry screen to dust moisture records. kindOptions tells the base
 * class what kind of record it handles and which parts it has, and the constructor then starts the
 * building. The overrides supply what is particular to this kind: the editors over cdsProcessing
 * with their Enter order, the columns of the two grids, and the print of cdsZaglavlje.
 */
#include "OD_VlagaPrasina.h"

#include "Interaction.h"
#include "PrintReport.h"
#include "Session.h"
#include "ScreenScaffold.h"
#include "reports/datasetsource.h"
#include "widgets/datagrid.h"
#include "widgets/dbeditors.h"

#include <QColor>
#include <QFormLayout>
#include <QPushButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using widgets::DbDateEdit;
using widgets::DbEdit;
using widgets::DbNumberEdit;
using widgets::DbTimeEdit;

namespace {

// A free function, because its result is needed as an argument of the base constructor, before
// this object's own part exists.
TLabEntryScreen::Options kindOptions()
{
    TLabEntryScreen::Options o;
    o.kind = lab::DustMoisture;
    o.objectName = "OD_EvidencijaVlagePrasine";
    o.caption = "Evidencija vlage prasine";
    o.title = "Vlaga prasine";
    o.table = true;
    o.printable = true;
    o.functionsMenu = true;
    return o;
}

} // namespace

TOD_EvidencijaVlagePrasine::TOD_EvidencijaVlagePrasine(QWidget *owner)
    : TLabEntryScreen(kindOptions(), owner)
{
    // Called from this constructor's body because virtual calls made while the base constructor
    // runs would not reach the overrides below.
    build();
}

void TOD_EvidencijaVlagePrasine::buildFields(ScreenScaffold &ui, QVBoxLayout *polja)
{
    auto *cols = new QHBoxLayout;
    auto *left = new QFormLayout;
    auto *right = new QFormLayout;
    cols->addLayout(left, 1);
    cols->addLayout(right, 1);
    polja->addLayout(cols);
    polja->addStretch(1);
    widgets::FormRows l(left), r(right);
    cxDatum = l.add("Datum", new DbDateEdit(&cdsProcessing, "DATUM", "cxDatum"));
    cxDatum->setQuickButtons(true);
    cxVreme = l.add("Vreme", new DbTimeEdit(&cdsProcessing, "VREME", "cxVreme"));
    cxKlasa = l.add("Klasa - grade", new DbEdit(&cdsProcessing, "GRADE", "cxKlasa"));
    cxRun = l.add("Run day . . . .", new DbNumberEdit(&cdsProcessing, "RUNDAY", "cxRun"));
    cxSmena = l.add("Smena . . . . .", new DbEdit(&cdsProcessing, "SMENA", "cxSmena"));
    cxList = r.add("List . . . . . . . . .", new DbEdit(&cdsProcessing, "LIST", "cxList"));
    cxM_uzorka = r.add("Mesto uzorka", new DbEdit(&cdsProcessing, "MESTO_UZORKA", "cxM_uzorka"));
    cxVlaga = r.add("Vlaga (%) . . . .", new DbNumberEdit(&cdsProcessing, "VLAGA", "cxVlaga"));
    // The list stays hidden with its label.
    right->setRowVisible(cxList, false);

    // These lines and the Enter order use the editors, so they come after the rows that create
    // them. Enter goes from grade to run day, shift, place and moisture, then to saving. Place
    // leads straight to cxVlaga, so the hidden cxList is passed by.
    setNextFocus(Lookup::Grade, cxRun);
    setNextFocus(Lookup::Shift, cxM_uzorka);
    setNextFocus(Lookup::Place, cxVlaga);
    setNextFocus(Lookup::List, cxM_uzorka);
    ui.enterOrder({
        cxDatum,
        {cxVreme, cxKlasa},
        {cxKlasa, [this] { runLookup(Lookup::Grade); }},
        {cxRun, cxSmena},
        {cxSmena, [this] { runLookup(Lookup::Shift); }},
        {cxM_uzorka, [this] { runLookup(Lookup::Place); }},
        {cxList, [this] { runLookup(Lookup::List); }},
        {cxVlaga, btSnimi},
        {btSnimi, [this] { btSnimiClick(true); }},
    });
}

void TOD_EvidencijaVlagePrasine::tableColumns(widgets::DataGrid *grid)
{
    addColumns(grid, {{"DATUM", "Datum"}, {"SMENA", "Smena"}, {"MESTO_UZORKA", "Mesto uzorka"},
                      {"LIST", "List"}, {"GRADE", "Klasa-grade"}, {"RUNDAY", "Runday"},
                      {"VLAGA", "Vlaga (%)"}});
    // The record's other columns are there for the column chooser and the export, hidden.
    static const char *const hidden[] = {
        "ID", "VRSTA_TRANSAKCIJE", "VREME", "IDGRADE", "IDLIST", "IDSMENE", "ID_UZORKA", "IDBLEND",
        "BATCH_NO", "CASE_NO", "IDLABORANTA", "LABORANT", "SIFRA_RADNIKA", "IZMENA", "TEMPERATURA",
        "KOLICINA", "NICOTIN", "SUGAR", "STATUS", "VEZA", "IDTIP", "BARKOD", "OPIS", "TRANSAKCIJA"};
    // No field stands in both lists. One that is to become visible has to leave the hidden list
    // when it joins the columns above, or the grid would get it twice.
    for (const char *field : hidden) {
        widgets::GridColumn c;
        c.field = field;
        c.visible = false;
        grid->addColumn(c);
    }
    // The row is ignored, so the moisture column is tinted throughout and the other cells get an
    // invalid QColor.
    grid->setCellColor([](int, const QString &field) {
        return field == "VLAGA" ? QColor(255, 221, 255) : QColor();
    });
}

void TOD_EvidencijaVlagePrasine::overviewColumns(widgets::DataGrid *grid)
{
    // Unlike the entry table, this grid shows the time and the status.
    addColumns(grid, {{"DATUM", "Datum"}, {"VREME", "Vreme"}, {"SMENA", "Smena"},
                      {"MESTO_UZORKA", "Mesto uzorka"}, {"LIST", "List"}, {"GRADE", "Grade"},
                      {"RUNDAY", "Runday"}, {"VLAGA", "Vlaga (%)"}, {"STATUS", "Status"}});
}

void TOD_EvidencijaVlagePrasine::cxButton1Click()
{
    // The name "frxDBZaglavlje" is how the report template refers to the data, so it has to match
    // the template and not the data set's name in the code.
    PrintJob job{"od_vlaga_prasine.fr3", "StampaVesk", {{"frxDBZaglavlje", reports::DataSetSource::of(&cdsZaglavlje)}}};
    // This screen names the file alone.
    job.missingText = "Ne postoji fajl: od_vlaga_prasine.fr3";
    printReport(job, this);
}
