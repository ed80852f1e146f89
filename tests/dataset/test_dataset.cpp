// The client cache and its provider against a real embedded database.
#include "dataset/dataset.h"
#include "dataset/provider.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QtTest>

#include <map>
#include <set>

using dataset::DataSet;
using dataset::DataSetError;
using dataset::Provider;
using dataset::State;
using dataset::UpdateKind;
using dbaccess::Value;

// Lets a data table hold a Value as a cell with its own type and null state. The tests of stored
// types and of typed input depend on that, since a conversion on the way would change what they
// check.
Q_DECLARE_METATYPE(dbaccess::Value)

// Items of a group; the group's name is joined in read-only.
static const char *kSchema[] = {
    "create table T_GRP (ID integer not null primary key, OPIS varchar(30))",
    "create table T_ITEM (ID integer not null primary key, NAZIV varchar(20) not null, STATUS integer,"
    " CENA numeric(15,2), GRP integer, VREME timestamp)",
    // One column of each kind a typed value goes into; numeric(4,2) and numeric(9,2) keep their units
    // in 16 and 32 bits.
    "create table T_NUM (ID integer not null primary key, S smallint, I integer, B bigint,"
    " N4 numeric(4,2), N9 numeric(9,2), N18 numeric(18,2), D double precision, DAN date)",
};

// Run before every test, so the deletes come first and clear what the previous test left. The four
// items are chosen for their differences: item 2 has a quote in its name, item 3 lacks a price and
// a time, and item 4 has a lower-case name, no status and no group.
static const char *kRows[] = {
    "delete from T_ITEM",
    "delete from T_GRP",
    "insert into T_GRP values (1, 'Prva')",
    "insert into T_GRP values (2, 'Druga')",
    "insert into T_ITEM values (1, 'ABC', 40, 10.50, 1, '2024-03-01 08:00:00')",
    "insert into T_ITEM values (2, 'XAB''Y', 10, 20.00, 2, '2024-03-02 09:30:00')",
    "insert into T_ITEM values (3, 'QWE', 40, null, 1, null)",
    "insert into T_ITEM values (4, 'abc', null, 5.25, null, '2024-03-05 10:00:00')",
    "delete from T_NUM",
    "insert into T_NUM values (1, 7, 7, 7, 1.25, 1.25, 1.25, 0.5, '2026-03-15')",
};

// The left join keeps item 4, which has no group. OPIS comes from the joined table and DUPLO from
// an expression, which gives the tests two columns that must not be written back. With :od at 0
// all four items are read.
static const QString kSelect = QStringLiteral(
    "select i.ID, i.NAZIV, i.STATUS, i.CENA, i.GRP, i.VREME, g.OPIS, i.CENA * 2 as DUPLO "
    "from T_ITEM i left join T_GRP g on g.ID = i.GRP where i.ID >= :od order by i.ID");

// The tests follow data from a query into the DataSet cache, through edits recorded in its change
// log, and back to the server through a Provider. All share one embedded database: initTestCase()
// creates the tables and init() restores the rows of the small ones. Tests with larger tables
// create those themselves. Checks of the cache go through ids() or value(), checks of the server
// through serverIds() or scalar(), so a difference between the two is visible.
class TestDataSet : public QObject
{
    Q_OBJECT

private:
    // One database serves the whole class, and con() is valid only between initTestCase() and
    // cleanupTestCase(). Data sets hold a pointer to the connection, so the tests keep them as
    // locals that are gone before the database is.
    std::unique_ptr<testsupport::TestDb> m_db;
    dbaccess::Connection &con() { return m_db->connection(); }

    // Gives an open list of all four items, standing on the first, with ID as its key. The
    // parameter has to be set before open(), which runs the query with it.
    std::unique_ptr<DataSet> items()
    {
        auto ds = std::make_unique<DataSet>(&con(), kSelect);
        ds->setKeyFields("ID");
        ds->params().set("od", 0);
        ds->open();
        return ds;
    }
    // Reads by row number and not by moving the cursor, so a test can call it between steps
    // without posting an edit or firing a scroll event. It covers the visible rows, so it respects
    // a filter.
    QList<int> ids(DataSet &ds)
    {
        QList<int> out;
        for (int r = 0; r < ds.recordCount(); ++r)
            out << ds.value(r, "ID").toInt();
        return out;
    }
    // Asks the database with a query of its own, so pending changes in a DataSet do not show here.
    QList<int> serverIds()
    {
        QList<int> out;
        dbaccess::Query q(con(), "select ID from T_ITEM order by ID");
        q.open();
        while (q.next())
            out << q.value(0).toInt();
        return out;
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<testsupport::TestDb>(testsupport::TestDb::Empty);
        for (const char *s : kSchema)
            m_db->exec(QString::fromUtf8(s));
    }
    // QTest calls this before each test function and again before each row of a data-driven one,
    // so every data row starts from the same four items.
    void init()
    {
        for (const char *s : kRows)
            m_db->exec(QString::fromUtf8(s));
    }
    void cleanupTestCase() { m_db.reset(); }

