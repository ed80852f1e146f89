// The pivot table and the chart over a real DataSet on an embedded database.

#include "testsupport.h"

#include "widgets/chart.h"
#include "widgets/pivotgrid.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLineSeries>
#include <QLayout>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <memory>

using widgets::ChartView;
using widgets::PivotArea;
using widgets::PivotGrid;
using widgets::SummaryKind;

// Checks a pivot table and a chart against figures worked out by hand from a few known rows. The
// tables are filled once for the whole run, while each test opens its own data set on them and
// usually starts from the layout that makePivot builds. Cells are looked up by the shown texts of
// their row and column headers, so value formatting takes part in nearly every check. Tests that
// edit do so through the data set and expect the pivot or chart to follow by itself. Such updates
// may come from the event loop, which is why some checks poll and others read at once.
Q_DECLARE_METATYPE(widgets::SummaryKind)

class TestPivotGrid : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // QtTest runs a slot ending in _data first and then calls the slot of the same name once per
    // row it added, with init and cleanup around each of those calls.
    void summaries_data();
    void summaries();
    void headersAndTotals();
    void totalsAgreeInEveryLayout_data();
    void totalsAgreeInEveryLayout();
    void moveBetweenAreas();
    void dropOnAreaStrip();
    void filterNarrows();
    void recomputesAfterEdit();
    void foreignMatterLayoutAsShown();
    void fieldsReadOnceForRelayout();

    void chartFromDataSet();
    void chartFromPivot();

private:
    // The caller owns the pivot, which reads from m_ds. As a local of the test it is gone before
    // cleanup destroys the data set.
    std::unique_ptr<PivotGrid> makePivot(SummaryKind kind = SummaryKind::Sum);
    // A cell by its row and column paths (shown texts; a shorter path is a subtotal).
    QVariant cell(const PivotGrid &p, const QStringList &row, const QStringList &col, int data = 0)
    {
        // An unknown path gives -1 from findRow, and that index is passed on unchecked. Where an
        // empty result has to mean an empty cell, the test checks the path first, as summaries
        // does.
        return p.cellValue(p.findRow(row), p.findColumn(col, data));
    }

    // Declared before m_ds, so it is destroyed after it: the data set is built on the address of
    // this database's connection.
    std::unique_ptr<testsupport::TestDb> m_db;
    std::unique_ptr<dataset::DataSet> m_ds;
};

void TestPivotGrid::initTestCase()
{
    m_db = std::make_unique<testsupport::TestDb>(testsupport::TestDb::Empty);
    m_db->exec("create table T_PIV (ID integer not null primary key, DATUM date, GRUPA varchar(10), "
               "LIST varchar(10), BALA integer, NETO numeric(15,2))");
    // Two days, two groups, two list parts; one empty mass, which no summary of NETO counts.
    m_db->exec("insert into T_PIV values (1, '2024-03-01', 'A', 'L1', 2, 10.50)");
    m_db->exec("insert into T_PIV values (2, '2024-03-01', 'A', 'L2', 3, 20.00)");
    m_db->exec("insert into T_PIV values (3, '2024-03-01', 'B', 'L1', 1, 5.25)");
    // The keys jump from 3 to 10, 20 and 30 so that ordering them as text (1, 10, 2, 20, 3, 30)
    // would differ from ordering them as numbers.
    m_db->exec("insert into T_PIV values (10, '2024-03-02', 'A', 'L1', 4, 40.00)");
    m_db->exec("insert into T_PIV values (20, '2024-03-02', 'B', 'L2', 5, null)");
    m_db->exec("insert into T_PIV values (30, '2024-03-02', 'B', 'L2', 1, 4.75)");

    // The foreign matter report's rows: pieces and grams per day, parameter group and sample.
    m_db->exec("create table T_PRIMESE (ID integer not null primary key, DATUM date, IDGRUPE integer, "
               "IDGRADE varchar(10), ID_UZORKA integer, OPIS_PARAMETRA1 varchar(40), KOOPERANTID integer, "
               "KOMITENT varchar(40), BARKOD varchar(20), KOLICINA integer, PROCENAT numeric(15,2))");
    m_db->exec("insert into T_PRIMESE values (1, '2024-03-01', 1, 'VA', 3, 'Kanap', 7, 'Petrovic', "
               "'B1', 1200, 1234.50)");
    m_db->exec("insert into T_PRIMESE values (2, '2024-03-01', 2, 'VA', 3, 'Perje', 7, 'Petrovic', "
               "'B1', 34, 0.25)");
    // This row has no grower and belongs to group 1, so filtering by grower removes the second day
    // entirely and the cell of group 2 on that day stays empty.
    m_db->exec("insert into T_PRIMESE values (3, '2024-03-02', 1, 'BU', 4, 'Kanap', null, null, "
               "'B9', 5, 10)");
}

