// Start-up pieces of the shell: the data module's lists, the main menu and an unreachable database.
#include "OD_DM.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "ProcessingCodes.h"
#include "scriptedinteraction.h"
#include "testsupport.h"
#include "VeskScreens.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <functional>

using testsupport::TestDb;

// Tests that need a database make their own TestDb and load DM_OD from it; the menu layout tests
// build fmGlavna without either. The globals Korisnik, DM_OD and fmGlavna are shared with the
// program code, so init() and cleanup() bracket each test function and each data row with a fresh
// state.
class TestShellStart : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first init(). The factories it installs stay in place for the whole
    // run, so a test that swaps one has to put it back.
    void initTestCase() { installVeskScreens(); }
    void init();
    void cleanup();
    void dataModuleLists();
    void internalClassesFollowFirstTypeForProcessing();
    void menuCaptionsOrderAndShortcuts();
    void menuAsTheProgramHasIt();
    void menuRights_data();
    void menuRights();
    void unreachableDatabase();
    void secondProgramOnTheSameFile();
    void codes();

private:
    // Records the messages and answers the dialogs of one test. It is renewed by init(), so counts
    // such as "one error" do not include texts from the test before.
    std::unique_ptr<ScriptedInteraction> m_ui;
};

// Creates just what every test needs. DM_OD and fmGlavna stay null here, because the tests differ
// in whether and in which order they build them.
void TestShellStart::init()
{
    m_ui = std::make_unique<ScriptedInteraction>();
    Korisnik = new TKorisnik;
}

// Qt Test calls this even when a check has failed and left the test function early, so the globals
// are freed here and not at the end of the tests. Deleting a null pointer does nothing, which
// covers tests that never built a window or data module. The pointers are nulled so that the next
// test does not see a dead object; unreachableDatabase() even checks fmGlavna for null.
void TestShellStart::cleanup()
{
    delete fmGlavna;
    fmGlavna = nullptr;
    delete DM_OD;
    DM_OD = nullptr;
    delete Korisnik;
    Korisnik = nullptr;
    m_ui.reset();
}

// Loads the data module against a fresh database and checks which lists are open afterwards, then
// samples the contents of a few of them.
void TestShellStart::dataModuleLists()
{
    TestDb db;
    DM_OD = new TDM_OD;
    DM_OD->load(db.config());
    QVERIFY(DM_OD->SC_OD.isConnected());
    // Everything the creation handler opens, and nothing it leaves to the screens.
    for (dataset::DataSet *ds : {&DM_OD->cdsSystemOD, &DM_OD->cdsMagacin, &DM_OD->cdsLokacija,
                                 &DM_OD->cdsStatusBatcha, &DM_OD->cdsStatusBale, &DM_OD->cdsStatusKutije,
                                 &DM_OD->cdsPoreklo, &DM_OD->cdsOznakaBlenda, &DM_OD->qAktivnaSorta,
                                 &DM_OD->cdsIntKlasa})
        QVERIFY2(ds->isActive(), qPrintable(ds->objectName()));
    // These must still be closed after load(). A list moved from one group to the other changes
    // what a screen finds when it starts, so both groups are pinned.
    for (dataset::DataSet *ds : {&DM_OD->cdsTipDuvana, &DM_OD->cdspodsorta, &DM_OD->cdsEtiketa,
                                 &DM_OD->cdsProveraSelect, &DM_OD->cdsPrava})
        QVERIFY2(!ds->isActive(), qPrintable(ds->objectName()));
    // Exactly one settings row is expected: a second one would fail here just as an empty table
    // would.
    QCOMPARE(DM_OD->cdsSystemOD.recordCount(), 1);
    QVERIFY(DM_OD->cdsSystemOD.findField("START_RADNI_DAN").isValid());
    // Statuses split by kind.
    for (int i = 0; i < DM_OD->cdsStatusBatcha.recordCount(); ++i)
        QCOMPARE(DM_OD->cdsStatusBatcha.value(i, "TIP").toInt(), 1);
    for (int i = 0; i < DM_OD->cdsStatusKutije.recordCount(); ++i)
        QCOMPARE(DM_OD->cdsStatusKutije.value(i, "TIP").toInt(), 3);
    // The loop over the batch statuses passes without a single check when the list is empty, so
    // the list must also be shown to have rows.
    QVERIFY(DM_OD->cdsStatusBatcha.recordCount() > 0);
    // Internal classes ordered by mark, with their two columns.
    QCOMPARE(DM_OD->cdsIntKlasa.fieldNames(), (QStringList{"MAGACINID", "OZNAKA"}));
    // Guards the order check below, since an empty list would count as sorted.
    QVERIFY(DM_OD->cdsIntKlasa.recordCount() > 0);
    QStringList marks;
    for (int i = 0; i < DM_OD->cdsIntKlasa.recordCount(); ++i)
        marks << DM_OD->cdsIntKlasa.value(i, "OZNAKA").toString();
    // QStringList::sort() compares case-sensitively by character code, so the order that comes
    // from the database has to agree with that and not with a language's own collation.
    QStringList sorted = marks;
    sorted.sort();
    QCOMPARE(marks, sorted);
    // Generators of the batch tables give fresh keys.
    const int a = DM_OD->SP_ID_ZG();
    // The second call must give a higher number than the first, which shows that the generator
    // advances and does not merely read its current value.
    QVERIFY(DM_OD->SP_ID_ZG() > a);
    QVERIFY(DM_OD->SP_ID_STAV() > 0);
}

