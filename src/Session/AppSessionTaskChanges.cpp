// The changes a user makes to one task: the quick changes shown at once and sent afterwards, the editor's save,
// deletion with its confirmation, and the fresh read of a task for its detail pane.

#include "Backend/SessionFailures.h"
#include "Session/AppSessionPrivate.h"
#include "Session/OfflineSync.h"
#include "Session/TaskChangeSupport.h"
#include "Session/TaskLookup.h"

#include "Core/AsyncHelpers.h"
#include "Core/KovraError.h"
#include "Core/LocalizedCompare.h"
#include "Model/Calendar.h"
#include "Model/TaskRepeat.h"
#include "Offline/OutboxFile.h"

#include <QPointer>

#include <algorithm>
#include <coroutine>

namespace {

template <class Record> QSet<qint64> idsOf(const QList<Record>& records)
{
    QSet<qint64> ids;
    for (const Record& record : records)
        ids.insert(record.id);
    return ids;
}

// Runs its action when it goes out of scope, on every way out of an operation (a coroutine's included).
template <class Action> class OnExit
{
public:
    explicit OnExit(Action action)
        : m_action(std::move(action))
    {}
    ~OnExit() { m_action(); }
    OnExit(const OnExit&) = delete;
    OnExit& operator=(const OnExit&) = delete;

private:
    Action m_action;
};

QString displayName(const VikunjaUser& user)
{
    return user.name.isEmpty() ? user.username : user.name;
}

} // namespace

// Shared by every task change

bool AppSession::canModifyTask(const VikunjaTask& task) const
{
    return phase() == SessionPhase::signedIn && !isConnectingServer() && !mutatingTaskIDs().contains(task.id) &&
           writableProjectIDs().contains(task.projectID);
}

bool AppSession::Private::beginTaskMutation(qint64 id)
{
    if (m_mutatingTaskIDs.contains(id))
        return false;
    modifyMutatingTaskIDs([id](IDSet& ids) { ids.insert(id); });
    return true;
}

void AppSession::Private::endTaskMutation(qint64 id)
{
    // A session reset may have emptied the set already.
    if (m_mutatingTaskIDs.contains(id))
        modifyMutatingTaskIDs([id](IDSet& ids) { ids.remove(id); });
}

bool AppSession::Private::refusesChangeIn(qint64 projectID)
{
    if (isConnectingServer()) {
        reportMessage(TaskChangeTexts::movingWorkspace());
        return true;
    }
    if (!writableProjectIDs().contains(projectID)) {
        reportMessage(TaskChangeTexts::readOnlyTask());
        return true;
    }
    return false;
}

void AppSession::Private::forgetCompletedAndComments(qint64 id)
{
    if (TaskLookup::contains(completedTasks(), id))
        modifyCompletedTasks([id](QList<VikunjaTask>& list) { list.removeIf(TaskLookup::hasID(id)); });
    if (commentsByTaskID().contains(id))
        modifyCommentsByTaskID([id](CommentsByTaskID& byTask) { byTask.remove(id); });
    m_commentsRequestSeq.remove(id);
}

// Quick changes

QCoro::Task<void> AppSession::Private::mutateOptimistically(qint64 id, TaskChange change)
{
    const std::optional<qsizetype> index = q->indexOfTask(id);
    if (!index)
        co_return;
    const std::shared_ptr<TaskBackend> backend = client();
    if (!backend || m_mutatingTaskIDs.contains(id))
        co_return;
    if (isConnectingServer()) {
        reportMessage(TaskChangeTexts::movingWorkspace());
        co_return;
    }
    if (!writableProjectIDs().contains(m_tasks.at(*index).projectID)) {
        reportMessage(TaskChangeTexts::readOnlyTask());
        co_return;
    }

    const TaskMutationMark mark(*this, {id});
    const VikunjaTask prior = m_tasks.at(*index);
    VikunjaTask edited = prior;
    change(edited);
    // A repeating task marked done shows at once what the backend will store: open on its next dates. The change
    // itself is what is sent. In place and without sorting: the row stays while the change is in flight.
    const VikunjaTask shown = TaskRepeat::movesOn(prior, edited)
                                  ? TaskRepeat::settlingDone(prior, edited, q->now(), Calendar::system())
                                  : edited;
    changeTaskInPlace(*index, [&shown](VikunjaTask& task) { task = shown; });
    bumpTaskState();
    const qint64 generation = listCommitGeneration();
    // Only what the change set is written: the other fields stay as the server holds them.
    const TaskFieldSet changed = TaskFieldSet::differing(prior, edited);
    const OutboxOperation update = OutboxOperation::updateTask(edited, changed);

    if (isQueueingOffline()) {
        // Behind the older changes, so that none overtakes another.
        m_offlineSync->queue(update);
        co_return;
    }

    const QPointer<AppSession> self(q);
    std::exception_ptr failure;
    try {
        const OfflineSync::Sending sending(q->offlineSync(), update);
        // What the change sets off on the server follows from the task as it was.
        VikunjaTask stored = co_await backend->updateTaskFrom(prior, edited, changed);
        if (!self || client() != backend)
            co_return;
        // Another write since the change (a list load, a later reply) is newer than this reply.
        const std::optional<qsizetype> now = q->indexOfTask(id);
        if (now && m_tasks.at(*now) == shown)
            q->applyServerTask(std::move(stored));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }

    if (!self || client() != backend)
        co_return;
    if (m_offlineSync->queueIfUnreachable(update, failure))
        co_return;
    // A list committed since the change already shows the server's state.
    if (listCommitGeneration() == generation) {
        if (const std::optional<qsizetype> now = q->indexOfTask(id))
            replaceInOrder(*now, prior);
    }
    co_await handle(failure);
}

