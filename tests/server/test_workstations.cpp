// Many workstations on one server: separate processes saving batches of one blend designation at
// the same time through the real batch save, over TCP to the run's private Firebird server.

#include "privateserver.h"
#include "testsupport.h"

#include <QProcess>
#include <QSet>
#include <QtTest>

#include <memory>
#include <vector>

using testsupport::TestDb;

class TestWorkstations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void distinctNumbers_data();
    void distinctNumbers();
    void killedWorkstationLeavesNoPartialRows();
    void heldDesignationGivesOneMessageInTime();
    void missingDesignationIsRefused();

private:
    struct Station
    {
        std::unique_ptr<QProcess> process;
        QStringList lines; // what it printed so far
        QString tag;
    };
    std::vector<Station> startStations(TestDb &db, int n, int count, const QList<int> &holdAt = {},
        const QStringList &extra = {}, int idBlenda = 0);
    static void readLines(Station &s);
    // Waits until the station printed `n` lines starting with `prefix`.
    static bool waitForLines(Station &s, const QString &prefix, int n, int msecs);
    static bool waitForLine(Station &s, const QString &prefix, int msecs)
    {
        return waitForLines(s, prefix, 1, msecs);
    }
    void verifyRows(TestDb &db, const std::vector<Station> &stations);

    int m_idBlend = 0;
    int m_idBlenda = 0;
};

void TestWorkstations::initTestCase()
{
    try {
        testsupport::runServer();
    } catch (const std::exception &e) {
        QFAIL(e.what()); // the reason the run has no server
    }
}

std::vector<TestWorkstations::Station> TestWorkstations::startStations(
    TestDb &db, int n, int count, const QList<int> &holdAt, const QStringList &extra, int idBlenda)
{
    // One recipe of the demo data and its designation.
    dbaccess::Query q(db.connection(),
        "select first 1 ID, IDBLENDA from OD_BLEND where IDBLENDA is not null order by ID");
    q.open();
    if (!q.next())
        qFatal("the demo database has no recipe with a designation");
    m_idBlend = q.value(0).toInt();
    m_idBlenda = q.value(1).toInt();
    q.close();

    std::vector<Station> stations(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        Station &s = stations[size_t(i)];
        s.tag = QString("ws%1").arg(i);
        s.process = std::make_unique<QProcess>();
        QStringList args{db.connectionsFile(), QString::number(count), QString::number(m_idBlend),
            QString::number(idBlenda ? idBlenda : m_idBlenda), s.tag};
        if (i < holdAt.size() && holdAt[i] >= 0)
            args << "--hold-at" << QString::number(holdAt[i]);
        args << extra;
        s.process->setProcessChannelMode(QProcess::SeparateChannels);
        s.process->start(WORKSTATION, args);
    }
    for (Station &s : stations)
        if (!waitForLine(s, "ready", 60000))
            qFatal("workstation %s did not connect: %s", qPrintable(s.tag),
                qPrintable(QString::fromLocal8Bit(s.process->readAllStandardError())));
    // All at once.
    // QProcess writes when asked to wait for it: without that each station would start only
    // when the test waits for it.
    for (Station &s : stations)
        s.process->write("go\n");
    for (Station &s : stations)
        s.process->waitForBytesWritten(10000);
    return stations;
}

void TestWorkstations::readLines(Station &s)
{
    while (s.process->canReadLine())
        s.lines << QString::fromLocal8Bit(s.process->readLine()).trimmed();
}

bool TestWorkstations::waitForLines(Station &s, const QString &prefix, int n, int msecs)
{
    QDeadlineTimer deadline(msecs);
    for (;;) {
        readLines(s);
        int found = 0;
        for (const QString &l : s.lines)
            if (l.startsWith(prefix))
                ++found;
        if (found >= n)
            return true;
        if (deadline.hasExpired() || s.process->state() == QProcess::NotRunning)
            return false;
        s.process->waitForReadyRead(100);
    }
}

