#pragma once
// The rows of a DataSet, column by column: each column keeps its cells in one typed vector (32-bit
// integers, 64-bit words, or texts) and its nulls in a bit vector, so a million rows of a few plain
// columns take about what the bare values take. A column whose cells do not fit its type (a lookup
// field of another type, a decimal of another scale, a blob) keeps whole Values instead.

#include "dbaccess/dbaccess.h"

#include <QString>

#include <vector>

namespace dataset {

class RowStore
{
public:
    // Drops every row and sets the columns up for the field types (scale: decimals of Decimal).
    void reset(const std::vector<dbaccess::Type> &types, const std::vector<int> &scales);
    void clear();          // rows go, columns stay
    void release();        // rows and their memory go, columns stay

    int rowCount() const { return m_rows; }
    int columnCount() const { return int(m_cols.size()); }

    dbaccess::Value get(int row, int col) const;
    bool isNull(int row, int col) const { return m_cols[size_t(col)].nulls[size_t(row)]; }
    void set(int row, int col, const dbaccess::Value &v);

    // A whole row to or from `columnCount()` values.
    void readRow(int row, std::vector<dbaccess::Value> &out) const;
    void writeRow(int row, const dbaccess::Value *values);
    // The first `n` cells from `values`, the rest null.
    void appendRow(const dbaccess::Value *values, int n);
    void insertRow(int pos, const dbaccess::Value *values);
    void eraseRow(int pos);

private:
    enum class Kind : quint8 {
        Int32,  // SmallInt, Integer, Boolean; Date as its day, Time as its milliseconds
        Word,   // BigInt, Decimal units, Double bits, Timestamp as day << 32 | milliseconds
        Text,
        Any     // whole Values
    };
    struct Column
    {
        Kind kind = Kind::Any;
        dbaccess::Type type = dbaccess::Type::Null;
        int scale = 0;
        std::vector<qint32> i32;
        std::vector<qint64> word;
        std::vector<QString> text;
        std::vector<dbaccess::Value> any;
        std::vector<bool> nulls;
    };

    static bool fits(const Column &c, const dbaccess::Value &v);
    static void put(Column &c, size_t at, const dbaccess::Value &v); // v fits and is not null
    static dbaccess::Value cell(const Column &c, size_t at);
    void toAny(Column &c);
    void setCell(Column &c, size_t at, const dbaccess::Value &v);
    void grow(Column &c, size_t pos);  // one null cell inserted at pos

    std::vector<Column> m_cols;
    int m_rows = 0;
};

} // namespace dataset
