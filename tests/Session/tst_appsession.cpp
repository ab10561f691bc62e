/*
 * Checks AppSession from an observer's side: its state after construction, which writes emit
 * signals, and what runs along with them. SessionFixture builds a session on fakes; the tests
 * change it through SessionTesting::of, look at internals through SessionTesting::d and count
 * signals with QSignalSpy. Two kinds of announcement are told apart: a property has a notify
 * signal of its own, while grouped fields share `changed`, which carries the group and fires once
 * per event-loop turn for listeners already connected. The last tests need no session and cover
 * equality of the value types and the joining and cancelling of BackgroundTask.
 */
#include "FakeBackend.h"
#include "SessionFakes.h"
#include "SessionTesting.h"
#include "TaskOutcome.h"

#include "Model/Calendar.h"
#include "Session/AppSession.h"
#include "Session/BackgroundTask.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

#include <QCoroTimer>

#include <variant>

namespace {

// Other fields keep their defaults, so two tasks built here differ just in the id or title a test
// passes.
VikunjaTask task(qint64 id, const QString& title)
{
    VikunjaTask t;
    t.id = id;
    t.title = title;
    return t;
}

// The change signal of a property, found through the meta-object as a view would.
std::unique_ptr<QSignalSpy> spyOn(AppSession& session, const char* property)
{
    // The name must match the property exactly. An unknown one gives index -1 and a spy that is
    // not valid and records nothing.
    const QMetaObject* meta = session.metaObject();
    const QMetaProperty p = meta->property(meta->indexOfProperty(property));
    return std::make_unique<QSignalSpy>(&session, p.notifySignal());
}

} // namespace

// Each test that needs a session builds its own fixture, so no session state passes between tests
// and their order does not matter.
class TestAppSession : public QObject
{
    Q_OBJECT

private slots:
    void constructionReadsAndTouchesNothing()
    {
        SessionFixture fixture;
        // Building the fixture has already constructed the session, so zero calls means that
        // construction alone does not ask the token store for anything.
        QCOMPARE(fixture.tokens->calls, 0);
        QVERIFY(!QFileInfo::exists(fixture.settingsPath()));
        QVERIFY(!QFileInfo::exists(fixture.workspacePath()));
        QVERIFY(fixture.defaults->allKeys().isEmpty());
        // Watching the network path is also left for later; construction must not start it.
        QCOMPARE(fixture.path->starts, 0);
        // The clock is read once, for the calendar day.
        QCOMPARE(fixture.clockReads, 1);
    }

