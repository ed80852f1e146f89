// A workstation whose server goes away under an open screen: the next action says so, the screen keeps
// what was typed, and once the server is back the same action works without restarting the program.

#include "OD_DM.h"
#include "OD_OtvaranjeBatcha.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "privateserver.h"
#include "programfixture.h"
#include "scriptedinteraction.h"
#include "testsupport.h"
#include "widgets/datagrid.h"
#include "widgets/dbeditors.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::PrivateServer;

class TestRecovery : public QObject
{
    Q_OBJECT

private slots:
    void serverRestartedUnderAnOpenScreen_data();
    void serverRestartedUnderAnOpenScreen();
    void linkLostWhileAListIsFetched();
    void serverSuspendedUnderAnOpenScreen();
};

void TestRecovery::serverRestartedUnderAnOpenScreen_data()
{
    QTest::addColumn<bool>("crash"); // the server killed, else stopped and started again
    QTest::newRow("restarted") << false;
    QTest::newRow("killed and started") << true;
}

void TestRecovery::serverRestartedUnderAnOpenScreen()
{
    QFETCH(bool, crash);
    QTemporaryDir dir(testsupport::tmpDir() + "/recovery-XXXXXX");
    PrivateServer srv(dir.path());
    try {
        srv.start();
    } catch (const std::exception &e) {
        QFAIL(e.what()); // the reason this machine runs no server
    }
    const QString file = srv.dataDir() + "/demo.fdb";
    QVERIFY(QFile::copy(testsupport::templateDatabase(), file));
    const dbaccess::ConnectionConfig cfg = srv.config(file);

    ScriptedInteraction ui;
    auto o = testsupport::ProgramFixture::dataModuleOnly();
    o.attachTo = cfg;
    o.mainWindow = true;
    testsupport::ProgramFixture fx(o);
    auto *f = createForm<TfmOtvaranjeBatcha>(fmGlavna);
    f->PravoInsert = f->PravoUpdate = f->PravoDelete = true;
    f->show();

    // A new batch typed in full, not yet saved.
    f->btNoviDocClick();
    f->cxBlend->setText("SAP1001");
    QTest::keyClick(f->cxBlend, Qt::Key_Return);
    f->cxNapomena->setFocus();
    QTest::keyClicks(f->cxNapomena, "Pre prekida");
    QTest::keyClick(f->cxNapomena, Qt::Key_Return);
    QVERIFY2(ui.calls().empty(), qPrintable(ui.texts().join("; ")));

    // The server goes away: the save says so, nothing is lost, nothing is left open.
    if (crash)
        srv.kill();
    else
        srv.stop();
    f->btSnimiClick();
    QCOMPARE(ui.texts("error").size(), 1);
    QVERIFY2(ui.texts("error").first().contains(dbaccess::kConnectionLost), qPrintable(ui.texts("error").first()));
    QVERIFY(f->hasUnsavedChanges());
    QCOMPARE(f->cdsBatch.field("OPIS").asString(), QString("Pre prekida"));
    QVERIFY(!DM_OD->SC_OD.inTransaction());
    // While it is away, every try says so again.
    ui.clear();
    f->btSnimiClick();
    QCOMPARE(ui.texts("error").size(), 1);
    QVERIFY(ui.texts("error").first().contains(dbaccess::kConnectionLost));

    // Back again: the same button saves, the shared lists are read again.
    srv.start();
    ui.clear();
    DM_OD->cdsSystemOD.close(); // a shared list left closed is opened by whoever needs it
    DM_OD->cdsSystemOD.open();
    f->btSnimiClick();
    QVERIFY2(ui.texts("error").isEmpty(), qPrintable(ui.texts().join("; ")));
    QVERIFY(!f->hasUnsavedChanges());
    {
        dbaccess::Connection check;
        check.connect(cfg);
        dbaccess::Query q(check, "select count(*) from MG_ZG where OPIS = 'Pre prekida'");
        q.open();
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
    }

    delete f;
}

