/*
 * Declares the sampling-place screen through the shared set-up helpers; it installs no new-record
 * handler of its own, and the key has an editor on the tab.
 */
#include "OD_setup_mesta_uzorkovanja.h"

#include "SetupForm.h"

using setup::SetupEditor;

TOD_SetupMestaUzorkovanja::TOD_SetupMestaUzorkovanja(QWidget *owner)
    : TfmOsnovna__Setup(owner)
{
    setObjectName("OD_SetupMestaUzorkovanja");
    setWindowTitle("Definisanje mesta uzorkovanja");
    setup::declareList(this, "select * from OD_M_UZORKA", "OD_M_UZORKA");
    // These two fields have neither a column nor an editor here, and are locked once the list is
    // open.
    cds.field("SIFRA_RADNIKA").setReadOnly(true);
    cds.field("VREME").setReadOnly(true);
    setup::declareGrid(this, {
        {"ID", "Sifra"},
        {"NAZIV", "Opis mesta uzorkovanja"},
        {"IDMASINE", "Sifra masine"},
        {"IDODELJENJA", "Sifra odeljenja"},
    });
    setup::declareEditors(this, {
        {"ID", "Sifra . . . . . ."},
        {"NAZIV", "Opis mesta uzorkovanja"},
        {"IDMASINE", "Sifra masine"},
        {"IDODELJENJA", "Sifra odeljenja", SetupEditor::Number},
    });
}
