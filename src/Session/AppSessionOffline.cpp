// Sending the queued changes (one replay at a time, oldest first), the reconnect triggers and the retry loop that
// start it without the user, and the adoption of the cached workspace when the server cannot be reached at launch.

#include "Session/AppSession.h"

#include "Backend/APIError.h"
#include "Backend/SessionFailures.h"
#include "Offline/OfflineStore.h"
#include "Offline/OutboxFile.h"
#include "Session/ConnectivityMonitor.h"
#include "Session/SystemNetworkPathSource.h"

#include <QTimer>

#include <algorithm>

namespace {

constexpr std::chrono::seconds kFirstRetryWait{30};
constexpr std::chrono::seconds kLongestRetryWait{300};

// A 404 that the server marks as "this task does not exist": another device deleted it.
bool isMissingTask(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const APIError& failure) {
        return failure.statusCode() == 404 && failure.code() == 4002;
    } catch (...) {
    }
    return false;
}

// The id the server knows a queued change's task by; none for a creation.
std::optional<qint64> serverTaskID(const OutboxFile& outbox, const OutboxOperation& operation)
{
    if (operation.as<OutboxOperation::CreateTask>())
        return std::nullopt;
    return outbox.serverID(operation.taskID());
}

// Waits on the monotonic clock; a stopped token ends the wait early.
QCoro::Task<void> sleepFor(std::chrono::seconds duration, CancellationToken token)
{
    auto waiter = std::make_shared<AsyncDetail::Waiter>();
    const CancellationCallback stop = AsyncDetail::cancelWaiterOn(token, waiter);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [waiter] { waiter->resume(); });
    timer.start(duration);
    co_await AsyncDetail::SuspendInto{waiter.get()};
}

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

QCoro::Task<void> runRetryLoop(QPointer<AppSession> session, qint64 generation, CancellationToken token)
{
    const AppSession::RetrySleeper sleep = session->retrySleeper();
    std::chrono::seconds wait = kFirstRetryWait;
    const auto endLoop = [&] {
        if (session && session->outboxRetryGeneration() == generation)
            session->setOutboxRetryTask({});
    };
    const auto hasWork = [&] {
        return session->mode() == WorkspaceMode::server && session->outbox() && !session->outbox()->entries.isEmpty();
    };
    for (;;) {
        co_await sleep(wait, token);
        if (!session || token.isCancelled())
            co_return;
        if (!hasWork()) {
            endLoop();
            co_return;
        }
        co_await session->drainOutbox();
        if (!session)
            co_return;
        if (token.isCancelled() || !hasWork()) {
            endLoop();
            co_return;
        }
        wait = std::min(wait * 2, kLongestRetryWait);
    }
}

} // namespace

// Replay

QCoro::Task<void> AppSession::drainOutbox()
{
    const QPointer<AppSession> self(this);
    if (const BackgroundTaskHandle running = activeDrain()) {
        try {
            co_await running->wait();
        } catch (...) {
            // The replay reports its own failures.
        }
        co_return;
    }
    if (mode() != WorkspaceMode::server || !client() || !offlineStore() || !outbox() || outbox()->entries.isEmpty())
        co_return;

    setDrainGeneration(drainGeneration() + 1);
    const qint64 generation = drainGeneration();
    const std::shared_ptr<TaskBackend> backend = client();
    const BackgroundTaskHandle drain = BackgroundTask::start([self, backend](CancellationToken) -> QCoro::Task<void> {
        if (self)
            co_await self->runDrain(backend);
    });
    // A replay that finished without waiting, or whose session was reset before its first pause, is not left
    // behind as the running one.
    if (!drain->isFinished() && drainGeneration() == generation)
        setActiveDrain(drain);
    try {
        co_await drain->wait();
    } catch (...) {
    }
    if (!self)
        co_return;
    scheduleOutboxRetry();
    if (drainGeneration() == generation && activeDrain() == drain)
        setActiveDrain({});
}

