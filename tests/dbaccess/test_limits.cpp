// Bounded waits and refused input of the Firebird layer: an attach to a server that never answers, a
// row another transaction holds, text too long for its place, and the settings that govern them.
#include "dbaccess/dbaccess.h"
#include "testsupport.h"

#include <QDir>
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
#include <sys/stat.h>
#include <unistd.h>

using namespace dbaccess;
using testsupport::TestDb;

namespace {

// A TCP port that accepts every connection and never sends a byte: a server that hangs.
class SilentListener
{
public:
    // Everything up to listen is done before the thread starts, so a client can connect as soon as
    // the constructor returns, even if run() has not yet begun to poll.
    SilentListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port, so tests running side by side do not collide.
        a.sin_port = 0;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0
            || ::listen(m_fd, 8) != 0)
            throw std::runtime_error("cannot listen on loopback");
        // The port chosen is known after bind only, and getsockname writes it into the same
        // address, in network byte order.
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~SilentListener()
    {
        // The order matters: the flag ends run(), join waits for it (the poll wakes within 50 ms),
        // and then no thread is left that could add a client or use the listening socket while
        // both are closed.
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
        // run() may be adding a client at this moment: attachToSilent calls this while the accept
        // thread is alive.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int c : m_clients)
            ::close(c);
        // The destructor closes clients again. Without the clear it would close the same numbers
        // twice, and by then they could belong to other open files of the process.
        m_clients.clear();
    }

private:
    void run()
    {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            // The wait is cut into 50 ms pieces so that m_stop is seen. A blocking accept would
            // sit there without a client and the destructor's join would not return.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                continue;
            // Taken after accept, so that closeClients is not kept waiting while this thread waits
            // for a connection.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_clients.push_back(c); // held open, never answered
            ++m_accepted;
        }
    }
    int m_fd = -1;
    int m_port = 0;
    // Atomic because the test's thread and the accept thread touch these two without the mutex.
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::mutex m_mutex;
    std::vector<int> m_clients;
    std::thread m_thread;
};

// Replaces any earlier file of that name in the directory. The permissions are set on the finished
// file, so the umask of the user running the tests has no say in them.
QString writeIni(const QTemporaryDir &dir, const QString &body, QFile::Permissions perms)
{
    const QString path = dir.path() + "/connections.ini";
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(body.toUtf8());
    f.close();
    QFile::setPermissions(path, perms);
    return path;
}

// 0600 and 0644 in the terms of chmod. permissionProblem is expected to accept the first for a
// file with a password and to report the second.
const QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
const QFile::Permissions kWorldReadable = kOwnerOnly | QFile::ReadGroup | QFile::ReadOther;

} // namespace

class TestLimits : public QObject
{
    Q_OBJECT

private slots:
    void silentServer();
    void silentServerWithTimeoutFromFile();
    void settings_data();
    void settings();
    void unusableSettings_data();
    void unusableSettings();
    void badDatabaseFile_data();
    void badDatabaseFile();
    void wireCryptOnEmbedded();
    void exposedPassword_data();
    void exposedPassword();
    void lockWaitIsBounded_data();
    void lockWaitIsBounded();
    void longText_data();
    void longText();
    void longTextIntoBlob();
};

// Attaches on a thread of its own, so that a hanging attach fails the test instead of holding the
// run: the error's text, "attached", or an empty text when it waited past any bound.
static QString attachToSilent(SilentListener &server, const ConnectionConfig &c)
{
    // launch::async forces a real thread; the default policy may defer the call until get(), and
    // wait_for would then not see it become ready. The config is captured by reference, which
    // holds because both ways out of this function wait for the thread.
    auto attach = std::async(std::launch::async, [&c]() -> QString {
        Connection con;
        try {
            con.connect(c);
            return "attached";
        } catch (const DbError &e) {
            return e.text();
        }
    });
    // 120 s is twice the longest connect timeout the settings tables let through (60 s), so
    // running into it means that the timeout did not work.
    if (attach.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
        server.closeClients(); // ends the wait, so the thread can be joined
        attach.wait();
        return {};
    }
    // Ready by now, so this does not wait. The lambda turned a DbError into text, so a refused
    // attach comes back as a value.
    return attach.get();
}

