// The set-up screens of the master lists, opened through the menu on a copy of the demo database
// (grades '1'..'3' with DOZNAKA '1'..'3', two label set-ups, two blend designations, four parameters of
// foreign matter among others, four sub-grades, six internal classes of the type valid for processing).
// Keys go into the focused widgets; modal screens run in their real exec(); saves are read back.
#include "OD_DM.h"
#include "GridMenu.h"
#include "OD_glavna.h"
#include "OD_setup_grade.h"
#include "QEL_osnovna_setup.h"
#include "SetupRules.h"
#include "programfixture.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "widgets/datagrid.h"
#include "VeskScreens.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTableView>
#include <QPushButton>
#include <QTest>

#include <functional>

using testsupport::ProgramFixture;

namespace {

// Where nothing has the focus, the main window takes the keys (the menu's keys).
QWidget *focused() { return testsupport::focusedOr(fmGlavna); }

// Decides which of the two paths onScreen takes. The screens of these two handlers are expected
// inside exec(), any other as a sub-window of the MDI area, so a new modal entry has to be added
// here before a test can use it.
bool isModal(const QString &handler)
{
    return handler == "DefinisanjeEtiketeClick" || handler == "dxBlendClick";
}

} // namespace

// Qt Test runs init() and cleanup() around each data row, not only around each function. Rows
// deleted, grades changed or rights taken away by one data row therefore do not reach the next,
// and the tests may damage their data freely.
class TestSetupScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installVeskScreens(); }
    void init();
    void cleanup();
    void members_data();
    void members();
    void newEntriesGuardedByTheirNames();
    void newRowTakesRowsPlusOne_data();
    void newRowTakesRowsPlusOne();
    void azurirajPodatkeUObradi_data();
    void azurirajPodatkeUObradi();
    void newParameterIsTyped();
    void typedValueIsNotLost_data();
    void typedValueIsNotLost();
    void barcodeCodesTakeDigitsOnly_data();
    void barcodeCodesTakeDigitsOnly();

private:
    // Opens the menu entry and runs work on its screen: a modal one inside its real exec(), an MDI one
    // in the main window, closed afterwards (a close with pending changes asks: answer it first).
    void onScreen(const QString &handler, const std::function<void(TfmOsnovna__Setup *)> &work);
    void typeInto(TfmOsnovna__Setup *s, const QString &editor, const QString &text);

    // Both are filled by startScreenTest() in init() and handed to finishScreenTest() in
    // cleanup(). m_ui holds the answers queued for dialogs and the record of what was shown; m_fx
    // holds the database and the program under test.
    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
};

void TestSetupScreens::init()
{
    ProgramFixture::Options o;
    o.prepare = [](testsupport::TestDb &db) {
        // Cases of grade 1 (two) and grade 2 (one), as the press made them.
        const char *cases[] = {"1, 1, 1", "2, 2, 1", "3, 3, 2"};
        // One placeholder fills three columns: "3, 3, 2" gives ID 3, BARKOD 3 and IDOZBLENDA 2.
        // The STARI texts mark a case as untouched, so azurirajPodatkeUObradi can tell an updated
        // case from one left alone.
        for (const char *c : cases)
            db.exec(QString("insert into OD_OBRADA_GP (ID, BARKOD, IDOZBLENDA, GRADE, MOPI, SAP_BATCH, DELETED) "
                            "values (%1, 'STARI', 'STARIMOPI', 'STARISAP', 0)").arg(c));
    };
    testsupport::startScreenTest(m_ui, m_fx, o);
}

void TestSetupScreens::cleanup()
{
    testsupport::finishScreenTest(m_ui, m_fx);
}

