// The statistics of the control charts against values worked out by hand: centre, limits, moving
// range and range, the points outside, and the run of seven on one side of the centre.
#include "ControlChartRules.h"

#include <QTest>

#include <cmath>
#include <limits>

using controlchart::Chart;
using controlchart::ChartKind;
using controlchart::Sample;
using controlchart::NormLimits;

namespace {

const double kNone = std::numeric_limits<double>::quiet_NaN();

// "v v v" one sample a day, each its own shift; "day:shift:v" a sample of a shift.
std::vector<Sample> samples(const QString &text)
{
    std::vector<Sample> out;
    const QDate first(2026, 3, 1);
    int i = 0;
    for (const QString &item : text.split(' ', Qt::SkipEmptyParts)) {
        Sample s;
        const QStringList p = item.split(':');
        if (p.size() == 3) {
            s.day = first.addDays(p[0].toInt());
            s.shift = p[1];
            s.value = p[2].toDouble();
        } else {
            s.day = first.addDays(i);
            s.shift = "I";
            s.value = item.toDouble();
        }
        s.when = QDateTime(s.day, QTime(6, 0)).addSecs(60 * i);
        out.push_back(s);
        ++i;
    }
    return out;
}

std::optional<double> opt(double v)
{
    return std::isnan(v) ? std::nullopt : std::optional<double>(v);
}

void compareOptional(const std::optional<double> &got, double want, const char *what)
{
    if (std::isnan(want)) {
        QVERIFY2(!got, qPrintable(QString("%1: %2 where none was expected").arg(what).arg(got.value_or(0))));
        return;
    }
    QVERIFY2(got, qPrintable(QString("%1 missing").arg(what)));
    QVERIFY2(std::abs(*got - want) < 1e-9,
             qPrintable(QString("%1: %2, expected %3")
                            .arg(what)
                            .arg(*got, 0, 'g', 12)
                            .arg(want, 0, 'g', 12)));
}

QList<int> marked(const Chart &c, bool (*pick)(const controlchart::Point &))
{
    QList<int> out;
    for (int i = 0; i < int(c.points.size()); ++i)
        if (pick(c.points[size_t(i)]))
            out << i;
    return out;
}

} // namespace

class TestControlChartRules : public QObject
{
    Q_OBJECT

private slots:
    void statistics_data();
    void statistics();
    void mixedSubgroupSizes();
    void bigShiftSplits();
    void constantsTable();
};