void TestLimits::silentServer()
{
    SilentListener server;
    ConnectionConfig c;
    c.database = QString("127.0.0.1/%1:/srv/vesk/plant.fdb").arg(server.port());
    c.userName = "VESK";
    c.password = "ne-sme-da-se-vidi";
    // Short to keep the test quick, and unlike the default of 10, so the "2 s" looked for below
    // proves that this setting was the one used.
    c.connectTimeout = 2;
    const QString text = attachToSilent(server, c);
    QVERIFY2(!text.isEmpty(), "the attach waited past any bound on a server that never answers");
    QVERIFY(server.accepted() >= 1); // the connection was taken, then left unanswered
    QVERIFY2(text.startsWith("Server baze se ne javlja: veza sa " + c.database), qPrintable(text));
    QVERIFY2(text.contains("najviše 2 s"), qPrintable(text));
    // The message is meant for the user's screen: it names the database but must not carry the
    // password.
    QVERIFY(!text.contains(c.password)); 
}

void TestLimits::silentServerWithTimeoutFromFile()
{
    // The largest number the file can hold is cut to the bound, and the attach gives up after it.
    SilentListener server;
    QTemporaryDir dir;
    const QString ini = writeIni(dir, QString("[T_QUOZ]\nDatabase=127.0.0.1/%1:/srv/vesk/plant.fdb\n"
                                              "User_Name=VESK\nPassword=tajna\nConnectTimeout=2147483647\n")
                                          .arg(server.port()),
                                 kOwnerOnly);
    // Loading does not throw for a number that is too large; it cuts it and leaves a warning
    // quoting the number as the file has it.
    const ConnectionConfig c = ConnectionConfig::load("T_QUOZ", ini);
    QVERIFY(c.warnings.join('\n').contains("ConnectTimeout=2147483647"));
    const QString text = attachToSilent(server, c);
    QVERIFY2(!text.isEmpty(), "the attach waited past any bound on a server that never answers");
    QVERIFY2(text.startsWith("Server baze se ne javlja: veza sa " + c.database), qPrintable(text));
    // The seconds in the message are those really waited for, kMaxConnectTimeout, not the
    // 2147483647 from the file. This test takes as long as that bound.
    QVERIFY2(text.contains(QString("najviše %1 s").arg(kMaxConnectTimeout)), qPrintable(text));
}

void TestLimits::settings_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("connectTimeout");
    QTest::addColumn<int>("lockTimeout");
    QTest::addColumn<QString>("wireCrypt");
    QTest::addColumn<int>("serverTimeout");
    // An empty key text shows the defaults: 10 s to connect, 10 s for a lock, encryption required,
    // 15 s for the server.
    QTest::newRow("defaults") << "" << true << 10 << 10 << "Required" << 15;
    // "disabled" in small letters is taken and comes out as "Disabled". A lock timeout of 0 is a
    // legal value, unlike a connect timeout of 0.
    QTest::newRow("set") << "ConnectTimeout=3\nLockTimeout=0\nWireCrypt=disabled\nServerTimeout=4\n"
                         << true << 3 << 0 << "Disabled" << 4;
    QTest::newRow("enabled") << "WireCrypt=Enabled\n" << true << 10 << 10 << "Enabled" << 15;
    // Values lying exactly on a bound are taken without a warning; those one step beyond are in
    // the table of unusable settings.
    QTest::newRow("bounds") << "ConnectTimeout=1\nLockTimeout=600\nServerTimeout=1\n" << true << 1 << 600
                            << "Required" << 1;
    // Spaces before a number, small letters, "no" and "0" are accepted spellings. The first four
    // keys have no column of their own: what counts for them is that settings() finds no warning.
    QTest::newRow("other spellings")
        << "SQLDialect= 3\nIsolationLevel=readcommitted\nWaitOnLocks=no\nCommitRetain=0\nConnectTimeout=60\n"
           "ServerTimeout= 600\n"
        << true << 60 << 10 << "Required" << 600;
    // Encryption is not guessed at: a typing error must not send the password in clear.
    QTest::newRow("unknown crypt") << "WireCrypt=Maybe\n" << false << 0 << 0 << "" << 0;
}

