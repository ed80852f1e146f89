// The one number-mask formatter, as the grid (Serbian separators, half away from zero) and the
// report engine (separators of the display format, rounding as printed) call it.
#include "dataset/numberformat.h"

#include <QTest>

using dataset::NumberMaskStyle;

namespace {

NumberMaskStyle grid()
{
    NumberMaskStyle s;
    s.decimalPoint = QStringLiteral(",");
    s.groupSeparator = QStringLiteral(".");
    return s;
}

// Leaves the separators alone, so the "1,234,567.89" style of the report rows depends on the
// struct's default comma and point.
NumberMaskStyle report()
{
    NumberMaskStyle s;
    s.doubleRounding = NumberMaskStyle::DoubleRounding::Nearest;
    // With this set, a mask of only # placeholders still writes one 0 for a zero value:
    // "Bala:####" gives "Bala:0" here and "Bala:" in the grid.
    s.zeroDigitWhenEmpty = true;
    s.maxDecimals = 20;
    s.maxIntegerDigits = 40;
    return s;
}

} // namespace

// Qt Test runs each private slot as a test and pairs number() with number_data() by name, calling
// number() once per row. Renaming one of a pair without the other breaks the link.
class TestNumberFormat : public QObject
{
    Q_OBJECT
private slots:
    void number_data();
    void number();
    void decimal_data();
    void decimal();
    void sections();
    void plantStyle();
    void reading_data();
    void reading();
};

void TestNumberFormat::number_data()
{
    // Values in each row are streamed in the order of these columns, and QFETCH looks them up by
    // the same name and type, so a change here must be repeated in the rows and in number().
    QTest::addColumn<bool>("reportStyle");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("expected");
    QTest::newRow("grouped") << false << 1234567.891 << "###,###,##0.00" << "1.234.567,89";
    QTest::newRow("grouped, report") << true << 1234567.891 << "###,###,##0.00" << "1,234,567.89";
    QTest::newRow("negative") << false << -1234.5 << "#,##0.00" << "-1.234,50";
    // The sign is settled after rounding: -0.004 at two decimals is 0.00, so no minus is left to
    // show.
    QTest::newRow("negative to zero has no sign") << false << -0.004 << "0.00" << "0,00";
    QTest::newRow("negative to zero, report") << true << -0.004 << "#,##0.00" << "0.00";
    QTest::newRow("prefix") << false << 12.3 << "FQI: ###,##0.00" << "FQI: 12,30";
    QTest::newRow("suffix") << true << 950.0 << "#,##0 kg" << "950 kg";
    // Quoted runs are copied without their quotes, and the point inside 'No. ' is not taken for
    // the decimal point.
    QTest::newRow("quoted text") << false << 7.0 << "'No. '0' kom.'" << "No. 7 kom.";
    QTest::newRow("count text") << false << 12.0 << "Bala:####" << "Bala:12";
    QTest::newRow("count zero shows nothing") << false << 0.0 << "Bala:####" << "Bala:";
    QTest::newRow("count zero, report shows 0") << true << 0.0 << "Bala:####" << "Bala:0";
    // # drops digits that carry nothing on both sides: the integer 0 disappears, and so does the
    // second decimal.
    QTest::newRow("no integer digit") << false << 0.5 << "#.##" << ",5";
    QTest::newRow("optional decimals") << false << 0.12345 << "0.00##" << "0,1235";
    QTest::newRow("optional trimmed") << true << 0.5 << "0.00##" << "0.50";
    QTest::newRow("forced integer digits") << true << 42.0 << "00000" << "00042";
    // 2.675 is held as 2.67499999...: the grid rounds the digits a user sees, a report the double.
    QTest::newRow("tie, grid") << false << 2.675 << "0.00" << "2,68";
    QTest::newRow("tie, report") << true << 2.675 << "0.00" << "2.67";
    QTest::newRow("negative tie, grid") << false << -2.675 << "0.00" << "-2,68";
    // Large values keep their last digit: the step past the double's own error scales with the
    // value, not with a fixed fraction of it.
    QTest::newRow("large, four decimals") << false << 1234567.891 << "###,###,##0.00##" << "1.234.567,891";
    QTest::newRow("large, last digit kept") << false << 98765.4321 << "###,###,##0.00##" << "98.765,4321";
    QTest::newRow("millions, two decimals") << false << 5234567.12 << "###,###,##0.00" << "5.234.567,12";
    // 0.125 is exact in binary, so this is a true tie; rounding half to even would give ,12.
    QTest::newRow("large tie, grid") << false << 1234567.125 << "#,##0.00" << "1.234.567,13";
    // The mask asks for 100 decimals and the style's maxDecimals of 20 wins.
    QTest::newRow("decimals capped, report") << true << 3.25 << "0." + QString(100, '0')
                                             << "3.25000000000000000000";
    // Without a 0 or # the mask comes back as it is and the value is not shown.
    QTest::newRow("no placeholders") << false << 5.0 << "n/a" << "n/a";
    // Values that are not finite bypass the mask and come out as plain words, with the sign kept
    // for infinity.
    QTest::newRow("not a number") << true << qQNaN() << "0.00" << "nan";
    QTest::newRow("infinite") << false << -qInf() << "0.00" << "-inf";
}

void TestNumberFormat::number()
{
    QFETCH(bool, reportStyle);
    QFETCH(double, value);
    QFETCH(QString, mask);
    QFETCH(QString, expected);
    QCOMPARE(dataset::formatNumberMask(value, mask, reportStyle ? report() : grid()), expected);
}