// The check macros return only from the function or lambda they stand in. A failed check inside
// work ends work alone; the screen is still closed here and the lines after onScreen in the
// calling test still run. Such lines must not rely on work having reached its end.
void TestSetupScreens::onScreen(const QString &handler, const std::function<void(TfmOsnovna__Setup *)> &work)
{
    bool ran = false;
    if (isModal(handler)) {
        // The callback has to be registered before the trigger, because trigger() does not return
        // until the modal screen's exec() has ended. It returns an int, so the check macros, which
        // return no value, cannot stand in it; ran carries the result to the QVERIFY outside.
        m_ui->onModal([&](QDialog *d) {
            auto *s = dynamic_cast<TfmOsnovna__Setup *>(d);
            if (s) {
                s->activateWindow();
                work(s);
            }
            ran = true;
            return int(QDialog::Rejected);
        });
        fmGlavna->action(handler)->trigger();
        QVERIFY(ran);
        // Expects a single modal entry in the record since init(). Work that clears the record or
        // opens another dialog would upset this count.
        QCOMPARE(m_ui->texts("modal").size(), 1);
        return;
    }
    fmGlavna->action(handler)->trigger();
    const auto subs = fmGlavna->mdiArea()->subWindowList();
    // The screen just opened must be the only sub-window, since the first one in the list is taken
    // as the one to work on. Calls for MDI screens therefore cannot be nested.
    QCOMPARE(subs.size(), 1);
    // A QPointer becomes null when its object is destroyed. The wait after close() depends on
    // that: deletion may come only once events are processed, and a close that the screen refuses
    // leaves the pointer set until the wait times out.
    QPointer<QMdiSubWindow> sub(subs.first());
    auto *s = dynamic_cast<TfmOsnovna__Setup *>(sub->widget());
    QVERIFY(s);
    fmGlavna->activateWindow();
    // A widget reports hasFocus() only while its window is the active one, so the focus checks in
    // work need the main window active first.
    QVERIFY(QTest::qWaitForWindowActive(fmGlavna));
    work(s);
    sub->close();
    QTRY_VERIFY(!sub);
}

// Types at the cursor of the editor with that object name. Nothing is cleared beforehand, so it
// suits the fields of a new row; tests that overwrite a value select the old text with Ctrl+A
// first.
void TestSetupScreens::typeInto(TfmOsnovna__Setup *s, const QString &editor, const QString &text)
{
    auto *e = s->findChild<QLineEdit *>(editor);
    QVERIFY2(e, qPrintable(editor));
    // A widget on a tab page that is not in front is hidden and cannot take the focus, so the page
    // is raised before setFocus().
    s->tabs->setCurrentWidget(s->tsOsnovniPodaci);
    e->setFocus();
    QTRY_VERIFY(e->hasFocus());
    QTest::keyClicks(e, text);
}

// Every list here is compared in order: the captions as the grid shows them, the search fields as
// cbFilter offers them, and the rows joined by blanks. "200 102 101 100" thus pins the sorting of
// the sub-grades as well as which ones are listed.
void TestSetupScreens::members_data()
{
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<int>("headerHeight");
    QTest::addColumn<QStringList>("searchFields");
    QTest::addColumn<QString>("rows"); // the list's rows, by their first shown column
    QTest::newRow("grades") << "KlaseDuvanaClick" << "Definisanje klasa duvana - grade"
        << QStringList{"Sifra", "Dod. oznaka", "Oznaka", "Naziv", "SAP Batch No", "MO PI",
                       "Stampa nalepnice pri statusu", "Stampa barkodova 1 i 2 na etiketi", "Barkod1 Grade ",
                       "Barkod1 packing type", "Barkod1 type"}
        << 50
        << QStringList{"ID", "DOZNAKA", "OZNAKA", "NAZIV", "OPIS", "SIFRA_RADNIKA", "SAP_BATCH", "MO_PI", "BATCH",
                       "BC_GRADE", "BC_PACK_TYPE", "BC_TYPE", "LIST"}
        << "1 2 3";
    QTest::newRow("parameters: foreign matter only, in their order") << "SetupParametriClick" << "Parametri merenja"
        << QStringList{"Redni broj", "Opis parametra merenja", "Min.vrednost", "Maks.vrednost", "Stand.vrednost",
                       "Tip parametra", "ID grupe"}
        << 30 << QStringList{"ID", "NAZIV", "TIP", "SIFRA_RADNIKA", "IDGRUPE"} << "1 2 3 4";
    QTest::newRow("sampling places") << "MestaUzorkovanjaClick" << "Definisanje mesta uzorkovanja"
        << QStringList{"Sifra", "Opis mesta uzorkovanja", "Sifra masine", "Sifra odeljenja"}
        << 30 << QStringList{"ID", "NAZIV", "IDMASINE", "IDODELJENJA", "SIFRA_RADNIKA"} << "M1 M2 M3";
    QTest::newRow("label set-up") << "DefinisanjeEtiketeClick" << "Definisanje štampe etikete bale"
        << QStringList{"ID", "Dealer", "Origin", "Berba", "Neto bale", "Tara", "Aktivan", "Barkod1 origin",
                       "Barkod2 supplier"}
        << 35 << QStringList{"ID", "DEALER", "ORIGIN", "BERBA", "SIFRA_RADNIKA", "BC_ORIGIN", "SUPPLIER"} << "1 2";
    QTest::newRow("blend designations") << "dxBlendClick" << "Definisanje oznaka blenda"
        << QStringList{"ID", "Oznaka blenda", "Opis", "Provera porekla"}
        << 30 << QStringList{"ID", "OZNAKA_BLENDA", "OPIS", "SIFRA_RADNIKA"} << "1 2";
    QTest::newRow("sub-grades") << "PodsorteClick" << "Podsorte sirovog duvana"
        << QStringList{"PODSORTAID", "PODSORTA", "SORTAID", "POREKLOID", "OZNAKA", "PICKING"}
        << 30 << QStringList{"PODSORTAID", "PODSORTA", "SORTAID", "OZNAKA"} << "200 102 101 100";
    QTest::newRow("internal classes of the type in processing") << "InterneKlaseClick" << "Definisanje internih klasa"
        << QStringList{"MAGACINID", "OZNAKA", "CEOOPIS"}
        << 30
        << QStringList{"MAGACINID", "OZNAKA", "SORTAID", "POM_KLASAID", "VRSTALISTAID", "KLASAID", "BOJAID",
                       "SKLADISTEID", "OSTECENJEID", "NEODREDJENOID", "KLASACENAID", "CEOOPIS", "INSERCIJAID"}
        << "6 1 2 5 3 4";
}

