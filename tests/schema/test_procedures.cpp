// Stored procedures of the plant schema on a copy of the demo database.

#include "testsupport.h"

#include <QtTest>

#include <cmath>

using dbaccess::Query;

namespace {

// Items of the demo batch 1 (recipe 1: L11 from origin 1, L12 from origin 2, X21 from origin 1)
// and of a batch 900 of recipe 2 (L11, X22, M31 without origin). Only live items with
// status 40 count.
const char *statistikaFixture[] = {
    "insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, STATUS, IDBLEND, BROJ_BATCHA)"
    " values (900, 0, 6001, 10, 20, 2, 7)",
    // batch 1
    "insert into MG_STAV (ID, IDZG, KOD, IDPOREKLA, STATUS, DELETED, IZLAZ_KOL, IZLAZ_KOL_ALT)"
    " values (9001, 1, 'L11', 1, 40, 0, 1, 40.5)",
    "insert into MG_STAV (ID, IDZG, KOD, IDPOREKLA, STATUS, DELETED, IZLAZ_KOL, IZLAZ_KOL_ALT)"
    " values (9002, 1, 'L11', 1, 40, 0, 1, 41.5)",
    "insert into MG_STAV (ID, IDZG, KOD, IDPOREKLA, STATUS, DELETED, IZLAZ_KOL, IZLAZ_KOL_ALT)"
    " values (9003, 1, 'L11', 2, 40, 0, 1, 30)",   // other origin
    "insert into MG_STAV (ID, IDZG, KOD, IDPOREKLA, STATUS, DELETED, IZLAZ_KOL, IZLAZ_KOL_ALT)"
    " values (9004, 1, 'L11', 1, 40, 1, 1, 30)",   // deleted
    "insert into MG_STAV (ID, IDZG, KOD, IDPOREKLA, STATUS, DELETED, IZLAZ_KOL, IZLAZ_KOL_ALT)"
    " values (9005, 1, 'L11', 1, 41, 0, 1, 30)",   // not in production
    "insert into MG_STAV (ID, IDZG, KOD, IDPOREKLA, STATUS, DELETED, IZLAZ_KOL, IZLAZ_KOL_ALT)"
    " values (9006, 1, 'L12', 2, 40, 0, 1, 20)",
    // batch 900: origin does not matter
    "insert into MG_STAV (ID, IDZG, KOD, IDPOREKLA, STATUS, DELETED, IZLAZ_KOL, IZLAZ_KOL_ALT)"
    " values (9101, 900, 'L11', 1, 40, 0, 1, 10)",
    "insert into MG_STAV (ID, IDZG, KOD, IDPOREKLA, STATUS, DELETED, IZLAZ_KOL, IZLAZ_KOL_ALT)"
    " values (9102, 900, 'L11', 3, 40, 0, 1, 11)",
    "insert into MG_STAV (ID, IDZG, KOD, IDPOREKLA, STATUS, DELETED, IZLAZ_KOL, IZLAZ_KOL_ALT)"
    " values (9103, 900, 'L11', null, 40, 0, 1, 12)",
    "insert into MG_STAV (ID, IDZG, KOD, IDPOREKLA, STATUS, DELETED, IZLAZ_KOL, IZLAZ_KOL_ALT)"
    " values (9104, 900, 'X22', 2, 40, 1, 1, 12)", // deleted
    // an item of batch 1 must not count for batch 900
    "insert into MG_STAV (ID, IDZG, KOD, IDPOREKLA, STATUS, DELETED, IZLAZ_KOL, IZLAZ_KOL_ALT)"
    " values (9007, 1, 'M31', 1, 40, 0, 1, 12)",
};

// A stem record (kind 4) of 200 g with fractions A..E, a degradation record (kind 6) with
// fractions summing to 400 g, and a deleted stem record that must not be listed.
const char *labFixture[] = {
    "insert into OD_PROCESSING (ID, VRSTA_TRANSAKCIJE, DATUM, VREME, KOLICINA, STATUS, GRADE, BATCH_NO)"
    " values (5001, 4, '2024-03-05', '08:00:00', 200, 'N', 'VA LAMINA 1', '12')",
    "insert into OD_LAB_MERENJA (ID, IDPROCESA, PARAMETAR1, KOLICINA) values (1, 5001, 'RS1', 10)",
    "insert into OD_LAB_MERENJA (ID, IDPROCESA, PARAMETAR1, KOLICINA) values (2, 5001, 'RS2', 20)",
    "insert into OD_LAB_MERENJA (ID, IDPROCESA, PARAMETAR1, KOLICINA) values (3, 5001, 'RS3', 5)",
    "insert into OD_LAB_MERENJA (ID, IDPROCESA, PARAMETAR1, KOLICINA) values (4, 5001, 'RS4', 3)",
    "insert into OD_LAB_MERENJA (ID, IDPROCESA, PARAMETAR1, KOLICINA) values (5, 5001, 'RS5', 1)",
    "insert into OD_PROCESSING (ID, VRSTA_TRANSAKCIJE, DATUM, VREME, KOLICINA, STATUS)"
    " values (5002, 4, '2024-03-06', '08:00:00', 100, 'D')",
    "insert into OD_PROCESSING (ID, VRSTA_TRANSAKCIJE, DATUM, VREME, KOLICINA, STATUS)"
    " values (5003, 6, '2024-03-05', '09:00:00', 400, 'N')",
    "insert into OD_LAB_MERENJA (ID, IDPROCESA, PARAMETAR1, KOLICINA) values (11, 5003, 'DG1', 100)",
    "insert into OD_LAB_MERENJA (ID, IDPROCESA, PARAMETAR1, KOLICINA) values (12, 5003, 'DG2', 100)",
    "insert into OD_LAB_MERENJA (ID, IDPROCESA, PARAMETAR1, KOLICINA) values (13, 5003, 'DG3', 100)",
    "insert into OD_LAB_MERENJA (ID, IDPROCESA, PARAMETAR1, KOLICINA) values (14, 5003, 'DG4', 60)",
    "insert into OD_LAB_MERENJA (ID, IDPROCESA, PARAMETAR1, KOLICINA) values (15, 5003, 'DG5', 40)",
};

} // namespace

