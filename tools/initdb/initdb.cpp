/*
 * Creates, checks and upgrades a Firebird database and grants the rights to use it, taking the SQL
 * scripts as the measure of what it must hold. Creation runs the scripts statement by statement;
 * the check, the upgrade and the grants instead parse the same statements with regular expressions
 * into lists of tables, columns, indexes and the like. The check and the upgrade hold those lists
 * against the RDB$ system tables, with object names upper-cased on both sides so that plain string
 * equality decides. Nothing is cached between calls. In both creation and upgrade the history
 * triggers go in after the rows written by the scripts and the rights step.
 */
#include "initdb.h"

#include "HistoryRules.h"
#include "VeskScreens.h"
#include "dbaccess/dbaccess.h"
#include "history.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QHash>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace initdb {

using dbaccess::DbError;

// The order is the order in which createDatabase runs the scripts. readSchema asks for the list
// without the demo script, so nothing in demo.sql ever counts as required of a database.
QStringList schemaFiles(bool demo)
{
    QStringList files{"tables.sql", "generators.sql", "procedures.sql", "history.sql", "events.sql"};
    if (demo)
        files << "demo.sql";
    return files;
}

// Creation, check, upgrade and grants all get their scripts here, so VESK_SCHEMA_DIR moves them
// together. An unreadable file throws instead of giving empty text, which would otherwise pass for
// a schema that requires nothing.
QString schemaText(const QString &fileName)
{
    const QString overrideDir = qEnvironmentVariable("VESK_SCHEMA_DIR");
    const QString path = overrideDir.isEmpty() ? QStringLiteral(":/schema/") + fileName
                                               : QDir(overrideDir).filePath(fileName);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Cannot read schema file %1").arg(path));
    return QString::fromUtf8(f.readAll());
}

