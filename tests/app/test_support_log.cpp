// A workstation's session as support reads it back from its log: the start, a refused login and a
// login, the pink pop-up, a refused save, a print without a printer, the server lost and back, a
// scale that gave no weight, the statements' timings, the logout and the end; no password anywhere.
#include "Interaction.h"
#include "OD_DM.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "PrintReport.h"
#include "QEL_password.h"
#include "fmMessageRed.h"
#include "dbaccess/supportlog.h"
#include "privateserver.h"
#include "reports/report.h"
#include "scriptedinteraction.h"
#include "testsupport.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using testsupport::PrivateServer;

namespace {

// The two differ only in their last character and neither contains the other, so the search for
// each at the end of the test is a separate check.
const QString kUserPassword = "Duvan#Virginia26";
const QString kWrongPassword = "Duvan#Virginia25";

// A workstation with no printer installed.
class NoPrinters : public reports::PrinterSystem
{
public:
    // The object registers itself for its own lifetime, so it has to stay in scope for the whole
    // program run; the destructor sets the printer system back to null.
    NoPrinters() { reports::setPrinterSystem(this); }
    ~NoPrinters() override { reports::setPrinterSystem(nullptr); }
    QStringList printerNames() const override { return {}; }
    QString defaultPrinterName() const override { return {}; }
};

// Selecting everything first makes the typed text replace what the box holds, so a second password
// is not appended to the refused one.
void typeInto(QLineEdit *e, const QString &text)
{
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
}

} // namespace

class TestSupportLogSession : public QObject
{
    Q_OBJECT

private slots:
    void session();
};

