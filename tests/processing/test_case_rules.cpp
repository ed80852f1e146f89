// The case rules of the RS2 press without a window, on a copy of the demo database: the numbering per
// crop and grade with its re-take at the save (two connections saving at once), the internal barcode,
// the label barcodes, the working day, the batch being packed, the grade rule, the booking into the
// day's receipt and the renumbering command. Demo grade 1 (VAL1, SAP SB0001) labels at batch status 30
// with net 200 and tare 15; demo batch 1 (number 1) is moved to status 30 where a test needs it.
#include "CaseRules.h"
#include "OD_DM.h"
#include "Od_funkcije.h"
#include "programfixture.h"
#include "screentest.h"
#include "scriptedinteraction.h"

#include <QTest>

#include <atomic>
#include <thread>

using dataset::DataSet;
using dbaccess::Value;
using testsupport::ProgramFixture;

namespace {
// After 06:00, so the working day of a case started now is 12.03.2026 itself, the date the booking
// test expects on the day's receipt.
const QDateTime kNow(QDate(2026, 3, 12), QTime(11, 5, 0));

// A stored case of another workstation.
QString caseRow(int id, int barkod, int caseNo, const QString &grade, int crop, int deleted = 0)
{
    // The internal barcode is derived from crop and number, so caseRow(9001, 1, 1, "VAL1", 2026)
    // stores 26K00001, the code the booking test looks for. DATUM is 12.03.2026 whatever the crop,
    // so even a case of crop 2012 falls into a list of that day.
    return QString("insert into OD_OBRADA_GP (ID, BARKOD, INT_BARKOD, CASE_NO, GRADE, CROP, DELETED, DATUM, "
                   "NETO) values (%1, %2, '%3', %4, '%5', %6, %7, '2026-03-12 08:00:00', 200)")
        .arg(id)
        .arg(barkod)
        .arg(internalBarcode(crop, barkod))
        .arg(caseNo)
        .arg(grade)
        .arg(crop)
        .arg(deleted);
}

// The lists one workstation's press holds.
struct Press
{
    // The rules receive the two lists while these are still undefined and closed; the body then
    // defines and opens them. That has to be finished before a record is appended, because grade,
    // weights and label codes of a new case come from them.
    explicit Press(dbaccess::Connection &con)
        : rules(con, grades, setup, DM_OD ? &DM_OD->cdsSystemOD : nullptr, tellUser)
    {
        defineGradeList(grades, &con);
        defineLabelSetup(setup, &con);
        defineCaseRecord(c, &con);
        grades.open();
        setup.open();
        rules.attach(c);
        // The handler runs at the append and reads the clock at that moment, so a test sets its
        // clock before start(). The 7 is the worker who ends up in SIFRA_RADNIKA. The lambda holds
        // this, so a Press must stay at the address where it was built.
        c.setOnNewRecord([this](DataSet &ds) { rules.fillNewCase(ds, processingNow(), 7); });
    }
    // "Nov nalog": a new case posted to the cache.
    void start()
    {
        // No stored case has the ID -1, so the record opens empty. The append fires the new-record
        // handler, which fills in the numbers; the post leaves them in the cache, and the database
        // sees them at saveCase.
        openCase(c, -1);
        c.append();
        c.post();
    }
    // Members are built in this order and destroyed in reverse, so the datasets exist before the
    // rules that are given them and outlive those rules.
    DataSet grades, setup, c;
    dataset::Provider dsp{"OD_OBRADA_GP"};
    CaseRules rules;
};

struct AllRights : ScreenRights
{
    AllRights() { PravoInsert = PravoUpdate = PravoDelete = true; }
};
} // namespace

// init() and cleanup() frame every data row, not just every test function, so the rows can reuse
// IDs such as 9001 without meeting what an earlier row stored. Results are checked twice where it
// matters: in the dataset's cache, which the screen and label use, and in the table.
class TestCaseRules : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void barcodes_data();
    void barcodes();
    void numbering_data();
    void numbering();
    void workingDayOfACase_data();
    void workingDayOfACase();
    void batchBeingPacked_data();
    void batchBeingPacked();
    void anotherGradeRenumbersAndResetsWeights();
    void twoConnectionsSaveTwoNumbers();
    void booking_data();
    void booking();
    void renumberingAnEmptyListChangesNothing();

