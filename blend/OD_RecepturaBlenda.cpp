/*
 * Edits one blend recipe on the first tab and lists the stored ones of a period on the second. The
 * recipe is held in three cached lists, the header, its lines and its allocation to work tables,
 * which are reopened together on one recipe ID. Edits and the automatic allocation stay in those
 * lists until btSnimiClick() writes them in one transaction. Field handlers derive a line's
 * percentage, while the limit on bales is checked later, when the grid's footer has summed the
 * entry. The second tab uses lists of its own, so browsing there does not disturb the recipe being
 * edited.
 */
#include "OD_RecepturaBlenda.h"

#include "Confirmation.h"
#include "FieldLookup.h"
#include "Interaction.h"
#include "OD_DM.h"
#include "OD_DmPretraga.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "PrintReport.h"
#include "ScreenScaffold.h"
#include "dataset/listdefiner.h"
#include "reports/datasetsource.h"
#include "widgets/datagrid.h"
#include "widgets/dbeditors.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using dataset::DataSet;
using dataset::Field;
using dbaccess::Value;

namespace {

const QString kNoviRed = "Klikni ovde da dodas novi red";
const QString kNemaPodataka = "<Nema podataka>";
const QString kFormat = "###,###,##0.00";
const Confirmation kBrisanje{"Brisanje ", "Da li ste sigurni da zelite da nastavite?"};
const Confirmation kVecRasporedjeno{"Warning", "Bale duvana su vec rasporedjene po stolovima ! \n\n"
                                               "Da li ipak zelite da nastavite?"};

} // namespace

// --- construction ---

TOD_DefinisanjeReceptureBlenda::TOD_DefinisanjeReceptureBlenda(QWidget *owner)
    : TfmOsnovnaPrazna(owner)
{
    setObjectName("OD_DefinisanjeReceptureBlenda");
    setWindowTitle("Definisanje recepture blenda");
    // Borrowed from the data module, which must exist before this screen is built and outlive it.
    m_con = &DM_OD->SC_OD;
    // The lists are defined first because editors and grids bind to them. Their handlers in turn
    // use the grids, which exist only after buildUi(), so defineData() must not open a list.
    defineData();
    buildUi();
    watchChanges({&cdsBlend, &cdsBlendStavke, &cdsStolovi});
    // The class lookups of both grids read the shared list.
    try {
        // The list is shared, so it is opened only when closed: reopening would disturb a screen
        // already using it. A failure is shown and the screen is still built.
        if (!DM_OD->cdsIntKlasa.isActive())
            DM_OD->cdsIntKlasa.open();
    } catch (const std::exception &e) {
        showError(QString(), e);
    }
}

TOD_DefinisanjeReceptureBlenda::~TOD_DefinisanjeReceptureBlenda() = default;

