#pragma once
// Keyboard helpers the screens share.

#include <QObject>

#include <functional>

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
