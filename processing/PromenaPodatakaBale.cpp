/*
 * Lets the operator scan bales, choose a new class for each in the grid and save the result. A
 * scan looks the bale up, posts a row for it into cdsReklas and fills cdsKlase with the classes to
 * choose from. Saving first posts the cell being edited, then refuses the whole save if a row
 * lacks its new class, and only then hands the rows to dspReklas, whose update step also changes
 * the bales. The Save button's enabled state follows these steps. Database errors are caught in
 * each handler and shown as messages.
 */
#include "PromenaPodatakaBale.h"

#include "BatchRules.h"
#include "Confirmation.h"
#include "Interaction.h"
#include "OD_DM.h"
#include "Prava.h"
#include "PrintReport.h"
#include "savecore/scannedcode.h"
#include "ScreenScaffold.h"
#include "reports/datasetsource.h"
#include "widgets/datagrid.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const Confirmation kZatvaranje{"Reklasiranje!! ", "Da li ste sigurni da zelite da zatvorite prozor?"};
} // namespace

// The lists are defined before the grid that points at them, and the opening query comes last. If
// that query fails, the operator gets a message and the window is still built.
TfmPromenaPodataka::TfmPromenaPodataka(QWidget *owner)
    : TfmOsnovna_prazna(owner)
{
    setObjectName("fmPromenaPodataka");
    setWindowTitle("Promena podataka");
    // No title-bar buttons: the screen closes with Esc or "Zatvori".
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_con = &DM_OD->SC_OD;

    cdsReklas.setObjectName("cdsReklas");
    defineReclassRows(cdsReklas, m_con);
    // Must be in place before the first save: this step is what changes the class of the bales,
    // while the provider itself writes the TBALA_REKLAS rows.
    installReclassUpdate(dspReklas, *m_con);
    cdsKlase.setObjectName("cdsKlase");
    defineClassList(cdsKlase, m_con);

    ScreenScaffold ui(this);
    auto *main = new QVBoxLayout(this);
    auto *strip = new QHBoxLayout;
    main->addLayout(strip);
    auto *bala = new QLabel("BALA", this);
    cxBarCode = new QLineEdit(this);
    cxBarCode->setObjectName("cxBarCode");
    QFont big = cxBarCode->font();
    big.setPointSize(20);
    big.setBold(true);
    bala->setFont(big);
    cxBarCode->setFont(big);
    bala->setBuddy(cxBarCode);
    strip->addWidget(bala);
    strip->addWidget(cxBarCode, 1);
    ui.buttonRow(main, {
        {&cxButton1, "cxButton1", "Novi nalog", {}, [this] { cxButton1Click(); }},
        {&cxSnimi, "cxSnimi", "Snimi", {}, [this] { cxSnimiClick(); }, ScreenButton::Disabled},
        {&cxButton2, "cxButton2", "Zatvori", {}, [this] { cxButton2Click(); }},
        {&cxButton3, "cxButton3", "Stampaj", {}, [this] { cxButton3Click(); }},
    });

    cxGrid2 = new widgets::DataGrid(&cdsReklas, "cxGrid2", this);
    cxGrid2->addColumn("BARKOD", "Barkod");
    const QStringList shown{"MAGACINID", "OZNAKA"};
    // Both class columns hold a MAGACINID and show its OZNAKA through cdsKlase, so the grid needs
    // that list loaded to show a class by name.
    cxGrid2->addLookupColumn("KLASAID_OLD", "Stara int.klasa", &cdsKlase, "MAGACINID", "OZNAKA", shown);
    cxGrid2->addLookupColumn("KLASAID_NEW", "Nova int.klasa", &cdsKlase, "MAGACINID", "OZNAKA", shown);
    cxGrid2->addColumn("VREME", "Vreme");
    cxGrid2->setColumnFormat("VREME", "dd.mm.yyyy hh:nn:ss");
    cxGrid2->setEmptyText("<Nema podataka>");
    main->addWidget(cxGrid2, 1);

    ui.enterOrder({{cxBarCode, [this] { cxBarCodeKeyPress(); }}});
    cxBarCode->installEventFilter(this);
    addOwnKey(QKeySequence(Qt::Key_Escape));

    try {
        otvori();
    } catch (const std::exception &e) {
        interaction().information("Greska!! " + dbaccess::errorText(e));
    }
    resize(760, 480);
    // Needs the final size, so it follows resize. On an available area of 1920 by 1040 starting at
    // 0, 0 the centres are 959, 519 and 379, 239, which puts the window at 580, 280.
    if (const QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

TfmPromenaPodataka::~TfmPromenaPodataka() = default;

void TfmPromenaPodataka::otvori()
{
    cdsReklas.close();
    cdsReklas.setParam("id", -1);
    cdsReklas.open();
}

void TfmPromenaPodataka::showEvent(QShowEvent *e)
{
    TfmOsnovna_prazna::showEvent(e);
    cxBarCode->clear();
    cxBarCode->setFocus(Qt::OtherFocusReason);
}

void TfmPromenaPodataka::keyPressEvent(QKeyEvent *e)
{
    // Escape may arrive with the keypad flag and still counts as plain; with Shift, Ctrl or Alt it
    // goes to the base class.
    const bool plain = e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier;
    if (plain && e->key() == Qt::Key_Escape) {
        e->accept();
        if (kZatvaranje.ask())
            close();
        // Returns whatever the answer was, so that after a "no" the base class does not handle the
        // Escape as well.
        return;
    }
    TfmOsnovna_prazna::keyPressEvent(e);
}

bool TfmPromenaPodataka::eventFilter(QObject *watched, QEvent *e)
{
    // The box keeps the last scanned text; back in the box (from the grid), the next scan replaces it
    // instead of being added to it.
    if (watched == cxBarCode && e->type() == QEvent::FocusIn)
        QTimer::singleShot(0, cxBarCode, [box = cxBarCode] {
            // Runs once the current event is done, because the mouse click that brought the focus
            // would otherwise drop the selection again. The focus may have moved on by then, hence
            // the check.
            if (box->hasFocus())
                box->selectAll();
        });
    return TfmOsnovna_prazna::eventFilter(watched, e);
}

void TfmPromenaPodataka::cxBarCodeKeyPress()
{
    const QString text = scannedCode(cxBarCode->text());
    try {
        const std::optional<ReclassBale> bale = findReclassBale(*m_con, text);
        if (!bale) {
            interaction().popup(reclassNotFoundText(text), kNoticeColour);
            cxBarCode->setFocus(Qt::OtherFocusReason);
            return;
        }
        try {
            // Without a logged-in worker the row is written with worker 0.
            const int radnik = Korisnik ? Korisnik->SifraRadnika : 0;
            appendReclassRow(cdsReklas, *m_con, *bale, processingNow(), radnik);
        } catch (const std::exception &e) {
            interaction().information("Nemogu da otvorim novi zapis!! " + dbaccess::errorText(e));
            // No row was added, so Save is not enabled and the class list stays as it was.
            return;
        }
        // The row is already posted here, so Save is enabled before the class list loads: a
        // failure there does not take the row back.
        cxSnimi->setEnabled(true);
        loadClassList(cdsKlase, bale->sortaId);
    } catch (const std::exception &e) {
        interaction().information("Greska!! " + dbaccess::errorText(e));
    }
    // The text stays for the operator to see; the next scan replaces it.
    cxBarCode->setFocus(Qt::OtherFocusReason);
    cxBarCode->selectAll();
}

void TfmPromenaPodataka::cxButton1Click()
{
    try {
        otvori();
    } catch (const std::exception &e) {
        interaction().information("Greska!! " + dbaccess::errorText(e));
    }
    cxSnimi->setEnabled(true);
}

void TfmPromenaPodataka::cxSnimiClick()
{
    // Each bale changed is a new reclassification row (and its bale's class): the add right.
    if (!requireRight(*this, Right::Insert))
        return;
    // Disabled for the length of the save. Each failing path below enables it again for another
    // try; after a successful save it stays off until the next scan or "Novi nalog".
    cxSnimi->setEnabled(false);
    try {
        // Has to come before the check for missing classes, which reads the posted changes and not
        // the cell still being edited.
        cdsReklas.checkBrowseMode(); // a class chosen in the grid goes into the row first
    } catch (const std::exception &e) {
        interaction().information("Greska!! " + dbaccess::errorText(e));
        cxSnimi->setEnabled(true);
        return;
    }
    // A row without its new class would leave its bale without a class: nothing of the save goes.
    if (const std::optional<QString> barkod = rowWithoutNewClass(cdsReklas)) {
        interaction().information(missingNewClassText(*barkod));
        cxSnimi->setEnabled(true);
        return;
    }
    if (SnimiPodatke(dspReklas, cdsReklas) != 0) {
        interaction().information("Greska prilikom SNIMANJA novih podataka!!");
        cxSnimi->setEnabled(true);
    }
}

void TfmPromenaPodataka::cxButton2Click()
{
    cdsReklas.close();
    close();
}

void TfmPromenaPodataka::cxButton3Click()
{
    if (!cdsReklas.isActive() || cdsReklas.currentRow() < 0)
        return;
    try {
        dataset::DataSet &etiketa = DM_OD->cdsEtiketa;
        // The label list belongs to the shared data module, so it may still hold another bale; it
        // is closed and opened again for this row's bale, by IDBALAMG and not by the row's own ID.
        etiketa.close();
        etiketa.setParam("id", cdsReklas.field("IDBALAMG").value());
        etiketa.open();
        // Without its template the label is not printed, and nothing is said.
        PrintJob job{"BarCodeNalepnica.fr3", "stampa", {{"frxDBDataset1", reports::DataSetSource::of(&etiketa)}}};
        job.printDialog = false;
        job.whenMissing = PrintJob::WhenMissing::Silent;
        // An empty label list has no PRIMESE to read, so emptiness is tested first. Only the value
        // 1 turns both shapes on.
        if (!etiketa.isEmpty() && etiketa.field("PRIMESE").asInt() == 1)
            job.visible = {{"shPrimese1", true}, {"shPrimese2", true}};
        printReport(job, this);
    } catch (const std::exception &e) {
        interaction().information("Greska!! " + dbaccess::errorText(e));
    }
}
