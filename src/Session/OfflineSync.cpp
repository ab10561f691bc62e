// Queueing changes while the server cannot be reached (or while older changes still wait), tasks created offline,
// what waits laid over a fetched list, the chained saves of the offline files and the bounded settling at quit.

#include "Session/OfflineSync.h"
#include "Session/TaskLookup.h"

#include "Backend/SessionFailures.h"
#include "Offline/OfflineStore.h"
#include "Offline/OutboxQueue.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDeadlineTimer>

#include <algorithm>

using namespace std::chrono_literals;

// A save of the offline files and what it will write. The outbox is read when the save starts, not copied at each
// request: a replay asks for a save after every entry it sends, and a copy held by a waiting save would make the
// removal of the next entry copy all the others. A session that lets go of its outbox leaves it to the save as it
// last was.
struct PendingOfflineSave
{
    std::shared_ptr<OfflineStore> store;
    std::shared_ptr<const OutboxFile> outbox;
    std::optional<CachedWorkspace> cache;
    bool started = false;
};

OfflineSync::OfflineSync(Host& host)
    : m_host(host)
{}

OfflineSync::~OfflineSync()
{
    // A retry loop asleep for minutes would otherwise outlive the session with its timer.
    if (m_retryTask)
        m_retryTask->cancel();
}

void OfflineSync::reset()
{
    // A running replay is not cancelled: the generation and the changed backend tell it that its session is gone.
    // The creations it marked ahead lose their marks on disk first: their turn will not come in this session.
    if (clearMarksAhead())
        saveOutbox();
    m_markedAhead.clear();
    m_marksAheadStopped = false;
    m_drainGeneration += 1;
    m_activeDrain = {};
    m_outbox.reset();
    m_store.reset();
    m_reportedWriteFailure = false;
}

// Queueing

OutboxFile& OfflineSync::ensureOutbox()
{
    if (!m_outbox)
        m_outbox = std::make_shared<OutboxFile>();
    return *m_outbox;
}

bool OfflineSync::isQueueing() const
{
    return m_host.syncIsServerWorkspace() && m_store && m_outbox && !m_outbox->entries.isEmpty();
}

void OfflineSync::queue(OutboxOperation operation, std::optional<QString> title)
{
    if (!m_store)
        return;
    m_host.syncOfflineChanged(true);
    enqueue(std::move(operation), std::move(title));
    m_host.syncQueuedTasksChanged(queuedTaskIDs());
    save();
    scheduleRetry();
}

bool OfflineSync::queueIfUnreachable(OutboxOperation operation, const std::exception_ptr& error,
                                     std::optional<QString> title)
{
    if (!m_host.syncIsServerWorkspace() || !m_store || !SessionFailures::isTransportFailure(error))
        return false;
    queue(std::move(operation), std::move(title));
    return true;
}

void OfflineSync::enqueue(OutboxOperation operation, std::optional<QString> title)
{
    OutboxFile& outbox = ensureOutbox();
    // A creation and an update carry their task's title themselves; the task of any other change may be off the
    // list (completed or deleted) by the time the server refuses it.
    const bool named = operation.as<OutboxOperation::CreateTask>() || operation.as<OutboxOperation::UpdateTask>();
    if (!named && !title) {
        const qint64 id = outbox.serverID(operation.taskID());
        for (const VikunjaTask& task : m_host.syncShownTasks()) {
            if (task.id == id) {
                title = task.title;
                break;
            }
        }
    }
    bool appended = false;
    OutboxQueue::enqueue(outbox, std::move(operation), m_inFlightEntryID, [&appended] {
        appended = true;
        return QUuid::createUuid();
    });
    if (appended && !named)
        outbox.entries.last().taskTitle = std::move(title);
}

VikunjaTask OfflineSync::createTask(QString title, QString description, std::optional<Instant> dueDate,
                                    qint64 projectID)
{
    OutboxFile& queued = ensureOutbox();
    const qint64 id = queued.nextLocalTaskID;
    queued.nextLocalTaskID -= 1;

    VikunjaTask task;
    task.id = id;
    task.title = title;
    task.description = TaskDescription::fromTypedText(description, m_host.syncDescriptionFormat());
    task.dueDate = dueDate;
    task.projectID = projectID;
    task.created = m_host.syncNow();
    task.updated = task.created;

    // Shown before it is queued: the cache saved with it holds it.
    m_host.syncTaskCreatedOffline(task);
    queue(OutboxOperation::createTask(id, std::move(title), std::move(description), dueDate, projectID));
    return task;
}

OfflineSync::Sending::Sending(OfflineSync& sync, OutboxOperation operation, std::optional<QString> title)
    : m_sync(&sync)
    , m_key(++sync.m_nextKey)
{
    QList<qint64> listed;
    if (const auto* creation = operation.as<OutboxOperation::CreateTask>())
        listed = sync.listedTwins(*creation);
    sync.m_inFlight.append(
        InFlight{m_key, std::move(operation), sync.m_host.syncNow(), std::move(title), std::move(listed)});
}

