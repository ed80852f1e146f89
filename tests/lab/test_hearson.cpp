// The oven moisture test screen, offscreen on a copy of the demo database: a new test, the tray sets
// of a method, the line formulas as typed into the grid, the grade lookup and the carried grade, the
// overview with its chart, edit, delete and the printed oven form as a real PDF.
#include "OD_DM.h"
#include "OD_Hearson.h"
#include "OD_IzvHearson.h"
#include "OD_PretragaPodataka.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "GridMenu.h"
#include "LabScreens.h"
#include "PeriodFilter.h"
#include "programfixture.h"
#include "reports/report.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "widgets/chart.h"
#include "widgets/datagrid.h"
#include "widgets/dbeditors.h"
#include "VeskScreens.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QSet>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using dbaccess::Value;
using testsupport::ProgramFixture;

namespace {

// Test 900 of today (method Hearson) with two trays of two blends and shifts; test 901 of yesterday.
const char *kTestovi[] = {
    "insert into OD_HEARSON (ID, ID_VRSTE_MER, DATUM, DATUMRADA, SIFRA_RADNIKA, MERENJE_START, "
    "MERENJE_STOP, PRITISAK_START, PRITISAK_STOP, TEMP_START, TEMP_STOP, VLAGA_START, VLAGA_STOP, "
    "PROTOK_V) values "
    "(900, 1, current_date, current_timestamp, 1, '2026-03-12 08:15:00', '2026-03-12 10:45:00', "
    "995.5, 996.25, 21.25, 22.75, 45.5, 47.25, 24)",
    "insert into OD_HEARSON_STAVKE (ID, IDZ, BROJ_TACNE, TEZINA_TACNE, TEZINA_BRUTO, DUVAN_PRE_SUS, "
    "TACNA_POSLE_SUS, VLAGA_SADRZAJ, VLAGA_H, VLAGA_M, BROJ_KUTIJE, GRADE, IDBLENDA, IDSMENE) values "
    "(9002, 900, 2, 3.5, 13.5, 10, 12.2, 1.3, 13, 12.8, 4402, 'S', 2, 'II')",
    "insert into OD_HEARSON_STAVKE (ID, IDZ, BROJ_TACNE, TEZINA_TACNE, TEZINA_BRUTO, DUVAN_PRE_SUS, "
    "TACNA_POSLE_SUS, VLAGA_SADRZAJ, VLAGA_H, VLAGA_M, BROJ_KUTIJE, GRADE, IDBLENDA, IDSMENE) values "
    "(9001, 900, 1, 2.5, 12.5, 10, 11.25, 1.25, 12.5, 12.1, 4401, 'L', 1, 'I')",
    "insert into OD_HEARSON (ID, ID_VRSTE_MER, DATUM, SIFRA_RADNIKA, MERENJE_START, MERENJE_STOP, PROTOK_V) "
    "values (901, 2, current_date - 1, 1, current_timestamp, current_timestamp, 24)",
    "insert into OD_HEARSON_STAVKE (ID, IDZ, BROJ_TACNE, VLAGA_H) values (9011, 901, 1, 11)",
};

using testsupport::focused;
using testsupport::press;
using testsupport::type;

// Runs a query and returns each row as one string, its cells joined by a space, so a whole result
// can be compared with one QStringList. The row tray 1, moisture 12.5 becomes "1 12.5". Rows keep
// the query's order, so a statement that can give several rows needs an "order by".
QStringList rows(dbaccess::Connection &con, const QString &sql)
{
    dbaccess::Query q(con, sql);
    q.open();
    QStringList out;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.columnCount(); ++i)
            cells << q.value(i).toString();
        out << cells.join(' ');
    }
    return out;
}

// Tray numbers in the order of the dataset's rows, read by row index, which lets the tests check
// the order of the lines as well as their number.
QList<int> trays(dataset::DataSet &ds)
{
    QList<int> out;
    for (int i = 0; i < ds.recordCount(); ++i)
        out << ds.value(i, "BROJ_TACNE").toInt();
    return out;
}

// The "-" sends the text to standard output and -layout keeps the page's columns. If pdftotext
// cannot be started the result is an empty string, so check for an expected text before checking
// that another one is absent.
QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Sums and differences of weights are not exact in binary: 12.5 - 11.3 is not quite 1.2. The
// tolerance is absolute, so it also works for an expected 0, where a relative one would demand
// equality.
bool near(double a, double b)
{
    return std::abs(a - b) < 1e-9;
}

} // namespace

// Qt Test calls init and cleanup around every test slot and around every data row, so each case
// starts with its own fixture and form. The form is created inside the test, after its fixture is
// ready.
class TestHearson : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first init. openedFromTheMenu checks that the two screen classes are
    // installed by then.
    void initTestCase() { installVeskScreens(); }
    void init();
    void cleanup();
    void newTestDefaultsAndSave();
    void rightsOfTheButtons_data();
    void rightsOfTheButtons();
    void traySetsAndTheQuestion();
    void failedSaveKeepsTestAndLines();
    void savedTestKeepsItsLinesAndDelete();
    void formulasAsTyped_data();
    void formulasAsTyped();
    void gradeLookupAndCarriedGrade();
    void printedOvenForm();
    void openedFromTheMenu();

