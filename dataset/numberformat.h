#pragma once
// Number masks as screens and report templates write them: "###,###,##0.00", "Bala:####", "0.00##",
// "#,##0", with optional sections "positive;negative;zero". A mask's "," and "." are placeholders
// for the group separator and the decimal point the caller names, never literal characters; text
// outside the placeholders (or quoted) is kept before or after the number.
//
// The one mask formatter: the grid's cells, footers and exports, the report engine's display formats
// and the texts the rules compose all go through it; the one reading of a typed number is here too.

#include "dbaccess/dbaccess.h"

#include <QLocale>
#include <QString>
#include <QStringList>

namespace dataset {

struct NumberMaskStyle
{
    // What the mask's "." and "," stand for.
    QString decimalPoint = QStringLiteral(".");
    QString groupSeparator = QStringLiteral(",");
    // How a double is brought to the mask's decimals: half away from zero on the decimal digits the
    // user sees (2.675 gives 2.68), or to the nearest binary value as printed (2.675 is stored as
    // 2.67499999... and gives 2.67). Exact decimals always round half away from zero.
    enum class DoubleRounding { HalfAwayFromZero, Nearest };
    DoubleRounding doubleRounding = DoubleRounding::HalfAwayFromZero;
    // A number that would show no digit at all ("#" for 0) shows "0".
    bool zeroDigitWhenEmpty = false;
    // Placeholders honoured at most (-1: all of them): a mask of thousands of zeros costs nothing.
    int maxDecimals = -1;
    int maxIntegerDigits = -1;
};

// The plant reads numbers the Serbian way: "." groups thousands and "," separates decimals (Serbian,
// Latin, Serbia), and its masks' placeholders stand for those.
QLocale plantLocale();
const NumberMaskStyle &plantNumberStyle();

// The mask's sections: "0.0;(0.0)" gives "0.0" and "(0.0)". A quoted ";" is text.
QStringList numberMaskSections(const QString &mask);

// The value through a non-empty mask. Of the sections, "zero" is taken for a value that is 0,
// "negative" (which carries its own sign) for one below 0, otherwise the first. Not a finite
// number gives "nan", "inf" or "-inf".
QString formatNumberMask(double value, const QString &mask, const NumberMaskStyle &style = {});
QString formatNumberMask(const dbaccess::Decimal &value, const QString &mask,
                         const NumberMaskStyle &style = {});

// Reads a number typed by a user: "1.234,5", "1234,5" and "1234.5" all give 1234.5 (of "." and ","
// the last one is the decimal mark, the other groups thousands; spaces are ignored, so is a locale's
// group separator that is neither). Refuses "nan", infinities and numbers beyond the doubles ("1e309").
bool parseNumber(const QString &text, double *out, const QLocale &loc = plantLocale());
// The same reading as plain text ("1.234,5" gives "1234.5"), for fields that keep exact digits
// (integers, numeric(p,s)): a double cannot hold 12345678901234567890.
bool parseNumberText(const QString &text, QString *plain, const QLocale &loc = plantLocale());

} // namespace dataset
