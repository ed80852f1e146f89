// Opening and fetching: the whole result at once or in slices between event-loop turns, a
// cancel, closing and refreshing in place.
#include "dataset_p.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace dataset {

void DataSet::createDataSet()
{
    close();
    DataSetPrivate *d = m_d.get();
    d->fields = d->declared;
    d->dataCount = int(std::count_if(d->fields.begin(), d->fields.end(),
                                     [](const FieldDef &f) { return f.kind == FieldKind::Data; }));
    d->effectiveTable = d->tableName;
    d->finishFields();
    d->active = true;
    d->compileFilterNow();
    d->rebuildView();
    d->state = State::Browse;
    d->cur = -1;
    d->bof = d->eof = true;
    if (d->signalsOn()) {
        emit activeChanged(true);
        emit stateChanged(State::Browse);
        emit rowsReset();
    }
    if (d->afterOpen)
        d->afterOpen(*this);
}

// Fetching in slices: each event-loop turn reads for about kSliceMs, in steps of kSliceStep rows, so
// input and painting keep their pace. A turn costs the view a little (the new rows announced, a
// repaint), so slices are not made smaller than the eye needs.
static const int kSliceMs = 15;
static const int kSliceStep = 512;

void DataSet::open()
{
    DataSetPrivate *d = m_d.get();
    if (d->active)
        return;
    if (!d->con)
        throw DataSetError(QStringLiteral("Skup podataka nema vezu sa bazom"));
    auto q = std::make_unique<dbaccess::Query>(*d->con, d->sql);
    for (const QString &name : q->paramNames())
        q->setParam(name, d->params.value(name));
    q->open();
    if (d->fetchFirst <= 0 || d->con->inTransaction()) {
        loadFrom(*q, -1, true);
        return;
    }
    // The first rows now, the rest from the event loop: the cursor stays open on its own
    // auto-commit transaction until the last slice (or close()).
    d->pending = std::move(q);
    try {
        loadFrom(*d->pending, d->fetchFirst, false);
    } catch (...) {
        d->pending.reset();
        throw;
    }
}

void DataSet::loadFrom(dbaccess::Query &q) { loadFrom(q, -1, false); }

void DataSet::loadFrom(dbaccess::Query &q, int limit, bool watch)
{
    DataSetPrivate *d = m_d.get();
    if (d->active)
        close();
    d->buildFields(q.columns());
    d->store.clear();
    d->meta.clear();
    // Row ids are 32 bits: they start again once a full load might not fit below 2^32.
    if (d->nextId > 0xFFFFFFFFull - 0x80000000ull)
        d->nextId = 1;
    d->log.clear();
    d->liveChanges = 0;
    if (d->readRows(q, limit, false, watch))
        d->pending.reset();
    // Stopped by the user: what was read is shown, and the list says it is cut short.
    if (d->cancelAsked)
        d->markCutShort();
    d->active = true;
    d->state = State::Browse;
    try {
        d->compileFilterNow();
    } catch (...) {
        close();
        throw;
    }
    d->rebuildView();
    d->cur = d->visibleCount() > 0 ? 0 : -1;
    d->bof = true;
    d->eof = d->cur < 0;
    if (d->pending) {
        if (!d->sliceTimer) {
            d->sliceTimer = new QTimer(this);
            d->sliceTimer->setSingleShot(true);
            d->sliceTimer->setInterval(0);
            connect(d->sliceTimer, &QTimer::timeout, this, [d] { d->fetchSlice(); });
        }
        d->sliceTimer->start();
    }
    if (d->signalsOn()) {
        emit activeChanged(true);
        emit stateChanged(State::Browse);
        emit rowsReset();
        emit currentChanged(d->cur);
    }
    if (d->afterOpen)
        d->afterOpen(*this);
    d->scrolled();
    if (d->cutShort && d->signalsOn())
        emit fetchStopped();
}

bool DataSetPrivate::readRows(dbaccess::Query &src, int limit, bool live, bool watch)
{
    const int n = dataCount;
    const int from = rowCount();
    std::vector<Value> row(size_t(src.columnCount()));
    // Texts go from the engine's buffer to the store as UTF-8, without a QString in between.
    const int cols = std::min(n, src.columnCount());
    std::vector<QByteArrayView> texts(static_cast<size_t>(cols));
    std::vector<int> textCols, valueCols;
    for (int i = 0; i < cols; ++i)
        (store.keepsText(i) ? textCols : valueCols).push_back(i);
    bool done = false;
    cancelAsked = false;
    Progress *const watcher = watch ? progress : nullptr;
    for (int k = 0; limit < 0 || k < limit; ++k) {
        if (watcher && k % ProgressTicker::kEvery == 0 && !watcher->step(rowCount(), 0)) {
            cancelAsked = true;
            done = true;
            break;
        }
        if (!src.next()) {
            done = true;
            break;
        }
        for (const int i : valueCols)
            row[size_t(i)] = src.value(i);
        for (const int i : textCols) {
            if (!src.textBytes(i, texts[size_t(i)])) {
                texts[size_t(i)] = QByteArrayView();
                row[size_t(i)] = src.value(i);
            }
        }
        store.appendRow(row.data(), texts.data(), cols);
        meta.push_back(RecMeta{quint32(nextId++), -1});
    }
    if (done) {
        store.squeeze();
        meta.squeeze();
    }
    for (int i = from; i < rowCount(); ++i) {
        if (hasCalc)
            calcStored(i);
        if (live && useView && acceptsStored(i))
            view.push_back(i);
    }
    ++version;
    return done;
}

