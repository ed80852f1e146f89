#include "dbaccess.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace dbaccess {

DbError::DbError(const QString &text, const QString &sqlState, int sqlCode)
    : std::runtime_error(text.toStdString()), m_text(text), m_sqlState(sqlState), m_sqlCode(sqlCode)
{
}

DbError::DbError(const QString &text, const QString &sqlState, int sqlCode, const QList<qint64> &codes,
                 int osError)
    : std::runtime_error(text.toStdString()), m_text(text), m_sqlState(sqlState), m_sqlCode(sqlCode),
      m_codes(codes), m_osError(osError)
{
}

// The message inside std::runtime_error is fixed at construction, so a new text needs a new
// object. The SQL state, the codes and the OS error are passed along unchanged.
DbError DbError::withText(const QString &text) const
{
    DbError e(text, m_sqlState, m_sqlCode, m_codes, m_osError);
    // No constructor takes this flag, so it is copied by hand; without this line a reworded error
    // would forget that the server gave no answer.
    e.m_noAnswer = m_noAnswer;
    return e;
}

// ServerWait::translate uses this once the watchdog has begun to cancel a call. The codes of the
// original error survive, only the text and the flag change.
DbError DbError::asNoAnswer(const QString &text) const
{
    DbError e = withText(text);
    e.m_noAnswer = true;
    return e;
}

QString typeName(Type t)
{
    switch (t) {
    case Type::Null: return "null";
    case Type::SmallInt: return "smallint";
    case Type::Integer: return "integer";
    case Type::BigInt: return "bigint";
    case Type::Decimal: return "numeric";
    case Type::Double: return "double";
    case Type::Text: return "varchar";
    case Type::Date: return "date";
    case Type::Time: return "time";
    case Type::Timestamp: return "timestamp";
    case Type::Blob: return "blob";
    case Type::Boolean: return "boolean";
    }
    // Reached only by a number outside the enumerators. The switch has no default, so a compiler
    // can warn when a new Type lacks a name.
    return {};
}

Value::Value(int v) : m_type(Type::Integer), m_int(v) {}
Value::Value(qint64 v) : m_type(Type::BigInt), m_int(v) {}
Value::Value(double v) : m_type(Type::Double) { m_double = v; }
Value::Value(const Decimal &v) : m_type(Type::Decimal), m_scale(v.scale), m_int(v.units) {}
// A null string becomes Null, while an empty but non-null one stays a Text.
Value::Value(const QString &v) : m_type(v.isNull() ? Type::Null : Type::Text), m_text(v) {}
// The null test must read v before it is moved from. Members are initialised in the order of their
// declaration, so m_type has to stay declared ahead of m_text.
Value::Value(QString &&v) : m_type(v.isNull() ? Type::Null : Type::Text), m_text(std::move(v)) {}
// Without this overload a string literal would pick the bool constructor, because pointer to bool
// is a built-in conversion and beats the one to QString. A null pointer gives Null.
Value::Value(const char *v) : Value(v ? QString::fromUtf8(v) : QString()) {}
Value::Value(const QDate &v) : m_type(v.isValid() ? Type::Date : Type::Null)
{
    m_dt.day = v.isValid() ? qint32(v.toJulianDay()) : 0;
    m_dt.msecs = 0;
}
Value::Value(const QTime &v) : m_type(v.isValid() ? Type::Time : Type::Null)
{
    m_dt.day = 0;
    m_dt.msecs = v.isValid() ? v.msecsSinceStartOfDay() : 0;
}
// Only the calendar date and clock time are kept, not the time zone: toDateTime later rebuilds
// them as local time.
Value::Value(const QDateTime &v) : m_type(v.isValid() ? Type::Timestamp : Type::Null)
{
    m_dt.day = v.isValid() ? qint32(v.date().toJulianDay()) : 0;
    m_dt.msecs = v.isValid() ? v.time().msecsSinceStartOfDay() : 0;
}
Value::Value(const QByteArray &blob) : m_type(blob.isNull() ? Type::Null : Type::Blob), m_blob(blob) {}
Value::Value(bool v) : m_type(Type::Boolean), m_int(v ? 1 : 0) {}

// Takes the raw day number without a validity check, unlike the QDate constructor, so the result
// is tagged Date whatever comes in. Day 2451545 is 2000-01-01.
Value Value::date(qint64 julianDay)
{
    Value r;
    r.m_type = Type::Date;
    r.m_dt.day = qint32(julianDay);
    r.m_dt.msecs = 0;
    return r;
}

// Counts milliseconds from midnight, so 9:30 is 34200000. The range is the caller's to keep.
Value Value::time(int msecs)
{
    Value r;
    r.m_type = Type::Time;
    r.m_dt.day = 0;
    r.m_dt.msecs = msecs;
    return r;
}

