// Fetching a million rows into a DataSet against a bare dbaccess cursor over the same query, and
// reading every cell of the fetched rows back through DataSet::value (what a grid, a sort or an
// export does) against the same Values built from a packed layout (numbers in arrays, texts in one
// UTF-8 buffer with offsets): the whole row, the text column and the number columns apart, and a
// column of names with letters beyond ASCII.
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
    // Every cell of every row read back as a Value, consumed the way a reader would: the whole row,
    // then the text column alone and the three number columns alone.
    auto access = [&](dataset::DataSet &ds, int part) {
        QElapsedTimer t;
        t.start();
        qint64 sum = 0;
        const int rows = ds.recordCount();
        for (int r = 0; r < rows; ++r) {
            if (part != 1) {
                sum += ds.value(r, 0).toInt();
                sum += qint64(ds.value(r, 2).toDouble());
                sum += ds.value(r, 3).msecsOfDay();
            }
            if (part != 2)
                sum += ds.value(r, 1).toString().size();
        }
        const double s = t.nsecsElapsed() / 1e9;
        if (sum == 0)
            std::fprintf(stderr, "dataset access read nothing\n");
        return s;
    };
    struct Packed
    {
        std::vector<qint32> id;
        std::vector<char> naziv;
        std::vector<quint32> nazivEnd;
        std::vector<double> vrednost;
        std::vector<qint64> vreme;
    } packed;
    {
        dbaccess::Query q(con, kSelect);
        q.open();
        std::vector<dbaccess::Value> row;
        while (q.next()) {
            q.fetchRow(row);
            packed.id.push_back(row[0].toInt());
            const QByteArray text = row[1].toString().toUtf8();
            packed.naziv.insert(packed.naziv.end(), text.begin(), text.end());
            packed.nazivEnd.push_back(quint32(packed.naziv.size()));
            packed.vrednost.push_back(row[2].toDouble());
            packed.vreme.push_back(qint64(quint64(row[3].julianDay()) << 32 | quint32(row[3].msecsOfDay())));
        }
    }
    auto packedAccess = [&](int part) {
        QElapsedTimer t;
        t.start();
        qint64 sum = 0;
        const size_t rows = packed.id.size();
        for (size_t r = 0; r < rows; ++r) {
            if (part != 1) {
                sum += dbaccess::Value(int(packed.id[r])).toInt();
                sum += qint64(dbaccess::Value(packed.vrednost[r]).toDouble());
                const qint64 w = packed.vreme[r];
                sum += dbaccess::Value::timestamp(qint32(w >> 32), int(quint32(quint64(w)))).msecsOfDay();
            }
            if (part != 2) {
                const quint32 from = r ? packed.nazivEnd[r - 1] : 0;
                const char *p = packed.naziv.data() + from;
                const qsizetype n = qsizetype(packed.nazivEnd[r] - from);
                sum += dbaccess::Value(QString::fromUtf8(p, n)).toString().size();
            }
        }
        const double s = t.nsecsElapsed() / 1e9;
        if (sum == 0)
            std::fprintf(stderr, "packed access read nothing\n");
        return s;
    };

    bare(); // warm the page cache and the engine
    const double tcur = cursorOnly();
    std::vector<double> b, c;
    for (int i = 0; i < 3; ++i) {
        b.push_back(bare());
        c.push_back(cached());
    }
    // A text column with letters beyond ASCII (the names of a plant's growers), read the same way:
    // through DataSet::value against QString::fromUtf8 over the packed bytes.
    con.execute("create table BENCH_NAMES (ID integer not null primary key, NAZIV varchar(40))");
    con.execute(QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                               "insert into BENCH_NAMES values (:i, 'Đorđević Šćepan ' || :i); i = i + 1; "
                               "end end").arg(kRows));
    std::vector<double> au, pu, fu, bu;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        {
            dbaccess::Query q(con, "select NAZIV from BENCH_NAMES order by ID");
            q.open();
            std::vector<dbaccess::Value> row;
            qint64 n = 0;
            while (q.next()) {
                q.fetchRow(row);
                n += row[0].toString().size();
            }
            if (n == 0)
                std::fprintf(stderr, "bare fetch read nothing\n");
        }
        bu.push_back(t.nsecsElapsed() / 1e9);
        t.restart();
        dataset::DataSet ds(&con, "select NAZIV from BENCH_NAMES order by ID");
        ds.open();
        fu.push_back(t.nsecsElapsed() / 1e9);
    }
    {
        dataset::DataSet ds(&con, "select NAZIV from BENCH_NAMES order by ID");
        ds.open();
        std::vector<char> bytes;
        std::vector<quint32> ends;
        for (int r = 0; r < ds.recordCount(); ++r) {
            const QByteArray u8 = ds.value(r, 0).toString().toUtf8();
            bytes.insert(bytes.end(), u8.begin(), u8.end());
            ends.push_back(quint32(bytes.size()));
        }
        auto names = [&]() {
            QElapsedTimer t;
            t.start();
            qint64 sum = 0;
            for (int r = 0; r < ds.recordCount(); ++r)
                sum += ds.value(r, 0).toString().size();
            const double s = t.nsecsElapsed() / 1e9;
            if (sum == 0)
                std::fprintf(stderr, "dataset access read nothing\n");
            return s;
        };
        auto packedNames = [&]() {
            QElapsedTimer t;
            t.start();
            qint64 sum = 0;
            for (size_t r = 0; r < ends.size(); ++r) {
                const quint32 from = r ? ends[r - 1] : 0;
                const qsizetype n = qsizetype(ends[r] - from);
                sum += dbaccess::Value(QString::fromUtf8(bytes.data() + from, n)).toString().size();
            }
            const double s = t.nsecsElapsed() / 1e9;
            if (sum == 0)
                std::fprintf(stderr, "packed access read nothing\n");
            return s;
        };
        names();
        packedNames();
        for (int i = 0; i < 5; ++i) {
            au.push_back(names());
            pu.push_back(packedNames());
        }
    }

    // part 0: every cell, 1: the text column, 2: the number columns.
    std::vector<double> a[3], p[3];
    {
        dataset::DataSet ds(&con, kSelect);
        ds.open();
        access(ds, 0);
        packedAccess(0);
        for (int i = 0; i < 5; ++i)
            for (int part = 0; part < 3; ++part) {
                a[part].push_back(access(ds, part));
                p[part].push_back(packedAccess(part));
            }
    }
    const double tb = median(b), tc = median(c);
    std::printf("bare fetch %.3f s, dataset %.3f s (median of 3, %d rows)\n", tb, tc, kRows);
    std::printf("RATIO dataset_vs_bare_fetch %.3f\n", tc / tb);
    std::printf("RATE bare_fetch %.0f rows/s\n", kRows / tb);
    std::printf("RATE dataset_fetch %.0f rows/s\n", kRows / tc);
    std::printf("RATE cursor_only %.0f rows/s\n", kRows / tcur);
    const char *names[3] = {"", "_text", "_number"};
    const double cells[3] = {4.0 * kRows, 1.0 * kRows, 3.0 * kRows};
    for (int part = 0; part < 3; ++part) {
        const double ta = median(a[part]) * 1e9 / cells[part], tp = median(p[part]) * 1e9 / cells[part];
        std::printf("dataset access%s %.1f ns/cell, packed layout %.1f ns/cell (median of 5, %.0f cells)\n",
                    names[part], ta, tp, cells[part]);
        std::printf("RATE dataset_access%s %.1f ns/cell\n", names[part], ta);
        std::printf("RATIO dataset_access%s_vs_packed_layout %.3f\n", names[part], ta / tp);
    }
    {
        const double ta = median(au) * 1e9 / kRows, tp = median(pu) * 1e9 / kRows;
        std::printf("dataset access_text_utf8 %.1f ns/cell, packed layout %.1f ns/cell (median of 5, %d cells)\n",
                    ta, tp, kRows);
        std::printf("RATE dataset_access_text_utf8 %.1f ns/cell\n", ta);
        std::printf("RATIO dataset_access_text_utf8_vs_packed_layout %.3f\n", ta / tp);
        std::printf("names: bare fetch %.3f s, dataset %.3f s (median of 3)\n", median(bu), median(fu));
        std::printf("RATIO dataset_vs_bare_fetch_names %.3f\n", median(fu) / median(bu));
    }
    return 0;
}
