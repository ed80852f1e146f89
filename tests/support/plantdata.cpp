/*
 * Replaces the contents of the plant's working tables with a made-up but repeatable history whose
 * size is set by a Shape. Every value is computed from a running number and the given dates, so
 * equal input on equal set-up data gives the same bales, batches and cases. The rows are built in
 * the order of the process, as later statements read earlier ones: bales, batches, the items that
 * join the two, cases, then vacuuming and reclassification. All of this is one transaction; index
 * statistics are refreshed after the commit, and the resulting counts go back to the caller in a
 * Plant.
 */
#include "plantdata.h"

#include <algorithm>

namespace plantdata {

namespace {

// Builds a literal that is pasted into the statement text, for example date '2024-03-01'. The ISO
// form does not depend on the locale; the date must be valid, because an invalid QDate would give
// an empty literal.
QString dateLit(const QDate &d)
{
    return "date '" + d.toString(Qt::ISODate) + "'";
}

} // namespace

// Needs bales and balesPerBatch above zero, since both are divisors. It also relies on set-up rows
// already present: two designations in OD_BLEND, VAL1 and VAL2 in OD_LIST and internal classes 1
// to 6 in TSISTEMMAGACIN. Items and cases come from inner joins with these, so a missing set-up
// row leaves out data without an error.
Plant fill(dbaccess::Connection &con, const Shape &s)
{
    Plant p;
    p.shape = s;
    // Four fifths of the bales are fed to the line and the rest stay in stock. The division drops
    // the remainder: 103 bales give 412 / 5 = 82.
    p.fedBales = s.bales * 4 / 5;
    // Rounds up, so that a remainder gets a batch of its own: 80 fed bales at 30 per batch give
    // 109 / 30 = 3 batches, the last with 20 bales. The item statement uses the same split, (j -
    // 1) / balesPerBatch.
    p.batches = (p.fedBales + s.balesPerBatch - 1) / s.balesPerBatch;
    // Both end days count, so 10 days begin 9 days before the last one.
    p.firstDay = s.lastDay.addDays(-(s.days - 1));
    // Cases before replacements. The number also serves as an ID offset: with 30 such cases, the
    // replacement of case 17 gets firstId + 30 + 17, above the IDs of all the original ones.
    const int liveCases = p.batches * s.casesPerBatch;
    // Provisional; the count taken after the inserts replaces it.
    p.cases = liveCases;

    // Base of the IDs in all filled tables. Bale i gets base + 2 * i, which leaves the odd number
    // below it free for a deleted row with the same barcode at every 25th bale. Items halve the
    // distance again, so the item of bale i has base + i. The item statement takes even distances
    // only, which keeps the deleted rows out.
    const QString first = QString::number(s.firstId);
    const QString day0 = dateLit(p.firstDay);
    // The day (0-based) of batch :k, and of the receipt of bale :i.
    const QString batchDay
        = QString("(cast(:k as bigint) * %1 / %2)").arg(s.days - 1).arg(std::max(1, p.batches - 1));
    // Spreads the receipts evenly from day 0 to days - 1: with 100 bales over 10 days, bale 1
    // falls on day 0 and bale 100 on 990 / 100 = 9. Batches use days - 1 and batches - 1 in place
    // of these, so the last batch falls exactly on the last day; the max() above keeps a single
    // batch from dividing by zero. The bigint casts keep the products from overflowing an integer.
    const QString receiptDay = QString("(cast(:i - 1 as bigint) * %1 / %2)").arg(s.days).arg(s.bales);

    // Stands before the try block: if the start itself fails, there is nothing to roll back.
    con.startTransaction();
    try {
        // Empties the whole tables, not just the ID range used here. Rows that refer to others go
        // first, such as MG_STAV and OD_OBRADA_GP, which carry a batch ID, before MG_ZG.
        for (const char *t : {"OD_VAKUMIRANJE", "TBALA_REKLAS", "OD_OBRADA_GP", "MG_STAV", "MG_ZG",
                              "TBALA", "TBALA_MG"})
            con.execute(QString("delete from %1").arg(t));

        // Bales: sub-grades 100..102 (marks A, B, C) by turn, each numbered on its own, so number n
        // is carried by three bales; internal classes 1..6, growers 1..20.
        con.execute(QString(
            "execute block as declare i integer = 1; declare id integer; declare ps integer; "
            "declare nr integer; declare bc varchar(20); declare neto numeric(15,2); "
            "declare d date; declare kl integer; begin while (i <= %1) do begin "
            "id = %2 + 2 * :i; ps = 100 + mod(:i - 1, 3); nr = (:i - 1) / 3 + 1; "
            "d = dateadd(%3 day to %4); kl = mod(:i - 1, 6) + 1; "
            "bc = lpad(mod(extract(year from :d), 100), 2, '0') || decode(:ps, 100, 'A', 101, 'B', 'C') "
            "  || lpad(:nr, 5, '0'); "
            "neto = 35 + mod(:i * 37, 2500) / 100.0; "
            "if (mod(:i, 25) = 0) then "
            "  insert into TBALA_MG (ID, BALAID, BARKOD, BRBARKODA, SORTAID, PODSORTAID, KLASA, KLASAID, "
            "    AMBALAZA, PRASINA, VLAGA, BRUTOMASA, NETOMASA, KOOPERANTID, DATUM_PRIJEMA, OBRISANO, "
            "    SIFRA_MG, TIP_PROIZVODA, CROP, BLOKADA) values (:id - 1, 100000 + :id, :bc, :nr, 1, :ps, "
            "    :ps, mod(:i, 6) + 1, 1100, 1, 16, :neto + 2, :neto + 1, mod(:i, 20) + 1, :d, 1, 100, 0, "
            "    extract(year from :d), 0); "
            "insert into TBALA_MG (ID, BALAID, BARKOD, BRBARKODA, SORTAID, PODSORTAID, KLASA, KLASAID, "
            "  AMBALAZA, PRASINA, VLAGA, BRUTOMASA, NETOMASA, KOOPERANTID, DATUM_PRIJEMA, OBRISANO, "
            "  SIFRA_MG, SIFRA_LOKACIJE, TIP_PROIZVODA, CROP, DATUM_OTKUPA, BLOKADA) values (:id, "
            "  100000 + :id, :bc, :nr, 1, :ps, :ps, :kl, 1200, mod(:i, 3), 16, :neto + 1.2, :neto, "
            "  mod(:i - 1, 20) + 1, :d, iif(mod(:i, 7) = 0, null, 0), 100, mod(:i, 2) + 1, 0, "
            "  extract(year from :d), :d, 0); "
            "if (mod(:i, 10) <> 0) then "
            "  insert into TBALA (ID, BALAID, BARKOD, BRBARKODA, SORTAID, PODSORTAID, KLASA, KLASAID, "
            "    AMBALAZA, PRASINA, VLAGA, BRUTOMASA, NETOMASA, KOOPERANTID, DATUM_OTKUPA, CROP, OBRISANO) "
            "  values (:id, 100000 + :id, :bc, :nr, 1, :ps, :ps, :kl, 1200, mod(:i, 3), 16, :neto + 1.2, "
            "    :neto, mod(:i - 1, 20) + 1, :d, extract(year from :d), iif(mod(:i, 7) = 0, null, 0)); "
            "i = i + 1; end end")
                        .arg(s.bales)
                        .arg(first, receiptDay, day0));

        // Batches: the two designations by turn, numbered per designation; every 20th number of a
        // designation is taken again by its next batch. The last two are still on the line.
        con.execute(QString(
            "execute block as declare k integer = 0; declare n integer; declare d timestamp; "
            "declare bl integer; declare oz integer; begin while (k < %1) do begin "
            "n = :k / 2 + 1 - iif(mod(:k / 2, 20) = 19, 1, 0); "
            "d = dateadd(%2 day to %3) + time '05:30:00'; "
            "select first 1 skip (mod(:k, 2)) ID, IDBLENDA from OD_BLEND order by ID into :bl, :oz; "
            "insert into MG_ZG (ID, ZAVRSENO, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, "
            "  SIFRA_RADNIKA, DATUMDPO, BROJ, BATCH_NO, STATUS, IDBLEND, BROJ_BATCHA, VREME, DATUM_OD, "
            "  AKTIVAN, DATUM_OBRADE, IDBLENDA, KONTROLA_KOL, OPIS) values (%4 + :k, 1, 0, 6001, 10, 1, "
            "  cast(:d as date), :k + 1, :n, iif(:k = %1 - 1, 20, iif(:k = %1 - 2, 30, 0)), :bl, :n, :d, "
            "  :d, 0, :d, :oz, 1, 'Batch ' || (:k + 1)); "
            "k = k + 1; end end")
                        .arg(p.batches)
                        .arg(batchDay, day0, first));

        // Items: fed bale j in batch (j - 1) / balesPerBatch, in the order of the bales.
        con.execute(QString(
            "insert into MG_STAV (ID, IDZG, MAGACIN_STAV, ULAZ_KOL, IZLAZ_KOL, ULAZ_KOL_ALT, IZLAZ_KOL_ALT, "
            "  KOD, BALAID, IDBALAMG, BARKOD, VREME, IDPOREKLA, BATCH_NO, NETOMASA, DELETED, KLASAID, "
            "  PODSORTAID, KOOPERANTID, STATUS, DATUM_OBRADE, GRUPA_FQI) "
            "select %1 + (b.ID - %1) / 2, z.ID, 10, 0, 1, 0, b.BRUTOMASA - 0.4, t.OZNAKA, b.BALAID, b.ID, "
            "  b.BARKOD, z.DATUM_OBRADE + mod((b.ID - %1) / 2, %2) / 1440.0, "
            "  decode(b.PODSORTAID, 100, 1, 101, 2, 3), z.BATCH_NO, b.NETOMASA, "
            "  iif(mod((b.ID - %1) / 2, 13) = 0, 1, iif(mod((b.ID - %1) / 2, 11) = 0, null, 0)), "
            "  b.KLASAID, b.PODSORTAID, b.KOOPERANTID, 40, z.DATUM_OBRADE, 'A1' "
            "from TBALA_MG b join TSISTEMMAGACIN t on t.MAGACINID = b.KLASAID "
            "join MG_ZG z on z.ID = %1 + ((b.ID - %1) / 2 - 1) / %2 "
            "where b.ID between %1 + 2 and %1 + 2 * %3 and mod(b.ID - %1, 2) = 0")
                        .arg(first)
                        .arg(s.balesPerBatch)
                        .arg(p.fedBales));

        // Cases: per batch, of the grade of its designation (VAL1, VAL2), BARKOD running over the
        // history, CASE_NO per grade; a deleted case's replacement keeps its numbers.
        con.execute(QString(
            "execute block as declare k integer = 0; declare m integer; declare c integer; "
            "declare d timestamp; declare g varchar(10); declare crop integer; declare neto double "
            "precision; declare ib varchar(15); declare cn integer; begin while (k < %1) do begin "
            "select DATUM_OBRADE from MG_ZG where ID = %3 + :k into :d; "
            "g = iif(mod(:k, 2) = 0, 'VAL1', 'VAL2'); crop = extract(year from :d); m = 0; "
            "while (m < %2) do begin "
            "  c = :k * %2 + :m + 1; cn = (:k / 2) * %2 + :m + 1; neto = 200 + mod(:c, 7) * 0.5; "
            "  ib = lpad(mod(:crop, 100), 2, '0') || 'K' || lpad(:c, 5, '0'); "
            "  insert into OD_OBRADA_GP (ID, BARKOD, INT_BARKOD, CASE_NO, GRADE, MOPI, SAP_BATCH, BATCH_NO, "
            "    NETO, TARA, BRUTO, DATUM, DATUM_OBRADE, DATUM_ETIKETE, DEALER, ORIGIN, CROP, DELETED, "
            "    SIFRA_RADNIKA, IDZG, IDOZBLENDA, BLOKIRAJ) select %3 + :c, :c, :ib, :cn, :g, l.MO_PI, "
            "    l.SAP_BATCH, z.BATCH_NO, :neto, 15, :neto + 15, :d + (2 + :m) / 24.0, "
            "    :d + (2 + :m) / 24.0, :d + (2 + :m) / 24.0, 'Vesk Tobacco d.o.o.', 'SERBIA', :crop, "
            "    iif(mod(:c, 17) = 0, 1, iif(mod(:c, 5) = 0, null, 0)), 1, z.ID, z.IDBLENDA, 0 "
            "    from MG_ZG z join OD_LIST l on l.OZNAKA = :g where z.ID = %3 + :k; "
            "  if (mod(:c, 17) = 0) then "
            "    insert into OD_OBRADA_GP (ID, BARKOD, INT_BARKOD, CASE_NO, GRADE, MOPI, SAP_BATCH, "
            "      BATCH_NO, NETO, TARA, BRUTO, DATUM, DATUM_OBRADE, DATUM_ETIKETE, DEALER, ORIGIN, CROP, "
            "      DELETED, SIFRA_RADNIKA, IDZG, IDOZBLENDA, BLOKIRAJ) select %3 + %4 + :c, BARKOD, "
            "      INT_BARKOD, CASE_NO, GRADE, MOPI, SAP_BATCH, BATCH_NO, NETO + 1, TARA, BRUTO + 1, "
            "      DATUM + 1 / 144.0, DATUM_OBRADE + 1 / 144.0, DATUM_ETIKETE, DEALER, ORIGIN, CROP, 0, 1, "
            "      IDZG, IDOZBLENDA, 0 from OD_OBRADA_GP where ID = %3 + :c; "
            "  m = m + 1; end "
            "k = k + 1; end end")
                        .arg(p.batches)
                        .arg(s.casesPerBatch)
                        .arg(first)
                        .arg(liveCases));
        // Counts the rows and does not calculate them, because every 17th case is stored as
        // deleted and followed by a replacement: 34 cases become 36 rows. The query runs in the
        // still open transaction, so it sees the rows just inserted.
        dbaccess::Query n(con, "select count(*) from OD_OBRADA_GP");
        n.open();
        n.next();
        // From here on the figure includes the deleted cases as well as their replacements.
        p.cases = n.value(0).toInt();
        n.close();

        // Vacuuming by number and internal class the day before the batch (bale 26, 76, ...: the
        // class of the deleted row beside bale 25, 75, ...; 26 shares its number with 25);
        // reclassification.
        con.execute(QString(
            "insert into OD_VAKUMIRANJE (ID, BRBARKODA, INT_KLASA, TEZINA, VREME, SIFRA_RADNIKA, DELETED, "
            "  STATUS) select s.ID, b.BRBARKODA, s.KOD, b.NETOMASA + 0.5, s.VREME - 1, 1, 0, 1 "
            "from MG_STAV s join TBALA_MG b on b.ID = s.IDBALAMG "
            "where mod(s.ID - %1, 30) = 0 or mod(s.ID - %1, 50) = 26")
                        .arg(first));
        // Takes every 40th item and reuses its ID. The old class is the next one in the circle of
        // six, so it always differs from the new one: 3 was 4 before, and 6 was 1. The time lies
        // two days before the item's, so the change comes before the bale is fed.
        con.execute(QString(
            "insert into TBALA_REKLAS (ID, BARKOD, KLASAID_OLD, KLASAID_NEW, VREME, SIFRA_RADNIKA, "
            "  IDBALAMG) "
            "select s.ID, s.BARKOD, mod(s.KLASAID, 6) + 1, s.KLASAID, s.VREME - 2, 1, s.IDBALAMG "
            "from MG_STAV s where mod(s.ID - %1, 40) = 0")
                        .arg(first));

        // Set-up rows of an older database: barcode codes with letters and an odd-length supplier.
        con.execute("insert into OD_LIST (ID, DOZNAKA, OZNAKA, NAZIV, OPIS, SIFRA_RADNIKA, VREME, "
                    "SAP_BATCH, MO_PI, BATCH, STAMPA_BARKODA, BC_GRADE, BC_PACK_TYPE, BC_TYPE, TIP_STAMPE, "
                    "NETO_AMB, TARA_AMB, LIST, VLAGA_TARGET, UCL, LCL) values ('9', '9', 'VAL9', "
                    "'VA LAMINA STARA', 'Stara sifra', 1, current_timestamp, 'SB0009', 'MOPI0009', '30', 1, 'VAL1', 'C48', "
                    "'01', 0, 200, 15, 'L', 12.5, 13.5, 11.5)");
        // Stored with AKTIVAN 0, beside the set-up rows already there. The supplier has seven
        // digits and the origin code is made of letters. This table and OD_LIST are not emptied
        // above, since the case statement needs the existing rows of OD_LIST.
        con.execute("insert into OD_ETIKETE_GP (ID, DEALER, ORIGIN, BERBA, STAND_NETO, STAND_TARA, IZMENA, "
                    "SIFRA_RADNIKA, AKTIVAN, BC_ORIGIN, SUPPLIER) values (9, 'Vesk Tobacco d.o.o.', "
                    "'SERBIA', 2019, 200, 15, current_timestamp, 1, 0, 'RS', '8600001')");

        // Makes the whole history visible at once; until here other connections see the former
        // contents.
        con.commit();
    } catch (...) {
        // A failure may already have ended the transaction, so it is rolled back only while it is
        // still open.
        if (con.inTransaction())
            con.rollback();
        // Passed on after the rollback, so the caller gets the original error and no Plant
        // describing data that is not there.
        throw;
    }
    // Index statistics as a database in use has them.
    for (const char *ix : {"IX_TBALA_MG_BARKOD", "IX_TBALA_MG_BRBARKODA", "IX_TBALA_MG_BALAID",
                           "IX_MG_STAV_IDZG", "IX_MG_STAV_BARKOD", "IX_MG_STAV_IDBALAMG",
                           "IX_MG_ZG_BATCH_NO", "IX_MG_ZG_BROJ_BATCHA", "IX_MG_ZG_DATUM_OBRADE",
                           "IX_OD_OBRADA_GP_BARKOD", "IX_OD_OBRADA_GP_IDZG", "IX_OD_OBRADA_GP_DATUM_OBRADE",
                           "IX_OD_VAKUMIRANJE_BRBARKODA", "IX_TBALA_REKLAS_BARKOD"})
        con.execute(QString("set statistics index %1").arg(ix));
    // The caller gets the shape together with the derived figures: fed bales, batches, first day
    // and counted cases. Tests can use these without repeating the arithmetic above.
    return p;
}

} // namespace plantdata
