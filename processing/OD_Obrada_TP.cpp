/*
 * Takes bales into processing one by one. Enter in the barcode box asks tpBaleTaken first, then
 * either moves to the class box or goes straight to weighAndWrite, which gets the weight, appends
 * a row to cds and saves it. Enter in the class box ends in weighAndWrite too, and that method
 * reads the barcode from its box again, so the box has to keep its text until the row is written.
 * The second tab works apart from this on cdsPregled, loaded for the chosen period. Database
 * errors caught in the handlers are shown in the refusal colour.
 */
#include "OD_Obrada_TP.h"

#include "BatchRules.h"
#include "GridMenu.h"
#include "Interaction.h"
#include "OD_DM.h"
#include "Prava.h"
#include "savecore/scannedcode.h"
#include "ScreenScaffold.h"
#include "TpIntakeRules.h"
#include "fmMessageRed.h"
#include "widgets/datagrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QValidator>
#include <QVBoxLayout>

using widgets::SummaryKind;

namespace {
// Whatever is typed or scanned into the class editor stands in upper case.
class UpperCase : public QValidator
{
public:
    using QValidator::QValidator;
    // The input is changed in place and the result is Acceptable for every text, so nothing typed
    // is refused and an empty class passes: "ab1" becomes "AB1".
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

// True when a settings row exists and its EXT_MR_TEZINE is 1; with no row the answer is false and
// the scale is read. The settings are opened on first use, which can throw, so the call belongs
// inside the caller's try block.
bool externalWeights()
{
    dataset::DataSet &s = DM_OD->cdsSystemOD;
    if (!s.isActive())
        s.open();
    return !s.isEmpty() && s.field("EXT_MR_TEZINE").asInt() == 1;
}
} // namespace

TfmPrijemBalaUObradu_TP::TfmPrijemBalaUObradu_TP(QWidget *owner)
    : TfmOsnovna_prazna(owner)
    , m_con(&DM_OD->SC_OD)
{
    setObjectName("fmPrijemBalaUObradu_TP");
    setWindowTitle("Prijem bala u obradu");
    cds.setObjectName("cds");
    defineTpRows(cds, m_con);
    cdsPregled.setObjectName("cdsPregled");
    defineTpOverview(cdsPregled, m_con);
    cdsPregled.setFetchInSlices(dataset::DataSet::kGridFirstRows);

    ScreenScaffold ui(this);
    auto *main = new QVBoxLayout(this);
    pcGlavni = ui.tabs(main, "pcGlavni", {
        {&tsUnos,    "tsUnos",    "     Unos bala      "},
        {&tsPregled, "tsPregled", "     Pregled obradjenih bala     "},
    });

    auto *unos = new QVBoxLayout(tsUnos);
    auto *strip = new QHBoxLayout;
    unos->addLayout(strip);
    auto *lblBarkod = new QLabel("Bar code", tsUnos);
    lblBarkod->setObjectName("lblBarkod");
    cxBarkod = new QLineEdit(tsUnos);
    cxBarkod->setObjectName("cxBarkod");
    cxBarkod->setMaxLength(30);
    lblBarkod->setBuddy(cxBarkod);
    cbInterneKlase = new QCheckBox("Unos internih klasa", tsUnos);
    cbInterneKlase->setObjectName("cbInterneKlase");
    lblIntKlasa = new QLabel("Int.klasa", tsUnos);
    lblIntKlasa->setObjectName("lblIntKlasa");
    cxIntKlasa = new QLineEdit(tsUnos);
    cxIntKlasa->setObjectName("cxIntKlasa");
    cxIntKlasa->setMaxLength(30);
    // A line edit does not own its validator; making the box its parent deletes the two together.
    cxIntKlasa->setValidator(new UpperCase(cxIntKlasa));
    lblIntKlasa->setBuddy(cxIntKlasa);
    // Starts from the box's own font, so only size and weight differ from the rest of the screen.
    QFont big = cxBarkod->font();
    big.setPointSize(16);
    big.setBold(true);
    for (QWidget *w : {static_cast<QWidget *>(lblBarkod), static_cast<QWidget *>(cxBarkod),
                       static_cast<QWidget *>(lblIntKlasa), static_cast<QWidget *>(cxIntKlasa)})
        w->setFont(big);
    strip->addWidget(lblBarkod);
    strip->addWidget(cxBarkod, 2);
    strip->addWidget(cbInterneKlase);
    strip->addWidget(lblIntKlasa);
    strip->addWidget(cxIntKlasa, 1);
    // The tick box starts unticked and toggled fires only on a change, so the first hidden state
    // has to be set by hand.
    lblIntKlasa->hide();
    cxIntKlasa->hide();
    connect(cbInterneKlase, &QCheckBox::toggled, this, [this] { cbInterneKlasePropertiesChange(); });

    cxGrid1 = new widgets::DataGrid(&cds, "cxGrid1", tsUnos);
    cxGrid1->addColumn("BARKOD", "Barkod");
    cxGrid1->addColumn("INT_KLASA", "Int. klasa");
    cxGrid1->addColumn("TEZINA", "Tezina");
    cxGrid1->addColumn("VREME", "Vreme");
    cxGrid1->addColumn("DEALER", "Dealer");
    cxGrid1->setColumnFormat("TEZINA", "###,###,##0.00");
    cxGrid1->setColumnFormat("VREME", "dd.mm.yyyy hh:nn:ss");
    cxGrid1->addFooterSummary("BARKOD", SummaryKind::Count, "0");
    cxGrid1->addFooterSummary("TEZINA", SummaryKind::Sum, "###,###,##0.00");
    cxGrid1->setReadOnly(true);
    cxGrid1->setEmptyText("<Nema podataka>");
    unos->addWidget(cxGrid1, 1);

    auto *pregled = new QVBoxLayout(tsPregled);
    // The filter builds the two date editors and the button; the members below are fetched from it
    // and stay null until this call is done.
    period = ui.periodFilter(pregled, {"cxOdDatuma", "cxDoDatuma", "cxButton1"},
                             [this](const QDate &, const QDate &) { cxButton1Click(); });
    cxOdDatuma = period->odEditor();
    cxDoDatuma = period->doEditor();
    cxButton1 = period->pregled();
    // Kept for the layout of the plant's screens: this screen prints nothing.
    ui.addButtons(period, {{&cxButton2, "cxButton2", "Štampaj", {}, {}, ScreenButton::Hidden}});
    cxButton2->setEnabled(false);

    cxGrid2 = new widgets::DataGrid(&cdsPregled, "cxGrid2", tsPregled);
    cxGrid2->addColumn("BARKOD", "Barkod");
    cxGrid2->addColumn("INT_KLASA", "Int. klasa");
    cxGrid2->addColumn("TEZINA", "Tezina");
    cxGrid2->addColumn("VREME", "Datum i vreme obrade");
    cxGrid2->addColumn("DEALER", "Dealer");
    cxGrid2->setColumnFormat("TEZINA", "###,###,##0.00");
    cxGrid2->setColumnFormat("VREME", "dd.mm.yyyy hh:nn:ss");
    cxGrid2->addFooterSummary("BARKOD", SummaryKind::Count, "0");
    cxGrid2->addFooterSummary("TEZINA", SummaryKind::Sum, "###,###,##0.00");
    cxGrid2->setReadOnly(true);
    cxGrid2->setEmptyText("<Nema podataka>");
    pregled->addWidget(cxGrid2, 1);

    pmPregled = new GridMenu(this, "pmPregled", {PopupItem::action("Export1", "Export u excel")});
    pmPregled->attach(cxGrid2);
    pmPregled->on("Export1", [this] { Export1Click(); });

    // A scanner that ends its code with Enter runs the intake without a hand on the mouse.
    ui.enterOrder({
        {cxBarkod, [this] { cxBarkodKeyPress(); }},
        {cxIntKlasa, [this] { cxIntKlasaKeyPress(); }},
    });
}

TfmPrijemBalaUObradu_TP::~TfmPrijemBalaUObradu_TP() = default;

// A failed open of the intake rows is shown and not passed on, so the form still comes up and its
// overview tab can be used.
void TfmPrijemBalaUObradu_TP::FormCreate()
{
    period->setMonthOf(processingNow().date());
    try {
        cds.open();
    } catch (const std::exception &e) {
        PrikaziPoruku(dbaccess::errorText(e), kRefusalColour);
    }
}

void TfmPrijemBalaUObradu_TP::showEvent(QShowEvent *e)
{
    // The base class goes first, so the barcode box has the last word on the focus each time the
    // form is shown.
    TfmOsnovna_prazna::showEvent(e);
    cxBarkod->setFocus(Qt::OtherFocusReason);
}

void TfmPrijemBalaUObradu_TP::focusBarkod()
{
    // The window is activated below only when the form is visible and no modal dialog is open, so
    // it does not pull the keys away from a dialog still waiting for an answer.
    cxBarkod->clear();
    // The pop-up or the scale's window that has just closed may leave no window active: the
    // scanner's next keys must still land here.
    if (isVisible() && !isActiveWindow() && !QApplication::activeModalWidget())
        activateWindow();
    cxBarkod->setFocus(Qt::OtherFocusReason);
}

void TfmPrijemBalaUObradu_TP::cxBarkodKeyPress()
{
    const QString barkod = scannedCode(cxBarkod->text());
    try {
        // Asked before the class and the weight, so a bale already taken never gets as far as the
        // scale.
        if (tpBaleTaken(*m_con, cds, barkod)) {
            PrikaziPoruku(tpBaleTakenText(barkod), kRefusalColour);
            focusBarkod();
            return;
        }
    } catch (const std::exception &e) {
        // Unlike a refused bale, a failed check leaves the barcode in its box, and Enter can
        // repeat it.
        PrikaziPoruku(dbaccess::errorText(e), kRefusalColour);
        return;
    }
    if (cbInterneKlase->isChecked()) {
        // The barcode waits in its box while the class is typed; cxIntKlasaKeyPress carries on
        // from there.
        cxIntKlasa->setFocus(Qt::OtherFocusReason);
        return;
    }
    weighAndWrite();
}

void TfmPrijemBalaUObradu_TP::cxIntKlasaKeyPress()
{
    // The class is cleared only after this call, because the new row takes it from the box. It is
    // cleared whatever the outcome, so after an exception the barcode still stands but the class
    // must be typed again.
    weighAndWrite();
    cxIntKlasa->clear();
}

void TfmPrijemBalaUObradu_TP::cbInterneKlasePropertiesChange()
{
    const bool on = cbInterneKlase->isChecked();
    lblIntKlasa->setVisible(on);
    cxIntKlasa->setVisible(on);
}

void TfmPrijemBalaUObradu_TP::weighAndWrite()
{
    // The barcode is what stands in its box now, after a class was typed too.
    const QString barkod = scannedCode(cxBarkod->text());
    // Each bale is a new row of the intake: the add right, before the scale is read.
    if (!requireRight(*this, Right::Insert)) {
        focusBarkod();
        return;
    }
    try {
        // The one call that holds the screen: the scale's reading window (-1 after a port error).
        const bool external = externalWeights();
        // With EXT_MR_TEZINE at 1 the scale is not read and w is 0.0. The flag goes along to
        // tpUnreadWeightRefusal, so that this 0.0 can be told from a 0.0 the scale gave.
        const double w = external ? 0.0 : ProcitajTezinu();
        if (const std::optional<QString> r = tpUnreadWeightRefusal(external, w)) {
            PrikaziPoruku(*r, kRefusalColour);
            focusBarkod();
            return;
        }
        // The time is taken here, after the scale's window has closed, so waiting at the scale
        // does not make the row's time too early.
        appendTpRow(cds, *m_con, barkod, w, cxIntKlasa->text(), processingNow());
        // A failed save keeps the row pending: the next save sends it again.
        if (SnimiPodatke(dsp, cds) != 0)
            PrikaziPoruku(tpSaveFailedText(barkod), kRefusalColour);
        // Also reached after a failed save: the pending row holds the barcode by then, and the box
        // is free for the next bale.
        focusBarkod();
    } catch (const std::exception &e) {
        // The barcode is kept here, without focusBarkod, so that Enter can try the same bale
        // again.
        PrikaziPoruku(dbaccess::errorText(e), kRefusalColour);
        cxBarkod->setFocus(Qt::OtherFocusReason);
    }
}

void TfmPrijemBalaUObradu_TP::cxButton1Click()
{
    // The dates come from the filter itself and not from its callback's arguments, so the method
    // can also be called directly.
    try {
        loadTpOverview(cdsPregled, period->od(), period->doDatuma());
    } catch (const std::exception &e) {
        PrikaziPoruku(dbaccess::errorText(e), kRefusalColour);
    }
}

void TfmPrijemBalaUObradu_TP::Export1Click()
{
    ExportGrid(*cxGrid2, int(exporting::Format::Xlsx));
}
