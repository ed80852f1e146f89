// The report engine against real output: PDF files read back with pdftotext, pages turned into PNG
// with pdftoppm and barcodes decoded with zbarimg.

#include "dataset/dataset.h"
#include "reports/datasetsource.h"
#include "reports/expression.h"
#include "reports/report.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

using reports::JsonDataSource;
using reports::Report;

namespace {

// Gives the path of a template in the source tree. The tests load the real files below templates/,
// so changing a text, a format or an object name there can fail a test here.
QString templatePath(const QString &rel)
{
    return testsupport::sourceDir() + QStringLiteral("/templates/") + rel;
}

// Runs a program to its end and returns what it wrote to standard output, read as UTF-8. The
// arguments go to the program without a shell, so paths with spaces need no quoting. When the run
// doesn't finish, the result is empty and *exitCode keeps the value the caller gave it.
QString run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    // False after 60 s, and also when the program could not be started. A tool that is not
    // installed thus gives an empty string, and the text or barcode check that follows fails.
    if (!p.waitForFinished(60000))
        return QString();
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The final "-" sends the text to standard output, where run() collects it. With -layout the words
// keep their places on the page, so a label and its value may stand many spaces apart; callers use
// simplified() to bring them to one space. Each page ends with a form feed, which some tests split
// on.
QString pdfText(const QString &pdf)
{
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

// Reads the number from the "Pages:" line of pdfinfo. It gives -1 when that line is absent, for
// example because the PDF was not written, so no real page count can match by accident.
int pdfPages(const QString &pdf)
{
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Every barcode zbarimg reads on one page at 300 dpi (zbar reports two equal symbols of one image
// once, so a label that carries the same code twice is read in parts: crop = x, width in pixels).
QStringList decode(const QString &pdf, int page = 1, QPair<int, int> crop = {0, 0})
{
    // The page and the left edge are part of the picture's name, so the two halves of one label
    // don't overwrite each other: "bale0.pdf-p1-0" and "bale0.pdf-p1-531". Both arg() calls act on
    // the literal alone, before it is joined to the path, so a percent sign in the path does no
    // harm.
    const QString prefix = pdf + QStringLiteral("-p%1-%2").arg(page).arg(crop.first);
    // The same number for -f and -l picks one page. With -singlefile pdftoppm adds no page number
    // to the name, so the picture is exactly prefix + ".png", the name zbarimg gets below.
    QStringList args{QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                     QStringLiteral("-singlefile"), QStringLiteral("-f"), QString::number(page),
                     QStringLiteral("-l"), QString::number(page)};
    // A width of 0, the default, means the whole page. Otherwise the strip starts at the top and
    // its height of 100000 px is far more than a label has, so only x and width limit it. Both
    // count pixels at the 300 dpi set above.
    if (crop.second > 0)
        args << QStringLiteral("-x") << QString::number(crop.first) << QStringLiteral("-W")
             << QString::number(crop.second) << QStringLiteral("-y") << QStringLiteral("0")
             << QStringLiteral("-H") << QStringLiteral("100000");
    run(QStringLiteral("pdftoppm"), args << pdf << prefix);
    // With --raw zbarimg prints only the content, without the symbol type in front, one code per
    // line. If pdftoppm made no picture, nothing is read here and the list comes out empty.
    const QString out = run(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"),
                                                        prefix + QStringLiteral(".png")});
    QStringList codes = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The order in which zbarimg finds the codes depends on the picture, so the list is sorted.
    // Callers must compare it with a sorted list too.
    codes.sort();
    return codes;
}

// Makes a data source from a JSON array of row objects. Text that doesn't parse gives an empty
// document and so a source without rows; a typing error in a test's JSON shows up as missing text
// on the page, not as an error here.
std::shared_ptr<JsonDataSource> rows(const char *json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json));
    return JsonDataSource::fromJson(doc.array());
}

// The print row of a case, as the press screen hands it over (with its two calculated barcodes).
// Barcode 1: 2022 + type 1 + origin 38 + grade 05 + pack type 2 + crop 2012 + 200 kg * 10 + 00.
// Barcode 2: 3 + supplier 1234 + 20120503 + 00000 + case 000017 + 00.
const char *kCase = R"([{"ID": 7, "BARKOD": 45, "INT_BARKOD": "12K00045", "CASE_NO": 17, "GRADE": "XCSFCD",
  "MOPI": "MP-2012-7", "SAP_BATCH": "4500123", "BATCH_NO": "B-88", "NETO": 200, "TARA": 12.5,
  "BRUTO": 212.5, "DATUM_ETIKETE": "2012-05-03T07:10:00", "DEALER": "Duvanska industrija d.o.o.",
  "ORIGIN": "Serbia", "CROP": 2012, "STAMPA_BARKODA": 1,
  "barcode1": "20221380522012200000", "barcode2": "31234201205030000000001700"}])";

// The bale row of the label tests. BARKOD is the value the tests expect from the bars; BAR_KOD and
// EXT_BARKOD are looked for as printed text. BAR_KOD is a string, which keeps its leading zeros.
const char *kBale = R"([{"BAR_KOD": "0012345", "INTERNA_KLASA": "VK-1", "MASA": 48.2, "PODSORTA": "Virginia",
  "OZNAKA": "E77", "VLAGA": 14.2, "NACIN_BRANJA": "Rucno", "NACIN_UZGOJA": "Navodnjavano",
  "NETOMASA": 45.5, "DATUM": "2012-09-14", "KOOPERANTID": 1234, "PRASINA": 1.5,
  "OZNAKA_VLAGE": "V2", "PRIMESE": 1, "BARKOD": "12B00005", "EXT_BARKOD": "EXT998877", "BALAID": 5}])";

// The plant's printers without CUPS: each print becomes a PDF file named after the printer it went
// to, and every choice is recorded (which printer, whether the print dialog was asked for).
class PlantPrinters : public reports::PrinterSystem
{
public:
    // Registers itself for as long as it lives, so a test has one of these at a time. As a local
    // it also unregisters when a failed check leaves the test early. The tests declare it after
    // the QTemporaryDir it writes to, so the folder is removed last.
    explicit PlantPrinters(const QString &dir) : m_dir(dir) { reports::setPrinterSystem(this); }
    ~PlantPrinters() override { reports::setPrinterSystem(nullptr); }

    // Open to the tests, which change the names before printing. The order counts: with no default
    // printer set, the print is expected on the first name, "Kancelarija".
    QStringList names{QStringLiteral("Kancelarija"), QStringLiteral("Zebra-Presa")};
    QString defaultName = QStringLiteral("Kancelarija");
    bool dialogAccepts = true;
    QStringList chosen;    // the printer of each print, in order
    QStringList files;     // what each print wrote
    int dialogs = 0;       // print dialogs asked for

    QStringList printerNames() const override { return names; }
    QString defaultPrinterName() const override { return defaultName; }
    void select(QPrinter &printer, const QString &name) override
    {
        // The name is added first so that the count below already includes this print: the first
        // one becomes "Kancelarija-1.pdf". The number keeps several prints to one printer apart.
        chosen << name;
        files << QDir(m_dir).filePath(QStringLiteral("%1-%2.pdf").arg(name).arg(chosen.size()));
        // Turns the QPrinter the engine passes in into a PDF writer. The print then needs no print
        // queue, and the tests read the file back with pdfText() or decode().
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(files.last());
    }
    // Only counts the request and answers at once, since a real dialog would wait for a user. It
    // leaves the printer alone; the choice of the printer is still recorded by select().
    bool askPrinter(QPrinter &, QWidget *) override
    {
        ++dialogs;
        return dialogAccepts;
    }

private:
    QString m_dir;
};

// A template as the plant may have it: the same file with its own printer named.
bool loadWithPrinter(Report &r, const QString &rel, const QString &printer)
{
    // Loads a template with another printer name without touching the file on disk. False when the
    // file can't be read or the engine refuses the changed XML.
    QFile f(templatePath(rel));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray xml = f.readAll();
    // Replaces the exact attribute text, so a template that writes it in another way stays
    // unchanged. The name goes in as it is and therefore must not hold characters that XML needs
    // escaped. "Default" replaces the text with itself.
    xml.replace("PrintOptions.Printer=\"Default\"", "PrintOptions.Printer=\"" + printer.toUtf8() + "\"");
    // Data from memory has no folder of its own, so the template's folder is passed along as the
    // place its relative file names start from.
    return r.loadFromData(xml, QFileInfo(templatePath(rel)).absolutePath());
}

