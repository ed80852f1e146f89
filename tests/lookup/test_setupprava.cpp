// The rights editor on the demo database: role 1 "ADMIN" of worker 1 with all rights on every screen
// that has a rights row, as the screens' declarations give them.
#include "OD_DM.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "SetupPrava.h"
#include "programfixture.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "widgets/datagrid.h"
#include "VeskScreens.h"

#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QPointer>
#include <QTest>
#include <QToolButton>

using dataset::DataSet;
using dbaccess::Value;
using testsupport::ProgramFixture;

namespace {
// Operates the rights editor TfrmSetupPrava through its buttons, grids and drop-downs, then
// compares its cached datasets with the tables on the server. Tests normally begin with open,
// which prepares the demo database, starts the program fixture and shows the editor; the closing
// test opens it from the main window's menu instead. Edits stay in the datasets until a save
// button is clicked, so many tests take a count before the action and compare it afterwards.
// Messages are collected by m_ui, and the editor has to be gone before cleanup ends the fixture.
const QString kSetupPrava = "(select ID from TROLE_NAZIV_FORME where NAZIV_FORME_PROGRAM = 'frmSetupPrava')";
// The screens with a rights row: the demo database has one row per declared rights name.
int screens() { return int(veskRightsRows().size()); }
}

// The helpers work on the state open leaves behind: the editor in m_f and the database in m_db.
// zeros needs m_db, so it can be called only after that is set.
class TestSetupPrava : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the data functions and the tests, so the screens are installed before a
    // fixture starts the program.
    void initTestCase() { installVeskScreens(); }
    void cleanup();
    void creation();
    void pregledWithoutRoleLoadsOnlyScreenNames();
    void pregledLoadsTheChosenRole();
    void grantAndRevoke_data();
    void grantAndRevoke();
    void deleteWithoutRightIsRefusedAndShownAgain();
    void rightsRowWithoutScreenCannotBePosted();
    void rolesAreWrittenWithTheRights();
    void rolesObeyTheScreensRights_data();
    void rolesObeyTheScreensRights();
    void roleStillNamedIsNotDeleted_data();
    void roleStillNamedIsNotDeleted();
    void workerRolesAreGuardedWithoutReload();
    void dropDownsFindByCaptionOrName_data();
    void dropDownsFindByCaptionOrName();
    void closeWithUnsavedChangesAsks_data();
    void closeWithUnsavedChangesAsks();

private:
    // Logs in the admin with the demo database changed by `setup`, then opens the editor.
    void open(const QString &setup = {});
    void open(const QStringList &setup);
    int zeros(); // rights flags of role 1 that are 0 on the server
    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
    // Borrowed from m_fx and cleared by cleanup before the fixture ends.
    testsupport::TestDb *m_db = nullptr;
    // Owned by the test and deleted in cleanup. It stays null in closeWithUnsavedChangesAsks,
    // where the main window opens the editor.
    TfrmSetupPrava *m_f = nullptr;
};

void TestSetupPrava::open(const QString &setup)
{
    // An empty text becomes an empty list, so no empty statement is sent to the database.
    open(setup.isEmpty() ? QStringList() : QStringList{setup});
}

void TestSetupPrava::open(const QStringList &setup)
{
    ProgramFixture::Options o;
    // Captured by value, so the callback does not depend on the caller's list.
    o.prepare = [setup](testsupport::TestDb &db) {
        for (const QString &sql : setup)
            db.exec(sql);
    };
    testsupport::startScreenTest(m_ui, m_fx, o);
    m_db = &m_fx->db();
    // Made after the fixture has started, so the editor takes up the rights as changed by the
    // setup statements; creation checks this on the three Pravo flags.
    m_f = new TfrmSetupPrava;
    m_f->show();
}

void TestSetupPrava::cleanup()
{
    // The editor's datasets use the fixture's database, so it goes first. Deleting a null pointer
    // does nothing, which covers the test that leaves m_f unset.
    delete m_f;
    m_f = nullptr;
    m_db = nullptr;
    testsupport::finishScreenTest(m_ui, m_fx);
}

// Counts flags, not rows: a row with both delete and update revoked adds 2, and one with nothing
// granted adds 4.
int TestSetupPrava::zeros()
{
    return m_db->scalar("select sum(iif(PRAVO_SELECT = 0, 1, 0) + iif(PRAVO_INSERT = 0, 1, 0) + "
                        "iif(PRAVO_DELETE = 0, 1, 0) + iif(PRAVO_UPDATE = 0, 1, 0)) from TROLE_PRAVA where ID_ROLE = 1")
        .toInt();
}

// The same count as zeros, taken from the editor's rows with their unsaved changes, so the two
// differ until a save.
static int cacheZeros(DataSet &ds)
{
    int n = 0;
    for (int r = 0; r < ds.recordCount(); ++r)
        for (const char *f : {"PRAVO_SELECT", "PRAVO_INSERT", "PRAVO_DELETE", "PRAVO_UPDATE"})
            n += ds.value(r, f).toInt() == 0 ? 1 : 0;
    return n;
}

static void chooseRole(TfrmSetupPrava *f, const QString &name)
{
    // A name that is not in the list gives index -1, which leaves the box without a choice.
    f->lcbRole->setCurrentIndex(f->lcbRole->findText(name));
}

