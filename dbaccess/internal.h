#pragma once
// Shared internals of the Firebird layer; not for other layers.

#include "dbaccess.h"

#include <firebird/Interface.h>

#include <functional>
#include <set>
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

    // Before an action: attaches again when the link was lost (throws our message when the server is
    // still away).
    void ensureAttached();
    // After a failed action: a lost link is noted (its transaction is gone with it) and the error
    // comes back with our message in front of the server's text.
    [[noreturn]] void rethrow(const DbError &e);

    Firebird::ITransaction *begin(Isolation iso);
    void releaseQueries();
    // Queries that outlive their connection must not reach back into it.
    ~ConnectionPrivate();
};

} // namespace dbaccess
