/*
 * Runs the packing screen: one page edits a case and prints its label or sticker, the other lists
 * the cases of a period for reprinting, correcting and deleting. A new case is appended to
 * cdsObrada and filled by its new-record handler; printing first saves and books it, then loads
 * the print row by the case's ID, then starts the next case. m_korekcija marks a case opened from
 * the list, after whose print no new case is started. The constructor only defines the data sets
 * and builds the pages; FormCreate has to open the lookup sets before the editors have lists to
 * choose from.
 */
#include "OD_ObradaDuvanaPressa2.h"

#include "Confirmation.h"
#include "GridMenu.h"
#include "Interaction.h"
#include "OD_DM.h"
#include "OD_PraznjenjeSilosa.h"
#include "PrintReport.h"
#include "Prava.h"
#include "ScreenScaffold.h"
#include "reports/datasetsource.h"
#include "reports/report.h"
#include "widgets/datagrid.h"
#include "widgets/dbeditors.h"

#include <QApplication>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using dataset::DataSet;
using dbaccess::Value;

namespace {
const Confirmation kBrisanje{"Obrada ", "Da li ste sigurni da zelite da OBRISETE balu?"};
const Confirmation kUpdateBarkodova{"", "Koriscenje ove funkcije moze dovesti do gubitka podataka ili "
                                        "promene podataka !!!\nDa li ste SIGURNI da zelite da nastavite?"};
const QColor kPalePink(255, 221, 255);
const QColor kLightGrey(224, 224, 224);

// Tells whether the current row can be read. The callers ask it before they take the ID of a case,
// and pass a null value on when there is none.
bool hasRow(const DataSet &ds)
{
    return ds.isActive() && ds.currentRow() >= 0;
}
} // namespace

// The rules and the receipt are handed this screen's data sets at once, while the sets get their
// definitions only in the body. Nothing may be loaded through them before that.
TODObradaPressa2::TODObradaPressa2(QWidget *owner)
    : TfmOsnovna_prazna(owner),
      m_con(&DM_OD->SC_OD),
      m_rules(DM_OD->SC_OD, cdsList, cdsEtikete, &DM_OD->cdsSystemOD, tellUser),
      m_receipt(DM_OD->SC_OD, cdsPrijemnica, dspPrijemnica, cdsPrijemnicaStavke, dspPrijemnicaStavke,
                cdsBala, dspBala, tellUser)
{
    setObjectName("ODObradaPressa2");
    setWindowTitle("Obrada duvana  - RS2");
    setWindowState(Qt::WindowMaximized);
    // No list is watched: closing drops what was not saved, the case started after the last print too.

    cdsObrada.setObjectName("cdsObrada");
    defineCaseRecord(cdsObrada, m_con);
    m_rules.attach(cdsObrada);
    // Runs inside the append of btNoviDocClick. An error while filling is told here and not passed
    // on to the caller.
    cdsObrada.setOnNewRecord([this](DataSet &ds) {
        try {
            m_rules.fillNewCase(ds, processingNow(), radnik());
        } catch (const std::exception &e) {
            interaction().popup("Greska!! " + dbaccess::errorText(e), kRefusalColour);
        }
    });
    defineGradeList(cdsList, m_con);
    defineLabelSetup(cdsEtikete, m_con);
    defineCaseList(cdsPregled, m_con);
    // The guard is put on the list's provider, so what Obrisi1Click writes through dspPregled
    // passes it too.
    m_listGuard.install(dspPregled);
    definePrintRow(cdsStampa, m_con, &cdsEtikete);
    defineReceiptHeader(cdsPrijemnica, m_con);
    defineReceiptLines(cdsPrijemnicaStavke, m_con);
    defineItemRow(cdsBala, m_con);
    cdsDokumenti.setConnection(m_con);
    cdsDokumenti.setSql("select * from TBLDOKUMENTI where TIP between 0 and 9");
    cdsMagacin.setConnection(m_con);
    cdsMagacin.setSql("select * from TBLMAGACIN where ROBNO = 1");

    ScreenScaffold ui(this);
    auto *main = new QVBoxLayout(this);
    // ui.tabs sets both page pointers, so it has to run before the two build methods. The order
    // matters as well: btStampajClick and Izmeni1Click take index 0 to be the entry page.
    QWidget *tsEtiketa = nullptr;
    QWidget *tsPregled = nullptr;
    pcGlavni = ui.tabs(main, "pcGlavni", {
        {&tsEtiketa, "tsEtiketa", "     Etiketa     "},
        {&tsPregled, "tsPregled", "     Pregled etiketa     "},
    });
    buildEtiketa(tsEtiketa);
    buildPregled(tsPregled);
}