void TestSetupPrava::creation()
{
    // Takes away one of the editor's own rights, so the flags below must differ from each other
    // and cannot be defaults.
    open("update TROLE_PRAVA set PRAVO_UPDATE = 0 where ID_FORME = " + kSetupPrava);
    QCOMPARE(m_f->windowTitle(), QString("Podesavanja prava"));
    QVERIFY(m_f->PravoInsert);
    QVERIFY(m_f->PravoDelete);
    QVERIFY(!m_f->PravoUpdate);
    QCOMPARE(m_f->pcPrava->count(), 3);
    QCOMPARE(m_f->pcPrava->tabText(0), QString("Izmena prava korisnika"));
    QCOMPARE(m_f->pcPrava->tabText(1), QString("Izmena vrste korisnika"));
    QCOMPARE(m_f->pcPrava->tabText(2), QString("Izmena rola radnika"));
    QCOMPARE(m_f->cdsLookupRole.recordCount(), 1);
    QCOMPARE(m_f->lcbRole->count(), 1);
    // The one role is listed but not chosen for the user.
    QCOMPARE(m_f->lcbRole->currentIndex(), -1);
    QVERIFY(m_f->izabranaRola().isNull());
    // The rights and the screen names are open but hold no rows until "Pregled" is clicked.
    QVERIFY(m_f->cdsPrava.isActive());
    QCOMPARE(m_f->cdsPrava.recordCount(), 0);
    QVERIFY(m_f->cdsLookupNazivForme.isActive());
    QCOMPARE(m_f->cdsLookupNazivForme.recordCount(), 0);
    QCOMPARE(m_f->cdsradnici.recordCount(), 2);
    // The workers' roles are opened when their tab is first shown, as checked further down.
    QVERIFY(!m_f->cdsLookupRoleRadnika.isActive());
    QVERIFY(!m_f->btnSnimiPrava->isEnabled());
    QVERIFY(!m_f->btnSnimiRolu->isEnabled());
    QVERIFY(!m_f->btnOdustani->isEnabled());
    QVERIFY(!m_f->btnSnimiRoluRadnika->isEnabled());
    QVERIFY(!m_f->btnOdustaniSnimanjeRoleRadnika->isEnabled());
    QVERIFY(m_f->btnIzmeni->isHidden());
    QCOMPARE(m_f->gtvTabela->visibleCaptions(),
             (QStringList{"ID prava", "Naziv stavke menia", "Pravo pregleda postojecih podataka",
                          "Pravo unosa novih podataka", "Pravo brisanja postojecih podataka",
                          "Pravo izmene postojecih podataka"}));
    // Switching to the workers' tab opens their roles.
    m_f->pcPrava->setCurrentIndex(2);
    QVERIFY(m_f->cdsLookupRoleRadnika.isActive());
    QCOMPARE(m_f->cdsLookupRoleRadnika.recordCount(), 1);
    QCOMPARE(m_f->gtvRoleRadnika->visibleCaptions(), (QStringList{"Redni broj role", "Radnik", "Naziv role"}));
    const int col = m_f->gtvRoleRadnika->model()->columnOf("SIFRA_RADNIKA");
    // The column holds the worker's code, and the cell must show the name found for it.
    QCOMPARE(m_f->gtvRoleRadnika->model()->displayText(0, col), QString("Administrator"));
    QVERIFY(m_ui->calls().empty());
}

// Without a chosen role "Pregled" still fills the list of screens, which a new rights row needs
// for its drop-down, and leaves the rights empty.
void TestSetupPrava::pregledWithoutRoleLoadsOnlyScreenNames()
{
    open();
    m_f->btnPregled->click();
    QCOMPARE(m_f->cdsPrava.recordCount(), 0);
    QCOMPARE(m_f->cdsLookupNazivForme.recordCount(), screens());
    QVERIFY(m_f->gtvTabela->isEmptyTextShown());
    QVERIFY(!m_f->btnSnimiPrava->isEnabled());
}

void TestSetupPrava::pregledLoadsTheChosenRole()
{
    open();
    chooseRole(m_f, "ADMIN");
    // Choosing alone loads nothing.
    QCOMPARE(m_f->cdsPrava.recordCount(), 0);
    m_f->btnPregled->click();
    QCOMPARE(m_f->cdsPrava.recordCount(), screens());
    const int col = m_f->gtvTabela->model()->columnOf("ID_FORME");
    // ID_FORME holds a number; text here means that the screen names were loaded along with the
    // rights.
    QVERIFY(!m_f->gtvTabela->model()->displayText(0, col).isEmpty());
    QVERIFY(!m_f->btnSnimiPrava->isEnabled());
}

