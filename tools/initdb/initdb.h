#pragma once
// Creating a plant database from the schema files, and checking an existing one against them.

#include "ScreenCatalog.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace initdb {

// The schema scripts in the order they are run; demo.sql only for a demo database.
QStringList schemaFiles(bool demo);
// The text of one schema script (compiled into the library; VESK_SCHEMA_DIR overrides).
QString schemaText(const QString &fileName);

// Splits a script into statements. Understands "set term X ;", comments and quoted text;
// comments are dropped, statements come back without their terminator.
QStringList splitStatements(const QString &script);

// What the system needs, read from the schema scripts: "table T", "column T.C", "index I", "trigger R"
// (each after its table's columns), "procedure P".
QStringList requiredObjects();

// The indexes Vesk needs: the create index statements of the schema scripts. A new database gets them
// from the scripts, --check names the missing ones and upgradeDatabase() runs the same statements.
struct IndexDef
{
    QString name;
    QString table;
    QString statement;
};
std::vector<IndexDef> requiredIndexes();

// The event triggers of the line's tables (VESK$EV_<table>, each posting VESK$<table>): a new
// database gets them from the scripts, --check names the missing ones ("trigger VESK$EV_MG_STAV"),
// upgradeDatabase() creates them.
struct TriggerDef
{
    QString name;
    QString table;
    QString statement;
};
std::vector<TriggerDef> requiredTriggers();

// The rights rows (TROLE_NAZIV_FORME, SOFTVER 'VESK') of every declared screen: a new database gets
// them after the schema, --check names the missing ones, upgradeDatabase() adds them.
std::vector<RightsRow> requiredRightsRows();

// One column: its type in the words of a create table statement ("varchar(150)", "numeric(15,2)",
// "double precision") and whether it holds nulls. Primary key columns count as not null.
struct ColumnDef
{
    QString table;
    QString column;
    QString type;
    bool notNull = false;
    // "varchar(150)", "integer not null"
    QString definition() const;
};

// Every column of the schema scripts, in their order.
std::vector<ColumnDef> requiredColumns();
// A type as written in a script, in one spelling: lower case, no blanks in the parentheses, int ->
// integer, numeric(15) -> numeric(15,0), character varying(n) -> varchar(n), ...
QString canonicalType(const QString &sqlType);
// Same type, size, precision and scale, and the same not-null; numeric and decimal count as one.
bool sameDefinition(const ColumnDef &a, const ColumnDef &b);

// Who the tool logs in as. An empty user is SYSDBA without a password: enough for a local file,
// which the embedded engine opens without asking; a server wants a real account.
struct Login
{
    QString user;
    QString password;
    QString role;
    // From a named connection: how long the attach may take, and the connection's character set.
    int connectTimeout = 10;
    QString serverCharSet = QStringLiteral("UTF8");
    // The connection's wire encryption (Required, Enabled, Disabled).
    QString wireCrypt = QStringLiteral("Required");
};

// Creates a new database at `path` (fails when the file exists) with the schema and, when `demo`,
// the demo data. The demo administrator "admin" gets a generated password, written to
// `<path>.admin` (mode 0600) and handed back through `adminPassword`. Throws dbaccess::DbError.
void createDatabase(const QString &path, bool demo, QString *adminPassword = nullptr,
    const Login &login = {});

// Lines naming each table, column, index, trigger or procedure the database lacks ("column
// OD_LIST.NAZIV", "index IX_MG_ZG_BATCH_NO", "trigger VESK$EV_MG_STAV"; a missing table's indexes and
// triggers are not named), each screen whose rights row
// is missing ("rights row fmSledljivost (screen \"Sledljivost\")"), and each
// column it defines otherwise than the schema, with both definitions ("column MG_ZG.OPIS differs:
// varchar(250) in the database, varchar(150) in the schema"); empty when all is as needed. Only
// reads. Then, for the objects that are there, each right the login lacks for a workstation's work
// ("no right: select, insert on table MG_ZG", "no right: execute on procedure SP_GEN_MG_ZG_ID",
// "no right: usage on sequence GEN_MG_ZG_ID"), found by preparing (never running) the statements
// that need them; between the two, what it lacks of the history of changes (checkHistory in
// history.h). Throws dbaccess::DbError when it cannot attach.
QStringList checkDatabase(const QString &path, const Login &login = {});

// Brings an older plant database up to what Vesk needs without touching anything else: the history's
// own objects first (addHistoryObjects), then in one transaction the missing indexes of
// requiredIndexes(), the missing event triggers of requiredTriggers() and the missing rights rows of
// requiredRightsRows() (each with the next free ID), last the history triggers (addHistoryTriggers).
// Returns a line per object added, empty when nothing was needed. Refuses, changing nothing, when a
// table Vesk needs is missing (naming it; the history's own table is added instead).
// Throws dbaccess::DbError.
QStringList upgradeDatabase(const QString &path, const Login &login = {});

// The sequences (generators) of the schema scripts.
QStringList requiredSequences();

// A user or role name as Firebird keeps it: a plain name upper-cased, anything else as written.
QString grantName(const QString &name);
// The statements that give a workstation account `grantee` what the program and the scale library
// need: select, insert, update and delete on every table of the schema, execute on every procedure,
// usage on every sequence. `role` grants to the role of that name instead of a user.
QStringList workstationGrants(const QString &grantee, bool role);
// Runs workstationGrants() on the database in one transaction, to the role of that name when the
// database has one, else to the user. Returns notes for the person running it (a grantee that is
// neither a role of the database nor a user the server knows). Throws dbaccess::DbError.
QStringList grantWorkstationRights(const QString &path, const QString &grantee, const Login &login = {});

// A random password of `length` letters and digits from the system's random source.
QString generatePassword(int length = 12);

} // namespace initdb
