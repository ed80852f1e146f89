// The blend recipe screen, offscreen on a copy of the demo database.
#include "OD_DM.h"
#include "OD_PretragaPodataka.h"
#include "OD_RecepturaBlenda.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "programfixture.h"
#include "reports/report.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "widgets/datagrid.h"
#include "widgets/dbeditors.h"
#include "VeskScreens.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using dbaccess::Value;
using testsupport::ProgramFixture;
using testsupport::TestDb;

namespace {

// A recipe of 95 bales in three classes, saved, with no allocation yet (ID 50).
const char *kRecept95[] = {
    "insert into OD_BLEND (ID, OPIS, BATCH_NO, ORDER_NO, DATUM, VAZI_OD, AKTIVAN, SIFRA_RADNIKA, "
    "UKUPNO_BALA, "
    "IDBLENDA, NAPOMENA) values (50, 'VA-01', 'SAP95', 'ORD95', current_date, current_date, 1, 1, 95, 1, "
    "'Raspored 95')",
    "insert into OD_BLEND_STAVKE (ID, IDBLENDA, GRADE, BROJ_BALA, RB, PROCENAT) values (501, 50, 'L11', 40, "
    "1, 42.1)",
    "insert into OD_BLEND_STAVKE (ID, IDBLENDA, GRADE, BROJ_BALA, RB, PROCENAT) values (502, 50, 'L12', 35, "
    "2, 36.8)",
    "insert into OD_BLEND_STAVKE (ID, IDBLENDA, GRADE, BROJ_BALA, RB, PROCENAT) values (503, 50, 'X21', 20, "
    "3, 21.1)",
};
// Four more work tables make ten: D01 L01 D02 L02 ... D05 L05 in order of number, then side.
const char *kDesetStolova[] = {
    "insert into OD_STOLOVI (ID, OPIS) values ('L04', 'Levi sto 4')",
    "insert into OD_STOLOVI (ID, OPIS) values ('D04', 'Desni sto 4')",
    "insert into OD_STOLOVI (ID, OPIS) values ('L05', 'Levi sto 5')",
    "insert into OD_STOLOVI (ID, OPIS) values ('D05', 'Desni sto 5')",
};

// A saved recipe of 100 bales (ID 70) whose classes are L11 (of both tobacco types), X21 (of the first
// only) and ZZ9 (of none: a class entered long ago and since removed from the list).
const char *kRecept70[] = {
    "insert into TSISTEMMAGACIN (MAGACINID, OZNAKA, SORTAID, CEOOPIS) "
    "values (8, 'L11', 2, 'Berlej list 11')",
    "insert into OD_BLEND (ID, OPIS, BATCH_NO, ORDER_NO, DATUM, VAZI_OD, AKTIVAN, SIFRA_RADNIKA, "
    "UKUPNO_BALA, IDBLENDA) "
    "values (70, 'VA-01', 'SAP70', 'ORD70', current_date, current_date, 1, 1, 100, 1)",
    "insert into OD_BLEND_STAVKE (ID, IDBLENDA, GRADE, IDPOREKLA, BROJ_BALA, RB) "
    "values (701, 70, 'L11', 1, 40, 1)",
    "insert into OD_BLEND_STAVKE (ID, IDBLENDA, GRADE, IDPOREKLA, BROJ_BALA, RB) "
    "values (702, 70, 'X21', 2, 30, 2)",
    "insert into OD_BLEND_STAVKE (ID, IDBLENDA, GRADE, IDPOREKLA, BROJ_BALA, RB) "
    "values (703, 70, 'ZZ9', 1, 20, 3)",
};

// A recipe whose total (90) was lowered below its lines (40 + 35 + 25) after they were entered (ID 60).
const char *kRecept90[] = {
    "insert into OD_BLEND (ID, OPIS, BATCH_NO, ORDER_NO, DATUM, VAZI_OD, AKTIVAN, SIFRA_RADNIKA, "
    "UKUPNO_BALA, IDBLENDA) values (60, 'VA-01', 'SAP90', 'ORD90', current_date, current_date, 1, 1, 90, 1)",
    "insert into OD_BLEND_STAVKE (ID, IDBLENDA, GRADE, BROJ_BALA, RB) values (601, 60, 'L11', 40, 1)",
    "insert into OD_BLEND_STAVKE (ID, IDBLENDA, GRADE, BROJ_BALA, RB) values (602, 60, 'L12', 35, 2)",
    "insert into OD_BLEND_STAVKE (ID, IDBLENDA, GRADE, BROJ_BALA, RB) values (603, 60, 'X21', 25, 3)",
};

// Keys go where the user's keys go: one at a time to the focused widget (the first key of a grid cell
// opens the cell's editor, which takes the rest).
using testsupport::focused;
using testsupport::press;
using testsupport::type;

// Gives one string per result row, its columns joined by a space, e.g. "1 L11 Srbija 250.5 12 12",
// so a whole table compares with one QStringList. The rows come in the order of the query, so a
// caller comparing several rows needs an "order by".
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

// Returns what the program wrote to its standard output within 30 seconds. The exit code is not
// looked at: a program that does not start gives an empty string, which shows up when the caller
// looks for a text in it.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestReceptura : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installVeskScreens(); }
    void init();
    void cleanup();
    void percentage_data();
    void percentage();
    void totalCheckAndClassCheck();
    void designationSearch();
    void allocation_data();
    void allocation();
    void allocationTwice();
    void newRecipeSavesThreeLists();
    void loadingKeepsLinesAboveTheTotal();
    void failedSaveWritesNothing_data();
    void failedSaveWritesNothing();
    void tenLinesFromTheKeyboard();
    void classesShownAsStored();
    void headerStartsWithNovNalog_data();
    void headerStartsWithNovNalog();
    void deleteInOneTransaction();
    void failedDeleteFromTheMenu();
    void deleteWithoutRight();
    void keysPressTheButtons();
    void prints();
    void saveGuardPerRow();
    void openedFromTheMenu();

private:
    // Creates the screen directly under the main window and gives insert, update and delete the
    // same right; a test that needs a mixture changes the Pravo fields afterwards.
    TOD_DefinisanjeReceptureBlenda *screen(bool rights = true);
    void openFromOverview(TOD_DefinisanjeReceptureBlenda *f, int id);
    QStringList allocationRows(dataset::DataSet &ds);
    // The reference is good only between init() and cleanup(), because the database belongs to the
    // fixture.
    TestDb &db() { return m_fx->db(); }
    int count(const QString &sql) { return m_fx->count(sql); }

    // Stands in for the user: it answers questions, plays modal dialogs and records each message
    // for calls() and texts(). It is made before the fixture and released after it, so messages
    // during start and shutdown have somewhere to go.
    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
    // A QPointer turns null when the screen is destroyed by someone else, such as its parent, so
    // the delete in cleanup() cannot hit it a second time.
    QPointer<TOD_DefinisanjeReceptureBlenda> m_screen;
};

void TestReceptura::init()
{
    testsupport::startScreenTest(m_ui, m_fx);
    RadniDir = testsupport::sourceDir() + "/templates";
}

void TestReceptura::cleanup()
{
    delete m_screen;
    reports::Report::setPreviewHook({});
    testsupport::finishScreenTest(m_ui, m_fx);
}

