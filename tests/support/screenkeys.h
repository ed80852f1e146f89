#pragma once
// Keys go where the user's keys go: one at a time to the widget that has the keyboard focus (the
// first key of a grid cell opens the cell's editor, which takes the rest).

#include <QApplication>
#include <QString>
#include <QTest>
#include <QWidget>

namespace testsupport {

// The widget with the keyboard focus; a test whose keys would go nowhere stops here.
inline QWidget *focused()
{
    QWidget *w = QApplication::focusWidget();
    if (!w)
        qFatal("no widget has the focus");
    return w;
}

// The widget with the keyboard focus or, where nothing in the program has it, the given window (the
// main window takes the menu's keys then).
inline QWidget *focusedOr(QWidget *window)
{
    QWidget *w = QApplication::focusWidget();
    return w ? w : window;
}

// Types the text one key at a time into whatever has the focus at each key.
inline void type(const QString &text)
{
    for (const QChar ch : text)
        QTest::keyClicks(focused(), QString(ch));
}

inline void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(focused(), key, mods);
}

// Replaces an editor's text and presses Enter, as the user does.
inline void enter(const QString &text)
{
    press(Qt::Key_A, Qt::ControlModifier);
    type(text);
    press(Qt::Key_Return);
}

} // namespace testsupport
