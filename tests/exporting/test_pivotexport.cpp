// Pivot export written to a workbook and read back with openpyxl.

#include "testsupport.h"

#include "exporting/pivotexport.h"
#include "widgets/pivotgrid.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using widgets::PivotArea;
using widgets::PivotGrid;
using widgets::SummaryKind;

// Prints every cell of the first sheet as [type, value, number format, bold].
static const char *kReader = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
rows = []
for row in ws.iter_rows():
    rows.append([[type(c.value).__name__, None if c.value is None else str(c.value), c.number_format,
                  bool(c.font and c.font.b)] for c in row])
print(json.dumps(rows))
)";

// Fills a pivot grid from a small database table, exports it to a workbook in a temporary
// directory and checks the cells that openpyxl reads back. The database is created once and the
// tests only read it, while the data set, grid and directory are made anew for each test, so a
// test may move fields or leave files behind. Reading back goes through readWorkbook, whose array
// of rows the static helpers index by zero-based row and column. The later tests cover the file
// handling: the name chosen in the save dialog, a path that cannot be written, and an export
// stopped halfway.
class TestPivotExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void workbookMirrorsTable();
    void filteredAndSingleArea();
    void exportPattern_data();
    void exportPattern();
    void writeFailure();
    void cancelLeavesNoFile_data();
    void cancelLeavesNoFile();

private:
    QJsonArray readWorkbook(const QString &path);
    static QString text(const QJsonArray &rows, int r, int c) { return cell(rows, r, c)[1].toString(); }
    static QJsonArray cell(const QJsonArray &rows, int r, int c) { return rows[r].toArray()[c].toArray(); }
    // A failed check here returns from this helper only; the calling test is marked failed but
    // goes on to its next line.
    static void checkNumber(const QJsonArray &rows, int r, int c, double v, const QString &fmt, bool bold)
    {
        const QJsonArray x = cell(rows, r, c);
        // openpyxl yields int for whole numbers and float for the rest, so both count as numeric;
        // a number stored as text would come back as str and fail.
        QVERIFY2(x[0].toString() == "int" || x[0].toString() == "float",
                 qPrintable(QString("%1,%2: %3").arg(r).arg(c).arg(x[0].toString())));
        // The reader prints values through str, so the number arrives as text and is parsed back
        // before comparing.
        QCOMPARE(x[1].toString().toDouble(), v);
        QCOMPARE(x[2].toString(), fmt);
        QCOMPARE(x[3].toBool(), bold);
    }

    // Each of the next two members holds a pointer into the one above it. Members are destroyed in
    // reverse order, so the grid goes before its data set and the data set before the connection.
    std::unique_ptr<testsupport::TestDb> m_db;
    std::unique_ptr<dataset::DataSet> m_ds;
    std::unique_ptr<PivotGrid> m_pivot;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestPivotExport::initTestCase()
{
    m_db = std::make_unique<testsupport::TestDb>(testsupport::TestDb::Empty);
    m_db->exec("create table T_PIV (ID integer not null primary key, DATUM date, GRUPA varchar(10), "
               "LIST varchar(10), BALA integer, NETO numeric(15,2))");
    m_db->exec("insert into T_PIV values (1, '2024-03-01', 'A', 'L1', 2, 1234.50)");
    m_db->exec("insert into T_PIV values (2, '2024-03-01', 'A', 'L2', 3, 20.00)");
    m_db->exec("insert into T_PIV values (3, '2024-03-01', 'B', 'L1', 1, 5.25)");
    m_db->exec("insert into T_PIV values (4, '2024-03-02', 'B', 'L2', 5, 4.75)");
    // Enough row headers for an export to report its progress a few times.
    m_db->exec("create table T_PIV_VELIKA (ID integer not null primary key, KOOPERANT varchar(20), "
               "LIST varchar(10), NETO numeric(15,2))");
    // Zero padding makes K0001 to K2500 sort the same as text and as numbers, which lets a test
    // find a row by its index. Even numbers fall in L1, odd ones in L2, and NETO is half the
    // number.
    m_db->exec("execute block as declare i integer = 1; begin "
               "while (i <= 2500) do begin "
               "insert into T_PIV_VELIKA values (:i, 'K' || lpad(:i, 4, '0'), "
               "iif(mod(:i, 2) = 0, 'L1', 'L2'), :i * 0.5); i = i + 1; end end");
}

