/*
 * Runs oven moisture tests on three tabs. The entry tab edits a header and its tray lines in
 * cdsHearson and cdsHearsonStavke; changed weights go through the formulas of HearsonRules, and a
 * line's grade and target carry over to the next new line. The overview has its own datasets: the
 * period fills cdsZaglavlje, whose current row loads cdsStavke for the lower grid and the chart.
 * Edit loads the overview's test into the entry datasets, while printing reads stored rows into a
 * separate pair. m_applying and m_newLine keep the field handlers from reacting to formula results
 * and defaults.
 */
#include "OD_Hearson.h"

#include "Confirmation.h"
#include "FieldLookup.h"
#include "GridMenu.h"
#include "HearsonRules.h"
#include "Interaction.h"
#include "OD_DM.h"
#include "OD_DmPretraga.h"
#include "Od_funkcije.h"
#include "PeriodFilter.h"
#include "PrintReport.h"
#include "ScreenScaffold.h"
#include "dataset/listdefiner.h"
#include "reports/datasetsource.h"
#include "widgets/chart.h"
#include "widgets/datagrid.h"
#include "widgets/dbeditors.h"

#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

using dataset::DataSet;
using dataset::Field;
using dbaccess::Value;

namespace {

const QString kNemaPodataka = "<Nema podataka>";
const QString kTezina3 = "###,###,##0.000";
const QString kTezina2 = "###,###,##0.00";
const Confirmation kBrisanje{"Brisanje ", "Da li ste sigurni da zelite da nastavite?"};
const Confirmation kSetTacni{"Warning", "Da li zelite da promenite set tacni?"};

// The line's columns with their display formats: tray and dried weights and the content to three
// decimals, the other weights and moistures to two; all of them edited with two.
void lineFormats(DataSet &ds)
{
    // A column that the opened set lacks is passed over, so one function serves both the entry
    // lines and the overview's joined query. As an example, 12.5 shows as 12.500 in TEZINA_TACNE
    // but as 12.50 in TEZINA_BRUTO.
    for (const char *f : {"TEZINA_TACNE", "TACNA_POSLE_SUS", "VLAGA_SADRZAJ"})
        if (Field fd = ds.findField(f); fd.isValid())
            fd.setDisplayFormat(kTezina3);
    for (const char *f :
         {"TEZINA_BRUTO", "DUVAN_PRE_SUS", "VLAGA_H", "VLAGA_M", "VLAGA_TARGET", "UCL", "LCL"})
        if (Field fd = ds.findField(f); fd.isValid())
            fd.setDisplayFormat(kTezina2);
    for (const char *f : {"TEZINA_TACNE", "TACNA_POSLE_SUS", "VLAGA_SADRZAJ", "TEZINA_BRUTO",
                          "DUVAN_PRE_SUS", "VLAGA_H", "VLAGA_M", "VLAGA_TARGET", "UCL", "LCL"})
        if (Field fd = ds.findField(f); fd.isValid())
            fd.setEditFormat("0.00");
}

} // namespace

// The order of the steps matters: the connection is set before the datasets are defined on it, and
// the datasets are defined before the widgets are bound to them. A list that fails to open is
// reported, and the form is still built.
TfrmHearson::TfrmHearson(QWidget *owner)
    : TfmOsnovna_prazna(owner)
{
    setObjectName("frmHearson");
    setWindowTitle("Hearson - Mettler merenje vlage");
    m_con = &DM_OD->SC_OD;
    defineData();
    // The lists the editors and grids choose from, before the editors read them.
    try {
        // The shifts and methods belong to this form and are opened here for the first time. The
        // blend list belongs to DM_OD and may be open already, so it is opened only when inactive.
        qSmene.open();
        cdsVrstaMerenja.open();
        if (!DM_OD->cdsOznakaBlenda.isActive())
            DM_OD->cdsOznakaBlenda.open();
    } catch (const std::exception &e) {
        showError(QString(), e);
    }
    buildUi();
    watchChanges({&cdsHearson, &cdsHearsonStavke});
}

TfrmHearson::~TfrmHearson() = default;