private:
    TfrmHearson *screen(bool rights = true);
    // Chooses a method in the header's drop-down with the arrow keys, as the user does.
    static void chooseMethod(TfrmHearson *f, const QString &name);
    // Enter in the last header editor: the focus goes to the lines grid.
    static void enterFromVlagaStop(TfrmHearson *f);
    static void typeInto(TfrmHearson *f, int row, const QString &field, const QString &text);
    void loadFixture();
    // Also used to read a single integer column, such as ID_VRSTE_MER or BROJ_KUTIJE, not just
    // count(*).
    int count(const QString &sql) { return m_fx->count(sql); }

    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
    // A QPointer becomes null when the form is destroyed elsewhere, so the delete in cleanup
    // cannot hit a form that is already gone.
    QPointer<TfrmHearson> m_screen;
};

// The template directory is set again for each test because printedOvenForm points RadniDir at a
// temporary directory.
void TestHearson::init()
{
    testsupport::startScreenTest(m_ui, m_fx);
    RadniDir = testsupport::sourceDir() + "/templates";
}

void TestHearson::cleanup()
{
    // The form goes first, while the fixture it worked on still exists. In a test that made no
    // form the pointer is null and the delete does nothing.
    delete m_screen;
    // The hook of printedOvenForm refers to local variables of that test. It has to be removed
    // here, where it also happens after a check has failed and ended the test early.
    reports::Report::setPreviewHook({});
    testsupport::finishScreenTest(m_ui, m_fx);
}

// Creates the form directly and sets the three rights by hand, so a test can run without a
// logged-in role. openedFromTheMenu covers the rights that come from the role. A window that does
// not become active gives just a warning here; the later waits for focus are what fail.
TfrmHearson *TestHearson::screen(bool rights)
{
    m_screen = createForm<TfrmHearson>(fmGlavna);
    m_screen->PravoInsert = m_screen->PravoUpdate = m_screen->PravoDelete = rights;
    m_screen->show();
    if (!QTest::qWaitForWindowActive(m_screen))
        qWarning("the screen did not become active");
    return m_screen;
}

// The IDs 900 and 901 are fixed, so the tests can name them in SQL. Only 900 carries today's date,
// which puts it alone in the overview's default period of today to today.
void TestHearson::loadFixture()
{
    for (const char *sql : kTestovi)
        m_fx->db().exec(sql);
}

// A question raised by the change comes up while the key press is being handled, so its answer
// must be queued before this call. A failed check ends only this helper, not the calling test.
void TestHearson::chooseMethod(TfrmHearson *f, const QString &name)
{
    QComboBox *c = f->cxDBLookupComboBox1;
    c->setFocus(Qt::OtherFocusReason);
    const int target = c->findText(name);
    QVERIFY(target >= 0);
    // Each key press moves one entry towards the target. The guard stops after ten presses, so a
    // list that does not react ends in the failed comparison below instead of an endless loop.
    for (int guard = 0; c->currentIndex() != target && guard < 10; ++guard)
        QTest::keyClick(c, c->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    QCOMPARE(c->currentText(), name);
}

// On a test without lines this also leaves one new line in the dataset. formulasAsTyped and
// gradeLookupAndCarriedGrade both count on that line.
void TestHearson::enterFromVlagaStop(TfrmHearson *f)
{
    // A pick list that was open may have left the screen inactive on a desktop without a window manager.
    f->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f));
    // Focus changes can arrive through the event loop, so both ends of the step are waited for.
    // Sending Enter before the editor has the focus would not test the move to the grid.
    f->edtVlagaStop->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(f->edtVlagaStop->hasFocus());
    QTest::keyClick(f->edtVlagaStop, Qt::Key_Return);
    QTRY_VERIFY(f->cxStavke->view()->hasFocus());
}

// type and press are given no widget, so the grid's view must have the focus before the first
// character is sent. Rows count from 0: row 2 is the third line. Return ends the edit, and callers
// read the dataset right after it.
void TestHearson::typeInto(TfrmHearson *f, int row, const QString &field, const QString &text)
{
    f->cxStavke->focusCell(row, field);
    QTRY_VERIFY(f->cxStavke->view()->hasFocus());
    type(text);
    press(Qt::Key_Return);
}