// QtTest calls this before every test function and again for every data row, so directory listings
// show only what the current run wrote.
void TestPivotExport::init()
{
    m_dir = std::make_unique<QTemporaryDir>(testsupport::tmpDir() + "/pivotexport-XXXXXX");
    m_ds = std::make_unique<dataset::DataSet>(&m_db->connection(), "select * from T_PIV order by ID");
    m_ds->open();
    m_pivot = std::make_unique<PivotGrid>(m_ds.get(), "cxPivot");
    // The order of the calls sets the layout: days enclose groups in the row headers, and the mass
    // stands before the count under each list part.
    m_pivot->addField("DATUM", "Datum obrade", PivotArea::Row);
    m_pivot->addField("GRUPA", "Grupa", PivotArea::Row);
    m_pivot->addField("LIST", "Deo lista", PivotArea::Column);
    m_pivot->addField("NETO", "Neto masa", PivotArea::Data, SummaryKind::Sum, "###,###,##0.00");
    // No display format is given here, which is why the counts are expected as "General" in the
    // workbook.
    m_pivot->addField("BALA", "Broj bala", PivotArea::Data, SummaryKind::Count);
}

void TestPivotExport::cleanup()
{
    // The grid uses the data set, so it has to go first.
    m_pivot.reset();
    m_ds.reset();
    m_dir.reset();
}

QJsonArray TestPivotExport::readWorkbook(const QString &path)
{
    // The Debian interpreter has python3-openpyxl; another python3 first on PATH may not.
    const QString python = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    QProcess p;
    p.start(python, {"-c", kReader, path});
    // waitForFinished is also false when the interpreter does not start or runs past 30 seconds.
    // The empty array returned then fails the caller's size check.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        qWarning("%s", p.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

void TestPivotExport::workbookMirrorsTable()
{
    const QString path = m_dir->filePath("pivot.xlsx");
    exporting::exportPivotXlsx(*m_pivot, path);
    const QJsonArray rows = readWorkbook(path);
    // Two header rows (list part, data captions), then 01.03/A, 01.03/B, 01.03 total, 02.03/B,
    // 02.03 total, grand total; two header columns, then (L1, L2, total) × (mass, count).
    QCOMPARE(rows.size(), 2 + 6);
    // The size checks come first because a mismatch ends the test here, before the fixed indexes
    // below reach past the data.
    QCOMPARE(rows[0].toArray().size(), 2 + 6);

    QCOMPARE(text(rows, 0, 2), QString("L1"));
    // L1 covers two data columns, but its caption is in the first one only; the second reads back
    // as null, not as an empty string.
    QCOMPARE(cell(rows, 0, 3)[1], QJsonValue());
    QCOMPARE(text(rows, 0, 4), QString("L2"));
    QCOMPARE(text(rows, 0, 6), QString("Ukupno"));
    QCOMPARE(text(rows, 1, 0), QString("Datum obrade"));
    QCOMPARE(text(rows, 1, 1), QString("Grupa"));
    QCOMPARE(text(rows, 1, 2), QString("Neto masa"));
    QCOMPARE(text(rows, 1, 3), QString("Broj bala"));
    QCOMPARE(cell(rows, 1, 2)[0].toString(), QString("str"));
    QVERIFY(cell(rows, 1, 2)[3].toBool());

    // Row headers are text, shown once per run; the day is the shown text, not a date.
    QCOMPARE(text(rows, 2, 0), QString("01.03.2024"));
    QCOMPARE(cell(rows, 2, 0)[0].toString(), QString("str"));
    QCOMPARE(text(rows, 2, 1), QString("A"));
    QCOMPARE(cell(rows, 3, 0)[1], QJsonValue());
    QCOMPARE(text(rows, 3, 1), QString("B"));
    QCOMPARE(text(rows, 4, 0), QString("01.03.2024 Ukupno"));
    QCOMPARE(text(rows, 7, 0), QString("Ukupno"));

    // Cells are numbers with the display format in spreadsheet notation; totals are bold.
    checkNumber(rows, 2, 2, 1234.5, "###,###,##0.00", false);
    // The count is of records, not of BALA's contents: the one record for 01.03/A in L1 has BALA 2
    // and still gives 1.
    checkNumber(rows, 2, 3, 1, "General", false);
    QCOMPARE(cell(rows, 3, 4)[1], QJsonValue()); // 01.03/B has nothing in L2
    // Across the row: 1234.50 in L1 plus 20.00 in L2. The total column is bold even on an ordinary
    // row.
    checkNumber(rows, 2, 6, 1254.5, "###,###,##0.00", true);
    // Down the column: 1234.50 for A plus 5.25 for B, both in L1 on 01.03.
    checkNumber(rows, 4, 2, 1239.75, "###,###,##0.00", true);
    checkNumber(rows, 7, 6, 1264.5, "###,###,##0.00", true);
    checkNumber(rows, 7, 7, 4, "General", true);
}

void TestPivotExport::filteredAndSingleArea()
{
    // Only rows the filter keeps are written; without column fields one column per data field.
    m_pivot->moveField("GRUPA", PivotArea::Filter);
    m_pivot->moveField("LIST", PivotArea::Available);
    m_pivot->moveField("BALA", PivotArea::Available);
    // Keeps records 3 and 4, so 01.03 has 5.25, 02.03 has 4.75 and the grand total is 10.00. That
    // makes one caption row and three table rows.
    m_pivot->setFilterValues("GRUPA", {"B"});
    const QString path = m_dir->filePath("filtered.xlsx");
    exporting::exportPivotXlsx(*m_pivot, path);
    const QJsonArray rows = readWorkbook(path);
    QCOMPARE(rows.size(), 1 + 3);
    QCOMPARE(rows[0].toArray().size(), 2);
    QCOMPARE(text(rows, 0, 0), QString("Datum obrade"));
    QCOMPARE(text(rows, 0, 1), QString("Neto masa"));
    QCOMPARE(text(rows, 2, 0), QString("02.03.2024"));
    checkNumber(rows, 1, 1, 5.25, "###,###,##0.00", false);
    checkNumber(rows, 3, 1, 10.0, "###,###,##0.00", true);
}

void TestPivotExport::exportPattern_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension") << "izvoz" << "izvoz.xlsx";
    // The old extension is replaced, not followed by a second one.
    QTest::newRow("old extension") << "izvoz.xls" << "izvoz.xlsx";
    QTest::newRow("cancelled") << "" << "";
}

