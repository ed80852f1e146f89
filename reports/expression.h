#pragma once
// Expressions of the template language: [<ds."FIELD"> + 1], IIF(...), SUM(<ds."X">, MasterData1),
// system variables, and the number and date formats of the display formats.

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
};

class EvalContext
{
public:
    virtual ~EvalContext() = default;
    virtual QVariant field(const QString &dataSet, const QString &field) = 0;
    virtual QVariant variable(const QString &name) = 0;
    // SUM/AVG/MIN/MAX over arg, COUNT (arg null); band may be empty (the nearest data band).
    virtual QVariant aggregate(const QString &func, const Node *arg, const QString &band) = 0;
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

} // namespace reports::detail
