// The screen scaffolding through the keyboard and mouse: declared keys, the Enter order, the period
// strip and the grid's pop-up menu, on a small screen declared as the plant's screens are.
#include "Confirmation.h"
#include "OD_OsnovnaPrazna.h"
#include "PeriodFilter.h"
#include "ScreenScaffold.h"
#include "scriptedinteraction.h"
#include "testsupport.h"
#include "widgets/datagrid.h"
#include "widgets/dbeditors.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using testsupport::TestDb;

namespace {
// Two pages: the editors with their buttons, and an overview with its period strip and grid.
class ProbeScreen : public TfmOsnovnaPrazna
{
public:
    explicit ProbeScreen(dataset::DataSet *list, QWidget *owner = nullptr)
        : TfmOsnovnaPrazna(owner)
    {
        setObjectName("ProbeScreen");
        ScreenScaffold ui(this);
        auto *main = new QVBoxLayout(this);
        tabs = ui.tabs(main, "pcGlavni", {
            {&tsUnos,    "tsUnos",    "     Unos     "},
            {&tsPregled, "tsPregled", "Pregled"},
        });
        auto *unos = new QVBoxLayout(tsUnos);
        ui.buttonRow(unos, {
            {&btNovi,    "btNovi",    "Nov nalog (F2)", Qt::Key_F2,     [this] { pressed << "btNovi"; }},
            {&btStampaj, "btStampaj", "Štampaj (F4)",   Qt::Key_F4,     [this] { pressed << "btStampaj"; }},
            {&btSnimi,   "btSnimi",   "Snimi (F3)",     Qt::Key_F3,     [this] { pressed << "btSnimi"; },
             ScreenButton::Disabled},
            {&btSkriven, "btSkriven", "Skriven (F6)",   Qt::Key_F6,     [this] { pressed << "btSkriven"; },
             ScreenButton::Hidden},
            {&btIzlaz,   "btIzlaz",   "Izlaz (Esc)",    Qt::Key_Escape, [this] { pressed << "btIzlaz"; }},
            {&btGreska,  "btGreska",  "Greska (F7)",    Qt::Key_F7,
             [] { throw std::runtime_error("Kvar"); }},
        });
        cxNaziv = new widgets::DbEdit(list, "NAZIV", "cxNaziv", tsUnos);
        cxKol = new widgets::DbNumberEdit(list, "KOL", "cxKol", tsUnos);
        cxProvera = new QLineEdit(tsUnos);
        cxProvera->setObjectName("cxProvera");
        cxDaleko = new QLineEdit(tsUnos);
        for (QWidget *w : {static_cast<QWidget *>(cxNaziv), static_cast<QWidget *>(cxKol),
                           static_cast<QWidget *>(cxProvera), static_cast<QWidget *>(cxDaleko)})
            unos->addWidget(w);
        // The name's handler reads the field Enter has just written, then moves on itself.
        ui.enterOrder({{cxNaziv, [this, list] {
                           seen << list->field("NAZIV").asString();
                           cxKol->setFocus();
                       }},
                       {cxKol, cxDaleko}, cxProvera, btSnimi});
        ui.enterOrder({{cxDaleko, [this] { pressed << "cxDaleko"; }}});

        auto *pregled = new QVBoxLayout(tsPregled);
        period = ui.periodFilter(pregled, {"cxOdDatuma", "cxDoDatuma", "cxButton2"},
                                 [this](const QDate &od, const QDate &doDatuma) {
                                     periods << od << doDatuma;
                                 });
        ui.addButtons(period, {
            {&btStampajPregled, "btStampajPregled", "Štampaj (F4)", Qt::Key_F4,
             [this] { pressed << "btStampajPregled"; }},
        });
        grid = new widgets::DataGrid(list, "cxPregled", tsPregled);
        grid->addColumn("ID", "Sifra");
        grid->addColumn("NAZIV", "Naziv");
        grid->addColumn("KOL", "Kolicina");
        pregled->addWidget(grid, 1);
        PM_izmena->attach(grid);
        PM_izmena->on("Izmeni1", [this] { pressed << "Izmeni1"; });
    }

    QTabWidget *tabs = nullptr;
    QWidget *tsUnos = nullptr;
    QWidget *tsPregled = nullptr;
    QPushButton *btNovi = nullptr;
    QPushButton *btStampaj = nullptr;
    QPushButton *btSnimi = nullptr;
    QPushButton *btSkriven = nullptr;
    QPushButton *btIzlaz = nullptr;
    QPushButton *btGreska = nullptr;
    QPushButton *btStampajPregled = nullptr;
    widgets::DbEdit *cxNaziv = nullptr;
    widgets::DbNumberEdit *cxKol = nullptr;
    QLineEdit *cxProvera = nullptr;
    QLineEdit *cxDaleko = nullptr;
    PeriodFilter *period = nullptr;
    widgets::DataGrid *grid = nullptr;
    QStringList pressed;
    QStringList seen;
    QList<QDate> periods;
};

QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
} // namespace

