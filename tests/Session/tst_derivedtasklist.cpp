/*
 * Checks that a derived task list which follows logged edits ends up equal to one built afresh.
 * Steps from a table, or random ones, are applied to a TaskState, which changes its tasks, notes
 * the edit in the log and raises the version. bringUpToDate() then lets the list follow the log,
 * rebuilding it only if that is refused, and compareWithARebuild() compares the result with a
 * fresh list. Both tests run this for all three kinds of records. The tasks, the version and the
 * log must move together, since the list relies on the log to know what changed. A last test
 * checks the log alone.
 */
#include "Session/DerivedTaskList.h"
#include "Session/TaskLookup.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <numeric>

namespace {

using Records = DerivedTaskList::Records;

VikunjaTask task(qint64 id, qint64 priority, qint64 projectID, QString title, bool favourite = false)
{
    VikunjaTask made;
    made.id = id;
    made.priority = priority;
    made.projectID = projectID;
    made.title = std::move(title);
    made.isFavorite = favourite;
    return made;
}

// Eight tasks over six groups, two titles alike, one favourite, a project whose id is past the small ones.
QList<VikunjaTask> someTasks()
{
    // Many table rows rely on these values. Task 4 is alone in priority 5 and task 8 alone in
    // priority 1, so moving either empties a group. Tasks 3 and 8 share the title "Birch" and are
    // ordered by id. Task 2, the favourite, is left out of group 2, which leaves tasks 3 and 7
    // there.
    return {task(1, 0, 1, QStringLiteral("Crane")), task(2, 2, 1, QStringLiteral("apple"), true),
            task(3, 2, 2, QStringLiteral("Birch")), task(4, 5, 1000, QStringLiteral("Delta")),
            task(5, 0, 2, QStringLiteral("echo")),  task(6, 3, 1, QStringLiteral("Apple")),
            task(7, 2, 3, QStringLiteral("Fig")),   task(8, 1, 1000, QStringLiteral("Birch"))};
}

// The three kinds of list, as the session has them: favourites are left out of the grouped and the sorted lists; the
// groups go by priority, the order by title, the counts by project.
DerivedTaskList::Rules rulesFor(Records records)
{
    DerivedTaskList::Rules rules;
    rules.records = records;
    switch (records) {
    case Records::counted:
        // Every task has a project here, so nothing is left out and favourites are counted too.
        rules.groupOf = [](const VikunjaTask& task) -> std::optional<qint64> { return task.projectID; };
        break;
    case Records::inTaskOrder:
        rules.groupOf = [](const VikunjaTask& task) -> std::optional<qint64> {
            // No group means that the task is not in the list at all, so toggling the favourite
            // flag takes a task out or brings it in.
            return task.isFavorite ? std::nullopt : std::optional<qint64>(task.priority);
        };
        break;
    case Records::sorted:
        rules.groupOf = [](const VikunjaTask& task) -> std::optional<qint64> {
            // All listed tasks share group 0, which makes the sorted list a single run.
            return task.isFavorite ? std::nullopt : std::optional<qint64>(0);
        };
        rules.precedes = [](const VikunjaTask& a, const VikunjaTask& b) {
            // The id decides between equal titles. Without it their order would be open, and a
            // followed list and a rebuilt one could differ while both were sorted.
            return a.title != b.title ? a.title < b.title : a.id < b.id;
        };
        // The comparison is captured by copy because `rules` is a local that is returned; a
        // reference to it would dangle. The result holds positions in the task list, not ids, and
        // covers all tasks, favourites included.
        rules.order = [precedes = rules.precedes](const QList<VikunjaTask>& tasks) {
            std::vector<quint32> order(size_t(tasks.size()));
            std::iota(order.begin(), order.end(), 0U);
            std::sort(order.begin(), order.end(),
                      [&](quint32 a, quint32 b) { return precedes(tasks.at(a), tasks.at(b)); });
            return order;
        };
        break;
    }
    return rules;
}

const QList<Records> allKinds{Records::counted, Records::inTaskOrder, Records::sorted};

// How a logged change alters its task.
enum class Change { description, group, membership, title, project, id };

struct Step
{
    enum Kind { change, move, removal, insertion, rewrite, follow, rebuild };
    Kind kind = follow;
    qsizetype index = 0;
    // Read for moves only, as `alteration` is for changes only; the other kinds leave both at
    // their defaults.
    qsizetype to = 0;
    Change alteration = Change::description;

