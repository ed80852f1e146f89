#include "EnterKey.h"

#include "widgets/dbeditors.h"

#include <QKeyEvent>
#include <QWidget>

EnterKey::EnterKey(QWidget *editor, std::function<void()> handler)
    : QObject(editor)
    , m_fn(std::move(handler))
{
    editor->installEventFilter(this);
}

bool EnterKey::eventFilter(QObject *obj, QEvent *e)
{
    if (e->type() != QEvent::KeyPress)
        return false;
    const int k = static_cast<QKeyEvent *>(e)->key();
    if (k != Qt::Key_Return && k != Qt::Key_Enter)
        return false;
    // A text the field refuses (no number) keeps the focus where it is, selected for typing over.
    if (widgets::writeEditor(qobject_cast<QWidget *>(obj)))
        m_fn();
    return true;
}
