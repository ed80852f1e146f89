// The RS1 intake rules without a window, on a copy of the demo database with fixture bales, a
// recipe and a batch of their own (below).
#include "IntakeRules.h"
#include "OD_DM.h"
#include "programfixture.h"
#include "screentest.h"
#include "scriptedinteraction.h"

#include <QSignalSpy>
#include <QTest>

using dataset::DataSet;
using dbaccess::Value;
using testsupport::ProgramFixture;

namespace {
// Recipe 50 (designation 1, group A1): L11 of origin 1 and L12 of origin 2, 10 bales each.
// Batch 500 of it. Internal classes: 1 L11, 2 L12, 4 X22; sub-grades 100 (origin 1), 101 (origin 2).
// Growers: 3 and 6 are of group A1, 1 of group B1, 19 has no group.
const char *kFixture[] = {
    "insert into OD_BLEND (ID, OPIS, BATCH_NO, ORDER_NO, AKTIVAN, IDBLENDA, GRUPA_FQI, FQI_MIN, FQI_MAX) "
    "values (50, 'T-50', 'SAP50', 'ORD50', 1, 1, 'A1', 0.8, 1.2)",
    "insert into OD_BLEND_STAVKE (ID, IDBLENDA, GRADE, BROJ_BALA, RB, IDPOREKLA) values (501, 50, 'L11', 10, 1, 1)",
    "insert into OD_BLEND_STAVKE (ID, IDBLENDA, GRADE, BROJ_BALA, RB, IDPOREKLA) values (502, 50, 'L12', 10, 2, 2)",
    "insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, IDBLENDA, IDBLEND, BROJ_BATCHA, "
    "BATCH_NO, STATUS, KONTROLA_KOL, PROV_POREKLA, BROJ_KOOPER_GRUPE, BROJ_BALA_GRUPE, DATUMDPO) "
    "values (500, 0, 6001, 10, 1, 50, 1, 'B500', 10, 1, 1, 0, 0, current_date)",
};

// A fixture bale: T + id as its barcode.
QString bale(int id, int klasa, int podsorta, int grower, double neto = 50, int blokada = 0)
{
    // The markers are numbered by argument, not by column: podsorta (%3) fills both PODSORTAID and
    // KLASA, while klasa (%2) goes into KLASAID. So bale(90002, 4, 100, 3, 50, 1) is barcode
    // T90002 with PODSORTAID and KLASA 100, KLASAID 4, net mass 50, grower 3 and BLOKADA 1.
    return QString("insert into TBALA_MG (ID, BALAID, BARKOD, BRBARKODA, SORTAID, PODSORTAID, KLASA, KLASAID, "
                   "NETOMASA, KOOPERANTID, OBRISANO, BLOKADA) values (%1, %1, 'T%1', %1, 1, %3, %3, %2, %5, "
                   "%4, 0, %6)")
        .arg(id).arg(klasa).arg(podsorta).arg(grower).arg(neto).arg(blokada);
}

// An item of the batch already taken, by SQL as another workstation writes it.
QString item(int id, int baleId, int idzg = 500, const QString &kod = "L11", int poreklo = 1,
             const QString &grupa = "A1", int status = 40)
{
    // BARKOD is built from baleId as 'T%5', so an item matches the bale that bale() writes under
    // the same id. GRUPA_FQI is quoted, so an empty grupa is stored as an empty string and not as
    // null. IZLAZ_KOL is fixed at 1: one item counts as one bale in the sums.
    return QString("insert into MG_STAV (ID, IDZG, IZLAZ_KOL, KOD, IDPOREKLA, IDBALAMG, BARKOD, STATUS, DELETED, "
                   "GRUPA_FQI) values (%1, %2, 1, '%3', %4, %5, 'T%5', %7, 0, '%6')")
        .arg(id).arg(idzg).arg(kod).arg(poreklo).arg(baleId).arg(grupa).arg(status);
}
} // namespace

// Qt Test calls init() before and cleanup() after every test function, and for a function with a
// _data partner once for each of its rows. A row therefore starts from the fixture alone and may
// reuse the ids of another row, such as items 8000 and up.
class TestIntakeRules : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void orderOfTheFirstChecks_data();
    void orderOfTheFirstChecks();
    void gradeCheck_data();
    void gradeCheck();
    void limitsPerGrowerAndGroup_data();
    void limitsPerGrowerAndGroup();
    void ntrmInspection_data();
    void ntrmInspection();
    void itemOfTheBale();
    void vacuumWeightTakenMeanwhile();
    void qualityIndexIsWeightedByNetMass();
    void completeMark();
    void qualityBounds_data();
    void qualityBounds();
    void newBatchCopy();
    void listsReadAgainInPlace_data();
    void listsReadAgainInPlace();
    void qualityIndexHeldByAnotherScale();

private:
    // Reads batch 500 from the database at the moment of the call. A test that changes MG_ZG or
    // the recipe must do so before calling it, or its rules run on the old settings.
    IntakeBatch batch()
    {
        DataSet z;
        defineOpenedBatch(z, &DM_OD->SC_OD);
        z.setParam("id", 500);
        z.open();
        return intakeBatch(z);
    }
    void exec(const QString &sql) { m_fx->db().exec(sql); }
    int count(const QString &sql) { return m_fx->count(sql); }

    // Members are destroyed in reverse order, so the rules go before the fixture whose data module
    // they were built on. cleanup() keeps the same order explicitly.
    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
    std::unique_ptr<IntakeRules> m_rules;
};

