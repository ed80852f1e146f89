// Bales sent to vacuuming: the scanning screen through its real modal loop and keys, the weight
// another program writes, the list of a period and its export; offscreen on a copy of the demo database.
#include "BaleRules.h"
#include "BatchRules.h"
#include "GridMenu.h"
#include "OD_DM.h"
#include "OD_OtvaranjeBatcha.h"
#include "OD_vakumiranje.h"
#include "OD_vakumirane_bale.h"
#include "OD_glavna.h"
#include "PeriodFilter.h"
#include "Od_funkcije.h"
#include "programfixture.h"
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
#include <QTemporaryDir>
#include <QTest>

using testsupport::ProgramFixture;

namespace {
// Bales whose barcode is their number, as the plant's scanners read them. 910002 has a batch item in
// production (status 40); 910004 only an item of status 4; 910005 only a deleted status-40 item;
// 910003 is a deleted bale.
const char *kBale[] = {
    "insert into TBALA_MG (ID, BARKOD, BRBARKODA, SORTAID, KLASAID, OBRISANO, KOOPERANTID) values "
    "(95001, '910001', 910001, 1, 1, 0, 1)",
    "insert into TBALA_MG (ID, BARKOD, BRBARKODA, SORTAID, KLASAID, OBRISANO, KOOPERANTID) values "
    "(95002, '910002', 910002, 1, 3, 0, 1)",
    "insert into TBALA_MG (ID, BARKOD, BRBARKODA, SORTAID, KLASAID, OBRISANO, KOOPERANTID) values "
    "(95003, '910003', 910003, 1, 2, 1, 1)",
    "insert into TBALA_MG (ID, BARKOD, BRBARKODA, SORTAID, KLASAID, OBRISANO, KOOPERANTID) values "
    "(95004, '910004', 910004, 1, 4, 0, 1)",
    "insert into TBALA_MG (ID, BARKOD, BRBARKODA, SORTAID, KLASAID, OBRISANO, KOOPERANTID) values "
    "(95005, '910005', 910005, 1, 5, 0, 1)",
    "insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, STATUS) "
    "values (95001, 0, 6001, 10, 20)",
    "insert into MG_STAV (ID, IDZG, BARKOD, STATUS, DELETED) values (95001, 95001, '910002', 40, 0)",
    "insert into MG_STAV (ID, IDZG, BARKOD, STATUS, DELETED) values (95002, 95001, '910004', 4, 0)",
    "insert into MG_STAV (ID, IDZG, BARKOD, STATUS, DELETED) values (95003, 95001, '910005', 40, 1)",
};

// Bales of last year's crop as a plant has them (the demo's own numbers stop at 1000): the number
// repeats across sub-grades and the barcode is text. Number 4003: 24A04003 (L11) and 24B04003 (L12),
// neither in production. Number 4004: 24A04004 (L11) in production, 24B04004 (L12) not. Number 4005:
// 24A04005 (L11) alone, in production. Number 4006: 24C04006 deleted as L11 beside its live row as
// M31. Number 4007: 24A04007 (L11) with only a deleted item, beside 24B04007 (L12) of a deleted bale.
// Batch items keep the barcode text.
const char *kPlantBales[] = {
    "insert into TBALA_MG (ID, BARKOD, BRBARKODA, SORTAID, KLASAID, OBRISANO, KOOPERANTID) values "
    "(97031, '24A04003', 4003, 1, 1, 0, 1)",
    "insert into TBALA_MG (ID, BARKOD, BRBARKODA, SORTAID, KLASAID, OBRISANO, KOOPERANTID) values "
    "(97032, '24B04003', 4003, 1, 2, 0, 1)",
    "insert into TBALA_MG (ID, BARKOD, BRBARKODA, SORTAID, KLASAID, OBRISANO, KOOPERANTID) values "
    "(97041, '24A04004', 4004, 1, 1, 0, 1)",
    "insert into TBALA_MG (ID, BARKOD, BRBARKODA, SORTAID, KLASAID, OBRISANO, KOOPERANTID) values "
    "(97042, '24B04004', 4004, 1, 2, 0, 1)",
    "insert into TBALA_MG (ID, BARKOD, BRBARKODA, SORTAID, KLASAID, OBRISANO, KOOPERANTID) values "
    "(97051, '24A04005', 4005, 1, 1, 0, 1)",
    "insert into TBALA_MG (ID, BARKOD, BRBARKODA, SORTAID, KLASAID, OBRISANO, KOOPERANTID) values "
    "(97061, '24C04006', 4006, 1, 1, 1, 1)",
    "insert into TBALA_MG (ID, BARKOD, BRBARKODA, SORTAID, KLASAID, OBRISANO, KOOPERANTID) values "
    "(97062, '24C04006', 4006, 1, 5, 0, 1)",
    "insert into TBALA_MG (ID, BARKOD, BRBARKODA, SORTAID, KLASAID, OBRISANO, KOOPERANTID) values "
    "(97071, '24A04007', 4007, 1, 1, 0, 1)",
    "insert into TBALA_MG (ID, BARKOD, BRBARKODA, SORTAID, KLASAID, OBRISANO, KOOPERANTID) values "
    "(97072, '24B04007', 4007, 1, 2, 1, 1)",
    "insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, STATUS) "
    "values (97001, 0, 6001, 10, 20)",
    "insert into MG_STAV (ID, IDZG, BARKOD, KOD, STATUS, DELETED) "
    "values (97041, 97001, '24A04004', 'L11', 40, 0)",
    "insert into MG_STAV (ID, IDZG, BARKOD, KOD, STATUS, DELETED) "
    "values (97051, 97001, '24A04005', 'L11', 40, 0)",
    "insert into MG_STAV (ID, IDZG, BARKOD, KOD, STATUS, DELETED) "
    "values (97071, 97001, '24A04007', 'L11', 40, 1)",
};

// Rows of the list: March 2026 holds 96005 (its first moment), 96001 and the deleted 96002 (its
// last moment); February and April do not count.
const char *kVakumirane[] = {
    "insert into OD_VAKUMIRANJE (ID, BRBARKODA, INT_KLASA, TEZINA, VREME, SIFRA_RADNIKA, DELETED, STATUS) "
    "values (96001, 910001, 'L11', 10.5, '2026-03-05 08:00:00', 1, 0, 0)",
    "insert into OD_VAKUMIRANJE (ID, BRBARKODA, INT_KLASA, TEZINA, VREME, SIFRA_RADNIKA, DELETED, STATUS) "
    "values (96002, 910004, 'X22', 20.25, '2026-03-31 23:59:59', 1, 1, 0)",
    "insert into OD_VAKUMIRANJE (ID, BRBARKODA, INT_KLASA, TEZINA, VREME, SIFRA_RADNIKA, DELETED, STATUS) "
    "values (96003, 910005, 'M31', 99, '2026-04-01 00:00:00', 1, 0, 0)",
    "insert into OD_VAKUMIRANJE (ID, BRBARKODA, INT_KLASA, TEZINA, VREME, SIFRA_RADNIKA, DELETED, STATUS) "
    "values (96004, 910005, 'M31', 99, '2026-02-28 23:59:59', 1, 0, 0)",
    "insert into OD_VAKUMIRANJE (ID, BRBARKODA, INT_KLASA, TEZINA, VREME, SIFRA_RADNIKA, DELETED, STATUS) "
    "values (96005, 910001, 'L11', 1.25, '2026-03-01 00:00:00', 1, 0, 0)",
};

// Every scan in these tests is stamped with this fixed moment, so VREME can be compared to the
// second. Its month also decides the period the list opens with: 12 March 2026 gives 1 to 31
// March, the month that the rows of kVakumirane are built around.
const QDateTime kNow(QDate(2026, 3, 12), QTime(9, 30, 15));

// Prints the first sheet's cells as text, row by row.
const char *kReader = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(json.dumps([[None if c.value is None else str(c.value) for c in row] for row in ws.iter_rows()]))
)";
} // namespace

