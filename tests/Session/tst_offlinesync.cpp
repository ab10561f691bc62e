// The offline sync on its own: driven through its interface with a recording host and the fake backend, it tells
// the host what changed, leaves nothing running after a reset, reports a failed write once per session and queues
// what found no answer when it settles.
#include "FakeBackend.h"
#include "TaskOutcome.h"

#include "Offline/OfflineStore.h"
#include "Offline/OfflineStoreCore.h"
#include "Session/OfflineSync.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

const QUrl kServer(QStringLiteral("https://tasks.example.com"));

VikunjaTask task(qint64 id, const QString& title, qint64 projectID = 5)
{
    VikunjaTask t;
    t.id = id;
    t.title = title;
    t.projectID = projectID;
    return t;
}

QString idsText(const QSet<qint64>& ids)
{
    QList<qint64> sorted(ids.cbegin(), ids.cend());
    std::sort(sorted.begin(), sorted.end());
    QStringList parts;
    for (const qint64 id : std::as_const(sorted))
        parts.append(QString::number(id));
    return parts.join(QLatin1Char(','));
}

// Records what the sync tells it, in order; answers with what a test sets.
struct RecordingHost : OfflineSync::Host
{
    std::shared_ptr<TaskBackend> backend;
    QList<VikunjaTask> shown;
    Instant clock = Instant::fromSecs(1'800'000'000);
    QStringList events;
    QStringList reports;

    bool syncIsServerWorkspace() const override { return true; }
    std::shared_ptr<TaskBackend> syncBackend() const override { return backend; }
    Instant syncNow() const override { return clock; }
    TaskDescriptionFormat syncDescriptionFormat() const override { return TaskDescriptionFormat::markdown; }
    const QList<VikunjaTask>& syncShownTasks() const override { return shown; }
    bool syncShowsLocalIDs() const override
    {
        return std::any_of(shown.cbegin(), shown.cend(), [](const VikunjaTask& t) { return t.id < 0; });
    }
    bool syncRetriesAutomatically() const override { return false; }
    std::optional<CachedWorkspace> syncCacheSnapshot() const override
    {
        CachedWorkspace cache;
        cache.tasks = shown;
        cache.username = QStringLiteral("ada");
        cache.cachedAt = clock;
        return cache;
    }
    void syncOfflineChanged(bool offline) override
    {
        events.append(offline ? QStringLiteral("offline") : QStringLiteral("online"));
    }
    // The queued set as told so far, whole or task by task; each change is recorded as the whole set.
    QSet<qint64> queued;
    void syncQueuedTasksChanged(QSet<qint64> ids) override
    {
        queued = std::move(ids);
        events.append(QStringLiteral("queued ") + idsText(queued));
    }
    void syncQueuedTaskLeft(qint64 id, std::optional<qint64> queuedAs) override
    {
        queued.remove(id);
        if (queuedAs)
            queued.insert(*queuedAs);
        events.append(QStringLiteral("queued ") + idsText(queued));
    }
    void syncTaskCreatedOffline(const VikunjaTask& created) override
    {
        shown.append(created);
        events.append(QStringLiteral("shown %1").arg(created.id));
    }
    void syncCreationConfirmed(qint64 localID, const VikunjaTask& created) override
    {
        for (VikunjaTask& t : shown) {
            if (t.id == localID)
                t = t.withID(created.id);
        }
        events.append(QStringLiteral("created %1 as %2").arg(localID).arg(created.id));
    }
    void syncCreationRefused(qint64 localID) override { events.append(QStringLiteral("refused %1").arg(localID)); }
    void syncServerTaskStored(const VikunjaTask& stored) override
    {
        events.append(QStringLiteral("stored %1").arg(stored.id));
    }
    void syncTaskGone(qint64 id) override { events.append(QStringLiteral("gone %1").arg(id)); }
    void syncTaskCompleted(const VikunjaTask& done) override
    {
        events.append(QStringLiteral("completed %1").arg(done.id));
    }
    void syncReport(QString message, QString title) override
    {
        Q_UNUSED(message);
        reports.append(title);
    }
    QCoro::Task<void> syncHandleFailure(std::exception_ptr) override
    {
        events.append(QStringLiteral("handled"));
        co_return;
    }
    QCoro::Task<void> syncReloadTasks() override
    {
        events.append(QStringLiteral("reload"));
        co_return;
    }
};

struct SyncFixture
{
    QTemporaryDir folder;
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    RecordingHost host;
    OfflineSync sync{host};