// Scans character by character and cuts at the current terminator, which starts as ";" and is
// changed by "set term". In "set term ^ ; create procedure P as begin x = 1; end^" the first ";"
// ends the set term statement, which makes "^" the terminator and is not itself returned. The ";"
// inside the procedure is then ordinary text, and "^" ends the whole procedure as one statement.
QStringList splitStatements(const QString &script)
{
    QStringList out;
    QString term = QStringLiteral(";");
    QString cur;
    static const QRegularExpression setTerm(QStringLiteral("^\\s*set\\s+term\\s+(\\S+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Works on cur and term by reference. cur is emptied before any return, so the next statement
    // starts clean whichever way this one ends, and blank text between two terminators adds
    // nothing.
    auto flush = [&]() {
        const QString s = cur.trimmed();
        cur.clear();
        if (s.isEmpty())
            return;
        const auto m = setTerm.match(s);
        if (m.hasMatch()) {
            term = m.captured(1);
            return;
        }
        out << s;
    };
    const int n = script.size();
    int i = 0;
    while (i < n) {
        const QChar c = script[i];
        // The loop stops on the newline without consuming it, so the newline is copied as text and
        // still separates the words before and after the comment.
        if (c == '-' && i + 1 < n && script[i + 1] == '-') {
            while (i < n && script[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && script[i + 1] == '*') {
            const int end = script.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            cur += ' ';
            continue;
        }
        // Literals and quoted identifiers are copied whole, so a terminator or "--" inside them
        // has no effect: 'a; it''s -- b' stays in one piece.
        if (c == '\'' || c == '"') {
            int j = i + 1;
            while (j < n) {
                if (script[j] == c) {
                    if (j + 1 < n && script[j + 1] == c) {
                        j += 2; // doubled quote inside the literal
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Without a closing quote j reaches n, mid() stops at the end of the script, and i
            // becomes n + 1, which ends the outer loop.
            cur += script.mid(i, j - i + 1);
            i = j + 1;
            continue;
        }
        // Tested after comments and quotes, so terminators inside those are never seen here. The
        // terminator may be longer than one character, hence the comparison by its length; it
        // cannot be empty, since "set term" only matches with at least one character.
        if (script.mid(i, term.size()) == term) {
            flush();
            i += term.size();
            continue;
        }
        cur += c;
        ++i;
    }
    // The last statement of a script may stand without a terminator.
    flush();
    return out;
}

namespace {

// What the scripts ask for, with names in upper case. The columns of one table stand together and
// the tables follow in the same order; requiredObjects walks both lists side by side and depends
// on that.
struct SchemaObjects
{
    std::vector<ColumnDef> columns; // in the order of the scripts
    QStringList tables;
    QStringList procedures;
    QStringList sequences;
    QList<QPair<QString, QString>> indexes; // name, table
    QStringList indexStatements;            // beside indexes: the create index statement
    std::vector<TriggerDef> triggers;       // the line's event triggers (events.sql)
};

// The type part of a column definition: what stands before "not null", "default", constraints, ...
QString typeText(const QString &rest)
{
    // Cuts from the first of these words to the end of the text, across line breaks:
    // "numeric(15,2) default 0 not null" leaves "numeric(15,2)". A new kind of column clause has
    // to be added here, or it would become part of the type and make the column differ from the
    // database.
    static const QRegularExpression tail(
        QStringLiteral("\\s+(?:not\\s+null|null|default|primary\\s+key|unique|references|check|collate|"
                       "constraint|character\\s+set|computed)\\b.*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QString t = rest;
    t.remove(tail);
    return t;
}

// Tries each statement against the patterns below and passes over those that match none, such as
// inserts. Columns are taken from create table statements alone, so a column that a script adds
// with alter table would not be required.
SchemaObjects readSchema()
{
    SchemaObjects out;
    // The body group is greedy and the pattern is anchored at the end, so it runs to the last
    // closing parenthesis and keeps inner ones such as those of varchar(20).
    static const QRegularExpression createTable(
        QStringLiteral("^create\\s+table\\s+(\\w+)\\s*\\((.*)\\)\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression createProc(
        QStringLiteral("^create\\s+(?:or\\s+alter\\s+)?procedure\\s+(\\w+)"),
        QRegularExpression::CaseInsensitiveOption);
    // Tells a table-level constraint from a column by its first word. The word boundary keeps a
    // column named, say, CHECKED or PRIMARY_ID from being taken for a constraint.
    static const QRegularExpression constraint(
        QStringLiteral("^(primary|unique|foreign|constraint|check)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tablePrimaryKey(
        QStringLiteral("^(?:constraint\\s+\\w+\\s+)?primary\\s+key\\s*\\(([^)]*)\\)"),
        QRegularExpression::CaseInsensitiveOption);
    // A column declared "primary key" on its own line counts as not null even where it does not
    // say so.
    static const QRegularExpression notNull(QStringLiteral("\\b(not\\s+null|primary\\s+key)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression space(QStringLiteral("\\s+"));
    static const QRegularExpression createIndex(
        QStringLiteral("^create\\s+(?:unique\\s+)?(?:asc\\w*\\s+|desc\\w*\\s+)?index\\s+(\\w+)"
                       "\\s+on\\s+(\\w+)"),
        QRegularExpression::CaseInsensitiveOption);
    // Matches the plain "create trigger NAME for TABLE" form; the name may hold a dollar sign.
    static const QRegularExpression createTrigger(
        QStringLiteral("^create\\s+trigger\\s+([\\w$]+)\\s+for\\s+(\\w+)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression createSequence(
        QStringLiteral("^create\\s+(?:sequence|generator)\\s+(\\w+)"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString &file : schemaFiles(false)) {
        for (const QString &st : splitStatements(schemaText(file))) {
            const auto t = createTable.match(st);
            if (t.hasMatch()) {
                const QString table = t.captured(1).toUpper();
                out.tables << table;
                // Marks where this table's columns begin, so the key columns found later are
                // applied to this table and not to a column of the same name in an earlier one.
                const size_t first = out.columns.size();
                QStringList keyColumns;
                // Column definitions are split on commas outside parentheses.
                const QString body = t.captured(2);
                int depth = 0;
                QString part;
                // Turns the text gathered so far into a column, or into key column names when it
                // is a primary key constraint. Other constraints are dropped, as the check does
                // not compare them, and an empty part gives nothing.
                auto addPart = [&]() {
                    const QString p = part.trimmed();
                    part.clear();
                    if (p.isEmpty())
                        return;
                    if (constraint.match(p).hasMatch()) {
                        const auto pk = tablePrimaryKey.match(p);
                        // A key over several columns, such as "primary key (A, B)", gives each
                        // name separately, upper-cased to match def.column.
                        if (pk.hasMatch())
                            for (const QString &c : pk.captured(1).split(','))
                                keyColumns << c.trimmed().toUpper();
                        return;
                    }
                    ColumnDef def;
                    def.table = table;
                    // The first word is the name and everything after it is the type with its
                    // clauses. Both the type and the not null test read that rest, so a column's
                    // name cannot influence either.
                    def.column = p.section(space, 0, 0).toUpper();
                    const QString rest = p.section(space, 1);
                    def.type = canonicalType(typeText(rest));
                    def.notNull = notNull.match(rest).hasMatch();
                    out.columns.push_back(def);
                };
                for (QChar c : body) {
                    if (c == '(')
                        ++depth;
                    else if (c == ')')
                        --depth;
                    // In "A numeric(15,2), B integer" the first comma is met at depth 1 and stays
                    // in the text, while the second is met at depth 0 and ends column A.
                    if (c == ',' && depth == 0)
                        addPart();
                    else
                        part += c;
                }
                // The last definition has no comma after it.
                addPart();
                // Done once the whole body is read, because a table-level primary key can stand
                // after the columns it names.
                for (size_t i = first; i < out.columns.size(); ++i)
                    if (keyColumns.contains(out.columns[i].column))
                        out.columns[i].notNull = true;
                continue;
            }
            const auto p = createProc.match(st);
            if (p.hasMatch())
                out.procedures << p.captured(1).toUpper();
            const auto ix = createIndex.match(st);
            if (ix.hasMatch()) {
                // Name and statement are appended together, so the two lists stay the same length
                // and requiredIndexes can pair them by position.
                out.indexes.append({ix.captured(1).toUpper(), ix.captured(2).toUpper()});
                out.indexStatements << st;
            }
            // The history's guard is one of the history's own objects, checked and added with them.
            const auto tr = createTrigger.match(st);
            if (tr.hasMatch() && file == QLatin1String("events.sql"))
                out.triggers.push_back({tr.captured(1).toUpper(), tr.captured(2).toUpper(), st});
            const auto g = createSequence.match(st);
            if (g.hasMatch())
                out.sequences << g.captured(1).toUpper();
        }
    }
    return out;
}

// numeric and decimal of one precision and scale hold the same values here.
QString comparableType(const QString &type)
{
    // Swaps the seven letters of "decimal" for "numeric" and leaves the rest, so decimal(9,2)
    // equals numeric(9,2) but not numeric(9,3). The parenthesis in the test is there in canonical
    // types, since canonicalType writes precision and scale for a bare decimal too.
    QString t = type;
    if (t.startsWith(QStringLiteral("decimal(")))
        t.replace(0, 7, QStringLiteral("numeric"));
    return t;
}

} // namespace

// The wording used for both sides of a "differs" line in checkDatabase.
QString ColumnDef::definition() const
{
    return notNull ? type + QStringLiteral(" not null") : type;
}

// Brings the spellings of a type to the one that databaseType produces, so the two can be compared
// as strings. "NUMERIC ( 15 , 2 )" becomes numeric(15,2) and "character varying(20)" becomes
// varchar(20). A new spelling here needs the same result on the databaseType side.
QString canonicalType(const QString &sqlType)
{
    QString t = sqlType.simplified().toLower();
    static const QRegularExpression inParens(QStringLiteral("\\s*([(),])\\s*"));
    // Drops the spaces around parentheses and commas; the exact-numeric pattern further down
    // allows none.
    t.replace(inParens, QStringLiteral("\\1"));
    static const QRegularExpression charVarying(QStringLiteral("^(?:character|char)\\s+varying\\b"));
    t.replace(charVarying, QStringLiteral("varchar"));
    static const QRegularExpression character(QStringLiteral("^character\\b"));
    t.replace(character, QStringLiteral("char"));
    // These tests compare the whole text, so "char" becomes char(1) while char(10) is left alone.
    if (t == QLatin1String("int"))
        return QStringLiteral("integer");
    if (t == QLatin1String("double"))
        return QStringLiteral("double precision");
    if (t == QLatin1String("char"))
        return QStringLiteral("char(1)");
    if (t == QLatin1String("blob sub_type 1"))
        return QStringLiteral("blob sub_type text");
    if (t == QLatin1String("blob") || t == QLatin1String("blob sub_type 0"))
        return QStringLiteral("blob sub_type binary");
    // numeric(p) is numeric(p,0); a bare numeric or decimal is numeric(9,0).
    static const QRegularExpression exact(
        QStringLiteral("^(numeric|decimal)(?:\\((\\d+)(?:,(\\d+))?\\))?$"));
    const auto m = exact.match(t);
    if (m.hasMatch())
        return QStringLiteral("%1(%2,%3)")
            .arg(m.captured(1), m.captured(2).isEmpty() ? QStringLiteral("9") : m.captured(2),
                 m.captured(3).isEmpty() ? QStringLiteral("0") : m.captured(3));
    return t;
}

// Expects canonical types on both sides: readSchema passes its types through canonicalType, and
// databaseType writes them that way. Nullability must match exactly, in either direction.
bool sameDefinition(const ColumnDef &a, const ColumnDef &b)
{
    return comparableType(a.type) == comparableType(b.type) && a.notNull == b.notNull;
}

std::vector<ColumnDef> requiredColumns()
{
    return readSchema().columns;
}

// Each table is followed by its own columns, indexes and triggers. checkDatabase needs this order:
// it has to know that a table is missing before it meets the parts it then leaves out. The strings
// are also compared with those checkDatabase builds, so a prefix changed here must change there
// too.
QStringList requiredObjects()
{
    const SchemaObjects s = readSchema();
    QStringList req;
    size_t c = 0;
    for (const QString &table : s.tables) {
        req << QStringLiteral("table ") + table;
        // The position c is carried over from table to table and never reset, which works because
        // the columns are grouped in table order.
        for (; c < s.columns.size() && s.columns[c].table == table; ++c)
            req << QStringLiteral("column %1.%2").arg(table, s.columns[c].column);
        for (const auto &ix : s.indexes)
            if (ix.second == table)
                req << QStringLiteral("index ") + ix.first;
        for (const TriggerDef &tr : s.triggers)
            if (tr.table == table)
                req << QStringLiteral("trigger ") + tr.name;
    }
    for (const QString &p : s.procedures)
        req << QStringLiteral("procedure ") + p;
    return req;
}

std::vector<IndexDef> requiredIndexes()
{
    const SchemaObjects s = readSchema();
    std::vector<IndexDef> out;
    for (int i = 0; i < s.indexes.size(); ++i)
        out.push_back({s.indexes[i].first, s.indexes[i].second, s.indexStatements[i]});
    return out;
}

std::vector<TriggerDef> requiredTriggers()
{
    return readSchema().triggers;
}

// These rows do not come from the scripts, which is why createDatabase and upgradeDatabase insert
// them in a step of their own.
std::vector<RightsRow> requiredRightsRows()
{
    return veskRightsRows();
}

// Draws from the operating system's random source. The alphabet has 57 characters, so the 12 used
// by createDatabase give about 70 bits; a length of zero or less gives an empty password.
QString generatePassword(int length)
{
    // No look-alike characters (0/O, 1/l/I), so the password can be read off a screen.
    static const QString alphabet =
        QStringLiteral("abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString pwd;
    auto *rng = QRandomGenerator::system();
    for (int i = 0; i < length; ++i)
        pwd += alphabet[int(rng->bounded(quint32(alphabet.size())))];
    return pwd;
}

namespace {

// An empty user means SYSDBA. Wire encryption and server character set are set only when the login
// gives them; otherwise the defaults of ConnectionConfig stay in force.
dbaccess::ConnectionConfig configFor(const QString &path, const Login &login)
{
    dbaccess::ConnectionConfig cfg;
    cfg.name = QStringLiteral("initdb");
    cfg.database = path;
    cfg.userName = login.user.isEmpty() ? QStringLiteral("SYSDBA") : login.user;
    cfg.password = login.password;
    cfg.roleName = login.role;
    cfg.connectTimeout = login.connectTimeout;
    if (!login.wireCrypt.isEmpty())
        cfg.wireCrypt = login.wireCrypt;
    if (!login.serverCharSet.isEmpty())
        cfg.serverCharSet = login.serverCharSet;
    return cfg;
}

void writeSecretFile(const QString &fileName, const QString &text)
{
    const QByteArray name = QFile::encodeName(fileName);
    // O_TRUNC removes a longer earlier text, which would otherwise show behind the new one. The
    // mode given here applies only when the file is created.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        throw DbError(QStringLiteral("Cannot write %1").arg(fileName));
    ::fchmod(fd, 0600); // an existing file keeps its mode otherwise
    const QByteArray data = text.toUtf8() + '\n';
    // A write of fewer bytes than asked counts as a failure. The result is kept in a variable so
    // that the file is closed before the exception leaves the function.
    const bool ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    ::close(fd);
    if (!ok)
        throw DbError(QStringLiteral("Cannot write %1").arg(fileName));
}

// The user-defined triggers the database has, by name.
QSet<QString> presentTriggers(dbaccess::Connection &con)
{
    QSet<QString> out;
    // System tables pad names with spaces, hence trim(). The system flag may be null, which
    // coalesce turns into 0, so such a row counts as user-defined.
    dbaccess::Query q(con, QStringLiteral(
        "select trim(RDB$TRIGGER_NAME) from RDB$TRIGGERS where coalesce(RDB$SYSTEM_FLAG, 0) = 0"));
    q.open();
    while (q.next())
        out.insert(q.value(0).toString().toUpper());
    return out;
}

// Creates the event triggers the database lacks, inside the caller's transaction.
QStringList addMissingTriggers(dbaccess::Connection &con)
{
    // Compares by name alone: a trigger that exists under the name is left as it is, whatever its
    // body.
    const QSet<QString> present = presentTriggers(con);
    QStringList added;
    for (const TriggerDef &tr : requiredTriggers()) {
        if (present.contains(tr.name))
            continue;
        try {
            con.execute(tr.statement);
        } catch (const DbError &e) {
            // Thrown again to add the statement to the message; the SQL state and code are carried
            // over so that a caller can still tell errors apart.
            throw DbError(QStringLiteral("%1\nin statement:\n%2").arg(e.text(), tr.statement), e.sqlState(),
                          e.sqlCode());
        }
        added << QStringLiteral("added trigger %1 on %2").arg(tr.name, tr.table);
    }
    return added;
}

// The rights names of the VESK rows the database has.
QSet<QString> presentRightsRows(dbaccess::Connection &con)
{
    // Unlike the names of database objects, these are kept in the case they are stored in, so a
    // row that differs only in case counts as lacking.
    QSet<QString> out;
    dbaccess::Query q(con, QStringLiteral(
        "select NAZIV_FORME_PROGRAM from TROLE_NAZIV_FORME where SOFTVER = :softver"));
    q.setParam(QStringLiteral("softver"), kVeskSoftver);
    q.open();
    while (q.next())
        out.insert(q.value(0).toString().trimmed());
    return out;
}

// Adds the rights rows the screens need and the database lacks, each with the next free ID (the
// table is shared with other software); returns a line per row added.
QStringList addMissingRightsRows(dbaccess::Connection &con)
{
    const QSet<QString> present = presentRightsRows(con);
    QStringList added;
    int id = 0;
    {
        // Read once and then counted on in memory: with a highest ID of 40 the new rows get 41, 42
        // and so on, and an empty table starts at 1. The maximum runs over the whole table, not
        // just over the rows of this software, since the IDs are shared.
        dbaccess::Query q(con, QStringLiteral("select coalesce(max(ID), 0) from TROLE_NAZIV_FORME"));
        q.open();
        id = q.next() ? q.value(0).toInt() : 0;
    }
    for (const RightsRow &row : requiredRightsRows()) {
        if (present.contains(row.program))
            continue;
        // Raised only for a row that is really inserted, so rows already present leave no gaps.
        ++id;
        dbaccess::Query q(con, QStringLiteral(
            "insert into TROLE_NAZIV_FORME (ID, SOFTVER, NAZIV_FORME_MENI, NAZIV_FORME_PROGRAM) "
            "values (:id, :softver, :meni, :program)"));
        q.setParam(QStringLiteral("id"), id);
        q.setParam(QStringLiteral("softver"), kVeskSoftver);
        q.setParam(QStringLiteral("meni"), row.caption);
        q.setParam(QStringLiteral("program"), row.program);
        q.exec();
        added << QStringLiteral("added rights row %1 (screen \"%2\", ID %3)").arg(row.program, row.caption).arg(id);
    }
    return added;
}

// Decides whether file checks and file removal make sense for a path. "server:/data/a.fdb" has its
// colon at position 6 and goes to a server; "C:\a.fdb" has it at position 1 with more text behind,
// so it is local, as is "/data/a.fdb" without a colon.
bool isLocalPath(const QString &path)
{
    // host:path and host/port:path go to a server; a plain path is a local file.
    const int colon = path.indexOf(':');
    return colon < 0 || (colon == 1 && path.size() > 2); // drive letter
}

} // namespace

// Refuses a local file that already exists, and on failure removes the local files it made and
// passes the error on. adminPassword may be null and is set only for a demo database. On a server
// path no password file is written, so the caller then gets the password through this pointer
// alone.
void createDatabase(const QString &path, bool demo, QString *adminPassword, const Login &login)
{
    if (path.isEmpty())
        throw DbError(QStringLiteral("No database path given"));
    const bool local = isLocalPath(path);
    if (local && QFileInfo::exists(path))
        throw DbError(QStringLiteral("The database file already exists: %1").arg(path));

    // Read every script before creating anything, so a broken build fails cleanly. The screens'
    // rights rows go in after the schema, before the demo data (which grants its role every one).
    QStringList statements;
    // Kept apart from the schema statements so that the rights rows can be inserted between the
    // two.
    QStringList demoStatements;
    for (const QString &file : schemaFiles(demo))
        (file == QLatin1String("demo.sql") ? demoStatements : statements) << splitStatements(schemaText(file));

    dbaccess::Connection con;
    // Stands outside the try block: if the creation itself fails, the cleanup below does not run
    // and no file is deleted.
    con.createDatabase(configFor(path, login));
    try {
        auto run = [&con](const QStringList &list) {
            for (const QString &st : list) {
                try {
                    con.execute(st);
                } catch (const DbError &e) {
                    // Adds the failing statement, cut to 400 characters so that a long procedure
                    // does not bury the server's message.
                    throw DbError(QStringLiteral("%1\nin statement:\n%2").arg(e.text(), st.left(400)),
                                  e.sqlState(), e.sqlCode());
                }
            }
        };
        run(statements);
        {
            // Committed before the demo data runs, as the demo script reads these rows.
            dbaccess::Transaction t(con);
            addMissingRightsRows(con);
            t.commit();
        }
        run(demoStatements);
        // The history starts with the database as made: its triggers come after the demo data.
        addHistoryTriggers(con);
        if (demo) {
            // Made anew for each demo database instead of standing in the script.
            const QString pwd = generatePassword(12);
            dbaccess::Query q(con, QStringLiteral(
                "update TBLRADNICI set LOZINKA = :lozinka where KORISNICKO_IME = 'admin'"));
            q.setParam(QStringLiteral("lozinka"), pwd);
            q.exec();
            if (local)
                writeSecretFile(path + QStringLiteral(".admin"), pwd);
            if (adminPassword)
                *adminPassword = pwd;
        }
        // Inside the try block, so a failure while disconnecting also leads to the cleanup.
        con.disconnect();
    } catch (...) {
        // Leave no half-built database behind: a second run must be able to start afresh.
        try {
            // The connection is closed before its file is removed. An error here is swallowed so
            // that the closing throw still passes on the first one, which tells what went wrong.
            con.disconnect();
        } catch (...) {
        }
        // The path was found free at the start, so the database file removed here is the one this
        // call created.
        if (local) {
            QFile::remove(path);
            QFile::remove(path + QStringLiteral(".admin"));
        }
        throw;
    }
}

namespace {

// How the system tables describe a column type, in the words of a create table statement.
QString databaseType(int fieldType, int subType, int precision, int scale, int length)
{
    // The system tables keep the scale as zero or a negative number: numeric(15,2) is stored with
    // scale -2, which gives 2 digits here.
    const int digits = -scale;
    // Some columns carry no stored precision and arrive with 0; the default of the storage type
    // then stands in. A 32-bit column with scale -2, precision 0 and sub-type 0 reads as
    // numeric(9,2).
    auto exact = [&](int defaultPrecision) {
        return QStringLiteral("%1(%2,%3)")
            .arg(subType == 2 ? QStringLiteral("decimal") : QStringLiteral("numeric"))
            .arg(precision > 0 ? precision : defaultPrecision)
            .arg(digits);
    };
    // The cases are the type codes of RDB$FIELD_TYPE. A code not listed gives a text such as "type
    // 99", which matches no type in the scripts and so shows up in the check's report.
    switch (fieldType) {
    case 7:
        // The sub-type is tested as well as the scale because numeric(4,0) has scale 0 and would
        // otherwise read as a plain smallint. The two cases below follow the same rule with their
        // own default precision.
        return subType == 1 || subType == 2 || scale < 0 ? exact(4) : QStringLiteral("smallint");
    case 8:
        return subType == 1 || subType == 2 || scale < 0 ? exact(9) : QStringLiteral("integer");
    case 16:
        return subType == 1 || subType == 2 || scale < 0 ? exact(18) : QStringLiteral("bigint");
    case 10:
        return QStringLiteral("float");
    case 27:
        // A dialect 1 numeric is kept as a double with a scale.
        return scale < 0 ? exact(15) : QStringLiteral("double precision");
    case 12:
        return QStringLiteral("date");
    case 13:
        return QStringLiteral("time");
    case 35:
        return QStringLiteral("timestamp");
    case 14:
        return QStringLiteral("char(%1)").arg(length);
    case 37:
        return QStringLiteral("varchar(%1)").arg(length);
    case 40:
        return QStringLiteral("cstring(%1)").arg(length);
    case 23:
        return QStringLiteral("boolean");
    case 261:
        return subType == 1 ? QStringLiteral("blob sub_type text")
                            : subType == 0 ? QStringLiteral("blob sub_type binary")
                                           : QStringLiteral("blob sub_type %1").arg(subType);
    default:
        return QStringLiteral("type %1").arg(fieldType);
    }
}

// Whether the login may do what the statement needs: the server checks the rights when it prepares
// a statement, so nothing is run. False only for a refused right; other failures count as allowed
// (the structure check names what is missing).
bool allowed(dbaccess::Connection &con, const QString &sql)
{
    try {
        dbaccess::Query q(con, sql);
        q.prepare();
        return true;
    } catch (const DbError &e) {
        return !(e.text().contains(QLatin1String("no permission"), Qt::CaseInsensitive)
                 || e.sqlState() == QLatin1String("28000") || e.sqlState() == QLatin1String("42000"));
    }
}

// The rights a workstation needs that the login lacks, on the objects the database has.
QStringList missingRights(dbaccess::Connection &con, const SchemaObjects &schema,
                          const QSet<QString> &present)
{
    // Tries one statement per right and object. Objects the database lacks are passed over, as
    // checkDatabase already names them and a failed probe would say nothing about rights.
    QStringList out;
    for (const QString &t : schema.tables) {
        if (!present.contains(QStringLiteral("table ") + t))
            continue;
        // The insert and update probes need the name of a real column; the first one in the script
        // serves.
        QString column;
        for (const ColumnDef &c : schema.columns)
            if (c.table == t) {
                column = c.column;
                break;
            }
        QStringList lacks;
        if (!allowed(con, QStringLiteral("select first 1 %2 from %1").arg(t, column)))
            lacks << QStringLiteral("select");
        // The null is never stored, as the statement is only prepared, so it does not matter
        // whether the column allows nulls.
        if (!allowed(con, QStringLiteral("insert into %1 (%2) values (null)").arg(t, column)))
            lacks << QStringLiteral("insert");
        if (!allowed(con, QStringLiteral("update %1 set %2 = null where 1 = 0").arg(t, column)))
            lacks << QStringLiteral("update");
        if (!allowed(con, QStringLiteral("delete from %1 where 1 = 0").arg(t)))
            lacks << QStringLiteral("delete");
        if (!lacks.isEmpty())
            out << QStringLiteral("no right: %1 on table %2").arg(lacks.join(QStringLiteral(", ")), t);
    }
    for (const QString &p : schema.procedures) {
        if (!present.contains(QStringLiteral("procedure ") + p))
            continue;
        // The call must have as many placeholders as the procedure has inputs, or preparing it
        // could fail for a reason other than rights. Three inputs give "(?, ?, ?)" and none gives
        // no parentheses. The number is read from the database, whose procedure may differ from
        // the script's.
        int inputs = 0;
        {
            dbaccess::Query q(con, QStringLiteral(
                "select count(*) from RDB$PROCEDURE_PARAMETERS "
                "where RDB$PROCEDURE_NAME = :p and RDB$PARAMETER_TYPE = 0"));
            q.setParam(QStringLiteral("p"), p);
            q.open();
            inputs = q.next() ? q.value(0).toInt() : 0;
        }
        QStringList marks;
        for (int i = 0; i < inputs; ++i)
            marks << QStringLiteral("?");
        const QString args = inputs > 0 ? '(' + marks.join(QStringLiteral(", ")) + ')' : QString();
        if (!allowed(con, QStringLiteral("execute procedure %1%2").arg(p, args)))
            out << QStringLiteral("no right: execute on procedure %1").arg(p);
    }
    // Read here because the caller's set of present objects holds no sequences.
    QSet<QString> sequences;
    {
        dbaccess::Query q(con, QStringLiteral("select trim(RDB$GENERATOR_NAME) from RDB$GENERATORS "
                                              "where coalesce(RDB$SYSTEM_FLAG, 0) = 0"));
        q.open();
        while (q.next())
            sequences.insert(q.value(0).toString().toUpper());
    }
    for (const QString &g : schema.sequences) {
        if (!sequences.contains(g.toUpper()))
            continue;
        // Preparing this does not advance the sequence. RDB$DATABASE is the system table with
        // exactly one row.
        if (!allowed(con, QStringLiteral("select next value for %1 from RDB$DATABASE").arg(g)))
            out << QStringLiteral("no right: usage on sequence %1").arg(g);
    }
    return out;
}

} // namespace

// Builds a set of what the database has, in the same wording as requiredObjects, and reports what
// is required but not in it. The result is a list of problems and not an exception; an empty list
// means that nothing was found. Exceptions are left for a file that does not exist and for a
// failing connection or query.
QStringList checkDatabase(const QString &path, const Login &login)
{
    const SchemaObjects schema = readSchema();
    const QStringList required = requiredObjects();
    if (isLocalPath(path) && !QFileInfo::exists(path))
        throw DbError(QStringLiteral("The database file does not exist: %1").arg(path));

    dbaccess::Connection con;
    con.connect(configFor(path, login));
    QSet<QString> present;
    QHash<QString, ColumnDef> columns; // "T.C" -> as the database has it
    {
        // The column's own not-null flag, or its domain's; the type is always the domain's.
        dbaccess::Query q(con, QStringLiteral(
            "select trim(rf.RDB$RELATION_NAME), trim(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, "
            "coalesce(f.RDB$FIELD_SUB_TYPE, 0), coalesce(f.RDB$FIELD_PRECISION, 0), "
            "coalesce(f.RDB$FIELD_SCALE, 0), coalesce(f.RDB$CHARACTER_LENGTH, f.RDB$FIELD_LENGTH, 0), "
            "coalesce(rf.RDB$NULL_FLAG, 0) + coalesce(f.RDB$NULL_FLAG, 0) "
            "from RDB$RELATION_FIELDS rf "
            "join RDB$RELATIONS r on r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME "
            "join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
            "where coalesce(r.RDB$SYSTEM_FLAG, 0) = 0"));
        q.open();
        while (q.next()) {
            ColumnDef def;
            def.table = q.value(0).toString().toUpper();
            def.column = q.value(1).toString().toUpper();
            def.type = databaseType(q.value(2).toInt(), q.value(3).toInt(), q.value(4).toInt(),
                                    q.value(5).toInt(), q.value(6).toInt());
            // The two flags are added, so the column is not null when either it or its domain says
            // so.
            def.notNull = q.value(7).toInt() != 0;
            present.insert(QStringLiteral("table ") + def.table);
            // The same "TABLE.COLUMN" form as in requiredObjects and in the wanted table below;
            // the lookups rely on it.
            const QString key = def.table + '.' + def.column;
            present.insert(QStringLiteral("column ") + key);
            columns.insert(key, def);
        }
    }
    {
        // A primary key's columns hold no nulls whether or not they say so themselves.
        dbaccess::Query q(con, QStringLiteral(
            "select trim(rc.RDB$RELATION_NAME), trim(s.RDB$FIELD_NAME) from RDB$RELATION_CONSTRAINTS rc "
            "join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = rc.RDB$INDEX_NAME "
            "where rc.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"));
        q.open();
        while (q.next()) {
            // Looked up with find() because operator[] would add a blank column for a key that was
            // not read above.
            auto it = columns.find(q.value(0).toString().toUpper() + '.' + q.value(1).toString().toUpper());
            if (it != columns.end())
                it->notNull = true;
        }
    }
    {
        dbaccess::Query q(con, QStringLiteral(
            "select trim(RDB$INDEX_NAME) from RDB$INDICES where coalesce(RDB$SYSTEM_FLAG, 0) = 0"));
        q.open();
        while (q.next())
            present.insert(QStringLiteral("index ") + q.value(0).toString().toUpper());
    }
    {
        dbaccess::Query q(con, QStringLiteral(
            "select trim(RDB$PROCEDURE_NAME) from RDB$PROCEDURES where coalesce(RDB$SYSTEM_FLAG, 0) = 0"));
        q.open();
        while (q.next())
            present.insert(QStringLiteral("procedure ") + q.value(0).toString().toUpper());
    }
    for (const QString &name : presentTriggers(con))
        present.insert(QStringLiteral("trigger ") + name);
    // Each screen whose rights row is missing: it cannot be opened or granted.
    QStringList rightsRows;
    // Tested first so that a database without this table gets the ordinary "table" line instead of
    // a failing query. The triggers, rights rows, history and rights are all read before the
    // connection is closed; the comparison after that works in memory.
    if (present.contains(QStringLiteral("column TROLE_NAZIV_FORME.NAZIV_FORME_PROGRAM"))
        && present.contains(QStringLiteral("column TROLE_NAZIV_FORME.SOFTVER"))) {
        try {
            const QSet<QString> have = presentRightsRows(con);
            for (const RightsRow &row : requiredRightsRows())
                if (!have.contains(row.program))
                    rightsRows << QStringLiteral("rights row %1 (screen \"%2\")").arg(row.program, row.caption);
        } catch (const DbError &) {
            // Not readable with this login: the rights check below names that.
        }
    }
    const QStringList history = checkHistory(con);
    const QStringList rights = missingRights(con, schema, present);
    con.disconnect();

    QHash<QString, ColumnDef> wanted;
    for (const ColumnDef &c : schema.columns)
        wanted.insert(c.table + '.' + c.column, c);

    QStringList problems;
    QSet<QString> missingTables;
    for (const QString &r : required) {
        if (present.contains(r)) {
            if (r.startsWith(QStringLiteral("column "))) {
                // Drops the seven characters of "column ". The name is both required and present
                // at this point, so both lookups find a real entry.
                const QString key = r.mid(7);
                const ColumnDef &need = wanted[key];
                const ColumnDef &have = columns[key];
                if (!sameDefinition(need, have))
                    problems << QStringLiteral("%1 differs: %2 in the database, %3 in the schema")
                                    .arg(r, have.definition(), need.definition());
            }
            continue;
        }
        if (r.startsWith(QStringLiteral("column "))) {
            // A missing table is named once, not once per column.
            const QString table = r.mid(7).section('.', 0, 0);
            if (missingTables.contains(table))
                continue;
        } else if (r.startsWith(QStringLiteral("table "))) {
            // Remembered for the columns, indexes and triggers that follow; the table itself is
            // still reported below.
            missingTables.insert(r.mid(6));
        } else if (r.startsWith(QStringLiteral("index "))) {
            // A missing table's indexes went with it.
            const QString name = r.mid(6);
            bool ofMissing = false;
            for (const auto &ix : schema.indexes)
                if (ix.first == name && missingTables.contains(ix.second))
                    ofMissing = true;
            if (ofMissing)
                continue;
        } else if (r.startsWith(QStringLiteral("trigger "))) {
            // So did its triggers.
            const QString name = r.mid(8);
            bool ofMissing = false;
            for (const TriggerDef &tr : schema.triggers)
                if (tr.name == name && missingTables.contains(tr.table))
                    ofMissing = true;
            if (ofMissing)
                continue;
        }
        problems << r;
    }
    // Structure comes first, then rights rows, history and the login's rights, so the causes stand
    // before what may follow from them.
    return problems + rightsRows + history + rights;
}

// Only adds: history objects, indexes, event triggers, rights rows and history triggers. A column
// that differs is left alone, and a table other than the history's own that is missing stops the
// upgrade before anything is written. What exists is passed over, so a second run on an upgraded
// database repeats none of these steps.
QStringList upgradeDatabase(const QString &path, const Login &login)
{
    if (isLocalPath(path) && !QFileInfo::exists(path))
        throw DbError(QStringLiteral("The database file does not exist: %1").arg(path));
    // Read before connecting, so an unreadable script stops the upgrade before the database is
    // touched.
    const SchemaObjects schema = readSchema();
    dbaccess::Connection con;
    con.connect(configFor(path, login));
    QSet<QString> tables;
    QSet<QString> indexes;
    {
        dbaccess::Query q(con, QStringLiteral(
            "select trim(RDB$RELATION_NAME) from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG, 0) = 0"));
        q.open();
        while (q.next())
            tables.insert(q.value(0).toString().toUpper());
    }
    {
        dbaccess::Query q(con, QStringLiteral(
            "select trim(RDB$INDEX_NAME) from RDB$INDICES where coalesce(RDB$SYSTEM_FLAG, 0) = 0"));
        q.open();
        while (q.next())
            indexes.insert(q.value(0).toString().toUpper());
    }
    QStringList missing;
    // Collects every missing table before giving up, so that one run names them all.
    for (const QString &t : schema.tables)
        if (!tables.contains(t) && t != history::kTable) // the history's own table is added here
            missing << t;
    if (!missing.isEmpty()) {
        con.disconnect();
        throw DbError(QStringLiteral("Cannot upgrade %1: it lacks the table(s) %2 that Vesk needs (nothing was "
                                     "changed; vesk-initdb --check names everything it lacks)")
                          .arg(path, missing.join(QStringLiteral(", "))));
    }
    // The history's table comes first, so that the index step below makes its indexes too; each of
    // its objects commits on its own and a second run adds what a failed one left out.
    QStringList done = addHistoryObjects(con);
    {
        // All or nothing: a statement that fails leaves the database as it was.
        dbaccess::Transaction transaction(con);
        for (const IndexDef &ix : requiredIndexes()) {
            // Compared by name with the list read at the start. The indexes of a history table
            // added just now are not in that list, so they are created here.
            if (indexes.contains(ix.name))
                continue;
            try {
                con.execute(ix.statement);
            } catch (const DbError &e) {
                throw DbError(QStringLiteral("%1\nin statement:\n%2").arg(e.text(), ix.statement), e.sqlState(),
                              e.sqlCode());
            }
            done << QStringLiteral("added index %1 on %2").arg(ix.name, ix.table);
        }
        // Both work inside the transaction opened above and commit nothing themselves; if either
        // throws, the commit below is never reached.
        done << addMissingTriggers(con);
        done << addMissingRightsRows(con);
        transaction.commit();
    }
    // Last, so that the upgrade's own rows above are not taken for a user's changes.
    done << addHistoryTriggers(con);
    con.disconnect();
    return done;
}

QStringList requiredSequences()
{
    return readSchema().sequences;
}

// Does what the server does with an unquoted name: "vesk_user" becomes VESK_USER. A name with a
// space or another special character, such as "my role", keeps its case, as it can only have been
// made with quotes. The result serves both for the lookup in the system tables and inside quotes
// in the grants.
QString grantName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    return plain.match(name).hasMatch() ? name.toUpper() : name;
}

namespace {

// Doubles the quotes inside a name, so a"b is written "a""b" and stays a single identifier
// whatever it contains.
QString quoted(const QString &identifier)
{
    QString q = identifier;
    q.replace('"', QStringLiteral("\"\""));
    return '"' + q + '"';
}

} // namespace

// Only builds the statements, one per table, procedure and sequence in the scripts, the same
// objects that missingRights probes. Quoting makes the names case-sensitive, which works because
// readSchema has upper-cased them as the server stores them. The grantee may already have gone
// through grantName; a second pass changes nothing.
QStringList workstationGrants(const QString &grantee, bool role)
{
    const SchemaObjects s = readSchema();
    const QString to = (role ? QStringLiteral(" to role ") : QStringLiteral(" to user "))
        + quoted(grantName(grantee));
    QStringList out;
    for (const QString &t : s.tables)
        out << QStringLiteral("grant select, insert, update, delete on table %1%2").arg(quoted(t), to);
    for (const QString &p : s.procedures)
        out << QStringLiteral("grant execute on procedure %1%2").arg(quoted(p), to);
    for (const QString &g : s.sequences)
        out << QStringLiteral("grant usage on sequence %1%2").arg(quoted(g), to);
    return out;
}

// Finds out whether the name is a role or a user, then runs the grants in one transaction, so a
// refused grant leaves none of them behind. The first line returned sums up what was granted, and
// a note may follow.
QStringList grantWorkstationRights(const QString &path, const QString &grantee, const Login &login)
{
    if (grantee.trimmed().isEmpty())
        throw DbError(QStringLiteral("No user or role to grant to"));
    if (isLocalPath(path) && !QFileInfo::exists(path))
        throw DbError(QStringLiteral("The database file does not exist: %1").arg(path));
    const QString name = grantName(grantee);
    dbaccess::Connection con;
    con.connect(configFor(path, login));
    QStringList notes;
    bool role = false;
    {
        // Looked up as a role first: if a role and a user share the name, the role gets the
        // rights.
        dbaccess::Query q(con, QStringLiteral("select count(*) from RDB$ROLES where RDB$ROLE_NAME = :n"));
        q.setParam(QStringLiteral("n"), name);
        q.open();
        role = q.next() && q.value(0).toInt() > 0;
    }
    if (!role) {
        // Only an administrator sees the server's users; for anyone else the check is left out.
        try {
            dbaccess::Query q(con,
                QStringLiteral("select count(*) from SEC$USERS where SEC$USER_NAME = :n"));
            q.setParam(QStringLiteral("n"), name);
            q.open();
            // Only a note: the grants still run, since the server accepts a user that does not
            // exist yet.
            if (q.next() && q.value(0).toInt() == 0)
                notes << QStringLiteral("%1 is neither a role of this database nor a user of this server "
                                        "yet: the rights take effect once the user is created")
                             .arg(name);
        } catch (const DbError &) {
        }
    }
    {
        dbaccess::Transaction transaction(con);
        for (const QString &st : workstationGrants(name, role)) {
            try {
                con.execute(st);
            } catch (const DbError &e) {
                throw DbError(QStringLiteral("%1\nin statement:\n%2").arg(e.text(), st), e.sqlState(),
                    e.sqlCode());
            }
        }
        transaction.commit();
    }
    con.disconnect();
    // Placed before any note gathered above. The counts come from the scripts and match the
    // grants, because each object gets exactly one.
    notes.prepend(QStringLiteral("Granted to %1 %2: select, insert, update, delete on %3 tables, "
                                 "execute on %4 procedures, usage on %5 sequences")
                      .arg(role ? QStringLiteral("role") : QStringLiteral("user"), name)
                      .arg(readSchema().tables.size())
                      .arg(readSchema().procedures.size())
                      .arg(readSchema().sequences.size()));
    return notes;
}

} // namespace initdb
