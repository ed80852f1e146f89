#pragma once
// Shared internals of the Firebird layer; not for other layers.

#include "dbaccess.h"

#include <firebird/Interface.h>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <unordered_map>
#include <type_traits>

namespace dbaccess {

Firebird::IMaster *master();

// Runs a Firebird call and turns its failure into a DbError with the server's text.
DbError makeError(Firebird::IStatus *status);

struct StatusHolder
{
    Firebird::IStatus *raw;
    Firebird::ThrowStatusWrapper st;
    StatusHolder() : raw(master()->getStatus()), st(raw) {}
    ~StatusHolder() { raw->dispose(); }
    Firebird::ThrowStatusWrapper *operator&() { return &st; }
};

template<typename F>
auto fbCall(F &&f)
{
    StatusHolder s;
    try {
        return f(&s.st);
    } catch (const Firebird::FbException &e) {
        throw makeError(e.getStatus());
    }
}

// True on the thread that installed a wait pump, outside a call it already hands over.
bool waitPumpServesThisThread();
// Runs fn(ctx) on the worker thread while the pump ticks here (see setWaitPump).
void runPumped(void (*fn)(void *), void *ctx);

// A call that may wait on a row lock: handed to the worker when a pump serves this thread, else run
// here. Whatever it throws comes back as thrown.
template<typename F>
void lockWaitingCall(F &&f)
{
    if (!waitPumpServesThisThread()) {
        f();
        return;
    }
    runPumped([](void *ctx) { (*static_cast<std::remove_reference_t<F> *>(ctx))(); }, &f);
}

struct QueryPrivate;
struct ConnectionPrivate;

// The counts behind statementCounters().
struct Counters
{
    std::atomic<quint64> prepared{0};
    std::atomic<quint64> executed{0};
    std::atomic<quint64> transactions{0};
    std::atomic<quint64> writeTransactions{0};
};
Counters &counters();

// Arms the bound (ServerTimeout, plus LockTimeout for a call that may wait on a row lock) on one call
// to a server for its lifetime; nested ones leave it to the outermost. Embedded databases have none.
class ServerWait
{
public:
    // `commit`: the call ends a transaction, whose fate is unknown when no answer comes.
    ServerWait(ConnectionPrivate *cd, bool lockWait, bool commit = false);
    ~ServerWait();
    ServerWait(const ServerWait &) = delete;
    ServerWait &operator=(const ServerWait &) = delete;
    // The call's error as the user sees it: when the bound ran out, our message before the text.
    DbError translate(const DbError &e) const;

private:
    ConnectionPrivate *m_cd = nullptr;
    int m_bound = 0;
    bool m_outer = false;
    bool m_commit = false;
};

// fbCall under a ServerWait.
template<typename F>
auto serverCall(ConnectionPrivate *cd, bool lockWait, F &&f, bool commit = false)
{
    ServerWait w(cd, lockWait, commit);
    try {
        return fbCall(std::forward<F>(f));
    } catch (const DbError &e) {
        throw w.translate(e);
    }
}

struct ConnectionPrivate
{
    ConnectionConfig cfg;
    Firebird::IAttachment *att = nullptr;
    Firebird::ITransaction *tra = nullptr; // explicit transaction, when one is open
    quint64 traSerial = 0;                 // counts explicit transactions, so a guard knows its own
    std::set<QueryPrivate *> queries;
    // The server went away (restarted, network cut): the next action attaches again.
    bool lost = false;
    std::function<void()> onReattached;
    // The explicit transaction dropped with a lost link while its guard still lives (its serial), 0
    // when none: until the guard ends, nothing runs on this connection, so that no part of a save
    // goes on on another attachment.
    quint64 orphanedSerial = 0;

    // The bound on calls to a server (ServerWait). `watched` holds a reference of its own and is
    // read by the watchdog under its lock; the deadline and stage are the call's.
    bool remote = false;
    Firebird::IAttachment *watched = nullptr;
    std::atomic<qint64> deadlineMs{0};
    std::atomic<int> cancelStage{0}; // 0 none, 1 asked the server to cancel, 2 cut the link
    int waitDepth = 0;
    // Sets `att` (null after a detach) and what the watchdog may cancel.
    void setAttachment(Firebird::IAttachment *a);
    void unwatch();
    // Throws kTransactionLost while a lost transaction's guard still lives.
    void checkNotOrphaned() const;

    // Before an action: attaches again when the link was lost (throws our message when the server is
    // still away).
    void ensureAttached();
    // After a failed action: a lost link is noted (its transaction is gone with it) and the error
    // comes back with our message in front of the server's text.
    [[noreturn]] void rethrow(const DbError &e);

    Firebird::ITransaction *begin(Isolation iso);
    void releaseQueries();

    // Connection::preparedQuery: the statements asked for last at the back.
    std::list<std::pair<QString, std::shared_ptr<Query>>> prepared;
    std::unordered_map<QString, std::list<std::pair<QString, std::shared_ptr<Query>>>::iterator> preparedIndex;
    ConnectionCounts counts;
    // Queries that outlive their connection must not reach back into it.
    ~ConnectionPrivate();
};

} // namespace dbaccess
