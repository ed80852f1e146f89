// Creating and checking plant databases with the schema compiled into vesk_initdb.

#include "initdb.h"
#include "testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

// Checks initdb from three sides: cutting a script into statements, creating database files, and
// reporting what a database lacks. Creation tests work on files in a temporary directory, while
// the dropped-object test damages a TestDb and has it checked by path. An empty list from
// checkDatabase() means a complete schema, so the exact lists compared here also catch objects
// reported without cause.
class TstInitdb : public QObject
{
    Q_OBJECT

private slots:
    void splitStatements_data();
    void splitStatements();
    void createDemoAndCheck();
    void createRefusesExistingFile();
    void checkNamesDroppedObjects_data();
    void checkNamesDroppedObjects();
    void requiredObjectsCoverSchema();

private:
    // Shared by the creation tests, so each must use its own file name. The directory goes away
    // with the test object.
    QTemporaryDir m_dir{testsupport::tmpDir() + "/initdb-XXXXXX"};
};

void TstInitdb::splitStatements_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("plain") << "create table A (X integer);\ninsert into A values (1);"
                           << QStringList{"create table A (X integer)", "insert into A values (1)"};
    // A semicolon inside single or double quotes does not end a statement, and the doubled quote
    // in 'a;b''c' does not close the string.
    QTest::newRow("quoted terminator")
        << "insert into A values ('a;b''c');  insert into \"X;Y\" values (2);"
        << QStringList{"insert into A values ('a;b''c')", "insert into \"X;Y\" values (2)"};
    // Semicolons inside both kinds of comment must not split anything, and the comment text must
    // not reach the statements.
    QTest::newRow("comments dropped")
        << "-- a note; with a semicolon\nselect 1 from X; /* block; */ select 2 from Y;"
        << QStringList{"select 1 from X", "select 2 from Y"};
    // While ^ is the terminator, the semicolons in the procedure body stay in the statement. The
    // "set term" lines switch the terminator and are not returned themselves.
    QTest::newRow("set term")
        << "set term ^ ;\ncreate procedure P as begin x = 1; end^\nset term ; ^\nselect 3 from Z;"
        << QStringList{"create procedure P as begin x = 1; end", "select 3 from Z"};
}

void TstInitdb::splitStatements()
{
    QFETCH(QString, script);
    QFETCH(QStringList, expected);
    // White space is evened out on both sides, so only the statements and their order are
    // compared, not the layout.
    QStringList got = initdb::splitStatements(script);
    for (QString &s : got)
        s = s.simplified();
    for (QString &s : expected)
        s = s.simplified();
    QCOMPARE(got, expected);
}

void TstInitdb::createDemoAndCheck()
{
    const QString path = m_dir.filePath("demo.fdb");
    QString pwd;
    // The third argument receives the generated administrator password, which is compared below
    // with the file and with the user table.
    initdb::createDatabase(path, true, &pwd);
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(pwd.size(), 12);
    QCOMPARE(initdb::checkDatabase(path), QStringList());

    // The password goes to a file only the owner can read, and is the admin's password.
    QFile f(path + ".admin");
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()).trimmed(), pwd);
    // The mask keeps only the group and other bits, so the owner's own permissions do not affect
    // the result.
    QCOMPARE(f.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup
                                | QFile::WriteOther), QFile::Permissions());
    dbaccess::ConnectionConfig cfg;
    cfg.database = path;
    cfg.userName = "SYSDBA";
    dbaccess::Connection con;
    con.connect(cfg);
    dbaccess::Query q(con, "select LOZINKA from TBLRADNICI where KORISNICKO_IME = 'admin'");
    q.open();
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), pwd);

    // Without the demo data the schema alone is complete too.
    const QString path2 = m_dir.filePath("demo2.fdb");
    QString pwd2;
    initdb::createDatabase(path2, false, &pwd2);
    QVERIFY(pwd2.isEmpty()); // no demo, no administrator
    QCOMPARE(initdb::checkDatabase(path2), QStringList());
    QVERIFY(!QFileInfo::exists(path2 + ".admin"));
}

// The file content is compared afterwards as well, because an error alone would not show that the
// file was left untouched.
void TstInitdb::createRefusesExistingFile()
{
    const QString path = m_dir.filePath("existing.fdb");
    {
        // The inner block closes the file, so its bytes are on disk before createDatabase() meets
        // it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a database");
    }
    try {
        initdb::createDatabase(path, true);
        QFAIL("an existing file was overwritten");
    } catch (const dbaccess::DbError &e) {
        QVERIFY2(e.text().contains("exists"), qPrintable(e.text()));
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("not a database"));
}

void TstInitdb::checkNamesDroppedObjects_data()
{
    QTest::addColumn<QString>("ddl");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("column") << "alter table OD_LIST drop NAZIV" << QStringList{"column OD_LIST.NAZIV"};
    QTest::newRow("procedure") << "drop procedure OD_BROJAC_BALE" << QStringList{"procedure OD_BROJAC_BALE"};
    // Only the table is expected, without a line for each of its columns, which are of course
    // missing too.
    QTest::newRow("table named once") << "drop table OD_STOLOVI" << QStringList{"table OD_STOLOVI"};
}

void TstInitdb::checkNamesDroppedObjects()
{
    QFETCH(QString, ddl);
    QFETCH(QStringList, expected);
    testsupport::TestDb db;
    db.exec(ddl);
    // checkDatabase() is given just the path, so the test lets go of its own connection first.
    db.connection().disconnect();
    QCOMPARE(initdb::checkDatabase(db.path()), expected);
    // Checking twice gives the same answer: nothing was repaired.
    QCOMPARE(initdb::checkDatabase(db.path()), expected);
}

// Picks a few tables, columns and procedures by name instead of the whole list, so additions to
// the schema do not break it.
void TstInitdb::requiredObjectsCoverSchema()
{
    const QStringList req = initdb::requiredObjects();
    for (const char *name : {"table OD_LIST", "column OD_LIST.NAZIV", "column MER_DEF_PORT.END_STR",
                             "column OD_LAB_TACNE.BROJ", "procedure SP_GEN_TROLE_RADNIK_ID",
                             "procedure OD_LAB_IZV_DEGRAD", "table TBALA"})
        QVERIFY2(req.contains(name), name);
    // Constraints are not columns.
    for (const QString &r : req)
        QVERIFY2(!r.endsWith(".PRIMARY"), qPrintable(r));
}

QTEST_GUILESS_MAIN(TstInitdb)
#include "tst_initdb.moc"
