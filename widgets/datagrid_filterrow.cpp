/*
 * Keeps one line edit per model column, indexed by the column's logical number, and passes what is
 * typed to the model's column filter; rebuild follows a change of columns, relayout a change of
 * their widths, visibility or scroll.
 */
#include "datagrid_filterrow_p.h"

#include "datagrid_p.h"

#include <QHeaderView>
#include <QLineEdit>

namespace widgets {

GridFilterRow::GridFilterRow(DataGrid *grid) : QWidget(grid), m_grid(grid)
{
    setObjectName(QStringLiteral("filterRow"));
    setFixedHeight(QLineEdit().sizeHint().height());
}

void GridFilterRow::rebuild(const QString &hint)
{
    // An empty hint keeps the earlier one.
    m_hint = hint.isEmpty() ? m_hint : hint;
    qDeleteAll(m_edits);
    m_edits.clear();
    const DataSetModel *model = m_grid->model();
    for (int c = 0; c < model->columnCount(); ++c) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("filter_") + model->columns()[size_t(c)].field);
        // The filter in force is restored before the signal is connected, so a rebuild does not
        // set it again.
        e->setText(model->columnFilter(c));
        connect(e, &QLineEdit::textChanged, m_grid, [g = m_grid, c](const QString &t) {
            g->model()->setColumnFilter(c, t);
        });
        m_edits.push_back(e);
    }
    relayout();
}

void GridFilterRow::relayout()
{
    QTableView *view = m_grid->view();
    QHeaderView *h = view->horizontalHeader();
    const int left = viewportLeft(m_grid, this, view);
    bool first = true;
    for (int c = 0; c < int(m_edits.size()); ++c) {
        QLineEdit *e = m_edits[size_t(c)];
        if (h->isSectionHidden(c)) {
            e->hide();
            continue;
        }
        e->setGeometry(left + h->sectionViewportPosition(c), 0, h->sectionSize(c), height());
        // Only the first shown edit carries the hint, so it moves on when that column is hidden.
        e->setPlaceholderText(first ? m_hint : QString());
        first = false;
        e->show();
    }
}

} // namespace widgets
