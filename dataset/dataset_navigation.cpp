// The cursor over the visible rows: moving, locating and looking up, bookmarks, and the filter
// that decides which stored rows are visible.
#include "dataset_p.h"

#include "coercion_p.h"

#include <algorithm>

namespace dataset {

bool DataSetPrivate::acceptsStored(int s)
{
    if (!filtered)
        return true;
    std::vector<Value> own;
    std::vector<Value> &row = scratchBusy ? own : scratch;
    const bool wasBusy = scratchBusy;
    scratchBusy = true;
    bool ok = false;
    try {
        store.readRow(s, row);
        ok = accepts(row.data());
    } catch (...) {
        scratchBusy = wasBusy;
        throw;
    }
    scratchBusy = wasBusy;
    return ok;
}

bool DataSetPrivate::accepts(Value *row)
{
    if (!filtered)
        return true;
    if (filterExpr && !evalFilter(filterExpr.get(), row, filterCI))
        return false;
    if (filterFn) {
        Value *saved = ctx;
        ctx = row;
        bool ok = false;
        try {
            ok = filterFn(*q);
        } catch (...) {
            ctx = saved;
            throw;
        }
        ctx = saved;
        return ok;
    }
    return true;
}

void DataSetPrivate::rebuildView()
{
    view.clear();
    useView = filtered && (filterExpr || filterFn);
    if (!useView)
        return;
    for (int i = 0; i < rowCount(); ++i)
        if (acceptsStored(i))
            view.push_back(i);
}

void DataSetPrivate::setCurrent(int row)
{
    const int n = visibleCount();
    if (n == 0)
        row = -1;
    else
        row = std::clamp(row, 0, n - 1);
    if (row != cur) {
        cur = row;
        if (signalsOn())
            emit q->currentChanged(cur);
    }
}

void DataSetPrivate::scrolled()
{
    if (afterScroll)
        afterScroll(*q);
}

void DataSetPrivate::compileFilterNow()
{
    filterExpr.reset();
    if (!filterText.trimmed().isEmpty())
        filterExpr = compileFilter(filterText, fields, filterCI);
}

int DataSet::recordCount() const { return m_d->active ? m_d->visibleCount() : 0; }
int DataSet::currentRow() const { return m_d->cur; }
bool DataSet::bof() const { return m_d->bof; }
bool DataSet::eof() const { return m_d->eof; }

void DataSet::first()
{
    checkActive(m_d.get());
    checkBrowseMode();
    m_d->setCurrent(0);
    m_d->bof = true;
    m_d->eof = m_d->cur < 0;
    m_d->scrolled();
}

void DataSet::last()
{
    checkActive(m_d.get());
    m_d->fetchRest();
    checkBrowseMode();
    m_d->setCurrent(m_d->visibleCount() - 1);
    m_d->eof = true;
    m_d->bof = m_d->cur < 0;
    m_d->scrolled();
}

void DataSet::next()
{
    checkActive(m_d.get());
    checkBrowseMode();
    DataSetPrivate *d = m_d.get();
    if (d->cur == d->visibleCount() - 1)
        d->fetchRest();
    if (d->cur >= 0 && d->cur < d->visibleCount() - 1) {
        d->setCurrent(d->cur + 1);
        d->bof = d->eof = false;
        d->scrolled();
    } else {
        d->eof = true;
    }
}

void DataSet::prior()
{
    checkActive(m_d.get());
    checkBrowseMode();
    DataSetPrivate *d = m_d.get();
    if (d->cur > 0) {
        d->setCurrent(d->cur - 1);
        d->bof = d->eof = false;
        d->scrolled();
    } else {
        d->bof = true;
    }
}

void DataSet::moveTo(int row)
{
    checkActive(m_d.get());
    DataSetPrivate *d = m_d.get();
    if (row < 0 || row >= d->visibleCount())
        throw DataSetError(QStringLiteral("Nepostojeći red %1").arg(row));
    if (row == d->cur && !isEditing())
        return;
    checkBrowseMode();
    d->setCurrent(row);
    d->bof = d->eof = false;
    d->scrolled();
}

bool DataSet::locate(const QString &fields, const std::vector<Value> &values, bool caseInsensitive)
{
    checkActive(m_d.get());
    const QStringList names = fields.split(';', Qt::SkipEmptyParts);
    if (names.size() != int(values.size()))
        throw DataSetError(QStringLiteral("Broj polja i vrednosti se ne slaže"));
    std::vector<int> idx;
    for (const QString &n : names)
        idx.push_back(field(n.trimmed()).index());
    checkBrowseMode();
    DataSetPrivate *d = m_d.get();
    d->fetchRest();
    for (int r = 0; r < d->visibleCount(); ++r) {
        const int s = d->storageOf(r);
        bool eq = true;
        for (size_t i = 0; i < idx.size() && eq; ++i) {
            const Value v = d->cell(s, idx[i]);
            eq = !v.isNull() && !values[i].isNull() ? compareValues(v, values[i], caseInsensitive) == 0
                                                    : v.isNull() && values[i].isNull();
        }
        if (eq) {
            d->setCurrent(r);
            d->bof = d->eof = false;
            d->scrolled();
            return true;
        }
    }
    return false;
}

Value DataSet::lookup(const QString &keyFields, const std::vector<Value> &values,
                      const QString &resultField) const
{
    if (!m_d->active)
        return Value();
    m_d->fetchRest();
    const DataSetPrivate *d = m_d.get();
    const QStringList names = keyFields.split(';', Qt::SkipEmptyParts);
    const int res = fieldIndex(resultField);
    if (res < 0 || names.size() != int(values.size()))
        throw DataSetError(QStringLiteral("Nepostojeće polje: %1").arg(res < 0 ? resultField : keyFields));
    std::vector<int> idx;
    for (const QString &n : names) {
        const int i = fieldIndex(n);
        if (i < 0)
            throw DataSetError(QStringLiteral("Nepostojeće polje: %1").arg(n));
        idx.push_back(i);
    }
    if (idx.size() == 1) {
        // One key field: a hash of its values, rebuilt after any change of this dataset.
        if (d->lookupVersion != d->version) {
            d->lookupCache.clear();
            d->lookupVersion = d->version;
        }
        const QString cacheKey = QString::number(idx[0]);
        auto it = d->lookupCache.find(cacheKey);
        if (it == d->lookupCache.end()) {
            QHash<QString, int> h;
            for (int r = d->rowCount() - 1; r >= 0; --r) {
                const Value v = d->cell(r, idx[0]);
                if (!v.isNull())
                    h.insert(v.toString(), r);
            }
            it = d->lookupCache.insert(cacheKey, h);
        }
        if (values[0].isNull())
            return Value();
        Value probe;
        try {
            probe = coerce(values[0], d->fields[size_t(idx[0])]);
        } catch (const DataSetError &) {
            return Value(); // a value the key field cannot hold matches no row
        }
        const int r = it->value(probe.toString(), -1);
        return r < 0 ? Value() : d->cell(r, res);
    }
    for (int r = 0; r < d->rowCount(); ++r) {
        bool eq = true;
        for (size_t i = 0; i < idx.size() && eq; ++i) {
            const Value v = d->cell(r, idx[i]);
            eq = !v.isNull() && compareValues(v, values[i]) == 0;
        }
        if (eq)
            return d->cell(r, res);
    }
    return Value();
}

quint64 DataSet::bookmark() const
{
    const DataSetPrivate *d = m_d.get();
    return d->cur >= 0 ? d->meta[size_t(d->storageOf(d->cur))].id : 0;
}

bool DataSet::gotoBookmark(quint64 bookmark)
{
    DataSetPrivate *d = m_d.get();
    const int s = d->storageById(bookmark);
    const int r = s < 0 ? -1 : d->visibleOf(s);
    if (r < 0)
        return false;
    moveTo(r);
    return true;
}

Value DataSet::value(int row, int fieldIndex) const
{
    const DataSetPrivate *d = m_d.get();
    if (!d->active || row < 0 || row >= d->visibleCount() || fieldIndex < 0 || fieldIndex >= d->stride)
        return Value();
    if (row == d->cur && (d->state == State::Edit || d->state == State::Insert))
        return d->buffer[size_t(fieldIndex)];
    return d->cell(d->storageOf(row), fieldIndex);
}

Value DataSet::value(int row, const QString &field) const
{
    const int i = fieldIndex(field);
    if (i < 0)
        throw DataSetError(QStringLiteral("Nepostojeće polje: %1").arg(field));
    return value(row, i);
}

void DataSet::setFilter(const QString &expr)
{
    DataSetPrivate *d = m_d.get();
    if (d->active) {
        FilterPtr compiled;
        if (!expr.trimmed().isEmpty())
            compiled = compileFilter(expr, d->fields, d->filterCI); // throws, leaving the old filter
        checkBrowseMode();
        d->fetchRest();
        d->filterText = expr;
        d->filterExpr = std::move(compiled);
        if (d->filtered) {
            d->rebuildView();
            d->setCurrent(0);
            d->cur = d->visibleCount() > 0 ? 0 : -1;
            d->bof = true;
            d->eof = d->cur < 0;
            if (d->signalsOn()) {
                emit rowsReset();
                emit currentChanged(d->cur);
            }
            d->scrolled();
        }
    } else {
        d->filterText = expr;
        d->filterExpr.reset();
    }
}

QString DataSet::filter() const { return m_d->filterText; }

void DataSet::setFiltered(bool on)
{
    DataSetPrivate *d = m_d.get();
    if (d->filtered == on)
        return;
    if (!d->active) {
        d->filtered = on;
        return;
    }
    d->fetchRest();
    if (on && !d->filterExpr && !d->filterText.trimmed().isEmpty())
        d->compileFilterNow();
    checkBrowseMode();
    d->filtered = on;
    d->rebuildView();
    d->cur = d->visibleCount() > 0 ? 0 : -1;
    d->bof = true;
    d->eof = d->cur < 0;
    if (d->signalsOn()) {
        emit rowsReset();
        emit currentChanged(d->cur);
    }
    d->scrolled();
}

bool DataSet::isFiltered() const { return m_d->filtered; }

void DataSet::setFilterCaseInsensitive(bool on)
{
    m_d->filterCI = on;
    if (m_d->active && !m_d->filterText.trimmed().isEmpty())
        setFilter(m_d->filterText);
}

void DataSet::setFilterFunction(std::function<bool(DataSet &)> accept)
{
    DataSetPrivate *d = m_d.get();
    d->filterFn = std::move(accept);
    if (d->active && d->filtered) {
        checkBrowseMode();
        d->fetchRest();
        d->rebuildView();
        d->cur = d->visibleCount() > 0 ? 0 : -1;
        d->bof = true;
        d->eof = d->cur < 0;
        if (d->signalsOn()) {
            emit rowsReset();
            emit currentChanged(d->cur);
        }
        d->scrolled();
    }
}

} // namespace dataset
