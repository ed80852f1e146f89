#include "pivotgrid.h"

#include "format.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace widgets {

using dbaccess::Type;
using dbaccess::Value;

namespace {

const char *kMime = "application/x-vesk-pivot-field";

bool isNumeric(Type t)
{
    return t == Type::SmallInt || t == Type::Integer || t == Type::BigInt || t == Type::Decimal
           || t == Type::Double;
}

bool isTemporal(Type t)
{
    return t == Type::Date || t == Type::Time || t == Type::Timestamp;
}

// Header order: empty values first, numbers by value, dates by time, texts the way the locale sorts.
int compareValues(const Value &a, const Value &b)
{
    if (a.isNull() || b.isNull())
        return int(!a.isNull()) - int(!b.isNull());
    if (isNumeric(a.type()) && isNumeric(b.type())) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (isTemporal(a.type()) && isTemporal(b.type())) {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return QString::localeAwareCompare(a.toString(), b.toString());
}

// The distinct shown texts of one field: a value's raw text maps to the id of its shown text.
struct Dict
{
    QString format;
    // Raw values to shown texts: numbers and times by a 64-bit key, texts by themselves (one field
    // holds one type, so the keys of different types never meet).
    QHash<qint64, int> byKey;
    QHash<QString, int> byString;
    QHash<QString, int> byText;
    int nullId = -1;
    std::vector<QString> texts;
    std::vector<Value> values;   // the first value seen with that text, for ordering
    std::vector<char> pass;      // the filter's verdict per text
    std::vector<int> rank;       // order of the texts, after sort()

    static bool keyOf(const Value &v, qint64 *key)
    {
        switch (v.type()) {
        case Type::SmallInt:
        case Type::Integer:
        case Type::BigInt:
            *key = v.toInt64();
            return true;
        case Type::Double:
        case Type::Decimal: {
            const double d = v.toDouble();
            std::memcpy(key, &d, sizeof d);
            return true;
        }
        case Type::Date:
            *key = v.toDate().toJulianDay();
            return true;
        case Type::Time:
            *key = v.toTime().msecsSinceStartOfDay();
            return true;
        case Type::Timestamp:
            *key = v.toDateTime().toMSecsSinceEpoch();
            return true;
        default:
            return false;
        }
    }

    int textId(const Value &v)
    {
        const QString text = v.isNull() ? QString() : formatValue(v, format);
        auto t = byText.constFind(text);
        if (t != byText.constEnd())
            return *t;
        const int id = int(texts.size());
        byText.insert(text, id);
        texts.push_back(text);
        values.push_back(v);
        return id;
    }

    int idOf(const Value &v)
    {
        if (v.isNull()) {
            if (nullId < 0)
                nullId = textId(v);
            return nullId;
        }
        qint64 key;
        if (keyOf(v, &key)) {
            auto it = byKey.constFind(key);
            if (it != byKey.constEnd())
                return *it;
            const int id = textId(v);
            byKey.insert(key, id);
            return id;
        }
        const QString raw = v.toString();
        if (v.type() == Type::Text) {
            // A text is shown as it is: one look-up by the text itself.
            auto t = byText.constFind(raw);
            if (t != byText.constEnd())
                return *t;
            const int id = int(texts.size());
            byText.insert(raw, id);
            texts.push_back(raw);
            values.push_back(v);
            return id;
        }
        auto it = byString.constFind(raw);
        if (it != byString.constEnd())
            return *it;
        const int id = textId(v);
        byString.insert(raw, id);
        return id;
    }

    void sort()
    {
        std::vector<int> ids(texts.size());
        for (size_t i = 0; i < ids.size(); ++i)
            ids[i] = int(i);
        std::stable_sort(ids.begin(), ids.end(), [&](int a, int b) {
            return compareValues(values[size_t(a)], values[size_t(b)]) < 0;
        });
        rank.assign(ids.size(), 0);
        for (size_t i = 0; i < ids.size(); ++i)
            rank[size_t(ids[i])] = int(i);
    }
};

struct Node
{
    int parent = -1;
    int depth = 0;
    int valueId = -1;
    std::vector<int> children;
};

// A trie of header paths: node 0 is the grand total, a node at depth n a prefix of n values.
struct Trie
{
    std::vector<Node> nodes{Node{}};
    QHash<quint64, int> childOf;

    int child(int parent, int valueId)
    {
        const quint64 key = (quint64(quint32(parent)) << 32) | quint32(valueId);
        auto it = childOf.constFind(key);
        if (it != childOf.constEnd())
            return *it;
        const int id = int(nodes.size());
        Node n;
        n.parent = parent;
        n.depth = nodes[size_t(parent)].depth + 1;
        n.valueId = valueId;
        nodes.push_back(n);
        nodes[size_t(parent)].children.push_back(id);
        childOf.insert(key, id);
        return id;
    }
};

struct Acc
{
    double sum = 0;
    qint64 count = 0;
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();

    void add(double v)
    {
        sum += v;
        ++count;
        min = std::min(min, v);
        max = std::max(max, v);
    }
    void merge(const Acc &o)
    {
        sum += o.sum;
        count += o.count;
        min = std::min(min, o.min);
        max = std::max(max, o.max);
    }
    QVariant result(SummaryKind k) const
    {
        if (k == SummaryKind::Count)
            return QVariant(count);
        if (count == 0)
            return {};
        switch (k) {
        case SummaryKind::Sum:
            return sum;
        case SummaryKind::Avg:
            return sum / double(count);
        case SummaryKind::Min:
            return min;
        case SummaryKind::Max:
            return max;
        case SummaryKind::Count:
            break;
        }
        return {};
    }
};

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

// ---------------------------------------------------------------------------------------------------
// The header strip of one area: a button per field, dragged to another strip to move the field.

class PivotFieldButton : public QPushButton
{
public:
    PivotFieldButton(PivotGrid *pivot, const QString &field, const QString &caption, QWidget *parent)
        : QPushButton(caption, parent), m_pivot(pivot), m_field(field)
    {
        setObjectName(field);
        setFlat(false);
        setCursor(Qt::OpenHandCursor);
    }
    QString field() const { return m_field; }

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton)
            m_pressPos = e->position().toPoint();
        QPushButton::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (!(e->buttons() & Qt::LeftButton)
            || (e->position().toPoint() - m_pressPos).manhattanLength()
                   < QApplication::startDragDistance()) {
            QPushButton::mouseMoveEvent(e);
            return;
        }
        setDown(false);
        QMimeData *mime = m_pivot->mimeDataFor(m_field);
        auto *drag = new QDrag(this);
        drag->setMimeData(mime);
        drag->setPixmap(grab());
        drag->exec(Qt::MoveAction);
    }

private:
    PivotGrid *m_pivot;
    QString m_field;
    QPoint m_pressPos;
};

