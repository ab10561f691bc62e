// The paged completed list (scopes, duplicates, one page in flight, failures), reopening from it with its
// roll-back, and the reveal and notification entry points.
#include "BackendSession.h"
#include "SessionTesting.h"

#include "Backend/APIError.h"
#include "Session/AppSession.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// The title comes from the id alone, so task(7, ...) is always "Task 7". Leave doneAt out for an
// open task. The completed-list tests pass it, because the order of that list is judged by
// completion time.
VikunjaTask task(qint64 id, qint64 projectID, bool done, std::optional<Instant> doneAt = std::nullopt)
{
    VikunjaTask t;
    t.id = id;
    t.title = QStringLiteral("Task %1").arg(id);
    t.projectID = projectID;
    t.done = done;
    t.doneAt = doneAt;
    return t;
}

// Permission 2 stands for a project the account may write to, so tests only name a permission for
// the exception: project 3 gets 0, and reopening() expects a change there to be refused.
Project project(qint64 id, qint64 permission = 2)
{
    Project p;
    p.id = id;
    p.title = QStringLiteral("Project %1").arg(id);
    p.maxPermission = permission;
    return p;
}

// The ids keep the order of the list, so comparing the result with a literal list checks the order
// as well as the members. Tests that don't care about order use contains() or a set instead.
QList<qint64> idsOf(const QList<VikunjaTask>& tasks)
{
    QList<qint64> ids;
    for (const VikunjaTask& t : tasks)
        ids.append(t.id);
    return ids;
}

// A server session over a FakeBackend with projects 1 and 2 writable and project 3 read-only.
struct CompletedSession : BackendSession
{
    // Sets up the server address and the projects only. Tests add their tasks afterwards and then
    // call load(), because the session sees nothing of the backend's data until it refreshes.
    CompletedSession()
    {
        SessionTesting::of(session).setServerAddress(QStringLiteral("https://tasks.example.com"));
        backend->projects = {project(1), project(2), project(3, 0)};
    }

    void load()
    {
        // The refresh has to end before the calls are cleared. Otherwise its own requests would be
        // counted by the tests that look at callsOf() by index or size.
        runToEnd(session->refresh());
        backend->clearCalls();
    }

    // A task counts as open-listed when openTask() gives back one with the id asked for. A task
    // that is done but still in the open list therefore counts too, which the queued cases rely
    // on.
    bool isOpen(qint64 id) const { return openTask(id).id == id; }

    // `count` done tasks of project 1 from id 100 on, then `count` of project 2 from id 200 on; newest first.
    void addDone(int count)
    {
        // Task 100 + i was completed i minutes before now: 100 at now, 101 at now minus 60 s, 102
        // at now minus 120 s. The id order is thus the completion order, newest first.
        for (int i = 0; i < count; ++i)
            backend->tasks.append(task(100 + i, 1, true, now.addSecs(-60 * i)));
        // The second project uses the same times, so 100 and 200 tie, as do 101 and 201. A count
        // above 100 would make the two id ranges overlap.
        for (int i = 0; i < count; ++i)
            backend->tasks.append(task(200 + i, 2, true, now.addSecs(-60 * i)));
    }
};

} // namespace

// QFETCH and addColumn carry values in a QVariant, which needs the type registered. The macro has
// to stand at global scope, outside the anonymous namespace above.
Q_DECLARE_METATYPE(SidebarSelection)

class TestSessionCompleted : public QObject
{
    Q_OBJECT

    QTemporaryDir m_cache;

private slots:
    // Runs once before the first test, so every session here finds the cache path already
    // redirected. The folder is a member and lasts as long as the test object.
    void initTestCase() { qputenv("XDG_CACHE_HOME", m_cache.path().toUtf8()); }

