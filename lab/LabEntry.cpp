/*
 * Runs a lab entry screen: one page where a record and its optional items are typed in, and one
 * that lists the saved records of a period. The constructor only prepares the data sets; build()
 * makes the widgets afterwards, so handlers that can fire early test their pointers. A new or
 * chosen record is loaded into cdsProcessing and cdsStavkeMerenja, completed by editors and
 * lookups, and written by btSnimiClick(). The overview reads its own sets, cdsZaglavlje and
 * cdsStavke, and hands only the record's ID to the entry page. Options::parameterType decides
 * whether items exist, and the item sets are defined and opened only when it is not empty.
 */
#include "LabEntry.h"

#include "Confirmation.h"
#include "FieldLookup.h"
#include "Interaction.h"
#include "OD_DM.h"
#include "OD_DmPretraga.h"
#include "Od_funkcije.h"
#include "ScreenScaffold.h"
#include "dataset/listdefiner.h"
#include "widgets/datagrid.h"
#include "widgets/dbeditors.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using dataset::DataSet;
using dataset::Field;
using dbaccess::Value;

namespace {

// The code and name pairs the lookups write.
const char *const kLookedUpFields[] = {"IDGRADE", "GRADE", "IDSMENE", "SMENA", "ID_UZORKA", "MESTO_UZORKA",
                                       "IDLIST", "LIST", "IDLABORANTA", "LABORANT"};

const QString kNoviRed = "Klikni da dodas novi red";
const QString kFormat = "###,###,##0.00";
const Confirmation kBrisanje{"Brisanje ", "Da li ste sigurni da zelite da nastavite?"};

// Called from the catch blocks of the handlers, which must not let an exception travel on into
// Qt's event loop.
void showError(const QString &prefix, const std::exception &e)
{
    interaction().error(prefix + dbaccess::errorText(e));
}

} // namespace

// Captions are decoded explicitly as UTF-8 because they may hold letters such as "Š".
void addColumns(widgets::DataGrid *grid, std::initializer_list<std::pair<const char *, const char *>> cols)
{
    for (const auto &[field, caption] : cols)
        grid->addColumn(field, QString::fromUtf8(caption));
}

// The connection belongs to DM_OD, which must therefore exist before a screen is created and
// outlive it. It has to be stored before defineData(), which hands it to every list and uses it
// through con().
TLabEntryScreen::TLabEntryScreen(const Options &o, QWidget *owner)
    : TfmOsnovnaPrazna(owner), m_opt(o)
{
    setObjectName(o.objectName);
    setWindowTitle(o.caption);
    m_con = &DM_OD->SC_OD;
    defineData();
}

TLabEntryScreen::~TLabEntryScreen() = default;

