#include "WindowWaitPump.h"

#include "dbaccess/dbaccess.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <qpa/qplatformintegration.h>
#include <qpa/qwindowsysteminterface.h>
#include <private/qguiapplication_p.h>

namespace {

// Shorter waits go unseen: a cursor flashing at every busy save would only distract.
constexpr int kWaitCursorAfterMs = 300;
bool g_cursorShown = false;

// Pushes what was asked of the window system (a cursor change) out now: under X11 it would stay in
// the client's buffer until the event loop runs again.
void syncWithWindowSystem()
{
    if (QPlatformIntegration *platform = QGuiApplicationPrivate::platformIntegration())
        platform->sync();
}

void tick(int waitedMs)
{
    // Exposes, resizes and screen changes already handed to Qt by the platform, without user input
    // (it stays queued, in order, for the event loop); then the repaints those and the program asked
    // for. Timers and other posted events wait for the event loop, so no handler runs inside the wait.
    QWindowSystemInterface::flushWindowSystemEvents(QEventLoop::ExcludeUserInputEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    if (!g_cursorShown && waitedMs >= kWaitCursorAfterMs) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        g_cursorShown = true;
        syncWithWindowSystem();
    }
}

void finished()
{
    if (!g_cursorShown)
        return;
    g_cursorShown = false;
    QGuiApplication::restoreOverrideCursor();
    syncWithWindowSystem();
}

} // namespace

void installWindowWaitPump()
{
    dbaccess::setWaitPump({tick, finished});
}

void removeWindowWaitPump()
{
    finished();
    dbaccess::setWaitPump({});
}