class PivotAreaStrip : public QFrame
{
public:
    PivotAreaStrip(PivotGrid *pivot, PivotArea area, QWidget *parent)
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

    void rebuild()
    {
        // A button may be the one whose click led here (its filter menu): it goes later.
        for (PivotFieldButton *b : m_buttons) {
            m_layout->removeWidget(b);
            b->hide();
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
            m_layout->insertWidget(m_layout->count() - 1, b);
            m_buttons.push_back(b);
        }
    }

    // Where a drop at x lands among the strip's fields.
    int positionAt(int x) const
    {
        int pos = 0;
        for (PivotFieldButton *b : m_buttons)
            if (b->geometry().center().x() < x)
                ++pos;
        return pos;
    }

protected:
    void dragEnterEvent(QDragEnterEvent *e) override
    {
        if (ownField(e->mimeData()).isEmpty())
            return e->ignore();
        e->setDropAction(Qt::MoveAction);
        e->accept();
    }
    void dragMoveEvent(QDragMoveEvent *e) override
    {
        if (ownField(e->mimeData()).isEmpty())
            return e->ignore();
        e->setDropAction(Qt::MoveAction);
        e->accept();
    }
    void dropEvent(QDropEvent *e) override
    {
        const QString field = ownField(e->mimeData());
        if (field.isEmpty())
            return e->ignore();
        int pos = positionAt(e->position().toPoint().x());
        // Moving right within the same strip: the field's own slot disappears first.
        const QStringList here = m_pivot->fieldsIn(m_area);
        const int old = here.indexOf(field);
        if (old >= 0 && old < pos)
            --pos;
        e->setDropAction(Qt::MoveAction);
        e->accept();
        // The dragged button belongs to a strip the move rebuilds: finish the drag first.
        QTimer::singleShot(0, m_pivot,
                           [p = m_pivot, field, a = m_area, pos] { p->moveField(field, a, pos); });
    }

private:
    QString ownField(const QMimeData *mime) const
    {
        if (!mime || !mime->hasFormat(kMime))
            return {};
        const QByteArray payload = mime->data(kMime);
        const int bar = payload.indexOf('|');
        if (bar < 0 || payload.left(bar) != QByteArray::number(quintptr(m_pivot)))
            return {};
        return QString::fromUtf8(payload.mid(bar + 1));
    }

