// "Istorija izmena" in the program: opened from the menu and from a grid's pop-up menu on its current
// row, filtered by period, worker, table and key, newest first and field by field, exported and printed;
// and nothing in it changes the history.

#include "GridMenu.h"
#include "OD_DM.h"
#include "OD_IstorijaIzmena.h"
#include "OD_OsnovnaPrazna.h"
#include "OD_glavna.h"
#include "Session.h"
#include "VeskScreens.h"
#include "pdfcheck.h"
#include "reports/report.h"
#include "screentest.h"
#include "widgets/datagrid.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::ProgramFixture;

// Each test starts from the same five history rows: init() has two older ones inserted by SQL and
// makes three more through the program's own connection. The tests then open the history screen by
// its menu action, by a grid's pop-up entry or by openFor(), find it among the main window's MDI
// children and compare the model's displayed text with those rows. Dialogs go to the scripted
// m_ui, so a test can answer them beforehand and check afterwards that none appeared. cleanup()
// closes the screens before the fixture goes.
class TestHistoryScreen : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once, ahead of the first init().
    void initTestCase() { installVeskScreens(); }
    void init();
    void cleanup();
    void fromTheMenu();
    void fromAGridRow();
    void noEntryWithoutAKnownRow();
    void exportedAndPrinted();
    void withoutTheRightItDoesNotOpen();

private:
    TfrmIstorijaIzmena *openedScreen();
    // A right click on the grid's row, as the user pops its menu up.
    void popUp(widgets::DataGrid *grid, GridMenu *menu);

    // Declared before m_fx, so it is destroyed after it.
    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
};

// The two updates below give three rows, one for each changed field: STATUS 10 to 20, then STATUS
// 20 to 30 and OPIS. With the two inserted here the history holds five, and the counts in the
// tests rest on that.
void TestHistoryScreen::init()
{
    ProgramFixture::Options o;
    o.prepare = [](testsupport::TestDb &db) {
        // The earlier history of a plant: another day, another worker, another program.
        db.exec("insert into VESK_ISTORIJA (ID, VREME, SIFRA_RADNIKA, KORISNIK, RADNA_STANICA, TABELA, KLJUC, "
                "AKCIJA, POLJE, STARA_VREDNOST, NOVA_VREDNOST) values (next value for GEN_VESK_ISTORIJA_ID, "
                "'2026-02-27 13:05:00', 2, 'jpetrovic', 'LAB-PC2', 'MG_ZG', '11', 'U', 'OPIS', 'Batch 11', "
                "'Batch 11 VA-01')");
        // No worker number and no workstation: this row has only the stored user name to show,
        // which fromTheMenu() expects as "MAGACIN".
        db.exec("insert into VESK_ISTORIJA (ID, VREME, SIFRA_RADNIKA, KORISNIK, RADNA_STANICA, TABELA, KLJUC, "
                "AKCIJA, POLJE, STARA_VREDNOST, NOVA_VREDNOST) values (next value for GEN_VESK_ISTORIJA_ID, "
                "'2026-02-27 09:40:00', null, 'MAGACIN', null, 'TBALA_MG', '1', 'U', 'BLOKADA', '0', '1')");
    };
    testsupport::startScreenTest(m_ui, m_fx, o);
    // As the login does.
    DM_OD->recordChangesAs(1, "admin");
    // Two separate statements, so that the newest-first order between changes and the field order
    // within one change can both be checked.
    DM_OD->SC_OD.execute("update MG_ZG set STATUS = 20 where ID = 1");
    DM_OD->SC_OD.execute("update MG_ZG set STATUS = 30, OPIS = 'Batch 1 VA-01' where ID = 1");
}

void TestHistoryScreen::cleanup()
{
    // The hook set in exportedAndPrinted() captures that test's locals by reference, so it must
    // not outlive the test, even when a check there fails and returns early.
    reports::Report::setPreviewHook({});
    testsupport::closeScreens();
    testsupport::finishScreenTest(m_ui, m_fx);
}

// Returns the first history screen among the MDI windows, or null when there is none; the tests
// use null as proof that nothing opened.
TfrmIstorijaIzmena *TestHistoryScreen::openedScreen()
{
    for (QMdiSubWindow *s : fmGlavna->mdiArea()->subWindowList())
        if (auto *f = qobject_cast<TfrmIstorijaIzmena *>(s->widget()))
            return f;
    return nullptr;
}

void TestHistoryScreen::popUp(widgets::DataGrid *grid, GridMenu *menu)
{
    QTableView *v = grid->view();
    const QRect r = v->visualRect(v->model()->index(0, 0));
    // The left click makes the first row current before the menu is asked for, since the history
    // entry works on the current row. The grid must hold at least one row.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, r.center());
    QContextMenuEvent e(QContextMenuEvent::Mouse, r.center(), v->viewport()->mapToGlobal(r.center()));
    QApplication::sendEvent(v->viewport(), &e);
    QTRY_VERIFY(menu->isVisible());
}

