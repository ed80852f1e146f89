#pragma once
// The rules of the RS1 intake, apart from the screen: the checks a scanned bale passes in their order,
// the limits per grower and group, the NTRM inspection counter, the pending vacuuming weight, the
// batch item's values, the batch quality index and complete mark, the new batch copied from a listed
// one, and the quality-index bounds of the start of feeding. Everything takes the connection and the
// lists; nothing builds a widget. The statements of a scan are prepared once per IntakeRules.

#include "BatchRules.h"

#include <QColor>

#include <memory>
#include <optional>

// The RS1 work place and the batch statuses' type, for the list of batches of this screen.
inline constexpr int kRadnoMestoRS1 = 1;
inline constexpr int kTipStatusaBatcha = 1;

// Colours of the bale grid while a bale is weighed and after it was taken.
inline const QColor kWeighingColour(253, 223, 223);
inline const QColor kTakenColour(215, 249, 210);
// Content colours of the statistics grid: grades still open, the batch complete.
inline const QColor kStatisticsColour(253, 247, 223);
inline const QColor kCompleteColour(253, 223, 223);

// What a refused scan shows.
struct IntakeMessage
{
    QString text;
    QColor colour;
    // The NTRM inspection: maximised, without its close button, at font size 16.
    bool inspection = false;
};

// The opened batch as the intake needs it: the batch's own limits and its recipe's.
struct IntakeBatch
{
    dbaccess::Value id;
    dbaccess::Value brojBatcha;
    dbaccess::Value batchNo;
    dbaccess::Value idBlend;
    dbaccess::Value sifraMagacina;
    bool kontrolaKol = false;
    bool provPorekla = false;
    double brojKooperGrupe = 0;  // the batch's
    double brojBalaGrupe = 0;    // the batch's
    QString grupaFqi;            // the recipe's group, empty for none
    double brojBlKooperanta = 0; // the recipe's bales per grower

    QString brojBatchaText() const { return brojBatcha.isNull() ? QString() : brojBatcha.toString(); }
};

// The scanned bale with its classes, sub-type, grower group and quality index.
struct ScannedBale
{
    dbaccess::Value id, balaId, brBarkoda, brutoMasa, netoMasa, klasaId, sortaId, podsortaId, kooperantId;
    dbaccess::Value intKlasa, insercijaId, extKlasa, porekloId, fqiIndex, grupaFqi, idBalaIndex;
    bool blokada = false;
    QString poreklo; // the origin's name
};

// An open vacuuming record of the bale: OD_VAKUMIRANJE with STATUS 0 (pending), not deleted. The
// intake that takes its weight marks it STATUS 1 (its weight is taken into production) in the item's
// transaction, so one weighing serves one bale.
struct PendingVacuum
{
    int naVakumiranju = 0;
    dbaccess::Value tezina;
    dbaccess::Value id; // the record whose weight the item takes
};
inline constexpr int kVakumNaCekanju = 0; // pending: its weight not yet taken
inline constexpr int kVakumPreuzet = 1;   // its weight taken by an RS1 item

// The answer to one scan: a refusal to show, or the bale to weigh and take.
struct IntakeVerdict
{
    std::optional<IntakeMessage> refusal;
    ScannedBale bale;
    PendingVacuum vacuum;
    bool taken() const { return !refusal.has_value(); }
};

// The system parameters the intake reads.
struct IntakeParams
{
    bool externalWeights = false; // EXT_MR_TEZINE 1: the scale is not read here
    double kontBlProiz = 0;       // KONT_BL_PROIZ: every how many bales of a grower an NTRM check
};
IntakeParams intakeParams(dataset::DataSet &systemOd);

// A weight asked of the scale that comes back 0 was not read: the reading window was closed empty, or
// a bale's barcode was scanned into its weight box (text that is no number reads as 0). The bale is
// then refused rather than booked at 0 kg; a weight taken from outside (EXT_MR_TEZINE 1) or from an
// open vacuuming record is not the scale's and stands. -1 after a failed call is booked as it is.
std::optional<IntakeMessage> unreadWeightRefusal(const IntakeParams &params, double w,
                                                 const PendingVacuum &vacuum);
QString unreadWeightText(); // "Težina nije očitana. Skenirajte balu ponovo."

// The intake's texts.
QString completeText(const IntakeBatch &b);  // "Batch N je zavrsen !! "
QString notCompleteText(const QString &brojBatcha); // "Batch N NIJE zavrsen !! "
QString noBatchText();