TOD_DefinisanjeReceptureBlenda *TestReceptura::screen(bool rights)
{
    m_screen = createForm<TOD_DefinisanjeReceptureBlenda>(fmGlavna);
    // The rights are given by hand because the screen is not started through its menu entry here;
    // openedFromTheMenu() covers the way in which they come from the database.
    m_screen->PravoInsert = m_screen->PravoUpdate = m_screen->PravoDelete = rights;
    return m_screen;
}

// Takes the user's way into an existing recipe: fill the overview, stand on the row, choose the
// edit command. The last two checks make sure that the right header was loaded and that saving is
// possible before the test goes on.
void TestReceptura::openFromOverview(TOD_DefinisanjeReceptureBlenda *f, int id)
{
    // Fills cdsZaglavlje; without it there would be no row for locate() to find.
    f->btnPregledClick();
    QVERIFY(f->cdsZaglavlje.locate("ID", id));
    f->Izmeni2Click();
    QCOMPARE(f->cdsBlend.field("ID").asInt(), id);
    QVERIFY(f->btSnimi->isEnabled());
}

// Turns the allocation into lines like "D01 L11 10" (table, class, bales) in the order of the
// list, so a test can check contents and order with one comparison. The bales go through toInt()
// to print without decimals.
QStringList TestReceptura::allocationRows(dataset::DataSet &ds)
{
    QStringList rows;
    for (int i = 0; i < ds.recordCount(); ++i)
        rows << QString("%1 %2 %3")
                    .arg(ds.value(i, "ID_STOLA").toString(), ds.value(i, "INT_KLASA").toString())
                    .arg(ds.value(i, "BROJ_BALA").toInt());
    return rows;
}

void TestReceptura::percentage_data()
{
    QTest::addColumn<double>("ukupno");
    QTest::addColumn<double>("bala");
    QTest::addColumn<double>("procenat");
    // 2 of 3 bales is 66.66666... percent. Rounding to four places would give 66.6667, so this row
    // tells cutting from rounding; the 33.3333 row below would pass with either.
    QTest::newRow("cut, not rounded") << 3.0 << 2.0 << 66.6666;
    QTest::newRow("exact") << 240.0 << 60.0 << 25.0;
    QTest::newRow("a third") << 30.0 << 10.0 << 33.3333;
    // No total: the percentage keeps what it had.
    QTest::newRow("no total") << 0.0 << 5.0 << 12.5;
}

// The percentage is worked out when the bales of a line change, from the header's total at that
// moment, so the total has to be set first.
void TestReceptura::percentage()
{
    QFETCH(double, ukupno);
    QFETCH(double, bala);
    QFETCH(double, procenat);
    auto *f = screen();
    f->btNoviDocClick();
    f->cdsBlend.field("UKUPNO_BALA").setValue(ukupno);
    f->cdsBlendStavke.append();
    // A known value from before the bales are entered. With a total it is overwritten; with a
    // total of 0 nothing can be divided and 12.5 must still be there.
    f->cdsBlendStavke.field("PROCENAT").setValue(12.5);
    f->cdsBlendStavke.field("BROJ_BALA").setValue(bala);
    QCOMPARE(f->cdsBlendStavke.field("PROCENAT").asDouble(), procenat);
    // A later change of the total leaves the line alone.
    f->cdsBlend.field("UKUPNO_BALA").setValue(ukupno + 7);
    // In the first row the total is now 10, for which 2 bales would be 20 percent; the line must
    // still say 66.6666.
    QCOMPARE(f->cdsBlendStavke.field("PROCENAT").asDouble(), procenat);
}

// Follows the checks made while entering: the sum of the lines against the recipe's total, the
// class against the known classes, and the warning on the origin check. Each part clears or counts
// the recorded messages so that they can be told apart.
void TestReceptura::totalCheckAndClassCheck()
{
    auto *f = screen();
    f->btNoviDocClick();
    // Both grids offer their row for a new item while their lists are empty.
    QVERIFY(f->cxGridStavke->hasNewItemRow());
    QVERIFY(f->cxGridStolovi->hasNewItemRow());
    f->cdsBlend.field("UKUPNO_BALA").setValue(10.0);
    auto line = [&](const QString &grade, double bala) {
        f->cdsBlendStavke.append();
        f->cdsBlendStavke.field("GRADE").setValue(grade);
        f->cdsBlendStavke.field("BROJ_BALA").setValue(bala);
        f->cdsBlendStavke.post();
        QCoreApplication::processEvents(); // the footer is recomputed after the post
    };
    line("L11", 6);
    QVERIFY(!f->cxGridStavke->hasNewItemRow()); // hidden once a line is posted under a header
    line("L12", 4);
    QCOMPARE(f->cdsBlendStavke.recordCount(), 2);
    // The test never sets RB; the screen numbers the lines itself, so the second one has 2.
    QCOMPARE(f->cdsBlendStavke.value(1, "RB").toInt(), 2);
    QVERIFY(m_ui->calls().empty()); // 10 of 10: accepted
    // 6 + 4 + 1 = 11 bales against a total of 10: the message comes and the line just posted is
    // taken out again, which leaves two.
    line("X21", 1);
    QCOMPARE(m_ui->texts(), QStringList{"Veci broj bala!"});
    QCOMPARE(f->cdsBlendStavke.recordCount(), 2);
    // Taking the line out changes the sum once more. This lets that later recomputation run, so
    // the checks below see a footer of 10 and would notice a second message.
    QCoreApplication::processEvents();
    QCOMPARE(f->cxGridStavke->footerValue(0).toDouble(), 10.0);
    QCOMPARE(m_ui->texts().size(), 1);

    // Down on the last line starts a new one; Down on that unchanged new line does nothing more.
    f->cxGridStavke->focusCell(1, "BROJ_BALA");
    QTest::keyClick(f->cxGridStavke->view(), Qt::Key_Down);
    QCOMPARE(f->cdsBlendStavke.state(), dataset::State::Insert);
    // The count includes the new line although it has not been posted yet.
    QCOMPARE(f->cdsBlendStavke.recordCount(), 3);
    QCOMPARE(f->cdsBlendStavke.field("RB").asInt(), 3);
    // If Down added or posted a line here, holding the key at the end of the grid would fill the
    // recipe with empty lines.
    QTest::keyClick(f->cxGridStavke->view(), Qt::Key_Down);
    QCOMPARE(f->cdsBlendStavke.recordCount(), 3);
    f->cdsBlendStavke.cancel();
    QCOMPARE(f->cdsBlendStavke.recordCount(), 2);

    // A class that does not exist is named, and stays in the line.
    m_ui->clear();
    f->cdsBlendStavke.first();
    f->cdsBlendStavke.edit();
    f->cdsBlendStavke.field("GRADE").setValue(QString("ZZ9"));
    // The message comes from setting the field, before any post.
    QCOMPARE(m_ui->texts(), QStringList{"Ne postoji KLASA koja sadrzi u svom nazivu tekst: ZZ9"});
    QCOMPARE(f->cdsBlendStavke.field("GRADE").asString(), QString("ZZ9"));
    f->cdsBlendStavke.cancel();

    // Switching the origin check off warns; on says nothing.
    m_ui->clear();
    // Set to 1 first so that the 0 after it is a real change. The comparison expects exactly one
    // text, which also proves that switching on was silent.
    f->cdsBlend.field("PROV_POREKLA").setValue(1);
    f->cdsBlend.field("PROV_POREKLA").setValue(0);
    QCOMPARE(m_ui->texts(),
        QStringList{"Ukoliko ste iskljucili proveru porekla duvana, onda ne smete unositi "
                    "Poreklo.\rTakodje, internu klasu unesite samo jednom!!"});
}