void TestLimits::settings()
{
    QFETCH(QString, keys);
    QFETCH(bool, valid);
    QTemporaryDir dir;
    const QString ini = writeIni(dir, "[T_QUOZ]\nDatabase=/tmp/x.fdb\n" + keys, kOwnerOnly);
    // For an invalid row load has to throw, not warn and go on, so the number columns of that row
    // are fillers that nobody reads.
    if (!valid) {
        try {
            ConnectionConfig::load("T_QUOZ", ini);
            QFAIL("a wrong value was taken");
        } catch (const DbError &e) {
            // The part before the first '=' is the key, "WireCrypt" for the row given, and the
            // error must name it for the user to find the line.
            QVERIFY2(e.text().contains(keys.section('=', 0, 0)), qPrintable(e.text()));
        }
        return;
    }
    const ConnectionConfig c = ConnectionConfig::load("T_QUOZ", ini);
    QVERIFY2(c.warnings.isEmpty(), qPrintable(c.warnings.join('\n')));
    QVERIFY(ConnectionConfig::settingsProblem("T_QUOZ", ini).isEmpty());
    // QTEST compares with the column of that name in the current row, so these four need no
    // QFETCH.
    QTEST(c.connectTimeout, "connectTimeout");
    QTEST(c.lockTimeout, "lockTimeout");
    QTEST(c.wireCrypt, "wireCrypt");
    QTEST(c.serverTimeout, "serverTimeout");
    // What save writes, load reads back.
    const QString again = dir.path() + "/again.ini";
    // Saving and loading again catches a key that is written under another name or in a form that
    // load does not read back to the same value.
    ConnectionConfig::save(c, again);
    const ConnectionConfig r = ConnectionConfig::load("T_QUOZ", again);
    QCOMPARE(r.connectTimeout, c.connectTimeout);
    QCOMPARE(r.lockTimeout, c.lockTimeout);
    QCOMPARE(r.wireCrypt, c.wireCrypt);
    QCOMPARE(r.serverTimeout, c.serverTimeout);
}

void TestLimits::unusableSettings_data()
{
    // Each line as the file has it, and the value the connection uses instead.
    QTest::addColumn<QString>("key");
    // The text from the file, which the warning has to repeat unchanged, even when it is not a
    // number.
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("used");
    // A value that cannot be used is replaced by the default, here dialect 3, and the load goes
    // on.
    QTest::newRow("dialect, letters") << "SQLDialect" << "abc" << "3";
    QTest::newRow("dialect, no such") << "SQLDialect" << "99" << "3";
    QTest::newRow("dialect 1") << "SQLDialect" << "1" << "3";
    QTest::newRow("isolation") << "IsolationLevel" << "Chaos" << "ReadCommitted";
    QTest::newRow("isolation not offered") << "IsolationLevel" << "RepeatableRead" << "ReadCommitted";
    QTest::newRow("wait on locks") << "WaitOnLocks" << "perhaps" << "True";
    QTest::newRow("commit retain") << "CommitRetain" << "sometimes" << "False";
    // A number outside the range goes to the nearer bound (0 becomes 1), not to the default of 10.
    QTest::newRow("connect timeout 0") << "ConnectTimeout" << "0" << "1";
    QTest::newRow("connect timeout, largest int") << "ConnectTimeout" << "2147483647" << "60";
    // Too large for any integer type, yet still a number: it must end at the upper bound 60, not
    // be taken for unreadable text and fall back to 10.
    QTest::newRow("connect timeout past 64 bits") << "ConnectTimeout" << "99999999999999999999" << "60";
    QTest::newRow("connect timeout negative") << "ConnectTimeout" << "-1" << "1";
    // QSettings reads an unquoted comma as a list of two values. The warning must still show "1,5"
    // whole, and since this is not a whole number the default 10 is used.
    QTest::newRow("connect timeout with a comma") << "ConnectTimeout" << "1,5" << "10";
    QTest::newRow("connect timeout with a point") << "ConnectTimeout" << "2.5" << "10";
    QTest::newRow("lock timeout in words") << "LockTimeout" << "deset" << "10";
    // The lower bound is 0 here, where the connect and server timeouts have 1.
    QTest::newRow("lock timeout negative") << "LockTimeout" << "-5" << "0";
    QTest::newRow("lock timeout a day") << "LockTimeout" << "86400" << "600";
    QTest::newRow("server timeout 0") << "ServerTimeout" << "0" << "1";
    QTest::newRow("server timeout an hour") << "ServerTimeout" << "3600" << "600";
    QTest::newRow("server timeout in words") << "ServerTimeout" << "petnaest" << "15";
}

