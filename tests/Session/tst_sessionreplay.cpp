// Sending the queued changes: re-keying of tasks created offline, refusals and their one alert, failures that stop
// the replay, joining a running replay, the retry loop, reconnect opportunities and adopting the cached workspace.
#include "FakeBackend.h"
#include "SessionFakes.h"
#include "SessionTesting.h"
#include "TaskOutcome.h"

#include "Backend/APIError.h"
#include "Offline/OfflineStore.h"
#include "Offline/OfflineStoreCore.h"
#include "Offline/OutboxFile.h"
#include "Session/AppSession.h"

#include <QCoroTimer>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The fixture's store and its direct file reader are both built from this address, the workspace
// path and the user name "ada". All three must agree, or the tests would read other files than the
// session writes.
const QUrl kServer(QStringLiteral("https://tasks.example.com"));
const QString kAlertTitle = QStringLiteral("Some Offline Changes Couldn’t Be Sent");

// Project 5 is also the project the offline creations name and the one the cached workspace holds,
// so a task made without a project belongs with them.
VikunjaTask task(qint64 id, const QString& title, qint64 projectID = 5)
{
    VikunjaTask t;
    t.id = id;
    t.title = title;
    t.projectID = projectID;
    return t;
}

VikunjaLabel label(qint64 id, const QString& title)
{
    VikunjaLabel l;
    l.id = id;
    l.title = title;
    return l;
}

// A signed-in server session over the in-memory backend, with its offline store; the retry loop's waits are
// recorded and last one turn of the event loop.
struct ReplaySession : SessionFixture
{
    // Shared with the session: when the session drops its client, the fixture still holds this
    // one, so its calls can be checked afterwards and the same backend installed again.
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    // Reads and writes the offline files directly, past the session. Checks through it show what
    // is on disk, not what the session holds in memory, and some tests seed the files with it.
    OfflineStoreCore files{workspacePath(), kServer, QStringLiteral("ada")};
    // The waits the retry loop asked for, in seconds and in order, not the time that really
    // passed.
    QList<qint64> waits;

    ReplaySession()
    {
        SessionTesting::of(session).setMode(WorkspaceMode::server);
        SessionTesting::of(session).setServerAddress(kServer.toString());
        SessionTesting::of(session).setUsername(QStringLiteral("ada"));
        SessionTesting::of(session).setClient(backend);
        session->offlineSync().setStore(
            std::make_shared<OfflineStore>(workspacePath(), kServer, QStringLiteral("ada")));
        SessionTesting::of(session).setPhase(SessionPhase::signedIn);
        // Replaces the real waiting, so a back-off of many minutes runs in milliseconds. A test
        // that needs the loop to stay in its wait sets a sleeper of its own.
        session->offlineSync().setRetrySleeper(
            [this](std::chrono::seconds wait, CancellationToken) -> QCoro::Task<void> {
                waits.append(wait.count());
                co_await QCoro::sleepFor(1ms);
            });
    }

    // Puts a task on the server and on screen.
    void show(const VikunjaTask& t)
    {
        backend->tasks.append(t);
        QList<VikunjaTask> list = session->tasks();
        list.append(t);
        SessionTesting::of(session).setTasks(list);
    }
    // Waits for the save that is the latest at the time of the call. No handle means that no save
    // is outstanding, which counts as saved.
    bool saved()
    {
        const BackgroundTaskHandle last = session->offlineSync().lastSave();
        return !last || waitUntilFinished(watch(last->wait()));
    }
    // Runs a replay to its end and then waits for the save it led to, so a test may read the files
    // right after. A failed replay gives false without waiting.
    bool drain() { return !runToEnd(session->drainOutbox()).failed() && saved(); }
    // One id for each entry, in queue order, so a task with two queued changes appears twice. A
    // missing outbox gives the same empty list as an empty one.
    QList<qint64> queuedIDs() const
    {
        QList<qint64> ids;
        if (session->offlineSync().outbox()) {
            for (const OutboxEntry& entry : session->offlineSync().outbox()->entries)
                ids.append(entry.operation.taskID());
        }
        return ids;
    }
};

} // namespace

// Lets the data-driven test below keep a phase in a test column and fetch it again. It has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(SessionPhase)

class TestSessionReplay : public QObject
{
    Q_OBJECT

    QTemporaryDir m_cache;

private slots:
    // Runs once before the tests, so that sessions made by them find the temporary directory as
    // their cache home instead of the user's own.
    void initTestCase() { qputenv("XDG_CACHE_HOME", m_cache.path().toUtf8()); }