void TestPivotGrid::init()
{
    // The order matters to the chart tests, which expect the points in the order 1, 2, 3, 10, 20,
    // 30. Tests that run after an editing one again count on the six rows as inserted, so posted
    // edits must not be found here on reopening.
    m_ds = std::make_unique<dataset::DataSet>(&m_db->connection(), "select * from T_PIV order by ID");
    m_ds->setKeyFields("ID");
    m_ds->open();
}

void TestPivotGrid::cleanup()
{
    m_ds.reset();
}

// Builds the common start: day and group down, list part across, NETO as the one value with the
// given summary. BALA and ID are only made known to the pivot, so tests can move them into an area
// later. With all six rows this gives seven rows and three columns, totals included.
std::unique_ptr<PivotGrid> TestPivotGrid::makePivot(SummaryKind kind)
{
    auto p = std::make_unique<PivotGrid>(m_ds.get(), "cxPivot");
    p->addField("DATUM", "Datum obrade", PivotArea::Row);
    p->addField("GRUPA", "Grupa", PivotArea::Row);
    p->addField("LIST", "Deo lista", PivotArea::Column);
    p->addField("NETO", "Neto masa", PivotArea::Data, kind, "###,###,##0.00");
    p->addField("BALA", "Broj bala");
    p->addField("ID", "Id");
    return p;
}

void TestPivotGrid::summaries_data()
{
    // An own enum can be a column type here, and be read back with QFETCH, because it is declared
    // as a metatype at the top.
    QTest::addColumn<SummaryKind>("kind");
    QTest::addColumn<QStringList>("row");
    QTest::addColumn<QStringList>("col");
    QTest::addColumn<QVariant>("expected");
    // Dates are written as the pivot shows them, not as they were inserted, because a path is
    // matched by shown text. A path shorter than the number of fields names a subtotal, and an
    // empty one the grand total.
    const QStringList d1{"01.03.2024"}, d2{"02.03.2024"};
    QTest::newRow("sum leaf") << SummaryKind::Sum << (d1 + QStringList{"A"}) << QStringList{"L2"}
                              << QVariant(20.0);
    QTest::newRow("sum row total of a leaf") << SummaryKind::Sum << (d1 + QStringList{"A"}) << QStringList{}
                                             << QVariant(30.5);
    QTest::newRow("sum day subtotal") << SummaryKind::Sum << d1 << QStringList{"L1"} << QVariant(15.75);
    QTest::newRow("sum grand total") << SummaryKind::Sum << QStringList{} << QStringList{} << QVariant(80.5);
    // This cell gathers ID 20, which has no mass, and ID 30 with 4.75; the empty mass adds nothing
    // and does not empty the sum.
    QTest::newRow("sum of empty masses only") << SummaryKind::Sum << (d2 + QStringList{"B"})
                                              << QStringList{"L2"} << QVariant(4.75);
    // Row 01.03.2024/B exists through ID 3 and column L2 through other rows, but no record lies
    // where they cross. The cell must then be invalid, not 0.
    QTest::newRow("no rows: empty cell") << SummaryKind::Sum << (d1 + QStringList{"B"}) << QStringList{"L2"}
                                         << QVariant();
    QTest::newRow("count skips empty") << SummaryKind::Count << (d2 + QStringList{"B"}) << QStringList{"L2"}
                                       << QVariant(1.0);
    QTest::newRow("count total") << SummaryKind::Count << QStringList{} << QStringList{} << QVariant(5.0);
    // The empty mass is left out of the divisor as well: 80.5 / 5 = 16.1, where dividing by all
    // six rows would give about 13.4.
    QTest::newRow("avg total") << SummaryKind::Avg << QStringList{} << QStringList{} << QVariant(16.1);
    QTest::newRow("avg day") << SummaryKind::Avg << d1 << QStringList{} << QVariant(35.75 / 3);
    QTest::newRow("min column total") << SummaryKind::Min << QStringList{} << QStringList{"L2"}
                                      << QVariant(4.75);
    QTest::newRow("max day") << SummaryKind::Max << d2 << QStringList{} << QVariant(40.0);
}