// The lists given a table name are the three that btSnimiClick() saves; the others are filled for
// browsing, look-ups and printing. Nothing is opened here: FormCreate(), FormActivate() and the
// button handlers do that.
void TOD_DefinisanjeReceptureBlenda::defineData()
{
    const dataset::ListDefiner def(m_con);
    def(cdsBlend, "cdsBlend", "select * from OD_BLEND where ID=:idb", "ID", "OD_BLEND");
    // The ID -1 stands for no recipe: opening with it gives the columns without rows, which
    // append() needs.
    cdsBlend.setParam("idb", -1);
    cdsBlend.setOnNewRecord([this](DataSet &ds) { cdsBlendNewRecord(ds); });
    // One callback serves the whole list, so the field's name picks the rule; changes of other
    // fields pass without effect.
    cdsBlend.setOnFieldChange([this](Field &f) {
        if (f.name() == "PROV_POREKLA")
            cdsBlendPROV_POREKLAChange(f);
    });

    def(cdsBlendStavke, "cdsBlendStavke",
        "select * from OD_BLEND_STAVKE where IDBLENDA=:idb order by RB, ID", "ID", "OD_BLEND_STAVKE");
    cdsBlendStavke.setParam("idb", -1);
    cdsBlendStavke.setOnNewRecord([this](DataSet &ds) { cdsBlendStavkeNewRecord(ds); });
    cdsBlendStavke.setOnFieldChange([this](Field &f) {
        if (f.name() == "GRADE")
            cdsBlendStavkeGRADEChange(f);
        else if (f.name() == "BROJ_BALA")
            cdsBlendStavkeBROJ_BALAChange(f);
    });
    // Shared by the edited lines and the overview's. It is run after each open and does nothing
    // when the column is absent. The edit format leaves out the thousands separators that the
    // display format has.
    auto procenatFormat = [](DataSet &ds) {
        if (Field f = ds.findField("PROCENAT"); f.isValid()) {
            f.setDisplayFormat(kFormat);
            f.setEditFormat("0.00");
        }
    };
    // Hands the stored sum of bales to the total check as its starting point, so a recipe that was
    // saved above its total can be opened without being refused at once.
    cdsBlendStavke.setAfterOpen([this, procenatFormat](DataSet &ds) {
        procenatFormat(ds);
        double sum = 0;
        for (int i = 0; i < ds.recordCount(); ++i)
            sum += ds.value(i, "BROJ_BALA").toDouble();
        m_totalCheck.loaded(sum);
    });
    // Once a line is posted under a header, the "click here" row has done its work and is taken
    // away.
    cdsBlendStavke.setAfterPost([this](DataSet &) {
        if (cdsBlend.isActive() && !cdsBlend.isEmpty())
            cxGridStavke->setNewItemRow(false);
    });
    // Unlike the allocation's handler further down, this one looks at whether there is a header
    // and not at how many lines are left.
    cdsBlendStavke.setAfterDelete([this](DataSet &) {
        if (!cdsBlend.isActive() || cdsBlend.isEmpty())
            cxGridStavke->setNewItemRow(true, kNoviRed);
    });

    def(cdsStolovi, "cdsStolovi", "select * from OD_OBRADA_STO where IDBLENDA = :idBlenda order by ID", "ID",
        "OD_OBRADA_STO");
    cdsStolovi.setParam("idBlenda", -1);
    cdsStolovi.setOnNewRecord([this](DataSet &ds) { cdsStoloviNewRecord(ds); });
    cdsStolovi.setAfterPost([this](DataSet &) { cxGridStolovi->setNewItemRow(false); });
    cdsStolovi.setAfterDelete([this](DataSet &ds) {
        if (ds.isEmpty())
            cxGridStolovi->setNewItemRow(true, kNoviRed);
    });

    // Its period parameters, od_datum and do_datum, are bound in btnPregledClick(), so it stays
    // closed until the user asks for a period.
    def(cdsZaglavlje, "cdsZaglavlje", recipe::kRecipeListSql);
    cdsZaglavlje.setKeyFields("ID");
    cdsZaglavlje.setFetchInSlices(DataSet::kGridFirstRows); // a long period gives a long list
    // Each move in the list loads that recipe's lines, so the lower grid follows the upper one
    // without a button.
    cdsZaglavlje.setAfterScroll([this](DataSet &) { cdsZaglavljeAfterScroll(); });

    // Reads the same table as cdsBlendStavke but is a separate list without a table name: it shows
    // the overview's recipe while another one may be open for editing.
    def(cdsStavke, "cdsStavke", "select * from OD_BLEND_STAVKE where IDBLENDA=:idb order by RB, ID");
    cdsStavke.setKeyFields("ID");
    cdsStavke.setParam("idb", -1);
    cdsStavke.setAfterOpen(procenatFormat);

    def(cdsOznakaStola, "cdsOznakaStola", recipe::kWorkTablesSql);
    cdsOznakaStola.setKeyFields("ID");

    // The left join keeps the recipe in the print when its worker is not in TBLRADNICI.
    def(cdsStampa, "cdsStampa",
        "select b.ID, b.OPIS, b.BATCH_NO, b.ORDER_NO, b.BERBA, b.VAZI_OD, b.BROJ_BLENDA, b.DATUM, b.SMENA, "
        "b.AKTIVAN, b.NAPOMENA, b.SIFRA_RADNIKA, b.UKUPNO_BALA, r.RADNIK from OD_BLEND b "
        "left join TBLRADNICI r on r.SIFRA_RADNIKA = b.SIFRA_RADNIKA where b.ID = :idb");
    def(cdsStampa1, "cdsStampa1",
        "select s.ID, s.IDBLENDA, s.GRADE, s.BROJ_BALA, s.RB, s.PROCENAT, s.VREME, p.OPIS as POREKLO "
        "from OD_BLEND_STAVKE s left join TSISTEM_POREKLO p on p.ID = s.IDPOREKLA where s.IDBLENDA = :idb "
        "order by s.RB, s.ID");
    // Splits the table's designation for the print: the first character becomes STRANA and the
    // next two BROJ, so "A12" gives "A" and "12". Sorting by ID_STOLA keeps the rows of one table
    // together.
    def(cdsStampaSto, "cdsStampaSto",
        "select s.ID, s.INT_KLASA, s.IDBLENDA, s.DATUM, s.ID_STOLA, s.BROJ_BALA, "
        "substring(s.ID_STOLA from 1 for 1) as STRANA, substring(s.ID_STOLA from 2 for 2) as BROJ "
        "from OD_OBRADA_STO s where s.IDBLENDA = :idBlenda order by s.ID_STOLA, s.ID");

    m_guardBlend.install(dspBlend);
    m_guardStavke.install(dspBlendStavke);
    m_guardStolovi.install(dspStolovi);
}

