// Filter expressions as the screens write them: "STATUS=40 AND NAZIV LIKE '%AB%'".
#include "dataset_p.h"

#include "coercion_p.h"

namespace dataset {

// One node of a compiled filter tree. And and Or use both children, Not uses only a, and the leaf
// kinds Compare, Like and IsNull use field, an index into the field list given to compileFilter. A
// compiled tree therefore fits only rows laid out in that same column order.
struct FilterNode
{
    enum Kind { And, Or, Not, Compare, Like, IsNull } kind = Compare;
    enum Op { Eq, Ne, Lt, Gt, Le, Ge } op = Eq;
    int field = -1;
    bool text = false;      // compare as text (trailing blanks of CHAR ignored)
    bool negate = false;    // NOT LIKE, IS NOT NULL
    // Read by Compare alone. The parser has already converted it to suit the field; a null here
    // stands for a literal NULL.
    Value literal;
    QRegularExpression pattern;
    FilterPtr a, b;
};

// Each node owns its children through FilterPtr, so deleting the root frees the whole tree.
void FilterNodeDeleter::operator()(FilterNode *n) const { delete n; }

namespace {

// Strips blanks only, not tabs or line breaks; a string of nothing but blanks becomes empty. With
// nothing to strip it returns s itself, which shares its data instead of allocating.
static QString rtrim(const QString &s)
{
    int n = int(s.size());
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return n == int(s.size()) ? s : s.left(n);
}

struct Token
{
    enum Kind { End, Ident, Number, String, Op, LParen, RParen } kind = End;
    QString text;
    int pos = 0;
};

// Recursive descent with one token of lookahead: m_tok holds the next unread token, and each parse
// method leaves it on the first token it did not consume. Errors leave as DataSetError. m_fields
// is a reference, so the field list must outlive the parser.
class Parser
{
public:
    Parser(const QString &expr, const std::vector<FieldDef> &fields, bool ci)
        : m_s(expr), m_fields(fields), m_ci(ci)
    {
        // Loads the first token, so a bad first character already throws from the constructor.
        advance();
    }

    FilterPtr parse()
    {
        FilterPtr n = parseOr();
        // parseOr stops at the first token it cannot use. Without this check "A=1 B=2" would
        // compile as "A=1" and silently drop the rest.
        if (m_tok.kind != Token::End)
            fail(QStringLiteral("neočekivano '%1'").arg(m_tok.text));
        return n;
    }

private:
    [[noreturn]] void fail(const QString &why) const
    {
        throw DataSetError(QStringLiteral("Neispravan filter \"%1\": %2").arg(m_s, why));
    }

    // Keywords are ordinary identifiers to the lexer and are told apart only here. A name in
    // quotes or brackets never counts as one, so a field called "NOT" or [IS] can still be
    // filtered on.
    bool isWord(const char *w) const
    {
        return m_tok.kind == Token::Ident && !m_quotedIdent &&
               m_tok.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }

