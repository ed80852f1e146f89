/*
 * Lists the moisture measurements of one method within a period, and below them statistics grouped
 * by the second query. The constructor sets the connection, defines the data sets, builds the
 * widgets on them and then loads the methods, and each step relies on the one before. Pressing
 * "Pregled" reopens the list and the statistics with the same three parameters. The list's grid
 * then signals new footer sums, from which the standard deviation under the list is worked out.
 * The lower grid gets its deviation row by row from a calculated field.
 */
#include "OD_IzvHearson.h"

#include "HearsonRules.h"
#include "Interaction.h"
#include "OD_DM.h"
#include "PeriodFilter.h"
#include "ScreenScaffold.h"
#include "widgets/datagrid.h"
#include "widgets/format.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

using dataset::DataSet;
using dbaccess::Value;

namespace {
const QString kNemaPodataka = "<Nema podataka>";
const QString kFormat3 = "###,###,##0.000";
const QString kFooter = "###,###,##0.00";
// At least two decimals and at most four: 1.5 shows as 1.50, and 1.2345 keeps all its digits.
const QString kStatistika = "###,###,##0.00##";

bool empty(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}
} // namespace

TfrmIzvHerason::TfrmIzvHerason(QWidget *owner)
    : TfmOsnovna_prazna(owner)
{
    setObjectName("frmIzvHerason");
    setWindowTitle("Hearson-Mettler merenje vlage");
    // Set before defineData(), which hands this pointer to the three data sets.
    m_con = &DM_OD->SC_OD;
    defineData();
    buildUi();
    // A failed query is reported and the screen still opens. fillMethods() then finds the data set
    // closed and leaves the combo empty.
    try {
        cdsVrsteMerenja.open();
    } catch (const std::exception &e) {
        interaction().error(dbaccess::errorText(e));
    }
    fillMethods();
}

TfrmIzvHerason::~TfrmIzvHerason() = default;

void TfrmIzvHerason::defineData()
{
    cdsVrsteMerenja.setObjectName("cdsVrsteMerenja");
    cdsVrsteMerenja.setConnection(m_con);
    cdsVrsteMerenja.setSql("select * from OD_VRSTA_MERENJA");

    cdsIzvestaj.setObjectName("cdsIzvestaj");
    cdsIzvestaj.setConnection(m_con);
    cdsIzvestaj.setSql(hearson::kIzvestajSql);
    cdsIzvestaj.setKeyFields("ID");
    // The squares the footer's standard deviation is summed from.
    cdsIzvestaj.addCalculatedField("vlaga_h_2", dbaccess::Type::Double);
    cdsIzvestaj.addCalculatedField("vlaga_m_2", dbaccess::Type::Double);
    // Squares both moistures of a row so that the grid can sum them in its footer: a VLAGA_H of
    // 12.5 gives 156.25. Without these fields the footer would have the sum of the values but not
    // the sum of their squares.
    cdsIzvestaj.setOnCalcFields([](DataSet &ds) {
        const double h = ds.field("VLAGA_H").asDouble();
        const double m = ds.field("VLAGA_M").asDouble();
        ds.field("vlaga_h_2").setValue(hearson::round4(h * h));
        ds.field("vlaga_m_2").setValue(hearson::round4(m * m));
    });
    cdsIzvestaj.setFetchInSlices(DataSet::kGridFirstRows);

    cdsDevijacija.setObjectName("cdsDevijacija");
    cdsDevijacija.setConnection(m_con);
    cdsDevijacija.setSql(hearson::kDevijacijaSql);
    cdsDevijacija.addCalculatedField("devijacija", dbaccess::Type::Double);
    // Works from totals the query already returns for a row, so no single measurements are needed
    // here. VLAGA_H_2 is captioned as the square of the sum in the grid below, unlike vlaga_h_2 of
    // cdsIzvestaj, which is the square of one value. The two must not be swapped.
    cdsDevijacija.setOnCalcFields([](DataSet &ds) {
        ds.field("devijacija").setValue(hearson::sampleDeviation(ds.field("SUMA_VLAGE_H").asDouble(),
            ds.field("VLAGA_H_2").asDouble(), ds.field("BROJ_MERENJA").asInt64()));
    });
}

