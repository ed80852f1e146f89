#include "QEL_osnovna_setup.h"

#include "Confirmation.h"
#include "GridMenu.h"
#include "Interaction.h"
#include "OD_DM.h"
#include "ScreenScaffold.h"
#include "SetupButtons.h"
#include "widgets/datagrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Real text in edTekst, not a placeholder, so btTraziClick has to recognise it and refuse to
// search for it.
const QString kSearchHint = "PRONADJI PODATAK";

const Confirmation kObrisatiZapis{"Brisanje", "Obrisati zapis?"};

// A value typed by the user, as a quoted filter literal.
QString quoted(const QString &v)
{
    QString s = v;
    // Doubling the quote keeps it inside the literal: O'Neil becomes O''Neil, where a single one
    // would end the literal after the O.
    s.replace('\'', "''");
    return s;
}
} // namespace

TfmOsnovna__Setup::TfmOsnovna__Setup(QWidget *owner)
    : TfmOsnovna_prazna(owner)
{
    setObjectName("fmOsnovna__Setup");
    setWindowTitle("Setup forma");
    if (DM_OD)
        cds.setConnection(&DM_OD->SC_OD);
    cds.setObjectName("cds");
    m_guard = std::make_unique<SaveGuard>(this, &cds);
    m_guard->install(dsp);
    ScreenScaffold ui(this);

    auto *lay = new QVBoxLayout(this);
    cxGrid = new widgets::DataGrid(&cds, "cxGrid", this);
    cxGrid->view()->setObjectName("dbg");
    cxGrid->setEmptyText("<Nema podataka>");
    cxGrid->setHeaderHeight(30);
    cxGrid->setConfirmDelete([] { return kObrisatiZapis.ask(); });
    auto *menu = new GridMenu(this, "pmGrid", {
        PopupItem::exportAs("ExportExcel", "Export u Excel", exporting::Format::Xlsx),
        PopupItem::exportAs("ExportHtml", "Export u HTML", exporting::Format::Html),
    });
    menu->attach(cxGrid);
    lay->addWidget(cxGrid, 1);

    // The search strip: field, text, Trazi, the list's navigator, the filter in force.
    auto *strip = new QWidget(this);
    auto *sl = new QHBoxLayout(strip);
    sl->setContentsMargins(0, 0, 0, 0);
    cbFilter = new QComboBox(strip);
    cbFilter->setObjectName("cbFilter");
    edTekst = new QLineEdit(kSearchHint, strip);
    edTekst->setObjectName("edTekst");
    edTekst->installEventFilter(this);
    btTrazi = ui.button(strip, {nullptr, "btTrazi", "Trazi", {}, [this] { btTraziClick(); }});
    dbNG = new QWidget(strip);
    dbNG->setObjectName("dbNG");
    auto *nl = new QHBoxLayout(dbNG);
    nl->setContentsMargins(0, 0, 0, 0);
    const struct { const char *name; const char *text; void (dataset::DataSet::*move)(); } nav[] = {
        {"nbFirst", "|<", &dataset::DataSet::first},
        {"nbPrior", "<", &dataset::DataSet::prior},
        {"nbNext", ">", &dataset::DataSet::next},
        {"nbLast", ">|", &dataset::DataSet::last},
    };
    for (const auto &n : nav) {
        auto *b = new QToolButton(dbNG);
        b->setObjectName(n.name);
        b->setText(n.text);
        auto move = n.move;
        connect(b, &QToolButton::clicked, this, [this, move] {
            if (cds.isActive())
                (cds.*move)();
        });
        nl->addWidget(b);
    }
    cxFilter = new QCheckBox(strip);
    cxFilter->setObjectName("cxFilter");
    cxFilter->setEnabled(false);
    cxNacinPretrage = new QCheckBox("pocinje sa", strip);
    cxNacinPretrage->setObjectName("cxNacinPretrage");
    sl->addWidget(cbFilter);
    sl->addWidget(edTekst, 1);
    sl->addWidget(btTrazi);
    sl->addWidget(dbNG);
    sl->addWidget(cxFilter, 1);
    sl->addWidget(cxNacinPretrage);
    lay->addWidget(strip);
    ui.enterOrder({{edTekst, [this] { edTekstKeyEnter(); }}});

    tabs = ui.tabs(lay, "cxPageControl", {{&tsOsnovniPodaci, "tsOsnovniPodaci", "Osnovni podaci"}});
    osnovniLayout = new QFormLayout(tsOsnovniPodaci);
    // The page itself never takes the focus: its editors do. The focus coming into the page from
    // elsewhere (Tab, a click, the screen) acts as "Izmeni"; a row already being edited or added
    // stays as it is.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        const auto inPage = [this](QWidget *w) { return w && tsOsnovniPodaci->isAncestorOf(w); };
        if (inPage(now) && !inPage(old) && cds.isActive() && !cds.isEditing())
            ButtonClick(btIzmeni);
    });

    // Every button goes to ButtonClick; the member is read when the button is pressed (the row fills
    // it in). The screen's keys win over the grid's own (F2 would otherwise start a cell editor).
    auto click = [this](QPushButton *const &b) { return [this, &b] { ButtonClick(b); }; };
    ui.buttonRow(lay, {
        {&btDodaj,    "btDodaj",    "Dodaj (F2)",  Qt::Key_F2,     click(btDodaj)},
        {&btIzmeni,   "btIzmeni",   "Izmeni",      {},             click(btIzmeni)},
        {&btObrisi,   "btObrisi",   "Obrisi(Del)", {},             click(btObrisi)},
        {&btSnimi,    "btSnimi",    "Snimi (F3)",  Qt::Key_F3,     click(btSnimi), ScreenButton::Disabled},
        {&btPonisti,  "btPonisti",  "Odustani",    {},             click(btPonisti), ScreenButton::Disabled},
        {&cxButton10, "cxButton10", "Osvezi (F5)", Qt::Key_F5,     click(cxButton10)},
        {&btIzlaz,    "btIzlaz",    "Izlaz (Esc)", Qt::Key_Escape, click(btIzlaz)},
        {&btStampa,   "btStampa",   "Stampa",      {},             click(btStampa), ScreenButton::Hidden},
        {&btFunkcije, "btFunkcije", "Funkcije...", {},             click(btFunkcije), ScreenButton::Hidden},
    }, ScreenScaffold::Spread);

    watchChanges({&cds});
    // Typing into a cell or deleting a row in the grid moves the buttons like the strip does.
    m_strip = new SetupButtons(this, {btDodaj, btIzmeni, btObrisi, btSnimi, btPonisti, cxButton10, btIzlaz},
                               cds, dsp, this);
    m_strip->followGridDeletes();
}

