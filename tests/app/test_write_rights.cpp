// Every action that writes outside the save guard's lists, opened as the program opens it (the menu, or
// the screen that opens it) on a copy of the demo database: by a role that may only see every screen
// the action is refused with the screen's message and nothing is written; by the administrator's role
// it writes. What was written is read back by a connection of the test's own.
#include "OD_DM.h"
#include "GridMenu.h"
#include "LabEntry.h"
#include "OD_ObradaDuvanaPressa2.h"
#include "OD_ObradaDuvanaVaga1.h"
#include "OD_Obrada_TP.h"
#include "OD_OtvaranjeBatcha.h"
#include "OD_PraznjenjeSilosa.h"
#include "OD_PromenaStatusaBatcha.h"
#include "OD_OsnovnaPrazna.h"
#include "OD_glavna.h"
#include "OD_setup_grade.h"
#include "BatchRules.h"
#include "PeriodFilter.h"
#include "Prava.h"
#include "PromenaPodatakaBale.h"
#include "programfixture.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "widgets/datagrid.h"
#include "VeskScreens.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <functional>

using testsupport::ProgramFixture;

namespace {

// The program's processing clock is fixed here for each row. Case 9001 was made at 08:00 on this
// same day and case 9002 in November 2025, so a list of the current day can hold the first without
// the second. The clock has no effect on current_date in the fixture SQL, which is the database
// server's own date.
const QDateTime kNow(QDate(2026, 3, 12), QTime(10, 0));
// There is no where clause, so whichever role the program logs in with loses the three rights.
// actionNeedsItsRight also looks for this exact string in the fixture to tell a view-only row from
// one with the right, so rows must add the constant itself and not a reworded statement.
const QString kViewOnly = "update TROLE_PRAVA set PRAVO_INSERT = 0, PRAVO_UPDATE = 0, PRAVO_DELETE = 0";

// A case the press made this morning, without its processing day, barcode 5 of crop 2026; grade 1's
// cases (IDOZBLENDA 1) beside a case of grade 2.
const QStringList kCases{
    "insert into OD_OBRADA_GP (ID, BARKOD, INT_BARKOD, CASE_NO, GRADE, CROP, DELETED, DATUM, DATUM_ETIKETE, "
    "NETO, TARA, BRUTO, IDOZBLENDA, BLOKIRAJ, MOPI, SAP_BATCH) values (9001, 5, '26K00005', 4, 'STARI', 2026, 0, "
    "'2026-03-12 08:00:00', '2026-03-12', 200, 15, 215, 1, 1, 'STARIMOPI', 'STARISAP')",
    "insert into OD_OBRADA_GP (ID, BARKOD, INT_BARKOD, CASE_NO, GRADE, CROP, DELETED, DATUM, DATUM_ETIKETE, "
    "NETO, TARA, BRUTO, IDOZBLENDA, BLOKIRAJ, MOPI, SAP_BATCH) values (9002, 3, '25K00003', 2, 'STARI', 2025, 0, "
    "'2025-11-02 08:00:00', '2025-11-02', 200, 15, 215, 2, 0, 'STARIMOPI', 'STARISAP')",
};
// The silo's batch 8 at the press (status 32 of work place 2, next 33); demo batch 1 (status 10) at RS1.
const QStringList kSilo{
    "insert into OD_OBRADA_STATUS (ID, OPIS, TIP, NOVO_STANJE, RAD_MESTO) values (32, 'Praznjenje', 1, 33, 2)",
    "insert into OD_OBRADA_STATUS (ID, OPIS, TIP, NOVO_STANJE, RAD_MESTO) values (33, 'Skladiste', 1, 0, 3)",
    "insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, IDBLEND, STATUS, BROJ_BATCHA, "
    "AKTIVAN) values (97002, 0, 6001, 10, 2, 32, 8, 0)",
};
// Batch 1 starts out active, so the "tick" action takes its tick away (1 to 0), while "start of
// feeding" moves its status from 10 to 20.
const QStringList kTicked{"update MG_ZG set AKTIVAN = 1, FQI_INDEX = 1.0 where ID = 1"};
// Bale RK001 of class L11 (1); the deleted RK003 beside it.
const QStringList kBales{
    "insert into TBALA_MG (ID, BARKOD, BRBARKODA, SORTAID, KLASAID, OBRISANO, KOOPERANTID, VLAGA, PRASINA, "
    "PRIMESE, NETOMASA, DATUM_PRIJEMA) values (97001, 'RK001', 1, 1, 1, 0, 2, 15.5, 2, 0, 41.5, '2026-03-02')",
    "insert into TBALA_MG (ID, BARKOD, BRBARKODA, SORTAID, KLASAID, OBRISANO, KOOPERANTID) values "
    "(97004, 'RK003', 4, 1, 1, 1, 1)",
};
// Dust moisture records of today: one live, one marked deleted earlier.
const QStringList kLab{
    "insert into OD_PROCESSING (ID, VRSTA_TRANSAKCIJE, DATUM, VREME, VLAGA, STATUS) "
    "values (9002, 1, current_date, '08:30:00', 10, 'N')",
    "insert into OD_PROCESSING (ID, VRSTA_TRANSAKCIJE, DATUM, VREME, VLAGA, STATUS) "
    "values (9005, 1, current_date, '10:00:00', 10, 'D')",
};
// Only the TP intake rows set this; the other actions run with the demo database's own value.
const QStringList kExternalWeights{"update SYSTEM_OD set EXT_MR_TEZINE = 1"};

// Triggers the main form's action and returns the one MDI window then open. Null means that none
// opened or that there is more than one, so windows of an earlier row must be gone before this is
// called.
QMdiSubWindow *openMdi(const QString &handler)
{
    // The main form has to be shown and active, because the screens inside it take keyboard focus
    // only in an active window.
    fmGlavna->show();
    fmGlavna->activateWindow();
    fmGlavna->action(handler)->trigger();
    const auto subs = fmGlavna->mdiArea()->subWindowList();
    return subs.size() == 1 ? subs.first() : nullptr;
}

// Waits until the widget really has the focus, with the event loop running meanwhile; false when
// QTest's default timeout runs out.
bool waitFocus(QWidget *w)
{
    return QTest::qWaitFor([w] { return w->hasFocus(); });
}

// Clicks the silo grid's tick of the batch and presses the space bar, as the operator does.
bool tickSilo(TfmPraznjenjeSilosa *f, int brojBatcha)
{
    // The record number in the data set is used below as the row of the grid's model, so this
    // holds only while the grid shows the records in the data set's order.
    dataset::DataSet &list = f->cdsAktivniBatchevi;
    int row = -1;
    for (int r = 0; r < list.recordCount(); ++r)
        if (list.value(r, "BROJ_BATCHA").toInt() == brojBatcha)
            row = r;
    if (row < 0)
        return false;
    // The column is looked up by field name, so moving columns about in the model does not break
    // the step.
    QTableView *v = f->cxGrid1->view();
    const QModelIndex idx = v->model()->index(row, f->cxGrid1->model()->columnOf("AKTIVAN"));
    const QRect r = v->visualRect(idx);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 2, r.center().y()));
    // The click is there to make the cell current. If it did not, the space bar would act on
    // another cell, so the helper gives up here.
    if (v->currentIndex() != idx)
        return false;
    QTest::keyClick(v, Qt::Key_Space);
    // Reads the tick back from the model, so true means that the grid took it, not that anything
    // is in the database.
    return idx.data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

} // namespace

