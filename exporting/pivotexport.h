#pragma once
// Pivot export: the pivot table as the user sees it (column headers on top, row headers on the left,
// subtotals and grand totals in their places) to a spreadsheet (.xlsx). Header texts are text, the
// cells numbers with the data field's display format. The table is a computed dataset::PivotTable's
// result; a pivot grid's is its own table as shown.
//
//   dataset::PivotTable table(&cdsPrg, widgets::formatValue);
//   ... fields placed ...
//   exporting::exportPivotXlsx(table.result(), path);
//   exporting::exportPivot(*cxPivot, {},
//       [&](const QString &title, const QString &filter, const QString &suffix) {
//           return interaction.saveFileName(title, filter, suffix); });

#include "exporting.h"
#include "dataset/pivottable.h"

namespace widgets {
class PivotGrid;
}

namespace exporting {

// Throws ExportError when the file cannot be written; an existing file is replaced only once the new
// one is complete. The rows written are reported to progress; when it asks to stop this returns false
// and leaves neither a new file nor a part of one (an existing file stays as it was).
bool exportPivotXlsx(const dataset::PivotResult &table, const QString &path, const QString &sheetName = {},
                     dataset::Progress *progress = nullptr);
// The pivot grid's table as it shows it.
bool exportPivotXlsx(const widgets::PivotGrid &pivot, const QString &path, const QString &sheetName = {},
                     dataset::Progress *progress = nullptr);

// The screens' export of a pivot: asks with the title ("Izvoz podataka u excel" when empty), then
// writes the workbook with the "xlsx" extension. False when the dialog or the writing was cancelled.
bool exportPivot(const dataset::PivotResult &table, const QString &title, const AskFileName &ask,
                 dataset::Progress *progress = nullptr);
bool exportPivot(const widgets::PivotGrid &pivot, const QString &title, const AskFileName &ask,
                 dataset::Progress *progress = nullptr);

} // namespace exporting
