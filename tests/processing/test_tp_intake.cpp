// The TP line's bale intake offscreen on a copy of the demo database: the screen opened from the menu,
// barcodes scanned into "Bar code" with real keys, the real scale library on a pseudo-terminal, what
// reached OD_OBRADA_TP, the overview of a period and its export.
#include "BatchRules.h"
#include "GridMenu.h"
#include "OD_DM.h"
#include "OD_Obrada_TP.h"
#include "OD_OtvaranjeBatcha.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "PeriodFilter.h"
#include "pondix.h"
#include "programfixture.h"
#include "../scalelink/scaledriver.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "fmMessageRed.h"
#include "widgets/datagrid.h"
#include "VeskScreens.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using testsupport::ProgramFixture;

namespace {
// Every test starts with the clock fixed at this moment, so VREME can be compared exactly. The
// overview test also takes its default period from it: March 2026, the month the rows of kTaken
// are laid out around.
const QDateTime kNow(QDate(2026, 3, 12), QTime(9, 30, 15));

// Bales taken before: TP100 standing, TP200 deleted since. March 2026 holds 1001 (its first moment),
// 1002 and 1003 (its last moment); 1004 and 1005 lie outside.
const char *kTaken[] = {
    "insert into OD_OBRADA_TP (ID, BARKOD, TEZINA, TEZINA_VG, VREME, INT_KLASA, OBRISANO, DEALER) "
    "values (1001, 'TP100', 10.5, 10.5, '2026-03-01 00:00:00', 'L11', 0, 'Dealer A')",
    "insert into OD_OBRADA_TP (ID, BARKOD, TEZINA, TEZINA_VG, VREME, INT_KLASA, OBRISANO, DEALER) "
    "values (1002, 'TP200', 20.25, 20.25, '2026-03-05 08:00:00', '', 1, null)",
    "insert into OD_OBRADA_TP (ID, BARKOD, TEZINA, TEZINA_VG, VREME, INT_KLASA, OBRISANO, DEALER) "
    "values (1003, 'TP300', 1.25, 1.25, '2026-03-31 23:59:59', 'X22', 0, null)",
    "insert into OD_OBRADA_TP (ID, BARKOD, TEZINA, TEZINA_VG, VREME, INT_KLASA, OBRISANO, DEALER) "
    "values (1004, 'TP400', 99, 99, '2026-04-01 00:00:00', '', 0, null)",
    "insert into OD_OBRADA_TP (ID, BARKOD, TEZINA, TEZINA_VG, VREME, INT_KLASA, OBRISANO, DEALER) "
    "values (1005, 'TP500', 99, 99, '2026-02-28 23:59:59', '', 0, null)",
};

// The scripted door that can also let the real pop-up show, to see how it is drawn.
class ShowingInteraction : public ScriptedInteraction
{
public:
    // Off, pop-ups are only recorded and nothing has to be closed by hand.
    bool showReal = false;
    // The call is recorded before the real window opens, so texts() and calls() hold it in both
    // modes.
    void popup(const QString &text, const QColor &colour) override
    {
        ScriptedInteraction::popup(text, colour);
        if (showReal)
            WidgetInteraction().popup(text, colour);
    }
};

const char *kPortMessage = "Proverite da li je ispravno definisan komunikacioni port!!";
// Only the start of the message; the bale's barcode follows it directly.
const char *kSaveFailed = "Greska prilikom snimanja podatka o bali sa barkodom: ";

// Prints the first sheet's cells as text, row by row.
const char *kReader = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(json.dumps([[None if c.value is None else str(c.value) for c in row] for row in ws.iter_rows()]))
)";
} // namespace

