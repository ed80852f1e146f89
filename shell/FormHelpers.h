#pragma once
// Small pieces of forms the screens share.

#include <QObject>

#include <functional>

class QBoxLayout;
class QDateEdit;
class QPushButton;
class QWidget;

// Enter in an editor: a bound editor's text goes into its field first, then the handler runs.
class EnterKey : public QObject
{
public:
    EnterKey(QWidget *editor, std::function<void()> handler);

protected:
    bool eventFilter(QObject *obj, QEvent *e) override;

private:
    std::function<void()> m_fn;
};

// A captioned date editor ("dd.MM.yyyy", calendar pop-up) added to a strip such as a period filter;
// the caption is a label named objectName + "Label".
QDateEdit *addDateField(QBoxLayout *strip, QWidget *parent, const char *objectName, const QString &caption);

// A screen's push button: named, never the dialog's default (Enter belongs to the editors), and added
// to the row when one is given.
QPushButton *addButton(QBoxLayout *row, QWidget *parent, const char *objectName, const QString &text);
