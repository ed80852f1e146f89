#pragma once
// The input overview's per-batch statement as it was before its lines were summed per key first:
// every joined line grouped by the fifteen columns the list shows (with the pivot's batch ID and bale
// number). Kept for the tests that prove the new statement gives the same rows and for the benchmark
// that times both.
#include <QString>

namespace formeroverview {

inline QString perBatchSql(bool perBale)
{
    const QString keys = QStringLiteral(
        "z.BROJ_BATCHA, z.IDBLEND, z.DATUM_OD, z.DATUM_OBRADE, z.OPIS, b.OPIS, b.UKUPNO_BALA, b.DATUM, "
        "c.KLASA, c.SAP_MATNUM, c.CENA, s.KOD, s.BROJ_SERIJE, ps.PODSORTA, p.OPIS");
    const QString bale = perBale ? QStringLiteral(", z.ID, m.BRBARKODA") : QString();
    return QStringLiteral(
               "select z.BROJ_BATCHA, z.IDBLEND, z.DATUM_OD, z.DATUM_OBRADE, z.OPIS, b.OPIS as BLEND, "
               "b.UKUPNO_BALA, b.DATUM, c.KLASA, c.SAP_MATNUM, c.CENA, s.KOD, s.BROJ_SERIJE, ps.PODSORTA, "
               "p.OPIS as POREKLO, ")
        + (perBale ? QStringLiteral("z.ID as IDBATCHA, m.BRBARKODA as BARKOD, ") : QString())
        + QStringLiteral("sum(s.IZLAZ_KOL) as BROJ_BALA, sum(s.IZLAZ_KOL_ALT) as TEZINA, "
                         "sum(m.AMBALAZA / 1000.0000) as AMBALAZA, sum(m.NETOMASA) as NETOMASA "
                         "from MG_ZG z inner join MG_STAV s on z.ID = s.IDZG "
                         "inner join OD_BLEND b on b.ID = z.IDBLEND "
                         "inner join TBALA_MG m on m.BALAID = s.BALAID and coalesce(m.OBRISANO, 0) = 0 "
                         "inner join TSISTEMKLASACENA c on c.KLASACENAID = m.KLASA "
                         "inner join TSISTEMPODSORTA ps on ps.PODSORTAID = m.PODSORTAID "
                         "inner join TSISTEM_POREKLO p on p.ID = ps.POREKLOID "
                         "where z.SIFRA_MAGACINA = :mg and z.SIFRA_DOKUMENTA = :doc "
                         "and z.DATUM_OBRADE >= cast(:od_datuma as date) "
                         "and z.DATUM_OBRADE < dateadd(1 day to cast(:do_datuma as date)) "
                         "group by ")
        + keys + bale + QStringLiteral(" order by z.BROJ_BATCHA, s.KOD");
}

} // namespace formeroverview
