#include "ScreenKey.h"

#include "ScreenScaffold.h"

#include <QAbstractButton>
#include <QApplication>

ScreenKey::ScreenKey(QWidget *screen, const QKeySequence &key)
    : QShortcut(key, screen)
{
    setContext(Qt::WidgetWithChildrenShortcut);
    connect(this, &QShortcut::activated, this, &ScreenKey::press);
}

ScreenKey *ScreenKey::of(QWidget *screen, const QKeySequence &key)
{
    for (ScreenKey *k : screen->findChildren<ScreenKey *>(Qt::FindDirectChildrenOnly))
        if (k->key() == key)
            return k;
    return new ScreenKey(screen, key);
}

void ScreenKey::addButton(QAbstractButton *button)
{
    m_buttons << button;
}

QAbstractButton *ScreenKey::target() const
{
    auto *screen = qobject_cast<QWidget *>(parent());
    QAbstractButton *fallback = nullptr;
    for (const QPointer<QAbstractButton> &b : m_buttons) {
        if (!b || !b->isEnabled() || b->isHidden())
            continue;
        if (b->isVisibleTo(screen))
            return b;
        if (!fallback)
            fallback = b;
    }
    return fallback;
}

void ScreenKey::press()
{
    // The key leaves the focus where it is: what the focused editor shows goes into its field first,
    // as a click on the button (which takes the focus) would do. Only then is the button chosen:
    // the written value may have enabled it (a set-up screen's "Snimi" follows the row's state).
    auto *screen = qobject_cast<QWidget *>(parent());
    if (!ScreenScaffold::writeFocusedEditor(screen))
        return;
    if (QAbstractButton *b = target())
        b->click();
}