    void fieldsComeFromTheQuery()
    {
        auto ds = items();
        QCOMPARE(ds->recordCount(), 4);
        // The name is not given anywhere in the test: the data set takes it from the query, where
        // T_ITEM is the main table and T_GRP the joined one.
        QCOMPARE(ds->tableName(), QString("T_ITEM"));
        QCOMPARE(ds->field("naziv").size(), 20);
        QCOMPARE(ds->field("NAZIV").type(), dbaccess::Type::Text);
        // Required follows the "not null" of the column in the database, so ID and NAZIV have it
        // and STATUS has not.
        QVERIFY(ds->field("ID").required());
        QVERIFY(ds->field("NAZIV").required());
        QVERIFY(!ds->field("STATUS").required());
        QVERIFY(!ds->field("NAZIV").readOnly());
        QVERIFY(ds->field("OPIS").readOnly());      // joined table
        QVERIFY(ds->field("DUPLO").readOnly());     // expression
        QCOMPARE(ds->field("CENA").type(), dbaccess::Type::Decimal);
        QCOMPARE(ds->field("CENA").scale(), 2);
        QCOMPARE(ds->value(0, "OPIS").toString(), QString("Prva"));
        // There are two ways to ask for a field: field() throws on an unknown name, while
        // findField() returns an invalid field that the caller has to test.
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds->field("NEMA"));
        QVERIFY(!ds->findField("NEMA").isValid());
    }

    void cursorAndReopenWithParams()
    {
        auto ds = items();
        QVERIFY(ds->bof());
        QList<int> seen;
        for (ds->first(); !ds->eof(); ds->next())
            seen << ds->field("ID").asInt();
        QCOMPARE(seen, QList<int>({1, 2, 3, 4}));
        ds->last();
        // recNo() counts from 1, whereas moveTo() and currentRow() count from 0. The last of four
        // rows is therefore record 4 but row 3.
        QCOMPARE(ds->recNo(), 4);
        ds->prior();
        QCOMPARE(ds->field("ID").asInt(), 3);
        ds->moveTo(0);
        QCOMPARE(ds->field("NAZIV").asString(), QString("ABC"));

        ds->close();
        // The new value has no effect on rows already read; it takes the open() below to run the
        // query with it.
        ds->params().set("od", 3);
        ds->open();
        QCOMPARE(ids(*ds), QList<int>({3, 4}));
    }

    void refreshKeepsThePositionByKey()
    {
        auto ds = items();
        QVERIFY(ds->locate("ID", 3));
        // The new item sorts in front of all others, so item 3 moves from row 2 to row 3. A
        // refresh that kept the row number would end up on item 2.
        m_db->exec("insert into T_ITEM (ID, NAZIV) values (0, 'NOVI')");
        m_db->exec("update T_ITEM set STATUS = 99 where ID = 3");
        ds->refresh();
        QCOMPARE(ds->recordCount(), 5);
        QCOMPARE(ds->field("ID").asInt(), 3);
        QCOMPARE(ds->field("STATUS").asInt(), 99);
        // Pending changes would be lost: refused.
        ds->edit();
        ds->field("STATUS").setValue(1);
        ds->post();
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds->refresh());
    }

    void changeLogKeepsOriginalValues()
    {
        auto ds = items();
        QVERIFY(ds->locate("ID", 2));
        ds->edit();
        ds->field("STATUS").setValue(41);
        ds->post();
        ds->edit();
        // The log keeps one entry per row with the values as fetched. After 10, 41 and 42 the old
        // value is still 10, not the 41 in between.
        ds->field("STATUS").setValue(42); // a second edit of the same row is still one change
        ds->post();
        QCOMPARE(ds->changeCount(), 1);
        QCOMPARE(ds->field("STATUS").oldValue().toInt(), 10);
        QCOMPARE(ds->updateStatus(), UpdateKind::Modify);

        ds->append();
        ds->field("ID").setValue(10);
        ds->field("NAZIV").setValue("NOV");
        ds->post();
        QCOMPARE(ds->changeCount(), 2);

        // Inserted then deleted: nothing left to write.
        ds->append();
        ds->field("ID").setValue(11);
        ds->field("NAZIV").setValue("PROLAZNI");
        ds->post();
        // post() leaves the cursor on the new row, so this deletes item 11 itself. The server has
        // not heard of it, and its entry leaves the log altogether.
        ds->deleteRecord();
        QCOMPARE(ds->changeCount(), 2);

        // Modified then deleted: a delete by the original key.
        QVERIFY(ds->locate("ID", 3));
        ds->edit();
        // The server still knows this row as 3. The delete therefore has to carry 3 as its old
        // key; with 33 it would match nothing.
        ds->field("ID").setValue(33);
        ds->post();
        ds->deleteRecord();
        QCOMPARE(ds->changeCount(), 3);

        // The entries come in the order in which the rows were changed, not in row order: the
        // insert of 10 precedes the delete of 3.
        const auto ch = ds->changes();
        QCOMPARE(int(ch.size()), 3);
        QCOMPARE(ch[0].kind, UpdateKind::Modify);
        QCOMPARE(ch[0].oldValue("STATUS").toInt(), 10);
        QCOMPARE(ch[0].newValue("STATUS").toInt(), 42);
        QVERIFY(ch[0].isChanged("STATUS"));
        QVERIFY(!ch[0].isChanged("NAZIV"));
        QCOMPARE(ch[1].kind, UpdateKind::Insert);
        QCOMPARE(ch[1].newValue("ID").toInt(), 10);
        QCOMPARE(ch[2].kind, UpdateKind::Delete);
        QCOMPARE(ch[2].oldValue("ID").toInt(), 3);
        QCOMPARE(ids(*ds), QList<int>({1, 2, 4, 10}));
    }

    void cancelUpdatesRestoresEveryRow()
    {
        auto ds = items();
        ds->moveTo(1);
        ds->edit();
        ds->field("NAZIV").setValue("IZMENJEN");
        ds->post();
        // Rows 1 and 4 are deleted, one from each end, while row 2 is changed and 7 is added.
        // Cancelling must put the deleted rows back in their old places, drop the new one and
        // restore the text.
        ds->moveTo(0);
        ds->deleteRecord();
        ds->last();
        ds->deleteRecord();
        ds->append();
        ds->field("ID").setValue(7);
        ds->field("NAZIV").setValue("N");
        ds->post();
        QCOMPARE(ds->changeCount(), 4);
        QCOMPARE(ids(*ds), QList<int>({2, 3, 7}));

        ds->cancelUpdates();
        QCOMPARE(ds->changeCount(), 0);
        QCOMPARE(ids(*ds), QList<int>({1, 2, 3, 4}));
        QCOMPARE(ds->value(1, "NAZIV").toString(), QString("XAB'Y"));

        // cancel() drops only the edit in progress; revertRecord() one row's pending change.
        ds->moveTo(0);
        ds->edit();
        ds->field("NAZIV").setValue("X");
        ds->cancel();
        QCOMPARE(ds->field("NAZIV").asString(), QString("ABC"));
        QCOMPARE(ds->changeCount(), 0);
        ds->edit();
        ds->field("NAZIV").setValue("Y");
        ds->post();
        ds->moveTo(1);
        ds->edit();
        ds->field("NAZIV").setValue("Z");
        ds->post();
        ds->moveTo(0);
        // Reverts the posted change of the current row and leaves the log entry of the other row
        // alone, hence a change count of 1 and not 0.
        ds->revertRecord();
        QCOMPARE(ds->field("NAZIV").asString(), QString("ABC"));
        QCOMPARE(ds->changeCount(), 1);
    }

    void mergeMakesChangesTheOriginals()
    {
        auto ds = items();
        ds->edit();
        ds->field("STATUS").setValue(77);
        ds->post();
        ds->append();
        ds->field("ID").setValue(8);
        ds->field("NAZIV").setValue("M");
        ds->post();
        // This is the step a caller takes after a successful save. The current values become the
        // originals, so 77 is now the old value, and the appended row counts as fetched.
        ds->mergeChangeLog();
        QCOMPARE(ds->changeCount(), 0);
        ds->first();
        QCOMPARE(ds->field("STATUS").oldValue().toInt(), 77);
        ds->cancelUpdates(); // nothing to undo any more
        QCOMPARE(ds->recordCount(), 5);
        QCOMPARE(ds->value(0, "STATUS").toInt(), 77);
    }

    void filter_data()
    {
        QTest::addColumn<QString>("expr");
        QTest::addColumn<bool>("caseInsensitive");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("equal") << "STATUS=40" << false << QList<int>{1, 3};
        QTest::newRow("lower-case field") << "status = 40" << false << QList<int>{1, 3};
        // A comparison with null is not true, as in SQL. Item 4 has no status and is left out both
        // here and by "STATUS=40".
        QTest::newRow("not equal skips null") << "STATUS<>40" << false << QList<int>{2};
        QTest::newRow("like") << "NAZIV LIKE '%AB%'" << false << QList<int>{1, 2};
        QTest::newRow("like case-insensitive") << "NAZIV LIKE '%AB%'" << true << QList<int>{1, 2, 4};
        // The underscore stands for exactly one character, so 'ABC' fits and the longer name of
        // item 2 does not. Item 4 is 'abc' and fails on the letter case.
        QTest::newRow("like underscore") << "NAZIV LIKE '_B_'" << false << QList<int>{1};
        QTest::newRow("not like") << "NAZIV NOT LIKE 'A%'" << false << QList<int>{2, 3, 4};
        QTest::newRow("and") << "STATUS=40 AND NAZIV LIKE '%AB%'" << false << QList<int>{1};
        // The brackets decide the result: items 2 and 4 meet the first part, one by its status and
        // the other by its missing group, and ID>1 then applies to both.
        QTest::newRow("or with parentheses") << "(STATUS=10 OR GRP IS NULL) AND ID>1" << false
                                             << QList<int>{2, 4};
        QTest::newRow("is null") << "STATUS IS NULL" << false << QList<int>{4};
        QTest::newRow("is not null") << "CENA IS NOT NULL" << false << QList<int>{1, 2, 4};
        QTest::newRow("decimal") << "CENA >= 10.5" << false << QList<int>{1, 2};
        // The field decides the kind of comparison. The quoted '2' is compared with ID as a
        // number, and a text that is no number is refused, as badFilterIsAnError() shows.
        QTest::newRow("quoted number") << "ID <= '2'" << false << QList<int>{1, 2};
        QTest::newRow("escaped quote") << "NAZIV = 'XAB''Y'" << false << QList<int>{2};
        // A date without a time means midnight, so item 2, from 09:30 on that same day, is later
        // and passes. Item 3 has no time and drops out.
        QTest::newRow("timestamp") << "VREME > '2024-03-02'" << false << QList<int>{2, 4};
        QTest::newRow("joined field") << "OPIS = 'Prva'" << false << QList<int>{1, 3};
        QTest::newRow("empty") << "" << false << QList<int>{1, 2, 3, 4};
    }
    void filter()
    {
        QFETCH(QString, expr);
        QFETCH(bool, caseInsensitive);
        QFETCH(QList<int>, expected);
        auto ds = items();
        ds->setFilterCaseInsensitive(caseInsensitive);
        ds->setFilter(expr);
        ds->setFiltered(true);
        QCOMPARE(ids(*ds), expected);
        ds->setFiltered(false);
        QCOMPARE(ds->recordCount(), 4);
    }

    // Each row breaks one rule, some of the syntax (an open string, a missing value) and some of
    // the types (a word for a number, a text that is no date).
    void badFilterIsAnError_data()
    {
        QTest::addColumn<QString>("expr");
        QTest::newRow("unknown field") << "STAT=40";
        QTest::newRow("text for a number") << "STATUS='abc'";
        QTest::newRow("bare word") << "STATUS=abc";
        QTest::newRow("bad date") << "VREME > 'juce'";
        QTest::newRow("open string") << "NAZIV = 'AB";
        QTest::newRow("missing value") << "STATUS=";
        QTest::newRow("dangling and") << "STATUS=40 AND";
        QTest::newRow("like without string") << "NAZIV LIKE 5";
    }
    void badFilterIsAnError()
    {
        QFETCH(QString, expr);
        auto ds = items();
        // A valid filter is put in force first, so that the test can tell a refused expression
        // from one that was half taken and changed the visible rows.
        ds->setFilter("STATUS=40");
        ds->setFiltered(true);
        bool caught = false;
        try {
            ds->setFilter(expr);
        } catch (const dbaccess::DbError &e) { // a DataSetError is a DbError
            caught = !e.text().isEmpty();
        }
        QVERIFY(caught);
        // The previous filter stays in force.
        QCOMPARE(ids(*ds), QList<int>({1, 3}));
        // Set before opening, the error comes from open().
        DataSet late(&con(), kSelect);
        late.params().set("od", 0);
        // On a closed data set nothing is reported here, not even an open string. The expression
        // is checked by open(), which then throws and leaves the list inactive.
        late.setFilter(expr);
        late.setFiltered(true);
        QVERIFY_THROWS_EXCEPTION(DataSetError, late.open());
        QVERIFY(!late.isActive());
    }

    void deletingInALoopVisitsEveryRow()
    {
        auto ds = items();
        QList<int> visited;
        ds->first();
        // After a delete the cursor stands on the row that followed, so the loop calls next() only
        // for a row it keeps; calling it after a delete would skip one. Deleting item 4, the last
        // row, must set eof() although item 3 is still in the list, or the loop would not end.
        while (!ds->eof()) {
            visited << ds->field("ID").asInt();
            if (ds->field("ID").asInt() != 3)
                ds->deleteRecord();
            else
                ds->next();
        }
        QCOMPARE(visited, QList<int>({1, 2, 3, 4}));
        QCOMPARE(ids(*ds), QList<int>({3}));
        QCOMPARE(ds->changeCount(), 3);
    }

    void filteredRowsAndEditing()
    {
        auto ds = items();
        // Row numbers refer to the filtered view: row 0 is item 1 and the new item becomes row 2.
        // Once the filter is off, the deleted item 1 stays away and the new one stands last.
        ds->setFilter("STATUS=40");
        ds->setFiltered(true);
        ds->append();
        ds->field("ID").setValue(20);
        ds->field("NAZIV").setValue("F");
        ds->field("STATUS").setValue(40);
        ds->post();
        QCOMPARE(ids(*ds), QList<int>({1, 3, 20}));
        ds->moveTo(0);
        ds->deleteRecord();
        QCOMPARE(ids(*ds), QList<int>({3, 20}));
        ds->setFiltered(false);
        QCOMPARE(ids(*ds), QList<int>({2, 3, 4, 20}));
    }

    void eventOrder()
    {
        auto ds = items();
        QStringList ev;
        // The handler sets defaults while the new row is being created, so they are in place
        // before anyone is told that the cursor moved. That is why "new" and both changes come
        // ahead of "scroll4" in the list below.
        ds->setOnNewRecord([&](DataSet &d) {
            ev << "new";
            d.field("ID").setValue(50);
            d.field("NAZIV").setValue("DEF");
        });
        ds->setBeforePost([&](DataSet &d) {
            ev << "beforePost";
            if (d.field("STATUS").asInt() < 0)
                throw DataSetError("Neispravan status");
        });
        ds->setAfterPost([&](DataSet &) { ev << "afterPost"; });
        ds->setBeforeDelete([&](DataSet &) { ev << "beforeDelete"; });
        ds->setAfterDelete([&](DataSet &) { ev << "afterDelete"; });
        ds->setAfterScroll([&](DataSet &d) { ev << QString("scroll%1").arg(d.currentRow()); });
        ds->setOnFieldChange([&](dataset::Field &f) { ev << "change:" + f.name(); });
        // The field's own handler runs before the one for the whole data set, so each assignment
        // to STATUS logs "own:STATUS" and then "change:STATUS".
        ds->field("STATUS").setOnChange([&](dataset::Field &) { ev << "own:STATUS"; });
        QSignalSpy inserted(ds.get(), &DataSet::rowInserted);
        QSignalSpy removed(ds.get(), &DataSet::rowRemoved);

        ds->append();
        QCOMPARE(ev, QStringList({"new", "change:ID", "change:NAZIV", "scroll4"}));
        QCOMPARE(ds->state(), State::Insert);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(0).toInt(), 4);
        ev.clear();

        // Every assignment fires, also one that leaves the value as it was.
        ds->field("STATUS").setValue(-1);
        ds->field("STATUS").setValue(-1);
        QCOMPARE(ev, QStringList({"own:STATUS", "change:STATUS", "own:STATUS", "change:STATUS"}));
        ev.clear();

        // A before-post handler that throws keeps the row in edit and logs nothing.
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds->post());
        QCOMPARE(ds->state(), State::Insert);
        QCOMPARE(ds->changeCount(), 0);
        ds->field("STATUS").setValue(5);
        ev.clear();
        ds->post();
        QCOMPARE(ev, QStringList({"beforePost", "afterPost"}));
        QCOMPARE(ds->changeCount(), 1);
        ev.clear();

        // A required field left empty is refused after the before-post handler had its turn.
        ds->edit();
        ds->field("NAZIV").clear();
        ev.clear();
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds->post());
        QCOMPARE(ev, QStringList({"beforePost"}));
        // The cleared name was not posted, so cancel() returns to the last posted text, "DEF".
        ds->cancel();
        QCOMPARE(ds->field("NAZIV").asString(), QString("DEF"));
        ev.clear();

        ds->first();
        ds->next();
        ds->deleteRecord();
        // The delete reports scroll1 although the row number is the same as before: the following
        // record has moved up to row 1, so the cursor is on different data and listeners must
        // reread it.
        QCOMPARE(ev, QStringList({"scroll0", "scroll1", "beforeDelete", "afterDelete", "scroll1"}));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(0).toInt(), 1);
        ev.clear();

        // Leaving a row being edited posts it; setting a field outside edit mode is an error.
        ds->edit();
        ds->field("STATUS").setValue(3);
        ev.clear();
        // The move posts the open edit first, and the scroll is reported after the post is
        // complete. A handler that refused the post would therefore be asked before the cursor
        // moves.
        ds->next();
        QCOMPARE(ev, QStringList({"beforePost", "afterPost", "scroll2"}));
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds->field("STATUS").setValue(1));
    }

    // Every type the rows hold comes back as it went in (type, value, null), through append, edit,
    // insert before, delete and cancelUpdates; a cell that does not fit its column's type (a lookup of
    // another type) comes back as it is too.
    void storedValuesKeepTheirType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<Value>("a");
        QTest::addColumn<Value>("b");
        using dbaccess::Decimal;
        using dbaccess::Type;
        QTest::newRow("smallint") << int(Type::SmallInt) << Value::smallInt(-7) << Value::smallInt(32000);
        // The smallest int is written as a sum because 2147483648 does not fit an int, so the
        // literal with a minus in front would have a wider type and select another constructor.
        QTest::newRow("integer") << int(Type::Integer) << Value(-2147483647 - 1) << Value(2147483647);
        QTest::newRow("bigint") << int(Type::BigInt) << Value(qint64(-5)) << Value(qint64(1) << 53);
        QTest::newRow("decimal") << int(Type::Decimal) << Value(Decimal{-1050, 2})
                                 << Value(Decimal{999999, 2});
        QTest::newRow("double") << int(Type::Double) << Value(-0.125) << Value(1e300);
        // An empty text has to come back empty and not as null. The second value holds letters of
        // more than one byte in UTF-8.
        QTest::newRow("text") << int(Type::Text) << Value(QString("")) << Value(QString("Čačak ✓"));
        QTest::newRow("date") << int(Type::Date) << Value(QDate(1899, 1, 2)) << Value(QDate(2024, 2, 29));
        QTest::newRow("time") << int(Type::Time) << Value(QTime(0, 0)) << Value(QTime(23, 59, 59, 999));
        // The first time lies before 1970. The second falls into the hour that zones on Central
        // European Time skip at the start of summer time, so it would change if it were converted
        // through local time.
        QTest::newRow("timestamp") << int(Type::Timestamp)
                                   << Value(QDateTime(QDate(1800, 1, 1), QTime(1, 2)))
                                   << Value(QDateTime(QDate(2024, 3, 31), QTime(2, 30, 0, 5)));
        QTest::newRow("boolean") << int(Type::Boolean) << Value(false) << Value(true);
        // The length is passed explicitly because the data begins with a zero byte, at which a
        // plain C string would end.
        QTest::newRow("blob") << int(Type::Blob) << Value(QByteArray("\0\1x", 3)) << Value(QByteArray("b"));
    }

    void storedValuesKeepTheirType()
    {
        QFETCH(int, type);
        QFETCH(Value, a);
        QFETCH(Value, b);
        const auto t = dbaccess::Type(type);
        // Equality of values alone is not enough here. The type, the null state and, for decimals,
        // the scale are compared too, so a cell that came back as an equal number of another kind
        // would fail.
        auto same = [](const Value &got, const Value &want) {
            return got.type() == want.type() && got.isNull() == want.isNull()
                   && (want.isNull() || got == want)
                   && (want.type() != dbaccess::Type::Decimal || got.decimalScale() == want.decimalScale());
        };
        // The lookup source has one row, key 1 with value b. The other list refers to it by
        // pointer, and since it is declared first it is destroyed last.
        DataSet keys;
        keys.addDataField("K", dbaccess::Type::Integer);
        keys.addDataField("V", t);
        keys.createDataSet();
        keys.append();
        keys.field("K").setValue(1);
        keys.field("V").setValue(b);
        keys.post();

        DataSet ds;
        ds.addDataField("ID", dbaccess::Type::Integer);
        ds.addDataField("V", t, 40);
        // Declared as text whatever it finds: the column must keep the found value's own type.
        ds.addLookupField("L", dbaccess::Type::Text, 40, "ID", &keys, "K", "V");
        ds.createDataSet();
        // The rows get IDs 0, 1 and 2 with the values a, nothing and b. Just ID 1 matches the
        // lookup key, so L is b in the middle row, whose own V is null, and null in the first.
        for (int i = 0; i < 3; ++i) {
            ds.append();
            ds.field("ID").setValue(i);
            if (i != 1)
                ds.field("V").setValue(i == 0 ? a : b);
            ds.post();
        }
        QVERIFY(same(ds.value(0, "V"), a));
        QVERIFY(ds.value(1, "V").isNull());
        QVERIFY(same(ds.value(2, "V"), b));
        QVERIFY(same(ds.value(1, "L"), b));
        QVERIFY(ds.value(0, "L").isNull());
        // Makes the three rows the originals. Without it the log would hold three inserts, and the
        // edits below would not show as a modify, an insert and a delete.
        ds.mergeChangeLog();

        ds.moveTo(1);
        ds.edit();
        ds.field("V").setValue(a);
        ds.post();
        ds.moveTo(0);
        ds.insert();
        ds.field("ID").setValue(9);
        ds.field("V").setValue(b);
        ds.post();
        // The insert before row 0 has moved everything down by one, so row 3 is the record with ID
        // 2.
        ds.moveTo(3);
        ds.deleteRecord();
        QCOMPARE(ids(ds), QList<int>({9, 0, 1}));
        QVERIFY(same(ds.value(0, "V"), b));
        QVERIFY(same(ds.value(2, "V"), a));
        // Deleting the last row leaves the cursor on ID 1. Its V was null at the merge and is a
        // now, so the old value must still be a null.
        QVERIFY(same(ds.field("V").oldValue(), Value()));
        const std::vector<dataset::Change> changes = ds.changes();
        QCOMPARE(int(changes.size()), 3);
        QVERIFY(same(changes[0].oldValue("V"), Value()));
        QVERIFY(same(changes[0].newValue("V"), a));
        QVERIFY(same(changes[2].oldValue("V"), b));

        ds.cancelUpdates();
        QCOMPARE(ids(ds), QList<int>({0, 1, 2}));
        QVERIFY(same(ds.value(0, "V"), a));
        QVERIFY(ds.value(1, "V").isNull());
        QVERIFY(same(ds.value(2, "V"), b));
        QVERIFY(same(ds.value(1, "L"), b));
    }

    // Texts as the rows keep them: CHAR without its padding, letters beyond ASCII, an empty text
    // apart from a null; then edited over and over in the middle of the list (longer, shorter,
    // emptied, nulled), rows inserted and deleted, until the space of replaced texts is reclaimed;
    // every cell reads back what was last put there, and cancelUpdates brings the fetched texts back.
    // A column fetched as plain ASCII keeps reading right once other letters are put into it.
    void textsSurviveEditsInTheMiddle()
    {
        m_db->exec("create table T_TXT (ID integer not null primary key, KOD char(6), OPIS varchar(200))");
        // The block fills the table on the server in one statement. KOD and OPIS follow the
        // remainders of the row number, so nulls, empty texts and texts of up to 149 extra letters
        // are spread through the list.
        m_db->exec("execute block as declare i integer = 0; begin while (i < 3000) do begin "
                   "insert into T_TXT values (:i, iif(mod(:i, 7) = 0, null, 'K' || mod(:i, 40)), "
                   "iif(mod(:i, 11) = 0, '', iif(mod(:i, 13) = 0, null, "
                   "'Šumadija ' || :i || ' ' || lpad('', mod(:i, 150), 'ž')))); i = i + 1; end end");
        // Repeats in C++ the rule by which the server filled the rows, and the two must stay
        // alike. 11 is tested before 13 in both, so row 143, divisible by each, is empty and not
        // null.
        auto fetched = [](int i) {
            const Value kod = i % 7 == 0 ? Value() : Value(QStringLiteral("K%1").arg(i % 40));
            const Value opis = i % 11 == 0   ? Value(QString(""))
                               : i % 13 == 0 ? Value()
                                             : Value(QStringLiteral("Šumadija %1 ").arg(i)
                                                     + QString(i % 150, QChar(0x017E)));
            return std::pair{kod, opis};
        };
        // A text that is present must give a QString that is not null even when it is empty;
        // otherwise an empty cell could pass for a missing one.
        auto same = [](const Value &got, const Value &want) {
            return got.isNull() == want.isNull() && (want.isNull() || (got.type() == dbaccess::Type::Text
                                                                        && got.toString() == want.toString()
                                                                        && !got.toString().isNull()));
        };
        DataSet ds(&con(), "select ID, KOD, OPIS from T_TXT order by ID");
        ds.setKeyFields("ID");
        ds.open();
        QCOMPARE(ds.recordCount(), 3000);
        for (int r = 0; r < 3000; ++r) {
            const auto [kod, opis] = fetched(r);
            QVERIFY2(same(ds.value(r, 1), kod), qPrintable(QString("KOD of row %1").arg(r)));
            QVERIFY2(same(ds.value(r, 2), opis), qPrintable(QString("OPIS of row %1").arg(r)));
        }

        // Expected OPIS by ID as the edits go; KOD, fetched as plain ASCII, gets letters beyond it.
        std::map<int, Value> want, wantKod;
        for (int r = 0; r < 3000; ++r) {
            want[r] = fetched(r).second;
            wantKod[r] = fetched(r).first;
        }
        for (int r = 2; r < 3000; r += 50) {
            ds.moveTo(r);
            ds.edit();
            ds.field("KOD").setValue(QStringLiteral("Ž%1").arg(r % 100));
            ds.post();
            wantKod[r] = Value(QStringLiteral("Ž%1").arg(r % 100));
        }
        // The kind of text depends on the row and the round, so the kinds shift by one each round.
        // A cell goes through long, short, empty and null, which makes the stored texts grow and
        // shrink in place.
        for (int round = 0; round < 8; ++round) {
            for (int r = 1; r < ds.recordCount(); r += 3) {
                ds.moveTo(r);
                const int id = ds.field("ID").asInt();
                Value v;
                switch ((r + round) % 4) {
                case 0: v = Value(QStringLiteral("dugačak opis %1 ").arg(id) + QString(120, QChar('x'))); break;
                case 1: v = Value(QStringLiteral("č%1").arg(round)); break;
                case 2: v = Value(QString("")); break;
                case 3: v = Value(); break;
                }
                ds.edit();
                ds.field("OPIS").setValue(v);
                ds.post();
                want[id] = v;
            }
            // A row in, a row out, in the middle.
            ds.moveTo(500 + round);
            ds.insert();
            ds.field("ID").setValue(10000 + round);
            ds.field("OPIS").setValue(QStringLiteral("novi ђ %1").arg(round));
            ds.post();
            want[10000 + round] = Value(QStringLiteral("novi ђ %1").arg(round));
            // The ID has to be read before deleteRecord(), since afterwards the cursor stands on
            // the next record and the wrong expectation would be erased.
            ds.moveTo(900 + round);
            want.erase(ds.field("ID").asInt());
            ds.deleteRecord();
        }
        QCOMPARE(ds.recordCount(), int(want.size()));
        for (int r = 0; r < ds.recordCount(); ++r) {
            const int id = ds.value(r, 0).toInt();
            QVERIFY2(want.count(id), qPrintable(QString("row %1 has ID %2").arg(r).arg(id)));
            QVERIFY2(same(ds.value(r, 2), want[id]), qPrintable(QString("OPIS of ID %1").arg(id)));
            // The rows added above have IDs from 10000 up and got no KOD, so there is no
            // expectation to compare for them.
            if (id < 3000)
                QVERIFY2(same(ds.value(r, 1), wantKod[id]), qPrintable(QString("KOD of ID %1").arg(id)));
        }

        ds.cancelUpdates();
        QCOMPARE(ds.recordCount(), 3000);
        // Row order is not checked after the cancel. With 3000 rows, 3000 different IDs and 2999
        // as the highest, each fetched row is back exactly once.
        std::set<int> seen;
        for (int r = 0; r < 3000; ++r) {
            const int id = ds.value(r, 0).toInt();
            seen.insert(id);
            QVERIFY2(same(ds.value(r, 1), fetched(id).first), qPrintable(QString("KOD of ID %1").arg(id)));
            QVERIFY2(same(ds.value(r, 2), fetched(id).second), qPrintable(QString("OPIS of ID %1").arg(id)));
        }
        QCOMPARE(int(seen.size()), 3000);
        QCOMPARE(*seen.rbegin(), 2999);
    }

    // A text read back is what a bare cursor reads and stays so, whatever the reader does next:
    // kept while other cells of the column are read (short and long, ASCII and beyond, one starting
    // with a byte order mark, letters outside the basic plane), changed by the reader, or dropped
    // and read again.
    void textsReadBackStayAsRead()
    {
        m_db->exec("create table T_RD (ID integer not null primary key, KOD varchar(10), OPIS varchar(2000))");
        const QString bom = QString(QChar(0xFEFF)) + QStringLiteral("Bala");
        // The leaf lies outside the basic plane, so a QString holds it as two code units. Storage
        // that works letter by letter must not split or lose the pair.
        const QString leaf = QStringLiteral("list ") + QString::fromUcs4(U"\U0001F342") + QStringLiteral(" ć");
        const QString longText = QStringLiteral("Đurđevdan ") + QString(1500, QChar('w'));
        std::vector<std::pair<QString, QString>> want;
        // Six kinds of text alternate, so neighbouring cells differ in length and alphabet. KOD
        // stays plain ASCII in all rows until the edits at the end of the test.
        for (int i = 0; i < 600; ++i) {
            const QString kod = QStringLiteral("K%1").arg(i % 37);
            QString opis;
            switch (i % 6) {
            case 0: opis = QStringLiteral("Šumadija %1").arg(i); break;
            case 1: opis = bom; break;
            case 2: opis = leaf; break;
            case 3: opis = longText.left(1000 + i); break;
            case 4: opis = QString(""); break;
            case 5: opis = QStringLiteral("x%1").arg(i); break;
            }
            // Past the middle, a text of more distinct letters than a column keeps a byte for.
            if (i == 333)
                for (char16_t u = 0x0400; u < 0x0400 + 300; ++u)
                    opis += QChar(u);
            want.emplace_back(kod, opis);
        }
        {
            // One transaction covers all 600 inserts. The statement is declared after it and so is
            // destroyed first, when the block ends.
            dbaccess::Transaction t(con());
            dbaccess::Query q(con(), "insert into T_RD values (:id, :kod, :opis)");
            for (int i = 0; i < int(want.size()); ++i) {
                q.setParam("id", i);
                q.setParam("kod", want[size_t(i)].first);
                q.setParam("opis", want[size_t(i)].second);
                q.exec();
            }
            t.commit();
        }
        // As a bare cursor reads them (a leading byte order mark goes, as everywhere in the layer).
        {
            dbaccess::Query q(con(), "select KOD, OPIS from T_RD order by ID");
            q.open();
            // Overwrites the expected texts with what a plain query returns. From here on the data
            // set is measured against the cursor and not against what was inserted.
            for (size_t i = 0; q.next(); ++i)
                want[i] = {q.value(0).toString(), q.value(1).toString()};
        }
        QCOMPARE(want[1].second, QStringLiteral("Bala"));
        DataSet ds(&con(), "select ID, KOD, OPIS from T_RD order by ID");
        ds.open();
        QCOMPARE(ds.recordCount(), int(want.size()));
        std::vector<Value> keptKod, keptOpis;
        for (int r = 0; r < ds.recordCount(); ++r) {
            // Every other cell dropped at once, the rest kept.
            QCOMPARE(ds.value(r, 1).toString(), want[size_t(r)].first);
            QCOMPARE(ds.value(r, 2).toString(), want[size_t(r)].second);
            if (r % 2) {
                keptKod.push_back(ds.value(r, 1));
                keptOpis.push_back(ds.value(r, 2));
            }
        }
        // Values were kept for odd rows only, so entry k belongs to row 2k + 1. They are compared
        // after all other cells have been read, which would expose a kept text that shared a
        // buffer reused by later reads.
        for (size_t k = 0; k < keptKod.size(); ++k) {
            QCOMPARE(keptKod[k].toString(), want[2 * k + 1].first);
            QCOMPARE(keptOpis[k].toString(), want[2 * k + 1].second);
        }
        // A reader that changes the text it got changes nothing stored, nor a text it keeps.
        for (int r = 0; r < 40; ++r) {
            QString a = ds.value(r, 1).toString();
            const Value kept = ds.value(r, 1);
            // QString shares its data between copies until one is changed. The change has to
            // detach this copy, leaving both the kept Value and the stored cell as they were.
            a.append(QStringLiteral("+izmena"));
            a[0] = QChar('Z');
            QCOMPARE(kept.toString(), want[size_t(r)].first);
            QCOMPARE(ds.value(r, 1).toString(), want[size_t(r)].first);
            QString b = ds.value(r, 2).toString();
            b.truncate(1);
            QCOMPARE(ds.value(r, 2).toString(), want[size_t(r)].second);
        }
        // Row 4 is one of the empty texts (4 % 6 = 4), and it must read as empty rather than null.
        QVERIFY(!ds.value(4, 2).toString().isNull());
        QCOMPARE(ds.value(4, 2).toString(), QString(""));

        // The codes, plain so far, get letters beyond ASCII by edits, then more distinct ones than
        // fit a byte each; every cell still reads what was put there.
        ds.setKeyFields("ID");
        // Steps of 7 reach row 301 (43 * 7), the one with 140 further letters. Its code is far
        // longer than the ten characters of the column, but nothing is applied to the server, so
        // it lives in the cache alone.
        for (int r = 0; r < ds.recordCount(); r += 7) {
            QString kod = QStringLiteral("Ž%1").arg(r);
            if (r == 301)
                for (char16_t u = 0x0370; u < 0x0370 + 140; ++u)
                    kod += QChar(u);
            ds.moveTo(r);
            ds.edit();
            ds.field("KOD").setValue(kod);
            ds.post();
            want[size_t(r)].first = kod;
        }
        for (int r = 0; r < ds.recordCount(); ++r) {
            QCOMPARE(ds.value(r, 1).toString(), want[size_t(r)].first);
            QCOMPARE(ds.value(r, 2).toString(), want[size_t(r)].second);
        }
    }

    void calculatedAndLookupFields()
    {
        DataSet groups(&con(), "select ID, OPIS from T_GRP");
        // The lookup source must be open before the list that uses it, so that GRUPA can be found
        // when the rows are read. It is declared first and therefore outlives that list.
        groups.open();
        DataSet ds(&con(), kSelect);
        ds.params().set("od", 0);
        ds.addCalculatedField("OZNAKA", dbaccess::Type::Text, 40);
        ds.addLookupField("GRUPA", dbaccess::Type::Text, 30, "GRP", &groups, "ID", "OPIS");
        // The handler may assign OZNAKA although the field is read-only for everybody else, as the
        // check further down shows. It runs per row and reads other fields of that same row.
        ds.setOnCalcFields([](DataSet &d) {
            d.field("OZNAKA").setValue(d.field("NAZIV").asString() + "/" + d.field("STATUS").asString());
        });
        ds.open();
        QCOMPARE(ds.value(0, "OZNAKA").toString(), QString("ABC/40"));
        QCOMPARE(ds.value(1, "GRUPA").toString(), QString("Druga"));
        QVERIFY(ds.value(3, "GRUPA").isNull());
        QVERIFY(ds.field("OZNAKA").readOnly());
        // Recomputed on every change of the row being edited.
        ds.moveTo(1);
        ds.edit();
        ds.field("GRP").setValue(1);
        ds.field("STATUS").setValue(11);
        // Both values are already new before post(): the lookup follows GRP from 2 to 1, and the
        // calculated text takes the status 11.
        QCOMPARE(ds.field("GRUPA").asString(), QString("Prva"));
        QCOMPARE(ds.field("OZNAKA").asString(), QString("XAB'Y/11"));
        ds.post();
        QCOMPARE(ds.value(1, "OZNAKA").toString(), QString("XAB'Y/11"));
        // Calculated fields are never written back.
        Provider p;
        QVERIFY(!p.statementFor(ds, ds.changes()[0]).contains("OZNAKA"));
        QVERIFY(!p.statementFor(ds, ds.changes()[0]).contains("OPIS"));
    }

    void applyUpdatesWritesByKeyAndHonoursTheHook()
    {
        auto ds = items();
        QVERIFY(ds->locate("ID", 2));
        ds->edit();
        ds->field("STATUS").setValue(41);
        ds->field("OPIS").setValue("ne upisuje se"); // joined column: cache only
        ds->post();
        QVERIFY(ds->locate("ID", 3));
        ds->deleteRecord();                          // skipped by the hook
        QVERIFY(ds->locate("ID", 4));
        ds->deleteRecord();
        ds->append();
        ds->field("ID").setValue(30);
        ds->field("NAZIV").setValue("UMETNUT");
        // The decimal comma is accepted in text input; the server value checked below is 12.34.
        ds->field("CENA").setValue("12,34");
        ds->post();

        Provider dsp("t_item");
        QList<UpdateKind> seen;
        // The hook sees each change before it is written and decides about it. Skipping the delete
        // of item 3 leaves the row on the server while the cache no longer shows it.
        dsp.setBeforeUpdateRecord([&](const dataset::Change &c) {
            seen << c.kind;
            return c.kind == UpdateKind::Delete && c.oldValue("ID").toInt() == 3 ? Provider::Action::Skip
                                                                                 : Provider::Action::Apply;
        });
        const dataset::ApplyResult r = dsp.applyUpdates(con(), *ds);
        QVERIFY2(r.ok(), qPrintable(r.error));
        // applied counts the skipped change as well: the log has four entries, all four were dealt
        // with, and one of those was not written.
        QCOMPARE(r.applied, 4);
        QCOMPARE(r.skipped, 1);
        QCOMPARE(seen, QList<UpdateKind>({UpdateKind::Modify, UpdateKind::Delete, UpdateKind::Delete,
                                           UpdateKind::Insert}));
        QCOMPARE(serverIds(), QList<int>({1, 2, 3, 30}));
        QCOMPARE(m_db->scalar("select STATUS from T_ITEM where ID = 2").toInt(), 41);
        QCOMPARE(m_db->scalar("select NAZIV from T_ITEM where ID = 2").toString(), QString("XAB'Y"));
        QCOMPARE(m_db->scalar("select OPIS from T_GRP where ID = 2").toString(), QString("Druga"));
        QCOMPARE(m_db->scalar("select CENA from T_ITEM where ID = 30").toDouble(), 12.34);
        // The provider leaves the log to the caller.
        QCOMPARE(ds->changeCount(), 4);
        ds->mergeChangeLog();
        QCOMPARE(ds->changeCount(), 0);
    }

    void applyUpdatesStopsAtTheRefusedRow_data()
    {
        QTest::addColumn<bool>("callerTransaction");
        QTest::newRow("own transaction") << false;
        QTest::newRow("caller's transaction") << true;
    }
    void applyUpdatesStopsAtTheRefusedRow()
    {
        QFETCH(bool, callerTransaction);
        auto ds = items();
        ds->edit();
        ds->field("STATUS").setValue(1);             // row 0: fine
        ds->post();
        ds->append();
        // The cache accepts the second item with ID 2; the clash with the primary key is found by
        // the server when the insert runs.
        ds->field("ID").setValue(2);                 // row 1: duplicate key
        ds->field("NAZIV").setValue("DUPLI");
        ds->post();
        ds->append();
        ds->field("ID").setValue(40);                // row 2: never reached
        ds->field("NAZIV").setValue("POSLE");
        ds->post();

        // The work is done on a connection of its own, so the checks through m_db see committed
        // data and nothing of a transaction still open on this one.
        dbaccess::Connection work;
        work.connect(m_db->config());
        if (callerTransaction)
            work.startTransaction(dbaccess::Isolation::RepeatableRead);
        int calls = 0;
        Provider dsp;
        dsp.setBeforeUpdateRecord([&](const dataset::Change &) {
            ++calls;
            return Provider::Action::Apply;
        });
        const dataset::ApplyResult r = dsp.applyUpdates(work, *ds);
        QVERIFY(!r.ok());
        QCOMPARE(r.errorCount, 1);
        // failedRow is the position in the change log, counted from 0, and not a row of the list.
        // For an insert the failed key holds the new key, here 2.
        QCOMPARE(r.failedRow, 1);
        QCOMPARE(r.failedKind, UpdateKind::Insert);
        QCOMPARE(int(r.failedKey.size()), 1);
        QCOMPARE(r.failedKey[0].toInt(), 2);
        // The first update did run, so it is counted, although it does not survive the rollback.
        // After the failure the third change is not even offered to the hook, hence 2 calls.
        QCOMPARE(r.applied, 1);
        QCOMPARE(calls, 2);
        QVERIFY2(r.error.contains("PRIMARY or UNIQUE KEY"), qPrintable(r.error));
        // A transaction the provider started itself is ended by it. One that the caller started is
        // left open, and the caller has to roll it back, as done here.
        QCOMPARE(work.inTransaction(), callerTransaction);
        if (callerTransaction)
            work.rollback();
        work.disconnect();
        // Nothing stayed written, and every change is still pending.
        QCOMPARE(m_db->scalar("select STATUS from T_ITEM where ID = 1").toInt(), 40);
        QCOMPARE(serverIds(), QList<int>({1, 2, 3, 4}));
        QCOMPARE(ds->changeCount(), 3);
    }

    void rowChangedOnTheServerIsRefused()
    {
        auto ds = items();
        QVERIFY(ds->locate("ID", 3));
        ds->edit();
        ds->field("NAZIV").setValue("MOJ");
        ds->post();
        QVERIFY(ds->locate("ID", 4));
        ds->deleteRecord();
        m_db->exec("delete from T_ITEM where ID = 3"); // another workstation got there first
        Provider dsp("T_ITEM");
        const dataset::ApplyResult r = dsp.applyUpdates(con(), *ds);
        // The update by key 3 finds no row. The server reports no error for that, so the provider
        // must notice it and refuse, or the user's change would vanish without a word.
        QVERIFY(!r.ok());
        QCOMPARE(r.failedRow, 0);
        QCOMPARE(r.failedKind, UpdateKind::Modify);
        QVERIFY(!r.error.isEmpty());
        // Item 4 is still there: its delete came after the refused change and was not carried out.
        QCOMPARE(serverIds(), QList<int>({1, 2, 4}));
    }

    // --- fetching in slices ---