void TestControlChartRules::statistics_data()
{
    QTest::addColumn<QString>("values");
    QTest::addColumn<double>("target");
    QTest::addColumn<double>("upper");
    QTest::addColumn<double>("lower");
    QTest::addColumn<int>("kind");          // 0 individuals, 1 means and ranges
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("spreadBar");  // MR̄ or R̄
    QTest::addColumn<double>("ucl");
    QTest::addColumn<double>("lcl");
    QTest::addColumn<double>("spreadUcl");
    QTest::addColumn<QList<int>>("outside");
    QTest::addColumn<QList<int>>("spreadOutside");
    QTest::addColumn<QList<int>>("run");

    // Individuals: MR 2, 1, 2, 1; X̄ 58 / 5.
    QTest::newRow("individuals") << "10 12 11 13 12" << kNone << kNone << kNone << 0 << 11.6 << 1.5
                                 << 11.6 + 2.66 * 1.5 << 11.6 - 2.66 * 1.5 << 3.267 * 1.5
                                 << QList<int>{} << QList<int>{} << QList<int>{};
    // Values that are no number are left out: the chart is the one of the values that are.
    QTest::newRow("NaN and infinities left out") << "nan 10 12 inf 11 13 -inf 12 nan" << kNone << kNone
                                                 << kNone << 0 << 11.6 << 1.5 << 11.6 + 2.66 * 1.5
                                                 << 11.6 - 2.66 * 1.5 << 3.267 * 1.5 << QList<int>{}
                                                 << QList<int>{} << QList<int>{};
    QTest::newRow("NaN in a shift") << "0:I:10 0:I:nan 0:I:12 1:I:11 1:I:inf 1:I:13" << kNone << kNone
                                    << kNone << 1 << 11.5 << 2.0 << 11.5 + 1.880 * 2.0
                                    << 11.5 - 1.880 * 2.0 << 3.267 * 2.0 << QList<int>{} << QList<int>{}
                                    << QList<int>{};
    // MR 0, 0, 0, 10: MR̄ 2.5, X̄ 12, UCL 18.65; the jump is beyond both charts' limits.
    QTest::newRow("a jump") << "10 10 10 10 20" << kNone << kNone << kNone << 0 << 12.0 << 2.5
                            << 12 + 2.66 * 2.5 << 12 - 2.66 * 2.5 << 3.267 * 2.5
                            << QList<int>{4} << QList<int>{4} << QList<int>{};
    // One sample: no moving range, so no computed limits; the centre is the value, nothing is out.
    QTest::newRow("single point") << "12.5" << kNone << kNone << kNone << 0 << 12.5 << kNone << kNone
                                  << kNone << kNone << QList<int>{} << QList<int>{} << QList<int>{};
    // ... but the grade's own limits still judge it.
    QTest::newRow("single point over the grade's UCL")
        << "14" << 12.5 << 13.5 << 11.5 << 0 << 14.0 << kNone << kNone << kNone << kNone
        << QList<int>{0} << QList<int>{} << QList<int>{};
    // MR̄ 0: the limits close on the centre. Points on a limit are not beyond it, and points on the
    // centre are on neither side of it, so eight equal values make no run. 0.1 does not add up
    // exactly: the mean is a hair off the values.
    QTest::newRow("constant") << "0.1 0.1 0.1 0.1 0.1 0.1 0.1 0.1" << kNone << kNone << kNone << 0 << 0.1
                              << 0.0 << 0.1 << 0.1 << 0.0 << QList<int>{} << QList<int>{} << QList<int>{};
    // Seven above the target of 10, then six below: the seven mark, the six do not.
    // X̄ 131 / 13; MR six times 1, then 2, then five times 1: MR̄ 13 / 12.
    QTest::newRow("seven above, six below")
        << "11 12 11 12 11 12 11 9 8 9 8 9 8" << 10.0 << kNone << kNone << 0 << 131.0 / 13 << 13.0 / 12
        << 131.0 / 13 + 2.66 * 13 / 12 << 131.0 / 13 - 2.66 * 13 / 12 << 3.267 * 13 / 12
        << QList<int>{} << QList<int>{} << QList<int>{0, 1, 2, 3, 4, 5, 6};
    // Six above, one on the target, six above again: the point on the centre breaks the run.
    // X̄ 148 / 13; MR five times 1, 2, 1, five times 1: MR̄ 13 / 12.
    QTest::newRow("on the centre breaks the run")
        << "11 12 11 12 11 12 10 11 12 11 12 11 12" << 10.0 << kNone << kNone << 0 << 148.0 / 13
        << 13.0 / 12 << 148.0 / 13 + 2.66 * 13 / 12 << 148.0 / 13 - 2.66 * 13 / 12 << 3.267 * 13 / 12
        << QList<int>{} << QList<int>{} << QList<int>{};
    // Without a target the run rule looks at the mean: eight below, then a rise above it.
    // X̄ (8 · 10 + 14 + 16) / 10 = 11; MR 0 × 7, 4, 2: MR̄ 6 / 9.
    QTest::newRow("run below the mean")
        << "10 10 10 10 10 10 10 10 14 16" << kNone << kNone << kNone << 0 << 11.0 << 6.0 / 9
        << 11 + 2.66 * 6 / 9 << 11 - 2.66 * 6 / 9 << 3.267 * 6 / 9
        << QList<int>{8, 9} << QList<int>{8} << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
    // Two samples a shift: means 11, 12, 12; ranges 2, 2, 0, R̄ 4 / 3; X̿ 70 / 6; A2 1.880, D4 3.267.
    QTest::newRow("two a shift")
        << "0:I:10 0:I:12 0:II:11 0:II:13 1:I:12 1:I:12" << kNone << kNone << kNone << 1 << 70.0 / 6
        << 4.0 / 3 << 70.0 / 6 + 1.880 * 4 / 3 << 70.0 / 6 - 1.880 * 4 / 3 << 3.267 * 4 / 3
        << QList<int>{} << QList<int>{} << QList<int>{};
    // Three a shift: means 11, 11, 16; R̄ 2; X̿ 114 / 9; A2 1.023: the third shift is out.
    QTest::newRow("three a shift, one shift out")
        << "0:I:10 0:I:11 0:I:12 0:II:10 0:II:12 0:II:11 1:I:15 1:I:16 1:I:17" << kNone << kNone << kNone
        << 1 << 114.0 / 9 << 2.0 << 114.0 / 9 + 1.023 * 2 << 114.0 / 9 - 1.023 * 2 << 2.574 * 2
        << QList<int>{2} << QList<int>{} << QList<int>{};
    // The grade's limits mark a shift mean the computed ones let pass.
    QTest::newRow("shift mean over the grade's UCL")
        << "0:I:13 0:I:14 0:II:13 0:II:15" << 12.5 << 13.5 << 11.5 << 1 << 13.75 << 1.5
        << 13.75 + 1.880 * 1.5 << 13.75 - 1.880 * 1.5 << 3.267 * 1.5 << QList<int>{1} << QList<int>{}
        << QList<int>{};
}