    SyncFixture()
    {
        host.backend = backend;
        backend->tasks = {task(7, QStringLiteral("Pay rent")), task(8, QStringLiteral("Old"))};
        sync.setStore(newStore());
    }
    // The folder goes last: no save may still be writing in it.
    ~SyncFixture() { saved(); }
    QString workspacePath() const { return folder.filePath(QStringLiteral("Kovra")); }
    std::shared_ptr<OfflineStore> newStore() const
    {
        return std::make_shared<OfflineStore>(workspacePath(), kServer, QStringLiteral("ada"));
    }
    bool saved()
    {
        const BackgroundTaskHandle last = sync.lastSave();
        return !last || waitUntilFinished(watch(last->wait()));
    }
    // The outbox as the next process would read it.
    OutboxFile onDisk()
    {
        const auto loaded = runToEnd(newStore()->loadOutbox());
        return loaded.value.value_or(OutboxFile{});
    }
};

} // namespace

class TestOfflineSync : public QObject
{
    Q_OBJECT

private slots:
    void aReplayTellsItsHostWhatChanged()
    {
        SyncFixture f;
        const VikunjaTask created = f.sync.createTask(QStringLiteral("Renew"), QStringLiteral("soon"), std::nullopt, 5);
        QCOMPARE(created.id, -1);
        VikunjaTask renamed = task(7, QStringLiteral("Pay the rent"));
        f.sync.queue(OutboxOperation::updateTask(renamed, TaskFieldSet::all(false)));
        f.sync.queue(OutboxOperation::deleteTask(8));
        QCOMPARE(f.host.events,
                 (QStringList{QStringLiteral("shown -1"), QStringLiteral("offline"), QStringLiteral("queued -1"),
                              QStringLiteral("offline"), QStringLiteral("queued -1,7"), QStringLiteral("offline"),
                              QStringLiteral("queued -1,7,8")}));
        QVERIFY(f.sync.isQueueing());
        f.host.events.clear();

        QVERIFY(!runToEnd(f.sync.sendNow()).failed());
        QCOMPARE(f.backend->operations(), (QStringList{QStringLiteral("createTask"), QStringLiteral("updateTask"),
                                                       QStringLiteral("deleteTask")}));
        QCOMPARE(f.host.events,
                 (QStringList{QStringLiteral("created -1 as 1001"), QStringLiteral("queued 7,8"),
                              QStringLiteral("queued 8"), QStringLiteral("gone 8"), QStringLiteral("queued "),
                              QStringLiteral("queued "), QStringLiteral("online"), QStringLiteral("reload")}));
        QVERIFY(f.host.reports.isEmpty());
        QVERIFY(!f.sync.isQueueing());
        QVERIFY(!f.sync.activeDrain());
        // No task is shown under a local id any more: the mapping has served.
        QVERIFY(f.sync.outbox()->idMap.isEmpty());
        QVERIFY(f.saved());
        QVERIFY(f.onDisk().entries.isEmpty());
    }

    // The queued set is told again only when it changes: a task stays queued until its last entry is sent, and a
    // task created offline stays queued under its server id once the server made it.
    void aReplayTellsTheQueuedTasksOnlyWhenTheyChange()
    {
        SyncFixture f;
        const VikunjaTask created = f.sync.createTask(QStringLiteral("Renew"), QString(), std::nullopt, 5);
        f.sync.queue(OutboxOperation::updateTask(created.withID(created.id), TaskFieldSet::all(false)));
        f.sync.queue(OutboxOperation::updateTask(task(7, QStringLiteral("Pay the rent")), TaskFieldSet::all(false)));
        f.sync.queue(OutboxOperation::setLabels(7, {}));
        f.sync.queue(OutboxOperation::deleteTask(8));
        QCOMPARE(f.sync.outbox()->entries.size(), 5);
        f.host.events.clear();

        QVERIFY(!runToEnd(f.sync.sendNow()).failed());
        QCOMPARE(f.host.events,
                 (QStringList{QStringLiteral("created -1 as 1001"), QStringLiteral("queued 7,8,1001"),
                              QStringLiteral("queued 7,8"), QStringLiteral("queued 8"), QStringLiteral("gone 8"),
                              QStringLiteral("queued "), QStringLiteral("queued "), QStringLiteral("online"),
                              QStringLiteral("reload")}));
        QVERIFY(f.saved());
        QVERIFY(f.onDisk().entries.isEmpty());
    }

