// The base screens, the pop-up and the generic set-up screen, offscreen on a real database.
#include "OD_DM.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "QEL_osnovna_setup.h"
#include "fmMessageRed.h"
#include "programfixture.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "testsupport.h"
#include "exporting/exporting.h"
#include "widgets/datagrid.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

using testsupport::TestDb;

namespace {
// A set-up screen as the plant's ones are declared: a list, its table, the creation handler.
class ProbeSetup : public TfmOsnovna__Setup
{
public:
    // Sets the rights directly, since a form not created by the menu starts without any. The list
    // is opened here, but FormCreate() is left to each test, which may first adjust the flags.
    // CENA gets no grid column yet is still a field of the list through select *, and
    // setupFilterFields depends on that.
    explicit ProbeSetup(bool rights = true)
    {
        cds.setSql("select * from SETUP_T order by ID");
        cds.setKeyFields("ID");
        dsp.setTableName("SETUP_T");
        cds.open();
        cxGrid->addColumn("ID", "Sifra");
        cxGrid->addColumn("NAZIV", "Naziv");
        cxGrid->addColumn("KOL", "Kolicina");
        PravoInsert = PravoUpdate = PravoDelete = rights;
    }
};
} // namespace

class TestBaseScreens : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void popupLooksAndRestores();
    void baseScreenMenuAndRights();
    void setupFilterFields();
    void searchRules_data();
    void searchRules();
    void searchNarrowsAndEnterClears();
    void integerSearchWithText();
    void buttonStates();
    void deleteWithoutRight();
    void refreshOnlyWithoutChanges();
    void exportEntries();
    void exportCancelled_data();
    void exportCancelled();

private:
    std::unique_ptr<testsupport::ProgramFixture> m_fx;
    // Does not own the database. It is valid only between init() and cleanup(), as long as m_fx
    // lives.
    TestDb *m_db = nullptr; // the fixture's database
    std::unique_ptr<ScriptedInteraction> m_ui;
};

void TestBaseScreens::init()
{
    // Starts from the fixture with the data module alone and adds the main window, which serves as
    // parent of the forms created in baseScreenMenuAndRights.
    auto o = testsupport::ProgramFixture::dataModuleOnly();
    o.mainWindow = true;
    o.prepare = [](TestDb &db) {
        db.exec("create table SETUP_T (ID integer not null primary key, NAZIV varchar(30), KOL integer, "
                "CENA double precision)");
        // The rows are chosen for the searches: "AB" occurs in two names but begins only one, KOL
        // 10 occurs twice, and one name holds an apostrophe, written doubled in SQL.
        db.exec("insert into SETUP_T values (1, 'ABC', 10, 1.5)");
        db.exec("insert into SETUP_T values (2, 'XABY', 20, 2.5)");
        db.exec("insert into SETUP_T values (3, 'O''Brien', 30, 3.5)");
        db.exec("insert into SETUP_T values (4, 'ZZZ', 10, 4.5)");
    };
    testsupport::startScreenTest(m_ui, m_fx, o);
    m_db = &m_fx->db();
}

void TestBaseScreens::cleanup()
{
    // The fixture goes first, so that the scripted answers are still in place while the program's
    // objects are taken down. In popupLooksAndRestores m_ui is already empty, and resetting it
    // again does nothing.
    m_fx.reset();
    m_db = nullptr;
    m_ui.reset();
}

