// Fixed-point numbers. The one place with a 128-bit integer: products and quotients of two 64-bit
// decimals are formed exactly in it and rounded once, to the scale asked for.
#include "dbaccess.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace dbaccess {

namespace {
qint64 pow10i(int n)
{
    qint64 r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}
} // namespace

Decimal Decimal::fromString(const QString &text, int scale, bool *ok)
{
    QString s = text.trimmed();
    s.replace(',', '.');
    bool neg = false;
    if (s.startsWith('-') || s.startsWith('+')) {
        neg = s.startsWith('-');
        s.remove(0, 1);
    }
    const int dot = s.indexOf('.');
    QString ip = dot < 0 ? s : s.left(dot);
    QString fp = dot < 0 ? QString() : s.mid(dot + 1);
    bool good = !s.isEmpty() && (ip.size() + fp.size()) > 0 && ip.size() <= 18;
    for (QChar c : ip + fp)
        if (!c.isDigit())
            good = false;
    Decimal d;
    d.scale = scale;
    if (good) {
        qint64 units = ip.isEmpty() ? 0 : ip.toLongLong();
        units *= pow10i(scale);
        // Digits beyond the scale round half away from zero.
        QString frac = fp.left(scale).leftJustified(scale, '0');
        if (scale > 0)
            units += frac.toLongLong();
        if (fp.size() > scale && fp.at(scale) >= '5')
            units += 1;
        d.units = neg ? -units : units;
    }
    if (ok)
        *ok = good;
    return d;
}

Decimal Decimal::fromDouble(double v, int scale)
{
    Decimal d;
    d.scale = scale;
    d.units = qint64(std::llround(v * double(pow10i(scale))));
    return d;
}

Decimal Decimal::rescaled(int newScale) const
{
    Decimal d;
    d.scale = newScale;
    if (newScale >= scale) {
        d.units = units * pow10i(newScale - scale);
    } else {
        const qint64 div = pow10i(scale - newScale);
        qint64 q = units / div;
        const qint64 r = units % div;
        if (std::llabs(r) * 2 >= div)
            q += units < 0 ? -1 : 1;
        d.units = q;
    }
    return d;
}

double Decimal::toDouble() const { return double(units) / double(pow10i(scale)); }

QString Decimal::toString() const
{
    const qint64 p = pow10i(scale);
    const quint64 a = units < 0 ? quint64(-(units + 1)) + 1 : quint64(units);
    QString s = QString::number(a / quint64(p));
    if (scale > 0)
        s += '.' + QString::number(a % quint64(p)).rightJustified(scale, '0');
    return units < 0 ? '-' + s : s;
}

bool Decimal::operator==(const Decimal &o) const
{
    const int s = std::max(scale, o.scale);
    return rescaled(s).units == o.rescaled(s).units;
}


namespace {

using Wide = __int128;

constexpr int kMaxScale = 18;

bool scaleOk(int s)
{
    return s >= 0 && s <= kMaxScale;
}

// 10^n for n up to 38, the largest power a signed 128-bit integer holds.
Wide pow10w(int n)
{
    Wide r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

// num / den brought to a whole number by mode (den != 0). Neither is the 128-bit minimum.
Wide divideRounded(Wide num, Wide den, Rounding mode)
{
    const Wide q = num / den; // toward zero
    const Wide r = num % den;
    if (r == 0 || mode == Rounding::TowardZero)
        return q;
    const Wide ar = r < 0 ? -r : r;
    const Wide ad = den < 0 ? -den : den;
    const Wide rest = ad - ar; // the distance to the next whole number away from zero
    const bool away = ar > rest || (ar == rest && (mode == Rounding::HalfAwayFromZero || q % 2 != 0));
    if (!away)
        return q;
    return (num < 0) != (den < 0) ? q - 1 : q + 1;
}

// value * 10^shift, or value / 10^-shift rounded by mode; false when it leaves the 128 bits.
bool shifted(Wide value, int shift, Rounding mode, Wide *out)
{
    if (shift < 0) {
        *out = divideRounded(value, pow10w(-shift), mode);
        return true;
    }
    return !__builtin_mul_overflow(value, pow10w(shift), out);
}

DecimalResult fitted(Wide units, int scale)
{
    DecimalResult r;
    if (units > Wide(std::numeric_limits<qint64>::max()) || units < Wide(std::numeric_limits<qint64>::min())) {
        r.error = DecimalResult::Error::Overflow;
        return r;
    }
    r.value = Decimal{qint64(units), scale};
    return r;
}

DecimalResult failed(DecimalResult::Error e)
{
    DecimalResult r;
    r.error = e;
    return r;
}

} // namespace

DecimalResult Decimal::multiply(const Decimal &a, const Decimal &b, int scale, Rounding mode)
{
    if (!scaleOk(a.scale) || !scaleOk(b.scale) || !scaleOk(scale))
        return failed(DecimalResult::Error::Overflow);
    // Two 64-bit factors: the product takes at most 126 bits.
    const Wide product = Wide(a.units) * Wide(b.units);
    Wide units = 0;
    if (!shifted(product, scale - a.scale - b.scale, mode, &units))
        return failed(DecimalResult::Error::Overflow);
    return fitted(units, scale);
}

DecimalResult Decimal::divide(const Decimal &a, const Decimal &b, int scale, Rounding mode)
{
    if (!scaleOk(a.scale) || !scaleOk(b.scale) || !scaleOk(scale))
        return failed(DecimalResult::Error::Overflow);
    if (b.units == 0)
        return failed(DecimalResult::Error::DivisionByZero);
    // units = a.units * 10^(scale + b.scale - a.scale) / b.units: the power goes to the dividend
    // when positive and to the divisor when not, so nothing is rounded before the one division.
    const int e = scale + b.scale - a.scale; // -18 ..= 36
    Wide num = a.units;
    Wide den = b.units;
    if (e >= 0) {
        // A dividend beyond 128 bits over a divisor below 2^63 leaves a quotient beyond 64 bits.
        if (__builtin_mul_overflow(num, pow10w(e), &num))
            return failed(DecimalResult::Error::Overflow);
    } else {
        den *= pow10w(-e); // |b.units| * 10^18 stays inside 128 bits
    }
    return fitted(divideRounded(num, den, mode), scale);
}

DecimalResult Decimal::rescaled(int newScale, Rounding mode) const
{
    if (!scaleOk(scale) || !scaleOk(newScale))
        return failed(DecimalResult::Error::Overflow);
    Wide out = 0;
    shifted(Wide(units), newScale - scale, mode, &out); // 2^63 * 10^18 fits in 128 bits
    return fitted(out, newScale);
}

} // namespace dbaccess
