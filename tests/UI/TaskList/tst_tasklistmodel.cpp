/*
 * Checks when TaskListModel announces a change and which lines it builds, over a fixture session
 * whose state is written directly through SessionTesting. A test changes the session, lets the
 * event loop run with turn() if the signal under test is delayed, then counts signals or asks for
 * lines. Lines are built against the TaskListItemModel that shows them: a line may point back to a
 * row already shown or carry a new entry, so lines are read and applied through that same model.
 * The longest test compares a list that followed a change with one built from nothing over the
 * same session.
 */
#include "SessionTesting.h"
#include "UI/TaskList/TaskListModel.h"

#include "Session/AppSession.h"
#include "SessionFakes.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <ctime>

namespace {

// One pass may run a queued call that posts another event, so three passes give such follow-up
// work a chance to arrive before signals are counted.
void turn()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Leaves the task without a due date, which puts it under Someday when the list is cut by date,
// and in project 1, the id that home() carries.
VikunjaTask task(qint64 id)
{
    VikunjaTask made;
    made.id = id;
    made.title = QStringLiteral("Task %1").arg(id);
    made.projectID = 1;
    return made;
}

// Sets the due time relative to the fixture's clock rather than the real one, at 3,600,000 ms to
// the hour. Negative hours give a past date: -30 is 30 hours before now, so it lies on an earlier
// day whatever the time of day.
VikunjaTask dueIn(qint64 id, const SessionFixture& fixture, qint64 hours)
{
    VikunjaTask made = task(id);
    made.dueDate = Instant::fromMSecs(fixture.now.msecs() + hours * 3'600'000);
    return made;
}

// The lines as text: "# Section count" for a date header, "title · project" for a row, as `shown` reads them.
QStringList describe(const TaskListItemModel& shown, const QList<TaskListItemModel::Line>& lines)
{
    QStringList out;
    for (const TaskListItemModel::Line& line : lines) {
        // A line may stand for a row already in `shown`, so its entry is looked up through that
        // model and not read from the line alone.
        const TaskListEntry entry = shown.entryOf(line);
        switch (entry.kind) {
        case TaskListEntry::Kind::header:
            out.append(QStringLiteral("# %1 %2").arg(entry.section.title()).arg(entry.count));
            break;
        case TaskListEntry::Kind::groupHeader:
            out.append(QStringLiteral("## ") + entry.title);
            break;
        case TaskListEntry::Kind::completedHeader:
            out.append(QStringLiteral("# Completed"));
            break;
        case TaskListEntry::Kind::footer:
            out.append(QStringLiteral("[more]"));
            break;
        // Kinds not named above are read as task rows. The project part appears only if the row's
        // content holds a project item, so the text is "Task 1 · Home" with it and "Task 1"
        // without.
        default: {
            const TaskRowItem* project = entry.content().find(TaskRowItem::Kind::project);
            out.append(entry.content().title() + (project ? QStringLiteral(" · ") + project->text : QString()));
        }
        }
    }
    return out;
}

// Its id must stay 1: tasks made by task() point to that project, and the expected texts rely on
// "Home" being found for them.
Project home()
{
    Project made;
    made.id = 1;
    made.title = QStringLiteral("Home");
    return made;
}

} // namespace

class TaskListModelTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test. Which day a due time falls on depends on the local time
    // zone, and tzset() makes the C library read the new TZ. In UTC, Instant::fromSecs(86400) in
    // the tests below is exactly a midnight.
    void initTestCase()
    {
        qputenv("TZ", "UTC");
        tzset();
    }

    void aBurstOfSessionChangesIsOneChange()
    {
        // The model gets a plain pointer to the session, so the fixture is declared first and,
        // with locals destroyed in reverse order, goes last.
        SessionFixture fixture;
        AppSession& session = *fixture.session;
        TaskListModel presentation(&session, TaskListModel::List::open);
        QSignalSpy changed(&presentation, &TaskListModel::changed);
        SessionTesting::of(session).setTasks({task(1), task(2)});
        SessionTesting::of(session).setSearchText(QStringLiteral("Task"));
        SessionTesting::of(session).setMutatingTaskIDs({1});
        SessionTesting::of(session).setIsLoadingTasks(true);
        // Four different setters have run, yet nothing is announced until the event loop turns.
        // The first turn then brings the count to 1, and the second shows that no further
        // announcement was left in the queue.
        QCOMPARE(changed.size(), 0);
        turn();
        QCOMPARE(changed.size(), 1);
        turn();
        QCOMPARE(changed.size(), 1);

        // What the screen keeps itself joins the same change; a screen brought up to date drops it.
        presentation.scheduleChange();
        SessionTesting::of(session).setCalendarDay(Instant::fromSecs(86400));
        // Drops both the change asked for directly and the one the new calendar day would have
        // caused, so the count stays at the 1 reached above.
        presentation.cancelChange();
        turn();
        QCOMPARE(changed.size(), 1);
    }

    // There is no turn() anywhere in this test: the signals must have fired by the time the setter
    // or navigate() returns. A delayed signal would leave the counts at 0.
    void theSelectionAndTheTasksInFlightAreAnnouncedAtOnce()
    {
        SessionFixture fixture;
        AppSession& session = *fixture.session;
        TaskListModel presentation(&session, TaskListModel::List::open);
        QSignalSpy selected(&presentation, &TaskListModel::selectedTaskChanged);
        QSignalSpy inFlight(&presentation, &TaskListModel::tasksInFlightChanged);
        QSignalSpy destination(&presentation, &TaskListModel::destinationChanged);
        // The spies are already listening, so a count of exactly 1 below also means that setting
        // the tasks announces neither a selection nor a task in flight.
        SessionTesting::of(session).setTasks({task(1)});
        SessionTesting::of(session).setSelectedTaskID(1);
        SessionTesting::of(session).setMutatingTaskIDs({1});
        QCOMPARE(selected.size(), 1);
        QCOMPARE(inFlight.size(), 1);
        session.navigate(SidebarSelection::project(1));
        QCOMPARE(destination.size(), 1);
        QCOMPARE(presentation.destinationProjectID(), 1);
        // The destination has a project id only while it is a project; going back to all tasks
        // must clear the 1 rather than leave it behind.
        session.navigate(SidebarSelection::all());
        QCOMPARE(presentation.destinationProjectID(), std::nullopt);
    }

    // Each list follows only what it shows: the completed list ignores the open tasks, the saved filter the day.
    void eachListFollowsItsOwnSignals()
    {
        SessionFixture fixture;
        AppSession& session = *fixture.session;
        TaskListModel completed(&session, TaskListModel::List::completed);
        TaskListModel filter(&session, TaskListModel::List::savedFilter);
        QSignalSpy completedChanged(&completed, &TaskListModel::changed);
        QSignalSpy filterChanged(&filter, &TaskListModel::changed);
        QSignalSpy completedDestination(&completed, &TaskListModel::destinationChanged);
        // Neither the open tasks nor the destination may reach these two lists. The turn() comes
        // before the counts because a wrongly scheduled change would otherwise still be waiting
        // and go unseen.
        SessionTesting::of(session).setTasks({task(1)});
        session.navigate(SidebarSelection::project(1));
        turn();
        QCOMPARE(completedChanged.size(), 0);
        QCOMPARE(filterChanged.size(), 0);
        QCOMPARE(completedDestination.size(), 0);

        SessionTesting::of(session).setCalendarDay(Instant::fromSecs(86400));
        turn();
        QCOMPARE(completedChanged.size(), 1);
        QCOMPARE(filterChanged.size(), 0);
        // Being offline concerns both lists: the completed list goes from 1 to 2 and the filter
        // from 0 to 1. The filter's first count also proves that its spy is connected, which gives
        // the zeros above their meaning.
        SessionTesting::of(session).setIsOffline(true);
        turn();
        QCOMPARE(completedChanged.size(), 2);
        QCOMPARE(filterChanged.size(), 1);
    }

    // The open list's lines come finished from the list's model alone: date sections with their counts, rows
    // naming their project only where the destination is not that project, and the completed section on demand.
    void openLinesBySectionAndDestination()
    {
        SessionFixture fixture;
        AppSession& session = *fixture.session;
        SessionTesting::of(session).setProjects({home()});
        SessionTesting::of(session).setProjectsByID({{1, home()}});
        // One task for each expected section: 30 hours ago is Overdue, 2 hours ahead is Today, and
        // no due date is Someday. The middle one needs the fixture's clock to stand before 22:00
        // UTC, or the task would fall on the next day.
        SessionTesting::of(session).setTasks({dueIn(1, fixture, -30), dueIn(2, fixture, 2), task(3)});
        TaskListModel presentation(&session, TaskListModel::List::open);
        TaskListItemModel shown;
        // The item model keeps no ownership of its reader. Declared after the presentation, it is
        // destroyed before it.
        shown.setRowReader(&presentation);
        bool hasOpen = false;
        // The third argument asks for the completed section, the fourth for lines made anew
        // instead of kept from `shown`. Nothing is applied here; the lines are only read.
        const QList<TaskListItemModel::Line> all =
            presentation.openLines(shown, TaskListSortOption::dueDate, false, true, &hasOpen);
        QVERIFY(hasOpen);
        QCOMPARE(describe(shown, all), (QStringList{QStringLiteral("# Overdue 1"), QStringLiteral("Task 1 · Home"),
                                                    QStringLiteral("# Today 1"), QStringLiteral("Task 2 · Home"),
                                                    QStringLiteral("# Someday 1"), QStringLiteral("Task 3 · Home")}));

        // With project 1 as destination its rows no longer name it, and sorting by title leaves
        // out the date headers, so the same three tasks now read as plain titles.
        session.navigate(SidebarSelection::project(1));
        VikunjaTask done = task(9);
        done.done = true;
        SessionTesting::of(session).setCompletedTasks({done});
        // The completed tasks are given the scope of the destination just chosen, so that they
        // belong to the list being built. The further pages set next are what adds the "[more]"
        // line after Task 9.
        SessionTesting::of(session).setCompletedTasksScope(CompletedTasksScope::project(1));
        SessionTesting::of(session).setCompletedTasksHasMore(true);
        const QList<TaskListItemModel::Line> flat =
            presentation.openLines(shown, TaskListSortOption::title, true, true, &hasOpen);
        QCOMPARE(describe(shown, flat),
                 (QStringList{QStringLiteral("Task 1"), QStringLiteral("Task 2"), QStringLiteral("Task 3"),
                              QStringLiteral("# Completed"), QStringLiteral("Task 9"), QStringLiteral("[more]")}));

        // A search that matches no task must leave no empty section header behind. hasOpen was
        // true after the first build, so the check also shows that it is written when the list
        // comes out empty.
        SessionTesting::of(session).setSearchText(QStringLiteral("nothing like it"));
        QVERIFY(presentation.openLines(shown, TaskListSortOption::dueDate, false, true, &hasOpen).isEmpty());
        QVERIFY(!hasOpen);
    }

    // A change of one task among many makes one new line; every other line is the one shown, kept as it is, until
    // the day changes (rows read "Today") or the list is reset.
    void unchangedLinesAreKept()
    {
        SessionFixture fixture;
        AppSession& session = *fixture.session;
        QList<VikunjaTask> tasks;
        for (qint64 id = 1; id <= 50; ++id)
            tasks.append(dueIn(id, fixture, id));
        SessionTesting::of(session).setTasks(tasks);
        TaskListModel presentation(&session, TaskListModel::List::open);
        TaskListItemModel shown;
        shown.setRowReader(&presentation);
        shown.apply(presentation.openLines(shown, TaskListSortOption::dueDate, false, true), true);
        // Section headers are lines too, so the later counts are compared with this number and not
        // with the 50 tasks.
        const int rows = shown.rowCount();
        // Counts the lines taken over from the list shown: shownRow holds the row they come from
        // and is negative for a line made anew.
        const auto keptRows = [&](const QList<TaskListItemModel::Line>& lines) {
            return std::count_if(lines.cbegin(), lines.cend(),
                                 [](const TaskListItemModel::Line& line) { return line.shownRow >= 0; });
        };

        // Ids start at 1, so index 20 is task 21, the one looked up below. Its due date stays the
        // same, so order and headers do too and only its own line is made again: rows - 1 are
        // kept.
        tasks[20].title = QStringLiteral("Renamed");
        SessionTesting::of(session).setTasks(tasks);
        QList<TaskListItemModel::Line> lines = presentation.openLines(shown, TaskListSortOption::dueDate, false, false);
        QCOMPARE(lines.size(), rows);
        QCOMPARE(keptRows(lines), rows - 1);
        // The kept lines name rows of `shown` as it stood when they were built, so they are
        // applied before anything else alters that model.
        shown.apply(std::move(lines), false);
        QCOMPARE(shown.entry(shown.rowOf(21))->content().title(), QStringLiteral("Renamed"));

        // Nothing has changed since the last apply, so the 0 comes from the reset argument alone.
        QCOMPARE(keptRows(presentation.openLines(shown, TaskListSortOption::dueDate, false, true)), 0);
        SessionTesting::of(session).setCalendarDay(Instant::fromSecs(86400));
        // The first build on a new day keeps no line; the next keeps them all, though nothing was
        // applied in between. The building itself takes note of the day, so only the first result
        // carries the change and that is the one a screen has to apply.
        QCOMPARE(keptRows(presentation.openLines(shown, TaskListSortOption::dueDate, false, false)), 0);
        QCOMPARE(keptRows(presentation.openLines(shown, TaskListSortOption::dueDate, false, false)), rows);
    }

    // Lines kept from the list shown and lines made afresh read exactly as a list built from nothing, whatever
    // changed and whatever changes next; a line is made again only where it reads differently (but for a new day,
    // which makes every line again, and equal records in new copies, whose lines take the copies), and what acts on
    // a row reads the session's record of it, not one kept with the line.
    void followedLinesMatchAFreshBuild_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("bySections");
        QTest::addColumn<bool>("everyLineMadeAgain");
        // Fifteen changes, run with and without sections, give thirty rows. Each name must match a
        // branch of the test below; a name without a branch would change nothing and fail the
        // check that the list differs from before.
        const QStringList changes{"retitled",        "flagged",          "completed",       "rescheduled",
                                  "inserted",        "removed",          "project renamed", "label recoloured",
                                  "assignee",        "description only", "in flight",       "read-only project",
                                  "waiting to sync", "reloaded",         "new day"};
        for (const QString& change : changes) {
            for (const bool bySections : {true, false}) {
                QTest::newRow(
                    qPrintable(change + (bySections ? QStringLiteral(", sections") : QStringLiteral(", flat"))))
                    << change << bySections
                    << (change == QStringLiteral("new day") || change == QStringLiteral("reloaded"));
            }
        }
    }

    void followedLinesMatchAFreshBuild()
    {
        QFETCH(QString, change);
        QFETCH(bool, bySections);
        QFETCH(bool, everyLineMadeAgain);
        SessionFixture fixture;
        AppSession& session = *fixture.session;
        Project work = home();
        work.id = 2;
        work.title = QStringLiteral("Work");
        work.hexColor = QStringLiteral("1973ff");
        QHash<qint64, Project> projects{{1, home()}, {2, work}};
        const VikunjaLabel urgent{5, QStringLiteral("Urgent"), QStringLiteral("e8445a")};
        const VikunjaUser ada{3, QStringLiteral("Ada"), {}};
        QList<VikunjaTask> tasks;
        for (qint64 id = 1; id <= 12; ++id) {
            // Tasks 4, 8 and 12 have no due date; the others are due 20 hours apart, from 60 hours
            // ago for task 1 to 140 hours ahead for task 11. Odd ids go to project 2 and even ids
            // to project 1. The changes below count on this spread, such as task 6 having a label
            // and task 10 an assignee.
            VikunjaTask made = id % 4 == 0 ? task(id) : dueIn(id, fixture, (id - 4) * 20);
            made.projectID = 1 + id % 2;
            made.priority = id % 5;
            if (id % 3 == 0)
                made.labels = {urgent};
            if (id % 5 == 0)
                made.assignees = {ada};
            tasks.append(made);
        }
        SessionTesting::of(session).setPhase(SessionPhase::signedIn);
        // Both projects start out writable, so the "read-only project" change, which leaves only
        // project 1, affects the tasks with odd ids.
        SessionTesting::of(session).setWritableProjectIDs({1, 2});
        SessionTesting::of(session).setProjectsByID(projects);
        SessionTesting::of(session).setTasks(tasks);
        const TaskListSortOption sort = bySections ? TaskListSortOption::dueDate : TaskListSortOption::priority;
        TaskListModel presentation(&session, TaskListModel::List::open);
        TaskListItemModel shown;
        shown.setRowReader(&presentation);
        shown.apply(presentation.openLines(shown, sort, false, true), true);
        // Copied before the change is applied, because `shown` is altered in place and the old
        // entries are needed twice for comparison.
        const QList<TaskListEntry> before = shown.entries();

        // Gives a reference into the local list, which the session sees only after setTasks()
        // below. The id must exist, as the search result is not checked, and the reference must
        // not be kept across an insert or removal.
        const auto at = [&](qint64 id) -> VikunjaTask& {
            return *std::find_if(tasks.begin(), tasks.end(), [id](const VikunjaTask& t) { return t.id == id; });
        };
        // One thing is changed for each row of data. The inserted task, due in 41 hours, goes in
        // at index 6 between task 6 (40 hours) and task 7 (60 hours); removing index 6 takes out
        // task 7, which nothing later in the test looks up.
        if (change == QStringLiteral("retitled"))
            at(3).title = QStringLiteral("Renamed");
        else if (change == QStringLiteral("flagged"))
            at(5).isFavorite = true;
        else if (change == QStringLiteral("completed"))
            at(2).done = true;
        else if (change == QStringLiteral("rescheduled"))
            at(1).dueDate = Instant::fromMSecs(fixture.now.msecs() + 400 * 3'600'000LL);
        else if (change == QStringLiteral("inserted"))
            tasks.insert(6, dueIn(99, fixture, 41));
        else if (change == QStringLiteral("removed"))
            tasks.removeAt(6);
        else if (change == QStringLiteral("project renamed"))
            projects[2].title = QStringLiteral("Office");
        else if (change == QStringLiteral("label recoloured"))
            at(6).labels.first().hexColor = QStringLiteral("00ff00");
        else if (change == QStringLiteral("assignee"))
            at(10).assignees.first().name = QStringLiteral("Grace");
        else if (change == QStringLiteral("description only"))
            at(7).description = QStringLiteral("Seen in the detail pane only");
        else if (change == QStringLiteral("in flight"))
            SessionTesting::of(session).setMutatingTaskIDs({4});
        else if (change == QStringLiteral("read-only project"))
            SessionTesting::of(session).setWritableProjectIDs({1});
        else if (change == QStringLiteral("waiting to sync"))
            SessionTesting::of(session).setPendingSyncTaskIDs({9});
        else if (change == QStringLiteral("reloaded")) {
            // The same values in new copies, as a refresh decodes them.
            for (VikunjaTask& t : tasks)
                t.title = QString(t.title.constData(), t.title.size());
        } else if (change == QStringLiteral("new day"))
            SessionTesting::of(session).setCalendarDay(Instant::fromSecs(86400));
        SessionTesting::of(session).setProjectsByID(projects);
        SessionTesting::of(session).setTasks(tasks);

        const QList<TaskListItemModel::Line> followed = presentation.openLines(shown, sort, false, false);
        // Old entries are found by key rather than by row, since a change may have moved lines.
        QHash<TaskListItemModel::Key, TaskListEntry> shownByKey;
        for (const TaskListEntry& entry : before)
            shownByKey.insert(entry.key(), entry);
        // A line that was not kept needs a reason: either its key was not shown before, or its
        // entry now differs from the old one. Remaking an equal line fails here. This runs before
        // the apply, while the kept lines still match the rows of `shown`.
        for (const TaskListItemModel::Line& line : followed) {
            if (line.shownRow >= 0 || everyLineMadeAgain)
                continue;
            const TaskListEntry made = shown.entryOf(line);
            const auto was = shownByKey.constFind(line.key);
            QVERIFY2(was == shownByKey.cend() || !(*was == made), qPrintable(made.content().title()));
        }
        // Lines made again for a new day or from fresh copies still read the same, so applying
        // them must report no edited row.
        QSignalSpy edited(&shown, &QAbstractItemModel::dataChanged);
        shown.apply(followed, false);
        if (everyLineMadeAgain)
            QCOMPARE(edited.size(), 0);

        // Builds a second presentation and item model over the same session with nothing to keep,
        // and expects equal entries. The QCOMPARE and QVERIFY macros return only from this lambda,
        // so the caller has to ask whether the test has failed.
        const auto matchesAFreshBuild = [&] {
            TaskListModel freshModel(&session, TaskListModel::List::open);
            TaskListItemModel fresh;
            fresh.setRowReader(&freshModel);
            fresh.apply(freshModel.openLines(fresh, sort, false, true), true);
            QCOMPARE(shown.rowCount(), fresh.rowCount());
            QVERIFY(shown.entries() == fresh.entries());
            for (const TaskListEntry& entry : shown.entries()) {
                if (!entry.isTask())
                    continue;
                // The record comes from the session at the time of asking. In the "description
                // only" case the line was kept, so a record stored with it would still have the
                // old description and fail the comparison.
                const std::optional<VikunjaTask> current = presentation.task(entry);
                QVERIFY(current);
                QCOMPARE(*current, session.tasks().at(*session.indexOfTask(entry.taskID)));
            }
        };
        matchesAFreshBuild();
        if (QTest::currentTestFailed())
            return;
        // Guards the test itself: had the change had no effect, the comparisons above would pass
        // without proving anything. Exempt are the changes that are meant to leave the rows
        // reading the same.
        QVERIFY(shown.entries() != before || change == QStringLiteral("description only") || everyLineMadeAgain);

        // Then another task renamed, and the first one's label and project renamed: the lines kept through the
        // first change still notice.
        at(11).title = QStringLiteral("Then renamed");
        // The label is a copy, so only task 12 gets the new title while tasks 3, 6 and 9 keep
        // "Urgent" under the same label id. Renaming project 1 then touches the rows of the even
        // ids, task 12 among them.
        at(12).labels = {urgent};
        at(12).labels.first().title = QStringLiteral("Later");
        projects[1].title = QStringLiteral("House");
        SessionTesting::of(session).setProjectsByID(projects);
        SessionTesting::of(session).setTasks(tasks);
        shown.apply(presentation.openLines(shown, sort, false, false), false);
        matchesAFreshBuild();
    }

    void completedLinesOfTheirScopeOnly_data()
    {
        QTest::addColumn<bool>("sameScope");
        QTest::addColumn<bool>("hasMore");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("withTasks");
        QTest::addColumn<QStringList>("expected");
        // A single completed task, done at the fixture's now, gives one "Today" group and one row.
        // With a failed load the footer stays as long as there are tasks above it; without tasks
        // there are no lines, even though more pages are expected.
        const QStringList rows{QStringLiteral("## Today"), QStringLiteral("Task 9 · Home")};
        QTest::newRow("another scope's pages") << false << true << false << true << QStringList();
        QTest::newRow("tasks, no more pages") << true << false << false << true << rows;
        QTest::newRow("tasks and more pages") << true << true << false << true << rows + QStringList{"[more]"};
        QTest::newRow("a failed next page keeps the footer")
            << true << true << true << true << rows + QStringList{"[more]"};
        QTest::newRow("a failed first page shows nothing") << true << true << true << false << QStringList();
    }

    void completedLinesOfTheirScopeOnly()
    {
        QFETCH(bool, sameScope);
        QFETCH(bool, hasMore);
        QFETCH(bool, failed);
        QFETCH(bool, withTasks);
        QFETCH(QStringList, expected);
        SessionFixture fixture;
        AppSession& session = *fixture.session;
        SessionTesting::of(session).setProjectsByID({{1, home()}});
        VikunjaTask done = task(9);
        done.done = true;
        done.doneAt = fixture.now;
        SessionTesting::of(session).setCompletedTasks(withTasks ? QList<VikunjaTask>{done} : QList<VikunjaTask>());
        // The lines are asked for with the scope of all tasks, so a session whose pages belong to
        // project 1 must yield nothing, although it holds a task.
        SessionTesting::of(session).setCompletedTasksScope(sameScope ? CompletedTasksScope::all()
                                                                     : CompletedTasksScope::project(1));
        SessionTesting::of(session).setCompletedTasksHasMore(hasMore);
        SessionTesting::of(session).setCompletedTasksLoadFailed(failed);
        TaskListModel presentation(&session, TaskListModel::List::completed);
        TaskListItemModel shown;
        shown.setRowReader(&presentation);
        QCOMPARE(describe(shown, presentation.completedLines(shown, CompletedTasksScope::all(), true)), expected);
    }
};

// Supplies main() with the application object whose event loop turn() runs.
QTEST_MAIN(TaskListModelTest)
#include "tst_tasklistmodel.moc"
