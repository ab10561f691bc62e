// The loaded star system as the chart keeps it: a change laid out in place gives what a full layout gives, step
// after step, and a change that moves no body leaves every body where it stood.

#include "UI/Constellation/ConstellationSystemScene.h"

#include "ChartTesting.h"

#include <QtTest>

#include <functional>

namespace {

using SceneChange = std::function<void(ConstellationSystemScene&)>;

// The test system, with memberships in view 7 for the overdue task (and one in another view) and the done one.
ConstellationSystemScene loadedScene()
{
    ConstellationSystemScene scene;
    scene.project = ChartTesting::systemProject();
    scene.viewID = 7;
    scene.buckets = ChartTesting::systemBuckets();
    scene.tasks = ChartTesting::systemTasks();
    // Each membership pairs a bucket with a view. As the scene shows view 7, task 4 belongs in
    // bucket 101, and the entry for view 9 must not count.
    scene.memberships.insert(4, {ConstellationBucketMembership{101, 7}, ConstellationBucketMembership{300, 9}});
    scene.memberships.insert(7, {ConstellationBucketMembership{102, 7}});
    // The scene needs one full layout first, so that relayOut has earlier results to work from.
    scene.relayOutFully(ChartTesting::now);
    return scene;
}

// Returns the first task with the id, as a reference into the list: it must not be kept across an
// append or a removal. An unknown id ends the test run.
VikunjaTask& taskOf(ConstellationSystemScene& scene, qint64 id)
{
    for (VikunjaTask& task : scene.tasks) {
        if (task.id == id)
            return task;
    }
    qFatal("no task %lld in the scene", qlonglong(id));
}

// The task is looked up when the step runs, not when the row is built, so a step can edit a task
// that an earlier step added. Id and change are captured by value because the rows outlive this
// call.
SceneChange edit(qint64 id, std::function<void(VikunjaTask&)> change)
{
    return [id, change](ConstellationSystemScene& scene) { change(taskOf(scene, id)); };
}

} // namespace

Q_DECLARE_METATYPE(SceneChange)
Q_DECLARE_METATYPE(QList<SceneChange>)

