#pragma once

#include "Model/TaskOrderKeys.h"
#include "Model/VikunjaModels.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// The user's choice of order for the open-task list, stored as its wire text.
class TaskListSortOption
{
public:
    enum Value { dueDate, priority, title, created, updated };

    constexpr TaskListSortOption(Value value = dueDate)
        : m_value(value)
    {}

    // Only an exact, case-sensitive wire text gives an option.
    static std::optional<TaskListSortOption> fromRawValue(QStringView rawValue);
    QString rawValue() const;

    constexpr operator Value() const { return m_value; }
    constexpr Value value() const { return m_value; }

    static QList<TaskListSortOption> allCases();

private:
    Value m_value;
};
inline size_t qHash(TaskListSortOption option, size_t seed = 0)
{
    return qHash(option.rawValue(), seed);
}

namespace TaskListSort {

// A new list in the option's order; ties fall back to the session's task order. `dueDate` returns the list as
// given: that list is shown in date sections instead.
QList<VikunjaTask> sorted(const QList<VikunjaTask>& tasks, TaskListSortOption option,
                          const QLocale& locale = QLocale());
// The same with the title ranks the caller keeps for its task list (titles they lack are ranked afresh).
QList<VikunjaTask> sorted(const QList<VikunjaTask>& tasks, TaskListSortOption option, const TaskTitleRanks& titleRanks);
// True when `a` goes before `b` in the option's order (the order `sorted` gives, one pair at a time): the option's
// key, then the session order. `dueDate` is the session order itself.
bool precedes(const VikunjaTask& a, const VikunjaTask& b, TaskListSortOption option, const QLocale& locale = QLocale());
// The same order as positions into `tasks`.
std::vector<quint32> order(const QList<VikunjaTask>& tasks, TaskListSortOption option,
                           const TaskTitleRanks& titleRanks);

} // namespace TaskListSort
