#pragma once
// The report engine: reads a template (.fr3 subset), binds named data sources, prepares pages and puts
// them on a PDF file, a printer or the preview window.
//
//   reports::Report r;
//   if (!r.load(path, &err)) ...;          // missing or malformed template: the caller decides
//   r.bind("frxDBObradaStampa", source);
//   if (auto *o = r.findObject("BarCode1")) o->setVisible(false);
//   r.setCopies(2); r.setShowPrintDialog(false);
//   r.prepare(); r.showPreview(parent);    // or exportPdf(file) / print()
//
// Printing goes to the template's printer (PrintOptions.Printer) when it is installed, else to the
// default printer with a warning; the print dialog opens only when the report asks for it, from
// print() and from the preview's Print button alike.

#include "dataset/progress.h"
#include "reports/datasource.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPrinter;
class QWidget;

namespace reports {

// The printers that print() and the preview's Print button see. The real one asks CUPS through
// QPrinterInfo and shows QPrintDialog; tests install one that names its own printers, records what
// was chosen and writes PDF files.
// Why a print could not go out on a workstation without any printer.
inline const QString kNoPrinterInstalled = QStringLiteral("Nijedan štampač nije instaliran");

class PrinterSystem
{
public:
    virtual ~PrinterSystem() = default;
    virtual QStringList printerNames() const;
    virtual QString defaultPrinterName() const;
    // Points printer at the named queue (one of printerNames()).
    virtual void select(QPrinter &printer, const QString &name);
    // The print dialog over printer; false when the user cancels.
    virtual bool askPrinter(QPrinter &printer, QWidget *parent);
};
PrinterSystem &printerSystem();
// Installs another one; nullptr goes back to the real printers. The caller keeps ownership.
void setPrinterSystem(PrinterSystem *system);

enum class BandType {
    None, ReportTitle, PageHeader, Header, GroupHeader, MasterData, GroupFooter, Footer,
    ReportSummary, PageFooter
};

// One component of a template: a band or an object on a band. Only what the engine uses is kept; the
// reader fills the defaults the file leaves out.
class ReportObject
{
public:
    enum Kind { Band, Memo, BarCode, Shape, Line, Picture, Other };

    QString name() const { return m_name; }
    QString className() const { return m_className; }
    Kind kind() const { return m_kind; }
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    // A memo's text (with its [expressions]); a barcode's expression.
    QString text() const { return m_kind == BarCode ? m_expression : m_text; }
    void setText(const QString &text);

    // Geometry in pixels at 96 dpi; objects relative to their band.
    double left = 0, top = 0, width = 0, height = 0;

    // Band
    BandType bandType = BandType::None;
    QString condition;       // group header
    bool startNewPage = false;
    QString dataSetName;     // master data band and memo/barcode
    int rowCount = 0;        // master data band without a data set
    std::vector<std::unique_ptr<ReportObject>> children;

    // Memo
    QString dataField;
    enum FormatKind { FormatText, FormatNumeric, FormatDateTime, FormatBoolean };
    FormatKind formatKind = FormatText;
    QString formatStr;
    QString decimalSeparator;
    QString thousandSeparator;
    int hAlign = 0;          // 0 left, 1 center, 2 right, 3 block
    int vAlign = 0;          // 0 top, 1 center, 2 bottom
    QString fontName = QStringLiteral("Arial");
    double fontHeight = 13;  // pixels at 96 dpi
    int fontStyle = 0;       // bold 1, italic 2, underline 4, strike 8
    QColor fontColor = Qt::black;
    int frameTyp = 0;        // left 1, right 2, top 4, bottom 8
    double frameWidth = 1;
    QColor frameColor = Qt::black;
    QColor fillColor;        // invalid: none
    bool wordWrap = true;
    int rotation = 0;

    // Barcode
    QString barType = QStringLiteral("bcCode39");
    bool showText = true;
    double zoom = 1;

    // Shape, line, picture
    int shape = 0;           // 0 rectangle, 1 round rectangle, 2 ellipse, 3 triangle, 4 diamond
    bool diagonal = false;
    QString fileLink;
    QImage picture;

private:
    friend class TemplateReader;
    QString m_name;
    QString m_className;
    Kind m_kind = Other;
    bool m_visible = true;
    QString m_text;
    QString m_expression;
};

struct ReportPage
{
    QString name;
    double paperWidth = 210, paperHeight = 297;   // mm, as the orientation lays the paper
    bool landscape = false;
    double leftMargin = 10, rightMargin = 10, topMargin = 10, bottomMargin = 10;   // mm
    bool visible = true;
    std::vector<std::unique_ptr<ReportObject>> bands;
};

// A placed object of a prepared page: final text, absolute position (96-dpi pixels from the paper's
// top left corner), and for barcodes their bars.
struct PreparedItem
{
    const ReportObject *source = nullptr;
    QRectF rect;
    QString text;
    QVector<QRectF> bars;      // barcode bars in 0..1 of the bar area (before rotation)
    QString humanText;
};

struct PreparedPage
{
    double widthMm = 210, heightMm = 297;
    bool landscape = false;
    std::vector<PreparedItem> items;
};

class Report
{
public:
    Report();
    ~Report();
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;