void TestReceptura::designationSearch()
{
    auto *f = screen();
    f->btNoviDocClick();
    // Types into the box and presses Return, which starts the search; setting the text alone does
    // not.
    auto search = [&](const QString &text) {
        f->txtOpisBlenda->setText(text);
        QTest::keyClick(f->txtOpisBlenda, Qt::Key_Return);
    };
    // One match: filled at once, no dialog, header still being edited.
    search("va-01");
    // The lower-case "va-01" found the blend, so the search ignores case, and OPIS below takes the
    // spelling stored in the database.
    QVERIFY(m_ui->calls().empty());
    QCOMPARE(f->cdsBlend.field("OPIS").asString(), QString("VA-01"));
    QCOMPARE(f->cdsBlend.field("IDBLENDA").asInt(), 1);
    QCOMPARE(f->cdsBlend.field("PROV_POREKLA").asInt(), 1);
    QVERIFY(f->cdsBlend.isEditing());

    // None: the text as it was typed.
    search("zz");
    QCOMPARE(m_ui->texts(), QStringList{"Ne postoji PODATAK koji sadrzi u svom nazivu tekst: zz"});
    // A search without a match leaves the blend chosen before in place: still 1 from "va-01".
    QCOMPARE(f->cdsBlend.field("IDBLENDA").asInt(), 1);

    // Several: the pick list shows OZNAKA_BLENDA and OPIS; the chosen row is copied.
    m_ui->clear();
    QStringList shown;
    // Runs in place of the user while the pick list is open: it notes the columns shown, moves to
    // VA-02 and accepts. It has to be set before the search, which does not return until the
    // dialog is closed.
    m_ui->onModal([&](QDialog *d) {
        auto *p = qobject_cast<TOD_Osnovna_pretrage *>(d);
        shown = p->shownFields();
        p->dataSet()->locate("OZNAKA_BLENDA", QString("VA-02"));
        return int(QDialog::Accepted);
    });
    search("VA");
    QCOMPARE(shown, (QStringList{"OZNAKA_BLENDA", "OPIS"}));
    QCOMPARE(f->cdsBlend.field("IDBLENDA").asInt(), 2);
    QCOMPARE(f->cdsBlend.field("OPIS").asString(), QString("VA-02"));
    // VA-02 has no origin check: the copy switches it off, with the warning.
    QCOMPARE(m_ui->texts("information").size(), 1);
    QVERIFY(m_ui->texts("information").first().startsWith("Ukoliko ste iskljucili proveru porekla"));
}

void TestReceptura::allocation_data()
{
    // The quotas come from ten tables in both rows: 95 bales are 9 for each table with 5 left
    // over, so the first five tables get 10 and the others 9. With six tables that gives 10 + 10 +
    // 10 + 10 + 10 + 9 = 59 bales, and 36 remain without a table.
    QTest::addColumn<bool>("tenTables");
    QTest::addColumn<QStringList>("rows");
    // Quotas 10,10,10,10,10,9,9,9,9,9: L11 fills four tables, L12 runs 10,9,9,7 and shares the eighth
    // with 2 bales of X21, which fills the last two.
    QTest::newRow("ten tables") << true
                                << QStringList{"D01 L11 10", "L01 L11 10", "D02 L11 10", "L02 L11 10",
                                       "D03 L12 10", "L03 L12 9", "D04 L12 9", "L04 L12 7", "L04 X21 2",
                                       "D05 X21 9", "L05 X21 9"};
    // Six tables take their quotas; the rest stays unallocated without a word.
    QTest::newRow("six tables") << false
                                << QStringList{"D01 L11 10", "L01 L11 10", "D02 L11 10", "L02 L11 10",
                                       "D03 L12 10", "L03 L12 9"};
}

// Runs the automatic allocation on the saved 95-bale recipe and compares the list first, then the
// database after saving. The recipe and the extra tables are inserted before the screen opens, so
// that it reads them.
void TestReceptura::allocation()
{
    QFETCH(bool, tenTables);
    QFETCH(QStringList, rows);
    for (const char *sql : kRecept95)
        db().exec(sql);
    if (tenTables)
        for (const char *sql : kDesetStolova)
            db().exec(sql);
    auto *f = screen();
    openFromOverview(f, 50);
    QVERIFY(f->cxGridStolovi->hasNewItemRow()); // no allocation yet
    // Loading the recipe had switched the button on. It is switched off by hand so that the check
    // below shows that the allocation itself makes saving possible.
    f->btSnimi->setEnabled(false);
    f->btRasporedClick();
    QCOMPARE(allocationRows(f->cdsStolovi), rows);
    QVERIFY(f->btSnimi->isEnabled());
    QVERIFY(!f->cxGridStolovi->hasNewItemRow());
    QVERIFY(m_ui->calls().empty());
    QCOMPARE(count("select count(*) from OD_OBRADA_STO"), 0); // nothing written before the save
    f->btSnimiClick();
    QVERIFY(m_ui->calls().empty());
    // One database row for each line of the list: 11 with ten tables, where L04 has two lines, and
    // 6 with six.
    QCOMPARE(count("select count(*) from OD_OBRADA_STO where IDBLENDA = 50"), int(rows.size()));
    QCOMPARE(count("select sum(BROJ_BALA) from OD_OBRADA_STO where IDBLENDA = 50"), tenTables ? 95 : 59);
}

void TestReceptura::allocationTwice()
{
    for (const char *sql : kRecept95)
        db().exec(sql);
    auto *f = screen();
    openFromOverview(f, 50);
    f->btRasporedClick();
    f->btSnimiClick();
    // The demo database has six work tables, and each of them gets one line of this recipe.
    QCOMPARE(count("select count(*) from OD_OBRADA_STO where IDBLENDA = 50"), 6);
    // No keeps what is there.
    m_ui->answerNo();
    // The question appears because the list already holds an allocation; after No it must still
    // have its six lines.
    f->btRasporedClick();
    QCOMPARE(f->cdsStolovi.recordCount(), 6);
    QCOMPARE(m_ui->texts("question"),
        QStringList{"Bale duvana su vec rasporedjene po stolovima ! \n\n"
                    "Da li ipak zelite da nastavite?"});
    // Yes appends a second set after the first.
    m_ui->answerYes();
    f->btRasporedClick();
    const QStringList rows = allocationRows(f->cdsStolovi);
    QCOMPARE(rows.size(), 12);
    // The second run starts again from the full recipe and does not look at what the tables
    // already hold, so its six lines equal the first six.
    QCOMPARE(rows.mid(6), rows.mid(0, 6));
    f->btSnimiClick();
    // The first six rows were already saved and are not written again: 6 + 6 = 12.
    QCOMPARE(count("select count(*) from OD_OBRADA_STO where IDBLENDA = 50"), 12);
}

