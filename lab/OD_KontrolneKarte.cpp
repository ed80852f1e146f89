/*
 * Charts one measured value over a period against its limits and lists the points and statistics
 * behind the chart. The constructor defines two data sets, builds the widgets over them and fills
 * the combos from the database. btnPregledClick turns the choices into a filter, has controlchart
 * load and compute, keeps the outcome in m_chart, m_charted and m_title, and passes it to
 * showChart, or calls clearChart when there were no points. btnStampaClick works from that kept
 * state, the statistics rows and the drawn charts, not from the combos, so a choice changed after
 * charting does not alter the printout.
 */
#include "OD_KontrolneKarte.h"

#include "GridMenu.h"
#include "Interaction.h"
#include "OD_DM.h"
#include "Session.h"
#include "PeriodFilter.h"
#include "PrintReport.h"
#include "ScreenScaffold.h"
#include "reports/datasetsource.h"
#include "reports/report.h"
#include "widgets/chart.h"
#include "widgets/datagrid.h"
#include "widgets/format.h"

#include <QChart>
#include <QComboBox>
#include <QLegend>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

using controlchart::Chart;
using controlchart::ChartKind;
using controlchart::Measure;
using dataset::DataSet;
using dbaccess::Type;
using dbaccess::Value;

// These texts are data as well as captions: showChart writes them into OZNAKA and the colour rule
// of grdTacke searches for them there, so both places must go on using the same constants.
const QString TfmKontrolneKarte::kIzvanGranica = "Izvan granica";
const QString TfmKontrolneKarte::kNizOd7 = "Niz od 7 na istoj strani";

namespace {
const QString kNemaPodataka = "<Nema podataka>";
const QString kFormat = "###,###,##0.000";
const QString kSve = "(sve)";
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The chart vectors need one double per point, so a missing value travels as NaN. orNull does the
// same service for the data sets, where it becomes a null field and not a zero.
double orNaN(const std::optional<double> &v)
{
    return v ? *v : kNaN;
}

Value orNull(const std::optional<double> &v)
{
    return v ? Value(*v) : Value();
}

QString number(double v)
{
    return widgets::formatNumber(v, kFormat);
}
} // namespace

TfmKontrolneKarte::TfmKontrolneKarte(QWidget *owner)
    : TfmOsnovna_prazna(owner)
{
    setObjectName("fmKontrolneKarte");
    setWindowTitle("Kontrolne karte");
    m_con = &DM_OD->SC_OD;
    // The order matters: the grids made in buildUi are bound to these data sets and name their
    // fields, and fillLists needs the combos. A failing query is reported and the constructor
    // still completes, with the lists not yet reached left unfilled.
    defineData();
    buildUi();
    try {
        fillLists();
    } catch (const std::exception &e) {
        interaction().error(dbaccess::errorText(e));
    }
}

TfmKontrolneKarte::~TfmKontrolneKarte() = default;

void TfmKontrolneKarte::defineData()
{
    cdsTacke.setObjectName("cdsTacke");
    cdsTacke.addDataField("RB", Type::Integer);
    cdsTacke.addDataField("DATUM", Type::Date);
    cdsTacke.addDataField("VREME", Type::Timestamp);
    cdsTacke.addDataField("SMENA", Type::Text, 10);
    cdsTacke.addDataField("BROJ_UZORAKA", Type::Integer);
    cdsTacke.addDataField("VREDNOST", Type::Double);
    cdsTacke.addDataField("RASPON", Type::Double);
    cdsTacke.addDataField("CENTAR", Type::Double);
    cdsTacke.addDataField("UCL", Type::Double);
    cdsTacke.addDataField("LCL", Type::Double);
    cdsTacke.addDataField("UCL_RASPON", Type::Double);
    // Wide enough for the three marks together: 13 + 24 + 29 characters and two ", " separators
    // make 70 with the longer "Pokretni raspon izvan granica".
    cdsTacke.addDataField("OZNAKA", Type::Text, 80);
    cdsTacke.createDataSet();

    cdsStatistika.setObjectName("cdsStatistika");
    cdsStatistika.addDataField("POKAZATELJ", Type::Text, 60);
    cdsStatistika.addDataField("VREDNOST", Type::Double);
    cdsStatistika.addDataField("NAPOMENA", Type::Text, 200);
    cdsStatistika.createDataSet();
}

