// Sending the queued changes (one replay at a time, oldest first), the recovery of what the server refused, and the
// retry loop that starts the replay again without the user.

#include "Session/OfflineSync.h"
#include "Session/TaskLookup.h"

#include "Backend/APIError.h"
#include "Backend/ServerClockReading.h"
#include "Backend/SessionFailures.h"
#include "Core/AsyncHelpers.h"
#include "Core/ErrorText.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

constexpr std::chrono::seconds kFirstRetryWait{30};
constexpr std::chrono::seconds kLongestRetryWait{300};
// How many entries ahead of its turn a creation is marked as sent: a few saves' worth of requests even when the
// disk is slow to sync, so that its turn rarely waits for the save of its mark.
constexpr qsizetype kMarkAhead = 256;
// How long such a mark holds: its due time allows for it, and a turn that comes later marks the creation afresh.
constexpr std::chrono::seconds kMarkAheadLease{60};
// The done tasks read at a time when a creation is looked for.
constexpr qint64 kLookupPageSize = 50;
// How much earlier than the send time, on the server's clock, a creation may be stamped and still be taken for the
// one sent: the clock is known only to a second or so from replies, or not at all.
constexpr std::chrono::minutes kCreationClockMargin{2};

QString failureAlertTitle()
{
    return QCoreApplication::translate("AppSession", "Some Offline Changes Couldn’t Be Sent");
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

// The tasks with queued changes during a replay, kept entry by entry: recounting the whole outbox after each entry
// sent would make a replay's time grow with the square of its length. The host is told each task that leaves, not
// the whole set again: a set handed over and then changed would be copied after every entry.
struct QueuedTasks
{
    QHash<qint64, qsizetype> entriesOf;
    // The outbox's entries when last counted.
    qsizetype entries = 0;

    // Counted from the outbox as the host was last told it.
    explicit QueuedTasks(const OutboxFile* outbox) { count(outbox); }

    // After `sent` left `outbox`, tells the host what changed in the set. The outbox is counted afresh when anything
    // else changed it meanwhile (a change queued, a refused creation forgotten).
    void leave(const OutboxFile* outbox, const OutboxOperation& sent, OfflineSync::Host& host)
    {
        if (!outbox || outbox->entries.size() != entries - 1) {
            const OfflineSync::IDSet before = ids();
            count(outbox);
            OfflineSync::IDSet after = ids();
            if (after != before)
                host.syncQueuedTasksChanged(std::move(after));
            return;
        }
        entries -= 1;
        if (const auto* creation = sent.as<OutboxOperation::CreateTask>()) {
            // The task's other changes now go to its server id.
            const qint64 local = creation->localID, server = outbox->serverID(local);
            const qsizetype rest = entriesOf.take(local) - 1;
            if (rest > 0)
                entriesOf[server] += rest;
            if (!(rest > 0 && server == local))
                host.syncQueuedTaskLeft(local, rest > 0 ? std::optional<qint64>(server) : std::nullopt);
            return;
        }
        const qint64 id = outbox->serverID(sent.taskID());
        const auto found = entriesOf.find(id);
        if (found == entriesOf.end() || --found.value() > 0)
            return;
        entriesOf.erase(found);
        host.syncQueuedTaskLeft(id, std::nullopt);
    }

private:
    OfflineSync::IDSet ids() const
    {
        OfflineSync::IDSet set;
        set.reserve(entriesOf.size());
        for (auto it = entriesOf.cbegin(); it != entriesOf.cend(); ++it)
            set.insert(it.key());
        return set;
    }
    void count(const OutboxFile* outbox)
    {
        entriesOf.clear();
        entries = outbox ? outbox->entries.size() : 0;
        if (!outbox)
            return;
        for (const OutboxEntry& entry : outbox->entries)
            entriesOf[outbox->serverID(entry.operation.taskID())] += 1;
    }
};

} // namespace

// Replay

