// A server that fails in ways other than going away: it stops answering (the process suspended), its
// disk is full, it refuses the connection, it has no such database, it will not encrypt. Each time
// the user reads the true cause, nothing of a save is half-written, and the next action works once
// the server is right again. Each test runs a server of its own.

#include "dbaccess/dbaccess.h"
#include "privateserver.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#include <sys/mount.h>
#include <sys/statvfs.h>

using namespace dbaccess;
using testsupport::PrivateServer;

namespace {

// A server of the test's own with a small database: T_ROBA (ID, NAZIV).
struct OwnServer
{
    QTemporaryDir dir{testsupport::tmpDir() + "/faults-XXXXXX"};
    PrivateServer srv{dir.path()};
    QString file;

    bool start(const QString &dataDir = {})
    {
        try {
            srv.start();
        } catch (const std::exception &e) {
            qWarning("%s", e.what());
            return false;
        }
        file = (dataDir.isEmpty() ? srv.dataDir() : dataDir) + "/faults.fdb";
        Connection c;
        ConnectionConfig cfg = srv.config(file);
        cfg.wireCrypt = "Enabled"; // the server may have encryption off
        c.createDatabase(cfg);
        c.execute("create table T_ROBA (ID integer not null primary key, NAZIV varchar(8000))");
        c.disconnect();
        return true;
    }
    ConnectionConfig config(int serverTimeout = 15) const
    {
        ConnectionConfig c = srv.config(file);
        c.serverTimeout = serverTimeout;
        return c;
    }
    int count(const QString &where = "1 = 1") const
    {
        Connection check;
        ConnectionConfig cfg = srv.config(file);
        cfg.wireCrypt = "Enabled";
        check.connect(cfg);
        Query q(check, "select count(*) from T_ROBA where " + where);
        q.open();
        return q.next() ? q.value(0).toInt() : -1;
    }
};

void insert(Connection &con, int id, const QString &text = QStringLiteral("roba"))
{
    Query q(con, "insert into T_ROBA (ID, NAZIV) values (:id, :n)");
    q.setParam("id", id);
    q.setParam("n", text);
    q.exec();
}

std::optional<DbError> attempt(const std::function<void()> &f)
{
    try {
        f();
    } catch (const DbError &e) {
        return e;
    }
    return std::nullopt;
}

// A tmpfs of `bytes` at `dir`; false when this process may not mount.
bool mountTmpfs(const QString &dir, qint64 bytes)
{
    const QByteArray opts = QByteArray("size=") + QByteArray::number(bytes) + ",mode=0777";
    return ::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, opts.constData()) == 0;
}

qint64 freeBytes(const QString &dir)
{
    struct statvfs st;
    if (::statvfs(QFile::encodeName(dir).constData(), &st) != 0)
        return -1;
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

// Fills `dir` with one file up to `leave` bytes of free space.
void fillUp(const QString &file, qint64 leave)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return;
    const QByteArray chunk(64 * 1024, 'x');
    while (freeBytes(QFileInfo(file).absolutePath()) > leave + chunk.size())
        if (f.write(chunk) != chunk.size())
            break;
    f.close();
}

} // namespace

class TestServerFaults : public QObject
{
    Q_OBJECT

private slots:
    void suspendedServer_data();
    void suspendedServer();
    void saveDoesNotGoOnAfterTheLinkWent();
    void fullDisk();
    void attachCauses_data();
    void attachCauses();
    void encryptionNotAgreed();
};

void TestServerFaults::suspendedServer_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("pump"); // the window's wait pump installed, as in the program
    QTest::newRow("insert in a transaction") << "insert" << false;
    QTest::newRow("insert in a transaction, pump") << "insert" << true;
    QTest::newRow("select") << "select" << false;
    QTest::newRow("commit") << "commit" << false;
}

