// Grid export written to files and read back: the workbook with openpyxl, the page and text as text.

#include "testsupport.h"

#include "exporting/exporting.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using exporting::Format;
using widgets::DataGrid;
using widgets::SummaryKind;

// Prints every cell of the first sheet as [type, value, number format].
static const char *kReader = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
rows = []
for row in ws.iter_rows():
    rows.append([[type(c.value).__name__, None if c.value is None else str(c.value), c.number_format]
                 for c in row])
print(json.dumps(rows))
)";

// The database and its tables are built once for the whole run, while Qt Test calls init and
// cleanup around each test function and each of its data rows. A test may therefore change
// captions, grouping or files freely, but must leave the tables as it found them.
class TestExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void workbookKeepsTypes();
    void workbookTextsArriveWhole();
    void htmlEscapesEveryCell();
    void textIsTabSeparated();
    void groupedGridWritesEveryRow();
    void listStillArrivingWritesEveryRow_data();
    void listStillArrivingWritesEveryRow();
    void exportPattern_data();
    void exportPattern();
    void writeFailure();
    void cancelLeavesNoFile_data();
    void cancelLeavesNoFile();

private:
    // Gives rows of cells, each cell being [type, value, number format], with the captions at row
    // 0. A reader that fails or takes too long gives an empty array, so a test must check the size
    // or a value to notice.
    QJsonArray readWorkbook(const QString &path);
    QString readText(const QString &path);

    // Declared first and so destroyed last: the datasets below are built on a pointer to its
    // connection.
    std::unique_ptr<testsupport::TestDb> m_db;
    std::unique_ptr<dataset::DataSet> m_ds;
    std::unique_ptr<dataset::DataSet> m_smene;
    // Built on raw pointers to m_ds and m_smene, so it has to go before either of them.
    std::unique_ptr<DataGrid> m_grid;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestExport::initTestCase()
{
    m_db = std::make_unique<testsupport::TestDb>(testsupport::TestDb::Empty);
    m_db->exec("create table T_SMENE (ID varchar(10) not null primary key, NAZIV varchar(20))");
    // One column for each kind of value the export has to tell apart: integer, decimal, text,
    // lookup key, date and timestamp, plus one the grid hides.
    m_db->exec("create table T_IZV (ID integer not null primary key, NAZIV varchar(30), "
               "TEZINA numeric(15,2), KOMADA integer, IDSMENE varchar(10), DATUM date, VREME timestamp, "
               "SKRIVENO varchar(10))");
    m_db->exec("insert into T_SMENE values ('S1', 'Prva smena')");
    m_db->exec("insert into T_SMENE values ('S2', 'Druga smena')");
    // The name consists of characters HTML must escape, and the weight is above a thousand so that
    // its grouping separator shows.
    m_db->exec("insert into T_IZV values (1, '<b>&\"', 1234.50, 7, 'S1', '2024-03-01', "
               "'2024-03-01 14:30:15', 'x')");
    m_db->exec("insert into T_IZV values (2, 'Čačak', 10.25, 3, 'S2', '2024-12-31', null, 'y')");
    // The row of gaps: name, weight and date are null. The footer sum must then come from the
    // other two, 1234.50 + 10.25 = 1244.75, while the count still takes this row in and gives 3.
    m_db->exec("insert into T_IZV values (3, null, null, 2, 'S1', null, '2025-01-02 06:00:00', 'z')");
    // Enough rows for an export to report its progress a few times.
    m_db->exec("create table T_VELIKA (ID integer not null primary key, NAZIV varchar(20), DATUM date)");
    // Row i is named 'red i', so the last row in ID order reads 'red 2500'. The tests look for
    // that text to prove that an export reached the end.
    m_db->exec("execute block as declare i integer = 1; begin "
               "while (i <= 2500) do begin "
               "insert into T_VELIKA values (:i, 'red ' || :i, dateadd(:i day to date '2024-01-01')); "
               "i = i + 1; end end");
    // Texts of every length and script, a short one after a long one.
    m_db->exec("create table T_TEKST (ID integer not null primary key, TEKST varchar(6000))");
    // 5000 characters of padding and the 4 of 'kraj' make 5004. The ending shows whether the text
    // was cut, and the two letters in the next row would show remains of this one.
    m_db->exec("insert into T_TEKST values (1, rpad('', 5000, 'dugacak ') || 'kraj')");
    m_db->exec("insert into T_TEKST values (2, 'ab')");
    m_db->exec(u8"insert into T_TEKST values (3, 'Ћирилица, šđčćž ŠĐČĆŽ')");
    m_db->exec(u8"insert into T_TEKST values (4, '\U0001F342 list, \U0001F4E6 bala')");
    m_db->exec("insert into T_TEKST values (5, 'c')");
    m_db->exec("insert into T_TEKST values (6, null)");
    // Each of these letters takes two bytes in UTF-8, so the length in characters and the length
    // in bytes differ by 3000.
    m_db->exec("insert into T_TEKST values (7, rpad('', 3000, 'ž'))");
    m_db->exec("insert into T_TEKST values (8, 'd')");
}

