#include "IntakeRules.h"

#include "dataset/numberformat.h"
#include "ProcessingCodes.h"

#include <QLocale>

#include <cmath>
#include <map>
#include <utility>

using dataset::DataSet;
using dbaccess::Query;
using dbaccess::Value;

namespace {

double roundTo(double v, int decimals)
{
    const double f = std::pow(10.0, decimals);
    return std::round(v * f) / f;
}

QString number(const Value &v)
{
    return v.isNull() ? QStringLiteral("0") : QString::number(v.toDouble());
}

const QString kNovaLinija = QStringLiteral("\n");

} // namespace

IntakeParams intakeParams(DataSet &systemOd)
{
    IntakeParams p;
    if (!systemOd.isActive() || systemOd.isEmpty())
        return p;
    p.externalWeights = systemOd.field("EXT_MR_TEZINE").asInt() == 1;
    p.kontBlProiz = systemOd.field("KONT_BL_PROIZ").asDouble();
    return p;
}

QString completeText(const IntakeBatch &b) { return "Batch " + b.brojBatchaText() + " je zavrsen !! "; }
QString notCompleteText(const QString &brojBatcha) { return "Batch " + brojBatcha + " NIJE zavrsen !! "; }
QString noBatchText() { return QStringLiteral("Niste otvorili aktivan batch!! Kliknite dvaput na BATCH!!"); }

// --- the lists ---

void defineRs1Batches(DataSet &list, dbaccess::Connection *con)
{
    list.setConnection(con);
    list.setSql("select z.*, b.OPIS as OPIS_BLENDA, b.BROJ_BLENDA, b.NAPOMENA, b.BROJ_BL_KOOPERANTA, "
                "b.UKUPNO_BALA, b.VAZI_OD, b.IDGRUPE, b.FQI_MIN, b.FQI_MAX, b.GRUPA_FQI, "
                "s.OPIS as OPIS_STATUSA, s.NOVO_STANJE "
                "from MG_ZG z inner join OD_BLEND b on b.ID = z.IDBLEND "
                "inner join OD_OBRADA_STATUS s on s.ID = z.STATUS "
                "where z.SIFRA_MAGACINA = :mg and z.SIFRA_DOKUMENTA = :doc and s.TIP = :tip "
                "and s.RAD_MESTO = :rad_mesto order by z.BROJ_BATCHA desc, z.ID desc");
    list.setKeyFields("ID");
    list.setTableName("MG_ZG");
    list.setParam("tip", kTipStatusaBatcha);
    list.setParam("rad_mesto", kRadnoMestoRS1);
    list.setParam("mg", SifraMagacinaObrade);
    list.setParam("doc", SifraDokumentaBatcha);
}

void defineOpenedBatch(DataSet &batch, dbaccess::Connection *con)
{
    batch.setConnection(con);
    batch.setSql("select z.*, b.BERBA, b.DATUM as DATUM_BLENDA, b.NAPOMENA, b.OPIS as OPIS_BLENDA, "
                 "b.GRUPA_FQI, b.BROJ_BL_KOOPERANTA "
                 "from MG_ZG z inner join OD_BLEND b on b.ID = z.IDBLEND where z.ID = :id");
    batch.setKeyFields("ID");
    batch.setTableName("MG_ZG");
    batch.setParam("id", -1);
}

void defineIntakeItems(DataSet &items, dbaccess::Connection *con)
{
    items.setConnection(con);
    items.setSql("select * from MG_STAV where IDZG = :id order by ID desc");
    items.setKeyFields("ID");
    items.setTableName("MG_STAV");
    items.setParam("id", -1);
}

void defineStatistics(DataSet &stat, dbaccess::Connection *con)
{
    stat.setConnection(con);
    stat.setSql("select * from OD_STATISTIKA_OBRADE(:idzg, :blend, :batch)");
}

void defineBalesPerGrower(DataSet &list, dbaccess::Connection *con)
{
    list.setConnection(con);
    // Summed per grower first, named afterwards: a name per grower, not per item.
    list.setSql("select g.KOOPERANTID, k.KOMITENT, g.BROJ_BALA from "
                "(select b.KOOPERANTID, sum(s.IZLAZ_KOL) as BROJ_BALA "
                "from MG_STAV s inner join TBALA_MG b on b.ID = s.IDBALAMG and coalesce(b.OBRISANO, 0) = 0 "
                "where s.IDZG = :id group by b.KOOPERANTID) g "
                "left join TBLKOMITENTI k on k.SIFRA_KOMITENTA = g.KOOPERANTID "
                "order by 3 desc, 1, 2");
    list.setParam("id", -1);
}