void TfmKontrolneKarte::buildUi()
{
    ScreenScaffold ui(this);
    auto *main = new QVBoxLayout(this);
    QWidget *tsKarte = nullptr;
    ui.tabs(main, "cxPC", {{&tsKarte, "tsKarte", "     Kontrolne karte     "}});
    auto *v = new QVBoxLayout(tsKarte);
    period = ui.periodFilter(v, {"deOdDatuma", "deDoDatuma", "btnPregled"},
                             [this](const QDate &, const QDate &) { btnPregledClick(); });
    // The choices stand before "Pregled", as the user reads the strip.
    auto choice = [this](const char *name, const QString &caption) {
        auto *c = new QComboBox(period);
        c->setObjectName(name);
        auto *label = new QLabel(caption, period);
        label->setObjectName(QString(name) + "Label");
        label->setBuddy(c);
        // The button's position is looked up on each call because earlier choices have pushed it
        // right. With the button at 4, the combo goes in at 4, then the label at 4 moves the combo
        // to 5 and the button to 6, where the next pair starts.
        const int at = period->row()->indexOf(period->pregled());
        period->row()->insertWidget(at, c);
        period->row()->insertWidget(at, label);
        return c;
    };
    cxVrednost = choice("cxVrednost", "Vrednost");
    cxGrade = choice("cxGrade", "Grade");
    cxBlend = choice("cxBlend", "Blend");
    cxTipDuvana = choice("cxTipDuvana", "Tip duvana");
    for (const auto &m : controlchart::measures())
        cxVrednost->addItem(m.caption, int(m.measure));
    // Connected after the items are added: the first item moves the current index from -1 to 0,
    // which would otherwise run the grade query while the screen is still being built. fillLists
    // makes the first fillGrades call itself.
    connect(cxVrednost, &QComboBox::currentIndexChanged, this, [this] {
        try {
            fillGrades();
        } catch (const std::exception &e) {
            interaction().error(dbaccess::errorText(e));
        }
    });
    // Starts disabled, as there is nothing to print yet; showChart enables it and clearChart
    // disables it again.
    ui.addButtons(period, {{&btnStampa, "btnStampa", "Štampaj (F4)", Qt::Key_F4,
                            [this] { btnStampaClick(); }, ScreenButton::Disabled}});

    lblNapomena = new QLabel(tsKarte);
    lblNapomena->setObjectName("lblNapomena");
    lblNapomena->setWordWrap(true);
    v->addWidget(lblNapomena);

    cxKarta = new widgets::ChartView("cxKarta", tsKarte);
    cxKartaRaspon = new widgets::ChartView("cxKartaRaspon", tsKarte);
    cxKarta->setMinimumHeight(260);
    cxKartaRaspon->setMinimumHeight(180);
    // The range chart says what it is in its legend, beside it, which leaves it the height.
    cxKartaRaspon->chart()->legend()->setAlignment(Qt::AlignRight);

    grdTacke = new widgets::DataGrid(&cdsTacke, "grdTacke", tsKarte);
    grdTacke->addColumn("RB", "Tačka");
    grdTacke->addColumn("DATUM", "Datum");
    grdTacke->addColumn("VREME", "Vreme", 130);
    grdTacke->addColumn("SMENA", "Smena");
    grdTacke->addColumn("BROJ_UZORAKA", "Broj uzoraka");
    grdTacke->addColumn("VREDNOST", "Vrednost");
    grdTacke->addColumn("RASPON", "Raspon");
    grdTacke->addColumn("CENTAR", "Centralna linija");
    grdTacke->addColumn("UCL", "UCL");
    grdTacke->addColumn("LCL", "LCL");
    grdTacke->addColumn("UCL_RASPON", "UCL raspona");
    grdTacke->addColumn("OZNAKA", "Oznaka", 260);
    for (const char *f : {"VREDNOST", "RASPON", "CENTAR", "UCL", "LCL", "UCL_RASPON"})
        grdTacke->setColumnFormat(f, kFormat);
    grdTacke->setColumnFormat("VREME", "dd.mm.yyyy hh:nn");
    grdTacke->setReadOnly(true);
    grdTacke->setEmptyText(kNemaPodataka);
    // The whole row takes the colour, since the field name is ignored. A point that is both
    // outside the limits and in a run gets the first colour. The search is case-sensitive, so
    // "Raspon izvan granica" alone does not count as kIzvanGranica and leaves the row uncoloured.
    grdTacke->setCellColor([this](int row, const QString &) {
        const QString mark = cdsTacke.value(row, "OZNAKA").toString();
        if (mark.contains(kIzvanGranica))
            return QColor(255, 200, 200);
        if (mark.contains(kNizOd7))
            return QColor(255, 230, 180);
        return QColor();
    });

    grdStatistika = new widgets::DataGrid(&cdsStatistika, "grdStatistika", tsKarte);
    grdStatistika->addColumn("POKAZATELJ", "Pokazatelj", 200);
    grdStatistika->addColumn("VREDNOST", "Vrednost", 90);
    grdStatistika->addColumn("NAPOMENA", "Napomena", 300);
    grdStatistika->setColumnFormat("VREDNOST", "###,###,##0.#####");
    grdStatistika->setReadOnly(true);
    grdStatistika->setEmptyText(kNemaPodataka);

    pmTacke = new GridMenu(this, "pmTacke",
                           {PopupItem::exportAs("ExportExcel", "Export u Excel", exporting::Format::Xlsx),
                            PopupItem::exportAs("ExportHtml", "Export u HTML", exporting::Format::Html),
                            PopupItem::exportAs("ExportTxt", "Export u TXT", exporting::Format::Txt)});
    pmTacke->attach(grdTacke);
    pmStatistika = new GridMenu(this, "pmStatistika",
        {PopupItem::exportAs("ExportExcel", "Export u Excel", exporting::Format::Xlsx)});
    pmStatistika->attach(grdStatistika);

    auto *charts = new QSplitter(Qt::Vertical, tsKarte);
    charts->addWidget(cxKarta);
    charts->addWidget(cxKartaRaspon);
    charts->setStretchFactor(0, 3);
    charts->setStretchFactor(1, 2);
    auto *lists = new QSplitter(Qt::Horizontal, tsKarte);
    lists->addWidget(grdTacke);
    lists->addWidget(grdStatistika);
    lists->setStretchFactor(0, 3);
    lists->setStretchFactor(1, 1);
    auto *split = new QSplitter(Qt::Vertical, tsKarte);
    split->addWidget(charts);
    split->addWidget(lists);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    v->addWidget(split, 1);
}

