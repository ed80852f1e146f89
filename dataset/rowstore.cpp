/*
 * Keeps a table's rows as one array per column and turns dbaccess Values into the array's form and
 * back. A write goes through setCell(), which asks fits() whether the column's typed array can
 * hold the value, turns the column to whole Values with toAny() when it can't, and otherwise
 * stores it with put(); texts find their bytes through textSlot(). Reads dispatch on the column's
 * cached `rep`, so whatever changes the kind or the text form must renew it. A text column moves
 * only forward, from ASCII to the letter table to UTF-8, until its rows are cleared. The arrays
 * and the null bits of a column must stay the same length, which appending, inserting and erasing
 * rows each keep up themselves.
 */
#include "rowstore.h"

#include <limits>

#include <QVarLengthArray>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dataset {

using dbaccess::Decimal;
using dbaccess::Type;
using dbaccess::Value;

void RowStore::reset(const std::vector<Type> &types, const std::vector<int> &scales)
{
    // Clearing before the resize builds each column anew, so one that had turned to whole Values
    // gets its typed array back here.
    m_cols.clear();
    m_cols.resize(types.size());
    for (size_t i = 0; i < types.size(); ++i) {
        Column &c = m_cols[i];
        c.type = types[i];
        c.scale = i < scales.size() ? scales[i] : 0;
        switch (c.type) {
        case Type::SmallInt:
        case Type::Integer:
        case Type::Boolean:
        case Type::Date:
        case Type::Time:
            c.kind = Kind::Int32;
            break;
        case Type::BigInt:
        case Type::Decimal:
        case Type::Double:
        case Type::Timestamp:
            c.kind = Kind::Word;
            break;
        case Type::Text:
            c.kind = Kind::Text;
            break;
        case Type::Null:
        case Type::Blob:
            c.kind = Kind::Any;
            break;
        }
        // repOf() reads the kind and the type, so it comes after both; a text column starts out as
        // Ascii.
        c.rep = repOf(c);
    }
    m_rows = 0;
}

// The arrays keep their capacity for the next fill. A column that toAny() has converted stays
// Kind::Any; only reset() undoes that.
void RowStore::clear()
{
    for (Column &c : m_cols) {
        c.i32.clear();
        c.word.clear();
        c.bytes.clear();
        c.garbage = 0;
        resetText(c);
        c.any.clear();
        c.nulls.clear();
    }
    m_rows = 0;
}

void RowStore::release()
{
    for (Column &c : m_cols) {
        c.i32.release();
        c.word.release();
        c.bytes.release();
        c.garbage = 0;
        resetText(c);
        c.any = {};
        c.nulls.release();
    }
    m_rows = 0;
}

void RowStore::squeeze()
{
    for (Column &c : m_cols) {
        // Packing first lets the squeeze below work on live bytes only: with 100 bytes of which 40
        // are garbage, the buffer ends at 60.
        if (c.kind == Kind::Text && c.garbage > 0)
            compact(c);
        c.i32.squeeze();
        c.word.squeeze();
        c.bytes.squeeze();
        c.nulls.squeeze();
    }
}

// Tells whether the typed array can give `v` back unchanged. A null always fits, since its bit
// alone stands for it.
bool RowStore::fits(const Column &c, const Value &v)
{
    if (c.kind == Kind::Any || v.isNull())
        return true;
    if (v.type() != c.type)
        return false;
    switch (c.type) {
    case Type::Decimal:
        // A cell keeps only the units and takes its scale from the column: 150 units mean 1.50 at
        // scale 2 but 15.0 at scale 1.
        return v.decimalScale() == c.scale;
    case Type::SmallInt:
    case Type::Integer:
    case Type::Boolean: {
        const qint64 x = v.toInt64();
        return x >= std::numeric_limits<qint32>::min() && x <= std::numeric_limits<qint32>::max()
               && (c.type != Type::Boolean || x == 0 || x == 1);
    }
    case Type::Text: {
        const QString s = v.toString();
        // The length has 24 bits in the span, so 16777215 / 3 = 5592405 units is the longest text
        // that still fits after a turn to UTF-8. A null string would read back as an empty one, so
        // it is kept whole.
        return !s.isNull() && s.size() <= kMaxLen / 3; // three UTF-8 bytes at most per UTF-16 unit
    }
    default:
        return true;
    }
}