// Leaves two types marked for processing, each with one internal class of its own, so the classes
// that load() brings in tell which type was used: 9001 belongs to 1001 and 9002 to 1002.
void TestShellStart::internalClassesFollowFirstTypeForProcessing()
{
    TestDb db;
    // A second type marked for processing whose classes must not show up: the first row wins.
    db.exec("update TSISTEMSORTA set VAZECANAOBRADI = 0");
    // The update before this has cleared the mark on all existing types, so the two rows inserted
    // here are the sole candidates.
    db.exec("insert into TSISTEMSORTA (SORTAID, IMESORTE, VAZECASORTA, VAZECANAOBRADI) values (1001, 'PRVA', 1, 1)");
    db.exec("insert into TSISTEMSORTA (SORTAID, IMESORTE, VAZECASORTA, VAZECANAOBRADI) values (1002, 'DRUGA', 1, 1)");
    db.exec("insert into TSISTEMMAGACIN (MAGACINID, OZNAKA, SORTAID) values (9001, 'ZZ1', 1001)");
    db.exec("insert into TSISTEMMAGACIN (MAGACINID, OZNAKA, SORTAID) values (9002, 'ZZ2', 1002)");
    // The query has no order by, so which of the two rows comes first is up to the engine. Asking
    // the database avoids assuming 1001, and the expected class below is derived from the answer.
    const int first = db.scalar("select first 1 SORTAID from TSISTEMSORTA where VAZECANAOBRADI = 1").toInt();
    // Loaded after the inserts, because the class list is filled during load().
    DM_OD = new TDM_OD;
    DM_OD->load(db.config());
    // Two rows here would mean that the classes of both marked types were taken.
    QCOMPARE(DM_OD->cdsIntKlasa.recordCount(), 1);
    QCOMPARE(DM_OD->cdsIntKlasa.value(0, "MAGACINID").toInt(), first == 1001 ? 9001 : 9002);
}