// --- the lists of the screen ---

// The batches of the RS1 work place with their recipe and status, newest batch number first.
void defineRs1Batches(dataset::DataSet &list, dbaccess::Connection *con);
// The opened batch: one MG_ZG row by :id with its recipe's data (not written back).
void defineOpenedBatch(dataset::DataSet &batch, dbaccess::Connection *con);
// The opened batch's items, newest first, by :id.
void defineIntakeItems(dataset::DataSet &items, dbaccess::Connection *con);
void defineStatistics(dataset::DataSet &stat, dbaccess::Connection *con);
void defineBalesPerGrower(dataset::DataSet &list, dbaccess::Connection *con);
void defineBalesPerGroup(dataset::DataSet &list, dbaccess::Connection *con);
// The overview of finished work: batches of a period, one document and one warehouse, and the items
// of one batch.
void defineIntakeOverview(dataset::DataSet &list, dbaccess::Connection *con);
void defineOverviewItems(dataset::DataSet &list, dbaccess::Connection *con);

// The intake values of the opened batch row (defineOpenedBatch).
IntakeBatch intakeBatch(dataset::DataSet &openedBatch);
class IntakeRules;
// Reopens the statistics on the batch (idzg, blend, batch number as text); through the rules'
// prepared statement when they are given (a scan reloads the statistics every time).
void loadStatistics(dataset::DataSet &stat, const IntakeBatch &b, IntakeRules *rules = nullptr);

class IntakeRules
{
public:
    // origins: the list of tobacco origins (ID, OPIS) that names a scanned bale's origin; nullptr
    // leaves it unnamed.
    IntakeRules(dbaccess::Connection &con, dataset::DataSet *origins);
    ~IntakeRules();

    // Steps of an Enter in "BARKOD", in their order: the completion guard (quantity control and the
    // complete mark), no opened batch, the bale's lookup, blocked, not found, and under quantity
    // control the grade, already in production, per grower of the group, per grower, per group and
    // the NTRM inspection; then the pending vacuuming weight of a bale that passed. batch is nullptr
    // while no batch is opened.
    IntakeVerdict check(const QString &barkod, const IntakeBatch *batch, bool completeMark,
                        const IntakeParams &params);

    // The single checks, for the screen's own use and for tests.
    std::optional<ScannedBale> findBale(const QString &barkod);
    std::optional<IntakeMessage> gradeCheck(const QString &barkod, const IntakeBatch &b, const ScannedBale &bale);
    bool inProduction(const QString &barkod);
    double growerBales(const IntakeBatch &b, const dbaccess::Value &kooperantId);
    double groupBales(const IntakeBatch &b, const dbaccess::Value &grupaFqi);
    // Runs the grower's counter once; the inspection's message when the count is due. A count that
    // lost an update conflict to another scale is run again within the bound of ConflictRetry; one
    // that still cannot be taken fails with counterBusyText and the server's reason (a DbError).
    std::optional<IntakeMessage> inspection(const ScannedBale &bale, double kontBlProiz);
    // The bale's pending vacuuming record: its barcode number (which repeats across sub-grades) and
    // its internal class, or a record without a class; of several the one with the class, then the
    // oldest.
    PendingVacuum pendingVacuum(const ScannedBale &bale);
    // A text typed into a cell of the bale grid that is a scan, not a correction: no number, or the
    // barcode of a bale.
    bool isScan(const QString &text);

    // Reads a list of the screen again with its params through a statement prepared at its first
    // reload (and again only when its SQL changed): every scan reloads the statistics, the bales per
    // grower and per group, and preparing them anew each time would cost more than reading them.
    void reload(dataset::DataSet &list);
    // Reads an open list again in place: the rows that differ from what it holds are set, rows are
    // added or taken off at its end, so that its grid redraws only what changed; afterwards it holds
    // what a reload would, on its first row. A closed list (or one with changes of its own) is loaded.
    void refresh(dataset::DataSet &list);
    // The same for several lists, read in one read-only transaction.
    void refresh(const std::vector<dataset::DataSet *> &lists);

