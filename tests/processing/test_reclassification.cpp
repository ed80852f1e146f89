// Bales given another internal class: the screen through its real modal loop, scans and class choices
// as keys, saves read back from the database, the label as a real PDF whose barcode zbarimg reads, and
// the list of reclassified bales; offscreen on a copy of the demo database.
#include "BaleRules.h"
#include "BatchRules.h"
#include "GridMenu.h"
#include "OD_DM.h"
#include "OD_OtvaranjeBatcha.h"
#include "PromenaPodatakaBale.h"
#include "OD_reklasirane_bale.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "pdfcheck.h"
#include "programfixture.h"
#include "reports/report.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "widgets/datagrid.h"
#include "VeskScreens.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using testsupport::ProgramFixture;

namespace {
// RK001 and RK004: single bales of class L11 (1) and X21 (3); RK002: one barcode on two rows (classes
// L12 and M31), the first of them 97002; RK003: a deleted bale. Growers 2 and 1 (names from the demo).
const char *kBale[] = {
    "insert into TBALA_MG (ID, BARKOD, BRBARKODA, SORTAID, KLASAID, OBRISANO, KOOPERANTID, VLAGA, PRASINA, "
    "PRIMESE, NETOMASA, DATUM_PRIJEMA) "
    "values (97001, 'RK001', 1, 1, 1, 0, 2, 15.5, 2, 0, 41.5, '2026-03-02')",
    "insert into TBALA_MG (ID, BARKOD, BRBARKODA, SORTAID, KLASAID, OBRISANO, KOOPERANTID, VLAGA, PRASINA, "
    "PRIMESE, NETOMASA, DATUM_PRIJEMA) values (97002, 'RK002', 2, 1, 2, 0, 1, 16, 1, 1, 38, '2026-03-03')",
    "insert into TBALA_MG (ID, BARKOD, BRBARKODA, SORTAID, KLASAID, OBRISANO, KOOPERANTID) values "
    "(97003, 'RK002', 3, 1, 5, 0, 1)",
    "insert into TBALA_MG (ID, BARKOD, BRBARKODA, SORTAID, KLASAID, OBRISANO, KOOPERANTID) values "
    "(97004, 'RK003', 4, 1, 1, 1, 1)",
    "insert into TBALA_MG (ID, BARKOD, BRBARKODA, SORTAID, KLASAID, OBRISANO, KOOPERANTID) values "
    "(97005, 'RK004', 5, 1, 3, 0, 1)",
};

// The clock that init() installs returns this fixed moment, so save() can compare the stored VREME
// exactly instead of within a tolerance.
const QDateTime kNow(QDate(2026, 3, 12), QTime(11, 5, 0));

// Prints the active sheet as a JSON array of rows. An empty cell becomes null and any other value
// a string, so the test compares texts only. With "python -c" the first argument after the script
// is sys.argv[1], here the workbook path.
const char *kReader = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(json.dumps([[None if c.value is None else str(c.value) for c in row] for row in ws.iter_rows()]))
)";
} // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so a test starts
// from newly inserted bales and leaves nothing for the next one. The tests copy what they want to
// check out of the screen into locals while run() holds it open, and compare after it has closed.
class TestReclassification : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installVeskScreens(); }
    void init();
    void cleanup();
    void save_data();
    void save();
    void rowChangedAfterItsSave();
    void rowWithoutNewClassRefused();
    void failedRowLeavesNoClassChanged();
    void unknownBarcode();
    void newOrderDropsUnsavedRows();
    void label_data();
    void label();
    void missingTemplatePrintsNothing();
    void listOfLiveBalesAndExport();