    // Three changes are queued for one task that the server does not know yet. The creation goes
    // out first and is answered with 42; the update and the labels, both queued under -1, must
    // then be sent with 42.
    void aCreationAnsweredGivesTheLocalTaskItsServerID()
    {
        ReplaySession s;
        // Far from the local id -1, so that a call or row still carrying the local id cannot pass
        // for the server's.
        s.backend->nextID = 42;
        // The first task created offline gets the id -1, which the label change below and the
        // checks on the old id rely on.
        s.session->createTaskOffline(QStringLiteral("Renew"), QString(), std::nullopt, 5, true);
        VikunjaTask edited = s.session->tasks().first();
        edited.title = QStringLiteral("Renew passport");
        s.session->offlineSync().queue(OutboxOperation::updateTask(edited, TaskFieldSet::all(false)));
        s.session->offlineSync().queue(OutboxOperation::setLabels(-1, {label(3, QStringLiteral("Home"))}));
        // Taken before the replay: one more afterwards means that the new id was announced once,
        // and not again for the two changes that followed the creation.
        const qint64 sequence = SessionTesting::d(*s.session).taskResolutionSequence();

        QVERIFY(s.drain());
        // The order matters as much as the calls: the creation has to be answered before the
        // changes that need its id, and the lists are reloaded once, after the last change.
        QCOMPARE(s.backend->operations(),
                 (QStringList{QStringLiteral("createTask"), QStringLiteral("updateTask"),
                              QStringLiteral("replaceTaskLabels"), QStringLiteral("listTasks")}));
        QCOMPARE(s.backend->callsOf(QStringLiteral("updateTask")).first().ids, QList<qint64>{42});
        QCOMPARE(s.backend->callsOf(QStringLiteral("replaceTaskLabels")).first().ids, QList<qint64>{42});
        QCOMPARE(s.session->selectedTaskID(), std::optional<qint64>(42));
        // The reload returns task 42 as well. It has to land on the re-keyed row; a row left under
        // -1 would make two.
        QCOMPARE(s.session->tasks().size(), 1);
        QCOMPARE(s.session->tasks().first().id, 42);
        QCOMPARE(s.session->tasks().first().title, QStringLiteral("Renew passport"));

        QCOMPARE(SessionTesting::d(*s.session).taskResolutionSequence(), sequence + 1);
        const auto* rekeyed = std::get_if<TaskResolution::Rekeyed>(&s.session->taskResolutions().last().kind);
        QVERIFY(rekeyed);
        QCOMPARE(rekeyed->oldID, -1);
        QCOMPARE(rekeyed->task.id, 42);

        QVERIFY(!s.session->isOffline());
        QVERIFY(s.session->pendingSyncTaskIDs().isEmpty());
        // With no entry left that names -1, the step from -1 to 42 has no further use and is not
        // kept.
        QVERIFY(s.session->offlineSync().outbox()->idMap.isEmpty());
        QVERIFY(s.files.loadOutbox().entries.isEmpty());
        QVERIFY(!s.session->errorTitle());
    }

