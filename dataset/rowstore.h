#pragma once
// The rows of a DataSet, column by column: each column keeps its cells in one typed array (32-bit
// integers, 64-bit words, or texts in one byte buffer with a span per cell: a byte per letter while
// the column uses at most 128 letters beyond ASCII, else UTF-8) and its nulls in a bit vector, so a
// million rows of a few plain columns take little more than the bare values.
// A column whose cells do not fit its type (a lookup field of another type, a decimal of another
// scale, a blob) keeps whole Values instead.

#include "dbaccess/dbaccess.h"

#include <QByteArrayView>
#include <QString>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace dataset {

// A growable array of plain values. It grows in place with realloc, which moves a large block by
// remapping its pages instead of copying them, and `squeeze()` gives the unused tail back.
template<typename T>
class PodArray
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    PodArray() = default;
    PodArray(const PodArray &o) { *this = o; }
    PodArray(PodArray &&o) noexcept : m_p(o.m_p), m_n(o.m_n), m_cap(o.m_cap) { o.m_p = nullptr; o.m_n = o.m_cap = 0; }
    PodArray &operator=(const PodArray &o)
    {
        if (this != &o) {
            m_n = 0;
            reserve(o.m_n);
            if (o.m_n)
                std::memcpy(m_p, o.m_p, o.m_n * sizeof(T));
            m_n = o.m_n;
        }
        return *this;
    }
    PodArray &operator=(PodArray &&o) noexcept
    {
        if (this != &o) {
            std::free(m_p);
            m_p = o.m_p;
            m_n = o.m_n;
            m_cap = o.m_cap;
            o.m_p = nullptr;
            o.m_n = o.m_cap = 0;
        }
        return *this;
    }
    ~PodArray() { std::free(m_p); }

    size_t size() const { return m_n; }
    T *data() { return m_p; }
    const T *data() const { return m_p; }
    T *begin() { return m_p; }
    T *end() { return m_p + m_n; }
    const T *begin() const { return m_p; }
    const T *end() const { return m_p + m_n; }
    T &operator[](size_t i) { return m_p[i]; }
    const T &operator[](size_t i) const { return m_p[i]; }

    void push_back(const T &v)
    {
        if (m_n == m_cap)
            grow(m_n + 1);
        m_p[m_n++] = v;
    }
    // `k` elements appended uninitialised; returns the first.
    T *extend(size_t k)
    {
        if (m_n + k > m_cap)
            grow(m_n + k);
        T *at = m_p + m_n;
        m_n += k;
        return at;
    }
    void insert(size_t pos, const T &v)
    {
        if (m_n == m_cap)
            grow(m_n + 1);
        std::memmove(m_p + pos + 1, m_p + pos, (m_n - pos) * sizeof(T));
        m_p[pos] = v;
        ++m_n;
    }
    void insert(T *at, const T &v) { insert(size_t(at - m_p), v); }
    void erase(T *at) { erase(size_t(at - m_p)); }
    void erase(size_t pos)
    {
        std::memmove(m_p + pos, m_p + pos + 1, (m_n - pos - 1) * sizeof(T));
        --m_n;
    }
    void resize(size_t n)
    {
        reserve(n);
        m_n = n;
    }
    void reserve(size_t n)
    {
        if (n > m_cap)
            setCapacity(n);
    }
    void clear() { m_n = 0; }
    void release()
    {
        std::free(m_p);
        m_p = nullptr;
        m_n = m_cap = 0;
    }
    void shrink_to_fit() { squeeze(); }
    void squeeze()
    {
        if (m_cap > m_n)
            setCapacity(m_n);
    }

private:
    void grow(size_t need) { setCapacity(std::max(need, m_cap < 16 ? size_t(16) : m_cap + m_cap / 2)); }
    void setCapacity(size_t cap)
    {
        if (cap == 0) {
            release();
            return;
        }
        void *p = std::realloc(m_p, cap * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        m_p = static_cast<T *>(p);
        m_cap = cap;
    }

    T *m_p = nullptr;
    size_t m_n = 0;
    size_t m_cap = 0;
};