void TestSetupScreens::members()
{
    QFETCH(QString, handler);
    QFETCH(QString, caption);
    QFETCH(QStringList, columns);
    QFETCH(int, headerHeight);
    QFETCH(QStringList, searchFields);
    QFETCH(QString, rows);
    onScreen(handler, [&](TfmOsnovna__Setup *s) {
        QCOMPARE(s->windowTitle(), caption);
        QCOMPARE(s->cxGrid->visibleCaptions(), columns);
        QCOMPARE(s->cxGrid->view()->horizontalHeader()->height(), headerHeight);
        QStringList fields;
        for (int i = 0; i < s->cbFilter->count(); ++i)
            fields << s->cbFilter->itemText(i);
        QCOMPARE(fields, searchFields);
        QStringList keys;
        // The rows are named by the field of the grid's first column, which need not be the key.
        // Moving another column to the front of a grid changes what the expected row texts in
        // members_data have to hold.
        const QString first = s->cxGrid->model()->columns().front().field;
        for (int r = 0; r < s->cds.recordCount(); ++r)
            keys << s->cds.value(r, first).toString();
        QCOMPARE(keys.join(' '), rows);
        QVERIFY(s->PravoInsert && s->PravoUpdate && s->PravoDelete);
        if (handler == "KlaseDuvanaClick") {
            // A grade's label status shows as the status's text, in the grid and in its drop-down.
            const int col = s->cxGrid->model()->columnOf("BATCH");
            QCOMPARE(s->cxGrid->model()->index(0, col).data().toString(), QString("Pakovanje"));
            auto *combo = s->findChild<QComboBox *>("cxBATCH");
            QVERIFY(combo);
            // The drop-down shows the current row while the grid check reads row 0. The two agree
            // because the screen is expected to open on its first row.
            QCOMPARE(combo->currentText(), QString("Pakovanje"));
        }
    });
    // Stands after onScreen so that it also covers messages shown while the screen was opening or
    // closing, not only those during the checks.
    QVERIFY2(m_ui->texts("information").isEmpty(), qPrintable(m_ui->texts().join("; ")));
}