// Item 0 of each list is kSve without item data, so currentData() is invalid there;
// btnPregledClick and normLimits read that as "no choice". An entry added without data would be
// taken the same way.
void TfmKontrolneKarte::fillLists()
{
    cxBlend->clear();
    cxBlend->addItem(kSve);
    dbaccess::Query b(*m_con, "select ID, OZNAKA_BLENDA from OD_OZNAKA_BLENDA order by OZNAKA_BLENDA");
    b.open();
    while (b.next())
        cxBlend->addItem(b.value(1).toString(), b.value(0).toInt());

    cxTipDuvana->clear();
    cxTipDuvana->addItem(kSve);
    // 0 means both "(sve)" and "none found yet", so the first row with VAZECANAOBRADI = 1 wins and
    // later ones are ignored. If the third type is the flagged one, the combo then holds 4 items
    // and current becomes 3.
    int current = 0;
    dbaccess::Query t(*m_con, "select SORTAID, IMESORTE, VAZECANAOBRADI from TSISTEMSORTA order by SORTAID");
    t.open();
    while (t.next()) {
        cxTipDuvana->addItem(t.value(1).toString(), t.value(0).toInt());
        // The type in processing gives its limits unless the user picks another.
        if (current == 0 && t.value(2).toInt() == 1)
            current = cxTipDuvana->count() - 1;
    }
    cxTipDuvana->setCurrentIndex(current);
    fillGrades();
}

