// The report of the oven moisture tests, offscreen on a copy of the demo database: the lines of a
// method and period, the statistics per shift, blend and grade with their sample standard deviation,
// and the standard deviation under the list.
#include "HearsonRules.h"
#include "OD_DM.h"
#include "OD_IzvHearson.h"
#include "OD_glavna.h"
#include "PeriodFilter.h"
#include "programfixture.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "widgets/datagrid.h"
#include "widgets/format.h"

#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <cmath>

using testsupport::ProgramFixture;

namespace {

// Test 801 (10 March, method 2) lies inside this period and test 802 (27 February, method 1) just
// before it, so the first is kept out by its method and the second by its date.
const QDate kOd(2026, 3, 1);
const QDate kDo(2026, 3, 31);

// Lines of other methods and other periods that must never be counted: test 801 is a Mettler test
// of the period, test 802 a Hearson test of February.
const char *kSum[] = {
    "insert into OD_HEARSON (ID, ID_VRSTE_MER, DATUM) values (801, 2, '2026-03-10')",
    "insert into OD_HEARSON_STAVKE (ID, IDZ, BROJ_TACNE, VLAGA_H, VLAGA_M, IDSMENE, GRADE) "
    "values (8011, 801, 1, 50, 50, 'I', 'L')",
    "insert into OD_HEARSON (ID, ID_VRSTE_MER, DATUM) values (802, 1, '2026-02-27')",
    "insert into OD_HEARSON_STAVKE (ID, IDZ, BROJ_TACNE, VLAGA_H, VLAGA_M, IDSMENE, GRADE) "
    "values (8021, 802, 1, 60, 60, 'I', 'L')",
};

// An absolute tolerance, not a relative one: it suits the small values compared here. The bound
// itself is excluded, so a difference equal to eps already fails.
bool near(double a, double b, double eps = 1e-6)
{
    return std::abs(a - b) < eps;
}

} // namespace

// Qt Test runs init() and cleanup() around every test function and every data row, so each case
// starts from a new fixture with the kSum lines in it and its own screen.
class TestHearsonReport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void statistics_data();
    void statistics();
    void noMethodListsNothing();
    void negativeUnderTheRootIsZero();

private:
    TfrmIzvHerason *screen();
    static void chooseMethod(TfrmIzvHerason *f, const QString &name);

    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
    // A QPointer turns null when the screen is destroyed elsewhere, so the delete in cleanup()
    // then does nothing.
    QPointer<TfrmIzvHerason> m_screen;
};

void TestHearsonReport::init()
{
    // The fixture has to be up first: the inserts below go through its database.
    testsupport::startScreenTest(m_ui, m_fx);
    for (const char *sql : kSum)
        m_fx->db().exec(sql);
}

void TestHearsonReport::cleanup()
{
    // The screen goes before the fixture is finished, because it was created on the fixture's
    // program and reads its database.
    delete m_screen;
    testsupport::finishScreenTest(m_ui, m_fx);
}

// Tests insert their lines before calling this. A window that doesn't become active gives a
// warning and the test goes on.
TfrmIzvHerason *TestHearsonReport::screen()
{
    m_screen = createForm<TfrmIzvHerason>(fmGlavna);
    m_screen->show();
    if (!QTest::qWaitForWindowActive(m_screen))
        qWarning("the screen did not become active");
    return m_screen;
}

