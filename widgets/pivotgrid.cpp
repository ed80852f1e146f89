/*
 * Turns the rows of a dataset into a cross table and shows it in a table view, with fields dragged
 * between five area strips. Row values become small text ids cached per field; compute walks those
 * ids down a row trie and a column trie, adds the numbers into accumulators, rolls them up into
 * totals and stores the filled cells sparsely, row by row. Changes to the layout or the data only
 * mark the result dirty and queue one recompute, while the public readers of results call
 * ensureComputed first, so a value can be read right after a change. The cache outlives layout
 * changes and is dropped when the data changes.
 */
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
#include <QStyle>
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
    : QWidget(parent), m_ds(ds), m_cache(std::make_unique<pivot::Cache>())
{
    setObjectName(objectName);
    // The strips are indexed by the numeric value of PivotArea, so the five areas must stay within
    // 0 to 4, and a new area needs a larger size here as well as a place in the layout.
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

    // Each of these signals lands in dataChanged, which only clears the cache and queues a
    // recompute. A burst of row changes within one turn of the event loop therefore costs a single
    // computation.
    if (m_ds) {
        connect(m_ds, &dataset::DataSet::rowsReset, this, &PivotGrid::dataChanged);
        connect(m_ds, &dataset::DataSet::rowChanged, this, &PivotGrid::dataChanged);
        connect(m_ds, &dataset::DataSet::rowInserted, this, &PivotGrid::dataChanged);
        connect(m_ds, &dataset::DataSet::rowRemoved, this, &PivotGrid::dataChanged);
        connect(m_ds, &dataset::DataSet::activeChanged, this, &PivotGrid::dataChanged);
        connect(m_ds, &QObject::destroyed, this, &PivotGrid::dataChanged);
    }
}

PivotGrid::~PivotGrid() = default;

// Names match without regard to case. The pointer goes into m_fields, so it must not be kept
// across addField, whose push_back may move the elements.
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
    // A field already present is updated in place, so a name occurs once in m_fields and has one
    // cache entry. Its caption stays as first given.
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
    // The areas hold indexes into m_fields rather than pointers, which keeps them valid when the
    // vector grows. The same index selects the field's cache entry, so the order of m_fields must
    // not change.
    m_areas[size_t(area)].push_back(int(m_fields.size()) - 1);
    rebuildStrip(area);
    invalidate();
}

// The position counts after the field has been taken out of its old place: moving A to 2 within A,
// B, C leaves B, C and then gives B, C, A. A negative or too large position appends. An unknown
// field changes nothing and returns false.
bool PivotGrid::moveField(const QString &field, PivotArea area, int position)
{
    PivotField *f = find(field);
    if (!f)
        return false;
    const int idx = int(f - m_fields.data());
    const PivotArea was = f->area;
    auto &from = m_areas[size_t(f->area)];
    // Removal comes before the size of the target is read, because both references name the same
    // list when a field moves within its area.
    from.erase(std::remove(from.begin(), from.end(), idx), from.end());
    auto &to = m_areas[size_t(area)];
    if (position < 0 || position > int(to.size()))
        position = int(to.size());
    to.insert(to.begin() + position, idx);
    f->area = area;
    rebuildStrip(was);
    if (area != was)
        rebuildStrip(area);
    invalidate();
    emit layoutChanged();
    return true;
}

void PivotGrid::setSummary(const QString &field, SummaryKind kind)
{
    if (PivotField *f = find(field)) {
        // The cache can stay as it is: the ids and numbers read from the rows do not depend on the
        // summary, which is applied only when compute takes values out of the accumulators.
        f->summary = kind;
        invalidate();
    }
}

