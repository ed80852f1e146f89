#pragma once
// Grid export: every row of a grid (groups written out in full, the grid's filter row applied) with
// its visible columns, to a spreadsheet (.xlsx), a web page (.html) or tab-separated text (.txt).
//
// The spreadsheet is an Office Open XML workbook, so it carries the extension "xlsx": spreadsheet
// programs warn about or refuse such a workbook under the older "xls" name. Numbers are written as
// numbers with the column's display format, dates as dates.
//
//   exporting::exportGrid(*cxGrid1, exporting::Format::Xlsx, {},
//       [&](const QString &title, const QString &filter, const QString &suffix) {
//           return interaction.saveFileName(title, filter, suffix); });

#include "dataset/progress.h"
#include "widgets/datagrid.h"

#include <QString>

#include <functional>
#include <stdexcept>

namespace exporting {

enum class Format { Xlsx, Html, Txt };

class ExportError : public std::runtime_error
{
public:
    explicit ExportError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};

// Each throws ExportError when the file cannot be written; an existing file is replaced only once the
// new one is complete. A list whose rows still arrive is read to its end first (DbError when that fails). The rows written are reported to progress; when it asks to stop they return
// false, and neither a new file nor a part of one is left (an existing file stays as it was).
bool exportXlsx(const widgets::DataGrid &grid, const QString &path, const QString &sheetName = {},
                dataset::Progress *progress = nullptr);
bool exportHtml(const widgets::DataGrid &grid, const QString &path, const QString &title = {},
                dataset::Progress *progress = nullptr);
bool exportTxt(const widgets::DataGrid &grid, const QString &path, dataset::Progress *progress = nullptr);

// The save dialog's title for a format: "Izvoz podataka u excel", "... u html format", "... u TXT format".
QString dialogTitle(Format f);
QString fileFilter(Format f);
QString fileSuffix(Format f);   // "xlsx", "html", "txt"

// Asks for a file name (empty: cancelled); gets the dialog's title, its filter and the default suffix.
using AskFileName = std::function<QString(const QString &title, const QString &filter,
                                          const QString &defaultSuffix)>;

// The screens' export: ask with the title (dialogTitle(f) when empty), then write the grid. Returns
// false when the dialog or the writing was cancelled (nothing is written). The file gets the format's
// extension when the name has none (or has "xls" for a workbook). Throws ExportError on a write failure.
bool exportGrid(const widgets::DataGrid &grid, Format f, const QString &title, const AskFileName &ask,
                dataset::Progress *progress = nullptr);
// Writes the grid to path in format f (the page's title is the grid's window title); false when
// cancelled through progress.
bool exportTo(const widgets::DataGrid &grid, Format f, const QString &path,
              dataset::Progress *progress = nullptr);
// The chosen name with the format's extension.
QString withSuffix(const QString &path, Format f);

} // namespace exporting