// The rows a grid shows, as the user reads them: "RADNIK TABELA KLJUC AKCIJA POLJE: old -> new".
static QStringList shown(TfrmIstorijaIzmena *f)
{
    QStringList out;
    QAbstractItemModel *m = f->cxGrid1->view()->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        // Takes the display text by column position, so a change in the screen's column order
        // breaks the indexes below. The time and the workstation are left out because they differ
        // from run to run and between machines.
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->index(r, c).data().toString();
        // Vreme, Korisnik, Radna stanica, Tabela, Ključ, Akcija, Polje, Stara, Nova
        out << QString("%1 %2 %3 %4 %5: %6 -> %7").arg(cells[1], cells[3], cells[4], cells[5], cells[6], cells[7],
                                                         cells[8]);
    }
    return out;
}

void TestHistoryScreen::fromTheMenu()
{
    fmGlavna->action("bbIstorijaIzmenaClick")->trigger();
    TfrmIstorijaIzmena *f = openedScreen();
    QVERIFY(f);
    QCOMPARE(f->windowTitle(), QString("Istorija izmena"));
    // The current month at first, newest first, field by field; read-only.
    QCOMPARE(f->cxOdDatuma->date(), QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1));
    // The second update changed two fields: its STATUS row comes before its OPIS row, and both
    // stand above the earlier update.
    QCOMPARE(shown(f), (QStringList{"Administrator MG_ZG 1 Izmena STATUS: 20 -> 30",
                                    "Administrator MG_ZG 1 Izmena OPIS: Demo batch -> Batch 1 VA-01",
                                    "Administrator MG_ZG 1 Izmena STATUS: 10 -> 20"}));
    QAbstractItemModel *m = f->cxGrid1->view()->model();
    for (int c = 0; c < m->columnCount(); ++c)
        QVERIFY(!(m->flags(m->index(0, c)) & Qt::ItemIsEditable));
    QCOMPARE(f->cxGrid1->view()->model()->index(0, 2).data().toString(), QSysInfo::machineHostName());

    // The earlier day, for one worker, then one table and one key typed in.
    f->cxOdDatuma->setDate(QDate(2026, 2, 1));
    QTest::mouseClick(f->cxPregled, Qt::LeftButton);
    // Three changes of today plus the two from 27 February. The last is the one from 09:40, older
    // than the one from 13:05.
    QCOMPARE(shown(f).size(), 5);
    QCOMPARE(shown(f).last(), QString("MAGACIN TBALA_MG 1 Izmena BLOKADA: 0 -> 1"));
    // The inserted row stores the user name "jpetrovic" with worker number 2; the screen lists and
    // shows the worker's full name instead.
    f->cxKorisnik->setCurrentIndex(f->cxKorisnik->findText("Petrovic Jelena"));
    QTest::mouseClick(f->cxPregled, Qt::LeftButton);
    QCOMPARE(shown(f), QStringList{"Petrovic Jelena MG_ZG 11 Izmena OPIS: Batch 11 -> Batch 11 VA-01"});
    // The first entry lifts the worker filter again; otherwise the administrator's rows expected
    // below would stay hidden.
    f->cxKorisnik->setCurrentIndex(0);
    // The table has to be chosen as well as the key: the TBALA_MG row also has key 1. Of the five
    // rows, that one and batch 11 drop out, which leaves three.
    f->cxTabela->setCurrentIndex(f->cxTabela->findText("MG_ZG"));
    f->cxKljuc->setFocus();
    QTest::keyClicks(f->cxKljuc, "1");
    QTest::keyClick(f->cxKljuc, Qt::Key_Return); // Enter in the key asks
    QCOMPARE(shown(f).size(), 3);
    for (const QString &row : shown(f))
        QVERIFY2(row.startsWith("Administrator MG_ZG 1 "), qPrintable(row)); // batch 11 is not batch 1
    QVERIFY(m_ui->calls().empty());
}

void TestHistoryScreen::fromAGridRow()
{
    // Any screen's grid over a table whose history is kept: here the batches.
    auto *s = createForm<TfmOsnovnaPrazna>(fmGlavna);
    dataset::DataSet batches;
    batches.setConnection(&DM_OD->SC_OD);
    // ID is selected but gets no grid column below, so the key "1" expected later comes from the
    // data set's row and not from a visible cell.
    batches.setSql("select ID, BROJ_BATCHA, OPIS, STATUS from MG_ZG order by ID");
    batches.open();
    auto *grid = new widgets::DataGrid(&batches, "cxGrid", s);
    grid->addColumn("BROJ_BATCHA", "Batch");
    grid->addColumn("OPIS", "Opis");
    s->PM_izmena->attach(grid);
    s->show();
    popUp(grid, s->PM_izmena);
    QAction *entry = s->PM_izmena->item("IstorijaIzmena1");
    QVERIFY(entry);
    QVERIFY(entry->isVisible());
    QCOMPARE(entry->text(), QString("Istorija izmena"));
    // After the menu's own entries.
    QCOMPARE(s->PM_izmena->actions().last(), entry);
    entry->trigger();
    // Triggering the action from code does not close the pop-up as a user's click would, so it is
    // hidden by hand.
    s->PM_izmena->hide();
    TfrmIstorijaIzmena *f = openedScreen();
    QVERIFY(f);
    QCOMPARE(f->cxTabela->currentText(), QString("MG_ZG"));
    QCOMPARE(f->cxKljuc->text(), QString("1"));
    QCOMPARE(f->cxDoDatuma->date(), QDate::currentDate());
    QCOMPARE(shown(f).size(), 3);
    QCOMPARE(shown(f).first(), QString("Administrator MG_ZG 1 Izmena STATUS: 20 -> 30"));
    QVERIFY(m_ui->calls().empty());
    s->close();
}

