// Creating and checking plant databases with the schema compiled into vesk_initdb.

#include "history.h"
#include "initdb.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A TCP port that accepts every connection and never sends a byte: a server that hangs.
class SilentListener
{
public:
    // The thread is started as the constructor's last step, after everything that can throw. If
    // the constructor threw while the thread was running, the destructor would not run, and
    // destroying a joinable std::thread ends the process.
    SilentListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The address is zeroed, so sin_port is 0 and bind lets the system pick a free port. Tests
        // running side by side therefore do not compete for a fixed number.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0
            || ::listen(m_fd, 8) != 0)
            throw std::runtime_error("cannot listen on loopback");
        // The port picked by bind is known only to the socket, so it is read back here and
        // converted from network byte order before port() can hand it out.
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd p{m_fd, POLLIN, 0};
                // The wait is cut into slices of 50 ms because nothing wakes poll when m_stop is
                // set. A blocking accept would keep the destructor waiting in join until some
                // client connected.
                if (::poll(&p, 1, 50) <= 0)
                    continue;
                const int c = ::accept(m_fd, nullptr, nullptr);
                std::lock_guard<std::mutex> lock(m_mutex);
                if (c >= 0)
                    m_clients.push_back(c); // held open, never answered
            }
        });
    }
    // The order matters: the flag ends the loop, join waits for it, and only then are the
    // descriptors closed. Closing m_fd earlier would leave the thread polling a closed number, or
    // one already reused. After join the client list can be read without the mutex, as the thread
    // that fills it is gone.
    ~SilentListener()
    {
        m_stop = true;
        m_thread.join();
        for (int c : m_clients)
            ::close(c);
        ::close(m_fd);
    }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
    // Written by the destructor and read by the accepting thread, hence atomic.
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    // Accepted descriptors are kept until the destructor. Closing one sooner would tell the client
    // that the connection has ended, and it would stop waiting.
    std::vector<int> m_clients;
    std::thread m_thread;
};

// The tool as the plant runs it: exit code, standard output and standard error.
int runTool(const QStringList &args, QString *out, QString *err)
{
    QProcess p;
    p.start(VESK_INITDB_TOOL, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    *out = QString::fromUtf8(p.readAllStandardOutput());
    *err = QString::fromUtf8(p.readAllStandardError());
    // After a crash exitCode() has no meaning, so the exit status is asked first.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A column of a table whose history is kept cannot be dropped while the table's history trigger reads
// it: for each such drop the database is made as one without that trigger (dropped first), which
// the check then names after the columns. Returns the lines the check adds.
QStringList withoutHistoryOfDroppedColumns(QStringList &ddl)
{
    // Anchored at both ends, so it takes just the plain form "alter table T drop C". "alter table
    // MG_ZG alter SIFRA_KOMITENTA drop not null" does not match, because "drop" must follow the
    // table's name directly; that statement leaves the column in place and needs no trigger
    // dropped.
    static const QRegularExpression dropColumn("^alter\\s+table\\s+(\\w+)\\s+drop\\s+\\w+$",
                                               QRegularExpression::CaseInsensitiveOption);
    QStringList before;
    QStringList lines;
    for (const QString &st : ddl) {
        const auto m = dropColumn.match(st);
        if (!m.hasMatch())
            continue;
        // historyAuditedTables() is searched by exact text, so the name is brought to upper case,
        // the form Firebird gives to unquoted names.
        const QString table = m.captured(1).toUpper();
        if (!initdb::historyAuditedTables().contains(table))
            continue;
        const QString trigger = initdb::historyTriggerName(table);
        const QString line = QString("trigger %1 (history of %2)").arg(trigger, table);
        // A second drop of the same trigger would fail in the database, so a table already noted
        // is passed over.
        if (!lines.contains(line)) {
            before << "drop trigger " + trigger;
            lines << line;
        }
    }
    ddl = before + ddl;
    // In the order of the audited tables.
    QStringList ordered;
    // The lines were gathered in the order of the statements, while the check's answer is compared
    // as an ordered list. Each line is found again by its ending, whose opening words and closing
    // parenthesis keep one table's name from matching as part of another's.
    for (const QString &t : initdb::historyAuditedTables())
        for (const QString &l : lines)
            if (l.endsWith("(history of " + t + ")"))
                ordered << l;
    return ordered;
}

} // namespace

// Qt Test pairs each slot with the one of the same name ending in _data and calls the test once
// for every row. Databases made with testsupport::TestDb are local to the test functions, so each
// row changes one of its own.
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
    void canonicalType_data();
    void canonicalType();
    void checkNamesDifferingColumns_data();
    void checkNamesDifferingColumns();
    void checkToolReportsDifferences();
    void toolNamesBadDatabaseFile_data();
    void toolNamesBadDatabaseFile();
    void toolTakesTheConnectionsSettings_data();
    void toolTakesTheConnectionsSettings();
    void workstationGrants_data();
    void workstationGrants();

private:
    // The X's are replaced to make a unique name, and the directory is removed with its contents
    // when the test object goes. Tests sharing it must use different file names, since
    // createDatabase refuses a file that exists.
    QTemporaryDir m_dir{testsupport::tmpDir() + "/initdb-XXXXXX"};
};

