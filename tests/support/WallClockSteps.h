#pragma once

// Tells whether the wall clock was set (stepped) since it was made or last asked: some virtual machines set it
// many times a second for a while, and each setting rightly wakes the wall-clock alarms.
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

class WallClockSteps
{
public:
    WallClockSteps()
        : m_fd(timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC))
    {
        watch();
    }
    ~WallClockSteps()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    WallClockSteps(const WallClockSteps&) = delete;
    WallClockSteps& operator=(const WallClockSteps&) = delete;

    // True when the clock was set since the last call (or since it was made); then it watches afresh.
    bool happened()
    {
        if (m_fd < 0)
            return false;
        std::uint64_t expirations = 0;
        const bool stepped = ::read(m_fd, &expirations, sizeof expirations) < 0 && errno == ECANCELED;
        if (stepped)
            watch();
        return stepped;
    }

private:
    void watch()
    {
        if (m_fd < 0)
            return;
        // Far ahead: it never expires, it is only cancelled by a setting of the clock.
        itimerspec spec{};
        spec.it_value.tv_sec = time(nullptr) + 365 * 86400;
        timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr);
    }

    int m_fd = -1;
};
