// Warehouse bales entered for picking: the screen through its real modal loop, the keyboard flow as
// real keys, saves read back from the database, the numbering per sub-grade (two connections saving
// at once included), the label as a real PDF whose Code 128 zbarimg reads, and the picking overview;
// offscreen on a copy of the demo database.
#include "BaleEntryRules.h"
#include "MG_UnosBalaMg.h"
#include "OD_DM.h"
#include "Interaction.h"
#include "OD_glavna.h"
#include "PeriodFilter.h"
#include "Od_funkcije.h"
#include "pdfcheck.h"
#include "programfixture.h"
#include "reports/report.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "widgets/datagrid.h"
#include "widgets/dbeditors.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTimer>
#include <QPushButton>
#include <QTableView>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QClipboard>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

using testsupport::ProgramFixture;

namespace {
// The screen's fixed date: its year gives the 26 in the expected barcodes, and overview() expects
// the period to run from the first of its month up to it.
const QDate kToday(2026, 3, 12);
} // namespace

class TestBaleEntry : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void numbering_data();
    void numbering();
    void otherSubGrade();
    void label();
    void overview();
    void twoConnectionsAtOnce();
    void refusedSave();
    void weightTypedOver_data();
    void weightTypedOver();
    void barcodeTypedWithBlanks_data();
    void barcodeTypedWithBlanks();

private:
    void run(const std::function<void(TfmUnosBalaMg *)> &steps);
    // The keyboard flow: "Nova bala", a key in "Int.klasa" (the first class), the weight, Enter, Enter
    // on "Snimi".
    static void newBale(TfmUnosBalaMg *f);
    static void enterAndSave(TfmUnosBalaMg *f, const QString &weight);
    static void key(Qt::Key k, const QString &text = {});
    QVariant scalar(const QString &sql) { return m_fx->db().scalar(sql).toVariant(); }
    int count(const QString &sql) { return m_fx->count(sql); }

    std::unique_ptr<ProgramFixture> m_fx;
    std::unique_ptr<ScriptedInteraction> m_ui;
    // Read by the clock of init() at each call, so a test can move the date before it opens the
    // screen.
    QDate m_today = kToday;
};

void TestBaleEntry::init()
{
    testsupport::startScreenTest(m_ui, m_fx);
    // The demo's bales of sub-grades 100 and 101 go: each test sets the sequence it needs.
    m_fx->db().exec("delete from TBALA_MG where PODSORTAID in (100, 101)");
    m_today = kToday;
    setBaleClock([this] { return m_today; });
    RadniDir = testsupport::sourceDir() + "/templates";
}

void TestBaleEntry::cleanup()
{
    setBaleClock({});
    setBaleNumberTakenHook({});
    reports::Report::setPreviewHook({});
    widgets::setErrorHandler([](const QString &t) { interaction().error(t); });
    testsupport::finishScreenTest(m_ui, m_fx);
}

// Opens the screen under the main window and runs the steps in its modal loop. The driver first
// waits for the active window and for the focus on cxInternaKlasa, because key() sends to whatever
// has the focus. If that wait fails, the steps are left out, ran stays false and the last check
// fails the test.
void TestBaleEntry::run(const std::function<void(TfmUnosBalaMg *)> &steps)
{
    auto *f = createForm<TfmUnosBalaMg>(fmGlavna);
    bool ran = false;
    m_ui->onModal([&ran, steps](QDialog *d) {
        auto *s = qobject_cast<TfmUnosBalaMg *>(d);
        // Activated, the screen puts the focus on "Int.klasa".
        if (QTest::qWaitForWindowActive(d)
            && QTest::qWaitFor([s] { return s->cxInternaKlasa->hasFocus(); })) {
            ran = true;
            steps(s);
        }
        // Steps that stop at a failed check leave the screen open, and without this the modal loop
        // would not end.
        if (s->isVisible())
            s->reject();
        return int(QDialog::Rejected);
    });
    execModalAndFree(f);
    QVERIFY(ran);
}