// Enters a recipe with one line and one allocation and saves all three lists with one click, then
// checks that an empty recipe is refused.
void TestReceptura::newRecipeSavesThreeLists()
{
    auto *f = screen();
    f->btNoviDocClick();
    // The ID exists as soon as the recipe is begun, before anything is saved. The lines and the
    // allocation need it as their link to the header.
    const int id = f->cdsBlend.field("ID").asInt();
    QCOMPARE(f->cdsBlend.field("SIFRA_RADNIKA").asInt(), 1);
    QCOMPARE(f->cdsBlend.field("BERBA").asInt(), QDate::currentDate().year());
    QCOMPARE(f->cdsBlend.field("VAZI_OD").asDate(), QDate::currentDate());
    f->txtOpisBlenda->setText("VA-01");
    QTest::keyClick(f->txtOpisBlenda, Qt::Key_Return);
    f->cdsBlend.field("BATCH_NO").setValue(QString("SAP7"));
    f->cdsBlend.field("ORDER_NO").setValue(QString("ORD7"));
    f->cdsBlend.field("UKUPNO_BALA").setValue(4.0);
    // Enter in "Napomena" appends a line.
    QTest::keyClick(f->cxNapomene, Qt::Key_Return);
    QCOMPARE(f->cdsBlendStavke.state(), dataset::State::Insert);
    // IDBLENDA means different things: in OD_BLEND it is the chosen blend (1 here), while in
    // OD_BLEND_STAVKE and OD_OBRADA_STO it holds the ID of the recipe.
    QCOMPARE(f->cdsBlendStavke.field("IDBLENDA").asInt(), id);
    QCOMPARE(f->cdsBlendStavke.field("RB").asInt(), 1);
    f->cdsBlendStavke.field("GRADE").setValue(QString("L11"));
    f->cdsBlendStavke.field("BROJ_BALA").setValue(4.0);
    f->cdsBlendStavke.post();
    f->cdsStolovi.append();
    f->cdsStolovi.field("ID_STOLA").setValue(QString("L01"));
    f->cdsStolovi.field("INT_KLASA").setValue(QString("L11"));
    f->cdsStolovi.field("BROJ_BALA").setValue(4);
    f->cdsStolovi.post();
    f->btSnimiClick();
    QVERIFY(m_ui->calls().empty());
    // The button is switched off after a successful save, and a refused save leaves it on, so its
    // state tells the two apart.
    QVERIFY(!f->btSnimi->isEnabled());
    QCOMPARE(count(QString("select count(*) from OD_BLEND where ID = %1 and IDBLENDA = 1 and OPIS = 'VA-01'")
                       .arg(id)),
        1);
    // PROCENAT was never set by the test: 4 of 4 bales gave 100 when the bales were entered.
    QCOMPARE(
        count(QString("select count(*) from OD_BLEND_STAVKE where IDBLENDA = %1 and PROCENAT = 100").arg(id)),
        1);
    QCOMPARE(count(QString("select count(*) from OD_OBRADA_STO where IDBLENDA = %1").arg(id)), 1);

    // A required header field left empty: refused, and the three saves report as one.
    f->btNoviDocClick();
    f->btSnimiClick();
    QVERIFY(m_ui->texts().contains("Neuspešno snimanje!!!"));
    QVERIFY(f->btSnimi->isEnabled());
}

// The bale check must react to what the user enters, not to what is loaded: this recipe has 100
// bales in its lines against a total of 90, and opening or saving it must neither complain nor
// drop a line.
void TestReceptura::loadingKeepsLinesAboveTheTotal()
{
    for (const char *sql : kRecept90)
        db().exec(sql);
    auto *f = screen();
    openFromOverview(f, 60);
    // The footer sums the loaded lines: no check, no line lost.
    QTRY_COMPARE(f->cxGridStavke->footerValue(0).toDouble(), 100.0);
    QVERIFY(m_ui->calls().empty());
    QCOMPARE(f->cdsBlendStavke.recordCount(), 3);
    f->btSnimiClick();
    QVERIFY(m_ui->calls().empty());
    QCOMPARE(count("select sum(BROJ_BALA) from OD_BLEND_STAVKE where IDBLENDA = 60"), 100);

    // A new line's defaults are no entry either; its bales are.
    f->cdsBlendStavke.append();
    f->cdsBlendStavke.field("GRADE").setValue(QString("X22"));
    // Lets a waiting footer recomputation run, so that a message caused by the new line's defaults
    // would already be recorded at the next check.
    QCoreApplication::processEvents();
    QVERIFY(m_ui->calls().empty());
    f->cdsBlendStavke.field("BROJ_BALA").setValue(5.0);
    f->cdsBlendStavke.post();
    // 100 + 5 = 105 bales against 90. The check comes with the delayed recomputation of the
    // footer, so the test waits for the message; afterwards the new line is gone and the three
    // loaded ones remain.
    QTRY_COMPARE(m_ui->texts(), QStringList{"Veci broj bala!"});
    QCOMPARE(f->cdsBlendStavke.recordCount(), 3);
}

void TestReceptura::failedSaveWritesNothing_data()
{
    QTest::addColumn<bool>("headerRefused");
    QTest::addColumn<QString>("reason");
    // Refused by the cache: the header is not even posted.
    QTest::newRow("header without OPIS") << true << "Polje 'OPIS' mora imati vrednost.";
    // Refused by the server after header and lines went through: they go back as well.
    QTest::newRow("allocation refused by the server") << false << "Sto je zauzet";
}