QCoro::Task<void> AppSession::toggleDone(qint64 id)
{
    // The completion time is the server's to set.
    co_await d->mutateOptimistically(id, [](VikunjaTask& task) { task.done = !task.done; });
}

QCoro::Task<void> AppSession::toggleFavorite(qint64 id)
{
    co_await d->mutateOptimistically(id, [](VikunjaTask& task) { task.isFavorite = !task.isFavorite; });
}

QCoro::Task<void> AppSession::setPriority(qint64 id, TaskPriority priority)
{
    co_await d->mutateOptimistically(id, [priority](VikunjaTask& task) { task.priority = priority.rawValue(); });
}

QCoro::Task<void> AppSession::reschedule(qint64 id, RescheduleTarget target)
{
    const std::optional<Instant> date = target.date(now(), Calendar::system());
    co_await d->mutateOptimistically(id, [date](VikunjaTask& task) { task.dueDate = date; });
}

QCoro::Task<void> AppSession::deferTask(qint64 id, RescheduleTarget target)
{
    const std::optional<Instant> date = target.date(now(), Calendar::system());
    co_await d->mutateOptimistically(id, [date](VikunjaTask& task) { task.startDate = date; });
}

QCoro::Task<void> AppSession::moveTask(qint64 id, qint64 projectID)
{
    const std::optional<VikunjaTask> task = openTask(id);
    if (task && task->projectID == projectID)
        co_return;
    // The target first; the source project is tested by the change itself.
    if (!writableProjectIDs().contains(projectID)) {
        d->reportMessage(TaskChangeTexts::readOnlyTask());
        co_return;
    }
    co_await d->mutateOptimistically(id, [projectID](VikunjaTask& t) { t.projectID = projectID; });
}

// Saving an edited task

