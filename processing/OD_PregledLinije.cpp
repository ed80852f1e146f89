/*
 * Draws the current shift for a wall monitor: two hourly charts and five tables, all filled from
 * one LineView. Osvezi is the single way in: it reads m_view through m_rules, then showCharts and
 * showTables draw from that copy without reading anything themselves. Two timers lead to it, one
 * started by a write on the line and one that polls while no events arrive. FormCreate makes the
 * first read and then sets the polling. A failed read leaves m_view and the drawing untouched.
 */
#include "OD_PregledLinije.h"

#include "BatchRules.h"
#include "LineEvents.h"
#include "OD_DM.h"
#include "WindowPlacement.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QScreen>
#include <QShowEvent>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace lineview;

namespace {

// The wall is read from across the hall.
constexpr int kFontPoints = 18;
constexpr int kTitlePoints = 28;

const QColor kNearColour(253, 247, 223);    // a limit near its end
const QColor kReachedColour(253, 223, 223); // a limit reached, a grade full
const QColor kDanas(46, 125, 50);
const QColor kJuce(158, 158, 158);

// The locale is fixed, so the figures look the same whatever the machine is set to: 1234.6 becomes
// 1.235, rounded and with a point between the thousands.
QString number(double v)
{
    return QLocale(QLocale::Serbian, QLocale::LatinScript, QLocale::Serbia).toString(v, 'f', 0);
}

// Makes a table with headings and no rows; each refresh sets the row count. It takes no focus,
// selection or edits, so key presses stay with the window.
QTableWidget *table(QWidget *parent, const QString &name, const QStringList &captions)
{
    auto *t = new QTableWidget(0, int(captions.size()), parent);
    t->setObjectName(name);
    t->setHorizontalHeaderLabels(captions);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionMode(QAbstractItemView::NoSelection);
    t->setFocusPolicy(Qt::NoFocus);
    t->verticalHeader()->setVisible(false);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    QFont hf = t->horizontalHeader()->font();
    hf.setPointSize(kFontPoints - 6);
    t->horizontalHeader()->setFont(hf);
    return t;
}

QLabel *caption(QWidget *parent, const QString &text)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// The row must already exist, so callers set the row count first. setItem takes ownership of the
// new item and deletes the one it replaces, so repeated refreshes do not pile up items, and a
// colour from the last read does not linger. The default colour is invalid and leaves the
// background alone.
void setRow(QTableWidget *t, int row, const QStringList &cells, const QColor &colour = QColor())
{
    for (int c = 0; c < cells.size(); ++c) {
        auto *item = new QTableWidgetItem(cells.at(c));
        if (colour.isValid())
            item->setBackground(colour);
        t->setItem(row, c, item);
    }
}

QChart *newChart(const QString &title)
{
    auto *chart = new QChart;
    chart->setTitle(title);
    QFont f = chart->titleFont();
    f.setPointSize(kFontPoints);
    f.setBold(true);
    chart->setTitleFont(f);
    chart->legend()->setAlignment(Qt::AlignBottom);
    QFont lf = chart->legend()->font();
    lf.setPointSize(kFontPoints - 4);
    chart->legend()->setFont(lf);
    // Each refresh builds its charts anew, so an animation would play again every time.
    chart->setAnimationOptions(QChart::NoAnimation);
    return chart;
}

// The hours shown: the working day so far, and any later hour that already has work.
int shownHours(const LineView &v)
{
    // last is an hour's index and the result is a count: with hourNow 5 and a case in hour 7,
    // hours 0 to 7 are shown and 8 is returned.
    int last = v.shift.hourNow;
    for (int h = 0; h < kHours; ++h) {
        if (v.rs1.day[h] > 0)
            last = std::max(last, h);
        for (const GradeHours &g : v.rs2)
            if (g.day[h] > 0)
                last = std::max(last, h);
    }
    return last + 1;
}

// Call it after the last addSeries: only series already in the chart are attached. The chart takes
// ownership of both axes.
void attachAxes(QChart *chart, const QStringList &categories, double maxValue)
{
    auto *x = new QBarCategoryAxis;
    x->append(categories);
    // Whole numbers on the scale, at most about five steps.
    const double step = std::max(1.0, std::ceil(maxValue / 5.0));
    auto *y = new QValueAxis;
    // The top is the first step above the highest value, so no bar touches the edge: 23 gives step
    // 5 and top 25, while 25 gives step 5 and top 30. With no work at all the step is 1 and the
    // scale runs from 0 to 1, so the range is never empty.
    y->setRange(0, step * (std::floor(maxValue / step) + 1));
    // Dynamic ticks stand at multiples of the step counted from 0; fixed ticks would divide the
    // range by a set number instead.
    y->setTickType(QValueAxis::TicksDynamic);
    y->setTickAnchor(0);
    y->setTickInterval(step);
    y->setLabelFormat("%.0f");
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // A series can be attached only to an axis its chart already has, hence after both addAxis
    // calls.
    for (QAbstractSeries *s : chart->series()) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
}

} // namespace

