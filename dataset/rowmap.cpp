/*
 * Turns source rows into a flat list of display entries: rows are filtered, sorted by their group
 * keys, cut into nested groups and laid out so that a collapsed group hides what lies beneath it.
 * Groups are ranges of the sorted rows, entries point to a group or a source row, and a reverse
 * table leads from a source row to its entry. Each build starts from empty, so indexes from an
 * earlier one no longer hold.
 */
#include "rowmap.h"

#include <QDateTime>

#include <algorithm>

namespace dataset {

using dbaccess::Type;
using dbaccess::Value;

namespace {

bool isNumber(Type t)
{
    return t == Type::SmallInt || t == Type::Integer || t == Type::BigInt || t == Type::Decimal
           || t == Type::Double;
}

} // namespace

// Serves both sorting and grouping. Nulls come first and equal each other; numbers compare across
// types, so an integer 2 equals a double 2.0; text ignores case, so Stem and STEM share a group.
int compareGroupKeys(const Value &a, const Value &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    if (isNumber(a.type()) && isNumber(b.type())) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.type() == Type::Date || a.type() == Type::Timestamp || a.type() == Type::Time) {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
}

void RowMap::clear()
{
    m_rows.clear();
    m_groups.clear();
    m_entries.clear();
    m_entryOf.clear();
}

void RowMap::build(const Source &source, const QSet<QString> &collapsed)
{
    clear();
    const int n = source.rows;
    m_rows.reserve(size_t(n));
    for (int r = 0; r < n; ++r)
        if (!source.keep || source.keep(r))
            m_rows.push_back(r);

    const int levels = source.key ? source.levels : 0;
    if (levels > 0) {
        // Stable, so rows with equal keys keep their source order.
        std::stable_sort(m_rows.begin(), m_rows.end(), [&](int a, int b) {
            for (int level = 0; level < levels; ++level) {
                const int c = compareGroupKeys(source.key(a, level), source.key(b, level));
                if (c != 0)
                    return c < 0;
            }
            return false;
        });
        // Groups in preorder: a level's run of equal keys inside its parent's run.
        std::function<void(int, int, int, int, const QString &)> split =
            [&](int level, int begin, int end, int parent, const QString &parentPath) {
                // Keys A, A, B at positions 0 to 2 give the ranges 0 to 2 and 2 to 3, the end
                // being exclusive.
                int i = begin;
                while (i < end) {
                    const Value key = source.key(m_rows[size_t(i)], level);
                    int j = i + 1;
                    while (j < end && compareGroupKeys(source.key(m_rows[size_t(j)], level), key) == 0)
                        ++j;
                    Group g;
                    g.level = level;
                    g.begin = i;
                    g.end = j;
                    g.parent = parent;
                    // Holds the keys of the outer levels too, so equal keys under different
                    // parents can be collapsed separately.
                    g.path = parentPath + QChar(0x1f) + key.toString();
                    g.key = key;
                    const int me = int(m_groups.size());
                    // Added before its children, so a parent's index is always lower than theirs;
                    // the loop over open groups relies on that.
                    m_groups.push_back(g);
                    if (level + 1 < levels)
                        split(level + 1, i, j, me, g.path);
                    i = j;
                }
            };
        split(0, 0, int(m_rows.size()), -1, QString());
        const int last = levels - 1;
        std::vector<char> open(m_groups.size(), 0);
        for (size_t gi = 0; gi < m_groups.size(); ++gi) {
            const Group &g = m_groups[gi];
            // A skipped group keeps its 0 in open, so its own subgroups are skipped as well.
            if (g.parent >= 0 && !open[size_t(g.parent)])
                continue;
            m_entries.push_back({true, int(gi)});
            open[gi] = !collapsed.contains(g.path);
            if (open[gi] && g.level == last)
                for (int k = g.begin; k < g.end; ++k)
                    m_entries.push_back({false, m_rows[size_t(k)]});
        }
    } else {
        m_entries.reserve(m_rows.size());
        for (int r : m_rows)
            m_entries.push_back({false, r});
    }
    // Rows filtered out or inside a collapsed group keep -1.
    m_entryOf.assign(size_t(n), -1);
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (!m_entries[i].group)
            m_entryOf[size_t(m_entries[i].ref)] = int(i);
}

} // namespace dataset
