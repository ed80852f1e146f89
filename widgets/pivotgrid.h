#pragma once
// The pivot table of the overviews: fields of a DataSet placed in a row, column, data or filter area
// (or left available for dragging), data fields summarised per cell with subtotals per level and
// grand totals, a filter that keeps the rows whose field shows one of the chosen values.
//
//   auto *pivot = new widgets::PivotGrid(&cdsPrg, "cxPivot", this);
//   pivot->addField("DATUM", "Datum obrade", widgets::PivotArea::Row);
//   pivot->addField("LIST", "Deo lista", widgets::PivotArea::Column);
//   pivot->addField("BROJ_BALA", "Broj bala", widgets::PivotArea::Data, widgets::SummaryKind::Sum,
//                   "###,###,##0");
//   pivot->addField("BARKOD", "Barkod bale");   // available: the user drags it into an area
//
// The table (dataset::PivotTable) is computed once per change of the DataSet or the layout and shown
// through a model of the filled cells only. Each field's values are read from the rows once per
// change of the rows, so a drag between areas reads no rows and no texts: 10^5 source rows re-lay
// out in a fraction of a second. The fields not in an area are read in the background after the
// first view (fieldsReady()).
// Children: the table view "<objectName>View" and the area strips "rowArea", "columnArea", "dataArea",
// "filterArea" and "availableArea", each holding a header button per field named by the field. A
// click on a row, column or filter header opens the menu of the field's values for the filter.

#include "datasetmodel.h"
#include "dataset/pivottable.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <vector>

class QMimeData;
class QTableView;

namespace widgets {

using PivotArea = dataset::PivotArea;
using PivotField = dataset::PivotField;
using PivotHeader = dataset::PivotHeader;

class PivotAreaStrip;
class PivotModel;

class PivotGrid : public QWidget
{
    Q_OBJECT
public:
    PivotGrid(dataset::DataSet *ds, const QString &objectName, QWidget *parent = nullptr);
    ~PivotGrid() override;

    dataset::DataSet *dataSet() const { return m_ds; }
    QTableView *view() const { return m_view; }
    // The computed table (computed first when a change is pending): what the exporter writes.
    const dataset::PivotResult &result() const;

    // --- layout ---
    void addField(const QString &field, const QString &caption, PivotArea area = PivotArea::Available,
                  SummaryKind summary = SummaryKind::Sum, const QString &format = {});
    // Puts a field into an area at a position (-1: last). False for an unknown field.
    bool moveField(const QString &field, PivotArea area, int position = -1);
    void setSummary(const QString &field, SummaryKind kind);
    void setFormat(const QString &field, const QString &format);
    QStringList fieldsIn(PivotArea area) const;   // field names in area order
    // What dragging a field's header carries; the area strips of this pivot accept it.
    QMimeData *mimeDataFor(const QString &field) const;
    QWidget *areaStrip(PivotArea area) const;
    const PivotField *fieldInfo(const QString &field) const;
    PivotArea areaOf(const QString &field) const;

    // Keeps the rows whose field shows one of the texts (as the row and column headers show them).
    void setFilterValues(const QString &field, const QStringList &values);
    QStringList filterValues(const QString &field) const;
    // The distinct shown texts of a field over all rows, sorted by value (for the filter's choices).
    QStringList fieldValues(const QString &field) const;

    // Subtotals per level and grand totals of rows and of columns; on by default.
    void setRowTotalsVisible(bool on);
    void setColumnTotalsVisible(bool on);
    // The caption of total rows and columns: "Ukupno", and "<value> Ukupno" for a subtotal.
    static QString totalCaption(const PivotHeader &h) { return dataset::PivotResult::totalCaption(h); }

    // --- the computed table (recomputed on demand after a change) ---
    int rowCount() const;
    int columnCount() const;
    const std::vector<PivotHeader> &rowHeaders() const;
    const std::vector<PivotHeader> &columnHeaders() const;
    QStringList dataFields() const { return fieldsIn(PivotArea::Data); }
    // The summary of a cell; an invalid QVariant when no source row falls into it.
    QVariant cellValue(int row, int column) const;
    QString cellText(int row, int column) const;
    QString cellFormat(int column) const;         // the data field's mask of the column
    // The grand total of a data field over every shown row (the bottom right cell of its columns).
    QVariant grandTotal(int dataField = 0) const;
    // The table as the view lays it out: one header column per row field (at least one), one header
    // row per column field; a header's text at a level is shown where a run of equal values starts.
    int rowLevels() const;
    int columnLevels() const;
    QString rowHeaderText(int row, int level) const;
    QString columnHeaderText(int column, int level) const;
    QString fieldCaption(const QString &field) const;   // the field's name when it has no caption
    QString dataCaption(int column) const;              // the caption of the column's data field

    // The row of a header path (values as shown), or -1; a shorter path finds its subtotal.
    int findRow(const QStringList &values) const;
    int findColumn(const QStringList &values, int dataField = 0) const;

    void recompute();

signals:
    void layoutChanged();    // fields moved between areas
    void recomputed();       // after every computation of the table
    // Every field's values are read since the rows last changed: a drag then reads no rows.
    void fieldsReady();

private:
    friend class PivotAreaStrip;
    friend class PivotModel;
    void invalidate();
    void dataChanged();
    void ensureComputed() const;
    QString cellTextAt(int row, int column) const;
    void fitColumns();
    void scheduleReading();
    void rebuildStrip(PivotArea area);

    QPointer<dataset::DataSet> m_ds;
    dataset::PivotTable m_table;
    bool m_scheduled = false;
    bool m_reading = false;

    QTableView *m_view;
    PivotModel *m_model;
    std::vector<PivotAreaStrip *> m_strips;  // one per PivotArea
};

} // namespace widgets