// zerosAfter is the total of revoked flags once the button was clicked. The revoke rows start from
// 0; the grant rows start from the flags the setup has cleared.
void TestSetupPrava::grantAndRevoke_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("focused"); // field of the focused column
    QTest::addColumn<int>("zerosAfter");  // of the screens x 4 flags
    // One row has four flags, so revoking it gives 4 whichever flag has the focus.
    QTest::newRow("revoke the row") << "" << "btnOduzmiPravaRedu" << "PRAVO_SELECT" << 4;
    // The focus picks the flag, and one flag per screen turns 0.
    QTest::newRow("revoke a column") << "" << "btnOduzmiPravaKoloni" << "PRAVO_INSERT" << screens();
    QTest::newRow("revoke everything") << "" << "btnOduzmiPravaSvemu" << "ID" << 4 * screens();
    QTest::newRow("column with the screen focused")
        << "" << "btnOduzmiPravaKoloni" << "ID_FORME" << 0;
    // ID and ID_FORME are not rights, so the column button must change nothing there.
    QTest::newRow("column with the key focused") << "" << "btnOduzmiPravaKoloni" << "ID" << 0;
    // The editor's own row keeps its rights, or saving would be refused.
    const QString some = "update TROLE_PRAVA set PRAVO_DELETE = 0, PRAVO_UPDATE = 0 where ID_FORME <> " + kSetupPrava;
    // `some` leaves two flags 0 on every row but the editor's: a row granted clears its two, a column
    // granted one on each of those rows.
    QTest::newRow("grant the row") << some << "btnDodajPravaRedu" << "ID" << 2 * (screens() - 1) - 2;
    // With 10 screens, for example, the setup leaves 2 x 9 = 18 zeros. Granting the delete column
    // clears 9 of them and leaves 9, while granting a single row would leave 16.
    QTest::newRow("grant a column") << some << "btnDodajPravaKoloni" << "PRAVO_DELETE" << screens() - 1;
    QTest::newRow("grant everything") << some << "btnDodajPravaSvemu" << "PRAVO_SELECT" << 0;
}

// Follows one click through the cache, the cell colours and, where something changed, the save.
void TestSetupPrava::grantAndRevoke()
{
    QFETCH(QString, setup);
    QFETCH(QString, button);
    QFETCH(QString, focused);
    QFETCH(int, zerosAfter);
    open(setup);
    // Read from the server before the click; it serves both to tell whether a change is expected
    // and to show that nothing was written early.
    const int before = zeros();
    chooseRole(m_f, "ADMIN");
    m_f->btnPregled->click();
    // Row 3 must not be the editor's own row: "grant the row" counts on two cleared flags there,
    // and the setup leaves the editor's row fully granted.
    m_f->gtvTabela->focusCell(3, focused);
    m_f->findChild<QToolButton *>(button)->click();
    QCOMPARE(cacheZeros(m_f->cdsPrava), zerosAfter);
    // False for the two rows that focus ID or ID_FORME: 0 zeros before and after, so the dataset
    // must stay unmodified and the save button disabled.
    const bool changed = zerosAfter != before;
    QCOMPARE(m_f->cdsPrava.hasChanges(), changed);
    QCOMPARE(m_f->btnSnimiPrava->isEnabled(), changed);
    QCOMPARE(m_f->cdsPrava.currentRow(), 3);
    // Matches the two buttons that act on a row; column and whole-table buttons change other rows
    // too and are not checked this way.
    if (button.contains("Redu")) {
        // Only the current row changed.
        for (int r = 0; r < m_f->cdsPrava.recordCount(); ++r)
            QCOMPARE(m_f->cdsPrava.rowUpdateKind(r) != dataset::UpdateKind::Unmodified, r == 3);
    }
    // Nothing reaches the server before "Snimi izmene".
    QCOMPARE(zeros(), before);
    // Flags 0 and 1 have their colours.
    QTableView *view = m_f->gtvTabela->view();
    const int sel = m_f->gtvTabela->model()->columnOf("PRAVO_SELECT");
    // The grid may order its rows differently from the dataset, so dataset row 3 is translated
    // before its cell is read.
    const int vr = m_f->gtvTabela->model()->viewRow(3);
    const QColor c = view->model()->index(vr, sel).data(Qt::BackgroundRole).value<QBrush>().color();
    // Red for a revoked flag and green for a granted one, taken from the cached value, so the
    // colour follows the edit before it is saved.
    QCOMPARE(c, m_f->cdsPrava.value(3, "PRAVO_SELECT").toInt() == 0 ? QColor(255, 128, 128) : QColor(192, 220, 192));
    if (changed) {
        m_f->btnSnimiPrava->click();
        QVERIFY(m_ui->calls().empty());
        // After the save the server has the count that so far existed only in the cache. "Revoke
        // everything" gets here as well, with the editor's own row included.
        QCOMPARE(zeros(), zerosAfter);
        QVERIFY(!m_f->btnSnimiPrava->isEnabled());
        QVERIFY(!m_f->cdsPrava.hasChanges());
        QCOMPARE(m_f->cdsPrava.recordCount(), screens());
    }
}

