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

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::ProgramFixture;

namespace {

QString g_display;
pid_t g_xvfb = -1;

// Starts Xvfb on a display it picks itself; false when it cannot run.
bool startXvfb()
{
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    g_xvfb = ::fork();
    if (g_xvfb == 0) {
        // The X server goes with the test, and keeps none of its output streams open after it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::close(fds[0]);
        const QByteArray fd = QByteArray::number(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-nolisten", "tcp", "-screen", "0", "1280x1024x24",
                 static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    QByteArray number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    if (g_xvfb < 0 || number.isEmpty())
        return false;
    g_display = ":" + QString::fromLatin1(number);
    return true;
}

void stopXvfb()
{
    if (g_xvfb > 0) {
        ::kill(g_xvfb, SIGTERM);
        ::waitpid(g_xvfb, nullptr, 0);
    }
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
    // --- for the driver thread ---
    // Runs `f` on the user-interface thread and waits for it.
    template<typename T>
    T ask(const std::function<T()> &f)
    {
        T result{};
        QMetaObject::invokeMethod(qApp, [&] { result = f(); }, Qt::BlockingQueuedConnection);
        return result;
    }
    // Polls `cond` (on the user-interface thread) until it holds; false after the deadline.
    bool waitFor(const std::function<bool()> &cond, int ms = 120000);
    bool xdo(const QStringList &args);
    void fail(const QString &what);
    void drive(const QList<Scan> &script, int switchToScaleAt);
    // The state the driver asks for.
    QString modalKind();
    bool readyForScan();
    QString state();

    std::unique_ptr<ProgramFixture> m_fx;
    QPointer<TODObradaVagaI> m_screen;
    std::mutex m_mutex;
    QStringList m_failures;
    std::atomic<bool> m_done{false};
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

bool TestRs1Session::waitFor(const std::function<bool()> &cond, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (ask<bool>(cond))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool TestRs1Session::xdo(const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", g_display);
    p.setProcessEnvironment(env);
    p.start("xdotool", args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        fail("xdotool " + args.join(' ') + ": " + QString::fromUtf8(p.readAllStandardError()));
        return false;
    }
    return true;
}

void TestRs1Session::fail(const QString &what)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failures << what;
}

QString TestRs1Session::modalKind()
{
    QWidget *m = QApplication::activeModalWidget();
    if (!m || !m->isVisible())
        return {};
    if (m->objectName() == QLatin1String("ShowMyMessageRed"))
        return "popup";
    if (qobject_cast<QMessageBox *>(m))
        return "question";
    return "other:" + QString::fromLatin1(m->metaObject()->className());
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
        .arg(modalKind(), f ? f->objectName() + "/" + f->metaObject()->className() : QString("none"),
             QApplication::activeWindow() ? QApplication::activeWindow()->objectName() : QString("none"),
             m_screen ? m_screen->cxBarkod->text() : QString());
}

void TestRs1Session::drive(const QList<Scan> &script, int switchToScaleAt)
{
    // The main window has the X input focus; F4 opens the RS1 screen from the menu.
    const WId main = ask<WId>([] { return fmGlavna->winId(); });
    if (!xdo({"windowfocus", "--sync", QString::number(main)}) || !xdo({"key", "F4"}))
        return;
    if (!waitFor([this] {
            m_screen = fmGlavna->findChild<TODObradaVagaI *>();
            return m_screen && m_screen->isVisible() && m_screen->cdsAktivniBatchevi.recordCount() > 0;
        })) {
        fail("F4 did not open the RS1 screen with its batches");
        return;
    }
    // A double-click on the first batch: no batch was open, so the screen warns and asks first.
    const QPoint cell = ask<QPoint>([this] {
        QTableView *v = m_screen->cxGridBatch->view();
        return v->viewport()->mapToGlobal(v->visualRect(v->model()->index(0, 0)).center());
    });
    xdo({"mousemove", "--sync", QString::number(cell.x()), QString::number(cell.y())});
    xdo({"click", "--repeat", "2", "--delay", "80", "1"});
    for (const char *kind : {"popup", "question"}) {
        if (!waitFor([&] { return modalKind() == QLatin1String(kind); })) {
            fail(QString("the double-click did not show its %1 (%2)").arg(kind, ask<QString>([this] { return modalKind(); })));
            return;
        }
        xdo({"key", "Return"}); // closes the pop-up, then Yes
    }
    if (!waitFor([this] { return m_screen->batchOpened() && readyForScan(); })) {
        fail("the batch did not open with the focus in BARKOD: " + ask<QString>([this] { return state(); }));
        return;
    }

    int expected = 0; // items the screen must show
    for (int i = 0; i < script.size(); ++i) {
        const Scan &s = script.at(i);
        if (i == switchToScaleAt) {
            // The supervisor lets this screen read the scale from now on.
            ask<bool>([this] {
                m_fx->db().exec("update SYSTEM_OD set EXT_MR_TEZINE = 0");
                DM_OD->cdsSystemOD.refresh();
                return true;
            });
        }
        // A scanner types the characters and Enter a few milliseconds apart.
        if (!xdo({"type", "--delay", "4", s.barkod}) || !xdo({"key", "Return"}))
            return;
        const QString where = QString("scan %1 (%2, %3)").arg(i + 1).arg(s.barkod, s.why);
        if (s.outcome == Outcome::Refused) {
            if (!waitFor([this] { return modalKind() == QLatin1String("popup"); })) {
                fail(where + ": no pop-up: " + ask<QString>([this] { return state(); }));
                return;
            }
            xdo({"key", "Return"});
        }
        // A weighed bale: the reading window comes up, takes the simulated scale's settled weight and
        // goes by itself; the screen is ready again once it has gone and the item is there.
        if (s.outcome != Outcome::Refused)
            ++expected;
        // A burst: the next barcode follows at once, while this one is still being taken.
        if (s.outcome == Outcome::Burst)
            continue;
        if (!waitFor([&] { return readyForScan() && m_screen->cdsObradaStavke.recordCount() == expected; })) {
            fail(where + ": the screen did not come back ready (expected " + QString::number(expected)
                 + " items): " + ask<QString>([this] { return state(); }));
            return;
        }
    }

    // Esc asks twice ("Ulaz u proizvodnju ", then "Kraj "); Enter answers Yes to both.
    xdo({"key", "Escape"});
    for (int k = 0; k < 2; ++k) {
        if (!waitFor([this] { return modalKind() == QLatin1String("question"); })) {
            fail("closing did not ask");
            return;
        }
        xdo({"key", "Return"});
        waitFor([this] { return modalKind().isEmpty(); });
    }
    if (!waitFor([this] { return m_screen.isNull(); }))
        fail("the RS1 screen is still open after the two answers");
}

void TestRs1Session::shiftOfScansThroughTheXServer()
{
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), qPrintable(QGuiApplication::platformName()));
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

    std::thread driver([&] {
        drive(script, switchToScaleAt);
        // A run that went wrong may have left a box open, inside whose loop the test thread waits.
        bool failed;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            failed = !m_failures.isEmpty();
        }
        for (int k = 0; failed && k < 20; ++k) {
            const bool closed = ask<bool>([] {
                QWidget *m = QApplication::activeModalWidget();
                if (m)
                    m->close();
                return m != nullptr;
            });
            if (!closed)
                break;
        }
        m_done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(m_done.load(), 1200000);
    driver.join();
    sim.terminate();
    sim.waitForFinished(5000);
    QVERIFY2(m_failures.isEmpty(), qPrintable(m_failures.join("\n")));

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
    if (!startXvfb()) {
        std::fprintf(stderr, "Xvfb could not be started: the session needs a real X server\n");
        return 1;
    }
    qputenv("DISPLAY", g_display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // A hundred scans on a loaded machine may take minutes; the test's own waits end it sooner.
    qputenv("QTEST_FUNCTION_TIMEOUT", "1500000");
    int rc;
    {
        QApplication app(argc, argv);
        TestRs1Session t;
        rc = QTest::qExec(&t, argc, argv);
    }
    stopXvfb();
    return rc;
}

#include "test_rs1_session.moc"
