#include "OD_vakumiranje.h"

#include "BatchRules.h"
#include "Confirmation.h"
#include "Interaction.h"
#include "LineEvents.h"
#include "OD_DM.h"
#include "savecore/scannedcode.h"
#include "ScreenScaffold.h"
#include "widgets/datagrid.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const Confirmation kZatvaranje{"Vakumiranje!! ", "Da li ste sigurni da zelite da zatvorite prozor?"};
} // namespace

TfmVakumiranje::TfmVakumiranje(QWidget *owner)
    : TfmOsnovna_prazna(owner)
    , m_guard(this, &cdsVakumiranje, false)
{
    setObjectName("fmVakumiranje");
    setWindowTitle("Vakumiranje  bala");
    // No title-bar buttons: the screen closes with Esc or "Odustani".
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_con = &DM_OD->SC_OD;

    cdsVakumiranje.setObjectName("cdsVakumiranje");
    defineVacuumRows(cdsVakumiranje, m_con);
    m_guard.install(dspVakumiranje);

    ScreenScaffold ui(this);
    auto *main = new QVBoxLayout(this);
    QWidget *tsVakumiranje = nullptr;
    QWidget *tsPregled = nullptr;
    pcGlavni = ui.tabs(main, "pcGlavni", {
        {&tsVakumiranje, "tsVakumiranje", "     Na vakumiranju     "},
        {&tsPregled,     "tsPregled",     "          Pregled         "},
    });
    auto *page = new QVBoxLayout(tsVakumiranje);
    auto *strip = new QHBoxLayout;
    page->addLayout(strip);
    auto *bala = new QLabel("BALA", tsVakumiranje);
    cxBarCode = new QLineEdit(tsVakumiranje);
    cxBarCode->setObjectName("cxBarCode");
    QFont big = cxBarCode->font();
    big.setPointSize(20);
    big.setBold(true);
    bala->setFont(big);
    cxBarCode->setFont(big);
    bala->setBuddy(cxBarCode);
    strip->addWidget(bala);
    strip->addWidget(cxBarCode, 1);
    ui.buttonRow(page, {
        {&cxButton2, "cxButton2", "Odustani", {}, [this] { cxButton2Click(); }},
        // Kept for the layout of the plant's screens: a new order means nothing here.
        {&cxButton1, "cxButton1", "Novi nalog", {}, {}, ScreenButton::Hidden},
        {&cxSnimi, "cxSnimi", "Snimi", {}, [this] { cxSnimiClick(); }, ScreenButton::Hidden},
    });
    cxSnimi->setEnabled(false);

    cxGrid1 = new widgets::DataGrid(&cdsVakumiranje, "cxGrid1", tsVakumiranje);
    cxGrid1->addColumn("BRBARKODA", "Barkod");
    cxGrid1->addColumn("INT_KLASA", "Int. klasa");
    cxGrid1->addColumn("TEZINA", "Tezina");
    cxGrid1->addColumn("VREME", "Vreme");
    cxGrid1->setColumnFormat("TEZINA", "0.00");
    cxGrid1->setColumnFormat("VREME", "dd.mm.yyyy hh:nn:ss");
    cxGrid1->addFooterSummary("BRBARKODA", widgets::SummaryKind::Count, "Broj bala: 0");
    cxGrid1->setReadOnly(true);
    cxGrid1->setEmptyText("<Nema podataka>");
    page->addWidget(cxGrid1, 1);
    new QVBoxLayout(tsPregled);

    ui.enterOrder({{cxBarCode, [this] { cxBarCodeKeyPress(); }}});
    addOwnKey(QKeySequence(Qt::Key_Escape));

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    // The weight shows the moment it is written: with the line's events the row is read again when
    // the table changes; without them the timer reads it every second.
    LineEvents &line = LineEvents::instance();
    connect(&line, &LineEvents::changed, this, [this](const QString &table) {
        if (table == QLatin1String("OD_VAKUMIRANJE") && m_rereading)
            Timer1Timer();
    });
    connect(&line, &LineEvents::liveChanged, this, [this] { followLine(); });
    connect(&line, &LineEvents::pollingChanged, this, [this] { followLine(); });

    try {
        cdsVakumiranje.open();
    } catch (const std::exception &e) {
        greska(e);
    }
    followLine();
}