// Each data row takes the same path: its fixture SQL is applied, the program starts, the probe
// must give the "before" value, run() performs the action, then the messages shown and the probe's
// "after" value are checked. QtTest calls cleanup() after each row, so rows share no screens,
// clock or database state.
class TestWriteRights : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installVeskScreens(); }
    void cleanup();
    void actionNeedsItsRight_data();
    void actionNeedsItsRight();

private:
    // Closes a modal screen the steps left open; a close with changes still pending asks (Yes).
    void closeModal(QDialog *d)
    {
        // An action that succeeded may already have closed its screen; an answer prepared then
        // would be left over for some later question.
        if (!d->isVisible())
            return;
        // The answer has to be prepared before reject(), because the question is asked inside that
        // call.
        if (auto *b = qobject_cast<TBaseScreen *>(d); b && b->hasUnsavedChanges())
            m_ui->answerYes();
        d->reject();
    }
    // Runs the action as the user does; `right`: the user's role has the right (questions are answered).
    void run(const QString &action, bool right);
    // The press from the menu, the steps inside its real exec(); a further modal screen's driver first.
    void onPress(const std::function<void(TODObradaPressa2 *)> &steps);
    // Brings up the press's list of cases, which must hold exactly one record before a menu item
    // is triggered on it.
    void pressList(TODObradaPressa2 *f);

    // Answers and modal handlers are handed over before the step that needs them, because that
    // step blocks while the dialog is open.
    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
};

