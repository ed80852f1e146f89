// The list's core: value comparison, construction, its settings and its event handlers.
#include "dataset_p.h"

#include "coercion_p.h"

namespace dataset {

// ---------------------------------------------------------------- values

static bool isIntegral(Type t)
{
    // Boolean belongs here, so a truth value compares with an integer column exactly, in 64 bits.
    return t == Type::SmallInt || t == Type::Integer || t == Type::BigInt || t == Type::Boolean;
}

// Orders two values of possibly different types: the first rule that suits both decides, and text
// comparison is the last resort. Callers should use only the sign, since the text branch may
// return other numbers than -1 and 1.
int compareValues(const Value &a, const Value &b, bool caseInsensitive)
{
    // Null sorts before every value and equals another null.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    const Type ta = a.type(), tb = b.type();
    // Kept apart from the branch below because a double cannot tell neighbouring integers beyond
    // 2^53 apart.
    if (isIntegral(ta) && isIntegral(tb)) {
        const qint64 x = a.toInt64(), y = b.toInt64();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (isNumeric(ta) || isNumeric(tb)) {
        bool okA = true, okB = true;
        // Only a dot is read as the decimal mark here, unlike in coerce. A text such as "1,5" does
        // not parse, and the pair falls through to the later rules.
        const double x = ta == Type::Text ? a.toString().trimmed().toDouble(&okA) : a.toDouble();
        const double y = tb == Type::Text ? b.toString().trimmed().toDouble(&okB) : b.toDouble();
        if (okA && okB)
            return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (isTemporal(ta) && isTemporal(tb)) {
        // One Time among the two reduces both to their time of day, so the date of a timestamp
        // plays no part.
        if (ta == Type::Time || tb == Type::Time) {
            const QTime x = a.toTime(), y = b.toTime();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (ta == Type::Blob && tb == Type::Blob)
        return a.toBlob() < b.toBlob() ? -1 : (a.toBlob() == b.toBlob() ? 0 : 1);
    // The only place where caseInsensitive matters. The order is by character code, not by the
    // rules of a language.
    return QString::compare(a.toString(), b.toString(),
                            caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

bool sameValue(const Value &a, const Value &b) { return compareValues(a, b) == 0; }

// ---------------------------------------------------------------- private helpers

int DataSetPrivate::visibleOf(int storage) const
{
    if (!useView)
        return storage < rowCount() ? storage : -1;
    // Needs view in ascending order of storage index. With view {0, 3, 7}, storage row 3 is
    // visible row 1; row 4 lands on 7, does not match and gives -1.
    auto it = std::lower_bound(view.begin(), view.end(), storage);
    return it != view.end() && *it == storage ? int(it - view.begin()) : -1;
}

Value DataSetPrivate::currentValue(int field) const
{
    // The order matters: ctx overrides everything while set, then the edit buffer hides the stored
    // row, and only then is the row under the cursor read. Without a current row the result is
    // null.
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
    // Walks all stored rows, those left out by the filter included, so the cost grows with the
    // list.
    for (int i = 0; i < rowCount(); ++i)
        if (meta[size_t(i)].id == id)
            return i;
    return -1;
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

// Defined here and not in the header, where DataSetPrivate is incomplete and unique_ptr could not
// delete it.
DataSet::~DataSet() = default;

void DataSet::setConnection(dbaccess::Connection *con) { m_d->con = con; }
dbaccess::Connection *DataSet::connection() const { return m_d->con; }
void DataSet::setSql(const QString &sql) { m_d->sql = sql; }
QString DataSet::sql() const { return m_d->sql; }
Params &DataSet::params() { return m_d->params; }
const Params &DataSet::params() const { return m_d->params; }

void DataSet::setKeyFields(const QString &fields)
{
    // Replaces the previous list. "id; rb;" becomes ID and RB, as blanks around names and empty
    // parts are dropped.
    m_d->keyFields.clear();
    for (const QString &f : fields.split(';', Qt::SkipEmptyParts))
        if (!f.trimmed().isEmpty())
            m_d->keyFields << f.trimmed().toUpper();
}

QStringList DataSet::keyFields() const { return m_d->keyFields; }
void DataSet::setTableName(const QString &table) { m_d->tableName = table; }

QString DataSet::tableName() const
{
    // While open, the answer comes from effectiveTable; setTableName writes only the other member,
    // so a call made then does not show here.
    return m_d->active ? m_d->effectiveTable : m_d->tableName;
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

// Calls nest, and each needs its own enableControls.
void DataSet::disableControls() { ++m_d->disabled; }

void DataSet::enableControls()
{
    // A surplus call is ignored, which keeps the counter from going negative and upsetting later
    // pairs.
    if (m_d->disabled == 0)
        return;
    // Only the outermost call emits: after two disables, the first enable leaves 1 and stays
    // silent. The rows are announced before the current row, so a view has rebuilt itself when it
    // receives the row number.
    if (--m_d->disabled == 0) {
        emit stateChanged(m_d->state);
        emit rowsReset();
        emit currentChanged(m_d->cur);
    }
}

bool DataSet::controlsDisabled() const { return m_d->disabled > 0; }

} // namespace dataset
