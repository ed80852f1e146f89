/*
 * Sets up the generic set-up screen for blend designations: the constructor hands over the list,
 * the grid columns and the editors, and new rows are filled by newDesignationRow.
 */
#include "OD_setup_blend.h"

#include "SetupForm.h"
#include "SetupRules.h"

using setup::SetupColumn;
using setup::SetupEditor;

TfmSetupBlend::TfmSetupBlend(QWidget *owner)
    : TfmOsnovna__Setup(owner)
{
    setObjectName("fmSetupBlend");
    setWindowTitle("Definisanje oznaka blenda");
    // Worker and time are read when a row is started, not when the screen opens.
    cds.setOnNewRecord([](dataset::DataSet &ds) {
        setup::newDesignationRow(ds, setup::currentWorker(), QDateTime::currentDateTime());
    });
    setup::declareList(this, "select * from OD_OZNAKA_BLENDA", "OD_OZNAKA_BLENDA");
    setup::declareGrid(this, {
        {"ID", "ID"},
        {"OZNAKA_BLENDA", "Oznaka blenda"},
        {"OPIS", "Opis"},
        {"PROV_POREKLA", "Provera porekla", SetupColumn::Check},
    });
    setup::declareEditors(this, {
        {"ID", "ID", SetupEditor::Number},
        {"OZNAKA_BLENDA", "Oznaka blenda"},
        {"OPIS", "Opis blenda"},
        {"PROV_POREKLA", "Provera porekla duvana", SetupEditor::Check},
    });
}
