#include "events.h"
#include "internal.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace dbaccess {

namespace {

constexpr unsigned char kEventBlockVersion = 1;

} // namespace

QByteArray EventListener::eventBlock(const QStringList &names, const std::vector<quint32> &counts)
{
    QByteArray out;
    out.append(char(kEventBlockVersion));
    for (int i = 0; i < names.size(); ++i) {
        const QByteArray name = names[i].toUtf8();
        if (name.isEmpty() || name.size() > 255)
            throw DbError(QStringLiteral("Neispravno ime događaja: %1").arg(names[i]));
        out.append(char(name.size()));
        out.append(name);
        const quint32 n = size_t(i) < counts.size() ? counts[size_t(i)] : 0;
        for (int b = 0; b < 4; ++b)
            out.append(char((n >> (8 * b)) & 0xff));
    }
    return out;
}

std::vector<std::pair<QString, quint32>> EventListener::eventCounts(const unsigned char *block,
                                                                    unsigned length)
{
    std::vector<std::pair<QString, quint32>> out;
    if (!block || length < 1 || block[0] != kEventBlockVersion)
        return {};
    unsigned pos = 1;
    while (pos < length) {
        const unsigned n = block[pos];
        if (n == 0 || pos + 1 + n + 4 > length)
            return {};
        const QString name = QString::fromUtf8(reinterpret_cast<const char *>(block + pos + 1), int(n));
        const unsigned char *c = block + pos + 1 + n;
        const quint32 count = quint32(c[0]) | quint32(c[1]) << 8 | quint32(c[2]) << 16 | quint32(c[3]) << 24;
        out.emplace_back(name, count);
        pos += 1 + n + 4;
    }
    return out;
}

// What the listener's thread, the engine's delivering thread and the context's thread share.
struct EventListener::State
{
    std::mutex mutex;
    std::condition_variable wake;
    // Set on the context's thread by stop(); a queued hand-over that finds it set does nothing.
    std::atomic<bool> stopping{false};
    bool finished = false;
    std::condition_variable done;
    // The engine's last delivery, until the listener's thread takes it.
    bool delivered = false;
    QByteArray block;

    QPointer<QObject> context;
    Handlers handlers;
    std::thread thread;

    void post(std::function<void(const Handlers &)> call, const std::shared_ptr<State> &self)
    {
        QObject *ctx = context.data();
        if (!ctx || stopping)
            return;
        QMetaObject::invokeMethod(ctx, [self, call = std::move(call)] {
            if (!self->stopping)
                call(self->handlers);
        }, Qt::QueuedConnection);
    }

    // Sleeps up to `ms` unless stopped or woken by a delivery; true when stopping.
    bool pause(int ms)
    {
        std::unique_lock lock(mutex);
        wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping.load(); });
        return stopping;
    }
};

namespace {

// The engine's call back: it only hands the block over to the listener's thread.
class Callback final : public Firebird::IEventCallbackImpl<Callback, Firebird::ThrowStatusWrapper>
{
public:
    explicit Callback(std::shared_ptr<EventListener::State> state) : m_state(std::move(state)) {}

    void addRef() override { ++m_refs; }
    int release() override
    {
        if (--m_refs == 0) {
            delete this;
            return 0;
        }
        return 1;
    }

    void eventCallbackFunction(unsigned length, const unsigned char *events) override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->block = QByteArray(reinterpret_cast<const char *>(events), events ? int(length) : 0);
        m_state->delivered = true;
        m_state->wake.notify_all();
    }

private:
    std::shared_ptr<EventListener::State> m_state;
    std::atomic<int> m_refs{1};
};

Firebird::IEvents *queue(Connection &con, Callback *cb, const QByteArray &block)
{
    Firebird::IAttachment *att = con.d()->att;
    if (!att)
        throw DbError(QStringLiteral("Veza za događaje nije otvorena."));
    // Bounded by ServerTimeout like any call to a server: a server that stopped answering is a
    // failure, not a thread held for good.
    return serverCall(con.d(), false, [&](Firebird::ThrowStatusWrapper *st) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(block.constData());
        return att->queEvents(st, cb, unsigned(block.size()), bytes);
    });
}

void cancel(Firebird::IEvents *ev)
{
    try {
        // A cancel that went through has released the interface already.
        fbCall([&](Firebird::ThrowStatusWrapper *st) { ev->cancel(st); });
    } catch (const DbError &) {
        ev->release();
    }
}