    // The sorted list on screen follows the new id: the row of the local id goes, no second row comes.
    void aCreationAnsweredLeavesOneRowInTheSortedList()
    {
        // The sorted list is asked for before the replay as well as after it, so a row remembered
        // from the first time under -1 would show up in the second.
        ReplaySession s;
        s.backend->nextID = 42;
        s.session->createTaskOffline(QStringLiteral("Renew"), QString(), std::nullopt, 5, true);
        QCOMPARE(s.session->visibleTasksFlat(TaskListSortOption::title).size(), 1);

        QVERIFY(s.drain());
        const QList<VikunjaTask> shown = s.session->visibleTasksFlat(TaskListSortOption::title);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().id, 42);
    }

    // The update and the labels aim at -1, a task the server never accepted, so there is no id to
    // send them with. They leave the queue with the creation, and the alert has one line, for the
    // creation alone.
    void aRefusedCreationDropsItsLaterChangesUnsent()
    {
        ReplaySession s;
        s.backend->script(QStringLiteral("createTask"), {FakeBehaviour::refuse(400)});
        s.session->createTaskOffline(QStringLiteral("Renew"), QString(), std::nullopt, 5, false);
        s.session->offlineSync().queue(
            OutboxOperation::updateTask(s.session->tasks().first(), TaskFieldSet::all(false)));
        s.session->offlineSync().queue(OutboxOperation::setLabels(-1, {label(3, QStringLiteral("Home"))}));

        QVERIFY(s.drain());
        QCOMPARE(s.backend->operations(), (QStringList{QStringLiteral("createTask"), QStringLiteral("listTasks")}));
        QCOMPARE(s.session->errorMessage(), std::optional(QStringLiteral("Renew: Refused with status 400.")));
        QCOMPARE(s.session->errorTitle(), std::optional(kAlertTitle));
        // The refused task is not lost: it keeps its local id and moves from the entries to the
        // failed creations. There it is remembered without being sent again by the next replay.
        QCOMPARE(SessionTesting::d(*s.session).failedOfflineCreateIDs(), AppSession::IDSet{-1});
        QCOMPARE(s.session->offlineSync().outbox()->failedCreates.size(), 1);
        QCOMPARE(s.session->offlineSync().outbox()->failedCreates.first().id, -1);
        QVERIFY(s.session->offlineSync().outbox()->entries.isEmpty());
    }

    // Three outcomes in one replay: task 7 is reported missing and is removed without a word,
    // while 8 and 9 are refused and share one alert. None of them stops the replay, so the queue
    // ends empty.
    void refusalsAreReportedOnceInQueueOrderAndAMissingTaskGoesSilently()
    {
        ReplaySession s;
        s.show(task(7, QStringLiteral("Gone elsewhere")));
        s.show(task(8, QStringLiteral("Call bank")));
        s.show(task(9, QStringLiteral("Water plants")));
        s.backend->tasks.removeIf([](const VikunjaTask& t) { return t.id == 7; }); // deleted on another device
        // The failure is tied to the task's id, not to the order of calls. Tasks 7 and 8 both fail
        // with status 404; only this error, with its code 4002, says that the task is gone. The
        // status alone must not remove a task from the list.
        s.backend->behaveWhen(
            QStringLiteral("updateTask"), [](const FakeCall& c) { return c.ids == QList<qint64>{7}; },
            FakeBehaviour::failWith(APIError::http(404, 4002, QStringLiteral("The task does not exist."))));
        s.backend->refuseWhen(
            QStringLiteral("updateTask"), [](const FakeCall& c) { return c.ids == QList<qint64>{8}; }, 404);
        s.backend->script(QStringLiteral("deleteTask"), {FakeBehaviour::refuse(403)});
        // With task 7 selected, the check further down can tell whether its removal also gives up
        // the selection.
        SessionTesting::of(s.session).setSelectedTaskID(7);
        s.session->offlineSync().queue(
            OutboxOperation::updateTask(task(7, QStringLiteral("Gone elsewhere")), TaskFieldSet::all(false)));
        s.session->offlineSync().queue(
            OutboxOperation::updateTask(task(8, QStringLiteral("Call bank")), TaskFieldSet::all(false)));
        // The deletion is given an id and no title, so the "Water plants" in the alert has to come
        // from elsewhere; the task was put on screen for that.
        s.session->offlineSync().queue(OutboxOperation::deleteTask(9));

        QVERIFY(s.drain());
        QCOMPARE(s.session->errorMessage(), std::optional(QStringLiteral("Call bank: Refused with status 404.\n"
                                                                         "Water plants: Refused with status 403.")));
        QCOMPARE(s.session->errorTitle(), std::optional(kAlertTitle));
        // Searched for rather than taken from the end, because the test does not fix where among
        // the resolutions the deletion stands.
        const auto deleted = std::find_if(s.session->taskResolutions().cbegin(), s.session->taskResolutions().cend(),
                                          [](const TaskResolution& r) {
                                              const auto* d = std::get_if<TaskResolution::Deleted>(&r.kind);
                                              return d && d->id == 7;
                                          });
        QVERIFY(deleted != s.session->taskResolutions().cend());
        QVERIFY(s.session->selectedTaskID() != std::optional<qint64>(7));
        QVERIFY(std::none_of(s.session->tasks().cbegin(), s.session->tasks().cend(),
                             [](const VikunjaTask& t) { return t.id == 7; }));
        QVERIFY(s.session->offlineSync().outbox()->entries.isEmpty());
    }

    // Task 7 is sent, 8 meets a transport failure, and 9 is not tried. An unreachable server says
    // nothing about the change itself, so 8 stays at the head of the queue with 9 behind it, and
    // no alert appears.
    void anUnreachableServerStopsTheReplayAndKeepsTheRest()
    {
        ReplaySession s;
        // Without this the stop would schedule no retry, and the check for a retry task at the end
        // would fail.
        SessionTesting::of(s.session).setAutomaticReconnectionEnabled(true);
        for (qint64 id : {7, 8, 9})
            s.show(task(id, QStringLiteral("T%1").arg(id)));
        s.backend->behaveWhen(
            QStringLiteral("updateTask"), [](const FakeCall& c) { return c.ids == QList<qint64>{8}; },
            FakeBehaviour::transport());
        for (qint64 id : {7, 8, 9})
            s.session->offlineSync().queue(
                OutboxOperation::updateTask(task(id, QStringLiteral("T%1 edited").arg(id)), TaskFieldSet::all(false)));
        SessionTesting::d(*s.session).stopOfflineRecovery(); // the queueing's own loop is not the one under test
        // The retry that the stop schedules waits while the test looks, as its 30 s would.
        s.session->offlineSync().setRetrySleeper(
            [](std::chrono::seconds, CancellationToken token) -> QCoro::Task<void> {
                // Ends on cancellation alone, so the scheduled retry is still waiting when its
                // handle is checked. With the fixture's 1 ms sleeper it could already have sent
                // again while the test waited for the save.
                while (!token.isCancelled())
                    co_await QCoro::sleepFor(5ms);
            });

        QVERIFY(s.drain());
        QCOMPARE(s.queuedIDs(), (QList<qint64>{8, 9}));
        QCOMPARE(s.session->pendingSyncTaskIDs(), (AppSession::IDSet{8, 9}));
        QCOMPARE(s.files.loadOutbox().entries.size(), 2);
        QVERIFY(s.session->isOffline());
        QVERIFY(!s.session->errorTitle());
        // Entry 8 was being sent when the connection failed. It must go back to plain waiting, or
        // it would still count as under way with no replay running.
        QVERIFY(!s.session->offlineSync().inFlightEntryID());
        QVERIFY(s.session->offlineSync().retryTask());
        QVERIFY(!s.session->offlineSync().activeDrain());
    }

    // A 401 concerns the login and not the change, so the change is kept for after the next
    // sign-in instead of being reported as refused.
    void aRejectedCredentialKeepsTheEntryWithoutAnAlert()
    {
        ReplaySession s;
        s.show(task(7, QStringLiteral("Call bank")));
        s.backend->script(QStringLiteral("updateTask"), {FakeBehaviour::refuse(401)});
        s.session->offlineSync().queue(
            OutboxOperation::updateTask(task(7, QStringLiteral("Call bank")), TaskFieldSet::all(false)));
        // The refusal resets the session, so the entry is brought to disk first; the file is what
        // must survive.
        QVERIFY(s.saved());

        QVERIFY(s.drain());
        QCOMPARE(s.backend->callsOf(QStringLiteral("updateTask")).size(), 1);
        // Only the title for refused changes is ruled out. The sign-out may show an alert of its
        // own.
        QVERIFY(s.session->errorTitle() != std::optional(kAlertTitle));
        QCOMPARE(s.files.loadOutbox().entries.size(), 1);
        // The reset may already have taken the outbox out of memory, so this is checked only if
        // there is one. The file above is the firm proof.
        if (s.session->offlineSync().outbox())
            QCOMPARE(s.queuedIDs(), QList<qint64>{7});
    }

    // Two replays at once would send the same entry twice. The second caller therefore waits for
    // the running one, and the backend sees a single update.
    void laterCallersJoinTheRunningReplay()
    {
        ReplaySession s;
        s.show(task(7, QStringLiteral("Call bank")));
        s.backend->script(QStringLiteral("updateTask"), {FakeBehaviour::hold()});
        s.session->offlineSync().queue(
            OutboxOperation::updateTask(task(7, QStringLiteral("Call bank")), TaskFieldSet::all(false)));

        const auto first = watch(s.session->drainOutbox());
        // From here the first replay is known to be paused inside its request, which makes the
        // next call a true latecomer and not the one that starts the replay.
        QVERIFY(QTest::qWaitFor([&] { return s.backend->heldCount() == 1; }, 10000));
        const auto second = watch(s.session->drainOutbox());
        // Gives the second call a chance to end too early, before the check that it has not.
        QCoreApplication::processEvents();
        QVERIFY(!second->finished);
        s.backend->releaseHeld();
        QVERIFY(waitUntilFinished(second));
        // Both wait for the same replay, and which of them is resumed first is left open.
        QVERIFY(first->finished || waitUntilFinished(first));
        QCOMPARE(s.backend->callsOf(QStringLiteral("updateTask")).size(), 1);
        QVERIFY(!s.session->offlineSync().activeDrain());

        // Nothing queued, or a local workspace: back at once, nothing asked of the backend.
        s.backend->clearCalls();
        QVERIFY(s.drain());
        // In a local workspace even a queued deletion is not sent, so this case differs from the
        // one before it, where the queue was empty.
        SessionTesting::of(s.session).setMode(WorkspaceMode::local);
        s.session->offlineSync().queue(OutboxOperation::deleteTask(7));
        QVERIFY(s.drain());
        QVERIFY(s.backend->calls().isEmpty());
    }

    // A replay or a refresh whose credential is refused resets the session before its first pause; no handle of
    // it is left behind, so that once signed in again the next replay sends and the next refresh loads.
    void aResetBeforeTheFirstPauseLeavesNoRunningHandle_data()
    {
        QTest::addColumn<bool>("replay");
        QTest::newRow("replay") << true;
        QTest::newRow("refresh") << false;
    }
    void aResetBeforeTheFirstPauseLeavesNoRunningHandle()
    {
        QFETCH(bool, replay);
        ReplaySession s;
        s.show(task(7, QStringLiteral("Call bank")));
        if (replay) {
            s.backend->script(QStringLiteral("updateTask"), {FakeBehaviour::refuse(401)});
            s.session->offlineSync().queue(
                OutboxOperation::updateTask(task(7, QStringLiteral("Call bank")), TaskFieldSet::all(false)));
            // The refusal comes without a pause, so the whole run, reset included, can be over
            // before the call that started it returns. A handle stored after that would name a
            // finished run, and later callers would join it instead of sending.
            QVERIFY(s.drain());
        } else {
            s.backend->script(QStringLiteral("listProjects"), {FakeBehaviour::refuse(401)});
            QVERIFY(!runToEnd(s.session->refresh()).failed());
        }
        QCOMPARE(s.session->phase(), SessionPhase::signedOut);
        QVERIFY(!s.session->offlineSync().activeDrain());
        QVERIFY(!s.session->activeRefresh());

        // Signs in again by hand with the same backend, server and account. The calls are cleared
        // so that the counts at the end cover the second session alone; a leftover handle would
        // leave one of them at 0.
        SessionTesting::of(s.session).setClient(s.backend);
        s.session->offlineSync().setStore(
            std::make_shared<OfflineStore>(s.workspacePath(), kServer, QStringLiteral("ada")));
        SessionTesting::of(s.session).setPhase(SessionPhase::signedIn);
        s.backend->clearCalls();
        s.session->offlineSync().queue(
            OutboxOperation::updateTask(task(7, QStringLiteral("Call bank")), TaskFieldSet::all(false)));
        QVERIFY(s.drain());
        QVERIFY(!runToEnd(s.session->refresh()).failed());
        QCOMPARE(s.backend->callsOf(QStringLiteral("updateTask")).size(), 1);
        QCOMPARE(s.backend->callsOf(QStringLiteral("listProjects")).size(), 1);
    }

    // The change is sent as an ordinary update, yet the task must leave the open list and be
    // announced as completed, not as deleted.
    void anUpdateRepliedDoneLeavesTheOpenList()
    {
        ReplaySession s;
        s.show(task(7, QStringLiteral("Call bank")));
        VikunjaTask done = task(7, QStringLiteral("Call bank"));
        done.done = true;
        s.session->offlineSync().queue(OutboxOperation::updateTask(done, TaskFieldSet::all(false)));
        QVERIFY(s.drain());
        QVERIFY(s.session->tasks().isEmpty());
        QVERIFY(std::get_if<TaskResolution::Completed>(&s.session->taskResolutions().last().kind));
    }

    // The loop waits before each attempt and doubles the wait up to 300 s. A further change must
    // not set it back to the start, and an emptied queue ends it.
    void theRetryLoopBacksOffWithoutRestarting()
    {
        ReplaySession s;
        SessionTesting::of(s.session).setAutomaticReconnectionEnabled(true);
        s.show(task(7, QStringLiteral("Call bank")));
        // Six failures and then normal answers, so the seventh attempt is the first to succeed.
        s.backend->script(QStringLiteral("updateTask"), QList<FakeBehaviour>(6, FakeBehaviour::transport()));
        s.session->offlineSync().queue(
            OutboxOperation::updateTask(task(7, QStringLiteral("Call bank")), TaskFieldSet::all(false)));
        const BackgroundTaskHandle loop = s.session->offlineSync().retryTask();
        QVERIFY(loop);
        // A second change while the loop waits does not reset it.
        s.session->offlineSync().queue(OutboxOperation::deleteTask(8));
        // The same handle means the same loop with its place in the back-off; a new loop would
        // begin again at 30 s.
        QCOMPARE(s.session->offlineSync().retryTask(), loop);

        QVERIFY(QTest::qWaitFor([&] { return !s.session->offlineSync().retryTask(); }, 20000));
        // Attempts follow the waits of 30, 60, 120, 240, 300 and 300 s and fail; the one after the
        // last 300 s gets through. Doubling 240 would give 480, which the limit cuts to 300.
        QCOMPARE(s.waits, (QList<qint64>{30, 60, 120, 240, 300, 300, 300}));
        QVERIFY(s.session->offlineSync().outbox()->entries.isEmpty());

        // The next queued change starts a new loop that waits 30 s again.
        s.waits.clear();
        // One failure this time: the attempt after 30 s fails and the one after 60 s succeeds,
        // which gives the two waits checked below.
        s.backend->script(QStringLiteral("deleteTask"), {FakeBehaviour::transport()});
        s.session->offlineSync().queue(OutboxOperation::deleteTask(7));
        QVERIFY(s.session->offlineSync().retryTask() && s.session->offlineSync().retryTask() != loop);
        QVERIFY(QTest::qWaitFor([&] { return !s.session->offlineSync().retryTask(); }, 20000));
        QCOMPARE(s.waits, (QList<qint64>{30, 60}));
    }

    // Dropping the handle is not enough: the loop may be asleep at that moment, and it must not
    // send for an account that has been left once it wakes.
    void signingOutDuringAWaitCancelsTheLoop()
    {
        ReplaySession s;
        SessionTesting::of(s.session).setAutomaticReconnectionEnabled(true);
        bool released = false;
        s.session->offlineSync().setRetrySleeper(
            [&](std::chrono::seconds, CancellationToken token) -> QCoro::Task<void> {
                while (!token.isCancelled() && !released)
                    co_await QCoro::sleepFor(1ms);
            });
        s.session->offlineSync().queue(OutboxOperation::deleteTask(7));
        QVERIFY(s.session->offlineSync().retryTask());
        SessionTesting::d(*s.session).clearSessionState();
        QVERIFY(!s.session->offlineSync().retryTask());
        // Ends the wait even if the token was not cancelled. A loop that survived the sign-out
        // would now go on to send, and the backend would have a call.
        released = true;
        // Also lets the sleeping coroutine see the change and finish before the local flag it
        // refers to goes out of scope.
        QTest::qWait(20);
        QVERIFY(s.backend->calls().isEmpty());
    }

    // Neither queueing a change nor asking for recovery outright may start a loop, a monitor or a
    // bridge while the setting is off.
    void withoutAutomaticReconnectionNothingWatches()
    {
        ReplaySession s;
        s.session->offlineSync().queue(OutboxOperation::deleteTask(7));
        SessionTesting::d(*s.session).startOfflineRecovery();
        QVERIFY(!s.session->offlineSync().retryTask());
        QVERIFY(!SessionTesting::d(*s.session).connectivityMonitor());
        QVERIFY(!SessionTesting::d(*s.session).offlineRecoveryBridge());
        QCOMPARE(s.path->starts, 0);
        // Other callers still send.
        QVERIFY(s.drain());
        QCOMPARE(s.backend->callsOf(QStringLiteral("deleteTask")).size(), 1);
    }

    void theNetworkReturningOrTheAppComingForwardStartsAReplay()
    {
        ReplaySession s;
        SessionTesting::of(s.session).setAutomaticReconnectionEnabled(true);
        // These waits end only when cancelled, so the retry loop cannot send anything here. Each
        // call the backend sees comes from the network report or the activation.
        s.session->offlineSync().setRetrySleeper(
            [](std::chrono::seconds, CancellationToken token) -> QCoro::Task<void> {
                while (!token.isCancelled())
                    co_await QCoro::sleepFor(5ms);
            });
        SessionTesting::d(*s.session).startOfflineRecovery();
        QCOMPARE(s.path->starts, 1);
        s.session->offlineSync().queue(OutboxOperation::deleteTask(7));

        // The first report after start-up is the starting point, even when it says the network is there.
        s.path->send(true);
        QTest::qWait(20);
        QVERIFY(s.backend->calls().isEmpty());

        // Only the step from unreachable to reachable counts as the network returning, so both
        // reports are needed.
        s.path->send(false);
        s.path->send(true);
        // The replay runs on its own with no handle to wait for here: first a call must arrive,
        // then the queue must empty.
        QVERIFY(QTest::qWaitFor([&] { return !s.backend->calls().isEmpty(); }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return s.session->offlineSync().outbox()->entries.isEmpty(); }, 10000));
        // The replay ends with a reload of the lists; the next change is queued once it is over.
        QVERIFY(QTest::qWaitFor([&] { return !s.session->offlineSync().activeDrain(); }, 10000));

        s.backend->clearCalls();
        s.session->offlineSync().queue(OutboxOperation::deleteTask(8));
        s.activation.activate();
        QVERIFY(QTest::qWaitFor([&] { return s.backend->callsOf(QStringLiteral("deleteTask")).size() == 1; }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return !s.session->offlineSync().activeDrain(); }, 10000));

        // Restarting recovery replaces the watchers; stopping it silences them.
        SessionTesting::d(*s.session).startOfflineRecovery();
        // The old watcher is cancelled as the new one starts, giving one cancel and two starts.
        // Were it left running, one network change would be reported twice.
        QCOMPARE(s.path->cancels, 1);
        QCOMPARE(s.path->starts, 2);
        SessionTesting::d(*s.session).stopOfflineRecovery();
        QCOMPARE(s.path->cancels, 2);
        s.backend->clearCalls();
        s.session->offlineSync().queue(OutboxOperation::deleteTask(9));
        // Queueing with the setting on starts a retry loop of its own, so recovery is stopped once
        // more before the activation is tried.
        SessionTesting::d(*s.session).stopOfflineRecovery();
        s.activation.activate();
        QTest::qWait(20);
        QVERIFY(s.backend->calls().isEmpty());
    }

    // Adoption needs a cache on disk, a session that is still restoring and an attempt that is
    // still the latest. The first row meets all three; each of the others breaks just one.
    void adoptingTheCachedWorkspace_data()
    {
        QTest::addColumn<bool>("hasCache");
        QTest::addColumn<SessionPhase>("phase");
        QTest::addColumn<bool>("newerAttempt");
        QTest::addColumn<bool>("adopted");
        QTest::newRow("cache while restoring") << true << SessionPhase::restoring << false << true;
        QTest::newRow("no cache") << false << SessionPhase::restoring << false << false;
        QTest::newRow("not restoring") << true << SessionPhase::signedOut << false << false;
        QTest::newRow("a newer attempt") << true << SessionPhase::restoring << true << false;
    }
    void adoptingTheCachedWorkspace()
    {
        QFETCH(bool, hasCache);
        QFETCH(SessionPhase, phase);
        QFETCH(bool, newerAttempt);
        QFETCH(bool, adopted);

        ReplaySession s;
        SessionTesting::of(s.session).setClient(nullptr);
        SessionTesting::of(s.session).setPhase(phase);
        // The same number is handed to the adoption below, which makes it the current attempt
        // until a newer one is set.
        SessionTesting::of(s.session).setLatestAttempt(3);
        if (hasCache) {
            CachedWorkspace cache;
            cache.username = QStringLiteral("someone else"); // the file belongs to the account by its name
            // The later task stands first in the file, but task 1 must come first in the session:
            // the adopted list is put in order and not taken over as it was stored.
            VikunjaTask later = task(2, QStringLiteral("B"));
            later.dueDate = Instant::fromSecs(1'900'000'000);
            VikunjaTask sooner = task(1, QStringLiteral("A"));
            sooner.dueDate = Instant::fromSecs(1'850'000'000);
            cache.tasks = {later, sooner};
            Project project;
            project.id = 5;
            project.title = QStringLiteral("Home");
            cache.projects = {project};
            cache.labels = {label(3, QStringLiteral("Errand"))};
            cache.descriptionFormat = TaskDescriptionFormat::markdown;
            cache.apiVersion = APIVersion::v2;
            s.files.saveCache(cache);
        }
        const auto outcome = watch(SessionTesting::d(*s.session).adoptCachedWorkspace(s.backend, 3));
        // The adoption has already begun and is paused at this point. For the attempt to be
        // noticed as outdated, it must be compared after the pause as well, before anything in the
        // session changes.
        if (newerAttempt)
            SessionTesting::of(s.session).setLatestAttempt(4);
        QVERIFY(waitUntilFinished(outcome));
        QCOMPARE(outcome->get(), adopted);
        // A declined adoption leaves no trace: the phase is what it was and the backend it was
        // offered is not installed.
        if (!adopted) {
            QCOMPARE(s.session->phase(), phase);
            QVERIFY(!s.session->client());
            return;
        }
        QCOMPARE(s.session->phase(), SessionPhase::signedIn);
        QCOMPARE(s.session->client(), std::shared_ptr<TaskBackend>(s.backend));
        // Signed in from the cache alone: the session counts as offline, and adopting asks nothing
        // of the server, as the empty call list at the end shows.
        QVERIFY(s.session->isOffline());
        QVERIFY(SessionTesting::d(*s.session).hasLoadedTasks());
        QCOMPARE(s.session->tasks().size(), 2);
        QCOMPARE(s.session->tasks().first().id, 1);
        QCOMPARE(s.session->projects().size(), 1);
        QCOMPARE(s.session->labelCatalog().size(), 1);
        QCOMPARE(s.session->descriptionFormat(), TaskDescriptionFormat::markdown);
        QVERIFY(s.backend->calls().isEmpty());
    }

    // Refusals an earlier run kept for want of its alert are shown when the cache is adopted, though nothing waits
    // to be sent and the server cannot be reached, and leave the outbox on disk.
    void adoptingTheCachedWorkspaceShowsTheRefusalsAnEarlierRunKept()
    {
        ReplaySession s;
        SessionTesting::of(s.session).setClient(nullptr);
        SessionTesting::of(s.session).setPhase(SessionPhase::restoring);
        SessionTesting::of(s.session).setLatestAttempt(3);
        CachedWorkspace cache;
        cache.username = QStringLiteral("ada");
        s.files.saveCache(cache);
        auto outbox = std::make_shared<OutboxFile>();
        outbox->unreportedFailures = {QStringLiteral("Call bank: Refused with status 500.")};
        s.files.saveOutbox(*outbox);
        // The adoption is called directly, so the outbox is handed to the session here as well as
        // written to disk.
        s.session->offlineSync().setOutbox(outbox);

        const auto outcome = watch(SessionTesting::d(*s.session).adoptCachedWorkspace(s.backend, 3));
        QVERIFY(waitUntilFinished(outcome));
        QVERIFY(outcome->get());
        QCOMPARE(s.session->errorTitle(), std::optional(kAlertTitle));
        QCOMPARE(s.session->errorMessage(), std::optional(QStringLiteral("Call bank: Refused with status 500.")));
        // The refusals are cleared in memory first and on disk by a save that follows, so the file
        // is read only after that save.
        QVERIFY(s.saved());
        QVERIFY(s.files.loadOutbox().unreportedFailures.isEmpty());
    }

    // Saves asked for while an earlier one writes wait as one, with the newest outbox; an outbox-only request does
    // not drop the cache of a request before it. Waiting for the latest save waits for its snapshot on disk.
    void savesWaitingTheirTurnWriteTheNewestSnapshot()
    {
        // The first save is under way when a full one is asked for, which has to wait. Two
        // outbox-only requests then join the waiting one, so two writes serve four requests.
        ReplaySession s;
        s.show(task(7, QStringLiteral("Call bank")));
        s.session->offlineSync().enqueue(OutboxOperation::deleteTask(7));
        s.session->offlineSync().enqueue(OutboxOperation::deleteTask(8));
        s.session->offlineSync().saveOutbox();
        const BackgroundTaskHandle writing = s.session->offlineSync().lastSave();
        SessionTesting::d(*s.session).persistOfflineState();
        const BackgroundTaskHandle waiting = s.session->offlineSync().lastSave();
        QVERIFY(waiting != writing);
        for (qint64 id : {7, 8}) {
            s.session->offlineSync().outbox()->entries.removeIf(
                [id](const OutboxEntry& e) { return e.operation.taskID() == id; });
            s.session->offlineSync().saveOutbox();
            // The same handle each time: the request joined the waiting save instead of lining up
            // behind it. The queue shrinks from two entries to none meanwhile, and the one write
            // must store the last state.
            QCOMPARE(s.session->offlineSync().lastSave(), waiting);
        }
        QVERIFY(waitUntilFinished(watch(waiting->wait())));
        // The cache came from the full request alone. Finding it on disk shows that the
        // outbox-only requests after it did not replace that part of the save.
        QCOMPARE(s.files.loadCache()->tasks, QList<VikunjaTask>{task(7, QStringLiteral("Call bank"))});
        QVERIFY(s.files.loadOutbox().entries.isEmpty());
    }
};

// Runs the tests under an application object without a GUI; the timers and waits used here need
// its event loop.
QTEST_GUILESS_MAIN(TestSessionReplay)
#include "tst_sessionreplay.moc"