void TestExport::init()
{
    // A new directory for each test lets the tests compare its whole file listing with the one
    // name they expect.
    m_dir = std::make_unique<QTemporaryDir>(testsupport::tmpDir() + "/export-XXXXXX");
    m_smene = std::make_unique<dataset::DataSet>(&m_db->connection(), "select * from T_SMENE");
    m_smene->open();
    m_ds = std::make_unique<dataset::DataSet>(&m_db->connection(), "select * from T_IZV order by ID");
    m_ds->open();
    m_grid = std::make_unique<DataGrid>(m_ds.get(), "cxGrid1");
    m_grid->addColumn("ID", "Id");
    m_grid->addColumn("NAZIV", "Naziv");
    m_grid->addColumn("TEZINA", "Tezina");
    m_grid->setColumnFormat("TEZINA", "###,###,##0.00");
    m_grid->addColumn("KOMADA", "Komada");
    // The field holds the key, such as S1, and the grid shows NAZIV of the matching row in
    // m_smene, here 'Prva smena'.
    m_grid->addLookupColumn("IDSMENE", "Smena", m_smene.get(), "ID", "NAZIV");
    m_grid->addColumn("DATUM", "Datum");
    m_grid->addColumn("VREME", "Vreme");
    m_grid->addColumn("SKRIVENO", "Skriveno");
    // The column stays in the grid but must not reach a file: the expected captions and lines end
    // with Vreme.
    m_grid->setColumnVisible("SKRIVENO", false);
    m_grid->addFooterSummary("TEZINA", SummaryKind::Sum, "###,###,##0.00");
    // A mask with literal text before the digits: a count of 3 reads as Bala:3 in the text export.
    m_grid->addFooterSummary("ID", SummaryKind::Count, "Bala:####");
}

void TestExport::cleanup()
{
    // The grid goes first because it was given pointers to both datasets; the directory goes last
    // and takes the exported files with it.
    m_grid.reset();
    m_ds.reset();
    m_smene.reset();
    m_dir.reset();
}