class TestScaffold : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void declaredParts();
    void keysPressTheirButtons();
    void keysStayInTheirScreen();
    void keyTakesWhatTheEditorShows();
    void escapeLeavesOpenEditorsAlone();
    void enterOrder();
    void periodFilterHandsTheDates();
    void exportMenuWritesTheGrid_data();
    void exportMenuWritesTheGrid();
    void confirmation();

private:
    void showAndFocus(QWidget *w);

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<dataset::DataSet> m_list;
    std::unique_ptr<ProbeScreen> m_s;
};

void TestScaffold::init()
{
    m_db = std::make_unique<TestDb>(TestDb::Empty);
    m_db->exec("create table PROBA (ID integer not null primary key, NAZIV varchar(30), KOL integer)");
    m_db->exec("insert into PROBA values (1, 'Prvi red', 10)");
    m_db->exec("insert into PROBA values (2, 'Drugi red', 20)");
    m_ui = std::make_unique<ScriptedInteraction>();
    m_list = std::make_unique<dataset::DataSet>(&m_db->connection(), "select * from PROBA order by ID");
    m_list->setKeyFields("ID");
    m_list->open();
    m_s = std::make_unique<ProbeScreen>(m_list.get());
    m_s->setAttribute(Qt::WA_DeleteOnClose, false);
}

void TestScaffold::cleanup()
{
    m_s.reset();
    m_list.reset();
    m_ui.reset();
    m_db.reset();
}

void TestScaffold::showAndFocus(QWidget *w)
{
    m_s->show();
    QApplication::setActiveWindow(m_s.get());
    QVERIFY(QTest::qWaitForWindowActive(m_s.get()));
    w->setFocus();
    QTRY_VERIFY(w->hasFocus());
}

void TestScaffold::declaredParts()
{
    ProbeScreen &s = *m_s;
    QCOMPARE(s.tabs->objectName(), QString("pcGlavni"));
    QCOMPARE(s.tabs->tabText(0), QString("     Unos     "));
    QCOMPARE(s.tabs->widget(1), s.tsPregled);
    QCOMPARE(s.btStampaj->text(), QString("Štampaj (F4)"));
    QVERIFY(!s.btSnimi->isEnabled());
    QVERIFY(s.btSkriven->isHidden());
    // No button is the dialog's default: Enter belongs to the editors.
    for (QPushButton *b : s.findChildren<QPushButton *>())
        QVERIFY2(!b->autoDefault() && !b->isDefault(), qPrintable(b->objectName()));
    // The strip as the operator sees it, the extra button after Pregled.
    QStringList strip;
    auto *row = s.period->row();
    for (int i = 0; i < row->count(); ++i)
        if (QWidget *w = row->itemAt(i)->widget())
            strip << (qobject_cast<QLabel *>(w) ? qobject_cast<QLabel *>(w)->text() : w->objectName());
    QCOMPARE(strip, (QStringList{"Od datuma", "cxOdDatuma", "Do datuma", "cxDoDatuma", "cxButton2",
                                 "btStampajPregled"}));
    QCOMPARE(s.findChild<QLabel *>("cxOdDatumaLabel")->buddy(), s.period->odEditor());
    QCOMPARE(s.period->odEditor()->displayFormat(), QString("dd.MM.yyyy"));
    QVERIFY(s.period->doEditor()->calendarPopup());
    // The screen claims its keys from the menu.
    const QList<QKeySequence> keys = screenKeys(&s);
    for (int k : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_Escape})
        QVERIFY2(keys.contains(QKeySequence(k)), qPrintable(QKeySequence(k).toString()));
}

