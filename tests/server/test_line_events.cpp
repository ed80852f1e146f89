// Workstations that see each other's work as it happens, on the run's private server: another RS1
// scale (a process of its own) scans into the batch this program's RS1 screen has open, and the
// statistics and growers show it with every timer of the program switched off; the vacuuming screen
// shows a weight the moment another writer commits it; the batch status list follows a batch
// changed elsewhere. On an embedded database, or with events switched off, nothing is heard and the
// screens poll as before.
//
// Demo batch 1 (recipe VA-01: L11 and X21 of origin 1, L12 of origin 2) is the RS1 work place's one
// batch; demo bales 1, 7 and 13 are L11 of origin 1 of growers 1, 7 and 13. Bale 98001 (barcode
// 26A98001, number 98001, L11) is free for vacuuming; a deleted twin of its number stands beside it.

#include "LineEvents.h"
#include "OD_DM.h"
#include "OD_ObradaDuvanaVaga1.h"
#include "OD_PromenaStatusaBatcha.h"
#include "OD_vakumiranje.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "privateserver.h"
#include "programfixture.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "widgets/datagrid.h"
#include "widgets/datasetmodel.h"
#include "VeskScreens.h"

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QtTest>

using testsupport::ProgramFixture;
using testsupport::TestDb;

namespace {

const char *kVacuumBales[] = {
    "insert into TBALA_MG (ID, BALAID, BARKOD, BRBARKODA, SORTAID, PODSORTAID, KLASA, KLASAID, NETOMASA, "
    "KOOPERANTID, OBRISANO, BLOKADA) values (98001, 98001, '26A98001', 98001, 1, 100, 100, 1, 50, 3, 0, 0)",
    "insert into TBALA_MG (ID, BALAID, BARKOD, BRBARKODA, SORTAID, PODSORTAID, KLASA, KLASAID, NETOMASA, "
    "KOOPERANTID, OBRISANO, BLOKADA) values (98002, 98002, '25A98001', 98001, 1, 100, 100, 4, 50, 3, 1, 0)",
};

// The other scale: started, connected and its batch opened.
class ScaleStation
{
public:
    bool start(const QString &connections, int batch)
    {
        m_p.setProcessChannelMode(QProcess::SeparateChannels);
        m_p.start(SCALE_STATION, {connections, QString::number(batch)});
        return readLine(60000) == "ready";
    }
    // Scans one barcode; its answer ("scanned BARKOD US" or "refused ...").
    QString scan(const QString &barkod)
    {
        m_p.write((barkod + '\n').toUtf8());
        return readLine(60000);
    }
    QString errors() { return QString::fromUtf8(m_p.readAllStandardError()); }
    ~ScaleStation()
    {
        m_p.closeWriteChannel();
        if (!m_p.waitForFinished(20000))
            m_p.kill();
        m_p.waitForFinished();
    }

private:
    QString readLine(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!m_p.canReadLine()) {
            if (m_p.state() == QProcess::NotRunning || t.elapsed() > ms
                || !m_p.waitForReadyRead(int(std::max<qint64>(1, ms - t.elapsed()))))
                if (!m_p.canReadLine())
                    return QStringLiteral("(no answer) ") + errors();
        }
        return QString::fromUtf8(m_p.readLine()).trimmed();
    }
    QProcess m_p;
};

// The counted bales of the statistics grid, all lines together, as the grid shows them.
int shownCount(widgets::DataGrid *g)
{
    const int col = g->model()->columnOf("KOM_BALA");
    int sum = 0;
    for (int r = 0; r < g->model()->rowCount(); ++r)
        sum += g->model()->index(r, col).data(Qt::EditRole).toInt();
    return sum;
}

} // namespace

class TestLineEvents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void scanOnAnotherScaleRefreshesStatistics();
    void vacuumWeightShowsWhenWritten_data();
    void vacuumWeightShowsWhenWritten();
    void statusListFollowsABatchChangedElsewhere();
    void switchedOffEventsLeaveThePolling();
    void refusedEventChannelLeavesThePolling();
    void withoutATriggerThePollingStays();
    void lostServerIsHeardAgain();

private:
    // The program on a database of the run's server; polling switched off unless told.
    void startOnServer(bool polling = false, bool events = true, const QString &before = {});
    TODObradaVagaI *rs1();
    void openBatch(TODObradaVagaI *f);

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
};

