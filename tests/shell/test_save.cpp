// The save routines and the rights guard against a real database.
#include "OD_DM.h"
#include "Od_funkcije.h"
#include "programfixture.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "testsupport.h"

#include <QFile>
#include <QProcess>
#include <QTest>

using dataset::DataSet;
using dataset::Provider;
using dbaccess::Value;
using testsupport::TestDb;

namespace {
// Changes rows in DataSets, saves them with SnimiPodatke, SnimiZaglavljeIStavke or saveLists, and
// reads the tables back through the test database's own connection, where only committed rows
// show. The rule under test is all or nothing: a refused save leaves the tables as they were, no
// transaction open, and the changes still pending in the lists for another try. A change stopped
// by SaveGuard is dropped instead, and the list is read again. init builds two small tables for
// each test, T for headers and S for items that refer to it. Two tests at the end deal with the
// scale.
const QString kRefused = "Dokument nije snimljen!! Greska u snimanju!! Proverite da li ste definisali obavezna polja!!";
// The space at the end belongs to the message, which is compared in full.
const QString kHeaderRefused
    = "Dokument nije snimljen!! Greska u zaglavlju dokumenta!!Greska prilikom snimanja zaglavlja!! ";
const QString kItemsRefused
    = "Dokument nije snimljen!! Greska u stavkama dokumenta!!Greska prilikom snimanja stavki!! ";
// What the server says when a trigger stands for a full disk.
const QString kServerReason = "Nema mesta na disku (proba)";

// Grants everything by default; guardRefusals takes away one right at a time.
struct AllRights : ScreenRights
{
    AllRights(bool i = true, bool u = true, bool d = true)
    {
        PravoInsert = i;
        PravoUpdate = u;
        PravoDelete = d;
    }
};
} // namespace

class TestSave : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void nothingToSave();
    void savesInsertUpdateDelete();
    void refusedRowKeepsEverything_data();
    void refusedRowKeepsEverything();
    void insideAnOpenTransaction();
    void guardRefusals_data();
    void guardRefusals();
    void headerAndItems();
    void refusedHeaderLeavesItemsUnwritten();
    void refusedItemRollsBackHeader();
    void failedSaveLeavesNothing_data();
    void failedSaveLeavesNothing();
    void recipeListsAllOrNothing();
    void scaleReader();
    void programLinksTheScaleLibrary();

private:
    int count(const QString &where = "1=1");
    void openList(DataSet &ds, const QString &sql);
    std::unique_ptr<testsupport::ProgramFixture> m_fx;
    TestDb *m_db = nullptr; // the fixture's database
    std::unique_ptr<ScriptedInteraction> m_ui;
};

void TestSave::init()
{
    auto o = testsupport::ProgramFixture::dataModuleOnly(TestDb::Empty);
    // The constraints are what the tests make the server refuse: a repeated ID, a missing NAZIV, a
    // KOL below 0, and an item whose IDT has no row in T. A null KOL is allowed.
    o.prepare = [](TestDb &db) {
        db.exec("create table T (ID integer not null primary key, NAZIV varchar(20) not null, "
                "KOL integer check (KOL is null or KOL >= 0))");
        db.exec("create table S (ID integer not null primary key, IDT integer not null references T(ID), "
                "OPIS varchar(20))");
        db.exec("insert into T values (1, 'jedan', 1)");
        db.exec("insert into T values (2, 'dva', 2)");
        db.exec("insert into S values (10, 1, 'stavka')");
    };
    testsupport::startScreenTest(m_ui, m_fx, o);
    // The database belongs to the fixture, so its address can be taken only once startScreenTest
    // has made m_fx.
    m_db = &m_fx->db();
}

void TestSave::cleanup()
{
    m_fx.reset();
    // It pointed into the fixture just destroyed.
    m_db = nullptr;
    m_ui.reset();
}

int TestSave::count(const QString &where)
{
    // Counts rows of T only. The condition goes into the SQL as text.
    return m_db->scalar("select count(*) from T where " + where).toInt();
}

void TestSave::openList(DataSet &ds, const QString &sql)
{
    // All lists share the program's connection, the one whose transactions the save routines open.
    // The key field is how a changed row is found again on the server.
    ds.setConnection(&DM_OD->SC_OD);
    ds.setSql(sql);
    ds.setKeyFields("ID");
    ds.open();
}