void TestSetupScreens::newEntriesGuardedByTheirNames()
{
    // Both entries follow the grades; without a rights row a screen does not open.
    QStringList entries;
    auto *menu = fmGlavna->menuBar()->findChild<QMenu *>("Definisanje podataka");
    QVERIFY(menu);
    for (QAction *a : menu->actions())
        entries << a->text();
    const int grades = int(entries.indexOf("Grade - gotov proizvod"));
    // indexOf gives -1 for a missing text. Checking it here reports a missing grades entry as such
    // and not as wrong neighbours in the next comparison.
    QVERIFY(grades >= 0);
    QCOMPARE(entries.mid(grades, 3), (QStringList{"Grade - gotov proizvod", "Podsorte", "Interne klase"}));
    // Takes away the rights row of one form only. The internal classes keep theirs, and the last
    // lines open them to show that the refusal concerns the single form and not the whole menu.
    m_fx->db().exec("delete from TROLE_PRAVA where ID_FORME = (select ID from TROLE_NAZIV_FORME "
                    "where NAZIV_FORME_PROGRAM = 'fmSetupPodsorte')");
    fmGlavna->action("PodsorteClick")->trigger();
    QCOMPARE(m_ui->texts("information"), QStringList{"Nemate prava da vidite podatke!"});
    QVERIFY(fmGlavna->mdiArea()->subWindowList().isEmpty());
    fmGlavna->action("InterneKlaseClick")->trigger();
    QCOMPARE(fmGlavna->mdiArea()->subWindowList().size(), 1);
}

void TestSetupScreens::newRowTakesRowsPlusOne_data()
{
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QString>("editor");   // typed into after "Dodaj (F2)"
    QTest::addColumn<QString>("taken");    // removed first so that rows + 1 is a number in use
    QTest::addColumn<QString>("saved");    // the new row read back: its key, what was typed, the defaults
    // The %1 is filled with the expected key by the test, and the count is then 1 for a row saved
    // with all its values or 0 for none. The ID of a grade is compared as text, hence the quotes
    // that the other two queries do without.
    const QString grade = "select count(*) from OD_LIST where ID = '%1' and NAZIV = 'Nova klasa' "
                          "and SIFRA_RADNIKA = 1 and VREME is not null";
    // Besides what is typed, this pins the values a new label set-up receives unasked: active,
    // zero net weight and tare, and the current year as BERBA. The year comes from the database
    // server when the check runs.
    const QString label = "select count(*) from OD_ETIKETE_GP where ID = %1 and DEALER = 'Nova klasa' "
                          "and SIFRA_RADNIKA = 1 and IZMENA is not null and AKTIVAN = 1 and STAND_NETO = 0 "
                          "and STAND_TARA = 0 and BERBA = extract(year from current_date)";
    const QString blend = "select count(*) from OD_OZNAKA_BLENDA where ID = %1 and OZNAKA_BLENDA = 'Nova klasa' "
                          "and SIFRA_RADNIKA = 1 and VREME is not null";
    QTest::newRow("grade") << "KlaseDuvanaClick" << "cxNAZIV" << "" << grade;
    // With grades 1 to 3, removing '1' leaves two rows, so rows + 1 is 3, which is in use. With
    // nothing removed the new number is 4.
    QTest::newRow("grade, number taken") << "KlaseDuvanaClick" << "cxNAZIV" << "delete from OD_LIST where ID = '1'"
                                         << grade;
    QTest::newRow("label set-up") << "DefinisanjeEtiketeClick" << "cxDEALER" << "" << label;
    // Of the two set-ups only number 2 remains, so rows + 1 is 2 and collides with it.
    QTest::newRow("label set-up, number taken") << "DefinisanjeEtiketeClick" << "cxDEALER"
                                                << "delete from OD_ETIKETE_GP where ID = 1" << label;
    QTest::newRow("designation") << "dxBlendClick" << "cxOZNAKA_BLENDA" << "" << blend;
    QTest::newRow("designation, number taken") << "dxBlendClick" << "cxOZNAKA_BLENDA"
                                               << "delete from OD_OZNAKA_BLENDA where ID = 1" << blend;
}