QJsonArray TestExport::readWorkbook(const QString &path)
{
    // The Debian interpreter has python3-openpyxl; another python3 first on PATH may not.
    const QString python = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    QProcess p;
    // With -c the script comes from the argument itself, and the path after it becomes
    // sys.argv[1].
    p.start(python, {"-c", kReader, path});
    // The wait is limited to 30 seconds and also ends in false when the interpreter cannot be
    // started. The exit code is looked at only after the process has finished.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        qWarning("%s", p.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

QString TestExport::readText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// The last index picks the part of the cell that the reader script printed: 0 type, 1 value, 2
// number format. A row or column that isn't there gives an undefined JSON value and so an empty
// string, not a crash.
static QString cellType(const QJsonArray &rows, int r, int c) { return rows[r][c][0].toString(); }
// An empty cell arrives as JSON null and also reads as an empty string, so only cellType can tell
// that a cell is really empty.
static QString cellValue(const QJsonArray &rows, int r, int c) { return rows[r][c][1].toString(); }
static QString cellFormat(const QJsonArray &rows, int r, int c) { return rows[r][c][2].toString(); }

void TestExport::workbookKeepsTypes()
{
    const QString path = m_dir->filePath("izvoz.xlsx");
    exporting::exportXlsx(*m_grid, path);
    // No file with this suffix may stay beside the finished workbook.
    QVERIFY(!QFile::exists(path + ".part"));
    const QJsonArray rows = readWorkbook(path);
    QCOMPARE(rows.size(), 5); // captions, three rows, the footer

    QStringList captions;
    for (const auto &c : rows[0].toArray())
        captions << c.toArray()[1].toString();
    QCOMPARE(captions, QStringList({"Id", "Naziv", "Tezina", "Komada", "Smena", "Datum", "Vreme"}));

    QCOMPARE(cellType(rows, 1, 0), QString("int"));
    QCOMPARE(cellType(rows, 1, 1), QString("str"));
    QCOMPARE(cellValue(rows, 1, 1), QString("<b>&\""));
    QCOMPARE(cellType(rows, 1, 2), QString("float"));
    // The reader prints the bare number, so 1234.50 loses its last zero. The two decimals live in
    // the number format checked next.
    QCOMPARE(cellValue(rows, 1, 2), QString("1234.5"));
    QCOMPARE(cellFormat(rows, 1, 2), QString("###,###,##0.00"));
    QCOMPARE(cellType(rows, 1, 3), QString("int"));
    QCOMPARE(cellValue(rows, 1, 4), QString("Prva smena")); // the lookup's text, not its key
    QCOMPARE(cellType(rows, 1, 5), QString("datetime"));
    // A date without a time is read back as a datetime at midnight. Only the cell's format keeps
    // the time from being shown.
    QCOMPARE(cellValue(rows, 1, 5), QString("2024-03-01 00:00:00"));
    QCOMPARE(cellFormat(rows, 1, 5), QString("dd.mm.yyyy"));
    QCOMPARE(cellType(rows, 1, 6), QString("datetime"));
    QCOMPARE(cellValue(rows, 1, 6), QString("2024-03-01 14:30:15"));
    QCOMPARE(cellValue(rows, 2, 1), QString("Čačak"));
    QCOMPARE(cellValue(rows, 2, 5), QString("2024-12-31 00:00:00"));
    // Empty fields stay empty cells.
    QCOMPARE(cellType(rows, 3, 1), QString("NoneType"));
    QCOMPARE(cellType(rows, 3, 2), QString("NoneType"));
    QCOMPARE(cellType(rows, 3, 5), QString("NoneType"));
    // Footer: the sum as a number with its mask, the count with its text mask.
    QCOMPARE(cellType(rows, 4, 2), QString("float"));
    QCOMPARE(cellValue(rows, 4, 2), QString("1244.75"));
    QCOMPARE(cellValue(rows, 4, 0), QString("3"));
    // The literal part of the grid's mask Bala:#### must arrive in quotes, so that the spreadsheet
    // takes it as text and the cell can still hold the plain 3.
    QCOMPARE(cellFormat(rows, 4, 0), QString("\"Bala:\"####"));
}

// Every text cell holds its whole text and nothing of the cell before it, whatever its length and
// script (characters outside the basic plane included).
void TestExport::workbookTextsArriveWhole()
{
    dataset::DataSet texts(&m_db->connection(), "select * from T_TEKST order by ID");
    texts.open();
    DataGrid grid(&texts, "cxGrid1");
    // The grid shows TEKST before ID, the reverse of the table. The text is thus column 0 in the
    // sheet but field 1 in the dataset.
    grid.addColumn("TEKST", "Tekst čćž");
    grid.addColumn("ID", "Id");
    const QString path = m_dir->filePath("tekstovi.xlsx");
    QVERIFY(exporting::exportXlsx(grid, path));
    const QJsonArray rows = readWorkbook(path);
    QCOMPARE(rows.size(), texts.recordCount() + 1);
    QCOMPARE(cellValue(rows, 0, 0), QString("Tekst čćž"));
    for (int r = 0; r < texts.recordCount(); ++r) {
        const QString stored = texts.value(r, 1).toString();
        // Makes sure that an empty text in this table means null, because the next check uses
        // emptiness to decide whether the sheet should have no value.
        QVERIFY(stored.isEmpty() == texts.value(r, 1).isNull());
        QCOMPARE(cellType(rows, r + 1, 0), stored.isEmpty() ? QString("NoneType") : QString("str"));
        if (!stored.isEmpty())
            QCOMPARE(cellValue(rows, r + 1, 0), stored);
        // The IDs run from 1 without gaps, so dataset row r carries ID r + 1. A row that was
        // skipped or moved would show here.
        QCOMPARE(cellValue(rows, r + 1, 1), QString::number(r + 1));
    }
    // The loop compares the sheet with what the dataset delivered, and would also pass if the
    // dataset had cut the text. These two checks tie the dataset to what was inserted.
    QCOMPARE(texts.value(0, 1).toString().size(), 5004);
    QCOMPARE(texts.value(3, 1).toString(), QString::fromUtf8(u8"\U0001F342 list, \U0001F4E6 bala"));
}

void TestExport::htmlEscapesEveryCell()
{
    m_grid->setColumnCaption("KOMADA", "Komada <kom>");
    const QString path = m_dir->filePath("izvoz.html");
    exporting::exportHtml(*m_grid, path, "Izveštaj & <pregled>");
    const QString html = readText(path);
    QVERIFY(html.contains("<meta charset=\"utf-8\">"));
    QVERIFY(html.contains("<title>Izveštaj &amp; &lt;pregled&gt;</title>"));
    QVERIFY(html.contains("<th>Komada &lt;kom&gt;</th>"));
    QVERIFY(html.contains("<td>&lt;b&gt;&amp;&quot;</td>"));
    // Together with the escaped cell above, this rules out the same text appearing unescaped
    // anywhere else on the page.
    QVERIFY(!html.contains("<b>"));
    // The mask ###,###,##0.00 only gives the pattern; the written text has a point between
    // thousands and a comma before the decimals.
    QVERIFY(html.contains("<td class=\"n\">1.234,50</td>"));
    QVERIFY(html.contains("<td>Čačak</td>"));
    QVERIFY(!html.contains("Skriveno"));
    // The caption row, three data rows and the footer.
    QCOMPARE(html.count("<tr>"), 5);
}

void TestExport::textIsTabSeparated()
{
    const QString path = m_dir->filePath("izvoz.txt");
    exporting::exportTxt(*m_grid, path);
    const QStringList lines = readText(path).split('\n');
    QCOMPARE(lines.size(), 6); // captions, three rows, footer, and the last line's end
    QCOMPARE(lines[0], QString("Id\tNaziv\tTezina\tKomada\tSmena\tDatum\tVreme"));
    // Plain text takes the name as it is, with no escaping, and the weight with the same
    // separators as on the page.
    QCOMPARE(lines[1], QString("1\t<b>&\"\t1.234,50\t7\tPrva smena\t01.03.2024\t01.03.2024 14:30:15"));
    // Null fields leave nothing between their tabs, so the later values keep their columns: Komada
    // is still the fourth.
    QCOMPARE(lines[3], QString("3\t\t\t2\tPrva smena\t\t02.01.2025 06:00:00"));
    // The footer has six tabs like the other lines, which puts the count under Id and the sum
    // under Tezina.
    QCOMPARE(lines[4], QString("Bala:3\t\t1.244,75\t\t\t\t"));
}

void TestExport::groupedGridWritesEveryRow()
{
    m_grid->groupBy("IDSMENE");
    m_grid->model()->setAllGroupsExpanded(false);
    QCOMPARE(m_grid->model()->rowCount(), 2); // only the two group rows are shown
    const QString path = m_dir->filePath("grupe.xlsx");
    exporting::exportXlsx(*m_grid, path);
    const QJsonArray rows = readWorkbook(path);
    // Captions, three data rows and the footer; the two group rows are not written as rows of
    // their own.
    QCOMPARE(rows.size(), 5);
    // Rows in group order, collapsed groups included: S1's rows 1 and 3, then S2's row 2.
    QCOMPARE(cellValue(rows, 1, 0), QString("1"));
    QCOMPARE(cellValue(rows, 2, 0), QString("3"));
    QCOMPARE(cellValue(rows, 3, 0), QString("2"));
}

void TestExport::listStillArrivingWritesEveryRow_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("xlsx") << int(Format::Xlsx);
    QTest::newRow("txt") << int(Format::Txt);
}