TfmPregledLinije::TfmPregledLinije(QWidget *owner)
    : TfmOsnovna_prazna(owner)
{
    setObjectName("fmPregledLinije");
    setWindowTitle("Pregled linije");
    QFont f = font();
    f.setPointSize(kFontPoints);
    // The child widgets inherit this size; the title and the table headings then set their own.
    setFont(f);
    setWindowState(windowState() | Qt::WindowFullScreen);

    auto *main = new QVBoxLayout(this);
    lblNaslov = new QLabel(this);
    lblNaslov->setObjectName("lblNaslov");
    QFont tf = lblNaslov->font();
    tf.setPointSize(kTitlePoints);
    tf.setBold(true);
    lblNaslov->setFont(tf);
    main->addWidget(lblNaslov);
    lblGreska = new QLabel(this);
    lblGreska->setObjectName("lblGreska");
    lblGreska->setStyleSheet("color: #b00020;");
    lblGreska->setWordWrap(true);
    lblGreska->hide();
    main->addWidget(lblGreska);

    auto *grid = new QGridLayout;
    main->addLayout(grid, 1);

    // Takes the member pointers by reference and fills them in, so chRs1 and the others are set
    // when it returns. The chart itself comes later, from showCharts.
    auto chartBox = [this](QChartView *&view, QLabel *&totals, const char *name, const char *totalsName) {
        auto *box = new QVBoxLayout;
        view = new QChartView(this);
        view->setObjectName(name);
        view->setRenderHint(QPainter::Antialiasing);
        view->setFocusPolicy(Qt::NoFocus);
        view->setMinimumHeight(260);
        box->addWidget(view, 1);
        totals = new QLabel(this);
        totals->setObjectName(totalsName);
        totals->setWordWrap(true);
        box->addWidget(totals);
        return box;
    };
    // The grid has four equal columns: the charts take two each, the second row splits 3 and 1,
    // the third 1, 2 and 1.
    grid->addLayout(chartBox(chRs1, lblRs1, "chRs1", "lblRs1"), 0, 0, 1, 2);
    grid->addLayout(chartBox(chRs2, lblRs2, "chRs2", "lblRs2"), 0, 2, 1, 2);

    auto tableBox = [this, grid](QTableWidget *t, const QString &title, int row, int col, int span) {
        auto *box = new QVBoxLayout;
        box->addWidget(caption(this, title));
        box->addWidget(t, 1);
        grid->addLayout(box, row, col, 1, span);
    };
    tblBatchevi = table(this, "tblBatchevi", {"Batch", "Blend", "Klasa", "Poreklo", "Primljeno / plan", "%"});
    tableBox(tblBatchevi, "Batch-evi na RS1", 1, 0, 3);
    tblLimiti = table(this, "tblLimiti", {"Batch", "Kooperant / grupa", "Bala", "Granica"});
    tableBox(tblLimiti, "Granice pri kraju", 1, 3, 1);
    tblVakumiranje = table(this, "tblVakumiranje", {"Barkod", "Int. klasa", "Tezina", "Vreme"});
    tableBox(tblVakumiranje, "Na vakumiranju", 2, 0, 1);
    tblOdbijanja = table(this, "tblOdbijanja", {"Batch", "RS1 odbija"});
    // The batch column takes just the width it needs, which leaves the rest to the long refusal
    // text.
    tblOdbijanja->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tableBox(tblOdbijanja, "Odbijanja na RS1", 2, 1, 2);
    tblBlokirane = table(this, "tblBlokirane", {"Barkod", "Case No", "Grade", "Batch", "Neto (kg)"});
    tableBox(tblBlokirane, "Blokirane kutije", 2, 3, 1);
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, 1);
    grid->setRowStretch(0, 3);
    grid->setRowStretch(1, 3);
    grid->setRowStretch(2, 2);

    m_rules = std::make_unique<LineViewRules>(DM_OD->SC_OD);

    // tmOsvezi fires once per start, while tmProzivka repeats until stopped. Neither is started
    // here, so nothing is read before FormCreate or the first event.
    tmOsvezi.setSingleShot(true);
    tmOsvezi.setInterval(kCoalesceMs);
    connect(&tmOsvezi, &QTimer::timeout, this, [this] { Osvezi(); });
    tmProzivka.setInterval(kPollMs);
    connect(&tmProzivka, &QTimer::timeout, this, [this] { Osvezi(); });
    // With this as context the connections end with the form, while the LineEvents instance is
    // shared and lives on.
    connect(&LineEvents::instance(), &LineEvents::changed, this, [this] { lineChanged(); });
    connect(&LineEvents::instance(), &LineEvents::liveChanged, this, [this] { liveChanged(); });
    connect(&LineEvents::instance(), &LineEvents::pollingChanged, this, [this] { liveChanged(); });
}