class TestVacuuming : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installVeskScreens(); }
    void init();
    void cleanup();
    void scan_data();
    void scan();
    void plantNumbers_data();
    void plantNumbers();
    void sameBaleOnlyOncePerOpening();
    void withoutAddRightNothingHappens();
    void weightWrittenElsewhereShows();
    void escapeAsksBeforeClosing();
    void listOfPeriodAndExport();

private:
    // Opens the screen modally as RS1 does and runs steps inside its modal loop; the steps close it.
    void run(const std::function<void(TfmVakumiranje *)> &steps, bool rights = true);
    static bool scanned(TfmVakumiranje *f, const QString &text);
    int count(const QString &sql) { return m_fx->count(sql); }
    // Gives the colour of the first pop-up recorded, or an invalid QColor when there was none. A
    // test that compares the colour therefore also has to check how many pop-ups appeared.
    QColor popupColour() const
    {
        for (const auto &c : m_ui->calls())
            if (c.kind == "popup")
                return c.colour;
        return {};
    }

    std::unique_ptr<ProgramFixture> m_fx;
    std::unique_ptr<ScriptedInteraction> m_ui;
};

void TestVacuuming::init()
{
    testsupport::startScreenTest(m_ui, m_fx);
    for (const char *sql : kBale)
        m_fx->db().exec(sql);
    setProcessingClock([] { return kNow; });
}