    void advance()
    {
        const int n = int(m_s.size());
        while (m_i < n && m_s.at(m_i).isSpace())
            ++m_i;
        m_tok = Token();
        m_tok.pos = m_i;
        // Must be cleared for each token, or the AND after a quoted name would not be recognised.
        m_quotedIdent = false;
        if (m_i >= n)
            return;
        const QChar c = m_s.at(m_i);
        if (c == '(' || c == ')') {
            m_tok.kind = c == '(' ? Token::LParen : Token::RParen;
            m_tok.text = c;
            ++m_i;
            return;
        }
        if (c == '\'') {
            QString out;
            ++m_i;
            for (;;) {
                if (m_i >= n)
                    fail(QStringLiteral("niz nije zatvoren"));
                if (m_s.at(m_i) == '\'') {
                    // A doubled quote stands for one quote inside the string: 'O''K' yields O'K. A
                    // single one ends it.
                    if (m_i + 1 < n && m_s.at(m_i + 1) == '\'') {
                        out += '\'';
                        m_i += 2;
                        continue;
                    }
                    ++m_i;
                    break;
                }
                out += m_s.at(m_i++);
            }
            m_tok.kind = Token::String;
            m_tok.text = out;
            return;
        }
        if (c == '"' || c == '[') {
            const QChar close = c == '"' ? QChar('"') : QChar(']');
            // Quoted names have no escape: the first closing mark ends the name.
            const int end = int(m_s.indexOf(close, m_i + 1));
            if (end < 0)
                fail(QStringLiteral("ime polja nije zatvoreno"));
            m_tok.kind = Token::Ident;
            m_tok.text = m_s.mid(m_i + 1, end - m_i - 1);
            m_quotedIdent = true;
            m_i = end + 1;
            return;
        }
        // The grammar has no arithmetic, so a sign directly before a digit or point belongs to the
        // number: "A=-5" gives the tokens A, = and -5.
        if (c.isDigit() || ((c == '-' || c == '+' || c == '.') && m_i + 1 < n &&
                            (m_s.at(m_i + 1).isDigit() || m_s.at(m_i + 1) == '.'))) {
            int j = m_i + 1;
            // Takes a loose run of number characters; a sign is accepted only right after e or E,
            // so 1.5e-3 is one token. A malformed run such as 1.2.3 is also one token and is
            // refused in parseCondition.
            while (j < n && (m_s.at(j).isDigit() || m_s.at(j) == '.' || m_s.at(j) == 'e' ||
                             m_s.at(j) == 'E' ||
                             ((m_s.at(j) == '-' || m_s.at(j) == '+') &&
                              (m_s.at(j - 1) == 'e' || m_s.at(j - 1) == 'E'))))
                ++j;
            m_tok.kind = Token::Number;
            m_tok.text = m_s.mid(m_i, j - m_i);
            m_i = j;
            return;
        }
        if (c.isLetter() || c == '_') {
            int j = m_i + 1;
            while (j < n && (m_s.at(j).isLetterOrNumber() || m_s.at(j) == '_' || m_s.at(j) == '$'))
                ++j;
            m_tok.kind = Token::Ident;
            m_tok.text = m_s.mid(m_i, j - m_i);
            m_i = j;
            return;
        }
        // The two-character operators must stand first; otherwise "<=" would be read as "<" and
        // leave a stray "=".
        static const char *ops[] = {"<>", "!=", "<=", ">=", "=", "<", ">"};
        for (const char *op : ops) {
            if (m_s.mid(m_i).startsWith(QLatin1String(op))) {
                m_tok.kind = Token::Op;
                m_tok.text = QLatin1String(op);
                m_i += int(qstrlen(op));
                return;
            }
        }
        fail(QStringLiteral("neočekivan znak '%1'").arg(c));
    }

    FilterPtr node(FilterNode::Kind k, FilterPtr a = {}, FilterPtr b = {})
    {
        FilterPtr n(new FilterNode);
        n->kind = k;
        n->a = std::move(a);
        n->b = std::move(b);
        return n;
    }

    // OR binds loosest because its operands are whole AND chains: "A=1 OR B=2 AND C=3" becomes
    // Or(A=1, And(B=2, C=3)). Equal operators group from the left.
    FilterPtr parseOr()
    {
        FilterPtr left = parseAnd();
        while (isWord("OR")) {
            advance();
            left = node(FilterNode::Or, std::move(left), parseAnd());
        }
        return left;
    }

    FilterPtr parseAnd()
    {
        FilterPtr left = parseNot();
        while (isWord("AND")) {
            advance();
            left = node(FilterNode::And, std::move(left), parseNot());
        }
        return left;
    }

    // NOT covers just the next condition or parenthesised group, so "NOT A=1 AND B=2" means (NOT
    // A=1) AND B=2. Parentheses leave no node behind; they only restart at parseOr.
    FilterPtr parseNot()
    {
        if (isWord("NOT")) {
            advance();
            return node(FilterNode::Not, parseNot());
        }
        if (m_tok.kind == Token::LParen) {
            advance();
            FilterPtr inner = parseOr();
            if (m_tok.kind != Token::RParen)
                fail(QStringLiteral("nedostaje ')'"));
            advance();
            return inner;
        }
        return parseCondition();
    }