void TestLimits::unusableSettings()
{
    QFETCH(QString, key);
    QFETCH(QString, written);
    QFETCH(QString, used);
    QTemporaryDir dir;
    // LockTimeout=7 stands beside the bad key to show that one wrong value does not disturb the
    // others. In the rows that test LockTimeout itself the file has that key twice, and the later
    // line is the one expected to count.
    const QString ini = writeIni(dir, QString("[T_QUOZ]\nDatabase=/tmp/x.fdb\nLockTimeout=7\n%1=%2\n"
                                              "[SerialPorts]\n1=/dev/ttyUSB0\n")
                                          .arg(key, written),
                                 kOwnerOnly);
    const ConnectionConfig c = ConnectionConfig::load("T_QUOZ", ini);
    // The user reads the file and the section first, then the line with the value used instead.
    const QString text = ConnectionConfig::settingsProblem("T_QUOZ", ini);
    QCOMPARE(text, c.warnings.join('\n'));
    const QStringList lines = text.split('\n');
    // One heading and one line for the bad key. A third line would mean that a good setting was
    // reported too.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), QString("Neispravna podešavanja konekcije \"T_QUOZ\" u %1:").arg(ini));
    QVERIFY2(lines.at(1).startsWith(key + "=" + written + ": "), qPrintable(lines.at(1)));
    // Example: "ConnectTimeout=0: ...; koristi se ConnectTimeout=1." The middle part, which tells
    // what is allowed, is left open here.
    QVERIFY2(lines.at(1).endsWith("; koristi se " + key + "=" + used + "."), qPrintable(lines.at(1)));
    // And the connection does use it: written back, the key holds that value; the rest is kept.
    const QString again = dir.path() + "/again.ini";
    ConnectionConfig::save(c, again);
    // Read with plain QSettings, past ConnectionConfig, so that a mistake made the same way in
    // save and load would still show.
    QSettings back(again, QSettings::IniFormat);
    QCOMPARE(back.value("T_QUOZ/" + key).toString(), used);
    if (key != "LockTimeout")
        QCOMPARE(c.lockTimeout, 7);
    QCOMPARE(c.serialDevice(1), QString("/dev/ttyUSB0"));
    // The saved file holds the replaced value, so the warning must not come back on the next load.
    QVERIFY(ConnectionConfig::load("T_QUOZ", again).warnings.isEmpty());
}