// Chooses the method by arrow keys, as a user would, so that the combo box's own reactions run. A
// failed check in here returns from this helper alone, and the calling test continues.
void TestHearsonReport::chooseMethod(TfrmIzvHerason *f, const QString &name)
{
    QComboBox *c = f->cxVrsteMerenja;
    c->setFocus(Qt::OtherFocusReason);
    const int target = c->findText(name);
    QVERIFY(target >= 0);
    // With nothing chosen the index is -1, so the first key is Down. The guard stops after ten
    // keys; without it, an ignored key would loop forever.
    for (int guard = 0; c->currentIndex() != target && guard < 10; ++guard)
        QTest::keyClick(c, c->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    QCOMPARE(c->currentText(), name);
}

void TestHearsonReport::statistics_data()
{
    // Lines of one Hearson test of the period: "shift;blend;grade;Hearson;Mettler" (blend an ID of
    // OD_OZNAKA_BLENDA or empty). Groups: "shift|blend mark|grade|count|avg|deviation|min|max".
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<double>("footer");
    // Group I/VA-01/L holds 12, 13 and 14: squares 509, sum 39, so (509 - 39^2 / 3) / 2 = 1 and
    // the root is 1. The lines with 0 and -1 stay out of the group yet count in the footer.
    QTest::newRow("two groups, moisture 0 or less left out")
        << QStringList{"I;1;L;12;11.5", "I;1;L;13;12", "I;1;L;14;13", "II;;S;11;10", "I;1;L;0;0",
                       "I;1;L;-1;0"}
        << QStringList{"I|VA-01|L|3|13|1|12|14", "II||S|1|11|0|11|11"}
        // sqrt((631 - 49^2 / 6) / 5) over all six lines listed
        << 6.7946;
    // For 12 and 14: (340 - 26^2 / 2) / 1 = 2, root 1.414214. The footer over all five: (990 -
    // 70^2 / 5) / 4 = 2.5, root 1.5811. The groups come by shift, blend and grade, not in the
    // order of insertion.
    QTest::newRow("shift, blend and grade each split a group")
        << QStringList{"I;1;L;12;0", "I;1;L;14;0", "I;2;L;13;0", "I;1;S;15;0", "II;1;L;16;0"}
        << QStringList{"I|VA-01|L|2|13|1.414214|12|14", "I|VA-01|S|1|15|0|15|15", "I|VA-02|L|1|13|0|13|13",
                       "II|VA-01|L|1|16|0|16|16"}
        << 1.5811;
    // 12.3 has no exact binary form, so the sums may miss each other by a hair; the deviation must
    // still come out as 0.
    QTest::newRow("equal values") << QStringList{"I;2;L;12.3;12", "I;2;L;12.3;12", "I;2;L;12.3;12"}
                                  << QStringList{"I|VA-02|L|3|12.3|0|12.3|12.3"} << 0.0;
    // With one line the divisor n - 1 is 0, and the result must be 0 instead of a division error.
    QTest::newRow("one line has 0") << QStringList{"III;1;L;12.5;12"}
                                    << QStringList{"III|VA-01|L|1|12.5|0|12.5|12.5"} << 0.0;
}

void TestHearsonReport::statistics()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, groups);
    QFETCH(double, footer);
    m_fx->db().exec("insert into OD_HEARSON (ID, ID_VRSTE_MER, DATUM) values (800, 1, '2026-03-10')");
    // The longest case has six lines, IDs 8000 to 8005, which stay clear of 8011 and 8021 in kSum.
    int id = 8000;
    for (const QString &line : lines) {
        const QStringList c = line.split(';');
        // The blend has no quotes in the statement, so that an empty one can be written as an SQL
        // null. The point number runs from 1: 8000 - 7999.
        m_fx->db().exec(QString("insert into OD_HEARSON_STAVKE (ID, IDZ, BROJ_TACNE, IDSMENE, IDBLENDA, "
                                "GRADE, VLAGA_H, VLAGA_M) values (%1, 800, %2, '%3', %4, '%5', %6, %7)")
                            .arg(id)
                            .arg(id - 7999)
                            .arg(c[0], c[1].isEmpty() ? QString("null") : c[1], c[2], c[3], c[4]));
        ++id;
    }
    auto *f = screen();
    f->period->setPeriod(kOd, kDo);
    chooseMethod(f, "Hearson");
    // The period and the method must be set before this click, which fills both lists.
    QTest::mouseClick(f->period->pregled(), Qt::LeftButton);
    QVERIFY(m_ui->calls().empty());

    // Every line of the method's tests in the period, the squares hidden beside them.
    QCOMPARE(f->cdsIzvestaj.recordCount(), lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        const double h = lines[i].split(';')[3].toDouble();
        QVERIFY(near(f->cdsIzvestaj.value(i, "vlaga_h_2").toDouble(), hearson::round4(h * h), 1e-9));
        QCOMPARE(f->cdsIzvestaj.value(i, "DATUM").toDate(), QDate(2026, 3, 10));
    }
    QVERIFY(!f->cxIzvestaj->visibleCaptions().contains("Vlaga Hears 2"));
    QVERIFY(!f->cxDevijacija->visibleCaptions().contains("SUM(X2)"));
    QVERIFY(!f->cxDevijacija->visibleCaptions().contains("SUM(X)*SUM(X)"));

    QStringList got;
    for (int i = 0; i < f->cdsDevijacija.recordCount(); ++i) {
        f->cdsDevijacija.moveTo(i);
        // Six decimals with the trailing zeros cut: 13.000000 becomes "13", 12.300000 "12.3", and
        // 1.414214 stays whole.
        auto num = [&](const char *field) {
            return QString::number(f->cdsDevijacija.field(field).asDouble(), 'f', 6)
                .remove(QRegularExpression("\\.?0+$"));
        };
        auto text = [&](const char *field) { return f->cdsDevijacija.field(field).asString(); };
        got << QStringList{text("IDSMENE"), text("BLEND"), text("GRADE"), num("BROJ_MERENJA"), num("Avg"),
                           num("devijacija"), num("Min"), num("Max")}
                   .join('|');
    }
    QCOMPARE(got, groups);

    // Under "Datum": the standard deviation of all listed lines.
    QTRY_COMPARE(f->cxIzvestaj->footerText("DATUM"), widgets::formatNumber(footer, "###,###,##0.00"));
    QVERIFY(m_ui->calls().empty());
}