// Sends to the widget with the focus, as a keyboard does, so a wrong focus order shows up in the
// test. When text is given, k is ignored and the characters are typed one by one: "215" makes
// three key clicks.
void TestBaleEntry::key(Qt::Key k, const QString &text)
{
    QWidget *w = QApplication::focusWidget();
    QVERIFY(w);
    if (text.isEmpty())
        QTest::keyClick(w, k);
    else
        QTest::keyClicks(w, text);
}

// Ends with the focus on cxInternaKlasa and btSnimi enabled, which is the state enterAndSave()
// starts from.
void TestBaleEntry::newBale(TfmUnosBalaMg *f)
{
    f->btNoviDoc->setFocus();
    key(Qt::Key_Return);
    QTRY_VERIFY(f->cxInternaKlasa->hasFocus());
    QVERIFY(f->btSnimi->isEnabled());
}

// Needs the focus on cxInternaKlasa. It presses Return on btSnimi but does not check the outcome,
// since refusedSave() expects an error where the other tests expect a saved bale.
void TestBaleEntry::enterAndSave(TfmUnosBalaMg *f, const QString &weight)
{
    // Any key in "Int.klasa" goes on to the weight; L chooses L11.
    key(Qt::Key_L, "L");
    QTRY_VERIFY(f->cxBruto->hasFocus());
    // Selected so that the typed digits replace the weight already there instead of joining it.
    f->cxBruto->selectAll();
    key(Qt::Key_unknown, weight);
    key(Qt::Key_Return);
    // The second Return must not be sent until the focus has moved, or it would go to cxBruto
    // again.
    QTRY_VERIFY(f->btSnimi->hasFocus());
    key(Qt::Key_Return);
}

// The expected number is one above the highest BRBARKODA of the sub-grade, whatever the year or
// OBRISANO of the earlier bales. The barcode joins the two year digits, the letter A and the
// number filled up to five digits: 2026 and 8 give 26A00008.
void TestBaleEntry::numbering_data()
{
    QTest::addColumn<QStringList>("bales");  // earlier bales of sub-grade 100: BRBARKODA, OBRISANO, CROP
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("brbarkoda");
    QTest::addColumn<QString>("barkod");
    QTest::newRow("first bale of the sub-grade") << QStringList{} << kToday << 1 << "26A00001";
    const QStringList earlier{"7,1,2024", "4,0,2025"};
    // Leaving out the bale marked OBRISANO, or counting only 2025, would give 5 here instead of 8.
    QTest::newRow("across years and deleted bales") << earlier << kToday << 8 << "26A00008";
    // The sequence does not start again with the new year: the number stays 8 and only 26 becomes
    // 27.
    QTest::newRow("year digits follow the calendar") << earlier << QDate(2027, 1, 4) << 8 << "27A00008";
    // Five digits are a minimum width, so 123457 keeps its six.
    QTest::newRow("over five digits stands in full") << QStringList{"123456,0,2025"} << kToday << 123457
                                                     << "26A123457";
}

