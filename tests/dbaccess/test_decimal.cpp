// Fixed-point multiply and divide: each rounding mode at its boundary, mixed signs and scales, and
// results at the edge of 64 bits reported instead of wrapped.
#include "dbaccess/dbaccess.h"

#include <QTest>

using dbaccess::Decimal;
using dbaccess::DecimalResult;
using dbaccess::Rounding;

// The data tables hand a Rounding from addColumn to QFETCH through Qt's metatype system, which has
// to know the type. The macro specialises a Qt template, so it stands at global scope, outside the
// unnamed namespace below.
Q_DECLARE_METATYPE(dbaccess::Rounding)

namespace {

// "-12.340" is 12340 units with scale 3: the scale is the number of decimals written.
Decimal dec(const QString &text)
{
    // The position counts the sign, and is -1 without a point. For "-12.340" it is 3 and the size
    // is 7, so 7 - 3 - 1 = 3 decimals; trailing zeros count towards the scale.
    const int dot = int(text.indexOf('.'));
    QString digits = text;
    digits.remove('.');
    bool ok = false;
    // The sign stays in front of the digits, so the smallest 64-bit number parses as it stands. A
    // number past 64 bits clears ok, just as a stray letter does.
    const qint64 units = digits.toLongLong(&ok);
    // qFatal ends the whole run, so a mistyped cell cannot slip through as 0 and match some other
    // zero.
    if (!ok)
        qFatal("bad decimal in a test table: %s", qPrintable(text));
    return Decimal{units, dot < 0 ? 0 : int(text.size()) - dot - 1};
}

// "overflow", "division by zero", or the value as Decimal::toString gives it.
QString shown(const DecimalResult &r)
{
    // Errors become words so that one text column can hold either a value or a failure.
    // Error::None leaves the switch for the value below.
    switch (r.error) {
    case DecimalResult::Error::Overflow: return QStringLiteral("overflow");
    case DecimalResult::Error::DivisionByZero: return QStringLiteral("division by zero");
    case DecimalResult::Error::None: break;
    }
    // Comparing text also checks the scale: "3.0000" and "3" differ here, while Decimal's own ==
    // takes them as equal.
    return r.value.toString();
}

// The ends of qint64. The negative end reaches one further than the positive one, so min times -1
// has no 64-bit result while max times -1 has.
const QString kMax = QStringLiteral("9223372036854775807");
const QString kMin = QStringLiteral("-9223372036854775808");

// Shared by the multiply and divide tables. The order is the order of the << cells in each row,
// and the names are those the QFETCH lines ask for; a change here has to be made in both places.
void columns()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("scale");
    QTest::addColumn<Rounding>("mode");
    QTest::addColumn<QString>("expected");
}

// Short names for the tables. To two decimals 0.125 gives 0.12 with Cut, 0.12 with Even (the 2
// kept is even) and 0.13 with Away.
constexpr Rounding Cut = Rounding::TowardZero;
constexpr Rounding Even = Rounding::HalfEven;
constexpr Rounding Away = Rounding::HalfAwayFromZero;

} // namespace

// QtTest runs the private slots as tests and fills those that have a partner named with _data once
// per row of its table.
class TestDecimal : public QObject
{
    Q_OBJECT
private slots:
    void multiply_data();
    void multiply();
    void divide_data();
    void divide();
    void rescaled_data();
    void rescaled();
    void resultKeepsTheScaleAsked();
};

