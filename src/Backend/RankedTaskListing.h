#pragma once

#include "Core/CancellationToken.h"
#include "Model/TaskOrderKeys.h"
#include "Model/VikunjaModels.h"

#include <QList>
#include <QLocale>

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

// The open tasks of every project with the ranks of their titles, collated beside the list.
struct RankedTasks
{
    QList<VikunjaTask> tasks;
    std::optional<TaskTitleRanks> titleRanks;
    // The tasks are in the session order, and the ranks follow them there.
    bool inSessionOrder = false;

    // `tasks` with their titles collated in `locale` and put in the session order, on the thread that read them.
    static RankedTasks ordered(QList<VikunjaTask> tasks, const QLocale& locale)
    {
        RankedTasks listed;
        listed.tasks = std::move(tasks);
        listed.titleRanks.emplace(listed.tasks, locale);
        TaskOrderKeys::putInSessionOrder(listed.tasks, *listed.titleRanks);
        // Listings are far apart: what the next one needs is not worth holding until then.
        TaskOrderKeys::releaseKeptBuffers();
        listed.inSessionOrder = true;
        return listed;
    }
};

// A companion of `TaskBackend` (found with dynamic_cast) for a backend with a thread of its own: it lists the open
// tasks of all projects and collates their titles there, so that the window's thread does not.
class RankedTaskListing
{
public:
    virtual ~RankedTaskListing() = default;
    virtual QCoro::Task<RankedTasks> listAllTasksRanked(CancellationToken token = {}) = 0;
};
