#pragma once

// The session's private part: its fields, caches, bookkeeping and the helpers of its own files. Included by
// src/Session's own files and by the test seam (tests/support/SessionTesting.h) alone.

#include "Core/OncePerTurn.h"
#include "Session/AppSession.h"
#include "Session/DerivedTaskList.h"
#include "Session/OfflineSync.h"
#include "Session/TaskListEdit.h"

#include <QMetaObject>

#include <utility>
#include <vector>

class APIClient;
class ConnectivityMonitor;

// Each field of the session is made by one line that names all it makes, so that a search for any of them lands
// there: `KOVRA_OBSERVED_FIELD(Type, tasks, setTasks, modifyTasks, tasksChanged)` makes the read `tasks()`, the
// setter, the in-place modifier and the member `m_tasks` (AppSession declares the property, its public read and the
// signal with KOVRA_PROPERTY). An observed setter stores and announces only a value that differs; `_WITH_HOOK` runs
// the field's upkeep after every write, equal or not, before the signal. A grouped field is announced with the rest
// of its group by one `changed` per turn; a plain one (bookkeeping no view follows) by nothing. A modifier changes
// the value in place and announces (runs the upkeep) once, without comparing. The use ends with the initial value.
#define KOVRA_OBSERVED_FIELD(Type, name, setName, modifyName, nameChanged)                                             \
    KOVRA_OBSERVED_FIELD_WITH_HOOK(Type, name, setName, modifyName, nameChanged, noUpkeep)

