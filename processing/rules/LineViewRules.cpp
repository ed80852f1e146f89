/*
 * Builds one snapshot of the line's figures from the database. read() turns the moment into a
 * working day, has the hourly counts, batches, vacuum queue and blocked cases read for it, and
 * then derives the refusals from the batches already in hand. The queries and data sets sit in one
 * Lists object and are reused at each refresh, so each reader sets its parameters, reads the rows
 * into plain structs and closes what it opened. The limit and refusal rules are free functions
 * without database access.
 */
#include "LineViewRules.h"

#include "BaleRules.h"
#include "CaseReviewRules.h"
#include "ProcessingCodes.h"

#include <algorithm>
#include <cmath>
#include <map>

using dataset::DataSet;
using dbaccess::Query;
using dbaccess::Value;

namespace lineview {

namespace {

// The bales of the working days :od..:do the input overview counts (its per-batch list: the batch
// headers of the processing line by the date of their DATUM_OBRADE, their lines whose bale has a live
// warehouse row with a price class, a sub-grade and an origin, under a recipe), per day and per hour
// of the line's own working-day time.
const char *const kRs1HoursSql
    = "select cast(z.DATUM_OBRADE as date) as DAN, "
      "  extract(hour from coalesce(s.DATUM_OBRADE, z.DATUM_OBRADE)) as SAT, "
      "  sum(s.IZLAZ_KOL) as BROJ_BALA "
      "from MG_ZG z "
      "inner join MG_STAV s on z.ID = s.IDZG "
      "inner join TBALA_MG m on m.BALAID = s.BALAID and coalesce(m.OBRISANO, 0) = 0 "
      "inner join OD_BLEND b on b.ID = z.IDBLEND "
      "inner join TSISTEMKLASACENA c on c.KLASACENAID = m.KLASA "
      "inner join TSISTEMPODSORTA ps on ps.PODSORTAID = m.PODSORTAID "
      "inner join TSISTEM_POREKLO p on p.ID = ps.POREKLOID "
      "where z.SIFRA_MAGACINA = :mg and z.SIFRA_DOKUMENTA = :doc "
      "and z.DATUM_OBRADE >= cast(:od_datuma as date) "
      "and z.DATUM_OBRADE < dateadd(1 day to cast(:do_datuma as date)) "
      "group by cast(z.DATUM_OBRADE as date), extract(hour from coalesce(s.DATUM_OBRADE, z.DATUM_OBRADE))";

// The live cases of :od..:do as the output overview lists them (a DELETED null is live), per grade,
// day and hour of their processing time (the time less the working day's start).
const char *const kRs2HoursSql
    = "select g.GRADE, cast(g.DATUM_OBRADE as date) as DAN, extract(hour from g.DATUM_OBRADE) as SAT, "
      "  count(*) as BROJ "
      "from OD_OBRADA_GP g "
      "where coalesce(g.DELETED, 0) = 0 "
      "and g.DATUM_OBRADE >= cast(:od_datuma as date) "
      "and g.DATUM_OBRADE < dateadd(1 day to cast(:do_datuma as date)) "
      "group by g.GRADE, cast(g.DATUM_OBRADE as date), extract(hour from g.DATUM_OBRADE) "
      "order by g.GRADE";

// A null hour counts as hour 0 and anything outside 0..23 is clamped, so the result is a valid
// index into Hours whatever the row holds.
int hourIndex(const Value &v)
{
    const int h = v.isNull() ? 0 : v.toInt();
    return std::clamp(h, 0, kHours - 1);
}

double sum(const Hours &h)
{
    double s = 0;
    for (double v : h)
        s += v;
    return s;
}

// A grower without a name shows as the bare code, with no trailing space.
QString growerText(const LimitCount &g)
{
    return g.name.isEmpty() ? g.key : g.key + " " + g.name;
}

// A lone carriage return, not "\n"; code that displays or compares refusal texts has to expect it.
const QString kNovaLinija = QStringLiteral("\r");

} // namespace

// Both statements bind :od_datuma and :do_datuma; the RS1 one also needs :mg and :doc, so whoever
// runs it has to set those too.
QStringList periodStatements()
{
    return {kRs1HoursSql, kRs2HoursSql};
}

// Day and hour come from the same shifted moment, so they cannot disagree around midnight. With a
// start of 06:00, 07:30 falls in hour 1, and 03:30 on the 12th in hour 21 of the 11th.
Shift shiftOf(const QDateTime &now, const QTime &dayStart)
{
    Shift s;
    s.start = dayStart.isValid() ? dayStart : QTime(0, 0);
    const QDateTime working = workingDay(now, s.start);
    s.day = working.date();
    s.hourNow = working.time().hour();
    return s;
}

// QTime wraps past midnight: with a start of 06:00, hour 20 is labelled "02:00".
QString hourLabel(const Shift &shift, int h)
{
    return shift.start.addSecs(h * 3600).toString("HH:mm");
}

double Rs1Hours::total() const { return sum(day); }
double Rs1Hours::previousTotal() const { return sum(previousDay); }
double GradeHours::total() const { return sum(day); }
double GradeHours::previousTotal() const { return sum(previousDay); }

LimitState limitState(double count, double limit)
{
    // A limit of zero or less means there is no limit, so it can never be near or reached.
    if (limit <= 0)
        return LimitState::Open;
    if (count >= limit)
        return LimitState::Reached;
    // The margin is a tenth rounded down, but at least one bale: a limit of 25 is near from 23, a
    // limit of 5 from 4. A limit of 1 is therefore near with nothing counted yet.
    const double margin = std::max(1.0, std::floor(limit / 10.0));
    return limit - count <= margin ? LimitState::Near : LimitState::Open;
}

std::vector<Refusal> refusalsOf(const BatchProgress &b)
{
    std::vector<Refusal> out;
    if (!b.batch.kontrolaKol)
        return out;
    const QString broj = b.batch.brojBatchaText();
    // A complete batch gives this single reason; the grade and limit reasons below are not added
    // to it.
    if (b.complete) {
        out.push_back({broj, completeText(b.batch)});
        return out;
    }
    for (const GradeProgress &g : b.grades)
        if (g.full()) {
            QString text = "PREKORACENJE BROJA BALA ZA KLASU: " + g.grade;
            if (b.batch.provPorekla)
                text += ", " + kNovaLinija + "poreklo: " + g.poreklo;
            out.push_back({broj, text});
        }
    // The list also carries growers who are only near their limit; those are no reason to refuse.
    for (const LimitCount &g : b.growers)
        if (g.state == LimitState::Reached) {
            const QString what = g.ofGroup
                                     ? "Broj BALA po KOOPERANTU ZA GRUPU " + b.batch.grupaFqi + " je dostignut!!"
                                     : QStringLiteral("Broj BALA po KOOPERANTU je dostignut!!");
            out.push_back({broj, what + " (" + growerText(g) + ")"});
        }
    for (const LimitCount &g : b.groups)
        if (g.state == LimitState::Reached)
            out.push_back({broj, "Broj BALA za GRUPU je dostignut!! (" + g.key + ")"});
    return out;
}

// Everything that is prepared once and kept between refreshes. All members work on the same
// connection, which has to outlive this object.
struct LineViewRules::Lists
{
    explicit Lists(dbaccess::Connection &con)
        : intake(con, nullptr)
        , rs1(con, kRs1HoursSql)
        , rs2(con, kRs2HoursSql)
    {
        defineRs1Batches(batches, &con);
        defineStatistics(stat, &con);
        defineBalesPerGrower(growers, &con);
        defineBalesPerGroup(groups, &con);
        defineVacuumList(vacuum, &con);
        defineCaseReview(cases, &con);
    }
    IntakeRules intake;
    Query rs1, rs2;
    DataSet batches, stat, growers, groups, vacuum, cases;
};

LineViewRules::LineViewRules(dbaccess::Connection &con)
    : m_l(std::make_unique<Lists>(con))
{
}

// Defined here because Lists is incomplete in the header, and unique_ptr needs the complete type
// to delete it.
LineViewRules::~LineViewRules() = default;

// One query covers both days, and its rows are split by date. The date is the batch header's while
// the hour is the line's own when it has one, so a bale stays with its batch's day.
Rs1Hours LineViewRules::rs1Hours(const QDate &day)
{
    Rs1Hours out;
    Query &q = m_l->rs1;
    q.setParam("mg", SifraMagacinaObrade);
    q.setParam("doc", SifraDokumentaBatcha);
    q.setParam("od_datuma", day.addDays(-1));
    q.setParam("do_datuma", day);
    q.open();
    while (q.next()) {
        const QDate d = q.value(0).toDate();
        // Whatever is not the asked day goes to the day before. This holds only while the period
        // set above spans exactly these two days.
        Hours &h = d == day ? out.day : out.previousDay;
        // Added rather than assigned, since clamped hours can share a slot. The SQL sum is null
        // when every quantity in the group is null, and that counts as 0.
        h[hourIndex(q.value(1))] += q.value(2).isNull() ? 0.0 : q.value(2).toDouble();
    }
    q.close();
    return out;
}

// The map returns the grades in order and joins those that differ only in surrounding blanks. A
// grade with cases only on the day before still gets an entry, with zeros for the day.
std::vector<GradeHours> LineViewRules::rs2Hours(const QDate &day)
{
    std::map<QString, GradeHours> byGrade;
    Query &q = m_l->rs2;
    q.setParam("od_datuma", day.addDays(-1));
    q.setParam("do_datuma", day);
    q.open();
    while (q.next()) {
        const QString grade = q.value(0).toString().trimmed();
        GradeHours &g = byGrade[grade];
        g.grade = grade;
        Hours &h = q.value(1).toDate() == day ? g.day : g.previousDay;
        h[hourIndex(q.value(2))] += q.value(3).toDouble();
    }
    q.close();
    std::vector<GradeHours> out;
    for (auto &[grade, g] : byGrade)
        out.push_back(g);
    return out;
}

// Walks the open batches and fills each from three further lists, loaded per batch through the
// shared intake rules. Each of these is closed before the next batch reuses it.
std::vector<BatchProgress> LineViewRules::batches()
{
    std::vector<BatchProgress> out;
    DataSet &list = m_l->batches;
    list.close();
    list.open();
    for (int row = 0; row < list.recordCount(); ++row) {
        // The batch and the two texts below are read from the current row, so the list has to
        // stand on it first.
        list.moveTo(row);
        BatchProgress p;
        p.batch = intakeBatch(list);
        p.blend = list.field("OPIS_BLENDA").asString().trimmed();
        p.status = list.field("OPIS_STATUSA").asString().trimmed();

        DataSet &stat = m_l->stat;
        loadStatistics(stat, p.batch, &m_l->intake);
        for (int r = 0; r < stat.recordCount(); ++r) {
            GradeProgress g;
            g.grade = stat.value(r, "GRADE").toString().trimmed();
            g.poreklo = stat.value(r, "POREKLO").toString().trimmed();
            g.planned = stat.value(r, "BROJ_BALA").toDouble();
            g.accepted = stat.value(r, "KOM_BALA").toDouble();
            p.planned += g.planned;
            p.accepted += g.accepted;
            p.grades.push_back(g);
        }
        // Has to come before the statistics are closed, as it reads them; no answer counts as not
        // complete.
        p.complete = batchComplete(stat).value_or(false);
        stat.close();

        // The intake stops a grower at the recipe's bales per grower, and a grower's bales of the
        // recipe's group at the batch's bales per grower of the group.
        DataSet &growers = m_l->growers;
        growers.close();
        growers.setParam("id", p.batch.id);
        m_l->intake.reload(growers);
        std::vector<std::pair<double, bool>> limits; // the limit, whether it is the group's
        if (p.batch.brojBlKooperanta > 0)
            limits.push_back({p.batch.brojBlKooperanta, false});
        if (!p.batch.grupaFqi.isEmpty() && p.batch.brojKooperGrupe > 0)
            limits.push_back({p.batch.brojKooperGrupe, true});
        for (int r = 0; r < growers.recordCount(); ++r) {
            const double n = growers.value(r, "BROJ_BALA").toDouble();
            // A grower can be listed once per limit: 48 bales against limits of 50 and 40 give a
            // near entry and a reached one.
            for (const auto &[limit, ofGroup] : limits) {
                const LimitCount c{growers.value(r, "KOOPERANTID").toString().trimmed(),
                                   growers.value(r, "KOMITENT").toString().trimmed(), n, limit,
                                   limitState(n, limit), ofGroup};
                if (c.state != LimitState::Open)
                    p.growers.push_back(c);
            }
        }
        growers.close();

        if (!p.batch.grupaFqi.isEmpty() && p.batch.brojBalaGrupe > 0) {
            DataSet &groups = m_l->groups;
            groups.close();
            groups.setParam("id", p.batch.id);
            m_l->intake.reload(groups);
            // Rows of other groups are skipped, and a group without rows counts as 0 bales.
            double n = 0;
            for (int r = 0; r < groups.recordCount(); ++r)
                if (groups.value(r, "GRUPA_FQI").toString().trimmed() == p.batch.grupaFqi)
                    n += groups.value(r, "BROJ_BALA").toDouble();
            groups.close();
            const LimitCount c{p.batch.grupaFqi, QString(), n, p.batch.brojBalaGrupe,
                               limitState(n, p.batch.brojBalaGrupe)};
            if (c.state != LimitState::Open)
                p.groups.push_back(c);
        }
        // Ordered by the bales left, not by the share used: 9 of 10 (1 left) comes before 95 of
        // 100 (5 left), and a count beyond its limit comes first. Ties keep the order they were
        // read in.
        std::stable_sort(p.growers.begin(), p.growers.end(), [](const LimitCount &a, const LimitCount &b) {
            return a.limit - a.count < b.limit - b.count;
        });
        out.push_back(std::move(p));
    }
    list.close();
    return out;
}

std::vector<VacuumEntry> LineViewRules::vacuumQueue(const QDate &today)
{
    // Not bounded by the shift: a bale sent yesterday still waits. The records of the last two
    // calendar days, as the list of vacuumed bales shows them, whose weight no RS1 item has taken.
    std::vector<VacuumEntry> out;
    DataSet &v = m_l->vacuum;
    loadVacuumList(v, today.addDays(-1), today);
    for (int r = 0; r < v.recordCount(); ++r) {
        const Value status = v.value(r, "STATUS");
        const Value deleted = v.value(r, "DELETED");
        // The nulls differ: a record without a status is not pending, while one without a deleted
        // mark is live.
        if (status.isNull() || status.toInt() != kVakumNaCekanju || (!deleted.isNull() && deleted.toInt() != 0))
            continue;
        VacuumEntry e;
        e.id = v.value(r, "ID").toInt64();
        e.brbarkoda = v.value(r, "BRBARKODA").toInt64();
        e.intKlasa = v.value(r, "INT_KLASA").toString().trimmed();
        e.tezina = v.value(r, "TEZINA").toDouble();
        e.vreme = v.value(r, "VREME").toDateTime();
        out.push_back(e);
    }
    v.close();
    return out;
}

std::vector<BlockedCase> LineViewRules::blockedCases(const QDate &od, const QDate &doDatuma)
{
    std::vector<BlockedCase> out;
    DataSet &c = m_l->cases;
    loadCaseReview(c, od, doDatuma);
    // Fetched in full first, so that the row count below covers the whole result.
    c.fetchAll();
    for (int r = 0; r < c.recordCount(); ++r) {
        const Value b = c.value(r, "BLOKIRAJ");
        // Only the value 1 blocks; null and other values do not.
        if (b.isNull() || b.toInt() != 1)
            continue;
        BlockedCase k;
        k.id = c.value(r, "ID").toInt64();
        k.barkod = c.value(r, "BARKOD").toString();
        k.caseNo = c.value(r, "CASE_NO").toString();
        k.grade = c.value(r, "GRADE").toString().trimmed();
        k.batchNo = c.value(r, "BATCH_NO").toString().trimmed();
        k.neto = c.value(r, "NETO").toDouble();
        k.datum = c.value(r, "DATUM").toDateTime();
        out.push_back(k);
    }
    c.close();
    return out;
}

// The shift comes first because the hours and the blocked cases depend on its day. The refusals
// use the batches just read, so the two agree within one snapshot.
LineView LineViewRules::read(const QDateTime &now, const QTime &dayStart)
{
    LineView v;
    v.shift = shiftOf(now, dayStart);
    v.rs1 = rs1Hours(v.shift.day);
    v.rs2 = rs2Hours(v.shift.day);
    v.batches = batches();
    for (const BatchProgress &b : v.batches)
        for (Refusal &r : refusalsOf(b))
            v.refusals.push_back(std::move(r));
    v.vacuum = vacuumQueue(now.date());
    // The cases made since the working day began, by their calendar date as the case review lists
    // them.
    v.blocked = blockedCases(v.shift.day, std::max(v.shift.day, now.date()));
    return v;
}

} // namespace lineview
