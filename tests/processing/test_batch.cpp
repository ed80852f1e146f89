// Batch opening and batch status change, offscreen on a copy of the demo database.
#include "OD_DM.h"
#include "OD_OtvaranjeBatcha.h"
#include "OD_PretragaPodataka.h"
#include "OD_PromenaStatusaBatcha.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "programfixture.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "widgets/dbeditors.h"
#include "VeskScreens.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

using dbaccess::Value;
using testsupport::ProgramFixture;

namespace {
// Recipe 3: a second recipe of designation 2 (VA-02); recipe 4: inactive.
const char *kRecepti[] = {
    "insert into OD_BLEND (ID, OPIS, BATCH_NO, ORDER_NO, DATUM, VAZI_OD, AKTIVAN, SIFRA_RADNIKA, "
    "UKUPNO_BALA, "
    "IDBLENDA, BROJ_BL_KOOPERANTA, BROJ_KOOPER_GRUPE, BROJ_BALA_GRUPE, PROV_POREKLA, NAPOMENA) values "
    "(3, 'VA-02', 'SAP2003', 'ORD2003', current_date, current_date, 1, 1, 150, 2, 7, 3, 11, 0, 'Druga "
    "VA-02')",
    "insert into OD_BLEND (ID, OPIS, BATCH_NO, ORDER_NO, DATUM, VAZI_OD, AKTIVAN, SIFRA_RADNIKA, "
    "UKUPNO_BALA, "
    "IDBLENDA) values (4, 'VA-09', 'SAP9', 'ORD9', current_date, current_date, 0, 1, 10, 2)",
};
} // namespace

// Each test runs between init() and cleanup(), so it starts from a fresh fixture plus the two
// extra recipes. The tests call the screens' handlers or send real keys, then compare three
// places: the screen's dataset, the messages gathered in m_ui, and the rows of MG_ZG. An empty
// m_ui->calls() therefore means that a step raised no dialog at all. The tests cover how a batch
// gets its number, who may change it, and what is left pending after a refused save.
class TestBatch : public QObject
{
    Q_OBJECT

private slots:
    // The program's menu, without the RS1 screen: its F4 says the screen is not part of this build.
    void initTestCase()
    {
        // The whole menu is registered first and one entry is then replaced by an empty factory,
        // so the order matters. buttonKeys() relies on the replacement: F4 must answer with
        // kScreenNotBuilt.
        installVeskScreens();
        replaceScreenFactory("TODObradaVagaI", {});
    }
    void init();
    void cleanup();
    void newBatchAndRecipeCopy();
    void blendBeforeNewBatchDoesNothing_data();
    void blendBeforeNewBatchDoesNothing();
    void noteTakesAtMost150_data();
    void noteTakesAtMost150();
    void recipeSearch_data();
    void recipeSearch();
    void numberingPerDesignation();
    void typedNumberMustBeFree_data();
    void typedNumberMustBeFree();
    void activationStamps_data();
    void activationStamps();
    void overviewEditDelete();
    void numberTakenMeanwhile();
    void twoWorkstationsAtOnce();
    void statusScreenListsAndSaves();
    void statusScreenClosesWithoutSaving();
    void statusScreenWithLegacyDuplicateNumbers_data();
    void statusScreenWithLegacyDuplicateNumbers();
    void statusScreenFollowsALongList();
    void buttonKeys();
    void deletedWhileTyping();

private:
    // Creates the batch opening screen and remembers it in m_screen for cleanup(). One flag sets
    // the insert, update and delete rights together; a test that needs them apart changes them
    // afterwards.
    TfmOtvaranjeBatcha *screen(bool rights = true);
    void chooseRecipe(TfmOtvaranjeBatcha *f, const QString &text);
    int count(const QString &sql) { return m_fx->count(sql); }

    // Owns the database copy that m_db points into.
    std::unique_ptr<ProgramFixture> m_fx;
    // Borrowed from m_fx, so it is valid only from init() to cleanup().
    testsupport::TestDb *m_db = nullptr;
    std::unique_ptr<ScriptedInteraction> m_ui;
    // Turns null by itself when the screen is deleted, so a test may delete its screen early
    // without cleanup() deleting it again.
    QPointer<QWidget> m_screen;
};

void TestBatch::init()
{
    // Fills m_ui and m_fx, so m_db can be taken only after it.
    testsupport::startScreenTest(m_ui, m_fx);
    m_db = &m_fx->db();
    // The recipes are inserted before a test creates a screen, so each search sees them.
    for (const char *sql : kRecepti)
        m_db->exec(sql);
}

void TestBatch::cleanup()
{
    // The screen goes while the fixture and its database still exist. Deleting a null pointer does
    // nothing, which covers a test that has already deleted its screen.
    delete m_screen;
    m_db = nullptr;
    // Clock and hook outlive a single test. Empty functions take them back; otherwise a fixed
    // time, or a lambda holding references to a finished test's locals, would reach the next one.
    setProcessingClock({});
    setBatchNumberTakenHook({});
    testsupport::finishScreenTest(m_ui, m_fx);
}

TfmOtvaranjeBatcha *TestBatch::screen(bool rights)
{
    // Hung under the main form like a screen of the program, and given its rights here because no
    // opener does it.
    auto *f = createForm<TfmOtvaranjeBatcha>(fmGlavna);
    f->PravoInsert = f->PravoUpdate = f->PravoDelete = rights;
    m_screen = f;
    return f;
}

void TestBatch::chooseRecipe(TfmOtvaranjeBatcha *f, const QString &text)
{
    // The text is put in at once and only the Return key is sent to the editor; that key starts
    // the recipe search. Tests about typing send each character instead.
    f->cxBlend->setText(text);
    QTest::keyClick(f->cxBlend, Qt::Key_Return);
}