void TestShellStart::menuCaptionsOrderAndShortcuts()
{
    // The window is built with DM_OD still null, so the constructor has to manage without a data
    // module.
    fmGlavna = new TfmGlavna;
    QCOMPARE(fmGlavna->windowTitle(), QString("Vesk - tobacco processing"));
    QCOMPARE(fmGlavna->Softver, QString("VESK"));
    QVERIFY(fmGlavna->mdiArea());
    // The order of this list matters beyond the caption check: the menus are picked out of it by
    // position below, 0 for the first caption up to 4 for the last.
    const QList<QAction *> top = fmGlavna->menuBar()->actions();
    QStringList topCaptions;
    for (QAction *a : top)
        topCaptions << a->text();
    // The blanks around the captions are part of the text and are compared too.
    QCOMPARE(topCaptions, (QStringList{"Definisanje podataka", "     Obrada     ", "     Laboratorija     ",
                                       "     Izvestaji     ", "     Ostalo     "}));
    // Flattens one menu level into strings: a separator becomes "-", a submenu its caption in
    // brackets, anything else its plain text. Submenus are not entered, so their contents are
    // checked by separate calls.
    auto entries = [](QMenu *m) {
        QStringList out;
        for (QAction *a : m->actions())
            out << (a->isSeparator() ? QString("-") : a->menu() ? "[" + a->text() + "]" : a->text());
        return out;
    };
    QCOMPARE(entries(top[0]->menu()), (QStringList{"Parametri merenja", "Mesta uzorkovanja", "-",
                                                   "Grade - gotov proizvod", "Podsorte", "Interne klase", "Setup etikete bale",
                                                   "Kreiranje oznake blenda", "-", "Podesavanja"}));
    QCOMPARE(entries(top[1]->menu()), (QStringList{"Obrada - vaga RS1", "Obrada - presa RS2", "Picking", "-",
                                                   "Otvaranje batch-a", "Promena statusa batch-a", "-",
                                                   "Receptura blenda", "-", "Obrada duvana TP"}));
    QCOMPARE(entries(top[2]->menu()), (QStringList{"Evidencija vlage", "Nikotin i secer", "Ostatak rebra u listu",
                                                   "-", "Hearson - Mettler merenje vlage", "Strane primese",
                                                   "Vlaga prasine", "Degradacija lista", "-",
                                                   "Deblokiranje kutija"}));
    // The two bracketed submenus must come first, since the next two checks reach them as actions
    // 0 and 1 of this menu.
    QCOMPARE(entries(top[3]->menu()), (QStringList{"[Laboratorijski izvestaj]", "[Obrade]", "-", "Sledljivost",
                                                   "Pregled linije"}));
    QCOMPARE(entries(top[3]->menu()->actions()[0]->menu()),
             (QStringList{"Degradacija lista", "Ostatak rebra u listu", "Nikotin i secer u listu", "Hearson-Mettler",
                          "Pregled primesa za period", "Kontrolne karte"}));
    QCOMPARE(entries(top[3]->menu()->actions()[1]->menu()),
             (QStringList{"Ulaz u obradu", "Izlaz iz obrade", "-", "Reklasirane bale", "Vakumirane bale"}));
    QCOMPARE(entries(top[4]->menu()), (QStringList{"Izmena prava", "Istorija izmena"}));
    // Actions are looked up by their handler's name, not by caption or object name.
    QCOMPARE(fmGlavna->action("UlazUProizvodnjuClick")->shortcut(), QKeySequence("F4"));
    QCOMPARE(fmGlavna->action("ObradaPressa2Click")->shortcut(), QKeySequence("F5"));
    QCOMPARE(fmGlavna->action("SetupParametriClick")->toolTip(), QString("Parametri merenja"));
    // Every entry has its own handler.
    QSet<QString> handlers;
    // The set drops duplicates, so two entries sharing a handler would leave it smaller than the
    // entry list; the check inside the loop also proves that each handler leads to an action.
    for (const MenuEntry &e : TfmGlavna::menuEntries()) {
        QVERIFY(fmGlavna->action(e.handler));
        handlers.insert(e.handler);
    }
    QCOMPARE(handlers.size(), int(TfmGlavna::menuEntries().size()));
}

