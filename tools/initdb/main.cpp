// vesk-initdb: create a plant database from the schema, or check an existing one.

#include "initdb.h"

#include "dbaccess/dbaccess.h"

#include <QCoreApplication>
#include <QTextStream>

static const char *usage =
    "Usage: vesk-initdb [--demo] PATH      create a new database (with the demo data)\n"
    "       vesk-initdb --check PATH       list what an existing database lacks or defines otherwise\n";

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    bool demo = false;
    bool check = false;
    QString path;
    const QStringList args = app.arguments().mid(1);
    for (const QString &a : args) {
        if (a == "--help" || a == "-h") {
            out << usage;
            return 0;
        } else if (a == "--demo") {
            demo = true;
        } else if (a == "--check") {
            check = true;
        } else if (a.startsWith('-')) {
            err << "vesk-initdb: unknown option " << a << "\n" << usage;
            return 2;
        } else if (path.isEmpty()) {
            path = a;
        } else {
            err << "vesk-initdb: only one database path may be given\n" << usage;
            return 2;
        }
    }
    if (path.isEmpty()) {
        err << "vesk-initdb: no database path given\n" << usage;
        return 2;
    }
    if (demo && check) {
        err << "vesk-initdb: --demo and --check cannot be combined\n" << usage;
        return 2;
    }

    try {
        if (check) {
            const QStringList problems = initdb::checkDatabase(path);
            for (const QString &m : problems)
                out << m << "\n";
            out.flush();
            if (!problems.isEmpty()) {
                err << "vesk-initdb: " << problems.size() << " missing or different object(s) in " << path
                    << "\n";
                return 1;
            }
            return 0;
        }
        QString pwd;
        initdb::createDatabase(path, demo, &pwd);
        if (demo)
            out << "Lozinka administratora (admin): " << pwd << "\n";
        return 0;
    } catch (const dbaccess::DbError &e) {
        err << "vesk-initdb: " << e.text() << "\n";
        return 1;
    } catch (const std::exception &e) {
        err << "vesk-initdb: " << e.what() << "\n";
        return 1;
    }
}
