/*
 * Builds a pick list over a dataset that the caller has already opened. Both constructors only
 * choose the fields and widths and leave the rest to build(), which lays out the search boxes, the
 * grid, the record buttons and the two closing buttons. The chosen row is not copied anywhere: the
 * button, Enter in the grid and a double click all just accept, and the caller reads the dataset's
 * current row. The dataset stays the caller's and must outlive the dialog; without one, the
 * dialog's own unopened m_none takes its place.
 */
#include "OD_PretragaPodataka.h"

#include "ScreenScaffold.h"

#include "widgets/datagrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A text editor that upper-cases what is typed, keeping the cursor where it was.
QLineEdit *upperCaseEdit(const QString &name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    // textEdited comes only from the user's typing, so the setText() below does not call this
    // again. Typing b between the letters of "AC" gives "AbC" with the cursor at 2; setText("ABC")
    // moves it to the end, 3, and it is put back to 2.
    QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString &t) {
        const QString u = t.toUpper();
        if (u == t)
            return;
        const int pos = e->cursorPosition();
        e->setText(u);
        e->setCursorPosition(pos);
    });
    return e;
}

// Decides which fields become grid columns at all. Lookup fields are left out whatever their type,
// and so are types other than text, whole number, decimal and date.
bool listable(const dataset::FieldDef &f)
{
    using dbaccess::Type;
    if (f.kind == dataset::FieldKind::Lookup)
        return false;
    return f.type == Type::Text || f.type == Type::Integer || f.type == Type::Decimal || f.type == Type::Date;
}

} // namespace

TOD_Osnovna_pretrage::TOD_Osnovna_pretrage(QWidget *owner, const QString &displayField, const QString &keyField,
                                           dataset::DataSet *source)
    : TfmOsnovnaPrazna(owner), m_ds(source ? source : &m_none)
{
    m_fields = {displayField, keyField};
    // The order of this list does not set the order of the columns, which follows the dataset's
    // fields; the list only says which are visible and how wide.
    build({{keyField, 100}, {displayField, 400}}, displayField);
}

TOD_Osnovna_pretrage::TOD_Osnovna_pretrage(QWidget *owner, const QString &first, const QString &second,
                                           const QString &third, dataset::DataSet *source)
    : TfmOsnovnaPrazna(owner), m_ds(source ? source : &m_none)
{
    m_fields = {first, second, third};
    build({{first, 100}, {second, 200}, {third, 100}}, second);
}

TOD_Osnovna_pretrage::~TOD_Osnovna_pretrage() = default;

