// The overview of raw tobacco taken into processing on a period with 10^5 batch items (400 batches of
// 250 bales) among earlier months' batches. Two measurements, each against the bare fetch of the
// same statement with the same parameters through a dbaccess cursor reading every row, in the same
// run and alternating with it:
//  - tab 1: "Pregled" clicked until the grid shows the whole list;
//  - the pivot of tab 2: "Pregled" clicked until the pivot's first view is computed.
// Then each list's statement against the one it replaced (every joined line grouped by the fifteen
// columns shown), both read to the end.
#include "InputOverviewRules.h"
#include "formeroverview.h"
#include "OD_DM.h"
#include "ProcessingCodes.h"
#include "OD_glavna.h"
#include "OD_izv_ulaza_u_obradu.h"
#include "PeriodFilter.h"
#include "programfixture.h"
#include "scriptedinteraction.h"
#include "widgets/datagrid.h"
#include "widgets/pivotgrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using dbaccess::Value;

static int kItems = 100000;          // in the period
static int kEarlierItems = 100000;   // in the months before
static const int kItemsPerBatch = 250;
static const int kRuns = 5;
static const int kFirstBale = 100000;
static const QDate kOd(2025, 3, 1);
static const QDate kDo(2025, 3, 31);

static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

static void fill(testsupport::TestDb &db)
{
    db.exec("insert into OD_BLEND (ID, OPIS, BATCH_NO, ORDER_NO, AKTIVAN, IDBLENDA, UKUPNO_BALA, DATUM) "
            "values (100, 'Bench', 'SAP100', 'ORD100', 1, 2, 250, '2025-01-10')");
    const int bales = kItems + kEarlierItems;
    // The bales: the demo's price classes, sub-grades and growers by turn.
    db.exec(QString("execute block as declare i integer = 1; declare neto numeric(15,2); begin "
                    "while (i <= %1) do begin "
                    "neto = 35 + mod(i * 37, 2500) / 100.0; "
                    "insert into TBALA_MG (ID, BALAID, BARKOD, BRBARKODA, SORTAID, PODSORTAID, KLASA, "
                    "KLASAID, AMBALAZA, BRUTOMASA, NETOMASA, KOOPERANTID, OBRISANO, TIP_PROIZVODA, "
                    "BLOKADA) values "
                    "(%2 + :i, %2 + :i, 'BN' || lpad(:i, 7, '0'), %2 + :i, 1, 100 + mod(:i, 3), "
                    "100 + mod(:i, 3), mod(:i, 6) + 1, 1.2, :neto + 1.2, :neto, mod(:i, 20) + 1, 0, 0, 0); "
                    "i = i + 1; end end")
                .arg(bales)
                .arg(kFirstBale));
    // The batches: the first kEarlierItems bales in February, the rest in the period.
    const int batches = bales / kItemsPerBatch;
    const int earlier = kEarlierItems / kItemsPerBatch;
    db.exec(QString("execute block as declare k integer = 0; declare d timestamp; begin "
                    "while (k < %1) do begin "
                    "d = dateadd(mod(:k, 27) day to iif(:k < %2, timestamp '2025-02-01 06:00:00', "
                    "timestamp '%3 06:00:00')); "
                    "insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, IDBLEND, "
                    "IDBLENDA, BROJ_BATCHA, BATCH_NO, STATUS, OPIS, DATUM_OD, DATUM_OBRADE) values "
                    "(10000 + :k, 0, 6001, 10, 100, 2, :k + 1, :k + 1, 0, 'Batch ' || :k, :d, "
                    "dateadd(2 hour to :d)); k = k + 1; end end")
                .arg(batches)
                .arg(earlier)
                .arg(kOd.toString(Qt::ISODate)));
    db.exec(QString("insert into MG_STAV (ID, IDZG, MAGACIN_STAV, ULAZ_KOL, IZLAZ_KOL, ULAZ_KOL_ALT, "
                    "IZLAZ_KOL_ALT, KOD, BALAID, IDBALAMG, BARKOD, KOOPERANTID, STATUS, DELETED) "
                    "select b.ID, 10000 + (b.ID - %1 - 1) / %2, 10, 0, 1, 0, b.NETOMASA + 1.5, m.OZNAKA, "
                    "b.BALAID, b.ID, b.BARKOD, b.KOOPERANTID, 40, 0 "
                    "from TBALA_MG b inner join TSISTEMMAGACIN m on m.MAGACINID = b.KLASAID "
                    "where b.ID between %1 + 1 and %1 + %3")
                .arg(kFirstBale)
                .arg(kItemsPerBatch)
                .arg(bales));
    for (const char *ix : {"IX_TBALA_MG_BALAID", "IX_MG_STAV_IDZG", "IX_MG_ZG_DOK", "IX_MG_ZG_DATUM_OBRADE"})
        db.exec(QString("set statistics index %1").arg(ix));
}

