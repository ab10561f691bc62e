// What the star chart asks of the session: a project's system with its kanban views and buckets, the project
// summary, and changes and bucket moves of its tasks, none of which changes anything before the backend answers.
#include "FakeBackend.h"
#include "LocalStoreTesting.h"
#include "SessionFakes.h"
#include "SessionTesting.h"
#include "TaskOutcome.h"

#include "Offline/OfflineStore.h"
#include "Session/AppSession.h"

#include <QTest>

namespace {

// Compared word for word with the session's error message, so the wording, curly apostrophe
// included, has to match what the session sets.
const QString kReadOnly = QStringLiteral("This task can’t be changed. Its project is read-only for your account.");
// Used in both directions: a transport failure must give exactly this text, while a refusal by the
// server or by the local store must give some other text.
const QString kUnreachable =
    QStringLiteral("Kovra can’t reach the server right now. The constellation can only change tasks while it can.");

// Fields not set here keep their defaults, and the tests lean on that: a fresh task is not done,
// has priority 0 and has bucketID 0.
VikunjaTask task(qint64 id, const QString& title, qint64 projectID = 5)
{
    VikunjaTask t;
    t.id = id;
    t.title = title;
    t.projectID = projectID;
    return t;
}

// The project is fixed to 5, the one ChartSession knows. A doneBucketID of 0 stands for a view
// without a done bucket, so no bucket of such a view may come back marked as done.
ProjectView view(qint64 id, ProjectViewKind kind, double position, qint64 doneBucketID = 0)
{
    ProjectView v;
    v.id = id;
    v.projectID = 5;
    v.title = QStringLiteral("View %1").arg(id);
    v.viewKind = kind;
    v.position = position;
    v.doneBucketID = doneBucketID;
    return v;
}

// The done mark is left unset, because the load under test is expected to derive it from the
// view's doneBucketID.
Bucket bucket(qint64 id, qint64 viewID)
{
    Bucket b;
    b.id = id;
    b.title = QStringLiteral("Bucket %1").arg(id);
    b.projectViewID = viewID;
    return b;
}

// A signed-in server session with project 5 (writable) and 7 (read-only).
struct ChartSession : SessionFixture
{
    // Shared with the session, so the fake and its record of calls survive a setClient(nullptr)
    // and can still be inspected or put back afterwards.
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();

    // Puts the session straight into its signed-in state through SessionTesting, without running a
    // sign-in.
    ChartSession()
    {
        SessionTesting::of(session).setMode(WorkspaceMode::server);
        SessionTesting::of(session).setUsername(QStringLiteral("ada"));
        SessionTesting::of(session).setClient(backend);
        Project home;
        home.id = 5;
        home.title = QStringLiteral("Home");
        SessionTesting::of(session).setProjectsByID({{5, home}});
        // Project 7 is missing here, which is what makes a change to one of its tasks fail as
        // read-only.
        SessionTesting::of(session).setWritableProjectIDs({5});
        SessionTesting::of(session).setPhase(SessionPhase::signedIn);
        // The order is deliberate: view 11 is listed first but has position 2, and view 12 has the
        // lowest position but is a list. Only sorting the kanban views by position gives 13 as the
        // default.
        backend->views = {view(11, ProjectViewKind::kanban, 2, 102), view(12, ProjectViewKind::list, 0),
                          view(13, ProjectViewKind::kanban, 1)};
        backend->buckets = {bucket(101, 11), bucket(102, 11), bucket(131, 13)};
        // Task 3 belongs to project 6, so a system of project 5 must come back with two tasks, not
        // three.
        backend->tasks = {task(1, QStringLiteral("Renew passport")), task(2, QStringLiteral("Call bank")),
                          task(3, QStringLiteral("Elsewhere"), 6)};
        backend->memberships = {{1, {ConstellationBucketMembership{131, 13}}}};
    }
    // Waits for the last background save, if there was one, while the session still exists: a
    // destructor's body runs before the members and the base are destroyed.
    ~ChartSession()
    {
        if (const BackgroundTaskHandle last = session->offlineSync().lastSave())
            waitUntilFinished(watch(last->wait()));
    }
    // Returns a copy of the task in the session's list. An empty result means the task is not
    // listed, which is how the tests see that a completed task has left; dereference it only where
    // the task is known to be there.
    std::optional<VikunjaTask> shown(qint64 id) const
    {
        for (const VikunjaTask& t : session->tasks()) {
            if (t.id == id)
                return t;
        }
        return std::nullopt;
    }
};

} // namespace

