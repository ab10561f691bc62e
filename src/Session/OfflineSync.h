#pragma once

#include "Backend/TaskBackend.h"
#include "Model/VikunjaModels.h"
#include "Offline/CachedWorkspace.h"
#include "Offline/OutboxFile.h"
#include "Session/BackgroundTask.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class OfflineStore;
struct PendingOfflineSave;

// The offline sync of one session: the account's offline store and its outbox, the queueing of changes, the replay
// and its retry loop, the chained saves of the offline files and the creations the server refused. It keeps no
// state that views show: it tells its host (the session) what changed, and reads from it what it lays queued
// changes over and what a save of the cache holds.
class OfflineSync : public QObject
{
public:
    using IDSet = QSet<qint64>;

    // What the sync needs of the session. Every call comes on the session's thread; the host outlives the sync.
    class Host
    {
    public:
        // Reads
        virtual bool syncIsServerWorkspace() const = 0;
        virtual std::shared_ptr<TaskBackend> syncBackend() const = 0;
        virtual Instant syncNow() const = 0;
        virtual TaskDescriptionFormat syncDescriptionFormat() const = 0;
        // The open tasks on screen.
        virtual const QList<VikunjaTask>& syncShownTasks() const = 0;
        // Whether the replay may keep the mapping of local ids: a list is not loaded yet, or one still shows a
        // task under a local id that is not a refused creation.
        virtual bool syncShowsLocalIDs() const = 0;
        virtual bool syncRetriesAutomatically() const = 0;
        // The workspace as the cache saves it; none while no session is signed in.
        virtual std::optional<CachedWorkspace> syncCacheSnapshot() const = 0;

        // What changed
        virtual void syncOfflineChanged(bool offline) = 0;
        virtual void syncQueuedTasksChanged(IDSet ids) = 0;
        // The last queued change of task `id` left the outbox; `queuedAs` is the id its other changes now wait under
        // (a creation the server made), none when nothing of it waits any more.
        virtual void syncQueuedTaskLeft(qint64 id, std::optional<qint64> queuedAs) = 0;
        // A task created offline: shown at once under its local id.
        virtual void syncTaskCreatedOffline(const VikunjaTask& task) = 0;
        // The server made the task created offline as `localID`.
        virtual void syncCreationConfirmed(qint64 localID, const VikunjaTask& created) = 0;
        virtual void syncCreationRefused(qint64 localID) = 0;
        virtual void syncServerTaskStored(const VikunjaTask& task) = 0;
        // The server no longer has the task (deleted here or elsewhere).
        virtual void syncTaskGone(qint64 id) = 0;
        virtual void syncTaskCompleted(const VikunjaTask& task) = 0;
        virtual void syncReport(QString message, QString title) = 0;
        // The session's own end of a failure (a refused credential).
        virtual QCoro::Task<void> syncHandleFailure(std::exception_ptr error) = 0;
        // Reloads the task list once the queue is empty.
        virtual QCoro::Task<void> syncReloadTasks() = 0;

    protected:
        ~Host() = default;
    };

    // Waits `duration` (or until `token` stops); the retry loop waits through it, so tests see the waits asked.
    using RetrySleeper = std::function<QCoro::Task<void>(std::chrono::seconds duration, CancellationToken token)>;

    explicit OfflineSync(Host& host);
    ~OfflineSync() override;
    OfflineSync(const OfflineSync&) = delete;
    OfflineSync& operator=(const OfflineSync&) = delete;

    // The account's files

    // None: no offline files (a local workspace, no data folder, or the files are another process's).
    const std::shared_ptr<OfflineStore>& store() const { return m_store; }
    void setStore(std::shared_ptr<OfflineStore> store) { m_store = std::move(store); }
    // The queued changes in memory; none stands for the empty outbox (no entries, no id mappings, next local task
    // id -1, no refused creations).
    const std::shared_ptr<OutboxFile>& outbox() const { return m_outbox; }
    void setOutbox(std::shared_ptr<OutboxFile> outbox) { m_outbox = std::move(outbox); }
    // Forgets the account's files and stops the running replay from counting as such (a session reset).
    void reset();

