// The rules of a blend recipe without its screen; the ones that read or write the database run on a
// copy of the demo database.
#include "RecipeRules.h"
#include "testsupport.h"

#include <QTest>

using testsupport::TestDb;

// QTest stores the cells of a data table by meta-type, so std::optional<double> has to be known to
// Qt before percentage_data() can declare a column of it.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// "D01 L11 10" per allocation row.
QStringList rows(const std::vector<recipe::Allocation> &spread)
{
    QStringList out;
    for (const recipe::Allocation &a : spread)
        out << QString("%1 %2 %3").arg(a.sto, a.klasa).arg(a.bala);
    return out;
}

// Turns the short form used in the tables into input for the rules: "A 40" becomes class A with 40
// bales. A count that does not parse becomes 0 and further words are ignored, so a typing slip in
// a row shows up as a wrong spread, not as an error here.
std::vector<recipe::ClassBales> classes(const QStringList &written)
{
    std::vector<recipe::ClassBales> out;
    for (const QString &s : written)
        out.push_back({s.section(' ', 0, 0), s.section(' ', 1, 1).toInt()});
    return out;
}

// The order matters: allocate() fills the tables in the order given, and workTables() is expected
// to return exactly this sequence, by number and then D before L.
const QStringList kTenTables{"D01", "L01", "D02", "L02", "D03", "L03", "D04", "L04", "D05", "L05"};

} // namespace

// Each rule is called directly, without any screen. The percentage, total and allocation rules run
// on plain values from data tables. The remaining tests each build their own TestDb, so rows,
// triggers and deletes of one test cannot reach another. Where transactions matter, the rule works
// on a second connection and the results are read back through the TestDb.
class TestRecipeRules : public QObject
{
    Q_OBJECT

private slots:
    void percentage_data();
    void percentage();
    void totalCheck_data();
    void totalCheck();
    void allocation_data();
    void allocation();
    void allocationReadsTablesAndLines();
    void classAndOriginChecks();
    void deleteRecipe();
    void failedDeleteKeepsEverything_data();
    void failedDeleteKeepsEverything();
};

void TestRecipeRules::percentage_data()
{
    QTest::addColumn<double>("bala");
    QTest::addColumn<double>("ukupno");
    QTest::addColumn<std::optional<double>>("procenat");
    // The share is 66.66666..., so rounding at the fourth decimal would give 66.6667. The expected
    // 66.6666 shows that the digits after the fourth are dropped.
    QTest::newRow("cut, not rounded") << 2.0 << 3.0 << std::optional<double>(66.6666);
    QTest::newRow("exact") << 60.0 << 240.0 << std::optional<double>(25.0);
    QTest::newRow("a third") << 10.0 << 30.0 << std::optional<double>(33.3333);
    QTest::newRow("above the total") << 5.0 << 4.0 << std::optional<double>(125.0);
    QTest::newRow("fractions of a bale") << 0.5 << 7.0 << std::optional<double>(7.1428);
    QTest::newRow("no bales") << 0.0 << 9.0 << std::optional<double>(0.0);
    // With a total of 0 there is nothing to divide by. The rule answers with an empty optional,
    // which is distinct from the 0.0 that the row above gets for no bales.
    QTest::newRow("no total: untouched") << 5.0 << 0.0 << std::optional<double>();
    // 0.03 / 200 is 0.00015, a tie at the fifth decimal: cut to 0.0001 (not 0.0002).
    QTest::newRow("a tie is cut as well") << 0.0003 << 200.0 << std::optional<double>(0.0001);
    QTest::newRow("a negative share is cut toward zero") << -2.0 << 3.0 << std::optional<double>(-66.6666);
}

// The optionals are compared with ==, without the tolerance QCOMPARE grants to bare doubles. The
// rule therefore has to return exactly the double nearest to the four-decimal number.
void TestRecipeRules::percentage()
{
    QFETCH(double, bala);
    QFETCH(double, ukupno);
    QFETCH(std::optional<double>, procenat);
    QCOMPARE(recipe::linePercentage(bala, ukupno), procenat);
}

