// The RS1 scan on a plant-sized database: 10^6 bales, 5*10^5 items of 2000 earlier batches. One scan
// is a real Enter in "BARKOD" of the screen with a batch opened by double-click (weights from outside),
// timed end to end, from the key until the screen is idle again: the bale's lookup, the checks under
// quantity control, the item saved, the statistics, growers and groups read again, and what the scan
// left to the event loop (footers, the batch's quality index). The baseline is what a careful
// programmer would send for the same result, bare through dbaccess on the same connection: the same
// statements prepared once, the reads in read-only transactions, the writes (the grower's counter
// with the item's ID, the item, the batch's quality index) in one read-write transaction each; it
// alternates with the screen's scans so that both meet a batch of the same size. The screen's
// statements, prepares and transactions per scan are counted too. The database keeps the history of
// changes (its triggers write a row for every item saved and every batch changed), as a plant's does;
// then the screen's scans run again in rounds with those triggers switched off and on in turn, on
// the same database and the same growing batch, the program attached anew each round (an attachment
// keeps the triggers it found), for what the history costs a scan the operator waits for.
#include "HistoryRules.h"
#include "OD_DM.h"
#include "OD_ObradaDuvanaVaga1.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "programfixture.h"
#include "scriptedinteraction.h"
#include "widgets/datagrid.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

using dbaccess::Query;
using dbaccess::Value;

static int kBales = 1000000;
static int kItems = 500000;
static const int kItemsPerBatch = 250;
static int kScans = 300;
static const int kWarmUp = 20;
// The rounds with and without the history: pairs of rounds, scans a round, the first ones of a round
// not timed (the first statements after the switch).
static int kHistoryPairs = 6;
static int kHistoryScans = 30;
static const int kHistorySettle = 2;
// The bench's recipe and the opened batch.
static const int kRecipe = 100;
// Must stay clear of the earlier batches, which take the IDs 10000 to 11999, and below the value
// to which fill() sets the batch generator.
static const int kBatch = 90000;
static const int kFirstBale = 100000; // bale i has ID kFirstBale + i
static const int kFirstOldBatch = 10000;
// "--stale-statistics": the indexes keep the statistics of the empty tables they were made on, as
// after a bulk load into a database never backed up and restored.
static bool staleStatistics = false;

// Sorts its own copy, so the caller's order is kept. For 300 values it returns index 150, the
// upper of the two middle ones; the vector must not be empty.
static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Until the event loop has nothing left to run now (timers still to come are not the scan's).
static void untilIdle()
{
    QCoreApplication::sendPostedEvents();
    while (QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents))
        QCoreApplication::sendPostedEvents();
}

// Bale 42 gives BN0000042. The padding must match the lpad(:i, 7, '0') with which fill() writes
// BARKOD, or the lookups find nothing.
static QString barcodeOf(int i) { return QStringLiteral("BN%1").arg(i, 7, 10, QChar('0')); }