// Each test opens its own TestDb, calls a stored procedure through Query and compares the returned
// columns by name, so rows inserted by one test are not meant to reach another. Where the demo
// content is not enough, the test first inserts rows with fixed IDs, including deleted or foreign
// ones that the procedure has to leave out. The expected figures therefore depend both on those
// inserts and on the demo recipes, bales and growers; changing either means working the figures
// out again. The _data slots feed the test of the same name, which Qt runs once per row.
class TstProcedures : public QObject
{
    Q_OBJECT

private slots:
    void statistika_data();
    void statistika();
    void brojacBalePerGrower();
    void etiketaOfDemoBale();
    void generatorsGiveNewIds_data();
    void generatorsGiveNewIds();
    void labReports();
    void prgObradaDuvana();
};

// The percentage is live bales divided by the bales planned on the recipe line, times 100. Two L11
// bales of 100 give 2.0, and three of 120 give 2.5. The weight is the sum of IZLAZ_KOL_ALT over
// the same bales: 40.5 + 41.5 = 82, and 10 + 11 + 12 = 33.
void TstProcedures::statistika_data()
{
    // The << values below must follow this column order, and each QFETCH in statistika() must use
    // the same name and type.
    QTest::addColumn<int>("idzg");
    QTest::addColumn<int>("blend");
    QTest::addColumn<QString>("grade");
    QTest::addColumn<int>("komBala");
    QTest::addColumn<double>("tezina");
    QTest::addColumn<double>("procenat");
    QTest::addColumn<QString>("poreklo");
    // recipe 1, line L11 origin 1 of 100 bales: two live items of that origin
    QTest::newRow("with origin") << 1 << 1 << "L11" << 2 << 82.0 << 2.0 << "Srbija";
    // Item 9006 is the one L12 item of batch 1. One bale at 1.25 percent means a line of 80 bales.
    QTest::newRow("with origin 2") << 1 << 1 << "L12" << 1 << 20.0 << 1.25 << "Makedonija";
    // No item has this grade, yet the line must still come back, with zeros and its origin filled
    // in.
    QTest::newRow("with origin, none") << 1 << 1 << "X21" << 0 << 0.0 << 0.0 << "Srbija";
    // recipe 2, line L11 of 120 bales, no origin: every live L11 item of batch 900
    QTest::newRow("without origin") << 900 << 2 << "L11" << 3 << 33.0 << 2.5 << "";
    // The one X22 item, 9104, is deleted, so the line must stay in the result with a count of 0.
    QTest::newRow("without origin, deleted only") << 900 << 2 << "X22" << 0 << 0.0 << 0.0 << "";
    // Item 9007 is a live M31 with status 40, but its IDZG is 1. Counting by grade alone would
    // give 1 here.
    QTest::newRow("other batch's item") << 900 << 2 << "M31" << 0 << 0.0 << 0.0 << "";
}

