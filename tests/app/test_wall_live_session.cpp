// The line's wall screen in a real X server (Xvfb, the xcb platform, no window manager), this program
// attached to a database of the run's private server with polling switched off ([Live] Polling=False):
// "Pregled linije" opened by clicks on the main menu, then another RS1 scale (a process of its own,
// vesk-test-scale) scans bales into the batch the wall shows, one after another. Only the server's
// events bring them: each bale shows within a second of the other scale's commit, the figures shown
// are the ones the rules read on a connection of their own, and no poll runs. Then a case packed, a
// bale sent to vacuuming, a bale's data deleted and a batch's status changed by another workstation
// show the same way; and the wall reads again on the word of every table the database's event
// triggers tell of.
//
// Demo batch 1 (recipe VA-01: L11 and X21 of origin 1, L12 of origin 2) is fed this working day;
// demo bales 1, 7 and 13 are L11 of origin 1 of growers 1, 7 and 13.
#include "BatchRules.h"
#include "LineEvents.h"
#include "LineViewRules.h"
#include "OD_DM.h"
#include "OD_PregledLinije.h"
#include "OD_glavna.h"
#include "privateserver.h"
#include "programfixture.h"
#include "screentest.h"
#include "xsession.h"
#include "VeskScreens.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QTableWidget>

#include <QFile>
#include <QRegularExpression>

#include <chrono>
#include <functional>

using testsupport::ProgramFixture;
using testsupport::TestDb;

namespace {

QString modal() { return xsession::Driver::modalKind(); }

const QList<int> kBales{1, 7, 13};

TfmPregledLinije *wall()
{
    return qobject_cast<TfmPregledLinije *>(QApplication::activeModalWidget());
}

QString cell(QTableWidget *t, int row, int col)
{
    return t->item(row, col) ? t->item(row, col)->text() : QString();
}

// The "Primljeno / plan" cell of the demo batch's first recipe line, as the wall shows it.
QString firstLineCell()
{
    TfmPregledLinije *w = wall();
    if (!w)
        return {};
    for (int r = 0; r < w->tblBatchevi->rowCount(); ++r)
        if (cell(w->tblBatchevi, r, 2) == QLatin1String("L11"))
            return cell(w->tblBatchevi, r, 4);
    return {};
}

qint64 clockMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The figures of two reads that a scan elsewhere changes, side by side.
QString figures(const lineview::LineView &v)
{
    QStringList s;
    s << QString("rs1 %1").arg(v.rs1.total());
    for (int h = 0; h < lineview::kHours; ++h)
        if (v.rs1.day[h] > 0)
            s << QString("h%1 %2").arg(h).arg(v.rs1.day[h]);
    for (const lineview::BatchProgress &b : v.batches) {
        s << QString("batch %1 %2/%3").arg(b.batch.id.toInt64()).arg(b.accepted).arg(b.planned);
        for (const lineview::GradeProgress &g : b.grades)
            s << QString("%1/%2 %3/%4").arg(g.grade, g.poreklo).arg(g.accepted).arg(g.planned);
        for (const lineview::LimitCount &c : b.growers)
            s << QString("grower %1 %2/%3").arg(c.key).arg(c.count).arg(c.limit);
        for (const lineview::LimitCount &c : b.groups)
            s << QString("group %1 %2/%3").arg(c.key).arg(c.count).arg(c.limit);
    }
    for (const lineview::Refusal &r : v.refusals)
        s << "refusal " + r.brojBatcha + " " + r.reason;
    return s.join("; ");
}

} // namespace

class TestWallLiveSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void wallShowsEachBaleOfAnotherScale();
    void wallPollsOnlyWhileEventsAreNotHeard();

private:
    // The program on a database of the run's server, its batch 1 fed this working day.
    void startOnServer(bool polling);
    bool openFromTheMenu();
    // The other scale: started and its batch opened (on the user-interface thread, whose loop reads
    // its answers).
    bool startScale();
    // Scans one barcode on the other scale; its answer.
    QString scan(const QString &barkod);
    QString readScaleLine(int ms);
    // Nothing polls: events are live, polling is off and the wall's timer is stopped.
    bool nothingPolls();
    static bool failures(xsession::Driver &d) { return !d.failures().isEmpty(); }
    // Writes of another workstation to the tables the wall reads, each shown by the event alone.
    void writesElsewhereShow(dbaccess::Connection &other, QStringList &told, QStringList &shownMs);
    // The tables the database's event triggers tell of: each one's word reads the wall again.
    void everyTriggerTableReads();

    xsession::Driver m_driver;
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<ProgramFixture> m_fx;
    std::unique_ptr<QProcess> m_scale;
    QTime m_dayStart;
    dbaccess::ConnectionConfig m_cfg;
};

