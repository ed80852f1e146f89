/*
 * Converts a value to the type a field declares, so that what is stored in a row has one type per
 * column. coerce is the entry: it passes null and values already of the right type through, reads
 * texts with the two parse helpers or as numbers, and converts between numeric types. What cannot
 * be read ends in a DataSetError that quotes the value and the field. The functions keep no state,
 * and the caller's value is not changed.
 */
#include "coercion_p.h"

#include <cmath>

namespace dataset {

using dbaccess::Type;
using dbaccess::Value;

bool isNumeric(Type t)
{
    switch (t) {
    case Type::SmallInt: case Type::Integer: case Type::BigInt: case Type::Decimal: case Type::Double:
    case Type::Boolean:
        return true;
    default:
        return false;
    }
}

bool isTemporal(Type t) { return t == Type::Date || t == Type::Time || t == Type::Timestamp; }

static QDateTime parseDateTime(const QString &text)
{
    // The formats are tried in order and the first that fits wins, year-first forms before
    // day-first ones. If none fits, the invalid result makes coerce throw.
    const QString t = text.trimmed();
    static const char *formats[] = {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm",
                                    "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd", "dd.MM.yyyy HH:mm:ss",
                                    "dd.MM.yyyy HH:mm", "dd.MM.yyyy", "d.M.yyyy HH:mm:ss", "d.M.yyyy HH:mm",
                                    "d.M.yyyy", "dd.MM.yyyy."};
    for (const char *f : formats) {
        const QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(f));
        if (dt.isValid())
            return dt;
    }
    return {};
}

static QTime parseTime(const QString &text)
{
    for (const char *f : {"HH:mm:ss.zzz", "HH:mm:ss", "HH:mm", "H:mm"}) {
        const QTime t = QTime::fromString(text.trimmed(), QString::fromLatin1(f));
        if (t.isValid())
            return t;
    }
    return {};
}

static DataSetError badValue(const Value &v, const FieldDef &f)
{
    return DataSetError(QStringLiteral("'%1' nije ispravna vrednost za polje %2").arg(v.toString(), f.name));
}

Value coerce(const Value &v, const FieldDef &f)
{
    // A value already of the field's type is returned untouched, so a Decimal keeps the scale it
    // came with.
    if (v.isNull() || v.type() == f.type || f.type == Type::Null)
        return v;
    const bool fromText = v.type() == Type::Text;
    const QString text = fromText ? v.toString().trimmed() : QString();
    // Blank input in a number, date, time or truth field means "no value" and clears it to null
    // instead of being an error.
    if (fromText && text.isEmpty() && f.type != Type::Text)
        return Value();
    // Accepts a decimal comma: "12,5" reads as 12.5. Thousands separators are not removed, so
    // "1.234,5" becomes "1.234.5" and fails.
    auto num = [&](bool *ok) {
        QString t = text;
        t.replace(',', '.');
        return t.toDouble(ok);
    };
    switch (f.type) {
    case Type::SmallInt:
    case Type::Integer:
    case Type::BigInt: {
        qint64 i = 0;
        if (fromText) {
            bool ok = false;
            // Whole digits are read as 64-bit first, since a double cannot hold every large
            // integer. The detour through double then admits "5,0" as 5 and refuses "5,5".
            i = text.toLongLong(&ok);
            if (!ok) {
                const double d = num(&ok);
                if (!ok || d != std::floor(d))
                    throw badValue(v, f);
                i = qint64(d);
            }
        } else if (v.type() == Type::Double || v.type() == Type::Decimal) {
            // A number, unlike a text, may carry a fraction here; it is rounded with halves away
            // from zero, so 2.5 becomes 3.
            i = qint64(std::llround(v.toDouble()));
        } else if (isNumeric(v.type())) {
            i = v.toInt64();
        } else {
            throw badValue(v, f);
        }
        if (f.type == Type::SmallInt)
            return Value::smallInt(int(i));
        if (f.type == Type::Integer)
            return Value(int(i));
        return Value(i);
    }
    case Type::Double: {
        if (fromText) {
            bool ok = false;
            const double d = num(&ok);
            if (!ok)
                throw badValue(v, f);
            return Value(d);
        }
        if (!isNumeric(v.type()))
            throw badValue(v, f);
        return Value(v.toDouble());
    }
    case Type::Decimal: {
        if (fromText) {
            bool ok = false;
            QString t = text;
            t.replace(',', '.');
            // The text goes to Decimal with the field's scale and not by way of a double, which
            // could not represent a value such as 0.1 exactly.
            const dbaccess::Decimal d = dbaccess::Decimal::fromString(t, f.scale, &ok);
            if (!ok)
                throw badValue(v, f);
            return Value(d);
        }
        if (!isNumeric(v.type()))
            throw badValue(v, f);
        return Value(v.toDecimal(f.scale));
    }
    case Type::Text:
        return Value(v.toString());
    case Type::Date:
    case Type::Timestamp: {
        QDateTime dt;
        if (fromText)
            dt = parseDateTime(text);
        else if (isTemporal(v.type()))
            dt = v.toDateTime();
        if (!dt.isValid())
            throw badValue(v, f);
        // A Date field keeps just the day; the time of day in the source is dropped.
        return f.type == Type::Date ? Value(dt.date()) : Value(dt);
    }
    case Type::Time: {
        QTime t = fromText ? parseTime(text) : (isTemporal(v.type()) ? v.toTime() : QTime());
        if (!t.isValid())
            throw badValue(v, f);
        return Value(t);
    }
    case Type::Boolean:
        if (fromText) {
            // Case does not matter, and the Serbian "da" and "ne" are taken beside true/false and
            // 1/0. Other words throw and are not read as false.
            const QString l = text.toLower();
            if (l == "true" || l == "1" || l == "da")
                return Value(true);
            if (l == "false" || l == "0" || l == "ne")
                return Value(false);
            throw badValue(v, f);
        }
        return Value(v.toBool());
    case Type::Blob:
        return Value(v.toBlob());
    case Type::Null:
        break;
    }
    return v;
}

} // namespace dataset