// Qt Test runs the private slots as tests and takes the rows from the slot ending in _data. Each
// test builds its own ChartSession, so no scripted answer or session state carries over to the
// next.
class TestSessionConstellation : public QObject
{
    Q_OBJECT

private slots:
    void theSystemUsesTheChosenKanbanView_data()
    {
        QTest::addColumn<std::optional<qint64>>("asked");
        QTest::addColumn<qint64>("chosen");
        QTest::newRow("none: the first kanban view by position") << std::optional<qint64>() << qint64(13);
        QTest::newRow("a kanban view") << std::optional<qint64>(11) << qint64(11);
        // An id that exists but is not a kanban view falls back to the default, just like an
        // unknown one.
        QTest::newRow("a list view") << std::optional<qint64>(12) << qint64(13);
        QTest::newRow("an unknown view") << std::optional<qint64>(99) << qint64(13);
    }
    void theSystemUsesTheChosenKanbanView()
    {
        QFETCH(std::optional<qint64>, asked);
        QFETCH(qint64, chosen);
        ChartSession s;
        const auto bundle = runToEnd(s.session->loadConstellationSystem(5, asked)).get();
        // QVERIFY leaves the test on failure, so the lines below can dereference the bundle.
        QVERIFY(bundle);
        QCOMPARE(bundle->project.title, QStringLiteral("Home"));
        QCOMPARE(bundle->kanbanViews.size(), 2);
        QCOMPARE(bundle->kanbanViews.first().id, qint64(13));
        QCOMPARE(bundle->selectedViewID, chosen);
        // The ids are the project and then the view. Buckets are requested for the chosen view,
        // not for the id that was asked for: asking for 12 must give 5 and 13.
        QCOMPARE(s.backend->callsOf(QStringLiteral("listBuckets")).first().ids, (QList<qint64>{5, chosen}));
        for (const Bucket& b : bundle->buckets) {
            // With view 11 chosen the buckets are 101 and 102, and 102 is marked. With view 13
            // only 131 comes back, unmarked, as that view has no done bucket.
            QCOMPARE(b.projectViewID, chosen);
            // The done bucket of the view is marked.
            QCOMPARE(b.isDoneBucket, b.id == 102);
        }
        QCOMPARE(bundle->tasks.size(), 2);
        // Holds in the row that chooses view 11 as well: memberships are not narrowed to the
        // chosen view.
        QCOMPARE(bundle->memberships.value(1), (QList<ConstellationBucketMembership>{{131, 13}}));
        QVERIFY(!bundle->truncated);
        // The load changes nothing of the session.
        QVERIFY(s.session->tasks().isEmpty());
    }

    void aProjectWithoutKanbanViewsStillHasASystem()
    {
        ChartSession s;
        s.backend->views = {view(12, ProjectViewKind::list, 0)};
        s.backend->truncated = true;
        const auto bundle = runToEnd(s.session->loadConstellationSystem(5, std::nullopt)).get();
        QVERIFY(bundle);
        QVERIFY(bundle->kanbanViews.isEmpty());
        // 0 is the value for no selected view.
        QCOMPARE(bundle->selectedViewID, qint64(0));
        QVERIFY(bundle->buckets.isEmpty());
        QCOMPARE(bundle->tasks.size(), 2);
        QVERIFY(bundle->truncated);
        // The exact list also proves that listBuckets is not called when there is no view to ask
        // about.
        QCOMPARE(s.backend->operations(),
                 (QStringList{QStringLiteral("listProjectViews"), QStringLiteral("loadConstellationSystem")}));

        // An unknown project or no backend: nothing, silently.
        s.backend->clearCalls();
        // Project 8 is not in the session's projects. The empty call list checked below shows that
        // the load stops before it reaches the backend.
        QVERIFY(!runToEnd(s.session->loadConstellationSystem(8, std::nullopt)).get());
        SessionTesting::of(s.session).setClient(nullptr);
        QVERIFY(!runToEnd(s.session->loadConstellationSystem(5, std::nullopt)).get());
        QVERIFY(s.backend->calls().isEmpty());
        QVERIFY(!s.session->errorMessage());
    }

