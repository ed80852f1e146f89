#include "FormHelpers.h"
#include "OD_OtvaranjeBatcha.h"

#include "FieldLookup.h"
#include "Interaction.h"
#include "OD_DM.h"
#include "OD_DmPretraga.h"
#include "OD_PromenaStatusaBatcha.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "widgets/datagrid.h"
#include "widgets/dbeditors.h"

#include <QAction>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using dataset::DataSet;
using dataset::Field;
using dbaccess::Value;

using dbaccess::errorText;

namespace {

std::function<QDateTime()> g_clock;
std::function<void(int)> g_numberTaken;

// Another saver of the same designation changed the locked row first.
bool isUpdateConflict(const SaveResult &r)
{
    return r.sqlCode == -913 || r.sqlState == "40001" || r.reason.contains("update conflicts");
}

} // namespace

// --- clock, working day, numbering ---

QDateTime processingNow()
{
    return g_clock ? g_clock() : QDateTime::currentDateTime();
}

void setProcessingClock(std::function<QDateTime()> clock)
{
    g_clock = std::move(clock);
}

QDateTime processingDay(const QDateTime &now)
{
    if (!DM_OD)
        return now;
    DataSet &sys = DM_OD->cdsSystemOD;
    if (!sys.isActive() || sys.isEmpty())
        return now;
    const QTime start = sys.value(0, "START_RADNI_DAN").toTime();
    if (!start.isValid())
        return now;
    return now.addMSecs(-qint64(start.msecsSinceStartOfDay()));
}

int nextBatchNumber(dbaccess::Connection &con, const Value &idBlenda)
{
    dbaccess::Query q(con,
        "select max(BROJ_BATCHA) + 1 as BROJ_BATCHA from MG_ZG "
        "where SIFRA_DOKUMENTA = :doc and IDBLENDA = :blend");
    q.setParam("doc", SifraDokumentaBatcha);
    q.setParam("blend", idBlenda);
    q.open();
    const Value v = q.next() ? q.value(0) : Value();
    q.close();
    return v.isNull() || v.toInt() <= 0 ? 1 : v.toInt();
}

void setBatchNumberTakenHook(std::function<void(int)> hook)
{
    g_numberTaken = std::move(hook);
}

int SnimiBatch(
    dbaccess::Connection &con, dataset::Provider &provider, DataSet &batch, int &autoNumber, int *savedNumber)
{
    // A batch whose number came from the numbering takes it again at the save, unless the user
    // typed another one.
    auto needsNumber = [&]() {
        if (autoNumber <= 0 || !batch.isActive() || batch.currentRow() < 0)
            return false;
        const dataset::UpdateKind kind = batch.updateStatus();
        const bool newDesignation = kind == dataset::UpdateKind::Insert
            || (kind == dataset::UpdateKind::Modify
                && batch.field("IDBLENDA").value() != batch.field("IDBLENDA").oldValue());
        return newDesignation && batch.field("BROJ_BATCHA").asInt() == autoNumber;
    };
    bool renumber = false;
    const SaveHook takeNumber = [&](dbaccess::Connection &c) {
        renumber = needsNumber();
        if (!renumber)
            return;
        const Value oznaka = batch.field("IDBLENDA").value();
        // The first statement of the save: savers of one designation queue up here.
        dbaccess::Query lock(c, "update OD_OZNAKA_BLENDA set OZNAKA_BLENDA = OZNAKA_BLENDA where ID = :id");
        lock.setParam("id", oznaka);
        lock.exec();
        const int n = nextBatchNumber(c, oznaka);
        if (batch.field("BROJ_BATCHA").asInt() != n) {
            batch.edit();
            batch.field("BROJ_BATCHA").setValue(n);
            batch.post();
        }
        autoNumber = n;
        if (g_numberTaken)
            g_numberTaken(n);
    };
    for (int attempt = 0;; ++attempt) {
        const SaveResult r = saveLists(con, {{provider, batch}}, takeNumber);
        if (r.deferred)
            return 0;
        if (r.saved)
            break;
        const bool lockLost
            = r.stage == SaveResult::Stage::Hook || r.stage == SaveResult::Stage::Commit;
        if (renumber && lockLost && isUpdateConflict(r) && attempt < 20)
            continue; // the other saver has committed: take the number after its one
        interaction().error(saveFailureMessage(r));
        return 1;
    }
    if (savedNumber)
        *savedNumber = batch.isActive() && batch.currentRow() >= 0 ? batch.field("BROJ_BATCHA").asInt() : 0;
    return 0;
}

