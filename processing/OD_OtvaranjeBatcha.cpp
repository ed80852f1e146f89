/*
 * Creates, edits and deletes batch orders on one tab and lists the batches of a period on the
 * other. A batch reaches the editors through otvori, with an append after it for a new one, and
 * leaves through btSnimiClick, which hands it to saveBatch. The list only supplies the ID of its
 * current row to the edit and delete commands. m_autoNumber links the field hook to the save: the
 * hook stores the number given when IDBLENDA changes, and opening a batch or saving one sets it
 * back to 0. DM_OD must exist before the form is built, because the constructor takes its
 * connection.
 */
#include "OD_OtvaranjeBatcha.h"

#include "FieldLookup.h"
#include "Interaction.h"
#include "OD_DM.h"
#include "OD_DmPretraga.h"
#include "OD_glavna.h"
#include "ScreenScaffold.h"
#include "widgets/datagrid.h"
#include "widgets/dbeditors.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using dataset::DataSet;
using dataset::Field;
using dbaccess::Value;

TfmOtvaranjeBatcha::TfmOtvaranjeBatcha(QWidget *owner)
    : TfmOsnovnaPrazna(owner)
{
    setObjectName("fmOtvaranjeBatcha");
    setWindowTitle("Otvaranje batch-a");
    m_con = &DM_OD->SC_OD;

    cdsBatch.setObjectName("cdsBatch");
    defineBatchRecord(cdsBatch, m_con);
    // Runs for each new row, so the time and the user are those of that moment and not of the
    // form's creation. Without a user the worker's number is 0.
    cdsBatch.setOnNewRecord([this](DataSet &ds) {
        setNewBatchDefaults(ds, *m_con, processingNow(), Korisnik ? Korisnik->SifraRadnika : 0);
    });
    // Called for every field that changes, whether typed or assigned by code. An error while
    // numbering is told here and goes no further, so the assignment that caused it can finish;
    // m_autoNumber then keeps its earlier value.
    cdsBatch.setOnFieldChange([this](Field &f) {
        try {
            if (f.name() == "IDBLENDA")
                m_autoNumber = numberBatch(*m_con, *f.dataSet());
        } catch (const std::exception &e) {
            greska(e);
        }
        if (f.name() == "STATUS")
            stampActivation(*f.dataSet(), processingNow(), workingDayStart(DM_OD->cdsSystemOD));
    });
    cdsZaglavlje.setObjectName("cdsZaglavlje");
    defineBatchOverview(cdsZaglavlje, m_con);

    ScreenScaffold ui(this);
    auto *main = new QVBoxLayout(this);
    QWidget *tsOtvaranje = nullptr;
    QWidget *tsPregled = nullptr;
    pcGlavni = ui.tabs(main, "pcGlavni", {
        {&tsOtvaranje, "tsOtvaranje", "     Otvaranje batch-a     "},
        {&tsPregled,   "tsPregled",   "     Pregled batch-a     "},
    });
    auto *otvaranje = new QVBoxLayout(tsOtvaranje);
    // Saving starts disabled; startEditing enables it once a batch is open, and a successful save
    // disables it again.
    ui.buttonRow(otvaranje, {
        {&btNoviDoc,  "btNoviDoc",  "Nov nalog (F2)", Qt::Key_F2, [this] { btNoviDocClick(); }},
        {&btSnimi,    "btSnimi",    "Snimi (F3)",     Qt::Key_F3, [this] { btSnimiClick(); },
         ScreenButton::Disabled},
        {&btStampaj,  "btStampaj",  "Štampaj (F4)",   Qt::Key_F4},
        {&btFunkcije, "btFunkcije", "Funkcije...",    {}},
    });
    buildOtvaranje(tsOtvaranje);
    // Enter in the recipe box runs the search, which itself names cxNapomena as the next stop.
    ui.enterOrder({cxBrojBatch, {cxBlend, [this] { cxBlendKeyPress(); }}, cxNapomena, btSnimi});
    // The overview list is left out, since its grid is read-only.
    watchChanges({&cdsBatch});

    auto *pregled = new QVBoxLayout(tsPregled);
    period = ui.periodFilter(pregled, {"cxOdDatuma", "cxDoDatuma", "cxButton2"},
                             [this](const QDate &, const QDate &) { cxButton2Click(); });
    ui.addButtons(period, {{&btStampajPregled, "btStampajPregled", "Štampaj (F4)", Qt::Key_F4}});
    cxOdDatuma = period->odEditor();
    cxDoDatuma = period->doEditor();
    cxButton2 = period->pregled();
    buildPregled(tsPregled);
    // The list's menu holds "Izmeni" and "Obrisi" only.
    PM_izmena->attach(cxPregledZaglavlje);
    Export1->menuAction()->setVisible(false);
    PM_izmena->on("Izmeni1", [this] { Izmeni1Click(); });
    PM_izmena->on("Obrisi1", [this] { Obrisi1Click(); });
}

