/*
 * Turns one entered number into a tree of linked records, then offers the same result as an Excel
 * export and a printed report. Enter in the number box runs the trace; showResult keeps the result
 * in m_result, draws the nodes recursively and refills the hidden export list. The export reads
 * that hidden list through its own grid, while the report is built from m_result at print time.
 * Both buttons start disabled and follow whether the last trace found something, so a number
 * without a match clears the tree and switches them off.
 */
#include "OD_Sledljivost.h"

#include "Interaction.h"
#include "OD_DM.h"
#include "PrintReport.h"
#include "Session.h"
#include "ScreenScaffold.h"
#include "reports/datasource.h"
#include "widgets/datagrid.h"
#include "widgets/format.h"

#include <QApplication>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using dataset::DataSet;

namespace {
// The tree, the hidden export grid and the printed cells share these two formats, so a weight or a
// count reads alike in each.
const QString kKg = QStringLiteral("###,###,##0.00");
const QString kKomada = QStringLiteral("###,###,##0");

// The columns of the tree and of its export.
enum Column { ColOpis, ColKomada, ColTezina, ColNapomena };

// A printed line: the levels below the root shown by a dash and its indent.
QString printedText(const trace::FlatRow &r)
{
    // Works on a copy, so the row's own text keeps its brackets. A root prints bare, level 1 gets
    // "- " with no indent, and level 3 gets (3 - 1) * 3 = 6 spaces before the dash. The spaces are
    // non-breaking ones (0x00A0).
    QString t = r.text;
    // Square brackets would be read as an expression of the template.
    t.replace('[', '(').replace(']', ')');
    return r.level == 0 ? t : QString((r.level - 1) * 3, QChar(0x00A0)) + QStringLiteral("- ") + t;
}
} // namespace

TfmSledljivost::TfmSledljivost(QWidget *owner)
    : TfmOsnovna_prazna(owner)
{
    setObjectName("fmSledljivost");
    setWindowTitle("Sledljivost");
    m_rules = std::make_unique<trace::TraceRules>(DM_OD->SC_OD);

    ScreenScaffold ui(this);
    auto *main = new QVBoxLayout(this);
    auto *strip = new QHBoxLayout;
    auto *label = new QLabel("Broj (kutija, batch, bala, kooperant)", this);
    cxBroj = new QLineEdit(this);
    cxBroj->setObjectName("cxBroj");
    QFont big = cxBroj->font();
    big.setPointSize(big.pointSize() + 4);
    cxBroj->setFont(big);
    label->setBuddy(cxBroj);
    strip->addWidget(label);
    strip->addWidget(cxBroj, 1);
    main->addLayout(strip);
    ui.buttonRow(main, {
        {&btExcel, "btExcel", "Export u excel", {}, [this] { btExcelClick(); }, ScreenButton::Disabled},
        {&btStampa, "btStampa", "Štampaj (F4)", Qt::Key_F4, [this] { btStampaClick(); },
         ScreenButton::Disabled},
        {&btIzlaz, "btIzlaz", "Izlaz (Esc)", Qt::Key_Escape, [this] { close(); }},
    });

    cxStablo = new QTreeWidget(this);
    cxStablo->setObjectName("cxStablo");
    cxStablo->setColumnCount(4);
    cxStablo->setHeaderLabels({trace::kColumnOpis, trace::kColumnKomada, trace::kColumnTezina,
                               trace::kColumnNapomena});
    cxStablo->setAlternatingRowColors(true);
    cxStablo->setUniformRowHeights(true);
    // The description column takes the spare width. The last section must not stretch as well, or
    // the note column would compete for it.
    cxStablo->header()->setSectionResizeMode(ColOpis, QHeaderView::Stretch);
    cxStablo->header()->setStretchLastSection(false);
    main->addWidget(cxStablo, 1);

    // The export's list: never shown, written by the grid export like every other list.
    cdsIzvoz.setObjectName("cdsIzvoz");
    // Field names here must match those used by the grid columns below and by fillExportRows,
    // which looks them up by name.
    cdsIzvoz.addDataField("OPIS", dbaccess::Type::Text, 1000);
    cdsIzvoz.addDataField("KOMADA", dbaccess::Type::Integer);
    cdsIzvoz.addDataField("TEZINA", dbaccess::Type::Double);
    cdsIzvoz.addDataField("NAPOMENA", dbaccess::Type::Text, 100);
    cdsIzvoz.createDataSet();
    cxIzvoz = new widgets::DataGrid(&cdsIzvoz, "cxIzvoz", this);
    cxIzvoz->addColumn("OPIS", trace::kColumnOpis);
    cxIzvoz->addColumn("KOMADA", trace::kColumnKomada);
    cxIzvoz->addColumn("TEZINA", trace::kColumnTezina);
    cxIzvoz->addColumn("NAPOMENA", trace::kColumnNapomena);
    cxIzvoz->setColumnFormat("KOMADA", kKomada);
    cxIzvoz->setColumnFormat("TEZINA", kKg);
    cxIzvoz->setReadOnly(true);
    cxIzvoz->setWindowTitle("Sledljivost");
    cxIzvoz->hide();

    ui.enterOrder({{cxBroj, [this] { cxBrojKeyPress(); }}});
}

TfmSledljivost::~TfmSledljivost() = default;

void TfmSledljivost::FormCreate()
{
    cxBroj->setFocus(Qt::OtherFocusReason);
}