    void pagesOfThirtyPerScope()
    {
        CompletedSession s;
        // 20 tasks in each of two projects make 40, so the "all" scope needs one full page of 30
        // and a second one of 10.
        s.addDone(20);
        s.load();
        const CompletedTasksScope all = CompletedTasksScope::all();
        runToEnd(s.session->loadMoreCompletedTasks(all));
        QCOMPARE(s.session->completedTasks().size(), 30);
        QVERIFY(s.session->completedTasksHasMore());
        runToEnd(s.session->loadMoreCompletedTasks(all));
        QCOMPARE(s.session->completedTasks().size(), 40);
        QVERIFY(!s.session->completedTasksHasMore());
        const QList<FakeCall> pages = s.backend->callsOf("listCompletedTasks");
        // The recorded numbers are the scope's project (0 for all projects), the page and the page
        // size. Here the second request asked for page 2 of all projects, 30 at a time.
        QCOMPARE(pages.at(1).ids, QList<qint64>({0, 2, 30}));

        // After the last page nothing more is asked.
        runToEnd(s.session->loadMoreCompletedTasks(all));
        QCOMPARE(s.backend->callsOf("listCompletedTasks").size(), 2);

        // Another scope starts afresh from page 1, and so does switching back.
        runToEnd(s.session->loadMoreCompletedTasks(CompletedTasksScope::project(2)));
        QCOMPARE(s.backend->callsOf("listCompletedTasks").last().ids, QList<qint64>({2, 1, 30}));
        QCOMPARE(s.session->completedTasks().size(), 20);
        runToEnd(s.session->loadMoreCompletedTasks(all));
        QCOMPARE(s.backend->callsOf("listCompletedTasks").last().ids, QList<qint64>({0, 1, 30}));
        // 30 and not 40: the second page loaded earlier for this scope was not kept over the
        // switch, so paging has to begin again.
        QCOMPARE(s.session->completedTasks().size(), 30);
    }

    void aShiftedPageAddsOnlyNewTasks()
    {
        CompletedSession s;
        s.addDone(20);
        s.load();
        runToEnd(s.session->loadMoreCompletedTasks(CompletedTasksScope::all()));
        // Two more completed meanwhile: the next page starts with two already listed.
        s.backend->tasks.prepend(task(2, 1, true, s.now));
        // The server now has 42 done tasks, so its second page holds entries 31 to 42, which is
        // twelve. Two of these are already listed and ten are new: 30 + 10 = 40. Appending the
        // page as it came would give 42.
        s.backend->tasks.prepend(task(1, 1, true, s.now));
        runToEnd(s.session->loadMoreCompletedTasks(CompletedTasksScope::all()));
        const QList<qint64> ids = idsOf(s.session->completedTasks());
        QCOMPARE(ids.size(), 40);
        // The size alone would not notice a repeated task that took the place of a missing one.
        // Putting the ids in a set shows that all 40 differ.
        QCOMPARE(QSet<qint64>(ids.cbegin(), ids.cend()).size(), 40);
    }

    void onePageInFlightAndAStalePageDropped()
    {
        CompletedSession s;
        s.addDone(5);
        s.load();
        // One scripted behaviour serves one call. Only the first page is held, and the request for
        // project 2 further down is answered in the normal way.
        s.backend->script(QStringLiteral("listCompletedTasks"), {FakeBehaviour::hold()});
        // watch() lets the load run without waiting for it. runToEnd() would sit here until the
        // held page was answered, which happens only at releaseHeld().
        const auto first = watch(s.session->loadMoreCompletedTasks(CompletedTasksScope::all()));
        QTRY_VERIFY(s.session->isLoadingCompletedTasks());
        runToEnd(s.session->loadMoreCompletedTasks(CompletedTasksScope::all()));
        // The second load of the same scope ended without a request of its own, since a page of
        // that scope was still on its way.
        QCOMPARE(s.backend->callsOf("listCompletedTasks").size(), 1);

        // Another scope goes at once; the held page of the first is dropped when it comes.
        runToEnd(s.session->loadMoreCompletedTasks(CompletedTasksScope::project(2)));
        QCOMPARE(idsOf(s.session->completedTasks()), QList<qint64>({200, 201, 202, 203, 204}));
        s.backend->releaseHeld();
        // The first load must have finished before the list is compared again. Otherwise the check
        // would pass merely because the held page had not come in yet.
        QVERIFY(waitUntilFinished(first));
        QCOMPARE(idsOf(s.session->completedTasks()), QList<qint64>({200, 201, 202, 203, 204}));
        QCOMPARE(*s.session->completedTasksScope(), CompletedTasksScope::project(2));
        QVERIFY(!s.session->isLoadingCompletedTasks());
    }