// Screens and dialogs are closed while the program and its database still exist; the fixture goes
// last. The clock is global to the process, so it is put back here or the next row would start
// with this one's time.
void TestWriteRights::cleanup()
{
    testsupport::closeScreens();
    testsupport::closeDialogs();
    setProcessingClock({});
    testsupport::finishScreenTest(m_ui, m_fx);
}

void TestWriteRights::pressList(TODObradaPressa2 *f)
{
    f->pcGlavni->setCurrentIndex(1);
    QTest::mouseClick(f->cxPregled, Qt::LeftButton);
    // The list is fetched in the background, so the record count means nothing until the fetch has
    // ended.
    QVERIFY(QTest::qWaitFor([f] { return !f->cdsPregled.isFetching(); }));
    // kCases holds two cases, and one of them is expected here: the list must leave the other out.
    QCOMPARE(f->cdsPregled.recordCount(), 1);
}

// The handler is registered first, since trigger() returns only when the press's exec() has ended.
// That is also why the handler can safely capture locals by reference.
void TestWriteRights::onPress(const std::function<void(TODObradaPressa2 *)> &steps)
{
    bool ran = false;
    m_ui->onModal([&](QDialog *d) {
        auto *f = qobject_cast<TODObradaPressa2 *>(d);
        // `ran` stays false if another dialog came up or the press never became active, so steps
        // that were skipped cannot pass as a refusal.
        if (f && QTest::qWaitForWindowActive(f)) {
            ran = true;
            steps(f);
        }
        closeModal(d);
        return int(QDialog::Rejected);
    });
    fmGlavna->action("ObradaPressa2Click")->trigger();
    QVERIFY(ran);
}

