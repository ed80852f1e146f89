/*
 * Compiles report texts with bracketed expressions, evaluates them and formats the results.
 * compileText() cuts a text into literals and expressions; parseExpression() runs a Parser that
 * pulls tokens from a Lexer and builds a tree of Nodes; evaluate() walks that tree and asks the
 * EvalContext for fields, variables and aggregates; formatValue() turns a result into the text to
 * show. A syntax error ends the parse with a null tree and a message, while an error during
 * evaluation travels upward as an EvalError inside the QVariant. The work done is added up in
 * ctx.steps, which evaluate() checks against ctx.stepLimit on entry.
 */
#include "reports/expression.h"
#include "reports/datasource.h"

#include "dataset/numberformat.h"

#include <QJsonValue>

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace reports::detail {

namespace {

// A freshly made Token is an End token, which is how next() reports the end of the input. For a
// FieldRef, text holds the data source and text2 the field; for a String, text holds the content
// without its quotes.
struct Token
{
    enum Type { End, Number, String, Ident, FieldRef, VarRef, Op, LParen, RParen, Comma };
    Type type = End;
    QString text, text2;
    double number = 0;
};

// Hands out one token per next() call. After a successful call m_i stands on the first character
// not yet consumed.
class Lexer
{
public:
    explicit Lexer(const QString &s) : m_s(s) {}
    bool next(Token *t, QString *error);

private:
    bool identStart(QChar c) const { return c.isLetter() || c == QLatin1Char('_'); }
    bool identChar(QChar c) const { return c.isLetterOrNumber() || c == QLatin1Char('_'); }
    QString readIdent();
    bool tryReference(Token *t);
    // Held by reference: the text must outlive the lexer. In parseExpression() the Parser is a
    // local, so the caller's string lives long enough.
    const QString &m_s;
    int m_i = 0;
};

QString Lexer::readIdent()
{
    const int start = m_i;
    while (m_i < m_s.size() && identChar(m_s.at(m_i)))
        ++m_i;
    // One trailing '#' belongs to the name. compileText() respects the same rule when it looks for
    // an inline format: a '#' directly after a letter or digit does not start one.
    if (m_i < m_s.size() && m_s.at(m_i) == QLatin1Char('#'))   // Page#, Line#, TotalPages#
        ++m_i;
    return m_s.mid(start, m_i - start);
}

// <ds."FIELD">, <ds.FIELD> or <Variable>; anything else leaves '<' to be an operator.
bool Lexer::tryReference(Token *t)
{
    // Every failing exit puts m_i back here, so that next() can read the same '<' again as an
    // operator. In "a<5" the character after '<' starts no name; in "a<b" the closing '>' is
    // missing.
    const int save = m_i;
    ++m_i;
    if (m_i >= m_s.size() || !identStart(m_s.at(m_i))) {
        m_i = save;
        return false;
    }
    const QString first = readIdent();
    QString second;
    bool hasField = false;
    if (m_i < m_s.size() && m_s.at(m_i) == QLatin1Char('.')) {
        ++m_i;
        if (m_i < m_s.size() && m_s.at(m_i) == QLatin1Char('"')) {
            const int close = m_s.indexOf(QLatin1Char('"'), m_i + 1);
            if (close < 0) {
                m_i = save;
                return false;
            }
            // A quoted field name is taken as written up to the next quote, so it may hold spaces
            // and punctuation that readIdent() would stop at.
            second = m_s.mid(m_i + 1, close - m_i - 1);
            m_i = close + 1;
        } else if (m_i < m_s.size() && identStart(m_s.at(m_i))) {
            second = readIdent();
        } else {
            m_i = save;
            return false;
        }
        hasField = true;
    }
    if (m_i >= m_s.size() || m_s.at(m_i) != QLatin1Char('>')) {
        m_i = save;
        return false;
    }
    ++m_i;
    t->type = hasField ? Token::FieldRef : Token::VarRef;
    t->text = first;
    t->text2 = second;
    return true;
}

// Returns false only for an error, with *error set. The end of the input is a success with type
// End, and asking again there gives End again.
bool Lexer::next(Token *t, QString *error)
{
    *t = Token();
    while (m_i < m_s.size() && m_s.at(m_i).isSpace())
        ++m_i;
    if (m_i >= m_s.size())
        return true;
    const QChar c = m_s.at(m_i);
    if (c.isDigit()) {
        const int start = m_i;
        while (m_i < m_s.size() && (m_s.at(m_i).isDigit() || m_s.at(m_i) == QLatin1Char('.')))
            ++m_i;
        t->type = Token::Number;
        t->number = m_s.mid(start, m_i - start).toDouble();
        return true;
    }
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        QString out;
        ++m_i;
        for (;;) {
            if (m_i >= m_s.size()) {
                *error = QStringLiteral("unterminated string");
                return false;
            }
            if (m_s.at(m_i) == c) {
                // A doubled quote stands for one quote inside the string: 'it''s' gives it's. The
                // other kind of quote needs no doubling.
                if (m_i + 1 < m_s.size() && m_s.at(m_i + 1) == c) {
                    out += c;
                    m_i += 2;
                    continue;
                }
                ++m_i;
                break;
            }
            out += m_s.at(m_i++);
        }
        t->type = Token::String;
        t->text = out;
        return true;
    }
    if (c == QLatin1Char('<') && tryReference(t))
        return true;
    if (identStart(c)) {
        t->text = readIdent();
        // ds."FIELD" or ds.FIELD written bare, as group conditions do
        if (m_i + 1 < m_s.size() && m_s.at(m_i) == QLatin1Char('.')) {
            if (m_s.at(m_i + 1) == QLatin1Char('"')) {
                const int close = m_s.indexOf(QLatin1Char('"'), m_i + 2);
                if (close > 0) {
                    t->type = Token::FieldRef;
                    t->text2 = m_s.mid(m_i + 2, close - m_i - 2);
                    m_i = close + 1;
                    return true;
                }
            } else if (identStart(m_s.at(m_i + 1))) {
                ++m_i;
                t->type = Token::FieldRef;
                t->text2 = readIdent();
                return true;
            }
        }
        t->type = Token::Ident;
        return true;
    }
    // Consumed before the switch, so the case for '<' and '>' finds the following character at m_i
    // and can join the two into "<=", ">=" or "<>".
    ++m_i;
    switch (c.unicode()) {
    case '(': t->type = Token::LParen; return true;
    case ')': t->type = Token::RParen; return true;
    case ',': t->type = Token::Comma; return true;
    case '+': case '-': case '*': case '/': case '=':
        t->type = Token::Op;
        t->text = c;
        return true;
    case '<': case '>':
        t->type = Token::Op;
        t->text = c;
        if (m_i < m_s.size() && (m_s.at(m_i) == QLatin1Char('=')
                                 || (c == QLatin1Char('<') && m_s.at(m_i) == QLatin1Char('>'))))
            t->text += m_s.at(m_i++);
        return true;
    default:
        *error = QStringLiteral("unexpected character '%1'").arg(c);
        return false;
    }
}

// Recursive descent with one token of lookahead. Each parse method starts with its first token in
// m_tok and, on success, leaves there the first token after its own text; a null result means
// failure with the message set. From weakest to strongest the operators are or/xor, and,
// comparisons, + and -, * / div mod, then the unary ones. So "a = 1 and b = 2" needs no
// parentheses.
class Parser
{
public:
    Parser(const QString &s, QString *error) : m_lex(s), m_error(error) {}

    std::unique_ptr<Node> parseAll()
    {
        if (!advance())
            return nullptr;
        auto n = parseOr();
        if (!n)
            return nullptr;
        // Without this check "1 2" would be accepted as 1 and the rest silently dropped.
        if (m_tok.type != Token::End)
            return fail(QStringLiteral("unexpected text after the expression"));
        return n;
    }

private:
    bool advance() { return m_lex.next(&m_tok, m_error); }
    std::unique_ptr<Node> fail(const QString &msg)
    {
        // The first message stays, because it is nearest to the cause. m_error is never null here:
        // parseExpression() supplies a local string when its caller passes none.
        if (m_error && m_error->isEmpty())
            *m_error = msg;
        return nullptr;
    }
    bool isWord(const char *w) const
    {
        return m_tok.type == Token::Ident && m_tok.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    bool isOp(const char *o) const { return m_tok.type == Token::Op && m_tok.text == QLatin1String(o); }

    // The parser recurses through parseUnary() once per parenthesis, argument and unary operator, the
    // evaluator once per level of the tree: both stay within kMaxNesting, so that no template can
    // exhaust the stack.
    std::unique_ptr<Node> tooDeep()
    {
        return fail(QStringLiteral("Izraz je ugnežđen dublje od %1 nivoa").arg(limits::kMaxNesting));
    }
    bool enter()
    {
        // Counts the parseUnary() calls now open. On failure the count is not lowered again, which
        // does not matter because the null result ends the whole parse.
        if (++m_nest <= limits::kMaxNesting)
            return true;
        tooDeep();
        return false;
    }
    // Sets a new node's depth from its arguments; false (with the message) when it is too deep.
    bool settle(Node *n)
    {
        int d = 0;
        for (const auto &a : n->args)
            d = qMax(d, a->depth);
        // The nesting counter does not see long chains: "1+1+1" is read by a loop in parseAdd()
        // without deeper recursion, yet each operator puts the tree so far under a new node. The
        // depth kept here catches that, since evaluate() does recurse through every level.
        n->depth = d + 1;
        if (n->depth <= limits::kMaxNesting)
            return true;
        tooDeep();
        return false;
    }
    // Takes over both operands. A null result for a tree that is too deep lands in the caller's l,
    // which ends its loop and is returned as the failure.
    std::unique_ptr<Node> bin(const QString &op, std::unique_ptr<Node> l, std::unique_ptr<Node> r)
    {
        auto n = std::make_unique<Node>();
        n->op = Node::Bin;
        n->a = op;
        n->args.push_back(std::move(l));
        n->args.push_back(std::move(r));
        if (!settle(n.get()))
            return nullptr;
        return n;
    }

    std::unique_ptr<Node> parseOr()
    {
        auto l = parseAnd();
        while (l && (isWord("or") || isWord("xor"))) {
            // Word operators are accepted in any case but stored in lower case, since evaluate()
            // compares them exactly. or and xor share one rank and group from the left.
            const QString op = m_tok.text.toLower();
            if (!advance())
                return nullptr;
            auto r = parseAnd();
            if (!r)
                return nullptr;
            l = bin(op, std::move(l), std::move(r));
        }
        return l;
    }
    std::unique_ptr<Node> parseAnd()
    {
        auto l = parseCmp();
        while (l && isWord("and")) {
            if (!advance())
                return nullptr;
            auto r = parseCmp();
            if (!r)
                return nullptr;
            l = bin(QStringLiteral("and"), std::move(l), std::move(r));
        }
        return l;
    }
    std::unique_ptr<Node> parseCmp()
    {
        auto l = parseAdd();
        // An if and not a loop: comparisons do not chain. In "a < b < c" the second '<' stays
        // unread and is reported by parseAll() as unexpected text.
        if (l && m_tok.type == Token::Op
            && (isOp("=") || isOp("<>") || isOp("<") || isOp(">") || isOp("<=") || isOp(">="))) {
            const QString op = m_tok.text;
            if (!advance())
                return nullptr;
            auto r = parseAdd();
            if (!r)
                return nullptr;
            l = bin(op, std::move(l), std::move(r));
        }
        return l;
    }
    std::unique_ptr<Node> parseAdd()
    {
        auto l = parseMul();
        while (l && (isOp("+") || isOp("-"))) {
            const QString op = m_tok.text;
            if (!advance())
                return nullptr;
            auto r = parseMul();
            if (!r)
                return nullptr;
            l = bin(op, std::move(l), std::move(r));
        }
        return l;
    }
    std::unique_ptr<Node> parseMul()
    {
        auto l = parseUnary();
        while (l && (isOp("*") || isOp("/") || isWord("div") || isWord("mod"))) {
            const QString op = m_tok.text.toLower();
            if (!advance())
                return nullptr;
            auto r = parseUnary();
            if (!r)
                return nullptr;
            l = bin(op, std::move(l), std::move(r));
        }
        return l;
    }
    std::unique_ptr<Node> parseUnary()
    {
        if (!enter())
            return nullptr;
        auto n = parseUnaryLevel();
        --m_nest;
        return n;
    }
    std::unique_ptr<Node> parseUnaryLevel()
    {
        // Unary operators bind tighter than all binary ones: "not a = b" is (not a) = b, and "-a *
        // b" is (-a) * b.
        if (isOp("-") || isWord("not")) {
            const bool neg = isOp("-");
            if (!advance())
                return nullptr;
            auto a = parseUnary();
            if (!a)
                return nullptr;
            auto n = std::make_unique<Node>();
            n->op = neg ? Node::Neg : Node::Not;
            n->args.push_back(std::move(a));
            if (!settle(n.get()))
                return nullptr;
            return n;
        }
        if (isOp("+")) {
            if (!advance())
                return nullptr;
            // A unary plus leaves no node in the tree, but the recursion still counts towards the
            // nesting limit.
            return parseUnary();
        }
        return parsePrimary();
    }
    std::unique_ptr<Node> parsePrimary()
    {
        auto n = std::make_unique<Node>();
        switch (m_tok.type) {
        case Token::Number:
            n->op = Node::Const;
            // Number literals are doubles, also when written without a decimal point. Arithmetic
            // with a literal therefore takes the double path in evaluate(), even when the other
            // operand is an integer field.
            n->value = m_tok.number;
            break;
        case Token::String:
            n->op = Node::Const;
            n->value = m_tok.text;
            break;
        case Token::FieldRef:
            n->op = Node::Field;
            n->a = m_tok.text;
            n->b = m_tok.text2;
            break;
        case Token::VarRef:
            n->op = Node::Var;
            n->a = m_tok.text;
            break;
        case Token::LParen: {
            if (!advance())
                return nullptr;
            auto inner = parseOr();
            if (!inner)
                return nullptr;
            if (m_tok.type != Token::RParen)
                return fail(QStringLiteral("')' expected"));
            if (!advance())
                return nullptr;
            // Parentheses only steer the parse: the inner tree is returned as it is and the
            // prepared node n is dropped.
            return inner;
        }
        case Token::Ident: {
            // Copied before advance() overwrites m_tok; only the token after the name tells a
            // function call from a variable.
            const QString name = m_tok.text;
            if (!advance())
                return nullptr;
            if (m_tok.type == Token::LParen) {
                n->op = Node::Call;
                // Upper case because callFunctionOnce() compares with upper-case names. Whether
                // the function exists is not checked here; an unknown one yields an invalid value
                // when it is evaluated.
                n->a = name.toUpper();
                if (!advance())
                    return nullptr;
                if (m_tok.type != Token::RParen) {
                    for (;;) {
                        auto arg = parseOr();
                        if (!arg)
                            return nullptr;
                        n->args.push_back(std::move(arg));
                        if (m_tok.type == Token::Comma) {
                            if (!advance())
                                return nullptr;
                            continue;
                        }
                        break;
                    }
                }
                if (m_tok.type != Token::RParen)
                    return fail(QStringLiteral("')' expected after the arguments of %1").arg(name));
                if (!settle(n.get()))
                    return nullptr;
            } else {
                if (name.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
                    n->op = Node::Const;
                    n->value = true;
                } else if (name.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
                    n->op = Node::Const;
                    n->value = false;
                } else {
                    n->op = Node::Var;
                    n->a = name;
                }
                // The token after the name was already fetched to look for '('. Falling through to
                // the advance() at the end would skip it.
                return n;
            }
            break;
        }
        default:
            return fail(QStringLiteral("value expected"));
        }
        // Steps over the literal, the reference or the closing parenthesis of a call. The branches
        // that have already moved past their text return earlier.
        if (!advance())
            return nullptr;
        return n;
    }

    Lexer m_lex;
    Token m_tok;
    QString *m_error;
    int m_nest = 0;
};

// Bools and numeric texts are not numeric here, although toNumber() converts them. The distinction
// decides whether '+' adds or joins and whether two values are compared as numbers.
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

// Besides bools and numbers only the text "true", in any case, counts as true. The text "1" is
// false, and so are null and invalid values.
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

int compareValues(const QVariant &a, const QVariant &b)
{
    double x, y;
    // One numeric side is enough if the other can be converted: 5 equals the text "5". Two texts
    // are compared as texts, so "10" sorts before "9". A null counts as 0 against a number, while
    // an invalid value fails toNumber() and is compared as empty text.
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
    // An infinity or NaN that came in with an operand is passed on; only a result that became
    // infinite here is an error, such as 1e308 * 10.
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
    // Sums, differences and products have returned by now, so only div and mod come here and b is
    // their divisor.
    if (b == 0)
        return qint64(0);
    if (op == QLatin1String("div")) {
        // The quotient would be 2^63, one more than a qint64 holds.
        if (a == std::numeric_limits<qint64>::min() && b == -1)
            return errorValue(kIntegerOverflow);
        return qint64(a / b);
    }
    if (b == -1)   // the smallest integer mod -1 would trap; any integer mod -1 is 0
        return qint64(0);
    // Division cuts towards zero and the remainder has the sign of a: -7 div 3 is -2 and -7 mod 3
    // is -1.
    return qint64(a % b);
}

QVariant callFunctionOnce(const Node *n, EvalContext &ctx, QVariant *error);

// Copying, converting and comparing text is work as well: a step for every kTextPerStep characters.
constexpr qsizetype kTextPerStep = 16;
qint64 textWork(qsizetype chars)
{
    // Rounded down, so texts shorter than 16 characters cost nothing extra; 100 characters cost 6
    // steps.
    return chars / kTextPerStep;
}

QVariant callFunction(const Node *n, EvalContext &ctx, QVariant *error)
{
    QVariant v = callFunctionOnce(n, ctx, error);
    // The text exists already when it is charged, so a limit passed here takes effect at the next
    // evaluate() call.
    if (v.typeId() == QMetaType::QString)
        ctx.steps += textWork(v.toString().size());
    return v;
}

QVariant callFunctionOnce(const Node *n, EvalContext &ctx, QVariant *error)
{
    const QString &f = n->a;
    // Evaluates an argument at the moment it is asked for, and again if asked twice. A missing
    // argument is an invalid value. The first error is noted in *error while the function carries
    // on with the value it got; evaluate() then returns the error in place of the result.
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
        // A band name written bare is parsed as a variable. Its name is what is wanted, so it is
        // not looked up; a quoted name is evaluated and gives the same text.
        return a->op == Node::Var ? a->a : plainText(evaluate(a, ctx));
    };
    if (f == QLatin1String("SUM") || f == QLatin1String("AVG") || f == QLatin1String("MIN")
        || f == QLatin1String("MAX")) {
        if (n->args.empty())
            return QVariant();
        // The argument is handed over as a tree and not as a value, because an aggregate needs the
        // expression itself and not its result for one row.
        return ctx.aggregate(f, n->args[0].get(), bandArg(1));
    }
    // COUNT has no expression to add up, so its first argument is the band.
    if (f == QLatin1String("COUNT"))
        return ctx.aggregate(f, nullptr, bandArg(0));
    if (f == QLatin1String("IIF")) {
        // Only the chosen branch is evaluated, so an error in the other branch or the work it
        // would take does not count.
        const bool cond = truth(arg(0));
        return cond ? arg(1) : arg(2);
    }
    if (f == QLatin1String("FORMATFLOAT")) {
        double d = 0;
        toNumber(arg(1), &d);
        // The format comes first and the value second, with fixed separators: FORMATFLOAT('%2.2n',
        // 1234.5) gives "1,234.50". A value that is no number is formatted as 0, since toNumber()
        // then writes 0.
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
        // Positions count from 1: COPY('abcdef', 2, 3) becomes mid(1, 3) and gives "bcd". A start
        // of 0 or less reads from the beginning, and a missing or negative count gives an empty
        // text.
        return s.mid(qMax(0, clampPos(i) - 1), clampPos(c));
    }
    if (f == QLatin1String("ROUND") || f == QLatin1String("INT") || f == QLatin1String("TRUNC")) {
        double d = 0;
        toNumber(arg(0), &d);
        qint64 r = 0;
        // ROUND rounds halves away from zero, 2.5 to 3 and -2.5 to -3. INT and TRUNC rely on
        // toInt64() to cut the fraction, -2.7 to -2. The result is a qint64, so further arithmetic
        // with integers stays exact.
        if (!toInt64(f == QLatin1String("ROUND") ? std::round(d) : d, &r))
            return errorValue(kNotAnInteger);
        return r;
    }
    // An unknown function name ends here with an invalid value, which plainText() shows as an
    // empty text.
    return QVariant();
}

} // namespace