// Follows one new test from the button to the database: the header's defaults in the cache, the
// Enter order of the editors, then the saved row compared with what the cache held.
void TestHearson::newTestDefaultsAndSave()
{
    auto *f = screen();
    QVERIFY(!f->btSnimi->isEnabled());
    QVERIFY(!f->cdsHearson.isActive());
    // The bounds are widened by one second on each side, so a creation time rounded to whole
    // seconds still falls between them.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QTest::mouseClick(f->btNoviDoc, Qt::LeftButton);
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    // In the cache, posted, with the moment of creation everywhere.
    QCOMPARE(f->cdsHearson.recordCount(), 1);
    QCOMPARE(f->cdsHearson.state(), dataset::State::Browse);
    QVERIFY(f->btSnimi->isEnabled());
    QTRY_VERIFY(f->deStart->hasFocus());
    QVERIFY(f->cdsHearsonStavke.isActive());
    QVERIFY(f->cdsHearsonStavke.isEmpty());
    const QDateTime created = f->cdsHearson.field("DATUMRADA").asDateTime();
    QVERIFY(created >= before && created <= after);
    QCOMPARE(f->cdsHearson.field("DATUM").asDate(), created.date());
    QCOMPARE(f->cdsHearson.field("MERENJE_START").asDateTime(), created);
    QCOMPARE(f->cdsHearson.field("MERENJE_STOP").asDateTime(), created);
    const int id = f->cdsHearson.field("ID").asInt();
    QVERIFY(id > 0);

    // Enter moves through the readings in their order, and "Protok vazd." takes none.
    QList<QWidget *> order{f->deStart};
    // Seven presses from deStart give the eight editors of the list below. The widget focused
    // after each press is recorded, so a skipped or swapped editor shows up as a difference in the
    // order.
    for (int i = 0; i < 7; ++i) {
        press(Qt::Key_Return);
        order << QApplication::focusWidget();
    }
    QCOMPARE(order, (QList<QWidget *>{f->deStart, f->deStop, f->edtPritisakStart, f->edtPritisakStop,
                                      f->edtTempStart, f->edtTempStop, f->edtVlagaStart, f->edtVlagaStop}));
    f->cxDBTextEdit1->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(f->cxDBTextEdit1->hasFocus());
    press(Qt::Key_Return);
    QVERIFY(f->cxDBTextEdit1->hasFocus());

    QTest::mouseClick(f->btSnimi, Qt::LeftButton);
    QVERIFY(!f->btSnimi->isEnabled());
    QTRY_VERIFY(f->btNoviDoc->hasFocus());
    // Enter passed through the readings without anything being typed, so the six of them are saved
    // as 0. The worker is the logged-in one, and 24 is the default of PROTOK_V.
    QCOMPARE(rows(m_fx->db().connection(),
                 QString("select SIFRA_RADNIKA, PRITISAK_START, PRITISAK_STOP, TEMP_START, TEMP_STOP, "
                         "VLAGA_START, VLAGA_STOP, PROTOK_V from OD_HEARSON where ID = %1")
                     .arg(id)),
        QStringList{QString("%1 0 0 0 0 0 0 24").arg(Korisnik->SifraRadnika)});
    QCOMPARE(m_fx->db().scalar(QString("select DATUM from OD_HEARSON where ID = %1").arg(id)).toDate(),
        created.date());
    // Compared in whole seconds, so a different fraction of a second in the stored value does not
    // count as an error.
    QCOMPARE(m_fx->db()
                 .scalar(QString("select MERENJE_START from OD_HEARSON where ID = %1").arg(id))
                 .toDateTime()
                 .toSecsSinceEpoch(),
        created.toSecsSinceEpoch());
    QVERIFY(m_ui->calls().empty());
}

// The action selects the control in rightsOfTheButtons: "new" is the button of the entry page,
// "edit" and "delete" are items of the overview's popup menu. Each has its own refusal text.
void TestHearson::rightsOfTheButtons_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("message");
    QTest::newRow("Nov nalog") << "new" << "Nemate prava da dodate podatke!";
    QTest::newRow("Izmeni") << "edit" << "Nemate prava da menjate podatke!";
    QTest::newRow("Obrisi") << "delete" << "Nemate prava da brisete podatke!";
}

void TestHearson::rightsOfTheButtons()
{
    QFETCH(QString, action);
    QFETCH(QString, message);
    loadFixture();
    auto *f = screen(false);
    // The overview is filled first so that edit and delete have a current test to refuse. Listing
    // works without any of the three rights.
    QTest::mouseClick(f->period->pregled(), Qt::LeftButton);
    QCOMPARE(f->cdsZaglavlje.recordCount(), 1);
    if (action == "new")
        QTest::mouseClick(f->btNoviDoc, Qt::LeftButton);
    else
        f->pmIzmena->item(action == "edit" ? "Izmeni1" : "Obrisi1")->trigger();
    QCOMPARE(m_ui->texts(), QStringList{message});
    // A refusal must come before any work: no header is opened for entry, saving stays disabled
    // and both lines of test 900 are still in the table.
    QVERIFY(!f->cdsHearson.isActive());
    QVERIFY(!f->btSnimi->isEnabled());
    QCOMPARE(count("select count(*) from OD_HEARSON_STAVKE where IDZ = 900"), 2);
}

