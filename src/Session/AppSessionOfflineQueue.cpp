// Queueing changes while the server cannot be reached (or while older changes still wait), tasks created offline,
// the chained saves of the offline files, and the removal of a task the server no longer has.

#include "Session/AppSession.h"

#include "Offline/OfflineStore.h"
#include "Offline/OutboxQueue.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

// A save of the offline files and the snapshot it will write.
struct PendingOfflineSave
{
    std::shared_ptr<OfflineStore> store;
    OutboxFile outbox;
    std::optional<CachedWorkspace> cache;
    bool started = false;
};

namespace {

OutboxFile& outboxOf(AppSession& session)
{
    if (!session.outbox())
        session.setOutbox(std::make_shared<OutboxFile>());
    return *session.outbox();
}

OutboxFile outboxCopy(const AppSession& session)
{
    return session.outbox() ? *session.outbox() : OutboxFile{};
}

void reportOfflineWriteFailure(AppSession& session)
{
    if (session.hasReportedOfflineWriteFailure())
        return;
    session.setHasReportedOfflineWriteFailure(true);
    session.setErrorMessage(QCoreApplication::translate(
        "AppSession", "Kovra couldn’t save your offline changes to this device. They are still on screen and will be "
                      "sent if the app stays open, but they won’t survive quitting."));
    session.setErrorTitle(QCoreApplication::translate("AppSession", "Changes Not Saved Locally"));
    session.setTaskLoadFailureIsShowing(false);
}

QCoro::Task<void> saveAfter(QPointer<AppSession> session, BackgroundTaskHandle previous,
                            std::shared_ptr<PendingOfflineSave> pending)
{
    if (previous) {
        try {
            co_await previous->wait();
        } catch (...) {
            // The earlier save reported its own failure.
        }
        // Each save would otherwise keep every earlier one, with its snapshot, for as long as the session lives.
        previous.reset();
    }
    // From here on the snapshot is this save's; a later request queues a save of its own.
    pending->started = true;
    OutboxFile outbox = std::move(pending->outbox);
    std::optional<CachedWorkspace> cache = std::move(pending->cache);
    pending->cache.reset();
    if (session && session->pendingOfflineSave() == pending)
        session->setPendingOfflineSave(nullptr);
    // Files a sign-out deletes must not come back. Any other save writes, also once its session was cleared (a
    // credential refused during a replay): the outbox on disk must not keep a creation already sent.
    const std::shared_ptr<OfflineStore> store = pending->store;
    if (!store || store->isDiscarding())
        co_return;
    try {
        if (cache)
            co_await store->saveOutboxAndCache(std::move(outbox), std::move(*cache));
        else
            co_await store->saveOutbox(std::move(outbox));
    } catch (...) {
        if (session && session->offlineStore() == store)
            reportOfflineWriteFailure(*session);
    }
}

// Queues a save of the snapshot behind every save requested before it. While that save still waits for its turn,
// later requests only update its snapshot: every save writes whole files, and a replay that saves after each entry
// would otherwise wait behind writes that the next one overwrites.
void requestOfflineSave(AppSession& session, OutboxFile outbox, std::optional<CachedWorkspace> cache)
{
    const std::shared_ptr<PendingOfflineSave> waiting = session.pendingOfflineSave();
    if (waiting && !waiting->started && waiting->store == session.offlineStore()) {
        waiting->outbox = std::move(outbox);
        // An outbox-only request leaves the cache of an earlier one to be written.
        if (cache)
            waiting->cache = std::move(cache);
        return;
    }
    auto pending = std::make_shared<PendingOfflineSave>();
    pending->store = session.offlineStore();
    pending->outbox = std::move(outbox);
    pending->cache = std::move(cache);
    session.setPendingOfflineSave(pending);
    const QPointer<AppSession> self(&session);
    BackgroundTaskHandle previous = session.offlinePersistTask();
    session.setOfflinePersistTask(
        BackgroundTask::start([self, previous = std::move(previous), pending](CancellationToken) mutable {
            // The work runs once and hands its snapshot on: a finished save keeps no copy of the task list, which
            // would make the next change of a task copy all the others.
            return saveAfter(self, std::move(previous), std::move(pending));
        }));
}

} // namespace

bool AppSession::isQueueingOffline() const
{
    return mode() == WorkspaceMode::server && offlineStore() && outbox() && !outbox()->entries.isEmpty();
}

void AppSession::queueOffline(OutboxOperation operation)
{
    if (!offlineStore())
        return;
    setIsOffline(true);
    enqueue(std::move(operation));
    setPendingSyncTaskIDs(queuedTaskIDs());
    persistOfflineState();
    scheduleOutboxRetry();
}

bool AppSession::queueWhileOffline(OutboxOperation operation, const std::exception_ptr& error)
{
    if (mode() != WorkspaceMode::server || !offlineStore() || !isTransportFailure(error))
        return false;
    queueOffline(std::move(operation));
    return true;
}

void AppSession::enqueue(OutboxOperation operation)
{
    OutboxQueue::enqueue(outboxOf(*this), std::move(operation), inFlightEntryID());
}

