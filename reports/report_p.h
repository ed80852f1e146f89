#pragma once
// What the report's printing and its preview window share.

#include "reports/report.h"

#include <QPageLayout>

class QPrinter;
class QWidget;

namespace reports::detail {

// The printer's page for a prepared page: the paper upright, turned for a page wider than high.
QPageLayout printerLayoutFor(const PreparedPage &page);
// Every prepared page of the report on the printer, each with its own page layout.
void paintOnPrinter(const Report &r, QPrinter *printer);
// The window a print dialog opens over when the caller names none.
QWidget *activeWindow();

} // namespace reports::detail