void TestDecimal::multiply_data()
{
    columns();
    // A bale's weight times a price: 4 + 4 decimals exact, then to 2.
    QTest::newRow("exact, scale kept") << "12.5000" << "3.2000" << 8 << Cut << "40.00000000";
    // 15 * 25 = 375 units, and the scales add up to 1 + 2 = 3, the scale asked for, so nothing is
    // rounded.
    QTest::newRow("scales differ") << "1.5" << "0.25" << 3 << Cut << "0.375";
    // The product has scale 1 (30 units) and must be widened by 1000 to 30000 units at scale 4.
    QTest::newRow("to more decimals") << "1.5" << "2" << 4 << Cut << "3.0000";
    // 0.125 * 1 to two decimals: a tie
    QTest::newRow("tie, cut") << "0.125" << "1" << 2 << Cut << "0.12";
    QTest::newRow("tie, even down") << "0.125" << "1" << 2 << Even << "0.12";
    // The digit kept is the odd 3, so the tie moves up to 4; in the row before it is the even 2
    // and stays.
    QTest::newRow("tie, even up") << "0.135" << "1" << 2 << Even << "0.14";
    QTest::newRow("tie, away") << "0.125" << "1" << 2 << Away << "0.13";
    QTest::newRow("below tie, away") << "0.1249" << "1" << 2 << Away << "0.12";
    // The dropped 51 of 100 is more than half, so Even rounds up although the 2 kept is even:
    // evenness decides exact ties alone.
    QTest::newRow("above tie, even") << "0.1251" << "1" << 2 << Even << "0.13";
    QTest::newRow("above tie, cut") << "0.1299" << "1" << 2 << Cut << "0.12";
    // Negative results mirror the positive ones: cut and ties go toward/away from zero, not down.
    QTest::newRow("negative tie, cut") << "-0.125" << "1" << 2 << Cut << "-0.12";
    QTest::newRow("negative tie, even") << "0.125" << "-1" << 2 << Even << "-0.12";
    QTest::newRow("negative tie, even up") << "-0.135" << "1" << 2 << Even << "-0.14";
    QTest::newRow("negative tie, away") << "-0.125" << "1" << 2 << Away << "-0.13";
    // The product is +0.75. Its sign has to be settled before rounding: Away gives 0.8, Even gives
    // 0.8 because 7 is odd, Cut gives 0.7.
    QTest::newRow("two negatives") << "-2.5" << "-0.3" << 1 << Away << "0.8";
    QTest::newRow("two negatives, even") << "-2.5" << "-0.3" << 1 << Even << "0.8";
    QTest::newRow("two negatives, cut") << "-2.5" << "-0.3" << 1 << Cut << "0.7";
    // Zero times a negative number carries no sign: "0.00", not "-0.00".
    QTest::newRow("zero") << "0.0000" << "-7.25" << 2 << Away << "0.00";
    // Dust deduction: (dust - norm) * W1 * 0.01 with W1 in 1e-4 and the 0.01 folded into its scale.
    QTest::newRow("percent of a weight") << "3.0000" << "0.31505" << 4 << Even << "0.9452";
    // The product 0.0000025 is far less than the half step 0.00005, so even Away yields zero: it
    // moves ties outward, not every remainder.
    QTest::newRow("far below a tie") << "2.5000" << "0.000001" << 4 << Away << "0.0000";
    // The intermediate is wider than 64 bits; only the result has to fit.
    QTest::newRow("wide intermediate") << kMax << "0.000000001" << 0 << Cut << "9223372036";
    // The factor 1.0 is 10 units, so the product in units is ten times max before the extra
    // decimal is dropped again.
    QTest::newRow("wide, result at max") << kMax << "1.0" << 0 << Cut << kMax;
    QTest::newRow("max times one") << kMax << "1" << 0 << Cut << kMax;
    QTest::newRow("min times one") << kMin << "1" << 0 << Cut << kMin;
    QTest::newRow("max times -1") << kMax << "-1" << 0 << Cut << "-9223372036854775807";
    // The result would be 2^63, one more than max.
    QTest::newRow("min times -1 overflows") << kMin << "-1" << 0 << Cut << "overflow";
    QTest::newRow("max times two overflows") << kMax << "2" << 0 << Cut << "overflow";
    QTest::newRow("max times max overflows") << kMax << kMax << 0 << Cut << "overflow";
    // (2^64 - 1) / 3 * 1.5 is max + 0.5: the tie decides whether it fits.
    QTest::newRow("tie past max, away") << "6148914691236517205" << "1.5" << 0 << Away << "overflow";
    // Max ends in 7 and is odd, so the tie goes up to the even 2^63, which no longer fits. Even
    // and Away overflow here alike.
    QTest::newRow("tie past max, even") << "6148914691236517205" << "1.5" << 0 << Even << "overflow";
    QTest::newRow("tie past max, cut") << "6148914691236517205" << "1.5" << 0 << Cut << kMax;
    QTest::newRow("tie below min, cut") << "-6148914691236517205" << "1.5" << 0 << Cut
                                        << "-9223372036854775807";
    // The exact value is -(max + 0.5). Away moves it to -2^63, which is min and still fits; the
    // positive twin of this row overflows.
    QTest::newRow("tie below min, away") << "-6148914691236517205" << "1.5" << 0 << Away << kMin;
    // One more decimal needs ten times the units, so a value that fits at scale 0 does not at
    // scale 1.
    QTest::newRow("more decimals past max") << kMax << "1" << 1 << Cut << "overflow";
    // 10^18 units fit in 64 bits and 10^19 do not, so even the value 1 cannot be held with 19
    // decimals.
    QTest::newRow("scale beyond 18") << "1" << "1" << 19 << Cut << "overflow";
}

