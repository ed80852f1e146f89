#include "coercion_p.h"

#include <cmath>
#include <limits>

namespace dataset {

using dbaccess::Type;
using dbaccess::Value;

// Boolean counts as a number, so a truth value may go into integer, double and decimal fields.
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

// The formats are tried in order and the first that fits the whole text wins; one without a time
// gives midnight. When none fits, the result is invalid and coerce refuses it.
static QDateTime parseDateTime(const QString &text)
{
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

// Takes a time of day alone: a text with a date in front fits none of the formats and comes back
// invalid.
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

namespace {

QString caption(const FieldDef &f)
{
    return f.displayLabel.isEmpty() ? f.name : f.displayLabel;
}

// What the message repeats of the value: the text as typed, else the value's own form.
QString shown(const Value &v)
{
    return v.type() == Type::Text ? v.toString().trimmed() : v.toString();
}

DataSetError badNumber(const Value &v)
{
    return DataSetError(QStringLiteral("Neispravan broj: %1").arg(shown(v)));
}

DataSetError badDate(const Value &v)
{
    return DataSetError(QStringLiteral("Neispravan datum: %1").arg(shown(v)));
}

DataSetError outOfRange(const Value &v, const FieldDef &f, const QString &lo, const QString &hi)
{
    return DataSetError(QStringLiteral("Vrednost %1 ne staje u polje %2 (od %3 do %4).")
                            .arg(shown(v), caption(f), lo, hi));
}

struct Range
{
    qint64 lo, hi;
    bool holds(qint64 x) const { return x >= lo && x <= hi; }
};

// The column's storage: 16, 32 or 64 bits. Fixed-point columns store their units in as many bytes
// as the metadata gives (numeric(4,2) in 2, numeric(9,2) in 4, numeric(18,2) in 8).
Range storageRange(const FieldDef &f)
{
    // Eight bytes also serve a Decimal whose size is neither 2 nor 4.
    int bytes = 8;
    if (f.type == Type::SmallInt)
        bytes = 2;
    else if (f.type == Type::Integer)
        bytes = 4;
    else if (f.type == Type::Decimal && (f.size == 2 || f.size == 4))
        bytes = f.size;
    // The limit is the storage, not the declared precision: numeric(4,2) in 2 bytes takes 150,00,
    // since its 15000 units are below 32767.
    if (bytes == 2)
        return {-32768, 32767};
    if (bytes == 4)
        return {-2147483647LL - 1, 2147483647LL};
    return {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
}

QString unitsText(qint64 units, int scale)
{
    QString s = dbaccess::Decimal{units, scale}.toString();
    s.replace('.', ',');
    return s;
}

// States the limits in the field's own decimals: a 2-byte column of scale 2 is reported as -327,68
// to 327,67, not as raw units.
DataSetError outOfRange(const Value &v, const FieldDef &f)
{
    const Range r = storageRange(f);
    if (f.type == Type::Decimal)
        return outOfRange(v, f, unitsText(r.lo, f.scale), unitsText(r.hi, f.scale));
    return outOfRange(v, f, QString::number(r.lo), QString::number(r.hi));
}

// 2^63: doubles at or beyond it do not convert to a 64-bit integer.
constexpr double kTwo63 = 9223372036854775808.0;

// The lower bound is included because -2^63 is itself a 64-bit integer. NaN fails both comparisons
// and so gives false.
bool fitsInt64(double d)
{
    return d >= -kTwo63 && d < kTwo63;
}

// The sign and digits of a plain decimal text ("-12.345", "+7", ",5"); false for anything else.
bool splitDigits(const QString &text, bool *negative, QString *intPart, QString *fracPart)
{
    QString s = text;
    // Comma and dot are both decimal marks, never grouping: "1.234" is a little over one, and
    // "1.234,5" fails the digit test below because a second mark stays in the fraction.
    s.replace(',', '.');
    *negative = false;
    if (s.startsWith('-') || s.startsWith('+')) {
        *negative = s.startsWith('-');
        s.remove(0, 1);
    }
    const qsizetype dot = s.indexOf('.');
    *intPart = dot < 0 ? s : s.left(dot);
    *fracPart = dot < 0 ? QString() : s.mid(dot + 1);
    // A lone sign or a lone mark has no digits and is no number.
    if (intPart->isEmpty() && fracPart->isEmpty())
        return false;
    for (const QChar c : *intPart + *fracPart)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Units of `scale` decimals for the digits, rounded half away from zero; false when beyond 64 bits.
bool unitsOf(bool negative, QString intPart, const QString &fracPart, int scale, qint64 *out)
{
    while (intPart.size() > 1 && intPart.startsWith('0'))
        intPart.remove(0, 1);
    // The units are the digits written without the mark. With scale 2, "12,345" gives "1234" and
    // the next digit, 5, rounds it up to 1235; "7" is padded to "700".
    QString digits = intPart + fracPart.left(scale).leftJustified(scale, '0');
    const bool roundUp = fracPart.size() > scale && fracPart.at(scale) >= '5';
    // Magnitudes up to 2^63 are built as unsigned, so the most negative value still fits.
    quint64 u = 0;
    const quint64 limit = negative ? quint64(1) << 63 : (quint64(1) << 63) - 1;
    for (const QChar c : digits) {
        const quint64 d = quint64(c.unicode() - '0');
        // The same as asking whether u * 10 + d exceeds the limit, but arranged so that the test
        // itself cannot overflow.
        if (u > (limit - d) / 10)
            return false;
        u = u * 10 + d;
    }
    // Rounding acts on the magnitude, before the sign is applied, so -0,125 at scale 2 becomes -13
    // units.
    if (roundUp) {
        if (u == limit)
            return false;
        ++u;
    }
    *out = negative ? qint64(0 - u) : qint64(u);
    return true;
}

// Holds for n up to 18; 10^19 no longer fits a qint64. Zero gives 1.
qint64 pow10(int n)
{
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// The casts to int rely on the caller having checked the value against storageRange first.
Value integerValue(qint64 i, const FieldDef &f)
{
    if (f.type == Type::SmallInt)
        return Value::smallInt(int(i));
    if (f.type == Type::Integer)
        return Value(int(i));
    return Value(i);
}

// A typed fraction is refused, while a fraction from a double is rounded half away from zero: the
// text "2,5" throws, the double 2.5 gives 3.
Value toInteger(const Value &v, const FieldDef &f)
{
    const Range range = storageRange(f);
    qint64 i = 0;
    if (v.type() == Type::Text) {
        const QString text = v.toString().trimmed();
        bool negative = false;
        QString ip, fp;
        if (splitDigits(text, &negative, &ip, &fp) && fp.isEmpty()) {
            // Plain digits: exact, whatever their length.
            if (!unitsOf(negative, ip, fp, 0, &i) || !range.holds(i))
                throw outOfRange(v, f);
            return integerValue(i, f);
        }
        // Texts with a fraction or an exponent come here: "12,0" gives 12 and "1e3" gives 1000,
        // but "12,5" is refused below for not being whole.
        QString t = text;
        t.replace(',', '.');
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (std::isnan(d) && ok)
            throw badNumber(v);
        if (std::isinf(d)) // also what a number beyond the doubles ("1e400") reads as
            throw outOfRange(v, f);
        // Must follow the infinity test: Qt clears ok for an overflowing text as well, which would
        // then get the wrong message.
        if (!ok || d != std::floor(d))
            throw badValue(v, f);
        if (!fitsInt64(d))
            throw outOfRange(v, f);
        i = qint64(d);
    } else if (v.type() == Type::Double) {
        const double d = v.toDouble();
        if (std::isnan(d))
            throw badNumber(v);
        // Checked before llround, whose result is unspecified beyond 64 bits. Infinities are
        // refused here too.
        if (!fitsInt64(std::round(d)))
            throw outOfRange(v, f);
        i = qint64(std::llround(d));
    } else if (v.type() == Type::Decimal) {
        i = v.toDecimal(v.decimalScale()).rescaled(0).units;
    } else if (isNumeric(v.type())) {
        i = v.toInt64();
    } else {
        throw badValue(v, f);
    }
    // The branches above only ensure 64 bits; this holds the result to the narrower columns.
    if (!range.holds(i))
        throw outOfRange(v, f);
    return integerValue(i, f);
}

Value toDouble(const Value &v, const FieldDef &f)
{
    double d = 0;
    if (v.type() == Type::Text) {
        QString t = v.toString().trimmed();
        t.replace(',', '.');
        bool ok = false;
        d = t.toDouble(&ok);
        // A number beyond the doubles reads as an infinity and is refused with them.
        if (!ok && !std::isinf(d))
            throw badValue(v, f);
    } else if (isNumeric(v.type())) {
        d = v.toDouble();
    } else {
        throw badValue(v, f);
    }
    // Also refuses a typed "nan" or "inf", which Qt reads as valid numbers.
    if (!std::isfinite(d))
        throw badNumber(v);
    return Value(d);
}

// Works in units of the field's scale: 12,34 at scale 2 is 1234. Unlike the integer and double
// fields, a decimal field takes no exponent, so "1e3" is refused.
Value toDecimal(const Value &v, const FieldDef &f)
{
    const Range range = storageRange(f);
    qint64 units = 0;
    if (v.type() == Type::Text) {
        bool negative = false;
        QString ip, fp;
        const QString text = v.toString().trimmed();
        if (!splitDigits(text, &negative, &ip, &fp)) {
            QString t = text;
            t.replace(',', '.');
            bool ok = false;
            const double d = t.toDouble(&ok);
            if ((ok && std::isnan(d)) || std::isinf(d))
                throw badNumber(v);
            throw badValue(v, f);
        }
        if (!unitsOf(negative, ip, fp, f.scale, &units))
            throw outOfRange(v, f);
    } else if (v.type() == Type::Double) {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            throw badNumber(v);
        // The rounding is done in units, and the result is tested while still a double because
        // casting one beyond 64 bits is undefined.
        const double x = std::round(d * double(pow10(f.scale)));
        if (!fitsInt64(x))
            throw outOfRange(v, f);
        units = qint64(x);
    } else if (v.type() == Type::Decimal) {
        const dbaccess::Decimal dec = v.toDecimal(v.decimalScale());
        // Dropping decimals does not need the overflow guard of the other branch; the range test
        // at the end is enough.
        if (dec.scale >= f.scale) {
            units = dec.rescaled(f.scale).units;
        } else {
            // Dividing the limits avoids an overflowing product. Going from scale 2 to 4 in a
            // 2-byte column, p is 100 and 32767 / 100 is 327, so 328 units are refused (32800
            // would not fit) and 327 pass.
            const qint64 p = pow10(f.scale - dec.scale);
            if (dec.units > range.hi / p || dec.units < range.lo / p)
                throw outOfRange(v, f);
            units = dec.units * p;
        }
    } else if (isNumeric(v.type())) {
        // A whole number becomes units under the same guard: 5 at scale 2 is stored as 500.
        const qint64 i = v.toInt64();
        const qint64 p = pow10(f.scale);
        if (i > range.hi / p || i < range.lo / p)
            throw outOfRange(v, f);
        units = i * p;
    } else {
        throw badValue(v, f);
    }
    if (!range.holds(units))
        throw outOfRange(v, f);
    return Value(dbaccess::Decimal{units, f.scale});
}

} // namespace

Value coerce(const Value &v, const FieldDef &f)
{
    // A null passes even for a required field; that check belongs to post. A field without a type
    // takes the value as it is.
    if (v.isNull() || f.type == Type::Null)
        return v;
    // A value already of the field's type still has to fit it: a double that is no number, an
    // integer wider than a small column, a decimal wider than its storage.
    if (v.type() == f.type) {
        switch (f.type) {
        case Type::SmallInt:
        case Type::Integer:
            if (!storageRange(f).holds(v.toInt64()))
                throw outOfRange(v, f);
            return v;
        case Type::Double:
            if (!std::isfinite(v.toDouble()))
                throw badNumber(v);
            return v;
        case Type::Decimal:
            toDecimal(v, f); // throws when it does not fit
            // The converted copy served only as a test; the value goes back with the scale it came
            // with.
            return v;
        default:
            return v;
        }
    }
    const bool fromText = v.type() == Type::Text;
    const QString text = fromText ? v.toString().trimmed() : QString();
    // Blank input clears a field of another type instead of failing as a bad number or date. A
    // text field keeps its blanks.
    if (fromText && text.isEmpty() && f.type != Type::Text)
        return Value();
    switch (f.type) {
    case Type::SmallInt:
    case Type::Integer:
    case Type::BigInt:
        return toInteger(v, f);
    case Type::Double:
        return toDouble(v, f);
    case Type::Decimal:
        return toDecimal(v, f);
    case Type::Text:
        // The text is neither trimmed nor measured against the field's size here.
        return Value(v.toString());
    case Type::Date:
    case Type::Timestamp: {
        QDateTime dt;
        if (fromText)
            dt = parseDateTime(text);
        else if (isTemporal(v.type()))
            dt = v.toDateTime();
        // Qt reads a day the month does not have (31.02.) as no date at all: refused, never moved.
        if (!dt.isValid())
            throw fromText ? badDate(v) : badValue(v, f);
        // A date field drops the time of day: "05.03.2024 14:30" keeps only the day.
        return f.type == Type::Date ? Value(dt.date()) : Value(dt);
    }
    case Type::Time: {
        QTime t = fromText ? parseTime(text) : (isTemporal(v.type()) ? v.toTime() : QTime());
        if (!t.isValid())
            throw badValue(v, f);
        return Value(t);
    }
    case Type::Boolean:
        // Only these six words are read, in either case; another number, such as "2", is refused
        // and not taken as true.
        if (fromText) {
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
