#include "OutputOverviewRules.h"

#include "dataset/listdefiner.h"

using dataset::DataSet;
using SummaryKind = outputoverview::SumKind;

namespace outputoverview {

// The period compares the date of DATUM_OBRADE with both ends included; written as a range so that
// the column's index serves it.
#define OUT_PERIOD                                                                                   \
    " g.DATUM_OBRADE >= cast(:od_datuma as date)"                                                    \
    " and g.DATUM_OBRADE < dateadd(1 day to cast(:do_datuma as date)) "

// A case whose DELETED is null (older rows) is live.
const char *const kKutijeSql = "select g.* from OD_OBRADA_GP g "
                               "where" OUT_PERIOD "and coalesce(g.DELETED, 0) = :obrisano "
                               "order by g.BARKOD desc, g.CASE_NO desc";

const char *const kObradaSql = "select * from OD_PRG_OBRADA_DUVANA(:od_datuma, :do_datuma)";

// The batch lines are summed per header in their own subqueries: joined to the cases they would be
// counted once per case. A batch number that is not a number (a header written elsewhere) reads as
// empty instead of failing the whole list.
const char *const kPotrosnjaSql
    = "select g.GRADE, g.BATCH_NO, g.IDZG, "
      "  case when trim(g.BATCH_NO) similar to '[0-9]{1,18}' then cast(trim(g.BATCH_NO) as bigint) end "
      "    as BROJ_BATCHA, "
      "  count(*) as BROJ_BALA_FG, sum(g.NETO) as NETO_FG, "
      "  (select sum(s.IZLAZ_KOL) from MG_STAV s where s.IDZG = g.IDZG) as BROJ_BALA_SD, "
      "  (select sum(s.IZLAZ_KOL_ALT) from MG_STAV s where s.IDZG = g.IDZG) as BRUTO_SD "
      "from OD_OBRADA_GP g "
      "where coalesce(g.DELETED, 0) = 0 and" OUT_PERIOD
      "group by g.GRADE, g.BATCH_NO, g.IDZG "
      "order by 4 desc, g.GRADE";

// A case without a tare (its grade has none) still counts its net in the gross. Older cases have
// DELETED null: they are live, and one line per grade with the others.
const char *const kSapIzlazSql
    = "select g.GRADE, coalesce(g.DELETED, 0) as DELETED, g.MOPI, g.SAP_BATCH, count(*) as BROJ_BALA, "
      "  sum(g.NETO) as NETO, "
      "  sum(g.TARA) as TARA, sum(coalesce(g.NETO, 0) + coalesce(g.TARA, 0)) as BRUTO, "
      "  min(g.CASE_NO) as OD_BROJA, "
      "  max(g.CASE_NO) as DO_BROJA "
      "from OD_OBRADA_GP g "
      "where coalesce(g.DELETED, 0) = :obrisano and" OUT_PERIOD
      "group by g.GRADE, coalesce(g.DELETED, 0), g.MOPI, g.SAP_BATCH "
      "order by g.GRADE, g.MOPI, g.SAP_BATCH";

#undef OUT_PERIOD

QStringList periodStatements()
{
    return {kKutijeSql, kObradaSql, kPotrosnjaSql, kSapIzlazSql};
}

void defineKutije(DataSet &ds, dbaccess::Connection *con)
{
    dataset::ListDefiner{con}(ds, "cdsKutije", kKutijeSql, "ID");
}

void defineObrada(DataSet &ds, dbaccess::Connection *con, const char *name)
{
    dataset::ListDefiner{con}(ds, name, kObradaSql);
}

void definePotrosnja(DataSet &ds, dbaccess::Connection *con)
{
    dataset::ListDefiner{con}(ds, "cdsPotrosnja", kPotrosnjaSql);
}

void defineSapIzlaz(DataSet &ds, dbaccess::Connection *con)
{
    dataset::ListDefiner{con}(ds, "cdsSapIzlaz", kSapIzlazSql);
}

int obrisanoFor(Qt::CheckState state)
{
    return state == Qt::Checked ? 1 : 0;
}

void setPeriod(DataSet &ds, const QDate &od, const QDate &doDatuma)
{
    ds.close();
    ds.setParam("od_datuma", od);
    ds.setParam("do_datuma", doDatuma);
}

void setObrisano(DataSet &ds, int obrisano)
{
    ds.setParam("obrisano", obrisano);
}

std::vector<Summary> footerSums(Tab tab)
{
    switch (tab) {
    case Tab::Kutije:
        // The gross weight goes without decimals under the list, with two under each group.
        return {{"BARKOD", SummaryKind::Count, kFooterCount},
                {"NETO", SummaryKind::Sum, kMass},
                {"TARA", SummaryKind::Sum, kMass},
                {"BRUTO", SummaryKind::Sum, kFooterCount}};
    case Tab::Obrada:
        return {{"BROJ_BALA", SummaryKind::Sum, kFooterCount}, {"NETO", SummaryKind::Sum, kMass}};
    case Tab::Potrosnja:
        return {{"BROJ_BALA_FG", SummaryKind::Sum, kFooterCount},
                {"NETO_FG", SummaryKind::Sum, kMass},
                {"BROJ_BALA_SD", SummaryKind::Sum, kFooterCount},
                {"BRUTO_SD", SummaryKind::Sum, kMass}};
    case Tab::SapIzlaz:
        return {{"BROJ_BALA", SummaryKind::Sum, kFooterCount},
                {"NETO", SummaryKind::Sum, kMass},
                {"TARA", SummaryKind::Sum, kMass},
                {"BRUTO", SummaryKind::Sum, kMass}};
    case Tab::Pivot:
        break;
    }
    return {};
}

std::vector<Summary> groupSums(Tab tab)
{
    switch (tab) {
    case Tab::Kutije:
        return {{"BARKOD", SummaryKind::Count, kGroupCount},
                {"NETO", SummaryKind::Sum, kMass},
                {"TARA", SummaryKind::Sum, kMass},
                {"BRUTO", SummaryKind::Sum, kMass}};
    case Tab::Obrada:
        return {{"DATUM", SummaryKind::Count, kGroupCount}, {"NETO", SummaryKind::Sum, kMass}};
    case Tab::Potrosnja:
        return {{"BROJ_BALA_FG", SummaryKind::Sum, kGroupCount},
                {"NETO_FG", SummaryKind::Sum, kMass},
                {"BROJ_BALA_SD", SummaryKind::Sum, kGroupCount},
                {"BRUTO_SD", SummaryKind::Sum, kMass}};
    case Tab::SapIzlaz:
        return {{"BROJ_BALA", SummaryKind::Sum, kGroupCount},
                {"NETO", SummaryKind::Sum, kMass},
                {"TARA", SummaryKind::Sum, kMass},
                {"BRUTO", SummaryKind::Sum, kMass}};
    case Tab::Pivot:
        break;
    }
    return {};
}

} // namespace outputoverview