const QString kErrorText = QStringLiteral("#GREŠKA");

// An error is an ordinary QVariant holding an EvalError, so it can be returned wherever a value
// can. Callers must test isError() before converting, since toNumber() would make it 0 and
// plainText() would make it kErrorText.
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

// Cuts the fraction towards zero: 3.9 gives 3 and -3.9 gives -3. *out is written in both cases,
// with 0 on failure.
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

// The return value says whether the value counts as a number; *out is written either way, with 0
// on failure, so callers that ignore the result go on with 0.
bool toNumber(const QVariant &value, double *out)
{
    // A null of a known type counts as the number 0, but an invalid variant, such as an unknown
    // field, does not count as a number.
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
        // The text is tried with a decimal point first and then with its commas turned into
        // points: "12,5" gives 12.5. "1.234,5" becomes "1.234.5" and is refused.
        QString s = value.toString().trimmed();
        bool ok = false;
        *out = s.toDouble(&ok);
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

std::unique_ptr<Node> parseExpression(const QString &text, QString *error)
{
    QString local;
    QString *err = error ? error : &local;
    // Cleared first because fail() keeps a message that is already there; an old one would hide
    // the new.
    err->clear();
    Parser p(text, err);
    return p.parseAll();
}

QVariant evaluate(const Node *n, EvalContext &ctx)
{
    if (!n)
        return QVariant();
    // Every visited node costs one step. The counter belongs to the context and is not reset here,
    // so evaluations that share a context share the limit, and once it is passed each further call
    // returns the error.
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
        // The result is a double even for an integer operand.
        return -d;
    }
    case Node::Not: {
        const QVariant v = evaluate(n->args[0].get(), ctx);
        return isError(v) ? v : QVariant(!truth(v));
    }
    case Node::Call: {
        QVariant error;
        // The function has run even when an argument failed, on the error value itself: LENGTH
        // would have counted the 7 characters of kErrorText. The noted error therefore takes
        // precedence over the result.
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
    // The right side is not evaluated when the left one settles the result, so a failing right
    // side does no harm then. xor needs both sides.
    if (op == QLatin1String("and") && !truth(l))
        return false;
    if (op == QLatin1String("or") && truth(l))
        return true;
    const QVariant r = evaluate(n->args[1].get(), ctx);
    if (isError(r))
        return r;
    // The left side was true for "and" and false for "or", otherwise the function would have
    // returned above. The right side alone now decides.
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
        // One text or date among the operands is enough to join instead of add: 'Br. ' + 5 gives
        // "Br. 5". A null from JsonDataSource has the type QString, so null + 5 gives the text "5"
        // and not a number.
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
    // Two integers are calculated as integers because a double loses exact whole numbers above
    // 2^53. '/' is missing from the list below on purpose of its result: 7 / 2 is 3.5, while 7 div
    // 2 is 3.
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
    // Division by zero gives 0, in line with div and mod in integerOp().
    if (op == QLatin1String("/"))
        return y == 0 ? QVariant(0.0) : checkedDouble(x / y, x, y);
    if (op == QLatin1String("div") || op == QLatin1String("mod")) {
        qint64 a = 0, b = 0;
        // Both operands lose their fraction before the division: 7.9 div 2 is 7 div 2, which is 3.
        if (!toInt64(x, &a) || !toInt64(y, &b))
            return errorValue(kNotAnInteger);
        return integerOp(op, a, b);
    }
    return QVariant();
}

// The parts come in the order of the text. An expression that does not parse is kept as literal
// text and the scan goes on. *error receives the first failure only, and only if it is empty on
// entry, since it is not cleared here.
std::vector<TextPart> compileText(const QString &text, QString *error)
{
    std::vector<TextPart> parts;
    QString literal;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('[')) {
            literal += c;
            ++i;
            continue;
        }
        // find the matching ']' outside quotes and nested brackets
        int depth = 0, j = i;
        QChar quote;
        // Starts on the opening bracket itself, so depth becomes 1 at once and its return to 0
        // marks the partner. In "[COPY('a]b', 1, 2)]" the bracket inside the quotes is passed
        // over.
        for (; j < n; ++j) {
            const QChar d = text.at(j);
            if (!quote.isNull()) {
                if (d == quote)
                    quote = QChar();
                continue;
            }
            if (d == QLatin1Char('\'') || d == QLatin1Char('"'))
                quote = d;
            else if (d == QLatin1Char('['))
                ++depth;
            else if (d == QLatin1Char(']') && --depth == 0)
                break;
        }
        if (j >= n) {   // no closing bracket: the rest is text
            literal += text.mid(i);
            break;
        }
        QString inner = text.mid(i + 1, j - i - 1);
        TextPart part;
        // inline format: "expr #n%2.2n" ('#' outside quotes followed by n, d or b)
        QChar q;
        for (int k = 0; k + 1 < inner.size(); ++k) {
            const QChar d = inner.at(k);
            if (!q.isNull()) {
                if (d == q)
                    q = QChar();
                continue;
            }
            if (d == QLatin1Char('\'') || d == QLatin1Char('"')) {
                q = d;
            } else if (d == QLatin1Char('#') && (k == 0 || !inner.at(k - 1).isLetterOrNumber())) {
                // "X #n%2.2n" is cut into the expression "X ", the kind n and the format "%2.2n".
                // With any other letter after '#' nothing is cut, and the parser gets the text
                // with the '#' in it.
                const QChar kind = inner.at(k + 1).toLower();
                if (kind == QLatin1Char('n') || kind == QLatin1Char('d') || kind == QLatin1Char('b')) {
                    part.formatKind = kind;
                    part.format = inner.mid(k + 2);
                    inner = inner.left(k);
                    break;
                }
            }
        }
        QString err;
        part.expr = parseExpression(inner.trimmed(), &err);
        if (!part.expr) {
            if (error && error->isEmpty())
                *error = QStringLiteral("[%1]: %2")
                             .arg(inner.size() > 60 ? inner.left(57) + QStringLiteral("...") : inner, err);
            literal += text.mid(i, j - i + 1);   // shown as written
        } else {
            // The text collected so far must go out before the expression to keep the order. It
            // may include earlier expressions that failed to parse.
            if (!literal.isEmpty()) {
                TextPart lit;
                lit.literal = literal;
                parts.push_back(std::move(lit));
                literal.clear();
            }
            parts.push_back(std::move(part));
        }
        i = j + 1;
    }
    if (!literal.isEmpty()) {
        TextPart lit;
        lit.literal = literal;
        parts.push_back(std::move(lit));
    }
    return parts;
}

