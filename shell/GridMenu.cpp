/*
 * Builds a pop-up menu from a tree of PopupItem values and ties it to one grid. Each entry's name
 * becomes its object name, by which item(), subMenu() and on() find it later. Handlers are wrapped
 * in ScreenScaffold::afterEditor, and exports and history look up the attached grid when they are
 * chosen, so attach() must come before they can do anything. A right click first updates the
 * history entry for the current row, then shows the menu.
 */
#include "GridMenu.h"

#include "HistoryRules.h"
#include "OD_IstorijaIzmena.h"
#include "OD_OsnovnaPrazna.h"
#include "ScreenScaffold.h"
#include "widgets/datagrid.h"

#include <QAction>
#include <QTableView>

#include <optional>

PopupItem PopupItem::action(const char *name, const QString &caption, std::function<void()> handler)
{
    PopupItem i;
    i.name = name;
    i.caption = caption;
    i.handler = std::move(handler);
    return i;
}

PopupItem PopupItem::exportAs(const char *name, const QString &caption, exporting::Format format)
{
    PopupItem i;
    i.name = name;
    i.caption = caption;
    // Kept as an int so that the default of -1 can mean "not an export".
    i.exportFormat = int(format);
    return i;
}

PopupItem PopupItem::subMenu(const char *name, const QString &caption, std::vector<PopupItem> items)
{
    PopupItem i;
    i.name = name;
    i.caption = caption;
    i.isSubMenu = true;
    i.items = std::move(items);
    return i;
}

GridMenu::GridMenu(TBaseScreen *screen, const char *name, const std::vector<PopupItem> &items)
    : QMenu(screen)
    , m_screen(screen)
{
    setObjectName(name);
    addItems(this, items);
}

GridMenu *GridMenu::standard(TBaseScreen *screen)
{
    using exporting::Format;
    return new GridMenu(screen, "PM_izmena", {
        PopupItem::action("Izmeni1", "Izmeni"),
        PopupItem::action("Obrisi1", "Obrisi"),
        PopupItem::subMenu("Export1", "Export", {
            PopupItem::exportAs("Excel1", "Excel", Format::Xlsx),
            PopupItem::exportAs("Html1", "HTML", Format::Html),
            PopupItem::exportAs("XT1", "TXT", Format::Txt),
        }),
    });
}

void GridMenu::addItems(QMenu *menu, const std::vector<PopupItem> &items)
{
    for (const PopupItem &i : items) {
        if (i.isSubMenu) {
            QMenu *sub = menu->addMenu(i.caption);
            sub->setObjectName(i.name);
            // The recursion adds the children to sub, so Excel1 ends up under Export1 and nesting
            // can go to any depth.
            addItems(sub, i.items);
            continue;
        }
        QAction *a = menu->addAction(i.caption);
        a->setObjectName(i.name);
        // The export format is tested before the handler, so an entry with both only exports.
        if (i.exportFormat >= 0) {
            const int format = i.exportFormat;
            connect(a, &QAction::triggered, this, ScreenScaffold::afterEditor(m_screen, [this, format] {
                exportGrid(format);
            }));
        } else if (i.handler) {
            // An entry with neither format nor handler is still shown, but choosing it does
            // nothing until on() connects one.
            connect(a, &QAction::triggered, this, ScreenScaffold::afterEditor(m_screen, i.handler));
        }
    }
}

void GridMenu::attach(widgets::DataGrid *grid)
{
    m_grid = grid;
    QTableView *view = grid->view();
    // The view emits customContextMenuRequested only under this policy.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &p) {
        // Done before popup() so the menu opens with the history entry already shown or hidden.
        offerHistory();
        popup(view->viewport()->mapToGlobal(p));
    });
}

void GridMenu::offerHistory()
{
    std::optional<history::RowKey> row;
    try {
        if (m_grid && m_grid->dataSet())
            row = history::rowKey(*m_grid->dataSet());
    } catch (const std::exception &) {
        // The key could not be read (a lost connection): the menu goes without the entry, and the
        // user learns of the connection at the next action that needs it.
    }
    // Created once, at the first row that has a key, which puts it after the entries from the
    // constructor; later clicks only change its visibility. The separator is created with it, so
    // testing m_history covers both.
    if (row && !m_history) {
        m_historySeparator = addSeparator();
        m_history = addAction(QStringLiteral("Istorija izmena"));
        m_history->setObjectName("IstorijaIzmena1");
        connect(m_history, &QAction::triggered, this, ScreenScaffold::afterEditor(m_screen, [this] { showHistory(); }));
    }
    if (m_history) {
        m_history->setVisible(bool(row));
        m_historySeparator->setVisible(bool(row));
    }
}

void GridMenu::showHistory()
{
    if (!m_grid || !m_grid->dataSet())
        return;
    // The key is read again here instead of being kept from the right click, so the history opens
    // for the row that is current now; without a key nothing opens.
    if (const std::optional<history::RowKey> row = history::rowKey(*m_grid->dataSet()))
        TfrmIstorijaIzmena::openFor(row->table, row->key);
}

widgets::DataGrid *GridMenu::grid() const
{
    return m_grid;
}

QAction *GridMenu::item(const char *name) const
{
    // Searches sub-menus too and gives null for an unknown name. A sub-menu's name sits on its
    // QMenu, so Export1 is found by subMenu(), not here.
    return findChild<QAction *>(name);
}

QMenu *GridMenu::subMenu(const char *name) const
{
    return findChild<QMenu *>(name);
}

void GridMenu::on(const char *name, std::function<void()> handler)
{
    // Connecting adds to what is there: an entry declared with a handler, or passed to on() twice,
    // runs both. An unknown name is ignored.
    if (QAction *a = item(name))
        connect(a, &QAction::triggered, this, ScreenScaffold::afterEditor(m_screen, std::move(handler)));
}

void GridMenu::exportGrid(int format)
{
    // Null before attach() and again once the grid is destroyed, because m_grid is a QPointer.
    if (m_grid)
        m_screen->ExportGrid(*m_grid, format);
}