void defineBalesPerGroup(DataSet &list, dbaccess::Connection *con)
{
    list.setConnection(con);
    list.setSql("select s.GRUPA_FQI, sum(s.IZLAZ_KOL) as BROJ_BALA from MG_STAV s "
                "where s.IDZG = :id group by s.GRUPA_FQI order by 1");
    list.setParam("id", -1);
}

void defineIntakeOverview(DataSet &list, dbaccess::Connection *con)
{
    list.setConnection(con);
    list.setSql("select z.*, r.RADNIK, b.OPIS as BLEND, s.OPIS as OPIS_STATUSA from MG_ZG z "
                "left join TBLRADNICI r on r.SIFRA_RADNIKA = z.SIFRA_RADNIKA "
                "left join OD_BLEND b on b.ID = z.IDBLEND "
                "left join OD_OBRADA_STATUS s on s.ID = z.STATUS "
                "where z.DATUMDPO between :od_datuma and :do_datuma and z.SIFRA_DOKUMENTA = :doc "
                "and z.SIFRA_MAGACINA = :mg order by z.BROJ desc, z.ID desc");
    list.setKeyFields("ID");
}

void defineOverviewItems(DataSet &list, dbaccess::Connection *con)
{
    list.setConnection(con);
    list.setSql("select s.*, p.OPIS as POREKLO, ps.PODSORTA from MG_STAV s "
                "left join TSISTEM_POREKLO p on p.ID = s.IDPOREKLA "
                "left join TSISTEMPODSORTA ps on ps.PODSORTAID = s.PODSORTAID "
                "where s.IDZG = :ID order by s.ID desc");
    list.setKeyFields("ID");
    list.setParam("ID", -1);
}

IntakeBatch intakeBatch(DataSet &z)
{
    IntakeBatch b;
    b.id = z.field("ID").value();
    b.brojBatcha = z.field("BROJ_BATCHA").value();
    b.batchNo = z.field("BATCH_NO").value();
    b.idBlend = z.field("IDBLEND").value();
    b.sifraMagacina = z.field("SIFRA_MAGACINA").value();
    b.kontrolaKol = z.field("KONTROLA_KOL").asInt() == 1;
    b.provPorekla = z.field("PROV_POREKLA").asInt() == 1;
    b.brojKooperGrupe = z.field("BROJ_KOOPER_GRUPE").asDouble();
    b.brojBalaGrupe = z.field("BROJ_BALA_GRUPE").asDouble();
    b.grupaFqi = z.field("GRUPA_FQI").asString().trimmed();
    b.brojBlKooperanta = z.field("BROJ_BL_KOOPERANTA").asDouble();
    return b;
}

void loadStatistics(DataSet &stat, const IntakeBatch &b, IntakeRules *rules)
{
    stat.close();
    stat.setParam("idzg", b.id);
    stat.setParam("blend", b.idBlend);
    stat.setParam("batch", b.brojBatchaText());
    if (rules)
        rules->reload(stat);
    else
        stat.open();
}

// --- the checks ---