// A big list shows its first rows while the rest still arrive; its export holds every row all the same.
void TestExport::listStillArrivingWritesEveryRow()
{
    QFETCH(int, format);
    const auto f = Format(format);
    dataset::DataSet big(&m_db->connection(), "select * from T_VELIKA order by ID");
    // Rows come in slices of 100, so the list of 2500 is still incomplete when the export begins.
    big.setFetchInSlices(100);
    big.open();
    DataGrid grid(&big, "cxGrid1");
    grid.addColumn("ID", "Id");
    grid.addColumn("NAZIV", "Naziv");
    // These two checks guard the test itself: had the rows all arrived already, the export would
    // have nothing to wait for and the test would prove nothing.
    QVERIFY(big.isFetching());
    QVERIFY(big.recordCount() < 2500);
    const QString path = m_dir->filePath("sve." + exporting::fileSuffix(f));
    QVERIFY(exporting::exportTo(grid, f, path));
    int dataRows = 0;
    QString last;
    if (f == Format::Xlsx) {
        const QJsonArray rows = readWorkbook(path);
        // This grid has no footer summary, so only the caption row is taken off: 2501 rows in the
        // sheet give 2500.
        dataRows = int(rows.size()) - 1;
        last = rows.isEmpty() ? QString() : cellValue(rows, int(rows.size()) - 1, 1);
    } else {
        // Skipping empty parts drops the piece after the last line end, which would otherwise
        // count as one more row.
        const QStringList lines = readText(path).split('\n', Qt::SkipEmptyParts);
        dataRows = int(lines.size()) - 1;
        last = lines.last().section('\t', 1, 1);
    }
    QCOMPARE(dataRows, 2500);
    QCOMPARE(last, QString("red 2500"));
}

