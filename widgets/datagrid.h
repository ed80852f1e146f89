#pragma once
// The data grid of the screens: a view over a DataSet with declared columns, in-cell editing, a
// new-item row, "<Nema podataka>" when empty, footer and group summaries, grouping by dragging a
// header into the group box, a filter row, colours chosen by the screen, multi-select and copy.
//
//   auto *grid = new widgets::DataGrid(&cdsStavke, "cxGridBale", this);
//   grid->addColumn("BARKOD", "Barkod");
//   grid->addColumn("TEZINA", "Tezina");
//   grid->setColumnFormat("TEZINA", "###,###,##0.00");
//   grid->addFooterSummary("BARKOD", widgets::SummaryKind::Count, "Bala:####");
//   grid->addFooterSummary("TEZINA", widgets::SummaryKind::Sum, "###,###,##0.00");

#include "datasetmodel.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QTableView;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace widgets {

class GroupByBox;
class GridFooter;
class GridFilterRow;
class GridDelegate;
class GridBandRow;

// Errors a control meets while writing into its DataSet (a refused post, a value the field cannot
// take). The shell installs a handler that shows them; without one they go to the warning log.
void setErrorHandler(std::function<void(const QString &)> handler);
void reportError(const QString &text);

class DataGrid : public QWidget
{
    Q_OBJECT
public:
    DataGrid(dataset::DataSet *ds, const QString &objectName, QWidget *parent = nullptr);
    ~DataGrid() override;

    dataset::DataSet *dataSet() const { return m_ds; }
    DataSetModel *model() const { return m_model; }
    QTableView *view() const { return m_view; }

    // --- columns (in display order) ---
    int addColumn(const GridColumn &col);
    int addColumn(const QString &field, const QString &caption, int width = -1);
    int addCheckColumn(const QString &field, const QString &caption, int width = -1);
    int addLookupColumn(const QString &field, const QString &caption, dataset::DataSet *list,
                        const QString &keyField, const QString &displayField,
                        const QStringList &listFields = {}, int width = -1);
    // Fields not declared as columns are not shown; these change declared ones by field name.
    void setColumnVisible(const QString &field, bool on);
    void setColumnReadOnly(const QString &field, bool on);
    void setColumnFormat(const QString &field, const QString &format);
    void setColumnCaption(const QString &field, const QString &caption);
    void setColumnUpperCase(const QString &field, bool on);
    // Enter passes over a column that is no tab stop (a computed value the user rarely types).
    void setColumnTabStop(const QString &field, bool on);
    // A lookup cell takes a typed code or name of its list; with free text on it also keeps a value
    // that is not in the list, else it refuses it with a message.
    void setColumnFreeText(const QString &field, bool on);
    // Visible columns in the order they are shown.
    std::vector<int> visibleColumns() const;
    QStringList visibleCaptions() const;

    // --- bands: a caption over a run of columns, in a row above the column headers ---
    // The band's fields are declared columns shown side by side; returns the band's index.
    int addBand(const QString &caption, const QStringList &fields);
    int bandCount() const { return int(m_bands.size()); }
    QString bandCaption(int band) const;
    QStringList bandFields(int band) const;
    // The caption of the band a field belongs to (empty when none).
    QString bandOf(const QString &field) const;
    // Where the band's caption is drawn, in the grid's coordinates: across its shown columns, as
    // they are scrolled; empty when none of them shows.
    QRect bandGeometry(int band) const;

    void setReadOnly(bool on);
    bool isReadOnly() const;
    void setHeaderHeight(int px);
    void setRowHeight(int px);

    // Down on the last row and Enter in the last cell of the last row start a new row (the row being
    // left is posted first; a new row nobody has typed into is not left). Off by default.
    void setAutoAppend(bool on) { m_autoAppend = on; }
    bool autoAppend() const { return m_autoAppend; }

    // --- new-item row and empty text ---
    void setNewItemRow(bool on, const QString &hint = {});
    bool hasNewItemRow() const;
    void setEmptyText(const QString &text);
    bool isEmptyTextShown() const;
    QString emptyText() const;

    // --- footer ---
    // Returns the summary's index (the screens' "summary item 0").
    int addFooterSummary(const QString &field, SummaryKind kind, const QString &format = {},
                         int footerRow = 0);
    void setFooterVisible(bool on);
    // A text the screen computes itself for a footer cell (replaces the cell's summary while set).
    void setFooterText(const QString &field, const QString &text, int footerRow = 0);
    QString footerText(const QString &field, int footerRow = 0) const;
    QVariant footerValue(int summaryIndex) const;
    int footerRowCount() const;
    bool hasFooter() const { return !m_footerItems.empty() || !m_footerTexts.isEmpty(); }
    // A footer cell that holds exactly one summary and no text of the screen: its number and mask.
    bool footerNumber(const QString &field, int footerRow, double *value, QString *format) const;
    void recalcSummaries();

    // --- grouping ---
    void groupBy(const QString &field);
    void ungroup(const QString &field);
    void clearGrouping();
    QStringList groupFields() const;
    void setGroupBoxVisible(bool on);
    int addGroupSummary(const QString &field, SummaryKind kind, const QString &format = {});