void TestSave::nothingToSave()
{
    DataSet cds;
    openList(cds, "select * from T order by ID");
    Provider dsp("T");
    // Nothing to save counts as success, without a message.
    QCOMPARE(SnimiPodatke(dsp, cds), 0);
    QVERIFY(m_ui->calls().empty());
    QVERIFY(!DM_OD->SC_OD.inTransaction());
}

void TestSave::savesInsertUpdateDelete()
{
    DataSet cds;
    openList(cds, "select * from T order by ID");
    Provider dsp("T");
    // Three kinds of change in one save: row 1 edited, row 2 deleted, row 3 added. Row 3 has no
    // KOL, which the check allows.
    cds.first();
    cds.edit();
    cds.field("NAZIV").setValue("prvi");
    cds.post();
    cds.next();
    cds.deleteRecord();
    cds.append();
    cds.field("ID").setValue(3);
    cds.field("NAZIV").setValue("tri");
    // Left in insert state: the routine posts it.
    QCOMPARE(SnimiPodatke(dsp, cds), 0);
    // A good save empties the list of pending changes.
    QCOMPARE(cds.changeCount(), 0);
    QCOMPARE(m_db->scalar("select NAZIV from T where ID = 1").toString(), QString("prvi"));
    QCOMPARE(count("ID = 2"), 0);
    QCOMPARE(m_db->scalar("select NAZIV from T where ID = 3").toString(), QString("tri"));
    QVERIFY(m_ui->calls().empty());
}

void TestSave::refusedRowKeepsEverything_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("naziv");
    QTest::addColumn<int>("kol");
    // ID 1 is taken; in the next row the ID is free, but -1 breaks the check on KOL.
    QTest::newRow("duplicate key") << 1 << "opet" << 1;
    QTest::newRow("check constraint") << 5 << "pet" << -1;
}

void TestSave::refusedRowKeepsEverything()
{
    QFETCH(int, id);
    QFETCH(QString, naziv);
    QFETCH(int, kol);
    DataSet cds;
    openList(cds, "select * from T order by ID");
    Provider dsp("T");
    cds.first();
    cds.edit();
    cds.field("NAZIV").setValue("izmenjen"); // a good row before the bad one
    cds.post();
    cds.append();
    cds.field("ID").setValue(id);
    cds.field("NAZIV").setValue(naziv);
    cds.field("KOL").setValue(kol);
    cds.post();
    // The edit of row 1 and the new row.
    QCOMPARE(cds.changeCount(), 2);
    QCOMPARE(SnimiPodatke(dsp, cds), 1);
    QCOMPARE(m_ui->texts("error"), QStringList{kRefused});
    // Both changes are still pending, so the user can correct the bad row and save again without
    // retyping the good one.
    QCOMPARE(cds.changeCount(), 2);
    QVERIFY(!DM_OD->SC_OD.inTransaction());
    // The good row was rolled back with the bad one.
    QCOMPARE(m_db->scalar("select NAZIV from T where ID = 1").toString(), QString("jedan"));
    QCOMPARE(count(), 2);
}

void TestSave::insideAnOpenTransaction()
{
    DataSet cds;
    openList(cds, "select * from T order by ID");
    Provider dsp("T");
    cds.first();
    cds.deleteRecord();
    // With a transaction already open the routine returns 0, yet writes nothing: after the commit
    // the delete is still pending and both rows are in the table. A return of 0 alone therefore
    // does not mean that the changes were written.
    DM_OD->SC_OD.startTransaction(dbaccess::Isolation::ReadCommitted);
    QCOMPARE(SnimiPodatke(dsp, cds), 0);
    DM_OD->SC_OD.commit();
    QCOMPARE(cds.changeCount(), 1);
    QCOMPARE(count(), 2);
}

void TestSave::guardRefusals_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("message");
    QTest::newRow("insert") << "insert" << "Nemate pravo da dodate nove podatke!";
    QTest::newRow("update") << "update" << "Nemate pravo da menjate postojece podatke!";
    QTest::newRow("delete") << "delete" << "Nemate pravo da brisete postojece podatke!";
}