    // Queueing

    // True exactly in a server session with an offline store and a non-empty outbox: new changes queue behind.
    bool isQueueing() const;
    // Queues the change, turns the session offline, saves and starts the retry loop. `title`: the title of a task
    // that is no longer on the list (a deletion's), to name it should the server refuse the change.
    void queue(OutboxOperation operation, std::optional<QString> title = std::nullopt);
    // Queues the change when the failure says the server cannot be reached; answers whether it did.
    bool queueIfUnreachable(OutboxOperation operation, const std::exception_ptr& error,
                            std::optional<QString> title = std::nullopt);
    // Merges the change into the outbox alone.
    void enqueue(OutboxOperation operation, std::optional<QString> title = std::nullopt);
    // A new task under the next local id, shown and queued.
    VikunjaTask createTask(QString title, QString description, std::optional<Instant> dueDate, qint64 projectID);

    // Notes one change as sent until it goes; a change settled meanwhile is already queued and no longer noted.
    class Sending
    {
    public:
        Sending(OfflineSync& sync, OutboxOperation operation, std::optional<QString> title = std::nullopt);
        ~Sending();
        Sending(const Sending&) = delete;
        Sending& operator=(const Sending&) = delete;

    private:
        QPointer<OfflineSync> m_sync;
        quint64 m_key = 0;
    };
    bool hasChangesInFlight() const { return !m_inFlight.isEmpty(); }

    // What waits

    IDSet queuedTaskIDs() const;
    // `list` (fetched or cached) with the queued changes laid over it: tasks created offline kept, the fields of
    // queued updates and the label sets over their server copies, queued deletions and completions left out.
    QList<VikunjaTask> withQueuedChanges(QList<VikunjaTask> list) const;
    // One task fetched from the server with the same laid over it; none when a queued completion or deletion takes
    // it off the list.
    std::optional<VikunjaTask> taskWithQueuedChanges(VikunjaTask task) const;
    // A refused creation leaves the outbox's list of refused creations.
    void forgetRefusedCreation(qint64 id);

    // Sending

    // Sends the outbox oldest first, or joins the replay that runs. With nothing to send, shows what an earlier run
    // could not (`reportUnreportedFailures`).
    QCoro::Task<void> sendNow();
    // Shows the refusals that an earlier run kept for want of its alert (its replay was cut short), then forgets them;
    // a running replay shows them at its end instead.
    void reportUnreportedFailures();
    // Present exactly while a replay runs.
    const BackgroundTaskHandle& activeDrain() const { return m_activeDrain; }
    // Raised by every replay's start and by every reset.
    qint64 drainGeneration() const { return m_drainGeneration; }
    // The entry the replay is sending; the queueing rules leave it as it is.
    const std::optional<QUuid>& inFlightEntryID() const { return m_inFlightEntryID; }
    // Starts the retry loop when changes wait in a server session and none runs.
    void scheduleRetry();
    void stopRetrying();
    const BackgroundTaskHandle& retryTask() const { return m_retryTask; }
    void setRetrySleeper(RetrySleeper sleeper) { m_retrySleeper = std::move(sleeper); }
    // The injected sleeper, or a timer on the monotonic clock.
    RetrySleeper retrySleeper() const;

    // Saves

    // Saves the outbox and the cache from the host's snapshot, behind every earlier save; nothing while no session
    // is signed in.
    void save();
    // Saves the outbox alone, behind every earlier save.
    void saveOutbox();
    // The newest save of the chain.
    const BackgroundTaskHandle& lastSave() const { return m_lastSave; }
    bool hasReportedWriteFailure() const { return m_reportedWriteFailure; }
    // Waits up to `bound` for the changes in flight and the running replay, queues (and marks as sent) what is
    // still unanswered then, takes back the marks of creations whose turn has not come, and waits for the chain of
    // offline saves, the outbox's included.
    QCoro::Task<void> settlePendingWrites(std::chrono::milliseconds bound);

private:
    // How long after its request went out a creation's answer is due: the server client's request timeout.
    static constexpr std::chrono::seconds kCreationReplyWait{30};

