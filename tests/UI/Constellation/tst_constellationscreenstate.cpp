// The star chart's state over a real session: a new screen's fields, the galaxy, star-system loads keyed by their
// request (stale answers dropped, failures), and the scene kept in step with the session's tasks, its resolution
// feed, the scanner and the calendar day.
#include "ChartStateTesting.h"

#include "Constellation/SceneReconciler.h"

#include <QSignalSpy>
#include <QtTest>

using namespace ChartStateTesting;

namespace {

using Request = ConstellationSystemRequest;

// Returns an optional so that it can be compared directly with what the state returns. By default
// it names no view and generation 0, which is the request a plain enterSystem makes.
std::optional<Request> request(qint64 projectID, std::optional<qint64> viewID = std::nullopt, int generation = 0)
{
    return Request{projectID, viewID, generation};
}

TaskResolution resolution(qint64 sequence, TaskResolution::Kind kind)
{
    return TaskResolution{sequence, std::move(kind)};
}

} // namespace

// The tests drive a ChartState, which joins the screen's state to a session over a fake backend
// with a clock the test can move. flush is used where a change only has to be taken up from the
// session, and settle where work through the backend has to finish. Times come from s.now, so no
// test depends on the day it runs.
class TestConstellationScreenState : public QObject
{
    Q_OBJECT

private slots:
    // Pins the values a screen has before appear is called, including that building it sends
    // nothing to the backend even after pending work has run.
    void aNewScreenStartsEmptyAtTheGalaxy()
    {
        ChartState s;
        ConstellationScreenState& state = *s.state;
        QCOMPARE(state.level(), ConstellationLevel::galaxy());
        QCOMPARE(state.viewport(), ConstellationViewport());
        QCOMPARE(state.viewport().scale, 1.0);
        QVERIFY(state.followsViewport());
        QCOMPARE(state.galaxy(), GalaxyModel::empty());
        QVERIFY(state.galaxyLinks().isEmpty() && state.galaxyVisuals().isEmpty());
        QCOMPARE(state.galaxyField(), ConstellationStarField::empty());
        QCOMPARE(state.systemField(), ConstellationStarField::empty());
        QVERIFY(!state.systemRequest() && !state.scene() && !state.loadingRequest() && !state.scanner());
        QVERIFY(state.galaxySignals().isEmpty() && state.galaxySignalCounts().isEmpty());
        QVERIFY(state.systemSignalIDs().isEmpty());
        QVERIFY(!state.selection() && !state.focusedID());
        QCOMPARE(state.lastSeenResolutionSequence(), 0);
        QVERIFY(!state.needsResolutionReload());
        QVERIFY(!state.showsList() && !state.isSceneFocused());
        QCOMPARE(state.title(), QStringLiteral("Constellation"));
        QVERIFY(!state.isLoadingSystem());
        // Nothing runs before the screen is shown.
        s.flush();
        QVERIFY(s.backend->calls().isEmpty());
    }

