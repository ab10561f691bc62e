// The end of a session: the one reset of the working state (its fields, in order), ending with and without the
// saved credential, and the user's sign-out at once or after sending the queued changes.
#include "FakeBackend.h"
#include "SessionFakes.h"
#include "SessionTesting.h"
#include "TaskOutcome.h"
#include "VikunjaTestServer.h"

#include "Offline/OfflineStore.h"
#include "Offline/OutboxFile.h"
#include "Server/APIClient.h"
#include "Session/AppSession.h"
#include "Session/TaskAttachmentFileCache.h"

#include <QFileInfo>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QNetworkCookie>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The same value feeds the session, the keyring account and the offline store. If one of them used
// another address, the checks on stored items would look in the wrong place and pass or fail for
// the wrong reason.
const QString kAddress = QStringLiteral("https://tasks.example.com");
// Compared with the session's message character by character, so a change of wording in the
// session must be repeated here.
const QString kNotRemoved = QStringLiteral(
    "The saved credential could not be removed from the keyring, so this device may sign itself back in on the next "
    "launch.");
const QString kNotRemovedTitle = QStringLiteral("Signed Out — Credential Not Removed");

// Every sample task belongs to project 5, the id that fillEverything gives its one project and its
// sidebar selection, so the filled state is consistent in itself.
VikunjaTask task(qint64 id, const QString& title)
{
    VikunjaTask t;
    t.id = id;
    t.title = title;
    t.projectID = 5;
    return t;
}

// A signed-in server session over the in-memory backend, with a keyring in memory and the account's offline files.
struct EndingSession
{
    // Declared first and so destroyed last: the session, whose settings and workspace lie in this
    // folder, is gone before the folder is removed.
    QTemporaryDir folder;
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    std::shared_ptr<KeychainTokenStore> tokens = std::make_shared<KeychainTokenStore>(keychain);
    // The session receives the plain address of this object, so it must stay declared before the
    // session in order to outlive it.
    FakeAppActivation activation;
    std::unique_ptr<AppSession> session;
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    // The key under which the token and the cookies are stored. It is computed once from kAddress
    // and does not follow a later setServerAddress, which the test with the address that does not
    // normalise relies on.
    QString account = KeychainTokenStore::account(QUrl(kAddress));

