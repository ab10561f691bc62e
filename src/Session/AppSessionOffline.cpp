// The session's side of offline work: what it tells the offline sync and what it does with the sync's news, the
// reconnect triggers that start a replay, and the adoption of the cached workspace when the server cannot be
// reached at launch. The outbox, the replay and the saves are `OfflineSync`'s.

#include "Session/AppSession.h"

#include "Offline/OfflineStore.h"
#include "Session/ConnectivityMonitor.h"
#include "Session/OfflineSync.h"
#include "Session/SystemNetworkPathSource.h"

#include <algorithm>

namespace {

// Hops to the session's thread before touching it: the path source and the activation may call from any thread.
void reconnectOpportunity(const std::weak_ptr<AppSession::OfflineRecoveryBridge>& bridge,
                          const QPointer<QObject>& sessionThread)
{
    AsyncHelpers::postTo(sessionThread, [bridge] {
        const std::shared_ptr<AppSession::OfflineRecoveryBridge> live = bridge.lock();
        if (!live || !live->session)
            return;
        const QPointer<AppSession> session = live->session;
        BackgroundTask::start([session](CancellationToken) -> QCoro::Task<void> {
            if (session)
                co_await session->connectivityBecameAvailable();
        });
    });
}

} // namespace

// Offline work

bool AppSession::isQueueingOffline() const
{
    return m_offlineSync->isQueueing();
}

QCoro::Task<void> AppSession::drainOutbox()
{
    return m_offlineSync->sendNow();
}

void AppSession::persistOfflineState()
{
    m_offlineSync->save();
}

VikunjaTask AppSession::createTaskOffline(QString title, QString description, std::optional<Instant> dueDate,
                                          qint64 projectID, bool reveal)
{
    const VikunjaTask task = m_offlineSync->createTask(std::move(title), std::move(description), dueDate, projectID);
    if (reveal) {
        showListHolding(task);
        setSelectedTaskID(task.id);
    }
    return task;
}

void AppSession::finalizeConfirmedDeletion(qint64 id)
{
    bumpTaskState();
    if (attachmentsByTaskID().contains(id))
        modifyAttachmentsByTaskID([id](AttachmentsByTaskID& byTask) { byTask.remove(id); });
    if (indexOfTask(id)) {
        if (selectedTaskID() == id)
            setSelectedTaskID(neighboringVisibleTaskID(id));
        // In place, the derived state following: a replay confirms deletions one by one.
        if (const std::optional<qsizetype> index = indexOfTask(id))
            removeOpenTask(*index);
        m_searchCache.remove(id);
    }
    forgetCompletedAndComments(id);
    if (failedOfflineCreateIDs().contains(id))
        modifyFailedOfflineCreateIDs([id](IDSet& ids) { ids.remove(id); });
    m_offlineSync->forgetRefusedCreation(id);
    publishTaskResolution(TaskResolution::Deleted{id});
}

// The offline sync's host

bool AppSession::syncIsServerWorkspace() const
{
    return mode() == WorkspaceMode::server;
}

std::shared_ptr<TaskBackend> AppSession::syncBackend() const
{
    return client();
}

Instant AppSession::syncNow() const
{
    return now();
}

TaskDescriptionFormat AppSession::syncDescriptionFormat() const
{
    return descriptionFormat();
}

const QList<VikunjaTask>& AppSession::syncShownTasks() const
{
    return tasks();
}

bool AppSession::syncShowsLocalIDs() const
{
    return !hasLoadedTasks() || std::any_of(tasks().cbegin(), tasks().cend(), [&](const VikunjaTask& t) {
        return t.id < 0 && !failedOfflineCreateIDs().contains(t.id);
    });
}

bool AppSession::syncRetriesAutomatically() const
{
    return automaticReconnectionEnabled();
}

std::optional<CachedWorkspace> AppSession::syncCacheSnapshot() const
{
    if (phase() != SessionPhase::signedIn)
        return std::nullopt;
    CachedWorkspace cache;
    cache.projects = projects();
    cache.labels = labelCatalog();
    cache.tasks = tasks();
    cache.apiVersion = apiVersion();
    cache.descriptionFormat = descriptionFormat();
    cache.username = username();
    cache.cachedAt = now();
    return cache;
}

void AppSession::syncOfflineChanged(bool offline)
{
    setIsOffline(offline);
}

void AppSession::syncQueuedTasksChanged(IDSet ids)
{
    setPendingSyncTaskIDs(std::move(ids));
}

void AppSession::syncQueuedTaskLeft(qint64 id, std::optional<qint64> queuedAs)
{
    if (!m_pendingSyncTaskIDs.contains(id) && (!queuedAs || m_pendingSyncTaskIDs.contains(*queuedAs)))
        return;
    modifyPendingSyncTaskIDs([&](IDSet& ids) {
        ids.remove(id);
        if (queuedAs)
            ids.insert(*queuedAs);
    });
}

