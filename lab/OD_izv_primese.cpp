/*
 * Report of foreign matter for a period as a pivot table. The "Pregled" button reloads
 * cdsIzvestaj, the data set under the pivot, which groups the rows by day and parameter group and
 * sums pieces and grams. A context menu on the table exports it to Excel.
 */
#include "OD_izv_primese.h"

#include "Interaction.h"
#include "LabReportRules.h"
#include "LabReportScreen.h"
#include "LabRules.h"
#include "OD_DM.h"
#include "exporting/pivotexport.h"
#include "widgets/pivotgrid.h"

#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>

namespace {
const QString kCaption = "Izvestaj o primesama";
} // namespace

TfrmIzvPrimese::TfrmIzvPrimese(QWidget *owner)
    : TfmOsnovna_prazna(owner)
{
    setObjectName("frmIzvPrimese");
    setWindowTitle(kCaption);

    labreport::defineReportList(cdsIzvestaj, lab::kForeignMatterSql, {});

    const labreport::Page page = labreport::buildPage(
        this,
        {"cxPC", "tsPregled", "     Pregled      ", {"deOdDatuma", "deDoDatuma", "btnPregled"}, "btnStampa",
         "Štampaj", false},
        [this] { btnPregledClick(); });
    cxPC = page.tabs;
    period = page.period;
    btnStampa = page.print;

    using widgets::PivotArea;
    using widgets::SummaryKind;
    cxPivot = new widgets::PivotGrid(&cdsIzvestaj, "cxPivot", page.page);
    // Each field name must exist in the query's result. The day makes the rows and the group the
    // columns, and both data fields are summed in each cell: two items of one group on one day,
    // with 3 pieces and 1.5 g and with 2 pieces and 0.75 g, show as 5 and 2.25.
    cxPivot->addField("DATUM", "     Datum     ", PivotArea::Row);
    cxPivot->addField("IDGRUPE", "Grupa", PivotArea::Column);
    cxPivot->addField("KOLICINA", "       Kolicina (kom)    ", PivotArea::Data, SummaryKind::Sum,
                      "###,###,##0");
    cxPivot->addField("PROCENAT", "     Tezina (gr)     ", PivotArea::Data, SummaryKind::Sum,
                      labreport::kFooterFormat);
    // From here on the fields stand in the filter area and do not split the rows or columns.
    cxPivot->addField("IDGRADE", "     Grade     ", PivotArea::Filter);
    cxPivot->addField("ID_UZORKA", "    Sifra mesta  uzorka    ", PivotArea::Filter);
    cxPivot->addField("OPIS_PARAMETRA1", "     Opis parametra     ", PivotArea::Filter);
    cxPivot->addField("KOOPERANTID", "Sifra kooperanta", PivotArea::Filter);
    cxPivot->addField("KOMITENT", "Kooperant", PivotArea::Filter);
    cxPivot->addField("BARKOD", "Barkod", PivotArea::Filter);
    page.layout->addWidget(cxPivot, 1);

    pmPivot = new QMenu(this);
    pmPivot->setObjectName("pmPivot");
    Exportuexcel1 = pmPivot->addAction("Export u excel");
    Exportuexcel1->setObjectName("Exportuexcel1");
    connect(Exportuexcel1, &QAction::triggered, this, [this] { Exportuexcel1Click(); });
    QTableView *view = cxPivot->view();
    // Qt emits customContextMenuRequested only under this policy.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, view](const QPoint &at) { pmPivot->popup(view->viewport()->mapToGlobal(at)); });
}

TfrmIzvPrimese::~TfrmIzvPrimese() = default;

void TfrmIzvPrimese::FormCreate()
{
    // The preset only fills in the dates; the list is loaded when btnPregledClick() runs.
    period->setMonthOf(QDate::currentDate());
}

void TfrmIzvPrimese::btnPregledClick()
{
    labreport::reopen(cdsIzvestaj, kCaption, period->od(), period->doDatuma(), lab::ForeignMatter);
}

bool TfrmIzvPrimese::Exportuexcel1Click()
{
    // The result goes back to a direct caller; the menu's handler ignores it.
    return ExportPivot(*cxPivot);
}
