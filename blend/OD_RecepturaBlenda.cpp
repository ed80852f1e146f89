#include "FormHelpers.h"
#include "OD_RecepturaBlenda.h"

#include "FieldLookup.h"
#include "Interaction.h"
#include "OD_DM.h"
#include "OD_DmPretraga.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "reports/datasetsource.h"
#include "reports/report.h"
#include "widgets/datagrid.h"
#include "widgets/dbeditors.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using dataset::DataSet;
using dataset::Field;
using dbaccess::Value;

using dbaccess::errorText;

namespace {

const QString kNoviRed = "Klikni ovde da dodas novi red";
const QString kNemaPodataka = "<Nema podataka>";
const QString kFormat = "###,###,##0.00";

void reopen(DataSet &ds, const QString &param, const Value &v)
{
    ds.close();
    ds.setParam(param, v);
    ds.open();
}

} // namespace

// --- the arithmetic ---

double TOD_DefinisanjeReceptureBlenda::procenat(double brojBala, double ukupnoBala)
{
    // Both as numbers with four decimals; the quotient keeps four decimals and is cut, not rounded.
    const __int128 b = std::llround(brojBala * 10000.0);
    const __int128 t = std::llround(ukupnoBala * 10000.0);
    if (t == 0)
        return 0;
    const __int128 units = b * 100 * 10000 / t;
    return double(qint64(units)) / 10000.0;
}

std::vector<TOD_DefinisanjeReceptureBlenda::Raspodela> TOD_DefinisanjeReceptureBlenda::rasporedi(
    double ukupnoBala, const std::vector<std::pair<QString, int>> &klase, const QStringList &stolovi)
{
    std::vector<Raspodela> out;
    double T = ukupnoBala;
    double N = 10;
    qint64 q = klase.empty() ? 0 : qint64(std::ceil(T / N));
    size_t k = 0;
    qint64 carry = 0;
    for (const QString &sto : stolovi) {
        qint64 placed = 0; // counted against this table, a carried remainder as a whole
        qint64 n = 0;
        while (k < klase.size()) {
            if (carry > 0) {
                placed += carry;
                if (carry > q) {
                    n = q;
                    carry -= q;
                } else {
                    n = carry;
                    carry = 0;
                }
            } else {
                const qint64 b = klase[k].second;
                placed += b;
                n = b;
                if (placed > q) {
                    n = b + q - placed; // what still fits
                    carry = b - n;
                }
            }
            if (n > 0)
                out.push_back({sto, klase[k].first, int(n)});
            if (placed > q)
                break; // the class stays current for the next table
            ++k;
        }
        N -= 1;
        T -= double(q);
        if (N <= 0)
            break;
        q = qint64(std::ceil(T / N));
    }
    return out;
}

// --- construction ---

TOD_DefinisanjeReceptureBlenda::TOD_DefinisanjeReceptureBlenda(QWidget *owner)
    : TfmOsnovnaPrazna(owner)
{
    setObjectName("OD_DefinisanjeReceptureBlenda");
    setWindowTitle("Definisanje recepture blenda");
    m_con = &DM_OD->SC_OD;
    defineData();
    buildUi();
    watchChanges({&cdsBlend, &cdsBlendStavke, &cdsStolovi});
    // The class lookups of both grids read the shared list.
    try {
        if (!DM_OD->cdsIntKlasa.isActive())
            DM_OD->cdsIntKlasa.open();
    } catch (const std::exception &e) {
        showError(QString(), e);
    }
}

TOD_DefinisanjeReceptureBlenda::~TOD_DefinisanjeReceptureBlenda() = default;

