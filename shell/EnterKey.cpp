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
    if (auto *t = qobject_cast<widgets::DbEdit *>(obj))
        t->updateRecord();
    else if (auto *n = qobject_cast<widgets::DbNumberEdit *>(obj))
        n->updateRecord();
    m_fn();
    return true;
}
