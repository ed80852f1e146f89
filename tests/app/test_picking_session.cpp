// The warehouse and the TP intake in a real X server (Xvfb, the xcb platform): thirty bales entered at
// the warehouse screen from the keyboard alone ("Nova bala", a class, the weight, "Snimi", "Štampaj"),
// each label printed from the real preview with Ctrl+P to a PDF and its Code 128 decoded to the saved
// barcode; then thirty TP bales scanned, each weighed through the scale library's reading window on
// the simulated scale, every weight recorded.
#include "MG_UnosBalaMg.h"
#include "OD_DM.h"
#include "OD_Obrada_TP.h"
#include "OD_OtvaranjeBatcha.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "pdfcheck.h"
#include "pondix.h"
#include "programfixture.h"
#include "screentest.h"
#include "xsession.h"
#include "VeskScreens.h"

#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

using testsupport::ProgramFixture;

namespace {

QString modal() { return xsession::Driver::modalKind(); }

// The widget with the keyboard, or the named widget that holds it (a combo's own line edit).
bool focusIn(QWidget *screen, const QString &name)
{
    for (QWidget *w = QApplication::focusWidget(); w && w != screen; w = w->parentWidget())
        if (w->objectName() == name)
            return screen && screen->isActiveWindow();
    return false;
}

} // namespace

class TestPickingSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installVeskScreens(); }
    void init();
    void cleanup();
    void thirtyBalesAtTheWarehouse();
    void thirtyTpBalesWeighed();

private:
    std::unique_ptr<ProgramFixture> m_fx;
    std::unique_ptr<QTemporaryDir> m_dir;
    xsession::Driver m_driver;
};

void TestPickingSession::init()
{
    ProgramFixture::Options o;
    o.prepare = [](testsupport::TestDb &db) {
        // The sub-grade's sequence starts afresh; the TP screen reads the scale itself.
        db.exec("delete from TBALA_MG where PODSORTAID = 100");
        db.exec("update SYSTEM_OD set EXT_MR_TEZINE = 0");
    };
    m_fx = std::make_unique<ProgramFixture>(o);
    RadniDir = testsupport::sourceDir() + "/templates";
    setScaleReader([] { return MerenjeTezine(1, DM_OD ? &DM_OD->SC_OD : nullptr); });
    m_dir = std::make_unique<QTemporaryDir>();
    m_driver.clearFailures();
}

void TestPickingSession::cleanup()
{
    testsupport::closeDialogs();
    setScaleReader({});
    m_fx.reset();
    m_dir.reset();
}

void TestPickingSession::thirtyBalesAtTheWarehouse()
{
    QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
    testsupport::PdfPrinters printers(m_dir->path(), "Etikete-Magacin", "bala");
    const int bales = 30;
    QPointer<TfmUnosBalaMg> screen;
    auto &d = m_driver;
    m_driver.runScript([&] {
        const auto failHere = [&](const QString &what) {
            const QString m = d.ask<QString>([] { return modal(); });
            const QString f = d.ask<QString>([] { return xsession::Driver::focusName(); });
            d.fail(what + QString(": modal '%1', focus %2").arg(m, f));
        };
        const auto focusIs = [&](const char *name) {
            return d.waitFor([&] { return screen && focusIn(screen, QLatin1String(name)); });
        };
        // "Picking" from the menu (it has no key of its own).
        d.ask<bool>([] {
            QMetaObject::invokeMethod(fmGlavna->action("dxBarLargeButton6Click"), "trigger",
                                      Qt::QueuedConnection);
            return true;
        });
        if (!d.waitFor([&] {
                screen = qobject_cast<TfmUnosBalaMg *>(QApplication::activeModalWidget());
                return screen && screen->isActiveWindow();
            })) {
            failHere("the warehouse screen did not open");
            return;
        }
        // The first bale is started with a click on "Nova bala"; from then on the keyboard leads
        // from one bale to the next.
        const QPoint nova = d.ask<QPoint>([&] {
            QWidget *b = screen->btNoviDoc;
            return b->mapToGlobal(b->rect().center());
        });
        d.xdo({"mousemove", "--sync", QString::number(nova.x()), QString::number(nova.y())});
        d.xdo({"click", "1"});
        bool first = true;
        for (int k = 1; k <= bales; ++k) {
            const QString at = QString("bale %1").arg(k);
            if (!first) {
                if (!focusIs("btNoviDoc")) {
                    failHere(at + ": not on \"Nova bala\"");
                    return;
                }
                d.xdo({"key", "Return"});
            }
            first = false;
            if (!focusIs("cxInternaKlasa")) {
                failHere(at + ": not on the internal class");
                return;
            }
            d.xdo({"key", "Down"}); // a class, and on to the weight
            if (!focusIs("cxBruto")) {
                failHere(at + ": not on the weight");
                return;
            }
            d.xdo({"key", "ctrl+a"});
            d.type(QString::number(180 + k));
            if (!focusIs("btSnimi")) {
                failHere(at + ": Enter in the weight did not lead to \"Snimi\"");
                return;
            }
            d.xdo({"key", "Return"});
            if (!focusIs("btStampaj")) {
                failHere(at + ": the save did not lead to \"Štampaj\"");
                return;
            }
            d.xdo({"key", "Return"});
            if (!d.waitFor([] { return modal() == QLatin1String("reportPreview"); })) {
                failHere(at + ": no preview of the label");
                return;
            }
            d.xdo({"key", "ctrl+p"});
            if (!d.waitFor([&] { return printers.files.size() == k && modal() != "reportPreview"; })) {
                failHere(at + ": the label was not printed");
                return;
            }
        }
        d.ask<bool>([&] {
            QMetaObject::invokeMethod(
                screen.data(), [screen] { if (screen) screen->close(); }, Qt::QueuedConnection);
            return true;
        });
        if (!d.waitFor([] { return QApplication::activeModalWidget() == nullptr; }))
            failHere("the warehouse screen did not close");
    });
    QVERIFY2(m_driver.failures().isEmpty(), qPrintable(m_driver.failures().join("\n")));
    QCOMPARE(printers.dialogs, 0);
    QCOMPARE(printers.files.size(), bales);
    // Thirty bales of the sub-grade, numbered 1 to 30; each label carries its saved barcode.
    dbaccess::Query q(m_fx->db().connection());
    q.setSql("select BARKOD, BRBARKODA, BRUTOMASA from TBALA_MG where PODSORTAID = 100 order by ID");
    q.open();
    int k = 0;
    while (q.next()) {
        ++k;
        QCOMPARE(q.value(1).toInt(), k);
        QCOMPARE(q.value(2).toDouble(), double(180 + k));
        QCOMPARE(testsupport::decodeBarcodes(printers.files.at(k - 1)), QStringList{q.value(0).toString()});
    }
    QCOMPARE(k, bales);
}

