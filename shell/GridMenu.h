#pragma once
// A grid's pop-up menu, declared as a list of entries: actions with their handlers, exports of the
// grid in a format, sub-menus. A right click on the grid it is attached to pops it up; an export entry
// writes that grid through TBaseScreen::ExportGrid (the save dialog, then every row).
//
//   auto *menu = new GridMenu(this, "pmGrid", {
//       PopupItem::exportAs("ExportExcel", "Export u Excel", exporting::Format::Xlsx),
//       PopupItem::exportAs("ExportHtml", "Export u HTML", exporting::Format::Html),
//   });
//   menu->attach(cxGrid);
//
// The base screen's standard one, PM_izmena ("Izmeni", "Obrisi", "Export" with "Excel", "HTML",
// "TXT"), is GridMenu::standard.
//
// Every menu attached to a grid whose list reads a table with a history of changes also offers, when
// it pops up over a row, "Istorija izmena" (IstorijaIzmena1) at its end: the history screen on that
// row's table and key.

#include "exporting/exporting.h"

#include <QMenu>
#include <QPointer>

#include <functional>
#include <vector>

class TBaseScreen;
namespace widgets { class DataGrid; }

// One entry of a GridMenu.
struct PopupItem
{
    static PopupItem action(const char *name, const QString &caption, std::function<void()> handler = {});
    static PopupItem exportAs(const char *name, const QString &caption, exporting::Format format);
    static PopupItem subMenu(const char *name, const QString &caption, std::vector<PopupItem> items);

    const char *name = nullptr;
    QString caption;
    std::function<void()> handler;
    int exportFormat = -1;        // an export entry: an exporting::Format
    bool isSubMenu = false;
    std::vector<PopupItem> items; // a sub-menu's entries
};

class GridMenu : public QMenu
{
    Q_OBJECT

public:
    GridMenu(TBaseScreen *screen, const char *name, const std::vector<PopupItem> &items);

    // "Izmeni" (Izmeni1), "Obrisi" (Obrisi1), "Export" (Export1) with "Excel" (Excel1), "HTML" (Html1),
    // "TXT" (XT1). The screen gives the two handlers with on() once it knows them.
    static GridMenu *standard(TBaseScreen *screen);

    // A right click on the grid pops the menu up there; the exports write this grid.
    void attach(widgets::DataGrid *grid);
    widgets::DataGrid *grid() const;

    // The entry (at any depth) and the sub-menu of that object name.
    QAction *item(const char *name) const;
    QMenu *subMenu(const char *name) const;
    // Runs handler when the named entry is chosen; a failure is shown to the user.
    void on(const char *name, std::function<void()> handler);

private:
    void addItems(QMenu *menu, const std::vector<PopupItem> &items);
    void exportGrid(int format);
    // Shows or hides "Istorija izmena" for the grid's current row before the menu pops up.
    void offerHistory();
    void showHistory();

    TBaseScreen *m_screen;
    QPointer<widgets::DataGrid> m_grid;
    QAction *m_historySeparator = nullptr;
    QAction *m_history = nullptr;
};