// The whole menu as the program has always built it: every menu's and action's object name, text,
// tool and status tip, key and its reach, and where the separators stand.
void TestShellStart::menuAsTheProgramHasIt()
{
    fmGlavna = new TfmGlavna;
    QStringList lines;
    // A std::function and not an auto lambda, because the body calls itself for submenus. Each
    // level adds two blanks to the indent, so an entry of a submenu starts with four blanks in the
    // expected list and one of a top menu with two.
    std::function<void(QMenu *, const QString &)> walk = [&](QMenu *m, const QString &indent) {
        lines << indent + "menu " + m->objectName() + " \"" + m->title() + "\"";
        for (QAction *a : m->actions()) {
            if (a->isSeparator())
                lines << indent + "  -";
            else if (a->menu())
                walk(a->menu(), indent + "  ");
            else {
                QString line = indent + "  " + a->objectName() + " \"" + a->text() + "\"";
                // Tips are written out only when one of them differs from the text, so an expected
                // line without a tip part asserts that both equal the caption. QAction falls back
                // to the text for a missing tool tip but not for a missing status tip, so a
                // forgotten status tip shows up here.
                if (a->toolTip() != a->text() || a->statusTip() != a->text())
                    line += " tip \"" + a->toolTip() + "\" status \"" + a->statusTip() + "\"";
                // Just the application-wide context is told apart; any other one is written as
                // "(window)". F4 and F5 are expected to work application-wide.
                if (!a->shortcut().isEmpty())
                    line += " key " + a->shortcut().toString()
                        + (a->shortcutContext() == Qt::ApplicationShortcut ? " (application)" : " (window)");
                lines << line;
            }
        }
    };
    for (QAction *top : fmGlavna->menuBar()->actions())
        walk(top->menu(), "");
    const QStringList expected{
        "menu Definisanje podataka \"Definisanje podataka\"",
        "  SetupParametri \"Parametri merenja\"",
        "  MestaUzorkovanja \"Mesta uzorkovanja\"",
        "  -",
        "  KlaseDuvana \"Grade - gotov proizvod\"",
        "  Podsorte \"Podsorte\"",
        "  InterneKlase \"Interne klase\"",
        "  DefinisanjeEtikete \"Setup etikete bale\"",
        "  dxBlend \"Kreiranje oznake blenda\"",
        "  -",
        "  dxBarLargeButton8 \"Podesavanja\"",
        "menu Obrada \"     Obrada     \"",
        "  UlazUProizvodnju \"Obrada - vaga RS1\" key F4 (application)",
        "  ObradaPressa2 \"Obrada - presa RS2\" key F5 (application)",
        "  dxBarLargeButton6 \"Picking\"",
        "  -",
        "  OtvaranjeBatcha \"Otvaranje batch-a\"",
        "  dxBarLargeButton4 \"Promena statusa batch-a\"",
        "  -",
        "  RecepturaBlenda \"Receptura blenda\"",
        "  -",
        "  Obrada_TP \"Obrada duvana TP\"",
        "menu Laboratorija \"     Laboratorija     \"",
        "  PracenjeVlage \"Evidencija vlage\"",
        "  NikotinSecer \"Nikotin i secer\"",
        "  RebroUStripsu \"Ostatak rebra u listu\"",
        "  -",
        "  dxBarButton2 \"Hearson - Mettler merenje vlage\"",
        "  StranePrimese \"Strane primese\"",
        "  VlagaPrasina \"Vlaga prasine\"",
        "  Degradacija \"Degradacija lista\"",
        "  -",
        "  dxBarLargeButton5 \"Deblokiranje kutija\"",
        "menu Izvestaji \"     Izvestaji     \"",
        "  menu Laboratorijski izvestaj \"Laboratorijski izvestaj\"",
        "    DegradacijaLista \"Degradacija lista\"",
        "    OstatakRebra \"Ostatak rebra u listu\"",
        "    NikotinSecerLista \"Nikotin i secer u listu\"",
        "    dxBarButton3 \"Hearson-Mettler\"",
        "    IzvPrimese \"Pregled primesa za period\"",
        "    KontrolneKarte \"Kontrolne karte\"",
        "  menu Obrade \"Obrade\"",
        "    dxBarLargeButton2 \"Ulaz u obradu\"",
        "    dxBarLargeButton3 \"Izlaz iz obrade\"",
        "    -",
        "    dxBarButton4 \"Reklasirane bale\"",
        "    dxBarButton5 \"Vakumirane bale\"",
        "  -",
        "  Sledljivost \"Sledljivost\"",
        "  PregledLinije \"Pregled linije\"",
        "menu Ostalo \"     Ostalo     \"",
        "  bbIzmenaPrava \"Izmena prava\"",
        "  bbIstorijaIzmena \"Istorija izmena\"",
    };
    // Comparing the lists as a whole catches a moved, added or missing line; on a mismatch Qt Test
    // names the first index that differs.
    QCOMPARE(lines, expected);
}

// Each row alters the rights, clicks one entry and says whether its screen may open. The rows pair
// up: the same rights value is tried on an ordinary screen and on the rights editor, which asks
// for more.
void TestShellStart::menuRights_data()
{
    QTest::addColumn<QString>("setup"); // SQL run on the demo database first, may be empty
    QTest::addColumn<QString>("handler");
    QTest::addColumn<bool>("opens");
    QTest::newRow("admin sees the batch screen") << "" << "OtvaranjeBatchaClick" << true;
    // Removes the rights of this one form for all roles, so a missing row has to count as a
    // refusal.
    QTest::newRow("no rights row") << "delete from TROLE_PRAVA where ID_FORME = (select ID from TROLE_NAZIV_FORME "
                                      "where NAZIV_FORME_PROGRAM = 'fmOtvaranjeBatcha')"
                                   << "OtvaranjeBatchaClick" << false;
    QTest::newRow("select 2 opens a screen") << "update TROLE_PRAVA set PRAVO_SELECT = 2" << "OtvaranjeBatchaClick"
                                             << true;
    // The same update as in the row before, yet here the entry must refuse: a value of 2 is enough
    // for the batch screen but not for the rights editor.
    QTest::newRow("select 2 not the rights editor") << "update TROLE_PRAVA set PRAVO_SELECT = 2"
                                                    << "bbIzmenaPravaClick" << false;
    QTest::newRow("select 1 rights editor") << "" << "bbIzmenaPravaClick" << true;
    // The rights rows stay as they are and only the software name of the role assignment changes,
    // so the refusal must come from the name no longer matching.
    QTest::newRow("role of another software") << "update TROLE_RADNIK set SOFTVER = 'DRUGI'"
                                              << "bbIzmenaPravaClick" << false;
    // With every rights row gone this entry still opens, which shows that it is not subject to the
    // rights check.
    QTest::newRow("no test on Podesavanja") << "delete from TROLE_PRAVA" << "dxBarLargeButton8Click" << true;
}