void TestIntakeRules::init()
{
    testsupport::startScreenTest(m_ui, m_fx, ProgramFixture::dataModuleOnly());
    // The order of kFixture matters to a reader of the ids: recipe 50 first, then its two grades,
    // then batch 500 that points to the recipe through IDBLEND.
    for (const char *sql : kFixture)
        exec(sql);
    exec(bale(90001, 1, 100, 3));     // L11, origin 1, group A1
    exec(bale(90002, 4, 100, 3, 50, 1)); // X22 (not in the recipe), blocked
    exec(bale(90003, 1, 100, 1));     // L11, origin 1, group B1
    exec(bale(90004, 1, 101, 6));     // L11 of origin 2, group A1
    exec(bale(90005, 4, 100, 19));    // X22, no group
    exec(bale(90006, 1, 100, 6));     // L11, origin 1, group A1, another grower
    // DM_OD is used only after startScreenTest has run, and new rules are made for each test so
    // that nothing they hold passes from one row to the next.
    m_rules = std::make_unique<IntakeRules>(DM_OD->SC_OD, &DM_OD->cdsPoreklo);
}

void TestIntakeRules::cleanup()
{
    // The rules were made from the data module's connection and origin list, so they are dropped
    // before the fixture is taken down.
    m_rules.reset();
    testsupport::finishScreenTest(m_ui, m_fx);
}

// Several rows break two rules at once, and the message expected shows which check comes first.
// The other rows switch KONTROLA_KOL off to show which checks depend on it.
void TestIntakeRules::orderOfTheFirstChecks_data()
{
    QTest::addColumn<QString>("barkod");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<int>("kontrola");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<bool>("inProduction"); // the bale is an item of another batch
    QTest::addColumn<QString>("message");   // empty: taken
    QTest::addColumn<bool>("pink");
    const QString noBatch = "Niste otvorili aktivan batch!! Kliknite dvaput na BATCH!!";
    // The number in the message is BROJ_BATCHA (1), not the batch's ID (500).
    QTest::newRow("complete batch under control") << "T90001" << true << 1 << true << false
                                                  << "Batch 1 je zavrsen !! " << true;
    QTest::newRow("complete batch, no control") << "T90001" << true << 0 << true << false << "" << false;
    QTest::newRow("no batch") << "T90001" << false << 1 << false << false << noBatch << false;
    // Both faults apply here, and the missing batch is reported: it is checked before the bale is
    // looked up.
    QTest::newRow("no batch, unknown bale") << "NEMA" << false << 1 << false << false << noBatch << false;
    // T90002 is both blocked and of class X22, which recipe 50 lacks. The blocked message is
    // expected, so blocking is tested before the grade.
    QTest::newRow("blocked, not of the recipe") << "T90002" << true << 1 << false << false
                                                << "Bala sa barkodom: T90002 JE BLOKIRANA!!" << true;
    // Blocking holds even with KONTROLA_KOL 0, unlike the completeness, production and grade
    // checks in the rows around it.
    QTest::newRow("blocked, no control") << "T90002" << true << 0 << false << false
                                         << "Bala sa barkodom: T90002 JE BLOKIRANA!!" << true;
    QTest::newRow("unknown barcode") << "NEMA" << true << 1 << false << false
                                     << "Ne postoji bala sa barkodom: NEMA" << false;
    QTest::newRow("in production") << "T90001" << true << 1 << false << true
                                   << "Bala sa barkodom: T90001 je usla u proizvodnju!!" << false;
    QTest::newRow("in production, no control") << "T90001" << true << 0 << false << true << "" << false;
    // T90005 is the X22 bale that gradeCheck sees refused under control; with KONTROLA_KOL 0 it is
    // taken.
    QTest::newRow("not of the recipe, no control") << "T90005" << true << 0 << false << false << "" << false;
}

void TestIntakeRules::orderOfTheFirstChecks()
{
    QFETCH(QString, barkod);
    QFETCH(bool, opened);
    QFETCH(int, kontrola);
    QFETCH(bool, complete);
    QFETCH(bool, inProduction);
    QFETCH(QString, message);
    QFETCH(bool, pink);
    // Must come before batch() below, which copies KONTROLA_KOL out of the row.
    exec(QString("update MG_ZG set KONTROLA_KOL = %1 where ID = 500").arg(kontrola));
    if (inProduction)
        exec(item(7001, 90001, 1)); // an item of demo batch 1
    const IntakeBatch b = batch();
    // Completeness is handed in by the caller and not worked out by check(), so a row can claim a
    // complete batch without writing its 20 bales. A null batch pointer stands for no batch
    // opened.
    const IntakeVerdict v = m_rules->check(barkod, opened ? &b : nullptr, complete, IntakeParams{});
    if (message.isEmpty()) {
        QVERIFY2(v.taken(), qPrintable(v.refusal ? v.refusal->text : QString()));
        // Fixture barcodes are T plus the id, so mid(1) turns T90001 into 90001 and proves that
        // the right bale was found.
        QCOMPARE(v.bale.id.toInt(), barkod.mid(1).toInt());
    } else {
        QVERIFY(!v.taken());
        QCOMPARE(v.refusal->text, message);
        // The pink column picks between the two colours: kRefusalColour when true, kNoticeColour
        // when false.
        QCOMPARE(v.refusal->colour, pink ? kRefusalColour : kNoticeColour);
    }
}