// Qt Test runs init() and cleanup() around each test function and each of its data rows, so every
// row gets its own program and database. A test that weighs calls installScale() before open(),
// then scan() inside a ScaleDriver, whose second callback acts on the reading window. Without
// installScale() a reading fails.
class TestTpIntake : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installVeskScreens(); }
    void init();
    void cleanup();
    void scannedBaleIsWeighedAndWritten();
    void takenBarcodeIsRefused_data();
    void takenBarcodeIsRefused();
    void blanksAroundTheBarcode_data();
    void blanksAroundTheBarcode();
    void weightWithoutTheScale_data();
    void weightWithoutTheScale();
    void classIsAskedBeforeWeighing();
    void failedSaveIsSentWithTheNextSave();
    void overviewOfPeriodAndExport();
    void scanIntoTheReadingWindow_data();
    void scanIntoTheReadingWindow();
    void refusalAndTimeAsTheOperatorSeesThem();

private:
    TfmPrijemBalaUObradu_TP *open();
    // The scale library on a pseudo-terminal that answers with one reading.
    void installScale(Pty &scale);
    void scan(TfmPrijemBalaUObradu_TP *f, const QString &barkod);
    // The bales taken by the test (TP9..), not the ones there before.
    int rows(const QString &where = "1 = 1")
    {
        // The condition is appended after "and", so "1 = 1" keeps the default query valid, and a
        // condition holding "or" would need its own parentheses. The barcodes of kTaken, TP100 to
        // TP500, never match TP9%.
        return m_fx->count("select count(*) from OD_OBRADA_TP where BARKOD like 'TP9%' and " + where);
    }

    std::unique_ptr<ShowingInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
};

void TestTpIntake::init()
{
    ProgramFixture::Options o;
    o.prepare = [](testsupport::TestDb &db) {
        // Weights come from the scale by default. A test that sets this to 1 after the start also
        // refreshes cdsSystemOD, so that the running program sees the change.
        db.exec("update SYSTEM_OD set EXT_MR_TEZINE = 0");
        for (const char *sql : kTaken)
            db.exec(sql);
        // A save fails while TP_KVAR holds a row.
        db.exec("create table TP_KVAR (K integer)");
        // The trigger's body names both the table and this exception, so they are created before
        // it. Saving is then broken or mended by adding or deleting a row, with no schema change
        // while the program is connected.
        db.exec("create exception E_TP_KVAR 'Upis bale nije moguc'");
        db.exec("create trigger TR_OD_OBRADA_TP_KVAR for OD_OBRADA_TP before insert as "
                "begin if (exists(select 1 from TP_KVAR)) then exception E_TP_KVAR; end");
    };
    testsupport::startScreenTest<ShowingInteraction>(m_ui, m_fx, o);
    setScaleReader({}); // no scale unless a test installs one: reading fails
    // Set last, so a test may still replace it with a moment of its own.
    setProcessingClock([] { return kNow; });
}

void TestTpIntake::cleanup()
{
    // The screens go first, while the database and the interaction they work with still exist.
    testsupport::closeScreens();
    // A reader installed by a test may hold a reference to that test's local counter, so it must
    // not stay set once the test has returned.
    setScaleReader({});
    setProcessingClock({});
    testsupport::finishScreenTest(m_ui, m_fx);
}

// Opens the intake through the main window's own action. It gives nullptr when there is not
// exactly one subwindow, when that holds another form, or when the window or "Bar code" does not
// become active in time, so callers check the result before using it.
TfmPrijemBalaUObradu_TP *TestTpIntake::open()
{
    fmGlavna->show();
    fmGlavna->activateWindow();
    fmGlavna->action("Obrada_TPClick")->trigger();
    const QList<QMdiSubWindow *> subs = fmGlavna->mdiArea()->subWindowList();
    if (subs.size() != 1)
        return nullptr;
    auto *f = qobject_cast<TfmPrijemBalaUObradu_TP *>(subs.front()->widget());
    if (f && QTest::qWaitForWindowActive(fmGlavna)
        && QTest::qWaitFor([f] { return f->cxBarkod->hasFocus(); }))
        return f;
    return nullptr;
}

