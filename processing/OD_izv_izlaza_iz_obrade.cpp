/*
 * Shows processing output and consumption for a chosen period on five tabs: four grids and one
 * pivot, each with its own data set and its own date filter. The tab index ties them together: it
 * picks the filter, the list and the grid, so the order of the pages must agree with the Tab
 * values. "Pregled" on a tab sets that list's parameters from its filter and opens it, and the
 * bound view shows the rows. The shared context menu then exports or copies from whichever tab is
 * current. Queries, sums and number formats come from outputoverview; this code wires them to
 * widgets.
 */
#include "OD_izv_izlaza_iz_obrade.h"

#include "GridMenu.h"
#include "Interaction.h"
#include "OD_DM.h"
#include "PeriodFilter.h"
#include "ScreenScaffold.h"
#include "exporting/exporting.h"
#include "exporting/pivotexport.h"
#include "widgets/datagrid.h"
#include "widgets/pivotgrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <initializer_list>
#include <memory>

using dataset::DataSet;
using outputoverview::Tab;
using widgets::DataGrid;
using widgets::PivotArea;
using widgets::SummaryKind;

namespace {

const QColor kPalePink(255, 221, 255);
const QString kNemaPodataka = "<Nema podataka>";

// One grid column: the data set field and its UTF-8 header text.
struct Column
{
    const char *field;
    const char *caption;
};

// The hourglass while a query runs.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    // Runs on an early return and on an exception alike, so each override set by the constructor
    // is taken off once. Qt stacks these cursors, and a missed restore would leave the hourglass
    // on.
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time, hence no copying.
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// A read-only grid of the screen: the visible columns in order, then the hidden ones, masses with two
// decimals, the pale pink columns; several rows can be selected and copied, and a header dragged to
// the group box groups the rows with the tab's group sums.
DataGrid *makeGrid(DataSet *ds, const char *name, QWidget *page, std::initializer_list<Column> visible,
                   std::initializer_list<Column> hidden, std::initializer_list<const char *> masses,
                   QStringList pink)
{
    // The data set is only bound here; its fields must already be defined by the caller. Column
    // order on screen is the order of the two lists, hidden ones last.
    auto *g = new DataGrid(ds, name, page);
    for (const Column &c : visible)
        g->addColumn(c.field, QString::fromUtf8(c.caption));
    for (const Column &c : hidden) {
        g->addColumn(c.field, QString::fromUtf8(c.caption));
        // Hidden columns are still added to the grid, then switched off by field name.
        g->setColumnVisible(c.field, false);
    }
    for (const char *m : masses)
        g->setColumnFormat(m, outputoverview::kMass);
    if (!pink.isEmpty())
        g->setCellColor([pink](int, const QString &field) {
            // The list of pink fields is captured by value because the grid keeps this callback
            // long after makeGrid has returned. Fields outside the list get an invalid QColor,
            // which means no colour of their own.
            return pink.contains(field, Qt::CaseInsensitive) ? kPalePink : QColor();
        });
    g->setReadOnly(true);
    g->setMultiSelect(true);
    g->setGroupBoxVisible(true);
    g->setEmptyText(kNemaPodataka);
    return g;
}

// Object names of the two date boxes and the button, one set per tab. The index is the tab's, so
// the third set belongs to the pivot.
const PeriodFilter::Names kPeriodNames[5] = {
    {"deOdDatuma1", "deDoDatuma1", "btnPregled1"}, {"deOdDatuma2", "deDoDatuma2", "btnPregled2"},
    {"deOdDatuma3", "deDoDatuma3", "btnPregled3"}, {"deOdDatuma4", "deDoDatuma4", "btnPregled4"},
    {"deOdDatuma5", "deDoDatuma5", "btnPregled5"},
};

} // namespace

