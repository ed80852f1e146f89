#include "InputOverviewRules.h"

#include "ProcessingCodes.h"
#include "dataset/reopen.h"

using dataset::DataSet;
using dbaccess::Decimal;
using dbaccess::Value;

namespace inputoverview {

namespace {

// Every list starts from the batch headers of the period and their lines. A bale row whose OBRISANO
// is null (older rows) is live. The period compares the date of DATUM_OBRADE with both ends
// included, written as a range so that the column's index serves it.
const char *const kBatchesOfPeriod
    = "from MG_ZG z "
      "inner join MG_STAV s on z.ID = s.IDZG ";
const char *const kWhere
    = "where z.SIFRA_MAGACINA = :mg and z.SIFRA_DOKUMENTA = :doc "
      "and z.DATUM_OBRADE >= cast(:od_datuma as date) "
      "and z.DATUM_OBRADE < dateadd(1 day to cast(:do_datuma as date)) ";

// Per batch; with perBale the batch's ID and the bale's barcode number as well (the pivot's list).
// The warehouse row keeps the packaging in grams, like the purchase side: the lists show kilograms.
// The lines are summed per key (batch, price class, sub-grade, internal class, series, and for the
// pivot the bale's number) first; the names are joined to those few rows and summed once more by
// what the list shows, so that two keys of one name still make one row.
QString perBatchSql(bool perBale)
{
    const QString names = QStringLiteral(
        "z.BROJ_BATCHA, z.IDBLEND, z.DATUM_OD, z.DATUM_OBRADE, z.OPIS, b.OPIS, b.UKUPNO_BALA, b.DATUM, "
        "c.KLASA, c.SAP_MATNUM, c.CENA, k.KOD, k.BROJ_SERIJE, ps.PODSORTA, p.OPIS");
    const QString innerKeys = QStringLiteral("s.IDZG, m.KLASA, m.PODSORTAID, s.KOD, s.BROJ_SERIJE")
        + (perBale ? QStringLiteral(", m.BRBARKODA") : QString());
    return QStringLiteral(
               "select z.BROJ_BATCHA, z.IDBLEND, z.DATUM_OD, z.DATUM_OBRADE, z.OPIS, b.OPIS as BLEND, "
               "b.UKUPNO_BALA, b.DATUM, c.KLASA, c.SAP_MATNUM, c.CENA, k.KOD, k.BROJ_SERIJE, ps.PODSORTA, "
               "p.OPIS as POREKLO, ")
        + (perBale ? QStringLiteral("z.ID as IDBATCHA, k.BRBARKODA as BARKOD, ") : QString())
        + QStringLiteral("sum(k.BROJ_BALA) as BROJ_BALA, sum(k.TEZINA) as TEZINA, "
                         "sum(k.AMBALAZA) as AMBALAZA, sum(k.NETOMASA) as NETOMASA "
                         "from (select ")
        + innerKeys
        + QStringLiteral(", sum(s.IZLAZ_KOL) as BROJ_BALA, sum(s.IZLAZ_KOL_ALT) as TEZINA, "
                         "sum(m.AMBALAZA / 1000.0000) as AMBALAZA, sum(m.NETOMASA) as NETOMASA ")
        + kBatchesOfPeriod
        + QStringLiteral("inner join TBALA_MG m on m.BALAID = s.BALAID and coalesce(m.OBRISANO, 0) = 0 ")
        + kWhere + QStringLiteral("group by ") + innerKeys
        + QStringLiteral(") k "
                         "inner join MG_ZG z on z.ID = k.IDZG "
                         "inner join OD_BLEND b on b.ID = z.IDBLEND "
                         "inner join TSISTEMKLASACENA c on c.KLASACENAID = k.KLASA "
                         "inner join TSISTEMPODSORTA ps on ps.PODSORTAID = k.PODSORTAID "
                         "inner join TSISTEM_POREKLO p on p.ID = ps.POREKLOID "
                         "group by ")
        + names + (perBale ? QStringLiteral(", z.ID, k.BRBARKODA") : QString())
        + QStringLiteral(" order by z.BROJ_BATCHA, k.KOD");
}

// The purchase side's bale table holds the packaging in grams: the report shows kilograms.
const char *const kSapSql
    = "select c.KLASA, c.SAP_MATNUM, c.CENA, sum(s.IZLAZ_KOL) as BROJ_BALA, "
      "sum(s.IZLAZ_KOL_ALT) as TEZINA, sum(b.AMBALAZA / 1000.0000) as AMBALAZA, "
      "sum(b.NETOMASA) as NETOMASA, zb.OZNAKA_BLENDA "
      "from MG_ZG z "
      "inner join MG_STAV s on z.ID = s.IDZG "
      "inner join OD_BLEND bl on bl.ID = z.IDBLEND "
      "inner join OD_OZNAKA_BLENDA zb on zb.ID = bl.IDBLENDA "
      "inner join TBALA b on b.BALAID = s.BALAID and coalesce(b.OBRISANO, 0) = 0 "
      "inner join TSISTEMKLASACENA c on c.KLASACENAID = b.KLASA "
      "where z.SIFRA_MAGACINA = :mg and z.SIFRA_DOKUMENTA = :doc "
      "and z.DATUM_OBRADE >= cast(:od_datuma as date) "
      "and z.DATUM_OBRADE < dateadd(1 day to cast(:do_datuma as date)) "
      "group by c.KLASA, c.SAP_MATNUM, c.CENA, zb.OZNAKA_BLENDA "
      "order by c.KLASA";

// The blend designation's ID is named apart from the recipe's (both are ID in their tables).
const char *const kGrowerSql
    = "select z.BROJ_BATCHA, z.IDBLEND, b.ID, zb.ID as IDOZBLENDA, z.DATUM_OD, z.DATUM_OBRADE, z.OPIS, "
      "b.OPIS as BLEND, zb.OZNAKA_BLENDA, b.DATUM, c.KLASA, s.KOD, ps.PODSORTA, p.OPIS as POREKLO, "
      "sum(s.IZLAZ_KOL) as BROJ_BALA, sum(s.IZLAZ_KOL_ALT) as TEZINA, sum(m.NETOMASA) as NETOMASA, "
      "s.KOOPERANTID, k.KOMITENT "
      "from MG_ZG z "
      "inner join MG_STAV s on z.ID = s.IDZG "
      "inner join OD_BLEND b on b.ID = z.IDBLEND "
      "inner join OD_OZNAKA_BLENDA zb on zb.ID = b.IDBLENDA "
      "inner join TBALA_MG m on m.ID = s.IDBALAMG and coalesce(m.OBRISANO, 0) = 0 "
      "inner join TSISTEMKLASACENA c on c.KLASACENAID = m.KLASA "
      "inner join TSISTEMPODSORTA ps on ps.PODSORTAID = m.PODSORTAID "
      "inner join TSISTEM_POREKLO p on p.ID = ps.POREKLOID "
      "inner join TBLKOMITENTI k on k.SIFRA_KOMITENTA = s.KOOPERANTID "
      "where z.SIFRA_MAGACINA = :mg and z.SIFRA_DOKUMENTA = :doc "
      "and z.DATUM_OBRADE >= cast(:od_datuma as date) "
      "and z.DATUM_OBRADE < dateadd(1 day to cast(:do_datuma as date)) "
      "group by z.BROJ_BATCHA, z.IDBLEND, b.ID, zb.ID, z.DATUM_OD, z.DATUM_OBRADE, z.OPIS, b.OPIS, "
      "zb.OZNAKA_BLENDA, b.DATUM, c.KLASA, s.KOD, ps.PODSORTA, p.OPIS, s.KOOPERANTID, k.KOMITENT "
      "order by z.BROJ_BATCHA, s.KOD";

bool hasPrice(List list)
{
    return list != List::PoProizvodjacima;
}

} // namespace

QString sql(List list)
{
    switch (list) {
    case List::PoBatchevima: return perBatchSql(false);
    case List::Pivot: return perBatchSql(true);
    case List::SapUlaz: return QString::fromLatin1(kSapSql);
    case List::PoProizvodjacima: break;
    }
    return QString::fromLatin1(kGrowerSql);
}

QStringList periodStatements()
{
    QStringList out;
    for (List l : {List::PoBatchevima, List::Pivot, List::SapUlaz, List::PoProizvodjacima})
        out << sql(l);
    return out;
}

void defineList(DataSet &ds, dbaccess::Connection *con, List list)
{
    ds.setConnection(con);
    ds.setSql(sql(list));
    if (!hasPrice(list))
        return;
    ds.addCalculatedField("vrednost", dbaccess::Type::Decimal);
    ds.addCalculatedField("neto_tezina", dbaccess::Type::Double);
    // Field positions are looked up once: the handler runs for every row read.
    struct Columns
    {
        int tezina = -1, cena = -1, ambalaza = -1, vrednost = -1, neto = -1;
    };
    auto cols = std::make_shared<Columns>();
    ds.setOnCalcFields([cols](DataSet &d) {
        if (cols->tezina < 0) {
            cols->tezina = d.fieldIndex("TEZINA");
            cols->cena = d.fieldIndex("CENA");
            cols->ambalaza = d.fieldIndex("AMBALAZA");
            cols->vrednost = d.fieldIndex("vrednost");
            cols->neto = d.fieldIndex("neto_tezina");
        }
        const Value tezina = d.field(cols->tezina).value();
        const std::optional<Decimal> v = vrednost(tezina, d.field(cols->cena).value());
        d.field(cols->vrednost).setValue(v ? Value(*v) : Value());
        d.field(cols->neto).setValue(netoTezina(tezina, d.field(cols->ambalaza).value()));
    });
}

void reopen(DataSet &ds, const QDate &od, const QDate &doDatuma)
{
    dataset::reopen(ds, {{"od_datuma", od}, {"do_datuma", doDatuma}, {"mg", SifraMagacinaObrade},
                  {"doc", SifraDokumentaBatcha}});
}

std::optional<Decimal> vrednost(const Value &tezina, const Value &cena)
{
    using dbaccess::Rounding;
    const Decimal t = tezina.isNull() ? Decimal{0, 4} : tezina.toDecimal(4);
    const Decimal c = cena.isNull() ? Decimal{0, 4} : cena.toDecimal(4);
    const dbaccess::DecimalResult four = Decimal::multiply(t, c, 4, Rounding::HalfAwayFromZero);
    if (!four)
        return std::nullopt;
    return *four->rescaled(2, Rounding::HalfAwayFromZero);
}

double netoTezina(const Value &tezina, const Value &ambalaza)
{
    return tezina.toDouble() - ambalaza.toDouble();
}

Totals totals(DataSet &ds)
{
    Totals t;
    if (!ds.isActive())
        return t;
    const int brojBala = ds.fieldIndex("BROJ_BALA");
    const int tezina = ds.fieldIndex("TEZINA");
    const int ambalaza = ds.fieldIndex("AMBALAZA");
    const int netomasa = ds.fieldIndex("NETOMASA");
    const int neto = ds.fieldIndex("neto_tezina");
    const int vred = ds.fieldIndex("vrednost");
    auto add = [&](int row, int field, double &sum) {
        if (field >= 0)
            sum += ds.value(row, field).toDouble();
    };
    t.rows = ds.recordCount();
    for (int r = 0; r < t.rows; ++r) {
        add(r, brojBala, t.brojBala);
        add(r, tezina, t.tezina);
        add(r, ambalaza, t.ambalaza);
        add(r, netomasa, t.netomasa);
        add(r, neto, t.netoTezina);
        if (vred >= 0) {
            // A row without a value, or one the sum can no longer hold, is counted instead.
            const Value v = ds.value(r, vred);
            qint64 sum = 0;
            if (v.isNull() || __builtin_add_overflow(t.vrednost.units, v.toDecimal(2).units, &sum))
                ++t.bezVrednosti;
            else
                t.vrednost.units = sum;
        }
    }
    return t;
}

} // namespace inputoverview
