#pragma once
// The header paths of a pivot's rows or columns, built while the table is computed.

#include <QtGlobal>

#include <vector>

namespace dataset::pivot {

// A map of 64-bit keys to ids, probed in one flat array: met once per source row and level, so it
// must cost a few nanoseconds. Keys are two non-negative ints, never all ones.
class FlatMap
{
public:
    explicit FlatMap(size_t expected = 16)
    {
        size_t cap = 16;
        m_shift = 60;
        while (cap < expected * 2) {
            cap *= 2;
            --m_shift;
        }
        m_keys.assign(cap, kEmpty);
        m_values.assign(cap, 0);
    }

    // The id of a key; a new key gets `fresh` and `*added` is set.
    int findOrInsert(quint64 key, int fresh, bool *added)
    {
        size_t i = slot(key);
        while (m_keys[i] != kEmpty) {
            if (m_keys[i] == key) {
                *added = false;
                return m_values[i];
            }
            i = (i + 1) & (m_keys.size() - 1);
        }
        m_keys[i] = key;
        m_values[i] = fresh;
        *added = true;
        if (++m_size * 2 > m_keys.size())
            grow();
        return fresh;
    }

    static quint64 key(int a, int b) { return (quint64(quint32(a)) << 32) | quint32(b); }

private:
    static constexpr quint64 kEmpty = ~quint64(0);
    // Fibonacci hashing: the top bits of the product depend on every bit of the key.
    size_t slot(quint64 key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> m_shift); }
    void grow()
    {
        std::vector<quint64> keys(m_keys.size() * 2, kEmpty);
        --m_shift;
        std::vector<int> values(keys.size(), 0);
        keys.swap(m_keys);
        values.swap(m_values);
        for (size_t j = 0; j < keys.size(); ++j)
            if (keys[j] != kEmpty) {
                size_t i = slot(keys[j]);
                while (m_keys[i] != kEmpty)
                    i = (i + 1) & (m_keys.size() - 1);
                m_keys[i] = keys[j];
                m_values[i] = values[j];
            }
    }

    std::vector<quint64> m_keys;
    std::vector<int> m_values;
    size_t m_size = 0;
    int m_shift = 60;   // 64 - log2 of the capacity
};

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
    FlatMap childOf;

    int child(int parent, int valueId)
    {
        bool added = false;
        const int id = childOf.findOrInsert(FlatMap::key(parent, valueId), int(nodes.size()), &added);
        if (!added)
            return id;
        Node n;
        n.parent = parent;
        n.depth = nodes[size_t(parent)].depth + 1;
        n.valueId = valueId;
        nodes.push_back(n);
        nodes[size_t(parent)].children.push_back(id);
        return id;
    }
};

} // namespace dataset::pivot
