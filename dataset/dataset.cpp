#include "dataset_p.h"

#include "coercion_p.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace dataset {

// ---------------------------------------------------------------- values

static bool isIntegral(Type t)
{
    return t == Type::SmallInt || t == Type::Integer || t == Type::BigInt || t == Type::Boolean;
}

int compareValues(const Value &a, const Value &b, bool caseInsensitive)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    const Type ta = a.type(), tb = b.type();
    if (isIntegral(ta) && isIntegral(tb)) {
        const qint64 x = a.toInt64(), y = b.toInt64();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (isNumeric(ta) || isNumeric(tb)) {
        bool okA = true, okB = true;
        const double x = ta == Type::Text ? a.toString().trimmed().toDouble(&okA) : a.toDouble();
        const double y = tb == Type::Text ? b.toString().trimmed().toDouble(&okB) : b.toDouble();
        if (okA && okB)
            return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (isTemporal(ta) && isTemporal(tb)) {
        if (ta == Type::Time || tb == Type::Time) {
            const QTime x = a.toTime(), y = b.toTime();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (ta == Type::Blob && tb == Type::Blob)
        return a.toBlob() < b.toBlob() ? -1 : (a.toBlob() == b.toBlob() ? 0 : 1);
    return QString::compare(a.toString(), b.toString(),
                            caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

bool sameValue(const Value &a, const Value &b) { return compareValues(a, b) == 0; }

// ---------------------------------------------------------------- Field

static DataSetPrivate *dp(DataSet *ds)
{
    if (!ds)
        throw DataSetError(QStringLiteral("Polje nije vezano za skup podataka"));
    return ds->d();
}

const FieldDef &Field::def() const
{
    DataSetPrivate *d = dp(m_ds);
    if (m_index < 0 || m_index >= int(d->fields.size()))
        throw DataSetError(QStringLiteral("Nepostojeće polje"));
    return d->fields[size_t(m_index)];
}

static FieldDef &mdef(const Field &f) { return const_cast<FieldDef &>(f.def()); }

QString Field::name() const { return def().name; }
FieldKind Field::kind() const { return def().kind; }
dbaccess::Type Field::type() const { return def().type; }
int Field::size() const { return def().size; }
int Field::scale() const { return def().scale; }
bool Field::required() const { return def().required; }
bool Field::readOnly() const { return def().readOnly; }
bool Field::visible() const { return def().visible; }
QString Field::displayLabel() const { return def().displayLabel.isEmpty() ? def().name : def().displayLabel; }
QString Field::displayFormat() const { return def().displayFormat; }
QString Field::origin() const { return def().origin; }
QString Field::relation() const { return def().relation; }
void Field::setRequired(bool on) { mdef(*this).required = on; }
void Field::setReadOnly(bool on) { mdef(*this).readOnly = on; }
void Field::setWriteBack(bool on) { mdef(*this).writeBack = on; }
void Field::setVisible(bool on) { mdef(*this).visible = on; }
void Field::setDisplayLabel(const QString &label) { mdef(*this).displayLabel = label; }
void Field::setDisplayFormat(const QString &format) { mdef(*this).displayFormat = format; }
void Field::setEditFormat(const QString &format) { mdef(*this).editFormat = format; }
void Field::setOnChange(FieldHandler handler) { mdef(*this).onChange = std::move(handler); }

Value Field::value() const
{
    def();
    DataSetPrivate *d = m_ds->d();
    return d->currentValue(m_index);
}

Value Field::oldValue() const
{
    const FieldDef &f = def();
    DataSetPrivate *d = m_ds->d();
    if (d->cur < 0 || f.kind != FieldKind::Data)
        return value();
    const int s = d->storageOf(d->cur);
    if (d->state == State::Insert)
        return Value();
    const int log = d->meta[size_t(s)].log;
    if (log >= 0) {
        const LogEntry &e = d->log[size_t(log)];
        if (e.kind == UpdateKind::Insert)
            return Value();
        return e.old[size_t(m_index)];
    }
    return d->cell(s, m_index);
}

void Field::setValue(const Value &v)
{
    const FieldDef &f = def();
    DataSetPrivate *d = m_ds->d();
    if (d->inCalc) {
        if (f.kind != FieldKind::Calculated)
            throw DataSetError(QStringLiteral("Polje %1 se ne može menjati pri računanju").arg(f.name));
        d->ctx[m_index] = coerce(v, f);
        return;
    }
    if (f.kind == FieldKind::Lookup)
        throw DataSetError(QStringLiteral("Polje %1 se ne može menjati").arg(f.name));
    if (d->state != State::Edit && d->state != State::Insert)
        throw DataSetError(QStringLiteral("Podaci nisu u režimu izmene ili unosa (polje %1)").arg(f.name));
    d->buffer[size_t(m_index)] = coerce(v, f);
    d->modified = true;
    d->calcRow(d->buffer.data());
    // Handlers may reassign fields (even this one); copy the handler so a reset inside it is safe.
    Field self(m_ds, m_index);
    if (f.onChange) {
        FieldHandler h = f.onChange;
        h(self);
    }
    if (d->onFieldChange) {
        FieldHandler h = d->onFieldChange;
        h(self);
    }
    if (d->signalsOn()) {
        emit m_ds->fieldChanged(d->fields[size_t(m_index)].name);
        emit m_ds->rowChanged(d->cur);
    }
}

// ---------------------------------------------------------------- Change

static int changeField(const Change &c, const QString &field)
{
    const int i = c.dataSet ? c.dataSet->fieldIndex(field) : -1;
    if (i < 0 || (c.dataSet && i >= c.dataSet->d()->dataCount))
        throw DataSetError(QStringLiteral("Nepostojeće polje: %1").arg(field));
    return i;
}

Value Change::oldValue(const QString &field) const
{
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
    return kind == UpdateKind::Delete ? oldValue(field) : newValue(field);
}

bool Change::isChanged(const QString &field) const
{
    if (kind == UpdateKind::Insert)
        return !newValue(field).isNull();
    if (kind == UpdateKind::Delete)
        return false;
    return !sameValue(oldValue(field), newValue(field));
}

// ---------------------------------------------------------------- private helpers

int DataSetPrivate::visibleOf(int storage) const
{
    if (!useView)
        return storage < rowCount() ? storage : -1;
    auto it = std::lower_bound(view.begin(), view.end(), storage);
    return it != view.end() && *it == storage ? int(it - view.begin()) : -1;
}

Value DataSetPrivate::currentValue(int field) const
{
    if (ctx)
        return ctx[field];
    if (state == State::Edit || state == State::Insert)
        return buffer[size_t(field)];
    if (cur >= 0 && cur < visibleCount())
        return cell(storageOf(cur), field);
    return Value();
}

int DataSetPrivate::storageById(quint64 id) const
{
    for (int i = 0; i < rowCount(); ++i)
        if (meta[size_t(i)].id == id)
            return i;
    return -1;
}

static FieldDef dataFieldFrom(const dbaccess::ColumnInfo &c)
{
    FieldDef f;
    f.name = c.name;
    f.kind = FieldKind::Data;
    f.type = c.type;
    f.size = c.size;
    f.scale = c.scale;
    f.origin = c.field;
    f.relation = c.relation;
    f.required = !c.nullable;
    return f;
}

void DataSetPrivate::buildFields(const std::vector<dbaccess::ColumnInfo> &cols)
{
    std::vector<FieldDef> prev = std::move(fields);
    fields.clear();
    for (const auto &c : cols)
        fields.push_back(dataFieldFrom(c));
    dataCount = int(fields.size());

    // The table: as set, else the relation of the first key field, else of the first column that has one.
    effectiveTable = tableName;
    if (effectiveTable.isEmpty()) {
        for (const QString &k : keyFields)
            for (const FieldDef &f : fields)
                if (f.name.compare(k, Qt::CaseInsensitive) == 0 && !f.relation.isEmpty() &&
                    effectiveTable.isEmpty())
                    effectiveTable = f.relation;
        for (const FieldDef &f : fields)
            if (effectiveTable.isEmpty() && !f.relation.isEmpty())
                effectiveTable = f.relation;
    }
    for (FieldDef &f : fields) {
        const bool own = !f.relation.isEmpty() && !f.origin.isEmpty() &&
                         f.relation.compare(effectiveTable, Qt::CaseInsensitive) == 0;
        f.readOnly = !own;
        f.required = f.required && own;
    }

    // What the screen set on these fields before (an earlier open, or declared data fields) stays.
    auto carry = [](FieldDef &f, const FieldDef &o) {
        f.required = o.required;
        f.readOnly = o.readOnly;
        f.writeBack = o.writeBack;
        f.visible = o.visible;
        f.displayLabel = o.displayLabel;
        f.displayFormat = o.displayFormat;
        f.editFormat = o.editFormat;
        f.onChange = o.onChange;
    };
    for (FieldDef &f : fields) {
        for (const FieldDef &o : prev)
            if (o.kind == FieldKind::Data && o.name == f.name)
                carry(f, o);
        for (const FieldDef &o : declared)
            if (o.kind == FieldKind::Data && o.name == f.name && prev.empty()) {
                f.required = f.required || o.required;
                f.visible = o.visible;
                f.displayLabel = o.displayLabel;
                f.displayFormat = o.displayFormat;
                f.editFormat = o.editFormat;
                f.onChange = o.onChange;
                f.writeBack = o.writeBack;
                if (o.readOnly)
                    f.readOnly = true;
            }
    }
    for (const FieldDef &o : declared) {
        if (o.kind == FieldKind::Data)
            continue;
        FieldDef f = o;
        for (const FieldDef &p : prev)
            if (p.name == o.name && p.kind == o.kind) {
                f.visible = p.visible;
                f.displayLabel = p.displayLabel;
                f.displayFormat = p.displayFormat;
            }
        fields.push_back(f);
    }
    finishFields();
}

void DataSetPrivate::finishFields()
{
    index.clear();
    hasCalc = false;
    for (size_t i = 0; i < fields.size(); ++i) {
        const QString key = fields[i].name.toUpper();
        if (!index.contains(key))
            index.insert(key, int(i));
        if (fields[i].kind != FieldKind::Data)
            hasCalc = true;
    }
    stride = int(fields.size());
    std::vector<Type> types;
    std::vector<int> scales;
    for (const FieldDef &f : fields) {
        types.push_back(f.type);
        scales.push_back(f.scale);
    }
    store.reset(types, scales);
    meta.clear();
}

void DataSetPrivate::calcRow(Value *row)
{
    if (!hasCalc)
        return;
    for (int i = dataCount; i < stride; ++i) {
        const FieldDef &f = fields[size_t(i)];
        if (f.kind == FieldKind::Calculated) {
            row[i] = Value();
        } else if (f.kind == FieldKind::Lookup) {
            std::vector<Value> keys;
            const QStringList names = f.keyFields.split(';', Qt::SkipEmptyParts);
            bool anyNull = false;
            for (const QString &n : names) {
                const int k = index.value(n.trimmed().toUpper(), -1);
                keys.push_back(k >= 0 ? row[k] : Value());
                anyNull = anyNull || keys.back().isNull();
            }
            row[i] = (!f.lookupDataSet || anyNull || keys.empty())
                         ? Value()
                         : f.lookupDataSet->lookup(f.lookupKeyFields, keys, f.lookupResultField);
        }
    }
    if (onCalcFields) {
        Value *saved = ctx;
        const bool savedCalc = inCalc;
        ctx = row;
        inCalc = true;
        try {
            onCalcFields(*q);
        } catch (...) {
            ctx = saved;
            inCalc = savedCalc;
            throw;
        }
        ctx = saved;
        inCalc = savedCalc;
    }
}

void DataSetPrivate::calcStored(int s)
{
    if (!hasCalc)
        return;
    // A handler may read another stored row of this dataset: then a row vector of its own.
    std::vector<Value> own;
    std::vector<Value> &row = scratchBusy ? own : scratch;
    const bool wasBusy = scratchBusy;
    scratchBusy = true;
    try {
        store.readRow(s, row);
        calcRow(row.data());
    } catch (...) {
        scratchBusy = wasBusy;
        throw;
    }
    scratchBusy = wasBusy;
    for (int i = dataCount; i < stride; ++i)
        store.set(s, i, row[size_t(i)]);
}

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

void DataSetPrivate::insertStorage(int pos, const std::vector<Value> &values, quint64 id, int logIdx)
{
    store.insertRow(pos, values.data());
    meta.insert(meta.begin() + pos, RecMeta{id, logIdx});
    if (useView) {
        auto it = std::lower_bound(view.begin(), view.end(), pos);
        for (auto j = it; j != view.end(); ++j)
            ++*j;
        view.insert(it, pos);
    }
    ++version;
}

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
    state = s;
    if (signalsOn())
        emit q->stateChanged(s);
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

// ---------------------------------------------------------------- DataSet

DataSet::DataSet(QObject *parent) : QObject(parent), m_d(std::make_unique<DataSetPrivate>())
{
    m_d->q = this;
}

DataSet::DataSet(dbaccess::Connection *con, const QString &sql, QObject *parent) : DataSet(parent)
{
    m_d->con = con;
    m_d->sql = sql;
}

DataSet::~DataSet() = default;

void DataSet::setConnection(dbaccess::Connection *con) { m_d->con = con; }
dbaccess::Connection *DataSet::connection() const { return m_d->con; }
void DataSet::setSql(const QString &sql) { m_d->sql = sql; }
QString DataSet::sql() const { return m_d->sql; }
Params &DataSet::params() { return m_d->params; }
const Params &DataSet::params() const { return m_d->params; }

void DataSet::setKeyFields(const QString &fields)
{
    m_d->keyFields.clear();
    for (const QString &f : fields.split(';', Qt::SkipEmptyParts))
        if (!f.trimmed().isEmpty())
            m_d->keyFields << f.trimmed().toUpper();
}

QStringList DataSet::keyFields() const { return m_d->keyFields; }
void DataSet::setTableName(const QString &table) { m_d->tableName = table; }

QString DataSet::tableName() const
{
    return m_d->active ? m_d->effectiveTable : m_d->tableName;
}

static void checkInactive(DataSetPrivate *d, const QString &what)
{
    if (d->active)
        throw DataSetError(QStringLiteral("Polje %1 se ne može dodati otvorenom skupu podataka").arg(what));
}

// A field the DataSet computes itself: read-only, never written back.
static FieldDef computedField(const QString &name, FieldKind kind, dbaccess::Type type, int size)
{
    FieldDef f;
    f.name = name.toUpper();
    f.kind = kind;
    f.type = type;
    f.size = size;
    f.readOnly = true;
    f.writeBack = false;
    return f;
}

Field DataSet::declareField(const FieldDef &f)
{
    m_d->declared.push_back(f);
    m_d->fields.push_back(f);
    m_d->finishFields();
    return Field(this, int(m_d->fields.size()) - 1);
}

Field DataSet::addCalculatedField(const QString &name, dbaccess::Type type, int size)
{
    checkInactive(m_d.get(), name);
    return declareField(computedField(name, FieldKind::Calculated, type, size));
}

Field DataSet::addLookupField(const QString &name, dbaccess::Type type, int size, const QString &keyFields,
                              DataSet *lookupDataSet, const QString &lookupKeyFields,
                              const QString &lookupResultField)
{
    checkInactive(m_d.get(), name);
    FieldDef f = computedField(name, FieldKind::Lookup, type, size);
    f.keyFields = keyFields;
    f.lookupDataSet = lookupDataSet;
    f.lookupKeyFields = lookupKeyFields;
    f.lookupResultField = lookupResultField;
    return declareField(f);
}

Field DataSet::addDataField(const QString &name, dbaccess::Type type, int size, bool required)
{
    checkInactive(m_d.get(), name);
    FieldDef f;
    f.name = name.toUpper();
    f.kind = FieldKind::Data;
    f.type = type;
    f.size = size;
    f.required = required;
    // Declared data fields go before calculated ones, as a query's columns would.
    auto it = std::find_if(m_d->declared.begin(), m_d->declared.end(),
                           [](const FieldDef &x) { return x.kind != FieldKind::Data; });
    const int pos = int(it - m_d->declared.begin());
    m_d->declared.insert(it, f);
    m_d->fields = m_d->declared;
    m_d->finishFields();
    return Field(this, pos);
}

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
    std::vector<Value> row;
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
        src.fetchRow(row);
        store.appendRow(row.data(), n);
        meta.push_back(RecMeta{nextId++, -1});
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

int DataSet::fieldCount() const { return int(m_d->fields.size()); }

const FieldDef &DataSet::fieldDef(int index) const
{
    if (index < 0 || index >= fieldCount())
        throw DataSetError(QStringLiteral("Nepostojeće polje broj %1").arg(index));
    return m_d->fields[size_t(index)];
}

QStringList DataSet::fieldNames() const
{
    QStringList out;
    for (const FieldDef &f : m_d->fields)
        out << f.name;
    return out;
}

int DataSet::fieldIndex(const QString &name) const { return m_d->index.value(name.trimmed().toUpper(), -1); }

Field DataSet::field(const QString &name)
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw DataSetError(QStringLiteral("Nepostojeće polje: %1").arg(name));
    return Field(this, i);
}

Field DataSet::field(int index)
{
    fieldDef(index);
    return Field(this, index);
}

Field DataSet::findField(const QString &name)
{
    const int i = fieldIndex(name);
    return i < 0 ? Field() : Field(this, i);
}

int DataSet::recordCount() const { return m_d->active ? m_d->visibleCount() : 0; }
int DataSet::currentRow() const { return m_d->cur; }
bool DataSet::bof() const { return m_d->bof; }
bool DataSet::eof() const { return m_d->eof; }

static void checkActive(DataSetPrivate *d)
{
    if (!d->active)
        throw DataSetError(QStringLiteral("Skup podataka nije otvoren"));
}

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
    if (row < 0 || row >= recordCount() || fieldIndex < 0 || fieldIndex >= d->stride)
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

UpdateKind DataSet::rowUpdateKind(int row) const
{
    const DataSetPrivate *d = m_d.get();
    if (row < 0 || row >= recordCount())
        return UpdateKind::Unmodified;
    if (row == d->cur && d->state == State::Insert)
        return UpdateKind::Insert;
    const int log = d->meta[size_t(d->storageOf(row))].log;
    return log < 0 ? UpdateKind::Unmodified : d->log[size_t(log)].kind;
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
    if (d->beforeEdit)
        d->beforeEdit(*this);
    d->store.readRow(d->storageOf(d->cur), d->buffer);
    d->modified = false;
    d->setState(State::Edit);
}

static void startInsert(DataSet *ds, DataSetPrivate *d, bool atEnd)
{
    checkActive(d);
    ds->checkBrowseMode();
    d->fetchRest(); // a new row goes among the rows of the whole list, not before rows still to come
    int pos;
    if (atEnd || d->cur < 0)
        pos = d->rowCount();
    else
        pos = d->storageOf(d->cur);
    std::vector<Value> empty(size_t(d->stride));
    const quint64 id = d->nextId++;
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
    if (d->beforePost)
        d->beforePost(*this);
    for (int i = 0; i < d->dataCount; ++i) {
        const FieldDef &f = d->fields[size_t(i)];
        if (f.required && d->buffer[size_t(i)].isNull())
            throw DataSetError(QStringLiteral("Polje '%1' mora imati vrednost.").arg(f.displayLabel.isEmpty()
                                                                                       ? f.name
                                                                                       : f.displayLabel));
    }
    const int s = d->storageOf(d->cur);
    RecMeta &m = d->meta[size_t(s)];
    if (d->state == State::Insert) {
        LogEntry e;
        e.kind = UpdateKind::Insert;
        e.recId = m.id;
        m.log = int(d->log.size());
        d->log.push_back(std::move(e));
        ++d->liveChanges;
        d->store.writeRow(s, d->buffer.data());
    } else if (d->modified) {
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
    RecMeta m = d->meta[size_t(s)];
    if (m.log >= 0) {
        LogEntry &e = d->log[size_t(m.log)];
        if (e.kind == UpdateKind::Insert) {
            e.live = false;
            --d->liveChanges;
        } else {
            e.kind = UpdateKind::Delete;
            e.posHint = s;
        }
    } else {
        LogEntry e;
        e.kind = UpdateKind::Delete;
        e.recId = m.id;
        d->store.readRow(s, e.old);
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
    post();
}

int DataSet::changeCount() const { return m_d->liveChanges; }

void DataSet::cancelUpdates()
{
    DataSetPrivate *d = m_d.get();
    if (!d->active)
        return;
    if (isEditing())
        cancel();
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
    for (auto it = drop.rbegin(); it != drop.rend(); ++it) {
        d->store.eraseRow(*it);
        d->meta.erase(d->meta.begin() + *it);
    }
    // Deleted rows come back where they were, latest deletion undone first.
    for (auto it = d->log.rbegin(); it != d->log.rend(); ++it) {
        if (!it->live || it->kind != UpdateKind::Delete)
            continue;
        const int p = std::min(it->posHint, d->rowCount());
        d->store.insertRow(p, it->old.data());
        d->meta.insert(d->meta.begin() + p, RecMeta{it->recId, -1});
    }
    for (RecMeta &m : d->meta)
        m.log = -1;
    d->log.clear();
    d->liveChanges = 0;
    ++d->version;
    if (d->hasCalc)
        for (int i = 0; i < d->rowCount(); ++i)
            d->calcStored(i);
    d->rebuildView();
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
    e.live = false;
    --d->liveChanges;
    d->meta[size_t(s)].log = -1;
    if (e.kind == UpdateKind::Insert) {
        d->eraseStorage(s);
        if (d->signalsOn())
            emit rowRemoved(row);
        d->cur = -2;
        d->setCurrent(row >= d->visibleCount() ? row - 1 : row);
        d->scrolled();
    } else {
        d->store.writeRow(s, e.old.data());
        d->calcStored(s);
        ++d->version;
        if (d->signalsOn())
            emit rowChanged(row);
    }
}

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
        c.logIndex = int(out.size());
        c.dataSet = this;
        if (e.kind != UpdateKind::Insert)
            c.oldValues.assign(e.old.begin(), e.old.begin() + ptrdiff_t(std::min(n, e.old.size())));
        if (e.kind != UpdateKind::Delete && rowOf[li] >= 0) {
            d->store.readRow(rowOf[li], c.newValues);
            c.newValues.resize(n);
        }
        out.push_back(std::move(c));
    }
    return out;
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

void DataSet::setOnNewRecord(DataSetHandler h) { m_d->onNewRecord = std::move(h); }
void DataSet::setBeforePost(DataSetHandler h) { m_d->beforePost = std::move(h); }
void DataSet::setAfterPost(DataSetHandler h) { m_d->afterPost = std::move(h); }
void DataSet::setBeforeDelete(DataSetHandler h) { m_d->beforeDelete = std::move(h); }
void DataSet::setAfterDelete(DataSetHandler h) { m_d->afterDelete = std::move(h); }
void DataSet::setAfterScroll(DataSetHandler h) { m_d->afterScroll = std::move(h); }
void DataSet::setAfterOpen(DataSetHandler h) { m_d->afterOpen = std::move(h); }
void DataSet::setBeforeEdit(DataSetHandler h) { m_d->beforeEdit = std::move(h); }
void DataSet::setOnCancel(DataSetHandler h) { m_d->onCancel = std::move(h); }
void DataSet::setOnCalcFields(DataSetHandler h) { m_d->onCalcFields = std::move(h); }
void DataSet::setOnFieldChange(FieldHandler h) { m_d->onFieldChange = std::move(h); }

void DataSet::disableControls() { ++m_d->disabled; }

void DataSet::enableControls()
{
    if (m_d->disabled == 0)
        return;
    if (--m_d->disabled == 0) {
        emit stateChanged(m_d->state);
        emit rowsReset();
        emit currentChanged(m_d->cur);
    }
}

bool DataSet::controlsDisabled() const { return m_d->disabled > 0; }

} // namespace dataset
