// What is typed into a field lands in its field, on a small screen declared as the plant's screens are
// and saved into a real table: a field focused by Tab, by the Enter order or by the screen itself is
// typed over, a click places the cursor; and the text still in an editor is written first by every
// way of leaving it (a screen key, a button, a close, a tab change, a grid menu entry), each read
// back from the database.
#include "OD_DM.h"
#include "OD_OsnovnaPrazna.h"
#include "PeriodFilter.h"
#include "Od_funkcije.h"
#include "ScreenScaffold.h"
#include "programfixture.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "widgets/datagrid.h"
#include "widgets/dbeditors.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using testsupport::ProgramFixture;

namespace {
// Sampling places: one being corrected beside others, one with letters and digits in its code.
const char *const kRows[] = {
    "insert into OD_M_UZORKA (ID, NAZIV, IDMASINE, IDODELJENJA) values ('A07', 'Stara susara', 'MS1', 15)",
    "insert into OD_M_UZORKA (ID, NAZIV, IDMASINE, IDODELJENJA) values ('B1', 'Linija 1', 'MS2', 200)",
};

// A page of editors over the sampling places with a grid of the same list, a second page, the
// buttons and the grid's menu.
class ProbeScreen : public TfmOsnovnaPrazna
{
public:
    ProbeScreen()
    {
        setObjectName("ProbeScreen");
        cds.setConnection(&DM_OD->SC_OD);
        cds.setSql("select * from OD_M_UZORKA where ID in ('A07', 'B1') order by ID");
        cds.setTableName("OD_M_UZORKA");
        cds.open();
        mesta.setConnection(&DM_OD->SC_OD);
        mesta.setSql("select distinct IDMASINE as SIFRA from OD_M_UZORKA where ID in ('A07', 'B1') "
                     "union select 'MS9' from RDB$DATABASE order by 1");
        mesta.open();
        ScreenScaffold ui(this);
        auto *main = new QVBoxLayout(this);
        tabs = ui.tabs(main, "pcGlavni", {{&tsUnos, "tsUnos", "Unos"}, {&tsPregled, "tsPregled", "Pregled"}});
        auto *unos = new QVBoxLayout(tsUnos);
        cxNaziv = new widgets::DbEdit(&cds, "NAZIV", "cxNaziv", tsUnos);
        cxOdeljenje = new widgets::DbNumberEdit(&cds, "IDODELJENJA", "cxOdeljenje", tsUnos);
        cxMasina = new widgets::DbLookupCombo(&cds, "IDMASINE", &mesta, "SIFRA", "SIFRA", "cxMasina", tsUnos);
        cxVreme = new widgets::DbDateTimeEdit(&cds, "VREME", "cxVreme", tsUnos);
        cxProvera = new QLineEdit("stari tekst", tsUnos);
        cxProvera->setObjectName("cxProvera");
        // A worker's code typed as text into a number column.
        cxRadnik = new widgets::DbEdit(&cds, "SIFRA_RADNIKA", "cxRadnik", tsUnos);
        for (QWidget *w : std::initializer_list<QWidget *>{cxNaziv, cxOdeljenje, cxMasina, cxVreme, cxRadnik,
                                                           cxProvera})
            unos->addWidget(w);
        grid = new widgets::DataGrid(&cds, "cxGrid", tsUnos);
        grid->addColumn("ID", "Sifra");
        grid->addColumn("NAZIV", "Naziv");
        grid->addColumn("VREME", "Vreme");
        grid->view()->setTabKeyNavigation(false); // Tab and Backtab walk the screen
        unos->addWidget(grid, 1);
        ui.enterOrder({cxProvera, cxNaziv, cxOdeljenje, cxVreme, cxRadnik, cxProvera});
        ui.buttonRow(main, {
            {&btSnimi, "btSnimi", "Snimi (F3)", Qt::Key_F3, [this] { SnimiPodatke(dsp, cds); }},
            {&btIzlaz, "btIzlaz", "Izlaz (Esc)", Qt::Key_Escape, [this] { close(); }},
        });
        PM_izmena->attach(grid);
        PM_izmena->on("Izmeni1", [this] { SnimiPodatke(dsp, cds); });
        watchChanges({&cds});
        resize(700, 500);
    }
    ~ProbeScreen() override { delete tabs; }

