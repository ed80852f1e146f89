#include "OD_izv_ulaza_u_obradu.h"

#include "BatchRules.h"
#include "GridMenu.h"
#include "InputOverviewRules.h"
#include "Interaction.h"
#include "OD_DM.h"
#include "ScreenScaffold.h"
#include "exporting/pivotexport.h"
#include "widgets/datagrid.h"
#include "widgets/pivotgrid.h"

#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using dataset::DataSet;
using inputoverview::kAmountMask;
using inputoverview::kCountFooterMask;
using inputoverview::kCountGroupMask;
using inputoverview::List;
using widgets::DataGrid;
using widgets::PivotArea;
using widgets::SummaryKind;

namespace {

const QString kNemaPodataka = QStringLiteral("<Nema podataka>");
const QString kUcitavanje = QStringLiteral("Učitavanje u toku");

// A column per (field, caption), in order.
struct Column
{
    const char *field;
    QString caption;
};

void addColumns(DataGrid *grid, std::initializer_list<Column> visible, std::initializer_list<Column> hidden)
{
    for (const Column &c : visible)
        grid->addColumn(c.field, c.caption);
    for (const Column &c : hidden) {
        grid->addColumn(c.field, c.caption);
        grid->setColumnVisible(c.field, false);
    }
}

// The footer's and the groups' sums: counts and amounts each with their own mask.
void addSums(DataGrid *grid, std::initializer_list<const char *> counts,
             std::initializer_list<const char *> amounts, std::initializer_list<const char *> groupOnly = {})
{
    // A count or an amount gets both a footer sum and a group sum. Counts use a different mask in
    // each place, amounts the same one in both.
    for (const char *f : counts) {
        grid->addFooterSummary(f, SummaryKind::Sum, kCountFooterMask);
        grid->addGroupSummary(f, SummaryKind::Sum, kCountGroupMask);
    }
    for (const char *f : amounts) {
        grid->addFooterSummary(f, SummaryKind::Sum, kAmountMask);
        grid->addGroupSummary(f, SummaryKind::Sum, kAmountMask);
    }
    // These are summed in the group rows but get no footer total here; the batch grid uses this
    // for AMBALAZA.
    for (const char *f : groupOnly)
        grid->addGroupSummary(f, SummaryKind::Sum, kAmountMask);
}

void formatColumns(DataGrid *grid, std::initializer_list<const char *> counts,
                   std::initializer_list<const char *> amounts)
{
    // Cells of a count column share the mask of the group rows, not the footer's.
    for (const char *f : counts)
        grid->setColumnFormat(f, kCountGroupMask);
    for (const char *f : amounts)
        grid->setColumnFormat(f, kAmountMask);
}

// What every grid of the screen is: read-only, several rows selectable, groups by dragging a header.
void reportGrid(DataGrid *grid)
{
    grid->setReadOnly(true);
    grid->setMultiSelect(true);
    grid->setGroupBoxVisible(true);
    grid->setEmptyText(kNemaPodataka);
}

} // namespace

