/*
 * Holds the database side of two bale workflows that share no state. For vacuuming, typed text
 * becomes a number, checkVacuumScan decides whether one bale can be taken, appendVacuumRow adds
 * it, and rereadCurrentRow later brings in values stored by another program. For reclassification,
 * findReclassBale picks the bale, appendReclassRow adds a row without a new class,
 * rowWithoutNewClass guards the save, and the step from installReclassUpdate changes the bales
 * while the rows are written. The define functions set up a list's query and must run before it is
 * opened.
 */
#include "BaleRules.h"

#include "savecore/notice.h"

using dataset::Change;
using dataset::DataSet;
using dataset::Provider;
using dataset::UpdateKind;
using dbaccess::Value;

// --- vacuuming ---

void defineVacuumRows(DataSet &rows, dbaccess::Connection *con)
{
    rows.setConnection(con);
    rows.setSql("select * from OD_VAKUMIRANJE where ID = :id");
    rows.setKeyFields("ID");
    rows.setTableName("OD_VAKUMIRANJE");
    rows.setParam("id", -1);
}

// Gives nullopt for empty text, for text such as "12a" and for numbers beyond the int range.
// Spaces around the number and leading zeros do no harm: " 0123 " gives 123. A minus sign is
// accepted too.
std::optional<int> parseBaleNumber(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

QString invalidBaleNumberText(const QString &text)
{
    return "'" + text + "' nije ispravan ceo broj.";
}

namespace {
// Items of the processing line's batches in production that carry a bale's barcode (b.BARKOD).
const char *const kItemsOfBale =
    "(select count(*) from MG_STAV s inner join MG_ZG z on z.ID = s.IDZG "
    "where z.SIFRA_DOKUMENTA = :doc and z.SIFRA_MAGACINA = :mg and s.BARKOD = b.BARKOD "
    "and coalesce(s.DELETED, 0) <> 1 and s.STATUS = :status)";

// Fills the parameters of kItemsOfBale together with the :barkod of the query around it. That
// query must name its bale source b and use :barkod, or the sub-select and this function no longer
// fit it.
void setProductionParams(dbaccess::Query &q, int barkod, int status)
{
    q.setParam("doc", SifraDokumentaBatcha);
    q.setParam("mg", SifraMagacinaObrade);
    q.setParam("barkod", barkod);
    q.setParam("status", status);
}
} // namespace

// Say a number belongs to a live and a deleted row with barcode A and to one row with barcode B,
// where A has two matching items and B has one. The distinct list holds A and B, so the result is
// 2 + 1 = 3; counting per row would give 5.
int inProductionCount(dbaccess::Connection &con, int barkod, int status)
{
    // Each barcode once: a deleted row beside the live one carries the same barcode and its items.
    dbaccess::Query q(con, QString("select coalesce(sum(%1), 0) from (select distinct BARKOD from TBALA_MG "
                                   "where BRBARKODA = :barkod) b")
                               .arg(kItemsOfBale));
    setProductionParams(q, barkod, status);
    q.open();
    return q.next() ? q.value(0).toInt() : 0;
}

QString ambiguousBaleText(const QString &boxText, const QStringList &bales)
{
    return "BROJ " + boxText + " IMA VIŠE BALA VAN PROIZVODNJE: " + bales.join(", ")
           + "!! Bala nije dodata na vakumiranje.";
}

// One pass over the bales collects those that can be taken, and the checks after it run in a fixed
// order, each returning with its own message and colour. Only reads are done here; the caller
// appends the row after Accept.
VacuumScan checkVacuumScan(dbaccess::Connection &con, const DataSet &rows, int barkod, const QString &boxText)
{
    VacuumScan r;
    // Every bale with the number, in the order they were entered; deleted ones count only for the
    // production check.
    dbaccess::Query q(con,
        QString("select b.BARKOD, b.BRBARKODA, b.OBRISANO, m.OZNAKA as INT_KLASA, %1 as U_PROIZVODNJI "
                "from TBALA_MG b left join TSISTEMMAGACIN m on m.MAGACINID = b.KLASAID "
                "where b.BRBARKODA = :barkod order by b.ID")
            .arg(kItemsOfBale));
    // Only items with the in-production status count as use; an item with another status leaves
    // the bale available.
    setProductionParams(q, barkod, kStatusStavkeUProizvodnji);
    q.open();
    struct Bale
    {
        Value barkod, brBarkoda, intKlasa;
    };
    std::vector<Bale> free;
    bool inProduction = false;
    while (q.next()) {
        const bool used = q.value("U_PROIZVODNJI").toInt() > 0;
        inProduction = inProduction || used;
        // A bale can be taken when it is out of production, not deleted and has a class name. The
        // left join leaves INT_KLASA null when the class is missing, and such a bale then counts
        // as not found.
        if (!used && q.value("OBRISANO").toInt() == 0 && !q.value("INT_KLASA").isNull())
            free.push_back({q.value("BARKOD"), q.value("BRBARKODA"), q.value("INT_KLASA")});
    }
    q.close();
    // Refuses only when nothing else is left to take. With two live bales of one number, one in
    // production and one not, the scan goes on with the second. A deleted bale in production is
    // enough for this message when no other bale is available.
    if (free.empty() && inProduction) {
        r.outcome = VacuumScan::InProduction;
        r.message = "Bala sa barkodom: " + boxText + " je usla u proizvodnju!!";
        r.colour = kNoticeColour;
        return r;
    }
    // Only the rows of the open screen count: a bale vacuumed before may be sent again.
    if (rows.isActive()) {
        // Const is dropped for the column lookup alone; the rows themselves are read through the
        // const reference.
        const int col = const_cast<DataSet &>(rows).fieldIndex("BRBARKODA");
        for (int i = 0; i < rows.recordCount(); ++i) {
            const Value v = rows.value(i, col);
            // Compares numbers, not barcodes, so a second bale with the same number is also
            // refused while the first is on the screen. A row without a number matches no scan.
            if (!v.isNull() && v.toInt() == barkod) {
                r.outcome = VacuumScan::AlreadyOpen;
                r.message = "BALA " + boxText + " SE VEC NALAZI NA VAKUMIRANJU!! ";
                r.colour = kRefusalColour;
                return r;
            }
        }
    }
    // No bale is in production at this point either, since that case has returned above.
    if (free.empty()) {
        r.outcome = VacuumScan::NotFound;
        r.message = "NE POSTOJI BALA " + boxText + "!! ";
        r.colour = kRefusalColour;
        r.clearBox = false;
        return r;
    }
    // Two available bales with one number give a text such as "A (K1), B (K2)", so the operator
    // sees which bales share it.
    if (free.size() > 1) {
        QStringList bales;
        for (const Bale &b : free)
            bales << b.barkod.toString().trimmed() + " (" + b.intKlasa.toString().trimmed() + ")";
        r.outcome = VacuumScan::Ambiguous;
        r.message = ambiguousBaleText(boxText, bales);
        r.colour = kRefusalColour;
        return r;
    }
    // Exactly one bale is left. The outcome stays at its default, Accept, and the message stays
    // empty.
    r.brBarkoda = free.front().brBarkoda;
    r.intKlasa = free.front().intKlasa;
    return r;
}

void appendVacuumRow(DataSet &rows, dbaccess::Connection &con, const VacuumScan &bale, const QDateTime &now,
                     int sifraRadnika)
{
    // The key is fetched before the row is opened, so a failing generator leaves no half-filled
    // row behind.
    const int id = con.generateId("SP_GEN_OD_VAKUMIRANJE_ID");
    rows.append();
    try {
        rows.field("ID").setValue(id);
        rows.field("SIFRA_RADNIKA").setValue(sifraRadnika);
        rows.field("VREME").setValue(now);
        rows.field("TEZINA").setValue(0.0);
        rows.field("DELETED").setValue(Value::smallInt(0));
        rows.field("STATUS").setValue(Value::smallInt(0));
        rows.field("BRBARKODA").setValue(bale.brBarkoda);
        rows.field("INT_KLASA").setValue(bale.intKlasa);
        rows.post();
    } catch (...) {
        // Takes the unfinished row out of the list before the error goes on to the caller, which
        // has to report it.
        rows.cancel();
        throw;
    }
}

bool rereadCurrentRow(DataSet &rows, dbaccess::Connection &con)
{
    // Pending changes must stop the re-read, because mergeChangeLog below works on the whole list
    // and would mark them as stored without their having been written.
    if (!rows.isActive() || rows.currentRow() < 0 || rows.isEditing() || rows.hasChanges())
        return false;
    dbaccess::Query q(con, "select * from OD_VAKUMIRANJE where ID = :id");
    q.setParam("id", rows.field("ID").value());
    q.open();
    if (!q.next())
        return false;
    // The differences are gathered first, so an unchanged row is never put into edit mode and the
    // caller is told false.
    std::vector<std::pair<int, Value>> changed;
    for (int c = 0; c < q.columnCount(); ++c) {
        const int f = rows.fieldIndex(q.columns()[size_t(c)].name);
        // A table column that the list does not have is skipped.
        if (f < 0)
            continue;
        const Value stored = q.value(c);
        if (rows.value(rows.currentRow(), f) != stored)
            changed.emplace_back(f, stored);
    }
    q.close();
    if (changed.empty())
        return false;
    // The stored values become the row's own: nothing else is pending (checked above), so merging
    // the change log keeps nothing from being written later.
    rows.edit();
    for (const auto &[f, v] : changed)
        rows.field(f).setValue(v);
    rows.post();
    rows.mergeChangeLog();
    return true;
}

void defineVacuumList(DataSet &list, dbaccess::Connection *con)
{
    list.setConnection(con);
    list.setSql("select * from OD_VAKUMIRANJE where VREME >= :od and VREME < :do_sledeci order by VREME");
    list.setKeyFields("ID");
    list.setTableName("OD_VAKUMIRANJE");
}

// Both days are included. From the 1st to the 3rd, the query takes VREME from the 1st at 00:00 up
// to, but not including, the 4th at 00:00, so a row of the 3rd at 23:59 is in. If the first day is
// later than the last, the list is empty.
void loadVacuumList(DataSet &list, const QDate &od, const QDate &doDatuma)
{
    list.close();
    list.setParam("od", QDateTime(od, QTime(0, 0)));
    // Up to the end of the last day: the whole day counts.
    list.setParam("do_sledeci", QDateTime(doDatuma.addDays(1), QTime(0, 0)));
    list.open();
}

// --- reclassification ---

void defineReclassRows(DataSet &rows, dbaccess::Connection *con)
{
    rows.setConnection(con);
    rows.setSql("select * from TBALA_REKLAS where ID = :id");
    rows.setKeyFields("ID");
    rows.setTableName("TBALA_REKLAS");
    rows.setParam("id", -1);
}

void defineClassList(DataSet &classes, dbaccess::Connection *con)
{
    classes.setConnection(con);
    classes.setSql("select MAGACINID, OZNAKA from TSISTEMMAGACIN where SORTAID = :idsorte order by OZNAKA");
    classes.setKeyFields("MAGACINID");
    classes.setParam("idsorte", -1);
}

void loadClassList(DataSet &classes, const Value &sortaId)
{
    classes.close();
    // A bale without a tobacco type gets the same -1 that the list starts with before any scan.
    classes.setParam("idsorte", sortaId.isNull() ? Value(-1) : sortaId);
    classes.open();
}

std::optional<ReclassBale> findReclassBale(dbaccess::Connection &con, const QString &barkod)
{
    // Deleted bales count too; of several rows with the barcode the first live one is the bale (a
    // deleted row beside it holds a class it no longer has), else the first deleted one.
    dbaccess::Query q(con,
        "select m.ID, m.BARKOD, m.KLASAID, m.SORTAID from TBALA_MG m "
        "where m.BARKOD = cast(:barkod as varchar(100)) order by coalesce(m.OBRISANO, 0), m.ID");
    q.setParam("barkod", barkod);
    q.open();
    // Only the first row is read, so the sort order makes the choice. With ID 10 deleted and 15
    // and 20 live, the order is 15, 20, 10 and bale 15 is taken.
    if (!q.next())
        return std::nullopt;
    ReclassBale b{q.value("ID"), q.value("BARKOD"), q.value("KLASAID"), q.value("SORTAID")};
    q.close();
    return b;
}

QString reclassNotFoundText(const QString &boxText)
{
    return "Ne postoji bala sa barkodom: " + boxText + " !!";
}

// The old class is the one read at the scan. A bale scanned twice before a save gets the same old
// class in both rows, because its stored class changes only with the save.
void appendReclassRow(DataSet &rows, dbaccess::Connection &con, const ReclassBale &bale, const QDateTime &now,
                      int sifraRadnika)
{
    // The table has no generator of its own: it shares the bales' one.
    const int id = con.generateId("SP_GEN_TBALA_MG_ID");
    rows.append();
    try {
        rows.field("ID").setValue(id);
        rows.field("BARKOD").setValue(bale.barkod);
        rows.field("KLASAID_OLD").setValue(bale.klasaId);
        rows.field("VREME").setValue(now);
        rows.field("IDBALAMG").setValue(bale.id);
        rows.field("SIFRA_RADNIKA").setValue(sifraRadnika);
        // Posting without KLASAID_NEW has to stay possible, as the class is chosen later in the
        // grid; rowWithoutNewClass checks it before the save.
        rows.post();
    } catch (...) {
        rows.cancel();
        throw;
    }
}

// The step keeps a reference to the connection, which must therefore outlive the provider's use of
// it. If one bale has two new rows with classes 5 and then 7, both updates run in that order and
// the bale ends with 7.
void installReclassUpdate(Provider &provider, dbaccess::Connection &con)
{
    // The provider writes the rows in the order they entered the change log, which is the order they
    // were added (a later edit keeps a row's place): the bale takes the class of its last row.
    provider.setBeforeUpdateRecord([&con](const Change &c) {
        if (c.kind == UpdateKind::Insert) {
            dbaccess::Query q(con, "update TBALA_MG set KLASAID = :klasa where BARKOD = :barkod");
            q.setParam("klasa", c.newValue("KLASAID_NEW"));
            q.setParam("barkod", c.newValue("BARKOD"));
            q.exec();
        }
        // Leaves the writing of the TBALA_REKLAS row itself to the provider, for new, changed and
        // deleted rows alike.
        return Provider::Action::Apply;
    });
}

std::optional<QString> rowWithoutNewClass(const DataSet &rows)
{
    if (!rows.isActive())
        return std::nullopt;
    // Looks at the pending changes only, so rows without a change are not checked. Deleted rows
    // are passed over because they bring no new class.
    for (const Change &c : rows.changes())
        if (c.kind != UpdateKind::Delete && c.newValue("KLASAID_NEW").isNull())
            return c.newValue("BARKOD").toString();
    return std::nullopt;
}

QString missingNewClassText(const QString &barkod)
{
    return "Bala " + barkod + " nema izabranu novu int.klasu!! Izaberite novu int.klasu pa snimite ponovo.";
}

void defineReclassList(DataSet &list, dbaccess::Connection *con)
{
    // Every join is an inner one: a row drops out when its old or new class, a live bale with its
    // barcode or that bale's grower is missing. Two live bales with one barcode would show the row
    // twice.
    list.setConnection(con);
    list.setSql(
        "select r.BARKOD, r.KLASAID_OLD, r.KLASAID_NEW, r.VREME, m1.OZNAKA as KLASA_OLD, "
        "m2.OZNAKA as KLASA_NEW, b.KOOPERANTID, b.VLAGA, b.PRASINA, k.KOMITENT "
        "from TBALA_REKLAS r "
        "inner join TSISTEMMAGACIN m1 on m1.MAGACINID = r.KLASAID_OLD "
        "inner join TSISTEMMAGACIN m2 on m2.MAGACINID = r.KLASAID_NEW "
        "inner join TBALA_MG b on b.BARKOD = r.BARKOD and coalesce(b.OBRISANO, 0) = 0 "
        "inner join TBLKOMITENTI k on k.SIFRA_KOMITENTA = b.KOOPERANTID "
        "order by k.KOMITENT");
}