// Points the cell's span at room for `len` bytes and returns that room, which the caller must fill
// before the buffer grows again, as growing may move it. A cell at offset 100 with 10 bytes that
// gets 4 stays at 100 and adds 6 to the garbage; one that gets 12 moves to the end and adds 10.
char *RowStore::textSlot(Column &c, size_t at, size_t len)
{
    const quint64 span = quint64(c.word[at]);
    const size_t oldLen = size_t(span & quint64(kMaxLen));
    size_t off = size_t(span >> kLenBits);
    if (len <= oldLen) {
        // The span forgets the bytes cut off here, so a later, longer text can't grow back into
        // them.
        c.garbage += oldLen - len;
    } else {
        c.garbage += oldLen;
        off = c.bytes.size();
        c.bytes.extend(len);
    }
    c.word[at] = qint64(quint64(off) << kLenBits | quint64(len));
    return c.bytes.data() + off;
}

// Copies the live texts in row order into a new buffer. The lengths of all spans add up to the
// buffer's size less `garbage`, so the reserve is exact, provided every change of a span also
// updates that count.
void RowStore::compact(Column &c)
{
    PodArray<char> packed;
    packed.reserve(c.bytes.size() - c.garbage);
    for (size_t i = 0; i < c.word.size(); ++i) {
        const quint64 span = quint64(c.word[i]);
        const size_t len = size_t(span & quint64(kMaxLen));
        const size_t off = packed.size();
        // An empty text or a null has no bytes to copy, and the buffer may not even be allocated
        // then.
        if (len)
            std::memcpy(packed.extend(len), c.bytes.data() + size_t(span >> kLenBits), len);
        c.word[i] = qint64(quint64(off) << kLenBits | quint64(len));
    }
    c.bytes = std::move(packed);
    c.garbage = 0;
}

void RowStore::put(Column &c, size_t at, const Value &v)
{
    switch (c.type) {
    case Type::SmallInt:
    case Type::Integer:
    case Type::Boolean:
        c.i32[at] = qint32(v.toInt64());
        break;
    case Type::Date:
        c.i32[at] = qint32(v.julianDay());
        break;
    case Type::Time:
        c.i32[at] = v.msecsOfDay();
        break;
    case Type::BigInt:
        c.word[at] = v.toInt64();
        break;
    case Type::Decimal:
        // fits() has made sure that the value has the column's scale already.
        c.word[at] = v.toDecimal(c.scale).units;
        break;
    case Type::Double:
        // The bit pattern is kept, so a negative zero or a NaN is not altered by a conversion.
        c.word[at] = std::bit_cast<qint64>(v.toDouble());
        break;
    case Type::Timestamp:
        // The day fills the upper 32 bits and the milliseconds the lower. The cast to quint32
        // keeps a sign from spreading into the day, and the shift on unsigned values keeps a
        // negative day defined.
        c.word[at] = qint64(quint64(v.julianDay()) << 32 | quint32(v.msecsOfDay()));
        break;
    case Type::Text: {
        const QString s = v.toString();
        const char16_t *u = reinterpret_cast<const char16_t *>(s.utf16());
        const size_t n = size_t(s.size());
        // ASCII bytes are the same in all three text forms, so such a text is stored without
        // looking at the column's form and never changes it.
        size_t plain = 0;
        while (plain < n && u[plain] < 0x80)
            ++plain;
        if (plain == n) {
            char *dst = textSlot(c, at, n);
            for (size_t i = 0; i < n; ++i)
                dst[i] = char(u[i]);
        } else {
            putUnits(c, at, u, n);
        }
        break;
    }
    // Columns of these types are Kind::Any from the start, and setCell() stores their values
    // before it would come here.
    case Type::Null:
    case Type::Blob:
        break;
    }
}

