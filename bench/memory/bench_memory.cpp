// A DataSet's memory per row against the same values in the packed layout a careful programmer
// would hold them in: the numbers in plain arrays (the timestamp as day and milliseconds), the texts
// in one UTF-8 buffer with an offset per row, a null bit per cell, every array trimmed to its size.
// Both are filled from the same query; heap in use is read from malloc's own counters before and
// after each fill.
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

struct Packed
{
    std::vector<qint32> id;
    std::vector<char> naziv;          // UTF-8, one text after the other
    std::vector<quint32> nazivEnd;    // where each row's text ends in naziv
    std::vector<double> vrednost;
    std::vector<qint64> vreme;        // Julian day << 32 | milliseconds since midnight
    std::vector<bool> nulls[4];

    void trim()
    {
        id.shrink_to_fit();
        naziv.shrink_to_fit();
        nazivEnd.shrink_to_fit();
        vrednost.shrink_to_fit();
        vreme.shrink_to_fit();
        for (auto &n : nulls)
            n.shrink_to_fit();
    }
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
    auto packedBytes = [&]() {
        const long long before = heapInUse();
        auto cols = std::make_unique<Packed>();
        {
            dbaccess::Query q(con, kSelect);
            q.open();
            std::vector<dbaccess::Value> row;
            while (q.next()) {
                q.fetchRow(row);
                for (int i = 0; i < 4; ++i)
                    cols->nulls[i].push_back(row[size_t(i)].isNull());
                cols->id.push_back(row[0].toInt());
                const QByteArray text = row[1].toString().toUtf8();
                cols->naziv.insert(cols->naziv.end(), text.begin(), text.end());
                cols->nazivEnd.push_back(quint32(cols->naziv.size()));
                cols->vrednost.push_back(row[2].toDouble());
                const quint64 day = quint64(row[3].julianDay());
                cols->vreme.push_back(qint64(day << 32 | quint32(row[3].msecsOfDay())));
            }
            cols->trim();
        }
        const long long used = heapInUse() - before;
        if (int(cols->id.size()) != kRows)
            std::fprintf(stderr, "packed layout read %zu rows\n", cols->id.size());
        return used;
    };

    // The first round warms the engine's caches, whose growth is not the rows' memory.
    dataSetBytes();
    packedBytes();
    std::vector<long long> d, c;
    for (int i = 0; i < 3; ++i) {
        d.push_back(dataSetBytes());
        c.push_back(packedBytes());
    }
    std::sort(d.begin(), d.end());
    std::sort(c.begin(), c.end());
    const double perRowDs = double(d[1]) / kRows, perRowPacked = double(c[1]) / kRows;
    std::printf("dataset %.1f bytes/row, packed layout %.1f bytes/row (%d rows of 4 columns)\n", perRowDs,
                perRowPacked, kRows);
    std::printf("RATE dataset_memory %.1f bytes/row\n", perRowDs);
    std::printf("RATE packed_layout_memory %.1f bytes/row\n", perRowPacked);
    std::printf("RATIO dataset_memory_vs_packed_layout %.3f\n", perRowDs / perRowPacked);
    return 0;
}