void TfmKontrolneKarte::fillGrades()
{
    // The oven's lines name the finished product's grade by its LIST code, the lab records the grade
    // list's ID: each value offers its own list.
    const bool oven = controlchart::info(measure()).oven;
    // Each grade carries two strings: [0] is the ID that normLimits passes to gradeLimits, [1] the
    // key that btnPregledClick filters by. An oven row with ID 12 and LIST "A3 " gives {"12",
    // "A3"}, a lab row with ID 12 gives {"12", "12"}. Refilling drops the earlier choice and
    // returns to "(sve)", because an ID of one list means nothing in the other.
    cxGrade->clear();
    cxGrade->addItem(kSve);
    if (oven) {
        dbaccess::Query q(*m_con, "select ID, NAZIV, LIST from OD_LIST order by NAZIV");
        q.open();
        while (q.next())
            cxGrade->addItem(q.value(1).toString(),
                             QStringList{q.value(0).toString(), q.value(2).toString().trimmed()});
    } else {
        dbaccess::Query q(*m_con, "select ID, NAZIV from OD_GRADE order by NAZIV");
        q.open();
        while (q.next())
            cxGrade->addItem(q.value(1).toString(),
                             QStringList{q.value(0).toString(), q.value(0).toString()});
    }
    // The tobacco type supplies limits and does not filter samples, so it is open only for the
    // value that uses it. A disabled combo keeps its selection, which is why normLimits checks the
    // measure as well.
    cxTipDuvana->setEnabled(measure() == Measure::DustMoisture);
}

void TfmKontrolneKarte::FormCreate()
{
    period->setMonthOf(QDate::currentDate());
}

Measure TfmKontrolneKarte::measure() const
{
    // The item data is the enum stored as int. With no current item the result falls back to
    // HearsonMoisture, the same value m_charted starts with.
    const QVariant v = cxVrednost->currentData();
    return v.isValid() ? Measure(v.toInt()) : Measure::HearsonMoisture;
}

// Reads the combos as they stand now, so it belongs in the same pass as the sample loading; called
// later, it could pair one value's samples with another's limits. An empty result means no
// prescribed limits, not an error.
controlchart::NormLimits TfmKontrolneKarte::normLimits()
{
    const Measure m = measure();
    if (controlchart::info(m).oven) {
        const QStringList g = cxGrade->currentData().toStringList();
        return g.isEmpty() ? controlchart::NormLimits{} : controlchart::gradeLimits(*m_con, g[0]);
    }
    if (m == Measure::DustMoisture && cxTipDuvana->currentData().isValid())
        return controlchart::tobaccoTypeMoistureLimits(*m_con, cxTipDuvana->currentData().toInt());
    // The master data holds no limits for the other values: the computed limits alone.
    return {};
}

// Goes by m_charted and not by the combo, so the names match the chart being shown. The index is
// not checked: which must be 0, 1 or 2.
QString TfmKontrolneKarte::normName(int which) const
{
    if (controlchart::info(m_charted).oven)
        return QStringList{"Target", "UCL grade", "LCL grade"}[which];
    return QStringList{"Target", "Vlaga max (tip duvana)", "Vlaga min (tip duvana)"}[which];
}

// Grade and blend are named only when something other than item 0 is chosen. The texts come from
// the live combos, so the result is stored in m_title at once and reused for the chart, the
// statistics and the print.
QString TfmKontrolneKarte::title() const
{
    QString t = controlchart::info(m_charted).caption;
    if (cxGrade->currentIndex() > 0)
        t += ", grade " + cxGrade->currentText();
    if (cxBlend->currentIndex() > 0)
        t += ", blend " + cxBlend->currentText();
    return t + ", " + period->od().toString("dd.MM.yyyy") + " - "
           + period->doDatuma().toString("dd.MM.yyyy");
}

