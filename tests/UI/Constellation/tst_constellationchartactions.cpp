// The chart's detail panels and task actions over a real session: what each panel is given, changes and orbit
// moves shown at once and then taking the saved task or going back, answers for a scene that is gone dropped, and
// opening a task. Also a local workspace, whose systems have no buckets.
#include "ChartStateTesting.h"
#include "LocalStoreTesting.h"

#include <QSignalSpy>
#include <QtTest>

using namespace ChartStateTesting;

namespace {

// In seconds, the unit `Instant::addSecs` takes.
constexpr qint64 kDay = 86'400;

// Task 5 of Home is done: only the star system holds it, the session's open tasks do not.
void withDoneChore(ChartState& s)
{
    VikunjaTask chore = taskNamed(5, QStringLiteral("Old chore"));
    chore.done = true;
    s.backend->tasks.append(chore);
}

} // namespace

// Each slot builds its own `ChartState`, so nothing carries over. The usual order is: prepare the
// backend, `appear()`, enter a system, script the backend's answer, act, then `settle()` before
// reading the final state. Scripting after the action could let the call through with the default
// answer.
class TestConstellationChartActions : public QObject
{
    Q_OBJECT

private slots:
    // A day is added to the due date or to now, whichever is later. A task due yesterday therefore
    // ends up due tomorrow rather than today, one due in 7 days moves to 8, and one without a date
    // counts from now.
    void postponingMovesTheDueDateByADay_data()
    {
        QTest::addColumn<std::optional<qint64>>("dueOffset");
        QTest::addColumn<qint64>("expectedOffset");
        QTest::newRow("due yesterday") << std::optional<qint64>(-kDay) << kDay;
        QTest::newRow("due next week") << std::optional<qint64>(7 * kDay) << 8 * kDay;
        QTest::newRow("no due date") << std::optional<qint64>() << kDay;
        QTest::newRow("due now") << std::optional<qint64>(0) << kDay;
    }
    void postponingMovesTheDueDateByADay()
    {
        QFETCH(std::optional<qint64>, dueOffset);
        QFETCH(qint64, expectedOffset);
        // A fixed moment keeps the result independent of the clock.
        const Instant now = Instant::fromSecs(1'800'000'000);
        std::optional<Instant> due;
        if (dueOffset)
            due = now.addSecs(*dueOffset);
        QCOMPARE(ConstellationScreenState::postponed(due, now), now.addSecs(expectedOffset));
    }

    // Placing a task swaps its bucket in the shown view and leaves its memberships in other views
    // alone.
    void placingATaskKeepsItsOtherViews()
    {
        ChartState s;
        // Each pair is a bucket and the view it belongs to. Task 2 starts in bucket 131 of view 13
        // and bucket 102 of view 11, the shown one. Placing it in 101 must replace the second pair
        // and keep the first.
        s.backend->memberships.insert(2, {ConstellationBucketMembership{131, 13}, ConstellationBucketMembership{102, 11}});
        s.state->appear();
        QVERIFY(s.enter(5));
        // This is a copy, so the placing below does not alter the scene held by the state.
        ConstellationSystemScene scene = *s.state->scene();
        const QUuid loadID = scene.loadID;
        // A task without memberships gets one for the shown view.
        scene.place(2, 101, s.now);
        scene.place(7, 102, s.now);
        QCOMPARE(scene.memberships.value(2),
                 (QList<ConstellationBucketMembership>{{131, 13}, {101, 11}}));
        QCOMPARE(scene.memberships.value(7), (QList<ConstellationBucketMembership>{{102, 11}}));
        // The current bucket is looked up for the shown view: 101, not the 131 that stands first
        // in the list.
        QCOMPARE(scene.currentBucketID(2), std::optional<qint64>(101));
        // The task records stay; the layout follows.
        QCOMPARE(scene.task(2)->bucketID, qint64(0));
        // The expected layout is built anew from the scene's own parts, which shows that placing a
        // task refreshes the model along with the memberships.
        QCOMPARE(scene.model, SystemLayout::build(scene.project, scene.tasks, scene.buckets, 11, scene.memberships,
                                                  false));
        // Placing is a local change and not a new load, so the load keeps its identity.
        QCOMPARE(scene.loadID, loadID);
    }

    // The three actions share one course: the change is visible while the backend still holds the
    // call, and it is still there once the saved task has come back.
    void aChangeShowsAtOnceThenTakesTheSavedTask_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("complete") << QStringLiteral("complete");
        QTest::newRow("postpone") << QStringLiteral("postpone");
        QTest::newRow("priority") << QStringLiteral("priority");
    }
    void aChangeShowsAtOnceThenTakesTheSavedTask()
    {
        QFETCH(QString, action);
        ChartState s;
        s.state->appear();
        QVERIFY(s.enter(5));
        s.state->setScanner(ScannerMode::highPriority());
        s.flush();
        // The same check runs three times: on the scene before the answer, on the scene after it,
        // and on the task that was sent to the backend.
        const auto check = [&](const VikunjaTask& t) {
            if (action == QLatin1String("complete"))
                return t.done;
            if (action == QLatin1String("postpone"))
                return t.dueDate == std::optional<Instant>(s.now.addSecs(kDay));
            return t.priority == 5;
        };
        // Holding the call opens the gap between action and answer. Were it answered right away,
        // the test could not tell an immediate change from one that waited for the backend.
        s.backend->script(QStringLiteral("updateTask"), {FakeBehaviour::hold()});
        const VikunjaTask shown = s.sceneTask(2);
        if (action == QLatin1String("complete"))
            s.state->toggleDone(shown);
        else if (action == QLatin1String("postpone"))
            s.state->postponeOneDay(shown);
        else
            s.state->setPriority(shown, TaskPriority::doNow);

        QVERIFY(check(s.sceneTask(2)));
        // The body's state must be derived again together with the task, or the chart would draw
        // the new task with its old look.
        QCOMPARE(s.state->scene()->states.value(2), BodyState::derive(s.sceneTask(2), s.now, 2));
        QVERIFY(s.session->mutatingTaskIDs().contains(2));
        // The call reaches the backend some time after the action. Releasing before it is held
        // would release nothing.
        QVERIFY(QTest::qWaitFor([&] { return s.backend->heldCount() == 1; }, 30000));
        s.backend->releaseHeld();
        QVERIFY(s.settle());
        QVERIFY(check(s.sceneTask(2)));
        QVERIFY(check(*s.backend->callsOf(QStringLiteral("updateTask")).first().task));
        // The scanner follows the saved task.
        QCOMPARE(s.state->systemSignalIDs().contains(2), action == QLatin1String("priority"));
    }