// The form follows from `kind`, `type`, `ascii` and `utf8`. `ascii` wins over `utf8`, so it must
// be false before a column counts as UTF-8.
RowStore::Rep RowStore::repOf(const Column &c)
{
    switch (c.kind) {
    case Kind::Any: return Rep::Any;
    case Kind::Text: return c.ascii ? Rep::Ascii : (c.utf8 ? Rep::Utf8 : Rep::Narrow);
    case Kind::Int32:
    case Kind::Word:
        break;
    }
    switch (c.type) {
    case Type::SmallInt: return Rep::SmallInt;
    case Type::Integer: return Rep::Integer;
    case Type::Boolean: return Rep::Boolean;
    case Type::Date: return Rep::Date;
    case Type::Time: return Rep::Time;
    case Type::BigInt: return Rep::BigInt;
    case Type::Decimal: return Rep::Decimal;
    case Type::Double: return Rep::Double;
    case Type::Timestamp: return Rep::Timestamp;
    default: return Rep::Any;
    }
}

namespace {

// Widens `n` ASCII bytes.
void widen(char16_t *dst, const char *src, qsizetype n)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    // Interleaving with zero bytes makes 16-bit units: 0x41 becomes 0x0041. A text of 29 bytes
    // takes one step of 16, one of 8 and 5 single bytes.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), _mm_unpacklo_epi8(b, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i + 8), _mm_unpackhi_epi8(b, zero));
    }
    if (i + 8 <= n) {
        // This load reads just 8 bytes, so it stays within the text.
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), _mm_unpacklo_epi8(b, zero));
        i += 8;
    }
#endif
    for (; i < n; ++i)
        dst[i] = char16_t(uchar(src[i]));
}

bool plainAscii(QByteArrayView t)
{
    const char *p = t.data();
    const qsizetype n = t.size();
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 w;
        // memcpy because the text may start at any address. The mask tests the top bit of all 8
        // bytes at once, whatever the byte order.
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ull)
            return false;
    }
    for (; i < n; ++i)
        if (uchar(p[i]) >= 0x80)
            return false;
    return true;
}

// UTF-8 to UTF-16 the way QString::fromUtf8 reads it; the units written (at most n), or -1 where
// it would do more (a malformed sequence, a byte order mark at the start).
qsizetype fromUtf8(char16_t *dst, const char *src, qsizetype n)
{
    const uchar *p = reinterpret_cast<const uchar *>(src);
    const uchar *end = p + n;
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return -1;
    char16_t *out = dst;
    auto cont = [](uchar b) { return (b & 0xC0) == 0x80; };
    while (p < end) {
        // A two-byte lead starts at 0xC2, as 0xC0 and 0xC1 could only encode ASCII a second time.
        // 0xC3 0xA9 gives 3 << 6 | 0x29 = 0xE9.
        const uchar b = *p;
        if (b < 0x80) {
            *out++ = b;
            ++p;
        } else if (b >= 0xC2 && b < 0xE0 && end - p >= 2 && cont(p[1])) {
            *out++ = char16_t((b & 0x1F) << 6 | (p[1] & 0x3F));
            p += 2;
        } else if ((b & 0xF0) == 0xE0 && end - p >= 3 && cont(p[1]) && cont(p[2])) {
            const char32_t u = char32_t(b & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
            // Refuses values that a shorter sequence should have encoded, and surrogates, which
            // UTF-8 may not carry.
            if (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF))
                return -1;
            *out++ = char16_t(u);
            p += 3;
        } else if ((b & 0xF8) == 0xF0 && end - p >= 4 && cont(p[1]) && cont(p[2]) && cont(p[3])) {
            const char32_t u = char32_t(b & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12
                               | char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
            // Above the first plane a character takes two units, and 0xD7C0 is 0xD800 less 0x10000
            // >> 10. U+1F600 gives 0xD7C0 + 0x7D = 0xD83D and 0xDC00 | 0x200 = 0xDE00. Four bytes
            // for two units keep the output within `n`.
            if (u < 0x10000 || u > 0x10FFFF)
                return -1;
            *out++ = char16_t(0xD7C0 + (u >> 10));
            *out++ = char16_t(0xDC00 | (u & 0x3FF));
            p += 4;
        } else {
            return -1;
        }
    }
    return out - dst;
}

} // namespace

