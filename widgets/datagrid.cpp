/*
 * Puts a table view over a DataSetModel and surrounds it with strips for grouping, bands, filters,
 * footer sums and fetch progress. Signals from the DataSet and the model drive the column widths,
 * empty text, sums and current row; a row chosen by the user goes back through onCurrentChanged to
 * the DataSet, and m_syncing stops the two directions from echoing each other. Column settings
 * live in the model's column records, and applyColumns carries width and visibility to the view.
 * Sums are recomputed from the event loop while m_summaryPending is set, and flushSummaries forces
 * them before Enter leaves a cell. Keys caught by eventFilter end in handleEnter, appendBelow or
 * the typing target, and DataSet errors raised there go to reportError.
 */
#include "datagrid.h"

#include "datagrid_bands_p.h"
#include "datagrid_delegate_p.h"
#include "datagrid_filterrow_p.h"
#include "datagrid_footer_p.h"
#include "datagrid_groupbox_p.h"
#include "datagrid_header_p.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace widgets {

using dataset::DataSet;

// Used with setCurrentIndex, so one call moves the current cell and selects its whole row,
// dropping any rows selected before.
static const QItemSelectionModel::SelectionFlags kSelectRow =
    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;

namespace {
// A function-local static is built on first use, so a handler may be set during static
// initialisation without depending on the order of source files.
std::function<void(const QString &)> &errorHandler()
{
    static std::function<void(const QString &)> h;
    return h;
}
} // namespace

// One handler serves all grids in the process; an empty function brings back the qWarning fallback
// in reportError.
void setErrorHandler(std::function<void(const QString &)> handler)
{
    errorHandler() = std::move(handler);
}

// Without a handler the text goes to the log. It is passed as an argument to "%s", so a percent
// sign in a message is not read as a format.
void reportError(const QString &text)
{
    if (errorHandler())
        errorHandler()(text);
    else
        qWarning("%s", qPrintable(text));
}

// --- the grid ---

