#pragma once
// A table model over a DataSet. It keeps no copy of the rows: data() reads the DataSet's rows as the
// view asks for them, so a list of a million rows costs only what the view paints. Grouping and the
// grid's own filter row build a small map of row numbers (dataset::RowMap); without them rows map one
// to one.

#include "dataset/dataset.h"
#include "dataset/rowmap.h"
#include "dataset/summary.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QColor>
#include <QSet>

#include <functional>
#include <vector>

namespace widgets {

enum class ColumnKind { Auto, Text, Number, Check, Lookup, Date, Time, DateTime };
using SummaryKind = dataset::SummaryKind;

struct GridColumn
{
    QString field;
    QString caption;            // the field's label when empty
    int width = -1;             // pixels; -1 leaves the view's default
    bool visible = true;
    bool readOnly = false;
    bool tabStop = true;        // Enter stops in this cell (the cell stays editable either way)
    ColumnKind kind = ColumnKind::Auto;
    QString displayFormat;      // the field's display format when empty
    bool upperCase = false;     // text typed into the cell is upper-cased
    // Lookup columns: the cell stores the key and shows the list's display field.
    dataset::DataSet *lookupList = nullptr;
    QString lookupKeyField;
    QString lookupDisplayField;
    QStringList lookupListFields; // shown in the drop-down; the display field when empty
    bool lookupFreeText = false;  // a typed value that is not in the list is kept (the screen checks it)

    int fieldIndex = -1;        // resolved against the DataSet on open
};

// A footer or group summary: the value of one column over a set of rows, shown through a mask.
struct SummaryItem
{
    QString field;
    SummaryKind kind = SummaryKind::Sum;
    QString format;   // "###,###,##0.00", "Bala:####"; plain number when empty
    int footerRow = 0;
};

class DataSetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum RowKind { DataRow, GroupRow, NewItemRow };
    enum Roles { RawValueRole = Qt::UserRole + 1, RowKindRole, GroupLevelRole };

    explicit DataSetModel(dataset::DataSet *ds, QObject *parent = nullptr);

    dataset::DataSet *dataSet() const { return m_ds; }

    // Columns. Without declared columns every field of the DataSet becomes one (hidden fields hidden).
    void setColumns(const std::vector<GridColumn> &cols);
    int addColumn(const GridColumn &col);
    const std::vector<GridColumn> &columns() const { return m_cols; }
    GridColumn &column(int i) { return m_cols[size_t(i)]; }
    int columnOf(const QString &field) const; // -1 when absent
    void setReadOnly(bool on) { m_readOnly = on; }
    bool isReadOnly() const { return m_readOnly; }

    // The extra last row that appends to the DataSet when a cell of it is edited.
    void setNewItemRow(bool on, const QString &hint = {});
    bool hasNewItemRow() const { return m_newItem; }
    QString newItemHint() const { return m_newItemHint; }

    // Grouping by one or more fields (outer first). Groups start expanded.
    void setGroupFields(const QStringList &fields);
    QStringList groupFields() const { return m_groupFields; }
    void setGroupExpanded(int viewRow, bool on);
    void toggleGroup(int viewRow);
    void setAllGroupsExpanded(bool on);
    // The text of a group row ("Blend: A12"), without summaries.
    QString groupCaption(int viewRow) const;
    // DataSet rows of the group under a group row, in view order.
    std::vector<int> groupDataRows(int viewRow) const;

    // The grid's filter row: per column a text the shown cell text must contain (case-insensitive).
    void setColumnFilter(int column, const QString &text);
    QString columnFilter(int column) const { return m_filters.value(column); }

    // Summaries shown in each group row after its caption ("Blend: A12   Bala:12   1.234,50").
    void setGroupSummaries(const std::vector<SummaryItem> &items);
    const std::vector<SummaryItem> &groupSummaries() const { return m_groupSummaries; }
    QString groupText(int viewRow) const; // caption and summaries as the group row shows them
    // A summary over the given DataSet rows (every row that passes the filter row when null). Invalid
    // when there is nothing to summarise (no rows for avg/min/max, an unknown field).
    QVariant summarize(const SummaryItem &item, const std::vector<int> *rows = nullptr) const;
    QString summaryText(const SummaryItem &item, const QVariant &value) const;

    // Cell and row colours chosen by the screen (row is the DataSet row).
    using ColorFn = std::function<QColor(int row, const QString &field)>;
    void setCellColor(ColorFn fn) { m_cellColor = std::move(fn); }
    // The text colour of data cells (an invalid colour keeps the view's).
    void setCellTextColor(ColorFn fn) { m_cellTextColor = std::move(fn); }

    // Row mapping.
    RowKind rowKind(int viewRow) const;
    int dataRow(int viewRow) const;       // DataSet row, -1 for group and new-item rows
    int viewRow(int dataRow) const;       // -1 when the row is filtered out or collapsed
    int dataRowCount() const;             // data rows that pass the filter row
    // Every data row that passes the filter row, in view order, collapsed groups included.
    std::vector<int> dataRowsInOrder() const;
    bool isMapped() const { return m_mapped; }

    // A cell's text as shown (lookup text, display format), for copy, export and filtering.
    QString displayText(int dataRow, int column) const;
    dbaccess::Value rawValue(int dataRow, int column) const;
    ColumnKind effectiveKind(int column) const;
    QString effectiveFormat(int column) const;
    QString effectiveCaption(int column) const;

    // QAbstractItemModel
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

signals:
    void mappingChanged();   // rows were regrouped or refiltered
    void dataError(const QString &text);

private:
    // What a group row shows besides its keys.
    struct GroupText
    {
        QString caption;
        QString summaryText;
    };
    const dataset::RowMap::Group &groupAt(int viewRow) const
    {
        return m_map.groups()[size_t(m_map.entries()[size_t(viewRow)].ref)];
    }

    void onReset();
    void onRowInserted(int row);
    void onRowsFetched(int first, int last);
    void onRowRemoved(int row);
    void onRowChanged(int row);
    void resolveColumns();
    void rebuild();
    bool needsMap() const { return !m_groupFields.isEmpty() || hasFilters(); }
    bool hasFilters() const;
    bool passesFilter(int row) const;
    QString lookupText(const GridColumn &c, const dbaccess::Value &key) const;
    bool writeCell(int viewRow, int column, const dbaccess::Value &v);

    // A screen destroys its member lists before its grids: the model then goes empty (see the
    // constructor) instead of reading a list that is gone.
    QPointer<dataset::DataSet> m_ds;
    std::vector<GridColumn> m_cols;
    bool m_autoColumns = true;
    bool m_readOnly = false;
    bool m_newItem = false;
    QString m_newItemHint;
    QStringList m_groupFields;
    QHash<int, QString> m_filters;
    ColorFn m_cellColor;
    ColorFn m_cellTextColor;
    int m_mappedRows = 0; // rows of the list when it was last mapped
    std::vector<SummaryItem> m_groupSummaries;

    bool m_mapped = false;
    dataset::RowMap m_map;
    std::vector<GroupText> m_groupTexts; // per group of the map
    QSet<QString> m_collapsed;   // group paths
};

} // namespace widgets
