/*
 * Computes line percentages, checks bale totals, spreads bales over work tables, and reads or
 * deletes a recipe's rows. allocateRecipe() fetches two ordered lists and hands them to
 * allocate(), which works in memory and only returns the rows. TotalCheck alone keeps state
 * between calls.
 */
#include "RecipeRules.h"

#include <cmath>

namespace recipe {

std::optional<double> linePercentage(double brojBala, double ukupnoBala)
{
    // Both as numbers with four decimals; the quotient keeps four decimals and is cut, not rounded.
    using dbaccess::Decimal;
    using dbaccess::Rounding;
    // Multiplying first saves digits: 1 of 3 bales gives 100 / 3 = 33.3333, while dividing first
    // would give 33.33. Since 2 of 3 gives 66.6666, lines can add up to slightly under 100.
    const dbaccess::DecimalResult hundredfold
        = Decimal::multiply(Decimal::fromDouble(brojBala, 4), Decimal{100, 0}, 4, Rounding::TowardZero);
    if (!hundredfold)
        return std::nullopt;
    const dbaccess::DecimalResult share
        = Decimal::divide(*hundredfold, Decimal::fromDouble(ukupnoBala, 4), 4, Rounding::TowardZero);
    if (!share)
        return std::nullopt; // no total (or a share beyond any count of bales)
    return share->toDouble();
}

void TotalCheck::loaded(double zbir)
{
    m_entered = false;
    m_checked = qint64(zbir);
}

// Each call uses up the entry and stores the sum, whatever the answer. With 90 loaded and a total
// of 100, an entry making 105 returns true; asking again returns false.
bool TotalCheck::tooMany(double zbir, double ukupnoBala)
{
    const qint64 sum = qint64(zbir);
    // Only an entry that raised the sum is checked.
    const bool raised = m_entered && sum > m_checked;
    m_entered = false;
    m_checked = sum;
    return raised && sum > qint64(ukupnoBala);
}

// The number sorts before the side, so IDs such as A01, B01 and A02 come in that order, which is
// also the order of filling.
const char *const kWorkTablesSql
    = "select ID, OPIS, substring(ID from 1 for 1) as STRANA, substring(ID from 2 for 2) as BROJ "
      "from OD_STOLOVI order by 4, 3";

QStringList workTables(dbaccess::Connection &con)
{
    dbaccess::Query q(con, kWorkTablesSql);
    q.open();
    QStringList out;
    while (q.next())
        out << q.value("ID").toString();
    return out;
}

std::vector<ClassBales> classesToAllocate(dbaccess::Connection &con, int idb)
{
    dbaccess::Query q(con,
        "select GRADE, sum(BROJ_BALA) as BROJ_BALA, substring(GRADE from 2 for 2) as KLASA, "
        "substring(GRADE from 1 for 1) as LIST from OD_BLEND_STAVKE where IDBLENDA = :idb "
        "group by GRADE order by 3, 4");
    q.setParam("idb", idb);
    q.open();
    std::vector<ClassBales> out;
    while (q.next())
        out.push_back({q.value("GRADE").toString(), int(q.value("BROJ_BALA").toDouble())});
    return out;
}

// Each table's quota is the remaining total over the remaining tables, rounded up: 95 bales give
// five tables of 10, then five of 9. It follows ukupnoBala, not the sum of klase, and at most ten
// tables are filled.
std::vector<Allocation> allocate(double ukupnoBala, const std::vector<ClassBales> &klase,
                                 const QStringList &stolovi)
{
    std::vector<Allocation> out;
    double T = ukupnoBala;
    double N = 10;
    qint64 q = klase.empty() ? 0 : qint64(std::ceil(T / N));
    size_t k = 0;
    qint64 carry = 0;
    for (const QString &sto : stolovi) {
        qint64 placed = 0; // counted against this table, a carried remainder as a whole
        qint64 n = 0;
        while (k < klase.size()) {
            // With a quota of 10, a class of 25 puts 10 on the first table and carries 15, puts 10
            // on the second and carries 5, then leaves the third room for 5 of the next class.
            if (carry > 0) {
                placed += carry;
                if (carry > q) {
                    n = q;
                    carry -= q;
                } else {
                    n = carry;
                    carry = 0;
                }
            } else {
                const qint64 b = klase[k].bala;
                placed += b;
                n = b;
                if (placed > q) {
                    n = b + q - placed; // what still fits
                    carry = b - n;
                }
            }
            // After an exactly full table the next class finds no room: n is 0, no row is written
            // and the whole class is carried.
            if (n > 0)
                out.push_back({sto, klase[k].klasa, int(n)});
            if (placed > q)
                break; // the class stays current for the next table
            ++k;
        }
        N -= 1;
        T -= double(q);
        // Leaves before N could divide as zero.
        if (N <= 0)
            break;
        q = qint64(std::ceil(T / N));
    }
    return out;
}

std::vector<Allocation> allocateRecipe(dbaccess::Connection &con, int idb, double ukupnoBala)
{
    return allocate(ukupnoBala, classesToAllocate(con, idb), workTables(con));
}

QString classCheckMessage(dbaccess::Connection &con, const QString &grade)
{
    dbaccess::Query q(con,
        "select COUNT(*) AS IMA_KLASA FROM TSISTEMMAGACIN WHERE OZNAKA = cast(:oznaka as varchar(100))");
    q.setParam("oznaka", grade);
    q.open();
    const int ima = q.next() ? q.value("IMA_KLASA").toInt() : 0;
    q.close();
    return ima == 0 ? "Ne postoji KLASA koja sadrzi u svom nazivu tekst: " + grade : QString();
}

// Null counts as switched off; only 1 gives an empty message.
QString originCheckMessage(const dbaccess::Value &provPorekla)
{
    if (!provPorekla.isNull() && provPorekla.toInt() == 1)
        return {};
    return "Ukoliko ste iskljucili proveru porekla duvana, onda ne smete unositi Poreklo.\r"
           "Takodje, internu klasu unesite samo jednom!!";
}

// Rows referring to the recipe go before its header, and a delete that throws never reaches the
// commit.
void deleteRecipe(dbaccess::Connection &con, int idb)
{
    dbaccess::Transaction transaction(con, dbaccess::Isolation::ReadCommitted);
    for (const char *sql : {"delete from OD_OBRADA_STO where IDBLENDA=:idb",
                            "delete from OD_BLEND_STAVKE where IDBLENDA=:idb",
                            "delete from OD_BLEND where ID=:idb"}) {
        dbaccess::Query q(con, sql);
        q.setParam("idb", idb);
        q.exec();
    }
    transaction.commit();
}

} // namespace recipe
