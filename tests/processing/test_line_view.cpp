// The wall screen's figures on a database shaped like a plant's (tests/support/plantdata.h), each
// against the screen or check that owns it for the same period: RS1's hours against the input
// overview, RS2's hours per grade against the output overview's cases and SAP report, the batches'
// limits against the intake's own counts, the vacuuming queue against the list of vacuumed bales and
// the intake's pending weight, the blocked cases against the case review.
#include "BaleRules.h"
#include "CaseReviewRules.h"
#include "InputOverviewRules.h"
#include "IntakeRules.h"
#include "LineViewRules.h"
#include "OutputOverviewRules.h"
#include "plantdata.h"
#include "testsupport.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

using dataset::DataSet;
using dbaccess::Value;
using namespace lineview;

namespace {

plantdata::Shape shape()
{
    plantdata::Shape s;
    // A month, so that most working days have a batch and the day before one too.
    s.days = 30;
    return s;
}

} // namespace

class TestLineView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void shift_data();
    void shift();
    void limits_data();
    void limits();
    void rs1EqualsInputOverview_data();
    void rs1EqualsInputOverview();
    void rs2EqualsOutputOverview_data();
    void rs2EqualsOutputOverview();
    void batchesEqualIntake();
    void vacuumQueue();
    void blockedCasesEqualCaseReview_data();
    void blockedCasesEqualCaseReview();
    void readIsTheParts();

private:
    double number(const QString &sql);
    void days();

    std::unique_ptr<testsupport::TestDb> m_db;
    std::unique_ptr<LineViewRules> m_rules;
    plantdata::Plant m_plant;
};

void TestLineView::initTestCase()
{
    m_db = std::make_unique<testsupport::TestDb>();
    m_plant = plantdata::fill(m_db->connection(), shape());
    // The line's own times: items scanned through the working day after their batch was opened, some
    // after midnight (still the batch's day); cases packed through the day, some after midnight.
    m_db->exec("update MG_STAV set DATUM_OBRADE = DATUM_OBRADE + mod(ID, 23) / 24.0 + mod(ID, 7) / 1440.0");
    m_db->exec("update OD_OBRADA_GP set DATUM_OBRADE = DATUM_OBRADE + mod(ID, 19) / 24.0, "
               "DATUM = DATUM + mod(ID, 19) / 24.0");
    // Batches at RS1: the last one being fed (20) and two new ones (10), one with every limit of the
    // intake set: the recipe's bales per grower and group, the batch's per grower of the group and per
    // group. Blocked cases among live, deleted and DELETED-null ones.
    const qint64 last = plantdata::batchId(m_plant.shape, m_plant.batches - 1);
    m_db->exec(QString("update MG_ZG set STATUS = 10 where ID in (%1, %2)").arg(last - 2).arg(last - 4));
    m_db->exec(QString("update MG_ZG set KONTROLA_KOL = 1, PROV_POREKLA = 1, BROJ_KOOPER_GRUPE = 4, "
                       "BROJ_BALA_GRUPE = 50 where ID = %1").arg(last - 2));
    m_db->exec(QString("update OD_BLEND set BROJ_BL_KOOPERANTA = 3, GRUPA_FQI = 'A1' "
                       "where ID = (select IDBLEND from MG_ZG where ID = %1)").arg(last - 2));
    m_db->exec("update OD_OBRADA_GP set BLOKIRAJ = 1 where mod(ID, 3) = 0");
    m_db->exec("update OD_OBRADA_GP set BLOKIRAJ = null where mod(ID, 3) = 1 and mod(ID, 2) = 0");
    m_rules = std::make_unique<LineViewRules>(m_db->connection());
}

void TestLineView::cleanupTestCase()
{
    m_rules.reset();
    m_db.reset();
}

double TestLineView::number(const QString &sql)
{
    const Value v = m_db->scalar(sql);
    return v.isNull() ? 0.0 : v.toDouble();
}