// Defines each dataset's query and attaches its handlers; nothing is opened here. The id -1 stands
// for "no test" throughout the form, both as the starting parameter and as the fallback passed to
// idOf.
void TfrmHearson::defineData()
{
    const dataset::ListDefiner def(m_con);
    def(cdsHearson, "cdsHearson", "select * from OD_HEARSON where ID = :id", "ID", "OD_HEARSON");
    cdsHearson.setParam("id", -1);
    cdsHearson.setOnNewRecord([this](DataSet &ds) { cdsHearsonNewRecord(ds); });
    // Choosing another method rebuilds the tray lines. The m_newLine test keeps that from
    // happening while a new header gets its defaults.
    cdsHearson.setOnFieldChange([this](Field &f) {
        if (f.name() == "ID_VRSTE_MER" && !m_newLine)
            cdsHearsonID_VRSTE_MERChange();
    });

    def(cdsHearsonStavke, "cdsHearsonStavke", "select * from OD_HEARSON_STAVKE where IDZ = :idz", "ID",
        "OD_HEARSON_STAVKE");
    cdsHearsonStavke.setParam("idz", -1);
    cdsHearsonStavke.setAfterOpen(lineFormats);
    cdsHearsonStavke.setOnNewRecord([this](DataSet &ds) { cdsHearsonStavkeNewRecord(ds); });
    cdsHearsonStavke.setOnFieldChange([this](Field &f) { cdsHearsonStavkeFieldChange(f); });
    cdsHearsonStavke.setAfterScroll([this](DataSet &) { cdsHearsonStavkeAfterScroll(); });
    // The grid offers its empty new-item row only while the test has no lines. The first posted
    // line takes it away and deleting the last one brings it back; after that, lines are added by
    // the grid's auto append.
    cdsHearsonStavke.setAfterPost([this](DataSet &) { cxStavke->setNewItemRow(false); });
    cdsHearsonStavke.setAfterDelete([this](DataSet &ds) {
        if (ds.isEmpty())
            cxStavke->setNewItemRow(true);
    });

    def(cdsZaglavlje, "cdsZaglavlje", hearson::kZaglavljeSql, "ID");
    // The list of tests can be long for a wide period, so it is fetched in portions rather than
    // all at once.
    cdsZaglavlje.setFetchInSlices(DataSet::kGridFirstRows);
    cdsZaglavlje.setAfterScroll([this](DataSet &) { cdsZaglavljeAfterScroll(); });

    // The left joins keep lines that have no shift or no blend; their names are then null. The
    // chart reads this same set, so the tray order of the query serves it too.
    def(cdsStavke, "cdsStavke",
        "select s.*, sm.NAZIV as SMENA, b.OZNAKA_BLENDA from OD_HEARSON_STAVKE s "
        "left join OD_SMENE sm on sm.ID = s.IDSMENE left join OD_OZNAKA_BLENDA b on b.ID = s.IDBLENDA "
        "where s.IDZ = :idz order by s.BROJ_TACNE", "ID");
    cdsStavke.setParam("idz", -1);
    cdsStavke.setAfterOpen(lineFormats);

    def(qSmene, "qSmene", "select * from OD_SMENE", "ID");
    def(cdsVrstaMerenja, "cdsVrstaMerenja", "select * from OD_VRSTA_MERENJA", "ID");

    // Printing has its own pair of datasets, so it neither moves the cursor nor drops unsaved
    // changes in the entry or overview sets.
    def(cdsStampaHearson, "cdsStampaHearson", "select * from OD_HEARSON where ID = :id", "ID");
    cdsStampaHearson.setParam("id", -1);
    // In tray order, as the trays stand in the oven.
    def(cdsStampaHearsonStavke, "cdsStampaHearsonStavke",
        "select * from OD_HEARSON_STAVKE where IDZ = :idz order by BROJ_TACNE, ID", "ID");
    cdsStampaHearsonStavke.setParam("idz", -1);
}