void TestWallLiveSession::initTestCase()
{
    installVeskScreens();
    try {
        testsupport::runServer();
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
}

void TestWallLiveSession::startOnServer(bool polling)
{
    m_db = std::make_unique<TestDb>(TestDb::Demo, TestDb::Server);
    m_dayStart = m_db->scalar("select START_RADNI_DAN from SYSTEM_OD").toTime();
    const QDateTime day = workingDay(QDateTime::currentDateTime(), m_dayStart);
    m_db->exec("update MG_ZG set STATUS = 20, DATUM_OBRADE = timestamp '" + day.toString("yyyy-MM-dd hh:mm:ss")
               + "' where ID = 1");
    dbaccess::ConnectionConfig cfg = m_db->config();
    cfg.livePolling = polling;
    cfg.liveEvents = true;
    m_cfg = cfg;
    ProgramFixture::Options o;
    o.attachTo = cfg;
    o.showMain = false;
    m_fx = std::make_unique<ProgramFixture>(o);
    // The administrator logged in on the server's database, so that the menu's rights pass.
    DM_OD->cdsRadnik.setParam("USERNAME", QString("admin"));
    DM_OD->cdsRadnik.setParam("LOZINKA", m_db->scalar("select LOZINKA from TBLRADNICI where SIFRA_RADNIKA = 1"));
    DM_OD->cdsRadnik.open();
    fmGlavna->show();
}

void TestWallLiveSession::cleanup()
{
    testsupport::closeDialogs();
    if (m_scale) {
        m_scale->closeWriteChannel();
        if (!m_scale->waitForFinished(20000))
            m_scale->kill();
        m_scale->waitForFinished();
        m_scale.reset();
    }
    m_fx.reset();
    m_db.reset();
}

bool TestWallLiveSession::openFromTheMenu()
{
    // "     Izvestaji     " in the menu bar, then "Pregled linije" in its menu.
    if (!m_driver.clickMenuEntry([] { return fmGlavna->menuBar(); }, menus::Izvestaji, "Pregled linije"))
        return false;
    if (!m_driver.waitFor([] { return modal() == QLatin1String("fmPregledLinije") && wall()->refreshCount() > 0; })) {
        m_driver.fail("the wall screen did not open: modal '" + m_driver.ask<QString>([] { return modal(); }) + "'");
        return false;
    }
    return true;
}

bool TestWallLiveSession::startScale()
{
    const QString ini = m_db->connectionsFile();
    m_driver.ask<bool>([&] {
        m_scale = std::make_unique<QProcess>();
        m_scale->setProcessChannelMode(QProcess::SeparateChannels);
        m_scale->start(SCALE_STATION, {ini, QString("1")});
        return true;
    });
    const QString ready = readScaleLine(60000);
    if (ready != QLatin1String("ready")) {
        m_driver.fail("the other scale did not start: " + ready);
        return false;
    }
    return true;
}

QString TestWallLiveSession::readScaleLine(int ms)
{
    if (!m_driver.waitFor([&] { return m_scale->canReadLine() || m_scale->state() == QProcess::NotRunning; }, ms)
        || !m_driver.ask<bool>([&] { return m_scale->canReadLine(); }))
        return "(no answer) " + m_driver.ask<QString>([&] { return QString::fromUtf8(m_scale->readAllStandardError()); });
    return m_driver.ask<QString>([&] { return QString::fromUtf8(m_scale->readLine()).trimmed(); });
}

QString TestWallLiveSession::scan(const QString &barkod)
{
    m_driver.ask<bool>([&] { return m_scale->write((barkod + '\n').toUtf8()) > 0; });
    return readScaleLine(60000);
}

bool TestWallLiveSession::nothingPolls()
{
    return m_driver.ask<bool>([] {
        const LineEvents &line = LineEvents::instance();
        return line.live() && !line.polling() && !line.shouldPoll() && wall() && !wall()->tmProzivka.isActive();
    });
}

void TestWallLiveSession::wallShowsEachBaleOfAnotherScale()
{
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
             qPrintable(QGuiApplication::platformName()));
    startOnServer(false);
    // Events are heard before anything is scanned.
    QTRY_VERIFY_WITH_TIMEOUT(LineEvents::instance().live(), 30000);
    QVERIFY2(LineEvents::instance().reason().isEmpty(), qPrintable(LineEvents::instance().reason()));
    QVERIFY(!LineEvents::instance().shouldPoll());

    // The rules on a connection of their own, as another workstation's overviews read them.
    dbaccess::Connection rulesCon;
    rulesCon.connect(m_db->config());
    lineview::LineViewRules rules(rulesCon);
    const auto barcode = [&](int id) {
        return m_db->scalar(QString("select BARKOD from TBALA_MG where ID = %1").arg(id)).toString();
    };
    QStringList barcodes;
    for (int id : kBales)
        barcodes << barcode(id);

    // Another workstation's connection, and the tables the line told this program of.
    dbaccess::Connection other;
    other.connect(m_db->config());
    QStringList told;
    const QMetaObject::Connection spy = connect(&LineEvents::instance(), &LineEvents::changed, this,
                                                [&told](const QString &t) { told << t; });
    QList<qint64> shownAfterMs;
    QStringList writesShownMs;
    m_driver.runScript([&] {
        const WId main = m_driver.ask<WId>([] { return fmGlavna->winId(); });
        if (!m_driver.xdo({"windowfocus", "--sync", QString::number(main)}) || !openFromTheMenu())
            return;
        if (!m_driver.ask<bool>([] { return wall()->geometry() == wall()->screen()->geometry(); })) {
            m_driver.fail("the wall screen does not fill the screen");
            return;
        }
        if (!nothingPolls()) {
            m_driver.fail("the wall screen polls while events are live");
            return;
        }
        if (m_driver.ask<QString>([] { return firstLineCell(); }) != QLatin1String("0 / 100")) {
            m_driver.fail("the demo batch does not start empty: " + m_driver.ask<QString>([] { return firstLineCell(); }));
            return;
        }
        if (!startScale())
            return;
        for (int k = 0; k < kBales.size(); ++k) {
            const double rs1Before = m_driver.ask<double>([] { return wall()->view().rs1.total(); });
            const QString answer = scan(barcodes.at(k));
            const QStringList parts = answer.split(' ');
            if (parts.size() != 3 || parts.at(0) != QLatin1String("scanned") || parts.at(1) != barcodes.at(k)) {
                m_driver.fail("the other scale did not take " + barcodes.at(k) + ": " + answer);
                return;
            }
            const qint64 committed = parts.at(2).toLongLong();
            const QString shown = QString("%1 / 100").arg(k + 1);
            qint64 seen = 0;
            if (!m_driver.waitFor([&] {
                    if (firstLineCell() != shown)
                        return false;
                    seen = clockMicros();
                    return true;
                }, 30000)) {
                m_driver.fail("the wall did not show bale " + barcodes.at(k) + ": " + m_driver.ask<QString>([] { return firstLineCell(); }));
                return;
            }
            shownAfterMs << (seen - committed) / 1000;
            // RS1's bales of the shift count it too, and the figures are the rules' own.
            const bool rs1 = m_driver.ask<bool>([&] {
                return wall()->view().rs1.total() == rs1Before + 1
                       && wall()->lblRs1->text().startsWith(
                           "RS1 danas: " + QString::number(rs1Before + 1, 'f', 0) + " bala");
            });
            if (!rs1)
                m_driver.fail("RS1's bales of the shift did not count " + barcodes.at(k) + ": "
                              + m_driver.ask<QString>([] { return wall()->lblRs1->text(); }));
            const QString onWall = m_driver.ask<QString>([] { return figures(wall()->view()); });
            const QString read = m_driver.ask<QString>([&] {
                return figures(rules.read(processingNow(), workingDayStart(DM_OD->cdsSystemOD)));
            });
            if (onWall != read)
                m_driver.fail("after " + barcodes.at(k) + " the wall shows\n  " + onWall + "\nthe rules read\n  " + read);
            if (!nothingPolls())
                m_driver.fail("the wall screen polled while events were live");
        }
        if (!failures(m_driver))
            writesElsewhereShow(other, told, writesShownMs);
        if (!failures(m_driver))
            everyTriggerTableReads();
        m_driver.xdo({"key", "Escape"});
        if (!m_driver.waitFor([] { return modal().isEmpty() && !wall(); }))
            m_driver.fail("Esc did not close the wall screen: " + m_driver.ask<QString>([] { return modal(); }));
    });
    disconnect(spy);
    QVERIFY2(m_driver.failures().isEmpty(), qPrintable(m_driver.failures().join("\n")));
    qInfo("other writes shown after: %s", qPrintable(writesShownMs.join(", ")));
    QCOMPARE(shownAfterMs.size(), kBales.size());
    qInfo("bales shown after %s ms of the other scale's commit", qPrintable([&] {
        QStringList s;
        for (qint64 ms : shownAfterMs)
            s << QString::number(ms);
        return s.join(", ");
    }()));
    // Each bale within a second of the other scale's commit.
    for (qint64 ms : shownAfterMs)
        QVERIFY2(ms < 1000, qPrintable(QString("shown after %1 ms").arg(ms)));
    QCOMPARE(m_db->scalar("select count(*) from MG_STAV where IDZG = 1 and coalesce(DELETED, 0) = 0").toInt(),
             int(kBales.size()));
}