    // In the read-only row the backend would accept the update, so the refusal has to come from
    // elsewhere. An empty message means that some error must be shown, without fixing its wording.
    void aRefusedOrFailedChangeGoesBack_data()
    {
        QTest::addColumn<qint64>("projectID");
        QTest::addColumn<qint64>("taskID");
        QTest::addColumn<FakeBehaviour>("behaviour");
        QTest::addColumn<QString>("message");
        QTest::newRow("read-only project") << qint64(8) << qint64(4) << FakeBehaviour::succeed() << kReadOnly;
        QTest::newRow("unreachable") << qint64(5) << qint64(1) << FakeBehaviour::transport() << kUnreachable;
        QTest::newRow("server error") << qint64(5) << qint64(1) << FakeBehaviour::refuse(500) << QString();
    }
    void aRefusedOrFailedChangeGoesBack()
    {
        QFETCH(qint64, projectID);
        QFETCH(qint64, taskID);
        QFETCH(FakeBehaviour, behaviour);
        QFETCH(QString, message);
        ChartState s;
        // With an offline store in place a failed change could be queued for later, which gives
        // the check for an empty queue its meaning.
        s.withOfflineStore();
        s.state->appear();
        QVERIFY(s.enter(projectID));
        s.backend->script(QStringLiteral("updateTask"), {behaviour});
        const VikunjaTask before = s.sceneTask(taskID);
        // The spy is created after the system has loaded, so it counts what the action causes: one
        // signal for the change shown and one for taking it back, hence at least 2.
        QSignalSpy stored(s.state.get(), &ConstellationScreenState::sceneChanged);
        s.state->toggleDone(before);
        QVERIFY(s.settle());
        // The whole task is compared, so no field may keep a trace of the failed change.
        QCOMPARE(s.sceneTask(taskID), before);
        QVERIFY(!s.state->scene()->states.value(taskID).settled);
        // Shown, then taken back.
        QVERIFY(stored.size() >= 2);
        QVERIFY(s.session->errorMessage());
        if (!message.isEmpty())
            QCOMPARE(*s.session->errorMessage(), message);
        // Nothing is left waiting to be sent later.
        QVERIFY(s.queued().isEmpty());
    }