QCoro::Task<bool> AppSession::persistTask(VikunjaTask task, TaskFieldSet changed,
                                          std::optional<TaskRelationshipEdits> relationshipEdits)
{
    const qint64 id = task.id;
    const std::shared_ptr<TaskBackend> backend = client();
    if (isSavingTask() || d->m_mutatingTaskIDs.contains(id) || !backend)
        co_return false;
    if (isConnectingServer()) {
        d->reportMessage(TaskChangeTexts::movingWorkspace());
        co_return false;
    }
    if (!writableProjectIDs().contains(task.projectID)) {
        d->reportMessage(TaskChangeTexts::readOnlyTask());
        co_return false;
    }

    d->setIsSavingTask(true);
    const Private::TaskMutationMark mark(*this, {id});
    const QPointer<AppSession> self(this);
    const OnExit saved([self] {
        if (self)
            AppSession::Private::of(*self).setIsSavingTask(false);
    });
    // A message left by an earlier action must not stay under the editor.
    d->setErrorMessage(std::nullopt);

    std::optional<VikunjaTask> prior = openTask(id);
    if (!prior)
        prior = TaskLookup::find(completedTasks(), id);

    if (d->isQueueingOffline())
        co_return d->queueTaskSave(task, changed, relationshipEdits, prior);

    const auto sameBackend = [&] { return self && client() == backend; };
    std::exception_ptr failure;
    try {
        const OfflineSync::Sending sending(offlineSync(), OutboxOperation::updateTask(task, changed));
        std::optional<OfflineSync::Sending> sendingLabels;
        if (relationshipEdits)
            sendingLabels.emplace(offlineSync(), OutboxOperation::setLabels(id, relationshipEdits->labels));
        const VikunjaTask known = prior.value_or(task);
        VikunjaTask stored = co_await backend->updateTaskFrom(known, task, changed);
        if (!sameBackend())
            co_return false;
        if (!relationshipEdits) {
            applyServerTask(std::move(stored));
            co_return true;
        }
        // Only what differs from the task as it was is sent; an unchanged set keeps the editor's order.
        const QList<VikunjaLabel> priorLabels = prior ? prior->labels.list() : QList<VikunjaLabel>{};
        if (idsOf(relationshipEdits->labels) == idsOf(priorLabels))
            stored.labels = relationshipEdits->labels;
        else
            stored.labels = co_await backend->replaceTaskLabels(id, relationshipEdits->labels);
        if (!sameBackend())
            co_return false;
        const QList<VikunjaUser> priorAssignees = prior ? prior->assignees.list() : QList<VikunjaUser>{};
        if (idsOf(relationshipEdits->assignees) == idsOf(priorAssignees))
            stored.assignees = relationshipEdits->assignees;
        else
            stored.assignees = co_await backend->replaceTaskAssignees(id, relationshipEdits->assignees);
        if (!sameBackend())
            co_return false;
        applyServerTask(std::move(stored));
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }

    if (!sameBackend())
        co_return false;
    // A save whose update went through but whose labels did not is queued again as a whole.
    if (mode() == WorkspaceMode::server && d->m_offlineSync->store() && Private::isTransportFailure(failure))
        co_return d->queueTaskSave(task, changed, relationshipEdits, prior);
    if (!relationshipEdits) {
        co_await d->handle(failure);
        co_return false;
    }
    // The server may hold part of the save: show what it really stored.
    std::optional<VikunjaTask> fresh;
    try {
        fresh = co_await backend->readTask(id);
    } catch (...) {
        // The first failure is the one to report.
    }
    // A save that straddles a sign-out or a switch of account ends quietly, whatever the re-read gave.
    if (!sameBackend())
        co_return false;
    if (fresh)
        applyServerTask(std::move(*fresh));
    co_await d->handle(failure);
    co_return false;
}

bool AppSession::Private::queueTaskSave(const VikunjaTask& task, TaskFieldSet changed,
                                        const std::optional<TaskRelationshipEdits>& edits,
                                        const std::optional<VikunjaTask>& original)
{
    VikunjaTask shown = task;
    if (edits) {
        shown.labels = edits->labels;
        // Only the server can change assignees.
        shown.assignees = original ? original->assignees.list() : QList<VikunjaUser>{};
    }
    q->applyServerTask(std::move(shown));
    m_offlineSync->queue(OutboxOperation::updateTask(task, changed));
    if (!edits)
        return true;

    const QList<VikunjaLabel> priorLabels = original ? original->labels.list() : QList<VikunjaLabel>{};
    if (idsOf(edits->labels) != idsOf(priorLabels))
        m_offlineSync->queue(OutboxOperation::setLabels(task.id, edits->labels));
    const QList<VikunjaUser> priorAssignees = original ? original->assignees.list() : QList<VikunjaUser>{};
    if (idsOf(edits->assignees) != idsOf(priorAssignees)) {
        q->reportTitled(tr("Everything else was saved and will sync, but assignees can only be changed while Kovra "
                           "can reach the server."),
                        tr("Assignees Not Changed"));
    }
    return true;
}

QCoro::Task<QList<VikunjaUser>> AppSession::loadAssignableUsers(qint64 projectID, QString query)
{
    const std::shared_ptr<TaskBackend> backend = client();
    if (!backend)
        co_return QList<VikunjaUser>{};
    d->setAssignableUsersRequestSeq(d->assignableUsersRequestSeq() + 1);
    const qint64 sequence = d->assignableUsersRequestSeq();
    d->setAssignableUsersProjectID(projectID);
    d->setAssignableUsers({});
    d->setIsLoadingAssignableUsers(true);

    const QPointer<AppSession> self(this);
    std::exception_ptr failure;
    try {
        QList<VikunjaUser> users = co_await backend->listAssignableUsers(projectID, query);
        std::stable_sort(users.begin(), users.end(), [](const VikunjaUser& a, const VikunjaUser& b) {
            return LocalizedCompare::isBefore(displayName(a), displayName(b));
        });
        // The newest search owns the list and the loading flag.
        if (!self || client() != backend || d->assignableUsersRequestSeq() != sequence)
            co_return QList<VikunjaUser>{};
        d->setAssignableUsers(users);
        d->setIsLoadingAssignableUsers(false);
        co_return users;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || client() != backend || d->assignableUsersRequestSeq() != sequence)
        co_return QList<VikunjaUser>{};
    d->setIsLoadingAssignableUsers(false);
    co_await d->handle(failure);
    co_return QList<VikunjaUser>{};
}

