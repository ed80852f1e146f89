/*
 * Takes a PrintJob through loading, filling, preparing and output, in that order, and returns
 * false at the first step that fails. Failures to load or prepare are written to the support log
 * as well as told to the user, except that a job may keep a missing template silent.
 */
#include "PrintReport.h"

#include "Interaction.h"
#include "Od_funkcije.h"
#include "dbaccess/supportlog.h"
#include "reports/report.h"

bool printReport(const PrintJob &job, QWidget *parent)
{
    // Saving as PDF asks for the file through the dialog door, like every other file question.
    reports::Report::setPdfFileNameHandler(
        [](const QString &title) { return interaction().saveFileName(title, "PDF (*.pdf)", "pdf"); });
    const QString path = templatePath(job.folder, job.file);
    reports::Report report;
    if (!report.load(path)) {
        // Logged before whenMissing is looked at, so a silent job still leaves a trace of the path
        // that was tried.
        supportlog::write(supportlog::kPrintFailed, job.file + ": ne postoji fajl " + path);
        if (job.whenMissing == PrintJob::WhenMissing::Said)
            interaction().information(job.missingText.isEmpty() ? "Ne postoji fajl!! " + path : job.missingText);
        return false;
    }
    // A name the template does not have is skipped here and in the texts below, without an error.
    for (auto it = job.visible.begin(); it != job.visible.end(); ++it)
        if (reports::ReportObject *o = report.findObject(it.key()))
            o->setVisible(it.value());
    for (auto it = job.texts.begin(); it != job.texts.end(); ++it)
        if (reports::ReportObject *o = report.findObject(it.key()))
            o->setText(it.value());
    for (const auto &[name, source] : job.data)
        report.bind(name, source);
    report.setShowPrintDialog(job.printDialog);
    if (job.copies > 0)
        report.setCopies(job.copies);
    // Runs after the job's own texts, data and copies, so it can override them, and before
    // prepare, so the layout takes in what it changes.
    if (job.setUp)
        job.setUp(report);
    QString err;
    if (!report.prepare(&err)) {
        supportlog::write(supportlog::kPrintFailed, job.file + ": " + err);
        interaction().information("Greska!! " + err);
        return false;
    }
    if (job.prepared)
        job.prepared(report);
    if (job.output == PrintJob::Output::Printer) {
        if (!report.print(&err, parent)) {
            // print can fail with no reason given; then nothing is logged or shown and the caller
            // just gets false.
            if (!err.isEmpty())
                supportlog::write(supportlog::kPrintFailed, job.file + ": " + err);
            if (err == reports::kNoPrinterInstalled) {
                // Without a printer the user may keep the report as a PDF file instead.
                if (!interaction().question({}, QStringLiteral("Štampa nije uspela: %1.\n\n"
                                                               "Snimiti izveštaj kao PDF?").arg(err)))
                    return false;
                QString pdfError;
                // A saved PDF counts as success, so the caller gets true although nothing went to
                // the printer. A failed save with an empty pdfError ends without a message.
                if (report.savePdfAs(QStringLiteral("Snimi kao PDF"), &pdfError))
                    return true;
                if (!pdfError.isEmpty())
                    interaction().error(QStringLiteral("PDF nije snimljen: %1").arg(pdfError));
                return false;
            }
            if (!err.isEmpty())
                interaction().error(err);
            return false;
        }
        return true;
    }
    report.showPreview(parent);
    return true;
}