void TestIntakeRules::gradeCheck_data()
{
    QTest::addColumn<int>("provPorekla");
    QTest::addColumn<QString>("barkod");
    QTest::addColumn<int>("received"); // L11/origin 1 bales already in the batch
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("pink");
    // The recipe allows 10 bales of L11. With 9 received, the scanned bale is the tenth and
    // passes; with 10 received, as in the next row, it would be the eleventh and is refused.
    QTest::newRow("ninth of ten") << 1 << "T90001" << 9 << "" << false;
    QTest::newRow("tenth of ten") << 1 << "T90001" << 10 << "PREKORACENJE BROJA BALA ZA KLASU: L11, \nporeklo: Srbija"
                                  << true;
    QTest::newRow("grade not in the recipe")
        << 1 << "T90005" << 0
        << "Bala sa barkodom: T90005 ne pripada AKTIVNOM BATCH-u!! \nInterna klasa bale je: X22,\nporeklo: Srbija"
        << false;
    // The class fits, but T90004 has sub-grade 101, origin 2, and the recipe wants L11 of origin
    // 1. With PROV_POREKLA 1 class and origin must match together.
    QTest::newRow("grade of the recipe, other origin")
        << 1 << "T90004" << 0
        << "Bala sa barkodom: T90004 ne pripada AKTIVNOM BATCH-u!! \nInterna klasa bale je: L11,\nporeklo: Makedonija"
        << false;
    QTest::newRow("no origin check: the grade is enough") << 0 << "T90004" << 0 << "" << false;
    // With the origin check off, the ten bales of origin 1 fill the grade for a bale of origin 2
    // too, and the message leaves out the origin.
    QTest::newRow("no origin check, grade full") << 0 << "T90004" << 10 << "PREKORACENJE BROJA BALA ZA KLASU: L11"
                                                 << true;
    QTest::newRow("no origin check, grade not in the recipe")
        << 0 << "T90005" << 0 << "Bala sa barkodom: T90005 ne pripada AKTIVNOM BATCH-u!! \nInterna klasa bale je: X22"
        << false;
}

void TestIntakeRules::gradeCheck()
{
    QFETCH(int, provPorekla);
    QFETCH(QString, barkod);
    QFETCH(int, received);
    QFETCH(QString, message);
    QFETCH(bool, pink);
    exec(QString("update MG_ZG set PROV_POREKLA = %1 where ID = 500").arg(provPorekla));
    // Grower 1 of group B1 supplies these bales, so they fill grade L11 without adding to grower 3
    // or to group A1. Ids from 91000 stay clear of the fixture's 90001 to 90006.
    for (int i = 0; i < received; ++i)
        exec(bale(91000 + i, 1, 100, 1));
    for (int i = 0; i < received; ++i)
        exec(item(8000 + i, 91000 + i, 500, "L11", 1, "B1"));
    const IntakeBatch b = batch();
    // Default IntakeParams and the fixture's zero group limits leave the grade check as the one
    // that decides here.
    const IntakeVerdict v = m_rules->check(barkod, &b, false, IntakeParams{});
    if (message.isEmpty()) {
        QVERIFY2(v.taken(), qPrintable(v.refusal ? v.refusal->text : QString()));
    } else {
        QVERIFY(!v.taken());
        QCOMPARE(v.refusal->text, message);
        QCOMPARE(v.refusal->colour, pink ? kRefusalColour : kNoticeColour);
    }
}

// The counts are of items already in the batch, so a limit of 3 passes with 2 present (the scanned
// bale is the third) and refuses with 3 present. A limit of 0 means no limit.
void TestIntakeRules::limitsPerGrowerAndGroup_data()
{
    QTest::addColumn<QString>("recipeGroup");
    QTest::addColumn<int>("perGrower");   // recipe BROJ_BL_KOOPERANTA
    QTest::addColumn<int>("growerOfGroup"); // batch BROJ_KOOPER_GRUPE
    QTest::addColumn<int>("perGroup");    // batch BROJ_BALA_GRUPE
    QTest::addColumn<QString>("barkod");
    QTest::addColumn<int>("sameGrower");  // items of the bale's grower already in the batch
    QTest::addColumn<int>("sameGroup");   // items of group A1 of another grower
    QTest::addColumn<QString>("message");
    const QString grower = "Broj BALA po KOOPERANTU je dostignut!!\nUzmite balu od drugog KOOPERANTA!! ";
    const QString growerA1
        = "Broj BALA po KOOPERANTU ZA GRUPU A1 je dostignut!!\nUzmite balu od drugog KOOPERANTA!! ";
    const QString group = "Broj BALA za GRUPU je dostignut!!\nUzmite balu iz druge grupe!! ";
    QTest::newRow("limit 3, third bale") << "A1" << 3 << 0 << 0 << "T90001" << 2 << 0 << "";
    QTest::newRow("limit 3, fourth bale") << "A1" << 3 << 0 << 0 << "T90001" << 3 << 0 << grower;
    QTest::newRow("limit 0 is none") << "A1" << 0 << 0 << 0 << "T90001" << 9 << 0 << "";
    QTest::newRow("group grower limit reached") << "A1" << 0 << 2 << 0 << "T90001" << 2 << 0 << growerA1;
    // Both grower limits are reached at 2, and the message naming the group is expected, so the
    // limit within the group is checked before the general one.
    QTest::newRow("group grower limit, before the grower limit") << "A1" << 2 << 2 << 0 << "T90001" << 2 << 0
                                                                  << growerA1;
    // T90003 belongs to group B1 while the recipe's group is A1, so the limit for growers of the
    // group does not touch it, though its grower already has 2 bales in the batch.
    QTest::newRow("group grower limit, bale of another group") << "A1" << 0 << 2 << 0 << "T90003" << 2 << 0 << "";
    // With 3 items of the grower and 3 more of the group, both limits of 2 are exceeded. The bale
    // still passes, because without GRUPA_FQI in the recipe neither is applied.
    QTest::newRow("recipe without group skips both") << "" << 0 << 2 << 2 << "T90001" << 3 << 3 << "";
    QTest::newRow("group limit reached") << "A1" << 0 << 0 << 3 << "T90001" << 0 << 3 << group;
    QTest::newRow("group limit, one left") << "A1" << 0 << 0 << 3 << "T90001" << 0 << 2 << "";
    QTest::newRow("group limit, bale of another group") << "A1" << 0 << 0 << 3 << "T90003" << 0 << 3 << "";
}