// The missing right does not stop the rows from being removed in the list; the refusal comes at
// saving, and the list is then read again.
void TestSetupPrava::deleteWithoutRightIsRefusedAndShownAgain()
{
    open("update TROLE_PRAVA set PRAVO_DELETE = 0 where ID_FORME = " + kSetupPrava);
    QVERIFY(!m_f->PravoDelete);
    chooseRole(m_f, "ADMIN");
    m_f->btnPregled->click();
    // Two clicks remove two rows, since another row becomes current after the first.
    m_f->btnObrisi->click();
    m_f->btnObrisi->click();
    QCOMPARE(m_f->cdsPrava.recordCount(), screens() - 2);
    QVERIFY(m_f->btnSnimiPrava->isEnabled());
    m_f->btnSnimiPrava->click();
    // One message per refused row, so two deletions give the same text twice.
    QCOMPARE(m_ui->texts(), (QStringList{"Nemate pravo da brisete postojece podatke!",
                                         "Nemate pravo da brisete postojece podatke!"}));
    QCOMPARE(m_db->scalar("select count(*) from TROLE_PRAVA where ID_ROLE = 1").toInt(), screens());
    // The re-read list shows them again.
    QCOMPARE(m_f->cdsPrava.recordCount(), screens());
    QVERIFY(!m_f->cdsPrava.hasChanges());
    QVERIFY(!m_f->btnSnimiPrava->isEnabled());
    // A refused save must not leave its transaction open.
    QVERIFY(!DM_OD->SC_OD.inTransaction());
}

// A rights row needs its screen. Saving without one must fail and leave the row open for
// completion, and the same row must go through once the screen is filled in.
void TestSetupPrava::rightsRowWithoutScreenCannotBePosted()
{
    open();
    chooseRole(m_f, "ADMIN");
    m_f->btnPregled->click();
    // A step of 0 reads the generator without advancing it, so the row added next must get this
    // value plus one.
    const int next = m_db->scalar("select gen_id(GEN_TROLE_PRAVA_ID, 0) from rdb$database").toInt();
    m_f->btnDodaj->click();
    DataSet &p = m_f->cdsPrava;
    QCOMPARE(p.state(), dataset::State::Insert);
    QVERIFY(m_f->btnSnimiPrava->isEnabled());
    QCOMPARE(p.field("ID").asInt(), next + 1);
    // The new row takes the role chosen in the box.
    QCOMPARE(p.field("ID_ROLE").asInt(), 1);
    p.field("PRAVO_SELECT").setValue(1);
    m_f->btnSnimiPrava->click();
    QCOMPARE(m_ui->texts("error").size(), 1);
    QVERIFY2(m_ui->texts("error").first().contains("ID_FORME"), qPrintable(m_ui->texts("error").first()));
    // Still Insert: what was typed is kept, and the save button remains enabled for a second try.
    QCOMPARE(p.state(), dataset::State::Insert);
    QVERIFY(m_f->btnSnimiPrava->isEnabled());
    QCOMPARE(m_db->scalar("select count(*) from TROLE_PRAVA").toInt(), screens());
    QVERIFY(!DM_OD->SC_OD.inTransaction());
    // With its screen the row goes through.
    p.field("ID_FORME").setValue(5);
    // Drops the first refusal, so the empty list below speaks for the second save alone.
    m_ui->clear();
    m_f->btnSnimiPrava->click();
    QVERIFY(m_ui->calls().empty());
    QCOMPARE(m_db->scalar("select ID_FORME from TROLE_PRAVA where ID = " + QString::number(next + 1)).toInt(), 5);
    QCOMPARE(p.recordCount(), screens() + 1);
}

// Roles of a plant beside the administrator's: a control role with a few rights and a worker, an empty
// role nobody uses yet, and a role of the warehouse program that this editor does not list.
const QStringList kPlantRoles{
    "insert into TROLE (ID, SOFTVER, NAZIV) values (7, 'VESK', 'KONTROLA')",
    "insert into TROLE (ID, SOFTVER, NAZIV) values (8, 'VESK', 'PRAZNA')",
    "insert into TROLE (ID, SOFTVER, NAZIV) values (9, 'MAG', 'MAGACIN')",
    "insert into TROLE_PRAVA (ID, ID_ROLE, ID_FORME, PRAVO_SELECT, PRAVO_INSERT, PRAVO_DELETE, PRAVO_UPDATE) "
    "select 900 + ID, 7, ID, 1, 0, 0, 0 from TROLE_NAZIV_FORME where SOFTVER = 'VESK' and ID <= 3",
    "insert into TROLE_RADNIK (ID, SIFRA_RADNIKA, ID_ROLE, SOFTVER) values (70, 2, 7, 'VESK')",
};
// PRAVO_SELECT is left alone, so the role may still see the editor while the three writing rights
// are gone.
const QString kViewOnly = "update TROLE_PRAVA set PRAVO_INSERT = 0, PRAVO_UPDATE = 0, PRAVO_DELETE = 0 "
                          "where ID_ROLE = 1";

// Puts the focus on a role's name cell and types a name, as the user does.
static void typeRoleName(TfrmSetupPrava *f, int row, const QString &name)
{
    QTableView *view = f->gtvRole->view();
    // Key events and hasFocus depend on an active window. A failing check here returns from this
    // helper only, so the test is marked as failed but its caller goes on.
    if (!view->window()->isActiveWindow()) {
        view->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view->window()));
    }
    f->gtvRole->focusCell(row, "NAZIV");
    QTRY_VERIFY(view->hasFocus());
    QTest::keyClick(view, Qt::Key_F2);
    // The cell editor may take the focus a little later, so the helper waits until the focus has
    // left the grid before it types.
    QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget() != view);
    QWidget *editor = QApplication::focusWidget();
    // Selects the old name, so the typed one replaces it instead of being added to it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, name);
    QTest::keyClick(editor, Qt::Key_Return);
}

