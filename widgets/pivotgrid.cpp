/*
 * Keeps a pivot table, its view and its area strips in step with a DataSet and with the chosen
 * layout. Layout and row changes go to m_table and then to invalidate(), which queues one
 * recompute() on the event loop; getters that go through result() compute at once when
 * m_table.isDue(). recompute() resets the model around m_table.compute(), fits the columns, emits
 * recomputed() and starts the background reading that ends in fieldsReady(). m_scheduled and
 * m_reading keep at most one timer of each kind pending.
 */
#include "pivotgrid.h"

#include "format.h"
#include "pivotgrid_areastrip_p.h"
#include "pivotgrid_model_p.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMimeData>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace widgets {

using dbaccess::Value;
using dataset::PivotResult;

PivotGrid::PivotGrid(dataset::DataSet *ds, const QString &objectName, QWidget *parent)
    : QWidget(parent), m_ds(ds),
      m_table(ds, [](const Value &v, const QString &mask) { return formatValue(v, mask); })
{
    setObjectName(objectName);
    // Strips are looked up by the numeric value of their PivotArea, so the areas must stay within
    // 0 to 4; a new area needs a larger vector, an entry in the loop below and a place in the
    // layout.
    m_strips.resize(5, nullptr);
    for (PivotArea a : {PivotArea::Row, PivotArea::Column, PivotArea::Data, PivotArea::Filter,
                        PivotArea::Available})
        m_strips[size_t(a)] = new PivotAreaStrip(this, a, this);

    m_model = new PivotModel(this);
    m_view = new QTableView(this);
    m_view->setObjectName(objectName + QStringLiteral("View"));
    m_view->setModel(m_model);
    // The model supplies header texts as ordinary cells, so the view's own headers are hidden.
    // They still hold the section sizes: the row height set below and the widths set by
    // fitColumns().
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
        connect(m_ds, &dataset::DataSet::rowsReset, this, &PivotGrid::dataChanged);
        connect(m_ds, &dataset::DataSet::rowChanged, this, &PivotGrid::dataChanged);
        connect(m_ds, &dataset::DataSet::rowInserted, this, &PivotGrid::dataChanged);
        connect(m_ds, &dataset::DataSet::rowRemoved, this, &PivotGrid::dataChanged);
        connect(m_ds, &dataset::DataSet::activeChanged, this, &PivotGrid::dataChanged);
        connect(m_ds, &QObject::destroyed, this, &PivotGrid::dataChanged);
    }
}

PivotGrid::~PivotGrid() = default;

const PivotField *PivotGrid::fieldInfo(const QString &field) const
{
    return m_table.fieldInfo(field);
}

void PivotGrid::addField(const QString &field, const QString &caption, PivotArea area, SummaryKind summary,
                         const QString &format)
{
    // A known field is updated through the setters instead of being added twice. That path goes
    // through moveField(), so it emits layoutChanged(), which adding a new field does not.
    if (m_table.fieldInfo(field)) {
        moveField(field, area);
        setSummary(field, summary);
        setFormat(field, format);
        return;
    }
    m_table.addField(field, caption, area, summary, format);
    rebuildStrip(area);
    invalidate();
}

bool PivotGrid::moveField(const QString &field, PivotArea area, int position)
{
    // The old area has to be read before the move, because afterwards areaOf() gives the new one
    // and the strip the field left could not be rebuilt.
    const PivotArea was = m_table.areaOf(field);
    if (!m_table.moveField(field, area, position))
        return false;
    rebuildStrip(was);
    // A move within one area only changes the order, and its strip has already been rebuilt.
    if (area != was)
        rebuildStrip(area);
    invalidate();
    emit layoutChanged();
    return true;
}

void PivotGrid::setSummary(const QString &field, SummaryKind kind)
{
    if (!m_table.fieldInfo(field))
        return;
    m_table.setSummary(field, kind);
    invalidate();
}

