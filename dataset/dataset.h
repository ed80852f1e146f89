#pragma once
// The client cache: a query's rows in memory, a cursor over them, editing with a change log that a
// Provider later writes back to one table.
//
//   dataset::DataSet cdsObrada(&con, "select * from MG_ZG where ID = :id");
//   cdsObrada.setKeyFields("ID");
//   cdsObrada.setOnNewRecord([&](dataset::DataSet &ds) { ds.field("ID").setValue(nextId()); });
//   cdsObrada.params().set("id", 5);
//   cdsObrada.open();                       // fetches every row
//   cdsObrada.edit();
//   cdsObrada.field("STATUS").setValue(40); // fires the field change handlers
//   cdsObrada.post();                       // before-post (may throw to refuse), after-post
//   dataset::Provider("MG_ZG").applyUpdates(con, cdsObrada);
//   cdsObrada.mergeChangeLog();             // the caller merges once the save succeeded
//
// Rows are addressed by visible row number (0-based, filtered rows left out). recNo() is 1-based the
// way the screens count; currentRow() is 0-based (-1 when there is no current row).

#include "dbaccess/dbaccess.h"
#include "progress.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace dataset {

// Errors of the cache itself (unknown field, bad filter, required field empty, wrong state). It is a
// DbError, so a handler that catches DbError sees these too.
class DataSetError : public dbaccess::DbError
{
public:
    explicit DataSetError(const QString &text) : dbaccess::DbError(text) {}
};

enum class FieldKind { Data, Calculated, Lookup };
enum class State { Inactive, Browse, Edit, Insert };
enum class UpdateKind { Unmodified, Insert, Modify, Delete };

class DataSet;
class Field;

using DataSetHandler = std::function<void(DataSet &)>;
using FieldHandler = std::function<void(Field &)>;

// One field's definition. Data fields come from the query's metadata; calculated and lookup fields
// are declared by the screen before open().
struct FieldDef
{
    QString name;           // upper-case unless the query quoted it
    FieldKind kind = FieldKind::Data;
    dbaccess::Type type = dbaccess::Type::Null;
    int size = 0;           // characters for text
    int scale = 0;          // decimals for Decimal
    QString origin;         // the table's column name (empty for expressions and non-data fields)
    QString relation;       // the table the column comes from (empty for expressions)
    bool required = false;  // NOT NULL of the base table's column; checked on post
    // Columns of other tables and expressions. Editors and grids leave them alone; code may still
    // assign them (a screen filling a joined name), and the Provider never writes them.
    bool readOnly = false;
    bool writeBack = true;  // false: the Provider never writes it (besides the relation rule)
    bool visible = true;
    QString displayLabel;   // caption; the name when empty
    QString displayFormat;  // e.g. "###,###,##0.00", "dd.mm.yyyy"
    QString editFormat;
    FieldHandler onChange;  // per-field change handler (besides DataSet::setOnFieldChange)

    // Lookup fields: this dataset's key field(s) → the other dataset's key field(s) → its result field.
    QString keyFields;
    DataSet *lookupDataSet = nullptr;
    QString lookupKeyFields;
    QString lookupResultField;
};

// A small handle on one field of a DataSet: reads and writes the current row (or the edit buffer
// while editing). Cheap to copy; valid as long as the DataSet's field list does not change.
class Field
{
public:
    Field() = default;
    Field(DataSet *ds, int index) : m_ds(ds), m_index(index) {}

    bool isValid() const { return m_ds && m_index >= 0; }
    int index() const { return m_index; }
    DataSet *dataSet() const { return m_ds; }
    const FieldDef &def() const;

    QString name() const;
    FieldKind kind() const;
    dbaccess::Type type() const;
    int size() const;
    int scale() const;
    bool required() const;
    bool readOnly() const;
    bool visible() const;
    QString displayLabel() const; // the name when no label was set
    QString displayFormat() const;
    QString origin() const;
    QString relation() const;

