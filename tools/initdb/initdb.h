#pragma once
// Creating a plant database from the schema files, and checking an existing one against them.

#include <QString>
#include <QStringList>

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

// Creates a new database at `path` (fails when the file exists) with the schema and, when `demo`,
// the demo data. The demo administrator "admin" gets a generated password, written to
// `<path>.admin` (mode 0600) and handed back through `adminPassword`. Throws dbaccess::DbError.
void createDatabase(const QString &path, bool demo, QString *adminPassword = nullptr);

// Lines naming each table, column or procedure the database lacks ("column OD_LIST.NAZIV");
// empty when nothing is missing. Only reads. Throws dbaccess::DbError when it cannot attach.
QStringList checkDatabase(const QString &path);

// A random password of `length` letters and digits from the system's random source.
QString generatePassword(int length = 12);

} // namespace initdb
