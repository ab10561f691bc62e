// The paged list of completed tasks, reopening one of them, and the entry points for the launcher, the detail
// pane and reminder notifications.

#include "Session/AppSessionPrivate.h"
#include "Session/OfflineSync.h"
#include "Session/TaskChangeSupport.h"
#include "Session/TaskLookup.h"

#include "Model/CompletedTaskOrdering.h"
#include "Offline/OutboxFile.h"

#include <algorithm>

namespace {

// The macro only marks the text for the translation files; tr() looks it up when it is shown. The
// context must stay "AppSession", the class whose tr() is called.
const char* const kCompletedOffline = QT_TRANSLATE_NOOP(
    "AppSession", "Kovra can’t reach the server right now. Completed tasks can only load while it can.");

// Page numbers count in units of this size, so it has to be the same for every page of a list.
constexpr qint64 kCompletedPageSize = 30;

} // namespace

// Completed tasks

QCoro::Task<void> AppSession::loadMoreCompletedTasks(CompletedTasksScope scope)
{
    const QPointer<AppSession> self(this);
    // Changes still waiting in the outbox go first, so that the page can already reflect them.
    co_await drainOutbox();
    if (!self)
        co_return;
    const std::shared_ptr<TaskBackend> backend = client();
    auto* const completed = dynamic_cast<CompletedTasksBackend*>(backend.get());
    if (!completed)
        co_return;

    // The same scope continues with the next page, unless a load is running. Another scope starts
    // over with an empty list at page 1.
    if (completedTasksScope() == scope) {
        if (isLoadingCompletedTasks())
            co_return;
    } else {
        // A page of the previous scope still in flight is dropped by the scope test when it arrives.
        d->setCompletedTasksScope(scope);
        d->setCompletedTasks({});
        d->setCompletedTasksHasMore(true);
        d->setCompletedTasksNextPage(1);
        // The overtaken load leaves at its isCurrent test without touching this flag, so it is
        // cleared here.
        d->setIsLoadingCompletedTasks(false);
        d->setCompletedTasksLoadFailed(false);
    }
    if (!completedTasksHasMore())
        co_return;

    // The scope alone cannot tell a switch from A to B and back to A: the first request for A is
    // number 1, B is 2, A again is 3. When the reply to 1 arrives the scope matches, but the
    // number does not.
    d->setCompletedTasksRequestSeq(d->completedTasksRequestSeq() + 1);
    const qint64 request = d->completedTasksRequestSeq();
    d->setIsLoadingCompletedTasks(true);
    const auto isCurrent = [&] {
        return self && client() == backend && completedTasksScope() == scope &&
               d->completedTasksRequestSeq() == request;
    };

    CompletedTaskPage page;
    std::exception_ptr failure;
    try {
        page = co_await completed->listCompletedTasks(scope.projectID, d->completedTasksNextPage(), kCompletedPageSize);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isCurrent())
        co_return;
    d->setIsLoadingCompletedTasks(false);
    if (failure) {
        // The page number has not moved on, so the next call asks for the same page again.
        d->setCompletedTasksLoadFailed(true);
        if (!isOffline() && d->reportIfOffline(failure, tr(kCompletedOffline)))
            co_return;
        co_await d->handle(failure);
        co_return;
    }
    d->modifyCompletedTasks([&](QList<VikunjaTask>& list) {
        for (const VikunjaTask& task : std::as_const(page.tasks)) {
            // Pages shift when tasks are completed between two requests. One new completion pushes
            // the 30th task to place 31, so page 2 begins with a task that page 1 already brought.
            const bool known = std::any_of(list.cbegin(), list.cend(), TaskLookup::hasID(task.id));
            if (!known)
                list.append(task);
        }
    });
    d->setCompletedTasksHasMore(page.hasMore);
    d->setCompletedTasksNextPage(d->completedTasksNextPage() + 1);
    d->setCompletedTasksLoadFailed(false);
}

