// The four lab reports, offscreen on a copy of the demo database, over lab records written by the
// lab entry screens: the stem analyses with their total stem share and the standard deviation row,
// the degradation results, the nicotine and sugar records of the day, the foreign matter pivot with
// the bale's grower, and the exports read back.
#include "LabReportRules.h"
#include "LabRules.h"
#include "LabScreens.h"
#include "OD_DM.h"
#include "OD_Primese.h"
#include "OD_RebroUStripsu.h"
#include "OD_SadrzajNikotinaSecera.h"
#include "OD_degradacija_lista.h"
#include "OD_glavna.h"
#include "OD_izv_degradacija_lista.h"
#include "OD_izv_nikotin_secer.h"
#include "OD_izv_primese.h"
#include "OD_izv_rebro_u_listu.h"
#include "PeriodFilter.h"
#include "programfixture.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "widgets/datagrid.h"
#include "widgets/format.h"
#include "widgets/pivotgrid.h"
#include "VeskScreens.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using testsupport::ProgramFixture;

namespace {

// A fixed day keeps the expected rows independent of the date the tests run on. Only the nicotine
// test works with the current date, because it clicks "Pregled" on the period its screen opens
// with.
const QDate kDay(2026, 3, 10);
const QString kMask = "###,###,##0.00";

// Expected footer texts go through the same formatter and mask, because the footers are compared
// as strings. The square root of 200, for instance, is compared as the text with two decimals and
// not as 14.1421...
QString num(double v)
{
    return widgets::formatNumber(v, kMask);
}

// One lab record as its entry screen writes it: "Nov nalog (F2)", the header's fields, the values of
// the items the screen filled from the parameters, "Snimi (F3)". Returns the record's ID.
template<typename Screen>
int enterRecord(const QDate &datum, const QTime &vreme, const QHash<QString, QVariant> &fields,
                const QList<double> &items = {}, const QList<double> &percent = {})
{
    // The entry screen is never shown and is destroyed when the function returns, so each record
    // starts from a fresh form and nothing carries over from the one before.
    std::unique_ptr<Screen> f(createForm<Screen>(fmGlavna));
    f->PravoInsert = f->PravoUpdate = f->PravoDelete = true;
    // The new record has to exist before anything is edited: this click supplies both the header
    // row and the item rows that the loop below only fills in.
    f->btNoviDocClick();
    dataset::DataSet &rec = f->cdsProcessing;
    rec.edit();
    rec.field("DATUM").setValue(datum);
    rec.field("VREME").setValue(vreme);
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        // The variant's own type picks the setter, so the caller's literal matters: 100.0 is set
        // as a double, 100 as an int, and whatever is neither goes in as text. QHash gives no
        // fixed iteration order, so no field passed here may depend on another being set first.
        const QVariant &v = it.value();
        if (v.typeId() == QMetaType::Double)
            rec.field(it.key()).setValue(v.toDouble());
        else if (v.typeId() == QMetaType::Int)
            rec.field(it.key()).setValue(v.toInt());
        else
            rec.field(it.key()).setValue(v.toString());
    }
    // The header is posted before the items are touched, and each item is posted before the next
    // move, so no row is left in edit mode when the record is saved.
    rec.post();
    dataset::DataSet &st = f->cdsStavkeMerenja;
    // Items are matched by position, not by name: items[0] goes to the first parameter row the
    // screen filled in. The list may be shorter than the rows, which leaves the rest as they are,
    // but it must not be longer.
    for (int i = 0; i < items.size(); ++i) {
        st.moveTo(i);
        st.edit();
        st.field("KOLICINA").setValue(items[i]);
        // A percent list that is shorter or missing leaves PROCENAT of the remaining items to the
        // screen. The stem and degradation records rely on this and pass quantities only.
        if (i < percent.size())
            st.field("PROCENAT").setValue(percent[i]);
        st.post();
    }
    // The ID is already there before saving and is read now, so the result does not depend on
    // where the dataset stands after "Snimi".
    const int id = rec.field("ID").asInt();
    f->btSnimiClick();
    return id;
}

// The first sheet of a workbook, cell by cell as text.
const char *kXlsxReader = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(json.dumps([[None if c.value is None else str(c.value) for c in row] for row in ws.iter_rows()]))
)";

// The cells of the first table of a web page, row by row, as a browser's parser reads them.
const char *kHtmlReader = R"(
import json, sys
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(self):
        super().__init__(); self.rows = []; self.cell = None
    def handle_starttag(self, tag, attrs):
        if tag == 'tr': self.rows.append([])
        if tag in ('td', 'th'): self.cell = ''
    def handle_endtag(self, tag):
        if tag in ('td', 'th') and self.cell is not None:
            self.rows[-1].append(self.cell.strip()); self.cell = None
    def handle_data(self, data):
        if self.cell is not None: self.cell += data
p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read())
print(json.dumps(p.rows))
)";

// Runs one of the Python readers above on a file; with -c the path arrives in the script as
// sys.argv[1]. An exported file is thereby judged by a parser that shares no code with the
// exporter. A failure gives an empty array, so the size check each caller makes next fails instead
// of the test crashing.
QJsonArray readBack(const char *reader, const QString &path)
{
    const QString python = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    QProcess p;
    p.start(python, {"-c", reader, path});
    // waitForFinished is false both when Python could not be started and when it runs longer than
    // 60 seconds. A script error, such as openpyxl not being installed or the file not existing,
    // shows as a nonzero exit code, and its traceback goes to the test log.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning("%s", p.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

// An empty cell becomes an empty string instead of being dropped, so an index into the result
// stays the column number of the sheet.
QStringList row(const QJsonArray &sheet, int r)
{
    QStringList out;
    for (const QJsonValue &v : sheet[r].toArray())
        out << (v.isNull() ? QString() : v.toString());
    return out;
}

} // namespace

