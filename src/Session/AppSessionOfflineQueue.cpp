// Queueing changes while the server cannot be reached (or while older changes still wait), tasks created offline,
// the chained saves of the offline files, and the removal of a task the server no longer has.

#include "Session/AppSession.h"

#include "Offline/OfflineStore.h"
#include "Offline/OutboxQueue.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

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
                            std::shared_ptr<OfflineStore> store, OutboxFile outbox,
                            std::optional<CachedWorkspace> cache)
{
    if (previous) {
        try {
            co_await previous->wait();
        } catch (...) {
            // The earlier save reported its own failure.
        }
    }
    // A session cleared in the meantime (signed out, expired, another account) writes nothing: its files may just
    // have been removed on purpose, and must not come back.
    if (!session || session->offlineStore() != store)
        co_return;
    try {
        if (cache)
            co_await store->saveOutboxAndCache(std::move(outbox), std::move(*cache));
        else
            co_await store->saveOutbox(std::move(outbox));
    } catch (...) {
        if (session)
            reportOfflineWriteFailure(*session);
    }
}

// Queues a save of the snapshot behind every save requested before it.
void requestOfflineSave(AppSession& session, OutboxFile outbox, std::optional<CachedWorkspace> cache)
{
    const QPointer<AppSession> self(&session);
    const BackgroundTaskHandle previous = session.offlinePersistTask();
    const std::shared_ptr<OfflineStore> store = session.offlineStore();
    session.setOfflinePersistTask(
        BackgroundTask::start([self, previous, store, outbox = std::move(outbox), cache = std::move(cache)](
                                  CancellationToken) { return saveAfter(self, previous, store, outbox, cache); }));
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
    std::stable_sort(list.begin(), list.end(), &AppSession::precedes);
    setTasks(std::move(list));
    bumpTaskState();

    queueOffline(OutboxOperation::createTask(id, std::move(title), std::move(description), dueDate, projectID));

    if (reveal) {
        showListHolding(task);
        setSelectedTaskID(id);
    }
    return task;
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
    if (std::any_of(completedTasks().cbegin(), completedTasks().cend(), hasID))
        modifyCompletedTasks([&](QList<VikunjaTask>& list) { list.removeIf(hasID); });
    if (commentsByTaskID().contains(id))
        modifyCommentsByTaskID([id](CommentsByTaskID& byTask) { byTask.remove(id); });
    m_commentsRequestSeq.remove(id);
    if (failedOfflineCreateIDs().contains(id))
        modifyFailedOfflineCreateIDs([id](IDSet& ids) { ids.remove(id); });
    if (outbox())
        outbox()->failedCreates.removeIf(hasID);
    publishTaskResolution(TaskResolution::Deleted{id});
}