// Runs before build(): the handlers are only registered here, and the widgets they use are still
// null.
void TLabEntryScreen::defineData()
{
    const dataset::ListDefiner def(m_con);
    def(cdsProcessing, "cdsProcessing", lab::kRecordSql, "ID");
    cdsProcessing.setTableName("OD_PROCESSING");
    // -1 stands for "no record" throughout this class: btNoviDocClick() reopens with it to start
    // from an empty list, and the overview's items use it when no record is selected.
    cdsProcessing.setParam("id", -1);
    cdsProcessing.setOnNewRecord([this](DataSet &ds) { cdsProcessingNewRecord(ds); });
    cdsProcessing.setAfterPost([this](DataSet &) { cdsProcessingAfterPost(); });
    cdsProcessing.setAfterDelete([this](DataSet &) { cdsProcessingAfterDelete(); });
    // Starting to edit or insert re-enables saving. The button is tested because it stays null
    // until build(); switching it off again is left to btSnimiClick().
    connect(&cdsProcessing, &DataSet::stateChanged, this, [this](dataset::State s) {
        if ((s == dataset::State::Edit || s == dataset::State::Insert) && btSnimi)
            btSnimi->setEnabled(true);
    });
    if (m_opt.kind == lab::ForeignMatter)
        cdsProcessing.setOnFieldChange([this](Field &f) {
            if (f.name() != "BARKOD")
                return;
            const QString barkod = f.asString();
            // Emptying the refused barcode is no new barcode to check.
            if (barkod.isEmpty())
                return;
            // A failed check is not a refusal: the error is shown and the barcode stays as typed.
            // Only a definite "no such bale" goes on to clear it.
            try {
                if (lab::baleExists(con(), barkod))
                    return;
            } catch (const std::exception &e) {
                showError("Greska!! ", e);
                return;
            }
            interaction().popup("Ne postoji bala sa barkodom: " + barkod, QColor(249, 248, 204));
            f.clear();
            // The editor is still writing this text: it shows the emptied field only when told.
            if (auto *b = findChild<QLineEdit *>("cxBarkod")) {
                b->clear();
                b->setFocus(Qt::OtherFocusReason);
            }
        });

    def(cdsZaglavlje, "cdsZaglavlje", lab::kOverviewSql, "ID");
    cdsZaglavlje.setFetchInSlices(DataSet::kGridFirstRows);

    // Without a parameter type neither item set is given its SQL, so later code must test the type
    // or isActive() before touching them.
    const bool items = !m_opt.parameterType.isEmpty();
    if (items) {
        def(cdsStavkeMerenja, "cdsStavkeMerenja", lab::kItemsSql, "ID");
        cdsStavkeMerenja.setTableName("OD_LAB_MERENJA");
        cdsStavkeMerenja.setParam("idp", -1);
        // The key is drawn as soon as the row starts, so an item already has its ID while it lives
        // only in the cache.
        cdsStavkeMerenja.setOnNewRecord([this](DataSet &ds) {
            ds.field("ID").setValue(con().generateId("SP_GEN_OD_LAB_MERENJA_ID"));
        });
        // Only the quantity starts the share calculation; the change of PROCENAT that the handler
        // itself makes is passed over by this test.
        cdsStavkeMerenja.setOnFieldChange([this](Field &f) {
            if (f.name() == "KOLICINA")
                cdsStavkeMerenjaKolicinaChange(f);
        });
        def(cdsStavke, "cdsStavke", lab::kItemsSql, "ID");
        cdsStavke.setParam("idp", -1);
        // Moving through the overview reloads the item list beneath it, so the two grids show the
        // same record.
        cdsZaglavlje.setAfterScroll([this](DataSet &) { cdsZaglavljeAfterScroll(); });
        m_itemsGuard.install(dspStavkeMerenja);
    }
    m_guard.install(dspProcessing);
    watchChanges({&cdsProcessing, &cdsStavkeMerenja});
}