TODObradaPressa2::~TODObradaPressa2() = default;

// Builds the entry page. The case editors write to cdsObrada and those of the receipt panel to
// cdsPrijemnica, so the two are posted separately.
void TODObradaPressa2::buildEtiketa(QWidget *page)
{
    using namespace widgets;
    ScreenScaffold ui(this);
    auto *v = new QVBoxLayout(page);
    DataSet *c = &cdsObrada;

    auto *top = new QHBoxLayout;
    v->addLayout(top);
    cxDBLookupComboBox1
        = new DbLookupCombo(c, "SAP_BATCH", &cdsList, "SAP_BATCH", "NAZIV", "cxDBLookupComboBox1");
    cxDBLookupComboBox1->setListFields({"SAP_BATCH", "NAZIV"});
    cxDBLookupComboBox1->setMinimumWidth(260);
    top->addWidget(cxDBLookupComboBox1);
    // A chosen grade goes into the cache at once.
    const auto postCase = ScreenScaffold::guarded([this] {
        if (cdsObrada.isActive() && cdsObrada.isEditing())
            cdsObrada.post();
    });
    // `activated` comes only from a choice of the user. A grade set by code, as when a case is
    // loaded, does not post the case.
    connect(cxDBLookupComboBox1, qOverload<int>(&QComboBox::activated), this, postCase);
    auto *batchLabel = new QLabel("BATCH", page);
    top->addWidget(batchLabel);
    cxDBTextEdit1 = new DbEdit(c, "BATCH_NO", "cxDBTextEdit1");
    batchLabel->setBuddy(cxDBTextEdit1);
    top->addWidget(cxDBTextEdit1);
    cxSledecaBala = ui.button(page, {&cxSledecaBala, "cxSledecaBala", "Početak pakovanja", {},
                                     [this] { cxSledecaBalaClick(); }});
    top->addWidget(cxSledecaBala);
    top->addStretch(1);

    auto *cols = new QHBoxLayout;
    v->addLayout(cols);
    auto *left = new QFormLayout;
    auto *right = new QFormLayout;
    cols->addLayout(left, 1);
    cols->addLayout(right, 1);
    FormRows l(left), r(right);
    cxDealer = l.add("Dealer", new DbEdit(c, "DEALER", "cxDealer"));
    cxOrigin = l.add("Origin", new DbEdit(c, "ORIGIN", "cxOrigin"));
    cxCrop = l.add("Crop", new DbNumberEdit(c, "CROP", "cxCrop"));
    cxGrade = l.add("Grade", new DbEdit(c, "GRADE", "cxGrade"));
    cxMopi = l.add("MoPI No.", new DbEdit(c, "MOPI", "cxMopi"));
    cxCaseNo = l.add("Case No.", new DbNumberEdit(c, "CASE_NO", "cxCaseNo"));
    cxDate = l.add("Packing date", new DbDateEdit(c, "DATUM_ETIKETE", "cxDate"));
    cxDBDateEdit1 = r.add("Datum obrade", new DbDateEdit(c, "DATUM_OBRADE", "cxDBDateEdit1"));
    cxBatchNo = r.add("Batch No.", new DbEdit(c, "SAP_BATCH", "cxBatchNo"));
    cxGross = r.add("Gross kg", new DbNumberEdit(c, "BRUTO", "cxGross"));
    cxTare = r.add("Tare kg", new DbNumberEdit(c, "TARA", "cxTare"));
    cxNeto = r.add("Net kg", new DbNumberEdit(c, "NETO", "cxNeto"));
    cxBarcode = r.add("Barcode", new DbNumberEdit(c, "BARKOD", "cxBarcode"));
    for (DbNumberEdit *w : {cxGross, cxTare, cxNeto})
        w->setDisplayFormat("0.00");

    // F4 is also the key of btStampaj2 on the list page, which is why btStampajClick looks at the
    // current page. The save button starts hidden and is shown by Izmeni1Click.
    ui.buttonRow(v, {
        {&btStampaj,  "btStampaj",  "Štampa GP ",       Qt::Key_F4, [this] { btStampajClick(); }},
        {&btSnimi,    "btSnimi",    "Snimi (F3)",       Qt::Key_F3, [this] { btSnimiClick(); },
         ScreenButton::Hidden},
        {&btNoviDoc,  "btNoviDoc",  "Nov nalog (F2)",   Qt::Key_F2, [this] { btNoviDocClick(); }},
        {&cxStampaGP, "cxStampaGP", "Štampa int etik.", {},         [this] { cxStampaGPClick(); }},
    });
    // There is no case to save yet; btNoviDocClick and Izmeni1Click switch the button on once one
    // is open.
    btSnimi->setEnabled(false);
    ui.enterOrder({cxCaseNo, cxDate, cxGross, cxTare, cxNeto, btStampaj});

    // The receipt panel, collapsed until the operator opens it.
    cxPrijemnicaToggle = new QToolButton(page);
    cxPrijemnicaToggle->setObjectName("cxPrijemnicaToggle");
    cxPrijemnicaToggle->setText("Prijemnica");
    cxPrijemnicaToggle->setCheckable(true);
    cxPrijemnicaToggle->setArrowType(Qt::RightArrow);
    cxPrijemnicaToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A click on the toggle leaves the focus in the editor being typed in.
    cxPrijemnicaToggle->setFocusPolicy(Qt::NoFocus);
    v->addWidget(cxPrijemnicaToggle);
    pnlPrijemnica = new QWidget(page);
    pnlPrijemnica->setObjectName("pnlPrijemnica");
    auto *receipt = new QFormLayout(pnlPrijemnica);
    FormRows p(receipt);
    DataSet *h = &cdsPrijemnica;
    cxPrijemniMagacin = p.add("Prijemni magacin",
        new DbLookupCombo(h, "SIFRA_MAGACINA", &cdsMagacin, "SIFRA_MAGACINA", "MAGACIN",
                          "cxPrijemniMagacin"));
    cxPrijemniMagacin->setListFields({"SIFRA_MAGACINA", "MAGACIN"});
    cxDokument = p.add("Dokument",
        new DbLookupCombo(h, "SIFRA_DOKUMENTA", &cdsDokumenti, "SIFRA_DOKUMENTA", "DOKUMENT", "cxDokument"));
    cxDokument->setListFields({"SIFRA_DOKUMENTA", "DOKUMENT"});
    cxBrojDokumenta = p.add("Broj dokumenta", new DbNumberEdit(h, "BROJ", "cxBrojDokumenta"));
    cxNapomena = p.add("Napomena", new DbEdit(h, "OPIS", "cxNapomena"));
    cxDatumDPO = p.add("Datum DPO", new DbDateEdit(h, "DATUMDPO", "cxDatumDPO"));
    v->addWidget(pnlPrijemnica);
    // `toggled` is emitted only on a change, so the first state is set by hand and must match the
    // unchecked button and its right arrow.
    pnlPrijemnica->setVisible(false);
    connect(cxPrijemnicaToggle, &QToolButton::toggled, this, [this](bool open) {
        pnlPrijemnica->setVisible(open);
        cxPrijemnicaToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });
    // The two choices and the date post the header at once (and so save it).
    connect(&cdsPrijemnica, &DataSet::fieldChanged, this, [this](const QString &name) {
        // The number and the note are left out, so typing in them does not post the header by
        // itself.
        if (name != "SIFRA_MAGACINA" && name != "SIFRA_DOKUMENTA" && name != "DATUMDPO")
            return;
        // The post waits until the change now being reported has been handled, instead of running
        // inside the data set's own signal. By then the header may have been closed or posted
        // already, hence the second check. With `this` as context the call is dropped when the
        // screen is gone.
        QTimer::singleShot(0, this, ScreenScaffold::guarded([this] {
            if (cdsPrijemnica.isActive() && cdsPrijemnica.isEditing())
                cdsPrijemnica.post();
        }));
    });
    v->addStretch(1);
}

