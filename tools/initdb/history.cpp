/*
 * Builds database triggers that write inserts, updates and deletes on the audited tables into
 * VESK_ISTORIJA, and compares or creates them in a live database. triggerFor generates a trigger's
 * text from the table's current columns and primary key, and the same text serves for creating the
 * trigger and for telling whether the stored one is out of date. The fixed objects come from the
 * statements of history.sql and are matched by kind and name. The generated triggers use
 * VESK_ISTORIJA and its sequence, so both must exist before addHistoryTriggers runs; checkHistory
 * only reports and changes nothing.
 */
#include "history.h"

#include "HistoryRules.h"
#include "initdb.h"

#include <QRegularExpression>
#include <QSet>

namespace initdb {

using dbaccess::DbError;

namespace {

const QString kSequence = QStringLiteral("GEN_VESK_ISTORIJA_ID");
// After any other trigger of the table, so the history holds the values as finally written.
const int kPosition = 32000;
// Values longer than the history's columns keep their beginning.
const int kValueLength = 1000;

// A quoted name is matched exactly, case included, so callers must pass it as the catalogue stores
// it. An inner quote is doubled: A"B becomes "A""B".
QString quoted(const QString &identifier)
{
    QString q = identifier;
    q.replace('"', QStringLiteral("\"\""));
    return '"' + q + '"';
}

// Doubles apostrophes so that the text stays one SQL string: O'K becomes 'O''K'.
QString literal(const QString &text)
{
    QString q = text;
    q.replace('\'', QStringLiteral("''"));
    return '\'' + q + '\'';
}

struct Column
{
    QString name;
    int type = 0;   // RDB$FIELD_TYPE
    int length = 0; // characters, for texts
};

// Computed columns are left out. The order by field position matters: the trigger text is built in
// this order and later compared as text, so an unstable order would make unchanged triggers look
// different.
std::vector<Column> columnsOf(dbaccess::Connection &con, const QString &table)
{
    dbaccess::Query q(con, QStringLiteral(
        "select trim(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, coalesce(f.RDB$CHARACTER_LENGTH, 0) "
        "from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
        "where rf.RDB$RELATION_NAME = :t and f.RDB$COMPUTED_BLR is null order by rf.RDB$FIELD_POSITION"));
    q.setParam(QStringLiteral("t"), table);
    q.open();
    std::vector<Column> out;
    while (q.next())
        out.push_back({q.value(0).toString(), q.value(1).toInt(), q.value(2).toInt()});
    return out;
}

// Names come back trimmed and in upper case, so a lookup in the set must use upper case too.
QSet<QString> namesIn(dbaccess::Connection &con, const QString &sql)
{
    QSet<QString> out;
    dbaccess::Query q(con, sql);
    q.open();
    while (q.next())
        out.insert(q.value(0).toString().trimmed().toUpper());
    return out;
}

// A null system flag counts as a user object. RDB$RELATIONS lists views beside tables, so the set
// holds the names of both.
QSet<QString> userTables(dbaccess::Connection &con)
{
    return namesIn(con, QStringLiteral(
        "select RDB$RELATION_NAME from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG, 0) = 0"));
}

// A column's value as the history keeps it: text as it is (its beginning when longer than the
// history's column), numbers and times as the engine writes them; of a blob or a password only that
// it has one.
QString valueOf(const QString &row, const Column &c)
{
    const QString ref = row + '.' + quoted(c.name);
    // Null stays null here, so the history still tells an empty field from a filled one without
    // showing its content.
    if (c.type == 261 || c.name.compare(QLatin1String("LOZINKA"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("iif(%1 is null, null, '***')").arg(ref);
    // A varchar(2000) column gives substring(new."X" from 1 for 1000); one of exactly 1000
    // characters falls through and is used whole.
    if ((c.type == 14 || c.type == 37) && c.length > kValueLength)
        return QStringLiteral("substring(%1 from 1 for %2)").arg(ref).arg(kValueLength);
    return ref;
}

// Builds the SQL expression for the row's key, with the parts of a compound key joined by a slash:
// values 12 and 3 are kept as 12/3. The cut to 100 fits the trigger's variable k. The key list
// must not be empty, which triggerFor checks first.
QString keyOf(const QString &row, const QStringList &key)
{
    QStringList parts;
    for (const QString &k : key)
        parts << QStringLiteral("trim(cast(%1.%2 as varchar(100)))").arg(row, quoted(k));
    return QStringLiteral("substring(%1 from 1 for 100)").arg(parts.join(QStringLiteral(" || '/' || ")));
}

// For a table without a primary key the result has a name but an empty body and statement; callers
// must test the body before using the statement. The body is kept apart from the header because it
// is what gets compared with RDB$TRIGGER_SOURCE. Any change to the generated text, even inside its
// spacing, makes existing triggers count as different and be remade.
HistoryTrigger triggerFor(dbaccess::Connection &con, const QString &table)
{
    HistoryTrigger t;
    t.table = table;
    t.name = historyTriggerName(table);
    const QStringList key = history::primaryKey(con, table);
    if (key.isEmpty())
        return t;
    // The key is read from the old row on delete, where the new one is all nulls, and from the new
    // row otherwise, so an update that changes the key is filed under the new key. User and
    // workstation come from session variables when set, else from what the engine knows of the
    // connection.
    QString body;
    body += QStringLiteral(
        "as\n"
        "declare variable a char(1);\n"
        "declare variable k varchar(100);\n"
        "declare variable r integer;\n"
        "declare variable u varchar(63);\n"
        "declare variable s varchar(63);\n"
        "begin\n"
        "  a = iif(inserting, 'I', iif(updating, 'U', 'D'));\n"
        "  k = iif(deleting, %1, %2);\n"
        "  r = rdb$get_context('USER_SESSION', 'VESK_RADNIK');\n"
        "  u = substring(coalesce(rdb$get_context('USER_SESSION', 'VESK_KORISNIK'), current_user) from 1 for 63);\n"
        "  s = substring(coalesce(rdb$get_context('USER_SESSION', 'VESK_RADNA_STANICA'), "
        "rdb$get_context('SYSTEM', 'CLIENT_HOST'), rdb$get_context('SYSTEM', 'CLIENT_ADDRESS')) from 1 for 63);\n")
                .arg(keyOf(QStringLiteral("old"), key), keyOf(QStringLiteral("new"), key));
    // A new row is kept as one row of the history, its values as "FIELD=value; ..." (the row itself
    // holds them too): a scan writes one row of history, not one per field. An update keeps each field
    // that changed, a delete each value the row had (on delete the new row is all nulls).
    const std::vector<Column> columns = columnsOf(con, table);
    // Joining a null with || would make the whole text null, so a null field adds an empty string
    // instead. A row with ID 7 and a null DATUM gives "ID=7; ".
    QStringList parts;
    for (const Column &c : columns)
        parts << QStringLiteral("iif(new.%1 is null, '', '%2=' || %3 || '; ')")
                     .arg(quoted(c.name), c.name, valueOf(QStringLiteral("new"), c));
    // The first arg call fills %1 to %4 in one pass, and the length then takes the remaining %5.
    // The joined text is cut as a whole, so in a wide row the later fields may be missing from it.
    body += QStringLiteral(
        "  if (inserting) then\n"
        "    insert into VESK_ISTORIJA (ID, VREME, SIFRA_RADNIKA, KORISNIK, RADNA_STANICA, TRANSAKCIJA, "
        "TABELA, KLJUC, AKCIJA, POLJE, STARA_VREDNOST, NOVA_VREDNOST)\n"
        "    values (next value for %1, current_timestamp, :r, :u, :s, current_transaction, %2, :k, :a, "
        "'%3', null, substring(%4 from 1 for %5));\n"
        "  else\n"
        "  begin\n")
                .arg(kSequence, literal(table), history::kAllFields, parts.join(QStringLiteral("\n      || ")))
                .arg(kValueLength);
    // "is distinct from" also sees a change to or from null, which <> would miss. The test uses
    // the full columns while the stored values are shortened or masked, so a changed password
    // gives a row with '***' on both sides.
    for (const Column &c : columns) {
        body += QStringLiteral(
            "    if (new.%1 is distinct from old.%1) then\n"
            "      insert into VESK_ISTORIJA (ID, VREME, SIFRA_RADNIKA, KORISNIK, RADNA_STANICA, TRANSAKCIJA, "
            "TABELA, KLJUC, AKCIJA, POLJE, STARA_VREDNOST, NOVA_VREDNOST)\n"
            "      values (next value for %2, current_timestamp, :r, :u, :s, current_transaction, %3, :k, :a, "
            "%4, %5, %6);\n")
                    .arg(quoted(c.name), kSequence, literal(table), literal(c.name),
                         valueOf(QStringLiteral("old"), c), valueOf(QStringLiteral("new"), c));
    }
    body += QStringLiteral("  end\n");
    body += QStringLiteral("end");
    t.body = body;
    // The body is appended after the arg calls, so they do not search it for place markers.
    // "active" also switches an inactive trigger back on when the statement is run again.
    t.statement = QStringLiteral("create or alter trigger %1 for %2 active after insert or update or delete "
                                 "position %3\n")
                      .arg(quoted(t.name), quoted(table))
                      .arg(kPosition)
        + body;
    return t;
}

struct PresentTrigger
{
    QString source;
    bool inactive = false;
};

// Keyed by upper-case name, the form historyTriggerName gives.
QHash<QString, PresentTrigger> presentTriggers(dbaccess::Connection &con)
{
    QHash<QString, PresentTrigger> out;
    dbaccess::Query q(con, QStringLiteral(
        "select trim(RDB$TRIGGER_NAME), RDB$TRIGGER_SOURCE, coalesce(RDB$TRIGGER_INACTIVE, 0) "
        "from RDB$TRIGGERS where coalesce(RDB$SYSTEM_FLAG, 0) = 0"));
    q.open();
    while (q.next())
        out.insert(q.value(0).toString().toUpper(),
                   {QString::fromUtf8(q.value(1).toBlob()), q.value(2).toInt() != 0});
    return out;
}

// One object that schema/history.sql creates.
struct HistoryObject
{
    QString kind; // table, sequence, exception, trigger, index, grant
    QString name; // for a grant: the trigger it is made to
    QString statement;
};

// Sorts the script's statements by kind, keeping their order, which is also the order
// addHistoryObjects runs them in. "create unique index X on ..." gives kind index and name X. Only
// a plain create or a grant that ends in a trigger name is accepted; anything else, "create or
// alter" included, throws, so a new kind of statement needs support here first.
std::vector<HistoryObject> historyObjects()
{
    static const QRegularExpression create(
        QStringLiteral("^create\\s+(?:unique\\s+|desc\\w*\\s+|asc\\w*\\s+)*(table|sequence|generator|exception|"
                       "trigger|index)\\s+(\\w+)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression grant(QStringLiteral("^grant\\b.*\\bto\\s+trigger\\s+(\\w+)\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption
                                              | QRegularExpression::DotMatchesEverythingOption);
    std::vector<HistoryObject> out;
    for (const QString &st : splitStatements(schemaText(QStringLiteral("history.sql")))) {
        const auto c = create.match(st);
        if (c.hasMatch()) {
            QString kind = c.captured(1).toLower();
            // Both spellings make the same object, and presentObjects files it under "sequence".
            if (kind == QLatin1String("generator"))
                kind = QStringLiteral("sequence");
            out.push_back({kind, c.captured(2).toUpper(), st});
            continue;
        }
        const auto g = grant.match(st);
        if (g.hasMatch())
            out.push_back({QStringLiteral("grant"), g.captured(1).toUpper(), st});
        else
            throw DbError(QStringLiteral("history.sql: a statement of an unknown kind:\n%1").arg(st.left(200)));
    }
    return out;
}

// The names of each kind of object the database has.
QHash<QString, QSet<QString>> presentObjects(dbaccess::Connection &con)
{
    QHash<QString, QSet<QString>> out;
    out.insert(QStringLiteral("table"), userTables(con));
    out.insert(QStringLiteral("sequence"), namesIn(con, QStringLiteral(
        "select RDB$GENERATOR_NAME from RDB$GENERATORS where coalesce(RDB$SYSTEM_FLAG, 0) = 0")));
    out.insert(QStringLiteral("exception"), namesIn(con, QStringLiteral("select RDB$EXCEPTION_NAME from RDB$EXCEPTIONS")));
    out.insert(QStringLiteral("trigger"), namesIn(con, QStringLiteral(
        "select RDB$TRIGGER_NAME from RDB$TRIGGERS where coalesce(RDB$SYSTEM_FLAG, 0) = 0")));
    out.insert(QStringLiteral("index"), namesIn(con, QStringLiteral(
        "select RDB$INDEX_NAME from RDB$INDICES where coalesce(RDB$SYSTEM_FLAG, 0) = 0")));
    return out;
}

// Adds the start of the failing statement to the error text and keeps the SQL state and code for
// callers that look at them.
void run(dbaccess::Connection &con, const QString &statement)
{
    try {
        con.execute(statement);
    } catch (const DbError &e) {
        throw DbError(QStringLiteral("%1\nin statement:\n%2").arg(e.text(), statement.left(400)), e.sqlState(),
                      e.sqlCode());
    }
}

} // namespace

QStringList historyAuditedTables()
{
    return history::auditedTables();
}

// The prefix has 9 characters, so table names up to 22 fit unchanged. A longer one gives 26 + 1 +
// 4 = 31: the prefix, the table's first 17 characters, an underscore and four digits. Triggers are
// looked up by this name, so another scheme would make existing ones seem missing.
QString historyTriggerName(const QString &table)
{
    const QString name = QStringLiteral("VESK_IST_") + table.toUpper();
    if (name.size() <= 31)
        return name;
    // Firebird names are at most 31 characters: a long table name keeps its beginning and a check.
    return name.left(26) + '_' + QString::number(qHash(table.toUpper()) % 10000).rightJustified(4, '0');
}

// Audited tables that the database does not have are passed over without a message.
std::vector<HistoryTrigger> historyTriggers(dbaccess::Connection &con)
{
    const QSet<QString> tables = userTables(con);
    std::vector<HistoryTrigger> out;
    for (const QString &t : history::auditedTables())
        if (tables.contains(t))
            out.push_back(triggerFor(con, t));
    return out;
}

// An empty list means nothing was found to report. Tables, indexes and grants from history.sql are
// not looked at here.
QStringList checkHistory(dbaccess::Connection &con)
{
    QStringList out;
    const auto present = presentObjects(con);
    for (const HistoryObject &o : historyObjects())
        if (o.kind != QLatin1String("table") && o.kind != QLatin1String("index") && o.kind != QLatin1String("grant")
            && !present.value(o.kind).contains(o.name))
            out << o.kind + ' ' + o.name;
    const auto triggers = presentTriggers(con);
    // At most one message per table: a trigger that both differs and is inactive is reported only
    // as different.
    for (const HistoryTrigger &t : historyTriggers(con)) {
        if (t.body.isEmpty()) {
            out << QStringLiteral("table %1 has no primary key: its history is not kept").arg(t.table);
            continue;
        }
        const auto it = triggers.constFind(t.name);
        if (it == triggers.constEnd())
            out << QStringLiteral("trigger %1 (history of %2)").arg(t.name, t.table);
        else if (it->source.trimmed() != t.body.trimmed())
            out << QStringLiteral("trigger %1 differs from the columns of %2").arg(t.name, t.table);
        else if (it->inactive)
            out << QStringLiteral("trigger %1 is inactive").arg(t.name);
    }
    return out;
}

// Creates what is absent and leaves existing objects as they are, whatever their definition.
// Indexes are skipped, and grants are run but not listed in the result.
QStringList addHistoryObjects(dbaccess::Connection &con)
{
    const auto present = presentObjects(con);
    QStringList done;
    QSet<QString> added;
    for (const HistoryObject &o : historyObjects()) {
        if (o.kind == QLatin1String("index"))
            continue;
        if (o.kind == QLatin1String("grant")) {
            // A grant runs only when its trigger was created in this same call, so in history.sql
            // it must stand after that trigger.
            if (added.contains(o.name))
                run(con, o.statement);
            continue;
        }
        if (present.value(o.kind).contains(o.name))
            continue;
        run(con, o.statement);
        added.insert(o.name);
        done << QStringLiteral("added %1 %2 (history of changes)").arg(o.kind, o.name);
    }
    return done;
}

// Creates or remakes triggers that are missing, differ in text or are inactive, so a second run on
// an unchanged database does nothing. Tables without a primary key are skipped silently;
// checkHistory names them.
QStringList addHistoryTriggers(dbaccess::Connection &con)
{
    const auto triggers = presentTriggers(con);
    QStringList done;
    QStringList made;
    {
        dbaccess::Transaction transaction(con);
        for (const HistoryTrigger &t : historyTriggers(con)) {
            if (t.body.isEmpty())
                continue;
            const auto it = triggers.constFind(t.name);
            const bool missing = it == triggers.constEnd();
            if (!missing && it->source.trimmed() == t.body.trimmed() && !it->inactive)
                continue;
            run(con, t.statement);
            made << t.name;
            done << (missing ? QStringLiteral("added history trigger %1 on %2")
                             : QStringLiteral("remade history trigger %1 on %2 from its columns"))
                        .arg(t.name, t.table);
        }
        transaction.commit();
    }
    // A trigger writes the history with its own rights, whatever the user's on the history table.
    if (!made.isEmpty()) {
        // The grants name the new triggers, so they run in a second transaction, after the first
        // has committed them.
        dbaccess::Transaction transaction(con);
        for (const QString &name : made) {
            run(con, QStringLiteral("grant insert on VESK_ISTORIJA to trigger %1").arg(quoted(name)));
            run(con, QStringLiteral("grant usage on sequence %1 to trigger %2").arg(kSequence, quoted(name)));
        }
        transaction.commit();
    }
    return done;
}

} // namespace initdb
