#include "OD_PromenaStatusaBatcha.h"

#include "BatchRules.h"
#include "Interaction.h"
#include "LineEvents.h"
#include "OD_DM.h"
#include "Prava.h"
#include "ScreenScaffold.h"
#include "widgets/datagrid.h"
#include "widgets/dbeditors.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

using dataset::DataSet;
using dbaccess::Value;

namespace {
// Pixels. The height of a panel is also the scroll step, so one step moves the view by exactly one
// batch.
constexpr int kPanelHeight = 96;

// The widget is made without a parent; whoever lays it out has to give it one.
template<typename T>
T *named(const char *name)
{
    auto *w = new T;
    w->setObjectName(name);
    return w;
}

// A page holding one widget edge to edge.
void fill(QWidget *page, QWidget *content)
{
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(content);
}
} // namespace

TfmPromenaStatusaBatcha::TfmPromenaStatusaBatcha(QWidget *owner)
    : TfmOsnovna_prazna(owner)
{
    setObjectName("fmPromenaStatusaBatcha");
    setWindowTitle("Blend");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
        | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    cdsAktivniBatchevi.setObjectName("cdsAktivniBatchevi");
    defineActiveBatches(cdsAktivniBatchevi, &DM_OD->SC_OD);
    watchChanges({&cdsAktivniBatchevi});

    ScreenScaffold ui(this);
    auto *main = new QVBoxLayout(this);
    QWidget *tsOsnovniPrikaz = nullptr;
    QWidget *tsTabela = nullptr;
    pcGlavni = ui.tabs(main, "pcGlavni", {
        {&tsOsnovniPrikaz, "tsOsnovniPrikaz", "     Osnovni prikaz     "},
        {&tsTabela,        "tsTabela",        "     Tabela     "},
    });
    QWidget *buttons = ui.buttonRow(main, {
        {&btSnimi,   "btSnimi",   "Snimi",   {}, [this] { btSnimiClick(); }},
        {&cxButton1, "cxButton1", "Zatvori", {}, [this] { cxButton1Click(); }},
    }, ScreenScaffold::Spread);
    static_cast<QBoxLayout *>(buttons->layout())->insertStretch(0, 1); // the buttons at the right
    // A fixed border: the window keeps the size its contents ask for.
    main->setSizeConstraint(QLayout::SetFixedSize);

    cxGrid = new QScrollArea;
    cxGrid->setObjectName("cxGrid");
    cxGrid->setWidgetResizable(true);
    cxGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_panelHost = new QWidget;
    m_panelLayout = new QVBoxLayout(m_panelHost);
    m_panelLayout->setContentsMargins(0, 0, 0, 0);
    m_panelLayout->setSpacing(0);
    m_panelLayout->addStretch(1);
    cxGrid->setWidget(m_panelHost);
    cxGrid->setFixedHeight(kVisiblePanels * kPanelHeight + 2 * cxGrid->frameWidth());
    cxGrid->setMinimumWidth(420);
    cxGrid->verticalScrollBar()->setSingleStep(kPanelHeight);
    cxGrid->verticalScrollBar()->setPageStep(kVisiblePanels * kPanelHeight);
    fill(tsOsnovniPrikaz, cxGrid);

    // The same list as a table.
    cxGridTabela = new widgets::DataGrid(&cdsAktivniBatchevi, "cxGridTabela");
    cxGridTabela->addColumn("BATCH_NO", "Batch No.");
    cxGridTabela->addColumn("OPIS_STATUSA", "Status");
    cxGridTabela->addCheckColumn("AKTIVAN", "Aktivan");
    cxGridTabela->setReadOnly(true);
    cxGridTabela->setEmptyText("<Nema podataka>");
    fill(tsTabela, cxGridTabela);

    connect(&cdsAktivniBatchevi, &DataSet::rowsReset, this, [this] { rebuildPanels(); });
    connect(&cdsAktivniBatchevi, &DataSet::rowsFetched, this,
            [this](int first, int last) { addPanels(first, last); });
    connect(&cdsAktivniBatchevi, &DataSet::rowChanged, this, [this](int row) {
        for (Panel &p : m_panels)
            if (p.row == row)
                showRow(p);
    });

    // A batch opened, moved or numbered on another workstation shows here, unless this list holds
    // changes of its own (those are saved or dropped first).
    connect(&LineEvents::instance(), &LineEvents::changed, this, [this](const QString &table) {
        if (table == QLatin1String("MG_ZG"))
            refreshFromLine();
    });

    try {
        if (!DM_OD->cdsStatusBatcha.isActive())
            DM_OD->cdsStatusBatcha.open();
        cdsAktivniBatchevi.open();
    } catch (const dbaccess::DbError &e) {
        interaction().error(e.text());
    }
    rebuildPanels();
}

TfmPromenaStatusaBatcha::~TfmPromenaStatusaBatcha()
{
    // The panels read the list while they go; they go first.
    disconnect(&cdsAktivniBatchevi, nullptr, this, nullptr);
}

void TfmPromenaStatusaBatcha::refreshFromLine()
{
    DataSet &ds = cdsAktivniBatchevi;
    if (!ds.isActive() || ds.isEditing() || ds.hasChanges())
        return;
    // Nor a number being typed, not yet in the list.
    for (const Panel &p : m_panels)
        if (p.cxDBTextEdit1->isModified())
            return;
    try {
        ds.refresh();
    } catch (const dbaccess::DbError &) {
        // Left as shown: the list is read again when the screen is opened next.
    }
}