// --- the screen ---

TfmOtvaranjeBatcha::TfmOtvaranjeBatcha(QWidget *owner)
    : TfmOsnovnaPrazna(owner)
{
    setObjectName("fmOtvaranjeBatcha");
    setWindowTitle("Otvaranje batch-a");
    m_con = &DM_OD->SC_OD;
    defineData();
    buildUi();
}

TfmOtvaranjeBatcha::~TfmOtvaranjeBatcha() = default;

void TfmOtvaranjeBatcha::defineData()
{
    cdsBatch.setObjectName("cdsBatch");
    cdsBatch.setConnection(m_con);
    cdsBatch.setSql("select o.*, b.OPIS as BLEND from MG_ZG o inner join OD_BLEND b on o.IDBLEND = b.ID "
                    "where o.ID = :id");
    cdsBatch.setKeyFields("ID");
    cdsBatch.setTableName("MG_ZG");
    cdsBatch.setParam("id", -1);
    cdsBatch.setAfterOpen([](DataSet &ds) {
        // No batch without a recipe.
        ds.field("BLEND").setRequired(true);
        ds.field("BLEND").setWriteBack(false);
    });
    cdsBatch.setOnNewRecord([this](DataSet &ds) { cdsBatchNewRecord(ds); });
    cdsBatch.setOnFieldChange([this](Field &f) {
        if (f.name() == "IDBLENDA")
            cdsBatchIDBLENDChange(f);
        else if (f.name() == "STATUS")
            cdsBatchSTATUSChange(f);
    });

    cdsZaglavlje.setObjectName("cdsZaglavlje");
    cdsZaglavlje.setConnection(m_con);
    cdsZaglavlje.setSql("select o.*, b.OPIS as BLEND, s.OPIS as OPIS_STATUSA, r.RADNIK from MG_ZG o "
                        "inner join OD_BLEND b on o.IDBLEND = b.ID "
                        "inner join OD_OBRADA_STATUS s on s.ID = o.STATUS "
                        "inner join TBLRADNICI r on r.SIFRA_RADNIKA = o.SIFRA_RADNIKA "
                        "where o.DATUMDPO between :od_datuma and :do_datuma and o.SIFRA_MAGACINA = :mg "
                        "and o.SIFRA_DOKUMENTA = :doc order by o.BROJ desc, o.ID desc");
    cdsZaglavlje.setKeyFields("ID");
}

