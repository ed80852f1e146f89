/*
 * Starts a drag carrying the pressed column's field name once the pointer, left button held, is
 * above or below the header; movement within its height stays with QHeaderView.
 */
#include "datagrid_header_p.h"

#include "datagrid_p.h"
#include "datasetmodel.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>

namespace widgets {

GridHeader::GridHeader(DataSetModel *model, QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent), m_model(model)
{
}

void GridHeader::mousePressEvent(QMouseEvent *e)
{
    m_pressPos = e->pos();
    m_pressSection = logicalIndexAt(e->pos());
    QHeaderView::mousePressEvent(e);
}

void GridHeader::mouseMoveEvent(QMouseEvent *e)
{
    if ((e->buttons() & Qt::LeftButton) && m_pressSection >= 0
        && (e->pos().y() < 0 || e->pos().y() > height())
        && (e->pos() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        const int section = m_pressSection;
        // Cleared before exec(), which returns only when the drag ends, so one press starts at
        // most one drag.
        m_pressSection = -1;
        auto *mime = new QMimeData;
        mime->setData(kFieldMime, m_model->columns()[size_t(section)].field.toUtf8());
        auto *drag = new QDrag(this);
        drag->setMimeData(mime);
        drag->exec(Qt::MoveAction);
        return;
    }
    QHeaderView::mouseMoveEvent(e);
}

} // namespace widgets
