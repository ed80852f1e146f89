/*
 * Runs a private Firebird server as a child process and controls it with signals and /proc.
 * start() chooses a port, has prepare() write the configuration and the security database, forks
 * the server in launch() and polls the port until it answers. Port, pid, password and an ownership
 * flag are the state these steps share; the configuration and the server's argument both carry the
 * port, so it must be set before either is made. saveState() and attach() pass that state to other
 * processes through a small text file, and runServer() picks between such an attached server and
 * one started in this process.
 */
#include "privateserver.h"

#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Throws, so it must not be reached in the child after fork(); that branch ends with _exit()
// instead.
[[noreturn]] void fail(const QString &why)
{
    throw std::runtime_error(why.toStdString());
}

// A variable that is set but empty counts as unset and gives the fallback.
QString envOr(const char *name, const QString &fallback)
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}

// The server program and the installation it comes with (Debian's firebird3.0-server layout).
QString serverProgram()
{
    return envOr("VESK_FIREBIRD_SERVER", QStringLiteral("/usr/sbin/firebird"));
}

// An override is returned unchecked. Otherwise the first directory below /usr/lib that holds the
// engine plugin wins, for example /usr/lib/x86_64-linux-gnu/firebird/3.0; an empty result means
// none was found, which unavailableReason() reports.
QString installRoot()
{
    const QString given = qEnvironmentVariable("VESK_FIREBIRD_ROOT");
    if (!given.isEmpty())
        return given;
    const QDir usrLib(QStringLiteral("/usr/lib"));
    for (const QString &lib : usrLib.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString root = QStringLiteral("/usr/lib/%1/firebird/3.0").arg(lib);
        if (QFileInfo::exists(root + QStringLiteral("/plugins/libEngine12.so")))
            return root;
    }
    return {};
}

QString securityScript()
{
    return envOr("VESK_FIREBIRD_SECURITY_SQL", QStringLiteral("/usr/share/firebird/3.0/security.sql"));
}

QString isqlProgram()
{
    return envOr("VESK_ISQL", QStringLiteral("/usr/bin/isql-fb"));
}

// Binding to port 0 makes the kernel choose a free port, and getsockname() reads the choice back.
// The socket is closed before the server binds, so the port is a candidate and not a reservation;
// start() retries for that reason.
int freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        fail(QStringLiteral("cannot open a socket to find a free port"));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    // 0 stays as the failure mark when bind() or getsockname() fails.
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
        && ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    if (port == 0)
        fail(QStringLiteral("no free TCP port on 127.0.0.1"));
    return port;
}

// A completed TCP connect is the whole test: it shows that something listens on the loopback port,
// not which program it is.
bool portAccepts(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// Alive and not a zombie waiting for a parent that is not us.
bool pidAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray s = stat.readAll();
    // The process name stands in parentheses and may itself hold spaces or a ')', so the state
    // letter is found from the last one. In "42 (a) b) S 1" that is the ')' before " S", and the
    // letter is two characters on.
    const int close = s.lastIndexOf(')');
    return close > 0 && close + 2 < s.size() && s[close + 2] != 'Z';
}

// The arguments in cmdline are separated by NUL bytes, and the first is the program as it was
// started. Only base names are compared, so /usr/sbin/firebird matches a firebird started from
// another directory.
bool pidIsServer(qint64 pid)
{
    QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmd.open(QIODevice::ReadOnly))
        return false;
    const QByteArray argv0 = cmd.readAll().split('\0').value(0);
    return QFileInfo(QString::fromLocal8Bit(argv0)).fileName() == QFileInfo(serverProgram()).fileName();
}

void writePrivate(const QString &file, const QByteArray &data)
{
    const QByteArray name = QFile::encodeName(file);
    // The mode given to open() counts only when the file is created; the fchmod() below narrows a
    // file that already existed with wider rights, before any data goes in.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        fail(QStringLiteral("cannot write %1").arg(file));
    ::fchmod(fd, 0600);
    // A short write counts as a failure too, because the byte count must equal the full size.
    const bool ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    ::close(fd);
    if (!ok)
        fail(QStringLiteral("cannot write %1").arg(file));
}