    void setRequired(bool on);
    void setReadOnly(bool on);
    void setWriteBack(bool on);
    void setVisible(bool on);
    void setDisplayLabel(const QString &label);
    void setDisplayFormat(const QString &format);
    void setEditFormat(const QString &format);
    void setOnChange(FieldHandler handler);

    dbaccess::Value value() const;
    // Needs Edit or Insert state, except for calculated fields inside the calc handler. Fires the
    // change handlers on every assignment (also when the value stays the same).
    void setValue(const dbaccess::Value &v);
    void clear() { setValue(dbaccess::Value()); }
    // The value the row had when it was fetched or last merged (null for inserted rows).
    dbaccess::Value oldValue() const;

    bool isNull() const { return value().isNull(); }
    int asInt() const { return value().toInt(); }
    qint64 asInt64() const { return value().toInt64(); }
    double asDouble() const { return value().toDouble(); }
    QString asString() const { return value().toString(); }
    QDate asDate() const { return value().toDate(); }
    QDateTime asDateTime() const { return value().toDateTime(); }
    bool asBool() const { return value().toBool(); }

private:
    DataSet *m_ds = nullptr;
    int m_index = -1;
};

// Query parameters by name (case-insensitive). Kept across close/open, so a reopen with new values
// is: close(); params().set("id", 7); open();
class Params
{
public:
    void set(const QString &name, const dbaccess::Value &v) { m_values.insert(name.toUpper(), v); }
    dbaccess::Value value(const QString &name) const { return m_values.value(name.toUpper()); }
    bool contains(const QString &name) const { return m_values.contains(name.toUpper()); }
    QStringList names() const { return m_values.keys(); }
    void clear() { m_values.clear(); }

private:
    QHash<QString, dbaccess::Value> m_values;
};

// One pending change as the Provider sees it, in change-log order.
struct Change
{
    UpdateKind kind = UpdateKind::Unmodified;
    int logIndex = 0;                        // position in the change log
    const DataSet *dataSet = nullptr;
    std::vector<dbaccess::Value> oldValues;  // as fetched (empty for an insert); data fields only
    std::vector<dbaccess::Value> newValues;  // current values (empty for a delete); data fields only

    // By field name (case-insensitive); throws DataSetError for an unknown field.
    dbaccess::Value oldValue(const QString &field) const;
    dbaccess::Value newValue(const QString &field) const;
    // The value the row will have on the server: new for insert/modify, old for delete.
    dbaccess::Value value(const QString &field) const;
    bool isChanged(const QString &field) const;
};

struct DataSetPrivate;

class DataSet : public QObject
{
    Q_OBJECT
public:
    explicit DataSet(QObject *parent = nullptr);
    DataSet(dbaccess::Connection *con, const QString &sql, QObject *parent = nullptr);
    ~DataSet() override;

    // --- set-up (before open) ---
    void setConnection(dbaccess::Connection *con);
    dbaccess::Connection *connection() const;
    void setSql(const QString &sql);
    QString sql() const;
    Params &params();
    const Params &params() const;
    void setParam(const QString &name, const dbaccess::Value &v) { params().set(name, v); }

    // Key field(s) of the rows, separated by ';' ("ID" or "IDZ;RB"): used by the Provider, refresh()
    // and bookmarks. Upper-cased.
    void setKeyFields(const QString &fields);
    QStringList keyFields() const;
    // The table the rows belong to: set, or the relation of the key field / of the first column that
    // has one. Columns of other relations and expressions are read-only.
    void setTableName(const QString &table);
    QString tableName() const;

    // Calculated and lookup fields, declared before open (they survive close/open).
    Field addCalculatedField(const QString &name, dbaccess::Type type, int size = 0);
    Field addLookupField(const QString &name, dbaccess::Type type, int size, const QString &keyFields,
                         DataSet *lookupDataSet, const QString &lookupKeyFields,
                         const QString &lookupResultField);
    // An in-memory dataset without SQL: declare its data fields, then createDataSet() opens it empty.
    Field addDataField(const QString &name, dbaccess::Type type, int size = 0, bool required = false);
    void createDataSet();

