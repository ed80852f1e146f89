// The lab entry screens (moisture of dust and its five variants), offscreen on a copy of the demo
// database, driven by keys into the real widgets.
#include "LabScreens.h"
#include "OD_DM.h"
#include "OD_DnevnoPracenjeVlage.h"
#include "OD_PretragaPodataka.h"
#include "OD_Primese.h"
#include "OD_RebroUStripsu.h"
#include "OD_SadrzajNikotinaSecera.h"
#include "OD_VlagaPrasina.h"
#include "OD_degradacija_lista.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "PeriodFilter.h"
#include "programfixture.h"
#include "reports/report.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "widgets/datagrid.h"
#include "widgets/dbeditors.h"
#include "VeskScreens.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>

using dbaccess::Value;
using testsupport::ProgramFixture;
using testsupport::TestDb;

namespace {

using testsupport::enter;
using testsupport::focused;
using testsupport::press;
using testsupport::type;

// Gives the program's standard output as text. If it can't be started or exceeds 30 seconds, the
// result is empty or partial, and the caller's check of the text is what fails.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Chooses the row with the given ID in the pick list, or cancels it with an empty id.
std::function<int(QDialog *)> pick(const QString &id, QString *searched = nullptr)
{
    // The answer runs later, when the dialog opens: the ID is copied into it, but searched is a
    // bare pointer, so the caller's string must still exist at that moment.
    return [id, searched](QDialog *d) {
        auto *dlg = qobject_cast<TOD_Osnovna_pretrage *>(d);
        // The search text is taken from the list's own query parameter before a row is chosen, so
        // a test can see what was really looked for, for example "II" after typing "ii".
        if (searched && dlg)
            *searched = dlg->dataSet()->params().value("opis").toString();
        // A dialog of another class or an ID that isn't in the list is rejected too. The test then
        // fails on the code it expected instead of hanging in an open dialog.
        if (id.isEmpty() || !dlg || !dlg->dataSet()->locate("ID", id)) {
            d->reject();
            return int(QDialog::Rejected);
        }
        d->accept();
        return int(QDialog::Accepted);
    };
}

// The small button inside a date editor that runs one of its quick actions.
QToolButton *quickButton(widgets::DbDateEdit *edit, widgets::DbDateEdit::QuickButton which)
{
    QAction *a = edit->quickAction(which);
    if (!a)
        return nullptr;
    // The button is recognised by the action it carries, not by its caption or position. Null
    // means that the editor has no such action or no button for it, and callers check for that.
    for (auto *b : edit->findChildren<QToolButton *>())
        if (b->defaultAction() == a)
            return b;
    return nullptr;
}

} // namespace

// Each test creates a screen, works it with keys and clicks, and then compares three places: the
// screen's datasets, the rows in the database and the messages recorded by m_ui. An empty message
// list is a result in itself, since an unexpected question or warning would show up there.
class TestLabEntry : public QObject
{
    Q_OBJECT

private slots:
    // Runs once ahead of all tests, unlike init() and cleanup(), which run around every test
    // function and data row.
    void initTestCase() { installVeskScreens(); }
    void init();
    void cleanup();
    void dustFirstRecordAndCarriedValues();
    void dustDateButtons_data();
    void dustDateButtons();
    void dustTableColumnsAndFunctions();
    void lookups_data();
    void lookups();
    void lookupWritesOrKeeps_data();
    void lookupWritesOrKeeps();
    void overviewListsItsKindAndDropsDeleted();
    void editWithoutInsertRight();
    void dustReport();
    void dailyWorkerLookup_data();
    void dailyWorkerLookup();
    void membersDefaultsAndOverview_data();
    void membersDefaultsAndOverview();
    void stemShareAsTypedAndSavedWithItems_data();
    void stemShareAsTypedAndSavedWithItems();
    void parametri_data();
    void parametri();
    void itemsGuard();
    void degradationOnIzracunajOnly();
    void foreignMatterBale_data();
    void foreignMatterBale();
    void openedFromTheMenu_data();
    void openedFromTheMenu();
    void deleteItemMember_data();
    void deleteItemMember();

private:
    template<typename T>
    T *screen(bool rights = true)
    {
        // Creates a screen ready for keyboard work. It is remembered in m_screen for cleanup(), so
        // a test that needs another way to open a screen, such as openedFromTheMenu(), must set
        // m_screen itself.
        auto *f = createForm<T>(fmGlavna);
        m_screen = f;
        // The three rights are overwritten after creation, so whatever the role gave doesn't
        // matter here. Tests that need a right missing clear it on the screen afterwards.
        f->PravoInsert = f->PravoUpdate = f->PravoDelete = rights;
        f->resize(1200, 800);
        f->show();
        // Key presses go to the focused widget, and focus exists only in an active window; that is
        // why the window is activated and waited for.
        QApplication::setActiveWindow(f);
        if (!QTest::qWaitForWindowActive(f))
            qWarning("the screen did not become active");
        return f;
    }
    // Gives the screen of a kind as the common base class, so that one data-driven test can serve
    // several screens.
    TLabEntryScreen *member(int kind);
    TestDb &db() { return m_fx->db(); }
    int count(const QString &sql) { return m_fx->count(sql); }

    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
    QPointer<QWidget> m_screen;
};

void TestLabEntry::init()
{
    testsupport::startScreenTest(m_ui, m_fx);
    // Set anew for every test, because dustReport() points it at a directory without templates.
    RadniDir = testsupport::sourceDir() + "/templates";
}

void TestLabEntry::cleanup()
{
    // The screen is removed while the fixture's database and main window still exist.
    delete m_screen;
    // The hook set in dustReport() refers to local variables of that test; left in place, it would
    // reach them after they are gone.
    reports::Report::setPreviewHook({});
    testsupport::finishScreenTest(m_ui, m_fx);
}

TLabEntryScreen *TestLabEntry::member(int kind)
{
    switch (kind) {
    case lab::DustMoisture: return screen<TOD_EvidencijaVlagePrasine>();
    case lab::DailyMoisture: return screen<TOD_dnevno_pracenje_vlage>();
    case lab::NicotineSugar: return screen<TOD_NikotinSecer>();
    case lab::StemInStrips: return screen<TOD_Rebro_u_stripsu>();
    case lab::ForeignMatter: return screen<TOD_EvidencijaPrimesa>();
    case lab::Degradation: return screen<TOD_Degradacija>();
    }
    // No screen belongs to any other number. The callers use the result directly, so a kind added
    // to their data tables needs its own case above.
    return nullptr;
}

