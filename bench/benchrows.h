#pragma once
// The benchmarks' list: BENCH_ROWS (integer, varchar(20), double, timestamp), `rows` rows, made on
// the server side in one statement.
#include "dbaccess/dbaccess.h"

#include <QString>

namespace bench {

inline void createBenchRows(dbaccess::Connection &con, int rows)
{
    con.execute("create table BENCH_ROWS (ID integer not null primary key, NAZIV varchar(20), "
                "VREDNOST double precision, VREME timestamp)");
    con.execute(QStringLiteral(
        "execute block as declare i integer = 0; begin "
        "while (i < %1) do begin "
        "insert into BENCH_ROWS values (:i, 'naziv ' || :i, :i * 1.5, "
        "dateadd(:i second to timestamp '2024-01-01 00:00:00')); i = i + 1; end end").arg(rows));
}

} // namespace bench