TfmPregledLinije::~TfmPregledLinije() = default;

void TfmPregledLinije::FormCreate()
{
    // Osvezi takes the start of the working day from this dataset, so it must be open before the
    // first read.
    if (!DM_OD->cdsSystemOD.isActive())
        DM_OD->cdsSystemOD.open();
    Osvezi();
    // The signals tell of later changes only, so the state at opening is asked for here.
    liveChanged();
}

void TfmPregledLinije::showEvent(QShowEvent *e)
{
    TfmOsnovna_prazna::showEvent(e);
    // Without a window manager nobody makes the window full screen: it takes its screen itself.
    if (!windowManagerRuns() && screen() && geometry() != screen()->geometry())
        setGeometry(screen()->geometry());
}

// A running wait is not restarted, so a steady stream of writes cannot put the read off. Writes at
// 0, 50 and 140 ms give one read at 150 ms; a write at 160 ms starts the next wait.
void TfmPregledLinije::lineChanged()
{
    // The first write of a burst starts the wait; the rest of the burst is read with it.
    if (!tmOsvezi.isActive())
        tmOsvezi.start();
}

// Serves both signals, as shouldPoll is asked afresh each time. A running timer is left alone,
// because starting it again would begin its 3000 ms anew and delay the next read.
void TfmPregledLinije::liveChanged()
{
    // Polling only while no events arrive and polling is not switched off ([Live] Polling=False).
    if (!LineEvents::instance().shouldPoll())
        tmProzivka.stop();
    else if (!tmProzivka.isActive())
        tmProzivka.start();
}