// Opens the preview through showPreview() and clicks its Print button as a user does; the preview
// closes after a print that worked. False when the window never showed its Print button.
bool printFromPreview(Report &r)
{
    // showPreview() doesn't return until the window is closed, so the click has to come from
    // inside its event loop. The timer is set up first and fires there every 20 ms. Its handler
    // refers to locals of this function, which all live until showPreview() is back.
    bool clicked = false;
    QElapsedTimer since;
    since.start();
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // This stands before the test of clicked on purpose: a preview that stays open after the
        // click, because the print did not work, is closed here as well. Without it showPreview()
        // would not return and the test would hang.
        if (since.elapsed() > 30000) {   // a window without our Print button: give up, fail below
            dialog->reject();
            return;
        }
        if (clicked)
            return;
        // The bar and its button may not exist yet on the first ticks, so they are looked up anew
        // each time. The button itself is needed, not just the action, because the click goes to a
        // widget.
        auto *bar = dialog->findChild<QToolBar *>();
        QAction *print = dialog->findChild<QAction *>(QStringLiteral("actPrint"));
        if (!bar || !print || !bar->widgetForAction(print))
            return;
        // Set before the click, because mouseClick() returns only after the button has done its
        // work. If the print runs an event loop of its own, the timer fires again during it, and a
        // late flag would let a second click through.
        clicked = true;
        QTest::mouseClick(bar->widgetForAction(print), Qt::LeftButton);
    });
    // Must come before showPreview(); started after it, the timer would run only once the window
    // had gone.
    driver.start();
    r.showPreview();
    return clicked;
}

} // namespace

