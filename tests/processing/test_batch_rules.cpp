// The batch rules without a window: working day and activation stamps, the numbering with its
// re-take at the save, the recipe's copy, the lists, the delete, the rights and the typed number,
// on a copy of the demo database (demo batch 1 is number 1 of designation 1, recipe 1 is VA-01).
#include "BatchRules.h"
#include "Interaction.h"
#include "scriptedinteraction.h"
#include "testsupport.h"

#include <QTest>

#include <optional>

using dataset::DataSet;
using dbaccess::Value;
using testsupport::TestDb;

// Drives the batch functions through Qt Test, mostly with tables: a slot ending in _data fills
// rows, and the slot of the same name runs once for each. Before each run init sets up a new
// database, connection and interaction object; cleanup then checks for leftover problems or an
// open transaction, so runs share no data. A batch is edited in a DataSet cache and reaches the
// database through saveBatch or saveLists. Rows that stand for other workstations go in directly
// through m_db, and saved values are read back the same way. The declaration here lets a Value be
// a table column.
Q_DECLARE_METATYPE(dbaccess::Value)

namespace {
// Recipe 3: a second recipe of designation 2 (VA-02) with limits of its own.
const char *kRecept3 =
    "insert into OD_BLEND (ID, OPIS, BATCH_NO, ORDER_NO, DATUM, VAZI_OD, AKTIVAN, SIFRA_RADNIKA, "
    "UKUPNO_BALA, IDBLENDA, BROJ_BL_KOOPERANTA, BROJ_KOOPER_GRUPE, BROJ_BALA_GRUPE, PROV_POREKLA, "
    "NAPOMENA) values (3, 'VA-02', 'SAP2003', 'ORD2003', current_date, current_date, 1, 1, 150, 2, 7, 3, "
    "11, 1, 'Druga')";

// A batch header of the processing line written by another workstation.
QString batchRow(int id, int designation, const QString &number, int status = 10, int document = 6001)
{
    // The number is text so that "null" can give an SQL null. The designation fills both IDBLENDA
    // and IDBLEND. Each arg() replaces the lowest marker left, so the calls follow the marker
    // numbers and not the places in the text: the document comes last because it is %5.
    return QString("insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, IDBLENDA, "
                   "IDBLEND, BROJ_BATCHA, STATUS, DATUMDPO) values (%1, 0, %5, 10, %2, %2, %3, %4, "
                   "current_date)")
        .arg(id)
        .arg(designation)
        .arg(number)
        .arg(status)
        .arg(document);
}
} // namespace

class TestBatchRules : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before and cleanup after every test function, and with a table around
    // each of its rows.
    void init();
    void cleanup();
    void workingDay_data();
    void workingDay();
    void workingDayStartFromSystemRow();
    void activationStamps_data();
    void activationStamps();
    void nextNumber_data();
    void nextNumber();
    void needsNewNumber_data();
    void needsNewNumber();
    void numberRetakenAtSave_data();
    void numberRetakenAtSave();
    void retryRule_data();
    void retryRule();
    void newBatchAndRecipeCopy();
    void overviewOfAPeriod_data();
    void overviewOfAPeriod();
    void activeBatchesAndDelete();
    void rights_data();
    void rights();
    void typedNumber_data();
    void typedNumber();
    void listedBatchChange_data();
    void listedBatchChange();

private:
    // A new batch of designation 1 numbered by the numbering, in the cache; returns the number.
    int newNumberedBatch(DataSet &batch);

    // The connection is attached to the database that m_db holds, so m_db is declared first and
    // destroyed last, the same order that cleanup uses.
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<dbaccess::Connection> m_con;
    // Its problems() must be empty after each run, and calls() shows whether a save asked or told
    // the user something.
    std::unique_ptr<ScriptedInteraction> m_ui;
};

void TestBatchRules::init()
{
    m_db = std::make_unique<TestDb>();
    // The recipe is written before m_con connects, so it is there in every run;
    // newBatchAndRecipeCopy copies from it.
    m_db->exec(kRecept3);
    m_con = std::make_unique<dbaccess::Connection>();
    m_con->connect(m_db->config());
    m_ui = std::make_unique<ScriptedInteraction>();
}

