// The RS2 press screen opened from the menu through its real modal loop, offscreen on a copy of the demo
// database: cases started and printed from the keyboard, the case label as a real PDF read back with
// pdftotext and zbarimg, the internal sticker on a printer of the test's own, the day's receipt and the
// case read back from the database, corrections, the overview's prints, delete and the maintenance
// command. Demo grade 1 (VAL1, SB0001) labels at batch status 30, net 200, tare 15; demo batch 1
// (number 1) is put in status 30; the active label set-up is crop 2026.
#include "CaseRules.h"
#include "GridMenu.h"
#include "OD_DM.h"
#include "OD_ObradaDuvanaPressa2.h"
#include "OD_OtvaranjeBatcha.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "pdfcheck.h"
#include "programfixture.h"
#include "reports/report.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "widgets/datagrid.h"
#include "widgets/dbeditors.h"
#include "VeskScreens.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using dbaccess::Value;
using testsupport::ProgramFixture;

namespace {
// The moment the screen takes as now, handed to the processing clock in init(). The expectations
// follow from it: 2026/03/12 on the label, DATUMDPO 2026-03-12 on the receipt, and DATUM and
// DATE_CHANGE equal to it to the second.
const QDateTime kNow(QDate(2026, 3, 12), QTime(11, 5, 0));
// Barcode 1 and 2 of the demo grade with the digits the fixture gives its parts.
const QString kBarcode1 = "2022013811482026200000";
// After the supplier digits 86000011 come the date 20260312 and the case number 1 followed by 00.
// That makes 30 digits, an even count, so the code goes out without a padding zero. A case 3 dated
// 11 March ends in 20260311 and 0000000000300 instead.
const QString kBarcode2 = "386000011202603120000000000100";

// A case stored by another workstation (net 200, tare 15, grade entry 1's mark).
QString storedCase(int barkod, int caseNo, const QString &grade, const QString &datum,
                   const QString &datumEtikete)
{
    // The ID is fixed at 9001, so a second stored case needs another ID put in its place. The
    // internal barcode comes from barkod and not from the case number: barkod 7 with case number 3
    // gives 26K00007. Only the case row is written, no receipt line or item row, so the case
    // counts as not yet booked.
    return QString("insert into OD_OBRADA_GP (ID, BARKOD, INT_BARKOD, CASE_NO, GRADE, CROP, DELETED, "
                   "DATUM, DATUM_ETIKETE, NETO, TARA, BRUTO, IDOZBLENDA, BLOKIRAJ) values (9001, %1, '%2', "
                   "%3, '%4', 2026, 0, '%5', '%6', 200, 15, 215, 1, 1)")
        .arg(barkod)
        .arg(internalBarcode(2026, barkod))
        .arg(caseNo)
        .arg(grade, datum, datumEtikete);
}

// The plant's label printer: each print becomes a PDF file; the dialog is never expected.
class StickerPrinter : public testsupport::PdfPrinters
{
public:
    // The files land in dir, so the caller declares its temporary directory before this object and
    // reads them while both exist.
    explicit StickerPrinter(const QString &dir) : PdfPrinters(dir, "Zebra-Presa", "nalepnica") {}
};
} // namespace

// Each test prepares rows, drives the screen in run() and then checks what it copied out, the
// database and the PDFs. A QVERIFY or QCOMPARE that fails inside the steps leaves only that
// lambda: the press is still closed and the checks after run() still execute. Values read in the
// steps therefore go into locals declared outside them.
class TestPress : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first init() builds a program fixture.
    void initTestCase() { installVeskScreens(); }
    void init();
    void cleanup();
    void caseFromTheKeyboard_data();
    void caseFromTheKeyboard();
    void typedOverWeightsReplaceThem_data();
    void typedOverWeightsReplaceThem();
    void reprintOfAReceivedCorrection_data();
    void reprintOfAReceivedCorrection();
    void overviewPrintNeitherSavesNorBooks();
    void typedGradeRenumbersAndResetsWeights();
    void deletedNewestCaseGivesItsNumberAgain();
    void replacementOfADeletedCaseIsBooked();
    void updateBarkodovaOnAnEmptyListChangesNothing();
    void internalStickerGoesToThePrinter();
    void labelSaysWhichBarcodeCannotBePrinted_data();
    void labelSaysWhichBarcodeCannotBePrinted();
    void demoLabelsDecodeCompletely();