#define KOVRA_OBSERVED_FIELD_WITH_HOOK(Type, name, setName, modifyName, nameChanged, hook)                             \
    KOVRA_FIELD(Type, name, setName, modifyName,                                                                       \
                assignObserved(m_##name, std::move(value), &AppSession::nameChanged, &Private::hook),                  \
                (hook(), emit q->nameChanged()))

#define KOVRA_GROUPED_FIELD(Type, name, setName, modifyName, group)                                                    \
    KOVRA_FIELD(Type, name, setName, modifyName, assignGrouped(m_##name, std::move(value), Group::group),              \
                noteChange(Group::group))

#define KOVRA_PLAIN_FIELD(Type, name, setName, modifyName)                                                             \
    KOVRA_FIELD(Type, name, setName, modifyName, m_##name = std::move(value), void())

// What every field has: `store` is the setter's write of `value`, `follow` what a change in place is followed by.
#define KOVRA_FIELD(Type, name, setName, modifyName, store, follow)                                                    \
    const Type& name() const                                                                                           \
    {                                                                                                                  \
        return m_##name;                                                                                               \
    }                                                                                                                  \
    void setName(Type value)                                                                                           \
    {                                                                                                                  \
        store;                                                                                                         \
    }                                                                                                                  \
    template <class Change> void modifyName(Change&& change)                                                           \
    {                                                                                                                  \
        std::forward<Change>(change)(m_##name);                                                                        \
        follow;                                                                                                        \
    }                                                                                                                  \
    Type m_##name

// Every operation that awaits copies `client` into its own frame before the first co_await and, after every await,
// compares it with the current one; it also holds a QPointer to the session (`q`) and touches nothing once the
// session is gone, its private part with it.
class AppSession::Private : public OfflineSync::Host
{
public:
    Private(AppSession* q, std::shared_ptr<TokenStore> tokenStore, std::shared_ptr<QSettings> defaults,
            NetworkManagerFactory networkManagerFactory, std::optional<QString> workspaceDirectory,
            std::shared_ptr<FileOperations> fileOperations, NetworkPathSourceFactory networkPathSource,
            QPointer<AppActivationSource> appActivation, SessionClock clock);
    ~Private();
    Private(const Private&) = delete;
    Private& operator=(const Private&) = delete;

    static Private& of(AppSession& session) { return *session.d; }
    static const Private& of(const AppSession& session) { return *session.d; }

    AppSession* const q;

    // A task's description as last seen and its plain searchable text.
    struct SearchCacheEntry
    {
        Utf8Text wire;
        QString text;
        // `text` folded for searching (case, accents and width ignored).
        QString folded;
        bool operator==(const SearchCacheEntry&) const = default;
    };
    using SearchCache = QHash<qint64, SearchCacheEntry>;

    // The visible tasks in date sections and in a sort of their own, each made for its key and following the
    // logged edits of `tasks`. The membership was worked out at `bounds` and holds until `nextStart`, the earliest
    // start then still to come among all tasks, or another day: a task the edits did not touch may then belong
    // elsewhere.
    template <class Key> struct VisibleListCache
    {
        Key key;
        DerivedTaskList list;
        TaskDateBounds bounds;
        std::optional<Instant> nextStart;
    };
    using VisibleSectionsCache = VisibleListCache<VisibleSectionsCacheKey>;
    using VisibleFlatCache = VisibleListCache<VisibleFlatCacheKey>;

    // Forwards reconnect opportunities (network back, application active) to the session, which it holds weakly.
    struct OfflineRecoveryBridge
    {
        QPointer<AppSession> session;
    };

    // Fields

    KOVRA_OBSERVED_FIELD(SessionPhase, phase, setPhase, modifyPhase, phaseChanged){SessionPhase::restoring};
    KOVRA_OBSERVED_FIELD(QString, serverAddress, setServerAddress, modifyServerAddress, serverAddressChanged);
    KOVRA_OBSERVED_FIELD(QString, username, setUsername, modifyUsername, usernameChanged);
    KOVRA_GROUPED_FIELD(std::optional<qint64>, currentUserID, setCurrentUserID, modifyCurrentUserID, connection);
    KOVRA_OBSERVED_FIELD(bool, isAuthenticating, setIsAuthenticating, modifyIsAuthenticating,
                         isAuthenticatingChanged){false};
    KOVRA_OBSERVED_FIELD(bool, isConnectingServer, setIsConnectingServer, modifyIsConnectingServer,
                         isConnectingServerChanged){false};
    KOVRA_OBSERVED_FIELD(std::optional<MigrationProgress>, migration, setMigration, modifyMigration, migrationChanged);
    KOVRA_OBSERVED_FIELD(bool, needsTOTPPasscode, setNeedsTOTPPasscode, modifyNeedsTOTPPasscode,
                         needsTOTPPasscodeChanged){false};
    KOVRA_GROUPED_FIELD(std::optional<InstanceInfo>, instanceInfo, setInstanceInfo, modifyInstanceInfo, connection);
    KOVRA_GROUPED_FIELD(std::optional<APIVersion>, apiVersion, setApiVersion, modifyApiVersion, connection);
    KOVRA_GROUPED_FIELD(AuthMethod, authMethod, setAuthMethod, modifyAuthMethod, connection){AuthMethod::password};
    KOVRA_OBSERVED_FIELD(WorkspaceMode, mode, setMode, modifyMode, modeChanged){WorkspaceMode::server};
    KOVRA_OBSERVED_FIELD(std::shared_ptr<TaskBackend>, client, setClient, modifyClient, clientChanged);
    KOVRA_PLAIN_FIELD(bool, isRestoring, setIsRestoring, modifyIsRestoring){false};
    KOVRA_OBSERVED_FIELD(std::optional<QString>, restoreRetryMessage, setRestoreRetryMessage, modifyRestoreRetryMessage,
                         restoreRetryMessageChanged);
    KOVRA_PLAIN_FIELD(qint64, latestAttempt, setLatestAttempt, modifyLatestAttempt){0};
    KOVRA_GROUPED_FIELD(TaskDescriptionFormat, descriptionFormat, setDescriptionFormat, modifyDescriptionFormat,
                        connection){TaskDescriptionFormat::html};

    KOVRA_OBSERVED_FIELD(QList<Project>, projects, setProjects, modifyProjects, projectsChanged);
    KOVRA_OBSERVED_FIELD_WITH_HOOK(QList<VikunjaTask>, tasks, setTasks, modifyTasks, tasksChanged, didSetTasks);
    KOVRA_PLAIN_FIELD(qint64, tasksVersion, setTasksVersion, modifyTasksVersion){0};
    KOVRA_GROUPED_FIELD(QList<ProjectNode>, projectTree, setProjectTree, modifyProjectTree, projects);
    KOVRA_OBSERVED_FIELD(ProjectsByID, projectsByID, setProjectsByID, modifyProjectsByID, projectsByIDChanged);
    KOVRA_OBSERVED_FIELD(QList<ProjectPath>, projectPaths, setProjectPaths, modifyProjectPaths, projectPathsChanged);
    KOVRA_OBSERVED_FIELD(QList<ProjectPath>, writableProjectPaths, setWritableProjectPaths, modifyWritableProjectPaths,
                         writableProjectPathsChanged);
    KOVRA_OBSERVED_FIELD(IDSet, writableProjectIDs, setWritableProjectIDs, modifyWritableProjectIDs,
                         writableProjectIDsChanged);
    KOVRA_OBSERVED_FIELD(QList<Project>, savedFilters, setSavedFilters, modifySavedFilters, savedFiltersChanged);
    KOVRA_GROUPED_FIELD(CountsByID, projectTaskCounts, setProjectTaskCounts, modifyProjectTaskCounts, projects);
    KOVRA_OBSERVED_FIELD_WITH_HOOK(QList<VikunjaLabel>, labelCatalog, setLabelCatalog, modifyLabelCatalog,
                                   labelCatalogChanged, didSetLabelCatalog);
    KOVRA_OBSERVED_FIELD(QList<TaskLabelSummary>, labelSummaries, setLabelSummaries, modifyLabelSummaries,
                         labelSummariesChanged);
    KOVRA_PLAIN_FIELD(LabelsByID, labelsByID, setLabelsByID, modifyLabelsByID);
    KOVRA_PLAIN_FIELD(bool, hasLoadedTasks, setHasLoadedTasks, modifyHasLoadedTasks){false};

    KOVRA_OBSERVED_FIELD(QList<VikunjaUser>, assignableUsers, setAssignableUsers, modifyAssignableUsers,
                         assignableUsersChanged);
    KOVRA_OBSERVED_FIELD(std::optional<qint64>, assignableUsersProjectID, setAssignableUsersProjectID,
                         modifyAssignableUsersProjectID, assignableUsersProjectIDChanged);
    KOVRA_OBSERVED_FIELD(AttachmentsByTaskID, attachmentsByTaskID, setAttachmentsByTaskID, modifyAttachmentsByTaskID,
                         attachmentsByTaskIDChanged);
    KOVRA_OBSERVED_FIELD(IDSet, loadingAttachmentTaskIDs, setLoadingAttachmentTaskIDs, modifyLoadingAttachmentTaskIDs,
                         loadingAttachmentTaskIDsChanged);
    KOVRA_OBSERVED_FIELD(CommentsByTaskID, commentsByTaskID, setCommentsByTaskID, modifyCommentsByTaskID,
                         commentsByTaskIDChanged);
    KOVRA_OBSERVED_FIELD(IDSet, loadingCommentTaskIDs, setLoadingCommentTaskIDs, modifyLoadingCommentTaskIDs,
                         loadingCommentTaskIDsChanged);
    KOVRA_PLAIN_FIELD(CountsByID, commentsRequestSeq, setCommentsRequestSeq, modifyCommentsRequestSeq);
    KOVRA_GROUPED_FIELD(QList<VikunjaTask>, completedTasks, setCompletedTasks, modifyCompletedTasks, completedTasks);
    KOVRA_GROUPED_FIELD(bool, isLoadingCompletedTasks, setIsLoadingCompletedTasks, modifyIsLoadingCompletedTasks,
                        completedTasks){false};
    KOVRA_GROUPED_FIELD(bool, completedTasksHasMore, setCompletedTasksHasMore, modifyCompletedTasksHasMore,
                        completedTasks){false};
    KOVRA_GROUPED_FIELD(bool, completedTasksLoadFailed, setCompletedTasksLoadFailed, modifyCompletedTasksLoadFailed,
                        completedTasks){false};
    KOVRA_GROUPED_FIELD(std::optional<CompletedTasksScope>, completedTasksScope, setCompletedTasksScope,
                        modifyCompletedTasksScope, completedTasks);
    KOVRA_PLAIN_FIELD(qint64, completedTasksNextPage, setCompletedTasksNextPage, modifyCompletedTasksNextPage){1};
    KOVRA_PLAIN_FIELD(qint64, completedTasksRequestSeq, setCompletedTasksRequestSeq, modifyCompletedTasksRequestSeq){0};
    KOVRA_OBSERVED_FIELD(QList<VikunjaTask>, savedFilterTasks, setSavedFilterTasks, modifySavedFilterTasks,
                         savedFilterTasksChanged);

    KOVRA_OBSERVED_FIELD_WITH_HOOK(std::optional<SidebarSelection>, selection, setSelection, modifySelection,
                                   selectionChanged, didSetSelection){SidebarSelection::all()};
    KOVRA_OBSERVED_FIELD(std::optional<qint64>, selectedTaskID, setSelectedTaskID, modifySelectedTaskID,
                         selectedTaskIDChanged);
    KOVRA_OBSERVED_FIELD_WITH_HOOK(QString, searchText, setSearchText, modifySearchText, searchTextChanged,
                                   didSetSearchText);
    KOVRA_OBSERVED_FIELD(std::optional<AppPresentation>, presentation, setPresentation, modifyPresentation,
                         presentationChanged);
    KOVRA_OBSERVED_FIELD(std::optional<PendingTaskDeletion>, pendingTaskDeletion, setPendingTaskDeletion,
                         modifyPendingTaskDeletion, pendingTaskDeletionChanged);
    KOVRA_OBSERVED_FIELD(std::optional<PendingProjectDeletion>, pendingProjectDeletion, setPendingProjectDeletion,
                         modifyPendingProjectDeletion, pendingProjectDeletionChanged);
    KOVRA_OBSERVED_FIELD(std::optional<PendingLabelDeletion>, pendingLabelDeletion, setPendingLabelDeletion,
                         modifyPendingLabelDeletion, pendingLabelDeletionChanged);
    KOVRA_OBSERVED_FIELD(std::optional<PendingCommentDeletion>, pendingCommentDeletion, setPendingCommentDeletion,
                         modifyPendingCommentDeletion, pendingCommentDeletionChanged);
    KOVRA_OBSERVED_FIELD(std::optional<PendingProjectArchive>, pendingProjectArchive, setPendingProjectArchive,
                         modifyPendingProjectArchive, pendingProjectArchiveChanged);
    KOVRA_OBSERVED_FIELD(std::optional<QString>, errorMessage, setErrorMessage, modifyErrorMessage,
                         errorMessageChanged);
    KOVRA_PLAIN_FIELD(std::optional<QString>, errorTitle, setErrorTitle, modifyErrorTitle);
    // The message on screen is the one of a failed task-list load, which the next load withdraws.
    KOVRA_PLAIN_FIELD(bool, taskLoadFailureIsShowing, setTaskLoadFailureIsShowing,
                      modifyTaskLoadFailureIsShowing){false};
    KOVRA_OBSERVED_FIELD(Instant, calendarDay, setCalendarDay, modifyCalendarDay, calendarDayChanged);
    // A deletion held back until the open sheet has closed.
    KOVRA_PLAIN_FIELD(std::optional<VikunjaTask>, queuedTaskDeletion, setQueuedTaskDeletion, modifyQueuedTaskDeletion);

    KOVRA_GROUPED_FIELD(bool, isLoadingProjects, setIsLoadingProjects, modifyIsLoadingProjects, projects){false};
    KOVRA_OBSERVED_FIELD(bool, isLoadingTasks, setIsLoadingTasks, modifyIsLoadingTasks, isLoadingTasksChanged){false};
    KOVRA_PLAIN_FIELD(bool, isLoadingLabels, setIsLoadingLabels, modifyIsLoadingLabels){false};
    KOVRA_OBSERVED_FIELD(bool, isLoadingAssignableUsers, setIsLoadingAssignableUsers, modifyIsLoadingAssignableUsers,
                         isLoadingAssignableUsersChanged){false};
    KOVRA_OBSERVED_FIELD(bool, isSavingTask, setIsSavingTask, modifyIsSavingTask, isSavingTaskChanged){false};
    KOVRA_OBSERVED_FIELD(bool, isSavingStructure, setIsSavingStructure, modifyIsSavingStructure,
                         isSavingStructureChanged){false};

    KOVRA_OBSERVED_FIELD(QList<TaskResolution>, taskResolutions, setTaskResolutions, modifyTaskResolutions,
                         taskResolutionsChanged);
    KOVRA_PLAIN_FIELD(qint64, taskStateToken, setTaskStateToken, modifyTaskStateToken){0};
    KOVRA_PLAIN_FIELD(qint64, detailRequestSeq, setDetailRequestSeq, modifyDetailRequestSeq){0};
    KOVRA_PLAIN_FIELD(qint64, projectsRequestSeq, setProjectsRequestSeq, modifyProjectsRequestSeq){0};
    KOVRA_PLAIN_FIELD(qint64, labelsRequestSeq, setLabelsRequestSeq, modifyLabelsRequestSeq){0};
    KOVRA_PLAIN_FIELD(qint64, assignableUsersRequestSeq, setAssignableUsersRequestSeq,
                      modifyAssignableUsersRequestSeq){0};
    KOVRA_PLAIN_FIELD(qint64, listCommitGeneration, setListCommitGeneration, modifyListCommitGeneration){0};
    KOVRA_OBSERVED_FIELD(IDSet, mutatingTaskIDs, setMutatingTaskIDs, modifyMutatingTaskIDs, mutatingTaskIDsChanged);
    // Raised by every session reset: work begun before it no longer takes marks out of `mutatingTaskIDs`.
    KOVRA_PLAIN_FIELD(qint64, sessionGeneration, setSessionGeneration, modifySessionGeneration){0};
    KOVRA_OBSERVED_FIELD(BackgroundTaskHandle, activeRefresh, setActiveRefresh, modifyActiveRefresh,
                         activeRefreshChanged);
    KOVRA_PLAIN_FIELD(qint64, taskResolutionSequence, setTaskResolutionSequence, modifyTaskResolutionSequence){0};
    KOVRA_PLAIN_FIELD(qint64, refreshGeneration, setRefreshGeneration, modifyRefreshGeneration){0};

    KOVRA_PLAIN_FIELD(SearchCache, searchCache, setSearchCache, modifySearchCache);
    KOVRA_PLAIN_FIELD(std::optional<VisibleSectionsCache>, visibleSectionsCache, setVisibleSectionsCache,
                      modifyVisibleSectionsCache);
    KOVRA_PLAIN_FIELD(std::optional<VisibleFlatCache>, visibleFlatCache, setVisibleFlatCache, modifyVisibleFlatCache);

    KOVRA_OBSERVED_FIELD(bool, isOffline, setIsOffline, modifyIsOffline, isOfflineChanged){false};
    KOVRA_OBSERVED_FIELD(IDSet, pendingSyncTaskIDs, setPendingSyncTaskIDs, modifyPendingSyncTaskIDs,
                         pendingSyncTaskIDsChanged);
    KOVRA_PLAIN_FIELD(IDSet, failedOfflineCreateIDs, setFailedOfflineCreateIDs, modifyFailedOfflineCreateIDs);
    KOVRA_PLAIN_FIELD(std::shared_ptr<ConnectivityMonitor>, connectivityMonitor, setConnectivityMonitor,
                      modifyConnectivityMonitor);
    KOVRA_PLAIN_FIELD(QMetaObject::Connection, appActiveObserver, setAppActiveObserver, modifyAppActiveObserver);
    KOVRA_PLAIN_FIELD(std::shared_ptr<OfflineRecoveryBridge>, offlineRecoveryBridge, setOfflineRecoveryBridge,
                      modifyOfflineRecoveryBridge);
    // The application turns it on before it restores the session; until then offline recovery installs nothing.
    KOVRA_PLAIN_FIELD(bool, automaticReconnectionEnabled, setAutomaticReconnectionEnabled,
                      modifyAutomaticReconnectionEnabled){false};

    // Injected services and links

    const std::shared_ptr<TokenStore>& tokenStore() const { return m_tokenStore; }
    const std::shared_ptr<QSettings>& defaults() const { return m_defaults; }
    const NetworkManagerFactory& networkManagerFactory() const { return m_networkManagerFactory; }
    const std::optional<QString>& workspaceDirectory() const { return m_workspaceDirectory; }
    const std::shared_ptr<FileOperations>& fileOperations() const { return m_fileOperations; }
    const NetworkPathSourceFactory& networkPathSource() const { return m_networkPathSource; }
    AppActivationSource* appActivation() const { return m_appActivation; }
    Instant now() const { return m_clock(); }
    OfflineSync& offlineSync() const { return *m_offlineSync; }
    // Empty at construction and once the scheduler is gone.
    std::shared_ptr<TaskNotificationScheduling> notificationScheduler() const { return m_notificationScheduler.lock(); }
    // The workspace's name for the scheduler (WorkspaceIdentity::current).
    static QString workspaceIdentity(WorkspaceMode mode, const QString& serverAddress, const QString& username);

    // Orderings, membership and search

    static bool matchesSelection(const VikunjaTask& task, const SidebarSelection& selection,
                                 const TaskDateBounds& bounds);
    QString searchableText(const VikunjaTask& task);
    bool matchesSearch(const VikunjaTask& task);
    // The tasks of the destination (none: all) that match the search text, in the order of `tasks`.
    QList<VikunjaTask> visibleTasks();

    // Derived indexes and selection upkeep

    void rebuildLabelIndex();
    void rebuildProjectTaskCounts();
    void reconcileSelectedTaskVisibility();
    std::optional<qint64> neighboringVisibleTaskID(qint64 removing) const;

    // Task state and server replies

    // Raises the task-state token and answers the new value.
    qint64 bumpTaskState();
    void noteTaskCompleted(const VikunjaTask& task);

    // Errors

    // In a server session, a transport failure turns the session offline with `message` under "Server
    // Unreachable"; answers whether it did. Anything else changes nothing.
    bool reportIfOffline(const std::exception_ptr& error, const QString& message);
    // The one end of every failure a caller does not handle itself: a cancellation is dropped, a transport
    // failure of a server session turns it offline, a 401 ends a dead credential's session, anything else shows
    // its own text.
    QCoro::Task<void> handle(std::exception_ptr error);
    // The text a failure shows the user.
    static QString failureText(const std::exception_ptr& error);
    // Titles of the failures of entering a session.
    static QString signInFailedTitle();
    static QString workspaceFailedTitle();
    static QString connectFailedTitle();
    static QString keychainUnreadableTitle();
    // The texts of a 401: a dead credential, and a live API token that lacks a permission.
    static QString sessionExpiredText();
    static QString apiTokenNotPermittedText();

    // Launch, sign-in, sign-out

    // The account behind an API token: the user's name when the token may read it, else the token's own key.
    struct APITokenAccount
    {
        // Empty when the token may not read its user.
        QString username;
        // The user name that keys the account's offline files.
        QString offlineIdentity;
        // For "offlineAccountKey"; absent when the user name is known.
        std::optional<QString> offlineAccountKey;
        bool operator==(const APITokenAccount&) const = default;
    };

    // Installs `client` and loads the workspace through it. Fails with CancellationError when `attempt` is no
    // longer the newest, and with the failure of the project or task load; returns without finishing when another
    // backend was installed meanwhile.
    QCoro::Task<void> establishSession(std::shared_ptr<TaskBackend> client, std::optional<InstanceInfo> info,
                                       qint64 attempt, AuthMethod authMethod);
    // Attaches the offline store of one account, takes its folder's lock and loads its outbox. When another process
    // has the folder, attaches nothing, reads nothing and fails with OfflineStoreError `openElsewhere`; never fails
    // otherwise.
    QCoro::Task<void> prepareOfflineStore(QUrl serverURL, QString username);
    // For a saved address that carries "user:password@": drops what was stored under it and saves it without.
    QCoro::Task<void> purgeLegacyCredentialsInServerAddress();
    // A client for `serverURL` without a token; rotated tokens and changed cookies are saved for that URL.
    std::shared_ptr<APIClient> makeClient(QUrl serverURL);
    // Opens the local workspace as this attempt's backend. `adopting`: it is already the saved mode (launch), so it
    // stays the mode when opening fails.
    QCoro::Task<void> openLocalWorkspace(qint64 attempt, bool adopting);
    static QCoro::Task<APITokenAccount> resolveAPITokenAccount(std::shared_ptr<APIClient> client, QString token,
                                                               CancellationToken cancellation = {});
    // "token-" and the lower-case hex SHA-256 of the token's UTF-8 bytes.
    static QString stableAPITokenKey(const QString& token);
    // Writes "offlineAccountKey", or removes it for none.
    void persistOfflineAccountKey(std::optional<QString> key);
    // Resets the session and shows `message` (none clears the message); with `removeToken` also removes the
    // saved credential with its cookies, the client's cookies for the server and the account's cached workspace.
    QCoro::Task<void> endSession(std::optional<QString> message, bool removeToken);
    // The one reset of the session's working state to signed out; keeps the account's address and name.
    void clearSessionState();
    // Empties the per-feature caches; leaves tasks, projects, labels and the backend alone.
    void resetWorkspaceCaches();

    // Loading

    // Loads the projects and derives the project fields; fails without a backend and with the backend's error.
    QCoro::Task<void> reloadProjects();
    // Loads the label catalog; reports its own failures. `token` stops the request.
    QCoro::Task<void> reloadLabels(CancellationToken token = {});

    // Task changes

    // Marks a change of the task as in flight; false (and nothing marked) when one already is.
    bool beginTaskMutation(qint64 id);
    void endTaskMutation(qint64 id);

    // Offline work

    // True exactly in a server session with an offline store and a non-empty outbox: new changes queue behind.
    bool isQueueingOffline() const;
    // Saves the outbox and the cached workspace, behind every earlier save.
    void persistOfflineState();
    QCoro::Task<bool> adoptCachedWorkspace(std::shared_ptr<TaskBackend> client, qint64 attempt);
    void startOfflineRecovery();
    void stopOfflineRecovery();
    void publishTaskResolution(TaskResolution::Kind kind);
    void finalizeConfirmedDeletion(qint64 id);
    // The server could not be reached (as opposed to refusing); a cancellation is not one.
    static bool isTransportFailure(const std::exception_ptr& error);
    // A reconnect opportunity (network back, application active): sends the queued changes.
    QCoro::Task<void> connectivityBecameAvailable();

    // Server address rules

    // The server's base URL from a typed address; throws APIError (invalidURL, credentialsInServerAddress,
    // insecureServerAddress) for an address it refuses.
    static QUrl normalizedServerURL(const QString& address);

    // The labels a quick-add line names: the ones it matched, then one new label per name that matched none
    // (a name whose creation fails is left out).
    QCoro::Task<QList<VikunjaLabel>> resolvedLabels(ParsedQuickAdd parsed);

    // Connecting a server

    // What became of the old local files once the workspace was on the server.
    struct ArchiveOutcome
    {
        enum class Kind {
            // The move into the archive folder failed and could not be fully undone.
            partlyMoved,
            archived,
            // Nothing was set aside: no folder could be made, or the move was undone completely.
            notArchived
        };

        Kind kind = Kind::notArchived;
        // The archive folder that still holds part of the old workspace (partlyMoved only).
        QString archiveDirectory;

        static ArchiveOutcome partlyMoved(QString directory) { return {Kind::partlyMoved, std::move(directory)}; }
        static ArchiveOutcome archived() { return {Kind::archived, {}}; }
        static ArchiveOutcome notArchived() { return {Kind::notArchived, {}}; }

        bool isProblem() const { return kind != Kind::archived; }
        // What the user is told about it; none when all went well.
        std::optional<QString> note() const;
        bool operator==(const ArchiveOutcome&) const = default;
    };

    // Creates `directory` when missing, then a new empty archive folder in it: "workspace-migrated-" and the stamp,
    // then with "-1" up to "-99" while names are taken. Throws FileSystemError.
    static QString claimArchiveDirectory(const QString& directory, const QString& stamp, FileOperations& files);
    // The instant as the archive folder names it: "2025-03-07T09-15-02Z".
    static QString archiveStamp(Instant instant);

    template <class T> void assignObserved(T& stored, T value, void (AppSession::*changed)(), void (Private::*hook)())
    {
        const bool differs = !(stored == value);
        stored = std::move(value);
        (this->*hook)();
        if (differs)
            emit(q->*changed)();
    }

    // A whole write of `tasks` goes through `keepTasks`.
    void assignObserved(QList<VikunjaTask>& stored, QList<VikunjaTask> value, void (AppSession::*changed)(),
                        void (Private::*hook)())
    {
        if (&stored == &m_tasks)
            keepTasks(std::move(value));
        else
            assignObserved<QList<VikunjaTask>>(stored, std::move(value), changed, hook);
    }
    // Keeps `value` as `tasks`. A list of the same tasks in the same places (a reload that found little new) is
    // taken as it is where its records equal the held ones, and the few that differ follow, each as an edit in
    // place: the derived state follows them instead of being built again. Any other list replaces the held one and
    // the derived state is built afresh.
    void keepTasks(QList<VikunjaTask> value);
    // Removes the task at `index` of `tasks` (and any other copy of it), the derived state following.
    void removeOpenTask(qsizetype index);
    // Runs the upkeep of a write of `tasks` that kept every record where it was: the version is raised, and the
    // derived state has nothing to follow.
    void rerunTaskUpkeep();

    // Launch and sign-in

    QCoro::Task<void> restoreServerSession(qint64 attempt);
    // The restore's one end for a failure after the address was read; `client` is none when it did not normalise.
    QCoro::Task<void> restoreFailed(std::exception_ptr failure, std::shared_ptr<APIClient> client, qint64 attempt);

    // Completed tasks, projects, labels, connecting a server

    // The failure of a project or label change: dropped once the backend changed, an offline report when the
    // server is out of reach, otherwise handled.
    QCoro::Task<void> reportStructureFailure(std::exception_ptr error, std::shared_ptr<TaskBackend> backend);
    // Whether a structure call's outcome may be applied: a failure is reported first, and nothing applies once the
    // account has changed. Only while the session still exists.
    QCoro::Task<bool> structureCallLanded(std::exception_ptr failure, std::shared_ptr<TaskBackend> backend);
    // A selected project that is no longer loaded (it went with a deleted parent) gives way to all tasks.
    void moveSelectionOffDeletedProjects();

    // Connecting a server

    // Sets the old local files of `directory` aside in a new archive folder; on a failed move, puts back what
    // was moved.
    ArchiveOutcome archiveMigratedWorkspace(const QString& directory);
    // A move that does not end on the server gives the reminders of its tasks (local id to server id) back.
    QCoro::Task<void> returnMovedTasks(QHash<qint64, qint64> movedTasks);

    // Loading, errors and session end

    // The backend is still `backend` and no task state moved since `token` was taken.
    bool isCurrent(const std::shared_ptr<TaskBackend>& backend, qint64 token) const;
    // After a 401: whether the credential is dead for good (an API token that still passes the server's token
    // test is alive and merely lacks a permission).
    QCoro::Task<bool> credentialIsDead(std::shared_ptr<TaskBackend> backend);
    // The address of the account's saved credential; none when the address does not normalise.
    std::optional<QUrl> accountServerURL() const;

    // Creation, labels, attachments, relations, comments
    void installAttachments(QList<TaskAttachment> list, qint64 taskID);
    static QString attachmentTooLargeMessage(qint64 fileSize);
    void installRelationChange(qint64 taskID, qint64 otherTaskID, TaskRelationKind kind, bool isDeleting);
    QCoro::Task<void> resolveCurrentUserID(std::shared_ptr<TaskBackend> client);
    // Switches to the task's project unless the list on screen holds the task.
    void showListHolding(const VikunjaTask& task);

    void noUpkeep() {}
    template <class T> void assignGrouped(T& stored, T value, Group group)
    {
        const bool differs = !(stored == value);
        stored = std::move(value);
        if (differs)
            noteChange(group);
    }
    // Announces a group unless it was announced earlier in this turn.
    void noteChange(Group group)
    {
        if (m_announcedGroups.testFlag(group))
            return;
        m_announcedGroups |= group;
        m_nextTurn.request();
        emit q->changed(group);
    }
    Groups m_announcedGroups;
    OncePerTurn m_nextTurn{q, [this] { m_announcedGroups = {}; }};

    // Shared by the task changes, creations, attachments, relations and comments (TaskChangeSupport.h).

    // Shows `message` (under `title`, or the default title) as a message of its own, which no task load withdraws.
    void reportMessage(const QString& message, std::optional<QString> title = std::nullopt);
    // Refuses, saying why, a change of a task in `projectID` while a local workspace moves to a server or when the
    // project is read-only; true when it refused.
    bool refusesChangeIn(qint64 projectID);
    // Keeps task ids in `mutatingTaskIDs` while a change of them is under way.
    class TaskMutationMark;
    // Holds `isSavingStructure` while a project or label change runs (AppSessionStructure.cpp).
    class StructureSave;
    // The steps of the restore and the sign-ins that run outside a member (AppSessionSignIn.cpp).
    struct SignInSteps;

    void didSetTasks();
    void didSetLabelCatalog();
    void didSetSelection();
    void didSetSearchText();

    // Derived state
    TaskDateBounds currentDateBounds() const;
    bool isVisible(const VikunjaTask& task, const SidebarSelection& selection, const TaskDateBounds& bounds);
    struct FoldedSearch
    {
        QString typed;
        QString folded;
        // The search read as a task number, and whether it is written "#" and a number.
        std::optional<qint64> number;
        bool hashNumber = false;
    };
    // The search text folded and read once per text.
    const FoldedSearch& foldedSearch();
    std::optional<FoldedSearch> m_foldedSearch;
    QHash<QString, QString> m_foldedTexts;
    struct TitleRanksCache
    {
        qint64 tasksVersion = 0;
        TaskTitleRanks ranks;
    };
    std::optional<TitleRanksCache> m_titleRanks;
    TaskPositionIndex m_taskIndex;
    // Changes the task at `index` of `tasks` in place (no re-sorting) and keeps the derived state with it: the
    // label index is adjusted only when the task's labels or completion changed, and project counts, smart-list
    // counts, cached sections and title ranks follow the one task instead of being built again.
    void changeTaskInPlace(qsizetype index, const std::function<void(VikunjaTask&)>& change);
    // The recent edits of `tasks`, which the derived lists follow.
    DerivedTaskList::Log m_taskEdits;
    // Logs `edit`, made to `tasks` by the write under way (before its upkeep, which looks tasks up), and carries the
    // index of positions across it; a change in place may have replaced the task's `formerID`.
    void logTaskEdit(const TaskListEdit& edit, std::optional<qint64> formerID = std::nullopt);
    // Set around a change in place whose upkeep is known to leave the index or the counts as they are; the next
    // rebuild takes the flag and skips its work.
    bool m_labelIndexHolds = false;
    // Set around a change of one task's part in the label index: the labels it had among the open tasks and the
    // ones it has now. The next rebuild adjusts the entries of those labels alone: their counts, and the copy kept.
    struct LabelIndexDelta
    {
        QList<VikunjaLabel> left;
        QList<VikunjaLabel> joined;
    };
    std::optional<LabelIndexDelta> m_labelIndexDelta;
    // Whether every open task carries the same copy of each label: the index then does not depend on the order of
    // the tasks. Found at each full pass; an adjustment that meets another copy clears it.
    bool m_labelCopiesUniform = false;
    bool applyLabelIndexDelta(const LabelIndexDelta& delta);
    // The copy of label `id` on the last open task of `tasks` that carries it.
    std::optional<VikunjaLabel> lastOpenCopyOfLabel(qint64 id) const;
    // The open tasks counted per project.
    DerivedTaskList m_projectCounts;
    // The open tasks counted per set of smart lists they are in (a bit per list of `SidebarSelection::allCases()`),
    // for the day ending at `startOfTomorrow`. Only Today reads the time of day, through start dates: the counts
    // hold for any time from `countedAt` until `nextStart`, the earliest start then still to come of a task due
    // before tomorrow.
    struct SmartListCountsCache
    {
        Instant startOfTomorrow;
        Instant countedAt;
        std::optional<Instant> nextStart;
        DerivedTaskList list;
    };
    mutable std::optional<SmartListCountsCache> m_smartListCounts;
    // Moves the task at `index` to its place in the session order, when it has left it.
    void placeInOrder(qsizetype index);
    // `task`, not yet in `tasks`, put at its place in the session order; the derived state follows the one task.
    void insertInOrder(VikunjaTask task);
    // The task at `index` replaced by `task` and moved to its place in the order.
    void replaceInOrder(qsizetype index, VikunjaTask task);

    // Task changes
    using TaskChange = std::function<void(VikunjaTask&)>;
    // Changes the task on screen at once, then sends it (or queues it behind older changes); a refusal that is not
    // a lost connection puts it back.
    QCoro::Task<void> mutateOptimistically(qint64 id, TaskChange change);
    // The save applied locally and queued, for when the server cannot be reached; always true.
    bool queueTaskSave(const VikunjaTask& task, TaskFieldSet changed, const std::optional<TaskRelationshipEdits>& edits,
                       const std::optional<VikunjaTask>& original);
    void mergeDetailTask(VikunjaTask task);
    // Drops a deleted task from the completed list and its comments.
    void forgetCompletedAndComments(qint64 id);

    std::shared_ptr<TokenStore> m_tokenStore;
    std::shared_ptr<QSettings> m_defaults;
    NetworkManagerFactory m_networkManagerFactory;
    std::optional<QString> m_workspaceDirectory;
    std::shared_ptr<FileOperations> m_fileOperations;
    NetworkPathSourceFactory m_networkPathSource;
    QPointer<AppActivationSource> m_appActivation;
    SessionClock m_clock;
    std::weak_ptr<TaskNotificationScheduling> m_notificationScheduler;

    // The session as the offline sync's host (AppSessionOffline.cpp).
    bool syncIsServerWorkspace() const override;
    std::shared_ptr<TaskBackend> syncBackend() const override;
    Instant syncNow() const override;
    TaskDescriptionFormat syncDescriptionFormat() const override;
    const QList<VikunjaTask>& syncShownTasks() const override;
    bool syncShowsLocalIDs() const override;
    bool syncRetriesAutomatically() const override;
    std::optional<CachedWorkspace> syncCacheSnapshot() const override;
    void syncOfflineChanged(bool offline) override;
    void syncQueuedTasksChanged(IDSet ids) override;
    void syncQueuedTaskLeft(qint64 id, std::optional<qint64> queuedAs) override;
    void syncTaskCreatedOffline(const VikunjaTask& task) override;
    void syncCreationConfirmed(qint64 localID, const VikunjaTask& created) override;
    void syncCreationRefused(qint64 localID) override;
    void syncServerTaskStored(const VikunjaTask& task) override;
    void syncTaskGone(qint64 id) override;
    void syncTaskCompleted(const VikunjaTask& task) override;
    void syncReport(QString message, QString title) override;
    QCoro::Task<void> syncHandleFailure(std::exception_ptr error) override;
    QCoro::Task<void> syncReloadTasks() override;

    std::unique_ptr<OfflineSync> m_offlineSync;
};
