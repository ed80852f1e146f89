/*
 * Sets the geometry of maximised top-level widgets where no window manager would do it. An
 * application-wide event filter watches Show and WindowStateChange events, asks
 * windowManagerRuns() at that moment and takes the target from maximisedArea(). The size to return
 * to is kept as a dynamic property on the window itself, so the filter needs no list of windows.
 */
#include "WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVariant>
#include <QWidget>

#ifdef VESK_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

#include <cstdlib>

namespace {

#ifdef VESK_HAVE_XCB
// The window a running window manager names on the root window, or 0.
xcb_window_t supportingWmWindow(xcb_connection_t *c, xcb_window_t on, xcb_atom_t atom)
{
    // Asks for one 32-bit unit, hence the check for 4 bytes. A failed request gives a null reply,
    // which ends as 0.
    xcb_get_property_reply_t *r
        = xcb_get_property_reply(c, xcb_get_property(c, 0, on, atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t w = 0;
    if (r && r->type == XCB_ATOM_WINDOW && r->format == 32 && xcb_get_property_value_length(r) >= 4)
        w = *static_cast<xcb_window_t *>(xcb_get_property_value(r));
    std::free(r);
    return w;
}
#endif

const char *const kNormalGeometry = "_vesk_normalGeometry";

class Placement : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *o, QEvent *e) override
    {
        const QEvent::Type t = e->type();
        if ((t != QEvent::Show && t != QEvent::WindowStateChange) || m_busy || !o->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(o);
        if (!w->isWindow())
            return false;
        // A window maximised while still hidden is left alone here; its Show event brings it back.
        const bool maximised = w->windowState() & Qt::WindowMaximized;
        if (maximised && w->isVisible()) {
            if (!windowManagerRuns())
                place(w);
        } else if (!maximised && t == QEvent::WindowStateChange) {
            restore(w);
        }
        return false;
    }

private:
    void place(QWidget *w)
    {
        const QRect area = maximisedArea(w);
        if (area.isEmpty() || w->geometry() == area)
            return;
        // Recorded only once: if an 800x600 window is placed again after the screen area changed,
        // 800x600 must stay the remembered size, not the earlier maximised one.
        if (!w->property(kNormalGeometry).isValid())
            w->setProperty(kNormalGeometry, w->geometry());
        // The calls below can send state changes back through this filter, which must not start a
        // nested place() or restore().
        m_busy = true;
        // Setting the geometry drops the maximised state; the window stays maximised for its owner.
        w->setGeometry(area);
        w->setWindowState(w->windowState() | Qt::WindowMaximized);
        m_busy = false;
    }

    void restore(QWidget *w)
    {
        const QVariant normal = w->property(kNormalGeometry);
        if (!normal.isValid())
            return;
        // An invalid QVariant removes the property, so the next maximise records the geometry
        // afresh.
        w->setProperty(kNormalGeometry, QVariant());
        m_busy = true;
        w->setGeometry(normal.toRect());
        m_busy = false;
    }

    bool m_busy = false;
};

QPointer<Placement> &installed()
{
    // Becomes null when the application deletes the filter, its child.
    static QPointer<Placement> p;
    return p;
}

} // namespace

bool windowManagerRuns()
{
#ifdef VESK_HAVE_XCB
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return true; // the platform maximises windows itself
    xcb_connection_t *c = x11->connection();
    static const char name[] = "_NET_SUPPORTING_WM_CHECK";
    // The 1 means "only if it exists": the atom is not created, and NONE comes back if nobody has
    // interned it.
    xcb_intern_atom_reply_t *a
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
    const xcb_atom_t atom = a ? a->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(a);
    if (atom == xcb_atom_t(XCB_ATOM_NONE))
        return false;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return true;
    // A manager that has ended may leave the root's property behind; its own window then is gone.
    const xcb_window_t check = supportingWmWindow(c, screen->root, atom);
    // If the root names window 0x400001 and that window is gone, the second lookup gives 0, so the
    // answer is false.
    return check != 0 && supportingWmWindow(c, check, atom) == check;
#else
    return true;
#endif
}

QRect maximisedArea(const QWidget *window)
{
    QScreen *s = window->screen();
    if (!s)
        s = QGuiApplication::primaryScreen();
    // Without a screen the empty rectangle makes place() leave the window as it is.
    return s ? s->availableGeometry() : QRect();
}

void installWindowPlacement(QCoreApplication *app)
{
    if (installed() || !app)
        return;
    installed() = new Placement(app);
    app->installEventFilter(installed());
}