QString RowStore::decode(const Column &c, const char *p, qsizetype len)
{
    // Ascii and Narrow: a unit per byte; Utf8: at most a unit per byte.
    auto fill = [&](char16_t *dst) -> qsizetype {
        switch (c.rep) {
        case Rep::Ascii:
            widen(dst, p, len);
            return len;
        case Rep::Narrow: {
            const char16_t *w = c.wide.get();
            for (qsizetype i = 0; i < len; ++i)
                dst[i] = w[uchar(p[i])];
            return len;
        }
        default:
            return fromUtf8(dst, p, len);
        }
    };
    if (len <= kSpareLen) {
        for (int k = 0; k < kSpares; ++k) {
            QString &s = c.spare[(c.nextSpare + k) % kSpares];
            // Only a string nobody else holds is written over; one much larger than the text is
            // not handed out again, so a reader that keeps it keeps little more than the text.
            if (!s.isDetached() || s.capacity() > 2 * len + 32)
                continue;
            // Sized for the most units the bytes can give; UTF-8 may yield fewer, and the string
            // is cut to them below.
            s.resize(len);
            const qsizetype n = fill(reinterpret_cast<char16_t *>(s.data()));
            // Malformed UTF-8 is left to QString::fromUtf8 further down; what was written so far
            // sits in a string nobody holds.
            if (n < 0)
                break;
            if (n != len)
                s.resize(n);
            // The next search starts behind the string just returned, so a reader that still holds
            // it while reading the next text finds the other one first.
            c.nextSpare = quint8((c.nextSpare + k + 1) % kSpares);
            return s;
        }
    }
    QString s;
    if (c.rep == Rep::Utf8) {
        s = QString::fromUtf8(p, len);
    } else {
        s = QString(len, Qt::Uninitialized);
        fill(reinterpret_cast<char16_t *>(s.data()));
    }
    if (len <= kSpareLen) {
        // The spare shares its data with the string returned and can be written over once the
        // reader has let go of it.
        c.spare[c.nextSpare] = s;
        c.nextSpare = quint8((c.nextSpare + 1) % kSpares);
    }
    return s;
}

Value RowStore::text(const Column &c, size_t at)
{
    const quint64 span = quint64(c.word[at]);
    const qsizetype len = qsizetype(span & quint64(kMaxLen));
    // cell() has answered the nulls already, so a length of 0 means an empty text, which must not
    // come back as null.
    if (len == 0)
        return Value(QStringLiteral(""));
    return Value(decode(c, c.bytes.data() + size_t(span >> kLenBits), len));
}

Value RowStore::whole(const Column &c, size_t at) { return c.any[at]; }

// Only for a column whose cells are gone: bytes written under the old table or as UTF-8 would be
// misread afterwards.
void RowStore::resetText(Column &c)
{
    c.utf8 = false;
    c.wide.reset();
    c.narrowOf.reset();
    c.narrowLow.reset();
    c.wideCount = 0;
    for (QString &t : c.spare)
        t = QString();
    setAscii(c, true);
}

// Looks the unit up by open addressing and gives it the next free byte when it is new. Entries are
// never removed one by one, so the first empty slot proves that the unit is not in the table. 0xE9
// hashes to slot 0; as the first unit met it gets byte 0x80 and the entry 0xE980.
int RowStore::addNarrow(Column &c, char16_t u)
{
    if (!c.wide) {
        c.wide.reset(new char16_t[256]);
        for (int i = 0; i < 256; ++i)
            c.wide[size_t(i)] = char16_t(i < 0x80 ? i : 0xFFFD);
        // Both arrays must start zeroed, as 0 marks a free slot and a unit without a byte.
        c.narrowOf.reset(new quint32[256]());
        c.narrowLow.reset(new uchar[0x800]());
    }
    // 256 slots for at most 128 units: a probe ends within a few steps.
    for (size_t h = (u * 40503u) >> 8 & 255;; h = (h + 1) & 255) {
        const quint32 e = c.narrowOf[h];
        if (e == 0) {
            // Tested only for a new unit, so a full table still finds the 128 it holds. Nothing is
            // added on failure.
            if (c.wideCount == 128)
                return -1;
            const int b = 0x80 + c.wideCount++;
            c.wide[size_t(b)] = u;
            c.narrowOf[h] = quint32(u) << 8 | quint32(b);
            if (u < 0x800)
                c.narrowLow[u] = uchar(b);
            return b;
        }
        if (e >> 8 == u)
            return int(e & 0xFF);
    }
}

