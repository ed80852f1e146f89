/*
 * Edits user rights on three tabs: the rights rows of one role, the roles themselves, and which
 * worker holds which role. The constructor defines the lists, wires the save checks and new-row
 * defaults, builds the tabs and opens the role list, whose signals refill the role drop-down.
 * Edits stay in the lists until a save button calls Snimi, which writes one list through its
 * provider and reads it again. The drop-down's role picks the rights rows that Pregled loads and
 * is stamped on new ones. The bulk buttons all end in setRights, one row at a time.
 */
#include "SetupPrava.h"

#include "Interaction.h"
#include "OD_DM.h"
#include "OD_glavna.h"
#include "ScreenScaffold.h"

#include "dataset/listdefiner.h"
#include "widgets/datagrid.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using dataset::DataSet;
using dbaccess::Value;

namespace {

// Both the cells that get a colour and the fields the bulk buttons may write are taken from this
// list.
const QStringList kRightsFields{"PRAVO_SELECT", "PRAVO_INSERT", "PRAVO_DELETE", "PRAVO_UPDATE"};
const QColor kNoRight = colourFromBgr(8421631);  // red 255, green 128, blue 128
const QColor kRight = colourFromBgr(12639424);   // red 192, green 220, blue 192

// Drops a row still being edited before the close, then runs the query again with the parameters
// it already has.
void reopen(DataSet &ds)
{
    if (ds.isActive() && ds.isEditing())
        ds.cancel();
    ds.close();
    ds.open();
}

// The role drop-down lists SOFTVER and NAZIV; the box shows NAZIV, the value (UserRole) is ID.
QComboBox *roleBox(QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName("lcbRole");
    // Two columns per role: izabranaRola reads the ID from the first column's UserRole, so
    // fillRoles must put it there.
    auto *model = new QStandardItemModel(0, 2, box);
    model->setHorizontalHeaderLabels({"SOFTVER", "NAZIV"});
    box->setModel(model);
    box->setModelColumn(1);
    auto *view = new QTableView(box);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->verticalHeader()->hide();
    view->horizontalHeader()->hide();
    box->setView(view);
    box->setMinimumWidth(200);
    return box;
}

} // namespace