private:
    dbaccess::Connection &con() { return DM_OD->SC_OD; }
    // Reads the stored row, bypassing the cache of the datasets under test.
    Value scalar(const QString &sql) { return m_fx->db().scalar(sql); }

    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
};

void TestCaseRules::init()
{
    ProgramFixture::Options o = ProgramFixture::dataModuleOnly();
    o.prepare = [](testsupport::TestDb &db) {
        // New cases are expected in crop 2026, which the active label set-up has to carry.
        db.exec("update OD_ETIKETE_GP set BERBA = 2026 where AKTIVAN = 1");
        // With batch 1 in the status of grade VAL1 a started case finds its batch. Otherwise each
        // start would raise the "no packed batch" pop-up, and the tests that expect no message
        // would fail.
        db.exec("update MG_ZG set STATUS = 30 where ID = 1");
    };
    testsupport::startScreenTest(m_ui, m_fx, o);
    setProcessingClock([] { return kNow; });
}

void TestCaseRules::cleanup()
{
    // The hook installed by the two-connection test refers to that test's local variables. It is
    // dropped here because cleanup() also runs after a failed check; a later save would otherwise
    // call into variables that are gone.
    setCaseNumberTakenHook({});
    setProcessingClock({});
    testsupport::finishScreenTest(m_ui, m_fx);
}

void TestCaseRules::barcodes_data()
{
    // Qt Test runs a data function before init(), so the calls that fill this column work without
    // the database fixture and without the fixed clock. Only plain functions of their arguments
    // belong here.
    QTest::addColumn<QString>("got");
    QTest::addColumn<QString>("expected");
    // The last two digits of the crop, the letter K, then the number padded to five digits: 2012
    // and 45 give 12, K, 00045.
    QTest::newRow("crop and number") << internalBarcode(2012, 45) << "12K00045";
    QTest::newRow("first of a crop") << internalBarcode(2026, 1) << "26K00001";
    QTest::newRow("over five digits stands in full") << internalBarcode(2026, 1234567) << "26K1234567";
    // After 2022 come the four codes, the crop and the weight: 01 38 11 48, 2026, then 200000,
    // where 199.6 has been rounded to 200.
    QTest::newRow("barcode 1, net rounded")
        << barcode1("01", "38", "11", "48", 2026, 199.6) << "2022013811482026200000";
    // The longer codes take 4 + 6 + 7 + 2 digits; with the leading 2022 and the crop that makes
    // 27, so just the first three digits of 200000 fit and the rest is cut at 30.
    QTest::newRow("barcode 1 at most 30")
        << barcode1("0123", "456789", "0123456", "78", 2026, 200) << "202201234567890123456782026200";
    // A leading 3, the supplier, the date as yyyyMMdd and the number padded to eleven digits make
    // 1 + 8 + 8 + 11 = 28, and two zeros follow.
    QTest::newRow("barcode 2")
        << barcode2("86000011", QDate(2026, 3, 11), 42) << "386000011202603110000000004200";
    // With a ten-digit supplier the same parts already fill 1 + 10 + 8 + 11 = 30, so the closing
    // zeros drop off.
    QTest::newRow("barcode 2 at most 30")
        << barcode2("8600001199", QDate(2026, 3, 11), 42) << "386000011992026031100000000042";
    QTest::newRow("packing date on the label") << labelDateText(QDateTime(QDate(2026, 3, 1), QTime(1, 0)))
                                               << "2026/03/01";
    QTest::newRow("gross weight to four decimals")
        << QString::number(grossWeight(200.1234, 15.1), 'f', 4) << "215.2234";
    QTest::newRow("copies as typed") << QString::number(copiesFromText("3")) << "3";
    // Text that is not a number falls back to one copy.
    QTest::newRow("copies of a text") << QString::number(copiesFromText("dve")) << "1";
    // The engine's warnings of a prepared label, as the user is told them.
    QTest::newRow("barcode 2 with a letter of the supplier")
        << labelWarnings({"BarCode2: Invalid character in data (digits only)"}, "2022013811482026200000",
                         "38600A011202603110000000004200").join('|')
        << "Barkod 2 nije odštampan na etiketi: \"38600A011202603110000000004200\" sadrži znakove koji "
           "nisu cifre, a barkod interleaved 2 of 5 prima samo cifre. Ispravite šifre barkoda 2 "
           "(SUPPLIER etikete).";
    // The barcode's name is matched whatever its case. Its value holds digits only, so the advice
    // about wrong characters would mislead and the engine's own reason is passed on in brackets.
    QTest::newRow("a barcode of digits refused for another reason")
        << labelWarnings({"barcode1: Input too long"}, "2022", "3").join('|')
        << "Barkod 1 nije odštampan na etiketi: \"2022\" (Input too long).";
    // BarCodeInt is neither barcode 1 nor barcode 2, so its warning passes through unchanged even
    // though it also speaks of an invalid character.
    QTest::newRow("other warnings as the engine gives them")
        << labelWarnings({"BarCodeInt: Invalid character", "Štampač \"X\" nije instaliran"}, "1", "2")
               .join('|')
        << "BarCodeInt: Invalid character|Štampač \"X\" nije instaliran";
}