void RowStore::putUnits(Column &c, size_t at, const char16_t *u, size_t n)
{
    // Must come before any byte above 0x7F is stored, since the Ascii form would widen such a byte
    // as it is instead of looking it up.
    if (c.ascii)
        setAscii(c, false);
    if (!c.utf8) {
        // The bytes are gathered aside, so the cell is still whole if the table fills up halfway
        // through the text and every cell has to be decoded again.
        QVarLengthArray<char, 256> b(static_cast<qsizetype>(n));
        size_t i = 0;
        for (; i < n; ++i) {
            const int x = u[i] < 0x80 ? int(u[i]) : narrowByte(c, u[i]);
            if (x < 0)
                break;
            b[qsizetype(i)] = char(x);
        }
        if (i == n) {
            if (n)
                std::memcpy(textSlot(c, at, n), b.data(), n);
            return;
        }
        toUtf8(c);
    }
    const QByteArray b = QStringView(u, qsizetype(n)).toUtf8();
    std::memcpy(textSlot(c, at, size_t(b.size())), b.constData(), size_t(b.size()));
}

// Decodes each cell in its old form and encodes it again into a new buffer. `utf8` and `rep`
// change only after the loop, because decode() relies on them and on `wide` until the last cell is
// read.
void RowStore::toUtf8(Column &c)
{
    PodArray<char> packed;
    // A guess, the live bytes and a quarter of the buffer on top: a letter from the table takes
    // two or three bytes instead of one. extend() grows further if needed.
    packed.reserve(c.bytes.size() - c.garbage + c.bytes.size() / 4);
    for (size_t i = 0; i < c.word.size(); ++i) {
        const quint64 span = quint64(c.word[i]);
        const size_t len = size_t(span & quint64(kMaxLen));
        const size_t off = packed.size();
        if (len) {
            const QByteArray b = decode(c, c.bytes.data() + size_t(span >> kLenBits), qsizetype(len)).toUtf8();
            std::memcpy(packed.extend(size_t(b.size())), b.constData(), size_t(b.size()));
            c.word[i] = qint64(quint64(off) << kLenBits | quint64(b.size()));
        } else {
            c.word[i] = qint64(quint64(off) << kLenBits);
        }
    }
    c.bytes = std::move(packed);
    c.garbage = 0;
    c.utf8 = true;
    c.wide.reset();
    c.narrowOf.reset();
    c.narrowLow.reset();
    c.wideCount = 0;
    for (QString &t : c.spare)
        t = QString();
    // Gives Utf8 only because putUnits() has set `ascii` to false before calling.
    c.rep = repOf(c);
}

void RowStore::setAscii(Column &c, bool ascii)
{
    c.ascii = ascii;
    c.rep = repOf(c);
}

// The way out for a value the typed array can't hold; the column stays like this until reset().
void RowStore::toAny(Column &c)
{
    // `nulls` has one bit per cell in every kind, so its size is the number of cells.
    std::vector<Value> any(c.nulls.size());
    // cell() reads through the old `rep` and the old arrays, so they are released only after this
    // loop.
    for (size_t i = 0; i < any.size(); ++i)
        any[i] = cell(c, i);
    c.any = std::move(any);
    c.i32.release();
    c.word.release();
    c.bytes.release();
    c.garbage = 0;
    c.wide.reset();
    c.narrowOf.reset();
    c.narrowLow.reset();
    c.kind = Kind::Any;
    c.rep = Rep::Any;
}

void RowStore::setCell(Column &c, size_t at, const Value &v)
{
    // First of all, because toAny() changes the kind that the switch below goes by.
    if (!fits(c, v))
        toAny(c);
    const bool null = v.isNull();
    c.nulls.set(at, null);
    switch (c.kind) {
    case Kind::Any:
        c.any[at] = v;
        return;
    case Kind::Text:
        // Numbers may stay behind a null, as readers test the bit first, but a text's bytes must
        // be counted as garbage or compact() would carry them along.
        if (null) {
            // No text kept behind a null.
            c.garbage += size_t(quint64(c.word[at]) & quint64(kMaxLen));
            c.word[at] = 0;
        }
        break;
    case Kind::Int32:
    case Kind::Word:
        break;
    }
    // Writing a null never packs the buffer; the bytes it gives up wait for a later text or for
    // squeeze().
    if (!null) {
        put(c, at, v);
        // Texts replaced in the middle leave their old bytes behind; once they outweigh the live
        // ones the buffer is packed again.
        if (c.kind == Kind::Text && c.garbage > (size_t(1) << 16) && c.garbage > c.bytes.size() / 2)
            compact(c);
    }
}