// A list of a million rows in a grid on the program's connection, still arriving in slices when the
// server goes away: the user is told the link is lost (the program's error door), the grid keeps the
// rows it has and says the list is cut short, and once the server is back the list reads again.
void TestRecovery::linkLostWhileAListIsFetched()
{
    QTemporaryDir dir(testsupport::tmpDir() + "/recovery-XXXXXX");
    PrivateServer srv(dir.path());
    try {
        srv.start();
    } catch (const std::exception &e) {
        QFAIL(e.what()); // the reason this machine runs no server
    }
    const QString file = srv.dataDir() + "/demo.fdb";
    QVERIFY(QFile::copy(testsupport::templateDatabase(), file));
    const dbaccess::ConnectionConfig cfg = srv.config(file);
    {
        dbaccess::Connection setup;
        setup.connect(cfg);
        setup.execute("create table T_DUGA (ID integer not null primary key)");
        setup.execute("create table T_STO (N integer not null primary key)");
        setup.execute("execute block as declare i integer = 0; begin while (i < 10000) do begin "
                      "insert into T_DUGA values (:i); i = i + 1; end end");
        setup.execute("execute block as declare i integer = 0; begin while (i < 100) do begin "
                      "insert into T_STO values (:i); i = i + 1; end end");
    }
    const int kRows = 1000000;

    ScriptedInteraction ui;
    testsupport::ProgramFixture::Options o;
    o.attachTo = cfg;
    testsupport::ProgramFixture fx(o);
    dataset::DataSet ds(&DM_OD->SC_OD, "select d.ID, s.N from T_DUGA d cross join T_STO s");
    ds.setFetchInSlices(500);
    widgets::DataGrid g(&ds, "cxDuga");
    g.addColumn("ID", "Id");
    g.addColumn("N", "N");
    g.resize(400, 300);
    g.show();
    ds.open();
    QVERIFY(ds.isFetching());
    QVERIFY(ds.recordCount() < kRows);

    // Stopped before the event loop reads another slice.
    srv.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!ds.isFetching(), 120000);
    QVERIFY(ds.isCutShort());
    QCOMPARE(ui.texts("error").size(), 1);
    QVERIFY2(ui.texts("error").first().startsWith(dbaccess::kConnectionLost),
             qPrintable(ui.texts("error").first()));
    const int held = ds.recordCount();
    QVERIFY(held < kRows);
    QCOMPARE(g.model()->rowCount(), held);
    QCOMPARE(g.fetchStripText(), QStringLiteral("Prikazano %1 redova, učitavanje prekinuto.").arg(held));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(g.model()->rowCount(), held);
    QCOMPARE(ui.texts("error").size(), 1); // said once
    // The rows held stay usable.
    g.view()->setFocus();
    QTest::keyClick(g.view(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(ds.currentRow(), held - 1);

    // Back again: the list opens anew on the same connection and reads whole.
    srv.start();
    ui.clear();
    ds.close();
    QVERIFY(!g.isFetchStripShown());
    ds.open();
    QTRY_VERIFY_WITH_TIMEOUT(!ds.isFetching(), 120000);
    QVERIFY(!ds.isCutShort());
    QCOMPARE(g.model()->rowCount(), kRows);
    QVERIFY2(ui.calls().empty(), qPrintable(ui.texts().join("; ")));
}

// The batch screen's save while the server does not answer (suspended, ServerTimeout=2): one message
// naming that cause within the bound, the batch kept on the screen, and the same button saves once
// the server goes on.
void TestRecovery::serverSuspendedUnderAnOpenScreen()
{
    QTemporaryDir dir(testsupport::tmpDir() + "/recovery-XXXXXX");
    PrivateServer srv(dir.path());
    try {
        srv.start();
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
    const QString file = srv.dataDir() + "/demo.fdb";
    QVERIFY(QFile::copy(testsupport::templateDatabase(), file));
    dbaccess::ConnectionConfig cfg = srv.config(file);
    cfg.serverTimeout = 2;

    ScriptedInteraction ui;
    auto o = testsupport::ProgramFixture::dataModuleOnly();
    o.attachTo = cfg;
    o.mainWindow = true;
    testsupport::ProgramFixture fx(o);
    auto *f = createForm<TfmOtvaranjeBatcha>(fmGlavna);
    f->PravoInsert = f->PravoUpdate = f->PravoDelete = true;
    f->show();
    f->btNoviDocClick();
    f->cxBlend->setText("SAP1001");
    QTest::keyClick(f->cxBlend, Qt::Key_Return);
    f->cxNapomena->setFocus();
    QTest::keyClicks(f->cxNapomena, "Pre kvara");
    QTest::keyClick(f->cxNapomena, Qt::Key_Return);
    QVERIFY2(ui.calls().empty(), qPrintable(ui.texts().join("; ")));

    srv.suspend();
    QElapsedTimer clock;
    clock.start();
    f->btSnimiClick();
    const qint64 waited = clock.elapsed();
    srv.resume();
    QCOMPARE(ui.texts("error").size(), 1);
    const QString said = ui.texts("error").first();
    QVERIFY2(waited < (2 + 6) * 1000, qPrintable(QString("waited %1 ms").arg(waited)));
    QVERIFY2(said.contains("Server baze ne odgovara") && said.contains("2 s (ServerTimeout)"),
             qPrintable(said));
    QVERIFY2(!said.contains(dbaccess::kConnectionLost), qPrintable(said));
    QVERIFY(f->hasUnsavedChanges());
    QCOMPARE(f->cdsBatch.field("OPIS").asString(), QString("Pre kvara"));
    QVERIFY(!DM_OD->SC_OD.inTransaction());

    // The server goes on: the same button saves, once.
    ui.clear();
    f->btSnimiClick();
    QVERIFY2(ui.texts("error").isEmpty(), qPrintable(ui.texts().join("; ")));
    QVERIFY(!f->hasUnsavedChanges());
    {
        dbaccess::Connection check;
        check.connect(srv.config(file));
        dbaccess::Query q(check, "select count(*) from MG_ZG where OPIS = 'Pre kvara'");
        q.open();
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
    }
    delete f;
}

QTEST_MAIN(TestRecovery)
#include "test_recovery.moc"