void TestCaseRules::barcodes()
{
    QFETCH(QString, got);
    QFETCH(QString, expected);
    QCOMPARE(got, expected);
}

void TestCaseRules::numbering_data()
{
    // Stored cases, then the new case's numbers (grade VAL1, crop 2026).
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<int>("barkod");
    QTest::addColumn<int>("caseNo");
    QTest::addColumn<QString>("intBarkod");
    QTest::newRow("first live case of the crop") << QStringList{} << 1 << 1 << "26K00001";
    // The 40 belongs to crop 2025 and the 3 is deleted, so both numbers start at 1.
    QTest::newRow("another crop and deleted cases do not count")
        << QStringList{caseRow(9001, 40, 40, "VAL1", 2025), caseRow(9002, 3, 3, "VAL1", 2026, 1)} << 1 << 1
        << "26K00001";
    // BARKOD runs across the grades of a crop, 8 + 1 = 9, while CASE_NO runs within the grade:
    // VAL1 stands at 2 and gives 3, and the 5 of VAST is ignored.
    QTest::newRow("after the highest of the crop; case number within the grade")
        << QStringList{caseRow(9001, 7, 2, "VAL1", 2026), caseRow(9002, 8, 5, "VAST", 2026)} << 9 << 3
        << "26K00009";
    // The highest live case is 7 with case number 2, so 8 and 3 are given out a second time.
    QTest::newRow("the newest deleted: its numbers again")
        << QStringList{caseRow(9001, 7, 2, "VAL1", 2026), caseRow(9002, 8, 3, "VAL1", 2026, 1)} << 8 << 3
        << "26K00008";
    // Five digits are a minimum width: 99999 + 1 gives 100000 and the internal barcode grows by
    // one digit instead of being cut.
    QTest::newRow("over five digits") << QStringList{caseRow(9001, 99999, 1, "VAL1", 2026)} << 100000 << 2
                                      << "26K100000";
}

void TestCaseRules::numbering()
{
    QFETCH(QStringList, stored);
    QFETCH(int, barkod);
    QFETCH(int, caseNo);
    QFETCH(QString, intBarkod);
    for (const QString &sql : stored)
        m_fx->db().exec(sql);
    // The stored cases have to be in the table by now, since start() takes the numbers from what
    // it finds there.
    Press p(con());
    p.start();
    QCOMPARE(p.c.field("BARKOD").asInt(), barkod);
    QCOMPARE(p.c.field("CASE_NO").asInt(), caseNo);
    QCOMPARE(p.c.field("INT_BARKOD").asString(), intBarkod);
    // What the label set-up and the grade list give, in the fill order's result.
    QCOMPARE(p.c.field("GRADE").asString(), QString("VAL1"));
    QCOMPARE(p.c.field("MOPI").asString(), QString("MOPI0001"));
    QCOMPARE(p.c.field("SAP_BATCH").asString(), QString("SB0001"));
    QCOMPARE(p.c.field("CROP").asInt(), 2026);
    QCOMPARE(p.c.field("ORIGIN").asString(), QString("SERBIA"));
    QCOMPARE(p.c.field("BLOKIRAJ").asInt(), 1);
    QCOMPARE(p.c.field("DELETED").asInt(), 0);
    QCOMPARE(p.c.field("SIFRA_RADNIKA").asInt(), 7);
    QCOMPARE(p.c.field("IDOZBLENDA").asInt(), 1);
    // Net 200 plus tare 15 of the grade, worked out during the fill without anything typed.
    QCOMPARE(p.c.field("BRUTO").asDouble(), 215.0);
    // Saved by one workstation alone, the numbers stay as shown.
    QCOMPARE(tellAll(p.rules.saveCase(p.dsp, p.c, AllRights(), 7)), 0);
    const int id = p.c.field("ID").asInt();
    // The save takes the numbers again, so the table is compared with the expected values and not
    // just the cache that showed them at the start.
    QCOMPARE(scalar(QString("select BARKOD from OD_OBRADA_GP where ID = %1").arg(id)).toInt(), barkod);
    QCOMPARE(scalar(QString("select CASE_NO from OD_OBRADA_GP where ID = %1").arg(id)).toInt(), caseNo);
    QCOMPARE(scalar(QString("select INT_BARKOD from OD_OBRADA_GP where ID = %1").arg(id)).toString(),
             intBarkod);
    QVERIFY(m_ui->texts("information").isEmpty());
}

