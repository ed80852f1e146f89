/*
 * Answers the view's questions about one grid that holds header cells and value cells together.
 * The first headerRows() rows and headerCols() columns are headers, so data() subtracts these
 * offsets before it indexes the pivot's own arrays. No table content is stored here: sizes, header
 * texts and cell texts are read from the pivot on each call.
 */
#include "pivotgrid_model_p.h"

#include <QColor>
#include <QFont>

namespace widgets {

int PivotModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : headerRows() + int(m_p->m_rowHeaders.size());
}

int PivotModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : headerCols() + int(m_p->m_colHeaders.size());
}

QVariant PivotModel::data(const QModelIndex &idx, int role) const
{
    if (!idx.isValid())
        return {};
    const int hr = headerRows(), hc = headerCols();
    const int r = idx.row(), c = idx.column();
    const bool inHeader = r < hr || c < hc;
    if (role == Qt::FontRole) {
        // Without row or column fields the single header is the grand total; the level checks keep
        // it from turning every cell bold.
        const bool total =
            (r >= hr && m_p->m_rowLevels > 0 && m_p->m_rowHeaders[size_t(r - hr)].total)
            || (c >= hc && m_p->m_colLevels > 0 && m_p->m_colHeaders[size_t(c - hc)].total);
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
        if (r == hr - 1 && c < m_p->m_rowCaptions.size())
            return m_p->m_rowCaptions[c];
        return {};
    }
    if (r < hr) {
        const int col = c - hc;
        const PivotHeader &h = m_p->m_colHeaders[size_t(col)];
        // With two column fields hr is 3: rows 0 and 1 show the field levels and row 2 the data
        // caption.
        if (r == hr - 1)
            return m_p->m_dataCaptions.value(h.dataField);
        return PivotGrid::levelText(m_p->m_colHeaders, col, r);
    }
    if (c < hc)
        return PivotGrid::levelText(m_p->m_rowHeaders, r - hr, c);
    return m_p->cellTextAt(r - hr, c - hc);
}

} // namespace widgets