// A missing file and an empty one look the same to the caller, and attach() treats both as no
// state.
QByteArray readFile(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Letters and digits only, so the password fits between the quotes of the SQL statement and on one
// line of the state file. The easily confused l, I, O, 0 and 1 are left out.
QString generatedPassword()
{
    static const char alphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString p;
    // sizeof counts the terminating NUL, hence the minus one; bounded() excludes its upper limit,
    // so the NUL is never drawn.
    for (int i = 0; i < 16; ++i)
        p += QChar(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
    return p;
}

} // namespace

// The path is made absolute because the server runs with another working directory and gets these
// paths through its configuration and environment.
PrivateServer::PrivateServer(const QString &dir)
    : m_dir(QDir(dir).absolutePath())
{
}

PrivateServer::~PrivateServer()
{
    // An exception leaving a destructor would end the program, so a failed stop is swallowed. An
    // attached or released object skips this and leaves the process running.
    if (m_owned && isRunning()) {
        try {
            stop();
        } catch (...) {
        }
    }
}

QString PrivateServer::unavailableReason()
{
    if (!QFileInfo(serverProgram()).isExecutable())
        return QStringLiteral(
            "the Firebird server program %1 is missing (Debian package firebird3.0-server)")
            .arg(serverProgram());
    if (installRoot().isEmpty())
        return QStringLiteral("the Firebird 3 installation (plugins/libEngine12.so) is not found");
    if (!QFileInfo::exists(securityScript()))
        return QStringLiteral("%1 is missing (Debian package firebird3.0-server)").arg(securityScript());
    if (!QFileInfo(isqlProgram()).isExecutable())
        return QStringLiteral("%1 is missing (Debian package firebird3.0-utils)").arg(isqlProgram());
    return {};
}

QString PrivateServer::dataDir() const { return m_dir + QStringLiteral("/data"); }
QString PrivateServer::logFile() const { return m_dir + QStringLiteral("/server.log"); }

QString PrivateServer::databaseAddress(const QString &file) const
{
    return QStringLiteral("127.0.0.1/%1:%2").arg(m_port).arg(QFileInfo(file).absoluteFilePath());
}

dbaccess::ConnectionConfig PrivateServer::config(
    const QString &file, const QString &user, const QString &password) const
{
    dbaccess::ConnectionConfig c;
    c.name = QStringLiteral("T_QUOZ");
    c.database = databaseAddress(file);
    c.userName = user;
    // The generated password stands in only for SYSDBA, in any letter case, with no password
    // given. Another user with an empty password keeps it empty, and an explicit SYSDBA password
    // is passed on as it is.
    c.password = password.isEmpty() && user.compare(QStringLiteral("SYSDBA"), Qt::CaseInsensitive) == 0
        ? m_password : password;
    c.serverCharSet = QStringLiteral("UTF8");
    return c;
}

// Runs before each launch attempt. The configuration files are rewritten every time, so a new port
// or extra lines take effect, while an existing security database is kept together with its
// password.
void PrivateServer::prepare()
{
    const QString why = unavailableReason();
    if (!why.isEmpty())
        fail(QStringLiteral("no private Firebird server can run here: %1").arg(why));
    const QString root = m_dir + QStringLiteral("/root");
    for (const char *sub : {"root", "lock", "tmp", "data"})
        if (!QDir().mkpath(m_dir + '/' + QLatin1String(sub)))
            fail(QStringLiteral("cannot create %1/%2").arg(m_dir, QLatin1String(sub)));
    // The installation's messages, character sets and plugins, under a root of our own whose
    // firebird.conf and databases.conf are ours.
    const QString inst = installRoot();
    for (const char *entry : {"firebird.msg", "intl", "plugins", "UDF", "plugins.conf"}) {
        // Links left by an earlier start are kept, and entries this installation lacks are
        // skipped, so the loop can be repeated on the same directory.
        const QString link = root + '/' + QLatin1String(entry);
        if (!QFileInfo(link).isSymLink() && QFileInfo::exists(inst + '/' + QLatin1String(entry)))
            QFile::link(inst + '/' + QLatin1String(entry), link);
    }
    const QString security = m_dir + QStringLiteral("/security3.fdb");
    QByteArray conf = QStringLiteral(
        "# A private test server: nothing here is shared with the system's server.\n"
        "RemoteServicePort = %1\n"
        "RemoteBindAddress = 127.0.0.1\n"
        "SecurityDatabase = %2\n"
        "ServerMode = Super\n"
        "UdfAccess = None\n"
        "TempDirectories = %3\n")
        .arg(m_port).arg(security, m_dir + QStringLiteral("/tmp")).toUtf8();
    if (!m_extraConfig.isEmpty())
        conf += m_extraConfig.toUtf8() + '\n';
    // Must come before the isql runs below, which find this root through FIREBIRD and take the
    // location of the security database from it.
    writePrivate(root + QStringLiteral("/firebird.conf"), conf);
    writePrivate(root + QStringLiteral("/databases.conf"),
        QStringLiteral("security.db = %1\n").arg(security).toUtf8());

    const QString pwFile = m_dir + QStringLiteral("/sysdba.password");
    // Both files are needed: the password file is written last, so a set-up that broke off halfway
    // lacks it and is made again from the start.
    if (QFileInfo::exists(security) && QFileInfo::exists(pwFile)) {
        m_password = QString::fromUtf8(readFile(pwFile)).trimmed();
        return;
    }
    // A new security database with SYSDBA's password generated, made through the embedded engine
    // with this root's settings (so the user lands in this security database).
    QFile::remove(security);
    m_password = generatedPassword();
    auto isql = [&](const QStringList &args, const QByteArray &input) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FIREBIRD"), root);
        env.insert(QStringLiteral("FIREBIRD_LOCK"), m_dir + QStringLiteral("/lock"));
        env.insert(QStringLiteral("FIREBIRD_TMP"), m_dir + QStringLiteral("/tmp"));
        // Inherited credentials would otherwise stand in for the user these runs are meant to
        // connect as.
        env.remove(QStringLiteral("ISC_USER"));
        env.remove(QStringLiteral("ISC_PASSWORD"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(isqlProgram(), args);
        p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            fail(QStringLiteral("making the private security database failed: %1")
                     .arg(QString::fromLocal8Bit(p.readAll())));
        const QString out = QString::fromLocal8Bit(p.readAll());
        // The output is searched as well, so an SQL error counts as a failure even when isql exits
        // with 0.
        if (out.contains(QStringLiteral("Statement failed")))
            fail(QStringLiteral("making the private security database failed: %1").arg(out));
    };
    // Order matters: the empty database is created first, the installation's script then makes its
    // tables, and only after that can a user be stored in it.
    isql({QStringLiteral("-q"), QStringLiteral("-b")},
        QStringLiteral("create database '%1';\n").arg(security).toUtf8());
    isql({QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
             QStringLiteral("-i"), securityScript(), security},
        {});
    isql({QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
             security},
        QStringLiteral("create or alter user SYSDBA password '%1';\ncommit;\n").arg(m_password).toUtf8());
    writePrivate(pwFile, m_password.toUtf8() + '\n');
}

void PrivateServer::launch()
{
    const QString root = m_dir + QStringLiteral("/root");
    // Everything the child needs is built before fork(): only exec-safe calls follow it.
    std::vector<std::string> envStrings;
    // These are left out of the copied environment because the FIREBIRD ones are added below with
    // this server's paths; a second entry of the same name would make it unclear which one counts.
    const QStringList skip{QStringLiteral("FIREBIRD"), QStringLiteral("FIREBIRD_LOCK"),
        QStringLiteral("FIREBIRD_TMP"), QStringLiteral("ISC_USER"), QStringLiteral("ISC_PASSWORD")};
    const QProcessEnvironment sys = QProcessEnvironment::systemEnvironment();
    for (const QString &k : sys.keys())
        if (!skip.contains(k))
            envStrings.push_back((k + '=' + sys.value(k)).toStdString());
    envStrings.push_back(("FIREBIRD=" + root).toStdString());
    envStrings.push_back(("FIREBIRD_LOCK=" + m_dir + "/lock").toStdString());
    envStrings.push_back(("FIREBIRD_TMP=" + m_dir + "/tmp").toStdString());
    // Pointers are taken only once envStrings is complete: a later push_back could move the
    // strings and leave them dangling. execve() needs the closing null pointer in both arrays.
    std::vector<char *> envp;
    for (std::string &s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string program = QFile::encodeName(serverProgram()).toStdString();
    std::string portArg = std::to_string(m_port);
    std::string pFlag = "-p";
    std::vector<char *> argv{program.data(), pFlag.data(), portArg.data(), nullptr};
    const QByteArray log = QFile::encodeName(logFile());
    const QByteArray workDir = QFile::encodeName(m_dir);

    const pid_t pid = ::fork();
    if (pid < 0)
        fail(QStringLiteral("cannot start the Firebird server: fork failed"));
    if (pid == 0) {
        // Its own session: it outlives the process that started it and no terminal signal reaches it.
        ::setsid();
        // O_APPEND keeps the output of earlier runs in the log across restarts.
        const int fd = ::open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        const int null = ::open("/dev/null", O_RDONLY);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        if (null >= 0)
            ::dup2(null, 0);
        // The exit codes 126 and 127 are not read by the parent; it notices a failed exec when
        // processAlive() turns false in waitForPort().
        if (::chdir(workDir.constData()) != 0)
            ::_exit(126);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    m_pid = pid;
    m_owned = true;
}

bool PrivateServer::processAlive() const
{
    if (m_pid <= 0)
        return false;
    // Our own child is reaped here; one started elsewhere is looked up.
    int status = 0;
    // Without this an ended child would stay a zombie. The result is 0 while our child runs and -1
    // for a process that is not our child, and both go on to the /proc lookup.
    const pid_t r = ::waitpid(pid_t(m_pid), &status, WNOHANG);
    if (r == pid_t(m_pid))
        return false;
    return pidAlive(m_pid);
}

bool PrivateServer::isRunning() const { return processAlive(); }

bool PrivateServer::waitForPort(int msecs) const
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < msecs) {
        if (portAccepts(m_port))
            return true;
        // Ends the wait early when the server has died, for instance because its port was taken,
        // instead of using up the whole time.
        if (!processAlive())
            return false;
        QThread::msleep(20);
    }
    return false;
}

QString PrivateServer::tailOfLog() const
{
    const QByteArray log = readFile(logFile());
    return QString::fromLocal8Bit(log.right(2000)).trimmed();
}

void PrivateServer::start()
{
    if (isRunning())
        return;
    // Decided once before the loop, since the loop sets m_port itself: a first start may change
    // port on each of its three attempts, while a restart tries the same one three times.
    const bool keepPort = m_port != 0; // a restart comes back where the clients look for it
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!keepPort)
            m_port = freePort(); // another process may take it first: then the next one
        prepare();
        launch();
        if (waitForPort(30000))
            return;
        if (processAlive())
            ::kill(pid_t(m_pid), SIGKILL);
        // Waits until the process is gone, and reaped if it is our child, before the next attempt
        // uses the same directories.
        while (processAlive())
            QThread::msleep(10);
        if (keepPort)
            QThread::msleep(500); // the port may still be held for a moment after a stop
    }
    fail(QStringLiteral("the private Firebird server did not start on port %1: %2")
             .arg(m_port)
             .arg(tailOfLog().isEmpty() ? QStringLiteral("(no output)") : tailOfLog()));
}