void TestBatchRules::cleanup()
{
    // The hook goes first. The one set in numberRetakenAtSave refers to local variables of that
    // slot, which are gone by now, and a failing check below would leave this function early with
    // the hook still set.
    setBatchNumberTakenHook({});
    QVERIFY2(m_ui->problems().isEmpty(), qPrintable(m_ui->problems().join("; ")));
    // A save or a delete on m_con must have closed its transaction, whether it succeeded or not.
    QVERIFY(!m_con->inTransaction());
    m_ui.reset();
    m_con.reset();
    m_db.reset();
}

// Works on an unprepared DataSet: it defines and opens the record, which without an id is empty,
// then appends the one row. In a fresh database the demo batch holds number 1 of designation 1, so
// this returns 2.
int TestBatchRules::newNumberedBatch(DataSet &batch)
{
    defineBatchRecord(batch, m_con.get());
    batch.open();
    batch.append();
    setNewBatchDefaults(batch, *m_con, QDateTime(QDate(2026, 3, 12), QTime(10, 0)), 1);
    batch.field("IDBLEND").setValue(1);
    batch.field("IDRECEPTURE").setValue(1);
    // Numbers run per designation, so IDBLENDA must be in the row before numberBatch is called.
    batch.field("IDBLENDA").setValue(1);
    batch.field("BLEND").setValue(QString("VA-01"));
    const int n = numberBatch(*m_con, batch);
    // Posting only puts the row into the cache. Nothing is in MG_ZG yet, so another batch can
    // still take the same number before the save.
    batch.post();
    return n;
}

// The expected value is now moved back by the start's time of day, so the date changes at the
// start of work and not at midnight. With a start of 06:00, 03:30 becomes 21:30 of the day before,
// and 06:00 becomes 00:00 of the same day.
void TestBatchRules::workingDay_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QTime>("start");
    QTest::addColumn<QDateTime>("day");
    const QDate d(2026, 3, 12);
    QTest::newRow("05:59, start 06:00: the previous date")
        << QDateTime(d, QTime(5, 59)) << QTime(6, 0) << QDateTime(d.addDays(-1), QTime(23, 59));
    QTest::newRow("03:30, start 06:00") << QDateTime(d, QTime(3, 30)) << QTime(6, 0)
                                        << QDateTime(d.addDays(-1), QTime(21, 30));
    QTest::newRow("06:00 is the day itself")
        << QDateTime(d, QTime(6, 0)) << QTime(6, 0) << QDateTime(d, QTime(0, 0));
    QTest::newRow("seconds count") << QDateTime(d, QTime(7, 29, 59)) << QTime(7, 30)
                                   << QDateTime(d.addDays(-1), QTime(23, 59, 59));
    QTest::newRow("over a month's end") << QDateTime(QDate(2026, 3, 1), QTime(1, 0)) << QTime(6, 0)
                                        << QDateTime(QDate(2026, 2, 28), QTime(19, 0));
    QTest::newRow("start at midnight")
        << QDateTime(d, QTime(3, 30)) << QTime(0, 0) << QDateTime(d, QTime(3, 30));
    // An invalid start leaves the time as it is, the same result as a start at midnight. This is
    // what workingDayStart gives when the system row is missing.
    QTest::newRow("no start") << QDateTime(d, QTime(3, 30)) << QTime() << QDateTime(d, QTime(3, 30));
}

void TestBatchRules::workingDay()
{
    QFETCH(QDateTime, now);
    QFETCH(QTime, start);
    QFETCH(QDateTime, day);
    // The leading :: is needed because the slot's own name hides the free function inside the
    // class. The same holds for activationStamps and needsNewNumber.
    QCOMPARE(::workingDay(now, start), day);
}

void TestBatchRules::workingDayStartFromSystemRow()
{
    DataSet sys(m_con.get(), "select * from SYSTEM_OD");
    sys.open();
    QCOMPARE(workingDayStart(sys), QTime(6, 0));
    // The list is closed and opened again around each change, because an open list keeps the rows
    // it has read.
    sys.close();
    m_db->exec("update SYSTEM_OD set START_RADNI_DAN = '07:30:00'");
    sys.open();
    QCOMPARE(workingDayStart(sys), QTime(7, 30));
    sys.close();
    // Without a row there is no start, which must come back as an invalid time and not as
    // midnight.
    m_db->exec("delete from SYSTEM_OD");
    sys.open();
    QVERIFY(!workingDayStart(sys).isValid());
    sys.close();
    QVERIFY(!workingDayStart(sys).isValid()); // a closed list has no start either
}