DataGrid::DataGrid(DataSet *ds, const QString &objectName, QWidget *parent)
    : QWidget(parent), m_ds(ds), m_dsAlive(ds), m_emptyText(QStringLiteral("<Nema podataka>"))
{
    setObjectName(objectName);
    // The model comes first: the header is constructed over it, and the strips and lambdas below
    // work with it.
    m_model = new DataSetModel(ds, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_groupBox = new GroupByBox(this);
    m_groupBox->hide();
    layout->addWidget(m_groupBox);

    // Created before the view but laid out after the band row; from top to bottom the grid reads
    // group box, bands, filters, rows, footer, fetch strip.
    m_filterRow = new GridFilterRow(this);
    m_filterRow->hide();

    m_view = new QTableView(this);
    m_view->setObjectName(objectName + QStringLiteral("View"));
    m_view->setHorizontalHeader(new GridHeader(m_model, m_view));
    // setModel also creates the selection model, so it has to run before the currentChanged
    // connection further down, which would otherwise have nothing to attach to.
    m_view->setModel(m_model);
    m_delegate = new GridDelegate(this);
    m_view->setItemDelegate(m_delegate);
    // Fixed row heights keep scrolling independent of the row count.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Font height plus 8 pixels: a 16 pixel font gives rows of 24.
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 8);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setSectionsClickable(true);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setWordWrap(false);
    // With these triggers a typed character opens the cell's editor; setTypingTarget narrows the
    // set when typing belongs to another widget.
    m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    // Both are watched because keys arrive at the view while resizes of the row area arrive at its
    // viewport.
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);

    m_bandRow = new GridBandRow(this);
    m_bandRow->hide();
    layout->addWidget(m_bandRow);
    layout->addWidget(m_filterRow);
    // Only the view has a stretch factor, so it takes the spare height and the strips keep their
    // own.
    layout->addWidget(m_view, 1);

    m_footer = new GridFooter(this);
    m_footer->hide();
    layout->addWidget(m_footer);

    m_fetchStrip = new QWidget(this);
    m_fetchStrip->setObjectName(QStringLiteral("fetchStrip"));
    auto *strip = new QHBoxLayout(m_fetchStrip);
    strip->setContentsMargins(4, 2, 4, 2);
    m_fetchText = new QLabel(m_fetchStrip);
    m_fetchText->setObjectName(QStringLiteral("fetchText"));
    m_fetchCancel = new QPushButton(QStringLiteral("Prekini"), m_fetchStrip);
    m_fetchCancel->setObjectName(QStringLiteral("fetchCancel"));
    m_fetchCancel->setFocusPolicy(Qt::TabFocus); // a click must not take the focus from the rows
    m_fetchCancel->setAutoDefault(false);         // Enter on a screen belongs to its editors
    strip->addWidget(m_fetchText, 1);
    strip->addWidget(m_fetchCancel);
    m_fetchStrip->hide();
    layout->addWidget(m_fetchStrip);
    // Delays the strip so that a fetch shorter than kFetchStripDelayMs never flashes it.
    // updateFetchStrip starts the timer and the timeout calls it again with m_fetchDue set.
    m_fetchDelay = new QTimer(this);
    m_fetchDelay->setSingleShot(true);
    m_fetchDelay->setInterval(kFetchStripDelayMs);
    connect(m_fetchDelay, &QTimer::timeout, this, [this] {
        m_fetchDue = true;
        updateFetchStrip();
    });
    connect(m_fetchCancel, &QPushButton::clicked, this, [this] {
        if (m_dsAlive)
            m_ds->cancelFetch();
    });

    // A child of the viewport, so it lies over the row area; updateEmptyText places it by hand
    // because no layout manages it.
    m_emptyLabel = new QLabel(m_emptyText, m_view->viewport());
    m_emptyLabel->setObjectName(QStringLiteral("emptyText"));
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    // Clicks on the text must reach the view beneath it.
    m_emptyLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_emptyLabel->setEnabled(false);

    // A reset makes the view forget its current cell and may change the columns, so everything
    // derived from the model is rebuilt here: columns first, then the spans, then the current row
    // from the DataSet.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        if (!m_dsAlive)
            return; // the list is going: the model has gone empty, nothing to follow
        applyColumns();
        spanGroupRows();
        syncFromDataSet();
        updateEmptyText();
        scheduleSummaries();
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        // A few rows added (a new item) can widen the columns only by their own texts; a slice of a
        // long list is measured by the sample of the whole.
        if (last - first < 50) {
            // Up to 50 inserted rows are measured one by one: first 10 and last 12 measures view
            // rows 10, 11 and 12. Group and new-item rows have no data row and are skipped.
            std::vector<int> rows;
            for (int vr = first; vr <= last; ++vr)
                if (const int r = m_model->dataRow(vr); r >= 0)
                    rows.push_back(r);
            fitColumns(rows);
        } else {
            fitColumns();
        }
        updateEmptyText();
        scheduleSummaries();
    });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] {
        updateEmptyText();
        scheduleSummaries();
    });
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) {
                // A row filled in after it was appended (a new bale's time) widens its columns too.
                if (m_dsAlive && m_ds->isActive() && from.isValid() && to.isValid()) {
                    // At most 51 rows are measured for one change, however wide the changed range
                    // is.
                    std::vector<int> rows;
                    for (int vr = from.row(); vr <= std::min(to.row(), from.row() + 50); ++vr)
                        if (const int r = m_model->dataRow(vr); r >= 0)
                            rows.push_back(r);
                    fitColumns(rows);
                }
                scheduleSummaries();
            });
    // scheduleSummaries does nothing during a fetch, so the end of the fetch has to ask for the
    // sums again.
    connect(ds, &DataSet::fetchFinished, this, [this] {
        updateFetchStrip();
        scheduleSummaries();
    });
    connect(ds, &DataSet::fetchStopped, this, [this] {
        updateFetchStrip();
        scheduleSummaries(); // over the rows held
    });
    // Nobody else hears of a slice that failed in the event loop (a lost link): the user must.
    connect(ds, &DataSet::fetchFailed, this, [](const QString &t) { reportError(t); });
    connect(ds, &DataSet::activeChanged, this, [this] { updateFetchStrip(); });
    connect(ds, &DataSet::rowsReset, this, [this] { updateFetchStrip(); });
    // Until the delay has run out the strip is not shown, so there is no count to bring up to date
    // for each slice.
    connect(ds, &DataSet::rowsFetched, this, [this] {
        if (m_fetchDue)
            updateFetchStrip();
    });
    connect(m_model, &DataSetModel::dataError, this, [](const QString &t) { reportError(t); });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &DataGrid::onCurrentChanged);
    connect(ds, &DataSet::currentChanged, this, [this] { syncFromDataSet(); });
    // A double click on a row without a data row, such as a group row, emits nothing.
    connect(m_view, &QTableView::doubleClicked, this, [this](const QModelIndex &idx) {
        const int row = m_model->dataRow(idx.row());
        if (row >= 0)
            emit cellDoubleClicked(row, m_model->columns()[size_t(idx.column())].field);
    });
    connect(m_view, &QTableView::clicked, this, [this](const QModelIndex &idx) {
        if (m_model->rowKind(idx.row()) == DataSetModel::GroupRow)
            m_model->toggleGroup(idx.row());
    });
    // Bands, filter editors and footer cells line up with the columns, so each change of a
    // section's size, place or scroll offset has to lay them out again.
    QHeaderView *h = m_view->horizontalHeader();
    connect(h, &QHeaderView::sectionResized, this, [this] { layoutStrips(); });
    connect(h, &QHeaderView::sectionMoved, this, [this] { layoutStrips(); });
    connect(h, &QHeaderView::geometriesChanged, this, [this] { layoutStrips(); });
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutStrips(); });
    // None of the signals above has fired yet, so the label's starting state is set by hand.
    updateEmptyText();
}

DataGrid::~DataGrid()
{
    // The view, its header and scroll bars are destroyed by QWidget after this object has stopped
    // being a DataGrid, and they still emit (geometry, hide) on the way: nothing may reach us then.
    m_view->removeEventFilter(this);
    m_view->viewport()->removeEventFilter(this);
    disconnect(m_view->horizontalHeader(), nullptr, this, nullptr);
    disconnect(m_view->horizontalScrollBar(), nullptr, this, nullptr);
    disconnect(m_view->selectionModel(), nullptr, this, nullptr);
    disconnect(m_view, nullptr, this, nullptr);
    disconnect(m_model, nullptr, this, nullptr);
    // The DataSet may be destroyed before the grid, so it is touched only while m_dsAlive still
    // tests true.
    if (m_dsAlive)
        disconnect(m_dsAlive, nullptr, this, nullptr);
}

// Returns the model's index of the new column. Applying all columns at once also widens the new
// one to its caption and to the rows already loaded.
int DataGrid::addColumn(const GridColumn &col)
{
    const int i = m_model->addColumn(col);
    applyColumns();
    return i;
}

// Upper-cases the field name before storing it; the overload taking a GridColumn passes the name
// on as given. A width of zero or less lets fitColumns size the column by its texts.
int DataGrid::addColumn(const QString &field, const QString &caption, int width)
{
    GridColumn c;
    c.field = field.toUpper();
    c.caption = caption;
    c.width = width;
    return addColumn(c);
}

