#pragma once
// A Firebird server process of the test run's own: its own port, root, lock and temporary
// directories and its own security database with a generated SYSDBA password. It never touches the
// system's server or its files, so a machine's installed service may run or not.
//
//   testsupport::PrivateServer srv(dir);
//   srv.start();                           // throws std::runtime_error with the reason
//   auto cfg = srv.config(srv.dataDir() + "/a.fdb");
//   srv.restart();                         // same port and users, databases kept
//   srv.stop();
//
// Tests that only need a server use the run's shared one: runServer().

#include "dbaccess/dbaccess.h"

#include <QString>

namespace testsupport {

class PrivateServer
{
public:
    // Everything lives below `dir`: root/ (firebird.conf), lock/, tmp/, data/, security3.fdb,
    // server.log.
    explicit PrivateServer(const QString &dir);
    // Stops the server when this object started it.
    ~PrivateServer();
    PrivateServer(const PrivateServer &) = delete;
    PrivateServer &operator=(const PrivateServer &) = delete;

    // Lines added to the server's firebird.conf at its next start ("WireCrypt = Disabled").
    void setExtraConfig(const QString &lines) { m_extraConfig = lines; }

    // Why no server can run on this machine (a missing program), empty when one can.
    static QString unavailableReason();

    // Makes the directories and the security database on first use, picks a free port (kept for
    // restarts) and waits until the server accepts connections. Throws std::runtime_error saying why
    // it cannot.
    void start();
    // Asks the server to end and waits for it; kills it when it does not end in time.
    void stop();
    // Ends it at once, the way a crash or a power cut does.
    void kill();
    void restart();
    // Stops the process where it stands (SIGSTOP: it holds its connections and answers nothing, the
    // way a hung server or a frozen machine does) and lets it go on (SIGCONT).
    void suspend();
    void resume();
    bool isRunning() const;

    QString dir() const { return m_dir; }
    QString dataDir() const; // where test databases may be put (the server opens them by path)
    QString logFile() const;
    int port() const { return m_port; }
    qint64 pid() const { return m_pid; }
    QString sysdbaPassword() const { return m_password; }

    // "127.0.0.1/PORT:/absolute/file" for a database file on this server.
    QString databaseAddress(const QString &file) const;
    // The settings of a connection to a database file on this server, as SYSDBA unless told.
    dbaccess::ConnectionConfig config(const QString &file, const QString &user = QStringLiteral("SYSDBA"),
        const QString &password = {}) const;

    // Shared with other processes: port, pid and password in a file only the owner reads.
    void saveState(const QString &file) const;
    // A server another process started (the run's fixture); this object does not own it.
    static PrivateServer *attach(const QString &stateFile);
    // Stops the server a state file names, if it still runs (the fixture's cleanup).
    static void stopFromState(const QString &stateFile);
    // Marks this object as not owning the process (it survives the object).
    void release() { m_owned = false; }

private:
    void prepare();
    void launch();
    bool waitForPort(int msecs) const;
    bool processAlive() const;
    QString tailOfLog() const;

    QString m_dir;
    int m_port = 0;
    qint64 m_pid = 0;
    QString m_password;
    bool m_owned = true;
    QString m_extraConfig;
};

// The test run's shared server: the one the CTest fixture started (VESK_TEST_SERVER names its state
// file), else one of this process's own, started on first use and stopped at exit. Throws
// std::runtime_error with the reason when there is none.
PrivateServer &runServer();

// VESK_TEST_ON_SERVER=1: TestDb puts its databases on runServer() instead of the embedded engine.
bool testsOnServer();

} // namespace testsupport
