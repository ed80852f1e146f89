/*
 * Runs a screen with two tabs: one enters a single new bale and prints its label, the other lists
 * bales by sub-grade and period and prints the label of the current row. Entry works on the one
 * row in cdsBalaMg, which is appended and filled with defaults, changed through the bound editors,
 * posted on leaving the mass field, saved and then printed. The event filter and the handlers move
 * the focus along that path, so that a bale can be entered from the keyboard alone. Both tabs
 * print through printLabel(), which uses a label dataset shared through DM_OD.
 */
#include "MG_UnosBalaMg.h"

#include "Interaction.h"
#include "OD_DM.h"
#include "OD_glavna.h"
#include "PrintReport.h"
#include "ScreenScaffold.h"
#include "reports/datasetsource.h"
#include "widgets/datagrid.h"
#include "widgets/dbeditors.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using dataset::DataSet;
using dbaccess::Value;

namespace {
// Shows the wait cursor for as long as the object lives, also when an exception leaves the scope.
// Qt keeps override cursors on a stack, so each set needs exactly one restore; a copy would
// restore twice, hence no copying.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// Shift, Ctrl and the like arrive as key presses of their own. Without this test, pressing Shift
// to type a capital letter would already move the focus away.
bool isModifierOnly(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
        || key == Qt::Key_AltGr;
}
} // namespace