// A check column is sized by its caption and given width only, since fitColumns does not measure
// cell texts for this kind.
int DataGrid::addCheckColumn(const QString &field, const QString &caption, int width)
{
    GridColumn c;
    c.field = field.toUpper();
    c.caption = caption;
    c.width = width;
    c.kind = ColumnKind::Check;
    return addColumn(c);
}

int DataGrid::addLookupColumn(const QString &field, const QString &caption, DataSet *list,
                              const QString &keyField, const QString &displayField,
                              const QStringList &listFields, int width)
{
    GridColumn c;
    c.field = field.toUpper();
    c.caption = caption;
    c.width = width;
    c.kind = ColumnKind::Lookup;
    c.lookupList = list;
    c.lookupKeyField = keyField;
    c.lookupDisplayField = displayField;
    c.lookupListFields = listFields;
    // New rows in the list can change the texts shown here without any change in the grid's own
    // DataSet, so the cells are repainted. Column widths are not measured again.
    if (list)
        connect(list, &DataSet::rowsReset, m_view->viewport(), qOverload<>(&QWidget::update));
    return addColumn(c);
}

// Turns the model's negative "not found" into an exception, so the setters below hand column() a
// valid index and an unknown field fails before anything is changed.
static int requireColumn(const DataSetModel *m, const QString &field)
{
    const int c = m->columnOf(field);
    if (c < 0)
        throw dataset::DataSetError(QStringLiteral("Nepostojeća kolona: %1").arg(field));
    return c;
}

// A column shown again is also refitted by applyColumns, since hidden columns are skipped while
// measuring.
void DataGrid::setColumnVisible(const QString &field, bool on)
{
    m_model->column(requireColumn(m_model, field)).visible = on;
    applyColumns();
}

void DataGrid::setColumnReadOnly(const QString &field, bool on)
{
    m_model->column(requireColumn(m_model, field)).readOnly = on;
}

// The format is written straight into the column record, which signals nothing, so the repaint is
// requested here.
void DataGrid::setColumnFormat(const QString &field, const QString &format)
{
    m_model->column(requireColumn(m_model, field)).displayFormat = format;
    m_view->viewport()->update();
}

// Writing the caption into the record tells nobody; the model's header signal is emitted on its
// behalf so that the header repaints.
void DataGrid::setColumnCaption(const QString &field, const QString &caption)
{
    const int c = requireColumn(m_model, field);
    m_model->column(c).caption = caption;
    emit m_model->headerDataChanged(Qt::Horizontal, c, c);
}

void DataGrid::setColumnUpperCase(const QString &field, bool on)
{
    m_model->column(requireColumn(m_model, field)).upperCase = on;
}

// The first column marked as a tab stop changes how Enter moves: as long as none is marked,
// tabStopColumns treats all visible columns as stops.
void DataGrid::setColumnTabStop(const QString &field, bool on)
{
    m_model->column(requireColumn(m_model, field)).tabStop = on;
}

void DataGrid::setColumnFreeText(const QString &field, bool on)
{
    m_model->column(requireColumn(m_model, field)).lookupFreeText = on;
}

// Walks the header by visual position and returns model column numbers, so the result follows the
// order the user sees. With columns 0, 1, 2, column 2 dragged to the front and 1 hidden, it gives
// 2, 0.
std::vector<int> DataGrid::visibleColumns() const
{
    std::vector<int> out;
    QHeaderView *h = m_view->horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int l = h->logicalIndex(v);
        if (l >= 0 && l < m_model->columnCount() && m_model->columns()[size_t(l)].visible)
            out.push_back(l);
    }
    return out;
}

// Same order as visibleColumns, which keeps captions above their cells in selectedText.
QStringList DataGrid::visibleCaptions() const
{
    QStringList out;
    for (int c : visibleColumns())
        out << m_model->effectiveCaption(c);
    return out;
}

void DataGrid::setReadOnly(bool on)
{
    m_model->setReadOnly(on);
}

bool DataGrid::isReadOnly() const
{
    return m_model->isReadOnly();
}

void DataGrid::setHeaderHeight(int px)
{
    m_view->horizontalHeader()->setFixedHeight(px);
}

// The vertical header is hidden but still rules the row heights; updateEmptyText reads the same
// size to leave room for the new-item row.
void DataGrid::setRowHeight(int px)
{
    m_view->verticalHeader()->setDefaultSectionSize(px);
}

// Carries visibility and fixed widths from the column records to the header. It runs for all
// columns on each model reset, so a column with a width set returns to that width even if the user
// had dragged it.
void DataGrid::applyColumns()
{
    QHeaderView *h = m_view->horizontalHeader();
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const GridColumn &col = m_model->columns()[size_t(c)];
        m_view->setColumnHidden(c, !col.visible);
        if (col.width > 0)
            h->resizeSection(c, col.width);
    }
    // Has to follow the loop: fitting may widen a fixed column up to its caption, and the loop
    // would undo that.
    fitColumns();
    layoutStrips();
}

// With 120 rows it measures rows 0 to 49 and row 119; with an inactive DataSet the sample is empty
// and only the captions count.
void DataGrid::fitColumns()
{
    // The first rows and the last stand for the rest: measuring every row would cost a long list.
    const int rows = m_dsAlive && m_ds->isActive() ? m_ds->recordCount() : 0;
    std::vector<int> sample;
    for (int r = 0; r < std::min(rows, 50); ++r)
        sample.push_back(r);
    if (rows > 50)
        sample.push_back(rows - 1);
    fitColumns(sample);
}