    // Writes the signed-in state straight into the session instead of going through a sign-in,
    // then lays down what a sign-in would have left behind: a token, cookies, an outbox file and a
    // cache file. Each test thus starts with everything that an ending could remove.
    EndingSession()
    {
        const QString workspace = folder.filePath(QStringLiteral("Kovra"));
        // Settings and workspace both lie in the temporary folder, and the clock returns one fixed
        // instant, so a run depends neither on the user's files nor on the time of day.
        session = std::make_unique<AppSession>(
            tokens, UserDefaults::openFile(folder.filePath(QStringLiteral("settings.json"))), NetworkManagerFactory(),
            workspace, std::make_shared<FileOperations>(), [] { return std::make_shared<FakeNetworkPathSource>(); },
            &activation, [] { return Instant::fromSecs(1'800'000'000); });
        SessionTesting::of(session).setMode(WorkspaceMode::server);
        SessionTesting::of(session).setServerAddress(kAddress);
        SessionTesting::of(session).setUsername(QStringLiteral("ada"));
        SessionTesting::of(session).setClient(backend);
        // Must be built from the same workspace, address and user name as files(), because the
        // tests judge the session's file handling by looking at the paths that files() yields.
        session->offlineSync().setStore(
            std::make_shared<OfflineStore>(workspace, QUrl(kAddress), QStringLiteral("ada")));
        SessionTesting::of(session).setPhase(SessionPhase::signedIn);

        keychain->put(KeychainTokenStore::service, account, "tk_secret");
        keychain->put(KeychainTokenStore::cookieService, account, "refresh=abc; Domain=tasks.example.com");
        // This writes only the file. A test that needs queued changes in the running session also
        // has to hand them over with setOutbox.
        files().saveOutbox(queued());
        CachedWorkspace cache;
        cache.username = QStringLiteral("ada");
        files().saveCache(cache);
    }

    // Builds a fresh accessor on each call instead of asking the session for its store. The
    // session drops its store when it is reset, and the files must still be checkable after that.
    OfflineStoreCore files() const
    {
        return OfflineStoreCore(folder.filePath(QStringLiteral("Kovra")), QUrl(kAddress), QStringLiteral("ada"));
    }
    // Holds one queued deletion, of task 7. The entry gets a new UUID on each call, so the outbox
    // in the file and one set in the session are alike in content but not in entry id.
    static OutboxFile queued()
    {
        OutboxFile outbox;
        outbox.entries.append(OutboxEntry{QUuid::createUuid(), OutboxOperation::deleteTask(7)});
        return outbox;
    }
    // Asks the keyring itself and not the session, so the answer stays valid after the session has
    // forgotten its account.
    bool tokenStored() const { return keychain->item(KeychainTokenStore::service, account).has_value(); }
    bool cookiesStored() const { return keychain->item(KeychainTokenStore::cookieService, account).has_value(); }
    bool outboxFileThere() const { return QFileInfo::exists(files().outboxPath()); }
    bool cacheFileThere() const { return QFileInfo::exists(files().cachePath()); }

    // Fills every field the reset clears with something that is not its reset value.
    void fillEverything()
    {
        AppSession& s = *session;
        Project home;
        home.id = 5;
        home.title = QStringLiteral("Home");
        home.maxPermission = 2;
        // The writes from here on need values that differ from what the reset leaves. A field
        // added to the reset should get such a value here too, or its check would pass without the
        // reset doing anything.
        SessionTesting::of(s).setCurrentUserID(1);
        SessionTesting::of(s).setProjects({home});
        SessionTesting::of(s).setProjectTree({ProjectNode{home, {}}});
        SessionTesting::of(s).setProjectsByID({{5, home}});
        SessionTesting::of(s).setProjectPaths({ProjectPath{home, QStringLiteral("Home")}});
        SessionTesting::of(s).setWritableProjectPaths({ProjectPath{home, QStringLiteral("Home")}});
        SessionTesting::of(s).setWritableProjectIDs({5});
        SessionTesting::of(s).setSavedFilters({home});
        SessionTesting::of(s).setLabelCatalog({VikunjaLabel{3, QStringLiteral("Errands"), {}}});
        SessionTesting::of(s).setAttachmentsByTaskID({{1, {}}});
        SessionTesting::of(s).setLoadingAttachmentTaskIDs({1});
        SessionTesting::of(s).setSearchCache({{1, {QStringLiteral("w"), QStringLiteral("t"), QStringLiteral("t")}}});
        SessionTesting::of(s).setTaskResolutions({TaskResolution{1, TaskResolution::Deleted{4}}});
        // Matches the single resolution above. The list is cleared by the reset while this number
        // stays, so the tests look for an empty list together with a 1.
        SessionTesting::of(s).setTaskResolutionSequence(1);
        SessionTesting::of(s).setAssignableUsers({VikunjaUser{2, QStringLiteral("Bo"), QStringLiteral("bo")}});
        SessionTesting::of(s).setAssignableUsersProjectID(5);
        SessionTesting::of(s).setIsLoadingAssignableUsers(true);
        SessionTesting::of(s).setCompletedTasks({task(8, QStringLiteral("Done"))});
        SessionTesting::of(s).setCompletedTasksScope(CompletedTasksScope::all());
        SessionTesting::of(s).setCompletedTasksHasMore(true);
        // The reset value of the page is 1 and not 0, so 3 shows that it was really put back.
        SessionTesting::of(s).setCompletedTasksNextPage(3);
        SessionTesting::of(s).setIsLoadingCompletedTasks(true);
        SessionTesting::of(s).setCompletedTasksLoadFailed(true);
        SessionTesting::of(s).setSavedFilterTasks({task(9, QStringLiteral("Filtered"))});
        SessionTesting::of(s).setCommentsByTaskID({{1, {}}});
        SessionTesting::of(s).setLoadingCommentTaskIDs({1});
        SessionTesting::of(s).setCommentsRequestSeq({{1, 4}});
        SessionTesting::of(s).setPendingCommentDeletion(PendingCommentDeletion{1, 2, 5});
        SessionTesting::of(s).setPendingProjectArchive(PendingProjectArchive{5, QStringLiteral("Home")});
        SessionTesting::of(s).setTasks({task(1, QStringLiteral("Open"))});
        SessionTesting::of(s).setHasLoadedTasks(true);
        SessionTesting::of(s).setInstanceInfo(InstanceInfo{});
        SessionTesting::of(s).setApiVersion(APIVersion::v2);
        // Markdown is chosen because the reset returns to html; filling in html would prove
        // nothing.
        SessionTesting::of(s).setDescriptionFormat(TaskDescriptionFormat::markdown);
        SessionTesting::of(s).setPresentation(AppPresentation::plain(AppPresentation::Kind::settings));
        SessionTesting::of(s).setPendingTaskDeletion(PendingTaskDeletion{task(1, QStringLiteral("Open"))});
        SessionTesting::of(s).setPendingProjectDeletion(PendingProjectDeletion{5, QStringLiteral("Home"), 0, 1});
        SessionTesting::of(s).setPendingLabelDeletion(PendingLabelDeletion{3, QStringLiteral("Errands")});
        SessionTesting::of(s).setIsSavingStructure(true);
        SessionTesting::of(s).setQueuedTaskDeletion(task(1, QStringLiteral("Open")));
        SessionTesting::of(s).setMutatingTaskIDs({1});
        SessionTesting::of(s).setIsLoadingTasks(true);
        SessionTesting::of(s).setIsLoadingProjects(true);
        SessionTesting::of(s).setIsLoadingLabels(true);
        SessionTesting::of(s).setIsSavingTask(true);
        SessionTesting::of(s).setIsOffline(true);
        // The same id as in the deletion made by queued(), so the mark and the outbox agree.
        SessionTesting::of(s).setPendingSyncTaskIDs({7});
        SessionTesting::of(s).setFailedOfflineCreateIDs({-1});
        // A separate outbox object for the session, in addition to the file that the constructor
        // wrote. The reset has to let go of this one.
        s.offlineSync().setOutbox(std::make_shared<OutboxFile>(queued()));
        SessionTesting::of(s).setTaskLoadFailureIsShowing(true);
        // The body returns without waiting for anything. The reset only needs a handle to drop,
        // and no real refresh can interfere with the recorded order.
        SessionTesting::of(s).setActiveRefresh(
            BackgroundTask::start([](CancellationToken) -> QCoro::Task<void> { co_return; }));
        // Kept by the reset.
        SessionTesting::of(s).setSelection(SidebarSelection::project(5));
        // The kept fields get recognisable values as well, so that a reset that grew too wide is
        // noticed when they are compared afterwards.
        SessionTesting::of(s).setSearchText(QStringLiteral("bank"));
        SessionTesting::of(s).setErrorMessage(QStringLiteral("Shown"));
        SessionTesting::of(s).setErrorTitle(QStringLiteral("Title"));
        SessionTesting::of(s).setAuthMethod(AuthMethod::apiToken);
        SessionTesting::of(s).setNeedsTOTPPasscode(true);
        SessionTesting::of(s).setIsAuthenticating(true);
        SessionTesting::of(s).setIsConnectingServer(true);
        SessionTesting::of(s).setLatestAttempt(4);
        SessionTesting::of(s).setAutomaticReconnectionEnabled(true);
        // Last: the selection check of the writes above would clear it.
        SessionTesting::of(s).setSelectedTaskID(1);
    }
};

} // namespace

// Records the names of the session's properties in the order their change signals arrive.
class ChangeRecorder : public QObject
{
    Q_OBJECT
public:
    // Connects the notify signal of each property to the one slot and remembers which index
    // belongs to which name. Starting at propertyOffset() leaves out what the base classes
    // declare. Create the recorder after the state is filled, or the filling is recorded too.
    explicit ChangeRecorder(AppSession& session)
    {
        const QMetaObject* meta = session.metaObject();
        // Connecting signals found at run time needs the slot as a QMetaMethod as well. It is
        // looked up by its signature text, so renaming changed() without changing this string
        // breaks every connection.
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("changed()"));
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            // The hash keeps one name per signal. Two properties sharing a notify signal would
            // both be recorded under the later name, once for each connection, so the comparison
            // of names counts on a separate signal per property.
            m_names.insert(property.notifySignalIndex(), QString::fromLatin1(property.name()));
            connect(&session, property.notifySignal(), this, slot);
        }
    }
    QStringList names;

public slots:
    // senderSignalIndex() is meaningful only while a signal is being delivered, so this works as a
    // slot and not as an ordinary call. An index missing from the hash would append an empty name.
    void changed() { names.append(m_names.value(senderSignalIndex())); }

private:
    // Maps the method index of a notify signal to its property name, the same kind of index that
    // senderSignalIndex() returns.
    QHash<int, QString> m_names;
};

