// Grid speed against its baseline in the same run: a million rows opened in a DataGrid and a footer
// summed (the work that grows with the rows), against fetching the same rows through dbaccess alone;
// scrolling end to end in 200 painted stops is a fixed cost whatever the row count, so it is reported
// on its own and kept out of the ratio. The export to a workbook is bench_export's.

#include "testsupport.h"

#include "widgets/datagrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using dbaccess::Value;

// "--small" runs a tenth of the rows, for a quick look while profiling.
static int kGridRows = 1000000;
static const int kRuns = 3;

// Calls fn `runs` times and returns the middle of the sorted wall times in milliseconds: for three
// runs that is index 1. An even count gives the upper of the two middle values, and `runs` must be
// at least 1, since the result is read from the vector unchecked. main passes 1 where it
// interleaves two sides and takes the median itself.
static double medianMs(const std::function<void()> &fn, int runs = kRuns)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        fn();
        t.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

static void fill(testsupport::TestDb &db)
{
    db.exec("create table B_ROWS (ID integer not null primary key, NAZIV varchar(20), "
            "KOLICINA double precision, DATUM timestamp)");
    db.exec(QStringLiteral("execute block as declare i integer = 0; begin "
                           "while (i < %1) do begin "
                           "insert into B_ROWS values (:i, 'naziv ' || :i, :i * 0.5, "
                           "dateadd(:i second to timestamp '2024-01-01 00:00:00')); i = i + 1; end end")
                .arg(kGridRows));
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (QCoreApplication::arguments().contains(QStringLiteral("--small")))
        kGridRows /= 10;
    widgets::setErrorHandler([](const QString &t) { std::fprintf(stderr, "error: %s\n", qPrintable(t)); });

    testsupport::TestDb db(testsupport::TestDb::Empty);
    std::printf("filling %d rows...\n", kGridRows);
    std::fflush(stdout);
    fill(db);
    dbaccess::Connection &con = db.connection();

    // --- grid load against the bare fetch ---
    const QString sql = QStringLiteral("select ID, NAZIV, KOLICINA, DATUM from B_ROWS");
    long long fetched = 0;
    auto fetchAll = [&] {
        dbaccess::Query q(con, sql);
        q.open();
        std::vector<Value> row;
        fetched = 0;
        while (q.next()) {
            q.fetchRow(row);
            ++fetched;
        }
    };

    double openMs = 0, showMs = 0, scrollMs = 0, footerMs = 0;
    double footerSum = 0;
    auto loadGrid = [&] {
        QElapsedTimer t;
        t.start();
        dataset::DataSet ds(&con, sql);
        ds.open();
        openMs = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        widgets::DataGrid grid(&ds, "cxGrid1");
        grid.addColumn("ID", "Id");
        grid.addColumn("NAZIV", "Naziv");
        grid.addColumn("KOLICINA", "Kolicina");
        grid.setColumnFormat("KOLICINA", "###,###,##0.00");
        grid.addColumn("DATUM", "Datum");
        grid.resize(900, 600);
        grid.show();
        QApplication::processEvents();
        showMs = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        // End to end: 200 stops from the first row to the last, each painted.
        QScrollBar *bar = grid.view()->verticalScrollBar();
        for (int i = 0; i <= 200; ++i) {
            bar->setValue(int(qint64(bar->maximum()) * i / 200));
            grid.view()->viewport()->repaint();
        }
        scrollMs = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        const int sum = grid.addFooterSummary("KOLICINA", widgets::SummaryKind::Sum, "###,###,##0.00");
        footerSum = grid.footerValue(sum).toDouble();
        footerMs = double(t.nsecsElapsed()) / 1e6;
    };
    // Interleaved, so both see the same state of the machine.
    std::vector<double> fetchRuns, gridRuns, scrollRuns;
    for (int i = 0; i < kRuns; ++i) {
        fetchRuns.push_back(medianMs(fetchAll, 1));
        medianMs(loadGrid, 1);
        gridRuns.push_back(openMs + showMs + footerMs);
        scrollRuns.push_back(scrollMs);
    }
    std::sort(fetchRuns.begin(), fetchRuns.end());
    std::sort(gridRuns.begin(), gridRuns.end());
    std::sort(scrollRuns.begin(), scrollRuns.end());
    const double fetchMs = fetchRuns[fetchRuns.size() / 2];
    const double gridMs = gridRuns[gridRuns.size() / 2];
    scrollMs = scrollRuns[scrollRuns.size() / 2];
    std::printf("rows %lld, footer sum %.1f\n", fetched, footerSum);
    std::printf("RATE fetch %.0f rows/s\n", fetched / (fetchMs / 1000.0));
    std::printf("RATE dataset_open %.0f rows/s\n", fetched / (openMs / 1000.0));
    std::printf("RATE grid_show %.1f ms\n", showMs);
    std::printf("RATE grid_scroll_200_stops %.1f ms\n", scrollMs);
    std::printf("RATE footer_sum %.0f rows/s\n", fetched / (footerMs / 1000.0));
    std::printf("RATIO grid_load_vs_fetch %.3f\n", gridMs / fetchMs);
    return 0;
}
