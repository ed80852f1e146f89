/*
 * Shows the fields of one pivot area as a row of header buttons and turns drops and clicks on them
 * into calls on the pivot. The strip holds no layout of its own: rebuild() reads the area's fields
 * and filters from the pivot and replaces the buttons. A drag is accepted when its payload names
 * this pivot; the drop becomes a position among the buttons and then a deferred moveField(). A
 * click outside the data area opens a menu whose choice goes to setFilterValues().
 */
#include "pivotgrid_areastrip_p.h"

#include "pivotgrid_fieldbutton_p.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTimer>

namespace widgets {

namespace {

QString areaHint(PivotArea a)
{
    switch (a) {
    case PivotArea::Row:
        return QStringLiteral("Polja redova");
    case PivotArea::Column:
        return QStringLiteral("Polja kolona");
    case PivotArea::Data:
        return QStringLiteral("Polja podataka");
    case PivotArea::Filter:
        return QStringLiteral("Polja filtera");
    case PivotArea::Available:
        return QStringLiteral("Raspoloziva polja");
    }
    return {};
}

QString areaName(PivotArea a)
{
    switch (a) {
    case PivotArea::Row:
        return QStringLiteral("rowArea");
    case PivotArea::Column:
        return QStringLiteral("columnArea");
    case PivotArea::Data:
        return QStringLiteral("dataArea");
    case PivotArea::Filter:
        return QStringLiteral("filterArea");
    case PivotArea::Available:
        return QStringLiteral("availableArea");
    }
    return {};
}

} // namespace

PivotAreaStrip::PivotAreaStrip(PivotGrid *pivot, PivotArea area, QWidget *parent)
    : QFrame(parent), m_pivot(pivot), m_area(area)
{
    setObjectName(areaName(area));
    setFrameShape(QFrame::StyledPanel);
    setAcceptDrops(true);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->setSpacing(2);
    m_hint = new QLabel(areaHint(area), this);
    m_hint->setEnabled(false);
    m_layout->addWidget(m_hint);
    m_layout->addStretch(1);
}

void PivotAreaStrip::rebuild()
{
    // A button may be the one whose click led here (its filter menu): it goes later.
    for (PivotFieldButton *b : m_buttons) {
        m_layout->removeWidget(b);
        b->hide();
        // The old button lives on until the event loop deletes it; without a name, a look-up by
        // field name can't find it beside its replacement.
        b->setObjectName(QString());
        b->deleteLater();
    }
    m_buttons.clear();
    const QStringList fields = m_pivot->fieldsIn(m_area);
    m_hint->setVisible(fields.isEmpty());
    for (const QString &f : fields) {
        const PivotField *pf = m_pivot->fieldInfo(f);
        auto *b = new PivotFieldButton(m_pivot, f, pf->caption.isEmpty() ? f : pf->caption, this);
        if (!pf->filterValues.isEmpty()) {
            QFont fn = b->font();
            fn.setItalic(true);
            b->setFont(fn);
        }
        if (m_area != PivotArea::Data)
            QObject::connect(b, &QPushButton::clicked, this, [this, f, b] { showFilterMenu(f, b); });
        // The stretch stays last: with the hint and the stretch alone count() is 2, so the first
        // button goes in at 1, between them.
        m_layout->insertWidget(m_layout->count() - 1, b);
        m_buttons.push_back(b);
    }
}

// Counts the buttons whose centre lies left of x, so a drop on a button's left half lands before
// it and one on its right half after it; 0 when the strip is empty.
int PivotAreaStrip::positionAt(int x) const
{
    int pos = 0;
    for (PivotFieldButton *b : m_buttons)
        if (b->geometry().center().x() < x)
            ++pos;
    return pos;
}

void PivotAreaStrip::dragEnterEvent(QDragEnterEvent *e)
{
    if (ownField(e->mimeData()).isEmpty())
        return e->ignore();
    e->setDropAction(Qt::MoveAction);
    e->accept();
}

void PivotAreaStrip::dragMoveEvent(QDragMoveEvent *e)
{
    if (ownField(e->mimeData()).isEmpty())
        return e->ignore();
    e->setDropAction(Qt::MoveAction);
    e->accept();
}

void PivotAreaStrip::dropEvent(QDropEvent *e)
{
    const QString field = ownField(e->mimeData());
    if (field.isEmpty())
        return e->ignore();
    int pos = positionAt(e->position().toPoint().x());
    // Moving right within the same strip: the field's own slot disappears first.
    const QStringList here = m_pivot->fieldsIn(m_area);
    const int old = here.indexOf(field);
    // With A, B, C here, dropping A between B and C gives 2; less A's own slot it is 1, and the
    // order becomes B, A, C.
    if (old >= 0 && old < pos)
        --pos;
    e->setDropAction(Qt::MoveAction);
    e->accept();
    // The dragged button belongs to a strip the move rebuilds: finish the drag first.
    QTimer::singleShot(0, m_pivot,
                       [p = m_pivot, field, a = m_area, pos] { p->moveField(field, a, pos); });
}

// The payload reads pivot address, bar, field name in UTF-8. Only the first bar splits it, so a
// bar within the name survives. An empty result means the drag is not for this pivot.
QString PivotAreaStrip::ownField(const QMimeData *mime) const
{
    if (!mime || !mime->hasFormat(kMime))
        return {};
    const QByteArray payload = mime->data(kMime);
    const int bar = payload.indexOf('|');
    if (bar < 0 || payload.left(bar) != QByteArray::number(quintptr(m_pivot)))
        return {};
    return QString::fromUtf8(payload.mid(bar + 1));
}

void PivotAreaStrip::showFilterMenu(const QString &field, QWidget *anchor)
{
    QMenu menu(this);
    const QStringList chosen = m_pivot->filterValues(field);
    QAction *all = menu.addAction(QStringLiteral("(Sve)"));
    all->setCheckable(true);
    all->setChecked(chosen.isEmpty());
    menu.addSeparator();
    const QStringList values = m_pivot->fieldValues(field);
    for (const QString &v : values) {
        QAction *a = menu.addAction(v.isEmpty() ? QStringLiteral("(prazno)") : v);
        a->setCheckable(true);
        a->setChecked(chosen.contains(v));
        // The item carries the value itself, since an empty one is shown as "(prazno)".
        a->setData(v);
    }
    QAction *picked = menu.exec(anchor->mapToGlobal(QPoint(0, anchor->height())));
    if (!picked)
        return;
    if (picked == all) {
        m_pivot->setFilterValues(field, {});
        return;
    }
    // A pick toggles one value: from {A, B} picking B leaves {A}, and picking A next leaves none,
    // which the pivot takes as no filter.
    QStringList next = chosen;
    const QString v = picked->data().toString();
    if (next.contains(v))
        next.removeAll(v);
    else
        next << v;
    m_pivot->setFilterValues(field, next);
}

} // namespace widgets