// A statement of the period read to its end through a cursor, nothing kept.
static double bareFetch(dbaccess::Connection &con, const QString &sql, long long *rows)
{
    QElapsedTimer t;
    t.start();
    dbaccess::Query q(con, sql);
    q.setParam("od_datuma", kOd);
    q.setParam("do_datuma", kDo);
    q.setParam("mg", SifraMagacinaObrade);
    q.setParam("doc", SifraDokumentaBatcha);
    q.open();
    std::vector<Value> row;
    *rows = 0;
    while (q.next()) {
        q.fetchRow(row);
        ++*rows;
    }
    return t.nsecsElapsed() / 1e6;
}

// The baseline: the list's statement read to its end through a cursor, nothing kept.
static double bareFetch(dbaccess::Connection &con, inputoverview::List list, long long *rows)
{
    return bareFetch(con, inputoverview::sql(list), rows);
}

// The statement of a list against the one it replaced (every joined line grouped by the names),
// alternating, the first round a warm-up. Prints both medians; false when their row counts differ.
static bool statementBeforeAfter(dbaccess::Connection &con, bool perBale)
{
    const QString now = inputoverview::sql(perBale ? inputoverview::List::Pivot : inputoverview::List::PoBatchevima);
    const QString before = formeroverview::perBatchSql(perBale);
    std::vector<double> a, b;
    long long rowsNow = 0, rowsBefore = 0;
    for (int run = 0; run < kRuns + 1; ++run) {
        const double msBefore = bareFetch(con, before, &rowsBefore);
        const double msNow = bareFetch(con, now, &rowsNow);
        if (run == 0)
            continue;
        b.push_back(msBefore);
        a.push_back(msNow);
    }
    const char *name = perBale ? "pivot_statement" : "tab1_statement";
    const double mb = median(b), ma = median(a);
    std::printf("%s: %lld rows, grouped by the names %.1f ms, by the keys first %.1f ms\n", name, rowsNow, mb, ma);
    std::printf("RATE %s_before %.1f ms\n", name, mb);
    std::printf("RATE %s_after %.1f ms\n", name, ma);
    std::printf("RATIO %s_after_vs_before %.3f\n", name, ma / mb);
    return rowsNow == rowsBefore;
}

