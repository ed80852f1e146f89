/*
 * Report of lamina degradation results for a period, shown as a banded, read-only grid. The
 * constructor defines the query, builds the page and the grid, and attaches the footer and the
 * export menu. FormCreate() presets the current month, and the "Pregled" button reloads
 * cdsIzvestaj and then refreshes the footer from it.
 */
#include "OD_izv_degradacija_lista.h"

#include "LabReportRules.h"
#include "LabRules.h"
#include "OD_DM.h"
#include "widgets/datagrid.h"

#include <QVBoxLayout>

namespace {

const QString kCaption = "Rezultati degradacije lista";

using labreport::Band;

// A static inside the function is built on the first call and then shared, so the returned
// reference stays valid for the constructor's two uses.
const std::vector<Band> &bands()
{
    static const std::vector<Band> b = {
        {"Podaci o uzorku",
         {{"DATUM", "Datum"}, {"BATCH_NO", "Broj batch-a"}, {"VREME", "Vreme"},
          {"KOLICINA", "Kolicina uzorka"}, {"GRADE", "Klasa-grade"}}},
        {"Kolicine",
         {{"KOLICINA_OV1", "A - Kolicina Over 1\""}, {"KOLICINA_OV12", "B - Kolicina Over 1/2\""},
          {"KOLICINA_OV14", "C - Kolicina Over 1/4\""}, {"KOLICINA_OV18", "D - Kolicina Over 1/8"},
          {"KOLICINA_PAN", "E - Kolicina pan"}, {"UKUPNAKOLICINA", "Ukupna kolicina (A+B+C+D+E)"}}},
        {"Procenat",
         {{"OVER1", "Over1 (%)"}, {"OVER12", "Over1/2 (%)"}, {"TOTALOVER1_12", "Total Over 1+1/2  (%)"},
          {"OVER14", "Over14 (%)"}, {"TOTALOVER1_14", "Total Over 1/4  (%)"}, {"OVER18", "Over18 (%)"},
          {"ONPAN", "OnPan (%)"}, {"TOTALOVER18_PAN", "Total Over18+Pan  (%)"}}},
    };
    return b;
}

// The same eight fields as in the "Procenat" band. A share added there must be added here as well,
// or it gets no footer figures.
const QStringList kShares = {"OVER1", "OVER12", "TOTALOVER1_12", "OVER14", "TOTALOVER1_14", "OVER18",
                             "ONPAN", "TOTALOVER18_PAN"};
// Until the deviation is computed, these three show their sums in the first footer row.
const QStringList kTotals = {"TOTALOVER1_12", "TOTALOVER1_14", "TOTALOVER18_PAN"};

} // namespace

TOD_IzvDegradacijaLista::TOD_IzvDegradacijaLista(QWidget *owner)
    : TfmOsnovna_prazna(owner)
{
    setObjectName("OD_IzvDegradacijaLista");
    setWindowTitle(kCaption);

    labreport::defineReportList(cdsIzvestaj, lab::kDegradationReportSql);

    // The callback uses m_footer, which is created further down, so it must not run before the
    // constructor has finished.
    const labreport::Page page = labreport::buildPage(
        this,
        {"cxPageControl1", "cxTabSheet1", kCaption, {"cxOdDatuma", "cxDoDatuma", "cxButton2"}, "cxButton1",
         "Štampaj (F4)", true},
        [this] { cxButton2Click(); });
    cxPageControl1 = page.tabs;
    period = page.period;
    cxButton1 = page.print;

    cxGrid1 = new widgets::DataGrid(&cdsIzvestaj, "cxGrid1", page.page);
    labreport::addBands(cxGrid1, bands());
    // The sample band is skipped by its caption, since it holds dates and texts; renaming the
    // caption in bands() without changing it here would put a number format on them. Its one
    // quantity, KOLICINA, is formatted separately below.
    for (const Band &b : bands())
        if (b.caption != "Podaci o uzorku")
            for (const labreport::Column &c : b.columns)
                cxGrid1->setColumnFormat(c.field, labreport::kFooterFormat);
    cxGrid1->setColumnFormat("KOLICINA", labreport::kFooterFormat);
    cxGrid1->setReadOnly(true);
    m_footer = std::make_unique<labreport::SieveFooter>(cxGrid1, "UKUPNAKOLICINA");
    // The flag is true just for the three total columns.
    for (const QString &f : kShares)
        m_footer->addColumn(f, kTotals.contains(f));
    m_footer->setDeviationColumns(kShares);
    using widgets::SummaryKind;
    // KOLICINA is not among the shares given to m_footer, so its average, minimum and maximum are
    // added by hand on footer rows 1 to 3.
    cxGrid1->addFooterSummary("KOLICINA", SummaryKind::Avg, "Avg: ###,###,##0.00", 1);
    cxGrid1->addFooterSummary("KOLICINA", SummaryKind::Min, "Min: ###,###,##0.00", 2);
    cxGrid1->addFooterSummary("KOLICINA", SummaryKind::Max, "Max: ###,###,##0.00", 3);
    page.layout->addWidget(cxGrid1, 1);

    pmExport = labreport::attachExcelMenu(this, cxGrid1);
}

TOD_IzvDegradacijaLista::~TOD_IzvDegradacijaLista() = default;

void TOD_IzvDegradacijaLista::FormCreate()
{
    period->setMonthOf(QDate::currentDate());
}

void TOD_IzvDegradacijaLista::cxButton2Click()
{
    // The period comes from the two date editors, and the kind is the one the degradation entry
    // screen sets in its options.
    labreport::reopen(cdsIzvestaj, kCaption, period->od(), period->doDatuma(), lab::Degradation);
    // Must follow the reopening, so that the figures belong to the rows now in the list.
    m_footer->update();
}
