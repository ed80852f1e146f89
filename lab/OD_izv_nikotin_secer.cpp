/*
 * Report of nicotine and sugar contents for a period, as a plain read-only grid with no computed
 * figures. The constructor ties the query, the page, the grid and an export menu to the data set
 * cdsIzvestaj. FormCreate() presets the period, and the "Pregled" button reloads the list for the
 * dates chosen.
 */
#include "OD_izv_nikotin_secer.h"

#include "LabReportScreen.h"
#include "LabRules.h"
#include "OD_DM.h"
#include "widgets/datagrid.h"

#include <QVBoxLayout>

namespace {
const QString kCaption = "Sadrzaj nikotina i secera u listu";
} // namespace

TOd_IzvNikotinSecer::TOd_IzvNikotinSecer(QWidget *owner)
    : TfmOsnovnaPrazna(owner)
{
    setObjectName("Od_IzvNikotinSecer");
    setWindowTitle(kCaption);

    // Only the list is defined here; the period and the kind of record are supplied later by
    // cxButton2Click().
    labreport::defineReportList(cdsIzvestaj, lab::kOverviewSql);

    const labreport::Page page = labreport::buildPage(
        this,
        {"cxPageControl1", "cxTabSheet1", kCaption, {"cxOdDatuma", "cxDoDatuma", "cxButton2"}, "cxButton1",
         "Štampaj (F4)", true},
        [this] { cxButton2Click(); });
    cxPageControl1 = page.tabs;
    period = page.period;
    cxButton1 = page.print;

    cxGrid1 = new widgets::DataGrid(&cdsIzvestaj, "cxGrid1", page.page);
    cxGrid1->addColumn("DATUM", "Datum");
    cxGrid1->addColumn("GRADE", "Klasa - Grade");
    cxGrid1->addColumn("BATCH_NO", "Broj batch-a");
    // The entry screen keeps the case number as text in OPIS.
    cxGrid1->addColumn("OPIS", "Broj kutije");
    cxGrid1->addColumn("SUGAR", "Secer");
    cxGrid1->addColumn("NICOTIN", "Nikotin");
    cxGrid1->addColumn("LABORANT", "Laborant");
    cxGrid1->setReadOnly(true);
    cxGrid1->setFooterVisible(true); // a footer without summaries
    page.layout->addWidget(cxGrid1, 1);

    using exporting::Format;
    // Three formats are offered under one submenu. The menu is attached to cxGrid1, so the grid
    // has to exist first.
    pmExport = new GridMenu(this, "pmExport",
                            {PopupItem::subMenu("Exportu1", "Export u >>",
                                                {PopupItem::exportAs("Excel1", "Excel", Format::Xlsx),
                                                 PopupItem::exportAs("HTML1", "HTML", Format::Html),
                                                 PopupItem::exportAs("TXT1", "TXT", Format::Txt)})});
    pmExport->attach(cxGrid1);
}

TOd_IzvNikotinSecer::~TOd_IzvNikotinSecer() = default;

// Starts with today alone as both ends of the period, where the degradation report starts with the
// whole month.
void TOd_IzvNikotinSecer::FormCreate()
{
    const QDate today = QDate::currentDate();
    period->setPeriod(today, today);
}

void TOd_IzvNikotinSecer::cxButton2Click()
{
    // The grid reads cdsIzvestaj directly and has no summaries, so no footer update is needed
    // after this.
    labreport::reopen(cdsIzvestaj, kCaption, period->od(), period->doDatuma(), lab::NicotineSugar);
}