// With ServerTimeout=2 and the server suspended under a save, the save ends with our message within
// the bound and a margin, the connection is outside any transaction, and once the server goes on
// the next save on the same connection works.
void TestServerFaults::suspendedServer()
{
    QFETCH(QString, kind);
    QFETCH(bool, pump);
    OwnServer s;
    QVERIFY2(s.start(), "no private server can run here");
    Connection con;
    con.connect(s.config(2));
    insert(con, 1);
    if (pump)
        setWaitPump({[](int) {}, {}});

    std::optional<Transaction> t;
    if (kind != "select") {
        t.emplace(con);
        insert(con, 2);
    }
    s.srv.suspend();
    QElapsedTimer clock;
    clock.start();
    const std::optional<DbError> e = attempt([&] {
        if (kind == "insert") {
            insert(con, 3);
        } else if (kind == "select") {
            Query q(con, "select count(*) from T_ROBA");
            q.open();
            q.next();
        } else {
            t->commit();
        }
    });
    const qint64 waited = clock.elapsed();
    s.srv.resume();
    t.reset();
    if (pump)
        setWaitPump({});
    QVERIFY2(e, "the call went through with the server suspended");
    QVERIFY2(waited < (2 + 6) * 1000, qPrintable(QString("waited %1 ms").arg(waited)));
    QVERIFY2(e->isNoAnswer(), qPrintable(e->text()));
    QVERIFY2(e->text().startsWith(serverNoAnswerText(2, kind == "commit")), qPrintable(e->text()));
    QVERIFY(!e->text().startsWith(kConnectionLost));
    QVERIFY(!con.inTransaction());

    // The server answers again: the next save on this connection works.
    {
        Transaction again(con);
        insert(con, 10);
        again.commit();
    }
    QCOMPARE(s.count("ID = 10"), 1);
    if (kind == "insert")
        QCOMPARE(s.count("ID in (2, 3)"), 0); // nothing of the save that was cut
}

// A link lost in the middle of a save: the guard's later statements fail rather than run on the new
// attachment outside any transaction, its commit fails, and nothing of the save is in the database.
void TestServerFaults::saveDoesNotGoOnAfterTheLinkWent()
{
    OwnServer s;
    QVERIFY2(s.start(), "no private server can run here");
    Connection con;
    con.connect(s.config());
    {
        Transaction t(con);
        insert(con, 1);
        s.srv.kill();
        s.srv.start();
        const std::optional<DbError> lost = attempt([&] { insert(con, 2); });
        QVERIFY(lost);
        QVERIFY2(lost->text().startsWith(kConnectionLost), qPrintable(lost->text()));
        // The server is back, yet the save does not go on without its transaction.
        const std::optional<DbError> more = attempt([&] { insert(con, 3); });
        QVERIFY2(more, "a statement of the lost transaction ran on another attachment");
        QCOMPARE(more->text(), kTransactionLost);
        const std::optional<DbError> commit = attempt([&] { t.commit(); });
        QVERIFY(commit);
        QCOMPARE(commit->text(), kTransactionLost);
    }
    // A server just restarted may refuse an attach for a moment after its port opens.
    const auto attaches = [&] {
        try {
            Connection c;
            c.connect(s.config());
            return true;
        } catch (const std::exception &) {
            return false;
        }
    };
    QTRY_VERIFY_WITH_TIMEOUT(attaches(), 30000);
    QCOMPARE(s.count(), 0);
    // The guard is gone: the connection works again.
    Transaction t(con);
    insert(con, 4);
    t.commit();
    QCOMPARE(s.count("ID = 4"), 1);
}