class SystemSceneTest : public QObject
{
    Q_OBJECT

private slots:
    // The steps of a row build on one another, with a layout after each. False in the second
    // column only skips the comparison with the loaded scene's places; agreement with the full
    // layout is required of every row.
    void aChangeIsLaidOutAsAFullLayoutWould_data()
    {
        QTest::addColumn<QList<SceneChange>>("steps");
        // Every body keeps its place and size.
        QTest::addColumn<bool>("keepsPlaces");

        const auto done = [](bool value) { return [value](VikunjaTask& t) { t.done = value; }; };
        const Instant later = ChartTesting::now.addSecs(600);
        // The step edits nothing, so whatever changes comes from the clock, and that may touch
        // states but not places.
        QTest::newRow("only the clock moves") << QList<SceneChange>{[](ConstellationSystemScene&) {}} << true;
        QTest::newRow("a station completed") << QList<SceneChange>{edit(6, done(true))} << true;
        QTest::newRow("a moon completed, then reopened")
            << QList<SceneChange>{edit(2, done(true)), edit(2, done(false))} << true;
        // The second step changes only timestamps on a task that is already done.
        QTest::newRow("the saved copy after the optimistic one")
            << QList<SceneChange>{edit(4, done(true)), edit(4,
                                                            [later](VikunjaTask& t) {
                                                                t.done = true;
                                                                t.doneAt = later;
                                                                t.updated = later;
                                                            })}
            << true;
        QTest::newRow("a planet's priority and progress") << QList<SceneChange>{edit(1, [](VikunjaTask& t) {
            t.priority = 1;
            t.percentDone = 1.0;
        })} << true;
        // Five days of 86,400 seconds, far beyond the two hours the clock moves in this row's
        // single step.
        QTest::newRow("postponed: no longer due soon")
            << QList<SceneChange>{edit(5, [](VikunjaTask& t) { t.dueDate = ChartTesting::now.addSecs(5 * 86'400); })}
            << true;
        QTest::newRow("its own colour and a label's") << QList<SceneChange>{edit(1, [](VikunjaTask& t) {
            t.hexColor = QStringLiteral("abc");
            t.labels[1].hexColor = QStringLiteral("#00ff00");
        })} << true;
        QTest::newRow("blocked by another task") << QList<SceneChange>{edit(8, [](VikunjaTask& t) {
            t.relatedTasks[QStringLiteral("blocked")] = {VikunjaTask(6)};
        })} << true;
        QTest::newRow("renamed, as long as before")
            << QList<SceneChange>{edit(4, [](VikunjaTask& t) { t.title = QStringLiteral("Pay the Invoice"); })} << true;
        QTest::newRow("renamed, longer") << QList<SceneChange>{edit(7, [](VikunjaTask& t) {
            t.title = QStringLiteral("Fix the tap in the kitchen before the guests arrive");
        })} << false;
        // Task 6 has no membership, so its bucket field decides the ring and the body moves.
        QTest::newRow("another bucket, without a membership")
            << QList<SceneChange>{edit(6, [](VikunjaTask& t) { t.bucketID = 100; })} << false;
        // Task 4's membership in view 7 takes precedence over the bucket field, so setting 102
        // here moves nothing.
        QTest::newRow("another bucket field under a membership")
            << QList<SceneChange>{edit(4, [](VikunjaTask& t) { t.bucketID = 102; })} << true;
        QTest::newRow("placed in another bucket") << QList<SceneChange>{[](ConstellationSystemScene& scene) {
            scene.memberships.insert(5, {ConstellationBucketMembership{102, 7}});
        }} << false;
        QTest::newRow("made a subtask") << QList<SceneChange>{edit(6, [](VikunjaTask& t) {
            t.relatedTasks[QStringLiteral("parenttask")] = {VikunjaTask(1)};
        })} << false;
        // The first step keeps every place and the second does not, so a layout in place is
        // followed by a change in the set of bodies.
        QTest::newRow("completed, then one removed")
            << QList<SceneChange>{edit(5, done(true)),
                                  [](ConstellationSystemScene& scene) {
                                      scene.tasks.removeIf([](const VikunjaTask& t) { return t.id == 3; });
                                  }}
            << false;
        QTest::newRow("one added, then completed")
            << QList<SceneChange>{[](ConstellationSystemScene& scene) {
                                      scene.tasks.append(ChartTesting::task(9, QStringLiteral("Hang the lamp"), 100));
                                  },
                                  edit(9, done(true))}
            << false;
        QTest::newRow("an id held twice, the later copy changed")
            << QList<SceneChange>{[](ConstellationSystemScene& scene) {
                                      // Copied by value first, because appending may move the
                                      // list's storage and leave a reference into it dangling.
                                      VikunjaTask copy = taskOf(scene, 5);
                                      scene.tasks.append(copy);
                                  },
                                  [](ConstellationSystemScene& scene) { scene.tasks.last().done = true; }}
            << false;
        QTest::newRow("the project renamed") << QList<SceneChange>{[](ConstellationSystemScene& scene) {
            scene.project.title = QStringLiteral("Lift-off");
        }} << false;
    }
    void aChangeIsLaidOutAsAFullLayoutWould()
    {
        QFETCH(QList<SceneChange>, steps);
        QFETCH(bool, keepsPlaces);
        const ConstellationSystemScene loaded = loadedScene();
        // Works on a copy, so that `loaded` keeps the original places for the comparison at the
        // end.
        ConstellationSystemScene scene = loaded;
        Instant at = ChartTesting::now;
        for (const SceneChange& step : steps) {
            step(scene);
            // Two hours on, the task due in one is overdue.
            at = at.addSecs(7200);
            // Copied after the edit but before either layout, so both start from the same tasks
            // and the same earlier results and differ only in the method used.
            ConstellationSystemScene full = scene;
            scene.relayOut(at);
            full.relayOutFully(at);
            QVERIFY(scene.model == full.model);
            QVERIFY(scene.bodies == full.bodies);
            QVERIFY(scene.visuals == full.visuals);
            QVERIFY(scene.states == full.states);
        }
        if (!keepsPlaces)
            return;
        QCOMPARE(scene.bodies.size(), loaded.bodies.size());
        for (qsizetype i = 0; i < scene.bodies.size(); ++i) {
            // Compared index by index, so the order of the bodies must be kept as well as their
            // places.
            QCOMPARE(scene.bodies[i].task.id, loaded.bodies[i].task.id);
            QCOMPARE(scene.bodies[i].position, loaded.bodies[i].position);
            QCOMPARE(scene.bodies[i].radius, loaded.bodies[i].radius);
        }
        QVERIFY(scene.model.bands == loaded.model.bands);
    }
};

QTEST_MAIN(SystemSceneTest)
#include "tst_systemscene.moc"
