// Fields: their definitions from a query's columns or declared in code, values read and written
// through Field, calculated and lookup fields.
#include "dataset_p.h"

#include "coercion_p.h"

#include <algorithm>

namespace dataset {

// ---------------------------------------------------------------- Field

static DataSetPrivate *dp(DataSet *ds)
{
    // A default-constructed Field, such as findField() returns for an unknown name, has no data
    // set and ends here on first use.
    if (!ds)
        throw DataSetError(QStringLiteral("Polje nije vezano za skup podataka"));
    return ds->d();
}

// The index is checked at each use because a Field holds only its data set and a position, and the
// field list can be rebuilt in between. The reference lasts only until that happens.
const FieldDef &Field::def() const
{
    DataSetPrivate *d = dp(m_ds);
    if (m_index < 0 || m_index >= int(d->fields.size()))
        throw DataSetError(QStringLiteral("Nepostojeće polje"));
    return d->fields[size_t(m_index)];
}

// The definitions sit in the data set's own modifiable vector, so casting const away is allowed. A
// setter changes that shared definition, and other Field objects for the same position see it too.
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
    // Called for its checks alone: an unbound Field or a bad index throws here, before m_ds is
    // used.
    def();
    DataSetPrivate *d = m_ds->d();
    return d->currentValue(m_index);
}

Value Field::oldValue() const
{
    const FieldDef &f = def();
    DataSetPrivate *d = m_ds->d();
    // Computed fields are not tracked in the log, so they give their present value, as does a data
    // set without a current row.
    if (d->cur < 0 || f.kind != FieldKind::Data)
        return value();
    const int s = d->storageOf(d->cur);
    if (d->state == State::Insert)
        return Value();
    const int log = d->meta[size_t(s)].log;
    // The log goes before the store: for a field fetched as 5, posted as 7 and now edited to 9,
    // the old value is 5. A row inserted since the last merge has none, even after its post.
    if (log >= 0) {
        const LogEntry &e = d->log[size_t(log)];
        if (e.kind == UpdateKind::Insert)
            return Value();
        return e.old[size_t(m_index)];
    }
    // With no entry yet, the store still holds the value from before the edit, because changes
    // wait in the buffer.
    return d->cell(s, m_index);
}

void Field::setValue(const Value &v)
{
    const FieldDef &f = def();
    DataSetPrivate *d = m_ds->d();
    // While calcRow() runs the handler, a write goes to the row being computed, whatever the
    // state, and raises no signals or change handlers. Only calculated fields may be set then, so
    // computing a row cannot alter its data.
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
    // Computed fields are refreshed before the handlers run, so these see values that match the
    // new input.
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
        // The name is looked up again by index rather than kept from before the handlers.
        emit m_ds->fieldChanged(d->fields[size_t(m_index)].name);
        emit m_ds->rowChanged(d->cur);
    }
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
    // A first value from the column alone; buildFields() takes it back for columns outside the
    // table being edited.
    f.required = !c.nullable;
    return f;
}