void TestRecipeRules::totalCheck_data()
{
    // A script of events: "load N" (lines loaded with sum N), "enter" (a bale count entered),
    // "sum N" (the lines summed to N; the expected answer follows as "!" for too many, "." else).
    QTest::addColumn<double>("ukupno");
    QTest::addColumn<QStringList>("script");
    // The limit is inclusive: 6 and 10 pass against a total of 10, and 11 is the first sum
    // refused.
    QTest::newRow("equal accepted, one more refused") << 10.0
        << QStringList{"load 0", "enter", "sum 6 .", "enter", "sum 10 .", "enter", "sum 11 !"};
    QTest::newRow("loaded above the total") << 90.0
        << QStringList{"load 100", "sum 100 .", "sum 100 ."};
    QTest::newRow("new line's defaults are no entry") << 90.0
        << QStringList{"load 100", "sum 100 .", "enter", "sum 105 !"};
    // The sum is also weighed against the previous one. Going from 12 to 11 is accepted though 11
    // still exceeds 10, while going back up from 11 to 12 is refused.
    QTest::newRow("lowering is no check") << 10.0
        << QStringList{"load 12", "enter", "sum 11 .", "enter", "sum 12 !"};
    QTest::newRow("a sum without an entry") << 10.0 << QStringList{"load 0", "sum 20 ."};
    // This pins how the fractions are treated. Rounding 10.9 up to 11 would let the sum of 11
    // pass, and cutting the total alone to 10 would refuse 10.5; both would fail the row.
    QTest::newRow("whole bales")
        << 10.9 << QStringList{"load 0", "enter", "sum 10.5 .", "enter", "sum 11 !"};
    QTest::newRow("loading forgets an entry") << 5.0 << QStringList{"enter", "load 8", "sum 9 ."};
}

void TestRecipeRules::totalCheck()
{
    QFETCH(double, ukupno);
    QFETCH(QStringList, script);
    // One check lives through the whole script, because each answer depends on the events before
    // it: the last sum seen and whether a count was entered since.
    recipe::TotalCheck check;
    for (const QString &step : script) {
        const QStringList w = step.split(' ');
        if (w[0] == "load")
            check.loaded(w[1].toDouble());
        else if (w[0] == "enter")
            check.entered();
        else
            QVERIFY2(check.tooMany(w[1].toDouble(), ukupno) == (w[2] == "!"), qPrintable(step));
    }
}

void TestRecipeRules::allocation_data()
{
    QTest::addColumn<double>("ukupno");
    QTest::addColumn<QStringList>("klase");
    QTest::addColumn<QStringList>("stolovi");
    QTest::addColumn<QStringList>("raspored");
    // Quotas 10,10,10,10,10,9,9,9,9,9: A fills four tables, B runs 10,9,9,7 and shares the eighth with
    // 2 bales of C, which fills the last two.
    QTest::newRow("95 bales over ten tables")
        << 95.0 << QStringList{"A 40", "B 35", "C 20"} << kTenTables
        << QStringList{"D01 A 10", "L01 A 10", "D02 A 10", "L02 A 10", "D03 B 10", "L03 B 9", "D04 B 9",
                       "L04 B 7", "L04 C 2", "D05 C 9", "L05 C 9"};
    // The quotas are still those of ten tables, not 95 / 6. Six tables take 10+10+10+10+10+9 = 59
    // bales, and the other 36 appear in no row.
    QTest::newRow("fewer tables leave the rest")
        << 95.0 << QStringList{"A 40", "B 35", "C 20"} << kTenTables.mid(0, 6)
        << QStringList{"D01 A 10", "L01 A 10", "D02 A 10", "L02 A 10", "D03 B 10", "L03 B 9"};
    QTest::newRow("no more than ten tables")
        << 20.0 << QStringList{"A 25"} << (kTenTables + QStringList{"D06", "L06"})
        << QStringList{"D01 A 2", "L01 A 2", "D02 A 2", "L02 A 2", "D03 A 2", "L03 A 2", "D04 A 2",
                       "L04 A 2", "D05 A 2", "L05 A 2"};
    // Small classes share a table until one passes its quota.
    QTest::newRow("classes share a table")
        << 30.0 << QStringList{"A 1", "B 1", "C 2", "D 26"} << kTenTables.mid(0, 3)
        << QStringList{"D01 A 1", "D01 B 1", "D01 C 1", "L01 C 1", "L01 D 2", "D02 D 3"};
    // The quota follows the recipe's total, not its lines.
    QTest::newRow("total below the lines") << 7.0 << QStringList{"A 4", "B 4"} << kTenTables.mid(0, 3)
        << QStringList{"D01 A 1", "L01 A 1", "D02 A 1"};
    QTest::newRow("no classes") << 95.0 << QStringList{} << kTenTables << QStringList{};
    QTest::newRow("no tables") << 95.0 << QStringList{"A 40"} << QStringList{} << QStringList{};
}

