#include "numberformat.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace dataset {

namespace {

// One section of a number mask, taken apart.
struct NumberMask
{
    QString prefix;
    QString suffix;
    int minInt = 0;    // '0' placeholders before the decimal point
    int minDec = 0;    // '0' placeholders after it
    int maxDec = 0;    // all placeholders after it
    bool grouping = false;
    bool hasDigits = false;
};

NumberMask parseMask(const QString &section, const NumberMaskStyle &style)
{
    NumberMask m;
    bool afterPoint = false;
    QString literal; // text waiting to become prefix or suffix
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == '\'' || c == '"') {
            const int end = int(section.indexOf(c, i + 1));
            const int stop = end < 0 ? int(section.size()) : end;
            literal += section.mid(i + 1, stop - i - 1);
            i = stop;
            continue;
        }
        if (c == '0' || c == '#') {
            if (!m.hasDigits) {
                m.prefix = literal;
                m.hasDigits = true;
            }
            literal.clear(); // text between placeholders is dropped
            if (afterPoint) {
                ++m.maxDec;
                if (c == '0')
                    m.minDec = m.maxDec;
            } else if (c == '0') {
                ++m.minInt;
            }
            continue;
        }
        if (c == '.' && m.hasDigits && !afterPoint) {
            afterPoint = true;
            continue;
        }
        const bool digitNext = i + 1 < section.size() && (section[i + 1] == '0' || section[i + 1] == '#');
        if (c == '.' && !m.hasDigits && digitNext) {
            m.prefix = literal;
            literal.clear();
            m.hasDigits = true;
            afterPoint = true;
            continue;
        }
        if (c == ',' && m.hasDigits && !afterPoint) {
            m.grouping = true;
            continue;
        }
        literal += c;
    }
    if (m.hasDigits)
        m.suffix = literal;
    else
        m.prefix = literal;
    if (style.maxDecimals >= 0) {
        m.maxDec = std::min(m.maxDec, style.maxDecimals);
        m.minDec = std::min(m.minDec, m.maxDec);
    }
    if (style.maxIntegerDigits >= 0)
        m.minInt = std::min(m.minInt, style.maxIntegerDigits);
    return m;
}

// Digits "123456.789" (no sign) laid out by the mask.
QString layout(const QString &digits, bool negative, const NumberMask &m, const NumberMaskStyle &style)
{
    QString intPart = digits.section('.', 0, 0);
    QString decPart = digits.contains('.') ? digits.section('.', 1, 1) : QString();
    while (decPart.size() > m.minDec && decPart.endsWith('0'))
        decPart.chop(1);
    while (intPart.startsWith('0'))
        intPart.remove(0, 1);
    while (intPart.size() < m.minInt)
        intPart.prepend('0');
    if (m.grouping && intPart.size() > 3) {
        QString grouped;
        const int n = int(intPart.size());
        for (int i = 0; i < n; ++i) {
            if (i > 0 && (n - i) % 3 == 0)
                grouped += style.groupSeparator;
            grouped += intPart[i];
        }
        intPart = grouped;
    }
    QString out = intPart;
    if (!decPart.isEmpty())
        out += style.decimalPoint + decPart;
    if (out.isEmpty() && style.zeroDigitWhenEmpty)
        out = QStringLiteral("0");
    bool allZero = true;
    for (const QChar c : digits)
        if (c >= '1' && c <= '9')
            allZero = false;
    if (negative && !allZero)
        out.prepend('-');
    return m.prefix + out + m.suffix;
}

NumberMask pickSection(const QString &mask, bool negative, bool zero, bool *useAbs,
                       const NumberMaskStyle &style)
{
    const QStringList sections = numberMaskSections(mask);
    *useAbs = false;
    if (zero && sections.size() >= 3 && !sections[2].isEmpty())
        return parseMask(sections[2], style);
    if (negative && sections.size() >= 2 && !sections[1].isEmpty()) {
        *useAbs = true; // the negative section carries its own sign
        return parseMask(sections[1], style);
    }
    return parseMask(sections[0], style);
}

} // namespace

QStringList numberMaskSections(const QString &mask)
{
    QStringList out;
    QString cur;
    QChar quote;
    for (const QChar c : mask) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            cur += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            cur += c;
        } else if (c == ';') {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    out << cur;
    return out;
}

QString formatNumberMask(double v, const QString &mask, const NumberMaskStyle &style)
{
    if (!std::isfinite(v))
        return QString::number(v);
    bool useAbs = false;
    const NumberMask m = pickSection(mask, v < 0, v == 0, &useAbs, style);
    if (!m.hasDigits)
        return m.prefix;
    const double a = std::fabs(v);
    QString digits;
    if (style.doubleRounding == NumberMaskStyle::DoubleRounding::HalfAwayFromZero) {
        // Half away from zero on the digits shown, as a user expects from 2.675 → 2,68: the
        // double's own error below the last digit does not decide a tie. The step past that error
        // is a few units in the last place of the scaled value, so it never reaches the digit shown.
        const double scale = std::pow(10.0, m.maxDec);
        const double scaled = a * scale;
        const double r = std::round(scaled + 16 * DBL_EPSILON * std::max(1.0, scaled)) / scale;
        digits = QString::number(r, 'f', m.maxDec);
    } else {
        digits = QString::number(a, 'f', m.maxDec);
    }
    return layout(digits, v < 0 && !useAbs, m, style);
}

QString formatNumberMask(const dbaccess::Decimal &v, const QString &mask, const NumberMaskStyle &style)
{
    bool useAbs = false;
    const NumberMask m = pickSection(mask, v.units < 0, v.units == 0, &useAbs, style);
    if (!m.hasDigits)
        return m.prefix;
    QString digits = v.rescaled(m.maxDec).toString();
    const bool negative = digits.startsWith('-');
    if (negative)
        digits.remove(0, 1);
    return layout(digits, negative && !useAbs, m, style);
}

QLocale plantLocale()
{
    static const QLocale loc(QLocale::Serbian, QLocale::LatinScript, QLocale::Serbia);
    return loc;
}

const NumberMaskStyle &plantNumberStyle()
{
    static const NumberMaskStyle style = [] {
        NumberMaskStyle st;
        st.decimalPoint = plantLocale().decimalPoint();
        st.groupSeparator = plantLocale().groupSeparator();
        return st;
    }();
    return style;
}

bool parseNumberText(const QString &text, QString *plain, const QLocale &loc)
{
    QString t = text.trimmed();
    t.remove(' ');
    if (t.isEmpty())
        return false;
    const QString group = loc.groupSeparator();
    const int lastDot = int(t.lastIndexOf('.'));
    const int lastComma = int(t.lastIndexOf(','));
    if (lastDot >= 0 && lastComma >= 0) {
        // Both present: the last one is the decimal mark, the other groups thousands.
        const QChar dec = lastDot > lastComma ? '.' : ',';
        t.remove(dec == '.' ? ',' : '.');
        t.replace(dec, '.');
    } else {
        t.replace(',', '.');
    }
    if (!group.isEmpty() && group != QStringLiteral(".") && group != QStringLiteral(","))
        t.remove(group);
    bool ok = false;
    const double v = t.toDouble(&ok);
    // "nan", "inf" and a number beyond the doubles ("1e309") are no measurement.
    if (!ok || !std::isfinite(v))
        return false;
    if (plain)
        *plain = t;
    return true;
}

bool parseNumber(const QString &text, double *out, const QLocale &loc)
{
    QString plain;
    if (!parseNumberText(text, &plain, loc))
        return false;
    if (out)
        *out = plain.toDouble();
    return true;
}

} // namespace dataset