// The text of a value when no format applies, also used for joining and comparing. The separator
// affects only floating-point numbers.
QString plainText(const QVariant &v, const QString &decimalSeparator)
{
    if (!v.isValid() || v.isNull())
        return QString();
    if (isError(v))
        return kErrorText;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // Whole numbers below 1e15 are printed as integers, without decimals or an exponent; the
        // bound also keeps the conversion to qint64 in range. Others get 15 significant digits,
        // which hides binary noise: 0.1 + 0.2 shows 0.3. Infinity and NaN fail the test and take
        // the second form.
        QString s = (d == std::floor(d) && std::fabs(d) < 1e15) ? QString::number(qint64(d))
                                                                   : QString::number(d, 'g', 15);
        if (!decimalSeparator.isEmpty())
            s.replace(QLatin1Char('.'), decimalSeparator);
        return s;
    }
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // A date-time at exactly midnight is shown as a date alone.
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("dd.MM.yyyy"));
        return dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    }
    default:
        return v.toString();
    }
}

// Knows two kinds of format: a printf-like one such as "%2.2n", recognised anywhere in the format,
// and otherwise a mask such as "#,##0.00". Infinity and NaN bypass both.
QString formatNumber(double value, const QString &format, const QString &decimalSeparator,
                     const QString &thousandSeparator)
{
    const QString dec = decimalSeparator.isEmpty() ? QStringLiteral(".") : decimalSeparator;
    const auto group = [&](const QString &digits) {
        if (thousandSeparator.isEmpty())
            return digits;
        QString out;
        const int n = digits.size();
        // A separator goes in wherever the digits still to come are a multiple of three: in
        // 1234567 before the 2 (6 left) and before the 5 (3 left), giving 1,234,567.
        for (int i = 0; i < n; ++i) {
            if (i > 0 && (n - i) % 3 == 0)
                out += thousandSeparator;
            out += digits.at(i);
        }
        return out;
    };
    if (!std::isfinite(value))
        return plainText(value);
    const bool negative = value < 0;
    const double a = std::fabs(value);
    // a precision beyond what a double holds only costs memory: "%2.999999999f" is "%2.20f"
    const auto precision = [](const QString &digits, int none) {
        if (digits.isEmpty())
            return none;
        bool ok = false;
        const int p = digits.toInt(&ok);
        // toInt() fails when the digits do not fit an int; such a precision is treated like any
        // other that is too large.
        return ok ? qMin(p, limits::kMaxPrecision) : limits::kMaxPrecision;
    };

    static const QRegularExpression printfLike(QStringLiteral("%-?(\\d*)(?:\\.(\\d+))?([dnfegmDNFEGM])"));
    const QRegularExpressionMatch m = printfLike.match(format);
    if (m.hasMatch()) {
        const QChar kind = m.captured(3).at(0).toLower();
        QString body;
        if (kind == QLatin1Char('d')) {
            // Rounded, halves away from zero, and not cut: 2.5 gives "3".
            body = QString::number(std::round(a), 'f', 0);
        } else if (kind == QLatin1Char('e')) {
            body = QString::number(a, 'e', precision(m.captured(2), 6));
            body.replace(QLatin1Char('.'), dec);
        } else if (kind == QLatin1Char('g')) {
            body = QString::number(a, 'g', precision(m.captured(2), 15));
            body.replace(QLatin1Char('.'), dec);
        } else {
            // The kinds f, n and m come here, with two decimals unless the format says otherwise.
            // n and m group the thousands: 1234.5 with "%n" gives "1,234.50" for the separators
            // "." and ",".
            const int prec = precision(m.captured(2), 2);
            const QString fixed = QString::number(a, 'f', prec);
            const int dot = fixed.indexOf(QLatin1Char('.'));
            const QString intPart = dot < 0 ? fixed : fixed.left(dot);
            const QString frac = dot < 0 ? QString() : fixed.mid(dot + 1);
            const bool grouped = kind == QLatin1Char('n') || kind == QLatin1Char('m');
            body = (grouped ? group(intPart) : intPart) + (frac.isEmpty() ? QString() : dec + frac);
        }
        // The number was formatted without its sign. The minus is added only when a digit other
        // than zero is left, so -0.004 with "%2.2f" shows "0.00" and not "-0.00".
        const bool zero = body.count(QRegularExpression(QStringLiteral("[1-9]"))) == 0;
        if (negative && !zero)
            body.prepend(QLatin1Char('-'));
        // Text around the first specifier is kept, so "%2.2f kg" prints the unit as well.
        return format.left(m.capturedStart()) + body + format.mid(m.capturedEnd());
    }

    // A mask: #,##0.00, with the sections positive;negative;zero. A double is rounded as printed,
    // and a number that leaves no digit shows "0".
    if (format.section(QLatin1Char(';'), 0, 0).isEmpty())
        return QString::number(value, 'g', 15).replace(QLatin1Char('.'), dec);
    dataset::NumberMaskStyle style;
    style.decimalPoint = dec;
    // With no thousand separator given, a mask falls back to a comma, while the printf-like branch
    // leaves the digits ungrouped.
    style.groupSeparator = thousandSeparator.isEmpty() ? QStringLiteral(",") : thousandSeparator;
    style.doubleRounding = dataset::NumberMaskStyle::DoubleRounding::Nearest;
    style.zeroDigitWhenEmpty = true;
    style.maxDecimals = limits::kMaxPrecision;
    style.maxIntegerDigits = limits::kMaxIntegerDigits;
    return dataset::formatNumberMask(value, format, style);
}

