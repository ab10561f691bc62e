/*
 * Sorts completed tasks into dated sections. The bounds are worked out once from the current time,
 * each task is then compared with them to get its section, and the grouping pass collects the
 * tasks by section and drops the empty ones.
 */
#include "Model/CompletedTaskSections.h"

#include <QCoreApplication>

#include <array>

CompletedTaskDateBounds::CompletedTaskDateBounds(Instant now, const Calendar& calendar)
    : startOfToday(calendar.startOfDay(now))
{
    // Calendar-day steps: across a daylight-saving change a day is 23 or 25 hours long.
    startOfYesterday = calendar.startOfDayAdding(-1, startOfToday).value_or(startOfToday);
    // Only the opening day of each section is stored; a section ends where the next newer one
    // starts.
    startOfWeek = calendar.startOfDayAdding(-7, startOfToday).value_or(startOfToday);
}

CompletedTaskSection::CompletedTaskSection(const VikunjaTask& task, const CompletedTaskDateBounds& bounds)
{
    // The tests run from newest to oldest, so each needs only a lower bound.
    if (!task.doneAt)
        m_value = earlier;
    else if (*task.doneAt >= bounds.startOfToday)
        m_value = today;
    else if (*task.doneAt >= bounds.startOfYesterday)
        m_value = yesterday;
    else if (*task.doneAt >= bounds.startOfWeek)
        m_value = thisWeek;
    else
        m_value = earlier;
}

QString CompletedTaskSection::title() const
{
    switch (m_value) {
    case today:
        return QCoreApplication::translate("CompletedTaskSection", "Today");
    case yesterday:
        return QCoreApplication::translate("CompletedTaskSection", "Yesterday");
    case thisWeek:
        return QCoreApplication::translate("CompletedTaskSection", "This Week");
    case earlier:
        return QCoreApplication::translate("CompletedTaskSection", "Earlier");
    }
    return {};
}

QList<CompletedTaskSectionGroup> CompletedTaskGrouping::sections(const QList<VikunjaTask>& tasks,
                                                                 const CompletedTaskDateBounds& bounds)
{
    // Indexed by the enum's values, 0 to 3, so a further section needs a larger array as well as
    // an entry in allCases().
    std::array<QList<VikunjaTask>, 4> bySection;
    for (const VikunjaTask& task : tasks)
        bySection[CompletedTaskSection(task, bounds).value()].append(task);
    QList<CompletedTaskSectionGroup> groups;
    for (const CompletedTaskSection section : CompletedTaskSection::allCases()) {
        if (!bySection[section.value()].isEmpty())
            groups.append({section, std::move(bySection[section.value()])});
    }
    return groups;
}
