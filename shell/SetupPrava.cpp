#include "SetupPrava.h"

#include "Interaction.h"
#include "OD_DM.h"
#include "OD_glavna.h"

#include "widgets/datagrid.h"

#include <QApplication>
#include <QChildEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using dataset::DataSet;
using dbaccess::Value;

namespace {

const QStringList kRightsFields{"PRAVO_SELECT", "PRAVO_INSERT", "PRAVO_DELETE", "PRAVO_UPDATE"};
const QColor kNoRight = colourFromBgr(8421631);  // red 255, green 128, blue 128
const QColor kRight = colourFromBgr(12639424);   // red 192, green 220, blue 192

QPushButton *button(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

void reopen(DataSet &ds)
{
    if (ds.isActive() && ds.isEditing())
        ds.cancel();
    ds.close();
    ds.open();
}

// The drop-downs of a grid's lookup cells list "code - text" (a screen's ID and caption, a worker's
// code and name). A combo box finds an entry by the start of the whole line, that is by the code only;
// this finds it by the start of the code or of the text, as the user types, in the closed box and in
// its open list alike.
class StartOfTextSearch : public QObject
{
public:
    explicit StartOfTextSearch(QTableView *view)
        : QObject(view), m_viewport(view->viewport())
    {
        m_viewport->installEventFilter(this);
    }

    static int find(const QComboBox *cb, const QString &typed)
    {
        for (int i = 0; i < cb->count(); ++i) {
            const QString item = cb->itemText(i);
            const int sep = item.indexOf(QStringLiteral(" - "));
            const QString text = sep < 0 ? QString() : item.mid(sep + 3);
            if (item.startsWith(typed, Qt::CaseInsensitive) || text.startsWith(typed, Qt::CaseInsensitive))
                return i;
        }
        return -1;
    }

protected:
    bool eventFilter(QObject *obj, QEvent *e) override
    {
        if (obj == m_viewport) {
            // The cell editors are made as children of the viewport.
            if (e->type() == QEvent::ChildAdded)
                static_cast<QChildEvent *>(e)->child()->installEventFilter(this);
            return false;
        }
        if (auto *cb = qobject_cast<QComboBox *>(obj)) {
            if (!cb->property(kWatched).toBool()) {
                cb->setProperty(kWatched, true);
                cb->view()->installEventFilter(this);
            }
            return e->type() == QEvent::KeyPress && typed(cb, nullptr, static_cast<QKeyEvent *>(e));
        }
        if (e->type() == QEvent::KeyPress) {
            if (auto *list = qobject_cast<QAbstractItemView *>(obj)) {
                QWidget *w = list->parentWidget();
                while (w && !qobject_cast<QComboBox *>(w))
                    w = w->parentWidget();
                if (auto *cb = qobject_cast<QComboBox *>(w))
                    return typed(cb, list, static_cast<QKeyEvent *>(e));
            }
        }
        return false;
    }

private:
    bool typed(QComboBox *cb, QAbstractItemView *list, QKeyEvent *e)
    {
        const QString t = e->text();
        // Keys typed in quick succession into one drop-down make one text, as the combo box's own
        // search does; any other key ends the text.
        if (cb != m_for || !m_since.isValid() || m_since.elapsed() > QApplication::keyboardInputInterval())
            m_typed.clear();
        m_for = cb;
        const bool command = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
        if (t.isEmpty() || !t.at(0).isPrint() || command) {
            m_typed.clear();
            return false;
        }
        if (t == QLatin1String(" ") && m_typed.isEmpty())
            return false; // a space on its own opens the list
        m_since.start();
        m_typed += t;
        const int row = find(cb, m_typed);
        if (row >= 0) {
            if (list)
                list->setCurrentIndex(cb->model()->index(row, cb->modelColumn(), cb->rootModelIndex()));
            else
                cb->setCurrentIndex(row);
        }
        return true;
    }

    static constexpr const char *kWatched = "startOfTextSearch";
    QWidget *m_viewport;
    QPointer<QComboBox> m_for;
    QString m_typed;
    QElapsedTimer m_since;
};

} // namespace

TfrmSetupPrava::TfrmSetupPrava(QWidget *owner)
    : QWidget(owner), m_guardPrava(this, &cdsPrava, false), m_guardRoleRadnika(this, &cdsLookupRoleRadnika, false)
{
    setObjectName("frmSetupPrava");
    setWindowTitle("Podesavanja prava");
    setAttribute(Qt::WA_DeleteOnClose);

    dbaccess::Connection *con = DM_OD ? &DM_OD->SC_OD : nullptr;
    auto def = [con](DataSet &ds, const char *name, const QString &sql, const char *key) {
        ds.setObjectName(name);
        ds.setConnection(con);
        ds.setSql(sql);
        ds.setKeyFields(key);
    };
    def(cdsLookupRole, "cdsLookupRole", "select * from TROLE where SOFTVER = :softver order by ID", "ID");
    def(cdsPrava, "cdsPrava",
        "select p.ID, p.ID_ROLE, p.ID_FORME, p.PRAVO_SELECT, p.PRAVO_INSERT, p.PRAVO_DELETE, p.PRAVO_UPDATE "
        "from TROLE_PRAVA p join TROLE r on r.ID = p.ID_ROLE join TROLE_NAZIV_FORME f on f.ID = p.ID_FORME "
        "where r.ID = :rola order by p.ID",
        "ID");
    cdsPrava.setTableName("TROLE_PRAVA");
    def(cdsLookupNazivForme, "cdsLookupNazivForme",
        "select * from TROLE_NAZIV_FORME where SOFTVER = :softver order by ID", "ID");
    def(cdsLookupRoleRadnika, "cdsLookupRoleRadnika", "select * from TROLE_RADNIK where SOFTVER = :softver order by ID",
        "ID");
    def(cdsradnici, "cdsradnici", "select SIFRA_RADNIKA, RADNIK from TBLRADNICI", "SIFRA_RADNIKA");
    cdsLookupNazivForme.setParam("softver", QString());

    m_guardPrava.install(dspPrava);
    m_guardRoleRadnika.install(dspLookupRoleRadnika);

    // New rows take their key from the table's generator at once.
    cdsPrava.setOnNewRecord([this](DataSet &ds) {
        ds.field("ID").setValue(NoviKljuc("SP_GEN_TROLE_PRAVA_ID"));
        ds.field("ID_ROLE").setValue(izabranaRola());
    });
    cdsLookupRole.setOnNewRecord([this](DataSet &ds) {
        ds.field("ID").setValue(NoviKljuc("SP_GEN_TROLE_ID"));
        ds.field("SOFTVER").setValue(softver());
    });
    cdsLookupRoleRadnika.setOnNewRecord([this](DataSet &ds) {
        ds.field("ID").setValue(NoviKljuc("SP_GEN_TROLE_RADNIK_ID"));
        ds.field("SOFTVER").setValue(softver());
    });

    auto *layout = new QVBoxLayout(this);
    pcPrava = new QTabWidget(this);
    pcPrava->setObjectName("pcPrava");
    pcPrava->addTab(buildRightsTab(), "Izmena prava korisnika");
    pcPrava->addTab(buildRolesTab(), "Izmena vrste korisnika");
    pcPrava->addTab(buildWorkerRolesTab(), "Izmena rola radnika");
    layout->addWidget(pcPrava);
    new StartOfTextSearch(gtvTabela->view());
    new StartOfTextSearch(gtvRoleRadnika->view());
    connect(pcPrava, &QTabWidget::currentChanged, this, [this](int tab) {
        if (tab == 2)
            OtvoriRoleRadnika();
    });

    // Any edit of a list enables its save buttons.
    connect(&cdsPrava, &DataSet::fieldChanged, this, [this] { btnSnimiPrava->setEnabled(true); });
    connect(&cdsLookupRole, &DataSet::fieldChanged, this, [this] { setRolesEditing(true); });
    connect(&cdsLookupRoleRadnika, &DataSet::fieldChanged, this, [this] { setWorkerRolesEditing(true); });
    connect(&cdsLookupRole, &DataSet::rowsReset, this, [this] { fillRoles(); });
    for (auto sig : {&DataSet::rowChanged, &DataSet::rowInserted, &DataSet::rowRemoved})
        connect(&cdsLookupRole, sig, this, [this] { fillRoles(); });

    // Creation: the screen's rights, then the lists.
    try {
        if (fmGlavna && DM_OD) {
            fmGlavna->UcitajPrava("frmSetupPrava");
            const DataSet &sel = DM_OD->cdsProveraSelect;
            const bool row = sel.isActive() && !sel.isEmpty();
            auto flag = [&](const char *f) { return row && sel.value(0, f).toInt() != 0; };
            PravoInsert = flag("PRAVO_INSERT");
            PravoDelete = flag("PRAVO_DELETE");
            PravoUpdate = flag("PRAVO_UPDATE");
        }
        if (con) {
            cdsLookupRole.close();
            cdsLookupRole.setParam("softver", softver());
            cdsLookupRole.open();
            cdsPrava.close();
            cdsPrava.setParam("rola", izabranaRola());
            cdsPrava.open();
            cdsLookupNazivForme.open();
            cdsradnici.open();
        }
    } catch (const dbaccess::DbError &e) {
        interaction().error(e.text());
    }
    btnSnimiPrava->setEnabled(false);
    setRolesEditing(false);
    setWorkerRolesEditing(false);
}

TfrmSetupPrava::~TfrmSetupPrava()
{
    for (DataSet *ds : {&cdsPrava, &cdsLookupRoleRadnika, &cdsLookupNazivForme, &cdsradnici, &cdsLookupRole})
        ds->disconnect(this);
    // The grids go before the lists they show.
    delete pcPrava;
    pcPrava = nullptr;
}

QString TfrmSetupPrava::softver() const
{
    return fmGlavna ? fmGlavna->Softver : QStringLiteral("VESK");
}

int TfrmSetupPrava::NoviKljuc(const QString &procedure)
{
    return DM_OD->SC_OD.generateId(procedure);
}

Value TfrmSetupPrava::izabranaRola() const
{
    const int i = lcbRole ? lcbRole->currentIndex() : -1;
    if (i < 0)
        return Value();
    const QVariant id = lcbRole->model()->index(i, 0).data(Qt::UserRole);
    return id.isValid() ? Value(id.toInt()) : Value();
}

// --- building ---

QWidget *TfrmSetupPrava::buildRightsTab()
{
    auto *tab = new QWidget;
    tab->setObjectName("tsPravaKorisnika");
    auto *layout = new QVBoxLayout(tab);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel("Izaberite vrstu korisnika", tab));
    lcbRole = new QComboBox(tab);
    lcbRole->setObjectName("lcbRole");
    // The drop-down lists SOFTVER and NAZIV; the box shows NAZIV, the value is ID.
    auto *roleModel = new QStandardItemModel(0, 2, lcbRole);
    roleModel->setHorizontalHeaderLabels({"SOFTVER", "NAZIV"});
    lcbRole->setModel(roleModel);
    lcbRole->setModelColumn(1);
    auto *roleView = new QTableView(lcbRole);
    roleView->setSelectionBehavior(QAbstractItemView::SelectRows);
    roleView->verticalHeader()->hide();
    roleView->horizontalHeader()->hide();
    lcbRole->setView(roleView);
    lcbRole->setMinimumWidth(200);
    top->addWidget(lcbRole);
    btnPregled = button("btnPregled", "Pregled", tab);
    btnDodaj = button("btnDodaj", "Dodaj", tab);
    btnObrisi = button("btnObrisi", "Obrisi", tab);
    btnSnimiPrava = button("btnSnimiPrava", "Snimi izmene", tab);
    btnIzmeni = button("btnIzmeni", "Izmeni", tab);
    btnIzmeni->hide();
    for (QPushButton *b : {btnPregled, btnDodaj, btnObrisi, btnSnimiPrava, btnIzmeni})
        top->addWidget(b);
    top->addStretch(1);
    layout->addLayout(top);

