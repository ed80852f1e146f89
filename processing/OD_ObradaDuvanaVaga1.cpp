/*
 * Takes scanned bales into an opened batch and moves batches through their statuses. A scan is
 * checked by m_rules, weighed unless weights come from outside, and saved as an item before it
 * counts as taken. Opening a batch fills m_batch, which the item list, the counts and the next
 * check work from. The statistics set m_complete, which decides whether switching batches or
 * changing statuses asks first. Edits in the item list are saved by queued calls, and m_takingBale
 * keeps those out while a scan saves its own item. FormCreate must run after construction to fill
 * the batch list and the combo boxes.
 */
#include "OD_ObradaDuvanaVaga1.h"

#include "Confirmation.h"
#include "Interaction.h"
#include "LineEvents.h"
#include "OD_DM.h"
#include "Prava.h"
#include "PromenaPodatakaBale.h"
#include "OD_vakumiranje.h"
#include "savecore/scannedcode.h"
#include "ScreenScaffold.h"
#include "fmMessageRed.h"
#include "widgets/datagrid.h"
#include "widgets/format.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using dataset::DataSet;
using dbaccess::Value;
using widgets::SummaryKind;

namespace {
const Confirmation kPromenaBatcha{"Izmena statusa ", "Da li ste sigurni da zelite da promenite batch?"};
const Confirmation kIpakPromeni{"Izmena statusa ",
    "Da li ste sigurni da zelite ipak da promenite STATUSE AKTIVNIH batch-eva?"};
const Confirmation kZavrsetak{"Zavrsetak ", "Da li ste sigurni da zelite da promenite statuse batch-eva? "};
const Confirmation kNoviBatch{"Novi batch ", "Da li ste sigurni da zelite da otvorite novi batch?"};
const Confirmation kZatvori{"Ulaz u proizvodnju ", "Da li ste sigurni da zelite da zatvorite prozor?"};
const Confirmation kKraj{"Kraj ", "Da li ste sigurni da zelite da zelite da zatvorite prozor?"};
const Confirmation kBrisanjeStavke{"Brisanje ", "Da li ste sigurni da zelite da nastavite?"};

// Restores the override cursor however the handler ends.
struct WaitCursor
{
    // Qt keeps override cursors on a stack, so each one set here needs exactly one restore. The
    // destructor gives it on an early return and on an exception as well.
    explicit WaitCursor(Qt::CursorShape shape = Qt::WaitCursor) { QApplication::setOverrideCursor(shape); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The setting is read again at each call, so cdsSystemOD has to be open by then; the constructor
// opens it if nobody has.
QTime dayStart() { return workingDayStart(DM_OD->cdsSystemOD); }

// Bales are counted in whole pieces; weights and the quality index shown with two decimals.
const QString kCountFormat = QStringLiteral("###,###,##0");
const QString kWeightFormat = QStringLiteral("###,###,##0.00");
const QString kFqiFormat = QStringLiteral("###,###,##0.00");
} // namespace

// Data sets are defined and given their handlers before the tabs are built, because the grids bind
// to them by address. The batch list itself is not read here but in FormCreate.
TODObradaVagaI::TODObradaVagaI(QWidget *owner)
    : TfmOsnovnaPrazna(owner), m_con(&DM_OD->SC_OD), m_rules(DM_OD->SC_OD, &DM_OD->cdsPoreklo)
{
    setObjectName("ODObradaVagaI");
    setWindowTitle("Obrada duvana - ulaz u proizvodnju");

    defineRs1Batches(cdsAktivniBatchevi, m_con);
    cdsAktivniBatchevi.setObjectName("cdsAktivniBatchevi");
    defineOpenedBatch(cdsObrada, m_con);
    cdsObrada.setObjectName("cdsObrada");
    defineIntakeItems(cdsObradaStavke, m_con);
    cdsObradaStavke.setObjectName("cdsObradaStavke");
    defineStatistics(cdsStatistika, m_con);
    defineBalesPerGrower(cdsBaleProizvodjaca, m_con);
    defineBalesPerGroup(cdsBrojBalaGrupe, m_con);
    defineIntakeOverview(cdsZaglavlje, m_con);
    defineOverviewItems(cdsStavke, m_con);
    // These two lookups are bound to one fixed code each. They only supply the captions of the
    // overview's combo boxes, while the codes themselves travel as the items' data.
    cdsDokumenti.setConnection(m_con);
    cdsDokumenti.setSql("select * from TBLDOKUMENTI where SIFRA_DOKUMENTA = :doc");
    cdsDokumenti.setParam("doc", SifraDokumentaBatcha);
    cdsMagacin.setConnection(m_con);
    cdsMagacin.setSql("select * from TBLMAGACIN where SIFRA_MAGACINA = :mg");
    cdsMagacin.setParam("mg", SifraMagacinaObrade);
    // The big list of finished batches shows its first rows at once.
    cdsZaglavlje.setFetchInSlices(200);

    // The defaults come from m_batch, so a batch has to be opened before a row is inserted. They
    // are set during insert(), and takeBale fills in the bale's own values afterwards.
    cdsObradaStavke.setOnNewRecord([this](DataSet &ds) {
        setIntakeItemDefaults(ds, m_rules.nextItemId(), m_batch, processingNow(), dayStart());
    });
    // Saving is queued because itemChanged closes and reopens this very data set, which must not
    // happen inside its own post. The flag is tested at the moment of the post, not when the
    // queued call runs, so the item posted by takeBale is never saved a second time from here.
    cdsObradaStavke.setAfterPost([this](DataSet &) {
        if (!m_takingBale)
            QTimer::singleShot(0, this, [this] { itemChanged(); });
    });
    cdsObradaStavke.setOnFieldChange([](dataset::Field &f) {
        if (f.name() == "NETOMASA")
            netMassCorrected(*f.dataSet());
    });
    // No flag is tested here, since taking a bale inserts and posts but does not delete. A
    // deletion is therefore saved as soon as control returns to the event loop.
    cdsObradaStavke.setAfterDelete([this](DataSet &) { QTimer::singleShot(0, this, [this] { itemChanged(); }); });
    // Adding needs the insert right, changing and deleting theirs: the save's per-row guard. The
    // scanned bale's item is written by the rules' insert, prepared once for the screen.
    dspObradaStavke.setBeforeUpdateRecord([this](const dataset::Change &c) {
        // The guard decides first, so a change it does not let through never reaches writeItem.
        // Corrections and deletes go back as Apply and are written by the provider. An insert
        // during a scan is written here and returned as Skip, which keeps the provider from
        // writing the same row again.
        const dataset::Provider::Action a = m_itemGuard.check(c);
        if (a != dataset::Provider::Action::Apply || !m_takingBale || c.kind != dataset::UpdateKind::Insert)
            return a;
        m_rules.writeItem(c);
        return dataset::Provider::Action::Skip;
    });
    // Queued so that the field change finishes before saveAktivan posts or cancels the row it
    // belongs to.
    cdsAktivniBatchevi.setOnFieldChange([this](dataset::Field &f) {
        if (f.name() == "AKTIVAN")
            QTimer::singleShot(0, this, [this] { saveAktivan(); });
    });
    cdsAktivniBatchevi.setAfterScroll([this](DataSet &) { showFqiBounds(); });
    // With no batch in the list the items are asked for with id -1, so the lines of the batch
    // selected before do not stay on the screen. The error is caught here because scrolling has no
    // caller that would report it.
    cdsZaglavlje.setAfterScroll([this](DataSet &ds) {
        try {
            reopen(cdsStavke, "ID", ds.isEmpty() ? Value(-1) : ds.field("ID").value());
        } catch (const std::exception &e) {
            interaction().information("Greska!! " + dbaccess::errorText(e));
        }
    });

    // Being single shot and restarted by every taken bale, the timer runs its full interval from
    // the last one. A bale taken while the colour still shows extends it instead of losing it
    // early.
    m_colourTimer.setSingleShot(true);
    m_colourTimer.setInterval(kTakenColourMs);
    connect(&m_colourTimer, &QTimer::timeout, this, [this] { setBaleColour(QColor()); });
    // Another scale's scan into this batch shows in the statistics and the growers at once.
    connect(&LineEvents::instance(), &LineEvents::changed, this, [this](const QString &table) {
        // Another scale's scans, or the recipe's planned bales changed elsewhere.
        const bool counts = table == QLatin1String("MG_STAV") || table == QLatin1String("OD_BLEND_STAVKE");
        // Nothing is counted until a batch is opened. During this screen's own scan the signal is
        // ignored as well, because the scan reloads the counts itself once the item is saved.
        if (!counts || !m_opened || m_takingBale)
            return;
        try {
            // The statistics are read before the footer is evaluated, so m_complete already
            // reflects the other scale's bales when the next barcode is checked here.
            loadStatistics(cdsStatistika, m_batch, &m_rules);
            statisticsFooterChanged();
            reloadCounts(true);
        } catch (const std::exception &) {
            // Left as shown: the next scan reads them again and says what failed.
        }
    });

    ScreenScaffold ui(this);
    auto *main = new QVBoxLayout(this);
    QWidget *tsUlaz = nullptr;
    QWidget *tsPregled = nullptr;
    pcGlavni = ui.tabs(main, "pcGlavni", {
        {&tsUlaz,    "tsUlaz",    "     Otvaranje batch-a, ulaz u proizvodnju    "},
        {&tsPregled, "tsPregled", "    Pregled zavrsenih batch-eva     "},
    });
    buildIntake(tsUlaz);
    buildOverview(tsPregled);
    ui.enterOrder({{cxBarkod, [this] { cxBarkodKeyPress(); }}});
    addOwnKey(QKeySequence(Qt::Key_Escape));

    // The measuring status is reset whenever the screen starts.
    try {
        // cxVakumiranjeClick holds this flag at 1 while its screen is open. A run that ended in
        // that state would leave the 1 in the database, so every start puts it back to 0.
        setVacuumingFlag(*m_con, 0);
        if (!DM_OD->cdsSystemOD.isActive())
            DM_OD->cdsSystemOD.open();
    } catch (const std::exception &e) {
        pinkError("Greska!! ", e);
    }
}

TODObradaVagaI::~TODObradaVagaI() = default;

// The left column holds the batches and the statistics, the right one the scanning field, the
// counts and the bales. The footers built here are more than display: their change signals drive
// m_complete and the batch's quality index.
void TODObradaVagaI::buildIntake(QWidget *page)
{
    ScreenScaffold ui(this);
    auto *cols = new QHBoxLayout(page);
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    cols->addLayout(left, 2);
    cols->addLayout(right, 3);

    cxGridBatch = new widgets::DataGrid(&cdsAktivniBatchevi, "cxGridBatch", page);
    cxGridBatch->addColumn("BROJ_BATCHA", "Broj batch-a");
    cxGridBatch->addColumn("OPIS_BLENDA", "Blend");
    cxGridBatch->addColumn("UKUPNO_BALA", "Ukup. bala");
    cxGridBatch->addColumn("BROJ_BL_KOOPERANTA", "Max bala po kooperantu");
    cxGridBatch->addColumn("OPIS_STATUSA", "Status");
    cxGridBatch->addCheckColumn("AKTIVAN", "Akt.");
    // Everything but AKTIVAN is locked, so the tick is the one value that can be edited in this
    // grid, and saveAktivan writes it.
    for (const char *f : {"BROJ_BATCHA", "OPIS_BLENDA", "UKUPNO_BALA", "BROJ_BL_KOOPERANTA", "OPIS_STATUSA"})
        cxGridBatch->setColumnReadOnly(f, true);
    for (const char *f : {"UKUPNO_BALA", "BROJ_BL_KOOPERANTA"})
        cxGridBatch->setColumnFormat(f, kCountFormat);
    cxGridBatch->setEmptyText("<Nema podataka>");
    // A double click on the tick column is left to the check box. On any other column it opens the
    // batch, and guarded wraps the handler in a callable that is run at once.
    connect(cxGridBatch, &widgets::DataGrid::cellDoubleClicked, this,
        [this](int, const QString &field) {
            if (field != "AKTIVAN")
                ScreenScaffold::guarded([this] { cxGridBatchDblClick(); })();
        });
    left->addWidget(cxGridBatch, 2);

    // The refresh button runs the whole of FormCreate, so besides rereading the batches it also
    // sets the overview's period back to the current month.
    ui.buttonRow(left, {
        {&cxSledecaBala, "cxSledecaBala", "Početak hranjenja (F7)", Qt::Key_F7, [this] { cxSledecaBalaClick(); }},
        {&cxNoviBatch,   "cxNoviBatch",   "Novi batch (F6)",        Qt::Key_F6, [this] { cxNoviBatchClick(); }},
        {&cxButton1,     "cxButton1",     "Osveži podatke",         {},         [this] { FormCreate(); }},
    });

    auto *caption = new QLabel("Statistika", page);
    caption->setObjectName("lbStatistika");
    left->addWidget(caption);
    cxGridStatistika = new widgets::DataGrid(&cdsStatistika, "cxGridStatistika", page);
    cxGridStatistika->addColumn("INT_KLASA", "Klasa");
    cxGridStatistika->addColumn("POREKLO", "Poreklo");
    cxGridStatistika->addColumn("BROJ_BALA", "Broj bala u blendu");
    cxGridStatistika->addColumn("KOM_BALA", "Primljeno bala");
    cxGridStatistika->addColumn("PROCENAT_OBRADE", "Procenat %");
    cxGridStatistika->setColumnFormat("PROCENAT_OBRADE", "###,###,##0.00");
    cxGridStatistika->setColumnFormat("BROJ_BALA", kCountFormat);
    cxGridStatistika->setColumnFormat("KOM_BALA", kCountFormat);
    cxGridStatistika->addFooterSummary("BROJ_BALA", SummaryKind::Sum, kCountFormat);
    cxGridStatistika->addFooterSummary("KOM_BALA", SummaryKind::Sum, kCountFormat);
    cxGridStatistika->addFooterSummary("PROCENAT_OBRADE", SummaryKind::Avg, "###,###,##0.00");
    cxGridStatistika->addFooterSummary("POREKLO", SummaryKind::Count, "Ukupno:####");
    cxGridStatistika->setReadOnly(true);
    // The background tells about the batch as a whole and the red text about single grades. Once
    // m_complete is set no row is red any more, even where gradeFull would say so.
    cxGridStatistika->setCellColor([this](int, const QString &) {
        return m_complete ? kCompleteColour : kStatisticsColour;
    });
    cxGridStatistika->setCellTextColor([this](int row, const QString &) {
        return !m_complete && gradeFull(cdsStatistika, row) ? QColor(Qt::red) : QColor(Qt::black);
    });
    // The footer is recalculated when the rows change, which makes it the place where completeness
    // is decided again.
    connect(cxGridStatistika, &widgets::DataGrid::summariesChanged, this, [this] { statisticsFooterChanged(); });
    left->addWidget(cxGridStatistika, 2);

    auto *fqi = new QHBoxLayout;
    fqi->addWidget(new QLabel("FQI min", page));
    cxFqiMin = new QLabel(page);
    cxFqiMin->setObjectName("cxFqiMin");
    fqi->addWidget(cxFqiMin);
    fqi->addWidget(new QLabel("FQI max", page));
    cxFqiMax = new QLabel(page);
    cxFqiMax->setObjectName("cxFqiMax");
    fqi->addWidget(cxFqiMax);
    fqi->addStretch(1);
    left->addLayout(fqi);

    auto *barkodRow = new QHBoxLayout;
    auto *lb = new QLabel("BARKOD", page);
    QFont big = lb->font();
    big.setPointSize(16);
    big.setBold(true);
    lb->setFont(big);
    barkodRow->addWidget(lb);
    cxBarkod = new QLineEdit(page);
    cxBarkod->setObjectName("cxBarkod");
    // The text taker of the bale grid cuts a scan to this same length, so changing the limit here
    // changes both ways in.
    cxBarkod->setMaxLength(10);
    cxBarkod->setFont(big);
    lb->setBuddy(cxBarkod);
    barkodRow->addWidget(cxBarkod, 1);
    right->addLayout(barkodRow);
    ui.buttonRow(right, {
        {&btRefresh,      "btRefresh",      "Refresh (F12)", Qt::Key_F12, [this] { btRefreshClick(); }},
        {&cxReklasiranje, "cxReklasiranje", "Reklas. (F9)",  Qt::Key_F9,  [this] { cxReklasiranjeClick(); }},
        {&cxVakumiranje,  "cxVakumiranje",  "Vakum. (F8)",   Qt::Key_F8,  [this] { cxVakumiranjeClick(); }},
    });

    auto *counts = new QHBoxLayout;
    cxGridKooperanti = new widgets::DataGrid(&cdsBaleProizvodjaca, "cxGridKooperanti", page);
    cxGridKooperanti->addColumn("KOOPERANTID", "Sifra kooperanta");
    cxGridKooperanti->addColumn("BROJ_BALA", "Broj bala po kooperantu");
    cxGridKooperanti->setColumnFormat("BROJ_BALA", kCountFormat);
    cxGridKooperanti->addFooterSummary("BROJ_BALA", SummaryKind::Sum, kCountFormat);
    cxGridKooperanti->setReadOnly(true);
    // The limit is the one of the opened batch, taken from m_batch. An invalid colour leaves the
    // cell's text as the grid would draw it.
    cxGridKooperanti->setCellTextColor([this](int row, const QString &) {
        return growerFull(cdsBaleProizvodjaca, row, m_batch.brojBlKooperanta) ? QColor(Qt::red) : QColor();
    });
    counts->addWidget(cxGridKooperanti);
    cxGridGrupe = new widgets::DataGrid(&cdsBrojBalaGrupe, "cxGridGrupe", page);
    cxGridGrupe->addColumn("GRUPA_FQI", "Grupa");
    cxGridGrupe->addColumn("BROJ_BALA", "Broj bala u grupu");
    cxGridGrupe->setColumnFormat("BROJ_BALA", kCountFormat);
    cxGridGrupe->setReadOnly(true);
    counts->addWidget(cxGridGrupe);
    right->addLayout(counts, 1);

    cxGridBale = new widgets::DataGrid(&cdsObradaStavke, "cxGridBale", page);
    cxGridBale->addColumn("BARKOD", "Barkod");
    cxGridBale->addColumn("KOD", "Int.klasa");
    cxGridBale->addColumn("IZLAZ_KOL_ALT", "Tezina");
    cxGridBale->addColumn("NETOMASA", "Neto masa (kg)");
    cxGridBale->addColumn("FQI_KOEF", "FQI_KOEF");
    // The column stays in the grid although it is hidden, because its footer sum is one of the two
    // figures the quality index is calculated from.
    cxGridBale->setColumnVisible("FQI_KOEF", false);
    cxGridBale->setColumnReadOnly("BARKOD", true);
    cxGridBale->setColumnReadOnly("KOD", true);
    cxGridBale->setColumnFormat("IZLAZ_KOL_ALT", kWeightFormat);
    cxGridBale->setColumnFormat("NETOMASA", kWeightFormat);
    cxGridBale->addFooterSummary("BARKOD", SummaryKind::Count, "Bala:####");
    cxGridBale->addFooterSummary("IZLAZ_KOL_ALT", SummaryKind::Sum, "###,###,##0.00");
    // The handles of these two sums are kept since baleFooterChanged reads the footer values
    // through them. The other footers are only shown.
    m_netoSummary = cxGridBale->addFooterSummary("NETOMASA", SummaryKind::Sum, "###,###,##0.00");
    m_koefSummary = cxGridBale->addFooterSummary("FQI_KOEF", SummaryKind::Sum);
    cxGridBale->setEmptyText("<Nema podataka>");
    // This question is the last chance to back out: the deletion is saved right after it by the
    // data set's own handler.
    cxGridBale->setConfirmDelete([] { return kBrisanjeStavke.ask(); });
    // A correction is saved by its own Enter, and the keyboard goes back to the scanner's field.
    cxGridBale->setEnterPostsRow(true);
    connect(cxGridBale, &widgets::DataGrid::enterPosted, this, [this] {
        cxBarkod->setFocus(Qt::OtherFocusReason);
    });
    // The scanner types wherever the keyboard is: on the grid its keys go to "BARKOD", and a scan
    // typed into an open cell is taken off the cell and handled as a scan.
    cxGridBale->setTypingTarget(cxBarkod);
    // Returning false leaves the text in the cell, so a typed weight is an ordinary correction.
    // Returning true tells the grid that the text was taken, and the cell does not receive the
    // barcode as its value.
    cxGridBale->setTextTaker([this](int, const QString &, const QString &text) {
        if (!m_rules.isScan(text))
            return false;
        const QString scan = scannedCode(text).left(cxBarkod->maxLength());
        // After the cell's editor has closed: the intake may show its pop-ups and reload the grid.
        QTimer::singleShot(0, this, [this, scan] {
            cxBarkod->setText(scan);
            cxBarkod->setFocus(Qt::OtherFocusReason);
            cxBarkodKeyPress();
        });
        return true;
    });
    connect(cxGridBale, &widgets::DataGrid::summariesChanged, this, [this] { baleFooterChanged(); });
    right->addWidget(cxGridBale, 3);
}

// The period filter hands over its dates, but the handler ignores them: cxButton4Click reads the
// period itself, together with the store and document chosen in the combo boxes beside it.
void TODObradaVagaI::buildOverview(QWidget *page)
{
    ScreenScaffold ui(this);
    auto *v = new QVBoxLayout(page);
    period = ui.periodFilter(v, {"cxOdDatuma", "cxDoDatuma", "cxButton4"},
                             [this](const QDate &, const QDate &) { cxButton4Click(); });
    cxOdDatuma = period->odEditor();
    cxDoDatuma = period->doEditor();
    cxButton4 = period->pregled();
    cxMagacin = new QComboBox(page);
    cxMagacin->setObjectName("cxMagacin");
    cxDokument = new QComboBox(page);
    cxDokument->setObjectName("cxDokument");
    period->row()->addWidget(new QLabel("Magacin", page));
    period->row()->addWidget(cxMagacin);
    period->row()->addWidget(new QLabel("Dokument", page));
    period->row()->addWidget(cxDokument);
    ui.addButtons(period, {{&btStampaj, "btStampaj", "Štampaj"}});

    cxGridZaglavlje = new widgets::DataGrid(&cdsZaglavlje, "cxGridZaglavlje", page);
    const struct { const char *field; const char *caption; } batchCols[] = {
        {"DATUMDPO", "Datum"}, {"BROJ_BATCHA", "Broj batcha"}, {"BLEND", "Blend"}, {"OPIS", "Opis"},
        {"BATCH_NO", "SAP Batch No."}, {"OPIS_STATUSA", "Status"}, {"BROJ", "Broj dokumenta"},
    };
    for (const auto &c : batchCols)
        cxGridZaglavlje->addColumn(c.field, c.caption);
    cxGridZaglavlje->setReadOnly(true);
    cxGridZaglavlje->setFilterRowVisible(true, "Ovde definisite pretragu");
    cxGridZaglavlje->setEmptyText("<Nema podataka>");
    v->addWidget(cxGridZaglavlje, 2);
    // The menu comes from the base screen. Its delete and export entries are hidden here, and its
    // edit entry opens the selected batch for intake on the first tab.
    PM_izmena->attach(cxGridZaglavlje);
    Obrisi1->setVisible(false);
    Export1->menuAction()->setVisible(false);
    PM_izmena->on("Izmeni1", [this] { Izmeni1Click(); });

    cxGridStavke = new widgets::DataGrid(&cdsStavke, "cxGridStavke", page);
    cxGridStavke->addColumn("BARKOD", "Barkod bale");
    cxGridStavke->addColumn("KOD", "Int.klasa");
    cxGridStavke->addColumn("IZLAZ_KOL", "Kolicina");
    cxGridStavke->addColumn("IZLAZ_KOL_ALT", "Masa (kg)");
    cxGridStavke->addColumn("POREKLO", "Poreklo");
    cxGridStavke->addColumn("PODSORTA", "Podsorta");
    cxGridStavke->setColumnFormat("IZLAZ_KOL", kCountFormat);
    cxGridStavke->setColumnFormat("IZLAZ_KOL_ALT", kWeightFormat);
    cxGridStavke->addFooterSummary("IZLAZ_KOL", SummaryKind::Sum, kCountFormat);
    cxGridStavke->addFooterSummary("IZLAZ_KOL_ALT", SummaryKind::Sum, "###,###,##0.00");
    cxGridStavke->setReadOnly(true);
    v->addWidget(cxGridStavke, 1);
}

// Runs at start and again from the refresh button, so it must be repeatable: data sets are closed
// before opening and the combo boxes cleared before filling. The period goes from the first of the
// month to today, so on 17 May it is 1 May to 17 May.
void TODObradaVagaI::FormCreate()
{
    const QDate today = processingNow().date();
    period->setPeriod(QDate(today.year(), today.month(), 1), today);
    try {
        cdsDokumenti.close();
        cdsDokumenti.open();
        cdsMagacin.close();
        cdsMagacin.open();
        cxDokument->clear();
        // When the lookup finds no row the combo box stays empty with index -1, and cxButton4Click
        // then asks for a choice instead of running the query.
        if (!cdsDokumenti.isEmpty())
            cxDokument->addItem(cdsDokumenti.field("DOKUMENT").asString(), SifraDokumentaBatcha);
        cxMagacin->clear();
        if (!cdsMagacin.isEmpty())
            cxMagacin->addItem(cdsMagacin.field("MAGACIN").asString(), SifraMagacinaObrade);
        reloadBatches();
    } catch (const std::exception &e) {
        interaction().information("Greska!! " + dbaccess::errorText(e));
    }
}

void TODObradaVagaI::showEvent(QShowEvent *e)
{
    TfmOsnovnaPrazna::showEvent(e);
    focusBarkod();
}

void TODObradaVagaI::reloadBatches()
{
    // Closing first makes open() read the list anew. The bounds are refreshed explicitly, which
    // also clears them when the list comes back empty.
    cdsAktivniBatchevi.close();
    cdsAktivniBatchevi.open();
    showFqiBounds();
}

void TODObradaVagaI::showFqiBounds()
{
    const bool row = cdsAktivniBatchevi.isActive() && !cdsAktivniBatchevi.isEmpty();
    // Both bounds in the format of the batch's index in the bale grid's footer.
    const auto bound = [&](const char *f) {
        // A bound that is null, or a list without a row, gives an empty label. A stored 0 is still
        // shown as a number, so the two cases can be told apart.
        const Value v = row ? cdsAktivniBatchevi.field(f).value() : Value();
        return v.isNull() ? QString() : widgets::formatNumber(v.toDouble(), kFqiFormat);
    };
    cxFqiMin->setText(bound("FQI_MIN"));
    cxFqiMax->setText(bound("FQI_MAX"));
}

void TODObradaVagaI::focusBarkod()
{
    // The field is emptied first, otherwise the next scan would be appended to the one just
    // handled. The window is not activated while a modal window is open, because that window needs
    // the keyboard.
    cxBarkod->clear();
    // A pop-up, the scale's window or a modal screen that has just closed may leave no window
    // active: the scanner's next keys must still land here.
    if (isVisible() && !isActiveWindow() && !QApplication::activeModalWidget())
        activateWindow();
    cxBarkod->setFocus(Qt::OtherFocusReason);
}

void TODObradaVagaI::popup(const IntakeMessage &m)
{
    PopupStyle style;
    // Messages marked as inspection fill the screen and come without a close button; the others
    // keep the default style.
    if (m.inspection) {
        style.maximized = true;
        style.hideClose = true;
        style.fontSize = 16;
    }
    PrikaziPoruku(m.text, m.colour, style);
}

void TODObradaVagaI::pinkError(const QString &prefix, const std::exception &e)
{
    PrikaziPoruku(prefix + dbaccess::errorText(e), kRefusalColour);
}

// An invalid colour means no colour: the view goes back to the base colour of the screen's own
// palette. The colour in use is also kept in m_baleColour.
void TODObradaVagaI::setBaleColour(const QColor &c, bool repaintNow)
{
    m_baleColour = c;
    // The view's own palette, not a style sheet: a style sheet re-polishes the grid at every scan.
    QTableView *view = cxGridBale->view();
    QPalette p = view->palette();
    p.setColor(QPalette::Base, c.isValid() ? c : palette().color(QPalette::Base));
    view->setPalette(p);
    // The weighing colour shows before the scale's window takes the thread; otherwise the next
    // paint is soon enough.
    if (repaintNow)
        view->viewport()->repaint();
    else
        view->viewport()->update();
}

// --- opening a batch ---

void TODObradaVagaI::openBatch(const Value &id)
{
    // An id that finds nothing throws before m_batch is changed, and the callers show the error.
    // m_opened is set last, so when the first opening fails while reading items or counts, the
    // check of a scan is still told that no batch is open.
    reopen(cdsObrada, "id", id);
    if (cdsObrada.isEmpty())
        throw dbaccess::DbError("Batch ne postoji.");
    m_batch = intakeBatch(cdsObrada);
    // An existing batch already has its number; only the copy made by cxNoviBatchClick carries one
    // that waits to be saved.
    m_autoNumber = 0;
    loadItems();
    reloadCounts(true);
    m_opened = true;
}

void TODObradaVagaI::loadItems()
{
    // The parameter and the filter are set while the data set is closed, so they apply to the rows
    // about to be read. m_filtered is switched on by a double click in the batch list; opening a
    // batch from the overview leaves it as it was.
    cdsObradaStavke.close();
    cdsObradaStavke.setParam("id", m_batch.id);
    if (m_filtered) {
        cdsObradaStavke.setFilter(QString("STATUS=%1").arg(kStatusStavkeUProizvodnji));
        cdsObradaStavke.setFiltered(true);
    }
    cdsObradaStavke.open();
}

void TODObradaVagaI::reloadCounts(bool groups)
{
    // The statistics need the batch, its blend and its number, the other lists only the batch's
    // id. With groups false the count per group is left as it stands, which suits calls that stay
    // within the same batch.
    cdsStatistika.setParam("idzg", m_batch.id);
    cdsStatistika.setParam("blend", m_batch.idBlend);
    cdsStatistika.setParam("batch", m_batch.brojBatchaText());
    std::vector<DataSet *> lists{&cdsStatistika, &cdsBaleProizvodjaca};
    if (groups)
        lists.push_back(&cdsBrojBalaGrupe);
    for (DataSet *ds : lists)
        if (ds != &cdsStatistika)
            ds->setParam("id", m_batch.id);
    // Another batch's lists are read anew; the same batch's in place (a scan changes a row or two).
    if (m_countsOf != m_batch.id.toString()) {
        // Going from batch 41 to 42, m_countsOf still holds "41", so all three lists are closed
        // and refresh starts from nothing. At the next scan both texts are "42" and the open lists
        // are updated in place.
        for (DataSet *ds : {&cdsStatistika, &cdsBaleProizvodjaca, &cdsBrojBalaGrupe})
            ds->close();
        m_countsOf = m_batch.id.toString();
    }
    m_rules.refresh(lists);
    statisticsFooterChanged(); // the mark holds for the very next scan
}

void TODObradaVagaI::cxGridBatchDblClick()
{
    // m_complete speaks of the batch opened now, not of the one clicked. While it is false the
    // operator is told which batch is unfinished and has to agree to leave it; a no keeps
    // everything as it was.
    if (!m_complete) {
        const QString shown = cdsObrada.isActive() && !cdsObrada.isEmpty()
                                  ? cdsObrada.field("BROJ_BATCHA").asString()
                                  : QString();
        PrikaziPoruku(notCompleteText(shown), kRefusalColour);
        if (!kPromenaBatcha.ask()) {
            focusBarkod();
            return;
        }
    }
    if (!cdsAktivniBatchevi.isActive() || cdsAktivniBatchevi.isEmpty())
        return;
    try {
        // Set before openBatch, because loadItems reads it on the way.
        m_filtered = true;
        openBatch(cdsAktivniBatchevi.field("ID").value());
        focusBarkod();
    } catch (const std::exception &e) {
        interaction().information("Greska!! " + dbaccess::errorText(e));
    }
}

// --- the intake ---

void TODObradaVagaI::cxBarkodKeyPress()
{
    const QString barkod = scannedCode(cxBarkod->text());
    try {
        // The settings are read at each scan and the same copy is used to the end of it, so the
        // check, the choice of the weight and its refusal cannot disagree about external weights.
        const IntakeParams params = intakeParams(DM_OD->cdsSystemOD);
        // A null batch tells the rules that nothing is opened yet. The verdict carries either a
        // refusal to show or the bale and any waiting vacuum weight that takeBale needs; nothing
        // has been written at this point.
        const IntakeVerdict v = m_rules.check(barkod, m_opened ? &m_batch : nullptr, m_complete, params);
        if (!v.taken()) {
            popup(*v.refusal);
            focusBarkod();
            return;
        }
        // The immediate repaint is asked for only when the scale is about to be read. With
        // external weights nothing blocks the thread, and the ordinary paint will do.
        setBaleColour(kWeighingColour, !params.externalWeights);
        // The one call that holds the screen: the scale's reading window.
        const double w = params.externalWeights ? 0.0 : ProcitajTezinu();
        // With external weights w is 0.0 without any reading, so the weight cannot be judged
        // alone: the settings and the vacuum data go along. A refusal here leaves the bale
        // scannable, since no row has been inserted yet.
        if (const std::optional<IntakeMessage> r = unreadWeightRefusal(params, w, v.vacuum)) {
            setBaleColour(QColor());
            popup(*r);
            focusBarkod();
            return;
        }
        const bool taken = takeBale(barkod, v, w);
        focusBarkod();
        if (taken) {
            setBaleColour(kTakenColour);
            m_colourTimer.start();
        } else {
            setBaleColour(QColor());
            PrikaziPoruku("Greska prilikom snimanja podatka o bali sa barkodom: " + barkod, kRefusalColour);
        }
        // The counts are read after a failed save too, so the screen shows what the database holds
        // in either case.
        reloadCounts(true);
    } catch (const std::exception &e) {
        setBaleColour(QColor());
        pinkError(QString(), e);
        focusBarkod();
    }
}

bool TODObradaVagaI::takeBale(const QString &barkod, const IntakeVerdict &v, double weight)
{
    // A bale is recorded only when its item reached the database; anything else leaves it scannable.
    m_takingBale = true;
    bool saved = false;
    try {
        // insert() places the new row before the current one, so moving to the first row puts the
        // bale at the top.
        if (!cdsObradaStavke.isEmpty())
            cdsObradaStavke.first();
        cdsObradaStavke.insert(); // newest first, as the list is read
        // Must follow insert(), which sets the defaults through the new-record handler, and come
        // before post(), which hands the finished row over for saving.
        fillIntakeItem(cdsObradaStavke, m_batch, barkod, v.bale, weight, v.vacuum);
        cdsObradaStavke.post();
        // The vacuuming weight the item takes is marked taken in the item's own transaction; an item
        // the save's guard refuses (no right to add) takes nothing.
        const PendingVacuum vacuum = v.vacuum;
        // The right and the vacuum data are copied into the hook by value, so it does not depend
        // on this screen's members while it runs inside the save.
        const bool mayAdd = PravoInsert;
        const SaveHook takeVacuum = [vacuum, mayAdd](dbaccess::Connection &con) {
            if (mayAdd)
                takeVacuumWeight(con, vacuum);
        };
        // Zero means the save reported no error. The right is tested as well, because a row the
        // guard holds back is not written and must not be reported as a taken bale.
        saved = SnimiPodatke(dspObradaStavke, cdsObradaStavke, takeVacuum) == 0 && PravoInsert;
    } catch (const std::exception &) {
        saved = false;
    }
    // Reached after an exception too, since the catch above only records the failure. Left set,
    // the flag would stop the saving of later corrections and the counts from other scales.
    m_takingBale = false;
    if (!saved) {
        // What is not on the server is not in the list either.
        if (cdsObradaStavke.isEditing())
            cdsObradaStavke.cancel();
        // An open edit is cancelled first, then the posted but unsaved row is dropped, and only
        // then is the list read again. An error in that reading goes on to cxBarkodKeyPress, which
        // shows it.
        if (cdsObradaStavke.hasChanges())
            cdsObradaStavke.cancelUpdates();
        loadItems();
    }
    return saved;
}

void TODObradaVagaI::itemChanged()
{
    // Saves corrections and deletions, not scans. Whatever the save left behind is dropped and the
    // list read again, so after a failure the row returns to its stored values. The field is
    // focused without being cleared, so a scan already being typed is not lost.
    if (SnimiPodatke(dspObradaStavke, cdsObradaStavke) != 0)
        PrikaziPoruku("Greska prilikom snimanja podatka o bali sa barkodom: " + scannedCode(cxBarkod->text()),
                      kRefusalColour);
    try {
        if (cdsObradaStavke.hasChanges())
            cdsObradaStavke.cancelUpdates();
        loadItems();
        reloadCounts(false);
    } catch (const std::exception &e) {
        pinkError("Greska!! ", e);
    }
    cxBarkod->setFocus(Qt::OtherFocusReason);
}

void TODObradaVagaI::baleFooterChanged()
{
    if (!m_opened || !cdsObradaStavke.isActive())
        return;
    // The index is worked out from the sums of the hidden coefficient column and the net mass.
    // Without a result the footer text is cleared and nothing is written to the batch.
    const std::optional<double> fqi
        = qualityIndex(cxGridBale->footerValue(m_koefSummary), cxGridBale->footerValue(m_netoSummary));
    if (!fqi) {
        cxGridBale->setFooterText("KOD", QString());
        return;
    }
    cxGridBale->setFooterText("KOD", qualityIndexText(*fqi));
    if (!cdsObrada.isActive() || cdsObrada.isEmpty())
        return;
    // The footer is recalculated at every reload, so an unchanged index must not be saved each
    // time. A stored 2.5 against a new 2.5 returns here; against 2.51 the difference is 0.01,
    // above the tolerance, and it is written. A null index is written the first time.
    const Value now = cdsObrada.field("FQI_INDEX").value();
    if (!now.isNull() && std::abs(now.toDouble() - *fqi) < 1e-9)
        return; // already written
    try {
        // The bale is taken already: a failure here is about the batch's index only.
        const QString failed = m_rules.saveQualityIndex(dspObrada, cdsObrada, *fqi);
        if (!failed.isEmpty())
            interaction().information(failed);
    } catch (const std::exception &e) {
        interaction().information("Greska snimanja!! " + dbaccess::errorText(e));
    }
}

void TODObradaVagaI::statisticsFooterChanged()
{
    try {
        // An empty result means that completeness cannot be told, and m_complete keeps its last
        // value. The grid is repainted only on a real change, as both its colours depend on this
        // mark.
        const std::optional<bool> complete = batchComplete(cdsStatistika);
        if (complete && *complete != m_complete) {
            m_complete = *complete;
            cxGridStatistika->view()->viewport()->update();
        }
    } catch (const std::exception &e) {
        interaction().information("Greska !! " + dbaccess::errorText(e));
    }
}

void TODObradaVagaI::saveAktivan()
{
    if (!cdsAktivniBatchevi.isActive())
        return;
    // The tick is written to the batch at once: without the change right it is taken back.
    if (!requireRight(*this, Right::Update)) {
        if (cdsAktivniBatchevi.isEditing())
            cdsAktivniBatchevi.cancel();
        cdsAktivniBatchevi.cancelUpdates();
        return;
    }
    // The row has to be posted first, since a value still being edited is not yet among the
    // changes to save.
    if (cdsAktivniBatchevi.isEditing())
        cdsAktivniBatchevi.post();
    SnimiPodatke(dspAktivniBatchevi, cdsAktivniBatchevi);
}

// --- the keys ---

void TODObradaVagaI::cxSledecaBalaClick()
{
    DataSet &list = cdsAktivniBatchevi;
    if (!list.isActive() || list.isEmpty())
        return;
    if (!requireRight(*this, Right::Update)) {
        focusBarkod();
        return;
    }
    // The message names the selected batch and appears only if that batch is ticked. The question
    // comes in either case, because the loop below touches every ticked batch and not just the
    // selected one.
    if (!m_complete) {
        if (list.field("AKTIVAN").asInt() == 1)
            PrikaziPoruku("Batch " + list.field("BROJ_BATCHA").asString() + " NIJE pripremljen do kraja!! ",
                kRefusalColour);
        if (!kIpakPromeni.ask()) {
            focusBarkod();
            return;
        }
    }
    if (!kZavrsetak.ask())
        return;
    try {
        bool refused = false;
        // One moment is taken for the whole run, so every batch changed here carries the same
        // time.
        const QDateTime now = processingNow();
        // All ticked batches move on together or not at all. With three ticked and the second
        // refused for its bounds, the first is already posted in the list but not saved, and
        // cancelUpdates() below drops it again.
        for (int row = 0; row < list.recordCount(); ++row) {
            list.moveTo(row);
            if (list.field("AKTIVAN").asInt() != 1)
                continue;
            if (const std::optional<QString> r = qualityBoundsRefusal(list)) {
                PrikaziPoruku(*r, kRefusalColour);
                refused = true;
                break;
            }
            moveToNextStatus(list, now, dayStart());
            list.post();
        }
        // Saving waits until the loop has passed every row. The cancelUpdates() after it clears
        // whatever is still pending, and the list is then read from the database.
        if (!refused)
            SnimiPodatke(dspAktivniBatchevi, list);
        list.cancelUpdates();
        reloadBatches();
    } catch (const std::exception &e) {
        pinkError("Greska prilikom promene statusa BATCH-a: ", e);
        if (list.isEditing())
            list.cancel();
        list.cancelUpdates();
    }
}

void TODObradaVagaI::cxNoviBatchClick()
{
    if (!PravoInsert) {
        interaction().information("Nemate prava da dodate podatke!");
        return;
    }
    if (!cdsAktivniBatchevi.isActive() || cdsAktivniBatchevi.isEmpty() || !kNoviBatch.ask())
        return;
    try {
        // The original is read into a data set of its own, because cdsObrada is about to hold the
        // copy and both are needed side by side.
        DataSet source;
        defineOpenedBatch(source, m_con);
        source.setParam("id", cdsAktivniBatchevi.field("ID").value());
        source.open();
        if (source.isEmpty())
            throw dbaccess::DbError("Batch ne postoji.");
        // The id -1 is used to open the data set without a batch in it, ready for append().
        reopen(cdsObrada, "id", -1);
        cdsObrada.append();
        // The number given to the copy is kept in m_autoNumber because saveBatch needs it below;
        // it is cleared once the batch is saved.
        m_autoNumber = copyAsNewBatch(cdsObrada, source, *m_con, processingNow(),
                                      Korisnik ? Korisnik->SifraRadnika : 0);
        // The recipe's data of the copy, for the intake's limits.
        for (const char *f : {"GRUPA_FQI", "BROJ_BL_KOOPERANTA", "OPIS_BLENDA", "NAPOMENA", "BERBA",
                              "DATUM_BLENDA"})
            cdsObrada.field(f).setValue(source.field(f).value());
        cdsObrada.post();
        // The intake moves to the copy only when the save reports no failure. Otherwise m_batch
        // still describes the batch opened before, and scans are not booked to one the database
        // does not have.
        if (tellAll(saveBatch(*m_con, dspObrada, cdsObrada, m_autoNumber)) == 0) {
            m_batch = intakeBatch(cdsObrada);
            m_autoNumber = 0;
            // Scans go into the new batch from now on.
            loadItems();
            reloadCounts(true);
            m_opened = true;
        }
        reloadBatches();
    } catch (const std::exception &e) {
        interaction().information("Greska!! " + dbaccess::errorText(e));
    }
}

void TODObradaVagaI::cxVakumiranjeClick()
{
    try {
        // The flag is 1 exactly while the vacuuming screen is open. Both the normal path and the
        // error path put it back to 0, and a new way out of this method has to do the same.
        setVacuumingFlag(*m_con, 1);
        {
            // The wait cursor covers only the building of the screen. It is taken off for the time
            // the operator works there and set again afterwards, so that the destructor finds one
            // to restore.
            WaitCursor wait;
            auto *screen = createForm<TfmVakumiranje>(this);
            // The vacuuming screen works with the rights this screen was opened with.
            screen->PravoInsert = PravoInsert;
            screen->PravoUpdate = PravoUpdate;
            screen->PravoDelete = PravoDelete;
            QApplication::restoreOverrideCursor();
            execModalAndFree(screen);
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
        setVacuumingFlag(*m_con, 0);
        focusBarkod();
    } catch (const std::exception &) {
        // Resetting the flag may fail for the same reason as the work above, so it has its own
        // handler; an exception must not leave this one before the message is shown.
        try {
            setVacuumingFlag(*m_con, 0);
        } catch (const std::exception &) {
            // the message below is the one that matters
        }
        const QString barkod = cdsObradaStavke.isActive() && !cdsObradaStavke.isEmpty()
                                   ? cdsObradaStavke.field("BARKOD").asString()
                                   : QString();
        PrikaziPoruku("Greska prilikom promene statusa bale sa barkodom: " + barkod, kRefusalColour);
    }
}

void TODObradaVagaI::cxReklasiranjeClick()
{
    try {
        auto *screen = createForm<TfmPromenaPodataka>(this);
        // The bale data change works with the rights this screen was opened with.
        screen->PravoInsert = PravoInsert;
        screen->PravoUpdate = PravoUpdate;
        screen->PravoDelete = PravoDelete;
        execModalAndFree(screen);
        // Bale data may have been changed on that screen, so the statistics, the growers and the
        // item list are read again. Without an opened batch there is nothing to read.
        if (m_opened) {
            reloadCounts(false);
            loadItems();
        }
    } catch (const std::exception &e) {
        pinkError("Greska!! ", e);
    }
    focusBarkod();
}

// True means that the correction was dealt with, saved or refused with a message, and the caller
// must not reload. False means that nothing was pending. If 48.5 is typed into NETOMASA and F12
// pressed, the value is committed, posted and saved by itemChanged, which also reads the list.
bool TODObradaVagaI::savePendingCorrection()
{
    // Text still in the cell's editor is not in the record yet; without this step the checks below
    // would not see it.
    cxGridBale->commitEditor();
    DataSet &items = cdsObradaStavke;
    if (!items.isActive())
        return false;
    if (items.isEditing()) {
        // A row merely opened for editing has nothing to save, so it is closed without a post and
        // does not cause a write.
        if (!items.isModified()) {
            items.cancel();
        } else {
            m_takingBale = true; // saved here, not by the post's own handler
            try {
                items.post();
            } catch (const std::exception &e) {
                m_takingBale = false;
                pinkError("Greska!! ", e);
                // After a failed post the answer is still true: a reload would throw away the
                // value the operator has just been told about.
                return true;
            }
            m_takingBale = false;
        }
    }
    if (!items.hasChanges())
        return false;
    itemChanged();
    return true;
}

void TODObradaVagaI::btRefreshClick()
{
    if (!m_opened)
        return;
    // A correction still in the grid is saved, not dropped by the reload (saving reloads too).
    if (savePendingCorrection())
        return;
    try {
        loadItems();
    } catch (const std::exception &e) {
        pinkError("Greska!! Timer!!  ", e);
    }
}

// Both combo boxes must have a selection, as their data go into the query as the document and
// store codes. Index -1 means that FormCreate found no row to fill them with.
void TODObradaVagaI::cxButton4Click()
{
    if (cxDokument->currentIndex() < 0) {
        interaction().information("Izaberite dokument");
        return;
    }
    if (cxMagacin->currentIndex() < 0) {
        interaction().information("Izaberite magacin");
        return;
    }
    try {
        // The cursor object lives to the end of the try block, so the normal cursor is back before
        // an error message is shown.
        WaitCursor wait(Qt::BusyCursor);
        reopen(cdsZaglavlje, {{"od_datuma", period->od()},
                              {"do_datuma", period->doDatuma()},
                              {"doc", cxDokument->currentData().toInt()},
                              {"mg", cxMagacin->currentData().toInt()}});
    } catch (const std::exception &e) {
        interaction().information("Greska!! " + dbaccess::errorText(e));
    }
}

void TODObradaVagaI::Izmeni1Click()
{
    // Opening from the overview needs the right to change, and unlike the double click in the
    // batch list it does not ask about an unfinished batch.
    if (!PravoUpdate) {
        interaction().information("Nemate prava da menjate podatke!");
        return;
    }
    if (!cdsZaglavlje.isActive() || cdsZaglavlje.isEmpty())
        return;
    try {
        // The batch is opened before the tab is switched, so after a failure the operator stays on
        // the overview with the message.
        openBatch(cdsZaglavlje.field("ID").value());
        pcGlavni->setCurrentIndex(0);
        focusBarkod();
    } catch (const std::exception &e) {
        interaction().information("Greska!! " + dbaccess::errorText(e));
    }
}

// --- closing ---

void TODObradaVagaI::keyPressEvent(QKeyEvent *e)
{
    // Escape counts only alone or with the keypad modifier; any other combination goes to the base
    // class. Accepting the event ends its handling here, so Escape closes the screen only through
    // the question.
    if (e->key() == Qt::Key_Escape && (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier)) {
        e->accept();
        ZatvoriFormuExecute();
        return;
    }
    TfmOsnovnaPrazna::keyPressEvent(e);
}

void TODObradaVagaI::ZatvoriFormuExecute()
{
    // This yes does not set m_closeConfirmed, so the closing path that follows still applies its
    // own condition and question.
    if (kZatvori.ask())
        close();
}

void TODObradaVagaI::closeEvent(QCloseEvent *e)
{
    // Closing the frame of the minimised screen ends here without done(): ask as done() does.
    auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget());
    // Applies only when the screen is hidden while its frame is still visible, which is the
    // minimised state. The frame must be minimised again after ignore(), so that a no leaves it as
    // it was.
    if (!m_closeConfirmed && !isVisible() && sub && sub->isVisible()) {
        if (!kKraj.ask()) {
            e->ignore();
            sub->showMinimized();
            return;
        }
        // Remembered so that done(), if the base class gets there, does not ask a second time.
        m_closeConfirmed = true;
    }
    TfmOsnovnaPrazna::closeEvent(e);
}

void TODObradaVagaI::done(int r)
{
    auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget());
    // A minimised child is hidden inside its frame and still asks.
    if (!m_closeConfirmed && (isVisible() || (sub && sub->isVisible()))) {
        // A screen that is not shown, with no visible frame around it, ends without a question. On
        // a no the base done() is not called, so the screen lives on with its batch and unsaved
        // state intact.
        if (!kKraj.ask()) {
            // No keeps the screen, out of the way.
            if (sub)
                sub->showMinimized();
            else
                showMinimized();
            return;
        }
        m_closeConfirmed = true;
    }
    TfmOsnovnaPrazna::done(r);
}
