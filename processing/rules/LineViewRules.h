#pragma once
// The figures of the line's wall screen for one shift, apart from the screen: RS1's bales and RS2's
// cases per hour of the working day against the day before, each batch at RS1 against its recipe with
// the limits per grower and group, the vacuuming queue, what RS1 refuses now and why, and the cases
// still blocked in the case review. Every figure is read the way the screen that owns it reads it:
// the hours sum to the overviews' totals for the day, the batches' rows are the intake's statistics,
// the blocked cases are the case review's rows. Nothing here builds a widget.

#include "IntakeRules.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

#include <array>
#include <memory>
#include <vector>

namespace lineview {

inline constexpr int kHours = 24;
using Hours = std::array<double, kHours>;

// A working day's hours are counted from its start: hour 0 begins at START_RADNI_DAN.
struct Shift
{
    QDate day;      // the working day (the processing date)
    QTime start;    // START_RADNI_DAN, midnight when the system row has none
    int hourNow = 0; // the hour of the working day the moment falls in
};
Shift shiftOf(const QDateTime &now, const QTime &dayStart);
// The clock time the working day's hour h begins at ("06:00").
QString hourLabel(const Shift &shift, int h);

// RS1: the bales taken into the batches of the working day, per hour of the item's working day
// (the batches and lines the input overview counts for that day, so the hours sum to its "Broj bala").
struct Rs1Hours
{
    Hours day{};
    Hours previousDay{};
    double total() const;
    double previousTotal() const;
};

// RS2: the live cases of the working day per grade and hour of their processing time (the output
// overview's cases of that day, so a grade's hours sum to its cases in the SAP report).
struct GradeHours
{
    QString grade;
    Hours day{};
    Hours previousDay{};
    double total() const;
    double previousTotal() const;
};

// A limit with the bales counted against it; near once at most a tenth of it (at least one bale) is
// left, reached when the count is at the limit.
enum class LimitState { Open, Near, Reached };
LimitState limitState(double count, double limit);

struct LimitCount
{
    QString key;  // grower code, or group mark
    QString name; // the grower's name, empty for a group
    double count = 0;
    double limit = 0;
    LimitState state = LimitState::Open;
    // A grower's limit for the bales of the recipe's group (the batch's bales per grower of the
    // group), not for every bale (the recipe's bales per grower).
    bool ofGroup = false;
};

// One recipe line of a batch at RS1 (a row of the intake's statistics).
struct GradeProgress
{
    QString grade;
    QString poreklo;
    double planned = 0;  // BROJ_BALA
    double accepted = 0; // KOM_BALA
    bool full() const { return accepted >= planned; }
};

struct BatchProgress
{
    IntakeBatch batch;
    QString blend;  // the recipe's OPIS
    QString status; // the status's OPIS
    std::vector<GradeProgress> grades;
    double planned = 0, accepted = 0;
    bool complete = false; // the intake's complete mark (received reaches planned over all grades)
    // The growers and the recipe's group near or at their limits (limits above 0 only), the fullest
    // first.
    std::vector<LimitCount> growers;
    std::vector<LimitCount> groups;
};

// A bale waiting at vacuuming: its record still pending (its weight not yet taken at RS1).
struct VacuumEntry
{
    qint64 id = 0;
    qint64 brbarkoda = 0;
    QString intKlasa;
    double tezina = 0;
    QDateTime vreme;
};

// Why RS1 refuses a bale of a batch now: its complete mark under quantity control, a full grade, a
// grower or the group at its limit. A refused scan itself is not written anywhere, so these are what
// the batches' figures say RS1 will refuse.
struct Refusal
{
    QString brojBatcha;
    QString reason;
};

struct BlockedCase
{
    qint64 id = 0;
    QString barkod;
    QString caseNo;
    QString grade;
    QString batchNo;
    double neto = 0;
    QDateTime datum;
};

struct LineView
{
    Shift shift;
    Rs1Hours rs1;
    std::vector<GradeHours> rs2; // by grade
    std::vector<BatchProgress> batches;
    std::vector<VacuumEntry> vacuum; // the oldest first
    std::vector<Refusal> refusals;
    std::vector<BlockedCase> blocked; // as the case review lists them
};

// The statements over a period the figures run (RS1's and RS2's hours).
QStringList periodStatements();

// What RS1 refuses now for one batch (empty without quantity control).
std::vector<Refusal> refusalsOf(const BatchProgress &b);

// Reads the figures; the statements are prepared once and read again at every refresh.
class LineViewRules
{
public:
    explicit LineViewRules(dbaccess::Connection &con);
    ~LineViewRules();

    LineView read(const QDateTime &now, const QTime &dayStart);

    // The parts, for the screen's own use and for tests.
    Rs1Hours rs1Hours(const QDate &day);
    std::vector<GradeHours> rs2Hours(const QDate &day);
    std::vector<BatchProgress> batches();
    // The records of yesterday and today (by the list of vacuumed bales) still pending.
    std::vector<VacuumEntry> vacuumQueue(const QDate &today);
    // The case review's rows of od..doDatuma that are still blocked.
    std::vector<BlockedCase> blockedCases(const QDate &od, const QDate &doDatuma);

private:
    struct Lists;
    std::unique_ptr<Lists> m_l;
};

} // namespace lineview