QCoro::Task<void> OfflineSync::sendNow()
{
    const QPointer<OfflineSync> self(this);
    if (const BackgroundTaskHandle running = m_activeDrain) {
        try {
            co_await running->wait();
        } catch (...) {
            // The replay reports its own failures.
        }
        co_return;
    }
    const std::shared_ptr<TaskBackend> backend = m_host.syncBackend();
    if (!m_host.syncIsServerWorkspace() || !backend || !m_store || !m_outbox || m_outbox->entries.isEmpty()) {
        if (m_host.syncIsServerWorkspace() && m_outbox && m_outbox->entries.isEmpty())
            reportUnreportedFailures();
        co_return;
    }

    m_drainGeneration += 1;
    const qint64 generation = m_drainGeneration;
    const BackgroundTaskHandle drain = BackgroundTask::start([self, backend](CancellationToken) -> QCoro::Task<void> {
        if (self)
            co_await self->runDrain(backend);
    });
    // A replay that finished without waiting, or whose session was reset before its first pause, is not left
    // behind as the running one.
    if (!drain->isFinished() && m_drainGeneration == generation)
        m_activeDrain = drain;
    try {
        co_await drain->wait();
    } catch (...) {
    }
    if (!self)
        co_return;
    scheduleRetry();
    if (m_drainGeneration == generation && m_activeDrain == drain)
        m_activeDrain = {};
}