void TestBaseScreens::popupLooksAndRestores()
{
    // The real pop-up, not the scripted one.
    m_ui.reset();
    createMessageForms();
    QCOMPARE(ShowMyMessageRed->windowTitle(), QString("Messages"));
    QCOMPARE(ShowMyMessageYellow->windowTitle(), QString("Poruka obavestenja"));
    QCOMPARE(ShowMyMessageRed->cxZatvori->text(), QString("Zatvori"));
    QCOMPARE(ShowMyMessageRed->cxPoruka->font().pointSize(), 10);
    QVERIFY(ShowMyMessageRed->cxPoruka->font().bold());
    bool seen = false;
    // PrikaziPoruku does not return while the pop-up is open, so the checks are queued beforehand
    // and run in the pop-up's own event loop. The accept() at the end is what lets the call
    // return; seen proves that the lambda got that far.
    QTimer::singleShot(0, [&] {
        QVERIFY(ShowMyMessageRed->isVisible());
        QCOMPARE(ShowMyMessageRed->cxPoruka->text(), QString("Bala je blokirana!"));
        QCOMPARE(ShowMyMessageRed->palette().color(QPalette::Window), QColor(255, 221, 255));
        QCOMPARE(ShowMyMessageRed->cxPoruka->font().pointSize(), 16);
        QVERIFY(ShowMyMessageRed->cxZatvori->isHidden());
        QVERIFY(ShowMyMessageRed->isMaximized());
        seen = true;
        ShowMyMessageRed->accept();
    });
    // With both flags on and size 16, the checks above find the window maximised, its button
    // hidden and 16-point text. The form is reused for later messages, so the checks below require
    // 10 points, the button and the normal size to be back.
    PrikaziPoruku("Bala je blokirana!", kRefusalColour, PopupStyle{true, true, 16});
    QVERIFY(seen);
    QCOMPARE(ShowMyMessageRed->cxPoruka->font().pointSize(), 10);
    QVERIFY(!ShowMyMessageRed->cxZatvori->isHidden());
    QVERIFY(!ShowMyMessageRed->isMaximized());
    // Closed by its button, the next call shows the yellow of a notice.
    QTimer::singleShot(0, [&] {
        // This is the same form that was pink before. The colour follows the argument of each call
        // and not the name of the form.
        QCOMPARE(ShowMyMessageRed->palette().color(QPalette::Window), QColor(249, 248, 204));
        QTest::mouseClick(ShowMyMessageRed->cxZatvori, Qt::LeftButton);
    });
    PrikaziPoruku("Snimljeno", kNoticeColour);
    QVERIFY(!ShowMyMessageRed->isVisible());
    destroyMessageForms();
}

void TestBaseScreens::baseScreenMenuAndRights()
{
    // The base form's own creation handler takes the rights of "fmOsnovnaPrazna".
    m_db->exec("update TROLE_PRAVA set PRAVO_INSERT = 0, PRAVO_DELETE = 1, PRAVO_UPDATE = 0 where ID_FORME = "
               "(select ID from TROLE_NAZIV_FORME where NAZIV_FORME_PROGRAM = 'fmOsnovnaPrazna')");
    DM_OD->cdsRadnik.setParam("USERNAME", QString("admin"));
    // LOZINKA is passed on just as the table holds it, so the test needs no password of its own.
    DM_OD->cdsRadnik.setParam("LOZINKA", m_db->scalar("select LOZINKA from TBLRADNICI where SIFRA_RADNIKA = 1"));
    DM_OD->cdsRadnik.open();
    fmGlavna->show();
    auto *f = createForm<TfmOsnovnaPrazna>(fmGlavna);
    QVERIFY(!f->PravoInsert);
    QVERIFY(f->PravoDelete);
    QVERIFY(!f->PravoUpdate);
    QStringList items;
    for (QAction *a : f->PM_izmena->actions())
        items << a->text();
    QCOMPARE(items, (QStringList{"Izmeni", "Obrisi", "Export"}));
    QStringList exports;
    for (QAction *a : f->Export1->actions())
        exports << a->text();
    QCOMPARE(exports, (QStringList{"Excel", "HTML", "TXT"}));
    QVERIFY(f->qDelete);
    QPointer<TfmOsnovnaPrazna> alive(f);
    f->show();
    f->close();
    // A deferred delete is carried out by the event loop, to which a test function does not return
    // in between. Without this line the form would still exist at the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!alive);
    // A screen opened by another screen (not the menu) keeps its flags false.
    auto *g = createForm<TfmOsnovna_prazna>(fmGlavna);
    QVERIFY(!g->PravoInsert && !g->PravoDelete && !g->PravoUpdate);
    delete g;
    // From the menu, the constructor takes the rights the menu loaded.
    fmGlavna->UcitajPrava("fmOtvaranjeBatcha");
    TBaseScreen::setMenuCreating(true);
    auto *h = createForm<TfmOsnovna_prazna>(fmGlavna);
    TBaseScreen::setMenuCreating(false);
    QVERIFY(h->PravoInsert && h->PravoDelete && h->PravoUpdate);
    delete h;
}

void TestBaseScreens::setupFilterFields()
{
    ProbeSetup s;
    s.FormCreate();
    QStringList names;
    for (int i = 0; i < s.cbFilter->count(); ++i)
        names << s.cbFilter->itemText(i);
    QCOMPARE(names, (QStringList{"ID", "NAZIV", "KOL"})); // the double column is left out
    QCOMPARE(s.windowTitle(), QString("Setup forma"));
    QCOMPARE(s.edTekst->text(), QString("PRONADJI PODATAK"));
    QVERIFY(!s.btSnimi->isEnabled());
    QVERIFY(!s.btPonisti->isEnabled());
    // The screen is never shown in this test, so isVisible() would be false for every widget on
    // it. isHidden() is true only for a widget that was hidden itself, which is what has to be
    // checked.
    QVERIFY(s.findChild<QPushButton *>("btStampa")->isHidden());
}

