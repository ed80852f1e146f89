/*
 * Writes the cached changes of several lists in one transaction and turns a failure into user
 * text. saveLists moves its result's stage and list along as it goes, so an early return or a
 * caught exception already says where the save stopped. The message functions then choose their
 * wording from that result. Nested saves share one depth count and one queue of follow-up work,
 * which is emptied when the count returns to zero.
 */
#include "savecore/save.h"

#include <QDebug>

#include <exception>

using dataset::DataSet;

namespace {

int g_saveDepth = 0;
std::vector<std::function<void()>> g_afterSave;

void flushAfterSave()
{
    // The queue is taken over before it runs, because work may itself save and flush again; that
    // inner flush then finds only newly queued work.
    auto work = std::move(g_afterSave);
    g_afterSave.clear();
    for (auto &w : work) {
        // This runs from SaveScope's destructor, where an escaping exception would end the
        // program; catching per item also lets the remaining work run.
        try {
            w();
        } catch (const std::exception &e) {
            qWarning() << "work after a save failed:" << dbaccess::errorText(e);
        }
    }
}

void postPending(DataSet &ds)
{
    if (ds.isActive() && ds.isEditing())
        ds.post();
}

void takeError(SaveResult &r, const std::exception &e)
{
    // Other exceptions carry only a text, so sqlState stays empty and sqlCode 0.
    if (auto *db = dynamic_cast<const dbaccess::DbError *>(&e)) {
        r.reason = db->text();
        r.sqlState = db->sqlState();
        r.sqlCode = db->sqlCode();
    } else {
        r.reason = dbaccess::errorText(e);
    }
}

const QString kNotSaved = QStringLiteral("Dokument nije snimljen!! ");
// Another workstation held a row past the lock timeout: nothing was written, the changes stay
// pending, and the same save is worth trying again in a moment.
const QString kLockConflict = QStringLiteral("Podatak trenutno menja drugi korisnik. Pokušajte ponovo.");

} // namespace

SaveScope::SaveScope()
{
    ++g_saveDepth;
}

SaveScope::~SaveScope()
{
    if (--g_saveDepth == 0)
        flushAfterSave();
}

void afterSave(std::function<void()> work)
{
    if (g_saveDepth == 0) {
        work();
        return;
    }
    g_afterSave.push_back(std::move(work));
}

SaveResult saveLists(dbaccess::Connection &con, const std::vector<SaveList> &lists,
    const SaveHook &beforeApply, OpenTransaction open, dbaccess::Isolation isolation)
{
    // Declared outside the try block that holds the transaction, so queued work runs after the
    // commit or rollback.
    SaveScope scope;
    SaveResult r;
    r.stage = SaveResult::Stage::Post;
    try {
        // A failure of this commit is reported as Stage::Post with list -1.
        if (open == OpenTransaction::CommitFirst && con.inTransaction())
            con.commit(); // the rights editor finishes whatever was left open before it writes
        for (size_t i = 0; i < lists.size(); ++i) {
            r.list = int(i);
            postPending(lists[i].list);
        }
    } catch (const std::exception &e) {
        takeError(r, e);
        return r;
    }
    r.list = -1;
    if (con.inTransaction()) {
        // Someone else's transaction is open: that caller writes and commits.
        r.stage = SaveResult::Stage::None;
        r.deferred = true;
        return r;
    }
    try {
        r.stage = SaveResult::Stage::Start;
        dbaccess::Transaction transaction(con, isolation);
        r.stage = SaveResult::Stage::Hook;
        if (beforeApply)
            beforeApply(con);
        r.stage = SaveResult::Stage::Apply;
        for (size_t i = 0; i < lists.size(); ++i) {
            DataSet &ds = lists[i].list;
            if (!ds.isActive() || !ds.hasChanges())
                continue;
            // Positions count skipped lists too: if list 0 is unchanged and list 1 is refused,
            // r.list is 1.
            r.list = int(i);
            const dataset::ApplyResult applied = lists[i].provider.applyUpdates(con, ds);
            if (!applied.ok()) {
                r.refused = true;
                r.reason = applied.error;
                r.sqlState = applied.sqlState;
                r.sqlCode = applied.sqlCode;
                return r; // the guard rolls back the lists already applied
            }
        }
        r.list = -1;
        r.stage = SaveResult::Stage::Commit;
        transaction.commit();
    } catch (const std::exception &e) {
        takeError(r, e);
        return r;
    }
    // The cache equals the server only now.
    for (const SaveList &l : lists)
        if (l.list.isActive())
            l.list.mergeChangeLog();
    r.stage = SaveResult::Stage::None;
    r.saved = true;
    return r;
}

QString saveFailureText(const QString &message, const SaveResult &result)
{
    const QString reason = result.reason.trimmed();
    if (reason.isEmpty() || result.sqlState.startsWith(QLatin1String("23")) || message.contains(reason))
        return message;
    return message + QStringLiteral("\n\n") + reason;
}

QString saveFailureMessage(const SaveResult &r)
{
    // Tested before the stage, since a lock conflict can also arrive as a refused row and would
    // otherwise ask the user to check required fields.
    if (dbaccess::isLockConflict(r.sqlState, r.sqlCode))
        return saveFailureText(kNotSaved + kLockConflict, r);
    if (r.stage == SaveResult::Stage::Apply && r.refused)
        return saveFailureText(
            kNotSaved + "Greska u snimanju!! Proverite da li ste definisali obavezna polja!!", r);
    return kNotSaved + r.reason;
}
