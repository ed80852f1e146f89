/*
 * Turns a DataSet's pending changes into parameterised insert, update and delete statements
 * against one table and runs them in log order. A plan settles which fields are written and which
 * ones identify a row; each change is then built into SQL text plus its values, and that text is
 * the key under which prepared queries are shared within a save. The first exception ends the loop
 * and becomes the ApplyResult, while a transaction begun here is rolled back. The statement
 * preview uses the same plan and build steps without running the result.
 */
#include "provider.h"

#include "dataset_p.h"

#include <map>
#include <optional>

namespace dataset {

Provider::Provider(const QString &tableName) : m_table(tableName) {}

void Provider::setTableName(const QString &table) { m_table = table; }
QString Provider::tableName() const { return m_table; }
void Provider::setBeforeUpdateRecord(BeforeUpdateRecord hook) { m_hook = std::move(hook); }

namespace {

// Plain names are stored upper-case by the server; anything else is quoted as written.
QString quoteIdent(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    const QString n = plain.match(name).hasMatch() ? name.toUpper() : name;
    // Both kinds end up in quotes: mg_zg becomes "MG_ZG", while a name with a space keeps its
    // case. A quote inside the name is doubled so it cannot end the identifier.
    return QLatin1Char('"') + QString(n).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// Field indexes resolved once, so building a change needs no lookup by name. build() uses them
// directly as positions in a change's old and new values.
struct Plan
{
    QString table;
    std::vector<int> writable; // data fields the provider writes
    std::vector<int> keys;     // key fields
};

QStringList primaryKey(dbaccess::Connection &con, const QString &table)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    dbaccess::Query q(con, QStringLiteral(
        "select s.RDB$FIELD_NAME from RDB$RELATION_CONSTRAINTS c "
        "join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = c.RDB$INDEX_NAME "
        "where c.RDB$RELATION_NAME = cast(:t as varchar(63)) and c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
        "order by s.RDB$FIELD_POSITION"));
    // The name is compared as a value here, so it follows the case rule of quoteIdent() but
    // carries no quotes.
    q.setParam("t", plain.match(table).hasMatch() ? table.toUpper() : table);
    q.open();
    QStringList out;
    // System names can come back padded with blanks, which would spoil the later comparison with
    // field names.
    while (q.next())
        out << q.value(0).toString().trimmed();
    return out;
}

// The DataSet's own key fields win; the server is asked only when there are none and a connection
// is given. A plan may end up without keys: inserts work with it, updates and deletes are refused
// in build(). A key that matches no data field throws.
Plan makePlan(const QString &table, const DataSet &ds, dbaccess::Connection *con,
              std::map<QString, QStringList> *primaryKeys = nullptr)
{
    Plan p;
    p.table = table;
    const DataSetPrivate *d = ds.d();
    for (int i = 0; i < d->dataCount; ++i) {
        const FieldDef &f = d->fields[size_t(i)];
        if (f.writeBack && !f.origin.isEmpty() && f.relation.compare(table, Qt::CaseInsensitive) == 0)
            p.writable.push_back(i);
    }
    QStringList keys = ds.keyFields();
    if (keys.isEmpty() && con) {
        // A table's key does not change under a running program: read once per provider.
        if (primaryKeys) {
            // An empty answer is kept too, so a table without a primary key is not asked about
            // again.
            auto found = primaryKeys->find(table);
            if (found == primaryKeys->end())
                found = primaryKeys->emplace(table, primaryKey(*con, table)).first;
            keys = found->second;
        } else {
            keys = primaryKey(*con, table);
        }
    }
    for (const QString &k : keys) {
        int found = -1;
        // A key names the dataset's field, or the table's column behind it.
        found = ds.fieldIndex(k);
        // An index at or past dataCount is no data field and counts as not found. The writable
        // fields are then searched by origin, so a key column ID is found behind a field of
        // another name.
        if (found < 0 || found >= d->dataCount)
            for (int i : p.writable)
                if (d->fields[size_t(i)].origin.compare(k, Qt::CaseInsensitive) == 0)
                    found = i;
        if (found < 0 || found >= d->dataCount)
            throw DataSetError(QStringLiteral("Ključno polje %1 nije u skupu podataka").arg(k));
        p.keys.push_back(found);
    }
    return p;
}

// An empty sql means there is nothing to run for the change.
struct Stmt
{
    QString sql;
    std::vector<Value> params; // :p0, :p1, ... in order
    bool expectRow = false;    // update/delete must touch a row
};

Stmt build(const Plan &p, const DataSet &ds, const Change &c)
{
    const DataSetPrivate *d = ds.d();
    Stmt s;
    auto col = [&](int i) { return quoteIdent(d->fields[size_t(i)].origin); };
    // The placeholder's number is the value's position in params. Values stay out of the text, so
    // rows that change the same columns share one prepared statement.
    auto param = [&](const Value &v) {
        s.params.push_back(v);
        return QStringLiteral(":p%1").arg(s.params.size() - 1);
    };
    // Uses the old key values, so a row whose key was itself edited is still found. A null needs
    // "is null", because "= null" matches no row in SQL. Being called only for update and delete,
    // the check for keys does not stop inserts.
    auto where = [&]() {
        if (p.keys.empty())
            throw DataSetError(QStringLiteral("Tabela %1 nema ključ za izmenu i brisanje").arg(p.table));
        QStringList parts;
        for (int k : p.keys) {
            const Value &v = c.oldValues[size_t(k)];
            parts << (v.isNull() ? col(k) + QStringLiteral(" is null") : col(k) + QStringLiteral(" = ") + param(v));
        }
        return parts.join(QStringLiteral(" and "));
    };
    switch (c.kind) {
    case UpdateKind::Insert: {
        QStringList cols, vals;
        for (int i : p.writable) {
            const Value &v = c.newValues[size_t(i)];
            if (v.isNull())
                continue; // the table's defaults and triggers fill the rest
            cols << col(i);
            vals << param(v);
        }
        // A row with nothing but nulls must still be inserted, and an empty column list is not
        // valid SQL.
        if (cols.isEmpty())
            s.sql = QStringLiteral("insert into %1 default values").arg(quoteIdent(p.table));
        else
            s.sql = QStringLiteral("insert into %1 (%2) values (%3)")
                        .arg(quoteIdent(p.table), cols.join(QStringLiteral(", ")), vals.join(QStringLiteral(", ")));
        break;
    }
    case UpdateKind::Modify: {
        QStringList sets;
        for (int i : p.writable)
            if (!sameValue(c.oldValues[size_t(i)], c.newValues[size_t(i)]))
                sets << col(i) + QStringLiteral(" = ") + param(c.newValues[size_t(i)]);
        if (sets.isEmpty())
            return {};
        const QString set = sets.join(QStringLiteral(", "));
        // With KOL and NAP changed on key ID, this gives set "KOL" = :p0, "NAP" = :p1 where "ID" =
        // :p2.
        s.sql = QStringLiteral("update %1 set %2 where %3").arg(quoteIdent(p.table), set, where());
        s.expectRow = true;
        break;
    }
    case UpdateKind::Delete:
        s.sql = QStringLiteral("delete from %1 where %2").arg(quoteIdent(p.table), where());
        s.expectRow = true;
        break;
    case UpdateKind::Unmodified:
        break;
    }
    return s;
}

// An inserted row has no old values, so its new ones identify it. A position beyond the values
// gives a null.
std::vector<Value> keyOf(const Plan &p, const Change &c)
{
    std::vector<Value> out;
    const std::vector<Value> &src = c.kind == UpdateKind::Insert ? c.newValues : c.oldValues;
    for (int k : p.keys)
        out.push_back(size_t(k) < src.size() ? src[size_t(k)] : Value());
    return out;
}

} // namespace

QString Provider::statementFor(const DataSet &ds, const Change &c) const
{
    const QString table = m_table.isEmpty() ? ds.tableName() : m_table;
    // No key cache is passed, so a DataSet without key fields has the primary key read on each
    // call.
    return build(makePlan(table, ds, ds.connection()), ds, c).sql;
}

ApplyResult Provider::applyUpdates(dbaccess::Connection &con, DataSet &ds)
{
    ApplyResult r;
    // Must come before changes() is read, or the edited row would be missing from the list. It
    // runs outside the try block, so its exceptions reach the caller.
    if (ds.isEditing())
        ds.post(); // a row still being edited belongs to the save
    const std::vector<Change> changes = ds.changes();
    if (changes.empty())
        return r;
    const QString table = m_table.isEmpty() ? ds.tableName() : m_table;
    if (table.isEmpty())
        throw DataSetError(QStringLiteral("Nije poznata tabela u koju se snimaju izmene"));

    // Inside the caller's transaction the caller commits; otherwise all rows or none.
    std::optional<dbaccess::Transaction> own;
    // Stays empty inside the caller's transaction, so the commit and rollback below touch only one
    // begun here.
    if (!con.inTransaction())
        own.emplace(con, dbaccess::Isolation::ReadCommitted);
    // One statement per shape, prepared once for the connection: the next save of the same shape
    // runs it again without preparing it.
    std::map<QString, std::shared_ptr<dbaccess::Query>> prepared;
    // Declared outside the try block because the handler reads both. A current of -1 says the
    // failure belongs to no row, as when making the plan throws.
    Plan plan;
    int current = -1;
    try {
        plan = makePlan(table, ds, &con, &m_primaryKeys);
        for (const Change &c : changes) {
            current = c.logIndex;
            if (m_hook && m_hook(c) == Action::Skip) {
                ++r.applied;
                ++r.skipped;
                continue;
            }
            const Stmt s = build(plan, ds, c);
            if (s.sql.isEmpty()) {
                ++r.applied;
                continue;
            }
            auto &q = prepared[s.sql];
            if (!q)
                q = con.preparedQuery(s.sql);
            // A shared query still holds the previous row's values; equal text means equal
            // parameter names, so each one is overwritten.
            for (size_t i = 0; i < s.params.size(); ++i)
                q->setParam(QStringLiteral("p%1").arg(i), s.params[i]);
            q->exec();
            // Thrown so that a vanished row takes the same path as a server refusal and stops the
            // save.
            if (s.expectRow && q->rowsAffected() == 0)
                throw DataSetError(QStringLiteral("Zapis nije pronađen: izmenio ga je ili obrisao drugi korisnik."));
            ++r.applied;
        }
        // The rows are through, so a failing commit is not blamed on the last one.
        current = -1;
        prepared.clear();
        if (own)
            own->commit();
    } catch (const std::exception &e) {
        const dbaccess::DbError *db = dynamic_cast<const dbaccess::DbError *>(&e);
        r.errorCount = 1;
        r.failedRow = current;
        r.error = dbaccess::errorText(e);
        if (db) {
            r.sqlState = db->sqlState();
            r.sqlCode = db->sqlCode();
        }
        if (current >= 0 && size_t(current) < changes.size()) {
            r.failedKind = changes[size_t(current)].kind;
            r.failedKey = keyOf(plan, changes[size_t(current)]);
        }
        prepared.clear();
        own.reset(); // rolls back what this call started
    }
    return r;
}

} // namespace dataset
