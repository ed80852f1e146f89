// vesk-initdb: create a plant database from the schema, check an existing one, bring an older one up
// to what Vesk needs, or grant a workstation account what it needs.

#include "initdb.h"

#include "dbaccess/dbaccess.h"

#include <QFileInfo>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

// Printed whole to standard output for --help and, after the message, to standard error by bad().
// The adjacent literals join into one string, so each line needs its own \n. The option names here
// are matched by hand in main()'s argument loop; a new option has to be added in both places.
static const char *usage =
    "Usage: vesk-initdb [--demo] [LOGIN] PATH      create a new database (with the demo data)\n"
    "       vesk-initdb --check [LOGIN] PATH       list what an existing database lacks or defines\n"
    "                                              otherwise\n"
    "       vesk-initdb --upgrade [LOGIN] PATH     add the indexes, the screens' rights rows and the\n"
    "                                              history of changes an older database lacks (the\n"
    "                                              administrator's login)\n"
    "       vesk-initdb --grant USER_OR_ROLE [LOGIN] PATH\n"
    "                                              grant a workstation account the rights Vesk needs\n"
    "LOGIN: --connection NAME     the user, password, role, ConnectTimeout, ServerCharSet and WireCrypt\n"
    "                             of that named connection (PATH may then be left out: the connection's\n"
    "                             database)\n"
    "       --user NAME  --role NAME  --password-file FILE (- reads standard input)\n"
    "       ISC_USER and ISC_PASSWORD are used when set. Without a login: SYSDBA without a password,\n"
    "       which only a local file accepts.\n";

namespace {

// Returns the exit status, so a caller in main() can report and leave with one `return bad(...)`.
// Status 2 means the command line or the login data could not be used and no database work was
// begun; 1 is kept for failed work or a --check that found something.
int bad(QTextStream &err, const QString &text)
{
    err << "vesk-initdb: " << text << "\n" << usage;
    return 2;
}

// The first line of a file, or of standard input for "-".
bool readPassword(const QString &file, QString *password)
{
    // `password` is written only once the file is open, so a failed open leaves the caller's value
    // alone. An empty file counts as success and gives an empty password. Line ends are taken off,
    // blanks are kept as part of the password.
    QFile f;
    if (file != "-")
        f.setFileName(file);
    // For "-" the QFile has no name and wraps the already open stdin handle, which it does not
    // close when it goes out of scope.
    const bool ok = file == "-" ? f.open(stdin, QIODevice::ReadOnly) : f.open(QIODevice::ReadOnly);
    if (!ok)
        return false;
    *password = QString::fromUtf8(f.readLine()).remove('\n').remove('\r');
    return true;
}

} // namespace

