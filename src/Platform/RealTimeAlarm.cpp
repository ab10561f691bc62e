#include "Platform/RealTimeAlarm.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

RealTimeAlarm::RealTimeAlarm(QObject* parent)
    : WallClockAlarm(parent)
{
    m_timerFD = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_timerFD >= 0) {
        m_notifier = new QSocketNotifier(m_timerFD, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &RealTimeAlarm::timerFired);
    }
}

RealTimeAlarm::~RealTimeAlarm()
{
    if (m_timerFD >= 0)
        ::close(m_timerFD);
}

void RealTimeAlarm::arm(std::optional<Instant> at)
{
    m_armed = false;
    if (m_timerFD < 0)
        return;
    itimerspec spec{};
    if (at) {
        const qint64 ms = at->msecs();
        spec.it_value.tv_sec = time_t(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
        spec.it_value.tv_nsec = long(((ms % 1000) + 1000) % 1000) * 1000000L;
        if (spec.it_value.tv_sec < 0 || (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0)) {
            // Zero would disarm the timer; the epoch is as past as any earlier instant.
            spec.it_value.tv_sec = 0;
            spec.it_value.tv_nsec = 1;
        }
    }
    // All zero disarms. A disarmed timer is not cancelled either: marked so, it would still wake at every setting
    // of the clock, and a disarmed alarm stays silent.
    const int flags = at ? TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET : 0;
    const bool set = timerfd_settime(m_timerFD, flags, &spec, nullptr) == 0;
    m_armed = set && at.has_value();
}

void RealTimeAlarm::timerFired()
{
    std::uint64_t expirations = 0;
    const ssize_t read = ::read(m_timerFD, &expirations, sizeof expirations);
    if ((read < 0 && errno == EAGAIN) || !m_armed)
        return;
    // The instant passed or (ECANCELED) the clock was set.
    m_armed = false;
    emit rang();
}