void TfmOtvaranjeBatcha::buildUi()
{
    auto *main = new QVBoxLayout(this);
    pcGlavni = new QTabWidget(this);
    pcGlavni->setObjectName("pcGlavni");
    main->addWidget(pcGlavni);

    // --- first tab ---
    auto *tab = new QWidget;
    tab->setObjectName("tsOtvaranje");
    pcGlavni->addTab(tab, "     Otvaranje batch-a     ");
    auto *v = new QVBoxLayout(tab);
    auto *buttons = new QHBoxLayout;
    auto button = [](QPushButton *&b, const char *name, const QString &text, QWidget *parent, QHBoxLayout *row) {
        b = addButton(row, parent, name, text);
    };
    button(btNoviDoc, "btNoviDoc", "Nov nalog (F2)", tab, buttons);
    button(btSnimi, "btSnimi", "Snimi (F3)", tab, buttons);
    button(btStampaj, "btStampaj", "Štampaj (F4)", tab, buttons);
    button(btFunkcije, "btFunkcije", "Funkcije...", tab, buttons);
    buttons->addStretch(1);
    v->addLayout(buttons);
    btSnimi->setEnabled(false);
    connect(btNoviDoc, &QPushButton::clicked, this, [this] { btNoviDocClick(); });
    connect(btSnimi, &QPushButton::clicked, this, [this] { btSnimiClick(); });

    auto *cols = new QHBoxLayout;
    auto *left = new QFormLayout;
    auto *right = new QFormLayout;
    cols->addLayout(left, 1);
    cols->addLayout(right, 1);
    v->addLayout(cols);
    v->addStretch(1);
    widgets::FormRows l(left), r(right);
    using namespace widgets;
    cxBrojBatch = l.add("Broj batch-a", new DbNumberEdit(&cdsBatch, "BROJ_BATCHA", "cxBrojBatch"));
    cxBlend = l.add("Blend . . . . . . . .", new QLineEdit);
    cxBlend->setObjectName("cxBlend");
    cxDatum = l.add("Datum kreiranja", new DbDateEdit(&cdsBatch, "DATUMDPO", "cxDatum"));
    cxVreme = l.add("Vreme . . . . . . .", new DbDateTimeEdit(&cdsBatch, "VREME", "cxVreme"));
    cxStatus = l.add("Status . . . . . . .",
        new DbLookupCombo(&cdsBatch, "STATUS", &DM_OD->cdsStatusBatcha, "ID", "OPIS", "cxStatus"));
    cxNapomena = l.add("Napomena", new DbEdit(&cdsBatch, "OPIS", "cxNapomena"));
    // MG_ZG.OPIS of the plant's table, whatever the database at hand declares.
    cxNapomena->setMaxLength(kNapomenaMaxLength);
    cxAktivan = new DbCheckBox(&cdsBatch, "AKTIVAN", "Aktivan", "cxAktivan");
    left->addRow(cxAktivan);
    cxUkupnoBala
        = r.add("Ukupno bala u  batch-u", new DbNumberEdit(&cdsBatch, "UKUPNO_BALA_BATCH", "cxUkupnoBala"));
    cxBrBalaKooper
        = r.add("Broj bala po kooperantu", new DbNumberEdit(&cdsBatch, "BR_BALA_KOOPER", "cxBrBalaKooper"));
    cxBrojKooperGrupe = r.add(
        "Broj kooperantu iz grupe", new DbNumberEdit(&cdsBatch, "BROJ_KOOPER_GRUPE", "cxBrojKooperGrupe"));
    cxBrojBalaGrupe
        = r.add("Broj bala za grupu", new DbNumberEdit(&cdsBatch, "BROJ_BALA_GRUPE", "cxBrojBalaGrupe"));
    cxIdBlend = r.add("ID Blenda", new DbNumberEdit(&cdsBatch, "IDBLEND", "cxIdBlend"));
    cxIdBlend->setReadOnly(true);
    cxProvPorekla = new DbCheckBox(&cdsBatch, "PROV_POREKLA", "Provera porekla", "cxProvPorekla");
    right->addRow(cxProvPorekla);
    cxKontrolaKol = new DbCheckBox(&cdsBatch, "KONTROLA_KOL", "Kontrola kolicina", "cxKontrolaKol");
    right->addRow(cxKontrolaKol);
    connect(cxKontrolaKol, &QCheckBox::clicked, this, [this] {
        try {
            if (cdsBatch.isActive() && cdsBatch.isEditing())
                cdsBatch.post();
        } catch (const std::exception &e) {
            interaction().error(errorText(e));
        }
    });

    new EnterKey(cxBrojBatch, [this] { cxBlend->setFocus(Qt::OtherFocusReason); });
    new EnterKey(cxBlend, [this] { cxBlendKeyPress(); });
    new EnterKey(cxNapomena, [this] { btSnimi->setFocus(Qt::OtherFocusReason); });
    watchChanges({&cdsBatch});

    // The recipe's name is searched here, so the editor is not bound: it shows the batch's BLEND.
    connect(&cdsBatch, &DataSet::rowsReset, this, [this] { showBlend(); });
    connect(&cdsBatch, &DataSet::currentChanged, this, [this] { showBlend(); });
    connect(&cdsBatch, &DataSet::fieldChanged, this, [this](const QString &name) {
        if (name == "BLEND")
            showBlend();
    });

    // --- second tab ---
    auto *tabPregled = new QWidget;
    tabPregled->setObjectName("tsPregled");
    pcGlavni->addTab(tabPregled, "     Pregled batch-a     ");
    auto *pv = new QVBoxLayout(tabPregled);
    auto *filter = new QHBoxLayout;
    cxOdDatuma = addDateField(filter, tabPregled, "cxOdDatuma", "Od datuma");
    cxDoDatuma = addDateField(filter, tabPregled, "cxDoDatuma", "Do datuma");
    button(cxButton2, "cxButton2", "Pregled", tabPregled, filter);
    button(btStampajPregled, "btStampajPregled", "Štampaj (F4)", tabPregled, filter);
    filter->addStretch(1);
    pv->addLayout(filter);
    connect(cxButton2, &QPushButton::clicked, this, [this] { cxButton2Click(); });

    cxPregledZaglavlje = new DataGrid(&cdsZaglavlje, "cxPregledZaglavlje", tabPregled);
    cxPregledZaglavlje->addColumn("DATUM_OD", "Datum aktivacije batch-a");
    cxPregledZaglavlje->addColumn("DATUM_OBRADE", "Radni dan obrade - za izvestaje");
    cxPregledZaglavlje->addColumn("BROJ_BATCHA", "Broj batch-a");
    cxPregledZaglavlje->addColumn("BATCH_NO", "SAP Batch No.");
    cxPregledZaglavlje->addCheckColumn("KONTROLA_KOL", "Kontrola kolicina");
    cxPregledZaglavlje->addColumn("OPIS_STATUSA", "Status");
    cxPregledZaglavlje->addColumn("BLEND", "Blend");
    cxPregledZaglavlje->addColumn("OPIS", "Napomena");
    cxPregledZaglavlje->addCheckColumn("PROV_POREKLA", "Provera porekla");
    cxPregledZaglavlje->addColumn("UKUPNO_BALA_BATCH", "Ukupno bala u batch-u");
    cxPregledZaglavlje->addColumn("BR_BALA_KOOPER", "Broj bala po kooperantu");
    cxPregledZaglavlje->addColumn("BROJ_KOOPER_GRUPE", "Broj kooperanata po grupi");
    cxPregledZaglavlje->addColumn("BROJ_BALA_GRUPE", "Broj bala za grupu");
    cxPregledZaglavlje->addColumn("FQI_INDEX", "FQI index");
    cxPregledZaglavlje->addColumn("VREME", "Vreme");
    cxPregledZaglavlje->addColumn("AKTIVAN", "Aktivan");
    cxPregledZaglavlje->addColumn("RADNIK", "Radnik");
    cxPregledZaglavlje->setReadOnly(true);
    cxPregledZaglavlje->setEmptyText("<Nema podataka>");
    pv->addWidget(cxPregledZaglavlje, 1);
    cxPregledZaglavlje->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cxPregledZaglavlje->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        PM_izmena->popup(cxPregledZaglavlje->view()->viewport()->mapToGlobal(p));
    });
    // The list's menu holds "Izmeni" and "Obrisi" only.
    Export1->menuAction()->setVisible(false);
    connect(Izmeni1, &QAction::triggered, this, [this] { Izmeni1Click(); });
    connect(Obrisi1, &QAction::triggered, this, [this] { Obrisi1Click(); });
}

