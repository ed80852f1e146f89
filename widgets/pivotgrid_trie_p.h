#pragma once
// The header paths of a pivot's rows or columns, built while the table is computed.

#include <QHash>

#include <vector>

namespace widgets::pivot {

struct Node
{
    int parent = -1;
    int depth = 0;
    int valueId = -1;
    std::vector<int> children;
};

// A trie of header paths: node 0 is the grand total, a node at depth n a prefix of n values.
// child() runs for every source row and level: kept inline.
struct Trie
{
    std::vector<Node> nodes{Node{}};
    QHash<quint64, int> childOf;

    int child(int parent, int valueId)
    {
        const quint64 key = (quint64(quint32(parent)) << 32) | quint32(valueId);
        auto it = childOf.constFind(key);
        if (it != childOf.constEnd())
            return *it;
        const int id = int(nodes.size());
        Node n;
        n.parent = parent;
        n.depth = nodes[size_t(parent)].depth + 1;
        n.valueId = valueId;
        nodes.push_back(n);
        nodes[size_t(parent)].children.push_back(id);
        childOf.insert(key, id);
        return id;
    }
};

} // namespace widgets::pivot