// Creates the three tabs and binds their widgets to the datasets of defineData. The grids and
// editors keep pointers to those datasets, so the definitions must exist by now.
void TfrmHearson::buildUi()
{
    using widgets::DbDateEdit;
    using widgets::DbDateTimeEdit;
    using widgets::DbNumberEdit;

    ScreenScaffold ui(this);
    auto *main = new QVBoxLayout(this);
    QWidget *cxTabUnos = nullptr;
    QWidget *cxTabPregled = nullptr;
    QWidget *cxTabDijagram = nullptr;
    cxPC = ui.tabs(main, "cxPC", {
        {&cxTabUnos, "cxTabUnos", "     Unos podataka    "},
        {&cxTabPregled, "cxTabPregled", "Pregled unetih podataka"},
        {&cxTabDijagram, "cxTabDijagram", "     Dijagram     "},
    });

    // --- entry ---
    auto *v = new QVBoxLayout(cxTabUnos);
    auto *naslov = new QLabel("Hearson", cxTabUnos);
    naslov->setObjectName("lblNaslov");
    QFont big = naslov->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    naslov->setFont(big);
    v->addWidget(naslov);
    // Save starts disabled because no test is loaded yet. New and Edit enable it, and a successful
    // save disables it again.
    ui.buttonRow(v, {
        {&btNoviDoc, "btNoviDoc", "Nov nalog (F2)", {}, [this] { btNoviDocClick(); }},
        {&btSnimi, "btSnimi", "Snimi (F3)", {}, [this] { btSnimiClick(); }, ScreenButton::Disabled},
        {&btStampaj, "btStampaj", "Štampaj (F4)", {}, [this] { btStampajClick(); }},
        {&btFunkcije, "btFunkcije", "Funkcije..."},
    });

    QWidget *cxTabPolja = nullptr;
    cxPCPolja = ui.tabs(v, "cxPCPolja", {{&cxTabPolja, "cxTabPolja", "     Polja    "}});
    auto *polja = new QVBoxLayout(cxTabPolja);
    // Lays out one line of caption and editor pairs. The label takes its object name from the
    // editor, so the editor must have its own name before it is passed in; cxDatum, for instance,
    // gets cxDatumLabel.
    auto row = [&](std::initializer_list<std::pair<QString, QWidget *>> cells) {
        auto *h = new QHBoxLayout;
        for (const auto &[caption, editor] : cells) {
            auto *label = new QLabel(caption, cxTabPolja);
            label->setObjectName(editor->objectName() + "Label");
            label->setBuddy(editor);
            h->addWidget(label);
            h->addWidget(editor, 1);
        }
        h->addStretch(1);
        polja->addLayout(h);
    };
    cxDBLookupComboBox1 = new widgets::DbLookupCombo(&cdsHearson, "ID_VRSTE_MER", &cdsVrstaMerenja, "ID",
                                                     "NAZIV", "cxDBLookupComboBox1", cxTabPolja);
    cxDatum = new DbDateEdit(&cdsHearson, "DATUM", "cxDatum", cxTabPolja);
    cxDBTextEdit1 = new DbNumberEdit(&cdsHearson, "PROTOK_V", "cxDBTextEdit1", cxTabPolja);
    deStart = new DbDateTimeEdit(&cdsHearson, "MERENJE_START", "deStart", cxTabPolja);
    edtPritisakStart = new DbNumberEdit(&cdsHearson, "PRITISAK_START", "edtPritisakStart", cxTabPolja);
    edtTempStart = new DbNumberEdit(&cdsHearson, "TEMP_START", "edtTempStart", cxTabPolja);
    edtVlagaStart = new DbNumberEdit(&cdsHearson, "VLAGA_START", "edtVlagaStart", cxTabPolja);
    deStop = new DbDateTimeEdit(&cdsHearson, "MERENJE_STOP", "deStop", cxTabPolja);
    edtPritisakStop = new DbNumberEdit(&cdsHearson, "PRITISAK_STOP", "edtPritisakStop", cxTabPolja);
    edtTempStop = new DbNumberEdit(&cdsHearson, "TEMP_STOP", "edtTempStop", cxTabPolja);
    edtVlagaStop = new DbNumberEdit(&cdsHearson, "VLAGA_STOP", "edtVlagaStop", cxTabPolja);
    for (QDateTimeEdit *d : {static_cast<QDateTimeEdit *>(deStart), static_cast<QDateTimeEdit *>(deStop)})
        d->setDisplayFormat("dd.MM.yyyy HH:mm:ss");
    row({{"Metod merenja", cxDBLookupComboBox1}});
    row({{"Datum . . . . .", cxDatum}, {"Protok vazd.", cxDBTextEdit1}});
    row({{"Merenje start", deStart}, {"Pritisak start", edtPritisakStart},
         {"Temperatura start", edtTempStart}, {"Vlaga start", edtVlagaStart}});
    row({{"Merenje stop", deStop}, {"Pritisak stop", edtPritisakStop}, {"Temperatura stop", edtTempStop},
         {"Vlaga stop", edtVlagaStop}});
    // Enter goes through the readings in start and stop pairs, not along the rows as laid out:
    // after deStart comes deStop, then the two pressures, and so on. From the last field the
    // callback leads on into the tray grid.
    ui.enterOrder({deStart, deStop, edtPritisakStart, edtPritisakStop, edtTempStart, edtTempStop,
                   edtVlagaStart, {edtVlagaStop, [this] { edtVlagaStopKeyPress(); }}});

    cxStavke = new widgets::DataGrid(&cdsHearsonStavke, "cxStavke", cxTabUnos);
    cxStavke->addColumn("BROJ_TACNE", "Broj tacne");
    cxStavke->addColumn("TEZINA_TACNE", "Tezina tacne");
    cxStavke->addColumn("TEZINA_BRUTO", "Tezina tacne sa duvanom");
    cxStavke->addColumn("DUVAN_PRE_SUS", "Tezina duvana pre susenja");
    cxStavke->addColumn("TACNA_POSLE_SUS", "Tezina tacne posle susenja");
    cxStavke->addColumn("BROJ_KUTIJE", "Broj kutije");
    cxStavke->addColumn("NAPOMENA", "Napomena");
    cxStavke->addColumn("GRADE", "Grade");
    // Blend and shift are stored in the line as ids and picked by name. The overview grid needs no
    // such lists, since its query already joins the names.
    cxStavke->addLookupColumn("IDBLENDA", "Blend", &DM_OD->cdsOznakaBlenda, "ID", "OZNAKA_BLENDA");
    cxStavke->addLookupColumn("IDSMENE", "Smena", &qSmene, "ID", "NAZIV");
    cxStavke->addColumn("VLAGA_SADRZAJ", "Sadrzaj vlage");
    cxStavke->addColumn("VLAGA_H", "Vlaga po Hearsonu");
    cxStavke->addColumn("VLAGA_M", "Vlaga po Mettleru");
    cxStavke->addColumn("VLAGA_TARGET", "Target");
    cxStavke->addColumn("UCL", "UCL");
    cxStavke->addColumn("LCL", "LCL");
    cxStavke->addFooterSummary("BROJ_TACNE", widgets::SummaryKind::Count, "###,###,##0");
    cxStavke->setEmptyText(kNemaPodataka);
    cxStavke->setNewItemRow(true);
    cxStavke->setAutoAppend(true);
    // The callback returns true only when Enter was used for a grade lookup.
    cxStavke->setOnEnter(
        [this](int, const QString &field, const QString &) { return cxStavkeEnter(field); });
    v->addWidget(cxStavke, 1);

    // --- overview ---
    auto *pv = new QVBoxLayout(cxTabPregled);
    // The dates handed to the callback are ignored because btnPregledClick reads them from the
    // period filter itself. That way it also works when called without them, as after a delete.
    period = ui.periodFilter(pv, {"cxOdDatuma", "cxDoDatuma", "btnPregled"},
                             [this](const QDate &, const QDate &) { btnPregledClick(); });
    ui.addButtons(period, {{&cxButton1, "cxButton1", "Štampaj (F4)", {}, [this] { cxButton1Click(); }}});

    cxPregledZaglavlje = new widgets::DataGrid(&cdsZaglavlje, "cxPregledZaglavlje", cxTabPregled);
    cxPregledZaglavlje->addColumn("DATUM", "Datum");
    cxPregledZaglavlje->addColumn("METODA", "Metod merenja");
    cxPregledZaglavlje->addColumn("MERENJE_START", "Merenje start");
    cxPregledZaglavlje->addColumn("MERENJE_STOP", "Merenje stop");
    cxPregledZaglavlje->addColumn("PRITISAK_START", "Pritisak start");
    cxPregledZaglavlje->addColumn("PRITISAK_STOP", "Pritisak stop");
    cxPregledZaglavlje->addColumn("TEMP_START", "Temperatura start");
    cxPregledZaglavlje->addColumn("TEMP_STOP", "Temperatura stop");
    cxPregledZaglavlje->addColumn("VLAGA_START", "Vlaga start");
    cxPregledZaglavlje->addColumn("VLAGA_STOP", "Vlaga stop");
    cxPregledZaglavlje->addColumn("PROTOK_V", "Protok vazduha");
    cxPregledZaglavlje->setReadOnly(true);
    cxPregledZaglavlje->setEmptyText(kNemaPodataka);
    // The export entries of this list do nothing.
    pmIzmena = new GridMenu(this, "PM_izmena", {
        PopupItem::action("Izmeni1", "Izmeni", [this] { Izmeni1Click(); }),
        PopupItem::action("Obrisi1", "Obrisi", [this] { Obrisi1Click(); }),
        PopupItem::subMenu("Export1", "Export", {
            PopupItem::action("Excel1", "Excel"),
            PopupItem::action("Html1", "HTML"),
            PopupItem::action("XT1", "TXT"),
        }),
    });
    pmIzmena->attach(cxPregledZaglavlje);

    cxPregledStavke = new widgets::DataGrid(&cdsStavke, "cxPregledStavke", cxTabPregled);
    cxPregledStavke->addColumn("BROJ_TACNE", "Broj tacne");
    cxPregledStavke->addColumn("TEZINA_TACNE", "Tezina tacne");
    cxPregledStavke->addColumn("TEZINA_BRUTO", "Tezina tacne sa duvanom");
    cxPregledStavke->addColumn("DUVAN_PRE_SUS", "Tezina duvana pre susenja");
    cxPregledStavke->addColumn("TACNA_POSLE_SUS", "Tezina tacne posle susenja");
    cxPregledStavke->addColumn("BROJ_KUTIJE", "Broj kutije");
    cxPregledStavke->addColumn("NAPOMENA", "Napomena");
    cxPregledStavke->addColumn("GRADE", "Grade");
    cxPregledStavke->addColumn("OZNAKA_BLENDA", "Blend");
    cxPregledStavke->addColumn("SMENA", "Smena");
    cxPregledStavke->addColumn("VLAGA_SADRZAJ", "Sadrzaj vlage");
    cxPregledStavke->addColumn("VLAGA_H", "% Vlaga po Hearson-u");
    cxPregledStavke->addColumn("VLAGA_M", "% Vlaga po Mettler-u");
    cxPregledStavke->addColumn("VLAGA_TARGET", "Target");
    cxPregledStavke->addColumn("UCL", "UCL");
    cxPregledStavke->addColumn("LCL", "LCL");
    cxPregledStavke->addColumn("VREME", "Vreme");
    cxPregledStavke->setReadOnly(true);
    cxPregledStavke->setEmptyText(kNemaPodataka);

    auto *split = new QSplitter(Qt::Vertical, cxTabPregled);
    split->addWidget(cxPregledZaglavlje);
    split->addWidget(cxPregledStavke);
    pv->addWidget(split, 1);

    // --- chart ---
    auto *dv = new QVBoxLayout(cxTabDijagram);
    cxDijagram = new widgets::ChartView("cxDijagram", cxTabDijagram);
    cxDijagram->setKind(widgets::ChartView::Bar);
    // The chart draws the lines of the overview's current test, not of the test open for editing.
    // Each tray gets its two moistures side by side, grouped by blend.
    cxDijagram->setDataSet(&cdsStavke, "BROJ_TACNE",
                           {{"VLAGA_H", "Vlaga po Hearsonu"}, {"VLAGA_M", "Vlaga po Mettleru"}});
    cxDijagram->setGroupField("OZNAKA_BLENDA");
    dv->addWidget(cxDijagram, 1);
}

