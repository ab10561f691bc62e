#pragma once

#include "Backend/TaskBackend.h"
#include "Core/OncePerTurn.h"
#include "Migration/WorkspaceMigration.h"
#include "Model/ProjectTree.h"
#include "Model/QuickAddMagic.h"
#include "Model/ServerModels.h"
#include "Model/TaskComment.h"
#include "Model/TaskDates.h"
#include "Model/TaskPriority.h"
#include "Model/VikunjaModels.h"
#include "Session/AppActivationSource.h"
#include "Session/BackgroundTask.h"
#include "Session/DerivedTaskList.h"
#include "Session/FileOperations.h"
#include "Session/KeychainTokenStore.h"
#include "Session/NetworkPathSource.h"
#include "Session/OfflineSync.h"
#include "Session/SessionClock.h"
#include "Session/SessionValues.h"
#include "Session/TaskLookup.h"
#include "Session/TaskNotificationScheduling.h"

#include <QHash>
#include <QList>
#include <QMetaMethod>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class APIClient;
class QNetworkAccessManager;
class OfflineStore;
class ConnectivityMonitor;

// The public read of a session field, then back to private.
#define KOVRA_READ(Type, name)                                                                                         \
public:                                                                                                                \
    const Type& name() const                                                                                           \
    {                                                                                                                  \
        return m_##name;                                                                                               \
    }                                                                                                                  \
                                                                                                                       \
private:

// An observed property: a Qt property with its own change signal, read by anyone and written only by the session
// (and by tests through tests/support/SessionTesting.h). The setter stores the value and announces it only when it
// differs from the stored one; `modify<Name>` changes the value in place and announces once, without comparing. The
// member follows, so the use ends with its initial value: `KOVRA_OBSERVED(bool, isOffline, IsOffline){false};`.
#define KOVRA_OBSERVED(Type, name, Name) KOVRA_OBSERVED_WITH_HOOK(Type, name, Name, noUpkeep)