// Works in fixed stages: read the arguments, refuse conflicting modes, build the login, settle the
// path, then run one operation. The stages before the try block at the end leave with 2 on error,
// the operations with 1.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    bool demo = false;
    bool check = false;
    bool upgrade = false;
    QString grantee;
    bool grant = false;
    QString path;
    QString connection;
    QString user;
    QString role;
    QString passwordFile;
    bool userGiven = false;
    bool roleGiven = false;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Takes the next argument as the value of the current option and moves `i` past it, so the
        // loop does not see it again. False when nothing follows. The word is taken as it stands,
        // even with a leading dash, which is what lets `--password-file -` through.
        auto value = [&](QString *target) {
            if (i + 1 >= args.size())
                return false;
            *target = args[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            out << usage;
            return 0;
        } else if (a == "--demo") {
            demo = true;
        } else if (a == "--check") {
            check = true;
        } else if (a == "--upgrade") {
            upgrade = true;
        } else if (a == "--grant") {
            grant = true;
            if (!value(&grantee) || grantee.isEmpty())
                return bad(err, "--grant needs a user or role name");
        } else if (a == "--connection") {
            if (!value(&connection) || connection.isEmpty())
                return bad(err, "--connection needs a connection name");
        } else if (a == "--user") {
            if (!value(&user) || user.isEmpty())
                return bad(err, "--user needs a user name");
            userGiven = true;
        } else if (a == "--role") {
            // Unlike the other values, an empty role is accepted: `--role ""` drops the role a
            // named connection brings. That is why roleGiven is kept, since an empty `role` alone
            // would not tell the two cases apart.
            if (!value(&role))
                return bad(err, "--role needs a role name");
            roleGiven = true;
        } else if (a == "--password-file") {
            if (!value(&passwordFile) || passwordFile.isEmpty())
                return bad(err, "--password-file needs a file name (- for standard input)");
        } else if (a == "--password") {
            // Others see a process's arguments: the password comes from a file or the environment.
            return bad(err,
                "the password is not taken on the command line: use --password-file or ISC_PASSWORD");
        } else if (a.startsWith('-') && a != "-") {
            return bad(err, "unknown option " + a);
        } else if (path.isEmpty()) {
            path = a;
        } else {
            return bad(err, "only one database path may be given");
        }
    }
    // Each flag counts as 0 or 1, so --check with --demo gives 2 and is refused, while a repeated
    // --check still gives 1. With no flag set, the run creates a database without demo data.
    if (int(demo) + int(check) + int(grant) + int(upgrade) > 1)
        return bad(err, "--demo, --check, --upgrade and --grant cannot be combined");

    // The login: Firebird's own environment, then the named connection, then the options.
    initdb::Login login;
    login.user = qEnvironmentVariable("ISC_USER");
    login.password = qEnvironmentVariable("ISC_PASSWORD");
    if (!connection.isEmpty()) {
        try {
            const auto cfg = dbaccess::ConnectionConfig::load(connection);
            // These assignments replace the environment's values even when the connection's are
            // empty, so ISC_USER does not fill in for a connection without a user.
            login.user = cfg.userName;
            login.password = cfg.password;
            login.role = cfg.roleName;
            login.connectTimeout = cfg.connectTimeout;
            login.serverCharSet = cfg.serverCharSet;
            login.wireCrypt = cfg.wireCrypt;
            // What the file says wrong is said here too, with what is used instead.
            for (const QString &w : cfg.warnings)
                err << "vesk-initdb: " << w << "\n";
            err.flush();
            // A PATH on the command line wins over the connection's database, so the test for a
            // missing path has to wait until after this.
            if (path.isEmpty())
                path = cfg.database;
        } catch (const dbaccess::DbError &e) {
            err << "vesk-initdb: " << e.text() << "\n";
            return 2;
        }
    }
    // Only the name is replaced here. With ISC_PASSWORD set and `--user B`, B logs in with that
    // password unless --password-file gives another.
    if (userGiven)
        login.user = user;
    if (roleGiven)
        login.role = role;
    if (!passwordFile.isEmpty() && !readPassword(passwordFile, &login.password)) {
        err << "vesk-initdb: cannot read the password from " << passwordFile << "\n";
        return 2;
    }
    // A password file others may read is as exposed as a settings file holding the password.
    if (!passwordFile.isEmpty() && passwordFile != "-") {
        // Only a warning: the run goes on with the password just read.
        const QString exposed = dbaccess::ConnectionConfig::secretFileProblem(passwordFile);
        if (!exposed.isEmpty()) {
            err << "vesk-initdb: " << exposed << "\n";
            err.flush();
        }
    }
    if (path.isEmpty())
        return bad(err, "no database path given");

    try {
        if (check) {
            QStringList problems = initdb::checkDatabase(path, login);
            // A settings file that holds a password must not be readable by others.
            const QString settings = dbaccess::ConnectionConfig::settingsFilePath();
            // A settings file that does not exist gives no finding. One that is exposed joins the
            // list, so --check ends with 1 even when the database itself lacks nothing.
            const QString exposed = QFileInfo::exists(settings)
                ? dbaccess::ConnectionConfig::permissionProblem(settings) : QString();
            if (!exposed.isEmpty())
                problems << exposed;
            for (const QString &m : problems)
                out << m << "\n";
            // Flushed before anything goes to `err`, since the two streams buffer separately and
            // the summary could otherwise appear ahead of the list.
            out.flush();
            if (!problems.isEmpty()) {
                err << "vesk-initdb: " << problems.size() << " missing or different object(s) or "
                    << "missing right(s) in " << path << "\n";
                return 1;
            }
            out << "OK: " << path << " has every table, column, index and procedure Vesk needs, and "
                << (login.user.isEmpty() ? QStringLiteral("SYSDBA") : login.user)
                << " may read and write them\n";
            return 0;
        }
        if (upgrade) {
            const QStringList done = initdb::upgradeDatabase(path, login);
            for (const QString &line : done)
                out << line << "\n";
            if (done.isEmpty())
                out << "Nothing to upgrade: " << path
                    << " has every index, rights row and history trigger Vesk needs\n";
            return 0;
        }
        if (grant) {
            // The notes are information only and leave the exit status at 0; a failed grant
            // arrives as an exception.
            for (const QString &note : initdb::grantWorkstationRights(path, grantee, login))
                out << note << "\n";
            return 0;
        }
        // Filled for a demo database only, hence the test before printing; a plain create says
        // nothing on success.
        QString pwd;
        initdb::createDatabase(path, demo, &pwd, login);
        if (demo)
            out << "Lozinka administratora (admin): " << pwd << "\n";
        return 0;
    } catch (const dbaccess::DbError &e) {
        err << "vesk-initdb: " << e.text() << "\n";
        // 28000 is the SQL state for a refused login. The hint is given only when no user was set,
        // where the cause is likely the missing account and not a wrong password.
        if (login.user.isEmpty() && e.sqlState() == "28000")
            err << "vesk-initdb: a server wants a login: --connection NAME, or --user and --password-file\n";
        return 1;
    } catch (const std::exception &e) {
        err << "vesk-initdb: " << dbaccess::errorText(e) << "\n";
        return 1;
    }
}