void TestLineView::shift_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QTime>("start");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<int>("hour");
    QTest::addColumn<QString>("firstHour");
    const QDate d(2026, 3, 12);
    QTest::newRow("in the working day") << QDateTime(d, QTime(9, 15)) << QTime(6, 0) << d << 3 << "06:00";
    QTest::newRow("after midnight, before the start")
        << QDateTime(d, QTime(2, 40)) << QTime(6, 0) << d.addDays(-1) << 20 << "06:00";
    QTest::newRow("a start on the half hour") << QDateTime(d, QTime(6, 29)) << QTime(6, 30) << d.addDays(-1)
                                              << 23 << "06:30";
    QTest::newRow("no start: midnight") << QDateTime(d, QTime(0, 5)) << QTime() << d << 0 << "00:00";
}

void TestLineView::shift()
{
    QFETCH(QDateTime, now);
    QFETCH(QTime, start);
    QFETCH(QDate, day);
    QFETCH(int, hour);
    QFETCH(QString, firstHour);
    const Shift s = shiftOf(now, start);
    QCOMPARE(s.day, day);
    QCOMPARE(s.hourNow, hour);
    QCOMPARE(hourLabel(s, 0), firstHour);
}

void TestLineView::limits_data()
{
    QTest::addColumn<double>("count");
    QTest::addColumn<double>("limit");
    QTest::addColumn<int>("state");
    const int open = int(LimitState::Open), near = int(LimitState::Near), reached = int(LimitState::Reached);
    QTest::newRow("no limit") << 50.0 << 0.0 << open;
    QTest::newRow("3 of 3") << 3.0 << 3.0 << reached;
    QTest::newRow("2 of 3: the last bale left") << 2.0 << 3.0 << near;
    QTest::newRow("1 of 3") << 1.0 << 3.0 << open;
    QTest::newRow("45 of 50: a tenth left") << 45.0 << 50.0 << near;
    QTest::newRow("44 of 50") << 44.0 << 50.0 << open;
    QTest::newRow("over the limit") << 7.0 << 5.0 << reached;
}

void TestLineView::limits()
{
    QFETCH(double, count);
    QFETCH(double, limit);
    QFETCH(int, state);
    QCOMPARE(int(limitState(count, limit)), state);
}

// Working days of the fixture: the days with the most batch lines, a day with work after a day
// without, the last day, and a day without any batch.
void TestLineView::days()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<bool>("busy"); // the day has batch lines (and cases)
    dbaccess::Query q(m_db->connection(),
                      "select first 3 cast(z.DATUM_OBRADE as date), count(*) from MG_ZG z "
                      "join MG_STAV s on s.IDZG = z.ID group by 1 order by 2 desc, 1");
    q.open();
    while (q.next())
        QTest::newRow(qPrintable("busy " + q.value(0).toDate().toString(Qt::ISODate))) << q.value(0).toDate() << true;
    q.close();
    QTest::newRow("the last day") << m_plant.shape.lastDay << true;
    QTest::newRow("the first day") << m_plant.firstDay << true;
    QTest::newRow("before the history") << m_plant.firstDay.addDays(-3) << false;
}

void TestLineView::rs1EqualsInputOverview_data() { days(); }