// Each row is a place where cutting at every semicolon would go wrong: inside quotes, with '' as
// an escaped quote, inside comments, and inside a procedure body while another terminator is set.
// The "set term" lines steer the splitting and are not statements of the result.
void TstInitdb::splitStatements_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("plain") << "create table A (X integer);\ninsert into A values (1);"
                           << QStringList{"create table A (X integer)", "insert into A values (1)"};
    QTest::newRow("quoted terminator")
        << "insert into A values ('a;b''c');  insert into \"X;Y\" values (2);"
        << QStringList{"insert into A values ('a;b''c')", "insert into \"X;Y\" values (2)"};
    QTest::newRow("comments dropped")
        << "-- a note; with a semicolon\nselect 1 from X; /* block; */ select 2 from Y;"
        << QStringList{"select 1 from X", "select 2 from Y"};
    QTest::newRow("set term")
        << "set term ^ ;\ncreate procedure P as begin x = 1; end^\nset term ; ^\nselect 3 from Z;"
        << QStringList{"create procedure P as begin x = 1; end", "select 3 from Z"};
}

void TstInitdb::splitStatements()
{
    QFETCH(QString, script);
    QFETCH(QStringList, expected);
    // Both sides go through simplified(), which trims the ends and turns every run of white space
    // into one blank. The comparison is thus about where statements begin and end, not about
    // blanks or newlines left by dropped comments.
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
    initdb::createDatabase(path, true, &pwd);
    QVERIFY(QFileInfo::exists(path));
    // The generated password is handed back through the pointer; the same text must then be found
    // in the .admin file and in the admin's row of TBLRADNICI.
    QCOMPARE(pwd.size(), 12);
    QCOMPARE(initdb::checkDatabase(path), QStringList());

    // The password goes to a file only the owner can read, and is the admin's password.
    QFile f(path + ".admin");
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()).trimmed(), pwd);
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
    // The screens' rights rows, numbered from 1 in the order of the declarations, each granted to
    // the demo's role.
    dbaccess::Query rows(con, "select ID, SOFTVER, NAZIV_FORME_MENI, NAZIV_FORME_PROGRAM, "
                              "(select count(*) from TROLE_PRAVA p where p.ID_FORME = f.ID and p.ID_ROLE = 1 "
                              "and p.PRAVO_SELECT = 1) from TROLE_NAZIV_FORME f order by ID");
    rows.open();
    // The counter is raised before each comparison, so the IDs must run 1, 2, 3 without a gap, in
    // step with requiredRightsRows(). The fifth value counts the grants to role 1, where 1 means
    // exactly one: neither missing nor doubled.
    int id = 0;
    const std::vector<RightsRow> required = initdb::requiredRightsRows();
    for (const RightsRow &r : required) {
        QVERIFY2(rows.next(), qPrintable(r.program));
        QCOMPARE(rows.value(0).toInt(), ++id);
        QCOMPARE(rows.value(1).toString(), QString("VESK"));
        QCOMPARE(rows.value(2).toString(), r.caption);
        QCOMPARE(rows.value(3).toString(), r.program);
        QCOMPARE(rows.value(4).toInt(), 1);
    }
    // The loop shows that every declared row is present; this shows that the table holds no
    // further ones.
    QVERIFY(!rows.next());
    // The newest screens among them.
    for (const char *program : {"fmSledljivost", "fmKontrolneKarte", "fmSetupPodsorte", "fmSetupInternihKlase"})
        QVERIFY2(std::any_of(required.begin(), required.end(), [&](const RightsRow &r) { return r.program == program; }),
                 program);

    // Without the demo data the schema alone is complete too.
    const QString path2 = m_dir.filePath("demo2.fdb");
    QString pwd2;
    initdb::createDatabase(path2, false, &pwd2);
    QVERIFY(pwd2.isEmpty()); // no demo, no administrator
    QCOMPARE(initdb::checkDatabase(path2), QStringList());
    {
        // The rights rows are there, granted to nobody yet.
        dbaccess::ConnectionConfig cfg2 = cfg;
        cfg2.database = path2;
        dbaccess::Connection con2;
        con2.connect(cfg2);
        // RDB$DATABASE is Firebird's system table with a single row, which lets both counts come
        // back in one record.
        dbaccess::Query n(con2, "select (select count(*) from TROLE_NAZIV_FORME where SOFTVER = 'VESK'), "
                                "(select count(*) from TROLE_PRAVA) from RDB$DATABASE");
        n.open();
        QVERIFY(n.next());
        QCOMPARE(n.value(0).toInt(), int(initdb::requiredRightsRows().size()));
        QCOMPARE(n.value(1).toInt(), 0);
    }
    QVERIFY(!QFileInfo::exists(path2 + ".admin"));
}