void TfmOtvaranjeBatcha::FormCreate()
{
    const QDate today = processingNow().date();
    setPeriod(QDate(today.year(), today.month(), 1), QDate(today.year(), today.month(), today.daysInMonth()));
    try {
        if (!DM_OD->cdsStatusBatcha.isActive())
            DM_OD->cdsStatusBatcha.open();
    } catch (const std::exception &e) {
        greska(e);
    }
}

void TfmOtvaranjeBatcha::setPeriod(const QDate &od, const QDate &doDat)
{
    static_cast<QDateEdit *>(cxOdDatuma)->setDate(od);
    static_cast<QDateEdit *>(cxDoDatuma)->setDate(doDat);
}

void TfmOtvaranjeBatcha::greska(const std::exception &e)
{
    interaction().information("Greska!! " + errorText(e));
}

void TfmOtvaranjeBatcha::showBlend()
{
    const bool row = cdsBatch.isActive() && cdsBatch.currentRow() >= 0;
    cxBlend->setText(row ? cdsBatch.field("BLEND").asString() : QString());
}

void TfmOtvaranjeBatcha::otvori(const Value &id)
{
    cdsBatch.close();
    cdsBatch.setParam("id", id);
    cdsBatch.open();
}

// --- new batch ---

void TfmOtvaranjeBatcha::btNoviDocClick()
{
    if (!PravoInsert) {
        interaction().information("Nemate prava da dodate podatke!");
        return;
    }
    try {
        m_autoNumber = 0;
        otvori(-1);
        cdsBatch.append();
        btSnimi->setEnabled(true);
        pcGlavni->setCurrentIndex(0);
        cxBlend->setFocus(Qt::OtherFocusReason);
    } catch (const std::exception &e) {
        greska(e);
    }
}

