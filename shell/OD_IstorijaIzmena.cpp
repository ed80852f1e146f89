/*
 * Shows the recorded changes of the database, filtered by period, worker, table and key, and
 * prints or exports them. The filter controls hold the state: cxPregledClick() reads them all,
 * builds the SQL through the history functions and reopens cdsIstorija, which feeds the grid and
 * the report. openFor() opens the screen on one row by leaving its key in pendingRow, which
 * FormCreate() picks up; otherwise the screen starts on the current month.
 */
#include "OD_IstorijaIzmena.h"

#include "GridMenu.h"
#include "HistoryRules.h"
#include "Interaction.h"
#include "OD_DM.h"
#include "OD_glavna.h"
#include "PeriodFilter.h"
#include "PrintReport.h"
#include "ScreenCatalog.h"
#include "ScreenScaffold.h"
#include "reports/datasetsource.h"
#include "widgets/datagrid.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace {

// The row openFor() asked for, taken by the next screen's creation handler.
std::optional<history::RowKey> pendingRow;

// These entries must stay first in their boxes: index 0 is what the code takes as "no filter",
// whatever the text says.
const char *const kAllWorkers = "<Svi>";
const char *const kAllTables = "<Sve>";

} // namespace

// DM_OD must already exist, since the list is bound to its connection here. No data is read until
// FormCreate().
TfrmIstorijaIzmena::TfrmIstorijaIzmena(QWidget *owner)
    : TfmOsnovna_prazna(owner)
{
    setObjectName("frmIstorijaIzmena");
    setWindowTitle("Istorija izmena");
    cdsIstorija.setObjectName("cdsIstorija");
    cdsIstorija.setConnection(&DM_OD->SC_OD);

    ScreenScaffold ui(this);
    auto *main = new QVBoxLayout(this);
    // The dates handed to the callback are ignored because cxPregledClick() reads the period
    // itself, which lets the other filters call it too.
    period = ui.periodFilter(main, {"cxOdDatuma", "cxDoDatuma", "cxPregled"},
                             [this](const QDate &, const QDate &) { cxPregledClick(); });
    cxOdDatuma = period->odEditor();
    cxDoDatuma = period->doEditor();
    cxPregled = period->pregled();
    ui.addButtons(period, {
        {&btStampaj, "btStampaj", "Štampaj (F4)", Qt::Key_F4, [this] { btStampajClick(); }},
        {&btIzlaz, "btIzlaz", "Izlaz (Esc)", Qt::Key_Escape, [this] { close(); }},
    });

    // Who, what and which row: each left at its first entry asks for all.
    auto *filters = new QHBoxLayout;
    auto addCaptioned = [&](QWidget *w, const char *name, const QString &caption) {
        w->setObjectName(name);
        auto *l = new QLabel(caption, this);
        l->setObjectName(QString::fromLatin1(name) + "Label");
        l->setBuddy(w);
        filters->addWidget(l);
        filters->addWidget(w);
    };
    cxKorisnik = new QComboBox(this);
    addCaptioned(cxKorisnik, "cxKorisnik", "Korisnik");
    cxTabela = new QComboBox(this);
    cxTabela->addItem(kAllTables);
    for (const QString &t : history::auditedTables())
        cxTabela->addItem(t);
    addCaptioned(cxTabela, "cxTabela", "Tabela");
    cxKljuc = new QLineEdit(this);
    cxKljuc->setMaxLength(100);
    addCaptioned(cxKljuc, "cxKljuc", "Ključ");
    filters->addStretch(1);
    main->addLayout(filters);

    cxGrid1 = new widgets::DataGrid(&cdsIstorija, "cxGrid1", this);
    cxGrid1->addColumn("VREME", "Vreme");
    cxGrid1->addColumn("RADNIK", "Korisnik");
    cxGrid1->addColumn("RADNA_STANICA", "Radna stanica");
    cxGrid1->addColumn("TABELA", "Tabela");
    cxGrid1->addColumn("KLJUC", "Ključ");
    cxGrid1->addColumn("AKCIJA_OPIS", "Akcija");
    cxGrid1->addColumn("POLJE", "Polje");
    cxGrid1->addColumn("STARA_VREDNOST", "Stara vrednost");
    cxGrid1->addColumn("NOVA_VREDNOST", "Nova vrednost");
    cxGrid1->setColumnFormat("VREME", "dd.mm.yyyy hh:nn:ss");
    cxGrid1->setReadOnly(true);
    cxGrid1->setEmptyText("<Nema podataka>");
    cxGrid1->setFooterText("VREME", "Izmena:");
    cxGrid1->addFooterSummary("POLJE", widgets::SummaryKind::Count);
    main->addWidget(cxGrid1, 1);

    using exporting::Format;
    pmGrid = new GridMenu(this, "pmGrid", {
        PopupItem::subMenu("Export1", "Export", {
            PopupItem::exportAs("Excel1", "Excel", Format::Xlsx),
            PopupItem::exportAs("Html1", "HTML", Format::Html),
            PopupItem::exportAs("XT1", "TXT", Format::Txt),
        }),
    });
    pmGrid->attach(cxGrid1);

    ui.enterOrder({cxKorisnik, cxTabela, {cxKljuc, [this] { cxPregledClick(); }}});
}