    static Step changed(qsizetype index, Change alteration) { return {change, index, 0, alteration}; }
    static Step moved(qsizetype from, qsizetype to) { return {move, from, to, {}}; }
    static Step removed(qsizetype index) { return {removal, index, 0, {}}; }
    static Step inserted(qsizetype index) { return {insertion, index, 0, {}}; }
    // The whole list written again, which no edit describes.
    static Step rewritten() { return {rewrite, 0, 0, {}}; }
    // The lists brought up to date: they follow the edits since they were made...
    static Step followed() { return {follow, 0, 0, {}}; }
    // ...or, out of the log's reach, are built afresh.
    static Step rebuilt() { return {rebuild, 0, 0, {}}; }
};
using Steps = QList<Step>;

// The open tasks, their version and the log of their edits, as the session keeps them.
struct TaskState
{
    QList<VikunjaTask> tasks = someTasks();
    qint64 version = 1;
    DerivedTaskList::Log log;
    // New ids start well past the eight tasks' own, so an inserted or renumbered task does not
    // clash with one of them.
    qint64 nextID = 100;

    // An edit is noted under the version it leads to, then the version is raised to it. The first
    // edit, made at version 1, is noted as 2. The tasks must already be changed when this is
    // called.
    void logged(TaskListEdit edit)
    {
        log.note(edit, version + 1);
        ++version;
    }

    void apply(const Step& step)
    {
        switch (step.kind) {
        case Step::change: {
            VikunjaTask& changed = tasks[step.index];
            // A copy, because `changed` refers into the list and is altered next. The logged flag
            // needs the old id and title to tell whether the sorted order still holds.
            const VikunjaTask before = changed;
            alter(changed, step.alteration);
            // The sorted list's order reads the title and the id.
            logged(TaskListEdit{0, TaskListEdit::Kind::change, step.index, 0, changed.id,
                                changed.id == before.id && changed.title == before.title});
            break;
        }
        case Step::move:
            TaskLookup::move(tasks, step.index, step.to);
            // Read after the move, when the task stands at its new index.
            logged(TaskListEdit{0, TaskListEdit::Kind::move, step.index, step.to, tasks.at(step.to).id, false});
            break;
        case Step::removal: {
            // The id has to be read before the task is gone.
            const qint64 id = tasks.at(step.index).id;
            tasks.removeAt(step.index);
            logged(TaskListEdit{0, TaskListEdit::Kind::removal, step.index, 0, id, false});
            break;
        }
        case Step::insertion: {
            const qint64 id = nextID++;
            // The fields are derived from the id, so a run repeats exactly. Id 100 gets priority
            // 4, project 0, the title "New 2" and is a favourite; id 101 gets priority 5, project
            // 1, "New 3" and is not.
            tasks.insert(step.index, task(id, id % 6, id % 4, QStringLiteral("New %1").arg(id % 7), id % 5 == 0));
            logged(TaskListEdit{0, TaskListEdit::Kind::insertion, step.index, 0, id, false});
            break;
        }
        case Step::rewrite:
            // The version rises without a note in the log, so the log ends one version short and
            // the list cannot follow.
            ++version;
            break;
        case Step::follow:
        case Step::rebuild:
            break;
        }
    }

    void alter(VikunjaTask& changed, Change alteration)
    {
        switch (alteration) {
        case Change::description:
            changed.description = changed.description.toString() + QStringLiteral("more");
            break;
        case Change::group:
            // Priorities run from 0 to 5 and wrap round, so six such changes bring a task back to
            // its group.
            changed.priority = (changed.priority + 1) % 6;
            break;
        case Change::membership:
            changed.isFavorite = !changed.isFavorite;
            break;
        case Change::title:
            changed.title = QStringLiteral("A") + changed.title;
            break;
        case Change::project:
            // Project 1 turns into 1000 and any other into 1, so a task that started in 1000 is
            // back there after two changes.
            changed.projectID = changed.projectID == 1 ? 1000 : 1;
            break;
        case Change::id:
            changed.id = nextID++;
            break;
        }
    }
};

// The list brought to the tasks' version equals the same list built afresh from them, records and counts alike.
void compareWithARebuild(const DerivedTaskList& list, const TaskState& state, Records records)
{
    DerivedTaskList fresh;
    fresh.rebuild(state.tasks, state.version, rulesFor(records));
    QCOMPARE(list.version(), fresh.version());
    QCOMPARE(list.counts(), fresh.counts());
    QCOMPARE(list.positions(), fresh.positions());
    // The ids are those of the tasks at the positions, in their order.
    QList<qint64> ids;
    // The ids are worked out from the list's own positions, so the two answers are also checked
    // against each other.
    for (const qsizetype position : list.positions())
        ids.append(state.tasks.at(position).id);
    QCOMPARE(list.ids(), ids);
    const std::vector<DerivedTaskList::Group> groups = list.groups();
    const std::vector<DerivedTaskList::Group> freshGroups = fresh.groups();
    // The sizes are compared first, so the loop below cannot ask for a group that the followed
    // list lacks.
    QCOMPARE(groups.size(), freshGroups.size());
    for (size_t g = 0; g < freshGroups.size(); ++g) {
        QCOMPARE(groups.at(g).key, freshGroups.at(g).key);
        QCOMPARE(groups.at(g).positions, freshGroups.at(g).positions);
    }
}

// Brings `list` up to the tasks, as the session does; answers whether it followed the edits.
bool bringUpToDate(DerivedTaskList& list, const TaskState& state, Records records)
{
    const DerivedTaskList::Rules rules = rulesFor(records);
    // A refusal means that the log does not cover the versions in between. Then the list is built
    // from the tasks and takes on their version.
    if (list.follow(state.tasks, state.version, state.log, rules))
        return true;
    list.rebuild(state.tasks, state.version, rules);
    return false;
}

} // namespace