TfmOsnovna__Setup::~TfmOsnovna__Setup()
{
    // The page follows the focus only while the screen is whole: a screen deleted while shown moves
    // the focus as it hides, after its lists and pages are gone.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void TfmOsnovna__Setup::FormCreate()
{
    cbFilter->clear();
    for (int i = 0; i < cds.fieldCount(); ++i) {
        const dataset::FieldDef &f = cds.fieldDef(i);
        if (f.kind != dataset::FieldKind::Data)
            continue;
        // The bare field name is the item's text because btTraziClick looks it up with fieldIndex
        // and puts it straight into the filter.
        if (f.type == dbaccess::Type::Text || f.type == dbaccess::Type::Integer)
            cbFilter->addItem(f.name);
    }
}

void TfmOsnovna__Setup::ButtonClick(QPushButton *b)
{
    if (m_strip)
        m_strip->click(b);
}

// Sets the expression and switches filtering on, or off when it is empty. An expression that makes
// the dataset throw gives false, and nothing is undone here; btTraziClick puts the previous filter
// back.
bool TfmOsnovna__Setup::tryFilter(const QString &expr)
{
    try {
        cds.setFilter(expr);
        cds.setFiltered(!expr.isEmpty());
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Narrows the list step by step: with SIFRA = 5 in force, searching the text field NAZIV for vez
// gives SIFRA = 5 AND NAZIV LIKE '%vez%', or LIKE 'vez%' when cxNacinPretrage is ticked. An
// unknown field or unusable number leaves no condition, which ends in the message with the earlier
// filter restored.
void TfmOsnovna__Setup::btTraziClick()
{
    const QString value = edTekst->text();
    if (value.isEmpty() || value == kSearchHint || !cds.isActive())
        return;
    const QString field = cbFilter->currentText();
    // Read before filtering is switched off below; afterwards isFiltered() would be false and the
    // earlier conditions lost.
    const QString previous = cds.isFiltered() ? cds.filter() : QString();
    cds.setFiltered(false);
    const int idx = field.isEmpty() ? -1 : cds.fieldIndex(field);
    QString condition;
    if (idx >= 0) {
        const dbaccess::Type t = cds.fieldDef(idx).type;
        if (t == dbaccess::Type::Integer || t == dbaccess::Type::SmallInt || t == dbaccess::Type::BigInt) {
            // A number goes in as a number; anything else cannot be a condition on this field.
            bool ok = false;
            // Blanks around the number are dropped and it is rebuilt from its value: 007 gives 7,
            // while 12a fails and leaves the condition empty.
            const qint64 n = value.trimmed().toLongLong(&ok);
            if (ok)
                condition = field + " = " + QString::number(n);
        } else if (cxNacinPretrage->isChecked()) {
            condition = field + " LIKE '" + quoted(value) + "%'";
        } else {
            condition = field + " LIKE '%" + quoted(value) + "%'";
        }
    }
    const QString expr = condition.isEmpty() ? QString()
                         : previous.isEmpty() ? condition
                                              : previous + " AND " + condition;
    bool ok = !expr.isEmpty() && tryFilter(expr);
    if (!ok && !expr.isEmpty())
        ok = tryFilter(expr); // off and on once more
    if (!ok) {
        // The list keeps the filter it had; the user is told the field cannot be searched so.
        tryFilter(previous);
        interaction().information("Ne mozete filtrirati podatke po tom polju!! ");
    } else {
        // Emptied once the filter is accepted, so another Enter in the field takes the empty
        // branch of edTekstKeyEnter and removes every condition.
        edTekst->clear();
    }
    showFilterState();
}

void TfmOsnovna__Setup::edTekstKeyEnter()
{
    if (edTekst->text().isEmpty()) {
        cds.setFiltered(false);
        cds.setFilter(QString());
        showFilterState();
        return;
    }
    btTraziClick();
}

void TfmOsnovna__Setup::showFilterState()
{
    // Filter text still held by cds while filtering is off must not be shown as in force.
    const bool on = cds.isFiltered() && !cds.filter().isEmpty();
    cxFilter->setChecked(on);
    cxFilter->setText(on ? cds.filter() : QString());
}

bool TfmOsnovna__Setup::eventFilter(QObject *obj, QEvent *ev)
{
    if (obj == edTekst) {
        if (ev->type() == QEvent::FocusIn)
            edTekst->clear();
    }
    return TfmOsnovna_prazna::eventFilter(obj, ev);
}
