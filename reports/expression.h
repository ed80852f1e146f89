#pragma once
// Expressions of the template language: [<ds."FIELD"> + 1], IIF(...), SUM(<ds."X">, MasterData1),
// system variables, and the number and date formats of the display formats.

#include "reports/limits.h"

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace reports::detail {

struct Node
{
    enum Op { Const, Field, Var, Neg, Not, Bin, Call };
    Op op = Const;
    QVariant value;   // Const
    QString a, b;     // Field: data set, field; Var: name; Bin: operator; Call: function (upper case)
    std::vector<std::unique_ptr<Node>> args;
    int depth = 1;    // levels of this tree; the parser keeps it within limits::kMaxNesting
};

// What an expression gives instead of a wrong number: an integer overflow, a value out of range, too
// much work. It passes through every operator and function that gets it, prints as kErrorText, and
// the engine puts its message among the report's warnings.
struct EvalError
{
    QString message;
};
extern const QString kErrorText;
QVariant errorValue(const QString &message);
bool isError(const QVariant &value);
QString errorMessage(const QVariant &value);

class EvalContext
{
public:
    virtual ~EvalContext() = default;
    virtual QVariant field(const QString &dataSet, const QString &field) = 0;
    virtual QVariant variable(const QString &name) = 0;
    // SUM/AVG/MIN/MAX over arg, COUNT (arg null); band may be empty (the nearest data band).
    virtual QVariant aggregate(const QString &func, const Node *arg, const QString &band) = 0;

    // Every evaluated node is a step; past the limit evaluate() gives an error value.
    qint64 steps = 0;
    qint64 stepLimit = limits::kMaxEvaluationSteps;
    bool exhausted() const { return steps > stepLimit; }
};

// Null on a syntax error (with the message in error).
std::unique_ptr<Node> parseExpression(const QString &text, QString *error);
QVariant evaluate(const Node *node, EvalContext &ctx);

// A memo's text split into literal pieces and [expression] pieces with optional inline format.
struct TextPart
{
    QString literal;
    std::shared_ptr<Node> expr;     // null: literal
    QChar formatKind;               // 'n', 'd', 'b' or null
    QString format;
};
std::vector<TextPart> compileText(const QString &text, QString *error);

struct DisplayFormat
{
    int kind = 0;                   // as ReportObject::FormatKind
    QString format;
    QString decimalSeparator;
    QString thousandSeparator;
};
// Value to text: through the format when its kind fits the value, else the plain conversion.
QString formatValue(const QVariant &value, const DisplayFormat &fmt);
QString plainText(const QVariant &value, const QString &decimalSeparator = QString());
QString formatNumber(double value, const QString &format, const QString &decimalSeparator,
                     const QString &thousandSeparator);
QString formatDateTime(const QVariant &value, const QString &format);
bool toNumber(const QVariant &value, double *out);
// A number as a 64-bit integer, truncated; false when it is not finite or out of range.
bool toInt64(double value, qint64 *out);

} // namespace reports::detail

Q_DECLARE_METATYPE(reports::detail::EvalError)