void TestDecimal::multiply()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, scale);
    QFETCH(Rounding, mode);
    QFETCH(QString, expected);
    const DecimalResult r = Decimal::multiply(dec(a), dec(b), scale, mode);
    QCOMPARE(shown(r), expected);
    // Multiplication does not care for the order of its factors.
    QCOMPARE(shown(Decimal::multiply(dec(b), dec(a), scale, mode)), expected);
}

void TestDecimal::divide_data()
{
    columns();
    // A line's share: bales * 100 / total, four decimals, cut.
    QTest::newRow("share, cut") << "300.0000" << "7.0000" << 4 << Cut << "42.8571";
    // The quotient goes on 42.85714..., and the 4 dropped is below half, so Away agrees with Cut.
    QTest::newRow("share, away") << "300.0000" << "7.0000" << 4 << Away << "42.8571";
    QTest::newRow("two thirds, cut") << "2" << "3" << 4 << Cut << "0.6666";
    QTest::newRow("two thirds, away") << "2" << "3" << 4 << Away << "0.6667";
    // 0.66666... lies above the tie, so Even rounds up without asking whether the last digit is
    // even.
    QTest::newRow("two thirds, even") << "2" << "3" << 4 << Even << "0.6667";
    QTest::newRow("negative two thirds, cut") << "-2" << "3" << 4 << Cut << "-0.6666";
    QTest::newRow("negative two thirds, away") << "2" << "-3" << 4 << Away << "-0.6667";
    QTest::newRow("two negatives") << "-2" << "-3" << 4 << Even << "0.6667";
    // 1 / 8 = 0.125 to two decimals: a tie
    QTest::newRow("tie, cut") << "1" << "8" << 2 << Cut << "0.12";
    QTest::newRow("tie, even down") << "1" << "8" << 2 << Even << "0.12";
    // 3 / 8 = 0.375: the 7 kept is odd and the tie goes up to 0.38, where 0.125 stays at 0.12.
    QTest::newRow("tie, even up") << "3" << "8" << 2 << Even << "0.38";
    QTest::newRow("tie, away") << "1" << "8" << 2 << Away << "0.13";
    QTest::newRow("negative tie, even") << "-1" << "8" << 2 << Even << "-0.12";
    QTest::newRow("negative tie, away") << "1" << "-8" << 2 << Away << "-0.13";
    QTest::newRow("negative tie, cut") << "-3" << "8" << 2 << Cut << "-0.37";
    QTest::newRow("whole tie, even") << "5" << "2" << 0 << Even << "2";
    QTest::newRow("whole tie, even up") << "7" << "2" << 0 << Even << "4";
    // Moisture factor: (100 - moisture) / (100 - norm) with two decimals.
    QTest::newRow("scales differ") << "81.5000" << "87.00" << 2 << Even << "0.94";
    // The divisor has three decimals more than the dividend, so the dividend is what must be
    // widened: 15 * 1000 / 3 = 5000.
    QTest::newRow("divisor with more decimals") << "1.5" << "0.0003" << 0 << Cut << "5000";
    // The quotient is 2.5, a tie at scale 0, though neither operand has that few decimals. Even
    // keeps 2, and the next row's Away gives 3.
    QTest::newRow("fewer decimals than both") << "10.000" << "4.00" << 0 << Even << "2";
    QTest::newRow("fewer decimals, tie up") << "10.000" << "4.00" << 0 << Away << "3";
    QTest::newRow("zero dividend") << "0.00" << "-3" << 2 << Away << "0.00";
    // A zero written with decimals is still zero; the divisor's scale must not hide it.
    QTest::newRow("division by zero") << "1" << "0.000" << 2 << Cut << "division by zero";
    // The divisor is judged before the dividend: zero by zero is an error, not 0.00.
    QTest::newRow("zero by zero") << "0" << "0" << 2 << Away << "division by zero";
    QTest::newRow("max by one") << kMax << "1" << 0 << Cut << kMax;
    QTest::newRow("min by one") << kMin << "1" << 0 << Cut << kMin;
    QTest::newRow("min by -1 overflows") << kMin << "-1" << 0 << Cut << "overflow";
    QTest::newRow("max by 0.5 overflows") << kMax << "0.5" << 0 << Cut << "overflow";
    QTest::newRow("max to a decimal overflows") << kMax << "1" << 1 << Cut << "overflow";
    // Widening max by 10^18 for the divisor's scale and again by 10^18 for the result gives about
    // 9 * 10^54, past the 1.7 * 10^38 of a signed 128-bit number. That has to be noticed before
    // the division, not after a wrap.
    QTest::newRow("max with 18 decimals past 128 bits") << kMax << "0.000000000000000001" << 18 << Cut
                                                         << "overflow";
    // The quotient is exactly max, so Away has no remainder to act on and must not step past the
    // end.
    QTest::newRow("rounding up to max") << kMax << "1.0" << 0 << Away << kMax;
    // (2^64 - 1) / 5 / 0.4 is max + 0.5.
    QTest::newRow("tie past max, away") << "3689348814741910323" << "0.4" << 0 << Away << "overflow";
    QTest::newRow("tie past max, even") << "3689348814741910323" << "0.4" << 0 << Even << "overflow";
    QTest::newRow("tie past max, cut") << "3689348814741910323" << "0.4" << 0 << Cut << kMax;
    QTest::newRow("tie below min, away") << "3689348814741910323" << "-0.4" << 0 << Away << kMin;
    // 1 / max is about 0.108 of the last of 18 decimals, below half a unit, so the result is zero
    // in full scale.
    QTest::newRow("tiny quotient") << "1" << kMax << 18 << Away << "0.000000000000000000";
    // A negative scale is answered with the overflow error, like one past 18.
    QTest::newRow("scale beyond 18") << "1" << "1" << -1 << Cut << "overflow";
}

