#pragma once
// What the lab report screens share: the report page with its period strip and "Štampaj (F4)",
// "Pregled" reopening a report list with progress and a way to stop, and the four footer rows of the
// sieve-analysis reports with their standard deviation row.

#include "PeriodFilter.h"
#include "dataset/dataset.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QPushButton;
class QTabWidget;
class QVBoxLayout;
class GridMenu;
class TBaseScreen;

namespace widgets {
class DataGrid;
}

namespace labreport {

// The page of a report: a tab with the report's caption, holding the period strip and the print
// button, which prints nothing (a disabled one where printEnabled is false).
struct Page
{
    QTabWidget *tabs = nullptr;
    QWidget *page = nullptr;
    QVBoxLayout *layout = nullptr;
    PeriodFilter *period = nullptr;
    QPushButton *print = nullptr;
};

struct PageDecl
{
    const char *tabsName;
    const char *pageName;
    QString caption;
    PeriodFilter::Names period;
    const char *printName;
    QString printCaption;
    bool printEnabled;
};

Page buildPage(TBaseScreen *screen, const PageDecl &decl, std::function<void()> onPregled);

// A report's list "cdsIzvestaj" on the program's connection; keyFields empty: no key.
void defineReportList(dataset::DataSet &ds, const QString &sql, const QString &keyFields = "ID");

// The grid's pop-up menu "pmExport" with "Export" -> "Excel", attached to the grid.
GridMenu *attachExcelMenu(TBaseScreen *screen, widgets::DataGrid *grid);

// "Pregled": the list reopened for the period (both days included) and the record kind. The reading
// shows a progress window titled title once it takes long; stopping it keeps the rows read so far.
// A failure is shown to the user and leaves the list closed.
void reopen(dataset::DataSet &ds, const QString &title, const QDate &od, const QDate &doDatuma, int kind);

inline const QString kFooterFormat = "###,###,##0.00";

// A banded grid's declaration: bands in order, each over its columns (field, caption).
struct Column
{
    const char *field;
    const char *caption;
};

struct Band
{
    QString caption;
    std::vector<Column> columns;
};

// Adds the bands' columns to the grid in order, each band over its own.
void addBands(widgets::DataGrid *grid, const std::vector<Band> &bands);

// The four footer rows of a sieve-analysis report: "St. devijacija:", "Average:", "Min:", "Max:",
// labelled in one column. The first row shows what its own summaries compute (averages, or sums where
// asked) until update() puts the standard deviation over the listed rows in its place.
class SieveFooter
{
public:
    SieveFooter(widgets::DataGrid *grid, const QString &labelField);

    // A column with the four rows; sumFirst: its first row sums instead of averaging.
    void addColumn(const QString &field, bool sumFirst = false);
    // Columns whose first row becomes their standard deviation.
    void setDeviationColumns(const QStringList &fields) { m_deviation = fields; }

    // Right after "Pregled": with two rows or more the first row of every deviation column is set to
    // 0 and then to its column's deviation; with fewer it shows its summaries. Computed once: a later
    // recalculation of the footer leaves it as set. A failure midway is ignored (what is set stays).
    void update();

private:
    widgets::DataGrid *m_grid;
    QStringList m_deviation;
};

} // namespace labreport