    // Ignores case even for quoted names; the first of several equal names wins.
    int fieldIndex(const QString &name) const
    {
        for (size_t i = 0; i < m_fields.size(); ++i)
            if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    }

    FilterPtr parseCondition()
    {
        if (m_tok.kind != Token::Ident)
            fail(m_tok.kind == Token::End ? QStringLiteral("nedostaje uslov")
                                          : QStringLiteral("očekivano ime polja umesto '%1'").arg(m_tok.text));
        const int f = fieldIndex(m_tok.text);
        if (f < 0)
            throw DataSetError(QStringLiteral("Nepostojeće polje u filteru: %1").arg(m_tok.text));
        const FieldDef &def = m_fields[size_t(f)];
        advance();

        if (isWord("IS")) {
            advance();
            FilterPtr n = node(FilterNode::IsNull);
            n->field = f;
            if (isWord("NOT")) {
                n->negate = true;
                advance();
            }
            if (!isWord("NULL"))
                fail(QStringLiteral("očekivano NULL"));
            advance();
            return n;
        }
        bool negate = false;
        // After a field name, NOT can only begin NOT LIKE. Negating a whole condition is written
        // in front of it and handled by parseNot.
        if (isWord("NOT")) {
            negate = true;
            advance();
            if (!isWord("LIKE"))
                fail(QStringLiteral("očekivano LIKE"));
        }
        if (isWord("LIKE")) {
            advance();
            if (m_tok.kind != Token::String)
                fail(QStringLiteral("LIKE traži niz pod navodnicima"));
            FilterPtr n = node(FilterNode::Like);
            n->field = f;
            n->negate = negate;
            QString rx;
            // Everything except % and _ is escaped, so punctuation in the text stays literal:
            // 'A.B%' becomes A\.B.* as a regular expression.
            for (const QChar ch : m_tok.text) {
                if (ch == '%')
                    rx += QLatin1String(".*");
                else if (ch == '_')
                    rx += '.';
                else
                    rx += QRegularExpression::escape(QString(ch));
            }
            // Lets % and _ match line breaks too, for texts of several lines.
            QRegularExpression::PatternOptions opts = QRegularExpression::DotMatchesEverythingOption;
            // LIKE has its case rule fixed here, while Compare takes it from the ci argument of
            // evalFilter. Both calls need the same setting, or the two kinds of condition will
            // disagree.
            if (m_ci)
                opts |= QRegularExpression::CaseInsensitiveOption;
            // The pattern must cover the whole value; unanchored, LIKE 'AB' would also accept
            // XABY.
            n->pattern = QRegularExpression(QRegularExpression::anchoredPattern(rx), opts);
            n->pattern.optimize();
            advance();
            return n;
        }
        if (m_tok.kind != Token::Op)
            fail(QStringLiteral("očekivan operator posle %1").arg(def.name));
        FilterPtr n = node(FilterNode::Compare);
        n->field = f;
        const QString op = m_tok.text;
        // The last branch takes whatever is left, which is right only while advance() yields no
        // spelling beyond those tested here and ">=". A new entry in ops needs its own branch, or
        // it becomes Ge.
        n->op = op == "=" ? FilterNode::Eq
              : (op == "<>" || op == "!=") ? FilterNode::Ne
              : op == "<" ? FilterNode::Lt
              : op == ">" ? FilterNode::Gt
              : op == "<=" ? FilterNode::Le
                           : FilterNode::Ge;
        advance();
        Value lit;
        if (m_tok.kind == Token::Number) {
            bool ok = false;
            // Whole numbers are tried first so that large ones keep all their digits. "40" becomes
            // the integer 40; "40.5" or a number beyond 64 bits falls through to double.
            const qint64 i = m_tok.text.toLongLong(&ok);
            if (ok) {
                lit = Value(i);
            } else {
                const double d = m_tok.text.toDouble(&ok);
                if (!ok)
                    fail(QStringLiteral("neispravan broj %1").arg(m_tok.text));
                lit = Value(d);
            }
            // A text field is compared with the digits as written: CODE=007 looks for "007", not
            // "7".
            if (def.type == Type::Text)
                lit = Value(m_tok.text);
        } else if (m_tok.kind == Token::String) {
            lit = Value(m_tok.text);
        } else if (isWord("NULL")) {
            lit = Value(); // compares false, as in SQL
        } else {
            fail(QStringLiteral("neispravna vrednost '%1' za polje %2").arg(m_tok.text, def.name));
        }
        advance();
        n->text = def.type == Type::Text;
        // Converting once at compile time spares the work for each row and reports a bad literal
        // before any row is tested.
        if (!lit.isNull() && !isNumeric(def.type) && def.type != Type::Text)
            lit = coerce(lit, def); // dates and times from text; throws on an unreadable value
        else if (!lit.isNull() && isNumeric(def.type) && lit.type() == Type::Text) {
            // A quoted number is converted as Double whatever the field's own numeric type:
            // STATUS='40' compares with 40.0.
            FieldDef asNumber;
            asNumber.name = def.name;
            asNumber.type = Type::Double;
            lit = coerce(lit, asNumber);
        }
        // The literal loses its trailing blanks here, so evalFilter has to trim only the row's
        // value.
        n->literal = n->text && !lit.isNull() ? Value(rtrim(lit.toString())) : lit;
        return n;
    }