void TfmKontrolneKarte::btnPregledClick()
{
    controlchart::Filter f;
    f.od = period->od();
    f.doDatuma = period->doDatuma();
    const QStringList g = cxGrade->currentData().toStringList();
    if (!g.isEmpty())
        f.grade = g[1];
    if (cxBlend->currentData().isValid())
        f.blend = cxBlend->currentData().toInt();
    Chart c;
    try {
        // Set before title() and showChart run, since both describe the chart through it. If
        // loading or computing throws, the return below leaves the previous m_chart, m_title,
        // grids and charts in place.
        m_charted = measure();
        c = controlchart::compute(controlchart::loadSamples(*m_con, m_charted, f), normLimits());
    } catch (const std::exception &e) {
        interaction().error(dbaccess::errorText(e));
        return;
    }
    // Stored even when empty, so that karta() and the check in btnStampaClick see that the last
    // choice gave no points.
    m_chart = c;
    m_title = title();
    // The old chart is removed before the message appears, so the message does not stand over
    // results of an earlier choice.
    if (c.empty()) {
        clearChart();
        interaction().information("Nema podataka za kontrolnu kartu: u izabranom periodu nema merenja "
                                  "ove vrednosti za izabrani grade i blend.");
        return;
    }
    showChart(c);
}

// Empties what is displayed and leaves m_chart and m_title alone; the caller has already set
// those.
void TfmKontrolneKarte::clearChart()
{
    cdsTacke.createDataSet();
    cdsStatistika.createDataSet();
    cxKarta->setControlChart({});
    cxKartaRaspon->setControlChart({});
    lblNapomena->clear();
    btnStampa->setEnabled(false);
}

