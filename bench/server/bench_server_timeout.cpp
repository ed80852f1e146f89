// How long a save waits on a server that stopped answering (the process suspended): with
// ServerTimeout=N the save ends after N s plus the cancel's grace, whatever the stop's length.
// Also the cost of the bound on a plain fetch (the watchdog's arm and disarm per call).
#include "dbaccess/dbaccess.h"
#include "privateserver.h"
#include "testsupport.h"
#include "../benchrows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(testsupport::tmpDir() + "/bench-timeout-XXXXXX");
    testsupport::PrivateServer srv(dir.path());
    try {
        srv.start();
    } catch (const std::exception &e) {
        std::printf("SKIP no private server: %s\n", e.what());
        return 0;
    }
    const QString file = srv.dataDir() + "/bench.fdb";
    {
        dbaccess::Connection c;
        c.createDatabase(srv.config(file));
        c.execute("create table T (ID integer not null primary key)");
        bench::createBenchRows(c, 200000);
    }
    for (int bound : {2, 5, 15}) {
        dbaccess::ConnectionConfig cfg = srv.config(file);
        cfg.serverTimeout = bound;
        dbaccess::Connection con;
        con.connect(cfg);
        int id = 1;
        double worst = 0;
        double sum = 0;
        const int rounds = 3;
        for (int r = 0; r < rounds; ++r) {
            srv.suspend();
            QElapsedTimer clock;
            clock.start();
            try {
                dbaccess::Transaction t(con);
                dbaccess::Query q(con, "insert into T (ID) values (:id)");
                q.setParam("id", 1000000 + bound * 100 + id++);
                q.exec();
                t.commit();
            } catch (const dbaccess::DbError &) {
            }
            const double s = clock.elapsed() / 1000.0;
            srv.resume();
            worst = std::max(worst, s);
            sum += s;
            // The next action attaches again.
            dbaccess::Query q(con, "select count(*) from T");
            q.open();
            q.next();
        }
        std::printf("RATE server_suspended_save_wait_bound_%ds %.2f s mean, %.2f s worst (bound %d s)\n",
                    bound, sum / rounds, worst, bound);
        std::printf("RATIO server_suspended_save_wait_vs_bound_%ds %.3f\n", bound, worst / bound);
    }
    {
        dbaccess::Connection con;
        con.connect(srv.config(file));
        QElapsedTimer clock;
        clock.start();
        dbaccess::Query q(con, "select ID, NAZIV, VREDNOST, VREME from BENCH_ROWS");
        q.open();
        int n = 0;
        while (q.next())
            ++n;
        std::printf("RATE server_fetch_with_bound %.0f rows/s (%d rows)\n",
                    n / (clock.elapsed() / 1000.0), n);
    }
    return 0;
}
