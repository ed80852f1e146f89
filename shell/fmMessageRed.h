#pragma once
// The shared message pop-up: a coloured modal window with one centred text and "Zatvori".

#include <QColor>
#include <QDialog>

class QLabel;
class QPushButton;
class QWidget;

class TShowMyMessageRed : public QDialog
{
    Q_OBJECT

public:
    explicit TShowMyMessageRed(QWidget *parent = nullptr);

    // Shows the text on the colour, modally; returns when the user closes the window.
    void PrikaziPoruku(const QString &text, const QColor &colour);

    QLabel *cxPoruka = nullptr;
    QWidget *bottomStrip = nullptr;
    QPushButton *cxZatvori = nullptr;

protected:
    void setBackground(const QColor &colour);
};

class TShowMyMessageYellow : public TShowMyMessageRed
{
    Q_OBJECT

public:
    explicit TShowMyMessageYellow(QWidget *parent = nullptr);
};

extern TShowMyMessageRed *ShowMyMessageRed;
extern TShowMyMessageYellow *ShowMyMessageYellow;

// How a caller wants one pop-up shown; everything goes back to normal afterwards.
struct PopupStyle
{
    bool maximized = false;
    bool hideClose = false;
    int fontSize = 10;
};

// What the screens call: the pop-up through the dialog door, so tests can script it.
void PrikaziPoruku(const QString &text, const QColor &colour, const PopupStyle &style = {});
// Creates the two program-wide instances and routes the real pop-ups to ShowMyMessageRed.
void createMessageForms();
void destroyMessageForms();