void TestCaseRules::workingDayOfACase_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDate>("day");
    QTest::newRow("02:00 counts for the previous date") << QDateTime(QDate(2026, 3, 12), QTime(2, 0))
                                                        << QDate(2026, 3, 11);
    QTest::newRow("06:00 starts the day")
        << QDateTime(QDate(2026, 3, 12), QTime(6, 0)) << QDate(2026, 3, 12);
}

void TestCaseRules::workingDayOfACase()
{
    QFETCH(QDateTime, now);
    QFETCH(QDate, day);
    // Replaces the clock set by init(); it must come before start(), which stamps the case.
    setProcessingClock([now] { return now; });
    Press p(con());
    p.start();
    // DATUM keeps the real moment, while the processing and label dates follow the working day: at
    // 02:00 on 12.03. they read 11.03.
    QCOMPARE(p.c.field("DATUM").value().toDateTime(), now);
    QCOMPARE(p.c.field("DATUM_OBRADE").value().toDateTime().date(), day);
    QCOMPARE(p.c.field("DATUM_ETIKETE").value().toDateTime().date(), day);
}

void TestCaseRules::batchBeingPacked_data()
{
    QTest::addColumn<int>("status");  // of demo batch 1
    QTest::addColumn<QString>("batchNo");
    QTest::addColumn<bool>("notice");
    QTest::newRow("batch in the grade's status") << 30 << "1" << false;
    QTest::newRow("none in that status") << 20 << "0" << true;
}

void TestCaseRules::batchBeingPacked()
{
    QFETCH(int, status);
    QFETCH(QString, batchNo);
    QFETCH(bool, notice);
    m_fx->db().exec(QString("update MG_ZG set STATUS = %1 where ID = 1").arg(status));
    Press p(con());
    p.start();
    QCOMPARE(p.c.field("BATCH_NO").asString(), batchNo);
    // Without a batch the number is the text "0" but the link to the batch stays null, so the two
    // fields have to be read together.
    QCOMPARE(p.c.field("IDZG").isNull(), notice);
    if (!notice)
        QCOMPARE(p.c.field("ID_BLENDA").asInt(), 1);
    QCOMPARE(m_ui->texts("popup"), notice ? QStringList{kNoPackedBatchText} : QStringList{});
    if (notice)
        QCOMPARE(m_ui->calls().back().colour, kNoticeColour);
    // After the start of packing the batch is looked up again.
    m_fx->db().exec("update MG_ZG set STATUS = 30 where ID = 1");
    // Called on a record that start() has already posted, with no edit() by the caller. In the
    // first row it must arrive at the same batch again; in the second it turns "0" into "1".
    p.rules.applyPackedBatch(p.c);
    QCOMPARE(p.c.field("BATCH_NO").asString(), QString("1"));
    QCOMPARE(p.c.field("IDZG").asInt(), 1);
}