struct IntakeRules::Statements
{
    // The bale's lookup reaches TBALA_MG only by its barcode: "+ 0" keeps the optimiser from pairing
    // the barcode index with the sub-type's (a third of all bales) when the index statistics are old,
    // and the barcode leading the grouping keeps it from walking the whole primary key in order.
    explicit Statements(dbaccess::Connection &con)
        : bale(con,
              "select b.ID, b.BALAID, b.BRBARKODA, b.BRUTOMASA, b.NETOMASA, b.KLASA as KLASAID, b.SORTAID, "
              "b.PODSORTAID, b.KOOPERANTID, b.BLOKADA, m.OZNAKA as INT_KLASA, m.INSERCIJAID, "
              "c.OZNAKA as EXT_KLASA, p.POREKLOID, g.FQI_INDEX, i.OZNAKA as GRUPA_FQI, "
              "i.ID as IDBALAINDEX, count(*) as IMA_BALE "
              "from TBALA_MG b "
              "inner join TSISTEMMAGACIN m on m.MAGACINID = b.KLASAID "
              "inner join TSISTEMKLASACENA c on c.KLASACENAID = b.KLASA "
              "inner join TSISTEMPODSORTA p on p.PODSORTAID = b.PODSORTAID + 0 "
              "left join TBLKOM_GRUPE_INSERCIJE g on g.SIFRA_KOMITENTA = b.KOOPERANTID "
              "and g.INSERCIJAID = m.INSERCIJAID "
              "left join TBALA_INDEX i on i.ID = g.IDBALAINDEX "
              "where b.BARKOD = :barkod and coalesce(b.OBRISANO, 0) = 0 "
              "group by b.BARKOD, b.ID, b.BALAID, b.BRBARKODA, b.BRUTOMASA, b.NETOMASA, b.KLASA, b.SORTAID, "
              "b.PODSORTAID, b.KOOPERANTID, b.BLOKADA, m.OZNAKA, m.INSERCIJAID, c.OZNAKA, p.POREKLOID, "
              "g.FQI_INDEX, i.OZNAKA, i.ID")
        , gradeOrigin(con,
              "select BROJ_BALA, KOM_BALA, BROJ_BALA - KOM_BALA as RAZLIKA "
              "from OD_STATISTIKA_OBRADE(:idzg, :blend, :batch) where GRADE = :grade and IDPOREKLA = :poreklo")
        , grade(con,
              "select BROJ_BALA, KOM_BALA, BROJ_BALA - KOM_BALA as RAZLIKA "
              "from OD_STATISTIKA_OBRADE(:idzg, :blend, :batch) where GRADE = :grade")
        , production(con,
              "select count(*) from MG_STAV s inner join MG_ZG z on z.ID = s.IDZG "
              "where s.BARKOD = :barkod and coalesce(s.DELETED, 0) <> 1 and s.STATUS = :status "
              "and z.SIFRA_DOKUMENTA = :doc and z.SIFRA_MAGACINA = :mg")
        , grower(con,
              "select sum(s.IZLAZ_KOL) from MG_STAV s "
              "inner join TBALA_MG b on b.ID = s.IDBALAMG and coalesce(b.OBRISANO, 0) = 0 "
              "where s.IDZG = :idzg and b.KOOPERANTID = :kooperant")
        , group(con, "select sum(IZLAZ_KOL) from MG_STAV where IDZG = :idzg and GRUPA_FQI = :grupa")
        , counter(con, "select BROJAC from OD_BROJAC_BALE(:komitent)")
        , vacuum(con,
              "select first 1 ID, TEZINA from OD_VAKUMIRANJE "
              "where BRBARKODA = :brbarkoda and STATUS = 0 and coalesce(DELETED, 0) = 0 "
              "and (INT_KLASA = :int_klasa or INT_KLASA is null) "
              "order by case when INT_KLASA is null then 1 else 0 end, VREME, ID")
        , itemId(con, "select ID from SP_GEN_MG_STAV_ID")
        , qualityIndex(con, "update MG_ZG set FQI_INDEX = :fqi where ID = :id")
    {
    }

    Query bale, gradeOrigin, grade, production, grower, group, counter, vacuum, itemId, qualityIndex;
    // The reloaded lists' statements, by list.
    std::map<const DataSet *, std::unique_ptr<Query>> lists;
    // The item's insert, by the columns it writes (a bale without a group or index writes fewer).
    std::map<QString, std::unique_ptr<Query>> inserts;
};

IntakeRules::IntakeRules(dbaccess::Connection &con, DataSet *origins)
    : m_con(con), m_origins(origins), m_q(std::make_unique<Statements>(con))
{
}

IntakeRules::~IntakeRules() = default;

namespace {
// The first value of a one-row query; null when it gave no row.
Value firstValue(Query &q)
{
    q.open();
    const Value v = q.next() ? q.value(0) : Value();
    q.close();
    return v;
}

// Reads in one read-only transaction, which costs the engine next to nothing to start and end (a
// statement outside any transaction runs in a read-write one of its own, written at its commit).
// Inside a transaction the connection already holds, the reads are part of that one.
class Reads
{
public:
    explicit Reads(dbaccess::Connection &con)
    {
        if (!con.inTransaction())
            m_t.emplace(con, dbaccess::Isolation::ReadOnly);
    }
    void done()
    {
        if (m_t)
            m_t->commit();
        m_t.reset();
    }

private:
    std::optional<dbaccess::Transaction> m_t;
};
} // namespace

bool IntakeRules::isScan(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    if (!dataset::parseNumber(t, nullptr))
        return true;
    Reads reads(m_con);
    const bool bale = findBale(t).has_value();
    reads.done();
    return bale;
}

std::optional<IntakeMessage> unreadWeightRefusal(const IntakeParams &params, double w,
                                                 const PendingVacuum &vacuum)
{
    if (params.externalWeights || vacuum.naVakumiranju >= 1 || w != 0.0)
        return std::nullopt;
    return IntakeMessage{unreadWeightText(), kRefusalColour};
}

QString unreadWeightText()
{
    return QStringLiteral("Težina nije očitana. Skenirajte balu ponovo.");
}

