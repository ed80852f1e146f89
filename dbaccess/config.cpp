/*
 * Reads, checks and writes the INI file that holds the database connections, one group per
 * connection name, with the SerialPorts and Live groups shared by all of them. load() picks the
 * file, copies the named group into a ConnectionConfig and then adds the shared groups. A fault
 * that leaves no usable connection throws DbError; many lesser ones are replaced by a permitted
 * value and noted in the warnings list, which settingsProblem() returns as one text. save() writes
 * the same keys back, with the file readable by its owner alone, and two further checks tell
 * whether others can read a file with a password in it.
 */
#include "dbaccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace dbaccess {

QString ConnectionConfig::settingsFilePath()
{
    // Taken without checking that the file exists, so a wrong path here ends in load()'s error and
    // not in another file being used unnoticed.
    const QString env = qEnvironmentVariable("VESK_CONNECTIONS");
    if (!env.isEmpty())
        return env;
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                         + "/vesk/connections.ini";
    if (QFileInfo::exists(user))
        return user;
    const QString system = "/etc/xdg/vesk/connections.ini";
    if (QFileInfo::exists(system))
        return system;
    // Neither file exists: the user's path is returned all the same, and load() names it in its
    // error.
    return user;
}

namespace {

// What load() found wrong, one line per key: the key, the value as written, what is allowed and the
// value used instead.
class Findings
{
public:
    explicit Findings(QStringList *out) : m_out(out) {}
    // SQLDialect=1 becomes "SQLDialect=1: dozvoljeno je samo 3; koristi se SQLDialect=3." The
    // four-argument arg() substitutes in one pass, so a "%2" inside the written value stays as it
    // is.
    void add(const char *key, const QString &written, const QString &allowed, const QString &used)
    {
        *m_out << QString("%1=%2: %3; koristi se %1=%4.")
                      .arg(QLatin1String(key), written.trimmed(), allowed, used);
    }

private:
    // Borrowed: in load() it points into the config being built, so that object must outlive this
    // one.
    QStringList *m_out;
};

// The value as written, or empty when the key is absent; QSettings gives a list for "a,b".
QString rawSetting(const QSettings &s, const char *key)
{
    const QVariant v = s.value(key);
    if (!v.isValid())
        return {};
    // toString() on a list of several items gives an empty string, and a value such as "5,5" would
    // then pass for an absent key and raise no warning.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(',');
    return v.toString();
}

// An absent or blank key gives the default silently; an unknown word such as "on" gives it too,
// but with a finding.
bool boolSetting(const QSettings &s, const char *key, bool def, Findings &findings)
{
    const QString t = rawSetting(s, key).trimmed();
    if (t.isEmpty())
        return def;
    for (const char *yes : {"true", "1", "yes"})
        if (t.compare(QLatin1String(yes), Qt::CaseInsensitive) == 0)
            return true;
    for (const char *no : {"false", "0", "no"})
        if (t.compare(QLatin1String(no), Qt::CaseInsensitive) == 0)
            return false;
    findings.add(key, t, "dozvoljeno je True ili False", def ? "True" : "False");
    return def;
}

// Whole seconds within [low, high]: text that is no number gives the default, a number outside the
// bounds the nearer bound.
int secondsSetting(const QSettings &s, const char *key, int def, int low, int high, Findings &findings)
{
    const QString t = rawSetting(s, key).trimmed();
    if (t.isEmpty())
        return def;
    const QString allowed = QString("dozvoljeno je %1 do %2 sekundi").arg(low).arg(high);
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    if (!ok) {
        // Beyond 64 bits is still a number, just far out of bounds.
        static const QRegularExpression digits("^[+-]?[0-9]+$");
        // "10s" and "1.5" fail here and give the default. A twenty-digit 99999999999999999999
        // overflows toLongLong() but passes, and its sign alone then decides the bound: high here,
        // low with a minus in front.
        if (!digits.match(t).hasMatch()) {
            findings.add(key, t, allowed, QString::number(def));
            return def;
        }
        const int bound = t.startsWith('-') ? low : high;
        findings.add(key, t, allowed, QString::number(bound));
        return bound;
    }
    if (n < low || n > high) {
        const int bound = n < low ? low : high;
        findings.add(key, t, allowed, QString::number(bound));
        return bound;
    }
    // The cast loses nothing, as n now lies between two int bounds.
    return int(n);
}

// One of `known` (any case), else the first of them.
QString choiceSetting(const QSettings &s, const char *key, const QStringList &known,
                      const QString &allowed, Findings &findings)
{
    // `known` must not be empty, since its first entry is the default.
    const QString t = rawSetting(s, key).trimmed();
    if (t.isEmpty())
        return known.first();
    // The spelling from `known` is returned, not the file's: "readcommitted" comes out as
    // ReadCommitted, so later code can compare exactly.
    for (const QString &k : known)
        if (t.compare(k, Qt::CaseInsensitive) == 0)
            return k;
    findings.add(key, t, allowed, known.first());
    return known.first();
}

} // namespace

