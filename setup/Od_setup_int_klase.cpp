#include "Od_setup_int_klase.h"

#include "OD_DM.h"
#include "SetupForm.h"

TfmSetupInternihKlase::TfmSetupInternihKlase(QWidget *owner)
    : TfmOsnovna__Setup(owner)
{
    setObjectName("fmSetupInternihKlase");
    setWindowTitle("Definisanje internih klasa");
    // The classes of the type valid for processing, as the shared list of internal classes holds them;
    // without such a type the list stays empty.
    dataset::DataSet &aktivna = DM_OD->qAktivnaSorta;
    dbaccess::Value sorta(-1);
    if (aktivna.isActive() && !aktivna.isEmpty()) {
        aktivna.first();
        sorta = aktivna.field("SORTAID").value();
    }
    cds.setParam("sorta", sorta);
    setup::declareList(this, "select * from TSISTEMMAGACIN where SORTAID = :sorta order by OZNAKA",
                       "TSISTEMMAGACIN");
    setup::declareGrid(this, {
        {"MAGACINID", "MAGACINID"},
        {"OZNAKA", "OZNAKA"},
        {"CEOOPIS", "CEOOPIS"},
    });
    // An internal class is named by its mark.
    setup::declareEditors(this, {{"OZNAKA", "Naziv"}});
}
