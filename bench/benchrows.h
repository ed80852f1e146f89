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

// The export benchmarks' wide list: B_WIDE, fifteen columns of text, exact and floating numbers,
// integers, dates and timestamps.
inline void createWideRows(dbaccess::Connection &con, int rows)
{
    con.execute("create table B_WIDE (ID integer not null primary key, T1 varchar(20), T2 varchar(20), "
                "T3 varchar(20), T4 varchar(20), N1 numeric(15,2), N2 numeric(15,2), N3 numeric(15,3), "
                "N4 double precision, I1 integer, I2 integer, D1 date, D2 date, S1 timestamp, S2 timestamp)");
    con.execute(QStringLiteral("execute block as declare i integer = 0; begin "
                               "while (i < %1) do begin "
                               "insert into B_WIDE values (:i, 'bala ' || :i, 'klasa ' || mod(:i, 40), "
                               "'Kooperant ' || mod(:i, 977), 'poreklo', :i * 1.25, mod(:i, 1000) * 0.01, "
                               ":i * 0.001, :i / 7.0, mod(:i, 17), :i * 3, "
                               "dateadd(mod(:i, 3000) day to date '2020-01-01'), date '2024-05-06', "
                               "dateadd(:i second to timestamp '2024-01-01 00:00:00'), "
                               "timestamp '2024-06-01 08:00:00'); i = i + 1; end end")
                    .arg(rows));
}

} // namespace bench