AppSession::IDSet AppSession::queuedTaskIDs() const
{
    return outbox() ? OutboxQueue::queuedTaskIDs(*outbox()) : IDSet{};
}

VikunjaTask AppSession::createTaskOffline(QString title, QString description, std::optional<Instant> dueDate,
                                          qint64 projectID, bool reveal)
{
    OutboxFile& queue = outboxOf(*this);
    const qint64 id = queue.nextLocalTaskID;
    queue.nextLocalTaskID -= 1;

    VikunjaTask task;
    task.id = id;
    task.title = title;
    task.description = TaskDescription::fromTypedText(description, descriptionFormat());
    task.dueDate = dueDate;
    task.projectID = projectID;
    task.created = now();
    task.updated = task.created;

    QList<VikunjaTask> list = tasks();
    list.append(task);
    sortInSessionOrder(list);
    setTasks(std::move(list));
    bumpTaskState();

    queueOffline(OutboxOperation::createTask(id, std::move(title), std::move(description), dueDate, projectID));

    if (reveal) {
        showListHolding(task);
        setSelectedTaskID(id);
    }
    return task;
}

QList<VikunjaTask> AppSession::withQueuedChanges(QList<VikunjaTask> list) const
{
    if (!outbox())
        return list;
    const OutboxFile& queue = *outbox();
    const auto indexOf = [&list](qint64 id) -> qsizetype {
        const auto found = std::find_if(list.cbegin(), list.cend(), [id](const VikunjaTask& t) { return t.id == id; });
        return found == list.cend() ? -1 : found - list.cbegin();
    };
    for (const OutboxEntry& entry : queue.entries) {
        const OutboxOperation& operation = entry.operation;
        if (const auto* creation = operation.as<OutboxOperation::CreateTask>()) {
            // A creation the server answered is in its list under its server id.
            if (queue.serverID(creation->localID) != creation->localID || indexOf(creation->localID) >= 0)
                continue;
            const auto shown = std::find_if(tasks().cbegin(), tasks().cend(),
                                            [&](const VikunjaTask& t) { return t.id == creation->localID; });
            if (shown != tasks().cend()) {
                list.append(*shown);
                continue;
            }
            VikunjaTask task;
            task.id = creation->localID;
            task.title = creation->title;
            task.description = TaskDescription::fromTypedText(creation->description, descriptionFormat());
            task.dueDate = creation->dueDate;
            task.projectID = creation->projectID;
            task.created = entry.sentAt.value_or(now());
            task.updated = task.created;
            list.append(task);
        } else if (const auto* update = operation.as<OutboxOperation::UpdateTask>()) {
            const qint64 id = queue.serverID(update->task.id);
            const qsizetype index = indexOf(id);
            if (update->task.done) {
                if (index >= 0)
                    list.removeAt(index);
            } else if (index >= 0) {
                list[index] = update->task.withID(id);
            } else {
                list.append(update->task.withID(id));
            }
        } else if (operation.as<OutboxOperation::DeleteTask>()) {
            const qsizetype index = indexOf(queue.serverID(operation.taskID()));
            if (index >= 0)
                list.removeAt(index);
        } else if (const auto* labels = operation.as<OutboxOperation::SetLabels>()) {
            const qsizetype index = indexOf(queue.serverID(labels->taskID));
            if (index >= 0)
                list[index].labels = labels->labels;
        }
    }
    return list;
}

void AppSession::persistOfflineState()
{
    if (!offlineStore() || phase() != SessionPhase::signedIn)
        return;
    CachedWorkspace cache;
    cache.projects = projects();
    cache.labels = labelCatalog();
    cache.tasks = tasks();
    cache.apiVersion = apiVersion();
    cache.descriptionFormat = descriptionFormat();
    cache.username = username();
    cache.cachedAt = now();
    requestOfflineSave(*this, outboxCopy(*this), std::move(cache));
}

void AppSession::persistOutboxOnly()
{
    if (!offlineStore())
        return;
    requestOfflineSave(*this, outboxCopy(*this), std::nullopt);
}

void AppSession::finalizeConfirmedDeletion(qint64 id)
{
    bumpTaskState();
    if (attachmentsByTaskID().contains(id))
        modifyAttachmentsByTaskID([id](AttachmentsByTaskID& byTask) { byTask.remove(id); });
    const auto hasID = [id](const VikunjaTask& task) { return task.id == id; };
    if (std::any_of(tasks().cbegin(), tasks().cend(), hasID)) {
        if (selectedTaskID() == id)
            setSelectedTaskID(neighboringVisibleTaskID(id));
        QList<VikunjaTask> list = tasks();
        list.removeIf(hasID);
        setTasks(std::move(list));
        m_searchCache.remove(id);
    }
    forgetCompletedAndComments(id);
    if (failedOfflineCreateIDs().contains(id))
        modifyFailedOfflineCreateIDs([id](IDSet& ids) { ids.remove(id); });
    if (outbox())
        outbox()->failedCreates.removeIf(hasID);
    publishTaskResolution(TaskResolution::Deleted{id});
}
