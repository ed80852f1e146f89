// The program as the user meets it: menu entries opened through their real handlers and closed
// through the screens' real exec(), keys sent into the focused widgets, errors escaping a handler.
#include "OD_DM.h"
#include "OD_ObradaDuvanaVaga1.h"
#include "OD_OtvaranjeBatcha.h"
#include "OD_PromenaStatusaBatcha.h"
#include "OD_RecepturaBlenda.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "QEL_osnovna_setup.h"
#include "VeskApplication.h"
#include "programfixture.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "widgets/datagrid.h"
#include "widgets/dbeditors.h"
#include "VeskScreens.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <stdexcept>

using testsupport::ProgramFixture;

namespace {

// A set-up screen over the shifts, as the plant's set-up screens are declared.
class ShiftsSetup : public TfmOsnovna__Setup
{
public:
    explicit ShiftsSetup(QWidget *owner)
        : TfmOsnovna__Setup(owner)
    {
        setObjectName("ShiftsSetup");
        cds.setSql("select * from OD_SMENE order by ID");
        cds.setKeyFields("ID");
        dsp.setTableName("OD_SMENE");
        cds.open();
        cxGrid->addColumn("ID", "Sifra");
        cxGrid->addColumn("NAZIV", "Naziv");
    }
};

QMdiSubWindow *onlySubWindow()
{
    const auto subs = fmGlavna->mdiArea()->subWindowList();
    return subs.size() == 1 ? subs.first() : nullptr;
}

// The widget that has the keyboard focus, for key events as a user types them.
// Where nothing has the focus, the main window takes the keys (the menu's keys).
QWidget *focused() { return testsupport::focusedOr(fmGlavna); }

} // namespace

class TestProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installVeskScreens(); }
    void init();
    void cleanup();
    void modalEntryClosesThroughItsRealLoop_data();
    void modalEntryClosesThroughItsRealLoop();
    void escKeepsTypedWork_data();
    void escKeepsTypedWork();
    void mainWindowCloseAsksForEachScreen();
    void screenKeysWinMenuKeysElsewhere();
    void enterPressesTheFocusedButton();
    void unbuiltEntrySaysSo();
    void escapingErrorShownAndProgramGoesOn();

private:
    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
};

void TestProgram::init()
{
    testsupport::startScreenTest(m_ui, m_fx);
}

void TestProgram::cleanup()
{
    testsupport::finishScreenTest(m_ui, m_fx);
}

void TestProgram::modalEntryClosesThroughItsRealLoop_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("status"); // the first batch's status read back afterwards
    QTest::newRow("Zatvori") << "zatvori" << 10;
    QTest::newRow("Esc closes like Zatvori") << "esc" << 10;
    QTest::newRow("a change, Esc, No keeps it, Yes drops it") << "change-esc" << 10;
    QTest::newRow("a change, Zatvori, No keeps it, Yes drops it") << "change-zatvori" << 10;
    QTest::newRow("a change and Snimi") << "change-snimi" << 20;
    QTest::newRow("the window's close") << "close" << 10;
}

void TestProgram::modalEntryClosesThroughItsRealLoop()
{
    QFETCH(QString, how);
    QFETCH(int, status);
    QPointer<QDialog> seen;
    bool stayedOpen = false;
    m_ui->onModal([&](QDialog *d) {
        seen = d;
        auto *s = qobject_cast<TfmPromenaStatusaBatcha *>(d);
        if (!s)
            return int(QDialog::Rejected);
        if (how.startsWith("change")) {
            QComboBox *c = s->panels().at(0).cxStatus;
            const int i20 = c->findData(20);
            c->setCurrentIndex(i20);
            emit c->activated(i20);
        }
        if (how == "esc") {
            QTest::keyClick(s->cxButton1, Qt::Key_Escape);
            stayedOpen = s->isVisible();
            return s->result();
        }
        if (how == "change-esc") {
            m_ui->answerNo();
            QTest::keyClick(s->cxButton1, Qt::Key_Escape);
            stayedOpen = s->isVisible();
            m_ui->answerYes();
            QTest::keyClick(s->cxButton1, Qt::Key_Escape);
            return s->result();
        }
        if (how == "change-zatvori") {
            m_ui->answerNo();
            QTest::mouseClick(s->cxButton1, Qt::LeftButton);
            stayedOpen = s->isVisible();
            m_ui->answerYes();
        }
        if (how == "change-snimi")
            QTest::mouseClick(s->btSnimi, Qt::LeftButton);
        else if (how == "close")
            s->close();
        else
            QTest::mouseClick(s->cxButton1, Qt::LeftButton);
        return s->result();
    });
    fmGlavna->action("dxBarLargeButton4Click")->trigger();
    QVERIFY(!seen); // freed once, by its own exec()
    QCOMPARE(stayedOpen, how == "change-zatvori" || how == "change-esc");
    const QStringList asked = how.startsWith("change-") && how != "change-snimi"
        ? QStringList{kUnsavedCloseQuestion, kUnsavedCloseQuestion} : QStringList{};
    QCOMPARE(m_ui->texts("question"), asked);
    QCOMPARE(m_fx->db().scalar("select STATUS from MG_ZG where ID = 1").toInt(), status);
    // The program is still there: the entry opens again.
    m_ui->onModal([](QDialog *d) {
        d->reject();
        return int(QDialog::Rejected);
    });
    fmGlavna->action("dxBarLargeButton4Click")->trigger();
}

