// The changes a user makes to one task: quick changes shown at once and sent (or queued) afterwards, the editor's
// save with its labels and assignees, the assignee search, deletion with its confirmation, and the detail read.
#include "FakeBackend.h"
#include "LocalStoreTesting.h"
#include "SessionFakes.h"
#include "SessionTesting.h"
#include "TaskOutcome.h"

#include "Backend/APIError.h"
#include "Model/Calendar.h"
#include "Model/SessionOrderings.h"
#include "Offline/OfflineStore.h"
#include "Offline/OutboxFile.h"
#include "Session/AppSession.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace {

// The offline stores in these tests are opened for this server and the user name "ada", the same
// name the ChangeSession constructor gives the session.
const QUrl kServer(QStringLiteral("https://tasks.example.com"));
// Compared as a whole string with the session's message, so the wording and the typographic
// apostrophe must match the product text exactly; a reworded message has to be changed here too.
const QString kReadOnly = QStringLiteral("This task can’t be changed. Its project is read-only for your account.");
const QString kMoving = QStringLiteral("Kovra is moving this workspace to the server. Try again once that finishes.");

// Project 5 is the default because ChangeSession makes it writable, so a task built without a
// project can be changed. Leaving out the due date gives an undated task, which several tests use
// to reach the end of the list.
VikunjaTask task(qint64 id, const QString& title, qint64 projectID = 5, std::optional<Instant> due = std::nullopt)
{
    VikunjaTask t;
    t.id = id;
    t.title = title;
    t.projectID = projectID;
    t.dueDate = due;
    return t;
}

// Counts whole days from a fixed instant, so dates compare exactly on every run: day(0) is
// 1,800,000,000 seconds, day(3) is 1,800,259,200, and a negative n lies before it. Widening n
// first keeps the product out of int arithmetic, which would overflow from n = 24,856.
Instant day(int n)
{
    return Instant::fromSecs(1'800'000'000 + qint64(n) * 86400);
}

// Two calls with one id give equal copies. A test that needs tasks to disagree about a label has
// to change a field afterwards, as labelledTasks does with the colour.
VikunjaLabel label(qint64 id)
{
    return VikunjaLabel{id, QStringLiteral("Label %1").arg(id), QStringLiteral("1973ff")};
}

VikunjaUser user(qint64 id, const QString& name, const QString& username)
{
    return VikunjaUser{id, name, username};
}

// The list in the session order, and the derived state as it was followed against the same state built afresh.
void compareWithAFullRebuild(AppSession& session)
{
    // Everything is copied out before a cache is dropped. Reading any of it after the rebuild
    // would compare the fresh state with itself and prove nothing about the state that was
    // followed.
    const QList<VikunjaTask> tasks = session.tasks();
    const QList<TaskSectionGroup> sections = session.visibleTaskSections();
    const QList<VikunjaTask> flat = session.visibleTasksFlat(TaskListSortOption::priority);
    const auto labels = session.labelSummaries();
    const auto labelsByID = session.labelsByID();
    const auto counts = session.projectTaskCounts();
    const auto smartCounts = session.smartListCounts();

    // Sorting the list again must leave it as it is, which catches a followed insertion or move
    // that landed in the wrong place even when the counts and labels are right.
    QCOMPARE(tasks, SessionOrderings::sorted(tasks));
    // The two visible lists have caches of their own, so they are emptied by hand before the list
    // is written again. A QCOMPARE failing in here returns from this helper only; a caller that
    // goes on has to ask QTest::currentTestFailed().
    SessionTesting::of(session).setVisibleSectionsCache(std::nullopt);
    SessionTesting::of(session).setVisibleFlatCache(std::nullopt);
    // Written again whole, the list is beyond what the edit log covers: everything is built afresh.
    SessionTesting::of(session).setTasks(tasks);
    QCOMPARE(sections, session.visibleTaskSections());
    QCOMPARE(flat, session.visibleTasksFlat(TaskListSortOption::priority));
    QCOMPARE(labels, session.labelSummaries());
    QCOMPARE(labelsByID, session.labelsByID());
    QCOMPARE(counts, session.projectTaskCounts());
    QCOMPARE(smartCounts, session.smartListCounts());
}

// Six tasks in two projects, three of them labelled; with mixed copies the last task carries another copy of
// label 2.
QList<VikunjaTask> labelledTasks(bool mixedLabelCopies)
{
    // Positions in this list are not ids and not the order on screen: list[5] is task 6, and
    // load() sorts the list before the session sees it. The dates are spread over past, near, far
    // and none, with tasks 1 and 3 sharing day(3) so that a tie is covered.
    QList<VikunjaTask> list{task(1, QStringLiteral("Renew passport"), 5, day(3)),
                            task(2, QStringLiteral("Call bank"), 5, day(-2)),
                            task(3, QStringLiteral("Plan holiday"), 5, day(3)),
                            task(4, QStringLiteral("Fix sink"), 6, day(40)),
                            task(5, QStringLiteral("Read"), 5),
                            task(6, QStringLiteral("Water plants"), 5, day(1))};
    // Label 1 ends up on tasks 1 and 3, label 2 on tasks 1 and 6. Completing task 1 alone
    // therefore leaves both labels in use, while completing 1 and then 6 takes label 2 out of the
    // open tasks.
    list[0].labels = {label(1), label(2)};
    list[2].labels = {label(1)};
    list[5].labels = {label(2)};
    // Same label id, another colour: task 1 keeps 1973ff for label 2 while task 6 says e8590c. The
    // label index has to choose one of them, and the choice can change when either task moves or
    // leaves.
    if (mixedLabelCopies)
        list[5].labels[0].hexColor = QStringLiteral("e8590c");
    return list;
}

// A signed-in server session over a fake backend; projects 5 and 6 are writable, 7 is not.
struct ChangeSession : SessionFixture
{
    // Shared with the session, which gets it as its client. The tests keep this handle to script
    // replies before a call and to read the recorded calls after it, also once the session has
    // been given another client.
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();

    ChangeSession()
    {
        // The state is written directly through SessionTesting, so no sign-in runs and no call is
        // recorded before the test begins. The phase matters as much as the writable projects:
        // canModifyTask refuses when the session is signed out. No offline store is installed
        // here; a test that needs one asks for it.
        SessionTesting::of(session).setMode(WorkspaceMode::server);
        SessionTesting::of(session).setUsername(QStringLiteral("ada"));
        SessionTesting::of(session).setClient(backend);
        SessionTesting::of(session).setWritableProjectIDs({5, 6});
        SessionTesting::of(session).setPhase(SessionPhase::signedIn);
    }
    // A destructor's body runs before the members and the base are destroyed, so the session and
    // its folder still exist while this waits. Moving the wait into a member's destructor or
    // dropping it would let a save outlive the folder.
    ~ChangeSession()
    {
        // Offline saves still running write into the folder that goes with the fixture.
        if (const BackgroundTaskHandle last = session->offlineSync().lastSave())
            waitUntilFinished(watch(last->wait()));
    }

    // Gives the backend and the session the same list, so that a reply differs from the screen
    // only where the test or the change made it differ. The argument is a copy, which leaves the
    // caller's list in its own order.
    void load(QList<VikunjaTask> list)
    {
        // Sorted by the session's own comparison, since the session expects its list in that
        // order. The stable sort keeps tasks that compare equal in the order the test wrote them.
        // A test that later compares tasks() with its own list must write that list in session
        // order.
        std::stable_sort(list.begin(), list.end(), &AppSession::precedes);
        backend->tasks = list;
        SessionTesting::of(session).setTasks(list);
    }
    // An offline store whose outbox already holds one change.
    void withQueuedChange()
    {
        // The store has to be set before the change is queued, because the outbox that takes the
        // entry belongs to it.
        session->offlineSync().setStore(
            std::make_shared<OfflineStore>(workspacePath(), kServer, QStringLiteral("ada")));
        // Id 99 is loaded by none of the tests that use this helper, so the entry touches nothing
        // on screen. Its purpose is to make the outbox non-empty, which sends later changes into
        // the queue instead of to the backend. It does show up in pendingSyncTaskIDs.
        session->offlineSync().queue(OutboxOperation::deleteTask(99));
    }
    void withOfflineStore()
    {
        // Here the outbox starts empty, so a change is still tried on the backend first. The store
        // gives it somewhere to go when the connection fails, and lets a test show that a refusal
        // is not queued.
        session->offlineSync().setStore(
            std::make_shared<OfflineStore>(workspacePath(), kServer, QStringLiteral("ada")));
    }
    // Returns a copy, so a value read while a change is in flight can still be compared after the
    // list has moved on. A task that is not in the open list gives nullopt; dereference the result
    // only where the task has to be listed.
    std::optional<VikunjaTask> shown(qint64 id) const
    {
        for (const VikunjaTask& t : session->tasks()) {
            if (t.id == id)
                return t;
        }
        return std::nullopt;
    }
    QList<qint64> shownIDs() const
    {
        QList<qint64> ids;
        for (const VikunjaTask& t : session->tasks())
            ids.append(t.id);
        return ids;
    }
    // Takes just the operation from each entry, oldest first, so expectations can be written as
    // plain operations. Without an outbox the result is empty as well, so an empty list does not
    // tell "no store" from "nothing queued".
    QList<OutboxOperation> queued() const
    {
        QList<OutboxOperation> out;
        if (session->offlineSync().outbox()) {
            for (const OutboxEntry& entry : session->offlineSync().outbox()->entries)
                out.append(entry.operation);
        }
        return out;
    }
    // Reduces the published resolutions to their kinds, in the order they were published, so a
    // test can state the expected sequence without the other fields.
    QList<TaskResolution::Kind> resolutions() const
    {
        QList<TaskResolution::Kind> kinds;
        for (const TaskResolution& r : session->taskResolutions())
            kinds.append(r.kind);
        return kinds;
    }
};

using Change = std::function<QCoro::Task<void>(AppSession&, qint64)>;
using Check = std::function<bool(const VikunjaTask&)>;
using Steps = QList<std::function<void(ChangeSession&)>>;

} // namespace

// Needed to carry the list of steps through a QTest data column. The macro specialises a Qt
// template, so it has to stand outside the anonymous namespace and before the first use in
// addColumn or QFETCH.
Q_DECLARE_METATYPE(Steps)

Q_DECLARE_METATYPE(SidebarSelection)

class TestSessionTaskChanges : public QObject
{
    Q_OBJECT

private slots:
    // Quick changes