void TestPivotGrid::summaries()
{
    QFETCH(SummaryKind, kind);
    QFETCH(QStringList, row);
    QFETCH(QStringList, col);
    QFETCH(QVariant, expected);
    auto p = makePivot(kind);
    // Both headers must exist before the cell is read; otherwise a mistyped path could pass for
    // the expected empty cell.
    QVERIFY2(p->findRow(row) >= 0, qPrintable(row.join('/')));
    QVERIFY2(p->findColumn(col) >= 0, qPrintable(col.join('/')));
    const QVariant v = cell(*p, row, col);
    // Validity is compared apart from the number, since an invalid QVariant turns into 0.0 and
    // would look like a real zero. Comparing as doubles also leaves the summary free to return a
    // count as an integer.
    QCOMPARE(v.isValid(), expected.isValid());
    if (expected.isValid())
        QVERIFY2(qAbs(v.toDouble() - expected.toDouble()) < 1e-9, qPrintable(v.toString()));
}

void TestPivotGrid::headersAndTotals()
{
    auto p = makePivot();
    QStringList rows;
    // A total is listed by its caption and a leaf by its joined path, so one list checks the order
    // of the rows and the place of each subtotal, right after the leaves it sums.
    for (const auto &h : p->rowHeaders())
        rows << (h.total ? PivotGrid::totalCaption(h) : h.values.join('/'));
    QCOMPARE(rows, (QStringList{"01.03.2024/A", "01.03.2024/B", "01.03.2024 Ukupno", "02.03.2024/A",
                                "02.03.2024/B", "02.03.2024 Ukupno", "Ukupno"}));
    QStringList cols;
    for (const auto &h : p->columnHeaders())
        cols << (h.total ? PivotGrid::totalCaption(h) : h.values.join('/'));
    QCOMPARE(cols, (QStringList{"L1", "L2", "Ukupno"}));
    QCOMPARE(p->cellText(p->findRow({}), p->findColumn({})), QString("80,50"));
    QCOMPARE(p->grandTotal().toDouble(), 80.5);

    // Numbers order by value, not by text: 1, 2, 3, 10, 20, 30.
    p->moveField("ID", PivotArea::Row, 0);
    // With day and group out of the way ID is the only row field, so each row that is not a total
    // carries a single value.
    p->moveField("DATUM", PivotArea::Available);
    p->moveField("GRUPA", PivotArea::Available);
    QStringList ids;
    for (const auto &h : p->rowHeaders())
        if (!h.total)
            ids << h.values.join('/');
    QCOMPARE(ids, (QStringList{"1", "2", "3", "10", "20", "30"}));

    // The view shows the same table: captions on top, row headers on the left, totals in their place.
    p->moveField("ID", PivotArea::Available);
    p->moveField("DATUM", PivotArea::Row);
    // BALA is already known to the pivot from makePivot; adding it again with an area, a summary
    // and a mask makes it the second data field, which doubles the columns below each list part.
    p->addField("BALA", "Broj bala", PivotArea::Data, SummaryKind::Sum, "###,###,##0");
    p->recompute();
    QAbstractItemModel *m = p->view()->model();
    QCOMPARE(m->rowCount(), 2 + 3);        // list part, data captions; two days and the total
    QCOMPARE(m->columnCount(), 1 + 3 * 2); // the day; (L1, L2, total) × (mass, bales)
    QCOMPARE(m->index(0, 1).data().toString(), QString("L1"));
    // The list part's caption stands only over the first of its two data columns, and the second
    // stays empty.
    QCOMPARE(m->index(0, 2).data().toString(), QString());
    QCOMPARE(m->index(0, 5).data().toString(), QString("Ukupno"));
    QCOMPARE(m->index(1, 0).data().toString(), QString("Datum obrade"));
    QCOMPARE(m->index(1, 1).data().toString(), QString("Neto masa"));
    QCOMPARE(m->index(1, 2).data().toString(), QString("Broj bala"));
    QCOMPARE(m->index(4, 0).data().toString(), QString("Ukupno"));
    // Row 4 is the total and column 6 its last data column, so this is all bales: 2 + 3 + 1 + 4 +
    // 5 + 1 = 16. The row without a mass still counts its five bales.
    QCOMPARE(m->index(4, 6).data().toString(), QString("16"));
    QCOMPARE(m->index(2, 1).data().toString(), QString("15,75"));

    p->setRowTotalsVisible(false);
    p->setColumnTotalsVisible(false);
    // Two days are left, and two list parts with two data fields each. With the totals hidden
    // there is no grand total to read either, so it comes back invalid.
    QCOMPARE(p->rowCount(), 2);
    QCOMPARE(p->columnCount(), 4);
    QVERIFY(!p->grandTotal().isValid());
}

void TestPivotGrid::totalsAgreeInEveryLayout_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("cols");
    QTest::newRow("none") << QStringList{} << QStringList{};
    QTest::newRow("rows only") << QStringList{"GRUPA", "LIST"} << QStringList{};
    QTest::newRow("columns only") << QStringList{} << QStringList{"DATUM", "GRUPA"};
    QTest::newRow("two by two") << QStringList{"DATUM", "GRUPA"} << QStringList{"LIST", "BALA"};
    QTest::newRow("three by one") << QStringList{"LIST", "DATUM", "ID"} << QStringList{"GRUPA"};
}

