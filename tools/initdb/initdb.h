#pragma once
// Creating a plant database from the schema files, and checking an existing one against them.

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

// What the system needs, read from the schema scripts: "table T", "column T.C", "procedure P".
QStringList requiredObjects();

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

// Creates a new database at `path` (fails when the file exists) with the schema and, when `demo`,
// the demo data. The demo administrator "admin" gets a generated password, written to
// `<path>.admin` (mode 0600) and handed back through `adminPassword`. Throws dbaccess::DbError.
void createDatabase(const QString &path, bool demo, QString *adminPassword = nullptr);

// Lines naming each table, column or procedure the database lacks ("column OD_LIST.NAZIV"), and each
// column it defines otherwise than the schema, with both definitions ("column MG_ZG.OPIS differs:
// varchar(250) in the database, varchar(150) in the schema"); empty when all is as needed. Only
// reads. Throws dbaccess::DbError when it cannot attach.
QStringList checkDatabase(const QString &path);

// A random password of `length` letters and digits from the system's random source.
QString generatePassword(int length = 12);

} // namespace initdb