QCoro::Task<void> OfflineSync::runDrain(std::shared_ptr<TaskBackend> backend)
{
    const QPointer<OfflineSync> self(this);
    const qint64 generation = m_drainGeneration;
    // The outbox this replay sends: once its session lets go of it, the marks and lines of the replay are no longer
    // kept there.
    const OutboxFile* const sending = m_outbox.get();
    // The lines of refusals that the outbox cannot keep (its session let go of it).
    QStringList failureLines;
    QList<VikunjaTask> toRecheck;
    const auto sameBackend = [&] { return self && m_host.syncBackend() && m_host.syncBackend() == backend; };
    const auto isCurrent = [&] { return self && m_drainGeneration == generation; };
    const auto ownsOutbox = [&] { return isCurrent() && m_outbox && m_outbox.get() == sending; };
    const auto headIs = [&](const QUuid& id) {
        return m_outbox && !m_outbox->entries.isEmpty() && m_outbox->entries.constFirst().id == id;
    };
    // A refusal's line stays on disk, saved with the removal of its entry, until an alert has shown it: a replay
    // cut short (a quit, a lost connection) leaves it to the next one.
    const auto noteFailure = [&](QString line) {
        if (ownsOutbox())
            m_outbox->unreportedFailures.append(std::move(line));
        else
            failureLines.append(std::move(line));
    };
    // The lines to show now (an earlier run's kept ones first), gone from the outbox; answers whether it changed.
    const auto takeFailureLines = [&](QStringList& lines) {
        lines = std::exchange(failureLines, {});
        if (!ownsOutbox() || m_outbox->unreportedFailures.isEmpty())
            return false;
        lines = std::exchange(m_outbox->unreportedFailures, {}) + lines;
        return true;
    };
    const auto report = [&](const QStringList& lines) {
        if (!lines.isEmpty())
            m_host.syncReport(lines.join(QLatin1Char('\n')), failureAlertTitle());
    };
    // The creations marked ahead did not go: a replay that stops takes their marks back.
    const auto unmarkAhead = [&] { return isCurrent() && clearMarksAhead(); };
    const auto stop = [&] {
        QStringList lines;
        const bool unmarked = unmarkAhead();
        if (takeFailureLines(lines) || unmarked)
            saveOutbox();
        m_inFlightEntryID.reset();
        report(lines);
    };

    // How far the last look ahead went (entries from the front) and the last entry it saw there. While that entry
    // still stands where the front's departures put it, nothing before it changed: only what is past it is looked at.
    qsizetype lookedThrough = 0;
    QUuid lastLookedAt;
    // The creations a few entries on are marked while the entries before them go out, so that the save of their
    // marks mostly runs beside those requests instead of holding the replay up. Such a mark says that the request
    // may go out before its due time, which allows for the lease; a replay that stops takes it back, and one killed
    // first leaves a creation that is looked for only among tasks made by then.
    const auto markAhead = [&] {
        if (!m_outbox || !isCurrent() || m_marksAheadStopped)
            return;
        const QList<OutboxEntry>& entries = m_outbox->entries;
        const qsizetype reach = std::min(entries.size(), kMarkAhead + 1);
        const bool unchangedBefore =
            lookedThrough > 1 && lookedThrough <= entries.size() && entries.at(lookedThrough - 1).id == lastLookedAt;
        const qsizetype from = unchangedBefore ? lookedThrough : 1;
        bool marked = false;
        QSet<QUuid> inReach;
        for (qsizetype i = from; i < reach; ++i) {
            const auto* creation = entries.at(i).operation.as<OutboxOperation::CreateTask>();
            if (!creation)
                continue;
            inReach.insert(entries.at(i).id);
            if (entries.at(i).sentAt)
                continue;
            OutboxEntry& ahead = m_outbox->entries[i];
            const Instant now = m_host.syncNow();
            ahead.sentAt = now;
            ahead.replyDueBy = now.addMSecs(std::chrono::milliseconds(kMarkAheadLease + kCreationReplyWait).count());
            ahead.listedBeforeSend = listedTwins(*creation);
            m_markedAhead.insert(ahead.id, MarkAhead{now, QDeadlineTimer(kMarkAheadLease), {}});
            marked = true;
        }
        lookedThrough = reach;
        lastLookedAt = reach > 0 ? entries.at(reach - 1).id : QUuid();
        // Entries only leave at the front or join at the end: after a whole look, a marked one out of reach was
        // dropped (its task deleted).
        if (!unchangedBefore)
            m_markedAhead.removeIf([&](const auto& mark) { return !inReach.contains(mark.key()); });
        if (!marked)
            return;
        saveOutbox();
        // The newest save of the chain reads the outbox when it starts: it writes these marks.
        for (auto it = m_markedAhead.begin(); it != m_markedAhead.end(); ++it) {
            if (!it->save)
                it->save = m_lastSave;
        }
    };

    QueuedTasks queued(m_outbox.get());
    while (m_outbox && !m_outbox->entries.isEmpty()) {
        OutboxEntry entry = m_outbox->entries.constFirst();
        m_inFlightEntryID = entry.id;
        std::exception_ptr error;
        // The task that an earlier request of a creation made, found on the server.
        std::optional<VikunjaTask> made;
        if (const auto* creation = entry.operation.as<OutboxOperation::CreateTask>()) {
            std::optional<MarkAhead> ahead;
            if (isCurrent() && m_markedAhead.contains(entry.id))
                ahead = m_markedAhead.take(entry.id);
            // Any other mark is that of a request that went out before without an answer: it may have made the task.
            if (entry.sentAt && !ahead) {
                QList<qint64> adopted = m_outbox->idMap.values();
                try {
                    made = co_await findCreatedTask(backend, entry.operation, *entry.sentAt, entry.replyDueBy,
                                                    std::move(adopted), entry.listedBeforeSend);
                } catch (...) {
                    error = std::current_exception();
                }
                if (!self)
                    co_return;
            }
            // Noted, and on disk, before it goes: a creation that the server applied but whose answer never came (a
            // kill or a power loss included) is looked for before it is sent again. The mark made ahead serves while
            // its lease runs; otherwise (or taken back by a quit meanwhile) the creation is marked now.
            if (!error && !made && sameBackend() && headIs(entry.id)) {
                bool markOnDisk = false;
                if (ahead && m_outbox->entries.constFirst().sentAt == ahead->sentAt) {
                    if (ahead->save) {
                        try {
                            co_await ahead->save->wait();
                        } catch (...) {
                            // The save reported its own failure.
                        }
                        if (!self)
                            co_return;
                    }
                    markOnDisk = !ahead->lease.hasExpired() && headIs(entry.id) &&
                                 m_outbox->entries.constFirst().sentAt == ahead->sentAt;
                }
                if (!markOnDisk && sameBackend() && headIs(entry.id)) {
                    OutboxEntry& head = m_outbox->entries.first();
                    const Instant now = m_host.syncNow();
                    head.sentAt = now;
                    head.replyDueBy = now.addMSecs(std::chrono::milliseconds(kCreationReplyWait).count());
                    head.listedBeforeSend = listedTwins(*creation);
                    co_await saveOutboxNow();
                    if (!self)
                        co_return;
                }
            }
            if (!error && (!sameBackend() || !headIs(entry.id))) {
                if (self)
                    stop();
                co_return;
            }
        }
        if (!error) {
            markAhead();
            try {
                if (made)
                    confirmCreation(entry.operation.taskID(), *made);
                else
                    co_await send(entry.operation, backend);
            } catch (...) {
                error = std::current_exception();
            }
        }
        if (!self)
            co_return;
        if (!sameBackend() || (error && SessionFailures::isCancellation(error))) {
            stop();
            co_return;
        }
        if (error) {
            if (SessionFailures::isTransportFailure(error)) {
                m_host.syncOfflineChanged(true);
                // Saved with the rest just below.
                unmarkAhead();
                save();
                stop();
                co_return;
            }
            if (SessionFailures::statusCode(error) == 401) {
                unmarkAhead();
                save();
                co_await m_host.syncHandleFailure(error);
                if (!self)
                    co_return;
                stop();
                co_return;
            }
            const OutboxOperation& operation = entry.operation;
            const auto line = [&] {
                const std::optional<QString> title = taskTitle(entry);
                const QString text =
                    messageOf(error, QCoreApplication::translate("AppSession", "An unexpected error occurred."));
                return title ? *title + QStringLiteral(": ") + text : text;
            };
            if (const auto* creation = operation.as<OutboxOperation::CreateTask>()) {
                const qint64 localID = creation->localID;
                noteFailure(line());
                m_host.syncCreationRefused(localID);
                const QList<VikunjaTask>& shownTasks = m_host.syncShownTasks();
                const auto shown = std::find_if(shownTasks.cbegin(), shownTasks.cend(), TaskLookup::hasID(localID));
                if (shown != shownTasks.cend() && m_outbox) {
                    forgetRefusedCreation(localID);
                    m_outbox->failedCreates.append(*shown);
                }
            } else if (SessionFailures::isMissingTask(error)) {
                const std::optional<qint64> id = m_outbox ? serverTaskID(*m_outbox, operation) : std::nullopt;
                if (id && *id > 0)
                    m_host.syncTaskGone(*id);
            } else {
                noteFailure(line());
                const auto* update = operation.as<OutboxOperation::UpdateTask>();
                if (update && !update->task.done)
                    toRecheck.append(update->task);
            }
        }
        // Sent or dropped: it leaves the queue and the saved outbox.
        if (m_outbox) {
            QList<OutboxEntry>& entries = m_outbox->entries;
            if (!entries.isEmpty() && entries.first().id == entry.id) {
                entries.removeFirst();
                lookedThrough -= 1;
            } else {
                entries.removeIf([&](const OutboxEntry& e) { return e.id == entry.id; });
            }
        }
        queued.leave(m_outbox.get(), entry.operation, m_host);
        saveOutbox();
        m_inFlightEntryID.reset();
    }
    if (isCurrent())
        m_markedAhead.clear();

    m_host.syncQueuedTasksChanged({});
    m_host.syncOfflineChanged(false);
    co_await m_host.syncReloadTasks();
    if (!self)
        co_return;
    if (!m_host.syncShowsLocalIDs() && m_outbox)
        m_outbox->idMap.clear();
    for (const VikunjaTask& task : std::as_const(toRecheck)) {
        if (!sameBackend())
            break;
        const qint64 id = task.id;
        const QList<VikunjaTask>& shownTasks = m_host.syncShownTasks();
        if (std::none_of(shownTasks.cbegin(), shownTasks.cend(), TaskLookup::hasID(id)))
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
            m_host.syncTaskCompleted(*read);
    }
    // Taken first: the save below writes the outbox without them.
    QStringList lines;
    takeFailureLines(lines);
    save();
    report(lines);
}