// Only status 20 stamps. The neighbouring states, zero and a null status must all leave the batch
// alone.
void TestBatchRules::activationStamps_data()
{
    QTest::addColumn<Value>("status");
    QTest::addColumn<bool>("stamped");
    QTest::newRow("20 stamps") << Value(20) << true;
    QTest::newRow("10") << Value(10) << false;
    QTest::newRow("30") << Value(30) << false;
    QTest::newRow("0") << Value(0) << false;
    QTest::newRow("no status") << Value() << false;
}

void TestBatchRules::activationStamps()
{
    QFETCH(Value, status);
    QFETCH(bool, stamped);
    const QDateTime now(QDate(2026, 3, 12), QTime(3, 30));
    // The rule is checked twice, first as a plain function returning an optional and then through
    // stampActivation on a real row, so that the two can't drift apart.
    const auto s = ::activationStamps(status, now, QTime(6, 0));
    QCOMPARE(s.has_value(), stamped);
    // On the batch row: both stamps or none.
    DataSet batch;
    defineBatchRecord(batch, m_con.get());
    batch.open();
    // The fields can be written only while the row is being inserted or edited; the cancel at the
    // end drops the row, so nothing is saved.
    batch.append();
    batch.field("STATUS").setValue(status);
    stampActivation(batch, now, QTime(6, 0));
    if (stamped) {
        // s may be read here because the comparison above has already ended the run if it had no
        // value.
        QCOMPARE(s->datumOd, now);
        // 03:30 less the start of 06:00 is 21:30 of the previous date, so DATUM_OBRADE falls on
        // the 11th while DATUM_OD keeps the real time.
        QCOMPARE(s->datumObrade, QDateTime(QDate(2026, 3, 11), QTime(21, 30)));
        QCOMPARE(batch.field("DATUM_OD").asDateTime(), now);
        QCOMPARE(batch.field("DATUM_OBRADE").asDateTime(), s->datumObrade);
    } else {
        QVERIFY(batch.field("DATUM_OD").isNull());
        QVERIFY(batch.field("DATUM_OBRADE").isNull());
    }
    batch.cancel();
}

// The rule is the highest BROJ_BATCHA of the designation plus one, within document 6001 and
// whatever the status.
void TestBatchRules::nextNumber_data()
{
    QTest::addColumn<QStringList>("rows"); // written before the numbering
    QTest::addColumn<int>("designation");
    QTest::addColumn<int>("number");
    QTest::newRow("after the demo batch") << QStringList{} << 1 << 2;
    QTest::newRow("the first of a designation") << QStringList{} << 2 << 1;
    // The higher number has the lower ID, so taking the last row would give 4 and counting the
    // rows would give 3. Only the highest plus one gives 6.
    QTest::newRow("highest plus one, across recipes")
        << QStringList{batchRow(50, 2, "5"), batchRow(51, 2, "3")} << 2 << 6;
    QTest::newRow("highest 0 gives 1") << QStringList{batchRow(50, 2, "0")} << 2 << 1;
    // A null number counts as no number at all, so the result is 1, as for a designation without
    // batches.
    QTest::newRow("batches without a number") << QStringList{batchRow(50, 2, "null")} << 2 << 1;
    QTest::newRow("other documents do not count")
        << QStringList{batchRow(50, 2, "9", 10, 6002)} << 2 << 1;
    // Status 0 still holds its number: leaving finished batches out would hand out 4 or lower a
    // second time.
    QTest::newRow("finished batches count") << QStringList{batchRow(50, 2, "4", 0)} << 2 << 5;
}

void TestBatchRules::nextNumber()
{
    QFETCH(QStringList, rows);
    QFETCH(int, designation);
    QFETCH(int, number);
    for (const QString &sql : rows)
        m_db->exec(sql);
    QCOMPARE(nextBatchNumber(*m_con, designation), number);
}