TfmObradaPregledIzlaza::TfmObradaPregledIzlaza(QWidget *owner)
    : TfmOsnovna_prazna(owner)
{
    setObjectName("fmObradaPregledIzlaza");
    setWindowTitle("Grade");
    m_con = &DM_OD->SC_OD;
    outputoverview::defineKutije(cdsKutije, m_con);
    outputoverview::defineObrada(cdsObrada, m_con, "cdsObrada");
    // The pivot has the same definition as the processing grid but a data set of its own, so each
    // of the two tabs keeps its own period, rows and way of reading.
    outputoverview::defineObrada(cdsPivot, m_con, "cdsPivot");
    outputoverview::definePotrosnja(cdsPotrosnja, m_con);
    outputoverview::defineSapIzlaz(cdsSapIzlaz, m_con);
    // The grids show their first rows at once and read the rest behind them (with "Prekini" under a
    // long list); the pivot needs every row before it can add them up, so it reads them in "Pregled"
    // with a progress window.
    for (DataSet *ds : {&cdsKutije, &cdsObrada, &cdsPotrosnja, &cdsSapIzlaz})
        ds->setFetchInSlices(DataSet::kGridFirstRows);
    // The order matters: the lists are defined above because the grids and the pivot are bound to
    // them here, and the menu comes last because it attaches to the widgets this call creates.
    buildUi();
    buildMenu();
}

TfmObradaPregledIzlaza::~TfmObradaPregledIzlaza() = default;

// Starts each tab on the current month. The filters are independent from then on: changing the
// dates on one tab leaves the other four alone.
void TfmObradaPregledIzlaza::FormCreate()
{
    for (PeriodFilter *p : period)
        p->setMonthOf(QDate::currentDate());
}

void TfmObradaPregledIzlaza::buildUi()
{
    ScreenScaffold ui(this);
    auto *main = new QVBoxLayout(this);
    QWidget *ts[5] = {};
    // The page order here is what Tab(t), period[int(tab)] and Tab(currentIndex()) rely on. Moving
    // a page without changing the enum would make "Pregled" and the menu work on the wrong list.
    cxPageControl = ui.tabs(main, "cxPageControl", {
        {&ts[0], "tsKutije", "Ulaz duvana u obradu po batchevima"},
        {&ts[1], "tsObrada", "     Pregled obradjenog duvana     "},
        {&ts[2], "tsPivot", "     Pivot tabela - Obrada duvana po danima     "},
        {&ts[3], "tsPotrosnja", "     Potrosnja sirovog duvana po batchevima     "},
        {&ts[4], "tsSapIzlaz", "     SAP Report - izlaz    "},
    });
    // Gives each page its layout with the filter row on top. This must come before the build
    // methods, which add their widget through page->layout() and, for the first tab, put a check
    // box into period[0].
    for (int t = 0; t < 5; ++t) {
        auto *v = new QVBoxLayout(ts[t]);
        // The tab number is captured by value, since the loop variable is gone when the button is
        // pressed. The two dates passed in are ignored: PregledClick reads them from the filter
        // itself.
        period[t] = ui.periodFilter(v, kPeriodNames[t],
                                    [this, t](const QDate &, const QDate &) { PregledClick(Tab(t)); });
    }
    buildKutije(ts[0]);
    buildObrada(ts[1]);
    buildPivot(ts[2]);
    buildPotrosnja(ts[3]);
    buildSapIzlaz(ts[4]);
}

// Gives a grid the totals its tab is meant to have: footer sums for the whole list and group sums
// for grouped rows. The two sets are separate, so a field can be summed in one and not in the
// other.
void TfmObradaPregledIzlaza::declareSums(DataGrid *grid, Tab tab)
{
    // Translates the rules' kind into the widget's. Anything other than Count becomes Sum, so a
    // new kind added to the rules needs its own case here.
    const auto kind = [](outputoverview::SumKind k) {
        return k == outputoverview::SumKind::Count ? SummaryKind::Count : SummaryKind::Sum;
    };
    for (const auto &s : outputoverview::footerSums(tab))
        grid->addFooterSummary(s.field, kind(s.kind), s.format);
    for (const auto &s : outputoverview::groupSums(tab))
        grid->addGroupSummary(s.field, kind(s.kind), s.format);
}

