/*
 * Finds the run's directories, from environment variables or the built-in paths, and gives each
 * TestDb a directory with its own database and settings file. The demo database is built once as a
 * template and copied per test, so changes stay in the copy. VESK_CONNECTIONS holds for the whole
 * process, so the TestDb made last decides where code that loads the settings lands.
 */
#include "testsupport.h"

#include "privateserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>

#include <stdexcept>

namespace testsupport {

static QString envOr(const char *name, const QString &fallback)
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}

QString sourceDir() { return envOr("VESK_SOURCE_DIR", QStringLiteral(VESK_SOURCE_DIR_DEFAULT)); }
QString binaryDir() { return envOr("VESK_BINARY_DIR", QStringLiteral(VESK_BINARY_DIR_DEFAULT)); }

QString tmpDir()
{
    const QString d = envOr("VESK_TEST_TMP", binaryDir() + "/test-tmp");
    QDir().mkpath(d);
    return d;
}

QString templateDatabase()
{
    const QString path = tmpDir() + "/template-demo.fdb";
    if (QFileInfo::exists(path))
        return path;
    // Started by hand, outside CTest: make the template now, once, under a lock.
    const QString tool = binaryDir() + "/tools/initdb/vesk-initdb";
    if (!QFileInfo::exists(tool))
        return {};
    // Several test processes may get here together: the first to hold the lock builds the
    // template, and the others find it at the second check.
    QLockFile lock(path + ".lock");
    lock.lock();
    if (!QFileInfo::exists(path)) {
        // Built under another name and renamed when complete, because the first check takes no
        // lock and could otherwise hand out a half-written file.
        const QString part = path + ".part";
        QFile::remove(part);
        if (QProcess::execute(tool, {"--demo", part}) != 0)
            return {};
        QFile::rename(part, path);
    }
    return path;
}

TestDb::TestDb(Kind kind, Place place)
    : m_dir(tmpDir() + "/db-XXXXXX")
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary directory");
    m_onServer = place == Server || (place == Default && testsOnServer());
    m_path = m_dir.path() + "/test.fdb";
    if (m_onServer) {
        m_config = runServer().config(m_path);
    } else {
        m_config.name = "T_QUOZ";
        m_config.database = m_path;
        m_config.userName = "SYSDBA";
        m_config.password = "test";
        m_config.serverCharSet = "UTF8";
    }
    if (kind == Demo) {
        const QString tpl = templateDatabase();
        if (tpl.isEmpty() || !QFile::copy(tpl, m_path))
            throw std::runtime_error("the demo database template is not available");
        // QFile::copy() takes over the template's permissions, so a read-only template would give
        // a database that cannot be written.
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    } else {
        dbaccess::Connection c;
        c.createDatabase(m_config);
        c.disconnect();
    }
    m_ini = m_dir.path() + "/connections.ini";
    dbaccess::ConnectionConfig::save(m_config, m_ini);
    qputenv("VESK_CONNECTIONS", m_ini.toLocal8Bit());
}

TestDb::~TestDb()
{
    // Disconnected here, before the members go and QTemporaryDir deletes the directory with the
    // database.
    if (m_con)
        m_con->disconnect();
}

dbaccess::Connection &TestDb::connection()
{
    if (!m_con) {
        m_con = std::make_unique<dbaccess::Connection>();
        m_con->connect(m_config);
    }
    return *m_con;
}

void TestDb::exec(const QString &sql) { connection().execute(sql); }

dbaccess::Value TestDb::scalar(const QString &sql)
{
    dbaccess::Query q(connection(), sql);
    q.open();
    if (!q.next())
        return {};
    dbaccess::Value v = q.value(0);
    q.close();
    return v;
}

} // namespace testsupport