void TfmOtvaranjeBatcha::cdsBatchNewRecord(DataSet &ds)
{
    const QDateTime now = processingNow();
    ds.field("ID").setValue(m_con->generateId("SP_GEN_MG_ZG_ID"));
    ds.field("SIFRA_MAGACINA").setValue(SifraMagacinaObrade);
    ds.field("SIFRA_MAGACINA_U").setValue(SifraMagacinaU);
    ds.field("SIFRA_DOKUMENTA").setValue(SifraDokumentaBatcha);
    ds.field("SIFRA_KOMITENTA").setValue(0);
    ds.field("SIFRA_RADNIKA").setValue(Korisnik ? Korisnik->SifraRadnika : 0);
    ds.field("VREME").setValue(now);
    ds.field("DATUMDPO").setValue(now.date());
    ds.field("AKTIVAN").setValue(1);
    ds.field("KONTROLA_KOL").setValue(1);
    ds.field("STATUS").setValue(10);
}

// --- recipe ---

void TfmOtvaranjeBatcha::cxBlendKeyPress()
{
    // The recipe goes into the batch being edited: before "Nov nalog" (or "Izmeni") there is none.
    if (!cdsBatch.isActive() || cdsBatch.currentRow() < 0)
        return;
    TOD_DM_Pretraga *pretraga = OD_DM_Pretraga;
    std::unique_ptr<TOD_DM_Pretraga> own;
    if (!pretraga) {
        own = std::make_unique<TOD_DM_Pretraga>(m_con);
        pretraga = own.get();
    }
    FieldLookup l;
    l.search = &pretraga->cdsBlend;
    l.params = {"broj", "opis"};
    l.target = &cdsBatch;
    l.assign = {{"IDBLEND", "ID"}, {"IDRECEPTURE", "ID"}, {"IDBLENDA", "IDBLENDA"}, {"BLEND", "OPIS"}};
    l.onChosen = [this](DataSet &recept) {
        // The four limits as reals.
        cdsBatch.field("UKUPNO_BALA_BATCH").setValue(recept.field("UKUPNO_BALA").asDouble());
        cdsBatch.field("BR_BALA_KOOPER").setValue(recept.field("BROJ_BL_KOOPERANTA").asDouble());
        cdsBatch.field("BROJ_KOOPER_GRUPE").setValue(recept.field("BROJ_KOOPER_GRUPE").asDouble());
        cdsBatch.field("BROJ_BALA_GRUPE").setValue(recept.field("BROJ_BALA_GRUPE").asDouble());
        cdsBatch.field("PROV_POREKLA").setValue(recept.field("PROV_POREKLA").value());
    };
    l.pickFields = {"VAZI_OD", "OPIS", "NAPOMENA"};
    l.owner = this;
    l.nextFocus = cxNapomena;
    runFieldLookup(l, cxBlend->text());
    showBlend();
}