// Builds the list page. The grid is read-only, so rows are changed only through the menu actions
// below.
void TODObradaPressa2::buildPregled(QWidget *page)
{
    ScreenScaffold ui(this);
    auto *v = new QVBoxLayout(page);
    // The dates handed to the callback are ignored, because cxPregledClick reads them from the
    // period itself and is also called without them after a delete.
    period = ui.periodFilter(v, {"cxOdDatuma", "cxDoDatuma", "cxPregled"},
                             [this](const QDate &, const QDate &) { cxPregledClick(); });
    cxOdDatuma = period->odEditor();
    cxDoDatuma = period->doEditor();
    cxPregled = period->pregled();
    // The two menus differ only in the flag: false prints labels through printLabel, true prints
    // stickers through printSticker.
    auto *menuGP = new QMenu(this);
    menuGP->addAction("Stampaj etikete za celu listu", this,
                      ScreenScaffold::guarded([this] { StampajCeluListu(false); }))
        ->setObjectName("StampajCeluListu1");
    auto *menuInt = new QMenu(this);
    menuInt->addAction("Stampaj etikete za celu listu", this,
                       ScreenScaffold::guarded([this] { StampajCeluListu(true); }))
        ->setObjectName("StampajCeluListu2");
    ui.addDropDown(period, {&btStampaj2, "btStampaj2", "Štampaj (F4)", Qt::Key_F4, menuGP,
                            [this] { btStampaj2Click(); }});
    ui.addDropDown(period, {&cxStampaGP2, "cxStampaGP2", "Štampa GP", {}, menuInt,
                            [this] { cxStampaGP2Click(); }});
    auto *kopijeLabel = new QLabel("Broj stampanih kopija:", period);
    // printLabel reads this field for labels printed from the entry page too. Stickers do not use
    // it.
    edtKopija = new QLineEdit("2", period);
    edtKopija->setObjectName("edtKopija");
    edtKopija->setMaximumWidth(60);
    kopijeLabel->setBuddy(edtKopija);
    period->row()->addWidget(kopijeLabel);
    period->row()->addWidget(edtKopija);

    cxGrid1 = new widgets::DataGrid(&cdsPregled, "cxGrid1", page);
    const struct { const char *field; const char *caption; } columns[] = {
        {"BARKOD", "Barkod"}, {"CASE_NO", "Case No"}, {"GRADE", "Grade"}, {"SAP_BATCH", "SAP Batch No"},
        {"BATCH_NO", "Int. Batch No"}, {"NETO", "Neto (kg)"}, {"TARA", "Tara (kg)"},
        {"BRUTO", "Bruto (kg)"}, {"DATUM", "Stvarni datum obrade"}, {"DATUM_ETIKETE", "Datum na etiketi"},
        {"DATUM_OBRADE", "Datum obrade za izvestaj"}, {"INT_BARKOD", "Int.barkod"},
    };
    for (const auto &col : columns)
        cxGrid1->addColumn(col.field, col.caption);
    cxGrid1->addCheckColumn("BLOKIRAJ", "Blokirana");
    cxGrid1->addColumn("STATUS_OPIS", "Status");
    cxGrid1->addColumn("CROP", "Berba");
    cxGrid1->addColumn("ORIGIN", "Origin");
    for (const char *hidden : {"ID", "MOPI", "DEALER", "SIFRA_RADNIKA", "DATE_CHANGE", "RADNIKA_CHANGE",
                               "ID_BLENDA", "IDZG", "IDOZBLENDA", "DELETED"}) {
        cxGrid1->addColumn(hidden, hidden);
        cxGrid1->setColumnVisible(hidden, false);
    }
    for (const char *w : {"NETO", "TARA", "BRUTO"})
        cxGrid1->setColumnFormat(w, "0.00");
    // The colour depends on the column alone, the row number is ignored. An invalid QColor stands
    // for no colour of its own.
    cxGrid1->setCellColor([](int, const QString &field) {
        if (field == "BARKOD" || field == "DATUM_ETIKETE")
            return kPalePink;
        if (field == "DATUM_OBRADE")
            return kNoticeColour;
        if (field == "DATUM")
            return kLightGrey;
        return QColor();
    });
    cxGrid1->setReadOnly(true);
    cxGrid1->setEmptyText("<Nema podataka>");
    v->addWidget(cxGrid1, 1);

    // The first argument of an action is the name under which `on` finds it below, so both places
    // have to be changed together. The export entry gets no handler here.
    pmPregled = new GridMenu(this, "pmPregled", {
        PopupItem::action("Izmeni1", "Izmeni"),
        PopupItem::action("Obrisi1", "Obrisi"),
        PopupItem::exportAs("Exportuexcel1", "Export u excel", exporting::Format::Xlsx),
        PopupItem::action("UpdateVremenaObrade1", "Update vremena obrade"),
        PopupItem::action("UpdateBarkodova1", "Update barkodova"),
    });
    pmPregled->attach(cxGrid1);
    pmPregled->on("Izmeni1", [this] { Izmeni1Click(); });
    pmPregled->on("Obrisi1", [this] { Obrisi1Click(); });
    pmPregled->on("UpdateVremenaObrade1", [this] { UpdateVremenaObradeClick(); });
    pmPregled->on("UpdateBarkodova1", [this] { UpdateBarkodovaClick(); });
}