void TestVacuuming::cleanup()
{
    testsupport::closeScreens();
    setProcessingClock({});
    testsupport::finishScreenTest(m_ui, m_fx);
}

// Returns only when the modal loop has ended, and the form must not be touched after that.
// Whatever a test wants to check on the screen has to be copied into its own variables by the
// steps.
void TestVacuuming::run(const std::function<void(TfmVakumiranje *)> &steps, bool rights)
{
    auto *f = createForm<TfmVakumiranje>(fmGlavna);
    f->PravoInsert = f->PravoUpdate = f->PravoDelete = rights;
    // The handler has to be registered before execModalAndFree, since that call blocks until the
    // screen closes. It keeps its own copy of steps.
    m_ui->onModal([steps](QDialog *d) {
        auto *s = qobject_cast<TfmVakumiranje *>(d);
        // Keys sent before the entry box has the focus would not show what a scanner's input does.
        // If either wait times out the steps are skipped, and variables such as shown keep their
        // starting values.
        if (QTest::qWaitForWindowActive(d) && QTest::qWaitFor([s] { return s->cxBarCode->hasFocus(); }))
            steps(s);
        return int(QDialog::Rejected);
    });
    execModalAndFree(f);
}

// Types the text into the focused entry box as a scanner does and ends it with Enter; false when the
// box did not have the focus.
bool TestVacuuming::scanned(TfmVakumiranje *f, const QString &text)
{
    // QTest delivers keys straight to the widget it is given, focused or not. Without this check a
    // screen that lost the focus after a scan would still pass, although a real scanner's keys
    // would go elsewhere.
    if (QApplication::focusWidget() != f->cxBarCode)
        return false;
    QTest::keyClicks(f->cxBarCode, text);
    QTest::keyClick(f->cxBarCode, Qt::Key_Return);
    return true;
}

void TestVacuuming::scan_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal");     // the pop-up's text; empty: the bale is taken
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("klasa");       // the taken row's INT_KLASA
    QTest::addColumn<QString>("boxAfter");
    QTest::newRow("free bale") << "910001" << "" << QColor() << "L11" << "";
    QTest::newRow("in production") << "910002" << "Bala sa barkodom: 910002 je usla u proizvodnju!!"
                                   << kNoticeColour << "" << "";
    QTest::newRow("an item of status 4 is not production") << "910004" << "" << QColor() << "X22" << "";
    QTest::newRow("a deleted item is not production") << "910005" << "" << QColor() << "M31" << "";
    QTest::newRow("deleted bale") << "910003" << "NE POSTOJI BALA 910003!! " << kRefusalColour << ""
                                  << "910003";
    QTest::newRow("unknown number") << "999999" << "NE POSTOJI BALA 999999!! " << kRefusalColour << ""
                                    << "999999";
    // The blanks a scanner or a hand adds around the number are no part of it, in the messages too.
    QTest::newRow("free bale, blanks around") << " 910001 " << "" << QColor() << "L11" << "";
    QTest::newRow("in production, a trailing blank")
        << "910002 " << "Bala sa barkodom: 910002 je usla u proizvodnju!!" << kNoticeColour << "" << "";
    QTest::newRow("unknown number, a leading blank") << " 999999" << "NE POSTOJI BALA 999999!! "
                                                     << kRefusalColour << "" << " 999999";
}

