// Fetching a million rows into a DataSet against a bare dbaccess cursor over the same query.
#include "dataset/dataset.h"
#include "testsupport.h"
#include "../benchrows.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

static const int kRows = 1000000;
static const char *kSelect = "select ID, NAZIV, VREDNOST, VREME from BENCH_ROWS";

static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int main(int argc, char **argv)
{
    // Without TZ, glibc re-reads /etc/localtime on every local-time conversion (one per timestamp
    // fetched); the program sets it the same way at start-up.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QCoreApplication app(argc, argv);
    testsupport::TestDb db(testsupport::TestDb::Empty);
    bench::createBenchRows(db.connection(), kRows);

    dbaccess::Connection con;
    con.connect(db.config());

    auto bare = [&]() {
        QElapsedTimer t;
        t.start();
        dbaccess::Query q(con, kSelect);
        q.open();
        std::vector<dbaccess::Value> row;
        qint64 n = 0, sum = 0;
        while (q.next()) {
            q.fetchRow(row);
            sum += row[0].toInt();
            ++n;
        }
        if (n != kRows || sum == 0)
            std::fprintf(stderr, "bare fetch read %lld rows\n", static_cast<long long>(n));
        return t.nsecsElapsed() / 1e9;
    };
    auto cached = [&]() {
        QElapsedTimer t;
        t.start();
        dataset::DataSet ds(&con, kSelect);
        ds.open();
        const int n = ds.recordCount();
        const double s = t.nsecsElapsed() / 1e9; // the rows are in memory; freeing them is not fetching
        if (n != kRows)
            std::fprintf(stderr, "dataset read %d rows\n", n);
        return s;
    };

    // The engine's own pace: the cursor moved over every row without reading a value.
    auto cursorOnly = [&]() {
        QElapsedTimer t;
        t.start();
        dbaccess::Query q(con, kSelect);
        q.open();
        int n = 0;
        while (q.next())
            ++n;
        return t.nsecsElapsed() / 1e9;
    };
    bare(); // warm the page cache and the engine
    const double tcur = cursorOnly();
    std::vector<double> b, c;
    for (int i = 0; i < 3; ++i) {
        b.push_back(bare());
        c.push_back(cached());
    }
    const double tb = median(b), tc = median(c);
    std::printf("bare fetch %.3f s, dataset %.3f s (median of 3, %d rows)\n", tb, tc, kRows);
    std::printf("RATIO dataset_vs_bare_fetch %.3f\n", tc / tb);
    std::printf("RATE bare_fetch %.0f rows/s\n", kRows / tb);
    std::printf("RATE dataset_fetch %.0f rows/s\n", kRows / tc);
    std::printf("RATE cursor_only %.0f rows/s\n", kRows / tcur);
    return 0;
}
