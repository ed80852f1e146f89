#pragma once
// Display formats as the screens write them: number masks ("###,###,##0.00", "Bala:####", "0.00##",
// "#,##0") and date masks ("dd.mm.yyyy", "hh:nn"). One formatter serves cells, footers and exports.
//
// The plant reads numbers the Serbian way: "." groups thousands and "," separates decimals, so the
// default locale is Serbian (Latin, Serbia). A mask's "," and "." are placeholders for the locale's
// group separator and decimal point, never literal characters.

#include "dbaccess/dbaccess.h"

#include <QDate>
#include <QLocale>
#include <QString>

namespace widgets {

QLocale plantLocale();

// A number through a mask. Sections "positive;negative;zero" are honoured; text outside the digit
// placeholders (or quoted) is kept before or after the number. An empty mask gives the shortest
// plain form with the locale's decimal point and no grouping.
QString formatNumber(double v, const QString &mask, const QLocale &loc = plantLocale());
// An exact decimal (numeric(15,2)) through a mask, rounding half away from zero.
QString formatDecimal(const dbaccess::Decimal &v, const QString &mask, const QLocale &loc = plantLocale());
// A date/time mask of the screens ("dd.mm.yyyy hh:nn:ss") in Qt's notation ("dd.MM.yyyy hh:mm:ss").
QString qtDateFormat(const QString &mask);
// Any value the way a cell shows it. Dates default to "dd.MM.yyyy", times to "HH:mm:ss".
QString formatValue(const dbaccess::Value &v, const QString &mask = {}, const QLocale &loc = plantLocale());
// A number mask in spreadsheet notation: literal text quoted, placeholders kept.
QString spreadsheetNumberFormat(const QString &mask);
// A date mask in spreadsheet notation ("dd.mm.yyyy hh:mm").
QString spreadsheetDateFormat(const QString &mask);
// Reads a number typed by a user: "1.234,5", "1234,5" and "1234.5" all give 1234.5. Refuses "nan",
// infinities and numbers beyond the doubles ("1e309"). The reading is dataset::parseNumber's.
bool parseNumber(const QString &text, double *out, const QLocale &loc = plantLocale());
// The same reading as plain text ("1.234,5" gives "1234.5"), for fields that keep exact digits
// (integers, numeric(p,s)): a double cannot hold 12345678901234567890.
bool parseNumberText(const QString &text, QString *plain, const QLocale &loc = plantLocale());
// Reads a date typed by a user ("31.12.2026", "1.2.2026", "2026-12-31"); a day the month does not
// have ("31.02.2026", "29.02.2026") is no date.
bool parseDate(const QString &text, QDate *out);
// Whether an editor's text, laid out by its Qt display format ("dd.MM.yyyy"), names a day, month and
// year that make no date ("31.02.2026"). False while a section is still empty.
bool namesNoDate(const QString &text, const QString &format);
// "Neispravan datum: <typed>"
QString invalidDateText(const QString &typed);

} // namespace widgets