void TfmOtvaranjeBatcha::cdsBatchIDBLENDChange(Field &f)
{
    try {
        const int n = nextBatchNumber(*m_con, f.value());
        f.dataSet()->field("BROJ_BATCHA").setValue(n);
        m_autoNumber = n;
    } catch (const std::exception &e) {
        greska(e);
    }
}

void TfmOtvaranjeBatcha::cdsBatchSTATUSChange(Field &f)
{
    if (f.isNull() || f.asInt() != 20)
        return;
    const QDateTime now = processingNow();
    f.dataSet()->field("DATUM_OD").setValue(now);
    f.dataSet()->field("DATUM_OBRADE").setValue(processingDay(now));
}

// --- save, overview, edit, delete ---

void TfmOtvaranjeBatcha::btSnimiClick()
{
    const int shown
        = cdsBatch.isActive() && cdsBatch.currentRow() >= 0 ? cdsBatch.field("BROJ_BATCHA").asInt() : 0;
    int saved = 0;
    if (SnimiBatch(*m_con, dspBatch, cdsBatch, m_autoNumber, &saved) != 0)
        return;
    m_autoNumber = 0;
    btSnimi->setEnabled(false);
    btNoviDoc->setFocus(Qt::OtherFocusReason);
    if (shown != 0 && saved != shown)
        interaction().information(
            QString("Broj batch-a %1 je u medjuvremenu zauzet. Batch je snimljen pod brojem %2.")
                .arg(shown)
                .arg(saved));
}

void TfmOtvaranjeBatcha::cxButton2Click()
{
    try {
        cdsZaglavlje.close();
        cdsZaglavlje.setParam("od_datuma", static_cast<QDateEdit *>(cxOdDatuma)->date());
        cdsZaglavlje.setParam("do_datuma", static_cast<QDateEdit *>(cxDoDatuma)->date());
        cdsZaglavlje.setParam("mg", SifraMagacinaObrade);
        cdsZaglavlje.setParam("doc", SifraDokumentaBatcha);
        cdsZaglavlje.open();
    } catch (const std::exception &e) {
        greska(e);
    }
}

void TfmOtvaranjeBatcha::Izmeni1Click()
{
    if (!PravoUpdate) {
        interaction().information("Nemate prava da menjate podatke!");
        return;
    }
    if (!cdsZaglavlje.isActive() || cdsZaglavlje.isEmpty())
        return;
    try {
        m_autoNumber = 0;
        otvori(cdsZaglavlje.field("ID").value());
        pcGlavni->setCurrentIndex(0);
        btSnimi->setEnabled(true);
    } catch (const std::exception &e) {
        greska(e);
    }
}

void TfmOtvaranjeBatcha::Obrisi1Click()
{
    if (!PravoDelete) {
        interaction().information("Nemate prava da brisete podatke!");
        return;
    }
    if (!cdsZaglavlje.isActive() || cdsZaglavlje.isEmpty())
        return;
    try {
        dbaccess::Transaction transaction(*m_con);
        dbaccess::Query sqlDelete(*m_con, "delete from MG_ZG where ID = :id");
        sqlDelete.setParam("id", cdsZaglavlje.field("ID").value());
        sqlDelete.exec();
        transaction.commit();
    } catch (const std::exception &e) {
        greska(e);
        return;
    }
    cxButton2Click();
}

void registerProcessingScreens()
{
    registerScreen(
        "TfmOtvaranjeBatcha", [](TfmGlavna *owner) { return createForm<TfmOtvaranjeBatcha>(owner); });
    registerScreen("TfmPromenaStatusaBatcha",
        [](TfmGlavna *owner) { return createForm<TfmPromenaStatusaBatcha>(owner); });
}