OfflineSync::Sending::~Sending()
{
    if (!m_sync)
        return;
    m_sync->m_inFlight.removeIf([this](const InFlight& change) { return change.key == m_key; });
}

void OfflineSync::queueChangesInFlight()
{
    if (m_inFlight.isEmpty() || !m_host.syncIsServerWorkspace() || !m_store)
        return;
    OutboxFile& outbox = ensureOutbox();
    for (InFlight& change : m_inFlight) {
        if (const auto* creation = change.operation.as<OutboxOperation::CreateTask>()) {
            const qint64 localID = outbox.nextLocalTaskID;
            outbox.nextLocalTaskID -= 1;
            OutboxQueue::enqueue(outbox,
                                 OutboxOperation::createTask(localID, creation->title, creation->description,
                                                             creation->dueDate, creation->projectID),
                                 m_inFlightEntryID);
            outbox.entries.last().sentAt = change.sentAt;
            outbox.entries.last().replyDueBy =
                change.sentAt.addMSecs(std::chrono::milliseconds(kCreationReplyWait).count());
            outbox.entries.last().listedBeforeSend = std::move(change.listedBeforeSend);
        } else {
            enqueue(std::move(change.operation), std::move(change.title));
        }
    }
    m_inFlight.clear();
    m_host.syncQueuedTasksChanged(queuedTaskIDs());
}

// What waits

OfflineSync::IDSet OfflineSync::queuedTaskIDs() const
{
    return m_outbox ? OutboxQueue::queuedTaskIDs(*m_outbox) : IDSet{};
}

QList<VikunjaTask> OfflineSync::withQueuedChanges(QList<VikunjaTask> list) const
{
    if (!m_outbox)
        return list;
    const OutboxFile& queued = *m_outbox;
    const QList<VikunjaTask>& shownTasks = m_host.syncShownTasks();
    const auto indexOf = [&list](qint64 id) -> qsizetype {
        const auto found = std::find_if(list.cbegin(), list.cend(), TaskLookup::hasID(id));
        return found == list.cend() ? -1 : found - list.cbegin();
    };
    for (const OutboxEntry& entry : queued.entries) {
        const OutboxOperation& operation = entry.operation;
        if (const auto* creation = operation.as<OutboxOperation::CreateTask>()) {
            // A creation the server answered is in its list under its server id.
            if (queued.serverID(creation->localID) != creation->localID || indexOf(creation->localID) >= 0)
                continue;
            const auto shown =
                std::find_if(shownTasks.cbegin(), shownTasks.cend(), TaskLookup::hasID(creation->localID));
            if (shown != shownTasks.cend()) {
                list.append(*shown);
                continue;
            }
            VikunjaTask task;
            task.id = creation->localID;
            task.title = creation->title;
            task.description = TaskDescription::fromTypedText(creation->description, m_host.syncDescriptionFormat());
            task.dueDate = creation->dueDate;
            task.projectID = creation->projectID;
            task.created = entry.sentAt.value_or(m_host.syncNow());
            task.updated = task.created;
            list.append(task);
        } else if (const auto* update = operation.as<OutboxOperation::UpdateTask>()) {
            // Only the fields the user changed go over the server's copy: the rest is what others made of it.
            const qint64 id = queued.serverID(update->task.id);
            const qsizetype index = indexOf(id);
            const bool setsDone = update->fields.contains(TaskFieldSet::done);
            if (setsDone && update->task.done) {
                if (index >= 0)
                    list.removeAt(index);
            } else if (index >= 0) {
                update->fields.apply(update->task, list[index]);
            } else if (setsDone) {
                // Reopened here: open again once the change is sent.
                list.append(update->task.withID(id));
            }
        } else if (operation.as<OutboxOperation::DeleteTask>()) {
            const qsizetype index = indexOf(queued.serverID(operation.taskID()));
            if (index >= 0)
                list.removeAt(index);
        } else if (const auto* labels = operation.as<OutboxOperation::SetLabels>()) {
            const qsizetype index = indexOf(queued.serverID(labels->taskID));
            if (index >= 0)
                list[index].labels = labels->labels;
        }
    }
    return list;
}

std::optional<VikunjaTask> OfflineSync::taskWithQueuedChanges(VikunjaTask task) const
{
    const qint64 id = task.id;
    if (!m_outbox || !queuedTaskIDs().contains(id))
        return task;
    for (VikunjaTask& laid : withQueuedChanges(QList<VikunjaTask>{std::move(task)})) {
        if (laid.id == id)
            return std::move(laid);
    }
    return std::nullopt;
}

bool OfflineSync::clearMarksAhead()
{
    if (m_markedAhead.isEmpty())
        return false;
    bool cleared = false;
    if (m_outbox) {
        // Read without a copy: a save's snapshot may share the entries.
        const QList<OutboxEntry>& entries = m_outbox->entries;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const auto mark = m_markedAhead.constFind(entries.at(i).id);
            if (mark == m_markedAhead.cend() || entries.at(i).sentAt != mark->sentAt)
                continue;
            OutboxEntry& entry = m_outbox->entries[i];
            entry.sentAt.reset();
            entry.replyDueBy.reset();
            entry.listedBeforeSend.clear();
            cleared = true;
        }
    }
    m_markedAhead.clear();
    return cleared;
}