void PivotGrid::setFormat(const QString &field, const QString &format)
{
    if (PivotField *f = find(field)) {
        if (f->format == format)
            return;
        f->format = format;
        // The field's texts follow the mask.
        const size_t i = size_t(f - m_fields.data());
        // The ids number the texts made with the old mask, so the whole entry is reset and reading
        // starts again at row 0. The index can lie past the end when the field was added after the
        // cache was last sized; then there is nothing to drop.
        if (i < m_cache->fields.size())
            m_cache->fields[i] = pivot::FieldCache{};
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
    // The payload is this grid's address in decimal, a '|' and the field name in UTF-8. The
    // address has no '|', so the name is all that follows the first one. The new object has no
    // parent and belongs to the caller.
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
        // The filter holds in whatever area the field lies, even among the available ones. An
        // empty list means no filter, not a filter that rejects all rows.
        f->filterValues = values;
        rebuildStrip(f->area);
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
    if (m_ds->fieldIndex(f->field) < 0)
        return {};
    PivotGrid *self = const_cast<PivotGrid *>(this);
    const Dict &d = self->fieldIds(size_t(f - m_fields.data())).dict;
    // Turns the rank of each text around into the text at each rank. With texts B, C, A and ranks
    // 1, 2, 0 the loop gives ids 2, 0, 1, which reads A, B, C.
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
    // A subtotal is named after its innermost value only: the group 2023, Q1 gives "Q1 Ukupno".
    return h.values.last() + QStringLiteral(" Ukupno");
}

void PivotGrid::rebuildStrip(PivotArea area)
{
    m_strips[size_t(area)]->rebuild();
}

void PivotGrid::dataChanged()
{
    // Clearing is needed even when the number of rows is unchanged, since cacheOf notices only a
    // different count. The count of -1 matches no real one, so the next cacheOf takes the count
    // afresh.
    m_cache->fields.clear();
    m_cache->rows = -1;
    invalidate();
}

pivot::FieldCache &PivotGrid::fieldIds(size_t field)
{
    // cacheOf must run first: it brings the row count up to date, and that count is then passed as
    // the limit that makes readIds finish the field, including the sorting of its texts.
    pivot::FieldCache &fc = cacheOf(field);
    readIds(field, m_cache->rows);
    return fc;
}

// Reads the field's ids of the rows up to `upTo` (where an earlier call stopped, it goes on); the
// last row read, the texts are put in header order.
void PivotGrid::readIds(size_t field, int upTo)
{
    pivot::FieldCache &fc = cacheOf(field);
    if (fc.hasIds)
        return;
    const int n = m_cache->rows;
    // Starting from row 0 takes the current mask and sizes the ids for all rows at once, so later
    // slices only fill in places. With no rows the code goes straight on to sorting and marks the
    // field as read.
    if (fc.readRows == 0) {
        fc.dict = Dict{};
        fc.dict.format = m_fields[field].format;
        fc.ids.resize(size_t(n));
    }
    // A field the dataset does not have gets index -1, and each of its rows is then entered as a
    // null value instead of failing.
    const int fi = n > 0 ? m_ds->fieldIndex(m_fields[field].field) : -1;
    upTo = std::min(upTo, n);
    for (int r = fc.readRows; r < upTo; ++r)
        fc.ids[size_t(r)] = fc.dict.idOf(fi >= 0 ? m_ds->value(r, fi) : Value());
    fc.readRows = std::max(fc.readRows, upTo);
    // Until the last row is read the texts have no final order, so the ranks must not be used
    // while hasIds is false.
    if (fc.readRows < n)
        return;
    fc.dict.sort();
    fc.hasIds = true;
}

pivot::FieldCache &PivotGrid::fieldNumbers(size_t field)
{
    pivot::FieldCache &fc = cacheOf(field);
    if (fc.hasNumbers)
        return fc;
    const int n = m_cache->rows;
    const int fi = n > 0 ? m_ds->fieldIndex(m_fields[field].field) : -1;
    // Nulls keep 0.0 in numbers and 0 in present. The separate flag lets compute leave a null out
    // of the accumulator while a real zero is still added.
    fc.numbers.assign(size_t(n), 0.0);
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

pivot::FieldCache &PivotGrid::cacheOf(size_t field)
{
    dataset::DataSet *ds = m_ds.data();
    const int n = ds && ds->isActive() ? ds->recordCount() : 0;
    // This is the gate to the cache: a row count that differs from the cached one drops the
    // entries of all fields together, so ids and numbers of different lengths are not mixed. A
    // missing or inactive dataset counts as 0 rows. Clearing or resizing invalidates references
    // returned earlier.
    if (m_cache->rows != n) {
        m_cache->fields.clear();
        m_cache->rows = n;
    }
    if (m_cache->fields.size() < m_fields.size())
        m_cache->fields.resize(m_fields.size());
    return m_cache->fields[field];
}

void PivotGrid::invalidate()
{
    // The flag and the timer are separate on purpose. Several setters in a row queue one timer,
    // and if a reader has meanwhile forced the computation through ensureComputed, the timer finds
    // the flag down and does nothing.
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
    // The flag goes down before the reset ends and before the signal is sent, because whoever
    // reads the grid then passes through ensureComputed, and a raised flag would start a second
    // recompute inside this one.
    m_dirty = false;
    m_model->endReset();
    fitColumns();
    emit recomputed();
    scheduleReading();
}

// Once the table is shown, the fields it does not use yet are read a slice of rows per turn of the
// event loop, so the window keeps answering: dragging one of them into an area later finds its
// values (and their order) ready.
void PivotGrid::scheduleReading()
{
    if (m_reading)
        return;
    m_reading = true;
    QTimer::singleShot(0, this, [this] {
        m_reading = false;
        if (m_dirty)
            return; // the computation to come schedules it again
        constexpr int kSliceRows = 20000;
        for (size_t i = 0; i < m_fields.size(); ++i)
            if (const pivot::FieldCache &fc = cacheOf(i); !fc.hasIds) {
                // One slice of one field is read per turn. A field of 50000 rows takes three
                // turns, stopping at 20000, 40000 and 50000, and fieldsReady is sent on a later
                // turn that finds no field left to read.
                readIds(i, fc.readRows + kSliceRows);
                scheduleReading();
                return;
            }
        emit fieldsReady();
    });
}

// Column widths from the header rows and the rows at both ends (totals close the table): a table of
// 10^5 rows is laid out without asking the model for every row, and a wide one without measuring
// every column; the columns not measured take the widest width met.
void PivotGrid::fitColumns()
{
    constexpr int kRowsEachEnd = 100;
    constexpr int kColumnsMeasured = 200;
    const int rows = m_model->rowCount(), cols = m_model->columnCount();
    const int hr = m_model->headerRows();
    QFont boldFont = m_view->font();
    boldFont.setBold(true);
    const QFontMetrics plain(m_view->font()), bold(boldFont);
    const int margin =
        2 * (m_view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_view) + 1) + 4;
    std::vector<int> sample;
    for (int r = 0; r < std::min(rows, hr + kRowsEachEnd); ++r)
        sample.push_back(r);
    // The tail starts no earlier than the head ended, so no row is measured twice. With 2 header
    // rows and 10000 rows the sample is 0 to 101 and 9900 to 9999; with 150 rows it covers them
    // all.
    for (int r = std::max(hr + kRowsEachEnd, rows - kRowsEachEnd); r < rows; ++r)
        sample.push_back(r);
    int widest = 0;
    std::vector<int> widths(size_t(cols), -1);
    for (int c = 0; c < cols; ++c) {
        // The first 200 and the last 50 columns are measured, so of 1000 columns 200 to 949 keep
        // the width -1 and later take the widest one.
        if (c >= kColumnsMeasured && c < cols - kColumnsMeasured / 4)
            continue;
        int w = 0;
        for (int r : sample) {
            const QModelIndex idx = m_model->index(r, c);
            const QString t = m_model->data(idx, Qt::DisplayRole).toString();
            if (t.isEmpty())
                continue;
            const QFontMetrics &fm = m_model->data(idx, Qt::FontRole).isValid() ? bold : plain;
            w = std::max(w, fm.horizontalAdvance(t));
        }
        widths[size_t(c)] = w + margin;
        widest = std::max(widest, widths[size_t(c)]);
    }
    QHeaderView *header = m_view->horizontalHeader();
    for (int c = 0; c < cols; ++c)
        header->resizeSection(c, widths[size_t(c)] >= 0 ? widths[size_t(c)] : widest);
}

// The steps depend on each other: read the ids, build the tries and leaf cells, roll up, order the
// headers, then place the cells under them. Use none of the public readers in here, as the dirty
// flag is still up and they would call recompute again.
void PivotGrid::compute()
{
    m_rowHeaders.clear();
    m_colHeaders.clear();
    m_rowStart.clear();
    m_entries.clear();
    m_colFormats.clear();
    m_colCounts.clear();
    m_rowCaptions.clear();
    m_dataCaptions.clear();

    auto fieldsOf = [&](PivotArea a) {
        std::vector<size_t> out;
        for (int i : m_areas[size_t(a)])
            out.push_back(size_t(i));
        return out;
    };
    const auto rows = fieldsOf(PivotArea::Row);
    const auto cols = fieldsOf(PivotArea::Column);
    const auto dataFields = fieldsOf(PivotArea::Data);
    m_rowLevels = int(rows.size());
    m_colLevels = int(cols.size());
    auto captionOf = [&](size_t i) {
        const PivotField &f = m_fields[i];
        return f.caption.isEmpty() ? f.field : f.caption;
    };
    for (size_t i : rows)
        m_rowCaptions << captionOf(i);
    for (size_t i : dataFields)
        m_dataCaptions << captionOf(i);

    // Each field's ids and numbers come from the cache, read from the rows only after they changed.
    std::vector<const int *> rowIds, colIds;
    // These raw pointers lead into the cache and are used until the row loop ends, so the cache
    // must not be cleared in between.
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
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (!m_fields[i].filterValues.isEmpty()) {
            const pivot::FieldCache &fc = fieldIds(i);
            const QSet<QString> keep(m_fields[i].filterValues.begin(), m_fields[i].filterValues.end());
            Filter f{fc.ids.data(), {}};
            // Filter values are compared with the shown text, exactly and with case, so they must
            // be written as the field's current mask shows them. Testing each distinct text once
            // leaves a plain lookup by id for each row.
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
    // At least one accumulator is reserved per cell even without data fields, so each cell keeps
    // its own start in accs.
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
    std::vector<std::vector<int>> byRowDepth(size_t(m_rowLevels) + 1);
    // Finds or creates the cell of a row node and a column node. Creating one can move both cells
    // and accs, so callers keep indexes, not references. The new id must equal the position at
    // which the cell is then pushed, because the lookups have already stored it.
    auto cellOf = [&](int rn, int cn) {
        const int id = int(cells.size());
        // Column node 0 is the root, the grand total across columns. Each row node can have one
        // such cell, so a plain vector replaces the hash lookup; without column fields all cells
        // take this path.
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
        // Both walks start at the root and go one level down per field, staying at node 0 when the
        // area is empty. Filtered rows never get here, so values found only in them produce no
        // headers.
        int rn = 0;
        for (const int *ids : rowIds)
            rn = rowTrie.child(rn, ids[r]);
        int cn = 0;
        for (const int *ids : colIds)
            cn = colTrie.child(cn, ids[r]);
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
    // The count is fixed before the loop because cellOf appends subtotal cells. A leaf is merged
    // straight into each of its column ancestors, so visiting those new cells too would count it
    // twice.
    const size_t leafCount = cells.size();
    for (size_t i = 0; i < leafCount; ++i) {
        const int rn = cells[i].rn;
        const auto &cn = colTrie.nodes;
        for (int ca = cn[size_t(cells[i].cn)].parent; ca >= 0; ca = cn[size_t(ca)].parent)
            merge(int(i), cellOf(rn, ca));
    }
    // Rows come after columns and deepest level first, so each cell is complete before it moves
    // up. If a row has 5 in Q1 and 7 in Q2 of 2023, the column pass makes 12 for 2023 and 12 for
    // the total, and this pass carries 5, 7, 12 and 12 to the parent row.
    for (int level = m_rowLevels; level > 0; --level) {
        const std::vector<int> here = byRowDepth[size_t(level)];
        for (int id : here) {
            const int parent = rowTrie.nodes[size_t(cells[size_t(id)].rn)].parent;
            merge(id, cellOf(parent, cells[size_t(id)].cn));
        }
    }

    // Header order: children sorted by value, a subtotal after each group, the grand total last.
    auto order = [&](Trie &t, const std::vector<size_t> &fs, int depth, bool totals,
                     std::vector<std::pair<PivotHeader, int>> &out) {
        std::function<void(int, const QStringList &)> walk = [&](int node, const QStringList &path) {
            const Node &nd0 = t.nodes[size_t(node)];
            // Without fields in the area the root is itself the last level and gives the one grand
            // total line, even when totals are switched off.
            if (nd0.depth == depth) {
                out.push_back({PivotHeader{path, depth == 0, 0}, node});
                return;
            }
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
            // Placing the total after the children gives A/x, A/y, A, then the grand total with an
            // empty path. Hidden totals have been computed all the same; they just get no header,
            // and their cells are skipped below.
            if (totals)
                out.push_back({PivotHeader{path, true, 0}, node});
        };
        walk(0, {});
    };
    std::vector<std::pair<PivotHeader, int>> rowOrder, colOrder;
    rowOrder.reserve(rowTrie.nodes.size());
    order(rowTrie, rows, m_rowLevels, m_rowTotals, rowOrder);
    order(colTrie, cols, m_colLevels, m_colTotals, colOrder);

    // Where each node is shown (-1: a total that is hidden); a column node spans its data fields.
    std::vector<int> colOf(colTrie.nodes.size(), -1), rowOf(rowTrie.nodes.size(), -1);
    for (const auto &[h, node] : colOrder) {
        // This is the first of the node's columns, and data field d sits d places further on. With
        // two data fields the third column node starts at column 4.
        colOf[size_t(node)] = int(m_colHeaders.size());
        for (size_t d = 0; d < nd; ++d) {
            PivotHeader ch = h;
            ch.dataField = int(d);
            m_colHeaders.push_back(ch);
            m_colFormats.push_back(m_fields[dataFields[d]].format);
            m_colCounts.push_back(m_fields[dataFields[d]].summary == SummaryKind::Count);
        }
    }
    m_rowHeaders.reserve(rowOrder.size());
    for (auto &[h, node] : rowOrder) {
        rowOf[size_t(node)] = int(m_rowHeaders.size());
        m_rowHeaders.push_back(std::move(h));
    }

    // The filled cells, row by row: counted, placed, then put in column order within each row.
    std::vector<SummaryKind> kinds;
    for (size_t i : dataFields)
        kinds.push_back(m_fields[i].summary);
    m_rowStart.assign(m_rowHeaders.size() + 1, 0);
    double v = 0;
    for (const Cell &cell : cells) {
        const int r = rowOf[size_t(cell.rn)];
        if (r < 0 || colOf[size_t(cell.cn)] < 0)
            continue;
        // The count is kept one place ahead so that the running sum turns it into start offsets:
        // rows with 2, 0 and 3 filled cells give 0, 2, 2, 5. The placing loop below must skip and
        // accept exactly the same cells, or a row would write into the next one's range.
        for (size_t d = 0; d < nd; ++d)
            m_rowStart[size_t(r) + 1] += accs[cell.at + d].value(kinds[d], &v) ? 1 : 0;
    }
    for (size_t r = 1; r < m_rowStart.size(); ++r)
        m_rowStart[r] += m_rowStart[r - 1];
    m_entries.resize(size_t(m_rowStart.back()));
    std::vector<int> next(m_rowStart.begin(), m_rowStart.end() - 1);
    for (const Cell &cell : cells) {
        const int r = rowOf[size_t(cell.rn)], c = colOf[size_t(cell.cn)];
        if (r < 0 || c < 0)
            continue;
        for (size_t d = 0; d < nd; ++d)
            if (accs[cell.at + d].value(kinds[d], &v))
                m_entries[size_t(next[size_t(r)]++)] = Entry{c + int(d), v};
    }
    const auto byColumn = [](const Entry &a, const Entry &b) { return a.column < b.column; };
    for (size_t r = 0; r + 1 < m_rowStart.size(); ++r) {
        const auto first = m_entries.begin() + m_rowStart[r];
        const auto last = m_entries.begin() + m_rowStart[r + 1];
        // Cells were created in the order of the data and the roll-up, not of the headers. valueAt
        // searches each row by halving and relies on this order.
        if (!std::is_sorted(first, last, byColumn))
            std::sort(first, last, byColumn);
    }
}

// Expects a computed table and a row within range, and checks neither. Null means an empty cell,
// which differs from a stored 0. The pointer leads into m_entries and is good only until the next
// recompute.
const double *PivotGrid::valueAt(int row, int column) const
{
    const auto first = m_entries.begin() + m_rowStart[size_t(row)];
    const auto last = m_entries.begin() + m_rowStart[size_t(row) + 1];
    const auto it = std::lower_bound(first, last, column,
                                     [](const Entry &e, int c) { return e.column < c; });
    return it != last && it->column == column ? &it->value : nullptr;
}

// A header's text at one level, shown only where a run of equal prefixes starts. A total shows its
// caption at the level of its last value (the grand total at the first level).
QString PivotGrid::levelText(const std::vector<PivotHeader> &hs, int i, int level)
{
    const PivotHeader &h = hs[size_t(i)];
    const PivotHeader *prev = i > 0 ? &hs[size_t(i - 1)] : nullptr;
    if (h.total) {
        const int at = std::max(int(h.values.size()) - 1, 0);
        // With several data fields the same total covers neighbouring columns, so only the first
        // one carries the caption. For A/x, A/y, A total and grand total, level 0 reads "A", "",
        // "A Ukupno", "Ukupno" and level 1 reads "x", "y", "", "".
        if (level == at)
            return prev && prev->total && prev->values == h.values ? QString() : totalCaption(h);
        if (level > at)
            return {};
    }
    if (level >= h.values.size())
        return {};
    // The whole prefix is compared, not just this level's value: when 2024/Q1 directly follows
    // 2023/Q1, "Q1" is written again because the year changed.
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
    const double *v = valueAt(row, column);
    if (!v)
        return {};
    // Counts are handed out as whole numbers and other summaries as doubles. An empty cell gives
    // an invalid QVariant instead of 0.
    return m_colCounts[size_t(column)] ? QVariant(qint64(*v)) : QVariant(*v);
}

QString PivotGrid::cellTextAt(int row, int column) const
{
    // Unlike cellText, this neither computes nor checks the range, so the caller must have done
    // both.
    const double *v = valueAt(row, column);
    return v ? formatNumber(*v, m_colFormats[size_t(column)]) : QString();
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
    // An empty list of values matches only the grand total's header. If row or column totals are
    // hidden while that area has fields, there is no such header and the result is an invalid
    // QVariant.
    const int r = findRow({});
    const int c = findColumn({}, dataField);
    return r < 0 || c < 0 ? QVariant() : cellValue(r, c);
}

int PivotGrid::findRow(const QStringList &values) const
{
    ensureComputed();
    // Values are compared as shown texts, and a subtotal has a shorter list than its members: with
    // two row fields {"A"} finds the total of A, while {"A", "x"} finds the single row. A hidden
    // total gives -1.
    for (size_t i = 0; i < m_rowHeaders.size(); ++i)
        if (m_rowHeaders[i].values == values)
            return int(i);
    return -1;
}

int PivotGrid::findColumn(const QStringList &values, int dataField) const
{
    ensureComputed();
    // The data field is compared too, since each column node repeats its values once per data
    // field.
    for (size_t i = 0; i < m_colHeaders.size(); ++i)
        if (m_colHeaders[i].values == values && m_colHeaders[i].dataField == dataField)
            return int(i);
    return -1;
}

} // namespace widgets
