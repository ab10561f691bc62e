#include "Model/TaskSort.h"

#include "Model/SessionOrderings.h"
#include "Core/LocalizedCompare.h"

#include <algorithm>
#include <numeric>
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

// Newest first; a task without the instant goes after every task that has one. Absent when neither decides.
std::optional<bool> newestFirst(const std::optional<Instant>& a, const std::optional<Instant>& b)
{
    if (a.has_value() != b.has_value())
        return a.has_value();
    if (a && *a != *b)
        return *a > *b;
    return std::nullopt;
}

} // namespace

QList<VikunjaTask> TaskListSort::sorted(const QList<VikunjaTask>& tasks, TaskListSortOption option,
                                        const QLocale& locale)
{
    if (option == TaskListSortOption::dueDate || tasks.size() < 2)
        return tasks;

    QList<QString> titles;
    titles.reserve(tasks.size());
    for (const VikunjaTask& task : tasks)
        titles.append(task.title);
    // Collation keys once per title rather than a collator call per comparison.
    const LocalizedSortKeys titleKeys(std::move(titles), locale);

    auto sessionOrder = [&](qsizetype i, qsizetype j) {
        return SessionOrderings::precedes(tasks[i], tasks[j], [&] { return titleKeys.compare(i, j); });
    };
    auto goesFirst = [&](qsizetype i, qsizetype j) {
        const VikunjaTask& a = tasks[i];
        const VikunjaTask& b = tasks[j];
        switch (option.value()) {
        case TaskListSortOption::priority:
            // The stored numbers, unclamped: 7 goes before 5.
            if (a.priority != b.priority)
                return a.priority > b.priority;
            break;
        case TaskListSortOption::title:
            if (const int titleOrder = titleKeys.compare(i, j))
                return titleOrder < 0;
            break;
        case TaskListSortOption::created:
            if (const std::optional<bool> decided = newestFirst(a.created, b.created))
                return *decided;
            break;
        case TaskListSortOption::updated:
            if (const std::optional<bool> decided = newestFirst(a.updated, b.updated))
                return *decided;
            break;
        case TaskListSortOption::dueDate:
            break;
        }
        return sessionOrder(i, j);
    };

    std::vector<qsizetype> order(size_t(tasks.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), goesFirst);

    QList<VikunjaTask> result;
    result.reserve(tasks.size());
    for (qsizetype index : order)
        result.append(tasks[index]);
    return result;
}