private:
    // Opens the screen modally as RS1 does and runs steps inside its modal loop, then closes it with
    // Esc and Yes.
    void run(const std::function<void(TfmPromenaPodataka *)> &steps);
    // True when the entry box still holds exactly the typed text after Return, blanks included;
    // false when the box does not get the focus in time or its text differs.
    static bool scanned(TfmPromenaPodataka *f, const QString &text);
    // Chooses the new class of a grid row by typing its mark into the cell, as the operator does.
    static void choose(TfmPromenaPodataka *f, int row, const QString &mark);
    // Gives the integer a query yields, not just counts: klasa() and rowChangedAfterItsSave() read
    // a class number through it.
    int count(const QString &sql) { return m_fx->count(sql); }
    int klasa(int baleId)
    {
        return count(QString("select KLASAID from TBALA_MG where ID = %1").arg(baleId));
    }

    // Members are destroyed in reverse order, so m_ui goes before the fixture if either is still
    // held at the end.
    std::unique_ptr<ProgramFixture> m_fx;
    std::unique_ptr<ScriptedInteraction> m_ui;
};

// Starts the program first and inserts the bales afterwards. RadniDir is set again for every test
// because missingTemplatePrintsNothing() points it at a temporary directory that is gone once that
// test ends.
void TestReclassification::init()
{
    testsupport::startScreenTest(m_ui, m_fx);
    for (const char *sql : kBale)
        m_fx->db().exec(sql);
    setProcessingClock([] { return kNow; });
    RadniDir = testsupport::sourceDir() + "/templates";
}

// Runs after a failed check too. The preview hooks capture locals of their test function by
// reference, so they must be dropped here: a later test that printed would otherwise write into
// variables that no longer exist.
void TestReclassification::cleanup()
{
    testsupport::closeScreens();
    setProcessingClock({});
    reports::Report::setPreviewHook({});
    testsupport::finishScreenTest(m_ui, m_fx);
}

// Blocks until the screen is closed, which is why the steps may capture the caller's locals by
// reference. If the window does not become active or the entry box gets no focus, the steps are
// skipped; the callers start their locals with values that fail the later checks, such as rows =
// -1 or snimiBefore = true.
void TestReclassification::run(const std::function<void(TfmPromenaPodataka *)> &steps)
{
    // Opened from RS1, which hands it its own rights (the administrator's here).
    auto *f = createForm<TfmPromenaPodataka>(fmGlavna);
    f->PravoInsert = f->PravoUpdate = f->PravoDelete = true; // the opener's rights
    // Must be registered before execModalAndFree(), which does not return while the screen is
    // open.
    m_ui->onModal([this, steps](QDialog *d) {
        auto *s = qobject_cast<TfmPromenaPodataka *>(d);
        if (QTest::qWaitForWindowActive(d) && QTest::qWaitFor([s] { return s->cxBarCode->hasFocus(); }))
            steps(s);
        // The label tests and newOrderDropsUnsavedRows() press "Zatvori" themselves; then there is
        // nothing left to close. Otherwise the Yes is prepared before the Esc, because the
        // question would come up inside that key click.
        if (s->isVisible()) {
            m_ui->answerYes();
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : s, Qt::Key_Escape);
        }
        return int(QDialog::Rejected);
    });
    execModalAndFree(f);
}

bool TestReclassification::scanned(TfmPromenaPodataka *f, const QString &text)
{
    // The keys are sent straight to the box, so without this wait they would arrive even when the
    // focus, and with it the selection of the old text, is not there yet.
    if (!f->cxBarCode->hasFocus() && !QTest::qWaitFor([f] { return f->cxBarCode->hasFocus(); }))
        return false;
    // The text of the last scan stays selected: the scanner's keys replace it.
    QTest::keyClicks(f->cxBarCode, text);
    QTest::keyClick(f->cxBarCode, Qt::Key_Return);
    // Also catches a lost selection: with RK001 left unselected in the box, scanning RK004 would
    // give "RK001RK004" and return false.
    return f->cxBarCode->text() == text;
}

