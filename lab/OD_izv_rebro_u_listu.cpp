/*
 * Report of stem left in strips for a period, with one band of quantity and share per sieve
 * fraction. Each row also has a total that is not read from the database but calculated in
 * cdsIzvestaj from three of the shares. The "Pregled" button reloads the list and then refreshes
 * the footer figures of all the measured columns.
 */
#include "OD_izv_rebro_u_listu.h"

#include "LabReportRules.h"
#include "LabRules.h"
#include "OD_DM.h"
#include "widgets/datagrid.h"

#include <QVBoxLayout>

using dataset::DataSet;

namespace {

const QString kCaption = "Analiza ostatka rebra u listu";

using labreport::Band;

const std::vector<Band> &bands()
{
    static const std::vector<Band> b = {
        {"Podaci o uzorku",
         {{"DATUM", "Datum"}, {"BATCH_NO", "Broj batch-a"}, {"CASE_NO", "Broj kutije"}, {"VREME", "Vreme"},
          {"KOLICINA", "Kolicina uzorka"}, {"GRADE", "Klasa-grade"}, {"SMENA", "Smena"}}},
        {"A - OBJ Stem 3/32\"", {{"KOLICINA_OBJ", "Kolicina OBJ"}, {"PROCENAT_OBJ", "% OBJ"}}},
        {"B - #7 Slotted", {{"KOLICINA_7SL", "Kolicina #7"}, {"PROCENAT_7SL", "% #7"}}},
        {"C - #12 Slotted", {{"KOLICINA_12SL", "Kolicina #12"}, {"PROCENAT_12SL", "% #12"}}},
        {"D - #12 Mesh", {{"KOLICINA_12MESH", "Kolicina #12mesh"}, {"PROCENAT_12MESH", "% 12mesh"}}},
        {"E - Fibre on pan", {{"KOLICINA_PAN", "Kolicina pan"}, {"PROCENAT_PAN", "% pan"}}},
        {"Ukupno", {{"UKUPNOSTEAM", "Total stem % (A+B+C)"}}},
    };
    return b;
}

// The measured columns: the sample, the fractions' quantities and shares, and the total.
const QStringList kMeasured = {"KOLICINA", "KOLICINA_OBJ", "PROCENAT_OBJ", "KOLICINA_7SL", "PROCENAT_7SL",
                               "KOLICINA_12SL", "PROCENAT_12SL", "KOLICINA_12MESH", "PROCENAT_12MESH",
                               "KOLICINA_PAN", "PROCENAT_PAN", "UKUPNOSTEAM"};

} // namespace

TOD_IzvRebroUListu::TOD_IzvRebroUListu(QWidget *owner)
    : TfmOsnovnaPrazna(owner)
{
    setObjectName("OD_IzvRebroUListu");
    setWindowTitle(kCaption);

    labreport::defineReportList(cdsIzvestaj, lab::kStemReportSql);
    // The calculated field is defined before the grid is created, so the column of the "Ukupno"
    // band has a field to show.
    cdsIzvestaj.addCalculatedField("UkupnoSteam", dbaccess::Type::Double);
    // Works on the data set it is handed and captures nothing. Only the shares of fractions A, B
    // and C go into the total; D (mesh) and E (pan) do not count as stem.
    cdsIzvestaj.setOnCalcFields([](DataSet &ds) {
        ds.field("UkupnoSteam").setValue(lab::ukupnoSteam(ds.field("PROCENAT_OBJ").asDouble(),
                                                          ds.field("PROCENAT_7SL").asDouble(),
                                                          ds.field("PROCENAT_12SL").asDouble()));
    });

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
    for (const QString &f : kMeasured)
        cxGrid1->setColumnFormat(f, labreport::kFooterFormat);
    cxGrid1->setReadOnly(true);
    m_footer = std::make_unique<labreport::SieveFooter>(cxGrid1, "SMENA");
    // No column gets the extra flag that the degradation report passes for its totals.
    for (const QString &f : kMeasured)
        m_footer->addColumn(f);
    m_footer->setDeviationColumns(kMeasured);
    page.layout->addWidget(cxGrid1, 1);

    pmExport = labreport::attachExcelMenu(this, cxGrid1);
}

TOD_IzvRebroUListu::~TOD_IzvRebroUListu() = default;

void TOD_IzvRebroUListu::FormCreate()
{
    period->setMonthOf(QDate::currentDate());
}

void TOD_IzvRebroUListu::cxButton2Click()
{
    // Reads records of the kind that the stem entry screen writes, so both must keep using the
    // same constant.
    labreport::reopen(cdsIzvestaj, kCaption, period->od(), period->doDatuma(), lab::StemInStrips);
    // The footer is refreshed last, when the rows of the new period are in place.
    m_footer->update();
}