QString formatDateTime(const QVariant &value, const QString &format)
{
    QDate date;
    QTime time;
    switch (value.typeId()) {
    case QMetaType::QDate:
        date = value.toDate();
        break;
    case QMetaType::QTime:
        time = value.toTime();
        break;
    case QMetaType::QDateTime:
        date = value.toDateTime().date();
        time = value.toDateTime().time();
        break;
    default: {
        // Text in ISO form is turned into a date, time or date-time and formatted by a second
        // call, which then takes one of the cases above. Other text, and values that are neither
        // text nor date, are shown as plainText() gives them.
        const QVariant conv = value.typeId() == QMetaType::QString
                                  ? variantFromJson(QJsonValue(value.toString().trimmed()))
                                  : QVariant(plainText(value));
        if (conv.typeId() == QMetaType::QString)
            return plainText(value);
        return formatDateTime(conv, format);
    }
    }
    // A plain date counts as midnight, so "hh:nn" prints 00:00 for it.
    if (!time.isValid())
        time = QTime(0, 0);
    // Month and day names come from the C locale and are English whatever the system's language
    // is.
    const QLocale c = QLocale::c();
    QString out;
    const QString f = format;
    bool lastWasHour = false;
    int i = 0;
    // Matches without regard to case and moves i past the token only on success, so the tokens can
    // be tried one after another at the same place.
    const auto take = [&](const char *tok) {
        const int len = int(qstrlen(tok));
        if (f.mid(i, len).compare(QLatin1String(tok), Qt::CaseInsensitive) == 0) {
            i += len;
            return true;
        }
        return false;
    };
    const auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    while (i < f.size()) {
        const QChar ch = f.at(i);
        // Quoted text is copied as it is, which keeps letters such as d, m or h in it from being
        // read as tokens. A quote that is never closed runs to the end of the format.
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            const int close = f.indexOf(ch, i + 1);
            const int end = close < 0 ? f.size() : close;
            out += f.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        // Longer tokens must stand before their own beginnings, or "yyyy" would be read as two
        // "yy". The switch below and the test for hours use the positions in this list, so a
        // change here must be made there too.
        static const char *const tokens[] = {"yyyy", "yy", "mmmm", "mmm", "mm", "m", "dddd", "ddd", "dd",
                                             "d", "hh", "h", "nn", "n", "ss", "s", "zzz"};
        int which = -1;
        for (int k = 0; k < int(sizeof(tokens) / sizeof(tokens[0])) && which < 0; ++k)
            if (take(tokens[k]))
                which = k;
        if (which >= 0) {
            const bool minutes = lastWasHour;   // Delphi: m/mm right after an hour are minutes
            // Set after its old value was read. Any token other than an hour ends the effect: in
            // "hh:mm dd.mm" the first mm is minutes and the second the month.
            lastWasHour = which == 10 || which == 11;
            switch (which) {
            case 0: out += QString::number(date.year()).rightJustified(4, QLatin1Char('0')); break;
            case 1: out += two(date.year() % 100); break;
            case 2: out += c.monthName(date.month()); break;
            case 3: out += c.monthName(date.month(), QLocale::ShortFormat); break;
            case 4: out += minutes ? two(time.minute()) : two(date.month()); break;
            case 5: out += QString::number(minutes ? time.minute() : date.month()); break;
            case 6: out += c.dayName(date.dayOfWeek()); break;
            case 7: out += c.dayName(date.dayOfWeek(), QLocale::ShortFormat); break;
            case 8: out += two(date.day()); break;
            case 9: out += QString::number(date.day()); break;
            case 10: out += two(time.hour()); break;
            case 11: out += QString::number(time.hour()); break;
            case 12: out += two(time.minute()); break;
            case 13: out += QString::number(time.minute()); break;
            case 14: out += two(time.second()); break;
            case 15: out += QString::number(time.second()); break;
            default: out += QString::number(time.msec()).rightJustified(3, QLatin1Char('0')); break;
            }
            continue;
        }
        out += ch;   // separators keep lastWasHour: "hh:mm" is hours and minutes
        ++i;
    }
    return out;
}