// Takes one role through adding, saving, cancelling and deleting, and checks the list, the buttons
// and the table after each save or cancel.
void TestSetupPrava::rolesAreWrittenWithTheRights()
{
    open();
    m_f->pcPrava->setCurrentIndex(1);
    QTest::mouseClick(m_f->btnDodajRolu, Qt::LeftButton);
    QVERIFY(m_f->btnSnimiRolu->isEnabled());
    QVERIFY(m_f->btnOdustani->isEnabled());
    DataSet &r = m_f->cdsLookupRole;
    // The editor fills in the program itself; roles of other programs are not listed here.
    QCOMPARE(r.field("SOFTVER").asString(), QString("VESK"));
    const int id = r.field("ID").asInt();
    QVERIFY(id > 1);
    typeRoleName(m_f, r.currentRow(), "KONTROLA");
    QTest::mouseClick(m_f->btnSnimiRolu, Qt::LeftButton);
    QVERIFY2(m_ui->calls().empty(), qPrintable(m_ui->texts().join("; ")));
    QCOMPARE(m_db->scalar("select NAZIV from TROLE where ID = " + QString::number(id)).toString(),
             QString("KONTROLA"));
    QVERIFY(!m_f->btnSnimiRolu->isEnabled());
    QVERIFY(!m_f->btnOdustani->isEnabled());
    // The role box on the first tab picks up the saved role without the editor being opened again.
    QCOMPARE(m_f->lcbRole->count(), 2);
    // "Odustani" drops what was not saved.
    m_f->btnDodajRolu->click();
    r.field("NAZIV").setValue("VISAK");
    r.post();
    m_f->btnObrisiRolu->click(); // the new row
    m_f->btnObrisiRolu->click(); // KONTROLA
    // Undoes both kinds of pending change: the added role disappears and the deleted KONTROLA
    // returns, which gives the two rows checked next.
    m_f->btnOdustani->click();
    QCOMPARE(r.recordCount(), 2);
    QVERIFY(!r.hasChanges());
    QVERIFY(!m_f->btnSnimiRolu->isEnabled());
    QCOMPARE(m_db->scalar("select count(*) from TROLE").toInt(), 2);
    // A role that nothing names any more goes.
    QVERIFY(r.locate("ID", id));
    QTest::mouseClick(m_f->btnObrisiRolu, Qt::LeftButton);
    QTest::mouseClick(m_f->btnSnimiRolu, Qt::LeftButton);
    QVERIFY2(m_ui->calls().empty(), qPrintable(m_ui->texts().join("; ")));
    QCOMPARE(m_db->scalar("select count(*) from TROLE where ID = " + QString::number(id)).toInt(), 0);
    QCOMPARE(r.recordCount(), 1);
    QCOMPARE(m_f->lcbRole->count(), 1);
}

// Each action needs a different right and so has its own refusal text.
void TestSetupPrava::rolesObeyTheScreensRights_data()
{
    QTest::addColumn<QString>("action"); // "add", "rename", "delete"
    QTest::addColumn<QString>("refusal");
    QTest::newRow("add") << "add" << "Nemate pravo da dodate nove podatke!";
    QTest::newRow("rename") << "rename" << "Nemate pravo da menjate postojece podatke!";
    QTest::newRow("delete") << "delete" << "Nemate pravo da brisete postojece podatke!";
}

// A role that may only see the editor writes no role: each refused row is named, the rest of the
// roles stay as they were on the server, and the re-read list shows them so.
void TestSetupPrava::rolesObeyTheScreensRights()
{
    QFETCH(QString, action);
    QFETCH(QString, refusal);
    // The view-only statement comes last and touches role 1 alone, the role the administrator is
    // logged in with.
    open(QStringList(kPlantRoles) << kViewOnly);
    QVERIFY(!m_f->PravoInsert && !m_f->PravoUpdate && !m_f->PravoDelete);
    m_f->pcPrava->setCurrentIndex(1);
    DataSet &r = m_f->cdsLookupRole;
    // ADMIN, KONTROLA and PRAZNA. MAGACIN belongs to another program and is left out.
    QCOMPARE(r.recordCount(), 3);
    // Joins the whole table into one text, such as "1:ADMIN,7:KONTROLA,8:PRAZNA,9:MAGACIN", so a
    // single comparison notices an added, renamed or missing role.
    const QString roles = "select list(ID || ':' || NAZIV, ',') from (select ID, NAZIV from TROLE order by ID)";
    const QString before = m_db->scalar(roles).toString();
    if (action == "add") {
        QTest::mouseClick(m_f->btnDodajRolu, Qt::LeftButton);
        typeRoleName(m_f, r.currentRow(), "SMENA");
    } else if (action == "rename") {
        QVERIFY(r.locate("ID", 8));
        typeRoleName(m_f, r.currentRow(), "SMENA");
    } else {
        QVERIFY(r.locate("ID", 8)); // nothing names it: only the right is missing
        QTest::mouseClick(m_f->btnObrisiRolu, Qt::LeftButton);
    }
    // The list accepts the edit without the right; the check is made at saving.
    QVERIFY(r.hasChanges());
    QTest::mouseClick(m_f->btnSnimiRolu, Qt::LeftButton);
    QCOMPARE(m_ui->texts(), QStringList{refusal});
    QCOMPARE(m_db->scalar(roles).toString(), before);
    // The count is 3 for all three actions: an added role has gone from the list again and a
    // deleted one is back.
    QCOMPARE(r.recordCount(), 3);
    QVERIFY(!r.hasChanges());
    QVERIFY(!m_f->btnSnimiRolu->isEnabled());
    QVERIFY(!DM_OD->SC_OD.inTransaction());
}

