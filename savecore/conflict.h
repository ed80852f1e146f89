#pragma once
// Update conflicts between workstations: which failures are worth a new try, and the bound of the
// new tries.

#include "savecore/save.h"

#include <QString>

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
    // After a failed try: it ran into the end of the lock wait (another user still holds the row).
    bool waitedOut() const;
    // A try starts now (again() starts the next one itself).
    void startTry();

private:
    qint64 m_deadlineMs = 0;
    qint64 m_tryStartMs = 0;
    qint64 m_waitMs = 0;
    int m_retries = 0;
};

