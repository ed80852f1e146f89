// Bookings that write several tables, on the run's private server: RS2 press stations as separate
// processes making cases through the press's rules while writes fail or a station is killed inside
// its booking, read back with the test's own connection; the day's receipt header made by eight
// stations at once.

#include "privateserver.h"
#include "testsupport.h"

#include <QDate>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <memory>
#include <vector>

using testsupport::TestDb;

class TestAtomicBookings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void failedWritesLeaveNoHalfBooking_data();
    void failedWritesLeaveNoHalfBooking();
    void killedStationLeavesNoHalfBooking();
    void oneReceiptHeaderPerDay();

private:
    struct Station
    {
        std::unique_ptr<QProcess> process;
        QStringList lines;
    };
    std::vector<Station> startStations(TestDb &db, int n, int count, int holdAt = -1);
    static void readLines(Station &s);
    static bool waitForLine(Station &s, const QString &prefix, int msecs);
    static void finish(Station &s);
    // The cases, item rows and receipt lines of the press in the database hang together.
    static void verifyBookings(TestDb &db, int expectedCases);
    static void freshDay(TestDb &db);
};

void TestAtomicBookings::initTestCase()
{
    try {
        testsupport::runServer();
    } catch (const std::exception &e) {
        QFAIL(e.what()); // the reason the run has no server
    }
}

// No case, item row or receipt of the press yet: the day starts empty.
void TestAtomicBookings::freshDay(TestDb &db)
{
    db.exec("delete from MG_STAV where IDZG in (select ID from MG_ZG where SIFRA_DOKUMENTA = 6002)");
    db.exec("delete from MG_ZG where SIFRA_DOKUMENTA = 6002");
    db.exec("delete from TBALA_MG where TIP_PROIZVODA = 1");
    db.exec("delete from OD_OBRADA_GP");
    db.exec("update OD_ETIKETE_GP set BERBA = 2026");
}

std::vector<TestAtomicBookings::Station> TestAtomicBookings::startStations(TestDb &db, int n, int count,
                                                                           int holdAt)
{
    std::vector<Station> stations(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        Station &s = stations[size_t(i)];
        s.process = std::make_unique<QProcess>();
        QStringList args{db.connectionsFile(), QString::number(count)};
        if (i == 0 && holdAt >= 0)
            args << "--hold-at" << QString::number(holdAt);
        s.process->setProcessChannelMode(QProcess::SeparateChannels);
        s.process->start(PRESS_STATION, args);
    }
    for (Station &s : stations)
        if (!waitForLine(s, "ready", 60000))
            qFatal("press station did not connect: %s",
                qPrintable(QString::fromLocal8Bit(s.process->readAllStandardError())));
    for (Station &s : stations)
        s.process->write("go\n");
    for (Station &s : stations)
        s.process->waitForBytesWritten(10000);
    return stations;
}

void TestAtomicBookings::readLines(Station &s)
{
    while (s.process->canReadLine())
        s.lines << QString::fromLocal8Bit(s.process->readLine()).trimmed();
}

bool TestAtomicBookings::waitForLine(Station &s, const QString &prefix, int msecs)
{
    QDeadlineTimer deadline(msecs);
    for (;;) {
        readLines(s);
        for (const QString &l : s.lines)
            if (l.startsWith(prefix))
                return true;
        if (deadline.hasExpired() || s.process->state() == QProcess::NotRunning)
            return false;
        s.process->waitForReadyRead(100);
    }
}

void TestAtomicBookings::finish(Station &s)
{
    QVERIFY(s.process->waitForFinished(240000));
    readLines(s);
    QVERIFY2(s.process->exitStatus() == QProcess::NormalExit && s.process->exitCode() == 0,
        qPrintable(QString::fromLocal8Bit(s.process->readAllStandardError())));
}

void TestAtomicBookings::verifyBookings(TestDb &db, int expectedCases)
{
    const auto count = [&](const QString &sql) { return db.scalar(sql).toInt(); };
    const int cases = count("select count(*) from OD_OBRADA_GP");
    const int caseWithoutItem = count("select count(*) from OD_OBRADA_GP g where not exists "
                                      "(select 1 from TBALA_MG b where b.KUTIJAID = g.ID)");
    const int caseWithoutLine = count("select count(*) from OD_OBRADA_GP g where not exists "
                                      "(select 1 from MG_STAV s where s.BARKOD = g.INT_BARKOD)");
    const int lineWithoutItem = count("select count(*) from MG_STAV s inner join MG_ZG z on z.ID = s.IDZG "
                                      "where z.SIFRA_DOKUMENTA = 6002 and not exists "
                                      "(select 1 from TBALA_MG b where b.ID = s.IDBALAMG)");
    const int itemWithoutCase = count("select count(*) from TBALA_MG b where b.TIP_PROIZVODA = 1 and not "
                                      "exists (select 1 from OD_OBRADA_GP g where g.ID = b.KUTIJAID)");
    qInfo("%d cases: %d without item row, %d without receipt line; %d receipt lines without item row, "
          "%d item rows without case", cases, caseWithoutItem, caseWithoutLine, lineWithoutItem,
          itemWithoutCase);
    QCOMPARE(caseWithoutItem, 0);
    QCOMPARE(caseWithoutLine, 0);
    QCOMPARE(lineWithoutItem, 0);
    QCOMPARE(itemWithoutCase, 0);
    QCOMPARE(cases, expectedCases);
    QCOMPARE(count("select count(*) from TBALA_MG where TIP_PROIZVODA = 1"), cases);
    QCOMPARE(count("select count(*) from MG_STAV s inner join MG_ZG z on z.ID = s.IDZG "
                   "where z.SIFRA_DOKUMENTA = 6002"), cases);
    QCOMPARE(count("select count(distinct INT_BARKOD) from OD_OBRADA_GP"), cases);
}