void TestBatch::newBatchAndRecipeCopy()
{
    // A fixed clock lets VREME and DATUMDPO be compared exactly.
    const QDateTime now(QDate(2026, 3, 12), QTime(10, 15));
    setProcessingClock([now] { return now; });
    auto *f = screen();
    // Saving is offered only while a batch is open for entry: off before the new batch, on after
    // it, off again once it is saved.
    QVERIFY(!f->btSnimi->isEnabled());
    f->btNoviDocClick();
    QVERIFY(f->btSnimi->isEnabled());
    dataset::DataSet &b = f->cdsBatch;
    // The values a new batch has before a recipe is chosen.
    QCOMPARE(b.field("SIFRA_MAGACINA").asInt(), 10);
    QCOMPARE(b.field("SIFRA_MAGACINA_U").asInt(), 100);
    QCOMPARE(b.field("SIFRA_DOKUMENTA").asInt(), 6001);
    QCOMPARE(b.field("SIFRA_KOMITENTA").asInt(), 0);
    QCOMPARE(b.field("SIFRA_RADNIKA").asInt(), 1);
    QCOMPARE(b.field("VREME").asDateTime(), now);
    QCOMPARE(b.field("DATUMDPO").asDate(), now.date());
    QCOMPARE(b.field("AKTIVAN").asInt(), 1);
    QCOMPARE(b.field("KONTROLA_KOL").asInt(), 1);
    QCOMPARE(b.field("STATUS").asInt(), 10);
    QVERIFY(b.field("DATUM_OD").isNull()); // 10 stamps nothing

    // Several recipes contain "va-0": the pick list shows VAZI_OD, OPIS and NAPOMENA.
    QStringList shown;
    // The answer to the pick list is set up before the search, because the search does not return
    // until the dialog is closed. The handler notes the offered fields, moves to recipe 3 and
    // accepts.
    m_ui->onModal([&](QDialog *d) {
        auto *p = qobject_cast<TOD_Osnovna_pretrage *>(d);
        shown = p->shownFields();
        // Recipe 3 rather than 2: both are labelled VA-02, so only the ID and the quantities
        // copied below show that the picked row was used and not the first match.
        p->dataSet()->locate("ID", 3);
        return int(QDialog::Accepted);
    });
    chooseRecipe(f, "va-0");
    QCOMPARE(shown, (QStringList{"VAZI_OD", "OPIS", "NAPOMENA"}));
    QCOMPARE(b.state(), dataset::State::Browse); // posted to the cache
    // The recipe's ID goes into both IDBLEND and IDRECEPTURE, while IDBLENDA takes the
    // designation, which several recipes can share.
    QCOMPARE(b.field("IDBLEND").asInt(), 3);
    QCOMPARE(b.field("IDRECEPTURE").asInt(), 3);
    QCOMPARE(b.field("IDBLENDA").asInt(), 2);
    QCOMPARE(b.field("BLEND").asString(), QString("VA-02"));
    QCOMPARE(f->cxBlend->text(), QString("VA-02"));
    // The quantities come from the recipe row inserted in init(): 150 bales in total, then 7, 3
    // and 11.
    QCOMPARE(b.field("UKUPNO_BALA_BATCH").asDouble(), 150.0);
    QCOMPARE(b.field("BR_BALA_KOOPER").asDouble(), 7.0);
    QCOMPARE(b.field("BROJ_KOOPER_GRUPE").asDouble(), 3.0);
    QCOMPARE(b.field("BROJ_BALA_GRUPE").asDouble(), 11.0);
    QCOMPARE(b.field("PROV_POREKLA").asInt(), 0);
    QCOMPARE(b.field("BROJ_BATCHA").asInt(), 1); // the first batch of VA-02

    f->btSnimiClick();
    QVERIFY(m_ui->texts("error").isEmpty());
    QVERIFY(!f->btSnimi->isEnabled());
    // The ID is read after the save and used to look the row up in the table, so the check does
    // not depend on the dataset's own copy.
    const int id = b.field("ID").asInt();
    QCOMPARE(count(QString("select count(*) from MG_ZG where ID = %1 and IDBLEND = 3 and IDBLENDA = 2 and "
                           "BROJ_BATCHA = 1 and STATUS = 10 and BR_BALA_KOOPER = 7 and KONTROLA_KOL = 1")
                       .arg(id)),
        1);
}

void TestBatch::blendBeforeNewBatchDoesNothing_data()
{
    // One text for each outcome of the search: a direct hit, the pick list and the "not found"
    // message. None of them may show before a batch exists.
    QTest::addColumn<QString>("text");
    QTest::newRow("one recipe") << "SAP1001";
    QTest::newRow("several recipes") << "va-0";
    QTest::newRow("no recipe") << "nema";
}

void TestBatch::blendBeforeNewBatchDoesNothing()
{
    QFETCH(QString, text);
    auto *f = screen();
    f->show();
    QVERIFY(QTest::qWaitForWindowExposed(f));
    const int batches = count("select count(*) from MG_ZG");
    // Typed into "Blend" before "Nov nalog (F2)": no search, no pick list, no message.
    f->cxBlend->setFocus();
    // Real key presses into a shown window, so that the editor's own key handling takes part.
    QTest::keyClicks(f->cxBlend, text);
    QTest::keyClick(f->cxBlend, Qt::Key_Return);
    QVERIFY2(m_ui->calls().empty(), qPrintable(m_ui->texts().join("; ")));
    // Both states count as "no batch": the dataset was not opened yet, or it is open without a
    // current row.
    QVERIFY(!f->cdsBatch.isActive() || f->cdsBatch.currentRow() < 0);
    QVERIFY(!f->btSnimi->isEnabled());

    // Once the batch is started, the same keys choose its recipe.
    QTest::mouseClick(f->btNoviDoc, Qt::LeftButton);
    // The focus may arrive only after events have been processed, so the test waits for it instead
    // of checking once.
    QTRY_VERIFY(f->cxBlend->hasFocus());
    // The text typed too early may still stand in the editor and would otherwise become part of
    // the new search.
    f->cxBlend->clear();
    QTest::keyClicks(f->cxBlend, "SAP1001");
    QTest::keyClick(f->cxBlend, Qt::Key_Return);
    QVERIFY(m_ui->calls().empty());
    QCOMPARE(f->cdsBatch.field("IDBLEND").asInt(), 1);
    QTest::mouseClick(f->btSnimi, Qt::LeftButton);
    QVERIFY(m_ui->calls().empty());
    // Exactly one more row than before the early typing, so that typing left no batch behind.
    QCOMPARE(count("select count(*) from MG_ZG"), batches + 1);
    const int id = f->cdsBatch.field("ID").asInt();
    QCOMPARE(count(QString("select count(*) from MG_ZG where ID = %1 and IDBLEND = 1").arg(id)), 1);
}

void TestBatch::noteTakesAtMost150_data()
{
    // An empty text leaves the column as the demo database declares it.
    QTest::addColumn<QString>("ddl"); // how the database at hand declares MG_ZG.OPIS
    QTest::newRow("as the plant's table") << "";
    // With room for 250 characters the column itself would accept all 200 typed ones, so the limit
    // of 150 has to hold independently of the declared length.
    QTest::newRow("declared longer") << "alter table MG_ZG alter OPIS type varchar(250)";
}