Q_DECLARE_METATYPE(Step)

class DerivedTaskListTest : public QObject
{
    Q_OBJECT

private slots:
    void aListFollowsTheEditsAsARebuildWouldPlaceThem_data()
    {
        QTest::addColumn<Steps>("steps");
        using S = Step;
        const S follow = S::followed();
        QTest::newRow("a change that keeps group and order") << Steps{S::changed(2, Change::description), follow};
        // Task 1 goes from priority 0 to 1 and the list follows. The next five changes take it
        // through 2, 3, 4 and 5 back to 0 in a single batch.
        QTest::newRow("a change into another group, then back")
            << Steps{S::changed(0, Change::group), follow,
                     S::changed(0, Change::group), S::changed(0, Change::group),
                     S::changed(0, Change::group), S::changed(0, Change::group),
                     S::changed(0, Change::group), follow};
        // Task 4 goes from priority 5 to 0 and task 8 from 1 to 2. Each was alone in its group, so
        // the emptied group must vanish as it does in a rebuild.
        QTest::newRow("the last task of a group leaves it, another group begins")
            << Steps{S::changed(3, Change::group), follow, S::changed(7, Change::group), follow};
        QTest::newRow("a task leaves the lists and comes back")
            << Steps{S::changed(4, Change::membership), follow, S::changed(1, Change::membership),
                     S::changed(4, Change::membership), follow};
        // "Fig" becomes "AFig" and jumps ahead of "Apple". Then "echo" becomes "Aecho", and its
        // change of group follows in the same batch.
        QTest::newRow("a title that moves the task in the sorted list") << Steps{
            S::changed(6, Change::title), follow, S::changed(4, Change::title), S::changed(4, Change::group), follow};
        // Task 3 becomes 100. Its title stays "Birch", but the id breaks the tie, so it now sorts
        // behind the other "Birch", task 8.
        QTest::newRow("a task given another id") << Steps{S::changed(2, Change::id), follow};
        QTest::newRow("a task of a large project moves to a small one and back")
            << Steps{S::changed(3, Change::project), follow, S::changed(3, Change::project), follow};
        // The move from 2 to 2 changes nothing but is logged and raises the version like any
        // other.
        QTest::newRow("moves forward and back, across groups")
            << Steps{S::moved(0, 7), follow, S::moved(6, 1), S::moved(2, 2), follow, S::moved(7, 0), follow};
        // Task 3 goes first. The two removals at index 0 then take task 1 and task 2, the
        // favourite that the grouped and sorted lists never held.
        QTest::newRow("removals of a listed and a left-out task")
            << Steps{S::removed(2), follow, S::removed(0), S::removed(0), follow};
        QTest::newRow("every task removed") << Steps(8, S::removed(0)) + Steps{follow};
        // The first insertion gets id 100, a favourite, which only the counted list takes in. The
        // list then has nine tasks, and ten after the next, so index 10 is the very end.
        QTest::newRow("insertions at the front, between and at the end")
            << Steps{S::inserted(0), follow, S::inserted(4), S::inserted(10), follow};
        // All four steps concern the same task, whose earlier edits are followed only after it is
        // gone.
        QTest::newRow("changed, then moved, then removed")
            << Steps{S::changed(1, Change::group), S::moved(1, 5), S::changed(5, Change::title), S::removed(5), follow};
        QTest::newRow("inserted, then changed and moved") << Steps{
            S::inserted(3), S::changed(3, Change::membership), S::moved(3, 0), S::changed(0, Change::group), follow};
        // The changed task is logged at index 6 but ends at 7: the removal shifts it to 5, the two
        // insertions to 6 and 7. The logged index must not be taken for the present one.
        QTest::newRow("changed, then others removed and inserted before it")
            << Steps{S::changed(6, Change::title), S::removed(0), S::inserted(0), S::inserted(2), follow};
        // After the rebuild, the next logged edit can be followed again.
        QTest::newRow("the whole list written again")
            << Steps{S::changed(1, Change::group), S::rewritten(), S::rebuilt(), S::changed(1, Change::group), follow};
        // Sixteen moves the log holds, then one more edit, which pushes the first out of reach.
        QTest::newRow("a run longer than the log holds")
            << Steps(16, S::moved(0, 1)) + Steps{S::changed(0, Change::group), S::rebuilt(), S::moved(0, 1), follow};
    }

