// The processing rules write and read numbers without the widgets: every text they compose must be
// the one the screens' formatter gives for the same mask, and every typed text they take for a
// number must be one the screens read as a number, with the same value.

#include "TraceRules.h"
#include "dataset/numberformat.h"
#include "widgets/format.h"

#include <QtTest>

#include <limits>

class TestRuleNumbers : public QObject
{
    Q_OBJECT

private slots:
    void textAsTheMasks_data();
    void textAsTheMasks();
    void nullValueText();
    void readingAsTheScreens_data();
    void readingAsTheScreens();
};

void TestRuleNumbers::textAsTheMasks_data()
{
    QTest::addColumn<double>("value");
    // Weights and lab values as the plant has them: ties at the last decimal, thousands, millions,
    // negatives, values that round to zero either side.
    const double values[] = {0,        0.004,     -0.004,   0.005,     2.675,    1.005,     12.5,
                             200,      999.995,   1000,     1234.5678, 12345.6,  123456.785, 1234567.891,
                             -0.5,     -1234.565, -0.0049,  0.00005,   0.00015,  98765.4321, 1e9 + 0.125,
                             3.14159,  150.0001,  7.99999,  -7.99999};
    for (double v : values)
        QTest::addRow("%.6f", v) << v;
}

void TestRuleNumbers::textAsTheMasks()
{
    QFETCH(double, value);
    QCOMPARE(trace::kgText(value), widgets::formatNumber(value, "###,###,##0.00"));
    QCOMPARE(trace::valueText(dbaccess::Value(value)), widgets::formatNumber(value, "###,###,##0.00##"));
}

void TestRuleNumbers::nullValueText()
{
    QCOMPARE(trace::valueText(dbaccess::Value()), QString("-"));
    // The plant's separators, not the C locale's.
    QCOMPARE(trace::kgText(1234.5), QString("1.234,50"));
    QCOMPARE(trace::valueText(dbaccess::Value(12.34567)), QString("12,3457"));
}

void TestRuleNumbers::readingAsTheScreens_data()
{
    QTest::addColumn<QString>("typed");
    for (const char *t : {"1.234,5", "1234,5", "1234.5", " 17 ", "26A00003", "00012", "-3", "1,2,3", "1.2.3",
                          "nan", "inf", "1e309", "1e3", "", "  ", ",", ".", "12 345", "0x1A", "K12"})
        QTest::addRow("%s", t) << QString::fromUtf8(t);
}

void TestRuleNumbers::readingAsTheScreens()
{
    QFETCH(QString, typed);
    double rules = std::numeric_limits<double>::quiet_NaN();
    double screens = std::numeric_limits<double>::quiet_NaN();
    const bool read = dataset::parseNumber(typed, &rules);
    QCOMPARE(read, widgets::parseNumber(typed, &screens));
    if (read)
        QCOMPARE(rules, screens);
}

QTEST_GUILESS_MAIN(TestRuleNumbers)
#include "test_rule_numbers.moc"
