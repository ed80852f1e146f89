// The lab records' arithmetic, without widgets.
#include "LabRules.h"

#include <QTest>

// Checks two percentage functions from the lab namespace through Qt data tables: a _data slot
// fills the rows, and the slot of the same name runs once per row and compares the result. The
// expected shares are percentages with at most two decimals.
class TestLabRules : public QObject
{
    Q_OBJECT

private slots:
    void itemShare_data();
    void itemShare();
    void degradationShares_data();
    void degradationShares();
};

void TestLabRules::itemShare_data()
{
    QTest::addColumn<double>("item");
    QTest::addColumn<double>("sample");
    QTest::addColumn<double>("share");
    QTest::newRow("a quarter") << 12.5 << 50.0 << 25.0;
    QTest::newRow("no sample") << 12.5 << 0.0 << 0.0;
    QTest::newRow("negative sample") << 12.5 << -4.0 << 0.0;
    QTest::newRow("two decimals") << 1.0 << 3.0 << 33.33;
    QTest::newRow("half up") << 1.0 << 8.0 << 12.5;
    QTest::newRow("rounded up") << 2.0 << 3.0 << 66.67;
}

void TestLabRules::itemShare()
{
    QFETCH(double, item);
    QFETCH(double, sample);
    QFETCH(double, share);
    QCOMPARE(lab::itemShare(item, sample), share);
}

void TestLabRules::degradationShares_data()
{
    QTest::addColumn<QList<double>>("quantities");
    QTest::addColumn<QList<double>>("shares"); // empty: nothing computed
    QTest::newRow("whole shares") << QList<double>{30, 50, 20} << QList<double>{30, 50, 20};
    // Each share is rounded by itself and the rest is not handed out: three times 33.33 makes
    // 99.99, not 100.
    QTest::newRow("thirds") << QList<double>{1, 1, 1} << QList<double>{33.33, 33.33, 33.33};
    QTest::newRow("sum rounds to 0") << QList<double>{0.2, 0.2} << QList<double>{};
    QTest::newRow("no items") << QList<double>{} << QList<double>{};
    // The sum 0.6 rounds to 1, so there is a result, but the division uses 0.6 itself: dividing by
    // 1 would give 30, not 50.
    QTest::newRow("small but whole") << QList<double>{0.3, 0.3} << QList<double>{50, 50};
}

void TestLabRules::degradationShares()
{
    QFETCH(QList<double>, quantities);
    QFETCH(QList<double>, shares);
    const auto got = lab::degradationShares(std::vector<double>(quantities.begin(), quantities.end()));
    // An empty expectation means the result must test false, so return before it is dereferenced
    // below.
    if (shares.isEmpty()) {
        QVERIFY(!got);
        return;
    }
    QVERIFY(got);
    QCOMPARE(QList<double>(got->begin(), got->end()), shares);
}

QTEST_GUILESS_MAIN(TestLabRules)
#include "test_lab_rules.moc"
