/*
 * Checks what a task list presentation announces and which lines it builds, with session state
 * pushed in through SessionTesting and no view or server involved. The signal tests count
 * emissions with QSignalSpy: changed is collected over a turn of the event loop, so they call
 * turn() before counting it, while selection, in-flight and destination signals are counted
 * straight after the setter. The line tests turn the result into plain strings with describe() and
 * compare whole lists. They hand in a TaskListViewModel that stands for what is on screen, so
 * reused lines can be told from new ones.
 */
#include "SessionTesting.h"
#include "UI/TaskList/TaskListPresentation.h"

#include "../Session/SessionFakes.h"
#include "Session/AppSession.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <ctime>

namespace {

// Three passes rather than one, so that work posted by an earlier pass also gets its turn.
// processEvents() does not wait for new events, so this covers queued work and not a timer that
// still has time to run.
void turn()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Project 1 is the id home() uses, so a row can name its project once the session knows that
// project. The title follows from the id: task(9) reads "Task 9", which is what the expected lines
// spell out.
VikunjaTask task(qint64 id)
{
    VikunjaTask made;
    made.id = id;
    made.title = QStringLiteral("Task %1").arg(id);
    made.projectID = 1;
    return made;
}

VikunjaTask dueIn(qint64 id, const SessionFixture& fixture, qint64 hours)
{
    VikunjaTask made = task(id);
    // Hours count from the fixture's clock and may be negative. With -30 the due time lies more
    // than a day back, so it falls on an earlier date whatever the time of day of fixture.now.
    made.dueDate = Instant::fromMSecs(fixture.now.msecs() + hours * 3'600'000);
    return made;
}

// The lines as text: "# Section count" for a date header, "title · project" for a row.
QStringList describe(const QList<TaskListViewModel::Line>& lines)
{
    QStringList out;
    for (const TaskListViewModel::Line& line : lines) {
        const TaskListEntry& entry = *line;
        switch (entry.kind) {
        case TaskListEntry::Kind::header:
            out.append(QStringLiteral("# %1 %2").arg(entry.section.title()).arg(entry.count));
            break;
        // Two marks keep a group header apart from a date header in the expected text, and it
        // carries no count.
        case TaskListEntry::Kind::groupHeader:
            out.append(QStringLiteral("## ") + entry.title);
            break;
        case TaskListEntry::Kind::completedHeader:
            out.append(QStringLiteral("# Completed"));
            break;
        case TaskListEntry::Kind::footer:
            out.append(QStringLiteral("[more]"));
            break;
        // The remaining kinds are read as task rows. find() gives a null pointer when the row has
        // no project item, and the line is then the bare title: "Task 3" instead of "Task 3 ·
        // Home".
        default: {
            const TaskRowItem* project = entry.content.find(TaskRowItem::Kind::project);
            out.append(entry.content.title() + (project ? QStringLiteral(" · ") + project->text : QString()));
        }
        }
    }
    return out;
}

Project home()
{
    Project made;
    made.id = 1;
    made.title = QStringLiteral("Home");
    return made;
}

} // namespace

class TaskListPresentationTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Sections such as Today depend on where a day begins, so the zone is pinned before a
        // fixture exists. tzset() makes the C library read the changed variable; without it an
        // earlier zone could stay in force.
        qputenv("TZ", "UTC");
        tzset();
    }

    void aBurstOfSessionChangesIsOneChange()
    {
        SessionFixture fixture;
        AppSession& session = *fixture.session;
        TaskListPresentation presentation(&session, TaskListPresentation::List::open);
        QSignalSpy changed(&presentation, &TaskListPresentation::changed);
        // Four different setters run within one turn of the event loop. The count must still be 0
        // after them, then exactly 1, and the second turn() shows that no late duplicate follows.
        SessionTesting::of(session).setTasks({task(1), task(2)});
        SessionTesting::of(session).setSearchText(QStringLiteral("Task"));
        SessionTesting::of(session).setMutatingTaskIDs({1});
        SessionTesting::of(session).setIsLoadingTasks(true);
        QCOMPARE(changed.size(), 0);
        turn();
        QCOMPARE(changed.size(), 1);
        turn();
        QCOMPARE(changed.size(), 1);

        // What the screen keeps itself joins the same change; a screen brought up to date drops it.
        presentation.scheduleChange();
        // This adds a session change to the one scheduled by hand. cancelChange() has to drop both
        // before the loop runs, so the count stays at the 1 from the burst above.
        SessionTesting::of(session).setCalendarDay(Instant::fromSecs(86400));
        presentation.cancelChange();
        turn();
        QCOMPARE(changed.size(), 1);
    }

    void theSelectionAndTheTasksInFlightAreAnnouncedAtOnce()
    {
        SessionFixture fixture;
        AppSession& session = *fixture.session;
        TaskListPresentation presentation(&session, TaskListPresentation::List::open);
        QSignalSpy selected(&presentation, &TaskListPresentation::selectedTaskChanged);
        QSignalSpy inFlight(&presentation, &TaskListPresentation::tasksInFlightChanged);
        QSignalSpy destination(&presentation, &TaskListPresentation::destinationChanged);
        SessionTesting::of(session).setTasks({task(1)});
        // No turn() comes between these setters and the comparisons, so the signals must be
        // emitted inside the setter itself. Queued delivery would leave the spies at 0.
        SessionTesting::of(session).setSelectedTaskID(1);
        SessionTesting::of(session).setMutatingTaskIDs({1});
        QCOMPARE(selected.size(), 1);
        QCOMPARE(inFlight.size(), 1);
        session.navigate(SidebarSelection::project(1));
        QCOMPARE(destination.size(), 1);
        QCOMPARE(presentation.destinationProjectID(), 1);
        session.navigate(SidebarSelection::all());
        // All tasks is a destination without a project, so the optional must be emptied again and
        // not keep the earlier 1.
        QCOMPARE(presentation.destinationProjectID(), std::nullopt);
    }

    // Each list follows only what it shows: the completed list ignores the open tasks, the saved filter the day.
    void eachListFollowsItsOwnSignals()
    {
        SessionFixture fixture;
        AppSession& session = *fixture.session;
        TaskListPresentation completed(&session, TaskListPresentation::List::completed);
        TaskListPresentation filter(&session, TaskListPresentation::List::savedFilter);
        QSignalSpy completedChanged(&completed, &TaskListPresentation::changed);
        QSignalSpy filterChanged(&filter, &TaskListPresentation::changed);
        QSignalSpy completedDestination(&completed, &TaskListPresentation::destinationChanged);
        // Neither the open tasks nor the destination concerns these two lists, so all three spies
        // must still be empty after a full turn.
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
        // Going offline reaches both lists. The spies are never cleared, so the counts add up: the
        // completed list goes from 1 to 2, the saved filter from 0 to 1.
        SessionTesting::of(session).setIsOffline(true);
        turn();
        QCOMPARE(completedChanged.size(), 2);
        QCOMPARE(filterChanged.size(), 1);
    }

    // The open list's lines come finished from the presentation model alone: date sections with their counts, rows
    // naming their project only where the destination is not that project, and the completed section on demand.
    void openLinesBySectionAndDestination()
    {
        SessionFixture fixture;
        AppSession& session = *fixture.session;
        SessionTesting::of(session).setProjects({home()});
        SessionTesting::of(session).setProjectsByID({{1, home()}});
        // One task for each section: 30 hours ago is Overdue, 2 hours ahead is Today, and no due
        // date is Someday.
        SessionTesting::of(session).setTasks({dueIn(1, fixture, -30), dueIn(2, fixture, 2), task(3)});
        TaskListPresentation presentation(&session, TaskListPresentation::List::open);
        TaskListViewModel shown;
        bool hasOpen = false;
        // The first flag asks for the completed section and the second for lines built afresh,
        // with nothing reused from `shown`. hasOpen is filled in by the call and reports whether
        // open tasks were found.
        const QList<TaskListViewModel::Line> all =
            presentation.openLines(shown, TaskListSortOption::dueDate, false, true, &hasOpen);
        QVERIFY(hasOpen);
        QCOMPARE(describe(all), (QStringList{QStringLiteral("# Overdue 1"), QStringLiteral("Task 1 · Home"),
                                             QStringLiteral("# Today 1"), QStringLiteral("Task 2 · Home"),
                                             QStringLiteral("# Someday 1"), QStringLiteral("Task 3 · Home")}));

        // With project 1 as the destination the rows lose their " · Home", since the name would
        // repeat on each one.
        session.navigate(SidebarSelection::project(1));
        VikunjaTask done = task(9);
        done.done = true;
        SessionTesting::of(session).setCompletedTasks({done});
        // The completed tasks are set by hand, so their scope has to be set to match the
        // destination. More pages being available is what adds the "[more]" footer.
        SessionTesting::of(session).setCompletedTasksScope(CompletedTasksScope::project(1));
        SessionTesting::of(session).setCompletedTasksHasMore(true);
        // Sorting by title leaves no date sections, so the open rows come without headers and the
        // completed section follows them.
        const QList<TaskListViewModel::Line> flat =
            presentation.openLines(shown, TaskListSortOption::title, true, true, &hasOpen);
        QCOMPARE(describe(flat),
                 (QStringList{QStringLiteral("Task 1"), QStringLiteral("Task 2"), QStringLiteral("Task 3"),
                              QStringLiteral("# Completed"), QStringLiteral("Task 9"), QStringLiteral("[more]")}));

        // hasOpen is still true from the calls before, so the last check proves that the call
        // writes false and does not merely leave the value alone.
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
        // Due times from 1 to 50 hours ahead cross midnight at least twice, so headers stand
        // between the rows. The row count taken below therefore exceeds 50, and headers have to be
        // kept as well as tasks.
        for (qint64 id = 1; id <= 50; ++id)
            tasks.append(dueIn(id, fixture, id));
        SessionTesting::of(session).setTasks(tasks);
        TaskListPresentation presentation(&session, TaskListPresentation::List::open);
        TaskListViewModel shown;
        shown.apply(presentation.openLines(shown, TaskListSortOption::dueDate, false, true), true);
        const int rows = shown.rowCount();
        // A line taken over from `shown` carries the row it came from in shownRow; a newly made
        // one has a negative value there.
        const auto keptRows = [&](const QList<TaskListViewModel::Line>& lines) {
            return std::count_if(lines.cbegin(), lines.cend(),
                                 [](const TaskListViewModel::Line& line) { return line.shownRow >= 0; });
        };

        // Ids start at 1, so index 20 holds task 21, the one looked up after the change is
        // applied.
        tasks[20].title = QStringLiteral("Renamed");
        SessionTesting::of(session).setTasks(tasks);
        QList<TaskListViewModel::Line> lines = presentation.openLines(shown, TaskListSortOption::dueDate, false, false);
        QCOMPARE(lines.size(), rows);
        QCOMPARE(keptRows(lines), rows - 1);
        // The new lines have to go into `shown` before the next comparison, or the renamed row
        // would count as changed again.
        shown.apply(std::move(lines), false);
        QCOMPARE(shown.entry(shown.rowOf(21))->content.title(), QStringLiteral("Renamed"));

        // Asking for a rebuild keeps nothing although no task has changed since the last apply.
        QCOMPARE(keptRows(presentation.openLines(shown, TaskListSortOption::dueDate, false, true)), 0);
        SessionTesting::of(session).setCalendarDay(Instant::fromSecs(86400));
        // The first call after a day change makes each line anew. Its result is not applied, yet
        // the same call again keeps them all: the presentation itself remembers the day it last
        // built for, so one call uses the day change up.
        QCOMPARE(keptRows(presentation.openLines(shown, TaskListSortOption::dueDate, false, false)), 0);
        QCOMPARE(keptRows(presentation.openLines(shown, TaskListSortOption::dueDate, false, false)), rows);
    }

    void completedLinesOfTheirScopeOnly_data()
    {
        QTest::addColumn<bool>("sameScope");
        QTest::addColumn<bool>("hasMore");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("withTasks");
        QTest::addColumn<QStringList>("expected");
        const QStringList rows{QStringLiteral("## Today"), QStringLiteral("Task 9 · Home")};
        // The session holds pages of project 1 while the lines of all tasks are asked for, so
        // neither the task nor the footer may show, even with hasMore set.
        QTest::newRow("another scope's pages") << false << true << false << true << QStringList();
        QTest::newRow("tasks, no more pages") << true << false << false << true << rows;
        QTest::newRow("tasks and more pages") << true << true << false << true << rows + QStringList{"[more]"};
        QTest::newRow("a failed next page keeps the footer")
            << true << true << true << true << rows + QStringList{"[more]"};
        // Without tasks a failed load leaves no footer standing alone, though hasMore is true. The
        // row before differs only in having tasks, and there the footer stays.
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
        // Only the map by id is filled here, not the project list, and the row must still read
        // "Task 9 · Home".
        SessionTesting::of(session).setProjectsByID({{1, home()}});
        VikunjaTask done = task(9);
        done.done = true;
        // The completion time decides the group, so finishing at the fixture's current time puts
        // the task under "## Today".
        done.doneAt = fixture.now;
        SessionTesting::of(session).setCompletedTasks(withTasks ? QList<VikunjaTask>{done} : QList<VikunjaTask>());
        SessionTesting::of(session).setCompletedTasksScope(sameScope ? CompletedTasksScope::all()
                                                                     : CompletedTasksScope::project(1));
        SessionTesting::of(session).setCompletedTasksHasMore(hasMore);
        SessionTesting::of(session).setCompletedTasksLoadFailed(failed);
        TaskListPresentation presentation(&session, TaskListPresentation::List::completed);
        TaskListViewModel shown;
        QCOMPARE(describe(presentation.completedLines(shown, CompletedTasksScope::all(), true)), expected);
    }
};

QTEST_MAIN(TaskListPresentationTest)
#include "tst_tasklistpresentation.moc"
