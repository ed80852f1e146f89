// Bounded waits and refused input of the Firebird layer: an attach to a server that never answers, a
// row another transaction holds, text too long for its place, and the settings that govern them.
#include "dbaccess/dbaccess.h"
#include "testsupport.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace dbaccess;
using testsupport::TestDb;

namespace {

// A TCP port that accepts every connection and never sends a byte: a server that hangs.
class SilentListener
{
public:
    // The port is listening before the constructor returns, so a client may connect at once.
    // Throws if the socket cannot be made, bound or set to listen.
    SilentListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free one, so parallel runs do not collide; getsockname
        // then tells which it was.
        a.sin_port = 0;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0
            || ::listen(m_fd, 8) != 0)
            throw std::runtime_error("cannot listen on loopback");
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        // Started last, because run() polls the descriptor set up above.
        m_thread = std::thread([this] { run(); });
    }
    ~SilentListener()
    {
        // The order matters: run() uses the listening socket until it sees the flag, so the thread
        // is joined before any descriptor is closed. That takes about 50 ms at most, the length of
        // one poll.
        m_stop = true;
        m_thread.join();
        closeClients();
        ::close(m_fd);
    }
    int port() const { return m_port; }
    int accepted() const { return m_accepted; }
    // Lets a client that still waits see the end of its connection.
    void closeClients()
    {
        // The accepting thread may be adding a client at this moment.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int c : m_clients)
            ::close(c);
        // The destructor calls this again; with the list emptied, no descriptor is closed twice.
        m_clients.clear();
    }

private:
    void run()
    {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            // The short timeout brings the loop back to m_stop even when nobody connects. A
            // timeout and an error both just start another round.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                continue;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_clients.push_back(c); // held open, never answered
            ++m_accepted;
        }
    }
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    // Written by the accepting thread and read by the test, hence atomic.
    std::atomic<int> m_accepted{0};
    std::mutex m_mutex;
    std::vector<int> m_clients;
    std::thread m_thread;
};

QString writeIni(const QTemporaryDir &dir, const QString &body, QFile::Permissions perms)
{
    const QString path = dir.path() + "/connections.ini";
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(body.toUtf8());
    f.close();
    // Set explicitly after writing, so that the rights under test do not depend on the umask of
    // whoever runs the tests.
    QFile::setPermissions(path, perms);
    return path;
}

const QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
const QFile::Permissions kWorldReadable = kOwnerOnly | QFile::ReadGroup | QFile::ReadOther;

} // namespace

class TestLimits : public QObject
{
    Q_OBJECT

private slots:
    void silentServer();
    void settings_data();
    void settings();
    void wireCryptOnEmbedded();
    void exposedPassword_data();
    void exposedPassword();
    void lockWaitIsBounded_data();
    void lockWaitIsBounded();
    void longText_data();
    void longText();
    void longTextIntoBlob();
};

void TestLimits::silentServer()
{
    SilentListener server;
    ConnectionConfig c;
    // Host, slash, port, colon, path: the form in which Firebird takes a server on a port other
    // than the usual one.
    c.database = QString("127.0.0.1/%1:/srv/vesk/plant.fdb").arg(server.port());
    c.userName = "VESK";
    c.password = "ne-sme-da-se-vidi";
    // Differs from the default of 10, so the limit quoted in the error text shows whether this
    // setting was used.
    c.connectTimeout = 2;
    // On a thread of its own, so that a hanging attach fails this test instead of holding the run.
    auto attach = std::async(std::launch::async, [&c]() -> QString {
        Connection con;
        try {
            con.connect(c);
            return "attached";
        } catch (const DbError &e) {
            return e.text();
        }
    });
    // Two minutes is only the rescue limit for a hanging attach; the elapsed time itself is not
    // measured.
    if (attach.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
        server.closeClients(); // ends the wait, so the thread can be joined
        attach.wait();
        QFAIL("the attach waited past any bound on a server that never answers");
    }
    const QString text = attach.get();
    QVERIFY(server.accepted() >= 1); // the connection was taken, then left unanswered
    QVERIFY2(text.startsWith("Server baze se ne javlja: veza sa " + c.database), qPrintable(text));
    // The 2 is connectTimeout from above.
    QVERIFY2(text.contains("najviše 2 s"), qPrintable(text));
    // The password is set in the configuration but must not appear in the message.
    QVERIFY(!text.contains(c.password)); 
}