    void aFailedPageIsReported_data()
    {
        QTest::addColumn<bool>("transport");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("title");
        // When the server can't be reached, the user gets the app's own wording and a title.
        QTest::newRow("server unreachable")
            << true
            << QStringLiteral("Kovra can’t reach the server right now. Completed tasks can only load while it can.")
            << QStringLiteral("Server Unreachable");
        // A refusal shows the server's text unchanged and has no title, so the empty string in the
        // last column means that none is expected.
        QTest::newRow("refused") << false << QStringLiteral("Broken.") << QString();
    }
    void aFailedPageIsReported()
    {
        QFETCH(bool, transport);
        QFETCH(QString, message);
        QFETCH(QString, title);
        CompletedSession s;
        s.addDone(5);
        s.load();
        s.backend->script(QStringLiteral("listCompletedTasks"),
                          {transport ? FakeBehaviour::transport()
                                     : FakeBehaviour::fail(std::make_exception_ptr(
                                           APIError::http(500, std::nullopt, QStringLiteral("Broken."))))});
        runToEnd(s.session->loadMoreCompletedTasks(CompletedTasksScope::all()));
        QVERIFY(s.session->completedTasksLoadFailed());
        QVERIFY(!s.session->isLoadingCompletedTasks());
        // value_or() makes a missing message and an empty one compare alike, which lets one column
        // of plain strings describe both rows. The title below is handled the same way.
        QCOMPARE(s.session->errorMessage().value_or(QString()), message);
        QCOMPARE(s.session->errorTitle().value_or(QString()), title);
        // Only the transport failure turns the session offline. A server that answers with status
        // 500 has been reached.
        QCOMPARE(s.session->isOffline(), transport);

        // The retry is tried only in the row where the server answered. The script held a single
        // failure, so this second request succeeds.
        if (!transport) {
            // The next request retries the same page.
            runToEnd(s.session->loadMoreCompletedTasks(CompletedTasksScope::all()));
            // Page 1 again: a failed request does not move the page counter on, so no tasks are
            // skipped.
            QCOMPARE(s.backend->callsOf("listCompletedTasks").last().ids, QList<qint64>({0, 1, 30}));
            QVERIFY(!s.session->completedTasksLoadFailed());
            QCOMPARE(s.session->completedTasks().size(), 10);
        }
    }

    void reopening()
    {
        CompletedSession s;
        s.addDone(3);
        s.backend->tasks.append(task(300, 3, true, s.now));
        s.load();
        runToEnd(s.session->loadMoreCompletedTasks(CompletedTasksScope::all()));

        // Read-only project: refused with its message, both lists as they were.
        runToEnd(s.session->reopenCompletedTask(300));
        // The refusal comes from the session itself. The empty updateTask list below shows that
        // the server was never asked, so there was nothing to roll back.
        QCOMPARE(s.session->errorMessage().value_or(QString()),
                 QStringLiteral("This task can’t be changed. Its project is read-only for your account."));
        QVERIFY(idsOf(s.session->completedTasks()).contains(300));
        QVERIFY(s.backend->callsOf("updateTask").isEmpty());

        runToEnd(s.session->reopenCompletedTask(101));
        QVERIFY(!idsOf(s.session->completedTasks()).contains(101));
        QVERIFY(idsOf(s.session->tasks()).contains(101));
        const FakeCall sent = s.backend->callsOf("updateTask").first();
        QVERIFY(!sent.task->done);
        // Only the done flag is turned round in what is sent. The completion time still goes along
        // as it was, one minute before now for task 101.
        QCOMPARE(sent.task->doneAt, s.now.addSecs(-60));
        // A task is marked as mutating while its change is under way. An id left behind here would
        // mean that the reopen never cleaned up after itself.
        QVERIFY(s.session->mutatingTaskIDs().isEmpty());
    }

    void aRefusedReopenGoesBackInCompletionOrder()
    {
        CompletedSession s;
        s.addDone(3);
        s.load();
        runToEnd(s.session->loadMoreCompletedTasks(CompletedTasksScope::project(1)));
        s.backend->script(
            QStringLiteral("updateTask"),
            {FakeBehaviour::fail(std::make_exception_ptr(APIError::http(400, std::nullopt, QStringLiteral("No."))))});
        runToEnd(s.session->reopenCompletedTask(101));
        // Task 101 belongs between 100, completed a minute later, and 102, completed a minute
        // earlier. A roll-back that put it at the front or the end would fail here.
        QCOMPARE(idsOf(s.session->completedTasks()), QList<qint64>({100, 101, 102}));
        QVERIFY(!idsOf(s.session->tasks()).contains(101));
        QCOMPARE(s.session->errorMessage().value_or(QString()), QStringLiteral("No."));
        QVERIFY(s.session->mutatingTaskIDs().isEmpty());
    }

