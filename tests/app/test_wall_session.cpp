// The line's wall screen in a real X server (Xvfb, the xcb platform, no window manager): "Pregled
// linije" opened by clicks on the main menu takes the whole screen; then bales are taken into the
// demo batch by another writer of the database, one after another, and the screen shows each one,
// in the batch's grade and in RS1's bales of the shift, shortly after the line tells it; a case
// packed elsewhere shows in RS2's hours and among the blocked cases; Esc closes it.
//
// The other writer is a second connection of this process on an embedded database, where no events
// can be had, and the line tells the screen through LineEvents::notifyLocal (what the program's own
// saves do). The same wall on the run's server, told by the database's events of another scale's
// scans with polling switched off, is test_wall_live_session.
#include "BatchRules.h"
#include "LineEvents.h"
#include "LineViewRules.h"
#include "OD_DM.h"
#include "OD_PregledLinije.h"
#include "OD_glavna.h"
#include "programfixture.h"
#include "screentest.h"
#include "xsession.h"
#include "VeskScreens.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTableWidget>

using testsupport::ProgramFixture;

namespace {

QString modal() { return xsession::Driver::modalKind(); }

// The demo bales of the recipe's first line (class L11 of origin 1): bale i has class (i-1) mod 6 + 1
// and origin (i-1) mod 3 + 1.
const QList<int> kBales{1, 7, 13, 19, 25};

// The wall screen in front, if it is.
TfmPregledLinije *wall()
{
    return qobject_cast<TfmPregledLinije *>(QApplication::activeModalWidget());
}

// The "Primljeno / planirano" cell of the demo batch's first recipe line, as the wall shows it.
QString firstLineCell()
{
    TfmPregledLinije *w = wall();
    if (!w || w->tblBatchevi->rowCount() == 0)
        return {};
    for (int r = 0; r < w->tblBatchevi->rowCount(); ++r)
        if (w->tblBatchevi->item(r, 2) && w->tblBatchevi->item(r, 2)->text() == QLatin1String("L11"))
            return w->tblBatchevi->item(r, 4)->text();
    return {};
}

} // namespace

class TestWallSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installVeskScreens(); }
    void init();
    void cleanup();
    void wallShowsEachBaleOfAnotherWriter();

private:
    bool openFromTheMenu();
    // A bale taken into the demo batch by another workstation: its item written and committed.
    void scanElsewhere(int bale);
    // A case packed at RS2 by another workstation, blocked as every new case is.
    void packElsewhere();
    // How the screen learns of a write to the table.
    void tellTheLine(const char *table);

    xsession::Driver m_driver;
    std::unique_ptr<ProgramFixture> m_fx;
    std::unique_ptr<dbaccess::Connection> m_other;
    QTime m_dayStart;
};

void TestWallSession::init()
{
    ProgramFixture::Options o;
    o.prepare = [this](testsupport::TestDb &db) {
        m_dayStart = db.scalar("select START_RADNI_DAN from SYSTEM_OD").toTime();
        // The demo batch is being fed in this working day.
        const QDateTime day = workingDay(QDateTime::currentDateTime(), m_dayStart);
        db.exec("update MG_ZG set STATUS = 20, DATUM_OBRADE = timestamp '"
                + day.toString("yyyy-MM-dd hh:mm:ss") + "' where ID = 1");
    };
    m_fx = std::make_unique<ProgramFixture>(o);
    m_other = std::make_unique<dbaccess::Connection>();
    m_other->connect(m_fx->db().config());
}

void TestWallSession::cleanup()
{
    testsupport::closeDialogs();
    m_other.reset();
    m_fx.reset();
}

bool TestWallSession::openFromTheMenu()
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

void TestWallSession::scanElsewhere(int bale)
{
    const QDateTime now = QDateTime::currentDateTime();
    dbaccess::Query q(*m_other,
                      "insert into MG_STAV (ID, IDZG, IZLAZ_KOL, IZLAZ_KOL_ALT, ULAZ_KOL, ULAZ_KOL_ALT, VREME, "
                      "  STATUS, DELETED, MAGACIN_STAV, DATUM_OBRADE, BARKOD, IDBALAMG, BALAID, KOD, KLASAID, "
                      "  BATCH_NO, PODSORTAID, IDPOREKLA, KOOPERANTID, NETOMASA) "
                      "select :id, z.ID, 1, 40.5, 0, 0, :vreme, 40, 0, 10, :obrada, b.BARKOD, b.ID, b.BALAID, "
                      "  t.OZNAKA, b.KLASA, z.BATCH_NO, b.PODSORTAID, ps.POREKLOID, b.KOOPERANTID, b.NETOMASA "
                      "from TBALA_MG b join TSISTEMMAGACIN t on t.MAGACINID = b.KLASAID "
                      "join TSISTEMPODSORTA ps on ps.PODSORTAID = b.PODSORTAID "
                      "join MG_ZG z on z.ID = 1 where b.ID = :bale");
    q.setParam("id", m_other->generateId("SP_GEN_MG_STAV_ID"));
    q.setParam("vreme", now);
    q.setParam("obrada", workingDay(now, m_dayStart));
    q.setParam("bale", bale);
    q.exec(); // auto-commit: committed when it returns
    if (q.rowsAffected() != 1)
        m_driver.fail(QString("bale %1 was not written").arg(bale));
}

