/*
 * Draws a bar or line chart from the rows of a data set or the cells of a pivot grid, or a control
 * chart from values handed in ready. One source is active at a time: each source setter drops the
 * earlier connections and flags, stores its own and calls refresh(), which picks the builder. The
 * first two builders turn their source into equally shaped lists for setSeries(), while the
 * control chart adds its series itself. Every build starts from an emptied chart and also fills
 * m_categories, m_names and m_values, from which most read-back methods answer.
 */
#include "chart.h"

#include "dataset/dataset.h"
#include "format.h"
#include "pivotgrid.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QScatterSeries>
#include <QTimer>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

namespace widgets {

using dbaccess::Type;

ChartView::ChartView(const QString &objectName, QWidget *parent) : QChartView(new QChart, parent)
{
    setObjectName(objectName);
    setRenderHint(QPainter::Antialiasing);
    chart()->legend()->setVisible(true);
    chart()->legend()->setAlignment(Qt::AlignBottom);
}

// Cuts the connections while the members their handlers use still exist; QObject's own
// disconnecting comes only in the base destructor, after those members are gone.
ChartView::~ChartView()
{
    for (const auto &c : m_conns)
        disconnect(c);
}

// The kind is read in setSeries() only, so a control chart is rebuilt here but looks the same.
void ChartView::setKind(Kind k)
{
    m_kind = k;
    refresh();
}

// The title belongs to the chart itself, which rebuilds leave in place, so no refresh is needed.
void ChartView::setTitle(const QString &title)
{
    m_title = title;
    chart()->setTitle(title);
}

// Each rebuild deletes the axes and makes new ones, so the titles are kept in members and reach
// the chart through a refresh.
void ChartView::setAxisTitles(const QString &x, const QString &y)
{
    m_xTitle = x;
    m_yTitle = y;
    refresh();
}

// A null or closed data set is allowed: the chart then has the series names but no points. The
// first build runs at once, later changes go through scheduleRefresh().
void ChartView::setDataSet(dataset::DataSet *ds, const QString &xField,
                           const std::vector<SeriesField> &yFields)
{
    for (const auto &c : m_conns)
        disconnect(c);
    m_conns.clear();
    m_pivot = nullptr;
    m_control = false;
    m_ds = ds;
    m_xField = xField;
    m_yFields = yFields;
    if (ds) {
        auto later = [this] { scheduleRefresh(); };
        m_conns.push_back(connect(ds, &dataset::DataSet::rowsReset, this, later));
        m_conns.push_back(connect(ds, &dataset::DataSet::rowChanged, this, later));
        m_conns.push_back(connect(ds, &dataset::DataSet::rowInserted, this, later));
        m_conns.push_back(connect(ds, &dataset::DataSet::rowRemoved, this, later));
        m_conns.push_back(connect(ds, &dataset::DataSet::activeChanged, this, later));
    }
    refresh();
}

// Only charts of a data set use the group field. It survives a change of source, so an empty name
// has to be set to end the grouping.
void ChartView::setGroupField(const QString &field)
{
    m_groupField = field;
    refresh();
}

// Qt::Horizontal makes each pivot column a series with the rows as categories, any other value the
// reverse. dataField selects the columns that belong to one measure.
void ChartView::setPivot(PivotGrid *pivot, Qt::Orientation seriesFrom, int dataField)
{
    for (const auto &c : m_conns)
        disconnect(c);
    m_conns.clear();
    m_ds = nullptr;
    m_control = false;
    m_pivot = pivot;
    m_pivotSeries = seriesFrom;
    m_pivotData = dataField;
    if (pivot)
        m_conns.push_back(connect(pivot, &PivotGrid::recomputed, this, [this] { scheduleRefresh(); }));
    refresh();
}

// Folds a burst of change signals into one rebuild, run when control returns to the event loop; a
// hundred inserted rows cost one refresh. With this view as its context, the timer does nothing
// once the view is destroyed.
void ChartView::scheduleRefresh()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so that a change signalled during it can schedule another.
        m_scheduled = false;
        refresh();
    });
}

// With neither a control chart nor a pivot set, the data set builder runs; it also copes with
// having no data set.
void ChartView::refresh()
{
    if (m_control)
        buildControlChart();
    else if (m_pivot)
        buildFromPivot();
    else
        buildFromDataSet();
}