void TestSave::guardRefusals()
{
    QFETCH(QString, action);
    QFETCH(QString, message);
    DataSet cds;
    openList(cds, "select * from T order by ID");
    Provider dsp("T");
    // For "insert" this gives false, true, true: just the right under test is missing.
    const AllRights rights(action != "insert", action != "update", action != "delete");
    // The guard is given the addresses of the rights and the list, so both are declared before it
    // and outlive it. It has no effect on a save until it is installed in the provider.
    SaveGuard guard(&rights, &cds);
    guard.install(dsp);
    cds.first();
    if (action == "insert") {
        cds.append();
        cds.field("ID").setValue(9);
        cds.field("NAZIV").setValue("novi");
        cds.post();
    } else if (action == "update") {
        cds.edit();
        cds.field("NAZIV").setValue("menjan");
        cds.post();
    } else {
        cds.deleteRecord();
    }
    // A change the user may make goes through beside the refused one.
    m_db->exec("insert into T values (4, 'cetiri', 4)");
    QCOMPARE(SnimiPodatke(dsp, cds), 0);
    // A missing right is told as information and the routine returns 0, unlike a refusal by the
    // server, which gives an error and 1.
    QCOMPARE(m_ui->texts("information"), QStringList{message});
    // Nothing written, and the list is the server's again (the row added meanwhile included).
    QCOMPARE(count(), 3);
    QCOMPARE(m_db->scalar("select NAZIV from T where ID = 1").toString(), QString("jedan"));
    QCOMPARE(cds.changeCount(), 0);
    // Rows 1, 2 and 4. After the refused delete the list held row 2 alone, so 3 can only come from
    // reading it again.
    QCOMPARE(cds.recordCount(), 3);
    QVERIFY(cds.locate("ID", Value(1)));
    // After the refused update the list shows the server's name, not the typed "menjan".
    QCOMPARE(cds.field("NAZIV").asString(), QString("jedan"));
}

void TestSave::headerAndItems()
{
    DataSet zg, st;
    openList(zg, "select * from T order by ID");
    openList(st, "select * from S order by ID");
    Provider dspZg("T"), dspSt("S");
    zg.append();
    zg.field("ID").setValue(7);
    zg.field("NAZIV").setValue("zaglavlje");
    zg.post();
    st.append();
    st.field("ID").setValue(70);
    // Refers to the header added in the same save, so the foreign key holds only if the header is
    // written first.
    st.field("IDT").setValue(7);
    st.field("OPIS").setValue("nova");
    // The item was not posted above; the routine posts it, as SnimiPodatke does with its list.
    QCOMPARE(SnimiZaglavljeIStavke(dspZg, zg, dspSt, st), 0);
    QCOMPARE(zg.changeCount() + st.changeCount(), 0);
    QCOMPARE(m_db->scalar("select count(*) from S where IDT = 7").toInt(), 1);
    QVERIFY(m_ui->calls().empty());
}

void TestSave::refusedHeaderLeavesItemsUnwritten()
{
    DataSet zg, st;
    openList(zg, "select * from T order by ID");
    openList(st, "select * from S order by ID");
    Provider dspZg("T"), dspSt("S");
    zg.append();
    zg.field("ID").setValue(2); // taken
    zg.field("NAZIV").setValue("dupli");
    zg.post();
    st.append();
    st.field("ID").setValue(71);
    // Header 1 exists, so this item is good by itself and stays out only because the header was
    // refused.
    st.field("IDT").setValue(1);
    st.post();
    QCOMPARE(SnimiZaglavljeIStavke(dspZg, zg, dspSt, st), 1);
    QCOMPARE(m_ui->texts("error"),
             QStringList{"Dokument nije snimljen!! Greska u zaglavlju dokumenta!!Greska prilikom snimanja zaglavlja!! "});
    QCOMPARE(zg.changeCount(), 1);
    QCOMPARE(st.changeCount(), 1);
    // Only item 10 from init.
    QCOMPARE(m_db->scalar("select count(*) from S").toInt(), 1);
    QVERIFY(!DM_OD->SC_OD.inTransaction());
}

void TestSave::refusedItemRollsBackHeader()
{
    DataSet zg, st;
    openList(zg, "select * from T order by ID");
    openList(st, "select * from S order by ID");
    Provider dspZg("T"), dspSt("S");
    zg.append();
    // A free ID, so the header is accepted first and then has to be rolled back when the item
    // fails.
    zg.field("ID").setValue(8);
    zg.field("NAZIV").setValue("osam");
    zg.post();
    st.append();
    st.field("ID").setValue(80);
    st.field("IDT").setValue(999); // no such header
    st.post();
    QCOMPARE(SnimiZaglavljeIStavke(dspZg, zg, dspSt, st), 1);
    QCOMPARE(m_ui->texts("error"),
             QStringList{"Dokument nije snimljen!! Greska u stavkama dokumenta!!Greska prilikom snimanja stavki!! "});
    QCOMPARE(count("ID = 8"), 0);
    // The header stays pending although the server had accepted it: changes count as saved only
    // when the whole save is.
    QCOMPARE(zg.changeCount(), 1);
    QCOMPARE(st.changeCount(), 1);
}