TfrmIstorijaIzmena::~TfrmIstorijaIzmena() = default;

// Each entry carries SIFRA_RADNIKA as its data, with 0 for all workers, so two workers of the same
// name remain distinct filters. Clearing first keeps a refill from doubling the entries.
void TfrmIstorijaIzmena::fillWorkers()
{
    cxKorisnik->clear();
    cxKorisnik->addItem(kAllWorkers, 0);
    dbaccess::Query q(DM_OD->SC_OD, "select SIFRA_RADNIKA, RADNIK from TBLRADNICI order by RADNIK");
    q.open();
    while (q.next())
        cxKorisnik->addItem(q.value(1).toString().trimmed(), q.value(0).toInt());
}

// The workers are filled in first, because both paths below end in cxPregledClick(), which reads
// the chosen worker's number.
void TfrmIstorijaIzmena::FormCreate()
{
    fillWorkers();
    if (pendingRow) {
        const history::RowKey row = *pendingRow;
        // Taken once: the request is copied and cleared before the queries run, so no later screen
        // starts on the same row.
        pendingRow.reset();
        showRow(row.table, row.key);
        return;
    }
    period->setMonthOf(QDate::currentDate());
    cxPregledClick();
}

void TfrmIstorijaIzmena::showRow(const QString &table, const QString &key)
{
    cxKorisnik->setCurrentIndex(0);
    // findText() gives -1 for a table that is not in the box; the filter then falls back to all
    // tables and the key alone narrows the list.
    const int t = cxTabela->findText(table.trimmed().toUpper());
    cxTabela->setCurrentIndex(t < 0 ? 0 : t);
    cxKljuc->setText(key);
    // From the row's first change on.
    dbaccess::Query q(DM_OD->SC_OD, "select min(VREME) from VESK_ISTORIJA where TABELA = :tabela and KLJUC = :kljuc");
    q.setParam("tabela", table.trimmed().toUpper());
    q.setParam("kljuc", key.trimmed());
    q.open();
    // min() returns a row even when nothing was recorded, with a null value, hence both tests. A
    // row first changed ten days ago gives a period from that day to today; one without changes
    // gives today only.
    const QDate first = q.next() && !q.value(0).isNull() ? q.value(0).toDateTime().date() : QDate::currentDate();
    q.close();
    period->setPeriod(first, QDate::currentDate());
    cxPregledClick();
}

// Rebuilds the query from the controls each time, since the SQL text depends on the filter.
void TfrmIstorijaIzmena::cxPregledClick()
{
    history::Filter f;
    f.od = period->od();
    f.doDatuma = period->doDatuma();
    f.sifraRadnika = cxKorisnik->currentData().toInt();
    f.table = cxTabela->currentIndex() > 0 ? cxTabela->currentText() : QString();
    f.key = cxKljuc->text().trimmed();
    cdsIstorija.close();
    cdsIstorija.setSql(history::listSql(f));
    // Parameters of the previous filter are removed, as the new text may not contain them, for
    // example after the worker was set back to all.
    cdsIstorija.params().clear();
    for (const history::Param &p : history::params(DM_OD->SC_OD, f))
        cdsIstorija.setParam(p.name, p.value);
    cdsIstorija.open();
}

// Prints the rows already loaded in cdsIstorija without querying again; before the first search
// there is nothing to print.
void TfrmIstorijaIzmena::btStampajClick()
{
    if (!cdsIstorija.isActive())
        return;
    PrintJob job{"IstorijaIzmena.fr3", "StampaVesk", {{"frxDBIstorija", reports::DataSetSource::of(&cdsIstorija)}}};
    QStringList what{QStringLiteral("Period: %1 - %2").arg(period->od().toString("dd.MM.yyyy"),
                                                           period->doDatuma().toString("dd.MM.yyyy"))};
    // The period is always named, the other filters only when they narrow the list: "Tabela:
    // MG_ZG" and "Ključ: 15" are added to it, separated by three blanks.
    if (cxKorisnik->currentIndex() > 0)
        what << "Korisnik: " + cxKorisnik->currentText();
    if (cxTabela->currentIndex() > 0)
        what << "Tabela: " + cxTabela->currentText();
    if (!cxKljuc->text().trimmed().isEmpty())
        what << "Ključ: " + cxKljuc->text().trimmed();
    job.texts.insert("MemoFilter", what.join("   "));
    printReport(job, this);
}

void TfrmIstorijaIzmena::openFor(const QString &table, const QString &key)
{
    const ScreenDeclaration *d = findScreen(TfrmIstorijaIzmena::staticMetaObject.className());
    // Set before the screen is made, because FormCreate() reads it while the screen is being
    // opened.
    pendingRow = history::RowKey{table, key};
    if (fmGlavna && d) {
        // As the menu opens it: the right is tested first.
        fmGlavna->runEntry(*d);
    } else {
        // Without the main window or a declaration the screen is shown directly and frees itself
        // when closed.
        auto *f = createForm<TfrmIstorijaIzmena>(fmGlavna ? screenOwner(fmGlavna) : nullptr);
        f->setAttribute(Qt::WA_DeleteOnClose);
        f->show();
    }
    // If the screen was not opened, for instance because the right was missing, the request is
    // still there; left in place, it would steer the next screen opened from the menu.
    pendingRow.reset();
}
