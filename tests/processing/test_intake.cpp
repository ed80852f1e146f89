// The RS1 scale screen offscreen on a copy of the demo database: scans typed into "BARKOD", the batch
// opened by a double-click, the keys, and what reached the database. Demo batch 1 (number 1, recipe
// VA-01: L11 and X21 of origin 1, L12 of origin 2, group A1, origin check, quantity control) is the
// only batch of the RS1 work place. Demo bale 1 is L11 of origin 1, bale 5 M31 (not in the recipe),
// bale 500 is blocked. Fixture bales T9xxxx (below) have the classes, origins and growers a case needs.
#include "GridMenu.h"
#include "OD_DM.h"
#include "OD_ObradaDuvanaVaga1.h"
#include "OD_OtvaranjeBatcha.h"
#include "OD_vakumiranje.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "PromenaPodatakaBale.h"
#include "fmMessageRed.h"
#include "pondix.h"
#include "programfixture.h"
#include "../scalelink/scaledriver.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "widgets/datagrid.h"
#include "VeskScreens.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QClipboard>
#include <QTest>
#include <QAbstractEventDispatcher>

#include <cmath>

using testsupport::ProgramFixture;

namespace {
// A fixture bale with barcode T + id and barcode number id. Internal classes 1 L11, 4 X22, 5 M31;
// sub-grades 100 (origin 1, Srbija) and 101 (origin 2, Makedonija). Growers 3 and 6 are of group A1
// for L11, 19 has no group.
QString fixtureBale(int id, int klasa, int podsorta, int grower, double neto = 50, int blokada = 0)
{
    // The placeholders are numbered by parameter, not by their place in the text, and the chained
    // arg() calls fill the lowest number first. So fixtureBale(90021, 1, 100, 3, 40) writes
    // barcode T90021, 100 into both PODSORTAID and KLASA, 1 into KLASAID, then net mass 40 and
    // grower 3. Keep the numbers in step with the arg() calls when a column is added.
    return QString("insert into TBALA_MG (ID, BALAID, BARKOD, BRBARKODA, SORTAID, PODSORTAID, KLASA, "
                   "KLASAID, NETOMASA, KOOPERANTID, OBRISANO, BLOKADA) values (%1, %1, 'T%1', %1, 1, %3, %3, %2, %5, "
                   "%4, 0, %6)")
        .arg(id).arg(klasa).arg(podsorta).arg(grower).arg(neto).arg(blokada);
}

// A bale as the warehouse labels it: its barcode is not its number.
QString plantBale(int id, const QString &barkod, int brBarkoda, int grower, double neto)
{
    return QString("insert into TBALA_MG (ID, BALAID, BARKOD, BRBARKODA, SORTAID, PODSORTAID, KLASA, "
                   "KLASAID, NETOMASA, KOOPERANTID, OBRISANO, BLOKADA) "
                   "values (%1, %1, '%2', %3, 1, 100, 100, 1, %5, %4, 0, 0)")
        .arg(id).arg(barkod).arg(brBarkoda).arg(grower).arg(neto);
}

// L11 of Srbija: 90011-90014 of grower 19, 90021 and 90022 of grower 3, 90023 of grower 6 (group A1,
// other net masses); 90031 L11 of Makedonija; 90041 X22, blocked; 90051 M31 of Srbija; 90061 for the
// vacuuming screen.
const QStringList kFixtureBales{
    fixtureBale(90011, 1, 100, 19), fixtureBale(90012, 1, 100, 19), fixtureBale(90013, 1, 100, 19),
    fixtureBale(90014, 1, 100, 19), fixtureBale(90021, 1, 100, 3, 40), fixtureBale(90022, 1, 100, 3),
    fixtureBale(90023, 1, 100, 6, 70), fixtureBale(90031, 1, 101, 19), fixtureBale(90041, 4, 100, 19, 50, 1),
    fixtureBale(90051, 5, 100, 19), fixtureBale(90061, 1, 100, 19),
    // L11 of Srbija of growers 3 and 6 (group A1, quality indexes 1,02 and 0,83); one labelled with
    // digits only.
    plantBale(90071, "26K00005", 26005, 3, 50), plantBale(90072, "26K00006", 26006, 6, 60),
    plantBale(90073, "2600012345", 12345, 6, 40),
};

// Number 4003 of two sub-grades of last year's crop (the demo's own numbers stop at 1000), labelled
// as the warehouse does: 24A04003 L11 of Srbija and 24B04003 L12 of Makedonija, both of grower 3
// (group A1, an index for both). One vacuuming weighing of 24B04003 is pending, a deleted one of the
// number 4003 as L11 beside it, and one without a class of number 4004 (24A04004) from before the
// class was recorded. Batch 9020 is a finished legacy twin of batch 1: same designation, same number.
const char *kSubGradeBales[] = {
    "insert into TBALA_MG (ID, BALAID, BARKOD, BRBARKODA, SORTAID, PODSORTAID, KLASA, KLASAID, NETOMASA, "
    "KOOPERANTID, OBRISANO, BLOKADA) values (90081, 90081, '24A04003', 4003, 1, 100, 100, 1, 50, 3, 0, 0)",
    "insert into TBALA_MG (ID, BALAID, BARKOD, BRBARKODA, SORTAID, PODSORTAID, KLASA, KLASAID, NETOMASA, "
    "KOOPERANTID, OBRISANO, BLOKADA) values (90082, 90082, '24B04003', 4003, 1, 101, 100, 2, 60, 3, 0, 0)",
    "insert into TBALA_MG (ID, BALAID, BARKOD, BRBARKODA, SORTAID, PODSORTAID, KLASA, KLASAID, NETOMASA, "
    "KOOPERANTID, OBRISANO, BLOKADA) values (90083, 90083, '24A04004', 4004, 1, 100, 100, 1, 45, 3, 0, 0)",
    "insert into OD_VAKUMIRANJE (ID, BRBARKODA, INT_KLASA, TEZINA, VREME, STATUS, DELETED) "
    "values (701, 4003, 'L12', 61.5, '2026-03-12 04:00:00', 0, 0)",
    "insert into OD_VAKUMIRANJE (ID, BRBARKODA, INT_KLASA, TEZINA, VREME, STATUS, DELETED) "
    "values (702, 4003, 'L11', 99, '2026-03-12 03:00:00', 0, 1)",
    "insert into OD_VAKUMIRANJE (ID, BRBARKODA, INT_KLASA, TEZINA, VREME, STATUS, DELETED) "
    "values (703, 4004, null, 47.25, '2026-03-12 03:30:00', 0, 0)",
    "insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, IDBLENDA, IDBLEND, "
    "BROJ_BATCHA, BATCH_NO, STATUS) values (9020, 0, 6001, 10, 1, 1, 1, '1', 0)",
};

const char *kNotRead = "Težina nije očitana. Skenirajte balu ponovo.";

// The scripted door that can also let the real pop-up show, to see how it is drawn.
class PopupShowingInteraction : public ScriptedInteraction
{
public:
    // Off by default, so pop-ups are recorded and nothing blocks. A test that turns it on must
    // have something running that closes the real window.
    bool showReal = false;
    void popup(const QString &text, const QColor &colour) override
    {
        // Recorded before the real window is shown, because that window is modal: the call below
        // returns only after it has been closed.
        ScriptedInteraction::popup(text, colour);
        if (showReal)
            WidgetInteraction().popup(text, colour);
    }
};
} // namespace

class TestIntake : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installVeskScreens(); }
    void init();
    void cleanup();
    void firstDoubleClickWarnsAndOpens();
    void scanTakesTheBale();
    void blanksAroundTheBarcode_data();
    void blanksAroundTheBarcode();
    void refusalsWriteNothing_data();
    void refusalsWriteNothing();
    void weights_data();
    void weights();
    void failedItemSaveLeavesTheBaleScannable();
    void startOfFeeding_data();
    void startOfFeeding();
    void newBatchIsNumberedAfterTheHighest();
    void closingAsksTwice();
    void limits_data();
    void limits();
    void qualityIndexIsTheNetMassWeightedMean();
    void ntrmInspectionShowsTheRealPopup();
    void realScale_data();
    void realScale();
    void vacuumWeightServesOneBale();
    void vacuumingScreen_data();
    void vacuumingScreen();
    void reclassificationScreen();
    void refreshShowsWeightsWrittenElsewhere();
    void scanIntoTheReadingWindow_data();
    void scanIntoTheReadingWindow();
    void gridCorrection_data();
    void gridCorrection();
    void countsWeightsAndCaptionsAsShown();
    void tickIsSavedAtOnce();
    void overviewIzmeni_data();
    void overviewIzmeni();
    void roundTripsOfOneScan_data();
    void roundTripsOfOneScan();

private:
    // Shows a new screen and leaves it in m_screen for cleanup(). The argument sets the insert,
    // update and delete rights together.
    TODObradaVagaI *screen(bool rights = true);
    void openByDoubleClick(TODObradaVagaI *f);
    // Types a barcode and Return into "BARKOD". A batch must be open for the bale to be taken.
    void scan(TODObradaVagaI *f, const QString &barkod);
    QString barcode(int baleId)
    {
        return m_fx->db().scalar(QString("select BARKOD from TBALA_MG where ID = %1").arg(baleId)).toString();
    }
    // Counts whatever is in batch 1, including items a test inserted by SQL. A test with such
    // items has to compare the count before and after a scan, as limits() does.
    int items() { return m_fx->count("select count(*) from MG_STAV where IDZG = 1"); }

    // The order of these two members matters: members are destroyed in reverse, so the interaction
    // outlives the program that asks it questions. cleanup() resets them in the same order.
    std::unique_ptr<PopupShowingInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
    // A QPointer, because the screen can delete itself when it closes. It is then null, and
    // cleanup() has nothing left to close.
    QPointer<TODObradaVagaI> m_screen;
};

