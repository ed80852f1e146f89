/*
 * Paints the footer cells under the columns from texts the grid supplies, reading header positions
 * at each paint; updateHeight has to run when the number of footer rows changes, since painting
 * does not resize the widget.
 */
#include "datagrid_footer_p.h"

#include "datagrid_p.h"

#include <QHeaderView>
#include <QPainter>

namespace widgets {

GridFooter::GridFooter(DataGrid *grid) : QWidget(grid), m_grid(grid)
{
    setObjectName(QStringLiteral("gridFooter"));
}

void GridFooter::updateHeight()
{
    // Uses the same row height as paintEvent, and the two must agree: with a font height of 14,
    // two rows take 2 * 20 + 2 = 42 pixels.
    setFixedHeight(m_grid->footerRowCount() * (fontMetrics().height() + 6) + 2);
    update();
}

void GridFooter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.setPen(palette().mid().color());
    p.drawLine(0, 0, width(), 0);
    p.setPen(palette().windowText().color());
    QTableView *view = m_grid->view();
    QHeaderView *h = view->horizontalHeader();
    const int left = viewportLeft(m_grid, this, view);
    const int rowH = fontMetrics().height() + 6;
    const DataSetModel *model = m_grid->model();
    for (int r = 0; r < m_grid->footerRowCount(); ++r) {
        for (int c = 0; c < model->columnCount(); ++c) {
            if (h->isSectionHidden(c))
                continue;
            const QString text = m_grid->footerText(model->columns()[size_t(c)].field, r);
            if (text.isEmpty())
                continue;
            // Row r starts one pixel lower to clear the top line: at 20 pixels a row, row 1 begins
            // at y 21.
            const QRect cell(left + h->sectionViewportPosition(c) + 3, 1 + r * rowH,
                             h->sectionSize(c) - 6, rowH);
            p.drawText(cell, Qt::AlignVCenter | Qt::AlignRight,
                       fontMetrics().elidedText(text, Qt::ElideRight, cell.width()));
        }
    }
}

} // namespace widgets