// Recomputes each total from the pivot's own leaf cells, so a layout needs no expected figures
// beyond the grand total. In the "rows only" layout the total of group A must equal A/L1 + A/L2 =
// 50.5 + 20 = 70.5.
void TestPivotGrid::totalsAgreeInEveryLayout()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, cols);
    auto p = makePivot();
    // Every field but NETO leaves its area first, so the layout under test is exactly the two
    // lists of the data row, with one value per column header.
    for (const char *f : {"DATUM", "GRUPA", "LIST", "BALA", "ID"})
        p->moveField(f, PivotArea::Available);
    for (const QString &f : rows)
        p->moveField(f, PivotArea::Row);
    for (const QString &f : cols)
        p->moveField(f, PivotArea::Column);
    QCOMPARE(p->grandTotal().toDouble(), 80.5);
    // Every total is the sum of the leaves below it, across and down. An area without fields has only
    // its grand total, which then is its leaf.
    const auto &rh = p->rowHeaders();
    const auto &ch = p->columnHeaders();
    auto isTotal = [](const widgets::PivotHeader &h, const QStringList &area) {
        return h.total && !area.isEmpty();
    };
    // A leaf belongs to a total when its path begins with the total's path. Subtotals are left
    // out, because counting them beside their own leaves would add the same rows twice; the empty
    // path of a grand total matches every leaf.
    auto under = [&](const widgets::PivotHeader &total, const widgets::PivotHeader &leaf,
                     const QStringList &area) {
        return !isTotal(leaf, area) && leaf.values.mid(0, total.values.size()) == total.values;
    };
    int checked = 0;
    for (int r = 0; r < int(rh.size()); ++r)
        for (int c = 0; c < int(ch.size()); ++c) {
            const bool rowTotal = isTotal(rh[size_t(r)], rows), colTotal = isTotal(ch[size_t(c)], cols);
            // A cell that is a leaf both ways has nothing below it to add up.
            if (!rowTotal && !colTotal)
                continue;
            double sum = 0;
            for (int lr = 0; lr < int(rh.size()); ++lr)
                for (int lc = 0; lc < int(ch.size()); ++lc) {
                    // A total spreads over its leaves, while a header that is no total stands only
                    // for itself. So a subtotal row in a leaf column is summed down that one
                    // column, and where two totals cross the whole block is summed.
                    const bool rowIn = rowTotal ? under(rh[size_t(r)], rh[size_t(lr)], rows) : lr == r;
                    const bool colIn = colTotal ? under(ch[size_t(c)], ch[size_t(lc)], cols) : lc == c;
                    // An empty cell converts to 0 and so adds nothing to the sum.
                    if (rowIn && colIn)
                        sum += p->cellValue(lr, lc).toDouble();
                }
            ++checked;
            QVERIFY2(qAbs(p->cellValue(r, c).toDouble() - sum) < 1e-9,
                     qPrintable(QString("%1 × %2").arg(rh[size_t(r)].values.join('/'),
                                                       ch[size_t(c)].values.join('/'))));
        }
    // Guards against a loop that compared nothing. Only the layout without any fields may end with
    // zero checks, because its single cell counts as a leaf.
    QCOMPARE(checked > 0, !rows.isEmpty() || !cols.isEmpty());
}

// Each step continues from the layout the previous one left, so their order matters. The three
// moves that succeed must give one layoutChanged each, while a field the pivot does not know is
// refused with false.
void TestPivotGrid::moveBetweenAreas()
{
    auto p = makePivot();
    QSignalSpy moved(p.get(), &PivotGrid::layoutChanged);
    QCOMPARE(p->rowCount(), 7);
    QCOMPARE(p->columnCount(), 3);

    // The list part goes to the rows between day and group: its columns collapse into one total.
    QVERIFY(p->moveField("LIST", PivotArea::Row, 1));
    QCOMPARE(p->fieldsIn(PivotArea::Row), (QStringList{"DATUM", "LIST", "GRUPA"}));
    QVERIFY(p->fieldsIn(PivotArea::Column).isEmpty());
    QCOMPARE(p->columnCount(), 1);
    QCOMPARE(p->cellValue(p->findRow({"01.03.2024", "L1"}), 0).toDouble(), 15.75);
    QCOMPARE(p->cellValue(p->findRow({"02.03.2024", "L2", "B"}), 0).toDouble(), 4.75);

    // A row field taken out of the areas no longer splits the rows.
    QVERIFY(p->moveField("GRUPA", PivotArea::Available));
    QCOMPARE(p->findRow({"01.03.2024", "L1", "A"}), -1);
    // Two days with two list parts each, two day subtotals and the grand total: seven rows again,
    // though now split by other fields.
    QCOMPARE(p->rowCount(), 2 * 2 + 2 + 1);
    QVERIFY(p->moveField("GRUPA", PivotArea::Column));
    QCOMPARE(cell(*p, {"01.03.2024", "L1"}, {"B"}).toDouble(), 5.25);
    QCOMPARE(moved.count(), 3);
    QVERIFY(!p->moveField("NEPOSTOJI", PivotArea::Row));
}

