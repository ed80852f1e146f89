#pragma once
// Number handling of the scale library: the weight text of a telegram and the conversion of text to
// a fixed-point number with four decimals.

#include <QByteArray>
#include <QChar>
#include <QString>

namespace pondix {

// The library's decimal separator for its text-to-number conversions. It is one setting for the
// whole process and deliberately the library's own: the host program's locale (QLocale::setDefault)
// is left alone, and so is the system locale. It starts as ',', a telegram sets it to '.', and
// every reading call leaves it at ','. That makes a weight typed by hand read with ',' when no
// telegram arrived during the call (the first call too) and with '.' once one did.
QChar decimalSeparator();
void setDecimalSeparator(QChar separator);

// The weight part of a telegram: the six characters that end four before its end; a telegram
// shorter than ten characters gives its first six (or all of them).
QString weightText(const QByteArray &telegram);

// Text to ten-thousandths, e.g. "12,5" with ',' gives 125000. Blanks around the number, a sign and
// an exponent are allowed; anything else, an empty text or a value out of range gives false.
bool textToUnits(const QString &text, QChar separator, qint64 *units);
// The same, with 0 for text that is not a number.
qint64 unitsOrZero(const QString &text, QChar separator);

} // namespace pondix