void TestControlChartRules::statistics()
{
    QFETCH(QString, values);
    QFETCH(double, target);
    QFETCH(double, upper);
    QFETCH(double, lower);
    QFETCH(int, kind);
    QFETCH(double, mean);
    QFETCH(double, spreadBar);
    QFETCH(double, ucl);
    QFETCH(double, lcl);
    QFETCH(double, spreadUcl);
    QFETCH(QList<int>, outside);
    QFETCH(QList<int>, spreadOutside);
    QFETCH(QList<int>, run);

    const NormLimits norm{opt(target), opt(upper), opt(lower)};
    const Chart c = controlchart::compute(samples(values), norm);
    QCOMPARE(int(c.kind), kind);
    const int given = int(values.split(' ', Qt::SkipEmptyParts).size());
    const int numbers = given - int(values.count("nan") + values.count("inf"));
    QCOMPARE(c.samples, numbers);
    QCOMPARE(c.skipped, given - numbers);
    QVERIFY2(std::abs(c.mean - mean) < 1e-9, qPrintable(QString::number(c.mean, 'g', 12)));
    QCOMPARE(c.centre, std::isnan(target) ? c.mean : target);
    compareOptional(c.spreadBar, spreadBar, "spread");
    compareOptional(c.ucl, ucl, "UCL");
    compareOptional(c.lcl, lcl, "LCL");
    QCOMPARE(c.limitsComputable, !std::isnan(ucl));
    // Every point carries the chart's limits, and the spread chart's upper limit where it has a spread.
    for (const auto &p : c.points) {
        compareOptional(p.ucl, ucl, "point UCL");
        compareOptional(p.lcl, lcl, "point LCL");
        if (p.spread)
            compareOptional(p.spreadUcl, spreadUcl, "spread UCL");
    }
    QCOMPARE(marked(c, [](const controlchart::Point &p) { return p.outside(); }), outside);
    QCOMPARE(marked(c, [](const controlchart::Point &p) { return p.spreadOutside; }), spreadOutside);
    QCOMPARE(marked(c, [](const controlchart::Point &p) { return p.inRun; }), run);
    QCOMPARE(c.outsideCount, int(outside.size()));
    QCOMPARE(c.runCount, int(run.size()));
}

void TestControlChartRules::mixedSubgroupSizes()
{
    // Sizes 2, 3 and 1: the spread is the mean of R / d2 over the two with a range, and each
    // subgroup's limits follow its own size.
    const Chart c = controlchart::compute(samples("0:I:10 0:I:12 0:II:11 0:II:12 0:II:13 1:I:12"));
    QCOMPARE(c.kind, ChartKind::MeanRange);
    QCOMPARE(int(c.points.size()), 3);
    const double sigma = (2 / 1.128 + 2 / 1.693) / 2;
    const double xbar = 70.0 / 6;
    compareOptional(c.sigma, sigma, "sigma");
    QVERIFY(!c.ucl && !c.spreadBar); // no single limit for the chart
    compareOptional(c.points[0].ucl, xbar + 1.880 * 1.128 * sigma, "n 2 UCL");
    compareOptional(c.points[0].spreadUcl, 3.267 * 1.128 * sigma, "n 2 R UCL");
    compareOptional(c.points[1].ucl, xbar + 1.023 * 1.693 * sigma, "n 3 UCL");
    compareOptional(c.points[1].spreadCentre, 1.693 * sigma, "n 3 R centre");
    compareOptional(c.points[2].ucl, xbar + 3 * sigma, "n 1 UCL");
    QVERIFY(!c.points[2].spread);
    QCOMPARE(c.points[1].n, 3);
}

void TestControlChartRules::bigShiftSplits()
{
    // 27 samples of one shift: a subgroup of 25 and one of 2, in time order.
    QStringList v;
    for (int i = 0; i < 27; ++i)
        v << QString("0:I:%1").arg(10 + i % 3);
    const Chart c = controlchart::compute(samples(v.join(' ')));
    QCOMPARE(c.kind, ChartKind::MeanRange);
    QCOMPARE(int(c.points.size()), 2);
    QCOMPARE(c.points[0].n, 25);
    QCOMPARE(c.points[1].n, 2);
    QCOMPARE(c.samples, 27);
}

void TestControlChartRules::constantsTable()
{
    // The table's ends and a middle row, and sizes it does not cover.
    QCOMPARE(controlchart::constantsFor(2).a2, 1.880);
    QCOMPARE(controlchart::constantsFor(7).d3, 0.076);
    QCOMPARE(controlchart::constantsFor(25).d4, 1.541);
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, controlchart::constantsFor(1));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, controlchart::constantsFor(26));
}

QTEST_GUILESS_MAIN(TestControlChartRules)
#include "test_control_chart_rules.moc"