void TestShellStart::menuRights()
{
    QFETCH(QString, setup);
    QFETCH(QString, handler);
    QFETCH(bool, opens);
    TestDb db;
    // Has to run before load() and show(), which read the data that the SQL changes.
    if (!setup.isEmpty())
        db.exec(setup);
    fmGlavna = new TfmGlavna;
    DM_OD = new TDM_OD;
    DM_OD->load(db.config());
    // The role list as the main window's show handler opens it for the logged-in worker.
    DM_OD->cdsRadnik.setParam("USERNAME", QString("admin"));
    // The stored password value is read from worker 1 and passed on as it is, so the test does not
    // depend on how it is kept.
    DM_OD->cdsRadnik.setParam("LOZINKA", db.scalar("select LOZINKA from TBLRADNICI where SIFRA_RADNIKA = 1"));
    DM_OD->cdsRadnik.open();
    // Showing the window is what opens the role check list, so cdsRadnik must be open and filled
    // in before this.
    fmGlavna->show();
    QVERIFY(DM_OD->cdsProveraRole.isActive());
    // A stand-in screen under the entry's class name tells whether the entry opened it.
    const MenuEntry *entry = nullptr;
    // The pointer is used after the loop, so menuEntries() has to refer to a list that outlives
    // it.
    for (const MenuEntry &e : TfmGlavna::menuEntries())
        if (e.handler == handler)
            entry = &e;
    QVERIFY(entry);
    int created = 0;
    // The probe counts its calls through a reference to the local counter. It returns a plain
    // dialog owned by the window, so the entry's open mode can be tested without the real screen.
    const ScreenFactory real = replaceScreenFactory(entry->screenClass, [&created](TfmGlavna *owner) -> QWidget * {
        ++created;
        auto *d = new QDialog(owner);
        d->setObjectName("probe");
        return d;
    });
    // A modal screen would wait for the user, so its answer is scripted beforehand. Nothing is
    // scripted when a refusal is expected, as no screen should appear then.
    if (opens && entry->mode == OpenMode::Modal)
        m_ui->onModal([](QDialog *d) { d->reject(); return int(QDialog::Rejected); });
    fmGlavna->action(handler)->trigger();
    QCOMPARE(created, opens ? 1 : 0);
    // The refusal message must appear exactly when the screen does not open: a silent refusal
    // fails, and so does a message beside an opened screen.
    QCOMPARE(m_ui->saw("Nemate prava da vidite podatke!"), !opens);
    if (opens && entry->mode != OpenMode::Modal) {
        // Modal screens are left out of this part because they do not become windows of the MDI
        // area.
        QCOMPARE(fmGlavna->mdiArea()->subWindowList().size(), 1);
        // A second click gives a second, independent screen.
        fmGlavna->action(handler)->trigger();
        QCOMPARE(created, 2);
        QCOMPARE(fmGlavna->mdiArea()->subWindowList().size(), 2);
        if (entry->mode == OpenMode::MdiMaximized)
            QVERIFY(fmGlavna->mdiArea()->subWindowList().last()->isMaximized());
    }
    // The real factory goes back before the function returns, since the probe refers to a counter
    // that ends with it.
    replaceScreenFactory(entry->screenClass, real);
}