// Unlike the settings above, an unknown word here throws and is not replaced: the level of
// encryption is never chosen by guessing at a typo. A blank value means Required. `name` and
// `path` serve only the message, and the caller must already be inside the connection's group.
static QString wireCryptSetting(const QSettings &s, const QString &name, const QString &path)
{
    const QString v = s.value("WireCrypt").toString().trimmed();
    if (v.isEmpty())
        return QStringLiteral("Required");
    for (const char *known : {"Required", "Enabled", "Disabled"})
        if (v.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return QLatin1String(known);
    throw DbError(QString("Konekcija \"%1\": WireCrypt mora biti Required, Enabled ili Disabled (%2) u %3")
                      .arg(name, v, QDir::toNativeSeparators(path)));
}

ConnectionConfig ConnectionConfig::load(const QString &name, const QString &file)
{
    const QString path = file.isEmpty() ? settingsFilePath() : file;
    QFileInfo fi(path);
    if (!fi.exists())
        throw DbError(QString("Datoteka sa podesavanjima konekcije ne postoji: %1").arg(QDir::toNativeSeparators(path)));
    // Tested before QSettings opens the file, so that missing read permission gets its own message
    // and not the one for a malformed file.
    if (!fi.isReadable() || ::access(QFile::encodeName(path).constData(), R_OK) != 0)
        throw DbError(QString("Datoteka sa podesavanjima konekcije se ne moze procitati: %1")
                          .arg(QDir::toNativeSeparators(path)));
    QSettings s(path, QSettings::IniFormat);
    if (s.status() != QSettings::NoError)
        throw DbError(QString("Datoteka sa podesavanjima konekcije nije ispravna: %1").arg(QDir::toNativeSeparators(path)));
    // QSettings answers an unknown group with empty values, so without this test a mistyped name
    // would be reported as a missing Database. The comparison is case-sensitive.
    if (!s.childGroups().contains(name))
        throw DbError(QString("Konekcija \"%1\" nije definisana u %2").arg(name, QDir::toNativeSeparators(path)));

    ConnectionConfig c;
    c.name = name;
    s.beginGroup(name);
    c.database = s.value("Database").toString();
    // User, password and role may be empty: buildDpb() leaves an empty one out of the attach
    // parameters.
    c.userName = s.value("User_Name").toString();
    c.password = s.value("Password").toString();
    c.roleName = s.value("RoleName").toString();
    Findings findings(&c.warnings);
    // The program's statements are written for dialect 3 and one isolation; nothing else is offered.
    c.sqlDialect = choiceSetting(s, "SQLDialect", {"3"}, "dozvoljeno je samo 3", findings).toInt();
    c.isolationLevel
        = choiceSetting(s, "IsolationLevel", {"ReadCommitted"}, "dozvoljeno je samo ReadCommitted", findings);
    c.waitOnLocks = boolSetting(s, "WaitOnLocks", true, findings);
    c.commitRetain = boolSetting(s, "CommitRetain", false, findings);
    c.serverCharSet = s.value("ServerCharSet", "UTF8").toString();
    // The field's initial value is passed as the default, so it is read before the result
    // overwrites it; the same holds for the other two timeouts.
    c.connectTimeout = secondsSetting(s, "ConnectTimeout", c.connectTimeout, kMinConnectTimeout,
                                      kMaxConnectTimeout, findings);
    // Zero is permitted: tpb() then asks for nowait even when WaitOnLocks is on.
    c.lockTimeout = secondsSetting(s, "LockTimeout", c.lockTimeout, 0, kMaxLockTimeout, findings);
    c.serverTimeout = secondsSetting(s, "ServerTimeout", c.serverTimeout, kMinServerTimeout,
                                     kMaxServerTimeout, findings);
    c.wireCrypt = wireCryptSetting(s, name, path);
    s.endGroup();
    if (c.database.isEmpty())
        throw DbError(QString("Konekcija \"%1\" nema podesenu bazu (Database) u %2")
                          .arg(name, QDir::toNativeSeparators(path)));

    // These groups stand at the top level, so the connection's group must be closed first, or
    // their names would be looked up inside it.
    s.beginGroup("SerialPorts");
    for (const QString &k : s.childKeys()) {
        bool ok = false;
        const int port = k.toInt(&ok);
        // Ports count from 1, because serialDevice() subtracts one for its default name. Keys such
        // as "0" or "COM1" become warnings and the rest is still read.
        if (ok && port > 0)
            c.serialPorts.insert(port, s.value(k).toString());
        else
            c.warnings << QString("[SerialPorts] %1=%2: ključ mora biti broj porta (1, 2, ...); "
                                  "red se ne koristi.")
                              .arg(k, rawSetting(s, k.toUtf8().constData()));
    }
    s.endGroup();
    s.beginGroup("Live");
    c.liveEvents = boolSetting(s, "Events", true, findings);
    c.livePolling = boolSetting(s, "Polling", true, findings);
    s.endGroup();
    // The heading is added only when something was found, so an empty list still means no
    // findings.
    if (!c.warnings.isEmpty())
        c.warnings.prepend(QString("Neispravna podešavanja konekcije \"%1\" u %2:")
                               .arg(name, QDir::toNativeSeparators(path)));
    return c;
}

// Groups in an existing file that are not written here stay in it, so several connections can
// share one file.
void ConnectionConfig::save(const ConnectionConfig &cfg, const QString &file)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    // Create the file private before anything secret goes into it.
    if (!QFileInfo::exists(file)) {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            throw DbError(QString("Ne mogu da upisem %1").arg(QDir::toNativeSeparators(file)));
        f.close();
    }
    ::chmod(QFile::encodeName(file).constData(), 0600);
    {
        // The enclosing block ends the QSettings object before the mode is set again, since
        // writing may replace the file with a new one.
        QSettings s(file, QSettings::IniFormat);
        // A config without a name is stored under this group, and load() must be given the same
        // name to find it.
        const QString n = cfg.name.isEmpty() ? QString("T_QUOZ") : cfg.name;
        s.beginGroup(n);
        s.setValue("Database", cfg.database);
        s.setValue("User_Name", cfg.userName);
        s.setValue("Password", cfg.password);
        s.setValue("RoleName", cfg.roleName);
        s.setValue("SQLDialect", cfg.sqlDialect);
        s.setValue("IsolationLevel", cfg.isolationLevel);
        s.setValue("WaitOnLocks", cfg.waitOnLocks ? "True" : "False");
        s.setValue("CommitRetain", cfg.commitRetain ? "True" : "False");
        s.setValue("ServerCharSet", cfg.serverCharSet);
        s.setValue("ConnectTimeout", cfg.connectTimeout);
        s.setValue("LockTimeout", cfg.lockTimeout);
        s.setValue("ServerTimeout", cfg.serverTimeout);
        s.setValue("WireCrypt", cfg.wireCrypt);
        s.endGroup();
        if (!cfg.liveEvents || !cfg.livePolling) {
            s.beginGroup("Live");
            s.setValue("Events", cfg.liveEvents ? "True" : "False");
            s.setValue("Polling", cfg.livePolling ? "True" : "False");
            s.endGroup();
        }
        if (!cfg.serialPorts.isEmpty()) {
            s.beginGroup("SerialPorts");
            for (auto it = cfg.serialPorts.begin(); it != cfg.serialPorts.end(); ++it)
                s.setValue(QString::number(it.key()), it.value());
            s.endGroup();
        }
        s.sync();
    }
    ::chmod(QFile::encodeName(file).constData(), 0600);
}