void TestSetupScreens::newRowTakesRowsPlusOne()
{
    QFETCH(QString, handler);
    QFETCH(QString, editor);
    QFETCH(QString, taken);
    QFETCH(QString, saved);
    // The removal comes before the screen opens, so that the list is loaded with the smaller
    // number of rows from which the new key is worked out.
    if (!taken.isEmpty())
        m_fx->db().exec(taken);
    onScreen(handler, [&](TfmOsnovna__Setup *s) {
        // Read before F2, because the inserted row counts in recordCount() from then on.
        const int rows = s->cds.recordCount();
        const QString table = s->dsp.tableName();
        s->cxGrid->setFocus();
        // The grid may pass the focus on to a widget inside it, so either the grid itself or one
        // of its descendants is accepted.
        QTRY_VERIFY(s->cxGrid->isAncestorOf(QApplication::focusWidget()) || s->cxGrid->hasFocus());
        QTest::keyClick(focused(), Qt::Key_F2);
        QCOMPARE(s->cds.state(), dataset::State::Insert);
        QCOMPARE(s->cds.field("ID").asInt(), rows + 1);
        typeInto(s, editor, "Nova klasa");
        // F3 goes to the editor that was just typed into, without leaving it first, so the save
        // has to pick up text that is still being edited.
        QTest::keyClick(focused(), Qt::Key_F3);
        const QString key = QString::number(rows + 1);
        const int count = m_fx->count("select count(*) from " + table);
        if (taken.isEmpty()) {
            QVERIFY2(m_ui->texts("error").isEmpty(), qPrintable(m_ui->texts().join("; ")));
            QCOMPARE(m_fx->count(saved.arg(key)), 1);
            QCOMPARE(count, rows + 1);
            // No change may stay pending after the save. It also means that the close that follows
            // has nothing to ask, and no answer is queued for it.
            QCOMPARE(s->cds.changeCount(), 0);
        } else {
            // The number belongs to another row: the server refuses it and the new row waits.
            const QStringList errors = m_ui->texts("error");
            QCOMPARE(errors.size(), 1);
            QVERIFY2(errors.first().startsWith("Dokument nije snimljen!! "), qPrintable(errors.first()));
            QCOMPARE(m_fx->count(saved.arg(key)), 0);
            QCOMPARE(count, rows);
            // The refused row stays in the list as a pending change: the table still has its old
            // number of rows while the list has one more.
            QCOMPARE(s->cds.changeCount(), 1);
            QCOMPARE(s->cds.recordCount(), rows + 1);
            m_ui->answerYes(); // closing drops it
        }
    });
}

void TestSetupScreens::azurirajPodatkeUObradi_data()
{
    QTest::addColumn<QString>("grade");     // the current row's ID
    QTest::addColumn<QString>("change");    // made to the grade row first
    QTest::addColumn<int>("answer");        // -1: no question, -2: refused without asking, 0 No, 1 Yes
    QTest::addColumn<QString>("cases");     // GRADE of cases 1, 2, 3 afterwards
    QTest::addColumn<QString>("error");
    // Grade 3 has DOZNAKA '3', while the three cases carry IDOZBLENDA 1, 1 and 2. The question is
    // asked and answered Yes, yet no case matches; that is expected to pass without an error.
    QTest::newRow("mark no case carries") << "3" << "" << 1 << "STARI STARI STARI" << "";
    // The cases carry their mark as a number, so 'X' can match none of them. The expected result
    // is again no change and no error, not a failed conversion.
    QTest::newRow("mark that is no number") << "1" << "DOZNAKA = 'X'" << 1 << "STARI STARI STARI" << "";
    // DOZNAKA '1' matches cases 1 and 2, which take the grade's VAL1; case 3 has IDOZBLENDA 2 and
    // keeps STARI.
    QTest::newRow("the cases of the grade") << "1" << "" << 1 << "VAL1 VAL1 STARI" << "";
    QTest::newRow("No") << "1" << "" << 0 << "STARI STARI STARI" << "";
    // The 14 characters fit the grade's own row but not the column of the cases. The update fails
    // as a whole, so GRADE stays STARI too, although its new value alone would have fitted.
    QTest::newRow("a SAP batch the cases cannot hold") << "1" << "SAP_BATCH = 'SB000000000001'" << 1
                                                       << "STARI STARI STARI" << "Greska: ";
    // With a transaction already running on the program's connection the action is expected to do
    // nothing at all: no question, no message, no change.
    QTest::newRow("a transaction already open") << "1" << "" << -1 << "STARI STARI STARI" << "";
    // A role that may only see the screen changes no case, and is not asked.
    QTest::newRow("no change right") << "1" << "" << -2 << "STARI STARI STARI" << "";
}