void TfrmHearson::showError(const QString &prefix, const std::exception &e)
{
    interaction().error(prefix + dbaccess::errorText(e));
}

// The overview's period starts as today only, from and to the same date.
void TfrmHearson::FormCreate()
{
    const QDate today = QDate::currentDate();
    period->setPeriod(today, today);
}

// --- new rows ---

void TfrmHearson::cdsHearsonNewRecord(DataSet &ds)
{
    m_newLine = true;
    // The guard clears the flag even if generating the id throws; a flag left set would silence
    // the field handlers from then on.
    const auto done = qScopeGuard([this] { m_newLine = false; });
    // The clock is read once, so the date, the working time and both measuring times of a new test
    // agree. Stop therefore equals start until the user changes it.
    const QDateTime now = QDateTime::currentDateTime();
    // The id is fetched now rather than at saving, because new lines copy it into IDZ while the
    // header is still unsaved.
    ds.field("ID").setValue(con().generateId("SP_GEN_OD_HEARSON_ID"));
    ds.field("DATUM").setValue(now.date());
    ds.field("DATUMRADA").setValue(now);
    // Without a logged-in user the worker code is 0.
    ds.field("SIFRA_RADNIKA").setValue(Korisnik ? Korisnik->SifraRadnika : 0);
    ds.field("MERENJE_START").setValue(now);
    ds.field("MERENJE_STOP").setValue(now);
    for (const char *f : {"PRITISAK_START", "PRITISAK_STOP", "TEMP_START", "TEMP_STOP", "VLAGA_START",
                          "VLAGA_STOP"})
        ds.field(f).setValue(0.0);
    ds.field("PROTOK_V").setValue(24.0);
}

