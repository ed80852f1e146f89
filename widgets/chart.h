#pragma once
// A small chart over Qt Charts: series from a DataSet's rows (one point or category per row) or from
// a pivot table's rows and columns. It redraws when its source changes.
//
//   auto *chart = new widgets::ChartView("cxDijagram", this);
//   chart->setKind(widgets::ChartView::Bar);
//   chart->setDataSet(&cdsStavke, "BROJ_TACNE",
//                     {{"VLAGA_H", "Vlaga po Hearsonu"}, {"VLAGA_M", "Vlaga po Mettleru"}});
//   chart->setAxisTitles("Broj tacne", "Vlaga");
//
// Or a control chart: the values in time order with their centre and limit lines and the points
// marked on them (see ControlChartData).

#include <QChartView>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QStringList>

#include <utility>
#include <vector>

namespace dataset {
class DataSet;
}

namespace widgets {

class PivotGrid;

// A horizontal line of a control chart: one value per point, so a limit can step from point to point
// (NaN where the point has none). Each point's value spans the point's width.
struct ControlLine
{
    QString name;
    std::vector<double> values;
    QColor colour;
    Qt::PenStyle style = Qt::DashLine;
};

// Points drawn over the values with a marker of their own (0-based point numbers).
struct PointMarks
{
    QString name;
    std::vector<int> points;
    QColor colour;
};

struct ControlChartData
{
    QString valueName;           // the values' series
    std::vector<double> values;  // one per point, in time order
    QStringList labels;          // one per point: what the point is (shown as the category)
    std::vector<ControlLine> lines;
    std::vector<PointMarks> marks;
};

class ChartView : public QChartView
{
    Q_OBJECT
public:
    enum Kind { Line, Bar };
    // A y field and its series caption (the field's label when empty).
    using SeriesField = std::pair<QString, QString>;

    explicit ChartView(const QString &objectName, QWidget *parent = nullptr);
    ~ChartView() override;

    void setKind(Kind k);
    Kind kind() const { return m_kind; }
    void setTitle(const QString &title);
    void setAxisTitles(const QString &x, const QString &y);

    // One category (bar) or point (line) per row; x is the category text, or the x value of a line
    // when numeric (the row number otherwise). Empty y values are left out of a line, zero in a bar.
    void setDataSet(dataset::DataSet *ds, const QString &xField, const std::vector<SeriesField> &yFields);
    // Categories grouped by a field: rows ordered by its value (keeping their order within a group),
    // each category captioned "<group> / <x>". Empty: one category per row in the DataSet's order.
    void setGroupField(const QString &field);

    // The pivot's rows as categories and its columns as series (or the other way round), totals left
    // out, for one data field.
    void setPivot(PivotGrid *pivot, Qt::Orientation seriesFrom = Qt::Horizontal, int dataField = 0);

    // Draws a control chart instead of a DataSet's or a pivot's rows.
    void setControlChart(const ControlChartData &chartData);

    void refresh();

    // What is drawn, for checks and the screens.
    int seriesCount() const;
    QStringList seriesNames() const;
    int pointCount(int series) const;
    double pointValue(int series, int point) const;
    QStringList categories() const;
    // The point numbers a mark series holds, by its name (empty when there is no such series).
    QList<int> markedPoints(const QString &marksName) const;
    // The chart drawn into an image of the given size (for printing).
    QImage toImage(const QSize &size);

private:
    void scheduleRefresh();
    void buildFromDataSet();
    void buildFromPivot();
    void buildControlChart();
    void setSeries(const QStringList &categories, const QStringList &names,
                   const std::vector<std::vector<std::pair<double, double>>> &points,
                   const std::vector<std::vector<char>> &present, bool numericX);

    Kind m_kind = Bar;
    QString m_title, m_xTitle, m_yTitle;
    QPointer<dataset::DataSet> m_ds;
    QString m_xField;
    QString m_groupField;
    std::vector<SeriesField> m_yFields;
    QPointer<PivotGrid> m_pivot;
    Qt::Orientation m_pivotSeries = Qt::Horizontal;
    int m_pivotData = 0;
    bool m_control = false;
    ControlChartData m_controlData;
    std::vector<QMetaObject::Connection> m_conns;
    bool m_scheduled = false;

    QStringList m_categories;
    QStringList m_names;
    std::vector<std::vector<double>> m_values;
};

} // namespace widgets