    // A task completed with the list's toggle and reopened from the completed list: once the server has the
    // completion, through the completed list; while the completion still waits in the outbox, by toggling it back
    // where it is, which replaces the queued change.
    void reopeningATaskCompletedWithTheToggle_data()
    {
        QTest::addColumn<bool>("queued");
        QTest::newRow("completion sent") << false;
        QTest::newRow("completion queued") << true;
    }
    void reopeningATaskCompletedWithTheToggle()
    {
        QFETCH(bool, queued);
        CompletedSession s;
        s.backend->tasks = {task(7, 1, false)};
        s.load();
        // The completed list is loaded while task 7 is still open. It is empty but has its scope,
        // so a task completed later has a list to join.
        runToEnd(s.session->loadMoreCompletedTasks(CompletedTasksScope::all()));
        if (queued)
            s.withQueuedChange();

        // With an unrelated change already waiting in the outbox, this toggle lines up behind it
        // instead of going to the server.
        runToEnd(s.session->toggleDone(7));
        if (queued) {
            // Until the completion is sent, the task stays in the open list, shown as done, and
            // does not appear in the completed list.
            QVERIFY(s.isOpen(7) && s.openTask(7).done);
            QVERIFY(s.session->completedTasks().isEmpty());
        } else {
            QVERIFY(!s.isOpen(7));
            QCOMPARE(idsOf(s.session->completedTasks()), QList<qint64>({7}));
            QVERIFY(s.backend->callsOf("updateTask").last().task->done);
        }

        runToEnd(s.session->reopenCompletedTask(7));
        QVERIFY(s.isOpen(7));
        QVERIFY(!s.openTask(7).done);
        QVERIFY(s.session->completedTasks().isEmpty());
        QVERIFY(s.session->mutatingTaskIDs().isEmpty());
        QVERIFY(!s.session->errorMessage());
        if (queued) {
            QVERIFY(s.backend->callsOf("updateTask").isEmpty());
            // The unrelated deletion keeps its place, and one update of task 7 follows it, now
            // with done false. Two toggles leave one queued change and not two.
            QCOMPARE(s.queued(),
                     QList<OutboxOperation>({OutboxOperation::deleteTask(99),
                                             OutboxOperation::updateTask(s.openTask(7), TaskFieldSet::done)}));
        } else {
            // One update for the completion and one for the reopening, each sent at once.
            QCOMPARE(s.backend->callsOf("updateTask").size(), 2);
            QVERIFY(!s.backend->callsOf("updateTask").last().task->done);
            QVERIFY(!s.backend->tasks.first().done);
        }
    }

    void aCompletedTaskJoinsTheListOfItsScopeOnly()
    {
        CompletedSession s;
        s.addDone(2);
        s.backend->tasks.append(task(5, 1, false));
        s.backend->tasks.append(task(6, 2, false));
        s.load();
        runToEnd(s.session->loadMoreCompletedTasks(CompletedTasksScope::project(1)));
        s.session->applyServerTask(task(5, 1, true, s.now));
        s.session->applyServerTask(task(6, 2, true, s.now));
        // Task 5 goes in front of task 100 although both were completed at now, so a newcomer wins
        // a tie. Task 6 belongs to project 2 and leaves this list alone.
        QCOMPARE(idsOf(s.session->completedTasks()), QList<qint64>({5, 100, 101}));
    }

    // Reveal and notifications

    void revealing_data()
    {
        QTest::addColumn<SidebarSelection>("before");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<SidebarSelection>("after");
        // Task 7 has no due date, so Today can't show it and the selection moves to its project,
        // 2.
        QTest::newRow("today, task not due today")
            << SidebarSelection::today() << qint64(7) << SidebarSelection::project(2);
        // Task 8 is due now and visible in Today, so the selection may stay where it is.
        QTest::newRow("today, task due today") << SidebarSelection::today() << qint64(8) << SidebarSelection::today();
        // The filter is given up for the task's own project, even though the same task would have
        // been allowed to stay in Today.
        QTest::newRow("saved filter") << SidebarSelection::savedFilter(-2) << qint64(8) << SidebarSelection::project(1);
    }
    void revealing()
    {
        QFETCH(SidebarSelection, before);
        QFETCH(qint64, id);
        QFETCH(SidebarSelection, after);
        CompletedSession s;
        s.backend->tasks = {task(7, 2, false), task(8, 1, false)};
        s.backend->tasks[1].dueDate = s.now;
        s.load();
        SessionTesting::of(s.session).setSelection(before);
        // No title contains "zzz", so this search would hide the task. Like the open sheet set up
        // next, it has to be cleared for the revealed task to be seen.
        SessionTesting::of(s.session).setSearchText(QStringLiteral("zzz"));
        SessionTesting::of(s.session).setPresentation(AppPresentation::newProject(std::nullopt));
        s.session->revealTask(id);
        QCOMPARE(*s.session->selection(), after);
        QCOMPARE(s.session->searchText(), QString());
        QVERIFY(!s.session->presentation());
        QCOMPARE(s.session->selectedTaskID(), std::optional<qint64>(id));
    }

