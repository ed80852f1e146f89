// An RS1 shift in a real X server (Xvfb, the xcb platform): the screen opened from the main menu with F4,
// the batch opened by a double-click, then a hundred barcodes typed through the X server the way a
// scanner types them, refusals closed with Enter, and the last twenty bales weighed on a simulated scale
// through the scale library's reading window. Every accepted bale must be an item, no refused one, and
// the focus must be back in "BARKOD" after each scan. A second round corrects weights in the bale grid
// with a scan typed right after each correction's Enter, and scans a bale into the scale's reading
// window while the bale before is being weighed.
//
// The keystrokes come from a driver thread that runs xdotool and asks the program's state through
// blocking calls into the user-interface thread (they are served by the modal loops of the pop-ups too).
#include "IntakeRules.h"
#include "Interaction.h"
#include "OD_DM.h"
#include "OD_ObradaDuvanaVaga1.h"
#include "OD_OtvaranjeBatcha.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "fmMessageRed.h"
#include "pondix.h"
#include "programfixture.h"
#include "screentest.h"
#include "xsession.h"
#include "VeskScreens.h"

#include <QFileInfo>
#include <QLabel>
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

// The text and colour of the program's pop-up in front, if it is.
QString popupText()
{
    if (modal() != QLatin1String("popup") || !ShowMyMessageRed)
        return {};
    return ShowMyMessageRed->cxPoruka->text() + "|"
           + ShowMyMessageRed->palette().color(QPalette::Window).name();
}

// The text of the scale's reading window in front, or a null string.
QString readingWindowText()
{
    if (modal() != QLatin1String("TfmPocetna"))
        return {};
    auto *box = QApplication::activeModalWidget()->findChild<QLineEdit *>("edtTezina");
    return box ? box->text() : QString();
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
    void initTestCase() { installVeskScreens(); }
    void init();
    void cleanup();
    void shiftOfScansThroughTheXServer();
    void correctionsAndScansDuringWeighing();

private:
    bool openScreenAndBatch();
    void closeScreen();
    void drive(const QList<Scan> &script, int switchToScaleAt);
    void driveCorrections(const QStringList &bales, QProcess &scale);
    bool useScale();
    bool scanWhenReady(const QString &barkod, int expected, const QString &where);
    bool correct(const QString &barkod, const QString &typed, const QString &thenScan, int expected,
                 double saved = 0);
    // The state the driver asks for.
    bool readyForScan();
    bool readyWith(int items) { return readyForScan() && m_screen->cdsObradaStavke.recordCount() == items; }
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
    setScaleReader([] { return MerenjeTezine(1, DM_OD ? &DM_OD->SC_OD : nullptr); });
}

void TestRs1Session::cleanup()
{
    // A failed run may leave a dialog open: close them all so that the fixture can go.
    testsupport::closeDialogs();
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

bool TestRs1Session::openScreenAndBatch()
{
    // The main window has the X input focus; F4 opens the RS1 screen from the menu.
    const WId main = m_driver.ask<WId>([] { return fmGlavna->winId(); });
    if (!m_driver.xdo({"windowfocus", "--sync", QString::number(main)}) || !m_driver.xdo({"key", "F4"}))
        return false;
    if (!m_driver.waitFor([this] {
            m_screen = fmGlavna->findChild<TODObradaVagaI *>();
            return m_screen && m_screen->isVisible() && m_screen->cdsAktivniBatchevi.recordCount() > 0;
        })) {
        m_driver.fail("F4 did not open the RS1 screen with its batches");
        return false;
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
            return false;
        }
        m_driver.xdo({"key", "Return"}); // closes the pop-up, then Yes
    }
    if (!m_driver.waitFor([this] { return m_screen->batchOpened() && readyForScan(); })) {
        m_driver.fail("the batch did not open with the focus in BARKOD: "
                      + m_driver.ask<QString>([this] { return state(); }));
        return false;
    }
    return true;
}