// Builds both tabs on lists that are still closed. The order of creation counts in a few places:
// the print menu comes before the two buttons that drop it down, and a line grid's first footer
// sum is read by its position.
void TOD_DefinisanjeReceptureBlenda::buildUi()
{
    ScreenScaffold ui(this);
    auto *main = new QVBoxLayout(this);
    QWidget *tabNova = nullptr;
    QWidget *tabPregled = nullptr;
    // The positions are used elsewhere: 0 is selected when a recipe is started or opened, and
    // stampaj() takes 1 to mean the overview. A tab put in front of them would break both.
    pcGlavni = ui.tabs(main, "pcGlavni", {
        {&tabNova, "tsNovaReceptura", "Nova receptura Blend-a"},
        {&tabPregled, "tsPregledReceptura", "Pregled receptura"},
    });
    // Both "Štampaj (F4)" drop down to the same prints.
    pmStampa = new GridMenu(this, "pmStampa", {
        PopupItem::action("Stamparecepture1", "Stampa recepture", [this] { cxButton2Click(); }),
        PopupItem::action("Stampapointklasi1", "Stampa za stolove", [this] { Stampapointklasi1Click(); }),
    });

    // --- first tab: the recipe being edited ---
    auto *v = new QVBoxLayout(tabNova);
    // Saving starts disabled and is enabled by a new recipe, by opening one for change and by the
    // allocation; a successful save disables it again.
    QWidget *buttons = ui.buttonRow(v, {
        {&btNoviDoc, "btNoviDoc", "Nov nalog (F2)", Qt::Key_F2, [this] { btNoviDocClick(); }},
        {&btSnimi,   "btSnimi",   "Snimi (F3)",     Qt::Key_F3, [this] { btSnimiClick(); },
         ScreenButton::Disabled},
    });
    // The prints are chosen from the button's menu.
    ui.addDropDown(buttons, {&btStampaj, "btStampaj", "Štampaj (F4)", Qt::Key_F4, pmStampa});
    ui.addButtons(buttons, {
        {&btFunkcije, "btFunkcije", "Funkcije..."},
        {&btRaspored, "btRaspored", "Rasporedi po stolovima", {}, [this] { btRasporedClick(); }},
    });

    auto *sortaRow = new QHBoxLayout;
    cxSorta = new QComboBox(tabNova);
    cxSorta->setObjectName("cxSorta");
    auto *sortaLabel = new QLabel("Sorta duvana", tabNova);
    sortaLabel->setObjectName("cxSortaLabel");
    sortaLabel->setBuddy(cxSorta);
    sortaRow->addWidget(sortaLabel);
    sortaRow->addWidget(cxSorta);
    sortaRow->addStretch(1);
    v->addLayout(sortaRow);
    // The activated signal comes only from the user's choice, so filling the box in FormCreate()
    // does not reopen the class list.
    connect(cxSorta, &QComboBox::activated, this, [this] { cxSortaChange(); });

    // Header editors in two columns. They take keys only while there is a header to write into, so
    // that a recipe is started by "Nov nalog (F2)" alone (it checks the add right) or opened by "Izmeni".
    pnlZaglavlje = new QWidget(tabNova);
    pnlZaglavlje->setObjectName("pnlZaglavlje");
    auto *header = new QHBoxLayout(pnlZaglavlje);
    header->setContentsMargins(0, 0, 0, 0);
    auto *left = new QFormLayout;
    auto *right = new QFormLayout;
    header->addLayout(left, 1);
    header->addLayout(right, 1);
    v->addWidget(pnlZaglavlje);
    widgets::FormRows l(left), r(right);
    using widgets::DbCheckBox;
    using widgets::DbDateEdit;
    using widgets::DbEdit;
    using widgets::DbNumberEdit;
    cxSifraBlenda = l.add("Sifra blenda . . . .", new DbNumberEdit(&cdsBlend, "IDBLENDA", "cxSifraBlenda"));
    // Written by the designation lookup, which copies the found row's ID into IDBLENDA; typing
    // here could make number and designation disagree.
    cxSifraBlenda->setReadOnly(true);
    {
        auto *row = new QWidget(tabNova);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        txtOpisBlenda = new DbEdit(&cdsBlend, "OPIS", "txtOpisBlenda", row);
        txtOpisBlenda->setUpperCase(true);
        // The scaffold gets a null target because the pointer is taken from the return value
        // instead.
        cxOznakeBlenda
            = ui.button(row, {nullptr, "cxOznakeBlenda", "...", {}, [this] { cxOznakeBlendaClick(); }});
        cxOznakeBlenda->setFixedWidth(32);
        h->addWidget(txtOpisBlenda, 1);
        h->addWidget(cxOznakeBlenda);
        auto *label = new QLabel("Oznaka blenda");
        label->setObjectName("txtOpisBlendaLabel");
        label->setBuddy(txtOpisBlenda);
        left->addRow(label, row);
    }
    cxBatchNo = l.add("Broj SAP batch-a", new DbEdit(&cdsBlend, "BATCH_NO", "cxBatchNo"));
    cxOrderNo = l.add("Order No  . . . .", new DbEdit(&cdsBlend, "ORDER_NO", "cxOrderNo"));
    cxDatum = l.add("Vazi od datuma", new DbDateEdit(&cdsBlend, "DATUM", "cxDatum"));
    cxBerba = l.add("Berba . . . . . . .", new DbNumberEdit(&cdsBlend, "BERBA", "cxBerba"));
    cxUkupnoBala
        = l.add("Broj bala u recepturi", new DbNumberEdit(&cdsBlend, "UKUPNO_BALA", "cxUkupnoBala"));
    cxNapomene = l.add("Napomena . . . . ", new DbEdit(&cdsBlend, "NAPOMENA", "cxNapomene"));
    cxBrojBlKooperanta = r.add(
        "Broj bala po kooper.", new DbNumberEdit(&cdsBlend, "BROJ_BL_KOOPERANTA", "cxBrojBlKooperanta"));
    cxGrupaFqi = r.add("Grupa kooperanata", new DbEdit(&cdsBlend, "GRUPA_FQI", "cxGrupaFqi"));
    cxGrupaFqi->setUpperCase(true);
    cxBrojKooperGrupe = r.add("Broj bala po kooper. iz grupe",
        new DbNumberEdit(&cdsBlend, "BROJ_KOOPER_GRUPE", "cxBrojKooperGrupe"));
    cxBrojBalaGrupe
        = r.add("Broj bala za grupu", new DbNumberEdit(&cdsBlend, "BROJ_BALA_GRUPE", "cxBrojBalaGrupe"));
    cxFqiMin = r.add("FQI min", new DbNumberEdit(&cdsBlend, "FQI_MIN", "cxFqiMin"));
    cxFqiMax = r.add("FQI max", new DbNumberEdit(&cdsBlend, "FQI_MAX", "cxFqiMax"));
    cxAktivan = new DbCheckBox(&cdsBlend, "AKTIVAN", "Prikazi u listi kod kreiranja batch-a", "cxAktivan");
    right->addRow(cxAktivan);
    cxProvPorekla = new DbCheckBox(&cdsBlend, "PROV_POREKLA", "Provera porekla", "cxProvPorekla");
    right->addRow(cxProvPorekla);

    // The list is still closed here, so the header starts disabled. The signals below cover the
    // ways a current row can come or go: a reopen, a move, opening or closing, an append, and a
    // delete or cancel.
    headerState();
    connect(&cdsBlend, &DataSet::rowsReset, this, [this] { headerState(); });
    connect(&cdsBlend, &DataSet::currentChanged, this, [this] { headerState(); });
    connect(&cdsBlend, &DataSet::activeChanged, this, [this] { headerState(); });
    connect(&cdsBlend, &DataSet::rowInserted, this, [this] { headerState(); });
    connect(&cdsBlend, &DataSet::rowRemoved, this, [this] { headerState(); });

    // The label search, then down the left column to the grower limit, the list flag and the note,
    // whose Enter starts a line; the side editors lead back into that path.
    ui.enterOrder({
        {txtOpisBlenda, [this] { txtOpisBlendaKeyPress(); }},
        cxBatchNo, cxOrderNo, cxDatum, cxBerba, cxUkupnoBala, cxBrojBlKooperanta,
        {cxAktivan, cxNapomene},
        {cxProvPorekla, cxNapomene},
        {cxGrupaFqi, cxAktivan},
        {cxBrojKooperGrupe, cxAktivan},
        {cxBrojBalaGrupe, cxAktivan},
        {cxFqiMin, cxUkupnoBala},
        {cxFqiMax, cxBrojBlKooperanta},
        {cxNapomene, [this] { cxNapomeneKeyPress(); }},
    });

    // Lines and allocation.
    auto *split = new QSplitter(Qt::Horizontal, tabNova);
    auto *linesBox = new QWidget(split);
    auto *linesLayout = new QVBoxLayout(linesBox);
    linesLayout->setContentsMargins(0, 0, 0, 0);
    QWidget *tabUnos = nullptr;
    ui.tabs(linesLayout, "pcStavke", {{&tabUnos, "tsUnosRecepture", "Unos recepture"}});
    auto *unos = new QVBoxLayout(tabUnos);
    unos->setContentsMargins(0, 0, 0, 0);
    cxGridStavke = new widgets::DataGrid(&cdsBlendStavke, "cxGridStavke", tabUnos);
    unos->addWidget(cxGridStavke);
    // Stores the class designation itself, whereas the origin column below stores an ID and shows
    // its description.
    cxGridStavke->addLookupColumn("GRADE", "Klasa - grade", &DM_OD->cdsIntKlasa, "OZNAKA", "OZNAKA");
    cxGridStavke->setColumnFreeText("GRADE", true); // an unknown class is named, and stays in the line
    cxGridStavke->addLookupColumn("IDPOREKLA", "Poreklo", &DM_OD->cdsPoreklo, "ID", "OPIS");
    cxGridStavke->addColumn("TEZINA_KG", "Tezina u Kg");
    cxGridStavke->addColumn("BROJ_BALA", "Broj bala klase");
    cxGridStavke->addColumn("PROCENAT", "Procenat (%)");
    cxGridStavke->setColumnFormat("PROCENAT", kFormat);
    // Kept as hidden columns, since their values come from cdsBlendStavkeNewRecord() and not from
    // the user.
    for (const char *f : {"ID", "IDBLENDA", "RB", "VREME"}) {
        cxGridStavke->addColumn(f, f);
        cxGridStavke->setColumnVisible(f, false);
    }
    cxGridStavke->setColumnReadOnly("RB", true);
    // The total check reads footerValue(0), so this must stay the first summary added; putting the
    // percentage before it would compare percents with bales.
    cxGridStavke->addFooterSummary("BROJ_BALA", widgets::SummaryKind::Sum); // summary item 0
    cxGridStavke->addFooterSummary("PROCENAT", widgets::SummaryKind::Sum, kFormat);
    cxGridStavke->setFooterText("GRADE", "Ukupno:");
    cxGridStavke->setEmptyText(kNemaPodataka);
    // Class, Enter, origin, Enter, weight, Enter, bales, Enter: the next line. The percentage follows
    // from the bales, so Enter passes it by (it can still be typed over).
    cxGridStavke->setColumnTabStop("PROCENAT", false);
    cxGridStavke->setAutoAppend(true);
    // The limit is checked from this signal and not from the field handler, because only now does
    // the footer contain the new entry.
    connect(cxGridStavke, &widgets::DataGrid::summariesChanged, this,
        [this] { cxGridStavkeDataControllerSummaryAfterSummary(); });

    cxGridStolovi = new widgets::DataGrid(&cdsStolovi, "cxGridStolovi", split);
    cxGridStolovi->addLookupColumn("ID_STOLA", "Broj stola", &cdsOznakaStola, "ID", "ID");
    // The last argument sets which columns the drop-down list shows; the value stored is still
    // OZNAKA.
    cxGridStolovi->addLookupColumn(
        "INT_KLASA", "Interna klasa", &DM_OD->cdsIntKlasa, "OZNAKA", "OZNAKA", {"MAGACINID", "OZNAKA"});
    cxGridStolovi->addColumn("BROJ_BALA", "Broj bala");
    cxGridStolovi->addColumn("ID", "ID");
    cxGridStolovi->addColumn("IDBLENDA", "IDBLENDA");
    cxGridStolovi->addColumn("DATUM", "Datum");
    for (const char *f : {"ID", "IDBLENDA", "DATUM"})
        cxGridStolovi->setColumnVisible(f, false);
    cxGridStolovi->addFooterSummary("BROJ_BALA", widgets::SummaryKind::Sum);
    cxGridStolovi->setEmptyText(kNemaPodataka);
    cxGridStolovi->setAutoAppend(true);
    v->addWidget(split, 1);

    // --- second tab: the overview ---
    auto *pv = new QVBoxLayout(tabPregled);
    // The dates passed in are ignored because btnPregledClick() reads them from the filter itself,
    // which lets the delete call it as well.
    period = ui.periodFilter(pv, {"cxDateOd", "cxDateDo", "btnPregled"},
                             [this](const QDate &, const QDate &) { btnPregledClick(); });
    // A plain click prints the recipe at once; the arrow opens the same menu as on the first tab.
    ui.addDropDown(period, {&cxButton2, "cxButton2", "Štampaj (F4)", Qt::Key_F4, pmStampa,
                            [this] { cxButton2Click(); }});

    cxGridDBTableView1 = new widgets::DataGrid(&cdsZaglavlje, "cxGridDBTableView1", tabPregled);
    cxGridDBTableView1->addColumn("VAZI_OD", "Važi od");
    cxGridDBTableView1->addColumn("OPIS", "Opis blenda");
    cxGridDBTableView1->addColumn("BATCH_NO", "SAP Batch No");
    cxGridDBTableView1->addColumn("ORDER_NO", "Order No");
    cxGridDBTableView1->addColumn("BERBA", "Berba");
    cxGridDBTableView1->addColumn("BROJ_BL_KOOPERANTA", "Broj bala po kooperantu");
    cxGridDBTableView1->addColumn("GRUPA_FQI", "FQI grupa");
    cxGridDBTableView1->addColumn("FQI_MIN", "FQI min");
    cxGridDBTableView1->addColumn("FQI_MAX", "FQI max");
    cxGridDBTableView1->addColumn("BROJ_BALA_GRUPE", "Broj bala kooper. iz grupe");
    cxGridDBTableView1->addColumn("BROJ_KOOPER_GRUPE", "Broj kooperan. iz grupe");
    cxGridDBTableView1->addColumn("NAPOMENA", "Napomena");
    cxGridDBTableView1->addCheckColumn("AKTIVAN", "Aktivan");
    cxGridDBTableView1->addColumn("RADNIK", "Radnik");
    cxGridDBTableView1->addColumn("UKUPNO_BALA", "Ukupno bala u blendu");
    // Stored recipes are changed only through the menu, where Izmeni2Click() checks the right and
    // opens the recipe on the first tab.
    cxGridDBTableView1->setReadOnly(true);
    cxGridDBTableView1->setEmptyText(kNemaPodataka);
    // A double click reloads the lines of the current recipe; it does not open it for editing.
    connect(cxGridDBTableView1, &widgets::DataGrid::cellDoubleClicked, this,
        [this](int, const QString &) { cdsZaglavljeAfterScroll(); });
    // The list's menu holds "Izmeni" and "Obrisi" only.
    PM_izmena->attach(cxGridDBTableView1);
    Export1->menuAction()->setVisible(false);
    PM_izmena->on("Izmeni1", [this] { Izmeni2Click(); });
    PM_izmena->on("Obrisi1", [this] { Obrisi1Click(); });

    cxGridPregledStavki = new widgets::DataGrid(&cdsStavke, "cxGridPregledStavki", tabPregled);
    cxGridPregledStavki->addLookupColumn("IDPOREKLA", "Poreklo", &DM_OD->cdsPoreklo, "ID", "OPIS");
    cxGridPregledStavki->addColumn("GRADE", "Klasa");
    cxGridPregledStavki->addColumn("BROJ_BALA", "Broj bala");
    cxGridPregledStavki->addColumn("PROCENAT", "Procenat");
    cxGridPregledStavki->setColumnFormat("PROCENAT", kFormat);
    cxGridPregledStavki->addColumn("VREME", "Vreme");
    cxGridPregledStavki->addColumn("RB", "RB");
    cxGridPregledStavki->addFooterSummary("BROJ_BALA", widgets::SummaryKind::Sum, kFormat);
    cxGridPregledStavki->addFooterSummary("PROCENAT", widgets::SummaryKind::Sum, kFormat);
    cxGridPregledStavki->setReadOnly(true);
    cxGridPregledStavki->setEmptyText(kNemaPodataka);

    auto *psplit = new QSplitter(Qt::Vertical, tabPregled);
    psplit->addWidget(cxGridDBTableView1);
    psplit->addWidget(cxGridPregledStavki);
    pv->addWidget(psplit, 1);
}

