// Numbered saves, counters and derived values while another workstation holds the row they need, on
// the run's private server: a row held past the lock wait gives one message within that wait and a
// little more; a conflict lost once the other workstation committed is tried again and saved.

#include "IntakeRules.h"
#include "numberedsaves.h"
#include "privateserver.h"
#include "scriptedinteraction.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <thread>

using numberedsaves::Kind;
using testsupport::TestDb;

namespace {
constexpr int kLockTimeout = 2;
const QString kOtherUser = "Podatak trenutno menja drugi korisnik. Pokušajte ponovo.";

dbaccess::ConnectionConfig withLockTimeout(dbaccess::ConnectionConfig cfg)
{
    cfg.lockTimeout = kLockTimeout;
    return cfg;
}

// Runs a statement that takes a row's lock; a selectable procedure runs as its row is fetched.
void runHolding(dbaccess::Connection &con, const QString &sql)
{
    dbaccess::Query q(con, sql);
    if (sql.startsWith("select")) {
        q.open();
        q.next();
    } else {
        q.exec();
    }
}

// Another workstation: holds a row in a transaction of its own until the save under test waits on
// it (a statement of another attachment containing `waitsOn` is running on the server), then
// runs `then` and commits.
class Releaser
{
public:
    Releaser(const dbaccess::ConnectionConfig &cfg, const QString &hold, const QString &waitsOn,
             const QString &then)
    {
        m_thread = std::thread([=, this] {
            try {
                dbaccess::Connection con;
                con.connect(cfg);
                dbaccess::Connection watch;
                watch.connect(cfg);
                dbaccess::Transaction t(con, dbaccess::Isolation::RepeatableRead);
                runHolding(con, hold);
                m_holding = true;
                dbaccess::Query waiting(watch,
                    "select count(*) from MON$STATEMENTS where MON$STATE = 1 and MON$ATTACHMENT_ID <> "
                    "current_connection and MON$SQL_TEXT containing cast(:t as varchar(100))");
                waiting.setParam("t", waitsOn);
                for (;;) {
                    waiting.open();
                    const bool seen = waiting.next() && waiting.value(0).toInt() > 0;
                    waiting.close();
                    if (seen)
                        break;
                    std::this_thread::yield();
                }
                if (!then.isEmpty())
                    dbaccess::Query(con, then).exec();
                t.commit();
            } catch (const std::exception &e) {
                m_error = dbaccess::errorText(e);
                m_holding = true;
            }
        });
        while (!m_holding)
            std::this_thread::yield();
    }
    ~Releaser() { join(); }
    QString join()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_error;
    }

private:
    std::thread m_thread;
    std::atomic<bool> m_holding{false};
    QString m_error;
};
} // namespace

class TestNumberingBounds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void heldRowGivesOneMessageInTime_data();
    void heldRowGivesOneMessageInTime();
    void conflictAfterTheWaitIsSavedAgain();
    void growerCounterOfTwoScales();
    void qualityIndexOfTwoScales();
    void lostToOtherSaversEveryTry_data();
    void lostToOtherSaversEveryTry();
};

void TestNumberingBounds::initTestCase()
{
    try {
        testsupport::runServer();
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
}

void TestNumberingBounds::heldRowGivesOneMessageInTime_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("batch") << int(Kind::Batch);
    QTest::newRow("RS2 case") << int(Kind::Case);
    QTest::newRow("Picking bale") << int(Kind::Bale);
}

// The whole save, its new tries included, ends within LockTimeout and a little more with one message
// that names another user; nothing is written; once the other user is done the same save goes through.
void TestNumberingBounds::heldRowGivesOneMessageInTime()
{
    QFETCH(int, kind);
    TestDb db(TestDb::Demo, TestDb::Server);
    const dbaccess::ConnectionConfig cfg = withLockTimeout(db.config());
    ScriptedInteraction ui;
    dbaccess::Connection station;
    station.connect(cfg);
    numberedsaves::NumberedSave save(Kind(kind), station);
    const QString table = numberedsaves::savedTable(Kind(kind));
    const QString saved = QString("select count(*) from %1 where ID = %2").arg(table).arg(save.id().toInt());
    ui.clear(); // what making the row said (a case without a batch being packed) is not the save's

    dbaccess::Connection holder;
    holder.connect(cfg);
    auto held = std::make_unique<dbaccess::Transaction>(holder, dbaccess::Isolation::RepeatableRead);
    dbaccess::Query hold(holder, numberedsaves::holdingStatement(Kind(kind)));
    hold.exec();
    QVERIFY(hold.rowsAffected() > 0);

    QElapsedTimer took;
    took.start();
    QCOMPARE(save.save(), 1);
    const qint64 ms = took.elapsed();
    QVERIFY2(ms >= kLockTimeout * 1000 - 1200, qPrintable(QString("%1 ms").arg(ms))); // it did wait
    QVERIFY2(ms < (kLockTimeout + 5) * 1000, qPrintable(QString("%1 ms").arg(ms)));
    QVERIFY2(ui.calls().size() == 1, qPrintable(ui.texts().join("; ")));
    QVERIFY2(ui.texts("error").value(0).startsWith("Dokument nije snimljen!! " + kOtherUser),
             qPrintable(ui.texts().join("; ")));
    QCOMPARE(db.scalar(saved).toInt(), 0);

    // The other user is done: the changes were kept, the same save now goes through.
    held->rollback();
    held.reset();
    ui.clear();
    QCOMPARE(save.save(), 0);
    QVERIFY2(ui.calls().empty(), qPrintable(ui.texts().join("; ")));
    QCOMPARE(db.scalar(saved).toInt(), 1);
}