void TestBaleEntry::numbering()
{
    QFETCH(QStringList, bales);
    QFETCH(QDate, today);
    QFETCH(int, brbarkoda);
    QFETCH(QString, barkod);
    int id = 98000;
    for (const QString &b : bales) {
        const QStringList v = b.split(',');
        // The id fills both places of %1, so "7,1,2024" becomes bale 98001 with barcode X98001,
        // which cannot match a barcode checked below. The three-string arg() then fills %2 to %4
        // in order.
        m_fx->db().exec(QString("insert into TBALA_MG (ID, BARKOD, BRBARKODA, PODSORTAID, SORTAID, OBRISANO, "
                                "CROP) values (%1, 'X%1', %2, 100, 1, %3, %4)")
                            .arg(++id).arg(v[0], v[1], v[2]));
    }
    m_today = today;
    QString shown;
    run([&](TfmUnosBalaMg *f) {
        QCOMPARE(f->windowTitle(), QString("Unos bala/kutija"));
        QVERIFY(!f->btSnimi->isEnabled());
        newBale(f);
        // Kept from before the save, to compare the number the user saw with the one stored.
        shown = f->cxBarkod->text();
        enterAndSave(f, "215");
        // Saved: "Snimi" goes off and the focus is on "Štampaj".
        QTRY_VERIFY(f->btStampaj->hasFocus());
        QVERIFY(!f->btSnimi->isEnabled());
    });
    QCOMPARE(shown, barkod);
    // execModal() records one call itself, so a message raised while saving would make it two, and
    // its text would appear in the failure.
    QVERIFY2(m_ui->calls().size() == 1, qPrintable(m_ui->texts().join("; "))); // the modal run alone
    const QString where = QString(" from TBALA_MG where BARKOD = '%1'").arg(barkod);
    QCOMPARE(count("select count(*)" + where), 1);
    QCOMPARE(count("select BRBARKODA" + where), brbarkoda);
    QCOMPARE(count("select PODSORTAID" + where), 100);
    QCOMPARE(count("select KLASA" + where), 100);
    QCOMPARE(count("select KLASAID" + where), 1); // L11
    QCOMPARE(count("select TIP_PROIZVODA" + where), 4);
    QCOMPARE(count("select SIFRA_MG" + where), 10);
    QCOMPARE(count("select SORTAID" + where), 1);
    // The crop year comes from the clock as well: 2027 in the row dated 4 January 2027.
    QCOMPARE(count("select CROP" + where), today.year());
    QCOMPARE(count("select OBRISANO" + where), 0);
    QCOMPARE(scalar("select BRUTOMASA" + where).toDouble(), 215.0);
    // One weight is entered and stored as both gross and net.
    QCOMPARE(scalar("select NETOMASA" + where).toDouble(), 215.0);
    // Compared with its time, which must be midnight and not the moment of saving.
    QCOMPARE(scalar("select DATUM_PRIJEMA" + where).toDateTime(), QDateTime(today, QTime(0, 0)));
    QCOMPARE(scalar("select DATUM_OTKUPA" + where).toDate(), today);
}

// Each sub-grade has its own letter and sequence. With 41 stored for 101, its next bale is
// 26B00042, although 41 was given under the year digits 25, while 100, emptied in init(), still
// begins at 1.
void TestBaleEntry::otherSubGrade()
{
    m_fx->db().exec("insert into TBALA_MG (ID, BARKOD, BRBARKODA, PODSORTAID, SORTAID, OBRISANO) "
                    "values (98001, '25B00041', 41, 101, 1, 0)");
    run([&](TfmUnosBalaMg *f) {
        newBale(f);
        QCOMPARE(f->cxPodsortaBale->currentText(), QString("Virdzinija SR"));
        QCOMPARE(f->cxBarkod->text(), QString("26A00001"));
        // Another sub-grade takes its own sequence.
        f->cxPodsortaBale->setFocus();
        const int i = f->cxPodsortaBale->findText("Virdzinija MK");
        QVERIFY(i >= 0);
        f->cxPodsortaBale->setCurrentIndex(i);
        // setCurrentIndex() does not emit activated(), which Qt sends only for a user's choice, so
        // it is sent by hand.
        emit f->cxPodsortaBale->activated(i);
        QCOMPARE(f->cxBarkod->text(), QString("26B00042"));
        // Choosing the sub-grade took the focus away, and enterAndSave() needs it back here.
        f->cxInternaKlasa->setFocus();
        enterAndSave(f, "40");
        QTRY_VERIFY(f->btStampaj->hasFocus());
        // The number shown for sub-grade 100 was not stored: the next bale gets it again.
        newBale(f);
        QCOMPARE(f->cxBarkod->text(), QString("26A00001"));
    });
    // The second newBale() was never saved, so showing a number must leave no row behind.
    QCOMPARE(count("select count(*) from TBALA_MG where PODSORTAID = 100"), 0);
    QCOMPARE(count("select count(*) from TBALA_MG where BARKOD = '26B00042' and BRBARKODA = 42 "
                   "and KLASA = 101 and PODSORTAID = 101"), 1);
}