// Reports nothing to the caller. If the grid never gets the focus the cell stays unset, and the
// test notices it only through the classes or messages it checks later.
void TestReclassification::choose(TfmPromenaPodataka *f, int row, const QString &mark)
{
    widgets::DataGrid *g = f->cxGrid2;
    g->focusCell(row, "KLASAID_NEW");
    if (!QTest::qWaitFor([g] { return g->view()->hasFocus(); }))
        return;
    // Key by key to the focused widget: the first key opens the cell's editor, which takes the rest.
    for (const QChar ch : mark)
        QTest::keyClicks(QApplication::focusWidget(), QString(ch));
    // The focus widget is asked for again, since by now it is the editor opened by the first key;
    // Return there ends the entry.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Back to the entry box for the next scan.
    f->cxBarCode->setFocus();
    // Either state lets the next scan start clean: selected text is replaced by the scanner's
    // keys, and an empty box has nothing to replace.
    if (!QTest::qWaitFor([f] { return f->cxBarCode->hasSelectedText() || f->cxBarCode->text().isEmpty(); }))
        qWarning("the entry box did not select its text");
}

// The marks stand for these class numbers, as the rows show: L12 is 2, X21 is 3, X22 is 4, M31 is
// 5 and C41 is 6; L11 is 1. Mark number r belongs to scan number r.
void TestReclassification::save_data()
{
    // Scans in order and the mark typed as each row's new class; every row is saved at once.
    QTest::addColumn<QStringList>("scans");
    QTest::addColumn<QStringList>("marks");
    QTest::addColumn<QList<int>>("bales");    // bale rows whose class is checked
    QTest::addColumn<int>("klasa");           // their class after the save
    QTest::addColumn<QString>("reklas");      // BARKOD KLASAID_OLD>KLASAID_NEW IDBALAMG of the rows, by ID
    QTest::newRow("one bale") << QStringList{"RK001"} << QStringList{"X21"} << QList<int>{97001} << 3
                              << "RK001 1>3 97001";
    // Both RK001 rows carry old class 1, not 1 and then 6, because both were scanned before
    // anything was saved. The rows are applied in order, 1>6 and then 1>4, so the bale ends with
    // 4.
    QTest::newRow("scanned twice: the later row decides")
        << QStringList{"RK001", "RK004", "RK001"} << QStringList{"C41", "M31", "X22"} << QList<int>{97001}
        << 4 << "RK001 1>6 97001, RK004 3>5 97005, RK001 1>4 97001";
    // One scan gives one row, with the class and ID of the first bale, 97002 (class 2). The save
    // still sets 97003, which had class 5, to 3 as well.
    QTest::newRow("shared barcode changes every row")
        << QStringList{"RK002"} << QStringList{"X21"} << QList<int>{97002, 97003} << 3 << "RK002 2>3 97002";
    QTest::newRow("a deleted bale is reclassified") << QStringList{"RK003"} << QStringList{"L12"}
                                                    << QList<int>{97004} << 2 << "RK003 1>2 97004";
    // The box keeps the blanks as typed, which scanned() checks, while the stored BARKOD has none.
    QTest::newRow("blanks around the barcode")
        << QStringList{" RK001 ", "RK004 "} << QStringList{"X21", "M31"} << QList<int>{97001} << 3
        << "RK001 1>3 97001, RK004 3>5 97005";
}

