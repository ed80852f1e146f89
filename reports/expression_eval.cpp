// Evaluating an expression tree: operators, functions, aggregates through the context, and the
// error values that stand for a wrong number.
#include "expression_p.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace reports::detail {

// Turns a Node tree into a value: evaluate() recurses into the operands, then applies the operator
// or calls the function. Fields, variables and aggregates come from the EvalContext, whose step
// counter bounds the work of the whole walk. Errors travel as ordinary values, so operators test
// each operand with isError() before converting it, because truth() and toNumber() would turn an
// error into false or 0. The conversions defined here serve the formatting code as well.
bool isNumeric(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool isTemporal(const QVariant &v)
{
    const int t = v.typeId();
    return t == QMetaType::QDate || t == QMetaType::QDateTime || t == QMetaType::QTime;
}

// A null number counts as 0 and so is false. Text is compared with "true" in any letter case, so
// the text "1" is false while the number 1 is true.
bool truth(const QVariant &v)
{
    double d;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isNumeric(v) && toNumber(v, &d))
        return d != 0;
    const QString s = v.toString();
    return s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

namespace {

// One numeric side is enough to try both as numbers: 5 equals the text "5,0". Two texts are
// compared as text and case-sensitively, so "10" sorts before "9". A text like "abc" against 5
// also ends in the text comparison.
int compareValues(const QVariant &a, const QVariant &b)
{
    double x, y;
    if ((isNumeric(a) || isNumeric(b)) && toNumber(a, &x) && toNumber(b, &y))
        return x < y ? -1 : (x > y ? 1 : 0);
    if (isTemporal(a) && isTemporal(b)) {
        const QDateTime p = a.toDateTime(), q = b.toDateTime();
        return p < q ? -1 : (p > q ? 1 : 0);
    }
    return QString::compare(plainText(a), plainText(b));
}

const QString kIntegerOverflow = QStringLiteral("Prekoračenje opsega celog broja");
const QString kNumberOverflow = QStringLiteral("Prekoračenje opsega broja");
const QString kNotAnInteger = QStringLiteral("Broj je izvan opsega celih brojeva");

// A double result of finite operands that is no longer finite overflowed.
QVariant checkedDouble(double result, double x, double y)
{
    if (!std::isfinite(result) && std::isfinite(x) && std::isfinite(y))
        return errorValue(kNumberOverflow);
    return result;
}

// Integer arithmetic without undefined behaviour: an overflow is an error value; div and mod by zero
// give 0 as they always have here.
QVariant integerOp(const QString &op, qint64 a, qint64 b)
{
    qint64 r = 0;
    if (op == QLatin1String("+"))
        return __builtin_add_overflow(a, b, &r) ? errorValue(kIntegerOverflow) : QVariant(r);
    if (op == QLatin1String("-"))
        return __builtin_sub_overflow(a, b, &r) ? errorValue(kIntegerOverflow) : QVariant(r);
    if (op == QLatin1String("*"))
        return __builtin_mul_overflow(a, b, &r) ? errorValue(kIntegerOverflow) : QVariant(r);
    // Must come before the division, since dividing an integer by zero is undefined in C++.
    if (b == 0)
        return qint64(0);
    if (op == QLatin1String("div")) {
        if (a == std::numeric_limits<qint64>::min() && b == -1)
            return errorValue(kIntegerOverflow);
        return qint64(a / b);
    }
    if (b == -1)   // the smallest integer mod -1 would trap; any integer mod -1 is 0
        return qint64(0);
    // Both operations truncate toward zero: -7 div 2 is -3 and -7 mod 2 is -1.
    return qint64(a % b);
}

QVariant callFunctionOnce(const Node *n, EvalContext &ctx, QVariant *error);

// Copying, converting and comparing text is work as well: a step for every kTextPerStep characters.
constexpr qsizetype kTextPerStep = 16;
qint64 textWork(qsizetype chars)
{
    return chars / kTextPerStep;
}

// Charges for text that a function returns. The charge comes after the text exists: if it passes
// the limit, this value is still returned and the next evaluate() call gives the error.
QVariant callFunction(const Node *n, EvalContext &ctx, QVariant *error)
{
    QVariant v = callFunctionOnce(n, ctx, error);
    if (v.typeId() == QMetaType::QString)
        ctx.steps += textWork(v.toString().size());
    return v;
}

// Evaluates an argument only when a branch asks for it. The first argument error is left in error
// while the function still computes a result, which evaluate() then drops in favour of that error.
// A failure of the function itself, as in ROUND, is returned as its value.
QVariant callFunctionOnce(const Node *n, EvalContext &ctx, QVariant *error)
{
    const QString &f = n->a;
    const auto arg = [&](int i) {
        QVariant v = i < int(n->args.size()) ? evaluate(n->args[i].get(), ctx) : QVariant();
        if (isError(v) && !isError(*error))
            *error = v;
        return v;
    };
    const auto bandArg = [&](int i) -> QString {
        if (i >= int(n->args.size()))
            return QString();
        const Node *a = n->args[i].get();
        // A bare name such as MasterData1 parses as a variable, but here the name itself is the
        // band and must not be looked up. Any other expression is evaluated and its text used.
        return a->op == Node::Var ? a->a : plainText(evaluate(a, ctx));
    };
    if (f == QLatin1String("SUM") || f == QLatin1String("AVG") || f == QLatin1String("MIN")
        || f == QLatin1String("MAX")) {
        if (n->args.empty())
            return QVariant();
        return ctx.aggregate(f, n->args[0].get(), bandArg(1));
    }
    if (f == QLatin1String("COUNT"))
        return ctx.aggregate(f, nullptr, bandArg(0));
    if (f == QLatin1String("IIF")) {
        // The branch not chosen costs no steps and raises no error. An error in the condition
        // reads as false here, but the recorded error wins in evaluate().
        const bool cond = truth(arg(0));
        return cond ? arg(1) : arg(2);
    }
    if (f == QLatin1String("FORMATFLOAT")) {
        double d = 0;
        toNumber(arg(1), &d);
        return formatNumber(d, plainText(arg(0)), QStringLiteral("."), QStringLiteral(","));
    }
    if (f == QLatin1String("FORMATDATETIME"))
        return formatDateTime(arg(1), plainText(arg(0)));
    if (f == QLatin1String("DATETOSTR"))
        return formatDateTime(arg(0), QStringLiteral("dd.mm.yyyy"));
    if (f == QLatin1String("TIMETOSTR"))
        return formatDateTime(arg(0), QStringLiteral("hh:nn:ss"));
    if (f == QLatin1String("INTTOSTR") || f == QLatin1String("FLOATTOSTR")
        || f == QLatin1String("VARTOSTR"))
        return plainText(arg(0));
    if (f == QLatin1String("TRIM"))
        return plainText(arg(0)).trimmed();
    if (f == QLatin1String("UPPERCASE"))
        return plainText(arg(0)).toUpper();
    if (f == QLatin1String("LOWERCASE"))
        return plainText(arg(0)).toLower();
    if (f == QLatin1String("LENGTH"))
        return qint64(plainText(arg(0)).size());
    if (f == QLatin1String("COPY")) {
        const QString s = plainText(arg(0));
        double i = 1, c = 0;
        toNumber(arg(1), &i);
        toNumber(arg(2), &c);
        // positions beyond the text, negative or not finite, are clamped before any conversion
        const auto clampPos = [&](double d) {
            return std::isnan(d) ? 0 : int(std::clamp(d, 0.0, double(s.size()) + 1));
        };
        // Positions count from 1: COPY('abcdef', 2, 3) skips one character and gives "bcd". A
        // start of 0 acts like 1, and a missing length gives empty text.
        return s.mid(qMax(0, clampPos(i) - 1), clampPos(c));
    }
    if (f == QLatin1String("ROUND") || f == QLatin1String("INT") || f == QLatin1String("TRUNC")) {
        double d = 0;
        toNumber(arg(0), &d);
        qint64 r = 0;
        // std::round moves halves away from zero, 2.5 to 3 and -2.5 to -3. INT and TRUNC rely on
        // the truncation in toInt64(), so -2.7 gives -2.
        if (!toInt64(f == QLatin1String("ROUND") ? std::round(d) : d, &r))
            return errorValue(kNotAnInteger);
        return r;
    }
    return QVariant();
}

} // namespace

const QString kErrorText = QStringLiteral("#GREŠKA");

QVariant errorValue(const QString &message)
{
    return QVariant::fromValue(EvalError{message});
}

bool isError(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<EvalError>();
}

QString errorMessage(const QVariant &value)
{
    return isError(value) ? value.value<EvalError>().message : QString();
}

bool toInt64(double value, qint64 *out)
{
    // -2^63 is a double exactly; 2^63 is the first double above the range
    constexpr double lo = -9223372036854775808.0, hi = 9223372036854775808.0;
    if (!(value >= lo && value < hi)) {   // also false for NaN
        *out = 0;
        return false;
    }
    *out = qint64(value);
    return true;
}

// Writes out on every path, with 0 for text that is not a number, so callers may ignore the result
// and go on with that.
bool toNumber(const QVariant &value, double *out)
{
    if (!value.isValid() || value.isNull()) {
        *out = 0;
        return value.isValid();
    }
    if (value.typeId() == QMetaType::Bool) {
        *out = value.toBool() ? 1 : 0;
        return true;
    }
    if (isNumeric(value)) {
        *out = value.toDouble();
        return true;
    }
    if (value.typeId() == QMetaType::QString) {
        QString s = value.toString().trimmed();
        bool ok = false;
        *out = s.toDouble(&ok);
        // A decimal comma is tried only after the plain reading fails: "12,5" becomes 12.5.
        // Grouped text such as "1.234,5" turns into "1.234.5" and fails.
        if (!ok) {
            s.replace(QLatin1Char(','), QLatin1Char('.'));
            *out = s.toDouble(&ok);
        }
        return ok;
    }
    bool ok = false;
    *out = value.toDouble(&ok);
    return ok;
}

QVariant evaluate(const Node *n, EvalContext &ctx)
{
    if (!n)
        return QVariant();
    // The counter lives in the context and is not reset here, so one limit can span several
    // expressions.
    if (++ctx.steps > ctx.stepLimit)
        return errorValue(QStringLiteral("Previše izračunavanja (više od %1 koraka)")
                              .arg(ctx.stepLimit));
    switch (n->op) {
    case Node::Const:
        return n->value;
    case Node::Field:
        return ctx.field(n->a, n->b);
    case Node::Var:
        return ctx.variable(n->a);
    case Node::Neg: {
        const QVariant v = evaluate(n->args[0].get(), ctx);
        if (isError(v))
            return v;
        double d = 0;
        toNumber(v, &d);
        // A double even for an integer operand, so later arithmetic on it takes the floating-point
        // path.
        return -d;
    }
    case Node::Not: {
        const QVariant v = evaluate(n->args[0].get(), ctx);
        return isError(v) ? v : QVariant(!truth(v));
    }
    case Node::Call: {
        QVariant error;
        const QVariant v = callFunction(n, ctx, &error);
        return isError(error) ? error : v;
    }
    case Node::Bin:
        break;
    }
    const QString &op = n->a;
    const QVariant l = evaluate(n->args[0].get(), ctx);
    if (isError(l))
        return l;
    // The right side is not evaluated once the left one decides, so an error there does not
    // appear.
    if (op == QLatin1String("and") && !truth(l))
        return false;
    if (op == QLatin1String("or") && truth(l))
        return true;
    const QVariant r = evaluate(n->args[1].get(), ctx);
    if (isError(r))
        return r;
    if (op == QLatin1String("and") || op == QLatin1String("or"))
        return truth(r);
    if (op == QLatin1String("xor"))
        return truth(l) != truth(r);
    if (l.typeId() == QMetaType::QString && r.typeId() == QMetaType::QString)
        ctx.steps += textWork(qMin(l.toString().size(), r.toString().size()));
    if (op == QLatin1String("="))
        return compareValues(l, r) == 0;
    if (op == QLatin1String("<>"))
        return compareValues(l, r) != 0;
    if (op == QLatin1String("<"))
        return compareValues(l, r) < 0;
    if (op == QLatin1String(">"))
        return compareValues(l, r) > 0;
    if (op == QLatin1String("<="))
        return compareValues(l, r) <= 0;
    if (op == QLatin1String(">="))
        return compareValues(l, r) >= 0;
    if (op == QLatin1String("+")) {
        // Text or a date on one side makes + a concatenation: '5' + 1 is "51", while '5' - 1 goes
        // through toNumber() and is 4.
        const bool text = l.typeId() == QMetaType::QString || r.typeId() == QMetaType::QString
                          || isTemporal(l) || isTemporal(r);
        if (text) {
            // checked before the text is built: a chain of long texts grows with every term
            const QString a = plainText(l), b = plainText(r);
            if (qint64(a.size()) + b.size() > limits::kMaxTextChars)
                return errorValue(QStringLiteral("Tekst je duži od %1 znakova").arg(limits::kMaxTextChars));
            ctx.steps += textWork(a.size() + b.size());
            return a + b;
        }
    }
    // The parser makes doubles of number literals, so this path needs integers from elsewhere,
    // such as fields, on both sides. It keeps digits that a double loses above 2^53.
    const bool ints = (l.typeId() == QMetaType::LongLong || l.typeId() == QMetaType::Int)
                      && (r.typeId() == QMetaType::LongLong || r.typeId() == QMetaType::Int);
    const bool arithmetic = op == QLatin1String("+") || op == QLatin1String("-")
                            || op == QLatin1String("*") || op == QLatin1String("div")
                            || op == QLatin1String("mod");
    if (ints && arithmetic)
        return integerOp(op, l.toLongLong(), r.toLongLong());
    double x = 0, y = 0;
    toNumber(l, &x);
    toNumber(r, &y);
    if (op == QLatin1String("+"))
        return checkedDouble(x + y, x, y);
    if (op == QLatin1String("-"))
        return checkedDouble(x - y, x, y);
    if (op == QLatin1String("*"))
        return checkedDouble(x * y, x, y);
    // The slash has no integer path, so 7 / 2 is 3.5. Zero is tested first, or the infinity would
    // be reported as an overflow.
    if (op == QLatin1String("/"))
        return y == 0 ? QVariant(0.0) : checkedDouble(x / y, x, y);
    // Both sides are truncated before dividing: 7.9 div 2 becomes 7 div 2, which is 3.
    if (op == QLatin1String("div") || op == QLatin1String("mod")) {
        qint64 a = 0, b = 0;
        if (!toInt64(x, &a) || !toInt64(y, &b))
            return errorValue(kNotAnInteger);
        return integerOp(op, a, b);
    }
    return QVariant();
}

} // namespace reports::detail
