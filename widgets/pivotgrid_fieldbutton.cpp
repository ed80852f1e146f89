/*
 * Tells a click on a field's header from a drag: the press position is kept, and once the pointer
 * has moved the platform's drag distance from it the button starts a drag carrying the pivot's
 * data for the field.
 */
#include "pivotgrid_fieldbutton_p.h"

#include "pivotgrid.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>

namespace widgets {

PivotFieldButton::PivotFieldButton(PivotGrid *pivot, const QString &field, const QString &caption,
                                   QWidget *parent)
    : QPushButton(caption, parent), m_pivot(pivot), m_field(field)
{
    setObjectName(field);
    setFlat(false);
    setCursor(Qt::OpenHandCursor);
}

void PivotFieldButton::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        m_pressPos = e->position().toPoint();
    QPushButton::mousePressEvent(e);
}

void PivotFieldButton::mouseMoveEvent(QMouseEvent *e)
{
    if (!(e->buttons() & Qt::LeftButton)
        || (e->position().toPoint() - m_pressPos).manhattanLength()
               < QApplication::startDragDistance()) {
        QPushButton::mouseMoveEvent(e);
        return;
    }
    // Released first, so that the end of the drag doesn't count as a click.
    setDown(false);
    QMimeData *mime = m_pivot->mimeDataFor(m_field);
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(grab());
    drag->exec(Qt::MoveAction);
}

} // namespace widgets
