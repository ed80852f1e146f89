#pragma once
// The main window: MDI parent with the menu that opens every screen after its right is tested. The
// menu is built from the installed screens' declarations (ScreenCatalog.h) when the window is made.

#include <QHash>
#include <QKeySequence>
#include <QMainWindow>
#include <QString>

#include "ScreenCatalog.h"

#include <functional>
#include <vector>

class QMdiArea;
class QMenu;
class QAction;
class TfmGlavna;

class TfmGlavna : public QMainWindow
{
    Q_OBJECT

public:
    explicit TfmGlavna(QWidget *parent = nullptr);
    ~TfmGlavna() override;

    // The entries of the menu, in its order: the installed screens that have a place in it.
    static const std::vector<MenuEntry> &menuEntries() { return installedMenuEntries(); }

    // Loads the current role's rights for one program name into DM_OD->cdsProveraSelect.
    void UcitajPrava(const QString &programName);
    // Runs the handler of one menu entry (as its click does).
    void runEntry(const MenuEntry &entry);
    QAction *action(const QString &handler) const;
    QMdiArea *mdiArea() const { return m_mdi; }

    QString Softver;

protected:
    void showEvent(QShowEvent *e) override;
    // Closing the main window closes every screen first; a screen that stays open keeps it open.
    void closeEvent(QCloseEvent *e) override;

private:
    void FormShow();
    // While a screen inside the window has the focus, its own keys win: the menu's entries that
    // share a key with it lose their shortcut until the focus leaves it.
    void focusChanged(QWidget *now);
    void buildMenu();
    QWidget *createScreen(const MenuEntry &entry);

    QMdiArea *m_mdi = nullptr;
    QHash<QAction *, QKeySequence> m_menuKeys;
};

inline const QString kScreenNotBuilt = "Ovaj ekran još nije dostupan.";
inline const QString kAlreadyRunning = "Vesk je već pokrenut na ovoj bazi podataka.";

namespace dbaccess { class DbError; }
// What the user is told when the database cannot be opened at start.
QString startupErrorText(const dbaccess::DbError &e);

extern TfmGlavna *fmGlavna;

class TOD_Osnovna_pretrage;
// The pick list made at start-up (screens make their own for each search).
extern TOD_Osnovna_pretrage *OD_Osnovna_pretrage;

// The program's start-up after the application object exists: main window, data module, the window
// shown maximised, the message loop. Returns the process's exit code.
int runVesk();
// Tests run the start-up without the message loop: the hook runs in its place.
extern std::function<int()> startupHook;
// The program-wide forms created after the login, and their end.
void createProgramForms();
void destroyProgramForms();
