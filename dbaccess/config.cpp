/*
 * Reads, writes and checks the INI file that holds named connection settings. Loading picks a
 * file, proves that it can be read, then turns one section into a ConnectionConfig and refuses
 * values it cannot interpret, so a caller gets either a filled struct or a DbError. Port numbers
 * mapped to devices come from a separate SerialPorts section, which every connection in the file
 * shares. Saving writes the same keys in a form that loading understands, and narrows the file's
 * mode before and after the write.
 */
#include "dbaccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace dbaccess {

// The environment path is returned even when no such file exists, so a mistyped override ends in
// an error from load() instead of silently falling back to another file.
QString ConnectionConfig::settingsFilePath()
{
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
    // With neither file present the user path is still returned, so the error from load() names
    // the place where a user can create one.
    return user;
}

// The default covers only a missing key. A key that is present with any text other than true, 1 or
// yes counts as false: "on" gives false even where the default is true.
static bool boolSetting(const QSettings &s, const char *key, bool def)
{
    const QVariant v = s.value(key);
    if (!v.isValid())
        return def;
    const QString t = v.toString().trimmed().toLower();
    return t == "true" || t == "1" || t == "yes";
}

// A missing or blank key gives the default and 0 is accepted, while "-1" or "10s" throws with the
// connection, key, text and file in the message.
static int secondsSetting(const QSettings &s, const char *key, int def, const QString &name,
                          const QString &path)
{
    const QVariant v = s.value(key);
    if (!v.isValid() || v.toString().trimmed().isEmpty())
        return def;
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    if (!ok || n < 0)
        throw DbError(QString("Konekcija \"%1\": %2 mora biti broj sekundi (%3) u %4")
                          .arg(name, QLatin1String(key), v.toString(), QDir::toNativeSeparators(path)));
    return n;
}

static QString wireCryptSetting(const QSettings &s, const QString &name, const QString &path)
{
    const QString v = s.value("WireCrypt").toString().trimmed();
    if (v.isEmpty())
        return QStringLiteral("Required");
    // The match ignores case but the listed spelling is returned, so "required" in the file
    // becomes "Required" in the config.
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
    // QSettings treats a missing file as empty settings without an error, so without this check
    // the user would be told that the section is undefined.
    if (!fi.exists())
        throw DbError(QString("Datoteka sa podesavanjima konekcije ne postoji: %1").arg(QDir::toNativeSeparators(path)));
    if (!fi.isReadable() || ::access(QFile::encodeName(path).constData(), R_OK) != 0)
        throw DbError(QString("Datoteka sa podesavanjima konekcije se ne moze procitati: %1")
                          .arg(QDir::toNativeSeparators(path)));
    QSettings s(path, QSettings::IniFormat);
    if (s.status() != QSettings::NoError)
        throw DbError(QString("Datoteka sa podesavanjima konekcije nije ispravna: %1").arg(QDir::toNativeSeparators(path)));
    // childGroups() answers relative to the current group, so the test has to come before
    // beginGroup(). The name must match exactly, including case.
    if (!s.childGroups().contains(name))
        throw DbError(QString("Konekcija \"%1\" nije definisana u %2").arg(name, QDir::toNativeSeparators(path)));

    ConnectionConfig c;
    c.name = name;
    s.beginGroup(name);
    c.database = s.value("Database").toString();
    c.userName = s.value("User_Name").toString();
    c.password = s.value("Password").toString();
    c.roleName = s.value("RoleName").toString();
    c.sqlDialect = s.value("SQLDialect", 3).toInt();
    c.isolationLevel = s.value("IsolationLevel", "ReadCommitted").toString();
    c.waitOnLocks = boolSetting(s, "WaitOnLocks", true);
    c.commitRetain = boolSetting(s, "CommitRetain", false);
    c.serverCharSet = s.value("ServerCharSet", "UTF8").toString();
    // The struct's own initial value is passed as the default, so an absent key keeps the 10
    // seconds set in the header.
    c.connectTimeout = secondsSetting(s, "ConnectTimeout", c.connectTimeout, name, path);
    c.lockTimeout = secondsSetting(s, "LockTimeout", c.lockTimeout, name, path);
    c.wireCrypt = wireCryptSetting(s, name, path);
    // Groups nest: without leaving this one first, the ports would be looked up under
    // name/SerialPorts.
    s.endGroup();
    if (c.database.isEmpty())
        throw DbError(QString("Konekcija \"%1\" nema podesenu bazu (Database) u %2")
                          .arg(name, QDir::toNativeSeparators(path)));

    s.beginGroup("SerialPorts");
    for (const QString &k : s.childKeys()) {
        bool ok = false;
        const int port = k.toInt(&ok);
        // Keys that are not whole numbers are skipped without an error; "1=/dev/ttyUSB0" is stored
        // under port 1.
        if (ok)
            c.serialPorts.insert(port, s.value(k).toString());
    }
    s.endGroup();
    return c;
}