TfmUnosBalaMg::TfmUnosBalaMg(QWidget *owner)
    : TfmOsnovna_prazna(owner)
{
    setObjectName("fmUnosBalaMg");
    setWindowTitle("Unos bala/kutija");
    m_con = &DM_OD->SC_OD;

    cdsBalaMg.setObjectName("cdsBalaMg");
    defineBale(cdsBalaMg, m_con);
    cdsSortaObrade.setObjectName("cdsSortaObrade");
    cdsSortaObrade.setConnection(m_con);
    cdsSortaObrade.setSql("select * from TSISTEMSORTA where VAZECANAOBRADI = 1");
    cdsPodsorte.setObjectName("cdsPodsorte");
    cdsIntKlase.setObjectName("cdsIntKlase");
    cdsKlaseCena.setObjectName("cdsKlaseCena");
    cdsNorma.setObjectName("cdsNorma");
    defineTypeLists(cdsPodsorte, cdsIntKlase, cdsKlaseCena, cdsNorma, m_con);
    cdsPodsortePregled.setObjectName("cdsPodsortePregled");
    defineOverviewSubGrades(cdsPodsortePregled, m_con);
    cdsPregled.setObjectName("cdsPregled");
    defineOverview(cdsPregled, m_con);
    // The rules call back into loadType() when the lists of a type are needed, and they are given
    // the same cdsNorma that loadType() fills.
    m_rules = std::make_unique<BaleEntry>(*m_con, [this](const Value &sorta) { loadType(sorta); }, cdsNorma);
    m_rules->attach(cdsBalaMg);

    ScreenScaffold ui(this);
    auto *main = new QVBoxLayout(this);
    pcGlavni = ui.tabs(main, "pcGlavni", {
        {&tsNovaBala, "tsNovaBala", "     Nova bala     "},
        {&tsPregled,  "tsPregled",  "     Pregled picking    "},
    });

    // --- the new bale ---
    auto *nova = new QVBoxLayout(tsNovaBala);
    ui.buttonRow(nova, {
        {&btNoviDoc, "btNoviDoc", "Nova bala", {}, [this] { btNoviDocClick(); }},
        {&btSnimi,   "btSnimi",   "Snimi",     {}, [this] { btSnimiClick(); }, ScreenButton::Disabled},
        {&btStampaj, "btStampaj", "Štampaj",   {}, [this] { btStampajClick(); }},
    });
    auto *form = new QFormLayout;
    nova->addLayout(form);
    nova->addStretch(1);
    widgets::FormRows rows(form);
    DataSet *b = &cdsBalaMg;
    cxBarkod = rows.add("Barkod", new widgets::DbEdit(b, "BARKOD", "cxBarkod"));
    // The caption says "Neto masa", but the editor is bound to BRUTOMASA. NETOMASA has its own
    // bound editor below, which is kept hidden and gets no row in the form.
    cxBruto = rows.add("Neto masa", new widgets::DbNumberEdit(b, "BRUTOMASA", "cxBruto"));
    cxNeto = new widgets::DbNumberEdit(b, "NETOMASA", "cxNeto", tsNovaBala);
    cxNeto->hide();
    cxDatumPrijema = rows.add("Datum prijema", new widgets::DbDateEdit(b, "DATUM_PRIJEMA", "cxDatumPrijema"));
    cxBerba = rows.add("Berba", new widgets::DbNumberEdit(b, "CROP", "cxBerba"));
    cxSorta = rows.add("Sorta",
        new widgets::DbLookupCombo(b, "SORTAID", &DM_OD->cdssorta, "SORTAID", "IMESORTE", "cxSorta"));
    // The choices here and in the class list below come from datasets that loadType() reloads, so
    // they depend on the type last loaded.
    cxPodsortaBale = rows.add("Podsorta",
        new widgets::DbLookupCombo(b, "PODSORTAID", &cdsPodsorte, "PODSORTAID", "PODSORTA", "cxPodsortaBale"));
    cxInternaKlasa = rows.add("Int.klasa",
        new widgets::DbLookupCombo(b, "KLASAID", &cdsIntKlase, "MAGACINID", "OZNAKA", "cxInternaKlasa"));
    cxMagacin = rows.add("Magacin",
        new widgets::DbLookupCombo(b, "SIFRA_MG", &DM_OD->cdsMagacin, "SIFRA_MAGACINA", "MAGACIN", "cxMagacin"));
    ui.enterOrder({{cxBruto, [this] { cxBrutoEnter(); }}});
    // eventFilter() handles the keys of these two widgets only if it is installed on them here.
    cxInternaKlasa->installEventFilter(this);
    btSnimi->installEventFilter(this);

    // --- the picking overview ---
    auto *pregled = new QVBoxLayout(tsPregled);
    auto *strip = new QHBoxLayout;
    pregled->addLayout(strip);
    auto *podsortaLabel = new QLabel("Podsorta", tsPregled);
    podsortaLabel->setObjectName("cxPodsortaLabel");
    cxPodsorta = new QComboBox(tsPregled);
    cxPodsorta->setObjectName("cxPodsorta");
    cxPodsorta->setMinimumWidth(200);
    podsortaLabel->setBuddy(cxPodsorta);
    strip->addWidget(podsortaLabel);
    strip->addWidget(cxPodsorta);
    strip->addStretch(1);
    // The dates passed to the callback are ignored, because cxButton4Click() reads them from the
    // period filter itself.
    period = ui.periodFilter(pregled, {"cxOdDatuma", "cxDoDatuma", "cxButton4"},
                             [this](const QDate &, const QDate &) { cxButton4Click(); });
    ui.addButtons(period, {{&btStampajPregled, "btStampajPregled", "Štampaj", {},
                            [this] { btStampajPregledClick(); }}});
    cxButton4 = period->pregled();
    cxGridPregled = new widgets::DataGrid(&cdsPregled, "cxGridPregled", tsPregled);
    cxGridPregled->addColumn("INT_KLASA", "Int.klasa");
    cxGridPregled->addColumn("BARKOD", "Barkod");
    cxGridPregled->addColumn("BRUTOMASA", "Masa (Kg)");
    cxGridPregled->addColumn("DATUM_PRIJEMA", "Datum prijema");
    cxGridPregled->addColumn("IMESORTE", "Sorta");
    // These fields are in the grid but not shown; their field name also serves as the caption.
    for (const char *hidden : {"PODSORTA", "ID", "BALAID", "BRBARKODA", "SORTAID", "PODSORTAID", "KLASA",
                               "KLASAID", "NETOMASA", "SIFRA_MG", "DATUM_OTKUPA"}) {
        cxGridPregled->addColumn(hidden, hidden);
        cxGridPregled->setColumnVisible(hidden, false);
    }
    cxGridPregled->setColumnFormat("BRUTOMASA", "###,###,##0.00");
    cxGridPregled->setColumnFormat("DATUM_PRIJEMA", "dd.mm.yyyy");
    cxGridPregled->addFooterSummary("BARKOD", widgets::SummaryKind::Count, "####");
    cxGridPregled->addFooterSummary("BRUTOMASA", widgets::SummaryKind::Sum, "###,###,##0.00");
    cxGridPregled->setReadOnly(true);
    cxGridPregled->setEmptyText("<Nema podataka>");
    pregled->addWidget(cxGridPregled, 1);

    // Opening.
    const QDate today = baleToday();
    // The period starts as the current month so far: on the 17th it runs from the 1st to the 17th.
    period->setPeriod(QDate(today.year(), today.month(), 1), today);
    // The two DM_OD lists are shared, so they are opened only if they are not active yet. An error
    // skips the remaining steps but still leaves a usable window object. If the sub-grade choice
    // was not filled, cxButton4Click() finds no valid choice and asks for one.
    try {
        cdsSortaObrade.open();
        cdsPodsortePregled.open();
        if (!DM_OD->cdssorta.isActive())
            DM_OD->cdssorta.open();
        if (!DM_OD->cdsMagacin.isActive())
            DM_OD->cdsMagacin.open();
        fillPodsortaChoice();
    } catch (const std::exception &e) {
        interaction().information("Greska!! " + dbaccess::errorText(e));
    }
    resize(720, 520);
}