// Checks one save from three sides: the state of "Snimi" before, between and after, the class of
// the bales, and the TBALA_REKLAS rows with their worker and time.
void TestReclassification::save()
{
    QFETCH(QStringList, scans);
    QFETCH(QStringList, marks);
    QFETCH(QList<int>, bales);
    QFETCH(int, klasa);
    QFETCH(QString, reklas);
    bool typed = true;
    bool snimiBefore = true;
    bool snimiAfterScan = false;
    bool snimiAfterSave = true;
    QString oldShown;
    run([&](TfmPromenaPodataka *f) {
        snimiBefore = f->cxSnimi->isEnabled();
        // After one failed scan the remaining ones are not tried, so typed stays false.
        for (const QString &s : scans)
            typed = typed && scanned(f, s);
        snimiAfterScan = f->cxSnimi->isEnabled();
        widgets::DataGrid *g = f->cxGrid2;
        // Reads the displayed text of the cell rather than the dataset value.
        oldShown = g->model()->index(0, g->model()->columnOf("KLASAID_OLD")).data().toString();
        for (int r = 0; r < marks.size(); ++r)
            choose(f, r, marks[r]);
        QTest::mouseClick(f->cxSnimi, Qt::LeftButton);
        snimiAfterSave = f->cxSnimi->isEnabled();
    });
    QVERIFY(typed);
    QVERIFY(!snimiBefore);
    QVERIFY(snimiAfterScan);
    QVERIFY(!snimiAfterSave);
    QCOMPARE(m_ui->texts("information"), QStringList());
    QVERIFY(!oldShown.isEmpty()); // the class shows as its mark
    // The fetched column klasa hides the member function of the same name, hence this->.
    for (int id : bales)
        QCOMPARE(this->klasa(id), klasa);
    QStringList rows;
    // Order by ID gives the order in which the rows were written, which the expected text relies
    // on.
    dbaccess::Query q(m_fx->db().connection(),
        "select BARKOD, KLASAID_OLD, KLASAID_NEW, IDBALAMG, SIFRA_RADNIKA, VREME from TBALA_REKLAS "
        "order by ID");
    q.open();
    while (q.next()) {
        rows << QString("%1 %2>%3 %4").arg(q.value(0).toString(), q.value(1).toString(),
                                           q.value(2).toString(),
                                           q.value(3).toString());
        QCOMPARE(q.value(4).toInt(), Korisnik->SifraRadnika);
        QCOMPARE(q.value(5).toDateTime(), kNow);
    }
    QCOMPARE(rows.join(", "), reklas);
}

// The first save takes bale 97001 from 1 to 3. The edit to C41 then changes only the grid row and
// leaves "Snimi" disabled until RK004 is scanned. The second save stores 6 in the RK001 row of
// TBALA_REKLAS, but the bale itself stays at 3, while 97005 goes from 3 to 2.
void TestReclassification::rowChangedAfterItsSave()
{
    bool snimiAfterEdit = true;
    bool typed = false;
    run([&](TfmPromenaPodataka *f) {
        typed = scanned(f, "RK001");
        choose(f, 0, "X21");
        QTest::mouseClick(f->cxSnimi, Qt::LeftButton);
        // The saved row gets another class; "Snimi" waits for the next scan.
        choose(f, 0, "C41");
        snimiAfterEdit = f->cxSnimi->isEnabled();
        typed = typed && scanned(f, "RK004");
        choose(f, 1, "L12");
        QTest::mouseClick(f->cxSnimi, Qt::LeftButton);
    });
    QVERIFY(typed);
    QVERIFY(!snimiAfterEdit);
    QCOMPARE(m_ui->texts("information"), QStringList());
    QCOMPARE(m_ui->texts("popup"), QStringList());
    QCOMPARE(count("select KLASAID_NEW from TBALA_REKLAS where BARKOD = 'RK001'"), 6);
    QCOMPARE(klasa(97001), 3); // the bale keeps the class of the first save
    QCOMPARE(klasa(97005), 2);
}

// The complete row comes first and the incomplete one second, so the test shows that a refusal
// holds back the good row too: nothing is stored, both rows stay pending and "Snimi" stays enabled
// for another try.
void TestReclassification::rowWithoutNewClassRefused()
{
    bool snimiAfter = false;
    int pending = 0;
    run([&](TfmPromenaPodataka *f) {
        scanned(f, "RK004");
        scanned(f, "RK001");
        choose(f, 0, "M31"); // RK001 has none
        QTest::mouseClick(f->cxSnimi, Qt::LeftButton);
        snimiAfter = f->cxSnimi->isEnabled();
        pending = f->cdsReklas.changeCount();
    });
    QCOMPARE(m_ui->texts("information"), QStringList{missingNewClassText("RK001")});
    QVERIFY(snimiAfter);
    QCOMPARE(pending, 2);
    QCOMPARE(count("select count(*) from TBALA_REKLAS"), 0);
    QCOMPARE(klasa(97005), 3);
    QCOMPARE(klasa(97001), 1);
}