QCoro::Task<void> AppSession::runDrain(std::shared_ptr<TaskBackend> backend)
{
    const QPointer<AppSession> self(this);
    QStringList failureLines;
    QList<VikunjaTask> toRecheck;
    const auto sameBackend = [&] { return self && client() && client() == backend; };
    const auto close = [&] {
        if (!self || failureLines.isEmpty())
            return;
        setErrorMessage(failureLines.join(QLatin1Char('\n')));
        setErrorTitle(tr("Some Offline Changes Couldn’t Be Sent"));
        setTaskLoadFailureIsShowing(false);
    };
    const auto stop = [&] {
        setInFlightEntryID(std::nullopt);
        close();
    };

    while (outbox() && !outbox()->entries.isEmpty()) {
        OutboxEntry entry = outbox()->entries.first();
        // A creation that went out before without an answer may have been made: it is looked for first.
        const std::optional<Instant> sentBefore = entry.sentAt;
        if (entry.operation.as<OutboxOperation::CreateTask>() && !entry.sentAt) {
            // Noted (and saved) before it goes: a creation that the server applied but whose answer never came is
            // looked for before it is sent again.
            entry.sentAt = now();
            outbox()->entries.first().sentAt = entry.sentAt;
            persistOutboxOnly();
        }
        setInFlightEntryID(entry.id);
        std::exception_ptr error;
        try {
            co_await send(entry.operation, backend, sentBefore);
        } catch (...) {
            error = std::current_exception();
        }
        if (!self)
            co_return;
        if (!sameBackend() || (error && SessionFailures::isCancellation(error))) {
            stop();
            co_return;
        }
        if (error) {
            if (isTransportFailure(error)) {
                setIsOffline(true);
                persistOfflineState();
                stop();
                co_return;
            }
            if (SessionFailures::statusCode(error) == 401) {
                persistOfflineState();
                co_await handle(error);
                if (!self)
                    co_return;
                stop();
                co_return;
            }
            const OutboxOperation& operation = entry.operation;
            const auto line = [&] {
                const std::optional<QString> title = taskTitle(operation);
                const QString text = failureText(error);
                return title ? *title + QStringLiteral(": ") + text : text;
            };
            if (const auto* creation = operation.as<OutboxOperation::CreateTask>()) {
                const qint64 localID = creation->localID;
                failureLines.append(line());
                modifyFailedOfflineCreateIDs([localID](IDSet& ids) { ids.insert(localID); });
                const auto shown = std::find_if(tasks().cbegin(), tasks().cend(),
                                                [localID](const VikunjaTask& t) { return t.id == localID; });
                if (shown != tasks().cend()) {
                    outbox()->failedCreates.removeIf([localID](const VikunjaTask& t) { return t.id == localID; });
                    outbox()->failedCreates.append(*shown);
                }
            } else if (isMissingTask(error)) {
                const std::optional<qint64> id = serverTaskID(*outbox(), operation);
                if (id && *id > 0)
                    finalizeConfirmedDeletion(*id);
            } else {
                failureLines.append(line());
                const auto* update = operation.as<OutboxOperation::UpdateTask>();
                if (update && !update->task.done)
                    toRecheck.append(update->task);
            }
        }
        // Sent or dropped: it leaves the queue and the saved outbox.
        if (outbox())
            outbox()->entries.removeIf([&](const OutboxEntry& e) { return e.id == entry.id; });
        setPendingSyncTaskIDs(queuedTaskIDs());
        persistOutboxOnly();
        setInFlightEntryID(std::nullopt);
    }

    setPendingSyncTaskIDs({});
    setIsOffline(false);
    co_await loadTasks(true);
    if (!self)
        co_return;
    const bool localIDStillShown = std::any_of(tasks().cbegin(), tasks().cend(), [&](const VikunjaTask& t) {
        return t.id < 0 && !failedOfflineCreateIDs().contains(t.id);
    });
    if (hasLoadedTasks() && !localIDStillShown && outbox())
        outbox()->idMap.clear();
    for (const VikunjaTask& task : std::as_const(toRecheck)) {
        if (!sameBackend())
            break;
        const qint64 id = task.id;
        if (std::none_of(tasks().cbegin(), tasks().cend(), [id](const VikunjaTask& t) { return t.id == id; }))
            continue;
        std::optional<VikunjaTask> read;
        try {
            read = co_await backend->readTask(id);
        } catch (...) {
            // A failed check changes nothing; the next one follows.
        }
        if (!self)
            co_return;
        if (!sameBackend())
            break;
        if (read && read->done)
            noteTaskCompleted(*read);
    }
    persistOfflineState();
    close();
}