// Sends the drag events straight to the strip, so no mouse or running drag is needed. The enter
// event comes before the drop, as it would in a real drag.
void TestPivotGrid::dropOnAreaStrip()
{
    auto p = makePivot();
    p->resize(800, 400);
    p->show();
    QWidget *strip = p->areaStrip(PivotArea::Column);
    QVERIFY(strip);
    QCOMPARE(strip->objectName(), QString("columnArea"));
    // A field header dropped at the far right of the column strip: after the list part.
    std::unique_ptr<QMimeData> mime(p->mimeDataFor("GRUPA"));
    const QPoint at(strip->width() - 2, strip->height() / 2);
    QDragEnterEvent enter(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &drop);
    QVERIFY(drop.isAccepted());
    // Polled, because the field may move only after the drop event has returned.
    QTRY_COMPARE(p->fieldsIn(PivotArea::Column), (QStringList{"LIST", "GRUPA"}));
    QCOMPARE(p->fieldsIn(PivotArea::Row), QStringList{"DATUM"});
    QCOMPARE(cell(*p, {"02.03.2024"}, {"L2", "B"}).toDouble(), 4.75);
    QVERIFY(p->findColumn({"L1"}) >= 0); // the list part's subtotal
    QVERIFY(strip->findChild<QWidget *>("GRUPA"));

    // Another pivot's field is refused.
    PivotGrid other(m_ds.get(), "cxOther");
    other.addField("BALA", "Broj bala");
    std::unique_ptr<QMimeData> foreign(other.mimeDataFor("BALA"));
    QDragEnterEvent refused(at, Qt::MoveAction, foreign.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &refused);
    QVERIFY(!refused.isAccepted());
}

