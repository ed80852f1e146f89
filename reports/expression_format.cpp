// Values as a report prints them: plain text, the printf-like formats, number masks (through the
// one mask formatter of the lists) and date masks.
#include "expression_p.h"
#include "reports/datasource.h"

#include "dataset/numberformat.h"

#include <QDate>
#include <QDateTime>
#include <QJsonValue>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include <cmath>

namespace reports::detail {

// Turns values into printed text, with formatValue() choosing the route from the display format's
// kind. Numbers go to formatNumber(), which reads a printf-like format or hands a mask to the
// shared mask formatter; dates go to formatDateTime(), which walks its own mask token by token. A
// value that does not fit its format falls back to plainText(). The evaluator also joins and
// compares text through plainText(), so a change there alters the results of expressions and not
// only their look.
QString plainText(const QVariant &v, const QString &decimalSeparator)
{
    if (!v.isValid() || v.isNull())
        return QString();
    if (isError(v))
        return kErrorText;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // Fifteen digits hide binary noise, so 0.1 + 0.2 prints as 0.3. The integer route also
        // turns -0.0 into "0", and the 1e15 bound keeps the cast in range.
        QString s = (d == std::floor(d) && std::fabs(d) < 1e15) ? QString::number(qint64(d))
                                                                   : QString::number(d, 'g', 15);
        if (!decimalSeparator.isEmpty())
            s.replace(QLatin1Char('.'), decimalSeparator);
        return s;
    }
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // Midnight is left out, so a date that arrives as a date-time prints like a date.
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("dd.MM.yyyy"));
        return dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    }
    default:
        return v.toString();
    }
}

QString formatNumber(double value, const QString &format, const QString &decimalSeparator,
                     const QString &thousandSeparator)
{
    const QString dec = decimalSeparator.isEmpty() ? QStringLiteral(".") : decimalSeparator;
    const auto group = [&](const QString &digits) {
        if (thousandSeparator.isEmpty())
            return digits;
        QString out;
        const int n = digits.size();
        // A separator goes in where the count of digits left is a multiple of 3: "1234567" gets
        // one before index 1 and one before index 4, giving "1,234,567" with a comma.
        for (int i = 0; i < n; ++i) {
            if (i > 0 && (n - i) % 3 == 0)
                out += thousandSeparator;
            out += digits.at(i);
        }
        return out;
    };
    if (!std::isfinite(value))
        return plainText(value);
    // The printf branch formats the magnitude and adds the sign last, so that group() sees digits
    // only.
    const bool negative = value < 0;
    const double a = std::fabs(value);
    // a precision beyond what a double holds only costs memory: "%2.999999999f" is "%2.20f"
    const auto precision = [](const QString &digits, int none) {
        if (digits.isEmpty())
            return none;
        bool ok = false;
        const int p = digits.toInt(&ok);
        return ok ? qMin(p, limits::kMaxPrecision) : limits::kMaxPrecision;
    };

    static const QRegularExpression printfLike(QStringLiteral("%-?(\\d*)(?:\\.(\\d+))?([dnfegmDNFEGM])"));
    const QRegularExpressionMatch m = printfLike.match(format);
    if (m.hasMatch()) {
        const QChar kind = m.captured(3).at(0).toLower();
        QString body;
        if (kind == QLatin1Char('d')) {
            body = QString::number(std::round(a), 'f', 0);
        } else if (kind == QLatin1Char('e')) {
            body = QString::number(a, 'e', precision(m.captured(2), 6));
            body.replace(QLatin1Char('.'), dec);
        } else if (kind == QLatin1Char('g')) {
            body = QString::number(a, 'g', precision(m.captured(2), 15));
            body.replace(QLatin1Char('.'), dec);
        } else {
            // Two decimals unless the format says otherwise, and grouping for n and m alone: with
            // a comma separator 1234.5 gives "1,234.50" through "%n" and "1234.50" through "%f".
            const int prec = precision(m.captured(2), 2);
            const QString fixed = QString::number(a, 'f', prec);
            const int dot = fixed.indexOf(QLatin1Char('.'));
            const QString intPart = dot < 0 ? fixed : fixed.left(dot);
            const QString frac = dot < 0 ? QString() : fixed.mid(dot + 1);
            const bool grouped = kind == QLatin1Char('n') || kind == QLatin1Char('m');
            body = (grouped ? group(intPart) : intPart) + (frac.isEmpty() ? QString() : dec + frac);
        }
        // A small negative number may round to nothing: -0.004 with "%.2f" prints "0.00", without
        // a minus.
        const bool zero = body.count(QRegularExpression(QStringLiteral("[1-9]"))) == 0;
        if (negative && !zero)
            body.prepend(QLatin1Char('-'));
        // Text around the specifier stays: "%.1f kg" gives "2.5 kg" for 2.5.
        return format.left(m.capturedStart()) + body + format.mid(m.capturedEnd());
    }

    // A mask: #,##0.00, with the sections positive;negative;zero. A double is rounded as printed,
    // and a number that leaves no digit shows "0".
    if (format.section(QLatin1Char(';'), 0, 0).isEmpty())
        return QString::number(value, 'g', 15).replace(QLatin1Char('.'), dec);
    dataset::NumberMaskStyle style;
    style.decimalPoint = dec;
    // An empty separator means a comma here, whereas the printf branch leaves the digits
    // ungrouped.
    style.groupSeparator = thousandSeparator.isEmpty() ? QStringLiteral(",") : thousandSeparator;
    style.doubleRounding = dataset::NumberMaskStyle::DoubleRounding::Nearest;
    style.zeroDigitWhenEmpty = true;
    style.maxDecimals = limits::kMaxPrecision;
    style.maxIntegerDigits = limits::kMaxIntegerDigits;
    return dataset::formatNumberMask(value, format, style);
}