    dataset::DataSet cds;
    dataset::DataSet mesta;
    dataset::Provider dsp{"OD_M_UZORKA"};
    QTabWidget *tabs = nullptr;
    QWidget *tsUnos = nullptr;
    QWidget *tsPregled = nullptr;
    widgets::DbEdit *cxNaziv = nullptr;
    widgets::DbNumberEdit *cxOdeljenje = nullptr;
    widgets::DbLookupCombo *cxMasina = nullptr;
    widgets::DbDateTimeEdit *cxVreme = nullptr;
    widgets::DbEdit *cxRadnik = nullptr;
    QLineEdit *cxProvera = nullptr;
    widgets::DataGrid *grid = nullptr;
    QPushButton *btSnimi = nullptr;
    QPushButton *btIzlaz = nullptr;
};

// The text a field shows, read the way of its kind.
QString shown(QWidget *w)
{
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    if (auto *d = qobject_cast<QDateTimeEdit *>(w))
        return d->text();
    return qobject_cast<QLineEdit *>(w)->text();
}

QString selected(QWidget *w)
{
    if (auto *d = qobject_cast<QDateTimeEdit *>(w))
        return d->sectionText(d->currentSection());
    return qobject_cast<QLineEdit *>(w)->selectedText();
}
} // namespace

class TestEditorRules : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void focusedFieldIsTypedOver_data();
    void focusedFieldIsTypedOver();
    void clickPlacesTheCursor();
    void pendingEditorIsWritten_data();
    void pendingEditorIsWritten();
    void refusedFieldKeepsTheKeyboard_data();
    void refusedFieldKeepsTheKeyboard();
    void gridDateCellRefusesImpossibleDates();
    void periodStripRefusesImpossibleDates();

private:
    ProbeScreen *open();
    QString stored(const QString &column)
    {
        return m_fx->db().scalar("select " + column + " from OD_M_UZORKA where ID = 'A07'").toString();
    }

    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
    QPointer<ProbeScreen> m_screen;
};

void TestEditorRules::init()
{
    ProgramFixture::Options o;
    o.prepare = [](testsupport::TestDb &db) {
        for (const char *sql : kRows)
            db.exec(sql);
        db.exec("update OD_M_UZORKA set VREME = '2026-03-12 06:30:00', SIFRA_RADNIKA = 305 where ID = 'A07'");
    };
    testsupport::startScreenTest(m_ui, m_fx, o);
}

void TestEditorRules::cleanup()
{
    if (m_screen) {
        m_screen->cds.cancel();
        m_screen->cds.cancelUpdates();
        delete m_screen;
    }
    testsupport::finishScreenTest(m_ui, m_fx);
}

ProbeScreen *TestEditorRules::open()
{
    m_screen = new ProbeScreen;
    m_screen->show();
    if (!QTest::qWaitForWindowActive(m_screen))
        qWarning("the screen never took the keyboard");
    return m_screen;
}

void TestEditorRules::focusedFieldIsTypedOver_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("how");   // "Tab", "Backtab", "Enter" (the order), "setFocus"
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("column"); // read back after F3; empty: a plain field, its text checked
    QTest::addColumn<QString>("expected");
    const struct { const char *field, *typed, *column, *expected; } fields[] = {
        {"cxNaziv", "Nova susara", "NAZIV", "Nova susara"},
        {"cxOdeljenje", "16", "IDODELJENJA", "16"},
        {"cxVreme", "24.03.2025 07:45:00", "VREME", "2025-03-24 07:45:00"},
        {"cxVreme", "24032025074500", "VREME", "2025-03-24 07:45:00"},
        {"cxProvera", "novi", "", "novi"},
    };
    for (const auto &f : fields)
        for (const char *how : {"Tab", "Backtab", "Enter", "setFocus"})
            QTest::newRow(qPrintable(QString("%1 %2 by %3").arg(f.field, f.typed, how)))
                << f.field << how << f.typed << f.column << f.expected;
}

