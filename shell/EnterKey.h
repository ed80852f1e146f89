#pragma once
// Enter in one editor: a bound editor's text goes into its field first, then the handler runs (not when
// the field refused the text: the user has been told and types it again). The key
// goes no further (not to the editor, not to the screen). Screens declare these through
// ScreenScaffold::enterOrder.

#include <QObject>

#include <functional>

class QWidget;

class EnterKey : public QObject
{
public:
    EnterKey(QWidget *editor, std::function<void()> handler);

protected:
    bool eventFilter(QObject *obj, QEvent *e) override;

private:
    std::function<void()> m_fn;
};