void TestIntake::init()
{
    ProgramFixture::Options o;
    // The weights come from outside unless a test says otherwise.
    o.prepare = [](testsupport::TestDb &db) {
        db.exec("update SYSTEM_OD set EXT_MR_TEZINE = 1");
        for (const QString &sql : kFixtureBales)
            db.exec(sql);
    };
    testsupport::startScreenTest<PopupShowingInteraction>(m_ui, m_fx, o);
    setScaleReader({});
}

void TestIntake::cleanup()
{
    if (m_screen) {
        m_ui->answerYes(); // "Kraj "
        m_screen->close();
        delete m_screen;
    }
    setProcessingClock({});
    testsupport::finishScreenTest(m_ui, m_fx);
}

TODObradaVagaI *TestIntake::screen(bool rights)
{
    auto *f = createForm<TODObradaVagaI>(fmGlavna);
    // Set before the form is shown, so the screen starts with the rights under test.
    // vacuumingScreen() relies on this, as the vacuuming screen works with the same rights.
    f->PravoInsert = f->PravoUpdate = f->PravoDelete = rights;
    m_screen = f;
    f->show();
    f->activateWindow();
    // QVERIFY contains a bare return, which does not compile in a function that returns a pointer.
    // Inside this lambda it does, but a failure then only leaves the lambda: it is recorded and
    // screen() still returns the form.
    [&] { QVERIFY(QTest::qWaitForWindowActive(f)); }();
    return f;
}

// Opens the batch in the first row of the list, which is demo batch 1 as long as no other listed
// batch sorts before it. The double-click asks whether to change the batch, so the caller has to
// queue an answer before the call.
void TestIntake::openByDoubleClick(TODObradaVagaI *f)
{
    QTableView *v = f->cxGridBatch->view();
    const QRect r = v->visualRect(v->model()->index(0, 0));
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, r.center());
}

void TestIntake::scan(TODObradaVagaI *f, const QString &barkod)
{
    // The keys would be lost if the focus were still on the grid or on a closing window. On a
    // timeout the macro leaves only this helper, and the calling test goes on with the failure
    // recorded.
    QTRY_VERIFY(f->cxBarkod->hasFocus());
    QTest::keyClicks(f->cxBarkod, barkod);
    // The key is delivered at once, so the pop-up, the item and the emptied field can be checked
    // as soon as scan() returns. What the screen writes later, such as the batch's FQI_INDEX,
    // needs a QTRY check.
    QTest::keyClick(f->cxBarkod, Qt::Key_Return);
}

void TestIntake::firstDoubleClickWarnsAndOpens()
{
    auto *f = screen();
    QTRY_VERIFY(f->cxBarkod->hasFocus());
    // No batch yet: the scan is refused.
    scan(f, barcode(1));
    // The argument picks one kind of call. Without it, texts() returns the calls of every kind in
    // the order they were made, which is how the next check proves that the warning comes before
    // the question.
    QCOMPARE(m_ui->texts("popup"), QStringList{"Niste otvorili aktivan batch!! Kliknite dvaput na BATCH!!"});
    QCOMPARE(m_ui->calls().back().colour, kNoticeColour);
    QCOMPARE(f->cxBarkod->text(), QString());
    m_ui->clear();
    // No batch is open and the complete mark is off: the warning names no batch. No keeps it so.
    m_ui->answerNo();
    openByDoubleClick(f);
    // The two spaces after "Batch" are where the batch number would stand. Once a batch is open
    // the same message reads "Batch 1 NIJE zavrsen !! ", as checked at the end.
    QCOMPARE(m_ui->texts(), (QStringList{"Batch  NIJE zavrsen !! ", "Da li ste sigurni da zelite da promenite batch?"}));
    QCOMPARE(m_ui->calls().front().colour, kRefusalColour);
    QCOMPARE(m_ui->calls().back().caption, QString("Izmena statusa "));
    QVERIFY(!f->batchOpened());
    QTRY_VERIFY(f->cxBarkod->hasFocus());
    m_ui->clear();
    m_ui->answerYes();
    openByDoubleClick(f);
    QVERIFY(f->batchOpened());
    // One row for each line of the recipe: L11 and X21 of origin 1, and L12 of origin 2.
    QCOMPARE(f->cdsStatistika.recordCount(), 3);
    QTRY_VERIFY(f->cxBarkod->hasFocus());
    // The next double-click names the opened batch.
    m_ui->clear();
    m_ui->answerNo();
    openByDoubleClick(f);
    QCOMPARE(m_ui->texts("popup"), QStringList{"Batch 1 NIJE zavrsen !! "});
}

void TestIntake::scanTakesTheBale()
{
    // Five in the morning is chosen because the processing day runs six hours behind the clock. 12
    // March 05:00 becomes 11 March 23:00, so a bale scanned before six belongs to the previous
    // day.
    const QDateTime now(QDate(2026, 3, 12), QTime(5, 0));
    setProcessingClock([now] { return now; });
    auto *f = screen();
    m_ui->answerYes();
    openByDoubleClick(f);
    m_ui->clear();
    const QString b = barcode(1);
    scan(f, b);
    QVERIFY2(m_ui->texts("popup").isEmpty(), qPrintable(m_ui->texts().join("; ")));
    // The values stand in the condition, so a count of 1 proves them together with the single row.
    // IZLAZ_KOL_ALT is 0 because init() sets the weights to come from outside.
    QCOMPARE(m_fx->count(QString("select count(*) from MG_STAV where IDZG = 1 and BARKOD = '%1' and IDBALAMG = 1 "
                                 "and STATUS = 40 and IZLAZ_KOL = 1 and IZLAZ_KOL_ALT = 0 and KOD = 'L11' "
                                 "and DATUM_OBRADE = '2026-03-11 23:00:00'").arg(b)),
        1);
    QCOMPARE(f->cxBarkod->text(), QString());
    QVERIFY(f->cxBarkod->hasFocus());
    // Checked right after the scan, because the colour is removed again by a timer.
    QCOMPARE(f->baleGridColour(), kTakenColour);
    QCOMPARE(f->cdsObradaStavke.recordCount(), 1);
    QCOMPARE(f->cdsStatistika.field("KOM_BALA").asInt(), 1);
    QCOMPARE(f->cdsBaleProizvodjaca.field("KOOPERANTID").asInt(), 1);
    // The batch's quality index is written to the batch.
    const double fqi = m_fx->db().scalar("select round(FQI_KOEF / NETOMASA, 2) from MG_STAV where IDZG = 1").toDouble();
    // With one item the weighted mean is the item's own FQI_KOEF / NETOMASA, so no sum is needed
    // here; qualityIndexIsTheNetMassWeightedMean() covers two bales. The wait is needed because
    // the index can reach the batch after the scan has returned.
    QTRY_COMPARE(m_fx->db().scalar("select FQI_INDEX from MG_ZG where ID = 1").toDouble(), fqi);
    // The green goes after its time.
    QTRY_VERIFY_WITH_TIMEOUT(!f->baleGridColour().isValid(), 15000);
    // The same bale again is in production now.
    scan(f, b);
    QCOMPARE(m_ui->texts("popup"), QStringList{"Bala sa barkodom: " + b + " je usla u proizvodnju!!"});
    // The refused second scan has added no item.
    QCOMPARE(items(), 1);
}

void TestIntake::blanksAroundTheBarcode_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("pasted"); // typed key by key, or pasted (a tab cannot be typed into a box)
    QTest::newRow("trailing space") << "" << " " << false;
    QTest::newRow("leading space") << " " << "" << false;
    QTest::newRow("leading tab, pasted") << "\t" << "" << true;
    QTest::newRow("trailing tab, pasted") << "" << "\t" << true;
}

// What a scanner or a hand adds around a barcode is no part of it: the bale is taken, and the item
// is stored with the barcode alone (the server's comparison would let a trailing blank through).
void TestIntake::blanksAroundTheBarcode()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, pasted);
    setProcessingClock([] { return QDateTime(QDate(2026, 3, 12), QTime(5, 0)); });
    auto *f = screen();
    m_ui->answerYes();
    openByDoubleClick(f);
    m_ui->clear();
    const QString b = barcode(1);
    QTRY_VERIFY(f->cxBarkod->hasFocus());
    if (pasted) {
        QApplication::clipboard()->setText(before + b + after);
        QTest::keyClick(f->cxBarkod, Qt::Key_V, Qt::ControlModifier);
    } else {
        QTest::keyClicks(f->cxBarkod, before + b + after);
    }
    QCOMPARE(f->cxBarkod->text(), before + b + after);
    QTest::keyClick(f->cxBarkod, Qt::Key_Return);
    QVERIFY2(m_ui->texts("popup").isEmpty(), qPrintable(m_ui->texts().join("; ")));
    QCOMPARE(m_fx->db().scalar("select BARKOD from MG_STAV where IDZG = 1").toString(), b);
    // Scanned again with its blanks, it is the same bale, in production now.
    QTest::keyClicks(f->cxBarkod, before.isEmpty() ? b + " " : " " + b);
    QTest::keyClick(f->cxBarkod, Qt::Key_Return);
    QCOMPARE(m_ui->texts("popup"), QStringList{"Bala sa barkodom: " + b + " je usla u proizvodnju!!"});
    QCOMPARE(items(), 1);
}

void TestIntake::refusalsWriteNothing_data()
{
    QTest::addColumn<int>("bale"); // 0: a barcode without a bale
    QTest::addColumn<QString>("text");
    // The %1 is filled in by the test, which reads the barcode of the demo bale from the database.
    QTest::newRow("blocked") << 500 << "Bala sa barkodom: %1 JE BLOKIRANA!!";
    QTest::newRow("unknown") << 0 << "Ne postoji bala sa barkodom: %1";
    QTest::newRow("grade and origin not in the recipe")
        << 5 << "Bala sa barkodom: %1 ne pripada AKTIVNOM BATCH-u!! \nInterna klasa bale je: M31,\nporeklo: Makedonija";
}