void TestEditorRules::focusedFieldIsTypedOver()
{
    QFETCH(QString, field);
    QFETCH(QString, how);
    QFETCH(QString, typed);
    QFETCH(QString, column);
    QFETCH(QString, expected);
    ProbeScreen *f = open();
    auto *w = f->findChild<QWidget *>(field);
    QVERIFY(w);
    const QList<QWidget *> order{f->cxProvera, f->cxNaziv, f->cxOdeljenje, f->cxVreme, f->cxRadnik,
                                 f->cxProvera};
    const int at = int(order.indexOf(w, 1));
    if (how == "setFocus") {
        f->cxNaziv->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(f->cxNaziv->hasFocus());
        w->setFocus();
    } else if (how == "Enter") {
        QWidget *before = order.at(at - 1);
        before->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(before->hasFocus());
        QTest::keyClick(before, Qt::Key_Return);
    } else {
        // From the button row, the key pressed until the field has the focus.
        f->btSnimi->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(f->btSnimi->hasFocus());
        for (int i = 0; i < 30 && !w->hasFocus(); ++i)
            QTest::keyClick(QApplication::focusWidget(), how == "Tab" ? Qt::Key_Tab : Qt::Key_Backtab,
                            how == "Tab" ? Qt::NoModifier : Qt::ShiftModifier);
    }
    QTRY_VERIFY(w->hasFocus());
    QVERIFY(!shown(w).trimmed().isEmpty());
    const QString whole = qobject_cast<QDateTimeEdit *>(w) ? QString("12") : shown(w);
    QCOMPARE(selected(w), whole);
    QTest::keyClicks(w, typed);
    if (column.isEmpty()) {
        QCOMPARE(shown(w), expected);
        return;
    }
    QTest::keyClick(w, Qt::Key_F3);
    QTRY_VERIFY(!f->cds.hasChanges());
    QCOMPARE(stored(column).left(expected.size()), expected);
}

// A click into a field puts the cursor where it was clicked, nothing selected.
void TestEditorRules::clickPlacesTheCursor()
{
    ProbeScreen *f = open();
    for (QLineEdit *e : {static_cast<QLineEdit *>(f->cxNaziv), f->cxProvera}) {
        f->btSnimi->setFocus();
        QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(2, e->height() / 2));
        QTRY_VERIFY(e->hasFocus());
        QVERIFY(!e->hasSelectedText());
        QCOMPARE(e->cursorPosition(), 0);
    }
}

void TestEditorRules::pendingEditorIsWritten_data()
{
    QTest::addColumn<QString>("editor"); // "line edit", "number box", "drop-down", "grid cell"
    QTest::addColumn<QString>("leave");  // "screen key", "button click", "Esc", "close", "tab change",
                                         // "grid menu"
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("expected");
    const struct { const char *editor, *column, *expected; } editors[] = {
        {"line edit", "NAZIV", "Nova susara"},
        {"number box", "IDODELJENJA", "16"},
        {"drop-down", "IDMASINE", "MS9"},
        {"grid cell", "NAZIV", "Susara u celiji"},
    };
    for (const auto &e : editors)
        for (const char *leave : {"screen key", "button click", "Esc", "close", "tab change", "grid menu"}) {
            // Esc in an open cell cancels that cell, as grids do.
            if (QString(e.editor) == "grid cell" && QString(leave) == "Esc")
                continue;
            QTest::newRow(qPrintable(QString("%1, %2").arg(e.editor, leave)))
                << e.editor << leave << e.column << e.expected;
        }
}