void TestCaseRules::anotherGradeRenumbersAndResetsWeights()
{
    m_fx->db().exec(caseRow(9001, 5, 4, "VAST", 2026));
    Press p(con());
    p.start();
    QCOMPARE(p.c.field("CASE_NO").asInt(), 1);
    // start() left the record posted, so it is put into edit before fields are set.
    p.c.edit();
    p.c.field("NETO").setValue(190.5);
    p.c.field("TARA").setValue(14.25);
    // Setting net or tare recalculates the gross weight at once: 190.5 + 14.25 = 204.75.
    QCOMPARE(p.c.field("BRUTO").asDouble(), 204.75);
    p.c.field("BRUTO").setValue(210.0); // typed by the operator: stays until net or tare change
    p.c.field("GRADE").setValue("VAST");
    // The stored VAST case has number 4, so the new grade gives 5. The change of grade also
    // discards the weights entered above.
    QCOMPARE(p.c.field("CASE_NO").asInt(), 5);
    // From the grade list's current entry (still VAL1).
    QCOMPARE(p.c.field("NETO").asDouble(), 200.0);
    QCOMPARE(p.c.field("TARA").asDouble(), 15.0);
    QCOMPARE(p.c.field("BRUTO").asDouble(), 215.0);
    // Choosing an entry moves the grade list there.
    p.c.field("SAP_BATCH").setValue("SB0003");
    // Setting the SAP batch works the other way round from setting the grade: it selects the
    // entry, and grade, MOPI, net weight and IDOZBLENDA follow from it, hence 180 instead of 200.
    QCOMPARE(p.c.field("GRADE").asString(), QString("VAST"));
    QCOMPARE(p.c.field("MOPI").asString(), QString("MOPI0003"));
    QCOMPARE(p.c.field("NETO").asDouble(), 180.0);
    QCOMPARE(p.c.field("IDOZBLENDA").asInt(), 3);
    p.c.post();
}

void TestCaseRules::twoConnectionsSaveTwoNumbers()
{
    dbaccess::Connection other;
    // A connection of its own gives the second press separate transactions, as another workstation
    // would have; on a shared one there would be no waiting for the lock.
    other.connect(m_fx->db().config());
    Press a(con());
    Press b(other);
    a.start();
    b.start();
    // Both started before either saved: both were shown the same numbers.
    QCOMPARE(a.c.field("BARKOD").asInt(), 1);
    QCOMPARE(b.c.field("BARKOD").asInt(), 1);
    QCOMPARE(b.c.field("CASE_NO").asInt(), 1);
    // Stays -1 if the second save never runs, so the check for 0 fails in that case too.
    int resultB = -1;
    std::thread saverB;
    // The second save calls the hook as well. Without this flag it would assign a new thread to
    // saverB while that is still running, which ends the program.
    std::atomic<bool> started{false};
    // Filled from both threads, but in turn: the first number is added before the second thread
    // starts, and the list is read after the join.
    QList<int> taken;
    setCaseNumberTakenHook([&](int barkod, int) {
        taken << barkod;
        // The first saver holds the crop's lock: the second one starts its save now.
        if (!started.exchange(true))
            saverB = std::thread([&] { resultB = tellAll(b.rules.saveCase(b.dsp, b.c, AllRights(), 8)); });
    });
    QCOMPARE(tellAll(a.rules.saveCase(a.dsp, a.c, AllRights(), 7)), 0);
    // If the hook was not reached there is no thread, and join() on an empty std::thread throws.
    if (saverB.joinable())
        saverB.join();
    // Read after the join because the other thread writes it; a failure prints the messages shown
    // to the user.
    QVERIFY2(resultB == 0, qPrintable(m_ui->texts().join("; ")));
    QCOMPARE(scalar("select count(*) from OD_OBRADA_GP where CROP = 2026").toInt(), 2);
    QCOMPARE(scalar("select count(distinct BARKOD) from OD_OBRADA_GP where CROP = 2026").toInt(), 2);
    QCOMPARE(scalar("select count(distinct CASE_NO) from OD_OBRADA_GP where CROP = 2026").toInt(), 2);
    QCOMPARE(scalar("select count(distinct INT_BARKOD) from OD_OBRADA_GP where CROP = 2026").toInt(), 2);
    // What the second one saved is what its cache (and so its label) holds.
    const int idB = b.c.field("ID").asInt();
    // It was shown 1 at the start. Having waited for the first save, it found 1 in use, took 2 and
    // wrote that back to its own record.
    QCOMPARE(b.c.field("BARKOD").asInt(), 2);
    QCOMPARE(b.c.field("INT_BARKOD").asString(), QString("26K00002"));
    QCOMPARE(scalar(QString("select INT_BARKOD from OD_OBRADA_GP where ID = %1").arg(idB)).toString(),
             QString("26K00002"));
    QCOMPARE(scalar(QString("select CASE_NO from OD_OBRADA_GP where ID = %1").arg(idB)).toInt(), 2);
    QVERIFY(taken.contains(1) && taken.contains(2));
    // The change from 1 to 2 happens without any message to the operator.
    QVERIFY(m_ui->calls().empty());
}

