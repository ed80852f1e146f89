// A memo's text taken apart into literal pieces and [expression] pieces with an inline format.
#include "reports/expression.h"

namespace reports::detail {

// Scans once from left to right. Plain text gathers in literal and is pushed only when an
// expression that parses follows it or the text ends, so the parts keep their order and no empty
// literal is stored: "Sum [a] kg" gives "Sum ", the expression a, then " kg". The caller's error
// must start out empty to receive a message, and may be null.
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
        // A null quote means the scan is outside quotes. Inside them brackets are skipped, so
        // ["a]b"] ends at its last bracket.
        QChar quote;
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
        // Stops one short of the end, so the character after '#' can be read.
        for (int k = 0; k + 1 < inner.size(); ++k) {
            const QChar d = inner.at(k);
            if (!q.isNull()) {
                if (d == q)
                    q = QChar();
                continue;
            }
            if (d == QLatin1Char('\'') || d == QLatin1Char('"')) {
                // A '#' right after a letter or digit belongs to a name, as in Line#, and starts
                // no format.
                q = d;
            } else if (d == QLatin1Char('#') && (k == 0 || !inner.at(k - 1).isLetterOrNumber())) {
                const QChar kind = inner.at(k + 1).toLower();
                if (kind == QLatin1Char('n') || kind == QLatin1Char('d') || kind == QLatin1Char('b')) {
                    part.formatKind = kind;
                    // Taken before inner is cut: "x #n%2.2n" leaves kind n, format "%2.2n" and
                    // expression "x ".
                    part.format = inner.mid(k + 2);
                    inner = inner.left(k);
                    break;
                }
            }
        }
        QString err;
        part.expr = parseExpression(inner.trimmed(), &err);
        if (!part.expr) {
            // Only the first failure in the text is reported.
            if (error && error->isEmpty())
                *error = QStringLiteral("[%1]: %2")
                             .arg(inner.size() > 60 ? inner.left(57) + QStringLiteral("...") : inner, err);
            literal += text.mid(i, j - i + 1);   // shown as written
        } else {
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

} // namespace reports::detail
