// No screen leaves a transaction open: each screen's save (and delete) is made to fail for real on a
// copy of the demo database, then the connection must hold no transaction, nothing may be written
// (read back on another connection) and the user sees the screen's message with the server's reason.
#include "OD_DM.h"
#include "OD_DmPretraga.h"
#include "OD_OtvaranjeBatcha.h"
#include "OD_PromenaStatusaBatcha.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "SetupPrava.h"
#include "programfixture.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "testsupport.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using dataset::DataSet;
using testsupport::TestDb;

namespace {
const QString kServerReason = "Nema mesta na disku (proba)";
const QString kRefused
    = "Dokument nije snimljen!! Greska u snimanju!! Proverite da li ste definisali obavezna polja!!";
const QString kNotSaved = "Dokument nije snimljen!! ";
const QString kRightsRefused = "Greska snimanja!! Greska snimanja!!";
// The duplicate-key cases need nothing of the database: the key is taken already.
const QString kNoFault = "create table PROBA_PRAZNO (ID integer)";

QString raiseWhen(const QString &table, const QString &event)
{
    return QString("create trigger PROBA_%1 for %2 before %1 as begin exception E_PROBA '%3'; end")
        .arg(event, table, kServerReason);
}

// Refuses the commit of the transaction that sees `condition` (no other transaction does).
QString refuseCommitWhen(const QString &condition)
{
    return QString("create trigger PROBA_COMMIT on transaction commit as begin if (exists(%1)) then "
                   "exception E_PROBA '%2'; end")
        .arg(condition, kServerReason);
}
} // namespace

class TestFailedWrites : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void screenWriteFails_data();
    void screenWriteFails();

private:
    void start(const QString &fault);
    // What the screen's write touches, as another workstation reads it.
    QString contents(const QString &screen);

    std::unique_ptr<testsupport::ProgramFixture> m_fx;
    TestDb *m_db = nullptr; // the fixture's database
    std::unique_ptr<ScriptedInteraction> m_ui;
    QPointer<QWidget> m_screen;
};

void TestFailedWrites::start(const QString &fault)
{
    auto o = testsupport::ProgramFixture::dataModuleOnly();
    o.mainWindow = true;
    // Before the program attaches: a connection takes the database's triggers when it attaches.
    o.prepare = [fault](TestDb &db) {
        db.exec("create exception E_PROBA 'proba'");
        db.exec(fault);
    };
    testsupport::startScreenTest(m_ui, m_fx, o);
    m_db = &m_fx->db();
}

void TestFailedWrites::cleanup()
{
    delete m_screen;
    m_db = nullptr;
    testsupport::finishScreenTest(m_ui, m_fx);
}

QString TestFailedWrites::contents(const QString &screen)
{
    if (screen == "rights editor")
        return m_db
            ->scalar("select list(ID || ':' || ID_ROLE || ':' || ID_FORME || ':' || PRAVO_SELECT || "
                     "PRAVO_INSERT || PRAVO_DELETE || PRAVO_UPDATE, ' ') "
                     "from (select * from TROLE_PRAVA order by ID)")
            .toString();
    return m_db
        ->scalar("select list(ID || ':' || coalesce(BROJ_BATCHA, '-') || ':' || coalesce(STATUS, '-') "
                 "|| ':' || coalesce(OPIS, '-'), ' ') from (select * from MG_ZG order by ID)")
        .toString();
}

void TestFailedWrites::screenWriteFails_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("fault");   // SQL that makes the server refuse
    QTest::addColumn<QString>("message"); // what the user sees ahead of the server's reason
    QTest::addColumn<bool>("reason");     // whether the server's own text follows

    // The new batch is saved with the note "Nov" (demo batch 1 holds ID 1).
    QTest::newRow("batch save: trigger raises")
        << "batch save" << raiseWhen("MG_ZG", "insert") << kRefused + "\n\n" << true;
    QTest::newRow("batch save: duplicate key") << "batch save duplicate" << kNoFault << kRefused << false;
    QTest::newRow("batch save: check constraint")
        << "batch save"
        << QString("alter table MG_ZG add constraint CHK_PROBA check (OPIS is null or OPIS <> 'Nov')")
        << kRefused << false;
    QTest::newRow("batch save: commit refused")
        << "batch save" << refuseCommitWhen("select 1 from MG_ZG where OPIS = 'Nov'") << kNotSaved << true;

    QTest::newRow("batch delete: trigger raises")
        << "batch delete" << raiseWhen("MG_ZG", "delete") << QString("Greska!! ") << true;
    QTest::newRow("batch delete: commit refused")
        << "batch delete"
        << refuseCommitWhen("select 1 from rdb$database where not exists(select 1 from MG_ZG where ID = 1)")
        << QString("Greska!! ") << true;

    // The status change sets batch 1 to 20 "Punjenje".
    QTest::newRow("status change: trigger raises")
        << "status change" << raiseWhen("MG_ZG", "update") << kRefused + "\n\n" << true;
    QTest::newRow("status change: check constraint")
        << "status change" << QString("alter table MG_ZG add constraint CHK_PROBA check (STATUS <> 20)")
        << kRefused << false;
    QTest::newRow("status change: commit refused")
        << "status change" << refuseCommitWhen("select 1 from MG_ZG where STATUS = 20") << kNotSaved << true;

    // The rights editor takes the select right of the first screen from role 1.
    QTest::newRow("rights editor: trigger raises")
        << "rights editor" << raiseWhen("TROLE_PRAVA", "update") << kRightsRefused + "\n\n" << true;
    QTest::newRow("rights editor: duplicate key")
        << "rights editor duplicate" << kNoFault << kRightsRefused << false;
    QTest::newRow("rights editor: commit refused")
        << "rights editor" << refuseCommitWhen("select 1 from TROLE_PRAVA where PRAVO_SELECT = 0")
        << QString("Greska snimanja!! ") << true;
}