    auto *grants = new QHBoxLayout;
    auto picture = [&](const char *name, QStyle::StandardPixmap pixmap, const QString &tip) {
        auto *b = new QToolButton(tab);
        b->setObjectName(name);
        b->setIcon(style()->standardIcon(pixmap));
        b->setToolTip(tip);
        grants->addWidget(b);
        return b;
    };
    btnDodajPravaRedu = picture("btnDodajPravaRedu", QStyle::SP_ArrowRight, "Dodaj prava redu");
    btnDodajPravaKoloni = picture("btnDodajPravaKoloni", QStyle::SP_ArrowDown, "Dodaj prava koloni");
    btnDodajPravaSvemu = picture("btnDodajPravaSvemu", QStyle::SP_DialogYesButton, "Dodaj sva prava");
    btnOduzmiPravaRedu = picture("btnOduzmiPravaRedu", QStyle::SP_ArrowLeft, "Oduzmi prava redu");
    btnOduzmiPravaKoloni = picture("btnOduzmiPravaKoloni", QStyle::SP_ArrowUp, "Oduzmi prava koloni");
    btnOduzmiPravaSvemu = picture("btnOduzmiPravaSvemu", QStyle::SP_DialogNoButton, "Oduzmi sva prava");
    grants->addStretch(1);
    layout->addLayout(grants);