static void fill(testsupport::TestDb &db)
{
    // No scale; an NTRM inspection so rare it never stops a scan here, while its counter still runs.
    db.exec("update SYSTEM_OD set EXT_MR_TEZINE = 1, KONT_BL_PROIZ = 100000000");
    // One recipe over the six internal classes of type 1, any origin, group A1, limits far away.
    db.exec(QString("insert into OD_BLEND (ID, OPIS, BATCH_NO, ORDER_NO, BERBA, VAZI_OD, BROJ_BLENDA, DATUM, "
                    "SMENA, AKTIVAN, NAPOMENA, SIFRA_RADNIKA, UKUPNO_BALA, IDBLENDA, BROJ_BL_KOOPERANTA, "
                    "BROJ_BALA_GRUPE, BROJ_KOOPER_GRUPE, PROV_POREKLA, GRUPA_FQI, FQI_MIN, FQI_MAX) values "
                    "(%1, 'VA-02', 'SAP9000', 'ORD9000', 2026, current_date, 9, current_date, 'I', 1, "
                    "'Bench', 1, 600000, 2, 100000, 1000000, 1000000, 0, 'A1', 0, 10)")
                .arg(kRecipe));
    db.exec(QString("insert into OD_BLEND_STAVKE (ID, IDBLENDA, GRADE, BROJ_BALA, RB, PROCENAT, VREME, "
                    "IDPOREKLA, TEZINA_KG) select 1000 + MAGACINID, %1, OZNAKA, 100000, MAGACINID, 16.67, "
                    "current_timestamp, null, 0 from TSISTEMMAGACIN where SORTAID = 1")
                .arg(kRecipe));
    // The bales: the demo's classes, sub-types and growers by turn; barcodes BN + 7 digits.
    db.exec(QString("execute block as declare i integer = 1; declare neto numeric(15,2); begin "
                    "while (i <= %1) do begin "
                    "neto = 35 + mod(i * 37, 2500) / 100.0; "
                    "insert into TBALA_MG (ID, BALAID, BARKOD, BRBARKODA, "
                    "SORTAID, PODSORTAID, KLASA, KLASAID, "
                    "AMBALAZA, PRASINA, VLAGA, BRUTOMASA, NETOMASA, "
                    "OZNAKA_VLAGE, KOOPERANTID, DATUM_PRIJEMA, "
                    "OBRISANO, SIFRA_MG, TIP_PROIZVODA, ZAVRSENO, CROP, BLOKADA) values (%2 + :i, %3 + :i, "
                    "'BN' || lpad(:i, 7, '0'), %3 + :i, 1, 100 + mod(:i, "
                    "3), 100 + mod(:i, 3), mod(:i, 6) + 1, "
                    "1200, mod(:i, 3), 16, :neto + 1.2, :neto, 'V', mod(:i, 20) + 1, "
                    "dateadd(-mod(:i, 60) day to current_date), 0, 100, 0, 0, 2026, 0); "
                    "i = i + 1; end end")
                .arg(kBales)
                .arg(kFirstBale)
                .arg(2000000));
    // The earlier batches (finished) and their items: the first kItems bales, kItemsPerBatch a batch.
    const int batches = (kItems + kItemsPerBatch - 1) / kItemsPerBatch;
    db.exec(QString("execute block as declare k integer = 0; begin while (k < %1) do begin "
                    "insert into MG_ZG (ID, ZAVRSENO, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, "
                    "SIFRA_RADNIKA, SIFRA_MAGACINA_U, DATUMDPO, BROJ, "
                    "BATCH_NO, STATUS, IDBLEND, BROJ_BATCHA, "
                    "VREME, AKTIVAN, PROV_POREKLA, IDRECEPTURE, IDBLENDA, KONTROLA_KOL, FQI_INDEX) values "
                    "(%2 + :k, 1, 0, 6001, 10, 1, 100, dateadd(-:k / 8 day to current_date), :k + 2, "
                    "'H' || :k, 0, 2, :k + 2, current_timestamp, 0, 0, 2, 2, 1, 1); k = k + 1; end end")
                .arg(batches)
                .arg(kFirstOldBatch));
    db.exec(QString("insert into MG_STAV (ID, IDZG, MAGACIN_STAV, ULAZ_KOL, IZLAZ_KOL, ULAZ_KOL_ALT, "
                    "IZLAZ_KOL_ALT, KOD, BALAID, IDBALAMG, BARKOD, VREME, IDPOREKLA, BATCH_NO, NETOMASA, "
                    "DELETED, KLASAID, PODSORTAID, KOOPERANTID, STATUS, DATUM_OBRADE, FQI_INDEX, FQI_KOEF, "
                    "IDBALAINDEX, GRUPA_FQI) "
                    "select b.ID, %1 + (b.ID - %2 - 1) / %3, 10, 0, 1, 0, 0, m.OZNAKA, b.BALAID, b.ID, "
                    "b.BARKOD, current_timestamp, p.POREKLOID, 'H', b.NETOMASA, 0, b.KLASA, b.PODSORTAID, "
                    "b.KOOPERANTID, 40, current_date, g.FQI_INDEX, b.NETOMASA * g.FQI_INDEX, i.ID, i.OZNAKA "
                    "from TBALA_MG b inner join TSISTEMMAGACIN m on m.MAGACINID = b.KLASAID "
                    "inner join TSISTEMPODSORTA p on p.PODSORTAID = b.PODSORTAID "
                    "left join TBLKOM_GRUPE_INSERCIJE g on g.SIFRA_KOMITENTA = b.KOOPERANTID "
                    "and g.INSERCIJAID = m.INSERCIJAID left join TBALA_INDEX i on i.ID = g.IDBALAINDEX "
                    "where b.ID between %2 + 1 and %2 + %4")
                .arg(kFirstOldBatch)
                .arg(kFirstBale)
                .arg(kItemsPerBatch)
                .arg(kItems));
    // The opened batch of the RS1 work place: status 10, quantity control, no items yet.
    db.exec(QString("insert into MG_ZG (ID, ZAVRSENO, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, "
                    "SIFRA_RADNIKA, SIFRA_MAGACINA_U, DATUMDPO, BROJ, "
                    "BATCH_NO, STATUS, IDBLEND, BROJ_BATCHA, "
                    "VREME, AKTIVAN, UKUPNO_BALA_BATCH, BR_BALA_KOOPER, PROV_POREKLA, BROJ_KOOPER_GRUPE, "
                    "BROJ_BALA_GRUPE, IDRECEPTURE, IDBLENDA, KONTROLA_KOL, OPIS) values (%1, 0, 0, 6001, 10, "
                    "1, 100, current_date, 9000, '9000', 10, %2, 9000, current_timestamp, 1, 600000, 100000, "
                    "0, 1000000, 1000000, %2, 2, 1, 'Bench batch')")
                .arg(kBatch)
                .arg(kRecipe));
    db.exec("set generator GEN_MG_STAV_ID to 5000000");
    db.exec("set generator GEN_MG_ZG_ID to 100000");
    // Index statistics as a database in use has them (a fresh index of an empty table has none).
    for (const char *ix : {"IX_TBALA_MG_BARKOD", "IX_TBALA_MG_BALAID", "IX_TBALA_MG_BRBARKODA",
             "IX_TBALA_MG_PODSORTAID", "IX_TBALA_MG_KOOPERANTID", "IX_MG_STAV_IDZG", "IX_MG_STAV_IDZG_KOD",
             "IX_MG_STAV_BARKOD", "IX_MG_STAV_BALAID", "IX_MG_STAV_IDBALAMG", "IX_MG_STAV_KOOPERANTID", "IX_MG_ZG_DOK",
             "IX_MG_ZG_STATUS"})
        if (!staleStatistics)
            db.exec(QString("set statistics index %1").arg(ix));
}