std::optional<ScannedBale> IntakeRules::findBale(const QString &barkod)
{
    Query &q = m_q->bale;
    q.setParam("barkod", barkod);
    q.open();
    if (!q.next() || q.value("IMA_BALE").toInt() == 0) {
        q.close();
        return std::nullopt;
    }
    ScannedBale b;
    b.id = q.value("ID");
    b.balaId = q.value("BALAID");
    b.brBarkoda = q.value("BRBARKODA");
    b.brutoMasa = q.value("BRUTOMASA");
    b.netoMasa = q.value("NETOMASA");
    b.klasaId = q.value("KLASAID");
    b.sortaId = q.value("SORTAID");
    b.podsortaId = q.value("PODSORTAID");
    b.kooperantId = q.value("KOOPERANTID");
    b.blokada = q.value("BLOKADA").toInt() == 1;
    b.intKlasa = q.value("INT_KLASA");
    b.insercijaId = q.value("INSERCIJAID");
    b.extKlasa = q.value("EXT_KLASA");
    b.porekloId = q.value("POREKLOID");
    b.fqiIndex = q.value("FQI_INDEX");
    b.grupaFqi = q.value("GRUPA_FQI");
    b.idBalaIndex = q.value("IDBALAINDEX");
    q.close();
    if (m_origins && m_origins->isActive() && !b.porekloId.isNull())
        b.poreklo = m_origins->lookup("ID", {Value(b.porekloId.toInt())}, "OPIS").toString();
    return b;
}

std::optional<IntakeMessage> IntakeRules::gradeCheck(const QString &barkod, const IntakeBatch &b,
                                                     const ScannedBale &bale)
{
    const QString k = bale.intKlasa.toString();
    Query &q = b.provPorekla ? m_q->gradeOrigin : m_q->grade;
    q.setParam("idzg", b.id);
    q.setParam("blend", b.idBlend);
    q.setParam("batch", b.brojBatchaText());
    q.setParam("grade", k);
    if (b.provPorekla)
        q.setParam("poreklo", bale.porekloId);
    q.open();
    const bool found = q.next();
    const double brojBala = found ? q.value("BROJ_BALA").toDouble() : 0;
    const double komBala = found ? q.value("KOM_BALA").toDouble() : 0;
    q.close();
    if (!found) {
        QString text = "Bala sa barkodom: " + barkod + " ne pripada AKTIVNOM BATCH-u!! " + kNovaLinija
                       + "Interna klasa bale je: " + k;
        if (b.provPorekla)
            text += "," + kNovaLinija + "poreklo: " + bale.poreklo;
        return IntakeMessage{text, kNoticeColour};
    }
    if (komBala >= brojBala) {
        QString text = "PREKORACENJE BROJA BALA ZA KLASU: " + k;
        if (b.provPorekla)
            text += ", " + kNovaLinija + "poreklo: " + bale.poreklo;
        return IntakeMessage{text, kRefusalColour};
    }
    return std::nullopt;
}

bool IntakeRules::inProduction(const QString &barkod)
{
    Query &q = m_q->production;
    q.setParam("barkod", barkod);
    q.setParam("status", kStatusStavkeUProizvodnji);
    q.setParam("doc", SifraDokumentaBatcha);
    q.setParam("mg", SifraMagacinaObrade);
    return firstValue(q).toInt() > 0;
}

double IntakeRules::growerBales(const IntakeBatch &b, const Value &kooperantId)
{
    Query &q = m_q->grower;
    q.setParam("idzg", b.id);
    q.setParam("kooperant", kooperantId);
    return firstValue(q).toDouble();
}

double IntakeRules::groupBales(const IntakeBatch &b, const Value &grupaFqi)
{
    Query &q = m_q->group;
    q.setParam("idzg", b.id);
    q.setParam("grupa", grupaFqi);
    return firstValue(q).toDouble();
}

Value IntakeRules::countBale(Query &q)
{
    // Another scale counting a bale of the same grower updates the same counter row: once it has
    // committed, the count is run again (within the bound of a lock wait).
    // The next item's ID is taken in the same transaction: the engine writes both at one commit
    // (a generator's page is written when the transaction that used it ends, read-only or not).
    ConflictRetry retry(m_con);
    for (;;) {
        try {
            std::optional<dbaccess::Transaction> t;
            if (!m_con.inTransaction())
                t.emplace(m_con);
            const Value v = firstValue(q);
            if (t && !m_reservedItemId) {
                const Value id = firstValue(m_q->itemId);
                if (!id.isNull())
                    m_reservedItemId = id.toInt();
            }
            if (t)
                t->commit();
            return v;
        } catch (const dbaccess::DbError &e) {
            if (isRetryableConflict(e.sqlState(), e.sqlCode(), e.text()) && retry.again())
                continue;
            if (!e.isLockConflict())
                throw;
            throw dbaccess::DbError(counterBusyText() + "\n\n" + e.text(), e.sqlState(), e.sqlCode());
        }
    }
}

QString counterBusyText()
{
    return QString("Brojač bala proizvodjača trenutno menja drugi korisnik. Bala nije primljena; "
                   "skenirajte je ponovo.");
}

