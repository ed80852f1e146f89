#pragma once
// The numbered save: a save whose hook takes a running number (a batch's, a case's, a bale's) under a
// lock inside the save's transaction, so that savers of one series wait for each other there. The
// transaction reads the latest committed rows (Isolation::ReadCommittedLatest): a saver that waited
// for the lock goes on once the holder has committed and takes the number after the holder's, so
// savers queue up on the numbering row instead of losing it. The hook does whatever does not need the
// number before it takes the lock, and the statements are prepared once per connection
// (Connection::preparedQuery), so the row is held only for the number, the rows and the commit. A
// saver that still lost the lock to another one (an update conflict: the other has committed) takes
// the number after the other's in a new try, after a short pause that differs from saver to saver,
// within the bound of ConflictRetry and up to kMaxNumberAttempts tries in all.
//
//   const NumberedSave s = saveNumbered(con, {{provider, batch}},
//       [&](dbaccess::Connection &c, bool &renumbered) {
//           renumbered = needsNewNumber(batch, autoNumber);
//           if (renumbered)
//               autoNumber = takeBatchNumber(c, batch);
//       });
//   if (!s.result.saved && !s.result.deferred)
//       ... s.busy() ? numberingBusyText() : saveFailureMessage(s.result)

#include "savecore/conflict.h"

#include <functional>
#include <vector>

inline constexpr int kMaxNumberAttempts = 21;

// The retry rule: a save that took its number again and lost the lock to another saver (an update
// conflict at the lock or at the commit, after the other saver committed) runs again, up to
// kMaxNumberAttempts tries in all. A lock wait that ran out while another user still holds the row
// is not tried again.
bool retryNumberedSave(const SaveResult &r, bool renumbered, int attempt);

// Inside the save's transaction, before the rows: takes the numbers again under their lock. It sets
// renumbered (false when a try starts) before it takes the lock, so that a lock lost there counts.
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
};

// How many times lockNumberingRow runs its statement again at once.
inline constexpr int kLockRestarts = 20;

// Runs the statement that locks a numbering row (an update of the row as it is) inside a numbered
// save's transaction and returns the rows it locked. It waits for a saver holding the row and goes on
// once that one has committed; but a saver who commits between the statement's read of the row and
// its write (one commit lets all waiting savers go at once) makes the engine refuse the statement
// alone with an update conflict. It is then run again at once, up to kLockRestarts times, so the saver
// keeps its place on the row instead of starting its whole try anew; the last conflict is thrown.
int lockNumberingRow(dbaccess::Query &lock);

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