    // The next item's ID from SP_GEN_MG_STAV_ID: the one the grower's count took with it when there
    // is one not used yet, else one taken now in a read-only transaction (a generator stands outside
    // transactions).
    int nextItemId();
    // Writes a new item (a change of the items list) inside the save's transaction: the insert of its
    // non-null columns, prepared once per screen.
    void writeItem(const dataset::Change &item);
    // saveQualityIndex (below) through an update prepared once, when the index is all the batch row
    // has to write.
    QString saveQualityIndex(dataset::Provider &provider, dataset::DataSet &batch, double fqi);

private:
    dbaccess::Value countBale(dbaccess::Query &q);
    dbaccess::Query &statement(dataset::DataSet &list); // the list's, with its params
    struct Statements;
    dbaccess::Connection &m_con;
    dataset::DataSet *m_origins;
    std::unique_ptr<Statements> m_q;
    std::optional<int> m_reservedItemId; // taken with the grower's count, for the next item
};

// Why a scan stopped at the grower's counter that another workstation kept changing.
QString counterBusyText();

// --- the item ---

// The values every new item starts with.
void setIntakeItemDefaults(dataset::DataSet &item, dbaccess::Connection &con, const IntakeBatch &b,
                           const QDateTime &now, const QTime &dayStart);
// The same with the item's ID already taken (IntakeRules::nextItemId).
void setIntakeItemDefaults(dataset::DataSet &item, int id, const IntakeBatch &b, const QDateTime &now,
                           const QTime &dayStart);
// The scanned bale and its weight written into the new item: the scale's weight w with four
// decimals, or the open vacuuming record's weight when there is one.
void fillIntakeItem(dataset::DataSet &item, const IntakeBatch &b, const QString &barkod,
                    const ScannedBale &bale, double w, const PendingVacuum &vacuum);

// Inside the item's save transaction: marks the vacuuming record whose weight the item took as taken.
// A record another scale took meanwhile fails the save (a DbError with vacuumTakenText), so the bale
// stays scannable and its next scan weighs it. Nothing happens without a vacuuming weight.
void takeVacuumWeight(dbaccess::Connection &con, const PendingVacuum &vacuum);
QString vacuumTakenText();

// A net mass corrected in the bale grid carries the item's quality-index weight with it (FQI_KOEF =
// NETOMASA x FQI_INDEX, four decimals), so the batch's index stays the net-mass-weighted mean.
void netMassCorrected(dataset::DataSet &item);

// --- the batch ---

// The net-mass-weighted mean quality index, rounded to two decimals; none without net mass.
std::optional<double> qualityIndex(const QVariant &sumFqiKoef, const QVariant &sumNetoMasa);
// The same over the shown items (status 40).
std::optional<double> batchQualityIndex(dataset::DataSet &items);
QString qualityIndexText(double fqi); // "FQI: ###,###,##0.00"
// The complete mark: the received bales reach the planned ones over all grades; none without rows.
std::optional<bool> batchComplete(dataset::DataSet &stat);
// A statistics row whose grade is full (drawn in red while the batch is not complete).
bool gradeFull(dataset::DataSet &stat, int row);
// A grower row that has reached the recipe's bales per grower (drawn in red).
bool growerFull(dataset::DataSet &growers, int row, double brojBlKooperanta);

// Writes the batch quality index into the opened batch row (defineOpenedBatch) and saves that one
// value at once. Other scales taking bales into the same batch write the same row: a write that lost
// the conflict to one of them, once it has committed, is made again within the bound of
// ConflictRetry (the index is derived from the items, so the newest write holds). Empty when saved,
// else what the user is told ("Greska snimanja!! " and why); the row then keeps its old index.
QString saveQualityIndex(dbaccess::Connection &con, dataset::Provider &provider, dataset::DataSet &batch,
                         double fqi);

// The start of feeding: the refusal of a listed batch whose quality index lies outside its recipe's
// bounds; none when it lies inside.
std::optional<QString> qualityBoundsRefusal(dataset::DataSet &list);
// The next status of a listed batch, with the activation stamps when it is 20 (the row in edit).
void moveToNextStatus(dataset::DataSet &list, const QDateTime &now, const QTime &dayStart);

// The new batch as a copy of the source batch (defineOpenedBatch on its ID): its own ID, status 10,
// today, now, unticked, the worker, and the next number of the designation. Returns the number.
int copyAsNewBatch(dataset::DataSet &newBatch, dataset::DataSet &source, dbaccess::Connection &con,
                   const QDateTime &now, int sifraRadnika);

// VAKUMIRANJE of every OD_STATUS_MERENJA row.
void setVacuumingFlag(dbaccess::Connection &con, int status);