std::optional<IntakeMessage> IntakeRules::inspection(const ScannedBale &bale, double kontBlProiz)
{
    // No inspection interval, no inspection (and no count).
    if (!(kontBlProiz > 0))
        return std::nullopt;
    Query &q = m_q->counter;
    q.setParam("komitent", bale.kooperantId);
    const Value brojac = countBale(q);
    if (brojac.isNull() || std::fmod(brojac.toDouble(), kontBlProiz) != 0)
        return std::nullopt;
    return IntakeMessage{"NTRM kontrola bala po KOOPERANTU!!" + kNovaLinija + kNovaLinija + "Ovo je : "
                             + brojac.toString() + " bala od istog proizvodjaca!!",
        kRefusalColour, true};
}

PendingVacuum IntakeRules::pendingVacuum(const ScannedBale &bale)
{
    // The vacuuming screen records a bale by its barcode number and its internal class.
    PendingVacuum v;
    if (bale.brBarkoda.isNull())
        return v;
    Query &q = m_q->vacuum;
    q.setParam("brbarkoda", bale.brBarkoda);
    q.setParam("int_klasa", bale.intKlasa.toString().trimmed());
    q.open();
    if (q.next()) {
        v.id = q.value("ID");
        v.tezina = q.value("TEZINA");
        v.naVakumiranju = 1;
    }
    q.close();
    return v;
}

int IntakeRules::nextItemId()
{
    if (const std::optional<int> id = std::exchange(m_reservedItemId, std::nullopt))
        return *id;
    Reads reads(m_con);
    const Value id = firstValue(m_q->itemId);
    reads.done();
    if (id.isNull())
        throw dbaccess::DbError("SP_GEN_MG_STAV_ID nije vratila ID.");
    return id.toInt();
}

void IntakeRules::writeItem(const dataset::Change &item)
{
    // The statement the provider would write for the row (its non-null columns of the table), but
    // prepared once for the screen.
    const DataSet &ds = *item.dataSet;
    QStringList cols;
    QStringList marks;
    std::vector<Value> values;
    for (size_t i = 0; i < item.newValues.size(); ++i) {
        const dataset::FieldDef &f = ds.fieldDef(int(i));
        if (!f.writeBack || f.origin.isEmpty() || f.relation.compare("MG_STAV", Qt::CaseInsensitive) != 0
            || item.newValues[i].isNull())
            continue;
        cols << f.origin.toUpper();
        marks << QStringLiteral(":p%1").arg(values.size());
        values.push_back(item.newValues[i]);
    }
    const QString sql = "insert into MG_STAV (" + cols.join(", ") + ") values (" + marks.join(", ") + ")";
    std::unique_ptr<Query> &q = m_q->inserts[sql];
    if (!q)
        q = std::make_unique<Query>(m_con, sql);
    for (size_t i = 0; i < values.size(); ++i)
        q->setParam(QStringLiteral("p%1").arg(i), values[i]);
    q->exec();
}

Query &IntakeRules::statement(DataSet &list)
{
    std::unique_ptr<Query> &q = m_q->lists[&list];
    if (!q || q->sql() != list.sql())
        q = std::make_unique<Query>(m_con, list.sql());
    for (const QString &name : q->paramNames())
        q->setParam(name, list.params().value(name));
    return *q;
}

void IntakeRules::reload(DataSet &list)
{
    Query &q = statement(list);
    q.open();
    try {
        list.loadFrom(q); // reads every row; the cursor closes at the end
    } catch (...) {
        q.close();
        throw;
    }
}

void IntakeRules::refresh(const std::vector<DataSet *> &lists)
{
    Reads reads(m_con);
    for (DataSet *list : lists)
        refresh(*list);
    reads.done();
}

void IntakeRules::refresh(DataSet &list)
{
    const bool inPlace = list.isActive() && !list.hasChanges() && !list.isEditing() && !list.isFiltered();
    if (!inPlace) {
        list.close();
        reload(list);
        return;
    }
    Query &q = statement(list);
    std::vector<std::vector<Value>> rows;
    q.open();
    try {
        std::vector<Value> row;
        while (q.next()) {
            q.fetchRow(row);
            rows.push_back(row);
        }
    } catch (...) {
        q.close();
        throw;
    }
    const int n = q.columnCount();
    bool sameShape = list.fieldCount() == n;
    for (int c = 0; sameShape && c < n; ++c)
        sameShape = list.fieldDef(c).kind == dataset::FieldKind::Data
                    && list.fieldDef(c).name.compare(q.columns()[size_t(c)].name, Qt::CaseInsensitive) == 0;
    if (!sameShape) {
        list.close();
        reload(list);
        return;
    }
    // Row by row as read: the cells that differ are set, rows are added or taken off at the end; the
    // list then holds what a reload would, and its grid redraws the rows that changed.
    try {
        const int held = list.recordCount();
        const int read = int(rows.size());
        for (int r = 0; r < read; ++r) {
            if (r < held) {
                bool differs = false;
                for (int c = 0; c < n && !differs; ++c)
                    differs = !(list.value(r, c) == rows[size_t(r)][size_t(c)]);
                if (!differs)
                    continue;
                list.moveTo(r);
                list.edit();
            } else {
                list.append();
            }
            for (int c = 0; c < n; ++c)
                if (r >= held || !(list.value(r, c) == rows[size_t(r)][size_t(c)]))
                    list.field(c).setValue(rows[size_t(r)][size_t(c)]);
            list.post();
        }
        while (list.recordCount() > read) {
            list.last();
            list.deleteRecord();
        }
        list.mergeChangeLog();
        list.first();
    } catch (...) {
        // Whatever the list would not take this way, it takes from a reload.
        if (list.isEditing())
            list.cancel();
        list.close();
        reload(list);
    }
}