void TestScaffold::keysPressTheirButtons()
{
    ProbeScreen &s = *m_s;
    // From an editor and from the grid (whose own F2 would open a cell editor).
    showAndFocus(s.cxProvera);
    QTest::keyClick(s.cxProvera, Qt::Key_F2);
    QCOMPARE(s.pressed, QStringList{"btNovi"});
    s.tabs->setCurrentWidget(s.tsPregled);
    s.grid->focusCell(0, "NAZIV");
    QTRY_VERIFY(s.grid->view()->hasFocus());
    QTest::keyClick(s.grid->view(), Qt::Key_F2);
    QCOMPARE(s.pressed, (QStringList{"btNovi", "btNovi"}));
    QVERIFY(!s.grid->view()->indexWidget(s.grid->view()->currentIndex()));
    QCOMPARE(m_list->state(), dataset::State::Browse);
    // F4 is on both pages: the page in view has it.
    s.pressed.clear();
    QTest::keyClick(s.grid->view(), Qt::Key_F4);
    s.tabs->setCurrentWidget(s.tsUnos);
    s.cxProvera->setFocus();
    QTRY_VERIFY(s.cxProvera->hasFocus());
    QTest::keyClick(s.cxProvera, Qt::Key_F4);
    QCOMPARE(s.pressed, (QStringList{"btStampajPregled", "btStampaj"}));
    // A disabled or hidden button's key does nothing; enabled again, the key works.
    s.pressed.clear();
    QTest::keyClick(s.cxProvera, Qt::Key_F3);
    QTest::keyClick(s.cxProvera, Qt::Key_F6);
    QVERIFY(s.pressed.isEmpty());
    s.btSnimi->setEnabled(true);
    QTest::keyClick(s.cxProvera, Qt::Key_F3);
    QCOMPARE(s.pressed, QStringList{"btSnimi"});
    // A handler's failure reaches the user, and the screen stays.
    QTest::keyClick(s.cxProvera, Qt::Key_F7);
    QCOMPARE(m_ui->texts("error"), QStringList{"Kvar"});
    QVERIFY(s.isVisible());
}

void TestScaffold::keysStayInTheirScreen()
{
    // Two screens in one main window, as the menu opens them: each key is its own screen's.
    QMdiArea area;
    auto *first = new ProbeScreen(m_list.get());
    auto *second = new ProbeScreen(m_list.get());
    area.addSubWindow(first);
    area.addSubWindow(second);
    area.show();
    QApplication::setActiveWindow(&area);
    QVERIFY(QTest::qWaitForWindowActive(&area));
    area.setActiveSubWindow(qobject_cast<QMdiSubWindow *>(second->parentWidget()));
    second->cxProvera->setFocus();
    QTRY_VERIFY(second->cxProvera->hasFocus());
    QTest::keyClick(second->cxProvera, Qt::Key_F2);
    QCOMPARE(second->pressed, QStringList{"btNovi"});
    QVERIFY(first->pressed.isEmpty());
}

void TestScaffold::keyTakesWhatTheEditorShows()
{
    // A key leaves the focus in the editor: what was typed there is in the field when the button's
    // handler runs, as after a click.
    ProbeScreen &s = *m_s;
    QString atPress;
    connect(s.btNovi, &QPushButton::clicked, &s, [&] { atPress = m_list->field("NAZIV").asString(); });
    showAndFocus(s.cxNaziv);
    s.cxNaziv->selectAll();
    QTest::keyClicks(s.cxNaziv, "Otkucano");
    QTest::keyClick(s.cxNaziv, Qt::Key_F2);
    QCOMPARE(s.pressed, QStringList{"btNovi"});
    QCOMPARE(atPress, QString("Otkucano"));
    QVERIFY(s.cxNaziv->hasFocus());
    m_list->cancel();
}

void TestScaffold::escapeLeavesOpenEditorsAlone()
{
    ProbeScreen &s = *m_s;
    s.tabs->setCurrentWidget(s.tsPregled);
    showAndFocus(s.grid->view());
    // Esc in an open cell editor cancels the cell, the screen's Esc button stays unpressed.
    s.grid->focusCell(0, "NAZIV");
    s.grid->view()->edit(s.grid->view()->currentIndex());
    QWidget *editor = QApplication::focusWidget();
    QTRY_VERIFY(editor && editor != s.grid->view());
    QTest::keyClicks(editor, "X");
    QTest::keyClick(editor, Qt::Key_Escape);
    QVERIFY(s.pressed.isEmpty());
    QCOMPARE(m_list->field("NAZIV").asString(), QString("Prvi red"));
    // An Esc nobody takes presses the button.
    QTRY_VERIFY(s.grid->view()->hasFocus());
    QTest::keyClick(s.grid->view(), Qt::Key_Escape);
    QCOMPARE(s.pressed, QStringList{"btIzlaz"});
}

void TestScaffold::enterOrder()
{
    ProbeScreen &s = *m_s;
    showAndFocus(s.cxNaziv);
    // The bound editor writes its field before the step's handler runs.
    s.cxNaziv->selectAll();
    QTest::keyClicks(s.cxNaziv, "Novi naziv");
    QTest::keyClick(s.cxNaziv, Qt::Key_Return);
    QCOMPARE(s.seen, QStringList{"Novi naziv"});
    QTRY_VERIFY(s.cxKol->hasFocus());
    // A step with its own next writes its field and jumps there; a step with a handler runs it and
    // the focus stays where the handler leaves it.
    s.cxKol->selectAll();
    QTest::keyClicks(s.cxKol, "77");
    QTest::keyClick(s.cxKol, Qt::Key_Enter);
    QTRY_VERIFY(s.cxDaleko->hasFocus());
    QCOMPARE(m_list->field("KOL").asInt(), 77);
    QTest::keyClick(s.cxDaleko, Qt::Key_Return);
    QCOMPARE(s.pressed, QStringList{"cxDaleko"});
    QVERIFY(s.cxDaleko->hasFocus());
    // The last step is a button: Enter moves there and Enter presses it.
    s.btSnimi->setEnabled(true);
    s.cxProvera->setFocus();
    QTRY_VERIFY(s.cxProvera->hasFocus());
    QTest::keyClick(s.cxProvera, Qt::Key_Return);
    QTRY_VERIFY(s.btSnimi->hasFocus());
    QTest::keyClick(s.btSnimi, Qt::Key_Return);
    QCOMPARE(s.pressed, (QStringList{"cxDaleko", "btSnimi"}));
}