void TestIntake::refusalsWriteNothing()
{
    QFETCH(int, bale);
    QFETCH(QString, text);
    auto *f = screen();
    m_ui->answerYes();
    openByDoubleClick(f);
    m_ui->clear();
    // Row value 0 stands for a barcode that no bale has, so there is nothing to look up and a
    // fixed text is typed.
    const QString b = bale ? barcode(bale) : QString("XX1234");
    scan(f, b);
    QCOMPARE(m_ui->texts("popup"), QStringList{text.arg(b)});
    QCOMPARE(items(), 0);
    QCOMPARE(f->cxBarkod->text(), QString());
    QTRY_VERIFY(f->cxBarkod->hasFocus());
    QVERIFY(!f->baleGridColour().isValid());
}

void TestIntake::weights_data()
{
    QTest::addColumn<int>("external");    // EXT_MR_TEZINE
    QTest::addColumn<bool>("vacuum");     // an open vacuuming record of the bale, 55.5 kg
    QTest::addColumn<double>("weight");
    QTest::addColumn<QStringList>("popups");
    const QStringList port{"Proverite da li je ispravno definisan komunikacioni port!!"};
    // With external weights the scale is not read: the item gets 0, or the weight of an open
    // vacuuming record when there is one.
    QTest::newRow("external weights") << 1 << false << 0.0 << QStringList();
    QTest::newRow("external weights, vacuumed") << 1 << true << 55.5 << QStringList();
    // A failed reading does not refuse the bale. The item is saved with -1 as its weight after the
    // message about the port. In the next row the message still comes, so the scale is read there
    // too, but the vacuuming weight of 55.5 replaces the failed result.
    QTest::newRow("scale fails") << 0 << false << -1.0 << port;
    QTest::newRow("scale fails, vacuumed") << 0 << true << 55.5 << port;
}

void TestIntake::weights()
{
    QFETCH(int, external);
    QFETCH(bool, vacuum);
    QFETCH(double, weight);
    QFETCH(QStringList, popups);
    m_fx->db().exec(QString("update SYSTEM_OD set EXT_MR_TEZINE = %1").arg(external));
    // The program works with the row it has already loaded, so without the refresh the updated
    // EXT_MR_TEZINE would not reach the scan.
    DM_OD->cdsSystemOD.refresh();
    if (vacuum)
        m_fx->db().exec("insert into OD_VAKUMIRANJE (ID, BRBARKODA, TEZINA, STATUS, DELETED) "
                        "select 1, BRBARKODA, 55.5, 0, 0 from TBALA_MG where ID = 1");
    // No scale reader is installed here: reading the scale fails.
    auto *f = screen();
    m_ui->answerYes();
    openByDoubleClick(f);
    m_ui->clear();
    scan(f, barcode(1));
    // Compared as a whole list, so an unexpected second message fails the case as well as a
    // missing one.
    QCOMPARE(m_ui->texts("popup"), popups);
    QCOMPARE(m_fx->db().scalar("select IZLAZ_KOL_ALT from MG_STAV where IDZG = 1 and IDBALAMG = 1").toDouble(), weight);
    QTRY_VERIFY(f->cxBarkod->hasFocus());
}

void TestIntake::failedItemSaveLeavesTheBaleScannable()
{
    // Without the right to add, the save's guard refuses the item.
    auto *f = screen(false);
    m_ui->answerYes();
    openByDoubleClick(f);
    m_ui->clear();
    const QString b = barcode(1);
    scan(f, b);
    QCOMPARE(m_ui->texts("popup"), QStringList{"Greska prilikom snimanja podatka o bali sa barkodom: " + b});
    QCOMPARE(m_ui->calls().back().colour, kRefusalColour);
    QCOMPARE(items(), 0);
    QVERIFY(!f->baleGridColour().isValid());
    // The item that could not be saved must not stay in the data set either, or the grid would
    // show a bale the database does not have.
    QCOMPARE(f->cdsObradaStavke.recordCount(), 0);
    // With the right, the same bale goes in.
    f->PravoInsert = true;
    m_ui->clear();
    // The right is read when the item is saved, so changing it on the open screen is enough. The
    // second scan also proves that the failed one left no mark that would report the bale as
    // already in production.
    scan(f, b);
    QVERIFY2(m_ui->texts("popup").isEmpty(), qPrintable(m_ui->texts().join("; ")));
    QCOMPARE(items(), 1);
}

void TestIntake::startOfFeeding_data()
{
    QTest::addColumn<QString>("fqi");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("refusal");
    // The bounds are 0.8 to 1.2, as the refusal text says: 1.0 lets the batches move from status
    // 10 to 20, while 1.5 leaves them at 10.
    QTest::newRow("inside the bounds") << "1.0" << 20 << "";
    QTest::newRow("outside the bounds") << "1.5" << 10 << "Ukupan FQI index je van dozvoljenog opsega!! od: 0.8 do 1.2";
}

void TestIntake::startOfFeeding()
{
    QFETCH(QString, fqi);
    QFETCH(int, status);
    QFETCH(QString, refusal);
    // Batch 2 of the same recipe, ticked and inside the bounds, comes first in the list (number 2).
    m_fx->db().exec("insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, IDBLENDA, IDBLEND, "
                    "BROJ_BATCHA, STATUS, AKTIVAN, FQI_INDEX) values (2, 0, 6001, 10, 1, 1, 2, 10, 1, 1.0)");
    // The index is set by SQL, with no bale scanned, so the result depends on this value and on
    // the ticks alone.
    m_fx->db().exec(QString("update MG_ZG set AKTIVAN = 1, FQI_INDEX = %1 where ID = 1").arg(fqi));
    const QDateTime now(QDate(2026, 3, 12), QTime(7, 0));
    setProcessingClock([now] { return now; });
    auto *f = screen();
    // Both answers are queued before the key, because F7 asks its questions one after the other
    // before it returns.
    m_ui->answerYes(); // "ipak" (the batch is not complete)
    m_ui->answerYes(); // "Zavrsetak "
    QTest::keyClick(f->cxBarkod, Qt::Key_F7);
    QStringList popups{"Batch 2 NIJE pripremljen do kraja!! "};
    if (!refusal.isEmpty())
        popups << refusal;
    // Two batches are ticked and neither has received its bales, yet the warning comes once and
    // names the first batch of the list. The refusal for the index follows it.
    QCOMPARE(m_ui->texts("popup"), popups);
    QCOMPARE(m_fx->count("select STATUS from MG_ZG where ID = 1"), status);
    // All or nothing: the batch inside the bounds moves only when no batch failed.
    QCOMPARE(m_fx->count("select STATUS from MG_ZG where ID = 2"), status);
    // The start time is stored as the clock shows it, and the processing day six hours back. 07:00
    // becomes 01:00 of the same day, whereas 05:00 in scanTakesTheBale() falls on the day before.
    if (status == 20)
        QCOMPARE(m_fx->count("select count(*) from MG_ZG where ID = 1 and DATUM_OD = '2026-03-12 07:00:00' "
                             "and DATUM_OBRADE = '2026-03-12 01:00:00'"), 1);
}

void TestIntake::newBatchIsNumberedAfterTheHighest()
{
    // Batch 7 leaves a gap after batch 1, so a count of the batches plus one would give 3. The
    // expected number is 8, the highest of the recipe plus one.
    m_fx->db().exec("insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, IDBLENDA, IDBLEND, "
                    "BROJ_BATCHA, STATUS) values (7, 0, 6001, 10, 1, 1, 7, 0)");
    // Batch 1 is ticked, so AKTIVAN = 0 in the check of the new batch shows that it does not start
    // out ticked like the other one.
    m_fx->db().exec("update MG_ZG set AKTIVAN = 1 where ID = 1");
    auto *f = screen();
    m_ui->answerYes();
    QTest::keyClick(f->cxBarkod, Qt::Key_F6);
    QCOMPARE(m_ui->texts("question"), QStringList{"Da li ste sigurni da zelite da otvorite novi batch?"});
    QCOMPARE(m_fx->count("select count(*) from MG_ZG where IDBLENDA = 1 and BROJ_BATCHA = 8 and STATUS = 10 "
                         "and AKTIVAN = 0 and IDBLEND = 1 and KONTROLA_KOL = 1"), 1);
    // Scans go into the new batch.
    const int id = m_fx->count("select ID from MG_ZG where BROJ_BATCHA = 8");
    // No double-click comes before this scan: F6 has opened the new batch itself.
    scan(f, barcode(1));
    QCOMPARE(m_fx->count(QString("select count(*) from MG_STAV where IDZG = %1 and IDBALAMG = 1").arg(id)), 1);
    QCOMPARE(f->cdsAktivniBatchevi.field("BROJ_BATCHA").asInt(), 8);
}