void TestAtomicBookings::failedWritesLeaveNoHalfBooking_data()
{
    // Writes that fail now and then, as a full disk or a trigger's refusal does: every Nth insert.
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("every");
    QTest::newRow("receipt line") << "MG_STAV" << 5;
    QTest::newRow("item row") << "TBALA_MG" << 6;
    QTest::newRow("case") << "OD_OBRADA_GP" << 7;
}

void TestAtomicBookings::failedWritesLeaveNoHalfBooking()
{
    QFETCH(QString, table);
    QFETCH(int, every);
    TestDb db(TestDb::Demo, TestDb::Server);
    freshDay(db);
    // A sequence counts every try, whatever becomes of its transaction.
    db.exec("create sequence G_FAIL_WRITE");
    db.exec("create exception E_WRITE_FAILED 'write failed'");
    db.exec(QString("create trigger T_FAIL_WRITE for %1 before insert as begin "
                    "if (mod(gen_id(G_FAIL_WRITE, 1), %2) = 0) then exception E_WRITE_FAILED; end")
                .arg(table).arg(every));
    const int kStations = 4, kCases = 15;
    std::vector<Station> all = startStations(db, kStations, kCases);
    QSet<QString> booked;
    int refused = 0;
    for (Station &s : all) {
        finish(s);
        for (const QString &l : s.lines) {
            if (l.startsWith("booked "))
                booked.insert(l.section(' ', 1, 1));
            else if (l == "refused")
                ++refused;
        }
    }
    QVERIFY(refused > 0); // the failures did happen
    QCOMPARE(int(booked.size()) + refused, kStations * kCases);
    verifyBookings(db, int(booked.size()));
    for (const QString &b : booked)
        QCOMPARE(db.scalar(QString("select count(*) from MG_STAV where BARKOD = '%1'").arg(b)).toInt(), 1);
}

void TestAtomicBookings::killedStationLeavesNoHalfBooking()
{
    TestDb db(TestDb::Demo, TestDb::Server);
    freshDay(db);
    // Station 0 stops while writing the receipt line of its third case, its case and item row
    // already written in that booking; the others go on to the end.
    std::vector<Station> all = startStations(db, 3, 8, 2);
    Station &held = all[0];
    QVERIFY2(waitForLine(held, "holding", 120000),
        qPrintable(QString::fromLocal8Bit(held.process->readAllStandardError())));
    const QString heldBarkod = held.lines.filter(QRegularExpression("^holding ")).first().section(' ', 1, 1);
    held.process->kill();
    QVERIFY(held.process->waitForFinished(30000));
    readLines(held);
    QCOMPARE(held.lines.filter(QRegularExpression("^booked ")).size(), 2);
    int booked = 2;
    for (size_t i = 1; i < all.size(); ++i) {
        finish(all[i]);
        booked += all[i].lines.filter(QRegularExpression("^booked ")).size();
    }
    QCOMPARE(booked, 2 + 2 * 8);
    // Nothing of the killed booking is there (its number went to another station's case).
    QCOMPARE(db.scalar(QString("select count(*) from MG_STAV where BARKOD = '%1'").arg(heldBarkod)).toInt(),
             db.scalar(QString("select count(*) from OD_OBRADA_GP where INT_BARKOD = '%1'").arg(heldBarkod))
                 .toInt());
    verifyBookings(db, booked);
}

void TestAtomicBookings::oneReceiptHeaderPerDay()
{
    TestDb db(TestDb::Demo, TestDb::Server);
    freshDay(db);
    // Eight presses start at once on a day without its receipt.
    const int kStations = 8, kCases = 3;
    std::vector<Station> all = startStations(db, kStations, kCases);
    for (Station &s : all) {
        finish(s);
        QCOMPARE(s.lines.filter(QRegularExpression("^booked ")).size(), kCases);
    }
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    const int headers = db.scalar(QString("select count(*) from MG_ZG where SIFRA_MAGACINA = 11 and "
                                          "SIFRA_DOKUMENTA = 6002 and DATUMDPO = '%1'").arg(today)).toInt();
    qInfo("%d stations at once: %d receipt headers for the day", kStations, headers);
    QCOMPARE(headers, 1);
    // Every case is booked into it.
    QCOMPARE(db.scalar(QString("select count(*) from MG_STAV s inner join MG_ZG z on z.ID = s.IDZG "
                               "where z.SIFRA_DOKUMENTA = 6002 and z.DATUMDPO = '%1'").arg(today)).toInt(),
             kStations * kCases);
    verifyBookings(db, kStations * kCases);
}

QTEST_GUILESS_MAIN(TestAtomicBookings)
#include "test_atomic_bookings.moc"
