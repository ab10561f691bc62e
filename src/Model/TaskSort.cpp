#include "Model/TaskSort.h"

#include <vector>

std::optional<TaskListSortOption> TaskListSortOption::fromRawValue(QStringView rawValue)
{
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
    return sortedWith(tasks, option, &titleRanks, titleRanks.locale());
}

std::vector<quint32> TaskListSort::order(const QList<VikunjaTask>& tasks, TaskListSortOption option,
                                         const TaskTitleRanks& titleRanks)
{
    return orderWith(tasks, option, &titleRanks, titleRanks.locale());
}