// An open list without rows has no current row, so being active is not enough: the editors would
// take keys with nowhere to put them.
void TOD_DefinisanjeReceptureBlenda::headerState()
{
    pnlZaglavlje->setEnabled(cdsBlend.isActive() && cdsBlend.currentRow() >= 0);
}

void TOD_DefinisanjeReceptureBlenda::showError(const QString &prefix, const std::exception &e)
{
    interaction().error(prefix + dbaccess::errorText(e));
}

// The two parts are independent: a failure to read the work tables or tobacco sorts is shown, and
// the empty recipe is still opened at the end.
void TOD_DefinisanjeReceptureBlenda::FormCreate()
{
    period->setMonthOf(QDate::currentDate());
    try {
        // Closed first so that the tables are read afresh, even if the list was already open.
        cdsOznakaStola.close();
        cdsOznakaStola.open();
        DataSet &tip = DM_OD->cdsTipDuvana;
        if (!tip.isActive())
            tip.open();
        cxSorta->clear();
        // The shared class list may already be filtered by a sort. Its parameter is looked up so
        // the box shows the sort in force; if it is null, Qt's default, the first item, stays
        // selected without the list being filtered by it.
        const Value current = DM_OD->cdsIntKlasa.params().value("idsorte");
        for (int i = 0; i < tip.recordCount(); ++i) {
            // The SORTAID travels as the item's data, which is what cxSortaChange() passes to the
            // class list.
            cxSorta->addItem(tip.value(i, "IMESORTE").toString(), tip.value(i, "SORTAID").toInt());
            if (!current.isNull() && tip.value(i, "SORTAID").toInt() == current.toInt())
                cxSorta->setCurrentIndex(i);
        }
    } catch (const std::exception &e) {
        showError(QString(), e);
    }
    FormActivate();
}