TfmObradaPregledUlaza::TfmObradaPregledUlaza(QWidget *owner)
    : TfmOsnovnaPrazna(owner)
{
    setObjectName("fmObradaPregledUlaza");
    setWindowTitle("Izvestaji ulaza sirovog duvana u obradu");
    dbaccess::Connection *con = &DM_OD->SC_OD;
    // Ties a data set to its object name and its kind of list, so the loop below can treat the
    // four alike.
    struct Decl
    {
        DataSet *ds;
        const char *name;
        List list;
    };
    for (const Decl &d : {Decl{&cdsPoBatchevima, "cdsPoBatchevima", List::PoBatchevima},
                          Decl{&cdsPivot, "cdsPivot", List::Pivot},
                          Decl{&cdsSapUlaz, "cdsSapUlaz", List::SapUlaz},
                          Decl{&cdsPoProizvodjacima, "cdsPoProizvodjacima", List::PoProizvodjacima}}) {
        d.ds->setObjectName(d.name);
        inputoverview::defineList(*d.ds, con, d.list);
    }
    // The grids' lists show their first rows at once and read the rest while they are shown; the
    // pivot needs every row before its first view and reads them in open() (with its own progress).
    for (DataSet *ds : {&cdsPoBatchevima, &cdsSapUlaz, &cdsPoProizvodjacima})
        ds->setFetchInSlices(DataSet::kGridFirstRows);

    ScreenScaffold ui(this);
    auto *main = new QVBoxLayout(this);
    // tabs() stores the new pages in the four ts members, which the filters and the build methods
    // use next.
    pcGlavni = ui.tabs(main, "pcGlavni", {
        {&tsPoBatchevima, "tsPoBatchevima", "Ulaz duvana u obradu po batchevima"},
        {&tsPivot, "tsPivot", "     Pivot tabela - ulaz duvana u obradu     "},
        {&tsSapUlaz, "tsSapUlaz", "     SAP Report - ulaz    "},
        {&tsPoProizvodjacima, "tsPoProizvodjacima", "     Utrosak sirovog duvana po proizvodjacima     "},
    });
    // The layout made here stays on the page, and buildBatchTab later adds the grid to it through
    // layout(), so the filter ends up on top. The same holds for the other three tabs. The two
    // dates passed to the handler go unused because pregled reads them from the filter itself.
    period1 = ui.periodFilter(new QVBoxLayout(tsPoBatchevima), {"deOdDatuma1", "deDoDatuma1", "btPregled1"},
                              [this](const QDate &, const QDate &) { btPregled1Click(); });
    period2 = ui.periodFilter(new QVBoxLayout(tsPivot), {"deOdDatuma2", "deDoDatuma2", "btPregled2"},
                              [this](const QDate &, const QDate &) { btPregled2Click(); });
    period3 = ui.periodFilter(new QVBoxLayout(tsSapUlaz), {"deOdDatuma3", "deDoDatuma3", "btPregled3"},
                              [this](const QDate &, const QDate &) { btPregled3Click(); });
    period4 = ui.periodFilter(new QVBoxLayout(tsPoProizvodjacima),
                              {"deOdDatuma4", "deDoDatuma4", "btPregled4"},
                              [this](const QDate &, const QDate &) { btPregled4Click(); });

    pmIzvoz = new GridMenu(this, "pmIzvoz", {
        PopupItem::subMenu("Export1", "Export", {
            PopupItem::action("Excel1", "Excel"),
            // Only the workbook is written from these lists.
            PopupItem::action("Html1", "HTML"),
            PopupItem::action("XT1", "TXT"),
        }),
        PopupItem::action("Kopiraj1", "Kopiraj"),
    });
    pmIzvoz->on("Excel1", [this] { Excel1Click(); });
    pmIzvoz->on("Kopiraj1", [this] { Kopiraj1Click(); });

    // These come last: they need pages with layouts, defined lists and, for the menu, pmIzvoz.
    buildBatchTab();
    buildPivotTab();
    buildSapTab();
    buildGrowerTab();
}

TfmObradaPregledUlaza::~TfmObradaPregledUlaza() = default;

void TfmObradaPregledUlaza::buildBatchTab()
{
    cxGridBatch = new DataGrid(&cdsPoBatchevima, "cxGridBatch", tsPoBatchevima);
    addColumns(cxGridBatch,
               {{"DATUM_OD", "Datum rada"},
                {"BLEND", "Oznaka blenda"},
                {"BROJ_BATCHA", "Broj batch-a"},
                {"KLASA", "Ext. klasa"},
                {"AMBALAZA", "Tezina ambalaze (kg)"},
                {"NETOMASA", "Neto masa kod otkupa  (kg)"},
                {"KOD", "Int.klasa"},
                {"BROJ_BALA", "Broj bala"},
                {"neto_tezina", "Neto izmerena tezina (kg)"},
                {"TEZINA", "Bruto izmerena tezina (kg)"},
                {"UKUPNO_BALA", "Ukupno bala u blendu"},
                {"PODSORTA", "Podsorta"},
                {"POREKLO", "Poreklo"},
                {"OPIS", "Opis"}},
               {{"DATUM_OBRADE", "Datum obrade"},
                {"IDBLEND", "IDBLEND"},
                {"CENA", "Cena ext.klase"},
                {"vrednost", "Vrednost (din)"},
                {"DATUM", "Datum kreiranja blenda"},
                {"BROJ_SERIJE", "BROJ_SERIJE"},
                {"SAP_MATNUM", "SAP_MATNUM"}});
    // UKUPNO_BALA and CENA get a mask here but no sum below. One is captioned as the count for the
    // whole blend and the other as a price, so adding them over rows would mislead: two rows of a
    // 50-bale blend would show 100.
    formatColumns(cxGridBatch, {"BROJ_BALA", "UKUPNO_BALA"},
                  {"AMBALAZA", "NETOMASA", "neto_tezina", "TEZINA", "CENA", "vrednost"});
    addSums(cxGridBatch, {"BROJ_BALA"}, {"TEZINA", "neto_tezina", "NETOMASA", "vrednost"}, {"AMBALAZA"});
    // The returns must all have the type QColor, or the lambda's return type cannot be deduced.
    // Field names are compared exactly, including case.
    cxGridBatch->setCellColor([](int, const QString &field) {
        if (field == "BLEND")
            return inputoverview::kPaleGreen;
        if (field == "KOD")
            return inputoverview::kPalePink;
        return QColor();
    });
    reportGrid(cxGridBatch);
    pmIzvoz->attach(cxGridBatch);
    tsPoBatchevima->layout()->addWidget(cxGridBatch);
}

