/*
 * Stores rows column by column, packing each column into a vector of 32-bit numbers, 64-bit words
 * or strings according to its type, beside a vector of null flags. Writes go through setCell,
 * which checks fits and, for a value the packed form cannot return unchanged, first converts the
 * whole column to plain Values with toAny. Reads go through cell, which rebuilds a Value from the
 * packed form. reset must set up the columns before rows are added, and between calls the vector
 * in use and nulls hold one entry per row.
 */
#include "rowstore.h"

#include <bit>
#include <limits>

namespace dataset {

using dbaccess::Decimal;
using dbaccess::Type;
using dbaccess::Value;

void RowStore::reset(const std::vector<Type> &types, const std::vector<int> &scales)
{
    m_cols.clear();
    m_cols.resize(types.size());
    for (size_t i = 0; i < types.size(); ++i) {
        Column &c = m_cols[i];
        c.type = types[i];
        // scales may be shorter than types; a missing scale counts as 0.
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
            // These types have no packed form and start out as plain Values.
            c.kind = Kind::Any;
            break;
        }
    }
    m_rows = 0;
}

// Keeps the columns and their kinds, so a column that toAny converted stays that way; only reset
// returns it to packed storage.
void RowStore::clear()
{
    for (Column &c : m_cols) {
        c.i32.clear();
        c.word.clear();
        c.text.clear();
        c.any.clear();
        c.nulls.clear();
    }
    m_rows = 0;
}

void RowStore::release()
{
    for (Column &c : m_cols) {
        c.i32 = {};
        c.word = {};
        c.text = {};
        c.any = {};
        c.nulls = {};
    }
    m_rows = 0;
}

// Tells whether the packed form gives back exactly this value. Types must be equal, not just
// compatible: an Integer put into a BigInt column would be read back as BigInt, so it does not
// fit.
bool RowStore::fits(const Column &c, const Value &v)
{
    if (c.kind == Kind::Any || v.isNull())
        return true;
    if (v.type() != c.type)
        return false;
    switch (c.type) {
    case Type::Decimal:
        // Only the units are stored and the scale is the column's, so 1.5 with scale 1 does not
        // fit a column of scale 2.
        return v.decimalScale() == c.scale;
    case Type::SmallInt:
    case Type::Integer:
    case Type::Boolean: {
        const qint64 x = v.toInt64();
        return x >= std::numeric_limits<qint32>::min() && x <= std::numeric_limits<qint32>::max()
               && (c.type != Type::Boolean || x == 0 || x == 1);
    }
    case Type::Text:
        // A text value holding a null QString is kept as a Value instead, so it is not rebuilt
        // from packed text.
        return !v.toString().isNull();
    default:
        return true;
    }
}

// Expects a non-null value that fits has accepted; the narrowing casts rely on that check.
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
        c.word[at] = v.toDecimal(c.scale).units;
        break;
    case Type::Double:
        // Keeps the exact bits of the double in the integer word, so nothing is rounded.
        c.word[at] = std::bit_cast<qint64>(v.toDouble());
        break;
    case Type::Timestamp:
        // The day goes into the upper 32 bits and the milliseconds into the lower: day 2 and 5 ms
        // give 2 * 4294967296 + 5 = 8589934597. cell splits the word the same way.
        c.word[at] = qint64(quint64(v.julianDay()) << 32 | quint32(v.msecsOfDay()));
        break;
    case Type::Text:
        c.text[at] = v.toString();
        break;
    case Type::Null:
    case Type::Blob:
        break;
    }
}

Value RowStore::cell(const Column &c, size_t at)
{
    // Must come first, because the slot behind a null flag may hold a placeholder or an old
    // number.
    if (c.nulls[at])
        return Value();
    // kind decides before type does: after toAny the column keeps its declared type but its packed
    // vectors are empty.
    switch (c.kind) {
    case Kind::Any:
        return c.any[at];
    case Kind::Text:
        return Value(c.text[at]);
    case Kind::Int32:
    case Kind::Word:
        break;
    }
    switch (c.type) {
    case Type::SmallInt: return Value::smallInt(c.i32[at]);
    case Type::Integer: return Value(int(c.i32[at]));
    case Type::Boolean: return Value(c.i32[at] != 0);
    case Type::Date: return Value::date(c.i32[at]);
    case Type::Time: return Value::time(c.i32[at]);
    case Type::BigInt: return Value(qint64(c.word[at]));
    case Type::Decimal: return Value(Decimal{c.word[at], c.scale});
    case Type::Double: return Value(std::bit_cast<double>(c.word[at]));
    case Type::Timestamp:
        return Value::timestamp(qint32(c.word[at] >> 32), int(quint32(quint64(c.word[at]))));
    default: return Value();
    }
}