    // A session reset while a replay waits for the server: nothing stays marked as running, and the next session's
    // replay is not kept waiting behind the old one.
    void aResetDuringAReplayLeavesNothingRunning()
    {
        SyncFixture f;
        f.sync.queue(OutboxOperation::deleteTask(7));
        f.backend->script(QStringLiteral("deleteTask"), {FakeBehaviour::hold()});
        const auto replay = watch(f.sync.sendNow());
        QTRY_COMPARE(f.backend->heldCount(), 1);
        QVERIFY(f.sync.activeDrain());
        const qint64 generation = f.sync.drainGeneration();

        f.host.backend = nullptr;
        f.sync.reset();
        QVERIFY(!f.sync.activeDrain());
        QVERIFY(!f.sync.outbox());
        QVERIFY(!f.sync.store());
        QCOMPARE(f.sync.drainGeneration(), generation + 1);

        f.host.events.clear();
        f.backend->releaseHeld();
        QVERIFY(waitUntilFinished(replay));
        // The old session's answer reaches nobody.
        QVERIFY(f.host.events.isEmpty());

        f.host.backend = f.backend;
        f.sync.setStore(f.newStore());
        f.sync.queue(OutboxOperation::deleteTask(8));
        QVERIFY(!runToEnd(f.sync.sendNow()).failed());
        QCOMPARE(f.backend->callsOf(QStringLiteral("deleteTask")).last().ids, QList<qint64>{8});
        QVERIFY(f.host.events.contains(QStringLiteral("gone 8")));
    }

    void aFailedWriteIsReportedOncePerSession()
    {
        SyncFixture f;
        const OfflineStoreCore files(f.workspacePath(), kServer, QStringLiteral("ada"));
        QVERIFY(QDir().mkpath(files.outboxPath()));
        const QString title = QStringLiteral("Changes Not Saved Locally");

        f.sync.queue(OutboxOperation::deleteTask(7));
        QVERIFY(f.saved());
        f.sync.queue(OutboxOperation::deleteTask(8));
        QVERIFY(f.saved());
        QCOMPARE(f.host.reports, QStringList{title});
        QVERIFY(f.sync.hasReportedWriteFailure());

        f.sync.reset();
        QVERIFY(!f.sync.hasReportedWriteFailure());
        f.sync.setStore(f.newStore());
        f.sync.queue(OutboxOperation::deleteTask(7));
        QVERIFY(f.saved());
        QCOMPARE(f.host.reports, (QStringList{title, title}));
    }

    // A change still unanswered when the writes settle is queued, a creation with a local id and the time its
    // request went out, and reaches the disk before the wait ends.
    // A creation queued while a replay waits for the server is marked as sent while the changes before it go out,
    // also when a change queued with it moved another entry from the middle of the outbox to its end.
    void aCreationQueuedDuringAReplayIsMarkedBeforeItsTurn_data()
    {
        QTest::addColumn<bool>("movesAnEntry");
        QTest::newRow("appended") << false;
        QTest::newRow("behind an entry moved to the end") << true;
    }
    void aCreationQueuedDuringAReplayIsMarkedBeforeItsTurn()
    {
        QFETCH(bool, movesAnEntry);
        SyncFixture f;
        f.backend->tasks.append(task(9, QStringLiteral("Call mum")));
        f.sync.queue(OutboxOperation::updateTask(task(7, QStringLiteral("Pay the rent")), TaskFieldSet::all(false)));
        f.sync.queue(OutboxOperation::updateTask(task(9, QStringLiteral("Call dad")), TaskFieldSet::all(false)));
        f.sync.queue(OutboxOperation::setLabels(7, {}));
        f.sync.queue(OutboxOperation::deleteTask(8));
        f.backend->script(QStringLiteral("updateTask"), {FakeBehaviour::hold()});
        f.backend->script(QStringLiteral("replaceTaskLabels"), {FakeBehaviour::hold()});
        const auto replay = watch(f.sync.sendNow());
        QTRY_COMPARE(f.backend->heldCount(), 1);

        const qint64 localID = f.sync.createTask(QStringLiteral("Renew"), QString(), std::nullopt, 5).id;
        if (movesAnEntry)
            f.sync.queue(OutboxOperation::updateTask(task(9, QStringLiteral("Call both")), TaskFieldSet::all(false)));
        const auto creation = [&f]() -> const OutboxEntry* {
            for (const OutboxEntry& entry : f.sync.outbox()->entries) {
                if (entry.operation.as<OutboxOperation::CreateTask>())
                    return &entry;
            }
            return nullptr;
        };
        QVERIFY(creation() && !creation()->sentAt);
        f.backend->releaseHeld();
        // The label change is out; the creation's turn has not come.
        QTRY_COMPARE(f.backend->callsOf(QStringLiteral("replaceTaskLabels")).size(), 1);
        QCOMPARE(f.backend->heldCount(), 1);
        QVERIFY(creation() && creation()->sentAt);

        f.backend->releaseHeld();
        QVERIFY(waitUntilFinished(replay));
        QCOMPARE(f.backend->callsOf(QStringLiteral("createTask")).size(), 1);
        QVERIFY(f.host.events.contains(QStringLiteral("created %1 as 1001").arg(localID)));
        QVERIFY(f.saved());
        QVERIFY(f.onDisk().entries.isEmpty());
    }