// A number is taken again only while the row still holds the one the numbering gave, and then only
// for a new batch or one moved to another designation. A number that differs from autoNumber
// counts as typed and stays. An autoNumber of 0 therefore never matches the 2 in the row.
void TestBatchRules::needsNewNumber_data()
{
    QTest::addColumn<bool>("existing");  // the demo batch edited, else a new batch
    QTest::addColumn<int>("designation"); // written to IDBLENDA
    QTest::addColumn<int>("number");      // BROJ_BATCHA at the save
    QTest::addColumn<int>("autoNumber");  // what the numbering gave (0: none)
    QTest::addColumn<bool>("retake");
    QTest::newRow("new, numbered") << false << 1 << 2 << 2 << true;
    QTest::newRow("new, never numbered") << false << 1 << 2 << 0 << false;
    QTest::newRow("new, number typed over") << false << 1 << 77 << 2 << false;
    QTest::newRow("edited, same designation") << true << 1 << 1 << 1 << false;
    QTest::newRow("edited, other designation") << true << 2 << 1 << 1 << true;
    QTest::newRow("edited, other designation, typed") << true << 2 << 7 << 1 << false;
}

void TestBatchRules::needsNewNumber()
{
    QFETCH(bool, existing);
    QFETCH(int, designation);
    QFETCH(int, number);
    QFETCH(int, autoNumber);
    QFETCH(bool, retake);
    DataSet batch;
    if (existing) {
        defineBatchRecord(batch, m_con.get());
        // The parameter must be set before the open, since it picks the row that is read.
        batch.setParam("id", 1);
        batch.open();
        batch.edit();
    } else {
        // The number returned is not used: the table's own number and autoNumber decide the case.
        newNumberedBatch(batch);
        batch.edit();
    }
    batch.field("IDBLENDA").setValue(designation);
    batch.field("BROJ_BATCHA").setValue(number);
    // Posted before the question is asked, because at a save the row is also in the cache and no
    // longer being edited.
    batch.post();
    QCOMPARE(::needsNewNumber(batch, autoNumber), retake);
}

// Each row starts with number 2 in the cache. If 2 is then saved by someone else, the save gives
// 3; if 2 and 3 are, it gives 4. A 2 under another designation changes nothing.
void TestBatchRules::numberRetakenAtSave_data()
{
    QTest::addColumn<QStringList>("meanwhile"); // saved by another workstation before this save
    QTest::addColumn<int>("typed");             // a number the user typed (0: the numbering's)
    QTest::addColumn<int>("saved");
    QTest::newRow("nothing meanwhile") << QStringList{} << 0 << 2;
    QTest::newRow("the number taken meanwhile") << QStringList{batchRow(60, 1, "2")} << 0 << 3;
    QTest::newRow("two taken meanwhile")
        << QStringList{batchRow(60, 1, "2"), batchRow(61, 1, "3")} << 0 << 4;
    QTest::newRow("another designation meanwhile") << QStringList{batchRow(60, 2, "2")} << 0 << 2;
    QTest::newRow("a typed number is kept") << QStringList{batchRow(60, 1, "2")} << 77 << 77;
}

void TestBatchRules::numberRetakenAtSave()
{
    QFETCH(QStringList, meanwhile);
    QFETCH(int, typed);
    QFETCH(int, saved);
    DataSet batch;
    int autoNumber = newNumberedBatch(batch);
    QCOMPARE(autoNumber, 2);
    if (typed) {
        batch.edit();
        batch.field("BROJ_BATCHA").setValue(typed);
        batch.post();
    }
    // Kept before the save, because saveBatch may put another number into the row and the message
    // needs both.
    const int shown = batch.field("BROJ_BATCHA").asInt();
    // These rows come after the numbering and before the save, which is the gap the re-take has to
    // cover.
    for (const QString &sql : meanwhile)
        m_db->exec(sql);
    QList<int> taken;
    // The hook gets the number taken at the save. A failed check inside it returns only from the
    // lambda, so n would then be missing from taken as well.
    setBatchNumberTakenHook([&](int n) {
        QVERIFY(m_con->inTransaction()); // under the lock, before the commit
        taken << n;
    });
    dataset::Provider dsp("MG_ZG");
    int written = 0;
    // tellAll returning 0 means the save had nothing to report. autoNumber is passed by reference
    // and written holds the number saved.
    QCOMPARE(tellAll(saveBatch(*m_con, dsp, batch, autoNumber, &written)), 0);
    QCOMPARE(written, saved);
    // The hook runs even when the number stays 2, because an automatic number is taken again at
    // every such save. A typed number skips the step, so the list is empty and autoNumber stays 2.
    QCOMPARE(taken, typed ? QList<int>{} : QList<int>{saved});
    QCOMPARE(autoNumber, typed ? 2 : saved); // follows the number taken
    const int id = batch.field("ID").asInt();
    QCOMPARE(m_db->scalar(QString("select BROJ_BATCHA from MG_ZG where ID = %1").arg(id)).toInt(), saved);
    // The user is told only when the number saved differs from the one shown. With 2 shown and 3
    // saved there is a text; with 77 typed and kept there is none.
    const QString told = shown == saved
        ? QString()
        : QString("Broj batch-a %1 je u medjuvremenu zauzet. Batch je snimljen pod brojem %2.")
              .arg(shown)
              .arg(saved);
    QCOMPARE(numberTakenMessage(shown, written), told);
    QVERIFY(m_ui->calls().empty());
}