void TestIntake::closingAsksTwice()
{
    // As the menu opens it: a maximised child of the main window.
    fmGlavna->action("UlazUProizvodnjuClick")->trigger();
    // value(0) gives a null pointer for an empty list, so a screen that did not open fails the
    // next check instead of crashing the test.
    QPointer<QMdiSubWindow> sub = fmGlavna->mdiArea()->subWindowList().value(0);
    QVERIFY(sub);
    // This screen is made by the menu and not by screen(), so m_screen stays null and cleanup()
    // does not touch it. The test has to see it freed itself.
    QPointer<TODObradaVagaI> f = qobject_cast<TODObradaVagaI *>(sub->widget());
    QVERIFY(f);
    QTRY_VERIFY(f->cxBarkod->hasFocus());
    // Esc asks first; No keeps the screen as it is.
    m_ui->answerNo();
    // One answer is enough here, because No to the first question keeps the second from being
    // asked.
    QTest::keyClick(f->cxBarkod, Qt::Key_Escape);
    QCOMPARE(m_ui->texts("question"), QStringList{"Da li ste sigurni da zelite da zatvorite prozor?"});
    QVERIFY(f->isVisible());
    // Yes, then No to "Kraj ": the screen stays, minimised.
    m_ui->clear();
    // Esc first asks its own question and then closes the window, which asks again. The answers
    // are used in the order they are queued.
    m_ui->answerYes();
    m_ui->answerNo();
    QTest::keyClick(f->cxBarkod, Qt::Key_Escape);
    QCOMPARE(m_ui->texts("question"), (QStringList{"Da li ste sigurni da zelite da zatvorite prozor?",
                                          "Da li ste sigurni da zelite da zelite da zatvorite prozor?"}));
    QCOMPARE(m_ui->calls().back().caption, QString("Kraj "));
    QVERIFY(f);
    QTRY_VERIFY(sub->isMinimized());
    // Closing the frame asks "Kraj " alone; Yes frees the screen.
    m_ui->clear();
    m_ui->answerYes();
    sub->close();
    // Deletion on close is left to the event loop, so both pointers are waited for and not checked
    // at once.
    QTRY_VERIFY(!f);
    QTRY_VERIFY(!sub);
    QCOMPARE(m_ui->texts("question"), QStringList{"Da li ste sigurni da zelite da zelite da zatvorite prozor?"});
}

void TestIntake::limits_data()
{
    // Scans of fixture bales into demo batch 1 after the setup statements; per scan the pop-up it
    // gives, empty when the bale is taken.
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QStringList>("scans");
    QTest::addColumn<QStringList>("outcomes");
    const QString grower = "Broj BALA po KOOPERANTU je dostignut!!\nUzmite balu od drugog KOOPERANTA!! ";
    // The four bales are of the same class, origin and grower 19, so the grower's count is what
    // tells the fourth from the first three.
    QTest::newRow("3 bales per grower: the fourth is refused")
        << QStringList{"update OD_BLEND set BROJ_BL_KOOPERANTA = 3 where ID = 1"}
        << QStringList{"T90011", "T90012", "T90013", "T90014"} << QStringList{"", "", "", grower};
    QTest::newRow("0 bales per grower: no limit")
        << QStringList{"update OD_BLEND set BROJ_BL_KOOPERANTA = 0 where ID = 1"}
        << QStringList{"T90011", "T90012", "T90013", "T90014"} << QStringList{"", "", "", ""};
    // The limit is counted per grower within group A1. T90021 of grower 3 is taken and T90022 of
    // the same grower is refused. T90023 of grower 6 and T90011 of grower 19, who has no group,
    // still go in.
    QTest::newRow("1 bale per grower of the group")
        << QStringList{"update MG_ZG set BROJ_KOOPER_GRUPE = 1 where ID = 1"}
        << QStringList{"T90021", "T90022", "T90023", "T90011"}
        << QStringList{"",
                       "Broj BALA po KOOPERANTU ZA GRUPU A1 je dostignut!!\n"
                       "Uzmite balu od drugog KOOPERANTA!! ",
                       "", ""};
    // The limit per grower is switched off with 0 so that only the total of the group counts.
    // T90021 fills it, T90023 of another grower is refused, and T90011 passes because its grower
    // is outside the group.
    QTest::newRow("1 bale per group: a bale without the group does not count")
        << QStringList{"update MG_ZG set BROJ_KOOPER_GRUPE = 0, BROJ_BALA_GRUPE = 1 where ID = 1"}
        << QStringList{"T90021", "T90023", "T90011"}
        << QStringList{"", "Broj BALA za GRUPU je dostignut!!\nUzmite balu iz druge grupe!! ", ""};
    QTest::newRow("a recipe without a group skips both group checks")
        << QStringList{"update OD_BLEND set GRUPA_FQI = null where ID = 1",
                       "update MG_ZG set BROJ_KOOPER_GRUPE = 1, BROJ_BALA_GRUPE = 1 where ID = 1"}
        << QStringList{"T90021", "T90022", "T90023"} << QStringList{"", "", ""};
    // Nine L11 items are inserted by SQL, W80001 to W80009, against a plan of 10. T90011 is then
    // the tenth and T90012 the eleventh, without nine scans.
    QStringList nine{"update OD_BLEND_STAVKE set BROJ_BALA = 10 where IDBLENDA = 1 and GRADE = 'L11'"};
    for (int i = 1; i <= 9; ++i)
        nine << QString("insert into MG_STAV (ID, IDZG, IZLAZ_KOL, KOD, IDPOREKLA, BARKOD, STATUS, DELETED) "
                        "values (%1, 1, 1, 'L11', 1, 'W%1', 40, 0)").arg(80000 + i);
    QTest::newRow("a grade of 10 bales takes the tenth and refuses the eleventh")
        << nine << QStringList{"T90011", "T90012"}
        << QStringList{"", "PREKORACENJE BROJA BALA ZA KLASU: L11, \nporeklo: Srbija"};
    // T90031 has a grade of the recipe but the wrong origin, since L11 is planned from origin 1
    // only. T90051 has the right origin but a grade the recipe lacks. Both must match in the same
    // recipe line.
    QTest::newRow("with the origin check grade and origin must match")
        << QStringList() << QStringList{"T90031", "T90051"}
        << QStringList{"Bala sa barkodom: T90031 ne pripada AKTIVNOM BATCH-u!! \nInterna klasa bale je: L11,"
                       "\nporeklo: Makedonija",
                       "Bala sa barkodom: T90051 ne pripada AKTIVNOM BATCH-u!! \nInterna klasa bale je: M31,"
                       "\nporeklo: Srbija"};
    // Without the check T90031 counts as the recipe's L11. The refusal of T90051 then leaves out
    // the origin line of its text.
    QTest::newRow("without the origin check only the grade must match")
        << QStringList{"update MG_ZG set PROV_POREKLA = 0 where ID = 1"} << QStringList{"T90031", "T90051"}
        << QStringList{"",
                       "Bala sa barkodom: T90051 ne pripada AKTIVNOM BATCH-u!! \nInterna klasa bale je: M31"};
    // X22 is not in the recipe, so two refusals would apply to this bale. The block is looked at
    // first, and its message is the one that appears.
    QTest::newRow("a blocked bale outside the recipe is refused as blocked")
        << QStringList() << QStringList{"T90041"} << QStringList{"Bala sa barkodom: T90041 JE BLOKIRANA!!"};
    // No bale planned: every grade is full and the batch complete.
    QTest::newRow("a complete batch under quantity control")
        << QStringList{"update OD_BLEND_STAVKE set BROJ_BALA = 0 where IDBLENDA = 1"} << QStringList{"T90011"}
        << QStringList{"Batch 1 je zavrsen !! "};
    // The same complete batch; T90011 is in production in batch 2, not one of the RS1 list.
    QTest::newRow("without quantity control only the bale itself is checked")
        << QStringList{"update MG_ZG set KONTROLA_KOL = 0 where ID = 1",
                       "update OD_BLEND_STAVKE set BROJ_BALA = 0 where IDBLENDA = 1",
                       "insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, STATUS) "
                       "values (2, 0, 6001, 10, 20)",
                       "insert into MG_STAV (ID, IDZG, IZLAZ_KOL, KOD, BARKOD, STATUS, DELETED) "
                       "values (80100, 2, 1, 'L11', 'T90011', 40, 0)"}
        << QStringList{"T90011", "T90051", "T90041", "NEMA01"}
        << QStringList{"", "", "Bala sa barkodom: T90041 JE BLOKIRANA!!",
                       "Ne postoji bala sa barkodom: NEMA01"};
}

void TestIntake::limits()
{
    QFETCH(QStringList, setup);
    QFETCH(QStringList, scans);
    QFETCH(QStringList, outcomes);
    for (const QString &sql : setup)
        m_fx->db().exec(sql);
    auto *f = screen();
    m_ui->answerYes();
    openByDoubleClick(f);
    QVERIFY(f->batchOpened());
    // Found by comparing the whole statement, so it has to stay letter for letter the same as in
    // the rows of limits_data(). The mark is also on in the row without quantity control, where
    // bales are still taken.
    const bool nonePlanned = setup.contains("update OD_BLEND_STAVKE set BROJ_BALA = 0 where IDBLENDA = 1");
    // The mark holds as soon as the batch is open: a scanner's next bale may already be on its way.
    QCOMPARE(f->batchCompleteMark(), nonePlanned);
    for (int i = 0; i < scans.size(); ++i) {
        const QString &b = scans[i];
        // The row with ten planned bales starts with nine items, so the count is compared with the
        // one before the scan and not with a fixed number.
        const int before = items();
        // Cleared for each scan, so the list below holds the pop-ups of this bale alone.
        m_ui->clear();
        scan(f, b);
        const bool taken = outcomes[i].isEmpty();
        QCOMPARE(m_ui->texts("popup"), taken ? QStringList() : QStringList{outcomes[i]});
        QCOMPARE(items(), before + (taken ? 1 : 0));
        // Limited to batch 1, because T90011 already has an item in batch 2 in the row without
        // quantity control. A count over the whole table would give 2 there.
        QCOMPARE(m_fx->count(QString("select count(*) from MG_STAV where IDZG = 1 and BARKOD = '%1'").arg(b)),
                 taken ? 1 : 0);
        QCOMPARE(f->cxBarkod->text(), QString());
        QTRY_VERIFY(f->cxBarkod->hasFocus());
    }
}

