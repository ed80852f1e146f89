/*
 * Reads laboratory values from the database and turns them into control charts. loadSamples runs
 * the select that sqlFor builds for a measure and filter and returns the rows as samples; compute
 * sorts and groups samples, derives the spread and limits, then has markLimits and markRuns flag
 * the points before it counts them. gradeLimits and tobaccoTypeMoistureLimits read master-data
 * limits in the form compute takes as its norm. compute itself touches no database, and whether
 * some day and shift holds two samples decides which of the two chart kinds it builds.
 */
#include "ControlChartRules.h"

#include "LabRules.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace controlchart {

namespace {

// A2, D3, D4, d2 for subgroups of 2 to 25 samples.
constexpr Constants kConstants[] = {
    {1.880, 0.000, 3.267, 1.128}, {1.023, 0.000, 2.574, 1.693}, {0.729, 0.000, 2.282, 2.059},
    {0.577, 0.000, 2.114, 2.326}, {0.483, 0.000, 2.004, 2.534}, {0.419, 0.076, 1.924, 2.704},
    {0.373, 0.136, 1.864, 2.847}, {0.337, 0.184, 1.816, 2.970}, {0.308, 0.223, 1.777, 3.078},
    {0.285, 0.256, 1.744, 3.173}, {0.266, 0.283, 1.717, 3.258}, {0.249, 0.307, 1.693, 3.336},
    {0.235, 0.328, 1.672, 3.407}, {0.223, 0.347, 1.653, 3.472}, {0.212, 0.363, 1.637, 3.532},
    {0.203, 0.378, 1.622, 3.588}, {0.194, 0.391, 1.608, 3.640}, {0.187, 0.403, 1.597, 3.689},
    {0.180, 0.415, 1.585, 3.735}, {0.173, 0.425, 1.575, 3.778}, {0.167, 0.434, 1.566, 3.819},
    {0.162, 0.443, 1.557, 3.858}, {0.157, 0.451, 1.548, 3.895}, {0.153, 0.459, 1.541, 3.931},
};
// One row per size from 2 to kMaxSubgroup. Raising that bound without adding rows fails here
// instead of letting constantsFor read past the table.
static_assert(sizeof(kConstants) / sizeof(kConstants[0]) == kMaxSubgroup - 1);

// The individuals' constants: 2.66 = 3 / d2(2), 3.267 = D4(2).
constexpr double kE2 = 2.66;
constexpr double kD4Individuals = 3.267;

// A value that sameValue takes for equal counts as on the limit. When all samples are alike the
// spread is 0 and both limits fall on the mean; without the tolerance, rounding could put such
// points outside.
bool above(double v, double limit)
{
    return v > limit && !sameValue(v, limit);
}

bool below(double v, double limit)
{
    return v < limit && !sameValue(v, limit);
}

// Walks the points once, keeping the current stretch as its first index and its side. A stretch
// can be judged only when it ends, so close does the marking. c.centre must be set before the
// call.
void markRuns(Chart &c)
{
    // side: +1 above the centre, -1 below, 0 on it
    size_t start = 0;
    int side = 0;
    // end is one past the stretch. With points 0 to 6 above the centre and point 7 below, close(7)
    // sees 7 - 0 = 7 points and marks 0 to 6.
    auto close = [&](size_t end) {
        if (side != 0 && end - start >= size_t(kRunLength))
            for (size_t i = start; i < end; ++i)
                c.points[i].inRun = true;
    };
    for (size_t i = 0; i < c.points.size(); ++i) {
        const double v = c.points[i].value;
        const int s = sameValue(v, c.centre) ? 0 : v > c.centre ? 1 : -1;
        if (s != side) {
            close(i);
            start = i;
            side = s;
        }
    }
    // No change of side follows the last point, so a run reaching the end of the chart is closed
    // here.
    close(c.points.size());
}

// Each point is compared with the limits it carries itself, as these can differ between points,
// while the norm is shared. A missing norm limit leaves its side unchecked.
void markLimits(Chart &c)
{
    for (Point &p : c.points) {
        if (p.ucl && p.lcl)
            p.outsideControl = above(p.value, *p.ucl) || below(p.value, *p.lcl);
        p.outsideNorm = (c.norm.upper && above(p.value, *c.norm.upper))
                        || (c.norm.lower && below(p.value, *c.norm.lower));
        if (p.spread && p.spreadUcl)
            p.spreadOutside = above(*p.spread, *p.spreadUcl)
                              || (p.spreadLcl && below(*p.spread, *p.spreadLcl));
    }
}

} // namespace