void TfmObradaPregledIzlaza::buildKutije(QWidget *page)
{
    // A three-state box that starts in the middle state. Its state is read only when "Pregled" is
    // pressed, so ticking it does not by itself change the rows shown.
    cbObrisane = new QCheckBox("Obrisane kutije", period[0]);
    cbObrisane->setObjectName("cbObrisane");
    cbObrisane->setTristate(true);
    cbObrisane->setCheckState(Qt::PartiallyChecked);
    // Beside the dates, before "Pregled".
    period[0]->row()->insertWidget(period[0]->row()->indexOf(period[0]->pregled()), cbObrisane);

    // The arguments after the page are the visible columns, the hidden ones, the fields shown as
    // masses and the pink fields. Here the last two lists are the same; they need not be.
    cxKutije = makeGrid(&cdsKutije, "cxKutije", page,
        {{"INT_BARKOD", "Int.barkod"}, {"BARKOD", "Broj kutije - barkod"}, {"CASE_NO", "Case No."},
         {"BATCH_NO", "Broj batch-a"}, {"GRADE", "Grade"}, {"MOPI", "Mo-PI"}, {"SAP_BATCH", "SAP Batch"},
         {"NETO", "Neto"}, {"TARA", "Tara"}, {"BRUTO", "Bruto"}, {"DATUM_ETIKETE", "Datum etikete"},
         {"DATUM_OBRADE", "Datum obrade"}, {"CROP", "Berba"}, {"ORIGIN", "Origin"}, {"DEALER", "Dealer"}},
        {{"ID", "ID"}, {"DELETED", "DELETED"}, {"SIFRA_RADNIKA", "SIFRA_RADNIKA"},
         {"DATE_CHANGE", "Datum izmene"}, {"RADNIKA_CHANGE", "RADNIKA_CHANGE"}, {"ID_BLENDA", "ID_BLENDA"},
         {"IDZG", "IDZG"}, {"IDOZBLENDA", "IDOZBLENDA"}, {"BLOKIRAJ", "BLOKIRAJ"}, {"STATUS", "STATUS"},
         {"ZAPRIMLJENA", "ZAPRIMLJENA"}},
        {"NETO", "TARA", "BRUTO"}, {"NETO", "TARA", "BRUTO"});
    declareSums(cxKutije, Tab::Kutije);
    page->layout()->addWidget(cxKutije);
}

void TfmObradaPregledIzlaza::buildObrada(QWidget *page)
{
    // BROJ_BALA is pink but not in the mass list, so it is coloured without getting the mass
    // format.
    cxObrada = makeGrid(&cdsObrada, "cxObrada", page,
        {{"DATUM", "Datum"}, {"LIST", "Oznaka"}, {"GRADE", "Grade"}, {"BATCH_NO", "Broj batch-a"},
         {"NETO", "Neto masa"}, {"BROJ_BALA", "Broj bala"}, {"OZNAKA_BLENDA", "Blend"},
         {"BARKOD", "Barkod bale"}, {"CASENO", "Broj kutije u blendu"}, {"INTBARKOD", "Interni barkod"}},
        {{"IDZG", "IDZG"}}, {"NETO"}, {"NETO", "BROJ_BALA"});
    declareSums(cxObrada, Tab::Obrada);
    page->layout()->addWidget(cxObrada);
}

void TfmObradaPregledIzlaza::buildPivot(QWidget *page)
{
    // Days run down, LIST values run across, and each cell holds two sums. For one day and one
    // LIST value, rows with NETO 10 and 15 give 25 there.
    cxPivot = new widgets::PivotGrid(&cdsPivot, "cxPivot", page);
    cxPivot->addField("DATUM", "Datum obrade", PivotArea::Row);
    cxPivot->addField("LIST", "Deo lista", PivotArea::Column);
    cxPivot->addField("BROJ_BALA", "Broj bala", PivotArea::Data, SummaryKind::Sum,
                      outputoverview::kGroupCount);
    cxPivot->addField("NETO", "Neto masa", PivotArea::Data, SummaryKind::Sum, outputoverview::kMass);
    // These remaining fields are added without an area or a summary, unlike the four above.
    cxPivot->addField("BARKOD", "Barkod bale");
    cxPivot->addField("BATCH_NO", "Broj  batch-a");
    cxPivot->addField("CASENO", "Case No");
    cxPivot->addField("INTBARKOD", "Inter. barkod");
    cxPivot->addField("OZNAKA_BLENDA", "Blend");
    page->layout()->addWidget(cxPivot);
}

