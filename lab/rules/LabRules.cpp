/*
 * Fills, carries over and deletes the records of the lab entry screens and works out their
 * percentages. fillNewRecord writes the Carried values into a new record and carryFrom takes them
 * back from a posted one, so the two have to agree on the fields of a kind. The shares are plain
 * arithmetic without database access; the bale check and the deletes run their own statements on
 * the connection they are given.
 */
#include "LabRules.h"

#include <QTime>

#include <cmath>

using dataset::DataSet;
using dbaccess::Value;

namespace lab {

const QString kRecordSql
    = "select p.*, t.OPIS as TRANSAKCIJA from OD_PROCESSING p "
      "inner join OD_TRANSAKCIJE t on t.ID = p.VRSTA_TRANSAKCIJE where p.ID = :id";
// `is distinct from` keeps records whose STATUS is null; a plain `<>` would drop them. Both end
// dates belong to the period.
const QString kOverviewSql
    = "select p.*, t.OPIS as TRANSAKCIJA from OD_PROCESSING p "
      "inner join OD_TRANSAKCIJE t on t.ID = p.VRSTA_TRANSAKCIJE "
      "where p.DATUM between :od_datuma and :do_datuma and p.VRSTA_TRANSAKCIJE = :id_transakcije "
      "and p.STATUS is distinct from 'D' order by p.DATUM, p.VREME";
// The table keeps a column OPIS_PARAMETRA1 of its own; the parameter's name takes its place.
const QString kItemsSql
    = "select m.ID, m.IDPROCESA, m.PARAMETAR1, m.PARAMETAR2, m.PARAMETAR3, m.KOLICINA, m.VREDNOST, "
      "m.PROCENAT, m.IZMENA, m.SIFRA_RADNIKA2, p.NAZIV as OPIS_PARAMETRA1 from OD_LAB_MERENJA m "
      "inner join OD_PARAMETRI_MER p on m.PARAMETAR1 = p.ID where m.IDPROCESA = :idp order by m.ID";
const QString kParametersSql
    = "select ID, NAZIV from OD_PARAMETRI_MER where TIP = :tip order by REDOSLED, ID";

namespace {

// Turns an empty text into null, so a carried value that was not set leaves the column null
// instead of an empty string.
Value text(const QString &s)
{
    return s.isEmpty() ? Value() : Value(s);
}

} // namespace

// Dust moisture takes the carried date and shift; the other kinds start with today and shift I.
void fillNewRecord(DataSet &rec, int kind, const Carried &c, int id, int sifraRadnika)
{
    const bool dust = kind == DustMoisture;
    rec.field("ID").setValue(id);
    rec.field("DATUM").setValue(dust ? c.datum : QDate::currentDate());
    rec.field("VREME").setValue(QTime::currentTime());
    rec.field("IDSMENE").setValue(dust ? c.idsmene : QString("I"));
    rec.field("SIFRA_RADNIKA").setValue(sifraRadnika);
    for (const char *f : {"VLAGA", "TEMPERATURA", "KOLICINA"})
        rec.field(f).setValue(0.0);
    rec.field("VRSTA_TRANSAKCIJE").setValue(kind);
    rec.field("IDGRADE").setValue(text(c.idgrade));
    rec.field("GRADE").setValue(text(c.grade));
    rec.field("IDLIST").setValue(text(c.idlist));
    rec.field("STATUS").setValue(QString("N"));
    if (dust) {
        rec.field("IDBLEND").setValue(c.idblend);
        rec.field("RUNDAY").setValue(c.runday);
        rec.field("LIST").setValue(text(c.list));
        rec.field("ID_UZORKA").setValue(text(c.iduzorka));
        rec.field("MESTO_UZORKA").setValue(text(c.mesto));
        rec.field("SMENA").setValue(text(c.smena));
        return;
    }
    rec.field("IDLABORANTA").setValue(c.idlaboranta);
    // Relies on the numbering of Kind: kinds 3 to 6 start with zeros here, daily moisture (2) does
    // not.
    if (kind >= NicotineSugar) {
        rec.field("NICOTIN").setValue(0.0);
        rec.field("SUGAR").setValue(0.0);
    }
    if (kind == DailyMoisture) {
        rec.field("ID_UZORKA").setValue(text(c.iduzorka));
        rec.field("MESTO_UZORKA").setValue(text(c.mesto));
        rec.field("LABORANT").setValue(text(c.laborant));
        rec.field("LIST").setValue(Value());
    }
    if (kind == NicotineSugar)
        rec.field("ID_UZORKA").setValue(Value());
}

// Fields not read for a kind keep what the carried values held before: daily moisture, for one,
// leaves date and shift alone.
void carryFrom(DataSet &rec, int kind, Carried &c)
{
    c.idgrade = rec.field("IDGRADE").asString();
    c.grade = rec.field("GRADE").asString();
    if (kind == DustMoisture) {
        c.datum = rec.field("DATUM").asDate();
        c.runday = rec.field("RUNDAY").asInt();
        c.idblend = rec.field("IDBLEND").asInt();
        c.idsmene = rec.field("IDSMENE").asString();
        c.smena = rec.field("SMENA").asString();
        c.idlist = rec.field("IDLIST").asString();
        c.list = rec.field("LIST").asString();
        c.iduzorka = rec.field("ID_UZORKA").asString();
        c.mesto = rec.field("MESTO_UZORKA").asString();
        return;
    }
    c.idlaboranta = rec.field("IDLABORANTA").asInt();
    if (kind == DailyMoisture) {
        c.idlist = rec.field("IDLIST").asString();
        c.iduzorka = rec.field("ID_UZORKA").asString();
        c.mesto = rec.field("MESTO_UZORKA").asString();
        c.laborant = rec.field("LABORANT").asString();
    }
}

double round2(double v)
{
    return std::round(v * 100.0) / 100.0;
}

double itemShare(double itemQuantity, double sampleQuantity)
{
    return sampleQuantity > 0 ? round2(itemQuantity * 100.0 / sampleQuantity) : 0.0;
}

// The shares are not evened out to 100: quantities 1, 1 and 1 give 33.33 three times, 99.99 in
// total.
std::optional<std::vector<double>> degradationShares(const std::vector<double> &quantities)
{
    double sum = 0;
    for (double q : quantities)
        sum += q;
    // A sum of 0.4 counts as nothing, while 0.5 rounds to 1 and goes on. This also keeps a zero
    // sum out of the division below.
    if (std::round(sum) == 0)
        return std::nullopt;
    std::vector<double> shares;
    shares.reserve(quantities.size());
    for (double q : quantities) {
        // Rounding twice can differ from rounding once: 12.12496 becomes 12.125 and then 12.13,
        // where round2 alone would give 12.12.
        const double four = std::round(q * 100.0 / sum * 10000.0) / 10000.0;
        shares.push_back(round2(four));
    }
    return shares;
}

bool baleExists(dbaccess::Connection &con, const QString &barkod)
{
    dbaccess::Query q(con,
        "select count(*) as IMA_BALE from TBALA_MG where BARKOD = :barkod and OBRISANO = 0");
    q.setParam("barkod", barkod);
    q.open();
    return q.next() && q.value(0).toInt() > 0;
}

void deleteRecord(dbaccess::Connection &con, int id, bool withItems)
{
    // The commit is reached only when the statements before it returned without an error.
    dbaccess::Transaction t(con);
    if (withItems) {
        dbaccess::Query items(con, "delete from OD_LAB_MERENJA where IDPROCESA = :id");
        items.setParam("id", id);
        items.exec();
    }
    dbaccess::Query rec(con, "delete from OD_PROCESSING where ID = :id");
    rec.setParam("id", id);
    rec.exec();
    t.commit();
}

// The row and its items stay in the tables: kOverviewSql leaves status D out, while kRecordSql
// still finds the record by its ID.
void markDeleted(dbaccess::Connection &con, int id)
{
    dbaccess::Query q(con, "update OD_PROCESSING set STATUS = :status where ID = :idp");
    q.setParam("status", QString("D"));
    q.setParam("idp", id);
    q.exec();
}

} // namespace lab
