#pragma once
// The current user and the program-wide values of the shell.

#include <QString>

// The logged-in worker; filled once by the login.
class TKorisnik
{
public:
    QString Radnik;
    int SifraRadnika = 0;
    int Prava = 0;
    int IdDefMg = 0;
    int IdDefKat = 0;
};

extern TKorisnik *Korisnik;
// The directory the program started in; templates are read below it.
extern QString RadniDir;

// Path of a template below RadniDir, e.g. templatePath("StampaVesk", "Blend.fr3").
QString templatePath(const QString &folder, const QString &file);

// The rights a screen carries; false until set from the rights of its program name.
class ScreenRights
{
public:
    virtual ~ScreenRights() = default;
    bool PravoInsert = false;
    bool PravoDelete = false;
    bool PravoUpdate = false;
};

#include "dataset/provider.h"

#include <functional>
#include <utility>
#include <initializer_list>
#include <vector>

// The per-row guard of a screen's provider: rows the user may not add, change or delete are not
// written (counted as handled), the user is told why, and the screen's list is read again from the
// server once the save is over, which drops the refused change.
class SaveGuard
{
public:
    SaveGuard(const ScreenRights *rights, dataset::DataSet *list, bool reloadList = true);
    // Installs the guard as the provider's before-update hook.
    void install(dataset::Provider &provider);
    dataset::Provider::Action check(const dataset::Change &change);

private:
    const ScreenRights *m_rights;
    dataset::DataSet *m_list;
    bool m_reload;
};

// Work to do once the running save routine has finished (the guard's reload). Outside a save routine
// the work runs at once.
void afterSave(std::function<void()> work);

// The save core: every write of cached lists goes through saveLists.
//
//   const SaveResult r = saveLists(con, {{dspBlend, cdsBlend}, {dspBlendStavke, cdsBlendStavke},
//                                        {dspStolovi, cdsStolovi}});
//   if (!r.saved) interaction().error(saveFailureText("Dokument nije snimljen!! ...", r));
//
// 1. Pending edits of the lists are posted (inactive lists are left out).
// 2. When the connection already holds a transaction, its owner writes and commits: nothing is
//    written and the result says `deferred` (the lists keep their changes).
// 3. One guarded transaction: the hook runs first (locks, numbers taken under the lock), then each
//    list's changes go through its provider in the order given, stopping at the first list with a
//    refused row; then the commit.
// 4. Only after the commit are the change logs merged; after any failure nothing is written, no
//    transaction is left open and every list keeps all its changes.
// Nothing is shown here: the routines below turn the result into their own messages.
struct SaveList
{
    dataset::Provider &provider;
    dataset::DataSet &list;
};

struct SaveResult
{
    enum class Stage { None, Post, Start, Hook, Apply, Commit };
    bool saved = false;
    bool deferred = false;      // another caller's transaction was open: nothing was written
    Stage stage = Stage::None;  // where it failed
    int list = -1;              // Post, Apply: the list's position in the call
    bool refused = false;       // Apply: the provider refused a row (else an error was raised)
    QString reason;             // the server's text, or ours
    QString sqlState;
    int sqlCode = 0;
};

// Runs inside the save's transaction before any row is written; a throw fails the save (Stage::Hook).
using SaveHook = std::function<void(dbaccess::Connection &)>;
// What to do with a transaction the connection already holds when a save starts.
enum class OpenTransaction { LeaveToOwner, CommitFirst };

SaveResult saveLists(dbaccess::Connection &con, const std::vector<SaveList> &lists,
    const SaveHook &beforeApply = {}, OpenTransaction open = OpenTransaction::LeaveToOwner,
    dbaccess::Isolation isolation = dbaccess::Isolation::RepeatableRead);

// A refusal's message followed by the server's own reason ("<message>\n\n<reason>"), unless the
// reason is a constraint violation (SQLSTATE class 23: a missing required value, a duplicate key, a
// check, a reference), which the save messages already name; other reasons (a full disk, a trigger's
// exception, a row another user removed) would otherwise be lost.
QString saveFailureText(const QString &message, const SaveResult &result);
// What a failed save of one list shows: "Dokument nije snimljen!! " with the refusal of a row (and
// the server's reason, as above) or with the error raised. A row another user holds past the lock
// timeout (any save routine, any stage) gives "Podatak trenutno menja drugi korisnik. Pokušajte
// ponovo." with the server's reason; the changes stay pending for that next try.
QString saveFailureMessage(const SaveResult &result);

