// Creates a database as whatever user runs it and reads from it; prints the lock directory used.
#include "dbaccess/dbaccess.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: lockprobe DATABASE\n");
        return 2;
    }
    try {
        dbaccess::ConnectionConfig c;
        c.database = QString::fromLocal8Bit(argv[1]);
        c.userName = "SYSDBA";
        dbaccess::Connection con;
        con.createDatabase(c);
        dbaccess::Query q(con, "select 1 from RDB$DATABASE");
        q.open();
        if (!q.next())
            return 1;
        std::printf("ok %s\n", qgetenv("FIREBIRD_LOCK").constData());
        return 0;
    } catch (const dbaccess::DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
}
