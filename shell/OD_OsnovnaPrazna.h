#pragma once
// The base screens. Every screen derives from one of them and opens as an MDI child or a modal dialog;
// closing it frees it.

#include "GridMenu.h"
#include "Od_funkcije.h"
#include "dbaccess/dbaccess.h"

#include <QDialog>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QAction;
class QMenu;
namespace widgets { class DataGrid; class PivotGrid; }
namespace dataset { class DataSet; class Progress; }

// The lists a screen edits: a close with changes still pending in them asks first.
class UnsavedChanges
{
public:
    void watch(std::initializer_list<dataset::DataSet *> lists);
    // True when a watched list is being edited or holds changes not yet saved.
    bool pending() const;
    // Asks whether to close and drop them; true when nothing is pending or the user said Yes.
    bool confirmClose() const;

private:
    std::vector<dataset::DataSet *> m_lists;
};

inline const QString kUnsavedCloseQuestion = "Postoje nesnimljene izmene. Zatvoriti prozor bez snimanja?";

// The save-file dialog a screen keeps for grid export; it asks through the dialog door.
class TSaveDialog
{
public:
    QString Title;
    QString Filter;
    QString DefaultExt;
    QString FileName;
    // True when the user chose a file (FileName holds it).
    bool Execute();
};

// Common behaviour of the base screens: rights flags, freeing on close, Esc, the MDI frame.
class TBaseScreen : public QDialog, public ScreenRights
{
    Q_OBJECT

public:
    explicit TBaseScreen(QWidget *owner = nullptr);
    // The creation handler, run once the constructor has finished (see createForm).
    virtual void FormCreate() {}
    // Copies the rights of the current row of DM_OD->cdsProveraSelect into the three flags.
    void copyRights();
    // While the menu creates a screen, the screen's constructor takes the rights the menu has just
    // loaded; a screen opened by another screen keeps its flags false.
    static void setMenuCreating(bool on);

    // Every close ends here; with unsaved changes in the watched lists the user is asked first and a
    // No keeps the screen open. The focused editor's text is written into its field before, so it
    // counts as a change.
    void done(int r) override;

    // Lists whose unsaved changes a close must not drop without asking.
    void watchChanges(std::initializer_list<dataset::DataSet *> lists) { m_unsaved.watch(lists); }
    bool hasUnsavedChanges() const { return m_unsaved.pending(); }

    // Whether Esc closes this screen inside the main window (the set-up screens). A screen in a
    // window of its own (a modal one) always closes by Esc; elsewhere Esc does nothing, unless the
    // screen binds it itself or gives a button for it. A close asks first about unsaved changes.
    virtual bool escCloses() const { return false; }
    // The button an Esc that reaches the screen presses (a button declared with the key Esc, see
    // ScreenScaffold); it goes before escCloses.
    void setEscapeButton(QAbstractButton *b);
    // Keys the screen handles in its own key handlers; while it has the focus they win over the
    // menu's keys (see screenKeys).
    void addOwnKey(const QKeySequence &key) { m_ownKeys << key; }
    QList<QKeySequence> ownKeys() const { return m_ownKeys; }

    TSaveDialog SaveDialog1;

    // The export pattern of every grid: the save dialog with the format's title, then every row.
    // Returns false when the user cancelled (nothing is written) or writing failed (the user is told).
    // format: 0 spreadsheet, 1 web page, 2 text (exporting::Format).
    bool ExportGrid(const widgets::DataGrid &grid, int format);
    // The same for a pivot table, always as a spreadsheet.
    bool ExportPivot(const widgets::PivotGrid &pivot);
    // The two halves, for a screen that decides what to write after the dialog: the save dialog
    // (false when cancelled; path gets the name with the format's extension), then the writing under
    // the progress window (false when stopped or failed; the user is told).
    bool AskExportFile(int format, QString *path);
    bool WriteExport(const std::function<bool(dataset::Progress *)> &write);
    
protected:
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    UnsavedChanges m_unsaved;
    QList<QKeySequence> m_ownKeys;
    QPointer<QAbstractButton> m_escButton;
    bool m_closeConfirmed = false;
};

// Every key a screen binds: its listed own keys and the keys of its shortcuts, actions and buttons.
QList<QKeySequence> screenKeys(const QWidget *screen);

// Creates a screen and runs its creation handler, as the menu and other screens do.
template<typename T, typename... Args>
T *createForm(Args &&...args)
{
    T *f = new T(std::forward<Args>(args)...);
    f->FormCreate();
    return f;
}

class TfmOsnovnaPrazna : public TBaseScreen
{
    Q_OBJECT

public:
    explicit TfmOsnovnaPrazna(QWidget *owner = nullptr);
    ~TfmOsnovnaPrazna() override;
    // Loads the rights of "fmOsnovnaPrazna"; screens with a creation handler of their own replace it.
    void FormCreate() override;

    // The grid's pop-up menu (GridMenu::standard); a screen attaches it to its grid.
    GridMenu *PM_izmena = nullptr;
    QAction *Izmeni1 = nullptr;
    QAction *Obrisi1 = nullptr;
    QMenu *Export1 = nullptr;
    QAction *Excel1 = nullptr;
    QAction *Html1 = nullptr;
    QAction *XT1 = nullptr;
    std::unique_ptr<dbaccess::Query> qDelete;
};

class TfmOsnovna_prazna : public TBaseScreen
{
    Q_OBJECT

public:
    explicit TfmOsnovna_prazna(QWidget *owner = nullptr);
};

extern TfmOsnovnaPrazna *fmOsnovnaPrazna;
extern TfmOsnovna_prazna *fmOsnovna_prazna;