// Each test builds its own EndingSession, so the tests share no session, keyring or offline files.
// Only the attachment cache directory is common to them. The coroutines are driven to their end by
// runToEnd, and failed() is checked so that an exception cannot pass as a quiet success.
class TestSessionSignOut : public QObject
{
    Q_OBJECT

    QTemporaryDir m_cache;

    // Puts a downloaded attachment into the cache, to see it wiped.
    static QString cachedAttachment()
    {
        // Returns the path of the written file, which a test keeps in order to ask later whether
        // that file still exists.
        return runToEnd(TaskAttachmentFileCache::write("bytes", 1, 2, QStringLiteral("a.txt"))).get();
    }

private slots:
    // Runs before the first test, so that on systems using the XDG directories the attachments are
    // written to, and wiped from, a temporary folder and not the cache of the user running the
    // tests.
    void initTestCase() { qputenv("XDG_CACHE_HOME", m_cache.path().toUtf8()); }

    void theResetClearsItsFieldsInOrder()
    {
        EndingSession e;
        e.fillEverything();
        AppSession& s = *e.session;
        // The counters are read after the filling, which may itself have moved them. The checks
        // below therefore compare steps and not absolute values.
        const qint64 refreshGeneration = SessionTesting::d(s).refreshGeneration();
        const qint64 drainGeneration = s.offlineSync().drainGeneration();
        const qint64 projectsSeq = SessionTesting::d(s).projectsRequestSeq();
        const qint64 labelsSeq = SessionTesting::d(s).labelsRequestSeq();
        const qint64 usersSeq = SessionTesting::d(s).assignableUsersRequestSeq();
        const qint64 token = SessionTesting::d(s).taskStateToken();

        // Both observers start only now, so nothing announced by fillEverything counts towards the
        // reset.
        ChangeRecorder recorder(s);
        QSignalSpy groups(&s, &AppSession::changed);
        // A new turn: the groups the filling announced may be announced again.
        QCoreApplication::processEvents();
        // Called directly and not through endSession, which would also deal with the credential,
        // the files and the message.
        SessionTesting::d(s).clearSessionState();

        // The order of the reset's own writes; the label index and counts that the upkeep derives are left out.
        const QStringList expected{
            QStringLiteral("activeRefresh"),
            QStringLiteral("client"),
            QStringLiteral("projects"),
            QStringLiteral("projectsByID"),
            QStringLiteral("projectPaths"),
            QStringLiteral("writableProjectPaths"),
            QStringLiteral("writableProjectIDs"),
            QStringLiteral("savedFilters"),
            QStringLiteral("labelCatalog"),
            QStringLiteral("attachmentsByTaskID"),
            QStringLiteral("loadingAttachmentTaskIDs"),
            QStringLiteral("taskResolutions"),
            QStringLiteral("selectedTaskID"),
            QStringLiteral("assignableUsers"),
            QStringLiteral("assignableUsersProjectID"),
            QStringLiteral("isLoadingAssignableUsers"),
            QStringLiteral("savedFilterTasks"),
            QStringLiteral("commentsByTaskID"),
            QStringLiteral("loadingCommentTaskIDs"),
            QStringLiteral("pendingCommentDeletion"),
            QStringLiteral("pendingProjectArchive"),
            QStringLiteral("tasks"),
            QStringLiteral("presentation"),
            QStringLiteral("pendingTaskDeletion"),
            QStringLiteral("pendingProjectDeletion"),
            QStringLiteral("pendingLabelDeletion"),
            QStringLiteral("isSavingStructure"),
            QStringLiteral("mutatingTaskIDs"),
            QStringLiteral("isLoadingTasks"),
            QStringLiteral("isSavingTask"),
            QStringLiteral("isOffline"),
            QStringLiteral("pendingSyncTaskIDs"),
            QStringLiteral("phase"),
        };
        // Removed by name wherever it occurs, so the upkeep may announce it at any position and
        // any number of times without disturbing the order under test.
        const QStringList derived{QStringLiteral("labelSummaries")};
        QStringList own = recorder.names;
        own.removeIf([&](const QString& name) { return derived.contains(name); });
        // Compares the whole list: a missing name, an additional one, a repeated one or two
        // swapped ones all fail. The old refresh is let go first and the phase changes last, so
        // whoever reacts to the phase finds the other fields already cleared.
        QCOMPARE(own, expected);

        // Exactly one step per reset. With a generation of 3 before, it is 4 here and 5 after the
        // second reset below.
        QCOMPARE(SessionTesting::d(s).refreshGeneration(), refreshGeneration + 1);
        QCOMPARE(s.offlineSync().drainGeneration(), drainGeneration + 1);
        QCOMPARE(SessionTesting::d(s).projectsRequestSeq(), projectsSeq + 1);
        QCOMPARE(SessionTesting::d(s).labelsRequestSeq(), labelsSeq + 1);
        QCOMPARE(SessionTesting::d(s).assignableUsersRequestSeq(), usersSeq + 1);
        QVERIFY(!s.offlineSync().activeDrain());
        QVERIFY(SessionTesting::d(s).searchCache().isEmpty());
        QVERIFY(SessionTesting::d(s).commentsRequestSeq().isEmpty());
        QCOMPARE(SessionTesting::d(s).completedTasksNextPage(), 1);
        QVERIFY(!SessionTesting::d(s).queuedTaskDeletion());
        // The session lets go of its outbox and store here, but that is not a removal from disk;
        // the files are handled by the endings tested further down.
        QVERIFY(!s.offlineSync().outbox());
        QVERIFY(!s.offlineSync().store());
        QVERIFY(!s.offlineSync().hasReportedWriteFailure());
        QVERIFY(!SessionTesting::d(s).taskLoadFailureIsShowing());
        // Cleared without an announcement: no view follows them.
        QVERIFY(s.taskResolutions().isEmpty());
        QVERIFY(!SessionTesting::d(s).hasLoadedTasks());
        QVERIFY(!SessionTesting::d(s).isLoadingLabels());
        QVERIFY(SessionTesting::d(s).failedOfflineCreateIDs().isEmpty());
        QVERIFY(s.labelsByID().isEmpty());
        // The grouped fields are cleared and each group announced once.
        QVERIFY(!s.currentUserID());
        QVERIFY(s.projectTree().isEmpty());
        // fillEverything never sets the counts itself. They have to come out empty because the
        // projects and tasks they rest on are gone.
        QVERIFY(s.projectTaskCounts().isEmpty());
        QVERIFY(!s.isLoadingProjects());
        QVERIFY(s.completedTasks().isEmpty());
        QVERIFY(!s.completedTasksScope());
        QVERIFY(!s.completedTasksHasMore());
        QVERIFY(!s.isLoadingCompletedTasks());
        QVERIFY(!s.completedTasksLoadFailed());
        QVERIFY(!s.instanceInfo());
        QVERIFY(!s.apiVersion());
        QCOMPARE(s.descriptionFormat(), TaskDescriptionFormat::html);
        // Count and union are needed together. If completedTasks were announced twice and projects
        // not at all, the count would still be 3, but the union would lack projects.
        AppSession::Groups announced;
        for (const QList<QVariant>& arguments : groups)
            announced |= arguments.first().value<AppSession::Group>();
        // Read without returning to the event loop, so the groups must be announced during the
        // reset itself and not in a later turn.
        QCOMPARE(groups.count(), 3);
        QCOMPARE(announced,
                 AppSession::Group::connection | AppSession::Group::completedTasks | AppSession::Group::projects);

        // Left alone: the account, the sidebar, the message, the sign-in form and the counters that only grow.
        QCOMPARE(s.serverAddress(), kAddress);
        QCOMPARE(s.username(), QStringLiteral("ada"));
        QCOMPARE(s.authMethod(), AuthMethod::apiToken);
        QCOMPARE(s.mode(), WorkspaceMode::server);
        QCOMPARE(s.selection(), std::optional(SidebarSelection::project(5)));
        QCOMPARE(s.searchText(), QStringLiteral("bank"));
        QCOMPARE(s.errorMessage(), std::optional(QStringLiteral("Shown")));
        QCOMPARE(s.errorTitle(), std::optional(QStringLiteral("Title")));
        QVERIFY(s.needsTOTPPasscode());
        QVERIFY(s.isAuthenticating());
        QVERIFY(s.isConnectingServer());
        QCOMPARE(SessionTesting::d(s).latestAttempt(), 4);
        // Unlike the generations and request numbers above, this token is not moved by the reset.
        QCOMPARE(SessionTesting::d(s).taskStateToken(), token);
        QCOMPARE(SessionTesting::d(s).taskResolutionSequence(), 1);
        QVERIFY(SessionTesting::d(s).automaticReconnectionEnabled());

        // A second reset only raises the counters again, and announces nothing.
        recorder.names.clear();
        groups.clear();
        // Starts a new turn again. Otherwise the silence checked below could come from groups
        // already announced in this turn and not from the reset finding nothing to change.
        QCoreApplication::processEvents();
        SessionTesting::d(s).clearSessionState();
        QCOMPARE(recorder.names, QStringList());
        QVERIFY(groups.isEmpty());
        // The counters move even when there is nothing left to clear, so two resets in a row
        // remain distinguishable.
        QCOMPARE(SessionTesting::d(s).refreshGeneration(), refreshGeneration + 2);
        QCOMPARE(SessionTesting::d(s).projectsRequestSeq(), projectsSeq + 2);
        QCOMPARE(SessionTesting::d(s).labelsRequestSeq(), labelsSeq + 2);
        QCOMPARE(SessionTesting::d(s).assignableUsersRequestSeq(), usersSeq + 2);
    }

