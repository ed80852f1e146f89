// What the user meets when another workstation holds a row, and when the settings file gives the
// database password away.
#include "OD_DM.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "QEL_password.h"
#include "programfixture.h"
#include "scriptedinteraction.h"
#include "testsupport.h"

#include <QDialog>
#include <QFile>
#include <QTest>

using dataset::DataSet;
using dataset::Provider;
using testsupport::TestDb;

namespace {
const QString kBusy = "Dokument nije snimljen!! Podatak trenutno menja drugi korisnik. Pokušajte ponovo.";
} // namespace

class TestSaveLimits : public QObject
{
    Q_OBJECT

private slots:
    void heldRowKeepsChangesPending_data();
    void heldRowKeepsChangesPending();
    void exposedSettingsAtStart();
};

void TestSaveLimits::heldRowKeepsChangesPending_data()
{
    QTest::addColumn<QString>("routine");
    QTest::newRow("SnimiPodatke") << "SnimiPodatke";
    QTest::newRow("SnimiZaglavljeIStavke") << "SnimiZaglavljeIStavke";
    QTest::newRow("SnimiListe") << "SnimiListe";
}

void TestSaveLimits::heldRowKeepsChangesPending()
{
    QFETCH(QString, routine);
    ScriptedInteraction ui;
    auto o = testsupport::ProgramFixture::dataModuleOnly(TestDb::Empty);
    o.prepare = [](TestDb &db) {
        db.exec("create table T (ID integer not null primary key, NAZIV varchar(20) not null)");
        db.exec("create table S (ID integer not null primary key, IDT integer not null, OPIS varchar(20))");
        db.exec("insert into T values (1, 'jedan')");
    };
    testsupport::ProgramFixture fx(o);
    // This workstation waits one second for a held row.
    dbaccess::ConnectionConfig c = fx.db().config();
    c.lockTimeout = 1;
    DM_OD->SC_OD.connect(c);

    DataSet cds;
    cds.setConnection(&DM_OD->SC_OD);
    cds.setSql("select * from T order by ID");
    cds.setKeyFields("ID");
    cds.open();
    DataSet items;
    items.setConnection(&DM_OD->SC_OD);
    items.setSql("select * from S order by ID");
    items.setKeyFields("ID");
    items.open();
    Provider dsp("T");
    Provider dspItems("S");
    cds.edit();
    cds.field("NAZIV").setValue("moj");
    cds.post();
    auto save = [&] {
        if (routine == "SnimiPodatke")
            return SnimiPodatke(dsp, cds);
        if (routine == "SnimiZaglavljeIStavke")
            return SnimiZaglavljeIStavke(dsp, cds, dspItems, items);
        return SnimiListe({{&dsp, &cds}, {&dspItems, &items}});
    };

    // Another workstation changes the same row and has not committed yet.
    dbaccess::Connection other;
    other.connect(fx.db().config());
    auto held = std::make_unique<dbaccess::Transaction>(other);
    dbaccess::Query q(other, "update T set NAZIV = 'drugi' where ID = 1");
    q.exec();

    QCOMPARE(save(), 1);
    const QStringList errors = ui.texts("error");
    QCOMPARE(errors.size(), 1);
    // Our words first, then the server's own reason.
    QVERIFY2(errors.first().startsWith(kBusy + "\n\n"), qPrintable(errors.first()));
    QCOMPARE(cds.changeCount(), 1);
    QCOMPARE(cds.field("NAZIV").asString(), QString("moj"));
    QVERIFY(!DM_OD->SC_OD.inTransaction());

    // Once the other workstation is done, trying again saves.
    held->commit();
    held.reset();
    ui.clear();
    QCOMPARE(save(), 0);
    QVERIFY(ui.texts("error").isEmpty());
    QCOMPARE(cds.changeCount(), 0);
    QCOMPARE(fx.db().scalar("select NAZIV from T where ID = 1").toString(), QString("moj"));
}

void TestSaveLimits::exposedSettingsAtStart()
{
    ScriptedInteraction ui;
    Korisnik = new TKorisnik;
    TestDb db;
    db.connection().disconnect();
    // The file as a careless install leaves it: the password readable by every user.
    QFile::setPermissions(db.connectionsFile(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                    | QFile::ReadOther);
    ui.onModal([](QDialog *d) {
        d->reject(); // the login is left: the start itself is what counts here
        return d->result();
    });
    QCOMPARE(runVesk(), 0);
    const QStringList warnings = ui.texts("warning");
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().contains(db.connectionsFile()) && warnings.first().contains("chmod 600"),
             qPrintable(warnings.first()));
    QCOMPARE(ui.texts("modal").size(), 1); // the program went on to its login
    QVERIFY(ui.texts("error").isEmpty());

    // Kept private, nothing is said.
    ui.clear();
    QFile::setPermissions(db.connectionsFile(), QFile::ReadOwner | QFile::WriteOwner);
    ui.onModal([](QDialog *d) {
        d->reject();
        return d->result();
    });
    QCOMPARE(runVesk(), 0);
    QVERIFY(ui.texts("warning").isEmpty());
    delete Korisnik;
    Korisnik = nullptr;
}

QTEST_MAIN(TestSaveLimits)
#include "test_save_limits.moc"
