#include "QEL_osnovna_setup.h"

#include "FormHelpers.h"
#include "Interaction.h"
#include "OD_DM.h"
#include "exporting/exporting.h"
#include "widgets/datagrid.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString kSearchHint = "PRONADJI PODATAK";

QPushButton *button(QWidget *parent, const char *name, const QString &caption)
{
    return addButton(nullptr, parent, name, caption);
}

// A value typed by the user, as a quoted filter literal.
QString quoted(const QString &v)
{
    QString s = v;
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

    auto *lay = new QVBoxLayout(this);
    cxGrid = new widgets::DataGrid(&cds, "cxGrid", this);
    cxGrid->view()->setObjectName("dbg");
    cxGrid->setEmptyText("<Nema podataka>");
    cxGrid->setHeaderHeight(30);
    cxGrid->setConfirmDelete([] { return interaction().question("Brisanje", "Obrisati zapis?"); });
    cxGrid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *menu = new QMenu(this);
    menu->setObjectName("pmGrid");
    QAction *xls = menu->addAction("Export u Excel");
    xls->setObjectName("ExportExcel");
    QAction *html = menu->addAction("Export u HTML");
    html->setObjectName("ExportHtml");
    connect(xls, &QAction::triggered, this, [this] { exportGrid(int(exporting::Format::Xlsx)); });
    connect(html, &QAction::triggered, this, [this] { exportGrid(int(exporting::Format::Html)); });
    connect(cxGrid->view(), &QWidget::customContextMenuRequested, menu,
            [this, menu](const QPoint &p) { menu->popup(cxGrid->view()->viewport()->mapToGlobal(p)); });
    lay->addWidget(cxGrid, 1);

    auto *strip = new QWidget(this);
    auto *sl = new QHBoxLayout(strip);
    sl->setContentsMargins(0, 0, 0, 0);
    cbFilter = new QComboBox(strip);
    cbFilter->setObjectName("cbFilter");
    edTekst = new QLineEdit(kSearchHint, strip);
    edTekst->setObjectName("edTekst");
    edTekst->installEventFilter(this);
    btTrazi = button(strip, "btTrazi", "Trazi");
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

    tabs = new QTabWidget(this);
    tabs->setObjectName("cxPageControl");
    tsOsnovniPodaci = new QWidget(tabs);
    tsOsnovniPodaci->setObjectName("tsOsnovniPodaci");
    osnovniLayout = new QFormLayout(tsOsnovniPodaci);
    tabs->addTab(tsOsnovniPodaci, "Osnovni podaci");
    tsOsnovniPodaci->installEventFilter(this);
    lay->addWidget(tabs);

    auto *buttons = new QWidget(this);
    auto *bl = new QHBoxLayout(buttons);
    btDodaj = button(buttons, "btDodaj", "Dodaj (F2)");
    btIzmeni = button(buttons, "btIzmeni", "Izmeni");
    btObrisi = button(buttons, "btObrisi", "Obrisi(Del)");
    btSnimi = button(buttons, "btSnimi", "Snimi (F3)");
    btPonisti = button(buttons, "btPonisti", "Odustani");
    cxButton10 = button(buttons, "cxButton10", "Osvezi (F5)");
    btIzlaz = button(buttons, "btIzlaz", "Izlaz (Esc)");
    btStampa = button(buttons, "btStampa", "Stampa");
    btFunkcije = button(buttons, "btFunkcije", "Funkcije...");
    btStampa->hide();
    btFunkcije->hide();
    for (QPushButton *b : {btDodaj, btIzmeni, btObrisi, btSnimi, btPonisti, cxButton10, btIzlaz, btStampa, btFunkcije}) {
        bl->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, b] {
            try {
                ButtonClick(b);
            } catch (const std::exception &e) {
                interaction().error(QString::fromUtf8(e.what()));
            }
        });
    }
    btSnimi->setEnabled(false);
    btPonisti->setEnabled(false);
    lay->addWidget(buttons);

    connect(btTrazi, &QPushButton::clicked, this, [this] { btTraziClick(); });
    // The screen's keys win over the grid's own (F2 would otherwise start a cell editor).
    const struct { Qt::Key key; QPushButton *target; } keys[] = {
        {Qt::Key_F2, btDodaj}, {Qt::Key_F3, btSnimi}, {Qt::Key_F5, cxButton10}};
    for (const auto &k : keys) {
        auto *sc = new QShortcut(QKeySequence(k.key), this);
        sc->setContext(Qt::WidgetWithChildrenShortcut);
        QPushButton *target = k.target;
        connect(sc, &QShortcut::activated, this, [this, target] {
            try {
                ButtonClick(target);
            } catch (const std::exception &e) {
                interaction().error(QString::fromUtf8(e.what()));
            }
        });
    }
    watchChanges({&cds});
    // Typing into a cell or deleting a row in the grid moves the buttons like the strip does.
    connect(&cds, &dataset::DataSet::stateChanged, this, [this](dataset::State s) {
        if (s == dataset::State::Edit || s == dataset::State::Insert)
            setStates({btSnimi, btPonisti}, {btDodaj, btIzmeni, btObrisi});
    });
    connect(&cds, &dataset::DataSet::rowRemoved, this, [this](int) {
        if (cds.hasChanges())
            setStates({btSnimi, btPonisti, btObrisi}, {btDodaj, btIzmeni});
    });
}

