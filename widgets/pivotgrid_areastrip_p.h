#pragma once
// The header strip of one pivot area: a button per field, dragged to another strip to move the
// field; a click on a row, column or filter field's button opens the menu of its filter values.

#include "pivotgrid.h"

#include <QFrame>
#include <QString>

#include <vector>

class QHBoxLayout;
class QLabel;

namespace widgets {

class PivotFieldButton;

// What dragging a field's header carries: the pivot's address and the field, so that a strip
// takes only the fields of its own pivot.
inline constexpr const char *kMime = "application/x-vesk-pivot-field";

class PivotAreaStrip : public QFrame
{
public:
    PivotAreaStrip(PivotGrid *pivot, PivotArea area, QWidget *parent);

    void rebuild();
    // Where a drop at x lands among the strip's fields.
    int positionAt(int x) const;

protected:
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    QString ownField(const QMimeData *mime) const;
    void showFilterMenu(const QString &field, QWidget *anchor);

    PivotGrid *m_pivot;
    PivotArea m_area;
    QHBoxLayout *m_layout;
    QLabel *m_hint;
    std::vector<PivotFieldButton *> m_buttons;
};

} // namespace widgets
