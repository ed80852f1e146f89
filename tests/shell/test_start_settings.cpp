// What the user is told at start about values of the settings file that cannot be taken.
#include "OD_DM.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "QEL_password.h"
#include "scriptedinteraction.h"
#include "testsupport.h"

#include <QDialog>
#include <QSettings>
#include <QTest>

using testsupport::TestDb;

class TestStartSettings : public QObject
{
    Q_OBJECT

private slots:
    void unusableValuesNamedAtStart();
};

void TestStartSettings::unusableValuesNamedAtStart()
{
    ScriptedInteraction ui;
    Korisnik = new TKorisnik;
    TestDb db;
    db.connection().disconnect();
    {
        QSettings s(db.connectionsFile(), QSettings::IniFormat);
        s.beginGroup("T_QUOZ");
        s.setValue("SQLDialect", "abc");
        s.setValue("IsolationLevel", "Chaos");
        s.setValue("WaitOnLocks", "perhaps");
        s.setValue("ConnectTimeout", "2147483647");
        s.setValue("LockTimeout", "-3");
    }
    ui.onModal([](QDialog *d) {
        d->reject(); // the login is left: the start itself is what counts here
        return d->result();
    });
    QCOMPARE(runVesk(), 0);
    const QStringList warnings = ui.texts("warning");
    QCOMPARE(warnings.size(), 1);
    QCOMPARE(warnings.first(),
             QString("Neispravna podešavanja konekcije \"T_QUOZ\" u %1:\n"
                     "SQLDialect=abc: dozvoljeno je samo 3; koristi se SQLDialect=3.\n"
                     "IsolationLevel=Chaos: dozvoljeno je samo ReadCommitted; koristi se "
                     "IsolationLevel=ReadCommitted.\n"
                     "WaitOnLocks=perhaps: dozvoljeno je True ili False; koristi se WaitOnLocks=True.\n"
                     "ConnectTimeout=2147483647: dozvoljeno je 1 do 60 sekundi; koristi se "
                     "ConnectTimeout=60.\n"
                     "LockTimeout=-3: dozvoljeno je 0 do 600 sekundi; koristi se LockTimeout=0.")
                 .arg(db.connectionsFile()));
    // The program goes on with the values named, to its login.
    QCOMPARE(ui.texts("modal").size(), 1);
    QVERIFY(ui.texts("error").isEmpty());
    delete Korisnik;
    Korisnik = nullptr;
}

QTEST_MAIN(TestStartSettings)
#include "test_start_settings.moc"