    void comingOnScreenBuildsTheGalaxyAndClearsTheSelection()
    {
        ChartState s;
        // Selection and focus are set before the screen appears, so that there is something for
        // appear to clear.
        s.state->setSelection(ConstellationSelection::project(5));
        s.state->setFocusedID(5);
        s.state->appear();
        QCOMPARE(s.state->galaxy(), GalaxyLayout::build(s.session->projects()));
        QCOMPARE(s.state->galaxyLinks(), GalaxyCanvas::linkSegments(s.state->galaxy()));
        QCOMPARE(s.state->galaxyVisuals(), GalaxyCanvas::resolveVisuals(s.state->galaxy()));
        QVERIFY(!s.state->selection() && !s.state->focusedID());

        // A change of the projects rebuilds it, once per burst.
        QSignalSpy rebuilt(s.state.get(), &ConstellationScreenState::galaxyChanged);
        QList<Project> projects = s.session->projects();
        projects.append(project(20, QStringLiteral("Errands")));
        SessionTesting::of(s.session).setProjects(projects);
        projects.append(project(21, QStringLiteral("Reading")));
        SessionTesting::of(s.session).setProjects(projects);
        // Two changes were made in one turn and neither has rebuilt anything yet. The rebuild is
        // put off to a later turn, where it runs once for both.
        QCOMPARE(rebuilt.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(rebuilt.size(), 1, 30000);
        // Gives a second, unwanted rebuild the chance to happen before the count is checked again.
        s.flush();
        QCOMPARE(rebuilt.size(), 1);
        // Both added projects are among the six stars, so the single rebuild read the list as it
        // was after the second change and not after the first.
        QCOMPARE(s.state->galaxy().stars.size(), 6);
    }

    // Reduced motion lowers the number of specks from 160 to 56, and the same budget goes to the
    // galaxy and to the star system.
    void starFieldsFollowTheLevelAndTheMotionSetting_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<int>("budget");
        QTest::newRow("motion allowed") << false << 160;
        QTest::newRow("reduced motion") << true << 56;
    }
    void starFieldsFollowTheLevelAndTheMotionSetting()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(int, budget);
        ChartState s;
        s.state->setReduceMotion(reduceMotion);
        s.state->appear();
        // The expected field is built again from the same name, bounds and budget, so the
        // comparison holds only if equal inputs give an equal field. The name keeps the fields
        // apart: "galaxy" here, "system-5" for project 5.
        QCOMPARE(s.state->galaxyField(),
                 ConstellationStarField::build(QStringLiteral("galaxy"), s.state->galaxy().bounds, budget));
        QCOMPARE(s.state->galaxyField().specks.size(), budget);
        QVERIFY(s.enter(5));
        QCOMPARE(s.state->systemField(), ConstellationStarField::build(QStringLiteral("system-5"),
                                                                       s.state->scene()->model.bounds, budget));
        QVERIFY(!s.state->systemField().specks.isEmpty());
    }

    // Follows one visit from start to end: the request and the level change at once, while title,
    // bounds and scene wait for the load. Then it changes the view twice and leaves again.
    void enteringASystemLoadsItInTheSessionsView()
    {
        ChartState s;
        s.state->appear();
        s.state->setSelection(ConstellationSelection::project(5));
        s.state->setFocusedID(5);
        s.state->enterSystem(5);
        QCOMPARE(s.state->systemRequest(), request(5));
        QCOMPARE(s.state->level(), ConstellationLevel::system(5));
        // Until the scene arrives the chart still shows the galaxy.
        QVERIFY(s.state->isLoadingSystem());
        QCOMPARE(s.state->loadingRequest(), request(5));
        QCOMPARE(s.state->title(), QStringLiteral("Constellation"));
        QCOMPARE(s.state->bounds(), s.state->galaxy().bounds);
        QVERIFY(!s.state->selection() && !s.state->focusedID());

        QVERIFY(s.settle());
        QVERIFY(!s.state->isLoadingSystem());
        // A copy and not a reference, because the state replaces its scene when another view is
        // chosen and the old loadID is needed for the comparison further down.
        const ConstellationSystemScene scene = *s.state->scene();
        QCOMPARE(s.state->title(), QStringLiteral("Home"));
        // The request named no view, and the load settled on view 11. The scene records the view
        // that was really used, while the request keeps its empty field.
        QCOMPARE(scene.viewID, qint64(11));
        QCOMPARE(scene.kanbanViews.size(), 2);
        QCOMPARE(scene.buckets.size(), 2);
        QCOMPARE(s.sceneIDs(), (QList<qint64>{1, 2}));
        QCOMPARE(scene.loadedAt, s.now);
        QVERIFY(!scene.loadID.isNull());
        QVERIFY(!scene.tint.isEmpty());
        // Laid out from its own fields.
        QCOMPARE(scene.model, SystemLayout::build(scene.project, scene.tasks, scene.buckets, 11, scene.memberships,
                                                  false));
        QCOMPARE(scene.bodies, scene.model.allBodies());
        QCOMPARE(scene.states.value(1), BodyState::derive(scene.tasks.first(), s.now, 2));
        // The titles are sorted before they are compared, so the test does not rely on the order
        // in which values() returns them.
        QStringList titles = scene.bandTitles(QStringLiteral("Unsorted")).values();
        titles.sort();
        QCOMPARE(titles, (QStringList{QStringLiteral("Doing"), QStringLiteral("To Do")}));
        QCOMPARE(s.state->bounds(), scene.model.bounds);
        // The request still names no view: choosing the shown one asks again, then choosing it again does not.
        s.state->chooseView(11);
        // Loads are keyed by the whole request. {5, no view} and {5, 11} differ although they show
        // the same thing, so this counts as a new request and brings the loads to 2. Choosing 11
        // again leaves the request equal, and nothing is loaded.
        QCOMPARE(s.state->systemRequest(), request(5, 11));
        QVERIFY(s.settle());
        QCOMPARE(s.loads(), 2);
        s.state->chooseView(11);
        QVERIFY(s.settle());
        QCOMPARE(s.loads(), 2);

        // Another view regroups the orbits.
        s.state->chooseView(13);
        QVERIFY(s.settle());
        QCOMPARE(s.state->scene()->viewID, qint64(13));
        QCOMPARE(s.state->scene()->buckets.size(), 1);
        // Each load gives its scene a new loadID, so a changed id proves that the regrouped scene
        // came from a load of its own.
        QVERIFY(s.state->scene()->loadID != scene.loadID);

        s.state->leaveSystem();
        QCOMPARE(s.state->level(), ConstellationLevel::galaxy());
        QVERIFY(!s.state->systemRequest() && !s.state->scene());
        QCOMPARE(s.state->title(), QStringLiteral("Constellation"));
    }

    // Two loads overlap and the first one to answer belongs to a system the user has already left.
    // Its answer must neither become the scene nor clear the marker that says Garden is still
    // loading.
    void anOlderLoadsAnswerIsDroppedAndLeavesTheNewerMarker()
    {
        ChartState s;
        s.state->appear();
        s.backend->script(QStringLiteral("loadConstellationSystem"), {FakeBehaviour::succeed(), FakeBehaviour::hold()});
        // Home's backend load is under way when the user leaves for Garden: Home is answered on the next turn,
        // long before Garden's load reaches the backend.
        s.backend->onCall = [&](const FakeCall& call) {
            // Runs inside the backend call for project 5, so the user leaves exactly while that
            // load is under way. The test on the id keeps the hook from firing again when the load
            // for project 6 arrives.
            if (call.operation == QLatin1String("loadConstellationSystem") && call.ids == QList<qint64>{5}) {
                s.state->leaveSystem();
                s.state->enterSystem(6);
            }
        };
        s.state->enterSystem(5);
        QVERIFY(QTest::qWaitFor([&] { return s.backend->heldCount() == 1; }, 30000));
        QCOMPARE(s.loads(), 2);
        QVERIFY(!s.state->scene());
        QCOMPARE(s.state->level(), ConstellationLevel::system(6));
        // The marker names the newer request. If the dropped answer had cleared it, the screen
        // would stop showing that it is loading while Garden's answer is still to come.
        QCOMPARE(s.state->loadingRequest(), request(6));
        QVERIFY(s.state->isLoadingSystem());

        s.backend->releaseHeld();
        QVERIFY(s.settle());
        QCOMPARE(s.state->scene()->project.id, qint64(6));
        QCOMPARE(s.sceneIDs(), QList<qint64>{3});
    }

    // Going off screen ends the interest in a load already sent: its answer is dropped. The
    // request itself is kept, which is why the screen loads the same system when it appears again,
    // as the second load.
    void aHiddenScreenAdoptsNothing()
    {
        ChartState s;
        s.state->appear();
        s.backend->script(QStringLiteral("loadConstellationSystem"), {FakeBehaviour::hold()});
        s.state->enterSystem(5);
        QVERIFY(QTest::qWaitFor([&] { return s.backend->heldCount() == 1; }, 30000));
        s.state->disappear();
        s.backend->releaseHeld();
        QVERIFY(s.settle());
        QVERIFY(!s.state->scene());

        // Shown again, the request is loaded again.
        s.state->appear();
        QVERIFY(s.settle());
        QCOMPARE(s.state->scene()->project.id, qint64(5));
        QCOMPARE(s.loads(), 2);
    }

    // Two kinds of failure, an error status and no connection, are each tried with and without a
    // scene on screen. The scene decides the outcome: with one the chart stays where it is,
    // without one it returns to the galaxy.
    void aFailedLoad_data()
    {
        QTest::addColumn<FakeBehaviour>("failure");
        QTest::addColumn<bool>("sceneShown");
        QTest::newRow("server error, a scene of the project shown") << FakeBehaviour::refuse(500) << true;
        QTest::newRow("unreachable, a scene of the project shown") << FakeBehaviour::transport() << true;
        QTest::newRow("server error, no scene") << FakeBehaviour::refuse(500) << false;
        QTest::newRow("unreachable, no scene") << FakeBehaviour::transport() << false;
    }
    void aFailedLoad()
    {
        QFETCH(FakeBehaviour, failure);
        QFETCH(bool, sceneShown);
        ChartState s;
        s.state->appear();
        if (!sceneShown) {
            // Back to the galaxy, with nothing requested.
            s.backend->script(QStringLiteral("loadConstellationSystem"), {failure});
            s.state->enterSystem(5);
            QVERIFY(s.settle());
            QCOMPARE(s.state->level(), ConstellationLevel::galaxy());
            QVERIFY(!s.state->systemRequest() && !s.state->scene() && !s.state->loadingRequest());
            QCOMPARE(s.loads(), 1);
            return;
        }
        QVERIFY(s.enter(5));
        // The id identifies this very scene. If it is unchanged at the end, no later load has
        // replaced what is shown.
        const QUuid shown = s.state->scene()->loadID;
        // Another view fails, and so does the reload of the shown one: the scene stays, nothing loops.
        s.backend->script(QStringLiteral("loadConstellationSystem"), {failure, failure});
        s.state->chooseView(13);
        QVERIFY(s.settle());
        // One load for entering, one for view 13, and one for going back to view 11 after that
        // failed. Only two failures were scripted, so a loop would show up as a fourth load.
        QCOMPARE(s.loads(), 3);
        QCOMPARE(s.state->scene()->loadID, shown);
        QCOMPARE(s.state->scene()->viewID, qint64(11));
        // The request ends at the view still on screen, now named outright. Choosing view 13 again
        // would therefore differ from it and be tried again.
        QCOMPARE(s.state->systemRequest(), request(5, 11));
        QCOMPARE(s.state->level(), ConstellationLevel::system(5));
        QVERIFY(s.session->errorMessage());
    }

    // Changes in the session's task list reach an open scene without a new load. An edit, a move
    // to another project and a new task are made in one step, and the scene is stored once for the
    // three.
    void theSceneFollowsTheSessionsTasks()
    {
        ChartState s;
        s.state->appear();
        QVERIFY(s.enter(5));
        const QUuid loadID = s.state->scene()->loadID;
        QSignalSpy stored(s.state.get(), &ConstellationScreenState::sceneChanged);

        // The same tasks again leave the scene alone.
        SessionTesting::of(s.session).setTasks(s.session->tasks());
        s.flush();
        QCOMPARE(stored.size(), 0);

        // Task 2 is about to move to project 8. Its selection and focus must go with it, or they
        // would point at a body that is no longer drawn.
        s.state->setSelection(ConstellationSelection::task(2));
        s.state->setFocusedID(2);
        QList<VikunjaTask> tasks = s.session->tasks();
        for (VikunjaTask& t : tasks) {
            if (t.id == 1)
                t.title = QStringLiteral("Renew passport and ID");
            if (t.id == 2)
                t.projectID = 8;
        }
        tasks.append(taskNamed(7, QStringLiteral("Fix fence")));
        SessionTesting::of(s.session).setTasks(tasks);
        s.flush();
        QCOMPARE(stored.size(), 1);
        // Edited, moved away to another project, joined.
        QCOMPARE(s.sceneIDs(), (QList<qint64>{1, 7}));
        QCOMPARE(s.sceneTask(1).title, QStringLiteral("Renew passport and ID"));
        QCOMPARE(s.state->scene()->bodies.size(), 2);
        QVERIFY(s.state->scene()->visuals.contains(7) && s.state->scene()->states.contains(7));
        // The same loadID shows that the scene was adjusted in place and not loaded again.
        QCOMPARE(s.state->scene()->loadID, loadID);
        QVERIFY(!s.state->selection() && !s.state->focusedID());
    }

    // Edits the session makes in place are followed by looking at the edited tasks alone; after each step the scene
    // is what walking every open task would make of it.
    void editsInPlaceLeaveTheSceneAsAWholeWalkWould()
    {
        ChartState s;
        s.state->appear();
        QVERIFY(s.enter(5));
        // Compares the scene with the result of a full pass over the session's open tasks. "Not
        // changed" means the pass finds nothing left to add, drop or update, so the shorter route
        // taken after an edit missed nothing.
        const auto walkedAgain = [&s] {
            const ConstellationSystemScene& scene = *s.state->scene();
            return !SceneReconciler::reconcile(scene.tasks, 5, s.session->tasks(), false, scene.loadedAt, 600).changed;
        };
        // Hands the list over as a whole first, so the later steps start from a scene that already
        // agrees with the session.
        SessionTesting::of(s.session).setTasks(s.session->tasks());
        s.flush();
        QVERIFY(walkedAgain());

        runToEnd(s.session->setPriority(2, TaskPriority::doNow));
        QVERIFY(s.settle());
        QCOMPARE(s.sceneTask(2).priority, qint64(TaskPriority::doNow));
        QVERIFY(walkedAgain());

        // The chart's own change, then an edit of a task elsewhere.
        s.state->setPriority(s.sceneTask(1), TaskPriority::low);
        QVERIFY(s.settle());
        // Task 4 belongs to another project. Its edit must not pull it into this scene, so the ids
        // stay 1 and 2.
        runToEnd(s.session->setPriority(4, TaskPriority::low));
        QVERIFY(s.settle());
        QCOMPARE(s.sceneTask(1).priority, qint64(TaskPriority::low));
        QCOMPARE(s.sceneIDs(), (QList<qint64>{1, 2}));
        QVERIFY(walkedAgain());

        // A completion in the session: the task leaves the open ones, the scene keeps it settled.
        runToEnd(s.session->toggleDone(2));
        QVERIFY(s.settle());
        // A completed task leaves the session's open tasks but stays in the scene marked done, and
        // the full pass must accept that and not remove it.
        QVERIFY(s.sceneTask(2).done);
        QCOMPARE(s.sceneIDs(), (QList<qint64>{1, 2}));
        QVERIFY(walkedAgain());
    }

    // A scene marked as truncated does not hold the whole project. A task that is in the session
    // but not in the scene could be one the load left out, so only a creation time after the load
    // lets it in.
    void aCutSceneTakesOnlyTasksCreatedSinceItsLoad()
    {
        ChartState s;
        s.backend->truncated = true;
        s.state->appear();
        QVERIFY(s.enter(5));
        QVERIFY(s.state->scene()->truncated);
        VikunjaTask before = taskNamed(7, QStringLiteral("Older"));
        // The load is stamped with s.now. Created 60 seconds before it, task 7 stays out; created
        // 60 seconds after it, task 8 joins.
        before.created = s.now.addSecs(-60);
        VikunjaTask after = taskNamed(8, QStringLiteral("Newer"));
        after.created = s.now.addSecs(60);
        QList<VikunjaTask> tasks = s.session->tasks();
        tasks << before << after;
        SessionTesting::of(s.session).setTasks(tasks);
        s.flush();
        QCOMPARE(s.sceneIDs(), (QList<qint64>{1, 2, 8}));
    }

    // Uses resolutions the session itself produces, for completing, deleting and syncing a task,
    // where the tests further down write the feed by hand.
    void realResolutionsReachTheScene()
    {
        ChartState s;
        s.withOfflineStore();
        s.state->appear();
        QVERIFY(s.enter(5));

        // A completion in the task list: the session drops the task, the scene keeps it, settled.
        runToEnd(s.session->toggleDone(1));
        QVERIFY(s.settle());
        QVERIFY(!s.session->openTask(1));
        QVERIFY(s.sceneTask(1).done);
        QVERIFY(s.state->scene()->states.value(1).settled);
        // The state has read the feed up to its newest entry. A later entry is then recognised as
        // the next in sequence and not as a gap.
        QCOMPARE(s.state->lastSeenResolutionSequence(), s.session->taskResolutions().constLast().sequence);

        // A deletion of the selected and focused task.
        s.state->setSelection(ConstellationSelection::task(2));
        s.state->setFocusedID(2);
        runToEnd(s.session->deleteTask(s.openTask(2)));
        QVERIFY(s.settle());
        QCOMPARE(s.sceneIDs(), QList<qint64>{1});
        // Removing a body also removes its bucket membership, so no entry is left for a task that
        // is gone.
        QVERIFY(!s.state->scene()->memberships.contains(2));
        QVERIFY(!s.state->selection() && !s.state->focusedID());

        // A task created offline joins under its local id and keeps selection and focus when the server keys it.
        s.backend->nextID = 42;
        const VikunjaTask local =
            s.session->createTaskOffline(QStringLiteral("Water plants"), QString(), std::nullopt, 5, false);
        // Tasks made offline carry negative ids until the server gives them one, so they cannot
        // collide with server ids.
        QVERIFY(local.id < 0);
        s.flush();
        QCOMPARE(s.sceneIDs(), (QList<qint64>{1, local.id}));
        s.state->setSelection(ConstellationSelection::task(local.id));
        s.state->setFocusedID(local.id);
        // Sending the outbox makes the server create the task as 42. The feed then reports the new
        // key, and the scene swaps the id in place: there is no second copy, and selection and
        // focus move from the local id to 42.
        QVERIFY(!runToEnd(s.session->drainOutbox()).failed());
        QVERIFY(s.settle());
        QCOMPARE(s.sceneIDs(), (QList<qint64>{1, 42}));
        QCOMPARE(s.state->selection(), ConstellationSelection::task(42));
        QCOMPARE(s.state->focusedID(), std::optional<qint64>(42));
        QCOMPARE(s.state->lastSeenResolutionSequence(), s.session->taskResolutions().constLast().sequence);
        QVERIFY(!s.state->needsResolutionReload());
    }

    // The rows give one feed entry each, whether the scene is stored again, and the ids it holds
    // afterwards. Entries about tasks outside the scene are read and change nothing.
    void feedEntriesApplyOnlyToTasksTheSceneHolds_data()
    {
        QTest::addColumn<TaskResolution::Kind>("kind");
        QTest::addColumn<bool>("changes");
        QTest::addColumn<QList<qint64>>("ids");
        VikunjaTask passport = taskNamed(1, QStringLiteral("Renew passport"));
        passport.priority = 3;
        QTest::newRow("completed, not in the scene")
            << TaskResolution::Kind(TaskResolution::Completed{taskNamed(3, QStringLiteral("Prune roses"), 6)}) << false
            << QList<qint64>{1, 2};
        QTest::newRow("completed, an equal copy still lays out again")
            << TaskResolution::Kind(TaskResolution::Completed{passport}) << true << QList<qint64>{1, 2};
        QTest::newRow("deleted, not in the scene")
            << TaskResolution::Kind(TaskResolution::Deleted{99}) << false << QList<qint64>{1, 2};
        // Task 2 is to become 1, but the scene already has a task 1. The existing one stays and 2
        // is dropped, so no id occurs twice. The title check in the test shows that "Call bank"
        // did not overwrite it.
        QTest::newRow("re-keyed onto an id the scene holds ahead: that one stays")
            << TaskResolution::Kind(TaskResolution::Rekeyed{2, taskNamed(1, QStringLiteral("Call bank"))}) << true
            << QList<qint64>{1};
        QTest::newRow("re-keyed, not in the scene")
            << TaskResolution::Kind(TaskResolution::Rekeyed{-5, taskNamed(50, QStringLiteral("New"))}) << false
            << QList<qint64>{1, 2};
    }
    void feedEntriesApplyOnlyToTasksTheSceneHolds()
    {
        QFETCH(TaskResolution::Kind, kind);
        QFETCH(bool, changes);
        QFETCH(QList<qint64>, ids);
        ChartState s;
        s.state->appear();
        QVERIFY(s.enter(5));
        const QString title = s.sceneTask(1).title;
        QSignalSpy stored(s.state.get(), &ConstellationScreenState::sceneChanged);
        // Sequence 1 follows directly on the 0 the state has seen, so there is no gap and the
        // entry is applied without a reload.
        SessionTesting::of(s.session).setTaskResolutions({resolution(1, kind)});
        s.flush();
        // The sequence moves on even when the entry concerned no task here. If it stayed behind,
        // the next entry would look like a gap and cause a needless load.
        QCOMPARE(s.state->lastSeenResolutionSequence(), 1);
        QCOMPARE(stored.size(), changes ? 1 : 0);
        QCOMPARE(s.sceneIDs(), ids);
        QCOMPARE(s.sceneTask(1).title, title);
        QVERIFY(!s.state->needsResolutionReload());
    }

    // The feed can lose entries, and what a lost one did cannot be known. The state then stops
    // applying entries and loads the system again. An entry arriving meanwhile makes that load out
    // of date too, so it is started afresh.
    void aGapInTheFeedReloadsAndEveryFurtherEntryRestartsTheReload()
    {
        ChartState s;
        s.state->appear();
        QVERIFY(s.enter(5));
        QCOMPARE(s.state->lastSeenResolutionSequence(), 0);
        // Both reloads are held, so the state between them can be examined and the first answer
        // cannot end the reload too early.
        s.backend->script(QStringLiteral("loadConstellationSystem"), {FakeBehaviour::hold(), FakeBehaviour::hold()});
        const auto deleted = [](qint64 sequence) { return resolution(sequence, TaskResolution::Deleted{1}); };

        // Entry 1 was lost from the feed.
        SessionTesting::of(s.session).setTaskResolutions({deleted(2)});
        s.flush();
        QVERIFY(s.state->needsResolutionReload());
        // Raising the generation from 0 to 1 makes a request for the same project and view count
        // as a new one, which is what causes the load.
        QCOMPARE(s.state->systemRequest(), request(5, std::nullopt, 1));
        // Nothing was applied, and nothing is while the reload is pending: each entry restarts it.
        QCOMPARE(s.sceneIDs(), (QList<qint64>{1, 2}));
        SessionTesting::of(s.session).setTaskResolutions({deleted(2), deleted(3)});
        s.flush();
        QCOMPARE(s.state->systemRequest(), request(5, std::nullopt, 2));
        QCOMPARE(s.sceneIDs(), (QList<qint64>{1, 2}));
        // Entries 2 and 3 have not been taken as seen. The mark moves only when the reload
        // succeeds, so until then the gap is not forgotten.
        QCOMPARE(s.state->lastSeenResolutionSequence(), 0);

        QVERIFY(QTest::qWaitFor([&] { return s.backend->heldCount() == 2; }, 30000));
        s.backend->releaseHeld();
        QVERIFY(s.settle());
        QVERIFY(!s.state->needsResolutionReload());
        // The finished load adopts the feed's newest number, 3, and does not replay entries 2 and
        // 3. Task 1 is therefore still in the scene, as the backend sent it.
        QCOMPARE(s.state->lastSeenResolutionSequence(), 3);
        QCOMPARE(s.state->systemRequest(), request(5, std::nullopt, 2));
        // The reload brought the backend's tasks; the next entry in sequence applies.
        SessionTesting::of(s.session).setTaskResolutions({deleted(2), deleted(3), deleted(4)});
        s.flush();
        // Entry 4 follows on 3, so it is applied directly and removes task 1.
        QCOMPARE(s.sceneIDs(), QList<qint64>{2});
        QCOMPARE(s.state->lastSeenResolutionSequence(), 4);
    }

    // With no scene open there is nothing to apply an entry to, so the galaxy leaves the feed
    // unread. Not reading it must not count as a gap once a system is opened.
    void theGalaxyConsumesNoResolutions()
    {
        ChartState s;
        s.state->appear();
        runToEnd(s.session->toggleDone(2));
        QVERIFY(s.settle());
        const qint64 last = s.session->taskResolutions().constLast().sequence;
        QVERIFY(last > 0);
        QCOMPARE(s.state->lastSeenResolutionSequence(), 0);
        QVERIFY(!s.state->needsResolutionReload());
        // The next load starts from the feed as it is then, and applies nothing of what came before.
        QVERIFY(s.enter(5));
        // Entering sets the mark to the newest entry at that time. The completion of task 2 came
        // before, so it is taken as already part of the load.
        QCOMPARE(s.state->lastSeenResolutionSequence(), last);
        QCOMPARE(s.sceneIDs(), (QList<qint64>{1, 2}));
    }

    // The scanner keeps two sets of results, counts per project for the galaxy and task ids for
    // the open system. The match count switches between them with the level, not with what is
    // currently drawn.
    void scannerMatchesAtBothLevels()
    {
        ChartState s;
        s.state->appear();
        QCOMPARE(s.state->scannerMatchCount(), 0);
        s.state->setScanner(ScannerMode::highPriority());
        s.flush();
        // One high-priority task in project 5 and one in project 8 make the galaxy's total of 2.
        // After entering project 5 only its own match is counted, which gives 1.
        QCOMPARE(s.state->galaxySignalCounts(), (QHash<qint64, int>{{5, 1}, {8, 1}}));
        QCOMPARE(s.state->galaxySignals().value(8).first().id, qint64(4));
        QVERIFY(s.state->systemSignalIDs().isEmpty());
        QCOMPARE(s.state->scannerMatchCount(), 2);

        s.state->enterSystem(5);
        // At system level before the scene arrives, the count is the system's.
        QCOMPARE(s.state->scannerMatchCount(), 0);
        QVERIFY(s.settle());
        QCOMPARE(s.state->systemSignalIDs(), QSet<qint64>{1});
        QCOMPARE(s.state->scannerMatchCount(), 1);

        // A change of the session's tasks moves the matches along.
        s.changeOpenTask(2, [](VikunjaTask& t) { t.priority = 5; });
        s.flush();
        // Raising task 2 to priority 5 makes it a match at both levels: the system now has tasks 1
        // and 2, and project 5's count in the galaxy rises from 1 to 2.
        QCOMPARE(s.state->systemSignalIDs(), (QSet<qint64>{1, 2}));
        QCOMPARE(s.state->galaxySignalCounts().value(5), 2);

        s.state->setScanner(std::nullopt);
        s.flush();
        QVERIFY(s.state->galaxySignals().isEmpty() && s.state->galaxySignalCounts().isEmpty());
        QVERIFY(s.state->systemSignalIDs().isEmpty());
    }

    // A body's look depends on the distance between its due date and today, so it can change
    // although no task did. The due date is three days off and gives no pulse; two days later it
    // is one day off and the pulse is dueSoon.
    void aNewDayRederivesTheBodyStates()
    {
        ChartState s;
        s.backend->tasks[0].dueDate = s.now.addSecs(3 * 86'400);
        // The session gets the same tasks as the backend. Otherwise its copy without the due date
        // would be taken over into the loaded scene.
        s.withTasks(s.backend->tasks);
        s.state->appear();
        QVERIFY(s.enter(5));
        QCOMPARE(s.state->scene()->states.value(1).pulse, TaskPulse::none);
        s.now = s.now.addSecs(2 * 86'400);
        SessionTesting::of(s.session).setCalendarDay(s.now);
        s.flush();
        QCOMPARE(s.state->scene()->states.value(1).pulse, TaskPulse::dueSoon);
    }

    // Animation needs both conditions: motion allowed and a scale of at least 1. Exactly 1.0 still
    // animates and 0.99 does not, while zooming in to 2.5 makes no difference.
    void theClockRunsOnlyWithMotionAtFullZoom_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("animates");
        QTest::newRow("motion, zoom 1") << false << 1.0 << true;
        QTest::newRow("motion, zoomed in") << false << 2.5 << true;
        QTest::newRow("motion, zoomed out") << false << 0.99 << false;
        QTest::newRow("reduced motion") << true << 1.0 << false;
    }
    void theClockRunsOnlyWithMotionAtFullZoom()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(double, scale);
        QFETCH(bool, animates);
        ChartState s;
        s.state->setReduceMotion(reduceMotion);
        ConstellationViewport viewport;
        viewport.scale = scale;
        s.state->setViewport(viewport);
        QCOMPARE(s.state->animates(), animates);
    }
};

QTEST_MAIN(TestConstellationScreenState)
#include "tst_constellationscreenstate.moc"