// The screen's statements of one scan, prepared once.
struct BareScan
{
    explicit BareScan(dbaccess::Connection &c, TODObradaVagaI *f)
        : con(c)
        , bale(c, "select b.ID, b.BALAID, b.BRBARKODA, b.BRUTOMASA, b.NETOMASA, b.KLASA "
                  "as KLASAID, b.SORTAID, "
                  "b.PODSORTAID, b.KOOPERANTID, b.BLOKADA, m.OZNAKA as INT_KLASA, m.INSERCIJAID, "
                  "c.OZNAKA as EXT_KLASA, p.POREKLOID, g.FQI_INDEX, i.OZNAKA as GRUPA_FQI, "
                  "i.ID as IDBALAINDEX, count(*) as IMA_BALE "
                  "from TBALA_MG b "
                  "inner join TSISTEMMAGACIN m on m.MAGACINID = b.KLASAID "
                  "inner join TSISTEMKLASACENA c on c.KLASACENAID = b.KLASA "
                  "inner join TSISTEMPODSORTA p on p.PODSORTAID = b.PODSORTAID + 0 "
                  "left join TBLKOM_GRUPE_INSERCIJE g on g.SIFRA_KOMITENTA = b.KOOPERANTID "
                  "and g.INSERCIJAID = m.INSERCIJAID "
                  "left join TBALA_INDEX i on i.ID = g.IDBALAINDEX "
                  "where b.BARKOD = :barkod and b.OBRISANO = 0 "
                  "group by b.BARKOD, b.ID, b.BALAID, b.BRBARKODA, "
                  "b.BRUTOMASA, b.NETOMASA, b.KLASA, b.SORTAID, "
                  "b.PODSORTAID, b.KOOPERANTID, b.BLOKADA, m.OZNAKA, m.INSERCIJAID, c.OZNAKA, p.POREKLOID, "
                  "g.FQI_INDEX, i.OZNAKA, i.ID")
        , grade(c, "select BROJ_BALA, KOM_BALA, BROJ_BALA - KOM_BALA as RAZLIKA "
                   "from OD_STATISTIKA_OBRADE(:idzg, :blend, :batch) where GRADE = :grade")
        , production(c, "select count(*) from MG_STAV s inner join MG_ZG z on z.ID = s.IDZG "
                        "where s.BARKOD = :barkod and s.DELETED <> 1 and s.STATUS = :status "
                        "and z.SIFRA_DOKUMENTA = :doc and z.SIFRA_MAGACINA = :mg")
        , grower(c, "select sum(s.IZLAZ_KOL) from MG_STAV s "
                    "inner join TBALA_MG b on b.ID = s.IDBALAMG and b.OBRISANO = 0 "
                    "where s.IDZG = :idzg and b.KOOPERANTID = :kooperant")
        , group(c, "select sum(IZLAZ_KOL) from MG_STAV where IDZG = :idzg and GRUPA_FQI = :grupa")
        , counter(c, "select BROJAC from OD_BROJAC_BALE(:komitent)")
        , vacuum(c, "select first 1 TEZINA, count(*) as NA_VAKUMIRANJU from OD_VAKUMIRANJE "
                    "where BRBARKODA = :brbarkoda and STATUS = 0 and DELETED = 0 group by TEZINA")
        , insert(c, "insert into MG_STAV (ID, IDZG, MAGACIN_STAV, ULAZ_KOL, IZLAZ_KOL, ULAZ_KOL_ALT, "
                    "IZLAZ_KOL_ALT, KOD, BALAID, IDBALAMG, BARKOD, VREME, IDPOREKLA, BATCH_NO, NETOMASA, "
                    "DELETED, KLASAID, PODSORTAID, KOOPERANTID, STATUS, DATUM_OBRADE, FQI_INDEX, FQI_KOEF, "
                    "IDBALAINDEX, GRUPA_FQI) values (:id, :idzg, :mg, :ulaz, :izlaz, :ulaz_alt, :izlaz_alt, "
                    ":kod, :balaid, :idbalamg, :barkod, :vreme, :idporekla, :batch_no, :neto, :deleted, "
                    ":klasaid, :podsortaid, :kooperantid, :status, :datum_obrade, :fqi, :fqi_koef, "
                    ":idbalaindex, :grupa)")
        , statistics(c, f->cdsStatistika.sql())
        , growers(c, f->cdsBaleProizvodjaca.sql())
        , groups(c, f->cdsBrojBalaGrupe.sql())
        , itemId(c, "select ID from SP_GEN_MG_STAV_ID")
        , fqiIndex(c, "update MG_ZG set FQI_INDEX = :fqi where ID = :id")
    {
    }

