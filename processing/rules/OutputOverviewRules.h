#pragma once
// The lists of the output overview, apart from the screen that shows them: the finished cases of a
// period (live or deleted), the processed tobacco per case with its list part, the consumption of raw
// tobacco per batch and the SAP output report per grade, with the footer and group sums each list
// shows. Nothing here builds a widget.

#include "dataset/dataset.h"

#include <QDate>

#include <vector>

namespace outputoverview {

// The lists' statements over a period.
QStringList periodStatements();

// Cases of the period (DATUM_OBRADE), live or deleted by :obrisano, the highest barcode first.
extern const char *const kKutijeSql;
// The processed tobacco of the period: every column of OD_PRG_OBRADA_DUVANA.
extern const char *const kObradaSql;
// Live cases of the period per grade and batch, with the bales and the gross weight of every line
// of the case's batch header (whatever the lines' dates), the highest batch number first.
extern const char *const kPotrosnjaSql;
// Live cases of the period per grade, Mo-PI and SAP batch: counts, weights and the case numbers from
// and to.
extern const char *const kSapIzlazSql;

void defineKutije(dataset::DataSet &ds, dbaccess::Connection *con);
// The processed tobacco is read twice: for its grid and for the pivot, each with its own period.
void defineObrada(dataset::DataSet &ds, dbaccess::Connection *con, const char *name);
void definePotrosnja(dataset::DataSet &ds, dbaccess::Connection *con);
void defineSapIzlaz(dataset::DataSet &ds, dbaccess::Connection *con);

// The cases' :obrisano from the check box "Obrisane kutije": 1 only when ticked; unticked and the
// undecided state it starts in both list the live cases.
int obrisanoFor(Qt::CheckState state);

// Closes the list and sets its period (and for the cases and the SAP report :obrisano); the caller
// opens it.
void setPeriod(dataset::DataSet &ds, const QDate &od, const QDate &doDatuma);
void setObrisano(dataset::DataSet &ds, int obrisano);

// One sum a grid shows under its rows or under each group: the total of the field's values, or the
// number of rows.
enum class SumKind { Sum, Count };
struct Summary
{
    const char *field;
    SumKind kind;
    const char *format;
};

// Counts in a footer, counts in a group footer, and masses.
inline const char *const kFooterCount = "###,###,#0";
inline const char *const kGroupCount = "###,###,##0";
inline const char *const kMass = "###,###,##0.00";

enum class Tab { Kutije, Obrada, Pivot, Potrosnja, SapIzlaz };

// The sums under the whole list and under each group of a tab's grid (none for the pivot).
std::vector<Summary> footerSums(Tab tab);
std::vector<Summary> groupSums(Tab tab);

} // namespace outputoverview