    void aFailedLoadSaysWhy()
    {
        ChartSession s;
        // Gives offline sync a store, so that the outbox check below is made with offline support
        // set up.
        s.session->offlineSync().setStore(std::make_shared<OfflineStore>(
            s.workspacePath(), QUrl(QStringLiteral("https://tasks.example.com")), QStringLiteral("ada")));
        // The views have been listed by then; a failure in a later step still fails the whole load
        // instead of returning a partial bundle.
        s.backend->script(QStringLiteral("listBuckets"), {FakeBehaviour::transport()});
        QVERIFY(!runToEnd(s.session->loadConstellationSystem(5, std::nullopt)).get());
        QCOMPARE(s.session->errorMessage(), std::optional(kUnreachable));
        QCOMPARE(s.session->errorTitle(), std::optional(QStringLiteral("Server Unreachable")));
        // A transport failure does more than show the alert: it also switches the session to
        // offline.
        QVERIFY(s.session->isOffline());
        // Never queued.
        QVERIFY(!s.session->offlineSync().outbox() || s.session->offlineSync().outbox()->entries.isEmpty());

        // Cleared first, so that the message found below can only come from the next load.
        SessionTesting::of(s.session).setErrorMessage(std::nullopt);
        // A 500 is an answer from a server that was reached, so its message must differ from the
        // unreachable one.
        s.backend->script(QStringLiteral("loadConstellationSystem"), {FakeBehaviour::refuse(500)});
        QVERIFY(!runToEnd(s.session->loadConstellationSystem(5, std::nullopt)).get());
        QVERIFY(s.session->errorMessage());
        QVERIFY(s.session->errorMessage() != std::optional(kUnreachable));

        // Signed out while the server answers (with a failure, too): nothing, silently.
        SessionTesting::of(s.session).setErrorMessage(std::nullopt);
        s.backend->script(QStringLiteral("listProjectViews"), {FakeBehaviour::refuse(500)});
        // Removes the client in the middle of the call, so the answer arrives in a session that no
        // longer has the backend it was asked of.
        s.backend->onCall = [&](const FakeCall&) { SessionTesting::of(s.session).setClient(nullptr); };
        QVERIFY(!runToEnd(s.session->loadConstellationSystem(5, std::nullopt)).get());
        // Without the backend back in place the second load would end before any call. The hook is
        // still set, so this load loses its client while it is being answered, too.
        SessionTesting::of(s.session).setClient(s.backend);
        QVERIFY(!runToEnd(s.session->loadConstellationSystem(5, std::nullopt)).get());
        QVERIFY(!s.session->errorMessage());
    }

    void theSummaryIsTheServersOrComputedFromTheOpenTasks()
    {
        ChartSession s;
        VikunjaTask overdue = task(1, QStringLiteral("Late"));
        // One hour before the fixture's own clock.
        overdue.dueDate = s.now.addSecs(-3600);
        SessionTesting::of(s.session).setTasks(
            {overdue, task(2, QStringLiteral("Open")), task(3, QStringLiteral("Elsewhere"), 6)});

        // A server without a summary: counted from the open tasks of the project, done work not counted.
        const auto computed = runToEnd(s.session->constellationSummary(5)).get();
        QVERIFY(computed);
        // Three tasks are open in the session, but task 3 is in project 6, so two are counted, and
        // one of them is overdue.
        QCOMPARE(computed->total, qint64(2));
        QCOMPARE(computed->active, qint64(2));
        QCOMPARE(computed->overdue, qint64(1));
        QVERIFY(!computed->countsDoneWork);

        ConstellationSummary fromServer;
        // Unlike the computed total of 2, so the comparison below shows that the server's summary
        // is taken whole and not mixed with local counts.
        fromServer.total = 9;
        fromServer.done = 4;
        fromServer.countsDoneWork = true;
        s.backend->summary = fromServer;
        QCOMPARE(runToEnd(s.session->constellationSummary(5)).get(), std::optional(fromServer));

        s.backend->script(QStringLiteral("constellationSummary"), {FakeBehaviour::refuse(500)});
        // A refusal is not covered up with computed numbers; only a missing summary or a missing
        // backend leads to counting locally.
        QVERIFY(!runToEnd(s.session->constellationSummary(5)).get());
        QVERIFY(s.session->errorMessage());

        SessionTesting::of(s.session).setClient(nullptr);
        QCOMPARE(runToEnd(s.session->constellationSummary(5)).get(), computed);
    }