void TestExport::exportPattern_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("written");
    QTest::newRow("excel") << int(Format::Xlsx) << "izvoz" << "Izvoz podataka u excel" << "izvoz.xlsx";
    // The old suffix is replaced and not added to: stari.xls becomes stari.xlsx. A name without a
    // suffix gets one, and tekst.txt below stays as typed.
    QTest::newRow("old excel name") << int(Format::Xlsx) << "stari.xls" << "Izvoz podataka u excel"
                                    << "stari.xlsx";
    QTest::newRow("html") << int(Format::Html) << "strana" << "Izvoz podataka u html format" << "strana.html";
    QTest::newRow("txt") << int(Format::Txt) << "tekst.txt" << "Izvoz podataka u TXT format" << "tekst.txt";
    // An empty answer stands for a cancelled question: the title was still asked, but the export
    // returns false and leaves no file.
    QTest::newRow("cancelled") << int(Format::Xlsx) << "" << "Izvoz podataka u excel" << "";
}

void TestExport::exportPattern()
{
    QFETCH(int, format);
    QFETCH(QString, answer);
    QFETCH(QString, title);
    QFETCH(QString, written);
    QStringList asked;
    // Plays the part of the user choosing a file: it notes the three things it was asked with, in
    // the order title, filter, suffix, and answers with a path in the test's directory or with
    // nothing.
    auto ask = [&](const QString &t, const QString &filter, const QString &suffix) {
        asked << t << filter << suffix;
        return answer.isEmpty() ? QString() : m_dir->filePath(answer);
    };
    const bool done = exporting::exportGrid(*m_grid, Format(format), {}, ask);
    // value() gives an empty string when the question was never asked, so the test fails here
    // without reading past the end of the list. The filter, at index 1, is not compared.
    QCOMPARE(asked.value(0), title);
    QCOMPARE(asked.value(2), exporting::fileSuffix(Format(format)));
    QCOMPARE(done, !written.isEmpty());
    const QStringList files = QDir(m_dir->path()).entryList(QDir::Files);
    // Comparing the listing, and not just looking for the expected file, also catches a second
    // file left under the name as typed.
    QCOMPARE(files, written.isEmpty() ? QStringList() : QStringList({written}));
}

void TestExport::writeFailure()
{
    // The directory nema does not exist, so no file can be created in it.
    const QString missing = m_dir->filePath("nema/izvoz");
    QVERIFY_THROWS_EXCEPTION(exporting::ExportError, exporting::exportXlsx(*m_grid, missing + ".xlsx"));
    QVERIFY_THROWS_EXCEPTION(exporting::ExportError, exporting::exportTxt(*m_grid, missing + ".txt"));
    // An existing file is left as it was when the new one cannot be written.
    const QString path = m_dir->filePath("postoji.txt");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("staro");
    }
    // Without write permission on the directory no new file can be created in it, although the
    // existing file could still be opened for writing.
    QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner);
    const bool refused = [&] {
        try {
            exporting::exportTxt(*m_grid, path);
        } catch (const exporting::ExportError &) {
            return true;
        }
        return false;
    }();
    // Permissions come back before any check, because a failed QCOMPARE leaves the function at
    // once and the temporary directory could then not be emptied.
    QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // (root writes into a read-only directory anyway; then there is no failure to look at)
    if (refused)
        QCOMPARE(readText(path), QString("staro"));
}

