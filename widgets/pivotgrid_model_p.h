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

    int headerRows() const { return m_p->m_colLevels + 1; }
    int headerCols() const { return std::max(m_p->m_rowLevels, 1); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;

    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }

    QVariant data(const QModelIndex &idx, int role) const override;

private:
    PivotGrid *m_p;
};

} // namespace widgets
