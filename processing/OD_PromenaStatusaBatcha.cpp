#include "OD_PromenaStatusaBatcha.h"

#include "Interaction.h"
#include "OD_DM.h"
#include "Od_funkcije.h"
#include "widgets/datagrid.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

using dataset::DataSet;
using dbaccess::Value;

namespace {
constexpr int kPanelHeight = 96;
}

TfmPromenaStatusaBatcha::TfmPromenaStatusaBatcha(QWidget *owner)
    : TfmOsnovna_prazna(owner)
{
    setObjectName("fmPromenaStatusaBatcha");
    setWindowTitle("Blend");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
        | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    cdsAktivniBatchevi.setObjectName("cdsAktivniBatchevi");
    cdsAktivniBatchevi.setConnection(&DM_OD->SC_OD);
    cdsAktivniBatchevi.setSql(
        "select o.*, b.OPIS as OPIS_1, b.BROJ_BLENDA, b.NAPOMENA, s.OPIS as OPIS_STATUSA, n.NOVO_STANJE "
        "from MG_ZG o inner join OD_BLEND b on b.ID = o.IDBLEND "
        "inner join OD_OBRADA_STATUS s on s.ID = o.STATUS "
        "left join OD_OBRADA_STATUS n on n.ID = o.STATUS "
        "where o.SIFRA_MAGACINA = :mg and o.SIFRA_DOKUMENTA = :doc and o.STATUS <> :status_zavrsen "
        "order by o.STATUS, o.ID");
    cdsAktivniBatchevi.setKeyFields("ID");
    cdsAktivniBatchevi.setTableName("MG_ZG");
    cdsAktivniBatchevi.setParam("status_zavrsen", 0);
    cdsAktivniBatchevi.setParam("mg", SifraMagacinaObrade);
    cdsAktivniBatchevi.setParam("doc", SifraDokumentaBatcha);
    watchChanges({&cdsAktivniBatchevi});

    auto *main = new QVBoxLayout(this);
    pcGlavni = new QTabWidget(this);
    pcGlavni->setObjectName("pcGlavni");
    main->addWidget(pcGlavni);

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
    cxGrid->verticalScrollBar()->setSingleStep(kPanelHeight);
    cxGrid->verticalScrollBar()->setPageStep(kVisiblePanels * kPanelHeight);
    pcGlavni->addTab(cxGrid, "     Osnovni prikaz     ");

    // The same list as a table.
    cxGridTabela = new widgets::DataGrid(&cdsAktivniBatchevi, "cxGridTabela");
    cxGridTabela->addColumn("BATCH_NO", "Batch No.");
    cxGridTabela->addColumn("OPIS_STATUSA", "Status");
    cxGridTabela->addCheckColumn("AKTIVAN", "Aktivan");
    cxGridTabela->setReadOnly(true);
    cxGridTabela->setEmptyText("<Nema podataka>");
    pcGlavni->addTab(cxGridTabela, "     Tabela     ");

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btSnimi = new QPushButton("Snimi", this);
    btSnimi->setObjectName("btSnimi");
    btSnimi->setAutoDefault(false);
    cxButton1 = new QPushButton("Zatvori", this);
    cxButton1->setObjectName("cxButton1");
    cxButton1->setAutoDefault(false);
    buttons->addWidget(btSnimi);
    buttons->addWidget(cxButton1);
    main->addLayout(buttons);
    // A fixed border: the window keeps the size its contents ask for.
    main->setSizeConstraint(QLayout::SetFixedSize);
    cxGrid->setMinimumWidth(420);
    connect(btSnimi, &QPushButton::clicked, this, [this] { btSnimiClick(); });
    connect(cxButton1, &QPushButton::clicked, this, [this] { cxButton1Click(); });

    connect(&cdsAktivniBatchevi, &DataSet::rowsReset, this, [this] { rebuildPanels(); });
    connect(&cdsAktivniBatchevi, &DataSet::rowChanged, this, [this](int row) {
        for (Panel &p : m_panels)
            if (p.row == row)
                showRow(p);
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

void TfmPromenaStatusaBatcha::rebuildPanels()
{
    // Deferred: a panel's own editor may be the one whose signal led here.
    for (Panel &p : m_panels) {
        p.frame->hide();
        p.frame->deleteLater();
    }
    m_panels.clear();
    if (!cdsAktivniBatchevi.isActive())
        return;
    DataSet &statusi = DM_OD->cdsStatusBatcha;
    for (int row = 0; row < cdsAktivniBatchevi.recordCount(); ++row) {
        Panel p;
        p.row = row;
        auto *frame = new QFrame(m_panelHost);
        frame->setObjectName(QString("cxPanel%1").arg(row));
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setFixedHeight(kPanelHeight);
        auto *form = new QFormLayout(frame);
        p.frame = frame;
        p.cxDBTextEdit1 = new QLineEdit(frame);
        p.cxDBTextEdit1->setObjectName("cxDBTextEdit1");
        p.cxStatus = new QComboBox(frame);
        p.cxStatus->setObjectName("cxStatus");
        for (int i = 0; statusi.isActive() && i < statusi.recordCount(); ++i)
            p.cxStatus->addItem(statusi.value(i, "OPIS").toString(), statusi.value(i, "ID").toInt());
        p.cxDBTextEdit2 = new QLineEdit(frame);
        p.cxDBTextEdit2->setObjectName("cxDBTextEdit2");
        form->addRow("Batch No.", p.cxDBTextEdit1);
        form->addRow("Status", p.cxStatus);
        form->addRow("Blend", p.cxDBTextEdit2);
        m_panelLayout->insertWidget(m_panelLayout->count() - 1, frame);
        m_panels.push_back(p);
        showRow(m_panels.back());
        const Panel &bound = m_panels.back();
        connect(bound.cxDBTextEdit1, &QLineEdit::textEdited, this,
            [this] { cxDBTextEdit1PropertiesEditValueChanged(); });
        connect(bound.cxDBTextEdit2, &QLineEdit::textEdited, this,
            [this] { cxDBTextEdit1PropertiesEditValueChanged(); });
        connect(bound.cxDBTextEdit1, &QLineEdit::editingFinished, this, [this, row] {
            if (size_t(row) < m_panels.size())
                writeNumber(m_panels[size_t(row)]);
        });
        connect(bound.cxStatus, &QComboBox::activated, this, [this, row] {
            if (size_t(row) < m_panels.size())
                writeStatus(m_panels[size_t(row)]);
        });
    }
}

void TfmPromenaStatusaBatcha::showRow(Panel &p)
{
    DataSet &ds = cdsAktivniBatchevi;
    const Value broj = ds.value(p.row, "BROJ_BATCHA");
    p.cxDBTextEdit1->setText(broj.isNull() ? QString() : QString::number(broj.toInt()));
    const int idx = p.cxStatus->findData(ds.value(p.row, "STATUS").toInt());
    p.cxStatus->setCurrentIndex(ds.value(p.row, "STATUS").isNull() ? -1 : idx);
    p.cxDBTextEdit2->setText(ds.value(p.row, "OPIS_1").toString());
}

void TfmPromenaStatusaBatcha::writeNumber(const Panel &p)
{
    DataSet &ds = cdsAktivniBatchevi;
    const QString t = p.cxDBTextEdit1->text().trimmed();
    const Value cur = ds.value(p.row, "BROJ_BATCHA");
    bool ok = true;
    const int n = t.toInt(&ok);
    if (!t.isEmpty() && !ok) {
        interaction().error(QString("Neispravan broj: %1").arg(t));
        p.cxDBTextEdit1->setText(cur.isNull() ? QString() : QString::number(cur.toInt()));
        return;
    }
    const Value v = t.isEmpty() ? Value() : Value(n);
    if (v == cur)
        return;
    try {
        ds.moveTo(p.row);
        ds.edit();
        ds.field("BROJ_BATCHA").setValue(v);
        ds.post();
    } catch (const dbaccess::DbError &e) {
        interaction().error(e.text());
    }
}

void TfmPromenaStatusaBatcha::writeStatus(const Panel &p)
{
    DataSet &ds = cdsAktivniBatchevi;
    const QVariant id = p.cxStatus->currentData();
    if (!id.isValid() || ds.value(p.row, "STATUS") == Value(id.toInt()))
        return;
    try {
        ds.moveTo(p.row);
        ds.edit();
        ds.field("STATUS").setValue(id.toInt());
        ds.post();
    } catch (const dbaccess::DbError &e) {
        interaction().error(e.text());
    }
}

void TfmPromenaStatusaBatcha::cxDBTextEdit1PropertiesEditValueChanged()
{
    btSnimi->setEnabled(true);
}

void TfmPromenaStatusaBatcha::btSnimiClick()
{
    // A number still being typed goes into the list first.
    for (const Panel &p : m_panels)
        if (p.cxDBTextEdit1->hasFocus())
            writeNumber(p);
    if (SnimiPodatke(dspAktivniBatchevi, cdsAktivniBatchevi) != 0)
        return;
    btSnimi->setEnabled(false);
    accept();
}

void TfmPromenaStatusaBatcha::cxButton1Click()
{
    reject();
}