// Prints the same bale before and after it is saved. The first PDF must have neither a barcode nor
// the net weight, the second must have both.
void TestBaleEntry::label()
{
    QTemporaryDir dir;
    QStringList pdfs;
    // Stands in for the preview and writes each report to a file. The count so far gives the name,
    // so etiketa-1.pdf is the unsaved bale and etiketa-2.pdf the saved one.
    reports::Report::setPreviewHook([&](reports::Report &r) {
        pdfs << dir.filePath(QString("etiketa-%1.pdf").arg(pdfs.size() + 1));
        return r.exportPdf(pdfs.last());
    });
    run([&](TfmUnosBalaMg *f) {
        // Printing before saving: the bale has no label data yet.
        newBale(f);
        QTest::mouseClick(f->btStampaj, Qt::LeftButton);
        f->cxInternaKlasa->setFocus();
        enterAndSave(f, "187");
        QTRY_VERIFY(f->btStampaj->hasFocus());
        // The focus is on btStampaj after the save, so Return prints the second label.
        key(Qt::Key_Return);
    });
    QCOMPARE(pdfs.size(), 2);
    QCOMPARE(testsupport::decodeBarcodes(pdfs[0]), QStringList());
    QVERIFY(!testsupport::pdfText(pdfs[0]).contains("Neto"));
    QCOMPARE(testsupport::decodeBarcodes(pdfs[1]), QStringList{"26A00001"});
    const QString text = testsupport::pdfText(pdfs[1]);
    for (const char *part : {"L11", "Virdzinija SR", "12.03.2026", "Neto: 187"})
        QVERIFY2(text.contains(part), qPrintable(QString(part) + " in " + text));
}

// Checks that the list keeps to the chosen sub-grade and period. Of the four rows, 98003 drops out
// by its date, 27 February, and 98004 by its sub-grade 100, which leaves 26B00001 and 26B00002.
void TestBaleEntry::overview()
{
    // Bales 1 and 2 of sub-grade 101 in March (2 has a non-picking class... none in the demo: 1 and 3
    // are in the period), 4 in February, 5 of sub-grade 100.
    const char *rows[] = {
        "(98001, '26B00001', 1, 101, 1, 1, 50, '2026-03-02')",
        "(98002, '26B00002', 2, 101, 1, 3, 60, '2026-03-10')",
        "(98003, '26B00003', 3, 101, 1, 2, 70, '2026-02-27')",
        "(98004, '26A00001', 1, 100, 1, 1, 80, '2026-03-05')",
    };
    for (const char *r : rows)
        m_fx->db().exec(QString("insert into TBALA_MG (ID, BARKOD, BRBARKODA, PODSORTAID, SORTAID, KLASAID, "
                                "BRUTOMASA, DATUM_PRIJEMA) values ") + r);
    QTemporaryDir dir;
    QString pdf;
    reports::Report::setPreviewHook([&](reports::Report &r) {
        pdf = dir.filePath("pregled.pdf");
        return r.exportPdf(pdf);
    });
    QStringList listed;
    QStringList said;
    run([&](TfmUnosBalaMg *f) {
        f->pcGlavni->setCurrentWidget(f->tsPregled);
        QCOMPARE(f->pcGlavni->tabText(1), QString("     Pregled picking    "));
        QCOMPARE(f->period->od(), QDate(2026, 3, 1));
        QCOMPARE(f->period->doDatuma(), kToday);
        // No sub-grade chosen.
        QTest::mouseClick(f->cxButton4, Qt::LeftButton);
        // Copied before a sub-grade is chosen, so it holds just the messages up to the first
        // click.
        said = m_ui->texts("information");
        f->cxPodsorta->setCurrentIndex(f->cxPodsorta->findText("Virdzinija MK"));
        QTest::mouseClick(f->cxButton4, Qt::LeftButton);
        for (int i = 0; i < f->cdsPregled.recordCount(); ++i)
            listed << f->cdsPregled.value(i, "BARKOD").toString() + " "
                    + f->cdsPregled.value(i, "INT_KLASA").toString() + " "
                    + f->cdsPregled.value(i, "IMESORTE").toString();
        QCOMPARE(f->cxGridPregled->visibleCaptions(),
                 (QStringList{"Int.klasa", "Barkod", "Masa (Kg)", "Datum prijema", "Sorta"}));
        // Records count from 0, so this is 26B00002. The PDF must hold that barcode alone, which
        // shows that the current row is printed and not the whole list.
        f->cdsPregled.moveTo(1);
        QTest::mouseClick(f->btStampajPregled, Qt::LeftButton);
    });
    QCOMPARE(said, QStringList{"Izaberite podsortu"});
    QCOMPARE(listed, (QStringList{"26B00001 L11 Virdzinija", "26B00002 X21 Virdzinija"}));
    QVERIFY(!pdf.isEmpty());
    QCOMPARE(testsupport::decodeBarcodes(pdf), QStringList{"26B00002"});
}

