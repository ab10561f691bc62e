// Loading and refresh, and what the session makes of each kind of failure: replies for a state that is gone are
// dropped, one refresh runs at a time, a failed load's message is withdrawn by the next, and every road of the
// failure handling (cancellation, offline, expired login, missing permission, refusal).
#include "FakeBackend.h"
#include "SessionFakes.h"
#include "SessionTesting.h"
#include "TaskOutcome.h"
#include "VikunjaTestServer.h"

#include "Backend/APIError.h"
#include "Backend/RankedTaskListing.h"
#include "Backend/TransportError.h"
#include "Offline/OfflineStore.h"
#include "Server/APIClient.h"
#include "Session/AppSession.h"

#include <QTemporaryDir>
#include <QTest>

#include <QCoroTimer>

namespace {

// Builds tasks that all sit in project 5, the id the refresh tests give their project. Left out,
// the due date stays empty, and an undated task sorts behind every dated one, which several
// expected orders below depend on.
VikunjaTask task(qint64 id, const QString& title, std::optional<Instant> due = std::nullopt)
{
    VikunjaTask t;
    t.id = id;
    t.title = title;
    t.projectID = 5;
    t.dueDate = due;
    return t;
}

VikunjaLabel label(qint64 id, const QString& title)
{
    VikunjaLabel l;
    l.id = id;
    l.title = title;
    return l;
}

Project project(qint64 id, const QString& title)
{
    Project p;
    p.id = id;
    p.title = title;
    p.maxPermission = 2;
    return p;
}

// Keeps the order of the list, so comparing the result with an expected list checks the sorting as
// well as which tasks are present.
QList<qint64> idsOf(const QList<VikunjaTask>& tasks)
{
    QList<qint64> ids;
    for (const VikunjaTask& t : tasks)
        ids.append(t.id);
    return ids;
}

// Wrapped in an exception_ptr, the same error can be scripted as a backend reply or handed
// straight to the session's failure handler. The default text serves the tests that do not look at
// the message.
std::exception_ptr refusal(qint64 status, const QString& text = QStringLiteral("Refused."))
{
    return std::make_exception_ptr(APIError::http(status, std::nullopt, text));
}

// The transport error that counts as being offline in a server workspace. In a local workspace the
// same error is shown as an ordinary message.
std::exception_ptr unreachable()
{
    return std::make_exception_ptr(TransportError(TransportError::Condition::cannotConnectToHost));
}

// Spins the event loop until `done` holds (or the time is up).
template <class Predicate> bool eventually(Predicate done)
{
    // Returns as soon as the condition holds, and false once 10 seconds have passed. Callers wrap
    // it in QVERIFY, so a reply that does not come fails the test instead of hanging it.
    return QTest::qWaitFor(done, 10000);
}

// These two texts are compared with the session's message word for word, so a change of wording in
// the session has to be made here too.
const QString kExpired = QStringLiteral("Your session expired. Please sign in again.");
const QString kPermission =
    QStringLiteral("This API token is valid but is not permitted to do that. Grant it the Projects, Tasks, and "
                   "Labels permissions in Vikunja under Settings → API Tokens.");

// A signed-in server session over the in-memory backend.
struct LoadingSession : SessionFixture
{
    // The fixture keeps its own reference, so a test can still release held calls, read the call
    // log or look at the invalidated flag after the session has let go of its client or been given
    // another.
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();

    // Puts the session into its signed-in state by setting the fields directly instead of signing
    // in. No load runs on the way, which is why the tests can expect an empty call log and
    // counters that start from zero.
    LoadingSession()
    {
        SessionTesting::of(session).setMode(WorkspaceMode::server);
        SessionTesting::of(session).setServerAddress(QStringLiteral("https://tasks.example.com"));
        SessionTesting::of(session).setClient(backend);
        SessionTesting::of(session).setPhase(SessionPhase::signedIn);
    }
};

// A backend that hands its listing ranked and in the session order, as the server client and the local store do.
class OrderedListingBackend : public FakeBackend, public RankedTaskListing
{
public:
    // Orders the fake's task list on each call. This override reads the tasks directly, without
    // consulting the scripted behaviours, so holding or failing "listTasks" has no effect on a
    // listing fetched through it.
    QCoro::Task<RankedTasks> listAllTasksRanked(CancellationToken) override
    {
        co_return RankedTasks::ordered(tasks, QLocale());
    }
};

} // namespace

// Needed for these types to serve as columns in the data-driven tests. The macro specialises a Qt
// template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(SessionPhase)
Q_DECLARE_METATYPE(WorkspaceMode)
Q_DECLARE_METATYPE(std::exception_ptr)

class TestSessionLoading : public QObject
{
    Q_OBJECT

    QTemporaryDir m_cache;

private slots:
    // Qt Test runs this once before the first test function, so the variable is in place before
    // any session is built.
    void initTestCase()
    {
        // Ending a session wipes the attachment cache: keep it inside the test's folder.
        qputenv("XDG_CACHE_HOME", m_cache.path().toUtf8());
    }

    // Refresh

