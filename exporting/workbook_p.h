#pragma once
// Internal to the exporters: a workbook written beside its target and put in place only when
// complete, so a failed export never leaves half a file under the user's name.

#include <QString>

#include <xlsxwriter.h>

namespace exporting {

QString cannotWrite(const QString &path);

class PartWorkbook
{
public:
    // Throws ExportError when the file cannot be created.
    explicit PartWorkbook(const QString &path);
    ~PartWorkbook();
    PartWorkbook(const PartWorkbook &) = delete;
    PartWorkbook &operator=(const PartWorkbook &) = delete;

    lxw_workbook *get() const { return m_wb; }
    // Closes the workbook and renames it into place; throws ExportError with the library's reason
    // (or `err`, the first error met while writing).
    void finish(lxw_error err);

private:
    QString m_path;
    QString m_part;
    lxw_workbook *m_wb = nullptr;
};

} // namespace exporting