void TestBaleEntry::twoConnectionsAtOnce()
{
    const dbaccess::ConnectionConfig cfg = m_fx->db().config();
    std::atomic<bool> bStarted{false};
    int resultB = -1;
    QString barkodB;
    QString errorB;
    std::thread b;
    // Workstation B: a bale of sub-grade 100 prepared on a connection of its own, saved by the same
    // rules.
    auto runB = [&] {
        try {
            dbaccess::Connection con;
            con.connect(cfg);
            dataset::DataSet norma;
            dataset::DataSet bale;
            defineBale(bale, &con);
            BaleEntry rules(con, {}, norma);
            rules.attach(bale);
            openBale(bale, -1);
            bale.append();
            rules.fillNewBale(bale, QDate(2026, 3, 12), 1);
            bale.field("BRUTOMASA").setValue(33.0);
            bale.post();
            dataset::Provider dsp("TBALA_MG");
            bStarted = true;
            resultB = tellAll(rules.saveBale(dsp, bale));
            barkodB = bale.field("BARKOD").asString();
            con.disconnect();
        } catch (const std::exception &e) {
            errorB = dbaccess::errorText(e);
        }
    };
    // A has taken its number and holds the sub-grade's lock, not yet committed: now B saves.
    QThread *mainThread = QThread::currentThread();
    setBaleNumberTakenHook([&](qint64) {
        if (QThread::currentThread() != mainThread || b.joinable())
            return;
        b = std::thread(runB);
        while (!bStarted)
            QThread::msleep(5);
        QThread::msleep(300); // B reaches the lock and waits there
    });
    QString shownA;
    QString savedA;
    run([&](TfmUnosBalaMg *f) {
        newBale(f);
        shownA = f->cxBarkod->text();
        enterAndSave(f, "50");
        QTRY_VERIFY(f->btStampaj->hasFocus());
        savedA = f->cxBarkod->text();
        QVERIFY(b.joinable());
        b.join();
        // B saved a bale meanwhile: A's next bale shows 3 but another saver takes it first.
        setBaleNumberTakenHook({});
        newBale(f);
        QCOMPARE(f->cxBarkod->text(), QString("26A00003"));
        m_fx->db().exec("insert into TBALA_MG (ID, BARKOD, BRBARKODA, PODSORTAID, SORTAID, OBRISANO) "
                        "values (98100, '26A00003', 3, 100, 1, 0)");
        enterAndSave(f, "51");
        QTRY_VERIFY(f->btStampaj->hasFocus());
        // The saved barcode stands before the label is printed.
        QCOMPARE(f->cxBarkod->text(), QString("26A00004"));
    });
    if (b.joinable())
        b.join();
    QVERIFY2(errorB.isEmpty(), qPrintable(errorB));
    QCOMPARE(resultB, 0);
    QCOMPARE(shownA, QString("26A00001"));
    QCOMPARE(savedA, QString("26A00001"));
    QCOMPARE(barkodB, QString("26A00002"));
    QCOMPARE(count("select count(*) from TBALA_MG where PODSORTAID = 100"), 4);
    QCOMPARE(count("select count(distinct BRBARKODA) from TBALA_MG where PODSORTAID = 100"), 4);
    QCOMPARE(count("select count(distinct BARKOD) from TBALA_MG where PODSORTAID = 100"), 4);
    QCOMPARE(count("select BRBARKODA from TBALA_MG where BARKOD = '26A00004' and BRUTOMASA = 51"), 4);
    QCOMPARE(m_ui->texts("information"),
             QStringList{"Barkod 26A00003 je u medjuvremenu zauzet. Bala je snimljena pod barkodom 26A00004."});
}

