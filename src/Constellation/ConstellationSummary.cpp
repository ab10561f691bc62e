/*
 * Fills a project's work figures in one of two ways: read from a JSON object, or counted from a
 * task list. Counting takes a single pass in which a done task is skipped, while an open one adds
 * to active and to at most one of overdue and due soon.
 */
#include "Constellation/ConstellationSummary.h"

#include "Model/Calendar.h"

ConstellationSummary ConstellationSummary::fromJSON(const JsonValue& value)
{
    const JsonObject o = value.toObject();
    ConstellationSummary s;
    s.total = o.int64("total");
    s.active = o.int64("active");
    s.done = o.int64("done");
    s.doneRatio = o.number("done_ratio");
    s.overdue = o.int64("overdue");
    s.dueSoon = o.int64("due_soon");
    s.countsDoneWork = true;
    return s;
}

ConstellationSummary ConstellationSummary::computed(const QList<VikunjaTask>& tasks, Instant now,
                                                    const QTimeZone& timeZone, bool countsDoneWork)
{
    // The start of the day after tomorrow, by calendar days so that a daylight-saving change does not move it.
    // A day beyond the calendar's range leaves no window.
    const Instant soonLimit = Calendar(timeZone).startOfDayAdding(2, now).value_or(now);

    ConstellationSummary s;
    s.total = tasks.size();
    for (const VikunjaTask& task : tasks) {
        if (task.done)
            continue;
        ++s.active;
        if (!task.dueDate)
            continue;
        if (*task.dueDate < now)
            ++s.overdue;
        else if (*task.dueDate < soonLimit)
            ++s.dueSoon;
    }
    s.done = s.total - s.active;
    // An empty list gets 0, since 0 / 0 would be NaN and the summary would then not equal itself;
    // 3 done of 4 gives 0.75.
    s.doneRatio = s.total == 0 ? 0.0 : double(s.done) / double(s.total);
    s.countsDoneWork = countsDoneWork;
    return s;
}

size_t qHash(const ConstellationSummary& s, size_t seed)
{
    return qHashMulti(seed, s.total, s.active, s.done, s.doneRatio, s.overdue, s.dueSoon, s.countsDoneWork);
}
