#pragma once
// One key of a screen (F2, F3, F5 ...) that presses the screen's buttons declared with it. The key is a
// shortcut of the whole screen (Qt::WidgetWithChildrenShortcut): it works wherever the focus is inside
// the screen and wins over the main window's menu keys there (see screenKeys).
//
// Several buttons may share a key (a print button on each tab page): the key presses the one on the
// page the user sees, else the first that the screen has not hidden. A disabled button is never
// pressed; the key still belongs to the screen, so it does nothing rather than reach the menu.

#include <QList>
#include <QPointer>
#include <QShortcut>

class QAbstractButton;

class ScreenKey : public QShortcut
{
    Q_OBJECT

public:
    // The screen's shortcut for key, made on first use.
    static ScreenKey *of(QWidget *screen, const QKeySequence &key);

    void addButton(QAbstractButton *button);
    // The button the key presses now, or nullptr.
    QAbstractButton *target() const;

private:
    ScreenKey(QWidget *screen, const QKeySequence &key);
    void press();

    QList<QPointer<QAbstractButton>> m_buttons;
};