// Needs m_charted and m_title set for this same chart, because captions, axis and limit names come
// from them. Individuals charts show single values with a moving range, the other kind shows shift
// means with the range within the shift; the two differ here in wording, while the data takes the
// same path.
void TfmKontrolneKarte::showChart(const Chart &c)
{
    const bool imr = c.kind == ChartKind::Individuals;
    const QString spreadName = imr ? "Pokretni raspon" : "Raspon";

    // The points, with what marks them.
    cdsTacke.createDataSet();
    // The grid is cut off while the rows are appended and reconnected once the cursor is back on
    // the first row.
    cdsTacke.disableControls();
    for (size_t i = 0; i < c.points.size(); ++i) {
        const auto &p = c.points[i];
        QStringList marks;
        if (p.outside())
            marks << kIzvanGranica;
        if (p.inRun)
            marks << kNizOd7;
        // These marks are kept apart from kIzvanGranica by the small "i", as they speak of the
        // spread and not of the value itself.
        if (p.spreadOutside)
            marks << spreadName + " izvan granica";
        cdsTacke.append();
        cdsTacke.field("RB").setValue(int(i + 1));
        cdsTacke.field("DATUM").setValue(p.day);
        cdsTacke.field("VREME").setValue(p.when);
        cdsTacke.field("SMENA").setValue(p.shift);
        cdsTacke.field("BROJ_UZORAKA").setValue(p.n);
        cdsTacke.field("VREDNOST").setValue(p.value);
        cdsTacke.field("RASPON").setValue(orNull(p.spread));
        cdsTacke.field("CENTAR").setValue(c.centre);
        cdsTacke.field("UCL").setValue(orNull(p.ucl));
        cdsTacke.field("LCL").setValue(orNull(p.lcl));
        cdsTacke.field("UCL_RASPON").setValue(orNull(p.spreadUcl));
        cdsTacke.field("OZNAKA").setValue(marks.join(", "));
        cdsTacke.post();
    }
    cdsTacke.mergeChangeLog();
    cdsTacke.first();
    cdsTacke.enableControls();

    // The statistics.
    cdsStatistika.createDataSet();
    auto stat = [this](const QString &what, const std::optional<double> &value, const QString &note = {}) {
        cdsStatistika.append();
        cdsStatistika.field("POKAZATELJ").setValue(what);
        cdsStatistika.field("VREDNOST").setValue(orNull(value));
        cdsStatistika.field("NAPOMENA").setValue(note);
        cdsStatistika.post();
    };
    // The row order is a contract with btnStampaClick, which finds the counts by position: rows 2
    // and 3 and the last two. A row inserted above them or added after the run count would print
    // with the wrong number format.
    stat("Vrsta karte", std::nullopt,
         imr ? "Pojedinačne vrednosti i pokretni raspon" : "Srednja vrednost i raspon po smeni");
    stat("Vrednost", std::nullopt, m_title);
    stat("Broj merenja", double(c.samples));
    stat("Broj tačaka", double(c.points.size()));
    stat(imr ? "Srednja vrednost (X)" : "Ukupna srednja vrednost (X)", c.mean);
    // The note tells which centre was used: the prescribed target when there is one, otherwise the
    // mean. The mean has its own row above, so both can be compared.
    stat("Centralna linija", c.centre, c.norm.target ? "target grade" : "srednja vrednost");
    stat(imr ? "Srednji pokretni raspon (MR)" : "Srednji raspon (R)", c.spreadBar,
         c.spreadBar || !c.limitsComputable ? QString() : "različit po veličini smene");
    // An empty limit has two meanings here. If limits can be computed, they differ from point to
    // point and the note says so; if not, the row stays blank and lblNapomena gives the reason.
    stat("UCL", c.ucl, c.ucl || !c.limitsComputable ? QString() : "po tački, prema broju uzoraka");
    stat("LCL", c.lcl, c.lcl || !c.limitsComputable ? QString() : "po tački, prema broju uzoraka");
    if (c.norm.target)
        stat(normName(0), c.norm.target);
    if (c.norm.upper)
        stat(normName(1), c.norm.upper);
    if (c.norm.lower)
        stat(normName(2), c.norm.lower);
    stat("Tačaka izvan granica", double(c.outsideCount));
    stat("Tačaka u nizu od 7", double(c.runCount));
    cdsStatistika.mergeChangeLog();
    cdsStatistika.first();

    // What the chart cannot show, said in words.
    QString note;
    if (!c.limitsComputable)
        note = "Samo jedno merenje: bez pokretnog raspona kontrolne granice se ne mogu izračunati. "
               "Prikazani su tačka i centralna linija.";
    else if (c.spreadBar && *c.spreadBar == 0)
        note = "Sve vrednosti su jednake: granice se poklapaju sa centralnom linijom. Tačke na "
               "centralnoj liniji nisu ni sa jedne strane, pa ne čine niz.";
    // Set even when the note is empty, which removes the text of the previous chart.
    lblNapomena->setText(note);

    // The chart of the values or means.
    widgets::ControlChartData x;
    x.valueName = imr ? controlchart::info(m_charted).caption : "Srednja vrednost smene";
    // All the double vectors grow by one entry per point, so index i means the same point in each.
    // The mark lists hold zero-based indexes instead: the point with RB 5 appears there as 4.
    std::vector<double> centre, ucl, lcl, spreadValues, spreadCentre, spreadUcl, spreadLcl;
    std::vector<int> outside, run, spreadOut;
    bool anySpreadLcl = false;
    for (size_t i = 0; i < c.points.size(); ++i) {
        const auto &p = c.points[i];
        x.values.push_back(p.value);
        x.labels << p.day.toString("dd.MM.") + (p.shift.isEmpty() ? QString() : " " + p.shift);
        // The drawn line is the mean, whereas the CENTAR column holds c.centre, which may be the
        // target. The target gets a line of its own further down.
        centre.push_back(c.mean);
        ucl.push_back(orNaN(p.ucl));
        lcl.push_back(orNaN(p.lcl));
        if (p.outside())
            outside.push_back(int(i));
        if (p.inRun)
            run.push_back(int(i));
        spreadValues.push_back(orNaN(p.spread));
        // Where a point has no spread, its centre and limits are blanked too, so the lower chart
        // gives no limits for a range that does not exist.
        spreadCentre.push_back(p.spread ? orNaN(p.spreadCentre) : kNaN);
        spreadUcl.push_back(p.spread ? orNaN(p.spreadUcl) : kNaN);
        // A lower limit of 0 says nothing about a range, which cannot be negative, so it is
        // treated as missing. Limits of none, 0 and 0.4 give NaN, NaN and 0.4, and that one real
        // value is enough for the LCL line to be added.
        spreadLcl.push_back(p.spread && p.spreadLcl && *p.spreadLcl > 0 ? *p.spreadLcl : kNaN);
        anySpreadLcl = anySpreadLcl || !std::isnan(spreadLcl.back());
        if (p.spreadOutside)
            spreadOut.push_back(int(i));
    }
    x.lines.push_back({"Srednja vrednost", centre, QColor(40, 40, 40), Qt::SolidLine});
    if (c.limitsComputable) {
        x.lines.push_back({"UCL", ucl, QColor(200, 0, 0), Qt::DashLine});
        x.lines.push_back({"LCL", lcl, QColor(200, 0, 0), Qt::DashLine});
    }
    const size_t n = c.points.size();
    // A prescribed limit is one number for the whole chart, repeated n times because a line needs
    // a value for each point.
    if (c.norm.target)
        x.lines.push_back({normName(0), std::vector<double>(n, *c.norm.target), QColor(0, 140, 0),
                           Qt::SolidLine});
    if (c.norm.upper)
        x.lines.push_back({normName(1), std::vector<double>(n, *c.norm.upper), QColor(0, 90, 200),
                           Qt::DotLine});
    if (c.norm.lower)
        x.lines.push_back({normName(2), std::vector<double>(n, *c.norm.lower), QColor(0, 90, 200),
                           Qt::DotLine});
    x.marks.push_back({kNizOd7, run, QColor(255, 150, 0)});
    x.marks.push_back({kIzvanGranica, outside, QColor(230, 0, 0)});
    cxKarta->setAxisTitles("Tačka", controlchart::info(m_charted).axis);
    cxKarta->setTitle(m_title);
    cxKarta->setControlChart(x);

    widgets::ControlChartData r;
    r.valueName = spreadName;
    r.values = spreadValues;
    // The same labels go to both charts, so a position on the lower one names the same point as on
    // the upper.
    r.labels = x.labels;
    r.lines.push_back({imr ? "MR" : "R", spreadCentre, QColor(40, 40, 40), Qt::SolidLine});
    r.lines.push_back({"UCL", spreadUcl, QColor(200, 0, 0), Qt::DashLine});
    if (anySpreadLcl)
        r.lines.push_back({"LCL", spreadLcl, QColor(200, 0, 0), Qt::DashLine});
    r.marks.push_back({kIzvanGranica, spreadOut, QColor(230, 0, 0)});
    cxKartaRaspon->setAxisTitles("Tačka", spreadName);
    cxKartaRaspon->setControlChart(r);

    btnStampa->setEnabled(true);
}