// Qt Test calls init and cleanup around every test function and every data row, so each gets its
// own scripted user and database fixture. The exact record counts checked below depend on that.
// The usual course of a test is to enter records, check that no message appeared, open the report,
// fetch a period and compare the dataset, the grid and the exported file.
class TestLabReports : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installVeskScreens(); }
    void init();
    void cleanup();
    void rulesWithoutWidgets();
    void stemDeviationRow_data();
    void stemDeviationRow();
    void stemBandsTotalAndExport();
    void degradationRowsAndDeviation_data();
    void degradationRowsAndDeviation();
    void nicotineOfTheDayAndExports();
    void foreignMatterPivot();
    void fetchShowsProgressAndStops();
    void openedFromTheMenu_data();
    void openedFromTheMenu();

private:
    template<typename T>
    T *screen()
    {
        // The form is remembered in m_screen for cleanup to delete. There is room for one, so a
        // test that called this twice would leave the first form without an owner. A window that
        // does not become active only gives a warning, and the test goes on.
        auto *f = createForm<T>(fmGlavna);
        m_screen = f;
        f->resize(1400, 800);
        f->show();
        QApplication::setActiveWindow(f);
        if (!QTest::qWaitForWindowActive(f))
            qWarning("the screen did not become active");
        return f;
    }
    static void pregled(PeriodFilter *period, const QDate &od, const QDate &doDatuma)
    {
        // The button gets a real mouse click, so it must be visible and enabled. The tests read
        // the dataset right after this returns, which means the fetch has to finish within the
        // click; only footers and geometry are polled for.
        period->setPeriod(od, doDatuma);
        QTest::mouseClick(period->pregled(), Qt::LeftButton);
    }
    // The five items are the fractions in the order OBJ, #7, #12, #12 mesh and pan. With a sample
    // of 100 g the grams equal the percentages, so {1.5, 2.25, 0.75, 3, 10} gives 1.5 % OBJ and 10
    // % pan.
    int stem(const QDate &d, const QTime &t, double sample, const QList<double> &items)
    {
        return enterRecord<TOD_Rebro_u_stripsu>(d, t, {{"KOLICINA", sample}, {"BATCH_NO", "B1"}}, items);
    }

    // The titles of the save dialogs asked so far.
    QStringList saveTitles() const
    {
        // The calls pile up over the whole test, so the result lists every save dialog in the
        // order asked, not just the latest.
        QStringList t;
        for (const auto &c : m_ui->calls())
            if (c.kind == "save")
                t << c.caption;
        return t;
    }

    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
    // A QPointer turns null by itself when the form is destroyed elsewhere, so cleanup does not
    // delete it a second time.
    QPointer<QWidget> m_screen;
};

void TestLabReports::init()
{
    testsupport::startScreenTest(m_ui, m_fx);
}

void TestLabReports::cleanup()
{
    // The form goes first, while the fixture and the scripted user it was opened with still exist.
    // Tests that opened no report leave the pointer null, and deleting null does nothing.
    delete m_screen;
    testsupport::closeScreens();
    testsupport::finishScreenTest(m_ui, m_fx);
}

void TestLabReports::rulesWithoutWidgets()
{
    // The total is the sum of the first three fractions, 1.5 + 2.25 + 0.75. QCOMPARE compares
    // doubles with a small relative tolerance, so rounding in the last binary digits does not fail
    // these checks.
    QCOMPARE(lab::ukupnoSteam(1.5, 2.25, 0.75), 4.5);
    QCOMPARE(lab::ukupnoSteam(0.11115, 0, 0), 0.1112); // four decimal places
    // This is the sample formula, which divides by n - 1: the average is 4, the squares are 4 + 0
    // + 4 = 8, and 8 / 2 = 4 has the root 2. Dividing by n would give about 1.63.
    QCOMPARE(*lab::sampleDeviation({2.0, 4.0, 6.0}), 2.0);
    // A missing value counts as 0 around the average of the values there (4): sqrt((4+16+4)/2).
    QCOMPARE(*lab::sampleDeviation({2.0, std::nullopt, 6.0}), std::sqrt(12.0));
    // With one value n - 1 is zero, so there is no deviation to return and the optional stays
    // empty, just as it does for an empty list.
    QVERIFY(!lab::sampleDeviation({3.0}));
    QVERIFY(!lab::sampleDeviation({}));
    // Here a missing value is skipped, unlike in the deviation: the average is (5 - 1 + 2) / 3 =
    // 2, where counting it as 0 would give 1.5. A column with nothing but missing values has no
    // average at all.
    const lab::ColumnStats s = lab::columnStats({5.0, std::nullopt, -1.0, 2.0});
    QCOMPARE(*s.avg, 2.0);
    QCOMPARE(*s.min, -1.0);
    QCOMPARE(*s.max, 5.0);
    QVERIFY(!lab::columnStats({std::nullopt}).avg);
}

void TestLabReports::stemDeviationRow_data()
{
    // "% OBJ" of each analysis of the period (sample 100 g, fraction A in grams), and the first
    // footer row under it.
    QTest::addColumn<QList<double>>("obj");
    QTest::addColumn<double>("firstRow");
    QTest::addColumn<double>("average");
    QTest::newRow("three analyses") << QList<double>{2, 4, 6} << 2.0 << 4.0;
    // One analysis has no deviation, and the first footer row then shows the column's own value,
    // 3.5, rather than staying blank.
    QTest::newRow("one analysis shows its own values") << QList<double>{3.5} << 3.5 << 3.5;
    // Equal values do have a deviation, zero, and it must appear as a formatted zero. This keeps
    // "no spread" apart from "too few analyses".
    QTest::newRow("two equal") << QList<double>{1.25, 1.25} << 0.0 << 1.25;
}

