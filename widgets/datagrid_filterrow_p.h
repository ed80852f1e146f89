#pragma once
// The grid's filter row: one line edit over each shown column; what is typed filters that column.

#include <QString>
#include <QWidget>

#include <vector>

class QLineEdit;

namespace widgets {

class DataGrid;

class GridFilterRow : public QWidget
{
public:
    explicit GridFilterRow(DataGrid *grid);
    void rebuild(const QString &hint);
    void relayout();
    QLineEdit *edit(int c) const { return c >= 0 && c < int(m_edits.size()) ? m_edits[size_t(c)] : nullptr; }

private:
    DataGrid *m_grid;
    QString m_hint;
    std::vector<QLineEdit *> m_edits;
};

} // namespace widgets
