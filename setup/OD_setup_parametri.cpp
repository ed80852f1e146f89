#include "OD_setup_parametri.h"

#include "SetupForm.h"

using setup::SetupEditor;

TfmSetupParametri::TfmSetupParametri(QWidget *owner)
    : TfmOsnovna__Setup(owner)
{
    setObjectName("fmSetupParametri");
    setWindowTitle("Parametri merenja");
    // This screen keeps the parameters of foreign matter only; a new row's kind is typed.
    cds.setParam("tip", QString("PRIMESE"));
    setup::declareList(this, "select * from OD_PARAMETRI_MER where TIP = :tip order by REDOSLED",
                       "OD_PARAMETRI_MER");
    setup::declareGrid(this, {
        {"REDOSLED", "Redni broj"},
        {"NAZIV", "Opis parametra merenja"},
        {"MIN_VALUE", "Min.vrednost"},
        {"MAX_VALUE", "Maks.vrednost"},
        {"STAND_VALUE", "Stand.vrednost"},
        {"TIP", "Tip parametra"},
        {"IDGRUPE", "ID grupe"},
    });
    // The key is hidden in the grid and typed by the user: it needs an editor of its own.
    setup::declareEditors(this, {
        {"ID", "Sifra"},
        {"REDOSLED", "Redni broj . . . . . .", SetupEditor::Number},
        {"NAZIV", "Opis parametra merenja"},
        {"TIP", "Tip parametra"},
        {"IDGRUPE", "ID grupe"},
        {"MIN_VALUE", "Min. vrednost", SetupEditor::Number},
        {"MAX_VALUE", "Maks. vrednost", SetupEditor::Number},
        {"STAND_VALUE", "Stand. vrednost", SetupEditor::Number},
    });
}