    void aRefreshReloadsInOrderAndLaterCallersJoinIt()
    {
        LoadingSession s;
        s.backend->projects = {project(5, QStringLiteral("Home"))};
        // Ids 0 and -2 are in the reply to be filtered out: of the three labels, the catalog
        // checked below holds just the one with id 1.
        s.backend->labels = {label(1, QStringLiteral("Errands")), label(0, QStringLiteral("zero")),
                             label(-2, QStringLiteral("negative"))};
        s.backend->tasks = {task(2, QStringLiteral("B")), task(1, QStringLiteral("A"))};
        // Holding the project load keeps the first refresh running while the second is requested.
        // Without it the first might be over by then, and there would be nothing to join.
        s.backend->script(QStringLiteral("listProjects"), {FakeBehaviour::hold()});

        const auto first = watch(s.session->refresh());
        const auto second = watch(s.session->refresh());
        QVERIFY(s.session->activeRefresh());
        // The second call joined the running refresh, so the generation stands at 1. A refresh of
        // its own would have made it 2.
        QCOMPARE(SessionTesting::d(*s.session).refreshGeneration(), 1);
        QVERIFY(eventually([&] { return s.backend->heldCount() == 1; }));
        QVERIFY(!first->finished && !second->finished);

        s.backend->releaseHeld();
        QVERIFY(waitUntilFinished(first));
        QVERIFY(waitUntilFinished(second));
        QVERIFY(!s.session->activeRefresh());
        QCOMPARE(SessionTesting::d(*s.session).refreshGeneration(), 1);
        // Labels beside the projects, then the tasks: one of each for both callers.
        QCOMPARE(s.backend->operations(), (QStringList{QStringLiteral("listLabels"), QStringLiteral("listProjects"),
                                                       QStringLiteral("listTasks")}));
        // Full equality, not just a count: it shows that the labels with non-positive ids were
        // left out and that the remaining one arrived unchanged.
        QCOMPARE(s.session->labelCatalog(), QList<VikunjaLabel>{label(1, QStringLiteral("Errands"))});
        QCOMPARE(s.session->projects(), QList<Project>{project(5, QStringLiteral("Home"))});
        // The backend listed B (2) before A (1). Both are undated, so the session's own ordering
        // puts 1 first.
        QCOMPARE(idsOf(s.session->tasks()), (QList<qint64>{1, 2}));
        QVERIFY(SessionTesting::d(*s.session).hasLoadedTasks());
        QVERIFY(!s.session->isLoadingProjects() && !SessionTesting::d(*s.session).isLoadingLabels() &&
                !s.session->isLoadingTasks());

        // The next refresh is a new one.
        QVERIFY(!runToEnd(s.session->refresh()).failed());
        // With the first refresh finished and no longer active, there was nothing to join, so the
        // generation moves from 1 to 2.
        QCOMPARE(SessionTesting::d(*s.session).refreshGeneration(), 2);
    }

    void aRefreshSavesTheWorkspaceForOfflineUse()
    {
        LoadingSession s;
        const QUrl server(QStringLiteral("https://tasks.example.com"));
        // The store has to be in place before the refresh, since the refresh is what sets off the
        // save.
        s.session->offlineSync().setStore(
            std::make_shared<OfflineStore>(s.workspacePath(), server, QStringLiteral("ada")));
        s.backend->projects = {project(5, QStringLiteral("Home"))};
        s.backend->tasks = {task(1, QStringLiteral("A"))};
        QVERIFY(!runToEnd(s.session->refresh()).failed());
        // The save runs as a background task of its own, and the end of the refresh does not prove
        // that it is done. The test waits for it before reading the cache, or it could read too
        // early.
        const BackgroundTaskHandle save = s.session->offlineSync().lastSave();
        QVERIFY(save);
        QVERIFY(!runToEnd(save->wait()).failed());
        // A second store object, opened with the same path, server and user, reads back what was
        // written. This checks the stored data rather than anything the session still has in
        // memory.
        const std::optional<CachedWorkspace> cache =
            OfflineStoreCore(s.workspacePath(), server, QStringLiteral("ada")).loadCache();
        QVERIFY(cache);
        QCOMPARE(idsOf(cache->tasks), QList<qint64>{1});
        QCOMPARE(cache->projects.size(), 1);
    }

    void aFailedProjectLoadWaitsForTheLabelsAndLoadsNoTasks()
    {
        LoadingSession s;
        // The labels are held while the projects fail at once, so the failure is already known
        // while its sibling load is still running.
        s.backend->script(QStringLiteral("listLabels"), {FakeBehaviour::hold()});
        s.backend->script(QStringLiteral("listProjects"),
                          {FakeBehaviour::fail(refusal(500, QStringLiteral("Internal error.")))});
        const auto refresh = watch(s.session->refresh());
        QVERIFY(eventually([&] { return s.backend->heldCount() == 1; }));
        // The label load is a child of the refresh: the refresh does not end before it.
        QTest::qWait(20);
        QVERIFY(!refresh->finished);
        // The failure is not shown yet either. The message appears once the label load has ended
        // and the refresh can finish.
        QVERIFY(!s.session->errorMessage());

        s.backend->releaseHeld();
        QVERIFY(waitUntilFinished(refresh));
        QCOMPARE(s.session->errorMessage(), std::optional(QStringLiteral("Internal error.")));
        // Tasks are loaded after the projects, and a failed project load stops the refresh before
        // that step.
        QVERIFY(s.backend->callsOf(QStringLiteral("listTasks")).isEmpty());
        QVERIFY(!s.session->activeRefresh());
    }

    void aRefreshWhoseBackendChangesStopsWithoutAWord()
    {
        LoadingSession s;
        s.backend->labels = {label(1, QStringLiteral("Errands"))};
        s.backend->script(QStringLiteral("listLabels"), {FakeBehaviour::hold()});
        s.backend->script(QStringLiteral("listProjects"), {FakeBehaviour::hold()});
        const auto refresh = watch(s.session->refresh());
        // Both loads must be waiting at the backend before the client is replaced. Otherwise a
        // reply could be committed for the old client before the change, and the test would prove
        // nothing.
        QVERIFY(eventually([&] { return s.backend->heldCount() == 2; }));

        const auto other = std::make_shared<FakeBackend>();
        SessionTesting::of(s.session).setClient(other);
        // Only the project load is let go; the label load is then cancelled by the refresh.
        s.backend->script(QStringLiteral("listLabels"), {});
        s.backend->releaseHeld();
        QVERIFY(waitUntilFinished(refresh));
        QVERIFY(s.backend->callsOf(QStringLiteral("listTasks")).isEmpty());
        // The old backend had the label "Errands" to offer, so an empty catalog shows that its
        // reply was not committed after the change.
        QVERIFY(s.session->labelCatalog().isEmpty());
        QVERIFY(!s.session->errorMessage());
        // The running refresh does not carry on with the new backend either: it stops, and loading
        // from the new one takes a refresh of its own.
        QVERIFY(other->calls().isEmpty());
    }