// Scans the mask from left to right, replacing tokens and copying the rest. Tokens match in any
// letter case, so MM and mm are the same; whether they mean month or minutes depends on the token
// before them.
QString formatDateTime(const QVariant &value, const QString &format)
{
    QDate date;
    QTime time;
    switch (value.typeId()) {
    case QMetaType::QDate:
        date = value.toDate();
        break;
    case QMetaType::QTime:
        time = value.toTime();
        break;
    case QMetaType::QDateTime:
        date = value.toDateTime().date();
        time = value.toDateTime().time();
        break;
    default: {
        // Only text is converted; other types that are no date or time print plain whatever the
        // mask. The recursion goes one call deep at most, because a converted value is either a
        // date or time, or comes back here as non-text and is printed.
        const QVariant conv = value.typeId() == QMetaType::QString
                                  ? variantFromJson(QJsonValue(value.toString().trimmed()))
                                  : QVariant(plainText(value));
        if (conv.typeId() == QMetaType::QString)
            return plainText(value);
        return formatDateTime(conv, format);
    }
    }
    // A plain date has no time, and the parts of an invalid QTime are -1; midnight makes hh:nn
    // print 00:00.
    if (!time.isValid())
        time = QTime(0, 0);
    const QLocale c = QLocale::c();
    QString out;
    const QString f = format;
    bool lastWasHour = false;
    int i = 0;
    const auto take = [&](const char *tok) {
        const int len = int(qstrlen(tok));
        if (f.mid(i, len).compare(QLatin1String(tok), Qt::CaseInsensitive) == 0) {
            i += len;
            return true;
        }
        return false;
    };
    const auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    while (i < f.size()) {
        const QChar ch = f.at(i);
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            // Quoted text is copied without its quotes and not read as tokens; a quote left open
            // runs to the end of the mask.
            const int close = f.indexOf(ch, i + 1);
            const int end = close < 0 ? f.size() : close;
            out += f.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        // Longer tokens must precede their own prefixes, or yyyy would be read as yy twice. The
        // index in this list is the case number in the switch and in the hour test below, so an
        // inserted token shifts both.
        static const char *const tokens[] = {"yyyy", "yy", "mmmm", "mmm", "mm", "m", "dddd", "ddd", "dd",
                                             "d", "hh", "h", "nn", "n", "ss", "s", "zzz"};
        int which = -1;
        for (int k = 0; k < int(sizeof(tokens) / sizeof(tokens[0])) && which < 0; ++k)
            if (take(tokens[k]))
                which = k;
        if (which >= 0) {
            const bool minutes = lastWasHour;   // Delphi: m/mm right after an hour are minutes
            // A token other than an hour clears the flag: in "hh:nn dd.mm" the mm is a month
            // again.
            lastWasHour = which == 10 || which == 11;
            switch (which) {
            case 0: out += QString::number(date.year()).rightJustified(4, QLatin1Char('0')); break;
            case 1: out += two(date.year() % 100); break;
            case 2: out += c.monthName(date.month()); break;
            case 3: out += c.monthName(date.month(), QLocale::ShortFormat); break;
            case 4: out += minutes ? two(time.minute()) : two(date.month()); break;
            case 5: out += QString::number(minutes ? time.minute() : date.month()); break;
            case 6: out += c.dayName(date.dayOfWeek()); break;
            case 7: out += c.dayName(date.dayOfWeek(), QLocale::ShortFormat); break;
            case 8: out += two(date.day()); break;
            case 9: out += QString::number(date.day()); break;
            case 10: out += two(time.hour()); break;
            case 11: out += QString::number(time.hour()); break;
            case 12: out += two(time.minute()); break;
            case 13: out += QString::number(time.minute()); break;
            case 14: out += two(time.second()); break;
            case 15: out += QString::number(time.second()); break;
            default: out += QString::number(time.msec()).rightJustified(3, QLatin1Char('0')); break;
            }
            continue;
        }
        out += ch;   // separators keep lastWasHour: "hh:mm" is hours and minutes
        ++i;
    }
    return out;
}

QString formatValue(const QVariant &value, const DisplayFormat &fmt)
{
    if (fmt.kind == 1 && !fmt.format.isEmpty()) {   // numeric
        double d;
        // toNumber() reads a typed null as 0, so nulls are kept out here and print as empty rather
        // than as "0.00". The text "12,5" is formatted as a number, while "n/a" drops to the plain
        // conversion.
        if ((isNumeric(value) || value.typeId() == QMetaType::QString) && !value.isNull()
            && toNumber(value, &d) && !(value.typeId() == QMetaType::QString && value.toString().isEmpty()))
            return formatNumber(d, fmt.format, fmt.decimalSeparator, fmt.thousandSeparator);
    } else if (fmt.kind == 2 && !fmt.format.isEmpty()) {   // date/time
        if (isTemporal(value))
            return formatDateTime(value, fmt.format);
        if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
            return formatDateTime(value, fmt.format);
    } else if (fmt.kind == 3 && !fmt.format.isEmpty()) {   // boolean: "No,Yes"
        // The first part is for false, the second for true. A format without exactly one comma is
        // ignored, and a null prints as empty.
        const QStringList two = fmt.format.split(QLatin1Char(','));
        if (two.size() == 2 && value.isValid() && !value.isNull())
            return truth(value) ? two.at(1) : two.at(0);
    }
    // The decimal separator applies to kind 1 alone, even when its format is empty.
    return plainText(value, fmt.kind == 1 ? fmt.decimalSeparator : QString());
}

} // namespace reports::detail