// Must run after the constructor's defineData(), since the grids bind to the sets prepared there.
// Within it, order matters too: the tabs come before the pages' contents, and the item grid before
// buildFields().
void TLabEntryScreen::build()
{
    ScreenScaffold ui(this);
    auto *main = new QVBoxLayout(this);
    cxPC = ui.tabs(main, "cxPC", {
        {&cxTabUnos, "cxTabUnos", "     Unos podataka    "},
        {&cxTabPregled, "cxTabPregled", "Pregled unetih podataka"},
    });

    auto *unos = new QVBoxLayout(cxTabUnos);
    auto *title = new QLabel(m_opt.title, cxTabUnos);
    title->setObjectName("lblNaslov");
    QFont big = title->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    title->setFont(big);
    unos->addWidget(title);
    // "Štampaj (F4)" and "Funkcije..." have no action on the entry page, nor do the keys named in
    // the captions.
    QWidget *buttons = ui.buttonRow(unos, {
        {&btNoviDoc, "btNoviDoc", "Nov nalog (F2)", {}, [this] { btNoviDocClick(); }},
        {&btSnimi, "btSnimi", "Snimi (F3)", {}, [this] { btSnimiClick(false); }, ScreenButton::Disabled},
        {&btStampaj, "btStampaj", "Štampaj (F4)"},
    });
    if (m_opt.functionsMenu) {
        pmFunkcije = new QMenu(this);
        pmFunkcije->setObjectName("pmFunkcije");
        btFunkcije = ui.addDropDown(buttons, {nullptr, "btFunkcije", "Funkcije...", {}, pmFunkcije});
    } else {
        // addButtons() fills a QPushButton pointer, while btFunkcije is the wider QAbstractButton
        // so that it can also hold the drop-down; hence the detour through a local.
        QPushButton *b = nullptr;
        ui.addButtons(buttons, {{&b, "btFunkcije", "Funkcije..."}});
        btFunkcije = b;
    }

    cxPageControl2 = new QTabWidget(cxTabUnos);
    cxPageControl2->setObjectName("cxPageControl2");
    cxPageControl2->setTabPosition(QTabWidget::West);
    unos->addWidget(cxPageControl2, 1);
    if (m_opt.table) {
        cxTabTabela = new QWidget;
        cxTabTabela->setObjectName("cxTabTabela");
        cxPageControl2->addTab(cxTabTabela, "Tabela");
        auto *t = new QVBoxLayout(cxTabTabela);
        cxStavke = new widgets::DataGrid(&cdsProcessing, "cxStavke", cxTabTabela);
        tableColumns(cxStavke);
        cxStavke->setAutoAppend(true);
        cxStavke->setFooterVisible(true);
        cxStavke->setNewItemRow(m_opt.newItemRowAtStart, kNoviRed);
        // Answers yes without asking the user; the question in kBrisanje belongs to deletion from
        // the overview.
        cxStavke->setConfirmDelete([] { return true; });
        cxStavke->setOnEnter([this](int row, const QString &field, const QString &text) {
            return onTableEnter(row, field, text);
        });
        t->addWidget(cxStavke);
    }
    cxTabPolja = new QWidget;
    cxTabPolja->setObjectName("cxTabPolja");
    cxPageControl2->addTab(cxTabPolja, "     Polja    ");
    auto *polja = new QVBoxLayout(cxTabPolja);
    if (!m_opt.parameterType.isEmpty()) {
        // Not placed in a layout here. It is created before buildFields() so that the screen can
        // put it among its editors in `polja`.
        grdStavke = new widgets::DataGrid(&cdsStavkeMerenja, "grdStavke", cxTabPolja);
        itemColumns(grdStavke, false);
        grdStavke->setAutoAppend(true);
    }
    buildFields(ui, polja);

    auto *pregled = new QVBoxLayout(cxTabPregled);
    period = ui.periodFilter(pregled, {"cxOdDatuma", "cxDoDatuma", "btnPregled"},
                             [this](const QDate &, const QDate &) { btnPregledClick(); });
    period->setPeriod(QDate::currentDate(), QDate::currentDate());
    ui.addButtons(period, {{&cxButton1, "cxButton1", "Štampaj (F4)", {}, [this] { cxButton1Click(); }}});
    cxGrid1 = new widgets::DataGrid(&cdsZaglavlje, "cxGrid1", cxTabPregled);
    overviewColumns(cxGrid1);
    // Records are not changed in this grid: "Izmeni1" loads the selected one into the entry page,
    // where the rights and the save button apply.
    cxGrid1->setReadOnly(true);
    PM_izmena->attach(cxGrid1);
    PM_izmena->on("Izmeni1", [this] { Izmeni1Click(); });
    PM_izmena->on("Obrisi1", [this] { Obrisi1Click(); });
    if (m_opt.parameterType.isEmpty()) {
        pregled->addWidget(cxGrid1, 1);
    } else {
        cxGridStavke = new widgets::DataGrid(&cdsStavke, "cxGridStavke", cxTabPregled);
        itemColumns(cxGridStavke, true);
        cxGridStavke->setReadOnly(true);
        auto *split = new QSplitter(Qt::Vertical, cxTabPregled);
        split->addWidget(cxGrid1);
        split->addWidget(cxGridStavke);
        pregled->addWidget(split, 1);
    }
}

