// A statement that waits for a row another transaction holds, with a wait pump installed: the
// installing thread keeps ticking until the call ends, and what the call returns or throws comes
// back exactly as without the pump.
#include "dbaccess/dbaccess.h"
#include "testsupport.h"

#include <QTest>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <thread>

using namespace dbaccess;
using testsupport::TestDb;

namespace {

// Counts what the pump was asked to do and on which thread.
struct PumpLog
{
    std::thread::id owner = std::this_thread::get_id();
    std::atomic<int> ticks{0};
    std::atomic<int> ticksElsewhere{0};
    std::atomic<int> finished{0};
    std::atomic<int> lastWaited{-1};
    bool ticking = false;    // between the first tick and finished
    bool finishedEarly = false; // finished without a tick before it

    void install()
    {
        setWaitPump({[this](int waited) {
                         if (std::this_thread::get_id() != owner)
                             ++ticksElsewhere;
                         ++ticks;
                         lastWaited = waited;
                         ticking = true;
                     },
                     [this] {
                         if (!ticking)
                             finishedEarly = true;
                         ticking = false;
                         ++finished;
                     }});
    }
    ~PumpLog() { setWaitPump({}); }
};

// The statement's outcome in one line: its result or its error.
struct Outcome
{
    QString result;
    std::optional<DbError> error;
};

Outcome runStatement(Connection &con, const QString &sql, bool inTransaction)
{
    Outcome out;
    try {
        std::optional<Transaction> t;
        if (inTransaction)
            t.emplace(con);
        Query q(con, sql);
        q.exec();
        if (q.columnCount() > 0) {
            QStringList values;
            while (q.next())
                values << q.value(0).toString();
            out.result = values.join(',');
        } else {
            out.result = QString("affected %1").arg(q.rowsAffected());
        }
        if (t)
            t->commit();
    } catch (const DbError &e) {
        out.error = e;
    }
    return out;
}

void prepareTable(TestDb &db)
{
    db.exec("create table T (ID integer not null primary key, KOL integer)");
    db.exec("insert into T values (1, 0)");
    db.exec("create procedure SET_KOL (K integer) returns (OLD integer) as begin "
            "select KOL from T where ID = 1 into :OLD; update T set KOL = :K where ID = 1; end");
}

} // namespace

class TestLockWait : public QObject
{
    Q_OBJECT

private slots:
    void heldRowThroughPump_data();
    void heldRowThroughPump();
    void errorsThroughPump_data();
    void errorsThroughPump();
};

void TestLockWait::heldRowThroughPump_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("inTransaction");
    QTest::addColumn<QString>("result"); // once the holder has committed KOL = 1
    QTest::newRow("update") << "update T set KOL = 2 where ID = 1" << false << "affected 1";
    QTest::newRow("procedure") << "execute procedure SET_KOL(2)" << false << "1";
    QTest::newRow("select with lock") << "select KOL from T where ID = 1 with lock" << true << "1";
    QTest::newRow("execute block")
        << "execute block as begin update T set KOL = 2 where ID = 1; end" << true << "affected 1";
}

void TestLockWait::heldRowThroughPump()
{
    QFETCH(QString, sql);
    QFETCH(bool, inTransaction);
    QFETCH(QString, result);
    TestDb db(TestDb::Empty);
    prepareTable(db);
    // The engine counts lock time-outs in whole seconds: 2 waits at least one, so the caller ticks.
    ConnectionConfig c = db.config();
    c.lockTimeout = 2;
    Connection holder;
    holder.connect(db.config());
    Connection waiter;
    waiter.connect(c);

    auto held = std::make_unique<Transaction>(holder);
    Query hold(holder, "update T set KOL = 1 where ID = 1");
    hold.exec();

    // Without a pump: the error every caller knows.
    const Outcome inline_ = runStatement(waiter, sql, inTransaction);
    QVERIFY(inline_.error);
    QVERIFY2(inline_.error->isLockConflict(), qPrintable(inline_.error->text()));

    PumpLog log;
    log.install();
    const Outcome pumped = runStatement(waiter, sql, inTransaction);
    QVERIFY2(pumped.error, qPrintable(pumped.result));
    QCOMPARE(pumped.error->sqlState(), inline_.error->sqlState());
    QCOMPARE(pumped.error->sqlCode(), inline_.error->sqlCode());
    QCOMPARE(pumped.error->text().section('\n', 0, 0), inline_.error->text().section('\n', 0, 0));
    QVERIFY(!waiter.inTransaction());
    // The caller ticked while the call waited, on its own thread, and heard of the end once.
    QVERIFY(log.ticks > 0);
    QCOMPARE(log.ticksElsewhere.load(), 0);
    QVERIFY(log.lastWaited >= 0);
    QCOMPARE(log.finished.load(), 1);
    QVERIFY(!log.finishedEarly);
    QVERIFY(!log.ticking);

    // Another thread's call is not handed over: it waits inline and the pump never hears of it.
    if (QTest::currentDataTag() == QLatin1String("update")) {
        const int ticksBefore = log.ticks;
        auto elsewhere
            = std::async(std::launch::async, [&] { return runStatement(waiter, sql, inTransaction); });
        const Outcome other = elsewhere.get();
        QVERIFY(other.error && other.error->isLockConflict());
        QCOMPARE(log.ticks.load(), ticksBefore);
        QCOMPARE(log.ticksElsewhere.load(), 0);
    }

    // Once the holder is done the same call goes through and brings its result back.
    held->commit();
    held.reset();
    const Outcome done = runStatement(waiter, sql, inTransaction);
    QVERIFY2(!done.error, qPrintable(done.error ? done.error->text() : QString()));
    QCOMPARE(done.result, result);
    QVERIFY(!waiter.inTransaction());
}

void TestLockWait::errorsThroughPump_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("duplicate key") << "duplicate";
    QTest::newRow("connection lost") << "lost";
}

void TestLockWait::errorsThroughPump()
{
    QFETCH(QString, fault);
    TestDb db(TestDb::Empty);
    prepareTable(db);
    Connection con;
    con.connect(db.config());
    auto attempt = [&] {
        if (fault == "lost") {
            // The attachment ended from outside, as a restarted server would end it.
            Query id(con, "select current_connection from RDB$DATABASE");
            id.open();
            id.next();
            db.exec(QString("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = %1")
                        .arg(id.value(0).toInt64()));
        }
        return runStatement(con, "insert into T values (1, 5)", false);
    };
    const Outcome inline_ = attempt();
    PumpLog log;
    log.install();
    const Outcome pumped = attempt();
    QVERIFY(inline_.error && pumped.error);
    QCOMPARE(pumped.error->sqlState(), inline_.error->sqlState());
    QCOMPARE(pumped.error->sqlCode(), inline_.error->sqlCode());
    if (fault == "lost") {
        QVERIFY2(isConnectionLost(*pumped.error), qPrintable(pumped.error->text()));
        QVERIFY2(pumped.error->text().startsWith(kConnectionLost + "\n\n"), qPrintable(pumped.error->text()));
        // The next action attaches again.
        QCOMPARE(runStatement(con, "update T set KOL = 3 where ID = 1", false).result, QString("affected 1"));
    } else {
        QCOMPARE(pumped.error->text(), inline_.error->text());
    }
    QVERIFY(!con.inTransaction());
}

QTEST_GUILESS_MAIN(TestLockWait)
#include "test_lockwait.moc"