TfrmSetupPrava::TfrmSetupPrava(QWidget *owner)
    : TBaseScreen(owner)
    , m_guardRole(this, &cdsLookupRole, false)
    , m_guardPrava(this, &cdsPrava, false)
    , m_guardRoleRadnika(this, &cdsLookupRoleRadnika, false)
{
    setObjectName("frmSetupPrava");
    setWindowTitle("Podesavanja prava");

    // Without DM_OD the connection is null: the screen is still built, but its lists are not
    // opened at the end of the constructor.
    dbaccess::Connection *con = DM_OD ? &DM_OD->SC_OD : nullptr;
    const dataset::ListDefiner def(con);
    def(cdsLookupRole, "cdsLookupRole", "select * from TROLE where SOFTVER = :softver order by ID", "ID");
    def(cdsPrava, "cdsPrava",
        "select p.ID, p.ID_ROLE, p.ID_FORME, p.PRAVO_SELECT, p.PRAVO_INSERT, p.PRAVO_DELETE, p.PRAVO_UPDATE "
        "from TROLE_PRAVA p join TROLE r on r.ID = p.ID_ROLE join TROLE_NAZIV_FORME f on f.ID = p.ID_FORME "
        "where r.ID = :rola order by p.ID",
        "ID");
    cdsPrava.setTableName("TROLE_PRAVA");
    def(cdsLookupNazivForme, "cdsLookupNazivForme",
        "select * from TROLE_NAZIV_FORME where SOFTVER = :softver order by ID", "ID");
    def(cdsLookupRoleRadnika, "cdsLookupRoleRadnika",
        "select * from TROLE_RADNIK where SOFTVER = :softver order by ID", "ID");
    def(cdsradnici, "cdsradnici", "select SIFRA_RADNIKA, RADNIK from TBLRADNICI", "SIFRA_RADNIKA");
    cdsLookupNazivForme.setParam("softver", QString());

    // Roles obey the screen's rights like its other lists; a role that rights rows or workers still
    // name stays, so that nothing is left pointing at a role that is gone.
    dspLookupRole.setBeforeUpdateRecord([this](const dataset::Change &c) {
        // The rights decide first; the role check, with its two queries, runs only for a delete
        // they let through.
        const dataset::Provider::Action a = m_guardRole.check(c);
        if (a == dataset::Provider::Action::Apply && c.kind == dataset::UpdateKind::Delete)
            return roleDeleteCheck(c);
        return a;
    });
    m_guardPrava.install(dspPrava);
    m_guardRoleRadnika.install(dspLookupRoleRadnika);
    watchChanges({&cdsPrava, &cdsLookupRole, &cdsLookupRoleRadnika});

    // New rows take their key from the table's generator at once.
    cdsPrava.setOnNewRecord([this](DataSet &ds) {
        ds.field("ID").setValue(NoviKljuc("SP_GEN_TROLE_PRAVA_ID"));
        // Taken from the drop-down at the moment of adding; with no role selected it is a null
        // Value.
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

    ScreenScaffold ui(this);
    auto *layout = new QVBoxLayout(this);
    QWidget *tsPrava = nullptr, *tsVrste = nullptr, *tsRadnici = nullptr;
    pcPrava = ui.tabs(layout, "pcPrava", {
        {&tsPrava, "tsPravaKorisnika", "Izmena prava korisnika"},
        {&tsVrste, "tsVrsteKorisnika", "Izmena vrste korisnika"},
        {&tsRadnici, "tsRoleRadnika", "Izmena rola radnika"},
    });

    // "Izmena prava korisnika": the role, its rights and the buttons that grant or revoke them.
    auto *prava = new QVBoxLayout(tsPrava);
    QWidget *top = ui.buttonRow(prava, {
        {&btnPregled, "btnPregled", "Pregled", {}, [this] { btnPregledClick(); }},
        {&btnDodaj, "btnDodaj", "Dodaj", {}, [this] { btnDodajClick(); }},
        {&btnObrisi, "btnObrisi", "Obrisi", {}, [this] { btnObrisiClick(); }},
        {&btnSnimiPrava, "btnSnimiPrava", "Snimi izmene", {}, [this] { btnSnimiPravaClick(); },
         ScreenButton::Disabled},
        {&btnIzmeni, "btnIzmeni", "Izmeni", {}, {}, ScreenButton::Hidden},
    });
    // Relies on buttonRow giving the row a box layout. The label and the drop-down go in ahead of
    // the buttons already there.
    auto *topLayout = static_cast<QBoxLayout *>(top->layout());
    topLayout->insertWidget(0, new QLabel("Izaberite vrstu korisnika", top));
    topLayout->insertWidget(1, lcbRole = roleBox(top));
    ui.toolRow(prava, {
        {&btnDodajPravaRedu, "btnDodajPravaRedu", QStyle::SP_ArrowRight, "Dodaj prava redu",
         [this] { PravaRedu(1); }},
        {&btnDodajPravaKoloni, "btnDodajPravaKoloni", QStyle::SP_ArrowDown, "Dodaj prava koloni",
         [this] { PravaKoloni(1); }},
        {&btnDodajPravaSvemu, "btnDodajPravaSvemu", QStyle::SP_DialogYesButton, "Dodaj sva prava",
         [this] { PravaSvemu(1); }},
        {&btnOduzmiPravaRedu, "btnOduzmiPravaRedu", QStyle::SP_ArrowLeft, "Oduzmi prava redu",
         [this] { PravaRedu(0); }},
        {&btnOduzmiPravaKoloni, "btnOduzmiPravaKoloni", QStyle::SP_ArrowUp, "Oduzmi prava koloni",
         [this] { PravaKoloni(0); }},
        {&btnOduzmiPravaSvemu, "btnOduzmiPravaSvemu", QStyle::SP_DialogNoButton, "Oduzmi sva prava",
         [this] { PravaSvemu(0); }},
    });
    gtvTabela = new widgets::DataGrid(&cdsPrava, "gtvTabela", tsPrava);
    gtvTabela->addColumn("ID", "ID prava", 80);
    gtvTabela->addLookupColumn("ID_FORME", "Naziv stavke menia", &cdsLookupNazivForme, "ID",
                               "NAZIV_FORME_MENI", {"ID", "NAZIV_FORME_MENI"}, 300);
    gtvTabela->addColumn("PRAVO_SELECT", "Pravo pregleda postojecih podataka", 200);
    gtvTabela->addColumn("PRAVO_INSERT", "Pravo unosa novih podataka", 200);
    gtvTabela->addColumn("PRAVO_DELETE", "Pravo brisanja postojecih podataka", 200);
    gtvTabela->addColumn("PRAVO_UPDATE", "Pravo izmene postojecih podataka", 200);
    gtvTabela->setCellColor([this](int row, const QString &field) -> QColor {
        // Fields outside kRightsFields get a null Value and so no colour, as does a right that is
        // null. For PRAVO_INSERT, 0 gives kNoRight, 1 gives kRight and any other number an invalid
        // QColor.
        const Value v = kRightsFields.contains(field) ? cdsPrava.value(row, field) : Value();
        if (v.isNull())
            return {};
        return v.toInt() == 0 ? kNoRight : v.toInt() == 1 ? kRight : QColor();
    });
    prava->addWidget(gtvTabela, 1);

    // "Izmena vrste korisnika"
    auto *vrste = new QVBoxLayout(tsVrste);
    ui.buttonRow(vrste, {
        {&btnSnimiRolu, "btnSnimiRolu", "Snimi", {}, [this] { btnSnimiRoluClick(); },
         ScreenButton::Disabled},
        {&btnDodajRolu, "btnDodajRolu", "Dodaj", {}, [this] { btnDodajRoluClick(); }},
        {&btnObrisiRolu, "btnObrisiRolu", "Obrisi", {}, [this] { btnObrisiRoluClick(); }},
        {&btnOdustani, "btnOdustani", "Odustani", {}, [this] { btnOdustaniClick(); },
         ScreenButton::Disabled},
    });
    gtvRole = new widgets::DataGrid(&cdsLookupRole, "gtvRole", tsVrste);
    gtvRole->addColumn("ID", "Redni broj role", 120);
    gtvRole->addColumn("NAZIV", "Naziv role", 250);
    vrste->addWidget(gtvRole, 1);

    // "Izmena rola radnika"
    auto *radnici = new QVBoxLayout(tsRadnici);
    ui.buttonRow(radnici, {
        {&btnSnimiRoluRadnika, "btnSnimiRoluRadnika", "Snimi", {}, [this] { btnSnimiRoluRadnikaClick(); },
         ScreenButton::Disabled},
        {&btnDodajRoluRadnika, "btnDodajRoluRadnika", "Dodaj", {}, [this] { btnDodajRoluRadnikaClick(); }},
        {&btnObrisiRoluRadnika, "btnObrisiRoluRadnika", "Obrisi", {},
         [this] { btnObrisiRoluRadnikaClick(); }},
        {&btnOdustaniSnimanjeRoleRadnika, "btnOdustaniSnimanjeRoleRadnika", "Odustani", {},
         [this] { btnOdustaniSnimanjeRoleRadnikaClick(); }, ScreenButton::Disabled},
        {&btnPregledRoleRadnika, "btnPregledRoleRadnika", "Pregled", {}, [this] { OtvoriRoleRadnika(); },
         ScreenButton::Hidden},
    });
    gtvRoleRadnika = new widgets::DataGrid(&cdsLookupRoleRadnika, "gtvRoleRadnika", tsRadnici);
    gtvRoleRadnika->addColumn("ID", "Redni broj role", 120);
    gtvRoleRadnika->addLookupColumn("SIFRA_RADNIKA", "Radnik", &cdsradnici, "SIFRA_RADNIKA", "RADNIK",
                                    {"SIFRA_RADNIKA", "RADNIK"}, 250);
    gtvRoleRadnika->addLookupColumn("ID_ROLE", "Naziv role", &cdsLookupRole, "ID", "NAZIV", {"ID", "NAZIV"},
                                    250);
    radnici->addWidget(gtvRoleRadnika, 1);

    // Tab 2 is the third page, tsRadnici, counted from 0; a page put in before it would shift this
    // number. The constructor does not open the workers' roles, so they are read on entering the
    // tab, and again on each later visit.
    connect(pcPrava, &QTabWidget::currentChanged, this, [this](int tab) {
        if (tab == 2)
            OtvoriRoleRadnika();
    });
    // Any edit of a list enables its save buttons.
    connect(&cdsPrava, &DataSet::fieldChanged, this, [this] { btnSnimiPrava->setEnabled(true); });
    connect(&cdsLookupRole, &DataSet::fieldChanged, this, [this] { setRolesEditing(true); });
    connect(&cdsLookupRoleRadnika, &DataSet::fieldChanged, this, [this] { setWorkerRolesEditing(true); });
    // The drop-down is a copy of the role list, so a reload, a renamed role, an added or a removed
    // one rebuilds it. Connected before the list opens below, so that the first open can fill it
    // too.
    connect(&cdsLookupRole, &DataSet::rowsReset, this, [this] { fillRoles(); });
    for (auto sig : {&DataSet::rowChanged, &DataSet::rowInserted, &DataSet::rowRemoved})
        connect(&cdsLookupRole, sig, this, [this] { fillRoles(); });

    // Creation: the screen's rights, then the lists.
    try {
        if (fmGlavna && DM_OD) {
            fmGlavna->UcitajPrava("frmSetupPrava");
            copyRights();
        }
        if (con) {
            cdsLookupRole.close();
            cdsLookupRole.setParam("softver", softver());
            cdsLookupRole.open();
            cdsPrava.close();
            // Nobody has chosen a role yet, so the parameter is null; r.ID = null matches no row
            // in SQL, and the grid starts empty until a role is chosen and Pregled pressed.
            cdsPrava.setParam("rola", izabranaRola());
            cdsPrava.open();
            cdsLookupNazivForme.open();
            cdsradnici.open();
        }
    } catch (const std::exception &e) {
        interaction().error(dbaccess::errorText(e));
    }
}

// The lists are members and are destroyed after this body, when the screen is already half gone.
// Cutting their connections first keeps a signal sent during their teardown from reaching
// fillRoles or the handlers that switch buttons.
TfrmSetupPrava::~TfrmSetupPrava()
{
    for (DataSet *ds : {&cdsPrava, &cdsLookupRoleRadnika, &cdsLookupNazivForme, &cdsradnici, &cdsLookupRole})
        ds->disconnect(this);
}

QString TfrmSetupPrava::softver() const
{
    return fmGlavna ? fmGlavna->Softver : QStringLiteral("VESK");
}

int TfrmSetupPrava::NoviKljuc(const QString &procedure)
{
    return DM_OD->SC_OD.generateId(procedure);
}

// Gives the selected role's ID, or a null Value when nothing is selected or the entry carries no
// ID. Callers test isNull or pass the null on.
Value TfrmSetupPrava::izabranaRola() const
{
    const int i = lcbRole ? lcbRole->currentIndex() : -1;
    if (i < 0)
        return Value();
    const QVariant id = lcbRole->model()->index(i, 0).data(Qt::UserRole);
    return id.isValid() ? Value(id.toInt()) : Value();
}

void TfrmSetupPrava::fillRoles()
{
    auto *m = static_cast<QStandardItemModel *>(lcbRole->model());
    // Read before the rows go, since clearing the model also clears the selection.
    const Value keep = izabranaRola();
    // Keeps the box from announcing each step of the rebuild as a change of selection.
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
            // Matched by ID and not by position: if role 7 moves from row 2 to row 3, it stays
            // selected. A selected role that is gone leaves -1.
            if (!keep.isNull() && !id.isNull() && id.toInt() == keep.toInt())
                select = r;
        }
    }
    // Set even when it is -1: a QComboBox filled from empty can select its first row by itself,
    // which would pick a role nobody chose.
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
    // A saved list is read again to show what the database now holds. If that read fails the
    // result is 1 although the rows are written.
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

// Runs inside the save's transaction, so it sees what the save sees.
dataset::Provider::Action TfrmSetupPrava::roleDeleteCheck(const dataset::Change &change)
{
    dbaccess::Connection &con = DM_OD->SC_OD;
    // A deleted row is known by its old values, so the key here and the name in the message come
    // from them.
    const Value id = change.oldValue("ID");
    dbaccess::Query rights(con, "select count(*) from TROLE_PRAVA where ID_ROLE = :id");
    rights.setParam("id", id);
    rights.open();
    const int rightsRows = rights.next() ? rights.value(0).toInt() : 0;
    rights.close();
    // The left join keeps a TROLE_RADNIK row whose worker is not in TBLRADNICI, so it still counts
    // against the delete.
    dbaccess::Query workers(con, "select r.SIFRA_RADNIKA, w.RADNIK from TROLE_RADNIK r "
                                 "left join TBLRADNICI w on w.SIFRA_RADNIKA = r.SIFRA_RADNIKA "
                                 "where r.ID_ROLE = :id order by r.SIFRA_RADNIKA");
    workers.setParam("id", id);
    workers.open();
    QStringList names;
    while (workers.next())
        names << QString("%1 (%2)").arg(workers.value(1).toString().trimmed(), workers.value(0).toString());
    // Either kind of use blocks the delete. With 12 rights rows and no worker, the message has the
    // line with the count but not the line of workers.
    if (rightsRows == 0 && names.isEmpty())
        return dataset::Provider::Action::Apply;
    QString text = QString("Rola \"%1\" nije obrisana!!").arg(change.oldValue("NAZIV").toString().trimmed());
    if (rightsRows > 0)
        text += QString("\nBroj redova prava ove role: %1").arg(rightsRows);
    if (!names.isEmpty())
        text += "\nRadnici sa ovom rolom: " + names.join(", ");
    text += "\nPrvo obrisite prava role i role radnika.";
    interaction().information(text);
    return dataset::Provider::Action::Skip;
}

// --- "Izmena prava korisnika" ---
// The button handlers run guarded (ScreenScaffold::guarded): a failure is shown and the rest skipped.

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
    } catch (const std::exception &e) {
        interaction().error(dbaccess::errorText(e));
    }
    btnSnimiPrava->setEnabled(false);
}