// Serves both the entry grid and the overview's item grid, which read the same SQL. The flag tells
// them apart for a screen that overrides this; here both get the same columns.
void TLabEntryScreen::itemColumns(widgets::DataGrid *grid, bool)
{
    grid->addColumn("OPIS_PARAMETRA1", "Sito ###");
    grid->addColumn("KOLICINA", "Izmerena vrednost");
    grid->addColumn("PROCENAT", "Udeo u ukupnom uzorku (%)");
    // The user types only the quantity. The description is written by fillItems(), the share by
    // cdsStavkeMerenjaKolicinaChange() where Options::shareAsTyped is set.
    grid->setColumnReadOnly("OPIS_PARAMETRA1", true);
    grid->setColumnReadOnly("PROCENAT", true);
    grid->setColumnFormat("PROCENAT", kFormat);
    grid->addFooterSummary("KOLICINA", widgets::SummaryKind::Sum, kFormat); // summary item 0
    grid->addFooterSummary("PROCENAT", widgets::SummaryKind::Sum, kFormat);
}

// The list of types is shared through DM_OD, so it is opened only if nobody has done so, and read
// by row index, which needs no cursor movement. If reading fails, the error is shown and the box
// is returned with what it has, so the screen can still open.
QComboBox *TLabEntryScreen::tobaccoTypes(QWidget *parent)
{
    // Offered for choice only: no member stores the tobacco type.
    auto *c = new QComboBox(parent);
    c->setObjectName("cxTipDuvana");
    try {
        DataSet &tip = DM_OD->cdsTipDuvana;
        if (!tip.isActive())
            tip.open();
        for (int i = 0; i < tip.recordCount(); ++i)
            c->addItem(tip.value(i, "IMESORTE").toString(), tip.value(i, "SORTAID").toInt());
    } catch (const std::exception &e) {
        showError(QString(), e);
    }
    return c;
}

// Valid only after build(), which creates the tab control.
bool TLabEntryScreen::fieldsShown() const
{
    return cxPageControl2->currentWidget() == cxTabPolja;
}

// Null when the screen has not made that editor. Callers take this as "no such lookup here":
// runLookup() returns Failed and gridLookup() returns false.
widgets::DbEdit *TLabEntryScreen::editorOf(Lookup which) const
{
    switch (which) {
    case Lookup::Grade: return cxKlasa;
    case Lookup::Shift: return cxSmena;
    case Lookup::Place: return cxM_uzorka;
    case Lookup::List: return cxList;
    case Lookup::Worker: return cxLaborant;
    }
    return nullptr;
}

// --- new records and what they carry ---

void TLabEntryScreen::cdsProcessingNewRecord(DataSet &ds)
{
    // With nobody logged in, the worker code passed on is 0.
    lab::fillNewRecord(ds, m_opt.kind, m_carried, con().generateId("SP_GEN_OD_PROCESSING_ID"),
                       Korisnik ? Korisnik->SifraRadnika : 0);
    // Taken after the defaults are filled in, so carried values are included. Without this copy, a
    // lookup that finds nothing in a new record would fall back to oldValue(), which is meant for
    // rows read from the database. Fields the record lacks are skipped.
    std::map<QString, Value> &kept = m_lookedUp[ds.bookmark()];
    for (const char *name : kLookedUpFields)
        if (Field f = ds.findField(name); f.isValid())
            kept[name] = f.value();
}

void TLabEntryScreen::cdsProcessingAfterPost()
{
    // Once a record has been posted, the prompt row is taken away; cdsProcessingAfterDelete()
    // brings it back when the last record goes.
    if (cxStavke)
        cxStavke->setNewItemRow(false);
    // Closes the circle with cdsProcessingNewRecord(): what is stored in m_carried here is offered
    // to the next new record.
    lab::carryFrom(cdsProcessing, m_opt.kind, m_carried);
}

void TLabEntryScreen::cdsProcessingAfterDelete()
{
    if (cxStavke && cdsProcessing.isEmpty())
        cxStavke->setNewItemRow(true, kNoviRed);
}

void TLabEntryScreen::cdsStavkeMerenjaKolicinaChange(Field &f)
{
    if (!m_opt.shareAsTyped)
        return;
    // The sample size is the quantity of the main record, not of the item. With no main record it
    // counts as 0.
    const double sample = cdsProcessing.isActive() && !cdsProcessing.isEmpty()
                              ? cdsProcessing.field("KOLICINA").asDouble() : 0.0;
    f.dataSet()->field("PROCENAT").setValue(lab::itemShare(f.asDouble(), sample));
}

