// Writing rows one statement at a time, as a save does, with the calls handed to the database
// layer's worker thread (a wait pump installed, the program's case) against running them inline.
// Then what the history of changes costs: scans (one bale item a transaction, as the scale saves),
// a recipe saved again and again as its screen saves it, and one list of thousands of changed rows,
// all through the save core, on the demo database with its history triggers against the same with
// them switched off. The plant's own case last: a recipe saved and scans written over TCP to a
// private Firebird server, with the history against without.
#include "HistoryRules.h"
#include "dataset/dataset.h"
#include "dataset/provider.h"
#include "dbaccess/dbaccess.h"
#include "privateserver.h"
#include "savecore/save.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <vector>

static const int kRows = 20000;

static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

static const int kScans = 400;
static const int kListRows = 2000;
static const int kRecipeSaves = 100;

// kScans bale items, each in a transaction of its own with the values the scale writes.
static double scans(dbaccess::Connection &con, int round)
{
    QElapsedTimer t;
    t.start();
    dbaccess::Query ins(con, "insert into MG_STAV (ID, IDZG, MAGACIN_STAV, ULAZ_KOL, IZLAZ_KOL, ULAZ_KOL_ALT, "
        "IZLAZ_KOL_ALT, KOD, BALAID, IDBALAMG, BARKOD, SIFRA_MG, VREME, IDPOREKLA, BATCH_NO, BRUTOMASA, NETOMASA, "
        "DELETED, KLASAID, PODSORTAID, KOOPERANTID, STATUS, DATUM_OBRADE, FQI_INDEX, FQI_KOEF, IDBALAINDEX, "
        "GRUPA_FQI) values (:id, 2, 10, 0, 1, 0, :kg, 'L11', :balaid, :bala, :barkod, 10, current_timestamp, 1, "
        "'1', :kg, :kg, 0, 1, 100, :kooperant, 40, current_timestamp, 1.25, :koef, 1, 'A1')");
    for (int i = 0; i < kScans; ++i) {
        const int bale = 1 + (round * kScans + i) % 3000;
        dbaccess::Transaction tr(con);
        ins.setParam("id", 1000000 + round * kScans + i);
        ins.setParam("kg", dbaccess::Decimal{(40 + i % 20) * 10000LL, 4});
        ins.setParam("balaid", 100000 + bale);
        ins.setParam("bala", bale);
        ins.setParam("barkod", QString("YYA%1").arg(bale, 5, 10, QChar('0')));
        ins.setParam("kooperant", (bale - 1) % 20 + 1);
        ins.setParam("koef", 50.0 + i % 7);
        ins.exec();
        tr.commit();
    }
    return t.nsecsElapsed() / 1e9;
}

// A recipe saved as its screen saves it, kRecipeSaves times: the header's note and every line's
// bales changed, the header and its lines through the save core in one transaction each time.
static double recipeSaves(dbaccess::Connection &con, int round)
{
    dataset::DataSet blend, lines;
    for (dataset::DataSet *ds : {&blend, &lines}) {
        ds->setConnection(&con);
        ds->setKeyFields("ID");
    }
    blend.setSql("select * from OD_BLEND where ID = 1");
    lines.setSql("select * from OD_BLEND_STAVKE where IDBLENDA = 1 order by RB");
    blend.open();
    lines.open();
    dataset::Provider blendProvider("OD_BLEND");
    dataset::Provider linesProvider("OD_BLEND_STAVKE");
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kRecipeSaves; ++i) {
        blend.edit();
        blend.field("NAPOMENA").setValue(QString("izmena %1/%2").arg(round).arg(i));
        blend.post();
        int n = 0;
        for (lines.first(); !lines.eof(); lines.next(), ++n) {
            lines.edit();
            lines.field("BROJ_BALA").setValue(double(60 + (round * kRecipeSaves + i + n) % 50));
            lines.post();
        }
        const SaveResult r = saveLists(con, {{blendProvider, blend}, {linesProvider, lines}});
        if (!r.saved)
            std::fprintf(stderr, "the recipe was not saved: %s\n", qPrintable(r.reason));
    }
    return t.nsecsElapsed() / 1e9;
}

// The batch's items as one list: every row's weight and status changed, saved by the save core.
static double listSave(dbaccess::Connection &con, int round)
{
    dataset::DataSet items;
    items.setConnection(&con);
    items.setSql("select * from MG_STAV where IDZG = 1 order by ID");
    items.setKeyFields("ID");
    items.open();
    int n = 0;
    for (items.first(); !items.eof() && n < kListRows; items.next(), ++n) {
        items.edit();
        items.field("IZLAZ_KOL_ALT").setValue(dbaccess::Decimal{(41 + round + n % 20) * 10000LL, 4});
        items.field("STATUS").setValue(round % 2 ? 40 : 41);
        items.post();
    }
    dataset::Provider provider("MG_STAV");
    QElapsedTimer t;
    t.start();
    const SaveResult r = saveLists(con, {{provider, items}});
    const double s = t.nsecsElapsed() / 1e9;
    if (!r.saved)
        std::fprintf(stderr, "the list was not saved: %s\n", qPrintable(r.reason));
    return s;
}

// Switches the history's triggers of every audited table on or off.
static std::function<void(bool)> switcher(testsupport::TestDb &db)
{
    return [config = db.config()](bool on) {
        dbaccess::Connection ddl;
        ddl.connect(config);
        for (const QString &t : history::auditedTables())
            ddl.execute(QString("alter trigger VESK_IST_%1 %2").arg(t, on ? "active" : "inactive"));
        ddl.disconnect();
    };
}