// Row 0 is for n = 2, so n = 5 reads row 3 with a2 = 0.577 and d2 = 2.326. A lone sample has no
// row and throws, so compute asks only for sizes of two or more.
Constants constantsFor(int n)
{
    if (n < 2 || n > kMaxSubgroup)
        throw std::out_of_range("subgroup size");
    return kConstants[n - 2];
}

// The tolerance grows with the larger value: at 1000 it is 1e-6. The floor of 1.0 keeps it at 1e-9
// near zero instead of shrinking to nothing.
bool sameValue(double a, double b)
{
    return std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)});
}

Chart compute(std::vector<Sample> samples, const NormLimits &norm)
{
    // This sort and the partition below are both stable: samples of the same moment keep their
    // incoming order, and dropping some leaves the rest in time order, which the moving range
    // depends on.
    std::stable_sort(samples.begin(), samples.end(),
                     [](const Sample &a, const Sample &b) { return a.when < b.when; });
    Chart c;
    c.norm = norm;
    // A value that is no number (NaN, an infinity) would make every mean, range and limit NaN: it
    // is left out and counted.
    const auto finiteEnd = std::stable_partition(samples.begin(), samples.end(),
                                                 [](const Sample &s) { return std::isfinite(s.value); });
    c.skipped = int(samples.end() - finiteEnd);
    samples.erase(finiteEnd, samples.end());
    for (std::optional<double> *limit : {&c.norm.target, &c.norm.upper, &c.norm.lower})
        if (*limit && !std::isfinite(**limit))
            limit->reset();
    c.samples = int(samples.size());
    // Leaves before the mean would divide by zero; the norm and the skipped count are already set.
    if (samples.empty())
        return c;

    double sum = 0;
    for (const Sample &s : samples)
        sum += s.value;
    c.mean = sum / double(samples.size());

    // Subgroups by working day and shift, in the order their first sample came.
    std::vector<std::vector<const Sample *>> groups;
    // Maps a day and shift to the subgroup it is filling. When that one is full the key moves to a
    // new one, so 60 samples of one shift give subgroups of 25, 25 and 10. The subgroups hold
    // pointers into samples, so that vector must not change from here on.
    std::map<std::pair<QDate, QString>, size_t> open;
    for (const Sample &s : samples) {
        const auto key = std::make_pair(s.day, s.shift);
        auto it = open.find(key);
        if (it == open.end() || groups[it->second].size() >= size_t(kMaxSubgroup)) {
            groups.emplace_back();
            it = open.insert_or_assign(key, groups.size() - 1).first;
        }
        groups[it->second].push_back(&s);
    }
    const bool subgroups
        = std::any_of(groups.begin(), groups.end(), [](const auto &g) { return g.size() > 1; });

    if (!subgroups) {
        c.kind = ChartKind::Individuals;
        for (size_t i = 0; i < samples.size(); ++i) {
            Point p;
            p.when = samples[i].when;
            p.day = samples[i].day;
            p.shift = samples[i].shift;
            p.value = samples[i].value;
            if (i > 0)
                p.spread = std::abs(samples[i].value - samples[i - 1].value);
            c.points.push_back(p);
        }
        // One sample has no moving range, so no spread to put limits on.
        if (samples.size() > 1) {
            // Samples 10, 12 and 11 have the mean 11 and moving ranges 2 and 1. mrBar is then 1.5,
            // sigma 1.5 / 1.128 = 1.33, and the limits 11 + 3.99 = 14.99 and 11 - 3.99 = 7.01.
            double mrSum = 0;
            for (size_t i = 1; i < c.points.size(); ++i)
                mrSum += *c.points[i].spread;
            const double mrBar = mrSum / double(c.points.size() - 1);
            c.spreadBar = mrBar;
            c.sigma = mrBar / constantsFor(2).d2;
            c.ucl = c.mean + kE2 * mrBar;
            c.lcl = c.mean - kE2 * mrBar;
            c.limitsComputable = true;
            for (Point &p : c.points) {
                p.ucl = c.ucl;
                p.lcl = c.lcl;
                if (p.spread) {
                    p.spreadCentre = mrBar;
                    p.spreadUcl = kD4Individuals * mrBar;
                    p.spreadLcl = 0.0;
                }
            }
        }
    } else {
        c.kind = ChartKind::MeanRange;
        double sigmaSum = 0;
        int withRange = 0;
        bool sameSize = true;
        for (const auto &g : groups) {
            sameSize = sameSize && g.size() == groups.front().size();
            Point p;
            p.when = g.front()->when;
            p.day = g.front()->day;
            p.shift = g.front()->shift;
            p.n = int(g.size());
            double gs = 0, lo = g.front()->value, hi = lo;
            for (const Sample *s : g) {
                gs += s->value;
                lo = std::min(lo, s->value);
                hi = std::max(hi, s->value);
            }
            p.value = gs / double(g.size());
            if (g.size() > 1) {
                p.spread = hi - lo;
                // Dividing by the d2 of its own size makes ranges of different sizes comparable:
                // 2.326 from five samples and 1.128 from two both give a spread of 1.
                sigmaSum += *p.spread / constantsFor(p.n).d2;
                ++withRange;
            }
            c.points.push_back(p);
        }
        // withRange is at least 1, since this branch runs only when some subgroup has more than
        // one sample.
        const double sigma = sigmaSum / double(withRange);
        c.sigma = sigma;
        c.limitsComputable = true;
        for (Point &p : c.points) {
            if (p.n > 1) {
                const Constants k = constantsFor(p.n);
                // With sigma 1, a subgroup of five gets rBar 2.326 and limits 0.577 * 2.326 = 1.34
                // either side of the mean; a subgroup of two gets 1.128 and 2.12.
                const double rBar = k.d2 * sigma;
                p.ucl = c.mean + k.a2 * rBar;
                p.lcl = c.mean - k.a2 * rBar;
                p.spreadCentre = rBar;
                p.spreadUcl = k.d4 * rBar;
                p.spreadLcl = k.d3 * rBar;
            } else {
                // A lone sample of its shift: the individual's three sigma.
                p.ucl = c.mean + 3 * sigma;
                p.lcl = c.mean - 3 * sigma;
            }
        }
        // Equal sizes here are two or more, so the first point carries a range centre and its
        // limits hold for the whole chart.
        if (sameSize) {
            c.spreadBar = c.points.front().spreadCentre;
            c.ucl = c.points.front().ucl;
            c.lcl = c.points.front().lcl;
        }
    }

    c.centre = norm.target ? *norm.target : c.mean;
    markLimits(c);
    markRuns(c);
    // A point beyond both the control limits and the norm counts once, and one whose spread alone
    // is out is not counted. The same point can count in both totals.
    for (const Point &p : c.points) {
        c.outsideCount += p.outside() ? 1 : 0;
        c.runCount += p.inRun ? 1 : 0;
    }
    return c;
}