    void showFilterMenu(const QString &field, QWidget *anchor)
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
            a->setData(v);
        }
        QAction *picked = menu.exec(anchor->mapToGlobal(QPoint(0, anchor->height())));
        if (!picked)
            return;
        if (picked == all) {
            m_pivot->setFilterValues(field, {});
            return;
        }
        QStringList next = chosen;
        const QString v = picked->data().toString();
        if (next.contains(v))
            next.removeAll(v);
        else
            next << v;
        m_pivot->setFilterValues(field, next);
    }

    PivotGrid *m_pivot;
    PivotArea m_area;
    QHBoxLayout *m_layout;
    QLabel *m_hint;
    std::vector<PivotFieldButton *> m_buttons;
};

// ---------------------------------------------------------------------------------------------------
// The computed table as the view shows it: column header rows on top (one per column field, then the
// data captions), row header columns on the left (one per row field).

class PivotModel : public QAbstractTableModel
{
public:
    explicit PivotModel(PivotGrid *p) : QAbstractTableModel(p), m_p(p) {}

    int headerRows() const { return m_p->m_colLevels + 1; }
    int headerCols() const { return std::max(m_p->m_rowLevels, 1); }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : headerRows() + int(m_p->m_rowHeaders.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : headerCols() + int(m_p->m_colHeaders.size());
    }

    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }

    QVariant data(const QModelIndex &idx, int role) const override
    {
        if (!idx.isValid())
            return {};
        const int hr = headerRows(), hc = headerCols();
        const int r = idx.row(), c = idx.column();
        const bool inHeader = r < hr || c < hc;
        if (role == Qt::FontRole) {
            const bool total =
                (r >= hr && m_p->m_rowLevels > 0 && m_p->m_rowHeaders[size_t(r - hr)].total)
                || (c >= hc && m_p->m_colLevels > 0 && m_p->m_colHeaders[size_t(c - hc)].total);
            if (inHeader || total) {
                QFont f;
                f.setBold(true);
                return f;
            }
            return {};
        }
        if (role == Qt::BackgroundRole)
            return inHeader ? QVariant(QColor(0xe8, 0xe8, 0xe8)) : QVariant();
        if (role == Qt::TextAlignmentRole)
            return inHeader ? QVariant(int(Qt::AlignLeft | Qt::AlignVCenter))
                            : QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
        if (role != Qt::DisplayRole)
            return {};
        if (r < hr && c < hc) {
            // Corner: the row fields' captions on the data caption row.
            if (r == hr - 1 && c < m_p->m_rowCaptions.size())
                return m_p->m_rowCaptions[c];
            return {};
        }
        if (r < hr) {
            const int col = c - hc;
            const PivotHeader &h = m_p->m_colHeaders[size_t(col)];
            if (r == hr - 1)
                return m_p->m_dataCaptions.value(h.dataField);
            return PivotGrid::levelText(m_p->m_colHeaders, col, r);
        }
        if (c < hc)
            return PivotGrid::levelText(m_p->m_rowHeaders, r - hr, c);
        return m_p->cellTextAt(r - hr, c - hc);
    }