void TfrmIzvHerason::buildUi()
{
    ScreenScaffold ui(this);
    auto *main = new QVBoxLayout(this);
    QWidget *tsPregled = nullptr;
    ui.tabs(main, "cxPC", {{&tsPregled, "tsPregled", "     Pregled      "}});
    auto *v = new QVBoxLayout(tsPregled);
    // The callback ignores the dates it is given, because btnPregledClick() reads them from the
    // period filter itself.
    period = ui.periodFilter(v, {"deOdDatuma", "deDoDatuma", "btnPregled"},
                             [this](const QDate &, const QDate &) { btnPregledClick(); });
    cxVrsteMerenja = new QComboBox(period);
    cxVrsteMerenja->setObjectName("cxVrsteMerenja");
    auto *label = new QLabel("Metod merenja", period);
    label->setObjectName("cxVrsteMerenjaLabel");
    label->setBuddy(cxVrsteMerenja);
    // Before "Pregled", as the user reads the strip.
    const int at = period->row()->indexOf(period->pregled());
    // Both widgets go in at the same index. The label, inserted second, pushes the combo to the
    // right and so ends up in front of it.
    period->row()->insertWidget(at, cxVrsteMerenja);
    period->row()->insertWidget(at, label);
    ui.addButtons(period, {{&btnStampa, "btnStampa", "Štampaj", {}, {}, ScreenButton::Disabled}});

    cxIzvestaj = new widgets::DataGrid(&cdsIzvestaj, "cxIzvestaj", tsPregled);
    cxIzvestaj->addColumn("DATUM", "Datum");
    cxIzvestaj->addColumn("BROJ_TACNE", "Broj tacne");
    cxIzvestaj->addColumn("TEZINA_TACNE", "Tezina tacne");
    cxIzvestaj->addColumn("TEZINA_BRUTO", "Tezina tacne sa duvanom");
    cxIzvestaj->addColumn("DUVAN_PRE_SUS", "Tezina duvana pre susenja");
    cxIzvestaj->addColumn("TACNA_POSLE_SUS", "Tezina tacne posle susenja");
    cxIzvestaj->addColumn("BROJ_KUTIJE", "Broj kutije");
    cxIzvestaj->addColumn("GRADE", "Grade");
    cxIzvestaj->addColumn("VLAGA_SADRZAJ", "Sadrzaj vlage");
    cxIzvestaj->addColumn("VLAGA_H", "% Vlage po Hearsonu");
    cxIzvestaj->addColumn("VLAGA_M", "% Vlage po Mettleru");
    cxIzvestaj->addColumn("VLAGA_TARGET", "Target");
    cxIzvestaj->addColumn("UCL", "UCL");
    cxIzvestaj->addColumn("LCL", "LCL");
    cxIzvestaj->addColumn("IDSMENE", "Smena");
    cxIzvestaj->addColumn("vlaga_h_2", "Vlaga Hears 2");
    cxIzvestaj->addColumn("vlaga_m_2", "vlaga_m_2");
    // Hidden but still in the grid, because the footer sums m_sumH2 and m_sumM2 are taken from
    // these two columns.
    cxIzvestaj->setColumnVisible("vlaga_h_2", false);
    cxIzvestaj->setColumnVisible("vlaga_m_2", false);
    for (const char *f : {"TEZINA_TACNE", "TEZINA_BRUTO", "DUVAN_PRE_SUS", "TACNA_POSLE_SUS",
                          "VLAGA_SADRZAJ", "VLAGA_H", "VLAGA_M", "VLAGA_TARGET", "UCL", "LCL"})
        cxIzvestaj->setColumnFormat(f, kFormat3);
    // The returned numbers are kept because cxIzvestajAfterSummary() reads the sums back through
    // them.
    m_sumH = cxIzvestaj->addFooterSummary("VLAGA_H", widgets::SummaryKind::Sum, kFooter);
    m_sumM = cxIzvestaj->addFooterSummary("VLAGA_M", widgets::SummaryKind::Sum, kFooter);
    m_sumH2 = cxIzvestaj->addFooterSummary("vlaga_h_2", widgets::SummaryKind::Sum, kFooter);
    m_sumM2 = cxIzvestaj->addFooterSummary("vlaga_m_2", widgets::SummaryKind::Sum, kFooter);
    m_count = cxIzvestaj->addFooterSummary("BROJ_TACNE", widgets::SummaryKind::Count);
    cxIzvestaj->setMultiSelect(true);
    cxIzvestaj->setReadOnly(true);
    cxIzvestaj->setEmptyText(kNemaPodataka);
    // Connected once the five summary numbers are stored. Until then they are -1, and the handler
    // would ask for footers that do not exist.
    connect(cxIzvestaj, &widgets::DataGrid::summariesChanged, this, [this] { cxIzvestajAfterSummary(); });

    cxDevijacija = new widgets::DataGrid(&cdsDevijacija, "cxDevijacija", tsPregled);
    cxDevijacija->addColumn("IDSMENE", "Smena");
    cxDevijacija->addColumn("BLEND", "Blend");
    cxDevijacija->addColumn("GRADE", "Grade");
    cxDevijacija->addColumn("Avg", "Avg");
    cxDevijacija->addColumn("devijacija", "Standardna devijacija");
    cxDevijacija->addColumn("Min", "Min");
    cxDevijacija->addColumn("Max", "Max");
    cxDevijacija->addColumn("BROJ_MERENJA", "Broj merenja");
    cxDevijacija->addColumn("SUMA_VLAGE_H", "SUM(X2)");
    cxDevijacija->addColumn("VLAGA_H_2", "SUM(X)*SUM(X)");
    // These are the inputs of the deviation. They stay out of view, but their captions tell what
    // each total holds.
    cxDevijacija->setColumnVisible("SUMA_VLAGE_H", false);
    cxDevijacija->setColumnVisible("VLAGA_H_2", false);
    for (const char *f : {"Avg", "devijacija", "Min", "Max", "BROJ_MERENJA"})
        cxDevijacija->setColumnFormat(f, kStatistika);
    cxDevijacija->setReadOnly(true);
    cxDevijacija->setEmptyText(kNemaPodataka);

    auto *split = new QSplitter(Qt::Vertical, tsPregled);
    split->addWidget(cxIzvestaj);
    split->addWidget(cxDevijacija);
    v->addWidget(split, 1);
}