void TestSave::failedSaveLeavesNothing_data()
{
    // The saves change row 1 and add row 5 to T ("header"), and add item 70 of header 1 to S.
    QTest::addColumn<bool>("withItems"); // SnimiZaglavljeIStavke, else SnimiPodatke on T alone
    QTest::addColumn<QString>("fault");  // what makes the server refuse
    QTest::addColumn<QString>("message"); // what the user sees ahead of the server's reason
    QTest::addColumn<bool>("reason");    // whether the server's own text follows it
    // A refused commit belongs to neither list, so its message names neither the header nor the
    // items; the server's reason follows directly.
    const QString notSaved = "Dokument nije snimljen!! ";
    QTest::newRow("one list: duplicate key") << false << "duplicate" << kRefused << false;
    QTest::newRow("one list: check constraint") << false << "check" << kRefused << false;
    QTest::newRow("one list: missing required value") << false << "required" << kRefused << false;
    // The server's reason is shown when a trigger gives one; for plain constraint errors, as in
    // the rows above, the fixed text stands alone.
    QTest::newRow("one list: trigger raises") << false << "header trigger" << kRefused << true;
    QTest::newRow("one list: commit refused") << false << "commit" << notSaved << true;
    QTest::newRow("header: duplicate key") << true << "duplicate" << kHeaderRefused << false;
    QTest::newRow("header: trigger raises") << true << "header trigger" << kHeaderRefused << true;
    QTest::newRow("items: missing required value") << true << "item required" << kItemsRefused << false;
    QTest::newRow("items: trigger raises") << true << "item trigger" << kItemsRefused << true;
    QTest::newRow("header and items: commit refused") << true << "commit" << notSaved << true;
}