namespace {
// Records the steps of an export and asks to stop at the chosen one (1-based; 0: never).
struct StopAt : dataset::Progress
{
    explicit StopAt(int stopAt) : at(stopAt) {}
    // The step is recorded before the answer, so the one that stops the export is counted too.
    // With at = 2 the first call has 1 < 2 and goes on, the second has 2 < 2 and stops.
    bool step(qint64 done, qint64 total) override
    {
        steps.emplace_back(done, total);
        return at == 0 || int(steps.size()) < at;
    }
    int at;
    std::vector<std::pair<qint64, qint64>> steps;
};
} // namespace

void TestExport::cancelLeavesNoFile_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("xlsx") << int(Format::Xlsx);
    QTest::newRow("html") << int(Format::Html);
    QTest::newRow("txt") << int(Format::Txt);
}

// Stopped among the rows: no file, and none of the part written so far; an earlier file of that name
// stays as it was. Not stopped: every row is in the file.
void TestExport::cancelLeavesNoFile()
{
    QFETCH(int, format);
    const auto f = Format(format);
    dataset::DataSet big(&m_db->connection(), "select * from T_VELIKA order by ID");
    big.open();
    DataGrid grid(&big, "cxGrid1");
    grid.addColumn("ID", "Id");
    grid.addColumn("NAZIV", "Naziv");
    grid.addColumn("DATUM", "Datum");
    const QString fresh = m_dir->filePath("nova." + exporting::fileSuffix(f));
    const QString earlier = m_dir->filePath("stara." + exporting::fileSuffix(f));
    {
        QFile old(earlier);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("staro");
    }
    // The same cancelled export twice: once to a name that does not exist yet, once over a file
    // that must survive.
    for (const QString &path : {fresh, earlier}) {
        StopAt stop(2);
        QVERIFY(!exporting::exportTo(grid, f, path, &stop));
        // Exactly two steps also means that the export did not ask again after it was told to
        // stop.
        QCOMPARE(stop.steps.size(), size_t(2));
        QVERIFY(stop.steps.back().first > 0 && stop.steps.back().first < 2500); // among the rows
        QCOMPARE(stop.steps.back().second, qint64(2500));
    }
    // Only the earlier file is listed: nothing under the fresh name, and no partly written file.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"stara." + exporting::fileSuffix(f)});
    QCOMPARE(readText(earlier), QString("staro"));

    StopAt watch(0);
    // The same grid is exported again after both cancelled attempts, this time over the earlier
    // file, which must now be replaced.
    QVERIFY(exporting::exportTo(grid, f, earlier, &watch));
    // Progress starts at 0 of 2500, before the first row, and ends at 2500 of 2500. That is why
    // the stop above is set at the second step: the first would not be among the rows.
    QCOMPARE(watch.steps.front(), std::make_pair(qint64(0), qint64(2500)));
    QCOMPARE(watch.steps.back(), std::make_pair(qint64(2500), qint64(2500)));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"stara." + exporting::fileSuffix(f)});
    QString last;
    int dataRows = 0;
    if (f == Format::Xlsx) {
        const QJsonArray rows = readWorkbook(earlier);
        dataRows = int(rows.size()) - 1;
        last = rows.isEmpty() ? QString() : cellValue(rows, int(rows.size()) - 1, 1);
    } else {
        const QString text = readText(earlier);
        if (f == Format::Txt) {
            const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
            dataRows = int(lines.size()) - 1;
            last = lines.last().section('\t', 1, 1);
        } else {
            dataRows = int(text.count("<tr>")) - 1;
            // The closing tag shows that the page was finished and not just filled with rows.
            QVERIFY(text.endsWith("</html>\n"));
            // Counted from the end, the last piece after a <td> is the date of the last row and
            // the one before it is the name. Cutting that piece at </td> leaves 'red 2500'.
            last = text.section("<td>", -2, -2).section("</td>", 0, 0);
        }
    }
    QCOMPARE(dataRows, 2500);
    QCOMPARE(last, QString("red 2500"));
}

QTEST_MAIN(TestExport)
#include "test_export.moc"