// Every batch row of the test is complete, and the designation's numbers are distinct and have
// no gap: a number taken by a save that never committed went to the next save.
void TestWorkstations::verifyRows(TestDb &db, const std::vector<Station> &stations)
{
    QSet<int> reported;
    for (const Station &s : stations)
        for (const QString &l : s.lines)
            if (l.startsWith("saved "))
                reported.insert(l.section(' ', 1, 1).toInt());

    dbaccess::Query rows(db.connection(),
        "select ID, OPIS, BROJ_BATCHA, SIFRA_MAGACINA, SIFRA_DOKUMENTA, SIFRA_KOMITENTA, SIFRA_RADNIKA, "
        "STATUS, AKTIVAN, KONTROLA_KOL, IDBLEND, IDRECEPTURE, VREME, DATUMDPO, UKUPNO_BALA_BATCH "
        "from MG_ZG where OPIS starting with 'ws' order by ID");
    rows.open();
    QSet<int> inDatabase;
    while (rows.next()) {
        const QString what = QString("row %1 (%2)").arg(rows.value(0).toInt()).arg(rows.value(1).toString());
        inDatabase.insert(rows.value(0).toInt());
        QVERIFY2(rows.value(2).toInt() > 0, qPrintable(what));
        QCOMPARE(rows.value(3).toInt(), 10);
        QCOMPARE(rows.value(4).toInt(), 6001);
        QCOMPARE(rows.value(5).toInt(), 0);
        QCOMPARE(rows.value(6).toInt(), 1);
        QCOMPARE(rows.value(7).toInt(), 10);
        QCOMPARE(rows.value(8).toInt(), 1);
        QCOMPARE(rows.value(9).toInt(), 1);
        QCOMPARE(rows.value(10).toInt(), m_idBlend);
        QCOMPARE(rows.value(11).toInt(), m_idBlend);
        QVERIFY2(!rows.value(12).isNull() && !rows.value(13).isNull(), qPrintable(what));
        QCOMPARE(rows.value(14).toDouble(), 40.0);
    }
    rows.close();
    // Each save a workstation reported is there; what is there beyond them was committed by a
    // killed workstation just before it could print.
    for (int id : reported)
        QVERIFY2(inDatabase.contains(id), qPrintable(QString("saved batch %1 is missing").arg(id)));

    const QString of = QString(" from MG_ZG where IDBLENDA = %1").arg(m_idBlenda);
    const int all = db.scalar("select count(*)" + of).toInt();
    const int distinct = db.scalar("select count(distinct BROJ_BATCHA)" + of).toInt();
    QCOMPARE(distinct, all);
    const int lowest = db.scalar(QString("select min(BROJ_BATCHA) from MG_ZG where IDBLENDA = %1 and "
                                         "OPIS starting with 'ws'").arg(m_idBlenda)).toInt();
    const int highest = db.scalar(QString("select max(BROJ_BATCHA) from MG_ZG where IDBLENDA = %1 and "
                                          "OPIS starting with 'ws'").arg(m_idBlenda)).toInt();
    QCOMPARE(highest - lowest + 1, int(inDatabase.size()));
}

void TestWorkstations::distinctNumbers_data()
{
    QTest::addColumn<int>("stations");
    QTest::addColumn<int>("batches");
    QTest::newRow("two workstations") << 2 << 25;
    QTest::newRow("eight workstations") << 8 << 10;
}

void TestWorkstations::distinctNumbers()
{
    QFETCH(int, stations);
    QFETCH(int, batches);
    TestDb db(TestDb::Demo, TestDb::Server);
    std::vector<Station> all = startStations(db, stations, batches);
    for (Station &s : all) {
        QVERIFY2(s.process->waitForFinished(120000), qPrintable(s.tag));
        readLines(s);
        const QString err = QString::fromLocal8Bit(s.process->readAllStandardError());
        QVERIFY2(s.process->exitStatus() == QProcess::NormalExit && s.process->exitCode() == 0,
            qPrintable(s.tag + ": " + err));
        QCOMPARE(s.lines.filter(QRegularExpression("^saved ")).size(), batches);
    }
    verifyRows(db, all);
    QCOMPARE(db.scalar("select count(*) from MG_ZG where OPIS starting with 'ws'").toInt(),
        stations * batches);
}

