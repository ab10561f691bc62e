// The session's side of offline work: what it tells the offline sync and what it does with the sync's news, the
// reconnect triggers that start a replay, and the adoption of the cached workspace when the server cannot be
// reached at launch. The outbox, the replay and the saves are `OfflineSync`'s.

#include "Session/AppSessionPrivate.h"

#include "Offline/OfflineStore.h"
#include "Session/ConnectivityMonitor.h"
#include "Session/OfflineSync.h"
#include "Session/SystemNetworkPathSource.h"

#include <algorithm>

namespace {

// Hops to the session's thread before touching it: the path source and the activation may call from any thread.
void reconnectOpportunity(const std::weak_ptr<AppSession::Private::OfflineRecoveryBridge>& bridge,
                          const QPointer<QObject>& sessionThread)
{
    // The weak bridge is locked only once the call has reached the session's thread. A trigger
    // posted before stopOfflineRecovery but run after it finds the bridge gone and does nothing.
    AsyncHelpers::postTo(sessionThread, [bridge] {
        const std::shared_ptr<AppSession::Private::OfflineRecoveryBridge> live = bridge.lock();
        if (!live || !live->session)
            return;
        // The task captures its own guarded pointer instead of the bridge, and checks it again
        // when it runs, since the session may be gone by then.
        const QPointer<AppSession> session = live->session;
        BackgroundTask::start([session](CancellationToken) -> QCoro::Task<void> {
            if (session)
                co_await AppSession::Private::of(*session).connectivityBecameAvailable();
        });
    });
}

} // namespace

// Offline work

bool AppSession::Private::isQueueingOffline() const
{
    return m_offlineSync->isQueueing();
}

// Hands on the task of sendNow without awaiting it, so nothing here runs after the replay. Callers
// such as fetchTasks check for themselves that the session and its client are still the same.
QCoro::Task<void> AppSession::drainOutbox()
{
    return d->m_offlineSync->sendNow();
}

void AppSession::Private::persistOfflineState()
{
    m_offlineSync->save();
}

// The returned task carries a local id. Once the server confirms the creation,
// syncCreationConfirmed swaps that id for the server's, so a caller must not keep it as a lasting
// key.
VikunjaTask AppSession::createTaskOffline(QString title, QString description, std::optional<Instant> dueDate,
                                          qint64 projectID, bool reveal)
{
    const VikunjaTask task = d->m_offlineSync->createTask(std::move(title), std::move(description), dueDate, projectID);
    if (reveal) {
        d->showListHolding(task);
        d->setSelectedTaskID(task.id);
    }
    return task;
}

void AppSession::Private::finalizeConfirmedDeletion(qint64 id)
{
    // A new task state makes a list fetch already under way stale: fetchTasks drops its reply,
    // which could still hold the deleted task.
    bumpTaskState();
    if (attachmentsByTaskID().contains(id))
        modifyAttachmentsByTaskID([id](AttachmentsByTaskID& byTask) { byTask.remove(id); });
    if (q->indexOfTask(id)) {
        // The neighbour is looked for while the task still has its place in the list. The index is
        // then looked up afresh for the removal instead of being carried across the selection
        // change.
        if (selectedTaskID() == id)
            setSelectedTaskID(neighboringVisibleTaskID(id));
        // In place, the derived state following: a replay confirms deletions one by one.
        if (const std::optional<qsizetype> index = q->indexOfTask(id))
            removeOpenTask(*index);
        m_searchCache.remove(id);
    }
    // Runs also when the task is not among the open ones, since a completed task can be deleted
    // too.
    forgetCompletedAndComments(id);
    if (failedOfflineCreateIDs().contains(id))
        modifyFailedOfflineCreateIDs([id](IDSet& ids) { ids.remove(id); });
    m_offlineSync->forgetRefusedCreation(id);
    // Published last, so that whoever reacts to it finds the task already gone from the session.
    publishTaskResolution(TaskResolution::Deleted{id});
}

// The offline sync's host

bool AppSession::Private::syncIsServerWorkspace() const
{
    return mode() == WorkspaceMode::server;
}

std::shared_ptr<TaskBackend> AppSession::Private::syncBackend() const
{
    return client();
}

Instant AppSession::Private::syncNow() const
{
    return q->now();
}

TaskDescriptionFormat AppSession::Private::syncDescriptionFormat() const
{
    return descriptionFormat();
}