    gtvTabela = new widgets::DataGrid(&cdsPrava, "gtvTabela", tab);
    gtvTabela->addColumn("ID", "ID prava", 80);
    gtvTabela->addLookupColumn("ID_FORME", "Naziv stavke menia", &cdsLookupNazivForme, "ID", "NAZIV_FORME_MENI",
                               {"ID", "NAZIV_FORME_MENI"}, 300);
    gtvTabela->addColumn("PRAVO_SELECT", "Pravo pregleda postojecih podataka", 200);
    gtvTabela->addColumn("PRAVO_INSERT", "Pravo unosa novih podataka", 200);
    gtvTabela->addColumn("PRAVO_DELETE", "Pravo brisanja postojecih podataka", 200);
    gtvTabela->addColumn("PRAVO_UPDATE", "Pravo izmene postojecih podataka", 200);
    gtvTabela->setCellColor([this](int row, const QString &field) -> QColor {
        if (!kRightsFields.contains(field))
            return {};
        const Value v = cdsPrava.value(row, field);
        if (v.isNull())
            return {};
        if (v.toInt() == 0)
            return kNoRight;
        if (v.toInt() == 1)
            return kRight;
        return {};
    });
    layout->addWidget(gtvTabela, 1);

    connect(btnPregled, &QPushButton::clicked, this, &TfrmSetupPrava::btnPregledClick);
    connect(btnDodaj, &QPushButton::clicked, this, &TfrmSetupPrava::btnDodajClick);
    connect(btnObrisi, &QPushButton::clicked, this, &TfrmSetupPrava::btnObrisiClick);
    connect(btnSnimiPrava, &QPushButton::clicked, this, &TfrmSetupPrava::btnSnimiPravaClick);
    connect(btnDodajPravaRedu, &QToolButton::clicked, this, [this] { PravaRedu(1); });
    connect(btnDodajPravaKoloni, &QToolButton::clicked, this, [this] { PravaKoloni(1); });
    connect(btnDodajPravaSvemu, &QToolButton::clicked, this, [this] { PravaSvemu(1); });
    connect(btnOduzmiPravaRedu, &QToolButton::clicked, this, [this] { PravaRedu(0); });
    connect(btnOduzmiPravaKoloni, &QToolButton::clicked, this, [this] { PravaKoloni(0); });
    connect(btnOduzmiPravaSvemu, &QToolButton::clicked, this, [this] { PravaSvemu(0); });
    return tab;
}