// One attachment's life: attach, listen until stopped or the link fails. Throws DbError with why.
void listen(const std::shared_ptr<EventListener::State> &s, const ConnectionConfig &cfg,
            const QStringList &names, bool &toldLive)
{
    Connection con;
    con.connect(cfg);
    {
        // What a request of an earlier attachment may still have handed over is not of this one.
        std::lock_guard lock(s->mutex);
        s->delivered = false;
    }
    std::vector<quint32> counts(size_t(names.size()), 0);
    auto *cb = new Callback(s);
    Firebird::IEvents *ev = nullptr;
    auto cleanUp = [&] {
        if (ev)
            cancel(ev);
        ev = nullptr;
        try {
            con.disconnect();
        } catch (const DbError &) {
            // The link is gone already; nothing is left to release on the server.
        }
        cb->release();
    };
    try {
        ev = queue(con, cb, EventListener::eventBlock(names, counts));
        toldLive = true;
        s->post([](const EventListener::Handlers &h) {
            if (h.state)
                h.state(true, QString());
        }, s);
        auto lastPing = std::chrono::steady_clock::now();
        bool first = true;
        for (;;) {
            std::optional<QByteArray> block;
            {
                std::unique_lock lock(s->mutex);
                s->wake.wait_for(lock, std::chrono::milliseconds(EventListener::kPingMs),
                                 [&] { return s->delivered || s->stopping; });
                if (s->stopping)
                    break;
                if (s->delivered) {
                    block = s->block;
                    s->delivered = false;
                }
            }
            if (!block) {
                const auto now = std::chrono::steady_clock::now();
                if (now - lastPing >= std::chrono::milliseconds(EventListener::kPingMs)) {
                    lastPing = now;
                    serverCall(con.d(), false,
                               [&](Firebird::ThrowStatusWrapper *st) { con.d()->att->ping(st); });
                }
                continue;
            }
            // A request given up (released after it fired, or cancelled) is answered without a block:
            // nothing happened. A link that dropped is found by the ping.
            if (block->isEmpty())
                continue;
            const auto got = EventListener::eventCounts(
                reinterpret_cast<const unsigned char *>(block->constData()), unsigned(block->size()));
            if (got.empty())
                throw DbError(QStringLiteral("Server je poslao neispravan spisak događaja."));
            // The engine answers a new request at once with the counts as they stand: that first
            // answer is where counting starts, not something that happened.
            QStringList fired;
            for (const auto &[name, count] : got) {
                const qsizetype i = names.indexOf(name);
                if (i < 0)
                    continue;
                if (count != counts[size_t(i)]) {
                    counts[size_t(i)] = count;
                    if (!first)
                        fired << name;
                }
            }
            first = false;
            // Told first, then asked again: the next request's round trip is not the screen's wait.
            if (!fired.isEmpty())
                s->post([fired](const EventListener::Handlers &h) {
                    if (h.fired)
                        h.fired(fired);
                }, s);
            // The request that fired is spent: the next one asks for counts above these, so that
            // what was posted meanwhile is answered at once.
            ev->release();
            ev = nullptr;
            ev = queue(con, cb, EventListener::eventBlock(names, counts));
        }
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();
}

void run(std::shared_ptr<EventListener::State> s, ConnectionConfig cfg, QStringList names)
{
    bool toldLive = false;
    QString toldWhy;
    bool toldOnce = false;
    // A server that keeps refusing is asked less and less often, up to once a minute; one that was
    // heard and then lost is asked again soon.
    int retryMs = EventListener::kRetryMs;
    while (!s->stopping) {
        try {
            listen(s, cfg, names, toldLive);
        } catch (const DbError &e) {
            if (toldLive)
                retryMs = EventListener::kRetryMs;
            if (s->stopping)
                break;
            // Told when events stop, and once for each new reason while they stay away.
            if (toldLive || !toldOnce || e.text() != toldWhy) {
                toldLive = false;
                toldOnce = true;
                toldWhy = e.text();
                const QString why = e.text();
                s->post([why](const EventListener::Handlers &h) {
                    if (h.state)
                        h.state(false, why);
                }, s);
            }
        }
        if (s->pause(retryMs))
            break;
        retryMs = std::min(2 * retryMs, EventListener::kMaxRetryMs);
    }
    std::lock_guard lock(s->mutex);
    s->finished = true;
    s->done.notify_all();
}

} // namespace

EventListener::EventListener(QObject *context, Handlers handlers)
    : m_context(context)
    , m_handlers(std::move(handlers))
{
}

EventListener::~EventListener() { stop(); }

void EventListener::start(const ConnectionConfig &cfg, const QStringList &names)
{
    stop();
    auto s = std::make_shared<State>();
    s->context = m_context;
    s->handlers = m_handlers;
    m_state = s;
    s->thread = std::thread(run, s, cfg, names);
}

void EventListener::stop()
{
    if (!m_state)
        return;
    std::shared_ptr<State> s = std::move(m_state);
    bool finished = false;
    {
        std::unique_lock lock(s->mutex);
        s->stopping = true;
        s->wake.notify_all();
        // A server that stopped answering must not hold the program at its end: after a while the
        // thread is left to finish on its own (it keeps what it uses).
        finished = s->done.wait_for(lock, std::chrono::seconds(3), [&] { return s->finished; });
    }
    if (finished)
        s->thread.join();
    else
        s->thread.detach();
}

bool EventListener::isRunning() const { return bool(m_state); }

} // namespace dbaccess