void TOD_DefinisanjeReceptureBlenda::showEvent(QShowEvent *e)
{
    TfmOsnovnaPrazna::showEvent(e);
    FormActivate();
}

// Does nothing once the header list is open, so hiding and showing the screen keeps a recipe that
// is being edited.
void TOD_DefinisanjeReceptureBlenda::FormActivate()
{
    if (cdsBlend.isActive())
        return;
    try {
        reopen(cdsBlend, "idb", -1);
    } catch (const std::exception &e) {
        showError(QString(), e);
    }
}

// Reopens the class list of the data module, which both grids here look up in; other users of that
// list see the change too. An empty box has no valid data and is left alone.
void TOD_DefinisanjeReceptureBlenda::cxSortaChange()
{
    const QVariant sorta = cxSorta->currentData();
    if (!sorta.isValid())
        return;
    try {
        reopen(DM_OD->cdsIntKlasa, "idsorte", sorta.toInt());
    } catch (const std::exception &e) {
        showError(QString(), e);
    }
}

// --- new rows ---

void TOD_DefinisanjeReceptureBlenda::cdsBlendNewRecord(DataSet &ds)
{
    const QDate today = QDate::currentDate();
    // The ID is taken when the row is started, not when it is saved, because the lines and the
    // allocation need it to refer to. Firebird generators stand outside transactions, so an
    // abandoned recipe leaves a gap in the numbers.
    ds.field("ID").setValue(con().generateId("SP_GEN_OD_BLEND_ID"));
    ds.field("VAZI_OD").setValue(today);
    ds.field("DATUM").setValue(today);
    // Without a logged-in user the recipe is recorded under worker 0.
    ds.field("SIFRA_RADNIKA").setValue(Korisnik ? Korisnik->SifraRadnika : 0);
    ds.field("BERBA").setValue(today.year());
    ds.field("BROJ_BL_KOOPERANTA").setValue(0);
    for (const char *f : {"UKUPNO_BALA", "BROJ_KOOPER_GRUPE", "BROJ_BALA_GRUPE"})
        ds.field(f).setValue(0.0);
}

