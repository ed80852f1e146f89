// The bound on one call to a server: a thread of the layer's own that cancels a call which got no
// answer within ServerTimeout, first by asking the server (fb_cancel_raise), then, when even that
// gets no answer, by cutting the connection on this side (fb_cancel_abort closes the socket).
#include "internal.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace dbaccess {

namespace {

// Between asking the server to cancel and cutting the link: a live server answers a cancel at once.
constexpr qint64 kAbortGraceMs = 1500;
constexpr auto kScanInterval = std::chrono::milliseconds(50);

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class Watchdog
{
public:
    static Watchdog &instance()
    {
        // Never destroyed: connections of static objects may still unregister at exit.
        static Watchdog *w = new Watchdog;
        return *w;
    }

    std::mutex &mutex() { return m_mutex; }

    // Under mutex().
    void add(ConnectionPrivate *cd)
    {
        m_watched.insert(cd);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { loop(); });
    }
    void remove(ConnectionPrivate *cd) { m_watched.erase(cd); }

private:
    struct Cancel
    {
        Firebird::IAttachment *att;
        int option;
    };

    void loop()
    {
        std::vector<Cancel> cancels;
        for (;;) {
            std::this_thread::sleep_for(kScanInterval);
            {
                std::lock_guard lock(m_mutex);
                const qint64 now = nowMs();
                for (ConnectionPrivate *cd : m_watched) {
                    qint64 deadline = cd->deadlineMs.load();
                    if (deadline == 0 || now < deadline || !cd->watched)
                        continue;
                    const int stage = cd->cancelStage.load();
                    if (stage >= 2)
                        continue;
                    // A call that ended meanwhile has cleared its deadline: then nothing is done.
                    const qint64 next = stage == 0 ? now + kAbortGraceMs : 0;
                    if (!cd->deadlineMs.compare_exchange_strong(deadline, next))
                        continue;
                    cd->cancelStage.store(stage + 1);
                    cd->watched->addRef();
                    cancels.push_back({cd->watched, stage == 0 ? fb_cancel_raise : fb_cancel_abort});
                }
            }
            // Outside the lock: a cancel that itself waits must not hold up the other connections.
            for (const Cancel &c : cancels) {
                StatusHolder s;
                try {
                    c.att->cancelOperation(&s.st, c.option);
                } catch (const Firebird::FbException &) {
                    // Nothing running any more, or the link already gone.
                }
                c.att->release();
            }
            cancels.clear();
        }
    }

    std::mutex m_mutex;
    std::set<ConnectionPrivate *> m_watched;
    std::thread m_thread;
};

} // namespace

QString serverNoAnswerText(int seconds, bool commit)
{
    if (commit)
        return QString("Server baze ne odgovara: potvrda snimanja nije stigla ni posle %1 s "
                       "(ServerTimeout), pa je veza prekinuta. Nije poznato da li je server upisao "
                       "podatke: kada server bude odgovarao, proverite ih pre nego što snimite ponovo.")
            .arg(seconds);
    return QString("Server baze ne odgovara: naredba nije dobila odgovor ni posle %1 s (ServerTimeout), "
                   "pa je prekinuta. Izmene na ekranu su sačuvane; pokušajte ponovo kada server "
                   "bude odgovarao.")
        .arg(seconds);
}

void ConnectionPrivate::setAttachment(Firebird::IAttachment *a)
{
    Firebird::IAttachment *old = nullptr;
    {
        Watchdog &w = Watchdog::instance();
        std::lock_guard lock(w.mutex());
        old = watched;
        watched = remote ? a : nullptr;
        if (watched) {
            watched->addRef();
            w.add(this);
        } else {
            w.remove(this);
        }
    }
    att = a;
    if (old)
        old->release();
}

void ConnectionPrivate::unwatch()
{
    Firebird::IAttachment *old = nullptr;
    {
        Watchdog &w = Watchdog::instance();
        std::lock_guard lock(w.mutex());
        old = watched;
        watched = nullptr;
        w.remove(this);
    }
    if (old)
        old->release();
}

ServerWait::ServerWait(ConnectionPrivate *cd, bool lockWait, bool commit)
    : m_cd(cd && cd->remote ? cd : nullptr), m_commit(commit)
{
    if (!m_cd || m_cd->waitDepth++ > 0)
        return;
    const ConnectionConfig &c = m_cd->cfg;
    m_bound = c.serverTimeout > 0 ? c.serverTimeout : 15;
    const int lock = lockWait && c.waitOnLocks ? c.lockTimeout : 0;
    m_cd->cancelStage.store(0);
    m_cd->deadlineMs.store(nowMs() + qint64(m_bound + lock) * 1000);
    m_outer = true;
}

ServerWait::~ServerWait()
{
    if (!m_cd)
        return;
    --m_cd->waitDepth;
    if (m_outer)
        m_cd->deadlineMs.store(0);
}

DbError ServerWait::translate(const DbError &e) const
{
    if (!m_outer || m_cd->cancelStage.load() == 0 || e.isNoAnswer())
        return e;
    return e.asNoAnswer(serverNoAnswerText(m_bound, m_commit) + QStringLiteral("\n\n") + e.text());
}

} // namespace dbaccess
