#pragma once
// Shared pieces of the test executables: where things are, and a fresh database per test.

#include "dbaccess/dbaccess.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

QString sourceDir();   // the repository
QString binaryDir();   // the build tree
QString tmpDir();      // scratch space of this test run (created on demand)

// The demo database that the CTest fixture creates once per run with `vesk-initdb --demo`.
// Empty when the fixture has not run (a test started by hand creates it on first use).
QString templateDatabase();

// A database of its own for one test: a copy of the demo database, or an empty one. It writes a
// connection settings file with the section "T_QUOZ" pointing at the copy and sets
// VESK_CONNECTIONS to it, so code that loads "T_QUOZ" lands here. The file is removed afterwards.
// The database is an embedded file, or a file on the run's private server (runServer()) reached
// over TCP: on request, or for every TestDb when VESK_TEST_ON_SERVER=1.
class TestDb
{
public:
    enum Kind { Demo, Empty };
    enum Place { Default, Embedded, Server };
    explicit TestDb(Kind kind = Demo, Place place = Default);
    ~TestDb();

    // The file (also for a database on the server: the server opens it by this path).
    QString path() const { return m_path; }
    bool onServer() const { return m_onServer; }
    QString connectionsFile() const { return m_ini; }
    dbaccess::ConnectionConfig config() const { return m_config; }

    // A connection of the test's own (auto-commit), opened on first use.
    dbaccess::Connection &connection();
    void exec(const QString &sql);
    // First column of the first row, for quick checks.
    dbaccess::Value scalar(const QString &sql);

private:
    QTemporaryDir m_dir;
    QString m_path;
    QString m_ini;
    bool m_onServer = false;
    dbaccess::ConnectionConfig m_config;
    std::unique_ptr<dbaccess::Connection> m_con;
};

} // namespace testsupport