    void revealingAnUnknownTaskChangesNothing()
    {
        CompletedSession s;
        s.backend->tasks = {task(7, 2, false)};
        s.load();
        SessionTesting::of(s.session).setSelection(SidebarSelection::today());
        SessionTesting::of(s.session).setSearchText(QStringLiteral("zzz"));
        SessionTesting::of(s.session).setPresentation(AppPresentation::newProject(std::nullopt));
        s.session->revealTask(99);
        // The id has to be found before anything is touched. A stale id must not cost the user
        // their view, their search or an open sheet.
        QCOMPARE(*s.session->selection(), SidebarSelection::today());
        QCOMPARE(s.session->searchText(), QStringLiteral("zzz"));
        QVERIFY(s.session->presentation());
    }

    void completingFromANotification()
    {
        CompletedSession s;
        // Before any load: silent.
        runToEnd(s.session->completeTaskFromNotification(99));
        QCOMPARE(s.session->errorMessage().value_or(QString()), QString());

        s.backend->tasks = {task(7, 2, false)};
        s.load();
        runToEnd(s.session->completeTaskFromNotification(99));
        // Once tasks are loaded, an id that is not among them is worth a message. Before the first
        // load the same call says nothing, as the session can't know yet.
        QCOMPARE(s.session->errorMessage().value_or(QString()),
                 QStringLiteral("This task was already completed or no longer exists."));
        QCOMPARE(s.session->errorTitle().value_or(QString()), QStringLiteral("Task Not Found"));
    }

    // "Complete" on a reminder goes the list toggle's way: sent, rolled back on a refusal, queued when the server
    // cannot be reached; a second "Complete" of the task then listed as done does nothing.
    void completingFromANotificationThroughTheToggle_data()
    {
        QTest::addColumn<QString>("server");
        QTest::newRow("accepts") << "accepts";
        QTest::newRow("refuses") << "refuses";
        QTest::newRow("unreachable") << "unreachable";
    }
    void completingFromANotificationThroughTheToggle()
    {
        QFETCH(QString, server);
        CompletedSession s;
        // Task 8 is a bystander. The last check of the test makes sure that completing task 7 left
        // it open in every row.
        s.backend->tasks = {task(7, 1, false), task(8, 1, false)};
        s.load();
        // The offline store is set up in all three rows, so the outcome depends only on how the
        // server answers.
        s.withOfflineStore();
        if (server == QLatin1String("refuses"))
            s.backend->script(QStringLiteral("updateTask"), {FakeBehaviour::fail(std::make_exception_ptr(APIError::http(
                                                                400, std::nullopt, QStringLiteral("No."))))});
        if (server == QLatin1String("unreachable"))
            s.backend->script(QStringLiteral("updateTask"), {FakeBehaviour::transport()});

        runToEnd(s.session->completeTaskFromNotification(7));
        QCOMPARE(s.backend->callsOf("updateTask").size(), 1);
        QVERIFY(s.backend->callsOf("updateTask").first().task->done);
        QVERIFY(s.session->mutatingTaskIDs().isEmpty());
        if (server == QLatin1String("accepts")) {
            QVERIFY(!s.isOpen(7));
            QVERIFY(s.backend->tasks.first().done);
            QVERIFY(!s.session->errorMessage());
        } else if (server == QLatin1String("refuses")) {
            QVERIFY(s.isOpen(7));
            QVERIFY(!s.openTask(7).done);
            QCOMPARE(s.session->errorMessage().value_or(QString()), QStringLiteral("No."));
        } else {
            // The change is kept although it could not be sent: the task shows as done in the open
            // list and its update waits in the queue.
            QVERIFY(s.isOpen(7) && s.openTask(7).done);
            QVERIFY(s.session->isOffline());
            QCOMPARE(s.queued(),
                     QList<OutboxOperation>({OutboxOperation::updateTask(s.openTask(7), TaskFieldSet::done)}));
            // Task 7 is still listed, already done. If this simply toggled, it would open the task
            // again, so the checks below look for the same single queued change, done still set
            // and no new request.
            runToEnd(s.session->completeTaskFromNotification(7));
            QCOMPARE(s.queued().size(), 1);
            QVERIFY(s.openTask(7).done);
            QCOMPARE(s.backend->callsOf("updateTask").size(), 1);
        }
        QVERIFY(s.isOpen(8));
    }
};

// The guiless main runs the tests under a QCoreApplication, so no display is needed. The moc
// include below it is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSessionCompleted)
#include "tst_sessioncompleted.moc"
