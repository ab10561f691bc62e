#pragma once

#include "Model/VikunjaModels.h"

#include <QList>

// The star-system layout of one project's tasks.
namespace SystemLayout {

// The most tasks one star system holds.
inline constexpr qsizetype taskBudget = 600;

struct BudgetedTasks
{
    QList<VikunjaTask> tasks;
    // Tasks were left out to stay within the budget.
    bool truncated = false;
};

// Within the budget the tasks come back as given, in their order. Beyond it the lowest ids are kept, in
// ascending id order (tasks with the same id keep their input order).
BudgetedTasks applyBudget(QList<VikunjaTask> tasks);

} // namespace SystemLayout