// --- the values and where they come from

const std::vector<MeasureInfo> &measures()
{
    static const std::vector<MeasureInfo> all = {
        {Measure::HearsonMoisture, "Vlaga po Hearsonu", "Vlaga (%)", true},
        {Measure::MettlerMoisture, "Vlaga po Mettleru", "Vlaga (%)", true},
        {Measure::DustMoisture, "Vlaga prašine", "Vlaga (%)", false},
        {Measure::StemInStrips, "Ostatak rebra u stripsu (A+B+C)", "Rebro (%)", false},
        {Measure::Nicotine, "Sadržaj nikotina", "Nikotin", false},
        {Measure::Sugar, "Sadržaj šećera", "Šećer", false},
        {Measure::ForeignMatter, "Strane primese", "Težina (gr)", false},
        {Measure::Degradation, "Degradacija lista (Over 1 + 1/2)", "Over 1 + 1/2 (%)", false},
    };
    return all;
}

const MeasureInfo &info(Measure m)
{
    for (const MeasureInfo &i : measures())
        if (i.measure == m)
            return i;
    throw std::out_of_range("measure");
}

namespace {

// Each select gives DATUM, the moment (MOMENAT), IDSMENE and the value V, already in time order.
QString sqlFor(Measure m, const Filter &f)
{
    // Grade and blend enter as placeholders, and only when the filter sets them. loadSamples binds
    // them under the same conditions, so the two must change together.
    QString sql;
    QString where;
    switch (m) {
    case Measure::HearsonMoisture:
    case Measure::MettlerMoisture: {
        const char *col = m == Measure::HearsonMoisture ? "s.VLAGA_H" : "s.VLAGA_M";
        sql = QString("select h.DATUM, h.MERENJE_START as MOMENAT, s.IDSMENE, %1 as V "
                      "from OD_HEARSON_STAVKE s join OD_HEARSON h on h.ID = s.IDZ "
                      "where h.DATUM between :od_datuma and :do_datuma and %1 > 0")
                  .arg(col);
        if (!f.grade.isEmpty())
            where += " and s.GRADE = :grade";
        if (f.blend)
            where += " and s.IDBLENDA = :blend";
        return sql + where + " order by h.DATUM, h.MERENJE_START, h.ID, s.BROJ_TACNE, s.ID";
    }
    case Measure::StemInStrips:
        sql = "select r.DATUM, r.VREME as MOMENAT, r.IDSMENE, "
              "r.PROCENAT_OBJ + r.PROCENAT_7SL + r.PROCENAT_12SL as V "
              "from OD_LAB_IZVESTAJ(:od_datuma, :do_datuma, 4) r where 1 = 1";
        if (!f.grade.isEmpty())
            where += " and r.IDGRADE = :grade";
        if (f.blend)
            where += " and r.IDBLEND = :blend";
        return sql + where + " order by r.DATUM, r.VREME, r.ID";
    case Measure::Degradation:
        // The procedure's rows are joined back to OD_PROCESSING because the blend condition reads
        // IDBLEND from there.
        sql = "select r.DATUM, r.VREME as MOMENAT, r.IDSMENE, r.TOTALOVER1_12 as V "
              "from OD_LAB_IZV_DEGRAD(:od_datuma, :do_datuma, 6) r "
              "join OD_PROCESSING p on p.ID = r.ID where 1 = 1";
        if (!f.grade.isEmpty())
            where += " and r.IDGRADE = :grade";
        if (f.blend)
            where += " and p.IDBLEND = :blend";
        return sql + where + " order by r.DATUM, r.VREME, r.ID";
    default:
        break;
    }
    int kind = lab::DustMoisture;
    QString value = "p.VLAGA";
    if (m == Measure::Nicotine || m == Measure::Sugar) {
        kind = lab::NicotineSugar;
        value = m == Measure::Nicotine ? "p.NICOTIN" : "p.SUGAR";
    } else if (m == Measure::ForeignMatter) {
        // A record without items would sum to null; coalesce makes it 0, so it passes the null
        // test below and is charted as 0 grams.
        kind = lab::ForeignMatter;
        // The items keep the weight in grams in PROCENAT.
        value = "(select coalesce(sum(i.PROCENAT), 0) from OD_LAB_MERENJA i where i.IDPROCESA = p.ID)";
    }
    // Comparing a null STATUS with 'D' is neither true nor false and would drop the record, hence
    // the coalesce to 'N'.
    sql = QString("select p.DATUM, p.VREME as MOMENAT, p.IDSMENE, %1 as V from OD_PROCESSING p "
                  "where p.VRSTA_TRANSAKCIJE = %2 and p.DATUM between :od_datuma and :do_datuma "
                  "and coalesce(p.STATUS, 'N') <> 'D' and %1 is not null")
              .arg(value)
              .arg(kind);
    if (!f.grade.isEmpty())
        where += " and p.IDGRADE = :grade";
    if (f.blend)
        where += " and p.IDBLEND = :blend";
    return sql + where + " order by p.DATUM, p.VREME, p.ID";
}

// Keeps a missing limit apart from a limit of 0, which markLimits would check points against.
std::optional<double> optionalDouble(const dbaccess::Value &v)
{
    if (v.isNull() || !std::isfinite(v.toDouble()))
        return std::nullopt;
    return v.toDouble();
}

} // namespace