// The text written beforehand must still be there afterwards, so the refusal has to come before
// the file is opened for writing. The error's wording is checked too, as any other DbError would
// also land in the catch.
void TstInitdb::createRefusesExistingFile()
{
    const QString path = m_dir.filePath("existing.fdb");
    {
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

// Each row drops one object and expects one line for it. A dropped table stands for its columns
// and indexes, which are not listed besides; otherwise one missing table would bury the rest of
// the report.
void TstInitdb::checkNamesDroppedObjects_data()
{
    QTest::addColumn<QString>("ddl");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("column") << "alter table OD_LIST drop NAZIV" << QStringList{"column OD_LIST.NAZIV"};
    QTest::newRow("procedure") << "drop procedure OD_BROJAC_BALE" << QStringList{"procedure OD_BROJAC_BALE"};
    QTest::newRow("table named once") << "drop table OD_STOLOVI" << QStringList{"table OD_STOLOVI"};
    // The lookups of traceability need their indexes on a plant-sized database.
    QTest::newRow("index") << "drop index IX_OD_OBRADA_GP_CASE_NO"
                           << QStringList{"index IX_OD_OBRADA_GP_CASE_NO"};
    // Without it no workstation hears of another's scans.
    QTest::newRow("event trigger") << "drop trigger VESK$EV_MG_STAV" << QStringList{"trigger VESK$EV_MG_STAV"};
    QTest::newRow("table with indexes named once")
        << "drop table TBALA_REKLAS" << QStringList{"table TBALA_REKLAS"};
}

void TstInitdb::checkNamesDroppedObjects()
{
    QFETCH(QString, ddl);
    QFETCH(QStringList, expected);
    testsupport::TestDb db;
    QStringList statements{ddl};
    // Must come before the statements are run: it adds the expected trigger line and also puts the
    // trigger drop in front, without which the column drop would fail.
    expected << withoutHistoryOfDroppedColumns(statements);
    for (const QString &st : statements)
        db.exec(st);
    db.connection().disconnect();
    QCOMPARE(initdb::checkDatabase(db.path()), expected);
    // Checking twice gives the same answer: nothing was repaired.
    QCOMPARE(initdb::checkDatabase(db.path()), expected);
}

// A sample of names of each kind guards against a reading of the schema that silently skips
// something. An object absent from requiredObjects() would also be absent from a check built on
// that list.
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

// Several spellings of one type must give the same text, or the check would report a difference
// where there is none. Defaults are written out: numeric(15) becomes numeric(15,0) and a bare char
// becomes char(1).
void TstInitdb::canonicalType_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("canonical");
    QTest::newRow("blanks in the parentheses") << "NUMERIC( 15 , 2 )" << "numeric(15,2)";
    QTest::newRow("no scale") << "numeric(15)" << "numeric(15,0)";
    QTest::newRow("int") << "INT" << "integer";
    QTest::newRow("double") << "double" << "double precision";
    QTest::newRow("double precision") << "double   precision" << "double precision";
    QTest::newRow("character varying") << "character varying(10)" << "varchar(10)";
    QTest::newRow("bare char") << "char" << "char(1)";
}

void TstInitdb::canonicalType()
{
    QFETCH(QString, written);
    QFETCH(QString, canonical);
    QCOMPARE(initdb::canonicalType(written), canonical);
}

// The line --check writes for a column defined otherwise.
static QString differs(const char *column, const char *inDatabase, const char *inSchema)
{
    return QString("column %1 differs: %2 in the database, %3 in the schema")
        .arg(column, inDatabase, inSchema);
}

void TstInitdb::checkNamesDifferingColumns_data()
{
    QTest::addColumn<QStringList>("ddl");
    QTest::addColumn<QStringList>("expected");
    // Drops the column and adds it anew, for changes that "alter ... type" does not allow;
    // Firebird will not shorten a varchar that way. The new column lands at the end of its table,
    // and as the rows expecting no difference show, its position is not reported.
    auto redefine = [](const QString &table, const QString &column, const QString &definition) {
        return QStringList{QString("alter table %1 drop %2").arg(table, column),
                           QString("alter table %1 add %2 %3").arg(table, column, definition)};
    };
    QTest::newRow("longer text")
        << QStringList{"alter table MG_ZG alter OPIS type varchar(250)"}
        << QStringList{differs("MG_ZG.OPIS", "varchar(250)", "varchar(150)")};
    QTest::newRow("shorter text") << redefine("OD_LIST", "NAZIV", "varchar(20)")
        << QStringList{differs("OD_LIST.NAZIV", "varchar(20)", "varchar(30)")};
    QTest::newRow("other type")
        << QStringList{"alter table TBALA_MG alter OBRISANO type integer"}
        << QStringList{differs("TBALA_MG.OBRISANO", "integer", "smallint")};
    QTest::newRow("float for double") << redefine("OD_ETIKETE_GP", "STAND_TARA", "float")
        << QStringList{differs("OD_ETIKETE_GP.STAND_TARA", "float", "double precision")};
    QTest::newRow("varchar for char") << redefine("TBLDOKUMENTI", "KNJIGOVODSTVO", "varchar(1)")
        << QStringList{differs("TBLDOKUMENTI.KNJIGOVODSTVO", "varchar(1)", "char(1)")};
    QTest::newRow("other scale") << redefine("TBALA_MG", "PRASINAODBITAK", "numeric(15,2)")
        << QStringList{differs("TBALA_MG.PRASINAODBITAK", "numeric(15,2)", "numeric(15,4)")};
    QTest::newRow("other precision") << redefine("TBALA_MG", "VLAGAODBITAK", "numeric(18,4)")
        << QStringList{differs("TBALA_MG.VLAGAODBITAK", "numeric(18,4)", "numeric(15,4)")};
    QTest::newRow("nulls allowed")
        << QStringList{"alter table MG_ZG alter SIFRA_KOMITENTA drop not null"}
        << QStringList{differs("MG_ZG.SIFRA_KOMITENTA", "integer", "integer not null")};
    QTest::newRow("nulls refused")
        << QStringList{"alter table OD_LIST alter OZNAKA set not null"}
        << QStringList{differs("OD_LIST.OZNAKA", "varchar(10) not null", "varchar(10)")};
    // The domain's name must not appear in the report: the column is compared by the type beneath
    // it. varchar(250) through D_OPIS differs from varchar(150), while the next row's D_OPIS of
    // varchar(150) counts as equal.
    QTest::newRow("through a domain")
        << (QStringList{"create domain D_OPIS as varchar(250)"} + redefine("OD_GRADE", "OPIS", "D_OPIS"))
        << QStringList{differs("OD_GRADE.OPIS", "varchar(250)", "varchar(150)")};
    QTest::newRow("same through a domain")
        << (QStringList{"create domain D_OPIS as varchar(150)"} + redefine("OD_GRADE", "OPIS", "D_OPIS"))
        << QStringList{};
    QTest::newRow("decimal for numeric")
        << redefine("TSISTEMSORTA", "VLAGA", "decimal(15,2)") << QStringList{};
    // The statements touch OD_LIST first, yet MG_ZG is expected first. Missing and differing
    // columns come in one sequence, BID before OPIS, rather than in a group for each kind.
    QTest::newRow("several, in the schema's order, with a missing one")
        << (QStringList{"alter table OD_LIST alter OZNAKA type varchar(12)", "alter table MG_ZG drop BID",
                        "alter table MG_ZG alter OPIS type varchar(250)"})
        << QStringList{"column MG_ZG.BID",
                       differs("MG_ZG.OPIS", "varchar(250)", "varchar(150)"),
                       differs("OD_LIST.OZNAKA", "varchar(12)", "varchar(10)")};
}

void TstInitdb::checkNamesDifferingColumns()
{
    QFETCH(QStringList, ddl);
    QFETCH(QStringList, expected);
    testsupport::TestDb db;
    // Here ddl itself is rewritten, so the loop below also runs the added trigger drops. The lines
    // for those triggers go after the column lines already in expected.
    expected << withoutHistoryOfDroppedColumns(ddl);
    for (const QString &st : ddl)
        db.exec(st);
    db.connection().disconnect();
    QCOMPARE(initdb::checkDatabase(db.path()), expected);
}

void TstInitdb::checkToolReportsDifferences()
{
    // The plant's way of asking: the tool's output and exit code.
    auto check = [](const QString &path, QString *out) {
        QProcess p;
        p.start(VESK_INITDB_TOOL, {"--check", path});
        if (!p.waitForFinished(120000))
            return -1;
        *out = QString::fromUtf8(p.readAllStandardOutput());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    QString out;
    testsupport::TestDb same;
    QCOMPARE(check(same.path(), &out), 0);
    QVERIFY2(out.startsWith("OK: ") && out.count('\n') == 1, qPrintable(out));
    testsupport::TestDb db;
    db.exec("alter table MG_ZG alter OPIS type varchar(250)");
    db.connection().disconnect();
    QCOMPARE(check(db.path(), &out), 1);
    QCOMPARE(out, QString("column MG_ZG.OPIS differs: varchar(250) in the database, "
                          "varchar(150) in the schema\n"));
    // A settings file holding a password that others may read is reported too.
    QFile settings(same.connectionsFile());
    // The tool is a child process and inherits this environment, so the variable has to be set
    // before check() starts it.
    qputenv("VESK_CONNECTIONS", settings.fileName().toLocal8Bit());
    // The database itself is untouched since it passed with 0, so the 1 that follows comes from
    // the file's permissions alone. Taking the rights away again must bring the 0 back.
    QVERIFY(settings.setPermissions(settings.permissions() | QFileDevice::ReadOther | QFileDevice::ReadGroup));
    QCOMPARE(check(same.path(), &out), 1);
    QCOMPARE(out.trimmed(), dbaccess::ConnectionConfig::permissionProblem(settings.fileName()));
    QVERIFY(!out.trimmed().isEmpty());
    QVERIFY(settings.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(check(same.path(), &out), 0);
}

void TstInitdb::toolNamesBadDatabaseFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cause");
    QTest::newRow("settings file in its place") << "text" << "datoteka nije baza Firebird-a";
    QTest::newRow("directory") << "directory" << "to je direktorijum, a ne datoteka baze";
    QTest::newRow("/dev/zero") << "/dev/zero" << "to nije obična datoteka nego uređaj, cev ili priključak";
}

// A path that cannot be a database is to be named with its cause, not with a raw error from the
// database engine. Standard error is compared whole, so a further line there would fail the test.
void TstInitdb::toolNamesBadDatabaseFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, cause);
    QString path = m_dir.filePath("bad-" + kind + ".fdb");
    if (kind == "text") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("ID;NAZIV\n1;Virginia\n");
    } else if (kind == "directory") {
        // "directory" and "text" are words that choose what is made under m_dir; any other kind is
        // itself the path, as with /dev/zero.
        QVERIFY(QDir().mkpath(path));
    } else {
        path = kind;
    }
    for (const QString &mode : {QStringLiteral("--check"), QStringLiteral("--grant")}) {
        QStringList args{mode};
        // --grant takes the grantee ahead of the path, while --check takes the path alone. The
        // expected message is the same for both.
        if (mode == "--grant")
            args << "VESK";
        QString out;
        QString err;
        QCOMPARE(runTool(args << path, &out, &err), 1);
        QCOMPARE(err, QString("vesk-initdb: Baza %1 ne može da se otvori: %2.\n").arg(path, cause));
    }
}