void TfmObradaPregledIzlaza::buildPotrosnja(QWidget *page)
{
    // A second tab control inside the page, holding a single page. The menu looks at the outer
    // cxPageControl, so this inner one plays no part in choosing what is exported or copied.
    cxPotrosnjaTabs = new QTabWidget(page);
    cxPotrosnjaTabs->setObjectName("cxPotrosnjaTabs");
    auto *inner = new QWidget(cxPotrosnjaTabs);
    inner->setObjectName("tsUtrosak");
    cxPotrosnjaTabs->addTab(inner, "Utrosak sirovog duvana");
    auto *v = new QVBoxLayout(inner);
    cxPotrosnja = makeGrid(&cdsPotrosnja, "cxPotrosnja", inner,
        {{"GRADE", "Grade"}, {"BROJ_BATCHA", "Broj batch-a"}, {"BROJ_BALA_FG", "Broj bala iz obrade"},
         {"NETO_FG", "Neto masa (kg) iz obrade"}, {"BROJ_BALA_SD", "Broj bala sirovog duvana"},
         {"BRUTO_SD", "Bruto masa sirovog duvana (kg) na ulasku u obradu"}},
        {{"BATCH_NO", "BATCH_NO"}, {"IDZG", "IDZG"}}, {"NETO_FG", "BRUTO_SD"}, {});
    // makeGrid formats only the fields named as masses, so this bale count gets its format
    // separately.
    cxPotrosnja->setColumnFormat("BROJ_BALA_SD", outputoverview::kGroupCount);
    declareSums(cxPotrosnja, Tab::Potrosnja);
    v->addWidget(cxPotrosnja);
    page->layout()->addWidget(cxPotrosnjaTabs);
}

void TfmObradaPregledIzlaza::buildSapIzlaz(QWidget *page)
{
    // This grid has no hidden columns and no pink ones; with an empty pink list makeGrid installs
    // no colour callback.
    cxSapIzlaz = makeGrid(&cdsSapIzlaz, "cxSapIzlaz", page,
        {{"SAP_BATCH", "SAP batch"}, {"MOPI", "Mo-PI"}, {"GRADE", "Grade"}, {"BROJ_BALA", "Broj bala"},
         {"NETO", "Neto masa (kg)"}, {"TARA", "Tara (kg)"}, {"BRUTO", "Bruto masa (kg)"},
         {"OD_BROJA", "Od broja (Case No)"}, {"DO_BROJA", "Do broja (Case No)"}},
        {}, {"NETO", "TARA", "BRUTO"}, {});
    declareSums(cxSapIzlaz, Tab::SapIzlaz);
    page->layout()->addWidget(cxSapIzlaz);
}

void TfmObradaPregledIzlaza::buildMenu()
{
    // "HTML", "TXT" and "Kopiraj sve" are there and do nothing.
    pmGrid = new GridMenu(this, "pmGrid", {
        PopupItem::subMenu("Export1", "Export", {PopupItem::action("Excel1", "Excel"),
                                                 PopupItem::action("Html1", "HTML"),
                                                 PopupItem::action("XT1", "TXT")}),
        PopupItem::action("Kopiraj1", "Kopiraj"),
        PopupItem::action("KopirajSve1", "Kopiraj sve"),
    });
    for (DataGrid *g : {cxKutije, cxObrada, cxPotrosnja, cxSapIzlaz})
        pmGrid->attach(g);
    // The pivot is not a DataGrid, so it cannot go through attach in the loop above. Its inner
    // table view asks for the same menu through Qt's custom context menu signal.
    QTableView *pivotView = cxPivot->view();
    pivotView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pivotView, &QWidget::customContextMenuRequested, this, [this, pivotView](const QPoint &p) {
        // For a scrolling view Qt gives the point in viewport coordinates, so it is mapped from
        // the viewport and not from the view, whose headers would shift the menu.
        pmGrid->popup(pivotView->viewport()->mapToGlobal(p));
    });
    pmGrid->on("Excel1", [this] { Excel1Click(); });
    pmGrid->on("Kopiraj1", [this] { Kopiraj1Click(); });
}

