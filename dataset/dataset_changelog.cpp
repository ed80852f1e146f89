// The change log: what each row went through since it was fetched or merged, undone or merged.
#include "dataset_p.h"

namespace dataset {

// ---------------------------------------------------------------- Change

static int changeField(const Change &c, const QString &field)
{
    // Resolves the name through the data set's current field list, so a Change with no data set
    // throws for every name. Positions from dataCount up belong to calculated and lookup fields;
    // they are refused because a Change holds values for data fields only.
    const int i = c.dataSet ? c.dataSet->fieldIndex(field) : -1;
    if (i < 0 || (c.dataSet && i >= c.dataSet->d()->dataCount))
        throw DataSetError(QStringLiteral("Nepostojeće polje: %1").arg(field));
    return i;
}

Value Change::oldValue(const QString &field) const
{
    // An insert carries no old values, so a known field gives null here, while an unknown name
    // still throws.
    const int i = changeField(*this, field);
    return size_t(i) < oldValues.size() ? oldValues[size_t(i)] : Value();
}

Value Change::newValue(const QString &field) const
{
    const int i = changeField(*this, field);
    return size_t(i) < newValues.size() ? newValues[size_t(i)] : Value();
}

Value Change::value(const QString &field) const
{
    // A deleted row has no new values, so its last known ones are taken from the old side.
    return kind == UpdateKind::Delete ? oldValue(field) : newValue(field);
}

bool Change::isChanged(const QString &field) const
{
    // An inserted row has nothing to compare with, so a field counts as changed when it was given
    // a value.
    if (kind == UpdateKind::Insert)
        return !newValue(field).isNull();
    if (kind == UpdateKind::Delete)
        return false;
    // Compares the two ends only: a field taken from 5 to 7 and back to 5 is unchanged, although
    // the row keeps its log entry.
    return !sameValue(oldValue(field), newValue(field));
}

UpdateKind DataSet::rowUpdateKind(int row) const
{
    const DataSetPrivate *d = m_d.get();
    if (row < 0 || row >= recordCount())
        return UpdateKind::Unmodified;
    // A row being inserted gets its log entry in post(), so until then the state is what tells
    // that it is new.
    if (row == d->cur && d->state == State::Insert)
        return UpdateKind::Insert;
    const int log = d->meta[size_t(d->storageOf(row))].log;
    return log < 0 ? UpdateKind::Unmodified : d->log[size_t(log)].kind;
}

int DataSet::changeCount() const { return m_d->liveChanges; }

// Works on the store and meta directly, in a fixed order: write old values back, erase inserted
// rows, put deleted rows back, then clear the log and rebuild everything derived from it.
void DataSet::cancelUpdates()
{
    DataSetPrivate *d = m_d.get();
    if (!d->active)
        return;
    // An unposted insert has no log entry, so the loops below would leave its empty row behind.
    if (isEditing())
        cancel();
    // Log entries name rows by id because storage positions shift; this map is valid until the
    // first erase below.
    QHash<quint64, int> pos;
    for (int i = 0; i < d->rowCount(); ++i)
        if (d->meta[size_t(i)].log >= 0)
            pos.insert(d->meta[size_t(i)].id, i);
    // Modified rows get their old values back; inserted rows go.
    std::vector<int> drop;
    for (const LogEntry &e : d->log) {
        if (!e.live)
            continue;
        if (e.kind == UpdateKind::Modify) {
            const int s = pos.value(e.recId, -1);
            if (s >= 0)
                d->store.writeRow(s, e.old.data());
        } else if (e.kind == UpdateKind::Insert) {
            const int s = pos.value(e.recId, -1);
            if (s >= 0)
                drop.push_back(s);
        }
    }
    std::sort(drop.begin(), drop.end());
    // Erased from the highest position down, so the remaining positions stay right: with 2 and 5
    // to drop, erasing 5 first leaves 2 where it was.
    for (auto it = drop.rbegin(); it != drop.rend(); ++it) {
        d->store.eraseRow(*it);
        d->meta.erase(d->meta.begin() + *it);
    }
    // Deleted rows come back where they were, latest deletion undone first.
    for (auto it = d->log.rbegin(); it != d->log.rend(); ++it) {
        if (!it->live || it->kind != UpdateKind::Delete)
            continue;
        // The hint may lie past the end of the list as it is now; a hint of 7 with 5 rows puts the
        // row at 5, the end.
        const int p = std::min(it->posHint, d->rowCount());
        d->store.insertRow(p, it->old.data());
        d->meta.insert(d->meta.begin() + p, RecMeta{quint32(it->recId), -1});
    }
    for (RecMeta &m : d->meta)
        m.log = -1;
    d->log.clear();
    d->liveChanges = 0;
    ++d->version;
    if (d->hasCalc)
        for (int i = 0; i < d->rowCount(); ++i)
            d->calcStored(i);
    // The view was not adjusted row by row as insertStorage() and eraseStorage() do, so its
    // positions are stale until this call.
    d->rebuildView();
    // Keeps the cursor inside the list: 9 with 4 visible rows becomes 3, and an empty list gives
    // -1.
    const int row = std::min(std::max(d->cur, 0), d->visibleCount() - 1);
    d->cur = row;
    d->bof = d->cur <= 0;
    d->eof = d->cur < 0;
    if (d->signalsOn()) {
        emit rowsReset();
        emit currentChanged(d->cur);
    }
    d->scrolled();
}

void DataSet::revertRecord()
{
    DataSetPrivate *d = m_d.get();
    checkActive(d);
    if (isEditing())
        cancel();
    if (d->cur < 0)
        return;
    const int row = d->cur;
    const int s = d->storageOf(row);
    const int log = d->meta[size_t(s)].log;
    if (log < 0)
        return;
    LogEntry &e = d->log[size_t(log)];
    // The entry is marked dead and left in place, because the meta of other rows refers to log
    // entries by index.
    e.live = false;
    --d->liveChanges;
    d->meta[size_t(s)].log = -1;
    if (e.kind == UpdateKind::Insert) {
        d->eraseStorage(s);
        if (d->signalsOn())
            emit rowRemoved(row);
        d->cur = -2;
        // Reverting an insert removes the row. The cursor stays at the same index, or steps back
        // when that was the last row: row 4 of 5 gives 3, a sole row gives -1.
        d->setCurrent(row >= d->visibleCount() ? row - 1 : row);
        d->scrolled();
    } else {
        // Deleted rows are no longer in storage, so the entry here is a Modify and holds the
        // values from before the first posted edit.
        d->store.writeRow(s, e.old.data());
        d->calcStored(s);
        ++d->version;
        if (d->signalsOn())
            emit rowChanged(row);
    }
}

// Accepts the current values as the new starting point: rows stay as they are, and a later edit
// logs its old values afresh.
void DataSet::mergeChangeLog()
{
    DataSetPrivate *d = m_d.get();
    for (RecMeta &m : d->meta)
        m.log = -1;
    d->log.clear();
    d->liveChanges = 0;
}

std::vector<Change> DataSet::changes() const
{
    const DataSetPrivate *d = m_d.get();
    std::vector<Change> out;
    // Turns the link from row to log entry around, so each entry finds its storage position
    // without a search.
    std::vector<int> rowOf(d->log.size(), -1);
    for (int i = 0; i < d->rowCount(); ++i)
        if (d->meta[size_t(i)].log >= 0)
            rowOf[size_t(d->meta[size_t(i)].log)] = i;
    const size_t n = size_t(d->dataCount);
    for (size_t li = 0; li < d->log.size(); ++li) {
        const LogEntry &e = d->log[li];
        if (!e.live)
            continue;
        Change c;
        c.kind = e.kind;
        // Counts the returned changes, not the log: if entry 0 is dead, entry 1 gets index 0.
        c.logIndex = int(out.size());
        c.dataSet = this;
        if (e.kind != UpdateKind::Insert)
            c.oldValues.assign(e.old.begin(), e.old.begin() + ptrdiff_t(std::min(n, e.old.size())));
        // New values are read from the store at this moment, so several posts of one row give one
        // Change, from the first old values to the latest ones.
        if (e.kind != UpdateKind::Delete && rowOf[li] >= 0) {
            d->store.readRow(rowOf[li], c.newValues);
            c.newValues.resize(n);
        }
        out.push_back(std::move(c));
    }
    return out;
}

} // namespace dataset