private:
    PivotGrid *m_p;
};

// ---------------------------------------------------------------------------------------------------

PivotGrid::PivotGrid(dataset::DataSet *ds, const QString &objectName, QWidget *parent)
    : QWidget(parent), m_ds(ds)
{
    setObjectName(objectName);
    m_strips.resize(5, nullptr);
    for (PivotArea a : {PivotArea::Row, PivotArea::Column, PivotArea::Data, PivotArea::Filter,
                        PivotArea::Available})
        m_strips[size_t(a)] = new PivotAreaStrip(this, a, this);

    m_model = new PivotModel(this);
    m_view = new QTableView(this);
    m_view->setObjectName(objectName + QStringLiteral("View"));
    m_view->setModel(m_model);
    m_view->horizontalHeader()->hide();
    m_view->verticalHeader()->hide();
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);

    auto *top = new QHBoxLayout;
    top->addWidget(m_strips[size_t(PivotArea::Data)], 1);
    top->addWidget(m_strips[size_t(PivotArea::Column)], 2);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    lay->addWidget(m_strips[size_t(PivotArea::Filter)]);
    lay->addLayout(top);
    lay->addWidget(m_strips[size_t(PivotArea::Row)]);
    lay->addWidget(m_view, 1);
    lay->addWidget(m_strips[size_t(PivotArea::Available)]);

    if (m_ds) {
        connect(m_ds, &dataset::DataSet::rowsReset, this, &PivotGrid::invalidate);
        connect(m_ds, &dataset::DataSet::rowChanged, this, &PivotGrid::invalidate);
        connect(m_ds, &dataset::DataSet::rowInserted, this, &PivotGrid::invalidate);
        connect(m_ds, &dataset::DataSet::rowRemoved, this, &PivotGrid::invalidate);
        connect(m_ds, &dataset::DataSet::activeChanged, this, &PivotGrid::invalidate);
        connect(m_ds, &QObject::destroyed, this, &PivotGrid::invalidate);
    }
}

PivotGrid::~PivotGrid() = default;