void TestLimits::badDatabaseFile_data()
{
    // What stands at the path the settings give, and the cause the user reads.
    QTest::addColumn<QString>("kind");
    // The words after "ne može da se otvori: ", without the final full stop. An empty cause means
    // that the wording is the engine's own and only the start of the message is checked.
    QTest::addColumn<QString>("cause");
    const QString notFirebird = "datoteka nije baza Firebird-a";
    const QString special = "to nije obična datoteka nego uređaj, cev ili priključak";
    QTest::newRow("settings file in its place") << "text" << notFirebird;
    QTest::newRow("empty file") << "empty" << "datoteka je prazna, nije baza Firebird-a";
    QTest::newRow("first bytes of a database") << "cut" << notFirebird;
    QTest::newRow("database with its first byte changed") << "changed" << notFirebird;
    QTest::newRow("directory") << "directory" << "to je direktorijum, a ne datoteka baze";
    QTest::newRow("/dev/zero") << "/dev/zero" << special;
    QTest::newRow("link to /dev/zero") << "link" << special;
    QTest::newRow("named pipe") << "fifo" << special;
    QTest::newRow("missing") << "missing" << "datoteka ne postoji";
    QTest::newRow("below a file") << "below a file" << "deo putanje nije direktorijum";
    // 0200 is the owner's write permission alone, the mode the test gives the file.
    QTest::newRow("no read permission") << "unreadable" << "nemate pravo da čitate datoteku (prava 0200)";
    // A header that looks right over a file cut short: the engine says what is wrong, after the name.
    QTest::newRow("header page only") << "header" << "";
}

void TestLimits::badDatabaseFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, cause);
    TestDb real(TestDb::Empty);
    // The file is read with this connection closed, so the bytes copied below are not those of a
    // database in use.
    real.connection().disconnect();
    QFile source(real.path());
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray database = source.readAll();
    QTemporaryDir dir(testsupport::tmpDir() + "/badfile-XXXXXX");
    QVERIFY(dir.isValid());
    QString path = dir.path() + "/vesk.fdb";
    // Captures path by reference and writes wherever it points at the time of the call; the "below
    // a file" case relies on this.
    auto write = [&](const QByteArray &bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    if (kind == "text") {
        write("[T_QUOZ]\nDatabase=/home/op/.local/share/vesk/vesk.fdb\nUser_Name=SYSDBA\n");
    } else if (kind == "empty") {
        write({});
    } else if (kind == "cut") {
        write(database.left(12));
    } else if (kind == "changed") {
        // One byte differs and the size and the rest stay right, so the file can be told from a
        // database by its content alone.
        write(char(database.at(0) + 4) + database.mid(1));
    } else if (kind == "directory") {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == "/dev/zero") {
        path = kind;
    } else if (kind == "link") {
        QVERIFY(QFile::link("/dev/zero", path));
    } else if (kind == "fifo") {
        // An ordinary open of a pipe for reading blocks until somebody writes. The connect must
        // therefore recognise the kind of file first, or this row would hang.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "below a file") {
        write(database);
        // The database is written under the old path first; the new path then uses that file as if
        // it were a directory.
        path += "/vesk.fdb";
    } else if (kind == "header") {
        // Enough of the start to look like a database, with what should follow cut off.
        write(database.left(1024));
    } else if (kind == "unreadable") {
        write(database);
        QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
    }
    ConnectionConfig c = real.config();
    c.database = path;
    // As root every file can be read: the check then runs as a plain user, who can read nothing here.
    const bool drop = kind == "unreadable" && ::geteuid() == 0;
    if (drop) {
        // The temporary directory is open to its owner alone. Others need the right to pass
        // through it, or the attach would fail at the directory and not at the file.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                      | QFile::ExeGroup | QFile::ExeOther));
        // Only the effective user changes; the real one stays root, which is what allows the way
        // back below.
        QCOMPARE(::seteuid(65534), 0);
    }
    QString text;
    try {
        Connection con;
        con.connect(c);
        text = "attached";
    } catch (const DbError &e) {
        text = e.text();
    }
    // Root is restored before the checks on the text, because a failed check returns from the test
    // at once and would leave the later rows running as the plain user.
    if (drop)
        QCOMPARE(::seteuid(0), 0);
    if (cause.isEmpty()) {
        const QString named = QString("Baza %1 ne može da se otvori.\n\n").arg(path);
        // The engine's text may vary, so it is enough that something follows the name of the file.
        QVERIFY2(text.startsWith(named) && text.size() > named.size(), qPrintable(text));
        return;
    }
    QCOMPARE(text, QString("Baza %1 ne može da se otvori: %2.").arg(path, cause));
}