// Covers lines that were never saved, which a change of method may throw away. Saved lines behave
// differently, see savedTestKeepsItsLinesAndDelete.
void TestHearson::traySetsAndTheQuestion()
{
    auto *f = screen();
    QTest::mouseClick(f->btNoviDoc, Qt::LeftButton);
    QVERIFY(f->cxStavke->hasNewItemRow());

    // A new test without lines: no question, one line per active tray in tray order.
    chooseMethod(f, "Hearson");
    QVERIFY(m_ui->calls().empty());
    QCOMPARE(trays(f->cdsHearsonStavke), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    // The grid offers its new-item row while the test has no lines and drops it once the tray set
    // has filled them.
    QVERIFY(!f->cxStavke->hasNewItemRow());
    const int id = f->cdsHearson.field("ID").asInt();
    // The defaults agree with the line formulas: tray 0 plus sample 10 gives gross 10. The
    // moisture stays 0 until a dried weight is entered.
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(f->cdsHearsonStavke.value(i, "IDZ").toInt(), id);
        QCOMPARE(f->cdsHearsonStavke.value(i, "DUVAN_PRE_SUS").toDouble(), 10.0);
        QCOMPARE(f->cdsHearsonStavke.value(i, "TEZINA_BRUTO").toDouble(), 10.0);
        QCOMPARE(f->cdsHearsonStavke.value(i, "TEZINA_TACNE").toDouble(), 0.0);
        QCOMPARE(f->cdsHearsonStavke.value(i, "VLAGA_H").toDouble(), 0.0);
    }

    // Another method asks first; Yes replaces the unsaved lines with its trays.
    m_ui->answerYes();
    chooseMethod(f, "Mettler");
    QCOMPARE(m_ui->calls().size(), size_t(1));
    QCOMPARE(m_ui->calls()[0].kind, QString("question"));
    QCOMPARE(m_ui->calls()[0].text, QString("Da li zelite da promenite set tacni?"));
    // Five lines, not thirteen: the eight unsaved ones are replaced, not extended.
    QCOMPARE(trays(f->cdsHearsonStavke), (QList<int>{1, 2, 3, 4, 5}));

    // No: the method stays chosen and the lines stay.
    m_ui->answerNo();
    chooseMethod(f, "Hearson");
    QCOMPARE(m_ui->calls().size(), size_t(2));
    QCOMPARE(trays(f->cdsHearsonStavke), (QList<int>{1, 2, 3, 4, 5}));
    // After No the header and the lines differ: the method is 1, Hearson, while the five trays are
    // those of Mettler. The save below must write exactly this combination.
    QCOMPARE(f->cdsHearson.field("ID_VRSTE_MER").asInt(), 1);

    QTest::mouseClick(f->btSnimi, Qt::LeftButton);
    // Ordering by ID also shows that the lines got their IDs in tray order.
    QCOMPARE(rows(m_fx->db().connection(),
                 QString("select BROJ_TACNE from OD_HEARSON_STAVKE where IDZ = %1 order by ID").arg(id)),
        (QStringList{"1", "2", "3", "4", "5"}));
    QCOMPARE(count(QString("select ID_VRSTE_MER from OD_HEARSON where ID = %1").arg(id)), 1);
}

void TestHearson::failedSaveKeepsTestAndLines()
{
    // The server refuses a line of box 666: neither the test nor any line is written.
    m_fx.reset();
    // The fixture from init has been dropped, and the new one adds the exception and the trigger
    // to its database through prepare. The refusal comes from the server on insert, so the screen
    // meets it only while saving. Lines with no box number, or any other than 666, pass.
    ProgramFixture::Options o;
    o.prepare = [](testsupport::TestDb &db) {
        db.exec("create exception E_KUTIJA 'Kutija 666 nije dozvoljena'");
        db.exec("create trigger TR_HEARSON_KUTIJA for OD_HEARSON_STAVKE before insert as "
                "begin if (new.BROJ_KUTIJE = 666) then exception E_KUTIJA; end");
    };
    // Kept in m_fx, so count() and cleanup work on this database and not on the one from init.
    m_fx = std::make_unique<ProgramFixture>(o);
    auto *f = screen();
    QTest::mouseClick(f->btNoviDoc, Qt::LeftButton);
    chooseMethod(f, "Hearson");
    const int id = f->cdsHearson.field("ID").asInt();
    // Row 2 is the line of tray 3, which the last check of this test looks up by BROJ_TACNE.
    typeInto(f, 2, "BROJ_KUTIJE", "666");
    QTest::mouseClick(f->btSnimi, Qt::LeftButton);
    QCOMPARE(m_ui->texts().size(), 1);
    QVERIFY2(m_ui->texts()[0].contains("Kutija 666 nije dozvoljena"), qPrintable(m_ui->texts()[0]));
    // The button stays enabled because the test and its eight lines are still unsaved in the
    // cache. That is what makes the second try possible without entering anything again.
    QVERIFY(f->btSnimi->isEnabled());
    QCOMPARE(count(QString("select count(*) from OD_HEARSON where ID = %1").arg(id)), 0);
    QCOMPARE(count(QString("select count(*) from OD_HEARSON_STAVKE where IDZ = %1").arg(id)), 0);
    QCOMPARE(f->cdsHearsonStavke.recordCount(), 8);

    // The next try with another box saves both.
    typeInto(f, 2, "BROJ_KUTIJE", "7");
    QTest::mouseClick(f->btSnimi, Qt::LeftButton);
    // Still one message in total: the second save added none. The test is stored under the ID it
    // had at the failed try.
    QCOMPARE(m_ui->texts().size(), 1);
    QVERIFY(!f->btSnimi->isEnabled());
    QCOMPARE(count(QString("select count(*) from OD_HEARSON where ID = %1").arg(id)), 1);
    QCOMPARE(count(QString("select count(*) from OD_HEARSON_STAVKE where IDZ = %1").arg(id)), 8);
    QCOMPARE(count(QString("select BROJ_KUTIJE from OD_HEARSON_STAVKE where IDZ = %1 and BROJ_TACNE = 3")
                       .arg(id)),
        7);
}