QCoro::Task<void> OfflineSync::send(OutboxOperation operation, std::shared_ptr<TaskBackend> backend)
{
    const QPointer<OfflineSync> self(this);
    const auto sameBackend = [&] { return self && m_host.syncBackend() && m_host.syncBackend() == backend; };
    const auto resolve = [&](qint64 id) { return m_outbox ? m_outbox->serverID(id) : id; };

    if (const auto* creation = operation.as<OutboxOperation::CreateTask>()) {
        const VikunjaTask created = co_await backend->createTask(creation->title, creation->description,
                                                                 creation->dueDate, creation->projectID);
        if (sameBackend())
            confirmCreation(creation->localID, created);
    } else if (const auto* update = operation.as<OutboxOperation::UpdateTask>()) {
        const qint64 id = resolve(update->task.id);
        if (id <= 0)
            co_return;
        const VikunjaTask task = update->task.withID(id);
        const VikunjaTask stored = co_await backend->updateTaskFrom(task, task, update->fields);
        if (sameBackend() && stored.done)
            m_host.syncServerTaskStored(stored);
    } else if (const auto* deletion = operation.as<OutboxOperation::DeleteTask>()) {
        const qint64 id = resolve(deletion->id);
        if (id <= 0)
            co_return;
        co_await backend->deleteTask(id);
        if (sameBackend())
            m_host.syncTaskGone(id);
    } else if (const auto* labels = operation.as<OutboxOperation::SetLabels>()) {
        const qint64 id = resolve(labels->taskID);
        if (id <= 0)
            co_return;
        co_await backend->replaceTaskLabels(id, labels->labels);
    }
}