// Builds pts[s][k] and present[s][k] for series s and the row drawn at place k. The two lists must
// keep the same shape, because setSeries() reads them with the same indexes.
void ChartView::buildFromDataSet()
{
    QStringList cats, names;
    std::vector<std::vector<std::pair<double, double>>> pts;
    std::vector<std::vector<char>> present;
    bool numericX = false;
    dataset::DataSet *ds = m_ds;
    if (ds && ds->isActive()) {
        const int xi = ds->fieldIndex(m_xField);
        if (xi >= 0) {
            const Type t = ds->fieldDef(xi).type;
            numericX = t == Type::SmallInt || t == Type::Integer || t == Type::BigInt || t == Type::Decimal
                       || t == Type::Double;
        }
        // A missing field keeps its place as -1 and becomes a series without values, so names, pts
        // and present stay aligned with m_yFields.
        std::vector<int> yi;
        for (const auto &[field, caption] : m_yFields) {
            const int i = ds->fieldIndex(field);
            yi.push_back(i);
            names << (!caption.isEmpty() ? caption : i >= 0 ? ds->field(i).displayLabel() : field);
        }
        pts.resize(yi.size());
        present.resize(yi.size());
        const int n = ds->recordCount();
        // Sorting this list of row numbers leaves the data set's own order and current row alone.
        std::vector<int> rowOrder(size_t(std::max(n, 0)));
        for (int r = 0; r < n; ++r)
            rowOrder[size_t(r)] = r;
        const int gi = m_groupField.isEmpty() ? -1 : ds->fieldIndex(m_groupField);
        std::vector<QString> groupText;
        if (gi >= 0) {
            groupText.resize(rowOrder.size());
            for (int r = 0; r < n; ++r)
                groupText[size_t(r)] = formatValue(ds->value(r, gi), ds->fieldDef(gi).displayFormat);
            // The stable sort keeps the data set's order inside a group: rows 0, 1, 2 in groups B,
            // A, B are drawn as 1, 0, 2.
            std::stable_sort(rowOrder.begin(), rowOrder.end(), [&](int a, int b) {
                return QString::localeAwareCompare(groupText[size_t(a)], groupText[size_t(b)]) < 0;
            });
        }
        if (gi >= 0)
            numericX = false; // grouped rows are drawn in their new order
        for (size_t k = 0; k < rowOrder.size(); ++k) {
            const int r = rowOrder[k];
            const dbaccess::Value xv = xi >= 0 ? ds->value(r, xi) : dbaccess::Value();
            // Without an X field the text is the row's number in the data set, not its drawn
            // place: row 1 of group A moved to the front reads "A / 2".
            QString cat = xi >= 0 ? formatValue(xv, ds->fieldDef(xi).displayFormat) : QString::number(r + 1);
            if (gi >= 0)
                cat = groupText[size_t(r)] + QStringLiteral(" / ") + cat;
            cats << cat;
            const double x = numericX && !xv.isNull() ? xv.toDouble() : double(k + 1);
            for (size_t s = 0; s < yi.size(); ++s) {
                const dbaccess::Value v = yi[s] >= 0 ? ds->value(r, yi[s]) : dbaccess::Value();
                // A value that is no finite number is drawn as an empty one.
                const bool has = !v.isNull() && std::isfinite(v.toDouble());
                // An empty value still takes a place, as 0, so that bars stay under their
                // categories; present tells it from a real zero.
                pts[s].push_back({x, has ? v.toDouble() : 0.0});
                present[s].push_back(has);
            }
        }
    } else {
        for (const auto &[field, caption] : m_yFields)
            names << (caption.isEmpty() ? field : caption);
        pts.resize(m_yFields.size());
        present.resize(m_yFields.size());
    }
    setSeries(cats, names, pts, present, numericX);
}