// Sets up one cause of refusal, saves the same changes against it, and checks the message, the
// tables and the lists. Where the cause is a trigger, it is then dropped and the very same lists
// are saved again.
void TestSave::failedSaveLeavesNothing()
{
    QFETCH(bool, withItems);
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QFETCH(bool, reason);
    m_db->exec("create exception E_PROBA 'proba'");
    // The text given here replaces the exception's own 'proba', so kServerReason is what must
    // reach the user.
    const QString raise = "as begin exception E_PROBA '" + kServerReason + "'; end";
    if (fault == "header trigger")
        m_db->exec("create trigger T_BI for T before insert " + raise);
    if (fault == "item trigger")
        m_db->exec("create trigger S_BI for S before insert " + raise);
    // Firebird runs a commit trigger for every transaction of the database, so without the
    // condition the test's own commits would be refused as well.
    if (fault == "commit") // only the saving transaction sees the changed row
        m_db->exec("create trigger T_COMMIT on transaction commit as begin "
                   "if (exists(select 1 from T where NAZIV = 'izmenjen')) then exception E_PROBA '"
                   + kServerReason + "'; end");
    // A connection takes the database's triggers when it attaches.
    DM_OD->SC_OD.connect(m_db->config());
    // Turns table T into one string, here "1:jedan:1 2:dva:2", so that a single comparison covers
    // every row and value. The coalesce is needed because joining a null KOL would make the whole
    // entry null, and list() would leave that row out.
    const QString contents = "select list(ID || ':' || NAZIV || ':' || coalesce(KOL, '-'), ' ') from "
                             "(select * from T order by ID)";
    const QString before = m_db->scalar(contents).toString();

    DataSet zg, st;
    openList(zg, "select * from T order by ID");
    openList(st, "select * from S order by ID");
    Provider dspZg("T"), dspSt("S");
    // The server, not the list, is to refuse a missing value.
    zg.field("NAZIV").setRequired(false);
    // Without this the list itself might reject the empty value, and the save would never reach
    // the server.
    st.field("IDT").setRequired(false);
    zg.first();
    zg.edit();
    zg.field("NAZIV").setValue("izmenjen");
    zg.post();
    zg.append();
    // The added row is 5, "pet", 5 unless the fault spoils one value: ID 2 is taken, an empty name
    // is not allowed, and -1 breaks the check. The trigger and commit faults leave it good, so it
    // can be saved later.
    zg.field("ID").setValue(fault == "duplicate" ? 2 : 5);
    zg.field("NAZIV").setValue(fault == "required" ? Value() : Value("pet"));
    zg.field("KOL").setValue(fault == "check" ? -1 : 5);
    zg.post();
    if (withItems) {
        st.append();
        st.field("ID").setValue(70);
        // Header 1 exists, so without the fault the item is good.
        st.field("IDT").setValue(fault == "item required" ? Value() : Value(1));
        st.post();
    }

    const int rc = withItems ? SnimiZaglavljeIStavke(dspZg, zg, dspSt, st) : SnimiPodatke(dspZg, zg);
    QCOMPARE(rc, 1);
    const QStringList errors = m_ui->texts("error");
    // One message for one failed save, even when two lists take part.
    QCOMPARE(errors.size(), 1);
    if (reason) {
        QVERIFY2(errors.first().startsWith(message), qPrintable(errors.first()));
        QVERIFY2(errors.first().contains(kServerReason), qPrintable(errors.first()));
        // The commit message has no blank line before the reason, so for it the order alone was
        // checked above.
        if (message != "Dokument nije snimljen!! ") // the refusal's text, a blank line, the reason
            QVERIFY2(errors.first().startsWith(message + "\n\n"), qPrintable(errors.first()));
    } else {
        QCOMPARE(errors.first(), message);
    }
    QVERIFY(!DM_OD->SC_OD.inTransaction());
    // Read back on another connection: nothing of either list was written.
    QCOMPARE(m_db->scalar(contents).toString(), before);
    QCOMPARE(m_db->scalar("select list(ID) from S").toString(), QString("10"));
    // The edit of row 1 and the new row 5; the item, where there is one, is still pending too.
    QCOMPARE(zg.changeCount(), 2);
    QCOMPARE(st.changeCount(), withItems ? 1 : 0);
    // Once the cause is gone, the same changes go through from the same lists.
    if (fault == "header trigger")
        m_db->exec("drop trigger T_BI");
    else if (fault == "item trigger")
        m_db->exec("drop trigger S_BI");
    else if (fault == "commit")
        m_db->exec("drop trigger T_COMMIT");
    else
        return;
    // Only the trigger faults get here: with the others the cause lies in the rows themselves, and
    // saving them again would fail again. The connection has to attach anew to lose the dropped
    // trigger; the pending changes live in the lists and survive this.
    DM_OD->SC_OD.connect(m_db->config());
    // Forgets the first save's error, so that the check for silence below covers the second save
    // alone.
    m_ui->clear();
    QCOMPARE(withItems ? SnimiZaglavljeIStavke(dspZg, zg, dspSt, st) : SnimiPodatke(dspZg, zg), 0);
    QVERIFY(m_ui->calls().empty());
    QCOMPARE(m_db->scalar(contents).toString(), QString("1:izmenjen:1 2:dva:2 5:pet:5"));
    // Item 10 from init, and item 70 when items were saved.
    QCOMPARE(m_db->scalar("select count(*) from S").toInt(), withItems ? 2 : 1);
}

