/*
 * Gives the screens their shared behaviour: rights flags, the question before a close drops
 * changes, the handling of Enter and Esc, and export to a file the user picks. Rights are copied
 * from the current row of one shared list, either in the constructor while the menu's flag is up
 * or in FormCreate() right after loading them. A close by Esc or by the window frame reaches
 * done(), which may refuse it. An export fills SaveDialog1 first and then writes under a progress
 * window titled from that same dialog, so AskExportFile() has to run before WriteExport().
 */
#include "OD_OsnovnaPrazna.h"

#include "GridMenu.h"
#include "Interaction.h"
#include "OD_DM.h"
#include "Prava.h"
#include "ScreenScaffold.h"
#include "exporting/exporting.h"
#include "exporting/pivotexport.h"
#include "widgets/datagrid.h"
#include "widgets/dbeditors.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QShortcut>

TfmOsnovnaPrazna *fmOsnovnaPrazna = nullptr;
TfmOsnovna_prazna *fmOsnovna_prazna = nullptr;

// On cancel FileName keeps the name of the previous choice, so callers must go by the result and
// not by FileName.
bool TSaveDialog::Execute()
{
    const QString f = interaction().saveFileName(Title, Filter, DefaultExt);
    if (f.isEmpty())
        return false;
    FileName = f;
    return true;
}

namespace {
// One flag for the whole program, raised only around the factory call in TfmGlavna::runEntry(),
// because a screen's constructor has no parameter that says who is creating it.
bool g_menuCreating = false;
}

void TBaseScreen::setMenuCreating(bool on) { g_menuCreating = on; }

TBaseScreen::TBaseScreen(QWidget *owner)
    : QDialog(owner)
{
    // The object must live on the heap unless a derived class clears this again, as
    // TOD_Osnovna_pretrage::build() does.
    setAttribute(Qt::WA_DeleteOnClose);
    // Fields focused by Tab, Enter or the screen itself are typed over (once per application).
    widgets::installEditorFocusRule();
    if (g_menuCreating)
        copyRights();
}

void TBaseScreen::copyRights()
{
    if (!DM_OD)
        return;
    dataset::DataSet &sel = DM_OD->cdsProveraSelect;
    // With a closed or empty list all three flags become false, so a role without a row gets no
    // rights instead of keeping earlier ones.
    const bool row = sel.isActive() && !sel.isEmpty();
    auto flag = [&](const char *f) { return row && sel.field(f).asInt() != 0; };
    PravoInsert = flag("PRAVO_INSERT");
    PravoDelete = flag("PRAVO_DELETE");
    PravoUpdate = flag("PRAVO_UPDATE");
}

void UnsavedChanges::watch(std::initializer_list<dataset::DataSet *> lists)
{
    // Only the pointers are kept, so the lists must live as long as the screen can still be asked
    // to close. Repeated calls add to the earlier lists.
    m_lists.insert(m_lists.end(), lists.begin(), lists.end());
}

bool UnsavedChanges::pending() const
{
    for (const dataset::DataSet *ds : m_lists)
        if (ds->isActive() && (ds->isEditing() || ds->hasChanges()))
            return true;
    return false;
}

bool UnsavedChanges::confirmClose() const
{
    return !pending() || interaction().question(QString(), kUnsavedCloseQuestion);
}

void TBaseScreen::done(int r)
{
    // A hidden screen closes without a question. Once a close is confirmed the flag stays up, so a
    // second pass through here, such as one set off by closing the frame below, does not ask
    // again.
    if (!m_closeConfirmed && isVisible()) {
        // What the focused editor shows is a change like any other: into its field before asking.
        ScreenScaffold::writeFocusedEditor(this);
        if (!m_unsaved.confirmClose())
            return;
        m_closeConfirmed = true;
    }
    // With WA_DeleteOnClose Qt deletes the dialog later, from the event loop, so parentWidget()
    // can still be read after this call.
    QDialog::done(r);
    // Inside the main window the frame goes with the screen.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
}

bool TBaseScreen::AskExportFile(int format, QString *path)
{
    const auto f = exporting::Format(format);
    SaveDialog1.Title = exporting::dialogTitle(f);
    SaveDialog1.Filter = exporting::fileFilter(f);
    SaveDialog1.DefaultExt = exporting::fileSuffix(f);
    if (!SaveDialog1.Execute())
        return false;
    *path = exporting::withSuffix(SaveDialog1.FileName, f);
    return true;
}

bool TBaseScreen::WriteExport(const std::function<bool(dataset::Progress *)> &write)
{
    // The progress window goes before any message comes.
    std::unique_ptr<dataset::Progress> progress = interaction().progress(SaveDialog1.Title);
    bool written = false;
    try {
        written = write(progress.get());
    } catch (const std::exception &e) {
        progress.reset();
        interaction().error(dbaccess::errorText(e));
        return false;
    }
    progress.reset();
    // A plain false is reported as a stop by the user, so a writer has to throw when it fails; the
    // exception's text is then shown instead.
    if (!written)
        interaction().information(QStringLiteral("Izvoz je prekinut."));
    return written;
}