private:
    // Opens the press from the menu and runs steps inside its modal loop; closes it afterwards.
    void run(const std::function<void(TODObradaPressa2 *)> &steps);
    // The key goes to whichever widget has the focus, as at a real keyboard, so a wrong Enter
    // order shows up as a key landing in the wrong editor. Wait with focused() first where the
    // target matters.
    static void key(int k) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(k)); }
    // Types into the focused editor what replaces its text, then Enter.
    static void type(const QString &text)
    {
        // Selecting the text here makes the helper independent of whether the editor selects its
        // text on focus. typedOverWeightsReplaceThem tests that selection and so must not type
        // through this helper.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    // Processes events until the widget has the focus and gives false when qWaitFor's default
    // timeout runs out, so callers wrap it in QVERIFY.
    static bool focused(QWidget *w) { return QTest::qWaitFor([w] { return w->hasFocus(); }); }
    // Shows the overview page and loads its list. The list arrives in the background, so reading
    // recordCount() before isFetching() turns false could see only part of it. A timeout only
    // warns; the caller's own check of the rows then fails.
    static void pregled(TODObradaPressa2 *f)
    {
        f->pcGlavni->setCurrentIndex(1);
        QTest::mouseClick(f->cxPregled, Qt::LeftButton);
        if (!QTest::qWaitFor([f] { return !f->cdsPregled.isFetching(); }))
            qWarning("the period list is still arriving");
    }
    // Puts a recorder in place of the preview: it counts the label, notes its copies and whether
    // it wanted the print dialog, and writes the PDF. Every label goes to the same path, so after
    // several prints the file holds the last one. Tests that need each label install a hook of
    // their own with numbered files.
    void previewTo(const QString &pdf)
    {
        reports::Report::setPreviewHook([this, pdf](reports::Report &r) {
            ++m_previews;
            m_copies << r.copies();
            m_dialog = m_dialog || r.showPrintDialog();
            return r.exportPdf(pdf);
        });
    }
    Value scalar(const QString &sql) { return m_fx->db().scalar(sql); }
    int count(const QString &sql) { return m_fx->count(sql); }

    // Made new in init() and taken down in cleanup() for every data row, so database changes and
    // recorded messages do not pass from one row to the next.
    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
    // Labels that reached the hook of previewTo(). It stays 0 in tests that install their own
    // hook.
    int m_previews = 0;
    // One entry per label, in print order.
    QList<int> m_copies;
    // Stays true once one label has asked for the print dialog.
    bool m_dialog = false;
};

// Runs before every data row. The database is prepared first, through the fixture's options;
// updates a test makes itself must come before run(), so that the press opens on them.
void TestPress::init()
{
    ProgramFixture::Options o;
    // The demo labels' test prints the label set-up as the demo database holds it.
    const bool demoCodes = QByteArray(QTest::currentTestFunction()).startsWith("demoLabels");
    // Captured by value because the options keep the lambda and the fixture calls it later.
    o.prepare = [demoCodes](testsupport::TestDb &db) {
        // The crop gives the internal barcodes their 26 and matches the CROP of storedCase(), so
        // stored and new cases share one number sequence.
        db.exec("update OD_ETIKETE_GP set BERBA = 2026 where AKTIVAN = 1");
        if (!demoCodes) {
            // Every grade gets the same codes, so kBarcode1 and kBarcode2 hold whichever grade a
            // case has.
            db.exec("update OD_ETIKETE_GP set BC_ORIGIN = '38', SUPPLIER = '86000011' where AKTIVAN = 1");
            db.exec("update OD_LIST set BC_TYPE = '01', BC_GRADE = '11', BC_PACK_TYPE = '48'");
        }
        // Status 30 is what makes the press take batch 1 as the one being packed. With 20 the case
        // gets batch number 0 and a popup says that no batch is packed.
        db.exec("update MG_ZG set STATUS = 30 where ID = 1");
    };
    testsupport::startScreenTest(m_ui, m_fx, o);
    // Set before a test opens the press, so that a case started there already has the fixed time.
    setProcessingClock([] { return kNow; });
    RadniDir = testsupport::sourceDir() + "/templates";
    // Qt Test uses one TestPress object for all functions and rows, so the counts of the previous
    // row would otherwise carry over.
    m_previews = 0;
    m_copies.clear();
    m_dialog = false;
}

// Runs after a failed test too. The hook goes first because it may refer to locals of the test
// function, such as its list of PDFs, which no longer exist by now.
void TestPress::cleanup()
{
    reports::Report::setPreviewHook({});
    setProcessingClock({});
    testsupport::finishScreenTest(m_ui, m_fx);
}

// The handler given to onModal() is called from inside the press's modal loop, and trigger()
// returns only once the dialog has closed. The steps have therefore finished when run() returns,
// which is why callers may capture locals by reference.
void TestPress::run(const std::function<void(TODObradaPressa2 *)> &steps)
{
    bool ran = false;
    m_ui->onModal([&](QDialog *d) {
        auto *f = qobject_cast<TODObradaPressa2 *>(d);
        // Another dialog, or a press whose window does not become active, skips the steps and
        // leaves ran false. Activation matters because the focus, and with it key(), depends on
        // the active window.
        if (f && QTest::qWaitForWindowActive(f)) {
            // Set before the steps, so that a check failing inside them is reported as itself and
            // not also as a press that did not open.
            ran = true;
            steps(f);
        }
        // Steps may have closed the dialog already. If not, it is closed here, or the modal loop
        // would keep trigger() from returning.
        if (d->isVisible()) {
            // The answer is queued before reject(), since the question about unsaved data comes up
            // while the dialog is closing.
            if (f && f->hasUnsavedChanges())
                m_ui->answerYes(); // the case started after the last print is dropped
            d->reject();
        }
        return int(QDialog::Rejected);
    });
    fmGlavna->action("ObradaPressa2Click")->trigger();
    // A failure here marks the test as failed but returns only from run(), so the caller's
    // remaining checks still execute.
    QVERIFY(ran);
}

