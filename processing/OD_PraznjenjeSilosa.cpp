/*
 * Lists the batches read by defineSiloBatches in a grid where one tick per row can be set, and
 * moves the ticked ones to their next status. FormCreate fills the list. The click handler checks
 * the right, asks, lets moveTickedBatches change the rows, saves them through the provider and
 * loads the list again. The grid and the move share cdsAktivniBatchevi, so a tick reaches the move
 * without being copied.
 */
#include "OD_PraznjenjeSilosa.h"

#include "Confirmation.h"
#include "Interaction.h"
#include "OD_DM.h"
#include "Prava.h"
#include "ScreenScaffold.h"
#include "SiloRules.h"
#include "fmMessageRed.h"
#include "widgets/datagrid.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const Confirmation kZavrsetak{"Zavrsetak ", "Da li ste sigurni da zelite da promenite statuse batch-eva? "};
} // namespace

TfmPraznjenjeSilosa::TfmPraznjenjeSilosa(QWidget *owner)
    : TfmOsnovna_prazna(owner)
{
    setObjectName("fmPraznjenjeSilosa");
    setWindowTitle("Praznjenje silosa");
    cdsAktivniBatchevi.setObjectName("cdsAktivniBatchevi");
    defineSiloBatches(cdsAktivniBatchevi, &DM_OD->SC_OD);
    // Ticks not followed by "Početak pakovanja" go with the dialog: the list is not watched.

    auto *main = new QVBoxLayout(this);
    cxGrid1 = new widgets::DataGrid(&cdsAktivniBatchevi, "cxGrid1", this);
    cxGrid1->addColumn("BROJ_BATCHA", "Broj batch-a");
    cxGrid1->addColumn("OPIS_BLENDA", "Blend");
    cxGrid1->addColumn("UKUPNO_BALA", "Ukup. bala");
    cxGrid1->addColumn("OPIS_STATUSA", "Status");
    cxGrid1->addCheckColumn("AKTIVAN", "Akt.");
    // Leaves AKTIVAN as the one column the operator can change.
    for (const char *f : {"BROJ_BATCHA", "OPIS_BLENDA", "UKUPNO_BALA", "OPIS_STATUSA"})
        cxGrid1->setColumnReadOnly(f, true);
    cxGrid1->setEmptyText("<Nema podataka>");
    main->addWidget(cxGrid1, 1);

    ScreenScaffold ui(this);
    QWidget *buttons = ui.buttonRow(main, {
        {&cxSledecaBala, "cxSledecaBala", "Početak pakovanja", {}, [this] { cxSledecaBalaClick(); }},
        {&cxButton1,     "cxButton1",     "Zatvori",           {}, [this] { reject(); }},
    }, ScreenScaffold::Spread);
    static_cast<QBoxLayout *>(buttons->layout())->insertStretch(0, 1);
    resize(560, 380);
}

TfmPraznjenjeSilosa::~TfmPraznjenjeSilosa() = default;

void TfmPraznjenjeSilosa::FormCreate()
{
    try {
        loadList();
    } catch (const std::exception &e) {
        interaction().error(dbaccess::errorText(e));
    }
}

void TfmPraznjenjeSilosa::loadList()
{
    // A dataset already open is closed first, so that open reads the rows again. Errors go up to
    // the caller, as both callers have their own catch.
    cdsAktivniBatchevi.close();
    cdsAktivniBatchevi.open();
}

void TfmPraznjenjeSilosa::cxSledecaBalaClick()
{
    // The right comes before the question, so a user without it is not asked. Either refusal
    // leaves the ticks as they are.
    if (!requireRight(*this, Right::Update))
        return;
    if (!kZavrsetak.ask())
        return;
    dataset::DataSet &list = cdsAktivniBatchevi;
    try {
        // The list is closed when its first load failed; the click then moves nothing and just
        // tries to load again.
        if (list.isActive()) {
            moveTickedBatches(list);
            // Saves the ticks as well; a failed save is told by the save routine and the reload
            // below drops what it kept, so no status moves.
            SnimiPodatke(dspAktivniBatchevi, list);
        }
        loadList();
    } catch (const std::exception &e) {
        // A row still being edited is cancelled first, then the changes already posted, so a move
        // that broke off halfway leaves no changed status waiting for the next save.
        if (list.isEditing())
            list.cancel();
        list.cancelUpdates();
        PrikaziPoruku("Greska prilikom promene statusa BATCH-a: " + dbaccess::errorText(e), kRefusalColour);
    }
}
