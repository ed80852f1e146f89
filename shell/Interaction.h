#pragma once
// The one door for dialogs: message boxes, pop-ups, questions, file dialogs, beeps and modal screens.
// The program installs the real one; tests install a scripted one.

#include "dataset/progress.h"
#include "savecore/notice.h"

#include <QColor>
#include <QPointer>
#include <QString>

#include <memory>

class QCoreApplication;
class QDialog;
class QWidget;

class Interaction
{
public:
    enum class Icon { Information, Warning, Error };

    virtual ~Interaction() = default;

    // A standard message box with one OK button.
    virtual void message(Icon icon, const QString &caption, const QString &text) = 0;
    // A Yes/No question; true for Yes.
    virtual bool question(const QString &caption, const QString &text) = 0;
    // The coloured pop-up of the screens (PrikaziPoruku).
    virtual void popup(const QString &text, const QColor &colour) = 0;
    // A save-file dialog; empty when cancelled.
    virtual QString saveFileName(const QString &title, const QString &filter, const QString &defaultSuffix) = 0;
    virtual void beep() = 0;
    // Shows a screen modally and returns its result code.
    virtual int execModal(QDialog *dialog) = 0;
    // Progress of long work (an export, a report run) under title, with a way to cancel it; shown
    // while the returned object lives. Hand it to the lower layers as their dataset::Progress.
    // This one only lets the work run; the real dialogs and the tests' script say more.
    virtual std::unique_ptr<dataset::Progress> progress(const QString &title);

    void information(const QString &text, const QString &caption = QString()) { message(Icon::Information, caption, text); }
    void warning(const QString &text, const QString &caption = QString()) { message(Icon::Warning, caption, text); }
    void error(const QString &text, const QString &caption = QString()) { message(Icon::Error, caption, text); }
};

// The Qt dialogs.
class WidgetInteraction : public Interaction
{
public:
    void message(Icon icon, const QString &caption, const QString &text) override;
    bool question(const QString &caption, const QString &text) override;
    void popup(const QString &text, const QColor &colour) override;
    QString saveFileName(const QString &title, const QString &filter, const QString &defaultSuffix) override;
    void beep() override;
    int execModal(QDialog *dialog) override;
    // A modal QProgressDialog that appears once the work has taken about a second, with a
    // "Prekini" button. While it is shown the work's steps let it handle its events, so the button,
    // Esc and repaints work although the work runs on this thread.
    std::unique_ptr<dataset::Progress> progress(const QString &title) override;
    // How long work runs before its progress window appears (1000 ms; tests use 0).
    void setProgressDelay(int ms) { m_progressDelay = ms; }

private:
    int m_progressDelay = 1000;
};

// Shows a modal screen through the door and frees it afterwards, whether or not the screen freed
// itself on closing (a screen with WA_DeleteOnClose is deleted by its own exec()). Returns its result.
int execModalAndFree(QDialog *dialog);

// Hands the keyboard back, when it goes, to the window the user was in when it was made: put one
// around anything that shows a window of its own (a box, a modal screen, the scale's reading window).
// Without a window manager (a kiosk session) nobody else does, and the operator's next scan would go
// nowhere.
class GivesFocusBack
{
public:
    GivesFocusBack();
    ~GivesFocusBack();
    GivesFocusBack(const GivesFocusBack &) = delete;
    GivesFocusBack &operator=(const GivesFocusBack &) = delete;

private:
    QPointer<QWidget> m_window;
};

// The texts of the toolkit's own buttons and dialogs (a question's "Yes"/"No", "Cancel", the file
// dialog) in the program's language: "Da", "Ne", "Odustani" ... Installed once on the application.
void installSerbianDialogTexts(QCoreApplication *app);

// The installed interaction (a WidgetInteraction until something else is installed).
Interaction &interaction();
// Installs another one (tests); nullptr goes back to the real dialogs. The caller keeps ownership.
void setInteraction(Interaction *i);
// Replaces the pop-up drawing of the real interaction (the shell's pop-up form installs itself).
using PopupFunction = void (*)(const QString &text, const QColor &colour);
void setPopupFunction(PopupFunction f);

// Shows one notice of the rules: a message box of its kind, the coloured pop-up or the beep.
void tellUser(const Notice &notice);
// Shows an outcome's notices in their order; 0 when it was done, 1 when not (the save routines' codes).
int tellAll(const RuleResult &outcome);