void TestLabReports::stemDeviationRow()
{
    QFETCH(QList<double>, obj);
    QFETCH(double, firstRow);
    QFETCH(double, average);
    // Each analysis gets its own minute. The fractions after the first are 1, 0, 0, 0 throughout,
    // so the total stem of each row is simply its OBJ share plus 1.
    for (int i = 0; i < obj.size(); ++i)
        stem(kDay, QTime(8, i), 100, {obj[i], 1, 0, 0, 0});
    // A message from the entry screens would mean that the records were not saved as intended, so
    // this is settled before the report is opened.
    QCOMPARE(m_ui->texts(), QStringList());
    auto *f = screen<TOD_IzvRebroUListu>();
    pregled(f->period, kDay, kDay);
    QCOMPARE(f->cdsIzvestaj.recordCount(), obj.size());
    widgets::DataGrid *g = f->cxGrid1;
    // The average is polled for because the footer need not be filled in yet when the click
    // returns. Once it is there, the other footer rows are compared without waiting.
    QTRY_COMPARE(g->footerText("PROCENAT_OBJ", 1), num(average));
    QCOMPARE(g->footerText("PROCENAT_OBJ", 0), num(firstRow));
    QCOMPARE(g->footerText("PROCENAT_OBJ", 2), num(*std::min_element(obj.begin(), obj.end())));
    QCOMPARE(g->footerText("PROCENAT_OBJ", 3), num(*std::max_element(obj.begin(), obj.end())));
    // Every measured column has its four rows; fraction B is 1 everywhere.
    QCOMPARE(g->footerText("PROCENAT_7SL", 0), num(obj.size() > 1 ? 0.0 : 1.0));
    QCOMPARE(g->footerText("KOLICINA", 1), num(100));
    // Adding the constant 1 of fraction B moves the average but not the spread. For 2, 4, 6 the
    // totals are 3, 5, 7, with average 5 and deviation still 2; the single analysis of 3.5 shows
    // 4.5 in both rows.
    QCOMPARE(g->footerText("UKUPNOSTEAM", 1), num(average + 1));
    QCOMPARE(g->footerText("UKUPNOSTEAM", 0), obj.size() > 1 ? num(firstRow) : num(average + 1));
    const QStringList labels{g->footerText("SMENA", 0), g->footerText("SMENA", 1), g->footerText("SMENA", 2),
                             g->footerText("SMENA", 3)};
    QCOMPARE(labels, (QStringList{"St. devijacija:", "Average:", "Min:", "Max:"}));
    // Computed once after loading: a later recalculation of the footer keeps it.
    g->recalcSummaries();
    QCOMPARE(g->footerText("PROCENAT_OBJ", 0), num(firstRow));
    QCOMPARE(m_ui->texts(), QStringList());

    // An empty period: nothing listed, no deviation left from before.
    pregled(f->period, kDay.addDays(1), kDay.addDays(1));
    QVERIFY(f->cdsIzvestaj.isEmpty());
    QTRY_VERIFY(g->footerText("PROCENAT_OBJ", 0).isEmpty());
    // Only the number disappears with an empty period; the label stays in its column.
    QCOMPARE(g->footerText("SMENA", 0), QString("St. devijacija:"));
}