// The second row's write fails (a trigger's refusal, as a full disk would): neither row nor either
// bale's new class is on the server, the rows stay for the next try, and that try writes both.
void TestReclassification::failedRowLeavesNoClassChanged()
{
    // The program attaches after the trigger is there.
    m_fx.reset();
    // This fixture replaces the one from init(), so the bales have to be inserted again. The
    // prepare step runs on the bare database, before the program attaches.
    ProgramFixture::Options o;
    o.prepare = [](testsupport::TestDb &db) {
        for (const char *sql : kBale)
            db.exec(sql);
        db.exec("create exception E_REKLAS 'reklasiranje odbijeno'");
        // Refuses RK004 only while bale 97099 exists. Deleting that one row later lifts the
        // refusal without touching the trigger while the program is connected.
        db.exec("create trigger T_REKLAS_ODBIJ for TBALA_REKLAS before insert as begin "
                "if (new.BARKOD = 'RK004' and exists (select 1 from TBALA_MG where ID = 97099)) "
                "then exception E_REKLAS; end");
        db.exec("insert into TBALA_MG (ID, BARKOD, OBRISANO) values (97099, 'RK-ODBIJ', 1)");
    };
    m_fx = std::make_unique<ProgramFixture>(o);
    bool firstRefused = false;
    int classesAfterRefusal = -1;
    run([&](TfmPromenaPodataka *f) {
        // A QVERIFY inside the steps leaves only the lambda: the failure is recorded, run() still
        // closes the screen, and the checks after run() are still made.
        QVERIFY(scanned(f, "RK001"));
        QVERIFY(scanned(f, "RK004"));
        choose(f, 0, "X21");
        choose(f, 1, "M31");
        // Drops the earlier messages, so what is read next comes from this save alone.
        m_ui->clear();
        QTest::mouseClick(f->cxSnimi, Qt::LeftButton);
        firstRefused = m_ui->texts().contains("Greska prilikom SNIMANJA novih podataka!!");
        // Adds the bales whose class changed to the rows logged, so 0 means that both tables are
        // untouched. If only RK001 had been kept, the sum would be 1 + 1 = 2.
        classesAfterRefusal = count("select count(*) from TBALA_MG where (ID = 97001 and KLASAID <> 1) "
                                    "or (ID = 97005 and KLASAID <> 3)")
            + count("select count(*) from TBALA_REKLAS");
        QVERIFY(f->cxSnimi->isEnabled());
        m_fx->db().exec("delete from TBALA_MG where ID = 97099");
        m_ui->clear();
        // The same two rows are saved again without a new scan or choice, which proves that the
        // refused try left them pending.
        QTest::mouseClick(f->cxSnimi, Qt::LeftButton);
        QVERIFY2(m_ui->texts().isEmpty(), qPrintable(m_ui->texts().join("; ")));
    });
    QVERIFY(firstRefused);
    QCOMPARE(classesAfterRefusal, 0);
    QCOMPARE(klasa(97001), 3);
    QCOMPARE(klasa(97005), 5);
    QCOMPARE(count("select count(*) from TBALA_REKLAS"), 2);
}

// An unknown barcode adds no row and gives a popup in the notice colour; the text stays in the
// box, where the operator can see what was read.
void TestReclassification::unknownBarcode()
{
    int rows = -1;
    QString box;
    run([&](TfmPromenaPodataka *f) {
        scanned(f, "NEMA01");
        rows = f->cdsReklas.recordCount();
        box = f->cxBarCode->text();
    });
    QCOMPARE(m_ui->texts("popup"), QStringList{"Ne postoji bala sa barkodom: NEMA01 !!"});
    // The comparison above has established that there is exactly one popup, so this loop cannot
    // pass by finding none.
    for (const auto &c : m_ui->calls())
        if (c.kind == "popup")
            QCOMPARE(c.colour, kNoticeColour);
    QCOMPARE(rows, 0);
    QCOMPARE(box, QString("NEMA01"));
}