void TestLineEvents::initTestCase()
{
    installVeskScreens();
    try {
        testsupport::runServer();
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
}

void TestLineEvents::cleanup()
{
    testsupport::closeScreens();
    testsupport::finishScreenTest(m_ui, m_fx);
    m_db.reset();
}

void TestLineEvents::startOnServer(bool polling, bool events, const QString &before)
{
    m_db = std::make_unique<TestDb>(TestDb::Demo, TestDb::Server);
    m_db->exec("update SYSTEM_OD set EXT_MR_TEZINE = 1");
    if (!before.isEmpty())
        m_db->exec(before);
    for (const char *sql : kVacuumBales)
        m_db->exec(sql);
    ProgramFixture::Options o;
    dbaccess::ConnectionConfig cfg = m_db->config();
    cfg.livePolling = polling;
    cfg.liveEvents = events;
    o.attachTo = cfg;
    testsupport::startScreenTest(m_ui, m_fx, o);
}

TODObradaVagaI *TestLineEvents::rs1()
{
    auto *f = createForm<TODObradaVagaI>(fmGlavna);
    f->PravoInsert = f->PravoUpdate = f->PravoDelete = true;
    f->show();
    f->activateWindow();
    return f;
}

void TestLineEvents::openBatch(TODObradaVagaI *f)
{
    QTableView *v = f->cxGridBatch->view();
    const QRect r = v->visualRect(v->model()->index(0, 0));
    m_ui->answerYes(); // "Da li ste sigurni da zelite da promenite batch?"
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, r.center());
    m_ui->clear();
}

