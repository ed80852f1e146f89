// A save that waits for a row another workstation holds, in the program's application object: the
// window paints while it waits (exposed, resized) and shows the wait cursor; what the user does
// meanwhile (keys, another program's focus, a close) arrives afterwards in order, and no timer fires
// inside the wait. Run offscreen and, with
// QT_QPA_PLATFORM=xcb, in an X server of its own.
#include "OD_DM.h"
#include "Od_funkcije.h"
#include "VeskApplication.h"
#include "programfixture.h"
#include "scriptedinteraction.h"
#include "testsupport.h"

#include <QCloseEvent>
#include <QCursor>
#include <QLabel>
#include <QGuiApplication>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <qpa/qwindowsysteminterface.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using dataset::DataSet;
using dataset::Provider;
using testsupport::TestDb;

namespace {

const QString kBusy = "Dokument nije snimljen!! Podatak trenutno menja drugi korisnik. Pokušajte ponovo.";

// An Xvfb of the test's own; it picks a free display and writes its number to us.
class XServer
{
public:
    bool start()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                     "1024x768x24", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (m_pid < 0 || number.empty())
            return false;
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }
    ~XServer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

private:
    pid_t m_pid = -1;
};

// A screen as the user sees it: a status line, a scan field with the focus, F2 saving the list.
class Screen : public QWidget
{
public:
    class Status : public QLabel
    {
    public:
        using QLabel::QLabel;
        std::function<void()> painted;

    protected:
        void paintEvent(QPaintEvent *e) override
        {
            QLabel::paintEvent(e);
            if (painted)
                painted();
        }
    };

    Screen()
    {
        auto *l = new QVBoxLayout(this);
        status = new Status(this);
        scan = new QLineEdit(this);
        scan->setObjectName("cxBarkod");
        l->addWidget(status);
        l->addWidget(scan);
        l->addStretch();
    }
    Status *status;
    QLineEdit *scan;
    std::function<void()> resized;
    std::function<void()> closeAsked;

protected:
    void closeEvent(QCloseEvent *e) override
    {
        e->ignore(); // the screen stays for the checks
        if (closeAsked)
            closeAsked();
    }
    void resizeEvent(QResizeEvent *) override
    {
        if (resized)
            resized();
    }
};

// Calls `seen` for every event of one type the object gets.
class EventWatch : public QObject
{
public:
    explicit EventWatch(QEvent::Type type) : m_type(type) {}
    std::function<void()> seen;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == m_type && seen)
            seen();
        return false;
    }

private:
    QEvent::Type m_type;
};

} // namespace

class TestLockWaitWindow : public QObject
{
    Q_OBJECT

private slots:
    void windowLivesThroughTheWait_data();
    void windowLivesThroughTheWait();
};

void TestLockWaitWindow::windowLivesThroughTheWait_data()
{
    QTest::addColumn<bool>("resize"); // the window is resized during the wait, else exposed
    QTest::newRow("exposed") << false;
    QTest::newRow("resized") << true;
}