void TestProgram::escKeepsTypedWork_data()
{
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QString>("editor"); // where the user types
    QTest::newRow("batch opening") << "OtvaranjeBatchaClick" << "cxNapomena";
    QTest::newRow("blend recipe") << "RecepturaBlendaClick" << "txtOpisBlenda";
}

void TestProgram::escKeepsTypedWork()
{
    QFETCH(QString, handler);
    QFETCH(QString, editor);
    fmGlavna->action(handler)->trigger();
    QMdiSubWindow *sub = onlySubWindow();
    QVERIFY(sub);
    auto *screen = qobject_cast<TBaseScreen *>(sub->widget());
    QVERIFY(screen);
    auto *nov = screen->findChild<QPushButton *>("btNoviDoc");
    QTest::mouseClick(nov, Qt::LeftButton);
    auto *edit = screen->findChild<QLineEdit *>(editor);
    QVERIFY(edit);
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClicks(edit, "PROBA 1");
    QTest::keyClick(focused(), Qt::Key_Escape);
    QVERIFY(sub->isVisible());
    QCOMPARE(edit->text(), QString("PROBA 1"));
    QVERIFY(m_ui->calls().empty());

    // Closing the window asks; No keeps everything.
    m_ui->answerNo();
    sub->close();
    QVERIFY(sub->isVisible());
    QCOMPARE(edit->text(), QString("PROBA 1"));
    QCOMPARE(m_ui->texts("question"), QStringList{kUnsavedCloseQuestion});
    // Yes closes it.
    QPointer<QMdiSubWindow> gone(sub);
    m_ui->answerYes();
    sub->close();
    QTRY_VERIFY(!gone);
    QCOMPARE(m_ui->texts("question").size(), 2);
}

void TestProgram::mainWindowCloseAsksForEachScreen()
{
    fmGlavna->action("OtvaranjeBatchaClick")->trigger();
    auto *screen = qobject_cast<TfmOtvaranjeBatcha *>(onlySubWindow()->widget());
    QVERIFY(screen);
    screen->btNoviDocClick();
    // Ending the program with unsaved work asks; No keeps the program and the screen.
    m_ui->answerNo();
    QVERIFY(!fmGlavna->close());
    QVERIFY(fmGlavna->isVisible());
    QVERIFY(onlySubWindow());
    m_ui->answerYes();
    QVERIFY(fmGlavna->close());
    QCOMPARE(m_ui->texts("question"), (QStringList{kUnsavedCloseQuestion, kUnsavedCloseQuestion}));
}

void TestProgram::screenKeysWinMenuKeysElsewhere()
{
    const ScreenFactory real = replaceScreenFactory("TfmSetupParametri", [](TfmGlavna *owner) -> QWidget * {
        auto *s = createForm<ShiftsSetup>(owner);
        s->PravoInsert = s->PravoUpdate = s->PravoDelete = true;
        return s;
    });
    fmGlavna->action("SetupParametriClick")->trigger();
    replaceScreenFactory("TfmSetupParametri", real);
    QMdiSubWindow *sub = onlySubWindow();
    QVERIFY(sub);
    auto *s = dynamic_cast<ShiftsSetup *>(sub->widget());
    QVERIFY(s);
    fmGlavna->activateWindow();
    s->cxGrid->setFocus();
    QTRY_VERIFY(s->cxGrid->hasFocus());
    const int before = s->cds.recordCount();
    m_fx->db().exec("insert into OD_SMENE (ID, NAZIV) values ('ZZ', 'Nova smena')");

    // F5 in the screen is its "Osvezi (F5)": the new row shows, the menu's press screen is not asked for.
    QTest::keyClick(focused(), Qt::Key_F5);
    QCOMPARE(s->cds.recordCount(), before + 1);
    QVERIFY(m_ui->calls().empty());
    // F2 is the screen's "Dodaj (F2)".
    QTest::keyClick(focused(), Qt::Key_F2);
    QVERIFY(s->cds.state() == dataset::State::Insert);
    s->cds.cancel();
    // F4 is not the screen's: the menu's RS1 entry answers and opens its screen.
    QTest::keyClick(focused(), Qt::Key_F4);
    QPointer<QMdiSubWindow> rs1;
    for (QMdiSubWindow *w : fmGlavna->mdiArea()->subWindowList())
        if (qobject_cast<TODObradaVagaI *>(w->widget()))
            rs1 = w;
    QVERIFY(rs1);
    QVERIFY(m_ui->texts("information").isEmpty());
    m_ui->answerYes(); // "Kraj "
    rs1->close();
    QTRY_VERIFY(!rs1);

    // With the screen gone, F5 is the menu's again.
    m_ui->clear();
    delete sub;
    fmGlavna->setFocus();
    QTRY_VERIFY(fmGlavna->hasFocus() || fmGlavna->isAncestorOf(QApplication::focusWidget()));
    QString opened;
    m_ui->onModal([&](QDialog *d) {
        opened = d->objectName();
        return int(QDialog::Rejected);
    });
    QTest::keyClick(focused(), Qt::Key_F5); // the press RS2, modal
    QCOMPARE(opened, QString("ODObradaPressa2"));
    QVERIFY(m_ui->texts("information").isEmpty());
}