void TfrmHearson::cdsHearsonStavkeNewRecord(DataSet &ds)
{
    // The defaults are what the formulas would give for them; they are set as they are.
    m_newLine = true;
    const auto done = qScopeGuard([this] { m_newLine = false; });
    // The weights and moistures come as one consistent set from HearsonRules. Were m_newLine not
    // set, each assignment below would run the formulas on a half-filled line.
    const hearson::LineWeights w = hearson::newLine();
    ds.field("ID").setValue(con().generateId("SP_GEN_OD_HEARSON_STAVKE_ID"));
    // Ties the line to the header being edited, so the header row must exist before the first line
    // is appended.
    ds.field("IDZ").setValue(idOf(cdsHearson));
    ds.field("TEZINA_TACNE").setValue(w.tezinaTacne);
    ds.field("DUVAN_PRE_SUS").setValue(w.duvanPreSus);
    ds.field("TEZINA_BRUTO").setValue(w.tezinaBruto);
    ds.field("TACNA_POSLE_SUS").setValue(w.tacnaPosleSus);
    ds.field("SIFRA_RADNIKA").setValue(Korisnik ? Korisnik->SifraRadnika : 0);
    ds.field("VLAGA_H").setValue(w.vlagaH);
    ds.field("VLAGA_M").setValue(0.0);
    ds.field("VLAGA_SADRZAJ").setValue(w.vlagaSadrzaj);
    // An empty carried grade is stored as null, not as empty text. The target is carried as a
    // number and so is 0 when there is nothing to carry; UCL and LCL are not carried at all.
    ds.field("GRADE").setValue(m_grade.isEmpty() ? Value() : Value(m_grade));
    ds.field("VLAGA_TARGET").setValue(m_target);
}