IntakeVerdict IntakeRules::check(const QString &barkod, const IntakeBatch *batch, bool completeMark,
                                 const IntakeParams &params)
{
    IntakeVerdict v;
    auto refuse = [&v](const QString &text, const QColor &colour) {
        v.refusal = IntakeMessage{text, colour};
        return v;
    };
    if (batch && batch->kontrolaKol && completeMark)
        return refuse(completeText(*batch), kRefusalColour);
    if (!batch)
        return refuse(noBatchText(), kNoticeColour);
    // Everything up to the grower's counter only reads: one read-only transaction. The counter
    // writes and commits on its own; the pending vacuuming weight, read here too, serves only a bale
    // that also passes the counter.
    Reads reads(m_con);
    const std::optional<ScannedBale> found = findBale(barkod);
    if (found && found->blokada)
        return refuse("Bala sa barkodom: " + barkod + " JE BLOKIRANA!!", kRefusalColour);
    if (!found)
        return refuse("Ne postoji bala sa barkodom: " + barkod, kNoticeColour);
    v.bale = *found;
    const ScannedBale &bale = v.bale;
    if (batch->kontrolaKol) {
        if ((v.refusal = gradeCheck(barkod, *batch, bale)))
            return v;
        if (inProduction(barkod))
            return refuse("Bala sa barkodom: " + barkod + " je usla u proizvodnju!!", kNoticeColour);
        const double n = growerBales(*batch, bale.kooperantId);
        const QString grupa = bale.grupaFqi.toString().trimmed();
        const bool ofTheGroup = !batch->grupaFqi.isEmpty() && grupa == batch->grupaFqi;
        const QString drugiKooperant = kNovaLinija + "Uzmite balu od drugog KOOPERANTA!! ";
        if (ofTheGroup && batch->brojKooperGrupe > 0 && n >= batch->brojKooperGrupe)
            return refuse("Broj BALA po KOOPERANTU ZA GRUPU " + grupa + " je dostignut!!" + drugiKooperant,
                kRefusalColour);
        if (batch->brojBlKooperanta > 0 && n >= batch->brojBlKooperanta)
            return refuse("Broj BALA po KOOPERANTU je dostignut!!" + drugiKooperant, kRefusalColour);
        if (ofTheGroup && batch->brojBalaGrupe > 0 && groupBales(*batch, bale.grupaFqi) >= batch->brojBalaGrupe)
            return refuse("Broj BALA za GRUPU je dostignut!!" + kNovaLinija + "Uzmite balu iz druge grupe!! ",
                kRefusalColour);
    }
    v.vacuum = pendingVacuum(bale);
    reads.done();
    if (batch->kontrolaKol) {
        if ((v.refusal = inspection(bale, params.kontBlProiz)))
            return v;
    }
    return v;
}

// --- the item ---

void setIntakeItemDefaults(DataSet &item, dbaccess::Connection &con, const IntakeBatch &b, const QDateTime &now,
                           const QTime &dayStart)
{
    setIntakeItemDefaults(item, con.generateId("SP_GEN_MG_STAV_ID"), b, now, dayStart);
}

void setIntakeItemDefaults(DataSet &item, int id, const IntakeBatch &b, const QDateTime &now, const QTime &dayStart)
{
    item.field("ID").setValue(id);
    item.field("IDZG").setValue(b.id);
    item.field("IZLAZ_KOL_ALT").setValue(dbaccess::Decimal::fromDouble(0, 4));
    item.field("IZLAZ_KOL").setValue(dbaccess::Decimal::fromDouble(1, 4));
    item.field("ULAZ_KOL_ALT").setValue(dbaccess::Decimal::fromDouble(0, 4));
    item.field("ULAZ_KOL").setValue(dbaccess::Decimal::fromDouble(0, 4));
    item.field("VREME").setValue(now);
    item.field("STATUS").setValue(Value::smallInt(kStatusStavkeUProizvodnji));
    item.field("DELETED").setValue(Value::smallInt(0));
    item.field("MAGACIN_STAV").setValue(b.sifraMagacina);
    item.field("DATUM_OBRADE").setValue(workingDay(now, dayStart));
}

