/*
 * Draws each band's caption from the header's current section positions, which bandRect reads
 * afresh for every paint, so a scroll or width change shows once this widget is repainted.
 */
#include "datagrid_bands_p.h"

#include "datagrid_p.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyle>

#include <climits>

namespace widgets {

GridBandRow::GridBandRow(DataGrid *grid) : QWidget(grid), m_grid(grid)
{
    setObjectName(QStringLiteral("bandRow"));
    setFixedHeight(fontMetrics().height() + 8);
}

QRect GridBandRow::bandRect(int band) const
{
    QTableView *view = m_grid->view();
    QHeaderView *h = view->horizontalHeader();
    const int left = viewportLeft(m_grid, this, view);
    // The inverted start range lets a band with no shown column fall out as an empty rectangle
    // below. Shown columns at x 40 (width 60) and x 100 (width 80) give 40 to 180, so the caption
    // gets 140 pixels, whatever order the fields are listed in.
    int from = INT_MAX, to = INT_MIN;
    for (const QString &field : m_grid->bandFields(band)) {
        const int c = m_grid->model()->columnOf(field);
        if (c < 0 || h->isSectionHidden(c))
            continue;
        const int x = h->sectionViewportPosition(c);
        from = std::min(from, x);
        to = std::max(to, x + h->sectionSize(c));
    }
    if (from > to)
        return {};
    return QRect(left + from, 0, to - from, height());
}

void GridBandRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    // Nothing is drawn left of the view's columns (the frame), as the header does not.
    QTableView *view = m_grid->view();
    const int left = viewportLeft(m_grid, this, view);
    // A scrolled band can start left of the viewport; the clip keeps its caption off the frame.
    p.setClipRect(QRect(left, 0, view->viewport()->width(), height()));
    for (int b = 0; b < m_grid->bandCount(); ++b) {
        const QRect r = bandRect(b);
        if (r.isEmpty())
            continue;
        p.setPen(palette().mid().color());
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(palette().buttonText().color());
        const QRect text = r.adjusted(3, 0, -3, 0);
        p.drawText(text, Qt::AlignCenter, fontMetrics().elidedText(m_grid->bandCaption(b), Qt::ElideRight,
                                                                   text.width()));
    }
}

} // namespace widgets