    void aResetLetsTheRunningRefreshCommitNothing()
    {
        LoadingSession s;
        s.backend->labels = {label(1, QStringLiteral("Errands"))};
        s.backend->tasks = {task(1, QStringLiteral("A"))};
        // The project load is left free, so the refresh gets as far as the task load. The two held
        // calls are then the tasks and the labels, both with content that must not be committed
        // after the reset.
        s.backend->script(QStringLiteral("listTasks"), {FakeBehaviour::hold()});
        s.backend->script(QStringLiteral("listLabels"), {FakeBehaviour::hold()});
        const auto refresh = watch(s.session->refresh());
        QVERIFY(eventually([&] { return s.backend->heldCount() == 2; }));

        SessionTesting::d(*s.session).clearSessionState();
        QVERIFY(!s.session->activeRefresh());
        // The reset itself moves the generation from 1 to 2 and clears the active refresh at once,
        // although the old coroutine is still waiting for its replies. When it resumes, it belongs
        // to an outdated generation.
        QCOMPARE(SessionTesting::d(*s.session).refreshGeneration(), 2);
        // A refresh without a backend does nothing.
        QVERIFY(!runToEnd(s.session->refresh()).failed());
        // Still 2: with no client the call returns before a new generation is counted, and it does
        // so without an error.
        QCOMPARE(SessionTesting::d(*s.session).refreshGeneration(), 2);

        s.backend->releaseHeld();
        QVERIFY(waitUntilFinished(refresh));
        // The held replies have now arrived with a label and a task in them. Both lists stay
        // empty, and the late end of the old refresh leaves neither a message nor an active
        // refresh behind.
        QVERIFY(s.session->tasks().isEmpty());
        QVERIFY(s.session->labelCatalog().isEmpty());
        QVERIFY(!SessionTesting::d(*s.session).hasLoadedTasks());
        QVERIFY(!s.session->errorMessage());
        QVERIFY(!s.session->activeRefresh());
    }

    // Projects and labels

    void projectLoadsNeedABackendAndDropOlderReplies()
    {
        // Without a client the load fails before it takes a sequence number or raises the loading
        // flag, so the number stays at 0 and no flag is left set.
        SessionFixture bare;
        const auto none = runToEnd(SessionTesting::d(*bare.session).reloadProjects());
        QVERIFY(none.errorAs<APIError>());
        QCOMPARE(none.errorAs<APIError>()->kind(), APIError::Kind::notSignedIn);
        QVERIFY(!bare.session->isLoadingProjects());
        QCOMPARE(SessionTesting::d(*bare.session).projectsRequestSeq(), 0);

        LoadingSession s;
        s.backend->projects = {project(5, QStringLiteral("Older"))};
        s.backend->script(QStringLiteral("listProjects"), {FakeBehaviour::hold()});
        const auto older = watch(SessionTesting::d(*s.session).reloadProjects());
        QVERIFY(eventually([&] { return s.backend->heldCount() == 1; }));
        QVERIFY(s.session->isLoadingProjects());
        QCOMPARE(SessionTesting::d(*s.session).projectsRequestSeq(), 1);

        // The second load overtakes the held first one. It takes sequence number 2, and its end
        // clears the loading flag even though load 1 is still waiting, because load 1 is no longer
        // the current one.
        s.backend->projects = {project(6, QStringLiteral("Newer"))};
        QVERIFY(!runToEnd(SessionTesting::d(*s.session).reloadProjects()).failed());
        QCOMPARE(SessionTesting::d(*s.session).projectsRequestSeq(), 2);
        QVERIFY(!s.session->isLoadingProjects());

        // The older reply arrives last, with yet other content: it is dropped.
        s.backend->projects = {project(7, QStringLiteral("Stale"))};
        s.backend->releaseHeld();
        QVERIFY(waitUntilFinished(older));
        // Being out of date is not an error for the caller: the older load ends normally and just
        // leaves its reply out.
        QVERIFY(!older->failed());
        QCOMPARE(s.session->projects(), QList<Project>{project(6, QStringLiteral("Newer"))});
        // The lookup by id has to change together with the list, so it is checked too: a dropped
        // reply must not reach one of them and miss the other.
        QCOMPARE(s.session->projectsByID().keys(), QList<qint64>{6});

        // A failure reaches the caller whether or not it is current, and nothing is shown.
        s.backend->script(QStringLiteral("listProjects"), {FakeBehaviour::fail(refusal(500))});
        // reloadProjects throws and leaves showing the error to its caller. In a refresh it is the
        // refresh that puts up the message. Label loads differ: they deal with their failure
        // themselves and do not throw.
        const auto failed = runToEnd(SessionTesting::d(*s.session).reloadProjects());
        QVERIFY(failed.errorAs<APIError>());
        QVERIFY(!s.session->isLoadingProjects());
        QVERIFY(!s.session->errorMessage());
    }

