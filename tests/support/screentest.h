#pragma once
// What every screen test does around its test functions: the scripted dialogs and the program on a
// copy of the database before each function, and after it the screens gone, the program gone and the
// dialogs checked (a question nobody answered or a dialog nobody expected fails the function).
//
//   void TestX::init()    { testsupport::startScreenTest(m_ui, m_fx); ...the function's rows... }
//   void TestX::cleanup() { testsupport::closeScreens(); ...hooks back...; testsupport::finishScreenTest(m_ui, m_fx); }
//
// A test with a scripted stand-in of its own names it: startScreenTest<PopupShowingInteraction>(m_ui, m_fx, o).

#include "programfixture.h"
#include "screenkeys.h"
#include "scriptedinteraction.h"

#include <QList>
#include <QStringList>
#include <QWidget>
#include <QTest>

#include <memory>

namespace testsupport {

// The scripted dialogs first (the program's start already asks them), then the program.
template<typename Ui = ScriptedInteraction, typename Member>
void startScreenTest(std::unique_ptr<Member> &ui, std::unique_ptr<ProgramFixture> &fx,
                     const ProgramFixture::Options &options = {})
{
    ui = std::make_unique<Ui>();
    fx = std::make_unique<ProgramFixture>(options);
}

// The program goes first (its screens' last words still reach the dialogs), then the dialogs, after
// the check that none was left unanswered or unexpected.
template<typename Member>
void finishScreenTest(std::unique_ptr<Member> &ui, std::unique_ptr<ProgramFixture> &fx)
{
    fx.reset();
    if (ui)
        QVERIFY2(ui->problems().isEmpty(), qPrintable(ui->problems().join("; ")));
    ui.reset();
}

// Every screen still open in the main window's work area goes (a failed function may leave one).
void closeScreens();
// Every dialog a failed function left open is closed, so that the program can go.
void closeDialogs();

// The fields a user types into on the page shown: line edits, number, date and time boxes and
// editable drop-downs (their own line edit is typed through them), visible, enabled, reached by Tab
// and not a grid's cell editor.
QList<QWidget *> typedFields(QWidget *screen);

} // namespace testsupport