// Joins the real scale library to the pseudo-terminal. Only the device's path is stored, so the
// Pty stays with the test and must live as long as bales are weighed.
void TestTpIntake::installScale(Pty &scale)
{
    dbaccess::ConnectionConfig cfg = m_fx->db().config();
    // Port number 1 stands for the pseudo-terminal here, and the row for VAGA_OD below must name
    // the same number.
    cfg.serialPorts = {{1, scale.device()}};
    dbaccess::ConnectionConfig::save(cfg, m_fx->db().connectionsFile());
    m_fx->db().exec("update MER_DEF_PORT set PORT = 1 where VAGA = 'VAGA_OD'");
    // Replaces the empty reader that init() left, so a scan now goes through the real reading
    // window.
    setScaleReader([] { return MerenjeTezine(1, &DM_OD->SC_OD); });
}

void TestTpIntake::scan(TfmPrijemBalaUObradu_TP *f, const QString &barkod)
{
    // The screen may give the focus back a little after the previous bale is done, so this waits
    // for it instead of checking once.
    QTRY_VERIFY(f->cxBarkod->hasFocus());
    QTest::keyClicks(f->cxBarkod, barkod);
    // Return is what hands the barcode to the screen; the characters before it only fill the box.
    QTest::keyClick(f->cxBarkod, Qt::Key_Return);
}

void TestTpIntake::scannedBaleIsWeighedAndWritten()
{
    Pty scale;
    installScale(scale);
    auto *f = open();
    QVERIFY(f);
    QVERIFY(f->parentWidget()->isMaximized());
    QCOMPARE(f->windowTitle(), QString("Prijem bala u obradu"));
    QCOMPARE(f->pcGlavni->tabText(0), QString("     Unos bala      "));
    QCOMPARE(f->pcGlavni->tabText(1), QString("     Pregled obradjenih bala     "));
    QVERIFY(!f->cbInterneKlase->isChecked());
    QVERIFY(f->cxIntKlasa->isHidden());
    QCOMPARE(f->cxGrid1->visibleCaptions(),
        (QStringList{"Barkod", "Int. klasa", "Tezina", "Vreme", "Dealer"}));
    QCOMPARE(f->cds.recordCount(), 0); // only what is taken from now on

    for (const QString &barkod : {QString("TP901"), QString("TP902")}) {
        ScaleDriver d;
        // The value returned here is only what run() asks of its callback. The weight is checked
        // in the database instead.
        d.run([&] { scan(f, barkod); return 0.0; },
              [&](QDialog *) { scale.send("ST,GS,+ 123.4kg\r\n"); });
        QVERIFY(d.windowSeen);
        QVERIFY(!d.lingered);
        // An empty box with the focus in it is what lets the operator scan the next bale without
        // touching the mouse.
        QTRY_VERIFY(f->cxBarkod->hasFocus());
        QCOMPARE(f->cxBarkod->text(), QString());
    }
    QCOMPARE(m_ui->texts(), QStringList());
    QCOMPARE(rows(), 2);
    dbaccess::Query q(DM_OD->SC_OD, "select * from OD_OBRADA_TP where BARKOD = 'TP901'");
    q.open();
    QVERIFY(q.next());
    QCOMPARE(q.value("TEZINA").toDouble(), 123.4);
    QCOMPARE(q.value("TEZINA_VG").toDouble(), 123.4);
    QCOMPARE(q.value("VREME").toDateTime(), kNow);
    QCOMPARE(q.value("INT_KLASA").toString(), QString()); // classes not entered
    // A new bale leaves the deletion mark null, unlike the rows of kTaken, which hold 0 or 1.
    QVERIFY(q.value("OBRISANO").isNull());
    QCOMPARE(f->cds.recordCount(), 2);
    QTRY_COMPARE(f->cxGrid1->footerValue(0).toInt(), 2);
    // Two bales of 123.4 kg each: 123.4 + 123.4 = 246.8.
    QCOMPARE(f->cxGrid1->footerValue(1).toDouble(), 246.8);

    // The same barcode again is refused before the scale is read.
    m_ui->clear();
    scan(f, "TP901");
    QCOMPARE(m_ui->texts("popup"), QStringList{"Bala je vec usla u obradu!!\n\nBarkod: TP901"});
    QCOMPARE(m_ui->calls().back().colour, kRefusalColour);
    QCOMPARE(rows(), 2);
    QTRY_VERIFY(f->cxBarkod->hasFocus());
    QCOMPARE(f->cxBarkod->text(), QString());
}