    // The move of a local workspace to a server resets only the caches, and keeps the offline marks and the
    // records.
    void theCacheResetKeepsRecordsAndOfflineMarks()
    {
        EndingSession e;
        e.fillEverything();
        AppSession& s = *e.session;
        // The narrower of the two resets. The checks come in two halves: first what it clears,
        // then what the full reset would have cleared too but this one must keep.
        SessionTesting::d(s).resetWorkspaceCaches();
        QVERIFY(s.taskResolutions().isEmpty());
        QCOMPARE(SessionTesting::d(s).taskResolutionSequence(), 1);
        // The selection is cleared although task 1, to which it pointed, is still in the list.
        QVERIFY(!s.selectedTaskID());
        QVERIFY(s.completedTasks().isEmpty());
        QVERIFY(!s.pendingProjectArchive());
        QCOMPARE(s.tasks().size(), 1);
        QCOMPARE(s.projects().size(), 1);
        QCOMPARE(s.labelCatalog().size(), 1);
        QVERIFY(s.client());
        // The -1 and the 7 are the values from fillEverything. They refer to offline work that is
        // still open, so losing them would lose track of it.
        QCOMPARE(SessionTesting::d(s).failedOfflineCreateIDs(), AppSession::IDSet{-1});
        QCOMPARE(s.pendingSyncTaskIDs(), AppSession::IDSet{7});
        QCOMPARE(s.phase(), SessionPhase::signedIn);
    }