// A save is repeated only if the number was taken again, the failure came at the hook or the
// commit, and it was an update conflict. The code -913, the state 40001 and the message text are
// each enough alone to show a conflict, as the first three rows prove.
void TestBatchRules::retryRule_data()
{
    using Stage = SaveResult::Stage;
    // The stage is passed as an int, so the enum needs no metatype declaration of its own.
    QTest::addColumn<int>("stage");
    QTest::addColumn<int>("sqlCode");
    QTest::addColumn<QString>("sqlState");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("renumbered");
    QTest::addColumn<int>("attempt");
    QTest::addColumn<bool>("retry");
    const QString conflict = "update conflicts with concurrent update";
    QTest::newRow("conflict at the lock") << int(Stage::Hook) << -913 << "" << "" << true << 0 << true;
    QTest::newRow("conflict at the commit") << int(Stage::Commit) << 0 << "40001" << "" << true << 0 << true;
    QTest::newRow("conflict by its text") << int(Stage::Hook) << 0 << "" << conflict << true << 0 << true;
    // Attempts count from 0, so 19 still allows one more try and 20 ends it: twenty repeats at
    // most.
    QTest::newRow("the last retry") << int(Stage::Hook) << -913 << "" << "" << true << 19 << true;
    QTest::newRow("no more retries") << int(Stage::Hook) << -913 << "" << "" << true << 20 << false;
    QTest::newRow("number not re-taken") << int(Stage::Hook) << -913 << "" << "" << false << 0 << false;
    // Both the code and the text say conflict here, yet the stage alone rules out a repeat.
    QTest::newRow("conflict while writing the row")
        << int(Stage::Apply) << -913 << "" << conflict << true << 0 << false;
    QTest::newRow("another error at the lock")
        << int(Stage::Hook) << -902 << "08001" << "connection lost" << true << 0 << false;
    // The wait on the lock ran out with the other saver still holding the row.
    QTest::newRow("the lock's wait ran out")
        << int(Stage::Hook) << -913 << "40001"
        << "deadlock\n-read conflicts with concurrent update\n-concurrent transaction number is 812" << true << 0
        << false;
}

void TestBatchRules::retryRule()
{
    QFETCH(int, stage);
    QFETCH(int, sqlCode);
    QFETCH(QString, sqlState);
    QFETCH(QString, reason);
    QFETCH(bool, renumbered);
    QFETCH(int, attempt);
    QFETCH(bool, retry);
    SaveResult r;
    r.stage = SaveResult::Stage(stage);
    r.sqlCode = sqlCode;
    r.sqlState = sqlState;
    r.reason = reason;
    QCOMPARE(retryNumberedSave(r, renumbered, attempt), retry);
}

