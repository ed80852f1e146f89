// Every entry of the menu as the administrator meets it in the whole program: the entry opens its
// screen, the screen closes through its own window (a modal one through its real exec()), nothing
// shows an error on the way, and the program goes on: the same entry opens a second time.
#include "LabScreens.h"
#include "MG_UnosBalaMg.h"
#include "OD_OtvaranjeBatcha.h"
#include "OD_RecepturaBlenda.h"
#include "OD_glavna.h"
#include "OD_setup_grade.h"
#include "SetupPrava.h"
#include "programfixture.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "VeskScreens.h"

#include <QAction>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSet>
#include <QTest>

#include <functional>

using testsupport::ProgramFixture;

Q_DECLARE_METATYPE(OpenMode)

class TestEveryEntry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installVeskScreens(); }
    void init();
    void cleanup();
    void opensAndCloses_data();
    void opensAndCloses();
    void menuIsTheDeclarations();

private:
    // Opens the entry, checks that its screen is there, and closes it through its own window.
    void openAndClose(const QString &handler, OpenMode mode, const QString &screenClass);
    QStringList unwanted() const;

    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
};

void TestEveryEntry::init()
{
    testsupport::startScreenTest(m_ui, m_fx);
}

void TestEveryEntry::cleanup()
{
    testsupport::finishScreenTest(m_ui, m_fx);
}

void TestEveryEntry::opensAndCloses_data()
{
    QTest::addColumn<QString>("handler");
    QTest::addColumn<OpenMode>("mode");
    QTest::addColumn<QString>("screenClass");
    for (const MenuEntry &e : TfmGlavna::menuEntries())
        QTest::newRow(qPrintable(e.caption + " (" + e.handler + ")")) << e.handler << e.mode << e.screenClass;
}

// Errors, pop-ups and the "not built" notice; a screen's own questions on closing are answered.
QStringList TestEveryEntry::unwanted() const
{
    QStringList out = m_ui->texts("error") + m_ui->texts("warning") + m_ui->texts("popup");
    for (const QString &t : m_ui->texts("information"))
        if (t.contains("nije dostupan"))
            out << t;
    return out;
}

void TestEveryEntry::openAndClose(const QString &handler, OpenMode mode, const QString &screenClass)
{
    QAction *action = fmGlavna->action(handler);
    QVERIFY2(action, qPrintable("no menu action " + handler));
    // Closing may ask whether to end the screen: yes, every time.
    for (int i = 0; i < 4; ++i)
        m_ui->answerYes();
    if (mode == OpenMode::Modal) {
        QPointer<QDialog> seen;
        bool shown = false;
        QString seenClass;
        m_ui->onModal([&](QDialog *d) {
            seen = d;
            seenClass = d->metaObject()->className();
            shown = d->isVisible();
            d->close();
            if (d->isVisible())
                d->reject();
            return d->result();
        });
        action->trigger();
        QVERIFY2(seen || shown, "the modal screen never ran");
        QVERIFY(shown);
        QCOMPARE(seenClass, screenClass);
        QTRY_VERIFY(!seen); // freed after its exec()
    } else {
        const int before = fmGlavna->mdiArea()->subWindowList().size();
        action->trigger();
        const auto subs = fmGlavna->mdiArea()->subWindowList();
        QCOMPARE(subs.size(), before + 1);
        QPointer<QMdiSubWindow> sub = subs.last();
        QPointer<QWidget> screen = sub->widget();
        QVERIFY(screen);
        QCOMPARE(QString(screen->metaObject()->className()), screenClass);
        QVERIFY(sub->isVisible());
        sub->close();
        QTRY_VERIFY(!screen);
        QTRY_VERIFY(!sub);
        QCOMPARE(fmGlavna->mdiArea()->subWindowList().size(), before);
    }
    QVERIFY2(unwanted().isEmpty(), qPrintable(unwanted().join("; ")));
}

void TestEveryEntry::opensAndCloses()
{
    QFETCH(QString, handler);
    QFETCH(OpenMode, mode);
    QFETCH(QString, screenClass);
    openAndClose(handler, mode, screenClass);
    if (QTest::currentTestFailed())
        return;
    openAndClose(handler, mode, screenClass);
}

// The program's declarations are whole and each says its class, handler, rights name and menu place
// once; the menu holds an action for each declared entry and nothing else.
void TestEveryEntry::menuIsTheDeclarations()
{
    const std::vector<ScreenDeclaration> all = veskScreens();
    QCOMPARE(declarationProblems(all), QStringList());
    QSet<QString> declared;
    for (const ScreenDeclaration &d : all)
        if (d.inMenu())
            declared.insert(d.handler.chopped(5));
    QCOMPARE(int(declared.size()), int(TfmGlavna::menuEntries().size()));
    QSet<QString> inMenu;
    std::function<void(QMenu *)> walk = [&](QMenu *m) {
        for (QAction *a : m->actions())
            if (a->menu())
                walk(a->menu());
            else if (!a->isSeparator())
                inMenu.insert(a->objectName());
    };
    for (QAction *top : fmGlavna->menuBar()->actions())
        walk(top->menu());
    QCOMPARE(inMenu, declared);
    // A declaration's mistakes are named.
    std::vector<ScreenDeclaration> twice = all;
    twice.push_back(all.front());
    QVERIFY(!declarationProblems(twice).isEmpty());
}

QTEST_MAIN(TestEveryEntry)
#include "test_every_entry.moc"