// Qt Test runs the private slots in the order declared here and calls a slot once for every row
// its _data slot adds. Most PDF tests follow one path: load a template, bind rows under the data
// set name the template uses, export, and then read the PDF back with the outside tools.
class TestReports : public QObject
{
    Q_OBJECT

private:
    // One folder for the whole class, removed with it. out() only builds a path in it, so tests
    // that share the folder use different file names; a row's flag goes into the name where
    // needed, as in "gp1.pdf" and "gp0.pdf".
    QTemporaryDir m_dir;
    QString out(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void caseLabel_data();
    void caseLabel();
    void internalSticker();
    void clientCacheWithCalculatedFields();
    void baleLabelTurned_data();
    void baleLabelTurned();
    void pickingLabel();
    void moistureGroups();
    void moistureManyPages();
    void hearsonForm();
    void blendAndTables();
    void formats_data();
    void formats();
    void unknownContentStillRenders();
    void badTemplates_data();
    void badTemplates();
    void picturesStayInTemplateFolder();
    void printAndPreviewHooks();
    void previewPrintsAsAsked_data();
    void previewPrintsAsAsked();
    void templatePrinter_data();
    void templatePrinter();
    void noPrinterInstalled();
    void titleBeforePageHeader_data();
    void titleBeforePageHeader();
    void cancelledRunWritesNothing_data();
    void cancelledRunWritesNothing();
    void commandLineTool();
};

void TestReports::caseLabel_data()
{
    QTest::addColumn<bool>("barcodes");
    QTest::newRow("with barcodes 1 and 2") << true;
    QTest::newRow("STAMPA_BARKODA not 1") << false;
}

// Prints the case label with and without its two long barcodes and checks both the text and the
// codes a scanner would read.
void TestReports::caseLabel()
{
    QFETCH(bool, barcodes);
    Report r;
    QString err;
    QVERIFY2(r.load(templatePath(QStringLiteral("StampaVesk/EtiketaGP.fr3")), &err), qPrintable(err));
    r.bind(QStringLiteral("frxDBObradaStampa"), rows(kCase));
    // setText() and setVisible() below are called straight on the result of findObject(), so the
    // three objects are checked first. A renamed object then fails the test instead of crashing
    // it.
    QVERIFY(r.findObject(QStringLiteral("datum_etikete")));
    QVERIFY(r.findObject(QStringLiteral("BarCode1")));
    QVERIFY(r.findObject(QStringLiteral("BarCode2")));
    // Changes to objects belong between load(), which creates them, and prepare(), which lays the
    // pages out. The text set here takes the place of the template's own and is expected below as
    // "Packing date 2012/05/03".
    r.findObject(QStringLiteral("datum_etikete"))->setText(QStringLiteral("2012/05/03"));
    // The row carries STAMPA_BARKODA 1 in both cases; it is the test that hides the two objects,
    // by their names.
    if (!barcodes) {
        r.findObject(QStringLiteral("BarCode1"))->setVisible(false);
        r.findObject(QStringLiteral("BarCode2"))->setVisible(false);
    }
    // Copies are a matter for the printer: with 2 set, the PDF is still expected to have one page.
    r.setCopies(2);
    r.setShowPrintDialog(false);
    // Prepares in a separate step, while most of the other tests go straight to exportPdf(). Both
    // ways must work.
    QVERIFY(r.prepare(&err));
    const QString pdf = out(QStringLiteral("gp%1.pdf").arg(barcodes));
    QVERIFY2(r.exportPdf(pdf, &err), qPrintable(err));
    QCOMPARE(pdfPages(pdf), 1);

    const QString text = pdfText(pdf).simplified();
    // Numbers are expected with a decimal comma and the decimals the template asks for: 212.5
    // becomes "212,5" and 200 becomes "200,0".
    for (const char *s : {"Dealer Duvanska industrija d.o.o.", "Origin Serbia", "Crop 2012", "MoPI No. MP-2012-7",
                          "Case No. 17", "Packing date 2012/05/03", "Gross kg 212,5", "Tare kg 12,5",
                          "Net kg 200,0", "Batch No. 4500123", "Grade XCSFCD"})
        QVERIFY2(text.contains(QString::fromUtf8(s)), s);

    // The internal code comes from INT_BARKOD and stays on the label in both cases, so the list is
    // never empty and a page that could not be read fails the test.
    QStringList expected{QStringLiteral("12K00045")};
    if (barcodes)
        expected << QStringLiteral("20221380522012200000") << QStringLiteral("31234201205030000000001700");
    expected.sort();
    QCOMPARE(decode(pdf), expected);
}

// Uses the same case row as the case label, but nothing is changed after loading: the date
// 2012-05-03T07:10:00 has to come out as "03.05.2012" through the template's own format. The two
// long codes of the row must not appear among the decoded ones.
void TestReports::internalSticker()
{
    Report r;
    QString err;
    QVERIFY2(r.load(templatePath(QStringLiteral("StampaVesk/EtiketaIntNalepnice.fr3")), &err), qPrintable(err));
    QCOMPARE(r.copies(), 1);   // as the template sets them
    r.bind(QStringLiteral("frxDBObradaStampa"), rows(kCase));
    const QString pdf = out(QStringLiteral("int.pdf"));
    QVERIFY2(r.exportPdf(pdf, &err), qPrintable(err));
    const QString text = pdfText(pdf).simplified();
    for (const char *s : {"XCSFCD", "4500123", "B-88", "Case No.: 17", "03.05.2012"})
        QVERIFY2(text.contains(QString::fromUtf8(s)), s);
    QCOMPARE(decode(pdf), QStringList{QStringLiteral("12K00045")});
}

// The screens hand the engine their client caches; the calculated barcodes come from the cache's
// calculation handler, per row.
void TestReports::clientCacheWithCalculatedFields()
{
    using dbaccess::Type;
    dataset::DataSet ds;
    for (const char *f : {"INT_BARKOD", "GRADE", "SAP_BATCH", "DEALER", "ORIGIN", "MOPI"})
        ds.addDataField(QString::fromLatin1(f), Type::Text, 150);
    ds.addDataField(QStringLiteral("CASE_NO"), Type::Integer);
    ds.addDataField(QStringLiteral("CROP"), Type::Integer);
    ds.addDataField(QStringLiteral("NETO"), Type::Double);
    ds.addDataField(QStringLiteral("TARA"), Type::Double);
    ds.addDataField(QStringLiteral("BRUTO"), Type::Double);
    ds.addDataField(QStringLiteral("DATUM_ETIKETE"), Type::Timestamp);
    ds.addCalculatedField(QStringLiteral("barcode1"), Type::Text, 30);
    ds.addCalculatedField(QStringLiteral("barcode2"), Type::Text, 30);
    // Fills both barcodes from the other fields of the row it is called for. It is set before any
    // row exists, so the rows appended below are covered by it.
    ds.setOnCalcFields([](dataset::DataSet &d) {
        // The weight is rounded to whole kilograms and then multiplied by ten. For the second row
        // that gives 201 and 2010, so barcode 1 is 2022138052 + 2012 + 2010 + 00 =
        // 20221380522012201000.
        const qint64 neto = qRound64(d.field(QStringLiteral("NETO")).asDouble());
        d.field(QStringLiteral("barcode1")).setValue(
            QStringLiteral("2022138052%1%2").arg(d.field(QStringLiteral("CROP")).asInt()).arg(neto * 10)
            + QStringLiteral("00"));
        // The case number is padded with zeros to six digits, which keeps the length of the code
        // fixed. For case 18 the parts are 31234 + 20120503 + 00000 + 000018 + 00.
        d.field(QStringLiteral("barcode2")).setValue(
            QStringLiteral("31234%1").arg(d.field(QStringLiteral("DATUM_ETIKETE")).asDate()
                                              .toString(QStringLiteral("yyyyMMdd")))
            + QStringLiteral("00000%1").arg(d.field(QStringLiteral("CASE_NO")).asInt(), 6, 10, QLatin1Char('0'))
            + QStringLiteral("00"));
    });
    // The fields must be defined before this call, and rows can be added only after it.
    ds.createDataSet();
    // The two rows differ in the internal code, the case number and the weights (200 and 201 kg
    // net), so the check of page 2 can tell that it was made from the second row and not from the
    // first again.
    for (int i = 0; i < 2; ++i) {
        ds.append();
        ds.field(QStringLiteral("INT_BARKOD")).setValue(QStringLiteral("12K0004%1").arg(5 + i));
        ds.field(QStringLiteral("GRADE")).setValue(QStringLiteral("XCSFCD"));
        ds.field(QStringLiteral("CASE_NO")).setValue(17 + i);
        ds.field(QStringLiteral("CROP")).setValue(2012);
        ds.field(QStringLiteral("NETO")).setValue(200.0 + i);
        ds.field(QStringLiteral("TARA")).setValue(12.5);
        ds.field(QStringLiteral("BRUTO")).setValue(212.5 + i);
        ds.field(QStringLiteral("DATUM_ETIKETE")).setValue(QDateTime(QDate(2012, 5, 3), QTime(7, 10)));
        ds.post();
    }
    Report r;
    QString err;
    QVERIFY2(r.load(templatePath(QStringLiteral("StampaVesk/EtiketaGP.fr3")), &err), qPrintable(err));
    // The source is made from the address of ds. As ds is declared before r, it is destroyed after
    // it.
    r.bind(QStringLiteral("frxDBObradaStampa"), reports::DataSetSource::of(&ds));
    const QString pdf = out(QStringLiteral("cache.pdf"));
    QVERIFY2(r.exportPdf(pdf, &err), qPrintable(err));
    QCOMPARE(pdfPages(pdf), 2);   // one label per row
    QVERIFY(pdfText(pdf).simplified().contains(QLatin1String("Net kg 201,0")));
    // The second page has the codes of the second row, listed in the sorted order decode()
    // returns.
    QCOMPARE(decode(pdf, 2), QStringList({QStringLiteral("12K00046"), QStringLiteral("20221380522012201000"),
                                          QStringLiteral("31234201205030000000001800")}));
}

void TestReports::baleLabelTurned_data()
{
    QTest::addColumn<bool>("marks");
    QTest::newRow("marks hidden as designed") << false;
    QTest::newRow("foreign matter marks shown") << true;
}

// The label carries the same data twice, on two halves, and has two marks that are hidden in the
// template. The test runs once with the marks as they are and once with both shown.
void TestReports::baleLabelTurned()
{
    QFETCH(bool, marks);
    Report r;
    QString err;
    QVERIFY2(r.load(templatePath(QStringLiteral("stampa/BarCodeNalepnica.fr3")), &err), qPrintable(err));
    r.bind(QStringLiteral("frxDBDataset1"), rows(kBale));
    QVERIFY(r.findObject(QStringLiteral("shPrimese1")));
    // The row has PRIMESE 1, yet the mark is still hidden after load() and bind(): showing it is
    // left to the caller, as done below.
    QVERIFY(!r.findObject(QStringLiteral("shPrimese1"))->isVisible());
    if (marks) {
        r.findObject(QStringLiteral("shPrimese1"))->setVisible(true);
        r.findObject(QStringLiteral("shPrimese2"))->setVisible(true);
    }
    const QString pdf = out(QStringLiteral("bale%1.pdf").arg(marks));
    QVERIFY2(r.exportPdf(pdf, &err), qPrintable(err));
    const QString text = pdfText(pdf);
    for (const char *s : {"VK-1", "Virginia Rucno Navodnjavano", "14.09.2012", "Neto: 45,5kg",
                          "Prasina: 1,5%", "Vlaga: 14,2%", "Ext. E77", "0012345", "PR:1234", "V2",
                          "EXT998877"})
        QVERIFY2(text.contains(QString::fromUtf8(s)), s);
    // The date stands once on each half. One hit would mean that a half was lost.
    QCOMPARE(text.count(QStringLiteral("14.09.2012")), 2);
    QCOMPARE(text.count(QChar(0x25B2)), marks ? 2 : 0);   // the mark, drawn without Wingdings 3
    // the two halves of the label, split at the vertical line (170 px at 96 dpi = 531 px at 300 dpi)
    QCOMPARE(decode(pdf, 1, {0, 531}), QStringList{QStringLiteral("12B00005")});
    // The right half is a strip of 600 px from x = 531, so it ends at 1131. Reading each half by
    // itself shows that both symbols can be scanned; on the whole page one good symbol would hide
    // a bad one.
    QCOMPARE(decode(pdf, 1, {531, 600}), QStringList{QStringLiteral("12B00005")});
}

// Takes the same row and data set name as the bale label, but this label has one barcode, so the
// whole page can be decoded at once.
void TestReports::pickingLabel()
{
    Report r;
    QString err;
    QVERIFY2(r.load(templatePath(QStringLiteral("StampaVesk/EtiketaPicking.fr3")), &err), qPrintable(err));
    r.bind(QStringLiteral("frxDBDataset1"), rows(kBale));
    const QString pdf = out(QStringLiteral("picking.pdf"));
    QVERIFY2(r.exportPdf(pdf, &err), qPrintable(err));
    const QString text = pdfText(pdf).simplified();
    for (const char *s : {"VK-1", "Virginia Rucno Navodnjavano", "14.09.2012", "Neto: 45,5kg"})
        QVERIFY2(text.contains(QString::fromUtf8(s)), s);
    QCOMPARE(decode(pdf), QStringList{QStringLiteral("12B00005")});
}

// Checks grouping, line numbers and averages. The first two rows form one group and the third a
// group of its own: (12.1 + 12.6) / 2 is printed as "12,35", the single 1234.5 as "1.234,50", and
// the line number starts again at 1.
void TestReports::moistureGroups()
{
    Report r;
    QString err;
    QVERIFY2(r.load(templatePath(QStringLiteral("StampaVesk/od_vlaga_prasine.fr3")), &err), qPrintable(err));
    r.bind(QStringLiteral("frxDBZaglavlje"), rows(R"([
      {"DATUM": "2012-05-03", "VREME": "07:05:00", "GRADE": "XCSFCD", "RUNDAY": 1, "SMENA": "I", "MESTO_UZORKA": "Presa", "VLAGA": 12.1},
      {"DATUM": "2012-05-03", "VREME": "09:40:00", "GRADE": "XCSFCD", "RUNDAY": 1, "SMENA": "I", "MESTO_UZORKA": "Silos", "VLAGA": 12.6},
      {"DATUM": "2012-05-04", "VREME": "14:15:00", "GRADE": "LMF", "RUNDAY": 2, "SMENA": "II", "MESTO_UZORKA": "Presa", "VLAGA": 1234.5}])"));
    const QString pdf = out(QStringLiteral("vlaga.pdf"));
    QVERIFY2(r.exportPdf(pdf, &err), qPrintable(err));
    QCOMPARE(pdfPages(pdf), 1);
    // Two forms of the same text: the simplified one for phrases whose words stand apart on the
    // page, the plain one for comparing positions.
    const QString text = pdfText(pdf);
    const QString flat = text.simplified();
    for (const char *s : {"Dust moisture monitoring/Praćenje vlage prašine", "Code/Šifra:S01-01.01.03.",
                          "Datum: 03 05 2012", "Klasa: XCSFCD", "Run: 1", "Smena: I", "Datum: 04 05 2012",
                          "Klasa: LMF", "Smena: II", "Mesto uzorkovanja", "Sampling point", "Moisture (%)",
                          "1 Presa 07:05 12,10", "2 Silos 09:40 12,60", "1 Presa 14:15 1.234,50",
                          "Avg: 12,35", "Avg: 1.234,50", "strana 1/1"})
        QVERIFY2(flat.contains(QString::fromUtf8(s)), s);
    // The print date is the day of the test run, so it is worked out here and can't be part of the
    // fixed list.
    QVERIFY(flat.contains(QStringLiteral("stampano: ") + QDate::currentDate().toString(QStringLiteral("dd MM yyyy"))));
    // each group's header comes before its rows
    QVERIFY(text.indexOf(QLatin1String("04 05 2012")) > text.indexOf(QLatin1String("Avg: 12,35")));
}

void TestReports::moistureManyPages()
{
    QJsonArray arr;
    // Makes 120 rows in three groups of 40, one per day. Moisture is the same within a day (10, 11
    // and 12), so the averages are known without a sum, and the times run from 08:00 to 08:39.
    for (int d = 0; d < 3; ++d)
        for (int i = 0; i < 40; ++i)
            arr.append(QJsonObject{{"DATUM", QStringLiteral("2012-05-0%1").arg(d + 1)},
                                   {"VREME", QStringLiteral("08:%1:00").arg(i, 2, 10, QLatin1Char('0'))},
                                   {"GRADE", "G"}, {"RUNDAY", d + 1}, {"SMENA", "I"},
                                   {"MESTO_UZORKA", QStringLiteral("M%1").arg(i)}, {"VLAGA", 10 + d}});
    Report r;
    QVERIFY(r.load(templatePath(QStringLiteral("StampaVesk/od_vlaga_prasine.fr3"))));
    r.bind(QStringLiteral("frxDBZaglavlje"), JsonDataSource::fromJson(arr));
    const QString pdf = out(QStringLiteral("vlaga-many.pdf"));
    QVERIFY(r.exportPdf(pdf));
    const int pages = pdfPages(pdf);
    QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));   // 120 lines of 20 px and three groups
    QCOMPARE(pages, r.pageCount());
    const QString text = pdfText(pdf);
    // Every page shows the total as well as its own number, so the total has to be known by the
    // time the first page's text is final.
    for (int p = 1; p <= pages; ++p)
        QVERIFY(text.contains(QStringLiteral("strana %1/%2").arg(p).arg(pages)));
    QVERIFY(text.contains(QLatin1String("Avg: 10,00")) && text.contains(QLatin1String("Avg: 12,00")));
    QVERIFY(text.simplified().contains(QLatin1String("40 M39 08:39")));   // Line restarts in each group
    QVERIFY(!text.contains(QLatin1String("41 ")));
}

