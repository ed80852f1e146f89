/*
 * Reads a whole file into memory under a size bound, and tells whether two paths lead to one file.
 * The read first settles type and size, on the opened descriptor under Unix and on the path
 * elsewhere, then both ways share one bounded read that tests the size again. A failure leaves the
 * buffer empty and gives a status and a message.
 */
#include "reports/files.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace reports {

FileRead readRegularFile(const QString &path, qint64 maxBytes, QByteArray *data, QString *error)
{
    data->clear();
    QFile f;
#ifdef Q_OS_UNIX
    // opened without blocking (a FIFO would wait for a writer) and checked on what was opened, so that
    // the file cannot be swapped for something else between the check and the read
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved first, since later calls may change errno.
        const int e = errno;
        *error = QString::fromLocal8Bit(std::strerror(e));
        return e == ENOENT ? FileRead::Missing : FileRead::Unreadable;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = QStringLiteral("not a regular file");
        return FileRead::NotAFile;
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        *error = QStringLiteral("larger than %1 bytes").arg(maxBytes);
        return FileRead::TooLarge;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Once this succeeds, f closes the descriptor; up to here the failing branches close it
    // themselves.
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = f.errorString();
        return FileRead::Unreadable;
    }
#else
    const QFileInfo info(path);
    if (!info.exists()) {
        *error = QStringLiteral("no such file");
        return FileRead::Missing;
    }
    if (!info.isFile()) {
        *error = QStringLiteral("not a regular file");
        return FileRead::NotAFile;
    }
    f.setFileName(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return FileRead::Unreadable;
    }
#endif
    // a bounded read: the file may have grown since it was measured
    *data = f.read(maxBytes + 1);
    // One byte over the bound was asked for, so a file of exactly maxBytes passes.
    if (data->size() > maxBytes) {
        data->clear();
        *error = QStringLiteral("larger than %1 bytes").arg(maxBytes);
        return FileRead::TooLarge;
    }
    // A partial read is dropped.
    if (f.error() != QFileDevice::NoError) {
        data->clear();
        *error = f.errorString();
        return FileRead::Unreadable;
    }
    return FileRead::Ok;
}

bool sameFile(const QString &a, const QString &b)
{
#ifdef Q_OS_UNIX
    struct stat sa, sb;
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0
        || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    // Inode numbers are unique only within one device.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#else
    const QString ca = QFileInfo(a).canonicalFilePath(), cb = QFileInfo(b).canonicalFilePath();
    // A missing file has an empty canonical path, so two missing ones do not match.
    return !ca.isEmpty() && ca.compare(cb, Qt::CaseInsensitive) == 0;
#endif
}

} // namespace reports
