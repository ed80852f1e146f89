#pragma once
// The distinct shown texts of one pivot field, met once per source row while the table is computed.

#include "pivottable.h"

#include <QHash>
#include <QString>

#include <cstring>
#include <vector>

namespace dataset::pivot {

// The distinct shown texts of one field: a value's raw text maps to the id of its shown text.
struct Dict
{
    const ValueText *show = nullptr; // the table's formatter
    QString format;
    // Raw values to shown texts: numbers and times by a 64-bit key, texts by themselves (one field
    // holds one type, so the keys of different types never meet).
    QHash<qint64, int> byKey;
    QHash<QString, int> byString;
    QHash<QString, int> byText;
    int nullId = -1;
    std::vector<QString> texts;
    std::vector<dbaccess::Value> values;   // the first value seen with that text, for ordering
    std::vector<int> rank;       // order of the texts, after sort()

    static bool keyOf(const dbaccess::Value &v, qint64 *key)
    {
        using dbaccess::Type;
        switch (v.type()) {
        case Type::SmallInt:
        case Type::Integer:
        case Type::BigInt:
            *key = v.toInt64();
            return true;
        case Type::Double:
        case Type::Decimal: {
            const double d = v.toDouble();
            std::memcpy(key, &d, sizeof d);
            return true;
        }
        case Type::Date:
            *key = v.toDate().toJulianDay();
            return true;
        case Type::Time:
            *key = v.toTime().msecsSinceStartOfDay();
            return true;
        case Type::Timestamp:
            *key = v.toDateTime().toMSecsSinceEpoch();
            return true;
        default:
            return false;
        }
    }

    int textId(const dbaccess::Value &v);

    // The id of a shown text; a text met for the first time is added with the value shown by it.
    int idOfText(const QString &text, const dbaccess::Value &v)
    {
        auto t = byText.constFind(text);
        if (t != byText.constEnd())
            return *t;
        const int id = int(texts.size());
        byText.insert(text, id);
        texts.push_back(text);
        values.push_back(v);
        return id;
    }

    // Called for every source row and field: kept inline.
    int idOf(const dbaccess::Value &v)
    {
        if (v.isNull()) {
            if (nullId < 0)
                nullId = textId(v);
            return nullId;
        }
        qint64 key;
        if (keyOf(v, &key)) {
            auto it = byKey.constFind(key);
            if (it != byKey.constEnd())
                return *it;
            const int id = textId(v);
            byKey.insert(key, id);
            return id;
        }
        const QString raw = v.toString();
        if (v.type() == dbaccess::Type::Text)
            return idOfText(raw, v); // a text is shown as it is: one look-up by the text itself
        auto it = byString.constFind(raw);
        if (it != byString.constEnd())
            return *it;
        const int id = textId(v);
        byString.insert(raw, id);
        return id;
    }

    void sort();
};

// What one field's values come to, kept while the rows stay the same: a layout change (a field
// dragged to another area) reads ids and numbers, not the rows and their texts.
struct FieldCache
{
    bool hasIds = false;         // every row read, the texts sorted
    int readRows = 0;            // rows read so far
    Dict dict;                   // sorted
    std::vector<int> ids;        // per source row: the id of its shown text
    bool hasNumbers = false;
    std::vector<double> numbers; // per source row, for a data field
    std::vector<char> present;   // per source row: the value is not empty
};

struct Cache
{
    int rows = -1;                   // the source rows the fields were read over
    std::vector<FieldCache> fields;  // by the field's index in the pivot
};

} // namespace dataset::pivot