// The hours of a working day sum to the input overview's bales of that day, and the day before's to
// its bales of the day before; both lists read through the overview's own rules.
void TestLineView::rs1EqualsInputOverview()
{
    QFETCH(QDate, day);
    QFETCH(bool, busy);
    const Rs1Hours h = m_rules->rs1Hours(day);
    QCOMPARE(h.total() > 0, busy);
    for (inputoverview::List list : {inputoverview::List::PoBatchevima, inputoverview::List::Pivot}) {
        DataSet ds;
        inputoverview::defineList(ds, &m_db->connection(), list);
        inputoverview::reopen(ds, day, day);
        QCOMPARE(h.total(), inputoverview::totals(ds).brojBala);
        inputoverview::reopen(ds, day.addDays(-1), day.addDays(-1));
        QCOMPARE(h.previousTotal(), inputoverview::totals(ds).brojBala);
    }
    // Each hour holds the lines scanned in it (the line's working-day time), of the day's batches.
    for (int hour : {0, 5, 11, 23}) {
        const double n = number(QString(
            "select sum(s.IZLAZ_KOL) from MG_ZG z join MG_STAV s on s.IDZG = z.ID "
            "join TBALA_MG m on m.BALAID = s.BALAID and coalesce(m.OBRISANO, 0) = 0 "
            "join TSISTEMKLASACENA c on c.KLASACENAID = m.KLASA "
            "join TSISTEMPODSORTA ps on ps.PODSORTAID = m.PODSORTAID "
            "join TSISTEM_POREKLO p on p.ID = ps.POREKLOID "
            "where z.SIFRA_MAGACINA = 10 and z.SIFRA_DOKUMENTA = 6001 "
            "and cast(z.DATUM_OBRADE as date) = '%1' and extract(hour from s.DATUM_OBRADE) = %2")
                                    .arg(day.toString(Qt::ISODate))
                                    .arg(hour));
        QCOMPARE(h.day[hour], n);
    }
}

void TestLineView::rs2EqualsOutputOverview_data() { days(); }

// A grade's hours sum to its cases in the output overview's SAP report of the day, all grades to the
// overview's live cases of the day.
void TestLineView::rs2EqualsOutputOverview()
{
    QFETCH(QDate, day);
    QFETCH(bool, busy);
    const std::vector<GradeHours> grades = m_rules->rs2Hours(day);
    if (busy)
        QVERIFY(!grades.empty());
    for (int back : {0, 1}) {
        const QDate d = day.addDays(-back);
        DataSet sap;
        outputoverview::defineSapIzlaz(sap, &m_db->connection());
        outputoverview::setPeriod(sap, d, d);
        outputoverview::setObrisano(sap, 0);
        sap.open();
        std::map<QString, double> perGrade;
        for (int r = 0; r < sap.recordCount(); ++r)
            perGrade[sap.value(r, "GRADE").toString().trimmed()] += sap.value(r, "BROJ_BALA").toDouble();
        std::map<QString, double> shown;
        double all = 0;
        for (const GradeHours &g : grades) {
            const double t = back ? g.previousTotal() : g.total();
            if (t > 0)
                shown[g.grade] = t;
            all += t;
        }
        QCOMPARE(shown, perGrade);

        DataSet kutije;
        outputoverview::defineKutije(kutije, &m_db->connection());
        outputoverview::setPeriod(kutije, d, d);
        outputoverview::setObrisano(kutije, 0);
        kutije.open();
        kutije.fetchAll();
        QCOMPARE(all, double(kutije.recordCount()));
        // The hour is the case's processing time: its time less the working day's start.
        for (const GradeHours &g : grades)
            for (int hour = 0; hour < kHours; ++hour) {
                double n = 0;
                for (int r = 0; r < kutije.recordCount(); ++r)
                    if (kutije.value(r, "GRADE").toString().trimmed() == g.grade
                        && kutije.value(r, "DATUM_OBRADE").toDateTime().time().hour() == hour)
                        ++n;
                QCOMPARE(back ? g.previousDay[hour] : g.day[hour], n);
            }
    }
}