void TestIntakeRules::limitsPerGrowerAndGroup()
{
    QFETCH(QString, recipeGroup);
    QFETCH(int, perGrower);
    QFETCH(int, growerOfGroup);
    QFETCH(int, perGroup);
    QFETCH(QString, barkod);
    QFETCH(int, sameGrower);
    QFETCH(int, sameGroup);
    QFETCH(QString, message);
    // An empty group is written as SQL null without quotes; a real one gets its quotes here, since
    // the marker in the statement has none.
    exec(QString("update OD_BLEND set GRUPA_FQI = %1, BROJ_BL_KOOPERANTA = %2 where ID = 50")
             .arg(recipeGroup.isEmpty() ? "null" : "'" + recipeGroup + "'").arg(perGrower));
    exec(QString("update MG_ZG set BROJ_KOOPER_GRUPE = %1, BROJ_BALA_GRUPE = %2 where ID = 500")
             .arg(growerOfGroup).arg(perGroup));
    // Other L12 bales of the bale's grower (so the grade stays open), and A1 bales of grower 6.
    const int baleGrower = barkod == "T90003" ? 1 : 3;
    // The group is stored in the item itself, so it has to agree with the grower: grower 1 is of
    // B1, grower 3 of A1.
    const QString baleGroup = baleGrower == 1 ? "B1" : "A1";
    // Class 2 with sub-grade 101 is L12 of origin 2. The scanned bales here are L11, so even nine
    // of these leave their grade empty and only the limits can refuse.
    for (int i = 0; i < sameGrower; ++i) {
        exec(bale(92000 + i, 2, 101, baleGrower));
        exec(item(8100 + i, 92000 + i, 500, "L12", 2, baleGroup));
    }
    // Grower 6 shares group A1 with grower 3 but is another grower, so these items raise the
    // group's count and leave the count of the scanned bale's grower alone.
    for (int i = 0; i < sameGroup; ++i) {
        exec(bale(93000 + i, 2, 101, 6));
        exec(item(8200 + i, 93000 + i, 500, "L12", 2, "A1"));
    }
    const IntakeBatch b = batch();
    const IntakeVerdict v = m_rules->check(barkod, &b, false, IntakeParams{});
    // A verdict without refusal gives an empty text, so one comparison covers both the bales taken
    // and the bales refused.
    QCOMPARE(v.refusal ? v.refusal->text : QString(), message);
    if (v.refusal)
        QCOMPARE(v.refusal->colour, kRefusalColour);
}

// The counter goes up by one first and is then tested: with an inspection at each fifth bale, 4
// becomes 5 and stops, 5 becomes 6 and passes, 9 becomes 10 and stops. With 0 the counter is not
// moved at all.
void TestIntakeRules::ntrmInspection_data()
{
    QTest::addColumn<double>("every");
    QTest::addColumn<int>("counterBefore");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<int>("counterAfter");
    QTest::newRow("fifth bale of 5") << 5.0 << 4 << true << 5;
    QTest::newRow("sixth bale of 5") << 5.0 << 5 << false << 6;
    QTest::newRow("tenth bale of 5") << 5.0 << 9 << true << 10;
    QTest::newRow("0 means no inspection") << 0.0 << 4 << false << 4;
}

void TestIntakeRules::ntrmInspection()
{
    QFETCH(double, every);
    QFETCH(int, counterBefore);
    QFETCH(bool, stopped);
    QFETCH(int, counterAfter);
    // T90001 is from grower 3, so his is the counter that check() reads and moves.
    exec(QString("insert into OD_BROJAC_BALE_KOMITENT (SIFRA_KOMITENTA, BROJAC) values (3, %1)").arg(counterBefore));
    const IntakeBatch b = batch();
    IntakeParams p;
    p.kontBlProiz = every;
    const IntakeVerdict v = m_rules->check("T90001", &b, false, p);
    QCOMPARE(!v.taken(), stopped);
    if (stopped) {
        QCOMPARE(v.refusal->text, QString("NTRM kontrola bala po KOOPERANTU!!\n\nOvo je : %1 bala od istog "
                                          "proizvodjaca!!").arg(counterAfter));
        QVERIFY(v.refusal->inspection);
        QCOMPARE(v.refusal->colour, kRefusalColour);
        // The same bale again: the counter has moved on, the bale passes.
        QVERIFY(m_rules->check("T90001", &b, false, p).taken());
        // The second check() counted as well, so the value expected in the database is one higher:
        // from 4 before, 5 at the stop and 6 after the repeat.
        ++counterAfter;
    }
    QCOMPARE(count("select BROJAC from OD_BROJAC_BALE_KOMITENT where SIFRA_KOMITENTA = 3"), counterAfter);
}