void fillIntakeItem(DataSet &item, const IntakeBatch &b, const QString &barkod, const ScannedBale &bale,
                    double w, const PendingVacuum &vacuum)
{
    item.field("BARKOD").setValue(barkod);
    item.field("IDBALAMG").setValue(bale.id);
    item.field("BALAID").setValue(bale.balaId);
    item.field("KOD").setValue(bale.intKlasa);
    item.field("KLASAID").setValue(bale.klasaId);
    item.field("BATCH_NO").setValue(b.batchNo);
    item.field("PODSORTAID").setValue(bale.podsortaId);
    item.field("IDPOREKLA").setValue(bale.porekloId);
    item.field("KOOPERANTID").setValue(bale.kooperantId);
    item.field("FQI_INDEX").setValue(bale.fqiIndex);
    item.field("NETOMASA").setValue(bale.netoMasa.isNull() ? Value() : Value(bale.netoMasa.toDouble()));
    item.field("IDBALAINDEX").setValue(bale.idBalaIndex);
    item.field("GRUPA_FQI").setValue(bale.grupaFqi);
    const double weight = vacuum.naVakumiranju < 1 ? w : vacuum.tezina.toDouble();
    item.field("IZLAZ_KOL_ALT").setValue(dbaccess::Decimal::fromDouble(weight, 4));
    if (bale.netoMasa.isNull() || bale.fqiIndex.isNull())
        item.field("FQI_KOEF").clear();
    else
        item.field("FQI_KOEF").setValue(roundTo(bale.netoMasa.toDouble() * bale.fqiIndex.toDouble(), 4));
}

void takeVacuumWeight(dbaccess::Connection &con, const PendingVacuum &vacuum)
{
    if (vacuum.naVakumiranju < 1 || vacuum.id.isNull())
        return;
    Query q(con, "update OD_VAKUMIRANJE set STATUS = :taken where ID = :id and STATUS = :pending");
    q.setParam("taken", Value::smallInt(kVakumPreuzet));
    q.setParam("pending", Value::smallInt(kVakumNaCekanju));
    q.setParam("id", vacuum.id);
    q.exec();
    if (q.rowsAffected() != 1)
        throw dbaccess::DbError(vacuumTakenText());
}

QString vacuumTakenText()
{
    return QStringLiteral("Težinu sa vakumiranja je u međuvremenu preuzela druga bala. "
                          "Skenirajte balu ponovo.");
}

void netMassCorrected(DataSet &item)
{
    const Value neto = item.field("NETOMASA").value();
    const Value fqi = item.field("FQI_INDEX").value();
    if (neto.isNull() || fqi.isNull())
        item.field("FQI_KOEF").clear();
    else
        item.field("FQI_KOEF").setValue(roundTo(neto.toDouble() * fqi.toDouble(), 4));
}

// --- the batch ---

std::optional<double> qualityIndex(const QVariant &sumFqiKoef, const QVariant &sumNetoMasa)
{
    if (!sumFqiKoef.isValid() || !sumNetoMasa.isValid() || !(sumNetoMasa.toDouble() > 0))
        return std::nullopt;
    return roundTo(sumFqiKoef.toDouble() / sumNetoMasa.toDouble(), 2);
}

std::optional<double> batchQualityIndex(DataSet &items)
{
    if (!items.isActive() || items.isEmpty())
        return std::nullopt;
    const int koef = items.fieldIndex("FQI_KOEF");
    const int neto = items.fieldIndex("NETOMASA");
    double sumKoef = 0;
    double sumNeto = 0;
    for (int r = 0; r < items.recordCount(); ++r) {
        sumKoef += items.value(r, koef).toDouble();
        sumNeto += items.value(r, neto).toDouble();
    }
    return qualityIndex(sumKoef, sumNeto);
}

QString qualityIndexText(double fqi)
{
    return "FQI: " + QLocale(QLocale::English).toString(fqi, 'f', 2);
}

QString saveQualityIndex(dbaccess::Connection &con, dataset::Provider &provider, DataSet &batch, double fqi)
{
    batch.edit();
    batch.field("FQI_INDEX").setValue(fqi);
    batch.post();
    ConflictRetry retry(con);
    for (;;) {
        const SaveResult r = saveLists(con, {{provider, batch}});
        if (r.saved || r.deferred)
            return {};
        if (isRetryableConflict(r) && retry.again())
            continue;
        batch.cancelUpdates();
        if (dbaccess::isLockConflict(r.sqlState, r.sqlCode))
            return "Greska snimanja!! Podatak trenutno menja drugi korisnik. Pokušajte ponovo.\n\n" + r.reason;
        return "Greska snimanja!! " + r.reason;
    }
}