private:
    // A list of kBig rows whose first kFirst come in open(); the rest from the event loop.
    static constexpr int kBig = 20000;
    static constexpr int kFirst = 100;
    void makeBig()
    {
        // init() does not touch this table, so it is filled by the first test that asks for it and
        // reused by the others. Tests must therefore leave its rows as they are.
        if (m_db->scalar("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'T_BIG'").toInt())
            return;
        m_db->exec("create table T_BIG (ID integer not null primary key, NAZIV varchar(20))");
        m_db->exec(QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                                  "insert into T_BIG values (:i, 'red ' || :i); i = i + 1; end end")
                       .arg(kBig));
    }
    // The slice size must be set before open(), which returns with the first 100 rows while the
    // cursor stays open for the rest. The IDs run from 0 in order, so a row's number equals its
    // ID.
    std::unique_ptr<DataSet> bigInSlices(dbaccess::Connection &c)
    {
        auto ds = std::make_unique<DataSet>(&c, "select ID, NAZIV from T_BIG order by ID");
        ds->setKeyFields("ID");
        ds->setFetchInSlices(kFirst);
        ds->open();
        return ds;
    }

private slots:
    // Each call that needs every row reads the rest first and answers over the whole list; the
    // rows it read are announced, so a view following rowsFetched ends with every row.
    void wholeListCallsReadTheRest_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("count"); // visible rows afterwards
        QTest::addColumn<int>("current");
        QTest::newRow("last") << "last" << kBig << kBig - 1;
        QTest::newRow("locate") << "locate" << kBig << kBig - 3;
        // lookup() reads the rest of the list like locate() does, but leaves the cursor where it
        // was, on row 0.
        QTest::newRow("lookup") << "lookup" << kBig << 0;
        // The condition is met by the last ten IDs only, so an answer computed over the first
        // slice would be empty.
        QTest::newRow("filter") << "filter" << 10 << 0;
        QTest::newRow("next past the rows read") << "next" << kBig << kFirst;
        QTest::newRow("append") << "append" << kBig + 1 << kBig;
        QTest::newRow("edit") << "edit" << kBig << 0;
        QTest::newRow("refresh") << "refresh" << kBig << 0;
        QTest::newRow("fetchAll") << "fetchAll" << kBig << 0;
    }
    void wholeListCallsReadTheRest()
    {
        QFETCH(QString, call);
        QFETCH(int, count);
        QFETCH(int, current);
        makeBig();
        auto ds = bigInSlices(con());
        QSignalSpy fetched(ds.get(), &DataSet::rowsFetched);
        QSignalSpy finished(ds.get(), &DataSet::fetchFinished);
        QVERIFY(ds->isFetching());
        QCOMPARE(ds->recordCount(), kFirst);
        // Tracks the next row not yet announced. Each signal must start exactly there, so a gap or
        // an overlap between slices fails at once.
        int announced = ds->recordCount();
        connect(ds.get(), &DataSet::rowsFetched, this, [&](int first, int last) {
            QCOMPARE(first, announced);
            announced = last + 1;
        });
        if (call == "last") {
            ds->last();
        } else if (call == "locate") {
            QVERIFY(ds->locate("ID", kBig - 3));
        } else if (call == "lookup") {
            QCOMPARE(ds->lookup("ID", {Value(kBig - 2)}, "NAZIV").toString(),
                     QStringLiteral("red %1").arg(kBig - 2));
        } else if (call == "filter") {
            ds->setFilter(QStringLiteral("ID >= %1").arg(kBig - 10));
            ds->setFiltered(true);
            QCOMPARE(ds->field("ID").asInt(), kBig - 10);
        } else if (call == "next") {
            // Row 99 is the last one read but not the last of the list. next() has to fetch more
            // instead of reporting the end, and then stand on row 100.
            ds->moveTo(kFirst - 1);
            ds->next();
            QVERIFY(!ds->eof());
            QCOMPARE(ds->field("ID").asInt(), kFirst);
        } else if (call == "append") {
            ds->append();
            ds->field("ID").setValue(kBig);
            ds->field("NAZIV").setValue("novi");
            ds->post();
        } else if (call == "edit") {
            ds->edit();
            ds->field("NAZIV").setValue("izmenjen");
            ds->post();
            QCOMPARE(ds->changeCount(), 1);
        } else if (call == "refresh") {
            ds->refresh();
        } else {
            ds->fetchAll();
        }
        QVERIFY(!ds->isFetching());
        QCOMPARE(ds->recordCount(), count);
        QCOMPARE(ds->currentRow(), current);
        // The signal comes once per fetch, however the rest was read. A slice still waiting in the
        // event loop must not raise it a second time, which is checked again after the events are
        // processed.
        QCOMPARE(finished.count(), 1);
        // The appended row came from the user and not from the query, so it is not announced by
        // rowsFetched and the tally stops at 20000.
        if (call != "filter" && call != "refresh") // those rebuild the view with rowsReset
            QCOMPARE(announced, call == "append" ? kBig : count);
        // Nothing more arrives from the event loop.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(ds->recordCount(), count);
    }

    // Left alone, the rows arrive in slices from the event loop, equal to the bare fetch.
    void slicesArriveFromTheEventLoop()
    {
        makeBig();
        auto ds = bigInSlices(con());
        QSignalSpy finished(ds.get(), &DataSet::fetchFinished);
        int slices = 0;
        connect(ds.get(), &DataSet::rowsFetched, this, [&] { ++slices; });
        QCOMPARE(ds->recordCount(), kFirst);
        QVERIFY(finished.wait(60000));
        // How many slices arrive is left open, so the test demands at least one rather than a
        // fixed number.
        QVERIFY(slices >= 1);
        QCOMPARE(ds->recordCount(), kBig);
        dbaccess::Query q(con(), "select ID, NAZIV from T_BIG order by ID");
        q.open();
        int r = 0;
        while (q.next()) {
            QCOMPARE(ds->value(r, "ID").toInt(), q.value(0).toInt());
            QCOMPARE(ds->value(r, "NAZIV").toString(), q.value(1).toString());
            ++r;
        }
        QCOMPARE(r, kBig);
    }

    // The open cursor ends cleanly however the list goes away while rows are still to come.
    void cursorEndsCleanly_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("close") << "close";
        QTest::newRow("dataset destroyed") << "destroy";
        QTest::newRow("disconnect") << "disconnect";
        QTest::newRow("connection destroyed") << "connection destroyed";
    }
    void cursorEndsCleanly()
    {
        QFETCH(QString, how);
        makeBig();
        // This test ends the connection itself, so it needs one of its own; the shared one must
        // stay usable for the tests that follow.
        auto c = std::make_unique<dbaccess::Connection>();
        c->connect(m_db->config());
        auto ds = bigInSlices(*c);
        QVERIFY(ds->isFetching());
        if (how == "close") {
            ds->close();
            QVERIFY(!ds->isFetching());
            QCOMPARE(ds->recordCount(), 0);
            // A slice size of 0 switches slicing off, so the next open() returns with all 20000
            // rows. That the same data set can run its query again also shows that the old cursor
            // is gone.
            ds->setFetchInSlices(0);
            ds->open();
            QCOMPARE(ds->recordCount(), kBig);
        } else if (how == "destroy") {
            ds.reset();
        } else if (how == "disconnect") {
            // Here and in the branch below, the data set outlives its link to the database while
            // rows are still due. It must stop fetching and must not use the connection again, not
            // even when it is destroyed.
            c->disconnect();
        } else {
            c.reset();
        }
        if (ds)
            QTRY_VERIFY_WITH_TIMEOUT(!ds->isFetching(), 60000);
        ds.reset();
        c.reset();
        // The database takes a new connection and the list reads whole.
        dbaccess::Connection again;
        again.connect(m_db->config());
        DataSet whole(&again, "select ID from T_BIG");
        whole.open();
        QCOMPARE(whole.recordCount(), kBig);
    }

    // Transactions this connection holds open on the server (the counting query's own included).
    int openTransactions()
    {
        dbaccess::Query q(con(), "select count(*) from MON$TRANSACTIONS "
                                 "where MON$ATTACHMENT_ID = current_connection");
        q.open();
        q.next();
        return q.value(0).toInt();
    }
    // Turns the event loop until nothing is pending, so rows still due from it would have come.
    static void drainEvents()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    // Cancelled while rows are still to come: the cursor and its transaction end, the rows read stay,
    // the list says it is cut short and the whole-list calls answer over the rows held, while
    // refresh() and a new open() run the query again.
    void cancelKeepsTheRowsRead_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("no call") << "";
        QTest::newRow("last") << "last";
        QTest::newRow("locate a row not read") << "locate beyond";
        QTest::newRow("locate a row held") << "locate held";
        QTest::newRow("lookup a row not read") << "lookup";
        QTest::newRow("filter") << "filter";
        QTest::newRow("fetchAll") << "fetchAll";
        QTest::newRow("refresh") << "refresh";
        QTest::newRow("reopen") << "reopen";
    }
    void cancelKeepsTheRowsRead()
    {
        QFETCH(QString, call);
        makeBig();
        const int before = openTransactions();
        auto ds = bigInSlices(con());
        QVERIFY(ds->isFetching());
        QCOMPARE(openTransactions(), before + 1); // the cursor's own
        QSignalSpy stopped(ds.get(), &DataSet::fetchStopped);
        QSignalSpy finished(ds.get(), &DataSet::fetchFinished);
        // Cancelling is not finishing: fetchStopped is raised once, fetchFinished stays silent,
        // and the transaction count must fall back to its starting value.
        ds->cancelFetch();
        QVERIFY(!ds->isFetching());
        QVERIFY(ds->isCutShort());
        QCOMPARE(stopped.count(), 1);
        QCOMPARE(openTransactions(), before);
        const int held = ds->recordCount();
        QCOMPARE(held, kFirst);
        QCOMPARE(ds->fetchedCount(), held);

        if (call == "last") {
            ds->last();
            QCOMPARE(ds->currentRow(), held - 1);
        } else if (call == "locate beyond") {
            // The row exists on the server but was not read. On a list that was cut short, "not
            // found" means "not among the rows held", and callers have to check isCutShort() to
            // tell the difference.
            QVERIFY(!ds->locate("ID", kBig - 3));
        } else if (call == "locate held") {
            QVERIFY(ds->locate("ID", held - 2));
            QCOMPARE(ds->currentRow(), held - 2);
        } else if (call == "lookup") {
            QVERIFY(ds->lookup("ID", {Value(kBig - 2)}, "NAZIV").isNull());
        } else if (call == "filter") {
            // Of the rows 0 to 99 the last ten match. The filter is switched off again because the
            // check at the end expects to see all rows held.
            ds->setFilter(QStringLiteral("ID >= %1").arg(held - 10));
            ds->setFiltered(true);
            QCOMPARE(ds->recordCount(), 10);
            ds->setFiltered(false);
        } else if (call == "fetchAll") {
            ds->fetchAll();
        } else if (call == "refresh") {
            // refresh() reads the whole list within the call, while the reopen below fetches in
            // slices again and has to be waited for. Both clear the cut-short mark.
            ds->refresh();
            QVERIFY(!ds->isCutShort());
            QCOMPARE(ds->recordCount(), kBig);
        } else if (call == "reopen") {
            ds->close();
            QVERIFY(!ds->isCutShort());
            ds->open();
            QVERIFY(ds->isFetching());
            QVERIFY(finished.wait(60000));
            QCOMPARE(ds->recordCount(), kBig);
            QVERIFY(!ds->isCutShort());
        }
        drainEvents();
        QVERIFY(!ds->isFetching());
        if (call != "refresh" && call != "reopen") {
            QVERIFY(ds->isCutShort());
            QCOMPARE(ds->recordCount(), held); // nothing read behind the user's back
            QCOMPARE(finished.count(), 0);
            QCOMPARE(openTransactions(), before);
        }
        QCOMPARE(stopped.count(), 1);
    }

    // The reading inside a call reports its progress and stops when told: a plain open(), and the
    // rest read by a whole-list call of a list in slices. Stopped, the call goes on over the rows read.
    void progressOfTheReadingInACall_data()
    {
        QTest::addColumn<bool>("slices");
        QTest::addColumn<int>("cancelAt"); // rows read when the progress says stop; -1 never
        QTest::newRow("plain open, read whole") << false << -1;
        QTest::newRow("plain open, stopped") << false << 5000;
        QTest::newRow("locate in a list in slices, read whole") << true << -1;
        QTest::newRow("locate in a list in slices, stopped") << true << 5000;
    }
    void progressOfTheReadingInACall()
    {
        QFETCH(bool, slices);
        QFETCH(int, cancelAt);
        // Records each report and answers false from the first one at or above cancelAt, which
        // asks the reading to stop. The total is expected to be 0 because a running query does not
        // know its row count.
        struct Watcher : dataset::Progress
        {
            qint64 cancelAt = -1;
            QList<qint64> seen;
            bool step(qint64 done, qint64 total) override
            {
                if (total != 0)
                    qWarning("a total was given: %lld", total);
                seen << done;
                return cancelAt < 0 || done < cancelAt;
            }
        } watcher;
        watcher.cancelAt = cancelAt;
        makeBig();
        const int before = openTransactions();
        DataSet ds(&con(), "select ID, NAZIV from T_BIG order by ID");
        // The data set keeps a pointer to the watcher, which is declared before it and so lives
        // longer.
        ds.setProgress(&watcher);
        QSignalSpy stopped(&ds, &DataSet::fetchStopped);
        bool found = false;
        if (slices) {
            ds.setFetchInSlices(kFirst);
            ds.open();
            QVERIFY(watcher.seen.isEmpty()); // the first rows come without asking
            found = ds.locate("ID", kBig - 3);
        } else {
            ds.open();
        }
        QVERIFY(!ds.isFetching());
        // At least two reports are needed for the comparison below to mean anything; each must
        // state more rows than the one before.
        QVERIFY(watcher.seen.size() >= 2);
        for (int i = 1; i < watcher.seen.size(); ++i)
            QVERIFY(watcher.seen[i] > watcher.seen[i - 1]);
        if (cancelAt < 0) {
            QVERIFY(!ds.isCutShort());
            QCOMPARE(ds.recordCount(), kBig);
            // In the plain open nothing is searched and found stays false. In the sliced case
            // locate() read to the end and must have found the row.
            QCOMPARE(found, slices);
            QCOMPARE(stopped.count(), 0);
        } else {
            QVERIFY(ds.isCutShort());
            QCOMPARE(stopped.count(), 1);
            QVERIFY(ds.recordCount() >= cancelAt);
            // The stop is noticed at a report and not at an exact row, so the list may run past
            // 5000, but by less than one reporting interval. The last number reported equals the
            // rows kept.
            QVERIFY(ds.recordCount() < cancelAt + int(dataset::ProgressTicker::kEvery));
            QCOMPARE(watcher.seen.last(), qint64(ds.recordCount()));
            QVERIFY(!found);
            // The last row held is complete and belongs to its place: its ID equals its row
            // number.
            QCOMPARE(ds.value(ds.recordCount() - 1, "ID").toInt(), ds.recordCount() - 1);
        }
        QCOMPARE(openTransactions(), before);
    }