void OfflineSync::confirmCreation(qint64 localID, const VikunjaTask& created)
{
    ensureOutbox().idMap.insert(QString::number(localID), created.id);
    m_host.syncCreationConfirmed(localID, created);
}

QCoro::Task<std::optional<VikunjaTask>> OfflineSync::findCreatedTask(std::shared_ptr<TaskBackend> backend,
                                                                     OutboxOperation operation, Instant sentAt,
                                                                     std::optional<Instant> replyDueBy,
                                                                     QList<qint64> adopted, QList<qint64> listedBefore)
{
    const OutboxOperation::CreateTask creation = *operation.as<OutboxOperation::CreateTask>();
    QList<VikunjaTask> candidates = co_await backend->listTasks(creation.projectID);
    // The server stamps `created` on its own clock: the send time is read there, as the replies (the list's just
    // now included) place that clock.
    const auto* clock = dynamic_cast<const ServerClockReading*>(backend.get());
    const std::optional<std::chrono::milliseconds> offset = clock ? clock->serverClockOffset() : std::nullopt;
    const qint64 shift = offset.value_or(std::chrono::milliseconds(0)).count();
    const qint64 margin = std::chrono::milliseconds(kCreationClockMargin).count();
    const Instant since = sentAt.addMSecs(shift - margin);
    const std::optional<Instant> until =
        replyDueBy ? std::optional<Instant>(replyDueBy->addMSecs(shift + margin)) : std::nullopt;
    // The task may be done already: its completion reached the server too before the outbox was saved. The newest
    // completions come first, and a task is completed after it is made: the pages are read until they reach
    // completions from before the creation's request.
    if (auto* completed = dynamic_cast<CompletedTasksBackend*>(backend.get())) {
        for (qint64 page = 1;; ++page) {
            const CompletedTaskPage read =
                co_await completed->listCompletedTasks(creation.projectID, page, kLookupPageSize);
            candidates.append(read.tasks);
            const bool reachedBefore =
                read.tasks.isEmpty() || (read.tasks.last().doneAt && *read.tasks.last().doneAt < since);
            if (!read.hasMore || reachedBefore)
                break;
        }
    }
    std::optional<VikunjaTask> found;
    for (const VikunjaTask& task : std::as_const(candidates)) {
        if (task.projectID != creation.projectID || task.title != creation.title || !task.created ||
            *task.created < since || (until && *until < *task.created) || adopted.contains(task.id) ||
            listedBefore.contains(task.id))
            continue;
        // The earliest one: a later twin is a task the user made themselves.
        if (!found || task.id < found->id)
            found = task;
    }
    co_return found;
}