void TestIntake::qualityIndexIsTheNetMassWeightedMean()
{
    auto *f = screen();
    m_ui->answerYes();
    openByDoubleClick(f);
    m_ui->clear();
    // The net masses are 40 and 70. With indexes a and b the batch should get (40a + 70b) / 110,
    // while the plain mean would be (a + b) / 2.
    scan(f, "T90021");
    scan(f, "T90023");
    QCOMPARE(m_ui->texts("popup"), QStringList());
    // The bales' own index of their grower and insertion, weighted by their net mass.
    const double mean = m_fx->db()
                            .scalar("select round(sum(b.NETOMASA * g.FQI_INDEX) / sum(b.NETOMASA), 2) "
                                    "from TBALA_MG b inner join TBLKOM_GRUPE_INSERCIJE g on "
                                    "g.SIFRA_KOMITENTA = b.KOOPERANTID and g.INSERCIJAID = 1 "
                                    "where b.ID in (90021, 90023)")
                            .toDouble();
    const double plain = m_fx->db()
                             .scalar("select round(avg(g.FQI_INDEX), 2) from TBLKOM_GRUPE_INSERCIJE g "
                                     "where g.INSERCIJAID = 1 and g.SIFRA_KOMITENTA in (3, 6)")
                             .toDouble();
    QVERIFY(mean != plain); // the fixture tells the two means apart
    QTRY_COMPARE(m_fx->db().scalar("select FQI_INDEX from MG_ZG where ID = 1").toDouble(), mean);
    // The grid's footer shows the same value with two decimals, so the operator and the database
    // agree.
    QCOMPARE(f->cxGridBale->footerText("KOD"), "FQI: " + QString::number(mean, 'f', 2));
}

void TestIntake::ntrmInspectionShowsTheRealPopup()
{
    // Set to 5, the count makes the fifth bale of a grower due for inspection. With 3 already
    // counted, T90011 is the fourth and passes, T90012 is the fifth and is stopped, and the same
    // T90012 scanned again is the sixth and passes.
    m_fx->db().exec("update SYSTEM_OD set KONT_BL_PROIZ = 5");
    DM_OD->cdsSystemOD.refresh();
    // Grower 19 has had 3 bales counted: the next is the fourth, then the fifth is due.
    m_fx->db().exec("insert into OD_BROJAC_BALE_KOMITENT (SIFRA_KOMITENTA, BROJAC) values (19, 3)");
    // The pop-up is one shared form that is used again for later messages, so it must exist before
    // the scan and must be put back to its usual look afterwards.
    QVERIFY(ShowMyMessageRed);
    auto *f = screen();
    m_ui->answerYes();
    openByDoubleClick(f);
    m_ui->clear();
    m_ui->showReal = true;
    scan(f, "T90011");
    QCOMPARE(m_ui->texts("popup"), QStringList());
    // The fifth: the pop-up as the operator sees it, closed with Esc (it has no close button).
    struct Seen
    {
        // The starting values are the opposite of what is expected, so a pop-up that was never
        // seen cannot pass the checks.
        bool shown = false;
        bool maximised = false;
        bool closeVisible = true;
        int fontSize = 0;
        QString text;
    } seen;
    // The real pop-up blocks inside scan() until it is closed. A timer still fires in the pop-up's
    // own event loop, so it can look at the window and close it from there.
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, this, [&] {
        TShowMyMessageRed *w = ShowMyMessageRed;
        // Waits until the form is the active modal window and visible, and acts once. Keys sent
        // earlier would not reach it.
        if (seen.shown || QApplication::activeModalWidget() != w || !w->isVisible())
            return;
        // Read before Esc is sent, because closing the form restores its size, its button and its
        // font.
        seen = {true, bool(w->windowState() & Qt::WindowMaximized), w->cxZatvori->isVisible(),
                w->cxPoruka->font().pointSize(), w->cxPoruka->text()};
        QTest::keyClick(w, Qt::Key_Escape);
    });
    watch.start();
    scan(f, "T90012");
    watch.stop();
    QVERIFY(seen.shown);
    QVERIFY(seen.maximised);
    QVERIFY(!seen.closeVisible);
    QCOMPARE(seen.fontSize, 16);
    const QString ntrm = "NTRM kontrola bala po KOOPERANTU!!\n\nOvo je : 5 bala od istog proizvodjaca!!";
    QCOMPARE(seen.text, ntrm);
    QCOMPARE(m_ui->texts("popup"), QStringList{ntrm});
    QCOMPARE(m_ui->calls().back().colour, kRefusalColour);
    // The due bale is refused without an item, although it has been counted. That is why the same
    // barcode gets through on the next scan.
    QCOMPARE(m_fx->count("select count(*) from MG_STAV where BARKOD = 'T90012'"), 0);
    QTRY_VERIFY(f->cxBarkod->hasFocus());
    QCOMPARE(f->cxBarkod->text(), QString());
    // Restored for the next message.
    QVERIFY(!(ShowMyMessageRed->windowState() & Qt::WindowMaximized));
    // isHidden() and not isVisible(), because the form itself is closed by now and a child of a
    // hidden window is never visible.
    QVERIFY(!ShowMyMessageRed->cxZatvori->isHidden());
    QCOMPARE(ShowMyMessageRed->cxPoruka->font().pointSize(), 10);
    // The same bale again is the sixth: it passes.
    m_ui->showReal = false;
    m_ui->clear();
    scan(f, "T90012");
    QCOMPARE(m_ui->texts("popup"), QStringList());
    QCOMPARE(m_fx->count("select count(*) from MG_STAV where IDZG = 1 and BARKOD = 'T90012'"), 1);
}

void TestIntake::realScale_data()
{
    QTest::addColumn<QByteArray>("telegram"); // what the scale sends; empty: the operator types
    QTest::addColumn<bool>("vacuum");         // an open vacuuming record of the bale, 55.5 kg
    QTest::addColumn<int>("port");            // PORT of the scale's row; 9 names no device
    QTest::addColumn<double>("weight");
    // The three rows follow the order of weight sources: the reading of the scale, then a
    // vacuuming record that replaces it, then a typed value when the port has no device.
    QTest::newRow("the scale's reading") << QByteArray("ST,GS,+ 123.4kg\r\n") << false << 1 << 123.4;
    QTest::newRow("the vacuuming weight wins") << QByteArray("ST,GS,+ 123.4kg\r\n") << true << 1 << 55.5;
    // The library reports the missing port itself and takes a typed weight; it returns normally.
    QTest::newRow("missing port, typed weight") << QByteArray() << false << 9 << 0.25;
}

void TestIntake::realScale()
{
    QFETCH(QByteArray, telegram);
    QFETCH(bool, vacuum);
    QFETCH(int, port);
    QFETCH(double, weight);
    Pty scale;
    dbaccess::ConnectionConfig cfg = m_fx->db().config();
    // Port 1 leads to the pseudo-terminal this test writes to, and port 9 to a path that does not
    // exist. The configuration is saved before the scan, since the port is looked up when the bale
    // is weighed.
    cfg.serialPorts = {{1, scale.device()}, {9, QStringLiteral("/nonexistent/ttyVESK9")}};
    dbaccess::ConnectionConfig::save(cfg, m_fx->db().connectionsFile());
    m_fx->db().exec(QString("update MER_DEF_PORT set PORT = %1 where VAGA = 'VAGA_OD'").arg(port));
    // Turns off the setting made by init(), as otherwise the scan would not read the scale at all.
    m_fx->db().exec("update SYSTEM_OD set EXT_MR_TEZINE = 0");
    DM_OD->cdsSystemOD.refresh();
    if (vacuum)
        m_fx->db().exec("insert into OD_VAKUMIRANJE (ID, BRBARKODA, TEZINA, STATUS, DELETED) "
                        "values (1, 90011, 55.5, 0, 0)");
    // Replaces the empty reader of init() with the program's own call. It runs during the scan,
    // not here.
    setScaleReader([] { return MerenjeTezine(1, &DM_OD->SC_OD); });
    auto *f = screen();
    m_ui->answerYes();
    openByDoubleClick(f);
    m_ui->clear();
    // The focus is waited for here because the keys are typed inside the driver below, without
    // scan().
    QTRY_VERIFY(f->cxBarkod->hasFocus());
    QColor whileWeighing;
    ScaleDriver d;
    // The first function scans the bale and blocks in it while the weighing window is open. The
    // second is called with that window and either feeds the scale or types the weight.
    d.run(
        [f] {
            QTest::keyClicks(f->cxBarkod, "T90011");
            QTest::keyClick(f->cxBarkod, Qt::Key_Return);
            return 0.0;
        },
        [&](QDialog *w) {
            // Taken while the window is open, because the grid changes to kTakenColour once the
            // bale is in.
            whileWeighing = f->baleGridColour();
            // With a telegram the window needs no keys, since the reading comes through the port.
            // Otherwise ",25" and the button give 0.25; the comma is the decimal sign.
            if (!telegram.isEmpty()) {
                scale.send(telegram);
                return;
            }
            QTest::keyClicks(ScaleDriver::edit(w), ",25");
            QTest::mouseClick(w->findChild<QPushButton *>("cxButton1"), Qt::LeftButton);
        });
    QVERIFY(d.windowSeen);
    QVERIFY(!d.lingered);
    // The missing port is reported by the scale library through its own message and not through
    // the screen's pop-up, so the pop-up list below stays empty for port 9 as well.
    QCOMPARE(d.messages.size(), port == 9 ? 1 : 0);
    QCOMPARE(whileWeighing, kWeighingColour);
    QCOMPARE(m_ui->texts("popup"), QStringList());
    // In the vacuumed row the scale has sent 123.4, yet 55.5 is stored.
    QCOMPARE(m_fx->db()
                 .scalar("select IZLAZ_KOL_ALT from MG_STAV where IDZG = 1 and BARKOD = 'T90011'")
                 .toDouble(),
             weight);
    QCOMPARE(f->baleGridColour(), kTakenColour);
    QTRY_VERIFY(f->cxBarkod->hasFocus());
}