void TestSetupScreens::azurirajPodatkeUObradi()
{
    QFETCH(QString, grade);
    QFETCH(QString, change);
    QFETCH(int, answer);
    QFETCH(QString, cases);
    QFETCH(QString, error);
    // Made before the screen opens, so that the loaded list already holds the changed grade.
    if (!change.isEmpty())
        m_fx->db().exec("update OD_LIST set " + change + " where ID = '" + grade + "'");
    if (answer == -2) // the menu reads the rights afresh for each screen it opens
        m_fx->db().exec("update TROLE_PRAVA set PRAVO_INSERT = 0, PRAVO_UPDATE = 0, PRAVO_DELETE = 0");
    onScreen("KlaseDuvanaClick", [&](TfmOsnovna__Setup *s) {
        auto *g = qobject_cast<TOD_SetupGrade *>(s);
        QVERIFY(g);
        // locate() makes the grade the current row, and the action takes its values from there.
        QVERIFY(g->cds.locate("ID", grade));
        auto *menu = g->findChild<GridMenu *>("pmGrid");
        QVERIFY(menu);
        const QList<QAction *> items = menu->actions();
        // The position matters here: the separator is third and the update action fourth. The
        // first two entries are only counted.
        QCOMPARE(items.size(), 4);
        QVERIFY(items[2]->isSeparator());
        QCOMPARE(items[3], g->AzurirajPodatkeUObradi1);
        QCOMPARE(items[3]->text(), QString("Azuriraj podatke u obradi"));
        // Everything is prepared before the trigger, because the question is put and answered
        // while trigger() is still running. For -1 the test opens the transaction itself, on the
        // connection that the program uses.
        if (answer == -1)
            DM_OD->SC_OD.startTransaction();
        else if (answer == -2)
            QVERIFY(!g->PravoUpdate && !g->PravoInsert && !g->PravoDelete);
        else if (answer)
            m_ui->answerYes();
        else
            m_ui->answerNo();
        g->AzurirajPodatkeUObradi1->trigger();
        // This return and the one for -1 leave only the lambda. The grades of the cases are still
        // read back afterwards, so both refusals are also checked against the database.
        if (answer == -2) {
            QCOMPARE(m_ui->texts(), QStringList{"Nemate prava da menjate podatke!"});
            QCOMPARE(m_ui->calls().front().kind, QString("information"));
            QVERIFY(!DM_OD->SC_OD.inTransaction());
            return;
        }
        if (answer < 0) {
            QVERIFY(m_ui->calls().empty());
            // Ends the transaction that the test opened above, so that it is not left running
            // while the screen closes.
            DM_OD->SC_OD.rollback();
            return;
        }
        QCOMPARE(m_ui->calls().front().kind, QString("question"));
        QCOMPARE(m_ui->calls().front().caption, QString("Azuriranje podataka "));
        QCOMPARE(m_ui->calls().front().text,
                 QString("Svi podaci u obradi biće promenjeni!!\n\nDa li ste sigurni da zelite da nastavite?"));
        if (error.isEmpty()) {
            // The question is the only thing shown, also after No and when no case matched: the
            // action does not report how many cases it changed.
            QCOMPARE(m_ui->calls().size(), size_t(1));
        } else {
            QCOMPARE(m_ui->texts("error").size(), 1);
            QVERIFY(m_ui->texts("error").first().startsWith(error));
        }
        // Committed or rolled back: nothing is left open on the connection.
        QVERIFY(!DM_OD->SC_OD.inTransaction());
    });
    // Read by a connection of the test's own: what the other workstations see.
    QStringList grades;
    for (int id = 1; id <= 3; ++id)
        grades << m_fx->db().scalar(QString("select GRADE from OD_OBRADA_GP where ID = %1").arg(id)).toString();
    QCOMPARE(grades.join(' '), cases);
    // Runs only for the row in which the update goes through. The batch and MOPI have to follow
    // the grade's values together with GRADE, in both cases of IDOZBLENDA 1.
    if (cases.startsWith("VAL1"))
        QCOMPARE(m_fx->count("select count(*) from OD_OBRADA_GP where IDOZBLENDA = 1 and SAP_BATCH = 'SB0001' "
                             "and MOPI = 'MOPI0001'"), 2);
}