// A save is all or nothing. Each row makes it fail at a different point, checks that no table kept
// anything, removes the cause and saves again without entering the data a second time.
void TestReceptura::failedSaveWritesNothing()
{
    QFETCH(bool, headerRefused);
    QFETCH(QString, reason);
    if (!headerRefused) {
        db().exec("create exception E_STO 'Sto je zauzet'");
        // The trigger refuses the insert on the server, where the screen's own checks cannot
        // foresee it.
        db().exec("create trigger T_STO for OD_OBRADA_STO before insert as begin exception E_STO; end");
    }
    auto *f = screen();
    f->btNoviDocClick();
    const int id = f->cdsBlend.field("ID").asInt();
    if (!headerRefused)
        f->cdsBlend.field("OPIS").setValue(QString("VA-01"));
    f->cdsBlend.field("BATCH_NO").setValue(QString("SAP8"));
    f->cdsBlend.field("ORDER_NO").setValue(QString("ORD8"));
    f->cdsBlend.field("UKUPNO_BALA").setValue(4.0);
    f->cdsBlendStavke.append();
    f->cdsBlendStavke.field("GRADE").setValue(QString("L11"));
    f->cdsBlendStavke.field("BROJ_BALA").setValue(4.0);
    f->cdsBlendStavke.post();
    f->cdsStolovi.append();
    f->cdsStolovi.field("ID_STOLA").setValue(QString("L01"));
    f->cdsStolovi.field("INT_KLASA").setValue(QString("L11"));
    f->cdsStolovi.field("BROJ_BALA").setValue(4);
    f->cdsStolovi.post();

    // Row counts of header, lines and allocation for this recipe as one string; a save that got
    // only part of the way would read "1 1 0", for instance.
    auto written = [&] {
        return QString("%1 %2 %3")
            .arg(count(QString("select count(*) from OD_BLEND where ID = %1").arg(id)))
            .arg(count(QString("select count(*) from OD_BLEND_STAVKE where IDBLENDA = %1").arg(id)))
            .arg(count(QString("select count(*) from OD_OBRADA_STO where IDBLENDA = %1").arg(id)));
    };
    f->btSnimiClick();
    // A failed save gives two messages: one general notice for all three lists together and one
    // error with the actual reason.
    QCOMPARE(m_ui->texts("information"), QStringList{"Neuspešno snimanje!!!"});
    QCOMPARE(m_ui->texts("error").size(), 1);
    QVERIFY2(m_ui->texts("error").first().contains(reason), qPrintable(m_ui->texts("error").first()));
    QCOMPARE(written(), QString("0 0 0"));
    // A transaction left open would hold back the next save and everything else done on this
    // connection.
    QVERIFY(!DM_OD->SC_OD.inTransaction());
    QVERIFY(f->btSnimi->isEnabled());
    // Everything is kept for the next try.
    QCOMPARE(f->cdsBlendStavke.changeCount(), 1);
    // The inserted rows still count as unsaved changes. If the failed attempt had marked them as
    // saved, the next save would leave them out.
    QCOMPARE(f->cdsStolovi.changeCount(), 1);

    m_ui->clear();
    if (headerRefused)
        f->cdsBlend.field("OPIS").setValue(QString("VA-01"));
    else
        db().exec("drop trigger T_STO");
    f->btSnimiClick();
    QVERIFY(m_ui->calls().empty());
    QCOMPARE(written(), QString("1 1 1"));
    QVERIFY(!f->btSnimi->isEnabled());
    QVERIFY(!f->cdsBlend.hasChanges());
    QVERIFY(!f->cdsBlendStavke.hasChanges());
    QVERIFY(!f->cdsStolovi.hasChanges());
}

// Enters a whole recipe as a typist does, so it covers what the tests that set fields directly
// cannot: the order in which Enter moves through the header and the cells, and the cell editors.
// The window is shown and activated because without that no widget has the focus.
void TestReceptura::tenLinesFromTheKeyboard()
{
    auto *f = screen();
    f->resize(1200, 800);
    f->show();
    QApplication::setActiveWindow(f);
    QVERIFY(QTest::qWaitForWindowActive(f));
    QTest::mouseClick(f->btNoviDoc, Qt::LeftButton);
    const int id = f->cdsBlend.field("ID").asInt();

    // The header, Enter by Enter.
    QCOMPARE(focused(), f->txtOpisBlenda);
    type("VA-01");
    press(Qt::Key_Return);
    QCOMPARE(focused(), f->cxBatchNo);
    type("SAP10");
    press(Qt::Key_Return);
    type("ORD10");
    press(Qt::Key_Return);
    QCOMPARE(focused(), f->cxDatum);
    press(Qt::Key_Return);
    press(Qt::Key_Return);
    QCOMPARE(focused(), f->cxUkupnoBala);
    // Selects what the box already holds, so that the typed 100 replaces it instead of being added
    // to it.
    press(Qt::Key_A, Qt::ControlModifier);
    type("100");
    press(Qt::Key_Return);
    press(Qt::Key_Return);
    press(Qt::Key_Return);
    QCOMPARE(focused(), f->cxNapomene);
    type("Sa tastature");
    press(Qt::Key_Return); // the first line, its class cell
    QCOMPARE(focused(), f->cxGridStavke->view());

    // Ten lines: class, Enter, origin, Enter, weight, Enter, bales, Enter; the recipe's 100 bales.
    const QStringList lines[] = {
        {"L11", "Srbija", "250,5", "12"}, {"L12", "Makedonija", "300", "8"},
        {"X21", "Crna Gora", "125,25", "10"}, {"X22", "Srbija", "410", "15"},
        {"M31", "Makedonija", "99,9", "5"}, {"C41", "Srbija", "1200", "10"},
        {"L11", "Crna Gora", "75", "9"}, {"L12", "Srbija", "180,5", "11"},
        {"X21", "Makedonija", "210", "10"}, {"X22", "Crna Gora", "333,3", "10"},
    };
    // Return after the last cell of a line has to post it and open the next one, since the loop
    // does nothing between the lines.
    for (const QStringList &line : lines)
        for (const QString &text : line) {
            type(text);
            press(Qt::Key_Return);
        }
    // The ten lines add up to exactly 100 bales (12 + 8 + 10 + 15 + 5 + 10 + 9 + 11 + 10 + 10),
    // and reaching the total is allowed.
    QVERIFY2(m_ui->calls().empty(), qPrintable(m_ui->texts().join("; ")));
    // One bale more is refused before Enter leaves the line: that line goes, the cursor is back in the
    // class column, the ten stay.
    for (const char *text : {"M31", "Srbija", "20"}) {
        type(text);
        press(Qt::Key_Return);
    }
    // The eleventh line makes it 101 of 100. Browse below shows that the refused line does not
    // stay open for editing either.
    type("1");
    press(Qt::Key_Return);
    QCOMPARE(m_ui->texts(), QStringList{"Veci broj bala!"});
    QCOMPARE(f->cdsBlendStavke.recordCount(), 10);
    QCOMPARE(f->cdsBlendStavke.state(), dataset::State::Browse);
    QCOMPARE(f->cxGridStavke->view()->currentIndex().column(),
        f->cxGridStavke->model()->columnOf("GRADE"));
    m_ui->clear();
    QTest::mouseClick(f->btSnimi, Qt::LeftButton);
    QVERIFY2(m_ui->calls().empty(), qPrintable(m_ui->texts().join("; ")));

    QCOMPARE(db().scalar(QString("select OPIS || ' ' || BATCH_NO || ' ' || ORDER_NO || ' ' || "
                                  "cast(UKUPNO_BALA as integer) || ' ' || NAPOMENA from OD_BLEND "
                                  "where ID = %1")
                              .arg(id))
                 .toString(),
        QString("VA-01 SAP10 ORD10 100 Sa tastature"));
    QStringList expected;
    int rb = 0;
    for (const QStringList &line : lines) {
        const double tezina = QString(line[2]).replace(',', '.').toDouble();
        expected << QString("%1 %2 %3 %4 %5 %6")
                        .arg(++rb)
                        .arg(line[0], line[1])
                        .arg(tezina)
                        .arg(line[3].toInt())
                        .arg(line[3].toInt()); // of 100 bales: the percentage is the count
    }
    // The origins were typed as names but are stored as IDs. The join turns them back into names;
    // a line whose origin was not found would drop out of the result and make the comparison fail.
    QCOMPARE(rows(db().connection(),
                 QString("select s.RB, s.GRADE, p.OPIS, cast(s.TEZINA_KG as double precision), "
                         "cast(s.BROJ_BALA as integer), cast(s.PROCENAT as integer) from OD_BLEND_STAVKE s "
                         "join TSISTEM_POREKLO p on p.ID = s.IDPOREKLA where s.IDBLENDA = %1 order by s.RB")
                     .arg(id)),
        expected);
    // Counted without the join, so that a further line without an origin would be noticed too.
    QCOMPARE(count(QString("select count(*) from OD_BLEND_STAVKE where IDBLENDA = %1").arg(id)), 10);
}