// Every batch at RS1 with its recipe lines as the intake's statistics give them, and its growers and
// group against their limits as the intake's own checks count them.
void TestLineView::batchesEqualIntake()
{
    const std::vector<BatchProgress> batches = m_rules->batches();
    DataSet list;
    defineRs1Batches(list, &m_db->connection());
    list.open();
    QCOMPARE(int(batches.size()), list.recordCount());
    QCOMPARE(int(batches.size()), 3);

    IntakeRules intake(m_db->connection(), nullptr);
    bool sawReachedGrower = false, sawNearGrower = false, sawGroup = false;
    for (int row = 0; row < list.recordCount(); ++row) {
        list.moveTo(row);
        const IntakeBatch b = intakeBatch(list);
        const BatchProgress &p = batches.at(size_t(row));
        QCOMPARE(p.batch.id.toInt64(), b.id.toInt64());

        DataSet stat;
        defineStatistics(stat, &m_db->connection());
        loadStatistics(stat, b);
        QCOMPARE(int(p.grades.size()), stat.recordCount());
        double planned = 0, accepted = 0;
        for (int r = 0; r < stat.recordCount(); ++r) {
            QCOMPARE(p.grades.at(size_t(r)).grade, stat.value(r, "GRADE").toString().trimmed());
            QCOMPARE(p.grades.at(size_t(r)).accepted, stat.value(r, "KOM_BALA").toDouble());
            QCOMPARE(p.grades.at(size_t(r)).planned, stat.value(r, "BROJ_BALA").toDouble());
            planned += stat.value(r, "BROJ_BALA").toDouble();
            accepted += stat.value(r, "KOM_BALA").toDouble();
        }
        QCOMPARE(p.planned, planned);
        QCOMPARE(p.accepted, accepted);
        QCOMPARE(p.complete, batchComplete(stat).value_or(false));

        // Every grower of the batch: listed exactly when the intake's count is near a limit.
        // The recipe's bales per grower, and the batch's per grower for the bales of the group.
        std::vector<std::pair<double, bool>> limits;
        if (b.brojBlKooperanta > 0)
            limits.push_back({b.brojBlKooperanta, false});
        if (!b.grupaFqi.isEmpty() && b.brojKooperGrupe > 0)
            limits.push_back({b.brojKooperGrupe, true});
        dbaccess::Query growers(m_db->connection(),
                                QString("select distinct m.KOOPERANTID from MG_STAV s join TBALA_MG m "
                                        "on m.ID = s.IDBALAMG where s.IDZG = %1").arg(b.id.toInt64()));
        growers.open();
        int expectedListed = 0;
        while (growers.next()) {
            const Value kooperant = growers.value(0);
            const double n = intake.growerBales(b, kooperant);
            for (const auto &[limit, ofGroup] : limits) {
                const LimitState state = limitState(n, limit);
                const auto it = std::find_if(p.growers.begin(), p.growers.end(), [&](const LimitCount &c) {
                    return c.key == kooperant.toString().trimmed() && c.ofGroup == ofGroup;
                });
                if (state == LimitState::Open) {
                    QVERIFY(it == p.growers.end());
                    continue;
                }
                ++expectedListed;
                QVERIFY2(it != p.growers.end(), qPrintable(kooperant.toString()));
                QCOMPARE(it->count, n);
                QCOMPARE(it->limit, limit);
                QCOMPARE(int(it->state), int(state));
                sawReachedGrower |= state == LimitState::Reached;
                sawNearGrower |= state == LimitState::Near;
            }
        }
        QCOMPARE(int(p.growers.size()), expectedListed);

        if (!b.grupaFqi.isEmpty() && b.brojBalaGrupe > 0) {
            const double g = intake.groupBales(b, Value(b.grupaFqi));
            const LimitState state = limitState(g, b.brojBalaGrupe);
            QCOMPARE(int(p.groups.size()), state == LimitState::Open ? 0 : 1);
            if (!p.groups.empty()) {
                QCOMPARE(p.groups.front().count, g);
                sawGroup = true;
            }
        } else {
            QVERIFY(p.groups.empty());
        }

        // What RS1 refuses now: nothing without quantity control; with it the complete mark alone,
        // or each full grade and each grower and group at a limit.
        const std::vector<Refusal> refusals = refusalsOf(p);
        if (!b.kontrolaKol) {
            QVERIFY(refusals.empty());
            continue;
        }
        if (p.complete) {
            QCOMPARE(int(refusals.size()), 1);
            QCOMPARE(refusals.front().reason, completeText(b));
            continue;
        }
        int expected = 0;
        for (const GradeProgress &g : p.grades)
            expected += g.full();
        for (const LimitCount &c : p.growers)
            expected += c.state == LimitState::Reached;
        for (const LimitCount &c : p.groups)
            expected += c.state == LimitState::Reached;
        QCOMPARE(int(refusals.size()), expected);
        for (const Refusal &r : refusals)
            QCOMPARE(r.brojBatcha, b.brojBatchaText());
        // Each in the intake's words: a grower at the recipe's limit, at the group's, the group.
        auto reasons = [&](const QString &start) {
            return std::count_if(refusals.begin(), refusals.end(),
                                 [&](const Refusal &r) { return r.reason.startsWith(start); });
        };
        auto reached = [&](bool ofGroup) {
            return std::count_if(p.growers.begin(), p.growers.end(), [&](const LimitCount &c) {
                return c.ofGroup == ofGroup && c.state == LimitState::Reached;
            });
        };
        QCOMPARE(reasons("Broj BALA po KOOPERANTU je dostignut!!"), reached(false));
        QCOMPARE(reasons("Broj BALA po KOOPERANTU ZA GRUPU " + b.grupaFqi + " je dostignut!!"), reached(true));
        QCOMPARE(reasons("Broj BALA za GRUPU je dostignut!!"),
                 std::count_if(p.groups.begin(), p.groups.end(),
                               [](const LimitCount &c) { return c.state == LimitState::Reached; }));
        QCOMPARE(reasons("PREKORACENJE BROJA BALA ZA KLASU: "),
                 std::count_if(p.grades.begin(), p.grades.end(), [](const GradeProgress &g) { return g.full(); }));
    }
    // The fixture reaches each kind of mark.
    QVERIFY(sawReachedGrower);
    QVERIFY(sawNearGrower);
    QVERIFY(sawGroup);
}