void TestSetupScreens::newParameterIsTyped()
{
    // Nothing is set on a new parameter: its key and its kind are typed on the tab.
    onScreen("SetupParametriClick", [&](TfmOsnovna__Setup *s) {
        s->cxGrid->setFocus();
        QTRY_VERIFY(s->cxGrid->isAncestorOf(QApplication::focusWidget()) || s->cxGrid->hasFocus());
        QTest::keyClick(focused(), Qt::Key_F2);
        QCOMPARE(s->cds.state(), dataset::State::Insert);
        // Unlike the screens in newRowTakesRowsPlusOne, this one proposes no number, so ID has to
        // be typed before the row can be saved.
        QVERIFY(s->cds.field("ID").isNull() && s->cds.field("TIP").isNull());
        typeInto(s, "cxID", "PR9");
        typeInto(s, "cxNAZIV", "Staklo");
        typeInto(s, "cxTIP", "PRIMESE");
        typeInto(s, "cxREDOSLED", "5");
        QTest::keyClick(focused(), Qt::Key_F3);
        // The record must be entirely empty, which works only because this screen is an MDI one; a
        // modal screen would already have left its own entry.
        QVERIFY2(m_ui->calls().empty(), qPrintable(m_ui->texts().join("; ")));
    });
    // Read after the screen has closed, so the row is known to be in the table and not just in the
    // screen's list.
    QCOMPARE(m_fx->count("select count(*) from OD_PARAMETRI_MER where ID = 'PR9' and NAZIV = 'Staklo' "
                         "and TIP = 'PRIMESE' and REDOSLED = 5"), 1);
}

// A value typed into the "Osnovni podaci" tab is not lost: the focus coming into the tab acts as
// "Izmeni" (Snimi and Odustani on before a key is typed), F3 saves the value still in the editor, and
// Esc asks first (No keeps the screen, and F3 then saves it). Read back from the database.
void TestSetupScreens::typedValueIsNotLost_data()
{
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("leave"); // "F3", "Esc"
    const struct { const char *name, *handler, *editor, *table, *column; } screens[] = {
        {"grades", "KlaseDuvanaClick", "cxNAZIV", "OD_LIST", "NAZIV"},
        {"sampling places", "MestaUzorkovanjaClick", "cxNAZIV", "OD_M_UZORKA", "NAZIV"},
        {"label set-up", "DefinisanjeEtiketeClick", "cxDEALER", "OD_ETIKETE_GP", "DEALER"},
        {"blend designations", "dxBlendClick", "cxOPIS", "OD_OZNAKA_BLENDA", "OPIS"},
    };
    // Each of the four screens is left in both ways, which gives eight data rows, such as "grades,
    // Esc".
    for (const auto &sc : screens)
        for (const char *leave : {"F3", "Esc"})
            QTest::newRow(qPrintable(QString("%1, %2").arg(sc.name, leave)))
                << sc.handler << sc.editor << sc.table << sc.column << leave;
}

void TestSetupScreens::typedValueIsNotLost()
{
    QFETCH(QString, handler);
    QFETCH(QString, editor);
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, leave);
    const QString typed = "Ispravljeno 7";
    QString key;
    onScreen(handler, [&](TfmOsnovna__Setup *s) {
        // The key of the row the screen opened on is kept for the query after the screen is gone.
        key = s->cds.field("ID").asString();
        auto *e = s->findChild<QLineEdit *>(editor);
        QVERIFY(e);
        QVERIFY(!s->btSnimi->isEnabled());
        s->tabs->setCurrentWidget(s->tsOsnovniPodaci);
        // A real click brings the focus in as a user would. The button checks that follow come
        // before any key is sent, so it is the focus alone that must have started the edit.
        QTest::mouseClick(e, Qt::LeftButton);
        QTRY_VERIFY(e->hasFocus());
        QVERIFY(s->btSnimi->isEnabled());
        QVERIFY(s->btPonisti->isEnabled());
        QVERIFY(!s->btDodaj->isEnabled());
        // Selects the old text so that the typed text replaces it; otherwise the two would be
        // joined and the final comparison would fail.
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(e, typed);
        if (leave == "Esc") {
            // No is queued before Esc because the question appears while that key is being
            // handled.
            m_ui->answerNo();
            QTest::keyClick(e, Qt::Key_Escape);
            QVERIFY(m_ui->saw(kUnsavedCloseQuestion));
            QVERIFY(s->isVisible());
        }
        // Sent to whatever has the focus now, since the question in the Esc rows may have moved it
        // away from the editor.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
        QTRY_VERIFY(!s->cds.hasChanges());
        QVERIFY(!s->btSnimi->isEnabled());
        QVERIFY(s->btDodaj->isEnabled());
    });
    // ID is text in some of these tables and a number in others. Casting it to varchar lets one
    // quoted comparison serve them all.
    QCOMPARE(m_fx->db().scalar(QString("select %1 from %2 where cast(ID as varchar(10)) = '%3'")
                                   .arg(column, table, key)).toString(),
             typed);
}