// Questions get an answer only when `right` is true, in the order they are asked. A failed check
// leaves this method alone; the caller still goes on to its own checks.
void TestWriteRights::run(const QString &action, bool right)
{
    if (action == "grade") {
        QMdiSubWindow *sub = openMdi("KlaseDuvanaClick");
        QVERIFY(sub);
        auto *g = qobject_cast<TOD_SetupGrade *>(sub->widget());
        // Grade 1 is the one case 9001 points to through IDOZBLENDA; case 9002 points to grade 2
        // and must come out unchanged.
        QVERIFY(g && g->cds.locate("ID", "1"));
        if (right)
            m_ui->answerYes();
        g->findChild<GridMenu *>("pmGrid")->item("AzurirajPodatkeUObradi1")->trigger();
    } else if (action == "processing times" || action == "barcodes") {
        onPress([&](TODObradaPressa2 *f) {
            pressList(f);
            if (action == "barcodes") {
                if (right)
                    m_ui->answerYes();
                f->pmPregled->item("UpdateBarkodova1")->trigger();
            } else {
                // No answer is prepared for this action, unlike the barcode update, even when the
                // user has the right.
                f->pmPregled->item("UpdateVremenaObrade1")->trigger();
            }
        });
    } else if (action == "silo") {
        bool ticked = false;
        bool ranSilo = false;
        onPress([&](TODObradaPressa2 *f) {
            // The silo screen opens from inside the press's own handler, so its handler is nested
            // and must be in place before the click on cxSledecaBala, which blocks until the silo
            // screen closes.
            m_ui->onModal([&](QDialog *d) {
                auto *s = qobject_cast<TfmPraznjenjeSilosa *>(d);
                if (s && QTest::qWaitForWindowActive(d)) {
                    ranSilo = true;
                    ticked = tickSilo(s, 8);
                    if (right)
                        m_ui->answerYes(); // "Da li ste sigurni..."
                    QTest::mouseClick(s->cxSledecaBala, Qt::LeftButton);
                }
                closeModal(d);
                return int(QDialog::Rejected);
            });
            f->pcGlavni->setCurrentIndex(0);
            QTest::mouseClick(f->cxSledecaBala, Qt::LeftButton);
        });
        QVERIFY(ranSilo);
        // The tick must succeed in both variants. A view-only user can set it on the screen, and
        // the refusal comes only at the button; the probe then still reads 32/0.
        QVERIFY(ticked);
    } else if (action == "status") {
        bool ran = false;
        m_ui->onModal([&](QDialog *d) {
            auto *s = qobject_cast<TfmPromenaStatusaBatcha *>(d);
            if (s && QTest::qWaitForWindowActive(d)) {
                ran = true;
                // The first panel is taken to be the one of batch 1, the batch the probe reads.
                const auto &p = s->panels();
                QComboBox *status = p[0].cxStatus;
                const int i20 = status->findData(20);
                status->setCurrentIndex(i20);
                // setCurrentIndex() does not emit activated(), which Qt sends only for a user's
                // choice, so it is emitted by hand for the screen to react as it would to the
                // operator.
                emit status->activated(i20);
                QTest::mouseClick(s->btSnimi, Qt::LeftButton);
            }
            closeModal(d);
            return int(QDialog::Rejected);
        });
        fmGlavna->action("dxBarLargeButton4Click")->trigger();
        QVERIFY(ran);
    } else if (action == "start of feeding" || action == "tick" || action == "reclassification") {
        QMdiSubWindow *sub = openMdi("UlazUProizvodnjuClick");
        QVERIFY(sub);
        auto *f = qobject_cast<TODObradaVagaI *>(sub->widget());
        QVERIFY(f);
        // Keys sent to the screen need the main window active, as the screen is a window inside
        // it.
        QVERIFY(QTest::qWaitForWindowActive(fmGlavna));
        if (action == "start of feeding") {
            if (right) {
                m_ui->answerYes(); // "ipak" (the batch is not complete)
                m_ui->answerYes(); // "Zavrsetak "
            }
            QTest::keyClick(f->cxBarkod, Qt::Key_F7);
        } else if (action == "tick") {
            QTableView *v = f->cxGridBatch->view();
            // Row 0 is expected to be batch 1, the one kTicked made active and the probe reads.
            f->cxGridBatch->focusCell(0, "AKTIVAN");
            QVERIFY(waitFocus(v));
            QTest::keyClick(v, Qt::Key_Space);
            // Waits for the outcome first, the committed 0 or the refusal message, and only then
            // looks at the screen's own value.
            if (right)
                QTRY_COMPARE(m_fx->count("select AKTIVAN from MG_ZG where ID = 1"), 0);
            else
                QTRY_COMPARE(m_ui->texts("information").size(), 1);
            // Without the right the tick is taken back on the screen too.
            QTRY_COMPARE(f->cdsAktivniBatchevi.value(0, "AKTIVAN").toInt(), right ? 0 : 1);
        } else {
            bool ran = false;
            m_ui->onModal([&](QDialog *d) {
                auto *s = qobject_cast<TfmPromenaPodataka *>(d);
                if (s && QTest::qWaitForWindowActive(d) && waitFocus(s->cxBarCode)) {
                    QTest::keyClicks(s->cxBarCode, "RK001");
                    QTest::keyClick(s->cxBarCode, Qt::Key_Return);
                    widgets::DataGrid *g = s->cxGrid2;
                    // Return on the barcode loads the bale; the grid has a cell to edit only once
                    // its one record is there.
                    if (QTest::qWaitFor([s] { return s->cdsReklas.recordCount() == 1; })) {
                        g->focusCell(0, "KLASAID_NEW");
                        // `ran` becomes true only here, so the check after F9 covers the whole way
                        // to the class cell and not just the opening of the dialog.
                        ran = waitFocus(g->view());
                    }
                    if (ran) {
                        // Key by key: the first key opens the cell's editor, which takes the rest.
                        for (const QChar ch : QString("X21"))
                            QTest::keyClicks(QApplication::focusWidget(), QString(ch));
                        // The focus widget is asked for again, because by now it is the cell's
                        // editor and no longer the grid. Return ends the edit before Snimi is
                        // clicked; X21 should end up as KLASAID 3.
                        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                        QTest::mouseClick(s->cxSnimi, Qt::LeftButton);
                    }
                }
                closeModal(d);
                return int(QDialog::Rejected);
            });
            QTest::keyClick(f->cxBarkod, Qt::Key_F9);
            QVERIFY(ran);
        }
    } else if (action == "tp intake") {
        QMdiSubWindow *sub = openMdi("Obrada_TPClick");
        QVERIFY(sub);
        auto *f = qobject_cast<TfmPrijemBalaUObradu_TP *>(sub->widget());
        // A scan is typed text followed by Return, so the barcode field must have the focus before
        // the first character.
        QVERIFY(f && QTest::qWaitForWindowActive(fmGlavna) && waitFocus(f->cxBarkod));
        QTest::keyClicks(f->cxBarkod, "TP921");
        QTest::keyClick(f->cxBarkod, Qt::Key_Return);
    } else if (action == "lab delete") {
        QMdiSubWindow *sub = openMdi("VlagaPrasinaClick");
        QVERIFY(sub);
        auto *f = qobject_cast<TLabEntryScreen *>(sub->widget());
        QVERIFY(f);
        // The period is left as the screen sets it, so it has to cover current_date, the day of
        // kLab's records.
        QTest::mouseClick(f->period->pregled(), Qt::LeftButton);
        QVERIFY(f->cdsZaglavlje.locate("ID", 9002));
        f->PM_izmena->item("Obrisi1")->trigger();
    } else if (action == "batch delete") {
        QMdiSubWindow *sub = openMdi("OtvaranjeBatchaClick");
        QVERIFY(sub);
        auto *f = qobject_cast<TfmOtvaranjeBatcha *>(sub->widget());
        QVERIFY(f);
        // A period of a hundred years takes in batch 1 whatever its date in the demo data.
        f->period->setPeriod(QDate(2000, 1, 1), QDate(2100, 1, 1));
        QTest::mouseClick(f->cxButton2, Qt::LeftButton);
        QVERIFY(f->cdsZaglavlje.locate("ID", 1));
        f->PM_izmena->item("Obrisi1")->trigger();
    } else {
        // Catches an action name in the data table that has no branch here; without it a view-only
        // row could run nothing at all.
        QFAIL(qPrintable("no such action: " + action));
    }
}

