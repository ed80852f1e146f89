/*
 * Presents a DataSet to Qt views as a table model, with optional grouping, column filters, group
 * summaries and a trailing row for new records. View rows and data rows are two numberings: they
 * coincide while the list is plain, and go through m_map once it is mapped. Grouping, filter and
 * summary changes call rebuild() inside a model reset, and the data set's signals either do the
 * same or pass on a plain row change. Reads go from data() through the display helpers to the
 * DataSet, and edits go from setData() through writeCell() back into it. Columns have to be
 * resolved before the map is built, because filters and group captions read through them.
 */
#include "datasetmodel.h"

#include "format.h"

#include <QBrush>
#include <QFont>
#include <QPalette>

#include <algorithm>

namespace widgets {

using dbaccess::Type;
using dbaccess::Value;
using dataset::DataSet;

// The data set's signals drive the model from here on. The handlers differ by whether the list is
// mapped: a plain list can announce exactly the rows that changed, a mapped one is worked out
// again.
DataSetModel::DataSetModel(DataSet *ds, QObject *parent) : QAbstractTableModel(parent), m_ds(ds)
{
    connect(ds, &DataSet::rowsReset, this, &DataSetModel::onReset);
    connect(ds, &DataSet::rowInserted, this, &DataSetModel::onRowInserted);
    connect(ds, &DataSet::rowsFetched, this, &DataSetModel::onRowsFetched);
    // A grouped or filtered list maps its rows anew once the last slice is in (see onRowsFetched).
    const auto allIn = [this] {
        // The count differs when the last slices fell short of the doubling step. If 200 rows were
        // mapped and the fetch ends at 250, the last 50 get their groups and filters only here.
        if (m_mapped && m_mappedRows != m_ds->recordCount())
            onReset();
    };
    connect(ds, &DataSet::fetchFinished, this, allIn);
    connect(ds, &DataSet::fetchStopped, this, allIn);
    connect(ds, &DataSet::rowRemoved, this, &DataSetModel::onRowRemoved);
    connect(ds, &DataSet::rowChanged, this, &DataSetModel::onRowChanged);
    connect(ds, &QObject::destroyed, this, [this] {
        // What was derived from the rows is dropped inside a reset, so views discard their indexes
        // along with it. The new-item row goes too, since there is nothing left to append to; the
        // columns stay.
        beginResetModel();
        m_map.clear();
        m_groupTexts.clear();
        m_mapped = false;
        m_newItem = false;
        m_mappedRows = 0;
        endResetModel();
    });
    resolveColumns();
}

// An empty list switches to automatic columns, one for each field of the data set.
// resolveColumns() runs before rebuild() because the map reads values and captions through the
// resolved columns.
void DataSetModel::setColumns(const std::vector<GridColumn> &cols)
{
    beginResetModel();
    m_cols = cols;
    m_autoColumns = cols.empty();
    resolveColumns();
    rebuild();
    endResetModel();
}

// Appends a column and returns its position. The first column added by hand replaces the whole
// automatic set, which is why that case needs a reset instead of an insertion and returns 0.
int DataSetModel::addColumn(const GridColumn &col)
{
    if (m_autoColumns) {
        beginResetModel();
        m_cols.clear();
        m_autoColumns = false;
        m_cols.push_back(col);
        resolveColumns();
        endResetModel();
        return 0;
    }
    const int n = int(m_cols.size());
    beginInsertColumns({}, n, n);
    m_cols.push_back(col);
    resolveColumns();
    endInsertColumns();
    return n;
}

// Matches without regard to case, which lets the upper-cased group fields find their columns. With
// two columns on the same field the first wins; -1 means no column shows it.
int DataSetModel::columnOf(const QString &field) const
{
    for (size_t i = 0; i < m_cols.size(); ++i)
        if (m_cols[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Ties each column to its field's position in the data set. Automatic columns are made anew each
// time, so they follow the fields the data set has now. A negative fieldIndex marks a column
// without a field, and the other methods test for it before they ask for a field definition.
void DataSetModel::resolveColumns()
{
    if (m_autoColumns) {
        m_cols.clear();
        for (int i = 0; i < m_ds->fieldCount(); ++i) {
            GridColumn c;
            c.field = m_ds->fieldDef(i).name;
            c.visible = m_ds->fieldDef(i).visible;
            m_cols.push_back(c);
        }
    }
    for (GridColumn &c : m_cols)
        c.fieldIndex = m_ds->fieldIndex(c.field);
}

void DataSetModel::setNewItemRow(bool on, const QString &hint)
{
    // An empty hint keeps the text set earlier, so the row can be switched without repeating it.
    if (!hint.isEmpty())
        m_newItemHint = hint;
    if (on == m_newItem)
        return;
    // The position just after the last data or group row, the same for showing and hiding. With 5
    // such rows, rowCount() is 5 when the row is off and 6 when it is on, and both give 5. The
    // flag changes between the begin and end calls because rowCount() depends on it.
    const int row = rowCount() - (m_newItem ? 1 : 0);
    if (on) {
        beginInsertRows({}, row, row);
        m_newItem = true;
        endInsertRows();
    } else {
        beginRemoveRows({}, row, row);
        m_newItem = false;
        endRemoveRows();
    }
}

// Collapsed groups are remembered by path, and paths from the old grouping mean nothing in the new
// one, so all groups start open. mappingChanged goes out after the reset has ended, when listeners
// can already query the new rows.
void DataSetModel::setGroupFields(const QStringList &fields)
{
    beginResetModel();
    m_groupFields.clear();
    for (const QString &f : fields)
        m_groupFields << f.toUpper();
    m_collapsed.clear();
    rebuild();
    endResetModel();
    emit mappingChanged();
}

void DataSetModel::setGroupExpanded(int viewRow, bool on)
{
    if (rowKind(viewRow) != GroupRow)
        return;
    // Taken before the rebuild, which clears the map that holds the group.
    const QString path = groupAt(viewRow).path;
    // A group is open when its path is not in m_collapsed. When it is already in the wanted state,
    // the costly reset is skipped.
    if (on == !m_collapsed.contains(path))
        return;
    beginResetModel();
    if (on)
        m_collapsed.remove(path);
    else
        m_collapsed.insert(path);
    rebuild();
    endResetModel();
    emit mappingChanged();
}

void DataSetModel::toggleGroup(int viewRow)
{
    if (rowKind(viewRow) != GroupRow)
        return;
    const QString path = groupAt(viewRow).path;
    // A path found in the set means the group is closed now, so true is passed to open it.
    setGroupExpanded(viewRow, m_collapsed.contains(path));
}

void DataSetModel::setAllGroupsExpanded(bool on)
{
    beginResetModel();
    m_collapsed.clear();
    // The paths come from the map as last built, so they must be gathered before rebuild() clears
    // it.
    if (!on)
        for (const dataset::RowMap::Group &g : m_map.groups())
            m_collapsed.insert(g.path);
    rebuild();
    endResetModel();
    emit mappingChanged();
}

QString DataSetModel::groupCaption(int viewRow) const
{
    if (rowKind(viewRow) != GroupRow)
        return {};
    // For a group row the entry's ref is an index into the map's groups, and m_groupTexts runs
    // parallel to them. For a data row the same member holds the data set's row number, so the
    // kind has to be checked first.
    return m_groupTexts[size_t(m_map.entries()[size_t(viewRow)].ref)].caption;
}

std::vector<int> DataSetModel::groupDataRows(int viewRow) const
{
    if (rowKind(viewRow) != GroupRow)
        return {};
    const dataset::RowMap::Group &g = groupAt(viewRow);
    // begin and end are a half-open range into the map's data rows: 3 and 7 give the four rows at
    // positions 3 to 6. The range belongs to the group itself, whatever its level.
    return std::vector<int>(m_map.rows().begin() + g.begin, m_map.rows().begin() + g.end);
}

void DataSetModel::setGroupSummaries(const std::vector<SummaryItem> &items)
{
    beginResetModel();
    m_groupSummaries = items;
    rebuild();
    endResetModel();
}

QString DataSetModel::groupText(int viewRow) const
{
    if (rowKind(viewRow) != GroupRow)
        return {};
    const GroupText &g = m_groupTexts[size_t(m_map.entries()[size_t(viewRow)].ref)];
    return g.summaryText.isEmpty() ? g.caption : g.caption + QStringLiteral("   ") + g.summaryText;
}

// Works over the given data rows, or over all rows that pass the filters when rows is null. Null
// values are skipped except by Count, which counts rows. For 4, null and 8, Count gives 3, Sum 12,
// Avg 6, Min 4 and Max 8. With no values at all Sum is 0, while Avg, Min and Max are invalid and
// so show no text.
QVariant DataSetModel::summarize(const SummaryItem &item, const std::vector<int> *rows) const
{
    const int fi = m_ds->fieldIndex(item.field);
    const int n = rows ? int(rows->size()) : dataRowCount();
    // Answered before the field is checked, so a count works without a field.
    if (item.kind == SummaryKind::Count)
        return n;
    if (fi < 0 || !m_ds->isActive())
        return {};
    double sum = 0, lo = 0, hi = 0;
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const int r = rows ? (*rows)[size_t(i)] : (m_mapped ? m_map.rows()[size_t(i)] : i);
        const Value v = m_ds->value(r, fi);
        if (v.isNull())
            continue;
        const double d = v.toDouble();
        // The first value seeds both bounds; starting from 0 would give a wrong minimum for
        // all-positive values and a wrong maximum for all-negative ones.
        if (count == 0)
            lo = hi = d;
        sum += d;
        lo = std::min(lo, d);
        hi = std::max(hi, d);
        ++count;
    }
    switch (item.kind) {
    case SummaryKind::Sum:
        return sum;
    case SummaryKind::Avg:
        return count ? QVariant(sum / count) : QVariant();
    case SummaryKind::Min:
        return count ? QVariant(lo) : QVariant();
    case SummaryKind::Max:
        return count ? QVariant(hi) : QVariant();
    case SummaryKind::Count:
        break;
    }
    return {};
}

QString DataSetModel::summaryText(const SummaryItem &item, const QVariant &value) const
{
    if (!value.isValid())
        return {};
    return formatNumber(value.toDouble(), item.format);
}

// Filters are kept by column position, and an empty text removes the column's filter. Setting the
// text already in force returns early, which spares a reset that would work out every row again.
void DataSetModel::setColumnFilter(int column, const QString &text)
{
    if (m_filters.value(column) == text)
        return;
    beginResetModel();
    if (text.isEmpty())
        m_filters.remove(column);
    else
        m_filters.insert(column, text);
    rebuild();
    endResetModel();
    emit mappingChanged();
}

bool DataSetModel::hasFilters() const
{
    return !m_filters.isEmpty();
}

// A row has to match every filter. Each one looks for its text anywhere in what the cell shows,
// ignoring case, so "an" finds "Banana", and a lookup column is searched by its displayed name
// instead of its key.
bool DataSetModel::passesFilter(int row) const
{
    for (auto it = m_filters.constBegin(); it != m_filters.constEnd(); ++it) {
        // A filter may be left over from a longer column list; a position past the end would index
        // outside m_cols.
        if (it.key() >= int(m_cols.size()))
            continue;
        if (!displayText(row, it.key()).contains(it.value(), Qt::CaseInsensitive))
            return false;
    }
    return true;
}

// Works out the row map and the group texts from the present filters, group fields and collapsed
// paths. Callers wrap it in a model reset, since any view row may change its meaning. A list that
// needs no map leaves here with both empty, and view rows are then the data rows themselves.
void DataSetModel::rebuild()
{
    m_mapped = needsMap();
    m_map.clear();
    m_groupTexts.clear();
    if (!m_mapped)
        return;
    std::vector<int> groupCols;
    for (const QString &f : m_groupFields) {
        const int c = columnOf(f);
        const int fi = m_ds->fieldIndex(f);
        // Both cases share one int: a column keeps its position, a bare field is stored as -1
        // minus its index. Field 0 becomes -1 and field 3 becomes -4, so no field can be taken for
        // column 0.
        if (fi >= 0)
            groupCols.push_back(c >= 0 ? c : -1 - fi); // negative: a field without a column
    }
    dataset::RowMap::Source source;
    source.rows = m_ds->isActive() ? m_ds->recordCount() : 0;
    if (hasFilters())
        source.keep = [this](int row) { return passesFilter(row); };
    source.levels = int(groupCols.size());
    source.key = [&](int row, int level) {
        const int gc = groupCols[size_t(level)];
        // Undoes the coding above: -4 gives -1 - (-4) = 3, the field's index.
        return gc >= 0 ? rawValue(row, gc) : m_ds->value(row, -1 - gc);
    };
    m_map.build(source, m_collapsed);

    // Each group's caption ("Blend: A12", the key as its first row shows it) and summaries.
    const std::vector<int> &rows = m_map.rows();
    m_groupTexts.reserve(m_map.groups().size());
    for (const dataset::RowMap::Group &g : m_map.groups()) {
        const int gc = groupCols[size_t(g.level)];
        GroupText t;
        // The first row's text is used because the key alone would show a lookup column's code,
        // not its name.
        const QString shown = gc >= 0 ? displayText(rows[size_t(g.begin)], gc) : formatValue(g.key);
        const QString caption = gc >= 0 ? effectiveCaption(gc) : m_groupFields[g.level];
        t.caption = caption + QStringLiteral(": ") + shown;
        if (!m_groupSummaries.empty()) {
            const std::vector<int> inGroup(rows.begin() + g.begin, rows.begin() + g.end);
            QStringList parts;
            for (const SummaryItem &item : m_groupSummaries) {
                const QString text = summaryText(item, summarize(item, &inGroup));
                if (!text.isEmpty())
                    parts << text;
            }
            t.summaryText = parts.join(QStringLiteral("   "));
        }
        m_groupTexts.push_back(std::move(t));
    }
}

// Any row past the end counts as the new-item row, whether or not that row is switched on. A
// negative row must not be passed while the list is mapped, since it would index the entries
// directly.
DataSetModel::RowKind DataSetModel::rowKind(int viewRow) const
{
    const int n = m_mapped ? int(m_map.entries().size()) : (m_ds->isActive() ? m_ds->recordCount() : 0);
    if (viewRow >= n)
        return NewItemRow;
    if (!m_mapped)
        return DataRow;
    return m_map.entries()[size_t(viewRow)].group ? GroupRow : DataRow;
}

// Gives -1 for whatever has no record behind it: a group row, the new-item row or a row out of
// range.
int DataSetModel::dataRow(int viewRow) const
{
    if (viewRow < 0)
        return -1;
    if (!m_mapped)
        return viewRow < (m_ds->isActive() ? m_ds->recordCount() : 0) ? viewRow : -1;
    const auto &entries = m_map.entries();
    if (viewRow >= int(entries.size()) || entries[size_t(viewRow)].group)
        return -1;
    return entries[size_t(viewRow)].ref;
}

// The reverse of dataRow().
int DataSetModel::viewRow(int dataRow) const
{
    if (dataRow < 0)
        return -1;
    if (!m_mapped)
        return dataRow < m_ds->recordCount() ? dataRow : -1;
    return m_map.entryOf(dataRow);
}

int DataSetModel::dataRowCount() const
{
    if (!m_mapped)
        return m_ds->isActive() ? m_ds->recordCount() : 0;
    return int(m_map.rows().size());
}

// The data rows in the order shown, without group rows. A plain list is simply 0, 1, 2 and so on.
std::vector<int> DataSetModel::dataRowsInOrder() const
{
    if (m_mapped)
        return m_map.rows();
    std::vector<int> rows(static_cast<size_t>(dataRowCount()));
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = int(i);
    return rows;
}

// An explicit kind wins, then a lookup list, then the field's type. An Integer field with a lookup
// list is therefore a Lookup, not a Number, which changes its alignment, its editing value and how
// typed text is stored.
ColumnKind DataSetModel::effectiveKind(int column) const
{
    const GridColumn &c = m_cols[size_t(column)];
    if (c.kind != ColumnKind::Auto)
        return c.kind;
    if (c.lookupList)
        return ColumnKind::Lookup;
    if (c.fieldIndex < 0)
        return ColumnKind::Text;
    switch (m_ds->fieldDef(c.fieldIndex).type) {
    case Type::SmallInt:
    case Type::Integer:
    case Type::BigInt:
    case Type::Decimal:
    case Type::Double:
        return ColumnKind::Number;
    case Type::Date:
        return ColumnKind::Date;
    case Type::Time:
        return ColumnKind::Time;
    case Type::Timestamp:
        return ColumnKind::DateTime;
    case Type::Boolean:
        return ColumnKind::Check;
    default:
        return ColumnKind::Text;
    }
}

// The column's own format goes before the field's.
QString DataSetModel::effectiveFormat(int column) const
{
    const GridColumn &c = m_cols[size_t(column)];
    if (!c.displayFormat.isEmpty() || c.fieldIndex < 0)
        return c.displayFormat;
    return m_ds->fieldDef(c.fieldIndex).displayFormat;
}

// Falls back from the column's caption to the field's label, then to the field's name, and to the
// column's field text when the data set has no such field.
QString DataSetModel::effectiveCaption(int column) const
{
    const GridColumn &c = m_cols[size_t(column)];
    if (!c.caption.isEmpty())
        return c.caption;
    if (c.fieldIndex >= 0) {
        const QString l = m_ds->fieldDef(c.fieldIndex).displayLabel;
        return l.isEmpty() ? m_ds->fieldDef(c.fieldIndex).name : l;
    }
    return c.field;
}

Value DataSetModel::rawValue(int dataRow, int column) const
{
    const GridColumn &c = m_cols[size_t(column)];
    if (c.fieldIndex < 0)
        return Value();
    return m_ds->value(dataRow, c.fieldIndex);
}

QString DataSetModel::lookupText(const GridColumn &c, const Value &key) const
{
    if (key.isNull())
        return {};
    const Value v = c.lookupList && c.lookupList->isActive()
                        ? c.lookupList->lookup(c.lookupKeyField, {key}, c.lookupDisplayField) : Value();
    // A value kept as typed (or no longer in a list that was reloaded) shows as it is stored.
    if (v.isNull() && c.lookupFreeText)
        return formatValue(key);
    return formatValue(v);
}

// The text used for painting, filtering and group captions alike, so a change here also changes
// which rows a filter keeps. Check columns give "1" or "0", with null as "0"; data() leaves that
// text out and draws only the box.
QString DataSetModel::displayText(int dataRow, int column) const
{
    const Value v = rawValue(dataRow, column);
    switch (effectiveKind(column)) {
    case ColumnKind::Lookup:
        return lookupText(m_cols[size_t(column)], v);
    case ColumnKind::Check:
        return !v.isNull() && v.toInt() != 0 ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return formatValue(v, effectiveFormat(column));
    }
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    if (!m_ds)
        return 0;
    const int n = m_mapped ? int(m_map.entries().size()) : (m_ds->isActive() ? m_ds->recordCount() : 0);
    return n + (m_newItem ? 1 : 0);
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_cols.size());
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int col = index.column();
    const RowKind kind = rowKind(index.row());
    // Answered first because it applies to all three kinds of row; the branches below return early
    // for the two that have no record.
    if (role == RowKindRole)
        return int(kind);
    if (kind == NewItemRow) {
        if (role == Qt::DisplayRole && col == 0)
            return m_newItemHint;
        if (role == Qt::ForegroundRole)
            return QBrush(QColor(128, 128, 128));
        return {};
    }
    if (kind == GroupRow) {
        const dataset::RowMap::Group &g = groupAt(index.row());
        if (role == Qt::DisplayRole && col == 0) {
            const bool open = !m_collapsed.contains(g.path);
            const QString mark = open ? QStringLiteral("▾ ") : QStringLiteral("▸ ");
            // Only the first column carries the group's text, indented by four spaces for each
            // level.
            return QStringLiteral("    ").repeated(g.level) + mark + groupText(index.row());
        }
        if (role == GroupLevelRole)
            return g.level;
        if (role == Qt::FontRole) {
            QFont f;
            f.setBold(true);
            return f;
        }
        if (role == Qt::BackgroundRole)
            return QBrush(QColor(235, 235, 235));
        return {};
    }
    const int row = dataRow(index.row());
    const GridColumn &c = m_cols[size_t(col)];
    switch (role) {
    case Qt::DisplayRole:
        // The box comes from CheckStateRole; a text here would be drawn beside it.
        if (effectiveKind(col) == ColumnKind::Check)
            return {};
        return displayText(row, col);
    case Qt::EditRole: {
        const Value v = rawValue(row, col);
        switch (effectiveKind(col)) {
        case ColumnKind::Number:
            // Leaves out the column's display format, so the editor does not start from a number
            // shaped for display.
            return formatValue(v);
        case ColumnKind::Lookup:
        case ColumnKind::Check:
            return v.toVariant();
        case ColumnKind::Date:
            return v.isNull() ? QVariant() : QVariant(v.toDate());
        case ColumnKind::Time:
            return v.isNull() ? QVariant() : QVariant(v.toTime());
        case ColumnKind::DateTime:
            return v.isNull() ? QVariant() : QVariant(v.toDateTime());
        default:
            return v.toString();
        }
    }
    case RawValueRole:
        return rawValue(row, col).toVariant();
    case Qt::CheckStateRole:
        if (effectiveKind(col) != ColumnKind::Check)
            return {};
        return rawValue(row, col).toInt() != 0 ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        if (effectiveKind(col) == ColumnKind::Number)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        // The callback is optional and gets the data set's row, not the view's. An invalid colour
        // leaves the view's default.
        if (m_cellColor) {
            const QColor color = m_cellColor(row, c.field);
            if (color.isValid())
                return QBrush(color);
        }
        return {};
    case Qt::ForegroundRole:
        if (m_cellTextColor) {
            const QColor color = m_cellTextColor(row, c.field);
            if (color.isValid())
                return QBrush(color);
        }
        return {};
    default:
        return {};
    }
}

// The new-item row passes through the same tests as a data row, so its cells can be edited;
// writing to one is what creates the record. Group rows can be selected but not edited.
Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const RowKind kind = rowKind(index.row());
    if (kind == GroupRow)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const GridColumn &c = m_cols[size_t(index.column())];
    // The index test has to come before the two fieldDef() calls, which need a real field. Only
    // fields of kind Data take input.
    bool editable = !m_readOnly && !c.readOnly && c.fieldIndex >= 0
                    && !m_ds->fieldDef(c.fieldIndex).readOnly
                    && m_ds->fieldDef(c.fieldIndex).kind == dataset::FieldKind::Data;
    if (editable) {
        if (effectiveKind(index.column()) == ColumnKind::Check)
            f |= Qt::ItemIsUserCheckable;
        else
            f |= Qt::ItemIsEditable;
    }
    // A read-only check column still shows its box (the check state), it just cannot be toggled.
    return f;
}

// Puts one value into the data set's current record, appending a record first when the new-item
// row is written. The record is not posted here, so it stays in edit for further cells. A DbError
// from any step is reported through dataError and gives false.
bool DataSetModel::writeCell(int viewRow, int column, const Value &v)
{
    const GridColumn &c = m_cols[size_t(column)];
    try {
        if (rowKind(viewRow) == NewItemRow) {
            m_ds->append();
        } else {
            const int row = dataRow(viewRow);
            if (row < 0)
                return false;
            // edit() works on the current record, so the data set must stand on the written row
            // first; it is not moved when it is already there.
            if (m_ds->currentRow() != row)
                m_ds->moveTo(row);
            m_ds->edit();
        }
        m_ds->field(c.fieldIndex).setValue(v);
        return true;
    } catch (const dbaccess::DbError &e) {
        emit dataError(e.text());
        return false;
    }
}

bool DataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Writes obey the same rules as flags(), so a call from code cannot change a read-only cell or
    // a group row.
    if (!index.isValid() || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    const int col = index.column();
    const GridColumn &c = m_cols[size_t(col)];
    if (role == Qt::CheckStateRole) {
        // Check boxes store 1 and 0 (true/false in a boolean column).
        const bool on = value.toInt() == Qt::Checked;
        if (m_ds->fieldDef(c.fieldIndex).type == Type::Boolean)
            return writeCell(index.row(), col, Value(on));
        return writeCell(index.row(), col, Value(on ? 1 : 0));
    }
    if (role != Qt::EditRole)
        return false;
    Value v;
    // A null or invalid value clears the cell, whatever the column's kind.
    if (!value.isValid() || value.isNull()) {
        v = Value();
    } else {
        switch (effectiveKind(col)) {
        case ColumnKind::Number: {
            const QString text = value.toString().trimmed();
            // Blank text leaves v null, so emptying a number cell stores null and not 0.
            if (!text.isEmpty()) {
                double d = 0;
                // Text that is no number is reported and nothing is written, so no record is
                // appended or put into edit for it.
                if (!parseNumber(text, &d)) {
                    emit dataError(QStringLiteral("Neispravan broj: %1").arg(text));
                    return false;
                }
                const dataset::FieldDef &f = m_ds->fieldDef(c.fieldIndex);
                // A decimal is made with the field's own scale, so a typed value takes the number
                // of places the column stores.
                if (f.type == Type::Decimal)
                    v = Value(dbaccess::Decimal::fromDouble(d, f.scale));
                else if (f.type == Type::Double)
                    v = Value(d);
                else
                    v = Value(text); // the DataSet refuses a fraction for an integer field
            }
            break;
        }
        case ColumnKind::Text: {
            QString text = value.toString();
            if (c.upperCase)
                text = text.toUpper();
            v = Value(text);
            break;
        }
        default:
            v = Value::fromVariant(value);
            break;
        }
    }
    return writeCell(index.row(), col, v);
}

QVariant DataSetModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section < int(m_cols.size()))
        return effectiveCaption(section);
    return QAbstractTableModel::headerData(section, o, role);
}