// --- line formulas and carried values ---

void TfrmHearson::cdsHearsonStavkeFieldChange(Field &f)
{
    // Leaves at once for values written by the code itself. Without m_applying, the results
    // written below would call this handler again and set off further calculations.
    if (m_applying || m_newLine)
        return;
    DataSet &ds = *f.dataSet();
    const QString name = f.name();
    // Grade and target drive no formula. They are only remembered for the next new line, and a
    // changed grade also marks that Enter should look it up.
    if (name == "GRADE" || name == "VLAGA_TARGET") {
        if (name == "GRADE") {
            m_grade = f.asString();
            m_gradeTyped = true;
        } else {
            m_target = f.asDouble();
        }
        return;
    }
    // Columns that drive no formula, as drivingField decides, end here.
    const std::optional<hearson::Changed> changed = hearson::drivingField(name);
    if (!changed)
        return;
    hearson::LineWeights w;
    w.tezinaTacne = ds.field("TEZINA_TACNE").asDouble();
    w.duvanPreSus = ds.field("DUVAN_PRE_SUS").asDouble();
    w.tezinaBruto = ds.field("TEZINA_BRUTO").asDouble();
    w.tacnaPosleSus = ds.field("TACNA_POSLE_SUS").asDouble();
    w.vlagaSadrzaj = ds.field("VLAGA_SADRZAJ").asDouble();
    w.vlagaH = ds.field("VLAGA_H").asDouble();
    // The copy shows what the formulas changed. applyChange works on the plain numbers in w, so
    // the dataset is untouched until all results are known.
    const hearson::LineWeights before = w;
    hearson::applyChange(*changed, w);
    m_applying = true;
    const auto done = qScopeGuard([this] { m_applying = false; });
    // Writes only a result that differs, so an unchanged value does not mark the field as edited.
    // The null test is needed because a null field also reads as some number: if that number
    // equals the result, the comparison alone would leave the field null.
    auto write = [&](const char *field, double now, double was) {
        if (now != was || ds.field(field).isNull())
            ds.field(field).setValue(now);
    };
    // The gross weight is a result only when the tray or the tobacco weight was changed. For other
    // driving fields it is left as the user entered it.
    if (*changed == hearson::Changed::TezinaTacne || *changed == hearson::Changed::DuvanPreSus)
        write("TEZINA_BRUTO", w.tezinaBruto, before.tezinaBruto);
    write("VLAGA_SADRZAJ", w.vlagaSadrzaj, before.vlagaSadrzaj);
    // VLAGA_H is rewritten only after a change of the dried tray weight, so a value typed into it
    // is not replaced by edits of the other weights.
    if (*changed == hearson::Changed::TacnaPosleSus && w.vlagaH != before.vlagaH)
        ds.field("VLAGA_H").setValue(w.vlagaH);
}

