#pragma once
// The rules of a blend recipe, apart from its screen: a line's percentage, the check of the lines'
// bales against the recipe's total, the spread of the bales over the work tables, the checks made
// while a line or the header is edited, and the delete of a whole recipe.

#include "dbaccess/dbaccess.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace recipe {

// The screen's list of recipes made in a period (:od_datum..:do_datum, days), with the worker's name.
inline const char *const kRecipeListSql
    = "select b.*, r.RADNIK from OD_BLEND b inner join TBLRADNICI r on r.SIFRA_RADNIKA = b.SIFRA_RADNIKA "
      "where b.DATUM between :od_datum and :do_datum order by b.ID";

// A line's share of the total: bales * 100 / total in fixed point with four decimals, the division
// truncating. No total (0) gives none: the line keeps the percentage it has (so does a share beyond
// what a number of four decimals holds).
std::optional<double> linePercentage(double brojBala, double ukupnoBala);

// The bales of the lines against the recipe's total. Only an entry counts: lines loaded from the
// server (even above a total lowered later), a new line's defaults and a lowered count are left alone.
class TotalCheck
{
public:
    static inline const QString kTooMany = "Veci broj bala!";

    // The lines just loaded, with their bale sum.
    void loaded(double zbir);
    // The user entered a line's bale count.
    void entered() { m_entered = true; }
    // The lines were summed again (zbir); true when the line just entered must go: its entry raised
    // the sum above the total (both taken as whole bales). Equal is accepted.
    bool tooMany(double zbir, double ukupnoBala);

private:
    bool m_entered = false;
    qint64 m_checked = 0; // the sum the check last saw
};

// One class of the recipe with the bales of its lines.
struct ClassBales
{
    QString klasa;
    int bala = 0;
};

// One allocation row: work table, class, bales.
struct Allocation
{
    QString sto;
    QString klasa;
    int bala = 0;
};

// The work tables in the order they take bales: by number (characters 2 and 3 of the ID), then side
// (character 1). The screen's table list reads the same.
extern const char *const kWorkTablesSql;
QStringList workTables(dbaccess::Connection &con);
// The saved lines of recipe idb summed per class, in order of characters 2-3 of the class, then 1.
std::vector<ClassBales> classesToAllocate(dbaccess::Connection &con, int idb);

// The spread of the classes (in their order) over the tables (in their order): a quota of
// ceil(T / N) per table with N = 10, each next quota recomputed from what the previous quotas took
// (T -= q, N -= 1), not from what was placed. A class larger than what is left of a table continues on
// the next table. At most ten tables take bales; with fewer the rest stays unallocated.
std::vector<Allocation> allocate(double ukupnoBala, const std::vector<ClassBales> &klase,
                                 const QStringList &stolovi);
// The spread of recipe idb's saved lines over the plant's work tables.
std::vector<Allocation> allocateRecipe(dbaccess::Connection &con, int idb, double ukupnoBala);

// The message for a line's class that no internal class has, or nothing.
QString classCheckMessage(dbaccess::Connection &con, const QString &grade);
// The warning when the header's origin check is switched to anything but 1, or nothing.
QString originCheckMessage(const dbaccess::Value &provPorekla);

// Deletes recipe idb with its allocation and lines, all or nothing (read committed). Throws the
// server's error; the connection then holds no transaction and nothing is deleted.
void deleteRecipe(dbaccess::Connection &con, int idb);

} // namespace recipe
