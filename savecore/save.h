#pragma once
// The save core: the one way cached lists are written, and what a save came to.

#include "dataset/provider.h"

#include <functional>
#include <vector>

// Work to do once the running save routine has finished (a screen guard's reload). Outside a save
// routine the work runs at once. The work does not throw (it reports its own failures).
void afterSave(std::function<void()> work);

// Marks the span of one save routine; the work of afterSave runs when the outermost one ends. A save
// routine that shows its result holds one around the save, so that the work runs after the message.
class SaveScope
{
public:
    SaveScope();
    ~SaveScope();
    SaveScope(const SaveScope &) = delete;
    SaveScope &operator=(const SaveScope &) = delete;
};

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
// Nothing is shown here: the save routines of the shell and the rules turn the result into their own
// messages.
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

