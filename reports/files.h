#pragma once
// Reading the files a report is made of (a template, a data file) without surprises: only a regular
// file is read, never a FIFO that blocks or a device that has no end, and never more than a bound.

#include <QByteArray>
#include <QString>

namespace reports {

enum class FileRead { Ok, Missing, NotAFile, TooLarge, Unreadable };

// At most maxBytes of path into data; the status says why nothing was read, error the system's words.
FileRead readRegularFile(const QString &path, qint64 maxBytes, QByteArray *data, QString *error);

// Whether two paths name one file (the same file through links as well); false when either is missing.
bool sameFile(const QString &a, const QString &b);

} // namespace reports
