// vesk-initdb against a real server, the way the plant sets it up: the administrator creates the
// database, a workstation account is created and granted its rights, the workstation checks the
// database with its own login and then works.

#include "initdb.h"
#include "privateserver.h"
#include "testsupport.h"

#include <QFile>

#include <algorithm>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::PrivateServer;

namespace {

struct Run
{
    int code = -1;
    QString out;
    QString err;
};

Run tool(const QStringList &args, const QString &connections = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("ISC_USER");
    env.remove("ISC_PASSWORD");
    if (!connections.isEmpty())
        env.insert("VESK_CONNECTIONS", connections);
    p.setProcessEnvironment(env);
    p.start(VESK_INITDB_TOOL, args);
    Run r;
    if (!p.waitForFinished(120000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

QString suffix()
{
    return QString::number(QRandomGenerator::global()->bounded(1000000));
}

} // namespace

class TestServerInitdb : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void plantSetUp_data();
    void plantSetUp();
    void passwordFileOthersMayRead();
    void accountCreatedAsTheReadmeSays();

private:
    QTemporaryDir m_dir{testsupport::tmpDir() + "/server-initdb-XXXXXX"};
    QString m_sysdbaPasswordFile;
};

void TestServerInitdb::initTestCase()
{
    PrivateServer *server = nullptr;
    try {
        server = &testsupport::runServer();
    } catch (const std::exception &e) {
        QFAIL(e.what()); // the reason the run has no server
    }
    PrivateServer &srv = *server;
    m_sysdbaPasswordFile = m_dir.filePath("sysdba.pw");
    QFile f(m_sysdbaPasswordFile);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(srv.sysdbaPassword().toUtf8() + "\n");
    f.close();
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
}

void TestServerInitdb::plantSetUp_data()
{
    QTest::addColumn<bool>("viaRole");
    QTest::newRow("account granted directly") << false;
    QTest::newRow("account through a role") << true;
}

void TestServerInitdb::plantSetUp()
{
    QFETCH(bool, viaRole);
    PrivateServer &srv = testsupport::runServer();
    const QString file = m_dir.filePath(QString("plant-%1.fdb").arg(viaRole ? "role" : "user"));
    const QString address = srv.databaseAddress(file);

    // Without a login the server refuses, and the tool says what it wants.
    Run r = tool({"--demo", address});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("Your user name and password are not defined"), qPrintable(r.err));
    QVERIFY2(r.err.contains("--connection NAME, or --user and --password-file"), qPrintable(r.err));
    // The administrator creates it.
    r = tool({"--demo", "--user", "SYSDBA", "--password-file", m_sysdbaPasswordFile, address});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(QRegularExpression("^Lozinka administratora \\(admin\\): \\S{12}\\n$").match(r.out).hasMatch(),
        qPrintable(r.out));

    // The plant's account, and the role it works in.
    const QString user = "PLANT" + suffix();
    const QString password = "pw" + suffix();
    const QString role = "VESK_WS" + suffix();
    dbaccess::Connection admin;
    admin.connect(srv.config(file));
    admin.execute(QString("create user %1 password '%2'").arg(user, password));
    if (viaRole) {
        admin.execute("create role " + role);
        admin.execute(QString("grant %1 to %2").arg(role, user));
    }
    auto plantConfig = [&] {
        dbaccess::ConnectionConfig c = srv.config(file, user, password);
        if (viaRole)
            c.roleName = role;
        return c;
    };
    const QString ini = m_dir.filePath(QString("plant-%1.ini").arg(viaRole ? "role" : "user"));
    dbaccess::ConnectionConfig::save(plantConfig(), ini);

    // Before the grant the account reads nothing of the program's.
    {
        dbaccess::Connection plant;
        plant.connect(plantConfig());
        dbaccess::Query q(plant, "select count(*) from OD_BLEND");
        try {
            q.open();
            q.next();
            QFAIL("read OD_BLEND without a grant");
        } catch (const dbaccess::DbError &e) {
            QVERIFY2(e.text().contains("no permission for SELECT access to TABLE OD_BLEND"),
                qPrintable(e.text()));
        }
    }
    // The workstation's check with the plant account's own login, from its settings: the structure
    // is right, the rights are not, and it lists them.
    r = tool({"--check", "--connection", "T_QUOZ"}, ini);
    QVERIFY2(r.code == 1, qPrintable(r.out + r.err));
    const QStringList lacks = r.out.split('\n', Qt::SkipEmptyParts);
    QVERIFY2(lacks.contains("no right: select, insert, update, delete on table MG_ZG"), qPrintable(r.out));
    QVERIFY2(lacks.contains("no right: select, insert, update, delete on table MER_DEF_PORT"),
             qPrintable(r.out));
    QVERIFY2(lacks.contains("no right: execute on procedure SP_GEN_MG_ZG_ID"), qPrintable(r.out));
    for (const QString &line : lacks)
        QVERIFY2(line.startsWith("no right: "), qPrintable(line));
    // One line per table and per procedure of the program, one per sequence.
    const QStringList objects = initdb::requiredObjects();
    const auto granted = std::count_if(objects.cbegin(), objects.cend(), [](const QString &o) {
        return o.startsWith("table ") || o.startsWith("procedure ");
    });
    QCOMPARE(lacks.size(), initdb::requiredSequences().size() + int(granted));

    const QString grantee = viaRole ? role : user.toLower(); // a plain name in any case
    r = tool({"--grant", grantee, "--user", "SYSDBA", "--password-file", m_sysdbaPasswordFile, address});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QString grantedTo
        = QString("Granted to %1 %2:").arg(viaRole ? "role" : "user", viaRole ? role : user);
    QVERIFY2(r.out.startsWith(grantedTo), qPrintable(r.out));
    // Granted: the same check passes and says so in one line.
    r = tool({"--check", "--connection", "T_QUOZ"}, ini);
    QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
    QCOMPARE(r.out, QString("OK: %1 has every table, column, index and procedure Vesk needs, and %2 "
                            "may read and write them\n")
                        .arg(address, user));

    {
        dbaccess::Connection plant;
        plant.connect(plantConfig());
        // Every table of the program (the scale library's MER_DEF_PORT among them) reads.
        for (const QString &o : initdb::requiredObjects()) {
            if (!o.startsWith("table "))
                continue;
            dbaccess::Query q(plant, QString("select first 1 * from %1").arg(o.mid(6)));
            try {
                q.open();
                q.next();
                q.close();
            } catch (const dbaccess::DbError &e) {
                QFAIL(qPrintable(o + ": " + e.text()));
            }
        }
        // Every sequence and procedure is usable.
        for (const QString &g : initdb::requiredSequences()) {
            dbaccess::Query q(plant, QString("select next value for %1 from RDB$DATABASE").arg(g));
            try {
                q.open();
                QVERIFY(q.next());
                q.close();
            } catch (const dbaccess::DbError &e) {
                QFAIL(qPrintable(g + ": " + e.text()));
            }
        }
        QVERIFY(plant.generateId("SP_GEN_MG_ZG_ID") > 0);
    }
    // A workstation's batch save (numbering lock, procedure, insert) works with the account.
    dbaccess::Connection plant;
    plant.connect(plantConfig());
    dbaccess::Query recipe(plant, "select first 1 ID, IDBLENDA from OD_BLEND where IDBLENDA is not null");
    recipe.open();
    QVERIFY(recipe.next());
    const QString idBlend = recipe.value(0).toString();
    const QString idBlenda = recipe.value(1).toString();
    recipe.close();
    QProcess ws;
    ws.start(WORKSTATION, {ini, "2", idBlend, idBlenda, "ws"});
    QVERIFY(ws.waitForStarted());
    ws.write("go\n");
    ws.waitForBytesWritten(10000);
    QVERIFY(ws.waitForFinished(60000));
    QVERIFY2(ws.exitCode() == 0, qPrintable(QString::fromLocal8Bit(ws.readAllStandardError())));
    dbaccess::Query saved(plant, "select count(*) from MG_ZG where OPIS starting with 'ws-'");
    saved.open();
    QVERIFY(saved.next());
    QCOMPARE(saved.value(0).toInt(), 2);
    saved.close();
    plant.execute("delete from MG_ZG where OPIS starting with 'ws-'");
    plant.disconnect();

    if (viaRole) {
        // The rights are the role's: the same account without it still reads nothing.
        dbaccess::ConnectionConfig bare = srv.config(file, user, password);
        dbaccess::Connection c;
        c.connect(bare);
        dbaccess::Query q(c, "select count(*) from OD_BLEND");
        QVERIFY_THROWS_EXCEPTION(dbaccess::DbError, (q.open(), q.next()));
    }
    admin.execute("drop user " + user);
    admin.disconnect();
}

// A password file that others may read is named the way a settings file is; the tool still runs.
void TestServerInitdb::passwordFileOthersMayRead()
{
    PrivateServer &srv = testsupport::runServer();
    const QString file = m_dir.filePath("exposed.fdb");
    const QString address = srv.databaseAddress(file);
    const QString pw = m_dir.filePath("exposed.pw");
    QVERIFY(QFile::copy(m_sysdbaPasswordFile, pw));
    QVERIFY(QFile::setPermissions(pw, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                          | QFile::ReadOther));
    Run r = tool({"--user", "SYSDBA", "--password-file", pw, address});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.err.contains(QString("Datoteka %1 sadrži lozinku za bazu, a mogu da je čitaju i drugi "
                                    "korisnici (prava 0644). Ostavite je samo vlasniku: chmod 600 %1")
                                .arg(pw)),
             qPrintable(r.err));
    QVERIFY(QFile::setPermissions(pw, QFile::ReadOwner | QFile::WriteOwner));
    r = tool({"--check", "--user", "SYSDBA", "--password-file", pw, address});
    QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
    QCOMPARE(r.err, QString());
}

