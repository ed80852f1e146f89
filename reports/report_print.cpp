// Output of a prepared report: a PDF file, or a printer chosen by name with its copies.
#include "report_p.h"
#include "reports/files.h"

#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>

namespace reports {

using namespace detail;

namespace {

// A function-local static is built on first use, so a hook can be set early without meeting an
// unconstructed object. There is one per process, shared by all reports, and print() calls it in
// place of the printer.
Report::Hook &printHook()
{
    static Report::Hook hook;
    return hook;
}

// Returns a reference to the pointer itself, so that setPrinterSystem() can assign through it;
// null means the built-in system.
PrinterSystem *&installedPrinterSystem()
{
    static PrinterSystem *system = nullptr;
    return system;
}

QPageLayout layoutFor(const PreparedPage &page)
{
    // The page size is given as laid out (width across); the PDF page is exactly that box.
    const QPageSize size(QSizeF(page.widthMm, page.heightMm), QPageSize::Millimeter, QString(),
                         QPageSize::ExactMatch);
    // Portrait leaves the box unturned: a page 297 mm wide and 210 mm high stays 297 mm across.
    // Landscape here would swap the sides.
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

} // namespace

// A printer gets the sheet upright plus an orientation: a page laid out 297 x 210 mm becomes 210 x
// 297 with Landscape. A square page counts as portrait.
QPageLayout detail::printerLayoutFor(const PreparedPage &page)
{
    const bool landscape = page.widthMm > page.heightMm;
    const QSizeF portrait = landscape ? QSizeF(page.heightMm, page.widthMm)
                                      : QSizeF(page.widthMm, page.heightMm);
    // Without ExactMatch Qt may take a standard size that is close enough, so the printer is
    // offered a paper it knows.
    const QPageSize size(portrait, QPageSize::Millimeter);
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void detail::paintOnPrinter(const Report &r, QPrinter *printer)
{
    const auto &pages = r.preparedPages();
    if (pages.empty())
        return;
    printer->setFullPage(true);
    // The first page starts inside begin(), so its layout has to be set before it. This also
    // replaces whatever paper the print dialog left in the printer.
    printer->setPageLayout(printerLayoutFor(pages.front()));
    QPainter p;
    if (!p.begin(printer))
        return;
    for (int i = 0; i < int(pages.size()); ++i) {
        if (i > 0) {
            // A changed layout takes effect with the next page, so it must come before newPage().
            printer->setPageLayout(printerLayoutFor(pages[i]));
            printer->newPage();
        }
        r.renderPage(p, i, printer->resolution());
    }
    p.end();
}

// Written through a QSaveFile: a write that fails (a full disk) leaves no file half-written and an
// existing one as it was, and says so.
bool Report::exportPdf(const QString &fileName, QString *error)
{
    if (!m_preparedValid && !prepare(error))
        return false;
    if (m_prepared.empty()) {
        if (error)
            *error = QStringLiteral("nothing to write");
        return false;
    }
    const QString name = QDir::toNativeSeparators(fileName);
    // A report loaded from data has no file name, so there is no template file to protect.
    if (!m_fileName.isEmpty() && sameFile(fileName, m_fileName)) {
        if (error)
            *error = QStringLiteral("%1 is the template itself; it is not overwritten").arg(name);
        return false;
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(name, file.errorString());
        return false;
    }
    QPdfWriter writer(&file);
    writer.setResolution(600);
    writer.setCreator(QStringLiteral("Vesk"));
    writer.setTitle(QFileInfo(m_fileName).completeBaseName());
    // As on the printer, the first layout must be in place before the painter begins.
    writer.setPageLayout(layoutFor(m_prepared.front()));
    QPainter p;
    if (!p.begin(&writer)) {
        file.cancelWriting();
        if (error)
            *error = QStringLiteral("cannot write %1").arg(name);
        return false;
    }
    for (int i = 0; i < int(m_prepared.size()); ++i) {
        if (i > 0) {
            writer.setPageLayout(layoutFor(m_prepared[i]));
            writer.newPage();
        }
        renderPage(p, i, writer.resolution());
    }
    // the last buffered part is written by flush(): commit() alone would not see it fail
    const bool painted = p.end();
    const bool flushed = painted && file.flush() && file.error() == QFileDevice::NoError;
    // An error with Qt's placeholder text tells the user nothing, so it counts as unnamed and gets
    // the disk-full hint instead.
    const bool named = file.error() != QFileDevice::NoError
                       && file.errorString() != QLatin1String("Unknown error");
    // Taken before cancelWriting(), which puts its own error text in place of the real cause.
    const QString why = named ? file.errorString() : QStringLiteral("writing failed (is the disk full?)");
    if (!flushed)
        file.cancelWriting();
    // commit() runs only after a good flush. If it is the one that fails, the file's current error
    // is the right text; otherwise the saved one is.
    if (!flushed || !file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(name, flushed ? file.errorString() : why);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Printers and the preview window

PrinterSystem &printerSystem()
{
    static PrinterSystem real;
    return installedPrinterSystem() ? *installedPrinterSystem() : real;
}

// The pointer is kept and not owned: the object must live as long as it is installed. Null brings
// the built-in system back.
void setPrinterSystem(PrinterSystem *system)
{
    installedPrinterSystem() = system;
}

QStringList PrinterSystem::printerNames() const
{
    return QPrinterInfo::availablePrinterNames();
}

QString PrinterSystem::defaultPrinterName() const
{
    return QPrinterInfo::defaultPrinterName();
}

void PrinterSystem::select(QPrinter &printer, const QString &name)
{
    printer.setPrinterName(name);
}

void Report::setPrinterName(const QString &name)
{
    // the designer writes "Default" for the default printer
    const QString n = name.trimmed();
    // An empty name means no particular printer was asked for, so printPrepared() takes the
    // default without a warning.
    m_printerName = n.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0 ? QString() : n;
}

bool Report::printPrepared(QWidget *dialogParent, QString *error)
{
    PrinterSystem &system = printerSystem();
    const QStringList installed = system.printerNames();
    if (installed.isEmpty()) {
        if (error)
            *error = kNoPrinterInstalled;
        return false;
    }
    QString name;
    // The match ignores case but keeps the system's own spelling, which is what select() receives.
    for (const QString &p : installed)
        if (!m_printerName.isEmpty() && p.compare(m_printerName, Qt::CaseInsensitive) == 0)
            name = p;
    if (name.isEmpty()) {
        name = system.defaultPrinterName();
        if (!installed.contains(name))
            name = installed.first();   // no default set: the first one, as the dialog would offer
        // The user is told only when a named printer was replaced, not when the report left the
        // choice open.
        if (!m_printerName.isEmpty())
            warnUser(QStringLiteral("Štampač \"%1\" nije instaliran; štampa se na podrazumevanom "
                                    "štampaču \"%2\".").arg(m_printerName, name));
    }
    QPrinter printer(QPrinter::HighResolution);
    system.select(printer, name);
    printer.setCopyCount(m_copies);
    printer.setDocName(QFileInfo(m_fileName).completeBaseName());
    if (m_showPrintDialog && !system.askPrinter(printer, dialogParent)) {
        // PreviewDialog::printReport() compares against this exact text to stay quiet after a
        // cancel; change both together.
        if (error)
            *error = QStringLiteral("Štampa je otkazana");
        return false;
    }
    paintOnPrinter(*this, &printer);
    return true;
}

bool Report::print(QString *error, QWidget *dialogParent)
{
    if (!m_preparedValid && !prepare(error))
        return false;
    // The hook sees a prepared report, and its result is returned as it is; error is not filled on
    // this path.
    if (printHook())
        return printHook()(*this);
    return printPrepared(dialogParent ? dialogParent : detail::activeWindow(), error);
}

void Report::setPrintHook(Hook hook)
{
    printHook() = std::move(hook);
}

} // namespace reports
