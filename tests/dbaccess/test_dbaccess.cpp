// The Firebird layer against a real embedded database.
#include "dbaccess/dbaccess.h"
#include "testsupport.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

using namespace dbaccess;
using testsupport::TestDb;

// Puts parameter parsing, value conversion, transactions, error texts, column metadata and
// settings through their paces. Qt Test runs the slots in order of declaration and feeds a test
// from the slot of the same name ending in _data, once per row. Tests that need tables make an
// empty TestDb of their own, so nothing carries over from one slot or row to the next. Several
// tests provoke a DbError and then look at the connection, because a failed statement must not
// leave an automatic transaction behind.
class TestDbAccess : public QObject
{
    Q_OBJECT

private slots:
    void namedParams_data();
    void namedParams();
    void roundTrip_data();
    void roundTrip();
    void sameParamTwiceAndLiteral();
    void nullParamAndCast();
    void autoCommitAndIsolation();
    void duplicateKeyText();
    void failingStatementLeavesNoTransaction();
    void procedures();
    void columnMetadata();
    void configFile();
    void connectErrors();
    void lockDirectoryForOtherUsers();
    void queryOutlivesConnection();

private:
    // Not a slot, so Qt Test does not run it as a test; roundTrip calls it for each of its rows.
    static void createTypes(TestDb &db);
};

void TestDbAccess::namedParams_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("rewritten");
    QTest::addColumn<QStringList>("names");
    // Names come back in upper case, :bb as BB, which is why the expected lists are written that
    // way.
    QTest::newRow("plain") << "select * from T where A = :a and B = :bb" << "select * from T where A = ? and B = ?"
                           << QStringList{"A", "BB"};
    // A repeated name is listed once per question mark, so the n-th name belongs to the n-th mark.
    // Query::paramNames, by contrast, gives such a name once.
    QTest::newRow("twice") << "where (:id is null or ID = :id)" << "where (? is null or ID = ?)"
                           << QStringList{"ID", "ID"};
    // A colon within single quotes is text and one within double quotes is part of an identifier;
    // neither starts a parameter.
    QTest::newRow("literal") << "select ':x', \"a:b\" from T where C = :c" << "select ':x', \"a:b\" from T where C = ?"
                             << QStringList{"C"};
    // The doubled quote does not end the literal, so :no stays text and only :m after the closing
    // quote is replaced.
    QTest::newRow("escaped quote") << "where N = 'it''s :no' and M = :m" << "where N = 'it''s :no' and M = ?"
                                   << QStringList{"M"};
    // Both kinds of comment are copied unchanged and scanning resumes behind them. The :x that
    // follows is found although no blank separates it from the equals sign.
    QTest::newRow("comments") << "select 1 -- :a\n/* :b */ from T where X=:x" << "select 1 -- :a\n/* :b */ from T where X=?"
                              << QStringList{"X"};
    QTest::newRow("time literal") << "select cast('10:30' as time) from T" << "select cast('10:30' as time) from T"
                                  << QStringList{};
}

void TestDbAccess::namedParams()
{
    QFETCH(QString, sql);
    QFETCH(QString, rewritten);
    QFETCH(QStringList, names);
    const ParsedSql p = parseNamedParams(sql);
    QCOMPARE(p.sql, rewritten);
    QCOMPARE(p.names, names);
}

void TestDbAccess::createTypes(TestDb &db)
{
    // The column names are also the test data's keys: roundTrip treats a name starting with N as
    // numeric and takes scale 2 for N2, otherwise 4. Apart from ID all columns accept null, so an
    // insert can fill one and leave the rest.
    db.exec("create table TYPES (ID integer not null primary key, S smallint, N2 numeric(15,2), N4 numeric(15,4), "
            "D double precision, V varchar(20), C char(5), DT date, TM time, TS timestamp, B blob sub_type 1, "
            "BIN blob sub_type 0)");
}