    void endingWithTheTokenRemovesCredentialCookiesAndCache()
    {
        EndingSession e;
        // Written before the ending, so that its absence afterwards shows a wipe.
        const QString attachment = cachedAttachment();
        // The first argument becomes the message shown; true asks for the stored credential to go
        // as well. The cookies and the cache file go with it.
        QVERIFY(!runToEnd(SessionTesting::d(*e.session).endSession(QStringLiteral("Bye."), true)).failed());
        QCOMPARE(e.session->phase(), SessionPhase::signedOut);
        QCOMPARE(e.session->errorMessage(), std::optional(QStringLiteral("Bye.")));
        QVERIFY(!e.session->errorTitle());
        QVERIFY(!e.tokenStored());
        QVERIFY(!e.cookiesStored());
        // The old backend is invalidated as well as dropped, which matters to anyone still holding
        // a pointer to it, as this test does.
        QVERIFY(e.backend->invalidated);
        QVERIFY(!e.cacheFileThere());
        // The queued changes stay: only a sign-out drops them.
        QVERIFY(e.outboxFileThere());
        QVERIFY(!QFileInfo::exists(attachment));
        QCOMPARE(e.session->serverAddress(), kAddress);
        QCOMPARE(e.session->username(), QStringLiteral("ada"));
    }

