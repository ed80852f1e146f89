#include "PrintReport.h"

#include "Interaction.h"
#include "Od_funkcije.h"
#include "reports/report.h"

bool printReport(const PrintJob &job, QWidget *parent)
{
    const QString path = templatePath(job.folder, job.file);
    reports::Report report;
    if (!report.load(path)) {
        if (job.whenMissing == PrintJob::WhenMissing::Said)
            interaction().information(job.missingText.isEmpty() ? "Ne postoji fajl!! " + path : job.missingText);
        return false;
    }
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
    if (job.setUp)
        job.setUp(report);
    QString err;
    if (!report.prepare(&err)) {
        interaction().information("Greska!! " + err);
        return false;
    }
    if (job.prepared)
        job.prepared(report);
    if (job.output == PrintJob::Output::Printer) {
        if (!report.print(&err, parent)) {
            if (!err.isEmpty())
                interaction().error(err);
            return false;
        }
        return true;
    }
    report.showPreview(parent);
    return true;
}