void TestDbAccess::roundTrip_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("in");     // invalid = null
    QTest::addColumn<QString>("expected"); // Value::toString of what comes back
    QTest::newRow("smallint") << "S" << QVariant(-123) << "-123";
    // Numerics are given as text, so that the expected digits do not depend on how a double would
    // round them.
    QTest::newRow("numeric2") << "N2" << QVariant("1234567890.12") << "1234567890.12";
    QTest::newRow("numeric4 exact") << "N4" << QVariant("0.1001") << "0.1001";
    // The part before the point is zero and has no sign of its own, so the minus must survive from
    // the scaled value, -5 at scale 2.
    QTest::newRow("numeric2 negative") << "N2" << QVariant("-0.05") << "-0.05";
    // 3.25 is exact in binary, so its text form does not hang on rounding.
    QTest::newRow("double") << "D" << QVariant(3.25) << "3.25";
    QTest::newRow("varchar utf8") << "V" << QVariant(QString("Šećer čđž")) << "Šećer čđž";
    // The server pads a char(5) with blanks, here three after "ab"; the expected text shows they
    // are gone on reading.
    QTest::newRow("char trimmed") << "C" << QVariant("ab") << "ab";
    QTest::newRow("date") << "DT" << QVariant(QDate(2026, 12, 20)) << "2026-12-20";
    QTest::newRow("time") << "TM" << QVariant(QTime(5, 59, 30, 250)) << "05:59:30.250";
    QTest::newRow("timestamp") << "TS" << QVariant(QDateTime(QDate(1999, 2, 28), QTime(23, 59, 59, 999)))
                               << "1999-02-28 23:59:59.999";
    // 40,000 characters are more than a varchar can hold in Firebird, so this text can only travel
    // as a blob.
    QTest::newRow("text blob") << "B" << QVariant(QString(40000, QChar('x'))) << QString(40000, QChar('x'));
    // The explicit length 4 keeps the zero byte and what follows it; without it the array would
    // end after two bytes.
    QTest::newRow("binary blob") << "BIN" << QVariant(QByteArray("\x01\x02\x00\x03", 4)) << QString::fromUtf8("\x01\x02\x00\x03", 4);
    // A null gives an empty text, so the text alone cannot tell it from an empty string; roundTrip
    // checks isNull as well.
    QTest::newRow("null varchar") << "V" << QVariant() << "";
    QTest::newRow("null numeric") << "N2" << QVariant() << "";
}

void TestDbAccess::roundTrip()
{
    QFETCH(QString, column);
    QFETCH(QVariant, in);
    QFETCH(QString, expected);
    TestDb db(TestDb::Empty);
    createTypes(db);
    Value v = Value::fromVariant(in);
    // The variant of a numeric row holds text and is replaced by a Decimal of the column's own
    // scale. A null skips this and stays the null Value made above.
    if (column.startsWith("N") && in.isValid())
        v = Value(Decimal::fromString(in.toString(), column == "N2" ? 2 : 4));
    // A parameter can stand for a value but not for a column name, so the name is put into the
    // statement text.
    Query ins(db.connection(), QString("insert into TYPES (ID, %1) values (:id, :v)").arg(column));
    ins.setParam("id", 1);
    ins.setParam("v", v);
    ins.exec();
    QCOMPARE(ins.rowsAffected(), 1);

    Query sel(db.connection(), QString("select %1 from TYPES where ID = :id").arg(column));
    // Set as ID although the statement says :id: parameter names are matched without regard to
    // case.
    sel.setParam("ID", 1);
    sel.open();
    QVERIFY(sel.next());
    const Value out = sel.value(0);
    // The result must be null exactly when the input variant was invalid.
    QCOMPARE(out.isNull(), !in.isValid());
    QCOMPARE(out.toString(), expected);
    if (column.startsWith("N") && in.isValid()) {
        // Equal text is not enough for numerics: the value must also arrive as a Decimal and not
        // as a double that happens to print alike.
        QCOMPARE(out.type(), Type::Decimal);
        QCOMPARE(out.toDecimal(column == "N2" ? 2 : 4), v.toDecimal(column == "N2" ? 2 : 4));
    }
    QVERIFY(!sel.next());
}

void TestDbAccess::sameParamTwiceAndLiteral()
{
    TestDb db(TestDb::Empty);
    db.exec("create table T (ID integer not null primary key, NAZIV varchar(40))");
    // The colon here is stored data, and must not be taken for a parameter on the way to the
    // server.
    db.exec("insert into T values (1, ':naziv literal')");
    db.exec("insert into T values (2, 'drugi')");
    Query q(db.connection(), "select ID, NAZIV, ':naziv' as LIT from T where ID = :id or ID + 1 = :id + 1 "
                             "order by ID");
    // The two places of :id make one parameter, and one setParam serves both: with 2 the condition
    // reads ID = 2 or ID + 1 = 3, which only the second row meets.
    QCOMPARE(q.paramNames(), QStringList{"ID"});
    q.setParam("id", 2);
    q.open();
    QVERIFY(q.next());
    QCOMPARE(q.value("ID").toInt(), 2);
    // Columns, too, are found without regard to case: LIT answers to "lit".
    QCOMPARE(q.value("lit").toString(), QString(":naziv"));
    QVERIFY(!q.next());
    // A name the statement does not have raises an error and is not silently ignored.
    QVERIFY_THROWS_EXCEPTION(DbError, q.setParam("nema", 1));
}