void TestVacuuming::scan()
{
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    QFETCH(QColor, colour);
    QFETCH(QString, klasa);
    QFETCH(QString, boxAfter);
    bool typedIn = false;
    QString box;
    bool focusBack = false;
    // Starts at -1 so that steps which never ran cannot be mistaken for an empty list, which is 0.
    int shown = -1;
    run([&](TfmVakumiranje *f) {
        typedIn = scanned(f, typed);
        box = f->cxBarCode->text();
        focusBack = QApplication::focusWidget() == f->cxBarCode;
        shown = f->cdsVakumiranje.recordCount();
        // The answer is set before Escape because the key raises the closing question, and that is
        // answered while keyClick is still running.
        m_ui->answerYes();
        QTest::keyClick(f->cxBarCode, Qt::Key_Escape);
    });
    QVERIFY(typedIn);
    QCOMPARE(box, boxAfter);
    QVERIFY(focusBack);
    const QString rows = QString("select count(*) from OD_VAKUMIRANJE where BRBARKODA = %1").arg(typed);
    if (refusal.isEmpty()) {
        QCOMPARE(m_ui->texts("popup"), QStringList());
        QCOMPARE(shown, 1);
        QCOMPARE(count(rows), 1);
        // Checks the whole new row at once: weight 0 until a scale writes it, not deleted, status
        // 0, the current user's number and the time of kNow. The two-argument arg fills %1 and %2
        // together, then the next one fills %3.
        QCOMPARE(count(QString("select count(*) from OD_VAKUMIRANJE "
                               "where BRBARKODA = %1 and INT_KLASA = '%2' "
                               "and TEZINA = 0 and DELETED = 0 and STATUS = 0 and SIFRA_RADNIKA = %3 "
                               "and VREME = '2026-03-12 09:30:15'")
                           .arg(typed, klasa)
                           .arg(Korisnik->SifraRadnika)),
            1);
    } else {
        QCOMPARE(m_ui->texts("popup"), QStringList{refusal});
        QCOMPARE(popupColour(), colour);
        // A refusal must leave no trace either on the screen or in the table.
        QCOMPARE(shown, 0);
        QCOMPARE(count(rows), 0);
    }
}

void TestVacuuming::plantNumbers_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal"); // the pop-up's text; empty: the bale is taken
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("klasa");   // the taken row's INT_KLASA
    QTest::newRow("two bales out of production") << "4003"
        << "BROJ 4003 IMA VIŠE BALA VAN PROIZVODNJE: 24A04003 (L11), 24B04003 (L12)!! "
           "Bala nije dodata na vakumiranje."
        << kRefusalColour << "";
    QTest::newRow("the one not in production") << "4004" << "" << QColor() << "L12";
    QTest::newRow("the only bale in production") << "4005" << "Bala sa barkodom: 4005 je usla u proizvodnju!!"
                                                 << kNoticeColour << "";
    QTest::newRow("the live row beside a deleted one") << "4006" << "" << QColor() << "M31";
    QTest::newRow("a deleted item, a deleted twin") << "4007" << "" << QColor() << "L11";
}

// Scanned as the operator types the number: the class taken is the same every time, and a bale that
// RS1 took in by its barcode text is in production.
void TestVacuuming::plantNumbers()
{
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    QFETCH(QColor, colour);
    QFETCH(QString, klasa);
    for (const char *sql : kPlantBales)
        m_fx->db().exec(sql);
    bool typedIn = false;
    QString box;
    run([&](TfmVakumiranje *f) {
        typedIn = scanned(f, typed);
        box = f->cxBarCode->text();
        m_ui->answerYes();
        QTest::keyClick(f->cxBarCode, Qt::Key_Escape);
    });
    QVERIFY(typedIn);
    QCOMPARE(box, QString());
    QCOMPARE(m_ui->texts("popup"), refusal.isEmpty() ? QStringList() : QStringList{refusal});
    if (!refusal.isEmpty())
        QCOMPARE(popupColour(), colour);
    const QString rows = "select count(*) from OD_VAKUMIRANJE where BRBARKODA = " + typed;
    QCOMPARE(count(rows), refusal.isEmpty() ? 1 : 0);
    if (refusal.isEmpty())
        QCOMPARE(count(rows + " and INT_KLASA = '" + klasa + "' and STATUS = 0 and DELETED = 0"), 1);
}