    void aChangeWaitsForTheBackendAndMergesItsAnswer()
    {
        ChartSession s;
        SessionTesting::of(s.session).setTasks(
            {task(1, QStringLiteral("Renew passport")), task(2, QStringLiteral("Call bank"))});
        // Keeps the answer back until releaseHeld, so the state in the middle of a change can be
        // checked.
        s.backend->script(QStringLiteral("updateTask"), {FakeBehaviour::hold()});
        // Started but not awaited: running to the end here would never finish while the answer is
        // held.
        auto running = watch(s.session->updateConstellationTask(task(1, QStringLiteral("Renew passport")),
                                                                [](VikunjaTask& t) { t.done = true; }));
        // Nothing changes before the answer; a second change of the task is refused silently.
        QVERIFY(!s.shown(1)->done);
        QVERIFY(
            !runToEnd(s.session->updateConstellationTask(*s.shown(1), [](VikunjaTask& t) { t.priority = 3; })).get());
        QVERIFY(!s.session->errorMessage());
        // Still one call, so the second change was turned away before it reached the backend.
        QCOMPARE(s.backend->callsOf(QStringLiteral("updateTask")).size(), 1);
        // The edit touched only the done state, so the request must not claim a new description.
        QVERIFY(!s.backend->callsOf(QStringLiteral("updateTask")).first().descriptionChanged);

        s.backend->releaseHeld();
        QVERIFY(waitUntilFinished(running));
        QVERIFY(running->get());
        QVERIFY(running->get()->done);
        // Done: it has left the open list and its completion is published.
        QVERIFY(!s.shown(1));
        QCOMPARE(s.session->taskResolutions().size(), 1);
        // The task is free for another change once the answer has been merged.
        QVERIFY(s.session->mutatingTaskIDs().isEmpty());

        // A read-only project.
        QVERIFY(!runToEnd(s.session->updateConstellationTask(task(4, QStringLiteral("Theirs"), 7), [](VikunjaTask& t) {
                     t.done = true;
                 })).get());
        // The refusal follows from the project, 7, which is not among the writable ones; task 4 is
        // not in the session's list at all.
        QCOMPARE(s.session->errorMessage(), std::optional(kReadOnly));

        // Offline: the constellation's alert, and nothing queued or changed.
        SessionTesting::of(s.session).setErrorMessage(std::nullopt);
        s.backend->script(QStringLiteral("updateTask"), {FakeBehaviour::transport()});
        QVERIFY(
            !runToEnd(s.session->updateConstellationTask(*s.shown(2), [](VikunjaTask& t) { t.priority = 4; })).get());
        QCOMPARE(s.session->errorMessage(), std::optional(kUnreachable));
        // Still the priority from before, not the 4 that the edit asked for.
        QCOMPARE(s.shown(2)->priority, qint64(0));
        // A failed change must release the task as well, or later changes to it would be refused
        // silently.
        QVERIFY(s.session->mutatingTaskIDs().isEmpty());
    }

    void aMoveTakesTheTargetBucketWhateverTheReReadSays()
    {
        ChartSession s;
        SessionTesting::of(s.session).setTasks(
            {task(1, QStringLiteral("Renew passport")), task(2, QStringLiteral("Call bank"))});

        // The re-read reports the bucket from before the move.
        s.backend->onCall = [&](const FakeCall& call) {
            // Index 1 is task 2. Its bucket is set to 101 just as it is re-read, so the answer
            // contradicts the move to 131.
            if (call.operation == QStringLiteral("readTask"))
                s.backend->tasks[1].bucketID = 101;
        };
        // The target bucket comes before its view in the arguments, while the recorded backend
        // call below has the order task, project, view, bucket.
        const auto moved = runToEnd(s.session->moveConstellationTask(*s.shown(2), 131, 13)).get();
        QVERIFY(moved);
        QCOMPARE(moved->bucketID, qint64(131));
        QCOMPARE(s.shown(2)->bucketID, qint64(131));
        QCOMPARE(s.backend->callsOf(QStringLiteral("moveTaskToBucket")).first().ids, (QList<qint64>{2, 5, 13, 131}));

        // Into the done bucket, and the re-read fails: the local copy, done, in the target bucket.
        s.backend->onCall = nullptr;
        s.backend->script(QStringLiteral("readTask"), {FakeBehaviour::refuse(500)});
        // Bucket 102 is the done bucket of view 11, which is why the moved task comes back done
        // although nothing else completed it.
        const auto done = runToEnd(s.session->moveConstellationTask(*s.shown(1), 102, 11)).get();
        QVERIFY(done);
        QVERIFY(done->done);
        QCOMPARE(done->bucketID, qint64(102));
        QVERIFY(!s.shown(1));
        // The move itself succeeded, so a failed re-read is not reported as an error.
        QVERIFY(!s.session->errorMessage());
        QVERIFY(s.session->mutatingTaskIDs().isEmpty());
    }