// Full refresh. Columns are resolved again because the data set may now have other fields.
// m_mappedRows notes how many rows this mapping covered, and onRowsFetched() and the end of a
// fetch compare against it.
void DataSetModel::onReset()
{
    beginResetModel();
    resolveColumns();
    rebuild();
    m_mappedRows = m_ds->isActive() ? m_ds->recordCount() : 0;
    endResetModel();
    emit mappingChanged();
}

void DataSetModel::onRowInserted(int row)
{
    // Where the row lands depends on its group and the filters, so a mapped list cannot announce a
    // single position.
    if (m_mapped) {
        onReset();
        return;
    }
    beginInsertRows({}, row, row);
    endInsertRows();
}

// A slice of a list fetched in slices: one insertion for the whole slice.
void DataSetModel::onRowsFetched(int first, int last)
{
    if (m_mapped) {
        // Groups and filters are worked out over every row, so each slice would map the whole list
        // again: map it when the rows read have doubled since the last time (and once the last slice
        // is in), which keeps a long list's mapping linear in its length.
        if (last + 1 >= 2 * m_mappedRows)
            onReset();
        return;
    }
    beginInsertRows({}, first, last);
    endInsertRows();
}

void DataSetModel::onRowRemoved(int row)
{
    if (m_mapped) {
        onReset();
        return;
    }
    beginRemoveRows({}, row, row);
    endRemoveRows();
}

void DataSetModel::onRowChanged(int row)
{
    // While the record is still being edited the map is left alone, so the row does not jump to
    // another group or vanish between two cells. Only its cells are repainted until then.
    if (m_mapped && !m_ds->isEditing()) {
        onReset(); // a posted row may move to another group or out of the filter
        return;
    }
    const int vr = viewRow(row);
    // A row hidden by a filter or a collapsed group has no view row, and there is nothing to
    // repaint.
    if (vr >= 0)
        emit dataChanged(index(vr, 0), index(vr, columnCount() - 1));
}

} // namespace widgets