// Returns null for the pivot, which has no DataGrid. Callers must rule that tab out before using
// the result, as the export and the copy both do.
DataGrid *TfmObradaPregledIzlaza::gridOf(Tab tab) const
{
    switch (tab) {
    case Tab::Kutije: return cxKutije;
    case Tab::Obrada: return cxObrada;
    case Tab::Potrosnja: return cxPotrosnja;
    case Tab::SapIzlaz: return cxSapIzlaz;
    case Tab::Pivot: break;
    }
    return nullptr;
}

// Unlike gridOf, this has an entry for each of the five tabs, the pivot included, so PregledClick
// can use the result without a null test.
DataSet *TfmObradaPregledIzlaza::listOf(Tab tab)
{
    switch (tab) {
    case Tab::Kutije: return &cdsKutije;
    case Tab::Obrada: return &cdsObrada;
    case Tab::Pivot: return &cdsPivot;
    case Tab::Potrosnja: return &cdsPotrosnja;
    case Tab::SapIzlaz: return &cdsSapIzlaz;
    }
    return nullptr;
}

// Reads one tab's list for the dates in its filter. Parameters are set first, then the list is
// opened. The four grids take the short way with just an hourglass; the pivot also shows progress
// and throws away an incomplete read. An exception from either way ends in a message.
void TfmObradaPregledIzlaza::PregledClick(Tab tab)
{
    DataSet *ds = listOf(tab);
    PeriodFilter *p = period[int(tab)];
    outputoverview::setPeriod(*ds, p->od(), p->doDatuma());
    // Only these two lists take the deleted-cases parameter. The first tab derives it from the
    // check box, while the SAP report always passes 0; the other three lists are not given one.
    if (tab == Tab::Kutije)
        outputoverview::setObrisano(*ds, outputoverview::obrisanoFor(cbObrisane->checkState()));
    else if (tab == Tab::SapIzlaz)
        outputoverview::setObrisano(*ds, 0);
    try {
        if (tab != Tab::Pivot) {
            WaitCursor wait;
            ds->open();
            return;
        }
        // Declared before unwatch on purpose: locals are destroyed in reverse order, so the data
        // set lets go of the progress pointer before the progress object itself is deleted. This
        // holds when open() throws, too.
        std::unique_ptr<dataset::Progress> progress = interaction().progress("Učitavanje u toku");
        struct Unwatch
        {
            DataSet *ds;
            ~Unwatch() { ds->setProgress(nullptr); }
        } unwatch{ds};
        ds->setProgress(progress.get());
        {
            // The inner block ends the hourglass as soon as the read is over, before the result is
            // checked.
            WaitCursor wait;
            ds->open();
        }
        // Totals over part of the rows would look like the period's: a stopped read shows nothing.
        if (ds->isCutShort())
            ds->close();
    } catch (const std::exception &e) {
        // By the time this runs, leaving the try block has already restored the cursor and removed
        // the progress object, so the message appears on its own.
        interaction().error(dbaccess::errorText(e));
    }
}

void TfmObradaPregledIzlaza::Excel1Click()
{
    // The dialog comes first on every tab; the consumption tab then writes nothing.
    QString path;
    // A false return leaves without writing; otherwise path holds the file to write.
    if (!AskExportFile(int(exporting::Format::Xlsx), &path))
        return;
    const Tab tab = Tab(cxPageControl->currentIndex());
    if (tab == Tab::Potrosnja)
        return;
    // The pivot has an exporter of its own. The consumption tab has already returned, so gridOf is
    // reached only for the cases, processing and SAP tabs and is not null here.
    WriteExport([&](dataset::Progress *progress) {
        return tab == Tab::Pivot ? exporting::exportPivotXlsx(*cxPivot, path, {}, progress)
                                 : exporting::exportXlsx(*gridOf(tab), path, {}, progress);
    });
}

void TfmObradaPregledIzlaza::Kopiraj1Click()
{
    // The tabs that copy are listed by name, which also keeps the pivot's null grid from being
    // used.
    const Tab tab = Tab(cxPageControl->currentIndex());
    // The pivot and the consumption tab copy nothing.
    if (tab == Tab::Kutije || tab == Tab::Obrada || tab == Tab::SapIzlaz)
        gridOf(tab)->copyToClipboard();
}