// A class that is not in the list is shown as it is stored, in the lines typed now and in the lines
// of a saved recipe, also after "Sorta duvana" has reloaded the list for another type; the save keeps
// every class.
void TestReceptura::classesShownAsStored()
{
    for (const char *sql : kRecept70)
        db().exec(sql);
    auto *f = screen();
    f->resize(1200, 800);
    f->show();
    QApplication::setActiveWindow(f);
    QVERIFY(QTest::qWaitForWindowActive(f));
    openFromOverview(f, 70);
    auto shown = [&] {
        QStringList out;
        const int col = f->cxGridStavke->model()->columnOf("GRADE");
        for (int r = 0; r < f->cdsBlendStavke.recordCount(); ++r)
            out << f->cxGridStavke->model()->index(r, col).data().toString();
        return out;
    };
    QCOMPARE(f->cxSorta->currentText(), QString("Virdzinija"));
    QCOMPARE(shown(), (QStringList{"L11", "X21", "ZZ9"}));

    // A new line typed with a class of no type: named, kept and shown.
    QTest::mouseClick(f->cxNapomene, Qt::LeftButton);
    press(Qt::Key_Return);
    QCOMPARE(focused(), f->cxGridStavke->view());
    for (const char *text : {"Q7A", "Srbija", "12,5", "5"}) {
        type(text);
        press(Qt::Key_Return);
    }
    QCOMPARE(m_ui->texts(), QStringList{"Ne postoji KLASA koja sadrzi u svom nazivu tekst: Q7A"});
    // The last Enter has started the next line.
    QCOMPARE(shown(), (QStringList{"L11", "X21", "ZZ9", "Q7A", ""}));

    // The other type, chosen from the keyboard: its list has L11 but not X21.
    f->cxSorta->setFocus();
    press(Qt::Key_Down);
    QCOMPARE(f->cxSorta->currentText(), QString("Berlej"));
    QCOMPARE(DM_OD->cdsIntKlasa.params().value("idsorte").toInt(), 2);
    QCOMPARE(shown(), (QStringList{"L11", "X21", "ZZ9", "Q7A", ""}));

    m_ui->clear();
    QTest::mouseClick(f->btSnimi, Qt::LeftButton);
    QVERIFY2(m_ui->calls().empty(), qPrintable(m_ui->texts().join("; ")));
    QCOMPARE(rows(db().connection(), "select RB, GRADE, cast(BROJ_BALA as integer) from OD_BLEND_STAVKE "
                                     "where IDBLENDA = 70 order by RB"),
        (QStringList{"1 L11 40", "2 X21 30", "3 ZZ9 20", "4 Q7A 5"}));
}

// Keys typed into the header of a fresh screen start no recipe: no header row, no number taken from
// the generator, nothing to save. Only "Nov nalog (F2)", with the add right, starts one.
void TestReceptura::headerStartsWithNovNalog_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("rights");
    QTest::newRow("designation") << "txtOpisBlenda" << "OPIS" << "VA-01" << true;
    QTest::newRow("SAP batch") << "cxBatchNo" << "BATCH_NO" << "SAP77" << true;
    QTest::newRow("bales") << "cxUkupnoBala" << "UKUPNO_BALA" << "120" << true;
    QTest::newRow("note") << "cxNapomene" << "NAPOMENA" << "Proba 2B" << true;
    QTest::newRow("designation, no add right") << "txtOpisBlenda" << "OPIS" << "VA-01" << false;
}

void TestReceptura::headerStartsWithNovNalog()
{
    QFETCH(QString, editor);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, rights);
    auto generator = [&] {
        return db().scalar("select gen_id(GEN_OD_BLEND_ID, 0) from rdb$database").toInt();
    };
    const int before = generator();
    const int recipes = count("select count(*) from OD_BLEND");
    auto *f = screen(rights);
    f->resize(1200, 800);
    f->show();
    QApplication::setActiveWindow(f);
    QVERIFY(QTest::qWaitForWindowActive(f));
    auto *e = f->findChild<QLineEdit *>(editor);
    QVERIFY(e);
    if (!rights) {
        QTest::mouseClick(f->btNoviDoc, Qt::LeftButton);
        QCOMPARE(m_ui->texts(), QStringList{"Nemate prava da dodate podatke!"});
        m_ui->clear();
    }

    QTest::mouseClick(e, Qt::LeftButton);
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Return);
    QVERIFY2(m_ui->calls().empty(), qPrintable(m_ui->texts().join("; ")));
    QVERIFY(f->cdsBlend.isEmpty());
    QCOMPARE(e->text(), QString());
    QCOMPARE(generator(), before);
    QVERIFY(!f->btSnimi->isEnabled());
    QTest::keyClick(f, Qt::Key_F3);
    QTest::mouseClick(f->btSnimi, Qt::LeftButton);
    QCOMPARE(count("select count(*) from OD_BLEND"), recipes);
    if (!rights)
        return;

    // "Nov nalog (F2)" starts the header; the same keys then fill it.
    QTest::mouseClick(f->btNoviDoc, Qt::LeftButton);
    QCOMPARE(f->cdsBlend.recordCount(), 1);
    QCOMPARE(generator(), before + 1);
    QTest::mouseClick(e, Qt::LeftButton);
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Return);
    QCOMPARE(f->cdsBlend.field(field).asString(), text);
}

// Deleting a recipe removes rows from three tables, the header among them. A trigger first makes
// the header refuse, which must bring the other rows back; then the same delete is answered with
// No, and at last with Yes.
void TestReceptura::deleteInOneTransaction()
{
    // Gives recipe 1 an allocation as well, so that there is something to lose in each of the
    // three tables.
    db().exec("insert into OD_OBRADA_STO (ID, IDBLENDA, ID_STOLA, INT_KLASA, BROJ_BALA) values (1, 1, "
               "'L01', 'L11', 5)");
    // The header refuses to go: allocation and lines must stay as well.
    db().exec("create exception E_CUVAJ 'Receptura je u upotrebi'");
    db().exec("create trigger T_CUVAJ for OD_BLEND before delete as begin if (old.ID = 1) then exception "
               "E_CUVAJ; end");
    auto *f = screen();
    f->btnPregledClick();
    QVERIFY(f->cdsZaglavlje.locate("ID", 1));
    m_ui->answerYes();
    f->Obrisi1Click();
    QCOMPARE(m_ui->texts("question"), QStringList{"Da li ste sigurni da zelite da nastavite?"});
    QCOMPARE(m_ui->calls()[0].caption, QString("Brisanje "));
    QCOMPARE(m_ui->texts("error").size(), 1);
    QVERIFY(m_ui->texts("error").first().startsWith("Greska: "));
    QVERIFY(m_ui->texts("error").first().contains("Receptura je u upotrebi"));
    QVERIFY(!DM_OD->SC_OD.inTransaction());
    // The allocation and the three lines are there again, which they can only be if their removal
    // was rolled back together with the header's.
    QCOMPARE(count("select count(*) from OD_OBRADA_STO where IDBLENDA = 1"), 1);
    QCOMPARE(count("select count(*) from OD_BLEND_STAVKE where IDBLENDA = 1"), 3);

    db().exec("drop trigger T_CUVAJ");
    m_ui->clear();
    // No changes nothing.
    m_ui->answerNo();
    f->Obrisi1Click();
    QCOMPARE(count("select count(*) from OD_BLEND where ID = 1"), 1);
    QVERIFY(!DM_OD->SC_OD.inTransaction());
    // Yes removes allocation, lines and header, and the list is read again.
    QVERIFY(f->cdsZaglavlje.locate("ID", 1));
    m_ui->answerYes();
    f->Obrisi1Click();
    QCOMPARE(count("select count(*) from OD_OBRADA_STO where IDBLENDA = 1"), 0);
    QCOMPARE(count("select count(*) from OD_BLEND_STAVKE where IDBLENDA = 1"), 0);
    QCOMPARE(count("select count(*) from OD_BLEND where ID = 1"), 0);
    QVERIFY(!f->cdsZaglavlje.locate("ID", 1));
    // The list was read again after the delete; of the two demo recipes one is left, and its three
    // lines are untouched.
    QCOMPARE(f->cdsZaglavlje.recordCount(), 1);
    QCOMPARE(count("select count(*) from OD_BLEND_STAVKE where IDBLENDA = 2"), 3);
}