void TestBaseScreens::searchRules_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("startsWith");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("rows");
    // "AB" lies in ABC and XABY, hence 2 rows; the starting match keeps only ABC. For the integer
    // column the condition is an equality without quotes, met by rows 1 and 4.
    QTest::newRow("contains") << "NAZIV" << "AB" << false << "NAZIV LIKE '%AB%'" << 2;
    QTest::newRow("starts with") << "NAZIV" << "AB" << true << "NAZIV LIKE 'AB%'" << 1;
    QTest::newRow("integer") << "KOL" << "10" << false << "KOL = 10" << 2;
    QTest::newRow("quote is data") << "NAZIV" << "O'B" << false << "NAZIV LIKE '%O''B%'" << 1;
    // Doubled quotes keep the whole input inside one literal, which no name contains. Taken as
    // SQL, the second LIKE would match any name and the search would return all 4 rows.
    QTest::newRow("quote cannot widen") << "NAZIV" << "x' OR NAZIV LIKE '%" << false
                                        << "NAZIV LIKE '%x'' OR NAZIV LIKE ''%%'" << 0;
}

void TestBaseScreens::searchRules()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, startsWith);
    QFETCH(QString, filter);
    QFETCH(int, rows);
    ProbeSetup s;
    s.FormCreate();
    s.show();
    s.cbFilter->setCurrentText(field);
    s.cxNacinPretrage->setChecked(startsWith);
    s.edTekst->setFocus();
    s.edTekst->setText(text);
    QTest::keyClick(s.edTekst, Qt::Key_Return);
    QCOMPARE(s.cds.filter(), filter);
    QVERIFY(s.cds.isFiltered());
    QCOMPARE(s.cds.recordCount(), rows);
    // The box under the list doubles as a display: checked while a filter is on, with the
    // condition itself as its text.
    QVERIFY(s.cxFilter->isChecked());
    QCOMPARE(s.cxFilter->text(), filter);
    QVERIFY(s.edTekst->text().isEmpty());
    QVERIFY(m_ui->calls().empty());
}

void TestBaseScreens::searchNarrowsAndEnterClears()
{
    ProbeSetup s;
    s.FormCreate();
    s.show();
    s.cbFilter->setCurrentText("NAZIV");
    s.edTekst->setText("AB");
    s.btTraziClick();
    s.cbFilter->setCurrentText("KOL");
    s.edTekst->setText("20");
    s.btTraziClick();
    // A second search is joined to the first with AND. "AB" leaves rows 1 and 2, and KOL = 20 then
    // leaves only row 2.
    QCOMPARE(s.cds.filter(), QString("NAZIV LIKE '%AB%' AND KOL = 20"));
    QCOMPARE(s.cds.recordCount(), 1);
    // Enter in the empty field removes every condition.
    s.edTekst->clear();
    QTest::keyClick(s.edTekst, Qt::Key_Return);
    QVERIFY(!s.cds.isFiltered());
    QVERIFY(s.cds.filter().isEmpty());
    QCOMPARE(s.cds.recordCount(), 4);
    QVERIFY(!s.cxFilter->isChecked());
}

void TestBaseScreens::integerSearchWithText()
{
    ProbeSetup s;
    s.FormCreate();
    s.cbFilter->setCurrentText("NAZIV");
    s.edTekst->setText("AB");
    s.btTraziClick();
    s.cbFilter->setCurrentText("KOL");
    // Placed into the condition as typed, this would match every row. It is no integer, so the
    // search is refused before the filter is touched.
    s.edTekst->setText("deset or 1=1");
    s.btTraziClick();
    QCOMPARE(m_ui->texts("information"), QStringList{"Ne mozete filtrirati podatke po tom polju!! "});
    // The list keeps the search it had.
    QCOMPARE(s.cds.filter(), QString("NAZIV LIKE '%AB%'"));
    QCOMPARE(s.cds.recordCount(), 2);
}

