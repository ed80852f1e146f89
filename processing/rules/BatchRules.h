#pragma once
// The rules of a processing batch, apart from the screens that show it: the lists the screens read,
// the new batch's values, what the chosen recipe copies onto it, the activation stamps with the
// working day, the numbering per blend designation with its re-take under the designation's lock at
// the save, the delete, the rights checks and the batch number typed in the status screen.
// Everything here takes the connection and the lists; nothing builds a widget.

#include "ProcessingCodes.h"
#include "dataset/dataset.h"
#include "dataset/provider.h"
#include "savecore/notice.h"
#include "savecore/numbered.h"
#include "savecore/rights.h"

#include <QDateTime>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// Batch statuses the rules name (OD_OBRADA_STATUS, TIP 1).
inline constexpr int kStatusZavrsen = 0;  // finished: gone from the status screen
inline constexpr int kStatusOtvoren = 10; // a new batch
inline constexpr int kStatusPunjenje = 20; // being fed: stamps the activation
// The status of a batch item that RS1 has taken into production.
inline constexpr int kStatusStavkeUProizvodnji = 40;

// --- clock and working day ---

// The clock of the processing screens: the current time, unless a test put its own clock in.
QDateTime processingNow();
void setProcessingClock(std::function<QDateTime()> clock); // empty: the system clock

// The start of the working day (START_RADNI_DAN) of the system row list; invalid when it has none.
QTime workingDayStart(dataset::DataSet &systemOd);
// The working day of a moment: the moment minus the start of the working day, so that work before
// the start counts for the previous date. An invalid start leaves the moment as it is.
QDateTime workingDay(const QDateTime &now, const QTime &dayStart);

// What a status change stamps on the batch: with status 20 the activation time (DATUM_OD) and its
// working day (DATUM_OBRADE); other statuses stamp nothing.
struct ActivationStamps
{
    QDateTime datumOd;
    QDateTime datumObrade;
};
std::optional<ActivationStamps> activationStamps(const dbaccess::Value &status, const QDateTime &now,
                                                 const QTime &dayStart);
// Writes the stamps of the batch's current STATUS (nothing for other statuses).
void stampActivation(dataset::DataSet &batch, const QDateTime &now, const QTime &dayStart);

// --- the lists ---

// The edited batch: one MG_ZG row by :id (-1 for none) with the recipe's OPIS as BLEND, which is
// required (no batch without a recipe) and not written back.
void defineBatchRecord(dataset::DataSet &batch, dbaccess::Connection *con);
// The overview of a period: batches of the processing line by DATUMDPO, the newest first.
void defineBatchOverview(dataset::DataSet &overview, dbaccess::Connection *con);
void loadBatchOverview(dataset::DataSet &overview, const QDate &od, const QDate &doDatuma);
// The batches of the processing line that are not finished, applied by key.
void defineActiveBatches(dataset::DataSet &list, dbaccess::Connection *con);

// --- the batch row ---

// The values of a new batch: its ID from the generator, warehouses, document, worker, now, active,
// quantity control on, status 10.
void setNewBatchDefaults(dataset::DataSet &batch, dbaccess::Connection &con, const QDateTime &now,
                         int sifraRadnika);
// What the chosen recipe writes into the batch, batch field <- recipe column, in this order
// (IDBLENDA starts the numbering).
const std::vector<std::pair<QString, QString>> &recipeColumns();
// The recipe's four limits (as reals) and its origin check copied onto the batch (in edit).
void copyRecipeLimits(dataset::DataSet &batch, dataset::DataSet &recipe);

// Deletes the batch header row (its items are not touched) in a transaction of its own.
void deleteBatch(dbaccess::Connection &con, const dbaccess::Value &id);

// What is shown when the rights do not allow the action; empty when they do.
enum class BatchAction { New, Edit, Delete };
QString rightsRefusal(const ScreenRights &rights, BatchAction action);

// A batch number as typed in the status screen: empty is no number, an integer is the number,
// anything else is refused (nullopt, see invalidNumberText).
std::optional<dbaccess::Value> parseBatchNumber(const QString &typed);
QString invalidNumberText(const QString &typed);
// A batch number as the status screen shows it: the digits, empty for none.
QString batchNumberText(const dbaccess::Value &number);
// A change of one listed batch in the status screen (its STATUS or BROJ_BATCHA): written into the
// row and posted to the cache, nothing stamped; false when the row holds the value already.
bool changeListedBatch(dataset::DataSet &list, int row, const QString &field, const dbaccess::Value &v);

// --- numbering ---

// The number the next batch of one blend designation gets: the highest BROJ_BATCHA of the batch
// documents of that designation plus one; 1 when there is none (or the highest is 0).
int nextBatchNumber(dbaccess::Connection &con, const dbaccess::Value &idBlenda);
// Numbers the batch for its IDBLENDA (writes BROJ_BATCHA, the batch in edit) and returns the number.
int numberBatch(dbaccess::Connection &con, dataset::DataSet &batch);

// Whether the save takes the number again: the batch's number came from the numbering (autoNumber,
// 0 for none) and is still that one, and the batch is new or has changed its designation. A number
// the user typed, or an edit that keeps the designation, keeps its number.
bool needsNewNumber(dataset::DataSet &batch, int autoNumber);
// Inside the save's transaction: locks the designation's OD_OZNAKA_BLENDA row (savers of one
// designation wait for each other there), takes the next number and writes it into the batch. A
// designation without its row is refused (a DbError with missingDesignationText).
int takeBatchNumber(dbaccess::Connection &con, dataset::DataSet &batch);
// Locks the designation's OD_OZNAKA_BLENDA row for the rest of the transaction; false when there is
// no such row (or no designation), so nothing was locked.
bool lockDesignation(dbaccess::Connection &con, const dbaccess::Value &idBlenda);
// Why a batch of a designation that does not exist is not saved.
QString missingDesignationText(const dbaccess::Value &idBlenda);
// Called inside the save's transaction once the number is taken, before the row is written
// (diagnostics and tests).
void setBatchNumberTakenHook(std::function<void(int number)> hook);

// Another saver of the same designation changed the locked row first.
bool isUpdateConflict(const SaveResult &r);
// Saves the batch list, re-taking the number of a batch whose number came from the numbering
// (autoNumber, 0 for none) inside the save's transaction, under the designation's lock; autoNumber
// follows the number taken. Not done: the error to show (the changes stay pending). savedNumber gets
// the number written.
RuleResult saveBatch(dbaccess::Connection &con, dataset::Provider &provider, dataset::DataSet &batch,
                     int &autoNumber, int *savedNumber = nullptr);
// Inside the save's transaction, before the rows: every new batch of the list, and every changed one
// whose number or designation changed, that has a number (typed, or kept when the designation
// changed) which another batch of its designation already has is refused with our message (a
// DbError). An edit that keeps both is not checked: legacy batches sharing a number stay workable.
// The designation's row is locked first, so two savers of one designation cannot both pass; a new
// batch of a designation without its row is refused.
void refuseTakenNumbers(dbaccess::Connection &con, dataset::DataSet &list);
QString numberExistsText(int number);
// What the user is told when the numbering gave up after kMaxNumberAttempts tries under contention.
QString numberingBusyText();

// What the user is told when the shown number was taken meanwhile; empty when it was kept.
QString numberTakenMessage(int shown, int saved);