// A fresh screen's first record, typed field by field, and the second record it carries over into.
void TestLabEntry::dustFirstRecordAndCarriedValues()
{
    auto *f = screen<TOD_EvidencijaVlagePrasine>();
    QVERIFY(!f->cdsProcessing.isActive()); // nothing is open until a record is started
    // The editors sit on the fields page, and a widget on a hidden page can't take the keyboard.
    f->cxPageControl2->setCurrentWidget(f->cxTabPolja);
    QTest::mouseClick(f->btNoviDoc, Qt::LeftButton);
    dataset::DataSet &rec = f->cdsProcessing;
    // The ID is kept because rec refers to the dataset, not to one record: after the second "Nov
    // nalog (F2)" the same reference shows the new record.
    const int first = rec.field("ID").asInt();
    QCOMPARE(rec.field("DATUM").asDate(), QDate::currentDate());
    QCOMPARE(rec.field("RUNDAY").asInt(), 1);
    // A fresh record has the shift's code but not its name, and a blend of 0, while the codes of
    // grade and sampling place are null.
    QCOMPARE(rec.field("IDSMENE").asString(), QString("I"));
    QVERIFY(rec.field("SMENA").isNull());
    QCOMPARE(rec.field("IDBLEND").asInt(), 0);
    QVERIFY(rec.field("IDGRADE").isNull());
    QVERIFY(rec.field("ID_UZORKA").isNull());
    QCOMPARE(rec.field("VRSTA_TRANSAKCIJE").asInt(), 1);
    QCOMPARE(rec.field("STATUS").asString(), QString("N"));
    QVERIFY(f->btSnimi->isEnabled());

    QCOMPARE(focused(), f->cxDatum);
    // Enter accepts what is in the editor and moves on, so the date and the time keep their
    // defaults. The focus checks between the steps fix the order in which the fields are visited.
    press(Qt::Key_Return);
    QCOMPARE(focused(), f->cxVreme);
    press(Qt::Key_Return);
    QCOMPARE(focused(), f->cxKlasa);
    enter("STEM"); // one grade: filled without a pick list
    QCOMPARE(focused(), f->cxRun);
    enter("3");
    QCOMPARE(focused(), f->cxSmena);
    enter("iii"); // searched as "III": the one shift whose code holds it
    QCOMPARE(focused(), f->cxM_uzorka);
    enter("Presa");
    QCOMPARE(focused(), f->cxVlaga);
    // Typed with a decimal comma; the query below must find 12.5 in the database.
    enter("12,5");
    QCOMPARE(focused(), f->btSnimi);
    press(Qt::Key_Return); // saves
    QCOMPARE(focused(), f->btNoviDoc);
    QVERIFY(!f->btSnimi->isEnabled());
    // The whole entry went through without a message, a question or a pick list.
    QCOMPARE(m_ui->texts(), QStringList());
    // The row is read back by a query of its own, so the check sees what was stored and not what
    // the screen's dataset still holds.
    dbaccess::Query q(db().connection(),
        "select IDGRADE, GRADE, RUNDAY, IDSMENE, SMENA, ID_UZORKA, MESTO_UZORKA, VLAGA, VRSTA_TRANSAKCIJE, "
        "STATUS, SIFRA_RADNIKA from OD_PROCESSING where ID = :id");
    q.setParam("id", first);
    q.open();
    QVERIFY(q.next());
    QStringList got;
    // The bound is the number of columns in the select above; a column added there needs a larger
    // bound and one more expected value.
    for (int i = 0; i < 11; ++i)
        got << q.value(i).toString();
    QCOMPARE(got, (QStringList{"G3", "STEM VA", "3", "III", "Treca smena", "M3", "Presa", "12.5", "1", "N",
                               QString::number(Korisnik->SifraRadnika)}));

    // Enter on "Nov nalog (F2)": the second record starts with the first one's values.
    press(Qt::Key_Return);
    QVERIFY(rec.field("ID").asInt() != first);
    QCOMPARE(rec.field("RUNDAY").asInt(), 3);
    QCOMPARE(rec.field("IDSMENE").asString(), QString("III"));
    QCOMPARE(rec.field("SMENA").asString(), QString("Treca smena"));
    QCOMPARE(rec.field("IDGRADE").asString(), QString("G3"));
    QCOMPARE(rec.field("GRADE").asString(), QString("STEM VA"));
    QCOMPARE(rec.field("ID_UZORKA").asString(), QString("M3"));
    QCOMPARE(rec.field("MESTO_UZORKA").asString(), QString("Presa"));
    QCOMPARE(rec.field("IDBLEND").asInt(), 0);
    // The measured value isn't carried over: 12.5 was saved, and the new record reads 0.
    QCOMPARE(rec.field("VLAGA").asDouble(), 0.0);
}

// The date's buttons, clicked on the fields tab: "Obriši" saves no date, "Sada" and "Danas" today's.
void TestLabEntry::dustDateButtons_data()
{
    using B = widgets::DbDateEdit::QuickButton;
    // The button travels through the table as an int and is cast back to the enumeration in the
    // test.
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("empty");
    QTest::newRow("Obriši") << int(B::Clear) << true;
    QTest::newRow("Sada") << int(B::Now) << false;
    QTest::newRow("Danas") << int(B::Today) << false;
}

void TestLabEntry::dustDateButtons()
{
    using B = widgets::DbDateEdit::QuickButton;
    QFETCH(int, button);
    QFETCH(bool, empty);
    auto *f = screen<TOD_EvidencijaVlagePrasine>();
    f->cxPageControl2->setCurrentWidget(f->cxTabPolja);
    QTest::mouseClick(f->btNoviDoc, Qt::LeftButton);
    const int id = f->cdsProcessing.field("ID").asInt();
    // Taken before the first click. The dates are later tested against the range from here to the
    // current date, so a run that crosses midnight still passes.
    const QDate before = QDate::currentDate();

    QToolButton *clear = quickButton(f->cxDatum, B::Clear);
    QVERIFY(clear && clear->isVisible());
    QCOMPARE(f->cxDatum->quickAction(B::Clear)->text(), QString("Obriši"));
    QCOMPARE(f->cxDatum->quickAction(B::Now)->text(), QString("Sada"));
    QCOMPARE(f->cxDatum->quickAction(B::Today)->text(), QString("Danas"));
    // The new record starts today: empty it first, so that "Sada" and "Danas" have a date to put.
    QTest::mouseClick(clear, Qt::LeftButton);
    QVERIFY(f->cdsProcessing.field("DATUM").isNull());
    // The editor always holds some date, so its minimum date stands for "no date". The field
    // itself is null, as the line above checks.
    QCOMPARE(f->cxDatum->date(), f->cxDatum->minimumDate()); // shown blank
    // For "Obriši" the click above was already the whole action; the other two buttons now have to
    // fill the emptied date.
    if (button != int(B::Clear)) {
        QToolButton *b = quickButton(f->cxDatum, B(button));
        QVERIFY(b && b->isVisible());
        QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(f->cxDatum->date() >= before && f->cxDatum->date() <= QDate::currentDate());
    }
    // No message may appear even with an empty date: a record without one can be saved.
    QTest::mouseClick(f->btSnimi, Qt::LeftButton);
    QCOMPARE(m_ui->texts(), QStringList());
    QVERIFY(!f->btSnimi->isEnabled());

    dbaccess::Query q(db().connection(), "select DATUM from OD_PROCESSING where ID = :id");
    q.setParam("id", id);
    q.open();
    QVERIFY(q.next());
    if (empty) {
        QVERIFY(q.value(0).isNull());
    } else {
        // The saved date is compared with the same range as the editor's, so neither button may
        // store another day.
        const QDate saved = q.value(0).toDate();
        QVERIFY2(saved >= before && saved <= QDate::currentDate(), qPrintable(saved.toString()));
    }
}

// "Tabela" shows its seven columns and holds every other column of the record hidden; "Funkcije..."
// drops an empty menu down.
void TestLabEntry::dustTableColumnsAndFunctions()
{
    auto *f = screen<TOD_EvidencijaVlagePrasine>();
    QTest::mouseClick(f->btNoviDoc, Qt::LeftButton);
    // The list is compared in order, so moving a column fails the test just as adding or hiding
    // one does.
    QCOMPARE(f->cxStavke->visibleCaptions(), (QStringList{"Datum", "Smena", "Mesto uzorka", "List",
                                                          "Klasa-grade", "Runday", "Vlaga (%)"}));
    const dataset::DataSet &rec = f->cdsProcessing;
    QStringList missing;
    // A negative position means that the grid has no column for the field. Names are collected
    // instead of stopping at the first one, so a failure lists every missing field.
    for (int i = 0; i < rec.fieldCount(); ++i)
        if (f->cxStavke->model()->columnOf(rec.fieldDef(i).name) < 0)
            missing << rec.fieldDef(i).name;
    QCOMPARE(missing, QStringList());
    // Together with the empty list above, the equal count also rules out columns in the grid that
    // belong to no field.
    QCOMPARE(int(f->cxStavke->model()->columns().size()), rec.fieldCount());

    auto *fun = qobject_cast<QToolButton *>(f->btFunkcije);
    QVERIFY(fun);
    QCOMPARE(fun->text(), QString("Funkcije..."));
    QVERIFY(fun->menu());
    // The menu opens on the click itself, without a held button or a separate arrow. It exists but
    // has no entries.
    QCOMPARE(fun->popupMode(), QToolButton::InstantPopup);
    QVERIFY(fun->menu()->actions().isEmpty());
}

