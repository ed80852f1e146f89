/*
 * Keeps the workbook under a ".part" name beside the target until finish() closes it and renames
 * it into place. If finish() is not reached, the destructor closes the workbook and deletes the
 * part.
 */
#include "workbook_p.h"

#include "exporting.h"

#include <QDir>
#include <QFile>

namespace exporting {

QString cannotWrite(const QString &path)
{
    return QStringLiteral("Ne mogu da upisem datoteku %1").arg(QDir::toNativeSeparators(path));
}

PartWorkbook::PartWorkbook(const QString &path)
    : m_path(path), m_part(path + QStringLiteral(".part"))
{
    // A leftover part from an earlier run is removed first.
    QFile::remove(m_part);
    lxw_workbook_options opts{};
    opts.constant_memory = LXW_TRUE; // rows are streamed in order, memory stays flat for any row count
    const QByteArray partName = QFile::encodeName(m_part);
    m_wb = workbook_new_opt(partName.constData(), &opts);
    if (!m_wb)
        throw ExportError(cannotWrite(path));
}

PartWorkbook::~PartWorkbook()
{
    if (m_wb) {
        // Left without finish(): an error on the way; drop what was written.
        workbook_close(m_wb);
        QFile::remove(m_part);
    }
}

void PartWorkbook::finish(lxw_error err)
{
    const lxw_error closeErr = workbook_close(m_wb);
    // Cleared before anything can throw, so the destructor does not close the workbook a second
    // time.
    m_wb = nullptr;
    if (err == LXW_NO_ERROR)
        err = closeErr;
    if (err != LXW_NO_ERROR) {
        QFile::remove(m_part);
        throw ExportError(QStringLiteral("Ne mogu da upisem datoteku %1: %2")
                              .arg(QDir::toNativeSeparators(m_path), QString::fromUtf8(lxw_strerror(err))));
    }
    // QFile::rename does not overwrite, so the old file has to go first.
    QFile::remove(m_path);
    if (!QFile::rename(m_part, m_path)) {
        QFile::remove(m_part);
        throw ExportError(cannotWrite(m_path));
    }
}

} // namespace exporting