void TestHistoryScreen::noEntryWithoutAKnownRow()
{
    // A list of a table without history (the workers), and one that lacks its table's key.
    auto *s = createForm<TfmOsnovnaPrazna>(fmGlavna);
    dataset::DataSet workers;
    workers.setConnection(&DM_OD->SC_OD);
    workers.setSql("select SIFRA_RADNIKA, RADNIK from TBLRADNICI order by SIFRA_RADNIKA");
    workers.open();
    auto *grid = new widgets::DataGrid(&workers, "cxGrid", s);
    grid->addColumn("RADNIK", "Radnik");
    s->PM_izmena->attach(grid);
    s->show();
    popUp(grid, s->PM_izmena);
    QAction *entry = s->PM_izmena->item("IstorijaIzmena1");
    // The entry may be missing or merely hidden; both count as not offered.
    QVERIFY(!entry || !entry->isVisible());
    s->PM_izmena->hide();
    QTRY_VERIFY(!s->PM_izmena->isVisible());

    dataset::DataSet descriptions;
    descriptions.setConnection(&DM_OD->SC_OD);
    // The table does have a history, but without ID in the select the row cannot be told apart.
    descriptions.setSql("select OPIS, STATUS from MG_ZG");
    descriptions.open();
    auto *grid2 = new widgets::DataGrid(&descriptions, "cxGrid2", s);
    grid2->addColumn("OPIS", "Opis");
    auto *menu2 = GridMenu::standard(s);
    menu2->attach(grid2);
    popUp(grid2, menu2);
    QAction *entry2 = menu2->item("IstorijaIzmena1");
    QVERIFY(!entry2 || !entry2->isVisible());
    menu2->hide();
    QVERIFY(!openedScreen());
    s->close();
}

void TestHistoryScreen::exportedAndPrinted()
{
    RadniDir = testsupport::sourceDir() + "/templates";
    fmGlavna->action("bbIstorijaIzmenaClick")->trigger();
    TfrmIstorijaIzmena *f = openedScreen();
    QVERIFY(f);
    QTemporaryDir dir;
    const QString txt = dir.filePath("istorija.txt");
    // The file name is queued before the export is triggered, because the export asks for it while
    // trigger() is still running.
    m_ui->answerFile(txt);
    f->pmGrid->item("XT1")->trigger();
    QFile file(txt);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.size() >= 4, qPrintable(lines.join('|'))); // the captions and the three changes
    QVERIFY2(lines[0].contains("Stara vrednost") && lines[0].contains("Nova vrednost"), qPrintable(lines[0]));
    QVERIFY2(lines[2].contains("Demo batch") && lines[2].contains("Batch 1 VA-01"), qPrintable(lines[2]));

    const QString pdf = dir.filePath("istorija.pdf");
    int previews = 0;
    // Stands in for the preview window: it counts the call and writes the report to a PDF whose
    // text can be read back.
    reports::Report::setPreviewHook([&](reports::Report &r) {
        ++previews;
        return r.exportPdf(pdf);
    });
    QTest::mouseClick(f->btStampaj, Qt::LeftButton);
    QTRY_COMPARE(previews, 1);
    const QString text = testsupport::pdfText(pdf);
    QVERIFY2(text.contains("Istorija izmena"), qPrintable(text));
    QVERIFY2(text.contains("Batch 1 VA-01") && text.contains("Demo batch"), qPrintable(text));
    QVERIFY2(text.contains("Period: " + f->cxOdDatuma->date().toString("dd.MM.yyyy")), qPrintable(text));
    QVERIFY2(text.contains("Administrator"), qPrintable(text));
    // Only the export asked for a file name; printing added no such question.
    QCOMPARE(m_ui->texts("save").size(), 1);
}

void TestHistoryScreen::withoutTheRightItDoesNotOpen()
{
    // Removes the form's right from every role, not just the current user's, before the screen is
    // first asked for.
    m_fx->db().exec("delete from TROLE_PRAVA where ID_FORME = (select ID from TROLE_NAZIV_FORME "
                    "where NAZIV_FORME_PROGRAM = 'frmIstorijaIzmena')");
    fmGlavna->action("bbIstorijaIzmenaClick")->trigger();
    QVERIFY(!openedScreen());
    // Nor from a grid's row: the same right is tested.
    m_ui->clear();
    // Calls the screen's static entry point directly, with no grid or menu involved, so the
    // refusal has to come from openFor() itself.
    TfrmIstorijaIzmena::openFor("MG_ZG", "1");
    QVERIFY(!openedScreen());
    m_ui->clear();
}

QTEST_MAIN(TestHistoryScreen)
#include "test_history_screen.moc"
