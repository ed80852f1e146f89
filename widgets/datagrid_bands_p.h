#pragma once
// The grid's band row: the caption of each band drawn across the columns it groups, above the
// column headers, following their widths and the horizontal scroll.

#include <QWidget>

namespace widgets {

class DataGrid;

class GridBandRow : public QWidget
{
public:
    explicit GridBandRow(DataGrid *grid);
    // Where a band's caption is drawn, in this row's coordinates (empty when none of its columns shows).
    QRect bandRect(int band) const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    DataGrid *m_grid;
};

} // namespace widgets