const QList<VikunjaTask>& AppSession::Private::syncShownTasks() const
{
    return tasks();
}

// Negative ids are local ones. Refused creations don't count, as they stay on screen under theirs:
// with 12, -1 and a refused -2 shown the answer is true because of -1, with just 12 and -2 it is
// false. Before the first list has loaded the answer is true as well.
bool AppSession::Private::syncShowsLocalIDs() const
{
    return !hasLoadedTasks() || std::any_of(tasks().cbegin(), tasks().cend(), [&](const VikunjaTask& t) {
        return t.id < 0 && !failedOfflineCreateIDs().contains(t.id);
    });
}

bool AppSession::Private::syncRetriesAutomatically() const
{
    return automaticReconnectionEnabled();
}

std::optional<CachedWorkspace> AppSession::Private::syncCacheSnapshot() const
{
    // While a session is being restored or is signed out its fields may be empty or half filled,
    // so there is no snapshot to give.
    if (phase() != SessionPhase::signedIn)
        return std::nullopt;
    CachedWorkspace cache;
    cache.projects = projects();
    cache.labels = labelCatalog();
    cache.tasks = tasks();
    cache.apiVersion = apiVersion();
    cache.descriptionFormat = descriptionFormat();
    cache.username = username();
    cache.cachedAt = q->now();
    return cache;
}

void AppSession::Private::syncOfflineChanged(bool offline)
{
    setIsOffline(offline);
}

void AppSession::Private::syncQueuedTasksChanged(IDSet ids)
{
    setPendingSyncTaskIDs(std::move(ids));
}

// With a set of {-3, 8}, id -3 and queuedAs 57 the result is {8, 57}; without queuedAs it is {8}.
void AppSession::Private::syncQueuedTaskLeft(qint64 id, std::optional<qint64> queuedAs)
{
    // Nothing to change: the id is already out, and its replacement, if there is one, is already
    // in.
    if (!m_pendingSyncTaskIDs.contains(id) && (!queuedAs || m_pendingSyncTaskIDs.contains(*queuedAs)))
        return;
    modifyPendingSyncTaskIDs([&](IDSet& ids) {
        ids.remove(id);
        if (queuedAs)
            ids.insert(*queuedAs);
    });
}

void AppSession::Private::syncTaskCreatedOffline(const VikunjaTask& task)
{
    insertInOrder(task);
    bumpTaskState();
}

void AppSession::Private::syncCreationConfirmed(qint64 localID, const VikunjaTask& created)
{
    // Read first: replacing the task runs the selection check, which would drop the local id.
    const bool wasSelected = selectedTaskID() == localID;
    // Just the id is taken from the server's task. The other shown fields stay, as they may hold
    // later edits that still wait in the outbox.
    if (const std::optional<qsizetype> index = q->indexOfTask(localID)) {
        changeTaskInPlace(*index, [&](VikunjaTask& shown) { shown = shown.withID(created.id); });
        // The id breaks ties in the order.
        placeInOrder(*index);
    }
    if (wasSelected)
        setSelectedTaskID(created.id);
    publishTaskResolution(TaskResolution::Rekeyed{localID, created});
}

void AppSession::Private::syncCreationRefused(qint64 localID)
{
    // Ids in this set make fetchTasks carry their tasks over each reload, and syncShowsLocalIDs
    // pass over them.
    modifyFailedOfflineCreateIDs([localID](IDSet& ids) { ids.insert(localID); });
}

void AppSession::Private::syncServerTaskStored(const VikunjaTask& task)
{
    q->applyServerTask(task);
}

void AppSession::Private::syncTaskGone(qint64 id)
{
    finalizeConfirmedDeletion(id);
}

void AppSession::Private::syncTaskCompleted(const VikunjaTask& task)
{
    noteTaskCompleted(task);
}

void AppSession::Private::syncReport(QString message, QString title)
{
    q->reportTitled(std::move(message), std::move(title));
}

// Since handle can end the session on a 401, the sync can't count on the same client or state
// after this await.
QCoro::Task<void> AppSession::Private::syncHandleFailure(std::exception_ptr error)
{
    return handle(std::move(error));
}

QCoro::Task<void> AppSession::Private::syncReloadTasks()
{
    // Forced, because an unforced load returns at once when a list has already been loaded.
    return q->loadTasks(true);
}

// Reconnection and retries