    // Returns the first column of the first row, or a null Value when there is no row, and closes
    // the query so that its parameters can be set again. scan() ignores the result: it pays for
    // the check without deciding anything by it.
    static Value first(Query &q)
    {
        q.open();
        const Value v = q.next() ? q.value(0) : Value();
        q.close();
        return v;
    }
    // Fetches whole rows, not just the cursor's moves, because the screen also has to bring every
    // column of its lists to the client.
    static void readAll(Query &q)
    {
        std::vector<Value> row;
        q.open();
        while (q.next())
            q.fetchRow(row);
    }

    // Milliseconds per step of the last scans, for "--steps".
    static constexpr const char *kSteps[] = {"lookup", "grade", "production", "grower", "group", "counter",
        "vacuum", "id", "insert", "statistics", "growers", "groups", "fqi"};
    // A size does not convert implicitly to a vector of doubles, so the braces mean a count here:
    // twelve empty vectors, one for each name in kSteps. The numbers passed to step() are indexes
    // into both.
    std::vector<std::vector<double>> steps{std::size(kSteps)};
    QElapsedTimer lap;
    // Charges the time since the previous step(), or since lap.start(), to step i, setting of
    // parameters included. A step that is skipped must still be reported, or its time would be
    // added to the next one.
    void step(int i)
    {
        steps[size_t(i)].push_back(lap.nsecsElapsed() / 1e6);
        lap.restart();
    }