// Fills the combo with the method's name as text and its ID as data, which is what the query needs
// later.
void TfrmIzvHerason::fillMethods()
{
    cxVrsteMerenja->clear();
    if (!cdsVrsteMerenja.isActive())
        return;
    for (int i = 0; i < cdsVrsteMerenja.recordCount(); ++i)
        cxVrsteMerenja->addItem(cdsVrsteMerenja.value(i, "NAZIV").toString(),
                                cdsVrsteMerenja.value(i, "ID").toInt());
    // Adding the first item to an empty combo selects it, so the selection is taken back here. The
    // user has to pick a method before the parameter gets a value.
    cxVrsteMerenja->setCurrentIndex(-1);
}

void TfrmIzvHerason::FormCreate()
{
    const QDate today = QDate::currentDate();
    // The period starts as a single day, with today at both ends.
    period->setPeriod(today, today);
}

void TfrmIzvHerason::btnPregledClick()
{
    // Without a method nothing is listed.
    const QVariant vrsta = cxVrsteMerenja->currentData();
    // With nothing selected currentData() is invalid. The parameter then goes in as an empty
    // Value, not as the 0 that toInt() would give.
    const Value method = vrsta.isValid() ? Value(vrsta.toInt()) : Value();
    try {
        // Both data sets take the same parameters, so the statistics describe the rows listed
        // above them. The list comes first, and if it fails the statistics are not reopened.
        for (DataSet *ds : {&cdsIzvestaj, &cdsDevijacija}) {
            reopen(*ds, {{"od_datuma", period->od()},
                         {"do_datuma", period->doDatuma()},
                         {"vrsta_merenja", method}});
        }
    } catch (const std::exception &e) {
        interaction().error(dbaccess::errorText(e));
    }
}

// Runs whenever the grid reports new sums and writes the Hearson deviation into the footer of the
// DATUM column. Values of 12, 13 and 14 arrive as a sum of squares of 509, a sum of 39 and a count
// of 3.
void TfrmIzvHerason::cxIzvestajAfterSummary()
{
    const QVariant sumH = cxIzvestaj->footerValue(m_sumH);
    const QVariant sumH2 = cxIzvestaj->footerValue(m_sumH2);
    const QVariant n = cxIzvestaj->footerValue(m_count);
    const QVariant sumM = cxIzvestaj->footerValue(m_sumM);
    const QVariant sumM2 = cxIzvestaj->footerValue(m_sumM2);
    // One missing sum is enough to blank the footer text, so a deviation from earlier rows does
    // not stay under a list without sums. The Mettler sums are checked too, though the deviation
    // uses the Hearson ones.
    for (const QVariant &v : {sumH, sumM, sumH2, sumM2, n})
        if (empty(v)) {
            cxIzvestaj->setFooterText("DATUM", QString());
            return;
        }
    const std::optional<double> s
        = hearson::footerDeviation(sumH2.toDouble(), sumH.toDouble(), n.toLongLong());
    // The result is optional: when no deviation comes back the footer is blank rather than 0.00.
    cxIzvestaj->setFooterText("DATUM", s ? widgets::formatNumber(*s, kFooter) : QString());
}
