// Traceability on a plant-sized database: 10^6 bales, 5*10^5 items of 2000 batches, 10^5 cases, with
// vacuuming, reclassification, lab records and oven tests. Each lookup is TraceRules::trace() on a
// typed number, the whole tree built. Its baseline is what a careful programmer would run for the
// same tree without knowing what the number is: the look-ups of every kind a number is tried as (a
// case by internal barcode, barcode and number, a batch by its number, a bale, a grower), then the
// statements that reach the rows under the match, all bare through dbaccess, prepared once, on the
// same connection, every row fetched, alternating with the lookups. The aim: every lookup well under
// a second.
#include "OD_DM.h"
#include "TraceRules.h"
#include "programfixture.h"
#include "scriptedinteraction.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using dbaccess::Query;
using dbaccess::Value;

// Not const, because "--small" divides it in main() before the fixture fills the database and
// before the lookups derive their numbers from it.
static int kBales = 1000000;
static int kItems = 500000;
// Together with kCasesPerBatch this fixes the shape of a tree: batch k holds items 250k+1 to
// 250k+250 and cases 50k+1 to 50k+50, counted from 1.
static const int kItemsPerBatch = 250;
static const int kCasesPerBatch = 50;
static const int kGrowers = 1000;
// Being a divisor of kItemsPerBatch, it keeps each run inside one batch, so a full batch mixes
// five growers.
static const int kBaleRun = 50;        // consecutive bales of one grower
static int kRuns = 30;
// The first rounds prepare the statements and fill the caches; they run like the others but their
// times are dropped.
static const int kWarmUp = 5;
static const int kFirstBale = 100000;  // bale i has ID kFirstBale + i
static const int kFirstBatch = 10000;  // batch k has ID kFirstBatch + k, number "H" k
static const int kFirstGrower = 200000;