// Adds one item per parameter of the screen's type. With 5 parameters defined and 5 items present,
// rebuild ends with 5 items and appending with 10. Does nothing while the item set is closed, as
// before the first "Nov nalog (F2)".
void TLabEntryScreen::fillItems(bool rebuild)
{
    if (!cdsStavkeMerenja.isActive())
        return;
    if (rebuild) {
        // The row being edited is about to be deleted, so its unfinished input is dropped rather
        // than posted.
        if (cdsStavkeMerenja.isEditing())
            cdsStavkeMerenja.cancel();
        // Deleted in the cache; a saved record's items go from the database with the save.
        while (!cdsStavkeMerenja.isEmpty()) {
            cdsStavkeMerenja.first();
            cdsStavkeMerenja.deleteRecord();
        }
    } else {
        // Here the existing items stay, so a row still being edited has to be settled before
        // others are appended.
        cdsStavkeMerenja.checkBrowseMode();
    }
    // Items are tied to the main record by this key, so that record must already exist;
    // btNoviDocClick() appends it first for this reason.
    const Value idp = idOf(cdsProcessing);
    dbaccess::Query q(con(), lab::kParametersSql);
    q.setParam("tip", m_opt.parameterType);
    q.open();
    while (q.next()) {
        cdsStavkeMerenja.append();
        cdsStavkeMerenja.field("IDPROCESA").setValue(idp);
        cdsStavkeMerenja.field("PARAMETAR1").setValue(q.value(0));
        cdsStavkeMerenja.field("OPIS_PARAMETRA1").setValue(q.value(1));
        cdsStavkeMerenja.post();
    }
}

void TLabEntryScreen::cxParametriClick()
{
    try {
        fillItems(!m_opt.appendParameters);
    } catch (const std::exception &e) {
        showError("Greska!! ", e);
    }
}

void TLabEntryScreen::btNoviDocClick()
{
    if (!PravoInsert) {
        interaction().information("Nemate prava da dodate podatke!");
        return;
    }
    try {
        // The remembered values are keyed by bookmarks of the list about to be replaced and must
        // not be matched to rows of the new one.
        m_lookedUp.clear();
        reopen(cdsProcessing, "id", -1);
        if (!m_opt.parameterType.isEmpty())
            reopen(cdsStavkeMerenja, "idp", -1);
        // Triggers cdsProcessingNewRecord(), which gives the record its ID; fillItems() below
        // needs it.
        cdsProcessing.append();
        btSnimi->setEnabled(true);
        // The item list has just been reopened for no record, so either mode yields a single set
        // of parameters.
        if (!m_opt.parameterType.isEmpty())
            fillItems(!m_opt.appendParameters);
        focusAfterNew();
    } catch (const std::exception &e) {
        showError("Greska!! ", e);
    }
}

// On the "Tabela" tab the focus is left alone, since the date editor is out of sight there.
void TLabEntryScreen::focusAfterNew()
{
    if (fieldsShown() && cxDatum)
        cxDatum->setFocus(Qt::OtherFocusReason);
}

// --- lookups ---