void TestBatchRules::newBatchAndRecipeCopy()
{
    const QDateTime now(QDate(2026, 3, 12), QTime(10, 15));
    DataSet batch;
    defineBatchRecord(batch, m_con.get());
    batch.open();
    QVERIFY(batch.isEmpty()); // id -1
    batch.append();
    setNewBatchDefaults(batch, *m_con, now, 7);
    const int id = batch.field("ID").asInt();
    // The demo batch has ID 1, so a new ID must lie above it.
    QVERIFY(id > 1);
    const QList<std::pair<const char *, Value>> defaults{{"SIFRA_MAGACINA", 10}, {"SIFRA_MAGACINA_U", 100},
        {"SIFRA_DOKUMENTA", 6001}, {"SIFRA_KOMITENTA", 0}, {"SIFRA_RADNIKA", 7}, {"AKTIVAN", 1},
        {"KONTROLA_KOL", 1}, {"STATUS", 10}};
    for (const auto &[field, value] : defaults)
        QVERIFY2(batch.field(field).value() == value, field);
    QCOMPARE(batch.field("VREME").asDateTime(), now);
    QCOMPARE(batch.field("DATUMDPO").asDate(), now.date());

    DataSet recipe(m_con.get(), "select * from OD_BLEND where ID = 3");
    recipe.open();
    // recipeColumns pairs a batch field with the recipe column that fills it. The limits are not
    // among the pairs checked first; copyRecipeLimits is called for them.
    for (const auto &[target, column] : recipeColumns())
        batch.field(target).setValue(recipe.field(column).value());
    copyRecipeLimits(batch, recipe);
    QCOMPARE(batch.field("IDBLEND").asInt(), 3);
    QCOMPARE(batch.field("IDRECEPTURE").asInt(), 3);
    QCOMPARE(batch.field("IDBLENDA").asInt(), 2);
    QCOMPARE(batch.field("BLEND").asString(), QString("VA-02"));
    const QList<std::pair<const char *, double>> limits{
        {"UKUPNO_BALA_BATCH", 150}, {"BR_BALA_KOOPER", 7}, {"BROJ_KOOPER_GRUPE", 3},
        {"BROJ_BALA_GRUPE", 11}};
    for (const auto &[field, value] : limits)
        QVERIFY2(batch.field(field).value() == Value(value), field); // as reals
    QCOMPARE(batch.field("PROV_POREKLA").asInt(), 1);
    // Designation 2 came into the row with the recipe and has no batch yet, so its numbering
    // starts at 1.
    QCOMPARE(numberBatch(*m_con, batch), 1);
    batch.post();

    // Saved, the recipe's name is not written back and a second batch gets an ID of its own.
    dataset::Provider dsp("MG_ZG");
    // This is the number just given, so the save counts it as automatic and takes it again. It
    // gets 1 once more, because this batch is not in the table yet.
    int autoNumber = 1;
    QCOMPARE(tellAll(saveBatch(*m_con, dsp, batch, autoNumber)), 0);
    QCOMPARE(m_db->scalar(QString("select count(*) from MG_ZG where ID = %1 and IDBLEND = 3 and "
                                  "BR_BALA_KOOPER = 7 and BROJ_BATCHA = 1 and SIFRA_RADNIKA = 7")
                              .arg(id))
                 .toInt(),
        1);
    // The same DataSet is used again after the save. Only the new ID matters here, so the row is
    // dropped.
    batch.append();
    setNewBatchDefaults(batch, *m_con, now, 7);
    QVERIFY(batch.field("ID").asInt() != id);
    batch.cancel();
}

// Both ends of the period belong to it: from -10 to -10 still finds batch 70, which is dated
// exactly ten days back.
void TestBatchRules::overviewOfAPeriod_data()
{
    QTest::addColumn<int>("fromDays"); // relative to today
    QTest::addColumn<int>("toDays");
    QTest::addColumn<QList<int>>("ids");
    // Batch 70 is older, 71 is another warehouse's, 72 another document's.
    QTest::newRow("today") << -1 << 0 << QList<int>{1};
    QTest::newRow("with the older one") << -10 << 0 << QList<int>{1, 70};
    QTest::newRow("the older one alone") << -10 << -10 << QList<int>{70};
    QTest::newRow("nothing") << 1 << 5 << QList<int>{};
}