void TestSetupPrava::roleStillNamedIsNotDeleted_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("message");
    // The count of rights rows follows the number of declared screens, since the administrators'
    // role has one row for each.
    QTest::newRow("the administrators' role")
        << 1 << QString("Rola \"ADMIN\" nije obrisana!!\nBroj redova prava ove role: %1\n"
                        "Radnici sa ovom rolom: Administrator (1)\nPrvo obrisite prava role i role radnika.")
                    .arg(screens());
    QTest::newRow("a role with rights and a worker")
        << 7 << QString("Rola \"KONTROLA\" nije obrisana!!\nBroj redova prava ove role: 3\n"
                        "Radnici sa ovom rolom: Petrovic Jelena (2)\nPrvo obrisite prava role i role radnika.");
    // A line about something the role does not have is left out: no rights line here, no workers
    // line in the next row.
    QTest::newRow("a role with a worker only")
        << 7 << QString("Rola \"KONTROLA\" nije obrisana!!\n"
                        "Radnici sa ovom rolom: Petrovic Jelena (2)\nPrvo obrisite prava role i role radnika.");
    QTest::newRow("a role with rights only")
        << 7 << QString("Rola \"KONTROLA\" nije obrisana!!\nBroj redova prava ove role: 3\n"
                        "Prvo obrisite prava role i role radnika.");
}

// Deleting a role that rights rows or workers still name is refused with their count and names; the
// role, its rights and its workers' rows all stay. Another role deleted in the same save goes.
void TestSetupPrava::roleStillNamedIsNotDeleted()
{
    QFETCH(int, role);
    QFETCH(QString, message);
    QStringList setup = kPlantRoles;
    // The data tag chooses the extra statement, so renaming these two rows means changing the
    // comparisons here too.
    if (QString(QTest::currentDataTag()) == "a role with a worker only")
        setup << "delete from TROLE_PRAVA where ID_ROLE = 7";
    if (QString(QTest::currentDataTag()) == "a role with rights only")
        setup << "delete from TROLE_RADNIK where ID_ROLE = 7";
    open(setup);
    // QString::arg replaces both %1 with the same role. For KONTROLA with its rights and worker
    // the result is "3/1".
    const QString named = QString("select (select count(*) from TROLE_PRAVA where ID_ROLE = %1) || '/' || "
                                  "(select count(*) from TROLE_RADNIK where ID_ROLE = %1) from rdb$database")
                              .arg(role);
    const QString dependants = m_db->scalar(named).toString();
    m_f->pcPrava->setCurrentIndex(1);
    DataSet &r = m_f->cdsLookupRole;
    QVERIFY(r.locate("ID", role));
    QTest::mouseClick(m_f->btnObrisiRolu, Qt::LeftButton);
    // PRAZNA has neither rights nor workers. Deleted in the same save, it shows that one refused
    // role does not hold back the others.
    QVERIFY(r.locate("ID", 8));
    QTest::mouseClick(m_f->btnObrisiRolu, Qt::LeftButton);
    QTest::mouseClick(m_f->btnSnimiRolu, Qt::LeftButton);
    QCOMPARE(m_ui->texts(), QStringList{message});
    QCOMPARE(m_fx->count("select count(*) from TROLE where ID = " + QString::number(role)), 1);
    QCOMPARE(m_db->scalar(named).toString(), dependants);
    QCOMPARE(m_fx->count("select count(*) from TROLE where ID = 8"), 0);
    // Both the deletion and the reading back are confined to this program's roles, so the
    // warehouse role must still be there.
    QCOMPARE(m_fx->count("select count(*) from TROLE where ID = 9"), 1);
    // The refused role is back in the list, while PRAZNA is gone from it.
    QVERIFY(r.locate("ID", role));
    QVERIFY(!r.locate("ID", 8));
    QVERIFY(!r.hasChanges());
    QVERIFY(!DM_OD->SC_OD.inTransaction());
}

// The insert right is missing and the update right is kept, so one save holds a refused row and an
// allowed one.
void TestSetupPrava::workerRolesAreGuardedWithoutReload()
{
    open("update TROLE_PRAVA set PRAVO_INSERT = 0 where ID_FORME = " + kSetupPrava);
    m_f->pcPrava->setCurrentIndex(2);
    m_f->btnDodajRoluRadnika->click();
    DataSet &rr = m_f->cdsLookupRoleRadnika;
    QCOMPARE(rr.field("SOFTVER").asString(), QString("VESK"));
    rr.field("SIFRA_RADNIKA").setValue(2);
    rr.field("ID_ROLE").setValue(1);
    // An edit of the existing row is allowed and goes along.
    rr.post();
    // Moves from the new row to one that was there before, so that the save also has an edit to
    // handle.
    rr.first();
    rr.edit();
    rr.field("ID_ROLE").setValue(1);
    rr.post();
    m_f->btnSnimiRoluRadnika->click();
    QCOMPARE(m_ui->texts(), QStringList{"Nemate pravo da dodate nove podatke!"});
    QCOMPARE(m_db->scalar("select count(*) from TROLE_RADNIK").toInt(), 1);
    // The refused row is dropped from the list as well, so the list agrees with the server again.
    QCOMPARE(rr.recordCount(), 1);
    QVERIFY(!m_f->btnSnimiRoluRadnika->isEnabled());
}