    // One accepted scan of barkod into the batch.
    void scan(const QString &barkod, const IntakeBatch &b)
    {
        lap.start();
        std::optional<dbaccess::Transaction> reads(std::in_place, con, dbaccess::Isolation::ReadOnly);
        bale.setParam("barkod", barkod);
        bale.open();
        if (!bale.next())
            throw dbaccess::DbError("no bale " + barkod);
        std::vector<Value> r;
        bale.fetchRow(r);
        bale.close();
        const Value id = r[0], balaId = r[1], brBarkoda = r[2], neto = r[4], klasaId = r[5], podsorta = r[7];
        const Value kooperant = r[8], intKlasa = r[10], poreklo = r[13], fqi = r[14], grupa = r[15];
        const Value idBalaIndex = r[16];
        step(0);

        grade.setParam("idzg", b.id);
        grade.setParam("blend", b.idBlend);
        grade.setParam("batch", b.brojBatchaText());
        grade.setParam("grade", intKlasa.toString());
        first(grade);
        step(1);
        production.setParam("barkod", barkod);
        production.setParam("status", kStatusStavkeUProizvodnji);
        production.setParam("doc", SifraDokumentaBatcha);
        production.setParam("mg", SifraMagacinaObrade);
        first(production);
        step(2);
        grower.setParam("idzg", b.id);
        grower.setParam("kooperant", kooperant);
        first(grower);
        step(3);
        if (grupa.toString().trimmed() == b.grupaFqi) {
            group.setParam("idzg", b.id);
            group.setParam("grupa", grupa);
            first(group);
        }
        step(4);
        vacuum.setParam("brbarkoda", brBarkoda);
        first(vacuum);
        reads->commit();
        reads.reset();
        step(6);
        // The counter and the item's ID: one commit writes both.
        int id_ = 0;
        {
            dbaccess::Transaction t(con);
            counter.setParam("komitent", kooperant);
            first(counter);
            step(5);
            id_ = first(itemId).toInt();
            t.commit();
        }
        const QDateTime now = QDateTime::currentDateTime();
        step(7);
        {
            dbaccess::Transaction t(con, dbaccess::Isolation::RepeatableRead);
            insert.setParam("id", id_);
            insert.setParam("idzg", b.id);
            insert.setParam("mg", b.sifraMagacina);
            insert.setParam("ulaz", dbaccess::Decimal::fromDouble(0, 4));
            insert.setParam("izlaz", dbaccess::Decimal::fromDouble(1, 4));
            insert.setParam("ulaz_alt", dbaccess::Decimal::fromDouble(0, 4));
            insert.setParam("izlaz_alt", dbaccess::Decimal::fromDouble(0, 4));
            insert.setParam("kod", intKlasa);
            insert.setParam("balaid", balaId);
            insert.setParam("idbalamg", id);
            insert.setParam("barkod", barkod);
            insert.setParam("vreme", now);
            insert.setParam("idporekla", poreklo);
            insert.setParam("batch_no", b.batchNo);
            insert.setParam("neto", neto.isNull() ? Value() : Value(neto.toDouble()));
            insert.setParam("deleted", Value::smallInt(0));
            insert.setParam("klasaid", klasaId);
            insert.setParam("podsortaid", podsorta);
            insert.setParam("kooperantid", kooperant);
            insert.setParam("status", Value::smallInt(kStatusStavkeUProizvodnji));
            insert.setParam("datum_obrade", now);
            insert.setParam("fqi", fqi);
            insert.setParam("fqi_koef", fqi.isNull() ? Value() : Value(neto.toDouble() * fqi.toDouble()));
            insert.setParam("idbalaindex", idBalaIndex);
            insert.setParam("grupa", grupa);
            insert.exec();
            t.commit();
        }
        step(8);

        reads.emplace(con, dbaccess::Isolation::ReadOnly);
        statistics.setParam("idzg", b.id);
        statistics.setParam("blend", b.idBlend);
        statistics.setParam("batch", b.brojBatchaText());
        readAll(statistics);
        step(9);
        growers.setParam("id", b.id);
        readAll(growers);
        step(10);
        groups.setParam("id", b.id);
        readAll(groups);
        reads->commit();
        reads.reset();
        step(11);
        // The batch's quality index, written when its two decimals change (as the screen does, over
        // the items it took itself).
        if (!neto.isNull() && !fqi.isNull()) {
            sumKoef += neto.toDouble() * fqi.toDouble();
            sumNeto += neto.toDouble();
        }
        const std::optional<double> index = qualityIndex(sumKoef, sumNeto);
        if (index && (!written || std::abs(*written - *index) > 1e-9)) {
            dbaccess::Transaction t(con, dbaccess::Isolation::RepeatableRead);
            fqiIndex.setParam("fqi", *index);
            fqiIndex.setParam("id", b.id);
            fqiIndex.exec();
            t.commit();
            written = index;
        }
        step(12);
    }

