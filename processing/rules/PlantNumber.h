#pragma once
// Numbers in the texts these rules compose, the way the screens show and read them (the plant's
// Serbian locale: "." groups thousands, "," separates decimals). It does only what these rules need,
// to the letter of the screens' number masks, until the number formatter sits below the rules.

#include <QString>

namespace plantnumber {

// v with grouping, at least minDec and at most maxDec decimals, rounded half away from zero at
// maxDec: the masks "###,###,##0.00" (2, 2) and "###,###,##0.00##" (2, 4).
QString text(double v, int minDec, int maxDec);
// Whether a typed text reads as a number: "1.234,5", "1234,5" and "1234.5" do; "nan", infinities
// and numbers beyond the doubles do not.
bool isNumber(const QString &text);

} // namespace plantnumber