void TfmKontrolneKarte::btnStampaClick()
{
    // The method is public and can be called without the button, so the disabled state alone is
    // not enough to keep an empty chart from printing.
    if (m_chart.empty())
        return;
    QStringList lines;
    // The statistics have 11 rows without prescribed limits and up to 14 with them, so the two
    // closing counts are found from the end: rows 9 and 10, or 12 and 13.
    for (int r = 0; r < cdsStatistika.recordCount(); ++r) {
        const Value v = cdsStatistika.value(r, "VREDNOST");
        const QString note = cdsStatistika.value(r, "NAPOMENA").toString();
        QString line = cdsStatistika.value(r, "POKAZATELJ").toString() + ": ";
        // Counts print as whole numbers, the statistics with the points' decimals.
        const bool count = r == 2 || r == 3 || r >= cdsStatistika.recordCount() - 2;
        // Rows that are pure text have a null value and print as name and note. A count is stored
        // as a double, hence the rounding back to an integer.
        if (!v.isNull())
            line += count ? QString::number(qRound64(v.toDouble())) : number(v.toDouble());
        if (!note.isEmpty())
            line += (v.isNull() ? "" : " ") + note;
        lines << line;
    }
    if (!lblNapomena->text().isEmpty())
        lines << lblNapomena->text();
    PrintJob job{"KontrolnaKarta.fr3", "StampaVesk", {{"frxDBTacke", reports::DataSetSource::of(&cdsTacke)}}};
    job.texts = {{"MemoNaslov", m_title}, {"MemoStatistika", lines.join("\r\n")}};
    // The charts as the screen draws them, laid out a little larger than the picture so that their
    // texts stay readable on paper.
    job.setUp = [this](reports::Report &report) {
        // A template without this picture object is printed without the chart. A frame 700 wide
        // and 300 high asks for an image of 1120 by 480.
        if (auto *o = report.findObject("PictureKarta"))
            o->picture = cxKarta->toImage(QSize(int(o->width * 1.6), int(o->height * 1.6)));
        if (auto *o = report.findObject("PictureRaspon"))
            o->picture = cxKartaRaspon->toImage(QSize(int(o->width * 1.6), int(o->height * 1.6)));
    };
    printReport(job, this);
}