    struct InFlight
    {
        quint64 key = 0;
        OutboxOperation operation;
        Instant sentAt;
        std::optional<QString> title;
        // A creation's: the tasks of its project and title listed when it went out.
        QList<qint64> listedBeforeSend;
    };

    // A creation the running replay marked as sent before its turn, so that the save of the mark runs beside the
    // requests before it.
    struct MarkAhead
    {
        Instant sentAt;
        // Its request must leave within this lease, which the mark's due time allows for; after it, the creation is
        // marked afresh right before its request.
        QDeadlineTimer lease;
        // The save that puts the mark on disk.
        BackgroundTaskHandle save;
    };

    OutboxFile& ensureOutbox();
    // Hands every change in flight to the outbox; a creation gets a local id and keeps when its request went out.
    void queueChangesInFlight();
    // Takes the marks made ahead off the creations whose turn has not come: their requests never left. Answers
    // whether an entry changed.
    bool clearMarksAhead();
    // The server made the creation of `localID` as `created`.
    void confirmCreation(qint64 localID, const VikunjaTask& created);
    void requestSave(std::optional<CachedWorkspace> cache);
    // Saves the outbox and waits until it is on disk (or the write failed and was reported).
    QCoro::Task<void> saveOutboxNow();
    // The tasks on the list that a creation could be mistaken for: same project and title, known to the server.
    QList<qint64> listedTwins(const OutboxOperation::CreateTask& creation) const;
    static QCoro::Task<void> saveAfter(QPointer<OfflineSync> sync, BackgroundTaskHandle previous,
                                       std::shared_ptr<PendingOfflineSave> pending);
    void reportWriteFailure();

    QCoro::Task<void> runDrain(std::shared_ptr<TaskBackend> backend);
    QCoro::Task<void> send(OutboxOperation operation, std::shared_ptr<TaskBackend> backend);
    // The task a creation sent at `sentAt` (this machine's clock), whose answer was due by `replyDueBy`, made on the
    // server: same project and title, open or done, created between those times on the server's clock (widened by a
    // margin for what is not known of that clock; no end when the due time is not known), neither one of the
    // `adopted` ids nor one of the `listedBefore` tasks; none when there is none.
    static QCoro::Task<std::optional<VikunjaTask>> findCreatedTask(std::shared_ptr<TaskBackend> backend,
                                                                   OutboxOperation creation, Instant sentAt,
                                                                   std::optional<Instant> replyDueBy,
                                                                   QList<qint64> adopted, QList<qint64> listedBefore);
    std::optional<QString> taskTitle(const OutboxEntry& entry) const;
    static QCoro::Task<void> runRetryLoop(QPointer<OfflineSync> sync, qint64 generation, CancellationToken token);

    Host& m_host;
    std::shared_ptr<OfflineStore> m_store;
    std::shared_ptr<OutboxFile> m_outbox;
    std::optional<QUuid> m_inFlightEntryID;
    QList<InFlight> m_inFlight;
    quint64 m_nextKey = 0;

    qint64 m_drainGeneration = 0;
    BackgroundTaskHandle m_activeDrain;
    // The running replay's creations marked ahead of their turn, by entry.
    QHash<QUuid, MarkAhead> m_markedAhead;
    // Set when the writes were settled for a quit: the replay, should it go on, marks nothing more ahead.
    bool m_marksAheadStopped = false;
    BackgroundTaskHandle m_retryTask;
    qint64 m_retryGeneration = 0;
    RetrySleeper m_retrySleeper;

    BackgroundTaskHandle m_lastSave;
    // The save that waits for its turn: later requests update its snapshot instead of queueing writes that the
    // next one would overwrite.
    std::shared_ptr<PendingOfflineSave> m_pendingSave;
    bool m_reportedWriteFailure = false;
};
