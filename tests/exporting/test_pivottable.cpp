// A pivot table computed from a plant's list and exported without any widget: the program runs on a
// core application only (a widget could not even be made), the workbook is read back with openpyxl.

#include "testsupport.h"

#include "dataset/pivottable.h"
#include "exporting/pivotexport.h"
#include "widgets/format.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using dataset::PivotArea;
using dataset::PivotTable;
using dataset::SummaryKind;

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

static QString shown(const dbaccess::Value &v, const QString &mask)
{
    return widgets::formatValue(v, mask);
}

class TestPivotTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void computedAndExported();
    void followsTheRows();

private:
    QJsonArray readWorkbook(const QString &path);
    static QJsonArray cell(const QJsonArray &rows, int r, int c) { return rows[r].toArray()[c].toArray(); }
    static QString text(const QJsonArray &rows, int r, int c) { return cell(rows, r, c)[1].toString(); }

    std::unique_ptr<testsupport::TestDb> m_db;
};

void TestPivotTable::initTestCase()
{
    QVERIFY(!qobject_cast<QGuiApplication *>(QCoreApplication::instance()));
    m_db = std::make_unique<testsupport::TestDb>(testsupport::TestDb::Empty);
    // Bales of a plant: grades with letters, the same weights under different grades, a deleted bale
    // beside its live twin (same number, another barcode).
    m_db->exec("create table T_BALE (ID integer not null primary key, BROJ integer, BARKOD varchar(20), "
               "KLASA varchar(10), LIST varchar(10), NETO numeric(15,2), OBRISAN smallint)");
    const char *rows[] = {
        "1, 1001, '2600010013', 'A1', 'L1', 40.50, 0",
        "2, 1002, '2600010021', 'A1', 'L2', 38.00, 0",
        "3, 1003, '2600010039', 'B2k', 'L1', 40.50, 0",
        "4, 1004, '2600010047', 'B2k', 'L1', 41.25, 0",
        "5, 1004, '2600010990', 'B2k', 'L1', 41.25, 1",
        "6, 1006, '2600010062', '10S', 'L2', 38.00, 0",
    };
    for (const char *r : rows)
        m_db->exec(QString("insert into T_BALE values (%1)").arg(r));
}