// A vacuuming weight names its bale by number and class: the bale of the other sub-grade with the
// same number is weighed itself, and the weight goes to the one bale it was taken for, once; the
// record is marked taken in the item's save. A batch that shares its number with an older one of its
// designation takes its bales and its quality index all the same.
void TestIntake::vacuumWeightServesOneBale()
{
    setProcessingClock([] { return QDateTime(QDate(2026, 3, 12), QTime(7, 0)); });
    for (const char *sql : kSubGradeBales)
        m_fx->db().exec(sql);
    auto *f = screen();
    m_ui->answerYes();
    openByDoubleClick(f);
    m_ui->clear();
    const auto weight = [&](const QString &barkod) {
        return m_fx->db()
            .scalar("select IZLAZ_KOL_ALT from MG_STAV where IDZG = 1 and BARKOD = '" + barkod + "'")
            .toDouble();
    };
    const QString pending = "select count(*) from OD_VAKUMIRANJE where STATUS = 0 and ID = ";
    // Without the right to add, the item is refused and the weighing stays pending.
    f->PravoInsert = false;
    scan(f, "24B04003");
    QCOMPARE(m_ui->texts("popup"),
        QStringList{"Greska prilikom snimanja podatka o bali sa barkodom: 24B04003"});
    QCOMPARE(items(), 0);
    QCOMPARE(m_fx->count(pending + "701"), 1);
    f->PravoInsert = true;
    m_ui->clear();

    scan(f, "24A04003");
    QCOMPARE(weight("24A04003"), 0.0); // weighed itself (the weights come from outside here)
    QCOMPARE(m_fx->count(pending + "701"), 1);
    scan(f, "24B04003");
    QCOMPARE(weight("24B04003"), 61.5);
    QCOMPARE(m_fx->count("select count(*) from OD_VAKUMIRANJE where ID = 701 and STATUS = 1"), 1);
    // A record from before the class was kept serves the bale of its number.
    scan(f, "24A04004");
    QCOMPARE(weight("24A04004"), 47.25);
    QCOMPARE(m_fx->count(pending + "703"), 0);
    QCOMPARE(m_fx->count(pending + "702"), 1); // the deleted one is left alone
    QVERIFY2(m_ui->calls().empty(), qPrintable(m_ui->texts().join("; ")));
    QCOMPARE(items(), 3);
    QCOMPARE(f->cdsObradaStavke.recordCount(), 3);

    // Deleted in the grid and scanned again, 24B04003 is weighed: its weighing served it already.
    QTableView *view = f->cxGridBale->view();
    view->setFocus();
    view->setCurrentIndex(view->model()->index(1, 0)); // newest first: 24A04004, 24B04003, 24A04003
    QCOMPARE(view->currentIndex().data().toString(), QString("24B04003"));
    m_ui->answerYes(); // "Brisanje "
    QTest::keyClick(view, Qt::Key_Delete);
    QTRY_COMPARE(items(), 2);
    m_ui->clear();
    scan(f, "24B04003");
    QVERIFY2(m_ui->texts("popup").isEmpty(), qPrintable(m_ui->texts().join("; ")));
    QCOMPARE(weight("24B04003"), 0.0);

    // The batch's quality index is written although batch 9020 has its number.
    const double fqi = m_fx->db()
        .scalar("select round(sum(FQI_KOEF) / sum(NETOMASA), 2) from MG_STAV where IDZG = 1").toDouble();
    QVERIFY(fqi > 0);
    QTRY_COMPARE(m_fx->db().scalar("select FQI_INDEX from MG_ZG where ID = 1").toDouble(), fqi);
    QCOMPARE(m_ui->texts("information"), QStringList());
    QCOMPARE(m_ui->texts("error"), QStringList());
}

void TestIntake::vacuumingScreen_data()
{
    QTest::addColumn<bool>("rights"); // RS1's rights, which the vacuuming screen works with
    QTest::newRow("with RS1's right to add") << true;
    QTest::newRow("without it") << false;
}

void TestIntake::vacuumingScreen()
{
    QFETCH(bool, rights);
    const QString flag = "select VAKUMIRANJE from OD_STATUS_MERENJA";
    // Left at 1 on purpose, as if an earlier run had ended with the vacuuming screen open. Without
    // this the reset at the start could not be told from a flag that was 0 anyway.
    m_fx->db().exec("update OD_STATUS_MERENJA set VAKUMIRANJE = 1");
    auto *f = screen(rights);
    // The status is reset when the screen starts.
    QCOMPARE(m_fx->count(flag), 0);
    int flagWhileOpen = -1;
    bool scanned = false;
    // Runs in place of the dialog's own loop and returns its result. QVERIFY cannot be used in a
    // function that returns int, so a wrong form or a missing focus returns early and is caught by
    // the check of scanned below.
    m_ui->onModal([&](QDialog *d) {
        auto *v = qobject_cast<TfmVakumiranje *>(d);
        if (!v || !QTest::qWaitForWindowActive(d)
            || !QTest::qWaitFor([v] { return v->cxBarCode->hasFocus(); }))
            return int(QDialog::Rejected);
        // Read while the form is open, since the flag is set back to 0 when it closes.
        flagWhileOpen = m_fx->count(flag);
        // This screen takes the barcode number without the T, and the record is stored under
        // BRBARKODA 90011.
        QTest::keyClicks(v->cxBarCode, "90011");
        QTest::keyClick(v->cxBarCode, Qt::Key_Return);
        scanned = true;
        m_ui->answerYes(); // "Vakumiranje!! "
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : v, Qt::Key_Escape);
        return int(QDialog::Rejected);
    });
    QTest::keyClick(f->cxBarkod, Qt::Key_F8);
    QVERIFY(scanned);
    QCOMPARE(m_ui->texts("modal"), QStringList{"Vakumiranje  bala"});
    QCOMPARE(flagWhileOpen, 1);
    QCOMPARE(m_fx->count(flag), 0);
    // Without the right to add, the same keys leave no record and bring up no pop-up.
    QCOMPARE(m_fx->count("select count(*) from OD_VAKUMIRANJE where BRBARKODA = 90011 and STATUS = 0 "
                         "and DELETED = 0"), rights ? 1 : 0);
    QCOMPARE(m_ui->texts("popup"), QStringList());
    QCOMPARE(f->cxBarkod->text(), QString());
    QTRY_VERIFY(f->cxBarkod->hasFocus());
    // The form is freed after use, so opening it again with F8 starts from a new one.
    QVERIFY(!f->findChild<TfmVakumiranje *>());
}

void TestIntake::reclassificationScreen()
{
    auto *f = screen();
    m_ui->answerYes();
    openByDoubleClick(f);
    m_ui->clear();
    // M31 is not in the recipe; reclassified to L11 it is.
    scan(f, "T90051");
    QCOMPARE(m_ui->texts("popup").size(), 1);
    m_ui->clear();
    bool saved = false;
    // Works like the callback in vacuumingScreen(): an early return leaves saved false, and the
    // check after F9 then fails.
    m_ui->onModal([&](QDialog *d) {
        auto *r = qobject_cast<TfmPromenaPodataka *>(d);
        if (!r || !QTest::qWaitForWindowActive(d)
            || !QTest::qWaitFor([r] { return r->cxBarCode->hasFocus(); }))
            return int(QDialog::Rejected);
        QTest::keyClicks(r->cxBarCode, "T90051");
        QTest::keyClick(r->cxBarCode, Qt::Key_Return);
        widgets::DataGrid *g = r->cxGrid2;
        // The cell has to be current and the grid focused before the first key, or the letters
        // would go to the barcode field.
        g->focusCell(0, "KLASAID_NEW");
        if (!QTest::qWaitFor([g] { return g->view()->hasFocus(); }))
            return int(QDialog::Rejected);
        // The focused widget is asked for again for each letter, because the first one opens the
        // cell's editor and the focus moves there.
        for (const QChar ch : QString("L11"))
            QTest::keyClicks(QApplication::focusWidget(), QString(ch));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::mouseClick(r->cxSnimi, Qt::LeftButton);
        // Class 1 is L11. The database is read before the form closes, so the change is proved to
        // come from the save button.
        saved = m_fx->count("select KLASAID from TBALA_MG where ID = 90051") == 1;
        // Meanwhile another workstation takes a bale into the batch.
        m_fx->db().exec("insert into MG_STAV (ID, IDZG, IZLAZ_KOL, KOD, IDPOREKLA, BARKOD, STATUS, DELETED) "
                        "values (80200, 1, 1, 'X21', 1, 'W80200', 40, 0)");
        m_ui->answerYes();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : r, Qt::Key_Escape);
        return int(QDialog::Rejected);
    });
    QTest::keyClick(f->cxBarkod, Qt::Key_F9);
    QVERIFY(saved);
    QCOMPARE(m_ui->texts("modal").size(), 1);
    QCOMPARE(m_ui->texts("popup"), QStringList());
    QTRY_VERIFY(f->cxBarkod->hasFocus());
    QCOMPARE(f->cxBarkod->text(), QString());
    // The lists were read again when it closed.
    auto received = [f](const QString &grade) {
        return f->cdsStatistika.lookup("GRADE", {dbaccess::Value(grade)}, "KOM_BALA").toInt();
    };
    // The one item is the X21 bale added by SQL while the form was open. It shows that the lists
    // were read again, and that the refused T90051 left nothing behind.
    QCOMPARE(f->cdsObradaStavke.recordCount(), 1);
    QCOMPARE(received("X21"), 1);
    // The bale now goes in under its new class.
    scan(f, "T90051");
    QCOMPARE(m_ui->texts("popup"), QStringList());
    // The item carries the new class, so the bale is read again from the database at the scan and
    // not remembered from its refusal.
    QCOMPARE(m_fx->db().scalar("select KOD from MG_STAV where IDZG = 1 and BARKOD = 'T90051'").toString(),
             QString("L11"));
    QCOMPARE(received("L11"), 1);
}