void TestScaffold::periodFilterHandsTheDates()
{
    ProbeScreen &s = *m_s;
    s.period->setMonthOf(QDate(2024, 2, 10));
    QCOMPARE(s.period->od(), QDate(2024, 2, 1));
    QCOMPARE(s.period->doDatuma(), QDate(2024, 2, 29));
    s.tabs->setCurrentWidget(s.tsPregled);
    // The first date typed as the operator types it, Pregled pressed with Enter.
    showAndFocus(s.period->odEditor());
    s.period->odEditor()->setSelectedSection(QDateTimeEdit::DaySection);
    QTest::keyClicks(s.period->odEditor(), "15");
    QTRY_COMPARE(s.period->od(), QDate(2024, 2, 15));
    s.period->pregled()->setFocus();
    QTRY_VERIFY(s.period->pregled()->hasFocus());
    QTest::keyClick(s.period->pregled(), Qt::Key_Return);
    QCOMPARE(s.periods, (QList<QDate>{QDate(2024, 2, 15), QDate(2024, 2, 29)}));
    QVERIFY(s.pressed.isEmpty());
}

void TestScaffold::exportMenuWritesTheGrid_data()
{
    QTest::addColumn<int>("downs"); // from "Excel" in the sub-menu
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("title");
    QTest::newRow("Excel") << 0 << "lista.xls" << "lista.xlsx" << "Izvoz podataka u excel";
    QTest::newRow("HTML") << 1 << "lista" << "lista.html" << "Izvoz podataka u html format";
    QTest::newRow("TXT") << 2 << "lista" << "lista.txt" << "Izvoz podataka u TXT format";
}

void TestScaffold::exportMenuWritesTheGrid()
{
    QFETCH(int, downs);
    QFETCH(QString, answer);
    QFETCH(QString, written);
    QFETCH(QString, title);
    ProbeScreen &s = *m_s;
    s.tabs->setCurrentWidget(s.tsPregled);
    showAndFocus(s.grid->view());
    QTemporaryDir dir;
    m_ui->answerFile(dir.path() + "/" + answer);
    // A right click on the grid, then Export and the format chosen by the keyboard.
    QWidget *viewport = s.grid->view()->viewport();
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(10, 10), viewport->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(viewport, &click);
    QTRY_VERIFY(s.PM_izmena->isVisible());
    s.PM_izmena->setActiveAction(s.Export1->menuAction());
    QTest::keyClick(s.PM_izmena, Qt::Key_Right);
    QTRY_VERIFY(s.Export1->isVisible());
    QTRY_VERIFY(s.Export1->activeAction());
    for (int i = 0; i < downs; ++i)
        QTest::keyClick(s.Export1, Qt::Key_Down);
    QTest::keyClick(s.Export1, Qt::Key_Return);
    QTRY_VERIFY(QFile::exists(dir.path() + "/" + written));
    QCOMPARE(m_ui->calls().back().kind, QString("save"));
    QCOMPARE(m_ui->calls().back().caption, title);
    QVERIFY(m_ui->texts("error").isEmpty());
    if (!written.endsWith(".xlsx")) {
        const QString text = readAll(dir.path() + "/" + written);
        QVERIFY2(text.contains("Prvi red") && text.contains("Drugi red") && text.contains("Kolicina"),
                 qPrintable(text));
    } else {
        QCOMPARE(readAll(dir.path() + "/" + written).left(2), QString("PK"));
    }
}

void TestScaffold::confirmation()
{
    // The menu's own entries run their handlers; a question asks with its caption and text.
    m_s->Izmeni1->trigger();
    QCOMPARE(m_s->pressed, QStringList{"Izmeni1"});
    const Confirmation q{"Brisanje ", "Da li ste sigurni da zelite da nastavite?"};
    m_ui->answerNo();
    QVERIFY(!q.ask());
    m_ui->answerYes();
    QVERIFY(q.ask());
    QCOMPARE(m_ui->texts("question"), (QStringList{q.text, q.text}));
    QCOMPARE(m_ui->calls().back().caption, QString("Brisanje "));
}

QTEST_MAIN(TestScaffold)
#include "test_scaffold.moc"
