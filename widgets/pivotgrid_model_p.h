#pragma once
// The computed pivot table as the view shows it: column header rows on top (one per column field,
// then the data captions), row header columns on the left (one per row field).

#include "pivotgrid.h"

#include <QAbstractTableModel>

#include <algorithm>

namespace widgets {

class PivotModel : public QAbstractTableModel
{
public:
    explicit PivotModel(PivotGrid *p) : QAbstractTableModel(p), m_p(p) {}

    int headerRows() const { return table().columnLevels + 1; }
    int headerCols() const { return std::max(table().rowLevels, 1); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;

    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }

    QVariant data(const QModelIndex &idx, int role) const override;

private:
    // The table as last computed: the model is reset around each computation.
    const dataset::PivotResult &table() const { return m_p->m_table.lastResult(); }
    PivotGrid *m_p;
};

} // namespace widgets