void TestBatch::noteTakesAtMost150()
{
    QFETCH(QString, ddl);
    // The column is changed before the screen is created, so the screen meets the new declaration
    // from the start.
    if (!ddl.isEmpty())
        m_db->exec(ddl);
    auto *f = screen();
    f->show();
    QVERIFY(QTest::qWaitForWindowExposed(f));
    QTest::mouseClick(f->btNoviDoc, Qt::LeftButton);
    QTest::keyClicks(f->cxBlend, "SAP1001");
    QTest::keyClick(f->cxBlend, Qt::Key_Return);
    // Choosing a recipe moves the focus on to the note, and Return in the note moves it to the
    // save button.
    QTRY_VERIFY(f->cxNapomena->hasFocus());
    // Two different letters show which end is kept: of the 200 typed characters the first 150
    // remain, that is 100 times a and 50 times b.
    const QString typed = QString(100, 'a') + QString(100, 'b');
    QTest::keyClicks(f->cxNapomena, typed);
    QCOMPARE(f->cxNapomena->text(), typed.left(150));
    QTest::keyClick(f->cxNapomena, Qt::Key_Return);
    QTRY_VERIFY(f->btSnimi->hasFocus());
    QTest::mouseClick(f->btSnimi, Qt::LeftButton);
    QVERIFY2(m_ui->calls().empty(), qPrintable(m_ui->texts().join("; ")));
    QVERIFY(!f->btSnimi->isEnabled());
    const int id = f->cdsBatch.field("ID").asInt();
    // Read from the table, since a text cut only on the screen would not prove what was stored.
    QCOMPARE(m_db->scalar(QString("select OPIS from MG_ZG where ID = %1").arg(id)).toString(),
        typed.left(150));
}

void TestBatch::recipeSearch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("recipe"); // 0: nothing found
    // Two rules apply side by side: the SAP number must match as a whole, the label need only
    // contain the text, and case is ignored in both.
    QTest::newRow("SAP number, exact") << "SAP1002" << 2;
    QTest::newRow("SAP number, lower case") << "sap1001" << 1;
    QTest::newRow("part of the label") << "a-01" << 1;
    // SAP100 is the beginning of both SAP1001 and SAP1002, yet it finds neither.
    QTest::newRow("SAP number is not contained") << "SAP100" << 0;
    // Recipe 4 matches by number and by label, but its AKTIVAN is 0, so it counts as not found.
    QTest::newRow("inactive recipe by number") << "SAP9" << 0;
    QTest::newRow("inactive recipe by label") << "VA-09" << 0;
}

void TestBatch::recipeSearch()
{
    QFETCH(QString, text);
    QFETCH(int, recipe);
    auto *f = screen();
    // The search works only on a started batch, as blendBeforeNewBatchDoesNothing() shows.
    f->btNoviDocClick();
    chooseRecipe(f, text);
    if (recipe == 0) {
        // The whole list is compared, so this must be the only message; the typed text is repeated
        // at its end unchanged.
        QCOMPARE(m_ui->texts(), QStringList{"Ne postoji PODATAK koji sadrzi u svom nazivu tekst: " + text});
        QVERIFY(f->cdsBatch.field("IDBLEND").isNull());
    } else {
        // A single match is taken without a pick list.
        QVERIFY(m_ui->calls().empty());
        QCOMPARE(f->cdsBatch.field("IDBLEND").asInt(), recipe);
    }
}

void TestBatch::typedNumberMustBeFree_data()
{
    QTest::addColumn<bool>("statusScreen"); // else batch opening
    QTest::addColumn<int>("typed");
    QTest::addColumn<bool>("refused");
    // Number 2 belongs to the finished batch 9002, which the status screen does not list. It is
    // still taken, so the check has to reach beyond the listed batches.
    QTest::newRow("status screen, a number of the designation") << true << 2 << true;
    QTest::newRow("status screen, a free number") << true << 7 << false;
    // Numbers are unique per designation only: 4 is used by designation 2, so batch 1 of
    // designation 1 may have it.
    QTest::newRow("status screen, another designation's number") << true << 4 << false;
    QTest::newRow("batch opening, a number of the designation") << false << 2 << true;
    QTest::newRow("batch opening, a free number") << false << 7 << false;
}

void TestBatch::typedNumberMustBeFree()
{
    QFETCH(bool, statusScreen);
    QFETCH(int, typed);
    QFETCH(bool, refused);
    // Designation 1 has batch 1 (listed) and the finished batch 2; designation 2 has batch 4.
    m_db->exec("insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, IDBLENDA, IDBLEND, "
               "BROJ_BATCHA, BATCH_NO, STATUS) values (9002, 0, 6001, 10, 1, 1, 2, '2', 0)");
    // Its number 4 serves the row about another designation. Status 0 keeps it off the status
    // screen, like 9002.
    m_db->exec("insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, IDBLENDA, IDBLEND, "
               "BROJ_BATCHA, BATCH_NO, STATUS) values (9003, 0, 6001, 10, 2, 2, 4, '3', 0)");
    // The text names number 2 because 2 is the number typed in both refused rows.
    const QString message = "Dokument nije snimljen!! Broj batch-a 2 već postoji za ovu oznaku blenda.";
    int written = 0;
    if (statusScreen) {
        auto *s = createForm<TfmPromenaStatusaBatcha>(fmGlavna);
        s->PravoInsert = s->PravoUpdate = s->PravoDelete = true; // the opener's rights
        m_screen = s;
        // The two inserted batches are finished, so panel 0 is batch 1.
        const auto &p = s->panels();
        p[0].cxDBTextEdit1->setFocus();
        p[0].cxDBTextEdit1->selectAll();
        QTest::keyClicks(p[0].cxDBTextEdit1, QString::number(typed));
        QTest::keyClick(p[0].cxDBTextEdit1, Qt::Key_Return);
        s->btSnimiClick();
        // The number has to arrive on batch 1 itself, so a refused save gives 0 here.
        written = count(QString("select count(*) from MG_ZG where ID = 1 and BROJ_BATCHA = %1").arg(typed));
        // Refused: the typed number stays pending for a correction.
        QCOMPARE(s->cdsAktivniBatchevi.hasChanges(), refused);
    } else {
        auto *f = screen();
        f->btNoviDocClick();
        chooseRecipe(f, "SAP1001");
        // The editor already shows the proposed number, which for designation 1 is 3, after 1 and
        // 2. Selecting it makes the typed digits replace it rather than follow it.
        f->cxBrojBatch->setFocus();
        f->cxBrojBatch->selectAll();
        QTest::keyClicks(f->cxBrojBatch, QString::number(typed));
        QTest::keyClick(f->cxBrojBatch, Qt::Key_Return);
        f->btSnimiClick();
        // Batches 1 and 9002 are left out, otherwise 9002 with its number 2 would be counted as
        // the refused batch.
        written = count(QString("select count(*) from MG_ZG where IDBLENDA = 1 and BROJ_BATCHA = %1 "
                                "and ID not in (1, 9002)").arg(typed));
        // A refused new batch stays in the dataset as an unsaved change; a saved one leaves none.
        QCOMPARE(f->cdsBatch.hasChanges(), refused);
    }
    QCOMPARE(m_ui->texts("error"), refused ? QStringList{message} : QStringList{});
    QCOMPARE(written, refused ? 0 : 1);
    // A refusal, too, must end its transaction, or the next save on the shared connection would
    // run into the open one.
    QCOMPARE(m_db->connection().isConnected() && !DM_OD->SC_OD.inTransaction(), true);
}

