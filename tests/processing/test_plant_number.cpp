// The processing rules write and read numbers without the widgets: every text they compose must be
// the one the screens' formatter gives for the same mask, and every typed text they take for a
// number must be one the screens read as a number.

#include "PlantNumber.h"
#include "widgets/format.h"

#include <QtTest>

#include <limits>

class TestPlantNumber : public QObject
{
    Q_OBJECT

private slots:
    void textAsTheMasks_data();
    void textAsTheMasks();
    void readingAsTheScreens_data();
    void readingAsTheScreens();
};

void TestPlantNumber::textAsTheMasks_data()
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

void TestPlantNumber::textAsTheMasks()
{
    QFETCH(double, value);
    QCOMPARE(plantnumber::text(value, 2, 2), widgets::formatNumber(value, "###,###,##0.00"));
    QCOMPARE(plantnumber::text(value, 2, 4), widgets::formatNumber(value, "###,###,##0.00##"));
}

void TestPlantNumber::readingAsTheScreens_data()
{
    QTest::addColumn<QString>("typed");
    for (const char *t : {"1.234,5", "1234,5", "1234.5", " 17 ", "26A00003", "00012", "-3", "1,2,3", "1.2.3",
                          "nan", "inf", "1e309", "1e3", "", "  ", ",", ".", "12 345", "0x1A", "K12"})
        QTest::addRow("%s", t) << QString::fromUtf8(t);
}

void TestPlantNumber::readingAsTheScreens()
{
    QFETCH(QString, typed);
    double ignored = 0;
    QCOMPARE(plantnumber::isNumber(typed), widgets::parseNumber(typed, &ignored));
}

QTEST_GUILESS_MAIN(TestPlantNumber)
#include "test_plant_number.moc"
