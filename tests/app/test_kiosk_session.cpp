// A line workstation as the plant runs it: a real X server (Xvfb, 1600x1000) and no window manager, the
// program started through its real start-up with the login typed through the X server, the real
// dialogs (no scripted stand-in). Nobody clicks: the keyboard must reach the main window after the
// login; windows meant to be maximised must fill the screen; every modal screen of the menu must close
// by Esc, asking first where something is not saved; F4 inside batch opening opens RS1; the question
// boxes answer in Serbian.
//
// The keystrokes come from a driver thread that runs xdotool and asks the program's state through
// blocking calls into the user-interface thread (served by the modal loops of boxes and screens too).
#include "Interaction.h"
#include "LabScreens.h"
#include "MG_UnosBalaMg.h"
#include "OD_DM.h"
#include "OD_ObradaDuvanaPressa2.h"
#include "OD_ObradaDuvanaVaga1.h"
#include "OD_OtvaranjeBatcha.h"
#include "OD_RecepturaBlenda.h"
#include "OD_glavna.h"
#include "OD_setup_grade.h"
#include "Od_funkcije.h"
#include "SetupPrava.h"
#include "VeskApplication.h"
#include "WindowPlacement.h"
#include "fmMessageRed.h"
#include "testsupport.h"
#include "xsession.h"
#include "VeskScreens.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <atomic>

using testsupport::TestDb;

namespace {

QString modal() { return xsession::Driver::modalKind(); }

// The message box in front: its text and its buttons' captions without their mnemonics.
QString boxText()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    return box ? box->text() : QString();
}

QStringList boxButtons()
{
    QStringList out;
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
        for (QAbstractButton *b : box->buttons())
            out << b->text().remove('&');
    return out;
}

QString rectText(const QRect &r)
{
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QRect screenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

} // namespace

class TestKioskSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installVeskScreens(); }
    void init();
    void cleanup();
    void keyboardGoesToTheMainWindowAfterLogin();
    void maximisedWindowsFillTheScreen();
    void f4InBatchOpeningOpensRs1();
    void everyModalScreenClosesByEsc_data();
    void everyModalScreenClosesByEsc();
    void unsavedChangesAskInSerbianFirst();
    void toolkitButtonsInSerbian_data();
    void toolkitButtonsInSerbian();

private:
    // The real start-up (the login's modal loop, then the main window): the login typed through the X
    // server, then steps on the driver thread while the program's loop serves it. With giveFocus the
    // driver puts the X focus on the main window first (as a click would), for the steps that are not
    // about the keyboard after the login.
    void session(const std::function<void()> &steps, bool giveFocus = true);
    // The steps; each returns false after recording what went wrong.
    bool login();
    bool mainWindowUp();
    bool f4WithoutAClick();
    bool f4InBatchOpening();
    bool maximisedPopup();
    bool rs2FillsTheScreen();
    bool modalScreenClosesByEsc(const QString &handler);
    bool unsavedChangesAskFirst();
    // Runs a menu entry as its click does, from the driver thread (the handler's modal loop runs on the
    // user-interface thread, the driver goes on).
    void trigger(const QString &handler);
    // The modal screen in front once it has the keyboard, or nullptr.
    static QDialog *modalScreen();
    bool waitFor(const std::function<bool()> &cond, const QString &what, int ms = 60000);

    xsession::Driver m_driver;
    std::unique_ptr<TestDb> m_db;
    QString m_password;
    int m_blendLabels = 0;
};

void TestKioskSession::init()
{
    m_db = std::make_unique<TestDb>();
    // No inspection stops and no scale: the session is about the windows and the keyboard.
    m_db->exec("update SYSTEM_OD set EXT_MR_TEZINE = 1, KONT_BL_PROIZ = 0");
    m_password = m_db->scalar("select LOZINKA from TBLRADNICI where SIFRA_RADNIKA = 1").toString();
    m_blendLabels = m_db->scalar("select count(*) from OD_OZNAKA_BLENDA").toInt();
    if (!Korisnik)
        Korisnik = new TKorisnik;
}

void TestKioskSession::cleanup()
{
    startupHook = nullptr;
    delete Korisnik;
    Korisnik = nullptr;
    m_db.reset();
}

bool TestKioskSession::waitFor(const std::function<bool()> &cond, const QString &what, int ms)
{
    if (m_driver.waitFor(cond, ms))
        return true;
    m_driver.fail(what + " (modal '" + m_driver.ask<QString>([] { return modal(); }) + "', focus "
                  + m_driver.ask<QString>([] { return xsession::Driver::focusName(); }) + ")");
    return false;
}