QJsonArray TestPivotTable::readWorkbook(const QString &path)
{
    const QString python = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    QProcess p;
    p.start(python, {"-c", kReader, path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        qWarning("%s", p.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

// Grades down, leaf parts across, the mass summed and the bales counted; the deleted bale is left out
// by the filter. The workbook holds the same table.
void TestPivotTable::computedAndExported()
{
    dataset::DataSet ds(&m_db->connection(), "select * from T_BALE order by ID");
    ds.open();
    PivotTable table(&ds, shown);
    table.addField("KLASA", "Klasa", PivotArea::Row);
    table.addField("LIST", "Deo lista", PivotArea::Column);
    table.addField("NETO", "Neto masa", PivotArea::Data, SummaryKind::Sum, "###,###,##0.00");
    table.addField("BROJ", "Broj bala", PivotArea::Data, SummaryKind::Count);
    table.addField("OBRISAN", "Obrisan", PivotArea::Filter);
    table.setFilterValues("OBRISAN", {"0"});
    QCOMPARE(table.fieldValues("KLASA"), (QStringList{"10S", "A1", "B2k"}));

    const dataset::PivotResult &r = table.result();
    QVERIFY(!table.isDue());
    // 10S, A1, B2k and the grand total; (L1, L2, total) × (mass, count).
    QCOMPARE(r.rowCount(), 4);
    QCOMPARE(r.columnCount(), 6);
    const int b2k = r.findRow({"B2k"}), total = r.findRow({});
    const int l1Mass = r.findColumn({"L1"}, 0), l1Count = r.findColumn({"L1"}, 1);
    const int allMass = r.findColumn({}, 0), allCount = r.findColumn({}, 1);
    QCOMPARE(r.cellValue(b2k, l1Mass).toDouble(), 81.75);
    QCOMPARE(r.cellValue(b2k, l1Count), QVariant(qint64(2)));
    QVERIFY(!r.cellValue(b2k, r.findColumn({"L2"}, 0)).isValid());
    QCOMPARE(r.cellValue(total, allMass).toDouble(), 198.25);
    QCOMPARE(r.cellValue(total, allCount), QVariant(qint64(5)));
    QCOMPARE(r.grandTotal(1), QVariant(qint64(5)));
    // The same mass under two grades stays apart.
    QCOMPARE(r.cellValue(r.findRow({"10S"}), allMass).toDouble(), 38.0);
    QCOMPARE(r.cellValue(r.findRow({"A1"}), r.findColumn({"L2"}, 0)).toDouble(), 38.0);

    QTemporaryDir dir(testsupport::tmpDir() + "/pivottable-XXXXXX");
    const QString path = dir.filePath("bale.xlsx");
    QVERIFY(exporting::exportPivotXlsx(r, path));
    const QJsonArray rows = readWorkbook(path);
    QCOMPARE(rows.size(), 2 + 4);
    QCOMPARE(rows[0].toArray().size(), 1 + 6);
    QCOMPARE(text(rows, 0, 1), QString("L1"));
    QCOMPARE(text(rows, 0, 5), QString("Ukupno"));
    QCOMPARE(text(rows, 1, 0), QString("Klasa"));
    QCOMPARE(text(rows, 1, 1), QString("Neto masa"));
    QCOMPARE(text(rows, 1, 2), QString("Broj bala"));
    QCOMPARE(text(rows, 2, 0), QString("10S"));
    QCOMPARE(text(rows, 4, 0), QString("B2k"));
    QCOMPARE(text(rows, 5, 0), QString("Ukupno"));
    QCOMPARE(cell(rows, 4, 1)[1].toString().toDouble(), 81.75);
    QCOMPARE(cell(rows, 4, 1)[2].toString(), QString("###,###,##0.00"));
    QCOMPARE(cell(rows, 4, 2)[1].toString().toDouble(), 2.0);
    QCOMPARE(cell(rows, 4, 3)[1], QJsonValue());       // B2k has nothing in L2
    QCOMPARE(cell(rows, 5, 5)[1].toString().toDouble(), 198.25);
    QVERIFY(cell(rows, 5, 5)[3].toBool());              // totals are bold
    QVERIFY(!cell(rows, 4, 1)[3].toBool());
}

// A row written into the list counts once the table is told the rows changed; a layout change alone
// keeps what was read.
void TestPivotTable::followsTheRows()
{
    dataset::DataSet ds(&m_db->connection(), "select * from T_BALE order by ID");
    ds.open();
    PivotTable table(&ds, shown);
    table.addField("KLASA", "Klasa", PivotArea::Row);
    table.addField("NETO", "Neto masa", PivotArea::Data, SummaryKind::Sum);
    QCOMPARE(table.result().grandTotal().toDouble(), 239.5);
    ds.append();
    ds.field("ID").setValue(7);
    ds.field("KLASA").setValue(QString("A1"));
    ds.field("NETO").setValue(10.0);
    ds.post();
    table.rowsChanged();
    QCOMPARE(table.result().cellValue(table.result().findRow({"A1"}), 0).toDouble(), 88.5);
    table.moveField("KLASA", PivotArea::Column);
    QCOMPARE(table.result().rowCount(), 1);
    QCOMPARE(table.result().columnCount(), 4);
    QCOMPARE(table.result().grandTotal().toDouble(), 249.5);
    while (table.readAhead(2)) {
    }
    QCOMPARE(table.fieldValues("NETO").size(), 4); // 10, 38, 40.5 and 41.25, none twice
}

QTEST_GUILESS_MAIN(TestPivotTable)
#include "test_pivottable.moc"