void TOD_DefinisanjeReceptureBlenda::defineData()
{
    auto def = [this](DataSet &ds, const char *name, const QString &sql) {
        ds.setObjectName(name);
        ds.setConnection(m_con);
        ds.setSql(sql);
    };
    def(cdsBlend, "cdsBlend", "select * from OD_BLEND where ID=:idb");
    cdsBlend.setKeyFields("ID");
    cdsBlend.setTableName("OD_BLEND");
    cdsBlend.setParam("idb", -1);
    cdsBlend.setOnNewRecord([this](DataSet &ds) { cdsBlendNewRecord(ds); });
    cdsBlend.setOnFieldChange([this](Field &f) {
        if (f.name() == "PROV_POREKLA")
            cdsBlendPROV_POREKLAChange(f);
    });

    def(cdsBlendStavke, "cdsBlendStavke",
        "select * from OD_BLEND_STAVKE where IDBLENDA=:idb order by RB, ID");
    cdsBlendStavke.setKeyFields("ID");
    cdsBlendStavke.setTableName("OD_BLEND_STAVKE");
    cdsBlendStavke.setParam("idb", -1);
    cdsBlendStavke.setOnNewRecord([this](DataSet &ds) { cdsBlendStavkeNewRecord(ds); });
    cdsBlendStavke.setOnFieldChange([this](Field &f) {
        if (f.name() == "GRADE")
            cdsBlendStavkeGRADEChange(f);
        else if (f.name() == "BROJ_BALA")
            cdsBlendStavkeBROJ_BALAChange(f);
    });
    auto procenatFormat = [](DataSet &ds) {
        if (Field f = ds.findField("PROCENAT"); f.isValid()) {
            f.setDisplayFormat(kFormat);
            f.setEditFormat("0.00");
        }
    };
    cdsBlendStavke.setAfterOpen([this, procenatFormat](DataSet &ds) {
        procenatFormat(ds);
        // Lines just loaded are what the recipe holds, whatever its total says now.
        m_lineEntered = false;
        double sum = 0;
        for (int i = 0; i < ds.recordCount(); ++i)
            sum += ds.value(i, "BROJ_BALA").toDouble();
        m_checkedSum = qint64(sum);
    });
    cdsBlendStavke.setAfterPost([this](DataSet &) {
        if (cdsBlend.isActive() && !cdsBlend.isEmpty())
            cxGridStavke->setNewItemRow(false);
    });
    cdsBlendStavke.setAfterDelete([this](DataSet &) {
        if (!cdsBlend.isActive() || cdsBlend.isEmpty())
            cxGridStavke->setNewItemRow(true, kNoviRed);
    });

    def(cdsStolovi, "cdsStolovi", "select * from OD_OBRADA_STO where IDBLENDA = :idBlenda order by ID");
    cdsStolovi.setKeyFields("ID");
    cdsStolovi.setTableName("OD_OBRADA_STO");
    cdsStolovi.setParam("idBlenda", -1);
    cdsStolovi.setOnNewRecord([this](DataSet &ds) { cdsStoloviNewRecord(ds); });
    cdsStolovi.setAfterPost([this](DataSet &) { cxGridStolovi->setNewItemRow(false); });
    cdsStolovi.setAfterDelete([this](DataSet &ds) {
        if (ds.isEmpty())
            cxGridStolovi->setNewItemRow(true, kNoviRed);
    });

    def(cdsZaglavlje, "cdsZaglavlje",
        "select b.*, r.RADNIK from OD_BLEND b inner join TBLRADNICI r on r.SIFRA_RADNIKA = b.SIFRA_RADNIKA "
        "where b.DATUM between :od_datum and :do_datum order by b.ID");
    cdsZaglavlje.setKeyFields("ID");
    cdsZaglavlje.setAfterScroll([this](DataSet &) { cdsZaglavljeAfterScroll(); });

    def(cdsStavke, "cdsStavke", "select * from OD_BLEND_STAVKE where IDBLENDA=:idb order by RB, ID");
    cdsStavke.setKeyFields("ID");
    cdsStavke.setParam("idb", -1);
    cdsStavke.setAfterOpen(procenatFormat);

    def(cdsOznakaStola, "cdsOznakaStola",
        "select ID, OPIS, substring(ID from 1 for 1) as STRANA, substring(ID from 2 for 2) as BROJ "
        "from OD_STOLOVI order by 4, 3");
    cdsOznakaStola.setKeyFields("ID");

    def(cdsRasporedStolova, "cdsRasporedStolova",
        "select GRADE, sum(BROJ_BALA) as BROJ_BALA, substring(GRADE from 2 for 2) as KLASA, "
        "substring(GRADE from 1 for 1) as LIST from OD_BLEND_STAVKE where IDBLENDA = :idb "
        "group by GRADE order by 3, 4");
    cdsRasporedStolova.setParam("idb", -1);

    def(cdsStampa, "cdsStampa",
        "select b.ID, b.OPIS, b.BATCH_NO, b.ORDER_NO, b.BERBA, b.VAZI_OD, b.BROJ_BLENDA, b.DATUM, b.SMENA, "
        "b.AKTIVAN, b.NAPOMENA, b.SIFRA_RADNIKA, b.UKUPNO_BALA, r.RADNIK from OD_BLEND b "
        "left join TBLRADNICI r on r.SIFRA_RADNIKA = b.SIFRA_RADNIKA where b.ID = :idb");
    def(cdsStampa1, "cdsStampa1",
        "select s.ID, s.IDBLENDA, s.GRADE, s.BROJ_BALA, s.RB, s.PROCENAT, s.VREME, p.OPIS as POREKLO "
        "from OD_BLEND_STAVKE s left join TSISTEM_POREKLO p on p.ID = s.IDPOREKLA where s.IDBLENDA = :idb "
        "order by s.RB, s.ID");
    def(cdsStampaSto, "cdsStampaSto",
        "select s.ID, s.INT_KLASA, s.IDBLENDA, s.DATUM, s.ID_STOLA, s.BROJ_BALA, "
        "substring(s.ID_STOLA from 1 for 1) as STRANA, substring(s.ID_STOLA from 2 for 2) as BROJ "
        "from OD_OBRADA_STO s where s.IDBLENDA = :idBlenda order by s.ID_STOLA, s.ID");

    m_guardBlend = std::make_unique<SaveGuard>(this, &cdsBlend);
    m_guardStavke = std::make_unique<SaveGuard>(this, &cdsBlendStavke);
    m_guardStolovi = std::make_unique<SaveGuard>(this, &cdsStolovi);
    m_guardBlend->install(dspBlend);
    m_guardStavke->install(dspBlendStavke);
    m_guardStolovi->install(dspStolovi);
}

