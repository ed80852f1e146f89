// A DataSet's memory per row against the same values held in plain column vectors (an integer, a
// text, a double and a timestamp packed as day and milliseconds), both filled from the same query.
// Heap in use is read from malloc's own counters before and after each fill.
#include "dataset/dataset.h"
#include "testsupport.h"
#include "../benchrows.h"

#include <QCoreApplication>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <vector>

static const int kRows = 1000000;
static const char *kSelect = "select ID, NAZIV, VREDNOST, VREME from BENCH_ROWS";

static long long heapInUse()
{
    const struct mallinfo2 mi = mallinfo2();
    return static_cast<long long>(mi.uordblks + mi.hblkhd); // small blocks plus mmap'd big ones
}

struct Columns
{
    std::vector<qint32> id;
    std::vector<QString> naziv;
    std::vector<double> vrednost;
    std::vector<qint64> vreme; // Julian day << 32 | milliseconds since midnight
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QCoreApplication app(argc, argv);
    testsupport::TestDb db(testsupport::TestDb::Empty);
    bench::createBenchRows(db.connection(), kRows);

    dbaccess::Connection con;
    con.connect(db.config());

    // Each fill measures what stays allocated once the query is gone.
    auto dataSetBytes = [&]() {
        const long long before = heapInUse();
        auto ds = std::make_unique<dataset::DataSet>(&con, kSelect);
        ds->open();
        const long long used = heapInUse() - before;
        if (ds->recordCount() != kRows)
            std::fprintf(stderr, "dataset read %d rows\n", ds->recordCount());
        return used;
    };
    auto columnBytes = [&]() {
        const long long before = heapInUse();
        auto cols = std::make_unique<Columns>();
        {
            dbaccess::Query q(con, kSelect);
            q.open();
            std::vector<dbaccess::Value> row;
            while (q.next()) {
                q.fetchRow(row);
                cols->id.push_back(row[0].toInt());
                cols->naziv.push_back(row[1].toString());
                cols->vrednost.push_back(row[2].toDouble());
                const quint64 day = quint64(row[3].julianDay());
                cols->vreme.push_back(qint64(day << 32 | quint32(row[3].msecsOfDay())));
            }
        }
        const long long used = heapInUse() - before;
        if (int(cols->id.size()) != kRows)
            std::fprintf(stderr, "columns read %zu rows\n", cols->id.size());
        return used;
    };

    // The first round warms the engine's caches, whose growth is not the rows' memory.
    dataSetBytes();
    columnBytes();
    std::vector<long long> d, c;
    for (int i = 0; i < 3; ++i) {
        d.push_back(dataSetBytes());
        c.push_back(columnBytes());
    }
    std::sort(d.begin(), d.end());
    std::sort(c.begin(), c.end());
    const double perRowDs = double(d[1]) / kRows, perRowCols = double(c[1]) / kRows;
    std::printf("dataset %.1f bytes/row, column vectors %.1f bytes/row (%d rows of 4 columns)\n", perRowDs,
                perRowCols, kRows);
    std::printf("RATE dataset_memory %.1f bytes/row\n", perRowDs);
    std::printf("RATE column_vectors_memory %.1f bytes/row\n", perRowCols);
    std::printf("RATIO dataset_memory_vs_column_vectors %.3f\n", perRowDs / perRowCols);
    return 0;
}