void TestPress::caseFromTheKeyboard_data()
{
    // With 1 the label carries barcodes 1 and 2 beside the internal one; with 0 only the internal
    // one is drawn.
    QTest::addColumn<int>("stampaBarkoda");
    QTest::addColumn<QString>("kopije");
    QTest::addColumn<int>("copies");
    QTest::addColumn<int>("batchStatus");  // of demo batch 1
    // Listed in sorted order, the order in which decodeBarcodes() gives them.
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("barcodes printed, two copies") << 1 << "2" << 2 << 30
                                                  << QStringList{kBarcode1, "26K00001", kBarcode2};
    // A copies field that holds no number, here the word "dva", must print one copy.
    QTest::newRow("barcodes hidden, copies of a text") << 0 << "dva" << 1 << 30 << QStringList{"26K00001"};
    QTest::newRow("no batch being packed") << 1 << "1" << 1 << 20
                                           << QStringList{kBarcode1, "26K00001", kBarcode2};
}

// Follows one case through the whole chain: typed on the screen, saved, booked on the day's
// receipt and printed. The grade gives net 200; a typed tare of 14.5 must give gross 214.5 in the
// database and 214,5 on the label.
void TestPress::caseFromTheKeyboard()
{
    QFETCH(int, stampaBarkoda);
    QFETCH(QString, kopije);
    QFETCH(int, copies);
    QFETCH(int, batchStatus);
    QFETCH(QStringList, codes);
    // Both updates come before run(), so the press reads them when it opens.
    m_fx->db().exec(QString("update OD_LIST set STAMPA_BARKODA = %1").arg(stampaBarkoda));
    m_fx->db().exec(QString("update MG_ZG set STATUS = %1 where ID = 1").arg(batchStatus));
    QTemporaryDir dir;
    const QString pdf = dir.filePath("etiketa.pdf");
    previewTo(pdf);
    QStringList order;
    bool snimiHidden = false;
    int nextBarkod = 0;
    QString batchNo;
    run([&](TODObradaPressa2 *f) {
        // The copies editor is on the overview page, and a widget on a hidden page cannot take the
        // focus. The test returns to page 0 before it starts the case.
        f->pcGlavni->setCurrentIndex(1);
        f->edtKopija->setFocus();
        QVERIFY(focused(f->edtKopija));
        QTest::keyClick(f->edtKopija, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(f->edtKopija, kopije);
        f->pcGlavni->setCurrentIndex(0);
        f->cxCaseNo->setFocus();
        QVERIFY(focused(f->cxCaseNo));
        key(Qt::Key_F2);
        QCOMPARE(f->cxBarcode->text(), QString("1"));
        batchNo = f->cxDBTextEdit1->text();
        // For a new case the save button is hidden yet enabled; a correction shows it, as
        // reprintOfAReceivedCorrection checks.
        snimiHidden = !f->btSnimi->isVisible() && f->btSnimi->isEnabled();
        // The walk starts from a known editor, wherever F2 has left the focus.
        f->cxCaseNo->setFocus();
        QVERIFY(focused(f->cxCaseNo));
        // Enter walks the order; the tare is typed on the way.
        for (QWidget *w : {static_cast<QWidget *>(f->cxCaseNo), static_cast<QWidget *>(f->cxDate),
                           static_cast<QWidget *>(f->cxGross)}) {
            // Each name is noted before its focus check, so when the walk stops early the
            // comparison after run() shows how far it got.
            order << w->objectName();
            QVERIFY(focused(w));
            key(Qt::Key_Return);
        }
        QVERIFY(focused(f->cxTare));
        order << "cxTare";
        type("14.5");
        QVERIFY(focused(f->cxNeto));
        order << "cxNeto";
        key(Qt::Key_Return);
        QVERIFY(focused(f->btStampaj));
        order << "btStampaj";
        key(Qt::Key_Return); // presses "Štampa GP "
        QTRY_COMPARE(m_previews, 1);
        // Read after the print, when the screen has already gone on to the next case: 2, while the
        // saved one is 1.
        nextBarkod = f->cdsObrada.field("BARKOD").asInt();
    });
    QCOMPARE(order, (QStringList{"cxCaseNo", "cxDate", "cxGross", "cxTare", "cxNeto", "btStampaj"}));
    QVERIFY(snimiHidden);
    QCOMPARE(batchNo, batchStatus == 30 ? QString("1") : QString("0"));
    const QStringList popups = m_ui->texts("popup");
    QCOMPARE(popups.contains(kNoPackedBatchText), batchStatus != 30);
    // The case as saved, its item row and its receipt line.
    QCOMPARE(count("select count(*) from OD_OBRADA_GP"), 1);
    // One joined string compares the numbers, the grade and the batch at once. In the row without
    // a packed batch it ends in 0.
    QCOMPARE(scalar("select INT_BARKOD || ' ' || BARKOD || ' ' || CASE_NO || ' ' || GRADE || ' ' "
                    "|| BATCH_NO from OD_OBRADA_GP").toString(),
             QString("26K00001 1 1 VAL1 %1").arg(batchNo));
    QCOMPARE(scalar("select TARA from OD_OBRADA_GP").toDouble(), 14.5);
    QCOMPARE(scalar("select BRUTO from OD_OBRADA_GP").toDouble(), 214.5);
    QCOMPARE(scalar("select BLOKIRAJ from OD_OBRADA_GP").toInt(), 1);
    QCOMPARE(scalar("select DATUM from OD_OBRADA_GP").toDateTime(), kNow);
    QCOMPARE(scalar("select SIFRA_RADNIKA from OD_OBRADA_GP").toInt(), Korisnik->SifraRadnika);
    QCOMPARE(count("select count(*) from MG_ZG where SIFRA_MAGACINA = 11 and SIFRA_DOKUMENTA = 6002 "
                   "and DATUMDPO = '2026-03-12'"), 1);
    // Follows the booking from the receipt line to the item row and through KUTIJAID to the case,
    // so a broken link at any step gives 0. The booked quantity is the net 200, not the gross
    // 214.5.
    QCOMPARE(count("select count(*) from MG_STAV s join MG_ZG z on z.ID = s.IDZG join TBALA_MG b on "
                   "b.ID = s.IDBALAMG join OD_OBRADA_GP g on g.ID = b.KUTIJAID "
                   "where z.SIFRA_DOKUMENTA = 6002 "
                   "and s.BARKOD = '26K00001' and b.BARKOD = '26K00001' and s.ULAZ_KOL_ALT = 200"), 1);
    // The next case is started, not saved.
    QCOMPARE(nextBarkod, 2);
    QCOMPARE(m_copies, QList<int>{copies});
    QVERIFY(!m_dialog);
    QCOMPARE(testsupport::decodeBarcodes(pdf), codes);
    // The numbers on the label have a decimal comma although the database holds 214.5 and 14.5.
    const QString text = testsupport::pdfText(pdf);
    for (const char *s : {"2026/03/12", "SB0001", "VAL1", "MOPI0001", "214,5", "14,5", "SERBIA"})
        QVERIFY2(text.contains(s), qPrintable(s + QString(" in ") + text));
}

// The Enter order gives the tare and the net the focus with their text selected: what the operator
// types replaces the grade's weight (no Ctrl+A), in the case, the receipt line and the label.
void TestPress::typedOverWeightsReplaceThem_data()
{
    QTest::addColumn<QString>("tare");  // typed at "Tare kg", empty: only Enter
    QTest::addColumn<QString>("neto");  // typed at "Net kg"
    QTest::addColumn<double>("tara");
    QTest::addColumn<double>("netoStored");
    QTest::addColumn<QString>("onLabel");
    QTest::newRow("tare 16 over 15") << "16" << "" << 16.0 << 200.0 << "216,0";
    // Here the label is searched for the net itself. The gross, 15 + 198 = 213, is checked in the
    // database.
    QTest::newRow("net 198 over 200") << "" << "198" << 15.0 << 198.0 << "198,0";
    // Typed with a decimal comma, while caseFromTheKeyboard types a point; both must be read as
    // decimals. 14.5 + 199.5 gives the gross 214,0.
    QTest::newRow("both, decimals") << "14,5" << "199,5" << 14.5 << 199.5 << "214,0";
}

void TestPress::typedOverWeightsReplaceThem()
{
    QFETCH(QString, tare);
    QFETCH(QString, neto);
    QFETCH(double, tara);
    QFETCH(double, netoStored);
    QFETCH(QString, onLabel);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("etiketa.pdf");
    previewTo(pdf);
    run([&](TODObradaPressa2 *f) {
        f->cxCaseNo->setFocus();
        QVERIFY(focused(f->cxCaseNo));
        key(Qt::Key_F2);
        f->cxCaseNo->setFocus();
        QVERIFY(focused(f->cxCaseNo));
        for (int i = 0; i < 3; ++i)
            key(Qt::Key_Return); // "Case No.", "Packing date", "Gross kg"
        // Tare before net, as the Enter order visits them. The loop would wait in vain for the
        // focus if the pairs were swapped.
        for (auto [w, typed] : {std::pair{f->cxTare, tare}, std::pair{f->cxNeto, neto}}) {
            QVERIFY(focused(w));
            // The whole text must be selected at this moment: the keys that follow replace only
            // what is selected.
            QCOMPARE(w->selectedText(), w->text());
            QTest::keyClicks(w, typed);
            key(Qt::Key_Return);
        }
        QVERIFY(focused(f->btStampaj));
        key(Qt::Key_Return);
        QTRY_COMPARE(m_previews, 1);
    });
    QCOMPARE(scalar("select TARA from OD_OBRADA_GP").toDouble(), tara);
    QCOMPARE(scalar("select NETO from OD_OBRADA_GP").toDouble(), netoStored);
    QCOMPARE(scalar("select BRUTO from OD_OBRADA_GP").toDouble(), tara + netoStored);
    // The receipt must carry the typed net, not the 200 that the grade gave.
    QCOMPARE(scalar("select s.ULAZ_KOL_ALT from MG_STAV s join MG_ZG z on z.ID = s.IDZG "
                    "where z.SIFRA_DOKUMENTA = 6002").toDouble(), netoStored);
    const QString text = testsupport::pdfText(pdf);
    QVERIFY2(text.contains(onLabel), qPrintable(text));
    // Digits added to the old value instead of replacing it could read 200198 for 198 typed at
    // 200, or 1516 for 16 typed at 15.
    QVERIFY2(!text.contains("200198") && !text.contains("1516"), qPrintable(text));
}

void TestPress::reprintOfAReceivedCorrection_data()
{
    QTest::addColumn<bool>("printedBefore"); // the case's label was printed (and booked) before
    QTest::newRow("a received case printed again") << true;
    QTest::newRow("a correction printed before any new case") << false;
}

// Corrects the tare of a saved case and prints it from the label page. Either way there must be
// one receipt, one line and one item row at the end: the first data row must not book the case
// twice, and the second must book it for the first time.
void TestPress::reprintOfAReceivedCorrection()
{
    QFETCH(bool, printedBefore);
    QTemporaryDir dir;
    previewTo(dir.filePath("etiketa.pdf"));
    if (printedBefore) {
        run([&](TODObradaPressa2 *f) {
            key(Qt::Key_F2);
            QTest::mouseClick(f->btStampaj, Qt::LeftButton);
        });
        // Drops the messages of the first run, so that those counted below come from the
        // correction alone.
        m_ui->clear();
    } else {
        m_fx->db().exec(storedCase(1, 1, "VAL1", "2026-03-12 08:00:00", "2026-03-12"));
    }
    // Both flags start with the value the test rejects, so steps that stop early cannot pass the
    // checks below.
    bool stampajAfter = true;
    bool newCase = true;
    run([&](TODObradaPressa2 *f) {
        pregled(f);
        QCOMPARE(f->cdsPregled.recordCount(), 1);
        f->pmPregled->item("Izmeni1")->trigger();
        QCOMPARE(f->pcGlavni->currentIndex(), 0);
        QVERIFY(f->btSnimi->isVisible() && f->btSnimi->isEnabled());
        f->cxTare->setFocus();
        QVERIFY(focused(f->cxTare));
        type("16");
        key(Qt::Key_F4);
        // In the first data row the earlier print already counted as one.
        QTRY_COMPARE(m_previews, printedBefore ? 2 : 1);
        stampajAfter = f->btStampaj->isEnabled();
        // Printing a correction keeps the corrected case on the screen, whereas printing a new
        // case starts the next one.
        newCase = f->cdsObrada.field("INT_BARKOD").asString() != "26K00001";
    });
    QVERIFY(!stampajAfter);
    QVERIFY(!newCase);
    // The correction changes the stored row and adds none: still one case, with gross 200 + 16 =
    // 216 and the worker and time of the change.
    QCOMPARE(count("select count(*) from OD_OBRADA_GP"), 1);
    QCOMPARE(scalar("select BRUTO from OD_OBRADA_GP").toDouble(), 216.0);
    QCOMPARE(scalar("select RADNIKA_CHANGE from OD_OBRADA_GP").toInt(), Korisnik->SifraRadnika);
    QCOMPARE(scalar("select DATE_CHANGE from OD_OBRADA_GP").toDateTime(), kNow);
    QCOMPARE(count("select count(*) from MG_ZG where SIFRA_DOKUMENTA = 6002"), 1);
    QCOMPARE(count("select count(*) from MG_STAV where BARKOD = '26K00001'"), 1);
    QCOMPARE(count("select count(*) from TBALA_MG where BARKOD = '26K00001'"), 1);
    const QStringList told = m_ui->texts("information");
    // Only a case already on a receipt brings the message. Its beginning is compared because the
    // receipt's number follows.
    if (printedBefore) {
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().startsWith("Bala sa unetim bar kodom je vec primljena u magacin!\n"
                                         "Gotovi proizvodi dana: 12.03.2026 sa prijemnicom broj: "),
                 qPrintable(told.first()));
    } else {
        QCOMPARE(told, QStringList{});
    }
}