    // A quit while the change before a creation is out: the creation's mark made ahead is taken back on disk (its
    // request never left), and the replay, should it go on, marks it afresh and saves that before its request.
    void settlingTakesBackTheMarksOfCreationsWhoseTurnHasNotCome()
    {
        SyncFixture f;
        f.sync.queue(OutboxOperation::setLabels(7, {}));
        const qint64 localID = f.sync.createTask(QStringLiteral("Renew"), QString(), std::nullopt, 5).id;
        QVERIFY(f.saved());
        f.backend->script(QStringLiteral("replaceTaskLabels"), {FakeBehaviour::hold()});
        std::optional<OutboxEntry> onDiskAtRequest;
        f.backend->onCall = [&f, &onDiskAtRequest](const FakeCall& call) {
            if (call.operation == QLatin1String("createTask"))
                onDiskAtRequest =
                    OfflineStoreCore(f.workspacePath(), kServer, QStringLiteral("ada")).loadOutbox().entries.value(0);
        };
        const auto replay = watch(f.sync.sendNow());
        QTRY_COMPARE(f.backend->heldCount(), 1);
        QVERIFY(f.sync.outbox()->entries.value(1).sentAt);
        QVERIFY(f.saved());
        QVERIFY(f.onDisk().entries.value(1).sentAt);

        QVERIFY(!runToEnd(f.sync.settlePendingWrites(20ms)).failed());
        const OutboxEntry kept = f.onDisk().entries.value(1);
        QVERIFY(kept.operation.as<OutboxOperation::CreateTask>());
        QCOMPARE(kept.sentAt, std::nullopt);
        QCOMPARE(kept.replyDueBy, std::nullopt);
        QCOMPARE(f.sync.outbox()->entries.value(1).sentAt, std::nullopt);

        f.backend->releaseHeld();
        QVERIFY(waitUntilFinished(replay));
        QCOMPARE(f.backend->callsOf(QStringLiteral("createTask")).size(), 1);
        QVERIFY(onDiskAtRequest && onDiskAtRequest->operation.as<OutboxOperation::CreateTask>());
        QCOMPARE(onDiskAtRequest->sentAt, std::optional(f.host.clock));
        QCOMPARE(onDiskAtRequest->replyDueBy, std::optional(f.host.clock.addSecs(30)));
        QVERIFY(f.host.events.contains(QStringLiteral("created %1 as 1001").arg(localID)));
    }

    void settlingQueuesWhatFoundNoAnswer()
    {
        SyncFixture f;
        f.backend->script(QStringLiteral("createTask"), {FakeBehaviour::hold()});
        const Instant sentAt = f.host.clock;
        const auto creating = watch([](OfflineSync& sync, FakeBackend& backend) -> QCoro::Task<void> {
            const OfflineSync::Sending sending(
                sync, OutboxOperation::createTask(0, QStringLiteral("Renew"), QString(), std::nullopt, 5));
            co_await backend.createTask(QStringLiteral("Renew"), QString(), std::nullopt, 5);
        }(f.sync, *f.backend));
        QTRY_COMPARE(f.backend->heldCount(), 1);
        QVERIFY(f.sync.hasChangesInFlight());
        f.host.clock = Instant::fromSecs(1'800'000'060);

        QVERIFY(!runToEnd(f.sync.settlePendingWrites(20ms)).failed());
        QVERIFY(!f.sync.hasChangesInFlight());
        QCOMPARE(f.host.events, QStringList{QStringLiteral("queued -1")});
        const OutboxFile saved = f.onDisk();
        QCOMPARE(saved.entries.size(), 1);
        const auto* creation = saved.entries.first().operation.as<OutboxOperation::CreateTask>();
        QVERIFY(creation);
        QCOMPARE(creation->localID, -1);
        QCOMPARE(creation->title, QStringLiteral("Renew"));
        QCOMPARE(saved.entries.first().sentAt, std::optional<Instant>(sentAt));
        // Its answer was due within the request's timeout of its sending.
        QCOMPARE(saved.entries.first().replyDueBy, std::optional<Instant>(sentAt.addSecs(30)));

        f.backend->releaseHeld();
        QVERIFY(waitUntilFinished(creating));
    }
};

QTEST_GUILESS_MAIN(TestOfflineSync)
#include "tst_offlinesync.moc"
