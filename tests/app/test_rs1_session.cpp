// An RS1 shift in a real X server (Xvfb, the xcb platform): the screen opened from the main menu with F4,
// the batch opened by a double-click, then a hundred barcodes typed through the X server the way a
// scanner types them, refusals closed with Enter, and the last twenty bales weighed on a simulated scale
// through the scale library's reading window. Every accepted bale must be an item, no refused one, and
// the focus must be back in "BARKOD" after each scan.
//
// The keystrokes come from a driver thread that runs xdotool and asks the program's state through
// blocking calls into the user-interface thread (they are served by the modal loops of the pop-ups too).
#include "OD_DM.h"
#include "OD_ObradaDuvanaVaga1.h"
#include "OD_OtvaranjeBatcha.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "pondix.h"
#include "programfixture.h"
#include "xsession.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>

using testsupport::ProgramFixture;

namespace {

QString modal() { return xsession::Driver::modalKind(); }

// The caption and text of the message box in front, if one is.
QString boxText()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    return box ? box->windowTitle() + "|" + box->text() : QString();
}

// What a scan must lead to.
enum class Outcome { Taken, Weighed, Refused, Burst };

struct Scan
{
    QString barkod;
    Outcome outcome;
    QString why; // for the log
};

} // namespace

class TestRs1Session : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void shiftOfScansThroughTheXServer();

private:
    void drive(const QList<Scan> &script, int switchToScaleAt);
    // The state the driver asks for.
    bool readyForScan();
    QString state();

    xsession::Driver m_driver;
    std::unique_ptr<ProgramFixture> m_fx;
    QPointer<TODObradaVagaI> m_screen;
};

void TestRs1Session::init()
{
    ProgramFixture::Options o;
    o.prepare = [](testsupport::TestDb &db) {
        // No limit per grower or group and no inspection stops: the session is about the keystrokes.
        db.exec("update OD_BLEND set BROJ_BL_KOOPERANTA = 0, GRUPA_FQI = null where ID = 1");
        db.exec("update SYSTEM_OD set EXT_MR_TEZINE = 1, KONT_BL_PROIZ = 0");
    };
    m_fx = std::make_unique<ProgramFixture>(o);
    registerProcessingScreens();
    setScaleReader([] { return MerenjeTezine(1, DM_OD ? &DM_OD->SC_OD : nullptr); });
}

void TestRs1Session::cleanup()
{
    // A failed run may leave a dialog open: close them all so that the fixture can go.
    for (int i = 0; i < 10 && QApplication::activeModalWidget(); ++i) {
        QApplication::activeModalWidget()->close();
        QCoreApplication::processEvents();
    }
    delete m_screen.data();
    setScaleReader({});
    m_fx.reset();
}

bool TestRs1Session::readyForScan()
{
    return m_screen && !QApplication::activeModalWidget() && QApplication::focusWidget() == m_screen->cxBarkod
           && m_screen->cxBarkod->text().isEmpty();
}

QString TestRs1Session::state()
{
    QWidget *f = QApplication::focusWidget();
    return QString("opened %1, items %2, modal '%3', focus %4, active window %5, BARKOD '%6'")
        .arg(m_screen && m_screen->batchOpened())
        .arg(m_screen ? m_screen->cdsObradaStavke.recordCount() : -1)
        .arg(modal(), f ? f->objectName() + "/" + f->metaObject()->className() : QString("none"),
             QApplication::activeWindow() ? QApplication::activeWindow()->objectName() : QString("none"),
             m_screen ? m_screen->cxBarkod->text() : QString());
}