// The stored case tells its values apart: number 7, case number 3, worked on 12 March and labelled
// 11 March. The label must show 26K00007, case 3 in barcode 2 and the label date, so a mix-up of
// any two is visible.
void TestPress::overviewPrintNeitherSavesNorBooks()
{
    m_fx->db().exec(storedCase(7, 3, "VAL1", "2026-03-12 08:00:00", "2026-03-11"));
    QTemporaryDir dir;
    const QString pdf = dir.filePath("etiketa.pdf");
    previewTo(pdf);
    bool caseOpen = true;
    run([&](TODObradaPressa2 *f) {
        pregled(f);
        QCOMPARE(f->cxGrid1->visibleCaptions(),
            (QStringList{"Barkod", "Case No", "Grade", "SAP Batch No", "Int. Batch No", "Neto (kg)",
                         "Tara (kg)", "Bruto (kg)", "Stvarni datum obrade", "Datum na etiketi",
                         "Datum obrade za izvestaj", "Int.barkod", "Blokirana", "Status", "Berba",
                         "Origin"}));
        // F4 acts on the page in view, so the focus is put in the overview's grid before the key
        // is sent.
        f->cxGrid1->setFocus();
        key(Qt::Key_F4); // "Štampaj (F4)" of the page in view
        QTRY_COMPARE(m_previews, 1);
        // The print must not open a case on the label page, as that could later be saved or
        // booked.
        caseOpen = f->cdsObrada.isActive();
    });
    QVERIFY(!caseOpen);
    QCOMPARE(count("select count(*) from MG_ZG where SIFRA_DOKUMENTA = 6002"), 0);
    // Every item line in the database belongs to batch 1, so equal counts mean that the print
    // added no line elsewhere.
    QCOMPARE(count("select count(*) from MG_STAV"), count("select count(*) from MG_STAV where IDZG = 1"));
    QCOMPARE(count("select count(*) from TBALA_MG where BARKOD = '26K00007'"), 0);
    QCOMPARE(count("select count(*) from OD_OBRADA_GP"), 1);
    QCOMPARE(testsupport::decodeBarcodes(pdf), (QStringList{kBarcode1, "26K00007",
                                       "386000011202603110000000000300"}));
    QVERIFY(testsupport::pdfText(pdf).contains("2026/03/11"));
}