QWidget *TfrmSetupPrava::buildRolesTab()
{
    auto *tab = new QWidget;
    tab->setObjectName("tsVrsteKorisnika");
    auto *layout = new QVBoxLayout(tab);
    auto *top = new QHBoxLayout;
    btnSnimiRolu = button("btnSnimiRolu", "Snimi", tab);
    btnDodajRolu = button("btnDodajRolu", "Dodaj", tab);
    btnObrisiRolu = button("btnObrisiRolu", "Obrisi", tab);
    btnOdustani = button("btnOdustani", "Odustani", tab);
    for (QPushButton *b : {btnSnimiRolu, btnDodajRolu, btnObrisiRolu, btnOdustani})
        top->addWidget(b);
    top->addStretch(1);
    layout->addLayout(top);
    gtvRole = new widgets::DataGrid(&cdsLookupRole, "gtvRole", tab);
    gtvRole->addColumn("ID", "Redni broj role", 120);
    gtvRole->addColumn("NAZIV", "Naziv role", 250);
    layout->addWidget(gtvRole, 1);
    connect(btnSnimiRolu, &QPushButton::clicked, this, &TfrmSetupPrava::btnSnimiRoluClick);
    connect(btnDodajRolu, &QPushButton::clicked, this, &TfrmSetupPrava::btnDodajRoluClick);
    connect(btnObrisiRolu, &QPushButton::clicked, this, &TfrmSetupPrava::btnObrisiRoluClick);
    connect(btnOdustani, &QPushButton::clicked, this, &TfrmSetupPrava::btnOdustaniClick);
    return tab;
}