std::vector<Sample> loadSamples(dbaccess::Connection &con, Measure m, const Filter &f)
{
    dbaccess::Query q(con, sqlFor(m, f));
    q.setParam("od_datuma", f.od);
    q.setParam("do_datuma", f.doDatuma);
    if (!f.grade.isEmpty())
        q.setParam("grade", f.grade);
    if (f.blend)
        q.setParam("blend", *f.blend);
    q.open();
    std::vector<Sample> out;
    while (q.next()) {
        Sample s;
        s.day = q.value(0).toDate();
        const dbaccess::Value when = q.value(1);
        // Oven tests carry a moment, lab records a time of the sampling day.
        if (when.isNull())
            s.when = QDateTime(s.day, QTime(0, 0));
        else if (info(m).oven)
            s.when = when.toDateTime();
        else
            s.when = QDateTime(s.day, when.toTime());
        // Order within a day by the day first: a run started yesterday evening stays before today.
        if (s.when.date() != s.day)
            s.when = QDateTime(s.day, s.when.time());
        // The shift is half of the subgroup key and is compared as text, so padding blanks must
        // not split a shift in two.
        s.shift = q.value(2).toString().trimmed();
        s.value = q.value(3).toDouble();
        if (!std::isfinite(s.value))
            continue; // a stored NaN or infinity is no measurement
        out.push_back(s);
    }
    return out;
}