// Case numbers run per grade, barcode numbers across grades. With a stored VAST case of number 5
// and case number 4, a new VAL1 case gets case number 1 and barcode number 6; changing its grade
// to VAST gives case number 4 + 1 = 5.
void TestPress::typedGradeRenumbersAndResetsWeights()
{
    m_fx->db().exec(storedCase(5, 4, "VAST", "2026-03-10 08:00:00", "2026-03-10"));
    QString caseNo, neto, tare;
    run([&](TODObradaPressa2 *f) {
        key(Qt::Key_F2);
        QCOMPARE(f->cxCaseNo->text(), QString("1"));
        QCOMPARE(f->cxBarcode->text(), QString("6"));
        f->cxNeto->setFocus();
        QVERIFY(focused(f->cxNeto));
        // A net other than the grade's is typed first, so that the return to 200,00 after the
        // change of grade can be seen.
        type("190");
        f->cxGrade->setFocus();
        QVERIFY(focused(f->cxGrade));
        type("VAST");
        caseNo = f->cxCaseNo->text();
        neto = f->cxNeto->text();
        tare = f->cxTare->text();
    });
    QCOMPARE(caseNo, QString("5"));
    QCOMPARE(neto, QString("200,00"));
    QCOMPARE(tare, QString("15,00"));
}