void TOD_DefinisanjeReceptureBlenda::buildUi()
{
    auto *main = new QVBoxLayout(this);
    pcGlavni = new QTabWidget(this);
    pcGlavni->setObjectName("pcGlavni");
    main->addWidget(pcGlavni);

    // --- first tab: the recipe being edited ---
    auto *tabNova = new QWidget;
    tabNova->setObjectName("tsNovaReceptura");
    pcGlavni->addTab(tabNova, "Nova receptura Blend-a");
    auto *v = new QVBoxLayout(tabNova);

    auto *buttons = new QHBoxLayout;
    auto button = [&](QPushButton *&b, const char *name, const QString &text) {
        b = addButton(buttons, tabNova, name, text);
    };
    button(btNoviDoc, "btNoviDoc", "Nov nalog (F2)");
    button(btSnimi, "btSnimi", "Snimi (F3)");
    btSnimi->setEnabled(false);
    pmStampa = new QMenu(this);
    pmStampa->setObjectName("pmStampa");
    QAction *stampaRecepture = pmStampa->addAction("Stampa recepture");
    stampaRecepture->setObjectName("Stamparecepture1");
    QAction *stampaStolovi = pmStampa->addAction("Stampa za stolove");
    stampaStolovi->setObjectName("Stampapointklasi1");
    connect(stampaRecepture, &QAction::triggered, this, [this] { cxButton2Click(); });
    connect(stampaStolovi, &QAction::triggered, this, [this] { Stampapointklasi1Click(); });
    btStampaj = new QToolButton(tabNova);
    btStampaj->setObjectName("btStampaj");
    btStampaj->setText("Štampaj (F4)");
    btStampaj->setMenu(pmStampa);
    // The prints are chosen from the button's menu.
    btStampaj->setPopupMode(QToolButton::InstantPopup);
    buttons->addWidget(btStampaj);
    button(btFunkcije, "btFunkcije", "Funkcije...");
    button(btRaspored, "btRaspored", "Rasporedi po stolovima");
    buttons->addStretch(1);
    v->addLayout(buttons);
    connect(btNoviDoc, &QPushButton::clicked, this, [this] { btNoviDocClick(); });
    connect(btSnimi, &QPushButton::clicked, this, [this] { btSnimiClick(); });
    connect(btRaspored, &QPushButton::clicked, this, [this] { btRasporedClick(); });

    auto *sortaRow = new QHBoxLayout;
    auto *sortaLabel = new QLabel("Sorta duvana", tabNova);
    cxSorta = new QComboBox(tabNova);
    cxSorta->setObjectName("cxSorta");
    sortaLabel->setObjectName("cxSortaLabel");
    sortaLabel->setBuddy(cxSorta);
    sortaRow->addWidget(sortaLabel);
    sortaRow->addWidget(cxSorta);
    sortaRow->addStretch(1);
    v->addLayout(sortaRow);
    connect(cxSorta, &QComboBox::activated, this, [this] { cxSortaChange(); });

    // Header editors in two columns.
    auto *header = new QHBoxLayout;
    auto *left = new QFormLayout;
    auto *right = new QFormLayout;
    header->addLayout(left, 1);
    header->addLayout(right, 1);
    v->addLayout(header);
    widgets::FormRows l(left), r(right);
    using widgets::DbCheckBox;
    using widgets::DbDateEdit;
    using widgets::DbEdit;
    using widgets::DbNumberEdit;
    cxSifraBlenda = l.add("Sifra blenda . . . .", new DbNumberEdit(&cdsBlend, "IDBLENDA", "cxSifraBlenda"));
    cxSifraBlenda->setReadOnly(true);
    {
        auto *row = new QWidget(tabNova);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        txtOpisBlenda = new DbEdit(&cdsBlend, "OPIS", "txtOpisBlenda", row);
        txtOpisBlenda->setUpperCase(true);
        cxOznakeBlenda = new QPushButton("...", row);
        cxOznakeBlenda->setObjectName("cxOznakeBlenda");
        cxOznakeBlenda->setAutoDefault(false);
        cxOznakeBlenda->setFixedWidth(32);
        h->addWidget(txtOpisBlenda, 1);
        h->addWidget(cxOznakeBlenda);
        auto *label = new QLabel("Oznaka blenda");
        label->setObjectName("txtOpisBlendaLabel");
        label->setBuddy(txtOpisBlenda);
        left->addRow(label, row);
        connect(cxOznakeBlenda, &QPushButton::clicked, this, [this] { cxOznakeBlendaClick(); });
    }
    cxBatchNo = l.add("Broj SAP batch-a", new DbEdit(&cdsBlend, "BATCH_NO", "cxBatchNo"));
    cxOrderNo = l.add("Order No  . . . .", new DbEdit(&cdsBlend, "ORDER_NO", "cxOrderNo"));
    cxDatum = l.add("Vazi od datuma", new DbDateEdit(&cdsBlend, "DATUM", "cxDatum"));
    cxBerba = l.add("Berba . . . . . . .", new DbNumberEdit(&cdsBlend, "BERBA", "cxBerba"));
    cxUkupnoBala = l.add("Broj bala u recepturi", new DbNumberEdit(&cdsBlend, "UKUPNO_BALA", "cxUkupnoBala"));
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

    new EnterKey(txtOpisBlenda, [this] { txtOpisBlendaKeyPress(); });
    onEnter(cxBatchNo, cxOrderNo);
    onEnter(cxOrderNo, cxDatum);
    onEnter(cxDatum, cxBerba);
    onEnter(cxBerba, cxUkupnoBala);
    onEnter(cxUkupnoBala, cxBrojBlKooperanta);
    onEnter(cxBrojBlKooperanta, cxAktivan);
    onEnter(cxGrupaFqi, cxAktivan);
    onEnter(cxBrojKooperGrupe, cxAktivan);
    onEnter(cxBrojBalaGrupe, cxAktivan);
    onEnter(cxFqiMin, cxUkupnoBala);
    onEnter(cxFqiMax, cxBrojBlKooperanta);
    onEnter(cxAktivan, cxNapomene);
    onEnter(cxProvPorekla, cxNapomene);
    new EnterKey(cxNapomene, [this] { cxNapomeneKeyPress(); });

    // Lines and allocation.
    auto *split = new QSplitter(Qt::Horizontal, tabNova);
    auto *inner = new QTabWidget(split);
    inner->setObjectName("pcStavke");
    cxGridStavke = new widgets::DataGrid(&cdsBlendStavke, "cxGridStavke");
    inner->addTab(cxGridStavke, "Unos recepture");
    cxGridStavke->addLookupColumn("GRADE", "Klasa - grade", &DM_OD->cdsIntKlasa, "OZNAKA", "OZNAKA");
    cxGridStavke->setColumnFreeText("GRADE", true); // an unknown class is named, and stays in the line
    cxGridStavke->addLookupColumn("IDPOREKLA", "Poreklo", &DM_OD->cdsPoreklo, "ID", "OPIS");
    cxGridStavke->addColumn("TEZINA_KG", "Tezina u Kg");
    cxGridStavke->addColumn("BROJ_BALA", "Broj bala klase");
    cxGridStavke->addColumn("PROCENAT", "Procenat (%)");
    cxGridStavke->setColumnFormat("PROCENAT", kFormat);
    for (const char *f : {"ID", "IDBLENDA", "RB", "VREME"}) {
        cxGridStavke->addColumn(f, f);
        cxGridStavke->setColumnVisible(f, false);
    }
    cxGridStavke->setColumnReadOnly("RB", true);
    cxGridStavke->addFooterSummary("BROJ_BALA", widgets::SummaryKind::Sum); // summary item 0
    cxGridStavke->addFooterSummary("PROCENAT", widgets::SummaryKind::Sum, kFormat);
    cxGridStavke->setFooterText("GRADE", "Ukupno:");
    cxGridStavke->setEmptyText(kNemaPodataka);
    // Class, Enter, origin, Enter, weight, Enter, bales, Enter: the next line. The percentage follows
    // from the bales, so Enter passes it by (it can still be typed over).
    cxGridStavke->setColumnTabStop("PROCENAT", false);
    cxGridStavke->setAutoAppend(true);
    connect(cxGridStavke, &widgets::DataGrid::summariesChanged, this,
        [this] { cxGridStavkeDataControllerSummaryAfterSummary(); });

    cxGridStolovi = new widgets::DataGrid(&cdsStolovi, "cxGridStolovi", split);
    cxGridStolovi->addLookupColumn("ID_STOLA", "Broj stola", &cdsOznakaStola, "ID", "ID");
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
    auto *tabPregled = new QWidget;
    tabPregled->setObjectName("tsPregledReceptura");
    pcGlavni->addTab(tabPregled, "Pregled receptura");
    auto *pv = new QVBoxLayout(tabPregled);
    auto *filter = new QHBoxLayout;
    cxDateOd = addDateField(filter, tabPregled, "cxDateOd", "Od datuma");
    cxDateDo = addDateField(filter, tabPregled, "cxDateDo", "Do datuma");
    btnPregled = new QPushButton("Pregled", tabPregled);
    btnPregled->setObjectName("btnPregled");
    btnPregled->setAutoDefault(false);
    filter->addWidget(btnPregled);
    cxButton2 = new QToolButton(tabPregled);
    cxButton2->setObjectName("cxButton2");
    cxButton2->setText("Štampaj (F4)");
    cxButton2->setMenu(pmStampa);
    cxButton2->setPopupMode(QToolButton::MenuButtonPopup);
    filter->addWidget(cxButton2);
    filter->addStretch(1);
    pv->addLayout(filter);
    connect(btnPregled, &QPushButton::clicked, this, [this] { btnPregledClick(); });
    connect(cxButton2, &QToolButton::clicked, this, [this] { cxButton2Click(); });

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
    cxGridDBTableView1->setReadOnly(true);
    cxGridDBTableView1->setEmptyText(kNemaPodataka);
    cxGridDBTableView1->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cxGridDBTableView1->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        PM_izmena->popup(cxGridDBTableView1->view()->viewport()->mapToGlobal(p));
    });
    connect(cxGridDBTableView1, &widgets::DataGrid::cellDoubleClicked, this,
        [this](int, const QString &) { cdsZaglavljeAfterScroll(); });
    // The list's menu holds "Izmeni" and "Obrisi" only.
    Export1->menuAction()->setVisible(false);
    connect(Izmeni1, &QAction::triggered, this, [this] { Izmeni2Click(); });
    connect(Obrisi1, &QAction::triggered, this, [this] { Obrisi1Click(); });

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