void TestLabReports::stemBandsTotalAndExport()
{
    // The total takes in the first three fractions only, 1.5 + 2.25 + 0.75 = 4.5. The 3 of the
    // mesh and the 10 of the pan must not enter it.
    const int id = stem(kDay, QTime(9, 0), 100, {1.5, 2.25, 0.75, 3, 10});
    // Not listed: a deleted analysis, one of the next day, and a degradation sample of the day.
    lab::markDeleted(DM_OD->SC_OD, stem(kDay, QTime(10, 0), 100, {50, 0, 0, 0, 0}));
    stem(kDay.addDays(1), QTime(7, 0), 100, {50, 0, 0, 0, 0});
    enterRecord<TOD_Degradacija>(kDay, QTime(9, 30), {{"KOLICINA", 100.0}}, {50, 50, 0, 0, 0});

    auto *f = screen<TOD_IzvRebroUListu>();
    QCOMPARE(f->windowTitle(), QString("Analiza ostatka rebra u listu"));
    // The period opens on the current month. Its last day is found by going one month on from the
    // first and one day back, which copes with months of any length: 1 February leads to 1 March
    // and back to the last day of February.
    QCOMPARE(f->period->od(), QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1));
    QCOMPARE(f->period->doDatuma(), f->period->od().addMonths(1).addDays(-1));
    QCOMPARE(f->period->pregled()->text(), QString("Pregled"));
    QCOMPARE(f->cxButton1->text(), QString("Štampaj (F4)"));
    // Both ends of the period count in full: the analysis at 9:00 on the last day is listed, the
    // one at 7:00 the next morning is not.
    pregled(f->period, kDay.addDays(-3), kDay);
    QCOMPARE(f->cdsIzvestaj.recordCount(), 1);
    QCOMPARE(f->cdsIzvestaj.value(0, "ID").toInt(), id);
    // The total column is addressed both as UkupnoSteam and as UKUPNOSTEAM in this test, so
    // looking a column up by name must not depend on case.
    QCOMPARE(f->cdsIzvestaj.value(0, "UkupnoSteam").toDouble(), 4.5);
    QCOMPARE(f->cdsIzvestaj.value(0, "PROCENAT_PAN").toDouble(), 10.0);

    widgets::DataGrid *g = f->cxGrid1;
    // The captions stand in column order, and the same list is later expected as the header row of
    // the exported sheet. The indexes used there follow it: 1 is the batch, 8 is "% OBJ" and 17 is
    // the total stem.
    const QStringList captions{"Datum", "Broj batch-a", "Broj kutije", "Vreme", "Kolicina uzorka",
                               "Klasa-grade", "Smena", "Kolicina OBJ", "% OBJ", "Kolicina #7", "% #7",
                               "Kolicina #12", "% #12", "Kolicina #12mesh", "% 12mesh", "Kolicina pan",
                               "% pan", "Total stem % (A+B+C)"};
    QCOMPARE(g->visibleCaptions(), captions);
    const QStringList bands{"Podaci o uzorku", "A - OBJ Stem 3/32\"", "B - #7 Slotted", "C - #12 Slotted",
                            "D - #12 Mesh", "E - Fibre on pan", "Ukupno"};
    QStringList got;
    for (int b = 0; b < g->bandCount(); ++b)
        got << g->bandCaption(b);
    QCOMPARE(got, bands);
    QCOMPARE(g->bandOf("CASE_NO"), QString("Podaci o uzorku"));
    QCOMPARE(g->bandOf("PROCENAT_12MESH"), QString("D - #12 Mesh"));
    QCOMPARE(g->bandOf("UkupnoSteam"), QString("Ukupno"));
    QWidget *bandRow = g->findChild<QWidget *>("bandRow");
    QVERIFY(bandRow && bandRow->isVisible());
    // A band's caption spans its columns' headers, and follows them when the grid scrolls sideways.
    auto headerSpan = [g](const QString &first, const QString &last) {
        QHeaderView *h = g->view()->horizontalHeader();
        const int a = g->model()->columnOf(first), b = g->model()->columnOf(last);
        // The header gives section positions relative to the viewport, and they already take
        // scrolling into account. Adding the viewport's origin turns them into the grid's own
        // coordinates, in which bandGeometry is compared.
        const QPoint origin = g->view()->viewport()->mapTo(g, QPoint(0, 0));
        return std::pair(origin.x() + h->sectionViewportPosition(a),
                         origin.x() + h->sectionViewportPosition(b) + h->sectionSize(b));
    };
    auto bandSpan = [g](int band) {
        // The right edge is left + width because QRect::right() is one pixel less. headerSpan
        // returns the same kind of edge, the first pixel after the last column.
        const QRect r = g->bandGeometry(band);
        return std::pair(r.left(), r.left() + r.width());
    };
    QTRY_COMPARE(bandSpan(1), headerSpan("KOLICINA_OBJ", "PROCENAT_OBJ"));
    QCOMPARE(bandSpan(0), headerSpan("DATUM", "SMENA"));
    QVERIFY(g->bandGeometry(1).bottom() < g->view()->viewport()->mapTo(g, QPoint(0, 0)).y());
    // At the far right the last band has to sit over its column, and a band near the left must
    // have moved along with its headers even where it is partly or wholly out of view.
    g->view()->horizontalScrollBar()->setValue(g->view()->horizontalScrollBar()->maximum());
    QTRY_COMPARE(bandSpan(6), headerSpan("UKUPNOSTEAM", "UKUPNOSTEAM"));
    QCOMPARE(bandSpan(1), headerSpan("KOLICINA_OBJ", "PROCENAT_OBJ"));

    // "Export" → "Excel": every row with its shown columns, read back.
    QTemporaryDir dir;
    const QString path = dir.filePath("rebro.xlsx");
    // The answer is queued before the menu item is triggered, because the save dialog is asked for
    // inside the trigger and there is no later moment to supply the name.
    m_ui->answerFile(path);
    QCOMPARE(f->pmExport->subMenu("Export1")->title(), QString("Export"));
    QCOMPARE(f->pmExport->item("Excel1")->text(), QString("Excel"));
    f->pmExport->item("Excel1")->trigger();
    QCOMPARE(saveTitles(), QStringList{"Izvoz podataka u excel"});
    const QJsonArray sheet = readBack(kXlsxReader, path);
    // Row 0 holds the captions and row 1 the only analysis. The check is a lower bound, which
    // leaves room for further rows below the data.
    QVERIFY(sheet.size() >= 2);
    QCOMPARE(row(sheet, 0), captions);
    const QStringList data = row(sheet, 1);
    QCOMPARE(data[1], QString("B1"));
    QCOMPARE(data[8].toDouble(), 1.5);
    QCOMPARE(data[17].toDouble(), 4.5);
    QVERIFY(m_ui->progressRuns().back().title == "Izvoz podataka u excel");
}

void TestLabReports::degradationRowsAndDeviation_data()
{
    // Each sample's five fraction quantities (sample weight 200 g); the expected shares of the first.
    QTest::addColumn<QList<QList<double>>>("samples");
    QTest::addColumn<QStringList>("firstRow"); // OVER1, TOTALOVER1_12, ONPAN under "St. devijacija:"
    QTest::addColumn<QStringList>("average");
    // The fractions of each sample add up to 100, so grams and shares are the same numbers. For
    // "Total Over 1+1/2" the samples give 80 and 30, average 55, squares 625 + 625 = 1250, divided
    // by n - 1 = 1.
    QTest::newRow("two samples")
        << QList<QList<double>>{{30, 50, 20, 0, 0}, {10, 20, 30, 30, 10}}
        // OVER1 30 and 10: sqrt(200); 1+1/2: 80 and 30: sqrt(1250); pan 0 and 10: sqrt(50)
        << QStringList{num(std::sqrt(200.0)), num(std::sqrt(1250.0)), num(std::sqrt(50.0))}
        << QStringList{num(20), num(55), num(5)};
    QTest::newRow("one sample keeps its summaries") << QList<QList<double>>{{25, 25, 25, 15, 10}}
                                                    << QStringList{num(25), num(50), num(10)}
                                                    << QStringList{num(25), num(50), num(10)};
}