    void aMoveOutlivedByASignOutAppliesNothing()
    {
        ChartSession s;
        SessionTesting::of(s.session).setTasks({task(1, QStringLiteral("Renew passport"))});
        // Signed out while the re-read fails: no task of the old account enters the session that follows.
        const auto next = std::make_shared<FakeBackend>();
        s.backend->script(QStringLiteral("readTask"), {FakeBehaviour::refuse(500)});
        // The hook acts only on the re-read, after the move was accepted. It swaps in another
        // client and empties the list, as a new sign-in would.
        s.backend->onCall = [&](const FakeCall& call) {
            if (call.operation == QStringLiteral("readTask")) {
                SessionTesting::of(s.session).setClient(next);
                SessionTesting::of(s.session).setTasks({});
            }
        };
        // In the test above a failed re-read falls back to the local copy; here the client has
        // changed in between, so that fallback must not apply.
        QVERIFY(!runToEnd(s.session->moveConstellationTask(*s.shown(1), 131, 13)).get());
        QVERIFY(s.session->tasks().isEmpty());
        QVERIFY(s.session->taskResolutions().isEmpty());
        QVERIFY(!s.session->errorMessage());

        // Signed out while the move itself is answered: nothing either.
        SessionTesting::of(s.session).setClient(s.backend);
        SessionTesting::of(s.session).setTasks({task(1, QStringLiteral("Renew passport"))});
        // Fires on the first call, so the client is already gone when the move is answered.
        s.backend->onCall = [&](const FakeCall&) { SessionTesting::of(s.session).setClient(nullptr); };
        QVERIFY(!runToEnd(s.session->moveConstellationTask(*s.shown(1), 131, 13)).get());
        // The task is still listed with its old bucket, 0 and not 131.
        QCOMPARE(s.shown(1)->bucketID, qint64(0));
    }

    void aLocalWorkspaceHasNoBuckets()
    {
        // The store goes with the session, before its folder.
        QTemporaryDir dir;
        ChartSession s;
        // A real local store with one project and one task takes the place of the fake backend in
        // this test.
        const auto [store, project, created] =
            LocalStoreTesting::openStoreWithOneTask(dir.filePath(QStringLiteral("Kovra")));
        SessionTesting::of(s.session).setMode(WorkspaceMode::local);
        SessionTesting::of(s.session).setClient(store);
        SessionTesting::of(s.session).setProjectsByID({{project.id, project}});
        SessionTesting::of(s.session).setWritableProjectIDs({project.id});
        SessionTesting::of(s.session).setTasks({created});

        const auto bundle = runToEnd(s.session->loadConstellationSystem(project.id, std::nullopt)).get();
        QVERIFY(bundle);
        // No kanban views is a valid result here: the load succeeds and still brings the task.
        QVERIFY(bundle->kanbanViews.isEmpty());
        QCOMPARE(bundle->tasks.size(), 1);

        // The store's refusal is shown as it is, not as an offline alert.
        QVERIFY(!runToEnd(s.session->moveConstellationTask(created, 1, 1)).get());
        QVERIFY(s.session->errorMessage());
        QVERIFY(s.session->errorMessage() != std::optional(kUnreachable));
        // A refusal by the local store says nothing about a connection, so the session must not
        // switch to offline.
        QVERIFY(!s.session->isOffline());
    }
};

// Runs the tests with a QCoreApplication, without a GUI. The include below is needed because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSessionConstellation)
#include "tst_sessionconstellation.moc"