void TestCaseRules::booking_data()
{
    // What is stored for case 26K00001 before it is booked; the lines and item rows after.
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("items");
    QTest::addColumn<QString>("told");
    QTest::addColumn<bool>("pointsAtExisting"); // the line's IDBALAMG is item row 9700
    // An item row already linked to case 9001 by KUTIJAID; booking has to reuse it rather than add
    // a second one.
    const QString item = "insert into TBALA_MG (ID, BARKOD, BRBARKODA, KUTIJAID, TIP_PROIZVODA, OBRISANO) "
                         "values (9700, '26K00001', 1, 9001, 1, 0)";
    // A receipt of an earlier day. Its number 17 and its date are what the refusal text quotes.
    const QString receipt = "insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, BROJ, "
                            "DATUMDPO) values (9800, 0, 6002, 11, 17, '2026-03-10')";
    const QString line
        = "insert into MG_STAV (ID, IDZG, BARKOD, IDBALAMG) values (9900, 9800, '26K00001', 9700)";
    QTest::newRow("a new case") << QStringList{} << 1 << 1 << QString() << false;
    QTest::newRow("item row but no receipt") << QStringList{item} << 1 << 1 << QString() << true;
    // The statements run in this order, so the receipt and the item row exist before the line that
    // refers to them.
    QTest::newRow("already received")
        << QStringList{item, receipt, line} << 1 << 1
        << "Bala sa unetim bar kodom je vec primljena u magacin!\nGotovi proizvodi dana: 10.03.2026 sa "
           "prijemnicom broj: 17"
        << true;
}

void TestCaseRules::booking()
{
    QFETCH(QStringList, stored);
    QFETCH(int, lines);
    QFETCH(int, items);
    QFETCH(QString, told);
    QFETCH(bool, pointsAtExisting);
    m_fx->db().exec(caseRow(9001, 1, 1, "VAL1", 2026));
    for (const QString &sql : stored)
        m_fx->db().exec(sql);
    DataSet header, receiptLines, item;
    dataset::Provider dspHeader("MG_ZG"), dspLines("MG_STAV"), dspItem("TBALA_MG");
    defineReceiptHeader(header, &con());
    defineReceiptLines(receiptLines, &con());
    defineItemRow(item, &con());
    CaseReceipt receipt(con(), header, dspHeader, receiptLines, dspLines, item, dspItem, tellUser);
    // These two lists stay undefined and closed: a stored case is saved here unchanged, with no
    // new record and no change of grade.
    DataSet grades, setup, kutija;
    dataset::Provider dspKutija("OD_OBRADA_GP");
    CaseRules rules(con(), grades, setup, &DM_OD->cdsSystemOD, tellUser);
    defineCaseRecord(kutija, &con());
    ScreenRights rights;
    // The stored case loaded on the screen and printed: saved (unchanged) and booked.
    const auto book = [&](int id) {
        // Loads the case anew on each call, so the second print starts from the stored state and
        // not from what the first one left in the cache.
        openCase(kutija, id);
        return tellAll(receipt.saveAndBook(rules, dspKutija, kutija, rights, kNow, 7)) == 0;
    };
    // No receipt opened before (a correction printed first): today's is opened and saved for it.
    QVERIFY(book(9001));
    // Holds for the already received case too: today's receipt is opened even though no line goes
    // into it. The receipt of 10.03. is kept out of the count by its date.
    QCOMPARE(scalar("select count(*) from MG_ZG where SIFRA_DOKUMENTA = 6002 and SIFRA_MAGACINA = 11 "
                    "and DATUMDPO = '2026-03-12' and SIFRA_KOMITENTA = 0 and SIFRA_RADNIKA = 7").toInt(), 1);
    QCOMPARE(scalar("select count(*) from MG_STAV where BARKOD = '26K00001'").toInt(), lines);
    QCOMPARE(scalar("select count(*) from TBALA_MG where BARKOD = '26K00001' and KUTIJAID = 9001 "
                    "and TIP_PROIZVODA = 1 and BRBARKODA = 1").toInt(), items);
    const int itemId = scalar("select ID from TBALA_MG where BARKOD = '26K00001'").toInt();
    // Asking for 9700 by number shows that the existing item row was kept; comparing with the ID
    // found above would also pass if it had been replaced.
    QCOMPARE(scalar("select IDBALAMG from MG_STAV where BARKOD = '26K00001'").toInt(),
             pointsAtExisting ? 9700 : itemId);
    if (told.isEmpty()) {
        // The line carries one piece in and the case's net weight of 200 as the alternative
        // quantity, and it hangs on today's receipt.
        QCOMPARE(scalar("select count(*) from MG_STAV s join MG_ZG z on z.ID = s.IDZG where "
                        "z.DATUMDPO = '2026-03-12' and s.MAGACIN_STAV = 11 and s.SIFRA_MG = 11 and "
                        "s.KOD = 'VAL1' and s.BROJ_SERIJE = '26K00001' and s.ULAZ_KOL = 1 and "
                        "s.ULAZ_KOL_ALT = 200 and s.IZLAZ_KOL = 0 and s.LOKACIJA_U = 0").toInt(), 1);
        QCOMPARE(m_ui->texts(), QStringList{});
    } else {
        QCOMPARE(m_ui->texts("information"), QStringList{told});
        QCOMPARE(m_ui->texts("beep").size(), 1);
    }
    // Messages pile up over the test, so they are cleared for the counts below to cover the next
    // print alone.
    m_ui->clear();
    // Booked once, the second print is told and books nothing.
    QVERIFY(book(9001));
    // The second booking still returns 0: a case already received is a message to the user, not a
    // failed save.
    QCOMPARE(scalar("select count(*) from MG_STAV where BARKOD = '26K00001'").toInt(), 1);
    QCOMPARE(m_ui->texts("information").size(), 1);
    QVERIFY(m_ui->texts("information").first().startsWith("Bala sa unetim bar kodom je vec primljena"));
    m_ui->clear();
    // A case that is not stored is not booked.
    book(9099);
    QCOMPARE(m_ui->texts("information"), QStringList{"Kutija sa unetim bar kodom ne postoji!"});
    QCOMPARE(scalar("select count(*) from MG_STAV where BARKOD = '26K00099'").toInt(), 0);
}