// Two scales scan the vacuumed bale at once: the first save marks the weighing taken, the second
// finds it taken and writes nothing, so the weighing serves one item.
void TestIntakeRules::vacuumWeightTakenMeanwhile()
{
    // The weighing is tied to the bale by BRBARKODA, the number without the T: 90001 for T90001.
    // STATUS 0 and DELETED 0 make it an open one.
    exec("insert into OD_VAKUMIRANJE (ID, BRBARKODA, INT_KLASA, TEZINA, STATUS, DELETED) "
         "values (801, 90001, 'L11', 58.25, 0, 0)");
    const IntakeBatch b = batch();
    // Both verdicts are taken before either save, so both carry weighing 801. check() only reports
    // the weighing; takeVacuumWeight marks it during the save.
    const IntakeVerdict first = m_rules->check("T90001", &b, false, IntakeParams{});
    const IntakeVerdict second = m_rules->check("T90001", &b, false, IntakeParams{});
    QCOMPARE(second.vacuum.id.toInt(), 801);
    // Saves one item as a scale would: defaults first, then the bale's data, then the post to the
    // list, and last saveLists, which runs the hook that takes the weighing. The scale's own
    // weight is passed as 0, so a stored 58.25 can come only from the vacuum record.
    const auto save = [&](const IntakeVerdict &v) {
        DataSet items;
        defineIntakeItems(items, &DM_OD->SC_OD);
        items.setParam("id", 500);
        items.open();
        items.append();
        const QDateTime now(QDate(2026, 3, 12), QTime(7, 0));
        setIntakeItemDefaults(items, DM_OD->SC_OD, b, now, QTime(6, 0));
        fillIntakeItem(items, b, "T90001", v.bale, 0, v.vacuum);
        items.post();
        dataset::Provider dsp("MG_STAV");
        const PendingVacuum vacuum = v.vacuum;
        return saveLists(DM_OD->SC_OD, {{dsp, items}},
            [vacuum](dbaccess::Connection &con) { takeVacuumWeight(con, vacuum); });
    };
    QVERIFY(save(first).saved);
    const SaveResult r = save(second);
    QVERIFY(!r.saved);
    // The stage shows that the hook refused and not the writing of the item. That the item went
    // with it is shown by the count of one below.
    QCOMPARE(r.stage, SaveResult::Stage::Hook);
    QCOMPARE(r.reason, vacuumTakenText());
    QCOMPARE(count("select count(*) from MG_STAV where IDZG = 500 and IZLAZ_KOL_ALT = 58.25"), 1);
    QCOMPARE(count("select count(*) from OD_VAKUMIRANJE where ID = 801 and STATUS = 1"), 1);
    // Scanned again, the bale has no weighing left.
    QCOMPARE(m_rules->check("T90001", &b, false, IntakeParams{}).vacuum.naVakumiranju, 0);
}

void TestIntakeRules::itemOfTheBale()
{
    // Grower 3, insertion 1 (class L11): the demo's quality index and group A1.
    const double fqi = m_fx->db().scalar("select FQI_INDEX from TBLKOM_GRUPE_INSERCIJE where SIFRA_KOMITENTA = 3 "
                                         "and INSERCIJAID = 1").toDouble();
    const IntakeBatch b = batch();
    IntakeVerdict v = m_rules->check("T90001", &b, false, IntakeParams{});
    QVERIFY(v.taken());
    QCOMPARE(v.vacuum.naVakumiranju, 0);
    DataSet items;
    defineIntakeItems(items, &DM_OD->SC_OD);
    items.setParam("id", 500);
    items.open();
    // A fixed clock half an hour before the 6:00 passed to the defaults. VREME keeps 05:30 of 12
    // March, while DATUM_OBRADE is set back by those six hours to 23:30 of 11 March, so the bale
    // counts for the day before.
    const QDateTime now(QDate(2026, 3, 12), QTime(5, 30));
    // The defaults run on each append(), before fillIntakeItem adds the bale's values. The handler
    // captures b and now by reference, so both must live as long as rows are appended to items.
    items.setOnNewRecord([&](DataSet &ds) { setIntakeItemDefaults(ds, DM_OD->SC_OD, b, now, QTime(6, 0)); });
    items.append();
    fillIntakeItem(items, b, "T90001", v.bale, 123.45678, v.vacuum);
    items.post();
    dataset::Provider dsp("MG_STAV");
    QVERIFY(dsp.applyUpdates(DM_OD->SC_OD, items).ok());
    const int id = items.field("ID").asInt();
    // All conditions sit in one statement, so a single wrong column turns the count from 1 to 0.
    // The scale's 123.45678 is stored with four decimals as 123.4568, and the item's KLASAID is
    // 100 although the bale row's own KLASAID is 1.
    QCOMPARE(count(QString("select count(*) from MG_STAV where ID = %1 and IDZG = 500 and IZLAZ_KOL = 1 "
                           "and IZLAZ_KOL_ALT = 123.4568 and ULAZ_KOL = 0 and ULAZ_KOL_ALT = 0 and STATUS = 40 "
                           "and DELETED = 0 and MAGACIN_STAV = 10 and BARKOD = 'T90001' and IDBALAMG = 90001 "
                           "and BALAID = 90001 and KOD = 'L11' and KLASAID = 100 and BATCH_NO = 'B500' "
                           "and PODSORTAID = 100 and IDPOREKLA = 1 and KOOPERANTID = 3 and NETOMASA = 50 "
                           "and IDBALAINDEX = 1 and GRUPA_FQI = 'A1' and BROJ_SERIJE is null "
                           "and BRUTOMASA is null and VREME = '2026-03-12 05:30:00' "
                           "and DATUM_OBRADE = '2026-03-11 23:30:00'").arg(id)), 1);
    QCOMPARE(m_fx->db().scalar(QString("select FQI_INDEX from MG_STAV where ID = %1").arg(id)).toDouble(), fqi);
    // FQI_KOEF is net mass times index, rounded to four decimals; multiplying by 10000, rounding
    // and dividing repeats that for the bale's 50 kg.
    QCOMPARE(m_fx->db().scalar(QString("select FQI_KOEF from MG_STAV where ID = %1").arg(id)).toDouble(),
        std::round(50 * fqi * 10000) / 10000);

    // An open vacuuming record's weight wins over the scale's; a closed or deleted one does not count.
    exec("insert into OD_VAKUMIRANJE (ID, BRBARKODA, TEZINA, STATUS, DELETED) values (1, 90006, 55.5, 0, 0)");
    exec("insert into OD_VAKUMIRANJE (ID, BRBARKODA, TEZINA, STATUS, DELETED) values (2, 90003, 66.0, 1, 0)");
    exec("insert into OD_VAKUMIRANJE (ID, BRBARKODA, TEZINA, STATUS, DELETED) values (3, 90003, 77.0, 0, 1)");
    v = m_rules->check("T90006", &b, false, IntakeParams{});
    QCOMPARE(v.vacuum.naVakumiranju, 1);
    items.append();
    // The scale says 12 and the open vacuum record 55.5; the item must get 55.5.
    fillIntakeItem(items, b, "T90006", v.bale, 12, v.vacuum);
    QCOMPARE(items.field("IZLAZ_KOL_ALT").asDouble(), 55.5);
    // Drops the appended row, which was needed only to look at the weight and is never sent to the
    // database.
    items.cancel();
    // T90003 has two records, one closed (STATUS 1) and one deleted, and neither may be offered.
    v = m_rules->check("T90003", &b, false, IntakeParams{});
    QCOMPARE(v.vacuum.naVakumiranju, 0);
}