void TestBaseScreens::buttonStates()
{
    ProbeSetup s;
    s.FormCreate();
    s.show();
    // Gives the buttons as five digits in the order Dodaj, Izmeni, Obrisi, Snimi, Ponisti. "11100"
    // is the state while browsing, "00011" the one during an insert or edit.
    auto states = [&] {
        QString out;
        for (QPushButton *b : {s.btDodaj, s.btIzmeni, s.btObrisi, s.btSnimi, s.btPonisti})
            out += b->isEnabled() ? '1' : '0';
        return out;
    };
    QCOMPARE(states(), QString("11100"));
    // The shortcuts are sent to the window itself, which has to be active for them.
    QApplication::setActiveWindow(&s);
    QVERIFY(QTest::qWaitForWindowActive(&s));
    QTest::keyClick(&s, Qt::Key_F2); // as btDodaj
    QCOMPARE(s.cds.state(), dataset::State::Insert);
    QCOMPARE(states(), QString("00011"));
    // The probe proposes no key of its own, and ID is the primary key, so the test has to set it.
    s.cds.field("ID").setValue(5);
    s.cds.field("NAZIV").setValue("NOVI");
    QTest::keyClick(&s, Qt::Key_F3); // as btSnimi
    QCOMPARE(states(), QString("11100"));
    QCOMPARE(m_db->scalar("select NAZIV from SETUP_T where ID = 5").toString(), QString("NOVI"));
    s.btIzmeni->click();
    QCOMPARE(s.cds.state(), dataset::State::Edit);
    QCOMPARE(states(), QString("00011"));
    s.btPonisti->click();
    QCOMPARE(s.cds.state(), dataset::State::Browse);
    QCOMPARE(states(), QString("11100"));
    // Delete asks first; No leaves the row.
    m_ui->answerNo();
    s.btObrisi->click();
    QCOMPARE(s.cds.recordCount(), 5);
    QCOMPARE(m_ui->calls().back().caption, QString("Brisanje "));
    QCOMPARE(m_ui->calls().back().text, QString("Da li ste sigurni da zelite da nastavite?"));
    m_ui->answerYes();
    // Makes sure which row goes: the one with ID 1. Five rows less that one leave the 4 counted
    // next.
    s.cds.first();
    s.btObrisi->click();
    // Counted in the database without Snimi having been pressed: the button's delete is written at
    // once.
    QCOMPARE(m_db->scalar("select count(*) from SETUP_T").toInt(), 4);
    // A state of its own after a delete: Obrisi stays on next to Snimi and Ponisti, while Dodaj
    // and Izmeni are off, although the row has already left the table.
    QCOMPARE(states(), QString("00111"));
}

void TestBaseScreens::deleteWithoutRight()
{
    ProbeSetup s(false);
    // Only the right to change is given back, so the refusal at the save can come from the missing
    // delete right alone.
    s.PravoUpdate = true;
    s.FormCreate();
    s.show();
    // The button without the right: nothing, silently.
    s.btObrisi->click();
    QVERIFY(m_ui->calls().empty());
    QCOMPARE(s.cds.recordCount(), 4);
    // The grid's Delete key removes the row in the list; the save refuses it and the list is re-read.
    m_ui->answerYes();
    // The Delete key acts on the grid's current cell, so a row has to be chosen before it is sent.
    s.cxGrid->focusCell(0, "NAZIV");
    QTest::keyClick(s.cxGrid->view(), Qt::Key_Delete);
    // Only the list is shorter at this point. Unlike the Obrisi button, the key leaves the
    // deletion pending, which is why Snimi is enabled next.
    QCOMPARE(s.cds.recordCount(), 3);
    QVERIFY(s.btSnimi->isEnabled());
    s.btSnimi->click();
    QCOMPARE(m_ui->texts("information"), QStringList{"Nemate pravo da brisete postojece podatke!"});
    QCOMPARE(m_db->scalar("select count(*) from SETUP_T").toInt(), 4);
    QCOMPARE(s.cds.recordCount(), 4);
    QCOMPARE(s.cds.changeCount(), 0);
}

void TestBaseScreens::refreshOnlyWithoutChanges()
{
    ProbeSetup s;
    s.FormCreate();
    // Inserted past the screen's list, which was already opened with 4 rows. The count can reach 5
    // only if the list is read again, so it tells whether a refresh took place.
    m_db->exec("insert into SETUP_T values (9, 'NOVI', 1, 1)");
    s.cds.first();
    s.cds.edit();
    s.cds.field("NAZIV").setValue("MENJAN");
    // post() only completes the edit within the list. The change remains unsaved, and that is what
    // must hold back the F5 below.
    s.cds.post();
    s.show();
    QApplication::setActiveWindow(&s);
    QVERIFY(QTest::qWaitForWindowActive(&s));
    QTest::keyClick(&s, Qt::Key_F5);
    QCOMPARE(s.cds.recordCount(), 4); // unsaved change: not re-read
    s.cds.cancelUpdates();
    // The button is the other way to refresh. With the change dropped it must re-read the list,
    // and the added row appears.
    s.cxButton10->click();
    QCOMPARE(s.cds.recordCount(), 5);
}