void TestLabEntry::lookups_data()
{
    QTest::addColumn<QString>("field");   // the grid column, and the editor's field
    QTest::addColumn<bool>("fromGrid");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pickId");  // the pick list's answer; "-" when it must not open
    QTest::addColumn<QString>("code");    // the code afterwards (empty: unchanged, still empty)
    QTest::addColumn<QString>("message");
    // Shifts: "ii" is searched as "II" (found in II and III); a shift stored as "ii" never matches.
    QTest::newRow("shift ii picks II") << "SMENA" << false << "ii" << "II" << "II" << "";
    QTest::newRow("shift stored lower") << "SMENA" << false << "mala" << "-" << ""
                                        << "Ne postoji PODATAK koji sadrzi u svom nazivu tekst: mala";
    // "STRIPS" fits more than one grade, so a pick list opens. Cancelling it must write nothing
    // and must not report that nothing was found.
    QTest::newRow("several, cancelled") << "GRADE" << false << "STRIPS" << "" << "" << "";
    QTest::newRow("several, chosen in grid") << "GRADE" << true << "STRIPS" << "G2" << "G2" << "";
    // A single hit is written at once, also when it was typed into a cell of the grid.
    QTest::newRow("one, from grid") << "GRADE" << true << "STEM" << "-" << "G3" << "";
    // The first 10 of 12 characters: "Izlaz susa" matches "Izlaz susare", the whole text would not.
    QTest::newRow("place by first 10") << "MESTO_UZORKA" << false << "izlaz susaQQ" << "-" << "M2" << "";
    QTest::newRow("place from grid") << "MESTO_UZORKA" << true << "izlaz susaQQ" << "-" << "M2" << "";
}

void TestLabEntry::lookups()
{
    QFETCH(QString, field);
    QFETCH(bool, fromGrid);
    QFETCH(QString, text);
    QFETCH(QString, pickId);
    QFETCH(QString, code);
    QFETCH(QString, message);
    // The word "mala" is part of this shift's name, and still the case that types it expects the
    // message that nothing was found.
    db().exec("insert into OD_SMENE (ID, NAZIV) values ('ii', 'mala smena')");
    auto *f = screen<TOD_EvidencijaVlagePrasine>();
    // Every name field has a code field beside it. The test types into the name and checks the
    // code, which is what shows whether the lookup hit.
    const QString codeField = field == "SMENA" ? "IDSMENE" : field == "GRADE" ? "IDGRADE" : "ID_UZORKA";
    if (!fromGrid)
        f->cxPageControl2->setCurrentWidget(f->cxTabPolja);
    QTest::mouseClick(f->btNoviDoc, Qt::LeftButton);
    // A new record already has shift code "I", so "nothing written" means equal to this value and
    // not necessarily empty.
    const QString before = f->cdsProcessing.field(codeField).asString();
    QString searched;
    // The answer has to be waiting before Enter is pressed, since the pick list opens inside that
    // key press and blocks until it is closed.
    if (pickId != "-")
        m_ui->onModal(pick(pickId, &searched));
    if (fromGrid) {
        f->cxStavke->focusCell(0, field);
        type(text);
        press(Qt::Key_Return);
        // The screen's focus stays in the grid (the pick list, when it opens, has the keyboard meanwhile).
        QWidget *grid = f->cxStavke->view();
        QVERIFY(grid->isAncestorOf(f->focusWidget()) || f->focusWidget() == grid);
    } else {
        // The three editors are brought to one common type, because the conditional expression
        // needs it.
        QWidget *editor = field == "SMENA" ? static_cast<QWidget *>(f->cxSmena)
                          : field == "GRADE" ? static_cast<QWidget *>(f->cxKlasa) : f->cxM_uzorka;
        editor->setFocus();
        enter(text);
        if (code.isEmpty())
            QCOMPARE(f->focusWidget(), editor); // nothing written: the focus stays
    }
    const bool picked = pickId != "-";
    // Exactly one dialog when a choice was expected, and none when a single hit or no hit should
    // settle it.
    QCOMPARE(int(m_ui->texts("modal").size()), picked ? 1 : 0);
    // The shift is searched in upper case: "ii" must reach the query as "II".
    if (picked && field == "SMENA")
        QCOMPARE(searched, text.toUpper());
    QCOMPARE(f->cdsProcessing.field(codeField).asString(), code.isEmpty() ? before : code);
    QCOMPARE(m_ui->texts("information"), message.isEmpty() ? QStringList() : QStringList{message});
    // The name stored is the one from the list, "Izlaz susare", not the typed "izlaz susaQQ".
    if (code == "M2")
        QCOMPARE(f->cdsProcessing.field("MESTO_UZORKA").asString(), QString("Izlaz susare"));
}

// Grade, shift and place typed over, from the editor or from a "Tabela" cell: what is found is written
// as a pair; a text that finds nothing (or a cancelled pick list) leaves the pair as it was, on the
// screen, in the database and in what the next record carries.
void TestLabEntry::lookupWritesOrKeeps_data()
{
    QTest::addColumn<QString>("field");   // the name field, and the "Tabela" column
    QTest::addColumn<bool>("fromGrid");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pickId");  // "-": no pick list; "": cancelled
    QTest::addColumn<QString>("code");    // the pair afterwards
    QTest::addColumn<QString>("name");
    const QString nema = "Ne postoji PODATAK koji sadrzi u svom nazivu tekst: ";
    QTest::addColumn<QString>("message");
    // The record starts as STEM VA (G3), shift III, place Presa (M3), each looked up by typing.
    QTest::newRow("grade found") << "GRADE" << false << "va 2b" << "-" << "VA2B" << "STRIPS VA 2B" << "";
    // "strips" fits several grades, and the chosen one replaces both halves of the pair: the code
    // G3 becomes G1 and the name STEM VA becomes STRIPS VA.
    QTest::newRow("grade picked") << "GRADE" << false << "strips" << "G1" << "G1" << "STRIPS VA" << "";
    QTest::newRow("grade not found") << "GRADE" << false << "xyz" << "-" << "G3" << "STEM VA"
                                     << nema + "xyz";
    QTest::newRow("grade cancelled") << "GRADE" << false << "strips" << "" << "G3" << "STEM VA" << "";
    QTest::newRow("grade not found, grid") << "GRADE" << true << "xyz" << "-" << "G3" << "STEM VA"
                                           << nema + "xyz";
    // "n2" finds the shift that the test adds with the code N2, and its name "Nocna 2" is written
    // along with the code.
    QTest::newRow("shift found") << "SMENA" << false << "n2" << "-" << "N2" << "Nocna 2" << "";
    QTest::newRow("shift not found") << "SMENA" << false << "Druga" << "-" << "III" << "Treca smena"
                                     << nema + "Druga";
    QTest::newRow("shift not found, grid") << "SMENA" << true << "xyz" << "-" << "III" << "Treca smena"
                                           << nema + "xyz";
    QTest::newRow("place found") << "MESTO_UZORKA" << false << "susare" << "-" << "M2" << "Izlaz susare"
                                 << "";
    QTest::newRow("place not found") << "MESTO_UZORKA" << false << "xyz" << "-" << "M3" << "Presa"
                                     << nema + "xyz";
    QTest::newRow("place not found, grid") << "MESTO_UZORKA" << true << "Kod vage 7" << "-" << "M3"
                                           << "Presa" << nema + "Kod vage 7";
}

