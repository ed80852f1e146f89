#include "VeskApplication.h"

#include "Interaction.h"
#include "WindowPlacement.h"
#include "WindowWaitPump.h"
#include "dbaccess/dbaccess.h"
#include "widgets/dbeditors.h"

#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <exception>
#include <thread>

#include <sys/signalfd.h>
#include <unistd.h>

namespace {
bool g_terminating = false;
// How long the clean end may take before the process leaves regardless.
constexpr int kShutdownGraceSeconds = 8;

sigset_t terminationSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}
} // namespace

VeskApplication::VeskApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    installWindowWaitPump();
    widgets::installEditorFocusRule();
    // The toolkit's buttons speak the program's language; maximised windows fill the screen also
    // where no window manager runs (the line's workstations).
    installSerbianDialogTexts(this);
    installWindowPlacement(this);
}

VeskApplication::~VeskApplication()
{
    removeWindowWaitPump();
    if (m_signalFd >= 0)
        ::close(m_signalFd);
}

bool VeskApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const dbaccess::DbError &e) {
        report(e.text());
    } catch (const std::exception &e) {
        report(dbaccess::errorText(e));
    } catch (...) {
        report("Neočekivana greška.");
    }
    return false;
}

void VeskApplication::report(const QString &text)
{
    // A second error while the first is on screen goes to the log only: no pop-up loop.
    if (m_reporting) {
        std::fprintf(stderr, "Vesk: %s\n", text.toLocal8Bit().constData());
        return;
    }
    m_reporting = true;
    QApplication::restoreOverrideCursor();
    try {
        interaction().popup(text, kRefusalColour);
    } catch (...) {
        std::fprintf(stderr, "Vesk: %s\n", text.toLocal8Bit().constData());
    }
    m_reporting = false;
}

void VeskApplication::blockTerminationSignals()
{
    const sigset_t set = terminationSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void VeskApplication::watchTerminationSignals()
{
    if (m_signalFd >= 0)
        return;
    const sigset_t set = terminationSet();
    m_signalFd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (m_signalFd < 0)
        return;
    m_notifier = new QSocketNotifier(m_signalFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readSignal(); });
}

bool VeskApplication::terminating() { return g_terminating; }

void VeskApplication::readSignal()
{
    signalfd_siginfo info;
    bool got = false;
    int signo = 0;
    while (::read(m_signalFd, &info, sizeof info) == ssize_t(sizeof info)) {
        got = true;
        signo = int(info.ssi_signo);
    }
    if (!got || g_terminating)
        return;
    g_terminating = true;
    emit terminationRequested(signo);
    // Should a handler never come back to the event loop, the process still ends; the engine rolls
    // back what an ended attachment left open.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(kShutdownGraceSeconds));
        std::_Exit(0);
    }).detach();
    // Ends the message loop and every modal loop inside it (the login included); what follows in the
    // start-up code frees the screens, rolls back and detaches.
    QCoreApplication::exit(0);
}