void PrivateServer::stop()
{
    if (!processAlive())
        return;
    ::kill(pid_t(m_pid), SIGTERM);
    ::kill(pid_t(m_pid), SIGCONT); // a suspended server takes its SIGTERM only once it runs
    QElapsedTimer t;
    t.start();
    while (processAlive() && t.elapsed() < 20000)
        QThread::msleep(10);
    // After 20 seconds without an end the member kill() takes over; the system call is written
    // ::kill throughout to keep the two apart.
    if (processAlive())
        kill();
}

void PrivateServer::kill()
{
    if (!processAlive())
        return;
    ::kill(pid_t(m_pid), SIGKILL);
    // SIGKILL also ends a suspended process, so no SIGCONT is needed. The wait means the process
    // has gone when this returns.
    while (processAlive())
        QThread::msleep(5);
}

void PrivateServer::suspend()
{
    if (!processAlive())
        fail(QStringLiteral("the private Firebird server is not running"));
    ::kill(pid_t(m_pid), SIGSTOP);
    // Stopped once its state says so, not merely signalled.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
        const QByteArray st = readFile(QStringLiteral("/proc/%1/stat").arg(m_pid));
        const int close = st.lastIndexOf(')');
        // 'T' is a process stopped by a signal, 't' one stopped by a tracer. The signal is
        // delivered asynchronously, so returning earlier could let a test still get an answer.
        if (close > 0 && close + 2 < st.size() && (st[close + 2] == 'T' || st[close + 2] == 't'))
            return;
        QThread::msleep(5);
    }
    fail(QStringLiteral("the private Firebird server did not stop on SIGSTOP"));
}

