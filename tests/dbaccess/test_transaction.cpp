// The transaction guard against a real embedded database: whatever ends the guarded work, no rows and
// no transaction are left behind, and the connection goes on working.
#include "dbaccess/dbaccess.h"
#include "testsupport.h"

#include <QTest>

#include <stdexcept>

using namespace dbaccess;
using testsupport::TestDb;

namespace {
// A commit the server refuses: the trigger runs at every commit and raises while the committing
// transaction holds a row with a negative ID (other transactions do not see that row).
const char *kFixture[] = {
    "create table T (ID integer not null primary key)",
    "create exception E_COMMIT 'commit refused'",
    "create trigger T_COMMIT on transaction commit as begin "
    "if (exists(select 1 from T where ID < 0)) then exception E_COMMIT 'Nema mesta na disku (proba)'; end",
};

void insert(Connection &con, int id)
{
    Query q(con, "insert into T values (:id)");
    q.setParam("id", id);
    q.exec();
}
} // namespace

class TestTransaction : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void leavesNothing_data();
    void leavesNothing();
    void commitKeeps();
    void chosenIsolation();
    void secondGuardIsRefused();
    void endsOnlyItsOwnTransaction();

private:
    int rowsSeenByOthers() { return m_db->scalar("select count(*) from T").toInt(); }
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<Connection> m_con; // the guarded one; m_db's own connection reads back
};

void TestTransaction::init()
{
    m_db = std::make_unique<TestDb>(TestDb::Empty);
    for (const char *sql : kFixture)
        m_db->exec(sql);
    m_con = std::make_unique<Connection>();
    m_con->connect(m_db->config());
}

void TestTransaction::cleanup()
{
    m_con.reset();
    m_db.reset();
}

void TestTransaction::leavesNothing_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("isolation");
    QTest::newRow("exception before commit") << "throw" << int(Isolation::RepeatableRead);
    QTest::newRow("server error before commit") << "statement" << int(Isolation::ReadCommitted);
    QTest::newRow("commit refused by the server") << "commit" << int(Isolation::RepeatableRead);
    QTest::newRow("commit refused, read committed") << "commit" << int(Isolation::ReadCommitted);
    QTest::newRow("explicit rollback") << "rollback" << int(Isolation::ReadCommitted);
    QTest::newRow("left without commit") << "scope" << int(Isolation::RepeatableRead);
}

void TestTransaction::leavesNothing()
{
    QFETCH(QString, end);
    QFETCH(int, isolation);
    QString error;
    try {
        Transaction t(*m_con, Isolation(isolation));
        QVERIFY(t.isActive());
        QVERIFY(m_con->inTransaction());
        insert(*m_con, 1);
        insert(*m_con, 2);
        if (end == "throw")
            throw std::runtime_error("prekid");
        if (end == "statement")
            insert(*m_con, 1); // duplicate key
        if (end == "commit") {
            insert(*m_con, -1);
            try {
                t.commit();
            } catch (const DbError &) {
                // The guard is over and so is the transaction, before the error leaves.
                QVERIFY(!t.isActive());
                QVERIFY(!m_con->inTransaction());
                throw;
            }
            QFAIL("the commit went through");
        }
        if (end == "rollback") {
            t.rollback();
            QVERIFY(!t.isActive());
            QVERIFY(!m_con->inTransaction());
        }
    } catch (const DbError &e) {
        error = e.text();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    QVERIFY(!m_con->inTransaction());
    QCOMPARE(rowsSeenByOthers(), 0);
    if (end == "throw")
        QCOMPARE(error, QString("prekid"));
    if (end == "statement")
        QVERIFY2(error.contains("violation of PRIMARY or UNIQUE KEY constraint"), qPrintable(error));
    if (end == "commit")
        QVERIFY2(error.contains("Nema mesta na disku (proba)"), qPrintable(error));
    if (end == "rollback" || end == "scope")
        QVERIFY2(error.isEmpty(), qPrintable(error));
    // The same connection writes again at once.
    Transaction again(*m_con);
    insert(*m_con, 3);
    again.commit();
    QCOMPARE(rowsSeenByOthers(), 1);
}

void TestTransaction::commitKeeps()
{
    {
        Transaction t(*m_con, Isolation::RepeatableRead);
        insert(*m_con, 1);
        QCOMPARE(rowsSeenByOthers(), 0); // not before the commit
        t.commit();
        QVERIFY(!t.isActive());
        QVERIFY(!m_con->inTransaction());
        QCOMPARE(rowsSeenByOthers(), 1);
        // A second commit has nothing to commit.
        QVERIFY_THROWS_EXCEPTION(DbError, t.commit());
    }
    QCOMPARE(rowsSeenByOthers(), 1);
}

void TestTransaction::chosenIsolation()
{
    insert(m_db->connection(), 1);
    auto seen = [&] {
        Query q(*m_con, "select count(*) from T");
        q.open();
        q.next();
        return q.value(0).toInt();
    };
    {
        Transaction snapshot(*m_con, Isolation::RepeatableRead);
        QCOMPARE(seen(), 1);
        insert(m_db->connection(), 2);
        QCOMPARE(seen(), 1); // a snapshot keeps what it saw
    }
    {
        Transaction current(*m_con, Isolation::ReadCommitted);
        QCOMPARE(seen(), 2);
        insert(m_db->connection(), 3);
        QCOMPARE(seen(), 3);
    }
}

void TestTransaction::secondGuardIsRefused()
{
    Transaction first(*m_con);
    insert(*m_con, 1);
    QVERIFY_THROWS_EXCEPTION(DbError, [&] { Transaction second(*m_con); }());
    // The refused one ended nothing of the first.
    QVERIFY(first.isActive());
    first.commit();
    QCOMPARE(rowsSeenByOthers(), 1);
}

void TestTransaction::endsOnlyItsOwnTransaction()
{
    {
        Transaction guard(*m_con);
        insert(*m_con, 1);
        // Someone ended it by hand and began another one.
        m_con->rollback();
        QVERIFY(!guard.isActive());
        m_con->startTransaction(Isolation::ReadCommitted);
        insert(*m_con, 2);
    }
    QVERIFY(m_con->inTransaction()); // that one is its owner's to end
    m_con->commit();
    QCOMPARE(m_db->scalar("select list(ID) from T").toString(), QString("2"));
}

QTEST_MAIN(TestTransaction)
#include "test_transaction.moc"