void ConnectionConfig::save(const ConnectionConfig &cfg, const QString &file)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    // Create the file private before anything secret goes into it.
    if (!QFileInfo::exists(file)) {
        // Opening for writing truncates, so this runs only for a file that does not exist yet; an
        // existing one keeps its other sections.
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            throw DbError(QString("Ne mogu da upisem %1").arg(QDir::toNativeSeparators(file)));
        f.close();
    }
    ::chmod(QFile::encodeName(file).constData(), 0600);
    {
        QSettings s(file, QSettings::IniFormat);
        // An unnamed config goes to the section that load() reads by default.
        const QString n = cfg.name.isEmpty() ? QString("T_QUOZ") : cfg.name;
        s.beginGroup(n);
        s.setValue("Database", cfg.database);
        s.setValue("User_Name", cfg.userName);
        s.setValue("Password", cfg.password);
        s.setValue("RoleName", cfg.roleName);
        s.setValue("SQLDialect", cfg.sqlDialect);
        s.setValue("IsolationLevel", cfg.isolationLevel);
        // Written as text that boolSetting() lowers and recognises when the file is read back.
        s.setValue("WaitOnLocks", cfg.waitOnLocks ? "True" : "False");
        s.setValue("CommitRetain", cfg.commitRetain ? "True" : "False");
        s.setValue("ServerCharSet", cfg.serverCharSet);
        s.setValue("ConnectTimeout", cfg.connectTimeout);
        s.setValue("LockTimeout", cfg.lockTimeout);
        s.setValue("WireCrypt", cfg.wireCrypt);
        s.endGroup();
        if (!cfg.serialPorts.isEmpty()) {
            s.beginGroup("SerialPorts");
            for (auto it = cfg.serialPorts.begin(); it != cfg.serialPorts.end(); ++it)
                s.setValue(QString::number(it.key()), it.value());
            s.endGroup();
        }
        // Forces the data to disk inside this block, so the chmod that follows applies to the file
        // as written.
        s.sync();
    }
    ::chmod(QFile::encodeName(file).constData(), 0600);
}

// Ports count from 1 and ttyS devices from 0, so port 1 without an entry gives /dev/ttyS0. An
// entry with an empty value falls back the same way.
QString ConnectionConfig::serialDevice(int port) const
{
    const auto it = serialPorts.find(port);
    if (it != serialPorts.end() && !it.value().isEmpty())
        return it.value();
    return QString("/dev/ttyS%1").arg(port - 1);
}

QString ConnectionConfig::permissionProblem(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // The mode is tested before the contents: a 0600 file returns here without being parsed, while
    // 0640 or 0604 goes on to the password search.
    if ((st.st_mode & (S_IRGRP | S_IROTH)) == 0)
        return {};
    // Only a file we can read can be judged; one we cannot read is no secret of ours.
    QSettings s(path, QSettings::IniFormat);
    bool password = false;
    for (const QString &group : s.childGroups()) {
        s.beginGroup(group);
        // One section with a password is enough, whichever connection it belongs to.
        password = password || !s.value("Password").toString().isEmpty();
        s.endGroup();
    }
    if (!password)
        return {};
    return QString("Datoteka %1 sadrži lozinku za bazu, a mogu da je čitaju i drugi korisnici (prava %2). "
                   "Ostavite je samo vlasniku: chmod 600 %1")
        .arg(QDir::toNativeSeparators(path), QString::number(st.st_mode & 0777, 8).rightJustified(4, '0'));
}

} // namespace dbaccess