// Rebuilds the list for a query's columns in steps: plain data fields, the table they belong to,
// the flags that follow from it, settings carried over from before, and last the computed fields.
void DataSetPrivate::buildFields(const std::vector<dbaccess::ColumnInfo> &cols)
{
    // The earlier definitions are kept aside, as they hold what was set on the fields before this
    // opening.
    std::vector<FieldDef> prev = std::move(fields);
    fields.clear();
    for (const auto &c : cols)
        fields.push_back(dataFieldFrom(c));
    dataCount = int(fields.size());

    // The table: as set, else the relation of the first key field, else of the first column that has one.
    effectiveTable = tableName;
    if (effectiveTable.isEmpty()) {
        // The loops have no break; the test for an empty effectiveTable is what makes the first
        // match win.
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
        // A column belongs to the edited table when its origin and relation are known and the
        // relation is that table. Expressions and columns of joined tables fail this and become
        // read-only.
        const bool own = !f.relation.isEmpty() && !f.origin.isEmpty() &&
                         f.relation.compare(effectiveTable, Qt::CaseInsensitive) == 0;
        f.readOnly = !own;
        // A column that may not be null in a joined table must not block post(), since its value
        // is not entered here.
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
        // Declarations count directly only when there was no earlier list. They can add a required
        // or read-only mark here but not remove one.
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
    // Computed fields go after all the data fields. Positions 0 to dataCount - 1 are therefore
    // data and the rest are computed, which calcRow(), calcStored() and the change log rely on.
    for (const FieldDef &o : declared) {
        if (o.kind == FieldKind::Data)
            continue;
        FieldDef f = o;
        for (const FieldDef &p : prev)
            if (p.name == o.name && p.kind == o.kind) {
                // Only these display settings come from the earlier list; the rest is taken from
                // the declaration.
                f.visible = p.visible;
                f.displayLabel = p.displayLabel;
                f.displayFormat = p.displayFormat;
            }
        fields.push_back(f);
    }
    finishFields();
}

// Brings the name index, hasCalc, stride and store layout in line with the field list, so it must
// follow each change to that list. Clearing meta discards the rows, which is why fields are set up
// before loading.
void DataSetPrivate::finishFields()
{
    index.clear();
    hasCalc = false;
    for (size_t i = 0; i < fields.size(); ++i) {
        const QString key = fields[i].name.toUpper();
        // With two columns of the same name the first keeps it; the second can be reached by
        // position only.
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

// Fills the computed part of a row, which must have room for stride values. Lookups are resolved
// in field order and the handler comes last, so it can read their results.
void DataSetPrivate::calcRow(Value *row)
{
    if (!hasCalc)
        return;
    for (int i = dataCount; i < stride; ++i) {
        const FieldDef &f = fields[size_t(i)];
        if (f.kind == FieldKind::Calculated) {
            // Emptied first, so a field the handler does not set ends up null and does not keep an
            // earlier result.
            row[i] = Value();
        } else if (f.kind == FieldKind::Lookup) {
            std::vector<Value> keys;
            const QStringList names = f.keyFields.split(';', Qt::SkipEmptyParts);
            bool anyNull = false;
            for (const QString &n : names) {
                const int k = index.value(n.trimmed().toUpper(), -1);
                // An unknown key name counts as a null key, and one null key makes the whole
                // result null without searching the other data set. For "A;B" both A and B need a
                // value.
                keys.push_back(k >= 0 ? row[k] : Value());
                anyNull = anyNull || keys.back().isNull();
            }
            row[i] = (!f.lookupDataSet || anyNull || keys.empty())
                         ? Value()
                         : f.lookupDataSet->lookup(f.lookupKeyFields, keys, f.lookupResultField);
        }
    }
    if (onCalcFields) {
        // The handler may cause another row to be computed, so the outer row and flag are saved
        // and put back.
        Value *saved = ctx;
        const bool savedCalc = inCalc;
        ctx = row;
        inCalc = true;
        try {
            onCalcFields(*q);
        } catch (...) {
            // Restored on failure too; otherwise later setValue() calls would still write to this
            // row instead of the edit buffer.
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
    // The shared scratch row saves an allocation for each row. A nested call finds it busy and
    // uses its own, because sharing would overwrite the row the outer call is still computing.
    std::vector<Value> &row = scratchBusy ? own : scratch;
    const bool wasBusy = scratchBusy;
    scratchBusy = true;
    try {
        store.readRow(s, row);
        calcRow(row.data());
    } catch (...) {
        // Puts back the earlier value rather than false, so a nested failure does not release the
        // row the outer call holds.
        scratchBusy = wasBusy;
        throw;
    }
    scratchBusy = wasBusy;
    // Only the computed columns are written; the data cells stay as loaded.
    for (int i = dataCount; i < stride; ++i)
        store.set(s, i, row[size_t(i)]);
}

static void checkInactive(DataSetPrivate *d, const QString &what)
{
    // Adding a field ends in finishFields(), which drops the rows, so it is refused while the data
    // set is open.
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
    // Kept in both lists: declared is used again at each opening, while fields makes the field
    // usable before the first one.
    m_d->declared.push_back(f);
    m_d->fields.push_back(f);
    m_d->finishFields();
    // The position holds until the list is rebuilt. A calculated field declared alone is at 0, but
    // after opening a query with four columns it is at 4 and should be asked for by name again.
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
    // Key names are stored without a check; calcRow() resolves them for each row, so key fields
    // may come from a query not yet opened.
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
    // Taken before the insert, which invalidates the iterator. With two data fields and one
    // calculated field declared, the new one goes to 2 and the calculated one moves to 3.
    const int pos = int(it - m_d->declared.begin());
    m_d->declared.insert(it, f);
    m_d->fields = m_d->declared;
    m_d->finishFields();
    return Field(this, pos);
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

// Names match regardless of case and of spaces around them; an unknown one gives -1.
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
    // Called for its range check only, so a bad index throws here and not at first use of the
    // Field.
    fieldDef(index);
    return Field(this, index);
}

// Unlike field(), an unknown name does not throw here: the caller gets an unbound Field, which
// throws once its definition or value is asked for.
Field DataSet::findField(const QString &name)
{
    const int i = fieldIndex(name);
    return i < 0 ? Field() : Field(this, i);
}

} // namespace dataset