TfmOtvaranjeBatcha::~TfmOtvaranjeBatcha() = default;

void TfmOtvaranjeBatcha::buildOtvaranje(QWidget *page)
{
    auto *cols = new QHBoxLayout;
    auto *left = new QFormLayout;
    auto *right = new QFormLayout;
    cols->addLayout(left, 1);
    cols->addLayout(right, 1);
    // The cast is unchecked: the page must already have a QVBoxLayout, which the constructor gives
    // it before this call.
    auto *v = static_cast<QVBoxLayout *>(page->layout());
    v->addLayout(cols);
    // Takes up the spare height, so the two columns of editors stay together at the top.
    v->addStretch(1);
    widgets::FormRows l(left), r(right);
    using namespace widgets;
    DataSet *b = &cdsBatch;
    cxBrojBatch = l.add("Broj batch-a", new DbNumberEdit(b, "BROJ_BATCHA", "cxBrojBatch"));
    // The recipe's name is searched here, so the editor is not bound: it shows the batch's BLEND.
    cxBlend = l.add("Blend . . . . . . . .", new QLineEdit);
    cxBlend->setObjectName("cxBlend");
    cxDatum = l.add("Datum kreiranja", new DbDateEdit(b, "DATUMDPO", "cxDatum"));
    cxVreme = l.add("Vreme . . . . . . .", new DbDateTimeEdit(b, "VREME", "cxVreme"));
    // Stores the status ID in the batch and shows its OPIS from the shared list, which FormCreate
    // opens.
    cxStatus = l.add("Status . . . . . . .",
        new DbLookupCombo(b, "STATUS", &DM_OD->cdsStatusBatcha, "ID", "OPIS", "cxStatus"));
    cxNapomena = l.add("Napomena", new DbEdit(b, "OPIS", "cxNapomena"));
    // MG_ZG.OPIS of the plant's table, whatever the database at hand declares.
    cxNapomena->setMaxLength(kNapomenaMaxLength);
    cxAktivan = new DbCheckBox(b, "AKTIVAN", "Aktivan", "cxAktivan");
    left->addRow(cxAktivan);
    cxUkupnoBala = r.add("Ukupno bala u  batch-u", new DbNumberEdit(b, "UKUPNO_BALA_BATCH", "cxUkupnoBala"));
    cxBrBalaKooper
        = r.add("Broj bala po kooperantu", new DbNumberEdit(b, "BR_BALA_KOOPER", "cxBrBalaKooper"));
    cxBrojKooperGrupe = r.add("Broj kooperantu iz grupe",
        new DbNumberEdit(b, "BROJ_KOOPER_GRUPE", "cxBrojKooperGrupe"));
    cxBrojBalaGrupe = r.add("Broj bala za grupu", new DbNumberEdit(b, "BROJ_BALA_GRUPE", "cxBrojBalaGrupe"));
    cxIdBlend = r.add("ID Blenda", new DbNumberEdit(b, "IDBLEND", "cxIdBlend"));
    cxIdBlend->setReadOnly(true);
    cxProvPorekla = new DbCheckBox(b, "PROV_POREKLA", "Provera porekla", "cxProvPorekla");
    right->addRow(cxProvPorekla);
    cxKontrolaKol = new DbCheckBox(b, "KONTROLA_KOL", "Kontrola kolicina", "cxKontrolaKol");
    right->addRow(cxKontrolaKol);
    // A click goes into the cache at once.
    connect(cxKontrolaKol, &QCheckBox::clicked, this, ScreenScaffold::guarded([this] {
        // Hooked to clicked, which Qt emits for the user's click but not for setChecked, so merely
        // showing another batch's value posts nothing.
        if (cdsBatch.isActive() && cdsBatch.isEditing())
            cdsBatch.post();
    }));
    // The recipe box is not bound, so it has to be refreshed by hand in three cases: the rows are
    // loaded anew, the current row changes, or BLEND itself is assigned.
    connect(&cdsBatch, &DataSet::rowsReset, this, [this] { showBlend(); });
    connect(&cdsBatch, &DataSet::currentChanged, this, [this] { showBlend(); });
    connect(&cdsBatch, &DataSet::fieldChanged, this, [this](const QString &name) {
        if (name == "BLEND")
            showBlend();
    });
}