// Needs at least one sample. With 30 runs it returns index 15, the sixteenth smallest, not the
// mean of the two middle ones.
static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Generates the rows inside the server with execute block and insert-select, so they do not cross
// the connection one by one. The order matters: items are selected from the bales, and vacuuming
// and reclassification from the items. The formulas here are repeated in main(), which computes a
// batch, a day or a barcode from a run number; change both together.
static void fill(testsupport::TestDb &db)
{
    // Growers, batch numbers and case numbers in ranges of their own, so that a lookup finds one root.
    db.exec(QString("execute block as declare i integer = %2; begin while (i <= %1) do begin "
                    "insert into TBLKOMITENTI (SIFRA_KOMITENTA, KOMITENT, MESTO) values (:i, "
                    "'Kooperant ' || :i, 'Mesto'); i = i + 1; end end")
                .arg(kFirstGrower + kGrowers)
                .arg(kFirstGrower + 1));
    // Bales of one grower come in runs, as a delivery does; barcodes BN + 7 digits.
    db.exec(QString("execute block as declare i integer = 1; begin while (i <= %1) do begin "
        "insert into TBALA_MG (ID, BALAID, BARKOD, BRBARKODA, SORTAID, PODSORTAID, KLASA, KLASAID, "
        "BRUTOMASA, NETOMASA, KOOPERANTID, DATUM_PRIJEMA, OBRISANO, SIFRA_MG, TIP_PROIZVODA, CROP, "
        "BLOKADA) values (%2 + :i, %3 + :i, 'BN' || lpad(:i, 7, '0'), %3 + :i, 1, 100 + mod(:i, 3), "
        "100 + mod(:i, 3), mod(:i, 6) + 1, 51.2, 50, %6 + mod((:i - 1) / %4, %5) + 1, current_date, 0, "
                    "100, 0, 2026, 0); i = i + 1; end end")
                .arg(kBales)
                .arg(kFirstBale)
                .arg(2000000)
                .arg(kBaleRun)
                .arg(kGrowers)
                .arg(kFirstGrower));
    // Rounds up so that a last, partly filled batch would still get its header: 500000 items give
    // 2000 batches, 50000 give 200.
    const int batches = (kItems + kItemsPerBatch - 1) / kItemsPerBatch;
    // Eight batches share a production day, going back from 2026-03-12: batch 17 has 17 / 8 = 2
    // and falls on 2026-03-10. BROJ_BATCHA starts at 300002, above the case numbers and grower
    // codes and below the bales' BRBARKODA, so a typed number does not match two kinds.
    db.exec(QString("execute block as declare k integer = 0; begin while (k < %1) do begin "
                    "insert into MG_ZG (ID, ZAVRSENO, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, "
        "DATUMDPO, BROJ, BATCH_NO, STATUS, IDBLEND, BROJ_BATCHA, VREME, DATUM_OBRADE, KONTROLA_KOL) "
                    "values (%2 + :k, 1, 0, 6001, 10, dateadd(-:k / 8 day to date '2026-03-12'), :k + 2, "
        "'H' || :k, 0, 2, :k + 300002, current_timestamp, dateadd(-:k / 8 day to date '2026-03-12'), 1); "
                    "k = k + 1; end end")
                .arg(batches)
                .arg(kFirstBatch));
    // The first kItems bales become items, one item a bale, and the rest stay unused in stock.
    // Bale 251 has ID 100251, so (100251 - 100000 - 1) / 250 = 1 puts it under header 10001. The
    // date repeats the header's formula, so that an item and its batch agree on the day. The join
    // to TSISTEMMAGACIN is an inner one: a bale whose KLASAID has no row there would give no item.
    db.exec(QString("insert into MG_STAV (ID, IDZG, MAGACIN_STAV, ULAZ_KOL, IZLAZ_KOL, ULAZ_KOL_ALT, "
        "IZLAZ_KOL_ALT, KOD, BALAID, IDBALAMG, BARKOD, VREME, IDPOREKLA, BATCH_NO, NETOMASA, DELETED, "
                    "KLASAID, PODSORTAID, KOOPERANTID, STATUS, DATUM_OBRADE, GRUPA_FQI) "
        "select b.ID, %1 + (b.ID - %2 - 1) / %3, 10, 0, 1, 0, b.NETOMASA, m.OZNAKA, b.BALAID, b.ID, "
        "b.BARKOD, current_timestamp, 1, 'H', b.NETOMASA, 0, b.KLASA, b.PODSORTAID, b.KOOPERANTID, 40, "
                    "dateadd(-((b.ID - %2 - 1) / %3) / 8 day to date '2026-03-12'), 'A1' "
                    "from TBALA_MG b join TSISTEMMAGACIN m on m.MAGACINID = b.KLASAID "
                    "where b.ID between %2 + 1 and %2 + %4")
                .arg(kFirstBatch)
                .arg(kFirstBale)
                .arg(kItemsPerBatch)
                .arg(kItems));
    // Cases: kCasesPerBatch per batch, numbered 1.. over the crop; every 97th deleted.
    db.exec(QString("execute block as declare c integer = 1; begin while (c <= %1) do begin "
        "insert into OD_OBRADA_GP (ID, BARKOD, INT_BARKOD, CASE_NO, GRADE, BATCH_NO, NETO, TARA, BRUTO, "
                    "DATUM, DATUM_OBRADE, CROP, DELETED, IDZG, IDOZBLENDA, BLOKIRAJ) values (:c, :c, "
        "'26K' || lpad(:c, 6, '0'), :c, 'VAL1', 'H' || ((:c - 1) / %2), 200, 15, 215, current_timestamp, "
        "dateadd(-((:c - 1) / %2) / 8 day to date '2026-03-12'), 2026, iif(mod(:c, 97) = 0, 1, 0), "
                    "%3 + (:c - 1) / %2, 1, 0); c = c + 1; end end")
                .arg(batches * kCasesPerBatch)
                .arg(kCasesPerBatch)
                .arg(kFirstBatch));
    // Every 50th fed bale vacuumed, every 40th reclassified.
    db.exec(QString("insert into OD_VAKUMIRANJE (ID, BRBARKODA, INT_KLASA, TEZINA, VREME, SIFRA_RADNIKA, "
        "DELETED, "
        "STATUS) select s.ID, b.BRBARKODA, s.KOD, 50.5, current_timestamp, 1, 0, 1 from MG_STAV s "
                    "join TBALA_MG b on b.ID = s.IDBALAMG where mod(s.ID, 50) = 0"));
    // The item's ID serves as the key here too, which keeps it unique. Barcode and bale ID are
    // both copied from the item; the bare statements join on the barcode.
    db.exec(QString("insert into TBALA_REKLAS (ID, BARKOD, KLASAID_OLD, KLASAID_NEW, VREME, SIFRA_RADNIKA, "
        "IDBALAMG) "
                    "select s.ID, s.BARKOD, 1, 2, current_timestamp, 1, s.IDBALAMG from MG_STAV s "
                    "where mod(s.ID, 40) = 0"));
    // Lab records: four of grade '1' and two of another grade a day; an oven test a day, eight trays.
    db.exec("execute block as declare d integer = 0; declare j integer; begin while (d < 400) do begin "
            "j = 0; while (j < 6) do begin "
            "insert into OD_PROCESSING (ID, VRSTA_TRANSAKCIJE, DATUM, VREME, IDLIST, IDSMENE, STATUS, VLAGA) "
            "values (:d * 10 + :j + 1, mod(:j, 6) + 1, dateadd(-:d day to date '2026-03-12'), '08:00:00', "
            "iif(:j < 4, '1', '2'), 'I', 'N', 12.5); j = j + 1; end "
            "insert into OD_HEARSON (ID, ID_VRSTE_MER, DATUM) values (:d + 1, 1, "
            "dateadd(-:d day to date '2026-03-12')); j = 1; while (j <= 8) do begin "
            "insert into OD_HEARSON_STAVKE (ID, IDZ, BROJ_TACNE, GRADE, VLAGA_H, VLAGA_M) values "
            "(:d * 10 + :j, :d + 1, :j, iif(:j < 5, 'L', 'S'), 12.4, 12.1); j = j + 1; end "
            "d = d + 1; end end");
    // Index statistics as a database in use has them (a fresh index of an empty table has none).
    for (const char *ix : {"IX_TBALA_MG_BARKOD", "IX_TBALA_MG_BRBARKODA", "IX_TBALA_MG_KOOPERANTID",
             "IX_MG_STAV_IDZG", "IX_MG_STAV_BARKOD", "IX_MG_STAV_IDBALAMG", "IX_MG_STAV_KOOPERANTID",
             "IX_MG_ZG_DOK", "IX_MG_ZG_BATCH_NO", "IX_MG_ZG_BROJ_BATCHA", "IX_OD_OBRADA_GP_BARKOD",
             "IX_OD_OBRADA_GP_CASE_NO", "IX_OD_OBRADA_GP_INT_BARKOD", "IX_OD_OBRADA_GP_IDZG",
             "IX_OD_VAKUMIRANJE_BRBARKODA", "IX_TBALA_REKLAS_BARKOD", "IX_OD_PROCESSING_IDLIST",
             "IX_OD_HEARSON_DATUM", "IX_OD_HEARSON_STAVKE_IDZ"})
        db.exec(QString("set statistics index %1").arg(ix));
}