    // Reads a template. False with a message for a missing, unreadable or malformed file.
    bool load(const QString &path, QString *error = nullptr);
    bool loadFromData(const QByteArray &xml, const QString &baseDir, QString *error = nullptr);
    bool isLoaded() const { return !m_pages.empty(); }
    QString fileName() const { return m_fileName; }
    // Pictures the template names but that were refused or missing; what it could not read.
    QStringList warnings() const { return m_warnings; }

    void bind(const QString &dataSetName, std::shared_ptr<DataSource> source);
    DataSource *dataSource(const QString &dataSetName) const;

    ReportObject *findObject(const QString &name) const;

    void setCopies(int copies) { m_copies = copies < 1 ? 1 : copies; }
    int copies() const { return m_copies; }
    void setShowPrintDialog(bool show) { m_showPrintDialog = show; }
    bool showPrintDialog() const { return m_showPrintDialog; }
    // The printer the template names (PrintOptions.Printer); empty for the default printer.
    void setPrinterName(const QString &name);
    QString printerName() const { return m_printerName; }

    // Where preparing reports the rows it has laid out (each data band's rows in turn); nullptr:
    // nobody. When it asks to stop, prepare() keeps no pages and returns false with "Štampa je
    // prekinuta.", so exportPdf(), print() and showPreview() write, send and show nothing.
    // The caller keeps ownership.
    void setProgress(dataset::Progress *progress) { m_progress = progress; }

    // Lays out the pages from the bound data. False (with a message) when nothing is loaded or the
    // run was cancelled.
    bool prepare(QString *error = nullptr);
    const std::vector<PreparedPage> &preparedPages() const { return m_prepared; }
    // The expression steps the last prepare took: the work it did (limits::kMaxEvaluationSteps).
    qint64 evaluationSteps() const { return m_steps; }
    int pageCount() const { return int(m_prepared.size()); }

    // Writes the prepared pages (prepares first when needed) to a PDF file.
    bool exportPdf(const QString &fileName, QString *error = nullptr);
    // The template's printer (the default one, with a warning, when it is not installed), through
    // the print dialog when the dialog is on. False when no printer is available or the dialog is
    // cancelled. dialogParent: the window the dialog belongs to.
    bool print(QString *error = nullptr, QWidget *dialogParent = nullptr);
    // The preview window (modal); its Print button prints as print() does.
    void showPreview(QWidget *parent = nullptr);

    // Draws prepared pages on a device that is already set up (one page after another, newPage
    // called between them through the callback).
    void renderPage(QPainter &painter, int pageIndex, double deviceDpi) const;

    // Lets a test or a batch run take over the preview window and the printer: when set, showPreview()
    // and print() call the hook with the prepared report instead of opening a window or a printer.
    using Hook = std::function<bool(Report &)>;
    static void setPreviewHook(Hook hook);
    static void setPrintHook(Hook hook);

    // Where warnings go that the user must see while printing (a missing printer, a failed print
    // from the preview); they are kept in warnings() as well. The program routes them to its
    // message boxes; without a handler they go to the log.
    using WarningHandler = std::function<void(const QString &text)>;
    static void setWarningHandler(WarningHandler handler);

    // Where the report may be saved as PDF instead of printed (the preview's "Snimi kao PDF", a print
    // on a workstation without a printer): asks the user for the file, empty when cancelled. The
    // program routes it to its file dialog; without a handler the toolkit's own dialog asks.
    using FileNameHandler = std::function<QString(const QString &title)>;
    static void setPdfFileNameHandler(FileNameHandler handler);
    // Asks for the file (title: the question's caption) and writes the prepared pages there as PDF.
    // False when the user cancelled (error empty) or the file could not be written (error says why).
    bool savePdfAs(const QString &title, QString *error = nullptr);

private:
    friend class TemplateReader;
    friend class Engine;
    friend class PreviewDialog;
    void clear();
    // Prints the prepared pages (no hook): print() and the preview's Print button.
    bool printPrepared(QWidget *dialogParent, QString *error);
    // A warning the user must see now: kept in warnings() and handed to the warning handler.
    void warnUser(const QString &text);
    std::vector<ReportPage> m_pages;
    QHash<QString, std::shared_ptr<DataSource>> m_sources;   // by lower-case name
    QHash<QString, ReportObject *> m_byName;                  // by lower-case name
    std::vector<PreparedPage> m_prepared;
    bool m_preparedValid = false;
    QString m_fileName;
    QString m_baseDir;
    QStringList m_warnings;
    QStringList m_loadWarnings;   // what the template's reading found; each prepare starts from them
    int m_copies = 1;
    bool m_showPrintDialog = true;
    QString m_printerName;
    dataset::Progress *m_progress = nullptr;
    qint64 m_steps = 0;
};

// What a memo hands to the painter: its text cut to the part its box can show (so that drawing
// costs what the box holds, not what the text holds) and the alignment it is drawn with (a
// justified text with a word wider than its line is drawn from the left).
struct MemoLayout
{
    QString text;
    int hAlign = 0;   // as ReportObject::hAlign
};
namespace detail {
MemoLayout memoLayout(const QString &text, const QRectF &box, double pixelSize, int hAlign, int vAlign,
                      bool wrap);
}

// Font family to draw a template's family with: the family itself when installed, otherwise a
// metric-compatible one (Arial -> Liberation Sans, ...).
QString resolveFontFamily(const QString &family);

} // namespace reports