void TfmObradaPregledUlaza::buildPivotTab()
{
    cxPivot = new widgets::PivotGrid(&cdsPivot, "cxPivot", tsPivot);
    // The batch number is declared before the barcode, giving two row fields. For one batch and
    // barcode the pivot adds up the matching records: weights of 30.5 and 29.5 give 60.
    cxPivot->addField("BROJ_BATCHA", "Broj batcha", PivotArea::Row);
    cxPivot->addField("BARKOD", "Barkod", PivotArea::Row);
    cxPivot->addField("BROJ_BALA", "Broj bala", PivotArea::Data, SummaryKind::Sum, kCountGroupMask);
    cxPivot->addField("TEZINA", "Izmerena tezina (kg)", PivotArea::Data, SummaryKind::Sum, kAmountMask);
    const std::pair<const char *, const char *> available[] = {
        {"IDBLEND", "IDBLEND"},
        {"DATUM_OD", "Datum rada"},
        {"OPIS", "Opis blenda"},
        {"BLEND", "Blend"},
        {"UKUPNO_BALA", "Ukupno bala u blendu"},
        {"DATUM", "Datum ulaska u obradu"},
        {"KLASA", "Externa klasa"},
        {"SAP_MATNUM", "SAP_MATNUM"},
        {"CENA", "Cena po ext.klasi"},
        {"KOD", "Interna klasa"},
        {"PODSORTA", "Podsorta"},
        {"POREKLO", "Poreklo sorte"},
        {"AMBALAZA", "Ambalaza (kg)"},
        {"NETOMASA", "Neto masa sa otkupa"},
        {"IDBATCHA", "ID batcha"},
        {"neto_tezina", "Neto tezina"},
        {"vrednost", "Vrednost"},
        {"DATUM_OBRADE", "Datum obrade"},
    };
    for (const auto &[field, caption] : available)
        cxPivot->addField(field, caption);
    // The fields in the list above were added without a mask, so the amounts among them get theirs
    // here; TEZINA already got its own as a data field.
    for (const char *f : {"CENA", "AMBALAZA", "NETOMASA", "neto_tezina", "vrednost"})
        cxPivot->setFormat(f, kAmountMask);
    // The pivot is not a DataGrid, so it opens the menu itself instead of going through attach().
    // Qt gives the position in viewport coordinates for a scroll area, which is why the viewport
    // maps it.
    QTableView *view = cxPivot->view();
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, view](const QPoint &p) { pmIzvoz->popup(view->viewport()->mapToGlobal(p)); });
    tsPivot->layout()->addWidget(cxPivot);
}

void TfmObradaPregledUlaza::buildSapTab()
{
    cxGridSap = new DataGrid(&cdsSapUlaz, "cxGridSap", tsSapUlaz);
    // The empty second list means that this report has no hidden columns.
    addColumns(cxGridSap,
               {{"OZNAKA_BLENDA", "Blend"},
                {"KLASA", "Ext.klasa"},
                {"SAP_MATNUM", "SAP sifra materijala"},
                {"CENA", "Cena klase"},
                {"BROJ_BALA", "Broj bala"},
                {"TEZINA", "Izmerena tezina na ulasku u obradu(kg)"},
                {"AMBALAZA", "Tezina ambalaze (kg)"},
                {"neto_tezina", "Tezina bez ambalaze na ulasku u obradu (kg)"},
                {"NETOMASA", "Neto masa na otkupu (kg)"},
                {"vrednost", "Vrednost (din)"}},
               {});
    // CENA is formatted as an amount but not passed to addSums, so the price gets no total.
    formatColumns(cxGridSap, {"BROJ_BALA"},
                  {"CENA", "TEZINA", "AMBALAZA", "neto_tezina", "NETOMASA", "vrednost"});
    addSums(cxGridSap, {"BROJ_BALA"}, {"TEZINA", "AMBALAZA", "NETOMASA", "vrednost", "neto_tezina"});
    reportGrid(cxGridSap);
    pmIzvoz->attach(cxGridSap);
    tsSapUlaz->layout()->addWidget(cxGridSap);
}