// Runs one trace from the box. Blank input returns early and an exception ends in a message; in
// both cases the previous tree, export rows and button states stay as they were. A completed trace
// replaces them even when it found nothing.
void TfmSledljivost::cxBrojKeyPress()
{
    const QString number = cxBroj->text().trimmed();
    if (number.isEmpty())
        return;
    trace::TraceResult r;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        r = m_rules->trace(number);
        QApplication::restoreOverrideCursor();
    } catch (const std::exception &e) {
        // The cursor goes back before the message opens, so the dialog is not shown under an
        // hourglass. The normal path restores it inside the try, so each override is undone once.
        QApplication::restoreOverrideCursor();
        interaction().error(dbaccess::errorText(e));
        return;
    }
    showResult(r);
    if (!r.found())
        interaction().popup(trace::notFoundText(number), kRefusalColour);
    // The whole number is left selected, so the next scan or typed number replaces it instead of
    // being added to its end.
    cxBroj->selectAll();
    cxBroj->setFocus(Qt::OtherFocusReason);
}

void TfmSledljivost::showResult(const trace::TraceResult &r)
{
    // Stored before fillExportRows runs, because that method reads m_result and not the parameter.
    m_result = r;
    cxStablo->clear();
    for (const trace::Node &root : r.roots)
        addItem(nullptr, root);
    // The roots and their first level open; the rest on demand.
    for (int i = 0; i < cxStablo->topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = cxStablo->topLevelItem(i);
        top->setExpanded(true);
        // A first-level item opens only with 20 children or fewer: one with 20 is shown open, one
        // with 21 stays closed until the user expands it.
        for (int c = 0; c < top->childCount(); ++c)
            top->child(c)->setExpanded(top->child(c)->childCount() <= 20);
    }
    // Widths are measured after the expansion, so the rows just opened can count towards them.
    cxStablo->resizeColumnToContents(ColKomada);
    cxStablo->resizeColumnToContents(ColTezina);
    cxStablo->resizeColumnToContents(ColNapomena);
    fillExportRows();
    btExcel->setEnabled(r.found());
    btStampa->setEnabled(r.found());
}

// Adds a node and then its children, depth first. A null parent makes a top-level item. A negative
// count or a missing weight leaves its cell blank, whereas a count of 0 is shown as a number.
void TfmSledljivost::addItem(QTreeWidgetItem *parent, const trace::Node &n)
{
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(cxStablo);
    item->setText(ColOpis, n.text);
    if (n.count >= 0)
        item->setText(ColKomada, widgets::formatNumber(n.count, kKomada));
    if (n.hasWeight)
        item->setText(ColTezina, widgets::formatNumber(n.weight, kKg));
    item->setTextAlignment(ColKomada, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(ColTezina, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(ColNapomena, n.note);
    if (n.deleted || n.reclassified) {
        // The same pale pink the screens use for what needs a second look.
        for (int c = 0; c < 4; ++c)
            item->setBackground(c, kRefusalColour);
    }
    // Section headings and roots are bold; a root is recognised by its null parent, whatever its
    // kind.
    if (n.kind == trace::NodeKind::Section || !parent) {
        QFont f = item->font(ColOpis);
        f.setBold(true);
        item->setFont(ColOpis, f);
    }
    for (const trace::Node &c : n.children)
        addItem(item, c);
}

// Rebuilds the export list from the flattened tree, starting from an empty data set so no rows of
// the previous number remain. Count and weight are set only when present, so an absent value stays
// unset and is not exported as zero.
void TfmSledljivost::fillExportRows()
{
    cdsIzvoz.close();
    cdsIzvoz.createDataSet();
    cdsIzvoz.disableControls();
    for (const trace::FlatRow &r : trace::flatten(m_result)) {
        cdsIzvoz.append();
        cdsIzvoz.field("OPIS").setValue(trace::indented(r));
        if (!r.count.isNull())
            cdsIzvoz.field("KOMADA").setValue(r.count.toInt());
        if (!r.weight.isNull())
            cdsIzvoz.field("TEZINA").setValue(r.weight.toDouble());
        cdsIzvoz.field("NAPOMENA").setValue(r.note);
        cdsIzvoz.post();
    }
    cdsIzvoz.mergeChangeLog();
    cdsIzvoz.enableControls();
}

void TfmSledljivost::btExcelClick()
{
    // The button is disabled without a result, but the method is public, so the test is repeated
    // here.
    if (m_result.found())
        ExportGrid(*cxIzvoz, 0);
}

// Prints a shortened form of the tree: printedRows receives the level and line limits from the
// header. Counts and weights go to the report as already formatted text, and a missing one as an
// invalid QVariant.
void TfmSledljivost::btStampaClick()
{
    if (!m_result.found())
        return;
    auto rows = std::make_shared<reports::JsonDataSource>();
    // The order of these names is the order of the values in addRow below; change both together.
    rows->setFields({"OPIS", "KOMADA", "TEZINA", "NAPOMENA"});
    const auto printed = trace::printedRows(m_result, kSledljivostPrintLevels, kSledljivostPrintRows);
    for (const trace::FlatRow &r : printed) {
        QVariant komada, tezina;
        if (!r.count.isNull())
            komada = widgets::formatNumber(r.count.toInt(), kKomada);
        if (!r.weight.isNull())
            tezina = widgets::formatNumber(r.weight.toDouble(), kKg);
        rows->addRow({printedText(r), komada, tezina, r.note});
    }
    // The number goes into a report text too, so its square brackets are replaced just as in
    // printedText: "A[1]" prints as "A(1)".
    QString number = m_result.number;
    number.replace('[', '(').replace(']', ')');
    PrintJob job{"Sledljivost.fr3", "StampaVesk", {{"frxDBSledljivost", rows}}};
    job.texts = {{"MemoBroj", QStringLiteral("Broj: %1").arg(number)}, {"MemoNaslov", trace::reportTitle()}};
    printReport(job, this);
}
