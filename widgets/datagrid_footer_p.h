#pragma once
// The grid's footer: its summaries and the screen's own footer texts, drawn under the view's
// columns.

#include <QWidget>

namespace widgets {

class DataGrid;

class GridFooter : public QWidget
{
public:
    explicit GridFooter(DataGrid *grid);
    void updateHeight();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    DataGrid *m_grid;
};

} // namespace widgets