// Sets the period to the day of processingNow and opens the lookup sets. They share one try block:
// after a failure the sets that follow stay closed.
void TODObradaPressa2::FormCreate()
{
    const QDateTime now = processingNow();
    period->setPeriod(now.date(), now.date());
    cxDatumDPO->setDate(now.date());
    try {
        cdsList.open();
        cdsEtikete.open();
        cdsDokumenti.open();
        cdsMagacin.open();
    } catch (const std::exception &e) {
        greska(e);
    }
}

// Gives 0 when no user is set, so callers pass on a number in either case.
int TODObradaPressa2::radnik() const
{
    return Korisnik ? Korisnik->SifraRadnika : 0;
}

void TODObradaPressa2::greska(const std::exception &e)
{
    interaction().information("Greska!! " + dbaccess::errorText(e));
}

// Starts a new case and opens the receipt for its day. It is called by the button and again after
// a print, so it also resets what a correction left behind: m_korekcija and the two print buttons.
void TODObradaPressa2::btNoviDocClick()
{
    if (!PravoInsert) {
        interaction().information("Nemate prava da dodate podatke!");
        return;
    }
    try {
        // The set has to be active before a row can be appended. No existing case is wanted, hence
        // the -1.
        openCase(cdsObrada, -1);
        cdsObrada.append(); // the new-record handler fills the case
        // This puts the case into the cache only. It reaches the database with btSnimiClick or
        // saveAndBook.
        cdsObrada.post();
        // The receipt follows the date of the case; the date of processingNow is taken only when
        // the case has no valid one.
        const QDateTime datum = cdsObrada.field("DATUM").value().toDateTime();
        tellAll(m_receipt.open(datum.isValid() ? datum.date() : processingNow().date(), processingNow(), radnik()));
        btSnimi->setEnabled(true);
        m_korekcija = false;
        cxStampaGP->setEnabled(true);
        btStampaj->setEnabled(true);
        // The operator goes on with the new case from its first field.
        if (isVisible())
            cxCaseNo->setFocus();
    } catch (const std::exception &e) {
        interaction().popup("Greska!! " + dbaccess::errorText(e), kRefusalColour);
        // When the start fails before the lines above ran, m_korekcija and the print buttons keep
        // their state; only saving is switched off.
        btSnimi->setEnabled(false);
    }
}