void AppSession::syncTaskCreatedOffline(const VikunjaTask& task)
{
    insertInOrder(task);
    bumpTaskState();
}

void AppSession::syncCreationConfirmed(qint64 localID, const VikunjaTask& created)
{
    // Read first: replacing the task runs the selection check, which would drop the local id.
    const bool wasSelected = selectedTaskID() == localID;
    if (const std::optional<qsizetype> index = indexOfTask(localID)) {
        changeTaskInPlace(*index, [&](VikunjaTask& shown) { shown = shown.withID(created.id); });
        // The id breaks ties in the order.
        placeInOrder(*index);
    }
    if (wasSelected)
        setSelectedTaskID(created.id);
    publishTaskResolution(TaskResolution::Rekeyed{localID, created});
}

void AppSession::syncCreationRefused(qint64 localID)
{
    modifyFailedOfflineCreateIDs([localID](IDSet& ids) { ids.insert(localID); });
}

void AppSession::syncServerTaskStored(const VikunjaTask& task)
{
    applyServerTask(task);
}

void AppSession::syncTaskGone(qint64 id)
{
    finalizeConfirmedDeletion(id);
}

void AppSession::syncTaskCompleted(const VikunjaTask& task)
{
    noteTaskCompleted(task);
}

void AppSession::syncReport(QString message, QString title)
{
    reportTitled(std::move(message), std::move(title));
}

QCoro::Task<void> AppSession::syncHandleFailure(std::exception_ptr error)
{
    return handle(std::move(error));
}

QCoro::Task<void> AppSession::syncReloadTasks()
{
    return loadTasks(true);
}

// Reconnection and retries

QCoro::Task<void> AppSession::connectivityBecameAvailable()
{
    if (mode() == WorkspaceMode::server)
        co_await drainOutbox();
}

void AppSession::startOfflineRecovery()
{
    stopOfflineRecovery();
    if (!automaticReconnectionEnabled())
        return;
    auto bridge = std::make_shared<OfflineRecoveryBridge>(OfflineRecoveryBridge{this});
    setOfflineRecoveryBridge(bridge);
    const std::weak_ptr<OfflineRecoveryBridge> weakBridge = bridge;
    const QPointer<QObject> sessionThread = AsyncHelpers::threadContext();

    std::shared_ptr<NetworkPathSource> source =
        networkPathSource() ? networkPathSource()() : std::make_shared<SystemNetworkPathSource>();
    if (source) {
        auto monitor = std::make_shared<ConnectivityMonitor>(
            std::move(source), [weakBridge, sessionThread] { reconnectOpportunity(weakBridge, sessionThread); });
        setConnectivityMonitor(monitor);
        monitor->start();
    }
    if (appActivation()) {
        setAppActiveObserver(
            QObject::connect(appActivation(), &AppActivationSource::applicationBecameActive, this,
                             [weakBridge, sessionThread] { reconnectOpportunity(weakBridge, sessionThread); }));
    }
}

void AppSession::stopOfflineRecovery()
{
    if (const std::shared_ptr<ConnectivityMonitor> monitor = connectivityMonitor()) {
        monitor->cancel();
        setConnectivityMonitor(nullptr);
    }
    if (appActiveObserver()) {
        QObject::disconnect(appActiveObserver());
        setAppActiveObserver({});
    }
    setOfflineRecoveryBridge(nullptr);
    m_offlineSync->stopRetrying();
}

void AppSession::enableAutomaticReconnection()
{
    setAutomaticReconnectionEnabled(true);
}

// Launch without the server

QCoro::Task<bool> AppSession::adoptCachedWorkspace(std::shared_ptr<TaskBackend> backend, qint64 attempt)
{
    const QPointer<AppSession> self(this);
    const std::shared_ptr<OfflineStore> store = m_offlineSync->store();
    if (!store)
        co_return false;
    std::optional<CachedWorkspace> cache;
    try {
        cache = co_await store->loadCache();
    } catch (...) {
        // A cache that cannot be read is no cache.
    }
    if (!self || !cache || attempt != latestAttempt())
        co_return false;
    if (client() && client() != backend)
        co_return false;
    if (phase() != SessionPhase::restoring)
        co_return false;

    setClient(std::move(backend));
    setApiVersion(cache->apiVersion);
    setDescriptionFormat(cache->descriptionFormat);
    applyProjectSnapshot(std::move(cache->projects));
    setLabelCatalog(std::move(cache->labels));
    QList<VikunjaTask> list = m_offlineSync->withQueuedChanges(std::move(cache->tasks));
    sortInSessionOrder(list);
    setTasks(std::move(list));
    setListCommitGeneration(listCommitGeneration() + 1);
    setHasLoadedTasks(true);
    setIsOffline(true);
    setPhase(SessionPhase::signedIn);

    startOfflineRecovery();
    m_offlineSync->scheduleRetry();
    co_return true;
}