void TestProgram::enterPressesTheFocusedButton()
{
    // Batch opening by the keyboard: the note's Enter moves to "Snimi (F3)", whose Enter saves.
    fmGlavna->action("OtvaranjeBatchaClick")->trigger();
    auto *f = qobject_cast<TfmOtvaranjeBatcha *>(onlySubWindow()->widget());
    QVERIFY(f);
    const int batches = m_fx->count("select count(*) from MG_ZG where SIFRA_DOKUMENTA = 6001");
    f->btNoviDoc->setFocus();
    QTRY_VERIFY(f->btNoviDoc->hasFocus());
    QTest::keyClick(f->btNoviDoc, Qt::Key_Return);
    QTRY_VERIFY(f->cxBlend->hasFocus());
    QTest::keyClicks(f->cxBlend, "SAP1001");
    QTest::keyClick(f->cxBlend, Qt::Key_Return);
    QVERIFY2(m_ui->calls().empty(), qPrintable(m_ui->texts().join("; ")));
    f->cxNapomena->setFocus();
    QTRY_VERIFY(f->cxNapomena->hasFocus());
    QTest::keyClicks(f->cxNapomena, "Uneto tastaturom");
    QTest::keyClick(f->cxNapomena, Qt::Key_Return);
    QTRY_VERIFY(f->btSnimi->hasFocus());
    QTest::keyClick(focused(), Qt::Key_Return);
    QVERIFY2(m_ui->calls().empty(), qPrintable(m_ui->texts().join("; ")));
    QCOMPARE(m_fx->count("select count(*) from MG_ZG where SIFRA_DOKUMENTA = 6001"), batches + 1);
    QCOMPARE(m_fx->count("select count(*) from MG_ZG where OPIS = 'Uneto tastaturom'"), 1);
    QVERIFY(!f->hasUnsavedChanges());
}

void TestProgram::unbuiltEntrySaysSo()
{
    // An entry whose screen has no factory in this build: the menu's first entry, its factory taken
    // away for the test.
    const MenuEntry unbuilt = TfmGlavna::menuEntries().front();
    const ScreenFactory real = replaceScreenFactory(unbuilt.screenClass, {});
    QVERIFY(!isScreenInstalled(unbuilt.screenClass));
    fmGlavna->action(unbuilt.handler)->trigger();
    replaceScreenFactory(unbuilt.screenClass, real);
    QCOMPARE(m_ui->texts("information"), QStringList{kScreenNotBuilt});
    QVERIFY(fmGlavna->mdiArea()->subWindowList().isEmpty());
}

void TestProgram::escapingErrorShownAndProgramGoesOn()
{
    QPushButton button("Probaj");
    int clicks = 0;
    connect(&button, &QPushButton::clicked, this, [&clicks] {
        ++clicks;
        throw std::runtime_error("Nešto je pošlo naopako");
    });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks, 1);
    QCOMPARE(m_ui->texts("popup"), QStringList{"Nešto je pošlo naopako"});
    QCOMPARE(m_ui->calls().back().colour, kRefusalColour);
    // From the event loop itself: the loop goes on and the next event is delivered.
    bool after = false;
    QTimer::singleShot(0, this, [] { throw dbaccess::DbError("Greška baze"); });
    QTimer::singleShot(0, this, [&after] { after = true; });
    QTRY_VERIFY(after);
    QCOMPARE(m_ui->texts("popup").last(), QString("Greška baze"));
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks, 2);
}

int main(int argc, char **argv)
{
    VeskApplication app(argc, argv);
    TestProgram t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_program.moc"
