// The login form and the start-up around it, offscreen on the demo database.
#include "OD_DM.h"
#include "OD_glavna.h"
#include "OD_OsnovnaPrazna.h"
#include "Od_funkcije.h"
#include "QEL_password.h"
#include "fmMessageRed.h"
#include "scriptedinteraction.h"
#include "testsupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSysInfo>
#include <QTest>

using testsupport::TestDb;

// Plays the user at the login form with simulated keys, and starts the whole program through
// runVesk, with a fresh database for each test. init sets a known password and makes the globals
// Korisnik and DM_OD; a good login fills Korisnik, which later steps go by. The two start-up tests
// first drop DM_OD, script the modal login through m_ui, and use startupHook to see whether the
// program got past it. cleanup deletes the globals, whichever of them a test has made.
class TestLogin : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void looks();
    void keyboardFlow();
    void check_data();
    void check();
    void startupAcceptsAndLoadsRole();
    void escEndsTheProgram();
    void twoRoleRowsTakeTheFirst();

private:
    void typeInto(QLineEdit *e, const QString &text);
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<ScriptedInteraction> m_ui;
};

void TestLogin::init()
{
    m_db = std::make_unique<TestDb>();
    // Worker 1 is the one who logs in as "admin"; check() expects this number back in Korisnik.
    m_db->exec("update TBLRADNICI set LOZINKA = 'tajna' where SIFRA_RADNIKA = 1");
    m_ui = std::make_unique<ScriptedInteraction>();
    Korisnik = new TKorisnik;
    DM_OD = new TDM_OD;
    DM_OD->load(m_db->config());
}

void TestLogin::cleanup()
{
    // Runs after a failed test too. fmGlavna is null unless a test reached the main window, and
    // deleting null does nothing. The window goes before the data module, and the database goes
    // last because DM_OD was loaded from its settings.
    delete fmGlavna;
    fmGlavna = nullptr;
    delete DM_OD;
    DM_OD = nullptr;
    delete Korisnik;
    Korisnik = nullptr;
    // The hooks hold references to locals of the test function, so none may stay behind after it.
    startupHook = nullptr;
    m_ui.reset();
    m_db.reset();
}

void TestLogin::typeInto(QLineEdit *e, const QString &text)
{
    e->setFocus();
    QTest::keyClicks(e, text);
}

void TestLogin::looks()
{
    TfrmPassword f;
    QCOMPARE(f.windowTitle(), QString("Prijava"));
    QVERIFY(f.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(f.edtKorisnik->maxLength(), 20);
    QCOMPARE(f.edtPassword->maxLength(), 20);
    QCOMPARE(f.edtPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(f.lblKorisnik->text(), QString("Korisnicko ime"));
    QCOMPARE(f.lblLozinka->text(), QString("Lozinka"));
    // Shaped by the picture: the corners are outside the window.
    QVERIFY(!f.mask().isEmpty());
    QVERIFY(!f.mask().contains(QPoint(1, 1)));
    QVERIFY(f.mask().contains(f.rect().center()));
}

void TestLogin::keyboardFlow()
{
    TfrmPassword f;
    f.show();
    // Without an active window QApplication::focusWidget() is null, and the focus checks below
    // would fail whatever the form did.
    QApplication::setActiveWindow(&f);
    QVERIFY(QTest::qWaitForWindowActive(&f));
    QCOMPARE(QApplication::focusWidget(), f.edtKorisnik);
    // Enter in an empty user name does nothing.
    QTest::keyClick(f.edtKorisnik, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), f.edtKorisnik);
    QTest::keyClicks(f.edtKorisnik, "admin");
    QTest::keyClick(f.edtKorisnik, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), f.edtPassword);
    // Enter in an empty password does nothing; Esc goes back to the user name.
    QTest::keyClick(f.edtPassword, Qt::Key_Return);
    // A password check would have left a message here, so none was made.
    QVERIFY(m_ui->calls().empty());
    QVERIFY(f.isVisible());
    QTest::keyClick(f.edtPassword, Qt::Key_Escape);
    QCOMPARE(QApplication::focusWidget(), f.edtKorisnik);
    QVERIFY(!f.cancelled());
    // Esc in the user name cancels.
    QTest::keyClick(f.edtKorisnik, Qt::Key_Escape);
    QVERIFY(f.cancelled());
    // A QDialog's result is 0, the value of Rejected, from the start, so it is cancelled() above
    // that proves the Esc took effect.
    QCOMPARE(f.result(), int(QDialog::Rejected));
}

void TestLogin::check_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message"); // empty: logged in
    QTest::newRow("right") << "admin" << "tajna" << "";
    // Differs from the right password by the capital T alone: case counts.
    QTest::newRow("wrong password") << "admin" << "Tajna" << "Podaci nisu uneti ispravno !!! Proverite lozinku!!";
    // SQL takes strings that differ only in trailing blanks as equal, so a plain comparison on the
    // server would let this row in.
    QTest::newRow("trailing spaces") << "admin" << "tajna  " << "Podaci nisu uneti ispravno !!! Proverite lozinku!!";
    QTest::newRow("no such user") << "niko" << "tajna" << "Podaci nisu uneti ispravno !!! Proverite lozinku!!";
    // Pasted into the SQL text, these quotes would turn the condition into one that is true; the
    // refusal shows that they count as plain characters.
    QTest::newRow("quote in the name") << "admin' or '1'='1" << "x' or '1'='1"
                                       << "Podaci nisu uneti ispravno !!! Proverite lozinku!!";
}