void TOD_DefinisanjeReceptureBlenda::onEnter(QWidget *editor, QWidget *next)
{
    new EnterKey(editor, [next] { next->setFocus(Qt::OtherFocusReason); });
}

void TOD_DefinisanjeReceptureBlenda::showError(const QString &prefix, const std::exception &e)
{
    interaction().error(prefix + errorText(e));
}

QDate TOD_DefinisanjeReceptureBlenda::odDatuma() const
{
    return static_cast<QDateEdit *>(cxDateOd)->date();
}
QDate TOD_DefinisanjeReceptureBlenda::doDatuma() const
{
    return static_cast<QDateEdit *>(cxDateDo)->date();
}

void TOD_DefinisanjeReceptureBlenda::setPeriod(const QDate &od, const QDate &doDat)
{
    static_cast<QDateEdit *>(cxDateOd)->setDate(od);
    static_cast<QDateEdit *>(cxDateDo)->setDate(doDat);
}

void TOD_DefinisanjeReceptureBlenda::FormCreate()
{
    const QDate today = QDate::currentDate();
    setPeriod(QDate(today.year(), today.month(), 1), QDate(today.year(), today.month(), today.daysInMonth()));
    try {
        cdsOznakaStola.close();
        cdsOznakaStola.open();
        DataSet &tip = DM_OD->cdsTipDuvana;
        if (!tip.isActive())
            tip.open();
        cxSorta->clear();
        const Value current = DM_OD->cdsIntKlasa.params().value("idsorte");
        for (int i = 0; i < tip.recordCount(); ++i) {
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
    ds.field("ID").setValue(con().generateId("SP_GEN_OD_BLEND_ID"));
    ds.field("VAZI_OD").setValue(today);
    ds.field("DATUM").setValue(today);
    ds.field("SIFRA_RADNIKA").setValue(Korisnik ? Korisnik->SifraRadnika : 0);
    ds.field("BERBA").setValue(today.year());
    ds.field("BROJ_BL_KOOPERANTA").setValue(0);
    ds.field("UKUPNO_BALA").setValue(0.0);
    ds.field("BROJ_KOOPER_GRUPE").setValue(0.0);
    ds.field("BROJ_BALA_GRUPE").setValue(0.0);
}

void TOD_DefinisanjeReceptureBlenda::cdsBlendStavkeNewRecord(DataSet &ds)
{
    // The defaults are no entry: a recipe loaded above its total takes a new line.
    m_newLine = true;
    const auto done = qScopeGuard([this] { m_newLine = false; });
    ds.field("ID").setValue(con().generateId("SP_GEN_OD_BLEND_STAVKE_ID"));
    ds.field("IDBLENDA")
        .setValue(cdsBlend.isActive() && !cdsBlend.isEmpty() ? cdsBlend.field("ID").value() : Value());
    ds.field("BROJ_BALA").setValue(0.0);
    ds.field("TEZINA_KG").setValue(0.0);
    ds.field("VREME").setValue(QDateTime::currentDateTime());
    // The new row is already counted: the lines before it plus one.
    ds.field("RB").setValue(ds.recordCount());
}

void TOD_DefinisanjeReceptureBlenda::cdsStoloviNewRecord(DataSet &ds)
{
    ds.field("ID").setValue(con().generateId("SP_GEN_OD_STOLOVI_ID"));
    ds.field("IDBLENDA")
        .setValue(cdsBlend.isActive() && !cdsBlend.isEmpty() ? cdsBlend.field("ID").value() : Value());
    ds.field("DATUM").setValue(QDateTime::currentDateTime());
    ds.field("BROJ_BALA").setValue(0);
}

// --- field rules ---

void TOD_DefinisanjeReceptureBlenda::cdsBlendStavkeGRADEChange(Field &f)
{
    if (f.isNull())
        return;
    try {
        dbaccess::Query q(con(),
            "select COUNT(*) AS IMA_KLASA FROM TSISTEMMAGACIN "
            "WHERE OZNAKA = cast(:oznaka as varchar(100))");
        q.setParam("oznaka", f.asString());
        q.open();
        const int ima = q.next() ? q.value("IMA_KLASA").toInt() : 0;
        q.close();
        if (ima == 0)
            interaction().information("Ne postoji KLASA koja sadrzi u svom nazivu tekst: " + f.asString());
    } catch (const std::exception &e) {
        showError(QString(), e);
    }
}

void TOD_DefinisanjeReceptureBlenda::cdsBlendStavkeBROJ_BALAChange(Field &f)
{
    if (!m_newLine)
        m_lineEntered = true; // the total is checked when the footer has summed this entry
    if (!cdsBlend.isActive() || cdsBlend.isEmpty())
        return;
    const double ukupno = cdsBlend.field("UKUPNO_BALA").asDouble();
    if (ukupno == 0)
        return;
    f.dataSet()->field("PROCENAT").setValue(procenat(f.asDouble(), ukupno));
}

void TOD_DefinisanjeReceptureBlenda::cdsBlendPROV_POREKLAChange(Field &f)
{
    if (f.asInt() == 1 && !f.isNull())
        return;
    interaction().information(
        "Ukoliko ste iskljucili proveru porekla duvana, onda ne smete unositi Poreklo.\r"
        "Takodje, internu klasu unesite samo jednom!!");
}

void TOD_DefinisanjeReceptureBlenda::cxGridStavkeDataControllerSummaryAfterSummary()
{
    if (m_checkingTotal || !cdsBlendStavke.isActive() || cdsBlendStavke.isEmpty())
        return;
    const qint64 zbir = qint64(cxGridStavke->footerValue(0).toDouble());
    // Only an entered bale count that raised the sum is checked: loading a recipe, a new line's
    // defaults or lowering a count never remove a line.
    const bool entered = m_lineEntered && zbir > m_checkedSum;
    m_lineEntered = false;
    m_checkedSum = zbir;
    if (!entered)
        return;
    const qint64 ukupno
        = cdsBlend.isActive() && !cdsBlend.isEmpty() ? qint64(cdsBlend.field("UKUPNO_BALA").asDouble()) : 0;
    if (zbir <= ukupno)
        return;
    m_checkingTotal = true;
    interaction().information("Veci broj bala!");
    try {
        if (cdsBlendStavke.state() == dataset::State::Insert)
            cdsBlendStavke.cancel();
        else if (cdsBlendStavke.currentRow() >= 0)
            cdsBlendStavke.deleteRecord();
    } catch (const std::exception &e) {
        showError(QString(), e);
    }
    m_checkingTotal = false;
    const int row = cdsBlendStavke.currentRow();
    if (row >= 0)
        cxGridStavke->focusCell(row, "GRADE");
    else
        cxGridStavke->view()->setFocus();
}

// --- blend designation ---

void TOD_DefinisanjeReceptureBlenda::txtOpisBlendaKeyPress()
{
    TOD_DM_Pretraga *pretraga = OD_DM_Pretraga;
    std::unique_ptr<TOD_DM_Pretraga> own;
    if (!pretraga) {
        own = std::make_unique<TOD_DM_Pretraga>(m_con);
        pretraga = own.get();
    }
    FieldLookup l;
    l.search = &pretraga->cdsOznakaBlenda;
    l.params = {"oznaka"};
    l.target = &cdsBlend;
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
        cdsBlendStavke.append();
        cxGridStavke->focusCell(cdsBlendStavke.currentRow(), "GRADE");
    } catch (const std::exception &e) {
        showError(QString(), e);
    }
}

// --- new, edit, save ---

void TOD_DefinisanjeReceptureBlenda::btNoviDocClick()
{
    if (!PravoInsert) {
        interaction().information("Nemate prava da dodate podatke!");
        return;
    }
    try {
        reopen(cdsBlend, "idb", -1);
        cdsBlend.append();
        const Value id = cdsBlend.field("ID").value();
        reopen(cdsBlendStavke, "idb", id);
        reopen(cdsStolovi, "idBlenda", id);
        btSnimi->setEnabled(true);
        cxGridStavke->setNewItemRow(true, kNoviRed);
        cxGridStolovi->setNewItemRow(true, kNoviRed);
        pcGlavni->setCurrentIndex(0);
        txtOpisBlenda->setFocus(Qt::OtherFocusReason);
    } catch (const std::exception &e) {
        showError(QString(), e);
    }
}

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
    try {
        otvori(cdsZaglavlje.field("ID").asInt());
        pcGlavni->setCurrentIndex(0);
        btSnimi->setEnabled(true);
        cxGridStavke->setNewItemRow(cdsBlend.isEmpty(), kNoviRed);
        cxGridStolovi->setNewItemRow(cdsStolovi.isEmpty(), kNoviRed);
    } catch (const std::exception &e) {
        showError(QString(), e);
    }
}