// Numbers follow the live cases only. Case 2 is started but not saved when case 1 is deleted, so
// no live case is left and F2 must start from 1 again.
void TestPress::deletedNewestCaseGivesItsNumberAgain()
{
    QTemporaryDir dir;
    previewTo(dir.filePath("etiketa.pdf"));
    int again = 0;
    int caseNo = 0;
    run([&](TODObradaPressa2 *f) {
        key(Qt::Key_F2);
        key(Qt::Key_F4); // saves case 1 and starts case 2
        QTRY_COMPARE(m_previews, 1);
        pregled(f);
        // Queued before the menu item is triggered, because the question is answered while
        // trigger() is still running.
        m_ui->answerYes();
        f->pmPregled->item("Obrisi1")->trigger();
        QCOMPARE(f->cdsPregled.recordCount(), 0);
        f->pcGlavni->setCurrentIndex(0);
        f->cxCaseNo->setFocus();
        QVERIFY(focused(f->cxCaseNo));
        key(Qt::Key_F2);
        again = f->cdsObrada.field("BARKOD").asInt();
        caseNo = f->cdsObrada.field("CASE_NO").asInt();
    });
    // Only the first question is compared, since dropping the unsaved case can ask another one.
    QCOMPARE(m_ui->texts("question").first(), QString("Da li ste sigurni da zelite da OBRISETE balu?"));
    QCOMPARE(count("select count(*) from OD_OBRADA_GP where DELETED = 1 and BARKOD = 1"), 1);
    QCOMPARE(again, 1);
    QCOMPARE(caseNo, 1);
}

void TestPress::replacementOfADeletedCaseIsBooked()
{
    // Case 26K00002 printed (and booked), deleted from the overview, made again with its number and
    // printed: the new one is on the receipt, the deleted one is off it, its rows kept as history.
    QTemporaryDir dir;
    previewTo(dir.filePath("etiketa.pdf"));
    int again = 0;
    run([&](TODObradaPressa2 *f) {
        key(Qt::Key_F2);
        key(Qt::Key_F4); // case 1
        QTRY_COMPARE(m_previews, 1);
        key(Qt::Key_F4); // case 2
        QTRY_COMPARE(m_previews, 2);
        pregled(f);
        // The list starts with the highest number, so the current row, the one that gets deleted,
        // is case 2.
        QCOMPARE(f->cdsPregled.field("INT_BARKOD").asString(), QString("26K00002"));
        m_ui->answerYes();
        f->pmPregled->item("Obrisi1")->trigger();
        QCOMPARE(f->cdsPregled.recordCount(), 1);
        f->pcGlavni->setCurrentIndex(0);
        f->cxCaseNo->setFocus();
        QVERIFY(focused(f->cxCaseNo));
        key(Qt::Key_F2);
        again = f->cdsObrada.field("BARKOD").asInt();
        key(Qt::Key_F4);
        QTRY_COMPARE(m_previews, 3);
    });
    QCOMPARE(again, 2);
    // The deleted case's receipt line must not make the new case count as already received, which
    // would show this message and skip the booking.
    QCOMPARE(m_ui->texts("information"), QStringList{});
    // Completed with 0 or 1 to find the live case or the deleted one: both carry the same internal
    // barcode, so only DELETED and the ID tell them apart.
    const QString byDeleted = "select ID from OD_OBRADA_GP where INT_BARKOD = '26K00002' and DELETED = ";
    const int live = scalar(byDeleted + "0").toInt();
    const int gone = scalar(byDeleted + "1").toInt();
    QVERIFY(live > 0 && gone > 0 && live != gone);
    // On the receipt: one live line of the barcode, whose item row is the live case's.
    const QString lines = "select count(*) from MG_STAV s inner join MG_ZG z on z.ID = s.IDZG "
                          "inner join TBALA_MG m on m.ID = s.IDBALAMG where z.SIFRA_DOKUMENTA = 6002 "
                          "and s.BARKOD = '26K00002' ";
    QCOMPARE(count(lines + "and coalesce(s.DELETED, 0) = 0"), 1);
    QCOMPARE(count(lines + QString("and coalesce(s.DELETED, 0) = 0 and m.OBRISANO = 0 and m.KUTIJAID = %1")
                               .arg(live)), 1);
    // The deleted case's line and item row are still there, marked.
    QCOMPARE(count(lines + QString("and s.DELETED = 1 and m.OBRISANO = 1 and m.KUTIJAID = %1").arg(gone)), 1);
    // One item row for each of the two cases, so the replacement has a row of its own and does not
    // take over the deleted case's.
    QCOMPARE(count("select count(*) from TBALA_MG where BARKOD = '26K00002'"), 2);
    // Case 1 stays on the receipt.
    QCOMPARE(count("select count(*) from MG_STAV where BARKOD = '26K00001' and coalesce(DELETED, 0) = 0"), 1);
    QCOMPARE(count("select count(*) from TBALA_MG where BARKOD = '26K00001' and OBRISANO = 0"), 1);
}