void TOD_Osnovna_pretrage::build(const std::vector<Shown> &shown, const QString &filterText)
{
    setObjectName("OD_Osnovna_pretrage");
    setWindowTitle("Pretraga podataka");
    // One choice, then the caller destroys the dialog.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto *layout = new QVBoxLayout(this);

    // Find and filter offer the field names and a text box; they have no action.
    auto *find = new QGroupBox(this);
    find->setObjectName("gbPronadji");
    auto *findRow = new QHBoxLayout(find);
    findRow->addWidget(new QLabel("Pronadji", find));
    cxPronadji = upperCaseEdit("cxPronadji", find);
    findRow->addWidget(cxPronadji, 1);
    ScreenScaffold ui(this);
    findRow->addWidget(ui.button(find, {&btPronadji, "btPronadji", "Pronadji"}));
    layout->addWidget(find);

    auto *filter = new QGroupBox("Filter", this);
    filter->setObjectName("gbFilter");
    auto *filterRow = new QHBoxLayout(filter);
    filterRow->addWidget(new QLabel("Trazi po", filter));
    cbFilter = new QComboBox(filter);
    cbFilter->setObjectName("cbFilter");
    cbFilter->setEditable(true);
    filterRow->addWidget(cbFilter);
    cxNacinPretrage = new QCheckBox("pocinje sa", filter);
    cxNacinPretrage->setObjectName("cxNacinPretrage");
    filterRow->addWidget(cxNacinPretrage);
    edTekst = upperCaseEdit("edTekst", filter);
    edTekst->setText("UNESI PODATAK");
    filterRow->addWidget(edTekst, 1);
    ui.button(filter, {&btTrazi, "btTrazi", "..."});
    btTrazi->setFixedWidth(28);
    filterRow->addWidget(btTrazi);
    cxFilter = new QCheckBox(filter);
    cxFilter->setObjectName("cxFilter");
    filterRow->addWidget(cxFilter);
    layout->addWidget(filter);

    cxGrid = new widgets::DataGrid(m_ds, "cxGrid", this);
    cxGrid->view()->setObjectName("dbg");
    cxGrid->setReadOnly(true);
    cxGrid->setGroupBoxVisible(false);
    cxGrid->setEmptyText("<Nema podataka>");
    layout->addWidget(cxGrid, 1);

    // The grid's record navigator.
    auto *nav = new QWidget(this);
    nav->setObjectName("dbgNavigator");
    auto *navRow = new QHBoxLayout(nav);
    navRow->setContentsMargins(0, 0, 0, 0);
    // Each button gets a pointer to the dataset method it calls. Whether the dataset is open is
    // tested at the click, since it may be closed when the dialog is built. NoFocus leaves the
    // keyboard where it was, so Enter in the grid still accepts after a click here.
    auto navButton = [&](const char *name, const QString &text, void (dataset::DataSet::*step)()) {
        auto *b = new QToolButton(nav);
        b->setObjectName(name);
        b->setText(text);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, [this, step] {
            if (m_ds && m_ds->isActive())
                (m_ds->*step)();
        });
        navRow->addWidget(b);
    };
    navButton("navFirst", "|<", &dataset::DataSet::first);
    navButton("navPrior", "<", &dataset::DataSet::prior);
    navButton("navNext", ">", &dataset::DataSet::next);
    navButton("navLast", ">|", &dataset::DataSet::last);
    navRow->addStretch(1);
    layout->addWidget(nav);

    QWidget *buttons = ui.buttonRow(layout, {
        {&btPotvrdi,  "btPotvrdi",  "Potvrdi",  {}, [this] { accept(); }},
        {&btOdustani, "btOdustani", "Odustani", {}, [this] { reject(); }},
    }, ScreenScaffold::Spread);
    // The cast relies on the row having a box layout. The stretch at index 0 takes up the free
    // width on the left.
    static_cast<QBoxLayout *>(buttons->layout())->insertStretch(0, 1); // the buttons at the right

    // Columns: every listable field in field order, shown only when the caller named it.
    cbFilter->setEditText(filterText);
    if (m_ds) {
        for (int i = 0; i < m_ds->fieldCount(); ++i) {
            const dataset::FieldDef &f = m_ds->fieldDef(i);
            if (!listable(f))
                continue;
            widgets::GridColumn c;
            c.field = f.name;
            c.caption = f.name;
            c.visible = false;
            // Names match without regard to case, so "naziv" shows NAZIV. A name that the dataset
            // does not have simply gives no visible column, and if a field is named twice the last
            // width is used.
            for (const Shown &s : shown)
                if (s.field.compare(f.name, Qt::CaseInsensitive) == 0) {
                    c.visible = true;
                    c.width = s.width;
                }
            if (c.visible)
                cbFilter->addItem(f.name);
            cxGrid->addColumn(c);
        }
    }
    // Set again because the first item added to an empty combo box becomes current and replaces
    // the edit text: with the fields ID and NAZIV the box would show "ID" instead of "NAZIV".
    cbFilter->setEditText(filterText);

    cxGrid->setOnEnter([this](int, const QString &, const QString &) {
        accept();
        return true;
    });
    connect(cxGrid, &widgets::DataGrid::cellDoubleClicked, this, [this] { accept(); });
    resize(720, 460);
}

void TOD_Osnovna_pretrage::showEvent(QShowEvent *e)
{
    TfmOsnovnaPrazna::showEvent(e);
    // The grid has the focus, on the search's current row.
    const std::vector<int> cols = cxGrid->visibleColumns();
    // visibleColumns() gives indexes into all columns, hidden ones included: if its first entry is
    // 2, the field comes from columns()[2]. An empty list has no current row or cell to go to, so
    // only the view gets the focus below.
    if (m_ds && m_ds->isActive() && m_ds->currentRow() >= 0 && !cols.empty())
        cxGrid->focusCell(m_ds->currentRow(), cxGrid->model()->columns()[size_t(cols.front())].field);
    cxGrid->view()->setFocus(Qt::OtherFocusReason);
}