    void initialState()
    {
        SessionFixture fixture;
        const AppSession& s = *fixture.session;

        // A new session is neither signed in nor signed out: it stays in restoring until something
        // moves it on.
        QCOMPARE(s.phase(), SessionPhase::restoring);
        QVERIFY(!s.client());
        QCOMPARE(s.mode(), WorkspaceMode::server);
        QCOMPARE(s.authMethod(), AuthMethod::password);
        QCOMPARE(s.selection(), std::optional(SidebarSelection::all()));
        QVERIFY(!s.apiVersion());
        QCOMPARE(s.descriptionFormat(), TaskDescriptionFormat::html);
        QCOMPARE(s.serverAddress(), QString());
        QCOMPARE(s.username(), QString());
        QVERIFY(!s.currentUserID());
        QVERIFY(!s.instanceInfo());
        QVERIFY(!s.migration());
        QVERIFY(!s.selectedTaskID());
        QVERIFY(!s.presentation());
        QVERIFY(!s.errorMessage());
        QVERIFY(!s.errorTitle());
        QVERIFY(s.tasks().isEmpty());
        QVERIFY(s.projects().isEmpty());
        QVERIFY(s.labelCatalog().isEmpty());
        QVERIFY(s.taskResolutions().isEmpty());
        QVERIFY(s.mutatingTaskIDs().isEmpty());
        QVERIFY(!s.activeRefresh());
        QVERIFY(!s.completedTasksScope());
        // Pages count from 1, so this names the first page as the next to fetch, while the request
        // sequence beside it starts at 0.
        QCOMPARE(SessionTesting::d(s).completedTasksNextPage(), 1);
        QCOMPARE(SessionTesting::d(s).completedTasksRequestSeq(), 0);
        QCOMPARE(s.tasksVersion(), 0);
        QCOMPARE(SessionTesting::d(s).latestAttempt(), 0);
        // Zero stands for no bump yet, because the first bumpTaskState() returns 1.
        QCOMPARE(SessionTesting::d(s).taskStateToken(), 0);
        QCOMPARE(s.offlineSync().drainGeneration(), 0);
        QVERIFY(!s.isOffline());
        QVERIFY(!SessionTesting::d(s).hasLoadedTasks());
        QVERIFY(!SessionTesting::d(s).taskLoadFailureIsShowing());
        QVERIFY(!SessionTesting::d(s).automaticReconnectionEnabled());
        // The offline parts do not exist yet: no store, outbox, monitor, retry or drain. Code that
        // runs this early has to cope with their being null.
        QVERIFY(!s.offlineSync().store());
        QVERIFY(!s.offlineSync().outbox());
        QVERIFY(!SessionTesting::d(s).connectivityMonitor());
        QVERIFY(!SessionTesting::d(s).offlineRecoveryBridge());
        QVERIFY(!s.offlineSync().retryTask());
        QVERIFY(!s.offlineSync().activeDrain());
        QVERIFY(!s.offlineSync().lastSave());
        QVERIFY(!SessionTesting::d(s).notificationScheduler());
        QVERIFY(SessionTesting::d(s).searchCache().isEmpty());
        QVERIFY(!SessionTesting::d(s).visibleSectionsCache());
        QVERIFY(!SessionTesting::d(s).visibleFlatCache());
        // The path is known from the start although nothing has been created there, as
        // constructionReadsAndTouchesNothing checks.
        QCOMPARE(SessionTesting::d(s).workspaceDirectory(), std::optional(fixture.workspacePath()));
        // The session keeps the start of the day and not the instant it read, so two readings on
        // the same day compare equal.
        QCOMPARE(s.calendarDay(), Calendar::system().startOfDay(fixture.now));
    }

