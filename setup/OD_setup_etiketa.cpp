/*
 * Builds the set-up screen for OD_ETIKETE_GP on the common TfmOsnovna__Setup form. The constructor
 * hands over the new-row rule, the query, the grid columns and the editors, tied together by field
 * name, so a renamed column has to be changed in each table that lists it.
 */
#include "OD_setup_etiketa.h"

#include "SetupForm.h"
#include "SetupRules.h"

using setup::SetupColumn;
using setup::SetupEditor;

TfmSetupEtikete::TfmSetupEtikete(QWidget *owner)
    : TfmOsnovna__Setup(owner)
{
    setObjectName("fmSetupEtikete");
    setWindowTitle("Definisanje štampe etikete bale");
    cds.setOnNewRecord([](dataset::DataSet &ds) {
        // Worker and time are taken when a row is added, not when the screen opens.
        setup::newLabelRow(ds, setup::currentWorker(), QDateTime::currentDateTime());
    });
    setup::declareList(this, "select * from OD_ETIKETE_GP", "OD_ETIKETE_GP");
    setup::declareGrid(this, {
        {"ID", "ID"},
        {"DEALER", "Dealer"},
        {"ORIGIN", "Origin"},
        {"BERBA", "Berba"},
        {"STAND_NETO", "Neto bale"},
        {"STAND_TARA", "Tara"},
        {"AKTIVAN", "Aktivan", SetupColumn::Check},
        {"BC_ORIGIN", "Barkod1 origin"},
        {"SUPPLIER", "Barkod2 supplier"},
    }, 35);
    setup::declareEditors(this, {
        {"ID", "ID", SetupEditor::Number},
        {"DEALER", "Dealer"},
        {"ORIGIN", "Origin"},
        {"BERBA", "Berba", SetupEditor::Number},
        {"STAND_NETO", "Neto bale", SetupEditor::Number},
        {"STAND_TARA", "Tara", SetupEditor::Number},
        {"AKTIVAN", "Aktivan", SetupEditor::Check},
        {"BC_ORIGIN", "Origin na barkod 1"},
        {"SUPPLIER", "Supplier na barkodu 2"},
    });
    // The captions repeat those of the editors above; change them together.
    setup::guardBarcodeCodes(cds, {{"BC_ORIGIN", "Origin na barkod 1"},
                                   {"SUPPLIER", "Supplier na barkodu 2"}});
}