void TestWallLiveSession::writesElsewhereShow(dbaccess::Connection &other, QStringList &told, QStringList &shownMs)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString obrada = "timestamp '" + workingDay(now, m_dayStart).toString("yyyy-MM-dd hh:mm:ss") + "'";
    const qint64 caseId = other.generateId("SP_GEN_OD_OBRADA_GP_ID");
    const QString batchCell = m_driver.ask<QString>([] { return cell(wall()->tblBatchevi, 0, 0); });
    struct Write
    {
        QString table;
        QString sql;
        std::function<bool()> shown;
    };
    const QList<Write> writes{
        // RS2 packs a case: its grade's hour, and the case review's blocked case.
        {"OD_OBRADA_GP",
         "insert into OD_OBRADA_GP (ID, BARKOD, INT_BARKOD, CASE_NO, GRADE, BATCH_NO, NETO, TARA, BRUTO, DATUM, "
         "DATUM_OBRADE, DATUM_ETIKETE, DELETED, IDZG, BLOKIRAJ) values (" + QString::number(caseId) + ", 4711, "
         "'26K04711', 1, 'VAL1', '1', 200, 15, 215, current_timestamp, " + obrada + ", " + obrada + ", 0, 1, 1)",
         [] {
             return wall()->lblRs2->text().contains("VAL1: 1") && wall()->tblBlokirane->rowCount() == 1
                    && cell(wall()->tblBlokirane, 0, 0) == QLatin1String("4711");
         }},
        // A bale sent to vacuuming.
        {"OD_VAKUMIRANJE",
         "insert into OD_VAKUMIRANJE (ID, BRBARKODA, INT_KLASA, TEZINA, VREME, SIFRA_RADNIKA, DELETED, STATUS) "
         "values (9901, 4712, 'L11', 38.5, current_timestamp, 1, 0, 0)",
         [] {
             for (int r = 0; r < wall()->tblVakumiranje->rowCount(); ++r)
                 if (cell(wall()->tblVakumiranje, r, 0) == QLatin1String("4712"))
                     return true;
             return false;
         }},
        // A scanned bale's data deleted: RS1's hours no longer count it.
        {"TBALA_MG", QString("update TBALA_MG set OBRISANO = 1 where ID = %1").arg(kBales.last()),
         [] { return wall()->view().rs1.total() == double(kBales.size() - 1); }},
        // The batch's status changed at another workstation.
        {"MG_ZG", "update MG_ZG set STATUS = 10 where ID = 1",
         [batchCell] { return cell(wall()->tblBatchevi, 0, 0) != batchCell; }},
    };
    for (const Write &w : writes) {
        m_driver.ask<bool>([&] {
            told.clear();
            return true;
        });
        QElapsedTimer t;
        try {
            dbaccess::Query q(other, w.sql);
            q.exec(); // auto-commit: committed when it returns
            t.start();
        } catch (const std::exception &e) {
            m_driver.fail(w.table + ": " + dbaccess::errorText(e));
            return;
        }
        if (!m_driver.waitFor([&] { return w.shown(); }, 30000)) {
            m_driver.fail("the wall did not show the write to " + w.table);
            return;
        }
        shownMs << w.table + " " + QString::number(t.elapsed()) + " ms";
        if (!m_driver.ask<bool>([&] { return told.contains(w.table); }))
            m_driver.fail("the line did not tell of " + w.table + ": " + m_driver.ask<QString>([&] { return told.join(' '); }));
        if (!nothingPolls())
            m_driver.fail("the wall screen polled after the write to " + w.table);
    }
}