void TestBaseScreens::exportEntries()
{
    ProbeSetup s;
    s.FormCreate();
    QTemporaryDir dir;
    // Cancelled: nothing written, nothing said.
    m_ui->answerFile(QString());
    s.findChild<QAction *>("ExportExcel")->trigger();
    QCOMPARE(m_ui->calls().back().kind, QString("save"));
    QCOMPARE(m_ui->calls().back().caption, QString("Izvoz podataka u excel"));
    QVERIFY(QDir(dir.path()).isEmpty());
    // A chosen name gets the workbook's own extension.
    m_ui->answerFile(dir.path() + "/setup.xls");
    s.findChild<QAction *>("ExportExcel")->trigger();
    QVERIFY(QFile::exists(dir.path() + "/setup.xlsx"));
    m_ui->answerFile(dir.path() + "/setup");
    s.findChild<QAction *>("ExportHtml")->trigger();
    QCOMPARE(m_ui->calls().back().caption, QString("Izvoz podataka u html format"));
    QFile html(dir.path() + "/setup.html");
    QVERIFY(html.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(html.readAll());
    // HTML allows the apostrophe either as it is or as an entity, so both forms are accepted.
    QVERIFY(page.contains("O&#39;Brien") || page.contains("O'Brien"));
    QVERIFY(page.contains("XABY"));
    QCOMPARE(m_ui->texts("error"), QStringList{});
}

void TestBaseScreens::exportCancelled_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("xlsx") << "ExportExcel" << "xlsx";
    QTest::newRow("html") << "ExportHtml" << "html";
    // An empty action name makes the test call ExportGrid directly, since this screen's menu
    // offers no entry to trigger.
    QTest::newRow("txt (no menu entry here)") << "" << "txt";
}

// Prekini in the progress window: the earlier file stays, nothing else is written, the user hears
// only that the export was stopped. The next export goes through and replaces the file.
void TestBaseScreens::exportCancelled()
{
    QFETCH(QString, action);
    QFETCH(QString, suffix);
    // IDs 10 to 2509 make 2500 rows; with the 4 from init() the list has 2504, the total expected
    // in the progress steps. They are inserted before the probe opens its list, otherwise it would
    // not contain them.
    m_db->exec("execute block as declare i integer = 10; begin while (i < 2510) do begin "
               "insert into SETUP_T values (:i, 'RED', 1, 1); i = i + 1; end end");
    ProbeSetup s;
    s.FormCreate();
    const auto exportNow = [&] {
        if (action.isEmpty())
            s.ExportGrid(*s.cxGrid, int(exporting::Format::Txt));
        else
            s.findChild<QAction *>(action)->trigger();
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("setup." + suffix);
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("staro");
    }
    m_ui->answerFile(path);
    // Cancels at the second progress step. Exactly two steps must then be recorded, both well
    // inside a run that has announced its total of 2504.
    m_ui->cancelProgressAt(2);
    exportNow();
    QCOMPARE(m_ui->progressRuns().size(), size_t(1));
    const ScriptedInteraction::ProgressRun &run = m_ui->progressRuns().back();
    QVERIFY(run.cancelled);
    QVERIFY(!run.open);
    QCOMPARE(run.steps.size(), size_t(2));
    QCOMPARE(run.steps.back().second, qint64(2504));
    QCOMPARE(m_ui->texts("information"), QStringList{"Izvoz je prekinut."});
    QCOMPARE(m_ui->texts("error"), QStringList{});
    // The old file must be the only one in the directory, so a partly written or temporary file
    // left behind by the stopped export would fail here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"setup." + suffix});
    QFile old(path);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("staro"));
    // Closed again before the second export, which has to replace this very file.
    old.close();

    m_ui->clear();
    m_ui->answerFile(path);
    exportNow();
    // clear() empties the messages but keeps the progress runs, so the second export is number 2
    // here, while the text checks below see only its own messages.
    QCOMPARE(m_ui->progressRuns().size(), size_t(2));
    QCOMPARE(m_ui->progressRuns().back().steps.back(), std::make_pair(qint64(2504), qint64(2504)));
    QCOMPARE(m_ui->texts("information"), QStringList{});
    QCOMPARE(m_ui->texts("error"), QStringList{});
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"setup." + suffix});
    // The bound is 10016 bytes, about four for each row. The five bytes of "staro" or a file cut
    // short early would stay below it, so the full list must have been written.
    QVERIFY(QFileInfo(path).size() > 2504 * 4);
}

QTEST_MAIN(TestBaseScreens)
#include "test_base_screens.moc"