void TOD_DefinisanjeReceptureBlenda::cdsBlendStavkeNewRecord(DataSet &ds)
{
    // The defaults are no entry: a recipe loaded above its total takes a new line.
    m_newLine = true;
    // A guard and not a plain assignment at the end: drawing the ID can throw, and a flag left set
    // would stop later entries from being checked.
    const auto done = qScopeGuard([this] { m_newLine = false; });
    ds.field("ID").setValue(con().generateId("SP_GEN_OD_BLEND_STAVKE_ID"));
    ds.field("IDBLENDA").setValue(idOf(cdsBlend));
    // This assignment runs cdsBlendStavkeBROJ_BALAChange() like a typed value, which is why
    // m_newLine must be set before it.
    ds.field("BROJ_BALA").setValue(0.0);
    ds.field("TEZINA_KG").setValue(0.0);
    ds.field("VREME").setValue(QDateTime::currentDateTime());
    // The new row is already counted: the lines before it plus one.
    ds.field("RB").setValue(ds.recordCount());
}

// Runs for rows typed in the grid and for those appended by btRasporedClick(), so both get their
// ID, recipe and date here.
void TOD_DefinisanjeReceptureBlenda::cdsStoloviNewRecord(DataSet &ds)
{
    ds.field("ID").setValue(con().generateId("SP_GEN_OD_STOLOVI_ID"));
    ds.field("IDBLENDA").setValue(idOf(cdsBlend));
    ds.field("DATUM").setValue(QDateTime::currentDateTime());
    ds.field("BROJ_BALA").setValue(0);
}

// --- field rules ---

void TOD_DefinisanjeReceptureBlenda::cdsBlendStavkeGRADEChange(Field &f)
{
    if (f.isNull())
        return;
    try {
        // The check only informs: the typed class stays in the line whatever the message says. An
        // empty text means there is nothing to report.
        if (const QString text = recipe::classCheckMessage(con(), f.asString()); !text.isEmpty())
            interaction().information(text);
    } catch (const std::exception &e) {
        showError(QString(), e);
    }
}

// Does two things for an entry: notes it for the total check, which waits for the footer, and
// derives the percentage from the bales and the header's total.
void TOD_DefinisanjeReceptureBlenda::cdsBlendStavkeBROJ_BALAChange(Field &f)
{
    if (!m_newLine)
        m_totalCheck.entered(); // checked when the footer has summed this entry
    if (!cdsBlend.isActive() || cdsBlend.isEmpty())
        return;
    // The result is optional; when no percentage can be given, the old one stays. The value is set
    // on the list the field came from.
    if (const auto p = recipe::linePercentage(f.asDouble(), cdsBlend.field("UKUPNO_BALA").asDouble()))
        f.dataSet()->field("PROCENAT").setValue(*p);
}

void TOD_DefinisanjeReceptureBlenda::cdsBlendPROV_POREKLAChange(Field &f)
{
    if (const QString text = recipe::originCheckMessage(f.value()); !text.isEmpty())
        interaction().information(text);
}