    double sumKoef = 0, sumNeto = 0;
    std::optional<double> written;
    dbaccess::Connection &con;
    Query bale, grade, production, grower, group, counter, vacuum, insert, statistics, growers, groups, itemId,
        fqiIndex;
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QApplication app(argc, argv);
    // "--small" runs a tenth of the database and of the scans, for a quick look while profiling.
    if (QCoreApplication::arguments().contains(QStringLiteral("--small"))) {
        kBales /= 10;
        kItems /= 10;
        kScans = 100;
        kHistoryPairs = 3;
        kHistoryScans = 20;
    }
    staleStatistics = QCoreApplication::arguments().contains(QStringLiteral("--stale-statistics"));
    ScriptedInteraction ui;
    // One database for every run of the program below.
    testsupport::TestDb db(testsupport::TestDb::Demo);
    {
        std::printf("filling %d bales, %d items...\n", kBales, kItems);
        std::fflush(stdout);
        QElapsedTimer fillTime;
        fillTime.start();
        fill(db);
        std::printf("filled in %.1f s\n", fillTime.nsecsElapsed() / 1e9);
        std::fflush(stdout);
    }
    testsupport::ProgramFixture::Options o;
    o.attachTo = db.config();
    // The screen shown and the bench's batch opened in it, as the operator does.
    auto openScreen = [&]() -> TODObradaVagaI * {
        setScaleReader({});
        auto *f = createForm<TODObradaVagaI>(fmGlavna);
        f->PravoInsert = f->PravoUpdate = f->PravoDelete = true;
        f->show();
        f->activateWindow();
        if (!QTest::qWaitForWindowActive(f)) {
            std::fprintf(stderr, "the screen did not become active\n");
            return nullptr;
        }
        // The bench's batch heads the list (highest batch number): opened by a double-click, Yes.
        ui.answerYes();
        QTableView *v = f->cxGridBatch->view();
        const QRect cell = v->visualRect(v->model()->index(0, 0));
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, cell.center());
        if (!f->batchOpened() || f->cdsObrada.field("ID").asInt() != kBatch) {
            std::fprintf(stderr, "the bench's batch was not opened\n");
            return nullptr;
        }
        ui.clear();
        return f;
    };
    auto closeScreen = [&](TODObradaVagaI *f) {
        ui.answerYes(); // "Kraj "
        f->close();
        delete f;
        ui.clear();
    };
    // One scan on the screen: the barcode typed, Enter, until the event loop is idle. Returns the
    // handler's and the whole time in ms.
    auto screenScan = [&](TODObradaVagaI *f, const QString &mine) {
        if (!f->cxBarkod->hasFocus())
            f->cxBarkod->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(f->cxBarkod, mine);
        QElapsedTimer t;
        t.start();
        QTest::keyClick(f->cxBarkod, Qt::Key_Return);
        const double ms = t.nsecsElapsed() / 1e6;
        // What the scan left for the event loop: the footers summed, the batch's quality index.
        untilIdle();
        return std::pair<double, double>(ms, t.nsecsElapsed() / 1e6);
    };
    // Free bales follow the ones already in production; the screen takes one, the baseline the next.
    int next = kItems + 1;
    int rc = 0;
    {
        testsupport::ProgramFixture fx(o);
        TODObradaVagaI *f = openScreen();
        if (!f)
            return 1;
        const IntakeBatch batch = intakeBatch(f->cdsObrada);
        BareScan bare(DM_OD->SC_OD, f);

        std::vector<double> screen, deferred, endToEnd, base;
        dbaccess::StatementCounters asked; // the screen's, over the timed scans
        for (int k = 0; k < kWarmUp + kScans; ++k) {
            const QString mine = barcodeOf(next++);
            const dbaccess::StatementCounters c0 = dbaccess::statementCounters();
            const auto [ms, whole] = screenScan(f, mine);
            const dbaccess::StatementCounters c1 = dbaccess::statementCounters();
            if (k >= kWarmUp) {
                asked.executed += c1.executed - c0.executed;
                asked.prepared += c1.prepared - c0.prepared;
                asked.transactions += c1.transactions - c0.transactions;
                asked.writeTransactions += c1.writeTransactions - c0.writeTransactions;
            }
            const double later = whole - ms;
            if (!ui.calls().empty()) {
                std::fprintf(stderr, "scan %s refused: %s\n", qPrintable(mine),
                             qPrintable(ui.texts().join("; ")));
                return 1;
            }
            const QString theirs = barcodeOf(next++);
            QElapsedTimer t;
            t.start();
            bare.scan(theirs, batch);
            const double bareMs = t.nsecsElapsed() / 1e6;
            if (k >= kWarmUp) {
                screen.push_back(ms);
                deferred.push_back(later);
                endToEnd.push_back(whole);
                base.push_back(bareMs);
            }
        }
        const int items = db.scalar(QString("select count(*) from MG_STAV where IDZG = %1").arg(kBatch)).toInt();
        if (items != 2 * (kWarmUp + kScans) || f->cdsObradaStavke.recordCount() != kWarmUp + kScans) {
            std::fprintf(stderr, "%d items in the batch, %d in the screen's list\n", items,
                         f->cdsObradaStavke.recordCount());
            rc = 1;
        }
        const double ts = median(screen), td = median(deferred), te = median(endToEnd), tb = median(base);
        std::printf("%d bales, %d items, the history kept: scan end to end %.2f ms (the handler %.2f ms, then "
                    "the event loop %.2f ms), bare statements %.2f ms (median of %d scans)\n",
                    kBales, kItems, te, ts, td, tb, kScans);
        std::printf("RATE scan_end_to_end %.2f ms\n", te);
        std::printf("RATE scan_handler %.2f ms\n", ts);
        std::printf("RATE scan_event_loop_after %.2f ms\n", td);
        std::printf("RATE scan_bare_statements %.2f ms\n", tb);
        std::printf("RATE scan_end_to_end_slowest %.2f ms\n", *std::max_element(endToEnd.begin(), endToEnd.end()));
        std::printf("RATIO scan_end_to_end_vs_bare_statements %.3f\n", te / tb);
        std::printf("per scan: %.2f statements run, %.2f prepared, %.2f transactions (%.2f read-write)\n",
                    double(asked.executed) / kScans, double(asked.prepared) / kScans,
                    double(asked.transactions) / kScans, double(asked.writeTransactions) / kScans);
        if (QCoreApplication::arguments().contains(QStringLiteral("--steps"))) {
            for (size_t i = 0; i < bare.steps.size(); ++i)
                std::printf("  bare %-10s %.2f ms\n", BareScan::kSteps[i], median(bare.steps[i]));
        }

        closeScreen(f);
    }

    // The history's triggers switched off and on in turn; each round the program attaches anew (an
    // attachment keeps the triggers it found), opens the screen and the batch and scans.
    auto historyOn = [&](bool on) {
        dbaccess::Connection ddl;
        ddl.connect(db.config());
        for (const QString &table : history::auditedTables())
            ddl.execute(QString("alter trigger VESK_IST_%1 %2").arg(table, on ? "active" : "inactive"));
        ddl.disconnect();
    };
    const auto historyRows = [&] { return db.scalar("select count(*) from VESK_ISTORIJA").toInt(); };
    std::vector<double> with, without, withHandler, withoutHandler;
    int keptWith = 0, keptWithout = 0; // history rows the rounds wrote
    for (int pass = 0; pass < kHistoryPairs && rc == 0; ++pass) {
        for (bool on : {false, true}) {
            historyOn(on);
            const int before = historyRows();
            testsupport::ProgramFixture fx(o);
            TODObradaVagaI *f = openScreen();
            if (!f)
                return 1;
            for (int k = 0; k < kHistorySettle + kHistoryScans; ++k) {
                const QString mine = barcodeOf(next++);
                const auto [ms, whole] = screenScan(f, mine);
                if (!ui.calls().empty()) {
                    std::fprintf(stderr, "scan %s refused: %s\n", qPrintable(mine), qPrintable(ui.texts().join("; ")));
                    return 1;
                }
                if (k < kHistorySettle)
                    continue;
                (on ? with : without).push_back(whole);
                (on ? withHandler : withoutHandler).push_back(ms);
            }
            closeScreen(f);
            (on ? keptWith : keptWithout) += historyRows() - before;
        }
    }
    historyOn(true);
    const int roundScans = kHistoryPairs * (kHistorySettle + kHistoryScans);
    if (keptWithout != 0 || keptWith < roundScans) {
        std::fprintf(stderr, "the history kept %d rows over %d scans with its triggers, %d without\n",
                     keptWith, roundScans, keptWithout);
        rc = 1;
    }
    if (!with.empty() && !without.empty()) {
        const double hw = median(with), ho = median(without);
        std::printf("history kept / not kept, %d rounds of %d scans each in turn: scan end to end %.2f / %.2f "
                    "ms, the handler %.2f / %.2f ms; %.2f history rows a scan\n",
                    kHistoryPairs, kHistoryScans, hw, ho, median(withHandler), median(withoutHandler),
                    double(keptWith) / roundScans);
        std::printf("RATE scan_end_to_end_with_history %.2f ms\n", hw);
        std::printf("RATE scan_end_to_end_without_history %.2f ms\n", ho);
        std::printf("RATIO intake_scan_history_vs_without %.3f\n", hw / ho);
    }
    return rc;
}