// The other workstation saves a batch of the same designation while this one waits on the lock: the
// lost conflict is tried again at once and the batch takes the number after the other one.
void TestNumberingBounds::conflictAfterTheWaitIsSavedAgain()
{
    TestDb db(TestDb::Demo, TestDb::Server);
    const dbaccess::ConnectionConfig cfg = withLockTimeout(db.config());
    ScriptedInteraction ui;
    dbaccess::Connection station;
    station.connect(cfg);
    numberedsaves::NumberedSave save(Kind::Batch, station);
    const int shown = nextBatchNumber(station, 1);
    Releaser other(cfg, numberedsaves::holdingStatement(Kind::Batch), "OD_OZNAKA_BLENDA",
        QString("insert into MG_ZG (ID, SIFRA_MAGACINA, SIFRA_DOKUMENTA, SIFRA_KOMITENTA, IDBLEND, IDBLENDA, "
                "BROJ_BATCHA, OPIS, DATUMDPO, STATUS) values (gen_id(GEN_MG_ZG_ID, 1), 10, 6001, 0, 1, 1, "
                "%1, 'other', current_date, 10)").arg(shown));
    QCOMPARE(save.save(), 0);
    QCOMPARE(other.join(), QString());
    QVERIFY2(ui.calls().empty(), qPrintable(ui.texts().join("; ")));
    QCOMPARE(db.scalar(QString("select BROJ_BATCHA from MG_ZG where ID = %1").arg(save.id().toInt())).toInt(),
             shown + 1);
    QCOMPARE(db.scalar("select count(*) from MG_ZG where IDBLENDA = 1 and SIFRA_DOKUMENTA = 6001").toInt(),
             db.scalar("select count(distinct BROJ_BATCHA) from MG_ZG where IDBLENDA = 1 "
                       "and SIFRA_DOKUMENTA = 6001").toInt());
}

// Two scales count bales of the same grower: the other scale's count commits while this one waits on
// the counter row; this count is run again and follows it, with no engine text for the operator.
void TestNumberingBounds::growerCounterOfTwoScales()
{
    TestDb db(TestDb::Demo, TestDb::Server);
    const dbaccess::ConnectionConfig cfg = withLockTimeout(db.config());
    const int grower = db.scalar("select first 1 SIFRA_KOMITENTA from TBLKOMITENTI order by 1").toInt();
    db.exec(QString("update or insert into OD_BROJAC_BALE_KOMITENT (SIFRA_KOMITENTA, BROJAC) values (%1, 6) "
                    "matching (SIFRA_KOMITENTA)").arg(grower));
    dbaccess::Connection station;
    station.connect(cfg);
    IntakeRules rules(station, DM_OD ? &DM_OD->cdsPoreklo : nullptr);
    ScannedBale bale;
    bale.kooperantId = grower;
    std::optional<IntakeMessage> due;
    {
        Releaser other(cfg, QString("select BROJAC from OD_BROJAC_BALE(%1)").arg(grower), "OD_BROJAC_BALE", {});
        try {
            due = rules.inspection(bale, 8); // the other scale counts 7, this one 8: due
        } catch (const std::exception &e) {
            QFAIL(qPrintable(dbaccess::errorText(e)));
        }
        QCOMPARE(other.join(), QString());
    }
    QVERIFY(due.has_value());
    QVERIFY2(due->text.contains("Ovo je : 8 bala"), qPrintable(due->text));
    QCOMPARE(db.scalar(QString("select BROJAC from OD_BROJAC_BALE_KOMITENT where SIFRA_KOMITENTA = %1")
                           .arg(grower)).toInt(), 8);

    // Held past the lock wait: our text, within the bound.
    dbaccess::Connection holder;
    holder.connect(cfg);
    dbaccess::Transaction held(holder);
    runHolding(holder, QString("select BROJAC from OD_BROJAC_BALE(%1)").arg(grower));
    QElapsedTimer took;
    took.start();
    QString told;
    try {
        rules.inspection(bale, 8);
    } catch (const std::exception &e) {
        told = dbaccess::errorText(e);
    }
    QVERIFY2(took.elapsed() < (kLockTimeout + 5) * 1000, qPrintable(QString::number(took.elapsed())));
    QVERIFY2(told.startsWith(counterBusyText()), qPrintable(told));
    held.rollback();
}