void TestIntakeRules::qualityIndexIsWeightedByNetMass()
{
    // 40 kg of index 1.0 and 60 kg of 0.5: 0.70 weighted (a plain mean would be 0.75).
    exec("insert into MG_STAV (ID, IDZG, IZLAZ_KOL, STATUS, NETOMASA, FQI_INDEX, FQI_KOEF) values (1, 500, 1, 40, 40, 1.0, 40)");
    exec("insert into MG_STAV (ID, IDZG, IZLAZ_KOL, STATUS, NETOMASA, FQI_INDEX, FQI_KOEF) values (2, 500, 1, 40, 60, 0.5, 30)");
    // An item of another status with 900 kg. The filter on STATUS=40 must keep it out: with it the
    // index would be 160 / 1000 = 0.16 instead of 70 / 100 = 0.70.
    exec("insert into MG_STAV (ID, IDZG, IZLAZ_KOL, STATUS, NETOMASA, FQI_INDEX, FQI_KOEF) values (3, 500, 1, 41, 900, 0.1, 90)");
    DataSet items;
    defineIntakeItems(items, &DM_OD->SC_OD);
    items.setParam("id", 500);
    items.setFilter("STATUS=40");
    items.setFiltered(true);
    items.open();
    QCOMPARE(batchQualityIndex(items), std::optional<double>(0.70));
    // The quotient is rounded to two decimals: 2 / 3 gives 0.67. A zero divisor or a null sum
    // gives no value at all, which the caller can tell from an index of 0.
    QCOMPARE(qualityIndex(QVariant(2.0), QVariant(3.0)), std::optional<double>(0.67));
    QCOMPARE(qualityIndex(QVariant(2.0), QVariant(0.0)), std::optional<double>());
    QCOMPARE(qualityIndex(QVariant(), QVariant(3.0)), std::optional<double>());
    QCOMPARE(qualityIndexText(1234.5), QString("FQI: 1,234.50"));
}

void TestIntakeRules::completeMark()
{
    DataSet stat;
    defineStatistics(stat, &DM_OD->SC_OD);
    const IntakeBatch b = batch();
    // The statistics hold what was in the database when they were loaded, so they are loaded again
    // after each batch of items before completeness is asked for.
    loadStatistics(stat, b);
    QCOMPARE(batchComplete(stat), std::optional<bool>(false));
    for (int i = 0; i < 10; ++i) {
        exec(bale(91000 + i, 1, 100, 1));
        exec(item(8000 + i, 91000 + i, 500, "L11", 1, "B1"));
    }
    loadStatistics(stat, b);
    QCOMPARE(batchComplete(stat), std::optional<bool>(false));
    // Row 0 is L11, now at 10 of 10, and row 1 is L12, still at 0. One full grade does not
    // complete the batch; both have to be full.
    QVERIFY(gradeFull(stat, 0));
    QVERIFY(!gradeFull(stat, 1));
    for (int i = 0; i < 10; ++i) {
        exec(bale(91100 + i, 2, 101, 1));
        exec(item(8100 + i, 91100 + i, 500, "L12", 2, "B1"));
    }
    loadStatistics(stat, b);
    QCOMPARE(batchComplete(stat), std::optional<bool>(true));
    // Statistics that were defined but never loaded give no answer, which is different from false.
    DataSet none;
    defineStatistics(none, &DM_OD->SC_OD);
    QCOMPARE(batchComplete(none), std::optional<bool>());
}

// The values are strings because they go straight into the SQL, where null must be possible. The
// bounds are inclusive: 1.2 passes with a maximum of 1.2.
void TestIntakeRules::qualityBounds_data()
{
    QTest::addColumn<QString>("fqi");
    QTest::addColumn<QString>("min");
    QTest::addColumn<QString>("max");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("inside") << "0.9" << "0.8" << "1.2" << "";
    QTest::newRow("at the bounds") << "1.2" << "0.8" << "1.2" << "";
    QTest::newRow("above") << "1.3" << "0.8" << "1.2"
                           << "Ukupan FQI index je van dozvoljenog opsega!! od: 0.8 do 1.2";
    QTest::newRow("below") << "0.5" << "0.8" << "1.2"
                           << "Ukupan FQI index je van dozvoljenog opsega!! od: 0.8 do 1.2";
    // Bounds of 0 and 0 are not treated as no limit: an index of 0 or null passes, but 0.5 is
    // refused as out of the range 0 to 0.
    QTest::newRow("no bounds, index 0") << "0" << "0" << "0" << "";
    QTest::newRow("no bounds, no index") << "null" << "0" << "0" << "";
    QTest::newRow("no bounds, an index") << "0.5" << "0" << "0"
                                         << "Ukupan FQI index je van dozvoljenog opsega!! od: 0 do 0";
}