// Types into the focused lookup cell of `grid` as a user does: either straight on the cell (the first
// key opens the drop-down) or into the opened list (F2, then F4); Enter takes the entry found.
static void typeIntoLookupCell(widgets::DataGrid *grid, const QString &typed, bool inList)
{
    QTableView *view = grid->view();
    // The offscreen platform leaves no window active once a pop-up list has closed; a desktop gives
    // the activation back to the screen.
    if (!view->window()->isActiveWindow()) {
        view->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view->window()));
    }
    // The caller must have put the focus on the grid already; the cell that is current there is
    // the one typed into.
    QVERIFY(view->hasFocus());
    if (inList)
        QTest::keyClick(view, Qt::Key_F2);
    else
        QTest::keyClick(view, typed.at(0).toLatin1());
    // The cell's editor: the visible one (the previous cell's may still wait for its deletion).
    QPointer<QComboBox> combo;
    // Searches again at each try, because the editor can appear later than the key that opens it.
    // The QPointer turns null if the box is deleted meanwhile.
    auto openEditor = [&] {
        for (QComboBox *c : view->viewport()->findChildren<QComboBox *>())
            if (c->isVisible())
                combo = c;
        return bool(combo);
    };
    QTRY_VERIFY(openEditor());
    QTRY_VERIFY(combo->hasFocus());
    // In the open list the keys go to the list's own view, and its Enter closes just the list. The
    // Enter after this branch then leaves the cell.
    if (inList) {
        QTest::keyClick(combo, Qt::Key_F4);
        QTRY_VERIFY(combo->view()->isVisible());
        QTest::keyClicks(combo->view(), typed);
        QTest::keyClick(combo->view(), Qt::Key_Return);
        QTRY_VERIFY(!combo->view()->isVisible());
    } else {
        // The first character has already gone to the cell: for "otv" the grid got "o" and the box
        // gets "tv".
        QTest::keyClicks(combo, typed.mid(1));
    }
    QTest::keyClick(combo, Qt::Key_Return);
}

// A screen found by its caption has 0 as expected value and gives the program's name for it
// instead; the test then looks the ID up.
void TestSetupPrava::dropDownsFindByCaptionOrName_data()
{
    QTest::addColumn<bool>("worker"); // the workers' drop-down, else the screens'
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("inList");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("program"); // a screen found by its caption: the ID of its rights row
    QTest::newRow("screen by the start of its caption") << false << "otv" << false << 0 << "fmOtvaranjeBatcha";
    QTest::newRow("screen by two words of its caption") << false << "Promena s" << false << 0
                                                        << "fmPromenaStatusaBatcha";
    QTest::newRow("screen by its ID") << false << "15" << false << 15 << "";
    QTest::newRow("screen in the open list") << false << "rekl" << true << 0 << "frmReklasiraneBale";
    QTest::newRow("worker by the start of the name") << true << "petr" << false << 2 << "";
    QTest::newRow("worker by code") << true << "2" << false << 2 << "";
    QTest::newRow("worker in the open list") << true << "Adm" << true << 1 << "";
}