void TestLineEvents::scanOnAnotherScaleRefreshesStatistics()
{
    startOnServer();
    LineEvents &line = LineEvents::instance();
    QVERIFY(!line.polling());
    QTRY_VERIFY_WITH_TIMEOUT(line.live(), 30000);
    QVERIFY2(line.reason().isEmpty(), qPrintable(line.reason()));

    auto *f = rs1();
    openBatch(f);
    QVERIFY(f->batchOpened());
    QCOMPARE(shownCount(f->cxGridStatistika), 0);
    QCOMPARE(f->cxGridKooperanti->model()->rowCount(), 0);

    ScaleStation other;
    QVERIFY2(other.start(m_db->connectionsFile(), 1), qPrintable(other.errors()));
    const auto barcode = [&](int id) {
        return m_db->scalar(QString("select BARKOD from TBALA_MG where ID = %1").arg(id)).toString();
    };
    QSignalSpy told(&line, &LineEvents::changed);
    const QString answer = other.scan(barcode(1));
    QVERIFY2(answer.startsWith("scanned " + barcode(1)), qPrintable(answer));
    // Nothing of this program asked: the server's event brought it.
    QTRY_COMPARE_WITH_TIMEOUT(shownCount(f->cxGridStatistika), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(f->cxGridKooperanti->model()->rowCount(), 1, 10000);
    QVERIFY(told.count() >= 1);
    QVERIFY(told.contains(QVariantList{QString("MG_STAV")}));
    // A burst of scans comes through whole.
    for (int id : {7, 13}) {
        const QString a = other.scan(barcode(id));
        QVERIFY2(a.startsWith("scanned "), qPrintable(a));
    }
    QTRY_COMPARE_WITH_TIMEOUT(shownCount(f->cxGridStatistika), 3, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(f->cxGridKooperanti->model()->rowCount(), 3, 10000);
    QCOMPARE(m_db->scalar("select count(*) from MG_STAV where IDZG = 1 and coalesce(DELETED, 0) = 0").toInt(),
             3);
    QCOMPARE(m_ui->texts(), QStringList());
    m_ui->answerYes(); // "Kraj "
    f->close();
}

void TestLineEvents::vacuumWeightShowsWhenWritten_data()
{
    QTest::addColumn<bool>("server");
    QTest::newRow("server: the event") << true;
    QTest::newRow("embedded: the timer") << false;
}

void TestLineEvents::vacuumWeightShowsWhenWritten()
{
    QFETCH(bool, server);
    if (server) {
        startOnServer();
        QTRY_VERIFY_WITH_TIMEOUT(LineEvents::instance().live(), 30000);
    } else {
        ProgramFixture::Options o;
        o.prepare = [](TestDb &db) {
            for (const char *sql : kVacuumBales)
                db.exec(sql);
        };
        testsupport::startScreenTest(m_ui, m_fx, o);
        // The file is this process's alone: nothing is listened for, the screens poll.
        QVERIFY(!LineEvents::instance().live());
        QVERIFY(!LineEvents::instance().reason().isEmpty());
        QVERIFY(LineEvents::instance().shouldPoll());
    }
    dbaccess::Connection writer; // the scale's program, on a connection of its own
    writer.connect(server ? m_db->config() : m_fx->db().config());
    auto *f = createForm<TfmVakumiranje>(fmGlavna);
    f->PravoInsert = f->PravoUpdate = f->PravoDelete = true;
    QString before;
    QString after;
    bool polled = false;
    m_ui->onModal([&](QDialog *d) {
        auto *s = qobject_cast<TfmVakumiranje *>(d);
        if (!QTest::qWaitForWindowActive(d) || !QTest::qWaitFor([s] { return s->cxBarCode->hasFocus(); }))
            return int(QDialog::Rejected);
        QTest::keyClicks(s->cxBarCode, "98001");
        QTest::keyClick(s->cxBarCode, Qt::Key_Return);
        widgets::DataGrid *g = s->cxGrid1;
        const auto shown = [g] {
            return g->model()->index(0, g->model()->columnOf("TEZINA")).data().toString();
        };
        before = shown();
        polled = s->Timer1->isActive();
        dbaccess::Query(writer, "update OD_VAKUMIRANJE set TEZINA = 61.25 where BRBARKODA = 98001").exec();
        if (QTest::qWaitFor([&] { return shown() != before; }, 20000))
            after = shown();
        m_ui->answerYes(); // "Vakumiranje!! "
        QTest::keyClick(s->cxBarCode, Qt::Key_Escape);
        return int(QDialog::Rejected);
    });
    execModalAndFree(f);
    QCOMPARE(before, QString("0,00"));
    QCOMPARE(after, QString("61,25"));
    QCOMPARE(polled, !server);
    QCOMPARE(m_ui->texts("information"), QStringList());
}

void TestLineEvents::statusListFollowsABatchChangedElsewhere()
{
    startOnServer();
    QTRY_VERIFY_WITH_TIMEOUT(LineEvents::instance().live(), 30000);
    auto *f = createForm<TfmPromenaStatusaBatcha>(fmGlavna);
    f->show();
    QTRY_VERIFY(!f->panels().empty());
    const auto statusOf = [f](int id) {
        for (const auto &p : f->panels())
            if (f->cdsAktivniBatchevi.value(p.row, "ID").toInt() == id)
                return p.cxStatus->currentData().toInt();
        return -1;
    };
    QCOMPARE(statusOf(1), 10);
    // Another workstation starts feeding batch 1 and opens a batch of its own.
    m_db->exec("update MG_ZG set STATUS = 20 where ID = 1");
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(1), 20, 10000);
    const int shown = int(f->panels().size());
    m_db->exec("insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, IDBLENDA, IDBLEND, "
               "BROJ_BATCHA, BATCH_NO, STATUS) values (9031, 0, 6001, 10, 1, 1, 2, '2', 10)");
    QTRY_COMPARE_WITH_TIMEOUT(int(f->panels().size()), shown + 1, 10000);
    QCOMPARE(statusOf(9031), 10);
    // A change of this list's own that is not saved yet is not thrown away by another's.
    QComboBox *status = f->panels().front().cxStatus;
    const int other = status->currentIndex() == 0 ? 1 : 0;
    status->setCurrentIndex(other);
    emit status->activated(other);
    QVERIFY(f->cdsAktivniBatchevi.hasChanges());
    QSignalSpy told(&LineEvents::instance(), &LineEvents::changed);
    m_db->exec("update MG_ZG set OPIS = 'drugi' where ID = 9031");
    QTRY_VERIFY_WITH_TIMEOUT(told.contains(QVariantList{QString("MG_ZG")}), 10000);
    QVERIFY(f->cdsAktivniBatchevi.hasChanges());
    QCOMPARE(f->panels().front().cxStatus->currentIndex(), other);
    m_ui->answerYes(); // "Postoje nesnimljene izmene. Zatvoriti prozor bez snimanja?"
    f->reject();
}

void TestLineEvents::switchedOffEventsLeaveThePolling()
{
    startOnServer(true, false);
    LineEvents &line = LineEvents::instance();
    QVERIFY(!line.live());
    QVERIFY(line.reason().contains("Events=False"));
    QVERIFY(line.shouldPoll());
}

// A server whose event channel cannot be opened (its port taken: here by the server's own listening
// port, as a firewall or a port in use would): the program works on, told why, and polls.
void TestLineEvents::refusedEventChannelLeavesThePolling()
{
    QTemporaryDir dir(testsupport::tmpDir() + "/line-events-XXXXXX");
    testsupport::PrivateServer srv(dir.path());
    try {
        srv.start();
        srv.setExtraConfig(QString("RemoteAuxPort = %1").arg(srv.port()));
        srv.restart();
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
    const QString file = srv.dataDir() + "/demo.fdb";
    QVERIFY(QFile::copy(testsupport::templateDatabase(), file));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    ProgramFixture::Options o;
    o.attachTo = srv.config(file);
    testsupport::startScreenTest(m_ui, m_fx, o);
    LineEvents &line = LineEvents::instance();
    const QString connecting = line.reason();
    QTRY_VERIFY_WITH_TIMEOUT(line.reason() != connecting, 30000);
    QVERIFY(!line.live());
    QVERIFY(line.shouldPoll());
    QVERIFY2(!line.reason().isEmpty(), qPrintable(line.reason()));
    // The program's own connection is not the one refused.
    dbaccess::Query q(DM_OD->SC_OD, "select count(*) from MG_ZG");
    q.open();
    QVERIFY(q.next());
    QVERIFY(q.value(0).toInt() >= 1);
    q.close();
    auto *f = createForm<TfmVakumiranje>(fmGlavna);
    bool polled = false;
    m_ui->onModal([&](QDialog *d) {
        auto *v = qobject_cast<TfmVakumiranje *>(d);
        polled = v->Timer1->isActive();
        m_ui->answerYes(); // "Vakumiranje!! "
        QTest::keyClick(v, Qt::Key_Escape);
        return int(QDialog::Rejected);
    });
    execModalAndFree(f);
    QVERIFY(polled);
    testsupport::finishScreenTest(m_ui, m_fx);
}

// A plant's database not yet upgraded: a screen whose table tells nothing must keep polling.
void TestLineEvents::withoutATriggerThePollingStays()
{
    startOnServer(true, true, "drop trigger VESK$EV_OD_VAKUMIRANJE");
    LineEvents &line = LineEvents::instance();
    QVERIFY(!line.live());
    QVERIFY2(line.reason().contains("VESK$EV_OD_VAKUMIRANJE") && line.reason().contains("--upgrade"),
             qPrintable(line.reason()));
    QVERIFY(line.shouldPoll());
}

// The server killed and started again under a listening program: not live while it is away (the
// screens poll), heard again once it is back, and what was written meanwhile is told.
void TestLineEvents::lostServerIsHeardAgain()
{
    QTemporaryDir dir(testsupport::tmpDir() + "/line-events-XXXXXX");
    testsupport::PrivateServer srv(dir.path());
    try {
        srv.start();
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
    const QString file = srv.dataDir() + "/demo.fdb";
    QVERIFY(QFile::copy(testsupport::templateDatabase(), file));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    dbaccess::ConnectionConfig cfg = srv.config(file);
    cfg.livePolling = false;
    ProgramFixture::Options o;
    o.attachTo = cfg;
    testsupport::startScreenTest(m_ui, m_fx, o);
    LineEvents &line = LineEvents::instance();
    QTRY_VERIFY_WITH_TIMEOUT(line.live(), 30000);
    QSignalSpy liveness(&line, &LineEvents::liveChanged);
    srv.kill();
    QTRY_VERIFY_WITH_TIMEOUT(!line.live(), 30000);
    QVERIFY(!line.reason().isEmpty());
    try {
        srv.start();
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
    QSignalSpy told(&line, &LineEvents::changed);
    QTRY_VERIFY_WITH_TIMEOUT(line.live(), 60000);
    QCOMPARE(liveness.count(), 2);
    // Every table once, for what nobody heard while the server was away.
    QTRY_COMPARE_WITH_TIMEOUT(told.count(), int(LineEvents::tables().size()), 10000);
    told.clear();
    dbaccess::Connection other;
    other.connect(cfg);
    dbaccess::Query(other, "update MG_ZG set OPIS = 'posle' where ID = 1").exec();
    QTRY_VERIFY_WITH_TIMEOUT(told.contains(QVariantList{QString("MG_ZG")}), 10000);
    testsupport::finishScreenTest(m_ui, m_fx);
}

QTEST_MAIN(TestLineEvents)
#include "test_line_events.moc"
