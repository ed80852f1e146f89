#include "FormHelpers.h"

#include "widgets/dbeditors.h"

#include <QBoxLayout>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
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

QDateEdit *addDateField(QBoxLayout *strip, QWidget *parent, const char *objectName, const QString &caption)
{
    auto *label = new QLabel(caption, parent);
    auto *d = new QDateEdit(parent);
    d->setObjectName(objectName);
    d->setCalendarPopup(true);
    d->setDisplayFormat("dd.MM.yyyy");
    label->setObjectName(QString(objectName) + "Label");
    label->setBuddy(d);
    strip->addWidget(label);
    strip->addWidget(d);
    return d;
}

QPushButton *addButton(QBoxLayout *row, QWidget *parent, const char *objectName, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setAutoDefault(false);
    if (row)
        row->addWidget(b);
    return b;
}