void PivotGrid::setFormat(const QString &field, const QString &format)
{
    const PivotField *f = m_table.fieldInfo(field);
    // Setting the mask a field already has costs no recomputation.
    if (!f || f->format == format)
        return;
    m_table.setFormat(field, format);
    invalidate();
}

QStringList PivotGrid::fieldsIn(PivotArea area) const
{
    return m_table.fieldsIn(area);
}

QMimeData *PivotGrid::mimeDataFor(const QString &field) const
{
    auto *mime = new QMimeData;
    // The payload is the pivot's address in decimal, a bar and the field name: field LIST of a
    // pivot at address 4096 gives "4096|LIST". The object has no parent, so the caller must take
    // care of its deletion.
    mime->setData(kMime, QByteArray::number(quintptr(this)) + '|' + field.toUtf8());
    return mime;
}

QWidget *PivotGrid::areaStrip(PivotArea area) const
{
    // Returned as a plain QWidget, since the public header only forward declares PivotAreaStrip.
    return m_strips[size_t(area)];
}

PivotArea PivotGrid::areaOf(const QString &field) const
{
    return m_table.areaOf(field);
}

void PivotGrid::setFilterValues(const QString &field, const QStringList &values)
{
    const PivotField *f = m_table.fieldInfo(field);
    if (!f)
        return;
    m_table.setFilterValues(field, values);
    rebuildStrip(f->area);
    invalidate();
}

QStringList PivotGrid::filterValues(const QString &field) const
{
    return m_table.filterValues(field);
}

QStringList PivotGrid::fieldValues(const QString &field) const
{
    // Asks m_table directly and not through result(), so listing the filter choices does not
    // trigger recompute().
    return const_cast<dataset::PivotTable &>(m_table).fieldValues(field);
}

void PivotGrid::setRowTotalsVisible(bool on)
{
    m_table.setRowTotalsVisible(on);
    invalidate();
}

void PivotGrid::setColumnTotalsVisible(bool on)
{
    m_table.setColumnTotalsVisible(on);
    invalidate();
}

void PivotGrid::rebuildStrip(PivotArea area)
{
    m_strips[size_t(area)]->rebuild();
}

void PivotGrid::dataChanged()
{
    // Row changes must be reported to m_table, not just scheduled: the field values it has read
    // belong to the old rows.
    m_table.rowsChanged();
    invalidate();
}

void PivotGrid::invalidate()
{
    // Changes made in the same turn of the event loop share one timer, so ten addField() calls in
    // a row lead to a single computation.
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before recompute(), so that a slot of recomputed() which changes the layout can
        // schedule the next computation. The isDue() test skips the work when a getter has
        // computed the table in the meantime.
        m_scheduled = false;
        if (m_table.isDue())
            recompute();
    });
}

void PivotGrid::ensureComputed() const
{
    // Runs the computation inside the const getters, so reading a value while a change is pending
    // resets the model and emits recomputed() before the getter returns.
    if (m_table.isDue())
        const_cast<PivotGrid *>(this)->recompute();
}

