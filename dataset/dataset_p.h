#pragma once
// Internals of DataSet, shared by the dataset, the filter and the provider sources.

#include "dataset.h"
#include "rowstore.h"

#include <QRegularExpression>

#include <memory>

class QTimer;

namespace dataset {

using dbaccess::Type;
using dbaccess::Value;

// Value comparison the way the cache needs it: numbers by value whatever their type, texts as texts,
// dates and times by instant. Nulls sort first; two nulls are equal.
int compareValues(const Value &a, const Value &b, bool caseInsensitive = false);
bool sameValue(const Value &a, const Value &b);

struct FilterNode;
struct FilterNodeDeleter { void operator()(FilterNode *n) const; };
using FilterPtr = std::unique_ptr<FilterNode, FilterNodeDeleter>;
// Parses a filter expression against the fields; throws DataSetError.
FilterPtr compileFilter(const QString &expr, const std::vector<FieldDef> &fields, bool caseInsensitive);
bool evalFilter(const FilterNode *n, const Value *row, bool caseInsensitive);

struct LogEntry
{
    UpdateKind kind = UpdateKind::Unmodified;
    quint64 recId = 0;
    std::vector<Value> old; // the whole record as fetched or merged (empty for an insert)
    int posHint = 0;        // storage position a deleted row had
    bool live = true;       // false: inserted and deleted again, or reverted
};

// Eight bytes a row: ids are handed out from 1 up and start again only when a reload leaves no
// room below 2^32 (a bookmark is a row's id).
struct RecMeta
{
    quint32 id = 0;
    qint32 log = -1; // index into the change log, -1 unmodified
};

struct DataSetPrivate
{
    DataSet *q = nullptr;
    dbaccess::Connection *con = nullptr;
    QString sql;
    Params params;
    QStringList keyFields;
    QString tableName;         // as set
    QString effectiveTable;    // as used

    std::vector<FieldDef> declared; // calculated, lookup and declared data fields (persistent)
    std::vector<FieldDef> fields;   // data fields first, then calculated and lookup ones
    int dataCount = 0;
    QHash<QString, int> index;      // upper-case name → field
    bool hasCalc = false;
    bool active = false;

    // Rows: `stride` fields each, stored column by column; meta beside it.
    RowStore store;
    PodArray<RecMeta> meta;
    int stride = 0;
    // One stored row as Values, for the calc and filter handlers that read a row through ctx.
    std::vector<Value> scratch;
    bool scratchBusy = false;
    quint64 nextId = 1;
    std::vector<LogEntry> log;
    int liveChanges = 0;

    // Visible rows when filtered: storage positions, ascending.
    QString filterText;
    FilterPtr filterExpr;
    bool filtered = false;
    bool filterCI = false;
    std::function<bool(DataSet &)> filterFn;
    bool useView = false;
    std::vector<int> view;

    int cur = -1;
    bool bof = true;
    bool eof = true;
    State state = State::Inactive;
    std::vector<Value> buffer;
    bool modified = false;
    Value *ctx = nullptr;   // row being calculated or filtered
    bool inCalc = false;
    quint64 version = 0;    // bumped on every change, for the lookup cache
    mutable quint64 lookupVersion = ~0ull;
    mutable QHash<QString, QHash<QString, int>> lookupCache;

    DataSetHandler onNewRecord, beforePost, afterPost, beforeDelete, afterDelete, afterScroll, afterOpen,
        beforeEdit, onCancel, onCalcFields;
    FieldHandler onFieldChange;
    int disabled = 0;

    // Fetching in slices: the cursor of the rows still to come, read from the event loop.
    int fetchFirst = 0;
    std::unique_ptr<dbaccess::Query> pending;
    QTimer *sliceTimer = nullptr;
    bool cutShort = false;
    Progress *progress = nullptr;

    int rowCount() const { return int(meta.size()); }
    int visibleCount() const { return useView ? int(view.size()) : rowCount(); }
    int storageOf(int row) const { return useView ? view[size_t(row)] : row; }
    int visibleOf(int storage) const; // -1 when filtered out
    Q_ALWAYS_INLINE Value cell(int storage, int field) const { return store.get(storage, field); }
    // The current row's field: the calc or filter row, the edit buffer, or the stored row.
    Value currentValue(int field) const;
    int storageById(quint64 id) const;

    void buildFields(const std::vector<dbaccess::ColumnInfo> &cols);
    void finishFields();
    void calcRow(Value *row);
    void calcStored(int storage);    // calculated and lookup fields of a stored row
    bool accepts(Value *row);
    bool acceptsStored(int storage);
    void rebuildView();
    void insertStorage(int pos, const std::vector<Value> &values, quint64 id, int log);
    void eraseStorage(int pos);
    void setState(State s);
    void setCurrent(int row);
    void scrolled();
    void compileFilterNow();
    // Appends up to `limit` rows of src (all when negative); true when the cursor ran dry. With `live`
    // the rows join the filtered view as they come.
    // `watch`: asks the progress every few thousand rows; a cancel stops it (returns true, the
    // caller drops the cursor and marks the list cut short).
    bool readRows(dbaccess::Query &src, int limit, bool live, bool watch = false);
    void fetchSlice();
    void fetchRest();
    void stopFetch();
    void markCutShort();
    bool cancelAsked = false; // the progress answered false during the last readRows

    bool signalsOn() const { return disabled == 0; }
};

inline void checkActive(DataSetPrivate *d)
{
    if (!d->active)
        throw DataSetError(QStringLiteral("Skup podataka nije otvoren"));
}

} // namespace dataset