QWidget *TfrmSetupPrava::buildWorkerRolesTab()
{
    auto *tab = new QWidget;
    tab->setObjectName("tsRoleRadnika");
    auto *layout = new QVBoxLayout(tab);
    auto *top = new QHBoxLayout;
    btnSnimiRoluRadnika = button("btnSnimiRoluRadnika", "Snimi", tab);
    btnDodajRoluRadnika = button("btnDodajRoluRadnika", "Dodaj", tab);
    btnObrisiRoluRadnika = button("btnObrisiRoluRadnika", "Obrisi", tab);
    btnOdustaniSnimanjeRoleRadnika = button("btnOdustaniSnimanjeRoleRadnika", "Odustani", tab);
    btnPregledRoleRadnika = button("btnPregledRoleRadnika", "Pregled", tab);
    btnPregledRoleRadnika->hide();
    for (QPushButton *b : {btnSnimiRoluRadnika, btnDodajRoluRadnika, btnObrisiRoluRadnika,
                           btnOdustaniSnimanjeRoleRadnika, btnPregledRoleRadnika})
        top->addWidget(b);
    top->addStretch(1);
    layout->addLayout(top);
    gtvRoleRadnika = new widgets::DataGrid(&cdsLookupRoleRadnika, "gtvRoleRadnika", tab);
    gtvRoleRadnika->addColumn("ID", "Redni broj role", 120);
    gtvRoleRadnika->addLookupColumn("SIFRA_RADNIKA", "Radnik", &cdsradnici, "SIFRA_RADNIKA", "RADNIK",
                                    {"SIFRA_RADNIKA", "RADNIK"}, 250);
    gtvRoleRadnika->addLookupColumn("ID_ROLE", "Naziv role", &cdsLookupRole, "ID", "NAZIV", {"ID", "NAZIV"}, 250);
    layout->addWidget(gtvRoleRadnika, 1);
    connect(btnSnimiRoluRadnika, &QPushButton::clicked, this, &TfrmSetupPrava::btnSnimiRoluRadnikaClick);
    connect(btnDodajRoluRadnika, &QPushButton::clicked, this, &TfrmSetupPrava::btnDodajRoluRadnikaClick);
    connect(btnObrisiRoluRadnika, &QPushButton::clicked, this, &TfrmSetupPrava::btnObrisiRoluRadnikaClick);
    connect(btnOdustaniSnimanjeRoleRadnika, &QPushButton::clicked, this,
            &TfrmSetupPrava::btnOdustaniSnimanjeRoleRadnikaClick);
    connect(btnPregledRoleRadnika, &QPushButton::clicked, this, &TfrmSetupPrava::OtvoriRoleRadnika);
    return tab;
}

void TfrmSetupPrava::fillRoles()
{
    auto *m = static_cast<QStandardItemModel *>(lcbRole->model());
    const Value keep = izabranaRola();
    const QSignalBlocker block(lcbRole);
    m->removeRows(0, m->rowCount());
    int select = -1;
    if (cdsLookupRole.isActive()) {
        for (int r = 0; r < cdsLookupRole.recordCount(); ++r) {
            const Value id = cdsLookupRole.value(r, "ID");
            auto *soft = new QStandardItem(cdsLookupRole.value(r, "SOFTVER").toString());
            soft->setData(id.isNull() ? QVariant() : QVariant(id.toInt()), Qt::UserRole);
            auto *name = new QStandardItem(cdsLookupRole.value(r, "NAZIV").toString());
            m->appendRow({soft, name});
            if (!keep.isNull() && !id.isNull() && id.toInt() == keep.toInt())
                select = r;
        }
    }
    lcbRole->setCurrentIndex(select);
}

