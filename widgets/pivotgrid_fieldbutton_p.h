#pragma once
// A field's header button in a pivot's area strip: dragged to another strip it moves the field.

#include <QPoint>
#include <QPushButton>
#include <QString>

namespace widgets {

class PivotGrid;

class PivotFieldButton : public QPushButton
{
public:
    PivotFieldButton(PivotGrid *pivot, const QString &field, const QString &caption, QWidget *parent);
    QString field() const { return m_field; }

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    PivotGrid *m_pivot;
    QString m_field;
    QPoint m_pressPos;
};

} // namespace widgets