void TestDbAccess::nullParamAndCast()
{
    TestDb db(TestDb::Empty);
    db.exec("create table T (ID integer not null primary key, NAZIV varchar(10))");
    db.exec("insert into T values (1, 'ABCD')");
    db.exec("insert into T values (2, 'XYZ')");
    // No value is set before the first open, so :id goes out as null, the first condition holds
    // for both rows and the count is 2.
    Query q(db.connection(), "select count(*) from T where (:id is null or ID = :id)");
    q.open();
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 2);
    q.setParam("id", 2);
    // Opened again without a close in between; the new run must use the new value and count one
    // row.
    q.open();
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    q.close();
    // The parameter takes the column's type: a longer text is refused by the server, and a cast lifts it.
    Query c(db.connection(), "select count(*) from T where NAZIV containing :t");
    c.setParam("t", QString("BC"));
    c.open();
    QVERIFY(c.next());
    QCOMPARE(c.value(0).toInt(), 1);
    // 27 characters against a varchar(10) column.
    c.setParam("t", QString("a much longer text than ten"));
    try {
        c.open();
        c.next(); // over TCP the server's refusal comes with the first fetch
        QFAIL("longer text accepted");
    } catch (const DbError &e) {
        QVERIFY2(e.text().contains("string right truncation"), qPrintable(e.text()));
    }
    // The refused statement ran without an explicit transaction, so none may remain open after the
    // error.
    QVERIFY(!db.connection().inTransaction());
    Query cast(db.connection(), "select count(*) from T where NAZIV containing cast(:t as varchar(100))");
    cast.setParam("t", QString("a much longer text than ten"));
    cast.open();
    QVERIFY(cast.next());
    // The text now fits its place, so the search runs and finds nothing. The count still comes
    // back as one row holding 0.
    QCOMPARE(cast.value(0).toInt(), 0);
    cast.close();
    // Text into an integer parameter is converted by the server.
    Query t(db.connection(), "select NAZIV from T where ID = :id");
    t.setParam("id", QString("1"));
    t.open();
    QVERIFY(t.next());
    QCOMPARE(t.value(0).toString(), QString("ABCD"));
}

void TestDbAccess::autoCommitAndIsolation()
{
    TestDb db(TestDb::Empty);
    db.exec("create table T (ID integer not null primary key)");
    Connection other;
    // A second attachment to the same database, with transactions of its own.
    other.connect(db.config());

    // Auto-commit: visible to another connection at once.
    Query ins(db.connection(), "insert into T values (:id)");
    ins.setParam("id", 1);
    ins.exec();
    // The same query object serves the whole test; each open runs in whatever transaction the
    // other connection has at that moment.
    Query cnt(other, "select count(*) from T");
    cnt.open();
    QVERIFY(cnt.next());
    QCOMPARE(cnt.value(0).toInt(), 1);
    cnt.close();

    // A snapshot does not see what is committed after it started; read committed does.
    other.startTransaction(Isolation::RepeatableRead);
    cnt.open();
    QVERIFY(cnt.next());
    QCOMPARE(cnt.value(0).toInt(), 1);
    cnt.close();
    ins.setParam("id", 2);
    ins.exec();
    cnt.open();
    QVERIFY(cnt.next());
    // Row 2 is committed by now, but only after this snapshot began, so the count stays at 1.
    QCOMPARE(cnt.value(0).toInt(), 1);
    cnt.close();
    other.commit();

    other.startTransaction(Isolation::ReadCommitted);
    ins.setParam("id", 3);
    ins.exec();
    cnt.open();
    QVERIFY(cnt.next());
    // Row 3 was committed after this transaction began and is counted all the same, together with
    // row 2, which the earlier snapshot hid.
    QCOMPARE(cnt.value(0).toInt(), 3);
    cnt.close();
    other.commit();

    // An explicit transaction rolled back leaves nothing.
    db.connection().startTransaction(Isolation::RepeatableRead);
    ins.setParam("id", 4);
    // Inside an explicit transaction the same insert no longer commits itself, so the rollback can
    // take row 4 away.
    ins.exec();
    db.connection().rollback();
    QCOMPARE(db.scalar("select count(*) from T").toInt(), 3);
    QVERIFY(!db.connection().inTransaction());
}

