#pragma once
// Writes a DataSet's pending changes to one table, by key, in change-log order.
//
//   dataset::Provider dspObrada("MG_ZG");
//   dspObrada.setBeforeUpdateRecord([&](const dataset::Change &c) {
//       return allowed(c.kind) ? dataset::Provider::Action::Apply : dataset::Provider::Action::Skip;
//   });
//   auto r = dspObrada.applyUpdates(con, cdsObrada);
//   if (r.ok()) cdsObrada.mergeChangeLog(); else show(r.error);
//
// Insert writes the row's non-null writable columns; update sets the changed writable columns
// WHERE key = old key; delete removes WHERE key = old key. Writable columns are the data fields whose
// relation is the provider's table (and whose writeBack is on). Without key fields on the DataSet the
// table's primary key is used.
//
// Inside the connection's open transaction the caller commits or rolls back. Without one, the
// provider runs its own (a dbaccess::Transaction) and commits only when every row went through
// (all or nothing).
// It never merges the change log: a failed save keeps every change pending.
// Each statement shape is prepared once for the connection (Connection::preparedQuery) and the
// table's primary key read once per provider, so the next save of a screen prepares nothing again.

#include "dataset.h"

#include <functional>
#include <map>

namespace dataset {

struct ApplyResult
{
    int applied = 0;      // rows written or skipped as handled
    int skipped = 0;      // of those, rows the hook handled itself
    int errorCount = 0;   // 0 or 1: applying stops at the first refused row
    int failedRow = -1;   // change-log position of the refused row
    UpdateKind failedKind = UpdateKind::Unmodified;
    std::vector<dbaccess::Value> failedKey; // old key values (new for an insert) of the refused row
    QString error;        // the server's text, or ours for a row that no longer exists
    QString sqlState;     // of the server's refusal; empty for our own
    int sqlCode = 0;
    bool ok() const { return errorCount == 0; }
};

class Provider
{
public:
    enum class Action { Apply, Skip };
    using BeforeUpdateRecord = std::function<Action(const Change &)>;

    explicit Provider(const QString &tableName = {});

    // Empty: the DataSet's tableName().
    void setTableName(const QString &table);
    QString tableName() const;

    // Called before each changed row is written; Skip counts the row as done without writing it.
    // A throw from the hook stops applying and is reported as that row's failure.
    void setBeforeUpdateRecord(BeforeUpdateRecord hook);

    // A row still being edited is posted first (its before-post or required check may throw). Errors
    // of the rows themselves come back in the result, never as exceptions.
    ApplyResult applyUpdates(dbaccess::Connection &con, DataSet &ds);

    // The statements a change becomes (for diagnostics and tests); empty when nothing is to be written.
    QString statementFor(const DataSet &ds, const Change &c) const;

private:
    QString m_table;
    BeforeUpdateRecord m_hook;
    std::map<QString, QStringList> m_primaryKeys; // by table, read from the server once
};

} // namespace dataset
