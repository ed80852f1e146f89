#pragma once
// Number masks as screens and report templates write them: "###,###,##0.00", "Bala:####", "0.00##",
// "#,##0", with optional sections "positive;negative;zero". A mask's "," and "." are placeholders
// for the group separator and the decimal point the caller names, never literal characters; text
// outside the placeholders (or quoted) is kept before or after the number.
//
// The one mask formatter: the grid's cells, footers and exports and the report engine's display
// formats all go through it.

#include "dbaccess/dbaccess.h"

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

// The mask's sections: "0.0;(0.0)" gives "0.0" and "(0.0)". A quoted ";" is text.
QStringList numberMaskSections(const QString &mask);

// The value through a non-empty mask. Of the sections, "zero" is taken for a value that is 0,
// "negative" (which carries its own sign) for one below 0, otherwise the first. Not a finite
// number gives "nan", "inf" or "-inf".
QString formatNumberMask(double value, const QString &mask, const NumberMaskStyle &style = {});
QString formatNumberMask(const dbaccess::Decimal &value, const QString &mask,
                         const NumberMaskStyle &style = {});

} // namespace dataset
