#pragma once
// The pivot table of a DataSet, computed without any widget: fields placed in a row, column, data or
// filter area (or left available), data fields summarised per cell with subtotals per level and grand
// totals, a filter that keeps the rows whose field shows one of the chosen values. The pivot grid
// shows it, the exporter writes it.
//
//   dataset::PivotTable table(&cdsPrg, widgets::formatValue);
//   table.addField("DATUM", "Datum obrade", dataset::PivotArea::Row);
//   table.addField("LIST", "Deo lista", dataset::PivotArea::Column);
//   table.addField("BROJ_BALA", "Broj bala", dataset::PivotArea::Data, dataset::SummaryKind::Sum,
//                  "###,###,##0");
//   const dataset::PivotResult &r = table.result();   // computed on first use after a change
//   r.cellValue(r.findRow({"01.03.2026"}), r.findColumn({"Stem"}));
//
// Each field's values are read from the rows once per change of the rows (into ids of their shown
// texts, already in header order, or into numbers), so a change of the layout reads no rows and no
// texts. The fields not in an area can be read ahead in slices (readAhead()).

#include "dataset.h"
#include "summary.h"

#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace dataset {

enum class PivotArea { Row, Column, Data, Filter, Available };

struct PivotField
{
    QString field;
    QString caption;
    PivotArea area = PivotArea::Available;
    SummaryKind summary = SummaryKind::Sum;  // data area
    QString format;                          // data: number mask; row/column: value mask
    QStringList filterValues;                // shown texts kept; empty: no filter
};

// One row or column of the computed table: the values along the area's fields (outer first). A total
// holds fewer values than the area has fields: a subtotal of that prefix, or the grand total (none).
// An area without fields has a single header, its grand total.
struct PivotHeader
{
    QStringList values;  // shown texts
    bool total = false;
    int dataField = 0;   // columns: which data field (index into the data fields)
};

// A value's text as the program shows it through a mask (a field's display format).
using ValueText = std::function<QString(const dbaccess::Value &, const QString &mask)>;

// The computed table: headers, the filled cells and what they are shown with.
class PivotResult
{
public:
    int rowCount() const { return int(rowHeaders.size()); }
    int columnCount() const { return int(columnHeaders.size()); }
    bool contains(int row, int column) const
    {
        return row >= 0 && column >= 0 && row < rowCount() && column < columnCount();
    }
    // The summary of a cell; null when no source row falls into it (or outside the table).
    const double *valueAt(int row, int column) const;
    // As a QVariant: a count is a whole number; invalid when the cell is empty.
    QVariant cellValue(int row, int column) const;
    QString cellFormat(int column) const;   // the data field's mask of the column
    bool countsColumn(int column) const;    // the column's data field counts
    QVariant grandTotal(int dataField = 0) const;
    // A header's text at one level, shown only where a run of equal values starts; a total shows its
    // caption at the level of its last value (the grand total at the first level).
    QString rowHeaderText(int row, int level) const;
    QString columnHeaderText(int column, int level) const;
    QString dataCaption(int column) const;  // the caption of the column's data field
    // The row of a header path (values as shown), or -1; a shorter path finds its subtotal.
    int findRow(const QStringList &values) const;
    int findColumn(const QStringList &values, int dataField = 0) const;

    // The caption of total rows and columns: "Ukupno", and "<value> Ukupno" for a subtotal.
    static QString totalCaption(const PivotHeader &h);
    static QString levelText(const std::vector<PivotHeader> &hs, int i, int level);

    std::vector<PivotHeader> rowHeaders;
    std::vector<PivotHeader> columnHeaders;
    int rowLevels = 0;           // fields in the row and column areas
    int columnLevels = 0;
    QStringList rowCaptions;     // per row field
    QStringList dataCaptions;    // per data field

private:
    friend class PivotTable;
    // The cells that hold a value, row by row and by column within a row: most cells of a wide
    // table are empty (a bale has one class), so only the filled ones are kept.
    struct Entry
    {
        int column;
        double value;
    };
    std::vector<int> m_rowStart;          // per row: its first entry; one more at the end
    std::vector<Entry> m_entries;
    std::vector<QString> m_colFormats;    // per column: the data field's mask
    std::vector<char> m_colCounts;        // per column: its data field counts (whole numbers)
};

namespace pivot {
struct Cache;
struct FieldCache;
}

class PivotTable
{
public:
    // `text` shows a value through a mask: the headers' texts, their order among equal texts.
    PivotTable(DataSet *ds, ValueText text);
    ~PivotTable();
    PivotTable(const PivotTable &) = delete;
    PivotTable &operator=(const PivotTable &) = delete;

    DataSet *dataSet() const { return m_ds; }

    // --- layout; a change makes the table due for computing ---
    // A field already placed is moved and gets the summary and format.
    void addField(const QString &field, const QString &caption, PivotArea area = PivotArea::Available,
                  SummaryKind summary = SummaryKind::Sum, const QString &format = {});
    // Puts a field into an area at a position (-1: last). False for an unknown field.
    bool moveField(const QString &field, PivotArea area, int position = -1);
    void setSummary(const QString &field, SummaryKind kind);
    void setFormat(const QString &field, const QString &format);
    // Keeps the rows whose field shows one of the texts (as the row and column headers show them).
    void setFilterValues(const QString &field, const QStringList &values);
    QStringList filterValues(const QString &field) const;
    // Subtotals per level and grand totals of rows and of columns; on by default.
    void setRowTotalsVisible(bool on);
    void setColumnTotalsVisible(bool on);

    const std::vector<PivotField> &fields() const { return m_fields; }
    QStringList fieldsIn(PivotArea area) const;   // field names in area order
    const PivotField *fieldInfo(const QString &field) const;
    PivotArea areaOf(const QString &field) const;
    QString fieldCaption(const QString &field) const;   // the field's name when it has no caption
    // The distinct shown texts of a field over all rows, sorted by value (for the filter's choices).
    QStringList fieldValues(const QString &field);

    // --- computing ---
    // The rows changed (or the DataSet went): every field is read again.
    void rowsChanged();
    bool isDue() const { return m_due; }
    void compute();
    // The table, computed first when it is due.
    const PivotResult &result();
    // The table of the last computation, as it is.
    const PivotResult &lastResult() const { return m_result; }
    // Reads up to `rows` rows of the first field whose values are not read yet; false when every
    // field is read (a later layout change then reads no rows).
    bool readAhead(int rows);

private:
    PivotField *find(const QString &field);
    pivot::FieldCache &cacheOf(size_t field);
    pivot::FieldCache &fieldIds(size_t field);      // read on first use after a change of the rows
    void readIds(size_t field, int upTo);
    pivot::FieldCache &fieldNumbers(size_t field);

    QPointer<DataSet> m_ds;
    ValueText m_text;
    std::vector<PivotField> m_fields;
    std::vector<int> m_areas[5]; // field indexes per PivotArea, in the area's order
    bool m_rowTotals = true;
    bool m_colTotals = true;
    bool m_due = true;
    std::unique_ptr<pivot::Cache> m_cache;
    PivotResult m_result;
};

} // namespace dataset