// Saves the case alone, without item row or receipt line, which only saveAndBook writes. Returns
// true when the save had nothing to report.
bool TODObradaPressa2::btSnimiClick()
{
    // A key leaves the focus in the editor: what is typed there goes into the case first.
    if (QWidget *typing = QApplication::focusWidget(); typing && isAncestorOf(typing))
        widgets::writeEditor(typing);
    if (!cdsObrada.isActive())
        return false;
    const bool saved = tellAll(m_rules.saveCase(dspObrada, cdsObrada, *this, radnik())) == 0;
    // After a failed save the button stays on for another try.
    btSnimi->setEnabled(!saved);
    return saved;
}

// Returns false only when saving or booking reported something, and the print methods then stop.
// Without an open case it returns true, and the print goes on to its own message.
bool TODObradaPressa2::saveAndBook()
{
    // A key leaves the focus in the editor: what is typed there goes into the case first.
    if (QWidget *typing = QApplication::focusWidget(); typing && isAncestorOf(typing))
        widgets::writeEditor(typing);
    if (!cdsObrada.isActive()) {
        interaction().beep();
        interaction().information("Kutija sa unetim bar kodom ne postoji!");
        return true; // nothing to book; the print says there is nothing to print
    }
    // The case, its item row and its receipt line go in one transaction; a failure is said once
    // and the case stays on the screen for the next try.
    const bool saved
        = tellAll(m_receipt.saveAndBook(m_rules, dspObrada, cdsObrada, *this, processingNow(), radnik())) == 0;
    btSnimi->setEnabled(!saved);
    return saved;
}