void TestCaseRules::renumberingAnEmptyListChangesNothing()
{
    m_fx->db().exec(caseRow(9001, 5, 1, "VAL1", 2026));
    DataSet list;
    defineCaseList(list, &con());
    // A period years before the stored case, so the list is open but empty.
    loadCaseList(list, QDate(2020, 1, 1), QDate(2020, 1, 2));
    QVERIFY(list.isEmpty());
    renumberListedCases(con(), list);
    QCOMPARE(scalar("select BARKOD from OD_OBRADA_GP where ID = 9001").toInt(), 5);
    // Renumbering also writes item rows, so an empty list must leave that table untouched as well.
    QCOMPARE(scalar("select count(*) from TBALA_MG where KUTIJAID = 9001").toInt(), 0);
    // The same over a list that holds the case renumbers it after the highest XCSFCD case of 2012.
    m_fx->db().exec(caseRow(9002, 40, 1, "XCSFCD", 2012));
    loadCaseList(list, QDate(2026, 3, 12), QDate(2026, 3, 12));
    // Both cases carry the fixed date of caseRow, so the XCSFCD case is itself in the list and
    // gets renumbered.
    QCOMPARE(list.recordCount(), 2);
    renumberListedCases(con(), list);
    // The highest number is 40, so case 9002 takes 41 and case 9001 follows with 42. The old
    // number 5 plays no part.
    QCOMPARE(scalar("select BARKOD from OD_OBRADA_GP where ID = 9002").toInt(), 41);
    // The number continues the 2012 series, but the prefix still comes from the case's own crop,
    // 2026.
    QCOMPARE(scalar("select INT_BARKOD from OD_OBRADA_GP where ID = 9001").toString(), QString("26K00042"));
    // The item row, absent before, now exists and carries the new number.
    QCOMPARE(scalar("select BRBARKODA from TBALA_MG where KUTIJAID = 9001").toInt(), 42);
}

QTEST_MAIN(TestCaseRules)
#include "test_case_rules.moc"