    // Every observed property announces itself through its own signal and cannot be written from outside through
    // the meta-object; a write of the value it already holds announces nothing, hook or not.
    void equalWritesAnnounceNothing()
    {
        SessionFixture fixture;
        AppSession& s = *fixture.session;
        const QMetaObject* meta = s.metaObject();
        // propertyOffset() skips what QObject itself declares, such as objectName. The floor of 40
        // keeps the loop below from passing because few or no properties were registered.
        QVERIFY(meta->propertyCount() - meta->propertyOffset() > 40);
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            QVERIFY2(property.hasNotifySignal(), property.name());
            QVERIFY2(!property.isWritable(), property.name());
        }
        int rewritten = 0;
        // The helper passes each property's name and a closure that writes its present value back.
        // A failed QVERIFY2 in this lambda returns from the lambda alone, so the failure is
        // recorded and the remaining properties are still visited.
        AppSessionTesting::rewriteEachObserved(s, [&](const char* name, const std::function<void()>& write) {
            ++rewritten;
            const int index = meta->indexOfProperty(name);
            // This catches both a name that is no property, which gives -1, and one inherited from
            // QObject.
            QVERIFY2(index >= meta->propertyOffset(), name);
            QSignalSpy spy(&s, meta->property(index).notifySignal());
            write();
            QVERIFY2(spy.isEmpty(), name);
        });
        // Ties the helper to the class: a property added to AppSession without a matching rewrite
        // in the helper makes the counts differ.
        QCOMPARE(rewritten, meta->propertyCount() - meta->propertyOffset());
    }

    // A grouped field announces its group through `changed`, and an equal write announces nothing. Each row
    // rewrites every grouped field with its own value, then changes one field of one group.
    void equalGroupedWritesAnnounceNothing_data()
    {
        using Write = std::function<void(AppSession&)>;
        QTest::addColumn<Write>("write");
        QTest::addColumn<AppSession::Group>("group");
        // Each row must write something other than the initial value, here v2 over an unset
        // version. An equal write would announce nothing and the expected count of 1 would fail.
        QTest::newRow("connection") << Write([](AppSession& s) { SessionTesting::of(s).setApiVersion(APIVersion::v2); })
                                    << AppSession::Group::connection;
        QTest::newRow("completed tasks") << Write([](AppSession& s) {
            SessionTesting::of(s).setCompletedTasksHasMore(true);
        }) << AppSession::Group::completedTasks;
        QTest::newRow("projects") << Write([](AppSession& s) { SessionTesting::of(s).setIsLoadingProjects(true); })
                                  << AppSession::Group::projects;
    }

    void equalGroupedWritesAnnounceNothing()
    {
        // QFETCH has to name the type the column was declared with; Write in the data function is
        // an alias of this same type.
        QFETCH(std::function<void(AppSession&)>, write);
        QFETCH(AppSession::Group, group);

        SessionFixture fixture;
        AppSession& s = *fixture.session;
        // One spy covers both halves. It must still be empty after all the rewrites, so the single
        // signal counted at the end belongs to the row's own write.
        QSignalSpy changed(&s, &AppSession::changed);
        int rewritten = 0;
        AppSessionTesting::rewriteEachGrouped(s, [&](const char* name, const std::function<void()>& rewrite) {
            ++rewritten;
            // Not a property of its own: no signal of its own either.
            QVERIFY2(s.metaObject()->indexOfProperty(name) < 0, name);
            rewrite();
        });
        // Guards against a helper that visits few fields or none, which would make the silence
        // checked next meaningless.
        QVERIFY(rewritten > 10);
        QVERIFY(changed.isEmpty());
        write(s);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().value<AppSession::Group>(), group);
    }

    // Any number of changes in one turn announce each group they touch once, at its first change.
    void groupedWritesAnnounceOncePerTurn_data()
    {
        using Write = std::function<void(AppSession&)>;
        QTest::addColumn<Write>("write");
        QTest::addColumn<QList<AppSession::Group>>("groups");
        // All four writes change something, even the user id going from 3 to 4, yet they share one
        // group and give one announcement.
        QTest::newRow("one group, several fields") << Write([](AppSession& s) {
            SessionTesting::of(s).setInstanceInfo(InstanceInfo{});
            SessionTesting::of(s).setAuthMethod(AuthMethod::apiToken);
            SessionTesting::of(s).setCurrentUserID(3);
            SessionTesting::of(s).setCurrentUserID(4);
        }) << QList<AppSession::Group>{AppSession::Group::connection};
        // A change in place is not compared with the old value, so even an empty function
        // announces its group; the second call in the same turn adds nothing.
        QTest::newRow("in place, unchanged") << Write([](AppSession& s) {
            SessionTesting::of(s).modifyCompletedTasks([](QList<VikunjaTask>&) {});
            SessionTesting::of(s).modifyCompletedTasks([](QList<VikunjaTask>&) {});
        }) << QList<AppSession::Group>{AppSession::Group::completedTasks};
        // The expected order is that of first change: the counts announce projects, the completed
        // list announces completedTasks, and the three later writes touch groups already
        // announced.
        QTest::newRow("two groups") << Write([](AppSession& s) {
            SessionTesting::of(s).setProjectTaskCounts({{5, 2}});
            SessionTesting::of(s).setCompletedTasks({task(1, QStringLiteral("Done"))});
            SessionTesting::of(s).setIsLoadingCompletedTasks(true);
            SessionTesting::of(s).setProjectTree({});
            SessionTesting::of(s).setProjectTaskCounts({});
        }) << QList<AppSession::Group>{AppSession::Group::projects, AppSession::Group::completedTasks};
    }

    void groupedWritesAnnounceOncePerTurn()
    {
        QFETCH(std::function<void(AppSession&)>, write);
        QFETCH(QList<AppSession::Group>, groups);

        SessionFixture fixture;
        AppSession& s = *fixture.session;
        QSignalSpy changed(&s, &AppSession::changed);
        // Reads the spy afresh on each call, in order of emission, so it can be used again after
        // the spy is cleared.
        const auto announced = [&] {
            QList<AppSession::Group> list;
            for (const QList<QVariant>& arguments : changed)
                list.append(arguments.first().value<AppSession::Group>());
            return list;
        };
        write(s);
        // No events have been processed yet, so this also shows that announcements go out during
        // the write and are not queued.
        QCOMPARE(announced(), groups);
        // The next turn announces again.
        changed.clear();
        // Ends the turn. The spy is cleared first so that the next check can show that the end of
        // a turn announces nothing by itself.
        QCoreApplication::processEvents();
        QVERIFY(changed.isEmpty());
        SessionTesting::of(s).modifyCompletedTasks([](QList<VikunjaTask>&) {});
        SessionTesting::of(s).modifyCompletedTasks([](QList<VikunjaTask>&) {});
        QCOMPARE(announced(), QList<AppSession::Group>{AppSession::Group::completedTasks});
    }

    // A listener connected after a group was announced in this turn still hears the next change of it.
    void aLateListenerHearsTheNextChange()
    {
        SessionFixture fixture;
        AppSession& s = *fixture.session;
        // This announces the group while the spy is not yet connected. The write back to false
        // comes in the same turn, so a plain once-per-turn rule would swallow it and leave the
        // late listener with an outdated value.
        SessionTesting::of(s).setCompletedTasksHasMore(true);
        QSignalSpy late(&s, &AppSession::changed);
        SessionTesting::of(s).setCompletedTasksHasMore(false);
        QCOMPARE(late.count(), 1);
        QCOMPARE(late.first().first().value<AppSession::Group>(), AppSession::Group::completedTasks);
    }

    // The backend compares by identity: another object is another backend, however alike.
    void clientComparesByIdentity()
    {
        SessionFixture fixture;
        AppSession& s = *fixture.session;
        const auto spy = spyOn(s, "client");
        const auto first = std::make_shared<FakeBackend>();
        SessionTesting::of(s).setClient(first);
        // The same pointer again is an equal write, so the count stays at 1.
        SessionTesting::of(s).setClient(first);
        QCOMPARE(spy->count(), 1);
        // A second fake with the same content still counts as a change, and so does going back to
        // null below.
        SessionTesting::of(s).setClient(std::make_shared<FakeBackend>());
        QCOMPARE(spy->count(), 2);
        SessionTesting::of(s).setClient(nullptr);
        QCOMPARE(spy->count(), 3);
    }

    // The task-list upkeep runs on every write, before the change is announced; an equal write runs it silently.
    void taskWritesRunTheUpkeep()
    {
        SessionFixture fixture;
        AppSession& s = *fixture.session;
        const auto scheduler = std::make_shared<RecordingScheduler>();
        s.attach(scheduler);
        // Attaching hands over the current list at once, so the count starts at 1 and the two
        // writes below bring it to 3.
        QCOMPARE(scheduler->handedLists.size(), 1);

        // No real version is negative, so -1 would show that the handler did not run.
        qint64 versionWhenAnnounced = -1;
        // Samples the version inside the signal. If the upkeep ran after the announcement, this
        // would see 0 instead of 1.
        connect(&s, &AppSession::tasksChanged, this, [&] { versionWhenAnnounced = s.tasksVersion(); });
        const auto spy = spyOn(s, "tasks");

        const QList<VikunjaTask> list{task(1, QStringLiteral("Renew passport"))};
        SessionTesting::of(s).setTasks(list);
        QCOMPARE(spy->count(), 1);
        QCOMPARE(s.tasksVersion(), 1);
        QCOMPARE(versionWhenAnnounced, 1);

        // The same list again: the signal count stays at 1, but the version goes to 2 and the
        // scheduler is handed the list once more. A raised version therefore does not prove that
        // the tasks differ.
        SessionTesting::of(s).setTasks(list);
        QCOMPARE(spy->count(), 1);
        QCOMPARE(s.tasksVersion(), 2);
        QCOMPARE(scheduler->handedLists.size(), 3);
        QCOMPARE(scheduler->handedLists.last(), list);
    }

    // A change in place announces itself once, without comparing, and runs the upkeep of its property.
    void inPlaceChangesAnnounceOnce()
    {
        SessionFixture fixture;
        AppSession& s = *fixture.session;
        SessionTesting::of(s).setTasks({task(1, QStringLiteral("A")), task(2, QStringLiteral("B"))});
        // Taken after the setup write, so the check below measures the in-place change alone.
        const qint64 version = s.tasksVersion();
        const auto tasksSpy = spyOn(s, "tasks");
        // Two tasks are edited inside one call, which makes one signal and one version step;
        // separate calls would give one of each per call.
        SessionTesting::of(s).modifyTasks([](QList<VikunjaTask>& tasks) {
            tasks[0].title = QStringLiteral("A2");
            tasks[1].isFavorite = true;
        });
        QCOMPARE(tasksSpy->count(), 1);
        QCOMPARE(s.tasksVersion(), version + 1);
        QCOMPARE(s.tasks().at(0).title, QStringLiteral("A2"));

        const auto idsSpy = spyOn(s, "mutatingTaskIDs");
        SessionTesting::of(s).modifyMutatingTaskIDs([](AppSession::IDSet& ids) { ids.insert(5); });
        // This closure changes nothing and is still announced, which is why the count reaches 2.
        SessionTesting::of(s).modifyMutatingTaskIDs([](AppSession::IDSet&) {});
        QCOMPARE(idsSpy->count(), 2);
        QCOMPARE(s.mutatingTaskIDs(), AppSession::IDSet{5});
    }

    void confirmationsAreDismissedByWritingFalse()
    {
        SessionFixture fixture;
        AppSession& s = *fixture.session;
        // Whether the confirmation shows follows from this pending record, so setting the record
        // is what opens it.
        SessionTesting::of(s).setPendingLabelDeletion(PendingLabelDeletion{3, QStringLiteral("Errands")});
        QVERIFY(s.isPresentingLabelDeletion());
        // Writing true leaves the record as it is, while writing false drops it, and the
        // confirmation closes with it.
        s.setIsPresentingLabelDeletion(true);
        QVERIFY(s.isPresentingLabelDeletion());
        s.setIsPresentingLabelDeletion(false);
        QVERIFY(!s.pendingLabelDeletion());

        const auto spy = spyOn(s, "pendingProjectArchive");
        // With nothing pending, cancelling writes the empty value over itself and stays silent.
        s.cancelProjectArchive();
        QCOMPARE(spy->count(), 0);
        SessionTesting::of(s).setPendingProjectArchive(PendingProjectArchive{8, QStringLiteral("Home")});
        s.cancelProjectArchive();
        // Two signals: one for setting the record and one for cancelling it.
        QCOMPARE(spy->count(), 2);
        QVERIFY(!s.pendingProjectArchive());
    }

    void taskStateTokenCountsUp()
    {
        SessionFixture fixture;
        // The bump returns the value after counting, so a caller can keep it and later compare it
        // with taskStateToken() to learn whether the state has moved on.
        QCOMPARE(SessionTesting::d(*fixture.session).bumpTaskState(), 1);
        QCOMPARE(SessionTesting::d(*fixture.session).bumpTaskState(), 2);
        QCOMPARE(SessionTesting::d(*fixture.session).taskStateToken(), 2);
    }

    // The scheduler is held weakly; its identity provider outlives neither party's needs.
    void schedulerIsHeldWeakly()
    {
        // Held by pointer so that the session can be destroyed in the middle of the test; `s` must
        // not be used after fixture.reset().
        auto fixture = std::make_unique<SessionFixture>();
        AppSession& s = *fixture->session;
        auto scheduler = std::make_shared<RecordingScheduler>();
        s.attach(scheduler);
        QVERIFY(scheduler->identity);
        // The identity is address, bar, username; with both still empty only the bar is left.
        QCOMPARE(scheduler->identity(), QStringLiteral("|"));

        SessionTesting::of(s).setServerAddress(QStringLiteral("https://Tasks.Example.org/"));
        // The name is trimmed and lowercased for the identity, so "  Ana " becomes "ana" and other
        // spellings of it give the same identity.
        SessionTesting::of(s).setUsername(QStringLiteral("  Ana "));
        // The address is normalised by the session's address rule: no trailing slash.
        QCOMPARE(scheduler->identity(), QStringLiteral("https://tasks.example.org|ana"));
        // In local mode the address and username set above no longer count, and the identity is a
        // fixed word.
        SessionTesting::of(s).setMode(WorkspaceMode::local);
        QCOMPARE(scheduler->identity(), QStringLiteral("local"));

        // Copied out first, because the next line destroys the scheduler that holds it.
        const auto provider = scheduler->identity;
        // The test had the last strong reference. If the session kept one too,
        // notificationScheduler() would still return the object.
        scheduler.reset();
        QVERIFY(!SessionTesting::d(s).notificationScheduler());
        SessionTesting::of(s).setTasks({task(1, QStringLiteral("A"))}); // nobody to hand it to

        // The provider outlives the session here and must answer without touching it, so it cannot
        // rely on a bare reference to the session.
        fixture.reset();
        QCOMPARE(provider(), QStringLiteral("unknown"));
    }

    // Values

    void smartListsAreTheFiveLists()
    {
        const QList<SidebarSelection> cases = SidebarSelection::allCases();
        // The comparison covers order as well as content, so rearranging allCases() fails here.
        QCOMPARE(cases, (QList<SidebarSelection>{SidebarSelection::all(), SidebarSelection::today(),
                                                 SidebarSelection::upcoming(), SidebarSelection::forecast(),
                                                 SidebarSelection::favorites()}));
        QVERIFY(!cases.contains(SidebarSelection::constellation()));
        QVERIFY(!cases.contains(SidebarSelection::completed()));

        QCOMPARE(SidebarSelection::project(3), SidebarSelection::project(3));
        // The number is the same and the kind differs: an id alone does not identify a selection.
        QVERIFY(SidebarSelection::project(3) != SidebarSelection::label(3));
        QVERIFY(SidebarSelection::project(3) != SidebarSelection::project(4));
        // Equal values must hash alike for use as hash keys. Unequal hashes are not required,
        // since collisions are allowed.
        QCOMPARE(qHash(SidebarSelection::label(9)), qHash(SidebarSelection::label(9)));
    }

    // A presentation's identity is its case with ids for records: the same task, retitled, is the same sheet.
    void presentationIdentity()
    {
        const AppPresentation before = AppPresentation::editTask(task(5, QStringLiteral("Draft")));
        const AppPresentation after = AppPresentation::editTask(task(5, QStringLiteral("Final")));
        // Equality and identity are separate questions: the retitled task makes the values
        // unequal, while id() looks past the title and stays the same.
        QVERIFY(before != after);
        QCOMPARE(before.id(), after.id());
        QVERIFY(before.id() != AppPresentation::editTask(task(6, QStringLiteral("Draft"))).id());

        QCOMPARE(AppPresentation::newProject(2).id(), AppPresentation::newProject(2).id());
        // Having no parent is an identity of its own and must not coincide with that of a given
        // parent.
        QVERIFY(AppPresentation::newProject(2).id() != AppPresentation::newProject(std::nullopt).id());
        QCOMPARE(AppPresentation::newProject(std::nullopt).parentID(), std::nullopt);

        Project project;
        project.id = 4;
        Project renamed = project;
        renamed.title = QStringLiteral("Renamed");
        QCOMPARE(AppPresentation::editProject(project).id(), AppPresentation::editProject(renamed).id());
        // The same record in another sheet is another presentation.
        QVERIFY(AppPresentation::editProject(project).id() != AppPresentation::projectInfo(project).id());
        QVERIFY(AppPresentation::plain(AppPresentation::Kind::settings) !=
                AppPresentation::plain(AppPresentation::Kind::newLabel));
        QCOMPARE(AppPresentation::plain(AppPresentation::Kind::settings).id(),
                 AppPresentation::plain(AppPresentation::Kind::settings).id());
    }

    void recordValuesCompareEveryField()
    {
        // The extra parentheses are needed because the preprocessor would split the macro's
        // arguments at commas inside braces; commas inside a call's parentheses, as in task(1,
        // ...), are protected already.
        QCOMPARE((PendingProjectDeletion{1, QStringLiteral("A"), 2, 3}),
                 (PendingProjectDeletion{1, QStringLiteral("A"), 2, 3}));
        // The two records differ in their last field alone, so an equality that left it out would
        // be caught.
        QVERIFY((PendingProjectDeletion{1, QStringLiteral("A"), 2, 3}) !=
                (PendingProjectDeletion{1, QStringLiteral("A"), 2, 4}));
        QVERIFY((PendingCommentDeletion{1, 2, 3}) != (PendingCommentDeletion{1, 2, 4}));
        QVERIFY(PendingTaskDeletion{task(1, QStringLiteral("A"))} != PendingTaskDeletion{task(1, QStringLiteral("B"))});

        const TaskResolution completed{1, TaskResolution::Completed{task(1, QStringLiteral("A"))}};
        QCOMPARE(completed, (TaskResolution{1, TaskResolution::Completed{task(1, QStringLiteral("A"))}}));
        QVERIFY(completed != (TaskResolution{2, TaskResolution::Completed{task(1, QStringLiteral("A"))}}));
        QVERIFY((TaskResolution{1, TaskResolution::Deleted{1}}) != (TaskResolution{1, TaskResolution::Deleted{2}}));
        // The outer id and the task are equal and only -1 against -2 differs, so the comparison
        // has to reach into the fields of the case itself.
        QVERIFY((TaskResolution{1, TaskResolution::Rekeyed{-1, task(9, QStringLiteral("A"))}}) !=
                (TaskResolution{1, TaskResolution::Rekeyed{-2, task(9, QStringLiteral("A"))}}));
        // Another case with the same id is another kind.
        QVERIFY((TaskResolution{1, TaskResolution::Deleted{9}}) !=
                (TaskResolution{1, TaskResolution::Completed{task(9, QStringLiteral("A"))}}));

        QVERIFY(CompletedTasksScope::all() != CompletedTasksScope::project(1));
        QCOMPARE(CompletedTasksScope::project(1), CompletedTasksScope::project(1));

        VisibleFlatCacheKey key{3, SidebarSelection::today(), QStringLiteral("milk"), TaskListSortOption::title};
        VisibleFlatCacheKey other = key;
        QCOMPARE(key, other);
        // The sort option is part of the key, so a list cached under one order cannot be taken for
        // another.
        other.sort = TaskListSortOption::priority;
        QVERIFY(key != other);
        VisibleSectionsCacheKey sections{3, std::nullopt, QString(), Instant::fromSecs(0)};
        VisibleSectionsCacheKey nextDay = sections;
        // 86400 seconds are 24 hours. With everything else equal, the new day alone makes a
        // different key, so sections built for yesterday are not reused.
        nextDay.calendarDay = Instant::fromSecs(86400);
        QVERIFY(sections != nextDay);

        VikunjaLabel label;
        label.id = 2;
        QCOMPARE((TaskLabelSummary{2, label, 1}), (TaskLabelSummary{2, label, 1}));
        QVERIFY((TaskLabelSummary{2, label, 1}) != (TaskLabelSummary{2, label, 2}));
    }

    // Background work

    void backgroundTaskKeepsItsWorkAliveAndCanBeJoined()
    {
        int runs = 0;
        BackgroundTaskHandle handle;
        {
            auto counter = std::make_shared<int>(0);
            // A lambda's captures live in the lambda object and not in its coroutine's frame.
            // BackgroundTask must therefore keep the closure itself until the work ends, or the
            // counter would be gone when the body resumes.
            handle = BackgroundTask::start([counter, &runs](CancellationToken token) -> QCoro::Task<void> {
                // The sleep suspends the body, so the enclosing block ends and drops its own
                // reference to the counter before the increment runs.
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
                ++*counter; // the closure is still alive here
                runs = *counter;
                token.throwIfCancelled();
            });
        }
        const auto waiter = runToEnd(handle->wait());
        QVERIFY(waiter.finished);
        QVERIFY(!waiter.error);
        QCOMPARE(runs, 1);
        QVERIFY(handle->isFinished());
    }

    void backgroundTaskStopsWhenCancelled()
    {
        // The loop has no exit but the throw, so this work ends only by noticing a cancellation,
        // which it checks for after each sleep of 2 ms.
        const BackgroundTaskHandle handle = BackgroundTask::start([](CancellationToken token) -> QCoro::Task<void> {
            while (true) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(2));
                token.throwIfCancelled();
            }
        });
        // Both waiters are attached before the cancel, and watch() returns without waiting for the
        // end. Each of them must receive the CancellationError, not just the first.
        auto first = watch(handle->wait());
        auto second = watch(handle->wait());
        handle->cancel();
        QVERIFY(waitUntilFinished(first));
        QVERIFY(waitUntilFinished(second));
        QVERIFY(first->errorAs<CancellationError>());
        QVERIFY(second->errorAs<CancellationError>());
        QVERIFY(handle->isCancelled());
    }
};

// The coroutines and timers need the event loop of a QCoreApplication, which this main provides
// without a display.
QTEST_GUILESS_MAIN(TestAppSession)
#include "tst_appsession.moc"
