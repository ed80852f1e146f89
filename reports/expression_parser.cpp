// The expression parser: a lexer over the template language and a recursive-descent parser that
// builds a Node tree within the nesting limit.
#include "reports/expression.h"

namespace reports::detail {

namespace {

// Parses an expression in one pass, with the Lexer supplying tokens and the Parser holding the
// current one. The Parser has a method per precedence level, loosest first: or and xor, and,
// comparisons, + and -, * / div mod, then unary operators and single values. A level reads its
// operands through the next tighter one, starts on the first token of its part and ends on the
// first token after it. A null Node means failure with the message already stored, and callers
// pass it up at once.
struct Token
{
    enum Type { End, Number, String, Ident, FieldRef, VarRef, Op, LParen, RParen, Comma };
    Type type = End;
    QString text, text2;
    double number = 0;
};

// Keeps a reference to the text, so the string must outlive the lexer; parseExpression() holds
// both within one call.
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
    const QString &m_s;
    int m_i = 0;
};

QString Lexer::readIdent()
{
    const int start = m_i;
    while (m_i < m_s.size() && identChar(m_s.at(m_i)))
        ++m_i;
    if (m_i < m_s.size() && m_s.at(m_i) == QLatin1Char('#'))   // Page#, Line#, TotalPages#
        ++m_i;
    return m_s.mid(start, m_i - start);
}

// <ds."FIELD">, <ds.FIELD> or <Variable>; anything else leaves '<' to be an operator.
bool Lexer::tryReference(Token *t)
{
    // Every way out that finds no reference restores this position, so that next() reads '<' again
    // as an operator, as in a < 5.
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

// Returns false only with a message set. The end of the text is a successful End token, repeated
// on further calls.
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
        // Takes digits and points only: a minus is a separate operator token, and there is no
        // exponent form.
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
                // A doubled quote stands for one: 'it''s' gives it's. The other kind of quote
                // needs no doubling.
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
        // Words such as and, not, div and true come out as plain identifiers too; the parser gives
        // them their meaning by position.
        t->type = Token::Ident;
        return true;
    }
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

class Parser
{
public:
    Parser(const QString &s, QString *error) : m_lex(s), m_error(error) {}

    // The first advance() loads the token that the parse methods expect to find. The End test
    // catches leftovers, as in 1 2.
    std::unique_ptr<Node> parseAll()
    {
        if (!advance())
            return nullptr;
        auto n = parseOr();
        if (!n)
            return nullptr;
        if (m_tok.type != Token::End)
            return fail(QStringLiteral("unexpected text after the expression"));
        return n;
    }

private:
    bool advance() { return m_lex.next(&m_tok, m_error); }
    std::unique_ptr<Node> fail(const QString &msg)
    {
        // The first message is kept, since the lexer or an inner level may already have stored the
        // exact cause.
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
        // Tested on the way down, before the recursion goes deeper; settle() can only judge a tree
        // that already exists.
        if (++m_nest <= limits::kMaxNesting)
            return true;
        tooDeep();
        return false;
    }
    // Sets a new node's depth from its arguments; false (with the message) when it is too deep.
    bool settle(Node *n)
    {
        // A chain like 1 + 2 + 3 + 4 needs no deep recursion in the parser but leans left into a
        // tree of depth 4, so m_nest alone would not bound the evaluator.
        int d = 0;
        for (const auto &a : n->args)
            d = qMax(d, a->depth);
        n->depth = d + 1;
        if (n->depth <= limits::kMaxNesting)
            return true;
        tooDeep();
        return false;
    }
    std::unique_ptr<Node> bin(const QString &op, std::unique_ptr<Node> l, std::unique_ptr<Node> r)
    {
        auto n = std::make_unique<Node>();
        n->op = Node::Bin;
        n->a = op;
        // The order matters: evaluate() reads the left operand from args[0] and the right one from
        // args[1].
        n->args.push_back(std::move(l));
        n->args.push_back(std::move(r));
        if (!settle(n.get()))
            return nullptr;
        return n;
    }

    // Both operators share a level and group from the left: a or b xor c is (a or b) xor c.
    std::unique_ptr<Node> parseOr()
    {
        auto l = parseAnd();
        while (l && (isWord("or") || isWord("xor"))) {
            const QString op = m_tok.text.toLower();
            if (!advance())
                return nullptr;
            auto r = parseAnd();
            if (!r)
                return nullptr;
            // bin() gives null when the tree is too deep; the loop condition tests for it and ends
            // the parse.
            l = bin(op, std::move(l), std::move(r));
        }
        return l;
    }
    // Comparisons bind tighter than and, so a = 1 and b = 2 needs no parentheses.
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
        // One comparison at most, without a loop: in a < b < c the second '<' is left over and
        // parseAll() rejects it.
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
        // Looping instead of recursing groups from the left: 10 - 3 - 2 is 5, not 9.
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
            // Lower case for DIV and MOD, as evaluate() compares names exactly; on * and / it has
            // no effect.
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
    // Keeps the count in one place, since parseUnaryLevel() has many exits. It falls again on the
    // way out, so it measures depth and not the number of terms: 1 + 2 + 3 does not take it above
    // 1.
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
        // A minus or not takes only the nearest operand: -2 * 3 is (-2) * 3, and not a = b is (not
        // a) = b.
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
            return parseUnary();
        }
        return parsePrimary();
    }
    // Branches that break leave their last token to the advance() at the end; those that return a
    // node have already moved past it. A new branch must do one or the other, or the next level
    // sees the wrong token.
    std::unique_ptr<Node> parsePrimary()
    {
        auto n = std::make_unique<Node>();
        switch (m_tok.type) {
        case Token::Number:
            n->op = Node::Const;
            // A double even for 7, so arithmetic with a literal takes the evaluator's
            // floating-point path.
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
            // Parentheses leave no node of their own; only the shape of the tree records them.
            return inner;
        }
        case Token::Ident: {
            const QString name = m_tok.text;
            if (!advance())
                return nullptr;
            if (m_tok.type == Token::LParen) {
                n->op = Node::Call;
                // Upper case to match the names in the evaluator, so iif and IIF are the same.
                // Whether the function exists is not checked here.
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
                            // After a comma another argument must follow, so F(1,) ends in "value
                            // expected".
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
                // The token after the name was already read to look for a parenthesis. Another
                // advance() would lose it, for instance the + in a + 1.
                return n;
            }
            break;
        }
        default:
            return fail(QStringLiteral("value expected"));
        }
        if (!advance())
            return nullptr;
        return n;
    }

    Lexer m_lex;
    Token m_tok;
    QString *m_error;
    int m_nest = 0;
};

} // namespace

std::unique_ptr<Node> parseExpression(const QString &text, QString *error)
{
    // Callers may pass null for error. The message is cleared first because fail() writes only
    // into an empty one.
    QString local;
    QString *err = error ? error : &local;
    err->clear();
    Parser p(text, err);
    return p.parseAll();
}

} // namespace reports::detail
