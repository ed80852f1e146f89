/*
 * Lists the sub-grades in order of their name, with the identifiers shown as grid columns; the one
 * editor declared here is for PODSORTA, and no new-record handler is set.
 */
#include "Od_setup_podsorte.h"

#include "SetupForm.h"

TfmSetupPodsorte::TfmSetupPodsorte(QWidget *owner)
    : TfmOsnovna__Setup(owner)
{
    setObjectName("fmSetupPodsorte");
    setWindowTitle("Podsorte sirovog duvana");
    setup::declareList(this, "select * from TSISTEMPODSORTA order by PODSORTA", "TSISTEMPODSORTA");
    setup::declareGrid(this, {
        {"PODSORTAID", "PODSORTAID"},
        {"PODSORTA", "PODSORTA"},
        {"SORTAID", "SORTAID"},
        {"POREKLOID", "POREKLOID"},
        {"OZNAKA", "OZNAKA"},
        {"PICKING", "PICKING"},
    });
    // A sub-grade's name is PODSORTA.
    setup::declareEditors(this, {{"PODSORTA", "Naziv"}});
}