// "Novi nalog" empties the grid without writing: no log row appears and the bale keeps class 1.
// "Snimi" is expected to remain enabled afterwards.
void TestReclassification::newOrderDropsUnsavedRows()
{
    int rows = -1;
    bool snimi = false;
    run([&](TfmPromenaPodataka *f) {
        scanned(f, "RK001");
        choose(f, 0, "X21");
        QTest::mouseClick(f->cxButton1, Qt::LeftButton); // "Novi nalog"
        rows = f->cdsReklas.recordCount();
        snimi = f->cxSnimi->isEnabled();
        QTest::mouseClick(f->cxButton2, Qt::LeftButton); // "Zatvori"
    });
    QCOMPARE(rows, 0);
    QVERIFY(snimi);
    QCOMPARE(count("select count(*) from TBALA_REKLAS"), 0);
    QCOMPARE(klasa(97001), 1);
}

// The flag follows PRIMESE of the bale: 0 for RK001, and 1 for 97002, the first row of RK002.
void TestReclassification::label_data()
{
    QTest::addColumn<QString>("barkod");
    QTest::addColumn<bool>("primese");
    QTest::newRow("no foreign matter") << "RK001" << false;
    QTest::newRow("foreign matter marks") << "RK002" << true;
}

void TestReclassification::label()
{
    QFETCH(QString, barkod);
    QFETCH(bool, primese);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("nalepnica.pdf");
    int previews = 0;
    bool noDialog = false;
    // Stands in for the preview window: it counts the call, notes whether the report would ask for
    // a print dialog, and writes the PDF that is examined after the screen closes.
    reports::Report::setPreviewHook([&](reports::Report &r) {
        ++previews;
        noDialog = !r.showPrintDialog();
        return r.exportPdf(pdf);
    });
    run([&](TfmPromenaPodataka *f) {
        scanned(f, barkod);
        choose(f, 0, "X21");
        // Before "Snimi" the label shows the bale as stored.
        QTest::mouseClick(f->cxButton3, Qt::LeftButton);
        f->cxButton2->click();
    });
    QCOMPARE(previews, 1);
    QVERIFY(noDialog);
    QCOMPARE(m_ui->texts("information"), QStringList());
    const QStringList codes = testsupport::decodeBarcodes(pdf);
    // Compared as a set, because the same code may be read more than once from the page; any other
    // code makes the test fail.
    const QSet<QString> read(codes.begin(), codes.end());
    QVERIFY2(!codes.isEmpty() && read == QSet<QString>{barkod}, qPrintable(codes.join(",")));
    const QString text = testsupport::pdfText(pdf);
    // The label must carry the stored class, L11 for RK001 and L12 for RK002, and not the X21 that
    // was chosen but not saved.
    QVERIFY2(text.contains(barkod == "RK001" ? "L11" : "L12"), qPrintable(text));
    QVERIFY2(!text.contains("X21"), qPrintable(text));
    QCOMPARE(text.count(QChar(0x25B2)), primese ? 2 : 0); // the two marks
}

void TestReclassification::missingTemplatePrintsNothing()
{
    QTemporaryDir dir;
    // The directory is empty, so no report template can be found in it.
    RadniDir = dir.path();
    int previews = 0;
    reports::Report::setPreviewHook([&](reports::Report &) { return ++previews > 0; });
    run([&](TfmPromenaPodataka *f) {
        scanned(f, "RK001");
        QTest::mouseClick(f->cxButton3, Qt::LeftButton);
        f->cxButton2->click();
    });
    QCOMPARE(previews, 0);
    QStringList said;
    // The screen itself is opened modally by run(), so calls of that kind are left out; whatever
    // remains would be a message to the operator, and none is expected.
    for (const auto &c : m_ui->calls())
        if (c.kind != "modal")
            said << c.text;
    QCOMPARE(said, QStringList());
}

