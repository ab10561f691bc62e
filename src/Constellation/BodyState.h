#pragma once

#include "Model/VikunjaModels.h"

#include <QList>
#include <QString>

#include <optional>

// Due-date urgency of a body.
enum class TaskPulse { none, dueSoon, overdue };

namespace TaskPulseWire {
QString rawValue(TaskPulse pulse);
QList<TaskPulse> allCases();
} // namespace TaskPulseWire

inline size_t qHash(TaskPulse pulse, size_t seed = 0)
{
    return qHash(int(pulse), seed);
}

// The marks a body of the star system is drawn with. Derived apart from the layout, since they follow the clock.
struct BodyState
{
    // The task is done.
    bool settled = false;
    // Another task blocks it; never for a done task.
    bool shielded = false;
    TaskPulse pulse = TaskPulse::none;
    qint64 priority = 0;
    // `percentDone` clamped to [0, 1].
    double progress = 0.0;
    // One per label, for the first three: "#rrggbb", the label's own text when it does not parse, none without
    // a colour.
    QList<std::optional<QString>> labelTicks;

    // Due within `dueSoonDays` × 24 hours of `now` (both ends included) is due soon; before `now`, overdue.
    static BodyState derive(const VikunjaTask& task, Instant now, double dueSoonDays);
    // The one mark that follows the clock: the pulse of `derive` for the same arguments.
    static TaskPulse pulseAt(const VikunjaTask& task, Instant now, double dueSoonDays);

    bool operator==(const BodyState&) const = default;
};
size_t qHash(const BodyState& state, size_t seed = 0);