void TestEditorRules::pendingEditorIsWritten()
{
    QFETCH(QString, editor);
    QFETCH(QString, leave);
    QFETCH(QString, column);
    QFETCH(QString, expected);
    ProbeScreen *f = open();
    QWidget *typedInto = nullptr;
    if (editor == "grid cell") {
        QTableView *v = f->grid->view();
        v->setFocus();
        v->setCurrentIndex(v->model()->index(0, 1));
        QTest::keyClick(v, Qt::Key_F2);
        QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
        typedInto = QApplication::focusWidget();
        QTest::keyClick(typedInto, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(typedInto, expected);
    } else if (editor == "drop-down") {
        f->cxMasina->setFocus();
        QTRY_VERIFY(f->cxMasina->hasFocus());
        typedInto = f->cxMasina;
        QTest::keyClick(typedInto, Qt::Key_End);
        QCOMPARE(f->cxMasina->currentText(), expected);
    } else {
        typedInto = editor == "line edit" ? static_cast<QWidget *>(f->cxNaziv) : f->cxOdeljenje;
        typedInto->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(typedInto->hasFocus());
        QTest::keyClicks(typedInto, expected);
    }
    if (leave == "screen key") {
        QTest::keyClick(typedInto, Qt::Key_F3);
    } else if (leave == "button click") {
        QTest::mouseClick(f->btSnimi, Qt::LeftButton);
    } else if (leave == "Esc" || leave == "close") {
        // The close asks; No keeps the screen, and the value is there to be saved.
        m_ui->answerNo();
        if (leave == "Esc")
            QTest::keyClick(typedInto, Qt::Key_Escape);
        else
            f->close();
        QVERIFY(m_ui->saw(kUnsavedCloseQuestion));
        QVERIFY(f->isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
    } else if (leave == "tab change") {
        QTabBar *bar = f->tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        QTRY_COMPARE(f->tabs->currentIndex(), 1);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : f, Qt::Key_F3);
    } else if (leave == "grid menu") {
        f->PM_izmena->item("Izmeni1")->trigger();
    }
    QTRY_VERIFY(!f->cds.hasChanges() && !f->cds.isEditing());
    QCOMPARE(stored(column), expected);
}

void TestEditorRules::refusedFieldKeepsTheKeyboard_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("leave");  // "Enter" (the order), "Tab", "click" (into another field)
    QTest::addColumn<bool>("realBox");   // a real modal message box, closed by Enter
    QTest::addColumn<QString>("selectedBefore");
    QTest::addColumn<QString>("retyped");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("expected");
    const struct { const char *field, *typed, *refusal, *selected, *retyped, *column, *expected; } cases[] = {
        {"cxOdeljenje", "abc", "Neispravan broj: abc", "15", "16", "IDODELJENJA", "16"},
        {"cxOdeljenje", "99999999999",
         "Vrednost 99999999999 ne staje u polje IDODELJENJA (od -2147483648 do 2147483647).", "15", "16",
         "IDODELJENJA", "16"},
        {"cxRadnik", "12a", "'12a' nije ispravna vrednost za polje SIFRA_RADNIKA", "", "77", "SIFRA_RADNIKA",
         "77"},
        {"cxVreme", "31.02.2026 07:45:00", "Neispravan datum: 31.02.2026 07:45:00", "12",
         "24.03.2025 07:45:00", "VREME", "2025-03-24 07:45:00"},
    };
    for (const auto &c : cases)
        for (const char *leave : {"Enter", "Tab", "click"})
            for (const bool real : {false, true})
                QTest::newRow(qPrintable(QString("%1 %2, %3%4").arg(c.field, c.typed, leave,
                                                                    real ? ", real box" : "")))
                    << c.field << c.typed << c.refusal << leave << real << c.selected << c.retyped << c.column
                    << c.expected;
}

// A refused text brings the focus back to its field, selected, however the field was left: the next
// keys replace it there, and nothing lands in the field the user was going to.
void TestEditorRules::refusedFieldKeepsTheKeyboard()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    QFETCH(QString, leave);
    QFETCH(bool, realBox);
    QFETCH(QString, selectedBefore);
    QFETCH(QString, retyped);
    QFETCH(QString, column);
    QFETCH(QString, expected);
    ProbeScreen *f = open();
    auto *w = f->findChild<QWidget *>(field);
    QVERIFY(w);
    QStringList boxes; // what the real boxes said
    QTimer closer;
    if (realBox) {
        setInteraction(nullptr);
        connect(&closer, &QTimer::timeout, this, [&boxes] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            boxes << box->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        closer.start(10);
    }
    w->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(w->hasFocus());
    QTest::keyClicks(w, typed);
    if (leave == "Enter")
        QTest::keyClick(w, Qt::Key_Return);
    else if (leave == "Tab")
        QTest::keyClick(w, Qt::Key_Tab);
    else
        QTest::mouseClick(f->cxProvera, Qt::LeftButton);
    if (realBox)
        QTRY_COMPARE(boxes, QStringList{refusal});
    else
        QCOMPARE(m_ui->texts("error"), QStringList{refusal});
    QTRY_VERIFY(f->isActiveWindow());
    QTRY_COMPARE(QApplication::focusWidget(), w);
    QCOMPARE(selected(w), selectedBefore.isEmpty() ? shown(w) : selectedBefore);
    QTest::keyClicks(QApplication::focusWidget(), retyped);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
    QTRY_VERIFY(!f->cds.hasChanges() && !f->cds.isEditing());
    QCOMPARE(stored(column).left(expected.size()), expected);
    QCOMPARE(f->cxProvera->text(), QString("stari tekst"));
    closer.stop();
    setInteraction(m_ui.get());
    QCOMPARE(m_ui->texts("error"), realBox ? QStringList() : QStringList{refusal});
}