void TestBatch::numberingPerDesignation()
{
    auto *f = screen();
    // Designation 1 already has batch 1.
    f->btNoviDocClick();
    // The proposal is the highest number of the designation plus one: 1 + 1 = 2. This batch is not
    // saved; the next "new batch" simply takes its place.
    chooseRecipe(f, "SAP1001");
    QCOMPARE(f->cdsBatch.field("BROJ_BATCHA").asInt(), 2);
    // Designation 2: the first batch gets 1 ...
    f->btNoviDocClick();
    // Recipe 2 belongs to designation 2, which has no batch yet, so counting starts at 1.
    chooseRecipe(f, "SAP1002");
    QCOMPARE(f->cdsBatch.field("BROJ_BATCHA").asInt(), 1);
    f->btSnimiClick();
    // ... the next one, of another recipe of the same designation, the highest plus one.
    m_db->exec("update MG_ZG set BROJ_BATCHA = 5 where IDBLENDA = 2");
    f->btNoviDocClick();
    chooseRecipe(f, "SAP2003");
    // 5 + 1 = 6, although the batch with 5 uses recipe 2 and this one recipe 3: IDBLENDA decides,
    // not IDBLEND.
    QCOMPARE(f->cdsBatch.field("BROJ_BATCHA").asInt(), 6);
    f->btSnimiClick();
    QVERIFY(m_ui->calls().empty());
    QCOMPARE(count("select count(*) from MG_ZG where IDBLENDA = 2 and BROJ_BATCHA = 6 and IDBLEND = 3"), 1);
}

void TestBatch::activationStamps_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("status");
    // An invalid date and time is the mark for "both fields stay null".
    QTest::addColumn<QDateTime>("datumObrade"); // invalid: nothing stamped
    const QDate d(2026, 3, 12);
    // The processing time is the clock less six hours, so the working day runs from six to six:
    // 05:59 on the 12th gives 23:59 on the 11th.
    QTest::newRow("05:59 books the previous date")
        << QDateTime(d, QTime(5, 59)) << 20 << QDateTime(d.addDays(-1), QTime(23, 59));
    // 03:30 less six hours is 21:30 of the day before.
    QTest::newRow("03:30") << QDateTime(d, QTime(3, 30)) << 20 << QDateTime(d.addDays(-1), QTime(21, 30));
    // The boundary belongs to the new day: 06:00 less six hours is 00:00 of the same date.
    QTest::newRow("06:00 is the day itself") << QDateTime(d, QTime(6, 0)) << 20 << QDateTime(d, QTime(0, 0));
    // The same clock as in the first row, but with status 30, so a difference can come only from
    // the status.
    QTest::newRow("status 30") << QDateTime(d, QTime(5, 59)) << 30 << QDateTime();
}

void TestBatch::activationStamps()
{
    QFETCH(QDateTime, now);
    QFETCH(int, status);
    QFETCH(QDateTime, datumObrade);
    // Set before the status is chosen, since the stamps are taken at that moment.
    setProcessingClock([now] { return now; });
    auto *f = screen();
    f->btNoviDocClick();
    chooseRecipe(f, "SAP1002");
    // Through the chooser, as the user does.
    const int idx
        = f->cxStatus->findText(DM_OD->cdsStatusBatcha.lookup("ID", {Value(status)}, "OPIS").toString());
    // A status text absent from the chooser would give -1 and leave nothing to choose.
    QVERIFY(idx >= 0);
    f->cxStatus->setCurrentIndex(idx);
    // setCurrentIndex() alone does not send activated(), which Qt sends only for a choice by the
    // user, so the test sends it itself.
    emit f->cxStatus->activated(idx);
    QCOMPARE(f->cdsBatch.field("STATUS").asInt(), status);
    if (datumObrade.isValid()) {
        // DATUM_OD keeps the real time; only DATUM_OBRADE is moved back.
        QCOMPARE(f->cdsBatch.field("DATUM_OD").asDateTime(), now);
        QCOMPARE(f->cdsBatch.field("DATUM_OBRADE").asDateTime(), datumObrade);
    } else {
        QVERIFY(f->cdsBatch.field("DATUM_OD").isNull());
        QVERIFY(f->cdsBatch.field("DATUM_OBRADE").isNull());
    }
}

void TestBatch::overviewEditDelete()
{
    auto *f = screen();
    // Loads the overview, which here holds just the demo's batch 1.
    f->cxButton2Click();
    QCOMPARE(f->cdsZaglavlje.recordCount(), 1);
    QCOMPARE(f->cdsZaglavlje.field("BLEND").asString(), QString("VA-01"));
    QCOMPARE(f->cdsZaglavlje.field("OPIS_STATUSA").asString(), QString("Otvoren"));
    // Starting from the overview's page shows that editing switches back to the entry page by
    // itself.
    f->pcGlavni->setCurrentIndex(1);
    f->Izmeni1Click();
    QCOMPARE(f->pcGlavni->currentIndex(), 0);
    QVERIFY(f->btSnimi->isEnabled());
    // The entry page must hold the batch that was current in the overview.
    QCOMPARE(f->cdsBatch.field("ID").asInt(), 1);
    f->cdsBatch.edit();
    f->cdsBatch.field("OPIS").setValue(QString("Izmenjen"));
    f->btSnimiClick();
    QCOMPARE(m_db->scalar("select OPIS from MG_ZG where ID = 1").toString(), QString("Izmenjen"));
    // Batch 1 holds the highest number of its designation, so numbering it again on save would
    // turn 1 into 2.
    QCOMPARE(m_db->scalar("select BROJ_BATCHA from MG_ZG where ID = 1").toInt(), 1); // edit keeps the number

    // Rights are told; delete asks nothing and reloads.
    f->PravoUpdate = f->PravoDelete = false;
    f->Izmeni1Click();
    f->Obrisi1Click();
    // Both refusals come in the order of the calls, and nothing else is said.
    QCOMPARE(
        m_ui->texts(), (QStringList{"Nemate prava da menjate podatke!", "Nemate prava da brisete podatke!"}));
    m_ui->clear();
    f->PravoDelete = true;
    f->Obrisi1Click();
    QVERIFY(m_ui->calls().empty());
    QCOMPARE(count("select count(*) from MG_ZG where ID = 1"), 0);
    // The overview is empty without being loaded again by the test, so the deletion has refreshed
    // it.
    QCOMPARE(f->cdsZaglavlje.recordCount(), 0);
}