void TestVacuuming::sameBaleOnlyOncePerOpening()
{
    bool typedIn = true;
    run([&](TfmVakumiranje *f) {
        // Another bale is scanned between the two scans of 910001, so the refusal shows that
        // earlier rows are compared too, not just the last one. The chain stops at the first scan
        // that finds the box without focus.
        typedIn = scanned(f, "910001") && scanned(f, "910004") && scanned(f, "910001");
        m_ui->answerYes();
        QTest::keyClick(f->cxBarCode, Qt::Key_Escape);
    });
    QVERIFY(typedIn);
    QCOMPARE(m_ui->texts("popup"), QStringList{"BALA 910001 SE VEC NALAZI NA VAKUMIRANJU!! "});
    QCOMPARE(popupColour(), kRefusalColour);
    QCOMPARE(count("select count(*) from OD_VAKUMIRANJE where BRBARKODA = 910001"), 1);
    // Counts the whole table: one row for 910001 and one for 910004, so the refused third scan
    // added nothing under any number.
    QCOMPARE(count("select count(*) from OD_VAKUMIRANJE"), 2);

    // The check covers the rows of the open screen only: opened again, it takes the bale again.
    m_ui->clear();
    run([&](TfmVakumiranje *f) {
        typedIn = scanned(f, "910001");
        QTest::mouseClick(f->cxButton2, Qt::LeftButton); // "Odustani"
    });
    QVERIFY(typedIn);
    QCOMPARE(m_ui->texts("popup"), QStringList());
    // One row from each opening, so the table itself accepts the same barcode twice.
    QCOMPARE(count("select count(*) from OD_VAKUMIRANJE where BRBARKODA = 910001"), 2);
}

// run clears the insert, update and delete rights together. The scan is then ignored silently: no
// row, no pop-up and no message.
void TestVacuuming::withoutAddRightNothingHappens()
{
    bool typedIn = false;
    int shown = -1;
    run(
        [&](TfmVakumiranje *f) {
            typedIn = scanned(f, "910001");
            shown = f->cdsVakumiranje.recordCount();
            // This button closes the screen without a question, unlike Escape, so no answer is
            // prepared. The list of texts checked below would show a question if one came.
            QTest::mouseClick(f->cxButton2, Qt::LeftButton);
        },
        false);
    QVERIFY(typedIn);
    QCOMPARE(shown, 0);
    QCOMPARE(m_ui->texts(), QStringList{"Vakumiranje  bala"}); // the modal screen, nothing else
    QCOMPARE(count("select count(*) from OD_VAKUMIRANJE"), 0);
}

void TestVacuuming::weightWrittenElsewhereShows()
{
    QString before;
    QString after;
    QString other;
    int footer = -1;
    bool seen = false;
    run([&](TfmVakumiranje *f) {
        if (!scanned(f, "910001") || !scanned(f, "910004"))
            return;
        widgets::DataGrid *g = f->cxGrid1;
        // Reads the weight as the grid displays it, finding the column by field name. Rows stand
        // in scan order here: row 0 is 910001 and row 1 is 910004.
        const auto text = [g](int row) {
            return g->model()->index(row, g->model()->columnOf("TEZINA")).data().toString();
        };
        before = text(1);
        // The footer may lag behind the scans, so it is waited for. On a timeout footer keeps -1
        // and the comparison after the loop fails.
        if (QTest::qWaitFor([g] { return g->footerValue(0).toInt() == 2; }))
            footer = 2;
        // The scale's program writes the weight of the current row (the last one scanned) and of the
        // other row, on a connection of its own.
        m_fx->db().exec("update OD_VAKUMIRANJE set TEZINA = 123.456 where BRBARKODA = 910004");
        m_fx->db().exec("update OD_VAKUMIRANJE set TEZINA = 7 where BRBARKODA = 910001");
        // Nothing is pressed here: the screen has to pick up the new weight by itself while
        // qWaitFor keeps events running, for at most 20 seconds.
        seen = QTest::qWaitFor([&] { return text(1) != before; }, 20000);
        after = text(1);
        other = text(0);
        QTest::mouseClick(f->cxButton2, Qt::LeftButton);
    });
    QCOMPARE(before, QString("0,00"));
    QCOMPARE(footer, 2);
    QVERIFY(seen);
    // The stored 123.456 is shown rounded to two decimals with a decimal comma, so the grid text
    // differs from the database value.
    QCOMPARE(after, QString("123,46"));
    QCOMPARE(other, QString("0,00")); // only the current row is read again
    QCOMPARE(m_ui->texts("information"), QStringList());
}