void TestSave::recipeListsAllOrNothing()
{
    // Three lists in one save, as a recipe's header, lines and table allocation are written: the
    // third one refused takes the first two back with it, and all three keep their changes.
    m_db->exec("create table U (ID integer not null primary key, IDT integer not null references T(ID))");
    DataSet a, b, c;
    openList(a, "select * from T order by ID");
    openList(b, "select * from S order by ID");
    openList(c, "select * from U order by ID");
    // The order of the lists matters: S and U both refer to T, so the list of T is written first.
    Provider pa("T"), pb("S"), pc("U");
    a.append();
    a.field("ID").setValue(6);
    a.field("NAZIV").setValue("sest");
    a.post();
    b.append();
    b.field("ID").setValue(60);
    b.field("IDT").setValue(6);
    b.post();
    c.append();
    c.field("ID").setValue(600);
    c.field("IDT").setValue(999); // no such header
    c.post();
    int hookRuns = 0;
    // Runs inside the save's transaction. The check on list a holds in the second save as well,
    // because the failed first one left its change pending.
    auto hook = [&](dbaccess::Connection &con) {
        ++hookRuns;
        QVERIFY(con.inTransaction());
        QCOMPARE(a.changeCount(), 1); // before any row is written
    };
    SaveResult r = saveLists(DM_OD->SC_OD, {{pa, a}, {pb, b}, {pc, c}}, hook);
    QVERIFY(!r.saved);
    QCOMPARE(r.stage, SaveResult::Stage::Apply);
    // Lists are numbered from 0, so 2 is the third, c, whose row points to a header that does not
    // exist.
    QCOMPARE(r.list, 2);
    QVERIFY(r.refused);
    // The standard SQLSTATE for a broken integrity constraint, here the foreign key.
    QCOMPARE(r.sqlState, QString("23000"));
    QVERIFY(!DM_OD->SC_OD.inTransaction());
    QCOMPARE(count("ID = 6"), 0);
    QCOMPARE(m_db->scalar("select count(*) from S where ID = 60").toInt(), 0);
    QCOMPARE(a.changeCount() + b.changeCount() + c.changeCount(), 3);
    QVERIFY(m_ui->calls().empty()); // the core shows nothing; its callers do

    // U is empty on the server, so the first row is the pending 600. Its header is corrected to 6,
    // which the same save writes before it.
    c.first();
    c.edit();
    c.field("IDT").setValue(6);
    c.post();
    r = saveLists(DM_OD->SC_OD, {{pa, a}, {pb, b}, {pc, c}}, hook);
    QVERIFY(r.saved);
    // Once for each save, the failed one included.
    QCOMPARE(hookRuns, 2);
    QCOMPARE(a.changeCount() + b.changeCount() + c.changeCount(), 0);
    QCOMPARE(m_db->scalar("select count(*) from U where IDT = 6").toInt(), 1);

    // A hook that throws writes nothing either.
    a.append();
    a.field("ID").setValue(7);
    a.field("NAZIV").setValue("sedam");
    a.post();
    // Stands for a hook that finds a reason not to save. The exception does not leave saveLists:
    // it comes back as stage Hook with its text as the reason.
    const SaveHook busy = [](dbaccess::Connection &) { throw dbaccess::DbError("zauzeto"); };
    r = saveLists(DM_OD->SC_OD, {{pa, a}}, busy);
    QCOMPARE(r.stage, SaveResult::Stage::Hook);
    QCOMPARE(r.reason, QString("zauzeto"));
    QVERIFY(!DM_OD->SC_OD.inTransaction());
    QCOMPARE(count("ID = 7"), 0);
    // Row 7 was never sent, so it is still waiting in the list.
    QCOMPARE(a.changeCount(), 1);
}

void TestSave::scaleReader()
{
    // The reader given here takes the place of the real one, so no scale is needed.
    setScaleReader([] { return 123.4; });
    QCOMPARE(ProcitajTezinu(), 123.4);
    setScaleReader([] { return 0.0; }); // closed without a value: recorded as it is
    QCOMPARE(ProcitajTezinu(), 0.0);
    QVERIFY(m_ui->calls().empty());
    setScaleReader([]() -> double { throw std::runtime_error("port"); });
    // A reader that throws gives -1 and a notice, which callers can tell from a 0.0 that was
    // really read.
    QCOMPARE(ProcitajTezinu(), -1.0);
    QCOMPARE(m_ui->texts("popup"), QStringList{"Proverite da li je ispravno definisan komunikacioni port!!"});
    QCOMPARE(m_ui->calls().back().colour, kNoticeColour);
    // Takes the throwing reader out again, so that later tests do not meet it.
    setScaleReader(nullptr);
}

void TestSave::programLinksTheScaleLibrary()
{
    const QString vesk = testsupport::binaryDir() + "/Vesk";
    // QSKIP leaves the test here and marks it as skipped, not failed, when only the tests were
    // built.
    if (!QFile::exists(vesk))
        QSKIP("the program is not built");
    QProcess p;
    // Lists the dynamic section of the program, where each shared library it needs stands in
    // square brackets.
    p.start("readelf", {"-d", vesk});
    // Also false when readelf cannot be started, so a machine without it fails here.
    QVERIFY(p.waitForFinished(30000));
    // The brackets make the name match as a whole: a longer name such as libPondix.so.1 would not
    // do.
    QVERIFY(QString::fromLocal8Bit(p.readAllStandardOutput()).contains("[libPondix.so]"));
}

QTEST_MAIN(TestSave)
#include "test_save.moc"