// The null value means that no row is selected: the print methods turn it into -1, Izmeni1Click
// simply returns.
Value TODObradaPressa2::selectedCase()
{
    return hasRow(cdsPregled) ? cdsPregled.field("ID").value() : Value();
}

// Shows what the report could not draw, all in one message. `told` holds the barcodes already
// reported during a list print; without it, as for a single label, nothing is held back.
void TODObradaPressa2::tellLabelWarnings(const reports::Report &report, QSet<QString> *told)
{
    const QStringList warnings = labelWarnings(report.warnings(), cdsStampa.field("BARCODE1").asString(),
                                               cdsStampa.field("BARCODE2").asString());
    QStringList news;
    for (const QString &w : warnings) {
        // A list printed at once says each barcode's trouble with its first label only.
        const QString key = w.section(':', 0, 0);
        if (told && told->contains(key))
            continue;
        if (told)
            told->insert(key);
        news << w;
    }
    if (!news.isEmpty())
        interaction().warning(news.join("\n\n"));
}

// Loads the print row of a case and opens the label in the preview. Errors are told here and not
// thrown, so the callers go on with their next step or row.
void TODObradaPressa2::printLabel(const Value &id, QSet<QString> *told)
{
    try {
        // A null ID is loaded as -1, so a missing selection ends in the same "no data" message as
        // a case that is not found.
        loadPrintRow(cdsStampa, id.isNull() ? Value(-1) : id);
        if (cdsStampa.isEmpty()) {
            interaction().popup("Nema podataka za stampu etikete ", kNoticeColour);
            return;
        }
        // Without its template the label is not printed, and nothing is said.
        PrintJob job{"EtiketaGP.fr3", "StampaVesk", {{"frxDBObradaStampa", reports::DataSetSource::of(&cdsStampa)}}};
        job.whenMissing = PrintJob::WhenMissing::Silent;
        job.printDialog = false;
        job.copies = copiesFromText(edtKopija->text());
        job.texts = {{"datum_etikete", labelDateText(cdsStampa.field("DATUM_ETIKETE").value().toDateTime())}};
        // The barcodes are drawn only when the setting is exactly 1; with null, 0 or 2 both are
        // hidden.
        if (cdsStampa.field("STAMPA_BARKODA").asInt() != 1 || cdsStampa.field("STAMPA_BARKODA").isNull())
            job.visible = {{"BarCode1", false}, {"BarCode2", false}};
        // What could not be drawn is said before the preview, from which the label is printed.
        job.prepared = [&](const reports::Report &report) { tellLabelWarnings(report, told); };
        printReport(job, this);
    } catch (const std::exception &e) {
        greska(e);
    }
}