    // --- open / close ---
    void open();     // prepares with the params, fetches every row; throws DbError
    void close();    // drops rows and the change log
    bool isActive() const;
    // Re-runs the query with the same params and keeps the position by key where possible.
    // Refused (DataSetError) while changes are pending or a row is being edited.
    void refresh();
    // Loads the rows of a query opened elsewhere (used by tests and bulk readers); takes its columns.
    void loadFrom(dbaccess::Query &q);

    // Big lists shown in a grid: with firstRows > 0, open() reads only the first rows and returns; the
    // cursor stays open and the rest arrive from the event loop a slice at a time (rowsFetched, then
    // fetchFinished), so the window shows the first screen at once and stays responsive. 0, the
    // default, reads every row in open(). While rows are still to come, recordCount() and value() see
    // the rows read so far; these calls read the rest first and so answer over the whole list: last(),
    // next() on the last row read, locate(), lookup(), refresh(), edit(), append(), insert(),
    // deleteRecord(), setFilter(), setFiltered(), setFilterFunction(), setFilterCaseInsensitive().
    // close() drops the cursor. Opened inside the connection's explicit transaction, open() reads every
    // row (a commit would end the cursor). Only the grid's model follows the slices: lists feeding lookup
    // combos, charts or pivots keep the default.
    void setFetchInSlices(int firstRows);
    // The first rows a screen's grid list asks for: more than any grid shows at once.
    static constexpr int kGridFirstRows = 200;
    int fetchInSlices() const;
    bool isFetching() const;   // rows are still to come
    void fetchAll();           // reads the rest now; throws DbError
    // Stops the fetch: the cursor closes, the rows read stay and the list is cut short. From then on
    // the whole-list calls above answer over the rows held (the user chose to stop reading, so nothing
    // reads again behind their back); refresh() and a new open() run the query again, whole.
    void cancelFetch();
    // The list holds fewer rows than its query gives: the fetch was cancelled or failed midway (a lost
    // link). Cleared by close().
    bool isCutShort() const;
    int fetchedCount() const;  // rows read from the cursor (filtered ones included)

    // Progress of the reading done inside a call: a plain open(), and the rest read by a whole-list
    // call of a list in slices. Asked every few thousand rows with the rows read so far (total
    // unknown); when it answers false the fetch stops as cancelFetch() does and the call goes on over
    // the rows read. Not owned; nullptr (the default) reads without asking.
    void setProgress(Progress *progress);
    Progress *progress() const;

    // --- fields ---
    int fieldCount() const;
    const FieldDef &fieldDef(int index) const;
    QStringList fieldNames() const;
    int fieldIndex(const QString &name) const;      // -1 when absent, case-insensitive
    Field field(const QString &name);               // throws DataSetError for an unknown field
    Field field(int index);
    Field fieldByName(const QString &name) { return field(name); }
    Field findField(const QString &name);           // an invalid Field when absent

