#pragma once

#include "Core/CancellationToken.h"
#include "Model/TaskOrderKeys.h"
#include "Model/VikunjaModels.h"

#include <QList>

#include <QCoro/QCoroTask>

#include <optional>

// The open tasks of every project with the ranks of their titles, collated beside the list.
struct RankedTasks
{
    QList<VikunjaTask> tasks;
    std::optional<TaskTitleRanks> titleRanks;
};

// A companion of `TaskBackend` (found with dynamic_cast) for a backend with a thread of its own: it lists the open
// tasks of all projects and collates their titles there, so that the window's thread does not.
class RankedTaskListing
{
public:
    virtual ~RankedTaskListing() = default;
    virtual QCoro::Task<RankedTasks> listAllTasksRanked(CancellationToken token = {}) = 0;
};
