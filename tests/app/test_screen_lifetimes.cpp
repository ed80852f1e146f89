// Every screen of the menu deleted while it is shown, with text just typed into its editors: the
// screen's lists go before its editors, and the focused editor, losing the focus as it goes, writes
// into a list that is already gone unless its link follows the list's life. Screens open through
// their real paths (a modal one is deleted inside its real exec()); every editor of every tab page
// gets real key events. Nothing may crash (the sanitizer build reports any write into freed memory)
// and nothing typed reaches the database.
#include "OD_glavna.h"
#include "programfixture.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "VeskScreens.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTabWidget>
#include <QTest>

#include <map>

using testsupport::ProgramFixture;

Q_DECLARE_METATYPE(OpenMode)

namespace {
// A fingerprint of every table of the database, worked out by the database itself: the row count
// and per column (blobs aside) a sum of the values' hashes.
std::map<QString, QStringList> databaseRows(testsupport::TestDb &db)
{
    std::map<QString, QStringList> columns;
    {
        dbaccess::Query q(db.connection(),
                          "select trim(r.RDB$RELATION_NAME), trim(rf.RDB$FIELD_NAME) from RDB$RELATIONS r "
                          "join RDB$RELATION_FIELDS rf on rf.RDB$RELATION_NAME = r.RDB$RELATION_NAME "
                          "join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                          "where coalesce(r.RDB$SYSTEM_FLAG, 0) = 0 and r.RDB$VIEW_BLR is null "
                          "and f.RDB$FIELD_TYPE <> 261");
        q.open();
        while (q.next())
            columns[q.value(0).toString()] << q.value(1).toString();
    }
    std::map<QString, QStringList> out;
    for (const auto &[table, names] : columns) {
        QStringList sums{"count(*)"};
        for (const QString &c : names)
            sums << QString("sum(mod(hash(\"%1\"), 1000000007))").arg(c);
        dbaccess::Query q(db.connection(), "select " + sums.join(", ") + " from \"" + table + "\"");
        q.open();
        QStringList cells;
        if (q.next())
            for (int c = 0; c < q.columnCount(); ++c)
                cells << (q.value(c).isNull() ? QStringLiteral("<null>") : q.value(c).toString());
        out[table] = cells;
    }
    return out;
}

QStringList differences(const std::map<QString, QStringList> &before, const std::map<QString, QStringList> &after)
{
    QStringList out;
    for (const auto &[table, rows] : after) {
        const auto it = before.find(table);
        if (it == before.end() || it->second != rows)
            out << table;
    }
    return out;
}
} // namespace

class TestScreenLifetimes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installVeskScreens(); }
    void init();
    void cleanup();
    void deletedWhileShown_data();
    void deletedWhileShown();

private:
    // Types into every editor of every page; the last one keeps the focus with its text unwritten.
    // Returns how many editors were typed into.
    int typeIntoEditors(QWidget *screen);

    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
};

void TestScreenLifetimes::init()
{
    testsupport::startScreenTest(m_ui, m_fx);
}

void TestScreenLifetimes::cleanup()
{
    m_fx.reset();
    m_ui.reset();
}

void TestScreenLifetimes::deletedWhileShown_data()
{
    QTest::addColumn<QString>("handler");
    QTest::addColumn<OpenMode>("mode");
    for (const MenuEntry &e : TfmGlavna::menuEntries())
        QTest::newRow(qPrintable(e.caption + " (" + e.handler + ")")) << e.handler << e.mode;
}

int TestScreenLifetimes::typeIntoEditors(QWidget *screen)
{
    int typed = 0;
    QList<QTabWidget *> pages = screen->findChildren<QTabWidget *>();
    const int rounds = pages.isEmpty() ? 1 : pages.first()->count();
    for (int p = 0; p < rounds; ++p) {
        if (!pages.isEmpty() && pages.first())
            pages.first()->setCurrentIndex(p);
        QList<QPointer<QWidget>> shown;
        for (QWidget *w : testsupport::typedFields(screen))
            shown << w;
        for (const QPointer<QWidget> &editor : shown) {
            if (!editor || !editor->isVisible())
                continue;
            editor->setFocus(Qt::TabFocusReason);
            if (!QTest::qWaitFor([editor] { return !editor || editor->hasFocus(); }) || !editor)
                continue;
            QWidget *target = editor.data();
            if (auto *cb = qobject_cast<QComboBox *>(target))
                target = cb->lineEdit();
            QTest::keyClicks(target, QStringLiteral("17"));
            ++typed;
        }
    }
    return typed;
}

void TestScreenLifetimes::deletedWhileShown()
{
    QFETCH(QString, handler);
    QFETCH(OpenMode, mode);
    QAction *action = fmGlavna->action(handler);
    QVERIFY2(action, qPrintable("no menu action " + handler));
    // A question on the way is answered "no": nothing is to be saved.
    for (int i = 0; i < 8; ++i)
        m_ui->answerNo();
    std::map<QString, QStringList> before;
    int typed = -1;
    QPointer<QWidget> screen;
    if (mode == OpenMode::Modal) {
        m_ui->onModal([&](QDialog *d) {
            screen = d;
            if (QTest::qWaitForWindowActive(d)) {
                before = databaseRows(m_fx->db());
                typed = typeIntoEditors(d);
            }
            delete d;
            return int(QDialog::Rejected);
        });
        action->trigger();
    } else {
        action->trigger();
        QPointer<QMdiSubWindow> sub = fmGlavna->mdiArea()->subWindowList().last();
        QVERIFY(sub);
        screen = sub->widget();
        QVERIFY(screen);
        fmGlavna->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(fmGlavna));
        before = databaseRows(m_fx->db());
        typed = typeIntoEditors(screen);
        QVERIFY(screen && screen->isVisible());
        delete screen.data();
        delete sub.data();
    }
    QVERIFY2(typed >= 0, "the screen never became active");
    QVERIFY(!screen);
    // The program goes on and nothing typed was saved.
    QApplication::processEvents();
    const QStringList changed = differences(before, databaseRows(m_fx->db()));
    QVERIFY2(changed.isEmpty(), qPrintable("written into " + changed.join(", ")));
    if (typed == 0)
        qInfo("no editor to type into");
}

QTEST_MAIN(TestScreenLifetimes)
#include "test_screen_lifetimes.moc"