// Only ever widens a column, so widths do not jump back as rows come and go. The given numbers are
// data rows, not view rows. A column with a fixed width is fitted to its caption but not to its
// cell texts.
void DataGrid::fitColumns(const std::vector<int> &dataRows)
{
    QHeaderView *h = m_view->horizontalHeader();
    const QFontMetrics fm(m_view->font());
    const int frame = m_view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_view);
    // Room on both sides of the text plus a little spare: a focus frame margin of 3 gives 2 * (3 +
    // 1) + 4 = 12, so a text 80 pixels wide asks for 92.
    const int margin = 2 * (frame + 1) + 4;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const GridColumn &col = m_model->columns()[size_t(c)];
        if (!col.visible)
            continue;
        // A caption is never cut: the column is at least as wide as its header text.
        int want = h->sectionSizeHint(c);
        if (col.width <= 0 && m_model->effectiveKind(c) != ColumnKind::Check)
            for (int r : dataRows)
                want = std::max(want, fm.horizontalAdvance(m_model->displayText(r, c)) + margin);
        if (h->sectionSize(c) < want)
            h->resizeSection(c, want);
    }
}

// Returns the band's number for bandCaption, bandFields and bandGeometry. Fields are kept in upper
// case, which bandOf relies on.
int DataGrid::addBand(const QString &caption, const QStringList &fields)
{
    QStringList upper;
    for (const QString &f : fields)
        upper << f.toUpper();
    m_bands.emplace_back(caption, upper);
    m_bandRow->show();
    m_bandRow->update();
    return int(m_bands.size()) - 1;
}

// A number out of range gives an empty string, as bandFields gives an empty list.
QString DataGrid::bandCaption(int band) const
{
    return band >= 0 && band < bandCount() ? m_bands[size_t(band)].first : QString();
}

QStringList DataGrid::bandFields(int band) const
{
    return band >= 0 && band < bandCount() ? m_bands[size_t(band)].second : QStringList();
}

// The first band holding the field wins when several list it; a field in no band gives an empty
// string.
QString DataGrid::bandOf(const QString &field) const
{
    for (const auto &b : m_bands)
        if (b.second.contains(field.toUpper()))
            return b.first;
    return {};
}

// bandRect answers in the band row's coordinates, so the rectangle is shifted into the grid's. An
// empty one is returned unshifted and stays recognisable as empty.
QRect DataGrid::bandGeometry(int band) const
{
    const QRect r = m_bandRow->bandRect(band);
    return r.isEmpty() ? r : r.translated(m_bandRow->mapTo(this, QPoint(0, 0)));
}

void DataGrid::spanGroupRows()
{
    // Spans belong to the view and are tied to row numbers, so old ones must go before the new
    // group rows are marked. With fewer than two columns there is nothing to merge.
    m_view->clearSpans();
    if (m_model->groupFields().isEmpty() || m_model->columnCount() < 2)
        return;
    // A group row is one cell across the grid; past a few thousand groups the spans would cost more
    // than they give, and the row's text is drawn across the cells instead.
    int groups = 0;
    const int n = m_model->rowCount();
    // The limit counts group rows, not rows: the scan goes on over data rows until 5000 groups
    // have their span.
    for (int r = 0; r < n && groups < 5000; ++r)
        if (m_model->rowKind(r) == DataSetModel::GroupRow) {
            m_view->setSpan(r, 0, 1, m_model->columnCount());
            ++groups;
        }
}

// The empty text sits below the new-item row, so switching that row moves the label.
void DataGrid::setNewItemRow(bool on, const QString &hint)
{
    m_model->setNewItemRow(on, hint);
    updateEmptyText();
}

bool DataGrid::hasNewItemRow() const
{
    return m_model->hasNewItemRow();
}

void DataGrid::setEmptyText(const QString &text)
{
    m_emptyText = text;
    m_emptyLabel->setText(text);
}

QString DataGrid::emptyText() const
{
    return m_emptyText;
}

// Asks whether the label itself was hidden, not whether it is on screen, so the answer also holds
// before the window is shown.
bool DataGrid::isEmptyTextShown() const
{
    return !m_emptyLabel->isHidden();
}

// Counts data rows only, so a grid with nothing but its new-item row still shows the text.
void DataGrid::updateEmptyText()
{
    const bool empty = m_model->dataRowCount() == 0;
    m_emptyLabel->setVisible(empty);
    if (empty) {
        // With a new-item row 24 pixels high the label starts at y = 28, without one at y = 4. The
        // minimum width of 200 keeps the text readable while the viewport has no real size yet.
        const int top = m_model->hasNewItemRow() ? m_view->verticalHeader()->defaultSectionSize() : 0;
        m_emptyLabel->setGeometry(0, top + 4, std::max(200, m_view->viewport()->width()),
                                  m_emptyLabel->sizeHint().height() + 8);
    }
}

// --- footer ---

int DataGrid::addFooterSummary(const QString &field, SummaryKind kind, const QString &format, int footerRow)
{
    // m_footerValues runs parallel to m_footerItems, so both grow together. The number returned
    // below indexes both and is what footerValue expects.
    m_footerItems.push_back({field.toUpper(), kind, format, footerRow});
    m_footerValues.resize(m_footerItems.size());
    m_footer->show();
    m_footer->updateHeight();
    recalcSummaries();
    return int(m_footerItems.size()) - 1;
}

void DataGrid::setFooterVisible(bool on)
{
    m_footer->setVisible(on);
}

// A null text removes the override and lets the sums show again; an empty but non-null text stays
// in place and blanks the cell.
void DataGrid::setFooterText(const QString &field, const QString &text, int footerRow)
{
    // The key is the footer row and the field, such as "1|QTY"; footerRowCount reads the row
    // number back from the part before the bar.
    const QString key = QString::number(footerRow) + '|' + field.toUpper();
    if (text.isNull())
        m_footerTexts.remove(key);
    else
        m_footerTexts.insert(key, text);
    m_footer->show();
    m_footer->updateHeight();
}