void TfmOtvaranjeBatcha::buildPregled(QWidget *page)
{
    cxPregledZaglavlje = new widgets::DataGrid(&cdsZaglavlje, "cxPregledZaglavlje", page);
    // Columns are added in this order. The last member picks a tick box instead of text, here for
    // KONTROLA_KOL and PROV_POREKLA.
    const struct { const char *field; const char *caption; bool check; } columns[] = {
        {"DATUM_OD", "Datum aktivacije batch-a", false},
        {"DATUM_OBRADE", "Radni dan obrade - za izvestaje", false},
        {"BROJ_BATCHA", "Broj batch-a", false},
        {"BATCH_NO", "SAP Batch No.", false},
        {"KONTROLA_KOL", "Kontrola kolicina", true},
        {"OPIS_STATUSA", "Status", false},
        {"BLEND", "Blend", false},
        {"OPIS", "Napomena", false},
        {"PROV_POREKLA", "Provera porekla", true},
        {"UKUPNO_BALA_BATCH", "Ukupno bala u batch-u", false},
        {"BR_BALA_KOOPER", "Broj bala po kooperantu", false},
        {"BROJ_KOOPER_GRUPE", "Broj kooperanata po grupi", false},
        {"BROJ_BALA_GRUPE", "Broj bala za grupu", false},
        {"FQI_INDEX", "FQI index", false},
        {"VREME", "Vreme", false},
        {"AKTIVAN", "Aktivan", false},
        {"RADNIK", "Radnik", false},
    };
    for (const auto &c : columns) {
        if (c.check)
            cxPregledZaglavlje->addCheckColumn(c.field, c.caption);
        else
            cxPregledZaglavlje->addColumn(c.field, c.caption);
    }
    cxPregledZaglavlje->setReadOnly(true);
    cxPregledZaglavlje->setEmptyText("<Nema podataka>");
    // Relies on the page's QVBoxLayout as well; the period strip is already in it, so the grid
    // lands below and takes the remaining height.
    static_cast<QVBoxLayout *>(page->layout())->addWidget(cxPregledZaglavlje, 1);
}

void TfmOtvaranjeBatcha::FormCreate()
{
    period->setMonthOf(processingNow().date());
    try {
        // The status list belongs to DM_OD and not to this form, so one that is already open is
        // used as it stands.
        if (!DM_OD->cdsStatusBatcha.isActive())
            DM_OD->cdsStatusBatcha.open();
    } catch (const std::exception &e) {
        greska(e);
    }
}

void TfmOtvaranjeBatcha::greska(const std::exception &e)
{
    // Only tells the user and returns, so the caller decides what is skipped: Obrisi1Click leaves
    // before its reload, while the field hook simply goes on.
    interaction().information("Greska!! " + dbaccess::errorText(e));
}

// An empty refusal means the right is there. Otherwise the user has been told by the time this
// returns false, and callers just leave.
bool TfmOtvaranjeBatcha::allowed(BatchAction action)
{
    const QString refusal = rightsRefusal(*this, action);
    if (!refusal.isEmpty())
        interaction().information(refusal);
    return refusal.isEmpty();
}

void TfmOtvaranjeBatcha::showBlend()
{
    // With the dataset closed or without a current row the box is emptied. Text typed but not
    // turned into a recipe is overwritten by the batch's BLEND.
    const bool row = cdsBatch.isActive() && cdsBatch.currentRow() >= 0;
    cxBlend->setText(row ? cdsBatch.field("BLEND").asString() : QString());
}

void TfmOtvaranjeBatcha::otvori(const Value &id)
{
    // Drops the number given to the batch edited before, which would otherwise be handed to
    // saveBatch with this one.
    m_autoNumber = 0;
    // Closed first, so that the open below runs with the new id. Errors are left to the callers,
    // which both catch them.
    cdsBatch.close();
    cdsBatch.setParam("id", id);
    cdsBatch.open();
}

void TfmOtvaranjeBatcha::startEditing()
{
    btSnimi->setEnabled(true);
    // Editing can start from the list's menu on the second tab, so the first tab has to be brought
    // forward.
    pcGlavni->setCurrentIndex(0);
}