// Uses the grid's headers and cells as last computed. Points stand at 1, 2, 3 and so on, since
// pivot headers are texts and give no numeric X.
void ChartView::buildFromPivot()
{
    PivotGrid *p = m_pivot;
    const auto &rows = p->rowHeaders();
    const auto &cols = p->columnHeaders();
    auto label = [](const PivotHeader &h) {
        return h.total ? PivotGrid::totalCaption(h) : h.values.join(QStringLiteral(" / "));
    };
    // Leaves only; an area without fields has just its grand total, which then stands for it.
    std::vector<int> rs, cs;
    for (int i = 0; i < int(rows.size()); ++i)
        if (!rows[size_t(i)].total)
            rs.push_back(i);
    if (rs.empty())
        for (int i = 0; i < int(rows.size()); ++i)
            if (rows[size_t(i)].values.isEmpty())
                rs.push_back(i);
    // Column headers carry their data field, so the match keeps a single measure; without it
    // values of different measures would be mixed in one chart.
    for (int i = 0; i < int(cols.size()); ++i)
        if (cols[size_t(i)].dataField == m_pivotData && !cols[size_t(i)].total)
            cs.push_back(i);
    if (cs.empty())
        for (int i = 0; i < int(cols.size()); ++i)
            if (cols[size_t(i)].dataField == m_pivotData && cols[size_t(i)].values.isEmpty())
                cs.push_back(i);

    // With three row leaves and two column leaves, Horizontal gives two series of three points,
    // Vertical three series of two.
    const bool byColumn = m_pivotSeries == Qt::Horizontal;
    const std::vector<int> &catIdx = byColumn ? rs : cs;
    const std::vector<int> &serIdx = byColumn ? cs : rs;
    QStringList cats, names;
    for (int i : catIdx)
        cats << label(byColumn ? rows[size_t(i)] : cols[size_t(i)]);
    for (int i : serIdx)
        names << label(byColumn ? cols[size_t(i)] : rows[size_t(i)]);
    std::vector<std::vector<std::pair<double, double>>> pts(serIdx.size());
    std::vector<std::vector<char>> present(serIdx.size());
    for (size_t s = 0; s < serIdx.size(); ++s)
        for (size_t k = 0; k < catIdx.size(); ++k) {
            // cellValue() takes the row first, so the two indexes swap with the orientation.
            const QVariant v = byColumn ? p->cellValue(catIdx[k], serIdx[s])
                                        : p->cellValue(serIdx[s], catIdx[k]);
            const bool has = v.isValid() && std::isfinite(v.toDouble());
            pts[s].push_back({double(k + 1), has ? v.toDouble() : 0.0});
            present[s].push_back(has);
        }
    setSeries(cats, names, pts, present, false);
}

// Replaces all that is drawn. points and present must have one list per series, of equal lengths;
// numericX says that X holds real numbers rather than places.
void ChartView::setSeries(const QStringList &categories, const QStringList &names,
                          const std::vector<std::vector<std::pair<double, double>>> &points,
                          const std::vector<std::vector<char>> &present, bool numericX)
{
    QChart *c = chart();
    c->removeAllSeries();
    // removeAxis() hands the axis back to the caller, so it must be deleted here or every refresh
    // would leak it.
    for (QAbstractAxis *a : c->axes())
        c->removeAxis(a), delete a;
    m_categories = categories;
    m_names = names;
    // Holds what is drawn, which depends on the kind: 5, empty, 7 is kept as 5, 0, 7 for bars but
    // as 5, 7 for lines. In a line chart a point's index therefore need not match its category's.
    m_values.assign(points.size(), {});

    // Starting both at 0 keeps the zero line inside the value axis whatever the data.
    double lo = 0, hi = 0;
    auto *yAxis = new QValueAxis;
    yAxis->setTitleText(m_yTitle);
    if (m_kind == Bar) {
        auto *series = new QBarSeries;
        for (size_t s = 0; s < points.size(); ++s) {
            auto *set = new QBarSet(names.value(int(s)));
            for (const auto &pt : points[s]) {
                *set << pt.second;
                m_values[s].push_back(pt.second);
                lo = std::min(lo, pt.second);
                hi = std::max(hi, pt.second);
            }
            series->append(set);
        }
        c->addSeries(series);
        auto *xAxis = new QBarCategoryAxis;
        xAxis->append(categories);
        xAxis->setTitleText(m_xTitle);
        c->addAxis(xAxis, Qt::AlignBottom);
        c->addAxis(yAxis, Qt::AlignLeft);
        // An axis can be attached only after both it and the series have been added to the chart.
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
    } else {
        auto *xAxis = new QValueAxis;
        xAxis->setTitleText(m_xTitle);
        double xlo = std::numeric_limits<double>::max(), xhi = std::numeric_limits<double>::lowest();
        c->addAxis(xAxis, Qt::AlignBottom);
        c->addAxis(yAxis, Qt::AlignLeft);
        for (size_t s = 0; s < points.size(); ++s) {
            auto *series = new QLineSeries;
            series->setName(names.value(int(s)));
            for (size_t k = 0; k < points[s].size(); ++k) {
                // Leaving the point out makes the line run straight from its left neighbour to its
                // right one; drawing it would pull the line down to 0.
                if (!present[s][k])
                    continue;
                series->append(points[s][k].first, points[s][k].second);
                m_values[s].push_back(points[s][k].second);
                lo = std::min(lo, points[s][k].second);
                hi = std::max(hi, points[s][k].second);
                xlo = std::min(xlo, points[s][k].first);
                xhi = std::max(xhi, points[s][k].first);
            }
            c->addSeries(series);
            series->attachAxis(xAxis);
            series->attachAxis(yAxis);
        }
        // False when no point was drawn, which leaves the axis at its default range. A single
        // point at 3 gets the range 3 to 4, as an axis needs some width.
        if (xlo <= xhi)
            xAxis->setRange(xlo, xhi > xlo ? xhi : xlo + 1);
        if (!numericX)
            xAxis->setLabelFormat(QStringLiteral("%d"));
    }
    // Leaves 5 per cent above the highest value: 0 to 200 becomes 0 to 210. With nothing but
    // zeros, or no data, it is 0 to 1.
    yAxis->setRange(lo, hi > lo ? hi * 1.05 : lo + 1);
}