void TestBatch::numberTakenMeanwhile()
{
    auto *f = screen();
    f->btNoviDocClick();
    chooseRecipe(f, "SAP1001");
    // The number shown is only a proposal; it is settled when the batch is saved.
    QCOMPARE(f->cdsBatch.field("BROJ_BATCHA").asInt(), 2);
    // Another workstation saves number 2 of VA-01 first.
    m_db->exec("insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, IDBLENDA, IDBLEND, "
               "BROJ_BATCHA, STATUS) values (900, 0, 6001, 10, 1, 1, 2, 10)");
    // The save finds 2 taken, moves to the next free number 3, writes the batch, and the dataset,
    // the editor and the message all follow.
    f->btSnimiClick();
    QCOMPARE(f->cdsBatch.field("BROJ_BATCHA").asInt(), 3);
    QCOMPARE(f->cxBrojBatch->text(), QString("3"));
    QCOMPARE(m_ui->texts(),
        QStringList{"Broj batch-a 2 je u medjuvremenu zauzet. Batch je snimljen pod brojem 3."});
    QCOMPARE(count("select count(*) from MG_ZG where IDBLENDA = 1 and BROJ_BATCHA = 3"), 1);

    // A save that fails after taking a new number keeps following that number.
    m_ui->clear();
    f->btNoviDocClick();
    chooseRecipe(f, "SAP1001");
    // Designation 1 now has 1, 2 and 3, so 4 is proposed, and the next insert takes it away again.
    QCOMPARE(f->cdsBatch.field("BROJ_BATCHA").asInt(), 4);
    m_db->exec("insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, IDBLENDA, IDBLEND, "
               "BROJ_BATCHA, STATUS) values (901, 0, 6001, 10, 1, 1, 4, 10)");
    f->cdsBatch.edit();
    f->cdsBatch.field("OPIS").setValue(QString(300, 'x')); // longer than the column: the server refuses
    // The save first moves from 4 to 5 and then fails on the long note, so nothing is written but
    // the new number has already been handed out.
    f->btSnimiClick();
    QCOMPARE(m_ui->texts("error").size(), 1);
    QVERIFY(m_ui->texts("error").first().startsWith("Dokument nije snimljen!! "));
    // Saving stays possible so that the user can correct the note and try again.
    QVERIFY(f->btSnimi->isEnabled());
    // The batch keeps 5, and 5 has to count as the program's proposal. Taken for a typed number,
    // it would make the next save a refusal instead of a move to 6.
    QCOMPARE(f->cdsBatch.field("BROJ_BATCHA").asInt(), 5);
    m_db->exec("insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, IDBLENDA, IDBLEND, "
               "BROJ_BATCHA, STATUS) values (902, 0, 6001, 10, 1, 1, 5, 10)");
    f->cdsBatch.edit();
    f->cdsBatch.field("OPIS").setValue(QString("Ispravljen"));
    m_ui->clear();
    // Batch 902 has meanwhile taken 5, so the corrected batch gets 5 + 1 = 6.
    f->btSnimiClick();
    QCOMPARE(m_ui->texts(),
        QStringList{"Broj batch-a 5 je u medjuvremenu zauzet. Batch je snimljen pod brojem 6."});
    QCOMPARE(count("select count(*) from MG_ZG where IDBLENDA = 1 and BROJ_BATCHA = 6"), 1);

    // A number typed by the user is kept as typed.
    m_ui->clear();
    f->btNoviDocClick();
    chooseRecipe(f, "SAP1001");
    f->cdsBatch.edit();
    // 77 leaves a gap after 6. A number that differs from the proposal is the user's own and is
    // not pulled back to 7.
    f->cdsBatch.field("BROJ_BATCHA").setValue(77);
    f->btSnimiClick();
    QVERIFY(m_ui->calls().empty());
    QCOMPARE(count("select count(*) from MG_ZG where IDBLENDA = 1 and BROJ_BATCHA = 77"), 1);
}