    void labelFailuresSpeakOnlyWhenCurrentAndSignedIn_data()
    {
        QTest::addColumn<SessionPhase>("phase");
        QTest::addColumn<bool>("newerLoad");
        QTest::addColumn<bool>("shown");
        // Just this row shows the message. The second is still restoring its session, and in the
        // third the failed load has been replaced by a newer one.
        QTest::newRow("signed in") << SessionPhase::signedIn << false << true;
        QTest::newRow("while establishing") << SessionPhase::restoring << false << false;
        QTest::newRow("a newer load started") << SessionPhase::signedIn << true << false;
    }
    void labelFailuresSpeakOnlyWhenCurrentAndSignedIn()
    {
        QFETCH(SessionPhase, phase);
        QFETCH(bool, newerLoad);
        QFETCH(bool, shown);
        LoadingSession s;
        SessionTesting::of(s.session).setPhase(phase);
        // A label put in beforehand shows that a failed load leaves the known catalog as it was
        // rather than emptying it.
        SessionTesting::of(s.session).setLabelCatalog({label(3, QStringLiteral("Kept"))});
        s.backend->script(QStringLiteral("listLabels"), {FakeBehaviour::fail(refusal(500, QStringLiteral("No.")))});
        // The hook runs when the backend is called, which is after the load has taken its sequence
        // number. Setting the number to 99 at that point makes the load outdated before its
        // failure comes back.
        if (newerLoad)
            s.backend->onCall = [&](const FakeCall&) { SessionTesting::of(s.session).setLabelsRequestSeq(99); };
        QVERIFY(!runToEnd(SessionTesting::d(*s.session).reloadLabels()).failed());
        QCOMPARE(bool(s.session->errorMessage()), shown);
        QCOMPARE(s.session->labelCatalog(), QList<VikunjaLabel>{label(3, QStringLiteral("Kept"))});
        // This holds in all three rows, including the one where the sequence number was moved away
        // from the load while it ran.
        QVERIFY(!SessionTesting::d(*s.session).isLoadingLabels());
    }

    // Tasks

    void aListCommitsWithRefusedOfflineCreationsAndPrunesCaches()
    {
        LoadingSession s;
        const Instant soon = s.now.addSecs(3600);
        s.backend->tasks = {task(3, QStringLiteral("C")), task(1, QStringLiteral("A"), soon)};
        // The reply contains neither -1 nor 9. Task -1 survives because it is listed as a refused
        // offline creation, while 9 has no such entry and goes.
        VikunjaTask refused = task(-1, QStringLiteral("Made offline"), soon.addSecs(60));
        SessionTesting::of(s.session).setTasks({refused, task(9, QStringLiteral("Gone"))});
        SessionTesting::of(s.session).setFailedOfflineCreateIDs({-1});
        // One cache entry for a task in the reply, one for a task that disappears and one for the
        // refused creation. After the commit the entries for 1 and -1 remain and the one for 9 is
        // pruned.
        SessionTesting::of(s.session).setSearchCache(
            {{1, {QStringLiteral("w"), QStringLiteral("t"), QStringLiteral("t")}},
             {9, {QStringLiteral("w"), QStringLiteral("t"), QStringLiteral("t")}},
             {-1, {QStringLiteral("w"), QStringLiteral("t"), QStringLiteral("t")}}});
        // Set beforehand to show that a list which arrives ends the offline state.
        SessionTesting::of(s.session).setIsOffline(true);
        const qint64 token = SessionTesting::d(*s.session).taskStateToken();

        QVERIFY(!runToEnd(s.session->loadTasks(false)).failed());
        // Sorted among the fetched tasks: dated first, earlier due date first.
        QCOMPARE(idsOf(s.session->tasks()), (QList<qint64>{1, -1, 3}));
        // The whole commit, with the fetched tasks and the kept creation merged, counts as one
        // change of the task state, not one per task.
        QCOMPARE(SessionTesting::d(*s.session).taskStateToken(), token + 1);
        QCOMPARE(SessionTesting::d(*s.session).listCommitGeneration(), 1);
        QVERIFY(SessionTesting::d(*s.session).hasLoadedTasks());
        QVERIFY(!s.session->isOffline());
        QCOMPARE(AppSession::IDSet(SessionTesting::d(*s.session).searchCache().keyBegin(),
                                   SessionTesting::d(*s.session).searchCache().keyEnd()),
                 (AppSession::IDSet{1, -1}));

        // Once a list is in, an unforced load sends nothing; a forced one does.
        s.backend->clearCalls();
        QVERIFY(!runToEnd(s.session->loadTasks(false)).failed());
        QVERIFY(s.backend->calls().isEmpty());
        QVERIFY(!runToEnd(s.session->loadTasks(true)).failed());
        QCOMPARE(s.backend->operations(), QStringList{QStringLiteral("listTasks")});
        QCOMPARE(idsOf(s.session->tasks()), (QList<qint64>{1, -1, 3}));
        // Two commits for three calls: the unforced call in between sent nothing and so committed
        // nothing.
        QCOMPARE(SessionTesting::d(*s.session).listCommitGeneration(), 2);
    }

