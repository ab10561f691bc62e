/*
 * Works out the marks of a task's body from the task, a given time and the due-soon window. derive
 * fills a whole BodyState and takes the pulse from pulseAt, which can also be asked alone when
 * only the clock has moved. Nothing here reads the system clock, so the same arguments give the
 * same state.
 */
#include "Constellation/BodyState.h"

#include "Constellation/ConstellationTint.h"

#include <algorithm>

QString TaskPulseWire::rawValue(TaskPulse pulse)
{
    switch (pulse) {
    case TaskPulse::none:
        return QStringLiteral("none");
    case TaskPulse::dueSoon:
        return QStringLiteral("dueSoon");
    case TaskPulse::overdue:
        return QStringLiteral("overdue");
    }
    return {};
}

QList<TaskPulse> TaskPulseWire::allCases()
{
    return {TaskPulse::none, TaskPulse::dueSoon, TaskPulse::overdue};
}

size_t qHash(const BodyState& state, size_t seed)
{
    seed = qHashMulti(seed, state.settled, state.shielded, state.pulse, state.priority, state.progress);
    // Each tick's hash seeds the next one, so the order of the labels counts.
    for (const std::optional<QString>& tick : state.labelTicks)
        seed = qHashOptional(tick, seed);
    return seed;
}

TaskPulse BodyState::pulseAt(const VikunjaTask& task, Instant now, double dueSoonDays)
{
    // Must come first: the due date is dereferenced below.
    if (task.done || !task.dueDate)
        return TaskPulse::none;
    // Elapsed seconds: the end of the window counts as due soon.
    const double d = double(task.dueDate->msecs() - now.msecs()) / 1000.0;
    if (d < 0)
        return TaskPulse::overdue;
    // With a window of 2 days the limit is 172800 seconds: a task due exactly then is due soon,
    // one due a millisecond later has no pulse.
    if (d <= dueSoonDays * 86400.0)
        return TaskPulse::dueSoon;
    return TaskPulse::none;
}

BodyState BodyState::derive(const VikunjaTask& task, Instant now, double dueSoonDays)
{
    BodyState state;
    state.settled = task.done;
    if (!task.done) {
        const auto blocked = task.relatedTasks.constFind(QStringLiteral("blocked"));
        // A "blocked" entry with an empty list does not shield the body.
        state.shielded = blocked != task.relatedTasks.cend() && !blocked->isEmpty();
    }
    state.pulse = pulseAt(task, now, dueSoonDays);
    state.priority = task.priority;
    state.progress = task.percentDone <= 0 ? 0.0 : task.percentDone > 1 ? 1.0 : task.percentDone;
    const qsizetype ticks = std::min<qsizetype>(task.labels.size(), 3);
    state.labelTicks.reserve(ticks);
    for (qsizetype i = 0; i < ticks; ++i) {
        const QString& hex = task.labels[i].hexColor;
        // An empty entry is still appended, so tick i keeps belonging to label i.
        if (hex.isEmpty() || hex == u"#") {
            state.labelTicks.append(std::nullopt);
        } else if (const std::optional<ConstellationTint::RGB> rgb = ConstellationTint::rgb(hex)) {
            // Rewritten in one lower-case form, so two spellings of the same colour compare equal.
            state.labelTicks.append(QString::asprintf("#%02x%02x%02x", rgb->red, rgb->green, rgb->blue));
        } else {
            state.labelTicks.append(hex);
        }
    }
    return state;
}