// Opens a gap at `pos`, from 0 to the row count, and leaves the cell null until it is written.
void RowStore::grow(Column &c, size_t pos)
{
    switch (c.kind) {
    case Kind::Int32: c.i32.insert(pos, 0); break;
    case Kind::Word:
    case Kind::Text: c.word.insert(pos, 0); break;
    case Kind::Any: c.any.insert(c.any.begin() + ptrdiff_t(pos), Value()); break;
    }
    c.nulls.insert(pos, true);
}

void RowStore::set(int row, int col, const Value &v) { setCell(m_cols[size_t(col)], size_t(row), v); }

void RowStore::readRow(int row, std::vector<Value> &out) const
{
    out.resize(m_cols.size());
    for (size_t i = 0; i < m_cols.size(); ++i)
        out[i] = cell(m_cols[i], size_t(row));
}

void RowStore::writeRow(int row, const Value *values)
{
    for (size_t i = 0; i < m_cols.size(); ++i)
        setCell(m_cols[i], size_t(row), values[i]);
}

void RowStore::appendRow(const Value *values, int n) { appendRow(values, nullptr, n); }

void RowStore::appendRow(const Value *values, const QByteArrayView *texts, int n)
{
    const size_t at = size_t(m_rows);
    for (size_t i = 0; i < m_cols.size(); ++i) {
        Column &c = m_cols[i];
        // The common case first: a fetched cell of the column's own type goes straight in.
        switch (c.kind) {
        case Kind::Int32: c.i32.push_back(0); break;
        case Kind::Word:
        case Kind::Text: c.word.push_back(0); break;
        case Kind::Any: c.any.emplace_back(); break;
        }
        // The pointer decides, not the length: an empty text with a pointer is an empty cell,
        // while one without falls back to the Value.
        const bool text = int(i) < n && texts && texts[i].data();
        const bool value = !text && int(i) < n && !values[i].isNull();
        // The bit is added before the cell is written, because toAny() takes the number of cells
        // from `nulls` and must count this one.
        c.nulls.push_back(!text && !value);
        if (text) {
            const QByteArrayView t = texts[i];
            // ASCII bytes suit every form, and a UTF-8 column takes any bytes as they are, leaving
            // malformed ones to decode(). An empty text needs nothing more, as its new span of 0
            // already says so.
            if (t.size() && !c.utf8 && !plainAscii(t)) {
                // Beyond ASCII: the units into the column's table (decoded the way QString does).
                QVarLengthArray<char16_t, 256> u(t.size());
                qsizetype k = fromUtf8(u.data(), t.data(), t.size());
                if (k < 0) {
                    const QString s = QString::fromUtf8(t);
                    // The replacement text can have another length than the bytes, so the buffer
                    // is sized again.
                    u.resize(s.size());
                    std::memcpy(u.data(), s.utf16(), size_t(s.size()) * 2);
                    k = s.size();
                }
                putUnits(c, at, u.data(), size_t(k));
            } else if (t.size()) {
                std::memcpy(textSlot(c, at, size_t(t.size())), t.data(), size_t(t.size()));
            }
        } else if (value) {
            setCell(c, at, values[i]);
        }
    }
    ++m_rows;
}

void RowStore::insertRow(int pos, const Value *values)
{
    // Every column gets its gap before writeRow() runs, which then sets the cells as for an
    // existing row. `values` must hold one for each column.
    for (Column &c : m_cols)
        grow(c, size_t(pos));
    ++m_rows;
    writeRow(pos, values);
}

void RowStore::eraseRow(int pos)
{
    const size_t p = size_t(pos);
    for (Column &c : m_cols) {
        switch (c.kind) {
        case Kind::Int32: c.i32.erase(p); break;
        // The text's bytes stay in the buffer and count as garbage; only the span goes, in the
        // case below.
        case Kind::Text: c.garbage += size_t(quint64(c.word[p]) & quint64(kMaxLen)); [[fallthrough]];
        case Kind::Word: c.word.erase(p); break;
        case Kind::Any: c.any.erase(c.any.begin() + ptrdiff_t(p)); break;
        }
        c.nulls.erase(p);
    }
    --m_rows;
}

} // namespace dataset