void TfmPromenaStatusaBatcha::rebuildPanels()
{
    // Deferred: a panel's own editor may be the one whose signal led here.
    for (Panel &p : m_panels) {
        // deleteLater waits for the event loop, so the old frame is hidden at once and does not
        // show among the new ones.
        p.frame->hide();
        p.frame->deleteLater();
    }
    m_panels.clear();
    // An empty list gives 0..-1, and the loop in addPanels does not run.
    if (cdsAktivniBatchevi.isActive())
        addPanels(0, cdsAktivniBatchevi.recordCount() - 1);
}

// Panels for rows first..last, at the end (the list's rows arrive in slices).
void TfmPromenaStatusaBatcha::addPanels(int first, int last)
{
    DataSet &statusi = DM_OD->cdsStatusBatcha;
    for (int row = first; row <= last; ++row) {
        auto *frame = new QFrame(m_panelHost);
        frame->setObjectName(QString("cxPanel%1").arg(row));
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setFixedHeight(kPanelHeight);
        widgets::FormRows form(new QFormLayout(frame));
        // The reference p holds only until the next emplace_back, which may move the panels. It is
        // used within this pass of the loop and is not captured by the handlers below.
        Panel &p = m_panels.emplace_back(Panel{frame,
            form.add("Batch No.", named<QLineEdit>("cxDBTextEdit1")),
            form.add("Status", named<QComboBox>("cxStatus")),
            form.add("Blend", named<QLineEdit>("cxDBTextEdit2")), row});
        for (int i = 0; statusi.isActive() && i < statusi.recordCount(); ++i)
            p.cxStatus->addItem(statusi.value(i, "OPIS").toString(), statusi.value(i, "ID").toInt());
        // Before the stretch: with the stretch alone the count is 1 and the panel goes to 0, the
        // next one to 1, and so on in the list's order.
        m_panelLayout->insertWidget(m_panelLayout->count() - 1, frame);
        showRow(p);
        // textEdited comes from the user's typing only, so the setText calls in showRow do not
        // enable the save button.
        for (QLineEdit *e : {p.cxDBTextEdit1, p.cxDBTextEdit2})
            connect(e, &QLineEdit::textEdited, this, [this] { cxDBTextEdit1PropertiesEditValueChanged(); });
        // By position: the vector moves its panels as it grows.
        connect(p.cxDBTextEdit1, &QLineEdit::editingFinished, this, [this, row] {
            if (size_t(row) < m_panels.size())
                writeNumber(m_panels[size_t(row)]);
        });
        // activated is sent for the user's choice, not for setCurrentIndex. Filling the combo in
        // showRow therefore does not write the status back into the list.
        connect(p.cxStatus, &QComboBox::activated, this, [this, row] {
            if (size_t(row) < m_panels.size())
                writeStatus(m_panels[size_t(row)]);
        });
    }
}

// Copies the row from the list into the panel's editors. It runs when a panel is made and again
// whenever the list reports a change of that row.
void TfmPromenaStatusaBatcha::showRow(Panel &p)
{
    DataSet &ds = cdsAktivniBatchevi;
    p.cxDBTextEdit1->setText(batchNumberText(ds.value(p.row, "BROJ_BATCHA")));
    const int idx = p.cxStatus->findData(ds.value(p.row, "STATUS").toInt());
    // No status is selected (-1) when the field is NULL, and also when findData does not find the
    // id among the combo's entries.
    p.cxStatus->setCurrentIndex(ds.value(p.row, "STATUS").isNull() ? -1 : idx);
    p.cxDBTextEdit2->setText(ds.value(p.row, "OPIS_1").toString());
}

// A database error from the change is shown here and goes no further, so the callers cannot tell
// whether the value was taken.
void TfmPromenaStatusaBatcha::writeField(const Panel &p, const char *field, const Value &v)
{
    try {
        changeListedBatch(cdsAktivniBatchevi, p.row, field, v);
    } catch (const dbaccess::DbError &e) {
        interaction().error(e.text());
    }
}

// Called when the editor is left or Enter is pressed, and from btSnimiClick for the editor that
// still has the focus.
void TfmPromenaStatusaBatcha::writeNumber(const Panel &p)
{
    const std::optional<Value> v = parseBatchNumber(p.cxDBTextEdit1->text());
    // An empty result means the text is not a batch number: the user is told, and the editor goes
    // back to the number the list holds.
    if (!v) {
        interaction().error(invalidNumberText(p.cxDBTextEdit1->text()));
        p.cxDBTextEdit1->setText(batchNumberText(cdsAktivniBatchevi.value(p.row, "BROJ_BATCHA")));
        return;
    }
    writeField(p, "BROJ_BATCHA", *v);
}

void TfmPromenaStatusaBatcha::writeStatus(const Panel &p)
{
    // With nothing selected currentData is an invalid QVariant, and the status in the list stays
    // as it is.
    const QVariant id = p.cxStatus->currentData();
    if (id.isValid())
        writeField(p, "STATUS", Value(id.toInt()));
}

void TfmPromenaStatusaBatcha::cxDBTextEdit1PropertiesEditValueChanged()
{
    btSnimi->setEnabled(true);
}

void TfmPromenaStatusaBatcha::btSnimiClick()
{
    // The batches' list has no save guard: the change right is tested here.
    if (!requireRight(*this, Right::Update))
        return;
    // A number still being typed goes into the list first.
    for (const Panel &p : m_panels)
        if (p.cxDBTextEdit1->hasFocus())
            writeNumber(p);
    // A typed number that another batch of the designation has is refused at the save.
    const SaveHook unique = [this](dbaccess::Connection &c) { refuseTakenNumbers(c, cdsAktivniBatchevi); };
    if (SnimiPodatke(dspAktivniBatchevi, cdsAktivniBatchevi, unique) != 0)
        return;
    btSnimi->setEnabled(false);
    accept();
}

void TfmPromenaStatusaBatcha::cxButton1Click()
{
    reject();
}