void TestDecimal::divide()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, scale);
    QFETCH(Rounding, mode);
    QFETCH(QString, expected);
    QCOMPARE(shown(Decimal::divide(dec(a), dec(b), scale, mode)), expected);
}

void TestDecimal::rescaled_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<int>("scale");
    QTest::addColumn<Rounding>("mode");
    QTest::addColumn<QString>("expected");
    QTest::newRow("tie, cut") << "2.345" << 2 << Cut << "2.34";
    QTest::newRow("tie, even") << "2.345" << 2 << Even << "2.34";
    QTest::newRow("tie, even up") << "2.355" << 2 << Even << "2.36";
    QTest::newRow("tie, away") << "2.345" << 2 << Away << "2.35";
    QTest::newRow("negative tie, even") << "-2.355" << 2 << Even << "-2.36";
    QTest::newRow("negative tie, away") << "-2.345" << 2 << Away << "-2.35";
    // Cut goes toward zero: -2.349 becomes -2.34, where rounding down would give -2.35.
    QTest::newRow("negative, cut") << "-2.349" << 2 << Cut << "-2.34";
    // The fifth decimal of a stored number, halves to even (a scale's 0.00005 steps).
    QTest::newRow("fifth decimal") << "12.34565" << 4 << Even << "12.3456";
    QTest::newRow("longer") << "1.5" << 4 << Even << "1.5000";
    QTest::newRow("longer past max") << kMax << 1 << Even << "overflow";
    // Nothing changes in scale, and min must come through whole: its magnitude does not fit a
    // signed 64-bit number.
    QTest::newRow("min kept") << kMin << 0 << Even << kMin;
    // The units are exactly max. Adding the half (5) before dividing by 10 in 64 bits would wrap,
    // so this row guards the order of the steps.
    QTest::newRow("shorter at max") << "922337203685477580.7" << 0 << Away << "922337203685477581";
}

void TestDecimal::rescaled()
{
    QFETCH(QString, a);
    QFETCH(int, scale);
    QFETCH(Rounding, mode);
    QFETCH(QString, expected);
    QCOMPARE(shown(dec(a).rescaled(scale, mode)), expected);
    // The unchecked form agrees with half away from zero wherever the result fits.
    if (mode == Away && expected != QLatin1String("overflow"))
        QCOMPARE(dec(a).rescaled(scale).toString(), expected);
}

void TestDecimal::resultKeepsTheScaleAsked()
{
    // 12.50 * 4 is 5000 units at scale 2; the scale asked for is 3, so 50000 units are expected
    // and the zeros are not trimmed.
    const DecimalResult r = Decimal::multiply(Decimal{1250, 2}, Decimal{4, 0}, 3, Rounding::HalfEven);
    QVERIFY(r);
    QCOMPARE(r->units, qint64(50000));
    QCOMPARE(r->scale, 3);
    // Equality goes by value: 50000 units at scale 3 equal 50 units at scale 0. That is why units
    // and scale are checked apart above.
    QCOMPARE(*r, (Decimal{50, 0}));
    const DecimalResult z = Decimal::divide(Decimal{1, 0}, Decimal{0, 4}, 2, Rounding::TowardZero);
    // A failed result converts to false, so a caller can test it before reading the value.
    QVERIFY(!z);
    QCOMPARE(z.error, DecimalResult::Error::DivisionByZero);
}

QTEST_GUILESS_MAIN(TestDecimal)
#include "test_decimal.moc"
