#pragma once
// What every screen repeats, declared rather than built by hand: tab pages, button rows with their
// captions and keys, the period strip, Enter moving through the editors. A screen makes one
// ScreenScaffold on itself in its constructor and declares its parts as tables, each part added to
// the layout given first:
//
//   ScreenScaffold ui(this);
//   auto *main = new QVBoxLayout(this);
//   pcGlavni = ui.tabs(main, "pcGlavni", {
//       {&tsOtvaranje, "tsOtvaranje", "     Otvaranje batch-a     "},
//       {&tsPregled,   "tsPregled",   "     Pregled batch-a     "},
//   });
//   auto *otvaranje = new QVBoxLayout(tsOtvaranje);
//   ui.buttonRow(otvaranje, {
//       {&btNoviDoc, "btNoviDoc", "Nov nalog (F2)", Qt::Key_F2,     [this] { btNoviDocClick(); }},
//       {&btSnimi,   "btSnimi",   "Snimi (F3)",     Qt::Key_F3,     [this] { btSnimiClick(); },
//        ScreenButton::Disabled},
//       {&btIzlaz,   "btIzlaz",   "Izlaz (Esc)",    Qt::Key_Escape, [this] { close(); }},
//   });
//   ui.enterOrder({cxBrojBatch, {cxBlend, [this] { cxBlendKeyPress(); }}, cxNapomena, btSnimi});
//   auto *pregled = new QVBoxLayout(tsPregled);
//   period = ui.periodFilter(pregled, {"cxOdDatuma", "cxDoDatuma", "cxButton2"},
//                            [this](const QDate &od, const QDate &doDatuma) { prikazi(od, doDatuma); });
//   ui.addButtons(period, {{&btStampajPregled, "btStampajPregled", "Štampaj (F4)", Qt::Key_F4, ...}});
//   ui.toolRow(pregled, {{&btnDodajPravaRedu, "btnDodajPravaRedu", QStyle::SP_ArrowRight,
//                         "Dodaj prava redu", [this] { PravaRedu(1); }}});   // picture buttons
//   PM_izmena->attach(cxPregledZaglavlje);           // the grid's pop-up menu, GridMenu.h
//   PM_izmena->on("Izmeni1", [this] { Izmeni1Click(); });
//
// A Yes/No question is a Confirmation (Confirmation.h).
//
// Buttons are never the dialog's default, so Enter stays with the editors (Enter on a focused button
// presses it, see TBaseScreen). A button's key is a shortcut of the whole screen (ScreenKey): it presses
// the button while the focus is anywhere in the screen and wins over the menu's keys there; it does
// nothing while the button is disabled or hidden. A button declared without an action (no handler,
// no menu) takes no key, whatever its caption says: the key stays the menu's. Every button, key, tab
// change and grid menu entry first writes the focused editor into its field (writeFocusedEditor).
// Esc is the exception: it is not a shortcut, so an
// open cell editor or drop-down still takes it; an Esc they leave alone presses the button. A handler's
// failure is shown to the user (interaction().error).

#include "PeriodFilter.h"

#include <QKeySequence>
#include <QString>
#include <QStyle>

#include <functional>
#include <initializer_list>

class QAbstractButton;
class QBoxLayout;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;
class QWidget;
class TBaseScreen;

// One button of a row.
struct ScreenButton
{
    enum Start { Enabled, Disabled, Hidden };

    QPushButton **button;                // where the screen keeps it (may be nullptr)
    const char *name;                    // object name
    QString caption;                     // exactly as the operator sees it, key hint included
    QKeySequence key = {};               // the screen's key that presses it
    std::function<void()> onClick = {};
    Start start = Enabled;
};

// A drop-down button of a row: a click pops its menu up; given a handler, a click runs the handler and
// the button's arrow pops the menu up. Its key presses it as a click does.
struct DropDownButton
{
    QToolButton **button;
    const char *name;
    QString caption;
    QKeySequence key;
    QMenu *menu;
    std::function<void()> onClick = {};
};

// One picture button of a strip: the style's icon and a tip, no caption and no key.
struct ScreenToolButton
{
    QToolButton **button;
    const char *name;
    QStyle::StandardPixmap icon;
    QString tip;
    std::function<void()> onClick = {};
};

// One tab page: the page widget is made empty; the screen gives it its layout.
struct TabPage
{
    QWidget **page;
    const char *name;
    QString caption; // exactly as given, spaces included
};

// One step of the Enter order. Enter in the editor writes a bound editor's text into its field and
// then moves the focus to the next step's editor (or to the given one); with a handler the handler
// runs instead and moves the focus itself when it wants to.
struct EnterStep
{
    EnterStep(QWidget *e) : editor(e) {}
    EnterStep(QWidget *e, QWidget *to) : editor(e), next(to) {}
    EnterStep(QWidget *e, std::function<void()> handler) : editor(e), onEnter(std::move(handler)) {}

    QWidget *editor;
    QWidget *next = nullptr;
    std::function<void()> onEnter;
};

class ScreenScaffold
{
public:
    // Buttons packed to the left (the usual) or spread over the row.
    enum RowFill { PackLeft, Spread };

    explicit ScreenScaffold(TBaseScreen *screen);

    // A tab control named name with the pages in order, added to into.
    QTabWidget *tabs(QBoxLayout *into, const char *name, std::initializer_list<TabPage> pages);

    // A row of buttons added to into; the row widget is returned for addButtons.
    QWidget *buttonRow(QBoxLayout *into, std::initializer_list<ScreenButton> buttons,
                       RowFill fill = PackLeft);
    // A strip of picture buttons added to into, packed to the left.
    QWidget *toolRow(QBoxLayout *into, std::initializer_list<ScreenToolButton> buttons);
    // More buttons at the end of a row made by buttonRow or periodFilter.
    void addButtons(QWidget *row, std::initializer_list<ScreenButton> buttons);
    // A drop-down button at the end of a row made by buttonRow or periodFilter.
    QToolButton *addDropDown(QWidget *row, const DropDownButton &decl);
    // One button of the screen in a strip the screen lays out itself.
    QPushButton *button(QWidget *parent, const ScreenButton &decl);

    // "Od datuma", "Do datuma" and "Pregled" added to into; Pregled calls onPregled with the dates.
    PeriodFilter *periodFilter(QBoxLayout *into, const PeriodFilter::Names &names,
                               PeriodFilter::Handler onPregled);

    // Enter moving through the steps in order. The last step moves nowhere unless it has a handler or
    // a next: a button there is pressed by Enter (TBaseScreen).
    void enterOrder(std::initializer_list<EnterStep> steps);

    // A push button as every screen has it: named, never the default, no key.
    static QPushButton *plainButton(QWidget *parent, const char *name, const QString &caption);
    // Writes the editor that has the focus inside screen into its field (text, number, drop-down, an
    // open grid cell); false when the field refused the text. Every button, key, tab change, grid
    // menu entry and close of a screen does this first, whether or not the focus moves.
    static bool writeFocusedEditor(QWidget *screen);
    // handler, run after the focused editor of screen is written (and not when it was refused), a
    // failure shown to the user.
    static std::function<void()> afterEditor(QWidget *screen, std::function<void()> handler);
    // handler, with a failure shown to the user instead of leaving the event loop.
    static std::function<void()> guarded(std::function<void()> handler);

private:
    void bindKey(QAbstractButton *b, const QKeySequence &key);
    static void addToRow(QWidget *row, QWidget *w);

    TBaseScreen *m_screen;
};