void TestSetupScreens::barcodeCodesTakeDigitsOnly_data()
{
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("caption"); // named in the refusal; empty: the code is taken
    // Each refused text holds digits mixed with, or replaced by, something else: letters, a dash,
    // a blank. The two rows at the end show that plain digits pass on either screen.
    QTest::newRow("grade code with letters") << "KlaseDuvanaClick" << "cxBC_GRADE" << "OD_LIST" << "BC_GRADE"
                                             << "VAL1" << "Grade u barkodu 1";
    QTest::newRow("packing type with a letter") << "KlaseDuvanaClick" << "cxBC_PACK_TYPE" << "OD_LIST"
                                                << "BC_PACK_TYPE" << "C48" << "Packing type u barkodu 1";
    QTest::newRow("type with a dash") << "KlaseDuvanaClick" << "cxBC_TYPE" << "OD_LIST" << "BC_TYPE"
                                      << "0-1" << "Type u barkodu 1";
    QTest::newRow("origin as letters") << "DefinisanjeEtiketeClick" << "cxBC_ORIGIN" << "OD_ETIKETE_GP"
                                       << "BC_ORIGIN" << "RS" << "Origin na barkod 1";
    QTest::newRow("supplier with a blank") << "DefinisanjeEtiketeClick" << "cxSUPPLIER" << "OD_ETIKETE_GP"
                                           << "SUPPLIER" << "8600 011" << "Supplier na barkodu 2";
    QTest::newRow("grade code of digits") << "KlaseDuvanaClick" << "cxBC_GRADE" << "OD_LIST" << "BC_GRADE"
                                          << "13" << "";
    QTest::newRow("supplier of digits") << "DefinisanjeEtiketeClick" << "cxSUPPLIER" << "OD_ETIKETE_GP"
                                        << "SUPPLIER" << "86000029" << "";
}

void TestSetupScreens::barcodeCodesTakeDigitsOnly()
{
    // A code that the case label draws as interleaved 2 of 5 is typed over the demo's digits.
    QFETCH(QString, handler);
    QFETCH(QString, editor);
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, typed);
    QFETCH(QString, caption);
    const bool refused = !caption.isEmpty();
    // Filled inside the screen and compared after it has closed, so they have to live outside the
    // lambda.
    QString key, before, shown;
    onScreen(handler, [&](TfmOsnovna__Setup *s) {
        key = s->cds.field("ID").asString();
        before = s->cds.field(column).asString();
        auto *e = s->findChild<QLineEdit *>(editor);
        QVERIFY(e);
        s->tabs->setCurrentWidget(s->tsOsnovniPodaci);
        QTest::mouseClick(e, Qt::LeftButton);
        QTRY_VERIFY(e->hasFocus());
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(e, typed);
        // Return hands the text over to the field, and this is where a code is accepted or
        // refused. The editor is read only afterwards, because a refused text must already have
        // given way to the old value.
        QTest::keyClick(e, Qt::Key_Return);
        shown = e->text();
        // Pressed in both outcomes. After a refusal it shows that saving does not bring the
        // refused text back and does not report it a second time.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
        QTRY_VERIFY(!s->cds.hasChanges());
    });
    const QString stored = m_fx->db().scalar(QString("select %1 from %2 where cast(ID as varchar(10)) = '%3'")
                                                 .arg(column, table, key)).toString();
    if (refused) {
        // The expected text comes from the program's own function, so this comparison follows
        // changes of wording. The next check therefore tests separately that the message says
        // digits only and repeats what was typed.
        QCOMPARE(m_ui->texts("error"), QStringList{setup::barcodeCodeRefusal(caption, typed)});
        const QString told = m_ui->texts("error").first();
        QVERIFY2(told.contains("samo cifre") && told.contains(typed), qPrintable(told));
        QCOMPARE(shown, before);
        QCOMPARE(stored, before);
    } else {
        QCOMPARE(m_ui->texts("error"), QStringList{});
        QCOMPARE(stored, typed);
    }
}

QTEST_MAIN(TestSetupScreens)
#include "test_setup_screens.moc"