// A port that is not configured, or has an empty value, gets the system's name, which counts from
// 0: port 1 gives /dev/ttyS0, port 3 gives /dev/ttyS2.
QString ConnectionConfig::serialDevice(int port) const
{
    const auto it = serialPorts.find(port);
    if (it != serialPorts.end() && !it.value().isEmpty())
        return it.value();
    return QString("/dev/ttyS%1").arg(port - 1);
}

// Empty has two meanings: no findings, or load() threw. Whoever needs the second case must call
// load() and catch its error.
QString ConnectionConfig::settingsProblem(const QString &name, const QString &file)
{
    try {
        return load(name, file).warnings.join('\n');
    } catch (const DbError &) {
        return {};
    }
}

QString ConnectionConfig::permissionProblem(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // Mode 0640 leaves the group's read bit and goes on; 0600 leaves nothing and ends here,
    // without the file being opened.
    if ((st.st_mode & (S_IRGRP | S_IROTH)) == 0)
        return {};
    // Only a file we can read can be judged; one we cannot read is no secret of ours.
    QSettings s(path, QSettings::IniFormat);
    bool password = false;
    // One password in any group is enough. Each group must be closed before the next is opened, or
    // the next would be sought inside it.
    for (const QString &group : s.childGroups()) {
        s.beginGroup(group);
        password = password || !s.value("Password").toString().isEmpty();
        s.endGroup();
    }
    if (!password)
        return {};
    return secretFileProblem(path);
}

// Looks at the mode only, not at the content, so the caller must know that the file holds a
// password. A file that cannot be examined gives an empty text.
QString ConnectionConfig::secretFileProblem(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || (st.st_mode & (S_IRGRP | S_IROTH)) == 0)
        return {};
    // The mask drops the file type bits and the padding restores the leading zero: 0100644 is
    // shown as 0644.
    return QString("Datoteka %1 sadrži lozinku za bazu, a mogu da je čitaju i drugi korisnici (prava %2). "
                   "Ostavite je samo vlasniku: chmod 600 %1")
        .arg(QDir::toNativeSeparators(path), QString::number(st.st_mode & 0777, 8).rightJustified(4, '0'));
}

} // namespace dbaccess