// Work that may lose an update conflict to another workstation (the numbered saves, counters, values
// derived from other workstations' rows) runs again, but within a bound. A lock wait that ran out
// (another transaction still holds the row) is never tried again: a new try would wait as long again.
// A conflict lost after the wait (the other transaction committed, the data moved on), or one met at
// once without waiting, is worth a new try after a short pause that differs from workstation to
// workstation; no new try starts later than LockTimeout + kConflictRetryMargin seconds after the first.
//
//   ConflictRetry retry(con);
//   for (int attempt = 0;; ++attempt) {
//       const SaveResult r = saveLists(con, {{provider, list}}, takeNumber);
//       if (r.saved || !(isRetryableConflict(r) && retry.again()))
//           break;
//   }
inline constexpr int kConflictRetryMargin = 2; // seconds

// The row was still held by another transaction when the lock wait ran out.
bool isLockTimeout(const QString &sqlState, int sqlCode, const QString &reason);
bool isLockTimeout(const SaveResult &r);
// Another transaction changed the row first and has ended (or held it at a moment of no waiting).
bool isRetryableConflict(const QString &sqlState, int sqlCode, const QString &reason);
bool isRetryableConflict(const SaveResult &r);

class ConflictRetry
{
public:
    // The bound starts now, from the connection's LockTimeout (0 without WaitOnLocks); so does the
    // first try.
    explicit ConflictRetry(const dbaccess::Connection &con);
    // After a try that failed with a retryable conflict: pauses and says yes (the next try starts
    // then), or says no when the try ran into the end of the lock wait (the engine reports a lock
    // time-out as the same update conflict, so the time waited tells it: another user still holds
    // the row) or when the pause would end past the bound.
    bool again();
    int retries() const { return m_retries; }

private:
    qint64 m_deadlineMs = 0;
    qint64 m_tryStartMs = 0;
    qint64 m_waitMs = 0;
    int m_retries = 0;
};

// Writes one list's cached changes in one repeatable-read transaction. 0 = saved, 1 = not saved
// (the message is shown here and every change stays pending).
// A hook runs inside the save's transaction before the rows (see saveLists).
int SnimiPodatke(dataset::Provider &provider, dataset::DataSet &list, const SaveHook &beforeApply = {});
// Writes a header list and its items list in one transaction. 0 = both saved, 1 = not saved.
int SnimiZaglavljeIStavke(dataset::Provider &headerProvider, dataset::DataSet &header,
                          dataset::Provider &itemsProvider, dataset::DataSet &items);

// Writes the cached changes of several lists (a header first, then what hangs on it) in one
// repeatable-read transaction: all or nothing. 0 = saved, every change log merged; 1 = not saved (the
// message is shown here, nothing is written and every change stays pending for the next try).
int SnimiListe(const std::vector<std::pair<dataset::Provider *, dataset::DataSet *>> &lists);

// Opens a list again with one parameter set to a new value.
void reopen(dataset::DataSet &ds, const QString &param, const dbaccess::Value &v);
// Opens a list again with several parameters set, e.g. a period:
//   reopen(cds, {{"od_datuma", period->od()}, {"do_datuma", period->doDatuma()}});
void reopen(dataset::DataSet &ds, std::initializer_list<std::pair<QString, dbaccess::Value>> params);
// The ID of the list's current row, or `none` when the list is closed or empty.
dbaccess::Value idOf(dataset::DataSet &ds, const dbaccess::Value &none = dbaccess::Value());

// The scale. The program installs the scale library's reader at start; screens ask for a weight
// with ProcitajTezinu, which returns the library's answer, or -1 after the pale yellow pop-up
// "Proverite da li je ispravno definisan komunikacioni port!!" when the call fails.
using ScaleReader = std::function<double()>;
void setScaleReader(ScaleReader reader);
double ProcitajTezinu();