void TestWorkstations::killedWorkstationLeavesNoPartialRows()
{
    TestDb db(TestDb::Demo, TestDb::Server);
    // Station 0 stops inside its fourth save, holding the numbering lock; station 1 is killed
    // wherever it is after its third save; stations 2 and 3 go on to the end.
    std::vector<Station> all = startStations(db, 4, 10, {3, -1, -1, -1});
    Station &held = all[0];
    Station &any = all[1];
    QVERIFY2(waitForLine(held, "holding", 60000),
        qPrintable(QString::fromLocal8Bit(held.process->readAllStandardError())));
    held.process->kill();
    QVERIFY(held.process->waitForFinished(30000));
    QVERIFY(waitForLines(any, "saved ", 3, 60000));
    any.process->kill();
    QVERIFY(any.process->waitForFinished(30000));
    readLines(any);

    for (size_t i = 2; i < all.size(); ++i) {
        Station &s = all[i];
        QVERIFY2(s.process->waitForFinished(120000), qPrintable(s.tag));
        readLines(s);
        QVERIFY2(s.process->exitCode() == 0,
            qPrintable(QString::fromLocal8Bit(s.process->readAllStandardError())));
        QCOMPARE(s.lines.filter(QRegularExpression("^saved ")).size(), 10);
    }
    // The held save never committed: exactly the three saves before it are there.
    QCOMPARE(db.scalar("select count(*) from MG_ZG where OPIS starting with 'ws0-'").toInt(), 3);
    QCOMPARE(db.scalar("select count(*) from MG_ZG where OPIS = 'ws0-3'").toInt(), 0);
    const int killedSaved = any.lines.filter(QRegularExpression("^saved ")).size();
    const int killedRows = db.scalar("select count(*) from MG_ZG where OPIS starting with 'ws1-'").toInt();
    QVERIFY2(killedRows == killedSaved || killedRows == killedSaved + 1,
        qPrintable(QString("%1 rows, %2 reported").arg(killedRows).arg(killedSaved)));
    verifyRows(db, all);
}

// Another user holds the designation's row in an unfinished transaction: a station's numbered save
// gives its one message within the lock wait and a little more (not once per new try), the message
// says another user is changing the data, and nothing of the batch is written.
void TestWorkstations::heldDesignationGivesOneMessageInTime()
{
    TestDb db(TestDb::Demo, TestDb::Server);
    constexpr int kLockTimeout = 2;
    dbaccess::Connection holder;
    holder.connect(db.config());
    dbaccess::Transaction held(holder, dbaccess::Isolation::RepeatableRead);
    std::vector<Station> all;
    {
        // The designation as startStations picks it.
        dbaccess::Query q(db.connection(),
            "select first 1 IDBLENDA from OD_BLEND where IDBLENDA is not null order by ID");
        q.open();
        QVERIFY(q.next());
        dbaccess::Query lock(holder, QString("update OD_OZNAKA_BLENDA set OPIS = OPIS where ID = %1")
                                         .arg(q.value(0).toInt()));
        lock.exec();
        QCOMPARE(lock.rowsAffected(), 1);
    }
    all = startStations(db, 1, 1, {}, {"--give-up", "--lock-timeout", QString::number(kLockTimeout)});
    Station &s = all[0];
    QVERIFY(s.process->waitForFinished(120000));
    readLines(s);
    const QString err = QString::fromLocal8Bit(s.process->readAllStandardError());
    QCOMPARE(s.process->exitCode(), 4);
    const QStringList refused = s.lines.filter(QRegularExpression("^refused "));
    QCOMPARE(refused.size(), 1);
    const int ms = refused.first().section(' ', 1, 1).toInt();
    QVERIFY2(ms >= kLockTimeout * 1000 - 1200, qPrintable(QString("%1 ms").arg(ms))); // it did wait
    QVERIFY2(ms < (kLockTimeout + 5) * 1000, qPrintable(QString("%1 ms").arg(ms)));
    QCOMPARE(err.count("message: "), 1);
    QVERIFY2(err.contains("Podatak trenutno menja drugi korisnik. Pokušajte ponovo."), qPrintable(err));
    QVERIFY2(!err.contains("istovremeno snima"), qPrintable(err));
    held.rollback();
    QCOMPARE(db.scalar("select count(*) from MG_ZG where OPIS starting with 'ws'").toInt(), 0);
}

// A recipe whose designation has no OD_OZNAKA_BLENDA row: nothing could be locked for its numbering,
// so its batches are refused with our message rather than saved under equal numbers.
void TestWorkstations::missingDesignationIsRefused()
{
    TestDb db(TestDb::Demo, TestDb::Server);
    constexpr int kMissing = 97;
    QCOMPARE(db.scalar(QString("select count(*) from OD_OZNAKA_BLENDA where ID = %1").arg(kMissing)).toInt(), 0);
    std::vector<Station> all = startStations(db, 2, 5, {}, {"--give-up"}, kMissing);
    for (Station &s : all) {
        QVERIFY(s.process->waitForFinished(120000));
        readLines(s);
        const QString err = QString::fromLocal8Bit(s.process->readAllStandardError());
        QCOMPARE(s.process->exitCode(), 4);
        QVERIFY2(err.contains("Oznaka blenda (97) izabrane recepture ne postoji."), qPrintable(err));
    }
    QCOMPARE(db.scalar(QString("select count(*) from MG_ZG where IDBLENDA = %1").arg(kMissing)).toInt(), 0);
}

QTEST_GUILESS_MAIN(TestWorkstations)
#include "test_workstations.moc"