void TOD_DefinisanjeReceptureBlenda::btSnimiClick()
{
    // A line or allocation row started (Down, Enter past the last cell) and left empty is no row.
    try {
        for (DataSet *ds : {&cdsBlendStavke, &cdsStolovi})
            if (ds->isActive() && ds->state() == dataset::State::Insert && !ds->isModified())
                ds->cancel();
    } catch (const std::exception &e) {
        showError(QString(), e);
    }
    // Header, lines and allocation in one transaction: lines never reach the server without their
    // header, and a refused save keeps all three lists as they are for the next try.
    const bool failed = SnimiListe({{&dspBlend, &cdsBlend}, {&dspBlendStavke, &cdsBlendStavke},
                                    {&dspStolovi, &cdsStolovi}})
                        != 0;
    if (failed) {
        interaction().information("Neuspešno snimanje!!!");
        return;
    }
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
        const double ukupno = cdsBlend.field("UKUPNO_BALA").asDouble();
        const Value idb = cdsBlend.field("ID").value();
        reopen(cdsStolovi, "idBlenda", idb);
        if (!cdsStolovi.isEmpty()) {
            if (!interaction().question("Warning",
                    "Bale duvana su vec rasporedjene po stolovima ! \n\n"
                    "Da li ipak zelite da nastavite?"))
                return;
        }
        reopen(cdsRasporedStolova, "idb", idb);
        std::vector<std::pair<QString, int>> klase;
        for (int i = 0; i < cdsRasporedStolova.recordCount(); ++i)
            klase.emplace_back(cdsRasporedStolova.value(i, "GRADE").toString(),
                int(cdsRasporedStolova.value(i, "BROJ_BALA").toDouble()));
        if (!cdsOznakaStola.isActive())
            cdsOznakaStola.open();
        QStringList stolovi;
        for (int i = 0; i < cdsOznakaStola.recordCount(); ++i)
            stolovi << cdsOznakaStola.value(i, "ID").toString();
        cdsStolovi.last();
        for (const Raspodela &r : rasporedi(ukupno, klase, stolovi)) {
            cdsStolovi.append();
            cdsStolovi.field("ID_STOLA").setValue(r.sto);
            cdsStolovi.field("INT_KLASA").setValue(r.klasa);
            cdsStolovi.field("BROJ_BALA").setValue(r.bala);
            cdsStolovi.post();
        }
        btSnimi->setEnabled(true);
    } catch (const std::exception &) {
        // Quietly, as the routine has always ended on an error.
    }
}

