// Every edit field of every screen of the menu, as the administrator meets it: a field given the
// focus by Tab or by the screen's own focus step (what the Enter order does) has its text selected,
// so what the operator types replaces it. Screens open through their real paths (a modal one inside
// its real exec()); the fields of every tab page are visited.
#include "LabScreens.h"
#include "OD_OtvaranjeBatcha.h"
#include "OD_RecepturaBlenda.h"
#include "OD_setup_grade.h"
#include "MG_UnosBalaMg.h"
#include "OD_glavna.h"
#include "SetupPrava.h"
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

using testsupport::ProgramFixture;

Q_DECLARE_METATYPE(OpenMode)

namespace {
// What is selected against what a typed key replaces: the whole text, a date's first section.
QString problem(QWidget *w)
{
    QString text, sel, whole;
    if (auto *d = qobject_cast<QDateTimeEdit *>(w)) {
        if (d->text().trimmed().isEmpty())
            return {};
        sel = d->currentSectionIndex() == 0 ? d->sectionText(d->currentSection()) : QString("?");
        whole = d->sectionText(d->sectionAt(0));
        text = d->text();
    } else if (auto *sb = qobject_cast<QAbstractSpinBox *>(w)) {
        auto *le = sb->findChild<QLineEdit *>();
        text = whole = le->text();
        sel = le->selectedText();
    } else if (auto *cb = qobject_cast<QComboBox *>(w)) {
        text = whole = cb->lineEdit()->text();
        sel = cb->lineEdit()->selectedText();
    } else {
        auto *le = qobject_cast<QLineEdit *>(w);
        text = whole = le->text();
        sel = le->selectedText();
    }
    if (text.isEmpty() || sel == whole)
        return {};
    return QString("%1 shows \"%2\", selected \"%3\"").arg(w->objectName(), text, sel);
}
} // namespace

class TestEveryField : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installVeskScreens(); }
    void init();
    void cleanup();
    void fieldsAreTypedOver_data();
    void fieldsAreTypedOver();

private:
    QStringList visit(QWidget *screen, Qt::FocusReason reason);

    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
};

void TestEveryField::init()
{
    testsupport::startScreenTest(m_ui, m_fx);
}

void TestEveryField::cleanup()
{
    m_fx.reset();
    m_ui.reset();
}

void TestEveryField::fieldsAreTypedOver_data()
{
    QTest::addColumn<QString>("handler");
    QTest::addColumn<OpenMode>("mode");
    QTest::addColumn<int>("reason");
    for (const MenuEntry &e : TfmGlavna::menuEntries())
        for (auto [how, reason] : {std::pair{"Tab", Qt::TabFocusReason}, std::pair{"own step", Qt::OtherFocusReason}})
            QTest::newRow(qPrintable(e.caption + " (" + e.handler + "), " + how))
                << e.handler << e.mode << int(reason);
}

// Each field of each page focused in turn from the screen's first button or grid; the problems.
QStringList TestEveryField::visit(QWidget *screen, Qt::FocusReason reason)
{
    QStringList problems;
    QList<QTabWidget *> pages = screen->findChildren<QTabWidget *>();
    const int rounds = pages.isEmpty() ? 1 : pages.first()->count();
    for (int p = 0; p < rounds; ++p) {
        if (!pages.isEmpty())
            pages.first()->setCurrentIndex(p);
        for (QWidget *w : testsupport::typedFields(screen)) {
            QPointer<QWidget> field(w);
            screen->setFocus(Qt::MouseFocusReason);
            field->setFocus(reason);
            if (!QTest::qWaitFor([field] { return !field || field->hasFocus(); }) || !field)
                continue;
            const QString what = problem(field);
            if (!what.isEmpty())
                problems << what;
        }
    }
    return problems;
}

void TestEveryField::fieldsAreTypedOver()
{
    QFETCH(QString, handler);
    QFETCH(OpenMode, mode);
    QFETCH(int, reason);
    QAction *action = fmGlavna->action(handler);
    QVERIFY(action);
    for (int i = 0; i < 4; ++i)
        m_ui->answerYes();
    QStringList problems;
    int fields = 0;
    if (mode == OpenMode::Modal) {
        m_ui->onModal([&](QDialog *d) {
            if (QTest::qWaitForWindowActive(d)) {
                fields = int(testsupport::typedFields(d).size());
                problems = visit(d, Qt::FocusReason(reason));
            }
            d->close();
            if (d->isVisible())
                d->reject();
            return d->result();
        });
        action->trigger();
    } else {
        action->trigger();
        QPointer<QMdiSubWindow> sub = fmGlavna->mdiArea()->subWindowList().last();
        QWidget *screen = sub->widget();
        fmGlavna->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(fmGlavna));
        fields = int(testsupport::typedFields(screen).size());
        problems = visit(screen, Qt::FocusReason(reason));
        sub->close();
        QTRY_VERIFY(!sub);
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
    if (fields == 0)
        qInfo("no field to type into on the first page");
}

QTEST_MAIN(TestEveryField)
#include "test_every_field.moc"