void TestLabReports::degradationRowsAndDeviation()
{
    QFETCH(QList<QList<double>>, samples);
    QFETCH(QStringList, firstRow);
    QFETCH(QStringList, average);
    QList<int> ids;
    // The sample weight is 200 g and up while the fractions add up to 100 g, so the two possible
    // divisors give different shares: 30 g is 30 % of the fraction total but would be only 15 % of
    // the weight.
    for (int i = 0; i < samples.size(); ++i)
        ids << enterRecord<TOD_Degradacija>(kDay, QTime(11, i), {{"KOLICINA", 200.0 + i}, {"BATCH_NO", "D7"}},
                                            samples[i]);
    stem(kDay, QTime(11, 30), 100, {5, 5, 5, 5, 5}); // another kind
    QCOMPARE(m_ui->texts(), QStringList());

    auto *f = screen<TOD_IzvDegradacijaLista>();
    QCOMPARE(f->windowTitle(), QString("Rezultati degradacije lista"));
    pregled(f->period, kDay, kDay);
    dataset::DataSet &ds = f->cdsIzvestaj;
    QCOMPARE(ds.recordCount(), samples.size());
    for (int i = 0; i < samples.size(); ++i) {
        QCOMPARE(ds.value(i, "ID").toInt(), ids[i]);
        const QList<double> &q = samples[i];
        // The shares are taken from the sum of the five fractions, not from the sample weight. For
        // {10, 20, 30, 30, 10} that is 100, which makes the total over 1/4 equal to 60 and the
        // total of 1/8 and pan equal to 40.
        const double total = q[0] + q[1] + q[2] + q[3] + q[4];
        QCOMPARE(ds.value(i, "UKUPNAKOLICINA").toDouble(), total);
        QCOMPARE(ds.value(i, "KOLICINA_OV14").toDouble(), q[2]);
        QCOMPARE(ds.value(i, "OVER1").toDouble(), q[0] * 100 / total);
        QCOMPARE(ds.value(i, "TOTALOVER1_14").toDouble(), (q[0] + q[1] + q[2]) * 100 / total);
        QCOMPARE(ds.value(i, "TOTALOVER18_PAN").toDouble(), (q[3] + q[4]) * 100 / total);
        // The dataset also carries the square of the share, so a share of 30 comes with 900.
        QCOMPARE(ds.value(i, "OVER1_SUM2").toDouble(), std::pow(q[0] * 100 / total, 2));
    }
    widgets::DataGrid *g = f->cxGrid1;
    QCOMPARE(g->visibleCaptions(),
             (QStringList{"Datum", "Broj batch-a", "Vreme", "Kolicina uzorka", "Klasa-grade",
                          "A - Kolicina Over 1\"", "B - Kolicina Over 1/2\"", "C - Kolicina Over 1/4\"",
                          "D - Kolicina Over 1/8", "E - Kolicina pan", "Ukupna kolicina (A+B+C+D+E)",
                          "Over1 (%)",
                          "Over1/2 (%)", "Total Over 1+1/2  (%)", "Over14 (%)", "Total Over 1/4  (%)",
                          "Over18 (%)", "OnPan (%)", "Total Over18+Pan  (%)"}));
    QCOMPARE(g->bandOf("KOLICINA_PAN"), QString("Kolicine"));
    QCOMPARE(g->bandOf("ONPAN"), QString("Procenat"));
    QCOMPARE(g->bandOf("GRADE"), QString("Podaci o uzorku"));

    QTRY_COMPARE(g->footerText("OVER1", 1), average[0]);
    // The three columns come in the order in which the data rows list their expected texts; a
    // change in one place needs the same change in the other.
    auto shares = [g](int footerRow) {
        return QStringList{g->footerText("OVER1", footerRow), g->footerText("TOTALOVER1_12", footerRow),
                           g->footerText("ONPAN", footerRow)};
    };
    QCOMPARE(shares(0), firstRow);
    QCOMPARE(shares(1), average);
    const QStringList labels{g->footerText("UKUPNAKOLICINA", 0), g->footerText("UKUPNAKOLICINA", 1),
                             g->footerText("UKUPNAKOLICINA", 2), g->footerText("UKUPNAKOLICINA", 3)};
    QCOMPARE(labels, (QStringList{"St. devijacija:", "Average:", "Min:", "Max:"}));
    // Weights run from 200 upwards in steps of 1, so two samples give 200 and 201 with the average
    // 200.5. This column writes the prefix into each footer cell itself, while the share columns
    // rely on the labels under the total quantity.
    const double lastSample = 200.0 + samples.size() - 1;
    QCOMPARE(g->footerText("KOLICINA", 1), "Avg: " + num((200.0 + lastSample) / 2));
    QCOMPARE(g->footerText("KOLICINA", 2), "Min: " + num(200));
    QCOMPARE(g->footerText("KOLICINA", 3), "Max: " + num(lastSample));
    QVERIFY(g->footerText("KOLICINA_OV1", 1).isEmpty()); // quantities have no footer

    QTemporaryDir dir;
    // The name is given without an extension, and the file is then expected under the name with
    // .xlsx added.
    const QString path = dir.filePath("degradacija");
    m_ui->answerFile(path);
    f->pmExport->item("Excel1")->trigger();
    const QJsonArray sheet = readBack(kXlsxReader, path + ".xlsx");
    QVERIFY(sheet.size() >= 1 + samples.size());
    QCOMPARE(row(sheet, 0).value(11), QString("Over1 (%)"));
    // The divisor 100 is the fraction total of the first sample in either data row: 30 + 50 + 20,
    // or 25 + 25 + 25 + 15 + 10.
    QCOMPARE(row(sheet, 1).value(11).toDouble(), samples[0][0] * 100 / 100);
}