void RowStore::toAny(Column &c)
{
    // Sized by nulls and not by m_rows, because appendRow may get here before it has counted the
    // new row.
    std::vector<Value> any(c.nulls.size());
    // All cells must be read before the packed vectors are emptied and kind changes, since cell
    // depends on both.
    for (size_t i = 0; i < any.size(); ++i)
        any[i] = cell(c, i);
    c.any = std::move(any);
    c.i32 = {};
    c.word = {};
    c.text = {};
    c.kind = Kind::Any;
}

void RowStore::setCell(Column &c, size_t at, const Value &v)
{
    // Has to run before the null flag is changed: toAny still reads this slot, and a fresh one
    // must look null to it.
    if (!fits(c, v))
        toAny(c);
    const bool null = v.isNull();
    c.nulls[at] = null;
    switch (c.kind) {
    case Kind::Any:
        c.any[at] = v;
        return;
    case Kind::Text:
        if (null)
            c.text[at] = QString(); // no text kept behind a null
        break;
    case Kind::Int32:
    case Kind::Word:
        break;
    }
    if (!null)
        put(c, at, v);
}

void RowStore::grow(Column &c, size_t pos)
{
    switch (c.kind) {
    case Kind::Int32: c.i32.insert(c.i32.begin() + ptrdiff_t(pos), 0); break;
    case Kind::Word: c.word.insert(c.word.begin() + ptrdiff_t(pos), 0); break;
    case Kind::Text: c.text.insert(c.text.begin() + ptrdiff_t(pos), QString()); break;
    case Kind::Any: c.any.insert(c.any.begin() + ptrdiff_t(pos), Value()); break;
    }
    // The new slot starts as null, so a conversion during the following writeRow does not read its
    // placeholder.
    c.nulls.insert(c.nulls.begin() + ptrdiff_t(pos), true);
}

Value RowStore::get(int row, int col) const { return cell(m_cols[size_t(col)], size_t(row)); }

void RowStore::set(int row, int col, const Value &v) { setCell(m_cols[size_t(col)], size_t(row), v); }

void RowStore::readRow(int row, std::vector<Value> &out) const
{
    out.resize(m_cols.size());
    for (size_t i = 0; i < m_cols.size(); ++i)
        out[i] = cell(m_cols[i], size_t(row));
}

// values must hold one entry for each column; unlike appendRow there is no count to check against.
void RowStore::writeRow(int row, const Value *values)
{
    for (size_t i = 0; i < m_cols.size(); ++i)
        setCell(m_cols[i], size_t(row), values[i]);
}

void RowStore::appendRow(const Value *values, int n)
{
    const size_t at = size_t(m_rows);
    for (size_t i = 0; i < m_cols.size(); ++i) {
        Column &c = m_cols[i];
        // The common case first: a fetched cell of the column's own type goes straight in.
        switch (c.kind) {
        case Kind::Int32: c.i32.push_back(0); break;
        case Kind::Word: c.word.push_back(0); break;
        case Kind::Text: c.text.emplace_back(); break;
        case Kind::Any: c.any.emplace_back(); break;
        }
        // Needed before setCell, which writes nulls[at] and may convert the column. Columns beyond
        // n simply stay null.
        c.nulls.push_back(true);
        if (int(i) < n && !values[i].isNull())
            setCell(c, at, values[i]);
    }
    ++m_rows;
}

// pos runs from 0 to the row count, where the latter appends. Each column gets its slot before any
// value is written.
void RowStore::insertRow(int pos, const Value *values)
{
    for (Column &c : m_cols)
        grow(c, size_t(pos));
    ++m_rows;
    writeRow(pos, values);
}

// pos must be an existing row. A column converted by toAny is not packed again, even if the value
// that caused it goes.
void RowStore::eraseRow(int pos)
{
    const ptrdiff_t p = pos;
    for (Column &c : m_cols) {
        switch (c.kind) {
        case Kind::Int32: c.i32.erase(c.i32.begin() + p); break;
        case Kind::Word: c.word.erase(c.word.begin() + p); break;
        case Kind::Text: c.text.erase(c.text.begin() + p); break;
        case Kind::Any: c.any.erase(c.any.begin() + p); break;
        }
        c.nulls.erase(c.nulls.begin() + p);
    }
    --m_rows;
}

} // namespace dataset