void TfmVakumiranje::followLine()
{
    if (m_rereading && LineEvents::instance().shouldPoll())
        Timer1->start();
    else
        Timer1->stop();
}

TfmVakumiranje::~TfmVakumiranje()
{
    Timer1->stop();
}

// Runs at each showing, not just the first, so text left from an earlier use cannot run together
// with the next scan.
void TfmVakumiranje::showEvent(QShowEvent *e)
{
    TfmOsnovna_prazna::showEvent(e);
    cxBarCode->clear();
    cxBarCode->setFocus(Qt::OtherFocusReason);
    cxBarCode->selectAll();
}

void TfmVakumiranje::keyPressEvent(QKeyEvent *e)
{
    // Esc counts with no modifier or with the keypad flag; Shift+Esc, for example, goes on to the
    // base class.
    const bool plain = e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier;
    if (plain && e->key() == Qt::Key_Escape) {
        // Accepted before the question is asked, so a "no" keeps the window open and the key
        // travels no further.
        e->accept();
        if (kZatvaranje.ask())
            close();
        return;
    }
    TfmOsnovna_prazna::keyPressEvent(e);
}

void TfmVakumiranje::resetBox()
{
    cxBarCode->clear();
    cxBarCode->setFocus(Qt::OtherFocusReason);
}

void TfmVakumiranje::greska(const std::exception &e)
{
    interaction().information("Greska!! " + dbaccess::errorText(e));
}

void TfmVakumiranje::cxBarCodeKeyPress()
{
    if (!PravoInsert)
        return;
    const QString text = scannedCode(cxBarCode->text());
    const std::optional<int> barkod = parseBaleNumber(text);
    if (!barkod) {
        interaction().error(invalidBaleNumberText(text));
        return;
    }
    try {
        const VacuumScan scan = checkVacuumScan(*m_con, cdsVakumiranje, *barkod, text);
        if (scan.outcome != VacuumScan::Accept) {
            interaction().popup(scan.message, scan.colour);
            if (scan.clearBox)
                cxBarCode->clear();
            cxBarCode->setFocus(Qt::OtherFocusReason);
            return;
        }
        appendVacuumRow(cdsVakumiranje, *m_con, scan, processingNow(), Korisnik ? Korisnik->SifraRadnika : 0);
        // Posting saves at once.
        cxSnimiClick();
    } catch (const std::exception &e) {
        greska(e);
    }
    resetBox();
    // A re-read stopped by an error starts again with the next bale.
    m_rereading = true;
    followLine();
}

// SnimiPodatke reports failure by a non-zero result, not just by an exception, so the result has
// to be tested. The button is off during the save and comes back on if it fails.
void TfmVakumiranje::cxSnimiClick()
{
    cxSnimi->setEnabled(false);
    if (SnimiPodatke(dspVakumiranje, cdsVakumiranje) != 0) {
        interaction().information("Greska prilikom SNIMANJA novih podataka!!");
        cxSnimi->setEnabled(true);
    }
}

void TfmVakumiranje::cxButton2Click()
{
    m_rereading = false;
    Timer1->stop();
    cdsVakumiranje.close();
    close();
}

void TfmVakumiranje::Timer1Timer()
{
    try {
        rereadCurrentRow(cdsVakumiranje, *m_con);
    } catch (const std::exception &e) {
        // Told once, not every second: the re-read waits for the next accepted bale.
        m_rereading = false;
        Timer1->stop();
        greska(e);
    }
}