void TestRs1Session::closeScreen()
{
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

void TestRs1Session::drive(const QList<Scan> &script, int switchToScaleAt)
{
    if (!openScreenAndBatch())
        return;

    int expected = 0; // items the screen must show
    for (int i = 0; i < script.size(); ++i) {
        const Scan &s = script.at(i);
        if (i == switchToScaleAt)
            useScale();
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

    closeScreen();
}

bool TestRs1Session::useScale()
{
    // The supervisor lets this screen read the scale from now on.
    return m_driver.ask<bool>([this] {
        m_fx->db().exec("update SYSTEM_OD set EXT_MR_TEZINE = 0");
        DM_OD->cdsSystemOD.refresh();
        return true;
    });
}

// Scans a bale taken without the scale and waits until it is the screen's `expected`th item.
bool TestRs1Session::scanWhenReady(const QString &barkod, int expected, const QString &where)
{
    if (!m_driver.type(barkod))
        return false;
    if (!m_driver.waitFor([&] { return readyWith(expected); })) {
        m_driver.fail(where + ": " + barkod + " was not taken as item " + QString::number(expected) + ": "
                      + m_driver.ask<QString>([this] { return state(); }));
        return false;
    }
    return true;
}

// Corrects the "Tezina" cell of bale `barkod`: a double-click opens the cell, `typed` goes over the
// value, Enter, and at once (no wait at all) the scanner types `thenScan`, which must become item
// `expected`. Without a scan, the Enter alone must have saved the weight `saved` and given the
// keyboard back to "BARKOD".
bool TestRs1Session::correct(const QString &barkod, const QString &typed, const QString &thenScan,
                             int expected, double saved)
{
    auto &d = m_driver;
    const QString where = "correcting " + barkod;
    const QPoint cell = d.ask<QPoint>([&] {
        dataset::DataSet &ds = m_screen->cdsObradaStavke;
        widgets::DataGrid *g = m_screen->cxGridBale;
        for (int r = 0; r < ds.recordCount(); ++r)
            if (ds.value(r, ds.fieldIndex("BARKOD")).toString() == barkod) {
                const QModelIndex idx = g->model()->index(g->model()->viewRow(r),
                                                          g->model()->columnOf("IZLAZ_KOL_ALT"));
                g->view()->scrollTo(idx);
                return g->view()->viewport()->mapToGlobal(g->view()->visualRect(idx).center());
            }
        return QPoint(-1, -1);
    });
    if (cell.x() < 0) {
        d.fail(where + ": the bale is not in the grid");
        return false;
    }
    d.xdo({"mousemove", "--sync", QString::number(cell.x()), QString::number(cell.y())});
    d.xdo({"click", "--repeat", "2", "--delay", "80", "1"});
    // The cell's editor has the keyboard, the value selected to be typed over.
    if (!d.waitFor([this] {
            auto *e = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            return m_screen->cxGridBale->isEditingCell() && e && m_screen->cxGridBale->isAncestorOf(e)
                   && e->selectedText() == e->text();
        })) {
        d.fail(where + ": the double-click did not open the cell with its value selected: "
               + d.ask<QString>([this] { return state(); }));
        return false;
    }
    // The correction, its Enter and the next scan in one go.
    if (!d.type(typed) || (!thenScan.isEmpty() && !d.type(thenScan)))
        return false;
    if (thenScan.isEmpty()) {
        const QString sql = "select IZLAZ_KOL_ALT from MG_STAV where BARKOD = '" + barkod + "'";
        if (!d.waitFor([&] { return readyWith(expected) && m_fx->db().scalar(sql).toDouble() == saved; })) {
            d.fail(where + ": its Enter did not save it and give the keyboard back to BARKOD: "
                   + d.ask<QString>([this] { return state(); }));
            return false;
        }
        return true;
    }
    if (!d.waitFor([&] { return readyWith(expected); })) {
        d.fail(where + ": the scan " + thenScan + " right after the correction was not taken: "
               + d.ask<QString>([this] { return state(); }));
        return false;
    }
    return true;
}

void TestRs1Session::driveCorrections(const QStringList &bales, QProcess &scale)
{
    auto &d = m_driver;
    const auto failHere = [&](const QString &what) {
        d.fail(what + ": " + d.ask<QString>([this] { return state(); }));
    };
    if (!openScreenAndBatch())
        return;
    // Four bales without the scale, then two corrections, each followed at once by a scan, and one
    // more with no scan after it.
    int expected = 0;
    for (int k = 0; k < 4; ++k)
        if (!scanWhenReady(bales.at(k), ++expected, "taking"))
            return;
    if (!correct(bales.at(1), "95", bales.at(4), ++expected))
        return;
    if (!correct(bales.at(3), "47,5", bales.at(5), ++expected))
        return;
    // A correction on its own, the next bale not yet there.
    if (!correct(bales.at(0), "38,25", {}, expected, 38.25))
        return;

    // The scale from now on. The scale answers through `feed` only when the test says so.
    useScale();
    const auto feed = [&](const QString &weight) {
        d.ask<bool>([&] { return scale.write((weight + "\n").toLatin1()) > 0; });
    };
    const auto readingWindow = [&](const QString &where) {
        if (d.waitFor([] { return !readingWindowText().isNull(); }))
            return true;
        failHere(where + ": no reading window");
        return false;
    };
    // Bale 7 goes on the scale; the scale reads nothing settled yet (an empty pan, below its range)
    // and the reading window stays open. Bale 8 is scanned now: its characters and Enter go into the
    // window's weight box.
    if (!d.type(bales.at(6)) || !readingWindow("bale 7"))
        return;
    feed("0.0");
    if (!d.waitFor([] { return readingWindowText().trimmed() == QLatin1String("0.0"); })) {
        failHere("the reading window did not show the scale's reading");
        return;
    }
    if (!d.type(bales.at(7)))
        return;
    // Bale 7 is refused with the pop-up that says so, and nothing is taken.
    const QString expectedPopup = unreadWeightText() + "|" + kRefusalColour.name();
    if (!d.waitFor([&] { return popupText() == expectedPopup; })) {
        failHere("the bale weighed while a barcode was typed into the reading window was not refused ("
                 + d.ask<QString>([] { return popupText(); }) + ")");
        return;
    }
    d.xdo({"key", "Return"});
    if (!d.waitFor([&] { return readyWith(expected); })) {
        failHere("after the refusal the screen did not come back ready with no new item");
        return;
    }
    // Both bales scanned again are weighed with the scale's readings.
    for (const auto &[k, weight] : {std::pair{6, QString("52.3")}, std::pair{7, QString("61.75")}}) {
        const QString where = "bale " + QString::number(k + 1) + " scanned again";
        if (!d.type(bales.at(k)) || !readingWindow(where))
            return;
        feed(weight);
        ++expected;
        if (!d.waitFor([&] { return readyWith(expected); })) {
            failHere(where + ": not weighed");
            return;
        }
    }
    closeScreen();
}

void TestRs1Session::correctionsAndScansDuringWeighing()
{
    QVERIFY(QGuiApplication::platformName() == QLatin1String("xcb"));
    testsupport::TestDb &db = m_fx->db();
    // Bales of the recipe (class 1 of origin 1, class 2 of origin 2): barcodes such as "26A00019"
    // beside bale numbers that repeat over the sub-grades.
    QStringList bales;
    for (int i = 7; bales.size() < 8; ++i)
        if (((i - 1) % 6 == 0 || (i - 1) % 6 == 1) && i % 500 != 0)
            bales << db.scalar(QString("select BARKOD from TBALA_MG where ID = %1").arg(i)).toString();
    const QMap<QString, double> netBefore = [&] {
        QMap<QString, double> m;
        for (const QString &b : bales)
            m[b] = db.scalar(QString("select NETOMASA from TBALA_MG where BARKOD = '%1'").arg(b)).toDouble();
        return m;
    }();

    // The simulated scale, answering one reading per line the test writes.
    QTemporaryDir dir;
    const QString link = dir.path() + "/vaga";
    QProcess sim;
    sim.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(QStringLiteral(SCALE_SIM_FILE), {"--link", link, "--stdin", "--quiet"});
    QVERIFY(sim.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(link).isSymLink(), 10000);
    dbaccess::ConnectionConfig cfg = db.config();
    cfg.serialPorts = {{1, link}};
    dbaccess::ConnectionConfig::save(cfg, db.connectionsFile());

    m_driver.runScript([&] { driveCorrections(bales, sim); });
    sim.closeWriteChannel();
    sim.terminate();
    sim.waitForFinished(5000);
    QVERIFY2(m_driver.failures().isEmpty(), qPrintable(m_driver.failures().join("\n")));

    // The items in the order taken, each with its weight: the corrections as typed, the bales taken
    // without the scale at 0, the two weighed ones with the scale's readings; none at 0 from the scale.
    const QList<std::pair<QString, double>> expected{
        {bales.at(0), 38.25}, {bales.at(1), 95.0}, {bales.at(2), 0.0}, {bales.at(3), 47.5},
        {bales.at(4), 0.0}, {bales.at(5), 0.0}, {bales.at(6), 52.3}, {bales.at(7), 61.75}};
    QList<std::pair<QString, double>> stored;
    dbaccess::Query q(db.connection());
    q.setSql("select BARKOD, IZLAZ_KOL_ALT, NETOMASA from MG_STAV where IDZG = 1 order by ID");
    q.open();
    while (q.next()) {
        stored << std::pair{q.value(0).toString(), q.value(1).toDouble()};
        // A correction of the weight leaves the bale's net mass alone.
        QCOMPARE(q.value(2).toDouble(), netBefore.value(q.value(0).toString()));
    }
    QCOMPARE(stored, expected);
    QCOMPARE(m_fx->count("select count(*) from MG_STAV where IDZG = 1 and STATUS <> 40"), 0);
    // The batch's quality index is the one of its items.
    const QVariant koef
        = db.scalar("select sum(FQI_KOEF) from MG_STAV where IDZG = 1 and STATUS = 40").toVariant();
    const QVariant neto
        = db.scalar("select sum(NETOMASA) from MG_STAV where IDZG = 1 and STATUS = 40").toVariant();
    const std::optional<double> fqi = qualityIndex(koef, neto);
    const dbaccess::Value storedFqi = db.scalar("select FQI_INDEX from MG_ZG where ID = 1");
    QVERIFY2(fqi.has_value() == !storedFqi.isNull(), qPrintable(storedFqi.toString()));
    if (fqi)
        QCOMPARE(storedFqi.toDouble(), *fqi);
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