// Deletion

void AppSession::requestTaskDeletion(qint64 id)
{
    if (const std::optional<VikunjaTask> task = openTask(id))
        requestTaskDeletion(*task);
}

void AppSession::requestTaskDeletion(const VikunjaTask& task)
{
    if (writableProjectIDs().contains(task.projectID))
        d->setPendingTaskDeletion(PendingTaskDeletion{task});
    else
        d->reportMessage(TaskChangeTexts::readOnlyTask());
}

void AppSession::requestTaskDeletionAfterDismissingPresentation(qint64 id)
{
    if (const std::optional<VikunjaTask> task = openTask(id))
        requestTaskDeletionAfterDismissingPresentation(*task);
}

void AppSession::requestTaskDeletionAfterDismissingPresentation(const VikunjaTask& task)
{
    d->setQueuedTaskDeletion(task);
    d->setPresentation(std::nullopt);
}

void AppSession::presentationDidDismiss()
{
    if (!d->queuedTaskDeletion() || presentation())
        return;
    const VikunjaTask queued = *d->queuedTaskDeletion();
    d->setQueuedTaskDeletion(std::nullopt);
    // The dialog shows the task as it is now.
    requestTaskDeletion(openTask(queued.id).value_or(queued));
}

QCoro::Task<void> AppSession::deleteTask(VikunjaTask task)
{
    const qint64 id = task.id;
    d->setPendingTaskDeletion(std::nullopt);
    if (d->failedOfflineCreateIDs().contains(id)) {
        // The server never had it: nothing to send.
        d->finalizeConfirmedDeletion(id);
        d->persistOfflineState();
        co_return;
    }
    const std::shared_ptr<TaskBackend> backend = client();
    if (d->m_mutatingTaskIDs.contains(id) || !backend)
        co_return;
    if (isConnectingServer()) {
        d->reportMessage(TaskChangeTexts::movingWorkspace());
        co_return;
    }
    if (!writableProjectIDs().contains(task.projectID)) {
        d->reportMessage(TaskChangeTexts::readOnlyTask());
        co_return;
    }

    const std::optional<VikunjaTask> removed = openTask(id);
    const std::optional<qint64> priorSelection = selectedTaskID();
    const std::optional<qint64> neighbour = d->neighboringVisibleTaskID(id);
    const Private::TaskMutationMark mark(*this, {id});
    d->bumpTaskState();
    const qint64 generation = d->listCommitGeneration();

    // Everything a deletion that will reach the server later removes at once.
    const auto forgetQueuedTask = [this, id] {
        d->m_searchCache.remove(id);
        d->forgetCompletedAndComments(id);
        d->publishTaskResolution(TaskResolution::Deleted{id});
    };

    if (removed) {
        if (selectedTaskID() == id)
            d->setSelectedTaskID(neighbour);
        if (const std::optional<qsizetype> index = indexOfTask(id))
            d->removeOpenTask(*index);
        d->m_searchCache.remove(id);
    }
    // What the deletion left selected, to tell a selection the user made since from ours.
    const std::optional<qint64> leftSelection = selectedTaskID();

    if (d->isQueueingOffline()) {
        d->m_offlineSync->queue(OutboxOperation::deleteTask(id), task.title);
        forgetQueuedTask();
        co_return;
    }

    const QPointer<AppSession> self(this);
    std::exception_ptr failure;
    try {
        const OfflineSync::Sending sending(offlineSync(), OutboxOperation::deleteTask(id), task.title);
        co_await backend->deleteTask(id);
        if (self && client() == backend)
            d->finalizeConfirmedDeletion(id);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }

    if (!self || client() != backend)
        co_return;
    if (d->m_offlineSync->queueIfUnreachable(OutboxOperation::deleteTask(id), failure, task.title)) {
        forgetQueuedTask();
        co_return;
    }
    // The server no longer has it: as good as deleted.
    if (SessionFailures::statusCode(failure) == 404) {
        d->finalizeConfirmedDeletion(id);
        co_return;
    }
    if (removed && d->listCommitGeneration() == generation && !indexOfTask(id)) {
        d->insertInOrder(*removed);
    }
    if (indexOfTask(id) && priorSelection == id && selectedTaskID() == leftSelection)
        d->setSelectedTaskID(id);
    co_await d->handle(failure);
}