TfmUnosBalaMg::~TfmUnosBalaMg() = default;

// The first entry is blank and carries an invalid QVariant, which is how cxButton4Click() tells
// "nothing chosen" from a real PODSORTAID, even one of 0.
void TfmUnosBalaMg::fillPodsortaChoice()
{
    cxPodsorta->clear();
    cxPodsorta->addItem(QString(), QVariant());
    for (int i = 0; i < cdsPodsortePregled.recordCount(); ++i)
        cxPodsorta->addItem(cdsPodsortePregled.value(i, "PODSORTA").toString(),
                            cdsPodsortePregled.value(i, "PODSORTAID").toInt());
    cxPodsorta->setCurrentIndex(0);
}

void TfmUnosBalaMg::loadType(const Value &sortaId)
{
    loadTypeLists(cdsPodsorte, cdsIntKlase, cdsKlaseCena, cdsNorma, sortaId);
}

void TfmUnosBalaMg::showEvent(QShowEvent *e)
{
    TfmOsnovna_prazna::showEvent(e);
    cxInternaKlasa->setFocus(Qt::OtherFocusReason);
}

// For the class list, whatever key is pressed first acts on the list and then moves on to the
// mass, so a class is picked with a single key. For "Snimi", only Enter without modifiers saves;
// other keys, Space and Tab included, just move to "Nova bala".
bool TfmUnosBalaMg::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::KeyPress && (watched == cxInternaKlasa || watched == btSnimi)) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Esc is the screen's: it closes it from any field.
        if (!isModifierOnly(k->key()) && k->key() != Qt::Key_Escape) {
            // The key does its work first (a class chosen, "Snimi" pressed), then the focus moves on.
            if (watched == cxInternaKlasa) {
                // Calling event() directly bypasses the event filters; sending the event through
                // the application would land here again. Returning true afterwards keeps the list
                // from getting the same key twice.
                watched->event(e);
                cxBruto->setFocus(Qt::OtherFocusReason);
                return true;
            }
            // Enter on the numeric keypad carries KeypadModifier, so it must count as a plain key
            // as well.
            const bool plain = k->modifiers() == Qt::NoModifier || k->modifiers() == Qt::KeypadModifier;
            // Cleared before the click, because click() runs btSnimiClick() before it returns and
            // that sets the flag only after a successful save. A stale true from the previous bale
            // would leave the focus on the button after a failed save.
            m_lastSaved = false;
            if (plain && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && btSnimi->isEnabled())
                btSnimi->click();
            // A successful save has put the focus on "Štampaj"; otherwise it goes to "Nova bala".
            if (!m_lastSaved)
                btNoviDoc->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return TfmOsnovna_prazna::eventFilter(watched, e);
}

void TfmUnosBalaMg::btNoviDocClick()
{
    try {
        openBale(cdsBalaMg, -1);
        cdsBalaMg.append();
        // If filling in the defaults fails, the appended row stays and entry goes on by hand. Only
        // a failure to open or append reaches the outer handler, which leaves the save button and
        // the focus as they were.
        try {
            // The proposed type comes from the current row of cdsSortaObrade, or is null when that
            // list is closed or empty.
            const Value sorta = cdsSortaObrade.isActive() && !cdsSortaObrade.isEmpty()
                ? cdsSortaObrade.field("SORTAID").value()
                : Value();
            m_rules->fillNewBale(cdsBalaMg, baleToday(), sorta);
        } catch (const std::exception &e) {
            interaction().information("Nemogu da otvorim novi zapis!! " + dbaccess::errorText(e));
        }
        btSnimi->setEnabled(true);
        cxInternaKlasa->setFocus(Qt::OtherFocusReason);
    } catch (const std::exception &e) {
        interaction().information("Greska!! " + dbaccess::errorText(e));
    }
}

