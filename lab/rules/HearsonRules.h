#pragma once
// The oven moisture tests: the line formulas applied while the user types, the tray set of a method,
// the delete of a test, and the statistics of the report (sample standard deviation per shift, blend
// and grade, and over all listed lines).

#include "dbaccess/dbaccess.h"

#include <QList>
#include <QString>

#include <optional>

namespace hearson {

// The weights of one tray line and what follows from them.
struct LineWeights
{
    double tezinaTacne = 0;   // TEZINA_TACNE: the empty tray
    double duvanPreSus = 0;   // DUVAN_PRE_SUS: the sample before drying
    double tezinaBruto = 0;   // TEZINA_BRUTO: tray and sample before drying
    double tacnaPosleSus = 0; // TACNA_POSLE_SUS: tray and sample after drying
    double vlagaSadrzaj = 0;  // VLAGA_SADRZAJ: the weight lost in drying
    double vlagaH = 0;        // VLAGA_H: moisture in percent
};

// The fields whose change drives the formulas.
enum class Changed { TezinaTacne, DuvanPreSus, TezinaBruto, TacnaPosleSus };

// The field of a line's column name, if its change drives the formulas.
std::optional<Changed> drivingField(const QString &column);

// Applies the formulas after one field changed: the tray or the sample gives the gross weight, the
// gross weight the moisture content; the dried weight gives the content and then the Hearson moisture
// (rounded to two decimals). The Hearson moisture follows only the dried weight, and keeps its value
// while the content is 0 or the sample weighs 0.
void applyChange(Changed changed, LineWeights &w);

// Values a new line starts with: tray 0, sample 10, gross 10, nothing dried yet.
LineWeights newLine();

double round2(double v);
double round4(double v);

// The active trays of a method, in tray-number order.
inline const char *const kTacneSql
    = "select * from OD_LAB_TACNE where ID_VRSTA_MER = :idvrste and AKTIVNA = 1 order by BROJ";
QList<int> activeTrays(dbaccess::Connection &con, int idVrste);

// Deletes a test's lines and the test in one transaction.
void deleteTest(dbaccess::Connection &con, int id);

// The screen's list of tests in a period (:od_datuma..:do_datuma, days), with the method's name.
inline const char *const kZaglavljeSql
    = "select h.*, v.NAZIV as METODA from OD_HEARSON h inner join OD_VRSTA_MERENJA v "
      "on h.ID_VRSTE_MER = v.ID where h.DATUM between :od_datuma and :do_datuma order by h.DATUM, h.ID";

// The report's lines: every line of the method's tests in the period with its test's readings.
extern const char *const kIzvestajSql;
// The report's statistics: lines with a Hearson moisture above 0, grouped by shift, blend and grade.
extern const char *const kDevijacijaSql;

// The sample standard deviation from the sum of squares, the square of the sum and the count: 0 for a
// single value (or none), and 0 where rounding leaves the quantity under the root below zero.
double sampleDeviation(double sumOfSquares, double squareOfSum, qint64 n);

// The footer's standard deviation of VLAGA_H over the listed lines, rounded to four decimals; empty
// without lines.
std::optional<double> footerDeviation(double sumOfSquares, double sum, qint64 n);

} // namespace hearson