void TestIntake::refreshShowsWeightsWrittenElsewhere()
{
    auto *f = screen();
    m_ui->answerYes();
    openByDoubleClick(f);
    m_ui->clear();
    scan(f, "T90011");
    QCOMPARE(f->cdsObradaStavke.field("IZLAZ_KOL_ALT").asDouble(), 0.0);
    // The weighing program writes the weight.
    m_fx->db().exec("update MG_STAV set IZLAZ_KOL_ALT = 47.25 where BARKOD = 'T90011'");
    QTest::keyClick(f->cxBarkod, Qt::Key_F12);
    QCOMPARE(f->cdsObradaStavke.field("IZLAZ_KOL_ALT").asDouble(), 47.25);
    // As the grid shows it.
    const widgets::DataSetModel *grid = f->cxGridBale->model();
    const QModelIndex cell = grid->index(0, grid->columnOf("IZLAZ_KOL_ALT"));
    QCOMPARE(cell.data().toString(), QString("47,25"));
    QCOMPARE(m_ui->texts("popup"), QStringList());
    QVERIFY(f->cxBarkod->hasFocus());
}

void TestIntake::scanIntoTheReadingWindow_data()
{
    QTest::addColumn<QString>("typed");   // typed into the weight box before Enter; "-" closes the window
    QTest::addColumn<bool>("vacuum");     // an open vacuuming record of the bale, 55.5 kg
    QTest::addColumn<double>("weight");   // the bale's weight; 0: not taken
    QTest::newRow("the next bale scanned into the box") << "26K00006" << false << 0.0;
    QTest::newRow("stopped with nothing read") << "" << false << 0.0;
    QTest::newRow("the window closed") << "-" << false << 0.0;
    QTest::newRow("a scan into the box, the bale vacuumed") << "26K00006" << true << 55.5;
    QTest::newRow("a weight the operator typed") << ",5" << false << 0.5;
}

void TestIntake::scanIntoTheReadingWindow()
{
    QFETCH(QString, typed);
    QFETCH(bool, vacuum);
    QFETCH(double, weight);
    Pty scale;
    dbaccess::ConnectionConfig cfg = m_fx->db().config();
    cfg.serialPorts = {{1, scale.device()}};
    dbaccess::ConnectionConfig::save(cfg, m_fx->db().connectionsFile());
    m_fx->db().exec("update MER_DEF_PORT set PORT = 1 where VAGA = 'VAGA_OD'");
    m_fx->db().exec("update SYSTEM_OD set EXT_MR_TEZINE = 0");
    DM_OD->cdsSystemOD.refresh();
    if (vacuum)
        m_fx->db().exec("insert into OD_VAKUMIRANJE (ID, BRBARKODA, TEZINA, STATUS, DELETED) "
                        "values (1, 26005, 55.5, 0, 0)");
    setScaleReader([] { return MerenjeTezine(1, &DM_OD->SC_OD); });
    auto *f = screen();
    m_ui->answerYes();
    openByDoubleClick(f);
    m_ui->clear();
    const auto weighed = [&](const QString &barkod) {
        return m_fx->count("select count(*) from MG_STAV where IDZG = 1 and BARKOD = '" + barkod + "'");
    };
    // 26K00005 is on the scale; the operator scans the next bale while its reading window is open.
    ScaleDriver d;
    d.run([&] { scan(f, "26K00005"); return 0.0; },
          [&](QDialog *w) {
              if (typed == "-") {
                  w->reject();
                  return;
              }
              QTest::keyClicks(ScaleDriver::edit(w), typed);
              QTest::keyClick(ScaleDriver::edit(w), Qt::Key_Return);
          });
    QVERIFY(d.windowSeen);
    QTRY_VERIFY(f->cxBarkod->hasFocus());
    QCOMPARE(f->cxBarkod->text(), QString());
    if (weight == 0.0) {
        // Not booked at 0 kg: the operator is told, and nothing is written.
        QCOMPARE(m_ui->texts("popup"), QStringList{kNotRead});
        QCOMPARE(m_ui->calls().back().colour, kRefusalColour);
        QCOMPARE(weighed("26K00005"), 0);
        QVERIFY(f->baleGridColour() != kTakenColour);
        QCOMPARE(f->cdsObradaStavke.recordCount(), 0);
        // Both bales go in when scanned again, each with its reading.
        m_ui->clear();
        for (const QString &b : {QString("26K00005"), QString("26K00006")}) {
            ScaleDriver again;
            again.run([&] { scan(f, b); return 0.0; },
                      [&](QDialog *) { scale.send("ST,GS,+  61.5kg\r\n"); });
            QVERIFY(!again.lingered);
        }
        QCOMPARE(m_ui->texts("popup"), QStringList());
        QCOMPARE(m_fx->count("select count(*) from MG_STAV where IDZG = 1 and IZLAZ_KOL_ALT = 61.5"), 2);
    } else {
        QCOMPARE(m_ui->texts("popup"), QStringList());
        QCOMPARE(m_fx->db().scalar("select IZLAZ_KOL_ALT from MG_STAV where BARKOD = '26K00005'").toDouble(),
                 weight);
        QCOMPARE(f->baleGridColour(), kTakenColour);
    }
    QCOMPARE(weighed("26K00005"), 1);
}

void TestIntake::gridCorrection_data()
{
    QTest::addColumn<QString>("field"); // the cell double-clicked; empty: a click on the row only
    QTest::addColumn<QString>("typed"); // typed into it
    QTest::addColumn<int>("key");       // then
    QTest::addColumn<double>("tezina"); // 26K00005 afterwards
    QTest::addColumn<double>("neto");
    QTest::newRow("weight, Enter") << "IZLAZ_KOL_ALT" << "95" << int(Qt::Key_Return) << 95.0 << 50.0;
    QTest::newRow("net mass, Enter") << "NETOMASA" << "45" << int(Qt::Key_Return) << 0.0 << 45.0;
    QTest::newRow("weight, F12 before Enter") << "IZLAZ_KOL_ALT" << "95" << int(Qt::Key_F12) << 95.0 << 50.0;
    QTest::newRow("the scan into the open cell") << "IZLAZ_KOL_ALT" << "26K00006" << int(Qt::Key_Return)
                                                 << 0.0 << 50.0;
    QTest::newRow("a digits-only barcode into the cell") << "NETOMASA" << "2600012345" << int(Qt::Key_Return)
                                                         << 0.0 << 50.0;
    QTest::newRow("the scan at the grid") << "" << "26K00006" << int(Qt::Key_Return) << 0.0 << 50.0;
}