// The refusal comes from a database trigger, so 1500 passes the screen and fails at the insert.
// The same bale, corrected to 150, must then be saved as 26A00001: the failed save uses up no
// number.
void TestBaleEntry::refusedSave()
{
    m_fx->db().exec("create exception E_TEZINA 'Tezina bale je prevelika'");
    m_fx->db().exec("create trigger TBALA_MG_TEZINA for TBALA_MG before insert as begin "
                    "if (new.BRUTOMASA > 1000) then exception E_TEZINA; end");
    run([&](TfmUnosBalaMg *f) {
        newBale(f);
        enterAndSave(f, "1500");
        // Refused: "Snimi" stays on, the bale stays for the next save.
        QTRY_VERIFY(!m_ui->texts("error").isEmpty());
        QVERIFY(f->btSnimi->isEnabled());
        // After the error the focus is on btNoviDoc, so the test goes back to the weight itself
        // instead of starting a new bale.
        QTRY_VERIFY(f->btNoviDoc->hasFocus());
        f->cxBruto->setFocus();
        f->cxBruto->selectAll();
        key(Qt::Key_unknown, "150");
        key(Qt::Key_Return);
        QTRY_VERIFY(f->btSnimi->hasFocus());
        key(Qt::Key_Return);
        QTRY_VERIFY(f->btStampaj->hasFocus());
    });
    const QStringList errors = m_ui->texts("error");
    QCOMPARE(errors.size(), 1);
    // Checked in pieces, because the message also carries an error code that the test does not
    // compare.
    QVERIFY2(errors[0].startsWith("Greska!! ") && errors[0].contains("Tezina bale je prevelika")
                 && errors[0].contains(", Kod greske=") && errors[0].endsWith(", DataSet=cdsBalaMg"),
             qPrintable(errors[0]));
    QCOMPARE(count("select count(*) from TBALA_MG where BARKOD = '26A00001' and BRUTOMASA = 150"), 1);
}


// The weight box takes the focus with "0,00" selected: the weight typed replaces it. A text that is
// no number is refused once, with a box that takes the keyboard as the real one does; the focus stays
// in the box with the value selected, and the weight typed then is saved.
void TestBaleEntry::weightTypedOver_data()
{
    QTest::addColumn<QStringList>("typed"); // each followed by Enter
    QTest::addColumn<int>("refusals");
    QTest::addColumn<double>("saved");
    QTest::addColumn<QString>("refusal");
    const QString noNumber = "Neispravan broj: 12x";
    QTest::newRow("a weight over 0,00") << QStringList{"123,4"} << 0 << 123.4 << noNumber;
    QTest::newRow("a weight with a point") << QStringList{"98.5"} << 0 << 98.5 << noNumber;
    QTest::newRow("no number, then a weight") << QStringList{"12x", "123,4"} << 1 << 123.4 << noNumber;
    // numeric(15,2): the digits go to the field as typed, and a weight beyond it is refused as typed.
    QTest::newRow("beyond the field, then a weight")
        << QStringList{"123456789012345678901", "123,4"} << 1 << 123.4
        << "Vrednost 123456789012345678901 ne staje u polje BRUTOMASA "
           "(od -92233720368547758,08 do 92233720368547758,07).";
    QTest::newRow("cents typed exactly") << QStringList{"1234567890123,45"} << 0 << 1234567890123.45 << "";
}