// Takes a stored test through overview, edit with a change of method, save and delete, checking
// the tables after each write. Test 901 is there to show that other tests are left alone.
void TestHearson::savedTestKeepsItsLinesAndDelete()
{
    loadFixture();
    auto *f = screen();
    // The overview of today: the test of yesterday is not listed; the lines come in tray order.
    f->cxPC->setCurrentIndex(1);
    QTest::mouseClick(f->period->pregled(), Qt::LeftButton);
    QCOMPARE(f->cdsZaglavlje.recordCount(), 1);
    QCOMPARE(f->cdsZaglavlje.field("METODA").asString(), QString("Hearson"));
    QCOMPARE(trays(f->cdsStavke), (QList<int>{1, 2}));
    QCOMPARE(f->cdsStavke.value(0, "SMENA").toString(), QString("Prva smena"));
    QCOMPARE(f->cdsStavke.value(1, "OZNAKA_BLENDA").toString(), QString("VA-02"));
    // The chart: a category per tray grouped by blend, the two moistures as series.
    QTRY_COMPARE(f->cxDijagram->categories(), (QStringList{"VA-01 / 1", "VA-02 / 2"}));
    QCOMPARE(f->cxDijagram->seriesNames(), (QStringList{"Vlaga po Hearsonu", "Vlaga po Mettleru"}));
    // The first index is the series, the second the category: 13.0 is the Hearson moisture of tray
    // 2, 12.1 the Mettler moisture of tray 1.
    QCOMPARE(f->cxDijagram->pointValue(0, 1), 13.0);
    QCOMPARE(f->cxDijagram->pointValue(1, 0), 12.1);

    // Edit: the saved lines are read back, Yes keeps them and the new set follows them.
    f->pmIzmena->item("Izmeni1")->trigger();
    QCOMPARE(f->cxPC->currentIndex(), 0);
    QVERIFY(f->btSnimi->isEnabled());
    QVERIFY(!f->cxStavke->hasNewItemRow());
    QCOMPARE(f->cdsHearson.field("ID").asInt(), 900);
    QCOMPARE(f->cdsHearsonStavke.recordCount(), 2);
    m_ui->answerYes();
    chooseMethod(f, "Mettler");
    QCOMPARE(m_ui->texts(), QStringList{"Da li zelite da promenite set tacni?"});
    // Two saved lines plus the five trays of Mettler make 7. Yes replaced the lines in
    // traySetsAndTheQuestion because they were not yet in the database.
    QCOMPARE(f->cdsHearsonStavke.recordCount(), 7);
    // Compared as a set, since the order of the two saved lines in the entry grid does not matter
    // here. The five new ones must come after them.
    QCOMPARE(QSet<int>({f->cdsHearsonStavke.value(0, "ID").toInt(),
                 f->cdsHearsonStavke.value(1, "ID").toInt()}),
        QSet<int>({9001, 9002}));
    QCOMPARE(trays(f->cdsHearsonStavke).mid(2), (QList<int>{1, 2, 3, 4, 5}));
    QTest::mouseClick(f->btSnimi, Qt::LeftButton);
    QVERIFY(!f->btSnimi->isEnabled());
    // The saved lines keep their measured moistures, while the added ones start at 0. Tray numbers
    // 1 and 2 now occur twice in the test, so the lines are told apart by ID.
    QCOMPARE(rows(m_fx->db().connection(),
                 "select BROJ_TACNE, VLAGA_H from OD_HEARSON_STAVKE where ID in (9001, 9002) order by ID"),
        (QStringList{"1 12.5", "2 13"}));
    QCOMPARE(rows(m_fx->db().connection(), "select BROJ_TACNE, VLAGA_H from OD_HEARSON_STAVKE "
                                           "where IDZ = 900 and ID not in (9001, 9002) order by ID"),
        (QStringList{"1 0", "2 0", "3 0", "4 0", "5 0"}));
    QCOMPARE(count("select ID_VRSTE_MER from OD_HEARSON where ID = 900"), 2);

    // Delete: No changes nothing, Yes removes lines and test and lists again.
    f->cxPC->setCurrentIndex(1);
    QTest::mouseClick(f->period->pregled(), Qt::LeftButton);
    // Forgets the question about the tray set, so the counts below start with the delete question.
    m_ui->clear();
    m_ui->answerNo();
    f->pmIzmena->item("Obrisi1")->trigger();
    QCOMPARE(m_ui->calls().size(), size_t(1));
    QCOMPARE(m_ui->calls()[0].caption, QString("Brisanje "));
    QCOMPARE(m_ui->calls()[0].text, QString("Da li ste sigurni da zelite da nastavite?"));
    QCOMPARE(count("select count(*) from OD_HEARSON_STAVKE where IDZ = 900"), 7);
    m_ui->answerYes();
    f->pmIzmena->item("Obrisi1")->trigger();
    QCOMPARE(count("select count(*) from OD_HEARSON_STAVKE where IDZ = 900"), 0);
    QCOMPARE(count("select count(*) from OD_HEARSON where ID = 900"), 0);
    // The line of test 901 survives, so the delete is limited to the lines of the chosen test.
    QCOMPARE(count("select count(*) from OD_HEARSON_STAVKE where IDZ = 901"), 1);
    QVERIFY(f->cdsZaglavlje.isEmpty());
    QVERIFY(f->cdsStavke.isEmpty());
    // Neither connection may be left inside a transaction once the delete is done.
    QVERIFY(!m_fx->db().connection().inTransaction());
    QVERIFY(!DM_OD->SC_OD.inTransaction());
}