// A text set by setFooterText wins over the sums. Otherwise the non-empty texts of all summaries
// in this cell are joined with spaces, in the order they were added.
QString DataGrid::footerText(const QString &field, int footerRow) const
{
    const QString f = field.toUpper();
    const auto it = m_footerTexts.constFind(QString::number(footerRow) + '|' + f);
    if (it != m_footerTexts.constEnd())
        return *it;
    QStringList parts;
    for (size_t i = 0; i < m_footerItems.size(); ++i)
        if (m_footerItems[i].footerRow == footerRow && m_footerItems[i].field == f) {
            const QString t = m_model->summaryText(m_footerItems[i], m_footerValues[i]);
            if (!t.isEmpty())
                parts << t;
        }
    return parts.join(' ');
}

// Gives the cell as a number only when it holds exactly one summary and no text of its own. The
// outputs are written only when it returns true.
bool DataGrid::footerNumber(const QString &field, int footerRow, double *value, QString *format) const
{
    const QString f = field.toUpper();
    if (m_footerTexts.contains(QString::number(footerRow) + '|' + f))
        return false;
    int found = -1;
    for (size_t i = 0; i < m_footerItems.size(); ++i)
        if (m_footerItems[i].footerRow == footerRow && m_footerItems[i].field == f) {
            // Two summaries in one cell have no single number to give.
            if (found >= 0)
                return false;
            found = int(i);
        }
    if (found < 0)
        return false;
    // Computed afresh: the shown values may still wait for their recomputation.
    const QVariant v = m_model->summarize(m_footerItems[size_t(found)]);
    if (!v.isValid())
        return false;
    *value = v.toDouble();
    *format = m_footerItems[size_t(found)].format;
    return true;
}

// Returns the last computed value, which can lag behind the rows until a pending recomputation has
// run. A number out of range gives an invalid QVariant.
QVariant DataGrid::footerValue(int summaryIndex) const
{
    if (summaryIndex < 0 || summaryIndex >= int(m_footerValues.size()))
        return {};
    return m_footerValues[size_t(summaryIndex)];
}

// The highest row used counts, gaps included: a summary in row 0 and a text in row 2 make 3 rows.
// An empty footer still has one.
int DataGrid::footerRowCount() const
{
    int rows = 0;
    for (const SummaryItem &s : m_footerItems)
        rows = std::max(rows, s.footerRow + 1);
    for (auto it = m_footerTexts.constBegin(); it != m_footerTexts.constEnd(); ++it)
        rows = std::max(rows, it.key().section('|', 0, 0).toInt() + 1);
    return std::max(rows, 1);
}

void DataGrid::scheduleSummaries()
{
    // A list still arriving in slices is summed once, when its last row is in: a sum per slice
    // would read the rows so far again at every slice.
    if (m_footerItems.empty() || m_summaryPending || m_ds->isFetching())
        return;
    m_summaryPending = true;
    // Many row changes in one go (a batch of edits) give one recomputation.
    QTimer::singleShot(0, this, [this] {
        // flushSummaries may have done the work in the meantime and cleared the flag; then the
        // queued call has nothing left to do.
        if (m_summaryPending)
            recalcSummaries();
    });
}

// The flag is cleared before the signal goes out, so a change made by a listener of
// summariesChanged can schedule the next recomputation.
void DataGrid::recalcSummaries()
{
    m_summaryPending = false;
    for (size_t i = 0; i < m_footerItems.size(); ++i)
        m_footerValues[i] = m_model->summarize(m_footerItems[i]);
    m_footer->update();
    emit summariesChanged();
}

// --- a list still being fetched ---

void DataGrid::updateFetchStrip()
{
    // There are four outcomes: fetching but not yet due leaves the strip as it is, fetching and
    // due shows the running count with the cancel button, a list cut short keeps the count without
    // the button, and anything else hides the strip.
    const bool active = m_dsAlive && m_ds->isActive();
    if (active && m_ds->isFetching()) {
        if (!m_fetchDue) {
            // A running timer is left alone; restarting it at each call would push the strip back
            // again and again.
            if (!m_fetchDelay->isActive())
                m_fetchDelay->start();
            return;
        }
        m_fetchText->setText(QStringLiteral("Učitavanje u toku: pročitano %1 redova.")
                                 .arg(m_ds->fetchedCount()));
        m_fetchCancel->show();
        m_fetchStrip->show();
        return;
    }
    // Stopping the timer and clearing the flag makes the next fetch wait out the full delay anew.
    m_fetchDelay->stop();
    m_fetchDue = false;
    if (active && m_ds->isCutShort()) {
        m_fetchText->setText(QStringLiteral("Prikazano %1 redova, učitavanje prekinuto.")
                                 .arg(m_ds->recordCount()));
        m_fetchCancel->hide();
        m_fetchStrip->show();
    } else {
        m_fetchStrip->hide();
    }
}

bool DataGrid::isFetchStripShown() const { return !m_fetchStrip->isHidden(); }
QString DataGrid::fetchStripText() const { return isFetchStripShown() ? m_fetchText->text() : QString(); }

// --- grouping ---

void DataGrid::groupBy(const QString &field)
{
    // A field already grouped or unknown to the DataSet is passed over silently, unlike the column
    // setters, which throw.
    QStringList fields = m_model->groupFields();
    if (fields.contains(field.toUpper()) || m_ds->fieldIndex(field) < 0)
        return;
    fields << field.toUpper();
    m_model->setGroupFields(fields);
    m_groupBox->refresh();
}

// A field that is not grouped leaves the list as it was, so the call needs no check beforehand.
void DataGrid::ungroup(const QString &field)
{
    QStringList fields = m_model->groupFields();
    fields.removeAll(field.toUpper());
    m_model->setGroupFields(fields);
    m_groupBox->refresh();
}