// The README's steps for the plant's account: SYSDBA's password from its file through ISC_PASSWORD,
// the new account's in an isql input script; no password on a command line. The account then logs in.
void TestServerInitdb::accountCreatedAsTheReadmeSays()
{
    PrivateServer &srv = testsupport::runServer();
    const QString file = m_dir.filePath("readme.fdb");
    const QString address = srv.databaseAddress(file);
    Run r = tool({"--user", "SYSDBA", "--password-file", m_sysdbaPasswordFile, address});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QString user = "README" + suffix();
    const QString password = "pw" + suffix();
    const QString script = m_dir.filePath("vesk-user.sql");
    {
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QString("create user %1 password '%2'; commit;\n").arg(user, password).toUtf8());
    }
    QProcess sh;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("ISC_USER");
    env.remove("ISC_PASSWORD");
    sh.setProcessEnvironment(env);
    const QString line = QString("ISC_USER=SYSDBA ISC_PASSWORD=\"$(cat '%1')\" isql-fb -q -i '%2' '%3'")
                             .arg(m_sysdbaPasswordFile, script, address);
    sh.start("/bin/sh", {"-c", line});
    QVERIFY(sh.waitForFinished(60000));
    QVERIFY2(sh.exitCode() == 0, qPrintable(QString::fromLocal8Bit(sh.readAll())));
    dbaccess::Connection c;
    c.connect(srv.config(file, user, password));
    QVERIFY(c.isConnected());
    c.disconnect();
    dbaccess::Connection admin;
    admin.connect(srv.config(file));
    admin.execute("drop user " + user);
}

QTEST_GUILESS_MAIN(TestServerInitdb)
#include "test_server_initdb.moc"