// The queue: the records of yesterday and today that the list of vacuumed bales shows and whose
// weight is still pending, as the intake would take it.
void TestLineView::vacuumQueue()
{
    const QDate today = m_plant.shape.lastDay;
    const QString t = "timestamp '" + today.toString(Qt::ISODate) + " ";
    const QString y = "timestamp '" + today.addDays(-1).toString(Qt::ISODate) + " ";
    // Rows of the test's own (keys below the fixture's): pending, taken, deleted, DELETED null, too
    // old; a bale number of the fixture so that the intake finds the record.
    m_db->exec("insert into OD_VAKUMIRANJE (ID, BRBARKODA, INT_KLASA, TEZINA, VREME, SIFRA_RADNIKA, DELETED, "
               "STATUS) select first 1 10, b.BRBARKODA, t.OZNAKA, 41.5, " + t + "07:10:00', 1, 0, 0 "
               "from TBALA_MG b join TSISTEMMAGACIN t on t.MAGACINID = b.KLASAID "
               "where coalesce(b.OBRISANO, 0) = 0 order by b.ID desc");
    m_db->exec("insert into OD_VAKUMIRANJE (ID, BRBARKODA, INT_KLASA, TEZINA, VREME, SIFRA_RADNIKA, DELETED, "
               "STATUS) values (11, 700011, 'X1', 0, " + y + "22:00:00', 1, null, 0)");
    m_db->exec("insert into OD_VAKUMIRANJE (ID, BRBARKODA, INT_KLASA, TEZINA, VREME, SIFRA_RADNIKA, DELETED, "
               "STATUS) values (12, 700012, 'X1', 40, " + t + "06:00:00', 1, 0, 1)");
    m_db->exec("insert into OD_VAKUMIRANJE (ID, BRBARKODA, INT_KLASA, TEZINA, VREME, SIFRA_RADNIKA, DELETED, "
               "STATUS) values (13, 700013, 'X1', 40, " + t + "06:30:00', 1, 1, 0)");
    m_db->exec("insert into OD_VAKUMIRANJE (ID, BRBARKODA, INT_KLASA, TEZINA, VREME, SIFRA_RADNIKA, DELETED, "
               "STATUS) values (14, 700014, 'X1', 40, timestamp '" + today.addDays(-2).toString(Qt::ISODate)
               + " 23:59:00', 1, 0, 0)");

    const std::vector<VacuumEntry> q = m_rules->vacuumQueue(today);
    std::vector<qint64> ids;
    for (const VacuumEntry &e : q)
        ids.push_back(e.id);
    QCOMPARE(ids, (std::vector<qint64>{11, 10})); // the oldest first

    // The same records from the list of vacuumed bales of the two days, filtered as pending.
    DataSet list;
    defineVacuumList(list, &m_db->connection());
    loadVacuumList(list, today.addDays(-1), today);
    std::vector<qint64> pending;
    for (int r = 0; r < list.recordCount(); ++r)
        if (list.value(r, "STATUS").toInt() == kVakumNaCekanju && list.value(r, "DELETED").toInt() == 0
            && !list.value(r, "STATUS").isNull())
            pending.push_back(list.value(r, "ID").toInt64());
    QCOMPARE(pending, ids);

    // The intake takes that record's weight for the bale.
    const dbaccess::Value bale = m_db->scalar(
        "select first 1 b.BARKOD from TBALA_MG b where coalesce(b.OBRISANO, 0) = 0 order by b.ID desc");
    IntakeRules intake(m_db->connection(), nullptr);
    const std::optional<ScannedBale> found = intake.findBale(bale.toString());
    QVERIFY(found);
    const PendingVacuum v = intake.pendingVacuum(*found);
    QCOMPARE(v.naVakumiranju, 1);
    QCOMPARE(v.id.toInt64(), q.back().id);
    QCOMPARE(v.tezina.toDouble(), q.back().tezina);
    m_db->exec("delete from OD_VAKUMIRANJE where ID between 10 and 14");
}