void TestBatchRules::overviewOfAPeriod()
{
    QFETCH(int, fromDays);
    QFETCH(int, toDays);
    QFETCH(QList<int>, ids);
    const QString insert = "insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, "
                           "IDBLENDA, IDBLEND, BROJ, STATUS, SIFRA_RADNIKA, DATUMDPO) "
                           "values (%1, 0, %2, %3, 1, 1, %4, 10, 1, %5)";
    // Batch 70 gets BROJ 0 so that it sorts below the demo batch. Batches 71 and 72 are dated
    // today, so only their warehouse or document can keep them out of the list.
    m_db->exec(insert.arg(70).arg(6001).arg(10).arg(0).arg("current_date - 10"));
    m_db->exec(insert.arg(71).arg(6001).arg(20).arg(2).arg("current_date"));
    m_db->exec(insert.arg(72).arg(6002).arg(10).arg(2).arg("current_date"));
    DataSet overview;
    defineBatchOverview(overview, m_con.get());
    // Today comes from the database, because the rows were dated with its current_date and the
    // clock of this machine may differ.
    const QDate today = m_db->scalar("select current_date from rdb$database").toDate();
    loadBatchOverview(overview, today.addDays(fromDays), today.addDays(toDays));
    QList<int> shown;
    for (int row = 0; row < overview.recordCount(); ++row)
        shown << overview.value(row, "ID").toInt();
    QCOMPARE(shown, ids); // by BROJ, the highest first
    // These columns are not in MG_ZG's inserted values: the overview has to look up the texts of
    // the status, the recipe and the worker.
    if (!ids.isEmpty()) {
        QCOMPARE(overview.value(0, "OPIS_STATUSA").toString(), QString("Otvoren"));
        QCOMPARE(overview.value(0, "BLEND").toString(), QString("VA-01"));
        QVERIFY(!overview.value(0, "RADNIK").toString().isEmpty());
    }
}

void TestBatchRules::activeBatchesAndDelete()
{
    // The lowest ID added has the highest status, so sorting by ID alone would put 80 before 82.
    // Batch 81 is left out as finished and 83 for its document.
    m_db->exec(batchRow(80, 2, "1", 20));
    m_db->exec(batchRow(81, 1, "2", 0)); // finished
    m_db->exec(batchRow(82, 1, "3", 10));
    m_db->exec(batchRow(83, 1, "4", 10, 6002));
    DataSet list;
    defineActiveBatches(list, m_con.get());
    list.open();
    QList<int> ids;
    for (int row = 0; row < list.recordCount(); ++row)
        ids << list.value(row, "ID").toInt();
    QCOMPARE(ids, (QList<int>{1, 82, 80})); // by status, then ID
    QCOMPARE(list.value(2, "OPIS_1").toString(), QString("VA-02"));

    deleteBatch(*m_con, 82);
    QCOMPARE(m_db->scalar("select count(*) from MG_ZG where ID = 82").toInt(), 0);
    // The demo batch and the four added above make five, so exactly one row has gone.
    QCOMPARE(m_db->scalar("select count(*) from MG_ZG").toInt(), 4);
    // A refused delete leaves no transaction open (cleanup checks) and deletes nothing.
    m_db->exec("create exception E_PROBA 'proba'");
    // The trigger refuses every delete in MG_ZG, so it can be created only after the delete that
    // must succeed.
    m_db->exec("create trigger PROBA_DELETE for MG_ZG before delete as begin exception E_PROBA 'ne'; end");
    dbaccess::Connection fresh; // a connection takes the triggers when it attaches
    fresh.connect(m_db->config());
    QVERIFY_THROWS_EXCEPTION(dbaccess::DbError, deleteBatch(fresh, 80));
    // cleanup looks at m_con alone, so this second connection has to be checked here.
    QVERIFY(!fresh.inTransaction());
    QCOMPARE(m_db->scalar("select count(*) from MG_ZG where ID = 80").toInt(), 1);
}

// An allowed row grants only the right it needs, and a refused row grants the other two. Mixing up
// two of the flags would therefore fail. An empty text means the action may go on.
void TestBatchRules::rights_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("insert");
    QTest::addColumn<bool>("update");
    QTest::addColumn<bool>("remove");
    QTest::addColumn<QString>("refusal");
    const int nov = int(BatchAction::New);
    const int izmena = int(BatchAction::Edit);
    const int brisanje = int(BatchAction::Delete);
    QTest::newRow("new allowed") << nov << true << false << false << "";
    QTest::newRow("new refused") << nov << false << true << true << "Nemate prava da dodate podatke!";
    QTest::newRow("edit allowed") << izmena << false << true << false << "";
    QTest::newRow("edit refused") << izmena << true << false << true << "Nemate prava da menjate podatke!";
    QTest::newRow("delete allowed") << brisanje << false << false << true << "";
    QTest::newRow("delete refused")
        << brisanje << true << true << false << "Nemate prava da brisete podatke!";
}

