#include "pivot_dict_p.h"

#include <QCollator>

#include <algorithm>

namespace dataset::pivot {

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

} // namespace

int Dict::textId(const Value &v)
{
    return idOfText(v.isNull() ? QString() : (*show)(v, format), v);
}

// Header order: empty values first, numbers by value, dates and times by time, texts the way the
// locale sorts. One field holds one type, so keys of different kinds meet only beside an empty
// value. The keys are made once per text: a sort of 10^5 texts compares them without copying.
void Dict::sort()
{
    const size_t n = texts.size();
    enum Kind : char { Empty, Number, Moment, Text };
    std::vector<char> kind(n, Empty);
    std::vector<double> number(n, 0.0);
    std::vector<QString> other;   // texts of values that are neither shown as they are nor numbers
    std::vector<const QString *> text(n, nullptr);
    other.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const Value &v = values[i];
        if (v.isNull())
            continue;
        if (isNumeric(v.type())) {
            kind[i] = Number;
            number[i] = v.toDouble();
        } else if (isTemporal(v.type())) {
            kind[i] = Moment;
            number[i] = v.type() == Type::Time ? double(v.msecsOfDay())
                        : double(v.julianDay()) * 86400000.0 + (v.type() == Type::Timestamp
                                                                    ? double(v.msecsOfDay()) : 0.0);
        } else {
            kind[i] = Text;
            if (v.type() == Type::Text) {
                text[i] = &texts[i]; // a text is shown as it is
            } else {
                other.push_back(v.toString());
                text[i] = &other.back();
            }
        }
    }
    // Texts compare by the locale's sort keys, made once each: a comparison of two keys is a plain
    // comparison of bytes, where comparing the texts themselves runs the collation every time.
    std::vector<QCollatorSortKey> keys;
    std::vector<int> keyOf(n, -1);
    {
        QCollator collator;
        for (size_t i = 0; i < n; ++i)
            if (kind[i] == Text) {
                keyOf[i] = int(keys.size());
                keys.push_back(collator.sortKey(*text[i]));
            }
    }
    std::vector<int> ids(n);
    for (size_t i = 0; i < n; ++i)
        ids[i] = int(i);
    std::sort(ids.begin(), ids.end(), [&](int a, int b) {
        const char ka = kind[size_t(a)], kb = kind[size_t(b)];
        if (ka == Empty || kb == Empty) {
            if (ka != kb)
                return ka == Empty;
            return a < b;
        }
        if (ka == kb && ka != Text) {
            const double x = number[size_t(a)], y = number[size_t(b)];
            if (x != y)
                return x < y;
            return a < b;
        }
        if (ka != Text || kb != Text) // a mixed column: by the shown texts
            return QString::localeAwareCompare(texts[size_t(a)], texts[size_t(b)]) < 0;
        const int c = keys[size_t(keyOf[size_t(a)])].compare(keys[size_t(keyOf[size_t(b)])]);
        return c != 0 ? c < 0 : a < b;
    });
    rank.assign(n, 0);
    for (size_t i = 0; i < n; ++i)
        rank[size_t(ids[i])] = int(i);
}

} // namespace dataset::pivot