void TfmOtvaranjeBatcha::btNoviDocClick()
{
    if (!allowed(BatchAction::New))
        return;
    try {
        // The dataset must be open before a row can be appended; -1 stands in for a batch ID. The
        // append then fires the new-record hook, which fills in the defaults.
        otvori(-1);
        cdsBatch.append();
        startEditing();
        cxBlend->setFocus(Qt::OtherFocusReason);
    } catch (const std::exception &e) {
        greska(e);
    }
}

void TfmOtvaranjeBatcha::cxBlendKeyPress()
{
    // The recipe goes into the batch being edited: before "Nov nalog" (or "Izmeni") there is none.
    if (!cdsBatch.isActive() || cdsBatch.currentRow() < 0)
        return;
    // The shared search module is used when there is one, otherwise a private one lives for this
    // call. It is declared out here because l.search points into it until runFieldLookup returns.
    std::unique_ptr<TOD_DM_Pretraga> own;
    if (!OD_DM_Pretraga)
        own = std::make_unique<TOD_DM_Pretraga>(m_con);
    FieldLookup l;
    l.search = &(own ? own.get() : OD_DM_Pretraga)->cdsBlend;
    l.params = {"broj", "opis"};
    l.target = &cdsBatch;
    l.assign = recipeColumns();
    // Besides the columns assigned from the recipe, its limits are copied into the batch once a
    // recipe is chosen.
    l.onChosen = [this](DataSet &recept) { copyRecipeLimits(cdsBatch, recept); };
    l.pickFields = {"VAZI_OD", "OPIS", "NAPOMENA"};
    l.owner = this;
    l.nextFocus = cxNapomena;
    runFieldLookup(l, cxBlend->text());
    // Needed when nothing was chosen too: the typed search text gives way to the BLEND the batch
    // really holds.
    showBlend();
}

void TfmOtvaranjeBatcha::btSnimiClick()
{
    // F3 leaves the focus in the editor: what is typed there goes into the batch first.
    QWidget *typing = QApplication::focusWidget();
    // Only an editor inside this form is written back; the focus may be in another window.
    if (auto *e = qobject_cast<widgets::DbEdit *>(typing); e && isAncestorOf(e))
        e->updateRecord();
    else if (auto *n = qobject_cast<widgets::DbNumberEdit *>(typing); n && isAncestorOf(n))
        n->updateRecord();
    // Read before the save, which may store another number. If the box showed 57 and the batch was
    // saved as 58, numberTakenMessage gets 57 and 58 and supplies the text, if any.
    const int shown
        = cdsBatch.isActive() && cdsBatch.currentRow() >= 0 ? cdsBatch.field("BROJ_BATCHA").asInt() : 0;
    int saved = 0;
    // After a failed save the button stays enabled and m_autoNumber is kept, so the user can
    // correct the batch and save again.
    if (tellAll(saveBatch(*m_con, dspBatch, cdsBatch, m_autoNumber, &saved)) != 0)
        return;
    m_autoNumber = 0;
    btSnimi->setEnabled(false);
    btNoviDoc->setFocus(Qt::OtherFocusReason);
    const QString taken = numberTakenMessage(shown, saved);
    if (!taken.isEmpty())
        interaction().information(taken);
}

void TfmOtvaranjeBatcha::cxButton2Click()
{
    try {
        loadBatchOverview(cdsZaglavlje, period->od(), period->doDatuma());
    } catch (const std::exception &e) {
        greska(e);
    }
}

void TfmOtvaranjeBatcha::Izmeni1Click()
{
    // The right is checked first, so a user without it is told even when the list is empty; an
    // empty or unloaded list ends the command silently.
    if (!allowed(BatchAction::Edit) || !cdsZaglavlje.isActive() || cdsZaglavlje.isEmpty())
        return;
    try {
        // The list gives only the ID; the record to edit is read from the database again.
        otvori(cdsZaglavlje.field("ID").value());
        startEditing();
    } catch (const std::exception &e) {
        greska(e);
    }
}

void TfmOtvaranjeBatcha::Obrisi1Click()
{
    if (!allowed(BatchAction::Delete) || !cdsZaglavlje.isActive() || cdsZaglavlje.isEmpty())
        return;
    try {
        deleteBatch(*m_con, cdsZaglavlje.field("ID").value());
    } catch (const std::exception &e) {
        greska(e);
        // Skips the reload, so after a failed deletion the list stays as it was.
        return;
    }
    // The batch was deleted through the connection and not through the list's dataset, so the
    // period is loaded again to drop its row.
    cxButton2Click();
}