// Starts the program twice in this process with settings it cannot use and expects return code 1
// both times, with a message that names the file concerned.
void TestShellStart::unreachableDatabase()
{
    QTemporaryDir dir;
    dbaccess::ConnectionConfig c;
    c.name = "T_QUOZ";
    // The subfolder is never created inside the fresh temporary folder, so no database can be
    // opened at this path.
    c.database = dir.path() + "/nema/baze.fdb";
    c.userName = "SYSDBA";
    // A distinctive text, so that its absence from the error message can be checked below.
    c.password = "ne-sme-da-se-vidi";
    const QString ini = dir.path() + "/connections.ini";
    dbaccess::ConnectionConfig::save(c, ini);
    // Points runVesk() to the file just saved. The variable stays set for the whole process, so
    // each later start in these tests sets its own value.
    qputenv("VESK_CONNECTIONS", ini.toLocal8Bit());
    QCOMPARE(runVesk(), 1);
    const QStringList errors = m_ui->texts("error");
    // One failed start must give one message, not a chain of follow-up errors.
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains("baze.fdb"), qPrintable(errors.first()));
    QVERIFY(!errors.first().contains("ne-sme-da-se-vidi"));
    QVERIFY(!fmGlavna);

    // A missing settings file is named as such.
    m_ui->clear();
    qputenv("VESK_CONNECTIONS", (dir.path() + "/nema.ini").toLocal8Bit());
    QCOMPARE(runVesk(), 1);
    // value(0) yields an empty string when no error was shown, so the check then fails in an
    // orderly way and does not read past the end of the list.
    QVERIFY2(m_ui->texts("error").value(0).contains("nema.ini"), qPrintable(m_ui->texts("error").value(0)));
}

// True when the process has the file open (the embedded engine keeps its database open).
static bool holdsFile(qint64 pid, const QString &path)
{
    // Linux lists a process's open files here as symbolic links, one per descriptor. If the
    // process has ended, the folder is gone, the listing is empty and the answer is false.
    const QDir fds(QString("/proc/%1/fd").arg(pid));
    // QDir::System is included so that links whose target is not an ordinary file are listed as
    // well. The link targets are resolved paths, hence the comparison with the canonical path.
    for (const QFileInfo &fd : fds.entryInfoList(QDir::NoDotAndDotDot | QDir::System | QDir::Files))
        if (fd.symLinkTarget() == QFileInfo(path).canonicalFilePath())
            return true;
    return false;
}

// Runs a real second process on the database and then starts the program in this process, which
// must stop with the "already running" message.
void TestShellStart::secondProgramOnTheSameFile()
{
    TestDb db;
    // Releases the test's own hold on the file, so that the first Vesk can open it and the later
    // refusal is due to that process alone.
    db.connection().disconnect();
    // A first Vesk on the same file, waiting at its login.
    QProcess first;
    // A copy for the child process; this process gets its own value further down.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VESK_CONNECTIONS", db.connectionsFile());
    first.setProcessEnvironment(env);
    first.setWorkingDirectory(testsupport::tmpDir());
    first.start(testsupport::binaryDir() + "/Vesk", {});
    QVERIFY(first.waitForStarted(20000));
    // Starting the process does not mean that the database is open yet, so the test waits for the
    // file to be held. The second condition ends the wait early if the child dies; the next check
    // then reports that and not a timeout.
    QTRY_VERIFY_WITH_TIMEOUT(holdsFile(first.processId(), db.path()) || first.state() != QProcess::Running, 60000);
    QCOMPARE(first.state(), QProcess::Running);
    qputenv("VESK_CONNECTIONS", db.connectionsFile().toLocal8Bit());
    QCOMPARE(runVesk(), 1);
    QCOMPARE(m_ui->texts("error"), QStringList{kAlreadyRunning});
    first.terminate();
    // Waits until the first Vesk has really ended. Its QProcess is declared after the TestDb and
    // so is destroyed before it.
    QVERIFY(first.waitForFinished(30000));
}

void TestShellStart::codes()
{
    // These numbers are also stored in database rows: the plant test data writes 10 and 6001 into
    // the batch headers and 100 into the bales. A changed constant would no longer match such
    // rows.
    QCOMPARE(SifraMagacinaObrade, 10);
    QCOMPARE(SifraDokumentaBatcha, 6001);
    QCOMPARE(SifraMagacinaU, 100);
    // The folder is given without a trailing slash, so templatePath() has to add the separators
    // itself.
    RadniDir = "/opt/plant";
    QCOMPARE(templatePath("StampaVesk", "Blend.fr3"), QString("/opt/plant/StampaVesk/Blend.fr3"));
}

// Creates the application object and runs the private slots in the order of their declaration. The
// moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestShellStart)
#include "test_shell_start.moc"