void TestBaleEntry::weightTypedOver()
{
    QFETCH(QStringList, typed);
    QFETCH(int, refusals);
    QFETCH(double, saved);
    QFETCH(QString, refusal);
    QStringList refused;
    widgets::setErrorHandler([&refused](const QString &t) {
        refused << t;
        GivesFocusBack back; // as the program's message boxes do
        QDialog box;
        box.setWindowTitle("Greska");
        QTimer::singleShot(0, &box, [&box] {
            // Active, the box has the keyboard: the weight box has lost the focus.
            if (!QTest::qWaitForWindowActive(&box))
                qWarning("the box never took the keyboard");
            box.accept();
        });
        box.exec();
    });
    QString barkod;
    run([&](TfmUnosBalaMg *f) {
        newBale(f);
        barkod = f->cxBarkod->text();
        key(Qt::Key_L, "L");
        QTRY_VERIFY(f->cxBruto->hasFocus());
        for (const QString &t : typed) {
            QTRY_VERIFY(f->cxBruto->hasFocus());
            QVERIFY(!f->cxBruto->text().isEmpty());
            QCOMPARE(f->cxBruto->selectedText(), f->cxBruto->text());
            key(Qt::Key_unknown, t);
            key(Qt::Key_Return);
        }
        QTRY_VERIFY(f->btSnimi->hasFocus());
        key(Qt::Key_Return);
        QTRY_VERIFY(f->btStampaj->hasFocus());
    });
    QCOMPARE(refused.size(), refusals);
    for (const QString &t : refused)
        QCOMPARE(t, refusal);
    QCOMPARE(scalar(QString("select BRUTOMASA from TBALA_MG where BARKOD = '%1'").arg(barkod)).toDouble(),
             saved);
    if (refusal.isEmpty()) // exact to the cent, which a double does not promise
        QCOMPARE(scalar(QString("select cast(BRUTOMASA as varchar(30)) from TBALA_MG where BARKOD = '%1'")
                            .arg(barkod))
                     .toString(),
                 QString::number(saved, 'f', 2));
}

void TestBaleEntry::barcodeTypedWithBlanks_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("pasted"); // typed key by key, or pasted (a tab cannot be typed into a box)
    QTest::newRow("trailing space") << "26A00077 " << false;
    QTest::newRow("leading space") << " 26A00077" << false;
    QTest::newRow("tab and CR LF, pasted") << "\t26A00077\r\n" << true;
}

// A barcode typed over the numbered one is kept as typed, but without the blanks around it.
void TestBaleEntry::barcodeTypedWithBlanks()
{
    QFETCH(QString, typed);
    QFETCH(bool, pasted);
    QString shown;
    run([&](TfmUnosBalaMg *f) {
        newBale(f);
        QTest::mouseClick(f->cxBarkod, Qt::LeftButton);
        QTRY_VERIFY(f->cxBarkod->hasFocus());
        QTest::keyClick(f->cxBarkod, Qt::Key_A, Qt::ControlModifier);
        if (pasted) {
            QApplication::clipboard()->setText(typed);
            QTest::keyClick(f->cxBarkod, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(f->cxBarkod, typed);
        }
        QCOMPARE(f->cxBarkod->text(), typed);
        QTest::keyClick(f->cxBarkod, Qt::Key_Tab); // left: the text goes into the field
        QTRY_VERIFY(!f->cxBarkod->hasFocus());
        shown = f->cxBarkod->text();
        f->cxInternaKlasa->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(f->cxInternaKlasa->hasFocus());
        enterAndSave(f, "215");
        QTRY_VERIFY(f->btStampaj->hasFocus());
    });
    QCOMPARE(shown, QString("26A00077"));
    QCOMPARE(m_ui->texts("error"), QStringList());
    QCOMPARE(count("select count(*) from TBALA_MG where BARKOD starting with '26A00077' "
                   "or BARKOD containing ' 26A00077'"), 1);
    QCOMPARE(scalar("select BARKOD from TBALA_MG where BARKOD containing '26A00077'").toString(),
             QString("26A00077"));
}

QTEST_MAIN(TestBaleEntry)
#include "test_bale_entry.moc"
