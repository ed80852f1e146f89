/*
 * Defines the shell's globals; templatePath reads RadniDir, so set that first.
 */
#include "Session.h"

#include <QDir>

TKorisnik *Korisnik = nullptr;
QString RadniDir;

QString templatePath(const QString &folder, const QString &file)
{
    return QDir::toNativeSeparators(QDir(RadniDir).filePath(folder + "/" + file));
}