QCoro::Task<void> AppSession::send(OutboxOperation operation, std::shared_ptr<TaskBackend> backend,
                                   std::optional<Instant> sentAt)
{
    const QPointer<AppSession> self(this);
    const auto sameBackend = [&] { return self && client() && client() == backend; };
    const auto resolve = [&](qint64 id) { return outbox() ? outbox()->serverID(id) : id; };

    if (const auto* creation = operation.as<OutboxOperation::CreateTask>()) {
        std::optional<VikunjaTask> made;
        if (sentAt) {
            QList<qint64> adopted;
            if (outbox())
                adopted = outbox()->idMap.values();
            made = co_await findCreatedTask(backend, operation, *sentAt, std::move(adopted));
            if (!sameBackend())
                co_return;
        }
        // Not a conditional around the await: g++ 12 mishandles the temporaries of one.
        VikunjaTask created;
        if (made) {
            created = std::move(*made);
        } else {
            created = co_await backend->createTask(creation->title, creation->description, creation->dueDate,
                                                   creation->projectID);
            if (!sameBackend())
                co_return;
        }
        const qint64 localID = creation->localID;
        // Read first: replacing the task runs the selection check, which would drop the local id.
        const bool wasSelected = selectedTaskID() == localID;
        if (!outbox())
            setOutbox(std::make_shared<OutboxFile>());
        outbox()->idMap.insert(QString::number(localID), created.id);
        const auto shown =
            std::find_if(tasks().cbegin(), tasks().cend(), [localID](const VikunjaTask& t) { return t.id == localID; });
        if (shown != tasks().cend()) {
            const qsizetype index = shown - tasks().cbegin();
            modifyTasks([&](QList<VikunjaTask>& list) { list[index] = list[index].withID(created.id); });
        }
        if (wasSelected)
            setSelectedTaskID(created.id);
        publishTaskResolution(TaskResolution::Rekeyed{localID, created});
    } else if (const auto* update = operation.as<OutboxOperation::UpdateTask>()) {
        const qint64 id = resolve(update->task.id);
        if (id <= 0)
            co_return;
        const VikunjaTask stored = co_await backend->updateTask(update->task.withID(id), update->descriptionChanged);
        if (sameBackend() && stored.done)
            applyServerTask(stored);
    } else if (const auto* deletion = operation.as<OutboxOperation::DeleteTask>()) {
        const qint64 id = resolve(deletion->id);
        if (id <= 0)
            co_return;
        co_await backend->deleteTask(id);
        if (sameBackend())
            finalizeConfirmedDeletion(id);
    } else if (const auto* labels = operation.as<OutboxOperation::SetLabels>()) {
        const qint64 id = resolve(labels->taskID);
        if (id <= 0)
            co_return;
        co_await backend->replaceTaskLabels(id, labels->labels);
    }
}

QCoro::Task<std::optional<VikunjaTask>> AppSession::findCreatedTask(std::shared_ptr<TaskBackend> backend,
                                                                    OutboxOperation operation, Instant sentAt,
                                                                    QList<qint64> adopted)
{
    const OutboxOperation::CreateTask creation = *operation.as<OutboxOperation::CreateTask>();
    const QList<VikunjaTask> listed = co_await backend->listTasks(creation.projectID);
    std::optional<VikunjaTask> found;
    for (const VikunjaTask& task : listed) {
        if (task.projectID != creation.projectID || task.title != creation.title || !task.created ||
            *task.created < sentAt || adopted.contains(task.id))
            continue;
        // The earliest one: a later twin is a task the user made themselves.
        if (!found || task.id < found->id)
            found = task;
    }
    co_return found;
}

std::optional<QString> AppSession::taskTitle(const OutboxOperation& operation) const
{
    if (const auto* creation = operation.as<OutboxOperation::CreateTask>())
        return creation->title;
    if (const auto* update = operation.as<OutboxOperation::UpdateTask>())
        return update->task.title;
    const qint64 id = outbox() ? outbox()->serverID(operation.taskID()) : operation.taskID();
    for (const VikunjaTask& task : tasks()) {
        if (task.id == id)
            return task.title;
    }
    return std::nullopt;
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
    if (const BackgroundTaskHandle retry = outboxRetryTask()) {
        retry->cancel();
        setOutboxRetryTask({});
    }
}

void AppSession::scheduleOutboxRetry()
{
    if (!automaticReconnectionEnabled() || mode() != WorkspaceMode::server || !outbox() ||
        outbox()->entries.isEmpty() || outboxRetryTask())
        return;
    setOutboxRetryGeneration(outboxRetryGeneration() + 1);
    const qint64 generation = outboxRetryGeneration();
    const QPointer<AppSession> self(this);
    const BackgroundTaskHandle loop = BackgroundTask::start(
        [self, generation](CancellationToken token) { return runRetryLoop(self, generation, std::move(token)); });
    if (!loop->isFinished())
        setOutboxRetryTask(loop);
}

AppSession::RetrySleeper AppSession::retrySleeper() const
{
    return m_retrySleeper ? m_retrySleeper : RetrySleeper(&sleepFor);
}

// Launch without the server

QCoro::Task<bool> AppSession::adoptCachedWorkspace(std::shared_ptr<TaskBackend> backend, qint64 attempt)
{
    const QPointer<AppSession> self(this);
    const std::shared_ptr<OfflineStore> store = offlineStore();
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
    QList<VikunjaTask> list = withQueuedChanges(std::move(cache->tasks));
    sortInSessionOrder(list);
    setTasks(std::move(list));
    setListCommitGeneration(listCommitGeneration() + 1);
    setHasLoadedTasks(true);
    setIsOffline(true);
    setPhase(SessionPhase::signedIn);

    startOfflineRecovery();
    scheduleOutboxRetry();
    co_return true;
}