void TfmPregledLinije::Osvezi()
{
    // This read covers the writes that started the wait, so a refresh by polling makes the waiting
    // one needless. A later write starts a new wait.
    tmOsvezi.stop();
    try {
        // m_view is replaced only once the read has succeeded; an exception leaves the last good
        // figures in it.
        m_view = m_rules->read(processingNow(), workingDayStart(DM_OD->cdsSystemOD));
        lblGreska->hide();
    } catch (const std::exception &e) {
        // The wall keeps what it showed last and says why it is not current.
        lblGreska->setText("Greska pri citanju podataka: " + dbaccess::errorText(e));
        lblGreska->show();
        // Leaves before the count and the title change, so the time in the title stays that of the
        // last good read.
        return;
    }
    ++m_refreshes;
    lblNaslov->setText("Pregled linije - smena " + m_view.shift.day.toString("dd.MM.yyyy") + "   "
                       + processingNow().time().toString("HH:mm:ss"));
    showCharts();
    showTables();
}

void TfmPregledLinije::showCharts()
{
    // Counted once over both lines, so the two charts have the same hours and can be compared
    // column by column.
    const int hours = shownHours(m_view);
    QStringList categories;
    for (int h = 0; h < hours; ++h)
        categories << hourLabel(m_view.shift, h);

    // RS1: today's bales beside the same hours of the day before.
    QChart *rs1 = newChart("RS1 - bala po satu");
    auto *bars = new QBarSeries;
    auto *danas = new QBarSet("Danas");
    danas->setColor(kDanas);
    auto *juce = new QBarSet("Juce");
    juce->setColor(kJuce);
    double max = 0;
    double juceDoSada = 0;
    for (int h = 0; h < hours; ++h) {
        *danas << m_view.rs1.day[h];
        *juce << m_view.rs1.previousDay[h];
        // Sums the day before over the hours shown, with the current hour counted whole: if three
        // hours are shown and that day had 10, 12, 8 and 9, this gives 30.
        juceDoSada += m_view.rs1.previousDay[h];
        max = std::max({max, m_view.rs1.day[h], m_view.rs1.previousDay[h]});
    }
    bars->append(danas);
    bars->append(juce);
    rs1->addSeries(bars);
    attachAxes(rs1, categories, max);
    // setChart gives the new chart to the view and hands the old one back to the caller. Without
    // the delete each refresh would leave a chart behind with its series and axes.
    QChart *old = chRs1->chart();
    chRs1->setChart(rs1);
    delete old;
    lblRs1->setText("RS1 danas: " + number(m_view.rs1.total()) + " bala   juce do istog sata: "
                    + number(juceDoSada) + "   juce ukupno: " + number(m_view.rs1.previousTotal()));

    // RS2: today's cases per grade as bars, the day before as a line per grade.
    QChart *rs2 = newChart("RS2 - kutija po satu i grade-u");
    auto *gradeBars = new QBarSeries;
    // RS2 gets a scale of its own, so the peak of RS1 must not carry over.
    max = 0;
    QStringList totals;
    for (const GradeHours &g : m_view.rs2) {
        auto *set = new QBarSet(g.grade);
        auto *line = new QLineSeries;
        line->setName(g.grade + " juce");
        QPen pen = line->pen();
        pen.setStyle(Qt::DashLine);
        pen.setWidth(3);
        line->setPen(pen);
        for (int h = 0; h < hours; ++h) {
            *set << g.day[h];
            // On a category axis the middle of category h lies at x = h, so the hour's index puts
            // the point at the centre of that hour's bars.
            line->append(h, g.previousDay[h]);
            max = std::max({max, g.day[h], g.previousDay[h]});
        }
        gradeBars->append(set);
        rs2->addSeries(line);
        totals << g.grade + ": " + number(g.total()) + " (juce " + number(g.previousTotal()) + ")";
    }
    rs2->addSeries(gradeBars);
    attachAxes(rs2, categories, max);
    old = chRs2->chart();
    chRs2->setChart(rs2);
    delete old;
    // With no grades the chart keeps its hours and an empty 0 to 1 scale, and the label says that
    // there are no cases.
    lblRs2->setText(totals.isEmpty() ? QStringLiteral("RS2: nema kutija") : "RS2 danas  " + totals.join("   "));
}