void TestRs1Session::drive(const QList<Scan> &script, int switchToScaleAt)
{
    // The main window has the X input focus; F4 opens the RS1 screen from the menu.
    const WId main = m_driver.ask<WId>([] { return fmGlavna->winId(); });
    if (!m_driver.xdo({"windowfocus", "--sync", QString::number(main)}) || !m_driver.xdo({"key", "F4"}))
        return;
    if (!m_driver.waitFor([this] {
            m_screen = fmGlavna->findChild<TODObradaVagaI *>();
            return m_screen && m_screen->isVisible() && m_screen->cdsAktivniBatchevi.recordCount() > 0;
        })) {
        m_driver.fail("F4 did not open the RS1 screen with its batches");
        return;
    }
    // A double-click on the first batch: no batch was open, so the screen warns and asks first.
    const QPoint cell = m_driver.ask<QPoint>([this] {
        QTableView *v = m_screen->cxGridBatch->view();
        return v->viewport()->mapToGlobal(v->visualRect(v->model()->index(0, 0)).center());
    });
    m_driver.xdo({"mousemove", "--sync", QString::number(cell.x()), QString::number(cell.y())});
    m_driver.xdo({"click", "--repeat", "2", "--delay", "80", "1"});
    for (const char *kind : {"popup", "question"}) {
        if (!m_driver.waitFor([&] { return modal() == QLatin1String(kind); })) {
            m_driver.fail(QString("the double-click did not show its %1 (%2)")
                              .arg(kind, m_driver.ask<QString>([] { return modal(); })));
            return;
        }
        m_driver.xdo({"key", "Return"}); // closes the pop-up, then Yes
    }
    if (!m_driver.waitFor([this] { return m_screen->batchOpened() && readyForScan(); })) {
        m_driver.fail("the batch did not open with the focus in BARKOD: "
                      + m_driver.ask<QString>([this] { return state(); }));
        return;
    }

    int expected = 0; // items the screen must show
    for (int i = 0; i < script.size(); ++i) {
        const Scan &s = script.at(i);
        if (i == switchToScaleAt) {
            // The supervisor lets this screen read the scale from now on.
            m_driver.ask<bool>([this] {
                m_fx->db().exec("update SYSTEM_OD set EXT_MR_TEZINE = 0");
                DM_OD->cdsSystemOD.refresh();
                return true;
            });
        }
        // A scanner types the characters and Enter a few milliseconds apart.
        if (!m_driver.type(s.barkod))
            return;
        const QString where = QString("scan %1 (%2, %3)").arg(i + 1).arg(s.barkod, s.why);
        if (s.outcome == Outcome::Refused) {
            if (!m_driver.waitFor([this] { return modal() == QLatin1String("popup"); })) {
                m_driver.fail(where + ": no pop-up: " + m_driver.ask<QString>([this] { return state(); }));
                return;
            }
            m_driver.xdo({"key", "Return"});
        }
        // A weighed bale: the reading window comes up, takes the simulated scale's settled weight and
        // goes by itself; the screen is ready again once it has gone and the item is there.
        if (s.outcome != Outcome::Refused)
            ++expected;
        // A burst: the next barcode follows at once, while this one is still being taken.
        if (s.outcome == Outcome::Burst)
            continue;
        const auto ready = [&] {
            return readyForScan() && m_screen->cdsObradaStavke.recordCount() == expected;
        };
        if (!m_driver.waitFor(ready)) {
            m_driver.fail(where + ": the screen did not come back ready (expected "
                          + QString::number(expected) + " items): "
                          + m_driver.ask<QString>([this] { return state(); }));
            return;
        }
    }

    // Esc asks twice ("Ulaz u proizvodnju ", then "Kraj "); Enter answers Yes to both.
    m_driver.xdo({"key", "Escape"});
    for (int k = 0; k < 2; ++k) {
        if (!m_driver.waitFor([this] { return modal() == QLatin1String("question"); })) {
            m_driver.fail("closing did not ask");
            return;
        }
        // Wait for this box to go: the next may follow at once.
        const QString box = m_driver.ask<QString>([] { return boxText(); });
        m_driver.xdo({"key", "Return"});
        m_driver.waitFor([box] { return boxText() != box; });
    }
    if (!m_driver.waitFor([this] { return m_screen.isNull(); }))
        m_driver.fail("the RS1 screen is still open after the two answers");
}