    // --- cursor ---
    int recordCount() const;                        // visible rows
    bool isEmpty() const { return recordCount() == 0; }
    int currentRow() const;                         // 0-based, -1 when none
    int recNo() const { return currentRow() + 1; }  // 1-based, 0 when none
    bool bof() const;
    bool eof() const;
    // Moving posts a pending edit first (like a grid leaving the row). Every move fires after-scroll.
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row);
    // Moves to the first visible row whose fields (';'-separated) equal the values; false when none.
    bool locate(const QString &fields, const std::vector<dbaccess::Value> &values,
                bool caseInsensitive = false);
    bool locate(const QString &field, const dbaccess::Value &value)
    {
        return locate(field, std::vector<dbaccess::Value>{value}, false);
    }
    // The result field of the first row (visible or not) whose key fields equal the values.
    dbaccess::Value lookup(const QString &keyFields, const std::vector<dbaccess::Value> &values,
                           const QString &resultField) const;
    // A row's identity that survives inserts, deletes and filtering.
    quint64 bookmark() const;
    bool gotoBookmark(quint64 bookmark);

    // Any row's value, for views (the edit buffer for the row being edited).
    dbaccess::Value value(int row, int fieldIndex) const;
    dbaccess::Value value(int row, const QString &field) const;
    UpdateKind rowUpdateKind(int row) const;
    UpdateKind updateStatus() const { return rowUpdateKind(currentRow()); }

    // --- editing ---
    State state() const;
    bool isEditing() const { return state() == State::Edit || state() == State::Insert; }
    // A field of the row being edited was assigned since edit() or append() (defaults do not count).
    bool isModified() const;
    void edit();                 // no-op when already editing
    void append();               // a new row at the end; fires the new-record handler
    void insert();               // a new row before the current one; fires the new-record handler
    // Before-post (a throw aborts, the row stays in edit), required check, then after-post. A posted
    // row stays visible under a filter it does not match until the filter is applied again.
    void post();
    void cancel();               // drops the edit buffer (and the new row)
    void deleteRecord();         // deletes the current row; fires before-delete and after-delete
    // Posts the row being edited, if any (what moving does implicitly).
    void checkBrowseMode();

    // --- change log ---
    int changeCount() const;
    bool hasChanges() const { return changeCount() > 0; }
    void cancelUpdates();        // back to the rows as last fetched or merged
    void revertRecord();         // the current row's pending change only
    void mergeChangeLog();       // pending changes become the original values
    std::vector<Change> changes() const; // in change-log order

    // --- filter ---
    // "STATUS=40 AND NAZIV LIKE '%AB%'": comparisons =, <>, !=, <, >, <=, >=, LIKE / NOT LIKE (% and _),
    // IS [NOT] NULL; values are numbers or quoted strings ('' is a quote); AND, OR, NOT and
    // parentheses; field names case-insensitive. An unknown field or unreadable value throws
    // DataSetError from setFilter (or from open()/setFiltered when the fields are not known yet).
    void setFilter(const QString &expr);
    QString filter() const;
    void setFiltered(bool on);
    bool isFiltered() const;
    void setFilterCaseInsensitive(bool on);
    // An extra row test in code (the screens' OnFilterRecord), applied with the expression.
    void setFilterFunction(std::function<bool(DataSet &)> accept);

    // --- event handlers (one each; the screen owns them) ---
    void setOnNewRecord(DataSetHandler h);
    void setBeforePost(DataSetHandler h);
    void setAfterPost(DataSetHandler h);
    void setBeforeDelete(DataSetHandler h);
    void setAfterDelete(DataSetHandler h);
    void setAfterScroll(DataSetHandler h);
    void setAfterOpen(DataSetHandler h);
    void setBeforeEdit(DataSetHandler h);
    void setOnCancel(DataSetHandler h);
    void setOnCalcFields(DataSetHandler h);   // set calculated fields of the current row
    void setOnFieldChange(FieldHandler h);    // any field's assignment (after its own onChange)

    // Batch work without view updates: signals are held until the matching enableControls(), which
    // then emits rowsReset() and currentChanged().
    void disableControls();
    void enableControls();
    bool controlsDisabled() const;

    DataSetPrivate *d() const { return m_d.get(); }

signals:
    void rowsReset();                 // open, close, refresh, filter, cancelUpdates: rebuild the view
    void rowChanged(int row);         // a row's values changed (post, edit buffer assignment)
    void rowInserted(int row);
    void rowRemoved(int row);
    void currentChanged(int row);
    void stateChanged(dataset::State state);
    void fieldChanged(const QString &name);
    void activeChanged(bool active);
    // Fetching in slices: visible rows first..last were appended at the end.
    void rowsFetched(int first, int last);
    void fetchFinished();                    // every row is in
    // A slice read from the event loop failed (the rows read so far stay; the list is incomplete).
    void fetchFailed(const QString &text);
    // The fetch ended before the last row (cancelled, or failed): isCutShort() is now true.
    void fetchStopped();

private:
    void loadFrom(dbaccess::Query &q, int limit, bool watch);
    Field declareField(const FieldDef &f);
    friend class Field;
    friend class Provider;
    std::unique_ptr<DataSetPrivate> m_d;
};

} // namespace dataset