// Closes the check begun in cdsBlendStavkeBROJ_BALAChange(): compares the footer's sum with the
// header's total and takes back the line that went over. It is called on every change of the sums,
// also on those no entry caused, and leaves it to m_totalCheck to tell them apart.
void TOD_DefinisanjeReceptureBlenda::cxGridStavkeDataControllerSummaryAfterSummary()
{
    // Cancelling or deleting the line below changes the sums and calls this method again; the flag
    // stops that inner call from judging a list that is half changed.
    if (m_checkingTotal || !cdsBlendStavke.isActive() || cdsBlendStavke.isEmpty())
        return;
    // Without a header the total passed on is 0; what that means for the limit is decided in
    // tooMany().
    const double ukupno
        = cdsBlend.isActive() && !cdsBlend.isEmpty() ? cdsBlend.field("UKUPNO_BALA").asDouble() : 0;
    if (!m_totalCheck.tooMany(cxGridStavke->footerValue(0).toDouble(), ukupno))
        return;
    m_checkingTotal = true;
    interaction().information(recipe::TotalCheck::kTooMany);
    try {
        // A line still being inserted is dropped by cancelling it. Any other line, also an older
        // one whose count was just raised, is deleted whole and not set back to its former count.
        if (cdsBlendStavke.state() == dataset::State::Insert)
            cdsBlendStavke.cancel();
        else if (cdsBlendStavke.currentRow() >= 0)
            cdsBlendStavke.deleteRecord();
    } catch (const std::exception &e) {
        showError(QString(), e);
    }
    // Reached after a failure too, since the catch above does not leave the method; otherwise the
    // check would stay off for good.
    m_checkingTotal = false;
    // Read again because the removal moved the current row. The cursor goes to the class of the
    // line now current, or to the bare grid when no line is left.
    const int row = cdsBlendStavke.currentRow();
    if (row >= 0)
        cxGridStavke->focusCell(row, "GRADE");
    else
        cxGridStavke->view()->setFocus();
}

// --- blend designation ---

void TOD_DefinisanjeReceptureBlenda::txtOpisBlendaKeyPress()
{
    // Nothing to fill before "Nov nalog (F2)" or "Izmeni".
    if (!cdsBlend.isActive() || cdsBlend.currentRow() < 0)
        return;
    TOD_DM_Pretraga *pretraga = OD_DM_Pretraga;
    std::unique_ptr<TOD_DM_Pretraga> own;
    // Uses the common search module if there is one, else makes its own for this call. The lookup
    // holds a pointer into it, so it has to live until runFieldLookup() has returned.
    if (!pretraga) {
        own = std::make_unique<TOD_DM_Pretraga>(m_con);
        pretraga = own.get();
    }
    FieldLookup l;
    l.search = &pretraga->cdsOznakaBlenda;
    l.params = {"oznaka"};
    l.target = &cdsBlend;
    // Pairs of header field and source field. The designation goes into OPIS although the source
    // has an OPIS of its own. Setting PROV_POREKLA also runs its change handler, so the origin
    // message can appear here.
    l.assign = {{"OPIS", "OZNAKA_BLENDA"}, {"IDBLENDA", "ID"}, {"PROV_POREKLA", "PROV_POREKLA"}};
    l.post = false; // the header stays in edit for the next editors
    l.pickFields = {"OZNAKA_BLENDA", "OPIS"};
    l.owner = this;
    l.nextFocus = cxBatchNo;
    l.focusAlways = true;
    runFieldLookup(l, txtOpisBlenda->text());
}

void TOD_DefinisanjeReceptureBlenda::cxNapomeneKeyPress()
{
    try {
        if (!cdsBlendStavke.isActive())
            return;
        // Starts the line through the list, whose new-record handler fills its defaults, and then
        // puts the cursor on the class, where the entry of a line begins.
        cdsBlendStavke.append();
        cxGridStavke->focusCell(cdsBlendStavke.currentRow(), "GRADE");
    } catch (const std::exception &e) {
        showError(QString(), e);
    }
}

// --- new, edit, save (reached through the buttons and the menu, which show a failure) ---

void TOD_DefinisanjeReceptureBlenda::btNoviDocClick()
{
    if (!PravoInsert) {
        interaction().information("Nemate prava da dodate podatke!");
        return;
    }
    // Puts the previous recipe away first, so that the header list holds nothing but the new row.
    // Checking the right comes before this, so a refusal leaves the open recipe untouched.
    reopen(cdsBlend, "idb", -1);
    cdsBlend.append();
    // The ID was given by cdsBlendNewRecord() during the append. Opening the other two lists with
    // it gives them no rows yet, but binds them to the new recipe.
    const Value id = cdsBlend.field("ID").value();
    reopen(cdsBlendStavke, "idb", id);
    reopen(cdsStolovi, "idBlenda", id);
    btSnimi->setEnabled(true);
    cxGridStavke->setNewItemRow(true, kNoviRed);
    cxGridStolovi->setNewItemRow(true, kNoviRed);
    pcGlavni->setCurrentIndex(0);
    // Comes after the tab switch, since a widget on a hidden page cannot take the focus.
    txtOpisBlenda->setFocus(Qt::OtherFocusReason);
}

// Puts the three lists on the same recipe; reopening one alone would show the lines or tables of
// another. Errors are passed on to the caller.
void TOD_DefinisanjeReceptureBlenda::otvori(int idb)
{
    reopen(cdsBlend, "idb", idb);
    reopen(cdsBlendStavke, "idb", idb);
    reopen(cdsStolovi, "idBlenda", idb);
}

void TOD_DefinisanjeReceptureBlenda::Izmeni2Click()
{
    if (!PravoUpdate) {
        interaction().information("Nemate prava da menjate podatke!");
        return;
    }
    if (!cdsZaglavlje.isActive() || cdsZaglavlje.isEmpty())
        return;
    otvori(cdsZaglavlje.field("ID").asInt());
    pcGlavni->setCurrentIndex(0);
    btSnimi->setEnabled(true);
    // The header comes back empty if the recipe was deleted after the overview was read. The
    // allocation grid goes by its own rows instead, so a recipe not yet allocated shows the hint.
    cxGridStavke->setNewItemRow(cdsBlend.isEmpty(), kNoviRed);
    cxGridStolovi->setNewItemRow(cdsStolovi.isEmpty(), kNoviRed);
}