void TestLimits::settings_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("connectTimeout");
    QTest::addColumn<int>("lockTimeout");
    QTest::addColumn<QString>("wireCrypt");
    // With none of the three keys in the file, both timeouts are 10 seconds and encryption is
    // required.
    QTest::newRow("defaults") << "" << true << 10 << 10 << "Required";
    // A lock timeout of 0 is a valid value and must not be replaced by the default. The mode is
    // accepted in any case and comes back in its standard spelling, disabled as Disabled.
    QTest::newRow("set") << "ConnectTimeout=3\nLockTimeout=0\nWireCrypt=disabled\n" << true << 3 << 0
                         << "Disabled";
    QTest::newRow("enabled") << "WireCrypt=Enabled\n" << true << 10 << 10 << "Enabled";
    // In the rows marked false the values after it are fillers; settings() returns before it would
    // compare them.
    QTest::newRow("timeout not a number") << "LockTimeout=deset\n" << false << 0 << 0 << "";
    QTest::newRow("negative timeout") << "ConnectTimeout=-1\n" << false << 0 << 0 << "";
    QTest::newRow("unknown crypt") << "WireCrypt=Maybe\n" << false << 0 << 0 << "";
}

void TestLimits::settings()
{
    QFETCH(QString, keys);
    QFETCH(bool, valid);
    QTemporaryDir dir;
    const QString ini = writeIni(dir, "[T_QUOZ]\nDatabase=/tmp/x.fdb\n" + keys, kOwnerOnly);
    if (!valid) {
        try {
            ConnectionConfig::load("T_QUOZ", ini);
            QFAIL("a wrong value was taken");
        } catch (const DbError &e) {
            // The message must name the wrong key. The part before the first equals sign is that
            // name, LockTimeout for "LockTimeout=deset".
            QVERIFY2(e.text().contains(keys.section('=', 0, 0)), qPrintable(e.text()));
        }
        return;
    }
    const ConnectionConfig c = ConnectionConfig::load("T_QUOZ", ini);
    // QTEST compares with the column of that name in the current data row.
    QTEST(c.connectTimeout, "connectTimeout");
    QTEST(c.lockTimeout, "lockTimeout");
    QTEST(c.wireCrypt, "wireCrypt");
    // What save writes, load reads back.
    const QString again = dir.path() + "/again.ini";
    // The defaults row goes through here as well, so values that were not in the first file must
    // also survive saving and loading.
    ConnectionConfig::save(c, again);
    const ConnectionConfig r = ConnectionConfig::load("T_QUOZ", again);
    QCOMPARE(r.connectTimeout, c.connectTimeout);
    QCOMPARE(r.lockTimeout, c.lockTimeout);
    QCOMPARE(r.wireCrypt, c.wireCrypt);
}

void TestLimits::wireCryptOnEmbedded()
{
    // The setting travels in every attach; an embedded file has no wire and must still open.
    TestDb db(TestDb::Empty);
    for (const char *mode : {"Required", "Enabled", "Disabled"}) {
        // A fresh copy of the configuration each time, so the three attachments differ only in the
        // mode.
        ConnectionConfig c = db.config();
        c.wireCrypt = mode;
        Connection con;
        con.connect(c);
        Query q(con, "select 1 from RDB$DATABASE");
        q.open();
        // The mode serves as the failure message, which tells which of the three did not open.
        QVERIFY2(q.next(), mode);
    }
}

void TestLimits::exposedPassword_data()
{
    QTest::addColumn<QString>("body");
    // The rights are carried as a plain int and turned back into QFile::Permissions in the test.
    QTest::addColumn<int>("perms");
    QTest::addColumn<bool>("reported");
    const QString withPassword = "[T_QUOZ]\nDatabase=plant:/db/plant.fdb\nUser_Name=VESK\nPassword=tajna\n";
    const QString without = "[T_QUOZ]\nDatabase=plant:/db/plant.fdb\nUser_Name=VESK\nPassword=\n";
    QTest::newRow("password, owner only") << withPassword << int(kOwnerOnly) << false;
    QTest::newRow("password, readable by all") << withPassword << int(kWorldReadable) << true;
    // Read access for the group alone is enough for a report.
    QTest::newRow("password, readable by the group")
        << withPassword << int(kOwnerOnly | QFile::ReadGroup) << true;
    // Password= is present but empty, so open rights on the file give nothing away.
    QTest::newRow("no password, readable by all") << without << int(kWorldReadable) << false;
    // The first section has an empty password and only the second a real one. The check is given
    // just the path, so it must look beyond the first section.
    QTest::newRow("password in a second section")
        << without + "[DRUGA]\nDatabase=x\nPassword=tajna\n" << int(kWorldReadable) << true;
}