// The stored case of 10 March is not in the list the overview loads, so the list is empty while
// the database still holds a case. The command must work on the list alone: that case keeps its
// number and gets no item row (9001 is its ID).
void TestPress::updateBarkodovaOnAnEmptyListChangesNothing()
{
    m_fx->db().exec(storedCase(5, 4, "VAST", "2026-03-10 08:00:00", "2026-03-10"));
    run([&](TODObradaPressa2 *f) {
        pregled(f);
        QVERIFY(f->cdsPregled.isEmpty());
        m_ui->answerYes();
        f->pmPregled->item("UpdateBarkodova1")->trigger();
    });
    QCOMPARE(m_ui->texts("question"),
             QStringList{"Koriscenje ove funkcije moze dovesti do gubitka podataka ili promene "
                         "podataka !!!\nDa li ste SIGURNI da zelite da nastavite?"});
    QCOMPARE(scalar("select BARKOD || ' ' || INT_BARKOD from OD_OBRADA_GP").toString(),
             QString("5 26K00005"));
    QCOMPARE(count("select count(*) from TBALA_MG where KUTIJAID = 9001"), 0);
}

// The preview hook is installed only to show that the sticker does not go there. Printing the
// sticker saves and books the new case as the label does, hence the one receipt line.
void TestPress::internalStickerGoesToThePrinter()
{
    QTemporaryDir dir;
    StickerPrinter printer(dir.path());
    previewTo(dir.filePath("etiketa.pdf"));
    run([&](TODObradaPressa2 *f) {
        key(Qt::Key_F2);
        QTest::mouseClick(f->cxStampaGP, Qt::LeftButton);
        QTRY_COMPARE(printer.files.size(), 1);
    });
    QCOMPARE(m_previews, 0);
    QCOMPARE(printer.dialogs, 0);
    QCOMPARE(testsupport::decodeBarcodes(printer.files.first()), QStringList{"26K00001"});
    QCOMPARE(count("select count(*) from MG_STAV where BARKOD = '26K00001'"), 1);
}

void TestPress::labelSaysWhichBarcodeCannotBePrinted_data()
{
    QTest::addColumn<QString>("from"); // "label tab", "overview", "whole list"
    QTest::newRow("printed from the label tab") << "label tab";
    QTest::newRow("reprinted from the overview") << "overview";
    QTest::newRow("the whole list") << "whole list";
}

void TestPress::labelSaysWhichBarcodeCannotBePrinted()
{
    // Codes with letters in barcode 1's parts, a seven-digit supplier in barcode 2.
    QFETCH(QString, from);
    // Letters in these codes end up inside barcode 1, which interleaved 2 of 5 cannot draw.
    m_fx->db().exec("update OD_LIST set BC_GRADE = 'VAL1', BC_PACK_TYPE = 'C48'");
    m_fx->db().exec("update OD_ETIKETE_GP set BC_ORIGIN = 'RS', SUPPLIER = '8600001' where AKTIVAN = 1");
    if (from != "label tab")
        m_fx->db().exec(storedCase(1, 1, "VAL1", "2026-03-12 08:00:00", "2026-03-12"));
    // storedCase() gives each case the ID 9001, so the second one has it replaced. The bracket and
    // comma in the pattern limit the change to the ID.
    if (from == "whole list")
        m_fx->db().exec(QString(storedCase(2, 2, "VAL1", "2026-03-12 09:00:00", "2026-03-12"))
                            .replace("(9001,", "(9002,"));
    QTemporaryDir dir;
    QStringList pdfs;
    QList<int> warnedBefore; // the warnings said when each label went to the preview
    // Counts the warnings before the label is exported, which shows whether the operator was told
    // before the label went out or only afterwards.
    reports::Report::setPreviewHook([&](reports::Report &r) {
        warnedBefore << m_ui->texts("warning").size();
        pdfs << dir.filePath(QString("etiketa-%1.pdf").arg(pdfs.size() + 1));
        return r.exportPdf(pdfs.last());
    });
    run([&](TODObradaPressa2 *f) {
        if (from == "label tab") {
            key(Qt::Key_F2);
            key(Qt::Key_F4);
            QTRY_COMPARE(pdfs.size(), 1);
            return;
        }
        pregled(f);
        f->cxGrid1->setFocus();
        if (from == "overview") {
            key(Qt::Key_F4);
            QTRY_COMPARE(pdfs.size(), 1);
        } else {
            f->btStampaj2->menu()->findChild<QAction *>("StampajCeluListu1")->trigger();
            QTRY_COMPARE(pdfs.size(), 2);
        }
    });
    const QString b1 = barcode1("01", "RS", "VAL1", "C48", 2026, 200);
    const QStringList warnings = m_ui->texts("warning");
    QCOMPARE(warnings.size(), 1); // a list printed at once says it with its first label
    // Already 1 at the first label: the warning comes before the print, not after it.
    QCOMPARE(warnedBefore.first(), 1);
    QCOMPARE(warnings.first(),
             "Barkod 1 nije odštampan na etiketi: \"" + b1 + "\" sadrži znakove koji nisu cifre, a barkod "
             "interleaved 2 of 5 prima samo cifre. Ispravite šifre barkoda 1 (BC_TYPE, BC_GRADE i "
             "BC_PACK_TYPE grade, BC_ORIGIN etikete).");
    // Barcode 2 of odd length goes out with the leading zero that its bars hold, and its text says so.
    for (int i = 0; i < pdfs.size(); ++i) {
        // For the whole list the first PDF (i = 0) is case 2 and the second (i = 1) is case 1.
        const int n = from == "whole list" ? 2 - i : 1; // the list goes from the highest number
        // Interleaved 2 of 5 encodes digits in pairs. An eight-digit supplier gives 30 digits as
        // in kBarcode2; this one has seven, which leaves 29, and the leading zero makes 30 again.
        const QString code2 = "0" + barcode2("8600001", QDate(2026, 3, 12), n);
        const QString ib = internalBarcode(2026, n);
        // Barcode 1 must be absent altogether: the label carries just barcode 2 and the internal
        // barcode.
        QCOMPARE(testsupport::decodeBarcodes(pdfs[i]), (QStringList{code2, ib}));
        const QString text = testsupport::pdfText(pdfs[i]);
        QVERIFY2(text.contains(code2) && text.contains(ib), qPrintable(text));
    }
}