    void aSaveUnderWayDoesNotBringTheCacheBack()
    {
        EndingSession e;
        SessionTesting::of(e.session).setTasks({task(1, QStringLiteral("Open"))});
        // Starts a save that is not waited for. The ending must let it finish before deleting, or
        // the save would write the cache file anew after the deletion.
        SessionTesting::d(*e.session).persistOfflineState();
        // Guards the setup: without a save under way the test would pass without testing the
        // order.
        QVERIFY(e.session->offlineSync().lastSave());
        QVERIFY(!runToEnd(SessionTesting::d(*e.session).endSession(std::nullopt, true)).failed());
        QVERIFY(!e.cacheFileThere());
        QVERIFY(e.outboxFileThere());
    }

    void endingWithoutTheTokenOnlyResets()
    {
        EndingSession e;
        // An old message is set on purpose, since an ending without a message has to clear it and
        // not merely leave it unset.
        SessionTesting::of(e.session).setErrorMessage(QStringLiteral("An old message"));
        SessionTesting::of(e.session).setErrorTitle(QStringLiteral("Old"));
        const QString attachment = cachedAttachment();
        // With false, the token, the cookies and the cache file stay on the device, while the
        // session in memory is reset all the same.
        QVERIFY(!runToEnd(SessionTesting::d(*e.session).endSession(std::nullopt, false)).failed());
        QCOMPARE(e.session->phase(), SessionPhase::signedOut);
        // No message clears the one showing.
        QVERIFY(!e.session->errorMessage());
        QVERIFY(!e.session->errorTitle());
        QVERIFY(e.tokenStored());
        QVERIFY(e.cookiesStored());
        QVERIFY(e.cacheFileThere());
        QVERIFY(e.backend->invalidated);
        // The attachments are wiped in both kinds of ending, unlike the cache file, which depends
        // on the second argument.
        QVERIFY(!QFileInfo::exists(attachment));
    }

