#include "SessionTesting.h"
#include "UI/TaskList/TaskListPresentation.h"

#include "../Session/SessionFakes.h"
#include "Session/AppSession.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

void turn()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

VikunjaTask task(qint64 id)
{
    VikunjaTask made;
    made.id = id;
    made.title = QStringLiteral("Task %1").arg(id);
    made.projectID = 1;
    return made;
}

} // namespace

class TaskListPresentationTest : public QObject
{
    Q_OBJECT

private slots:
    void aBurstOfSessionChangesIsOneChange()
    {
        SessionFixture fixture;
        AppSession& session = *fixture.session;
        TaskListPresentation presentation(&session, TaskListPresentation::List::open);
        QSignalSpy changed(&presentation, &TaskListPresentation::changed);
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
        SessionTesting::of(session).setSelectedTaskID(1);
        SessionTesting::of(session).setMutatingTaskIDs({1});
        QCOMPARE(selected.size(), 1);
        QCOMPARE(inFlight.size(), 1);
        session.navigate(SidebarSelection::project(1));
        QCOMPARE(destination.size(), 1);
        QCOMPARE(presentation.destinationProjectID(), 1);
        session.navigate(SidebarSelection::all());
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
        SessionTesting::of(session).setIsOffline(true);
        turn();
        QCOMPARE(completedChanged.size(), 2);
        QCOMPARE(filterChanged.size(), 1);
    }
};

QTEST_MAIN(TaskListPresentationTest)
#include "tst_tasklistpresentation.moc"
