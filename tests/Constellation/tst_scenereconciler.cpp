/*
 * Checks how SceneReconciler brings the tasks shown for one project in line with a newer list of
 * open tasks. reconcile walks the whole open list, reconcileTouched looks up only the edited ids,
 * and the two must agree for a scene that was reconciled before. Each returns the new task list
 * and whether anything changed. The last cases check how backlog splits a numbered feed into
 * entries still to be applied, nothing new, or a gap.
 */
#include "Constellation/SceneReconciler.h"

#include <QtTest>

namespace {

const Instant loadedAt = Instant::fromSecs(1717401600); // 10:00 on the day of the load

// Tasks made with the same id and defaults are equal, which the cases for an unchanged scene rely
// on.
VikunjaTask task(qint64 id, qint64 project = 1, const QString& title = QStringLiteral("Task"),
                 std::optional<Instant> created = std::nullopt)
{
    VikunjaTask t;
    t.id = id;
    t.projectID = project;
    t.title = title;
    t.created = created;
    return t;
}

QList<qint64> ids(const QList<VikunjaTask>& tasks)
{
    QList<qint64> result;
    for (const VikunjaTask& t : tasks)
        result.append(t.id);
    return result;
}

// Any feed entry with a sequence serves.
struct Entry
{
    qint64 sequence = 0;
    bool operator==(const Entry&) const = default;
};

// Both ends are included, so feed(6, 8) holds 6, 7 and 8.
QList<Entry> feed(qint64 from, qint64 to)
{
    QList<Entry> entries;
    for (qint64 s = from; s <= to; ++s)
        entries.append(Entry{s});
    return entries;
}

using Backlog = SceneReconciler::ResolutionBacklog<Entry>;

} // namespace

class TestSceneReconciler : public QObject
{
    Q_OBJECT

private slots:
    void identicalListsChangeNothing()
    {
        const QList<VikunjaTask> scene{task(1), task(2)};
        // Task 3 belongs to project 2 and must neither join the scene of project 1 nor mark it as
        // changed.
        const SceneReconciler::Outcome outcome =
            SceneReconciler::reconcile(scene, 1, scene + QList<VikunjaTask>{task(3, 2)}, false, loadedAt, 600);
        QCOMPARE(outcome.tasks, scene);
        QVERIFY(!outcome.changed);
    }

    void followsEditsMovesAndAbsences()
    {
        const QList<VikunjaTask> scene{task(1), task(2), task(3), task(4)};
        // 1 edited, 2 moved to project 2, 3 missing (completed), 4 unchanged; a second copy of 1 comes later.
        const QList<VikunjaTask> open{task(4), task(2, 2), task(1, 1, "Renamed"), task(1, 1, "Stale")};
        const SceneReconciler::Outcome outcome = SceneReconciler::reconcile(scene, 1, open, false, loadedAt, 600);
        // The scene keeps its own order, not that of the open list. 2 leaves because it now
        // belongs to another project, while 3 stays although it is missing; for 1 the first copy
        // in the open list wins.
        QCOMPARE(ids(outcome.tasks), (QList<qint64>{1, 3, 4}));
        QCOMPARE(outcome.tasks[0].title, QStringLiteral("Renamed"));
        QVERIFY(outcome.changed);
    }

    void aMissingTaskAloneChangesNothing()
    {
        const SceneReconciler::Outcome outcome =
            SceneReconciler::reconcile({task(1), task(2)}, 1, {task(2)}, false, loadedAt, 600);
        QCOMPARE(ids(outcome.tasks), (QList<qint64>{1, 2}));
        QVERIFY(!outcome.changed);
    }

    void newTasksJoinAtTheEnd()
    {
        // 9 appears twice but joins once, and 7 is skipped as a task of project 2. The last
        // argument is a budget of 1, which three tasks exceed here without effect.
        const SceneReconciler::Outcome outcome = SceneReconciler::reconcile(
            {task(5)}, 1, {task(9), task(5), task(7, 2), task(3), task(9, 1, "Again")}, false, loadedAt, 1);
        // Open-list order; an untruncated scene is not held to the budget.
        QCOMPARE(ids(outcome.tasks), (QList<qint64>{5, 9, 3}));
        QVERIFY(outcome.changed);
    }

    // With the truncated flag set, a task joins only if it was created at or after the load and
    // the scene is below the budget of 3. A task without a creation date cannot be shown to be new
    // and stays out.
    void truncatedSceneTakesOnlyNewTasks_data()
    {
        QTest::addColumn<std::optional<Instant>>("created");
        QTest::addColumn<int>("sceneSize");
        QTest::addColumn<bool>("joins");
        QTest::newRow("created after the load") << std::optional(loadedAt.addSecs(300)) << 1 << true;
        QTest::newRow("created at the load") << std::optional(loadedAt) << 1 << true;
        QTest::newRow("created before the load") << std::optional(loadedAt.addSecs(-60)) << 1 << false;
        QTest::newRow("no creation date") << std::optional<Instant>() << 1 << false;
        // The scene already holds 3 tasks, the whole budget, so even a task created after the load
        // is refused.
        QTest::newRow("scene full") << std::optional(loadedAt.addSecs(300)) << 3 << false;
    }
    void truncatedSceneTakesOnlyNewTasks()
    {
        QFETCH(std::optional<Instant>, created);
        QFETCH(int, sceneSize);
        QFETCH(bool, joins);
        QList<VikunjaTask> scene;
        for (int i = 1; i <= sceneSize; ++i)
            scene.append(task(i));
        const SceneReconciler::Outcome outcome = SceneReconciler::reconcile(
            scene, 1, scene + QList<VikunjaTask>{task(50, 1, "New", created)}, true, loadedAt, 3);
        QCOMPARE(outcome.tasks.size(), sceneSize + (joins ? 1 : 0));
        QCOMPARE(outcome.changed, joins);
    }