void TestLockWaitWindow::windowLivesThroughTheWait()
{
    QFETCH(bool, resize);
    ScriptedInteraction ui;
    auto o = testsupport::ProgramFixture::dataModuleOnly(TestDb::Empty);
    o.prepare = [](TestDb &db) {
        db.exec("create table T (ID integer not null primary key, NAZIV varchar(20) not null)");
        db.exec("insert into T values (1, 'jedan')");
    };
    testsupport::ProgramFixture fx(o);
    // The engine counts lock time-outs in whole seconds: 2 waits at least one, well past the moment
    // before the wait cursor shows.
    dbaccess::ConnectionConfig c = fx.db().config();
    c.lockTimeout = 2;
    DM_OD->SC_OD.connect(c);
    DataSet cds;
    cds.setConnection(&DM_OD->SC_OD);
    cds.setSql("select * from T order by ID");
    cds.setKeyFields("ID");
    cds.open();
    Provider dsp("T");
    cds.edit();
    cds.field("NAZIV").setValue("moj");
    cds.post();

    // Another workstation changes the same row and has not committed yet.
    dbaccess::Connection other;
    other.connect(fx.db().config());
    dbaccess::Transaction held(other);
    dbaccess::Query q(other, "update T set NAZIV = 'drugi' where ID = 1");
    q.exec();

    Screen w;
    std::atomic<bool> saving{false};
    int saveResult = -1;
    QShortcut save(QKeySequence(Qt::Key_F2), &w);
    connect(&save, &QShortcut::activated, &w, [&] {
        saving = true;
        // The screen says what it does; without a live window the words would show only afterwards.
        w.status->setText("Snimanje...");
        saveResult = SnimiPodatke(dsp, cds);
        saving = false;
    });
    w.resize(400, 300);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.scan->setFocus();
    QTRY_VERIFY(w.scan->hasFocus());
    QWindow *window = w.windowHandle();
    const QRect start = window->geometry();
    const QSize bigger = start.size() + QSize(60, 40);

    int paintsInside = 0, resizesInside = 0, exposesInside = 0;
    bool waitCursorSeen = false, timerStarted = false, timerFired = false, timerFiredInside = false;
    w.status->painted = [&] {
        if (!saving || w.status->text() != "Snimanje...")
            return;
        ++paintsInside;
        if (!timerStarted) {
            // Due at once, while the save still waits.
            timerStarted = true;
            QTimer::singleShot(0, &w, [&] {
                timerFired = true;
                timerFiredInside = saving;
            });
        }
    };
    w.resized = [&] {
        if (saving)
            ++resizesInside;
    };
    EventWatch exposes(QEvent::Expose);
    exposes.seen = [&] {
        if (!saving)
            return;
        ++exposesInside;
        if (QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor)
            waitCursorSeen = true;
    };
    window->installEventFilter(&exposes);
    // The user turning to another program, or closing the window, would start the program's own
    // handlers (a field checked as it loses the focus, the question before unsaved changes go).
    bool focusLeftInside = false, closeAskedInside = false, closeAsked = false;
    EventWatch focusOut(QEvent::FocusOut);
    focusOut.seen = [&] { focusLeftInside = focusLeftInside || saving; };
    w.scan->installEventFilter(&focusOut);
    w.closeAsked = [&] {
        closeAsked = true;
        closeAskedInside = closeAskedInside || saving;
    };

    // What the platform's own thread does while this one waits: keys typed by the user (a scanner),
    // another program taking the focus, a close request, exposes of the window, a resize by the
    // window manager.
    std::atomic<bool> stop{false};
    std::thread platform([&] {
        while (!saving && !stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (const char *key : {"1", "2", "3"}) {
            const int code = Qt::Key_0 + (key[0] - '0');
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                window, QEvent::KeyPress, code, Qt::NoModifier, QString::fromLatin1(key));
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                window, QEvent::KeyRelease, code, Qt::NoModifier, QString::fromLatin1(key));
        }
        QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::AsynchronousDelivery>(
            nullptr, Qt::ActiveWindowFocusReason);
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(window);
        if (resize)
            QWindowSystemInterface::handleGeometryChange<QWindowSystemInterface::AsynchronousDelivery>(
                window, QRect(start.topLeft(), bigger));
        while (saving && !stop) {
            QWindowSystemInterface::handleExposeEvent<QWindowSystemInterface::AsynchronousDelivery>(
                window, QRegion(QRect(QPoint(), resize ? bigger : start.size())));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    QTest::keyClick(w.scan, Qt::Key_F2);
    stop = true;
    platform.join();

    // The save ended as it always did: our message, the change still pending.
    QCOMPARE(saveResult, 1);
    const QStringList errors = ui.texts("error");
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(kBusy + "\n\n"), qPrintable(errors.first()));
    QCOMPARE(cds.changeCount(), 1);
    QCOMPARE(cds.field("NAZIV").asString(), QString("moj"));
    QVERIFY(!DM_OD->SC_OD.inTransaction());
    // Inside the wait the window painted what changed, was exposed, took its new size and showed
    // the wait cursor ...
    QVERIFY(paintsInside > 0);
    QVERIFY(exposesInside > 0);
    if (resize) {
        QVERIFY(resizesInside > 0);
        QCOMPARE(w.size(), bigger);
    }
    QVERIFY(waitCursorSeen);
    QVERIFY(!QGuiApplication::overrideCursor());
    // ... and nothing else ran: no key reached the field, the focus stayed, no close was asked, the
    // timer had not fired.
    QVERIFY(timerStarted);
    QCOMPARE(w.scan->text(), QString());
    QVERIFY(w.isActiveWindow());
    QVERIFY(!focusLeftInside);
    QVERIFY(!closeAsked);
    QVERIFY(!timerFired);
    // Afterwards it all arrives, in order: the keys, the other program's focus, the close request,
    // the timer.
    QTRY_COMPARE(w.scan->text(), QString("123"));
    QTRY_VERIFY(!w.isActiveWindow());
    QTRY_VERIFY(closeAsked);
    QTRY_VERIFY(timerFired);
    QVERIFY(!timerFiredInside);
    QVERIFY(!focusLeftInside);
    QVERIFY(!closeAskedInside);
    window->removeEventFilter(&exposes);
    w.scan->removeEventFilter(&focusOut);
    held.rollback();
}

int main(int argc, char **argv)
{
    std::optional<XServer> x;
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("xcb")) {
        x.emplace();
        if (!x->start()) {
            std::fprintf(stderr, "Xvfb did not start\n");
            return 1;
        }
    }
    VeskApplication app(argc, argv);
    TestLockWaitWindow t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_lockwait_window.moc"