LookupOutcome TLabEntryScreen::runLookup(Lookup which, bool fromGrid)
{
    // Looks up the editor's text in the matching search list and writes code and name into the
    // current record. Returns Failed, with nothing changed, if the screen lacks the editor, the
    // search module does not exist or no record set is open.
    widgets::DbEdit *editor = editorOf(which);
    TOD_DM_Pretraga *p = OD_DM_Pretraga;
    if (!editor || !p || !cdsProcessing.isActive())
        return LookupOutcome::Failed;
    FieldLookup l;
    switch (which) {
    case Lookup::Grade:
        l = FieldLookup::codeAndName(&p->cdsGrade, &cdsProcessing, "IDGRADE", "GRADE");
        break;
    case Lookup::Shift:
        l = FieldLookup::codeAndName(&p->cdsSmene, &cdsProcessing, "IDSMENE", "SMENA");
        l.maxLength = m_opt.shiftLength;
        break;
    case Lookup::Place:
        l = FieldLookup::codeAndName(&p->cds_MUzorka, &cdsProcessing, "ID_UZORKA", "MESTO_UZORKA");
        // Only the first 10 characters are searched: a text of 14 characters is looked up without
        // its last 4.
        l.maxLength = 10;
        break;
    case Lookup::List:
        l = FieldLookup::codeAndName(&p->cdsList, &cdsProcessing, "IDLIST", "LIST");
        break;
    case Lookup::Worker:
        // The worker list names its columns differently from the record, so the pairs are written
        // out: IDLABORANTA takes SIFRA_RADNIKA and LABORANT takes RADNIK.
        l.search = &p->cdsRadnici;
        l.target = &cdsProcessing;
        l.assign = {{"IDLABORANTA", "SIFRA_RADNIKA"}, {"LABORANT", "RADNIK"}};
        l.maxLength = 10;
        // The typed text goes only into the name parameter; the code parameter is fixed at -1.
        l.setParams = [](dataset::Params &params, const QString &text) {
            params.set("radnik", text);
            params.set("sifra", -1);
        };
        l.pickFields = {"RADNIK", "SIFRA_RADNIKA"};
        break;
    }
    l.owner = this;
    // Indexed by the enum's value, so m_next must have as many places as Lookup has members. Null
    // where the screen set no next editor.
    l.nextFocus = m_next[int(which)];
    l.focusAlways = m_opt.focusAlways;
    // Gathered before the lookup runs, so that code and name can be put back as a pair. If shift
    // "A" was found earlier and "Ax" now finds nothing, "A" and its code are the values to
    // restore.
    for (const auto &[field, column] : l.assign)
        l.keep.emplace_back(field, lookedUp(field));
    // The text as the user typed it: the editor has already written it into the record.
    const LookupOutcome r = runFieldLookup(l, editor->text(), fromGrid);
    // Only an outcome that wrote new values replaces the remembered ones; after any other, the
    // earlier pair stays the one to return to.
    if (r == LookupOutcome::Found || r == LookupOutcome::Picked)
        rememberLookedUp(l.assign);
    return r;
}

// Reads the values back from the record, so it must follow the lookup that wrote them.
void TLabEntryScreen::rememberLookedUp(const std::vector<std::pair<QString, QString>> &assign)
{
    if (!cdsProcessing.isActive() || cdsProcessing.currentRow() < 0)
        return;
    std::map<QString, Value> &kept = m_lookedUp[cdsProcessing.bookmark()];
    for (const auto &[field, column] : assign)
        kept[field] = cdsProcessing.field(field).value();
}

// The field's current value is no use here, because the editor may already have overwritten it
// with the typed text. The values remembered for this record come first, then those it was read
// with.
Value TLabEntryScreen::lookedUp(const QString &field)
{
    const auto rec = m_lookedUp.find(cdsProcessing.bookmark());
    if (rec != m_lookedUp.end())
        if (const auto v = rec->second.find(field); v != rec->second.end())
            return v->second;
    // A record read from the database and not looked up since: what it was read with.
    return cdsProcessing.field(field).oldValue();
}

// Matches the name columns, not the code columns. `which` may be set even when the result is
// false, because the editor is missing, so use it only after true.
bool TLabEntryScreen::gridLookup(const QString &field, Lookup *which) const
{
    if (field == "SMENA")
        *which = Lookup::Shift;
    else if (field == "MESTO_UZORKA")
        *which = Lookup::Place;
    else if (field == "GRADE")
        *which = Lookup::Grade;
    else if (field == "LIST")
        *which = Lookup::List;
    else
        return false;
    return editorOf(*which) != nullptr;
}

// False leaves Enter to the grid; true means it was handled here, even if the lookup found
// nothing.
bool TLabEntryScreen::onTableEnter(int, const QString &field, const QString &text)
{
    Lookup which;
    if (!gridLookup(field, &which))
        return false;
    // runLookup() takes its text from the editor, so the cell's text is copied there first. That
    // is why a grid lookup needs the editor on the fields tab.
    editorOf(which)->setText(text);
    runLookup(which, true);
    return true;
}

// --- save, overview, edit, delete ---