void TestDbAccess::duplicateKeyText()
{
    TestDb db(TestDb::Empty);
    db.exec("create table T (ID integer not null primary key)");
    db.exec("insert into T values (7)");
    try {
        db.exec("insert into T values (7)");
        QFAIL("duplicate accepted");
    } catch (const DbError &e) {
        QVERIFY2(e.text().contains("violation of PRIMARY or UNIQUE KEY constraint"), qPrintable(e.text()));
        // The key value is in a further line of the server's message, so the error text must carry
        // the whole message and not just its first line.
        QVERIFY2(e.text().contains("Problematic key value is (\"ID\" = 7)"), qPrintable(e.text()));
        QCOMPARE(e.sqlState(), QString("23000"));
    }
}

void TestDbAccess::failingStatementLeavesNoTransaction()
{
    TestDb db(TestDb::Empty);
    db.exec("create table T (ID integer not null primary key)");
    Query bad(db.connection(), "select * from NEMA_TABELE");
    // Creating the query did not fail; the unknown table has to show up as an error on opening.
    QVERIFY_THROWS_EXCEPTION(DbError, bad.open());
    QVERIFY(!db.connection().inTransaction());
    // The connection can still take a snapshot transaction of its own and commit it.
    db.connection().startTransaction(Isolation::RepeatableRead);
    db.exec("insert into T values (1)");
    Query dup(db.connection(), "insert into T values (1)");
    QVERIFY_THROWS_EXCEPTION(DbError, dup.exec());
    QVERIFY(db.connection().inTransaction()); // the caller decides
    db.connection().rollback();
    // The first insert went through without an error, yet it is gone too: it ran inside the
    // explicit transaction and did not commit on its own.
    QCOMPARE(db.scalar("select count(*) from T").toInt(), 0);
}

void TestDbAccess::procedures()
{
    TestDb db(TestDb::Empty);
    db.exec("create sequence G_T");
    // Without suspend this procedure returns its values from a single execution, while P_ROWS
    // suspends once per row and is read with a select.
    db.exec("create procedure SP_GEN_T_ID returns (ID integer) as begin ID = next value for G_T; end");
    db.exec("create procedure P_ROWS (N integer) returns (I integer, T varchar(10)) as begin I = 0; "
            "while (I < N) do begin I = I + 1; T = 'r' || I; suspend; end end");
    const int a = db.connection().generateId("SP_GEN_T_ID");
    const int b = db.connection().generateId("SP_GEN_T_ID");
    QVERIFY(a > 0);
    // Nothing else draws from the sequence of this new database, so the second number follows the
    // first directly.
    QCOMPARE(b, a + 1);
    Query q(db.connection(), "select * from P_ROWS(:n)");
    q.setParam("n", 3);
    q.open();
    QStringList got;
    while (q.next())
        got << q.value("T").toString();
    QCOMPARE(got, (QStringList{"r1", "r2", "r3"}));
    Query e(db.connection(), "execute procedure SP_GEN_T_ID");
    e.exec();
    // The output of an executed procedure can be read right after exec, with no call to next. This
    // is the third draw, hence b + 1.
    QCOMPARE(e.value("ID").toInt(), b + 1);
    // An argument that is more than a procedure name must raise an error.
    QVERIFY_THROWS_EXCEPTION(DbError, db.connection().generateId("X; drop table T"));
}

void TestDbAccess::columnMetadata()
{
    TestDb db(TestDb::Empty);
    db.exec("create table A (ID integer not null primary key, NAZIV varchar(30) not null, N numeric(15,2))");
    db.exec("create table B (ID integer not null primary key, OPIS varchar(10))");
    Query q(db.connection(), "select a.ID, a.NAZIV, a.N, b.OPIS, a.ID + 1 as X from A a left join B b on b.ID = a.ID");
    // Preparing is enough to describe the columns; the statement is not opened at any point here.
    q.prepare();
    const auto &c = q.columns();
    QCOMPARE(int(c.size()), 5);
    QCOMPARE(c[1].name, QString("NAZIV"));
    QCOMPARE(c[1].relation, QString("A"));
    // The size is the declared length in characters.
    QCOMPARE(c[1].size, 30);
    QVERIFY(!c[1].nullable);
    QCOMPARE(c[2].type, Type::Decimal);
    QCOMPARE(c[2].scale, 2);
    QCOMPARE(c[3].relation, QString("B"));
    // A computed column comes from no table, so its relation is empty.
    QVERIFY(c[4].relation.isEmpty());
    QCOMPARE(q.columnIndex("opis"), 3);
}