void DataGrid::clearGrouping()
{
    m_model->setGroupFields({});
    m_groupBox->refresh();
}

QStringList DataGrid::groupFields() const
{
    return m_model->groupFields();
}

void DataGrid::setGroupBoxVisible(bool on)
{
    m_groupBox->setVisible(on);
}

// The model takes the whole list, so it is copied, extended and set again. The trailing 0 fills
// the footer row, and the number returned is the item's place in the list.
int DataGrid::addGroupSummary(const QString &field, SummaryKind kind, const QString &format)
{
    std::vector<SummaryItem> items = m_model->groupSummaries();
    items.push_back({field.toUpper(), kind, format, 0});
    m_model->setGroupSummaries(items);
    return int(items.size()) - 1;
}

// --- filter row ---

void DataGrid::setFilterRowVisible(bool on, const QString &hint)
{
    if (on)
        m_filterRow->rebuild(hint);
    m_filterRow->setVisible(on);
    // Hiding the row also clears the filters, so no record stays filtered out by a text the user
    // can no longer see.
    if (!on)
        for (int c = 0; c < m_model->columnCount(); ++c)
            m_model->setColumnFilter(c, QString());
}

// When the column has a filter editor the text is set there, which keeps the editor and the
// model's filter in agreement. An unknown field throws.
void DataGrid::setColumnFilter(const QString &field, const QString &text)
{
    const int c = requireColumn(m_model, field);
    if (QLineEdit *e = m_filterRow->edit(c))
        e->setText(text); // writes through to the model
    else
        m_model->setColumnFilter(c, text);
}

QLineEdit *DataGrid::filterEditor(const QString &field) const
{
    return m_filterRow->edit(m_model->columnOf(field));
}

// The filter row holds real editors that have to be moved, while bands and footer are painted from
// the header's geometry and need only a repaint.
void DataGrid::layoutStrips()
{
    if (!m_filterRow->isHidden())
        m_filterRow->relayout();
    m_bandRow->update();
    m_footer->update();
}

// --- colours, selection, copy ---

void DataGrid::setCellColor(DataSetModel::ColorFn fn)
{
    // The function is asked for colours while cells are drawn, so a new one shows only after a
    // repaint.
    m_model->setCellColor(std::move(fn));
    m_view->viewport()->update();
}

void DataGrid::setCellTextColor(DataSetModel::ColorFn fn)
{
    m_model->setCellTextColor(std::move(fn));
    m_view->viewport()->update();
}