void TfmPregledLinije::showTables()
{
    // The batches: one row per recipe line, a full grade marked.
    int rows = 0;
    // Must count just as the filling loop below writes: batches with 3, 0 and 2 grades need 3 + 1
    // + 2 = 6 rows, as a batch without grades still gets a line. A smaller count than last time
    // also drops the surplus rows.
    for (const BatchProgress &b : m_view.batches)
        rows += std::max<int>(1, int(b.grades.size()));
    tblBatchevi->setRowCount(rows);
    int row = 0;
    for (const BatchProgress &b : m_view.batches) {
        const QString batch = b.batch.brojBatchaText() + " (" + b.status + ")";
        if (b.grades.empty())
            setRow(tblBatchevi, row++, {batch, b.blend, QString(), QString(), QString(), QString()});
        for (const GradeProgress &g : b.grades) {
            // A plan of 0 leaves the cell empty and avoids the division. The text is rounded, so
            // 997 of 1000 already reads 100; the row's colour comes from full() and not from this
            // figure.
            const QString pct = g.planned > 0 ? number(100.0 * g.accepted / g.planned) : QString();
            setRow(tblBatchevi, row++,
                   {batch, b.blend, g.grade, g.poreklo, number(g.accepted) + " / " + number(g.planned), pct},
                   g.full() ? kReachedColour : QColor());
        }
    }

    int limits = 0;
    for (const BatchProgress &b : m_view.batches)
        limits += int(b.growers.size() + b.groups.size());
    tblLimiti->setRowCount(limits);
    row = 0;
    for (const BatchProgress &b : m_view.batches) {
        // Each call fills one row and moves row on, which matches the count above of one row per
        // grower and group. A state other than Reached gets the near colour, so a limit that is
        // not near its end would be marked as well if it were in these lists.
        auto show = [&](const LimitCount &c, const QString &who) {
            setRow(tblLimiti, row++, {b.batch.brojBatchaText(), who, number(c.count), number(c.limit)},
                   c.state == LimitState::Reached ? kReachedColour : kNearColour);
        };
        // A grower without a name is shown by key alone, with no trailing space.
        for (const LimitCount &c : b.growers)
            show(c, c.name.isEmpty() ? c.key : c.key + " " + c.name);
        for (const LimitCount &c : b.groups)
            show(c, "Grupa " + c.key);
    }

    tblVakumiranje->setRowCount(int(m_view.vacuum.size()));
    row = 0;
    // Weights keep two decimals and a decimal point whatever the locale, unlike number(): 12.5 is
    // shown as 12.50.
    for (const VacuumEntry &v : m_view.vacuum)
        setRow(tblVakumiranje, row++,
               {QString::number(v.brbarkoda), v.intKlasa, QString::number(v.tezina, 'f', 2),
                v.vreme.toString("HH:mm:ss")});

    tblOdbijanja->setRowCount(int(m_view.refusals.size()));
    row = 0;
    for (const Refusal &r : m_view.refusals) {
        QString reason = r.reason;
        reason.replace('\r', ' ');
        // simplified turns line breaks and runs of spaces into single spaces, so a reason of
        // several lines fits in one cell.
        setRow(tblOdbijanja, row++, {r.brojBatcha, reason.simplified()}, kReachedColour);
    }

    // An empty list sets the count to 0, which clears the rows of the last read and leaves the
    // headings.
    tblBlokirane->setRowCount(int(m_view.blocked.size()));
    row = 0;
    for (const BlockedCase &c : m_view.blocked)
        setRow(tblBlokirane, row++, {c.barkod, c.caseNo, c.grade, c.batchNo, QString::number(c.neto, 'f', 2)});
}
