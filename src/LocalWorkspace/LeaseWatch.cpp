/*
 * Lets the holder of an open file act before another program changes it, using kernel read leases.
 * `hold` takes the lease and files a callback under the descriptor; when the lease is broken, the
 * signal handler writes the descriptor to a pipe, and one detached thread reads it, runs the
 * callback and gives the lease up. `m_mutex` guards the table and `m_running`, which `drop` waits
 * on so that a descriptor is not closed under a running callback.
 */
#include "LocalWorkspace/LeaseWatch.h"

#include <QtGlobal>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

class Watch
{
public:
    // None when the signal, the pipe or the thread cannot be had.
    static Watch* instance()
    {
        // Made once, on first use: a failed start is remembered as null, so each later `hold`
        // answers `unavailable` without another try. A started watch is never deleted, as its
        // detached thread and the handler go on using it.
        static Watch* watch = [] {
            auto* made = new Watch;
            if (!made->start()) {
                delete made;
                return static_cast<Watch*>(nullptr);
            }
            return made;
        }();
        return watch;
    }

    LeaseWatch::Outcome hold(int descriptor, std::function<void()> beforeChange)
    {
        // Held across lease and entry, so a break arriving between the two finds the entry once
        // `run` gets the lock.
        const std::lock_guard lock(m_mutex);
        // Set before the lease: a break would otherwise raise the default SIGIO, which `onBreak`
        // does not handle. Choosing a signal also makes the kernel fill in `si_fd`.
        if (::fcntl(descriptor, F_SETSIG, m_signal) != 0)
            return LeaseWatch::Outcome::unavailable;
        if (::fcntl(descriptor, F_SETLEASE, F_RDLCK) != 0)
            return errno == EAGAIN ? LeaseWatch::Outcome::openToWrite : LeaseWatch::Outcome::unavailable;
        m_files[descriptor] = Entry{std::move(beforeChange), ++m_lastSerial};
        return LeaseWatch::Outcome::held;
    }

    void drop(int descriptor)
    {
        std::unique_lock lock(m_mutex);
        m_files.erase(descriptor);
        m_idle.wait(lock, [&] { return m_running != descriptor; });
    }

private:
    bool start()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return false;
        s_writeEnd = ends[1];
        m_readEnd = ends[0];
        m_signal = SIGRTMIN + 5;
        struct sigaction existing = {};
        // A signal that already has a handler is left to its owner.
        if (m_signal > SIGRTMAX || ::sigaction(m_signal, nullptr, &existing) != 0 || existing.sa_handler != SIG_DFL) {
            return false;
        }
        struct sigaction action = {};
        action.sa_sigaction = &Watch::onBreak;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        if (::sigaction(m_signal, &action, nullptr) != 0)
            return false;
        std::thread([this] { run(); }).detach();
        return true;
    }

    static void onBreak(int, siginfo_t* info, void*)
    {
        // Only async-signal-safe calls are allowed here. `write` may change `errno`, which the
        // interrupted code could be about to read.
        const int saved = errno;
        const int descriptor = info->si_fd;
        [[maybe_unused]] const ssize_t written = ::write(s_writeEnd, &descriptor, sizeof descriptor);
        errno = saved;
    }

    void run()
    {
        for (;;) {
            int descriptor = -1;
            const ssize_t got = ::read(m_readEnd, &descriptor, sizeof descriptor);
            if (got < 0 && errno == EINTR)
                continue;
            if (got != sizeof descriptor)
                return;
            std::unique_lock lock(m_mutex);
            const auto found = m_files.find(descriptor);
            if (found == m_files.end())
                continue;
            // Run without the lock: a holder may wait for its own work to end first, and that work may take
            // another lease meanwhile.
            const std::function<void()> beforeChange = found->second.beforeChange;
            // Descriptor 7 held with serial 3, and again with 4 while the callback runs: 4 != 3
            // leaves the newer lease alone.
            const quint64 serial = found->second.serial;
            m_running = descriptor;
            lock.unlock();
            beforeChange();
            lock.lock();
            m_running = -1;
            // Unless dropped meanwhile: the descriptor may name another file by now.
            if (const auto still = m_files.find(descriptor); still != m_files.end() && still->second.serial == serial) {
                ::fcntl(descriptor, F_SETLEASE, F_UNLCK);
                m_files.erase(still);
            }
            m_idle.notify_all();
        }
    }

    struct Entry
    {
        std::function<void()> beforeChange;
        quint64 serial = 0;
    };

    static inline int s_writeEnd = -1;
    int m_readEnd = -1;
    int m_signal = 0;
    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::unordered_map<int, Entry> m_files;
    quint64 m_lastSerial = 0;
    // The descriptor whose holder is being told now; -1 for none.
    int m_running = -1;
};

} // namespace

LeaseWatch::Outcome LeaseWatch::hold(int descriptor, std::function<void()> beforeChange)
{
    Watch* watch = Watch::instance();
    return watch ? watch->hold(descriptor, std::move(beforeChange)) : Outcome::unavailable;
}

void LeaseWatch::drop(int descriptor)
{
    if (Watch* watch = Watch::instance())
        watch->drop(descriptor);
}
