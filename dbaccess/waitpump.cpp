// The worker thread that runs lock-waiting calls while the caller keeps its window alive.
#include "internal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace dbaccess {

namespace {

constexpr std::chrono::milliseconds kTickInterval{50};

// Touched only by the thread the pump serves (installing, ticking, handing over).
WaitPump g_pump;
bool g_handingOver = false;
// Read by every thread on every call that may wait: who the pump serves, if anyone.
std::atomic<bool> g_installed{false};
std::atomic<std::thread::id> g_owner{};

// One thread for the life of the process: a hand-over costs two wake-ups, not a thread start.
class Worker
{
public:
    static Worker &instance()
    {
        // Never destroyed: at exit it sleeps on its condition and ends with the process.
        static Worker *w = new Worker;
        return *w;
    }

    void run(void (*fn)(void *), void *ctx, const WaitPump &pump)
    {
        std::unique_lock lock(m_mutex);
        m_fn = fn;
        m_ctx = ctx;
        m_done = false;
        m_error = nullptr;
        m_wake.notify_one();
        const auto start = std::chrono::steady_clock::now();
        bool ticked = false;
        std::exception_ptr tickError;
        while (!m_doneCv.wait_for(lock, kTickInterval, [this] { return m_done; })) {
            lock.unlock();
            ticked = true;
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
            // The call still uses this frame's data: whatever the tick throws waits for its end.
            try {
                pump.tick(int(waited.count()));
            } catch (...) {
                if (!tickError)
                    tickError = std::current_exception();
            }
            lock.lock();
        }
        const std::exception_ptr error = m_error;
        m_error = nullptr;
        lock.unlock();
        if (ticked && pump.finished)
            pump.finished();
        if (error)
            std::rethrow_exception(error);
        if (tickError)
            std::rethrow_exception(tickError);
    }

private:
    Worker() { std::thread([this] { loop(); }).detach(); }

    void loop()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_fn != nullptr; });
            void (*fn)(void *) = m_fn;
            void *ctx = m_ctx;
            m_fn = nullptr;
            lock.unlock();
            std::exception_ptr error;
            try {
                fn(ctx);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            m_error = error;
            m_done = true;
            m_doneCv.notify_one();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_doneCv;
    void (*m_fn)(void *) = nullptr;
    void *m_ctx = nullptr;
    bool m_done = false;
    std::exception_ptr m_error;
};

} // namespace

void setWaitPump(WaitPump pump)
{
    const bool install = bool(pump.tick);
    g_pump = install ? std::move(pump) : WaitPump{};
    g_owner.store(install ? std::this_thread::get_id() : std::thread::id{});
    g_installed.store(install);
    if (install)
        Worker::instance(); // started now, not inside the first save
}

bool waitPumpServesThisThread()
{
    return g_installed.load(std::memory_order_relaxed)
           && g_owner.load(std::memory_order_relaxed) == std::this_thread::get_id() && !g_handingOver;
}

void runPumped(void (*fn)(void *), void *ctx)
{
    // A tick that reached back into the layer would find its call here: it runs inline instead.
    g_handingOver = true;
    try {
        Worker::instance().run(fn, ctx, g_pump);
    } catch (...) {
        g_handingOver = false;
        throw;
    }
    g_handingOver = false;
}

} // namespace dbaccess