void TestVacuuming::escapeAsksBeforeClosing()
{
    bool stayed = false;
    run([&](TfmVakumiranje *f) {
        m_ui->answerNo();
        QTest::keyClick(f->cxBarCode, Qt::Key_Escape);
        // Read straight after the refused closing: the key, the question and its answer have all
        // been handled by the time keyClick returns.
        stayed = f->isVisible();
        m_ui->answerYes();
        QTest::keyClick(f->cxBarCode, Qt::Key_Escape);
    });
    QVERIFY(stayed);
    QCOMPARE(m_ui->texts("question"),
        (QStringList{"Da li ste sigurni da zelite da zatvorite prozor?",
                     "Da li ste sigurni da zelite da zatvorite prozor?"}));
    // Call 0 is the modal screen itself, so the first question is call 1.
    QCOMPARE(m_ui->calls()[1].caption, QString("Vakumiranje!! "));
}

void TestVacuuming::listOfPeriodAndExport()
{
    for (const char *sql : kVakumirane)
        m_fx->db().exec(sql);
    fmGlavna->action("dxBarButton5Click")->trigger();
    QCOMPARE(m_ui->texts(), QStringList());
    QList<QMdiSubWindow *> subs = fmGlavna->mdiArea()->subWindowList();
    QCOMPARE(subs.size(), 1);
    auto *f = qobject_cast<TfrmVakumiraneBale *>(subs.front()->widget());
    QVERIFY(f);
    QCOMPARE(f->windowTitle(), QString("Vakumirane bale"));
    QVERIFY(subs.front()->isMaximized());
    // The current month until "Pregled".
    QCOMPARE(f->period->od(), QDate(2026, 3, 1));
    QCOMPARE(f->period->doDatuma(), QDate(2026, 3, 31));
    QVERIFY(f->grdPregled->isEmptyTextShown());
    QCOMPARE(f->grdPregled->emptyText(), QString("<Nema podataka>"));

    QTest::mouseClick(f->btnPregled, Qt::LeftButton);
    QTRY_VERIFY(!f->cdsPregled.isFetching());
    QStringList ids;
    for (int r = 0; r < f->cdsPregled.recordCount(); ++r)
        ids << f->cdsPregled.value(r, "ID").toString();
    QCOMPARE(ids, (QStringList{"96005", "96001", "96002"})); // by time, the deleted row included
    QCOMPARE(f->grdPregled->visibleCaptions(),
        (QStringList{"Barkod", "Interna klasa", "Izmerena tezina", "Vreme slanja na vakumiranje"}));
    QTRY_COMPARE(f->grdPregled->footerValue(0).toInt(), 3);
    QCOMPARE(f->grdPregled->footerValue(1).toDouble(), 32.0);

    QTemporaryDir dir;
    const QString path = dir.filePath("vakumirane.xlsx");
    m_ui->answerFile(path);
    f->pmExport->item("Excel1")->trigger();
    QCOMPARE(f->pmExport->subMenu("Exportu1")->title(), QString("Export u"));
    QVERIFY(QFile::exists(path));
    const QString python = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    QProcess p;
    p.start(python, {"-c", kReader, path});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    const QJsonArray sheet = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    QVERIFY(sheet.size() >= 4);
    QCOMPARE(sheet[0].toArray()[0].toString(), QString("Barkod"));
    QStringList barkodi;
    for (int r = 1; r <= 3; ++r)
        barkodi << sheet[r].toArray()[0].toString() + " " + sheet[r].toArray()[2].toString();
    QCOMPARE(barkodi, (QStringList{"910001 1.25", "910001 10.5", "910004 20.25"}));
    QStringList dialogs;
    for (const auto &c : m_ui->calls())
        if (c.kind == "save")
            dialogs << c.caption;
    QCOMPARE(dialogs, QStringList{"Izvoz podataka u excel"});
}

// Supplies main with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestVacuuming)
#include "test_vacuuming.moc"