// A bit per row, with the count of bits set: a column without a null reads no bit at all.
class BitArray
{
public:
    size_t size() const { return m_n; }
    size_t count() const { return m_set; }
    bool test(size_t i) const { return m_w[i >> 6] >> (i & 63) & 1; }
    void set(size_t i, bool on)
    {
        const quint64 bit = quint64(1) << (i & 63);
        quint64 &w = m_w[i >> 6];
        if (bool(w & bit) != on) {
            w ^= bit;
            m_set += on ? 1 : size_t(-1);
        }
    }
    void push_back(bool on)
    {
        if ((m_n & 63) == 0)
            m_w.push_back(0);
        if (on) {
            m_w[m_n >> 6] |= quint64(1) << (m_n & 63);
            ++m_set;
        }
        ++m_n;
    }
    void insert(size_t pos, bool on)
    {
        if ((m_n & 63) == 0)
            m_w.push_back(0);
        // Every bit from pos on moves up one, the words above pos's whole.
        const size_t first = pos >> 6;
        for (size_t k = m_w.size() - 1; k > first; --k)
            m_w[k] = m_w[k] << 1 | m_w[k - 1] >> 63;
        const quint64 low = (quint64(1) << (pos & 63)) - 1;
        const quint64 w = m_w[first];
        m_w[first] = (w & low) | (w & ~low) << 1;
        ++m_n;
        if (on) {
            m_w[first] |= quint64(1) << (pos & 63);
            ++m_set;
        }
    }
    void erase(size_t pos)
    {
        if (test(pos))
            --m_set;
        const size_t first = pos >> 6;
        const quint64 low = (quint64(1) << (pos & 63)) - 1;
        const quint64 w = m_w[first];
        m_w[first] = (w & low) | (w >> 1 & ~low);
        for (size_t k = first + 1; k < m_w.size(); ++k) {
            m_w[k - 1] |= m_w[k] << 63;
            m_w[k] >>= 1;
        }
        --m_n;
        if ((m_n & 63) == 0)
            m_w.resize(m_n >> 6);
    }
    void clear()
    {
        m_w.clear();
        m_n = m_set = 0;
    }
    void release()
    {
        m_w.release();
        m_n = m_set = 0;
    }
    void squeeze() { m_w.squeeze(); }

private:
    PodArray<quint64> m_w;
    size_t m_n = 0;
    size_t m_set = 0;
};

class RowStore
{
public:
    // Drops every row and sets the columns up for the field types (scale: decimals of Decimal).
    void reset(const std::vector<dbaccess::Type> &types, const std::vector<int> &scales);
    void clear();          // rows go, columns stay
    void release();        // rows and their memory go, columns stay
    void squeeze();        // gives back what the columns reserved for rows still to come

    int rowCount() const { return m_rows; }
    int columnCount() const { return int(m_cols.size()); }

    // Kept inline: a grid, a sort or an export reads every cell through here.
    Q_ALWAYS_INLINE dbaccess::Value get(int row, int col) const { return cell(m_cols[size_t(col)], size_t(row)); }
    bool isNull(int row, int col) const { return m_cols[size_t(col)].nulls.test(size_t(row)); }
    void set(int row, int col, const dbaccess::Value &v);

    // A whole row to or from `columnCount()` values.
    void readRow(int row, std::vector<dbaccess::Value> &out) const;
    void writeRow(int row, const dbaccess::Value *values);
    // The first `n` cells from `values`, the rest null.
    void appendRow(const dbaccess::Value *values, int n);
    // The same, a cell whose `texts` entry is not null taken as UTF-8 bytes instead of its Value
    // (only for a column that `keepsText`).
    void appendRow(const dbaccess::Value *values, const QByteArrayView *texts, int n);
    bool keepsText(int col) const { return m_cols[size_t(col)].kind == Kind::Text; }
    void insertRow(int pos, const dbaccess::Value *values);
    void eraseRow(int pos);

private:
    enum class Kind : quint8 {
        Int32,  // SmallInt, Integer, Boolean; Date as its day, Time as its milliseconds
        Word,   // BigInt, Decimal units, Double bits, Timestamp as day << 32 | milliseconds
        Text,   // bytes in `bytes` (see Column), each cell's offset << 24 | length in `word`
        Any     // whole Values
    };
    static constexpr int kSpares = 2;
    static constexpr qsizetype kSpareLen = 1024; // a longer text gets a string of its own
    // How a cell is read back, one dispatch per read: the field's type within its kind, and for
    // texts how the column holds them (see Column).
    enum class Rep : quint8 { SmallInt, Integer, Boolean, Date, Time, BigInt, Decimal, Double, Timestamp,
                              Ascii, Narrow, Utf8, Any };
    struct Column
    {
        Kind kind = Kind::Any;
        Rep rep = Rep::Any;
        dbaccess::Type type = dbaccess::Type::Null;
        int scale = 0;
        PodArray<qint32> i32;
        PodArray<qint64> word;
        PodArray<char> bytes;
        size_t garbage = 0; // bytes of texts since replaced or erased
        // A text column holds its texts a byte per UTF-16 unit while they use at most 128 units
        // beyond ASCII (the letters of a language or two): a byte from 0x80 up is the unit
        // `wide[byte]` (the first 128 entries are ASCII itself), `narrowOf` the way back. The 129th
        // such unit turns the column to UTF-8 for good.
        bool ascii = true;  // no byte above 0x7F since the last clear (rep Ascii)
        bool utf8 = false;  // the bytes are UTF-8 (rep Utf8), else one per unit (rep Narrow)
        std::unique_ptr<char16_t[]> wide;   // 256 entries, once a unit beyond ASCII is met
        std::unique_ptr<quint32[]> narrowOf; // open addressing: unit << 8 | byte, 0 empty
        std::unique_ptr<uchar[]> narrowLow;  // the byte of a unit below 0x800 at once, 0 none yet
        int wideCount = 0;                   // units beyond ASCII in `wide`
        std::vector<dbaccess::Value> any;
        BitArray nulls;
        mutable QString spare[kSpares]; // strings handed out by the last reads
        mutable quint8 nextSpare = 0;
    };
    static constexpr int kLenBits = 24;
    static constexpr qint64 kMaxLen = (qint64(1) << kLenBits) - 1;