void TestLineView::blockedCasesEqualCaseReview_data() { days(); }

// The blocked cases of a period are the case review's rows of that period that are still blocked.
void TestLineView::blockedCasesEqualCaseReview()
{
    QFETCH(QDate, day);
    QFETCH(bool, busy);
    const std::vector<BlockedCase> blocked = m_rules->blockedCases(day, day.addDays(1));
    if (busy)
        QVERIFY(!blocked.empty());
    DataSet review;
    defineCaseReview(review, &m_db->connection());
    loadCaseReview(review, day, day.addDays(1));
    review.fetchAll();
    std::vector<qint64> expected;
    for (int r = 0; r < review.recordCount(); ++r)
        if (review.value(r, "BLOKIRAJ").toInt() == 1 && !review.value(r, "BLOKIRAJ").isNull())
            expected.push_back(review.value(r, "ID").toInt64());
    std::vector<qint64> ids;
    for (const BlockedCase &c : blocked)
        ids.push_back(c.id);
    QCOMPARE(ids, expected);
    // None of them is deleted, each is blocked.
    for (const BlockedCase &c : blocked) {
        QCOMPARE(number(QString("select BLOKIRAJ from OD_OBRADA_GP where ID = %1").arg(c.id)), 1.0);
        QCOMPARE(number(QString("select coalesce(DELETED, 0) from OD_OBRADA_GP where ID = %1").arg(c.id)), 0.0);
    }
}

// read() is its parts for the shift of the moment: its day, the calendar days of its cases.
void TestLineView::readIsTheParts()
{
    const QDate d = m_plant.shape.lastDay;
    // Before the working day's start: still the day before's shift.
    const QDateTime now(d, QTime(3, 0));
    const LineView v = m_rules->read(now, QTime(6, 0));
    QCOMPARE(v.shift.day, d.addDays(-1));
    QCOMPARE(v.rs1.total(), m_rules->rs1Hours(d.addDays(-1)).total());
    QCOMPARE(v.rs1.previousTotal(), m_rules->rs1Hours(d.addDays(-1)).previousTotal());
    QCOMPARE(v.rs2.size(), m_rules->rs2Hours(d.addDays(-1)).size());
    QCOMPARE(v.batches.size(), size_t(3));
    QCOMPARE(v.blocked.size(), m_rules->blockedCases(d.addDays(-1), d).size());
    size_t refusals = 0;
    for (const BatchProgress &b : v.batches)
        refusals += refusalsOf(b).size();
    QCOMPARE(v.refusals.size(), refusals);
    QVERIFY(refusals > 0);
}

QTEST_GUILESS_MAIN(TestLineView)
#include "test_line_view.moc"
