#pragma once
// Pieces for a session of the program in a real X server, inside the test process: an Xvfb of the
// test's own (started before the application, so that Qt's xcb platform connects to it), and a driver
// that runs on a thread of its own, types through the X server with xdotool and asks the program's
// state through blocking calls into the user-interface thread (those are served by the modal loops of
// boxes and screens too, so the driver can see a box and answer it).
#include <QApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace xsession {

inline QString &display()
{
    static QString d;
    return d;
}

inline pid_t &serverPid()
{
    static pid_t p = -1;
    return p;
}

// The screen the sessions run on unless a test asks for another (width x height x depth).
inline const char *const kDefaultScreen = "1280x1024x24";

// Starts Xvfb on a display it picks itself, with one screen of the given size; false when it cannot
// run.
inline bool startXvfb(const char *screen = kDefaultScreen)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The X server goes with the test, and keeps none of its output streams open after it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A test that runs under the program's application object has SIGTERM blocked (the program
        // reads it from its event loop); the X server must still end on it.
        sigset_t all;
        sigfillset(&all);
        ::sigprocmask(SIG_UNBLOCK, &all, nullptr);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::close(fds[0]);
        const QByteArray fd = QByteArray::number(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-nolisten", "tcp", "-screen", "0",
                 screen, static_cast<char *>(nullptr));
        ::_exit(127);
    }
    serverPid() = pid;
    ::close(fds[1]);
    QByteArray number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    if (pid < 0 || number.isEmpty())
        return false;
    display() = ":" + QString::fromLatin1(number);
    return true;
}

inline void stopXvfb()
{
    if (serverPid() > 0) {
        ::kill(serverPid(), SIGTERM);
        ::waitpid(serverPid(), nullptr, 0);
    }
}

// Runs the test object in the X server; for main(). App is the application object the test runs
// under (the program's own, where the test needs what it installs).
template<typename Test, typename App = QApplication>
int run(int argc, char **argv, const char *screen = kDefaultScreen)
{
    if (!startXvfb(screen)) {
        std::fprintf(stderr, "Xvfb could not be started: the session needs a real X server\n");
        return 1;
    }
    qputenv("DISPLAY", display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // A session on a loaded machine may take minutes; the driver's own waits end a stuck one sooner.
    qputenv("QTEST_FUNCTION_TIMEOUT", "1500000");
    int rc;
    {
        App app(argc, argv);
        Test t;
        rc = QTest::qExec(&t, argc, argv);
    }
    stopXvfb();
    return rc;
}

// The driver: its calls are made on its own thread.
class Driver
{
public:
    // Runs `f` on the user-interface thread and waits for it.
    template<typename T>
    T ask(const std::function<T()> &f)
    {
        T result{};
        QMetaObject::invokeMethod(qApp, [&] { result = f(); }, Qt::BlockingQueuedConnection);
        return result;
    }
    // Polls `cond` (on the user-interface thread) until it holds; false after the deadline.
    bool waitFor(const std::function<bool()> &cond, int ms = 120000)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            if (ask<bool>(cond))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // xdotool on the session's display; a failure is recorded.
    bool xdo(const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display());
        p.setProcessEnvironment(env);
        p.start("xdotool", args);
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            fail("xdotool " + args.join(' ') + ": " + QString::fromUtf8(p.readAllStandardError()));
            return false;
        }
        return true;
    }
    // A mouse click at a point of the screen, through the X server.
    bool click(const QPoint &global)
    {
        return xdo({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())})
               && xdo({"click", "1"});
    }
    // Clicks `menu` in the menu bar `bar` gives, then its enabled entry `entry` once the menu shows.
    bool clickMenuEntry(const std::function<QMenuBar *()> &bar, const QString &menu, const QString &entry)
    {
        const QPoint top = ask<QPoint>([&] {
            QMenuBar *b = bar();
            for (QAction *a : b->actions())
                if (a->text() == menu)
                    return b->mapToGlobal(b->actionGeometry(a).center());
            return QPoint();
        });
        if (top.isNull() || !click(top)) {
            fail("no menu " + menu.trimmed() + " to click");
            return false;
        }
        QPoint at;
        if (!waitFor([&] {
                auto *m = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                if (!m || !m->isVisible())
                    return false;
                for (QAction *a : m->actions())
                    if (a->text() == entry && a->isEnabled()) {
                        at = m->mapToGlobal(m->actionGeometry(a).center());
                        return true;
                    }
                return false;
            })) {
            fail("the menu " + menu.trimmed() + " did not offer \"" + entry + "\"");
            return false;
        }
        return click(at);
    }
    // Types a text, then presses a key, as a scanner or a quick typist does.
    bool type(const QString &text, const QString &then = QStringLiteral("Return"))
    {
        return xdo({"type", "--delay", "4", text}) && (then.isEmpty() || xdo({"key", then}));
    }
    void fail(const QString &what)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failures << what;
    }
    void clearFailures()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failures.clear();
    }
    QStringList failures()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_failures;
    }

    // What the modal window in front is, once it has the keyboard (keys typed before would go to the
    // window under it): "" none, "popup" the program's pop-up, "question" a message box, else the
    // object name or class of the window.
    static QString modalKind()
    {
        QWidget *m = QApplication::activeModalWidget();
        if (!m || !m->isVisible() || QApplication::activeWindow() != m)
            return {};
        if (m->objectName() == QLatin1String("ShowMyMessageRed"))
            return "popup";
        if (qobject_cast<QMessageBox *>(m))
            return "question";
        if (m->objectName().isEmpty())
            return QString::fromLatin1(m->metaObject()->className());
        return m->objectName();
    }
    static QString focusName()
    {
        QWidget *f = QApplication::focusWidget();
        return f ? f->objectName() + "/" + f->metaObject()->className() : QString("none");
    }

    // Runs `script` on a driver thread while the test thread serves the program; afterwards, when the
    // script failed, closes what it left open (the test thread may be waiting inside a box's loop).
    void runScript(const std::function<void()> &script, int timeoutMs = 1200000)
    {
        std::atomic<bool> done{false};
        std::thread t([&] {
            script();
            for (int k = 0; !failures().isEmpty() && k < 20; ++k) {
                const bool closed = ask<bool>([] {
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
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), timeoutMs);
        t.join();
    }

private:
    std::mutex m_mutex;
    QStringList m_failures;
};

} // namespace xsession