// Runs the statistics for one batch, looks for the line under test among the returned rows and
// checks its figures. The other lines are checked only for their recipe and for their number.
void TstProcedures::statistika()
{
    QFETCH(int, idzg);
    QFETCH(int, blend);
    QFETCH(QString, grade);
    QFETCH(int, komBala);
    QFETCH(double, tezina);
    QFETCH(double, procenat);
    QFETCH(QString, poreklo);

    // Built anew for each data row: the fixture has fixed IDs such as 900 and 9001, which could
    // not be inserted twice into the same database.
    testsupport::TestDb db;
    for (const char *sql : statistikaFixture)
        db.exec(sql);
    Query q(db.connection(), "select * from OD_STATISTIKA_OBRADE(:idzg, :blend, :batch)");
    q.setParam("idzg", idzg);
    q.setParam("blend", blend);
    // The third argument is the batch ID as text, so "900" for the second batch, and not the
    // BROJ_BATCHA of 7 that the fixture gives it.
    q.setParam("batch", QString::number(idzg));
    q.open();
    int rows = 0;
    bool found = false;
    while (q.next()) {
        ++rows;
        // Stands before the grade filter so that a line of another recipe fails the test whatever
        // its grade.
        QCOMPARE(q.value("IDBLENDA").toInt(), blend);
        if (q.value("GRADE").toString() != grade)
            continue;
        found = true;
        QCOMPARE(q.value("KOM_BALA").toInt(), komBala);
        QCOMPARE(q.value("TEZINA").toDouble(), tezina);
        // An absolute tolerance also suits the rows that expect 0, where a relative comparison
        // would accept nothing but an exact zero.
        QVERIFY(std::abs(q.value("PROCENAT_OBRADE").toDouble() - procenat) < 1e-9);
        QCOMPARE(q.value("POREKLO").toString(), poreklo);
        QCOMPARE(q.value("INT_KLASA").toString(), grade);
    }
    // The comparisons run only on a matching row; without this check a missing grade would pass
    // unnoticed.
    QVERIFY(found);
    QCOMPARE(rows, 3); // one row per recipe line
}

// Calls for growers 3 and 4 are interleaved, so one counter shared by both would give 3 instead of
// 1 at the first call for grower 4.
void TstProcedures::brojacBalePerGrower()
{
    testsupport::TestDb db;
    dbaccess::Connection other;
    // The lambda captures this pointer by reference. Pointing it at the second connection later
    // redirects next() without a second copy of the query.
    dbaccess::Connection *con = &db.connection();
    // Every call uses up a number, so the calls below cannot be reordered or repeated without
    // changing the expected values. The result is read straight after exec(), with no q.next().
    auto next = [&](int grower) {
        Query q(*con, "execute procedure OD_BROJAC_BALE(:komitent)");
        q.setParam("komitent", grower);
        q.exec();
        return q.value("BROJAC").toInt();
    };
    // Expecting 1 requires that the demo data holds no count yet for this grower; the same goes
    // for grower 4 below.
    QCOMPARE(next(3), 1);
    QCOMPARE(next(3), 2);
    QCOMPARE(next(4), 1);
    QCOMPARE(next(3), 3);
    QCOMPARE(next(4), 2);
    // kept in a table: a new connection goes on counting
    db.connection().disconnect();
    other.connect(db.config());
    con = &other;
    // Grower 3 had reached 3, so 4 shows that the earlier counts were committed and are not tied
    // to a session.
    QCOMPARE(next(3), 4);
}

