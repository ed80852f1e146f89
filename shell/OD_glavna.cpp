/*
 * Runs the program from the first log line to the last and holds the main window. runVesk()
 * creates the window and the data module, connects, asks for the login, creates the shared forms
 * and enters the event loop; on the way out DM_OD goes last. The menu is built from declared
 * entries, and a triggered one goes to runEntry(), which loads and tests its rights, has its
 * factory create the screen and shows it modally or in the MDI area. Rights pass through the
 * single list DM_OD->cdsProveraSelect, so they have to be used before another load replaces them.
 */
#include "OD_glavna.h"

#include "Interaction.h"
#include "OD_DM.h"
#include "Od_funkcije.h"
#include "OD_OsnovnaPrazna.h"
#include "QEL_password.h"
#include "dbaccess/supportlog.h"
#include "OD_DmPretraga.h"
#include "OD_PretragaPodataka.h"
#include "Prava.h"
#include "fmMessageRed.h"
#include "widgets/datagrid.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHash>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QShowEvent>

#include <exception>

TfmGlavna *fmGlavna = nullptr;
TOD_Osnovna_pretrage *OD_Osnovna_pretrage = nullptr;

namespace {

const QString kNoRight = "Nemate prava da vidite podatke!";

// A closed or empty list, or a field it lacks, counts as 0, which means no right.
int rightValue(dataset::DataSet &ds, const char *field)
{
    if (!ds.isActive() || ds.isEmpty())
        return 0;
    dataset::Field f = ds.findField(field);
    return f.isValid() ? f.asInt() : 0;
}

} // namespace

TfmGlavna::TfmGlavna(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName("fmGlavna");
    setWindowTitle("Vesk - tobacco processing");
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName("mdiArea");
    setCentralWidget(m_mdi);
    buildMenu();
    // The signal covers the whole application, so focus moving into or out of other windows is
    // reported as well; now is null when no widget has the focus.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { focusChanged(now); });
    // Creation handler.
    Softver = "VESK";
}

TfmGlavna::~TfmGlavna()
{
    // The menu goes with the window: no focus change may reach it any more.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    m_menuKeys.clear();
}

void TfmGlavna::buildMenu()
{
    QMenuBar *bar = menuBar();
    // Keyed by the caption exactly as topLevel() gives it, spaces included, while the object name
    // is trimmed. An entry whose menu text does not match exactly is skipped below.
    QHash<QString, QMenu *> menus;
    QHash<QString, QMenu *> subMenus;
    for (const QString &top : menus::topLevel()) {
        QMenu *m = bar->addMenu(top);
        m->setObjectName(top.trimmed());
        menus.insert(top, m);
    }
    for (const MenuEntry &e : menuEntries()) {
        QMenu *target = menus.value(e.menu);
        if (!target)
            continue;
        if (!e.subMenu.isEmpty()) {
            // The menu is part of the key so that equal submenu captions under two menus stay
            // apart. The submenu is created at its first entry, and that entry's place in the list
            // decides where it stands.
            const QString key = e.menu + "/" + e.subMenu;
            if (!subMenus.contains(key)) {
                QMenu *sub = target->addMenu(e.subMenu);
                sub->setObjectName(e.subMenu);
                subMenus.insert(key, sub);
            }
            target = subMenus.value(key);
        }
        if (e.separatorBefore)
            target->addSeparator();
        QAction *a = target->addAction(e.caption);
        QString name = e.handler;
        // Cuts the five letters of "Click", so a handler "AbcClick" names its action "Abc".
        // Handlers must end that way; action() relies on the same naming.
        name.chop(5); // "...Click"
        a->setObjectName(name);
        a->setToolTip(e.caption);
        a->setStatusTip(e.caption);
        if (!e.shortcut.isEmpty()) {
            a->setShortcut(QKeySequence(e.shortcut));
            a->setShortcutContext(Qt::ApplicationShortcut);
            // The key is remembered here because focusChanged() empties the action's own shortcut
            // and needs the original to restore it.
            m_menuKeys.insert(a, a->shortcut());
        }
        const MenuEntry entry = e;
        connect(a, &QAction::triggered, this, [this, entry] {
            // Exceptions must not travel out through Qt's signal delivery, so they end here. The
            // cursor is restored in case runEntry() threw with the wait cursor set; with none set
            // the call does nothing.
            try {
                runEntry(entry);
            } catch (const std::exception &ex) {
                QApplication::restoreOverrideCursor();
                interaction().error(dbaccess::errorText(ex));
            }
        });
    }
}

