/*
 * Orders task lists by the user's chosen option and converts that option to and from its stored
 * text. Both `sorted` overloads and `order` go through the same two helpers, which differ only in
 * giving back tasks or positions; a null `known` means the caller has no title ranks. `precedes`
 * answers for a single pair without building keys, so its rules have to stay in step with the keys
 * chosen in `leadingKey`.
 */
#include "Model/TaskSort.h"

#include "Core/LocalizedCompare.h"
#include "Model/SessionOrderings.h"

#include <vector>

std::optional<TaskListSortOption> TaskListSortOption::fromRawValue(QStringView rawValue)
{
    // Searches the texts `rawValue` gives, so a new option can be read back only once it is in
    // both `allCases` and `rawValue`.
    for (TaskListSortOption option : allCases()) {
        if (option.rawValue() == rawValue)
            return option;
    }
    return std::nullopt;
}

QString TaskListSortOption::rawValue() const
{
    switch (m_value) {
    case dueDate:
        return QStringLiteral("dueDate");
    case priority:
        return QStringLiteral("priority");
    case title:
        return QStringLiteral("title");
    case created:
        return QStringLiteral("created");
    case updated:
        return QStringLiteral("updated");
    }
    return {};
}

QList<TaskListSortOption> TaskListSortOption::allCases()
{
    return {dueDate, priority, title, created, updated};
}

namespace {

TaskOrderKeys::LeadingKey leadingKey(TaskListSortOption option)
{
    switch (option.value()) {
    case TaskListSortOption::priority:
        return TaskOrderKeys::LeadingKey::priority;
    case TaskListSortOption::title:
        return TaskOrderKeys::LeadingKey::title;
    case TaskListSortOption::created:
        return TaskOrderKeys::LeadingKey::created;
    case TaskListSortOption::updated:
        return TaskOrderKeys::LeadingKey::updated;
    case TaskListSortOption::dueDate:
        break;
    }
    // `orderWith` deals with `dueDate` before it calls here, so a list sort does not arrive with
    // this key.
    return TaskOrderKeys::LeadingKey::none;
}

std::vector<quint32> orderWith(const QList<VikunjaTask>& tasks, TaskListSortOption option, const TaskTitleRanks* known,
                               const QLocale& locale)
{
    // `dueDate` keeps the list as given: it is shown in date sections instead.
    if (option == TaskListSortOption::dueDate)
        return TaskOrderKeys::Sorter(tasks.size()).order();
    return TaskOrderKeys::order(tasks, leadingKey(option), known, locale);
}

QList<VikunjaTask> sortedWith(const QList<VikunjaTask>& tasks, TaskListSortOption option, const TaskTitleRanks* known,
                              const QLocale& locale)
{
    // With fewer than two tasks there is nothing to order, so the list is returned without
    // building keys.
    if (option == TaskListSortOption::dueDate || tasks.size() < 2)
        return tasks;
    return TaskOrderKeys::gather(tasks, orderWith(tasks, option, known, locale));
}

} // namespace

QList<VikunjaTask> TaskListSort::sorted(const QList<VikunjaTask>& tasks, TaskListSortOption option,
                                        const QLocale& locale)
{
    return sortedWith(tasks, option, nullptr, locale);
}

QList<VikunjaTask> TaskListSort::sorted(const QList<VikunjaTask>& tasks, TaskListSortOption option,
                                        const TaskTitleRanks& titleRanks)
{
    // The locale comes from the ranks themselves, so titles ranked afresh are compared by the same
    // rules as the kept ones.
    return sortedWith(tasks, option, &titleRanks, titleRanks.locale());
}

std::vector<quint32> TaskListSort::order(const QList<VikunjaTask>& tasks, TaskListSortOption option,
                                         const TaskTitleRanks& titleRanks)
{
    return orderWith(tasks, option, &titleRanks, titleRanks.locale());
}

namespace {

// Newest first; a task without the instant goes after every task that has one. Empty when they tie.
std::optional<bool> newestFirst(const std::optional<Instant>& a, const std::optional<Instant>& b)
{
    if (a.has_value() != b.has_value())
        return a.has_value();
    // Past the first test both instants are set or both are missing, so checking `a` alone is
    // enough before reading `b`.
    if (a && *a != *b)
        return *a > *b;
    return std::nullopt;
}

} // namespace

bool TaskListSort::precedes(const VikunjaTask& a, const VikunjaTask& b, TaskListSortOption option,
                            const QLocale& locale)
{
    // Stays empty while the option's key ties. Priorities 5 and 3 decide true at once; 3 and 3
    // leave it empty, and the session order decides at the end.
    std::optional<bool> decided;
    switch (option.value()) {
    case TaskListSortOption::priority:
        if (a.priority != b.priority)
            decided = a.priority > b.priority;
        break;
    case TaskListSortOption::title:
        if (const int order = LocalizedCompare::compare(a.title, b.title, locale))
            decided = order < 0;
        break;
    case TaskListSortOption::created:
        decided = newestFirst(a.created, b.created);
        break;
    case TaskListSortOption::updated:
        decided = newestFirst(a.updated, b.updated);
        break;
    case TaskListSortOption::dueDate:
        break;
    }
    return decided ? *decided : SessionOrderings::precedes(a, b, locale);
}