void TestBatch::twoWorkstationsAtOnce()
{
    // Workstation A: this screen on DM_OD's connection.
    auto *f = screen();
    f->btNoviDocClick();
    chooseRecipe(f, "SAP1002");
    // A has the proposal 1 but has not saved, so B can be shown the same number.
    QCOMPARE(f->cdsBatch.field("BROJ_BATCHA").asInt(), 1);

    // Workstation B, on a connection of its own in a thread of its own, prepared its batch of the
    // same designation before A saved: it also shows 1.
    const dbaccess::ConnectionConfig cfg = m_db->config();
    // The one value both threads use at the same time, hence atomic. B's other results are read
    // only after join().
    std::atomic<bool> bStarted{false};
    int savedB = 0;
    int resultB = -1;
    QString errorB;
    // Empty until the hook starts it; joinable() therefore also tells whether B was ever started.
    std::thread b;
    auto runB = [&] {
        // An exception leaving a thread's function would end the whole program, so the error text
        // is kept and checked in the main thread.
        try {
            dbaccess::Connection con;
            con.connect(cfg);
            // The join supplies BLEND for display; the table name set below tells the dataset
            // which table its rows belong to.
            dataset::DataSet ds(&con,
                "select o.*, b.OPIS as BLEND from MG_ZG o inner join OD_BLEND b "
                "on o.IDBLEND = b.ID where o.ID = :id");
            ds.setKeyFields("ID");
            ds.setTableName("MG_ZG");
            // No batch has ID -1, so the dataset opens empty but with its fields, ready for
            // append().
            ds.setParam("id", -1);
            ds.open();
            ds.append();
            // Taken from the generator, so A and B cannot clash on the key; only the batch number
            // is contested.
            ds.field("ID").setValue(con.generateId("SP_GEN_MG_ZG_ID"));
            ds.field("SIFRA_MAGACINA").setValue(10);
            ds.field("SIFRA_DOKUMENTA").setValue(6001);
            ds.field("SIFRA_KOMITENTA").setValue(0);
            ds.field("STATUS").setValue(10);
            // Recipe 3 here and recipe 2 on A: different recipes, but both of designation 2, so
            // they draw on the same numbers.
            ds.field("IDBLEND").setValue(3);
            ds.field("IDBLENDA").setValue(2);
            ds.field("BLEND").setValue(QString("VA-02"));
            // A's batch is not committed yet, so B still reads that designation 2 is empty and is
            // shown 1.
            int shown = nextBatchNumber(con, 2);
            ds.field("BROJ_BATCHA").setValue(shown);
            ds.post();
            dataset::Provider dsp("MG_ZG");
            // Set only when B is fully prepared, so that A does not go on before B holds its
            // outdated number.
            bStarted = true;
            // saveBatch() gets the number B was shown and returns the one really saved through
            // savedB.
            resultB = tellAll(saveBatch(con, dsp, ds, shown, &savedB));
            con.disconnect();
        } catch (const dbaccess::DbError &e) {
            errorB = e.text();
        }
    };
    // A has taken its number and holds the lock, not yet committed: now B saves.
    QThread *mainThread = QThread::currentThread();
    // B's own save can reach this hook as well, so a call from any thread but the main one returns
    // at once. That check comes first, which leaves b to the main thread; joinable() then keeps A
    // from starting B twice.
    setBatchNumberTakenHook([&](int) {
        if (QThread::currentThread() != mainThread || b.joinable())
            return;
        b = std::thread(runB);
        while (!bStarted)
            QThread::msleep(5);
        // B cannot report that it is blocked, so a fixed pause gives it time to get there. Waiting
        // here for B to finish would never end, because B waits for A to commit.
        QThread::msleep(300); // B reaches the lock and waits there
    });
    f->btSnimiClick();
    // Shows that the hook was called at all; without it the test would prove nothing about two
    // simultaneous saves. B must be joined before its results are read.
    QVERIFY(b.joinable());
    b.join();
    QVERIFY2(errorB.isEmpty(), qPrintable(errorB));
    QCOMPARE(resultB, 0);
    // A was first and keeps 1. B gets the lock after A's commit, finds 1 taken and saves 2.
    QCOMPARE(f->cdsBatch.field("BROJ_BATCHA").asInt(), 1);
    QCOMPARE(savedB, 2);
    QCOMPARE(count("select count(*) from MG_ZG where IDBLENDA = 2"), 2);
    QCOMPARE(count("select count(distinct BROJ_BATCHA) from MG_ZG where IDBLENDA = 2"), 2);
    QVERIFY(m_ui->texts("error").isEmpty());
}

void TestBatch::statusScreenListsAndSaves()
{
    // Batch 2 is finished (not listed), batch 3 is being fed.
    m_db->exec("insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, IDBLENDA, IDBLEND, "
               "BROJ_BATCHA, BATCH_NO, STATUS) values (2, 0, 6001, 10, 1, 1, 2, '2', 0)");
    m_db->exec("insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, IDBLENDA, IDBLEND, "
               "BROJ_BATCHA, BATCH_NO, STATUS) values (3, 0, 6001, 10, 2, 2, 1, '3', 20)");
    auto *s = createForm<TfmPromenaStatusaBatcha>(fmGlavna);
    s->PravoInsert = s->PravoUpdate = s->PravoDelete = true; // the opener's rights
    m_screen = s;
    QCOMPARE(s->windowTitle(), QString("Blend"));
    QVERIFY(s->btSnimi->isEnabled());
    QCOMPARE(s->pcGlavni->tabText(0), QString("     Osnovni prikaz     "));
    // Of three batches the one with status 0 is missing, so batch 1 has panel 0 and batch 3 has
    // panel 1.
    QCOMPARE(int(s->panels().size()), 2);
    const auto &p = s->panels();
    QCOMPARE(p[0].cxDBTextEdit1->text(), QString("1"));
    QCOMPARE(p[0].cxStatus->currentText(), QString("Otvoren"));
    QCOMPARE(p[0].cxDBTextEdit2->text(), QString("VA-01"));
    QCOMPARE(p[1].cxStatus->currentText(), QString("Punjenje"));

    // The status alone leaves "Snimi" as it was.
    s->btSnimi->setEnabled(false);
    const int i20 = p[0].cxStatus->findData(20);
    p[0].cxStatus->setCurrentIndex(i20);
    emit p[0].cxStatus->activated(i20);
    QVERIFY(!s->btSnimi->isEnabled());
    // The recipe's text enables it, and is not saved.
    QTest::keyClicks(p[0].cxDBTextEdit2, "X");
    QVERIFY(s->btSnimi->isEnabled());
    p[0].cxDBTextEdit1->selectAll();
    QTest::keyClicks(p[0].cxDBTextEdit1, "42");
    QTest::keyClick(p[0].cxDBTextEdit1, Qt::Key_Return);
    // A second batch is changed as well, so one save has to write both rows.
    const int i0 = p[1].cxStatus->findData(0);
    p[1].cxStatus->setCurrentIndex(i0);
    emit p[1].cxStatus->activated(i0);

    // The spy is set up before the save, because the screen finishes within that call.
    QSignalSpy done(s, &QDialog::finished);
    s->btSnimiClick();
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.first().first().toInt(), int(QDialog::Accepted));
    QVERIFY(m_ui->calls().empty());
    // Status 20 chosen here stamps no dates, unlike the same status on the batch opening screen in
    // activationStamps().
    QCOMPARE(count("select count(*) from MG_ZG where ID = 1 and STATUS = 20 and BROJ_BATCHA = 42 "
                   "and DATUM_OD is null and DATUM_OBRADE is null"),
        1);
    QCOMPARE(m_db->scalar("select OPIS from OD_BLEND where ID = 1").toString(), QString("VA-01"));
    // This query returns the status itself and not a number of rows: 0 means that batch 3 is now
    // finished.
    QCOMPARE(count("select STATUS from MG_ZG where ID = 3"), 0);

    // Finished batches are gone from the next screen.
    delete m_screen;
    auto *again = createForm<TfmPromenaStatusaBatcha>(fmGlavna);
    again->PravoInsert = again->PravoUpdate = again->PravoDelete = true; // the opener's rights
    m_screen = again;
    // Batch 3 received status 0 above, so of the two panels only that of batch 1 is left.
    QCOMPARE(int(again->panels().size()), 1);
    QCOMPARE(again->cdsAktivniBatchevi.field("ID").asInt(), 1);
}