void TestNumberFormat::decimal_data()
{
    // The value is units divided by ten to the scale: 123456 with scale 2 is 1234.56.
    QTest::addColumn<qint64>("units");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("expected");
    QTest::newRow("numeric(15,2)") << qint64(123456) << 2 << "###,###,##0.00" << "1.234,56";
    // 2675 with scale 3 is exactly 2.675, so the tie is real here, unlike the double in
    // number_data().
    QTest::newRow("tie away from zero") << qint64(2675) << 3 << "0.00" << "2,68";
    QTest::newRow("negative tie") << qint64(-2675) << 3 << "0.00" << "-2,68";
    // Beyond what a double holds exactly.
    QTest::newRow("eighteen digits") << qint64(123456789012345678) << 2 << "#,##0.00"
                                     << "1.234.567.890.123.456,78";
    // A negative section supplies its own marking: -3.00 is written as (3,0) with no minus added.
    QTest::newRow("negative section") << qint64(-300) << 2 << "0.0;(0.0)" << "(3,0)";
    QTest::newRow("zero section") << qint64(0) << 2 << "0.0;(0.0);-" << "-";
}

void TestNumberFormat::decimal()
{
    QFETCH(qint64, units);
    QFETCH(int, scale);
    QFETCH(QString, mask);
    QFETCH(QString, expected);
    QCOMPARE(dataset::formatNumberMask(dbaccess::Decimal{units, scale}, mask, grid()), expected);
}

void TestNumberFormat::plantStyle()
{
    // The plant's separators are the grid's: "." groups thousands, "," separates decimals.
    QCOMPARE(dataset::plantNumberStyle().decimalPoint, grid().decimalPoint);
    QCOMPARE(dataset::plantNumberStyle().groupSeparator, grid().groupSeparator);
    QCOMPARE(dataset::formatNumberMask(-1234.5, "###,###,##0.00##", dataset::plantNumberStyle()),
             QString("-1.234,50"));
}

void TestNumberFormat::reading_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("plain"); // empty: not a number
    QTest::newRow("Serbian") << "1.234,5" << "1234.5";
    QTest::newRow("comma only") << "1234,5" << "1234.5";
    // A lone point is read as the decimal mark, although the grid's own output uses it for
    // grouping.
    QTest::newRow("point only") << "1234.5" << "1234.5";
    QTest::newRow("the last mark is the decimal one") << "1,234.5" << "1234.5";
    QTest::newRow("spaces") << " 12 345 " << "12345";
    QTest::newRow("negative") << "-3,25" << "-3.25";
    QTest::newRow("leading zeros kept") << "00012" << "00012";
    // The text keeps all twenty digits, which is why it is checked apart from the double.
    QTest::newRow("more digits than a double holds") << "12345678901234567890" << "12345678901234567890";
    QTest::newRow("exponent") << "1e3" << "1e3";
    QTest::newRow("barcode") << "26A00003" << "";
    QTest::newRow("two commas") << "1,2,3" << "";
    // The words the formatter writes for values that are not finite are refused on the way back
    // in.
    QTest::newRow("nan") << "nan" << "";
    QTest::newRow("infinity") << "-inf" << "";
    // The largest double is about 1.8e308, so this overflows, and the text reader must refuse it
    // as well.
    QTest::newRow("beyond the doubles") << "1e309" << "";
    QTest::newRow("empty") << "  " << "";
    QTest::newRow("a mark alone") << "," << "";
}

void TestNumberFormat::reading()
{
    QFETCH(QString, typed);
    QFETCH(QString, plain);
    QString text;
    // Both readers must accept and reject the same input; an empty plain column marks a rejection.
    QCOMPARE(dataset::parseNumberText(typed, &text), !plain.isEmpty());
    double v = -1;
    QCOMPARE(dataset::parseNumber(typed, &v), !plain.isEmpty());
    // After a rejection nothing is expected of text or v, so neither is compared.
    if (plain.isEmpty())
        return;
    QCOMPARE(text, plain);
    QCOMPARE(v, plain.toDouble());
}

void TestNumberFormat::sections()
{
    const QString mask = QStringLiteral("#,##0.00;(#,##0.00);'nula'");
    for (const NumberMaskStyle &s : {grid(), report()}) {
        // zeroDigitWhenEmpty serves only to tell the two styles apart, since report() sets it and
        // grid() does not.
        QCOMPARE(dataset::formatNumberMask(-1234.5, mask, s),
                 s.zeroDigitWhenEmpty ? QStringLiteral("(1,234.50)") : QStringLiteral("(1.234,50)"));
        QCOMPARE(dataset::formatNumberMask(0.0, mask, s), QStringLiteral("nula"));
        QCOMPARE(dataset::formatNumberMask(3.0, mask, s).right(4), s.zeroDigitWhenEmpty ? "3.00" : "3,00");
    }
    // An empty negative or zero section falls back to the first, with the sign.
    QCOMPARE(dataset::formatNumberMask(-2.0, QStringLiteral("0.0;;"), grid()), QStringLiteral("-2,0"));
    QCOMPARE(dataset::formatNumberMask(0.0, QStringLiteral("0.0;;"), grid()), QStringLiteral("0,0"));
    // A quoted ';' is text, not a section.
    QCOMPARE(dataset::numberMaskSections(QStringLiteral("0' ;x';(0)")),
             QStringList({QStringLiteral("0' ;x'"), QStringLiteral("(0)")}));
}

QTEST_GUILESS_MAIN(TestNumberFormat)
#include "test_numberformat.moc"
