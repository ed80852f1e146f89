// The private server the server tests use: its own users, stopped and restarted under a client.

#include "privateserver.h"
#include "testsupport.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using testsupport::PrivateServer;

class TestPrivateServer : public QObject
{
    Q_OBJECT

private slots:
    void startStopRestart();
};

void TestPrivateServer::startStopRestart()
{
    QTemporaryDir dir(testsupport::tmpDir() + "/own-server-XXXXXX");
    PrivateServer srv(dir.path());
    try {
        srv.start();
    } catch (const std::exception &e) {
        QFAIL(e.what()); // the reason this machine runs no server
    }
    QVERIFY(srv.isRunning());
    QVERIFY(srv.port() > 0);
    QCOMPARE(srv.sysdbaPassword().size(), 16);
    const QString file = srv.dataDir() + "/a.fdb";
    {
        dbaccess::Connection c;
        c.createDatabase(srv.config(file));
        c.execute("create table T (ID integer not null primary key)");
        c.execute("insert into T values (1)");
        c.disconnect();
    }
    // Its own security database: a wrong password is refused.
    dbaccess::ConnectionConfig wrong = srv.config(file);
    wrong.password = "not-" + wrong.password;
    dbaccess::Connection refused;
    QVERIFY_THROWS_EXCEPTION(dbaccess::DbError, refused.connect(wrong));

    dbaccess::Connection open;
    open.connect(srv.config(file));
    const int port = srv.port();
    srv.restart();
    QCOMPARE(srv.port(), port);
    // The connection from before the restart is gone; a new one finds the data.
    dbaccess::Query stale(open, "select count(*) from T");
    QVERIFY_THROWS_EXCEPTION(dbaccess::DbError, (stale.open(), stale.next()));
    // A server that had to be killed on its way down may take a moment before it opens the file again.
    dbaccess::Connection again;
    QString lastError;
    QDeadlineTimer deadline(60000);
    for (;;) {
        try {
            again.connect(srv.config(file));
            break;
        } catch (const dbaccess::DbError &e) {
            lastError = e.text();
        }
        QVERIFY2(!deadline.hasExpired(), qPrintable("no attach after the restart: " + lastError));
        QThread::msleep(200);
    }
    dbaccess::Query q(again, "select count(*) from T");
    q.open();
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    q.close();
    again.disconnect();

    srv.stop();
    QVERIFY(!srv.isRunning());
    dbaccess::Connection none;
    QVERIFY_THROWS_EXCEPTION(dbaccess::DbError, none.connect(srv.config(file)));
}

QTEST_GUILESS_MAIN(TestPrivateServer)
#include "test_private_server.moc"