void TestTpIntake::takenBarcodeIsRefused_data()
{
    QTest::addColumn<QString>("barkod");
    QTest::newRow("a standing row") << "TP100";
    // This row is still in the table with OBRISANO = 1, and its barcode counts as used.
    QTest::newRow("a row deleted since") << "TP200";
    // TP500 is dated 28 February, outside the month of kNow, so the check must not stop at the
    // current period.
    QTest::newRow("a row of another period") << "TP500";
}

void TestTpIntake::takenBarcodeIsRefused()
{
    QFETCH(QString, barkod);
    auto *f = open();
    QVERIFY(f);
    scan(f, barkod);
    // No scale is installed: a read would have shown the port message.
    QCOMPARE(m_ui->texts(), QStringList{"Bala je vec usla u obradu!!\n\nBarkod: " + barkod});
    QCOMPARE(m_ui->calls().back().colour, kRefusalColour);
    // rows() counts only TP9 barcodes and would miss a second TP100, so the barcode itself is
    // counted here.
    QCOMPARE(m_fx->count("select count(*) from OD_OBRADA_TP where BARKOD = '" + barkod + "'"), 1);
    QCOMPARE(rows(), 0);
    QTRY_VERIFY(f->cxBarkod->hasFocus());
    QCOMPARE(f->cxBarkod->text(), QString());
}

void TestTpIntake::blanksAroundTheBarcode_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("pasted"); // typed key by key, or pasted (a tab cannot be typed into a box)
    QTest::newRow("trailing space") << "" << " " << false;
    QTest::newRow("leading space") << " " << "" << false;
    QTest::newRow("leading tab, pasted") << "\t" << "" << true;
    QTest::newRow("trailing CR LF, pasted") << "" << "\r\n" << true;
}

// The blanks a scanner or a hand adds around a barcode are no part of it: a new bale is written
// with the barcode alone, and a taken one is refused as taken.
void TestTpIntake::blanksAroundTheBarcode()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, pasted);
    // With weights coming from outside no scale is needed, and the only message left to expect is
    // the refusal.
    m_fx->db().exec("update SYSTEM_OD set EXT_MR_TEZINE = 1");
    DM_OD->cdsSystemOD.refresh();
    auto *f = open();
    QVERIFY(f);
    // The first barcode is new and the second is taken, so the same blanks are tried on both
    // paths.
    for (const QString &barkod : {QString("TP921"), QString("TP100")}) {
        QTRY_VERIFY(f->cxBarkod->hasFocus());
        if (pasted) {
            QApplication::clipboard()->setText(before + barkod + after);
            QTest::keyClick(f->cxBarkod, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(f->cxBarkod, before + barkod + after);
        }
        // Proves that the blanks did reach the box. If it had dropped them on entry, the rest
        // would pass without testing anything.
        QVERIFY(f->cxBarkod->text() != barkod);
        QTest::keyClick(f->cxBarkod, Qt::Key_Return);
    }
    QCOMPARE(m_ui->texts(), QStringList{"Bala je vec usla u obradu!!\n\nBarkod: TP100"});
    QCOMPARE(rows(), 1);
    // The text is compared here and not in SQL, where "=" can ignore trailing spaces. Only one TP9
    // row exists, so the single value is certain to be the new bale's.
    QCOMPARE(m_fx->db().scalar("select BARKOD from OD_OBRADA_TP where BARKOD like 'TP9%'").toString(),
             QString("TP921"));
    // "starting with" also counts a TP100 stored with blanks behind it, which an equality might
    // treat differently.
    QCOMPARE(m_fx->count("select count(*) from OD_OBRADA_TP where BARKOD starting with 'TP100'"), 1);
}