PivotField *PivotGrid::find(const QString &field)
{
    for (PivotField &f : m_fields)
        if (f.field.compare(field, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

const PivotField *PivotGrid::fieldInfo(const QString &field) const
{
    return const_cast<PivotGrid *>(this)->find(field);
}

void PivotGrid::addField(const QString &field, const QString &caption, PivotArea area, SummaryKind summary,
                         const QString &format)
{
    if (find(field)) {
        moveField(field, area);
        setSummary(field, summary);
        setFormat(field, format);
        return;
    }
    PivotField f;
    f.field = field;
    f.caption = caption;
    f.area = area;
    f.summary = summary;
    f.format = format;
    m_fields.push_back(f);
    m_areas[size_t(area)].push_back(int(m_fields.size()) - 1);
    rebuildStrips();
    invalidate();
}

bool PivotGrid::moveField(const QString &field, PivotArea area, int position)
{
    PivotField *f = find(field);
    if (!f)
        return false;
    const int idx = int(f - m_fields.data());
    auto &from = m_areas[size_t(f->area)];
    from.erase(std::remove(from.begin(), from.end(), idx), from.end());
    auto &to = m_areas[size_t(area)];
    if (position < 0 || position > int(to.size()))
        position = int(to.size());
    to.insert(to.begin() + position, idx);
    f->area = area;
    rebuildStrips();
    invalidate();
    emit layoutChanged();
    return true;
}

void PivotGrid::setSummary(const QString &field, SummaryKind kind)
{
    if (PivotField *f = find(field)) {
        f->summary = kind;
        invalidate();
    }
}

void PivotGrid::setFormat(const QString &field, const QString &format)
{
    if (PivotField *f = find(field)) {
        f->format = format;
        invalidate();
    }
}

QStringList PivotGrid::fieldsIn(PivotArea area) const
{
    QStringList out;
    for (int i : m_areas[size_t(area)])
        out << m_fields[size_t(i)].field;
    return out;
}

QMimeData *PivotGrid::mimeDataFor(const QString &field) const
{
    auto *mime = new QMimeData;
    mime->setData(kMime, QByteArray::number(quintptr(this)) + '|' + field.toUtf8());
    return mime;
}

QWidget *PivotGrid::areaStrip(PivotArea area) const
{
    return m_strips[size_t(area)];
}

PivotArea PivotGrid::areaOf(const QString &field) const
{
    const PivotField *f = fieldInfo(field);
    return f ? f->area : PivotArea::Available;
}

void PivotGrid::setFilterValues(const QString &field, const QStringList &values)
{
    if (PivotField *f = find(field)) {
        f->filterValues = values;
        rebuildStrips();
        invalidate();
    }
}

QStringList PivotGrid::filterValues(const QString &field) const
{
    const PivotField *f = fieldInfo(field);
    return f ? f->filterValues : QStringList();
}

QStringList PivotGrid::fieldValues(const QString &field) const
{
    const PivotField *f = fieldInfo(field);
    if (!f || !m_ds || !m_ds->isActive())
        return {};
    const int fi = m_ds->fieldIndex(f->field);
    if (fi < 0)
        return {};
    Dict d;
    d.format = f->format;
    const int n = m_ds->recordCount();
    for (int r = 0; r < n; ++r)
        d.idOf(m_ds->value(r, fi));
    d.sort();
    std::vector<int> ids(d.texts.size());
    for (size_t i = 0; i < ids.size(); ++i)
        ids[size_t(d.rank[i])] = int(i);
    QStringList out;
    for (int i : ids)
        out << d.texts[size_t(i)];
    return out;
}

void PivotGrid::setRowTotalsVisible(bool on)
{
    m_rowTotals = on;
    invalidate();
}

void PivotGrid::setColumnTotalsVisible(bool on)
{
    m_colTotals = on;
    invalidate();
}

QString PivotGrid::totalCaption(const PivotHeader &h)
{
    if (h.values.isEmpty())
        return QStringLiteral("Ukupno");
    return h.values.last() + QStringLiteral(" Ukupno");
}

void PivotGrid::rebuildStrips()
{
    for (PivotAreaStrip *s : m_strips)
        s->rebuild();
}

void PivotGrid::invalidate()
{
    m_dirty = true;
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        if (m_dirty)
            recompute();
    });
}

void PivotGrid::ensureComputed() const
{
    if (m_dirty)
        const_cast<PivotGrid *>(this)->recompute();
}

void PivotGrid::recompute()
{
    m_model->beginReset();
    compute();
    m_dirty = false;
    m_model->endReset();
    m_view->resizeColumnsToContents();
    emit recomputed();
}

void PivotGrid::compute()
{
    m_rowHeaders.clear();
    m_colHeaders.clear();
    m_cells.clear();
    m_colFormats.clear();
    m_rowCaptions.clear();
    m_dataCaptions.clear();

    auto fieldsOf = [&](PivotArea a) {
        std::vector<const PivotField *> out;
        for (int i : m_areas[size_t(a)])
            out.push_back(&m_fields[size_t(i)]);
        return out;
    };
    const auto rows = fieldsOf(PivotArea::Row);
    const auto cols = fieldsOf(PivotArea::Column);
    const auto dataFields = fieldsOf(PivotArea::Data);
    m_rowLevels = int(rows.size());
    m_colLevels = int(cols.size());
    for (const PivotField *f : rows)
        m_rowCaptions << (f->caption.isEmpty() ? f->field : f->caption);
    for (const PivotField *f : dataFields)
        m_dataCaptions << (f->caption.isEmpty() ? f->field : f->caption);

    dataset::DataSet *ds = m_ds.data();
    const bool active = ds && ds->isActive();
    auto indexOf = [&](const PivotField *f) { return active ? ds->fieldIndex(f->field) : -1; };

    // Dictionaries of the header and filter fields; a missing field counts as empty everywhere.
    std::vector<Dict> dicts(m_fields.size());
    std::vector<int> fieldIdx(m_fields.size(), -1);
    for (size_t i = 0; i < m_fields.size(); ++i) {
        dicts[i].format = m_fields[i].format;
        fieldIdx[i] = indexOf(&m_fields[i]);
    }
    auto slot = [&](const PivotField *f) { return size_t(f - m_fields.data()); };
    std::vector<size_t> filters;
    std::vector<QSet<QString>> filterSets;
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (!m_fields[i].filterValues.isEmpty()) {
            filters.push_back(i);
            filterSets.emplace_back(m_fields[i].filterValues.begin(), m_fields[i].filterValues.end());
        }

    Trie rowTrie, colTrie;
    const size_t nd = dataFields.size();
    const size_t width = std::max<size_t>(nd, 1);
    struct Cell
    {
        int rn, cn;
        size_t at;   // first Acc of the cell
    };
    std::vector<Cell> cells;
    std::vector<Acc> accs;
    QHash<quint64, int> cellAt;                            // (row node, column node) → cell
    std::vector<std::vector<int>> byRowDepth(size_t(m_rowLevels) + 1);
    auto cellOf = [&](int rn, int cn) {
        const quint64 key = (quint64(quint32(rn)) << 32) | quint32(cn);
        auto it = cellAt.constFind(key);
        if (it != cellAt.constEnd())
            return *it;
        const int id = int(cells.size());
        cells.push_back({rn, cn, accs.size()});
        accs.resize(accs.size() + width);
        cellAt.insert(key, id);
        byRowDepth[size_t(rowTrie.nodes[size_t(rn)].depth)].push_back(id);
        return id;
    };
    auto valueAt = [&](int row, size_t slotIdx) {
        return fieldIdx[slotIdx] >= 0 ? ds->value(row, fieldIdx[slotIdx]) : Value();
    };

    std::vector<int> dataIdx;
    for (const PivotField *f : dataFields)
        dataIdx.push_back(indexOf(f));

    const int n = active ? ds->recordCount() : 0;
    for (int r = 0; r < n; ++r) {
        bool keep = true;
        for (size_t k = 0; k < filters.size() && keep; ++k) {
            Dict &d = dicts[filters[k]];
            const int id = d.idOf(valueAt(r, filters[k]));
            for (size_t t = d.pass.size(); t < d.texts.size(); ++t)
                d.pass.push_back(filterSets[k].contains(d.texts[t]));
            keep = d.pass[size_t(id)];
        }
        if (!keep)
            continue;
        int rn = 0;
        for (const PivotField *f : rows)
            rn = rowTrie.child(rn, dicts[slot(f)].idOf(valueAt(r, slot(f))));
        int cn = 0;
        for (const PivotField *f : cols)
            cn = colTrie.child(cn, dicts[slot(f)].idOf(valueAt(r, slot(f))));
        const size_t at = cells[size_t(cellOf(rn, cn))].at;
        for (size_t d = 0; d < nd; ++d) {
            if (dataIdx[d] < 0)
                continue;
            const Value v = ds->value(r, dataIdx[d]);
            if (!v.isNull())
                accs[at + d].add(v.toDouble());
        }
    }

    // Roll up: each leaf cell into its column subtotals, then level by level each cell into the
    // cell of its row's parent, so every cell is merged once per direction.
    auto merge = [&](int from, int to) {
        const size_t f = cells[size_t(from)].at, t = cells[size_t(to)].at;
        for (size_t d = 0; d < nd; ++d)
            accs[t + d].merge(accs[f + d]);
    };
    const size_t leafCount = cells.size();
    for (size_t i = 0; i < leafCount; ++i) {
        const int rn = cells[i].rn;
        const auto &cn = colTrie.nodes;
        for (int ca = cn[size_t(cells[i].cn)].parent; ca >= 0; ca = cn[size_t(ca)].parent)
            merge(int(i), cellOf(rn, ca));
    }
    for (int level = m_rowLevels; level > 0; --level) {
        const std::vector<int> here = byRowDepth[size_t(level)];
        for (int id : here) {
            const int parent = rowTrie.nodes[size_t(cells[size_t(id)].rn)].parent;
            merge(id, cellOf(parent, cells[size_t(id)].cn));
        }
    }

    // Header order: children sorted by value, a subtotal after each group, the grand total last.
    for (const auto *fs : {&rows, &cols})
        for (const PivotField *f : *fs)
            if (dicts[slot(f)].rank.size() != dicts[slot(f)].texts.size())
                dicts[slot(f)].sort();
    auto order = [&](Trie &t, const std::vector<const PivotField *> &fs, int depth, bool totals,
                     std::vector<std::pair<PivotHeader, int>> &out) {
        std::function<void(int, const QStringList &)> walk = [&](int node, const QStringList &path) {
            const Node &nd0 = t.nodes[size_t(node)];
            if (nd0.depth == depth) {
                out.push_back({PivotHeader{path, depth == 0, 0}, node});
                return;
            }
            const Dict &d = dicts[slot(fs[size_t(nd0.depth)])];
            std::vector<int> kids = nd0.children;
            std::sort(kids.begin(), kids.end(), [&](int a, int b) {
                return d.rank[size_t(t.nodes[size_t(a)].valueId)]
                       < d.rank[size_t(t.nodes[size_t(b)].valueId)];
            });
            for (int k : kids) {
                QStringList p = path;
                p << d.texts[size_t(t.nodes[size_t(k)].valueId)];
                walk(k, p);
            }
            if (totals)
                out.push_back({PivotHeader{path, true, 0}, node});
        };
        walk(0, {});
    };
    std::vector<std::pair<PivotHeader, int>> rowOrder, colOrder;
    order(rowTrie, rows, m_rowLevels, m_rowTotals, rowOrder);
    order(colTrie, cols, m_colLevels, m_colTotals, colOrder);

    // Where each node is shown (-1: a total that is hidden); a column node spans its data fields.
    std::vector<int> colOf(colTrie.nodes.size(), -1), rowOf(rowTrie.nodes.size(), -1);
    for (const auto &[h, node] : colOrder) {
        colOf[size_t(node)] = int(m_colHeaders.size());
        for (size_t d = 0; d < nd; ++d) {
            PivotHeader ch = h;
            ch.dataField = int(d);
            m_colHeaders.push_back(ch);
            m_colFormats.push_back(dataFields[d]->format);
        }
    }
    m_rowHeaders.reserve(rowOrder.size());
    for (auto &[h, node] : rowOrder) {
        rowOf[size_t(node)] = int(m_rowHeaders.size());
        m_rowHeaders.push_back(std::move(h));
    }
    const size_t nc = m_colHeaders.size();
    m_cells.assign(m_rowHeaders.size() * nc, QVariant());
    for (const Cell &cell : cells) {
        const int r = rowOf[size_t(cell.rn)], c = colOf[size_t(cell.cn)];
        if (r < 0 || c < 0)
            continue;
        for (size_t d = 0; d < nd; ++d)
            m_cells[size_t(r) * nc + size_t(c) + d] = accs[cell.at + d].result(dataFields[d]->summary);
    }
}

// A header's text at one level, shown only where a run of equal prefixes starts. A total shows its
// caption at the level of its last value (the grand total at the first level).
QString PivotGrid::levelText(const std::vector<PivotHeader> &hs, int i, int level)
{
    const PivotHeader &h = hs[size_t(i)];
    const PivotHeader *prev = i > 0 ? &hs[size_t(i - 1)] : nullptr;
    if (h.total) {
        const int at = std::max(int(h.values.size()) - 1, 0);
        if (level == at)
            return prev && prev->total && prev->values == h.values ? QString() : totalCaption(h);
        if (level > at)
            return {};
    }
    if (level >= h.values.size())
        return {};
    if (prev && prev->values.size() > level && prev->values.mid(0, level + 1) == h.values.mid(0, level + 1))
        return {};
    return h.values[level];
}

int PivotGrid::rowLevels() const
{
    ensureComputed();
    return m_rowLevels;
}

int PivotGrid::columnLevels() const
{
    ensureComputed();
    return m_colLevels;
}

QString PivotGrid::rowHeaderText(int row, int level) const
{
    ensureComputed();
    if (row < 0 || row >= int(m_rowHeaders.size()) || level < 0)
        return {};
    return levelText(m_rowHeaders, row, level);
}

QString PivotGrid::columnHeaderText(int column, int level) const
{
    ensureComputed();
    if (column < 0 || column >= int(m_colHeaders.size()) || level < 0)
        return {};
    return levelText(m_colHeaders, column, level);
}

QString PivotGrid::fieldCaption(const QString &field) const
{
    const PivotField *f = fieldInfo(field);
    return !f ? QString() : f->caption.isEmpty() ? f->field : f->caption;
}

QString PivotGrid::dataCaption(int column) const
{
    ensureComputed();
    if (column < 0 || column >= int(m_colHeaders.size()))
        return {};
    return m_dataCaptions.value(m_colHeaders[size_t(column)].dataField);
}

int PivotGrid::rowCount() const
{
    ensureComputed();
    return int(m_rowHeaders.size());
}

int PivotGrid::columnCount() const
{
    ensureComputed();
    return int(m_colHeaders.size());
}

const std::vector<PivotHeader> &PivotGrid::rowHeaders() const
{
    ensureComputed();
    return m_rowHeaders;
}

const std::vector<PivotHeader> &PivotGrid::columnHeaders() const
{
    ensureComputed();
    return m_colHeaders;
}

QVariant PivotGrid::cellValue(int row, int column) const
{
    ensureComputed();
    if (row < 0 || column < 0 || row >= int(m_rowHeaders.size()) || column >= int(m_colHeaders.size()))
        return {};
    return m_cells[size_t(row) * m_colHeaders.size() + size_t(column)];
}

QString PivotGrid::cellTextAt(int row, int column) const
{
    const QVariant v = m_cells[size_t(row) * m_colHeaders.size() + size_t(column)];
    if (!v.isValid())
        return {};
    return formatNumber(v.toDouble(), m_colFormats[size_t(column)]);
}

QString PivotGrid::cellText(int row, int column) const
{
    ensureComputed();
    if (row < 0 || column < 0 || row >= int(m_rowHeaders.size()) || column >= int(m_colHeaders.size()))
        return {};
    return cellTextAt(row, column);
}

QString PivotGrid::cellFormat(int column) const
{
    ensureComputed();
    return column >= 0 && column < int(m_colFormats.size()) ? m_colFormats[size_t(column)] : QString();
}

QVariant PivotGrid::grandTotal(int dataField) const
{
    ensureComputed();
    const int r = findRow({});
    const int c = findColumn({}, dataField);
    return r < 0 || c < 0 ? QVariant() : cellValue(r, c);
}

int PivotGrid::findRow(const QStringList &values) const
{
    ensureComputed();
    for (size_t i = 0; i < m_rowHeaders.size(); ++i)
        if (m_rowHeaders[i].values == values)
            return int(i);
    return -1;
}

int PivotGrid::findColumn(const QStringList &values, int dataField) const
{
    ensureComputed();
    for (size_t i = 0; i < m_colHeaders.size(); ++i)
        if (m_colHeaders[i].values == values && m_colHeaders[i].dataField == dataField)
            return int(i);
    return -1;
}

} // namespace widgets
