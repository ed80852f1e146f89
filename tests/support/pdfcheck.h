#pragma once
// Reading printed output back: the barcodes zbarimg finds on a PDF's first page (rendered at 300 dpi,
// sorted), the PDF's text (pdftotext), and a printer system whose every print becomes the next PDF file
// of a folder and that counts the print dialogs it was asked for.
#include "reports/report.h"

#include <QDir>
#include <QPrinter>
#include <QProcess>
#include <QStringList>

namespace testsupport {

inline QStringList decodeBarcodes(const QString &pdf)
{
    QProcess p;
    p.start("pdftoppm", {"-r", "300", "-png", "-singlefile", "-f", "1", "-l", "1", pdf, pdf + "-p1"});
    p.waitForFinished(60000);
    QProcess z;
    z.start("zbarimg", {"--raw", "-q", pdf + "-p1.png"});
    z.waitForFinished(60000);
    QStringList codes = QString::fromUtf8(z.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    codes.sort();
    return codes;
}

inline QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start("pdftotext", {pdf, "-"});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class PdfPrinters : public reports::PrinterSystem
{
public:
    PdfPrinters(const QString &dir, const QString &name, const QString &filePrefix)
        : m_dir(dir), m_name(name), m_prefix(filePrefix)
    {
        reports::setPrinterSystem(this);
    }
    ~PdfPrinters() override { reports::setPrinterSystem(nullptr); }
    PdfPrinters(const PdfPrinters &) = delete;
    PdfPrinters &operator=(const PdfPrinters &) = delete;
    QStringList printerNames() const override { return {m_name}; }
    QString defaultPrinterName() const override { return m_name; }
    void select(QPrinter &printer, const QString &) override
    {
        files << QDir(m_dir).filePath(QString("%1-%2.pdf").arg(m_prefix).arg(files.size() + 1));
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(files.last());
    }
    bool askPrinter(QPrinter &, QWidget *) override
    {
        ++dialogs;
        return true;
    }
    QStringList files;
    int dialogs = 0;

private:
    QString m_dir, m_name, m_prefix;
};

} // namespace testsupport
