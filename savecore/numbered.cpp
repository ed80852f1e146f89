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
    SaveSteps steps;
    steps.beforeApply = hook;
    steps.beforeCommit = options.lockNumbers;
    // The whole save, its new tries included, ends within the lock wait and a little more.
    ConflictRetry retry(con);
    for (int attempt = 0;; ++attempt) {
        renumbered = false;
        retry.startTry();
        out.result = saveLists(con, lists, steps);
        out.renumbered = renumbered;
        out.attempts = attempt + 1;
        if (out.result.saved || out.result.deferred)
            return out;
        out.waitedOut = retry.waitedOut();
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
