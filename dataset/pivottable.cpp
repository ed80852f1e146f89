/*
 * Cross-tabulates the rows of a data set into a sparse grid of summaries with subtotals and
 * totals. Layout setters only mark the result as due; result() then runs compute(), which walks
 * the rows once, rolls the leaf cells up into totals and stores the filled cells row by row for
 * the look-ups of PivotResult. What is read from the rows is cached by field as text ids and
 * numbers, so a layout change reuses it. That cache notices another row count by itself, but
 * values edited in place only through rowsChanged().
 */
#include "pivottable.h"

#include "pivot_acc_p.h"
#include "pivot_dict_p.h"
#include "pivot_trie_p.h"

#include <QSet>

#include <algorithm>
#include <functional>

namespace dataset {

using dbaccess::Value;
using pivot::Acc;
using pivot::Dict;
using pivot::Node;
using pivot::Trie;

// --- the computed table ---

const double *PivotResult::valueAt(int row, int column) const
{
    // Row r owns the entries from m_rowStart[r] up to m_rowStart[r + 1], in ascending column
    // order, so a binary search finds the column. Null means the cell shows nothing, unlike a
    // stored 0. The pointer looks into m_entries and is void after the next compute().
    if (!contains(row, column))
        return nullptr;
    const auto first = m_entries.begin() + m_rowStart[size_t(row)];
    const auto last = m_entries.begin() + m_rowStart[size_t(row) + 1];
    const auto it = std::lower_bound(first, last, column,
                                     [](const Entry &e, int c) { return e.column < c; });
    return it != last && it->column == column ? &it->value : nullptr;
}

QVariant PivotResult::cellValue(int row, int column) const
{
    const double *v = valueAt(row, column);
    if (!v)
        return {};
    return m_colCounts[size_t(column)] ? QVariant(qint64(*v)) : QVariant(*v);
}

QString PivotResult::cellFormat(int column) const
{
    return column >= 0 && column < int(m_colFormats.size()) ? m_colFormats[size_t(column)] : QString();
}

bool PivotResult::countsColumn(int column) const
{
    return column >= 0 && column < int(m_colCounts.size()) && m_colCounts[size_t(column)];
}

QVariant PivotResult::grandTotal(int dataField) const
{
    // The empty path names the grand total on both axes. An axis with fields whose totals are
    // hidden has no such header, and the result is then an empty QVariant.
    const int r = findRow({});
    const int c = findColumn({}, dataField);
    return r < 0 || c < 0 ? QVariant() : cellValue(r, c);
}

QString PivotResult::totalCaption(const PivotHeader &h)
{
    if (h.values.isEmpty())
        return QStringLiteral("Ukupno");
    return h.values.last() + QStringLiteral(" Ukupno");
}

// Gives a header's text at one level, blank where it would repeat the header before it. After (A,
// x) the header (A, y) shows a blank and then y, while (B, x) shows both, as the whole prefix up
// to the level is compared.
QString PivotResult::levelText(const std::vector<PivotHeader> &hs, int i, int level)
{
    const PivotHeader &h = hs[size_t(i)];
    const PivotHeader *prev = i > 0 ? &hs[size_t(i - 1)] : nullptr;
    if (h.total) {
        // A total has its caption at the level of its last value: (A, x) at level 1, the grand
        // total, without values, at level 0. With several data fields the same total heads
        // adjacent columns, and only the first is captioned.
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

QString PivotResult::rowHeaderText(int row, int level) const
{
    if (row < 0 || row >= rowCount() || level < 0)
        return {};
    return levelText(rowHeaders, row, level);
}

QString PivotResult::columnHeaderText(int column, int level) const
{
    if (column < 0 || column >= columnCount() || level < 0)
        return {};
    return levelText(columnHeaders, column, level);
}

QString PivotResult::dataCaption(int column) const
{
    if (column < 0 || column >= columnCount())
        return {};
    return dataCaptions.value(columnHeaders[size_t(column)].dataField);
}

int PivotResult::findRow(const QStringList &values) const
{
    for (size_t i = 0; i < rowHeaders.size(); ++i)
        if (rowHeaders[i].values == values)
            return int(i);
    return -1;
}

int PivotResult::findColumn(const QStringList &values, int dataField) const
{
    for (size_t i = 0; i < columnHeaders.size(); ++i)
        if (columnHeaders[i].values == values && columnHeaders[i].dataField == dataField)
            return int(i);
    return -1;
}

// --- the layout ---

PivotTable::PivotTable(DataSet *ds, ValueText text)
    : m_ds(ds), m_text(std::move(text)), m_cache(std::make_unique<pivot::Cache>())
{
}

// Defined here, where pivot::Cache is a complete type, as deleting the cache needs.
PivotTable::~PivotTable() = default;

PivotField *PivotTable::find(const QString &field)
{
    for (PivotField &f : m_fields)
        if (f.field.compare(field, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

const PivotField *PivotTable::fieldInfo(const QString &field) const
{
    return const_cast<PivotTable *>(this)->find(field);
}

void PivotTable::addField(const QString &field, const QString &caption, PivotArea area, SummaryKind summary,
                          const QString &format)
{
    // A field already known moves to the end of the area and takes the new summary and format; its
    // caption and filter stay.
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
    m_due = true;
}

bool PivotTable::moveField(const QString &field, PivotArea area, int position)
{
    PivotField *f = find(field);
    if (!f)
        return false;
    const int idx = int(f - m_fields.data());
    auto &from = m_areas[size_t(f->area)];
    // Taken out before the position is checked, so the position counts the list without the field:
    // in [a, b, c], moving a to 2 gives [b, c, a]. A negative or too large position means the end.
    from.erase(std::remove(from.begin(), from.end(), idx), from.end());
    auto &to = m_areas[size_t(area)];
    if (position < 0 || position > int(to.size()))
        position = int(to.size());
    to.insert(to.begin() + position, idx);
    f->area = area;
    m_due = true;
    return true;
}

void PivotTable::setSummary(const QString &field, SummaryKind kind)
{
    if (PivotField *f = find(field)) {
        // The cache can stay: an Acc gathers sum, count, minimum and maximum together, so only the
        // table is computed again.
        f->summary = kind;
        m_due = true;
    }
}

void PivotTable::setFormat(const QString &field, const QString &format)
{
    if (PivotField *f = find(field)) {
        if (f->format == format)
            return;
        f->format = format;
        // The field's texts follow the mask.
        const size_t i = size_t(f - m_fields.data());
        if (i < m_cache->fields.size())
            m_cache->fields[i] = pivot::FieldCache{};
        m_due = true;
    }
}

QStringList PivotTable::fieldsIn(PivotArea area) const
{
    QStringList out;
    for (int i : m_areas[size_t(area)])
        out << m_fields[size_t(i)].field;
    return out;
}

PivotArea PivotTable::areaOf(const QString &field) const
{
    const PivotField *f = fieldInfo(field);
    return f ? f->area : PivotArea::Available;
}

QString PivotTable::fieldCaption(const QString &field) const
{
    const PivotField *f = fieldInfo(field);
    return !f ? QString() : f->caption.isEmpty() ? f->field : f->caption;
}

void PivotTable::setFilterValues(const QString &field, const QStringList &values)
{
    if (PivotField *f = find(field)) {
        f->filterValues = values;
        m_due = true;
    }
}

QStringList PivotTable::filterValues(const QString &field) const
{
    const PivotField *f = fieldInfo(field);
    return f ? f->filterValues : QStringList();
}

QStringList PivotTable::fieldValues(const QString &field)
{
    const PivotField *f = fieldInfo(field);
    if (!f || !m_ds || !m_ds->isActive())
        return {};
    if (m_ds->fieldIndex(f->field) < 0)
        return {};
    const Dict &d = fieldIds(size_t(f - m_fields.data())).dict;
    std::vector<int> ids(d.texts.size());
    // rank gives the place of an id, so it is inverted to list ids by place: rank {2, 0, 1} gives
    // ids {1, 2, 0}.
    for (size_t i = 0; i < ids.size(); ++i)
        ids[size_t(d.rank[i])] = int(i);
    QStringList out;
    for (int i : ids)
        out << d.texts[size_t(i)];
    return out;
}

void PivotTable::setRowTotalsVisible(bool on)
{
    m_rowTotals = on;
    m_due = true;
}

void PivotTable::setColumnTotalsVisible(bool on)
{
    m_colTotals = on;
    m_due = true;
}

// --- reading the rows ---

void PivotTable::rowsChanged()
{
    // Needed because cacheOf() compares only the number of rows: an edit that keeps that number
    // would leave old texts and numbers in use.
    m_cache->fields.clear();
    m_cache->rows = -1;
    m_due = true;
}

pivot::FieldCache &PivotTable::fieldIds(size_t field)
{
    // cacheOf() must run first: it brings m_cache->rows up to date, which is then the row
    // readIds() reads up to.
    pivot::FieldCache &fc = cacheOf(field);
    readIds(field, m_cache->rows);
    return fc;
}

// Reads the field's ids of the rows up to `upTo` (where an earlier call stopped, it goes on); the
// last row read, the texts are put in header order.
void PivotTable::readIds(size_t field, int upTo)
{
    pivot::FieldCache &fc = cacheOf(field);
    if (fc.hasIds)
        return;
    const int n = m_cache->rows;
    // A fresh start: ids gets its full size at once, so rows not yet read hold 0 and the ids are
    // usable only once hasIds is set. The dictionary points at this table's own m_text.
    if (fc.readRows == 0) {
        fc.dict = Dict{};
        fc.dict.show = &m_text;
        fc.dict.format = m_fields[field].format;
        fc.ids.resize(size_t(n));
    }
    const int fi = n > 0 ? m_ds->fieldIndex(m_fields[field].field) : -1;
    upTo = std::min(upTo, n);
    for (int r = fc.readRows; r < upTo; ++r)
        fc.ids[size_t(r)] = fc.dict.idOf(fi >= 0 ? m_ds->value(r, fi) : Value());
    fc.readRows = std::max(fc.readRows, upTo);
    if (fc.readRows < n)
        return;
    // Sorted only now, as a text from a later row could fall anywhere in the order; a field
    // without rows gets here too.
    fc.dict.sort();
    fc.hasIds = true;
}

pivot::FieldCache &PivotTable::fieldNumbers(size_t field)
{
    pivot::FieldCache &fc = cacheOf(field);
    if (fc.hasNumbers)
        return fc;
    const int n = m_cache->rows;
    const int fi = n > 0 ? m_ds->fieldIndex(m_fields[field].field) : -1;
    fc.numbers.assign(size_t(n), 0.0);
    // present tells an empty value from a real 0, so that the average of 4 and an empty value is 4
    // and not 2.
    fc.present.assign(size_t(n), 0);
    if (fi >= 0)
        for (int r = 0; r < n; ++r) {
            const Value v = m_ds->value(r, fi);
            if (!v.isNull()) {
                fc.numbers[size_t(r)] = v.toDouble();
                fc.present[size_t(r)] = 1;
            }
        }
    fc.hasNumbers = true;
    return fc;
}

pivot::FieldCache &PivotTable::cacheOf(size_t field)
{
    DataSet *ds = m_ds.data();
    const int n = ds && ds->isActive() ? ds->recordCount() : 0;
    if (m_cache->rows != n) {
        m_cache->fields.clear();
        m_cache->rows = n;
    }
    // Grown to the full number of fields in one go, so that later calls for other fields leave the
    // references and data pointers held by compute() valid.
    if (m_cache->fields.size() < m_fields.size())
        m_cache->fields.resize(m_fields.size());
    return m_cache->fields[field];
}

// Does a slice of the reading compute() would otherwise do in one go, on the first field not
// finished. With 2500 rows and 1000 per call a field takes three calls. True means a slice was
// handled, so the call that finishes the last field still gives true. The slice must be above 0,
// or unread rows stay unread and the answer stays true.
bool PivotTable::readAhead(int rows)
{
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (const pivot::FieldCache &fc = cacheOf(i); !fc.hasIds) {
            readIds(i, fc.readRows + rows);
            return true;
        }
    return false;
}

const PivotResult &PivotTable::result()
{
    if (m_due)
        compute();
    return m_result;
}

// --- computing ---

void PivotTable::compute()
{
    PivotResult &res = m_result;
    res = PivotResult{};
    m_due = false;
    auto fieldsOf = [&](PivotArea a) {
        std::vector<size_t> out;
        for (int i : m_areas[size_t(a)])
            out.push_back(size_t(i));
        return out;
    };
    const auto rows = fieldsOf(PivotArea::Row);
    const auto cols = fieldsOf(PivotArea::Column);
    const auto dataFields = fieldsOf(PivotArea::Data);
    res.rowLevels = int(rows.size());
    res.columnLevels = int(cols.size());
    auto captionOf = [&](size_t i) {
        const PivotField &f = m_fields[i];
        return f.caption.isEmpty() ? f.field : f.caption;
    };
    for (size_t i : rows)
        res.rowCaptions << captionOf(i);
    for (size_t i : dataFields)
        res.dataCaptions << captionOf(i);

    // Each field's ids and numbers come from the cache, read from the rows only after they changed.
    std::vector<const int *> rowIds, colIds;
    for (size_t i : rows)
        rowIds.push_back(fieldIds(i).ids.data());
    for (size_t i : cols)
        colIds.push_back(fieldIds(i).ids.data());
    struct Filter
    {
        const int *ids;
        std::vector<char> pass;   // per shown text
    };
    std::vector<Filter> filters;
    // A filter applies wherever its field sits, also outside the row and column areas. A distinct
    // text is checked once, so a source row costs one look-up by id.
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (!m_fields[i].filterValues.isEmpty()) {
            const pivot::FieldCache &fc = fieldIds(i);
            const QSet<QString> keep(m_fields[i].filterValues.begin(), m_fields[i].filterValues.end());
            Filter f{fc.ids.data(), {}};
            for (const QString &t : fc.dict.texts)
                f.pass.push_back(keep.contains(t));
            filters.push_back(std::move(f));
        }
    const size_t nd = dataFields.size();
    std::vector<const double *> numbers(nd, nullptr);
    std::vector<const char *> present(nd, nullptr);
    for (size_t d = 0; d < nd; ++d) {
        const pivot::FieldCache &fc = fieldNumbers(dataFields[d]);
        numbers[d] = fc.numbers.data();
        present[d] = fc.present.data();
    }

    Trie rowTrie, colTrie;
    const size_t width = std::max<size_t>(nd, 1);
    struct Cell
    {
        int rn, cn;
        size_t at;   // first Acc of the cell
    };
    std::vector<Cell> cells;
    std::vector<Acc> accs;
    pivot::FlatMap cellAt;                       // (row node, column node) → cell, below a column node
    std::vector<int> cellOfRowTotal;             // row node → its cell of the columns' grand total
    std::vector<std::vector<int>> byRowDepth(size_t(res.rowLevels) + 1);
    // Finds or creates the cell of a node pair and gives its index. Creation may move cells and
    // accs in memory, so callers keep indexes, not references, across a call. Column node 0 has a
    // plain array instead of the hash map, as every row node ends up with such a cell.
    auto cellOf = [&](int rn, int cn) {
        const int id = int(cells.size());
        if (cn == 0) {
            if (size_t(rn) >= cellOfRowTotal.size())
                cellOfRowTotal.resize(std::max(rowTrie.nodes.size(), size_t(rn) + 1) * 2, -1);
            int &known = cellOfRowTotal[size_t(rn)];
            if (known >= 0)
                return known;
            known = id;
        } else {
            bool added = false;
            const int at = cellAt.findOrInsert(pivot::FlatMap::key(rn, cn), id, &added);
            if (!added)
                return at;
        }
        cells.push_back({rn, cn, accs.size()});
        accs.resize(accs.size() + width);
        byRowDepth[size_t(rowTrie.nodes[size_t(rn)].depth)].push_back(id);
        return id;
    };

    // Read only after the calls above, which let cacheOf() set it; with no field in use it may
    // still be -1, and the loop does not run.
    const int n = m_cache->rows;
    for (int r = 0; r < n; ++r) {
        bool keep = true;
        for (const Filter &f : filters)
            if (!f.pass[size_t(f.ids[r])]) {
                keep = false;
                break;
            }
        if (!keep)
            continue;
        // From the root, each field's id leads one level down. Nodes come only from rows that
        // passed the filters, so values filtered out get no header.
        int rn = 0;
        for (const int *ids : rowIds)
            rn = rowTrie.child(rn, ids[r]);
        int cn = 0;
        for (const int *ids : colIds)
            cn = colTrie.child(cn, ids[r]);
        // The cell is made even when the row's data values are empty, so a count can show 0 where
        // the other summaries show nothing.
        const size_t at = cells[size_t(cellOf(rn, cn))].at;
        for (size_t d = 0; d < nd; ++d)
            if (present[d][r])
                accs[at + d].add(numbers[d][r]);
    }

    // Roll up: each leaf cell into its column subtotals, then level by level each cell into the
    // cell of its row's parent, so every cell is merged once per direction.
    auto merge = [&](int from, int to) {
        const size_t f = cells[size_t(from)].at, t = cells[size_t(to)].at;
        for (size_t d = 0; d < nd; ++d)
            accs[t + d].merge(accs[f + d]);
    };
    // Fixed before the loop, since cellOf() appends the subtotals to the same list; walking into
    // those would add their values to the ancestors again.
    const size_t leafCount = cells.size();
    for (size_t i = 0; i < leafCount; ++i) {
        const int rn = cells[i].rn;
        const auto &cn = colTrie.nodes;
        // Climbs to the root, whose parent is -1: a leaf under (2024, May) is added to (2024) and
        // to node 0.
        for (int ca = cn[size_t(cells[i].cn)].parent; ca >= 0; ca = cn[size_t(ca)].parent)
            merge(int(i), cellOf(rn, ca));
    }
    // Deepest level first, so a cell is complete before it is passed on: (A, x) = 10 and (A, y) =
    // 5 make A = 15, which then goes to node 0. Cells made on the way belong to level - 1 and are
    // met in the next round.
    for (int level = res.rowLevels; level > 0; --level) {
        const std::vector<int> here = byRowDepth[size_t(level)];
        for (int id : here) {
            const int parent = rowTrie.nodes[size_t(cells[size_t(id)].rn)].parent;
            merge(id, cellOf(parent, cells[size_t(id)].cn));
        }
    }

    // Header order: children sorted by value, a subtotal after each group, the grand total last.
    auto order = [&](Trie &t, const std::vector<size_t> &fs, int depth, bool totals,
                     std::vector<std::pair<PivotHeader, int>> &out) {
        // Walks depth first: A with x and y, then B with x, comes out as A x, A y, A total, B x, B
        // total, grand total. The node goes along so that its cells can be placed later.
        std::function<void(int, const QStringList &)> walk = [&](int node, const QStringList &path) {
            const Node &nd0 = t.nodes[size_t(node)];
            // An axis without fields ends here at the root: it gets a single header marked as a
            // total, even where totals are switched off.
            if (nd0.depth == depth) {
                out.push_back({PivotHeader{path, depth == 0, 0}, node});
                return;
            }
            // The children of a node at depth n hold values of field n. The cache entry is used
            // directly, as fieldIds() has read and sorted it above.
            const Dict &d = m_cache->fields[fs[size_t(nd0.depth)]].dict;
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
    rowOrder.reserve(rowTrie.nodes.size());
    order(rowTrie, rows, res.rowLevels, m_rowTotals, rowOrder);
    order(colTrie, cols, res.columnLevels, m_colTotals, colOrder);

    // Where each node is shown (-1: a total that is hidden); a column node spans its data fields.
    std::vector<int> colOf(colTrie.nodes.size(), -1), rowOf(rowTrie.nodes.size(), -1);
    for (const auto &[h, node] : colOrder) {
        // The first of the node's columns; data field d stands d places further, so with two data
        // fields the nodes start at 0, 2, 4.
        colOf[size_t(node)] = int(res.columnHeaders.size());
        for (size_t d = 0; d < nd; ++d) {
            PivotHeader ch = h;
            ch.dataField = int(d);
            res.columnHeaders.push_back(ch);
            res.m_colFormats.push_back(m_fields[dataFields[d]].format);
            res.m_colCounts.push_back(m_fields[dataFields[d]].summary == SummaryKind::Count);
        }
    }
    res.rowHeaders.reserve(rowOrder.size());
    for (auto &[h, node] : rowOrder) {
        rowOf[size_t(node)] = int(res.rowHeaders.size());
        res.rowHeaders.push_back(std::move(h));
    }

    // The filled cells, row by row: counted, placed, then put in column order within each row.
    std::vector<SummaryKind> kinds;
    for (size_t i : dataFields)
        kinds.push_back(m_fields[i].summary);
    // Counts are stored one place on, so that summing them gives the starts: rows with 2, 0 and 3
    // filled cells make {0, 2, 0, 3}, then {0, 2, 2, 5}. The last number is the size of m_entries.
    res.m_rowStart.assign(res.rowHeaders.size() + 1, 0);
    double v = 0;
    for (const Cell &cell : cells) {
        const int r = rowOf[size_t(cell.rn)];
        // Cells of hidden totals exist after the roll-up but have no place in the result.
        if (r < 0 || colOf[size_t(cell.cn)] < 0)
            continue;
        for (size_t d = 0; d < nd; ++d)
            res.m_rowStart[size_t(r) + 1] += accs[cell.at + d].value(kinds[d], &v) ? 1 : 0;
    }
    for (size_t r = 1; r < res.m_rowStart.size(); ++r)
        res.m_rowStart[r] += res.m_rowStart[r - 1];
    res.m_entries.resize(size_t(res.m_rowStart.back()));
    std::vector<int> next(res.m_rowStart.begin(), res.m_rowStart.end() - 1);
    for (const Cell &cell : cells) {
        const int r = rowOf[size_t(cell.rn)], c = colOf[size_t(cell.cn)];
        if (r < 0 || c < 0)
            continue;
        // Must apply the same tests as the counting loop, or a row would run into the next one's
        // entries.
        for (size_t d = 0; d < nd; ++d)
            if (accs[cell.at + d].value(kinds[d], &v))
                res.m_entries[size_t(next[size_t(r)]++)] = PivotResult::Entry{c + int(d), v};
    }
    const auto byColumn = [](const PivotResult::Entry &a, const PivotResult::Entry &b) { return a.column < b.column; };
    for (size_t r = 0; r + 1 < res.m_rowStart.size(); ++r) {
        const auto first = res.m_entries.begin() + res.m_rowStart[r];
        const auto last = res.m_entries.begin() + res.m_rowStart[r + 1];
        // Cells stand in the order they were made, not that of the headers, and the search in
        // valueAt() needs ascending columns. A column occurs at most once in a row, so ties cannot
        // arise.
        if (!std::is_sorted(first, last, byColumn))
            std::sort(first, last, byColumn);
    }
}

} // namespace dataset
