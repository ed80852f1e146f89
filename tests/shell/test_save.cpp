// The save routines and the rights guard against a real database.
#include "OD_DM.h"
#include "Od_funkcije.h"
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
const QString kRefused = "Dokument nije snimljen!! Greska u snimanju!! Proverite da li ste definisali obavezna polja!!";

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
    void scaleReader();
    void programLinksTheScaleLibrary();

private:
    int count(const QString &where = "1=1");
    void openList(DataSet &ds, const QString &sql);
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<ScriptedInteraction> m_ui;
};

void TestSave::init()
{
    m_db = std::make_unique<TestDb>(TestDb::Empty);
    m_db->exec("create table T (ID integer not null primary key, NAZIV varchar(20) not null, "
               "KOL integer check (KOL is null or KOL >= 0))");
    m_db->exec("create table S (ID integer not null primary key, IDT integer not null references T(ID), "
               "OPIS varchar(20))");
    m_db->exec("insert into T values (1, 'jedan', 1)");
    m_db->exec("insert into T values (2, 'dva', 2)");
    m_db->exec("insert into S values (10, 1, 'stavka')");
    m_ui = std::make_unique<ScriptedInteraction>();
    DM_OD = new TDM_OD;
    DM_OD->SC_OD.connect(m_db->config());
}

void TestSave::cleanup()
{
    delete DM_OD;
    DM_OD = nullptr;
    m_ui.reset();
    m_db.reset();
}

int TestSave::count(const QString &where)
{
    return m_db->scalar("select count(*) from T where " + where).toInt();
}

void TestSave::openList(DataSet &ds, const QString &sql)
{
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
    QCOMPARE(SnimiPodatke(dsp, cds), 0);
    QVERIFY(m_ui->calls().empty());
    QVERIFY(!DM_OD->SC_OD.inTransaction());
}

void TestSave::savesInsertUpdateDelete()
{
    DataSet cds;
    openList(cds, "select * from T order by ID");
    Provider dsp("T");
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
    QCOMPARE(cds.changeCount(), 2);
    QCOMPARE(SnimiPodatke(dsp, cds), 1);
    QCOMPARE(m_ui->texts("error"), QStringList{kRefused});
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
    const AllRights rights(action != "insert", action != "update", action != "delete");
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
    QCOMPARE(m_ui->texts("information"), QStringList{message});
    // Nothing written, and the list is the server's again (the row added meanwhile included).
    QCOMPARE(count(), 3);
    QCOMPARE(m_db->scalar("select NAZIV from T where ID = 1").toString(), QString("jedan"));
    QCOMPARE(cds.changeCount(), 0);
    QCOMPARE(cds.recordCount(), 3);
    QVERIFY(cds.locate("ID", Value(1)));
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
    st.field("IDT").setValue(7);
    st.field("OPIS").setValue("nova");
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
    st.field("IDT").setValue(1);
    st.post();
    QCOMPARE(SnimiZaglavljeIStavke(dspZg, zg, dspSt, st), 1);
    QCOMPARE(m_ui->texts("error"),
             QStringList{"Dokument nije snimljen!! Greska u zaglavlju dokumenta!!Greska prilikom snimanja zaglavlja!! "});
    QCOMPARE(zg.changeCount(), 1);
    QCOMPARE(st.changeCount(), 1);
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
    QCOMPARE(zg.changeCount(), 1);
    QCOMPARE(st.changeCount(), 1);
}

void TestSave::scaleReader()
{
    setScaleReader([] { return 123.4; });
    QCOMPARE(ProcitajTezinu(), 123.4);
    setScaleReader([] { return 0.0; }); // closed without a value: recorded as it is
    QCOMPARE(ProcitajTezinu(), 0.0);
    QVERIFY(m_ui->calls().empty());
    setScaleReader([]() -> double { throw std::runtime_error("port"); });
    QCOMPARE(ProcitajTezinu(), -1.0);
    QCOMPARE(m_ui->texts("popup"), QStringList{"Proverite da li je ispravno definisan komunikacioni port!!"});
    QCOMPARE(m_ui->calls().back().colour, kNoticeColour);
    setScaleReader(nullptr);
}

void TestSave::programLinksTheScaleLibrary()
{
    const QString vesk = testsupport::binaryDir() + "/Vesk";
    if (!QFile::exists(vesk))
        QSKIP("the program is not built");
    QProcess p;
    p.start("readelf", {"-d", vesk});
    QVERIFY(p.waitForFinished(30000));
    QVERIFY(QString::fromLocal8Bit(p.readAllStandardOutput()).contains("[libPondix.so]"));
}

QTEST_MAIN(TestSave)
#include "test_save.moc"
