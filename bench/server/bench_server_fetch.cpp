// A million rows fetched over TCP from a private Firebird server: a DataSet and a bare dbaccess cursor
// against isql-fb writing to /dev/null and Qt's own Firebird driver reading the same query.
#include "dataset/dataset.h"
#include "privateserver.h"
#include "testsupport.h"
#include "../benchrows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#ifdef VESK_HAVE_QTSQL
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#endif

#include <algorithm>
#include <cstdio>
#include <vector>

static const int kRows = 1000000;
static const int kRounds = 5;
static const char *kSelect = "select ID, NAZIV, VREDNOST, VREME from BENCH_ROWS";

// Takes its argument by value, so sorting leaves the caller's samples in their order. The vector
// must not be empty; with five rounds it returns index 2, the third smallest, and an even count
// would give the upper of the two middle values.
static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs the callable once and returns seconds; whatever it builds and destroys inside, such as a
// cursor or a data set, is part of the time.
template<typename F>
static double timed(F &&f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e9;
}

int main(int argc, char **argv)
{
    // With TZ unset glibc looks at /etc/localtime again on time conversions, which would weigh on
    // code that handles many timestamps. A TZ already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(testsupport::tmpDir() + "/bench-server-XXXXXX");
    testsupport::PrivateServer srv(dir.path());
    try {
        srv.start();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "no server: %s\n", e.what());
        return 1;
    }
    const QString file = srv.dataDir() + "/bench.fdb";
    const dbaccess::ConnectionConfig cfg = srv.config(file);
    dbaccess::Connection con;
    con.createDatabase(cfg);
    bench::createBenchRows(con, kRows);

    // One row vector serves the whole loop, so this side measures fetching and unpacking without
    // keeping the rows.
    auto bare = [&] {
        dbaccess::Query q(con, kSelect);
        q.open();
        std::vector<dbaccess::Value> row;
        while (q.next())
            q.fetchRow(row);
    };
    // A wrong row count is reported on stderr but does not stop the run, so look there before
    // believing the ratios.
    auto cached = [&] {
        dataset::DataSet ds(&con, kSelect);
        ds.open();
        if (ds.recordCount() != kRows)
            std::fprintf(stderr, "dataset read %d rows\n", ds.recordCount());
    };
    // The measured time covers starting the process, attaching and formatting the text as well as
    // the fetch.
    auto isql = [&] {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        // The password through the environment, never on a command line others can read.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ISC_USER", "SYSDBA");
        env.insert("ISC_PASSWORD", srv.sysdbaPassword());
        p.setProcessEnvironment(env);
        p.start("isql-fb", {"-q", srv.databaseAddress(file)});
        p.waitForStarted();
        p.write(QByteArray(kSelect) + ";\nquit;\n");
        p.closeWriteChannel();
        // The -1 lifts QProcess's default limit of 30 seconds, which a slow machine could exceed.
        p.waitForFinished(-1);
    };
    bare(); // warm the server's cache
    // Five rounds, each side in turn, so that a busy moment of the machine does not make the ratio.
    std::vector<double> b, c, i;
    for (int k = 0; k < kRounds; ++k) {
        b.push_back(timed(bare));
        c.push_back(timed(cached));
        i.push_back(timed(isql));
    }
    const double tb = median(b), tc = median(c), ti = median(i);
    std::printf("over TCP: bare %.3f s, dataset %.3f s, isql-fb %.3f s (median of %d, %d rows)\n", tb, tc, ti,
                kRounds, kRows);
    // Above 1 the data set is the slower side; the rates below divide the row count by the median,
    // so 2 s would print as 500000 rows/s.
    std::printf("RATIO server_dataset_vs_bare_fetch %.3f\n", tc / tb);
    std::printf("RATIO server_dataset_vs_isql %.3f\n", tc / ti);
    std::printf("RATE server_bare_fetch %.0f rows/s\n", kRows / tb);
    std::printf("RATE server_isql %.0f rows/s\n", kRows / ti);
#ifdef VESK_HAVE_QTSQL
    if (QSqlDatabase::isDriverAvailable("QIBASE")) {
        QSqlDatabase qdb = QSqlDatabase::addDatabase("QIBASE", "bench");
        qdb.setDatabaseName(srv.databaseAddress(file));
        qdb.setUserName("SYSDBA");
        qdb.setPassword(srv.sysdbaPassword());
        if (qdb.open()) {
            std::vector<double> q;
            // These three rounds run after the others instead of in turn with them; the median is
            // index 1.
            for (int k = 0; k < 3; ++k)
                q.push_back(timed([&] {
                    QSqlQuery sq(qdb);
                    // Forward-only spares Qt from caching rows it has passed, which would add a
                    // cost the bare cursor does not have.
                    sq.setForwardOnly(true);
                    sq.exec(kSelect);
                    while (sq.next())
                        for (int col = 0; col < 4; ++col)
                            (void)sq.value(col);
                }));
            const double tq = median(q);
            std::printf("RATIO server_dataset_vs_qt_ibase %.3f\n", tc / tq);
            std::printf("RATE server_qt_ibase %.0f rows/s\n", kRows / tq);
        } else {
            std::printf("Qt's Firebird driver did not connect: %s\n", qPrintable(qdb.lastError().text()));
        }
    } else {
        std::printf("Qt's Firebird driver (libqt6sql6-ibase) is not installed: no comparison with it\n");
    }
#endif
    con.disconnect();
    srv.stop();
    return 0;
}