void TfrmSetupPrava::setRolesEditing(bool on)
{
    btnSnimiRolu->setEnabled(on);
    btnOdustani->setEnabled(on);
}

void TfrmSetupPrava::setWorkerRolesEditing(bool on)
{
    btnSnimiRoluRadnika->setEnabled(on);
    btnOdustaniSnimanjeRoleRadnika->setEnabled(on);
}

// --- saving ---

int TfrmSetupPrava::Snimi(dataset::Provider &provider, DataSet &list)
{
    // A transaction left open is committed first; a row the list refuses (a rights row without its
    // screen) stays in edit mode, and the field's own error is what the user sees.
    const SaveResult r = saveLists(DM_OD->SC_OD, {{provider, list}}, {}, OpenTransaction::CommitFirst);
    if (r.saved) {
        try {
            list.close();
            list.open();
        } catch (const std::exception &e) {
            interaction().error("Greska snimanja!! " + QString::fromUtf8(e.what()));
            return 1;
        }
        return 0;
    }
    if (r.stage == SaveResult::Stage::Post)
        interaction().error(r.reason);
    else if (r.stage == SaveResult::Stage::Apply && r.refused)
        interaction().error(saveFailureText("Greska snimanja!! Greska snimanja!!", r));
    else
        interaction().error("Greska snimanja!! " + r.reason);
    return 1;
}

// --- "Izmena prava korisnika" ---

void TfrmSetupPrava::btnPregledClick()
{
    try {
        const Value rola = izabranaRola();
        if (!rola.isNull()) {
            cdsPrava.close();
            cdsPrava.setParam("rola", rola);
            cdsPrava.open();
        }
        cdsLookupNazivForme.close();
        cdsLookupNazivForme.setParam("softver", softver());
        cdsLookupNazivForme.open();
    } catch (const dbaccess::DbError &e) {
        interaction().error(e.text());
    }
    btnSnimiPrava->setEnabled(false);
}

void TfrmSetupPrava::btnDodajClick()
{
    try {
        cdsPrava.append();
    } catch (const dbaccess::DbError &e) {
        interaction().error(e.text());
        return;
    }
    btnSnimiPrava->setEnabled(true);
    gtvTabela->focusCell(cdsPrava.currentRow(), "ID_FORME");
}

void TfrmSetupPrava::btnObrisiClick()
{
    if (!cdsPrava.isActive() || cdsPrava.isEmpty())
        return;
    try {
        cdsPrava.deleteRecord();
    } catch (const dbaccess::DbError &e) {
        interaction().error(e.text());
        return;
    }
    btnSnimiPrava->setEnabled(true);
}

void TfrmSetupPrava::btnSnimiPravaClick()
{
    if (Snimi(dspPrava, cdsPrava) == 0 || !cdsPrava.isEditing())
        btnSnimiPrava->setEnabled(false);
}

void TfrmSetupPrava::setRights(int row, const QStringList &fields, int value)
{
    if (cdsPrava.currentRow() != row)
        cdsPrava.moveTo(row);
    cdsPrava.edit();
    for (const QString &f : fields)
        cdsPrava.field(f).setValue(Value::smallInt(value));
    cdsPrava.post();
}

void TfrmSetupPrava::PravaRedu(int value)
{
    if (!cdsPrava.isActive() || cdsPrava.currentRow() < 0)
        return;
    try {
        setRights(cdsPrava.currentRow(), kRightsFields, value);
    } catch (const dbaccess::DbError &e) {
        interaction().error(e.text());
    }
}

void TfrmSetupPrava::PravaKoloni(int value)
{
    const QModelIndex idx = gtvTabela->view()->currentIndex();
    if (!idx.isValid() || !cdsPrava.isActive())
        return;
    const QString field = gtvTabela->model()->columns()[size_t(idx.column())].field;
    if (!kRightsFields.contains(field))
        return;
    setRightsOfAll(QStringList{field}, value);
}

void TfrmSetupPrava::PravaSvemu(int value)
{
    setRightsOfAll(kRightsFields, value);
}