void TestPress::demoLabelsDecodeCompletely()
{
    // Each demo grade's label as the demo label set-up gives it: every barcode is drawn, decodes, and
    // reads as the text under it.
    QTemporaryDir dir;
    QStringList pdfs;
    reports::Report::setPreviewHook([&](reports::Report &r) {
        pdfs << dir.filePath(QString("etiketa-%1.pdf").arg(pdfs.size() + 1));
        return r.exportPdf(pdfs.last());
    });
    int grades = 0;
    run([&](TODObradaPressa2 *f) {
        grades = f->cdsList.recordCount();
        f->cxCaseNo->setFocus();
        QVERIFY(focused(f->cxCaseNo));
        key(Qt::Key_F2);
        for (int g = 0; g < grades; ++g) {
            if (g > 0) {
                // The next grade chosen from the drop-down with the keyboard.
                f->cxDBLookupComboBox1->setFocus();
                QVERIFY(focused(f->cxDBLookupComboBox1));
                // One step down is enough, because the case started after a print keeps the grade
                // just printed. The wait makes sure that the case has taken over row g before it
                // is printed.
                key(Qt::Key_Down);
                QTRY_COMPARE(f->cdsObrada.field("SAP_BATCH").asString(),
                             f->cdsList.value(g, "SAP_BATCH").toString());
                // The focus leaves the drop-down before F4, since key() sends the key to whichever
                // widget holds it.
                f->cxCaseNo->setFocus();
                QVERIFY(focused(f->cxCaseNo));
            }
            key(Qt::Key_F4);
            QTRY_COMPARE(pdfs.size(), g + 1);
        }
    });
    QCOMPARE(grades, 3);
    QCOMPARE(m_ui->texts("warning"), QStringList{});
    // Sorted by BARKOD, the order in which the cases were saved and printed, so row i belongs to
    // pdfs[i]. The expected codes are built from what is stored, not from what the screen showed.
    dbaccess::Query q(m_fx->db().connection(),
        "select g.INT_BARKOD, g.CASE_NO, g.NETO, g.CROP, g.DATUM_ETIKETE, l.STAMPA_BARKODA, l.BC_TYPE, "
        "l.BC_GRADE, l.BC_PACK_TYPE, e.BC_ORIGIN, e.SUPPLIER from OD_OBRADA_GP g "
        "join OD_LIST l on l.DOZNAKA = g.IDOZBLENDA join OD_ETIKETE_GP e on e.AKTIVAN = 1 order by g.BARKOD");
    q.open();
    int i = 0;
    while (q.next()) {
        // Guards the index: with more stored cases than labels, pdfs[i] would be out of range.
        QVERIFY(i < pdfs.size());
        QStringList expected{q.value(0).toString()};
        // The grade decides whether barcodes 1 and 2 are on its label; the internal barcode is
        // expected in either case.
        if (q.value(5).toInt() == 1)
            expected << barcode1(q.value(6).toString(), q.value(9).toString(), q.value(7).toString(),
                                 q.value(8).toString(), q.value(3), q.value(2).toDouble())
                     << barcode2(q.value(10).toString(), q.value(4).toDate(), q.value(1).toInt());
        // Sorted to match the order that decodeBarcodes() gives.
        expected.sort();
        const QStringList decoded = testsupport::decodeBarcodes(pdfs[i]);
        QCOMPARE(decoded, expected);
        const QString text = testsupport::pdfText(pdfs[i]);
        for (const QString &code : decoded)
            QVERIFY2(text.contains(code), qPrintable(code + " in " + text));
        ++i;
    }
    // Without this count a query that found too few cases would pass, as the loop checks only the
    // rows it gets. The case started after the last print is not saved and so does not count.
    QCOMPARE(i, 3);
}

// The tests drive widgets and need a full QApplication, which this macro creates; the guiless
// variant would not do.
QTEST_MAIN(TestPress)
#include "test_press.moc"
