#include "WindowWaitPump.h"

#include "dbaccess/dbaccess.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <qpa/qplatformintegration.h>
#include <qpa/qwindowsysteminterface_p.h>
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

// Hands Qt the window-system events that only change how a window looks: its size and place, an
// expose, a paint. Everything else (keys, clicks, a close request, activation and focus, the end of
// the session, a flush another thread asked for) stays queued, in order, for the event loop: each
// could start a handler of the program inside the wait.
void deliverWindowEvents()
{
    using Wsi = QWindowSystemInterfacePrivate;
    for (const Wsi::EventType type : {Wsi::GeometryChange, Wsi::Expose, Wsi::Paint}) {
        while (Wsi::WindowSystemEvent *e = Wsi::windowSystemEventQueue.peekAtFirstOfType(type)) {
            QGuiApplicationPrivate::processWindowSystemEvent(e);
            Wsi::windowSystemEventQueue.remove(e);
        }
    }
}

void tick(int waitedMs)
{
    // What the platform has handed to Qt meanwhile, then the repaints that and the program asked for.
    // Timers and other posted events wait for the event loop, so no handler runs inside the wait.
    deliverWindowEvents();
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