// A form with two data sets, one row of start and stop readings and a table of trays. It also
// checks that Serbian letters such as those in "Šifra" and "peć" survive the way into the PDF and
// back.
void TestReports::hearsonForm()
{
    Report r;
    QString err;
    QVERIFY2(r.load(templatePath(QStringLiteral("StampaVesk/OD_HearsonForm.fr3")), &err), qPrintable(err));
    r.bind(QStringLiteral("frxDBStampaHearson"), rows(R"([{"ID": 3, "DATUM": "2012-05-03",
      "MERENJE_START": "2012-05-03T08:15:00", "MERENJE_STOP": "2012-05-03T11:45:00",
      "PRITISAK_START": 1013.25, "PRITISAK_STOP": 1012.5, "TEMP_START": 100, "TEMP_STOP": 101.5,
      "VLAGA_START": 45.5, "VLAGA_STOP": 40}])"));
    r.bind(QStringLiteral("frxDBHearsonStavke"), rows(R"([
      {"IDZ": 3, "BROJ_TACNE": 1, "TEZINA_TACNE": 2.5, "TEZINA_BRUTO": 12.5, "DUVAN_PRE_SUS": 10, "TACNA_POSLE_SUS": 11.3, "BROJ_KUTIJE": 17, "GRADE": "XCSFCD"},
      {"IDZ": 3, "BROJ_TACNE": 2, "TEZINA_TACNE": 2.25, "TEZINA_BRUTO": 12.25, "DUVAN_PRE_SUS": 10, "TACNA_POSLE_SUS": 11.05, "BROJ_KUTIJE": 18, "GRADE": "LMF"}])"));
    const QString pdf = out(QStringLiteral("hearson.pdf"));
    QVERIFY2(r.exportPdf(pdf, &err), qPrintable(err));
    const QString flat = pdfText(pdf).simplified();
    // The tray lines are compared as whole rows, which checks the order of the columns too.
    // Weights get two decimals (2.5 becomes "2,50"), while tray and box numbers stay whole;
    // 1013.25 also gets its thousands point.
    for (const char *s : {"Hearson oven form/Obrazac za Hearson peć", "Code/Šifra: S01-01.01.02",
                          "Version/Verzija:01", "Tezina tacne posle", "1 2,50 12,50 10,00 11,30 17 XCSFCD",
                          "2 2,25 12,25 10,00 11,05 18 LMF", "Merenje start: 03.05.2012 08:15",
                          "Merenje stop: 03.05.2012 11:45", "HEARSON/VREME RADA", "BAROME.PRITISAK",
                          "1.013,25", "1.012,50", "100,00", "101,50", "45,50", "40,00", "Datum: 03.05.2012",
                          "Signiture/Potpis:"})
        QVERIFY2(flat.contains(QString::fromUtf8(s)), s);
}