// --- overview and delete ---

void TOD_DefinisanjeReceptureBlenda::btnPregledClick()
{
    try {
        cdsZaglavlje.close();
        cdsZaglavlje.setParam("od_datum", odDatuma());
        cdsZaglavlje.setParam("do_datum", doDatuma());
        cdsZaglavlje.open();
        cdsZaglavljeAfterScroll();
    } catch (const std::exception &e) {
        showError(QString(), e);
    }
}

void TOD_DefinisanjeReceptureBlenda::cdsZaglavljeAfterScroll()
{
    try {
        const Value id = cdsZaglavlje.isActive() && !cdsZaglavlje.isEmpty() ? cdsZaglavlje.field("ID").value()
                                                                            : Value(-1);
        reopen(cdsStavke, "idb", id);
    } catch (const std::exception &e) {
        showError(QString(), e);
    }
}

void TOD_DefinisanjeReceptureBlenda::Obrisi1Click()
{
    // Without the right the entry does nothing at all.
    if (!PravoDelete)
        return;
    if (!cdsZaglavlje.isActive() || cdsZaglavlje.isEmpty())
        return;
    dbaccess::Connection &c = con();
    if (c.inTransaction())
        return;
    const int idb = cdsZaglavlje.field("ID").asInt();
    if (!interaction().question("Brisanje ", "Da li ste sigurni da zelite da nastavite?"))
        return;
    try {
        // The recipe, its lines and its allocation go together or not at all.
        dbaccess::Transaction transaction(c, dbaccess::Isolation::ReadCommitted);
        for (const char *sql : {"delete from OD_OBRADA_STO where IDBLENDA=:idb",
                 "delete from OD_BLEND_STAVKE where IDBLENDA=:idb", "delete from OD_BLEND where ID=:idb"}) {
            dbaccess::Query q(c, sql);
            q.setParam("idb", idb);
            q.exec();
        }
        transaction.commit();
    } catch (const std::exception &e) {
        showError("Greska: ", e);
        return;
    }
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
    try {
        // The overview's row while the overview shows, else the recipe being edited.
        DataSet &izvor = pcGlavni->currentIndex() == 1 ? cdsZaglavlje : cdsBlend;
        const Value id = izvor.isActive() && !izvor.isEmpty() ? izvor.field("ID").value() : Value(-1);
        reopen(cdsStampa, "idb", id);
        reopen(cdsStampa1, "idb", id);
        reopen(cdsStampaSto, "idBlenda", id);
        const QString path = templatePath("StampaVesk", templateFile);
        reports::Report report;
        if (!report.load(path)) {
            interaction().information("Ne postoji fajl!! " + path);
            return;
        }
        report.bind("frxDBBlend", reports::DataSetSource::of(&cdsStampa));
        report.bind("frxDBStavke", reports::DataSetSource::of(&cdsStampa1));
        report.bind("frxDBStolovi", reports::DataSetSource::of(&cdsStampaSto));
        QString err;
        if (!report.prepare(&err)) {
            interaction().error(err);
            return;
        }
        report.showPreview(this);
    } catch (const std::exception &e) {
        showError(QString(), e);
    }
}

void registerBlendScreens()
{
    registerScreen("TOD_DefinisanjeReceptureBlenda",
        [](TfmGlavna *owner) { return createForm<TOD_DefinisanjeReceptureBlenda>(owner); });
}
