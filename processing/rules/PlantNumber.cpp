#include "PlantNumber.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace plantnumber {

namespace {
const QLocale &plantLocale()
{
    static const QLocale loc(QLocale::Serbian, QLocale::LatinScript, QLocale::Serbia);
    return loc;
}
} // namespace

QString text(double v, int minDec, int maxDec)
{
    if (std::isnan(v) || std::isinf(v))
        return QString::number(v);
    const QLocale &loc = plantLocale();
    // Round half away from zero at the decimals shown, as a user expects from 2.675 → 2,68.
    const double scale = std::pow(10.0, maxDec);
    const double a = std::fabs(v);
    // 2.675 * 100 is stored slightly below 267.5 and would round down to 267; the small relative
    // nudge lifts it to 268, giving 2.68.
    const double r = std::round(a * scale + 1e-9 * std::max(1.0, a * scale)) / scale;
    const QString digits = QString::number(r, 'f', maxDec);
    QString intPart = digits.section('.', 0, 0);
    QString decPart = digits.contains('.') ? digits.section('.', 1, 1) : QString();
    // Drops only the optional zeros: 1.5 with 2 to 4 decimals goes from "5000" to "50".
    while (decPart.size() > minDec && decPart.endsWith('0'))
        decPart.chop(1);
    while (intPart.startsWith('0'))
        intPart.remove(0, 1);
    if (intPart.isEmpty())
        intPart = QStringLiteral("0");
    if (intPart.size() > 3) {
        const QString sep = loc.groupSeparator();
        QString grouped;
        const int n = int(intPart.size());
        for (int i = 0; i < n; ++i) {
            // A separator goes where the digits left are a multiple of three: with 7 digits,
            // before the second and the fifth.
            if (i > 0 && (n - i) % 3 == 0)
                grouped += sep;
            grouped += intPart[i];
        }
        intPart = grouped;
    }
    QString out = intPart;
    if (!decPart.isEmpty())
        out += loc.decimalPoint() + decPart;
    // Judged on the rounded digits, so -0.001 at two decimals shows as zero without a minus.
    const bool allZero = std::none_of(digits.begin(), digits.end(), [](QChar c) { return c >= '1' && c <= '9'; });
    if (v < 0 && !allZero)
        out.prepend('-');
    return out;
}

bool isNumber(const QString &typed)
{
    QString t = typed.trimmed();
    t.remove(' ');
    if (t.isEmpty())
        return false;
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
    const QString group = plantLocale().groupSeparator();
    // A "." or "," was dealt with above; removing "." here would drop the decimal mark and turn
    // "1.5" into "15".
    if (!group.isEmpty() && group != QStringLiteral(".") && group != QStringLiteral(","))
        t.remove(group);
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && std::isfinite(v);
}

} // namespace plantnumber
