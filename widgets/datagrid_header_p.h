#pragma once
// The grid's column header: a column dragged out of it (above or below) carries its field to the
// group box.

#include <QHeaderView>
#include <QPoint>

namespace widgets {

class DataSetModel;

class GridHeader : public QHeaderView
{
public:
    GridHeader(DataSetModel *model, QWidget *parent);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    DataSetModel *m_model;
    QPoint m_pressPos;
    int m_pressSection = -1;
};

} // namespace widgets
