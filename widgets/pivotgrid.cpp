#include "pivotgrid.h"

#include "format.h"
#include "pivotgrid_acc_p.h"
#include "pivotgrid_areastrip_p.h"
#include "pivotgrid_dict_p.h"
#include "pivotgrid_model_p.h"
#include "pivotgrid_trie_p.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMimeData>
#include <QSet>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace widgets {

using dbaccess::Value;
using pivot::Acc;
using pivot::Dict;
using pivot::Node;
using pivot::Trie;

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
