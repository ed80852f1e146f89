#pragma once
// The grid's group box: a column header dropped here groups the grid by that column; a click on a
// grouped field's button ungroups it.

#include <QFrame>
#include <QList>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace widgets {

class DataGrid;

class GroupByBox : public QFrame
{
public:
    explicit GroupByBox(DataGrid *grid);

    void refresh();

protected:
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    DataGrid *m_grid;
    QHBoxLayout *m_layout;
    QLabel *m_hint;
    QList<QPushButton *> m_buttons;
};

} // namespace widgets