// Builds two rows from each entry of the table, so a new action needs one entry here and one
// branch in run().
void TestWriteRights::actionNeedsItsRight_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("fixture");
    // Kept as int so that QFETCH needs no registered type; the test casts it back to Right to
    // build the refusal text.
    QTest::addColumn<int>("needs");     // Right
    QTest::addColumn<QString>("probe"); // what the action writes, read back
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after"); // when written
    const int ins = int(Right::Insert);
    const int upd = int(Right::Update);
    const int del = int(Right::Delete);
    struct Row
    {
        const char *name;
        QString action;
        QStringList fixture;
        int needs;
        QString probe, before, after;
    };
    // Starts with a space because it is appended straight after a select list.
    const QString gpCase = " from OD_OBRADA_GP where ID = 9001";
    // The probes fold several values into one string, so one comparison covers all an action
    // writes. For the barcodes, "5 26K00005 0" becomes "1 26K00001 1": new number, new internal
    // barcode, one bale tied to the case. The two deletes differ: the batch's row is gone (count 1
    // to 0), while the dust record stays with STATUS changed from N to D.
    const QList<Row> rows{
        {"grade set-up: Azuriraj podatke u obradi", "grade", kCases, upd,
         "select list(GRADE || '/' || MOPI, ' ') from (select GRADE, MOPI from OD_OBRADA_GP order by ID)",
         "STARI/STARIMOPI STARI/STARIMOPI", "VAL1/MOPI0001 STARI/STARIMOPI"},
        {"press: Update vremena obrade", "processing times", kCases, upd,
         "select iif(DATUM_OBRADE is null, 'prazno', 'upisano')" + gpCase, "prazno", "upisano"},
        {"press: Update barkodova", "barcodes", kCases, upd,
         "select BARKOD || ' ' || INT_BARKOD || ' ' || (select count(*) from TBALA_MG where KUTIJAID = 9001)"
             + gpCase, "5 26K00005 0", "1 26K00001 1"},
        {"press, silo emptying: Pocetak pakovanja", "silo", kSilo, upd,
         "select STATUS || '/' || AKTIVAN from MG_ZG where ID = 97002", "32/0", "33/1"},
        {"batch status change: Snimi", "status", {}, upd, "select STATUS from MG_ZG where ID = 1", "10", "20"},
        {"RS1: Pocetak hranjenja (F7)", "start of feeding", kTicked, upd,
         "select STATUS from MG_ZG where ID = 1", "10", "20"},
        {"RS1: tick of a batch", "tick", kTicked, upd, "select AKTIVAN from MG_ZG where ID = 1", "1", "0"},
        {"RS1, bale data change: Snimi", "reclassification", kBales, ins,
         "select KLASAID || '/' || (select count(*) from TBALA_REKLAS where BARKOD = 'RK001') from TBALA_MG "
         "where ID = 97001", "1/0", "3/1"},
        {"batch opening: Obrisi", "batch delete", {}, del, "select count(*) from MG_ZG where ID = 1", "1", "0"},
        {"dust moisture: Obrisi", "lab delete", kLab, del, "select STATUS from OD_PROCESSING where ID = 9002",
         "N", "D"},
        {"TP intake: a scanned bale", "tp intake", kExternalWeights, ins,
         "select count(*) from OD_OBRADA_TP where BARKOD = 'TP921'", "0", "1"},
    };
    for (const Row &r : rows) {
        // "before" is passed twice, as a refused action must leave the probe's value as it was.
        // The fixture is copied before kViewOnly is added, so the entry stays unchanged for the
        // row below.
        QTest::addRow("%s, view only", r.name) << r.action << (QStringList(r.fixture) << kViewOnly) << r.needs
                                               << r.probe << r.before << r.before;
        QTest::addRow("%s, with the right", r.name) << r.action << r.fixture << r.needs << r.probe << r.before
                                                    << r.after;
    }
}