void TestTpIntake::weightWithoutTheScale_data()
{
    QTest::addColumn<int>("external"); // EXT_MR_TEZINE
    QTest::addColumn<double>("weight");
    QTest::addColumn<QStringList>("popups");
    QTest::newRow("weights come from outside") << 1 << 0.0 << QStringList();
    // init() leaves no reader installed, so the reading fails and the bale is stored with -1,
    // which tells it apart from the 0 of weights that come from outside.
    QTest::newRow("the scale cannot be read") << 0 << -1.0 << QStringList{kPortMessage};
}

void TestTpIntake::weightWithoutTheScale()
{
    QFETCH(int, external);
    QFETCH(double, weight);
    QFETCH(QStringList, popups);
    m_fx->db().exec(QString("update SYSTEM_OD set EXT_MR_TEZINE = %1").arg(external));
    DM_OD->cdsSystemOD.refresh();
    auto *f = open();
    QVERIFY(f);
    for (const QString &barkod : {QString("TP911"), QString("TP912")})
        scan(f, barkod);
    QStringList expected;
    // The message comes once for each bale: two port messages for the failed reading, none when
    // weights come from outside.
    for (int i = 0; i < 2; ++i)
        expected << popups;
    QCOMPARE(m_ui->texts(), expected);
    // These messages carry the notice colour, not the refusal one, because the bale is still
    // taken. With no messages the loop checks nothing.
    for (const auto &c : m_ui->calls())
        QCOMPARE(c.colour, kNoticeColour);
    // Every bale is still written, with its weight.
    QCOMPARE(rows(), 2);
    // arg() fills both places marked %1, so -1 gives "TEZINA = -1 and TEZINA_VG = -1".
    QCOMPARE(rows(QString("TEZINA = %1 and TEZINA_VG = %1").arg(weight)), 2);
    QTRY_VERIFY(f->cxBarkod->hasFocus());
}

void TestTpIntake::classIsAskedBeforeWeighing()
{
    Pty scale;
    int reads = 0;
    installScale(scale);
    // Takes the place of the reader from installScale() to count the readings, but still calls the
    // real library. The port set up there is still needed.
    setScaleReader([&reads] {
        ++reads;
        return MerenjeTezine(1, &DM_OD->SC_OD);
    });
    auto *f = open();
    QVERIFY(f);
    // The click lands near the left edge, on the box itself, since the middle of a wide check box
    // may lie beyond its text.
    QTest::mouseClick(f->cbInterneKlase, Qt::LeftButton, {}, QPoint(5, f->cbInterneKlase->height() / 2));
    QVERIFY(f->cbInterneKlase->isChecked());
    QVERIFY(f->cxIntKlasa->isVisible());
    QVERIFY(f->lblIntKlasa->isVisible());
    QCOMPARE(f->lblIntKlasa->text(), QString("Int.klasa"));

    // The click was on the check box, and scan() waits for "Bar code" to have the focus.
    f->cxBarkod->setFocus();
    scan(f, "TP921");
    // The class comes first: nothing is read or written yet.
    QTRY_VERIFY(f->cxIntKlasa->hasFocus());
    QCOMPARE(reads, 0);
    QCOMPARE(rows(), 0);
    // Typed in small letters on purpose: the box turns them into capitals, and L11 is what gets
    // stored.
    QTest::keyClicks(f->cxIntKlasa, "l11");
    QCOMPARE(f->cxIntKlasa->text(), QString("L11"));
    // The barcode is whatever stands in "Bar code" when the class is confirmed.
    QTest::keyClicks(f->cxBarkod, "A");
    QCOMPARE(f->cxBarkod->text(), QString("TP921A"));
    ScaleDriver d;
    d.run([&] { QTest::keyClick(f->cxIntKlasa, Qt::Key_Return); return 0.0; },
          [&](QDialog *) { scale.send("ST,GS,+  55.5kg\r\n"); });
    QVERIFY(d.windowSeen);
    QCOMPARE(reads, 1);
    QCOMPARE(m_ui->texts(), QStringList());
    QCOMPARE(rows(), 1);
    QCOMPARE(rows("BARKOD = 'TP921A' and INT_KLASA = 'L11' and TEZINA = 55.5"), 1);
    QCOMPARE(f->cxIntKlasa->text(), QString());
    QCOMPARE(f->cxBarkod->text(), QString());
    QTRY_VERIFY(f->cxBarkod->hasFocus());

    // Unticked, the class is hidden again and a scan weighs at once.
    QTest::mouseClick(f->cbInterneKlase, Qt::LeftButton, {}, QPoint(5, f->cbInterneKlase->height() / 2));
    QVERIFY(f->cxIntKlasa->isHidden());
    QVERIFY(f->lblIntKlasa->isHidden());
    f->cxBarkod->setFocus();
    ScaleDriver d2;
    d2.run([&] { scan(f, "TP922"); return 0.0; }, [&](QDialog *) { scale.send("ST,GS,+  60.0kg\r\n"); });
    // One reading for TP921A and one for TP922; asking for the class added none.
    QCOMPARE(reads, 2);
    QCOMPARE(rows("BARKOD = 'TP922' and TEZINA = 60"), 1);
}