void TestRecipeRules::allocation()
{
    QFETCH(double, ukupno);
    QFETCH(QStringList, klase);
    QFETCH(QStringList, stolovi);
    QFETCH(QStringList, raspored);
    QCOMPARE(rows(recipe::allocate(ukupno, classes(klase), stolovi)), raspored);
}

void TestRecipeRules::allocationReadsTablesAndLines()
{
    TestDb db;
    dbaccess::Connection &con = db.connection();
    // Tables by number, then side, whatever their order of entry.
    for (const char *id : {"L05", "D04", "L04", "D05"})
        db.exec(QString("insert into OD_STOLOVI (ID, OPIS) values ('%1', 'Sto %1')").arg(id));
    QCOMPARE(recipe::workTables(con), kTenTables);
    // Classes by characters 2-3, then 1, each with the sum of its saved lines.
    db.exec("insert into OD_BLEND (ID, OPIS, BATCH_NO, ORDER_NO, DATUM, VAZI_OD, UKUPNO_BALA) values "
            "(70, 'VA-01', 'S', 'O', current_date, current_date, 95)");
    int id = 700;
    for (const auto &[grade, bala] : std::vector<std::pair<QString, double>>{
             {"X21", 12.5}, {"L12", 35}, {"X21", 8}, {"L11", 40}, {"M11", 3}})
        db.exec(QString("insert into OD_BLEND_STAVKE (ID, IDBLENDA, GRADE, BROJ_BALA) "
                        "values (%1, 70, '%2', %3)")
                    .arg(++id)
                    .arg(grade)
                    .arg(bala));
    QStringList seen;
    for (const recipe::ClassBales &c : recipe::classesToAllocate(con, 70))
        seen << QString("%1 %2").arg(c.klasa).arg(c.bala);
    // X21 was entered as 12.5 and 8, and its sum of 20.5 comes back as 20 whole bales. M11
    // precedes L12 because characters 2-3 are compared before the first letter.
    QCOMPARE(seen, (QStringList{"L11 40", "M11 3", "L12 35", "X21 20"}));
    // The quotas for 98 bales are 10 for the first eight tables and 9 for the last two. The four
    // classes also add up to 98 (40+3+35+20), so every bale finds a place.
    QCOMPARE(rows(recipe::allocateRecipe(con, 70, 98)),
        (QStringList{"D01 L11 10", "L01 L11 10", "D02 L11 10", "L02 L11 10", "D03 M11 3", "D03 L12 7",
            "L03 L12 10", "D04 L12 10", "L04 L12 8", "L04 X21 2", "D05 X21 9", "L05 X21 9"}));
    QVERIFY(recipe::classesToAllocate(con, 71).empty());
}

void TestRecipeRules::classAndOriginChecks()
{
    TestDb db;
    // An empty message means that the class exists. The comparisons that follow take the whole
    // text, so a change of wording in the rule has to be repeated here.
    QCOMPARE(recipe::classCheckMessage(db.connection(), "L11"), QString());
    QCOMPARE(recipe::classCheckMessage(db.connection(), "ZZ9"),
        QString("Ne postoji KLASA koja sadrzi u svom nazivu tekst: ZZ9"));
    // The whole code, not a part of it.
    QCOMPARE(recipe::classCheckMessage(db.connection(), "L1"),
        QString("Ne postoji KLASA koja sadrzi u svom nazivu tekst: L1"));
    // A quote is a character of the code like any other.
    QCOMPARE(recipe::classCheckMessage(db.connection(), "L'1"),
        QString("Ne postoji KLASA koja sadrzi u svom nazivu tekst: L'1"));

    const QString warning = "Ukoliko ste iskljucili proveru porekla duvana, onda ne smete unositi "
                            "Poreklo.\rTakodje, internu klasu unesite samo jednom!!";
    QCOMPARE(recipe::originCheckMessage(dbaccess::Value::smallInt(1)), QString());
    QCOMPARE(recipe::originCheckMessage(dbaccess::Value::smallInt(0)), warning);
    // A null setting counts as switched off and gives the same warning as 0.
    QCOMPARE(recipe::originCheckMessage(dbaccess::Value()), warning);
}