    void eachQuickChangeEditsItsFieldAtOnceAndSendsIt_data()
    {
        // One column makes the change and the other recognises it. The lambdas are not coroutines
        // themselves: they return the task made by the session's method, so nothing they hold has
        // to outlive the call.
        QTest::addColumn<Change>("change");
        QTest::addColumn<Check>("edited");
        // The expected due date is the start of the calendar day holding day(0), worked out with
        // the system calendar so that it follows the machine's time zone. The row holds as long as
        // the session's clock stands on that same day.
        const Instant today = Calendar::system().startOfDay(Instant::fromSecs(1'800'000'000));
        // The done time stays unset in the edit and in what is sent: for a task that does not
        // repeat, the session does not make one up. The repeating case further down differs on
        // purpose.
        QTest::newRow("done") << Change([](AppSession& s, qint64 id) { return s.toggleDone(id); })
                              << Check([](const VikunjaTask& t) { return t.done && !t.doneAt; });
        QTest::newRow("favourite") << Change([](AppSession& s, qint64 id) { return s.toggleFavorite(id); })
                                   << Check([](const VikunjaTask& t) { return t.isFavorite; });
        QTest::newRow("priority") << Change([](AppSession& s, qint64 id) {
            return s.setPriority(id, TaskPriority::doNow);
        }) << Check([](const VikunjaTask& t) { return t.priority == 5; });
        // Rescheduling touches the due date and leaves the start date of day(1) alone. Deferring
        // is the mirror image, changing the start and leaving the due date of day(3). Each check
        // looks at both dates so that mixing the two up fails.
        QTest::newRow("reschedule today")
            << Change([](AppSession& s, qint64 id) { return s.reschedule(id, RescheduleTarget::today); })
            << Check([today](const VikunjaTask& t) { return t.dueDate == today && t.startDate == day(1); });
        QTest::newRow("reschedule clear")
            << Change([](AppSession& s, qint64 id) { return s.reschedule(id, RescheduleTarget::clear); })
            << Check([](const VikunjaTask& t) { return !t.dueDate && t.startDate == day(1); });
        QTest::newRow("defer clear") << Change([](AppSession& s, qint64 id) {
            return s.deferTask(id, RescheduleTarget::clear);
        }) << Check([](const VikunjaTask& t) { return t.dueDate == day(3) && !t.startDate; });
        QTest::newRow("move") << Change([](AppSession& s, qint64 id) { return s.moveTask(id, 6); })
                              << Check([](const VikunjaTask& t) { return t.projectID == 6; });
    }
    void eachQuickChangeEditsItsFieldAtOnceAndSendsIt()
    {
        QFETCH(Change, change);
        QFETCH(Check, edited);
        ChangeSession s;
        VikunjaTask first = task(1, QStringLiteral("Renew passport"), 5, day(3));
        first.startDate = day(1);
        // Task 1 is due a day before task 2 and so comes first. Clearing its due date is the row
        // that could change its place, and finding the edit on tasks().first() shows that the list
        // was not sorted again while the request is held.
        s.load({first, task(2, QStringLiteral("Call bank"), 5, day(4))});
        // A held call is recorded at once but answered only by releaseHeld(), which opens a window
        // to look at the session between the edit and the reply.
        s.backend->script(QStringLiteral("updateTask"), {FakeBehaviour::hold()});

        // The coroutine runs up to its first real wait inside this call. The checks that follow
        // need no event loop, which is what proves that the edit is made at once and not on the
        // reply.
        auto running = watch(change(*s.session, 1));
        // On screen before the backend answers, in place: the row does not move while the change is in flight.
        QVERIFY(edited(s.session->tasks().first()));
        // The id stays marked for as long as the request is open. The mark is what turns away a
        // second change of the same task, and it has to be gone again at the end.
        QCOMPARE(s.session->mutatingTaskIDs(), AppSession::IDSet{1});
        QCOMPARE(s.backend->callsOf(QStringLiteral("updateTask")).size(), 1);
        const FakeCall call = s.backend->callsOf(QStringLiteral("updateTask")).first();
        // The same check is put to the task that was sent, so the screen and the request cannot
        // drift apart.
        QVERIFY(edited(*call.task));
        // A quick change must not claim to have edited the description; the editor's save is the
        // one that does.
        QVERIFY(!call.descriptionChanged);
        QCOMPARE(call.task->title, first.title);

        s.backend->releaseHeld();
        QVERIFY(waitUntilFinished(running));
        QVERIFY(s.session->mutatingTaskIDs().isEmpty());
        QVERIFY(!s.session->errorMessage());
    }

    // A repeating task marked done shows at once what the local store then stores: open on its next dates, with its
    // done time. What goes to the store is the completion itself, which the store moves on only once.
    void aRepeatingTaskMarkedDoneShowsItsNextDatesAtOnce()
    {
        // Declared before the session so that it is destroyed after it: the session holds the
        // store whose files live in this folder.
        QTemporaryDir dir;
        ChangeSession s;
        const auto store = std::make_shared<LocalStoreTesting::TestLocalStore>(dir.filePath(QStringLiteral("Kovra")));
        runToEnd(store->open()).get();
        // The store and the session must agree on the present moment. Both work out the next dates
        // and the done time, and with two clocks the comparisons below would differ by the time
        // between them.
        LocalStoreTesting::fixClock(*store, s.now.msecs());
        VikunjaTask created =
            runToEnd(store->createTask(QStringLiteral("Water the plants"), {}, s.now.addSecs(-10 * 86400 - 3600), 1))
                .get();
        // The repeat interval is set by a second write, and the store's answer replaces the local
        // record, so the session starts from exactly what is stored.
        created.repeatAfter = 86400;
        created = runToEnd(store->updateTask(created, false)).get();
        SessionTesting::of(s.session).setMode(WorkspaceMode::local);
        SessionTesting::of(s.session).setClient(store);
        SessionTesting::of(s.session).setWritableProjectIDs({created.projectID});
        SessionTesting::of(s.session).setTasks({created});

        // The shown copy is taken before the store's write is waited for, so it holds the
        // session's own forecast and not the store's answer.
        auto running = watch(s.session->toggleDone(created.id));
        const VikunjaTask shown = *s.shown(created.id);
        QVERIFY(!shown.done);
        // The task was due 10 days and 1 hour ago and repeats every 86,400 seconds. Ten steps
        // reach one hour ago, which is still past; the eleventh gives 23 hours from now, that is
        // 86,400 - 3,600 seconds.
        QCOMPARE(shown.dueDate, std::optional(s.now.addSecs(86400 - 3600)));
        QCOMPARE(shown.doneAt, std::optional(s.now));
        QCOMPARE(s.session->mutatingTaskIDs(), AppSession::IDSet{created.id});

        QVERIFY(waitUntilFinished(running));
        const VikunjaTask stored = runToEnd(store->readTask(created.id)).get();
        // The forecast and the stored task must agree on both dates; otherwise the row would jump
        // when the write finishes. A completion sent with its dates already moved on would show
        // here as a due date one interval too late.
        QCOMPARE(stored.dueDate, shown.dueDate);
        QCOMPARE(stored.doneAt, shown.doneAt);
        QVERIFY(!stored.done);
        // The repeating task stays in the open list and takes the stored record whole, unlike a
        // task that does not repeat, which leaves the list when the reply says done.
        QCOMPARE(*s.shown(created.id), stored);
        QVERIFY(!s.session->errorMessage());
    }

    void aSecondChangeWhileOneIsInFlightDoesNothing()
    {
        ChangeSession s;
        s.load({task(1, QStringLiteral("Renew passport"))});
        s.backend->script(QStringLiteral("updateTask"), {FakeBehaviour::hold()});
        // The token counts writes to the task list. Comparing it later shows that the refused
        // second toggle wrote nothing at all, not even an edit that was taken back.
        const qint64 token = SessionTesting::d(*s.session).taskStateToken();

        auto first = watch(s.session->toggleDone(1));
        // Returns at once because task 1 is marked. Without that guard the second toggle would
        // undo the first on screen and send a second request racing it.
        QVERIFY(runToEnd(s.session->toggleDone(1)).finished);
        QCOMPARE(s.backend->callsOf(QStringLiteral("updateTask")).size(), 1);
        QVERIFY(s.shown(1)->done);
        QCOMPARE(SessionTesting::d(*s.session).taskStateToken(), token + 1);

        // The server's reply: done, so the task leaves the open list and its completion is published.
        s.backend->releaseHeld();
        QVERIFY(waitUntilFinished(first));
        QVERIFY(!s.shown(1));
        // The completion is published when the server confirms it. Compare the queued favourite
        // change in the next test, which publishes nothing.
        QCOMPARE(s.resolutions().size(), 1);
        QVERIFY(std::holds_alternative<TaskResolution::Completed>(s.resolutions().first()));
    }

    void changesQueueBehindAnOutboxThatHoldsEntries()
    {
        ChangeSession s;
        s.withQueuedChange();
        s.load({task(1, QStringLiteral("Renew passport"))});

        // With an entry already waiting, the change joins the queue even though the backend would
        // answer. Sent directly, it would overtake the older change.
        QVERIFY(runToEnd(s.session->toggleFavorite(1)).finished);
        QVERIFY(s.backend->calls().isEmpty());
        QVERIFY(s.shown(1)->isFavorite);
        // The deletion of task 99 from the helper and this change, in that order.
        QCOMPARE(s.queued().size(), 2);
        // Only the field the change set goes out.
        QCOMPARE(s.queued().last(), OutboxOperation::updateTask(*s.shown(1), TaskFieldSet::isFavorite));
        QVERIFY(s.session->isOffline());
        // The pending ids come from both entries, so task 99 is included although it is not in the
        // list.
        QCOMPARE(s.session->pendingSyncTaskIDs(), (AppSession::IDSet{1, 99}));
        // A queued change is finished as far as the session is concerned, so the task can be
        // changed again at once.
        QVERIFY(s.session->mutatingTaskIDs().isEmpty());
        QVERIFY(s.session->taskResolutions().isEmpty());
    }

    // A quick change keeps the derived state as a full rebuild would make it: the cached sections follow the one
    // task (within, into, out of and between sections), the label index and project counts stay true.
    void derivedStateFollowsAChangeInPlace_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<SidebarSelection>("selection");
        const auto favourite = Change([](AppSession& s, qint64 id) { return s.toggleFavorite(id); });
        const auto done = Change([](AppSession& s, qint64 id) { return s.toggleDone(id); });
        const auto today = Change([](AppSession& s, qint64 id) { return s.reschedule(id, RescheduleTarget::today); });
        const auto undated = Change([](AppSession& s, qint64 id) { return s.reschedule(id, RescheduleTarget::clear); });
        const auto deferred =
            Change([](AppSession& s, qint64 id) { return s.deferTask(id, RescheduleTarget::nextWeek); });
        const auto moved = Change([](AppSession& s, qint64 id) { return s.moveTask(id, 6); });
        const auto deleted = Change([](AppSession& s, qint64 id) { return s.deleteTask(*s.openTask(id)); });
        QTest::newRow("same section") << favourite << SidebarSelection::all();
        QTest::newRow("done") << done << SidebarSelection::all();
        QTest::newRow("another section") << today << SidebarSelection::all();
        QTest::newRow("a section of its own") << undated << SidebarSelection::all();
        QTest::newRow("deferred") << deferred << SidebarSelection::all();
        QTest::newRow("leaves the selection") << moved << SidebarSelection::project(5);
        QTest::newRow("leaves the only task of its section") << undated << SidebarSelection::upcoming();
        QTest::newRow("enters the selection") << favourite << SidebarSelection::favorites();
    }
    void derivedStateFollowsAChangeInPlace()
    {
        QFETCH(Change, change);
        QFETCH(SidebarSelection, selection);
        ChangeSession s;
        // With the outbox in use no reply arrives, so the derived state is touched by the local
        // edit alone. Replies are covered by the next test.
        s.withQueuedChange();
        QList<VikunjaTask> list{task(1, QStringLiteral("Renew passport"), 5, day(3)),
                                task(2, QStringLiteral("Call bank"), 5, day(-2)),
                                task(3, QStringLiteral("Plan holiday"), 5, day(3)),
                                task(4, QStringLiteral("Fix sink"), 6, day(40)), task(5, QStringLiteral("Read"), 5)};
        list[0].labels = {label(1), label(2)};
        list[2].labels = {label(1)};
        // Gives the favourites selection something to show before task 1 enters it. Without it the
        // sections would be empty there and the check just below would fail.
        list[3].isFavorite = true;
        s.load(list);
        // The selection is set before the sections are first read. That read fills the cache which
        // the change then has to follow; with nothing cached, the later read would be a fresh
        // build and the comparison empty.
        SessionTesting::of(s.session).setSelection(selection);
        // Cached before the change.
        QVERIFY(!s.session->visibleTaskSections().isEmpty());
        // In the upcoming selection the change is made to task 4, due on day(40) and far from the
        // others; the remaining rows use task 1.
        const qint64 id = selection == SidebarSelection::upcoming() ? 4 : 1;

        QVERIFY(runToEnd(change(*s.session, id)).finished);
        // The followed state is copied here, before the cache is dropped and the same list is
        // written again whole.
        const QList<TaskSectionGroup> followed = s.session->visibleTaskSections();
        const auto labels = s.session->labelSummaries();
        const auto labelsByID = s.session->labelsByID();
        const auto counts = s.session->projectTaskCounts();

        // Writing the session's own list back makes it build everything anew from unchanged tasks,
        // so a difference below can come only from the way the change was followed.
        SessionTesting::of(s.session).setVisibleSectionsCache(std::nullopt);
        SessionTesting::of(s.session).setTasks(s.session->tasks());
        QCOMPARE(followed, s.session->visibleTaskSections());
        QCOMPARE(labels, s.session->labelSummaries());
        QCOMPARE(labelsByID, s.session->labelsByID());
        QCOMPARE(counts, s.session->projectTaskCounts());
    }

    // The server's reply to a quick change, and a task coming back, keep the list in the session order and the
    // derived state as a full rebuild would make it, with the derived lists read between the change and its reply.
    // Tasks that carry different copies of one label keep the copy of the last open task.
    void derivedStateFollowsAServerReply_data()
    {
        // The third column decides whether tasks 1 and 6 disagree about label 2, which makes the
        // choice of the kept copy depend on the order after the reply.
        QTest::addColumn<Change>("change");
        QTest::addColumn<SidebarSelection>("selection");
        QTest::addColumn<bool>("mixedLabelCopies");
        const auto favourite = Change([](AppSession& s, qint64 id) { return s.toggleFavorite(id); });
        const auto done = Change([](AppSession& s, qint64 id) { return s.toggleDone(id); });
        const auto today = Change([](AppSession& s, qint64 id) { return s.reschedule(id, RescheduleTarget::today); });
        const auto undated = Change([](AppSession& s, qint64 id) { return s.reschedule(id, RescheduleTarget::clear); });
        // This row is aimed at the flat list: readDerived caches it sorted by priority, so the
        // raised priority has to move the task there.
        const auto urgent = Change([](AppSession& s, qint64 id) { return s.setPriority(id, TaskPriority::urgent); });
        const auto moved = Change([](AppSession& s, qint64 id) { return s.moveTask(id, 6); });
        const auto deleted = Change([](AppSession& s, qint64 id) { return s.deleteTask(*s.openTask(id)); });
        QTest::newRow("same place") << favourite << SidebarSelection::all() << false;
        QTest::newRow("done") << done << SidebarSelection::all() << false;
        QTest::newRow("done, mixed label copies") << done << SidebarSelection::all() << true;
        QTest::newRow("earlier in the order") << today << SidebarSelection::all() << false;
        QTest::newRow("to the end") << undated << SidebarSelection::all() << true;
        QTest::newRow("first by priority") << urgent << SidebarSelection::all() << false;
        QTest::newRow("leaves the selection") << moved << SidebarSelection::project(5) << false;
    }
    void derivedStateFollowsAServerReply()
    {
        QFETCH(Change, change);
        QFETCH(SidebarSelection, selection);
        QFETCH(bool, mixedLabelCopies);
        ChangeSession s;
        QList<VikunjaTask> list = labelledTasks(mixedLabelCopies);
        list[3].isFavorite = true;
        s.load(list);
        SessionTesting::of(s.session).setSelection(selection);
        // Fills both caches. QVERIFY returns from the lambda alone, so a failure in here is
        // noticed at the currentTestFailed() check further down.
        const auto readDerived = [&] {
            QVERIFY(!s.session->visibleTaskSections().isEmpty());
            QVERIFY(!s.session->visibleTasksFlat(TaskListSortOption::priority).isEmpty());
        };
        readDerived();

        // Holding the reply gives three points to read at: before the change, after the local
        // edit, and after the reply. Each read makes the next step start from a filled cache,
        // which is where a wrongly followed change would show.
        s.backend->script(QStringLiteral("updateTask"), {FakeBehaviour::hold()});
        const auto pending = watch(change(*s.session, 1));
        readDerived();
        s.backend->releaseHeld();
        QVERIFY(waitUntilFinished(pending));
        readDerived();
        compareWithAFullRebuild(*s.session);
        // A failed QCOMPARE in the helper does not end this function. Without the check, the task
        // arriving below would pile further failures on the first one.
        if (QTest::currentTestFailed())
            return;
        // A task coming back, as an undo's reply brings it.
        VikunjaTask back = task(7, QStringLiteral("Book tickets"), 5, day(2));
        // Carries the usual copy of label 2, so with mixed copies it brings the other colour back.
        // Its date, day(2), falls between task 6 on day(1) and tasks 1 and 3 on day(3), making it
        // an insertion within the list and not at an end.
        back.labels = {label(2)};
        s.session->applyServerTask(back);
        compareWithAFullRebuild(*s.session);
    }

    // The label index, the counts per project and per smart list follow each change one by one as a full pass would
    // find them: labels leaving and joining the open tasks, the copy kept when tasks carry different ones, moves in
    // the order, and a start time passing between two changes.
    void derivedStateFollowsEachChange_data()
    {
        // A row is a list of functions run in order on one session. Their captures are by value
        // because they are called from the test function, after this one has returned.
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<bool>("mixedLabelCopies");
        // Binds a change to a task id and runs it until it finishes. A QVERIFY failing in a step
        // leaves only that step; the test loop checks for it after each one.
        const auto run = [](Change change, qint64 id) {
            return [change, id](ChangeSession& s) { QVERIFY(runToEnd(change(*s.session, id)).finished); };
        };
        const auto done = Change([](AppSession& s, qint64 id) { return s.toggleDone(id); });
        const auto favourite = Change([](AppSession& s, qint64 id) { return s.toggleFavorite(id); });
        const auto undated = Change([](AppSession& s, qint64 id) { return s.reschedule(id, RescheduleTarget::clear); });
        const auto moved = Change([](AppSession& s, qint64 id) { return s.moveTask(id, 6); });
        const auto deleted = Change([](AppSession& s, qint64 id) { return s.deleteTask(*s.openTask(id)); });
        // Hands the session a task as a server reply would. The id may be new to the list or one
        // that left it earlier; by default the task lands in project 5, due on day(2).
        const auto arrives = [](qint64 id, QList<VikunjaLabel> labels, qint64 projectID = 5,
                                std::optional<Instant> due = day(2)) {
            return [id, labels, projectID, due](ChangeSession& s) {
                VikunjaTask back = task(id, QStringLiteral("Back %1").arg(id), projectID, due);
                back.labels = labels;
                s.session->applyServerTask(back);
            };
        };
        // The list written whole again as a reload brings it: records of its own, the same tasks in the same
        // places, `change` made to some of them.
        const auto reloads = [](std::function<void(QList<VikunjaTask>&)> change) {
            return [change](ChangeSession& s) {
                QList<VikunjaTask> fetched;
                for (const VikunjaTask& shown : s.session->tasks()) {
                    VikunjaTask copy = shown;
                    // Copying the task would share the title's buffer. Building the string from
                    // its characters gives it storage of its own, so recognising an unchanged task
                    // has to work by content, as with records that were really fetched again.
                    copy.title = QString(shown.title.constData(), shown.title.size());
                    fetched.append(copy);
                }
                change(fetched);
                const QList<VikunjaTask> before = s.session->tasks();
                // Set up after the old list is copied and directly before the write, so it counts
                // the signals of this write alone.
                QSignalSpy announced(s.session.get(), &AppSession::tasksChanged);
                SessionTesting::of(s.session).setTasks(fetched);
                QCOMPARE(s.session->tasks(), fetched);
                // Announced when anything changed, and only then.
                QCOMPARE(announced.isEmpty(), fetched == before);
            };
        };
        // The cached sections go by the calendar day, not the hour: dropped, so that only the counts are put to it.
        const auto later = [](ChangeSession& s) {
            // Task 2 starts one hour and is due four hours after the initial time. The first use
            // of this step puts the clock at two hours, past the start; the second puts it at four
            // hours, the due time itself.
            s.now = s.now.addMSecs(2 * 3'600'000);
            SessionTesting::of(s.session).setVisibleSectionsCache(std::nullopt);
        };
        // Label 3 is on task 6 alone, so completing that task has to remove the label from the
        // index, while label 2 on the same task lives on through task 1.
        QTest::newRow("the only carrier of a label is done") << Steps{run(done, 6)} << false;
        QTest::newRow("the last copy of a label is done") << Steps{run(done, 1), run(done, 6)} << true;
        // At first task 1, due on day(3), comes after task 6, due on day(1), so its copy of label
        // 2 is the kept one. Undated, task 6 moves behind it and its e8590c copy takes over,
        // although no label was edited.
        QTest::newRow("a task with another copy moves to the end") << Steps{run(undated, 6), run(undated, 1)} << true;
        // Label 4 is new to the open tasks and goes away again with the same task, while label 2
        // has to fall back on the copy it had before.
        QTest::newRow("labels join the open tasks") << Steps{arrives(7, {label(2), label(4)}), run(done, 7)} << true;
        const VikunjaLabel otherCopy{2, QStringLiteral("Label 2"), QStringLiteral("e8590c")};
        QTest::newRow("another copy joins, then moves to the end")
            << Steps{arrives(7, {otherCopy}), run(undated, 7)} << false;
        // Task 3 leaves and returns under the same id but with another title and due date, so
        // anything remembered about its old place or record would be wrong.
        QTest::newRow("done and back") << Steps{run(done, 3), arrives(3, {label(1)}), run(favourite, 3)} << false;
        // Projects 5 and 6 begin with five tasks and one. The two moves make that three and three,
        // and completing task 4 leaves three and two.
        QTest::newRow("to another project") << Steps{run(moved, 1), run(moved, 5), run(done, 4)} << false;
        // The favourite is toggled on and off again with time passing in between, so the smart
        // list counts have to follow both the edit and the clock.
        QTest::newRow("a start passes") << Steps{run(favourite, 2), later, run(favourite, 2), later} << false;
        // Tasks inserted into the list (a reopened task coming back) at its front, its end and between, in projects
        // with and without tasks, followed by changes of the inserted and of the other tasks.
        QTest::newRow("arrivals at the front and the end")
            << Steps{arrives(7, {label(1)}, 6, day(-9)), arrives(8, {}, 9, std::nullopt), run(favourite, 7)} << false;
        QTest::newRow("an arrival moves, another goes")
            << Steps{arrives(7, {}, 6, day(3)), run(undated, 7), arrives(8, {label(2)}), run(done, 1)} << true;
        QTest::newRow("deleted, one arriving between")
            << Steps{run(deleted, 3), arrives(8, {label(1)}), run(deleted, 1), run(favourite, 8)} << true;
        QTest::newRow("a reload brings nothing new")
            << Steps{reloads([](QList<VikunjaTask>&) {}), run(favourite, 2)} << false;
        // The indexes here count in the session's order, since the step copies tasks() and not the
        // list as labelledTasks wrote it. Label, project and done state change in one write, each
        // feeding another part of the derived state.
        QTest::newRow("a reload changes a few tasks") << Steps{reloads([](QList<VikunjaTask>& list) {
                                                                   list[0].labels = {label(4)};
                                                                   list[2].projectID = 6;
                                                                   list[5].done = true;
                                                               }),
                                                               run(undated, 1)}
                                                      << true;
        // Every task differs from the one it replaces, the opposite extreme to the reload that
        // brings nothing new.
        QTest::newRow("a reload changes many tasks") << Steps{reloads([](QList<VikunjaTask>& list) {
            for (VikunjaTask& task : list)
                task.priority = 3;
        })} << false;
        QTest::newRow("an arrival is done and comes back elsewhere")
            << Steps{arrives(7, {label(4)}, 6), run(done, 7), arrives(7, {label(4)}, 6, day(-1))} << false;
        // Tasks the session adds itself, and a refused change put back at its place.
        const auto created = [](QString title, std::optional<Instant> due) {
            // The project is 5, which is writable. The check on the returned value stops the row
            // when the creation gave nothing back, so the comparison never runs on a list that
            // lacks the new task.
            return [title, due](ChangeSession& s) {
                QVERIFY(runToEnd(s.session->createTaskAndReturn(title, QString(), due, 5, false)).value);
            };
        };
        const auto duplicated = [](qint64 id) {
            return
                [id](ChangeSession& s) { QVERIFY(runToEnd(s.session->duplicateTask(*s.session->openTask(id))).value); };
        };
        // Clearing the due date moves task 1 in the followed state, and the refusal has to move it
        // back. The error message is checked to make sure that the request really was refused and
        // the roll-back path was taken.
        const auto refused = [](ChangeSession& s) {
            s.backend->script(QStringLiteral("updateTask"), {FakeBehaviour::refuse(403)});
            QVERIFY(runToEnd(s.session->reschedule(1, RescheduleTarget::clear)).finished);
            QVERIFY(s.session->errorMessage());
        };
        QTest::newRow("created at the front and the end")
            << Steps{created(QStringLiteral("Early"), day(-9)), created(QStringLiteral("Undated"), std::nullopt),
                     run(favourite, 2)}
            << true;
        QTest::newRow("a duplicate joins, a refused change goes back") << Steps{duplicated(4), refused} << false;
    }
    void derivedStateFollowsEachChange()
    {
        QFETCH(Steps, steps);
        QFETCH(bool, mixedLabelCopies);
        ChangeSession s;
        QList<VikunjaTask> list = labelledTasks(mixedLabelCopies);
        // Puts label 3 on task 6 and nowhere else; the row in which the only carrier of a label is
        // done depends on it. The index is that of the unsorted list, so this has to come before
        // load().
        list[5].labels.append(label(3));
        // Due today, starting in an hour: it joins Today once the start has passed.
        list[1].startDate = s.now.addMSecs(3'600'000);
        // Four hours is well beyond the start at one hour, so that the start can pass by itself
        // while the task is not yet due.
        list[1].dueDate = s.now.addMSecs(4 * 3'600'000);
        // The catalogue's copy of label 1 differs from the tasks'; label 5 is on no task.
        SessionTesting::of(s.session).setLabelCatalog(
            {VikunjaLabel{1, QStringLiteral("Errands"), QStringLiteral("000000")}, label(5)});
        s.load(list);
        (void)s.session->smartListCounts();
        // The comparison runs after each step and not once at the end, so a failure points at the
        // step that caused it and two errors cannot cancel out.
        for (const auto& step : steps) {
            step(s);
            if (QTest::currentTestFailed())
                return;
            // Read between the changes, so that each is followed from the one before.
            (void)s.session->visibleTaskSections();
            // The comparison ends with a state built afresh, which is also what the next step
            // starts from. An error in one step therefore cannot leak into the following ones.
            compareWithAFullRebuild(*s.session);
            if (QTest::currentTestFailed())
                return;
        }
    }

    void aFinishedOfflineSaveKeepsNothing()
    {
        ChangeSession s;
        s.withQueuedChange();
        s.load({task(1, QStringLiteral("Renew passport")), task(2, QStringLiteral("Call bank"))});
        // A weak pointer, because holding the save here would itself keep it alive. Queueing the
        // helper's deletion has already started this first save.
        const std::weak_ptr<BackgroundTask> first = s.session->offlineSync().lastSave();
        QVERIFY(runToEnd(s.session->toggleFavorite(1)).finished);
        const BackgroundTaskHandle last = s.session->offlineSync().lastSave();
        // The newer save has to finish before the check; while it runs it may still need the older
        // one.
        QVERIFY(waitUntilFinished(watch(last->wait())));
        // The newer save no longer holds the older one (nor its snapshot of the lists).
        QVERIFY(first.expired());
    }

    void aLostConnectionQueuesTheChangeAndKeepsIt()
    {
        ChangeSession s;
        s.withOfflineStore();
        s.load({task(1, QStringLiteral("Renew passport"))});
        // The request is tried because the outbox is empty; the connection then fails, which is
        // treated unlike a refusal: the edit stays and the change is queued.
        s.backend->script(QStringLiteral("updateTask"), {FakeBehaviour::transport()});

        QVERIFY(runToEnd(s.session->setPriority(1, TaskPriority::high)).finished);
        QCOMPARE(s.shown(1)->priority, 3);
        // High priority is stored as 3. The queued entry names the priority as its one field, so
        // sending it later cannot overwrite other fields changed on the server meanwhile.
        QCOMPARE(s.queued(), QList<OutboxOperation>{OutboxOperation::updateTask(*s.shown(1), TaskFieldSet::priority)});
        QVERIFY(s.session->isOffline());
        QVERIFY(!s.session->errorMessage());
        QVERIFY(s.session->mutatingTaskIDs().isEmpty());
    }

    void aRefusalRollsBackUnlessANewerListWasCommitted()
    {
        ChangeSession s;
        s.withOfflineStore();
        // Written in session order, by rising due date, so that the list can be compared with it
        // directly after the roll-back.
        const QList<VikunjaTask> before = {task(1, QStringLiteral("Renew passport"), 5, day(1)),
                                           task(2, QStringLiteral("Call bank"), 5, day(2))};
        s.load(before);
        s.backend->script(QStringLiteral("updateTask"), {FakeBehaviour::refuse(403)});

        QVERIFY(runToEnd(s.session->reschedule(1, RescheduleTarget::clear)).finished);
        QCOMPARE(s.session->tasks(), before);
        QVERIFY(s.session->errorMessage());
        // There is an offline store here, so the empty queue shows a decision: a refused change
        // would be refused again and is not kept for later.
        QVERIFY(s.queued().isEmpty());
        QVERIFY(s.session->mutatingTaskIDs().isEmpty());

        // A list load committed while the request ran already shows the server's state: it stays.
        SessionTesting::of(s.session).setErrorMessage(std::nullopt);
        const QList<VikunjaTask> fromServer = {task(2, QStringLiteral("Call bank"), 5, day(2)),
                                               task(1, QStringLiteral("Renew passport, soon"), 5, day(5))};
        s.backend->script(QStringLiteral("updateTask"), {FakeBehaviour::refuse(500)});
        // The hook runs inside the backend call, after the local edit and before the answer. That
        // is the moment when a list load could be committed in between.
        s.backend->onCall = [&](const FakeCall&) {
            SessionTesting::of(s.session).setTasks(fromServer);
            // The raised generation is what tells the waiting change that a newer list was
            // committed. With the old number it would put its former copy of task 1 back over the
            // server's list.
            SessionTesting::of(s.session).setListCommitGeneration(SessionTesting::d(*s.session).listCommitGeneration() +
                                                                  1);
        };
        QVERIFY(runToEnd(s.session->toggleFavorite(1)).finished);
        QCOMPARE(s.session->tasks(), fromServer);
        QVERIFY(s.session->errorMessage());

        // A cancelled request rolls back without a message.
        s.backend->onCall = nullptr;
        SessionTesting::of(s.session).setErrorMessage(std::nullopt);
        s.backend->script(QStringLiteral("updateTask"), {FakeBehaviour::cancelled()});
        QVERIFY(runToEnd(s.session->toggleDone(2)).finished);
        QVERIFY(!s.shown(2)->done);
        QVERIFY(!s.session->errorMessage());
    }

    void aReplyIsDroppedWhenTheTaskOrTheBackendChangedMeanwhile()
    {
        ChangeSession s;
        s.load({task(1, QStringLiteral("Renew passport"))});
        // Another write of the task while the request runs: the newer local state stands.
        s.backend->onCall = [&](const FakeCall&) {
            // The local edit is on screen by now, so this second write touches the same task after
            // it. The reply is then older than what is shown and must not replace it.
            SessionTesting::of(s.session).modifyTasks(
                [](QList<VikunjaTask>& list) { list[0].title = QStringLiteral("Renamed"); });
        };
        QVERIFY(runToEnd(s.session->toggleDone(1)).finished);
        QCOMPARE(s.shown(1)->title, QStringLiteral("Renamed"));
        // Done comes from the local edit. Had the reply been applied, the task would have left the
        // open list and published its completion.
        QVERIFY(s.shown(1)->done);
        QVERIFY(s.session->taskResolutions().isEmpty());

        // Signed out (another backend) while it runs: neither the reply nor a refusal touches the lists.
        const auto other = std::make_shared<FakeBackend>();
        s.backend->onCall = [&](const FakeCall&) { SessionTesting::of(s.session).setClient(other); };
        QVERIFY(runToEnd(s.session->toggleFavorite(1)).finished);
        QVERIFY(s.shown(1)->isFavorite);
        QVERIFY(s.session->taskResolutions().isEmpty());
        // The session gets its first backend back, but the hook is still set and swaps the client
        // again during the next call, so the refusal too arrives for a backend no longer in use.
        SessionTesting::of(s.session).setClient(s.backend);
        s.backend->script(QStringLiteral("updateTask"), {FakeBehaviour::refuse(500)});
        QVERIFY(runToEnd(s.session->toggleFavorite(1)).finished);
        // The toggle turned the favourite off, and it stays off: a roll-back would have set it
        // again. The mark on the task is still released, as the last check shows.
        QVERIFY(!s.shown(1)->isFavorite);
        QVERIFY(!s.session->errorMessage());
        QVERIFY(s.session->mutatingTaskIDs().isEmpty());
    }

    void refusalsBeforeAnythingChanges()
    {
        ChangeSession s;
        s.load({task(1, QStringLiteral("Renew passport")), task(2, QStringLiteral("Read-only"), 7)});

        // A read-only project, for the task and, for a move, the target.
        QVERIFY(runToEnd(s.session->toggleDone(2)).finished);
        QCOMPARE(s.session->errorMessage(), std::optional(kReadOnly));
        QVERIFY(!s.session->errorTitle());
        SessionTesting::of(s.session).setErrorMessage(std::nullopt);
        // Project 6 is writable, so the refusal comes from project 7, where the task is now:
        // moving a task away is a change to its present project as well.
        QVERIFY(runToEnd(s.session->moveTask(2, 6)).finished);
        QCOMPARE(s.session->errorMessage(), std::optional(kReadOnly));
        SessionTesting::of(s.session).setErrorMessage(std::nullopt);
        QVERIFY(runToEnd(s.session->moveTask(1, 7)).finished);
        QCOMPARE(s.session->errorMessage(), std::optional(kReadOnly));
        SessionTesting::of(s.session).setErrorMessage(std::nullopt);
        // ... even for a task that is not loaded; a move to the task's own project does nothing at all.
        QVERIFY(runToEnd(s.session->moveTask(42, 7)).finished);
        QCOMPARE(s.session->errorMessage(), std::optional(kReadOnly));
        SessionTesting::of(s.session).setErrorMessage(std::nullopt);
        // Project 7 is read-only and still no message appears, so a move to the same project is
        // recognised before write access is looked at.
        QVERIFY(runToEnd(s.session->moveTask(2, 7)).finished);
        QVERIFY(!s.session->errorMessage());

        // Task 1 is in a writable project, which leaves the running connection as the one reason
        // to refuse, and it has a message of its own.
        SessionTesting::of(s.session).setIsConnectingServer(true);
        QVERIFY(runToEnd(s.session->toggleDone(1)).finished);
        QCOMPARE(s.session->errorMessage(), std::optional(kMoving));
        SessionTesting::of(s.session).setIsConnectingServer(false);

        // Silent: an unknown task, no backend.
        SessionTesting::of(s.session).setErrorMessage(std::nullopt);
        QVERIFY(runToEnd(s.session->toggleDone(42)).finished);
        SessionTesting::of(s.session).setClient(nullptr);
        QVERIFY(runToEnd(s.session->toggleDone(1)).finished);
        QVERIFY(!s.session->errorMessage());
        // None of the refused changes may have reached the backend or left a trace in the list, so
        // this is asserted once for the whole sequence.
        QVERIFY(s.backend->calls().isEmpty());
        QVERIFY(!s.shown(1)->done && !s.shown(2)->done && s.shown(2)->projectID == 7);
    }

    void canModifyTask()
    {
        ChangeSession s;
        const VikunjaTask writable = task(1, QStringLiteral("Renew"));
        // The task was never loaded: the answer depends on the project of the task passed in and
        // on the session's state, not on the list.
        QVERIFY(s.session->canModifyTask(writable));
        QVERIFY(s.session->canModifyConstellationTask(writable));
        QVERIFY(!s.session->canModifyTask(task(2, QStringLiteral("Read-only"), 7)));
        // The first call takes the mark and the second finds it taken and returns false. Whoever
        // got true has to call endTaskMutation, or the task stays locked.
        QVERIFY(SessionTesting::d(*s.session).beginTaskMutation(1));
        QVERIFY(!SessionTesting::d(*s.session).beginTaskMutation(1));
        QVERIFY(!s.session->canModifyTask(writable));
        SessionTesting::d(*s.session).endTaskMutation(1);
        QVERIFY(s.session->canModifyTask(writable));
        SessionTesting::of(s.session).setIsConnectingServer(true);
        QVERIFY(!s.session->canModifyTask(writable));
        SessionTesting::of(s.session).setIsConnectingServer(false);
        SessionTesting::of(s.session).setPhase(SessionPhase::signedOut);
        QVERIFY(!s.session->canModifyTask(writable));
    }

    void aLateOperationOfAnOlderSessionLeavesTheNewMarkAlone_data()
    {
        QTest::addColumn<bool>("reopen");
        QTest::newRow("quick change") << false;
        QTest::newRow("reopening a completed task") << true;
    }

    void aLateOperationOfAnOlderSessionLeavesTheNewMarkAlone()
    {
        QFETCH(bool, reopen);
        ChangeSession s;
        const VikunjaTask open = task(1, QStringLiteral("Renew passport"));
        // Reopening starts from a completed task, so the backend and the completed list get a done
        // copy and the open list stays empty. Both rows end in a held updateTask.
        if (reopen) {
            VikunjaTask done = open;
            done.done = true;
            s.backend->tasks = {done};
            SessionTesting::of(s.session).setCompletedTasks({done});
        } else {
            s.load({open});
        }
        s.backend->script(QStringLiteral("updateTask"), {FakeBehaviour::hold()});
        auto old = watch(reopen ? s.session->reopenCompletedTask(1) : s.session->toggleFavorite(1));
        // Runs the event loop until the request is really held. Clearing the session earlier could
        // end the operation before it has anything in flight.
        QTRY_COMPARE(s.backend->heldCount(), 1);

        // Signed out and in again, and the same task changes in the new session.
        SessionTesting::d(*s.session).clearSessionState();
        // The new session works on the same task id with a backend of its own, so the two
        // operations can be told apart by nothing but the session they belong to.
        auto next = std::make_shared<FakeBackend>();
        next->tasks = {open};
        next->script(QStringLiteral("updateTask"), {FakeBehaviour::hold()});
        SessionTesting::of(s.session).setClient(next);
        SessionTesting::of(s.session).setWritableProjectIDs({5, 6});
        SessionTesting::of(s.session).setTasks({open});
        SessionTesting::of(s.session).setPhase(SessionPhase::signedIn);
        auto change = watch(s.session->toggleFavorite(1));
        QTRY_COMPARE(next->heldCount(), 1);

        s.backend->releaseHeld();
        QVERIFY(waitUntilFinished(old));
        // If the old operation released task 1 by id alone, this set would be empty here, though
        // the new session's change is still open.
        QCOMPARE(s.session->mutatingTaskIDs(), AppSession::IDSet{1});
        // So no second change races the first (whose roll-back would overwrite it).
        QVERIFY(runToEnd(s.session->toggleFavorite(1)).finished);
        // The attempt above was turned away by the mark, so the new backend has still seen a
        // single request.
        QCOMPARE(next->callsOf(QStringLiteral("updateTask")).size(), 1);

        next->releaseHeld();
        QVERIFY(waitUntilFinished(change));
        QVERIFY(s.session->mutatingTaskIDs().isEmpty());
        QVERIFY(s.shown(1)->isFavorite);
    }

    // Saving an edited task

    void labelsAndAssigneesAreSentOnlyWhenTheirSetsDiffer_data()
    {
        // The first column says where the earlier copy of the task is kept, in the open or the
        // completed list; the save has to find it in either to know what changed.
        QTest::addColumn<bool>("priorInCompleted");
        QTest::addColumn<QList<VikunjaLabel>>("labels");
        QTest::addColumn<QList<VikunjaUser>>("assignees");
        QTest::addColumn<QStringList>("operations");
        const VikunjaUser ada = user(1, QStringLiteral("Ada"), QStringLiteral("ada"));
        const VikunjaUser bo = user(2, QString(), QStringLiteral("bo"));
        // The earlier task has labels 1 and 2; the same two in reverse order are no change, so the
        // save needs one request.
        QTest::newRow("same sets, another order")
            << false << QList<VikunjaLabel>{label(2), label(1)} << QList<VikunjaUser>{ada}
            << QStringList{QStringLiteral("updateTask")};
        QTest::newRow("labels differ") << false << QList<VikunjaLabel>{label(1)} << QList<VikunjaUser>{ada}
                                       << QStringList{QStringLiteral("updateTask"),
                                                      QStringLiteral("replaceTaskLabels")};
        QTest::newRow("assignees differ")
            << false << QList<VikunjaLabel>{label(1), label(2)} << QList<VikunjaUser>{ada, bo}
            << QStringList{QStringLiteral("updateTask"), QStringLiteral("replaceTaskAssignees")};
        // The labels match the completed copy, so they are not sent, but its assignee Ada is
        // missing from the edit. Were the completed copy not found, the result would be reversed:
        // labels sent, assignees not.
        QTest::newRow("compared with the completed copy")
            << true << QList<VikunjaLabel>{label(2), label(1)} << QList<VikunjaUser>{}
            << QStringList{QStringLiteral("updateTask"), QStringLiteral("replaceTaskAssignees")};
    }
    void labelsAndAssigneesAreSentOnlyWhenTheirSetsDiffer()
    {
        QFETCH(bool, priorInCompleted);
        QFETCH(QList<VikunjaLabel>, labels);
        QFETCH(QList<VikunjaUser>, assignees);
        QFETCH(QStringList, operations);
        ChangeSession s;
        VikunjaTask prior = task(1, QStringLiteral("Renew passport"));
        prior.labels = {label(1), label(2)};
        prior.assignees = {user(1, QStringLiteral("Ada"), QStringLiteral("ada"))};
        if (priorInCompleted) {
            prior.done = true;
            s.backend->tasks = {prior};
            SessionTesting::of(s.session).setCompletedTasks({prior});
        } else {
            s.load({prior});
        }
        // Setting done to false turns the row with a completed task into a reopening, so in both
        // cases the saved task is expected in the open list.
        VikunjaTask edited = prior;
        edited.done = false;
        edited.title = QStringLiteral("Renew passport and ID");

        // The argument of all() says whether the description is among the edited fields; with
        // true, the request must carry descriptionChanged, as checked below.
        const auto saved =
            runToEnd(s.session->persistTask(edited, TaskFieldSet::all(true), TaskRelationshipEdits{labels, assignees}));
        QCOMPARE(saved.get(), true);
        QCOMPARE(s.backend->operations(), operations);
        QVERIFY(s.backend->calls().first().descriptionChanged);
        const std::optional<VikunjaTask> shown = s.shown(1);
        QVERIFY(shown);
        QCOMPARE(shown->title, edited.title);
        // The editor's order stands.
        QCOMPARE(shown->labels, labels);
        QCOMPARE(shown->assignees, assignees);
        QVERIFY(!s.session->isSavingTask());
        QVERIFY(s.session->mutatingTaskIDs().isEmpty());
    }

    void aSaveWithoutAPriorCopyComparesWithEmptySets()
    {
        ChangeSession s;
        // The backend knows the task but the session has not loaded it, so there is no earlier
        // copy. Label 3 differs from the empty set and is sent; the empty assignees do not and are
        // left out.
        s.backend->tasks = {task(1, QStringLiteral("Made by quick add"))};
        const auto saved =
            runToEnd(s.session->persistTask(task(1, QStringLiteral("Made by quick add")), TaskFieldSet::all(false),
                                            TaskRelationshipEdits{{label(3)}, {}}));
        QCOMPARE(saved.get(), true);
        QCOMPARE(s.backend->operations(),
                 (QStringList{QStringLiteral("updateTask"), QStringLiteral("replaceTaskLabels")}));
    }

    void aRefusedLabelChangeReReadsTheTaskAndReportsTheError()
    {
        ChangeSession s;
        s.load({task(1, QStringLiteral("Renew passport"))});
        // The first request succeeds and the second is refused, which leaves the task half saved
        // on the server. The session cannot know the result from its own edits, so it reads the
        // task again.
        s.backend->script(QStringLiteral("replaceTaskLabels"), {FakeBehaviour::refuse(403)});
        VikunjaTask edited = task(1, QStringLiteral("Renew passport and ID"));

        const auto saved =
            runToEnd(s.session->persistTask(edited, TaskFieldSet::all(false), TaskRelationshipEdits{{label(3)}, {}}));
        QCOMPARE(saved.get(), false);
        QCOMPARE(s.backend->operations(),
                 (QStringList{QStringLiteral("updateTask"), QStringLiteral("replaceTaskLabels"),
                              QStringLiteral("readTask")}));
        // What the server stored: the new title, without the label.
        QCOMPARE(s.shown(1)->title, edited.title);
        QVERIFY(s.shown(1)->labels.isEmpty());
        QVERIFY(s.session->errorMessage());
        QVERIFY(!s.session->isSavingTask());
        QVERIFY(s.queued().isEmpty());

        // Signed out while the task is re-read: the old account's failure is not shown in what follows.
        SessionTesting::of(s.session).setErrorMessage(std::nullopt);
        // The same refusal once more, but now the client disappears during the re-read. The save
        // still returns false, while its message is kept back because it belongs to the earlier
        // account.
        s.backend->script(QStringLiteral("replaceTaskLabels"), {FakeBehaviour::refuse(403)});
        s.backend->onCall = [&](const FakeCall& call) {
            if (call.operation == QStringLiteral("readTask"))
                SessionTesting::of(s.session).setClient(nullptr);
        };
        QCOMPARE(
            runToEnd(s.session->persistTask(edited, TaskFieldSet::all(false), TaskRelationshipEdits{{label(4)}, {}}))
                .get(),
            false);
        QVERIFY(!s.session->errorMessage());
        QVERIFY(s.shown(1)->labels.isEmpty());
    }

    void aLostConnectionQueuesTheWholeSave()
    {
        ChangeSession s;
        s.withOfflineStore();
        VikunjaTask prior = task(1, QStringLiteral("Renew passport"));
        prior.labels = {label(1)};
        s.load({prior});
        // The field update goes through and the connection fails at the labels, so the save is
        // interrupted between its two requests.
        s.backend->script(QStringLiteral("replaceTaskLabels"), {FakeBehaviour::transport()});
        VikunjaTask edited = prior;
        edited.title = QStringLiteral("Renew passport and ID");

        const auto saved = runToEnd(
            s.session->persistTask(edited, TaskFieldSet::all(true), TaskRelationshipEdits{{label(1), label(3)}, {}}));
        // Queued counts as saved, so the editor may close. The entries hold the field update again
        // as well as the labels, in the order in which they have to be sent; unchanged assignees
        // add no entry.
        QCOMPARE(saved.get(), true);
        QCOMPARE(s.queued(), (QList<OutboxOperation>{OutboxOperation::updateTask(edited, TaskFieldSet::all(true)),
                                                     OutboxOperation::setLabels(1, {label(1), label(3)})}));
        QCOMPARE(s.shown(1)->labels, (QList<VikunjaLabel>{label(1), label(3)}));
        QCOMPARE(s.shown(1)->title, edited.title);
        QVERIFY(s.session->isOffline());
        QVERIFY(!s.session->errorMessage());
    }

    void assigneesCannotChangeWhileChangesQueue()
    {
        ChangeSession s;
        s.withQueuedChange();
        VikunjaTask prior = task(1, QStringLiteral("Renew passport"));
        prior.assignees = {user(1, QStringLiteral("Ada"), QStringLiteral("ada"))};
        s.load({prior});
        VikunjaTask edited = prior;
        edited.priority = 4;
        edited.assignees = {user(2, QStringLiteral("Bo"), QStringLiteral("bo"))};

        const auto saved = runToEnd(
            s.session->persistTask(edited, TaskFieldSet::all(false), TaskRelationshipEdits{{}, edited.assignees}));
        QCOMPARE(saved.get(), true);
        QVERIFY(s.backend->calls().isEmpty());
        QCOMPARE(s.shown(1)->priority, 4);
        // The priority from the same save is kept, while the assignees go back to the earlier
        // ones, because the outbox cannot carry them. The screen would otherwise show a change
        // that is never sent.
        QCOMPARE(s.shown(1)->assignees, prior.assignees);
        QCOMPARE(s.queued().last(), OutboxOperation::updateTask(edited, TaskFieldSet::all(false)));
        // The save succeeded in part, so it returns true and still tells the user what was left
        // out. This message has a title, unlike the read-only refusal.
        QCOMPARE(s.session->errorTitle(), std::optional(QStringLiteral("Assignees Not Changed")));
        QCOMPARE(s.session->errorMessage(),
                 std::optional(QStringLiteral("Everything else was saved and will sync, but assignees can only be "
                                              "changed while Kovra can reach the server.")));
    }

    void oneSaveAtATime()
    {
        ChangeSession s;
        s.load({task(1, QStringLiteral("Renew passport")), task(2, QStringLiteral("Call bank"))});
        s.backend->script(QStringLiteral("updateTask"), {FakeBehaviour::hold()});
        // Without relationship edits the save is a single updateTask; labels and assignees are not
        // compared at all.
        auto first =
            watch(s.session->persistTask(task(1, QStringLiteral("A")), TaskFieldSet::all(false), std::nullopt));
        QVERIFY(s.session->isSavingTask());
        // The refused save is for another task, so the limit is one save for the whole session.
        // The quick change below is refused for a different reason, the mark on task 1.
        QCOMPARE(runToEnd(s.session->persistTask(task(2, QStringLiteral("B")), TaskFieldSet::all(false), std::nullopt))
                     .get(),
                 false);
        // A quick change of the task being saved is refused too.
        QVERIFY(runToEnd(s.session->toggleDone(1)).finished);
        QCOMPARE(s.backend->calls().size(), 1);
        s.backend->releaseHeld();
        QVERIFY(waitUntilFinished(first));
        QCOMPARE(first->get(), true);
        QCOMPARE(s.shown(1)->title, QStringLiteral("A"));
        QVERIFY(!s.session->isSavingTask());

        // The target project must be writable; a message left from before is cleared by a save that starts.
        QCOMPARE(
            runToEnd(s.session->persistTask(task(1, QStringLiteral("A"), 7), TaskFieldSet::all(false), std::nullopt))
                .get(),
            false);
        QCOMPARE(s.session->errorMessage(), std::optional(kReadOnly));
        // The read-only message from the refused save is still set at this point, so its absence
        // below shows that the new save cleared it.
        QCOMPARE(runToEnd(s.session->persistTask(task(1, QStringLiteral("A2")), TaskFieldSet::all(false), std::nullopt))
                     .get(),
                 true);
        QVERIFY(!s.session->errorMessage());
    }

    void onlyTheNewestAssigneeSearchIsKept()
    {
        ChangeSession s;
        // The sort key is Ada, bo, Zoe, which reverses this list. "bo" falls between the
        // capitalised names, so letter case must not decide the order, and Ada's user name "zz"
        // must not count because she has a name.
        s.backend->assignableUsers = {user(1, QStringLiteral("Zoe"), QStringLiteral("zoe")),
                                      user(2, QString(), QStringLiteral("bo")),
                                      user(3, QStringLiteral("Ada"), QStringLiteral("zz"))};
        s.backend->script(QStringLiteral("listAssignableUsers"), {FakeBehaviour::hold()});
        auto older = watch(s.session->loadAssignableUsers(5, QStringLiteral("a")));
        QVERIFY(s.session->isLoadingAssignableUsers());
        // Set after the first search has been sent, so it fires for the second one and releases
        // the older reply while the newer search is still running. The older search returns an
        // empty list and must not store its users.
        s.backend->onCall = [&](const FakeCall&) { s.backend->releaseHeld(); };
        const auto newer = runToEnd(s.session->loadAssignableUsers(6, QString()));
        QVERIFY(waitUntilFinished(older));

        QCOMPARE(older->get(), QList<VikunjaUser>{});
        // By display name: the name, else the user name.
        const QList<VikunjaUser> sorted = {s.backend->assignableUsers[2], s.backend->assignableUsers[1],
                                           s.backend->assignableUsers[0]};
        QCOMPARE(newer.get(), sorted);
        QCOMPARE(s.session->assignableUsers(), sorted);
        QCOMPARE(s.session->assignableUsersProjectID(), std::optional<qint64>(6));
        QVERIFY(!s.session->isLoadingAssignableUsers());

        // A failure yields an empty list and is reported.
        s.backend->onCall = nullptr;
        // The users of the successful search are still stored here, so the empty list afterwards
        // shows that a failure clears them.
        s.backend->script(QStringLiteral("listAssignableUsers"), {FakeBehaviour::refuse(500)});
        QCOMPARE(runToEnd(s.session->loadAssignableUsers(6, QString())).get(), QList<VikunjaUser>{});
        QVERIFY(s.session->assignableUsers().isEmpty());
        QVERIFY(!s.session->isLoadingAssignableUsers());
        QVERIFY(s.session->errorMessage());
    }

    // Deletion

    void aDeletionAskedFromASheetIsConfirmedOnceTheSheetIsGone()
    {
        ChangeSession s;
        s.load({task(1, QStringLiteral("Renew passport")), task(2, QStringLiteral("Read-only"), 7)});
        s.session->requestTaskDeletion(qint64(2));
        QVERIFY(!s.session->pendingTaskDeletion());
        QCOMPARE(s.session->errorMessage(), std::optional(kReadOnly));
        // An unknown id opens no dialog; there would be no task to name in it.
        s.session->requestTaskDeletion(qint64(42));
        QVERIFY(!s.session->pendingTaskDeletion());

        SessionTesting::of(s.session).setPresentation(AppPresentation::editTask(*s.shown(1)));
        // Closes the sheet at once and remembers the id. The dialog waits for
        // presentationDidDismiss, since it must not open while a sheet is still on screen.
        s.session->requestTaskDeletionAfterDismissingPresentation(1);
        QVERIFY(!s.session->presentation());
        QVERIFY(!s.session->pendingTaskDeletion());
        // Another sheet came up before the dismissal was reported: the request waits for that one too.
        SessionTesting::of(s.session).setPresentation(AppPresentation::plain(AppPresentation::Kind::settings));
        s.session->presentationDidDismiss();
        QVERIFY(!s.session->pendingTaskDeletion());
        SessionTesting::of(s.session).setPresentation(std::nullopt);
        // Renamed while the request waits. The dialog has to show the new title, so the session
        // must look the task up again by id and not keep the copy from the time of asking.
        SessionTesting::of(s.session).modifyTasks([](QList<VikunjaTask>& list) {
            for (VikunjaTask& t : list) {
                if (t.id == 1)
                    t.title = QStringLiteral("Renamed");
            }
        });
        s.session->presentationDidDismiss();
        QVERIFY(s.session->pendingTaskDeletion());
        QCOMPARE(s.session->pendingTaskDeletion()->task.title, QStringLiteral("Renamed"));
        QVERIFY(!SessionTesting::d(*s.session).queuedTaskDeletion());

        // Cancelled by the dialog.
        s.session->setIsPresentingTaskDeletion(false);
        QVERIFY(!s.session->isPresentingTaskDeletion());
    }

    void deletingTheSelectedTaskSelectsItsNeighbour_data()
    {
        // The selection after the deletion is optional, because deleting the only task leaves
        // nothing to select.
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<qint64>("selected");
        QTest::addColumn<qint64>("deleted");
        QTest::addColumn<std::optional<qint64>>("selectedAfter");
        QTest::newRow("middle: the next")
            << QList<qint64>{1, 2, 3} << qint64(2) << qint64(2) << std::optional<qint64>(3);
        QTest::newRow("last: the one before")
            << QList<qint64>{1, 2, 3} << qint64(3) << qint64(3) << std::optional<qint64>(2);
        QTest::newRow("only: none") << QList<qint64>{1} << qint64(1) << qint64(1) << std::optional<qint64>();
        QTest::newRow("another selected: left alone")
            << QList<qint64>{1, 2, 3} << qint64(1) << qint64(2) << std::optional<qint64>(1);
    }
    void deletingTheSelectedTaskSelectsItsNeighbour()
    {
        QFETCH(QList<qint64>, ids);
        QFETCH(qint64, selected);
        QFETCH(qint64, deleted);
        QFETCH(std::optional<qint64>, selectedAfter);
        ChangeSession s;
        QList<VikunjaTask> list;
        // Due dates rise with the ids, so the list stays in the order written and the neighbours
        // named in the rows are the real ones.
        for (const qint64 id : ids)
            list.append(task(id, QStringLiteral("Task %1").arg(id), 5, day(int(id))));
        s.load(list);
        SessionTesting::of(s.session).setSelectedTaskID(selected);
        // The open dialog is set up by hand; deleteTask has to close it before the backend
        // answers.
        SessionTesting::of(s.session).setPendingTaskDeletion(PendingTaskDeletion{*s.shown(deleted)});
        s.backend->script(QStringLiteral("deleteTask"), {FakeBehaviour::hold()});

        auto running = watch(s.session->deleteTask(*s.shown(deleted)));
        QVERIFY(!s.session->pendingTaskDeletion());
        QVERIFY(!s.shown(deleted));
        QCOMPARE(s.session->selectedTaskID(), selectedAfter);
        // The task is gone from the list but still marked until the reply comes, so nothing else
        // can start on it.
        QVERIFY(s.session->mutatingTaskIDs().contains(deleted));
        s.backend->releaseHeld();
        QVERIFY(waitUntilFinished(running));
        // Checked again after the reply: the confirmation must not move the selection a second
        // time.
        QCOMPARE(s.session->selectedTaskID(), selectedAfter);
        QCOMPARE(s.resolutions(), QList<TaskResolution::Kind>{TaskResolution::Deleted{deleted}});
        QVERIFY(s.session->mutatingTaskIDs().isEmpty());
    }

    void aMissingTaskCountsAsDeletedAndACompletedOneLeavesOnConfirmation()
    {
        ChangeSession s;
        VikunjaTask done = task(3, QStringLiteral("Filed taxes"));
        done.done = true;
        SessionTesting::of(s.session).setCompletedTasks({done});
        s.load({task(1, QStringLiteral("Renew passport"))});
        // The scripted answers are used up in order, the held one by the completed task and the
        // 404 by the open one.
        s.backend->script(QStringLiteral("deleteTask"), {FakeBehaviour::hold(), FakeBehaviour::refuse(404)});

        auto running = watch(s.session->deleteTask(done));
        // Only the server's confirmation removes a completed task.
        QCOMPARE(s.session->completedTasks().size(), 1);
        s.backend->releaseHeld();
        QVERIFY(waitUntilFinished(running));
        QVERIFY(s.session->completedTasks().isEmpty());

        // The server not knowing the task is the state the user asked for, so there is no
        // roll-back and no message, and the deletion is published like the first.
        QVERIFY(runToEnd(s.session->deleteTask(*s.shown(1))).finished);
        QVERIFY(s.session->tasks().isEmpty());
        QVERIFY(!s.session->errorMessage());
        QCOMPARE(s.resolutions(),
                 (QList<TaskResolution::Kind>{TaskResolution::Deleted{3}, TaskResolution::Deleted{1}}));
    }

    void aRefusedDeletionPutsTheTaskAndTheSelectionBack()
    {
        ChangeSession s;
        const QList<VikunjaTask> before = {task(1, QStringLiteral("A"), 5, day(1)),
                                           task(2, QStringLiteral("B"), 5, day(2)),
                                           task(3, QStringLiteral("C"), 5, day(3))};
        s.load(before);
        SessionTesting::of(s.session).setSelectedTaskID(2);
        s.backend->script(QStringLiteral("deleteTask"), {FakeBehaviour::refuse(500)});
        QVERIFY(runToEnd(s.session->deleteTask(before[1])).finished);
        QCOMPARE(s.session->tasks(), before);
        // The deletion had moved the selection to a neighbour, so finding task 2 selected again
        // shows that the roll-back restored the selection together with the task.
        QCOMPARE(s.session->selectedTaskID(), std::optional<qint64>(2));
        QVERIFY(s.session->errorMessage());
        QVERIFY(s.session->taskResolutions().isEmpty());

        // The user selected another task meanwhile: the task comes back, the user's selection stays.
        s.backend->script(QStringLiteral("deleteTask"), {FakeBehaviour::refuse(500)});
        // Runs after the neighbour was selected, so the selection no longer is the one the
        // deletion made. The roll-back must recognise that and leave it.
        s.backend->onCall = [&](const FakeCall&) { SessionTesting::of(s.session).setSelectedTaskID(1); };
        QVERIFY(runToEnd(s.session->deleteTask(before[1])).finished);
        QCOMPARE(s.session->tasks(), before);
        QCOMPARE(s.session->selectedTaskID(), std::optional<qint64>(1));

        // A list committed meanwhile is not added to.
        s.backend->script(QStringLiteral("deleteTask"), {FakeBehaviour::refuse(500)});
        // The new list lacks task 3 and the generation has moved on. Putting task 3 back would add
        // to a newer list something the server did not report.
        s.backend->onCall = [&](const FakeCall&) {
            SessionTesting::of(s.session).setTasks({before[0]});
            SessionTesting::of(s.session).setListCommitGeneration(SessionTesting::d(*s.session).listCommitGeneration() +
                                                                  1);
        };
        QVERIFY(runToEnd(s.session->deleteTask(before[2])).finished);
        QCOMPARE(s.session->tasks(), QList<VikunjaTask>{before[0]});
        QVERIFY(s.session->mutatingTaskIDs().isEmpty());
    }

    void deletionsOfflineAndOfRefusedCreations()
    {
        ChangeSession s;
        s.withQueuedChange();
        VikunjaTask refused = task(-3, QStringLiteral("Created offline"));
        s.load({task(1, QStringLiteral("Renew passport")), refused});
        // Marks the task as an offline creation that was refused. The server has never heard of id
        // -3, so deleting it is purely local and also has to remove it from this set.
        SessionTesting::of(s.session).setFailedOfflineCreateIDs({-3});
        SessionTesting::of(s.session).modifyCommentsByTaskID(
            [](AppSession::CommentsByTaskID& byTask) { byTask.insert(1, {}); });

        // Never sent, so nothing to send now, also with changes queued.
        QVERIFY(runToEnd(s.session->deleteTask(refused)).finished);
        QVERIFY(!s.shown(-3));
        QVERIFY(SessionTesting::d(*s.session).failedOfflineCreateIDs().isEmpty());
        // Still only the helper's entry, although a non-empty outbox would otherwise take a
        // deletion in.
        QCOMPARE(s.queued().size(), 1);

        // Queued behind the outbox and gone at once.
        QVERIFY(runToEnd(s.session->deleteTask(*s.shown(1))).finished);
        QVERIFY(s.backend->calls().isEmpty());
        QVERIFY(s.session->tasks().isEmpty());
        // Comments kept for the task go with it, which is why an entry for task 1 was put in at
        // the start.
        QVERIFY(!s.session->commentsByTaskID().contains(1));
        QCOMPARE(s.queued().last(), OutboxOperation::deleteTask(1));
        QVERIFY(s.resolutions().contains(TaskResolution::Kind(TaskResolution::Deleted{1})));

        // A lost connection queues the deletion too.
        ChangeSession t;
        t.withOfflineStore();
        t.load({task(1, QStringLiteral("Renew passport"))});
        t.backend->script(QStringLiteral("deleteTask"), {FakeBehaviour::transport()});
        QVERIFY(runToEnd(t.session->deleteTask(*t.shown(1))).finished);
        QVERIFY(t.session->tasks().isEmpty());
        QCOMPARE(t.queued(), QList<OutboxOperation>{OutboxOperation::deleteTask(1)});
        QVERIFY(t.session->isOffline());
        QVERIFY(!t.session->errorMessage());
    }

    void confirmingWhileAChangeIsInFlightOnlyClosesTheDialog()
    {
        ChangeSession s;
        s.load({task(1, QStringLiteral("Renew passport"))});
        SessionTesting::of(s.session).setPendingTaskDeletion(PendingTaskDeletion{*s.shown(1)});
        // The mark is set by hand in place of a running change. As the refused deletion did not
        // take it, it must not release it either, which the last check confirms.
        SessionTesting::of(s.session).setMutatingTaskIDs({1});
        QVERIFY(runToEnd(s.session->deleteTask(*s.shown(1))).finished);
        QVERIFY(!s.session->pendingTaskDeletion());
        QVERIFY(s.shown(1));
        QVERIFY(s.backend->calls().isEmpty());
        QCOMPARE(s.session->mutatingTaskIDs(), AppSession::IDSet{1});
    }

    // Task detail

    void onlyTheNewestDetailReadMerges()
    {
        ChangeSession s;
        s.load({task(1, QStringLiteral("A"), 5, day(1)), task(2, QStringLiteral("B"), 5, day(2))});
        // Ids of zero and below are not asked for. The request number stays at zero, so such a
        // call does not make a running read outdated.
        QVERIFY(runToEnd(s.session->loadTaskDetail(0)).finished);
        QVERIFY(runToEnd(s.session->loadTaskDetail(-1)).finished);
        QVERIFY(s.backend->calls().isEmpty());
        QCOMPARE(SessionTesting::d(*s.session).detailRequestSeq(), qint64(0));

        s.backend->script(QStringLiteral("readTask"), {FakeBehaviour::hold(), FakeBehaviour::hold()});
        auto a = watch(s.session->loadTaskDetail(1));
        auto b = watch(s.session->loadTaskDetail(2));
        QCOMPARE(SessionTesting::d(*s.session).detailRequestSeq(), qint64(2));
        // Changed after both reads were sent and before they are answered: a held read answers
        // with what the backend has when it is released.
        s.backend->tasks[0].title = QStringLiteral("A from the server");
        // A later due date moves B to its new place.
        s.backend->tasks[1].dueDate = day(-1);
        s.backend->releaseHeld();
        QVERIFY(waitUntilFinished(a) && waitUntilFinished(b));
        // Due on day(-1), task 2 now sorts before task 1 on day(1). Task 1 keeps its old title
        // because the second read made the first one outdated, so that reply was dropped.
        QCOMPARE(s.shownIDs(), (QList<qint64>{2, 1}));
        QCOMPARE(s.shown(1)->title, QStringLiteral("A"));

        // A local change while the read runs wins over the older server state.
        s.backend->onCall = [&](const FakeCall&) {
            // Position 1 is task 1 in the new order. The reply to this read would bring "A from
            // the server", and the local title has to win.
            SessionTesting::of(s.session).modifyTasks(
                [](QList<VikunjaTask>& list) { list[1].title = QStringLiteral("Edited here"); });
        };
        QVERIFY(runToEnd(s.session->loadTaskDetail(1)).finished);
        QCOMPARE(s.shown(1)->title, QStringLiteral("Edited here"));
    }

    void aDeletedTasksDetailReadReportsNothing_data()
    {
        QTest::addColumn<bool>("stillOpen");
        QTest::newRow("gone from the list") << false;
        QTest::newRow("still listed") << true;
    }

    // A read of the shown task that the server no longer has: once the task has left the list (deleted here or
    // elsewhere) there is nothing to report; while it is still listed, the failure is told.
    void aDeletedTasksDetailReadReportsNothing()
    {
        QFETCH(bool, stillOpen);
        ChangeSession s;
        s.load({task(1, QStringLiteral("A")), task(2, QStringLiteral("B"))});
        // Selected in both rows, since a failed read of a task that is not selected is not
        // reported anyway. What differs is then just whether the task is still listed.
        SessionTesting::of(s.session).setSelectedTaskID(1);
        if (!stillOpen)
            SessionTesting::of(s.session).modifyTasks([](QList<VikunjaTask>& list) { list.removeFirst(); });
        s.backend->script(
            QStringLiteral("readTask"),
            {FakeBehaviour::failWith(APIError::http(404, 4002, QStringLiteral("The task does not exist.")))});
        QVERIFY(runToEnd(s.session->loadTaskDetail(1)).finished);
        QCOMPARE(s.session->errorMessage().has_value(), stillOpen);
    }

    void aDetailReadNeverLandsOverAChangeInFlight_data()
    {
        QTest::addColumn<bool>("readFirst");
        QTest::newRow("change, then read") << false;
        QTest::newRow("read, then change") << true;
    }

    void aDetailReadNeverLandsOverAChangeInFlight()
    {
        QFETCH(bool, readFirst);
        ChangeSession s;
        s.load({task(1, QStringLiteral("A"))});
        SessionTesting::of(s.session).setSelectedTaskID(1);
        // The server answers reads while the write is still on its way, with the state before it.
        s.backend->script(QStringLiteral("updateTask"), {FakeBehaviour::hold()});
        // Declared outside the two branches because the read starts either before or after the
        // change, and both orders have to end in the same state.
        std::shared_ptr<TaskOutcome<void>> detail;
        if (readFirst)
            detail = watch(s.session->loadTaskDetail(1));
        auto change = watch(s.session->toggleFavorite(1));
        if (!readFirst)
            detail = watch(s.session->loadTaskDetail(1));
        // One held call is the write alone; the reads are answered freely.
        QTRY_COMPARE(s.backend->heldCount(), 1);
        // Gives the answered read time to do harm. If its older state were applied, the favourite
        // would be gone from the screen by the next line.
        QTest::qWait(20);
        QVERIFY(s.shown(1)->isFavorite);
        // The read does not end with the answer it got but waits for the write, so that it can ask
        // again afterwards.
        QVERIFY(!detail->finished);

        // The write's reply lands, and the detail is read again after it.
        s.backend->releaseHeld();
        QVERIFY(waitUntilFinished(change) && waitUntilFinished(detail));
        QVERIFY(s.shown(1)->isFavorite);
        const QStringList operations = s.backend->operations();
        // The last call has to be a read sent after the write, as an answer from before it says
        // nothing about the saved state.
        QCOMPARE(operations.last(), QStringLiteral("readTask"));
        QVERIFY(operations.lastIndexOf(QStringLiteral("readTask")) > operations.indexOf(QStringLiteral("updateTask")));
    }

    void aDoneDetailReplyRemovesTheTaskWithoutAResolution()
    {
        ChangeSession s;
        s.load({task(1, QStringLiteral("A")), task(2, QStringLiteral("B"))});
        s.backend->tasks[0].done = true;
        SessionTesting::of(s.session).setSelectedTaskID(1);
        SessionTesting::of(s.session).setAttachmentsByTaskID({{1, {}}});
        QVERIFY(runToEnd(s.session->loadTaskDetail(1)).finished);
        QVERIFY(!s.shown(1));
        QVERIFY(!s.session->attachmentsByTaskID().contains(1));
        // Task 1 is known neither as open nor as completed after the reply, so it cannot stay
        // selected. Nothing is published because the completion was not made in this session.
        QVERIFY(!s.session->selectedTaskID());
        QVERIFY(s.session->taskResolutions().isEmpty());

        // Known as completed: the selection stays; an open reply for a task not in the list adds nothing.
        VikunjaTask done = task(3, QStringLiteral("C"));
        done.done = true;
        s.backend->tasks.append(done);
        s.backend->tasks.append(task(4, QStringLiteral("D")));
        // With task 3 in the completed list the same kind of reply leaves the selection alone, as
        // there is still a task to show.
        SessionTesting::of(s.session).setCompletedTasks({done});
        SessionTesting::of(s.session).setSelectedTaskID(3);
        QVERIFY(runToEnd(s.session->loadTaskDetail(3)).finished);
        QCOMPARE(s.session->selectedTaskID(), std::optional<qint64>(3));
        QVERIFY(runToEnd(s.session->loadTaskDetail(4)).finished);
        QCOMPARE(s.shownIDs(), QList<qint64>{2});
    }

    void aFailedDetailReadIsShownOnlyForTheSelectedTask()
    {
        ChangeSession s;
        s.load({task(1, QStringLiteral("A")), task(2, QStringLiteral("B"))});
        s.backend->script(QStringLiteral("readTask"), {FakeBehaviour::refuse(500), FakeBehaviour::refuse(500)});
        // Task 2 is selected, so the failed read of task 1 is silent and the same failure for task
        // 2 is shown. Neither may take a task out of the list.
        SessionTesting::of(s.session).setSelectedTaskID(2);
        QVERIFY(runToEnd(s.session->loadTaskDetail(1)).finished);
        QVERIFY(!s.session->errorMessage());
        QVERIFY(runToEnd(s.session->loadTaskDetail(2)).finished);
        QVERIFY(s.session->errorMessage());
        QCOMPARE(s.session->tasks().size(), 2);

        // A read outlived by a sign-out shows nothing.
        SessionTesting::of(s.session).setErrorMessage(std::nullopt);
        s.backend->script(QStringLiteral("readTask"), {FakeBehaviour::refuse(500)});
        // The client is removed while the read of the selected task is running, so the failure
        // would be shown if the session did not notice that the backend has changed.
        s.backend->onCall = [&](const FakeCall&) { SessionTesting::of(s.session).setClient(nullptr); };
        QVERIFY(runToEnd(s.session->loadTaskDetail(2)).finished);
        QVERIFY(!s.session->errorMessage());
    }

    // A local workspace

    void aLocalWorkspaceStoresChangesAndNeverQueues()
    {
        // The store goes with the session, before its folder.
        QTemporaryDir dir;
        ChangeSession s;
        const auto [store, project, created] =
            LocalStoreTesting::openStoreWithOneTask(dir.filePath(QStringLiteral("Kovra")));
        SessionTesting::of(s.session).setMode(WorkspaceMode::local);
        SessionTesting::of(s.session).setClient(store);
        SessionTesting::of(s.session).setWritableProjectIDs({project.id});
        SessionTesting::of(s.session).setTasks({created});

        // Read back from the store itself, which shows that the change was written and not just
        // displayed.
        QVERIFY(runToEnd(s.session->toggleFavorite(created.id)).finished);
        QVERIFY(runToEnd(store->readTask(created.id)).get().isFavorite);
        QVERIFY(s.shown(created.id)->isFavorite);

        // The store's refusal (no such project) rolls back and is reported; nothing is queued.
        SessionTesting::of(s.session).setWritableProjectIDs({project.id, 999});
        // Project 999 was declared writable just above, so the session's own check passes and the
        // refusal has to come from the store.
        QVERIFY(runToEnd(s.session->moveTask(created.id, 999)).finished);
        QCOMPARE(s.shown(created.id)->projectID, project.id);
        QVERIFY(s.session->errorMessage());
        // A local workspace has no outbox at all, so a failed change has nowhere to wait and must
        // be rolled back.
        QVERIFY(!s.session->offlineSync().outbox());

        // Gone from the store already: a 404, which counts as deleted.
        SessionTesting::of(s.session).setErrorMessage(std::nullopt);
        // Deleted behind the session's back: the list still shows the task, and the session's own
        // deletion then finds nothing in the store.
        QVERIFY(runToEnd(store->deleteTask(created.id)).finished);
        QVERIFY(runToEnd(s.session->deleteTask(*s.shown(created.id))).finished);
        QVERIFY(s.session->tasks().isEmpty());
        QVERIFY(!s.session->errorMessage());
    }
};

// Runs the tests with a core application, which supplies the event loop for coroutines and timed
// waits without needing a display. The .moc include that follows is required because the Q_OBJECT
// class is defined in a source file.
QTEST_GUILESS_MAIN(TestSessionTaskChanges)
#include "tst_sessiontaskchanges.moc"
