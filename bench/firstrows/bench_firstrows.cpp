// The first screen of a million-row list, against its baseline in the same run:
//  - open() of a DataSet fetching in slices to the first screen painted in a DataGrid, against the
//    bare dbaccess fetch of the same first rows (prepare and execute included in both);
//  - the same first screen when open() reads every row, the way lists opened before;
//  - the whole list arriving in slices from the event loop, against the bare fetch of every row,
//    and the longest time the event loop went without a turn meanwhile.

#include "testsupport.h"
#include "../benchrows.h"

#include "widgets/datagrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

static int kRows = 1000000;
static const int kFirst = 200;  // more than a screen of rows
static const char *kSelect = "select ID, NAZIV, VREDNOST, VREME from BENCH_ROWS order by ID";

static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

static double bareFetch(dbaccess::Connection &con, int limit)
{
    QElapsedTimer t;
    t.start();
    dbaccess::Query q(con, kSelect);
    q.open();
    std::vector<dbaccess::Value> row;
    int n = 0;
    while ((limit < 0 || n < limit) && q.next()) {
        q.fetchRow(row);
        ++n;
    }
    const double ms = t.nsecsElapsed() / 1e6;
    if (n != (limit < 0 ? kRows : limit))
        std::fprintf(stderr, "bare fetch read %d rows\n", n);
    return ms;
}

struct Sliced
{
    double firstScreenMs = 0;
    double allMs = 0;
    double stallMs = 0;
};

// open() to the first screen painted; with `wait`, on to the last row in.
static Sliced slicedOpen(dbaccess::Connection &con, int firstRows, bool wait)
{
    dataset::DataSet ds(&con, kSelect);
    ds.setFetchInSlices(firstRows);
    widgets::DataGrid g(&ds, "cxGrid");
    g.resize(800, 600);
    g.show();
    QCoreApplication::processEvents();
    Sliced r;
    QElapsedTimer t;
    t.start();
    ds.open();
    g.view()->viewport()->repaint();
    r.firstScreenMs = t.nsecsElapsed() / 1e6;
    if (g.view()->rowAt(g.view()->viewport()->height() - 1) < 10)
        std::fprintf(stderr, "first screen shows too few rows\n");
    if (!wait)
        return r;
    // A heartbeat timer measures how long the event loop went without a turn.
    QElapsedTimer beat;
    beat.start();
    QTimer heart;
    heart.setInterval(0);
    QObject::connect(&heart, &QTimer::timeout, [&] {
        r.stallMs = std::max(r.stallMs, beat.nsecsElapsed() / 1e6);
        beat.restart();
    });
    heart.start();
    QEventLoop loop;
    QObject::connect(&ds, &dataset::DataSet::fetchFinished, &loop, &QEventLoop::quit);
    if (ds.isFetching())
        loop.exec();
    r.allMs = t.nsecsElapsed() / 1e6;
    if (ds.recordCount() != kRows)
        std::fprintf(stderr, "sliced fetch read %d rows\n", ds.recordCount());
    return r;
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (app.arguments().contains("--small"))
        kRows /= 10;
    testsupport::TestDb db(testsupport::TestDb::Empty);
    bench::createBenchRows(db.connection(), kRows);

    dbaccess::Connection con;
    con.connect(db.config());
    bareFetch(con, -1); // warm the page cache and the engine

    std::vector<double> bareFirst, first, whole;
    for (int i = 0; i < 7; ++i) {
        bareFirst.push_back(bareFetch(con, kFirst));
        first.push_back(slicedOpen(con, kFirst, false).firstScreenMs);
    }
    for (int i = 0; i < 3; ++i)
        whole.push_back(slicedOpen(con, 0, false).firstScreenMs);
    std::vector<double> bareAll, all, stall;
    for (int i = 0; i < 3; ++i) {
        bareAll.push_back(bareFetch(con, -1));
        const Sliced s = slicedOpen(con, kFirst, true);
        all.push_back(s.allMs);
        stall.push_back(s.stallMs);
    }
    const double tbf = median(bareFirst), tf = median(first), tw = median(whole);
    const double tba = median(bareAll), ta = median(all);
    std::printf("%d rows, first %d: bare first rows %.1f ms, first screen %.1f ms (every row read in "
                "open: %.1f ms); bare fetch %.0f ms, all rows in slices %.0f ms, longest stall %.1f ms\n",
                kRows, kFirst, tbf, tf, tw, tba, ta, *std::max_element(stall.begin(), stall.end()));
    std::printf("RATIO first_screen_vs_bare_first_rows %.3f\n", tf / tbf);
    std::printf("RATIO first_screen_whole_open_vs_sliced %.3f\n", tw / tf);
    std::printf("RATIO sliced_all_rows_vs_bare_fetch %.3f\n", ta / tba);
    std::printf("RATE first_screen %.1f ms\n", tf);
    std::printf("RATE bare_first_rows %.1f ms\n", tbf);
    std::printf("RATE longest_event_loop_stall %.1f ms\n", *std::max_element(stall.begin(), stall.end()));
    return 0;
}