void OfflineSync::forgetRefusedCreation(qint64 id)
{
    if (m_outbox)
        m_outbox->failedCreates.removeIf(TaskLookup::hasID(id));
}

// Saves

void OfflineSync::save()
{
    if (!m_store)
        return;
    std::optional<CachedWorkspace> cache = m_host.syncCacheSnapshot();
    if (!cache)
        return;
    requestSave(std::move(cache));
}

void OfflineSync::saveOutbox()
{
    if (!m_store)
        return;
    requestSave(std::nullopt);
}

QCoro::Task<void> OfflineSync::saveOutboxNow()
{
    if (!m_store)
        co_return;
    saveOutbox();
    // The newest save of the chain writes this outbox: a request made while one waits joins it.
    const BackgroundTaskHandle save = m_lastSave;
    if (!save)
        co_return;
    try {
        co_await save->wait();
    } catch (...) {
        // The save reported its own failure.
    }
}

QList<qint64> OfflineSync::listedTwins(const OutboxOperation::CreateTask& creation) const
{
    QList<qint64> ids;
    for (const VikunjaTask& task : m_host.syncShownTasks()) {
        if (task.id > 0 && task.projectID == creation.projectID && task.title == creation.title)
            ids.append(task.id);
    }
    return ids;
}

void OfflineSync::reportWriteFailure()
{
    if (m_reportedWriteFailure)
        return;
    m_reportedWriteFailure = true;
    m_host.syncReport(
        QCoreApplication::translate("AppSession",
                                    "Kovra couldn’t save your offline changes to this device. They are still on "
                                    "screen and will be sent if the app stays open, but they won’t survive quitting."),
        QCoreApplication::translate("AppSession", "Changes Not Saved Locally"));
}

QCoro::Task<void> OfflineSync::saveAfter(QPointer<OfflineSync> sync, BackgroundTaskHandle previous,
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
    OutboxFile outbox = pending->outbox ? *pending->outbox : OutboxFile{};
    pending->outbox.reset();
    std::optional<CachedWorkspace> cache = std::move(pending->cache);
    pending->cache.reset();
    if (sync && sync->m_pendingSave == pending)
        sync->m_pendingSave.reset();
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
        if (sync && sync->m_store == store)
            sync->reportWriteFailure();
    }
}

// Queues a save behind every save requested before it. While that save still waits for its turn, later requests
// only update what it will write: every save writes whole files, and a replay that saves after each entry would
// otherwise wait behind writes that the next one overwrites.
void OfflineSync::requestSave(std::optional<CachedWorkspace> cache)
{
    if (m_pendingSave && !m_pendingSave->started && m_pendingSave->store == m_store) {
        m_pendingSave->outbox = m_outbox;
        // An outbox-only request leaves the cache of an earlier one to be written.
        if (cache)
            m_pendingSave->cache = std::move(cache);
        return;
    }
    auto pending = std::make_shared<PendingOfflineSave>();
    pending->store = m_store;
    pending->outbox = m_outbox;
    pending->cache = std::move(cache);
    m_pendingSave = pending;
    const QPointer<OfflineSync> self(this);
    BackgroundTaskHandle previous = m_lastSave;
    m_lastSave = BackgroundTask::start([self, previous = std::move(previous), pending](CancellationToken) mutable {
        // The work runs once and hands its snapshot on: a finished save keeps no copy of the task list, which would
        // make the next change of a task copy all the others.
        return saveAfter(self, std::move(previous), std::move(pending));
    });
}

QCoro::Task<void> OfflineSync::settlePendingWrites(std::chrono::milliseconds bound)
{
    const QPointer<OfflineSync> self(this);
    const QDeadlineTimer deadline(bound);
    while (self && (hasChangesInFlight() || m_activeDrain) && !deadline.hasExpired())
        co_await QCoro::sleepFor(5ms);
    if (!self)
        co_return;
    const bool queued = hasChangesInFlight();
    if (queued)
        queueChangesInFlight();
    // The creations marked ahead will not have their turn before the quit; a replay that goes on meanwhile marks
    // each one right before its request.
    m_marksAheadStopped = true;
    const bool unmarked = clearMarksAhead();
    // The entry in flight stays queued (a creation marked as sent): the newest outbox goes to disk.
    if (queued || unmarked || m_activeDrain)
        saveOutbox();
    // Each save may have let an operation resume and chain another: wait until the chain stays finished.
    for (int round = 0; round < 200 && self; ++round) {
        const BackgroundTaskHandle save = m_lastSave;
        if (!save || save->isFinished())
            break;
        try {
            co_await save->wait();
        } catch (...) {
            // The save reported its own failure.
        }
    }
    // Settled: a finished chain is not kept.
    if (self && m_lastSave && m_lastSave->isFinished())
        m_lastSave = {};
}