void TestWriteRights::actionNeedsItsRight()
{
    QFETCH(QString, action);
    QFETCH(QStringList, fixture);
    QFETCH(int, needs);
    QFETCH(QString, probe);
    QFETCH(QString, before);
    QFETCH(QString, after);
    const bool right = !fixture.contains(kViewOnly);
    ProgramFixture::Options o;
    o.prepare = [fixture](testsupport::TestDb &db) {
        for (const QString &sql : fixture)
            db.exec(sql);
    };
    testsupport::startScreenTest(m_ui, m_fx, o);
    setProcessingClock([] { return kNow; });
    // Proves that the fixture took effect. Without this a view-only row could pass on data that
    // was never in the starting state.
    QCOMPARE(m_fx->db().scalar(probe).toString(), before);

    run(action, right);

    const QString refusal = noRightText(Right(needs));
    const QStringList shown = m_ui->texts();
    // With the right, no message of any kind may contain the refusal's wording; without it, the
    // exact text for the needed right must appear once, as an information message.
    if (right)
        QVERIFY2(!shown.join('\n').contains("Nemate prava"), qPrintable(shown.join("; ")));
    else
        QVERIFY2(m_ui->texts("information").count(refusal) == 1, qPrintable(shown.join("; ")));
    // The user who may not write is asked nothing before the refusal (a close of the screen may ask
    // after it), and nothing is left open on the connection.
    if (!right) {
        // Goes through the calls in the order they were made: refusal then question passes,
        // question then refusal fails at the question.
        bool refused = false;
        for (const ScriptedInteraction::Call &c : m_ui->calls()) {
            refused = refused || c.text == refusal;
            QVERIFY2(refused || c.kind != "question", qPrintable("asked first: " + c.text));
        }
    }
    QVERIFY(!DM_OD->SC_OD.inTransaction());
    // Polled, since the write may reach the database a little after run() returns. The probe reads
    // through the test's own connection, so it sees only what the program has committed.
    QTRY_COMPARE(m_fx->db().scalar(probe).toString(), after);
}

QTEST_MAIN(TestWriteRights)
#include "test_write_rights.moc"