// Reclassifies four barcodes, then opens the list from the main window's action and follows the
// same rows through dataset, grid, footer and exported workbook.
void TestReclassification::listOfLiveBalesAndExport()
{
    run([&](TfmPromenaPodataka *f) {
        for (const char *s : {"RK001", "RK002", "RK003", "RK004"})
            scanned(f, s);
        for (const auto &[row, mark] : std::vector<std::pair<int, QString>>{
                 {0, "X21"}, {1, "M31"}, {2, "X22"}, {3, "L11"}})
            choose(f, row, mark);
        QTest::mouseClick(f->cxSnimi, Qt::LeftButton);
    });
    QCOMPARE(count("select count(*) from TBALA_REKLAS"), 4);
    fmGlavna->action("dxBarButton4Click")->trigger();
    const QList<QMdiSubWindow *> subs = fmGlavna->mdiArea()->subWindowList();
    QCOMPARE(subs.size(), 1);
    auto *l = qobject_cast<TfrmReklasiraneBale *>(subs.front()->widget());
    QVERIFY(l);
    QCOMPARE(l->windowTitle(), QString("Reklasirane bale"));
    QVERIFY(!l->btnStampa->isEnabled());
    QVERIFY(l->grdPregled->isEmptyTextShown());
    QTest::mouseClick(l->btnPregled, Qt::LeftButton);
    // The list is fetched in the background, so its rows may be read only once the fetch has
    // ended.
    QTRY_VERIFY(!l->cdsPregled.isFetching());
    // Live bales only (RK003 is deleted), ordered by grower name; RK002's two rows both join.
    const QString first
        = m_fx->db().scalar("select min(KOMITENT) from TBLKOMITENTI where SIFRA_KOMITENTA in (1, 2)")
                              .toString();
    QStringList rows;
    for (int r = 0; r < l->cdsPregled.recordCount(); ++r)
        rows << l->cdsPregled.value(r, "BARKOD").toString() + " "
                    + l->cdsPregled.value(r, "KLASA_OLD").toString() + ">"
                    + l->cdsPregled.value(r, "KLASA_NEW").toString();
    // Four rows were logged; RK003 drops out and RK002 matches bales 97002 and 97003, so 1 + 2 + 1
    // = 4.
    QCOMPARE(rows.size(), 4);
    QCOMPARE(l->cdsPregled.value(0, "KOMITENT").toString(), first);
    // Sorted before comparing, as the rows of one grower have no order this test relies on. Both
    // RK002 rows read L12>M31 because the classes come from the logged row, although 97003 itself
    // had M31 before.
    QStringList sorted = rows;
    sorted.sort();
    QCOMPARE(sorted, (QStringList{"RK001 L11>X21", "RK002 L12>M31", "RK002 L12>M31", "RK004 X21>L11"}));
    QCOMPARE(l->grdPregled->visibleCaptions(),
        (QStringList{"Sifra kooperanta", "Kooperant", "Barkod", "Stara interna klasa", "Nova interna klasa",
                     "Vlaga %", "Prasina %", "Vreme reklasa"}));
    QTRY_COMPARE(l->grdPregled->footerValue(0).toInt(), 4);

    QTemporaryDir dir;
    const QString path = dir.filePath("reklasirane.xlsx");
    // The file name has to be ready before the export is triggered, since the export asks for it
    // while it runs.
    m_ui->answerFile(path);
    l->pmExport->item("Excel1")->trigger();
    const QString python = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    QProcess p;
    p.start(python, {"-c", kReader, path});
    // Also false when the interpreter could not be started at all.
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    const QJsonArray sheet = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    // One caption row and four bales; more rows are allowed. Column 2 is then the third caption,
    // "Barkod", and column 1 the grower.
    QVERIFY(sheet.size() >= 5);
    QCOMPARE(sheet[0].toArray()[2].toString(), QString("Barkod"));
    QCOMPARE(sheet[1].toArray()[1].toString(), first);
}

// The class with Q_OBJECT is declared in this .cpp, so its moc output has to be included here,
// after the class.
QTEST_MAIN(TestReclassification)
#include "test_reclassification.moc"