// The new row already has its ID and ID_ROLE from the new-record handler, so the focus goes to
// ID_FORME, which the user has yet to choose.
void TfrmSetupPrava::btnDodajClick()
{
    cdsPrava.append();
    btnSnimiPrava->setEnabled(true);
    gtvTabela->focusCell(cdsPrava.currentRow(), "ID_FORME");
}

void TfrmSetupPrava::btnObrisiClick()
{
    if (!cdsPrava.isActive() || cdsPrava.isEmpty())
        return;
    // The row only leaves the list here; the database is written when Snimi runs. The button is
    // enabled by hand because only fieldChanged is tied to it.
    cdsPrava.deleteRecord();
    btnSnimiPrava->setEnabled(true);
}

void TfrmSetupPrava::btnSnimiPravaClick()
{
    // Goes off after a save, or after a failure that left no row in edit mode. A row the list
    // refused is still being edited, so the button stays on for another try.
    if (Snimi(dspPrava, cdsPrava) == 0 || !cdsPrava.isEditing())
        btnSnimiPrava->setEnabled(false);
}

// Writes value, 1 to grant or 0 to revoke, into the given fields of one row. Posting at the end
// takes the row out of edit mode before setRightsOfAll moves to the next.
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
    if (cdsPrava.isActive() && cdsPrava.currentRow() >= 0)
        setRights(cdsPrava.currentRow(), kRightsFields, value);
}