void TestTpIntake::failedSaveIsSentWithTheNextSave()
{
    m_fx->db().exec("update SYSTEM_OD set EXT_MR_TEZINE = 1");
    DM_OD->cdsSystemOD.refresh();
    // From here on each insert of a bale is refused by the trigger made in init().
    m_fx->db().exec("insert into TP_KVAR values (1)");
    auto *f = open();
    QVERIFY(f);
    scan(f, "TP931");
    // The save routine's own message, then the bale's.
    const QStringList shown = m_ui->texts();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(m_ui->calls().front().kind, QString("error"));
    QVERIFY2(shown.front().startsWith("Dokument nije snimljen!! ")
                 && shown.front().contains("Upis bale nije moguc"),
             qPrintable(shown.front()));
    QCOMPARE(m_ui->texts("popup"), QStringList{kSaveFailed + QString("TP931")});
    QCOMPARE(m_ui->calls().back().colour, kRefusalColour);
    QCOMPARE(rows(), 0);
    // The bale is not in the table but waits in the data set, and the next two steps depend on
    // that.
    QCOMPARE(f->cds.recordCount(), 1); // it stays in the grid
    QTRY_VERIFY(f->cxBarkod->hasFocus());
    QCOMPARE(f->cxBarkod->text(), QString());

    // Scanned again while it waits, it is not taken twice.
    m_ui->clear();
    // The table holds no TP931 yet, so this refusal can only come from the row still waiting in
    // the screen.
    scan(f, "TP931");
    QCOMPARE(m_ui->texts(), QStringList{"Bala je vec usla u obradu!!\n\nBarkod: TP931"});
    QCOMPARE(f->cds.recordCount(), 1);

    // The next save sends both.
    m_fx->db().exec("delete from TP_KVAR");
    m_ui->clear();
    scan(f, "TP932");
    QCOMPARE(m_ui->texts(), QStringList());
    // TP931 was never scanned a third time: its waiting row went out together with TP932.
    QCOMPARE(rows(), 2);
    QCOMPARE(rows("BARKOD = 'TP931'"), 1);
    QCOMPARE(rows("BARKOD = 'TP932'"), 1);
    QCOMPARE(f->cds.recordCount(), 2);
}