void TestHearsonReport::noMethodListsNothing()
{
    // A Hearson line inside the period is present, so the empty list below can come only from the
    // method not being chosen.
    m_fx->db().exec("insert into OD_HEARSON (ID, ID_VRSTE_MER, DATUM) values (800, 1, '2026-03-10')");
    m_fx->db().exec(
        "insert into OD_HEARSON_STAVKE (ID, IDZ, BROJ_TACNE, VLAGA_H) values (8000, 800, 1, 12)");
    auto *f = screen();
    QCOMPARE(f->period->od(), QDate::currentDate());
    QCOMPARE(f->period->doDatuma(), QDate::currentDate());
    QCOMPARE(f->cxVrsteMerenja->currentIndex(), -1);
    QVERIFY(!f->btnStampa->isEnabled());
    f->period->setPeriod(kOd, kDo);
    QTest::mouseClick(f->period->pregled(), Qt::LeftButton);
    // Active but empty: the list was opened and found nothing, which differs from never having
    // been opened.
    QVERIFY(f->cdsIzvestaj.isActive());
    QVERIFY(f->cdsIzvestaj.isEmpty());
    QVERIFY(f->cdsDevijacija.isEmpty());
    QTRY_VERIFY(f->cxIzvestaj->footerText("DATUM").isEmpty());
    QVERIFY(m_ui->calls().empty());
}

void TestHearsonReport::negativeUnderTheRootIsZero()
{
    // Three equal values whose sums came back a little off: the quantity under the root is below zero.
    const double sumOfSquares = 3 * 12.3 * 12.3;
    // The squared sum is 1361.61 plus 1e-9; a third of it passes 453.87 by about 3e-10. A plain
    // root of that negative difference would be NaN.
    const double squareOfSum = 36.9 * 36.9 + 1e-9;
    QVERIFY(sumOfSquares - squareOfSum / 3 < 0);
    QCOMPARE(hearson::sampleDeviation(sumOfSquares, squareOfSum, 3), 0.0);
    // This function takes the sum itself, not its square, hence the root. With no lines it gives
    // no value at all, which leaves the footer blank.
    QCOMPARE(*hearson::footerDeviation(sumOfSquares, std::sqrt(squareOfSum), 3), 0.0);
    QCOMPARE(hearson::sampleDeviation(144, 144, 1), 0.0);
    QVERIFY(!hearson::footerDeviation(0, 0, 0));
}

QTEST_MAIN(TestHearsonReport)
#include "test_hearson_report.moc"