void TestPivotExport::exportPattern()
{
    QFETCH(QString, answer);
    QFETCH(QString, written);
    QStringList asked;
    // The lambda stands in for the save dialog: it records what it was asked and answers with a
    // path, or with an empty string for a cancelled dialog.
    const bool done = exporting::exportPivot(
        *m_pivot, {}, [&](const QString &title, const QString &filter, const QString &suffix) {
            asked << title << filter << suffix;
            return answer.isEmpty() ? QString() : m_dir->filePath(answer);
        });
    // Comparing the whole list also proves a single question; asking twice would leave six
    // entries.
    QCOMPARE(asked, (QStringList{"Izvoz podataka u excel", exporting::fileFilter(exporting::Format::Xlsx),
                                 "xlsx"}));
    QCOMPARE(done, !written.isEmpty());
    // Listing the directory, not just testing for the expected name, also catches a leftover
    // partial file.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files),
             written.isEmpty() ? QStringList() : QStringList{written});
    if (!written.isEmpty())
        QCOMPARE(text(readWorkbook(m_dir->filePath(written)), 7, 0), QString("Ukupno"));
}

void TestPivotExport::writeFailure()
{
    // A file that cannot be made throws, and nothing half-written stays behind.
    const QString path = m_dir->filePath("nema/pivot.xlsx");
    QVERIFY_THROWS_EXCEPTION(exporting::ExportError, exporting::exportPivotXlsx(*m_pivot, path));
    QVERIFY(!QFile::exists(path));
    QVERIFY(!QFile::exists(path + ".part"));
}