    // --- filter row ---
    void setFilterRowVisible(bool on, const QString &hint = {});
    void setColumnFilter(const QString &field, const QString &text);
    QLineEdit *filterEditor(const QString &field) const;

    // --- colours, selection, clipboard ---
    void setCellColor(DataSetModel::ColorFn fn);
    void setCellTextColor(DataSetModel::ColorFn fn);
    void setMultiSelect(bool on);
    // The selected rows (the current one when none is selected) as tab-separated shown texts.
    QString selectedText(bool withCaptions = false) const;
    void copyToClipboard(bool withCaptions = false);

    // Enter in a cell (editing or not): the handler may take it (return true), else the focus moves
    // to the next cell; from the last cell of a row Enter posts the row and goes to the first cell of
    // the next row (a new one under setAutoAppend). row is the DataSet row, text the cell's text (the
    // typed one while editing).
    using EnterFn = std::function<bool(int row, const QString &field, const QString &text)>;
    void setOnEnter(EnterFn fn) { m_onEnter = std::move(fn); }
    // The Delete key deletes the focused row from the DataSet when the handler agrees (it asks the
    // user); without a handler, or on a read-only grid, the key does nothing.
    void setConfirmDelete(std::function<bool()> ask) { m_confirmDelete = std::move(ask); }
    // Moves the focus to a cell by DataSet row and field.
    void focusCell(int row, const QString &field);

    // Enter in a cell writes it and posts its row at once (each correction is saved by itself) and
    // then emits enterPosted instead of moving on to the next cell. Off by default.
    void setEnterPostsRow(bool on) { m_enterPosts = on; }
    // A text typed into a cell editor, before it is written (Enter, leaving the cell, a key that
    // writes the editor): the handler may take it away from the cell (return true), which then keeps
    // its value; a scan typed into a weight cell belongs to the scan field, not to the cell.
    using TakeTextFn = std::function<bool(int row, const QString &field, const QString &text)>;
    void setTextTaker(TakeTextFn fn) { m_takeText = std::move(fn); }
    // Keys typed on the grid while no cell is being edited go to `target` (a scan field) instead of
    // opening a cell editor: cells are then edited only after a double-click or F2.
    void setTypingTarget(QWidget *target);
    // Writes an open cell editor into its row (the row is not posted); false when none was open.
    bool commitEditor();
    bool isEditingCell() const;

    // A list fetched in slices that takes longer than about a second shows a strip under the grid
    // with the rows read so far and "Prekini", which stops the fetch (DataSet::cancelFetch). A list
    // cut short (cancelled, or its link lost midway) keeps the strip with the rows shown; a failed
    // slice is also reported through the error handler.
    static constexpr int kFetchStripDelayMs = 1000;
    bool isFetchStripShown() const;
    QString fetchStripText() const;

signals:
    void summariesChanged();   // after every recomputation of the footer
    void cellDoubleClicked(int row, const QString &field);
    // Under setEnterPostsRow: Enter in a cell has written it and posted its row (row: DataSet row).
    void enterPosted(int row, const QString &field);

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    friend class GroupByBox;
    friend class GridDelegate;
    void applyColumns();
    void spanGroupRows();
    void syncFromDataSet();
    void onCurrentChanged(const QModelIndex &cur, const QModelIndex &prev);
    void updateEmptyText();
    void scheduleSummaries();
    void layoutStrips();
    void updateFetchStrip();
    void handleEnter(const QModelIndex &idx, const QString &text);
    void moveToNextCell(const QModelIndex &idx);
    void appendBelow(const QModelIndex &idx);
    bool flushSummaries(const QPersistentModelIndex &keep);
    std::vector<int> tabStopColumns() const;
    // Columns without a declared width widen to their caption and to the texts they show.
    void fitColumns();
    void fitColumns(const std::vector<int> &dataRows);

    dataset::DataSet *m_ds;
    QPointer<dataset::DataSet> m_dsAlive; // the screen may destroy its DataSet before its grid
    DataSetModel *m_model;
    QTableView *m_view;
    GridDelegate *m_delegate;
    GroupByBox *m_groupBox;
    GridFilterRow *m_filterRow;
    GridFooter *m_footer;
    GridBandRow *m_bandRow;
    std::vector<std::pair<QString, QStringList>> m_bands; // caption, fields
    QLabel *m_emptyLabel;
    QWidget *m_fetchStrip;
    QLabel *m_fetchText;
    QPushButton *m_fetchCancel;
    QTimer *m_fetchDelay;
    bool m_fetchDue = false; // the fetch has run long enough to show the strip
    QString m_emptyText;
    std::vector<SummaryItem> m_footerItems;
    std::vector<QVariant> m_footerValues;
    QHash<QString, QString> m_footerTexts; // "ROW|FIELD" → text set by the screen
    bool m_summaryPending = false;
    bool m_syncing = false;
    bool m_autoAppend = false;
    EnterFn m_onEnter;
    TakeTextFn m_takeText;
    QPointer<QWidget> m_typingTarget;
    bool m_enterPosts = false;
    std::function<bool()> m_confirmDelete;
    friend class GridFooter;
};

} // namespace widgets
