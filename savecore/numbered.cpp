#include "savecore/numbered.h"

#include <QDebug>
#include <QRandomGenerator>
#include <QThread>

QString numberingBusyText(const QString &what, const QString &of)
{
    return QStringLiteral("Dokument nije snimljen!! Broj %1 nije dodeljen: istovremeno snima previše korisnika%2. "
                          "Pokušajte ponovo.")
        .arg(what, of.isEmpty() ? QString() : " " + of);
}

QString numberedSaveFailureMessage(const NumberedSave &s, const QString &busyText)
{
    if (!lostToOtherSavers(s))
        return saveFailureMessage(s.result);
    qWarning().noquote() << "numbered save refused after" << s.attempts << "tries:" << s.result.reason;
    return busyText;
}

bool retryNumberedSave(const SaveResult &r, bool renumbered, int attempt)
{
    const bool lockLost = r.stage == SaveResult::Stage::Hook || r.stage == SaveResult::Stage::Commit;
    return renumbered && lockLost && isRetryableConflict(r) && attempt + 1 < kMaxNumberAttempts;
}

int lockNumberingRow(dbaccess::Query &lock)
{
    for (int restart = 0;; ++restart) {
        try {
            lock.exec();
            return lock.rowsAffected();
        } catch (const dbaccess::DbError &e) {
            // Read committed: the refused statement alone was undone, the transaction goes on.
            if (restart >= kLockRestarts || !isRetryableConflict(e.sqlState(), e.sqlCode(), e.text()))
                throw;
        }
    }
}

NumberedSave saveNumbered(dbaccess::Connection &con, const std::vector<SaveList> &lists,
                          const NumberingHook &takeNumbers, const NumberedSaveOptions &options)
{
    NumberedSave out;
    bool renumbered = false;
    const SaveHook hook = [&](dbaccess::Connection &c) {
        renumbered = false;
        if (takeNumbers)
            takeNumbers(c, renumbered);
    };
    // The whole save, its new tries included, ends within the lock wait and a little more.
    ConflictRetry retry(con);
    for (int attempt = 0;; ++attempt) {
        renumbered = false;
        retry.startTry();
        out.result = saveLists(con, lists, hook, OpenTransaction::LeaveToOwner,
                               dbaccess::Isolation::ReadCommittedLatest);
        out.renumbered = renumbered;
        out.attempts = attempt + 1;
        if (out.result.saved || out.result.deferred)
            return out;
        // Reading the latest committed rows, a wait on the numbering row either goes on once its
        // holder has committed or runs out with the holder still there, which the engine names
        // (isLockTimeout); an update conflict comes only from a saver who committed without being
        // waited for, however long the try took.
        out.waitedOut = isLockTimeout(out.result);
        if (options.afterFailedTry)
            options.afterFailedTry();
        // The other saver has committed: take the number after its one.
        if (!retryNumberedSave(out.result, renumbered, attempt))
            return out;
        switch (options.pause) {
        case NumberedSaveOptions::Pause::WithinBound:
            if (!retry.again())
                return out;
            break;
        case NumberedSaveOptions::Pause::Always:
            QThread::msleep(1 + QRandomGenerator::global()->bounded(2 + 4 * attempt));
            break;
        case NumberedSaveOptions::Pause::None:
            break;
        }
    }
}