// Prints two templates from the same three sources: the recipe itself and one sheet for each work
// table. The sources have been read through by the first report when the second one starts, so it
// has to begin at the first row again.
void TestReports::blendAndTables()
{
    const auto header = rows(R"([{"ID": 9, "OPIS": "BL-2012/4", "BATCH_NO": "B-88", "ORDER_NO": "O-12",
      "BERBA": 2012, "VAZI_OD": "2012-05-01", "BROJ_BLENDA": 4, "DATUM": "2012-05-02", "SMENA": "I",
      "AKTIVAN": 1, "NAPOMENA": "Paziti na vlagu", "UKUPNO_BALA": 95, "RADNIK": "Petar Petrovic"}])");
    const auto lines = rows(R"([
      {"ID": 1, "IDBLENDA": 9, "GRADE": "A", "BROJ_BALA": 40, "RB": 1, "PROCENAT": 42.106, "POREKLO": "Srbija"},
      {"ID": 2, "IDBLENDA": 9, "GRADE": "B", "BROJ_BALA": 35, "RB": 2, "PROCENAT": 36.842, "POREKLO": "Makedonija"},
      {"ID": 3, "IDBLENDA": 9, "GRADE": "C", "BROJ_BALA": 20, "RB": 3, "PROCENAT": 21.053, "POREKLO": "Srbija"}])");
    const auto tables = rows(R"([
      {"ID": 1, "INT_KLASA": "A", "ID_STOLA": 1, "BROJ_BALA": 10}, {"ID": 2, "INT_KLASA": "A", "ID_STOLA": 2, "BROJ_BALA": 10},
      {"ID": 3, "INT_KLASA": "B", "ID_STOLA": 3, "BROJ_BALA": 7}, {"ID": 4, "INT_KLASA": "C", "ID_STOLA": 3, "BROJ_BALA": 2}])");

    Report blend;
    QString err;
    QVERIFY2(blend.load(templatePath(QStringLiteral("StampaVesk/Blend.fr3")), &err), qPrintable(err));
    blend.bind(QStringLiteral("frxDBBlend"), header);
    blend.bind(QStringLiteral("frxDBStavke"), lines);
    blend.bind(QStringLiteral("frxDBStolovi"), tables);
    const QString pdf = out(QStringLiteral("blend.pdf"));
    QVERIFY2(blend.exportPdf(pdf, &err), qPrintable(err));
    const QString flat = pdfText(pdf).simplified();
    // The total line comes from the three rows: 40 + 35 + 20 = 95 bales, and 42.106 + 36.842 +
    // 21.053 = 100.001, shown with two decimals as "100,00".
    for (const char *s : {"BL-2012/4", "Batch No.: B-88", "Važi od: 01.05.2012", "Paziti na vlagu",
                          "1 A Srbija 40 42,11", "2 B Makedonija 35 36,84", "Ukupno: 95 100,00", "strana 1/1"})
        QVERIFY2(flat.contains(QString::fromUtf8(s)), s);

    Report sheets;
    QVERIFY2(sheets.load(templatePath(QStringLiteral("StampaVesk/IntKlasaSto.fr3")), &err), qPrintable(err));
    sheets.bind(QStringLiteral("frxDBBlend"), header);
    sheets.bind(QStringLiteral("frxDBStavke"), lines);
    sheets.bind(QStringLiteral("frxDBStolovi"), tables);
    const QString pdf2 = out(QStringLiteral("stolovi.pdf"));
    QVERIFY2(sheets.exportPdf(pdf2, &err), qPrintable(err));
    QCOMPARE(pdfPages(pdf2), 3);   // one sheet per work table
    const QString text = pdfText(pdf2);
    // pdftotext puts a form feed after each page, so three pages give four parts, the last one
    // empty. The size is checked before the parts are used by index.
    const QStringList pages = text.split(QChar('\f'));
    QVERIFY(pages.size() >= 3);
    QVERIFY(pages[0].simplified().contains(QLatin1String("Sto: 1")));
    QVERIFY(pages[0].simplified().contains(QLatin1String("Blend: BL-2012/4")));
    QVERIFY(pages[0].simplified().contains(QLatin1String("Ukupno bala: 10")));
    // Table 3 is the only one with two rows, 7 bales of B and 2 of C, so its sheet shows that the
    // rows of one table stay together and add up to 9.
    QVERIFY(pages[2].simplified().contains(QLatin1String("Sto: 3")));
    QVERIFY(pages[2].simplified().contains(QLatin1String("B 7")));
    QVERIFY(pages[2].simplified().contains(QLatin1String("C 2")));
    QVERIFY(pages[2].simplified().contains(QLatin1String("Ukupno bala: 9")));
    QVERIFY(pages[2].simplified().contains(QLatin1String("Paziti na vlagu")));
}

// A kind of 1 stands for numbers and 2 for dates and times, as DisplayFormat::kind takes them.
// Each row gives a value, a format and the text expected with a comma for decimals and a point for
// thousands.
void TestReports::formats_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    // Month 05 and minute 09 differ on purpose, so that the rows below can tell which of them an
    // "mm" has printed.
    const QVariant d = QDateTime(QDate(2012, 5, 3), QTime(7, 9, 4));
    QTest::newRow("%2.2n grouping") << 1 << QVariant(1234567.891) << "%2.2n" << "1.234.567,89";
    // -0.004 rounds to zero at two decimals, and the minus sign must go with it: "0,00", not
    // "-0,00".
    QTest::newRow("%2.2n negative") << 1 << QVariant(-0.004) << "%2.2n" << "0,00";
    QTest::newRow("%2.1f one decimal") << 1 << QVariant(212.46) << "%2.1f" << "212,5";
    QTest::newRow("%d") << 1 << QVariant(17.0) << "%d" << "17";
    QTest::newRow("mask #,##0.00") << 1 << QVariant(9876.5) << "#,##0.00" << "9.876,50";
    // The two zeros are decimals that must be there, the two # signs are optional ones. At most
    // four are shown, so 1.23456 is rounded to "1,2346".
    QTest::newRow("mask 0.00##") << 1 << QVariant(1.23456) << "0.00##" << "1,2346";
    QTest::newRow("mask, negative") << 1 << QVariant(-2.5) << "0.00" << "-2,50";
    // Semicolons divide a mask into parts for positive, negative and zero values. The negative
    // part brings its own brackets, so the minus sign is dropped: -1234.5 gives "(1.234,50)". The
    // next two rows cover the zero and the positive part.
    QTest::newRow("mask, negative section") << 1 << QVariant(-1234.5) << "#,##0.00;(#,##0.00)" << "(1.234,50)";
    QTest::newRow("mask, zero section") << 1 << QVariant(0.0) << "#,##0.00;(#,##0.00);-" << "-";
    QTest::newRow("mask, sections, positive") << 1 << QVariant(7.0) << "#,##0.00;(#,##0.00);-" << "7,00";
    // A value that is not a number passes through unchanged instead of turning into 0.
    QTest::newRow("text left alone") << 1 << QVariant(QStringLiteral("n/a")) << "%2.2n" << "n/a";
    QTest::newRow("dd.mm.yyyy") << 2 << d << "dd.mm.yyyy" << "03.05.2012";
    QTest::newRow("dd mm yyyy") << 2 << d << "dd mm yyyy" << "03 05 2012";
    // After hours, "mm" means minutes: 07:09. Read as the month it would give 07:05.
    QTest::newRow("hh:mm is minutes") << 2 << d << "hh:mm" << "07:09";
    QTest::newRow("hh:nn:ss") << 2 << d << "hh:nn:ss" << "07:09:04";
    QTest::newRow("date from text") << 2 << QVariant(QStringLiteral("2012-05-03")) << "yyyy/mm/dd" << "2012/05/03";
}

// Calls the formatting function directly, without a template. The separators are given with the
// format here, and all the expected texts rely on these two.
void TestReports::formats()
{
    QFETCH(int, kind);
    QFETCH(QVariant, value);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    reports::detail::DisplayFormat f;
    f.kind = kind;
    f.format = format;
    f.decimalSeparator = QStringLiteral(",");
    f.thousandSeparator = QStringLiteral(".");
    QCOMPARE(reports::detail::formatValue(value, f), expected);
}

// A template may hold objects and attributes the engine doesn't know. It must still load and print
// what it does know: each row prints its "Value" text although the same memo also has an unknown
// function and an unfinished expression.
void TestReports::unknownContentStillRenders()
{
    const QByteArray xml = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.0" FutureOption="x" ScriptText.Text="begin ShowMessage('x') end.">
  <TfrxDataPage Name="Data"><TfrxADOTable Name="T1" TableName="secret"/></TfrxDataPage>
  <TfrxReportPage Name="Page1" PaperWidth="100" PaperHeight="60" LeftMargin="5" TopMargin="5" Weird.Thing="1">
    <TfrxPageOverlay Name="O1"><TfrxMemoView Name="Hidden" Text="OVERLAY"/></TfrxPageOverlay>
    <TfrxMasterData Name="MasterData1" Top="20" Height="40" Width="300" DataSetName="ds" Sparkle="True">
      <TfrxMemoView Name="Known" Left="0" Top="0" Width="300" Height="20" Glow.Radius="3"
        Text="Value [ds.&#34;A&#34;] [UnknownFunc(1)] [ds.&#34;B&#34; + ]"><Formats><item/></Formats></TfrxMemoView>
      <TfrxChartView Name="Chart1" Left="0" Top="20" Width="50" Height="20"/>
      <TfrxRichView Name="Rich1" FileName="/etc/passwd"/>
    </TfrxMasterData>
  </TfrxReportPage>
</TfrxReport>)";
    Report r;
    QString err;
    QVERIFY2(r.loadFromData(xml, m_dir.path(), &err), qPrintable(err));
    r.bind(QStringLiteral("ds"), rows(R"([{"A": "first", "B": 1}, {"A": "second", "B": 2}])"));
    QVERIFY(r.findObject(QStringLiteral("Known")));
    // An object of an unknown type is left out of the report, so findObject() gives null for it.
    // Callers have to be ready for that.
    QVERIFY(!r.findObject(QStringLiteral("Chart1")));
    const QString pdf = out(QStringLiteral("unknown.pdf"));
    QVERIFY2(r.exportPdf(pdf, &err), qPrintable(err));
    const QString text = pdfText(pdf);
    QVERIFY(text.contains(QLatin1String("Value first")));
    QVERIFY(text.contains(QLatin1String("Value second")));
    QVERIFY(!text.contains(QLatin1String("OVERLAY")));
    // "root:" is how /etc/passwd usually begins. It would be on the page if the engine had read
    // the file named in the template.
    QVERIFY(!text.contains(QLatin1String("root:")));
}