void TestPickingSession::thirtyTpBalesWeighed()
{
    QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
    const int bales = 30;
    QStringList weights;
    for (int k = 0; k < bales; ++k)
        weights << QString::number(30.25 + k * 0.75, 'f', 2);
    const QString link = m_dir->path() + "/vaga";
    QProcess sim;
    sim.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    sim.start(QStringLiteral(SCALE_SIM_FILE),
              {"--link", link, "--weight", weights.join(','), "--settle", "--interval", "20", "--quiet"});
    QVERIFY(sim.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(link).isSymLink(), 10000);
    dbaccess::ConnectionConfig cfg = m_fx->db().config();
    cfg.serialPorts = {{1, link}};
    dbaccess::ConnectionConfig::save(cfg, m_fx->db().connectionsFile());

    QPointer<TfmPrijemBalaUObradu_TP> screen;
    auto &d = m_driver;
    m_driver.runScript([&] {
        const auto failHere = [&](const QString &what) {
            const QString m = d.ask<QString>([] { return modal(); });
            const QString f = d.ask<QString>([] { return xsession::Driver::focusName(); });
            d.fail(what + QString(": modal '%1', focus %2").arg(m, f));
        };
        const WId main = d.ask<WId>([] { return fmGlavna->winId(); });
        d.xdo({"windowfocus", "--sync", QString::number(main)});
        d.ask<bool>([] {
            QMetaObject::invokeMethod(fmGlavna->action("Obrada_TPClick"), "trigger", Qt::QueuedConnection);
            return true;
        });
        const auto ready = [&] {
            return screen && QApplication::activeModalWidget() == nullptr
                   && focusIn(screen->window(), "cxBarkod") && screen->cxBarkod->text().isEmpty();
        };
        if (!d.waitFor([&] {
                screen = fmGlavna->findChild<TfmPrijemBalaUObradu_TP *>();
                return ready();
            })) {
            failHere("the TP screen did not open with the focus in \"Bar code\"");
            return;
        }
        for (int k = 1; k <= bales; ++k) {
            d.type(QString("TP%1").arg(k, 6, 10, QChar('0')));
            // The reading window takes the simulated scale's settled weight and goes by itself.
            if (!d.waitFor([&] { return ready() && screen->cds.recordCount() == k; })) {
                failHere(QString("TP bale %1 was not taken").arg(k));
                return;
            }
        }
    });
    sim.terminate();
    sim.waitForFinished(5000);
    QVERIFY2(m_driver.failures().isEmpty(), qPrintable(m_driver.failures().join("\n")));
    // Every bale with the scale's weight, in the order scanned.
    dbaccess::Query q(m_fx->db().connection());
    q.setSql("select BARKOD, TEZINA from OD_OBRADA_TP order by ID");
    q.open();
    int k = 0;
    while (q.next()) {
        QCOMPARE(q.value(0).toString(), QString("TP%1").arg(k + 1, 6, 10, QChar('0')));
        QCOMPARE(q.value(1).toDouble(), weights.at(k).toDouble());
        ++k;
    }
    QCOMPARE(k, bales);
}

int main(int argc, char **argv)
{
    return xsession::run<TestPickingSession>(argc, argv);
}

#include "test_picking_session.moc"