// A date cell of a grid refuses a day its month does not have: Enter says so and the cell stays
// open with its value, typed over next; the cell never takes the month's last day.
void TestEditorRules::gridDateCellRefusesImpossibleDates()
{
    ProbeScreen *f = open();
    QTableView *v = f->grid->view();
    v->setFocus();
    v->setCurrentIndex(v->model()->index(0, 2));
    QTest::keyClick(v, Qt::Key_F2);
    QTRY_VERIFY(qobject_cast<QDateTimeEdit *>(QApplication::focusWidget()));
    auto *cell = qobject_cast<QDateTimeEdit *>(QApplication::focusWidget());
    cell->setSelectedSection(QDateTimeEdit::DaySection);
    QTest::keyClicks(cell, "31022026074500");
    QTest::keyClick(cell, Qt::Key_Return);
    QCOMPARE(m_ui->texts("error"), QStringList{"Neispravan datum: 31.02.2026 07:45:00"});
    QCOMPARE(QApplication::focusWidget(), cell);
    QCOMPARE(cell->text(), QString("12.03.2026 06:30:00"));
    QCOMPARE(cell->currentSection(), QDateTimeEdit::DaySection);
    QVERIFY(!f->cds.isEditing());
    QTest::keyClicks(cell, "28022026074500");
    QTest::keyClick(cell, Qt::Key_Return);
    QTRY_VERIFY(!qobject_cast<QDateTimeEdit *>(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
    QTRY_VERIFY(!f->cds.hasChanges() && !f->cds.isEditing());
    QCOMPARE(stored("VREME").left(19), QString("2026-02-28 07:45:00"));
    QCOMPARE(m_ui->texts("error").size(), 1);
}

// The period strip's editors refuse a day the month does not have, and "Pregled" gets the period
// they still hold, never the month's last day.
void TestEditorRules::periodStripRefusesImpossibleDates()
{
    QWidget w;
    auto *row = new QVBoxLayout(&w);
    QList<QPair<QDate, QDate>> asked;
    const auto pregled = [&asked](const QDate &od, const QDate &doDatuma) { asked << qMakePair(od, doDatuma); };
    auto *strip = new PeriodFilter({"cxOdDatuma", "cxDoDatuma", "btPregled"}, pregled, &w);
    row->addWidget(strip);
    strip->setMonthOf(QDate(2026, 3, 12));
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    for (QDateEdit *e : {strip->odEditor(), strip->doEditor()}) {
        e->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(e->hasFocus());
        QTest::keyClicks(e, "29.02.2026");
        QTest::keyClick(e, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), e); // back, to be typed again
    }
    QCOMPARE(m_ui->texts("error"), QStringList(2, "Neispravan datum: 29.02.2026"));
    QTest::mouseClick(strip->pregled(), Qt::LeftButton);
    QCOMPARE(asked, (QList<QPair<QDate, QDate>>{{QDate(2026, 3, 1), QDate(2026, 3, 31)}}));
    strip->odEditor()->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(strip->odEditor()->hasFocus());
    QTest::keyClicks(strip->odEditor(), "29.02.2028");
    QTest::mouseClick(strip->pregled(), Qt::LeftButton);
    QCOMPARE(asked.last(), qMakePair(QDate(2028, 2, 29), QDate(2026, 3, 31)));
}

QTEST_MAIN(TestEditorRules)
#include "test_editor_rules.moc"