// The same refusal as above, reached through the entry of the pop-up menu instead of a direct
// call, so that the error has to be handled inside the menu action.
void TestReceptura::failedDeleteFromTheMenu()
{
    db().exec("insert into OD_OBRADA_STO (ID, IDBLENDA, ID_STOLA, INT_KLASA, BROJ_BALA) values (1, 2, "
              "'L01', 'M31', 5)");
    db().exec("create exception E_CUVAJ 'Receptura je u upotrebi'");
    db().exec("create trigger T_CUVAJ for OD_BLEND before delete as begin exception E_CUVAJ; end");
    auto *f = screen();
    f->btnPregledClick();
    QVERIFY(f->cdsZaglavlje.locate("ID", 2));
    auto written = [&] {
        return QString("%1 %2 %3")
            .arg(count("select count(*) from OD_BLEND where ID = 2"))
            .arg(count("select count(*) from OD_BLEND_STAVKE where IDBLENDA = 2"))
            .arg(count("select count(*) from OD_OBRADA_STO where IDBLENDA = 2"));
    };
    // Fixes the state before the delete: one header, three lines, one allocation. The same string
    // is expected after the failure.
    QCOMPARE(written(), QString("1 3 1"));
    m_ui->answerYes();
    f->PM_izmena->item("Obrisi1")->trigger();
    QCOMPARE(m_ui->texts("question"), QStringList{"Da li ste sigurni da zelite da nastavite?"});
    QCOMPARE(m_ui->texts("error").size(), 1);
    QVERIFY2(m_ui->texts("error").first().startsWith("Greska: "), qPrintable(m_ui->texts("error").first()));
    QVERIFY(m_ui->texts("error").first().contains("Receptura je u upotrebi"));
    QVERIFY(!DM_OD->SC_OD.inTransaction());
    QCOMPARE(written(), QString("1 3 1"));
    // The list still shows the recipe where it was.
    QCOMPARE(f->cdsZaglavlje.field("ID").asInt(), 2);
}

// Without the right, deleting does nothing and says nothing, while adding and changing give a
// message.
void TestReceptura::deleteWithoutRight()
{
    auto *f = screen(false);
    f->btnPregledClick();
    QVERIFY(f->cdsZaglavlje.locate("ID", 1));
    f->Obrisi1Click();
    QVERIFY(m_ui->calls().empty()); // not even a question
    QCOMPARE(count("select count(*) from OD_BLEND where ID = 1"), 1);
    QCOMPARE(count("select count(*) from OD_BLEND_STAVKE where IDBLENDA = 1"), 3);
    // The other actions say why.
    f->btNoviDocClick();
    f->Izmeni2Click();
    // One text for adding and one for changing, in the order of the two calls; nothing was
    // recorded for the delete before them.
    QCOMPARE(
        m_ui->texts(), (QStringList{"Nemate prava da dodate podatke!", "Nemate prava da menjate podatke!"}));
}

void TestReceptura::keysPressTheButtons()
{
    for (const char *sql : kRecept95)
        db().exec(sql);
    QTemporaryDir dir;
    QStringList pdfs;
    reports::Report::setPreviewHook([&](reports::Report &r) {
        const QString pdf = dir.filePath(QString("p%1.pdf").arg(pdfs.size()));
        pdfs << pdf;
        return r.exportPdf(pdf);
    });
    // As the menu opens it: inside the main window, whose own F4 is another screen's.
    for (const MenuEntry &e : TfmGlavna::menuEntries())
        if (e.screenClass == "TOD_DefinisanjeReceptureBlenda")
            fmGlavna->runEntry(e);
    auto *f = fmGlavna->findChild<TOD_DefinisanjeReceptureBlenda *>();
    QVERIFY(f);
    m_screen = f;
    QApplication::setActiveWindow(fmGlavna);
    QVERIFY(QTest::qWaitForWindowActive(fmGlavna));
    f->cxSorta->setFocus();
    QTRY_VERIFY(f->cxSorta->hasFocus());

    // F2: a new recipe, the cursor in "Oznaka blenda".
    press(Qt::Key_F2);
    QCOMPARE(f->cdsBlend.state(), dataset::State::Insert);
    QVERIFY(f->btSnimi->isEnabled());
    QCOMPARE(focused(), f->txtOpisBlenda);
    const int id = f->cdsBlend.field("ID").asInt();
    f->cdsBlend.field("OPIS").setValue(QString("VA-01"));
    f->cdsBlend.field("BATCH_NO").setValue(QString("SAPF3"));
    f->cdsBlend.field("ORDER_NO").setValue(QString("ORDF3"));
    f->cdsBlend.field("UKUPNO_BALA").setValue(4.0);
    // F3 from the editor saves it.
    press(Qt::Key_F3);
    QVERIFY(m_ui->calls().empty());
    QVERIFY(!f->btSnimi->isEnabled());
    QCOMPARE(db().scalar(QString("select BATCH_NO from OD_BLEND where ID = %1").arg(id)).toString(),
        QString("SAPF3"));
    // Once saved, F3 does nothing more.
    f->cdsBlend.edit();
    f->cdsBlend.field("BATCH_NO").setValue(QString("SAPF3B"));
    f->cxSorta->setFocus();
    QTRY_VERIFY(f->cxSorta->hasFocus());
    press(Qt::Key_F3);
    QCOMPARE(db().scalar(QString("select BATCH_NO from OD_BLEND where ID = %1").arg(id)).toString(),
        QString("SAPF3"));
    f->cdsBlend.cancel();

    // F4 on the first tab drops the print menu down; its second entry prints the table sheets.
    QString shownMenu;
    QTimer::singleShot(0, this, [&] {
        QWidget *popup = QApplication::activePopupWidget();
        QVERIFY(popup);
        shownMenu = popup->objectName();
        popup->findChild<QAction *>("Stampapointklasi1")->trigger();
        popup->close();
    });
    press(Qt::Key_F4);
    QTRY_COMPARE(shownMenu, QString("pmStampa"));
    QTRY_COMPARE(pdfs.size(), 1);

    // F4 on the overview prints the selected recipe at once.
    f->pcGlavni->setCurrentIndex(1);
    f->btnPregledClick();
    QVERIFY(f->cdsZaglavlje.locate("ID", 50));
    QApplication::setActiveWindow(fmGlavna); // the closed pop-up had the keyboard
    f->cxGridDBTableView1->view()->setFocus();
    QTRY_VERIFY(f->cxGridDBTableView1->view()->hasFocus());
    press(Qt::Key_F4);
    QCOMPARE(pdfs.size(), 2);
    QVERIFY(run("pdftotext", {"-layout", pdfs[1], "-"}).contains("SAP95"));
    QVERIFY(m_ui->calls().empty());
    // The menu's F4 stayed out of it: no other screen opened.
    QCOMPARE(fmGlavna->mdiArea()->subWindowList().size(), 1);
}

