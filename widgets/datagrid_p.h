#pragma once
// What the data grid's parts share: the drag format of a column header, and where the view's
// columns start inside a strip that follows them (the footer, the filter row).

#include "datagrid.h"

#include <QPoint>
#include <QTableView>

namespace widgets {

// A column header dragged out of the grid carries its field name in this format.
inline constexpr const char *kFieldMime = "application/x-vesk-grid-field";

inline int viewportLeft(const DataGrid *grid, const QWidget *strip, const QTableView *view)
{
    return view->viewport()->mapTo(grid, QPoint(0, 0)).x() - strip->mapTo(grid, QPoint(0, 0)).x();
}

} // namespace widgets
