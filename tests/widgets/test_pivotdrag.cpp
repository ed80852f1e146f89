// Dragging a pivot's field headers with the mouse in a real X server (Xvfb, the xcb platform): the
// press and the move start the real drag of the field's header button, the drag crosses to another
// area strip and the release drops it there, the way a user moves a field between areas.

#include "testsupport.h"
#include "../app/xsession.h"

#include "widgets/pivotgrid.h"

#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <memory>

using widgets::PivotArea;
using widgets::PivotGrid;
using widgets::SummaryKind;

class TestPivotDrag : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dragBetweenAreas_data();
    void dragBetweenAreas();

private:
    // Presses on the field's header, moves past the drag distance, then (inside the drag) moves onto
    // the target strip at x and releases there.
    void drag(const QString &field, PivotArea to, int x);

    std::unique_ptr<testsupport::TestDb> m_db;
    std::unique_ptr<dataset::DataSet> m_ds;
    std::unique_ptr<PivotGrid> m_pivot;
};

void TestPivotDrag::initTestCase()
{
    m_db = std::make_unique<testsupport::TestDb>(testsupport::TestDb::Empty);
    m_db->exec("create table T_PRIMESE (ID integer not null primary key, DATUM date, IDGRUPE integer, "
               "IDGRADE varchar(10), BARKOD varchar(20), KOLICINA integer, PROCENAT numeric(15,2))");
    m_db->exec("insert into T_PRIMESE values (1, '2024-03-01', 1, 'VA', 'B1', 2, 10.50)");
    m_db->exec("insert into T_PRIMESE values (2, '2024-03-01', 2, 'VA', 'B2', 3, 20.00)");
    m_db->exec("insert into T_PRIMESE values (3, '2024-03-02', 1, 'BU', 'B3', 1, 5.25)");
    m_db->exec("insert into T_PRIMESE values (4, '2024-03-02', 2, 'BU', null, 4, 4.75)");
}

void TestPivotDrag::init()
{
    m_ds = std::make_unique<dataset::DataSet>(&m_db->connection(), "select * from T_PRIMESE order by ID");
    m_ds->open();
    m_pivot = std::make_unique<PivotGrid>(m_ds.get(), "cxPivot");
    m_pivot->addField("DATUM", "     Datum     ", PivotArea::Row);
    m_pivot->addField("IDGRUPE", "Grupa", PivotArea::Column);
    m_pivot->addField("KOLICINA", "       Kolicina (kom)    ", PivotArea::Data, SummaryKind::Sum,
                      "###,###,##0");
    m_pivot->addField("PROCENAT", "     Tezina (gr)     ", PivotArea::Data, SummaryKind::Sum,
                      "###,###,##0.00");
    m_pivot->addField("IDGRADE", "     Grade     ", PivotArea::Filter);
    m_pivot->addField("BARKOD", "Barkod", PivotArea::Filter);
    m_pivot->resize(1000, 600);
    m_pivot->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pivot.get()));
}

void TestPivotDrag::cleanup()
{
    m_pivot.reset();
    m_ds.reset();
}

void TestPivotDrag::drag(const QString &field, PivotArea to, int x)
{
    auto *button = m_pivot->findChild<QPushButton *>(field);
    QVERIFY2(button, qPrintable(field));
    QWidget *target = m_pivot->areaStrip(to);
    const QPoint start = button->rect().center();
    const QPoint drop(x < 0 ? target->width() - 4 : x, target->height() / 2);
    bool dropped = false;
    // The drag runs its own event loop from the move below; the rest of the gesture comes from there.
    QTimer::singleShot(50, this, [&] {
        QTest::mouseMove(target, drop - QPoint(10, 0));
        QTest::mouseMove(target, drop);
        QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, drop);
        dropped = true;
    });
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, start);
    const int far = QApplication::startDragDistance() + 5;
    QTest::mouseMove(button, start + QPoint(far / 2, 0));
    QTest::mouseMove(button, start + QPoint(far, far / 2));
    QTRY_VERIFY(dropped);
}

void TestPivotDrag::dragBetweenAreas_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("atStart");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("cols");
    QTest::addColumn<QStringList>("filters");
    QTest::newRow("filter field to the rows, after the day")
        << "IDGRADE" << int(PivotArea::Row) << false << QStringList{"DATUM", "IDGRADE"}
        << QStringList{"IDGRUPE"} << QStringList{"BARKOD"};
    QTest::newRow("filter field to the rows, before the day")
        << "BARKOD" << int(PivotArea::Row) << true << QStringList{"BARKOD", "DATUM"}
        << QStringList{"IDGRUPE"} << QStringList{"IDGRADE"};
    QTest::newRow("column field to the rows")
        << "IDGRUPE" << int(PivotArea::Row) << false << QStringList{"DATUM", "IDGRUPE"} << QStringList{}
        << QStringList{"IDGRADE", "BARKOD"};
    QTest::newRow("row field to the filter area")
        << "DATUM" << int(PivotArea::Filter) << false << QStringList{} << QStringList{"IDGRUPE"}
        << QStringList{"IDGRADE", "BARKOD", "DATUM"};
    QTest::newRow("within the filter area")
        << "BARKOD" << int(PivotArea::Filter) << true << QStringList{"DATUM"} << QStringList{"IDGRUPE"}
        << QStringList{"BARKOD", "IDGRADE"};
}

void TestPivotDrag::dragBetweenAreas()
{
    QFETCH(QString, field);
    QFETCH(int, to);
    QFETCH(bool, atStart);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, cols);
    QFETCH(QStringList, filters);
    QSignalSpy moved(m_pivot.get(), &PivotGrid::layoutChanged);
    drag(field, PivotArea(to), atStart ? 2 : -1);
    QTRY_COMPARE(moved.count(), 1);
    QCOMPARE(m_pivot->fieldsIn(PivotArea::Row), rows);
    QCOMPARE(m_pivot->fieldsIn(PivotArea::Column), cols);
    QCOMPARE(m_pivot->fieldsIn(PivotArea::Filter), filters);
    // The field's header now sits in the strip it was dropped on, and the table follows the areas.
    QTRY_VERIFY(m_pivot->areaStrip(PivotArea(to))->findChild<QPushButton *>(field));
    QTRY_COMPARE(m_pivot->rowLevels(), int(rows.size()));
    QCOMPARE(m_pivot->grandTotal(1).toDouble(), 40.5);
    QCOMPARE(m_pivot->cellText(m_pivot->findRow({}), m_pivot->findColumn({}, 0)), QString("10"));
}

int main(int argc, char **argv)
{
    return xsession::run<TestPivotDrag>(argc, argv);
}

#include "test_pivotdrag.moc"