// The database on a small disk that fills up: a save says the disk is full, not that the link was
// lost, the connection stays on its attachment, nothing of the save is written, and once there is
// room the same connection saves.
void TestServerFaults::fullDisk()
{
    QTemporaryDir disk(testsupport::tmpDir() + "/disk-XXXXXX");
    if (!mountTmpfs(disk.path(), 24 * 1024 * 1024))
        QSKIP("mounting a tmpfs is not permitted here (needs root or CAP_SYS_ADMIN); the full disk "
              "cannot be made");
    struct Unmount
    {
        QString dir;
        ~Unmount() { ::umount2(QFile::encodeName(dir).constData(), MNT_DETACH); }
    } unmount{disk.path()};
    OwnServer s;
    QVERIFY2(s.start(disk.path()), "no private server can run here");
    Connection con;
    con.connect(s.config());
    insert(con, 1);

    const QString filler = disk.path() + "/filler";
    fillUp(filler, 256 * 1024);
    const QString page(7000, QLatin1Char('d'));
    std::optional<DbError> full;
    int id = 100;
    for (; id < 2000 && !full; ++id)
        full = attempt([&] { insert(con, id, page); });
    QVERIFY2(full, "the disk never filled up");
    QVERIFY2(full->text().startsWith(kServerDiskFull), qPrintable(full->text()));
    QVERIFY(!isConnectionLost(*full));
    const int kept = s.count();

    // A save of several rows in one transaction: refused whole.
    const std::optional<DbError> save = attempt([&] {
        Transaction t(con);
        for (int i = 0; i < 5; ++i)
            insert(con, 5000 + i, page);
        t.commit();
    });
    QVERIFY2(save, "a save went through on a full disk");
    QVERIFY2(save->text().startsWith(kServerDiskFull), qPrintable(save->text()));
    QVERIFY(!con.inTransaction());
    QCOMPARE(s.count("ID >= 5000"), 0);
    QCOMPARE(s.count(), kept);

    // Room again: the same connection saves.
    QVERIFY(QFile::remove(filler));
    Transaction t(con);
    for (int i = 0; i < 5; ++i)
        insert(con, 5000 + i, page);
    t.commit();
    QCOMPARE(s.count("ID >= 5000"), 5);
}

void TestServerFaults::attachCauses_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("says");
    QTest::newRow("no such database file") << "file" << "ne postoji: na serveru nema te datoteke";
    QTest::newRow("port refused") << "port" << "Server baze odbija vezu";
}

// A failed attach names its cause at once, not a server that does not answer.
void TestServerFaults::attachCauses()
{
    QFETCH(QString, what);
    QFETCH(QString, says);
    OwnServer s;
    QVERIFY2(s.start(), "no private server can run here");
    ConnectionConfig cfg = s.config();
    if (what == "file") {
        cfg.database = s.srv.databaseAddress(s.srv.dataDir() + "/nema.fdb");
    } else {
        const int port = s.srv.port();
        s.srv.stop();
        cfg.database = QString("127.0.0.1/%1:%2").arg(port).arg(s.file);
    }
    Connection con;
    const std::optional<DbError> e = attempt([&] { con.connect(cfg); });
    QVERIFY(e);
    QStringList codes;
    for (qint64 c : e->codes())
        codes << QString::number(c);
    QVERIFY2(e->text().contains(says), qPrintable(e->text() + " / " + codes.join(',') + " os "
                                                  + QString::number(e->osError())));
    QVERIFY2(!e->text().contains("ne javlja"), qPrintable(e->text()));
}

// A server with encryption off: WireCrypt=Required is told in our words with the setting named, and
// vesk-initdb takes WireCrypt from its named connection, so Enabled works with that server.
void TestServerFaults::encryptionNotAgreed()
{
    OwnServer s;
    s.srv.setExtraConfig("WireCrypt = Disabled");
    QVERIFY2(s.start(), "no private server can run here");
    ConnectionConfig cfg = s.config();
    cfg.wireCrypt = "Required";
    Connection con;
    const std::optional<DbError> e = attempt([&] { con.connect(cfg); });
    QVERIFY(e);
    QVERIFY2(e->text().contains("ne šifruje vezu") && e->text().contains("WireCrypt=Required"),
             qPrintable(e->text()));

    cfg.wireCrypt = "Enabled";
    const QString ini = s.dir.filePath("enabled.ini");
    ConnectionConfig::save(cfg, ini);
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VESK_CONNECTIONS", ini);
    env.remove("ISC_USER");
    env.remove("ISC_PASSWORD");
    tool.setProcessEnvironment(env);
    tool.start(VESK_INITDB_TOOL, {"--check", "--connection", "T_QUOZ"});
    QVERIFY(tool.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(tool.readAllStandardOutput() + tool.readAllStandardError());
    // The small database lacks the plant's tables: the check ran, it did not fail on the link.
    QVERIFY2(!out.contains("encryption") && !out.contains("šifr"), qPrintable(out));
    QVERIFY2(out.contains("table MG_ZG"), qPrintable(out));
}

QTEST_GUILESS_MAIN(TestServerFaults)
#include "test_server_faults.moc"