void TestTpIntake::overviewOfPeriodAndExport()
{
    auto *f = open();
    QVERIFY(f);
    f->pcGlavni->setCurrentWidget(f->tsPregled);
    // The current month until "Pregled".
    QCOMPARE(f->period->od(), QDate(2026, 3, 1));
    QCOMPARE(f->period->doDatuma(), QDate(2026, 3, 31));
    QCOMPARE(f->cxButton1->text(), QString("Pregled"));
    QVERIFY(f->cxButton2->isHidden());
    QVERIFY(!f->cxButton2->isEnabled());
    QCOMPARE(f->cxButton2->text(), QString("Štampaj"));
    QVERIFY(f->cxGrid2->isEmptyTextShown());

    QTest::mouseClick(f->cxButton1, Qt::LeftButton);
    // The rows arrive after the click has returned, so the data set is read only once fetching has
    // ended.
    QTRY_VERIFY(!f->cdsPregled.isFetching());
    QStringList ids;
    for (int r = 0; r < f->cdsPregled.recordCount(); ++r)
        ids << f->cdsPregled.value(r, "ID").toString();
    // The period takes in both of its edge days whole: 1003, at 23:59:59 on 31 March, is in, while
    // 1004, one second later, and 1005, one second before 1 March, are out.
    QCOMPARE(ids, (QStringList{"1001", "1002", "1003"})); // by time, the deleted row included
    QCOMPARE(f->cxGrid2->visibleCaptions(),
        (QStringList{"Barkod", "Int. klasa", "Tezina", "Datum i vreme obrade", "Dealer"}));
    QTRY_COMPARE(f->cxGrid2->footerValue(0).toInt(), 3);
    // 10.5 + 20.25 + 1.25 = 32, so the deleted bale's weight is in the sum as well.
    QCOMPARE(f->cxGrid2->footerValue(1).toDouble(), 32.0);

    QTemporaryDir dir;
    const QString path = dir.filePath("tp.xlsx");
    // The file name has to be ready before the export is triggered, because the save dialog is
    // answered during that call.
    m_ui->answerFile(path);
    QCOMPARE(f->pmPregled->item("Export1")->text(), QString("Export u excel"));
    f->pmPregled->item("Export1")->trigger();
    QStringList dialogs;
    for (const auto &c : m_ui->calls())
        if (c.kind == "save")
            dialogs << c.caption;
    QCOMPARE(dialogs, QStringList{"Izvoz podataka u excel"});
    QVERIFY(QFile::exists(path));
    const QString python = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    QProcess p;
    p.start(python, {"-c", kReader, path});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    const QJsonArray sheet = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    // The heading and three bales make four rows; more may follow them.
    QVERIFY(sheet.size() >= 4);
    QCOMPARE(sheet[0].toArray()[0].toString(), QString("Barkod"));
    QStringList cells;
    // Column 3, the time, is left out. An empty cell comes through JSON as null and reads as an
    // empty text, which is why TP200 shows two spaces before 20.25 and one at its end.
    for (int r = 1; r <= 3; ++r)
        cells << sheet[r].toArray()[0].toString() + " " + sheet[r].toArray()[1].toString() + " "
                     + sheet[r].toArray()[2].toString() + " " + sheet[r].toArray()[4].toString();
    QCOMPARE(cells, (QStringList{"TP100 L11 10.5 Dealer A", "TP200  20.25 ", "TP300 X22 1.25 "}));
}

void TestTpIntake::scanIntoTheReadingWindow_data()
{
    QTest::addColumn<QString>("typed"); // typed into the weight box before Enter; "-" closes the window
    QTest::addColumn<double>("weight"); // 0: not written
    // The barcode begins with digits, but it must not be taken for a weight of 26.
    QTest::newRow("the next bale scanned into the box") << "26K00942" << 0.0;
    QTest::newRow("stopped with nothing read") << "" << 0.0;
    QTest::newRow("the window closed") << "-" << 0.0;
    // A comma with no digit before it is still a number: ",5" is 0.5 kg.
    QTest::newRow("a weight the operator typed") << ",5" << 0.5;
}