// First builds a complete record by lookups, then types over one of its three pairs, and follows
// that pair through the screen, the saved row and the next record.
void TestLabEntry::lookupWritesOrKeeps()
{
    QFETCH(QString, field);
    QFETCH(bool, fromGrid);
    QFETCH(QString, text);
    QFETCH(QString, pickId);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, message);
    // This grade gives "va 2b" exactly one hit, so that case needs no pick list.
    db().exec("insert into OD_GRADE (ID, NAZIV) values ('VA2B', 'STRIPS VA 2B')");
    db().exec("insert into OD_SMENE (ID, NAZIV) values ('N2', 'Nocna 2')");
    // A second place that contains "Presa" makes that text ambiguous, so even the exact name goes
    // through the pick list.
    db().exec("insert into OD_M_UZORKA (ID, NAZIV) values ('RS2-L', 'Presa levo (stara)')");
    auto *f = screen<TOD_EvidencijaVlagePrasine>();
    f->cxPageControl2->setCurrentWidget(f->cxTabPolja);
    QTest::mouseClick(f->btNoviDoc, Qt::LeftButton);
    const int id = f->cdsProcessing.field("ID").asInt();
    // The keyboard is back in the screen once a pick list has closed.
    auto backFromPickList = [f] {
        // A closed dialog doesn't return the active window by itself here, and without it the
        // focus checks and the next keys would miss the screen.
        QApplication::setActiveWindow(f);
        QVERIFY(QTest::qWaitForWindowActive(f));
    };
    QCOMPARE(m_ui->texts(), QStringList());
    QCOMPARE(focused(), f->cxDatum);
    press(Qt::Key_Return);
    press(Qt::Key_Return);
    enter("STEM");
    enter("2");
    enter("iii");
    // Set just before the text that needs it: the earlier lookups of grade and shift have one hit
    // each and must not open a list.
    m_ui->onModal(pick("M3")); // "Presa" and "Presa levo (stara)"
    enter("presa");
    backFromPickList();
    QCOMPARE(focused(), f->cxVlaga);
    enter("12,5");
    QCOMPARE(m_ui->texts("modal").size(), 1);
    QCOMPARE(m_ui->texts("information"), QStringList());
    // The starting record used one pick list. Clearing the log lets the checks below see only what
    // the overtyped field causes.
    m_ui->clear();

    const QString codeField = field == "SMENA" ? "IDSMENE" : field == "GRADE" ? "IDGRADE" : "ID_UZORKA";
    widgets::DbEdit *editor = field == "SMENA" ? f->cxSmena : field == "GRADE" ? f->cxKlasa : f->cxM_uzorka;
    // An empty ID also sets an answer, one that cancels. Only "-" leaves the list unanswered,
    // because none may open.
    if (pickId != "-")
        m_ui->onModal(pick(pickId));
    if (fromGrid) {
        f->cxPageControl2->setCurrentWidget(f->cxTabTabela);
        f->cxStavke->focusCell(0, field);
        type(text);
        press(Qt::Key_Return);
        // The cell is read through the grid's model, so the test sees the text the user sees.
        // After a failed lookup it must be the old name again, not the typed "xyz".
        const QModelIndex cell = f->cxStavke->model()->index(0, f->cxStavke->model()->columnOf(field));
        QCOMPARE(cell.data().toString(), name);
    } else {
        QTest::mouseClick(editor, Qt::LeftButton);
        enter(text);
        if (pickId != "-")
            backFromPickList();
        QCOMPARE(editor->text(), name);
        // Two outcomes keep the focus in the editor: a message that nothing was found, and a
        // cancelled list. A direct hit or a chosen row moves on to the next field.
        if (message.isEmpty() && !pickId.isEmpty())
            QVERIFY(focused() != editor); // written: on to the next field
        else
            QCOMPARE(focused(), editor);
    }
    QCOMPARE(m_ui->texts("information"), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(f->cdsProcessing.field(codeField).asString(), code);
    QCOMPARE(f->cdsProcessing.field(field).asString(), name);

    QTest::mouseClick(f->btSnimi, Qt::LeftButton);
    QVERIFY(!f->btSnimi->isEnabled());
    // The starting values of all three pairs, with the pair under test laid over them. The other
    // two thus have to stay untouched, and in the cases that write nothing the overlay changes
    // nothing.
    QMap<QString, QString> expected{{"IDGRADE", "G3"}, {"GRADE", "STEM VA"}, {"IDSMENE", "III"},
                                    {"SMENA", "Treca smena"}, {"ID_UZORKA", "M3"},
                                    {"MESTO_UZORKA", "Presa"}};
    expected[codeField] = code;
    expected[field] = name;
    dbaccess::Query q(db().connection(), "select IDGRADE, GRADE, IDSMENE, SMENA, ID_UZORKA, MESTO_UZORKA "
                                         "from OD_PROCESSING where ID = :id");
    q.setParam("id", id);
    q.open();
    QVERIFY(q.next());
    const QStringList columns{"IDGRADE", "GRADE", "IDSMENE", "SMENA", "ID_UZORKA", "MESTO_UZORKA"};
    QMap<QString, QString> saved;
    for (int i = 0; i < columns.size(); ++i)
        saved[columns[i]] = q.value(i).toString();
    QCOMPARE(saved, expected);

    // The next record carries what was saved.
    QTest::mouseClick(f->btNoviDoc, Qt::LeftButton);
    // A new ID proves that this is the next record; without it the comparison below could pass on
    // the record just saved.
    QVERIFY(f->cdsProcessing.field("ID").asInt() != id);
    QMap<QString, QString> carried;
    for (const QString &c : columns)
        carried[c] = f->cdsProcessing.field(c).asString();
    QCOMPARE(carried, expected);
}

void TestLabEntry::overviewListsItsKindAndDropsDeleted()
{
    const QDate d = QDate::currentDate();
    const QString day = d.toString("yyyy-MM-dd"), before = d.addDays(-1).toString("yyyy-MM-dd");
    // The status is a plain pointer so that it can be null: nullptr writes an SQL null, while "N"
    // or "D" is put in quotes.
    auto rec = [&](int id, int kind, const QString &date, const QString &time, const char *status) {
        db().exec(QString("insert into OD_PROCESSING (ID, VRSTA_TRANSAKCIJE, DATUM, VREME, VLAGA, STATUS) "
                          "values (%1, %2, '%3', '%4', 10, %5)")
                      .arg(id).arg(kind).arg(date, time, status ? QString("'%1'").arg(status) : "null"));
    };
    // The six records are entered out of order and differ by kind, day, time or status, so that a
    // wrong filter or a wrong sort shows up in the list of IDs.
    rec(9001, 1, day, "14:00:00", "N");
    rec(9002, 1, day, "08:30:00", "N");
    rec(9003, 2, day, "09:00:00", "N");  // another kind
    rec(9004, 1, before, "23:00:00", "N");
    rec(9005, 1, day, "10:00:00", "D");  // deleted earlier
    rec(9006, 1, day, "11:00:00", nullptr);
    auto *f = screen<TOD_EvidencijaVlagePrasine>();
    QCOMPARE(f->period->od(), d);
    QCOMPARE(f->period->doDatuma(), d);
    // Widened to yesterday, because the screen starts with today alone and 9004 would be missing.
    f->period->setPeriod(d.addDays(-1), d);
    QTest::mouseClick(f->period->pregled(), Qt::LeftButton);
    auto ids = [&] {
        QList<int> out;
        for (int i = 0; i < f->cdsZaglavlje.recordCount(); ++i)
            out << f->cdsZaglavlje.value(i, "ID").toInt();
        return out;
    };
    // Ordered by date and then time: yesterday 23:00, today 08:30, 11:00 and 14:00. 9003 is of
    // another kind and 9005 is deleted, while 9006 without a status is listed.
    QCOMPARE(ids(), (QList<int>{9004, 9002, 9006, 9001}));
    QCOMPARE(f->cdsZaglavlje.field("TRANSAKCIJA").asString(), QString("Vlaga prasine"));

    // "Obrisi" asks nothing; the row stays until the next "Pregled".
    QVERIFY(f->cdsZaglavlje.locate("ID", 9002));
    f->Obrisi1->trigger();
    QCOMPARE(m_ui->calls().size(), size_t(0));
    QCOMPARE(ids(), (QList<int>{9004, 9002, 9006, 9001}));
    // The record isn't removed, just marked with the status D, and that mark drops it at the next
    // reading.
    QCOMPARE(db().scalar("select STATUS from OD_PROCESSING where ID = 9002").toString(), QString("D"));
    QTest::mouseClick(f->period->pregled(), Qt::LeftButton);
    QCOMPARE(ids(), (QList<int>{9004, 9006, 9001}));

    // Without the right nothing is marked.
    f->PravoDelete = false;
    f->Obrisi1->trigger();
    QCOMPARE(m_ui->texts(), QStringList{"Nemate prava da brisete podatke!"});
    // Still two marked records, 9005 from the start and 9002 from above: the refused attempt added
    // none.
    QCOMPARE(count("select count(*) from OD_PROCESSING where STATUS = 'D'"), 2);
}

