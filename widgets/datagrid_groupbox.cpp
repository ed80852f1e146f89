/*
 * Turns a dropped column header into a grouping of the grid and a click on a button into its
 * removal. Both only tell the grid; the buttons themselves change in refresh(), which rebuilds
 * them from the grid's groupFields(). The constructor already calls refresh(), so the grid must be
 * able to answer groupFields() when the box is made.
 */
#include "datagrid_groupbox_p.h"

#include "datagrid_p.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>

namespace widgets {

GroupByBox::GroupByBox(DataGrid *grid) : QFrame(grid), m_grid(grid)
{
    setObjectName(QStringLiteral("groupByBox"));
    setAcceptDrops(true);
    setFrameShape(QFrame::StyledPanel);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(4, 2, 4, 2);
    m_hint = new QLabel(QStringLiteral("Prevucite naslov kolone ovde za grupisanje po toj koloni"), this);
    m_hint->setEnabled(false);
    refresh();
}

void GroupByBox::refresh()
{
    for (QPushButton *b : m_buttons)
        delete b;
    m_buttons.clear();
    const QStringList fields = m_grid->groupFields();
    m_layout->removeWidget(m_hint);
    // Deleting a layout item leaves its widget alive, so the hint can be added again behind the
    // buttons. The loop clears the stretch of the previous call.
    while (m_layout->count())
        delete m_layout->takeAt(0);
    for (const QString &f : fields) {
        const int c = m_grid->model()->columnOf(f);
        const QString caption = c >= 0 ? m_grid->model()->effectiveCaption(c) : f;
        auto *b = new QPushButton(caption + QStringLiteral("  ✕"), this);
        b->setObjectName(QStringLiteral("group_") + f);
        b->setFlat(true);
        // The field is captured by value because the loop's reference ends before any click.
        connect(b, &QPushButton::clicked, m_grid, [g = m_grid, f] { g->ungroup(f); });
        m_layout->addWidget(b);
        b->show();
        m_buttons << b;
    }
    m_hint->setVisible(fields.isEmpty());
    m_layout->addWidget(m_hint);
    m_layout->addStretch();
}

void GroupByBox::dragEnterEvent(QDragEnterEvent *e)
{
    if (e->mimeData()->hasFormat(kFieldMime))
        e->acceptProposedAction();
}

void GroupByBox::dropEvent(QDropEvent *e)
{
    if (!e->mimeData()->hasFormat(kFieldMime))
        return;
    m_grid->groupBy(QString::fromUtf8(e->mimeData()->data(kFieldMime)));
    e->acceptProposedAction();
}

} // namespace widgets