QString IntakeRules::saveQualityIndex(dataset::Provider &provider, DataSet &batch, double fqi)
{
    // Only the index to write: the one update, prepared once. Anything else pending on the batch row
    // goes the provider's way with it.
    if (batch.hasChanges() || batch.isEditing() || m_con.inTransaction())
        return ::saveQualityIndex(m_con, provider, batch, fqi);
    batch.edit();
    batch.field("FQI_INDEX").setValue(fqi);
    batch.post();
    Query &q = m_q->qualityIndex;
    ConflictRetry retry(m_con);
    for (;;) {
        try {
            dbaccess::Transaction t(m_con, dbaccess::Isolation::RepeatableRead);
            q.setParam("fqi", fqi);
            q.setParam("id", batch.field("ID").value());
            q.exec();
            if (q.rowsAffected() == 0)
                throw dbaccess::DbError("Zapis nije pronađen: izmenio ga je ili obrisao drugi korisnik.");
            t.commit();
            batch.mergeChangeLog();
            return {};
        } catch (const dbaccess::DbError &e) {
            if (isRetryableConflict(e.sqlState(), e.sqlCode(), e.text()) && retry.again())
                continue;
            batch.cancelUpdates();
            if (e.isLockConflict())
                return "Greska snimanja!! Podatak trenutno menja drugi korisnik. Pokušajte ponovo.\n\n" + e.text();
            return "Greska snimanja!! " + e.text();
        }
    }
}

std::optional<bool> batchComplete(DataSet &stat)
{
    if (!stat.isActive() || stat.isEmpty())
        return std::nullopt;
    qint64 planned = 0;
    qint64 received = 0;
    for (int r = 0; r < stat.recordCount(); ++r) {
        planned += qint64(stat.value(r, "BROJ_BALA").toDouble());
        received += qint64(stat.value(r, "KOM_BALA").toDouble());
    }
    return received >= planned;
}

bool gradeFull(DataSet &stat, int row)
{
    return stat.value(row, "KOM_BALA").toString() == stat.value(row, "BROJ_BALA").toString();
}

bool growerFull(DataSet &growers, int row, double brojBlKooperanta)
{
    return brojBlKooperanta > 0 && growers.value(row, "BROJ_BALA").toDouble() >= brojBlKooperanta;
}

std::optional<QString> qualityBoundsRefusal(DataSet &list)
{
    const double fqi = list.field("FQI_INDEX").asDouble();
    const Value min = list.field("FQI_MIN").value();
    const Value max = list.field("FQI_MAX").value();
    if (fqi > max.toDouble() || fqi < min.toDouble())
        return "Ukupan FQI index je van dozvoljenog opsega!! od: " + number(min) + " do " + number(max);
    return std::nullopt;
}

void moveToNextStatus(DataSet &list, const QDateTime &now, const QTime &dayStart)
{
    const Value next = list.field("NOVO_STANJE").value();
    list.edit();
    list.field("STATUS").setValue(next.isNull() ? Value() : Value(next.toInt()));
    stampActivation(list, now, dayStart);
}

int copyAsNewBatch(DataSet &n, DataSet &source, dbaccess::Connection &con, const QDateTime &now, int sifraRadnika)
{
    static const char *const copied[] = {"BATCH_NO", "IDBLEND", "SIFRA_RADNIKA", "BROJ_BATCHA", "VREME",
        "AKTIVAN", "SIFRA_KOMITENTA", "SIFRA_DOKUMENTA", "SIFRA_MAGACINA", "DATUMDPO", "BID", "BROJ",
        "SIFRA_MAGACINA_U", "UKUPNO_BALA_BATCH", "BR_BALA_KOOPER", "PROV_POREKLA", "BROJ_KOOPER_GRUPE",
        "BROJ_BALA_GRUPE", "DATUM_OBRADE", "IDRECEPTURE", "IDBLENDA", "KONTROLA_KOL"};
    n.field("ID").setValue(con.generateId("SP_GEN_MG_ZG_ID"));
    for (const char *f : copied)
        n.field(f).setValue(source.field(f).value());
    n.field("STATUS").setValue(kStatusOtvoren);
    n.field("DATUMDPO").setValue(now.date());
    n.field("VREME").setValue(now);
    n.field("AKTIVAN").setValue(Value::smallInt(0));
    n.field("SIFRA_RADNIKA").setValue(sifraRadnika);
    const int number = nextBatchNumber(con, source.field("IDBLENDA").value());
    n.field("BROJ_BATCHA").setValue(number);
    return number;
}

void setVacuumingFlag(dbaccess::Connection &con, int status)
{
    dbaccess::Transaction t(con);
    Query q(con, "update OD_STATUS_MERENJA set VAKUMIRANJE = :status");
    q.setParam("status", Value::smallInt(status));
    q.exec();
    t.commit();
}