void TestLimits::wireCryptOnEmbedded()
{
    // The setting travels in every attach; an embedded file has no wire and must still open.
    TestDb db(TestDb::Empty);
    // "Required" is the case that matters most: taken literally, it would refuse a connection that
    // cannot be encrypted because it has no wire.
    for (const char *mode : {"Required", "Enabled", "Disabled"}) {
        ConnectionConfig c = db.config();
        c.wireCrypt = mode;
        Connection con;
        con.connect(c);
        Query q(con, "select 1 from RDB$DATABASE");
        q.open();
        QVERIFY2(q.next(), mode);
    }
}

void TestLimits::exposedPassword_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("perms");
    QTest::addColumn<bool>("reported");
    const QString withPassword = "[T_QUOZ]\nDatabase=plant:/db/plant.fdb\nUser_Name=VESK\nPassword=tajna\n";
    const QString without = "[T_QUOZ]\nDatabase=plant:/db/plant.fdb\nUser_Name=VESK\nPassword=\n";
    QTest::newRow("password, owner only") << withPassword << int(kOwnerOnly) << false;
    QTest::newRow("password, readable by all") << withPassword << int(kWorldReadable) << true;
    // The group's right to read is enough for a report; the file need not be open to everyone.
    QTest::newRow("password, readable by the group")
        << withPassword << int(kOwnerOnly | QFile::ReadGroup) << true;
    QTest::newRow("no password, readable by all") << without << int(kWorldReadable) << false;
    // The first section has an empty password and the second a filled one, so the check has to go
    // through the whole file and not stop at the first section.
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
        // The user needs to learn which file it is and the command that cures it, while the
        // password itself must stay out of the message.
        QVERIFY2(problem.contains(ini) && problem.contains("chmod 600"), qPrintable(problem));
        QVERIFY(!problem.contains("tajna"));
    }
    // A file that does not exist exposes nothing, so it gives no message.
    QVERIFY(ConnectionConfig::permissionProblem(dir.path() + "/nema.ini").isEmpty());
}

void TestLimits::lockWaitIsBounded_data()
{
    QTest::addColumn<QString>("how");
    // The three ways a statement can run are bounded separately: with no transaction opened by the
    // caller, and inside one of either isolation.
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
    // Only the waiter gets the short limit; the holder connects with the settings of the test
    // database.
    c.lockTimeout = 1;
    Connection holder;
    holder.connect(db.config());
    Connection waiter;
    waiter.connect(c);

    auto update = [&](int kol) {
        std::optional<Transaction> t;
        // Each call opens a transaction of its own. That matters for the last call: a repeatable
        // read begun before the holder's commit would still see the old row and fail, while a new
        // one starts from the committed state.
        if (how != "auto")
            t.emplace(waiter, how == "rc" ? Isolation::ReadCommitted : Isolation::RepeatableRead);
        Query q(waiter, "update T set KOL = :k where ID = 1");
        q.setParam("k", kol);
        q.exec();
        // Not reached when exec throws; the optional then destroys the Transaction while the error
        // passes through.
        if (t)
            t->commit();
    };

    {
        // Uncommitted from here to the commit below, so the row stays held for as long as the
        // other thread tries.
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
                // An empty text stands for the expected lock conflict. Any other error comes back
                // with its SQL state, so that the failure report says what happened instead.
                return e.isLockConflict() ? QString() : e.sqlState() + " " + e.text();
            }
        });
        if (waited.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            // Letting the row go frees the waiting thread. It must finish before the test returns,
            // because it uses update and waiter from this function by reference.
            held.rollback();
            waited.wait();
            QFAIL("the statement waited past any bound for a held row");
        }
        const QString outcome = waited.get();
        QVERIFY2(outcome.isEmpty(), qPrintable("not a lock conflict: " + outcome));
        // After the conflict the waiter must not be left inside a transaction, or its next
        // statement would run in that old one.
        QVERIFY(!waiter.inTransaction());
        held.commit();
    }
    // Once the holder is done the same statement goes through.
    update(2);
    // The holder wrote 1 and the waiter 2 afterwards, so 2 shows that the second attempt really
    // reached the table.
    QCOMPARE(db.scalar("select KOL from T where ID = 1").toInt(), 2);
}