void TestWallLiveSession::everyTriggerTableReads()
{
    // The tables of the triggers the database has, as its schema creates them.
    QFile f(QString::fromLocal8Bit(qgetenv("VESK_SOURCE_DIR")) + "/schema/events.sql");
    if (!f.open(QIODevice::ReadOnly)) {
        m_driver.fail("no schema/events.sql");
        return;
    }
    QStringList triggered;
    const QRegularExpression re(R"(create trigger VESK\$EV_(\w+) for (\w+))",
                                QRegularExpression::CaseInsensitiveOption);
    for (auto it = re.globalMatch(QString::fromUtf8(f.readAll())); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(1).toUpper() != m.captured(2).toUpper())
            m_driver.fail("trigger VESK$EV_" + m.captured(1) + " is on " + m.captured(2));
        triggered << m.captured(2).toUpper();
    }
    QStringList listened = LineEvents::tables();
    triggered.sort();
    listened.sort();
    if (triggered.isEmpty() || triggered != listened)
        m_driver.fail("the triggers tell of " + triggered.join(' ') + ", the program listens for " + listened.join(' '));
    for (const QString &table : triggered) {
        const int before = m_driver.ask<int>([] { return wall()->refreshCount(); });
        m_driver.ask<bool>([&] {
            LineEvents::instance().notifyLocal(table); // what the listener emits for the table's event
            return true;
        });
        if (!m_driver.waitFor([before] { return wall()->refreshCount() > before; }, 10000))
            m_driver.fail("the wall did not read again on the word of " + table);
    }
}