void TestSetupPrava::dropDownsFindByCaptionOrName()
{
    QFETCH(bool, worker);
    QFETCH(QString, typed);
    QFETCH(bool, inList);
    QFETCH(int, expected);
    QFETCH(QString, program);
    open();
    if (!program.isEmpty())
        expected = m_db->scalar("select ID from TROLE_NAZIV_FORME where NAZIV_FORME_PROGRAM = '" + program + "'").toInt();
    // Catches a program name that the table does not have, before a wrong expectation is compared.
    QVERIFY(expected > 0);
    QVERIFY(QTest::qWaitForWindowExposed(m_f));
    if (!worker) {
        chooseRole(m_f, "ADMIN");
        QTest::mouseClick(m_f->btnPregled, Qt::LeftButton);
        QTest::mouseClick(m_f->btnDodaj, Qt::LeftButton);
        const int id = m_f->cdsPrava.field("ID").asInt();
        typeIntoLookupCell(m_f->gtvTabela, typed, inList);
        QCOMPARE(m_f->cdsPrava.field("ID_FORME").asInt(), expected);
        // Grants the new row its rights, because the query after the save looks for PRAVO_SELECT =
        // 1.
        QTest::mouseClick(m_f->btnDodajPravaRedu, Qt::LeftButton);
        QTest::mouseClick(m_f->btnSnimiPrava, Qt::LeftButton);
        QVERIFY2(m_ui->calls().empty(), qPrintable(m_ui->texts().join("; ")));
        QCOMPARE(m_db->scalar(QString("select ID_FORME from TROLE_PRAVA where ID = %1 and PRAVO_SELECT = 1")
                                  .arg(id)).toInt(), expected);
    } else {
        m_f->pcPrava->setCurrentIndex(2);
        QTest::mouseClick(m_f->btnDodajRoluRadnika, Qt::LeftButton);
        const int id = m_f->cdsLookupRoleRadnika.field("ID").asInt();
        typeIntoLookupCell(m_f->gtvRoleRadnika, typed, inList);
        QCOMPARE(m_f->cdsLookupRoleRadnika.field("SIFRA_RADNIKA").asInt(), expected);
        // Enter went on to the role, found by its name the same way.
        QTRY_COMPARE(m_f->gtvRoleRadnika->view()->currentIndex().column(),
                     m_f->gtvRoleRadnika->model()->columnOf("ID_ROLE"));
        // The focus has moved to the role column by itself, so the helper can type again without a
        // new click.
        typeIntoLookupCell(m_f->gtvRoleRadnika, "adm", false);
        QCOMPARE(m_f->cdsLookupRoleRadnika.field("ID_ROLE").asInt(), 1);
        QTest::mouseClick(m_f->btnSnimiRoluRadnika, Qt::LeftButton);
        QVERIFY2(m_ui->calls().empty(), qPrintable(m_ui->texts().join("; ")));
        QCOMPARE(m_db->scalar(QString("select SIFRA_RADNIKA from TROLE_RADNIK where ID = %1 and ID_ROLE = 1")
                                  .arg(id)).toInt(), expected);
    }
}

// Covers a change on each of the three tabs, since unsaved work on any one of them must bring up
// the question.
void TestSetupPrava::closeWithUnsavedChangesAsks_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("button"); // what changes a list; none: nothing changes
    QTest::newRow("nothing changed") << 0 << "";
    QTest::newRow("a row's rights revoked") << 0 << "btnOduzmiPravaRedu";
    QTest::newRow("a right deleted") << 0 << "btnObrisi";
    QTest::newRow("a role added") << 1 << "btnDodajRolu";
    QTest::newRow("a worker's role added") << 2 << "btnDodajRoluRadnika";
}

// Opened from the menu as the program opens it; closing its window with unsaved work asks, a No keeps
// the screen and the work, a Yes drops it without writing.
void TestSetupPrava::closeWithUnsavedChangesAsks()
{
    QFETCH(int, tab);
    QFETCH(QString, button);
    // open is not used here: the editor has to be a child window of the main window, so the
    // fixture starts with its default options and m_f stays null.
    m_ui = std::make_unique<ScriptedInteraction>();
    m_fx = std::make_unique<ProgramFixture>();
    m_db = &m_fx->db();
    fmGlavna->action("bbIzmenaPravaClick")->trigger();
    const auto subs = fmGlavna->mdiArea()->subWindowList();
    QCOMPARE(subs.size(), 1);
    // Turns null when the window is deleted, which is how the test notices that it has really
    // closed.
    QPointer<QMdiSubWindow> sub = subs.first();
    QVERIFY(sub->isMaximized());
    auto *f = qobject_cast<TfrmSetupPrava *>(sub->widget());
    QVERIFY(f);
    QVERIFY(f->PravoInsert && f->PravoDelete && f->PravoUpdate);
    chooseRole(f, "ADMIN");
    f->btnPregled->click();
    f->pcPrava->setCurrentIndex(tab);
    // The state before the change. The four figures are compared at the end to show that a Yes
    // wrote nothing.
    const int before = zeros();
    const int rights = m_fx->count("select count(*) from TROLE_PRAVA");
    const int roles = m_fx->count("select count(*) from TROLE");
    const int workerRoles = m_fx->count("select count(*) from TROLE_RADNIK");
    if (!button.isEmpty()) {
        // Looked up as QAbstractButton, the common base of push buttons and tool buttons, so one
        // call serves for all the names.
        f->findChild<QAbstractButton *>(button)->click();
        QVERIFY(f->hasUnsavedChanges());
        // The answer is set before close, since the question is asked during that call.
        m_ui->answerNo();
        sub->close();
        QVERIFY(sub && sub->isVisible());
        QCOMPARE(m_ui->texts("question"), QStringList{kUnsavedCloseQuestion});
        QVERIFY(f->hasUnsavedChanges());
        QCOMPARE(f->pcPrava->currentIndex(), tab);
        m_ui->answerYes();
    }
    sub->close();
    // The window's deletion can wait for the event loop, so the check is repeated for a while.
    QTRY_VERIFY(!sub);
    // With a change the question came twice, once for the No and once for the Yes; without one it
    // must not come at all.
    QCOMPARE(m_ui->texts("question").size(), button.isEmpty() ? 0 : 2);
    QCOMPARE(zeros(), before);
    QCOMPARE(m_fx->count("select count(*) from TROLE_PRAVA"), rights);
    QCOMPARE(m_fx->count("select count(*) from TROLE"), roles);
    QCOMPARE(m_fx->count("select count(*) from TROLE_RADNIK"), workerRoles);
    QVERIFY(!DM_OD->SC_OD.inTransaction());
}

QTEST_MAIN(TestSetupPrava)
#include "test_setupprava.moc"