// Works as printLabel does, but without preview, number of copies, label date or the switch that
// hides the barcodes.
void TODObradaPressa2::printSticker(const Value &id, QSet<QString> *told)
{
    try {
        loadPrintRow(cdsStampa, id.isNull() ? Value(-1) : id);
        if (cdsStampa.isEmpty()) {
            interaction().popup("Nema podataka za stampu interne etikete ", kNoticeColour);
            return;
        }
        // Straight to the printer; a print that did not go out is said.
        PrintJob job{"EtiketaIntNalepnice.fr3", "StampaVesk",
                     {{"frxDBObradaStampa", reports::DataSetSource::of(&cdsStampa)}}};
        job.whenMissing = PrintJob::WhenMissing::Silent;
        job.output = PrintJob::Output::Printer;
        job.printDialog = false;
        job.prepared = [&](const reports::Report &report) { tellLabelWarnings(report, told); };
        printReport(job, this);
    } catch (const std::exception &e) {
        greska(e);
    }
}

void TODObradaPressa2::btStampajClick()
{
    // F4 belongs to both pages; without this check the key could save and print the entry page's
    // case while the list is in front.
    if (pcGlavni->currentIndex() != 0)
        return;
    // A case that could not be saved is not printed and stays open, so no label goes out for data
    // missing from the database.
    if (!saveAndBook())
        return;
    printLabel(hasRow(cdsObrada) ? cdsObrada.field("ID").value() : Value());
    // The next case starts even when printing failed, since the case itself is saved by now and
    // can be printed again from the list.
    if (!m_korekcija)
        btNoviDocClick();
    // After the print of a corrected case the button goes off. Otherwise it stays on, even when
    // btNoviDocClick could not start the next case.
    btStampaj->setEnabled(!m_korekcija);
}

void TODObradaPressa2::cxStampaGPClick()
{
    if (!saveAndBook())
        return;
    printSticker(hasRow(cdsObrada) ? cdsObrada.field("ID").value() : Value());
    if (!m_korekcija) {
        btNoviDocClick();
        // Set again here because btNoviDocClick leaves the button as it was when it fails.
        cxStampaGP->setEnabled(true);
    }
}

void TODObradaPressa2::btStampaj2Click()
{
    printLabel(selectedCase());
}

void TODObradaPressa2::cxStampaGP2Click()
{
    printSticker(selectedCase());
}

// Prints every listed case in list order, `interna` choosing stickers instead of labels. A row
// that fails tells its own error and the loop goes on.
void TODObradaPressa2::StampajCeluListu(bool interna)
{
    if (!cdsPregled.isActive() || cdsPregled.isEmpty()) {
        interaction().popup("Nema podataka za stampu etikete ili kliknite na taster PREGLED!!",
                            kNoticeColour);
        return;
    }
    try {
        // The list may be loaded in part. Without the rest recordCount would cover only the rows
        // fetched so far, and the later cases would not be printed.
        if (cdsPregled.isFetching())
            cdsPregled.fetchAll();
    } catch (const std::exception &e) {
        greska(e);
        return;
    }
    // One set serves the whole run, so trouble with the same barcode is told once and not for each
    // case.
    QSet<QString> told;
    for (int row = 0; row < cdsPregled.recordCount(); ++row) {
        // Read by row number, so the selected row of the grid need not move during the run.
        const Value id = cdsPregled.value(row, "ID");
        if (interna)
            printSticker(id, &told);
        else
            printLabel(id, &told);
    }
}

// Opens silo emptying as a modal form and then applies the packed batch to the current case.
void TODObradaPressa2::cxSledecaBalaClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TfmPraznjenjeSilosa *f = nullptr;
    try {
        f = createForm<TfmPraznjenjeSilosa>(this);
        // Silo emptying works with the rights this screen was opened with.
        f->PravoInsert = PravoInsert;
        f->PravoUpdate = PravoUpdate;
        f->PravoDelete = PravoDelete;
    } catch (...) {
        // The override cursor has to be taken back on this path as well, or the wait cursor would
        // stay for the whole application.
        QApplication::restoreOverrideCursor();
        throw;
    }
    // Taken back before the modal form runs, so the operator does not work in it under a wait
    // cursor.
    QApplication::restoreOverrideCursor();
    // The form is freed by this call; `f` must not be used after it.
    execModalAndFree(f);
    try {
        // Runs however the form was closed, as its result is not looked at.
        m_rules.applyPackedBatch(cdsObrada);
    } catch (const std::exception &e) {
        greska(e);
    }
}