void TestLabEntry::editWithoutInsertRight()
{
    db().exec("insert into OD_PROCESSING (ID, VRSTA_TRANSAKCIJE, DATUM, VREME, VLAGA, STATUS) "
              "values (9101, 1, current_date, '08:00:00', 10, 'N')");
    auto *f = screen<TOD_EvidencijaVlagePrasine>();
    // Cleared on the open screen: the right is looked at when the button is pressed, so the change
    // counts at once.
    f->PravoInsert = false;
    QTest::mouseClick(f->btNoviDoc, Qt::LeftButton);
    QCOMPARE(m_ui->texts(), QStringList{"Nemate prava da dodate podatke!"});
    // The refusal comes before anything is opened, so no half-started record remains.
    QVERIFY(!f->cdsProcessing.isActive());
    m_ui->clear();

    f->cxPC->setCurrentWidget(f->cxTabPregled);
    QTest::mouseClick(f->period->pregled(), Qt::LeftButton);
    // The record is dated today and so falls in the default period; as the one row of the list it
    // is the current one that "Izmeni" opens.
    f->Izmeni1->trigger();
    QCOMPARE(f->cxPC->currentWidget(), f->cxTabUnos);
    QVERIFY(f->btSnimi->isEnabled());
    QCOMPARE(f->cdsProcessing.recordCount(), 1);
    // The moisture typed over in the grid, then a new row below it.
    f->cxStavke->focusCell(0, "VLAGA");
    type("11");
    press(Qt::Key_Return);
    f->cxStavke->focusCell(0, "RUNDAY");
    // Down on the last row appends a new one. The cursor stands in RUNDAY, so the 7 typed next
    // goes into that column of the new row.
    press(Qt::Key_Down);
    QCOMPARE(f->cdsProcessing.recordCount(), 2);
    type("7");
    press(Qt::Key_Return);
    QTest::mouseClick(f->btSnimi, Qt::LeftButton);
    // One save with two results: the changed moisture is written and the added row is refused with
    // a single message. A refused insert doesn't hold back the change.
    QCOMPARE(m_ui->texts(), QStringList{"Nemate pravo da dodate nove podatke!"});
    QCOMPARE(db().scalar("select VLAGA from OD_PROCESSING where ID = 9101").toDouble(), 11.0);
    QCOMPARE(count("select count(*) from OD_PROCESSING"), 1);
    // Waited for instead of checked at once, as the reading again may follow the save a little
    // later.
    QTRY_COMPARE(f->cdsProcessing.recordCount(), 1); // read again: the refused row is gone
}

void TestLabEntry::dustReport()
{
    const QDate d = QDate::currentDate();
    // Class, run and shift are the same in all three records; the day, time, place and moisture
    // vary, so the grouping by date is what splits them.
    auto rec = [&](int id, const QDate &date, const char *time, const char *place, double vlaga) {
        db().exec(QString("insert into OD_PROCESSING (ID, VRSTA_TRANSAKCIJE, DATUM, VREME, GRADE, RUNDAY, "
                          "SMENA, MESTO_UZORKA, VLAGA, STATUS) values (%1, 1, '%2', '%3', 'STEM VA', 4, "
                          "'Prva smena', '%4', %5, 'N')")
                      .arg(id).arg(date.toString("yyyy-MM-dd"), time, place).arg(vlaga));
    };
    // Yesterday's average is (12 + 13) / 2 = 12.50, and today's single value gives 11.25. Both are
    // looked for in the printed text with a decimal comma.
    rec(9201, d.addDays(-1), "07:15:00", "Ulaz linije", 12.0);
    rec(9202, d.addDays(-1), "09:45:00", "Presa", 13.0);
    rec(9203, d, "08:05:00", "Izlaz susare", 11.25);
    auto *f = screen<TOD_EvidencijaVlagePrasine>();
    f->period->setPeriod(d.addDays(-1), d);
    QTest::mouseClick(f->period->pregled(), Qt::LeftButton);

    QTemporaryDir dir;
    QStringList pdfs;
    // Instead of a preview window, the report is written to a PDF. The names count up from p0.pdf,
    // so the length of the list also tells how many previews were asked for.
    reports::Report::setPreviewHook([&](reports::Report &r) {
        const QString pdf = dir.filePath(QString("p%1.pdf").arg(pdfs.size()));
        pdfs << pdf;
        return r.exportPdf(pdf);
    });
    QTest::mouseClick(f->cxButton1, Qt::LeftButton);
    QCOMPARE(pdfs.size(), 1);
    // The external program pdftotext must be installed. "-layout" keeps the text of a line
    // together, and the final "-" sends the result to standard output, where run() reads it.
    const QString text = run("pdftotext", {"-layout", pdfs[0], "-"});
    const QString day1 = d.addDays(-1).toString("dd MM yyyy"), day2 = d.toString("dd MM yyyy");
    for (const QString &s : {QString("Praćenje vlage prašine"), QString("Code/Šifra:S01-01.01.03."),
                             "Datum: " + day1, "Datum: " + day2, QString("Klasa: STEM VA"),
                             QString("Run: 4"),
                             QString("Smena: Prva smena"), QString("07:15"), QString("Avg: 12,50"),
                             QString("Avg: 11,25"), QString("strana 1/1"), "stampano: " + day2})
        QVERIFY2(text.contains(s), qPrintable(s + " missing in:\n" + text));
    QVERIFY(text.indexOf("Avg: 12,50") < text.indexOf("Datum: " + day2)); // one group per date

    // Without the template: the message, no preview.
    RadniDir = dir.path();
    // The directory holds the PDF but no template, so the button has to stop at the message; the
    // count of PDFs stays at 1.
    QTest::mouseClick(f->cxButton1, Qt::LeftButton);
    QCOMPARE(pdfs.size(), 1);
    QCOMPARE(m_ui->texts(), QStringList{"Ne postoji fajl: od_vlaga_prasine.fr3"});
}

void TestLabEntry::dailyWorkerLookup_data()
{
    QTest::addColumn<bool>("fromGrid");
    QTest::newRow("from the editor") << false;
    QTest::newRow("from the grid") << true;
}

