#pragma once
// The statistics of the lab reports that need no widgets: the queries, the total stem share of a
// stem analysis, the footer's average, minimum and maximum of a column, and the standard deviation
// row of the two sieve-analysis reports.

#include "dataset/dataset.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace lab {

// The stem analyses of a period (`od_datuma`, `do_datuma`, `id_transakcije` 4), by date and time.
extern const QString kStemReportSql;
// The lamina degradation results of a period (kind 6), by date and time, with the square of each
// percentage beside it (OVER1_SUM2 ...).
extern const QString kDegradationReportSql;
// The foreign matter of a period: per parameter, group, grade, sampling place, day and bale barcode
// the pieces (KOLICINA) and grams (PROCENAT), with the bale's grower when the barcode names a bale.
extern const QString kForeignMatterSql;

// "Total stem % (A+B+C)": the shares of fractions A, B and C, to four decimal places.
double ukupnoSteam(double procenatObj, double procenat7sl, double procenat12sl);

// Average, minimum and maximum of a column's values, missing ones left out (as the footer shows
// them); empty when no value is there.
struct ColumnStats
{
    std::optional<double> avg, min, max;
};
ColumnStats columnStats(const std::vector<std::optional<double>> &values);

// The sample standard deviation of a column around its average: sqrt(sum (x - avg)^2 / (n - 1))
// over all n rows, a missing value counting as 0 (the average is still that of the values there).
// Empty with fewer than two rows.
std::optional<double> sampleDeviation(const std::vector<std::optional<double>> &values);

// The values of a field over every row of a list (null ones empty).
std::vector<std::optional<double>> columnValues(const dataset::DataSet &ds, const QString &field);

// The standard deviation row of a report: per field its deviation over the listed rows. Empty with
// fewer than two rows: the footer then keeps what its summaries show.
std::vector<std::pair<QString, double>> deviationRow(const dataset::DataSet &ds, const QStringList &fields);

} // namespace lab