// More active batches than the screen reads at open: the rest arrive while the screen is up, each
// with its panel, and a batch among the last ones is changed and saved like any other.
void TestBatch::statusScreenFollowsALongList()
{
    // Tied to the dataset's own first portion, so the list stays too long for one read if that
    // size changes.
    const int kMore = 3 * dataset::DataSet::kGridFirstRows;
    // One statement on the server inserts all rows. IDs and batch numbers both run from 1000 to
    // 1000 + kMore - 1, so the last batch is known by its number.
    m_db->exec(QStringLiteral(
        "execute block as declare i integer = 0; begin while (i < %1) do begin "
        "insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, IDBLENDA, IDBLEND, "
        "BROJ_BATCHA, BATCH_NO, STATUS) values (1000 + :i, 0, 6001, 10, 1, 1, 1000 + :i, 'B' || :i, 10); "
        "i = i + 1; end end").arg(kMore));
    const int total = count("select count(*) from MG_ZG where SIFRA_DOKUMENTA = 6001 "
                            "and SIFRA_MAGACINA = 10 and STATUS <> 0");
    // The one extra batch is the demo's batch 1.
    QCOMPARE(total, kMore + 1);
    auto *s = createForm<TfmPromenaStatusaBatcha>(fmGlavna);
    s->PravoInsert = s->PravoUpdate = s->PravoDelete = true; // the opener's rights
    m_screen = s;
    s->show();
    // Checked before the test waits, since the remaining rows arrive while events are processed.
    QVERIFY(int(s->panels().size()) < total);
    QTRY_COMPARE_WITH_TIMEOUT(int(s->panels().size()), total, 60000);
    // The table and the panels have to grow together, one row for each panel.
    QCOMPARE(s->cxGridTabela->model()->rowCount(), total);
    const auto &p = s->panels();
    const int last = total - 1;
    QCOMPARE(p[size_t(last)].cxDBTextEdit1->text(), QString::number(1000 + kMore - 1));
    p[size_t(last)].cxDBTextEdit1->selectAll();
    // 5 is free in designation 1, which has 1 and the numbers from 1000 upwards, so the save is
    // not refused.
    QTest::keyClicks(p[size_t(last)].cxDBTextEdit1, "5");
    QTest::keyClick(p[size_t(last)].cxDBTextEdit1, Qt::Key_Return);
    QSignalSpy done(s, &QDialog::finished);
    s->btSnimiClick();
    QCOMPARE(done.count(), 1);
    QVERIFY2(m_ui->calls().empty(), qPrintable(m_ui->texts().join("; ")));
    QCOMPARE(m_db->scalar(QStringLiteral("select BROJ_BATCHA from MG_ZG where ID = %1")
                              .arg(1000 + kMore - 1)).toInt(), 5);
}

void TestBatch::statusScreenWithLegacyDuplicateNumbers_data()
{
    // Panel 2 is batch 9021 with number 5.
    QTest::addColumn<int>("panel");   // 0: batch 1, 1: its legacy twin 9020 (both number 1)
    QTest::addColumn<QString>("typed"); // typed over the number; empty: left alone
    // -1 has to mean "left alone", because 0 is a real status: finished.
    QTest::addColumn<int>("status");    // chosen; -1: left alone
    QTest::addColumn<QString>("refusal");
    const QString taken = "Dokument nije snimljen!! Broj batch-a 1 već postoji za ovu oznaku blenda.";
    QTest::newRow("the twin finished") << 1 << "" << 0 << "";
    QTest::newRow("batch 1 fed") << 0 << "" << 20 << "";
    QTest::newRow("the twin renumbered to a free number") << 1 << "8" << -1 << "";
    // Typing 1 over 1 changes nothing, so it does not count as a new number even though two other
    // batches share it.
    QTest::newRow("its own number typed again") << 1 << "1" << 0 << "";
    // Here 5 becomes 1, which is a change to a number already in use, and the save is refused.
    QTest::newRow("batch 5 given the shared number") << 2 << "1" << -1 << taken;
}

// A database numbered by hand for years holds two batches of one designation with one number: a
// change that keeps the number is saved; only a number typed anew must be free.
void TestBatch::statusScreenWithLegacyDuplicateNumbers()
{
    QFETCH(int, panel);
    QFETCH(QString, typed);
    QFETCH(int, status);
    QFETCH(QString, refusal);
    // Demo batch 1 (designation 1, number 1, status 10); its twin 9020 being fed; batch 9021 number
    // 5; a finished batch 9022 of number 1 too, and one of designation 2.
    for (const char *sql : {
             "insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, IDBLENDA, IDBLEND, "
             "BROJ_BATCHA, BATCH_NO, STATUS) values (9020, 0, 6001, 10, 1, 1, 1, 'SAP1001', 20)",
             "insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, IDBLENDA, IDBLEND, "
             "BROJ_BATCHA, BATCH_NO, STATUS) values (9021, 0, 6001, 10, 1, 1, 5, 'SAP1001', 30)",
             "insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, IDBLENDA, IDBLEND, "
             "BROJ_BATCHA, BATCH_NO, STATUS) values (9022, 0, 6001, 10, 1, 1, 1, 'SAP1001', 0)",
             "insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, IDBLENDA, IDBLEND, "
             "BROJ_BATCHA, BATCH_NO, STATUS) values (9023, 0, 6001, 10, 2, 2, 1, 'SAP2002', 0)",
         })
        m_db->exec(sql);
    // The panels in the order the screen lists them. 9022 and 9023 have status 0 and so get no
    // panel.
    const int ids[] = {1, 9020, 9021};
    const int id = ids[panel];
    const auto stored = [&](const char *field) {
        return m_db->scalar(QString("select %1 from MG_ZG where ID = %2").arg(field).arg(id)).toInt();
    };
    // Remembered before the screen opens, as the expected values for whatever a row leaves alone
    // or a refusal prevents.
    const int statusBefore = stored("STATUS");
    const int numberBefore = stored("BROJ_BATCHA");
    auto *s = createForm<TfmPromenaStatusaBatcha>(fmGlavna);
    s->PravoInsert = s->PravoUpdate = s->PravoDelete = true; // the opener's rights
    m_screen = s;
    const auto &p = s->panels();
    // Three panels of five batches; the next check ties the panel index used below to the intended
    // batch.
    QCOMPARE(int(p.size()), 3);
    QCOMPARE(s->cdsAktivniBatchevi.value(panel, "ID").toInt(), id);
    if (status >= 0) {
        const int i = p[size_t(panel)].cxStatus->findData(status);
        QVERIFY(i >= 0);
        p[size_t(panel)].cxStatus->setCurrentIndex(i);
        emit p[size_t(panel)].cxStatus->activated(i);
    }
    if (!typed.isEmpty()) {
        p[size_t(panel)].cxDBTextEdit1->setFocus();
        p[size_t(panel)].cxDBTextEdit1->selectAll();
        QTest::keyClicks(p[size_t(panel)].cxDBTextEdit1, typed);
        QTest::keyClick(p[size_t(panel)].cxDBTextEdit1, Qt::Key_Return);
    }
    QSignalSpy done(s, &QDialog::finished);
    s->btSnimiClick();
    QCOMPARE(m_ui->texts("error"), refusal.isEmpty() ? QStringList() : QStringList{refusal});
    // A refusal keeps the screen open for a correction; a successful save closes it.
    QCOMPARE(done.count(), refusal.isEmpty() ? 1 : 0);
    // After a refusal the row must be exactly as before; otherwise only what was chosen or typed
    // may differ.
    const int statusAfter = refusal.isEmpty() && status >= 0 ? status : statusBefore;
    const int numberAfter = refusal.isEmpty() && !typed.isEmpty() ? typed.toInt() : numberBefore;
    QCOMPARE(count(QString("select count(*) from MG_ZG where ID = %1 and STATUS = %2 and BROJ_BATCHA = %3")
                       .arg(id).arg(statusAfter).arg(numberAfter)),
        1);
    // The other batches are as they were.
    QCOMPARE(count("select count(*) from MG_ZG where IDBLENDA = 1 and BROJ_BATCHA = 1"),
        numberAfter == 1 || id == 9021 ? 3 : 2);
}

