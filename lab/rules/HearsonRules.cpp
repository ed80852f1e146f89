/*
 * Holds the arithmetic and the database statements of the oven moisture tests. While a line is
 * edited, drivingField turns a column name into the change that applyChange works on, and
 * applyChange recalculates the dependent weights in place. The report side pairs its selects with
 * sampleDeviation, which needs only sums and a count and not the single values.
 */
#include "HearsonRules.h"

#include <cmath>

namespace hearson {

// Case does not matter. An empty result means that an edit of the column calls for no
// recalculation; the calculated columns are among these.
std::optional<Changed> drivingField(const QString &column)
{
    const QString c = column.toUpper();
    if (c == "TEZINA_TACNE")
        return Changed::TezinaTacne;
    if (c == "DUVAN_PRE_SUS")
        return Changed::DuvanPreSus;
    if (c == "TEZINA_BRUTO")
        return Changed::TezinaBruto;
    if (c == "TACNA_POSLE_SUS")
        return Changed::TacnaPosleSus;
    return std::nullopt;
}

double round2(double v)
{
    return std::round(v * 100.0) / 100.0;
}

double round4(double v)
{
    return std::round(v * 10000.0) / 10000.0;
}

// With a tray of 20 and a sample of 10 the gross weight becomes 30; a dried weight of 28.8 then
// gives a content of 1.2 and a moisture of 1.2 * 100 / 10 = 12.
void applyChange(Changed changed, LineWeights &w)
{
    switch (changed) {
    case Changed::TezinaTacne:
    case Changed::DuvanPreSus:
        w.tezinaBruto = w.duvanPreSus + w.tezinaTacne;
        [[fallthrough]]; // a new gross weight gives a new content
    case Changed::TezinaBruto:
        w.vlagaSadrzaj = w.tezinaBruto - w.tacnaPosleSus;
        break;
    case Changed::TacnaPosleSus:
        w.vlagaSadrzaj = w.tezinaBruto - w.tacnaPosleSus;
        // A sample of 0 gives no percentage: the moisture keeps what it had.
        if (w.vlagaSadrzaj != 0 && w.duvanPreSus != 0)
            w.vlagaH = round2(w.vlagaSadrzaj * 100.0 / w.duvanPreSus);
        break;
    }
}

LineWeights newLine()
{
    LineWeights w;
    w.duvanPreSus = 10;
    w.tezinaBruto = 10;
    return w;
}

QList<int> activeTrays(dbaccess::Connection &con, int idVrste)
{
    dbaccess::Query q(con, kTacneSql);
    q.setParam("idvrste", idVrste);
    q.open();
    QList<int> out;
    while (q.next())
        out << q.value("BROJ").toInt();
    return out;
}

// The lines point to their test through IDZ, so they go first, and the single commit comes after
// both deletes.
void deleteTest(dbaccess::Connection &con, int id)
{
    dbaccess::Transaction transaction(con, dbaccess::Isolation::ReadCommitted);
    dbaccess::Query qDeleteMerenje(con, "delete from OD_HEARSON_STAVKE where IDZ = :idz");
    qDeleteMerenje.setParam("idz", id);
    qDeleteMerenje.exec();
    dbaccess::Query qDelete(con, "delete from OD_HEARSON where ID = :id");
    qDelete.setParam("id", id);
    qDelete.exec();
    transaction.commit();
}

// Unlike kDevijacijaSql, this keeps lines whose VLAGA_H is 0.
const char *const kIzvestajSql
    = "select z.DATUM, z.MERENJE_START, z.MERENJE_STOP, z.PRITISAK_START, z.PRITISAK_STOP, z.TEMP_START, "
      "z.TEMP_STOP, z.VLAGA_START, z.VLAGA_STOP, z.PROTOK_V, s.* "
      "from OD_HEARSON_STAVKE s inner join OD_HEARSON z on z.ID = s.IDZ "
      "where z.ID_VRSTE_MER = :vrsta_merenja and z.DATUM between :od_datuma and :do_datuma "
      "order by z.DATUM, s.ID";

// SUMA_VLAGE_H, VLAGA_H_2 and BROJ_MERENJA are the three arguments of sampleDeviation. The left
// join keeps lines without a blend, and grouping by IDBLENDA as well keeps blends with the same
// label apart.
const char *const kDevijacijaSql
    = "select s.IDSMENE, s.GRADE, b.OZNAKA_BLENDA as BLEND, "
      "sum(s.VLAGA_H * s.VLAGA_H) as SUMA_VLAGE_H, sum(s.VLAGA_H) * sum(s.VLAGA_H) as VLAGA_H_2, "
      "count(*) as BROJ_MERENJA, min(s.VLAGA_H) as \"Min\", max(s.VLAGA_H) as \"Max\", "
      "avg(s.VLAGA_H) as \"Avg\" "
      "from OD_HEARSON_STAVKE s inner join OD_HEARSON z on z.ID = s.IDZ "
      "left join OD_OZNAKA_BLENDA b on b.ID = s.IDBLENDA "
      "where z.ID_VRSTE_MER = :vrsta_merenja and z.DATUM between :od_datuma and :do_datuma "
      "and s.VLAGA_H > 0 "
      "group by s.IDSMENE, s.IDBLENDA, b.OZNAKA_BLENDA, s.GRADE "
      "order by s.IDSMENE, b.OZNAKA_BLENDA, s.GRADE";

// For 10, 12 and 14 the sum of squares is 440 and the squared sum 1296: (440 - 1296 / 3) / 2 = 4,
// so the deviation is 2.
double sampleDeviation(double sumOfSquares, double squareOfSum, qint64 n)
{
    if (n <= 1)
        return 0;
    const double underRoot = (sumOfSquares - squareOfSum / double(n)) / double(n - 1);
    return underRoot > 0 ? std::sqrt(underRoot) : 0.0;
}

// Takes the plain sum and squares it itself, whereas sampleDeviation expects it squared already.
std::optional<double> footerDeviation(double sumOfSquares, double sum, qint64 n)
{
    if (n <= 0)
        return std::nullopt;
    return round4(sampleDeviation(sumOfSquares, sum * sum, n));
}

} // namespace hearson