    // A listing that came in order is kept as it came only when nothing here changed it: queued changes and
    // refused creations put it in order again.
    void aListingInOrderIsSortedAgainOnlyWhenChangedHere_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QList<qint64>>("expected");
        // Tasks 2 (due first), then 1 and 4 (both due 60 seconds later, "B" before "Z"), then the
        // undated 3.
        QTest::newRow("as listed") << QString() << QList<qint64>{2, 1, 4, 3};
        // The queued update gives task 3 a due date of now, an hour before the earliest listed
        // one. It moves from last place to first.
        QTest::newRow("a queued update moves a task") << QStringLiteral("update") << QList<qint64>{3, 2, 1, 4};
        QTest::newRow("a queued creation") << QStringLiteral("create") << QList<qint64>{-7, 2, 1, 4, 3};
        // Task -1 is due at the same moment as task 2, so the title decides: "A" comes before
        // "Made offline". Ordering by id would have put -1 first.
        QTest::newRow("a refused creation") << QStringLiteral("refused") << QList<qint64>{2, -1, 1, 4, 3};
    }
    void aListingInOrderIsSortedAgainOnlyWhenChangedHere()
    {
        QFETCH(QString, change);
        QFETCH(QList<qint64>, expected);
        SessionFixture f;
        const auto backend = std::make_shared<OrderedListingBackend>();
        SessionTesting::of(f.session).setMode(WorkspaceMode::server);
        SessionTesting::of(f.session).setClient(backend);
        SessionTesting::of(f.session).setPhase(SessionPhase::signedIn);
        const Instant soon = f.now.addSecs(3600);
        backend->tasks = {task(1, QStringLiteral("B"), soon.addSecs(60)), task(3, QStringLiteral("A")),
                          task(2, QStringLiteral("A"), soon), task(4, QStringLiteral("Z"), soon.addSecs(60))};
        // Replaces the outbox with one holding a single queued operation. The load lays that
        // operation over the listing it receives, which can break the order the listing came in.
        const auto queued = [&](OutboxOperation operation) {
            auto outbox = std::make_shared<OutboxFile>();
            outbox->entries.append(OutboxEntry{QUuid::createUuid(), std::move(operation)});
            f.session->offlineSync().setOutbox(outbox);
        };
        if (change == QLatin1String("update"))
            queued(OutboxOperation::updateTask(task(3, QStringLiteral("A"), f.now), TaskFieldSet::all(false)));
        else if (change == QLatin1String("create"))
            queued(OutboxOperation::createTask(-7, QStringLiteral("Made offline"), QString(), f.now, 5));
        else if (change == QLatin1String("refused")) {
            // A refused creation takes two settings: the task among the session's tasks, and its
            // id in the set of failed ones. It is not in the outbox, so this row covers the other
            // way a listing gets changed.
            SessionTesting::of(f.session).setTasks({task(-1, QStringLiteral("Made offline"), soon)});
            SessionTesting::of(f.session).setFailedOfflineCreateIDs({-1});
        }
        QVERIFY(!runToEnd(f.session->loadTasks(true)).failed());
        QCOMPARE(idsOf(f.session->tasks()), expected);
        // Checks the result against the session's own ordering as well. If precedes were changed,
        // the expected ids alone would not show whether the list and the comparison still agree.
        QList<VikunjaTask> sorted = f.session->tasks();
        std::stable_sort(sorted.begin(), sorted.end(), &AppSession::precedes);
        QCOMPARE(f.session->tasks(), sorted);
    }

    void theSelectedTaskGoesUnlessItIsAmongTheCompleted_data()
    {
        QTest::addColumn<qint64>("selected");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<bool>("kept");
        QTest::newRow("still listed") << qint64(1) << false << true;
        QTest::newRow("gone") << qint64(9) << false << false;
        // Task 9 is missing from the open tasks in the reply, but it is among the completed ones,
        // so the selection still points to a known task and is kept.
        QTest::newRow("gone but completed") << qint64(9) << true << true;
    }
    void theSelectedTaskGoesUnlessItIsAmongTheCompleted()
    {
        QFETCH(qint64, selected);
        QFETCH(bool, completed);
        QFETCH(bool, kept);
        LoadingSession s;
        s.backend->tasks = {task(1, QStringLiteral("A"))};
        SessionTesting::of(s.session).setTasks({task(1, QStringLiteral("A")), task(9, QStringLiteral("B"))});
        if (completed)
            SessionTesting::of(s.session).setCompletedTasks({task(9, QStringLiteral("B"))});
        SessionTesting::of(s.session).setSelectedTaskID(selected);
        QVERIFY(!runToEnd(s.session->loadTasks(true)).failed());
        // When the task is gone the selection becomes empty. It does not move on to a neighbouring
        // task.
        QCOMPARE(s.session->selectedTaskID(), kept ? std::optional(selected) : std::nullopt);
    }

    void aListThatArrivesAfterALocalChangeIsDropped()
    {
        LoadingSession s;
        // Both versions have id 1 and differ in their title, so the title tells which of them
        // survived.
        s.backend->tasks = {task(1, QStringLiteral("From the server"))};
        SessionTesting::of(s.session).setTasks({task(1, QStringLiteral("Changed here"))});
        s.backend->script(QStringLiteral("listTasks"), {FakeBehaviour::hold()});
        const auto load = watch(s.session->loadTasks(true));
        QVERIFY(eventually([&] { return s.backend->heldCount() == 1; }));
        QVERIFY(s.session->isLoadingTasks());
        // Marks a change of the task state while the request is under way. The reply then belongs
        // to an older token than the current one, and the load must not overwrite what changed
        // here.
        SessionTesting::d(*s.session).bumpTaskState();
        s.backend->releaseHeld();
        QVERIFY(waitUntilFinished(load));
        QCOMPARE(s.session->tasks().first().title, QStringLiteral("Changed here"));
        // A dropped list does not count as loaded, so a later unforced load still sends its
        // request.
        QVERIFY(!SessionTesting::d(*s.session).hasLoadedTasks());
        QCOMPARE(SessionTesting::d(*s.session).listCommitGeneration(), 0);
        QVERIFY(!s.session->isLoadingTasks());
        QVERIFY(!s.session->errorMessage());

        // A list for another backend is dropped the same way.
        s.backend->script(QStringLiteral("listTasks"), {FakeBehaviour::hold()});
        const auto another = watch(s.session->loadTasks(true));
        QVERIFY(eventually([&] { return s.backend->heldCount() == 1; }));
        // This time the task state stays as it is and the client changes, so the reply fails the
        // other condition for a commit.
        SessionTesting::of(s.session).setClient(std::make_shared<FakeBackend>());
        s.backend->releaseHeld();
        QVERIFY(waitUntilFinished(another));
        QCOMPARE(SessionTesting::d(*s.session).listCommitGeneration(), 0);
    }

    void aStaleFailureIsACancellation()
    {
        LoadingSession s;
        s.backend->script(QStringLiteral("listTasks"), {FakeBehaviour::fail(refusal(500))});
        // Changes the task state during each backend call, so the failure always comes back for an
        // older state. The hook stays installed for the second half of the test.
        s.backend->onCall = [&](const FakeCall&) { SessionTesting::d(*s.session).bumpTaskState(); };
        const auto fetch = runToEnd(s.session->fetchTasks(true));
        // fetchTasks replaces the outdated server error with a cancellation. loadTasks below
        // catches that and, as with any cancellation, shows nothing.
        QVERIFY(fetch.errorAs<CancellationError>());
        QVERIFY(!s.session->isLoadingTasks());

        s.backend->script(QStringLiteral("listTasks"), {FakeBehaviour::fail(refusal(500))});
        QVERIFY(!runToEnd(s.session->loadTasks(true)).failed());
        QVERIFY(!s.session->errorMessage());
        QVERIFY(!SessionTesting::d(*s.session).taskLoadFailureIsShowing());
    }

    void aFailedLoadsMessageIsWithdrawnWhenTheNextStarts()
    {
        LoadingSession s;
        // Scripted behaviours are used up one per call: the first load fails with a message and
        // the second is held. Calls after that succeed again.
        s.backend->script(QStringLiteral("listTasks"),
                          {FakeBehaviour::fail(refusal(500, QStringLiteral("Tasks failed."))), FakeBehaviour::hold()});
        QVERIFY(!runToEnd(s.session->loadTasks(true)).failed());
        QCOMPARE(s.session->errorMessage(), std::optional(QStringLiteral("Tasks failed.")));
        QVERIFY(SessionTesting::d(*s.session).taskLoadFailureIsShowing());
        SessionTesting::of(s.session).setErrorTitle(QStringLiteral("A title the shell kept"));

        // Withdrawn as soon as the next load sends its request, not when it ends.
        const auto next = watch(s.session->loadTasks(true));
        QVERIFY(eventually([&] { return s.backend->heldCount() == 1; }));
        QVERIFY(!s.session->errorMessage());
        // The title goes together with the message. Left behind, it would head the next, unrelated
        // message.
        QVERIFY(!s.session->errorTitle());
        QVERIFY(!SessionTesting::d(*s.session).taskLoadFailureIsShowing());
        s.backend->releaseHeld();
        QVERIFY(waitUntilFinished(next));

        // A message put up by another operation since is not the load's to withdraw.
        s.backend->script(QStringLiteral("listTasks"), {FakeBehaviour::fail(refusal(500, QStringLiteral("Again.")))});
        QVERIFY(!runToEnd(s.session->loadTasks(true)).failed());
        // reportTitled also clears the mark that says a task load's failure is showing. Without
        // that, the next load would take this message for its own and withdraw it.
        s.session->reportTitled(QStringLiteral("Something else."), QStringLiteral("Other"));
        QVERIFY(!runToEnd(s.session->loadTasks(true)).failed());
        QCOMPARE(s.session->errorMessage(), std::optional(QStringLiteral("Something else.")));

        // A failure whose message is the one already showing does not claim it.
        SessionTesting::of(s.session).setErrorMessage(QStringLiteral("Same."));
        s.backend->script(QStringLiteral("listTasks"), {FakeBehaviour::fail(refusal(500, QStringLiteral("Same.")))});
        QVERIFY(!runToEnd(s.session->loadTasks(true)).failed());
        // With the mark left unset, the next load will not withdraw a text that another operation
        // had put up first.
        QVERIFY(!SessionTesting::d(*s.session).taskLoadFailureIsShowing());
    }

    void anUnreachableServerTurnsTheLoadOfflineWithoutAMessage()
    {
        LoadingSession s;
        s.backend->script(QStringLiteral("listTasks"), {FakeBehaviour::transport()});
        QVERIFY(!runToEnd(s.session->loadTasks(true)).failed());
        QVERIFY(s.session->isOffline());
        QVERIFY(!s.session->errorMessage());
        // Nothing was put up, so nothing is marked for withdrawal. The offline state alone tells
        // of this failure.
        QVERIFY(!SessionTesting::d(*s.session).taskLoadFailureIsShowing());
        // The next list that arrives proves the server back.
        QVERIFY(!runToEnd(s.session->loadTasks(true)).failed());
        QVERIFY(!s.session->isOffline());
    }

    // Failure handling

    void failuresThatNeedNoAlert_data()
    {
        QTest::addColumn<WorkspaceMode>("mode");
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<bool>("offline");
        // A null string means that no message is expected. The test asks isNull(), so such rows
        // need QString(): an empty but non-null string would expect an empty message to be set.
        QTest::addColumn<QString>("message");

        QTest::newRow("cancelled") << WorkspaceMode::server << std::make_exception_ptr(CancellationError()) << false
                                   << QString();
        QTest::newRow("unreachable") << WorkspaceMode::server << unreachable() << true << QString();
        QTest::newRow("timed out") << WorkspaceMode::server
                                   << std::make_exception_ptr(TransportError(TransportError::Condition::timedOut))
                                   << true << QString();
        // Gateway statuses such as 504 and 502 are treated like an unreachable server, although an
        // HTTP reply did arrive. Status 500 further down is not, and shows the text that came with
        // it.
        QTest::newRow("gateway timeout") << WorkspaceMode::server << refusal(504) << true << QString();
        QTest::newRow("bad gateway") << WorkspaceMode::server << refusal(502) << true << QString();
        QTest::newRow("refused") << WorkspaceMode::server << refusal(404, QStringLiteral("The task does not exist."))
                                 << false << QStringLiteral("The task does not exist.");
        QTest::newRow("server error") << WorkspaceMode::server << refusal(500, QStringLiteral("Boom.")) << false
                                      << QStringLiteral("Boom.");
        // Not every transport error means offline: a certificate problem is shown with its default
        // text and leaves the session online.
        QTest::newRow("untrusted certificate")
            << WorkspaceMode::server
            << std::make_exception_ptr(TransportError(TransportError::Condition::serverCertificateUntrusted)) << false
            << TransportError::defaultMessage(TransportError::Condition::serverCertificateUntrusted);
        // A local workspace has no offline state to enter, so the error that is silent in server
        // mode gets a message here.
        QTest::newRow("local workspace, unreachable")
            << WorkspaceMode::local << unreachable() << false
            << TransportError::defaultMessage(TransportError::Condition::cannotConnectToHost);
        QTest::newRow("local workspace, cancelled")
            << WorkspaceMode::local << std::make_exception_ptr(CancellationError()) << false << QString();
        // A thrown int carries no text to show, so the handler has to cope with any exception type
        // and falls back to a general sentence.
        QTest::newRow("not a std::exception") << WorkspaceMode::server << std::make_exception_ptr(42) << false
                                              << QStringLiteral("An unexpected error occurred.");
    }
    void failuresThatNeedNoAlert()
    {
        QFETCH(WorkspaceMode, mode);
        QFETCH(std::exception_ptr, error);
        QFETCH(bool, offline);
        QFETCH(QString, message);
        LoadingSession s;
        SessionTesting::of(s.session).setMode(mode);
        SessionTesting::of(s.session).setErrorTitle(QStringLiteral("Kept"));
        SessionTesting::of(s.session).setTaskLoadFailureIsShowing(true);
        QVERIFY(!runToEnd(SessionTesting::d(*s.session).handle(error)).failed());
        QCOMPARE(s.session->isOffline(), offline);
        QCOMPARE(s.session->errorMessage(), message.isNull() ? std::nullopt : std::optional(message));
        // The handler never touches the title or the task-load mark.
        QCOMPARE(s.session->errorTitle(), std::optional(QStringLiteral("Kept")));
        QVERIFY(SessionTesting::d(*s.session).taskLoadFailureIsShowing());
        QCOMPARE(s.session->phase(), SessionPhase::signedIn);
        // None of these failures ends the session. Phase and client stay as they were, even where
        // a message is shown.
        QVERIFY(s.session->client());
    }

    void reportIfOffline_data()
    {
        QTest::addColumn<WorkspaceMode>("mode");
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<bool>("reported");
        QTest::newRow("unreachable") << WorkspaceMode::server << unreachable() << true;
        QTest::newRow("service unavailable") << WorkspaceMode::server << refusal(503) << true;
        // An answer of "not found" means the server was reached, so it is left to the caller even
        // in server mode.
        QTest::newRow("not found") << WorkspaceMode::server << refusal(404) << false;
        QTest::newRow("cancelled") << WorkspaceMode::server << std::make_exception_ptr(CancellationError()) << false;
        QTest::newRow("local workspace") << WorkspaceMode::local << unreachable() << false;
    }
    void reportIfOffline()
    {
        QFETCH(WorkspaceMode, mode);
        QFETCH(std::exception_ptr, error);
        QFETCH(bool, reported);
        LoadingSession s;
        SessionTesting::of(s.session).setMode(mode);
        SessionTesting::of(s.session).setTaskLoadFailureIsShowing(true);
        const QString text = QStringLiteral("Comments need the server.");
        // True means the failure has been dealt with: offline is set and the caller's own text is
        // shown under a fixed title. False leaves offline state, message, title and mark
        // untouched, so the caller can pass the error on.
        QCOMPARE(SessionTesting::d(*s.session).reportIfOffline(error, text), reported);
        QCOMPARE(s.session->isOffline(), reported);
        QCOMPARE(s.session->errorMessage(), reported ? std::optional(text) : std::nullopt);
        QCOMPARE(s.session->errorTitle(),
                 reported ? std::optional(QStringLiteral("Server Unreachable")) : std::nullopt);
        // Reporting clears the mark, because the message now showing is not a task load's. The
        // handle method, by contrast, leaves the mark alone.
        QCOMPARE(SessionTesting::d(*s.session).taskLoadFailureIsShowing(), !reported);
    }

    void aRejectedPasswordSessionEndsWithoutATokenTest()
    {
        LoadingSession s;
        SessionTesting::of(s.session).setUsername(QStringLiteral("ada"));
        // No API token method is set here, so a 401 is taken as the end of the login at once,
        // without asking the server again.
        QVERIFY(!runToEnd(SessionTesting::d(*s.session).handle(refusal(401))).failed());
        QCOMPARE(s.session->phase(), SessionPhase::signedOut);
        QVERIFY(!s.session->client());
        // Read through the fixture's own reference, as the session has dropped its client by now.
        QVERIFY(s.backend->invalidated);
        QCOMPARE(s.session->errorMessage(), std::optional(kExpired));
        QVERIFY(!s.session->errorTitle());
        // The saved token went (the one call of the credential store is the removal).
        QCOMPARE(s.tokens->calls, 1);
        // Ending the session this way removes the login but keeps the address and the user name.
        QCOMPARE(s.session->serverAddress(), QStringLiteral("https://tasks.example.com"));
        QCOMPARE(s.session->username(), QStringLiteral("ada"));
    }

    // The token test goes to the server as it would: "token/test" answered by the loopback server.
    void aRejectedAPITokenIsTestedFirst_data()
    {
        QTest::addColumn<int>("testStatus");
        QTest::addColumn<bool>("ends");
        // A 401 alone does not tell a dead token from one that lacks a permission. If the test
        // passes with 200, the token is alive, so the session stays and the permission message is
        // shown.
        QTest::newRow("token passes the test") << 200 << false;
        QTest::newRow("token refused by the test") << 401 << true;
        // A 500 from the test decides nothing, and a session is not ended on a doubt. The outcome
        // is the same as for a token that passes.
        QTest::newRow("test cannot tell") << 500 << false;
    }
    void aRejectedAPITokenIsTestedFirst()
    {
        QFETCH(int, testStatus);
        QFETCH(bool, ends);
        VikunjaTestServer server;
        server.script(QStringLiteral("GET"), QStringLiteral("/api/v1/token/test"),
                      testStatus == 401 ? Reply::fromFixture(401, QStringLiteral("error-token-401.json"))
                                        : Reply::json(testStatus, "{}"));
        LoadingSession s;
        // A real client talks to the loopback server here, so the token test travels as an actual
        // HTTP request instead of being answered by the fake backend.
        const auto client = std::make_shared<APIClient>(server.baseUrl());
        client->setToken(QStringLiteral("tk_abc"), AuthMethod::apiToken);
        SessionTesting::of(s.session).setClient(client);
        // The client and the session each have an authentication method, so both are set to the
        // API token.
        SessionTesting::of(s.session).setAuthMethod(AuthMethod::apiToken);

        QVERIFY(!runToEnd(SessionTesting::d(*s.session).handle(refusal(401))).failed());
        // An empty request log would let the loop below pass without checking anything. The number
        // of requests is left open; what matters is that each one is the token test.
        QVERIFY(!server.requests().isEmpty());
        for (const RecordedRequest& request : server.requests())
            QCOMPARE(request.path, QStringLiteral("/api/v1/token/test"));
        QCOMPARE(s.session->phase(), ends ? SessionPhase::signedOut : SessionPhase::signedIn);
        QCOMPARE(s.session->errorMessage(), std::optional(ends ? kExpired : kPermission));
        QVERIFY(!s.session->errorTitle());
        QCOMPARE(bool(s.session->client()), !ends);
    }

    void aTokenTestOutlivedByTheSessionStateDoesNothing_data()
    {
        QTest::addColumn<bool>("signOut");
        QTest::newRow("signed out meanwhile") << true;
        QTest::newRow("a task changed meanwhile") << false;
    }
    void aTokenTestOutlivedByTheSessionStateDoesNothing()
    {
        QFETCH(bool, signOut);
        VikunjaTestServer server;
        // The reply repeats because the row that stays signed in handles a second 401 at the end
        // and asks the server again.
        server.script(QStringLiteral("GET"), QStringLiteral("/api/v1/token/test"),
                      Reply::fromFixture(401, QStringLiteral("error-token-401.json")).repeating());
        server.hold(QStringLiteral("GET"), QStringLiteral("/api/v1/token/test"));
        LoadingSession s;
        const auto client = std::make_shared<APIClient>(server.baseUrl());
        client->setToken(QStringLiteral("tk_abc"), AuthMethod::apiToken);
        SessionTesting::of(s.session).setClient(client);
        SessionTesting::of(s.session).setAuthMethod(AuthMethod::apiToken);

        const auto handling = watch(SessionTesting::d(*s.session).handle(refusal(401)));
        // The request must have reached the server before the state changes. Otherwise the change
        // could come before the handling has begun to wait, and the late answer would not be
        // tested.
        QVERIFY(server.waitForRequests(1));
        if (signOut)
            SessionTesting::d(*s.session).clearSessionState();
        else
            SessionTesting::d(*s.session).bumpTaskState();
        // Taken after the change, since clearing the session state may itself alter the phase.
        // What matters is that the late answer does not alter it again.
        const SessionPhase phase = s.session->phase();
        server.releaseAll();
        QVERIFY(waitUntilFinished(handling));
        // The dead token's answer came too late: nothing ends, nothing shows, nothing is removed.
        QCOMPARE(s.session->phase(), phase);
        QCOMPARE(bool(s.session->client()), !signOut);
        QVERIFY(!s.session->errorMessage());
        QCOMPARE(s.tokens->calls, 0);

        // The next 401 tries again.
        if (!signOut) {
            // A dropped answer must not block later ones. With the state unchanged this time, the
            // same refusal runs its full course and ends the session.
            QVERIFY(!runToEnd(SessionTesting::d(*s.session).handle(refusal(401))).failed());
            QCOMPARE(s.session->phase(), SessionPhase::signedOut);
            QCOMPARE(s.session->errorMessage(), std::optional(kExpired));
        }
    }

    void titlesOfTheSessionsOwnReports()
    {
        // The titles contain a typographic apostrophe, so a straight one in either place would
        // make the comparison fail.
        QCOMPARE(AppSession::Private::signInFailedTitle(), QStringLiteral("Couldn’t Sign In"));
        QCOMPARE(AppSession::Private::workspaceFailedTitle(), QStringLiteral("Couldn’t Open Workspace"));
        QCOMPARE(AppSession::Private::connectFailedTitle(), QStringLiteral("Couldn’t Connect Server"));
        QCOMPARE(AppSession::Private::keychainUnreadableTitle(), QStringLiteral("Couldn’t Read the Saved Login"));
        LoadingSession s;
        // Set beforehand to show that a titled report takes the place of a task load's failure:
        // the message and title are set and the mark is cleared.
        SessionTesting::of(s.session).setTaskLoadFailureIsShowing(true);
        s.session->reportTitled(QStringLiteral("The keyring is locked."),
                                AppSession::Private::keychainUnreadableTitle());
        QCOMPARE(s.session->errorMessage(), std::optional(QStringLiteral("The keyring is locked.")));
        QCOMPARE(s.session->errorTitle(), std::optional(AppSession::Private::keychainUnreadableTitle()));
        QVERIFY(!SessionTesting::d(*s.session).taskLoadFailureIsShowing());
    }
};

// Runs the tests with a core application: there is an event loop for the coroutines and network
// replies, but no display is needed. The generated moc file has to be included below because the
// test class is declared in a source file.
QTEST_GUILESS_MAIN(TestSessionLoading)
#include "tst_sessionloading.moc"