// Takes the handler's name with or without "Click" and returns null when no action has it.
QAction *TfmGlavna::action(const QString &handler) const
{
    QString name = handler;
    if (name.endsWith("Click"))
        name.chop(5);
    for (QAction *a : findChildren<QAction *>())
        if (a->objectName() == name)
            return a;
    return nullptr;
}

void TfmGlavna::UcitajPrava(const QString &programName) { loadRoleRights(programName); }

QWidget *TfmGlavna::createScreen(const MenuEntry &entry)
{
    const ScreenDeclaration *screen = findScreen(entry.screenClass);
    if (!screen || !screen->factory)
        return nullptr; // the screen is not part of this build yet
    return screen->factory(this);
}

// Rights are tested before anything is created, so a refused entry builds no screen. An entry
// without a program name skips the test, and its screen is given no rights from here.
void TfmGlavna::runEntry(const MenuEntry &entry)
{
    dataset::DataSet &sel = DM_OD->cdsProveraSelect;
    if (!entry.programName.isEmpty()) {
        UcitajPrava(entry.programName);
        const int see = rightValue(sel, "PRAVO_SELECT");
        bool allowed = see != 0;
        if (entry.programName == "frmSetupPrava") {
            // The rights editor asks for exactly 1 and a role of this very software.
            dataset::DataSet &role = DM_OD->cdsProveraRole;
            const QString softver = role.isActive() && !role.isEmpty() ? role.field("SOFTVER").asString() : QString();
            // A value of 1 with the role's SOFTVER equal to "VESK" is allowed. A value of 2, which
            // would open any other entry, is refused here, and so is 1 with a role of other
            // software.
            allowed = see == 1 && softver == Softver;
        }
        if (!allowed) {
            interaction().information(kNoRight);
            return;
        }
    }
    if (!isScreenInstalled(entry.screenClass)) {
        interaction().information(kScreenNotBuilt);
        return;
    }

    QApplication::setOverrideCursor(Qt::WaitCursor);
    QWidget *w = nullptr;
    // MDI screens copy the rights in their constructor; the modal ones get them from here below.
    TBaseScreen::setMenuCreating(entry.mode != OpenMode::Modal && !entry.programName.isEmpty());
    try {
        w = createScreen(entry);
    } catch (...) {
        // The flag must come down on this way out too; left up, a screen later opened by another
        // screen would take over rights loaded for some menu entry.
        TBaseScreen::setMenuCreating(false);
        QApplication::restoreOverrideCursor();
        throw;
    }
    TBaseScreen::setMenuCreating(false);
    if (!w) {
        QApplication::restoreOverrideCursor();
        return;
    }
    if (entry.mode == OpenMode::Modal) {
        // ScreenRights is a plain second base and not a QObject, so dynamic_cast is needed to
        // reach it. The flags are set before the dialog runs, so they hold by the time the user
        // can act.
        if (auto *r = dynamic_cast<ScreenRights *>(w); r && !entry.programName.isEmpty()) {
            r->PravoDelete = rightValue(sel, "PRAVO_DELETE") != 0;
            r->PravoInsert = rightValue(sel, "PRAVO_INSERT") != 0;
            r->PravoUpdate = rightValue(sel, "PRAVO_UPDATE") != 0;
        }
        auto *dlg = qobject_cast<QDialog *>(w);
        // Restored before the modal loop starts, otherwise the wait cursor would stay for as long
        // as the dialog is open.
        QApplication::restoreOverrideCursor();
        if (dlg)
            execModalAndFree(dlg); // the screen may free itself on closing
        else
            delete w;
        return;
    }
    w->setAttribute(Qt::WA_DeleteOnClose);
    // The MDI area wraps the screen in a frame. Both delete themselves on close, and
    // TBaseScreen::done() closes the frame when the screen closes itself.
    QMdiSubWindow *sub = m_mdi->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    if (entry.mode == OpenMode::MdiMaximized)
        sub->showMaximized();
    else
        sub->show();
    QApplication::restoreOverrideCursor();
}

