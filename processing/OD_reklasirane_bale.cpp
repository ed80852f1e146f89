#include "OD_reklasirane_bale.h"

#include "BaleRules.h"
#include "GridMenu.h"
#include "Interaction.h"
#include "OD_DM.h"
#include "ScreenScaffold.h"
#include "widgets/datagrid.h"

#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Rows read at open; the rest follow while the list is shown.
constexpr int kFirstRows = 200;
} // namespace

TfrmReklasiraneBale::TfrmReklasiraneBale(QWidget *owner)
    : TfmOsnovna_prazna(owner)
{
    setObjectName("frmReklasiraneBale");
    setWindowTitle("Reklasirane bale");
    cdsPregled.setObjectName("cdsPregled");
    defineReclassList(cdsPregled, &DM_OD->SC_OD);
    cdsPregled.setFetchInSlices(kFirstRows);

    ScreenScaffold ui(this);
    auto *main = new QVBoxLayout(this);
    pcGlavni = ui.tabs(main, "pcGlavni", {{&tsPregled, "tsPregled", "     Pregled      "}});
    auto *page = new QVBoxLayout(tsPregled);
    ui.buttonRow(page, {
        {&btnPregled, "btnPregled", "Pregled", {}, [this] { btnPregledClick(); }},
        // The list has no print of its own.
        {&btnStampa, "btnStampa", "Štampaj", {}, {}, ScreenButton::Disabled},
    });

    grdPregled = new widgets::DataGrid(&cdsPregled, "grdPregled", tsPregled);
    grdPregled->addColumn("KOOPERANTID", "Sifra kooperanta");
    grdPregled->addColumn("KOMITENT", "Kooperant");
    grdPregled->addColumn("BARKOD", "Barkod");
    grdPregled->addColumn("KLASA_OLD", "Stara interna klasa");
    grdPregled->addColumn("KLASA_NEW", "Nova interna klasa");
    grdPregled->addColumn("VLAGA", "Vlaga %");
    grdPregled->addColumn("PRASINA", "Prasina %");
    grdPregled->addColumn("VREME", "Vreme reklasa");
    grdPregled->setColumnFormat("VREME", "dd.mm.yyyy hh:nn:ss");
    grdPregled->addFooterSummary("BARKOD", widgets::SummaryKind::Count, "0");
    grdPregled->addGroupSummary("BARKOD", widgets::SummaryKind::Count, "0");
    grdPregled->setReadOnly(true);
    grdPregled->setEmptyText("<Nema podataka>");
    page->addWidget(grdPregled, 1);

    pmExport = new GridMenu(this, "pmExport", {
        PopupItem::subMenu("Exportu1", "Export u", {PopupItem::action("Excel1", "Excel")}),
    });
    pmExport->attach(grdPregled);
    // The handler is attached by item name, so this string has to stay the same as the one given
    // to the action above.
    pmExport->on("Excel1", [this] { Excel1Click(); });
}

TfrmReklasiraneBale::~TfrmReklasiraneBale() = default;

void TfrmReklasiraneBale::btnPregledClick()
{
    try {
        // Closed first so that a second click reads the list anew instead of keeping the rows
        // already open.
        cdsPregled.close();
        cdsPregled.open();
    } catch (const std::exception &e) {
        interaction().information("Greska!! " + dbaccess::errorText(e));
    }
}

void TfrmReklasiraneBale::Excel1Click()
{
    // Only the list in view is written.
    if (pcGlavni->currentWidget() == tsPregled)
        ExportGrid(*grdPregled, int(exporting::Format::Xlsx));
}
