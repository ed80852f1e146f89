// The reports' windows, the only widget code of the engine: the preview window with its page and
// zoom buttons, the printer dialog, and the window a print dialog opens over.
#include "report_p.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>
#include <QVBoxLayout>

namespace reports {

using namespace detail;

namespace {

Report::Hook &previewHook()
{
    static Report::Hook hook;
    return hook;
}

Report::FileNameHandler &pdfFileNameHandler()
{
    static Report::FileNameHandler handler;
    return handler;
}

} // namespace

void Report::setPdfFileNameHandler(FileNameHandler handler)
{
    pdfFileNameHandler() = std::move(handler);
}

bool Report::savePdfAs(const QString &title, QString *error)
{
    if (error)
        error->clear();
    QString file;
    if (pdfFileNameHandler()) {
        file = pdfFileNameHandler()(title);
    } else {
        QFileDialog dlg(detail::activeWindow(), title, QString(), QStringLiteral("PDF (*.pdf)"));
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix(QStringLiteral("pdf"));
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            file = dlg.selectedFiles().first();
    }
    if (file.isEmpty())
        return false;
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".pdf");
    return exportPdf(file, error);
}

QWidget *detail::activeWindow()
{
    return QApplication::activeWindow();
}

bool PrinterSystem::askPrinter(QPrinter &printer, QWidget *parent)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

// The preview window: the prepared pages, page and zoom buttons, and a Print button that prints the
// way the report asks (its printer, its copies, the dialog only when the report wants one).
class PreviewDialog : public QDialog
{
public:
    PreviewDialog(Report &report, QWidget *parent)
        : QDialog(parent), m_report(report), m_printer(QPrinter::HighResolution)
    {
        setObjectName(QStringLiteral("reportPreview"));
        setWindowTitle(QFileInfo(report.fileName()).fileName());
        m_printer.setDocName(QFileInfo(report.fileName()).completeBaseName());
        if (!report.preparedPages().empty())
            m_printer.setPageLayout(printerLayoutFor(report.preparedPages().front()));
        m_view = new QPrintPreviewWidget(&m_printer, this);
        m_view->setObjectName(QStringLiteral("previewPages"));
        QObject::connect(m_view, &QPrintPreviewWidget::paintRequested, this,
                         [this](QPrinter *pr) { paintOnPrinter(m_report, pr); });
        auto *bar = new QToolBar(this);
        const auto add = [&](const char *name, const QString &text, const QKeySequence &key,
                             auto slot) {
            QAction *a = bar->addAction(text);
            a->setObjectName(QLatin1String(name));
            if (!key.isEmpty())
                a->setShortcut(key);
            QObject::connect(a, &QAction::triggered, this, slot);
            return a;
        };
        add("actPrint", QStringLiteral("Štampaj"), QKeySequence::Print, [this] { printReport(); });
        add("actSavePdf", QStringLiteral("Snimi kao PDF"), QKeySequence::Save,
            [this] { savePdf(QStringLiteral("Snimi kao PDF")); });
        bar->addSeparator();
        add("actFirst", QStringLiteral("Prva"), QKeySequence(Qt::Key_Home),
            [this] { m_view->setCurrentPage(1); });
        add("actPrevious", QStringLiteral("Prethodna"), QKeySequence(Qt::Key_PageUp),
            [this] { m_view->setCurrentPage(m_view->currentPage() - 1); });
        add("actNext", QStringLiteral("Sledeća"), QKeySequence(Qt::Key_PageDown),
            [this] { m_view->setCurrentPage(m_view->currentPage() + 1); });
        add("actLast", QStringLiteral("Poslednja"), QKeySequence(Qt::Key_End),
            [this] { m_view->setCurrentPage(m_view->pageCount()); });
        bar->addSeparator();
        add("actZoomIn", QStringLiteral("Uvećaj"), QKeySequence::ZoomIn, [this] { m_view->zoomIn(); });
        add("actZoomOut", QStringLiteral("Umanji"), QKeySequence::ZoomOut, [this] { m_view->zoomOut(); });
        add("actFitWidth", QStringLiteral("Širina strane"), QKeySequence(),
            [this] { m_view->fitToWidth(); });
        add("actFitPage", QStringLiteral("Cela strana"), QKeySequence(), [this] { m_view->fitInView(); });
        bar->addSeparator();
        add("actClose", QStringLiteral("Zatvori"), QKeySequence(), [this] { reject(); });
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(bar);
        layout->addWidget(m_view, 1);
        resize(900, 700);
    }

private:
    // A print that worked closes the preview; one that failed says why and leaves it open.
    void printReport()
    {
        QString err;
        if (m_report.printPrepared(this, &err)) {
            accept();
            return;
        }
        if (!m_report.showPrintDialog() || err != QLatin1String("Štampa je otkazana"))
            m_report.warnUser(QStringLiteral("Štampa nije uspela: %1").arg(err));
        // Without a printer the report can still leave the workstation: as a PDF file, which
        // closes the preview the way a print does.
        if (err == kNoPrinterInstalled && savePdf(kNoPrinterInstalled + QStringLiteral(": snimi izveštaj kao PDF")))
            accept();
    }

    // True when the file was written; a file that could not be written is said.
    bool savePdf(const QString &title)
    {
        QString err;
        if (m_report.savePdfAs(title, &err))
            return true;
        if (!err.isEmpty())
            m_report.warnUser(QStringLiteral("PDF nije snimljen: %1").arg(err));
        return false;
    }

    Report &m_report;
    QPrinter m_printer;
    QPrintPreviewWidget *m_view = nullptr;
};

void Report::showPreview(QWidget *parent)
{
    if (!m_preparedValid && !prepare())
        return;
    if (previewHook()) {
        previewHook()(*this);
        return;
    }
    PreviewDialog dialog(*this, parent);
    dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    dialog.exec();
    // The keyboard goes back to the window the preview came from: without a window manager nobody
    // else gives it back, and the operator's next keys would go nowhere.
    if (parent && parent->window()->isVisible())
        parent->window()->activateWindow();
}

void Report::setPreviewHook(Hook hook)
{
    previewHook() = std::move(hook);
}

} // namespace reports