// Two scales take bales into one batch and both write its quality index: the write that lost the
// conflict is made again once the other committed; the bale's save is not reported as failed.
void TestNumberingBounds::qualityIndexOfTwoScales()
{
    TestDb db(TestDb::Demo, TestDb::Server);
    const dbaccess::ConnectionConfig cfg = withLockTimeout(db.config());
    const int id = db.scalar("select first 1 ID from MG_ZG where SIFRA_DOKUMENTA = 6001 order by ID").toInt();
    dbaccess::Connection station;
    station.connect(cfg);
    dataset::DataSet batch;
    defineOpenedBatch(batch, &station);
    batch.setParam("id", id);
    batch.open();
    QVERIFY(!batch.isEmpty());
    dataset::Provider dsp("MG_ZG");
    QString failed;
    {
        Releaser other(cfg, QString("update MG_ZG set FQI_INDEX = 0.91 where ID = %1").arg(id), "MG_ZG", {});
        failed = saveQualityIndex(station, dsp, batch, 0.97);
        QCOMPARE(other.join(), QString());
    }
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QCOMPARE(db.scalar(QString("select FQI_INDEX from MG_ZG where ID = %1").arg(id)).toDouble(), 0.97);

    // Held past the lock wait: the message is about the index, not a document left unsaved.
    dbaccess::Connection holder;
    holder.connect(cfg);
    dbaccess::Transaction held(holder);
    dbaccess::Query(holder, QString("update MG_ZG set FQI_INDEX = 0.5 where ID = %1").arg(id)).exec();
    QElapsedTimer took;
    took.start();
    failed = saveQualityIndex(station, dsp, batch, 0.99);
    QVERIFY2(took.elapsed() < (kLockTimeout + 5) * 1000, qPrintable(QString::number(took.elapsed())));
    QVERIFY2(failed.startsWith("Greska snimanja!! " + kOtherUser), qPrintable(failed));
    held.rollback();
    QCOMPARE(db.scalar(QString("select FQI_INDEX from MG_ZG where ID = %1").arg(id)).toDouble(), 0.97);
}

void TestNumberingBounds::lostToOtherSaversEveryTry_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("busy");
    QTest::newRow("batch") << int(Kind::Batch) << "OD_OZNAKA_BLENDA" << "OPIS" << "ID" << numberingBusyText();
    QTest::newRow("RS2 case") << int(Kind::Case) << "OD_ETIKETE_GP" << "BERBA" << "ID" << caseNumberingBusyText();
    QTest::newRow("Picking bale") << int(Kind::Bale) << "TSISTEMPODSORTA" << "PICKING" << "PODSORTAID"
                                  << baleNumberingBusyText();
}

// Another saver commits the numbering row just before every try of this one takes it (a trigger
// that writes the row in a transaction of its own): each try loses it to a real update conflict
// until the numbering gives up. The user reads the busy text alone, never the engine's words;
// nothing is written.
void TestNumberingBounds::lostToOtherSaversEveryTry()
{
    QFETCH(int, kind);
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, key);
    QFETCH(QString, busy);
    TestDb db(TestDb::Demo, TestDb::Server);
    const dbaccess::ConnectionConfig cfg = withLockTimeout(db.config());
    db.exec(QString("create trigger T_OTHER_SAVER for %1 before update as begin "
                    "if (rdb$get_context('USER_SESSION', 'OTHER_SAVER') is null) then begin "
                    "rdb$set_context('USER_SESSION', 'OTHER_SAVER', '1'); "
                    "in autonomous transaction do update %1 set %2 = %2 where %3 = old.%3; "
                    "rdb$set_context('USER_SESSION', 'OTHER_SAVER', null); end end")
                .arg(table, column, key));
    ScriptedInteraction ui;
    dbaccess::Connection station;
    station.connect(cfg);
    numberedsaves::NumberedSave save(Kind(kind), station);
    const QString saved = QString("select count(*) from %1 where ID = %2")
                              .arg(numberedsaves::savedTable(Kind(kind)))
                              .arg(save.id().toInt());
    ui.clear();

    QCOMPARE(save.save(), 1);
    QVERIFY2(ui.calls().size() == 1, qPrintable(ui.texts().join("; ")));
    const QString told = ui.texts("error").value(0);
    QCOMPARE(told, busy);
    for (const char *raw : {"deadlock", "update conflicts", "concurrent transaction"})
        QVERIFY2(!told.contains(raw, Qt::CaseInsensitive), qPrintable(told));
    QCOMPARE(db.scalar(saved).toInt(), 0);
}

QTEST_MAIN(TestNumberingBounds)
#include "test_numbering_bounds.moc"