void TfrmSetupPrava::setRightsOfAll(const QStringList &fields, int value)
{
    if (!cdsPrava.isActive() || cdsPrava.isEmpty())
        return;
    const quint64 here = cdsPrava.bookmark();
    cdsPrava.disableControls();
    try {
        for (int r = 0; r < cdsPrava.recordCount(); ++r)
            setRights(r, fields, value);
    } catch (const dbaccess::DbError &e) {
        cdsPrava.enableControls();
        interaction().error(e.text());
        return;
    }
    cdsPrava.gotoBookmark(here);
    cdsPrava.enableControls();
    // The edits above ran with the list's signals held.
    btnSnimiPrava->setEnabled(true);
}

// --- "Izmena vrste korisnika" ---

void TfrmSetupPrava::btnDodajRoluClick()
{
    try {
        cdsLookupRole.append();
    } catch (const dbaccess::DbError &e) {
        interaction().error(e.text());
        return;
    }
    setRolesEditing(true);
    gtvRole->focusCell(cdsLookupRole.currentRow(), "NAZIV");
}

void TfrmSetupPrava::btnObrisiRoluClick()
{
    if (!cdsLookupRole.isActive() || cdsLookupRole.isEmpty())
        return;
    try {
        cdsLookupRole.deleteRecord();
    } catch (const dbaccess::DbError &e) {
        interaction().error(e.text());
        return;
    }
    setRolesEditing(true);
}

void TfrmSetupPrava::btnSnimiRoluClick()
{
    if (Snimi(dspLookupRole, cdsLookupRole) == 0 || !cdsLookupRole.isEditing())
        setRolesEditing(false);
}

void TfrmSetupPrava::btnOdustaniClick()
{
    try {
        if (cdsLookupRole.isActive()) {
            if (cdsLookupRole.isEditing())
                cdsLookupRole.cancel();
            cdsLookupRole.cancelUpdates();
        }
        reopen(cdsLookupRole);
    } catch (const dbaccess::DbError &e) {
        interaction().error(e.text());
    }
    setRolesEditing(false);
}

// --- "Izmena rola radnika" ---

void TfrmSetupPrava::OtvoriRoleRadnika()
{
    try {
        cdsLookupRoleRadnika.close();
        cdsLookupRoleRadnika.setParam("softver", softver());
        cdsLookupRoleRadnika.open();
    } catch (const dbaccess::DbError &e) {
        interaction().error(e.text());
    }
}

void TfrmSetupPrava::btnDodajRoluRadnikaClick()
{
    if (!cdsLookupRoleRadnika.isActive())
        OtvoriRoleRadnika();
    try {
        cdsLookupRoleRadnika.append();
    } catch (const dbaccess::DbError &e) {
        interaction().error(e.text());
        return;
    }
    setWorkerRolesEditing(true);
    gtvRoleRadnika->focusCell(cdsLookupRoleRadnika.currentRow(), "SIFRA_RADNIKA");
}

void TfrmSetupPrava::btnObrisiRoluRadnikaClick()
{
    if (!cdsLookupRoleRadnika.isActive() || cdsLookupRoleRadnika.isEmpty())
        return;
    try {
        cdsLookupRoleRadnika.deleteRecord();
    } catch (const dbaccess::DbError &e) {
        interaction().error(e.text());
        return;
    }
    setWorkerRolesEditing(true);
}

void TfrmSetupPrava::btnSnimiRoluRadnikaClick()
{
    if (Snimi(dspLookupRoleRadnika, cdsLookupRoleRadnika) == 0 || !cdsLookupRoleRadnika.isEditing())
        setWorkerRolesEditing(false);
}

void TfrmSetupPrava::btnOdustaniSnimanjeRoleRadnikaClick()
{
    try {
        if (cdsLookupRoleRadnika.isActive()) {
            if (cdsLookupRoleRadnika.isEditing())
                cdsLookupRoleRadnika.cancel();
            cdsLookupRoleRadnika.cancelUpdates();
            reopen(cdsLookupRoleRadnika);
        }
    } catch (const dbaccess::DbError &e) {
        interaction().error(e.text());
    }
    setWorkerRolesEditing(false);
}
