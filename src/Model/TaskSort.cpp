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

std::vector<quint32> orderWith(const QList<VikunjaTask>& tasks, TaskListSortOption option, const TaskTitleRanks* known,
                               const QLocale& locale)
{
    if (option == TaskListSortOption::dueDate || tasks.size() < 2)
        return TaskOrderKeys::Sorter(tasks.size()).order();

    const std::vector<quint32> titleRanks = TaskOrderKeys::titleRanks(tasks, known, locale);
    TaskOrderKeys::Sorter sorter(tasks.size());
    // The option's own key first; every tie falls back to the whole session order.
    switch (option.value()) {
    case TaskListSortOption::priority: {
        // The stored numbers, unclamped: 7 goes before 5.
        std::vector<quint64> priorities;
        priorities.reserve(size_t(tasks.size()));
        for (const VikunjaTask& task : tasks)
            priorities.push_back(TaskOrderKeys::descending(task.priority));
        sorter.addField(std::move(priorities));
        break;
    }
    case TaskListSortOption::title:
        sorter.addField(std::vector<quint64>(titleRanks.begin(), titleRanks.end()));
        break;
    case TaskListSortOption::created:
        // Newest first; a task without the instant goes after every task that has one.
        sorter.addField(TaskOrderKeys::instantField(tasks, &VikunjaTask::created, true));
        break;
    case TaskListSortOption::updated:
        sorter.addField(TaskOrderKeys::instantField(tasks, &VikunjaTask::updated, true));
        break;
    case TaskListSortOption::dueDate:
        break;
    }
    TaskOrderKeys::addSessionOrder(sorter, tasks, titleRanks);
    return sorter.order();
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