static void fillList(testsupport::TestDb &db)
{
    dbaccess::Connection fill;
    fill.connect(db.config());
    fill.execute(QString("execute block as declare i integer = 0; begin while (i < %1) do begin "
                  "insert into MG_STAV (ID, IDZG, MAGACIN_STAV, IZLAZ_KOL, IZLAZ_KOL_ALT, KOD, BALAID, IDBALAMG, "
                  "BARKOD, DELETED, STATUS) values (:i + 1, 1, 10, 1, 40, 'L11', 100001 + :i, :i + 1, "
                  "'YYA' || lpad(:i + 1, 5, '0'), 0, 40); i = i + 1; end end").arg(kListRows));
    fill.disconnect();
}

// The history: each round once with the triggers and once without, on one database.
static void historyCost()
{
    testsupport::TestDb demo(testsupport::TestDb::Demo);
    const auto historyOn = switcher(demo);
    // The list the save core writes: kListRows items of batch 1 (the scans go to batch 2).
    historyOn(false);
    fillList(demo);
    std::vector<double> scanWith, scanWithout, saveWith, saveWithout, recipeWith, recipeWithout;
    int round = 0;
    for (int pass = 0; pass < 6; ++pass) {
        for (bool on : {true, false}) {
            historyOn(on);
            // A connection takes the triggers as they are when it attaches.
            dbaccess::Connection c;
            c.connect(demo.config());
            history::setRecorder(c, 1, "admin", "BENCH");
            const double sc = scans(c, round++);
            const double sv = listSave(c, round);
            const double rc = recipeSaves(c, round);
            c.disconnect();
            if (pass == 0)
                continue; // warming the engine and the file
            (on ? scanWith : scanWithout).push_back(sc);
            (on ? saveWith : saveWithout).push_back(sv);
            (on ? recipeWith : recipeWithout).push_back(rc);
        }
    }
    const double sw = median(scanWith), so = median(scanWithout);
    const double vw = median(saveWith), vo = median(saveWithout);
    const double rw = median(recipeWith), ro = median(recipeWithout);
    std::printf("scans: with history %.3f s, without %.3f s; recipe saves: with %.3f s, without %.3f s; "
                "one list of %d rows: with %.3f s, without %.3f s (median of 5; %d scans, %d recipe saves)\n",
                sw, so, rw, ro, kListRows, vw, vo, kScans, kRecipeSaves);
    std::printf("RATIO scan_history_vs_without %.3f\n", sw / so);
    std::printf("RATIO save_history_vs_without %.3f\n", rw / ro);
    // The worst case: thousands of rows changed in one save, where the triggers' own inserts weigh.
    std::printf("RATIO bulk_save_history_vs_without %.3f\n", vw / vo);
    std::printf("RATE recipe_save_with_history %.0f saves/s\n", kRecipeSaves / rw);
    std::printf("RATE scan_with_history %.0f scans/s\n", kScans / sw);
    std::printf("RATE save_with_history %.0f rows/s\n", kListRows / vw);
}

// The same on the private server, as the plant runs: the recipe saved through the save core and
// scans, the triggers on and off in turn.
static void historyCostOnServer()
{
    testsupport::TestDb demo(testsupport::TestDb::Demo, testsupport::TestDb::Server);
    const auto historyOn = switcher(demo);
    std::vector<double> scanWith, scanWithout, recipeWith, recipeWithout;
    int round = 0;
    for (int pass = 0; pass < 6; ++pass) {
        for (bool on : {true, false}) {
            historyOn(on);
            dbaccess::Connection c;
            c.connect(demo.config());
            history::setRecorder(c, 1, "admin", "BENCH");
            const double sc = scans(c, round++);
            const double rc = recipeSaves(c, round);
            c.disconnect();
            if (pass == 0)
                continue;
            (on ? scanWith : scanWithout).push_back(sc);
            (on ? recipeWith : recipeWithout).push_back(rc);
        }
    }
    historyOn(true);
    const double sw = median(scanWith), so = median(scanWithout);
    const double rw = median(recipeWith), ro = median(recipeWithout);
    std::printf("on the private server: scans with history %.3f s, without %.3f s; recipe saves: with %.3f s, "
                "without %.3f s (median of 5; %d scans, %d recipe saves)\n",
                sw, so, rw, ro, kScans, kRecipeSaves);
    std::printf("RATIO server_scan_history_vs_without %.3f\n", sw / so);
    std::printf("RATIO server_save_history_vs_without %.3f\n", rw / ro);
    std::printf("RATE server_scan_with_history %.2f ms\n", sw * 1e3 / kScans);
    std::printf("RATE server_scan_without_history %.2f ms\n", so * 1e3 / kScans);
    std::printf("RATE server_recipe_save_with_history %.2f ms\n", rw * 1e3 / kRecipeSaves);
    std::printf("RATE server_recipe_save_without_history %.2f ms\n", ro * 1e3 / kRecipeSaves);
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
    con.disconnect();

    historyCost();
    // The plant's case: the database on a server, every statement a round trip.
    const QString noServer = testsupport::PrivateServer::unavailableReason();
    if (!noServer.isEmpty()) {
        std::printf("no private server: %s\n", qPrintable(noServer));
        return 0;
    }
    historyCostOnServer();
    return 0;
}