void TODObradaPressa2::cxPregledClick()
{
    try {
        loadCaseList(cdsPregled, period->od(), period->doDatuma());
    } catch (const std::exception &e) {
        greska(e);
    }
}

// Opens the selected case on the entry page for correction. Printing it then saves and books it as
// usual but does not go on to a new case.
void TODObradaPressa2::Izmeni1Click()
{
    if (!PravoUpdate) {
        interaction().information("Nemate prava da menjate podatke!");
        return;
    }
    const Value id = selectedCase();
    if (id.isNull())
        return;
    try {
        openCase(cdsObrada, id);
        // Reached only when the case could be opened; after an error the remembered numbers, the
        // page and m_korekcija stay as they were.
        m_rules.forgetNumbers();
        pcGlavni->setCurrentIndex(0);
        btSnimi->setEnabled(true);
        btSnimi->show();
        m_korekcija = true;
    } catch (const std::exception &e) {
        greska(e);
    }
}

// Deletes by setting DELETED to 1 and saving the row through the list's provider; the row itself
// is not removed. The checks run from the right to the list's state to the question, so the
// operator is asked only when there is something to delete.
void TODObradaPressa2::Obrisi1Click()
{
    if (!PravoDelete) {
        interaction().information("Nemate prava da brisete podatke!");
        return;
    }
    if (!cdsPregled.isActive()) {
        interaction().popup("Kliknite na dugme pregled da pregledate podatke!!", kNoticeColour);
        return;
    }
    if (cdsPregled.isEmpty()) {
        interaction().popup("Nema podataka u trazenom periodu!!", kNoticeColour);
        return;
    }
    if (!kBrisanje.ask())
        return;
    try {
        // Both values are read before the row is edited, for the hook that runs later, during the
        // save.
        const Value id = cdsPregled.field("ID").value();
        const QString intBarkod = cdsPregled.field("INT_BARKOD").asString();
        cdsPregled.edit();
        cdsPregled.field("DELETED").setValue(1);
        cdsPregled.post();
        // The case leaves the receipt in the delete's own transaction; the list's guard writes the
        // changed row only with the edit right, and without it the receipt stays as it was.
        const SaveHook unbook = [&](dbaccess::Connection &con) {
            if (PravoUpdate)
                unbookDeletedCase(con, id, intBarkod, processingNow(), radnik());
        };
        if (SnimiPodatke(dspPregled, cdsPregled, unbook) != 0)
            interaction().popup("Greska!! Bala NIJE obrisana!!", kRefusalColour);
    } catch (const std::exception &e) {
        greska(e);
    }
    // The list is read again after a failed save too, so a row that is only marked in the cache
    // does not stay in the grid.
    cxPregledClick();
}

void TODObradaPressa2::UpdateVremenaObradeClick()
{
    if (!requireRight(*this, Right::Update))
        return;
    try {
        // Works on the whole list, not on the selected row, so the chosen period decides which
        // cases are handed over.
        updateProcessingTimes(*m_con, cdsPregled, workingDayStart(DM_OD->cdsSystemOD));
    } catch (const std::exception &e) {
        greska(e);
    }
}

void TODObradaPressa2::UpdateBarkodovaClick()
{
    // Renumbers the listed cases and their label rows: the change right, before the warning.
    if (!requireRight(*this, Right::Update))
        return;
    // A refusal ends here, before any barcode has been changed.
    if (!kUpdateBarkodova.ask())
        return;
    try {
        renumberListedCases(*m_con, cdsPregled);
    } catch (const std::exception &e) {
        greska(e);
    }
}