void TestLimits::exposedPassword()
{
    QFETCH(QString, body);
    QFETCH(int, perms);
    QFETCH(bool, reported);
    QTemporaryDir dir;
    const QString ini = writeIni(dir, body, QFile::Permissions(perms));
    const QString problem = ConnectionConfig::permissionProblem(ini);
    QCOMPARE(!problem.isEmpty(), reported);
    if (reported) {
        // The message has to name the file and the command that corrects its rights, and must not
        // quote the password itself.
        QVERIFY2(problem.contains(ini) && problem.contains("chmod 600"), qPrintable(problem));
        QVERIFY(!problem.contains("tajna"));
    }
    // A file that does not exist is no permission problem, so the answer is empty.
    QVERIFY(ConnectionConfig::permissionProblem(dir.path() + "/nema.ini").isEmpty());
}

void TestLimits::lockWaitIsBounded_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("auto-commit statement") << "auto";
    QTest::newRow("read committed transaction") << "rc";
    QTest::newRow("repeatable read transaction") << "rr";
}

void TestLimits::lockWaitIsBounded()
{
    QFETCH(QString, how);
    // Two attachments in one process: the engine's locks hold between them as between workstations.
    TestDb db(TestDb::Empty);
    db.exec("create table T (ID integer not null primary key, KOL integer)");
    db.exec("insert into T values (1, 0)");
    ConnectionConfig c = db.config();
    // Only the waiting connection gets the short limit; the holder keeps the configuration's own.
    c.lockTimeout = 1;
    Connection holder;
    holder.connect(db.config());
    Connection waiter;
    waiter.connect(c);

    // Runs the same update in one of three ways. For "auto" the optional stays empty and the
    // statement commits itself; otherwise a transaction of the chosen isolation surrounds it. When
    // exec throws, the Transaction is destroyed on the way out, and the check on
    // waiter.inTransaction() below relies on it ending there.
    auto update = [&](int kol) {
        std::optional<Transaction> t;
        if (how != "auto")
            t.emplace(waiter, how == "rc" ? Isolation::ReadCommitted : Isolation::RepeatableRead);
        Query q(waiter, "update T set KOL = :k where ID = 1");
        q.setParam("k", kol);
        q.exec();
        if (t)
            t->commit();
    };

    {
        // The update below stays uncommitted, so its row remains locked until this transaction is
        // committed or rolled back.
        Transaction held(holder);
        Query q(holder, "update T set KOL = 1 where ID = 1");
        q.exec();
        // The waiting statement on a thread of its own: should it wait without bound, the holder lets
        // go after a generous deadline and the test fails instead of hanging.
        auto waited = std::async(std::launch::async, [&]() -> QString {
            try {
                update(2);
                return "saved";
            } catch (const DbError &e) {
                // An empty text stands for the one expected outcome, a lock conflict. Any other
                // error, or "saved", reaches the check below as readable text.
                return e.isLockConflict() ? QString() : e.sqlState() + " " + e.text();
            }
        });
        // The waiter should give up after about 1 second, so 60 leaves ample room for a slow
        // machine.
        if (waited.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            held.rollback();
            waited.wait();
            QFAIL("the statement waited past any bound for a held row");
        }
        const QString outcome = waited.get();
        QVERIFY2(outcome.isEmpty(), qPrintable("not a lock conflict: " + outcome));
        QVERIFY(!waiter.inTransaction());
        // Committed only after the waiter's outcome is known, so that the conflict cannot be
        // dissolved early. KOL is now 1.
        held.commit();
    }
    // Once the holder is done the same statement goes through.
    update(2);
    // The holder left 1, so 2 proves that the repeated update was stored. It also works as
    // repeatable read, because update() begins a new transaction whose snapshot already includes
    // the holder's commit.
    QCOMPARE(db.scalar("select KOL from T where ID = 1").toInt(), 2);
}

