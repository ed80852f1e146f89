/*
 * Supplies the laboratory reports with their selects and with the column statistics shown for the
 * listed rows. deviationRow drives the deviation: for each field columnValues pulls the column out
 * of the loaded data set, and sampleDeviation reduces it to one number, using columnStats for the
 * mean.
 */
#include "LabReportRules.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace lab {

const QString kStemReportSql
    = "select * from OD_LAB_IZVESTAJ(:od_datuma, :do_datuma, :id_transakcije) order by DATUM, VREME";

// Each _SUM2 column is the square of that row's own value, not a sum; adding them up over rows
// gives the sum of squares.
const QString kDegradationReportSql
    = "select d.*, d.OVER1 * d.OVER1 as OVER1_SUM2, d.OVER12 * d.OVER12 as OVER12_SUM2, "
      "d.TOTALOVER1_12 * d.TOTALOVER1_12 as TOTALOVER1_12_SUM2, d.OVER14 * d.OVER14 as OVER14_SUM2, "
      "d.TOTALOVER1_14 * d.TOTALOVER1_14 as TOTALOVER1_14_SUM2, d.OVER18 * d.OVER18 as OVER18_SUM2, "
      "d.ONPAN * d.ONPAN as ONPAN_SUM2, d.TOTALOVER18_PAN * d.TOTALOVER18_PAN as TOTALOVER18_PAN_SUM2 "
      "from OD_LAB_IZV_DEGRAD(:od_datuma, :do_datuma, :id_transakcije) d order by d.DATUM, d.VREME";

// A barcode is matched to one bale row, the live one first: the bale table may hold a deleted row
// beside the live one, and a join to both would count the record's items twice.
const QString kForeignMatterSql
    = "select r.NAZIV as OPIS_PARAMETRA1, r.IDGRUPE, t.OPIS as TRANSAKCIJA, p.IDGRADE, p.ID_UZORKA, "
      "p.DATUM, b.KOOPERANTID, k.KOMITENT, p.BARKOD, sum(m.KOLICINA) as KOLICINA, "
      "sum(m.PROCENAT) as PROCENAT "
      "from OD_PROCESSING p "
      "inner join OD_LAB_MERENJA m on m.IDPROCESA = p.ID "
      "inner join OD_PARAMETRI_MER r on r.ID = m.PARAMETAR1 "
      "left join OD_TRANSAKCIJE t on t.ID = p.VRSTA_TRANSAKCIJE "
      "left join TBALA_MG b on b.ID = (select first 1 x.ID from TBALA_MG x where x.BARKOD = p.BARKOD "
      "order by coalesce(x.OBRISANO, 0), x.ID) "
      "left join TBLKOMITENTI k on k.SIFRA_KOMITENTA = b.KOOPERANTID "
      "where p.VRSTA_TRANSAKCIJE = :id_transakcije and p.DATUM between :od_datuma and :do_datuma "
      "and p.STATUS is distinct from 'D' "
      "group by r.NAZIV, r.IDGRUPE, t.OPIS, p.IDGRADE, p.ID_UZORKA, p.DATUM, b.KOOPERANTID, k.KOMITENT, "
      "p.BARKOD";

// Rounding to four decimals removes the binary residue of the addition: 0.1 + 0.2 + 0.3 comes out
// slightly above 0.6 and is returned as 0.6.
double ukupnoSteam(double procenatObj, double procenat7sl, double procenat12sl)
{
    const double sum = procenatObj + procenat7sl + procenat12sl;
    return std::round(sum * 10000.0) / 10000.0;
}

// Nulls are passed over and do not count in the average: 4, null and 8 average 6. Without a single
// value there is no minimum, maximum or average.
ColumnStats columnStats(const std::vector<std::optional<double>> &values)
{
    ColumnStats s;
    double sum = 0;
    int count = 0;
    for (const std::optional<double> &v : values) {
        if (!v)
            continue;
        sum += *v;
        s.min = s.min ? std::min(*s.min, *v) : *v;
        s.max = s.max ? std::max(*s.max, *v) : *v;
        ++count;
    }
    if (count)
        s.avg = sum / count;
    return s;
}

// Works in two passes, first the mean and then the squared distances from it. For 2, 4 and 6 the
// mean is 4 and the squares add up to 8, so the result is the root of 8 / 2, which is 2. One value
// would make the divisor 0, so it gives no result.
std::optional<double> sampleDeviation(const std::vector<std::optional<double>> &values)
{
    const qsizetype n = qsizetype(values.size());
    if (n < 2)
        return std::nullopt;
    const double m = columnStats(values).avg.value_or(0);
    double squares = 0;
    for (const std::optional<double> &v : values) {
        const double d = v.value_or(0) - m;
        squares += d * d;
    }
    return std::sqrt(squares / double(n - 1));
}

// Gives one entry per record in record order, with nulls kept as empty entries. An unknown field
// gives an empty vector instead.
std::vector<std::optional<double>> columnValues(const dataset::DataSet &ds, const QString &field)
{
    const int fi = ds.fieldIndex(field);
    std::vector<std::optional<double>> out;
    if (fi < 0)
        return out;
    const int n = ds.recordCount();
    out.reserve(size_t(n));
    for (int r = 0; r < n; ++r) {
        const dbaccess::Value v = ds.value(r, fi);
        out.push_back(v.isNull() ? std::nullopt : std::optional<double>(v.toDouble()));
    }
    return out;
}

// Pairs keep the order of fields. A field the data set lacks yields no values and so no deviation,
// and is left out of the row instead of showing 0.
std::vector<std::pair<QString, double>> deviationRow(const dataset::DataSet &ds, const QStringList &fields)
{
    std::vector<std::pair<QString, double>> row;
    if (!ds.isActive() || ds.recordCount() < 2)
        return row;
    for (const QString &f : fields)
        if (const std::optional<double> s = sampleDeviation(columnValues(ds, f)))
            row.emplace_back(f, *s);
    return row;
}

} // namespace lab
