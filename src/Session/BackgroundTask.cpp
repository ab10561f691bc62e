#include "Session/BackgroundTask.h"

std::shared_ptr<BackgroundTask> BackgroundTask::start(Work work)
{
    std::shared_ptr<BackgroundTask> task(new BackgroundTask(std::move(work)));
    task->m_outcome = SharedOutcome<void>::start(run(task));
    return task;
}

QCoro::Task<void> BackgroundTask::run(std::shared_ptr<BackgroundTask> self)
{
    // `self` keeps the work's closure alive for as long as the work runs.
    co_await self->m_work(self->m_source.token());
}