void TstInitdb::toolTakesTheConnectionsSettings_data()
{
    // Lines put into the named connection, whether it points at a server that never answers, and
    // what the tool must say on its standard error; its exit code.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<int>("exitCode");
    // The silent server accepts the TCP connection, so the limit has to cover the wait for an
    // answer and not just the connecting. The 2 in the message shows that the value came from the
    // settings.
    QTest::newRow("connect timeout") << "ConnectTimeout=2" << true
                                     << QStringList{"(čekano najviše 2 s)"} << 1;
    QTest::newRow("character set") << "ServerCharSet=KOI9" << false << QStringList{"KOI9"} << 1;
    // Each bad value is reported together with the one used in its place: 0 seconds is outside 1
    // to 60 and becomes 1. The exit code stays 0 because the database still matches the schema.
    QTest::newRow("unusable values named, the check goes on")
        << "SQLDialect=abc\nWaitOnLocks=perhaps\nConnectTimeout=0" << false
        << QStringList{"vesk-initdb: Neispravna podešavanja konekcije \"T_QUOZ\" u ",
                       "vesk-initdb: SQLDialect=abc: dozvoljeno je samo 3; koristi se SQLDialect=3.\n",
                       "vesk-initdb: WaitOnLocks=perhaps: dozvoljeno je True ili False; koristi se "
                       "WaitOnLocks=True.\n",
                       "vesk-initdb: ConnectTimeout=0: dozvoljeno je 1 do 60 sekundi; koristi se "
                       "ConnectTimeout=1.\n"}
        << 0;
}