void TestLimits::longText_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("text");
    // The message is the expected beginning of the error text, with the parameter name in upper
    // case.
    QTest::addColumn<QString>("message");
    // Two bytes hold a text's length in the message: 65,536 bytes once went out as length 0.
    QTest::newRow("past the length field, into a long column")
        << "insert into T (ID, NAZIV) values (2, :naziv)" << QString(65536, 'a')
        << "Tekst za parametar NAZIV je predugačak (najviše 8000 znakova).";
    // 40,000 characters would fit the two-byte length, but each takes two bytes in UTF-8, which
    // makes 80,000. The limit reported is still the column's, in characters.
    QTest::newRow("past the length field, multi-byte")
        << "insert into T (ID, NAZIV) values (2, :naziv)" << QString(40000, QChar(0x010D)) // č
        << "Tekst za parametar NAZIV je predugačak (najviše 8000 znakova).";
    // A test for null gives the parameter no column to take a length from, so what remains is the
    // limit of the length field, counted in bytes.
    QTest::newRow("past the length field, untyped place")
        << "insert into T (ID, NAZIV) select 2, 'x' from RDB$DATABASE where :naziv is not null"
        << QString(70000, 'a') << "Tekst za parametar NAZIV je predugačak (najviše 65535 bajtova).";
    // One character over the limit, and far below the length field's.
    QTest::newRow("longer than the column")
        << "insert into T (ID, NAZIV) values (2, :naziv)" << QString(8001, 'a')
        << "Tekst za parametar NAZIV je predugačak (najviše 8000 znakova).";
    // The cast sets the limit here, not the 8000 characters of the column searched.
    QTest::newRow("search longer than its cast")
        << "select count(*) from T where NAZIV containing cast(:opis as varchar(100))" << QString(101, 'x')
        << "Tekst za parametar OPIS je predugačak (najviše 100 znakova).";
}

void TestLimits::longText()
{
    QFETCH(QString, sql);
    QFETCH(QString, text);
    QFETCH(QString, message);
    TestDb db(TestDb::Empty);
    db.exec("create table T (ID integer not null primary key, NAZIV varchar(8000))");
    db.exec("insert into T values (1, 'prvi')");
    Query q(db.connection(), sql);
    // The rows use different parameter names, so the name is taken from the statement; each has
    // just one.
    q.setParam(q.paramNames().first(), text);
    try {
        q.exec();
        QFAIL("a text too long for its place was taken");
    } catch (const DbError &e) {
        // Only the beginning is compared, since more may follow, and a failure prints no more than
        // 300 characters.
        QVERIFY2(e.text().startsWith(message), qPrintable(e.text().left(300)));
        // The standard state for text cut off on the right, the same for every row.
        QCOMPARE(e.sqlState(), QString("22001"));
    }
    QVERIFY(!db.connection().inTransaction());
    // Only the row inserted at the start is there, so nothing was stored in shortened form.
    QCOMPARE(db.scalar("select count(*) from T").toInt(), 1);
    // What fits goes through whole.
    const QString fits = text.left(message.contains("100 ") ? 100 : 8000);
    q.setParam(q.paramNames().first(), fits);
    q.exec();
    // The select stores nothing, and the untyped statement inserts a fixed 'x', so only the plain
    // inserts have a text to compare.
    if (sql.startsWith("insert") && !sql.contains("is not null"))
        QCOMPARE(db.scalar("select NAZIV from T where ID = 2").toString(), fits);
}

void TestLimits::longTextIntoBlob()
{
    TestDb db(TestDb::Empty);
    db.exec("create table T (ID integer not null primary key, NAPOMENA blob sub_type text)");
    // A blob segment holds at most 65,535 bytes, so this text needs at least four. That number is
    // odd, so a cut there falls in the middle of a two-byte character: 32,767 of them fill 65,534
    // bytes. The pieces must therefore be joined as bytes before they are decoded.
    const QString text = QString(50000, QChar(0x010D)) + QString(100000, 'a'); // 200,000 bytes
    Query ins(db.connection(), "insert into T values (1, :napomena)");
    ins.setParam("napomena", text);
    ins.exec();
    QCOMPARE(db.scalar("select NAPOMENA from T where ID = 1").toString(), text);
}

QTEST_GUILESS_MAIN(TestLimits)
#include "test_limits.moc"