// Waits (with a generous deadline) for cond while the event loop runs; false when it never came.
template<typename Cond>
static bool waitFor(Cond cond)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.hasExpired(600000))
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QApplication app(argc, argv);
    // "--small" runs a tenth of the items, for a quick look while profiling.
    if (QCoreApplication::arguments().contains(QStringLiteral("--small"))) {
        kItems /= 10;
        kEarlierItems /= 10;
    }
    ScriptedInteraction ui;
    testsupport::ProgramFixture::Options o;
    o.prepare = [](testsupport::TestDb &db) {
        std::printf("filling %d items in the period and %d before it...\n", kItems, kEarlierItems);
        std::fflush(stdout);
        QElapsedTimer t;
        t.start();
        fill(db);
        std::printf("filled in %.1f s\n", t.nsecsElapsed() / 1e9);
        std::fflush(stdout);
    };
    int rc = 0;
    {
        testsupport::ProgramFixture fx(o);
        auto *f = createForm<TfmObradaPregledUlaza>(fmGlavna);
        f->resize(1400, 900);
        f->show();
        if (!QTest::qWaitForWindowActive(f))
            std::fprintf(stderr, "the screen did not become active\n");
        dbaccess::Connection &con = DM_OD->SC_OD;
        for (PeriodFilter *p : {f->period1, f->period2})
            p->setPeriod(kOd, kDo);

        bool computed = false;
        QObject::connect(f->cxPivot, &widgets::PivotGrid::recomputed, [&] { computed = true; });

        std::vector<double> tab1, bare1, pivot, bare2;
        long long rows1 = 0, rows2 = 0;
        for (int run = 0; run < kRuns + 1; ++run) {
            // Tab 1: until the grid's model holds every row of the list.
            f->pcGlavni->setCurrentIndex(0);
            QCoreApplication::processEvents();
            QElapsedTimer t;
            t.start();
            QTest::mouseClick(f->period1->pregled(), Qt::LeftButton);
            const bool shown = waitFor([&] {
                return f->cdsPoBatchevima.isActive() && !f->cdsPoBatchevima.isFetching()
                    && f->cxGridBatch->model()->rowCount() >= f->cdsPoBatchevima.recordCount();
            });
            const double gridMs = t.nsecsElapsed() / 1e6;
            if (!shown) {
                std::fprintf(stderr, "tab 1 never showed its list\n");
                return 1;
            }
            const double bareMs1 = bareFetch(con, inputoverview::List::PoBatchevima, &rows1);

            // Tab 2: until the pivot's first view over the new list is computed.
            f->pcGlavni->setCurrentIndex(1);
            QCoreApplication::processEvents();
            computed = false;
            t.restart();
            QTest::mouseClick(f->period2->pregled(), Qt::LeftButton);
            if (!waitFor([&] { return computed; })) {
                std::fprintf(stderr, "the pivot was never computed\n");
                return 1;
            }
            const double pivotMs = t.nsecsElapsed() / 1e6;
            const double bareMs2 = bareFetch(con, inputoverview::List::Pivot, &rows2);
            if (run == 0)
                continue; // warm-up: the engine's cache and the first layout
            tab1.push_back(gridMs);
            bare1.push_back(bareMs1);
            pivot.push_back(pivotMs);
            bare2.push_back(bareMs2);
        }
        if (f->cdsPoBatchevima.recordCount() != rows1 || f->cdsPivot.recordCount() != rows2
            || f->cxPivot->grandTotal(0).toLongLong() != kItems) {
            std::fprintf(stderr, "lists of %d and %d rows, bare %lld and %lld, pivot total %lld\n",
                         f->cdsPoBatchevima.recordCount(), f->cdsPivot.recordCount(), rows1, rows2,
                         f->cxPivot->grandTotal(0).toLongLong());
            rc = 1;
        }
        if (!ui.calls().empty()) {
            std::fprintf(stderr, "unexpected dialogs: %s\n", qPrintable(ui.texts().join("; ")));
            rc = 1;
        }
        const double g = median(tab1), b1 = median(bare1), p = median(pivot), b2 = median(bare2);
        std::printf("tab 1: %lld rows shown in %.1f ms, bare fetch %.1f ms\n", rows1, g, b1);
        std::printf("pivot: %lld rows, first view in %.1f ms, bare fetch %.1f ms (%d rows x %d columns)\n",
                    rows2, p, b2, f->cxPivot->rowCount(), f->cxPivot->columnCount());
        std::printf("RATE tab1_show %.1f ms\n", g);
        std::printf("RATE tab1_bare_fetch %.1f ms\n", b1);
        std::printf("RATE pivot_first_view %.1f ms\n", p);
        std::printf("RATE pivot_bare_fetch %.1f ms\n", b2);
        std::printf("aim: both ratios at most 1.5\n");
        std::printf("RATIO tab1_vs_fetch %.3f\n", g / b1);
        std::printf("RATIO pivot_vs_fetch %.3f\n", p / b2);
        for (bool perBale : {false, true})
            if (!statementBeforeAfter(con, perBale)) {
                std::fprintf(stderr, "the statements before and after give different row counts\n");
                rc = 1;
            }
        delete f;
    }
    return rc;
}