// Twelve characters in lower case: the first ten, in any case, find the worker.
void TestLabEntry::dailyWorkerLookup()
{
    QFETCH(bool, fromGrid);
    auto *f = screen<TOD_dnevno_pracenje_vlage>();
    if (!fromGrid)
        f->cxPageControl2->setCurrentWidget(f->cxTabPolja);
    QTest::mouseClick(f->btNoviDoc, Qt::LeftButton);
    dataset::DataSet &rec = f->cdsProcessing;
    if (fromGrid) {
        f->cxStavke->focusCell(0, "LABORANT");
        // The first ten characters, "petrovic j", fit one worker. The whole text with "XY" at its
        // end would fit nobody, so a longer search would fail here.
        type("petrovic jXY");
        press(Qt::Key_Return);
        QWidget *grid = f->cxStavke->view();
        QVERIFY(grid->isAncestorOf(focused()) || focused() == grid);
    } else {
        f->cxLaborant->setFocus();
        enter("petrovic jXY");
        // A hit in the editor moves on to the next field, whereas in the grid the focus stays in
        // the grid.
        QCOMPARE(focused(), f->cxBrojBatch);
    }
    // Nothing was recorded at all: one hit needs neither a pick list nor a message.
    QCOMPARE(m_ui->calls().size(), size_t(0));
    QCOMPARE(rec.field("IDLABORANTA").asInt(), 2);
    QCOMPARE(rec.field("LABORANT").asString(), QString("Petrovic Jelena"));
    // The worker, code and name, goes on to the next record.
    QTest::mouseClick(f->btSnimi, Qt::LeftButton);
    QTest::mouseClick(f->btNoviDoc, Qt::LeftButton);
    QCOMPARE(rec.field("IDLABORANTA").asInt(), 2);
    QCOMPARE(rec.field("LABORANT").asString(), QString("Petrovic Jelena"));
    // One row, because the second record was started but never saved.
    QCOMPARE(count("select count(*) from OD_PROCESSING where IDLABORANTA = 2 and VRSTA_TRANSAKCIJE = 2"), 1);
}

void TestLabEntry::membersDefaultsAndOverview_data()
{
    QTest::addColumn<int>("kind");
    // Dust moisture isn't in this table: it carries the shift over to the next record, while the
    // screens listed here go back to shift "I".
    QTest::newRow("daily moisture") << int(lab::DailyMoisture);
    QTest::newRow("nicotine and sugar") << int(lab::NicotineSugar);
    QTest::newRow("stem in strips") << int(lab::StemInStrips);
    QTest::newRow("foreign matter") << int(lab::ForeignMatter);
    QTest::newRow("degradation") << int(lab::Degradation);
}

// Every member: today's date and shift "I" whatever the last record had, the grade carried, the
// record saved with its kind and listed only by its own overview.
void TestLabEntry::membersDefaultsAndOverview()
{
    QFETCH(int, kind);
    // A record of another kind on the same day: kind 3 when kind 2 is tested, otherwise kind 2. It
    // must not turn up in the overview at the end.
    db().exec(QString("insert into OD_PROCESSING (ID, VRSTA_TRANSAKCIJE, DATUM, VREME, STATUS) values "
                      "(9301, %1, current_date, '06:00:00', 'N')").arg(kind == 2 ? 3 : 2));
    auto *f = member(kind);
    f->cxPageControl2->setCurrentWidget(f->cxTabPolja);
    QTest::mouseClick(f->btNoviDoc, Qt::LeftButton);
    dataset::DataSet &rec = f->cdsProcessing;
    QCOMPARE(rec.field("VRSTA_TRANSAKCIJE").asInt(), kind);
    f->cxKlasa->setFocus();
    enter("STEM");
    QCOMPARE(rec.field("IDGRADE").asString(), QString("G3"));
    // The values are set through the dataset, which must be in edit mode first and posted
    // afterwards. They differ from the defaults, so a carried-over date or shift would be noticed.
    rec.edit();
    rec.field("DATUM").setValue(QDate::currentDate().addDays(-3));
    rec.field("IDSMENE").setValue(QString("II"));
    rec.field("SMENA").setValue(QString("Druga smena"));
    rec.post();
    QTest::mouseClick(f->btSnimi, Qt::LeftButton);
    QCOMPARE(m_ui->texts(), QStringList());
    QTest::mouseClick(f->btNoviDoc, Qt::LeftButton);
    QCOMPARE(rec.field("DATUM").asDate(), QDate::currentDate());
    QCOMPARE(rec.field("IDSMENE").asString(), QString("I"));
    QVERIFY(rec.field("SMENA").isNull());
    QCOMPARE(rec.field("IDGRADE").asString(), QString("G3"));
    QCOMPARE(rec.field("GRADE").asString(), QString("STEM VA"));
    QCOMPARE(rec.field("IDLABORANTA").asInt(), 0);
    QCOMPARE(rec.field("STATUS").asString(), QString("N"));
    // The comparison relies on the order of the kinds: nicotine and sugar, and those numbered
    // after it, are checked for a nicotine of 0.
    if (kind >= lab::NicotineSugar)
        QCOMPARE(rec.field("NICOTIN").asDouble(), 0.0);

    // Five days back, so that the record moved three days into the past is inside the period.
    f->period->setPeriod(QDate::currentDate().addDays(-5), QDate::currentDate());
    QTest::mouseClick(f->period->pregled(), Qt::LeftButton);
    // One row: the other kind is filtered out, and the record just started isn't saved yet. Shift
    // "II" below confirms that the row is the first record.
    QCOMPARE(f->cdsZaglavlje.recordCount(), 1);
    QCOMPARE(f->cdsZaglavlje.field("VRSTA_TRANSAKCIJE").asInt(), kind);
    QCOMPARE(f->cdsZaglavlje.field("IDSMENE").asString(), QString("II"));
}

void TestLabEntry::stemShareAsTypedAndSavedWithItems_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QString>("value");
    QTest::addColumn<double>("share");
    // The share is the item's weight against the sample: 12.5 / 50 * 100 = 25.
    QTest::newRow("50 and 12.5") << "50" << "12,5" << 25.0;
    // A sample of 0 can't be divided by, so the share has to be 0.
    QTest::newRow("no sample") << "0" << "12,5" << 0.0;
}

void TestLabEntry::stemShareAsTypedAndSavedWithItems()
{
    QFETCH(QString, sample);
    QFETCH(QString, value);
    QFETCH(double, share);
    auto *f = screen<TOD_Rebro_u_stripsu>();
    QTest::mouseClick(f->btNoviDoc, Qt::LeftButton);
    QCOMPARE(focused(), f->cxDatum);
    // The five items come with the new record; "Parametri" wasn't pressed.
    QCOMPARE(f->cdsStavkeMerenja.recordCount(), 5);
    const int id = f->cdsProcessing.field("ID").asInt();
    f->cxTezina->setFocus();
    enter(sample);
    // Enter in the sample weight leads into the items' grid, with the cursor ready in the cell
    // where the first weight is typed.
    QVERIFY(f->grdStavke->view()->isAncestorOf(focused()) || focused() == f->grdStavke->view());
    type(value);
    press(Qt::Key_Return);
    // The share is there as soon as the cell is left, without a button for it.
    QCOMPARE(f->cdsStavkeMerenja.value(0, "PROCENAT").toDouble(), share);
    // A later sample weight leaves the share alone.
    f->cxTezina->setFocus();
    // Had it been calculated again, 12.5 against 20 would give 62.5.
    enter("20");
    QCOMPARE(f->cdsStavkeMerenja.value(0, "PROCENAT").toDouble(), share);

    // Enter on "Snimi (F3)" saves the items with the record.
    f->btSnimi->setFocus();
    press(Qt::Key_Return);
    QCOMPARE(m_ui->texts(), QStringList());
    QCOMPARE(focused(), f->btNoviDoc);
    // The record is saved with the later sample weight of 20, while its first item keeps the share
    // worked out from the earlier one.
    QCOMPARE(count(QString("select count(*) from OD_PROCESSING where ID = %1 and VRSTA_TRANSAKCIJE = 4 "
                           "and KOLICINA = 20").arg(id)), 1);
    QCOMPARE(count(QString("select count(*) from OD_LAB_MERENJA where IDPROCESA = %1").arg(id)), 5);
    QCOMPARE(db().scalar(QString("select PROCENAT from OD_LAB_MERENJA where IDPROCESA = %1 "
                                 "and PARAMETAR1 = 'RS1'").arg(id)).toDouble(), share);
    // The inner query sorts by ID before the codes are joined, so this checks that the items were
    // numbered in the order of their parameters.
    QCOMPARE(db().scalar(QString("select list(PARAMETAR1) from (select PARAMETAR1 from OD_LAB_MERENJA "
                                 "where IDPROCESA = %1 order by ID)").arg(id)).toString(),
             QString("RS1,RS2,RS3,RS4,RS5"));
}