void TestIntake::gridCorrection()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(double, tezina);
    QFETCH(double, neto);
    auto *f = screen();
    m_ui->answerYes();
    openByDoubleClick(f);
    m_ui->clear();
    scan(f, "26K00005");
    QCOMPARE(items(), 1);
    // The operator corrects the bale in the grid, at the mouse and the keyboard.
    QTableView *v = f->cxGridBale->view();
    const widgets::DataSetModel *m = f->cxGridBale->model();
    const QRect r = v->visualRect(m->index(0, m->columnOf(field.isEmpty() ? "BARKOD" : field)));
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, r.center());
    if (!field.isEmpty()) {
        QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, r.center());
        QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget())
                    && v->isAncestorOf(QApplication::focusWidget()));
    }
    QTRY_VERIFY(QApplication::focusWidget() && v->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClicks(QApplication::focusWidget(), typed);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    // The change is saved at once and the keyboard is back in "BARKOD".
    QTRY_VERIFY(f->cxBarkod->hasFocus());
    QTRY_VERIFY(!v->findChild<QLineEdit *>()); // no cell editor left open
    const auto stored = [&](const QString &column) {
        return m_fx->db().scalar("select " + column + " from MG_STAV where BARKOD = '26K00005'").toDouble();
    };
    QTRY_COMPARE(stored("IZLAZ_KOL_ALT"), tezina);
    QTRY_COMPARE(stored("NETOMASA"), neto);
    // The scanner's next barcode, typed wherever the keyboard is now, is a scan.
    const bool typedScan = typed == "26K00006" || typed == "2600012345";
    if (!typedScan) {
        QTest::keyClicks(QApplication::focusWidget(), "26K00006");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    const QString next = typed == "2600012345" ? typed : QString("26K00006");
    QTRY_COMPARE(m_fx->count("select count(*) from MG_STAV where IDZG = 1 and BARKOD = '" + next + "'"), 1);
    QCOMPARE(items(), 2);
    QCOMPARE(m_ui->texts(), QStringList());
    QTRY_VERIFY(f->cxBarkod->hasFocus());
    QCOMPARE(f->cxBarkod->text(), QString());
    QCOMPARE(stored("IZLAZ_KOL_ALT"), tezina);
    QCOMPARE(stored("NETOMASA"), neto);
    // The batch's quality index: the net-mass-weighted mean of what is stored.
    const double mean = m_fx->db()
                            .scalar("select round(sum(NETOMASA * FQI_INDEX) / sum(NETOMASA), 2) "
                                    "from MG_STAV where IDZG = 1 and STATUS = 40")
                            .toDouble();
    QVERIFY(mean > 0.8);
    QTRY_COMPARE(m_fx->db().scalar("select FQI_INDEX from MG_ZG where ID = 1").toDouble(), mean);
}

void TestIntake::countsWeightsAndCaptionsAsShown()
{
    auto *f = screen();
    f->parentWidget() ? f->parentWidget()->resize(1600, 1000) : f->resize(1600, 1000);
    m_ui->answerYes();
    openByDoubleClick(f);
    m_ui->clear();
    scan(f, "26K00005");
    f->cdsObradaStavke.first();
    const auto shown = [](widgets::DataGrid *g, int row, const QString &field) {
        return g->model()->index(row, g->model()->columnOf(field)).data().toString();
    };
    // Counts as whole pieces, weights with two decimals.
    QCOMPARE(shown(f->cxGridKooperanti, 0, "BROJ_BALA"), QString("1"));
    QTRY_COMPARE(f->cxGridKooperanti->footerText("BROJ_BALA"), QString("1"));
    QCOMPARE(shown(f->cxGridGrupe, 0, "BROJ_BALA"), QString("1"));
    QCOMPARE(shown(f->cxGridStatistika, 0, "BROJ_BALA"), QString("100"));
    QCOMPARE(shown(f->cxGridStatistika, 0, "KOM_BALA"), QString("1"));
    QCOMPARE(shown(f->cxGridBatch, 0, "UKUPNO_BALA"), QString("240"));
    QCOMPARE(shown(f->cxGridBale, 0, "IZLAZ_KOL_ALT"), QString("0,00"));
    QCOMPARE(shown(f->cxGridBale, 0, "NETOMASA"), QString("50,00"));
    // Both bounds alike.
    QCOMPARE(f->cxFqiMin->text(), QString("0,80"));
    QCOMPARE(f->cxFqiMax->text(), QString("1,20"));
    // No caption is cut.
    for (widgets::DataGrid *g : {f->cxGridBatch, f->cxGridStatistika, f->cxGridKooperanti, f->cxGridGrupe,
                                 f->cxGridBale}) {
        QHeaderView *h = g->view()->horizontalHeader();
        for (int c : g->visibleColumns()) {
            const QString caption = g->view()->model()->headerData(c, Qt::Horizontal).toString();
            QVERIFY2(h->sectionSize(c) > QFontMetrics(h->font()).horizontalAdvance(caption),
                     qPrintable(caption));
        }
    }
}

void TestIntake::tickIsSavedAtOnce()
{
    auto *f = screen();
    QTableView *v = f->cxGridBatch->view();
    const QString aktivan = "select AKTIVAN from MG_ZG where ID = 1";
    // Demo batch 1 starts ticked, so the first press of the space bar clears the tick and the
    // second sets it again.
    QCOMPARE(m_fx->count(aktivan), 1);
    f->cxGridBatch->focusCell(0, "AKTIVAN");
    QTRY_VERIFY(v->hasFocus());
    QTest::keyClick(v, Qt::Key_Space);
    // Read from the database after each press, without leaving the row or pressing a save key: the
    // change must be stored on its own. It may follow the key a moment later, hence the wait.
    QTRY_COMPARE(m_fx->count(aktivan), 0);
    QTest::keyClick(v, Qt::Key_Space);
    QTRY_COMPARE(m_fx->count(aktivan), 1);
    QCOMPARE(m_ui->texts(), QStringList());
}

void TestIntake::overviewIzmeni_data()
{
    QTest::addColumn<bool>("rights");
    QTest::newRow("with the right to change") << true;
    QTest::newRow("without it") << false;
}

void TestIntake::overviewIzmeni()
{
    QFETCH(bool, rights);
    auto *f = screen(rights);
    QTabBar *tabs = f->pcGlavni->tabBar();
    // The list of batches is on the second tab, and the scan field on the first. The index is
    // checked again at the end to show that "Izmeni" leads back.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QTRY_COMPARE(f->pcGlavni->currentIndex(), 1);
    QTest::mouseClick(f->cxButton4, Qt::LeftButton);
    // The list is empty until the button loads it, and the click position below needs a row to
    // exist.
    QTRY_VERIFY(f->cdsZaglavlje.isActive() && f->cdsZaglavlje.recordCount() == 1);
    // A right click on the batch, then "Izmeni" in its menu.
    QTableView *v = f->cxGridZaglavlje->view();
    const QPoint at = v->visualRect(v->model()->index(0, 0)).center();
    // The left click makes the batch the current row, which is the one the menu works on. The
    // context menu event is then sent by hand, as a simulated click does not bring it about here.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, at);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, v->viewport()->mapToGlobal(at));
    QApplication::sendEvent(v->viewport(), &menuEvent);
    GridMenu *menu = f->PM_izmena;
    QTRY_VERIFY(menu->isVisible());
    QAction *izmeni = menu->item("Izmeni1");
    // The item is clicked at its place in the menu, so it must be visible and enabled as it would
    // be for the operator.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(izmeni).center());
    QTRY_VERIFY(!menu->isVisible());
    if (!rights) {
        // The refusal is an information message and not a pop-up, so it is looked for under its
        // own kind. The batch stays closed and the tab does not change.
        QTRY_COMPARE(m_ui->texts("information"), QStringList{"Nemate prava da menjate podatke!"});
        QVERIFY(!f->batchOpened());
        QCOMPARE(f->pcGlavni->currentIndex(), 1);
        return;
    }
    QTRY_VERIFY(f->batchOpened());
    // Unlike the double-click in the batch list, this way of opening gives no warning and asks no
    // question.
    QCOMPARE(m_ui->texts(), QStringList());
    QCOMPARE(f->pcGlavni->currentIndex(), 0);
    QTRY_VERIFY(f->cxBarkod->hasFocus());
    QCOMPARE(f->cdsStatistika.recordCount(), 3);
    // A scan proves that the batch is open for intake and not just shown.
    scan(f, "T90011");
    QCOMPARE(m_ui->texts("popup"), QStringList());
    QCOMPARE(m_fx->count("select count(*) from MG_STAV where IDZG = 1 and BARKOD = 'T90011'"), 1);
}

void TestIntake::roundTripsOfOneScan_data()
{
    // The scans before the one counted (they prepare the screen's statements), the one counted, the
    // pop-up it gives (empty: taken), and what it asked of the server: statements run, transactions,
    // of them read-write (each of those is written to the database at its end).
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("barkod");
    QTest::addColumn<QString>("popup");
    QTest::addColumn<int>("executed");
    QTest::addColumn<int>("transactions");
    QTest::addColumn<int>("writeTransactions");
    // Taken: the checks (bale, grade and origin, in production, per grower, per group, the pending
    // vacuuming weight) read in one read-only transaction; the grower's counter with the item's ID;
    // the item; the statistics, growers and groups in one read-only transaction; the batch's new
    // quality index.
    QTest::newRow("a bale of the recipe's group, taken")
        << QStringList{"T90021"} << "T90023" << "" << 13 << 5 << 3;
    // Refused at the third check: three reads in one read-only transaction, nothing written.
    QTest::newRow("a bale already in production")
        << QStringList{"T90021", "T90023"} << "T90021" << "Bala sa barkodom: T90021 je usla u proizvodnju!!" << 3
        << 1 << 0;
}

// What one scan on an open screen asks of the server: its statements are prepared once for the
// screen, its reads share read-only transactions, and only what must be written is.
void TestIntake::roundTripsOfOneScan()
{
    QFETCH(QStringList, before);
    QFETCH(QString, barkod);
    QFETCH(QString, popup);
    QFETCH(int, executed);
    QFETCH(int, transactions);
    QFETCH(int, writeTransactions);
    auto *f = screen();
    m_ui->answerYes();
    openByDoubleClick(f);
    const auto untilIdle = [] {
        QCoreApplication::sendPostedEvents();
        while (QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents))
            QCoreApplication::sendPostedEvents();
    };
    for (const QString &b : before) {
        scan(f, b);
        QTRY_VERIFY(!f->cdsObrada.hasChanges()); // the quality index written
        untilIdle();
    }
    QTRY_VERIFY(f->cxBarkod->hasFocus());
    m_ui->clear();
    const double fqiBefore = f->cdsObrada.field("FQI_INDEX").asDouble();
    const int itemsBefore = f->cdsObradaStavke.recordCount();
    // Nothing but the screen talks to the server from here to the second count.
    const dbaccess::StatementCounters c0 = dbaccess::statementCounters();
    QTest::keyClicks(f->cxBarkod, barkod);
    QTest::keyClick(f->cxBarkod, Qt::Key_Return);
    if (popup.isEmpty())
        QTRY_VERIFY(std::abs(f->cdsObrada.field("FQI_INDEX").asDouble() - fqiBefore) > 1e-9
                    && !f->cdsObrada.hasChanges());
    untilIdle();
    const dbaccess::StatementCounters c1 = dbaccess::statementCounters();
    QCOMPARE(m_ui->texts("popup"), popup.isEmpty() ? QStringList() : QStringList{popup});
    QCOMPARE(int(c1.prepared - c0.prepared), 0);
    QCOMPARE(int(c1.executed - c0.executed), executed);
    QCOMPARE(int(c1.transactions - c0.transactions), transactions);
    QCOMPARE(int(c1.writeTransactions - c0.writeTransactions), writeTransactions);
    // And the scan did what it does.
    QCOMPARE(f->cdsObradaStavke.recordCount(), itemsBefore + (popup.isEmpty() ? 1 : 0));
    QCOMPARE(items(), itemsBefore + (popup.isEmpty() ? 1 : 0));
    QCOMPARE(m_fx->db().scalar("select FQI_INDEX from MG_ZG where ID = 1").toDouble(),
             f->cdsObrada.field("FQI_INDEX").asDouble());
    QCOMPARE(f->cdsStatistika.field("KOM_BALA").asInt(), items());
}

QTEST_MAIN(TestIntake)
#include "test_intake.moc"
