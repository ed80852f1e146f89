#pragma once
// The overview of raw tobacco taken into processing, apart from the screen: the four lists (per batch,
// per bale for the pivot, the SAP input report, per grower), the value and net weight computed for
// each row, and the sums the footers show. Nothing here builds a widget.

#include "dataset/dataset.h"

#include <QColor>
#include <QDate>

#include <optional>

namespace inputoverview {

// The lists of the four tabs, in tab order.
enum class List { PoBatchevima, Pivot, SapUlaz, PoProizvodjacima };

// Column colours of the per-batch grid: the blend pale green, the internal class pale pink.
inline const QColor kPaleGreen(215, 249, 210);
inline const QColor kPalePink(255, 221, 255);

// Number masks: counts in group footers and in the grid's footer, masses and values.
inline const QString kCountGroupMask = QStringLiteral("###,###,##0");
inline const QString kCountFooterMask = QStringLiteral("###,###,#0");
inline const QString kAmountMask = QStringLiteral("###,###,##0.00");

// The list's statement: batch headers of :mg and :doc whose processing date lies in
// :od_datuma..:do_datuma (both ends included), summed per the list's grouping.
QString sql(List list);
// The four lists' statements.
QStringList periodStatements();

// Defines a list (statement, calculated fields for the lists that carry a price) on con.
void defineList(dataset::DataSet &ds, dbaccess::Connection *con, List list);
// Closes the list and opens it again on the period (mg 10, doc 6001). A reversed period lists nothing.
void reopen(dataset::DataSet &ds, const QDate &od, const QDate &doDatuma);

// Weight times price as two fixed-point numbers of four decimals: their product kept to four decimals,
// then to two (half away from zero both times). A null counts as 0. A product beyond what a number of
// four decimals holds in 64 bits (about 9.2e14) gives none: the row's value stays empty.
std::optional<dbaccess::Decimal> vrednost(const dbaccess::Value &tezina, const dbaccess::Value &cena);
// The measured weight less the packaging; a null counts as 0.
double netoTezina(const dbaccess::Value &tezina, const dbaccess::Value &ambalaza);

// The sums under a list, over the rows it holds (fields it does not have stay 0).
struct Totals
{
    int rows = 0;
    double brojBala = 0;
    double tezina = 0;
    double ambalaza = 0;
    double netomasa = 0;
    double netoTezina = 0;
    dbaccess::Decimal vrednost{0, 2};
    int bezVrednosti = 0; // rows left out of vrednost: an empty value, or one the sum cannot hold
};
Totals totals(dataset::DataSet &ds);

} // namespace inputoverview