QCoro::Task<void> AppSession::Private::connectivityBecameAvailable()
{
    if (mode() == WorkspaceMode::server)
        co_await q->drainOutbox();
}

void AppSession::Private::startOfflineRecovery()
{
    // Stopping first keeps a second start from leaving two monitors or two activation connections
    // behind. It also happens when reconnection is turned off.
    stopOfflineRecovery();
    if (!automaticReconnectionEnabled())
        return;
    auto bridge = std::make_shared<OfflineRecoveryBridge>(OfflineRecoveryBridge{q});
    setOfflineRecoveryBridge(bridge);
    const std::weak_ptr<OfflineRecoveryBridge> weakBridge = bridge;
    // Taken here, on the session's thread, because the triggers themselves may fire on another
    // one.
    const QPointer<QObject> sessionThread = AsyncHelpers::threadContext();

    std::shared_ptr<NetworkPathSource> source =
        networkPathSource() ? networkPathSource()() : std::make_shared<SystemNetworkPathSource>();
    // A factory may return no source; then the app's activation is the one trigger left.
    if (source) {
        auto monitor = std::make_shared<ConnectivityMonitor>(
            std::move(source), [weakBridge, sessionThread] { reconnectOpportunity(weakBridge, sessionThread); });
        setConnectivityMonitor(monitor);
        monitor->start();
    }
    if (appActivation()) {
        setAppActiveObserver(
            QObject::connect(appActivation(), &AppActivationSource::applicationBecameActive, q,
                             [weakBridge, sessionThread] { reconnectOpportunity(weakBridge, sessionThread); }));
    }
}

void AppSession::Private::stopOfflineRecovery()
{
    if (const std::shared_ptr<ConnectivityMonitor> monitor = connectivityMonitor()) {
        monitor->cancel();
        setConnectivityMonitor(nullptr);
    }
    if (appActiveObserver()) {
        QObject::disconnect(appActiveObserver());
        setAppActiveObserver({});
    }
    // Dropping the bridge also disarms triggers that have been posted but have not run yet.
    setOfflineRecoveryBridge(nullptr);
    m_offlineSync->stopRetrying();
}

void AppSession::enableAutomaticReconnection()
{
    // startOfflineRecovery reads this flag when it is called and arms no trigger while it is off,
    // so it has to be set before that call.
    d->setAutomaticReconnectionEnabled(true);
}

// Launch without the server

QCoro::Task<bool> AppSession::Private::adoptCachedWorkspace(std::shared_ptr<TaskBackend> backend, qint64 attempt)
{
    const QPointer<AppSession> self(q);
    const std::shared_ptr<OfflineStore> store = m_offlineSync->store();
    if (!store)
        co_return false;
    std::optional<CachedWorkspace> cache;
    try {
        cache = co_await store->loadCache();
    } catch (...) {
        // A cache that cannot be read is no cache.
    }
    // Reading the cache took an await, so a newer attempt, another client or another phase may
    // have come up meanwhile. Each of these checks returns false before anything in the session is
    // changed.
    if (!self || !cache || attempt != latestAttempt())
        co_return false;
    if (client() && client() != backend)
        co_return false;
    if (phase() != SessionPhase::restoring)
        co_return false;

    // No await follows, so the checks above still hold while the session is filled. The phase
    // changes last, and until then syncCacheSnapshot gives no snapshot of the half-filled state.
    setClient(std::move(backend));
    setApiVersion(cache->apiVersion);
    setDescriptionFormat(cache->descriptionFormat);
    q->applyProjectSnapshot(std::move(cache->projects));
    setLabelCatalog(std::move(cache->labels));
    // The cached list may be older than the outbox, so queued changes are laid over it as in
    // fetchTasks. They can add tasks, hence the sort afterwards.
    QList<VikunjaTask> list = m_offlineSync->withQueuedChanges(std::move(cache->tasks));
    q->sortInSessionOrder(list);
    setTasks(std::move(list));
    setListCommitGeneration(listCommitGeneration() + 1);
    // From now on an unforced loadTasks keeps the cached list; a forced one replaces it.
    setHasLoadedTasks(true);
    setIsOffline(true);
    setPhase(SessionPhase::signedIn);

    startOfflineRecovery();
    // Must come after startOfflineRecovery, which begins by stopping the retries.
    m_offlineSync->scheduleRetry();
    // Refusals an earlier run could not show are told now, not when the server answers again.
    m_offlineSync->reportUnreportedFailures();
    co_return true;
}