// Runs in three stages: prepare a private server, its database and the settings; run the program
// with a scripted login and a hook that provokes the failures; then read the finished log file and
// look up one line for each event.
void TestSupportLogSession::session()
{
    QTemporaryDir dir;
    // Set before the program runs, so that the log lands in the temporary directory; the path is
    // compared below.
    qputenv("XDG_STATE_HOME", (dir.path() + "/state").toUtf8());
    PrivateServer srv(dir.path() + "/server");
    try {
        srv.start();
    } catch (const std::exception &e) {
        QFAIL(qPrintable(QString("no Firebird server for the test: %1").arg(e.what())));
    }
    const QString file = srv.dataDir() + "/demo.fdb";
    QVERIFY(QFile::copy(testsupport::templateDatabase(), file));
    const dbaccess::ConnectionConfig cfg = srv.config(file);
    // Every string contains the empty one, so an empty password would fail the search at the end
    // whatever the log held.
    QVERIFY(!cfg.password.isEmpty());
    {
        dbaccess::Connection admin;
        admin.connect(cfg);
        admin.execute("create exception E_PROBA 'proba'");
        // Refuses each update of MG_ZG while reads still work, so the hook can open and edit the
        // batch and only the save fails. The text in quotes is looked for again in the save's log
        // line.
        admin.execute("create trigger PROBA_MG_ZG for MG_ZG before update as begin "
                      "exception E_PROBA 'Batch je zakljucan (proba)'; end");
        admin.startTransaction();
        dbaccess::Query q(admin, "update TBLRADNICI set LOZINKA = :p where KORISNICKO_IME = 'admin'");
        q.setParam("p", kUserPassword);
        q.exec();
        admin.commit();
    }
    const QString ini = dir.filePath("connections.ini");
    // A copy takes the new name; cfg itself stays as it was for the database path and password
    // compared later.
    dbaccess::ConnectionConfig saved = cfg;
    saved.name = "T_QUOZ";
    dbaccess::ConnectionConfig::save(saved, ini);
    {
        // The inner block ends the QSettings object, which writes the setting to the file before
        // the program is started with it.
        QSettings s(ini, QSettings::IniFormat);
        s.setValue("Log/StatementTimings", "True");
    }
    qputenv("VESK_CONNECTIONS", ini.toUtf8());
    RadniDir = testsupport::sourceDir() + "/templates";

    ScriptedInteraction ui;
    ui.answerNo();
    NoPrinters noPrinters;
    Korisnik = new TKorisnik;
    // Wrong and right password go into the same open dialog, the user name only once, which gives
    // a refused login followed by a login in one session.
    ui.onModal([](QDialog *d) {
        auto *f = qobject_cast<TfrmPassword *>(d);
        typeInto(f->edtKorisnik, "admin");
        QTest::keyClick(f->edtKorisnik, Qt::Key_Return);
        typeInto(f->edtPassword, kWrongPassword);
        QTest::keyClick(f->edtPassword, Qt::Key_Return);
        typeInto(f->edtPassword, kUserPassword);
        QTest::keyClick(f->edtPassword, Qt::Key_Return);
        return f->result();
    });
    bool ran = false;
    // Each step that goes wrong returns its own number, from 2 for a window that did not become
    // active to 7 for a scale that gave a weight, so a failed comparison of rc tells which step it
    // was.
    startupHook = [&] {
        ran = true;
        // A screen the user works in.
        QWidget screen;
        // This title is expected in the fourth field of the lines logged below, which is why the
        // window must be active before the first error is provoked.
        screen.setWindowTitle("Otvaranje batch-a");
        screen.show();
        QApplication::setActiveWindow(&screen);
        if (!QTest::qWaitForWindowActive(&screen))
            return 2;
        // An error shown in the pink pop-up.
        PrikaziPoruku("Greska!! Bala NIJE obrisana!!", kRefusalColour);
        // A save the server refuses.
        dataset::DataSet cds;
        cds.setConnection(&DM_OD->SC_OD);
        cds.setSql("select * from MG_ZG order by ID");
        cds.setKeyFields("ID");
        cds.open();
        cds.edit();
        cds.field("OPIS").setValue("izmena");
        cds.post();
        dataset::Provider dsp("MG_ZG");
        // The trigger raises on the update, and 1 is the result expected for that refusal;
        // anything else ends the hook with 3.
        if (SnimiPodatke(dsp, cds) != 1)
            return 3;
        // A print on a workstation without a printer (the PDF offered instead is declined).
        PrintJob job{"Blend.fr3"};
        job.output = PrintJob::Output::Printer;
        job.printDialog = false;
        if (printReport(job, &screen))
            return 4;
        // The server goes away and comes back.
        srv.kill();
        // The query must throw with the server killed; getting past open() means the loss went
        // unnoticed.
        try {
            dbaccess::Query q(DM_OD->SC_OD, "select count(*) from MG_ZG");
            q.open();
            return 5;
        } catch (const dbaccess::DbError &e) {
            PrikaziPoruku(e.text(), kRefusalColour);
        }
        srv.start();
        // The same connection object is used again with no reconnect here, so the query has to get
        // the session back by itself.
        dbaccess::Query again(DM_OD->SC_OD, "select count(*) from MG_ZG");
        again.open();
        if (!again.next())
            return 6;
        // The scale gives no weight.
        setScaleReader([]() -> double { throw std::runtime_error("port /dev/ttyUSB7 ne postoji"); });
        // The reader's exception must not come out of the call; it has to turn into -1.
        if (ProcitajTezinu() != -1)
            return 7;
        return 0;
    };
    const int rc = runVesk();
    // The hook holds references to locals of this function, so it is cleared before they go out of
    // scope.
    startupHook = nullptr;
    setScaleReader({});
    delete Korisnik;
    Korisnik = nullptr;
    QCOMPARE(rc, 0);
    QVERIFY(ran);
    QVERIFY(ui.problems().isEmpty());

    QFile f(supportlog::filePath());
    QCOMPARE(supportlog::filePath(), dir.path() + "/state/vesk/vesk.log");
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(f.readAll());
    // Skipping empty parts drops the piece after the last line break, which would fail the check
    // for six fields.
    const QStringList lines = log.split('\n', Qt::SkipEmptyParts);
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    // kind -> the lines of that kind
    QMultiHash<QString, QStringList> byKind;
    for (const QString &line : lines) {
        const QStringList fields = line.split('\t');
        // A tab or line break let through from a message would change this count. The fields used
        // below are host 1, user 2, screen 3, kind 4 and text 5.
        QCOMPARE(fields.size(), 6);
        QCOMPARE(fields[1], QString::fromLocal8Bit(host));
        byKind.insert(fields[4], fields);
    }
    // Gives an empty list when nothing matches, so each result is checked for emptiness before it
    // is indexed.
    auto one = [&](const QString &kind, const QString &part) -> QStringList {
        for (const QStringList &l : byKind.values(kind))
            if (l[5].contains(part))
                return l;
        return {};
    };
    const QStringList start = one(supportlog::kStart, "Vesk " + supportlog::version() + ", baza " + cfg.database);
    QVERIFY2(!start.isEmpty(), qPrintable(log));
    // Nobody is logged in yet at the start, so the user field holds a dash; the end line, after
    // the logout, has it too.
    QCOMPARE(start[2], QString("-"));
    const QStringList refused = one(supportlog::kLoginRefused, "admin");
    QVERIFY2(!refused.isEmpty(), qPrintable(log));
    const QStringList login = one(supportlog::kLogin, "admin");
    QVERIFY2(!login.isEmpty(), qPrintable(log));
    QCOMPARE(login[2], QString("admin"));
    const QStringList popup = one(supportlog::kMessage, "Greska!! Bala NIJE obrisana!!");
    QVERIFY2(!popup.isEmpty(), qPrintable(log));
    QCOMPARE(popup[2], QString("admin"));
    QCOMPARE(popup[3], QString("Otvaranje batch-a"));
    const QStringList save = one(supportlog::kSaveFailed, "Dokument nije snimljen!!");
    QVERIFY2(!save.isEmpty(), qPrintable(log));
    QVERIFY(save[5].contains("Batch je zakljucan (proba)"));
    QCOMPARE(save[3], QString("Otvaranje batch-a"));
    const QStringList print = one(supportlog::kPrintFailed, "Blend.fr3: Nijedan štampač nije instaliran");
    QVERIFY2(!print.isEmpty(), qPrintable(log));
    QCOMPARE(print[3], QString("Otvaranje batch-a"));
    const QStringList lost = one(supportlog::kServerLost, cfg.database);
    QVERIFY2(!lost.isEmpty(), qPrintable(log));
    QVERIFY(!one(supportlog::kMessage, dbaccess::kConnectionLost).isEmpty());
    QVERIFY2(!one(supportlog::kServerBack, cfg.database).isEmpty(), qPrintable(log));
    const QStringList scale = one(supportlog::kScale, "Proverite da li je ispravno definisan komunikacioni port");
    QVERIFY2(!scale.isEmpty(), qPrintable(log));
    QCOMPARE(scale[3], QString("Otvaranje batch-a"));
    // The timings setting: the login's statement with its time, the parameters not their values.
    const QStringList timing = one(supportlog::kStatement, "from TBLRADNICI where KORISNICKO_IME = :korisnik");
    QVERIFY2(!timing.isEmpty(), qPrintable(log));
    QVERIFY(QRegularExpression("^\\d+ ms").match(timing[5]).hasMatch());
    // value(2) gives an empty string for a missing line, so a logout that was not logged fails the
    // comparison instead of being indexed out of range.
    QCOMPARE(one(supportlog::kLogout, "admin").value(2), QString("admin"));
    const QStringList end = one(supportlog::kEnd, "Vesk " + supportlog::version());
    QVERIFY2(!end.isEmpty(), qPrintable(log));
    QCOMPARE(end[2], QString("-"));
    // The order of a session: start first, end last.
    QCOMPARE(lines.first().split('\t')[4], supportlog::kStart);
    QCOMPARE(lines.last().split('\t')[4], supportlog::kEnd);
    // No password of the session anywhere: the user's, the one mistyped, the database account's.
    for (const QString &secret : {kUserPassword, kWrongPassword, cfg.password, srv.sysdbaPassword()})
        QVERIFY2(!log.contains(secret), qPrintable(secret));
    srv.stop();
}

QTEST_MAIN(TestSupportLogSession)
#include "test_support_log.moc"