void TestTpIntake::scanIntoTheReadingWindow()
{
    QFETCH(QString, typed);
    QFETCH(double, weight);
    Pty scale;
    installScale(scale);
    auto *f = open();
    QVERIFY(f);
    ScaleDriver d;
    d.run([&] { scan(f, "TP941"); return 0.0; },
          [&](QDialog *w) {
              if (typed == "-") {
                  // Closes the window without Enter, as its close box would.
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
        // Not written at 0 kg: the operator is told to scan the bale again.
        QCOMPARE(m_ui->texts(), QStringList{"Težina nije očitana. Skenirajte balu ponovo."});
        QCOMPARE(m_ui->calls().back().colour, kRefusalColour);
        QCOMPARE(rows(), 0);
        // Unlike a bale whose save failed, this one leaves no row behind. If it did, scanning
        // TP941 again would be refused as already taken.
        QCOMPARE(f->cds.recordCount(), 0);
        m_ui->clear();
        ScaleDriver again;
        again.run([&] { scan(f, "TP941"); return 0.0; },
                  [&](QDialog *) { scale.send("ST,GS,+  61.5kg\r\n"); });
        // The second scan brought a real weight, so the checks below serve every data row.
        weight = 61.5;
    }
    QCOMPARE(m_ui->texts(), QStringList());
    QCOMPARE(rows(), 1);
    QCOMPARE(rows(QString("BARKOD = 'TP941' and TEZINA = %1").arg(weight)), 1);
}

void TestTpIntake::refusalAndTimeAsTheOperatorSeesThem()
{
    m_fx->db().exec("update SYSTEM_OD set EXT_MR_TEZINE = 1");
    DM_OD->cdsSystemOD.refresh();
    setProcessingClock([] { return QDateTime(QDate(2026, 12, 30), QTime(1, 59, 58)); });
    auto *f = open();
    QVERIFY(f);
    fmGlavna->resize(1600, 1000);
    scan(f, "TP951");
    // The bale's time, whole.
    const widgets::DataSetModel *m = f->cxGrid1->model();
    const QModelIndex t = m->index(0, m->columnOf("VREME"));
    QCOMPARE(t.data().toString(), QString("30.12.2026 01:59:58"));
    // The column gets its width a little later, hence the wait. It must be strictly wider than the
    // text, or the end of the time would be cut off.
    QTRY_VERIFY(f->cxGrid1->view()->columnWidth(t.column())
                > QFontMetrics(f->cxGrid1->view()->font()).horizontalAdvance(t.data().toString()));
    // The same bale again: the refusal in the real pop-up, on three lines.
    int lines = 0;
    QString shown;
    QTimer watch;
    watch.setInterval(10);
    // scan() does not return while the pop-up is open, so the window can only be looked at and
    // closed from a timer that runs meanwhile.
    connect(&watch, &QTimer::timeout, this, [&] {
        TShowMyMessageRed *w = ShowMyMessageRed;
        // Once lines is set the slot does nothing more, so the window is measured and closed a
        // single time. The pointer may still be null before the first pop-up.
        if (lines || !w || QApplication::activeModalWidget() != w || !w->isVisible())
            return;
        QLabel *l = w->cxPoruka;
        shown = l->text();
        // Whole lines that fit the label's height at its present width: with a spacing of 20, a
        // height of 60 gives 3. The text needs three, as the empty line between its two parts
        // counts.
        lines = l->heightForWidth(l->width()) / QFontMetrics(l->font()).lineSpacing();
        // Closing the window is what lets the scan() below come back.
        QTest::mouseClick(w->cxZatvori, Qt::LeftButton);
    });
    watch.start();
    // Switched on only for the second scan, the one that is refused.
    m_ui->showReal = true;
    scan(f, "TP951");
    watch.stop();
    m_ui->showReal = false;
    const QString text = "Bala je vec usla u obradu!!\n\nBarkod: TP951";
    QCOMPARE(m_ui->texts(), QStringList{text});
    QCOMPARE(shown, text);
    QVERIFY2(lines >= 3, qPrintable(QString::number(lines)));
    QTRY_VERIFY(f->cxBarkod->hasFocus());
}

QTEST_MAIN(TestTpIntake)
#include "test_tp_intake.moc"
