/*
 * Gives a field's values their text ids and ranks those ids in header order. textId() formats a
 * value with the field's mask and hands text and value to idOfText(); sort() then compares the
 * stored values, not their texts, so 9 comes before 10.
 */
#include "pivotgrid_dict_p.h"

#include "format.h"

#include <algorithm>

namespace widgets::pivot {

using dbaccess::Type;
using dbaccess::Value;

namespace {

bool isNumeric(Type t)
{
    return t == Type::SmallInt || t == Type::Integer || t == Type::BigInt || t == Type::Decimal
           || t == Type::Double;
}

bool isTemporal(Type t)
{
    return t == Type::Date || t == Type::Time || t == Type::Timestamp;
}

// Header order: empty values first, numbers by value, dates by time, texts the way the locale sorts.
int compareValues(const Value &a, const Value &b)
{
    // A null against a value gives 0 - 1 = -1, and two nulls give 0.
    if (a.isNull() || b.isNull())
        return int(!a.isNull()) - int(!b.isNull());
    if (isNumeric(a.type()) && isNumeric(b.type())) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (isTemporal(a.type()) && isTemporal(b.type())) {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return QString::localeAwareCompare(a.toString(), b.toString());
}

} // namespace

int Dict::textId(const Value &v)
{
    return idOfText(v.isNull() ? QString() : formatValue(v, format), v);
}

void Dict::sort()
{
    std::vector<int> ids(texts.size());
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = int(i);
    std::stable_sort(ids.begin(), ids.end(), [&](int a, int b) {
        return compareValues(values[size_t(a)], values[size_t(b)]) < 0;
    });
    // Inverts the sorted list: values 30, 10, 20 sort to ids 1, 2, 0, so rank becomes 2, 0, 1.
    rank.assign(ids.size(), 0);
    for (size_t i = 0; i < ids.size(); ++i)
        rank[size_t(ids[i])] = int(i);
}

} // namespace widgets::pivot