void TfrmHearson::cdsHearsonStavkeAfterScroll()
{
    // The line the cursor is on is what the next new line takes over once the cursor leaves it.
    m_gradeTyped = false;
    // With no current row the carried grade and target stay as they were, so they outlast an
    // emptied set until a new test clears them.
    if (cdsHearsonStavke.currentRow() < 0)
        return;
    m_grade = cdsHearsonStavke.field("GRADE").asString();
    m_target = cdsHearsonStavke.field("VLAGA_TARGET").asDouble();
}

// --- method and its trays ---

void TfrmHearson::cdsHearsonID_VRSTE_MERChange()
{
    try {
        if (!cdsHearson.isActive() || cdsHearson.isEmpty())
            return;
        // The question is asked only when there are lines to lose. On "no" the lines stay
        // untouched.
        if (cdsHearsonStavke.isActive() && !cdsHearsonStavke.isEmpty() && !kSetTacni.ask())
            return;
        const Value vrsta = cdsHearson.field("ID_VRSTE_MER").value();
        // The trays are read before the lines are reopened, so a failing query leaves the present
        // lines alone. A cleared method gives an empty list and thus no new lines.
        const QList<int> tacne = vrsta.isNull() ? QList<int>() : hearson::activeTrays(con(), vrsta.toInt());
        // Lines not saved yet go; saved ones come back and the new set follows them.
        reopen(cdsHearsonStavke, "idz", idOf(cdsHearson, -1));
        // The grid is kept from following each append and post. The guard switches the controls
        // back on even if one of them throws.
        cdsHearsonStavke.disableControls();
        const auto enable = qScopeGuard([this] { cdsHearsonStavke.enableControls(); });
        for (int broj : tacne) {
            cdsHearsonStavke.append();
            cdsHearsonStavke.field("BROJ_TACNE").setValue(broj);
            cdsHearsonStavke.post();
        }
    } catch (const std::exception &e) {
        showError(QString(), e);
    }
    // Runs after an error too, so that the new-item row agrees with the lines that are there.
    cxStavke->setNewItemRow(cdsHearsonStavke.isActive() && cdsHearsonStavke.isEmpty());
}

// --- keys ---

void TfrmHearson::edtVlagaStopKeyPress()
{
    try {
        if (!cdsHearsonStavke.isActive())
            return;
        // An empty test first gets a line, since there would otherwise be no cell to focus. A
        // current row of -1 is raised to 0, the first row.
        if (cdsHearsonStavke.isEmpty())
            cdsHearsonStavke.append();
        cxStavke->focusCell(std::max(cdsHearsonStavke.currentRow(), 0), "BROJ_TACNE");
    } catch (const std::exception &e) {
        showError(QString(), e);
    }
}

bool TfrmHearson::cxStavkeEnter(const QString &field)
{
    // Enter is taken over only in the grade column and only after the grade was changed. The flag
    // drops before the lookup, so a second Enter on the same grade is left to the grid.
    if (field != "GRADE" || !m_gradeTyped)
        return false;
    m_gradeTyped = false;
    if (cdsHearsonStavke.currentRow() < 0)
        return false;
    gradeLookup(cdsHearsonStavke.field("GRADE").asString());
    return true;
}

void TfrmHearson::gradeLookup(const QString &text)
{
    TOD_DM_Pretraga *pretraga = OD_DM_Pretraga;
    // When the shared search module does not exist, a temporary one is made. It must live until
    // runFieldLookup returns because l.search points into it.
    std::unique_ptr<TOD_DM_Pretraga> own;
    if (!pretraga) {
        own = std::make_unique<TOD_DM_Pretraga>(m_con);
        pretraga = own.get();
    }
    FieldLookup l;
    l.search = &pretraga->cdsList;
    l.target = &cdsHearsonStavke;
    // Each pair names the line's column first and the search result's column second. Picking a
    // grade thus also fills the line's target and both limits.
    l.assign = {{"GRADE", "LIST"}, {"VLAGA_TARGET", "VLAGA_TARGET"}, {"UCL", "UCL"}, {"LCL", "LCL"}};
    l.owner = this;
    runFieldLookup(l, text, /*fromGrid=*/true);
    // The lookup writes GRADE into the line, which sets the flag again through the field handler.
    // Without this reset the next Enter would open the lookup once more.
    m_gradeTyped = false;
}

// --- new, save, edit, delete ---