// The rows fail at different points. The first three are not well-formed XML, the fourth is but
// has another root element, the fifth has the right root and no page, and the last is a file of
// zero bytes.
void TestReports::badTemplates_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::newRow("not XML") << QByteArray("this is not a template");
    QTest::newRow("truncated") << QByteArray("<TfrxReport><TfrxReportPage Name=\"P\"><TfrxMasterData");
    QTest::newRow("mismatched tags") << QByteArray("<TfrxReport><TfrxReportPage></TfrxReport></TfrxReportPage>");
    QTest::newRow("other root") << QByteArray("<html><body/></html>");
    QTest::newRow("no page") << QByteArray("<TfrxReport><Datasets/></TfrxReport>");
    QTest::newRow("empty") << QByteArray();
}

void TestReports::badTemplates()
{
    QFETCH(QByteArray, xml);
    const QString path = out(QStringLiteral("bad.fr3"));
    QFile f(path);
    // Each row uses the same file name, so the content of the row before must be cut off. The file
    // is closed before load() so that all of the data is on disk by then.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(xml);
    f.close();
    Report r;
    QString err;
    QVERIFY(!r.load(path, &err));
    QVERIFY(!err.isEmpty());
    // After a failed load the report stays unloaded, and the later steps must refuse as well:
    // prepare() and exportPdf() return false and no file appears.
    QVERIFY(!r.isLoaded());
    QVERIFY(!r.prepare());
    QVERIFY(!r.exportPdf(out(QStringLiteral("bad.pdf"))));
    QVERIFY(!QFile::exists(out(QStringLiteral("bad.pdf"))));

    // err still holds the message of the first failure, so finding the file name in it shows that
    // a new message was written.
    QVERIFY(!r.load(out(QStringLiteral("missing.fr3")), &err));
    QVERIFY(err.contains(QLatin1String("missing.fr3")));
}