// As KOVRA_OBSERVED, for the properties whose upkeep runs after every write, equal or not, in place or not: `hook`
// runs once the value is stored and before the change is announced.
#define KOVRA_OBSERVED_WITH_HOOK(Type, name, Name, hook)                                                               \
    Q_PROPERTY(Type name READ name NOTIFY name##Changed)                                                               \
public:                                                                                                                \
    const Type& name() const                                                                                           \
    {                                                                                                                  \
        return m_##name;                                                                                               \
    }                                                                                                                  \
    Q_SIGNAL void name##Changed();                                                                                     \
                                                                                                                       \
private:                                                                                                               \
    void set##Name(Type value)                                                                                         \
    {                                                                                                                  \
        assignObserved(m_##name, std::move(value), &AppSession::name##Changed, &AppSession::hook);                     \
    }                                                                                                                  \
    template <class Change> void modify##Name(Change&& change)                                                         \
    {                                                                                                                  \
        std::forward<Change>(change)(m_##name);                                                                        \
        hook();                                                                                                        \
        emit name##Changed();                                                                                          \
    }                                                                                                                  \
    Type m_##name

// A plain property: read by anyone, written only by the session, without any announcement; views must not depend
// on it. Bookkeeping that no view follows is plain, so that no signal goes out that nobody hears.
#define KOVRA_PLAIN(Type, name, Name)                                                                                  \
    KOVRA_READ(Type, name)                                                                                             \
    void set##Name(Type value)                                                                                         \
    {                                                                                                                  \
        m_##name = std::move(value);                                                                                   \
    }                                                                                                                  \
    template <class Change> void modify##Name(Change&& change)                                                         \
    {                                                                                                                  \
        std::forward<Change>(change)(m_##name);                                                                        \
    }                                                                                                                  \
    Type m_##name

// A grouped property: read by anyone, written only by the session, and announced with the other members of its
// group by one `changed` per event-loop turn, for the fields that every view follows alike. An equal write announces
// nothing; `modify<Name>` changes the value in place and announces without comparing.
#define KOVRA_GROUPED(Type, name, Name, group)                                                                         \
    KOVRA_READ(Type, name)                                                                                             \
    void set##Name(Type value)                                                                                         \
    {                                                                                                                  \
        const bool differs = !(m_##name == value);                                                                     \
        m_##name = std::move(value);                                                                                   \
        if (differs)                                                                                                   \
            noteChange(Group::group);                                                                                  \
    }                                                                                                                  \
    template <class Edit> void modify##Name(Edit&& edit)                                                               \
    {                                                                                                                  \
        std::forward<Edit>(edit)(m_##name);                                                                            \
        noteChange(Group::group);                                                                                      \
    }                                                                                                                  \
    Type m_##name

// Builds the network manager of each server client the session makes; empty: the client's own default.
using NetworkManagerFactory = std::function<QNetworkAccessManager*(QObject* parent)>;

// The one observable hub of the program: the account and its backend, the loaded records, the derived lists, the
// selection, the sheet on screen, the pending confirmations, the session message and the bookkeeping that keeps
// late replies from overwriting newer state. It lives on the GUI thread; views read its properties and call its
// operations, and never talk to a backend.
//
// Every operation that awaits copies `client` into its own frame before the first co_await and, after every
// await, compares it with the current one; it also holds a QPointer to the session and touches nothing once the
// session is gone.
class AppSession : public QObject, private OfflineSync::Host
{
    Q_OBJECT
    // The seam through which tests arrange a state (tests/support/SessionTesting.h).
    friend class AppSessionTesting;

public:
    using ProjectsByID = QHash<qint64, Project>;
    using LabelsByID = QHash<qint64, VikunjaLabel>;
    using CountsByID = QHash<qint64, qint64>;
    using AttachmentsByTaskID = QHash<qint64, QList<TaskAttachment>>;
    using CommentsByTaskID = QHash<qint64, QList<TaskComment>>;
    using IDSet = QSet<qint64>;

    // A task's description as last seen and its plain searchable text.
    struct SearchCacheEntry
    {
        QString wire;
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
    struct VisibleSectionsCache
    {
        VisibleSectionsCacheKey key;
        DerivedTaskList list;
        TaskDateBounds bounds;
        std::optional<Instant> nextStart;
    };
    struct VisibleFlatCache
    {
        VisibleFlatCacheKey key;
        DerivedTaskList list;
        TaskDateBounds bounds;
        std::optional<Instant> nextStart;
    };

    // Forwards reconnect opportunities (network back, application active) to the session, which it holds weakly.
    struct OfflineRecoveryBridge
    {
        QPointer<AppSession> session;
    };

    // The groups of fields announced together (`KOVRA_GROUPED`): what the server and the account are (instance,
    // version, description format, sign-in method, user id), the completed list with its paging and loading state,
    // and the project overview of the sidebar (tree, counts, loading).
    enum class Group : quint8 { connection = 0x1, completedTasks = 0x2, projects = 0x4 };
    Q_DECLARE_FLAGS(Groups, Group)
    Q_FLAG(Groups)

    // At the first change of a group's fields in an event-loop turn, and not again in that turn: a listener reads
    // the fields once the turn is over (with its own `OncePerTurn`), as for any burst of signals, since the other
    // fields of the change may still be on their way.
    Q_SIGNAL void changed(AppSession::Group group);

    // Takes everything it will touch and reads nothing: no setting, no file, no background work; it cannot fail.
    // `restore()` does the rest.
    AppSession(std::shared_ptr<TokenStore> tokenStore, std::shared_ptr<QSettings> defaults,
               NetworkManagerFactory networkManagerFactory, std::optional<QString> workspaceDirectory,
               std::shared_ptr<FileOperations> fileOperations, NetworkPathSourceFactory networkPathSource,
               QPointer<AppActivationSource> appActivation, SessionClock clock, QObject* parent = nullptr);
    // Releases what it holds and nothing more: no task is cancelled, nothing is saved or sent.
    ~AppSession() override;

    // Account, backend and phase

    KOVRA_OBSERVED(SessionPhase, phase, Phase){SessionPhase::restoring};
    KOVRA_OBSERVED(QString, serverAddress, ServerAddress);
    KOVRA_OBSERVED(QString, username, Username);
    KOVRA_GROUPED(std::optional<qint64>, currentUserID, CurrentUserID, connection);
    KOVRA_OBSERVED(bool, isAuthenticating, IsAuthenticating){false};
    KOVRA_OBSERVED(bool, isConnectingServer, IsConnectingServer){false};
    KOVRA_OBSERVED(std::optional<MigrationProgress>, migration, Migration);
    KOVRA_OBSERVED(bool, needsTOTPPasscode, NeedsTOTPPasscode){false};
    KOVRA_GROUPED(std::optional<InstanceInfo>, instanceInfo, InstanceInfo, connection);
    KOVRA_GROUPED(std::optional<APIVersion>, apiVersion, ApiVersion, connection);
    KOVRA_GROUPED(AuthMethod, authMethod, AuthMethod, connection){AuthMethod::password};
    KOVRA_OBSERVED(WorkspaceMode, mode, Mode){WorkspaceMode::server};
    // Compared by identity: the same backend is always the same object.
    KOVRA_OBSERVED(std::shared_ptr<TaskBackend>, client, Client);
    KOVRA_PLAIN(bool, isRestoring, IsRestoring){false};
    // Why the saved server account could not be restored (another process has its offline files), while
    // `retryRestore` may try again; none once a session is established.
    KOVRA_OBSERVED(std::optional<QString>, restoreRetryMessage, RestoreRetryMessage);
    KOVRA_PLAIN(qint64, latestAttempt, LatestAttempt){0};
    KOVRA_GROUPED(TaskDescriptionFormat, descriptionFormat, DescriptionFormat, connection){TaskDescriptionFormat::html};

    // Workspace records and derived indexes

    KOVRA_OBSERVED(QList<Project>, projects, Projects);
    // The open tasks, kept in the order of `precedes`; every write runs the task-list upkeep.
    KOVRA_OBSERVED_WITH_HOOK(QList<VikunjaTask>, tasks, Tasks, didSetTasks);
    // Raised by every write of `tasks`; part of the keys of the visible-list caches.
    KOVRA_PLAIN(qint64, tasksVersion, TasksVersion){0};
    KOVRA_GROUPED(QList<ProjectNode>, projectTree, ProjectTree, projects);
    KOVRA_OBSERVED(ProjectsByID, projectsByID, ProjectsByID);
    KOVRA_OBSERVED(QList<ProjectPath>, projectPaths, ProjectPaths);
    KOVRA_OBSERVED(QList<ProjectPath>, writableProjectPaths, WritableProjectPaths);
    KOVRA_OBSERVED(IDSet, writableProjectIDs, WritableProjectIDs);
    KOVRA_OBSERVED(QList<Project>, savedFilters, SavedFilters);
    KOVRA_GROUPED(CountsByID, projectTaskCounts, ProjectTaskCounts, projects);
    // Every write rebuilds the label index.
    KOVRA_OBSERVED_WITH_HOOK(QList<VikunjaLabel>, labelCatalog, LabelCatalog, didSetLabelCatalog);
    KOVRA_OBSERVED(QList<TaskLabelSummary>, labelSummaries, LabelSummaries);
    KOVRA_PLAIN(LabelsByID, labelsByID, LabelsByID);
    KOVRA_PLAIN(bool, hasLoadedTasks, HasLoadedTasks){false};

    // Per-task and per-feature data

    KOVRA_OBSERVED(QList<VikunjaUser>, assignableUsers, AssignableUsers);
    KOVRA_OBSERVED(std::optional<qint64>, assignableUsersProjectID, AssignableUsersProjectID);
    KOVRA_OBSERVED(AttachmentsByTaskID, attachmentsByTaskID, AttachmentsByTaskID);
    KOVRA_OBSERVED(IDSet, loadingAttachmentTaskIDs, LoadingAttachmentTaskIDs);
    KOVRA_OBSERVED(CommentsByTaskID, commentsByTaskID, CommentsByTaskID);
    KOVRA_OBSERVED(IDSet, loadingCommentTaskIDs, LoadingCommentTaskIDs);
    KOVRA_PLAIN(CountsByID, commentsRequestSeq, CommentsRequestSeq);
    KOVRA_GROUPED(QList<VikunjaTask>, completedTasks, CompletedTasks, completedTasks);
    KOVRA_GROUPED(bool, isLoadingCompletedTasks, IsLoadingCompletedTasks, completedTasks){false};
    KOVRA_GROUPED(bool, completedTasksHasMore, CompletedTasksHasMore, completedTasks){false};
    KOVRA_GROUPED(bool, completedTasksLoadFailed, CompletedTasksLoadFailed, completedTasks){false};
    KOVRA_GROUPED(std::optional<CompletedTasksScope>, completedTasksScope, CompletedTasksScope, completedTasks);
    KOVRA_PLAIN(qint64, completedTasksNextPage, CompletedTasksNextPage){1};
    KOVRA_PLAIN(qint64, completedTasksRequestSeq, CompletedTasksRequestSeq){0};
    KOVRA_OBSERVED(QList<VikunjaTask>, savedFilterTasks, SavedFilterTasks);

    // Selection, presentation and messages

    // Every write runs the selection check.
    KOVRA_OBSERVED_WITH_HOOK(std::optional<SidebarSelection>, selection, Selection,
                             didSetSelection){SidebarSelection::all()};
    KOVRA_OBSERVED(std::optional<qint64>, selectedTaskID, SelectedTaskID);
    // Every write runs the selection check.
    KOVRA_OBSERVED_WITH_HOOK(QString, searchText, SearchText, didSetSearchText);
    KOVRA_OBSERVED(std::optional<AppPresentation>, presentation, Presentation);
    KOVRA_OBSERVED(std::optional<PendingTaskDeletion>, pendingTaskDeletion, PendingTaskDeletion);
    KOVRA_OBSERVED(std::optional<PendingProjectDeletion>, pendingProjectDeletion, PendingProjectDeletion);
    KOVRA_OBSERVED(std::optional<PendingLabelDeletion>, pendingLabelDeletion, PendingLabelDeletion);
    KOVRA_OBSERVED(std::optional<PendingCommentDeletion>, pendingCommentDeletion, PendingCommentDeletion);
    KOVRA_OBSERVED(std::optional<PendingProjectArchive>, pendingProjectArchive, PendingProjectArchive);
    // May carry a server's own text (an error message): shown as plain text wherever it appears, never as markup.
    KOVRA_OBSERVED(std::optional<QString>, errorMessage, ErrorMessage);
    KOVRA_PLAIN(std::optional<QString>, errorTitle, ErrorTitle);
    // The message on screen is the one of a failed task-list load, which the next load withdraws.
    KOVRA_PLAIN(bool, taskLoadFailureIsShowing, TaskLoadFailureIsShowing){false};
    // The start of the day the date sections are computed for.
    KOVRA_OBSERVED(Instant, calendarDay, CalendarDay);
    // A deletion held back until the open sheet has closed.
    KOVRA_PLAIN(std::optional<VikunjaTask>, queuedTaskDeletion, QueuedTaskDeletion);

    // Activity flags

    KOVRA_GROUPED(bool, isLoadingProjects, IsLoadingProjects, projects){false};
    KOVRA_OBSERVED(bool, isLoadingTasks, IsLoadingTasks){false};
    KOVRA_PLAIN(bool, isLoadingLabels, IsLoadingLabels){false};
    KOVRA_OBSERVED(bool, isLoadingAssignableUsers, IsLoadingAssignableUsers){false};
    KOVRA_OBSERVED(bool, isSavingTask, IsSavingTask){false};
    KOVRA_OBSERVED(bool, isSavingStructure, IsSavingStructure){false};

    // Stale-reply guards, change tracking and the resolution feed

    // The newest 256 finished task changes.
    KOVRA_OBSERVED(QList<TaskResolution>, taskResolutions, TaskResolutions);
    KOVRA_PLAIN(qint64, taskStateToken, TaskStateToken){0};
    KOVRA_PLAIN(qint64, detailRequestSeq, DetailRequestSeq){0};
    KOVRA_PLAIN(qint64, projectsRequestSeq, ProjectsRequestSeq){0};
    KOVRA_PLAIN(qint64, labelsRequestSeq, LabelsRequestSeq){0};
    KOVRA_PLAIN(qint64, assignableUsersRequestSeq, AssignableUsersRequestSeq){0};
    KOVRA_PLAIN(qint64, listCommitGeneration, ListCommitGeneration){0};
    // Tasks with a backend write in flight; only the session writes it.
    KOVRA_OBSERVED(IDSet, mutatingTaskIDs, MutatingTaskIDs);
    // Raised by every session reset: work begun before it no longer takes marks out of `mutatingTaskIDs`.
    KOVRA_PLAIN(qint64, sessionGeneration, SessionGeneration){0};
    // Present exactly while a refresh runs.
    KOVRA_OBSERVED(BackgroundTaskHandle, activeRefresh, ActiveRefresh);
    KOVRA_PLAIN(qint64, taskResolutionSequence, TaskResolutionSequence){0};
    KOVRA_PLAIN(qint64, refreshGeneration, RefreshGeneration){0};

    // Caches

    KOVRA_PLAIN(SearchCache, searchCache, SearchCache);
    KOVRA_PLAIN(std::optional<VisibleSectionsCache>, visibleSectionsCache, VisibleSectionsCache);
    KOVRA_PLAIN(std::optional<VisibleFlatCache>, visibleFlatCache, VisibleFlatCache);

    // Offline cache and outbox

    KOVRA_OBSERVED(bool, isOffline, IsOffline){false};
    KOVRA_OBSERVED(IDSet, pendingSyncTaskIDs, PendingSyncTaskIDs);
    KOVRA_PLAIN(IDSet, failedOfflineCreateIDs, FailedOfflineCreateIDs);
    KOVRA_PLAIN(std::shared_ptr<ConnectivityMonitor>, connectivityMonitor, ConnectivityMonitor);
    KOVRA_PLAIN(QMetaObject::Connection, appActiveObserver, AppActiveObserver);
    KOVRA_PLAIN(std::shared_ptr<OfflineRecoveryBridge>, offlineRecoveryBridge, OfflineRecoveryBridge);
    // The application turns it on before it restores the session; until then offline recovery installs nothing.
    KOVRA_PLAIN(bool, automaticReconnectionEnabled, AutomaticReconnectionEnabled){false};

public:
    // Injected services and links

    const std::shared_ptr<TokenStore>& tokenStore() const { return m_tokenStore; }
    const std::shared_ptr<QSettings>& defaults() const { return m_defaults; }
    const NetworkManagerFactory& networkManagerFactory() const { return m_networkManagerFactory; }
    const std::optional<QString>& workspaceDirectory() const { return m_workspaceDirectory; }
    const std::shared_ptr<FileOperations>& fileOperations() const { return m_fileOperations; }
    const NetworkPathSourceFactory& networkPathSource() const { return m_networkPathSource; }
    AppActivationSource* appActivation() const { return m_appActivation; }
    Instant now() const { return m_clock(); }
    // The account's offline files, the outbox, its replay and the saves (`OfflineSync`).
    OfflineSync& offlineSync() const { return *m_offlineSync; }
    // Empty at construction and once the scheduler is gone.
    std::shared_ptr<TaskNotificationScheduling> notificationScheduler() const { return m_notificationScheduler.lock(); }

    // Reminders: links the scheduler (held weakly), tells it how to name this workspace and hands it the tasks.
    void attach(const std::shared_ptr<TaskNotificationScheduling>& scheduler);
    // The workspace's name for the scheduler (WorkspaceIdentity::current).
    static QString workspaceIdentity(WorkspaceMode mode, const QString& serverAddress, const QString& username);

    // Orderings, membership and search

    // The order of open tasks: dated first, earlier due date first, higher priority, title, smaller id.
    static bool precedes(const VikunjaTask& a, const VikunjaTask& b);
    // Puts `list` in that order through the compact keys, with the title ranks the session keeps (only titles they
    // lack are collated): what every list bound for `tasks` goes through.
    void sortInSessionOrder(QList<VikunjaTask>& list);
    static bool matchesSelection(const VikunjaTask& task, const SidebarSelection& selection,
                                 const TaskDateBounds& bounds);
    QString searchableText(const VikunjaTask& task);
    bool matchesSearch(const VikunjaTask& task);
    // Whether a title or identifier contains `foldedQuery` (a text folded by TextFolding), case, accents and width
    // ignored; an empty query is in every text. The folded forms of texts that are not ASCII are kept for the
    // current tasks, since every keystroke of a search (the list's, the task editor's) tests every task again.
    bool foldedContains(const QString& text, const QString& foldedQuery);
    QString selectedTitle() const;
    // Tasks due before tomorrow whose start, when set, is not after now: the count on the launcher badge.
    qint64 actionableCount() const;
    // The tasks of the destination (none: all) that match the search text, in the order of `tasks`.
    QList<VikunjaTask> visibleTasks();
    // The visible tasks in date sections, in the fixed section order, empty sections left out; each names its tasks
    // by their positions in `tasks`.
    QList<TaskSectionGroup> visibleTaskSections();
    QList<VikunjaTask> visibleTasksFlat(TaskListSortOption sort);
    // The project new tasks go to: the selected project when it is writable, else the first writable one.
    std::optional<qint64> defaultProjectID() const;
    // Open tasks per smart list; a list without tasks has no entry.
    QHash<SidebarSelection, qint64> smartListCounts() const;
    void navigate(SidebarSelection destination);
    // What the views change directly: the destination, the selected task and the search text (each keeps the
    // selected task visible), and the sheet on screen.
    void select(SidebarSelection destination);
    void selectTask(std::optional<qint64> id);
    void search(QString text);
    void present(AppPresentation presentation);
    void dismissPresentation();
    // The localised ranks of the titles of `tasks`, kept until the tasks change.
    const TaskTitleRanks& titleRanks();
    // The place of the open task `id` in `tasks` (through an index of positions), and a copy of it; none when it
    // is not open. The other lists are short: `TaskLookup`.
    std::optional<qsizetype> indexOfTask(qint64 id) const { return m_taskIndex.indexOf(m_tasks, m_tasksVersion, id); }
    std::optional<VikunjaTask> openTask(qint64 id) const;
    // The ids of the tasks changed in place, moved or removed since `tasksVersion` was `version` (an id may repeat);
    // none when the log of those edits does not reach back that far (a task was added, or the list replaced).
    std::optional<QList<qint64>> taskIDsEditedSince(qint64 version) const;

    // Derived indexes and selection upkeep

    void rebuildLabelIndex();
    void rebuildProjectTaskCounts();
    void reconcileSelectedTaskVisibility();
    void applyProjectSnapshot(QList<Project> projects);
    std::optional<qint64> neighboringVisibleTaskID(qint64 removing) const;

    // Task state and server replies

    // Raises the task-state token and answers the new value.
    qint64 bumpTaskState();
    void applyServerTask(VikunjaTask task);
    void noteTaskCompleted(const VikunjaTask& task);

    // Errors

    // In a server session, a transport failure turns the session offline with `message` under "Server
    // Unreachable"; answers whether it did. Anything else changes nothing.
    bool reportIfOffline(const std::exception_ptr& error, const QString& message);
    // The one end of every failure a caller does not handle itself: a cancellation is dropped, a transport
    // failure of a server session turns it offline, a 401 ends a dead credential's session, anything else shows
    // its own text.
    QCoro::Task<void> handle(std::exception_ptr error);
    // A report with a title of its own: the message, then the title; a later task load then leaves it alone.
    void reportTitled(QString message, QString title);
    // A message of the application's own (under the default title), shown as any other.
    void showNotice(QString message);
    // The message on screen was read: message and title go.
    void dismissError();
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

    // Brings back the last run's session: the local workspace, the saved server account, or its cache while the
    // server cannot be reached; signed out otherwise. Never fails; a second call while one runs returns at once.
    QCoro::Task<void> restore();
    // Signed out with a `restoreRetryMessage` and nothing under way: restores again; else does nothing.
    QCoro::Task<void> retryRestore();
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
    // The sign-in form's fields as typed.
    void enterServerAddress(QString address);
    void enterUsername(QString username);
    // Password sign-in with the typed `serverAddress` and `username`; an empty passcode when none was asked for.
    QCoro::Task<void> signIn(QString password, QString totpPasscode);
    QCoro::Task<void> signIn(QString apiToken);
    QCoro::Task<void> useLocalWorkspace();
    static QCoro::Task<APITokenAccount> resolveAPITokenAccount(std::shared_ptr<APIClient> client, QString token,
                                                               CancellationToken cancellation = {});
    // "token-" and the lower-case hex SHA-256 of the token's UTF-8 bytes.
    static QString stableAPITokenKey(const QString& token);
    // Writes "offlineAccountKey", or removes it for none.
    void persistOfflineAccountKey(std::optional<QString> key);
    // A stopped `cancellation` ends the connect with false and no message, as any cancellation; it is checked
    // after every step, and once the copy has begun the migration checks it per item.
    QCoro::Task<bool> connectServer(ServerCredential credential, CancellationToken cancellation = {});
    // Signs out at once: tells the server, deletes the account's offline files (queued changes are lost), the
    // saved credential and the cached workspace. Does nothing in a local workspace.
    QCoro::Task<void> signOut();
    // Sends the queued changes first and signs out only when none is left; answers whether it signed out.
    QCoro::Task<bool> signOutAfterDraining();
    // Resets the session and shows `message` (none clears the message); with `removeToken` also removes the
    // saved credential with its cookies, the client's cookies for the server and the account's cached workspace.
    QCoro::Task<void> endSession(std::optional<QString> message, bool removeToken);
    // The one reset of the session's working state to signed out; keeps the account's address and name.
    void clearSessionState();
    // Empties the per-feature caches; leaves tasks, projects, labels and the backend alone.
    void resetWorkspaceCaches();

    // Loading

    // Runs the one refresh of the session, or joins the one running: sends the queued changes, then reloads
    // projects and labels side by side, then the tasks, then saves the offline files. Never fails.
    QCoro::Task<void> refresh();
    // Loads the projects and derives the project fields; fails without a backend and with the backend's error.
    QCoro::Task<void> reloadProjects();
    // Loads the label catalog; reports its own failures. `token` stops the request.
    QCoro::Task<void> reloadLabels(CancellationToken token = {});
    // The task load that reports its own failure; unforced, nothing happens once a list was committed. A stopped
    // `token` ends the request quietly.
    QCoro::Task<void> loadTasks(bool force, CancellationToken token = {});
    // The task load proper: fails with the backend's error, or with a cancellation when the reply is stale.
    QCoro::Task<void> fetchTasks(bool force, CancellationToken token = {});

    // Task changes

    QCoro::Task<void> toggleDone(qint64 id);
    QCoro::Task<void> toggleFavorite(qint64 id);
    QCoro::Task<void> setPriority(qint64 id, TaskPriority priority);
    QCoro::Task<bool> duplicateTask(VikunjaTask task);
    QCoro::Task<std::optional<VikunjaTask>> createTaskAndReturn(QString title, QString description,
                                                                std::optional<Instant> dueDate, qint64 projectID,
                                                                bool reveal);
    QCoro::Task<bool> persistTask(VikunjaTask task, bool descriptionChanged,
                                  std::optional<TaskRelationshipEdits> relationshipEdits);
    // The due date (reschedule) or the start date (defer) becomes the target's day; `clear` removes it.
    QCoro::Task<void> reschedule(qint64 id, RescheduleTarget target);
    QCoro::Task<void> deferTask(qint64 id, RescheduleTarget target);
    // Needs both the task's project and the target project writable; a move to the same project does nothing.
    QCoro::Task<void> moveTask(qint64 id, qint64 projectID);
    // Whether the task's change controls are enabled: signed in, no move to a server, no change of it in flight,
    // its project writable.
    bool canModifyTask(const VikunjaTask& task) const;
    // Marks a change of the task as in flight; false (and nothing marked) when one already is.
    bool beginTaskMutation(qint64 id);
    void endTaskMutation(qint64 id);
    // Reads the task afresh for the detail pane and the editor and merges it into the open list.
    QCoro::Task<void> loadTaskDetail(qint64 id);
    // The users that may be assigned to tasks of the project, matching `query`, sorted by display name; empty on
    // any failure.
    QCoro::Task<QList<VikunjaUser>> loadAssignableUsers(qint64 projectID, QString query);

    // Deletions and confirmations

    void requestTaskDeletion(qint64 id);
    void requestTaskDeletion(const VikunjaTask& task);
    void requestTaskDeletionAfterDismissingPresentation(qint64 id);
    // As above for a task that need not be open (a completed one being edited).
    void requestTaskDeletionAfterDismissingPresentation(const VikunjaTask& task);
    void presentationDidDismiss();
    QCoro::Task<void> deleteTask(VikunjaTask task);
    QCoro::Task<bool> deleteProject(qint64 id);
    QCoro::Task<bool> deleteLabel(qint64 id);
    QCoro::Task<bool> deleteComment(PendingCommentDeletion pending);
    QCoro::Task<bool> setProjectArchived(qint64 id, bool archived);
    void cancelLabelDeletion();
    void cancelProjectArchive();
    // Ask for confirmation of a label's deletion or a project's archiving (each carries the title to confirm).
    void requestLabelDeletion(PendingLabelDeletion pending);
    void requestProjectArchive(PendingProjectArchive pending);

    // True while the confirmation is pending; writing false dismisses it, writing true does nothing.
    bool isPresentingTaskDeletion() const { return m_pendingTaskDeletion.has_value(); }
    void setIsPresentingTaskDeletion(bool presenting);
    bool isPresentingProjectDeletion() const { return m_pendingProjectDeletion.has_value(); }
    void setIsPresentingProjectDeletion(bool presenting);
    bool isPresentingLabelDeletion() const { return m_pendingLabelDeletion.has_value(); }
    void setIsPresentingLabelDeletion(bool presenting);
    bool isPresentingCommentDeletion() const { return m_pendingCommentDeletion.has_value(); }
    void setIsPresentingCommentDeletion(bool presenting);
    bool isPresentingProjectArchive() const { return m_pendingProjectArchive.has_value(); }
    void setIsPresentingProjectArchive(bool presenting);

    // Offline work

    // True exactly in a server session with an offline store and a non-empty outbox: new changes queue behind.
    bool isQueueingOffline() const;
    // A task created and queued while the server cannot be reached; `reveal` shows and selects it.
    VikunjaTask createTaskOffline(QString title, QString description, std::optional<Instant> dueDate, qint64 projectID,
                                  bool reveal);
    // Sends the queued changes, or joins the replay that runs.
    QCoro::Task<void> drainOutbox();
    // Saves the outbox and the cached workspace, behind every earlier save.
    void persistOfflineState();
    QCoro::Task<bool> adoptCachedWorkspace(std::shared_ptr<TaskBackend> client, qint64 attempt);
    void startOfflineRecovery();
    void stopOfflineRecovery();
    // Called once the application is ready to restore the session: from then on offline recovery may install its
    // observers.
    void enableAutomaticReconnection();
    void publishTaskResolution(TaskResolution::Kind kind);
    void finalizeConfirmedDeletion(qint64 id);
    // The server could not be reached (as opposed to refusing); a cancellation is not one.
    static bool isTransportFailure(const std::exception_ptr& error);

    // Server address rules

    // The server's base URL from a typed address; throws APIError (invalidURL, credentialsInServerAddress,
    // insecureServerAddress) for an address it refuses.
    static QUrl normalizedServerURL(const QString& address);

    // Creation, labels, attachments, relations, comments

    // Switches one label on or off on one task at once; the backend is told afterwards and a refusal rolls back.
    QCoro::Task<void> setLabel(qint64 taskID, qint64 labelID, bool isEnabled);
    // Creates a label and reloads the label list before it answers.
    QCoro::Task<std::optional<VikunjaLabel>> createLabel(LabelDraft label);
    // The labels a quick-add line names: the ones it matched, then one new label per name that matched none
    // (a name whose creation fails is left out).
    QCoro::Task<QList<VikunjaLabel>> resolvedLabels(ParsedQuickAdd parsed);

    // What is known of a task's attachments now: the loaded list, else the task's own copy.
    QList<TaskAttachment> attachments(qint64 taskID) const;
    QCoro::Task<QList<TaskAttachment>> loadAttachments(qint64 taskID);
    // True when every file was accepted and the fresh list is stored.
    QCoro::Task<bool> uploadAttachments(VikunjaTask task, QList<TaskUploadFile> files);
    QCoro::Task<bool> deleteAttachment(VikunjaTask task, qint64 attachmentID);
    // The downloaded copy in the attachment file cache, or none.
    QCoro::Task<std::optional<QString>> downloadAttachment(qint64 taskID, TaskAttachment attachment);

    // Adds or removes one relation on the backend, then mirrors it on both tasks and re-reads them.
    QCoro::Task<bool> changeRelation(VikunjaTask task, qint64 otherTaskID, TaskRelationKind kind, bool isDeleting);

    bool canComment(const VikunjaTask& task) const;
    // Whether the comment counts as the user's own.
    bool canModifyComment(const TaskComment& comment) const;
    QCoro::Task<QList<TaskComment>> loadComments(qint64 taskID);
    QCoro::Task<bool> addComment(VikunjaTask task, QString text);
    QCoro::Task<bool> editComment(TaskComment comment, VikunjaTask task, QString text);
    void requestCommentDeletion(const TaskComment& comment, const VikunjaTask& task);

    // Larger attachments are not downloaded.
    static constexpr qint64 attachmentDownloadLimit = 209'715'200;

    // Star chart

    // What the star chart draws for one project: its kanban views, the buckets of the chosen one and its tasks.
    struct ConstellationSystemBundle
    {
        Project project;
        QList<ProjectView> kanbanViews;
        // 0 when the project has no kanban view.
        qint64 selectedViewID = 0;
        QList<Bucket> buckets;
        QList<VikunjaTask> tasks;
        QHash<qint64, QList<ConstellationBucketMembership>> memberships;
        bool truncated = false;

        bool operator==(const ConstellationSystemBundle&) const = default;
    };

    // Each answers none when there is nothing to show or apply, having reported any failure itself. A returned
    // task is the backend's and is already merged into `tasks`. Nothing changes before the backend answers and
    // nothing is queued.
    QCoro::Task<std::optional<ConstellationSystemBundle>> loadConstellationSystem(qint64 projectID,
                                                                                  std::optional<qint64> viewID);
    QCoro::Task<std::optional<ConstellationSummary>> constellationSummary(qint64 projectID);
    QCoro::Task<std::optional<VikunjaTask>> updateConstellationTask(VikunjaTask task,
                                                                    std::function<void(VikunjaTask&)> edit);
    QCoro::Task<std::optional<VikunjaTask>> moveConstellationTask(VikunjaTask task, qint64 bucketID, qint64 viewID);
    bool canModifyConstellationTask(const VikunjaTask& task) const { return canModifyTask(task); }

    // Replay, reconnection and saved-filter tasks

    // A reconnect opportunity (network back, application active): sends the queued changes.
    QCoro::Task<void> connectivityBecameAvailable();
    // The tasks of a saved filter through its first list view, else its first view; none for a local workspace,
    // a replaced backend or a failure (reported).
    QCoro::Task<std::optional<QList<VikunjaTask>>> loadSavedFilterTasks(qint64 filterProjectID);

    // Completed tasks, projects, labels, connecting a server

    // Starts the list of a new scope, or loads the next page of the current one; one page at a time.
    QCoro::Task<void> loadMoreCompletedTasks(CompletedTasksScope scope);
    // Marks a completed task open again at once; a refusal puts it back in the completed list.
    QCoro::Task<void> reopenCompletedTask(qint64 id);
    // Each answers the result only once the lists were reloaded from the same backend; failures are reported.
    QCoro::Task<std::optional<Project>> createProject(ProjectDraft draft);
    QCoro::Task<bool> updateProject(qint64 id, ProjectDraft draft);
    // Nothing is sent for an archived project.
    QCoro::Task<bool> toggleProjectFavorite(qint64 id);
    // Asks for confirmation: counts the sub-projects and open tasks that go with the project.
    void requestProjectDeletion(qint64 id);
    QCoro::Task<bool> updateLabel(qint64 id, LabelDraft draft);
    // Brings one task into view: closes the sheet, clears the search, leaves a destination that does not show it.
    void revealTask(qint64 id);
    // The "Complete" action of a reminder notification.
    QCoro::Task<void> completeTaskFromNotification(qint64 id);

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

    // The day changed (the application delegate watches the clock): the date sections follow `startOfDay`.
    void moveToDay(Instant startOfDay);

private:
    template <class T>
    void assignObserved(T& stored, T value, void (AppSession::*changed)(), void (AppSession::*hook)())
    {
        const bool differs = !(stored == value);
        stored = std::move(value);
        (this->*hook)();
        if (differs)
            emit(this->*changed)();
    }

    // A whole write of `tasks` goes through `keepTasks`.
    void assignObserved(QList<VikunjaTask>& stored, QList<VikunjaTask> value, void (AppSession::*changed)(),
                        void (AppSession::*hook)())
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
    // Announces a group unless it was announced earlier in this turn.
    void noteChange(Group group)
    {
        if (m_announcedGroups.testFlag(group))
            return;
        m_announcedGroups |= group;
        m_nextTurn.request();
        emit changed(group);
    }
    Groups m_announcedGroups;
    OncePerTurn m_nextTurn{this, [this] { m_announcedGroups = {}; }};

protected:
    // A listener that arrives after this turn's announcement hears the next change as well.
    void connectNotify(const QMetaMethod& signal) override
    {
        if (signal == QMetaMethod::fromSignal(&AppSession::changed))
            m_announcedGroups = {};
    }

private:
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
    bool queueTaskSave(const VikunjaTask& task, bool descriptionChanged,
                       const std::optional<TaskRelationshipEdits>& edits, const std::optional<VikunjaTask>& original);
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

Q_DECLARE_OPERATORS_FOR_FLAGS(AppSession::Groups)