void TfmUnosBalaMg::cxBrutoEnter()
{
    try {
        // The typed text must reach the record before the post, or the row would be posted without
        // it. If either step fails, the early return keeps the focus from moving on to "Snimi".
        cxBruto->updateRecord();
        if (cdsBalaMg.isActive() && cdsBalaMg.isEditing())
            cdsBalaMg.post();
    } catch (const std::exception &e) {
        interaction().information("Greska!! " + dbaccess::errorText(e));
        return;
    }
    btSnimi->setFocus(Qt::OtherFocusReason);
}

void TfmUnosBalaMg::btSnimiClick()
{
    if (!cdsBalaMg.isActive() || cdsBalaMg.currentRow() < 0)
        return;
    // Read before saving, because saveBale() may give the bale another number. If 1041 was shown
    // and 1042 was saved, the user is told about both.
    const QString shown = cdsBalaMg.field("BARKOD").asString();
    // Disabled first, so that the same bale is not saved twice. A result other than 0 from
    // tellAll() enables it again for another try; after a success it stays disabled until
    // btNoviDocClick() starts the next bale.
    btSnimi->setEnabled(false);
    if (tellAll(m_rules->saveBale(dspBalaMg, cdsBalaMg)) != 0) {
        btSnimi->setEnabled(true);
        return;
    }
    m_lastSaved = true;
    const QString saved = cdsBalaMg.field("BARKOD").asString();
    // Another workstation took the number shown meanwhile: the label will carry the saved one.
    if (saved != shown)
        interaction().information(baleNumberTakenText(shown, saved));
    btStampaj->setFocus(Qt::OtherFocusReason);
}

void TfmUnosBalaMg::btStampajClick()
{
    // With no current row the id is -1 and printLabel() still runs, unlike the overview's button,
    // which does nothing without a row.
    const Value id = cdsBalaMg.isActive() && cdsBalaMg.currentRow() >= 0 ? cdsBalaMg.field("ID").value()
                                                                          : Value(-1);
    printLabel(id);
    // The label is out: Enter starts the next bale.
    if (isVisible())
        btNoviDoc->setFocus(Qt::OtherFocusReason);
}

void TfmUnosBalaMg::btStampajPregledClick()
{
    if (!cdsPregled.isActive() || cdsPregled.currentRow() < 0)
        return;
    printLabel(cdsPregled.field("ID").value());
}

void TfmUnosBalaMg::printLabel(const Value &id)
{
    try {
        // The dataset is shared and stays open after a print, so it may still hold the previous
        // bale. It is closed before the parameter changes, so that open() runs the query for the
        // new id; a null id is queried as -1.
        DataSet &etiketa = DM_OD->cdsEtiketa;
        etiketa.close();
        etiketa.setParam("id", id.isNull() ? Value(-1) : id);
        etiketa.open();
        // Without its template the label is not printed, and nothing is said.
        PrintJob job{"EtiketaPicking.fr3", "StampaVesk", {{"frxDBDataset1", reports::DataSetSource::of(&etiketa)}}};
        job.whenMissing = PrintJob::WhenMissing::Silent;
        job.printDialog = false;
        printReport(job, this);
    } catch (const std::exception &e) {
        interaction().information("Greska!! " + dbaccess::errorText(e));
    }
}

void TfmUnosBalaMg::cxButton4Click()
{
    const QVariant podsorta = cxPodsorta->currentData();
    if (!podsorta.isValid()) {
        interaction().information(kChooseSubGradeText);
        return;
    }
    try {
        // Declared inside the try block, so the normal cursor is back before the handler shows its
        // message.
        WaitCursor wait;
        loadOverview(cdsPregled, podsorta.toInt(), period->od(), period->doDatuma());
    } catch (const std::exception &e) {
        interaction().information("Greska!! " + dbaccess::errorText(e));
    }
}
