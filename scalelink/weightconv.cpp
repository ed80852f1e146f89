/*
 * Cuts the weight field out of a scale telegram and turns decimal text into a whole number of
 * ten-thousandths, working on the digit string so that no floating-point rounding enters. The
 * separator setting is process-wide and atomic, but the parser does not read it: a caller passes
 * the separator in, for the shared one by way of decimalSeparator.
 */
#include "weightconv.h"

#include <atomic>
#include <limits>

namespace pondix {

namespace {

// ',' from the start, the separator every later call leaves behind: the weighing stations' own
// separator, so the first weight typed on a workstation reads like the rest whatever locale that
// workstation's session happens to run under (a C or English locale would say '.').
std::atomic<char16_t> g_separator{u','};

} // namespace

QChar decimalSeparator() { return QChar(g_separator.load()); }
void setDecimalSeparator(QChar separator) { g_separator.store(separator.unicode()); }

QString weightText(const QByteArray &telegram)
{
    // Latin-1 maps one byte to one character, so positions count bytes: a 12-byte telegram gives
    // its bytes 2 to 7, counted from 0.
    const QString t = QString::fromLatin1(telegram);
    if (t.size() < 10)
        return t.left(6);
    return t.mid(t.size() - 10, 6);
}

bool textToUnits(const QString &text, QChar separator, qint64 *units)
{
    const QString s = text.trimmed();
    int i = 0;
    const int n = s.size();
    bool negative = false;
    if (i < n && (s[i] == u'+' || s[i] == u'-'))
        negative = s[i++] == u'-';
    QString digits;
    int fraction = 0;
    bool seenSeparator = false;
    for (; i < n; ++i) {
        const QChar c = s[i];
        if (c >= u'0' && c <= u'9') {
            digits += c;
            if (seenSeparator)
                ++fraction;
        } else if (c == separator && !seenSeparator) {
            seenSeparator = true;
        } else {
            break;
        }
    }
    if (digits.isEmpty())
        return false;
    int exponent = 0;
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (s[i] == u'+' || s[i] == u'-'))
            expNegative = s[i++] == u'-';
        const int start = i;
        // At most six exponent digits are taken, which keeps the int from overflowing; a seventh
        // stays unread and fails the end-of-text check below.
        while (i < n && s[i] >= u'0' && s[i] <= u'9' && i - start < 6)
            exponent = exponent * 10 + (s[i++].unicode() - u'0');
        if (i == start)
            return false;
        if (expNegative)
            exponent = -exponent;
    }
    if (i != n)
        return false;

    // value = digits * 10^(exponent - fraction); we want value * 10^4.
    int shift = exponent - fraction + 4;
    while (digits.size() > 1 && digits.front() == u'0')
        digits.remove(0, 1);
    if (shift < 0) {
        // Drop digits below 1/10000, rounding half away from zero.
        const int drop = -shift;
        if (drop > digits.size()) {
            digits = QStringLiteral("0");
        } else {
            // The first dropped digit decides. 0,99995 has shift -1: 99995 loses its last 5, the
            // nines carry over to 0000 and a 1 goes in front, giving 10000.
            const bool roundUp = digits.at(digits.size() - drop) >= u'5';
            digits.chop(drop);
            if (digits.isEmpty())
                digits = QStringLiteral("0");
            if (roundUp) {
                int k = digits.size() - 1;
                while (k >= 0 && digits[k] == u'9')
                    digits[k--] = u'0';
                if (k < 0)
                    digits.prepend(u'1');
                else
                    digits[k] = QChar(digits[k].unicode() + 1);
            }
        }
        shift = 0;
    }
    // Zero leaves before the length check, so 0e30 is accepted although its shift is 34.
    if (digits == QStringLiteral("0")) {
        *units = 0;
        return true;
    }
    // A qint64 holds at most 19 digits, and testing the length first also keeps a huge exponent
    // from building a long run of zeros.
    if (digits.size() + shift > 19)
        return false;
    digits += QString(shift, u'0');
    bool ok = false;
    const qulonglong magnitude = digits.toULongLong(&ok);
    if (!ok || magnitude > qulonglong(std::numeric_limits<qint64>::max()))
        return false;
    *units = negative ? -qint64(magnitude) : qint64(magnitude);
    return true;
}

qint64 unitsOrZero(const QString &text, QChar separator)
{
    qint64 u = 0;
    return textToUnits(text, separator, &u) ? u : 0;
}

} // namespace pondix