void TLabEntryScreen::btSnimiClick(bool byEnter)
{
    // Tested here as well because the handler can be called directly, not just by a click.
    if (!btSnimi->isEnabled())
        return;
    // An item row started and left untouched is no item.
    if (cdsStavkeMerenja.isActive() && cdsStavkeMerenja.state() == dataset::State::Insert
        && !cdsStavkeMerenja.isModified())
        cdsStavkeMerenja.cancel();
    const int failed = m_opt.parameterType.isEmpty()
                           ? SnimiPodatke(dspProcessing, cdsProcessing)
                           : SnimiZaglavljeIStavke(dspProcessing, cdsProcessing, dspStavkeMerenja,
                                                   cdsStavkeMerenja);
    // Zero means everything was saved. After a failure the button stays enabled so that the user
    // can correct the data and try again.
    btSnimi->setEnabled(failed != 0);
    // Saving by Enter moves the focus even if it failed; a click does so only after success and
    // where the option allows it.
    if (byEnter || (failed == 0 && m_opt.saveFocusOnClick))
        btNoviDoc->setFocus(Qt::OtherFocusReason);
}

void TLabEntryScreen::btnPregledClick()
{
    try {
        reopen(cdsZaglavlje, {{"od_datuma", period->od()}, {"do_datuma", period->doDatuma()},
                        {"id_transakcije", m_opt.kind}});
        // Called outright so that the items match the new list even if reopening it caused no
        // scroll, and are emptied when the period has no records.
        if (!m_opt.parameterType.isEmpty())
            cdsZaglavljeAfterScroll();
    } catch (const std::exception &e) {
        showError(QString(), e);
    }
}

void TLabEntryScreen::cdsZaglavljeAfterScroll()
{
    try {
        const bool any = cdsZaglavlje.isActive() && !cdsZaglavlje.isEmpty();
        const Value id = any ? cdsZaglavlje.field("ID").value() : Value(-1);
        reopen(cdsStavke, "idp", id);
    } catch (const std::exception &e) {
        showError(QString(), e);
    }
}

void TLabEntryScreen::Izmeni1Click()
{
    if (!PravoUpdate) {
        interaction().information("Nemate prava da menjate podatke!");
        return;
    }
    if (!cdsZaglavlje.isActive() || cdsZaglavlje.isEmpty())
        return;
    // The page is switched only after both sets have loaded; on an error the user stays in the
    // overview.
    try {
        const Value id = cdsZaglavlje.field("ID").value();
        m_lookedUp.clear();
        reopen(cdsProcessing, "id", id);
        if (!m_opt.parameterType.isEmpty())
            reopen(cdsStavkeMerenja, "idp", id);
    } catch (const std::exception &e) {
        showError("Greska!! ", e);
        return;
    }
    cxPC->setCurrentWidget(cxTabUnos);
    btSnimi->setEnabled(true);
}

// Deletes in one of two ways: dust moisture records are marked at once, without a question or a
// refresh, while other kinds are removed after confirmation and the list is read again.
void TLabEntryScreen::Obrisi1Click()
{
    if (!PravoDelete) {
        interaction().information("Nemate prava da brisete podatke!");
        return;
    }
    if (!cdsZaglavlje.isActive() || cdsZaglavlje.isEmpty())
        return;
    const int id = cdsZaglavlje.field("ID").asInt();
    if (m_opt.kind == lab::DustMoisture) {
        // Marked, not removed; the overview drops it at the next "Pregled".
        try {
            lab::markDeleted(con(), id);
        } catch (const std::exception &e) {
            showError("Greska!! ", e);
        }
        return;
    }
    // Tested before the question, so with a transaction already open on the connection the command
    // ends silently and nothing is asked.
    if (con().inTransaction())
        return;
    if (!kBrisanje.ask())
        return;
    try {
        // The last argument says whether the record's items have to go too.
        lab::deleteRecord(con(), id, !m_opt.parameterType.isEmpty());
    } catch (const std::exception &e) {
        showError("Greska: ", e);
        return;
    }
    // Reached only after a successful delete; rereads the period now set in the strip so that the
    // removed record disappears, along with its items.
    btnPregledClick();
}