void TestLabEntry::parametri_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("items");       // after "Nov nalog (F2)"
    QTest::addColumn<int>("afterTwice");  // after "Parametri" twice
    // Five items from the start and five more for each press: 5 + 5 + 5 = 15.
    QTest::newRow("stem in strips appends") << int(lab::StemInStrips) << 5 << 15;
    // The list is made anew at each press, so the count stays the same however often the button is
    // used.
    QTest::newRow("degradation rebuilds") << int(lab::Degradation) << 5 << 5;
    QTest::newRow("foreign matter rebuilds") << int(lab::ForeignMatter) << 4 << 4;
}

void TestLabEntry::parametri()
{
    QFETCH(int, kind);
    QFETCH(int, items);
    QFETCH(int, afterTwice);
    auto *f = member(kind);
    QTest::mouseClick(f->btNoviDoc, Qt::LeftButton);
    QCOMPARE(f->cdsStavkeMerenja.recordCount(), items);
    // The items are tied to the new record's ID before anything is saved.
    QCOMPARE(f->cdsStavkeMerenja.value(0, "IDPROCESA").toInt(), f->cdsProcessing.field("ID").asInt());
    QTest::mouseClick(f->cxParametri, Qt::LeftButton);
    QTest::mouseClick(f->cxParametri, Qt::LeftButton);
    QCOMPARE(f->cdsStavkeMerenja.recordCount(), afterTwice);
    QTest::mouseClick(f->btSnimi, Qt::LeftButton);
    QCOMPARE(m_ui->texts(), QStringList());
    const int id = f->cdsProcessing.field("ID").asInt();
    QCOMPARE(count(QString("select count(*) from OD_LAB_MERENJA where IDPROCESA = %1").arg(id)), afterTwice);
    // "Izmeni" brings the record back with its items.
    QTest::mouseClick(f->period->pregled(), Qt::LeftButton);
    QVERIFY(f->cdsZaglavlje.locate("ID", id));
    // Another record is started first, so that "Izmeni" really has to fetch the saved one and its
    // items instead of finding them still open.
    QTest::mouseClick(f->btNoviDoc, Qt::LeftButton);
    f->Izmeni1->trigger();
    QCOMPARE(f->cdsProcessing.field("ID").asInt(), id);
    QCOMPARE(f->cdsStavkeMerenja.recordCount(), afterTwice);
    const QString tip
        = kind == lab::StemInStrips ? "RUSTRIPSU" : kind == lab::Degradation ? "DEGRAD" : "PRIMESE";
    // The first item's description must be the name of the parameter that stands first in the list
    // for this type, which shows both the right list and the right order.
    QCOMPARE(f->cdsStavkeMerenja.value(0, "OPIS_PARAMETRA1").toString(),
             db().scalar("select NAZIV from OD_PARAMETRI_MER where REDOSLED = 1 and TIP = '" + tip + "'")
                 .toString());
    // Here "Parametri" adds to the saved items, so the replacement checked below doesn't apply.
    if (kind == lab::StemInStrips)
        return;
    // A saved record's rebuilt list replaces its items in the database.
    QTest::mouseClick(f->cxParametri, Qt::LeftButton);
    QTest::mouseClick(f->btSnimi, Qt::LeftButton);
    // For foreign matter that means 4 rows and not 8: the old items are deleted as the new ones
    // are written.
    QCOMPARE(count(QString("select count(*) from OD_LAB_MERENJA where IDPROCESA = %1").arg(id)), items);
}

// Items are guarded as the record is: without the insert right the added items are refused, the
// change to an item is applied and the items are read again.
void TestLabEntry::itemsGuard()
{
    auto *f = screen<TOD_Rebro_u_stripsu>();
    QTest::mouseClick(f->btNoviDoc, Qt::LeftButton);
    const int id = f->cdsProcessing.field("ID").asInt();
    // The record and its five items are saved while the right is still there; it is taken away
    // only afterwards.
    QTest::mouseClick(f->btSnimi, Qt::LeftButton);
    f->PravoInsert = false;
    QTest::mouseClick(f->period->pregled(), Qt::LeftButton);
    QVERIFY(f->cdsZaglavlje.locate("ID", id));
    f->Izmeni1->trigger();
    QTest::mouseClick(f->cxParametri, Qt::LeftButton);
    // Five saved items and five added by "Parametri", the latter so far only in the dataset.
    QCOMPARE(f->cdsStavkeMerenja.recordCount(), 10);
    // Row 0 is one of the saved items, so the 4 typed there is a change and not an addition.
    f->grdStavke->focusCell(0, "KOLICINA");
    type("4");
    press(Qt::Key_Return);
    QTest::mouseClick(f->btSnimi, Qt::LeftButton);
    // One message for each refused item, five in all, and not one for the whole save.
    QCOMPARE(m_ui->texts(), QStringList(5, "Nemate pravo da dodate nove podatke!"));
    QCOMPARE(count(QString("select count(*) from OD_LAB_MERENJA where IDPROCESA = %1").arg(id)), 5);
    // The change was applied in the same save that refused the additions.
    QCOMPARE(count(QString("select count(*) from OD_LAB_MERENJA where IDPROCESA = %1 and KOLICINA = 4")
                       .arg(id)), 1);
    QTRY_COMPARE(f->cdsStavkeMerenja.recordCount(), 5);
}

void TestLabEntry::degradationOnIzracunajOnly()
{
    auto *f = screen<TOD_Degradacija>();
    QTest::mouseClick(f->btNoviDoc, Qt::LeftButton);
    f->cxTezina->setFocus();
    // Against 400 the first share would be 7.5; the base used below is the sum of the items, 30 +
    // 50 + 20 = 100.
    enter("400"); // the sample weight is no base here
    const QList<double> values{30, 50, 20, 0, 0};
    // Three weights are typed; the last two items keep their 0, which matches the zeros in the
    // list.
    for (int i = 0; i < 3; ++i) {
        f->grdStavke->focusCell(i, "KOLICINA");
        type(QString::number(values[i]));
        press(Qt::Key_Return);
    }
    auto shares = [&] {
        QList<double> out;
        for (int i = 0; i < f->cdsStavkeMerenja.recordCount(); ++i)
            out << f->cdsStavkeMerenja.value(i, "PROCENAT").toDouble();
        return out;
    };
    // Typing alone leaves every share at 0, unlike the stem screen, which calculates when the cell
    // is left.
    QCOMPARE(shares(), (QList<double>{0, 0, 0, 0, 0}));
    QTest::mouseClick(f->cxButton2, Qt::LeftButton);
    QCOMPARE(shares(), (QList<double>{30, 50, 20, 0, 0}));
    QTest::mouseClick(f->btSnimi, Qt::LeftButton);
    QCOMPARE(m_ui->texts(), QStringList());
    const int id = f->cdsProcessing.field("ID").asInt();
    // The cast gives every share two decimals, so the joined text can be compared exactly. The
    // items with a share of 0 are left out.
    const QString saved = QString("select list(P) from (select cast(PROCENAT as decimal(9,2)) as P "
                                  "from OD_LAB_MERENJA where IDPROCESA = %1 and PROCENAT > 0 order by ID)")
                              .arg(id);
    QCOMPARE(db().scalar(saved).toString(),
             QString("30.00,50.00,20.00"));
}