void TestBatchRules::rights()
{
    QFETCH(int, action);
    QFETCH(bool, insert);
    QFETCH(bool, update);
    QFETCH(bool, remove);
    QFETCH(QString, refusal);
    ScreenRights r;
    r.PravoInsert = insert;
    r.PravoUpdate = update;
    r.PravoDelete = remove;
    QCOMPARE(rightsRefusal(r, BatchAction(action)), refusal);
}

// Two kinds of nothing are kept apart: a null Value inside the optional means the user cleared the
// number, which is accepted, while an optional without a value means the text is no number.
void TestBatchRules::typedNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<Value>("number");
    QTest::newRow("a number") << "42" << true << Value(42);
    QTest::newRow("blanks around") << " 7 " << true << Value(7);
    QTest::newRow("empty: no number") << "" << true << Value();
    QTest::newRow("blanks: no number") << "   " << true << Value();
    QTest::newRow("letters") << "4a" << false << Value();
    QTest::newRow("a fraction") << "4.5" << false << Value();
    // Eleven digits go beyond a 32-bit int, whose highest value is 2147483647, so the text is
    // refused and not cut down.
    QTest::newRow("too large") << "99999999999" << false << Value();
}

void TestBatchRules::typedNumber()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(Value, number);
    const std::optional<Value> v = parseBatchNumber(typed);
    QCOMPARE(v.has_value(), accepted);
    // v is read only when a value is there. The refusal text quotes the input without the blanks
    // around it.
    if (accepted)
        QVERIFY(*v == number);
    else
        QCOMPARE(invalidNumberText(typed), "Neispravan broj: " + typed.trimmed());
}

// The second column of each case tells whether the value is new: writing the value already there
// must not mark the list as changed.
void TestBatchRules::listedBatchChange_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<Value>("value");
    QTest::addColumn<bool>("changed");
    QTest::newRow("status 20, nothing stamped") << "STATUS" << Value(20) << true;
    QTest::newRow("the status it has") << "STATUS" << Value(10) << false;
    QTest::newRow("a number") << "BROJ_BATCHA" << Value(42) << true;
    QTest::newRow("no number") << "BROJ_BATCHA" << Value() << true;
    QTest::newRow("the number it has") << "BROJ_BATCHA" << Value(1) << false;
}

void TestBatchRules::listedBatchChange()
{
    QFETCH(QString, field);
    QFETCH(Value, value);
    QFETCH(bool, changed);
    // Status 20 sorts this batch after the demo batch, so row 0 is ID 1 and row 1 shows whether a
    // change spills over.
    m_db->exec(batchRow(90, 2, "3", 20));
    DataSet list;
    defineActiveBatches(list, m_con.get());
    list.open();
    QCOMPARE(list.value(0, "ID").toInt(), 1);
    QCOMPARE(batchNumberText(list.value(0, "BROJ_BATCHA")), QString("1"));
    QCOMPARE(changeListedBatch(list, 0, field, value), changed);
    QCOMPARE(list.state(), dataset::State::Browse); // posted to the cache
    QCOMPARE(list.hasChanges(), changed);
    QVERIFY(list.value(0, field) == value);
    // Setting status 20 in the list does not stamp the dates; that is left to stampActivation.
    QVERIFY(list.value(0, "DATUM_OD").isNull());
    QVERIFY(list.value(0, "DATUM_OBRADE").isNull());
    QCOMPARE(list.value(1, "BROJ_BATCHA").toInt(), 3); // the other batch as it was
    if (field == "BROJ_BATCHA")
        QCOMPARE(batchNumberText(list.value(0, field)), value.isNull() ? QString() : value.toString());
    // Saved, the change reaches the database as it is.
    dataset::Provider dsp("MG_ZG");
    // The save must also succeed when the value was the same and the list holds no change.
    QVERIFY(saveLists(*m_con, {{dsp, list}}).saved);
    QVERIFY(m_db->scalar(QString("select %1 from MG_ZG where ID = 1").arg(field)) == value);
    QVERIFY(m_db->scalar("select DATUM_OD from MG_ZG where ID = 1").isNull());
}

// Runs the slots with a core application, without any GUI. The moc file is included below because
// a class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestBatchRules)
#include "test_batch_rules.moc"