void TfmObradaPregledUlaza::buildGrowerTab()
{
    cxGridKooperanti = new DataGrid(&cdsPoProizvodjacima, "cxGridKooperanti", tsPoProizvodjacima);
    addColumns(cxGridKooperanti,
               {{"BROJ_BATCHA", "Broj batch-a"},
                {"BLEND", "Blend"},
                {"OZNAKA_BLENDA", "Oznaka blenda"},
                {"KOOPERANTID", "Sifra kooperanta"},
                {"KOMITENT", "Kooperant"},
                {"KLASA", "Ext.klasa"},
                {"KOD", "Int.klasa"},
                {"BROJ_BALA", "Broj bala"},
                {"TEZINA", "Izmerena tezina na ulasku u obradu(kg)"},
                {"NETOMASA", "Neto masa na otkupu (kg)"},
                {"PODSORTA", "Podsorta"},
                {"POREKLO", "Poreklo"},
                {"OPIS", "Opis"},
                {"DATUM_OBRADE", "Datum obrade"}},
               {{"IDBLEND", "IDBLEND"}, {"DATUM_OD", "Datum rada"}, {"DATUM", "Datum"}, {"ID", "ID"}});
    formatColumns(cxGridKooperanti, {"BROJ_BALA"}, {"TEZINA", "NETOMASA"});
    // KOMITENT is captioned as the grower, so it is counted, not added up. addSums declares sums
    // alone, so the count is declared directly, with the same two masks as the other counts.
    cxGridKooperanti->addFooterSummary("KOMITENT", SummaryKind::Count, kCountFooterMask);
    cxGridKooperanti->addGroupSummary("KOMITENT", SummaryKind::Count, kCountGroupMask);
    addSums(cxGridKooperanti, {"BROJ_BALA"}, {"TEZINA", "NETOMASA"});
    reportGrid(cxGridKooperanti);
    pmIzvoz->attach(cxGridKooperanti);
    tsPoProizvodjacima->layout()->addWidget(cxGridKooperanti);
}

void TfmObradaPregledUlaza::FormCreate()
{
    // The date is taken once so that the four filters get the same month even if a month ends
    // while the loop runs. It comes from processingNow(), so a change to that source moves the
    // filters with it.
    const QDate today = processingNow().date();
    for (PeriodFilter *p : {period1, period2, period3, period4})
        p->setMonthOf(today);
}

// Shared by the four handlers. A std::exception stops here and becomes a message, so the caller
// carries on: btPregled2Click relies on that to detach its progress object after a failed read as
// well.
void TfmObradaPregledUlaza::pregled(DataSet &ds, PeriodFilter *period)
{
    try {
        inputoverview::reopen(ds, period->od(), period->doDatuma());
    } catch (const std::exception &e) {
        interaction().error(dbaccess::errorText(e));
    }
}

void TfmObradaPregledUlaza::btPregled1Click()
{
    pregled(cdsPoBatchevima, period1);
}

void TfmObradaPregledUlaza::btPregled2Click()
{
    // The pivot is computed over the whole list: it is read here, with a way to stop.
    std::unique_ptr<dataset::Progress> progress = interaction().progress(kUcitavanje);
    cdsPivot.setProgress(progress.get());
    pregled(cdsPivot, period2);
    // The data set was given a bare pointer to the progress object, so it must be cleared before
    // reset() destroys that object; the other way round would leave it dangling.
    cdsPivot.setProgress(nullptr);
    progress.reset();
    // Totals over part of the rows would pass for the period's: a stopped list shows nothing.
    if (cdsPivot.isCutShort())
        cdsPivot.close();
}

void TfmObradaPregledUlaza::btPregled3Click()
{
    pregled(cdsSapUlaz, period3);
}

void TfmObradaPregledUlaza::btPregled4Click()
{
    pregled(cdsPoProizvodjacima, period4);
}

void TfmObradaPregledUlaza::Excel1Click()
{
    // The page is recognised by pointer, not by index, so the tabs can be reordered without
    // touching this. If no page matches, nothing is exported.
    QWidget *page = pcGlavni->currentWidget();
    if (page == tsPoBatchevima)
        ExportGrid(*cxGridBatch, int(exporting::Format::Xlsx));
    else if (page == tsPivot)
        exportPivot();
    else if (page == tsSapUlaz)
        ExportGrid(*cxGridSap, int(exporting::Format::Xlsx));
    else if (page == tsPoProizvodjacima)
        ExportGrid(*cxGridKooperanti, int(exporting::Format::Xlsx));
}

void TfmObradaPregledUlaza::exportPivot()
{
    ExportPivot(*cxPivot);
}

void TfmObradaPregledUlaza::Kopiraj1Click()
{
    // The pivot and the growers' list are not copied.
    QWidget *page = pcGlavni->currentWidget();
    // On the other two pages the clipboard keeps what it had.
    if (page == tsPoBatchevima)
        cxGridBatch->copyToClipboard();
    else if (page == tsSapUlaz)
        cxGridSap->copyToClipboard();
}