void PivotGrid::recompute()
{
    // The model reads lastResult() directly, so its row and column counts change during compute();
    // the reset must enclose that call. fitColumns() comes after endReset() because the header
    // only then has the new number of sections.
    m_model->beginReset();
    m_table.compute();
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
    // A reading already queued will serve this computation too.
    if (m_reading)
        return;
    m_reading = true;
    QTimer::singleShot(0, this, [this] {
        m_reading = false;
        if (m_table.isDue())
            return; // the computation to come schedules it again
        constexpr int kSliceRows = 20000;
        // True means that more is left to read, so another slice is queued; false ends the chain
        // and announces it.
        if (m_table.readAhead(kSliceRows)) {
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
    // Both ends are sampled without overlap. With 1000 rows and hr = 2, rows 0 to 101 and 900 to
    // 999 are measured; with 150 rows the second loop starts at 102, so each row is taken once.
    std::vector<int> sample;
    for (int r = 0; r < std::min(rows, hr + kRowsEachEnd); ++r)
        sample.push_back(r);
    for (int r = std::max(hr + kRowsEachEnd, rows - kRowsEachEnd); r < rows; ++r)
        sample.push_back(r);
    int widest = 0;
    std::vector<int> widths(size_t(cols), -1);
    for (int c = 0; c < cols; ++c) {
        // Measures the first 200 and the last 50 columns: of 1000 columns, 200 to 949 are skipped
        // and keep -1. Up to 250 columns, none is skipped.
        if (c >= kColumnsMeasured && c < cols - kColumnsMeasured / 4)
            continue;
        int w = 0;
        for (int r : sample) {
            const QModelIndex idx = m_model->index(r, c);
            const QString t = m_model->data(idx, Qt::DisplayRole).toString();
            if (t.isEmpty())
                continue;
            // PivotModel::data() returns a font only for header and total cells, which are drawn
            // bold and so need the wider metrics.
            const QFontMetrics &fm = m_model->data(idx, Qt::FontRole).isValid() ? bold : plain;
            w = std::max(w, fm.horizontalAdvance(t));
        }
        // The margin is included here, so widest already contains it when it is given to the
        // unmeasured columns. A column without text gets the margin alone.
        widths[size_t(c)] = w + margin;
        widest = std::max(widest, widths[size_t(c)]);
    }
    QHeaderView *header = m_view->horizontalHeader();
    for (int c = 0; c < cols; ++c)
        header->resizeSection(c, widths[size_t(c)] >= 0 ? widths[size_t(c)] : widest);
}

const PivotResult &PivotGrid::result() const
{
    // Callers should read the reference at once: a later change leads to a computation that may
    // replace what it shows.
    ensureComputed();
    return m_table.lastResult();
}

int PivotGrid::rowLevels() const
{
    return result().rowLevels;
}

int PivotGrid::columnLevels() const
{
    return result().columnLevels;
}

QString PivotGrid::rowHeaderText(int row, int level) const
{
    return result().rowHeaderText(row, level);
}

QString PivotGrid::columnHeaderText(int column, int level) const
{
    return result().columnHeaderText(column, level);
}

QString PivotGrid::fieldCaption(const QString &field) const
{
    return m_table.fieldCaption(field);
}

QString PivotGrid::dataCaption(int column) const
{
    return result().dataCaption(column);
}

int PivotGrid::rowCount() const
{
    // Counts table rows only; PivotModel::rowCount() adds the header rows on top, so a row number
    // of the view is larger by headerRows().
    return result().rowCount();
}

int PivotGrid::columnCount() const
{
    return result().columnCount();
}

const std::vector<PivotHeader> &PivotGrid::rowHeaders() const
{
    return result().rowHeaders;
}

const std::vector<PivotHeader> &PivotGrid::columnHeaders() const
{
    return result().columnHeaders;
}

QVariant PivotGrid::cellValue(int row, int column) const
{
    return result().cellValue(row, column);
}

// The table as last computed (the model shows it between its resets).
QString PivotGrid::cellTextAt(int row, int column) const
{
    // Does not call ensureComputed(): the model asks for texts while the view paints, and a model
    // reset in the middle of that would break the view. cellText() is the entry that computes
    // first.
    const PivotResult &r = m_table.lastResult();
    const double *v = r.valueAt(row, column);
    return v ? formatNumber(*v, r.cellFormat(column)) : QString();
}

QString PivotGrid::cellText(int row, int column) const
{
    ensureComputed();
    return cellTextAt(row, column);
}

QString PivotGrid::cellFormat(int column) const
{
    return result().cellFormat(column);
}

QVariant PivotGrid::grandTotal(int dataField) const
{
    return result().grandTotal(dataField);
}

int PivotGrid::findRow(const QStringList &values) const
{
    return result().findRow(values);
}

int PivotGrid::findColumn(const QStringList &values, int dataField) const
{
    return result().findColumn(values, dataField);
}

} // namespace widgets