// Narrows by code first and then through the header's menu. An empty list of values means no
// filter, whereas a value that occurs nowhere leaves no rows at all.
void TestPivotGrid::filterNarrows()
{
    auto p = makePivot();
    p->moveField("GRUPA", PivotArea::Filter);
    QCOMPARE(p->fieldValues("GRUPA"), (QStringList{"A", "B"}));
    QCOMPARE(p->fieldValues("DATUM"), (QStringList{"01.03.2024", "02.03.2024"}));
    p->setFilterValues("GRUPA", {"B"});
    // Group B holds 5.25, an empty mass and 4.75, which makes 10.
    QCOMPARE(p->grandTotal().toDouble(), 10.0);
    QCOMPARE(cell(*p, {"01.03.2024"}, {"L1"}).toDouble(), 5.25);
    // The column L2 is still there because of the second day, but in group B the first day has
    // nothing in it.
    QVERIFY(!cell(*p, {"01.03.2024"}, {"L2"}).isValid());

    // Filters on several fields all apply; a row field can be narrowed too.
    p->setFilterValues("DATUM", {"02.03.2024"});
    QCOMPARE(p->rowCount(), 2);
    QCOMPARE(p->grandTotal().toDouble(), 4.75);
    p->setFilterValues("GRUPA", {"A", "B"});
    // Both groups are let through, but only on the second day: 40.00 + 4.75 = 44.75.
    QCOMPARE(p->grandTotal().toDouble(), 44.75);
    p->setFilterValues("GRUPA", {"X"});
    QCOMPARE(p->rowCount(), 1);   // the grand total alone, without a value
    QVERIFY(!p->grandTotal().isValid());
    p->setFilterValues("GRUPA", {});
    p->setFilterValues("DATUM", {});
    QCOMPARE(p->grandTotal().toDouble(), 80.5);

    // The user's way: click the field's header and pick a value from its menu.
    p->resize(800, 400);
    p->show();
    auto pick = [&](const QString &text) {
        auto *button = p->areaStrip(PivotArea::Filter)->findChild<QPushButton *>("GRUPA");
        QVERIFY(button);
        // Set up before the click, because the choice has to be made while the menu is open. The
        // filter is compared as soon as pick returns, so the timer must fire in an event loop that
        // runs during the click.
        QTimer::singleShot(0, this, [text] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            for (QAction *a : menu->actions())
                if (a->text() == text)
                    menu->setActiveAction(a);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QTest::mouseClick(button, Qt::LeftButton);
    };
    pick("A");
    QCOMPARE(p->filterValues("GRUPA"), QStringList{"A"});
    QCOMPARE(p->grandTotal().toDouble(), 70.5);
    // A pick adds to the values chosen before instead of replacing them, and "(Sve)" drops them
    // all.
    pick("B");
    QCOMPARE(p->filterValues("GRUPA"), (QStringList{"A", "B"}));
    pick("(Sve)");
    QVERIFY(p->filterValues("GRUPA").isEmpty());
}

// Follows the grand total through an edit, an insert, a delete and closing: 80.5 + 1.25 = 81.75, +
// 100 = 181.75, - 10.50 = 171.25, then nothing.
void TestPivotGrid::recomputesAfterEdit()
{
    auto p = makePivot();
    QSignalSpy done(p.get(), &PivotGrid::recomputed);
    QCOMPARE(p->grandTotal().toDouble(), 80.5);

    QVERIFY(m_ds->locate("ID", 20));
    m_ds->edit();
    m_ds->field("NETO").setValue(dbaccess::Decimal::fromString("1.25", 2));
    m_ds->post();
    QTRY_VERIFY(done.count() > 0);
    QCOMPARE(p->grandTotal().toDouble(), 81.75);

    m_ds->append();
    m_ds->field("ID").setValue(40);
    m_ds->field("DATUM").setValue(QDate(2024, 3, 5));
    m_ds->field("GRUPA").setValue("C");
    m_ds->field("LIST").setValue("L1");
    m_ds->field("NETO").setValue(dbaccess::Decimal::fromString("100", 2));
    m_ds->post();
    // Drops the signals counted so far so that the wait sees a new one. This relies on the
    // recompute coming from the event loop after post has returned; done inside post, its signal
    // would be cleared here and the wait would run out.
    done.clear();
    QTRY_VERIFY(done.count() > 0);
    QCOMPARE(cell(*p, {"05.03.2024", "C"}, {"L1"}).toDouble(), 100.0);
    QCOMPARE(p->grandTotal().toDouble(), 181.75);

    QVERIFY(m_ds->locate("ID", 1));
    m_ds->deleteRecord();
    // Read without waiting, so the total must already reflect the deletion at this point.
    QCOMPARE(p->grandTotal().toDouble(), 171.25);
    m_ds->close();
    // A closed data set leaves only the grand total row, and without a value.
    QCOMPARE(p->rowCount(), 1);
    QVERIFY(!p->grandTotal().isValid());
}

// The foreign matter report's pivot as its user meets it: the areas it starts with, captions kept
// with their spaces, the filter fields in their order, each data field's mask and the totals.
void TestPivotGrid::foreignMatterLayoutAsShown()
{
    dataset::DataSet ds(&m_db->connection(), "select * from T_PRIMESE order by ID");
    ds.open();
    PivotGrid p(&ds, "cxPivot");
    p.addField("DATUM", "     Datum     ", PivotArea::Row);
    p.addField("IDGRUPE", "Grupa", PivotArea::Column);
    p.addField("KOLICINA", "       Kolicina (kom)    ", PivotArea::Data, SummaryKind::Sum, "###,###,##0");
    p.addField("PROCENAT", "     Tezina (gr)     ", PivotArea::Data, SummaryKind::Sum, "###,###,##0.00");
    const QStringList filterCaptions{"     Grade     ", "    Sifra mesta  uzorka    ",
                                     "     Opis parametra     ", "Sifra kooperanta", "Kooperant", "Barkod"};
    const QStringList filterFields{"IDGRADE", "ID_UZORKA", "OPIS_PARAMETRA1", "KOOPERANTID", "KOMITENT",
                                   "BARKOD"};
    for (int i = 0; i < filterFields.size(); ++i)
        p.addField(filterFields[i], filterCaptions[i], PivotArea::Filter);
    p.addField("ID", "Id");
    p.resize(1000, 500);
    p.show();

    // The header buttons of each strip, left to right, with their captions as given.
    auto buttons = [&](PivotArea a) {
        QStringList out;
        QLayout *l = p.areaStrip(a)->layout();
        for (int i = 0; i < l->count(); ++i)
            if (auto *b = qobject_cast<QPushButton *>(l->itemAt(i)->widget()); b && b->isVisibleTo(&p))
                out << b->objectName() + "=" + b->text();
        return out;
    };
    QStringList expected;
    for (int i = 0; i < filterFields.size(); ++i)
        expected << filterFields[i] + "=" + filterCaptions[i];
    QCOMPARE(buttons(PivotArea::Filter), expected);
    QCOMPARE(buttons(PivotArea::Row), QStringList{"DATUM=     Datum     "});
    QCOMPARE(buttons(PivotArea::Column), QStringList{"IDGRUPE=Grupa"});
    QCOMPARE(buttons(PivotArea::Data),
             (QStringList{"KOLICINA=       Kolicina (kom)    ", "PROCENAT=     Tezina (gr)     "}));
    QCOMPARE(buttons(PivotArea::Available), QStringList{"ID=Id"});

    // The table as the view shows it: group 1, 2 and the total, each with pieces and grams.
    QTRY_COMPARE(p.view()->model()->columnCount(), 1 + 3 * 2);
    QAbstractItemModel *m = p.view()->model();
    // Keeps using the model fetched above, also after the filter is set below, so a recompute has
    // to refill this model and not put another in its place.
    auto at = [m](int r, int c) { return m->index(r, c).data().toString(); };
    QCOMPARE(m->rowCount(), 2 + 3);
    QCOMPARE(at(0, 1), QString("1"));
    QCOMPARE(at(0, 3), QString("2"));
    QCOMPARE(at(0, 5), QString("Ukupno"));
    QCOMPARE(at(1, 0), QString("     Datum     "));
    QCOMPARE(at(1, 1), QString("       Kolicina (kom)    "));
    QCOMPARE(at(1, 2), QString("     Tezina (gr)     "));
    QCOMPARE(at(2, 0), QString("01.03.2024"));
    QCOMPARE(at(2, 1), QString("1.200"));
    QCOMPARE(at(2, 2), QString("1.234,50"));
    // Columns 5 and 6 are the totals over both groups, here 1200 + 34 pieces and 1234.50 + 0.25
    // grams.
    QCOMPARE(at(2, 5), QString("1.234"));
    QCOMPARE(at(2, 6), QString("1.234,75"));
    QCOMPARE(at(3, 3), QString());          // nothing of group 2 on the second day
    QCOMPARE(at(4, 0), QString("Ukupno"));
    QCOMPARE(at(4, 5), QString("1.239"));
    QCOMPARE(at(4, 6), QString("1.244,75"));
    // Every column is wide enough for what it shows, the totals included.
    const QFontMetrics bold = [&] {
        QFont f = p.view()->font();
        f.setBold(true);
        return QFontMetrics(f);
    }();
    // The comparison is strict, so each column is at least one pixel wider than its longest text
    // measured in bold.
    for (int c = 0; c < m->columnCount(); ++c)
        for (int r = 0; r < m->rowCount(); ++r)
            QVERIFY2(p.view()->columnWidth(c) > bold.horizontalAdvance(at(r, c)),
                     qPrintable(QString("%1,%2: %3").arg(r).arg(c).arg(at(r, c))));

    // A filter field narrows the table: the grower's name that is empty on the second day.
    p.setFilterValues("KOMITENT", {"Petrovic"});
    QTRY_COMPARE(m->rowCount(), 2 + 2);
    // Only the first day is left, so row 3 is now the grand total and equals that day.
    QCOMPARE(at(3, 6), QString("1.234,75"));
}

// The rows are read once per change of the rows: a drag re-lays out from what was read, and a
// change of the rows (or of a field's mask) is read again.
void TestPivotGrid::fieldsReadOnceForRelayout()
{
    auto p = makePivot();
    QSignalSpy ready(p.get(), &PivotGrid::fieldsReady);
    // The wait accepts only a signal that comes while it runs, so the fields must become ready
    // from the event loop and not already inside makePivot.
    QVERIFY(ready.wait(10000));
    QCOMPARE(p->grandTotal().toDouble(), 80.5);
    p->moveField("BALA", PivotArea::Row, 0);
    QCOMPARE(p->findRow({"1", "02.03.2024", "B"}) >= 0, true);
    // One bale occurs in ID 3 and ID 30, on different days, and the row for "1" adds up both.
    QCOMPARE(cell(*p, {"1"}, {}).toDouble(), 5.25 + 4.75);
    QCOMPARE(p->fieldValues("BALA"), (QStringList{"1", "2", "3", "4", "5"}));

    // An edit after the fields were read is seen by every area and by the filter's choices.
    QVERIFY(m_ds->locate("ID", 30));
    m_ds->edit();
    m_ds->field("BALA").setValue(9);
    m_ds->post();
    // The choices are read with no wait after the post, while the rows below may follow a little
    // later. The 1 stays in the list because ID 3 still has it.
    QCOMPARE(p->fieldValues("BALA"), (QStringList{"1", "2", "3", "4", "5", "9"}));
    QTRY_COMPARE(cell(*p, {"9"}, {}).toDouble(), 4.75);
    QCOMPARE(cell(*p, {"1"}, {}).toDouble(), 5.25);

    // A new mask shows the field's values anew.
    p->setFormat("BALA", "Bala: 0");
    // Rows are found by shown text, so the new mask changes the path as well: the row "9" is now
    // "Bala: 9".
    QTRY_VERIFY(p->findRow({"Bala: 9"}) >= 0);
    p->setFormat("NETO", "###,###,##0.0");
    QCOMPARE(p->cellText(p->findRow({}), p->findColumn({})), QString("80,5"));
}

// Draws the same rows as bars, as lines and as grouped bars. Bars are one series with a set per
// value field, lines are one series per field.
void TestPivotGrid::chartFromDataSet()
{
    ChartView chart("cxDijagram");
    chart.setTitle("Vlaga");
    chart.setDataSet(m_ds.get(), "ID", {{"BALA", "Broj bala"}, {"NETO", "Neto masa"}});
    chart.setAxisTitles("Id", "Vrednost");
    QCOMPARE(chart.chart()->title(), QString("Vlaga"));
    QCOMPARE(chart.chart()->series().size(), 1);
    auto *bars = qobject_cast<QBarSeries *>(chart.chart()->series().first());
    QVERIFY(bars);
    QCOMPARE(bars->barSets().size(), 2);
    QCOMPARE(bars->barSets()[0]->label(), QString("Broj bala"));
    // The bar sets have a place for each of the six records, so position 1 is the second record,
    // ID 2.
    QCOMPARE(bars->barSets()[0]->count(), 6);
    QCOMPARE(bars->barSets()[1]->at(1), 20.0);
    QCOMPARE(chart.categories(), (QStringList{"1", "2", "3", "10", "20", "30"}));

    // Lines leave the empty mass out and follow the numeric x.
    chart.setKind(ChartView::Line);
    QCOMPARE(chart.chart()->series().size(), 2);
    auto *neto = qobject_cast<QLineSeries *>(chart.chart()->series()[1]);
    QVERIFY(neto);
    QCOMPARE(neto->name(), QString("Neto masa"));
    QCOMPARE(neto->count(), 5);
    // ID 20 has no mass, so the fifth point is already ID 30. Its x is the key itself and not its
    // position in the list.
    QCOMPARE(neto->at(4), QPointF(30, 4.75));

    // Grouped by a field: categories in group order, captioned with the group.
    chart.setKind(ChartView::Bar);
    chart.setGroupField("GRUPA");
    QCOMPARE(chart.categories(), (QStringList{"A / 1", "A / 2", "A / 10", "B / 3", "B / 20", "B / 30"}));
    // Taken from the chart again, because the line series had replaced the bars in between.
    bars = qobject_cast<QBarSeries *>(chart.chart()->series().first());
    QVERIFY(bars);
    // Position 2 is now "A / 10" with 40.00; without grouping the third record would be ID 3.
    QCOMPARE(bars->barSets()[1]->at(2), 40.0);
    chart.setGroupField({});
    chart.setKind(ChartView::Line);

    // A new row is drawn after the change.
    m_ds->append();
    m_ds->field("ID").setValue(50);
    m_ds->field("BALA").setValue(7);
    m_ds->post();
    // The series is looked up anew on each try, so the check holds even if the redraw replaces the
    // series.
    QTRY_COMPARE(qobject_cast<QLineSeries *>(chart.chart()->series()[0])->count(), 7);
}

void TestPivotGrid::chartFromPivot()
{
    auto p = makePivot();
    ChartView chart("cxDijagram");
    chart.setPivot(p.get());
    // Categories are the leaf rows, series the leaf columns; totals stay out.
    QCOMPARE(chart.categories(),
             (QStringList{"01.03.2024 / A", "01.03.2024 / B", "02.03.2024 / A", "02.03.2024 / B"}));
    QCOMPARE(chart.seriesNames(), (QStringList{"L1", "L2"}));
    auto *bars = qobject_cast<QBarSeries *>(chart.chart()->series().first());
    QVERIFY(bars);
    QCOMPARE(bars->barSets().size(), 2);
    QCOMPARE(bars->barSets()[1]->count(), 4);
    QCOMPARE(bars->barSets()[1]->at(3), 4.75);

    p->moveField("LIST", PivotArea::Available);
    // With no column field left, the total is the only column, so it serves as the leaf and
    // becomes the one series. Its first point is group A on the first day: 10.50 + 20.00 = 30.5.
    QTRY_COMPARE(chart.seriesNames(), QStringList{"Ukupno"});
    QCOMPARE(chart.pointValue(0, 0), 30.5);
}

// Supplies a main with a QApplication, which the widgets and the event loop need, and runs the
// slots in the order they are declared.
QTEST_MAIN(TestPivotGrid)
#include "test_pivotgrid.moc"