void TestKioskSession::trigger(const QString &handler)
{
    QMetaObject::invokeMethod(
        qApp, [handler] { fmGlavna->action(handler)->trigger(); }, Qt::QueuedConnection);
}

QDialog *TestKioskSession::modalScreen()
{
    auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    if (!d || !d->isVisible() || QApplication::activeWindow() != d || qobject_cast<QMessageBox *>(d))
        return nullptr;
    return d;
}

bool TestKioskSession::login()
{
    if (!waitFor([] { return modal() == QLatin1String("frmPassword"); },
                 "the login did not take the keyboard"))
        return false;
    return m_driver.type("admin") && m_driver.type(m_password);
}

bool TestKioskSession::mainWindowUp()
{
    return waitFor([] {
        return fmGlavna && fmGlavna->isVisible() && fmGlavna->windowHandle()->isExposed()
               && !QApplication::activeModalWidget();
    }, "the main window did not come after the login");
}

bool TestKioskSession::f4WithoutAClick()
{
    // Nobody clicks and nobody sets the X focus: the window must take the keyboard itself.
    if (!waitFor([] { return QGuiApplication::focusWindow() == fmGlavna->windowHandle(); },
                 "the main window did not take the keyboard", 20000))
        return false;
    if (!m_driver.xdo({"key", "F4"}))
        return false;
    return waitFor([] {
        auto *rs1 = fmGlavna->findChild<TODObradaVagaI *>();
        return rs1 && rs1->isVisible();
    }, "F4 after the login did not open RS1");
}

bool TestKioskSession::rs2FillsTheScreen()
{
    const QString main = m_driver.ask<QString>([] { return rectText(fmGlavna->geometry()); });
    if (main != m_driver.ask<QString>([] { return rectText(screenArea()); }))
        m_driver.fail("the maximised main window is " + main);
    trigger("UlazUProizvodnjuClick");
    if (!waitFor([] {
            auto *rs1 = fmGlavna->findChild<TODObradaVagaI *>();
            return rs1 && rs1->isVisible();
        }, "RS1 did not open"))
        return false;
    // RS1 fills the main window's area and nothing of it is cut off on the right.
    const QString fit = m_driver.ask<QString>([] {
        auto *rs1 = fmGlavna->findChild<TODObradaVagaI *>();
        auto *sub = qobject_cast<QMdiSubWindow *>(rs1->parentWidget());
        const QRect area = fmGlavna->mdiArea()->viewport()->rect();
        const QRect shown = QRect(rs1->mapTo(fmGlavna->mdiArea()->viewport(), QPoint(0, 0)), rs1->size());
        if (!sub || !sub->isMaximized() || sub->geometry() != area || !area.contains(shown)
            || rs1->width() < rs1->minimumSizeHint().width())
            return QString("RS1 %1 in the area %2 (needs %3 wide)")
                .arg(rectText(shown), rectText(area)).arg(rs1->minimumSizeHint().width());
        return QString();
    });
    if (!fit.isEmpty())
        m_driver.fail(fit);
    m_driver.ask<bool>([] {
        // RS1 asks its own questions on Esc; they are not this test's.
        for (QMdiSubWindow *s : fmGlavna->mdiArea()->subWindowList())
            delete s;
        return true;
    });
    trigger("ObradaPressa2Click");
    if (!waitFor([] { return qobject_cast<TODObradaPressa2 *>(modalScreen()) != nullptr; },
                 "RS2 did not open"))
        return false;
    const QString rs2 = m_driver.ask<QString>([] { return rectText(modalScreen()->geometry()); });
    if (rs2 != m_driver.ask<QString>([] { return rectText(screenArea()); }))
        m_driver.fail("the maximised RS2 is " + rs2);
    m_driver.ask<bool>([] {
        modalScreen()->reject();
        return true;
    });
    return waitFor([] { return !QApplication::activeModalWidget(); }, "RS2 did not close");
}

bool TestKioskSession::f4InBatchOpening()
{
    trigger("OtvaranjeBatchaClick");
    if (!waitFor([] {
            auto *f = fmGlavna->findChild<TfmOtvaranjeBatcha *>();
            QWidget *focus = QApplication::focusWidget();
            return f && f->isVisible() && focus && f->isAncestorOf(focus);
        }, "batch opening did not open with the keyboard in it"))
        return false;
    if (!m_driver.xdo({"key", "F4"}))
        return false;
    return waitFor([] { return fmGlavna->findChildren<TODObradaVagaI *>().size() == 1; },
                   "F4 inside batch opening did not open RS1");
}