    // Looking only at the edited tasks gives what walking every open task gives, for a scene reconciled before.
    void touchedTasksAloneGiveTheWholeOutcome_data()
    {
        QTest::addColumn<QList<VikunjaTask>>("before");
        QTest::addColumn<QList<VikunjaTask>>("after");
        QTest::addColumn<QList<qint64>>("touched");
        const QList<VikunjaTask> base{task(1), task(2), task(7, 2), task(3), task(8, 2)};
        QTest::newRow("nothing edited") << base << base << QList<qint64>{};
        QTest::newRow("a scene task edited")
            << base << QList<VikunjaTask>{task(1), task(2, 1, "Renamed"), task(7, 2), task(3), task(8, 2)}
            << QList<qint64>{2};
        QTest::newRow("a scene task completed and gone")
            << base << QList<VikunjaTask>{task(1), task(7, 2), task(3), task(8, 2)} << QList<qint64>{2};
        QTest::newRow("a scene task moved to another project")
            << base << QList<VikunjaTask>{task(1), task(2, 3), task(7, 2), task(3), task(8, 2)} << QList<qint64>{2};
        // The touched ids come as 8, 7 but the tasks must join as 7, 8. The index returned by the
        // lookup supplies that order.
        QTest::newRow("tasks of other projects join in the open order")
            << base << QList<VikunjaTask>{task(1), task(2), task(7), task(3), task(8)} << QList<qint64>{8, 7};
        QTest::newRow("an edit elsewhere")
            << base << QList<VikunjaTask>{task(1), task(2), task(7, 2, "Renamed"), task(3), task(8, 2)}
            << QList<qint64>{7};
        // Repeated ids must have no further effect, and 1 is touched but unchanged. A new place in
        // the open list does not move a task within the scene.
        QTest::newRow("moved in the order, edited twice, one edit undone")
            << base << QList<VikunjaTask>{task(3, 1, "Renamed"), task(1), task(2), task(7, 2), task(8, 2)}
            << QList<qint64>{3, 1, 3, 1};
        // Only the new id 20 is touched. It joins at the end, while 2 stays in the scene like any
        // task missing from the open list.
        QTest::newRow("re-keyed in place")
            << base << QList<VikunjaTask>{task(1), task(20), task(7, 2), task(3), task(8, 2)} << QList<qint64>{20};
    }
    void touchedTasksAloneGiveTheWholeOutcome()
    {
        QFETCH(QList<VikunjaTask>, before);
        QFETCH(QList<VikunjaTask>, after);
        QFETCH(QList<qint64>, touched);
        // A scene that the walk left as it was, holding a completed task (9) the open tasks no longer have.
        const QList<VikunjaTask> scene =
            SceneReconciler::reconcile({task(9), task(3), task(1)}, 1, before, false, loadedAt, 600).tasks;
        // This is the precondition of reconcileTouched: a second walk over the same list finds
        // nothing to do. Otherwise the whole walk could pick up differences that the touched ids
        // do not mention.
        QVERIFY(!SceneReconciler::reconcile(scene, 1, before, false, loadedAt, 600).changed);
        const SceneReconciler::Outcome whole = SceneReconciler::reconcile(scene, 1, after, false, loadedAt, 600);
        const SceneReconciler::Outcome partial =
            SceneReconciler::reconcileTouched(scene, 1, touched, [&after](qint64 id) {
                std::optional<std::pair<qsizetype, const VikunjaTask*>> found;
                for (qsizetype i = 0; i < after.size() && !found; ++i) {
                    if (after.at(i).id == id)
                        found = std::pair{i, &after.at(i)};
                }
                return found;
            });
        QCOMPARE(partial, whole);
    }

    // After 5 the next sequence must be 6. A feed that starts at 3 still contains it and gives 6
    // to 8; one that starts at 9 has lost 6 to 8, so it reports a gap and hands out no entries. An
    // empty feed counts as up to date.
    void readsTheBacklog_data()
    {
        QTest::addColumn<QList<Entry>>("entries");
        QTest::addColumn<qint64>("lastApplied");
        QTest::addColumn<Backlog>("backlog");
        QTest::newRow("new entries") << feed(3, 8) << qint64(5) << Backlog{Backlog::Kind::entries, feed(6, 8)};
        QTest::newRow("missed entries") << feed(9, 12) << qint64(5) << Backlog{Backlog::Kind::gap, {}};
        QTest::newRow("nothing new") << feed(1, 5) << qint64(5) << Backlog{Backlog::Kind::upToDate, {}};
        QTest::newRow("empty feed") << QList<Entry>{} << qint64(5) << Backlog{Backlog::Kind::upToDate, {}};
        QTest::newRow("from the start") << feed(1, 2) << qint64(0) << Backlog{Backlog::Kind::entries, feed(1, 2)};
    }
    void readsTheBacklog()
    {
        QFETCH(QList<Entry>, entries);
        QFETCH(qint64, lastApplied);
        QFETCH(Backlog, backlog);
        QVERIFY(SceneReconciler::backlog(entries, lastApplied) == backlog);
    }
};

QTEST_GUILESS_MAIN(TestSceneReconciler)
#include "tst_scenereconciler.moc"