void TstInitdb::toolTakesTheConnectionsSettings()
{
    QFETCH(QString, keys);
    QFETCH(bool, silent);
    QFETCH(QStringList, said);
    QFETCH(int, exitCode);
    SilentListener server;
    testsupport::TestDb db;
    db.connection().disconnect();
    {
        // The block ends before the tool is started, since QSettings writes its changes to the
        // file at the latest when it is destroyed.
        QSettings s(db.connectionsFile(), QSettings::IniFormat);
        s.beginGroup("T_QUOZ");
        if (silent)
            s.setValue("Database", QString("127.0.0.1/%1:/srv/vesk/plant.fdb").arg(server.port()));
        for (const QString &line : keys.split('\n'))
            s.setValue(line.section('=', 0, 0), line.section('=', 1));
    }
    QString out;
    QString err;
    QCOMPARE(runTool({"--check", "--connection", "T_QUOZ"}, &out, &err), exitCode);
    for (const QString &text : said)
        QVERIFY2(err.contains(text), qPrintable(err));
    if (exitCode == 0)
        QVERIFY2(out.startsWith("OK: ") && out.count('\n') == 1, qPrintable(out));
}

void TstInitdb::workstationGrants_data()
{
    QTest::addColumn<QString>("grantee");
    QTest::addColumn<bool>("role");
    QTest::addColumn<QString>("to");
    // Plain names are raised to upper case, as Firebird does with unquoted ones, and then quoted.
    QTest::newRow("plain user name, any case") << "vesk" << false << " to user \"VESK\"";
    // A name that is not a plain one keeps its case, and its inner quote is doubled: a" to public;
    // -- becomes "a"" to public; --". The whole text stays one quoted identifier, so the semicolon
    // in it cannot end the grant.
    QTest::newRow("role") << "Vesk_WS" << true << " to role \"VESK_WS\"";
    QTest::newRow("quoted name kept, quote doubled")
        << "a\" to public; --" << false << " to user \"a\"\" to public; --\"";
}