// Takes a real bale from the demo data and compares its label with the bale's own row, so no bale
// ID is written into the test.
void TstProcedures::etiketaOfDemoBale()
{
    testsupport::TestDb db;
    // The class and subsort in the where clause fix the L11 and "Virdzinija SR" expected below;
    // change them together. Ordering by ID makes "first 1" pick the same bale on every run.
    Query bale(db.connection(), "select first 1 ID, BARKOD, BALAID, NETOMASA, KOOPERANTID from TBALA_MG "
                                "where KLASAID = 1 and PODSORTAID = 100 order by ID");
    bale.open();
    QVERIFY(bale.next());
    Query q(db.connection(), "select * from TBALA_ETIKETA_MG(:id)");
    q.setParam("id", bale.value("ID"));
    q.open();
    QVERIFY(q.next());
    // Several of these columns are only checked for presence, since their values are not compared
    // below. A missing one is reported by its name.
    const QStringList cols{"BAR_KOD", "INTERNA_KLASA", "MASA", "AMBALAZA", "PODSORTA", "PROIZVODJAC",
                           "MESTO", "OZNAKA", "VLAGA", "NACIN_BRANJA", "NACIN_UZGOJA", "NETOMASA",
                           "DATUM", "KOOPERANTID", "PRASINA", "OZNAKA_VLAGE", "PRIMESE", "BARKOD",
                           "EXT_BARKOD", "BALAID", "KUTIJAID"};
    for (const QString &c : cols)
        QVERIFY2(q.columnIndex(c) >= 0, qPrintable(c));
    // The label carries the bar code twice, as BARKOD and as BAR_KOD, and both must match the
    // bale.
    QCOMPARE(q.value("BARKOD").toString(), bale.value("BARKOD").toString());
    QCOMPARE(q.value("BAR_KOD").toString(), bale.value("BARKOD").toString());
    QCOMPARE(q.value("BALAID").toInt(), bale.value("BALAID").toInt());
    QCOMPARE(q.value("INTERNA_KLASA").toString(), QString("L11"));
    QCOMPARE(q.value("PODSORTA").toString(), QString("Virdzinija SR"));
    QCOMPARE(q.value("OZNAKA").toString(), QString("I"));
    QCOMPARE(q.value("KOOPERANTID").toInt(), bale.value("KOOPERANTID").toInt());
    // Only the start of the name is compared, because the full name depends on which grower the
    // chosen bale belongs to.
    QVERIFY(q.value("PROIZVODJAC").toString().startsWith("Kooperant"));
    QVERIFY(!q.value("MESTO").toString().isEmpty());
    QCOMPARE(q.value("NETOMASA").toDouble(), bale.value("NETOMASA").toDouble());
    // One bale gives exactly one label row; a join that multiplied rows would show up here.
    QVERIFY(!q.next());

    // An ID that no bale has must give an empty result, not a row of nulls.
    Query none(db.connection(), "select * from TBALA_ETIKETA_MG(-5)");
    none.open();
    QVERIFY(!none.next());
}

void TstProcedures::generatorsGiveNewIds_data()
{
    QTest::addColumn<QString>("procedure");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    // Each pair is the middle part of the procedure name and the table that receives the IDs. They
    // differ only for OD_STOLOVI, whose IDs go to OD_OBRADA_STO.
    const char *gens[][2] = {
        {"TBALA_MG", "TBALA_MG"}, {"MG_ZG", "MG_ZG"}, {"MG_STAV", "MG_STAV"},
        {"OD_BLEND", "OD_BLEND"}, {"OD_BLEND_STAVKE", "OD_BLEND_STAVKE"},
        {"OD_STOLOVI", "OD_OBRADA_STO"}, {"OD_OBRADA_GP", "OD_OBRADA_GP"},
        {"OD_OBRADA_TP", "OD_OBRADA_TP"}, {"OD_VAKUMIRANJE", "OD_VAKUMIRANJE"},
        {"OD_PROCESSING", "OD_PROCESSING"}, {"OD_LAB_MERENJA", "OD_LAB_MERENJA"},
        {"OD_HEARSON", "OD_HEARSON"}, {"OD_HEARSON_STAVKE", "OD_HEARSON_STAVKE"},
        {"TROLE", "TROLE"}, {"TROLE_PRAVA", "TROLE_PRAVA"}, {"TROLE_RADNIK", "TROLE_RADNIK"}};
    for (auto &g : gens)
        QTest::newRow(g[0]) << QString("SP_GEN_%1_ID").arg(g[0]) << QString(g[1]) << QString("ID");
}

