// Writing rows one statement at a time, as a save does, with the calls handed to the database
// layer's worker thread (a wait pump installed, the program's case) against running them inline.
#include "dbaccess/dbaccess.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

static const int kRows = 20000;

static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    testsupport::TestDb db(testsupport::TestDb::Empty);
    db.exec("create table B_SAVE (ID integer not null primary key, NAZIV varchar(20), KOL numeric(15,2))");
    dbaccess::Connection con;
    con.connect(db.config());

    // One list saved: every row inserted, then every row updated by its key, in one transaction.
    auto save = [&](bool pumped) {
        if (pumped)
            dbaccess::setWaitPump({[](int) {}, [] {}});
        QElapsedTimer t;
        t.start();
        {
            dbaccess::Transaction tr(con);
            dbaccess::Query ins(con, "insert into B_SAVE (ID, NAZIV, KOL) values (:id, :naziv, :kol)");
            for (int i = 0; i < kRows; ++i) {
                ins.setParam("id", i);
                ins.setParam("naziv", QString("bala %1").arg(i));
                ins.setParam("kol", dbaccess::Decimal{i * 10LL, 2});
                ins.exec();
            }
            dbaccess::Query upd(con, "update B_SAVE set KOL = :kol where ID = :id");
            for (int i = 0; i < kRows; ++i) {
                upd.setParam("id", i);
                upd.setParam("kol", dbaccess::Decimal{i * 20LL, 2});
                upd.exec();
            }
            tr.rollback(); // the same table again for the next run
        }
        const double s = t.nsecsElapsed() / 1e9;
        dbaccess::setWaitPump({});
        return s;
    };
    save(false); // warm the engine
    std::vector<double> inl, pumped;
    for (int i = 0; i < 5; ++i) {
        inl.push_back(save(false));
        pumped.push_back(save(true));
    }
    const double ti = median(inl), tp = median(pumped);
    std::printf("inline %.3f s, handed over %.3f s (median of 5, %d statements)\n", ti, tp, 2 * kRows);
    std::printf("RATIO save_handed_over_vs_inline %.3f\n", tp / ti);
    std::printf("RATE save_inline %.0f statements/s\n", 2 * kRows / ti);
    std::printf("RATE save_handed_over %.0f statements/s\n", 2 * kRows / tp);
    std::printf("RATE hand_over_cost %.1f us/statement\n", (tp - ti) * 1e6 / (2 * kRows));
    return 0;
}