void TestLimits::longText_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // Two bytes hold a text's length in the message: 65,536 bytes once went out as length 0.
    QTest::newRow("past the length field, into a long column")
        << "insert into T (ID, NAZIV) values (2, :naziv)" << QString(65536, 'a')
        << "Tekst za parametar NAZIV je predugačak (najviše 8000 znakova).";
    // 40,000 letters of two bytes each are 80,000 bytes. Cut to a two-byte length that would be
    // 80,000 - 65,536 = 14,464, a plausible length for a damaged text. The limit in the message is
    // counted in characters.
    QTest::newRow("past the length field, multi-byte")
        << "insert into T (ID, NAZIV) values (2, :naziv)" << QString(40000, QChar(0x010D)) // č
        << "Tekst za parametar NAZIV je predugačak (najviše 8000 znakova).";
    // The parameter is compared with no column, so there is no width to quote and the limit is the
    // length field itself, 65,535, given in bytes.
    QTest::newRow("past the length field, untyped place")
        << "insert into T (ID, NAZIV) select 2, 'x' from RDB$DATABASE where :naziv is not null"
        << QString(70000, 'a') << "Tekst za parametar NAZIV je predugačak (najviše 65535 bajtova).";
    // One character over, and far below the length field: here the column's width is what refuses
    // the text.
    QTest::newRow("longer than the column")
        << "insert into T (ID, NAZIV) values (2, :naziv)" << QString(8001, 'a')
        << "Tekst za parametar NAZIV je predugačak (najviše 8000 znakova).";
    // The limit comes from the cast and not from the column, which would take 8000. A search text
    // is refused like a stored one, not cut to something that finds other rows.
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
    // The statements name their parameter differently but have one each, so the first name serves
    // them all.
    q.setParam(q.paramNames().first(), text);
    try {
        q.exec();
        QFAIL("a text too long for its place was taken");
    } catch (const DbError &e) {
        QVERIFY2(e.text().startsWith(message), qPrintable(e.text().left(300)));
        // 22001 is the standard SQL state for text too long for its place; callers can go by it
        // without reading the message.
        QCOMPARE(e.sqlState(), QString("22001"));
    }
    // The refused statement must leave neither an open transaction nor, as the next line checks, a
    // second row.
    QVERIFY(!db.connection().inTransaction());
    QCOMPARE(db.scalar("select count(*) from T").toInt(), 1);
    // What fits goes through whole.
    const QString fits = text.left(message.contains("100 ") ? 100 : 8000);
    // The same Query is used again on purpose: a refused parameter must not spoil the prepared
    // statement for the next value.
    q.setParam(q.paramNames().first(), fits);
    q.exec();
    // The other two rows store no text to compare: one inserts the constant 'x', the other only
    // counts. For them it is enough that exec does not throw.
    if (sql.startsWith("insert") && !sql.contains("is not null"))
        QCOMPARE(db.scalar("select NAZIV from T where ID = 2").toString(), fits);
}

void TestLimits::longTextIntoBlob()
{
    TestDb db(TestDb::Empty);
    db.exec("create table T (ID integer not null primary key, NAPOMENA blob sub_type text)");
    // Three times what a two-byte length can hold, so the text cannot travel as an ordinary
    // parameter value. The two-byte letters come first, which shifts any error in counting bytes
    // as characters into the part that follows.
    const QString text = QString(50000, QChar(0x010D)) + QString(100000, 'a'); // 200,000 bytes
    Query ins(db.connection(), "insert into T values (1, :napomena)");
    ins.setParam("napomena", text);
    ins.exec();
    // The comparison covers the whole text, so a lost or repeated piece anywhere in the blob
    // shows.
    QCOMPARE(db.scalar("select NAPOMENA from T where ID = 1").toString(), text);
}

QTEST_GUILESS_MAIN(TestLimits)
#include "test_limits.moc"