void TestFailedWrites::screenWriteFails()
{
    QFETCH(QString, screen);
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QFETCH(bool, reason);
    const bool duplicate = screen.endsWith(" duplicate");
    if (duplicate)
        screen.chop(QString(" duplicate").size());
    start(fault);
    const QString before = contents(screen);

    if (screen == "batch save") {
        auto *f = createForm<TfmOtvaranjeBatcha>(fmGlavna);
        m_screen = f;
        f->PravoInsert = f->PravoUpdate = f->PravoDelete = true;
        f->btNoviDoc->click();
        f->cxBlend->setText("SAP1002");
        QTest::keyClick(f->cxBlend, Qt::Key_Return);
        QCOMPARE(f->cdsBatch.field("BLEND").asString(), QString("VA-02"));
        if (!f->cdsBatch.isEditing())
            f->cdsBatch.edit();
        f->cdsBatch.field("OPIS").setValue(QString("Nov"));
        if (duplicate)
            f->cdsBatch.field("ID").setValue(1);
        f->btSnimi->click();
        QVERIFY(f->btSnimi->isEnabled()); // the batch is still to be saved
        QVERIFY(f->cdsBatch.hasChanges());
    } else if (screen == "batch delete") {
        auto *f = createForm<TfmOtvaranjeBatcha>(fmGlavna);
        m_screen = f;
        f->PravoInsert = f->PravoUpdate = f->PravoDelete = true;
        f->cxButton2->click();
        QCOMPARE(f->cdsZaglavlje.recordCount(), 1);
        f->Obrisi1->trigger();
    } else if (screen == "status change") {
        auto *s = createForm<TfmPromenaStatusaBatcha>(fmGlavna);
        s->PravoInsert = s->PravoUpdate = s->PravoDelete = true; // the opener's rights
        m_screen = s;
        QSignalSpy done(s, &QDialog::finished);
        QCOMPARE(int(s->panels().size()), 1);
        QComboBox *status = s->panels()[0].cxStatus;
        const int i20 = status->findData(20);
        status->setCurrentIndex(i20);
        emit status->activated(i20);
        QCOMPARE(s->cdsAktivniBatchevi.field("STATUS").asInt(), 20);
        s->btSnimi->click();
        QCOMPARE(done.count(), 0); // the screen stays open with the change
        QVERIFY(s->cdsAktivniBatchevi.hasChanges());
    } else if (screen == "rights editor") {
        DataSet &role = DM_OD->cdsProveraRole;
        role.setParam("username", QString("admin"));
        role.setParam("password", m_db->scalar("select LOZINKA from TBLRADNICI where SIFRA_RADNIKA = 1"));
        role.setParam("softver", fmGlavna->Softver);
        role.open();
        auto *f = new TfrmSetupPrava;
        m_screen = f;
        f->show();
        f->lcbRole->setCurrentIndex(f->lcbRole->findText("ADMIN"));
        f->btnPregled->click();
        DataSet &p = f->cdsPrava;
        QVERIFY(p.recordCount() > 1);
        if (duplicate) {
            const int taken = p.field("ID").asInt();
            f->btnDodaj->click();
            p.field("ID").setValue(taken);
            p.field("ID_FORME").setValue(5);
            p.field("PRAVO_SELECT").setValue(0);
        } else {
            p.first();
            p.edit();
            p.field("PRAVO_SELECT").setValue(0);
            p.post();
        }
        f->btnSnimiPrava->click();
        QVERIFY(p.hasChanges()); // pending still, though the button goes off as after every save
    } else {
        QFAIL("unknown screen");
    }

    const QStringList shown = m_ui->texts();
    QCOMPARE(shown.size(), 1);
    if (reason) {
        QVERIFY2(shown.first().startsWith(message), qPrintable(shown.first()));
        QVERIFY2(shown.first().contains(kServerReason), qPrintable(shown.first()));
    } else {
        QCOMPARE(shown.first(), message);
    }
    QVERIFY(!DM_OD->SC_OD.inTransaction());
    QCOMPARE(contents(screen), before);
}

QTEST_MAIN(TestFailedWrites)
#include "test_failed_writes.moc"