void TestLogin::check()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, message);
    TfrmPassword f;
    f.show();
    typeInto(f.edtKorisnik, user);
    QTest::keyClick(f.edtKorisnik, Qt::Key_Return);
    typeInto(f.edtPassword, password);
    QTest::keyClick(f.edtPassword, Qt::Key_Return);
    if (message.isEmpty()) {
        QVERIFY(m_ui->calls().empty());
        // Accepted is 1 and a new dialog holds 0, so this value can only come from the login.
        QCOMPARE(f.result(), int(QDialog::Accepted));
        QCOMPARE(Korisnik->SifraRadnika, 1);
        QCOMPARE(Korisnik->Radnik, QString("Administrator"));
        QCOMPARE(Korisnik->IdDefMg, 10);
        QVERIFY(DM_OD->cdsRadnik.isActive());
        QCOMPARE(DM_OD->cdsRadnik.recordCount(), 1);
        QCOMPARE(DM_OD->cdsRadnik.field("KORISNICKO_IME").asString(), QString("admin"));
        // From now on the history of changes names this worker and workstation for the program's writes.
        DM_OD->SC_OD.execute("update OD_SMENE set NAZIV = 'Prva smena 06-14' where ID = 'I'");
        dbaccess::Query h(DM_OD->SC_OD, "select SIFRA_RADNIKA, KORISNIK, RADNA_STANICA from VESK_ISTORIJA "
                                        "where TABELA = 'OD_SMENE'");
        h.open();
        QVERIFY(h.next());
        QCOMPARE(h.value(0).toInt(), 1);
        QCOMPARE(h.value(1).toString(), QString("admin"));
        QCOMPARE(h.value(2).toString(), QSysInfo::machineHostName());
        // One changed row, one row of history.
        QVERIFY(!h.next());
    } else {
        // The whole list is compared, so a second message would fail as well.
        QCOMPARE(m_ui->texts(), QStringList{message});
        QVERIFY(f.isVisible());
        // A refusal leaves both fields as typed. The cut at 20 follows the fields' maxLength; the
        // longest text in the table has 16 characters and stays whole.
        QCOMPARE(f.edtKorisnik->text(), user.left(20));
        QCOMPARE(f.edtPassword->text(), password.left(20));
        QCOMPARE(Korisnik->SifraRadnika, 0);
    }
}

void TestLogin::startupAcceptsAndLoadsRole()
{
    delete DM_OD; // start-up makes its own
    DM_OD = nullptr;
    // Set before runVesk, which shows the login modally and does not return until it is over. The
    // script gives back the form's own result, not a fixed Accepted, so a refused login cannot
    // pass for a good one.
    m_ui->onModal([this](QDialog *d) {
        auto *f = qobject_cast<TfrmPassword *>(d);
        typeInto(f->edtKorisnik, "admin");
        QTest::keyClick(f->edtKorisnik, Qt::Key_Return);
        typeInto(f->edtPassword, "tajna");
        QTest::keyClick(f->edtPassword, Qt::Key_Return);
        return f->result();
    });
    bool ran = false;
    // On failure QVERIFY and QCOMPARE leave with a plain return, which a lambda returning int
    // cannot contain, so the checks sit in an inner void lambda. After a failed check the hook
    // still returns 0 and the program ends.
    startupHook = [&] {
        ran = true;
        // After the login: the main window shown, the role loaded, the program-wide forms made.
        [&] {
            QVERIFY(fmGlavna->isVisible());
            QVERIFY(DM_OD->cdsProveraRole.isActive());
            QCOMPARE(DM_OD->cdsProveraRole.field("ID_ROLE").asInt(), 1);
            QCOMPARE(DM_OD->cdsProveraRole.field("SOFTVER").asString(), QString("VESK"));
            QVERIFY(fmOsnovnaPrazna && fmOsnovna_prazna && ShowMyMessageRed && ShowMyMessageYellow);
            QVERIFY(!fmOsnovnaPrazna->isVisible());
        }();
        return 0;
    };
    QCOMPARE(runVesk(), 0);
    QVERIFY(ran);
}

void TestLogin::escEndsTheProgram()
{
    delete DM_OD;
    DM_OD = nullptr;
    m_ui->onModal([](QDialog *d) {
        auto *f = qobject_cast<TfrmPassword *>(d);
        QTest::keyClick(f->edtKorisnik, Qt::Key_Escape);
        return f->result();
    });
    bool ran = false;
    startupHook = [&] {
        ran = true;
        return 0;
    };
    QCOMPARE(runVesk(), 0);
    // runVesk returns 0 after a login and after a cancel alike; only the hook tells the two apart.
    QVERIFY(!ran);
    QVERIFY(!fmGlavna);
}

void TestLogin::twoRoleRowsTakeTheFirst()
{
    m_db->exec("insert into TROLE (ID, SOFTVER, NAZIV) values (50, 'VESK', 'DRUGA')");
    // Worker 1 already has role 1 for this software, as the start-up test shows, so there are now
    // two rows to choose from.
    m_db->exec("insert into TROLE_RADNIK (ID, SIFRA_RADNIKA, ID_ROLE, SOFTVER) values (5000, 1, 50, 'VESK')");
    TfrmPassword f;
    f.show();
    typeInto(f.edtKorisnik, "admin");
    QTest::keyClick(f.edtKorisnik, Qt::Key_Return);
    typeInto(f.edtPassword, "tajna");
    QTest::keyClick(f.edtPassword, Qt::Key_Return);
    // Made by hand, as runVesk is not used here, and only after the login has filled Korisnik. It
    // is stored in the global so that cleanup deletes it.
    fmGlavna = new TfmGlavna;
    fmGlavna->show();
    QCOMPARE(DM_OD->cdsProveraRole.field("ID_ROLE").asInt(), 1);
}

QTEST_MAIN(TestLogin)
#include "test_login.moc"
