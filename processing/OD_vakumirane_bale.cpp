#include "OD_vakumirane_bale.h"

#include "BaleRules.h"
#include "BatchRules.h"
#include "GridMenu.h"
#include "Interaction.h"
#include "OD_DM.h"
#include "ScreenScaffold.h"
#include "widgets/datagrid.h"

#include <QDateEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Rows read at open; the rest follow while the list is shown.
constexpr int kFirstRows = 200;
} // namespace

TfrmVakumiraneBale::TfrmVakumiraneBale(QWidget *owner)
    : TfmOsnovna_prazna(owner)
{
    setObjectName("frmVakumiraneBale");
    setWindowTitle("Vakumirane bale");
    cdsPregled.setObjectName("cdsPregled");
    defineVacuumList(cdsPregled, &DM_OD->SC_OD);
    cdsPregled.setFetchInSlices(kFirstRows);

    ScreenScaffold ui(this);
    auto *main = new QVBoxLayout(this);
    pcGlavni = ui.tabs(main, "pcGlavni", {{&tsPregled, "tsPregled", "     Pregled      "}});
    auto *page = new QVBoxLayout(tsPregled);
    // The dates handed to the callback are ignored on purpose: btnPregledClick reads them from the
    // filter itself, so it works the same when called directly.
    period = ui.periodFilter(page, {"cxOdDatuma", "cxDoDatuma", "btnPregled"},
                             [this](const QDate &, const QDate &) { btnPregledClick(); });
    // The filter makes these controls; the members just point at them and must not be deleted
    // separately.
    cxOdDatuma = period->odEditor();
    cxDoDatuma = period->doEditor();
    btnPregled = period->pregled();

    grdPregled = new widgets::DataGrid(&cdsPregled, "grdPregled", tsPregled);
    grdPregled->addColumn("BRBARKODA", "Barkod");
    grdPregled->addColumn("INT_KLASA", "Interna klasa");
    grdPregled->addColumn("TEZINA", "Izmerena tezina");
    grdPregled->addColumn("VREME", "Vreme slanja na vakumiranje");
    grdPregled->setColumnFormat("TEZINA", "0.00");
    grdPregled->setColumnFormat("VREME", "dd.mm.yyyy hh:nn:ss");
    grdPregled->addFooterSummary("BRBARKODA", widgets::SummaryKind::Count, "0");
    grdPregled->addFooterSummary("TEZINA", widgets::SummaryKind::Sum, "0.00");
    grdPregled->addGroupSummary("BRBARKODA", widgets::SummaryKind::Count, "0");
    grdPregled->addGroupSummary("TEZINA", widgets::SummaryKind::Sum, "0.00");
    grdPregled->setReadOnly(true);
    grdPregled->setEmptyText("<Nema podataka>");
    page->addWidget(grdPregled, 1);

    pmExport = new GridMenu(this, "pmExport", {
        PopupItem::subMenu("Exportu1", "Export u", {PopupItem::action("Excel1", "Excel")}),
    });
    pmExport->attach(grdPregled);
    pmExport->on("Excel1", [this] { Excel1Click(); });
}

TfrmVakumiraneBale::~TfrmVakumiraneBale() = default;

// Needs the filter made by the constructor. It sets the dates from processingNow() and loads
// nothing; the list waits for btnPregled.
void TfrmVakumiraneBale::FormCreate()
{
    period->setMonthOf(processingNow().date());
}

void TfrmVakumiraneBale::btnPregledClick()
{
    try {
        loadVacuumList(cdsPregled, period->od(), period->doDatuma());
    } catch (const std::exception &e) {
        interaction().information("Greska!! " + dbaccess::errorText(e));
    }
}

void TfrmVakumiraneBale::Excel1Click()
{
    // Only the list in view is written.
    if (pcGlavni->currentWidget() == tsPregled)
        ExportGrid(*grdPregled, int(exporting::Format::Xlsx));
}