void TOD_DefinisanjeReceptureBlenda::btSnimiClick()
{
    // A line or allocation row started (Down, Enter past the last cell) and left empty is no row.
    try {
        // Only an insert in which nothing was entered is cancelled; a row with a typed value goes
        // into the save. The header is left out, as it is not started by moving about in a grid.
        for (DataSet *ds : {&cdsBlendStavke, &cdsStolovi})
            if (ds->isActive() && ds->state() == dataset::State::Insert && !ds->isModified())
                ds->cancel();
    } catch (const std::exception &e) {
        showError(QString(), e);
    }
    // Header, lines and allocation in one transaction: lines never reach the server without their
    // header, and a refused save keeps all three lists as they are for the next try.
    if (SnimiListe({{&dspBlend, &cdsBlend}, {&dspBlendStavke, &cdsBlendStavke}, {&dspStolovi, &cdsStolovi}})
        != 0) {
        // The save button stays enabled on this path, so the user can correct the entry and try
        // again.
        interaction().information("Neuspešno snimanje!!!");
        return;
    }
    // The focus is moved on because a disabled button cannot keep it; Enter or Space then starts
    // the next recipe.
    btSnimi->setEnabled(false);
    btNoviDoc->setFocus(Qt::OtherFocusReason);
}

// --- work tables ---

void TOD_DefinisanjeReceptureBlenda::btRasporedClick()
{
    // A failure ends the spread quietly; rows already appended stay in the cache.
    try {
        if (!cdsBlend.isActive() || cdsBlend.isEmpty())
            return;
        const Value idb = cdsBlend.field("ID").value();
        // Reads the stored allocation again, so the question below goes by what the server has.
        reopen(cdsStolovi, "idBlenda", idb);
        // Answering yes does not clear anything: the new rows are added behind those already
        // there.
        if (!cdsStolovi.isEmpty() && !kVecRasporedjeno.ask())
            return;
        // Gets the recipe's ID and the total as it stands in the editor. The lines in the grid are
        // not passed along.
        const auto raspored
            = recipe::allocateRecipe(con(), idb.toInt(), cdsBlend.field("UKUPNO_BALA").asDouble());
        cdsStolovi.last();
        for (const recipe::Allocation &r : raspored) {
            // The new-record handler has set ID, recipe and date by the time this returns, so just
            // the table, class and number of bales remain. Its default of 0 bales is overwritten.
            cdsStolovi.append();
            cdsStolovi.field("ID_STOLA").setValue(r.sto);
            cdsStolovi.field("INT_KLASA").setValue(r.klasa);
            cdsStolovi.field("BROJ_BALA").setValue(r.bala);
            cdsStolovi.post();
        }
        // The rows are so far only in the list, so the user must be able to save them even if
        // nothing else was changed.
        btSnimi->setEnabled(true);
    } catch (const std::exception &) {
        // Quietly, as the routine has always ended on an error.
    }
}

// --- overview and delete ---

void TOD_DefinisanjeReceptureBlenda::btnPregledClick()
{
    try {
        reopen(cdsZaglavlje, {{"od_datum", period->od()}, {"do_datum", period->doDatuma()}});
        // Called outright so that the lines match the new list even when it is empty: the ID is
        // then -1 and the lower grid is cleared.
        cdsZaglavljeAfterScroll();
    } catch (const std::exception &e) {
        showError(QString(), e);
    }
}

void TOD_DefinisanjeReceptureBlenda::cdsZaglavljeAfterScroll()
{
    try {
        reopen(cdsStavke, "idb", idOf(cdsZaglavlje, -1));
    } catch (const std::exception &e) {
        showError(QString(), e);
    }
}

void TOD_DefinisanjeReceptureBlenda::Obrisi1Click()
{
    // Without the right the entry does nothing at all; nor while the connection is inside a transaction.
    if (!PravoDelete || !cdsZaglavlje.isActive() || cdsZaglavlje.isEmpty() || con().inTransaction())
        return;
    // Taken before the question, so the deletion goes to the recipe the user chose even if the
    // list moves while the dialog is open.
    const int idb = cdsZaglavlje.field("ID").asInt();
    if (!kBrisanje.ask())
        return;
    try {
        recipe::deleteRecipe(con(), idb);
    } catch (const std::exception &e) {
        showError("Greska: ", e);
        // After a failure the list is not read again and keeps its place.
        return;
    }
    // Reads the period again, which removes the recipe from the list and loads the lines of the
    // row that is now current.
    btnPregledClick();
}

// --- prints ---

void TOD_DefinisanjeReceptureBlenda::cxButton2Click()
{
    stampaj("Blend.fr3");
}
void TOD_DefinisanjeReceptureBlenda::Stampapointklasi1Click()
{
    stampaj("IntKlasaSto.fr3");
}

void TOD_DefinisanjeReceptureBlenda::stampaj(const QString &templateFile)
{
    // The overview's row while the overview shows, else the recipe being edited.
    const Value id = idOf(pcGlavni->currentIndex() == 1 ? cdsZaglavlje : cdsBlend, -1);
    // The prints read the server by ID, so changes not yet saved do not appear on paper. The three
    // lists are filled for either template, and with no recipe the ID is -1 and they are empty.
    reopen(cdsStampa, "idb", id);
    reopen(cdsStampa1, "idb", id);
    reopen(cdsStampaSto, "idBlenda", id);
    // The names on the left are those under which the template receives the lists, so renaming one
    // means changing the templates as well.
    printReport({templateFile, "StampaVesk",
                 {{"frxDBBlend", reports::DataSetSource::of(&cdsStampa)},
                  {"frxDBStavke", reports::DataSetSource::of(&cdsStampa1)},
                  {"frxDBStolovi", reports::DataSetSource::of(&cdsStampaSto)}}},
                this);
}
