/*
 * Builds the grade screen over OD_LIST and adds one entry to its grid menu. The constructor
 * declares the query, columns and editors by field name. The menu entry leads to
 * AzurirajPodatkeUObradiClick(), which takes the label fields of the current row and, after a
 * right check and a question, hands them to updateCasesOfGrade() inside a transaction on the data
 * module's connection DM_OD->SC_OD.
 */
#include "OD_setup_grade.h"

#include "GridMenu.h"
#include "Interaction.h"
#include "OD_DM.h"
#include "OD_glavna.h"
#include "Prava.h"
#include "SetupForm.h"
#include "SetupRules.h"

#include <QAction>

using setup::SetupColumn;
using setup::SetupEditor;

TOD_SetupGrade::TOD_SetupGrade(QWidget *owner)
    : TfmOsnovna__Setup(owner)
{
    setObjectName("OD_SetupGrade");
    setWindowTitle("Definisanje klasa duvana - grade");
    // The BATCH column shows the status texts.
    if (!DM_OD->cdsStatusBatcha.isActive())
        DM_OD->cdsStatusBatcha.open();
    cds.setOnNewRecord([](dataset::DataSet &ds) {
        // Worker and time are read for each new row, so a screen left open does not stamp its
        // opening time.
        setup::newGradeRow(ds, setup::currentWorker(), QDateTime::currentDateTime());
    });
    setup::declareList(this, "select * from OD_LIST", "OD_LIST");
    setup::declareGrid(this, {
        {"ID", "Sifra"},
        {"DOZNAKA", "Dod. oznaka"},
        {"OZNAKA", "Oznaka"},
        {"NAZIV", "Naziv"},
        {"SAP_BATCH", "SAP Batch No"},
        {"MO_PI", "MO PI"},
        {"BATCH", "Stampa nalepnice pri statusu", SetupColumn::Status},
        {"STAMPA_BARKODA", "Stampa barkodova 1 i 2 na etiketi", SetupColumn::Check},
        {"BC_GRADE", "Barkod1 Grade "},
        {"BC_PACK_TYPE", "Barkod1 packing type"},
        {"BC_TYPE", "Barkod1 type"},
    }, 50);
    setup::declareEditors(this, {
        {"OZNAKA", "Oznaka"},
        {"NAZIV", "Naziv"},
        {"OPIS", "Opis klase"},
        {"SAP_BATCH", "SAP Batch No"},
        {"MO_PI", "MO PI"},
        {"ID", "Sifra"},
        {"BATCH", "Stampa nalepnice pri statusu", SetupEditor::Status},
        {"DOZNAKA", "Dod. oznaka"},
        {"BC_GRADE", "Grade u barkodu 1"},
        {"BC_PACK_TYPE", "Packing type u barkodu 1"},
        {"BC_TYPE", "Type u barkodu 1"},
        {"STAMPA_BARKODA", "", SetupEditor::Check, "Stampa barkodova 1 i 2 na etiketi"},
    });
    setup::guardBarcodeCodes(cds, {{"BC_GRADE", "Grade u barkodu 1"},
                                   {"BC_PACK_TYPE", "Packing type u barkodu 1"},
                                   {"BC_TYPE", "Type u barkodu 1"}});

    // The menu is looked up by object name, so it has to exist under this form as "pmGrid" by now.
    auto *menu = findChild<GridMenu *>("pmGrid");
    menu->addSeparator();
    AzurirajPodatkeUObradi1 = menu->addAction("Azuriraj podatke u obradi");
    AzurirajPodatkeUObradi1->setObjectName("AzurirajPodatkeUObradi1");
    // The handler is registered under the same name as the action's object name; change both
    // together.
    menu->on("AzurirajPodatkeUObradi1", [this] { AzurirajPodatkeUObradiClick(); });
}

void TOD_SetupGrade::AzurirajPodatkeUObradiClick()
{
    dbaccess::Connection &con = DM_OD->SC_OD;
    if (con.inTransaction())
        return; // someone else's work is under way on the connection
    // Every case of the grade is changed: the screen's change right, before anything is asked.
    if (!requireRight(*this, Right::Update))
        return;
    // Copied before the question, so the update works with the row that was current when the entry
    // was chosen.
    setup::GradeLabel grade;
    if (cds.isActive() && !cds.isEmpty()) {
        grade.doznaka = cds.field("DOZNAKA").asString();
        grade.sapBatch = cds.field("SAP_BATCH").asString();
        grade.moPi = cds.field("MO_PI").asString();
        grade.oznaka = cds.field("OZNAKA").asString();
    }
    try {
        dbaccess::Transaction t(con);
        // The question is asked inside the transaction, which stays open until the operator
        // answers. A refusal skips the update and goes on to commit with nothing changed.
        if (interaction().question(setup::kAzuriranjeCaption, setup::kAzuriranjeText))
            setup::updateCasesOfGrade(con, grade);
        t.commit();
    } catch (const std::exception &e) {
        // The guard has rolled the transaction back.
        interaction().error("Greska: " + dbaccess::errorText(e));
    }
}
