/*
 * Loads the cases of a chosen period into a grid, lets a few of their fields be edited, and saves
 * or deletes through one provider. The period filter calls cxPregledClick, which fills cdsPregled;
 * edits in the grid enable btSnimi, and btSnimiClick turns it off once everything is saved. A
 * delete is a marked row sent through the same save, followed by a reload.
 */
#include "OD_PregledBalaLaboratorija.h"

#include "BatchRules.h"
#include "CaseReviewRules.h"
#include "Confirmation.h"
#include "GridMenu.h"
#include "Interaction.h"
#include "OD_DM.h"
#include "PeriodFilter.h"
#include "ScreenScaffold.h"
#include "fmMessageRed.h"
#include "widgets/datagrid.h"

#include <QDateEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const Confirmation kBrisanje{"Obrada ", "Da li ste sigurni da zelite da OBRISETE balu?"};
const char *const kMoney = "###,###,##0.00";
} // namespace

// The guard gets the address of cdsPregled, which the class declares before it, so the dataset is
// constructed earlier and destroyed later than the guard.
TfrmPregledKutijaDuvana::TfrmPregledKutijaDuvana(QWidget *owner)
    : TfmOsnovna_prazna(owner)
    , m_guard(this, &cdsPregled)
{
    setObjectName("frmPregledKutijaDuvana");
    setWindowTitle("Pregled obradjenih kutija duvana");
    cdsPregled.setObjectName("cdsPregled");
    defineCaseReview(cdsPregled, &DM_OD->SC_OD);
    m_guard.install(dspPregled);

    ScreenScaffold ui(this);
    auto *main = new QVBoxLayout(this);
    period = ui.periodFilter(main, {"cxOdDatuma", "cxDoDatuma", "cxPregled"},
                             [this](const QDate &, const QDate &) { cxPregledClick(); });
    cxOdDatuma = period->odEditor();
    cxDoDatuma = period->doEditor();
    cxPregled = period->pregled();
    ui.addButtons(period, {{&btSnimi, "btSnimi", "Snimi (F3)", Qt::Key_F3, [this] { btSnimiClick(); }}});

    cxGrid1 = new widgets::DataGrid(&cdsPregled, "cxGrid1", this);
    cxGrid1->addColumn("BARKOD", "Barkod");
    cxGrid1->addColumn("CASE_NO", "Case No");
    cxGrid1->addColumn("GRADE", "Grade");
    cxGrid1->addColumn("SAP_BATCH", "SAP Batch No");
    cxGrid1->addColumn("BATCH_NO", "Int. Batch No");
    cxGrid1->addColumn("NETO", "Neto (kg)");
    cxGrid1->addColumn("TARA", "Tara (kg)");
    cxGrid1->addColumn("BRUTO", "Bruto (kg)");
    cxGrid1->addColumn("DATUM", "Datum");
    cxGrid1->addColumn("INT_BARKOD", "Int.barkod");
    cxGrid1->addCheckColumn("BLOKIRAJ", "Blokirana");
    cxGrid1->addLookupColumn("STATUS", "Status", &DM_OD->cdsStatusKutije, "ID", "OPIS");
    cxGrid1->addColumn("CROP", "Berba");
    cxGrid1->addColumn("ORIGIN", "Origin");
    for (const char *f : {"ID", "MOPI", "DEALER", "SIFRA_RADNIKA", "DATE_CHANGE", "RADNIKA_CHANGE",
                          "ID_BLENDA", "IDZG", "IDOZBLENDA", "DELETED"}) {
        cxGrid1->addColumn(f, f);
        cxGrid1->setColumnVisible(f, false);
    }
    // Walks the columns added so far, the hidden ones too, so it has to follow the last addColumn.
    // The change handler below uses the same isReviewedField, so an edit in a column left open
    // here also enables btSnimi.
    for (const widgets::GridColumn &c : cxGrid1->model()->columns())
        cxGrid1->setColumnReadOnly(c.field, !isReviewedField(c.field));
    for (const char *f : {"NETO", "TARA", "BRUTO"}) {
        cxGrid1->setColumnFormat(f, kMoney);
        cxGrid1->addFooterSummary(f, widgets::SummaryKind::Sum, kMoney);
    }
    // Minutes are written nn, as mm is the month.
    cxGrid1->setColumnFormat("DATUM", "dd.mm.yyyy hh:nn:ss");
    cxGrid1->setFooterText("BARKOD", "Bala:");
    cxGrid1->setEmptyText("<Nema podataka>");
    main->addWidget(cxGrid1, 1);

    pmGrid = new GridMenu(this, "pmGrid", {
        PopupItem::action("Obrisi1", "Obrisi"),
        PopupItem::action("Exportuexcel1", "Export u excel"), // an entry without an action
    });
    pmGrid->attach(cxGrid1);
    pmGrid->on("Obrisi1", [this] { Obrisi1Click(); });

    // A close with unblockings or statuses not yet saved asks first.
    watchChanges({&cdsPregled});
    // After a successful save the button waits for the next change of a case.
    cdsPregled.setOnFieldChange([this](dataset::Field &f) {
        if (isReviewedField(f.name()))
            btSnimi->setEnabled(true);
    });
}

TfrmPregledKutijaDuvana::~TfrmPregledKutijaDuvana()
{
    // The handler captures this, so it is taken off while the form is still whole, before its
    // members are destroyed.
    cdsPregled.setOnFieldChange({});
}

void TfrmPregledKutijaDuvana::FormCreate()
{
    // The clock is read once for both ends, so the period is a single day even around midnight.
    const QDate today = processingNow().date();
    period->setPeriod(today, today);
}

void TfrmPregledKutijaDuvana::cxPregledClick()
{
    // Takes the dates from the filter and not from its callback, so that a delete can reload the
    // same period by calling this.
    loadCaseReview(cdsPregled, period->od(), period->doDatuma());
}

void TfrmPregledKutijaDuvana::btSnimiClick()
{
    if (!cdsPregled.isActive())
        return;
    // Zero from SnimiPodatke means that all was saved; any other result keeps the button enabled
    // for another try.
    btSnimi->setEnabled(SnimiPodatke(dspPregled, cdsPregled) != 0);
}

void TfrmPregledKutijaDuvana::Obrisi1Click()
{
    // A refusal ends the delete before the question is asked. One with a popup colour is shown as
    // a coloured message, one without as plain information.
    if (const std::optional<CaseDeleteRefusal> r = caseDeleteRefusal(*this, cdsPregled)) {
        if (r->popup)
            PrikaziPoruku(r->text, *r->popup);
        else
            interaction().information(r->text);
        return;
    }
    if (!kBrisanje.ask())
        return;
    // The row is marked, not removed, and the save is the one btSnimi uses, so unblockings and
    // statuses still waiting are sent along with the delete.
    markCaseDeleted(cdsPregled);
    if (SnimiPodatke(dspPregled, cdsPregled) != 0)
        PrikaziPoruku("Greska!! Bala NIJE obrisana!!", kRefusalColour);
    // Runs after a failed save too, so the list shows what the database holds.
    cxPregledClick();
}