private:
    // One value into one column of T_NUM's row: a refusal names the value and the field, and the
    // field, the cache and the server keep what they had; an accepted value is saved as it was meant.
    void checkTyped()
    {
        QFETCH(QString, field);
        QFETCH(Value, typed);
        QFETCH(QString, refusal);
        QFETCH(QString, saved);
        DataSet ds(&con(), "select * from T_NUM");
        ds.setKeyFields("ID");
        ds.open();
        // Both the cached and the stored value are noted before the attempt, because a refused
        // assignment must change neither of them.
        const Value before = ds.field(field).value();
        const QString server = m_db->scalar("select " + field + " from T_NUM").toString();
        ds.edit();
        QString error;
        try {
            ds.field(field).setValue(typed);
        } catch (const DataSetError &e) {
            error = e.text();
        }
        QCOMPARE(error, refusal);
        if (!refusal.isEmpty())
            QVERIFY(ds.field(field).value() == before);
        // Runs after a refusal too. The edit then holds no change, and saving it must succeed and
        // leave the server value as it was.
        ds.post();
        const dataset::ApplyResult r = Provider().applyUpdates(con(), ds);
        QVERIFY2(r.ok(), qPrintable(r.error));
        const Value now = m_db->scalar("select " + field + " from T_NUM");
        QCOMPARE(now.toString(), refusal.isEmpty() ? saved : server);
    }
    static void typedColumns()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<Value>("typed");
        QTest::addColumn<QString>("refusal"); // empty: taken
        QTest::addColumn<QString>("saved");   // what the server then holds
    }
    // Builds the expected message, with the limits written as the user reads them, with a decimal
    // comma. All four arguments go into one arg() call, so nothing inside a value can be taken for
    // a place marker.
    static QString range(const QString &v, const QString &field, const QString &lo, const QString &hi)
    {
        return QString("Vrednost %1 ne staje u polje %2 (od %3 do %4).").arg(v, field, lo, hi);
    }