Value Value::timestamp(qint64 julianDay, int msecs)
{
    Value r;
    r.m_type = Type::Timestamp;
    r.m_dt.day = qint32(julianDay);
    r.m_dt.msecs = msecs;
    return r;
}

// Built as an Integer and then retagged; the number is not checked against the 16-bit range.
Value Value::smallInt(int v)
{
    Value r(v);
    r.m_type = Type::SmallInt;
    return r;
}

Value Value::fromVariant(const QVariant &v)
{
    // A null string or invalid date inside a valid variant may pass this test, but the
    // constructors called below turn it into Null as well.
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return Value(v.toInt());
    // An unsigned 32-bit number such as 3000000000 does not fit an int, so these types go to
    // BigInt.
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return Value(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return Value(v.toDouble());
    case QMetaType::Bool:
        return Value(v.toBool());
    case QMetaType::QDate:
        return Value(v.toDate());
    case QMetaType::QTime:
        return Value(v.toTime());
    case QMetaType::QDateTime:
        return Value(v.toDateTime());
    case QMetaType::QByteArray:
        return Value(v.toByteArray());
    default:
        return Value(v.toString());
    }
}

int Value::toInt() const { return int(toInt64()); }

qint64 Value::toInt64() const
{
    switch (m_type) {
    case Type::SmallInt:
    case Type::Integer:
    case Type::BigInt:
    case Type::Boolean:
        return m_int;
    case Type::Decimal:
        return Decimal{m_int, m_scale}.rescaled(0).units;
    case Type::Double:
        return qint64(std::llround(m_double));
    case Type::Text: {
        bool ok = false;
        const qint64 v = m_text.trimmed().toLongLong(&ok);
        if (ok)
            return v;
        return qint64(std::llround(toDouble()));
    }
    default:
        return 0;
    }
}

double Value::toDouble() const
{
    switch (m_type) {
    case Type::SmallInt:
    case Type::Integer:
    case Type::BigInt:
    case Type::Boolean:
        return double(m_int);
    case Type::Decimal:
        return Decimal{m_int, m_scale}.toDouble();
    case Type::Double:
        return m_double;
    case Type::Text: {
        QString s = m_text.trimmed();
        // A decimal comma is accepted, so "12,5" gives 12.5. Text that is no number gives 0.
        s.replace(',', '.');
        return s.toDouble();
    }
    default:
        return 0;
    }
}

Decimal Value::toDecimal(int scale) const
{
    switch (m_type) {
    case Type::Decimal:
        return Decimal{m_int, m_scale}.rescaled(scale);
    case Type::SmallInt:
    case Type::Integer:
    case Type::BigInt:
    case Type::Boolean:
        // A whole number is a decimal of scale 0: 7 asked for at scale 2 becomes 700 units.
        return Decimal{m_int, 0}.rescaled(scale);
    case Type::Double:
        return Decimal::fromDouble(m_double, scale);
    case Type::Text:
        return Decimal::fromString(m_text, scale);
    default:
        return Decimal{0, scale};
    }
}

QString Value::toString() const
{
    switch (m_type) {
    case Type::Null:
        return {};
    case Type::SmallInt:
    case Type::Integer:
    case Type::BigInt:
        return QString::number(m_int);
    case Type::Boolean:
        return m_int ? "1" : "0";
    case Type::Decimal:
        return Decimal{m_int, m_scale}.toString();
    case Type::Double:
        // Fifteen significant digits print 0.1 as "0.1"; seventeen would show the binary
        // remainder.
        return QString::number(m_double, 'g', 15);
    case Type::Text:
        return m_text;
    case Type::Date:
        return toDate().toString(Qt::ISODate);
    case Type::Time:
        return toTime().toString("HH:mm:ss.zzz");
    case Type::Timestamp:
        return toDate().toString(Qt::ISODate) + ' ' + toTime().toString("HH:mm:ss.zzz");
    case Type::Blob:
        return QString::fromUtf8(m_blob);
    }
    return {};
}

QDate Value::toDate() const
{
    if (m_type == Type::Date || m_type == Type::Timestamp)
        return QDate::fromJulianDay(m_dt.day);
    if (m_type == Type::Text)
        return toDateTime().date();
    return {};
}

QTime Value::toTime() const
{
    if (m_type == Type::Time || m_type == Type::Timestamp)
        return QTime::fromMSecsSinceStartOfDay(m_dt.msecs);
    if (m_type == Type::Text) {
        QTime t = QTime::fromString(m_text.trimmed(), Qt::ISODateWithMs);
        // The ISO form wants two-digit hours, so "9:30" is caught by this second pattern.
        return t.isValid() ? t : QTime::fromString(m_text.trimmed(), "H:mm");
    }
    return {};
}