void TestBatch::statusScreenClosesWithoutSaving()
{
    auto *s = createForm<TfmPromenaStatusaBatcha>(fmGlavna);
    s->PravoInsert = s->PravoUpdate = s->PravoDelete = true; // the opener's rights
    m_screen = s;
    const auto &p = s->panels();
    QCOMPARE(int(p.size()), 1);
    const int i30 = p[0].cxStatus->findData(30);
    p[0].cxStatus->setCurrentIndex(i30);
    emit p[0].cxStatus->activated(i30);
    // The choice has reached the dataset, so closing really has a pending change to drop.
    QCOMPARE(s->cdsAktivniBatchevi.field("STATUS").asInt(), 30);
    QSignalSpy done(s, &QDialog::finished);
    s->cxButton1Click();
    QCOMPARE(done.count(), 1);
    // Closing reports Rejected, where a save reports Accepted, so the opener can tell them apart.
    QCOMPARE(done.first().first().toInt(), int(QDialog::Rejected));
    QCOMPARE(m_db->scalar("select STATUS from MG_ZG where ID = 1").toInt(), 10);
}

void TestBatch::buttonKeys()
{
    auto *f = screen();
    f->show();
    f->activateWindow();
    // Focus and shortcut keys need an active window, so the test waits for it before sending any.
    QVERIFY(QTest::qWaitForWindowActive(f));
    const int batches = count("select count(*) from MG_ZG");
    f->cxBrojBatch->setFocus();
    QTRY_VERIFY(f->cxBrojBatch->hasFocus());
    // "Snimi (F3)" is disabled before a batch is started; "Štampaj (F4)" has no action, so F4 is the
    // menu's "Obrada - vaga RS1" (not part of this test's build: the menu says so).
    QTest::keyClick(f->cxBrojBatch, Qt::Key_F3);
    // The disabled save button must swallow nothing and report nothing: F3 has no effect yet.
    QVERIFY2(m_ui->calls().empty(), qPrintable(m_ui->texts().join("; ")));
    QTest::keyClick(f->cxBrojBatch, Qt::Key_F4);
    QCOMPARE(m_ui->texts(), QStringList{kScreenNotBuilt});
    m_ui->clear();
    // Neither key has started a batch.
    QVERIFY(!f->cdsBatch.isActive() || f->cdsBatch.currentRow() < 0);

    // F2 is "Nov nalog (F2)", from the overview's page as well.
    f->pcGlavni->setCurrentIndex(1);
    // The focus is put on a field of the overview's page, so F2 has to work from there and bring
    // the entry page forward.
    f->cxOdDatuma->setFocus();
    QTRY_VERIFY(f->cxOdDatuma->hasFocus());
    QTest::keyClick(f->cxOdDatuma, Qt::Key_F2);
    QCOMPARE(f->pcGlavni->currentIndex(), 0);
    QCOMPARE(f->cdsBatch.state(), dataset::State::Insert);
    QTRY_VERIFY(f->cxBlend->hasFocus());
    QVERIFY(f->btSnimi->isEnabled());
    QTest::keyClicks(f->cxBlend, "SAP1001");
    QTest::keyClick(f->cxBlend, Qt::Key_Return);
    QTRY_VERIFY(f->cxNapomena->hasFocus());
    // F3 straight from the note, without Enter: the typed note is saved with the batch.
    QTest::keyClicks(f->cxNapomena, "Sa tastature");
    // The note is still only in the editor at this moment, so the save has to fetch it before
    // writing the batch.
    QTest::keyClick(f->cxNapomena, Qt::Key_F3);
    QVERIFY2(m_ui->calls().empty(), qPrintable(m_ui->texts().join("; ")));
    QVERIFY(!f->btSnimi->isEnabled());
    QCOMPARE(count("select count(*) from MG_ZG"), batches + 1);
    // The note is found together with recipe 1, so both inputs went into the same row.
    QCOMPARE(count("select count(*) from MG_ZG where OPIS = 'Sa tastature' and IDBLEND = 1"), 1);
}

void TestBatch::deletedWhileTyping()
{
    // As the program's end deletes its screens: shown, with a note typed and not yet in the batch.
    auto *f = screen();
    f->show();
    f->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f));
    f->btNoviDocClick();
    chooseRecipe(f, "SAP1001");
    QTRY_VERIFY(f->cxNapomena->hasFocus());
    // No Return follows, so the text stays in the focused editor while the batch is still unsaved.
    QTest::keyClicks(f->cxNapomena, "Nedovrseno");
    // Counted just before the deletion, so a difference could come only from it.
    const int batches = count("select count(*) from MG_ZG");
    // The editor is destroyed while it has the focus and unsaved text. That must neither save the
    // batch nor raise a message.
    delete m_screen;
    QVERIFY(!m_screen);
    QCOMPARE(count("select count(*) from MG_ZG"), batches);
    QVERIFY(m_ui->calls().empty());
}

// Supplies main() with the application object. The moc file is included below because the Q_OBJECT
// class is declared in this source file and not in a header.
QTEST_MAIN(TestBatch)
#include "test_batch.moc"