void TestLabEntry::foreignMatterBale_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("live bale") << "live";
    QTest::newRow("deleted bale") << "deleted";
    QTest::newRow("no such bale") << "none";
}

void TestLabEntry::foreignMatterBale()
{
    QFETCH(QString, which);
    // The lowest and the highest barcode among the live bales. The demo database must hold at
    // least two of them, or the bale deleted below would also be the live one.
    const QString live = db().scalar("select min(BARKOD) from TBALA_MG where OBRISANO = 0").toString();
    const QString deleted = db().scalar("select max(BARKOD) from TBALA_MG where OBRISANO = 0").toString();
    // Marked before the screen is opened. The bale's row stays in the table, so the lookup has to
    // look at the mark and not just at the barcode.
    db().exec("update TBALA_MG set OBRISANO = 1 where BARKOD = '" + deleted + "'");
    const QString barkod = which == "live" ? live : which == "deleted" ? deleted : QString("NEMA-0001");
    auto *f = screen<TOD_EvidencijaPrimesa>();
    QTest::mouseClick(f->btNoviDoc, Qt::LeftButton);
    f->cxBarkod->setFocus();
    type(barkod);
    press(Qt::Key_Return);
    if (which == "live") {
        QCOMPARE(m_ui->calls().size(), size_t(0));
        QCOMPARE(f->cdsProcessing.field("BARKOD").asString(), barkod);
        return;
    }
    // A deleted bale is reported in the same words as one that doesn't exist.
    QCOMPARE(m_ui->texts("popup"), QStringList{"Ne postoji bala sa barkodom: " + barkod});
    QCOMPARE(m_ui->calls().back().colour, QColor(249, 248, 204));
    QCOMPARE(m_ui->calls().size(), size_t(1));
    // The refused barcode is gone from the record and from the editor, and the focus stays there
    // for the next attempt.
    QVERIFY(f->cdsProcessing.field("BARKOD").isNull());
    QCOMPARE(f->cxBarkod->text(), QString());
    QCOMPARE(focused(), f->cxBarkod);
}

void TestLabEntry::deleteItemMember_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void TestLabEntry::deleteItemMember()
{
    QFETCH(bool, yes);
    auto *f = screen<TOD_Rebro_u_stripsu>();
    QTest::mouseClick(f->btNoviDoc, Qt::LeftButton);
    const int id = f->cdsProcessing.field("ID").asInt();
    // Saved first, so that there are rows in the database to delete.
    QTest::mouseClick(f->btSnimi, Qt::LeftButton);
    QCOMPARE(count(QString("select count(*) from OD_LAB_MERENJA where IDPROCESA = %1").arg(id)), 5);
    QTest::mouseClick(f->period->pregled(), Qt::LeftButton);
    QVERIFY(f->cdsZaglavlje.locate("ID", id));
    QCOMPARE(f->cdsStavke.recordCount(), 5); // the lower grid: the record's items
    // The answer is set before the action is triggered, because the question is asked and answered
    // inside that call.
    if (yes)
        m_ui->answerYes();
    else
        m_ui->answerNo();
    f->Obrisi1->trigger();
    QCOMPARE(m_ui->texts("question"), QStringList{"Da li ste sigurni da zelite da nastavite?"});
    QCOMPARE(m_ui->calls().front().caption, QString("Brisanje "));
    const QString items = QString("select count(*) from OD_LAB_MERENJA where IDPROCESA = %1").arg(id);
    // The record and its items are really removed, whereas the dust screen asks nothing and only
    // marks the record. With "no" both have to remain complete.
    QCOMPARE(count(items), yes ? 0 : 5);
    QCOMPARE(count(QString("select count(*) from OD_PROCESSING where ID = %1").arg(id)), yes ? 0 : 1);
    QCOMPARE(f->cdsZaglavlje.recordCount(), yes ? 0 : 1);
    // After either answer no transaction may stay open, or later work on this connection would
    // fall into it.
    QVERIFY(!f->cdsProcessing.connection()->inTransaction());
}

void TestLabEntry::openedFromTheMenu_data()
{
    QTest::addColumn<QString>("screenClass");
    QTest::addColumn<QString>("programName");
    QTest::addColumn<QString>("caption");
    QTest::newRow("dust") << "TOD_EvidencijaVlagePrasine" << "OD_EvidencijaVlagePrasine"
                          << "Evidencija vlage prasine";
    QTest::newRow("stem") << "TOD_Rebro_u_stripsu" << "OD_Rebro_u_stripsu"
                          << "Ostatak rebra u stripsu - RESIDUAL STEM CONTENT TEST";
    QTest::newRow("daily") << "TOD_dnevno_pracenje_vlage" << "OD_dnevno_pracenje_vlage"
                           << "Pracenje vlage po danima";
    QTest::newRow("nicotine") << "TOD_NikotinSecer" << "OD_NikotinSecer" << "Merenje nikotina i secera";
    QTest::newRow("foreign") << "TOD_EvidencijaPrimesa" << "OD_EvidencijaPrimesa"
                             << "Evidencija stranih primesa u duvanu";
    QTest::newRow("degradation") << "TOD_Degradacija" << "OD_Degradacija" << "Degradacija lista";
}

// The menu tests the right and the screen keeps the rights it was created with: here the role may
// add and change but not delete.
void TestLabEntry::openedFromTheMenu()
{
    QFETCH(QString, screenClass);
    QFETCH(QString, programName);
    QFETCH(QString, caption);
    // The role is changed before the entry is run, because the screen takes its rights when it is
    // created.
    db().exec("update TROLE_PRAVA set PRAVO_DELETE = 0 where ID_FORME = (select ID from TROLE_NAZIV_FORME "
              "where NAZIV_FORME_PROGRAM = '" + programName + "')");
    const MenuEntry *entry = nullptr;
    for (const MenuEntry &e : TfmGlavna::menuEntries())
        if (e.screenClass == screenClass)
            entry = &e;
    QVERIFY(entry);
    // The program name is the key by which the rights are stored, so a wrong one would read
    // another form's rights or none.
    QCOMPARE(entry->programName, programName);
    fmGlavna->runEntry(*entry);
    TLabEntryScreen *f = nullptr;
    // The entry returns no screen, so it is looked up among the children of the main window. The
    // exact class name is compared, since the six screens share one base class.
    for (auto *s : fmGlavna->findChildren<TLabEntryScreen *>())
        if (s->metaObject()->className() == screenClass)
            f = s;
    // On failure the recorded messages are printed, which shows for instance a refusal by the
    // menu.
    QVERIFY2(f, qPrintable(m_ui->texts().join("; ")));
    // This screen wasn't made by screen(), so it is handed to cleanup() here.
    m_screen = f;
    QCOMPARE(f->windowTitle(), caption);
    QVERIFY(f->PravoInsert);
    QVERIFY(f->PravoUpdate);
    QVERIFY(!f->PravoDelete);
    // Opening from the menu starts no record: there is nothing to save until "Nov nalog (F2)" or
    // "Izmeni".
    QVERIFY(!f->btSnimi->isEnabled());
    QVERIFY(!f->cdsProcessing.isActive());
}

// Supplies main() with a widget application. The moc file is included after it because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestLabEntry)
#include "test_lab_entry.moc"