void TstInitdb::workstationGrants()
{
    QFETCH(QString, grantee);
    QFETCH(bool, role);
    QFETCH(QString, to);
    const QStringList grants = initdb::workstationGrants(grantee, role);
    for (const QString &g : grants)
        QVERIFY2(g.endsWith(to), qPrintable(g));
    // Every table, procedure and sequence of the schema, once.
    const QStringList req = initdb::requiredObjects();
    // The caret and the blank after the word matter: filter() would otherwise also count entries
    // that merely contain "table" somewhere in their text.
    const int tables = int(req.filter(QRegularExpression("^table ")).size());
    const int procedures = int(req.filter(QRegularExpression("^procedure ")).size());
    const QRegularExpression tableGrant("^grant select, insert, update, delete on table ");
    QCOMPARE(int(grants.filter(tableGrant).size()), tables);
    QCOMPARE(int(grants.filter(QRegularExpression("^grant execute on procedure ")).size()), procedures);
    QCOMPARE(int(grants.filter(QRegularExpression("^grant usage on sequence ")).size()),
        int(initdb::requiredSequences().size()));
    QVERIFY(grants.contains("grant select, insert, update, delete on table \"MER_DEF_PORT\"" + to));
    QVERIFY(grants.contains("grant usage on sequence \"GEN_MG_ZG_ID\"" + to));
    // The total equals the sum of the three kinds, so a statement of any other form in the list
    // would show here.
    QCOMPARE(grants.size(), tables + procedures + int(initdb::requiredSequences().size()));
}

// Supplies main() with a QCoreApplication, so the tests need no display. The .moc file is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstInitdb)
#include "test_initdb.moc"