    QString m_s;
    const std::vector<FieldDef> &m_fields;
    bool m_ci;
    int m_i = 0;
    Token m_tok;
    bool m_quotedIdent = false;
};

} // namespace

// The tree keeps field indexes and no reference to expr or fields, so both may go away afterwards.
// An empty expression is an error, not a filter that accepts all rows.
FilterPtr compileFilter(const QString &expr, const std::vector<FieldDef> &fields, bool caseInsensitive)
{
    return Parser(expr, fields, caseInsensitive).parse();
}

// The row needs a value at each field index the tree uses. A null cell makes Compare and Like
// false, even for <> and NOT LIKE; IsNull is the test meant for it.
bool evalFilter(const FilterNode *n, const Value *row, bool ci)
{
    switch (n->kind) {
    case FilterNode::And:
        return evalFilter(n->a.get(), row, ci) && evalFilter(n->b.get(), row, ci);
    case FilterNode::Or:
        return evalFilter(n->a.get(), row, ci) || evalFilter(n->b.get(), row, ci);
    case FilterNode::Not:
        return !evalFilter(n->a.get(), row, ci);
    case FilterNode::IsNull:
        // Unequal works as exclusive or: a null cell gives true for IS NULL and false for IS NOT
        // NULL.
        return row[n->field].isNull() != n->negate;
    case FilterNode::Like: {
        const Value &v = row[n->field];
        if (v.isNull())
            return false;
        // Blank padding has to go first, because the anchored pattern for 'AB' would not match "AB
        // ".
        return n->pattern.match(rtrim(v.toString())).hasMatch() != n->negate;
    }
    case FilterNode::Compare: {
        const Value &v = row[n->field];
        if (v.isNull() || n->literal.isNull())
            return false;
        const int c = n->text ? QString::compare(rtrim(v.toString()), n->literal.toString(),
                                                 ci ? Qt::CaseInsensitive : Qt::CaseSensitive)
                              : compareValues(v, n->literal, ci);
        switch (n->op) {
        case FilterNode::Eq: return c == 0;
        case FilterNode::Ne: return c != 0;
        case FilterNode::Lt: return c < 0;
        case FilterNode::Gt: return c > 0;
        case FilterNode::Le: return c <= 0;
        case FilterNode::Ge: return c >= 0;
        }
    }
    }
    return false;
}

} // namespace dataset
