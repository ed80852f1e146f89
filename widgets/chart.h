#pragma once
// A small chart over Qt Charts: series from a DataSet's rows (one point or category per row) or from
// a pivot table's rows and columns. It redraws when its source changes.
//
//   auto *chart = new widgets::ChartView("cxDijagram", this);
//   chart->setKind(widgets::ChartView::Bar);
//   chart->setDataSet(&cdsStavke, "BROJ_TACNE",
//                     {{"VLAGA_H", "Vlaga po Hearsonu"}, {"VLAGA_M", "Vlaga po Mettleru"}});
//   chart->setAxisTitles("Broj tacne", "Vlaga");

#include <QChartView>
#include <QPointer>
#include <QStringList>

#include <utility>
#include <vector>

namespace dataset {
class DataSet;
}

namespace widgets {

class PivotGrid;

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

    void refresh();

    // What is drawn, for checks and the screens.
    int seriesCount() const;
    QStringList seriesNames() const;
    int pointCount(int series) const;
    double pointValue(int series, int point) const;
    QStringList categories() const;

private:
    void scheduleRefresh();
    void buildFromDataSet();
    void buildFromPivot();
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
    std::vector<QMetaObject::Connection> m_conns;
    bool m_scheduled = false;

    QStringList m_categories;
    QStringList m_names;
    std::vector<std::vector<double>> m_values;
};

} // namespace widgets
