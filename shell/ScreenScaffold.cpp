/*
 * Builds the common parts of a screen (tab pages, button rows, tool rows, period strip, Enter
 * order) from short declarations and wires them to the screen. Click handlers of its buttons pass
 * through afterEditor, which writes the focused editor first and runs the action only if that
 * succeeds, and through guarded, which shows exceptions as error messages. Keys go through
 * bindKey, either to the screen's Escape button or to a ScreenKey shared by the buttons with that
 * key. Widgets are handed back through the optional pointers in the declarations.
 */
#include "ScreenScaffold.h"

#include "EnterKey.h"
#include "Interaction.h"
#include "OD_OsnovnaPrazna.h"
#include "ScreenKey.h"

#include "widgets/dbeditors.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <exception>
#include <vector>

ScreenScaffold::ScreenScaffold(TBaseScreen *screen)
    : m_screen(screen)
{
}

namespace {
// A tab change by the mouse or by Ctrl+Tab writes the focused editor before the page goes.
class TabChangeWrites : public QObject
{
public:
    TabChangeWrites(QTabWidget *tabs, QWidget *screen)
        : QObject(tabs)
        , m_screen(screen)
    {
        // Both are watched because a mouse press lands on the tab bar, while a key press may
        // arrive at the tab widget from inside a page.
        tabs->installEventFilter(this);
        tabs->tabBar()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        bool changes = e->type() == QEvent::MouseButtonPress;
        if (e->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(e);
            changes = (k->modifiers() & Qt::ControlModifier)
                && (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab || k->key() == Qt::Key_PageUp
                    || k->key() == Qt::Key_PageDown);
        }
        if (changes && m_screen)
            ScreenScaffold::writeFocusedEditor(m_screen);
        // The event is not consumed, so the tab widget still carries out the change.
        return false;
    }

private:
    QPointer<QWidget> m_screen;
};
} // namespace

// True means the caller may go on, also when there is nothing to write because the focus is
// nowhere or outside this screen. Otherwise the answer is that of widgets::writeEditor, and false
// stops the action that asked.
bool ScreenScaffold::writeFocusedEditor(QWidget *screen)
{
    QWidget *f = QApplication::focusWidget();
    if (!f || !screen || !(screen == f || screen->isAncestorOf(f)))
        return true;
    return widgets::writeEditor(f);
}

std::function<void()> ScreenScaffold::afterEditor(QWidget *screen, std::function<void()> handler)
{
    return guarded([s = QPointer<QWidget>(screen), fn = std::move(handler)] {
        if (writeFocusedEditor(s))
            fn();
    });
}

QTabWidget *ScreenScaffold::tabs(QBoxLayout *into, const char *name, std::initializer_list<TabPage> pages)
{
    auto *tabs = new QTabWidget(m_screen);
    tabs->setObjectName(name);
    for (const TabPage &p : pages) {
        auto *page = new QWidget(tabs);
        page->setObjectName(p.name);
        tabs->addTab(page, p.caption);
        if (p.page)
            *p.page = page;
    }
    new TabChangeWrites(tabs, m_screen);
    into->addWidget(tabs);
    return tabs;
}

QWidget *ScreenScaffold::buttonRow(QBoxLayout *into, std::initializer_list<ScreenButton> buttons,
                                   RowFill fill)
{
    // A layout not yet set on a widget has no parent widget; the screen is then the row's first
    // parent.
    auto *row = new QWidget(into->parentWidget() ? into->parentWidget() : m_screen);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stretch goes in first and addToRow places each button before it, which keeps the buttons
    // at the left.
    if (fill == PackLeft)
        layout->addStretch(1);
    addButtons(row, buttons);
    into->addWidget(row);
    return row;
}

QWidget *ScreenScaffold::toolRow(QBoxLayout *into, std::initializer_list<ScreenToolButton> buttons)
{
    auto *row = new QWidget(into->parentWidget() ? into->parentWidget() : m_screen);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const ScreenToolButton &decl : buttons) {
        auto *b = new QToolButton(row);
        b->setObjectName(decl.name);
        b->setIcon(row->style()->standardIcon(decl.icon));
        b->setToolTip(decl.tip);
        if (decl.onClick)
            QObject::connect(b, &QToolButton::clicked, m_screen, afterEditor(m_screen, decl.onClick));
        layout->addWidget(b);
        if (decl.button)
            *decl.button = b;
    }
    layout->addStretch(1);
    into->addWidget(row);
    return row;
}

