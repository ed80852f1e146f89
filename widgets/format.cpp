/*
 * Turns field values into the text that cells show, and typed text back into numbers and dates.
 * formatValue picks the path by type: decimals and masked whole numbers go to formatDecimal,
 * doubles to formatNumber, dates and times through qtDateFormat to Qt. Both number paths handle an
 * empty mask here and leave other masks, like the reading of numbers, to the dataset functions.
 * namesNoDate and invalidDateText serve the date editors. Nothing here keeps state between calls.
 */
#include "format.h"

#include "dataset/numberformat.h"

#include <QStringList>

#include <cmath>

namespace widgets {

using dbaccess::Type;
using dbaccess::Value;

QLocale plantLocale()
{
    return dataset::plantLocale();
}

namespace {

dataset::NumberMaskStyle makeStyle(const QLocale &loc)
{
    dataset::NumberMaskStyle st;
    st.decimalPoint = loc.decimalPoint();
    st.groupSeparator = loc.groupSeparator();
    return st;
}

// A grid formats every cell it shows: the plant's separators are looked up once.
const dataset::NumberMaskStyle &styleOf(const QLocale &loc, dataset::NumberMaskStyle &other)
{
    if (loc == plantLocale())
        return dataset::plantNumberStyle();
    // The reference returned points into the caller's own object, so that object must live until
    // the formatting call has finished.
    other = makeStyle(loc);
    return other;
}

// Fifteen significant digits hide binary noise: 0.1 + 0.2 shows as 0.3. Where that form needs an
// exponent, six fixed decimals replace it, so 0.00001 goes from "1e-05" to "0.000010" and ends as
// "0.00001", while 0.0000001 ends as "0".
QString plainNumber(double v, const QLocale &loc)
{
    QString s = QString::number(v, 'g', 15);
    if (s.contains('e') || s.contains('E'))
        s = QString::number(v, 'f', 6);
    // Zeros are cut only behind a decimal point; without this test 100 would become 1.
    if (s.contains('.')) {
        while (s.endsWith('0'))
            s.chop(1);
        if (s.endsWith('.'))
            s.chop(1);
    }
    // Comes last because the trimming above looks for ".".
    s.replace('.', loc.decimalPoint());
    return s;
}

} // namespace

QString formatNumber(double v, const QString &mask, const QLocale &loc)
{
    if (mask.isEmpty())
        return plainNumber(v, loc);
    dataset::NumberMaskStyle other;
    return dataset::formatNumberMask(v, mask, styleOf(loc, other));
}

QString formatDecimal(const dbaccess::Decimal &v, const QString &mask, const QLocale &loc)
{
    if (mask.isEmpty()) {
        QString s = v.toString();
        s.replace('.', loc.decimalPoint());
        return s;
    }
    dataset::NumberMaskStyle other;
    return dataset::formatNumberMask(v, mask, styleOf(loc, other));
}

// Walks the mask in runs of one letter, ignoring case. lastWasHour decides what an "m" means:
// "dd.mm.yyyy hh:mm" gives "dd.MM.yyyy HH:mm". Only a colon, a space or quoted text may stand
// between the hour and its minutes; "hh.mm" reads the "mm" as a month.
QString qtDateFormat(const QString &mask)
{
    QString out;
    bool lastWasHour = false;
    for (int i = 0; i < mask.size();) {
        const QChar c = mask[i].toLower();
        int n = 1;
        while (i + n < mask.size() && mask[i + n].toLower() == c)
            ++n;
        if (c == 'm') {
            out += QString(lastWasHour ? 'm' : 'M').repeated(n);
            // "hh:mm" means minutes, "dd.mm" the month.
        } else if (c == 'n') {
            out += QString("mm");
            lastWasHour = false;
        } else if (c == 'h') {
            out += QString('H').repeated(n);
            lastWasHour = true;
            i += n;
            continue;
        } else if (c == 'd' || c == 'y' || c == 's') {
            out += QString(c).repeated(n);
        } else if (c == 'z') {
            out += QString('z').repeated(n);
        } else if (c == '\'' || c == '"') {
            // Without a closing quote the rest of the mask is literal. The flag stays as it was,
            // so "hh'h'mm" still ends in minutes.
            const int end = mask.indexOf(mask[i], i + 1);
            const int stop = end < 0 ? int(mask.size()) : end;
            out += '\'' + mask.mid(i + 1, stop - i - 1) + '\'';
            i = stop + 1;
            continue;
        } else {
            out += mask.mid(i, n);
            if (c != ':' && c != ' ')
                lastWasHour = false;
            i += n;
            continue;
        }
        if (c != 'm')
            lastWasHour = false;
        i += n;
    }
    return out;
}

QString formatValue(const Value &v, const QString &mask, const QLocale &loc)
{
    switch (v.type()) {
    case Type::Null:
        return {};
    case Type::SmallInt:
    case Type::Integer:
    case Type::BigInt:
        if (mask.isEmpty())
            return QString::number(v.toInt64());
        // Scale 0 keeps every digit of a large integer; a double would lose the last ones beyond
        // 2^53.
        return formatDecimal(dbaccess::Decimal{v.toInt64(), 0}, mask, loc);
    case Type::Decimal:
        return formatDecimal(v.toDecimal(v.decimalScale()), mask, loc);
    case Type::Double:
        return formatNumber(v.toDouble(), mask, loc);
    case Type::Boolean:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case Type::Date:
        return v.toDate().toString(mask.isEmpty() ? QStringLiteral("dd.MM.yyyy") : qtDateFormat(mask));
    case Type::Time:
        return v.toTime().toString(mask.isEmpty() ? QStringLiteral("HH:mm:ss") : qtDateFormat(mask));
    case Type::Timestamp:
        return v.toDateTime().toString(mask.isEmpty() ? QStringLiteral("dd.MM.yyyy HH:mm:ss")
                                                      : qtDateFormat(mask));
    case Type::Text:
    case Type::Blob:
        return v.toString();
    }
    return v.toString();
}

QString spreadsheetNumberFormat(const QString &mask)
{
    // Only the first section is converted; those for negative numbers and zero are dropped.
    const QString first = dataset::numberMaskSections(mask).value(0);
    QString out;
    for (int i = 0; i < first.size(); ++i) {
        const QChar c = first[i];
        if (c == '0' || c == '#' || c == ',' || c == '.') {
            out += c;
        } else if (c == '\'' || c == '"') {
            const int end = first.indexOf(c, i + 1);
            const int stop = end < 0 ? int(first.size()) : end;
            out += '"' + first.mid(i + 1, stop - i - 1) + '"';
            i = stop;
        } else {
            QString lit;
            while (i < first.size() && !QStringLiteral("0#,.'\"").contains(first[i]))
                lit += first[i++];
            // The inner loop stops on the first character that is not literal, and the outer ++i
            // would skip it. "Bala:####" thus becomes "Bala:" in double quotes, then all four "#".
            --i;
            out += '"' + lit + '"';
        }
    }
    return out;
}

QString spreadsheetDateFormat(const QString &mask)
{
    QString out = mask;
    // Spreadsheets tell minutes from months by the neighbouring hour, so "hh:nn" can become
    // "hh:mm".
    out.replace(QStringLiteral("nn"), QStringLiteral("mm"));
    return out;
}

bool parseNumberText(const QString &text, QString *plain, const QLocale &loc)
{
    return dataset::parseNumberText(text, plain, loc);
}

bool parseNumber(const QString &text, double *out, const QLocale &loc)
{
    return dataset::parseNumber(text, out, loc);
}

bool parseDate(const QString &text, QDate *out)
{
    const QString t = text.trimmed();
    // Day, month and year as typed; QDate refuses a day the month does not have.
    static const char *const formats[] = {"dd.MM.yyyy", "d.M.yyyy", "dd.MM.yyyy.", "d.M.yyyy.", "yyyy-MM-dd"};
    // The first format that fits wins. On failure *out keeps its old value, and out may be null
    // when only the check matters.
    for (const char *f : formats) {
        const QDate d = QDate::fromString(t, QString::fromLatin1(f));
        if (d.isValid()) {
            if (out)
                *out = d;
            return true;
        }
    }
    return false;
}

// Walks format and text side by side, pos marking the place in the text. A format lacking day,
// month or year leaves a -1 behind and so gives false.
bool namesNoDate(const QString &text, const QString &format)
{
    // The day, month and year sections of the text, read by the format's letters.
    int day = -1, month = -1, year = -1, yearDigits = 0, yearWidth = 0;
    int pos = 0;
    for (int i = 0; i < format.size();) {
        const QChar c = format[i];
        int n = 1;
        while (i + n < format.size() && format[i + n] == c)
            ++n;
        i += n;
        if (c == 'd' || c == 'M' || c == 'y') {
            if (n > 2 && c != 'y')
                return false; // day or month names: nothing to check here
            int end = pos;
            while (end < text.size() && text[end].isDigit())
                ++end;
            // Also catches a text that ended early, where pos has already run past its end.
            if (end == pos)
                return false; // a section not typed yet
            const int value = text.mid(pos, end - pos).toInt();
            if (c == 'y') {
                year = value;
                yearDigits = end - pos;
                yearWidth = n;
            } else {
                (c == 'd' ? day : month) = value;
            }
            pos = end;
        } else if (c == 'H' || c == 'h' || c == 'm' || c == 's' || c == 'z' || c == 'A' || c == 'a') {
            break; // the date part is over
        } else {
            pos += n; // a separator, as wide as in the format
        }
    }
    // Day 0, month 0 or 13 and the like the editor refuses by itself; what it would move to another
    // day is a day the month has not: 31.04., 29.02. of a year that is not a leap year.
    if (day < 1 || day > 31 || month < 1 || month > 12 || year < 0)
        return false;
    // 2000 is a leap year, so February counts 29 days here: "29.02.20" passes for now, while
    // "30.02.20" is refused whatever year follows.
    if (yearDigits < yearWidth) // the year still being typed: Feb. 29 may yet exist
        return day > QDate(2000, month, 1).daysInMonth();
    // With the year complete, "29.02.2026" gives true and "29.02.2028" false. Year 0000 gives true
    // as well, since QDate has no year 0.
    return !QDate(year, month, day).isValid();
}

QString invalidDateText(const QString &typed)
{
    // Needs the text as it was typed, so a caller must fetch it before putting the editor's old
    // value back, as refuseTyped does.
    return QStringLiteral("Neispravan datum: %1").arg(typed.trimmed());
}

} // namespace widgets