// An id without a row gives empty limits, against which no point is flagged.
NormLimits gradeLimits(dbaccess::Connection &con, const QString &odListId)
{
    dbaccess::Query q(con, "select VLAGA_TARGET, UCL, LCL from OD_LIST where ID = :id");
    q.setParam("id", odListId);
    q.open();
    NormLimits s;
    if (q.next()) {
        s.target = optionalDouble(q.value(0));
        s.upper = optionalDouble(q.value(1));
        s.lower = optionalDouble(q.value(2));
    }
    return s;
}

// No target is read, so a chart with these limits is centred on its mean.
NormLimits tobaccoTypeMoistureLimits(dbaccess::Connection &con, int sortaId)
{
    dbaccess::Query q(con, "select VLAGA_MIN, VLAGA_MAX from TSISTEMSORTA where SORTAID = :id");
    q.setParam("id", sortaId);
    q.open();
    NormLimits s;
    if (q.next()) {
        s.lower = optionalDouble(q.value(0));
        s.upper = optionalDouble(q.value(1));
    }
    return s;
}

// Gives two statements per measure, one without filters and one with both. The grade and blend set
// here only switch their conditions on; the values do not appear in the text.
QStringList periodStatements()
{
    QStringList out;
    Filter whole;
    Filter narrowed;
    narrowed.grade = QStringLiteral("VAL1");
    narrowed.blend = 1;
    for (const MeasureInfo &m : measures()) {
        out << sqlFor(m.measure, whole);
        out << sqlFor(m.measure, narrowed);
    }
    return out;
}

} // namespace controlchart
