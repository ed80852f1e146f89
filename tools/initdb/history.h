#pragma once
// The history of changes in a database: its own table, sequence, exception and guard (schema/
// history.sql), and one trigger per audited table, made from the columns that table has in that
// database, so a plant's own columns are kept too.

#include "dbaccess/dbaccess.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace initdb {

// The tables whose history is kept, in their order.
QStringList historyAuditedTables();

// The trigger that keeps the history of `table`.
QString historyTriggerName(const QString &table);

struct HistoryTrigger
{
    QString name;
    QString table;
    QString body;      // from "as" to the last "end", as the database keeps it
    QString statement; // create or alter trigger ...
};
// The history triggers of the audited tables the database has, made from their columns; a table
// without a primary key has none.
std::vector<HistoryTrigger> historyTriggers(dbaccess::Connection &con);

// What the database lacks of the history: "sequence GEN_VESK_ISTORIJA_ID", "exception ...",
// "trigger VESK_ISTORIJA_ZASTITA", "trigger VESK_IST_MG_ZG (history of MG_ZG)", "trigger VESK_IST_MG_ZG
// differs from the columns of MG_ZG", "trigger ... is inactive", "table X has no primary key: its
// history is not kept". The table, its columns and indexes are named by the schema check.
QStringList checkHistory(dbaccess::Connection &con);

// The history's own objects the database lacks (the table, its sequence, exception and guard; its
// indexes are left to the caller's index step). Each statement commits on its own, so a second run
// picks up where a failed one stopped. Returns a line per object added.
QStringList addHistoryObjects(dbaccess::Connection &con);

// Creates the history triggers that are missing or differ from their table's columns, in one
// transaction, and grants them what they write. Returns a line per trigger made.
QStringList addHistoryTriggers(dbaccess::Connection &con);

} // namespace initdb
