#pragma once

#include "Core/Instant.h"

#include <QObject>

#include <optional>

// Rings once at an instant of the wall clock, also when the machine slept through it; rings too when the clock is
// set, so that its owner can look at the time again. A QTimer counts monotonic time, which stands still in sleep.
class WallClockAlarm : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Replaces the instant set before; none disarms. An instant already past rings at once.
    virtual void arm(std::optional<Instant> at) = 0;
    virtual bool isArmed() const = 0;

signals:
    void rang();
};