// With polling on ([Live] Polling=True, as a plant runs): the wall does not poll while events are
// heard, polls once they are lost, stops when polling is switched off, and once events are heard
// again reads what it missed and stops polling.
void TestWallLiveSession::wallPollsOnlyWhileEventsAreNotHeard()
{
    startOnServer(true);
    QTRY_VERIFY_WITH_TIMEOUT(LineEvents::instance().live(), 30000);
    QVERIFY(LineEvents::instance().polling());
    const dbaccess::ConnectionConfig cfg = m_cfg;
    m_driver.runScript([&] {
        const WId main = m_driver.ask<WId>([] { return fmGlavna->winId(); });
        if (!m_driver.xdo({"windowfocus", "--sync", QString::number(main)}) || !openFromTheMenu())
            return;
        const auto polls = [this] { return m_driver.ask<bool>([] { return wall()->tmProzivka.isActive(); }); };
        if (polls())
            m_driver.fail("the wall polls while events are heard");
        // The listener gone, as when the server's event channel is lost.
        m_driver.ask<bool>([] {
            LineEvents::instance().stop();
            return true;
        });
        if (!m_driver.ask<bool>([] { return LineEvents::instance().shouldPoll(); }) || !polls())
            m_driver.fail("the wall does not poll while no events arrive");
        else if (m_driver.ask<int>([] { return wall()->tmProzivka.interval(); }) != TfmPregledLinije::kPollMs)
            m_driver.fail("the wall polls at another interval");
        m_driver.ask<bool>([] {
            LineEvents::instance().setPolling(false);
            return true;
        });
        if (polls())
            m_driver.fail("the wall polls with polling switched off");
        m_driver.ask<bool>([] {
            LineEvents::instance().setPolling(true);
            return true;
        });
        if (!polls())
            m_driver.fail("the wall does not poll again with polling switched on");
        // Heard again: what was written meanwhile is read, and the polling stops.
        const int before = m_driver.ask<int>([] { return wall()->refreshCount(); });
        m_driver.ask<bool>([&] {
            LineEvents::instance().start(cfg, &DM_OD->SC_OD);
            return true;
        });
        if (!m_driver.waitFor([before] {
                return LineEvents::instance().live() && !wall()->tmProzivka.isActive() && wall()->refreshCount() > before;
            }, 30000))
            m_driver.fail("the wall did not stop polling once events were heard again");
        m_driver.xdo({"key", "Escape"});
        if (!m_driver.waitFor([] { return modal().isEmpty() && !wall(); }))
            m_driver.fail("Esc did not close the wall screen: " + m_driver.ask<QString>([] { return modal(); }));
    });
    QVERIFY2(m_driver.failures().isEmpty(), qPrintable(m_driver.failures().join("\n")));
}

int main(int argc, char **argv)
{
    return xsession::run<TestWallLiveSession>(argc, argv);
}

#include "test_wall_live_session.moc"