void TfrmSetupPrava::PravaKoloni(int value)
{
    // The column is that of the grid's current cell. In PRAVO_DELETE that field changes in all
    // rows; in ID or ID_FORME nothing happens.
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

// Both all-rows actions end here. On 40 rows PravaSvemu(0) calls setRights 40 times with four
// fields, 160 values in all; PravaKoloni makes the same 40 calls with one field.
void TfrmSetupPrava::setRightsOfAll(const QStringList &fields, int value)
{
    if (!cdsPrava.isActive() || cdsPrava.isEmpty())
        return;
    const quint64 here = cdsPrava.bookmark();
    cdsPrava.disableControls();
    try {
        for (int r = 0; r < cdsPrava.recordCount(); ++r)
            setRights(r, fields, value);
    } catch (...) {
        // disableControls must be paired on this path too, or the list would stay held. The error
        // then travels on to the guarded button handler, which shows it.
        cdsPrava.enableControls();
        throw;
    }
    // Back to the starting row while the controls are still held, so the grid does not follow the
    // moves.
    cdsPrava.gotoBookmark(here);
    cdsPrava.enableControls();
    // The edits above ran with the list's signals held.
    btnSnimiPrava->setEnabled(true);
}

// --- "Izmena vrste korisnika" ---

void TfrmSetupPrava::btnDodajRoluClick()
{
    // The new-record handler fills ID and SOFTVER, so only NAZIV is left to type. The drop-down
    // gains the row as well, through rowInserted.
    cdsLookupRole.append();
    setRolesEditing(true);
    gtvRole->focusCell(cdsLookupRole.currentRow(), "NAZIV");
}

void TfrmSetupPrava::btnObrisiRoluClick()
{
    if (!cdsLookupRole.isActive() || cdsLookupRole.isEmpty())
        return;
    // The role leaves the list at once, but whether it may go is asked only at the save, by
    // roleDeleteCheck.
    cdsLookupRole.deleteRecord();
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
            // Two layers to undo: cancel drops the row being typed, cancelUpdates the posted
            // changes not yet saved.
            if (cdsLookupRole.isEditing())
                cdsLookupRole.cancel();
            cdsLookupRole.cancelUpdates();
        }
        // Outside the test above, so a role list that is closed, say after a failed read, is
        // opened again by Odustani.
        reopen(cdsLookupRole);
    } catch (const std::exception &e) {
        interaction().error(dbaccess::errorText(e));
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
    } catch (const std::exception &e) {
        interaction().error(dbaccess::errorText(e));
    }
}

