#include "Constellation/SystemLayout.h"

#include <algorithm>

SystemLayout::BudgetedTasks SystemLayout::applyBudget(QList<VikunjaTask> tasks)
{
    if (tasks.size() <= taskBudget)
        return {std::move(tasks), false};
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const VikunjaTask& a, const VikunjaTask& b) { return a.id < b.id; });
    tasks.resize(taskBudget);
    return {std::move(tasks), true};
}