void TestRs1Session::shiftOfScansThroughTheXServer()
{
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
             qPrintable(QGuiApplication::platformName()));
    testsupport::TestDb &db = m_fx->db();

    // Demo bales: bale i has class (i-1) mod 6 + 1 and origin (i-1) mod 3 + 1; the demo recipe takes
    // class 1 of origin 1 and class 2 of origin 2, and class 3 of origin 1 only. Every 500th is blocked.
    auto barcodeOf = [&](int i) {
        return db.scalar(QString("select BARKOD from TBALA_MG where ID = %1").arg(i)).toString();
    };
    QList<Scan> taken, refused;
    for (int i = 1; taken.size() < 60; ++i)
        if (((i - 1) % 6 == 0 || (i - 1) % 6 == 1) && i % 500 != 0)
            taken << Scan{barcodeOf(i), Outcome::Taken, "in the recipe"};
    for (int k = 0; k < 10; ++k)
        refused << Scan{QString("99Z%1").arg(k, 5, 10, QChar('0')), Outcome::Refused, "no such bale"};
    for (int i = 4; refused.size() < 20; i += 6)
        refused << Scan{barcodeOf(i), Outcome::Refused, "class not in the recipe"};
    for (int i = 3; refused.size() < 25; i += 6)
        refused << Scan{barcodeOf(i), Outcome::Refused, "origin not in the recipe"};
    for (int i = 500; refused.size() < 30; i += 500)
        refused << Scan{barcodeOf(i), Outcome::Refused, "blocked"};

    // Thirty bales and thirty refusals in a shuffled order, ten bales in a burst (each barcode typed
    // right after the last), ten bales scanned again (now in production), then twenty bales weighed on
    // the scale.
    QList<Scan> first = taken.mid(0, 30) + refused;
    QRandomGenerator rng(20261220);
    for (int i = first.size() - 1; i > 0; --i)
        first.swapItemsAt(i, int(rng.bounded(i + 1)));
    QList<Scan> script = first;
    for (int k = 30; k < 40; ++k)
        script << Scan{taken.at(k).barkod, Outcome::Burst, "in a burst"};
    for (int k = 0; k < 10; ++k)
        script << Scan{taken.at(k * 3).barkod, Outcome::Refused, "already in production"};
    const int switchToScaleAt = script.size();
    for (int k = 40; k < 60; ++k)
        script << Scan{taken.at(k).barkod, Outcome::Weighed, "weighed"};
    QCOMPARE(script.size(), 100);

    // The simulated scale on a pseudo-terminal: each weighing opens the port and gets the next weight
    // of the list, after a few readings outside the scale's range.
    QStringList weights;
    for (int k = 0; k < 20; ++k)
        weights << QString::number(40.5 + k * 1.25, 'f', 2);
    QTemporaryDir dir;
    const QString link = dir.path() + "/vaga";
    QProcess sim;
    sim.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    sim.start(QStringLiteral(SCALE_SIM_FILE),
              {"--link", link, "--weight", weights.join(','), "--settle", "--interval", "20", "--quiet"});
    QVERIFY(sim.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(link).isSymLink(), 10000);
    dbaccess::ConnectionConfig cfg = db.config();
    cfg.serialPorts = {{1, link}};
    dbaccess::ConnectionConfig::save(cfg, db.connectionsFile());

    m_driver.runScript([&] { drive(script, switchToScaleAt); });
    sim.terminate();
    sim.waitForFinished(5000);
    QVERIFY2(m_driver.failures().isEmpty(), qPrintable(m_driver.failures().join("\n")));

    // Every accepted bale is one item, in the order scanned; nothing of a refused scan is stored.
    QStringList expected;
    for (const Scan &s : script)
        if (s.outcome != Outcome::Refused)
            expected << s.barkod;
    QStringList stored;
    QList<double> storedWeights;
    dbaccess::Query q(db.connection());
    q.setSql("select BARKOD, IZLAZ_KOL_ALT from MG_STAV where IDZG = 1 and STATUS = 40 order by ID");
    q.open();
    while (q.next()) {
        stored << q.value(0).toString();
        storedWeights << q.value(1).toDouble();
    }
    QCOMPARE(stored, expected);
    // Weights: 0 while the scale was not read here, then the scale's weights in turn.
    for (int k = 0; k < 40; ++k)
        QCOMPARE(storedWeights.at(k), 0.0);
    for (int k = 0; k < 20; ++k)
        QCOMPARE(storedWeights.at(40 + k), weights.at(k).toDouble());
}

int main(int argc, char **argv)
{
    return xsession::run<TestRs1Session>(argc, argv);
}

#include "test_rs1_session.moc"
