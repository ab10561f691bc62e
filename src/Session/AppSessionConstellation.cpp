// What the star chart asks of the session: one project's system, its summary, and changes and bucket moves of its
// tasks. Unlike the list's changes these wait for the backend and never queue: offline they fail and say so.

#include "Session/AppSessionPrivate.h"
#include "Session/TaskChangeSupport.h"

#include <QPointer>
#include <QTimeZone>

namespace {

QString unreachableText()
{
    return AppSession::tr("Kovra can’t reach the server right now. The constellation can only change tasks while it "
                          "can.");
}

// A failure of the backend the operation started with: offline, the constellation's own alert; else as `handle`
// shows it.
QCoro::Task<void> reportFailure(AppSession& session, std::exception_ptr error)
{
    if (!AppSession::Private::of(session).reportIfOffline(error, unreachableText()))
        co_await AppSession::Private::of(session).handle(error);
}

} // namespace

QCoro::Task<std::optional<AppSession::ConstellationSystemBundle>>
AppSession::loadConstellationSystem(qint64 projectID, std::optional<qint64> viewID)
{
    const std::shared_ptr<TaskBackend> backend = client();
    if (!backend || !projectsByID().contains(projectID))
        co_return std::nullopt;
    ConstellationSystemBundle bundle;
    bundle.project = projectsByID().value(projectID);

    const QPointer<AppSession> self(this);
    std::exception_ptr failure;
    try {
        const QList<ProjectView> views = co_await backend->listProjectViews(projectID);
        if (!self || client() != backend)
            co_return std::nullopt;
        bundle.kanbanViews = ProjectView::kanbanViews(views);

        const ProjectView* chosen = bundle.kanbanViews.isEmpty() ? nullptr : &bundle.kanbanViews.first();
        if (viewID) {
            for (const ProjectView& view : std::as_const(bundle.kanbanViews)) {
                if (view.id == *viewID) {
                    chosen = &view;
                    break;
                }
            }
        }
        if (chosen) {
            bundle.selectedViewID = chosen->id;
            const QList<Bucket> buckets = co_await backend->listBuckets(projectID, chosen->id);
            if (!self || client() != backend)
                co_return std::nullopt;
            bundle.buckets = chosen->resolvingDoneBucket(buckets);
        }

        ConstellationSystemLoad load = co_await backend->loadConstellationSystem(projectID);
        if (!self || client() != backend)
            co_return std::nullopt;
        bundle.tasks = std::move(load.tasks);
        bundle.memberships = std::move(load.memberships);
        bundle.truncated = load.truncated;
        co_return bundle;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && client() == backend)
        co_await reportFailure(*this, failure);
    co_return std::nullopt;
}

QCoro::Task<std::optional<ConstellationSummary>> AppSession::constellationSummary(qint64 projectID)
{
    const auto computedHere = [this, projectID] {
        QList<VikunjaTask> inProject;
        for (const VikunjaTask& task : std::as_const(d->m_tasks)) {
            if (task.projectID == projectID)
                inProject.append(task);
        }
        // Only open tasks are loaded here, so done work is not counted.
        return ConstellationSummary::computed(inProject, now(), QTimeZone::systemTimeZone(), false);
    };
    const std::shared_ptr<TaskBackend> backend = client();
    if (!backend)
        co_return computedHere();

    const QPointer<AppSession> self(this);
    std::exception_ptr failure;
    try {
        const std::optional<ConstellationSummary> summary =
            co_await backend->constellationSummary(projectID, QTimeZone::systemTimeZone());
        if (!self || client() != backend)
            co_return std::nullopt;
        co_return summary ? *summary : computedHere();
    } catch (...) {
        failure = std::current_exception();
    }
    // No offline alert here: the panel shows no figures.
    if (self && client() == backend)
        co_await d->handle(failure);
    co_return std::nullopt;
}

QCoro::Task<std::optional<VikunjaTask>> AppSession::updateConstellationTask(VikunjaTask task,
                                                                            std::function<void(VikunjaTask&)> edit)
{
    const std::shared_ptr<TaskBackend> backend = client();
    if (!backend || !canModifyTask(task)) {
        if (!writableProjectIDs().contains(task.projectID))
            d->reportMessage(TaskChangeTexts::readOnlyTask());
        co_return std::nullopt;
    }
    const Private::TaskMutationMark mark(*this, {task.id});
    VikunjaTask edited = task;
    edit(edited);

    const QPointer<AppSession> self(this);
    std::exception_ptr failure;
    try {
        VikunjaTask stored = co_await backend->updateTaskFrom(task, edited, TaskFieldSet::differing(task, edited));
        if (!self || client() != backend)
            co_return std::nullopt;
        applyServerTask(stored);
        co_return stored;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && client() == backend)
        co_await reportFailure(*this, failure);
    co_return std::nullopt;
}

QCoro::Task<std::optional<VikunjaTask>> AppSession::moveConstellationTask(VikunjaTask task, qint64 bucketID,
                                                                          qint64 viewID)
{
    const std::shared_ptr<TaskBackend> backend = client();
    if (!backend || !canModifyTask(task)) {
        if (!writableProjectIDs().contains(task.projectID))
            d->reportMessage(TaskChangeTexts::readOnlyTask());
        co_return std::nullopt;
    }
    const Private::TaskMutationMark mark(*this, {task.id});

    const QPointer<AppSession> self(this);
    std::exception_ptr failure;
    VikunjaTask local = task;
    try {
        const TaskBucketMove move = co_await backend->moveTaskToBucket(task.id, task.projectID, viewID, bucketID);
        if (!self || client() != backend)
            co_return std::nullopt;
        local.bucketID = bucketID;
        // A move into the done bucket completes the task on the server.
        if (move.task)
            local.done = move.task->done;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self && client() == backend)
            co_await reportFailure(*this, failure);
        co_return std::nullopt;
    }

    std::optional<VikunjaTask> fresh;
    try {
        fresh = co_await backend->readTask(task.id);
    } catch (...) {
        // The move itself went through: the local copy stands in for the re-read.
    }
    // Also when the re-read failed: a task of a backend signed out meanwhile must not enter the new session.
    if (!self || client() != backend)
        co_return std::nullopt;
    VikunjaTask result = fresh ? std::move(*fresh) : std::move(local);
    // The server may report the bucket it had before the move settled.
    result.bucketID = bucketID;
    applyServerTask(result);
    co_return result;
}

std::optional<QList<qint64>> AppSession::taskIDsEditedSince(qint64 version) const
{
    if (version == d->m_tasksVersion)
        return QList<qint64>();
    const auto edits = d->m_taskEdits.since(version, d->m_tasksVersion);
    if (!edits)
        return std::nullopt;
    QList<qint64> ids;
    ids.reserve(qsizetype(edits->size()));
    for (const TaskListEdit& edit : *edits)
        ids.append(edit.taskID);
    return ids;
}