    static bool fits(const Column &c, const dbaccess::Value &v);
    static void put(Column &c, size_t at, const dbaccess::Value &v); // v fits and is not null
    // Where cell `at`'s next `len` bytes of text go: its old place when they fit there, else the end.
    static char *textSlot(Column &c, size_t at, size_t len);
    static dbaccess::Value cell(const Column &c, size_t at);
    // Out of line, so that the reads of numbers stay small enough to inline.
    static dbaccess::Value text(const Column &c, size_t at);
    static dbaccess::Value whole(const Column &c, size_t at);
    // A text cell's bytes as a QString. A reader mostly drops the text before it reads the next one;
    // the column keeps the strings it handed out last and writes the next text into one nobody
    // holds any more, so such a reader allocates nothing. (Reads are not safe from several threads
    // at once.)
    static QString decode(const Column &c, const char *p, qsizetype len);
    static Rep repOf(const Column &c);
    static void setAscii(Column &c, bool ascii);
    static void resetText(Column &c);
    // The byte of a unit beyond ASCII, added to the column's table when new; -1 when it is full.
    static int narrowByte(Column &c, char16_t u)
    {
        if (u < 0x800 && c.narrowLow && c.narrowLow[u])
            return c.narrowLow[u];
        return addNarrow(c, u);
    }
    static int addNarrow(Column &c, char16_t u);
    // Cell `at` set to `n` units that hold one beyond ASCII, into the table or as UTF-8.
    static void putUnits(Column &c, size_t at, const char16_t *u, size_t n);
    static void toUtf8(Column &c); // every text of the column again as UTF-8
    static void compact(Column &c);
    void toAny(Column &c);
    void setCell(Column &c, size_t at, const dbaccess::Value &v);
    void grow(Column &c, size_t pos);  // one null cell inserted at pos

    std::vector<Column> m_cols;
    int m_rows = 0;
};

Q_ALWAYS_INLINE dbaccess::Value RowStore::cell(const Column &c, size_t at)
{
    using dbaccess::Value;
    if (c.nulls.count() && c.nulls.test(at))
        return Value();
    switch (c.rep) {
    case Rep::SmallInt: return Value::smallInt(c.i32[at]);
    case Rep::Integer: return Value(int(c.i32[at]));
    case Rep::Boolean: return Value(c.i32[at] != 0);
    case Rep::Date: return Value::date(c.i32[at]);
    case Rep::Time: return Value::time(c.i32[at]);
    case Rep::BigInt: return Value(qint64(c.word[at]));
    case Rep::Decimal: return Value(dbaccess::Decimal{c.word[at], c.scale});
    case Rep::Double: return Value(std::bit_cast<double>(c.word[at]));
    case Rep::Timestamp:
        return Value::timestamp(qint32(c.word[at] >> 32), int(quint32(quint64(c.word[at]))));
    case Rep::Ascii:
    case Rep::Narrow:
    case Rep::Utf8: return text(c, at);
    case Rep::Any: return whole(c, at);
    }
    return Value();
}

} // namespace dataset
