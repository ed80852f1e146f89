// A workstation without a printer: the preview saves the report as PDF with its own button, a print
// from the preview that finds no printer offers the PDF instead, and so does a print straight to the
// printer; each PDF read back. A template naming a printer that is not installed still prints on
// the default one, with its warning.
#include "Od_funkcije.h"
#include "PrintReport.h"
#include "pdfcheck.h"
#include "reports/report.h"
#include "scriptedinteraction.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Prints one small blend report through printReport while the reports are told that no printer
// exists, and reads the resulting PDFs back as text. Each test queues its answers in a
// ScriptedInteraction before it prints, because printReport asks its questions before it returns.
// Tests that go through the preview also set a timer with onPreview first, which acts inside the
// preview's event loop and must close it. The last test puts a PDF-writing printer in place of
// NoPrinters to follow the fallback from an unknown name.
class NoPrinters : public reports::PrinterSystem
{
public:
    // In force for the object's lifetime, so it must stay in scope during the print. The
    // destructor puts null back, not the previous system, so two of these alive at once would
    // disturb each other.
    NoPrinters() { reports::setPrinterSystem(this); }
    ~NoPrinters() override { reports::setPrinterSystem(nullptr); }
    QStringList printerNames() const override { return {}; }
    QString defaultPrinterName() const override { return {}; }
};

PrintJob blendJob()
{
    const QJsonArray blend = QJsonDocument::fromJson(R"([{"OPIS": "Virginia FCV 2025 - A7", "BATCH_NO": "B-0417",
        "ORDER_NO": "ORD-88", "BERBA": 2025, "BROJ_BLENDA": "BL-12", "SMENA": 2}])").array();
    const QJsonArray stavke = QJsonDocument::fromJson(R"([{"KLASA": "A7", "PROCENAT": 60},
        {"KLASA": "B3", "PROCENAT": 40}])").array();
    PrintJob job{"Blend.fr3"};
    // The output stays at its default, which gives the preview; tests of the direct print set
    // Output::Printer on their own job.
    job.data = {{"frxDBBlend", reports::JsonDataSource::fromJson(blend)},
                {"frxDBStavke", reports::JsonDataSource::fromJson(stavke)},
                {"frxDBStolovi", reports::JsonDataSource::fromJson(QJsonArray())}};
    return job;
}

// Runs `step` on the preview window once it is up (inside its own event loop).
void onPreview(std::function<void(QDialog *)> step)
{
    // Must be started before printReport, which blocks until the preview is closed. The timer has
    // no parent and removes itself once it has acted.
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, step] {
        auto *preview = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // Any other modal window, or a preview not yet on screen, is passed over until a later
        // tick.
        if (!preview || preview->objectName() != QLatin1String("reportPreview") || !preview->isVisible())
            return;
        // Stopped before the step runs: a step that opens an event loop of its own would otherwise
        // let the next tick run it a second time. deleteLater is needed because this code is
        // running inside the timer's own signal.
        poll->stop();
        poll->deleteLater();
        step(preview);
    });
    poll->start();
}

// The titles of the file questions asked.
QStringList fileQuestions(const ScriptedInteraction &ui)
{
    QStringList out;
    for (const ScriptedInteraction::Call &c : ui.calls())
        if (c.kind == QLatin1String("save"))
            out << c.caption;
    return out;
}

void trigger(QDialog *preview, const char *action)
{
    QAction *a = preview->findChild<QAction *>(QLatin1String(action));
    // On failure this returns from the helper only, so the calling step goes on and closes the
    // preview, and printReport does not hang.
    QVERIFY2(a, action);
    a->trigger();
}

} // namespace

class TestPrintPdf : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void previewSavesPdf();
    void previewPrintWithoutPrinterOffersPdf();
    void printWithoutPrinterOffersPdf();
    void printWithoutPrinterDeclined();
    void missingNamedPrinterFallsBack();

private:
    QTemporaryDir m_dir;
};

void TestPrintPdf::initTestCase()
{
    RadniDir = testsupport::sourceDir() + "/templates";
    // The interaction is looked up at the time of the warning, so the text reaches the door of the
    // test then running.
    reports::Report::setWarningHandler([](const QString &text) { interaction().warning(text); });
}

