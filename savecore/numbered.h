#pragma once
// The numbered save: a save whose hook takes a running number (a batch's, a case's, a bale's) inside
// the save's transaction, guarded by the series' numbering row, so that two savers of one series
// never take one number. A saver that lost the row to another one (the other has committed) takes
// the number after the other's in a new try, after a short pause that differs from saver to saver,
// within the bound of ConflictRetry and up to kMaxNumberAttempts tries in all.
//
// The try's transaction is a snapshot (repeatable read): the hook reads the numbers before the rows
// are written, and the numbering row is locked (written as it is) only after them, just before the
// commit (NumberedSaveOptions::lockNumbers). Whoever committed a number after the try began has
// written that row too, so the lock then fails with an update conflict and the try runs again; a
// saver still holding it is waited for. The row is held only for its own update and the commit.
//
//   NumberedSaveOptions options;
//   options.lockNumbers = [&](dbaccess::Connection &c) { lockTakenNumber(c); };
//   const NumberedSave s = saveNumbered(con, {{provider, batch}},
//       [&](dbaccess::Connection &c, bool &renumbered) {
//           renumbered = needsNewNumber(batch, autoNumber);
//           if (renumbered)
//               autoNumber = readBatchNumber(c, batch);
//       }, options);
//   if (!s.result.saved && !s.result.deferred)
//       ... numberedSaveFailureMessage(s, numberingBusyText())

#include "savecore/conflict.h"

#include <functional>
#include <vector>

inline constexpr int kMaxNumberAttempts = 21;

// The retry rule: a save that took its number again and lost the lock to another saver (an update
// conflict at the lock or at the commit, after the other saver committed) runs again, up to
// kMaxNumberAttempts tries in all. A lock wait that ran out while another user still holds the row
// is not tried again.
bool retryNumberedSave(const SaveResult &r, bool renumbered, int attempt);

// Inside the save's transaction, before the rows: takes the numbers again (under their lock, or read
// in the try's snapshot with lockNumbers to lock them). It sets renumbered (false when a try starts)
// before it takes a lock, so that a lock lost there counts.
using NumberingHook = std::function<void(dbaccess::Connection &, bool &renumbered)>;

struct NumberedSave
{
    SaveResult result;       // the last try's
    bool renumbered = false; // the last try took its number again
    int attempts = 0;
    // The last try ran into the end of the lock wait: another user held the row all along.
    bool waitedOut = false;
    // The numbering gave up: the last of kMaxNumberAttempts tries lost the lock to another saver too.
    bool busy() const
    {
        return renumbered && isRetryableConflict(result) && attempts >= kMaxNumberAttempts;
    }
};

struct NumberedSaveOptions
{
    // Runs after every failed try, before the retry rule (drops what the try appended to the lists).
    std::function<void()> afterFailedTry;
    // The pause before a new try: within the bound of ConflictRetry, always the short pause that
    // differs from saver to saver (however long the tries took), or none.
    enum class Pause { WithinBound, Always, None };
    Pause pause = Pause::WithinBound;
    // After the rows, just before the commit: locks the numbering rows of the numbers the hook read
    // (a lock lost there counts as one lost in the hook).
    SaveHook lockNumbers;
};

// The numbering lost its lock to other savers on its last try and gave up (the tries or their bound
// ran out): the save was refused because too many save at once, not for anything in the document.
inline bool lostToOtherSavers(const NumberedSave &s)
{
    return s.renumbered && !s.waitedOut && isRetryableConflict(s.result);
}

// "Dokument nije snimljen!! Broj <what> nije dodeljen: istovremeno snima previše korisnika <of>.
// Pokušajte ponovo." (of left out when empty).
QString numberingBusyText(const QString &what, const QString &of = {});

// What the user is told of a numbered save that was not saved: when it lost to other savers, busyText
// alone (the engine's words go to the log), else saveFailureMessage.
QString numberedSaveFailureMessage(const NumberedSave &s, const QString &busyText);

// Saves the lists (saveLists with the hook) until they are saved, the save is deferred to the owner
// of an open transaction, or the failure is not worth a new try.
NumberedSave saveNumbered(dbaccess::Connection &con, const std::vector<SaveList> &lists,
                          const NumberingHook &takeNumbers, const NumberedSaveOptions &options = {});
