#pragma once
// The base screens. Every screen derives from one of them and opens as an MDI child or a modal dialog;
// closing it frees it.

#include "Od_funkcije.h"
#include "dbaccess/dbaccess.h"

#include <QDialog>
#include <QString>

#include <memory>

class QMenu;
class QAction;
namespace widgets { class DataGrid; }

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

    void done(int r) override;

    TSaveDialog SaveDialog1;

    // The export pattern of every grid: the save dialog with the format's title, then every row.
    // Returns false when the user cancelled (nothing is written) or writing failed (the user is told).
    // format: 0 spreadsheet, 1 web page, 2 text (exporting::Format).
    bool ExportGrid(const widgets::DataGrid &grid, int format);
    
protected:
    void closeEvent(QCloseEvent *e) override;
};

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

    QMenu *PM_izmena = nullptr;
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