void TestPrintPdf::previewSavesPdf()
{
    ScriptedInteraction ui;
    NoPrinters none;
    const QString pdf = m_dir.filePath("recept"); // the suffix is added
    ui.answerFile(pdf);
    bool closed = false;
    onPreview([&](QDialog *preview) {
        trigger(preview, "actSavePdf");
        // Saving keeps the preview open for more.
        closed = !preview->isVisible();
        // Ends the preview's event loop; without it printReport would never return.
        preview->reject();
    });
    // True although the preview was left with reject: a preview closed without printing is not a
    // failure.
    QVERIFY(printReport(blendJob(), nullptr));
    QVERIFY(!closed);
    QCOMPARE(fileQuestions(ui), QStringList{"Snimi kao PDF"});
    QVERIFY(ui.texts("warning").isEmpty());
    const QString text = testsupport::pdfText(pdf + ".pdf");
    QVERIFY2(text.contains("Receptura blenda: Virginia FCV 2025 - A7"), qPrintable(text));
    QVERIFY(text.contains("Batch No.: B-0417"));
    QVERIFY(ui.problems().isEmpty());
}

void TestPrintPdf::previewPrintWithoutPrinterOffersPdf()
{
    ScriptedInteraction ui;
    NoPrinters none;
    const QString pdf = m_dir.filePath("umesto-stampe.pdf");
    ui.answerFile(pdf);
    // Neither Rejected (0) nor Accepted (1), so a step that never ran, or a preview that stayed
    // open, cannot look like a proper close.
    int result = -1;
    onPreview([&](QDialog *preview) {
        trigger(preview, "actPrint");
        result = preview->isVisible() ? -1 : preview->result();
        // Still open means the test has failed already; closing it keeps the run from hanging.
        if (preview->isVisible())
            preview->reject();
    });
    QVERIFY(printReport(blendJob(), nullptr));
    QCOMPARE(ui.texts("warning"), QStringList{"Štampa nije uspela: Nijedan štampač nije instaliran"});
    QCOMPARE(fileQuestions(ui), QStringList{"Nijedan štampač nije instaliran: snimi izveštaj kao PDF"});
    // Saved instead of printed: the preview closes as after a print.
    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY(testsupport::pdfText(pdf).contains("Order No.: ORD-88"));
    QVERIFY(ui.problems().isEmpty());
}

void TestPrintPdf::printWithoutPrinterOffersPdf()
{
    ScriptedInteraction ui;
    NoPrinters none;
    const QString pdf = m_dir.filePath("direktno.pdf");
    // Two questions come in this order: whether to save a PDF at all, then where. The preview asks
    // only the second.
    ui.answerYes();
    ui.answerFile(pdf);
    PrintJob job = blendJob();
    job.output = PrintJob::Output::Printer;
    job.printDialog = false;
    QVERIFY(printReport(job, nullptr));
    QCOMPARE(ui.texts("question"),
             QStringList{"Štampa nije uspela: Nijedan štampač nije instaliran.\n\nSnimiti izveštaj kao PDF?"});
    QVERIFY(ui.texts("error").isEmpty());
    const QString text = testsupport::pdfText(pdf);
    QVERIFY2(text.contains("Broj blenda: BL-12"), qPrintable(text));
    QVERIFY(ui.problems().isEmpty());
}

void TestPrintPdf::printWithoutPrinterDeclined()
{
    ScriptedInteraction ui;
    NoPrinters none;
    ui.answerNo();
    PrintJob job = blendJob();
    job.output = PrintJob::Output::Printer;
    job.printDialog = false;
    // Declined means nothing came out, so the result is false, while a PDF saved in place of the
    // print counts as true.
    QVERIFY(!printReport(job, nullptr));
    QVERIFY(fileQuestions(ui).isEmpty());
    QCOMPARE(ui.texts("question").size(), 1);
    QVERIFY(ui.problems().isEmpty());
}

void TestPrintPdf::missingNamedPrinterFallsBack()
{
    ScriptedInteraction ui;
    testsupport::PdfPrinters printers(m_dir.path(), "Zebra-Magacin", "fallback");
    PrintJob job = blendJob();
    job.output = PrintJob::Output::Printer;
    job.printDialog = false;
    // Names a printer other than the only one set up above, as a template might.
    job.setUp = [](reports::Report &r) { r.setPrinterName("Kancelarija-HP"); };
    QVERIFY(printReport(job, nullptr));
    QCOMPARE(ui.texts("warning"),
             QStringList{"Štampač \"Kancelarija-HP\" nije instaliran; štampa se na podrazumevanom štampaču "
                         "\"Zebra-Magacin\"."});
    // Exactly one file: the fallback prints once.
    QCOMPARE(printers.files.size(), 1);
    QVERIFY(testsupport::pdfText(printers.files.first()).contains("Batch No.: B-0417"));
    QVERIFY(ui.texts("question").isEmpty());
}

QTEST_MAIN(TestPrintPdf)
#include "test_print_pdf.moc"