// Does not wait for the process to run again, and does nothing when no pid is known.
void PrivateServer::resume()
{
    if (m_pid > 0)
        ::kill(pid_t(m_pid), SIGCONT);
}

// The port stays because m_port is already set, and the password is read back from its file; the
// pid changes.
void PrivateServer::restart()
{
    stop();
    start();
}

// A snapshot: a restart gives the server a new pid, so a file saved before it names the old
// process.
void PrivateServer::saveState(const QString &file) const
{
    writePrivate(file, QStringLiteral("dir=%1\nport=%2\npid=%3\npassword=%4\n")
                           .arg(m_dir)
                           .arg(m_port)
                           .arg(m_pid)
                           .arg(m_password)
                           .toUtf8());
}

// Returns null when the file is missing or empty or has no directory or no positive port. It does
// not check that the server still runs, and the caller owns the returned object.
PrivateServer *PrivateServer::attach(const QString &stateFile)
{
    const QByteArray text = readFile(stateFile);
    if (text.isEmpty())
        return nullptr;
    QHash<QString, QString> v;
    for (const QByteArray &line : text.split('\n')) {
        // Split at the first '=', so a value may contain further ones: "dir=/tmp/a=b" gives
        // "/tmp/a=b".
        const int eq = line.indexOf('=');
        if (eq > 0)
            v.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    if (v.value(QStringLiteral("dir")).isEmpty() || v.value(QStringLiteral("port")).toInt() <= 0)
        return nullptr;
    auto *s = new PrivateServer(v.value(QStringLiteral("dir")));
    s->m_port = v.value(QStringLiteral("port")).toInt();
    s->m_pid = v.value(QStringLiteral("pid")).toLongLong();
    s->m_password = v.value(QStringLiteral("password"));
    s->m_owned = false;
    return s;
}

void PrivateServer::stopFromState(const QString &stateFile)
{
    std::unique_ptr<PrivateServer> s(attach(stateFile));
    if (!s)
        return;
    // Only the server the file names: a recycled pid of another program is left alone.
    if (s->processAlive() && pidIsServer(s->m_pid))
        s->stop();
    // Removed even when no server was stopped, so a stale file does not stay behind.
    QFile::remove(stateFile);
}

namespace {

struct OwnServer
{
    // Declared before the server so that it is destroyed after it: members go in reverse order,
    // and the server must have ended before its directory is deleted.
    QTemporaryDir dir{tmpDir() + QStringLiteral("/server-XXXXXX")};
    std::unique_ptr<PrivateServer> server;
};

} // namespace

PrivateServer &runServer()
{
    static std::unique_ptr<PrivateServer> shared;
    static std::unique_ptr<OwnServer> own;
    if (shared)
        return *shared;
    if (own)
        return *own->server;
    const QString state = qEnvironmentVariable("VESK_TEST_SERVER");
    if (!state.isEmpty()) {
        shared.reset(PrivateServer::attach(state));
        if (!shared)
            fail(QStringLiteral("the test run's private Firebird server is not running (%1 is missing); "
                                "see the output of the test private_server_start")
                     .arg(state));
        // Either sign of life is enough. The pointer is reset before throwing, or the next call
        // would return the dead server from the check at the top.
        if (!shared->isRunning() && !portAccepts(shared->port())) {
            shared.reset();
            fail(QStringLiteral("the test run's private Firebird server has stopped"));
        }
        return *shared;
    }
    // Started by hand, outside CTest: a server of this process's own, stopped at exit.
    auto o = std::make_unique<OwnServer>();
    o->server = std::make_unique<PrivateServer>(o->dir.path());
    o->server->start();
    // Stored only after start() succeeded; if it throws, the directory and object are dropped and
    // a later call tries afresh.
    own = std::move(o);
    return *own->server;
}

bool testsOnServer()
{
    return qEnvironmentVariable("VESK_TEST_ON_SERVER") == QLatin1String("1");
}

} // namespace testsupport