void TestHearson::formulasAsTyped_data()
{
    // Cells typed into the first line in order ("FIELD=text"), then gross, content and Hearson
    // moisture as shown and as saved.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<double>("bruto");
    QTest::addColumn<double>("sadrzaj");
    QTest::addColumn<double>("vlagaH");
    // Tray 2.5 + sample 10 = gross 12.5; content 12.5 - 11.3 = 1.2; moisture 1.2 of 10 = 12 %. The
    // typed decimals use a comma here and a point in other rows, and both must be accepted.
    QTest::newRow("tray, then dried") << QStringList{"TEZINA_TACNE=2,5", "TACNA_POSLE_SUS=11,3"} << 12.5
                                      << 1.2 << 12.0;
    // The new sample moves the gross to 2.5 + 20 = 22.5 and the content to 22.5 - 11.3 = 11.2. The
    // moisture stays at the 12 worked out when the dried weight was typed; it is not recomputed as
    // 56.
    QTest::newRow("sample changed afterwards keeps the moisture")
        << QStringList{"TEZINA_TACNE=2,5", "TACNA_POSLE_SUS=11,3", "DUVAN_PRE_SUS=20"} << 22.5 << 11.2
        << 12.0;
    // A typed gross is taken as it is: 15 - 13.5 = 1.5, which is 15 % of the sample of 10.
    QTest::newRow("gross typed") << QStringList{"TEZINA_BRUTO=15", "TACNA_POSLE_SUS=13.5"} << 15.0 << 1.5
                                 << 15.0;
    // The first dried weight gives 10 - 9 = 1, so 10 %. The second brings the content to 0, and
    // the moisture keeps the earlier 10 instead of falling to 0.
    QTest::newRow("nothing lost keeps the moisture")
        << QStringList{"TACNA_POSLE_SUS=9", "TACNA_POSLE_SUS=10"} << 10.0 << 0.0 << 10.0;
    // With sample 0 the gross is the tray alone, 2.5, and the content is 2.5 - 2 = 0.5. A
    // percentage would divide by 0, so the moisture stays 0.
    QTest::newRow("sample 0 gives no percentage")
        << QStringList{"DUVAN_PRE_SUS=0", "TEZINA_TACNE=2,5", "TACNA_POSLE_SUS=2"} << 2.5 << 0.5 << 0.0;
}

// Runs one row of typed cells against a fresh line and compares the results twice, in the cache
// and in the saved row, so a value that is shown correctly but stored differently is caught.
void TestHearson::formulasAsTyped()
{
    QFETCH(QStringList, steps);
    QFETCH(double, bruto);
    QFETCH(double, sadrzaj);
    QFETCH(double, vlagaH);
    auto *f = screen();
    QTest::mouseClick(f->btNoviDoc, Qt::LeftButton);
    enterFromVlagaStop(f);
    dataset::DataSet &ds = f->cdsHearsonStavke;
    QCOMPARE(ds.recordCount(), 1);
    // A new line: tray 0, sample 10, gross 10.
    QCOMPARE(ds.field("TEZINA_TACNE").asDouble(), 0.0);
    QCOMPARE(ds.field("DUVAN_PRE_SUS").asDouble(), 10.0);
    QCOMPARE(ds.field("TEZINA_BRUTO").asDouble(), 10.0);
    QCOMPARE(ds.field("VLAGA_SADRZAJ").asDouble(), 0.0);
    // The steps run in the order given, which matters: a formula is applied after each cell, with
    // the values the line has at that moment.
    for (const QString &step : steps) {
        const QStringList p = step.split('=');
        typeInto(f, 0, p[0], p[1]);
    }
    QVERIFY2(near(ds.field("TEZINA_BRUTO").asDouble(), bruto),
        qPrintable(ds.field("TEZINA_BRUTO").asString()));
    QVERIFY2(near(ds.field("VLAGA_SADRZAJ").asDouble(), sadrzaj),
        qPrintable(ds.field("VLAGA_SADRZAJ").asString()));
    QCOMPARE(ds.field("VLAGA_H").asDouble(), vlagaH);
    QVERIFY(m_ui->calls().empty());

    const int id = f->cdsHearson.field("ID").asInt();
    QTest::mouseClick(f->btSnimi, Qt::LeftButton);
    QVERIFY(!f->btSnimi->isEnabled());
    dbaccess::Query q(m_fx->db().connection(),
        "select TEZINA_BRUTO, VLAGA_SADRZAJ, VLAGA_H, SIFRA_RADNIKA from OD_HEARSON_STAVKE where IDZ = :id");
    q.setParam("id", id);
    q.open();
    QVERIFY(q.next());
    QVERIFY(near(q.value(0).toDouble(), bruto));
    QVERIFY(near(q.value(1).toDouble(), sadrzaj));
    QCOMPARE(q.value(2).toDouble(), vlagaH);
    QCOMPARE(q.value(3).toInt(), Korisnik->SifraRadnika);
    // Just one row: Enter after the typed cells has not left an empty second line that would be
    // saved too.
    QVERIFY(!q.next());
}