// Table and key come in as text and are put into the SQL with arg(), because identifiers cannot be
// bound as parameters.
void TstProcedures::generatorsGiveNewIds()
{
    QFETCH(QString, procedure);
    QFETCH(QString, table);
    QFETCH(QString, key);
    testsupport::TestDb db;
    // Nothing is inserted between the two calls. A procedure that merely returned the highest key
    // plus one would give the same number twice and fail the b != a check.
    const int a = db.connection().generateId(procedure);
    const int b = db.connection().generateId(procedure);
    QVERIFY(a > 0);
    QVERIFY(b != a);
    // never a key the demo data already uses
    const int maxKey = db.scalar(QString("select coalesce(max(%1), 0) from %2").arg(key, table)).toInt();
    // An empty table counts as 0 through coalesce. The comparison is strict: with a highest key of
    // 40, a must be at least 41.
    QVERIFY2(a > maxKey, qPrintable(QString("%1 gave %2, table has %3").arg(procedure).arg(a).arg(maxKey)));
}

// Both reports run on the same fixture, so each must pick out its own kind of record by the
// transaction ID.
void TstProcedures::labReports()
{
    testsupport::TestDb db;
    for (const char *sql : labFixture)
        db.exec(sql);
    {
        // All three fixture records fall within March. Only 5001 may appear, since 5002 has status
        // 'D' and 5003 is of kind 6.
        Query q(db.connection(), "select * from OD_LAB_IZVESTAJ(:od_datuma, :do_datuma, :id_transakcije)");
        q.setParam("od_datuma", QDate(2024, 3, 1));
        q.setParam("do_datuma", QDate(2024, 3, 31));
        q.setParam("id_transakcije", 4);
        q.open();
        QVERIFY(q.next());
        QCOMPARE(q.value("ID").toInt(), 5001);
        QCOMPARE(q.value("BATCH_NO").toString(), QString("12"));
        QCOMPARE(q.value("TRANSAKCIJA").toString(), QString("Ostatak rebra u stripsu"));
        // Shares are the fraction over the record's 200 g: 10 g is 5 percent, 20 g is 10, 5 g is
        // 2.5, 3 g is 1.5 and 1 g is 0.5. The five amounts all differ, so swapped columns would
        // fail.
        QCOMPARE(q.value("KOLICINA_OBJ").toDouble(), 10.0);
        QCOMPARE(q.value("PROCENAT_OBJ").toDouble(), 5.0);
        QCOMPARE(q.value("KOLICINA_7SL").toDouble(), 20.0);
        QCOMPARE(q.value("PROCENAT_7SL").toDouble(), 10.0);
        QCOMPARE(q.value("PROCENAT_12SL").toDouble(), 2.5);
        QCOMPARE(q.value("PROCENAT_12MESH").toDouble(), 1.5);
        QCOMPARE(q.value("KOLICINA_PAN").toDouble(), 1.0);
        QCOMPARE(q.value("PROCENAT_PAN").toDouble(), 0.5);
        QVERIFY(!q.next()); // the deleted record and the other kind are left out
    }
    {
        Query q(db.connection(), "select * from OD_LAB_IZV_DEGRAD(:od_datuma, :do_datuma, :id_transakcije)");
        // Start and end are the same day, so both limits must be inclusive for the record to be
        // found.
        q.setParam("od_datuma", QDate(2024, 3, 5));
        q.setParam("do_datuma", QDate(2024, 3, 5));
        q.setParam("id_transakcije", 6);
        q.open();
        QVERIFY(q.next());
        QCOMPARE(q.value("ID").toInt(), 5003);
        QCOMPARE(q.value("UKUPNAKOLICINA").toDouble(), 400.0);
        // The fractions 100, 100, 100, 60 and 40 of 400 g give 25, 25, 25, 15 and 10 percent.
        QCOMPARE(q.value("OVER1").toDouble(), 25.0);
        // The TOTAL columns are running sums: (100 + 100) / 400 is 50 percent, and adding the
        // third fraction makes 75.
        QCOMPARE(q.value("TOTALOVER1_12").toDouble(), 50.0);
        QCOMPARE(q.value("TOTALOVER1_14").toDouble(), 75.0);
        QCOMPARE(q.value("OVER18").toDouble(), 15.0);
        QCOMPARE(q.value("ONPAN").toDouble(), 10.0);
        // The last two fractions together, (60 + 40) / 400, which completes the 75 percent above
        // to 100.
        QCOMPARE(q.value("TOTALOVER18_PAN").toDouble(), 25.0);
        QVERIFY(!q.next());
    }
}