    void aListFollowsTheEditsAsARebuildWouldPlaceThem()
    {
        QFETCH(Steps, steps);
        for (const Records records : allKinds) {
            TaskState state;
            DerivedTaskList list;
            list.rebuild(state.tasks, state.version, rulesFor(records));
            for (const Step& step : steps) {
                state.apply(step);
                // Edits pile up until a step asks for the list, so one follow may have to work
                // through several.
                if (step.kind != Step::follow && step.kind != Step::rebuild)
                    continue;
                // The route is checked as well as the result: a list that was quietly rebuilt
                // where it should have followed fails here.
                QCOMPARE(bringUpToDate(list, state, records), step.kind == Step::follow);
                compareWithARebuild(list, state, records);
                // A failed comparison inside the helper returns only from the helper. Without this
                // check the loops would carry on after it.
                if (QTest::currentTestFailed())
                    return;
            }
        }
    }

    // Long runs of random edits, each list brought up to date every few edits.
    void randomEditsAreFollowedAsARebuildWouldPlaceThem()
    {
        for (const Records records : allKinds) {
            // The fixed seed makes a failing run repeat with the same edits.
            QRandomGenerator random(71);
            TaskState state;
            DerivedTaskList list;
            list.rebuild(state.tasks, state.version, rulesFor(records));
            for (int round = 0; round < 400; ++round) {
                // One to five edits a round, fewer than the sixteen the log holds, which is why
                // following must succeed in every round below.
                const int edits = random.bounded(1, 6);
                for (int e = 0; e < edits; ++e) {
                    const qsizetype size = state.tasks.size();
                    // An empty list can only be inserted into. Above twelve tasks only changes,
                    // moves and removals are drawn, so the list stops growing; otherwise 3 and 4
                    // both insert, two draws in five.
                    const int kind = size == 0 ? 3 : random.bounded(size > 12 ? 3 : 5);
                    // No index is drawn from an empty list. The insertion that follows then does
                    // not use it.
                    const qsizetype index = size == 0 ? 0 : random.bounded(size);
                    switch (kind) {
                    case 0:
                        state.apply(Step::changed(index, Change(random.bounded(6))));
                        break;
                    case 1:
                        state.apply(Step::moved(index, random.bounded(size)));
                        break;
                    case 2:
                        state.apply(Step::removed(index));
                        break;
                    default:
                        // One more than the size, so that a task can also be added at the end.
                        state.apply(Step::inserted(random.bounded(size + 1)));
                        break;
                    }
                }
                QVERIFY(bringUpToDate(list, state, records));
                compareWithARebuild(list, state, records);
                if (QTest::currentTestFailed())
                    return;
            }
        }
    }

    // The log answers the edits since a version only while it reaches back to it and ends at the current one.
    void theLogAnswersOnlyAnUnbrokenRun()
    {
        DerivedTaskList::Log log;
        // An empty log has no answer, even from a version to itself.
        QVERIFY(!log.since(0, 0));
        // Noted under 5, this edit leads from version 4 to 5. The log therefore answers from 4,
        // with both edits, but not from 3, and only up to 6, the newest version it knows.
        log.note(TaskListEdit{0, TaskListEdit::Kind::change, 0, 0, 1, true}, 5);
        log.note(TaskListEdit{0, TaskListEdit::Kind::removal, 0, 0, 2, false}, 6);
        QCOMPARE(log.since(4, 6)->size(), size_t(2));
        // From version 5 only the removal of task 2 is left to follow.
        QCOMPARE(log.since(5, 6)->front().taskID, qint64(2));
        QVERIFY(!log.since(3, 6));
        QVERIFY(!log.since(4, 7));
        QCOMPARE(log.made(6)->taskID, qint64(2));
        // The edit that led to 5 is still part of the run from 4, yet asked for alone it is not
        // given.
        QVERIFY(!log.made(5));
        // A gap in the versions begins the log afresh.
        log.note(TaskListEdit{0, TaskListEdit::Kind::insertion, 0, 0, 3, false}, 9);
        // Nothing was noted for versions 7 and 8, so the run from 4 is broken. Only the step from
        // 8 to 9 can still be answered.
        QVERIFY(!log.since(4, 9));
        QCOMPARE(log.since(8, 9)->size(), size_t(1));
    }
};

QTEST_GUILESS_MAIN(DerivedTaskListTest)
#include "tst_derivedtasklist.moc"