bool TBaseScreen::ExportGrid(const widgets::DataGrid &grid, int format)
{
    QString path;
    if (!AskExportFile(format, &path))
        return false;
    // Capturing path and format by reference is fine here, because WriteExport() calls the
    // function before it returns.
    return WriteExport([&](dataset::Progress *progress) {
        switch (exporting::Format(format)) {
        case exporting::Format::Xlsx: return exporting::exportXlsx(grid, path, {}, progress);
        case exporting::Format::Html: return exporting::exportHtml(grid, path, windowTitle(), progress);
        default: return exporting::exportTxt(grid, path, progress);
        }
    });
}

bool TBaseScreen::ExportPivot(const widgets::PivotGrid &pivot)
{
    QString path;
    if (!AskExportFile(int(exporting::Format::Xlsx), &path))
        return false;
    return WriteExport(
        [&](dataset::Progress *progress) { return exporting::exportPivotXlsx(pivot, path, {}, progress); });
}

// QDialog turns the event into reject(), which leads to done() and its question. If the answer
// keeps the screen visible, QDialog ignores the event and the window stays.
void TBaseScreen::closeEvent(QCloseEvent *e)
{
    QDialog::closeEvent(e);
}

void TBaseScreen::keyPressEvent(QKeyEvent *e)
{
    const int k = e->key();
    // Enter on the numeric keypad arrives with KeypadModifier, so it counts as plain; Shift+Enter
    // or Ctrl+Enter goes on to QDialog.
    const bool plain = e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier;
    if (plain && (k == Qt::Key_Return || k == Qt::Key_Enter)) {
        // Enter on a focused button presses it (the buttons are never the dialog's default, so
        // Enter in an editor stays the editor's).
        auto *b = qobject_cast<QAbstractButton *>(focusWidget());
        if (b && b->isEnabled() && b->isVisible() && isAncestorOf(b)) {
            b->click();
            e->accept();
            return;
        }
        e->accept(); // never the dialog's own default-button handling
        return;
    }
    if (plain && k == Qt::Key_Escape) {
        // While a button is set it takes Esc entirely: if it is disabled, nothing happens and
        // escCloses() is not consulted. Should the button be destroyed, the QPointer turns null
        // and the branch below applies again.
        if (m_escButton) {
            if (m_escButton->isEnabled())
                m_escButton->click();
        } else if (escCloses() || isWindow()) {
            // A screen in a window of its own (a modal one) always closes by Esc: it may have no
            // close control, and without a window manager nothing else would end it.
            close();
        }
        // Accepted even when nothing was done, since QDialog's own handling of Esc would reject
        // the dialog.
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TBaseScreen::setEscapeButton(QAbstractButton *b)
{
    m_escButton = b;
    // Listing Esc among the own keys makes screenKeys() report it, so a menu entry with the same
    // key gives it up while this screen has the focus.
    addOwnKey(QKeySequence(Qt::Key_Escape));
}

QList<QKeySequence> screenKeys(const QWidget *screen)
{
    QList<QKeySequence> keys;
    if (auto *b = qobject_cast<const TBaseScreen *>(screen))
        keys = b->ownKeys();
    for (const QShortcut *s : screen->findChildren<QShortcut *>())
        if (s->isEnabled() && !s->key().isEmpty())
            keys << s->key();
    for (const QAction *a : screen->findChildren<QAction *>())
        if (a->isEnabled())
            keys << a->shortcuts();
    // A button's key counts even while the button is disabled, unlike those of shortcuts and
    // actions. The list may hold duplicates; the menu only tests whether a key is in it.
    for (const QAbstractButton *b : screen->findChildren<QAbstractButton *>())
        if (!b->shortcut().isEmpty())
            keys << b->shortcut();
    return keys;
}

TfmOsnovnaPrazna::TfmOsnovnaPrazna(QWidget *owner)
    : TBaseScreen(owner)
{
    if (objectName().isEmpty())
        setObjectName("fmOsnovnaPrazna");
    PM_izmena = GridMenu::standard(this);
    Izmeni1 = PM_izmena->item("Izmeni1");
    Obrisi1 = PM_izmena->item("Obrisi1");
    Export1 = PM_izmena->subMenu("Export1");
    Excel1 = PM_izmena->item("Excel1");
    Html1 = PM_izmena->item("Html1");
    XT1 = PM_izmena->item("XT1");
    // Stays null when there is no data module, and uses that module's connection, so the screen
    // must be destroyed before DM_OD.
    if (DM_OD)
        qDelete = std::make_unique<dbaccess::Query>(DM_OD->SC_OD);
}

TfmOsnovnaPrazna::~TfmOsnovnaPrazna()
{
    // Screens derived from this class run this destructor too; only the shared instance may clear
    // the global pointer.
    if (fmOsnovnaPrazna == this)
        fmOsnovnaPrazna = nullptr;
}

void TfmOsnovnaPrazna::FormCreate()
{
    if (!DM_OD)
        return;
    loadRoleRights("fmOsnovnaPrazna");
    copyRights();
}

TfmOsnovna_prazna::TfmOsnovna_prazna(QWidget *owner)
    : TBaseScreen(owner)
{
    if (objectName().isEmpty())
        setObjectName("fmOsnovna_prazna");
}
