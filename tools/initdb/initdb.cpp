#include "initdb.h"

#include "dbaccess/dbaccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace initdb {

using dbaccess::DbError;

QStringList schemaFiles(bool demo)
{
    QStringList files{"tables.sql", "generators.sql", "procedures.sql"};
    if (demo)
        files << "demo.sql";
    return files;
}

QString schemaText(const QString &fileName)
{
    const QString overrideDir = qEnvironmentVariable("VESK_SCHEMA_DIR");
    const QString path = overrideDir.isEmpty() ? QStringLiteral(":/schema/") + fileName
                                               : QDir(overrideDir).filePath(fileName);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Cannot read schema file %1").arg(path));
    return QString::fromUtf8(f.readAll());
}

QStringList splitStatements(const QString &script)
{
    QStringList out;
    QString term = QStringLiteral(";");
    QString cur;
    static const QRegularExpression setTerm(QStringLiteral("^\\s*set\\s+term\\s+(\\S+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    auto flush = [&]() {
        const QString s = cur.trimmed();
        cur.clear();
        if (s.isEmpty())
            return;
        const auto m = setTerm.match(s);
        if (m.hasMatch()) {
            term = m.captured(1);
            return;
        }
        out << s;
    };
    const int n = script.size();
    int i = 0;
    while (i < n) {
        const QChar c = script[i];
        if (c == '-' && i + 1 < n && script[i + 1] == '-') {
            while (i < n && script[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && script[i + 1] == '*') {
            const int end = script.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            cur += ' ';
            continue;
        }
        if (c == '\'' || c == '"') {
            int j = i + 1;
            while (j < n) {
                if (script[j] == c) {
                    if (j + 1 < n && script[j + 1] == c) {
                        j += 2; // doubled quote inside the literal
                        continue;
                    }
                    break;
                }
                ++j;
            }
            cur += script.mid(i, j - i + 1);
            i = j + 1;
            continue;
        }
        if (script.mid(i, term.size()) == term) {
            flush();
            i += term.size();
            continue;
        }
        cur += c;
        ++i;
    }
    flush();
    return out;
}

QStringList requiredObjects()
{
    QStringList req;
    static const QRegularExpression createTable(
        QStringLiteral("^create\\s+table\\s+(\\w+)\\s*\\((.*)\\)\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression createProc(
        QStringLiteral("^create\\s+(?:or\\s+alter\\s+)?procedure\\s+(\\w+)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression constraint(
        QStringLiteral("^(primary|unique|foreign|constraint|check)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString &file : schemaFiles(false)) {
        for (const QString &st : splitStatements(schemaText(file))) {
            const auto t = createTable.match(st);
            if (t.hasMatch()) {
                const QString table = t.captured(1).toUpper();
                req << QStringLiteral("table ") + table;
                // Column definitions are split on commas outside parentheses.
                const QString body = t.captured(2);
                int depth = 0;
                QString part;
                auto addPart = [&]() {
                    const QString p = part.trimmed();
                    part.clear();
                    if (p.isEmpty() || constraint.match(p).hasMatch())
                        return;
                    const QString col = p.section(QRegularExpression("\\s+"), 0, 0).toUpper();
                    req << QStringLiteral("column %1.%2").arg(table, col);
                };
                for (QChar c : body) {
                    if (c == '(')
                        ++depth;
                    else if (c == ')')
                        --depth;
                    if (c == ',' && depth == 0)
                        addPart();
                    else
                        part += c;
                }
                addPart();
                continue;
            }
            const auto p = createProc.match(st);
            if (p.hasMatch())
                req << QStringLiteral("procedure ") + p.captured(1).toUpper();
        }
    }
    return req;
}

QString generatePassword(int length)
{
    // No look-alike characters (0/O, 1/l/I), so the password can be read off a screen.
    static const QString alphabet =
        QStringLiteral("abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString pwd;
    auto *rng = QRandomGenerator::system();
    for (int i = 0; i < length; ++i)
        pwd += alphabet[int(rng->bounded(quint32(alphabet.size())))];
    return pwd;
}

namespace {

dbaccess::ConnectionConfig configFor(const QString &path)
{
    dbaccess::ConnectionConfig cfg;
    cfg.name = QStringLiteral("initdb");
    cfg.database = path;
    cfg.userName = QStringLiteral("SYSDBA");
    return cfg;
}

void writeSecretFile(const QString &fileName, const QString &text)
{
    const QByteArray name = QFile::encodeName(fileName);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        throw DbError(QStringLiteral("Cannot write %1").arg(fileName));
    ::fchmod(fd, 0600); // an existing file keeps its mode otherwise
    const QByteArray data = text.toUtf8() + '\n';
    const bool ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    ::close(fd);
    if (!ok)
        throw DbError(QStringLiteral("Cannot write %1").arg(fileName));
}

bool isLocalPath(const QString &path)
{
    // host:path and host/port:path go to a server; a plain path is a local file.
    const int colon = path.indexOf(':');
    return colon < 0 || (colon == 1 && path.size() > 2); // drive letter
}

} // namespace

void createDatabase(const QString &path, bool demo, QString *adminPassword)
{
    if (path.isEmpty())
        throw DbError(QStringLiteral("No database path given"));
    const bool local = isLocalPath(path);
    if (local && QFileInfo::exists(path))
        throw DbError(QStringLiteral("The database file already exists: %1").arg(path));

    // Read every script before creating anything, so a broken build fails cleanly.
    QStringList statements;
    for (const QString &file : schemaFiles(demo))
        statements << splitStatements(schemaText(file));

    dbaccess::Connection con;
    con.createDatabase(configFor(path));
    try {
        for (const QString &st : statements) {
            try {
                con.execute(st);
            } catch (const DbError &e) {
                throw DbError(QStringLiteral("%1\nin statement:\n%2").arg(e.text(), st.left(400)),
                              e.sqlState(), e.sqlCode());
            }
        }
        if (demo) {
            const QString pwd = generatePassword(12);
            dbaccess::Query q(con, QStringLiteral(
                "update TBLRADNICI set LOZINKA = :lozinka where KORISNICKO_IME = 'admin'"));
            q.setParam(QStringLiteral("lozinka"), pwd);
            q.exec();
            if (local)
                writeSecretFile(path + QStringLiteral(".admin"), pwd);
            if (adminPassword)
                *adminPassword = pwd;
        }
        con.disconnect();
    } catch (...) {
        // Leave no half-built database behind: a second run must be able to start afresh.
        try {
            con.disconnect();
        } catch (...) {
        }
        if (local) {
            QFile::remove(path);
            QFile::remove(path + QStringLiteral(".admin"));
        }
        throw;
    }
}

QStringList checkDatabase(const QString &path)
{
    const QStringList required = requiredObjects();
    if (isLocalPath(path) && !QFileInfo::exists(path))
        throw DbError(QStringLiteral("The database file does not exist: %1").arg(path));

    dbaccess::Connection con;
    con.connect(configFor(path));
    QSet<QString> present;
    {
        dbaccess::Query q(con, QStringLiteral(
            "select trim(rf.RDB$RELATION_NAME), trim(rf.RDB$FIELD_NAME) from RDB$RELATION_FIELDS rf "
            "join RDB$RELATIONS r on r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME "
            "where coalesce(r.RDB$SYSTEM_FLAG, 0) = 0"));
        q.open();
        while (q.next()) {
            const QString table = q.value(0).toString().toUpper();
            present.insert(QStringLiteral("table ") + table);
            present.insert(QStringLiteral("column %1.%2").arg(table, q.value(1).toString().toUpper()));
        }
    }
    {
        dbaccess::Query q(con, QStringLiteral(
            "select trim(RDB$PROCEDURE_NAME) from RDB$PROCEDURES where coalesce(RDB$SYSTEM_FLAG, 0) = 0"));
        q.open();
        while (q.next())
            present.insert(QStringLiteral("procedure ") + q.value(0).toString().toUpper());
    }
    con.disconnect();

    QStringList missing;
    QSet<QString> missingTables;
    for (const QString &r : required) {
        if (present.contains(r))
            continue;
        if (r.startsWith(QStringLiteral("column "))) {
            // A missing table is named once, not once per column.
            const QString table = r.mid(7).section('.', 0, 0);
            if (missingTables.contains(table))
                continue;
        } else if (r.startsWith(QStringLiteral("table "))) {
            missingTables.insert(r.mid(6));
        }
        missing << r;
    }
    return missing;
}

} // namespace initdb
