#pragma once
// Pivot export: the pivot table as the user sees it (column headers on top, row headers on the left,
// subtotals and grand totals in their places) to a spreadsheet (.xlsx). Header texts are text, the
// cells numbers with the data field's display format.
//
//   exporting::exportPivot(*cxPivot, {},
//       [&](const QString &title, const QString &filter, const QString &suffix) {
//           return interaction.saveFileName(title, filter, suffix); });

#include "exporting.h"
#include "widgets/pivotgrid.h"

namespace exporting {

// Throws ExportError when the file cannot be written; an existing file is replaced only once the new
// one is complete.
void exportPivotXlsx(const widgets::PivotGrid &pivot, const QString &path, const QString &sheetName = {});

// The screens' export of a pivot: asks with the title ("Izvoz podataka u excel" when empty), then
// writes the workbook with the "xlsx" extension. False when the dialog was cancelled.
bool exportPivot(const widgets::PivotGrid &pivot, const QString &title, const AskFileName &ask);

} // namespace exporting