std::optional<QString> OfflineSync::taskTitle(const OutboxEntry& entry) const
{
    const OutboxOperation& operation = entry.operation;
    if (const auto* creation = operation.as<OutboxOperation::CreateTask>())
        return creation->title;
    if (const auto* update = operation.as<OutboxOperation::UpdateTask>())
        return update->task.title;
    const qint64 id = m_outbox ? m_outbox->serverID(operation.taskID()) : operation.taskID();
    for (const VikunjaTask& task : m_host.syncShownTasks()) {
        if (task.id == id)
            return task.title;
    }
    // Off the list (completed or deleted meanwhile): as it was named when the change was queued.
    return entry.taskTitle;
}

void OfflineSync::reportUnreportedFailures()
{
    if (m_activeDrain || !m_outbox || m_outbox->unreportedFailures.isEmpty())
        return;
    const QStringList lines = std::exchange(m_outbox->unreportedFailures, {});
    saveOutbox();
    m_host.syncReport(lines.join(QLatin1Char('\n')), failureAlertTitle());
}

// Retries

QCoro::Task<void> OfflineSync::runRetryLoop(QPointer<OfflineSync> sync, qint64 generation, CancellationToken token)
{
    const RetrySleeper sleep = sync->retrySleeper();
    std::chrono::seconds wait = kFirstRetryWait;
    const auto endLoop = [&] {
        if (sync && sync->m_retryGeneration == generation)
            sync->m_retryTask = {};
    };
    const auto hasWork = [&] {
        return sync->m_host.syncIsServerWorkspace() && sync->m_outbox && !sync->m_outbox->entries.isEmpty();
    };
    for (;;) {
        co_await sleep(wait, token);
        if (!sync || token.isCancelled())
            co_return;
        if (!hasWork()) {
            endLoop();
            co_return;
        }
        co_await sync->sendNow();
        if (!sync)
            co_return;
        if (token.isCancelled() || !hasWork()) {
            endLoop();
            co_return;
        }
        wait = std::min(wait * 2, kLongestRetryWait);
    }
}

void OfflineSync::scheduleRetry()
{
    if (!m_host.syncRetriesAutomatically() || !m_host.syncIsServerWorkspace() || !m_outbox ||
        m_outbox->entries.isEmpty() || m_retryTask)
        return;
    m_retryGeneration += 1;
    const qint64 generation = m_retryGeneration;
    const QPointer<OfflineSync> self(this);
    const BackgroundTaskHandle loop = BackgroundTask::start(
        [self, generation](CancellationToken token) { return runRetryLoop(self, generation, std::move(token)); });
    if (!loop->isFinished())
        m_retryTask = loop;
}

void OfflineSync::stopRetrying()
{
    if (const BackgroundTaskHandle retry = m_retryTask) {
        retry->cancel();
        m_retryTask = {};
    }
}

OfflineSync::RetrySleeper OfflineSync::retrySleeper() const
{
    return m_retrySleeper ? m_retrySleeper : RetrySleeper(&sleepFor);
}