// Handles two cases: a completed task still among the open ones is simply toggled back, and one
// from the completed list is moved to the open tasks at once, then confirmed, queued or put back
// according to how the request ends.
QCoro::Task<void> AppSession::reopenCompletedTask(qint64 id)
{
    const auto sameID = TaskLookup::hasID(id);
    const std::optional<VikunjaTask> open = openTask(id);
    if (open && open->done) {
        // Its completion has not reached the server yet: undo it where it is.
        co_await toggleDone(id);
        co_return;
    }
    const std::optional<VikunjaTask> found = TaskLookup::find(completedTasks(), id);
    if (!found)
        co_return;
    // This untouched copy is both the base that the update is sent against and what returns to the
    // list if the server refuses.
    const VikunjaTask completed = *found;
    const std::shared_ptr<TaskBackend> backend = client();
    if (!backend)
        co_return;
    if (isConnectingServer()) {
        reportTitled(TaskChangeTexts::movingWorkspace(), QString());
        co_return;
    }
    if (!writableProjectIDs().contains(completed.projectID)) {
        reportTitled(TaskChangeTexts::readOnlyTask(), QString());
        co_return;
    }
    if (mutatingTaskIDs().contains(id))
        co_return;
    // Nothing suspends between the test above and this mark, so two calls for the same task cannot
    // both get past it.
    const Private::TaskMutationMark mark(*this, {id});
    const QPointer<AppSession> self(this);

    VikunjaTask reopened = completed;
    reopened.done = false;
    d->modifyCompletedTasks([&](QList<VikunjaTask>& list) { list.removeIf(sameID); });
    applyServerTask(reopened);

    const OutboxOperation reopening = OutboxOperation::updateTask(reopened, TaskFieldSet::done);
    // While changes are queued, the lists keep the reopened state and nothing is put back here.
    if (d->isQueueingOffline()) {
        d->m_offlineSync->queue(reopening);
        co_return;
    }

    std::exception_ptr failure;
    VikunjaTask reply;
    try {
        // Its scope is the try block, so it has ended before the code below may queue the same
        // operation.
        const OfflineSync::Sending sending(offlineSync(), reopening);
        reply = co_await backend->updateTaskFrom(completed, reopened, TaskFieldSet::done);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        if (client() == backend)
            applyServerTask(std::move(reply));
        co_return;
    }
    // The backend is compared first, so a failure from a workspace that has been left is not
    // queued in the new one. If the operation is queued, the reopened state stays.
    if (client() != backend || d->m_offlineSync->queueIfUnreachable(reopening, failure))
        co_return;
    // Refused: back into the completed list, unless the open copy changed meanwhile.
    const std::optional<qsizetype> now = indexOfTask(id);
    // The open copy is removed only if it still equals what was put there; a title edited during
    // the request makes it differ, and the copy stays.
    if (now && tasks().at(*now) == reopened) {
        d->modifyTasks([&](QList<VikunjaTask>& list) { list.removeIf(sameID); });
        d->bumpTaskState();
    }
    // The completed list may have been loaded again during the request and hold the task already;
    // adding it blindly would show it twice.
    if (!TaskLookup::contains(completedTasks(), id)) {
        d->modifyCompletedTasks([&](QList<VikunjaTask>& list) {
            list.append(completed);
            std::stable_sort(list.begin(), list.end(), CompletedTaskOrdering::precedes);
        });
    }
    co_await d->handle(failure);
}

// Reveal and notification entry points

void AppSession::revealTask(qint64 id)
{
    const std::optional<VikunjaTask> found = openTask(id);
    if (!found)
        return;
    const VikunjaTask task = *found;
    // An open sheet or a search text could hide the task, so both are cleared. The sidebar
    // selection changes only if the task is not in the current one.
    d->setPresentation(std::nullopt);
    d->setSearchText(QString());
    const SidebarSelection current = selection().value_or(SidebarSelection::all());
    if (!Private::matchesSelection(task, current, d->currentDateBounds()))
        d->setSelection(SidebarSelection::project(task.projectID));
    d->setSelectedTaskID(id);
}

QCoro::Task<void> AppSession::completeTaskFromNotification(qint64 id)
{
    if (const std::optional<qsizetype> found = indexOfTask(id)) {
        // toggleDone flips the state, so without this test a late notification would reopen a task
        // that is already done.
        if (!tasks().at(*found).done)
            co_await toggleDone(id);
        co_return;
    }
    // Before the tasks have loaded, a missing id proves nothing, so nothing is reported then.
    if (d->hasLoadedTasks())
        reportTitled(tr("This task was already completed or no longer exists."), tr("Task Not Found"));
}
