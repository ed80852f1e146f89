// Edit state: editing, inserting, posting, cancelling and deleting the current record.
#include "dataset_p.h"

#include <algorithm>

namespace dataset {

// Keeps store, meta and view in step. The view holds storage positions in ascending order, so
// entries from pos on move up by one before pos goes in: {0, 2, 5} with pos 2 becomes {0, 2, 3,
// 6}. The new row is made visible without asking the filter.
void DataSetPrivate::insertStorage(int pos, const std::vector<Value> &values, quint64 id, int logIdx)
{
    store.insertRow(pos, values.data());
    meta.insert(meta.begin() + pos, RecMeta{quint32(id), logIdx});
    if (useView) {
        auto it = std::lower_bound(view.begin(), view.end(), pos);
        for (auto j = it; j != view.end(); ++j)
            ++*j;
        view.insert(it, pos);
    }
    ++version;
}

// The reverse of insertStorage(): {0, 2, 3, 6} with pos 2 becomes {0, 2, 5}. A row the filter
// hides has no view entry, but later positions still move down by one.
void DataSetPrivate::eraseStorage(int pos)
{
    store.eraseRow(pos);
    meta.erase(meta.begin() + pos);
    if (useView) {
        auto it = std::lower_bound(view.begin(), view.end(), pos);
        if (it != view.end() && *it == pos)
            it = view.erase(it);
        for (auto j = it; j != view.end(); ++j)
            --*j;
    }
    ++version;
}

void DataSetPrivate::setState(State s)
{
    if (state == s)
        return;
    // Stored before the signal, so a handler that asks for the state sees the new one.
    state = s;
    if (signalsOn())
        emit q->stateChanged(s);
}

State DataSet::state() const { return m_d->state; }
bool DataSet::isModified() const { return isEditing() && m_d->modified; }

void DataSet::edit()
{
    DataSetPrivate *d = m_d.get();
    checkActive(d);
    if (isEditing())
        return;
    if (d->cur < 0)
        throw DataSetError(QStringLiteral("Nema zapisa za izmenu"));
    d->fetchRest();
    // The handler runs before the buffer and state change, so an exception from it leaves the data
    // set browsing.
    if (d->beforeEdit)
        d->beforeEdit(*this);
    // Edits go to this copy while the store keeps the old row. That is why cancel() can just drop
    // the buffer and post() can still read the old values for the log.
    d->store.readRow(d->storageOf(d->cur), d->buffer);
    d->modified = false;
    d->setState(State::Edit);
}

static void startInsert(DataSet *ds, DataSetPrivate *d, bool atEnd)
{
    checkActive(d);
    // Settles an open edit first; if its post() throws, no new row has been added yet.
    ds->checkBrowseMode();
    d->fetchRest(); // a new row goes among the rows of the whole list, not before rows still to come
    int pos;
    // Positions are storage positions, not visible ones: an insert goes before the current row, an
    // append or an insert without a current row goes to the end.
    if (atEnd || d->cur < 0)
        pos = d->rowCount();
    else
        pos = d->storageOf(d->cur);
    std::vector<Value> empty(size_t(d->stride));
    const quint64 id = d->nextId++;
    // The empty row enters storage at once so that it can be shown, with log -1 because it becomes
    // a change only when posted. Its values live in the buffer meanwhile.
    d->insertStorage(pos, empty, id, -1);
    const int row = d->visibleOf(pos);
    d->buffer = empty;
    d->modified = false;
    d->calcRow(d->buffer.data());
    if (d->signalsOn())
        emit ds->rowInserted(row);
    d->cur = -2; // forces currentChanged
    d->setCurrent(row);
    d->bof = d->eof = false;
    d->setState(State::Insert);
    if (d->onNewRecord) {
        try {
            d->onNewRecord(*ds);
        } catch (...) {
            // A failing handler must not leave the empty row behind, so cancel() takes it out
            // before the exception goes on.
            ds->cancel();
            throw;
        }
    }
    d->modified = false; // defaults alone do not make the row worth keeping on a move
    d->scrolled();
}

void DataSet::append() { startInsert(this, m_d.get(), true); }
void DataSet::insert() { startInsert(this, m_d.get(), false); }

void DataSet::post()
{
    DataSetPrivate *d = m_d.get();
    if (!isEditing())
        return;
    // Runs before the required check, so the handler can still fill in missing values.
    if (d->beforePost)
        d->beforePost(*this);
    // Checked before the store or log is touched: when this throws, the record stays in editing
    // with its buffer intact.
    for (int i = 0; i < d->dataCount; ++i) {
        const FieldDef &f = d->fields[size_t(i)];
        if (f.required && d->buffer[size_t(i)].isNull())
            throw DataSetError(QStringLiteral("Polje '%1' mora imati vrednost.").arg(f.displayLabel.isEmpty()
                                                                                       ? f.name
                                                                                       : f.displayLabel));
    }
    const int s = d->storageOf(d->cur);
    RecMeta &m = d->meta[size_t(s)];
    // An insert is logged even if no field was set, and without old values. An edit that changed
    // nothing falls through both branches and leaves no entry.
    if (d->state == State::Insert) {
        LogEntry e;
        e.kind = UpdateKind::Insert;
        e.recId = m.id;
        m.log = int(d->log.size());
        d->log.push_back(std::move(e));
        ++d->liveChanges;
        d->store.writeRow(s, d->buffer.data());
    } else if (d->modified) {
        // Old values are saved by the first posted edit only, and must be read before writeRow()
        // replaces them. Posting 5 to 7 and then 7 to 9 keeps one entry with old value 5; editing
        // a posted new row leaves its entry an Insert.
        if (m.log < 0) {
            LogEntry e;
            e.kind = UpdateKind::Modify;
            e.recId = m.id;
            d->store.readRow(s, e.old);
            m.log = int(d->log.size());
            d->log.push_back(std::move(e));
            ++d->liveChanges;
        }
        d->store.writeRow(s, d->buffer.data());
    }
    d->buffer.clear();
    ++d->version;
    d->setState(State::Browse);
    if (d->signalsOn())
        emit rowChanged(d->cur);
    if (d->afterPost)
        d->afterPost(*this);
}

void DataSet::cancel()
{
    DataSetPrivate *d = m_d.get();
    if (!isEditing())
        return;
    const bool wasInsert = d->state == State::Insert;
    d->buffer.clear();
    if (wasInsert) {
        const int row = d->cur;
        d->eraseStorage(d->storageOf(row));
        // Set directly rather than through setState(), so stateChanged goes out only after the row
        // is gone and the cursor is placed again.
        d->state = State::Browse;
        if (d->signalsOn())
            emit rowRemoved(row);
        d->cur = -2;
        d->setCurrent(row > 0 && row >= d->visibleCount() ? row - 1 : row);
        d->bof = d->cur <= 0;
        d->eof = d->cur < 0;
        if (d->signalsOn())
            emit stateChanged(State::Browse);
    } else {
        d->setState(State::Browse);
        if (d->signalsOn())
            emit rowChanged(d->cur);
    }
    if (d->onCancel)
        d->onCancel(*this);
    if (wasInsert)
        d->scrolled();
}

void DataSet::deleteRecord()
{
    DataSetPrivate *d = m_d.get();
    checkActive(d);
    // The unposted row is in no log, so deleting it is the same as cancelling it.
    if (d->state == State::Insert) {
        cancel();
        return;
    }
    d->fetchRest();
    if (d->state == State::Edit)
        cancel();
    if (d->cur < 0)
        throw DataSetError(QStringLiteral("Nema zapisa za brisanje"));
    if (d->beforeDelete)
        d->beforeDelete(*this);
    const int row = d->cur;
    const int s = d->storageOf(row);
    // A copy, since eraseStorage() removes the original.
    RecMeta m = d->meta[size_t(s)];
    if (m.log >= 0) {
        LogEntry &e = d->log[size_t(m.log)];
        if (e.kind == UpdateKind::Insert) {
            // A row both added and deleted here leaves no net change, so its entry dies and no
            // Delete is logged.
            e.live = false;
            --d->liveChanges;
        } else {
            // A modified row turns its own entry into a Delete. The old values remain those from
            // before the first edit, and the count of live changes stays the same.
            e.kind = UpdateKind::Delete;
            e.posHint = s;
        }
    } else {
        LogEntry e;
        e.kind = UpdateKind::Delete;
        e.recId = m.id;
        d->store.readRow(s, e.old);
        // The storage position tells cancelUpdates() where to put the row back.
        e.posHint = s;
        d->log.push_back(std::move(e));
        ++d->liveChanges;
    }
    d->eraseStorage(s);
    if (d->signalsOn())
        emit rowRemoved(row);
    d->cur = -2;
    // The next row takes the deleted one's place; deleting the last row leaves the cursor at the end,
    // so a "delete or next" loop over the rows ends there.
    const bool wasLast = row >= d->visibleCount();
    d->setCurrent(wasLast ? row - 1 : row);
    d->bof = d->cur <= 0;
    // With three rows, deleting row 2 puts the cursor on row 1 and still sets eof.
    d->eof = d->cur < 0 || wasLast;
    if (d->afterDelete)
        d->afterDelete(*this);
    d->scrolled();
}

void DataSet::checkBrowseMode()
{
    if (!isEditing())
        return;
    // A new row nobody touched is dropped rather than posted.
    if (m_d->state == State::Insert && !m_d->modified) {
        cancel();
        return;
    }
    // Can throw on a missing required value or from a handler; the caller then stops with the edit
    // still open.
    post();
}

} // namespace dataset