void DataGrid::setMultiSelect(bool on)
{
    m_view->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

// Builds tab-separated lines, one per data row, over the visible columns in shown order. Two rows
// of two cells give "a\tb\nc\td\n", with the final line ended too. With captions and no data row
// the caption line stands alone.
QString DataGrid::selectedText(bool withCaptions) const
{
    std::vector<int> viewRows;
    for (const QModelIndex &i : m_view->selectionModel()->selectedRows())
        viewRows.push_back(i.row());
    // With nothing selected the current row is copied instead.
    if (viewRows.empty() && m_view->currentIndex().isValid())
        viewRows.push_back(m_view->currentIndex().row());
    // The selection model lists rows by selection, not from top to bottom, so they are sorted into
    // the order shown.
    std::sort(viewRows.begin(), viewRows.end());
    const std::vector<int> cols = visibleColumns();
    QStringList lines;
    if (withCaptions)
        lines << visibleCaptions().join('\t');
    for (int vr : viewRows) {
        const int row = m_model->dataRow(vr);
        if (row < 0)
            continue;
        QStringList cells;
        for (int c : cols)
            cells << m_model->displayText(row, c);
        lines << cells.join('\t');
    }
    return lines.isEmpty() ? QString() : lines.join('\n') + '\n';
}

void DataGrid::copyToClipboard(bool withCaptions)
{
    QApplication::clipboard()->setText(selectedText(withCaptions));
}

// --- cursor and keys ---

void DataGrid::syncFromDataSet()
{
    // The move came from the grid itself and the DataSet is only answering it.
    if (m_syncing)
        return;
    // A row inside a folded group, or no row at all, has no place in the view; the cursor then
    // stays where it is.
    const int vr = m_model->viewRow(m_ds->isActive() ? m_ds->currentRow() : -1);
    if (vr < 0)
        return;
    const QModelIndex cur = m_view->currentIndex();
    if (cur.isValid() && cur.row() == vr)
        return;
    m_syncing = true;
    // The column is kept when the row changes under the cursor; the first visible column is taken
    // only when there was no current cell.
    int col = cur.isValid() ? cur.column() : -1;
    if (col < 0) {
        const std::vector<int> cols = visibleColumns();
        col = cols.empty() ? 0 : cols.front();
    }
    m_view->selectionModel()->setCurrentIndex(m_model->index(vr, col),
                                              kSelectRow);
    m_syncing = false;
}

// Takes a move of the view's cursor to the DataSet. Moves within one row are ignored, and so are
// rows without a data row, so standing on a group row leaves the DataSet where it was.
void DataGrid::onCurrentChanged(const QModelIndex &cur, const QModelIndex &prev)
{
    if (m_syncing || !cur.isValid() || (prev.isValid() && prev.row() == cur.row()))
        return;
    const int row = m_model->dataRow(cur.row());
    if (row < 0 || !m_ds->isActive() || m_ds->currentRow() == row)
        return;
    m_syncing = true;
    try {
        m_ds->moveTo(row); // posts the row being left
    } catch (const dbaccess::DbError &e) {
        // Has to be cleared before the queued syncFromDataSet runs, since that does nothing while
        // the flag is set. By now the view already stands on the new row and the DataSet still on
        // the old one.
        m_syncing = false;
        reportError(e.text());
        // The post was refused: stay on the row being edited.
        QTimer::singleShot(0, this, [this] { syncFromDataSet(); });
        return;
    }
    m_syncing = false;
}

// Takes a data row, not a view row, and does nothing when the row or field is not in the view.
// Setting the current index runs onCurrentChanged, so the DataSet follows to that row.
void DataGrid::focusCell(int row, const QString &field)
{
    const int vr = m_model->viewRow(row);
    const int c = m_model->columnOf(field);
    if (vr < 0 || c < 0)
        return;
    m_view->setFocus();
    m_view->selectionModel()->setCurrentIndex(m_model->index(vr, c),
                                              kSelectRow);
}

// With a target, typed characters no longer open a cell editor, and eventFilter sends them to the
// target; double click and the edit key still open one. A null target restores the constructor's
// triggers.
void DataGrid::setTypingTarget(QWidget *target)
{
    m_typingTarget = target;
    m_view->setEditTriggers(target ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                   : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                         | QAbstractItemView::AnyKeyPressed
                                         | QAbstractItemView::SelectedClicked);
}

bool DataGrid::isEditingCell() const
{
    return m_delegate->openEditor() != nullptr;
}

// The result tells whether an editor was open, not whether its value was accepted.
bool DataGrid::commitEditor()
{
    if (!m_delegate->openEditor())
        return false;
    m_delegate->commitEditor();
    return true;
}

// In shown order. When no visible column is marked as a tab stop, all visible columns serve.
std::vector<int> DataGrid::tabStopColumns() const
{
    std::vector<int> out;
    for (int c : visibleColumns())
        if (m_model->columns()[size_t(c)].tabStop)
            out.push_back(c);
    return out.empty() ? visibleColumns() : out;
}

// Screens check a row from its summaries (a total that must not be passed): an entered value has to
// be summed before the cursor leaves the row. False when the screen's check took the row away.
bool DataGrid::flushSummaries(const QPersistentModelIndex &keep)
{
    // recalcSummaries emits summariesChanged directly, so a screen's check has run by the time it
    // returns. If the check removed the row, the persistent index has become invalid.
    if (m_summaryPending)
        recalcSummaries();
    return keep.isValid();
}

// Moves right to the next tab stop, or finishes the row and goes on to the next. With columns
// shown as 2, 0, 1 and stops at 2 and 1, Enter in 2 skips 0 and lands in 1; Enter in 1 finishes
// the row.
void DataGrid::moveToNextCell(const QModelIndex &idx)
{
    const std::vector<int> cols = tabStopColumns();
    if (cols.empty())
        return;
    // The next tab stop to the right, in the order the columns are shown.
    const std::vector<int> shown = visibleColumns();
    auto at = std::find(shown.begin(), shown.end(), idx.column());
    if (at != shown.end())
        for (auto it = at + 1; it != shown.end(); ++it)
            if (std::find(cols.begin(), cols.end(), *it) != cols.end()) {
                m_view->selectionModel()->setCurrentIndex(m_model->index(idx.row(), *it), kSelectRow);
                return;
            }
    // The row is done.
    const int first = cols.front();
    // Reaching the end of the new-item row with no record started leaves nothing to post, so the
    // cursor returns to its first stop.
    if (m_model->rowKind(idx.row()) == DataSetModel::NewItemRow) {
        m_view->selectionModel()->setCurrentIndex(m_model->index(idx.row(), first), kSelectRow);
        return;
    }
    int vr = idx.row();
    const int row = m_model->dataRow(vr);
    // Posts only when the DataSet is editing this very row; otherwise the cursor just moves on.
    if (row >= 0 && m_ds->isActive() && m_ds->isEditing() && m_ds->currentRow() == row) {
        if (m_ds->state() == dataset::State::Insert && !m_ds->isModified()) {
            // Nothing typed into the new row yet: back to its start, nothing to overwrite there.
            m_view->selectionModel()->setCurrentIndex(m_model->index(vr, first), kSelectRow);
            return;
        }
        try {
            // A refused post returns before the cursor moves, so the user stays on the cell with
            // the values still in edit.
            m_ds->post();
        } catch (const dbaccess::DbError &e) {
            reportError(e.text());
            return;
        }
        // A negative result means that the row is no longer in the view, so there is no next row
        // to go to from it.
        vr = m_model->viewRow(row); // a posted row may move (grouping)
        if (vr < 0)
            return;
    }
    if (vr + 1 < m_model->rowCount()) {
        m_view->selectionModel()->setCurrentIndex(m_model->index(vr + 1, first), kSelectRow);
        return;
    }
    // Starting a new row needs m_autoAppend, a writable grid and an active DataSet.
    if (!m_autoAppend || m_model->isReadOnly() || !m_ds->isActive())
        return; // the last cell of the last row: the cursor stays
    try {
        m_ds->append();
    } catch (const dbaccess::DbError &e) {
        reportError(e.text());
        return;
    }
    // append has made the new record current, so its number is read from the DataSet rather than
    // worked out from the view.
    focusCell(m_ds->currentRow(), m_model->columns()[size_t(first)].field);
}

// Starts a new row from the last one and keeps the cursor in the same column. The order matters:
// commit the open editor, bring the sums up to date, post the row, then append.
void DataGrid::appendBelow(const QModelIndex &idx)
{
    const QString field = m_model->columns()[size_t(idx.column())].field;
    // Committing and summing can move or remove rows, which a plain QModelIndex would not survive.
    const QPersistentModelIndex keep(idx);
    m_delegate->commitEditor();
    if (!flushSummaries(keep))
        return;
    const int row = m_model->dataRow(keep.row());
    if (row < 0)
        return;
    try {
        if (m_ds->currentRow() != row)
            m_ds->moveTo(row);
        if (m_ds->state() == dataset::State::Insert && !m_ds->isModified())
            return; // a new row nobody has typed into gets no second one
        // Posted before appending, so that a refused row raises its error while it is still
        // current and no new row is added.
        m_ds->post();
        m_ds->append();
    } catch (const dbaccess::DbError &e) {
        reportError(e.text());
        return;
    }
    focusCell(m_ds->currentRow(), field);
}

// Tries its steps in order: the sums are brought up to date, m_onEnter may take the key over,
// m_enterPosts saves the row and stays, and otherwise the cursor goes to the next cell.
void DataGrid::handleEnter(const QModelIndex &given, const QString &text)
{
    QModelIndex idx = given;
    // A cell typed into the new-item row has become a row of its own.
    if (m_model->rowKind(idx.row()) == DataSetModel::NewItemRow && m_ds->isActive()
        && m_ds->state() == dataset::State::Insert) {
        const int vr = m_model->viewRow(m_ds->currentRow());
        if (vr >= 0)
            idx = m_model->index(vr, idx.column());
    }
    // Summing lets the screen's check change the rows, so the index is held persistently and read
    // back afterwards.
    const QPersistentModelIndex keep(idx);
    if (!flushSummaries(keep))
        return;
    idx = keep;
    if (m_onEnter) {
        const int row = m_model->dataRow(idx.row());
        const bool newItem = m_model->rowKind(idx.row()) == DataSetModel::NewItemRow;
        // For a data row the handler gets its number, for the new-item row the DataSet's current
        // row, and -1 for any other kind. Returning true means that Enter has been dealt with.
        const int r = row >= 0 ? row : (newItem ? m_ds->currentRow() : -1);
        if (m_onEnter(r, m_model->columns()[size_t(idx.column())].field, text))
            return;
    }
    if (m_enterPosts) {
        const int row = m_model->dataRow(idx.row());
        const QString field = m_model->columns()[size_t(idx.column())].field;
        // A negative row is let through because the record being edited may have been typed into
        // the new-item row.
        if (m_ds->isActive() && m_ds->isEditing() && (row < 0 || m_ds->currentRow() == row)) {
            try {
                if (m_ds->isModified())
                    m_ds->post();
                else
                    m_ds->cancel(); // nothing typed: nothing to save
            } catch (const dbaccess::DbError &e) {
                reportError(e.text());
                return;
            }
        }
        // Emitted also when there was nothing to save, so a screen can rely on it for each Enter
        // here except one whose post was refused. The row is negative on the new-item row.
        emit enterPosted(row, field);
        return;
    }
    moveToNextCell(idx);
}

// Catches keys before the view acts on them; returning true swallows the key. The order of the
// tests counts, since copy, Delete and Down are taken before typed text is sent to the typing
// target.
bool DataGrid::eventFilter(QObject *obj, QEvent *ev)
{
    if (obj == m_view && ev->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(ev);
        if (k->matches(QKeySequence::Copy)) {
            copyToClipboard();
            return true;
        }
        if (k->key() == Qt::Key_Delete && k->modifiers() == Qt::NoModifier) {
            const int row = m_model->dataRow(m_view->currentIndex().row());
            // The confirmation is asked last, so the user is not bothered for a read-only grid or
            // a group row. With no m_confirmDelete set nothing is deleted, though the key is still
            // swallowed.
            if (m_confirmDelete && !m_model->isReadOnly() && row >= 0 && m_confirmDelete()) {
                try {
                    // deleteRecord works on the DataSet's current record, so the DataSet is first
                    // brought to the row under the cursor.
                    if (m_ds->currentRow() != row)
                        m_ds->moveTo(row);
                    m_ds->deleteRecord();
                } catch (const dbaccess::DbError &e) {
                    reportError(e.text());
                }
            }
            return true;
        }
        // Down on the last row starts a new one. It also arrives from a text cell's editor, which
        // leaves Up and Down to the view.
        if (k->key() == Qt::Key_Down && !(k->modifiers() & ~Qt::KeypadModifier) && m_autoAppend
            && !m_model->isReadOnly() && m_ds->isActive()) {
            // Only a data row at the very end of the view starts a new one; Down anywhere else is
            // left to the view.
            const QModelIndex idx = m_view->currentIndex();
            if (idx.isValid() && idx.row() == m_model->rowCount() - 1
                && m_model->rowKind(idx.row()) == DataSetModel::DataRow) {
                appendBelow(idx);
                return true;
            }
        }
        // Typed text goes to the screen's scan field: a cell is no place for a scan.
        if (m_typingTarget && !k->text().isEmpty() && k->text().at(0).isPrint()
            && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // The focus moves first, so the characters that follow go straight to the target; the
            // first one is handed over as a copy of the event, delivered before sendEvent returns.
            m_typingTarget->setFocus(Qt::OtherFocusReason);
            QKeyEvent copy(k->type(), k->key(), k->modifiers(), k->text(), k->isAutoRepeat(), k->count());
            QApplication::sendEvent(m_typingTarget, &copy);
            return true;
        }
        // Other keys reach the view itself only when no cell editor has the focus.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            const QModelIndex idx = m_view->currentIndex();
            if (idx.isValid()) {
                // Enter on a group row folds or unfolds it, as a click does.
                if (m_model->rowKind(idx.row()) == DataSetModel::GroupRow) {
                    m_model->toggleGroup(idx.row());
                    return true;
                }
                handleEnter(idx, idx.data(Qt::DisplayRole).toString());
                return true;
            }
        }
    }
    // The label is not in a layout, so it is fitted to the viewport's new width here. The event
    // itself is passed on.
    if (obj == m_view->viewport() && ev->type() == QEvent::Resize)
        updateEmptyText();
    return QWidget::eventFilter(obj, ev);
}

} // namespace widgets