    // Two ways for the credential to stay: the keyring refuses the deletion, or the address cannot
    // be turned into an account to delete. Both must lead to the same warning.
    void aCredentialThatStaysIsTheOnlyMessage_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("keyringFails");
        QTest::newRow("the keyring refuses") << kAddress << true;
        QTest::newRow("an address that does not normalise") << QStringLiteral("user:pw@tasks.example.com") << false;
    }
    void aCredentialThatStaysIsTheOnlyMessage()
    {
        QFETCH(QString, address);
        QFETCH(bool, keyringFails);
        EndingSession e;
        // Changed only after the fixture has stored its items under kAddress, so the session can
        // no longer derive their account from its own address.
        SessionTesting::of(e.session).setServerAddress(address);
        if (keyringFails)
            e.keychain->fail(QStringLiteral("delete"), KeychainTokenStore::service, -25300);
        // The message about the expired session is passed in but must not appear. The warning
        // replaces it, because it tells the user that the device may sign itself back in.
        QVERIFY(!runToEnd(SessionTesting::d(*e.session)
                              .endSession(QStringLiteral("Your session expired. Please sign in again."), true))
                     .failed());
        // Failing to remove the credential does not stop the ending: the session is signed out and
        // its backend invalidated regardless.
        QCOMPARE(e.session->phase(), SessionPhase::signedOut);
        QCOMPARE(e.session->errorMessage(), std::optional(kNotRemoved));
        QCOMPARE(e.session->errorTitle(), std::optional(kNotRemovedTitle));
        QVERIFY(e.backend->invalidated);
    }

    void signingOutOfALocalWorkspaceDoesNothing()
    {
        EndingSession e;
        // Everything else remains as in a signed-in server session, so the mode alone has to make
        // both calls stop early.
        SessionTesting::of(e.session).setMode(WorkspaceMode::local);
        QVERIFY(!runToEnd(e.session->signOut()).failed());
        // False means that no sign-out took place, the same answer as when queued changes could
        // not be sent.
        QCOMPARE(runToEnd(e.session->signOutAfterDraining()).get(), false);
        QCOMPARE(e.session->phase(), SessionPhase::signedIn);
        QVERIFY(e.session->offlineSync().store());
        QVERIFY(e.tokenStored());
        // No call at all reached the backend, neither a log-out nor an attempt to send changes.
        QVERIFY(e.backend->calls().isEmpty());
    }

    // Through the real client and the loopback server: the log-out goes out, whatever it answers the token,
    // the cookies and the offline files go.
    void signingOutTellsTheServerAndDropsEverything_data()
    {
        QTest::addColumn<int>("logoutStatus");
        QTest::newRow("server accepts") << 200;
        QTest::newRow("server fails") << 500;
    }
    void signingOutTellsTheServerAndDropsEverything()
    {
        QFETCH(int, logoutStatus);
        VikunjaTestServer server;
        server.script(QStringLiteral("POST"), QStringLiteral("/api/v2/logout"), Reply::json(logoutStatus, "{}"));
        EndingSession e;
        // Held here as well as in the session, so that its token, cookies and state can still be
        // examined once the session has dropped it.
        const auto client = std::make_shared<APIClient>(server.baseUrl());
        client->setToken(QStringLiteral("secret"), AuthMethod::password);
        QVERIFY(!runToEnd(client->discover()).failed());
        QNetworkCookie cookie("refresh", "abc");
        // The cookie must belong to the host of the test server, whose address is not known before
        // the server runs.
        cookie.setDomain(server.baseUrl().host());
        client->restoreCookies({cookie});
        // Confirms that the cookie was taken in; otherwise the empty list checked after the
        // sign-out would mean nothing.
        QCOMPARE(client->exportCookies().size(), 1);
        // Replaces the fake backend while the session's address stays kAddress. The log-out
        // therefore goes to the test server, but the keyring items and files are found by the
        // session's own account.
        SessionTesting::of(e.session).setClient(client);
        // Forgets the requests made by discover(), so that the first one recorded from here on has
        // to be the log-out.
        server.clearRequests();

        QVERIFY(!runToEnd(e.session->signOut()).failed());
        QVERIFY(!server.requests().isEmpty());
        QCOMPARE(server.requests().first().method, QByteArray("POST"));
        QCOMPARE(server.requests().first().path, QStringLiteral("/api/v2/logout"));
        QCOMPARE(e.session->phase(), SessionPhase::signedOut);
        QVERIFY(!e.session->errorMessage());
        QVERIFY(!e.tokenStored());
        QVERIFY(!e.cookiesStored());
        QVERIFY(client->exportCookies().isEmpty());
        QVERIFY(!client->currentToken());
        QVERIFY(client->isInvalidated());
        // A user's sign-out also deletes the queued changes, which endSession leaves in place.
        QVERIFY(!e.outboxFileThere());
        QVERIFY(!e.cacheFileThere());
        // The sign-in screen shows the last account again.
        QCOMPARE(e.session->serverAddress(), kAddress);
        QCOMPARE(e.session->username(), QStringLiteral("ada"));
    }

    void aSaveUnderWayFinishesBeforeTheFilesGo()
    {
        EndingSession e;
        SessionTesting::d(*e.session).persistOfflineState();
        QVERIFY(e.session->offlineSync().lastSave());
        QVERIFY(!runToEnd(e.session->signOut()).failed());
        // The handle of the save is gone too, so nothing is left that could write the files again.
        QVERIFY(!e.session->offlineSync().lastSave());
        QVERIFY(!e.outboxFileThere());
        QVERIFY(!e.cacheFileThere());
        QCOMPARE(e.session->phase(), SessionPhase::signedOut);
    }

    // Covers a change of session in the middle of a sign-out. The old account's files still go,
    // but phase, client and credential must remain for the new session.
    void aSessionInstalledDuringTheSignOutIsLeftAlone()
    {
        EndingSession e;
        SessionTesting::d(*e.session).persistOfflineState();
        const auto next = std::make_shared<FakeBackend>();
        // The save under way is where the sign-out waits; another session is installed meanwhile.
        const auto signOut = watch(e.session->signOut());
        // Happens while the sign-out is suspended, as watch returns without waiting for its end.
        // When it resumes it finds another client than the one it began with, and must not end
        // that session.
        SessionTesting::of(e.session).setClient(next);
        QVERIFY(waitUntilFinished(signOut));
        QCOMPARE(e.session->phase(), SessionPhase::signedIn);
        QCOMPARE(e.session->client(), std::shared_ptr<TaskBackend>(next));
        QVERIFY(!e.outboxFileThere());
        // Together with the missing outbox file this fixes the order: the files go first, and the
        // credential is touched only if the session is still the same.
        QVERIFY(e.tokenStored());
    }

    void signingOutAfterSendingNeedsAnEmptyOutbox()
    {
        // The changes could not be sent: the session stays with them.
        EndingSession e;
        // Scripts a transport failure for the one operation in the outbox, so the entry stays
        // queued and the sign-out has to be refused.
        e.backend->script(QStringLiteral("deleteTask"), {FakeBehaviour::transport()});
        e.session->offlineSync().setOutbox(std::make_shared<OutboxFile>(EndingSession::queued()));
        QCOMPARE(runToEnd(e.session->signOutAfterDraining()).get(), false);
        QCOMPARE(e.session->phase(), SessionPhase::signedIn);
        QVERIFY(e.tokenStored());
        QVERIFY(e.outboxFileThere());

        // Nothing left to send: signed out.
        e.session->offlineSync().setOutbox(std::make_shared<OutboxFile>());
        // The same session, refused a moment ago, now signs out. Only the outbox in memory was
        // emptied, so the file still there from before is removed by the sign-out itself.
        QCOMPARE(runToEnd(e.session->signOutAfterDraining()).get(), true);
        QCOMPARE(e.session->phase(), SessionPhase::signedOut);
        QVERIFY(!e.tokenStored());
        QVERIFY(!e.outboxFileThere());
    }
};

// Provides a main function with a QCoreApplication and no GUI, which gives the coroutines and the
// loopback server their event loop. The moc include after it is needed because the Q_OBJECT
// classes are defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSessionSignOut)
#include "tst_sessionsignout.moc"