// Goes through the three outcomes of the grade lookup on typed text, one match, none and several,
// and through what the next line takes over from the one left.
void TestHearson::gradeLookupAndCarriedGrade()
{
    auto *f = screen();
    QTest::mouseClick(f->btNoviDoc, Qt::LeftButton);
    enterFromVlagaStop(f);
    dataset::DataSet &ds = f->cdsHearsonStavke;

    // One row of the grade list matches: grade code, target and limits, no dialog, focus in the grid.
    typeInto(f, 0, "GRADE", "lamina 2");
    QVERIFY(m_ui->calls().empty());
    QCOMPARE(ds.recordCount(), 1);
    // Browse means the line is already posted after the lookup, with the code and not the typed
    // text in GRADE.
    QCOMPARE(ds.state(), dataset::State::Browse);
    QCOMPARE(ds.field("GRADE").asString(), QString("L"));
    QCOMPARE(ds.field("VLAGA_TARGET").asDouble(), 12.5);
    QCOMPARE(ds.field("UCL").asDouble(), 13.5);
    QCOMPARE(ds.field("LCL").asDouble(), 11.5);
    QVERIFY(f->cxStavke->view()->hasFocus());

    // Down on the last line starts the next, with the grade and target of the line left.
    f->cxStavke->focusCell(0, "BROJ_KUTIJE");
    press(Qt::Key_Down);
    QCOMPARE(ds.recordCount(), 2);
    QCOMPARE(ds.currentRow(), 1);
    QCOMPARE(ds.field("GRADE").asString(), QString("L"));
    QCOMPARE(ds.field("VLAGA_TARGET").asDouble(), 12.5);
    // Only grade and target are carried over. The limits stay null until a lookup on this line
    // fills them.
    QVERIFY(ds.field("UCL").isNull());

    // Nothing found: told with the text as typed; the line keeps its target and limits.
    typeInto(f, 1, "GRADE", "zz");
    QCOMPARE(m_ui->texts(), QStringList{"Ne postoji PODATAK koji sadrzi u svom nazivu tekst: zz"});
    QCOMPARE(ds.field("VLAGA_TARGET").asDouble(), 12.5);
    QVERIFY(ds.field("UCL").isNull());

    // Several: the pick list; the row chosen there fills the line.
    m_ui->clear();
    // Stands in for the user in the pick list: it moves the dialog's dataset to the row with ID 3
    // and accepts. It has to be set before the text is typed, because the modal dialog opens while
    // Enter is being handled.
    m_ui->onModal([](QDialog *d) {
        auto *p = qobject_cast<TOD_Osnovna_pretrage *>(d);
        p->dataSet()->locate("ID", QString("3"));
        return int(QDialog::Accepted);
    });
    typeInto(f, 1, "GRADE", "va");
    QCOMPARE(m_ui->texts("modal").size(), 1);
    QCOMPARE(ds.field("GRADE").asString(), QString("S"));
    // The chosen row replaces the carried target 12.5 with its own 11, and the limits that were
    // null are filled.
    QCOMPARE(ds.field("VLAGA_TARGET").asDouble(), 11.0);
    QCOMPARE(ds.field("UCL").asDouble(), 12.0);
    QTest::mouseClick(f->btSnimi, Qt::LeftButton);
    const int id = f->cdsHearson.field("ID").asInt();
    QCOMPARE(rows(m_fx->db().connection(),
                 QString("select GRADE, VLAGA_TARGET, UCL, LCL from OD_HEARSON_STAVKE where IDZ = %1 "
                         "order by ID")
                     .arg(id)),
        (QStringList{"L 12.5 13.5 11.5", "S 11 12 10"}));

    // "Nov nalog" forgets the carried grade and target.
    QCOMPARE(f->carriedGrade(), QString("S"));
    QTest::mouseClick(f->btNoviDoc, Qt::LeftButton);
    enterFromVlagaStop(f);
    QCOMPARE(ds.recordCount(), 1);
    // The line that Enter starts in the new test has no grade and target 0, although "S" was
    // carried a moment ago.
    QVERIFY(ds.field("GRADE").isNull());
    QCOMPARE(ds.field("VLAGA_TARGET").asDouble(), 0.0);
}

