// The worker thread that runs lock-waiting calls while the caller keeps its window alive.
#include "internal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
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

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Spins (yielding, so that one core still serves both threads) until `ready` or the time is up.
template<typename Ready>
bool spinUntil(Ready ready, std::chrono::microseconds budget)
{
    const auto end = std::chrono::steady_clock::now() + budget;
    for (unsigned i = 0; !ready(); ++i) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        // A few rounds on this core first (the answer is often there within a microsecond), then
        // the core is offered to the other thread.
        if (i < 8)
            cpuRelax();
        else
            std::this_thread::yield();
    }
    return true;
}

// Most calls end within microseconds, and a save sends one statement after another: both sides
// look for the other's answer for a moment before they sleep, since waking a sleeping thread costs
// more than the statement itself.
constexpr std::chrono::microseconds kCallerSpin{50};
constexpr std::chrono::microseconds kWorkerSpin{200};

// One thread while a pump is installed: a hand-over costs a signal between two threads, not a
// thread start. Removing the pump ends and joins it, so that no thread of the layer outlives the
// program's user interface.
class Worker
{
public:
    Worker() : m_thread([this] { loop(); }) {}
    ~Worker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
            m_posted.store(true, std::memory_order_release);
        }
        m_wake.notify_one();
        m_thread.join();
    }
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    void run(void (*fn)(void *), void *ctx, const WaitPump &pump)
    {
        m_fn = fn;
        m_ctx = ctx;
        m_error = nullptr;
        m_done.store(false, std::memory_order_relaxed);
        {
            std::lock_guard lock(m_mutex);
            m_posted.store(true, std::memory_order_release);
        }
        m_wake.notify_one();
        auto done = [this] { return m_done.load(std::memory_order_acquire); };
        bool ticked = false;
        std::exception_ptr tickError;
        if (!spinUntil(done, kCallerSpin)) {
            const auto start = std::chrono::steady_clock::now();
            std::unique_lock lock(m_mutex);
            while (!m_doneCv.wait_for(lock, kTickInterval, done)) {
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
        }
        const std::exception_ptr error = m_error;
        m_error = nullptr;
        if (ticked && pump.finished)
            pump.finished();
        if (error)
            std::rethrow_exception(error);
        if (tickError)
            std::rethrow_exception(tickError);
    }

private:
    void loop()
    {
        auto posted = [this] { return m_posted.load(std::memory_order_acquire); };
        for (;;) {
            if (!spinUntil(posted, kWorkerSpin)) {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, posted);
            }
            {
                std::lock_guard lock(m_mutex);
                if (m_stop)
                    return;
            }
            m_posted.store(false, std::memory_order_relaxed);
            try {
                m_fn(m_ctx);
            } catch (...) {
                m_error = std::current_exception();
            }
            {
                std::lock_guard lock(m_mutex);
                m_done.store(true, std::memory_order_release);
            }
            m_doneCv.notify_one();
        }
    }

    std::mutex m_mutex; // only for sleeping: the hand-over itself goes through the two flags
    std::condition_variable m_wake;
    std::condition_variable m_doneCv;
    std::atomic<bool> m_posted{false};
    std::atomic<bool> m_done{false};
    // Written by one side before its flag is raised, read by the other after it saw the flag.
    void (*m_fn)(void *) = nullptr;
    void *m_ctx = nullptr;
    std::exception_ptr m_error;
    bool m_stop = false; // under m_mutex
    std::thread m_thread; // last: it starts once the rest is made
};

std::unique_ptr<Worker> g_worker; // while a pump is installed

} // namespace

void setWaitPump(WaitPump pump)
{
    const bool install = bool(pump.tick);
    g_pump = install ? std::move(pump) : WaitPump{};
    g_owner.store(install ? std::this_thread::get_id() : std::thread::id{});
    g_installed.store(install);
    if (install && !g_worker)
        g_worker = std::make_unique<Worker>(); // started now, not inside the first save
    else if (!install)
        g_worker.reset();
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
        g_worker->run(fn, ctx, g_pump);
    } catch (...) {
        g_handingOver = false;
        throw;
    }
    g_handingOver = false;
}

} // namespace dbaccess