// Applies the format only when the value suits its kind; everything else falls through to
// plainText() at the end.
QString formatValue(const QVariant &value, const DisplayFormat &fmt)
{
    if (fmt.kind == 1 && !fmt.format.isEmpty()) {   // numeric
        double d;
        // Null is excluded because toNumber() would turn it into 0, and an empty field would print
        // as a number. Text that holds a number is formatted like one; other text stays as it is.
        if ((isNumeric(value) || value.typeId() == QMetaType::QString) && !value.isNull()
            && toNumber(value, &d) && !(value.typeId() == QMetaType::QString && value.toString().isEmpty()))
            return formatNumber(d, fmt.format, fmt.decimalSeparator, fmt.thousandSeparator);
    } else if (fmt.kind == 2 && !fmt.format.isEmpty()) {   // date/time
        if (isTemporal(value))
            return formatDateTime(value, fmt.format);
        if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
            return formatDateTime(value, fmt.format);
    } else if (fmt.kind == 3 && !fmt.format.isEmpty()) {   // boolean: "No,Yes"
        const QStringList two = fmt.format.split(QLatin1Char(','));
        // The first word stands for false and the second for true. A format without exactly two
        // words is ignored, and a null stays empty.
        if (two.size() == 2 && value.isValid() && !value.isNull())
            return truth(value) ? two.at(1) : two.at(0);
    }
    // A numeric field without a usable format still shows the chosen decimal separator.
    return plainText(value, fmt.kind == 1 ? fmt.decimalSeparator : QString());
}

} // namespace reports::detail