void TestIntakeRules::qualityBounds()
{
    QFETCH(QString, fqi);
    QFETCH(QString, min);
    QFETCH(QString, max);
    QFETCH(QString, refusal);
    exec(QString("update OD_BLEND set FQI_MIN = %1, FQI_MAX = %2 where ID = 50").arg(min, max));
    exec(QString("update MG_ZG set FQI_INDEX = %1 where ID = 500").arg(fqi));
    DataSet list;
    defineRs1Batches(list, &DM_OD->SC_OD);
    list.open();
    // Moves the list to batch 500, so that the bounds and index judged next are those of the row
    // just updated.
    QVERIFY(list.locate("ID", 500));
    QCOMPARE(qualityBoundsRefusal(list).value_or(QString()), refusal);
}

void TestIntakeRules::newBatchCopy()
{
    // The highest batch of designation 1 is 7 (a finished one counts too).
    exec("insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, IDBLENDA, IDBLEND, "
         "BROJ_BATCHA, STATUS) values (501, 0, 6001, 10, 1, 50, 7, 0)");
    // AKTIVAN 1 and STATUS 20 must not pass to the copy, which starts at 0 and 10. The limits 4
    // and 9 must, so they are given values unlike the fixture's.
    exec("update MG_ZG set AKTIVAN = 1, STATUS = 20, BR_BALA_KOOPER = 4, BROJ_BALA_GRUPE = 9 where ID = 500");
    DataSet source;
    defineOpenedBatch(source, &DM_OD->SC_OD);
    source.setParam("id", 500);
    source.open();
    DataSet n;
    defineOpenedBatch(n, &DM_OD->SC_OD);
    n.open();
    n.append();
    const QDateTime now(QDate(2026, 3, 12), QTime(10, 0));
    // Returns the new batch number. The last argument ends up in SIFRA_RADNIKA, and now supplies
    // both DATUMDPO and VREME.
    QCOMPARE(copyAsNewBatch(n, source, DM_OD->SC_OD, now, 2), 8);
    n.post();
    dataset::Provider dsp("MG_ZG");
    QVERIFY(dsp.applyUpdates(DM_OD->SC_OD, n).ok());
    QCOMPARE(count(QString("select count(*) from MG_ZG where ID = %1 and BROJ_BATCHA = 8 and STATUS = 10 "
                           "and AKTIVAN = 0 and SIFRA_RADNIKA = 2 and IDBLEND = 50 and IDBLENDA = 1 "
                           "and KONTROLA_KOL = 1 and PROV_POREKLA = 1 and BR_BALA_KOOPER = 4 "
                           "and BROJ_BALA_GRUPE = 9 and BATCH_NO = 'B500' and DATUMDPO = '2026-03-12' "
                           "and VREME = '2026-03-12 10:00:00' and OPIS is null")
                       .arg(n.field("ID").asInt())),
        1);
}

void TestIntakeRules::listsReadAgainInPlace_data()
{
    // What other workstations write between two reads of batch 500's lists: the growers' order
    // changes, a grower comes, one goes (his only item deleted), a bale changes grower, nothing.
    QTest::addColumn<QStringList>("meanwhile");
    // Before this, growers 3 and 6 have one item each. Bale 90003 is of grower 1, who comes in
    // with two and goes to the top, so the existing rows must move down.
    QTest::newRow("a grower overtakes another") << QStringList{item(5003, 90003), item(5004, 90003)};
    QTest::newRow("a new grower and a new grade")
        << QStringList{item(5005, 90005, 500, "X22", 1, ""), item(5006, 90004, 500, "L11", 2)};
    // Item 5002 is the one from bale 90006, the only bale of grower 6 in the batch, so his row
    // must disappear from the list.
    QTest::newRow("a grower's only item gone") << QStringList{"delete from MG_STAV where ID = 5002"};
    // No item changes here, only the bale behind item 5001: grower 3 must give way to grower 1
    // although MG_STAV is untouched.
    QTest::newRow("a bale given another grower") << QStringList{"update TBALA_MG set KOOPERANTID = 1 where ID = 90001"};
    QTest::newRow("nothing") << QStringList{};
}