private slots:
    void keyChangeUsesTheOldKeyAndThePrimaryKeyIsFound()
    {
        DataSet ds(&con(), "select * from T_ITEM order by ID"); // no key fields set
        ds.open();
        ds.edit();
        // The update must look for the old key 1 while writing 100; a search for the new key would
        // match no row. As no key fields were named, the key has to come from the primary key of
        // the table.
        ds.field("ID").setValue(100);
        ds.post();
        const dataset::ApplyResult r = Provider().applyUpdates(con(), ds);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(serverIds(), QList<int>({2, 3, 4, 100}));
    }

    // Integers beyond their column's 16, 32 or 64 bits, typed or given as numbers.
    void integerThatDoesNotFit_data()
    {
        typedColumns();
        const QString i32lo = "-2147483648", i32hi = "2147483647";
        const QString i64lo = "-9223372036854775808", i64hi = "9223372036854775807";
        QTest::newRow("99999999999") << "I" << Value("99999999999")
                                     << range("99999999999", "I", i32lo, i32hi) << "";
        QTest::newRow("2^31") << "I" << Value("2147483648") << range("2147483648", "I", i32lo, i32hi) << "";
        // Cut to 32 bits this number would be 1, a plausible value saved without any warning. The
        // refusal shows that the range is checked before the number is narrowed.
        QTest::newRow("2^32 + 1") << "I" << Value("4294967297") << range("4294967297", "I", i32lo, i32hi)
                                  << "";
        QTest::newRow("beyond 64 bits") << "I" << Value("12345678901234567890")
                                        << range("12345678901234567890", "I", i32lo, i32hi) << "";
        // The blanks around the number are dropped before it is read, and the message quotes it
        // without them.
        QTest::newRow("below -2^31") << "I" << Value(" -2147483649 ")
                                     << range("-2147483649", "I", i32lo, i32hi) << "";
        QTest::newRow("exponent") << "I" << Value("1e10") << range("1e10", "I", i32lo, i32hi) << "";
        QTest::newRow("beyond the doubles") << "I" << Value("1e400") << range("1e400", "I", i32lo, i32hi)
                                            << "";
        // Not a number at all is reported differently from a number out of range: there are no
        // limits to name, so another message is used.
        QTest::newRow("nan") << "I" << Value("nan") << "Neispravan broj: nan" << "";
        QTest::newRow("a 64-bit number") << "I" << Value(qint64(1) << 32)
                                         << range("4294967296", "I", i32lo, i32hi) << "";
        QTest::newRow("a double") << "I" << Value(1e19) << range("1e+19", "I", i32lo, i32hi) << "";
        QTest::newRow("largest integer") << "I" << Value(i32hi) << "" << i32hi;
        QTest::newRow("smallest integer") << "I" << Value(i32lo) << "" << i32lo;
        QTest::newRow("smallint 32768") << "S" << Value("32768") << range("32768", "S", "-32768", "32767")
                                        << "";
        QTest::newRow("smallint from an integer") << "S" << Value(-32769)
                                                  << range("-32769", "S", "-32768", "32767") << "";
        QTest::newRow("largest smallint") << "S" << Value("32767") << "" << "32767";
        QTest::newRow("bigint 2^63") << "B" << Value("9223372036854775808")
                                     << range("9223372036854775808", "B", i64lo, i64hi) << "";
        QTest::newRow("bigint beyond 64 bits") << "B" << Value("12345678901234567890")
                                               << range("12345678901234567890", "B", i64lo, i64hi) << "";
        // The largest bigint is about 9.22e18, so 1e19 is beyond it. Given as a double, it is
        // quoted in the message as 1e+19.
        QTest::newRow("bigint from 1e19") << "B" << Value(1e19) << range("1e+19", "B", i64lo, i64hi) << "";
        QTest::newRow("largest bigint") << "B" << Value(i64hi) << "" << i64hi;
        QTest::newRow("smallest bigint") << "B" << Value(i64lo) << "" << i64lo;
    }
    void integerThatDoesNotFit() { checkTyped(); }

    // numeric(p,s) beyond the units its storage holds, and numbers that are no numbers.
    void fixedPointThatDoesNotFit_data()
    {
        typedColumns();
        // The limit is that of the storage, not of the declared digits. A numeric(4,2) holds
        // hundredths in 16 bits, so 327,67 is 32767 units and fits, while 327,68 would be one unit
        // more.
        QTest::newRow("numeric(4,2) 327,68") << "N4" << Value("327,68")
                                             << range("327,68", "N4", "-327,68", "327,67") << "";
        QTest::newRow("numeric(4,2) from an integer") << "N4" << Value(400)
                                                      << range("400", "N4", "-327,68", "327,67") << "";
        QTest::newRow("numeric(4,2) largest") << "N4" << Value("327,67") << "" << "327.67";
        QTest::newRow("numeric(4,2) smallest") << "N4" << Value("-327.68") << "" << "-327.68";
        QTest::newRow("numeric(9,2) 21474836,48")
            << "N9" << Value("21474836,48")
            << range("21474836,48", "N9", "-21474836,48", "21474836,47") << "";
        // The typed number is below the limit of 21474836,48 hundredths would need, but it rounds
        // up to 2147483648 units, one more than 32 bits hold. The check must therefore follow the
        // rounding.
        QTest::newRow("numeric(9,2) rounded up beyond")
            << "N9" << Value("21474836,475")
            << range("21474836,475", "N9", "-21474836,48", "21474836,47") << "";
        QTest::newRow("numeric(9,2) from a double")
            << "N9" << Value(1e300) << range("1e+300", "N9", "-21474836,48", "21474836,47") << "";
        QTest::newRow("numeric(9,2) largest") << "N9" << Value("21474836,47") << "" << "21474836.47";
        const QString lo = "-92233720368547758,08", hi = "92233720368547758,07";
        // The 17 digits would fit 64 bits as an integer, but with two decimals they become almost
        // 1e19 units, which do not.
        QTest::newRow("numeric(18,2) 17 digits") << "N18" << Value("99999999999999999")
                                                 << range("99999999999999999", "N18", lo, hi) << "";
        QTest::newRow("numeric(18,2) 30 digits") << "N18" << Value("123456789012345678901234567890")
                                                 << range("123456789012345678901234567890", "N18", lo, hi)
                                                 << "";
        QTest::newRow("numeric(18,2) largest") << "N18" << Value("92233720368547758,07") << ""
                                               << "92233720368547758.07";
        QTest::newRow("numeric nan") << "N9" << Value("nan") << "Neispravan broj: nan" << "";
        QTest::newRow("numeric inf") << "N9" << Value("-inf") << "Neispravan broj: -inf" << "";
        QTest::newRow("numeric NaN double") << "N18" << Value(std::nan("")) << "Neispravan broj: nan" << "";
    }
    void fixedPointThatDoesNotFit() { checkTyped(); }

    // Floating point: NaN and the infinities are no measurement, typed or given.
    void doubleThatIsNoNumber_data()
    {
        typedColumns();
        // The numbers with exponent 309 exceed the largest double and would become infinities, so
        // they are refused like a typed "inf". The message repeats the text as it was typed.
        for (const char *t : {"nan", "NaN", "inf", "-inf", "1e309", "-1e309"})
            QTest::newRow(t) << "D" << Value(t) << QString("Neispravan broj: ") + t << "";
        QTest::newRow("a NaN double") << "D" << Value(std::nan("")) << "Neispravan broj: nan" << "";
        QTest::newRow("an infinite double") << "D" << Value(-HUGE_VAL) << "Neispravan broj: -inf" << "";
        QTest::newRow("1e308") << "D" << Value("1e308") << "" << "1e+308";
        QTest::newRow("decimal comma") << "D" << Value("-12,5") << "" << "-12.5";
    }
    void doubleThatIsNoNumber() { checkTyped(); }

    // Dates: a day the month has not is refused, never moved to the month's last day.
    void dateThatDoesNotExist_data()
    {
        typedColumns();
        // The list covers a day past the end of a month, day 0, day 32 and February 29 in years
        // that are not leap years. 2100 is one of these, because a century counts only when
        // divisible by 400.
        for (const char *t : {"31.02.2026", "29.02.2026", "00.01.2026", "32.01.2026", "31.04.2026",
                              "2026-02-30", "29.2.2100"})
            QTest::newRow(t) << "DAN" << Value(t) << QString("Neispravan datum: ") + t << "";
        // A real February 29 is accepted, which shows that the refusals above depend on the year
        // and not on the day alone.
        QTest::newRow("29.02.2028, a leap year") << "DAN" << Value("29.02.2028") << "" << "2028-02-29";
        QTest::newRow("31.01.2026") << "DAN" << Value("31.01.2026") << "" << "2026-01-31";
    }
    void dateThatDoesNotExist() { checkTyped(); }
};

// The application object created here supplies the event loop from which the slices of a long list
// arrive. The .moc include below is needed because the test class is defined in this source file.
QTEST_MAIN(TestDataSet)
#include "test_dataset.moc"
