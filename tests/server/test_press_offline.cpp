// The RS2 press when its server goes away under a case typed in full: "Štampa GP " (F4) says so once,
// the case stays on the screen, and once the server is back the same key saves and books it.

#include "OD_DM.h"
#include "OD_ObradaDuvanaPressa2.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "privateserver.h"
#include "programfixture.h"
#include "scriptedinteraction.h"
#include "testsupport.h"
#include "widgets/dbeditors.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::PrivateServer;

class TestPressOffline : public QObject
{
    Q_OBJECT

private slots:
    void printWithTheServerAway_data();
    void printWithTheServerAway();
};

void TestPressOffline::printWithTheServerAway_data()
{
    QTest::addColumn<bool>("crash"); // the server killed, else stopped
    QTest::newRow("stopped") << false;
    QTest::newRow("killed") << true;
}

void TestPressOffline::printWithTheServerAway()
{
    QFETCH(bool, crash);
    QTemporaryDir dir(testsupport::tmpDir() + "/press-offline-XXXXXX");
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
        setup.execute("update OD_ETIKETE_GP set BERBA = 2026 where AKTIVAN = 1");
        setup.execute("update MG_ZG set STATUS = 30 where ID = 1");
    }
    const auto count = [&](const QString &sql) {
        dbaccess::Connection check;
        check.connect(cfg);
        dbaccess::Query q(check, sql);
        q.open();
        return q.next() ? q.value(0).toInt() : -1;
    };

    ScriptedInteraction ui;
    auto o = testsupport::ProgramFixture::dataModuleOnly();
    o.attachTo = cfg;
    o.mainWindow = true;
    testsupport::ProgramFixture fx(o);
    RadniDir = dir.path(); // no label template: the print itself shows nothing
    auto *f = createForm<TODObradaPressa2>(fmGlavna);
    f->PravoInsert = f->PravoUpdate = f->PravoDelete = true;
    f->show();
    QVERIFY(QTest::qWaitForWindowActive(f));

    // A case typed in full: its net weight typed over.
    f->btNoviDocClick();
    ui.clear(); // the demo's batch notice of the new case
    const QString intBarkod = f->cdsObrada.field("INT_BARKOD").asString();
    QVERIFY(!intBarkod.isEmpty());
    f->cxNeto->setFocus();
    f->cxNeto->selectAll();
    QTest::keyClicks(f->cxNeto, "187.5");
    QTest::keyClick(f->cxNeto, Qt::Key_Return); // on to "Štampa GP "
    QCOMPARE(QApplication::focusWidget(), f->btStampaj);

    if (crash)
        srv.kill();
    else
        srv.stop();
    QTest::keyClick(f->btStampaj, Qt::Key_F4);
    // One message, naming the lost server; the case is still the one typed.
    QCOMPARE(int(ui.calls().size()), 1);
    QVERIFY2(ui.texts().first().contains(dbaccess::kConnectionLost)
                 || ui.texts().first().contains("Server baze"),
             qPrintable(ui.texts().first()));
    QVERIFY(f->cdsObrada.isActive() && !f->cdsObrada.isEmpty());
    QCOMPARE(f->cdsObrada.field("INT_BARKOD").asString(), intBarkod);
    QCOMPARE(f->cdsObrada.field("NETO").asDouble(), 187.5);
    QVERIFY(f->btStampaj->isEnabled());
    QVERIFY(!DM_OD->SC_OD.inTransaction());

    // Back again: the same key saves and books the case once. A server just restarted may refuse an
    // attach for a moment after its port opens.
    srv.start();
    const auto attaches = [&] {
        try {
            dbaccess::Connection c;
            c.connect(cfg);
            return true;
        } catch (const std::exception &) {
            return false;
        }
    };
    QTRY_VERIFY_WITH_TIMEOUT(attaches(), 30000);
    ui.clear();
    QTest::keyClick(f->btStampaj, Qt::Key_F4);
    QVERIFY2(ui.texts("error").isEmpty(), qPrintable(ui.texts().join("; ")));
    const QString where = QString(" where BARKOD = '%1'").arg(intBarkod);
    QCOMPARE(count(QString("select count(*) from OD_OBRADA_GP where INT_BARKOD = '%1' and NETO = 187.5")
                       .arg(intBarkod)), 1);
    QCOMPARE(count("select count(*) from TBALA_MG" + where), 1);
    QCOMPARE(count("select count(*) from MG_STAV s inner join TBALA_MG b on b.ID = s.IDBALAMG "
                   "where s.BARKOD = '" + intBarkod + "'"), 1);
    // The print started the next case.
    QVERIFY(f->cdsObrada.field("INT_BARKOD").asString() != intBarkod);

    delete f;
}

QTEST_MAIN(TestPressOffline)
#include "test_press_offline.moc"