bool TestKioskSession::maximisedPopup()
{
    // The inspection notice of RS1: maximised, no close button, 16-point text.
    const QString ntrm = "NTRM kontrola bala po KOOPERANTU!!\n\nOvo je : 5 bala od istog proizvodjaca!!";
    QMetaObject::invokeMethod(
        qApp, [ntrm] { PrikaziPoruku(ntrm, kRefusalColour, PopupStyle{true, true, 16}); },
        Qt::QueuedConnection);
    if (!waitFor([] { return modal() == QLatin1String("popup"); }, "the maximised pop-up did not come"))
        return false;
    const QString seen = m_driver.ask<QString>([] {
        TShowMyMessageRed *w = ShowMyMessageRed;
        QLabel *l = w->cxPoruka;
        const bool fits = l->heightForWidth(l->width()) <= l->height()
                          && l->fontMetrics().horizontalAdvance("NTRM kontrola bala po KOOPERANTU!!")
                                 < l->width();
        if (w->geometry() != screenArea() || !fits)
            return "the maximised pop-up is " + rectText(w->geometry()) + (fits ? "" : ", its text cut");
        return QString();
    });
    if (!seen.isEmpty())
        m_driver.fail(seen);
    m_driver.xdo({"key", "Escape"});
    if (!waitFor([] { return !QApplication::activeModalWidget(); }, "Esc did not close the pop-up"))
        return false;
    // The next pop-up is the normal one again.
    QMetaObject::invokeMethod(
        qApp, [] { PrikaziPoruku("Bala je blokirana!", kRefusalColour); }, Qt::QueuedConnection);
    if (!waitFor([] { return modal() == QLatin1String("popup"); }, "the second pop-up did not come"))
        return false;
    const QSize normal = m_driver.ask<QSize>([] { return ShowMyMessageRed->size(); });
    if (normal != QSize(402, 132))
        m_driver.fail(QString("the pop-up after the maximised one is %1x%2")
                          .arg(normal.width())
                          .arg(normal.height()));
    m_driver.xdo({"key", "Return"});
    return waitFor([] { return !QApplication::activeModalWidget(); }, "Enter did not close the pop-up");
}

bool TestKioskSession::modalScreenClosesByEsc(const QString &handler)
{
    trigger(handler);
    QPointer<QDialog> screen;
    if (!waitFor([&] { return (screen = modalScreen()) != nullptr; }, handler + " did not open its screen"))
        return false;
    // Where the screen puts the keyboard when it opens, Esc closes it, and nothing asks.
    m_driver.xdo({"key", "Escape"});
    if (m_driver.waitFor([&] { return screen.isNull() && !QApplication::activeModalWidget(); }, 20000))
        return true;
    m_driver.fail("Esc did not close the screen (in front: '"
                  + m_driver.ask<QString>([] { return modal() + " " + boxText(); }) + "', focus "
                  + m_driver.ask<QString>([] { return xsession::Driver::focusName(); }) + ")");
    return false;
}

bool TestKioskSession::unsavedChangesAskFirst()
{
    trigger("dxBlendClick");
    QPointer<QDialog> screen;
    if (!waitFor([&] { return (screen = modalScreen()) != nullptr; },
                 "Kreiranje oznake blenda did not open"))
        return false;
    // A new row is started and not saved: Esc asks, "Ne" keeps the screen, "Da" closes it.
    m_driver.xdo({"key", "F2"});
    if (!waitFor([&] { return screen && qobject_cast<TBaseScreen *>(screen.data())->hasUnsavedChanges(); },
                 "F2 did not start a row"))
        return false;
    for (bool yes : {false, true}) {
        m_driver.xdo({"key", "Escape"});
        if (!waitFor([] { return modal() == QLatin1String("question"); },
                     "Esc with a row not saved did not ask"))
            return false;
        const QString text = m_driver.ask<QString>([] { return boxText(); });
        const QStringList buttons = m_driver.ask<QStringList>([] { return boxButtons(); });
        if (text != kUnsavedCloseQuestion || buttons != QStringList({"Da", "Ne"}))
            m_driver.fail("the close question: '" + text + "' with " + buttons.join('/'));
        // Esc on a question answers No, Enter Yes.
        m_driver.xdo({"key", yes ? "Return" : "Escape"});
        if (!yes
            && !waitFor([&] { return screen && modalScreen() == screen; },
                        "the screen did not stay after Ne"))
            return false;
    }
    return waitFor([&] { return screen.isNull() && !QApplication::activeModalWidget(); },
                   "the screen did not close after Da");
}