// The bare statements of a lookup, prepared once: each is run with its parameters and read to its end.
struct Bare
{
    explicit Bare(dbaccess::Connection &c) : con(c) {}
    // Borrowed: the connection must outlive this object, whose prepared statements run on it.
    dbaccess::Connection &con;
    // Indexed by the statement number passed to q(), and null until that number is first used. The
    // pointers keep a Query at its address while the vector grows, so a reference returned earlier
    // stays valid.
    std::vector<std::unique_ptr<Query>> qs;

    // The number alone identifies a statement: the text is read on the first call and ignored
    // afterwards, so a number reused with other SQL would silently run the old one. Number 4 is
    // shared by batch(), baleLookup() and growerLookup(), which is right because their texts are
    // the same.
    Query &q(size_t i, const char *sql)
    {
        while (qs.size() <= i)
            qs.push_back(nullptr);
        if (!qs[i])
            qs[i] = std::make_unique<Query>(con, QString::fromUtf8(sql));
        // The last run may still have its cursor open; closing it here lets the caller bind new
        // parameters and open again without preparing again.
        qs[i]->close();
        return *qs[i];
    }
    // Expects the parameters to be bound already. It steps over the rows without taking values
    // out, and returns their count, zero for no match, which probe() uses to decide on a further
    // statement.
    static int drain(Query &q)
    {
        q.open();
        int n = 0;
        while (q.next())
            ++n;
        return n;
    }
    // The rows under one batch: its header, items with their growers, history and cases.
    void batch(qint64 id)
    {
        // The left join keeps the header row even when its blend is not in OD_BLEND.
        Query &h = q(0, "select z.*, b.OPIS from MG_ZG z left join OD_BLEND b on b.ID = z.IDBLEND "
                        "where z.ID = :id");
        h.setParam("id", Value(id));
        drain(h);
        Query &s = q(1, "select s.*, k.KOMITENT, b.BRBARKODA from MG_STAV s "
                        "left join TBLKOMITENTI k on k.SIFRA_KOMITENTA = s.KOOPERANTID "
                        "left join TBALA_MG b on b.ID = s.IDBALAMG where s.IDZG = :id");
        s.setParam("id", Value(id));
        drain(s);
        // A vacuuming record carries the bale's BRBARKODA and no item ID, so the way from the
        // batch leads through the items and their bales.
        Query &v = q(2, "select v.* from MG_STAV s join TBALA_MG b on b.ID = s.IDBALAMG "
                        "join OD_VAKUMIRANJE v on v.BRBARKODA = b.BRBARKODA where s.IDZG = :id");
        v.setParam("id", Value(id));
        drain(v);
        Query &r = q(3, "select r.* from MG_STAV s join TBALA_REKLAS r on r.BARKOD = s.BARKOD "
                        "where s.IDZG = :id");
        r.setParam("id", Value(id));
        drain(r);
        Query &c = q(4, "select * from OD_OBRADA_GP where IDZG = :id");
        c.setParam("id", Value(id));
        drain(c);
    }
    // Reads half the oven trays and four of the six lab records filled for a day, those of grade
    // 'L' and '1'. The fill covers 400 days and the oldest of 2000 batches lies 1999 / 8 = 249
    // days back, so a batch's day has records.
    void lab(const QDate &day)
    {
        Query &p = q(5, "select * from OD_PROCESSING where IDLIST = '1' and DATUM = :d");
        p.setParam("d", day);
        drain(p);
        Query &h = q(6, "select s.* from OD_HEARSON h join OD_HEARSON_STAVKE s on s.IDZ = h.ID "
                        "where h.DATUM = :d and s.GRADE = 'L'");
        h.setParam("d", day);
        drain(h);
    }
    // Every kind the typed number is tried as, each read to its end: what finds the match.
    void probe(const QString &t)
    {
        bool numeric = false;
        // A failed conversion returns 0, so the flag and not the value decides whether the numeric
        // columns are tried. "H331" and "BN0104730" skip them; "200038" goes through them all.
        const qint64 n = t.toLongLong(&numeric);
        Query &ci = q(7, "select * from OD_OBRADA_GP where INT_BARKOD = :t");
        ci.setParam("t", t);
        drain(ci);
        if (numeric) {
            Query &cb = q(13, "select * from OD_OBRADA_GP where BARKOD = :n");
            cb.setParam("n", Value(n));
            drain(cb);
            Query &cn = q(14, "select * from OD_OBRADA_GP where CASE_NO = :n");
            cn.setParam("n", Value(n));
            drain(cn);
        }
        Query &z = q(12, "select ID from MG_ZG where BATCH_NO = :t");
        z.setParam("t", t);
        drain(z);
        if (numeric) {
            Query &zb = q(15, "select ID from MG_ZG where BROJ_BATCHA = :n");
            zb.setParam("n", Value(n));
            drain(zb);
        }
        Query &b = q(8, "select * from TBALA_MG where BARKOD = :t");
        b.setParam("t", t);
        // The items are asked only when no bale has the barcode, and one row is enough to tell. A
        // number of another kind therefore costs both statements, as it would anyone who does not
        // know its kind.
        if (drain(b) == 0) {
            Query &s = q(16, "select first 1 ID from MG_STAV where BARKOD = :t");
            s.setParam("t", t);
            drain(s);
        }
        if (numeric) {
            // A code counts as a grower only if at least one bale came from it; the exists stops
            // at the first such bale.
            Query &g = q(17, "select k.SIFRA_KOMITENTA from TBLKOMITENTI k where k.SIFRA_KOMITENTA = :n "
                             "and exists (select 1 from TBALA_MG b where b.KOOPERANTID = k.SIFRA_KOMITENTA)");
            g.setParam("n", Value(n));
            drain(g);
        }
    }
    // The rows under each kind's match, once the probe has found it.
    void caseLookup(qint64 batchId, const QDate &day)
    {
        batch(batchId);
        lab(day);
    }
    // Goes from the bale's barcode to the batches it was fed into and reads their cases. In the
    // filled data a bale is fed at most once, so this is one batch and its 50 cases.
    void baleLookup(const QString &barkod)
    {
        Query &s = q(9, "select IDZG from MG_STAV where BARKOD = :t");
        s.setParam("t", barkod);
        s.open();
        std::vector<qint64> ids;
        while (s.next())
            ids.push_back(s.value(0).toInt64());
        for (qint64 id : ids) {
            Query &c = q(4, "select * from OD_OBRADA_GP where IDZG = :id");
            c.setParam("id", Value(id));
            drain(c);
        }
    }
    // Finds the grower's batches first, then runs two statements for each. A grower's runs of 50
    // bales return every 50000 bales, so 500000 items hold ten runs in ten batches: 21 statements
    // in all.
    void growerLookup(qint64 grower)
    {
        // Grouping gives each batch once; without it the loop below would repeat a batch for every
        // bale of the grower in it.
        Query &g = q(10, "select IDZG, count(*), sum(IZLAZ_KOL_ALT) from MG_STAV where KOOPERANTID = :k "
                         "group by IDZG");
        g.setParam("k", Value(grower));
        g.open();
        std::vector<qint64> ids;
        while (g.next())
            ids.push_back(g.value(0).toInt64());
        for (qint64 id : ids) {
            // Narrowed to this grower's items, while the cases that follow are the whole batch's,
            // since a case belongs to a batch and not to a grower.
            Query &s = q(11, "select s.* from MG_STAV s where s.IDZG = :id and s.KOOPERANTID = :k");
            s.setParam("id", Value(id));
            s.setParam("k", Value(grower));
            drain(s);
            Query &c = q(4, "select * from OD_OBRADA_GP where IDZG = :id");
            c.setParam("id", Value(id));
            drain(c);
        }
    }
    void batchLookup(qint64 batchId, const QDate &day)
    {
        batch(batchId);
        lab(day);
    }
};