void ScreenScaffold::addButtons(QWidget *row, std::initializer_list<ScreenButton> buttons)
{
    for (const ScreenButton &decl : buttons)
        addToRow(row, button(row, decl));
}

// With an action the button is split: a click runs it and the arrow opens the menu. Without one
// the whole button opens the menu. QToolButton does not take ownership of the menu, so it needs an
// owner elsewhere.
QToolButton *ScreenScaffold::addDropDown(QWidget *row, const DropDownButton &decl)
{
    auto *b = new QToolButton(row);
    b->setObjectName(decl.name);
    b->setText(decl.caption);
    b->setMenu(decl.menu);
    if (decl.onClick) {
        b->setPopupMode(QToolButton::MenuButtonPopup);
        QObject::connect(b, &QToolButton::clicked, m_screen, afterEditor(m_screen, decl.onClick));
    } else {
        b->setPopupMode(QToolButton::InstantPopup);
    }
    if (!decl.key.isEmpty() && (decl.onClick || decl.menu))
        bindKey(b, decl.key);
    addToRow(row, b);
    if (decl.button)
        *decl.button = b;
    return b;
}

void ScreenScaffold::addToRow(QWidget *row, QWidget *w)
{
    auto *layout = qobject_cast<QBoxLayout *>(row->layout());
    // Before the row's closing stretch, when it has one.
    const int last = layout->count() - 1;
    // With a button and a stretch in the row, count is 2 and last is 1, so the new widget goes in
    // at 1, between them. An empty row gives last = -1 and the widget is simply appended.
    if (last >= 0 && layout->itemAt(last)->spacerItem())
        layout->insertWidget(last, w);
    else
        layout->addWidget(w);
}

QPushButton *ScreenScaffold::button(QWidget *parent, const ScreenButton &decl)
{
    QPushButton *b = plainButton(parent, decl.name, decl.caption);
    if (decl.onClick)
        QObject::connect(b, &QPushButton::clicked, m_screen, afterEditor(m_screen, decl.onClick));
    // A button without an action takes no key: the key stays with the menu (F4 opens RS1).
    if (!decl.key.isEmpty() && decl.onClick)
        bindKey(b, decl.key);
    if (decl.start == ScreenButton::Disabled)
        b->setEnabled(false);
    else if (decl.start == ScreenButton::Hidden)
        b->hide();
    if (decl.button)
        *decl.button = b;
    return b;
}

// Escape belongs to the screen's own handling and gets a single button there. For other keys
// ScreenKey::of finds or makes the screen's one shortcut, so buttons with the same key join it
// instead of creating competing shortcuts.
void ScreenScaffold::bindKey(QAbstractButton *b, const QKeySequence &key)
{
    if (key == QKeySequence(Qt::Key_Escape)) {
        m_screen->setEscapeButton(b);
        return;
    }
    ScreenKey::of(m_screen, key)->addButton(b);
}

PeriodFilter *ScreenScaffold::periodFilter(QBoxLayout *into, const PeriodFilter::Names &names,
                                           PeriodFilter::Handler onPregled)
{
    auto *strip = new PeriodFilter(names, std::move(onPregled),
                                   into->parentWidget() ? into->parentWidget() : m_screen);
    into->addWidget(strip);
    return strip;
}

// A step's own handler comes first, then its explicit next, then the editor of the following step.
// For steps A, B with next D, and C, Enter goes from A to B and from B to D; C, being last, gets
// no Enter handling here.
void ScreenScaffold::enterOrder(std::initializer_list<EnterStep> steps)
{
    const std::vector<EnterStep> list(steps);
    for (size_t i = 0; i < list.size(); ++i) {
        const EnterStep &s = list[i];
        if (s.onEnter) {
            new EnterKey(s.editor, s.onEnter);
            continue;
        }
        QWidget *next = s.next ? s.next : i + 1 < list.size() ? list[i + 1].editor : nullptr;
        if (next)
            new EnterKey(s.editor, [next] { next->setFocus(Qt::OtherFocusReason); });
    }
}

QPushButton *ScreenScaffold::plainButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // In a dialog, Qt would otherwise let Enter in an editor press an auto-default button, which
    // would cut across the Enter order.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

// Qt does not support exceptions leaving a slot, so those derived from std::exception end here as
// a message; other types are not caught.
std::function<void()> ScreenScaffold::guarded(std::function<void()> handler)
{
    return [fn = std::move(handler)] {
        try {
            fn();
        } catch (const std::exception &e) {
            interaction().error(dbaccess::errorText(e));
        }
    };
}