namespace {
// Records the steps of an export and asks to stop at the chosen one (1-based; 0: never).
struct StopAt : dataset::Progress
{
    explicit StopAt(int stopAt) : at(stopAt) {}
    bool step(qint64 done, qint64 total) override
    {
        // The step is recorded before the decision, so the size is the number of the current call.
        // With at = 2 the first call gives 1 < 2 and goes on, the second gives 2 < 2 and stops.
        steps.emplace_back(done, total);
        return at == 0 || int(steps.size()) < at;
    }
    int at;
    std::vector<std::pair<qint64, qint64>> steps;
};
} // namespace

void TestPivotExport::cancelLeavesNoFile_data()
{
    QTest::addColumn<bool>("throughDialog");
    QTest::newRow("to a path") << false;
    QTest::newRow("through the save dialog") << true;
}

// Stopped among the rows: no file, and none of the part written so far; an earlier file of that name
// stays as it was. Not stopped: every row is in the file.
void TestPivotExport::cancelLeavesNoFile()
{
    QFETCH(bool, throughDialog);
    dataset::DataSet big(&m_db->connection(), "select * from T_PIV_VELIKA order by ID");
    big.open();
    PivotGrid pivot(&big, "cxPivot");
    pivot.addField("KOOPERANT", "Kooperant", PivotArea::Row);
    pivot.addField("LIST", "Deo lista", PivotArea::Column);
    pivot.addField("NETO", "Neto masa", PivotArea::Data, SummaryKind::Sum, "###,###,##0.00");
    const qint64 rowCount = qint64(pivot.rowHeaders().size());
    QVERIFY(rowCount > 2500); // every grower and the grand total
    // Gives both ways of exporting the same signature, so that the checks below hold for each.
    const auto exportTo = [&](const QString &path, dataset::Progress *progress) {
        if (!throughDialog)
            return exporting::exportPivotXlsx(pivot, path, {}, progress);
        return exporting::exportPivot(pivot, {}, [&](const QString &, const QString &, const QString &) {
            return path;
        }, progress);
    };
    const QString fresh = m_dir->filePath("nova.xlsx");
    const QString earlier = m_dir->filePath("stara.xlsx");
    {
        QFile old(earlier);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("staro");
    }
    // Runs once with no file at the target and once over an existing one.
    for (const QString &path : {fresh, earlier}) {
        StopAt stop(2);
        QVERIFY(!exportTo(path, &stop));
        // Exactly two steps: after the refusal the export must not report again.
        QCOMPARE(stop.steps.size(), size_t(2));
        // The first report is made at 0 rows, so only the second can fall inside the table. The
        // table must therefore stay long enough for a report between the first row and the last.
        QVERIFY(stop.steps.back().first > 0 && stop.steps.back().first < rowCount); // among the rows
        QCOMPARE(stop.steps.back().second, rowCount);
    }
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"stara.xlsx"});
    QFile old(earlier);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("staro"));
    old.close();

    // Never stops, so the same target that survived the cancelled export is now replaced.
    StopAt watch(0);
    QVERIFY(exportTo(earlier, &watch));
    QCOMPARE(watch.steps.front(), std::make_pair(qint64(0), rowCount));
    QCOMPARE(watch.steps.back(), std::make_pair(rowCount, rowCount));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"stara.xlsx"});
    const QJsonArray rows = readWorkbook(earlier);
    QCOMPARE(rows.size(), 2 + rowCount); // the list parts and the data captions above the rows
    QCOMPARE(text(rows, 2, 0), QString("K0001"));
    // Two header rows come first and K0001 has index 0 after them, so K2500 has index 2499.
    QCOMPARE(text(rows, 2 + 2499, 0), QString("K2500"));
    QCOMPARE(text(rows, int(rows.size()) - 1, 0), QString("Ukupno"));
    // Column 3 is the total after the grower, L1 and L2. The numbers 1 to 2500 add up to 3126250,
    // and half of that is 1563125.
    checkNumber(rows, int(rows.size()) - 1, 3, 2500 * 2501 / 2 * 0.5, "###,###,##0.00", true);
}

QTEST_MAIN(TestPivotExport)
#include "test_pivotexport.moc"