void TestLabReports::nicotineOfTheDayAndExports()
{
    // This report opens with today as its whole period and is fetched without changing it, so the
    // records have to be dated today as well.
    const QDate today = QDate::currentDate();
    auto nicotine = [](const QDate &d, const QTime &t, const QString &kutija, double nic, double sug) {
        return enterRecord<TOD_NikotinSecer>(
            d, t,
            {{"OPIS", kutija}, {"NICOTIN", nic}, {"SUGAR", sug}, {"BATCH_NO", "N1"}, {"GRADE", "Strips"}});
    };
    // The later sample is entered first. Sorted by time, K-11 of 6:05 comes before K-12 of 7:15;
    // sorted by ID it would be the other way round.
    nicotine(today, QTime(7, 15), "K-12", 2.5, 11.25);
    nicotine(today, QTime(6, 5), "K-11", 2.75, 10.5);
    // The next three records must stay out of the list, each for one reason: deleted, dated
    // yesterday, or of another kind of analysis.
    lab::markDeleted(DM_OD->SC_OD, nicotine(today, QTime(8, 0), "K-13", 9, 9));
    nicotine(today.addDays(-1), QTime(8, 0), "K-10", 9, 9);
    enterRecord<TOD_Rebro_u_stripsu>(today, QTime(8, 0), {{"KOLICINA", 100.0}}, {1, 1, 1, 1, 1});
    QCOMPARE(m_ui->texts(), QStringList());

    auto *f = screen<TOd_IzvNikotinSecer>();
    QCOMPARE(f->windowTitle(), QString("Sadrzaj nikotina i secera u listu"));
    QCOMPARE(f->period->od(), today);
    QCOMPARE(f->period->doDatuma(), today);
    QTest::mouseClick(f->period->pregled(), Qt::LeftButton);
    QCOMPARE(f->cdsIzvestaj.recordCount(), 2);
    widgets::DataGrid *g = f->cxGrid1;
    QCOMPARE(g->visibleCaptions(), (QStringList{"Datum", "Klasa - Grade", "Broj batch-a", "Broj kutije",
                                                "Secer", "Nikotin", "Laborant"}));
    QCOMPARE(f->cdsIzvestaj.value(0, "OPIS").toString(), QString("K-11")); // by time
    QCOMPARE(f->cdsIzvestaj.value(1, "OPIS").toString(), QString("K-12"));
    QCOMPARE(m_ui->texts(), QStringList());

    // "Export u >>": Excel, HTML, TXT, each read back.
    QCOMPARE(f->pmExport->subMenu("Exportu1")->title(), QString("Export u >>"));
    QTemporaryDir dir;
    m_ui->answerFile(dir.filePath("ns.xlsx"));
    f->pmExport->item("Excel1")->trigger();
    const QJsonArray sheet = readBack(kXlsxReader, dir.filePath("ns.xlsx"));
    QVERIFY(sheet.size() >= 3);
    QCOMPARE(row(sheet, 0), g->visibleCaptions());
    QCOMPARE(row(sheet, 1).mid(1, 3), (QStringList{"Strips", "N1", "K-11"}));
    // Sugar stands before nicotine in the grid, the reverse of the order in which the helper takes
    // them. Row 1 is K-11 with sugar 10.5, and row 2 is K-12 with nicotine 2.5.
    QCOMPARE(row(sheet, 1)[4].toDouble(), 10.5);
    QCOMPARE(row(sheet, 2)[5].toDouble(), 2.5);

    m_ui->answerFile(dir.filePath("ns.html"));
    f->pmExport->item("HTML1")->trigger();
    const QJsonArray page = readBack(kHtmlReader, dir.filePath("ns.html"));
    QVERIFY(page.size() >= 3);
    QCOMPARE(row(page, 0), g->visibleCaptions());
    QCOMPARE(row(page, 2).mid(1, 3), (QStringList{"Strips", "N1", "K-12"}));

    m_ui->answerFile(dir.filePath("ns.txt"));
    f->pmExport->item("TXT1")->trigger();
    QFile txt(dir.filePath("ns.txt"));
    QVERIFY(txt.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(txt.readAll()).split('\n', Qt::SkipEmptyParts);
    QVERIFY(lines.size() >= 3);
    // Trimming drops a carriage return at the end of the line, which would otherwise stay attached
    // to the last caption and break the comparison.
    QCOMPARE(lines[0].trimmed().split('\t'), g->visibleCaptions());
    QVERIFY(lines[1].contains("K-11"));
    QVERIFY(lines[2].contains("K-12"));
    QCOMPARE(saveTitles(),
             (QStringList{"Izvoz podataka u excel", "Izvoz podataka u html format",
                          "Izvoz podataka u TXT format"}));
}

void TestLabReports::foreignMatterPivot()
{
    // A live bale of a grower, and a deleted bale row of another grower under the same barcode.
    auto &db = m_fx->db();
    db.exec("insert into TBLKOMITENTI (SIFRA_KOMITENTA, KOMITENT) values (9101, 'Kooperant Primese')");
    db.exec("insert into TBLKOMITENTI (SIFRA_KOMITENTA, KOMITENT) values (9102, 'Stari vlasnik')");
    db.exec("insert into TBALA_MG (ID, BARKOD, KOOPERANTID, OBRISANO) values (991001, '77001', 9101, 0)");
    // The deleted bale has the lower ID, so a lookup that took the first row with this barcode and
    // ignored OBRISANO would report the wrong grower.
    db.exec("insert into TBALA_MG (ID, BARKOD, KOOPERANTID, OBRISANO) values (991000, '77001', 9102, 1)");
    // Items of PRIMESE: PR1 Plastika, PR2 Papir (group NTRM1), PR3 Kanap, PR4 Kamen (NTRM2).
    auto primese = [](const QDate &d, const QString &barkod, const QList<double> &kom,
                      const QList<double> &gr) {
        QHash<QString, QVariant> fields{{"IDGRADE", "G1"}, {"ID_UZORKA", "M1"}};
        // Without a bale the field is not set at all instead of being set to an empty text.
        if (!barkod.isEmpty())
            fields.insert("BARKOD", barkod);
        // For foreign matter the item's KOLICINA holds the pieces and PROCENAT the grams, which is
        // how the pivot captions them further down.
        return enterRecord<TOD_EvidencijaPrimesa>(d, QTime(10, 0), fields, kom, gr);
    };
    primese(kDay, "77001", {2, 1, 3, 0}, {1.5, 0.5, 2, 0});
    primese(kDay, "", {1, 0, 0, 4}, {0.25, 0, 0, 8});
    primese(kDay.addDays(1), "77001", {5, 0, 0, 0}, {5, 0, 0, 0});
    lab::markDeleted(DM_OD->SC_OD, primese(kDay, "77001", {9, 9, 9, 9}, {9, 9, 9, 9}));
    QCOMPARE(m_ui->texts(), QStringList());

    auto *f = screen<TfrmIzvPrimese>();
    QCOMPARE(f->windowTitle(), QString("Izvestaj o primesama"));
    QCOMPARE(f->cxPC->tabText(0), QString("     Pregled      "));
    QVERIFY(!f->btnStampa->isEnabled());
    QCOMPARE(f->btnStampa->text(), QString("Štampaj"));
    pregled(f->period, kDay, kDay);
    QCOMPARE(m_ui->texts(), QStringList());

    // One row per parameter of each record; the record without a bale has no grower.
    dataset::DataSet &ds = f->cdsIzvestaj;
    // Two live records of the day with four parameters each make 8 rows. Parameters with zero
    // pieces are listed too, while the next day's record and the deleted one add nothing.
    QCOMPARE(ds.recordCount(), 8);
    int withBale = 0, withoutBale = 0;
    for (int r = 0; r < ds.recordCount(); ++r) {
        if (ds.value(r, "BARKOD").toString() == "77001") {
            ++withBale;
            QCOMPARE(ds.value(r, "KOOPERANTID").toInt(), 9101);
            QCOMPARE(ds.value(r, "KOMITENT").toString(), QString("Kooperant Primese"));
        } else {
            ++withoutBale;
            // A record without a bale has to stay in the result with null grower fields; a join
            // that demanded a bale would lose its four rows.
            QVERIFY(ds.value(r, "KOOPERANTID").isNull());
            QVERIFY(ds.value(r, "KOMITENT").isNull());
        }
        QCOMPARE(ds.value(r, "TRANSAKCIJA").toString(), QString("Strane primese"));
    }
    QCOMPARE(withBale, 4);
    QCOMPARE(withoutBale, 4);

    widgets::PivotGrid *p = f->cxPivot;
    QCOMPARE(p->fieldsIn(widgets::PivotArea::Row), QStringList{"DATUM"});
    QCOMPARE(p->fieldsIn(widgets::PivotArea::Column), QStringList{"IDGRUPE"});
    QCOMPARE(p->fieldsIn(widgets::PivotArea::Data), (QStringList{"KOLICINA", "PROCENAT"}));
    QCOMPARE(p->fieldsIn(widgets::PivotArea::Filter),
             (QStringList{"IDGRADE", "ID_UZORKA", "OPIS_PARAMETRA1", "KOOPERANTID", "KOMITENT", "BARKOD"}));
    QStringList captions;
    for (const char *field : {"DATUM", "IDGRUPE", "KOLICINA", "PROCENAT", "IDGRADE", "ID_UZORKA",
                              "OPIS_PARAMETRA1", "KOOPERANTID", "KOMITENT", "BARKOD"})
        captions << p->fieldCaption(field);
    QCOMPARE(captions, (QStringList{"     Datum     ", "Grupa", "       Kolicina (kom)    ",
                                    "     Tezina (gr)     ", "     Grade     ", "    Sifra mesta  uzorka    ",
                                    "     Opis parametra     ",
                                    "Sifra kooperanta", "Kooperant", "Barkod"}));
    // Pieces and grams per group: the bale's row counted once, though two bale rows carry its barcode.
    const int day = p->findRow({p->rowHeaderText(0, 0)});
    // The row was looked up by its own header text, so the test does not depend on how the pivot
    // writes a date.
    QVERIFY(day >= 0);
    // The second argument of findColumn selects the data field, 0 for pieces and 1 for grams. The
    // bale's record gives 2 + 1 and the other one 1, together 4; counting the bale's record once
    // per bale row would give 7.
    QCOMPARE(p->cellValue(day, p->findColumn({"NTRM1"}, 0)).toDouble(), 2.0 + 1 + 1);
    QCOMPARE(p->cellValue(day, p->findColumn({"NTRM2"}, 0)).toDouble(), 3.0 + 4);
    QCOMPARE(p->cellValue(day, p->findColumn({"NTRM1"}, 1)).toDouble(), 1.5 + 0.5 + 0.25);
    QCOMPARE(p->cellValue(day, p->findColumn({"NTRM2"}, 1)).toDouble(), 2.0 + 8);
    // The grower dragged into the rows: the record without a bale stands under an empty grower.
    QVERIFY(p->moveField("KOMITENT", widgets::PivotArea::Row, 0));
    // The grower is now the outermost row field, so a path with one element finds the sum for that
    // grower over all the days beneath it.
    const int none = p->findRow({QString()});
    const int grower = p->findRow({"Kooperant Primese"});
    QVERIFY(none >= 0 && grower >= 0);
    QCOMPARE(p->cellValue(none, p->findColumn({"NTRM2"}, 0)).toDouble(), 4.0);
    QCOMPARE(p->cellValue(grower, p->findColumn({"NTRM2"}, 0)).toDouble(), 3.0);

    // "Export u excel": the pivot as shown.
    QCOMPARE(f->Exportuexcel1->text(), QString("Export u excel"));
    QTemporaryDir dir;
    // The answer ends in .xls, but the workbook is read back as primese.xlsx: the export is
    // expected to replace the extension.
    m_ui->answerFile(dir.filePath("primese.xls"));
    f->Exportuexcel1->trigger();
    QCOMPARE(saveTitles(), QStringList{"Izvoz podataka u excel"});
    const QJsonArray sheet = readBack(kXlsxReader, dir.filePath("primese.xlsx"));
    QVERIFY(sheet.size() >= 3);
    QStringList all;
    for (int r = 0; r < sheet.size(); ++r)
        all << row(sheet, r).join('|');
    const QString text = all.join('\n');
    QVERIFY2(text.contains("Kooperant Primese"), qPrintable(text));
    QVERIFY2(text.contains("NTRM1") && text.contains("NTRM2"), qPrintable(text));
    QVERIFY2(text.contains("10.0") || text.contains("|10|") || text.contains("|10\n") || text.endsWith("|10"),
             qPrintable(text));
    QCOMPARE(m_ui->texts("information"), QStringList());
    QCOMPARE(m_ui->texts("error"), QStringList());
    QCOMPARE(m_ui->progressRuns().back().title, QString("Izvoz podataka u excel"));

    // Stopped in its progress window, the export leaves no file behind; a cancelled dialog writes none.
    m_ui->cancelProgressAt(1);
    m_ui->answerFile(dir.filePath("prekinut.xlsx"));
    // The handler is called directly here because its return value tells whether a file was
    // written, which triggering the menu action would not show.
    QVERIFY(!f->Exportuexcel1Click());
    QVERIFY(!QFile::exists(dir.filePath("prekinut.xlsx")));
    QCOMPARE(m_ui->texts("information"), QStringList{"Izvoz je prekinut."});
    // An empty file name stands for the cancelled save dialog.
    m_ui->answerFile(QString());
    QVERIFY(!f->Exportuexcel1Click());
    // Listing the whole directory also catches a leftover under some other name, such as a partly
    // written temporary file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"primese.xlsx"});
}

void TestLabReports::fetchShowsProgressAndStops()
{
    stem(kDay, QTime(8, 0), 100, {2, 0, 0, 0, 0});
    stem(kDay, QTime(8, 1), 100, {4, 0, 0, 0, 0});
    auto *f = screen<TOD_IzvRebroUListu>();
    m_ui->cancelProgressAt(1);
    pregled(f->period, kDay, kDay);
    QVERIFY(!m_ui->progressRuns().empty());
    QCOMPARE(m_ui->progressRuns().back().title, QString("Analiza ostatka rebra u listu"));
    QVERIFY(m_ui->progressRuns().back().cancelled);
    // The progress window has to be closed after a stop as well, not only after a complete run.
    QVERIFY(!m_ui->progressRuns().back().open);
    // Stopped before the first row: nothing listed, no deviation, no message.
    QVERIFY(f->cdsIzvestaj.isEmpty());
    // An interrupted fetch and an empty period both leave no rows; this flag is what tells them
    // apart.
    QVERIFY(f->cdsIzvestaj.isCutShort());
    QVERIFY(f->cxGrid1->footerText("PROCENAT_OBJ", 0).isEmpty());
    QCOMPARE(m_ui->texts(), QStringList());
    // The next "Pregled" reads everything.
    pregled(f->period, kDay, kDay);
    QCOMPARE(f->cdsIzvestaj.recordCount(), 2);
    // The shares 2 and 4 have the average 3, squares 1 + 1 = 2 and the divisor 1, so the deviation
    // is the square root of 2. It also shows that the earlier stop has no effect on this run.
    QCOMPARE(f->cxGrid1->footerText("PROCENAT_OBJ", 0), num(std::sqrt(2.0)));
}

void TestLabReports::openedFromTheMenu_data()
{
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("program"); // the rights form name; none for the foreign matter report
    QTest::newRow("stem") << "OstatakRebraClick" << "Analiza ostatka rebra u listu" << "OD_IzvRebroUListu";
    QTest::newRow("degradation") << "DegradacijaListaClick" << "Rezultati degradacije lista"
                                 << "OD_IzvDegradacijaLista";
    QTest::newRow("nicotine") << "NikotinSecerListaClick" << "Sadrzaj nikotina i secera u listu"
                              << "Od_IzvNikotinSecer";
    QTest::newRow("foreign matter") << "IzvPrimeseClick" << "Izvestaj o primesama" << "";
}

void TestLabReports::openedFromTheMenu()
{
    QFETCH(QString, handler);
    QFETCH(QString, caption);
    QFETCH(QString, program);
    // The report is opened through the main window's action, so the handler name, the window it
    // opens and its caption are checked together.
    fmGlavna->action(handler)->trigger();
    QCOMPARE(m_ui->texts(), QStringList());
    QList<QMdiSubWindow *> subs = fmGlavna->mdiArea()->subWindowList();
    QCOMPARE(subs.size(), 1);
    QVERIFY(subs[0]->isMaximized());
    QCOMPARE(subs[0]->widget()->windowTitle(), caption);

    // Without the view right the three reports with a rights name stay shut; the foreign matter
    // report asks for none.
    m_fx->db().exec("update TROLE_PRAVA set PRAVO_SELECT = 0");
    // The same action is triggered a second time in the same session, so the right has to be
    // looked up at each opening and not remembered from the first.
    fmGlavna->action(handler)->trigger();
    subs = fmGlavna->mdiArea()->subWindowList();
    if (program.isEmpty()) {
        QCOMPARE(m_ui->texts(), QStringList());
        // The second trigger opens another window beside the first instead of bringing the
        // existing one forward.
        QCOMPARE(subs.size(), 2);
    } else {
        QCOMPARE(m_ui->texts(), QStringList{"Nemate prava da vidite podatke!"});
        // The window opened while the right was still there stays open; only the new one is
        // refused.
        QCOMPARE(subs.size(), 1);
        // The rights name must be registered exactly once, otherwise the rights of a role could
        // not be tied to this report unambiguously.
        QCOMPARE(m_fx->count("select count(*) from TROLE_NAZIV_FORME where NAZIV_FORME_PROGRAM = '"
                             + program + "'"),
                 1);
    }
}

// The class with Q_OBJECT is defined in this source file, so its generated meta-object code has to
// be included below it, under a name that matches the file. Renaming the file means changing the
// include too.
QTEST_MAIN(TestLabReports)
#include "test_lab_reports.moc"