int main(int argc, char **argv)
{
    // Lets the program run without a display; a platform chosen by the caller is kept. Like TZ
    // below, it is set before QApplication is built, which reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QApplication app(argc, argv);
    // "--small" runs a tenth of the database, for a quick look.
    if (QCoreApplication::arguments().contains(QStringLiteral("--small"))) {
        // Gives 100000 bales, 50000 items, 200 batches and 10000 cases. Growers are not reduced,
        // so a grower then has a single batch with items.
        kBales /= 10;
        kItems /= 10;
        kRuns = 10;
    }
    ScriptedInteraction ui;
    testsupport::ProgramFixture::Options o = testsupport::ProgramFixture::dataModuleOnly();
    o.prepare = [&](testsupport::TestDb &db) {
        std::printf("filling %d bales, %d items, %d cases...\n", kBales, kItems,
                    kItems / kItemsPerBatch * kCasesPerBatch);
        // Filling takes long and stdout is buffered when it goes to a file or pipe, so the flush
        // shows the progress line at once.
        std::fflush(stdout);
        QElapsedTimer t;
        t.start();
        fill(db);
        std::printf("filled in %.1f s\n", t.nsecsElapsed() / 1e9);
        std::fflush(stdout);
    };
    // Turns to 1 when a lookup finds nothing, though the run goes on, so the exit code tells
    // whether the figures stand for real trees.
    int rc = 0;
    {
        // Declared first in the block, hence destroyed last: the rules and the prepared statements
        // go before the fixture they depend on.
        testsupport::ProgramFixture fx(o);
        dbaccess::Connection &con = DM_OD->SC_OD;
        trace::TraceRules rules(con);
        Bare bare(con);
        const int batches = kItems / kItemsPerBatch;
        const int cases = batches * kCasesPerBatch;

        // One sort of typed number with its two ways of being looked up. Both functions get the
        // same run number k and must arrive at the same root, or the ratio would compare different
        // trees.
        struct Kind
        {
            const char *name;
            std::function<QString(int)> number;        // the typed number of run k
            std::function<void(int)> baseline;         // the statements under its match
            // Milliseconds, one entry for each run after the warm-up; base includes the time that
            // probes holds separately.
            std::vector<double> traced, base;
            // Summed over the measured runs and divided by kRuns in the report, in whole numbers.
            size_t nodes = 0;
            std::vector<double> probes = {};           // the part of base that finds the match
        };
        // The multiplier scatters the runs over the table, so that neighbours in the cache do not
        // help: runs 1 and 2 take cases 7920 and 15839. The result stays within 1 and cases.
        auto caseOf = [&](int k) { return 1 + (k * 7919) % cases; };
        // Cases count from 1 and batches from 0, hence the subtraction: case 50 is in batch 0,
        // case 51 in batch 1.
        auto batchOfCase = [&](int c) { return (c - 1) / kCasesPerBatch; };
        auto dayOfBatch = [&](int b) { return QDate(2026, 3, 12).addDays(-b / 8); };
        std::vector<Kind> kinds;
        kinds.push_back({"case_internal_barcode",
            [&](int k) { return QStringLiteral("26K%1").arg(caseOf(k), 6, 10, QChar('0')); },
            [&](int k) {
                const int c = caseOf(k);
                bare.caseLookup(kFirstBatch + batchOfCase(c), dayOfBatch(batchOfCase(c)));
            }, {}, {}});
        // Drawn from the first kItems bales, not from kBales, so the bale has been fed and has a
        // tree below it. Run 1 gives BN0104730, padded to seven digits as the fill pads it.
        kinds.push_back({"bale_barcode",
            [&](int k) { return QStringLiteral("BN%1").arg(1 + (k * 104729) % kItems, 7, 10, QChar('0')); },
            [&](int k) {
                bare.baleLookup(QStringLiteral("BN%1").arg(1 + (k * 104729) % kItems, 7, 10, QChar('0')));
            },
            {}, {}});
        // Run 1 gives 200038. Growers were numbered from kFirstGrower + 1, hence the extra one.
        kinds.push_back({"grower_code",
            [&](int k) { return QString::number(kFirstGrower + 1 + (k * 37) % kGrowers); },
            [&](int k) { bare.growerLookup(kFirstGrower + 1 + (k * 37) % kGrowers); }, {}, {}});
        // Run 1 gives H331, header ID 10331, dated 331 / 8 = 41 days before 2026-03-12.
        kinds.push_back({"batch_number",
            [&](int k) { return QStringLiteral("H%1").arg((k * 331) % batches); },
            [&](int k) {
                const int b = (k * 331) % batches;
                bare.batchLookup(kFirstBatch + b, dayOfBatch(b));
            }, {}, {}});

        for (int k = 0; k < kWarmUp + kRuns; ++k) {
            // The kinds alternate within a run, so a slow moment of the machine touches them all
            // instead of spoiling one.
            for (Kind &kind : kinds) {
                const QString number = kind.number(k);
                QElapsedTimer t;
                t.start();
                const trace::TraceResult r = rules.trace(number);
                const double ms = t.nsecsElapsed() / 1e6;
                if (!r.found()) {
                    std::fprintf(stderr, "%s %s: nothing found\n", kind.name, qPrintable(number));
                    rc = 1;
                }
                t.restart();
                bare.probe(number);
                // The timer is not restarted here: bareMs below runs from the start of the probe
                // and so covers both parts.
                const double probeMs = t.nsecsElapsed() / 1e6;
                kind.baseline(k);
                const double bareMs = t.nsecsElapsed() / 1e6;
                if (k >= kWarmUp) {
                    kind.traced.push_back(ms);
                    kind.base.push_back(bareMs);
                    kind.probes.push_back(probeMs);
                    // Done after both timings, so flattening the tree is charged to neither side.
                    kind.nodes += trace::flatten(r).size();
                }
            }
        }
        std::printf("%d bales, %d items, %d cases; median of %d lookups each (aim: well under 1000 ms); "
                    "bare: every kind tried, then the rows under the match\n",
                    kBales, kItems, cases, kRuns);
        for (const Kind &kind : kinds) {
            const double tt = median(kind.traced), tb = median(kind.base);
            std::printf("  %-22s trace %.2f ms (slowest %.2f ms, %zu tree lines on average), bare %.2f ms\n",
                        kind.name, tt, *std::max_element(kind.traced.begin(), kind.traced.end()),
                        kind.nodes / size_t(kRuns), tb);
            std::printf("RATE trace_%s %.2f ms\n", kind.name, tt);
            std::printf("RATE trace_%s_bare %.2f ms\n", kind.name, tb);
            std::printf("RATE trace_%s_bare_kinds_tried %.2f ms\n", kind.name, median(kind.probes));
            // Above 1 the trace is slower than the bare statements. Both are medians, so a single
            // slow lookup shows only in the "slowest" figure above.
            std::printf("RATIO trace_%s_vs_bare %.3f\n", kind.name, tt / tb);
        }
    }
    return rc;
}