QDateTime Value::toDateTime() const
{
    if (m_type == Type::Date || m_type == Type::Timestamp)
        return QDateTime(QDate::fromJulianDay(m_dt.day), QTime::fromMSecsSinceStartOfDay(m_dt.msecs));
    // A bare time needs some day to make a valid QDateTime, so it gets the fixed 2000-01-01.
    if (m_type == Type::Time)
        return QDateTime(QDate(2000, 1, 1), QTime::fromMSecsSinceStartOfDay(m_dt.msecs));
    // The forms are tried in turn and the first valid one wins; "05.03.2024" falls through to the
    // date patterns and means 5 March. If none fits, the result is invalid.
    if (m_type == Type::Text) {
        const QString s = m_text.trimmed();
        QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
        if (!dt.isValid())
            dt = QDateTime::fromString(s, "yyyy-MM-dd HH:mm:ss.zzz");
        if (!dt.isValid())
            dt = QDateTime::fromString(s, "yyyy-MM-dd HH:mm:ss");
        if (!dt.isValid()) {
            QDate d = QDate::fromString(s, "dd.MM.yyyy");
            if (!d.isValid())
                d = QDate::fromString(s, Qt::ISODate);
            if (d.isValid())
                dt = d.startOfDay();
        }
        return dt;
    }
    return {};
}

QByteArray Value::toBlob() const
{
    if (m_type == Type::Blob)
        return m_blob;
    if (m_type == Type::Null)
        return {};
    return toString().toUtf8();
}

bool Value::toBool() const
{
    if (m_type == Type::Text)
        return !m_text.isEmpty() && m_text != "0" && m_text.compare("false", Qt::CaseInsensitive) != 0;
    // A double is tested again because toInt64 rounds: 0.3 becomes 0 there but still counts as
    // true.
    return toInt64() != 0 || (m_type == Type::Double && m_double != 0);
}

QVariant Value::toVariant() const
{
    switch (m_type) {
    case Type::Null:
        return {};
    case Type::SmallInt:
    case Type::Integer:
        return QVariant(int(m_int));
    case Type::BigInt:
        return QVariant(qlonglong(m_int));
    case Type::Boolean:
        return QVariant(m_int != 0);
    case Type::Decimal:
        // A decimal leaves as a double, so sending it back through fromVariant yields a Double,
        // not a Decimal.
        return QVariant(Decimal{m_int, m_scale}.toDouble());
    case Type::Double:
        return QVariant(m_double);
    case Type::Text:
        return QVariant(m_text);
    case Type::Date:
        return QVariant(toDate());
    case Type::Time:
        return QVariant(toTime());
    case Type::Timestamp:
        return QVariant(toDateTime());
    case Type::Blob:
        return QVariant(m_blob);
    }
    return {};
}

static bool isIntegral(Type t)
{
    return t == Type::SmallInt || t == Type::Integer || t == Type::BigInt || t == Type::Boolean;
}

bool Value::operator==(const Value &o) const
{
    // Two Nulls are equal here, unlike in SQL, and a Null equals nothing else.
    if (m_type == Type::Null || o.m_type == Type::Null)
        return m_type == o.m_type;
    if (isIntegral(m_type) && isIntegral(o.m_type))
        return m_int == o.m_int;
    // Both sides are brought to the larger scale so that no digit is dropped: 1.5 (15 units, scale
    // 1) and 1.50 (150 units, scale 2) both compare as 150.
    if ((m_type == Type::Decimal || isIntegral(m_type)) && (o.m_type == Type::Decimal || isIntegral(o.m_type)))
        return toDecimal(std::max(m_scale, o.m_scale)) == o.toDecimal(std::max(m_scale, o.m_scale));
    const bool num = isIntegral(m_type) || m_type == Type::Decimal || m_type == Type::Double;
    const bool onum = isIntegral(o.m_type) || o.m_type == Type::Decimal || o.m_type == Type::Double;
    if (num && onum)
        return toDouble() == o.toDouble();
    if (m_type != o.m_type) {
        // Against a text the other side's toString decides: the integer 5 equals "5" but not
        // "5.0". Other mixed pairs, such as a Date and a Timestamp at midnight, are unequal.
        if (m_type == Type::Text || o.m_type == Type::Text)
            return toString() == o.toString();
        return false;
    }
    switch (m_type) {
    case Type::Text: return m_text == o.m_text;
    case Type::Date: return m_dt.day == o.m_dt.day;
    case Type::Time: return m_dt.msecs == o.m_dt.msecs;
    case Type::Timestamp: return m_dt.day == o.m_dt.day && m_dt.msecs == o.m_dt.msecs;
    case Type::Blob: return m_blob == o.m_blob;
    // Null and the numeric types have already returned above, so they do not get this far.
    default: return false;
    }
}

} // namespace dbaccess
