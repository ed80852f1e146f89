// The one print call of the screens: a missing template as each kind of print meets it, and a template
// that is there going out with the screen's data, texts, marks and copies, to the preview or the printer.
#include "Od_funkcije.h"
#include "PrintReport.h"
#include "reports/report.h"
#include "screentest.h"
#include "testsupport.h"

#include <QTest>

// Calls printReport with the preview and the printer replaced by hooks that count and report
// success, so no window or device is needed. The job's setUp and prepared callbacks and the two
// hooks all write to m_steps, which shows how far a print got and in what order. A missing
// template must leave that list empty, and a present one must give setUp, prepared and then one of
// the two outputs. init installs the hooks and the template folder, and cleanup takes them back.
class TestPrintReport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void missingTemplate_data();
    void missingTemplate();
    void goesOut_data();
    void goesOut();

private:
    std::unique_ptr<ScriptedInteraction> m_ui;
    // The working folder found by init, put back by cleanup.
    QString m_radniDir;
    int m_previews = 0;
    int m_prints = 0;
    QStringList m_steps;
};

// QTest keeps data columns as meta-typed values, so both enums must be known to the meta-type
// system.
Q_DECLARE_METATYPE(PrintJob::Output)
Q_DECLARE_METATYPE(PrintJob::WhenMissing)

void TestPrintReport::init()
{
    m_ui = std::make_unique<ScriptedInteraction>();
    m_radniDir = RadniDir;
    RadniDir = testsupport::sourceDir() + "/templates";
    // One test object serves all functions and data rows, so counts from the previous run would
    // carry over.
    m_previews = m_prints = 0;
    m_steps.clear();
    reports::Report::setPreviewHook([this](reports::Report &) {
        ++m_previews;
        m_steps << "preview";
        return true;
    });
    reports::Report::setPrintHook([this](reports::Report &) {
        ++m_prints;
        m_steps << "print";
        return true;
    });
}

void TestPrintReport::cleanup()
{
    reports::Report::setPreviewHook({});
    reports::Report::setPrintHook({});
    RadniDir = m_radniDir;
    // A failed check returns from cleanup at once, so the hooks and the folder are put back before
    // it.
    QVERIFY2(m_ui->problems().isEmpty(), qPrintable(m_ui->problems().join("; ")));
    m_ui.reset();
}

void TestPrintReport::missingTemplate_data()
{
    QTest::addColumn<PrintJob::Output>("output");
    QTest::addColumn<PrintJob::WhenMissing>("whenMissing");
    QTest::addColumn<QString>("missingText");
    QTest::addColumn<QStringList>("said");
    // %1: the template's full path, below the working folder of the test function.
    const QString path = "%1";
    using O = PrintJob::Output;
    using W = PrintJob::WhenMissing;
    // An empty missingText gives the standard message with the path; a text of the screen's own
    // replaces it whole, as two rows below. Silent says nothing on either output, though the print
    // still fails.
    QTest::newRow("report to the preview") << O::Preview << W::Said << QString()
                                           << QStringList{"Ne postoji fajl!! " + path};
    QTest::newRow("report to the printer") << O::Printer << W::Said << QString()
                                           << QStringList{"Ne postoji fajl!! " + path};
    QTest::newRow("the screen's own text") << O::Preview << W::Said << "Ne postoji fajl: Nalog.fr3"
                                           << QStringList{"Ne postoji fajl: Nalog.fr3"};
    QTest::newRow("label to the preview") << O::Preview << W::Silent << QString() << QStringList();
    QTest::newRow("label to the printer") << O::Printer << W::Silent << QString() << QStringList();
}

void TestPrintReport::missingTemplate()
{
    QFETCH(PrintJob::Output, output);
    QFETCH(PrintJob::WhenMissing, whenMissing);
    QFETCH(QString, missingText);
    QFETCH(QStringList, said);
    // Filled in here because QTest calls the _data function before init, when RadniDir does not
    // yet point to the test templates. Texts without %1 stay as they are.
    said.replaceInStrings("%1", templatePath("StampaVesk", "Nalog.fr3"));
    // The folder is there, with the other templates; only this one is missing.
    PrintJob job{"Nalog.fr3"};
    job.output = output;
    job.whenMissing = whenMissing;
    job.missingText = missingText;
    job.setUp = [this](reports::Report &) { m_steps << "setUp"; };
    job.prepared = [this](const reports::Report &) { m_steps << "prepared"; };
    QVERIFY(!printReport(job, nullptr));
    QCOMPARE(m_ui->texts(), said);
    // No step at all: the missing template is noticed before setUp is called.
    QCOMPARE(m_steps, QStringList());
}

void TestPrintReport::goesOut_data()
{
    QTest::addColumn<PrintJob::Output>("output");
    QTest::newRow("preview") << PrintJob::Output::Preview;
    QTest::newRow("printer") << PrintJob::Output::Printer;
}

void TestPrintReport::goesOut()
{
    QFETCH(PrintJob::Output, output);
    auto rows = std::make_shared<reports::JsonDataSource>();
    rows->setFields({"OPIS", "KOMADA", "TEZINA", "NAPOMENA"});
    rows->addRow({"Kutija 26K00001", 1, "200,00", QVariant()});
    // The second row is the one looked for in the output, so a print that stopped after the first
    // would be noticed.
    rows->addRow({"Batch 71", 4, "412,50", "obrisana 1"});

    PrintJob job{"Sledljivost.fr3", "StampaVesk", {{"frxDBSledljivost", rows}}};
    job.output = output;
    job.printDialog = false;
    job.copies = 3;
    job.texts = {{"MemoBroj", "Broj: 26K00001"}, {"NemaTakvog", "x"}};
    job.visible = {{"MemoNaslov", false}};
    QString seen;
    // A failed check leaves only this lambda; the print goes on and the test fails at its end.
    job.setUp = [&](reports::Report &r) {
        m_steps << "setUp";
        // Set up on the template as read: the screen's texts and marks are in, nothing laid out yet.
        QCOMPARE(r.pageCount(), 0);
        QCOMPARE(r.findObject("MemoBroj")->text(), QString("Broj: 26K00001"));
        QVERIFY(!r.findObject("MemoNaslov")->isVisible());
        QCOMPARE(r.dataSource("frxDBSledljivost")->rowCount(), 2);
        QCOMPARE(r.copies(), 3);
        QVERIFY(!r.showPrintDialog());
    };
    job.prepared = [&](const reports::Report &r) {
        m_steps << "prepared";
        // Laid out by now, unlike in setUp, where the page count was still 0.
        QVERIFY(r.pageCount() >= 1);
        for (const reports::PreparedPage &p : r.preparedPages())
            for (const reports::PreparedItem &i : p.items)
                seen += i.text + "\n";
    };
    QVERIFY(printReport(job, nullptr));
    const bool preview = output == PrintJob::Output::Preview;
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(m_steps, (QStringList{"setUp", "prepared", preview ? "preview" : "print"}));
    QCOMPARE(m_previews, preview ? 1 : 0);
    // Three copies are asked for, yet the print hook runs once: the number travels as a setting of
    // the report, not as repeated prints.
    QCOMPARE(m_prints, preview ? 0 : 1);
    QVERIFY2(seen.contains("Broj: 26K00001") && seen.contains("Batch 71") && seen.contains("412,50"),
             qPrintable(seen));
    QCOMPARE(m_ui->texts(), QStringList());
}

QTEST_MAIN(TestPrintReport)
#include "test_print_report.moc"