void TfrmSetupPrava::btnDodajRoluRadnikaClick()
{
    // The list can still be closed here if the read on entering the tab failed, and append needs
    // it open.
    if (!cdsLookupRoleRadnika.isActive())
        OtvoriRoleRadnika();
    cdsLookupRoleRadnika.append();
    setWorkerRolesEditing(true);
    gtvRoleRadnika->focusCell(cdsLookupRoleRadnika.currentRow(), "SIFRA_RADNIKA");
}

void TfrmSetupPrava::btnObrisiRoluRadnikaClick()
{
    if (!cdsLookupRoleRadnika.isActive() || cdsLookupRoleRadnika.isEmpty())
        return;
    cdsLookupRoleRadnika.deleteRecord();
    setWorkerRolesEditing(true);
}

void TfrmSetupPrava::btnSnimiRoluRadnikaClick()
{
    // Same rule as for the rights: after a refused row that is still being edited, Snimi and
    // Odustani both stay on.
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
            // Inside the test, unlike for the roles: a closed list stays closed here, and
            // OtvoriRoleRadnika, which also sets the softver parameter, is left to open it.
            reopen(cdsLookupRoleRadnika);
        }
    } catch (const std::exception &e) {
        interaction().error(dbaccess::errorText(e));
    }
    setWorkerRolesEditing(false);
}