// Climbs from the focused widget to the one directly inside an MDI frame, which is the screen, and
// takes the menu's keys away where that screen binds the same ones. If it binds F5, the menu's F5
// is emptied while F4 stays; when the focus moves out of the screen, F5 comes back. Focus in a
// separate window, or nowhere, leaves taken empty and restores all keys.
void TfmGlavna::focusChanged(QWidget *now)
{
    QList<QKeySequence> taken;
    for (QWidget *w = now; w; w = w->parentWidget()) {
        if (w->parentWidget() && qobject_cast<QMdiSubWindow *>(w->parentWidget())) {
            if (isAncestorOf(w))
                taken = screenKeys(w);
            break;
        }
        if (w->isWindow())
            break;
    }
    for (auto it = m_menuKeys.constBegin(); it != m_menuKeys.constEnd(); ++it)
        it.key()->setShortcut(taken.contains(it.value()) ? QKeySequence() : it.value());
}

void TfmGlavna::closeEvent(QCloseEvent *e)
{
    m_mdi->closeAllSubWindows();
    // A screen whose user answered No is still visible, and that keeps the main window open;
    // screens closed before it stay closed. Closed frames may still be listed while they wait for
    // deletion, hence the test for visibility.
    for (const QMdiSubWindow *sub : m_mdi->subWindowList())
        if (sub->isVisible()) {
            e->ignore();
            return;
        }
    QMainWindow::closeEvent(e);
}

void TfmGlavna::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    // The window takes the keyboard when it appears: without a window manager nobody gives it the
    // focus, and the menu's keys (F4, F5) would go nowhere until the operator clicked.
    if (!e->spontaneous())
        activateWindow();
    // Errors are shown here because an exception must not leave an event handler.
    try {
        FormShow();
    } catch (const std::exception &ex) {
        interaction().error(dbaccess::errorText(ex));
    }
}

void TfmGlavna::FormShow()
{
    if (!DM_OD || !DM_OD->SC_OD.isConnected())
        return;
    dataset::DataSet &role = DM_OD->cdsProveraRole;
    dataset::DataSet &radnik = DM_OD->cdsRadnik;
    // Closed first so that opening it runs again with the new parameters; FormShow() comes with
    // every show event, not just the first.
    role.close();
    const bool haveUser = radnik.isActive() && !radnik.isEmpty();
    role.setParam("username", haveUser ? radnik.field("KORISNICKO_IME").value() : dbaccess::Value(QString()));
    role.setParam("password", haveUser ? radnik.field("LOZINKA").value() : dbaccess::Value(QString()));
    role.setParam("softver", Softver);
    role.open();
}

// When set, it runs in place of the event loop and its result becomes the exit code.
std::function<int()> startupHook;

QString startupErrorText(const dbaccess::DbError &e)
{
    // The embedded engine lets one process open a file; a second start of the program meets this.
    if (e.text().contains("already opened with engine instance", Qt::CaseInsensitive))
        return kAlreadyRunning;
    return e.text();
}

