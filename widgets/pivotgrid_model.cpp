/*
 * Answers the view's questions from the last computed result, without ever starting a computation.
 * data() splits the grid into corner, column headers, row headers and cells by comparing the index
 * with headerRows() and headerCols(), and subtracts these before it looks into the result.
 */
#include "pivotgrid_model_p.h"

#include <QColor>
#include <QFont>

namespace widgets {

int PivotModel::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, so a valid parent gives 0.
    return parent.isValid() ? 0 : headerRows() + table().rowCount();
}

int PivotModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : headerCols() + table().columnCount();
}

QVariant PivotModel::data(const QModelIndex &idx, int role) const
{
    if (!idx.isValid())
        return {};
    const dataset::PivotResult &t = table();
    const int hr = headerRows(), hc = headerCols();
    const int r = idx.row(), c = idx.column();
    const bool inHeader = r < hr || c < hc;
    if (role == Qt::FontRole) {
        // The level tests come first: without row or column fields the total flag on that side is
        // ignored, and plain cells stay plain.
        const bool total =
            (r >= hr && t.rowLevels > 0 && t.rowHeaders[size_t(r - hr)].total)
            || (c >= hc && t.columnLevels > 0 && t.columnHeaders[size_t(c - hc)].total);
        if (inHeader || total) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    }
    if (role == Qt::BackgroundRole)
        return inHeader ? QVariant(QColor(0xe8, 0xe8, 0xe8)) : QVariant();
    if (role == Qt::TextAlignmentRole)
        return inHeader ? QVariant(int(Qt::AlignLeft | Qt::AlignVCenter))
                        : QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
    if (role != Qt::DisplayRole)
        return {};
    if (r < hr && c < hc) {
        // Corner: the row fields' captions on the data caption row.
        if (r == hr - 1 && c < t.rowCaptions.size())
            return t.rowCaptions[c];
        return {};
    }
    if (r < hr) {
        const int col = c - hc;
        const PivotHeader &h = t.columnHeaders[size_t(col)];
        // With two column fields hr is 3: rows 0 and 1 show the levels, row 2 the data captions.
        if (r == hr - 1)
            return t.dataCaptions.value(h.dataField);
        return dataset::PivotResult::levelText(t.columnHeaders, col, r);
    }
    if (c < hc)
        return dataset::PivotResult::levelText(t.rowHeaders, r - hr, c);
    return m_p->cellTextAt(r - hr, c - hc);
}

} // namespace widgets