void TestDbAccess::configFile()
{
    QTemporaryDir dir;
    const QString ini = dir.path() + "/c.ini";
    ConnectionConfig c;
    c.name = "T_QUOZ";
    c.database = "server:/data/plant.fdb";
    c.userName = "VESK";
    c.password = "tajna";
    c.roleName = "R";
    c.serialPorts.insert(2, "/dev/ttyUSB0");
    ConnectionConfig::save(c, ini);
    // The file holds the password, so save must leave it without read access for group and others,
    // and without write access for the group.
    QCOMPARE(int(QFile::permissions(ini) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup)), 0);
    const ConnectionConfig r = ConnectionConfig::load("T_QUOZ", ini);
    QCOMPARE(r.database, c.database);
    QCOMPARE(r.password, c.password);
    QCOMPARE(r.roleName, QString("R"));
    QCOMPARE(r.serialDevice(2), QString("/dev/ttyUSB0"));
    // Port 1 is not in the file and falls back to the system's first serial device.
    QCOMPARE(r.serialDevice(1), QString("/dev/ttyS0"));
    // Both an unknown section and a missing file raise an error; neither yields an empty
    // configuration.
    QVERIFY_THROWS_EXCEPTION(DbError, ConnectionConfig::load("NEMA", ini));
    QVERIFY_THROWS_EXCEPTION(DbError, ConnectionConfig::load("T_QUOZ", dir.path() + "/missing.ini"));
}

void TestDbAccess::connectErrors()
{
    ConnectionConfig c;
    c.database = testsupport::tmpDir() + "/does/not/exist.fdb";
    c.userName = "SYSDBA";
    c.password = "secret-word";
    Connection con;
    try {
        con.connect(c);
        QFAIL("attached to a missing file");
    } catch (const DbError &e) {
        // The message must name the file that could not be opened, but must not repeat the
        // password.
        QVERIFY2(e.text().contains("exist.fdb"), qPrintable(e.text()));
        QVERIFY(!e.text().contains("secret-word"));
    }
    QVERIFY(!con.isConnected());
}

void TestDbAccess::lockDirectoryForOtherUsers()
{
    // A workstation user cannot write the engine's shared lock directory (root's, mode 0770): the
    // layer must find a directory of its own for the embedded engine.
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    // Only root may switch to another user id, and setpriv does the switching.
    if (::geteuid() != 0 || setpriv.isEmpty())
        QSKIP("needs root and setpriv to run as another user");
    if (::access("/tmp/firebird", F_OK) != 0)
        QSKIP("the shared lock directory does not exist yet");
    // The other user must reach the probe program at all (the build tree may be private).
    if (QProcess::execute(setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups", "test", "-x", LOCKPROBE}) != 0)
        QSKIP("the build tree is not reachable for another user");
    QTemporaryDir dir(QDir::tempPath() + "/vesk-lock-XXXXXX");
    // Each hex digit is one group of rights (owner, user, group, other), so this allows everything
    // to everyone. A temporary directory starts out accessible to its owner alone, and user 65534
    // has to create its database in it.
    QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
    QProcess p;
    p.setProcessEnvironment([] {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // An inherited setting would decide the directory in advance. Without a usable home or
        // runtime directory, the layer must also manage without those two.
        e.remove("FIREBIRD_LOCK");
        e.insert("HOME", "/nonexistent");
        e.remove("XDG_RUNTIME_DIR");
        return e;
    }());
    p.start(setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups", LOCKPROBE, dir.path() + "/nobody.fdb"});
    QVERIFY(p.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    QVERIFY2(p.exitCode() == 0, qPrintable(out + QString::fromLocal8Bit(p.readAllStandardError())));
    QVERIFY(out.startsWith("ok "));
    // The line break pins the comparison to the shared directory itself, so a longer name that
    // begins the same way still passes. A bare "ok" is 2 characters after trimming, so more than 3
    // means a directory was printed.
    QVERIFY2(!out.contains("/tmp/firebird\n") && out.trimmed().size() > 3, qPrintable(out));
}

void TestDbAccess::queryOutlivesConnection()
{
    TestDb db(TestDb::Empty);
    // Held by pointer, so that the connection can be destroyed while the query lives on.
    auto con = std::make_unique<Connection>();
    con->connect(db.config());
    Query q(*con, "select 1 from RDB$DATABASE");
    q.open(); // left open on purpose
    con.reset();
    // Destroying the connection closes its queries. Opening one afterwards must raise an error and
    // not reach for the connection that is gone.
    QVERIFY(!q.isOpen());
    QVERIFY_THROWS_EXCEPTION(DbError, q.open());
}

QTEST_GUILESS_MAIN(TestDbAccess)
#include "test_dbaccess.moc"
