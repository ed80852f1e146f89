/*
 * Builds tab-separated log lines from the settings, user, screen provider and secrets held in one
 * shared state, and appends them to a file. A line goes through write(): each field is flattened
 * to one line, the joined text has the registered secrets blanked, and append() rotates the file
 * if needed. One mutex guards the state and the file output; the timings flag is atomic instead. A
 * secret is blanked only in lines written after addSecret() has registered it, so registration
 * must come first.
 */
#include "supportlog.h"

#include <QDateTime>

#include <algorithm>
#include <atomic>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>

#include <cstdio>

#include <unistd.h>

#ifndef VESK_VERSION
#define VESK_VERSION "0"
#endif

namespace supportlog {

namespace {

constexpr qint64 kDefaultMaxBytes = 1024 * 1024;
constexpr qint64 kMinMaxBytes = 4 * 1024;

struct State
{
    QMutex mutex;
    std::atomic<bool> timings{false}; // asked before every statement: no lock for it
    qint64 maxBytes = kDefaultMaxBytes;
    QString user;
    QStringList secrets;
    std::function<QString()> screen;
    bool writing = false; // the screen provider may itself end up here
};

// Built on first use, so callers running during static initialisation find it ready.
State &state()
{
    static State s;
    return s;
}

QString hostName()
{
    // Zero-filled and passed one byte short, so the name is terminated even if gethostname() cuts
    // it off.
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0 || !buf[0])
        return QStringLiteral("-");
    return QString::fromLocal8Bit(buf);
}

// One field of a line: no tabs, no line breaks, never empty.
QString field(QString s)
{
    s.replace('\t', ' ');
    // The pair goes before the single characters: "a\r\nb" becomes "a | b", where replacing '\n'
    // first would leave an extra blank from the '\r'.
    s.replace(QLatin1String("\r\n"), QLatin1String(" | "));
    s.replace('\n', QLatin1String(" | "));
    s.replace('\r', ' ');
    s = s.trimmed();
    return s.isEmpty() ? QStringLiteral("-") : s;
}

// Works through the list in the order given, which addSecret() keeps longest first: with "abcdef"
// before "abc", the text "abcdef" becomes "***" and not "***def".
QString blankSecrets(QString line, const QStringList &secrets)
{
    for (const QString &secret : secrets)
        if (!secret.isEmpty())
            line.replace(secret, QStringLiteral("***"));
    return line;
}

// Call with the state mutex held, since the size check, rename and write must not interleave with
// another thread's. If the file can't be opened the line is dropped without an error.
void append(const QString &path, const QByteArray &bytes, qint64 maxBytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QFileInfo fi(path);
    // With a cap of 4096, a 4000-byte file and a 100-byte line give 4100, so the file is rotated
    // first; exactly 4096 still fits. A line larger than the cap is written whole to a new file.
    if (fi.exists() && fi.size() + bytes.size() > maxBytes) {
        // QFile::rename() does not overwrite, so the older file has to go first.
        QFile::remove(path + ".1");
        QFile::rename(path, path + ".1");
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(bytes);
}

} // namespace

QString version() { return QStringLiteral(VESK_VERSION); }

QString filePath()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored like an empty one, so the log never depends on the
    // working directory.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + "/.local/state";
    return base + "/vesk/vesk.log";
}

void configure(const QString &settingsFile)
{
    if (settingsFile.isEmpty() || !QFileInfo::exists(settingsFile))
        return;
    QSettings s(settingsFile, QSettings::IniFormat);
    s.beginGroup("Log");
    const QString t = s.value("StatementTimings").toString().trimmed().toLower();
    // A missing key reads as empty text and turns timings off.
    setStatementTimings(t == "true" || t == "1" || t == "yes");
    bool ok = false;
    const qint64 kb = s.value("MaxSizeKB").toString().trimmed().toLongLong(&ok);
    // Text that is not a number, zero or a negative value leaves the current cap alone.
    if (ok && kb > 0)
        setMaxBytes(kb * 1024);
    s.endGroup();
}

void setStatementTimings(bool on) { state().timings = on; }

bool statementTimings() { return state().timings; }

void setMaxBytes(qint64 bytes)
{
    QMutexLocker lock(&state().mutex);
    // Small values are raised: MaxSizeKB=1 arrives as 1024 and is stored as 4096.
    state().maxBytes = std::max(bytes, kMinMaxBytes);
}

void setUser(const QString &u)
{
    QMutexLocker lock(&state().mutex);
    state().user = u;
}

QString user()
{
    QMutexLocker lock(&state().mutex);
    return state().user;
}

void setScreenProvider(std::function<QString()> provider)
{
    QMutexLocker lock(&state().mutex);
    state().screen = std::move(provider);
}

void addSecret(const QString &secret)
{
    if (secret.isEmpty())
        return;
    QMutexLocker lock(&state().mutex);
    if (!state().secrets.contains(secret)) {
        state().secrets << secret;
        // The longest first, so that a password holding another one is blanked whole.
        std::sort(state().secrets.begin(), state().secrets.end(),
                  [](const QString &a, const QString &b) { return a.size() > b.size(); });
    }
}

void write(const QString &kind, const QString &text, const QString &screen)
{
    State &s = state();
    std::function<QString()> provider;
    {
        QMutexLocker lock(&s.mutex);
        if (s.writing)
            return;
        // Copied so that it can be called after the lock is released: QMutex is not recursive, and
        // a provider calling user() would otherwise deadlock.
        provider = s.screen;
    }
    QString where = screen;
    if (where.isEmpty() && provider)
        where = provider();
    QMutexLocker lock(&s.mutex);
    s.writing = true;
    // Looked up once, for the first line written, and reused afterwards.
    static const QString host = hostName();
    const QString line = QStringList{QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss.zzz"),
                                     field(host), field(s.user), field(where), field(kind), field(text)}
                             .join('\t');
    // Blanking runs on the joined line, so it covers the user and screen fields as well as the
    // text.
    const QByteArray bytes = blankSecrets(line, s.secrets).toUtf8() + '\n';
    append(filePath(), bytes, s.maxBytes);
    if (!qEnvironmentVariableIsEmpty("JOURNAL_STREAM")) {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
    }
    s.writing = false;
}

// Copies what lies outside single quotes and puts one '?' for each literal: "a = 'O''Neil'  AND b
// = 5" gives "a = ? AND b = 5". Numbers stay; an unclosed literal swallows the rest of the text.
QString statementText(const QString &sql)
{
    QString out;
    out.reserve(sql.size());
    bool inLiteral = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (inLiteral) {
            if (c == '\'') {
                if (i + 1 < sql.size() && sql.at(i + 1) == '\'')
                    ++i; // a doubled quote stays inside the literal
                else
                    inLiteral = false;
            }
            continue;
        }
        if (c == '\'') {
            inLiteral = true;
            out += '?';
            continue;
        }
        out += c;
    }
    return out.simplified();
}

} // namespace supportlog