void DataSetPrivate::fetchSlice()
{
    if (!pending || !active)
        return;
    const int before = visibleCount();
    QString failure;
    QElapsedTimer clock;
    clock.start();
    try {
        while (pending && !clock.hasExpired(kSliceMs))
            if (readRows(*pending, kSliceStep, true))
                pending.reset();
    } catch (const std::exception &e) {
        pending.reset();
        failure = dbaccess::errorText(e);
        markCutShort();
    }
    if (visibleCount() > before && signalsOn())
        emit q->rowsFetched(before, visibleCount() - 1);
    if (pending) {
        sliceTimer->start();
    } else if (!failure.isEmpty()) {
        emit q->fetchFailed(failure);
        emit q->fetchStopped();
    } else {
        emit q->fetchFinished();
    }
}

void DataSetPrivate::fetchRest()
{
    if (!pending)
        return;
    sliceTimer->stop();
    // Taken first: a handler of the signals below may ask for the whole list again.
    std::unique_ptr<dbaccess::Query> cursor = std::move(pending);
    const int before = visibleCount();
    auto announce = [&] {
        if (visibleCount() > before && signalsOn())
            emit q->rowsFetched(before, visibleCount() - 1);
    };
    try {
        readRows(*cursor, -1, true, true);
    } catch (...) {
        // The caller reports the failure; the list keeps what arrived and says it is incomplete.
        markCutShort();
        announce();
        emit q->fetchStopped();
        throw;
    }
    announce();
    if (cancelAsked) {
        markCutShort();
        emit q->fetchStopped();
    } else {
        emit q->fetchFinished();
    }
}

void DataSetPrivate::stopFetch()
{
    if (sliceTimer)
        sliceTimer->stop();
    pending.reset();
}

void DataSetPrivate::markCutShort()
{
    cutShort = true;
}

void DataSet::cancelFetch()
{
    DataSetPrivate *d = m_d.get();
    if (!d->pending)
        return;
    d->stopFetch(); // the cursor and its transaction end here
    d->markCutShort();
    emit fetchStopped();
}

bool DataSet::isCutShort() const { return m_d->cutShort; }
int DataSet::fetchedCount() const { return m_d->active ? m_d->rowCount() : 0; }
void DataSet::setProgress(Progress *progress) { m_d->progress = progress; }
Progress *DataSet::progress() const { return m_d->progress; }

void DataSet::setFetchInSlices(int firstRows) { m_d->fetchFirst = std::max(0, firstRows); }
int DataSet::fetchInSlices() const { return m_d->fetchFirst; }
bool DataSet::isFetching() const { return m_d->pending != nullptr; }
void DataSet::fetchAll() { m_d->fetchRest(); }

void DataSet::close()
{
    DataSetPrivate *d = m_d.get();
    d->stopFetch();
    d->cutShort = false;
    if (!d->active && d->state == State::Inactive)
        return;
    d->active = false;
    d->store.clear();
    d->store.release();
    d->meta.clear();
    d->meta.shrink_to_fit();
    d->log.clear();
    d->liveChanges = 0;
    d->view.clear();
    d->useView = false;
    d->buffer.clear();
    d->cur = -1;
    d->bof = d->eof = true;
    d->state = State::Inactive;
    ++d->version;
    if (d->signalsOn()) {
        emit stateChanged(State::Inactive);
        emit activeChanged(false);
        emit rowsReset();
    }
}

bool DataSet::isActive() const { return m_d->active; }

void DataSet::refresh()
{
    DataSetPrivate *d = m_d.get();
    if (!d->active)
        throw DataSetError(QStringLiteral("Skup podataka nije otvoren"));
    if (isEditing() || d->liveChanges > 0)
        throw DataSetError(QStringLiteral("Izmene moraju biti snimljene pre osvežavanja podataka"));
    // Remember the current row by key (or its position when there is no key).
    std::vector<Value> key;
    const QString keys = d->keyFields.join(';');
    const int oldRow = d->cur;
    if (d->cur >= 0 && !d->keyFields.isEmpty())
        for (const QString &k : d->keyFields)
            key.push_back(field(k).value());
    disableControls();
    try {
        DataSetHandler scroll = std::move(d->afterScroll);
        d->afterScroll = nullptr;
        try {
            close();
            open();
        } catch (...) {
            d->afterScroll = std::move(scroll);
            throw;
        }
        d->afterScroll = std::move(scroll);
        d->fetchRest();
        bool found = false;
        if (!key.empty()) {
            for (int r = 0; r < d->visibleCount() && !found; ++r) {
                bool eq = true;
                for (size_t i = 0; i < key.size() && eq; ++i)
                    eq = sameValue(value(r, d->keyFields[int(i)]), key[i]);
                if (eq) {
                    d->cur = r;
                    found = true;
                }
            }
        }
        if (!found && oldRow >= 0)
            d->cur = std::min(oldRow, d->visibleCount() - 1);
        d->bof = d->cur <= 0;
        d->eof = d->cur < 0;
        Q_UNUSED(keys);
    } catch (...) {
        enableControls();
        throw;
    }
    enableControls();
    d->scrolled();
}

} // namespace dataset