// Task detail

namespace {

// Resumes, from the event loop, once no change of the task is in flight (at once when none is), or once the
// session is gone.
class ChangeSettled
{
public:
    ChangeSettled(AppSession& session, qint64 id)
        : m_session(&session)
        , m_id(id)
    {}
    // Moved only before it suspends; its connections point at itself once it has.
    ChangeSettled(ChangeSettled&&) = default;
    ChangeSettled& operator=(ChangeSettled&&) = delete;
    ~ChangeSettled() { disconnect(); }

    bool await_ready() const { return !inFlight(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_point.capture(handle);
        const auto check = [this] {
            if (inFlight())
                return;
            disconnect();
            m_point.resume();
        };
        m_changed = QObject::connect(m_session, &AppSession::mutatingTaskIDsChanged, check);
        m_gone = QObject::connect(m_session, &QObject::destroyed, check);
    }
    void await_resume() const {}

private:
    bool inFlight() const { return m_session && m_session->mutatingTaskIDs().contains(m_id); }
    void disconnect()
    {
        QObject::disconnect(m_changed);
        QObject::disconnect(m_gone);
    }

    QPointer<AppSession> m_session;
    qint64 m_id;
    AsyncHelpers::ResumePoint m_point;
    QMetaObject::Connection m_changed;
    QMetaObject::Connection m_gone;
};

} // namespace

QCoro::Task<void> AppSession::loadTaskDetail(qint64 id)
{
    const std::shared_ptr<TaskBackend> backend = client();
    // Ids below 1 are tasks created offline that the server has not seen yet.
    if (!backend || id < 1)
        co_return;
    d->setDetailRequestSeq(d->detailRequestSeq() + 1);
    const qint64 sequence = d->detailRequestSeq();

    const QPointer<AppSession> self(this);
    // Whether the reply still belongs to the newest request.
    const auto current = [&] { return self && client() == backend && d->detailRequestSeq() == sequence; };
    for (;;) {
        // The server may answer a read before a write sent earlier: a read never lands while a change of the task
        // is in flight. Its own reply decides, and the task is read once it has settled.
        co_await ChangeSettled(*this, id);
        if (!current())
            co_return;
        // Another change may have begun before this turn came.
        if (d->m_mutatingTaskIDs.contains(id))
            continue;
        const std::optional<VikunjaTask> listCopy = openTask(id);
        std::exception_ptr failure;
        try {
            VikunjaTask fresh = co_await backend->readTask(id);
            if (!current())
                co_return;
            if (d->m_mutatingTaskIDs.contains(id))
                continue;
            // Nor over anything newer written to the list meanwhile.
            if (openTask(id) != listCopy)
                co_return;
            // Nor over a change that waits in the outbox: it goes over the server's copy, as over a reloaded list.
            if (std::optional<VikunjaTask> laid = d->m_offlineSync->taskWithQueuedChanges(std::move(fresh)))
                d->mergeDetailTask(std::move(*laid));
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!current() || selectedTaskID() != id || openTask(id) != listCopy)
            co_return;
        // A task that is no longer open and that the server no longer has was deleted: nothing to report.
        if (!listCopy && SessionFailures::isMissingTask(failure))
            co_return;
        co_await d->handle(failure);
        co_return;
    }
}

void AppSession::Private::mergeDetailTask(VikunjaTask task)
{
    const qint64 id = task.id;
    if (!task.done) {
        const std::optional<qsizetype> index = q->indexOfTask(id);
        // A detail reply never adds a task to the open list.
        if (!index)
            return;
        replaceInOrder(*index, std::move(task));
        return;
    }

    modifyTasks([id](QList<VikunjaTask>& list) { list.removeIf(TaskLookup::hasID(id)); });
    if (attachmentsByTaskID().contains(id))
        modifyAttachmentsByTaskID([id](AttachmentsByTaskID& byTask) { byTask.remove(id); });
    m_searchCache.remove(id);
    if (selectedTaskID() == id && !TaskLookup::contains(completedTasks(), id) &&
        !TaskLookup::contains(savedFilterTasks(), id))
        setSelectedTaskID(std::nullopt);
}