void createProgramForms()
{
    // Needs DM_OD: the constructor takes its connection for qDelete, and createForm() then loads
    // the form's rights.
    fmOsnovnaPrazna = createForm<TfmOsnovnaPrazna>();
    OD_DM_Pretraga = new TOD_DM_Pretraga;
    // Made with new and not createForm(), so FormCreate() does not run for it. It is a child of
    // fmGlavna, which therefore has to exist already.
    OD_Osnovna_pretrage = new TOD_Osnovna_pretrage(fmGlavna, "NAZIV", "ID", nullptr);
    fmOsnovna_prazna = createForm<TfmOsnovna_prazna>();
    createMessageForms();
    // What grids and editors meet while writing into their lists is shown like any other error.
    widgets::setErrorHandler([](const QString &text) { interaction().error(text); });
}

// Must run while fmGlavna and DM_OD still exist. The main window would delete its child
// OD_Osnovna_pretrage itself, and the delete below would then meet an object already freed.
void destroyProgramForms()
{
    destroyMessageForms();
    delete fmOsnovna_prazna;
    fmOsnovna_prazna = nullptr;
    delete OD_Osnovna_pretrage;
    OD_Osnovna_pretrage = nullptr;
    delete OD_DM_Pretraga;
    OD_DM_Pretraga = nullptr;
    delete fmOsnovnaPrazna;
    fmOsnovnaPrazna = nullptr;
}

namespace {
// The database the settings name (no password in it), for the log's start and end lines.
QString g_database;

void logEnd(int rc)
{
    supportlog::write(supportlog::kEnd,
                      QString("Vesk %1, baza %2, izlazni kod %3").arg(supportlog::version(), g_database).arg(rc));
}
} // namespace

int runVesk()
{
    supportlog::configure(dbaccess::ConnectionConfig::settingsFilePath());
    try {
        g_database = dbaccess::ConnectionConfig::load().database;
    } catch (const dbaccess::DbError &) {
        // A failure to read the settings is not fatal at this point; the start line is still
        // written, with "-" for the database.
        g_database = QStringLiteral("-"); // connecting says why
    }
    supportlog::write(supportlog::kStart, QString("Vesk %1, baza %2").arg(supportlog::version(), g_database));
    try {
        fmGlavna = new TfmGlavna;
        DM_OD = new TDM_OD;
        // Values of the settings file that cannot be taken are named before connecting, with the
        // values used instead.
        const QString unusable = dbaccess::ConnectionConfig::settingsProblem();
        if (!unusable.isEmpty())
            interaction().warning(unusable);
        // Only database errors from connecting are caught here, so that a second start gets its
        // own message. Anything else goes to the outer handler.
        try {
            DM_OD->load();
        } catch (const dbaccess::DbError &e) {
            interaction().error(startupErrorText(e));
            logEnd(1);
            delete DM_OD;
            delete fmGlavna;
            fmGlavna = nullptr;
            return 1;
        }
        // A password others can read is said at every start; the program still runs.
        const QString exposed
            = dbaccess::ConnectionConfig::permissionProblem(dbaccess::ConnectionConfig::settingsFilePath());
        if (!exposed.isEmpty())
            interaction().warning(exposed);
        auto *login = new TfrmPassword;
        // The dialog is freed by this call, so login must not be used after it; only the result is
        // kept.
        const bool cancelled = execModalAndFree(login) != QDialog::Accepted;
        if (cancelled) {
            // Cancelling the login ends the program before any screen is usable.
            logEnd(0);
            delete fmGlavna;
            fmGlavna = nullptr;
            delete DM_OD;
            return 0;
        }
        createProgramForms();
        // Showing the window leads to FormShow(), which opens the role list with the name and
        // password from cdsRadnik, so the login has to be over by now.
        fmGlavna->showMaximized();
        const int rc = startupHook ? startupHook() : QApplication::exec();
        // The user's name is written before it is cleared on the next line; the other way round
        // the logout line would lack it.
        supportlog::write(supportlog::kLogout, supportlog::user());
        supportlog::setUser({});
        logEnd(rc);
        destroyProgramForms();
        delete fmGlavna;
        fmGlavna = nullptr;
        delete DM_OD;
        return rc;
    } catch (const std::exception &e) {
        interaction().error(dbaccess::errorText(e));
        logEnd(1);
        return 1;
    }
}
