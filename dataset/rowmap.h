#pragma once
// The rows of a list as a grid shows them when it groups or filters: the rows kept by the filter, in
// group order (by each group key in turn, rows of equal keys in the list's order), the groups of each
// level in preorder, and the view's entries: a group row wherever its parents are open, under the
// last level its rows when it is open itself.
//
//   dataset::RowMap map;
//   map.build({ds.recordCount(), [&](int r) { return passes(r); },
//              1, [&](int r, int) { return ds.value(r, blendField); }}, collapsedPaths);
//   for (const dataset::RowMap::Entry &e : map.entries()) ...

#include "dbaccess/dbaccess.h"

#include <QSet>
#include <QString>

#include <functional>
#include <vector>

namespace dataset {

// The order of two group keys: empty first, numbers by value, dates and times by time, texts without
// regard to case. 0 for keys of one group.
int compareGroupKeys(const dbaccess::Value &a, const dbaccess::Value &b);

class RowMap
{
public:
    struct Source
    {
        int rows = 0;
        std::function<bool(int row)> keep;   // the filter; every row when empty
        int levels = 0;                      // group keys, outer first
        std::function<dbaccess::Value(int row, int level)> key;
    };
    struct Group
    {
        int level = 0;
        int begin = 0;    // into rows()
        int end = 0;
        int parent = -1;
        QString path;     // identity across rebuilds: the keys down to this group
        dbaccess::Value key;
    };
    struct Entry
    {
        bool group = false;
        int ref = 0;      // a group (index into groups()) or a row of the list
    };

    // Maps the rows anew; `collapsed` holds the paths of the groups that are closed.
    void build(const Source &source, const QSet<QString> &collapsed = {});
    void clear();

    const std::vector<int> &rows() const { return m_rows; }        // kept rows, in group order
    const std::vector<Group> &groups() const { return m_groups; }  // preorder
    const std::vector<Entry> &entries() const { return m_entries; }
    // The entry showing a row of the list; -1 when it is filtered out or in a closed group.
    int entryOf(int row) const { return row >= 0 && row < int(m_entryOf.size()) ? m_entryOf[size_t(row)] : -1; }
    int mappedRows() const { return int(m_entryOf.size()); }       // the list's rows when mapped

private:
    std::vector<int> m_rows;
    std::vector<Group> m_groups;
    std::vector<Entry> m_entries;
    std::vector<int> m_entryOf;
};

} // namespace dataset