TfmOsnovna__Setup::~TfmOsnovna__Setup()
{
    // The grid watches the list: let it go first.
    delete cxGrid;
    cxGrid = nullptr;
}

void TfmOsnovna__Setup::FormCreate()
{
    cbFilter->clear();
    for (int i = 0; i < cds.fieldCount(); ++i) {
        const dataset::FieldDef &f = cds.fieldDef(i);
        if (f.kind != dataset::FieldKind::Data)
            continue;
        if (f.type == dbaccess::Type::Text || f.type == dbaccess::Type::Integer)
            cbFilter->addItem(f.name);
    }
}

void TfmOsnovna__Setup::setStates(std::initializer_list<QPushButton *> on, std::initializer_list<QPushButton *> off)
{
    for (QPushButton *b : on)
        b->setEnabled(true);
    for (QPushButton *b : off)
        b->setEnabled(false);
}

void TfmOsnovna__Setup::ButtonClick(QPushButton *b)
{
    if (b == btIzmeni) {
        if (!PravoUpdate || !cds.isActive() || cds.isEmpty())
            return;
        cds.edit();
        setStates({btSnimi, btPonisti}, {btDodaj, btIzmeni, btObrisi});
    } else if (b == btDodaj) {
        if (!PravoInsert || !cds.isActive())
            return;
        cds.append();
        setStates({btSnimi, btPonisti}, {btDodaj, btIzmeni, btObrisi});
    } else if (b == btObrisi) {
        if (!PravoDelete || !cds.isActive() || cds.isEmpty())
            return;
        if (!interaction().question("Brisanje ", "Da li ste sigurni da zelite da nastavite?"))
            return;
        cds.deleteRecord();
        SnimiPodatke(dsp, cds);
        setStates({btSnimi, btPonisti, btObrisi}, {btDodaj, btIzmeni});
    } else if (b == btSnimi) {
        SnimiPodatke(dsp, cds);
        setStates({btDodaj, btIzmeni, btObrisi}, {btSnimi, btPonisti});
    } else if (b == btPonisti) {
        if (cds.isActive() && cds.isEditing())
            cds.cancel();
        setStates({btDodaj, btIzmeni, btObrisi}, {btSnimi, btPonisti});
    } else if (b == cxButton10) {
        // Re-read only a list that holds nothing unsaved.
        if (cds.isActive() && !cds.hasChanges() && !cds.isEditing())
            cds.refresh();
    } else if (b == btIzlaz) {
        close();
    }
}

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

void TfmOsnovna__Setup::btTraziClick()
{
    const QString value = edTekst->text();
    if (value.isEmpty() || value == kSearchHint || !cds.isActive())
        return;
    const QString field = cbFilter->currentText();
    const QString previous = cds.isFiltered() ? cds.filter() : QString();
    cds.setFiltered(false);
    const int idx = field.isEmpty() ? -1 : cds.fieldIndex(field);
    QString condition;
    if (idx >= 0) {
        const dbaccess::Type t = cds.fieldDef(idx).type;
        if (t == dbaccess::Type::Integer || t == dbaccess::Type::SmallInt || t == dbaccess::Type::BigInt) {
            // A number goes in as a number; anything else cannot be a condition on this field.
            bool ok = false;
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
    const bool on = cds.isFiltered() && !cds.filter().isEmpty();
    cxFilter->setChecked(on);
    cxFilter->setText(on ? cds.filter() : QString());
}

void TfmOsnovna__Setup::exportGrid(int format)
{
    ExportGrid(*cxGrid, format);
}

bool TfmOsnovna__Setup::eventFilter(QObject *obj, QEvent *ev)
{
    if (obj == edTekst) {
        if (ev->type() == QEvent::FocusIn)
            edTekst->clear();
        if (ev->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(ev);
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                edTekstKeyEnter();
                return true;
            }
        }
    }
    if (obj == tsOsnovniPodaci && ev->type() == QEvent::FocusIn)
        ButtonClick(btIzmeni);
    return TfmOsnovna_prazna::eventFilter(obj, ev);
}

void TfmOsnovna__Setup::keyPressEvent(QKeyEvent *e)
{
    TfmOsnovna_prazna::keyPressEvent(e);
}