    // The last column is the priority on the chart after the late answer. It is 3 where the scene
    // is still the one the action started in, and 0 where a new load has replaced it. Hiding the
    // screen keeps the scene, so that answer is taken.
    void anAnswerForASceneThatIsGoneIsDropped_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<qint64>("priority");
        QTest::newRow("nothing: the answer is taken") << QString() << qint64(3);
        QTest::newRow("the system was left and entered again") << QStringLiteral("left") << qint64(0);
        QTest::newRow("the system was reloaded") << QStringLiteral("reloaded") << qint64(0);
        QTest::newRow("the screen was hidden") << QStringLiteral("hidden") << qint64(3);
    }
    void anAnswerForASceneThatIsGoneIsDropped()
    {
        QFETCH(QString, meanwhile);
        QFETCH(qint64, priority);
        ChartState s;
        // Task 5 is Home's on the backend, and not among the session's open tasks, which show Garden: the saved
        // task reaches the chart only through the action's own answer.
        s.backend->tasks.append(taskNamed(5, QStringLiteral("Paint shed")));
        // Project 6 is Garden. Selecting it keeps task 5 out of the session's open tasks, which
        // could otherwise bring the saved priority to the chart by a second route.
        SessionTesting::of(s.session).setSelection(SidebarSelection::project(6));
        s.state->appear();
        QVERIFY(s.enter(5));
        // The update stays held while the scene is replaced, so its answer arrives late by design
        // of the test.
        s.backend->script(QStringLiteral("updateTask"), {FakeBehaviour::hold()});
        s.state->setPriority(s.sceneTask(5), TaskPriority::high);
        QCOMPARE(s.sceneTask(5).priority, 3);
        QVERIFY(QTest::qWaitFor([&] { return s.backend->heldCount() == 1; }, 30000));

        const auto reloaded = [&] { return QTest::qWaitFor([&] { return !s.state->loadingRequest(); }, 30000); };
        if (meanwhile == QLatin1String("left")) {
            // Leaving and entering again ends up in the same project, so the project's number
            // alone cannot tell the old scene from the new one.
            s.state->leaveSystem();
            s.state->enterSystem(5);
            QVERIFY(reloaded());
        } else if (meanwhile == QLatin1String("reloaded")) {
            // Raising the generation asks for the same system once more without leaving it.
            ConstellationSystemRequest next = *s.state->systemRequest();
            ++next.generation;
            s.state->setSystemRequest(next);
            QVERIFY(reloaded());
        } else if (meanwhile == QLatin1String("hidden")) {
            s.state->disappear();
        }
        // A new load shows the task as the backend has it.
        QCOMPARE(s.sceneTask(5).priority, meanwhile == QLatin1String("left") || meanwhile == QLatin1String("reloaded")
                                              ? 0
                                              : 3);
        // The answer is released after the reload has finished. Released earlier, it could meet
        // the old scene and the row would show nothing.
        s.backend->releaseHeld();
        QVERIFY(s.settle());
        // The update was sent once and not repeated after the reload. The next check confirms that
        // the session still does not list task 5, so a priority of 3 can only stem from the
        // action's answer.
        QCOMPARE(s.backend->callsOf(QStringLiteral("updateTask")).size(), 1);
        QVERIFY(!s.session->openTask(5));
        QCOMPARE(s.sceneTask(5).priority, priority);
    }

    // The last column is the bucket after the backend has answered. A refused move restores what
    // was there before: bucket 101 for task 1, and no bucket at all for task 7, which had no
    // membership to return to.
    void movingABodyToAnotherOrbit_data()
    {
        QTest::addColumn<qint64>("taskID");
        QTest::addColumn<qint64>("bucketID");
        QTest::addColumn<FakeBehaviour>("behaviour");
        QTest::addColumn<std::optional<qint64>>("after");
        QTest::newRow("to another orbit") << qint64(1) << qint64(102) << FakeBehaviour::succeed()
                                          << std::optional<qint64>(102);
        QTest::newRow("into the orbit it has") << qint64(1) << qint64(101) << FakeBehaviour::succeed()
                                               << std::optional<qint64>(101);
        QTest::newRow("refused: back to its orbit") << qint64(1) << qint64(102) << FakeBehaviour::refuse(500)
                                                    << std::optional<qint64>(101);
        QTest::newRow("refused, no orbit before: its own bucket's band")
            << qint64(7) << qint64(102) << FakeBehaviour::refuse(500) << std::optional<qint64>();
    }
    void movingABodyToAnotherOrbit()
    {
        QFETCH(qint64, taskID);
        QFETCH(qint64, bucketID);
        QFETCH(FakeBehaviour, behaviour);
        QFETCH(std::optional<qint64>, after);
        ChartState s;
        // Task 7 goes to the backend and to the session's tasks, but gets no bucket membership.
        s.backend->tasks.append(taskNamed(7, QStringLiteral("Fix fence")));
        s.withTasks(s.backend->tasks);
        s.state->appear();
        QVERIFY(s.enter(5));
        s.backend->script(QStringLiteral("moveTaskToBucket"), {behaviour});
        Bucket target;
        for (const Bucket& b : s.state->scene()->buckets) {
            if (b.id == bucketID)
                target = b;
        }
        s.state->move(s.sceneTask(taskID), target);
        // The body moves at once.
        QCOMPARE(s.state->scene()->currentBucketID(taskID), std::optional<qint64>(bucketID));
        QVERIFY(s.settle());
        // The call carries task, project, view and bucket in this order. It is expected in the row
        // where the body already has that orbit too.
        QCOMPARE(s.backend->callsOf(QStringLiteral("moveTaskToBucket")).first().ids,
                 (QList<qint64>{taskID, 5, 11, bucketID}));
        QCOMPARE(s.state->scene()->currentBucketID(taskID), after);
        // An empty optional never equals a number, so the refused move of task 7 takes the error
        // branch, like that of task 1. After success the task record itself carries the new
        // bucket, not just the membership.
        if (after == bucketID)
            QCOMPARE(s.sceneTask(taskID).bucketID, bucketID);
        else
            QVERIFY(s.session->errorMessage());
        // Whether the move stood or was undone, the layout must equal one built afresh from the
        // scene's current memberships.
        const ConstellationSystemScene& scene = *s.state->scene();
        QCOMPARE(scene.model, SystemLayout::build(scene.project, scene.tasks, scene.buckets, 11, scene.memberships,
                                                  false));
    }

    void theProjectPanel()
    {
        ChartState s;
        s.state->appear();
        s.state->setScanner(ScannerMode::highPriority());
        // The scanner mode is set and flushed before the panel is read, since the panel's signal
        // tasks depend on it.
        s.flush();
        const auto home = s.state->projectPanel(5);
        QVERIFY(home);
        QCOMPARE(home->project.title, QStringLiteral("Home"));
        // Garden is a child; Shed, under Garden, is not counted.
        QCOMPARE(home->childCount, 1);
        QCOMPARE(home->signalTasks.size(), 1);
        QCOMPARE(home->signalTasks.first().id, qint64(1));
        // A project without children or signals still has a panel, with a count of 0 and an empty
        // list. This differs from an unknown project, which has none.
        QCOMPARE(s.state->projectPanel(9)->childCount, 0);
        QVERIFY(s.state->projectPanel(9)->signalTasks.isEmpty());
        // A project the session no longer knows has no panel.
        QVERIFY(!s.state->projectPanel(77));
    }

    void theTaskPanel()
    {
        ChartState s;
        s.state->appear();
        // Before a system is entered there is no scene to take the task from, so there is no
        // panel.
        QVERIFY(!s.state->taskPanel(1));
        QVERIFY(s.enter(5));
        auto panel = s.state->taskPanel(1);
        QVERIFY(panel);
        QCOMPARE(panel->task, s.sceneTask(1));
        QCOMPARE(panel->projectTitle, QStringLiteral("Home"));
        QCOMPARE(panel->buckets.size(), 2);
        QVERIFY(panel->acceptsBucketMoves);
        QCOMPARE(panel->currentBucketID, std::optional<qint64>(101));

        // "Energy" is filled by a filter, and task 1 has no bucket there.
        s.state->chooseView(13);
        // The panel is asked for again after the view change has settled, because buckets, current
        // bucket and the right to move all depend on the shown view.
        QVERIFY(s.settle());
        panel = s.state->taskPanel(1);
        QVERIFY(!panel->acceptsBucketMoves);
        QCOMPARE(panel->buckets.size(), 1);
        QVERIFY(!panel->currentBucketID);

        // A task reconciled away shows no panel.
        s.changeOpenTask(1, [](VikunjaTask& t) { t.projectID = 6; });
        // Task 1 now belongs to project 6, so the scene of project 5 gives it up once the change
        // has been taken in.
        s.flush();
        QVERIFY(!s.state->taskPanel(1));
    }

    // Opening goes one of two ways: tasks the session holds are handed to the shell, which the
    // test records in `revealed`, and others are presented in the editor.
    void openingATask()
    {
        ChartState s;
        withDoneChore(s);
        s.state->appear();
        QVERIFY(s.enter(5));
        // An open task of the session is shown by the shell.
        s.state->openTask(1);
        QCOMPARE(s.revealed.size(), 1);
        QCOMPARE(s.revealed.first().id, qint64(1));
        QVERIFY(!s.session->presentation());
        // One that only the system holds opens in the editor.
        s.state->openTask(5);
        // Still 1: opening the chore must not reach the shell as well.
        QCOMPARE(s.revealed.size(), 1);
        QVERIFY(s.session->presentation());
        QCOMPARE(s.session->presentation()->kind(), AppPresentation::Kind::editTask);
        QCOMPARE(s.session->presentation()->task()->id, qint64(5));
        // An unknown one does nothing.
        s.state->openTask(77);
        // The unknown task neither reaches the shell nor replaces the editor that is already open
        // for task 5.
        QCOMPARE(s.revealed.size(), 1);
        QCOMPARE(s.session->presentation()->task()->id, qint64(5));
    }

    void aLocalWorkspaceSystemHasOneUnsortedBand()
    {
        // Declared first and so destroyed last: the store's files stay in place until the chart
        // state and the session are gone.
        QTemporaryDir dir;
        ChartState s;
        const auto [store, project, created] =
            LocalStoreTesting::openStoreWithOneTask(dir.filePath(QStringLiteral("Kovra")));
        // The session is filled by hand instead of through a sign-in. The project has to appear in
        // the list, in the map by ID and among the writable ones, as the test later completes a
        // task in it.
        SessionTesting::of(s.session).setMode(WorkspaceMode::local);
        SessionTesting::of(s.session).setClient(store);
        SessionTesting::of(s.session).setProjects({project});
        SessionTesting::of(s.session).setProjectsByID({{project.id, project}});
        SessionTesting::of(s.session).setWritableProjectIDs({project.id});
        SessionTesting::of(s.session).setTasks({created});
        s.state->appear();
        QVERIFY(s.enter(project.id));
        const ConstellationSystemScene& scene = *s.state->scene();
        // Without views and buckets there is nothing to sort by, so the layout falls back to a
        // single band for unsorted tasks.
        QVERIFY(scene.kanbanViews.isEmpty() && scene.buckets.isEmpty());
        QCOMPARE(scene.model.bands.size(), 1);
        QVERIFY(scene.model.bands.first().isUnsorted());
        // The band takes the title handed in by the caller, keyed by the band's own index.
        QCOMPARE(scene.bandTitles(QStringLiteral("Unsorted")),
                 (QHash<int, QString>{{scene.model.bands.first().index, QStringLiteral("Unsorted")}}));
        QVERIFY(!s.state->taskPanel(created.id)->acceptsBucketMoves);

        // Completing through the store.
        s.state->toggleDone(s.sceneTask(created.id));
        // The change goes through the real local store here, not the fake backend, so success
        // means the store accepted it.
        QVERIFY(s.settle());
        QVERIFY(s.sceneTask(created.id).done);
        QVERIFY(!s.session->errorMessage());
        // The chart state is torn down while the session and the temporary directory still exist.
        // The `scene` reference above must not be used after this.
        s.state.reset();
    }
};

QTEST_MAIN(TestConstellationChartActions)
#include "tst_constellationchartactions.moc"