// Three cases are inserted: a live one, a deleted one of the same day and grade, and a live one
// late on the last day. The report must return the first and the third, in that order.
void TstProcedures::prgObradaDuvana()
{
    testsupport::TestDb db;
    db.exec("insert into OD_OBRADA_GP (ID, BARKOD, INT_BARKOD, CASE_NO, GRADE, BATCH_NO, NETO, DATUM_OBRADE,"
            " DELETED, ID_BLENDA, IDZG, IDOZBLENDA) values (1, 45, '24K00045', 3, 'VAL1', '1', 200.5,"
            " '2024-05-02 07:00:00', 0, 1, 1, 1)");
    db.exec("insert into OD_OBRADA_GP (ID, BARKOD, INT_BARKOD, CASE_NO, GRADE, BATCH_NO, NETO, DATUM_OBRADE,"
            " DELETED, ID_BLENDA, IDZG, IDOZBLENDA) values (2, 46, '24K00046', 4, 'VAL1', '1', 199,"
            " '2024-05-02 23:30:00', 1, 1, 1, 1)");
    // At 23:30 on the closing day, this case would be lost if DATUM_OBRADE were compared directly
    // with the closing date, which stands for midnight at its start.
    db.exec("insert into OD_OBRADA_GP (ID, BARKOD, INT_BARKOD, CASE_NO, GRADE, BATCH_NO, NETO, DATUM_OBRADE,"
            " DELETED, ID_BLENDA, IDZG, IDOZBLENDA) values (3, 47, '24K00047', 1, 'VAST', '1', 180,"
            " '2024-05-03 23:30:00', 0, 1, 1, 3)");
    Query q(db.connection(), "select * from OD_PRG_OBRADA_DUVANA(:od_datuma, :do_datuma)");
    q.setParam("od_datuma", QDate(2024, 5, 2));
    q.setParam("do_datuma", QDate(2024, 5, 3));
    q.open();
    QVERIFY(q.next());
    QCOMPARE(q.value("DATUM").toDate(), QDate(2024, 5, 2));
    QCOMPARE(q.value("GRADE").toString(), QString("VAL1"));
    QCOMPARE(q.value("LIST").toString(), QString("L"));
    // Adding in the deleted case of the same day and grade would make this 399.5 and the bale
    // count 2.
    QCOMPARE(q.value("NETO").toDouble(), 200.5);
    QCOMPARE(q.value("BROJ_BALA").toInt(), 1);
    QCOMPARE(q.value("OZNAKA_BLENDA").toString(), QString("VA-01"));
    QCOMPARE(q.value("BARKOD").toInt(), 45);
    QCOMPARE(q.value("INTBARKOD").toString(), QString("24K00045"));
    QCOMPARE(q.value("CASENO").toInt(), 3);
    QCOMPARE(q.value("IDZG").toInt(), 1);
    QVERIFY(q.next()); // the last day of the period counts whole; the deleted case does not
    QCOMPARE(q.value("BARKOD").toInt(), 47);
    // This case differs from the first in both GRADE and IDOZBLENDA, and must give S where the
    // first gave L.
    QCOMPARE(q.value("LIST").toString(), QString("S"));
    QVERIFY(!q.next());
}

QTEST_GUILESS_MAIN(TstProcedures)
#include "test_procedures.moc"
