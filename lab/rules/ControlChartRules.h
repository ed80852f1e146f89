#pragma once
// Control charts of the laboratory's values: the samples of a period in time order, their centre line
// and control limits, and the points that call for a look (outside the limits, a run of seven on one
// side of the centre).
//
// Samples that share a working day and a shift form a subgroup. When no subgroup holds more than one
// sample the chart is of individuals with their moving range: X̄ ± 2.66·MR̄, the moving range's upper
// limit 3.267·MR̄. Otherwise it is of subgroup means and ranges with the constants A2, D3, D4 of the
// subgroup's size: X̿ ± A2·R̄, R from D3·R̄ to D4·R̄. Where the sizes differ, each subgroup's R̄ is
// the process spread (the mean of R / d2 over the subgroups with a range) times its own d2, so a
// chart of equal sizes gets exactly the textbook limits and one of mixed sizes gets limits that narrow
// as the subgroup grows.
//
// Besides the computed limits a value may have limits of its own in the master data (a grade's target
// and control limits, a tobacco type's moisture range); they are drawn and checked beside the computed
// ones, and a target is the centre the run rule looks at.

#include "dbaccess/dbaccess.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace controlchart {

// One measured value.
struct Sample
{
    QDateTime when;   // orders the samples
    QDate day;        // with the shift: the subgroup
    QString shift;
    double value = 0;
};

// Limits the master data holds for a value; any of them may be missing.
struct NormLimits
{
    std::optional<double> target;
    std::optional<double> upper;
    std::optional<double> lower;
    bool any() const { return target || upper || lower; }
};

enum class ChartKind { Individuals, MeanRange };

// One point of the chart: a sample, or a subgroup's mean.
struct Point
{
    QDateTime when;   // the first sample's
    QDate day;
    QString shift;
    int n = 1;                       // samples behind the point
    double value = 0;                // the sample, or the subgroup's mean
    std::optional<double> spread;    // moving range from the previous point, or the subgroup's range
    std::optional<double> ucl, lcl;  // computed limits of the point (missing: not computable)
    std::optional<double> spreadCentre, spreadUcl, spreadLcl;
    bool outsideControl = false;     // beyond the computed limits
    bool outsideNorm = false;        // beyond the master data's limits
    bool spreadOutside = false;      // the moving range or range beyond its limits
    bool inRun = false;              // one of seven or more in a row on one side of the centre

    bool outside() const { return outsideControl || outsideNorm; }
};

struct Chart
{
    ChartKind kind = ChartKind::Individuals;
    int samples = 0;                  // the samples charted
    int skipped = 0;                  // samples left out: their value is no number (NaN, infinite)
    std::vector<Point> points;
    double mean = 0;                  // X̄ of the individuals, X̿ of all samples
    std::optional<double> spreadBar;  // MR̄, or R̄ when every subgroup has the same size
    std::optional<double> ucl, lcl;   // when they are the same for every point
    std::optional<double> sigma;      // the process spread the limits stand on
    NormLimits norm;
    double centre = 0;                // the target when there is one, else the mean
    int outsideCount = 0;
    int runCount = 0;                 // points in runs
    bool limitsComputable = false;

    bool empty() const { return points.empty(); }
};

// A run marks from this many points in a row on one side of the centre; a point on the centre line
// is on neither side and ends the run.
inline constexpr int kRunLength = 7;
// The largest subgroup the constants cover; a bigger shift is charted in consecutive subgroups of at
// most this many samples.
inline constexpr int kMaxSubgroup = 25;

// The constants of a subgroup of n samples (2 to kMaxSubgroup).
struct Constants
{
    double a2, d3, d4, d2;
};
Constants constantsFor(int n);

// The chart of the samples (ordered here by time), checked against its own limits and norm. Samples
// whose value is no finite number are left out (counted in skipped), as are such norm limits.
Chart compute(std::vector<Sample> samples, const NormLimits &norm = {});

// Whether a sits on b, allowing for the rounding of a computed mean.
bool sameValue(double a, double b);

// --- what the laboratory charts, and where it is read from

enum class Measure {
    HearsonMoisture,   // oven tests: moisture by the Hearson method
    MettlerMoisture,   // oven tests: moisture on the Mettler balance
    DustMoisture,      // lab records of kind 1
    StemInStrips,      // kind 4: stem share of the fractions A + B + C
    Nicotine,          // kind 3
    Sugar,             // kind 3
    ForeignMatter,     // kind 5: weight of the foreign matter in grams
    Degradation,       // kind 6: share over 1" plus over 1/2"
};

struct MeasureInfo
{
    Measure measure;
    QString caption;   // as the user chooses it
    QString axis;      // the value axis
    bool oven;         // oven test lines (grade from OD_LIST), else lab records (grade from OD_GRADE)
};
const std::vector<MeasureInfo> &measures();
const MeasureInfo &info(Measure m);

struct Filter
{
    QDate od, doDatuma;
    QString grade;              // oven: the LIST code of the lines; lab records: IDGRADE; empty: all
    std::optional<int> blend;   // oven: IDBLENDA; lab records: IDBLEND
};

// The samples of a measure in the period, in time order. Oven lines without a reading (0 or less) and
// deleted lab records are left out.
std::vector<Sample> loadSamples(dbaccess::Connection &con, Measure m, const Filter &f);
// Every statement loadSamples runs (each measure, with and without grade and blend).
QStringList periodStatements();

// The limits the master data holds: a grade of the finished-product list (its ID) for the oven's
// moisture; a tobacco type (SORTAID) for the moisture of dust. Nothing for the other values.
NormLimits gradeLimits(dbaccess::Connection &con, const QString &odListId);
NormLimits tobaccoTypeMoistureLimits(dbaccess::Connection &con, int sortaId);

} // namespace controlchart