// The statistics, growers and groups a scan reads again hold afterwards what a fresh read gives, row
// for row, while their grids are told only of the rows that changed.
void TestIntakeRules::listsReadAgainInPlace()
{
    QFETCH(QStringList, meanwhile);
    exec(item(5001, 90001));
    exec(item(5002, 90006));
    const IntakeBatch b = batch();
    DataSet stat, growers, groups;
    defineStatistics(stat, &DM_OD->SC_OD);
    defineBalesPerGrower(growers, &DM_OD->SC_OD);
    defineBalesPerGroup(groups, &DM_OD->SC_OD);
    // The statistics must stay first: the comparison below picks their parameters by index 0.
    const std::vector<DataSet *> lists{&stat, &growers, &groups};
    // The statistics need batch, recipe and batch number; the other two lists take the batch id
    // alone. The same function serves the held lists and the fresh ones, so both are read with
    // equal parameters.
    const auto setParams = [&](DataSet &ds, bool statistics) {
        if (statistics) {
            ds.setParam("idzg", b.id);
            ds.setParam("blend", b.idBlend);
            ds.setParam("batch", b.brojBatchaText());
        } else {
            ds.setParam("id", b.id);
        }
    };
    for (DataSet *ds : lists)
        setParams(*ds, ds == &stat);
    m_rules->refresh(lists); // closed: read
    for (DataSet *ds : lists)
        QVERIFY(ds->isActive() && !ds->isEmpty());
    // The spies are set up only after the first refresh, which opens the lists, so that any reset
    // they count comes from the second one. QSignalSpy cannot be copied, hence the pointers.
    std::vector<std::unique_ptr<QSignalSpy>> resets;
    for (DataSet *ds : lists)
        resets.push_back(std::make_unique<QSignalSpy>(ds, &DataSet::rowsReset));
    for (const QString &sql : meanwhile)
        exec(sql);
    m_rules->refresh(lists);
    for (size_t i = 0; i < lists.size(); ++i) {
        DataSet &held = *lists[i];
        // Reads the held list's own SQL into a new dataset. The comparison goes by row and column
        // position, so a right set of rows in the wrong order fails too.
        DataSet fresh;
        fresh.setConnection(&DM_OD->SC_OD);
        fresh.setSql(held.sql());
        setParams(fresh, i == 0);
        fresh.open();
        QCOMPARE(held.recordCount(), fresh.recordCount());
        QCOMPARE(held.fieldCount(), fresh.fieldCount());
        for (int r = 0; r < fresh.recordCount(); ++r)
            for (int c = 0; c < fresh.fieldCount(); ++c)
                QVERIFY2(held.value(r, c) == fresh.value(r, c),
                         qPrintable(QString("list %1 row %2 %3: %4, read afresh %5").arg(i).arg(r)
                                        .arg(fresh.fieldDef(c).name, held.value(r, c).toString(),
                                             fresh.value(r, c).toString())));
        // Rows merged in by refresh() must not look like edits of the user, the list must stand on
        // its first row, and no full reset may have reached the grids.
        QVERIFY(!held.hasChanges());
        QCOMPARE(held.currentRow(), 0);
        QCOMPARE(resets[i]->count(), 0);
    }
    // The growers, summed before they are named, are the rows of the plain grouping.
    dbaccess::Query plain(DM_OD->SC_OD,
        "select b.KOOPERANTID, k.KOMITENT, sum(s.IZLAZ_KOL) from MG_STAV s "
        "inner join TBALA_MG b on b.ID = s.IDBALAMG and coalesce(b.OBRISANO, 0) = 0 "
        "left join TBLKOMITENTI k on k.SIFRA_KOMITENTA = b.KOOPERANTID "
        "where s.IDZG = 500 group by b.KOOPERANTID, k.KOMITENT order by 3 desc, 1, 2");
    plain.open();
    // Declared outside the loop so that the final comparison also catches rows that growers has
    // beyond the plain query's.
    int r = 0;
    for (; plain.next(); ++r) {
        QVERIFY(r < growers.recordCount());
        for (int c = 0; c < 3; ++c)
            QCOMPARE(growers.value(r, c).toString(), plain.value(c).toString());
    }
    QCOMPARE(r, growers.recordCount());
}

// The batch's quality index through the screen's prepared update: while another scale holds the batch
// row past the lock wait, the index is not written and the user is told why; the row keeps its old
// index. Once the other scale is done, it is written.
void TestIntakeRules::qualityIndexHeldByAnotherScale()
{
    // Same database as the fixture but with a shorter lock timeout, so the blocked update below
    // gives up soon. The station and the other scale use connections of their own, because a lock
    // does not block the connection that holds it.
    dbaccess::ConnectionConfig cfg = m_fx->db().config();
    cfg.lockTimeout = 1;
    dbaccess::Connection station;
    station.connect(cfg);
    IntakeRules rules(station, nullptr);
    DataSet z;
    defineOpenedBatch(z, &station);
    z.setParam("id", 500);
    z.open();
    dataset::Provider dsp("MG_ZG");
    QCOMPARE(rules.saveQualityIndex(dsp, z, 0.97), QString());
    // Read through the fixture's connection, so the value must have been committed by the station
    // and not merely set in z.
    QCOMPARE(m_fx->db().scalar("select FQI_INDEX from MG_ZG where ID = 500").toDouble(), 0.97);
    {
        dbaccess::Connection other;
        other.connect(cfg);
        dbaccess::Transaction held(other);
        // The update stays uncommitted, which keeps the batch row locked until the rollback at the
        // end of the block. Its 0.5 is never stored.
        dbaccess::Query(other, "update MG_ZG set FQI_INDEX = 0.5 where ID = 500").exec();
        const QString failed = rules.saveQualityIndex(dsp, z, 0.99);
        QVERIFY2(failed.startsWith("Greska snimanja!! Podatak trenutno menja drugi korisnik. Pokušajte ponovo."),
                 qPrintable(failed));
        // After the failed save the dataset is back at 0.97 with nothing pending. Left at 0.99,
        // the screen would show an index that the database does not have.
        QCOMPARE(z.field("FQI_INDEX").asDouble(), 0.97);
        QVERIFY(!z.hasChanges());
        held.rollback();
    }
    // The same rules, provider and dataset are used again, so a lock failure must leave the
    // prepared update usable. An empty text means that the index was saved.
    QCOMPARE(rules.saveQualityIndex(dsp, z, 0.99), QString());
    QCOMPARE(m_fx->db().scalar("select FQI_INDEX from MG_ZG where ID = 500").toDouble(), 0.99);
    QVERIFY(!z.hasChanges());
    // The batch row deleted meanwhile: nothing to write, and the user is told.
    exec("delete from MG_ZG where ID = 500");
    QVERIFY(rules.saveQualityIndex(dsp, z, 0.98).startsWith("Greska snimanja!! "));
    // The refused 0.98 is taken back here as well, to the last index saved.
    QCOMPARE(z.field("FQI_INDEX").asDouble(), 0.99);
}

// The test class is declared in this .cpp file, so the code that moc makes for its Q_OBJECT has to
// be included after it; without that include the program does not link.
QTEST_MAIN(TestIntakeRules)
#include "test_intake_rules.moc"