void TestRecipeRules::deleteRecipe()
{
    TestDb db;
    // Recipe 1 gets an allocation row so that the delete has something to remove from all three
    // tables.
    db.exec("insert into OD_OBRADA_STO (ID, IDBLENDA, ID_STOLA, INT_KLASA, BROJ_BALA) values (1, 1, 'L01', "
            "'L11', 5)");
    // The delete runs on a connection of its own, while the counts go through db. Uncommitted work
    // on con would be invisible there, so counts of 0 also prove the commit.
    dbaccess::Connection con;
    con.connect(db.config());
    recipe::deleteRecipe(con, 1);
    QVERIFY(!con.inTransaction());
    QCOMPARE(db.scalar("select count(*) from OD_BLEND where ID = 1").toInt(), 0);
    QCOMPARE(db.scalar("select count(*) from OD_BLEND_STAVKE where IDBLENDA = 1").toInt(), 0);
    QCOMPARE(db.scalar("select count(*) from OD_OBRADA_STO where IDBLENDA = 1").toInt(), 0);
    // The other recipe is untouched.
    QCOMPARE(db.scalar("select count(*) from OD_BLEND_STAVKE where IDBLENDA = 2").toInt(), 3);

    // A connection inside a transaction of its own is refused and keeps its transaction.
    con.startTransaction();
    QVERIFY_THROWS_EXCEPTION(std::exception, recipe::deleteRecipe(con, 2));
    QVERIFY(con.inTransaction());
    con.rollback();
    QCOMPARE(db.scalar("select count(*) from OD_BLEND where ID = 2").toInt(), 1);
}

void TestRecipeRules::failedDeleteKeepsEverything_data()
{
    QTest::addColumn<QString>("table");
    // The statements run allocation, lines, header: each can be the one refused.
    QTest::newRow("allocation refused") << "OD_OBRADA_STO";
    QTest::newRow("lines refused") << "OD_BLEND_STAVKE";
    QTest::newRow("header refused") << "OD_BLEND";
}

void TestRecipeRules::failedDeleteKeepsEverything()
{
    QFETCH(QString, table);
    TestDb db;
    db.exec("insert into OD_OBRADA_STO (ID, IDBLENDA, ID_STOLA, INT_KLASA, BROJ_BALA) values (1, 1, 'L01', "
            "'L11', 5)");
    db.exec("create exception E_CUVAJ 'Receptura je u upotrebi'");
    // The trigger refuses deletes on the table under test, so the failure comes from the server in
    // the middle of the sequence rather than from a check made beforehand.
    db.exec(QString("create trigger T_CUVAJ for %1 before delete as begin exception E_CUVAJ; end")
                .arg(table));
    dbaccess::Connection con;
    con.connect(db.config());
    try {
        recipe::deleteRecipe(con, 1);
        QFAIL("the delete went through");
    } catch (const std::exception &e) {
        QVERIFY2(dbaccess::errorText(e).contains("Receptura je u upotrebi"), e.what());
    }
    // When the header is the one refused, the allocation and the lines are already deleted inside
    // the transaction. The counts of 1, 3 and 1 hold only if all of that was rolled back.
    QVERIFY(!con.inTransaction());
    QCOMPARE(db.scalar("select count(*) from OD_OBRADA_STO where IDBLENDA = 1").toInt(), 1);
    QCOMPARE(db.scalar("select count(*) from OD_BLEND_STAVKE where IDBLENDA = 1").toInt(), 3);
    QCOMPARE(db.scalar("select count(*) from OD_BLEND where ID = 1").toInt(), 1);
}

// None of the rules needs a window, so a core application object is enough. The .moc include below
// is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestRecipeRules)
#include "test_recipe_rules.moc"