// Prints both reports to PDF and reads their text back with pdftotext. What gets printed depends
// on the tab in front: the recipe being edited, or the row selected in the overview.
void TestReceptura::prints()
{
    for (const char *sql : kRecept95)
        db().exec(sql);
    auto *f = screen();
    openFromOverview(f, 50);
    // Allocated and saved first, so that the table sheets have something to show.
    f->btRasporedClick();
    f->btSnimiClick();

    QTemporaryDir dir;
    QStringList pdfs;
    reports::Report::setPreviewHook([&](reports::Report &r) {
        const QString pdf = dir.filePath(QString("p%1.pdf").arg(pdfs.size()));
        pdfs << pdf;
        return r.exportPdf(pdf);
    });
    // From the first tab: the recipe being edited.
    f->cxButton2Click();
    f->Stampapointklasi1Click();
    QCOMPARE(pdfs.size(), 2);
    const QString recept = run("pdftotext", {"-layout", pdfs[0], "-"});
    for (const char *s : {"VA-01", "SAP95", "L11", "L12", "X21", "40", "35", "20"})
        QVERIFY2(recept.contains(s), qPrintable(QString(s) + " missing in:\n" + recept));
    const QString stolovi = run("pdftotext", {"-layout", pdfs[1], "-"});
    for (const char *s : {"D01", "L01", "D03", "L03", "L12"})
        QVERIFY2(stolovi.contains(s), qPrintable(QString(s) + " missing in:\n" + stolovi));

    // From the overview: its selected row.
    f->pcGlavni->setCurrentIndex(1);
    QVERIFY(f->cdsZaglavlje.locate("ID", 2));
    f->cxButton2Click();
    const QString drugi = run("pdftotext", {"-layout", pdfs[2], "-"});
    QVERIFY(drugi.contains("SAP1002"));
    QVERIFY(drugi.contains("M31"));
    // Recipe 50 is still loaded on the first tab; its number must not appear, which proves that
    // the selected row was printed.
    QVERIFY(!drugi.contains("SAP95"));

    // A missing template is named with its path; nothing is shown.
    RadniDir = dir.path();
    // The temporary directory holds no templates. The expected path below is built after RadniDir
    // was changed, so it names the same directory as the message.
    f->cxButton2Click();
    QCOMPARE(pdfs.size(), 3);
    QCOMPARE(m_ui->texts(), QStringList{"Ne postoji fajl!! " + templatePath("StampaVesk", "Blend.fr3")});
}

// The rights are checked again at the save, according to what was done to the rows: a changed
// header needs the update right and a deleted line the delete right.
void TestReceptura::saveGuardPerRow()
{
    auto *f = screen();
    openFromOverview(f, 1);
    QVERIFY(!f->cxGridStavke->hasNewItemRow()); // a header is loaded
    // Taken away only after the recipe has been opened, because the edit command itself refuses to
    // start without the update right.
    f->PravoDelete = false;
    f->PravoUpdate = false;
    f->cdsBlend.edit();
    f->cdsBlend.field("NAPOMENA").setValue(QString("Promena"));
    f->cdsBlendStavke.first();
    f->cdsBlendStavke.deleteRecord();
    f->btSnimiClick();
    // One message for each kind of refused change, the header's first. Afterwards both changes are
    // thrown away, not kept for another try as after a failed save.
    QCOMPARE(m_ui->texts(),
        (QStringList{
            "Nemate pravo da menjate postojece podatke!", "Nemate pravo da brisete postojece podatke!"}));
    // Nothing written, and the lists show the server's rows again.
    QCOMPARE(db().scalar("select NAPOMENA from OD_BLEND where ID = 1").toString(),
        QString("Demo receptura po poreklu"));
    QCOMPARE(count("select count(*) from OD_BLEND_STAVKE where IDBLENDA = 1"), 3);
    QCOMPARE(f->cdsBlend.field("NAPOMENA").asString(), QString("Demo receptura po poreklu"));
    QCOMPARE(f->cdsBlendStavke.recordCount(), 3);
    QVERIFY(!f->cdsBlendStavke.hasChanges());
}

void TestReceptura::openedFromTheMenu()
{
    // The administrator's role, as the login leaves it.
    db().exec("update TROLE_PRAVA set PRAVO_DELETE = 0 where ID_FORME = (select ID from TROLE_NAZIV_FORME "
               "where NAZIV_FORME_PROGRAM = 'OD_DefinisanjeReceptureBlenda')");
    DM_OD->cdsRadnik.setParam("USERNAME", QString("admin"));
    DM_OD->cdsRadnik.setParam(
        "LOZINKA", db().scalar("select LOZINKA from TBLRADNICI where SIFRA_RADNIKA = 1"));
    DM_OD->cdsRadnik.open();
    fmGlavna->show();
    QVERIFY(isScreenInstalled("TOD_DefinisanjeReceptureBlenda"));
    const MenuEntry *entry = nullptr;
    for (const MenuEntry &e : TfmGlavna::menuEntries())
        if (e.screenClass == "TOD_DefinisanjeReceptureBlenda")
            entry = &e;
    QVERIFY(entry);
    fmGlavna->runEntry(*entry);
    auto *f = fmGlavna->findChild<TOD_DefinisanjeReceptureBlenda *>();
    QVERIFY(f);
    m_screen = f;
    QCOMPARE(f->windowTitle(), QString("Definisanje recepture blenda"));
    QVERIFY(f->PravoInsert);
    QVERIFY(f->PravoUpdate);
    QVERIFY(!f->PravoDelete);
    QVERIFY(f->cdsBlend.isActive()); // opened empty
    QVERIFY(f->cdsBlend.isEmpty());
    QVERIFY(!f->btSnimi->isEnabled());
    QCOMPARE(f->cxSorta->currentText(), QString("Virdzinija"));
    QCOMPARE(DM_OD->cdsIntKlasa.recordCount(), 6);
    // Another tobacco type feeds the class lookups with its classes.
    const int berlej = f->cxSorta->findText("Berlej");
    f->cxSorta->setCurrentIndex(berlej);
    emit f->cxSorta->activated(berlej);
    QCOMPARE(DM_OD->cdsIntKlasa.recordCount(), 1);
    QCOMPARE(DM_OD->cdsIntKlasa.field("OZNAKA").asString(), QString("B11"));
    QVERIFY(m_ui->calls().empty());
}

QTEST_MAIN(TestReceptura)
#include "test_receptura.moc"