void TfrmHearson::btNoviDocClick()
{
    if (!PravoInsert) {
        interaction().information("Nemate prava da dodate podatke!");
        return;
    }
    // A new test starts with nothing carried from the previous one. The values are cleared again
    // after the reopening, since a scroll in between may have picked them up from a line.
    m_grade.clear();
    m_target = 0;
    reopen(cdsHearson, "id", -1);
    reopen(cdsHearsonStavke, "idz", -1);
    // The header is posted into its dataset at once, so lines can take its id. Saving header and
    // lines is left to btSnimiClick.
    cdsHearson.append();
    cdsHearson.post();
    m_grade.clear();
    m_target = 0;
    btSnimi->setEnabled(true);
    cxStavke->setNewItemRow(true);
    cxPC->setCurrentIndex(0);
    deStart->setFocus(Qt::OtherFocusReason);
}

void TfrmHearson::btSnimiClick()
{
    // A line started (Down, Enter past the last cell) and left as it came is no line.
    if (cdsHearsonStavke.isActive() && cdsHearsonStavke.state() == dataset::State::Insert
        && !cdsHearsonStavke.isModified())
        cdsHearsonStavke.cancel();
    if (!cdsHearson.isActive())
        return;
    // The save returns 0 on success. After a failure the button stays enabled for another try and
    // the focus is not moved.
    const bool failed
        = SnimiZaglavljeIStavke(dspHearson, cdsHearson, dspHearsonStavke, cdsHearsonStavke) != 0;
    btSnimi->setEnabled(failed);
    if (!failed)
        btNoviDoc->setFocus(Qt::OtherFocusReason);
}

void TfrmHearson::btnPregledClick()
{
    try {
        reopen(cdsZaglavlje, {{"od_datuma", period->od()}, {"do_datuma", period->doDatuma()}});
        // Called directly so that the lines and the chart also follow when the period holds no
        // tests: idOf then gives -1 and the old lines disappear.
        cdsZaglavljeAfterScroll();
    } catch (const std::exception &e) {
        showError(QString(), e);
    }
}

void TfrmHearson::cdsZaglavljeAfterScroll()
{
    try {
        reopen(cdsStavke, "idz", idOf(cdsZaglavlje, -1));
    } catch (const std::exception &e) {
        showError(QString(), e);
    }
}

void TfrmHearson::Izmeni1Click()
{
    if (!PravoUpdate) {
        interaction().information("Nemate prava da menjate podatke!");
        return;
    }
    if (!cdsZaglavlje.isActive() || cdsZaglavlje.isEmpty())
        return;
    // The id is taken from the overview once and used for both sets, so header and lines belong to
    // the same test.
    const Value id = cdsZaglavlje.field("ID").value();
    reopen(cdsHearson, "id", id);
    reopen(cdsHearsonStavke, "idz", id);
    cxPC->setCurrentIndex(0);
    btSnimi->setEnabled(true);
    cxStavke->setNewItemRow(cdsHearsonStavke.isEmpty());
}

void TfrmHearson::Obrisi1Click()
{
    if (!PravoDelete) {
        interaction().information("Nemate prava da brisete podatke!");
        return;
    }
    // Nothing is deleted while the connection already has a transaction open.
    if (con().inTransaction() || !cdsZaglavlje.isActive() || cdsZaglavlje.isEmpty())
        return;
    // The id is read before the question, so the test deleted is the one that was current when the
    // user chose the command.
    const int id = cdsZaglavlje.field("ID").asInt();
    if (!kBrisanje.ask())
        return;
    try {
        hearson::deleteTest(con(), id);
    } catch (const std::exception &e) {
        showError("Greska: ", e);
        return;
    }
    // Reached only after a successful delete; the repeated query drops the test from the list and
    // reloads the lines of the new current one.
    btnPregledClick();
}

// --- print ---

void TfrmHearson::btStampajClick()
{
    stampaj(idOf(cdsHearson, -1));
}

void TfrmHearson::cxButton1Click()
{
    stampaj(idOf(cdsZaglavlje, -1));
}

void TfrmHearson::stampaj(const Value &id)
{
    try {
        // As stored: changes not saved yet are not printed.
        reopen(cdsStampaHearson, "id", id);
        reopen(cdsStampaHearsonStavke, "idz", id);
        printReport({"OD_HearsonForm.fr3", "StampaVesk",
                     {{"frxDBStampaHearson", reports::DataSetSource::of(&cdsStampaHearson)},
                      {"frxDBHearsonStavke", reports::DataSetSource::of(&cdsStampaHearsonStavke)}}},
                    this);
    } catch (const std::exception &e) {
        interaction().information("Greska!! " + dbaccess::errorText(e));
    }
}