void TestWallSession::packElsewhere()
{
    const QDateTime now = QDateTime::currentDateTime();
    dbaccess::Query q(*m_other,
                      "insert into OD_OBRADA_GP (ID, BARKOD, INT_BARKOD, CASE_NO, GRADE, BATCH_NO, NETO, TARA, "
                      "  BRUTO, DATUM, DATUM_OBRADE, DATUM_ETIKETE, DELETED, IDZG, BLOKIRAJ) "
                      "values (:id, 4711, '26K04711', 1, 'VAL1', '1', 200, 15, 215, :datum, :obrada, :obrada, 0, 1, 1)");
    q.setParam("id", m_other->generateId("SP_GEN_OD_OBRADA_GP_ID"));
    q.setParam("datum", now);
    q.setParam("obrada", workingDay(now, m_dayStart));
    q.exec();
}

void TestWallSession::tellTheLine(const char *table)
{
    m_driver.ask<bool>([table] {
        LineEvents::instance().notifyLocal(table);
        return true;
    });
}

void TestWallSession::wallShowsEachBaleOfAnotherWriter()
{
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
             qPrintable(QGuiApplication::platformName()));
    QList<qint64> shownAfterMs;
    m_driver.runScript([&] {
        const WId main = m_driver.ask<WId>([] { return fmGlavna->winId(); });
        if (!m_driver.xdo({"windowfocus", "--sync", QString::number(main)}) || !openFromTheMenu())
            return;
        // The whole screen, without a window manager to make it so.
        const bool fills = m_driver.ask<bool>([] {
            TfmPregledLinije *w = wall();
            return w && w->isVisible() && w->geometry() == w->screen()->geometry();
        });
        if (!fills) {
            m_driver.fail("the wall screen does not fill the screen: "
                          + m_driver.ask<QString>([] {
                                const QRect g = wall()->geometry();
                                return QString("%1x%2+%3+%4").arg(g.width()).arg(g.height()).arg(g.x()).arg(g.y());
                            }));
            return;
        }
        if (m_driver.ask<QString>([] { return firstLineCell(); }) != QLatin1String("0 / 100")) {
            m_driver.fail("the demo batch does not start empty: " + m_driver.ask<QString>([] { return firstLineCell(); }));
            return;
        }
        for (int k = 0; k < kBales.size(); ++k) {
            const double rs1Before = m_driver.ask<double>([] { return wall()->view().rs1.total(); });
            scanElsewhere(kBales.at(k));
            QElapsedTimer t;
            t.start();
            tellTheLine("MG_STAV");
            const QString cell = QString("%1 / 100").arg(k + 1);
            if (!m_driver.waitFor([&] { return firstLineCell() == cell; }, 30000)) {
                m_driver.fail("the wall did not show bale " + QString::number(kBales.at(k)) + ": "
                              + m_driver.ask<QString>([] { return firstLineCell(); }));
                return;
            }
            shownAfterMs << t.elapsed();
            const bool rs1 = m_driver.ask<bool>([&] {
                return wall()->view().rs1.total() == rs1Before + 1
                       && wall()->lblRs1->text().startsWith(
                           "RS1 danas: " + QString::number(rs1Before + 1, 'f', 0) + " bala");
            });
            if (!rs1)
                m_driver.fail("RS1's bales of the shift did not count bale " + QString::number(kBales.at(k)) + ": "
                              + m_driver.ask<QString>([] { return wall()->lblRs1->text(); }));
        }
        // A case from RS2: its grade's hour, and the case review's blocked case.
        packElsewhere();
        tellTheLine("OD_OBRADA_GP");
        if (!m_driver.waitFor([] {
                return wall()->lblRs2->text().contains("VAL1: 1") && wall()->tblBlokirane->rowCount() == 1
                       && wall()->tblBlokirane->item(0, 0)->text() == QLatin1String("4711");
            }, 30000))
            m_driver.fail("the wall did not show the case: " + m_driver.ask<QString>([] { return wall()->lblRs2->text(); }));
        // Esc closes it; nothing is asked.
        m_driver.xdo({"key", "Escape"});
        if (!m_driver.waitFor([] { return modal().isEmpty() && !wall(); }))
            m_driver.fail("Esc did not close the wall screen: " + m_driver.ask<QString>([] { return modal(); }));
    });
    QVERIFY2(m_driver.failures().isEmpty(), qPrintable(m_driver.failures().join("\n")));
    QCOMPARE(shownAfterMs.size(), kBales.size());
    // Each bale within a second of the line's word.
    for (qint64 ms : shownAfterMs)
        QVERIFY2(ms < 1000, qPrintable(QString("shown after %1 ms").arg(ms)));
    qInfo("bales shown after %s ms", qPrintable([&] {
        QStringList s;
        for (qint64 ms : shownAfterMs)
            s << QString::number(ms);
        return s.join(", ");
    }()));
    // The items are the ones written, in the batch.
    QCOMPARE(m_fx->count("select count(*) from MG_STAV where IDZG = 1 and STATUS = 40"), int(kBales.size()));
}

int main(int argc, char **argv)
{
    return xsession::run<TestWallSession>(argc, argv);
}

#include "test_wall_session.moc"