void TestKioskSession::session(const std::function<void()> &steps, bool giveFocus)
{
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
             qPrintable(QGuiApplication::platformName()));
    QVERIFY(!windowManagerRuns());
    QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(1600, 1000));
    m_driver.clearFailures();
    std::atomic<bool> done{false};
    std::thread driver([&] {
        if (login() && mainWindowUp()) {
            const WId main = m_driver.ask<WId>([] { return fmGlavna->winId(); });
            if (!giveFocus || m_driver.xdo({"windowfocus", "--sync", QString::number(main)}))
                steps();
        }
        // What a failed step left open goes, so that the program can end.
        for (int k = 0; !m_driver.failures().isEmpty() && k < 20; ++k) {
            const bool closed = m_driver.ask<bool>([] {
                QWidget *m = QApplication::activeModalWidget();
                if (m)
                    m->close();
                return m != nullptr;
            });
            if (!closed)
                break;
        }
        done = true;
    });
    bool ran = false;
    // The hook stands for the program's message loop and serves the driver until it is done.
    startupHook = [&] {
        ran = true;
        QDeadlineTimer deadline(600000);
        while (!done && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        for (QMdiSubWindow *s : fmGlavna->mdiArea()->subWindowList())
            delete s;
        return 0;
    };
    const int rc = runVesk();
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 600000);
    driver.join();
    QVERIFY2(m_driver.failures().isEmpty(), qPrintable(m_driver.failures().join("\n")));
    QVERIFY(ran);
    QCOMPARE(rc, 0);
}

void TestKioskSession::keyboardGoesToTheMainWindowAfterLogin()
{
    session([this] { f4WithoutAClick(); }, false);
}

void TestKioskSession::maximisedWindowsFillTheScreen()
{
    session([this] {
        if (rs2FillsTheScreen())
            maximisedPopup();
    });
}

void TestKioskSession::f4InBatchOpeningOpensRs1()
{
    session([this] { f4InBatchOpening(); });
}

void TestKioskSession::everyModalScreenClosesByEsc_data()
{
    QTest::addColumn<QString>("handler");
    for (const MenuEntry &e : TfmGlavna::menuEntries())
        if (e.mode == OpenMode::Modal)
            QTest::newRow(qPrintable(e.caption)) << e.handler;
}

void TestKioskSession::everyModalScreenClosesByEsc()
{
    QFETCH(QString, handler);
    session([&] { modalScreenClosesByEsc(handler); });
}

void TestKioskSession::unsavedChangesAskInSerbianFirst()
{
    session([this] { unsavedChangesAskFirst(); });
    // The started and dropped blend label was never written.
    QCOMPARE(m_db->scalar("select count(*) from OD_OZNAKA_BLENDA").toInt(), m_blendLabels);
}

void TestKioskSession::toolkitButtonsInSerbian_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("text");
    QTest::newRow("Yes") << int(QDialogButtonBox::Yes) << "Da";
    QTest::newRow("No") << int(QDialogButtonBox::No) << "Ne";
    QTest::newRow("Cancel") << int(QDialogButtonBox::Cancel) << "Odustani";
    QTest::newRow("Close") << int(QDialogButtonBox::Close) << "Zatvori";
    QTest::newRow("Save") << int(QDialogButtonBox::Save) << "Snimi";
    QTest::newRow("Abort") << int(QDialogButtonBox::Abort) << "Prekini";
}

// Any box of the toolkit the program shows (questions, the file dialog's buttons) speaks Serbian.
void TestKioskSession::toolkitButtonsInSerbian()
{
    QFETCH(int, button);
    QFETCH(QString, text);
    QDialogButtonBox box{QDialogButtonBox::StandardButtons(button)};
    QCOMPARE(box.button(QDialogButtonBox::StandardButton(button))->text().remove('&'), text);
}

int main(int argc, char **argv)
{
    // The program's own application object: what it installs on start is part of what is tested.
    VeskApplication::blockTerminationSignals();
    return xsession::run<TestKioskSession, VeskApplication>(argc, argv, "1600x1000x24");
}

#include "test_kiosk_session.moc"
