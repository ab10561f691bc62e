#pragma once

#include "Platform/WallClockAlarm.h"

class QSocketNotifier;

// The wall-clock alarm on Linux: an absolute timerfd on the real-time clock, cancelled when the clock is set.
class RealTimeAlarm : public WallClockAlarm
{
    Q_OBJECT
public:
    explicit RealTimeAlarm(QObject* parent = nullptr);
    ~RealTimeAlarm() override;

    void arm(std::optional<Instant> at) override;
    bool isArmed() const override { return m_armed; }
    // False where the system has no such timer.
    bool isAvailable() const { return m_timerFD >= 0; }

private:
    void timerFired();

    int m_timerFD = -1;
    bool m_armed = false;
    QSocketNotifier* m_notifier = nullptr;
};