// Keeps its own copy and connects to nothing, so the chart follows new data only when this is
// called again.
void ChartView::setControlChart(const ControlChartData &chartData)
{
    for (const auto &c : m_conns)
        disconnect(c);
    m_conns.clear();
    m_ds = nullptr;
    m_pivot = nullptr;
    m_control = true;
    m_controlData = chartData;
    refresh();
}

// Point i is drawn at x = i + 1. m_names and m_values get the values first, then one entry per
// limit line, then one per group of marks.
void ChartView::buildControlChart()
{
    const ControlChartData &d = m_controlData;
    QChart *c = chart();
    c->removeAllSeries();
    for (QAbstractAxis *a : c->axes())
        c->removeAxis(a), delete a;
    m_categories = d.labels;
    m_names.clear();
    m_values.clear();

    auto *xAxis = new QValueAxis;
    xAxis->setTitleText(m_xTitle);
    xAxis->setLabelFormat(QStringLiteral("%d"));
    auto *yAxis = new QValueAxis;
    yAxis->setTitleText(m_yTitle);
    c->addAxis(xAxis, Qt::AlignBottom);
    c->addAxis(yAxis, Qt::AlignLeft);
    // Starts inverted so that the axis fits the data without being stretched to zero; if still
    // inverted at the end, nothing finite was found.
    double lo = std::numeric_limits<double>::max(), hi = std::numeric_limits<double>::lowest();
    auto extend = [&](double v) {
        if (std::isfinite(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    };
    auto add = [&](QXYSeries *series, bool inLegend) {
        c->addSeries(series);
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
        // The legend has markers only for a series already in the chart, so hiding them must
        // follow addSeries().
        if (!inLegend)
            for (QLegendMarker *m : c->legend()->markers(series))
                m->setVisible(false);
    };

    auto *values = new QLineSeries;
    values->setName(d.valueName);
    // A value with no neighbours makes no line and would be invisible without its point.
    values->setPointsVisible(true);
    // NaN: the point has no value here (the first moving range), and the line passes over it; an
    // infinity is left out the same way, it has no place on an axis.
    for (size_t i = 0; i < d.values.size(); ++i) {
        if (!std::isfinite(d.values[i]))
            continue;
        values->append(double(i + 1), d.values[i]);
        extend(d.values[i]);
    }
    add(values, true);
    m_names << d.valueName;
    m_values.emplace_back();
    for (double v : d.values)
        if (std::isfinite(v))
            m_values.back().push_back(v);

    // A limit's value spans its point's width; where a point has none the line breaks, and each
    // stretch is a series of its own under the one name in the legend.
    for (const ControlLine &line : d.lines) {
        // Null means that the next finite value opens a new stretch. Limits 5, 5, none, 6 give one
        // part from 0.5 to 2.5 and another from 3.5 to 4.5.
        QLineSeries *part = nullptr;
        bool first = true;
        QPen pen(line.colour, 1.5, line.style);
        for (size_t i = 0; i < line.values.size(); ++i) {
            const double v = line.values[i];
            if (!std::isfinite(v)) {
                part = nullptr;
                continue;
            }
            extend(v);
            if (!part) {
                part = new QLineSeries;
                part->setName(line.name);
                part->setPen(pen);
                add(part, first);
                first = false;
            }
            part->append(double(i) + 0.5, v);
            part->append(double(i) + 1.5, v);
        }
        // One entry per limit however many stretches it has. Its list is kept whole, gaps
        // included, so here an index is the point's index, unlike in the list of values above.
        m_names << line.name;
        m_values.push_back(line.values);
    }

    for (const PointMarks &marks : d.marks) {
        auto *s = new QScatterSeries;
        s->setName(marks.name);
        s->setColor(marks.colour);
        s->setBorderColor(marks.colour);
        s->setMarkerSize(11);
        std::vector<double> v;
        // Marks are zero-based indexes into d.values and take their height from there; one outside
        // the list or on a point without a value is dropped.
        for (int p : marks.points)
            if (p >= 0 && p < int(d.values.size()) && std::isfinite(d.values[size_t(p)])) {
                s->append(double(p + 1), d.values[size_t(p)]);
                v.push_back(d.values[size_t(p)]);
            }
        add(s, true);
        m_names << marks.name;
        m_values.push_back(v);
    }

    // Ticks on the points' numbers, at most about twenty of them.
    const size_t count = std::max<size_t>(d.values.size(), 1);
    // Half a unit on either side leaves room for the limit steps of the first and last points.
    xAxis->setRange(0.5, double(count) + 0.5);
    xAxis->setTickType(QValueAxis::TicksDynamic);
    xAxis->setTickAnchor(1);
    // Whole-number division rounding up: 20 points give a step of 1, 21 give 2, and 45 give 3,
    // with ticks at 1, 4, up to 43.
    xAxis->setTickInterval(double((count + 19) / 20));
    if (lo > hi)
        lo = 0, hi = 1;
    // Values from 10 to 60 get a margin of 4. When all are equal the margin comes from their size:
    // 2 for 40, but the minimum 0.5 for 3.
    const double margin = hi > lo ? (hi - lo) * 0.08 : std::max(std::abs(hi) * 0.05, 0.5);
    yAxis->setRange(lo - margin, hi + margin);
}

// Gives zero-based point indexes, joined when several groups share the name, and an empty list
// when no group has it.
QList<int> ChartView::markedPoints(const QString &marksName) const
{
    // Read back from what is drawn: the scatter series of that name, x being the point number + 1.
    QList<int> out;
    for (QAbstractSeries *s : chart()->series())
        if (auto *scatter = qobject_cast<QScatterSeries *>(s); scatter && scatter->name() == marksName)
            for (const QPointF &p : scatter->points())
                out << int(std::lround(p.x())) - 1;
    return out;
}

QImage ChartView::toImage(const QSize &size)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so the ground is filled before the scene is painted on
    // it.
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The chart laid out at the image's size, then back at the window's.
    const QSizeF old = chart()->size();
    // The layout has to match the source rectangle rendered next, or the picture would show a
    // cropped chart or an empty margin.
    chart()->resize(QSizeF(size));
    scene()->render(&p, QRectF(QPointF(0, 0), QSizeF(size)), QRectF(QPointF(0, 0), QSizeF(size)));
    chart()->resize(old);
    return img;
}

// Counts the logical series, not the chart's own objects, of which a broken limit line has
// several.
int ChartView::seriesCount() const
{
    return int(m_values.size());
}

QStringList ChartView::seriesNames() const
{
    return m_names;
}

// An index outside the range gives 0, the same as a series without points.
int ChartView::pointCount(int series) const
{
    return series >= 0 && series < int(m_values.size()) ? int(m_values[size_t(series)].size()) : 0;
}

// Returns 0 outside the range too, so only pointCount() can tell a missing point from a real zero.
double ChartView::pointValue(int series, int point) const
{
    if (series < 0 || series >= int(m_values.size()) || point < 0
        || point >= int(m_values[size_t(series)].size()))
        return 0;
    return m_values[size_t(series)][size_t(point)];
}

QStringList ChartView::categories() const
{
    return m_categories;
}

} // namespace widgets