// Four pictures, of which only the one inside the template's folder may be loaded. The other three
// name one real file outside it in different ways: by its full path, by going up with "..", and
// through a link.
void TestReports::picturesStayInTemplateFolder()
{
    QTemporaryDir outside;
    QDir base(m_dir.filePath(QStringLiteral("tpl")));
    QVERIFY(base.mkpath(QStringLiteral("img")));
    QImage red(20, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(base.filePath(QStringLiteral("img/logo.png"))));
    QVERIFY(red.save(QDir(outside.path()).filePath(QStringLiteral("secret.png"))));
    QVERIFY(QFile::link(QDir(outside.path()).filePath(QStringLiteral("secret.png")),
                        base.filePath(QStringLiteral("img/link.png"))));
    // The file exists and all three ways really lead to it. For the second, "img/../../" leads
    // from the folder tpl to its parent, and the relative path worked out from that parent goes on
    // to the file. A null picture therefore means refused, not missing.
    const QString secret = QDir(outside.path()).filePath(QStringLiteral("secret.png"));
    const QString xml = QStringLiteral(R"(<TfrxReport><TfrxReportPage Name="P" PaperWidth="100" PaperHeight="60">
      <TfrxReportTitle Name="T" Top="0" Height="100" Width="300">
        <TfrxPictureView Name="Inside" Left="0" Top="0" Width="20" Height="20" FileLink="img\logo.png"/>
        <TfrxPictureView Name="Absolute" Left="30" Top="0" Width="20" Height="20" FileLink="%1"/>
        <TfrxPictureView Name="Up" Left="60" Top="0" Width="20" Height="20" FileLink="img/../../%2"/>
        <TfrxPictureView Name="Link" Left="90" Top="0" Width="20" Height="20" FileLink="img/link.png"/>
      </TfrxReportTitle></TfrxReportPage></TfrxReport>)")
                            .arg(secret, QDir(m_dir.path()).relativeFilePath(secret));
    QFile f(base.filePath(QStringLiteral("pic.fr3")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(xml.toUtf8());
    f.close();
    Report r;
    QString err;
    QVERIFY2(r.load(f.fileName(), &err), qPrintable(err));
    // The backslash in "img\logo.png" has to work as a folder separator. The pictures are checked
    // right after load(), before anything is laid out.
    QVERIFY(!r.findObject(QStringLiteral("Inside"))->picture.isNull());
    QVERIFY(r.findObject(QStringLiteral("Absolute"))->picture.isNull());
    QVERIFY(r.findObject(QStringLiteral("Up"))->picture.isNull());
    QVERIFY(r.findObject(QStringLiteral("Link"))->picture.isNull());
    // One warning for each picture left out. They are not errors: the report still loads, and
    // below it exports without them.
    QCOMPARE(r.warnings().size(), 3);
    QVERIFY(r.exportPdf(out(QStringLiteral("pic.pdf"))));
}

// Screens call print() and showPreview(); a hook takes them over so that nothing waits for a printer
// or a window.
void TestReports::printAndPreviewHooks()
{
    int printed = 0, previewed = 0, copies = 0;
    // The hook returns true only for one page. The test doesn't call prepare() itself, so the
    // pages must have been laid out by print() before the hook is called. The number of copies is
    // noted here to see that setCopies() reaches the hook.
    Report::setPrintHook([&](Report &r) { ++printed; copies = r.copies(); return r.pageCount() == 1; });
    Report::setPreviewHook([&](Report &r) { ++previewed; return r.pageCount() == 1; });
    Report r;
    QVERIFY(r.load(templatePath(QStringLiteral("StampaVesk/EtiketaIntNalepnice.fr3"))));
    r.bind(QStringLiteral("frxDBObradaStampa"), rows(kCase));
    r.setCopies(3);
    r.setShowPrintDialog(false);
    QVERIFY(r.print());
    r.showPreview();
    // The hooks belong to the class and not to this report, and they refer to locals of this test.
    // Taking them away lets the later tests print and preview in the real way.
    Report::setPrintHook({});
    Report::setPreviewHook({});
    QCOMPARE(printed, 1);
    QCOMPARE(previewed, 1);
    QCOMPARE(copies, 3);
}

// The labels print from the preview without a print dialog when the screen asks for none; the
// dialog opens only when the report wants it. Either way the print goes to the chosen printer.
void TestReports::previewPrintsAsAsked_data()
{
    QTest::addColumn<QString>("templ");
    QTest::addColumn<QString>("dataSet");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<QString>("printer");     // PrintOptions.Printer of the template
    QTest::addColumn<QString>("expectedPrinter");
    QTest::addColumn<QString>("printed");     // a text of the printed page
    QTest::addColumn<QString>("warning");     // a part of the warning shown, or empty
    QTest::newRow("case label, no dialog") << "StampaVesk/EtiketaGP.fr3" << "frxDBObradaStampa"
        << QByteArray(kCase) << false << "Default" << "Kancelarija" << "Case No. 17" << "";
    QTest::newRow("bale label, no dialog") << "stampa/BarCodeNalepnica.fr3" << "frxDBDataset1"
        << QByteArray(kBale) << false << "Default" << "Kancelarija" << "VK-1" << "";
    // "Zebra-Presa" is in the list of PlantPrinters but is not its default, so the print can get
    // there only through the name in the template.
    QTest::newRow("bale label to its own printer") << "stampa/BarCodeNalepnica.fr3" << "frxDBDataset1"
        << QByteArray(kBale) << false << "Zebra-Presa" << "Zebra-Presa" << "VK-1" << "";
    // "Zebra-Magacin" is not in the list, so the print goes to the default printer and the user is
    // told.
    QTest::newRow("case label, its printer missing") << "StampaVesk/EtiketaGP.fr3" << "frxDBObradaStampa"
        << QByteArray(kCase) << false << "Zebra-Magacin" << "Kancelarija" << "Case No. 17"
        << "Štampač \"Zebra-Magacin\" nije instaliran";
    // The only row with the dialog. Of the three data sets bound to this template in the recipe
    // test, only the header is bound here, and with just two fields; the page must still print.
    QTest::newRow("recipe with the dialog") << "StampaVesk/Blend.fr3" << "frxDBBlend"
        << QByteArray(R"([{"ID": 9, "OPIS": "BL-2012/4"}])") << true << "Default" << "Kancelarija"
        << "BL-2012/4" << "";
}

void TestReports::previewPrintsAsAsked()
{
    QFETCH(QString, templ);
    QFETCH(QString, dataSet);
    QFETCH(QByteArray, json);
    QFETCH(bool, dialog);
    QFETCH(QString, printer);
    QFETCH(QString, expectedPrinter);
    QFETCH(QString, printed);
    QFETCH(QString, warning);
    QTemporaryDir dir;
    PlantPrinters printers(dir.path());
    QStringList shown;
    // Collects the warnings in a list, so that the test can count them and compare their text.
    Report::setWarningHandler([&](const QString &t) { shown << t; });
    Report r;
    QVERIFY(loadWithPrinter(r, templ, printer));
    r.bind(dataSet, rows(json.constData()));
    r.setShowPrintDialog(dialog);
    r.setCopies(2);
    QVERIFY(r.prepare());
    const bool clicked = printFromPreview(r);
    // Taken away before the checks that follow, because the handler refers to a local and a failed
    // check leaves the function at once.
    Report::setWarningHandler({});
    QVERIFY(clicked);
    QCOMPARE(printers.dialogs, dialog ? 1 : 0);
    // One entry although two copies are asked for: the copies belong to a single print. This check
    // also makes files.first() valid further down, as select() adds to both lists together.
    QCOMPARE(printers.chosen, QStringList{expectedPrinter});
    QCOMPARE(shown.size(), warning.isEmpty() ? 0 : 1);
    if (!warning.isEmpty()) {
        // The warning must name both the missing printer and the one used instead, and the same
        // text must be kept in warnings() for the caller.
        QVERIFY2(shown.first().contains(warning), qPrintable(shown.first()));
        QVERIFY(shown.first().contains(expectedPrinter));
        QVERIFY(r.warnings().contains(shown.first()));
    }
    QVERIFY2(pdfText(printers.files.first()).simplified().contains(printed),
             qPrintable(printers.files.first()));
}

// The internal sticker goes straight to the printer its template names: print() with no dialog and
// no preview; a printer that is not installed gives way to the default one, with a warning.
void TestReports::templatePrinter_data()
{
    QTest::addColumn<QString>("printer");
    QTest::addColumn<QString>("defaultName");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("warned");
    QTest::newRow("named and installed") << "Zebra-Presa" << "Kancelarija" << "Zebra-Presa" << false;
    // Names are matched without regard to case, and the print goes to the installed spelling,
    // "Zebra-Presa". No warning is expected, since the printer was found.
    QTest::newRow("named in other letters") << "ZEBRA-presa" << "Kancelarija" << "Zebra-Presa" << false;
    QTest::newRow("named, not installed") << "Zebra-Magacin" << "Kancelarija" << "Kancelarija" << true;
    // "Default" is a keyword for the system's default printer, not a name to look up. The default
    // is changed to "Zebra-Presa" here, so always taking the first printer would fail.
    QTest::newRow("Default") << "Default" << "Zebra-Presa" << "Zebra-Presa" << false;
    // With no default set, the first installed printer is taken, and the warning is given as in
    // the other case of a missing printer.
    QTest::newRow("not installed, no default set") << "Zebra-Magacin" << "" << "Kancelarija" << true;
}

void TestReports::templatePrinter()
{
    QFETCH(QString, printer);
    QFETCH(QString, defaultName);
    QFETCH(QString, expected);
    QFETCH(bool, warned);
    QTemporaryDir dir;
    PlantPrinters printers(dir.path());
    // Must be set before print(), when the engine asks for it; an empty name stands for a system
    // without a default printer.
    printers.defaultName = defaultName;
    QStringList shown;
    Report::setWarningHandler([&](const QString &t) { shown << t; });
    Report r;
    QVERIFY(loadWithPrinter(r, QStringLiteral("StampaVesk/EtiketaIntNalepnice.fr3"), printer));
    r.bind(QStringLiteral("frxDBObradaStampa"), rows(kCase));
    r.setShowPrintDialog(false);
    QString err;
    // The result is kept in a variable so that the handler can be removed before the check, which
    // leaves the function when it fails.
    const bool ok = r.print(&err);
    Report::setWarningHandler({});
    QVERIFY2(ok, qPrintable(err));
    QCOMPARE(printers.dialogs, 0);
    QCOMPARE(printers.chosen, QStringList{expected});
    QCOMPARE(shown.size(), warned ? 1 : 0);
    if (warned)
        QCOMPARE(shown.first(), QStringLiteral("Štampač \"Zebra-Magacin\" nije instaliran; štampa se na "
                                               "podrazumevanom štampaču \"%1\".").arg(expected));
    // Decoding the printed file shows that the barcode can be read on the way through the printer
    // too, not only after exportPdf().
    QCOMPARE(decode(printers.files.first()), QStringList{QStringLiteral("12K00045")});
}

// With no printer to fall back on, print() fails with a message of its own and select() is not
// called, so nothing is written.
void TestReports::noPrinterInstalled()
{
    QTemporaryDir dir;
    PlantPrinters printers(dir.path());
    printers.names.clear();
    printers.defaultName.clear();
    Report r;
    QVERIFY(r.load(templatePath(QStringLiteral("StampaVesk/EtiketaIntNalepnice.fr3"))));
    r.bind(QStringLiteral("frxDBObradaStampa"), rows(kCase));
    r.setShowPrintDialog(false);
    QString err;
    QVERIFY(!r.print(&err));
    QCOMPARE(err, QStringLiteral("Nijedan štampač nije instaliran"));
    QVERIFY(printers.chosen.isEmpty());
}

// On the first page the report title comes first and the page header under it; the following pages
// start with the page header. The same on a PDF file and on a printer.
void TestReports::titleBeforePageHeader_data()
{
    QTest::addColumn<bool>("printer");
    QTest::newRow("PDF file") << false;
    QTest::newRow("printer") << true;
}

void TestReports::titleBeforePageHeader()
{
    QFETCH(bool, printer);
    // The template puts the page header at 0 and the title below it at 40, but the title must be
    // printed first. Twenty rows of 30 px need 600 px, while 100 mm of paper less two margins of 5
    // mm leaves about 340 px at 96 dpi, so a second page is certain.
    const QByteArray xml = R"(<TfrxReport PrintOptions.Printer="Default">
  <TfrxReportPage Name="P" PaperWidth="100" PaperHeight="100" LeftMargin="5" TopMargin="5" BottomMargin="5">
    <TfrxPageHeader Name="PH" Top="0" Height="30" Width="300">
      <TfrxMemoView Name="H" Left="0" Top="0" Width="300" Height="20" Text="ZAGLAVLJE STRANE [Page#]"/>
    </TfrxPageHeader>
    <TfrxReportTitle Name="RT" Top="40" Height="40" Width="300">
      <TfrxMemoView Name="T" Left="0" Top="0" Width="300" Height="20" Text="NASLOV IZVESTAJA"/>
    </TfrxReportTitle>
    <TfrxMasterData Name="MD" Top="100" Height="30" Width="300" RowCount="20">
      <TfrxMemoView Name="R" Left="0" Top="0" Width="300" Height="20" Text="Red [Line#]"/>
    </TfrxMasterData>
  </TfrxReportPage>
</TfrxReport>)";
    QTemporaryDir dir;
    PlantPrinters printers(dir.path());
    Report r;
    QString err;
    QVERIFY2(r.loadFromData(xml, dir.path(), &err), qPrintable(err));
    r.setShowPrintDialog(false);
    QString pdf = dir.filePath(QStringLiteral("naslov.pdf"));
    if (printer) {
        QVERIFY(r.print(&err));
        pdf = printers.files.first();
    } else {
        QVERIFY(r.exportPdf(pdf, &err));
    }
    // Drops the empty part after the last form feed, so the size is the number of pages with text.
    const QStringList pages = pdfText(pdf).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    QVERIFY2(pages.size() >= 2, qPrintable(QString::number(pages.size())));
    const QString first = pages[0].simplified(), second = pages[1].simplified();
    QVERIFY2(first.startsWith(QLatin1String("NASLOV IZVESTAJA ZAGLAVLJE STRANE 1 Red 1 ")),
             qPrintable(first));
    // The row number is left open here, since the place of the page break depends on the layout.
    // What counts is that the page begins with its header and has no title.
    QVERIFY2(second.startsWith(QLatin1String("ZAGLAVLJE STRANE 2 Red ")), qPrintable(second));
    QVERIFY(!second.contains(QLatin1String("NASLOV")));
}

void TestReports::commandLineTool()
{
#ifndef VESK_REPORT_TOOL
    QSKIP("vesk-report is not built");
#else
    // The build passes the path of the tool in through this macro. Without it the test is skipped,
    // not failed.
    const QString tool = QStringLiteral(VESK_REPORT_TOOL);
    // Starts at -1 because run() leaves it alone when the tool can't be started; the check for 0
    // then fails.
    int code = -1;
    QVERIFY(run(tool, {QStringLiteral("--help")}, &code).contains(QLatin1String("usage: vesk-report")));
    QCOMPARE(code, 0);
    // code still holds the 0 of the run before, so a run that doesn't finish also fails the check
    // below.
    run(tool, {QStringLiteral("only-one")}, &code);
    QVERIFY(code != 0);

    const QString json = out(QStringLiteral("data.json"));
    QFile f(json);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The tool's input is one object: each data set name with its array of rows, plus "visible",
    // which switches objects on or off by name. BarCode2 is off here, so only the internal code
    // and barcode 1 are expected in the PDF.
    f.write(QByteArray("{\"frxDBObradaStampa\": ") + kCase + ", \"visible\": {\"BarCode2\": false}}");
    f.close();
    const QString pdf = out(QStringLiteral("tool.pdf"));
    run(tool, {templatePath(QStringLiteral("StampaVesk/EtiketaGP.fr3")), json, pdf}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(decode(pdf), QStringList({QStringLiteral("12K00045"), QStringLiteral("20221380522012200000")}));

    QFile bad(out(QStringLiteral("bad.json")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("{\"frxDBObradaStampa\": [");
    bad.close();
    // Started by hand because run() returns only standard output, and the message about the bad
    // JSON goes to standard error.
    QProcess p;
    p.start(tool, {templatePath(QStringLiteral("StampaVesk/EtiketaGP.fr3")), bad.fileName(), pdf + "2"});
    QVERIFY(p.waitForFinished(30000));
    QVERIFY(p.exitCode() != 0);
    QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(QLatin1String("invalid JSON")));
    // The data file is good this time and only the template is missing. The output has a name not
    // used before, so the check that it doesn't exist can't be upset by an earlier run.
    run(tool, {out(QStringLiteral("nothing.fr3")), json, pdf + "3"}, &code);
    QVERIFY(code != 0);
    QVERIFY(!QFile::exists(pdf + "3"));
#endif
}

namespace {
// Records the steps of a run and asks to stop at the chosen one (1-based; 0: never).
struct StopAt : dataset::Progress
{
    // A test double for the user's Cancel button. The report calls step() as it goes on with its
    // rows, and the answer tells it whether to continue.
    explicit StopAt(int stopAt) : at(stopAt) {}
    bool step(qint64 done, qint64 total) override
    {
        // The step is recorded before the decision, so the one that stops the run is in the list
        // as well. With at = 2 the first call sees size 1 and returns true, the second sees size 2
        // and returns false.
        steps.emplace_back(done, total);
        return at == 0 || int(steps.size()) < at;
    }
    int at;
    std::vector<std::pair<qint64, qint64>> steps;
};
} // namespace

// A run the user stops writes no PDF and sends nothing to a printer; an earlier file of that name
// stays as it was. Not stopped, the same report comes out whole.
void TestReports::cancelledRunWritesNothing_data()
{
    QTest::addColumn<bool>("printer");
    QTest::newRow("PDF file") << false;
    QTest::newRow("printer") << true;
}

void TestReports::cancelledRunWritesNothing()
{
    QFETCH(bool, printer);
    // Needs no data set, since RowCount alone gives the rows. There are 2500 of them, so that
    // progress is reported more than once and the second step still falls among the rows.
    const QByteArray xml = R"(<TfrxReport PrintOptions.Printer="Default">
  <TfrxReportPage Name="P" PaperWidth="100" PaperHeight="100" LeftMargin="5" TopMargin="5" BottomMargin="5">
    <TfrxMasterData Name="MD" Top="0" Height="20" Width="300" RowCount="2500">
      <TfrxMemoView Name="R" Left="0" Top="0" Width="300" Height="20" Text="Red [Line#]"/>
    </TfrxMasterData>
  </TfrxReportPage>
</TfrxReport>)";
    QTemporaryDir dir;
    PlantPrinters printers(dir.path());
    Report r;
    QString err;
    QVERIFY2(r.loadFromData(xml, dir.path(), &err), qPrintable(err));
    r.setShowPrintDialog(false);
    const QString pdf = dir.filePath(QStringLiteral("redovi.pdf"));
    {
        // Puts a file where the PDF will go. The inner block closes it, so its content is on disk
        // before the report runs.
        QFile old(pdf);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("staro");
    }
    StopAt stop(2);
    r.setProgress(&stop);
    QVERIFY(!(printer ? r.print(&err) : r.exportPdf(pdf, &err)));
    QCOMPARE(err, QStringLiteral("Štampa je prekinuta."));
    // Exactly two steps: after the refusal the engine must not ask again. The total it reports is
    // the number of rows.
    QCOMPARE(stop.steps.size(), size_t(2));
    QCOMPARE(stop.steps.back().second, qint64(2500));
    QVERIFY(stop.steps.back().first < 2500);   // stopped among the rows, not after them
    // The pages made before the stop are thrown away, so a half-finished report can't be printed
    // or shown later.
    QCOMPARE(r.pageCount(), 0);
    QVERIFY(printers.chosen.isEmpty());
    // The printer's files would land in this folder too, so one name in the list rules out a
    // printed file as well as a leftover partial one.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("redovi.pdf")});
    QFile old(pdf);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("staro"));
    old.close();

    StopAt watch(0);
    // The same report runs again without a new load, so a stopped run must leave it fit for use.
    // err is cleared first because it still holds the message of the stopped run.
    r.setProgress(&watch);
    err.clear();
    QVERIFY2(printer ? r.print(&err) : r.exportPdf(pdf, &err), qPrintable(err));
    // watch is declared after r and is destroyed before it, so the report gives up the pointer
    // here.
    r.setProgress(nullptr);
    // Progress starts at 0 and ends at the full count, so a progress bar covers the whole way.
    QCOMPARE(watch.steps.front(), std::make_pair(qint64(0), qint64(2500)));
    QCOMPARE(watch.steps.back(), std::make_pair(qint64(2500), qint64(2500)));
    const QString text = pdfText(printer ? printers.files.first() : pdf).simplified();
    // The first and the last rows show that nothing is missing at either end. On failure only 80
    // characters are printed, as the whole text has 2500 rows.
    QVERIFY2(text.startsWith(QLatin1String("Red 1 Red 2 ")), qPrintable(text.left(80)));
    QVERIFY2(text.endsWith(QLatin1String("Red 2499 Red 2500")), qPrintable(text.right(80)));
}

// Creates the QApplication that the preview window and the mouse click need, and then runs the
// slots. The class is defined in this .cpp file, so its moc output has to be included below.
QTEST_MAIN(TestReports)
#include "test_reports.moc"