void TestHearson::printedOvenForm()
{
    loadFixture();
    auto *f = screen();
    QTemporaryDir dir;
    QStringList pdfs;
    // Exports each report to a PDF instead of showing a preview. The files are p0, p1 and so on,
    // and the length of the list tells how many prints got as far as the preview.
    reports::Report::setPreviewHook([&](reports::Report &r) {
        const QString pdf = dir.filePath(QString("p%1.pdf").arg(pdfs.size()));
        pdfs << pdf;
        return r.exportPdf(pdf);
    });
    // From the overview: its current test, one group with both trays and the test's readings.
    f->cxPC->setCurrentIndex(1);
    QTest::mouseClick(f->period->pregled(), Qt::LeftButton);
    QTest::mouseClick(f->cxButton1, Qt::LeftButton);
    QCOMPARE(pdfs.size(), 1);
    const QString text = pdfText(pdfs[0]);
    const QString datum = QDate::currentDate().toString("dd.MM.yyyy");
    // The form prints weights and readings with a decimal comma and two places, so the stored 2.5
    // is looked for as "2,50".
    const QStringList expected{"Hearson oven form/Obrazac za Hearson peć", "Code/Šifra: S01-01.01.02",
        "Version/Verzija:01", "Tezina tacne posle", "2,50", "12,50", "11,25", "13,50", "4401",
        "Merenje start: 12.03.2026 08:15", "Merenje stop: 12.03.2026 10:45", "HEARSON/VREME RADA",
        "BAROME.PRITISAK", "TEMPERATURA", "VLAGA", "995,50", "996,25", "21,25", "22,75", "45,50", "47,25",
        "Datum: " + datum, "Signiture/Potpis:", "strana 1/1"};
    for (const QString &s : expected)
        QVERIFY2(text.contains(s), qPrintable(s + " missing in:\n" + text));
    QCOMPARE(text.count("Broj tacne"), 1); // one test: one group
    // The trays in tray order although the second was entered first.
    QVERIFY(text.indexOf("4401") < text.indexOf("4402"));

    // From the entry page: the test as saved, not the change still in the cache.
    f->pmIzmena->item("Izmeni1")->trigger();
    f->cdsHearsonStavke.first();
    // Changes and posts the line in the cache only; the save button is not pressed. The print must
    // therefore still show the stored 2,50 and not 7,77.
    f->cdsHearsonStavke.edit();
    f->cdsHearsonStavke.field("TEZINA_TACNE").setValue(7.77);
    f->cdsHearsonStavke.post();
    QTest::mouseClick(f->btStampaj, Qt::LeftButton);
    QCOMPARE(pdfs.size(), 2);
    const QString entry = pdfText(pdfs[1]);
    QVERIFY(entry.contains("2,50"));
    QVERIFY(!entry.contains("7,77"));

    // A missing template is named with its full path, and nothing is shown.
    RadniDir = dir.path();
    QTest::mouseClick(f->btStampaj, Qt::LeftButton);
    // Still two files, so the preview was not reached. The temporary directory holds the PDFs but
    // no templates, which makes it a fitting wrong place for RadniDir.
    QCOMPARE(pdfs.size(), 2);
    QCOMPARE(m_ui->texts(),
        QStringList{"Ne postoji fajl!! " + templatePath("StampaVesk", "OD_HearsonForm.fr3")});
    // Drops the unsaved 7.77, so the form is not deleted with a pending change.
    f->cdsHearsonStavke.cancelUpdates();
}

void TestHearson::openedFromTheMenu()
{
    // The administrator's role, as the login leaves it.
    DM_OD->cdsRadnik.setParam("USERNAME", QString("admin"));
    // The stored LOZINKA is read from the table and passed on as it is, so the test contains no
    // password.
    DM_OD->cdsRadnik.setParam(
        "LOZINKA", m_fx->db().scalar("select LOZINKA from TBLRADNICI where SIFRA_RADNIKA = 1"));
    DM_OD->cdsRadnik.open();
    fmGlavna->show();
    // For each screen the class must be installed and a menu entry must name it; only then is the
    // entry run. A class without an entry fails at the null check.
    for (const QString cls : {"TfrmHearson", "TfrmIzvHerason"}) {
        QVERIFY(isScreenInstalled(cls));
        const MenuEntry *entry = nullptr;
        for (const MenuEntry &e : TfmGlavna::menuEntries())
            if (e.screenClass == cls)
                entry = &e;
        QVERIFY(entry);
        fmGlavna->runEntry(*entry);
    }
    auto *f = fmGlavna->findChild<TfrmHearson *>();
    QVERIFY(f);
    // Handed to m_screen so that cleanup deletes this form too. The second screen is not known
    // there and is deleted at the end of the test.
    m_screen = f;
    QCOMPARE(f->windowTitle(), QString("Hearson - Mettler merenje vlage"));
    // Here the rights come from the role of the opened worker record, not from screen(), which
    // sets them by hand.
    QVERIFY(f->PravoInsert && f->PravoUpdate && f->PravoDelete);
    // The default period is today to today. The overview tests rely on it when they expect test
    // 900 and not 901.
    QCOMPARE(f->period->od(), QDate::currentDate());
    QCOMPARE(f->period->doDatuma(), QDate::currentDate());
    QCOMPARE(f->cdsVrstaMerenja.recordCount(), 2);
    QCOMPARE(f->qSmene.recordCount(), 3);
    QCOMPARE(f->cxStavke->visibleCaptions(),
        (QStringList{"Broj tacne", "Tezina tacne", "Tezina tacne sa duvanom", "Tezina duvana pre susenja",
                     "Tezina tacne posle susenja", "Broj kutije", "Napomena", "Grade", "Blend", "Smena",
                     "Sadrzaj vlage", "Vlaga po Hearsonu", "Vlaga po Mettleru", "Target", "UCL", "LCL"}));
    auto *r = fmGlavna->findChild<TfrmIzvHerason *>();
    QVERIFY(r);
    QCOMPARE(r->windowTitle(), QString("Hearson-Mettler merenje vlage"));
    QVERIFY(!r->btnStampa->isEnabled());
    delete r;
}

// Supplies main with a QApplication and runs the slots of the class. The moc include below is
// needed because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestHearson)
#include "test_hearson.moc"
