#pragma once

#include "Backend/TaskBackend.h"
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
#include "Session/FileOperations.h"
#include "Session/KeychainTokenStore.h"
#include "Session/NetworkPathSource.h"
#include "Session/SessionClock.h"
#include "Session/SessionValues.h"
#include "Session/TaskLookup.h"
#include "Session/TaskNotificationScheduling.h"

#include <QHash>
#include <QList>
#include <QMetaMethod>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class DerivedTaskList;
class OfflineSync;
class QNetworkAccessManager;

// An observed field's Qt property, read and change signal. The field itself, with its setter and modifier, is made
// in AppSessionPrivate.h (which says how).
#define KOVRA_PROPERTY(Type, name, nameChanged)                                                                        \
    Q_PROPERTY(Type name READ name NOTIFY nameChanged)                                                                 \
public:                                                                                                                \
    const Type& name() const;                                                                                          \
    Q_SIGNAL void nameChanged()

// Builds the network manager of each server client the session makes; empty: the client's own default.
using NetworkManagerFactory = std::function<QNetworkAccessManager*(QObject* parent)>;

// The one observable hub of the program: the account and its backend, the loaded records, the derived lists, the
// selection, the sheet on screen, the pending confirmations and the session message. It lives on the GUI thread;
// views read its properties and call its commands, and never talk to a backend. Its state, its bookkeeping and the
// helpers of its own files are private (AppSessionPrivate.h, included by src/Session alone and the test seam).
class AppSession : public QObject
{
    Q_OBJECT

public:
    using ProjectsByID = QHash<qint64, Project>;
    using LabelsByID = QHash<qint64, VikunjaLabel>;
    using CountsByID = QHash<qint64, qint64>;
    using AttachmentsByTaskID = QHash<qint64, QList<TaskAttachment>>;
    using CommentsByTaskID = QHash<qint64, QList<TaskComment>>;
    using IDSet = QSet<qint64>;

    // The groups of fields announced together: what the server and the account are (instance, version, description
    // format, sign-in method, user id), the completed list with its paging and loading state, and the project
    // overview of the sidebar (tree, counts, loading).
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

    // The state, in AppSessionPrivate.h; forward-declared here so that src/Session reaches it (`Private::of`).
    class Private;

    // The fields, read-only: observed ones with a signal of their own, the others announced by `changed` (the
    // connection, completed-list and project groups) or by nothing (`tasksVersion`, `labelsByID`, `errorTitle`).

    KOVRA_PROPERTY(SessionPhase, phase, phaseChanged);
    KOVRA_PROPERTY(QString, serverAddress, serverAddressChanged);
    KOVRA_PROPERTY(QString, username, usernameChanged);
    const std::optional<qint64>& currentUserID() const;
    KOVRA_PROPERTY(bool, isAuthenticating, isAuthenticatingChanged);
    KOVRA_PROPERTY(bool, isConnectingServer, isConnectingServerChanged);
    KOVRA_PROPERTY(std::optional<MigrationProgress>, migration, migrationChanged);
    KOVRA_PROPERTY(bool, needsTOTPPasscode, needsTOTPPasscodeChanged);
    const std::optional<InstanceInfo>& instanceInfo() const;
    const std::optional<APIVersion>& apiVersion() const;
    const AuthMethod& authMethod() const;
    KOVRA_PROPERTY(WorkspaceMode, mode, modeChanged);
    // Compared by identity: the same backend is always the same object.
    KOVRA_PROPERTY(std::shared_ptr<TaskBackend>, client, clientChanged);
    // Why the saved server account could not be restored (another process has its offline files), while
    // `retryRestore` may try again; none once a session is established.
    KOVRA_PROPERTY(std::optional<QString>, restoreRetryMessage, restoreRetryMessageChanged);
    const TaskDescriptionFormat& descriptionFormat() const;

    KOVRA_PROPERTY(QList<Project>, projects, projectsChanged);
    // The open tasks, kept in the order of `precedes`; every write runs the task-list upkeep.
    KOVRA_PROPERTY(QList<VikunjaTask>, tasks, tasksChanged);
    // Raised by every write of `tasks`; part of the keys of the visible-list caches.
    const qint64& tasksVersion() const;
    const QList<ProjectNode>& projectTree() const;
    KOVRA_PROPERTY(ProjectsByID, projectsByID, projectsByIDChanged);
    KOVRA_PROPERTY(QList<ProjectPath>, projectPaths, projectPathsChanged);
    KOVRA_PROPERTY(QList<ProjectPath>, writableProjectPaths, writableProjectPathsChanged);
    KOVRA_PROPERTY(IDSet, writableProjectIDs, writableProjectIDsChanged);
    KOVRA_PROPERTY(QList<Project>, savedFilters, savedFiltersChanged);
    const CountsByID& projectTaskCounts() const;
    // Every write rebuilds the label index.
    KOVRA_PROPERTY(QList<VikunjaLabel>, labelCatalog, labelCatalogChanged);
    KOVRA_PROPERTY(QList<TaskLabelSummary>, labelSummaries, labelSummariesChanged);
    const LabelsByID& labelsByID() const;

    KOVRA_PROPERTY(QList<VikunjaUser>, assignableUsers, assignableUsersChanged);
    KOVRA_PROPERTY(std::optional<qint64>, assignableUsersProjectID, assignableUsersProjectIDChanged);
    KOVRA_PROPERTY(AttachmentsByTaskID, attachmentsByTaskID, attachmentsByTaskIDChanged);
    KOVRA_PROPERTY(IDSet, loadingAttachmentTaskIDs, loadingAttachmentTaskIDsChanged);
    KOVRA_PROPERTY(CommentsByTaskID, commentsByTaskID, commentsByTaskIDChanged);
    KOVRA_PROPERTY(IDSet, loadingCommentTaskIDs, loadingCommentTaskIDsChanged);
    const QList<VikunjaTask>& completedTasks() const;
    const bool& isLoadingCompletedTasks() const;
    const bool& completedTasksHasMore() const;
    const bool& completedTasksLoadFailed() const;
    const std::optional<CompletedTasksScope>& completedTasksScope() const;
    KOVRA_PROPERTY(QList<VikunjaTask>, savedFilterTasks, savedFilterTasksChanged);

    // Every write runs the selection check.
    KOVRA_PROPERTY(std::optional<SidebarSelection>, selection, selectionChanged);
    KOVRA_PROPERTY(std::optional<qint64>, selectedTaskID, selectedTaskIDChanged);
    // Every write runs the selection check.
    KOVRA_PROPERTY(QString, searchText, searchTextChanged);
    KOVRA_PROPERTY(std::optional<AppPresentation>, presentation, presentationChanged);
    KOVRA_PROPERTY(std::optional<PendingTaskDeletion>, pendingTaskDeletion, pendingTaskDeletionChanged);
    KOVRA_PROPERTY(std::optional<PendingProjectDeletion>, pendingProjectDeletion, pendingProjectDeletionChanged);
    KOVRA_PROPERTY(std::optional<PendingLabelDeletion>, pendingLabelDeletion, pendingLabelDeletionChanged);
    KOVRA_PROPERTY(std::optional<PendingCommentDeletion>, pendingCommentDeletion, pendingCommentDeletionChanged);
    KOVRA_PROPERTY(std::optional<PendingProjectArchive>, pendingProjectArchive, pendingProjectArchiveChanged);
    // May carry a server's own text (an error message): shown as plain text wherever it appears, never as markup.
    KOVRA_PROPERTY(std::optional<QString>, errorMessage, errorMessageChanged);
    const std::optional<QString>& errorTitle() const;
    // The start of the day the date sections are computed for.
    KOVRA_PROPERTY(Instant, calendarDay, calendarDayChanged);

    const bool& isLoadingProjects() const;
    KOVRA_PROPERTY(bool, isLoadingTasks, isLoadingTasksChanged);
    KOVRA_PROPERTY(bool, isLoadingAssignableUsers, isLoadingAssignableUsersChanged);
    KOVRA_PROPERTY(bool, isSavingTask, isSavingTaskChanged);
    KOVRA_PROPERTY(bool, isSavingStructure, isSavingStructureChanged);

    // The newest 256 finished task changes.
    KOVRA_PROPERTY(QList<TaskResolution>, taskResolutions, taskResolutionsChanged);
    // Tasks with a backend write in flight; only the session writes it.
    KOVRA_PROPERTY(IDSet, mutatingTaskIDs, mutatingTaskIDsChanged);
    // Present exactly while a refresh runs.
    KOVRA_PROPERTY(BackgroundTaskHandle, activeRefresh, activeRefreshChanged);

    KOVRA_PROPERTY(bool, isOffline, isOfflineChanged);
    KOVRA_PROPERTY(IDSet, pendingSyncTaskIDs, pendingSyncTaskIDsChanged);

    // The account's offline files, the outbox, its replay and the saves (`OfflineSync`).
    OfflineSync& offlineSync() const;
    Instant now() const;

    // Reminders: links the scheduler (held weakly), tells it how to name this workspace and hands it the tasks.
    void attach(const std::shared_ptr<TaskNotificationScheduling>& scheduler);

    // Orderings, membership and search

    // The order of open tasks: dated first, earlier due date first, higher priority, title, smaller id.
    static bool precedes(const VikunjaTask& a, const VikunjaTask& b);
    // Puts `list` in that order through the compact keys, with the title ranks the session keeps (only titles they
    // lack are collated): what every list bound for `tasks` goes through.
    void sortInSessionOrder(QList<VikunjaTask>& list);
    // Whether a title or identifier contains `foldedQuery` (a text folded by TextFolding), case, accents and width
    // ignored; an empty query is in every text. The folded forms of texts that are not ASCII are kept for the
    // current tasks, since every keystroke of a search (the list's, the task editor's) tests every task again.
    bool foldedContains(const QString& text, const QString& foldedQuery);
    QString selectedTitle() const;
    // Tasks due before tomorrow whose start, when set, is not after now: the count on the launcher badge.
    qint64 actionableCount() const;
    // The visible tasks in date sections, in the fixed section order, empty sections left out; each names its tasks
    // by their positions in `tasks`.
    QList<TaskSectionGroup> visibleTaskSections();
    // The visible tasks in the order of `sort`: a copy of each, their positions in `tasks` (no record held twice), and
    // their ids.
    QList<VikunjaTask> visibleTasksFlat(TaskListSortOption sort);
    QList<qsizetype> visibleTaskPositionsFlat(TaskListSortOption sort);
    QList<qint64> visibleTaskIDsFlat(TaskListSortOption sort);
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
    std::optional<qsizetype> indexOfTask(qint64 id) const;
    std::optional<VikunjaTask> openTask(qint64 id) const;
    // The ids of the tasks changed in place, moved, removed or inserted since `tasksVersion` was `version` (an id may
    // repeat); none when the log of those edits does not reach back that far (the list was replaced since).
    std::optional<QList<qint64>> taskIDsEditedSince(qint64 version) const;
    // The projects as the backend sent them; the project fields and the selection follow.
    void applyProjectSnapshot(QList<Project> projects);
    // A task the backend sent: merged into the open list, or out of it once done.
    void applyServerTask(VikunjaTask task);
    // The day changed (the application delegate watches the clock): the date sections follow `startOfDay`.
    void moveToDay(Instant startOfDay);

    // Messages

    // A report with a title of its own: the message, then the title; a later task load then leaves it alone.
    void reportTitled(QString message, QString title);
    // A message of the application's own (under the default title), shown as any other.
    void showNotice(QString message);
    // The message on screen was read: message and title go.
    void dismissError();

    // Launch, sign-in, sign-out

    // Brings back the last run's session: the local workspace, the saved server account, or its cache while the
    // server cannot be reached; signed out otherwise. Never fails; a second call while one runs returns at once.
    QCoro::Task<void> restore();
    // Signed out with a `restoreRetryMessage` and nothing under way: restores again; else does nothing.
    QCoro::Task<void> retryRestore();
    // Called once the application is ready to restore the session: from then on offline recovery may install its
    // observers.
    void enableAutomaticReconnection();
    // The sign-in form's fields as typed.
    void enterServerAddress(QString address);
    void enterUsername(QString username);
    // Password sign-in with the typed `serverAddress` and `username`; an empty passcode when none was asked for.
    QCoro::Task<void> signIn(QString password, QString totpPasscode);
    QCoro::Task<void> signIn(QString apiToken);
    QCoro::Task<void> useLocalWorkspace();
    // A stopped `cancellation` ends the connect with false and no message, as any cancellation; it is checked
    // after every step, and once the copy has begun the migration checks it per item.
    QCoro::Task<bool> connectServer(ServerCredential credential, CancellationToken cancellation = {});
    // Signs out at once: tells the server, deletes the account's offline files (queued changes are lost), the
    // saved credential and the cached workspace. Does nothing in a local workspace.
    QCoro::Task<void> signOut();
    // Sends the queued changes first and signs out only when none is left; answers whether it signed out.
    QCoro::Task<bool> signOutAfterDraining();

    // Loading

    // Runs the one refresh of the session, or joins the one running: sends the queued changes, then reloads
    // projects and labels side by side, then the tasks, then saves the offline files. Never fails.
    QCoro::Task<void> refresh();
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
    // A task created and queued while the server cannot be reached; `reveal` shows and selects it.
    VikunjaTask createTaskOffline(QString title, QString description, std::optional<Instant> dueDate, qint64 projectID,
                                  bool reveal);
    // Writes the `changed` fields of `task` (onto the task as the backend holds it), then the label and assignee
    // sets of `relationshipEdits` where they differ from the task's.
    QCoro::Task<bool> persistTask(VikunjaTask task, TaskFieldSet changed,
                                  std::optional<TaskRelationshipEdits> relationshipEdits);
    // The due date (reschedule) or the start date (defer) becomes the target's day; `clear` removes it.
    QCoro::Task<void> reschedule(qint64 id, RescheduleTarget target);
    QCoro::Task<void> deferTask(qint64 id, RescheduleTarget target);
    // Needs both the task's project and the target project writable; a move to the same project does nothing.
    QCoro::Task<void> moveTask(qint64 id, qint64 projectID);
    // Whether the task's change controls are enabled: signed in, no move to a server, no change of it in flight,
    // its project writable.
    bool canModifyTask(const VikunjaTask& task) const;
    // Reads the task afresh for the detail pane and the editor and merges it into the open list.
    QCoro::Task<void> loadTaskDetail(qint64 id);
    // The users that may be assigned to tasks of the project, matching `query`, sorted by display name; empty on
    // any failure.
    QCoro::Task<QList<VikunjaUser>> loadAssignableUsers(qint64 projectID, QString query);
    // Sends the queued changes, or joins the replay that runs.
    QCoro::Task<void> drainOutbox();
    // Marks a completed task open again at once; a refusal puts it back in the completed list.
    QCoro::Task<void> reopenCompletedTask(qint64 id);
    // Starts the list of a new scope, or loads the next page of the current one; one page at a time.
    QCoro::Task<void> loadMoreCompletedTasks(CompletedTasksScope scope);
    // Brings one task into view: closes the sheet, clears the search, leaves a destination that does not show it.
    void revealTask(qint64 id);
    // The "Complete" action of a reminder notification.
    QCoro::Task<void> completeTaskFromNotification(qint64 id);
    // The tasks of a saved filter through its first list view, else its first view; none for a local workspace,
    // a replaced backend or a failure (reported).
    QCoro::Task<std::optional<QList<VikunjaTask>>> loadSavedFilterTasks(qint64 filterProjectID);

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
    // Asks for confirmation: counts the sub-projects and open tasks that go with the project.
    void requestProjectDeletion(qint64 id);
    void requestCommentDeletion(const TaskComment& comment, const VikunjaTask& task);

    // True while the confirmation is pending; writing false dismisses it, writing true does nothing.
    bool isPresentingTaskDeletion() const;
    void setIsPresentingTaskDeletion(bool presenting);
    bool isPresentingProjectDeletion() const;
    void setIsPresentingProjectDeletion(bool presenting);
    bool isPresentingLabelDeletion() const;
    void setIsPresentingLabelDeletion(bool presenting);
    bool isPresentingCommentDeletion() const;
    void setIsPresentingCommentDeletion(bool presenting);

    // Projects and labels

    // Each answers the result only once the lists were reloaded from the same backend; failures are reported.
    QCoro::Task<std::optional<Project>> createProject(ProjectDraft draft);
    QCoro::Task<bool> updateProject(qint64 id, ProjectDraft draft);
    // Nothing is sent for an archived project.
    QCoro::Task<bool> toggleProjectFavorite(qint64 id);
    QCoro::Task<bool> updateLabel(qint64 id, LabelDraft draft);
    // Switches one label on or off on one task at once; the backend is told afterwards and a refusal rolls back.
    QCoro::Task<void> setLabel(qint64 taskID, qint64 labelID, bool isEnabled);
    // Creates a label and reloads the label list before it answers.
    QCoro::Task<std::optional<VikunjaLabel>> createLabel(LabelDraft label);

    // Attachments, relations, comments

    // What is known of a task's attachments now: the loaded list, else the task's own copy.
    QList<TaskAttachment> attachments(qint64 taskID) const;
    QCoro::Task<QList<TaskAttachment>> loadAttachments(qint64 taskID);
    // True when every file was accepted and the fresh list is stored.
    QCoro::Task<bool> uploadAttachments(VikunjaTask task, QList<TaskUploadFile> files);
    QCoro::Task<bool> deleteAttachment(VikunjaTask task, qint64 attachmentID);
    // The downloaded copy in the attachment file cache, or none.
    QCoro::Task<std::optional<QString>> downloadAttachment(qint64 taskID, TaskAttachment attachment);
    // Larger attachments are not downloaded.
    static constexpr qint64 attachmentDownloadLimit = 209'715'200;

    // Adds or removes one relation on the backend, then mirrors it on both tasks and re-reads them.
    QCoro::Task<bool> changeRelation(VikunjaTask task, qint64 otherTaskID, TaskRelationKind kind, bool isDeleting);

    bool canComment(const VikunjaTask& task) const;
    // Whether the comment counts as the user's own.
    bool canModifyComment(const TaskComment& comment) const;
    QCoro::Task<QList<TaskComment>> loadComments(qint64 taskID);
    QCoro::Task<bool> addComment(VikunjaTask task, QString text);
    QCoro::Task<bool> editComment(TaskComment comment, VikunjaTask task, QString text);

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

protected:
    // A listener that arrives after this turn's announcement hears the next change as well.
    void connectNotify(const QMetaMethod& signal) override;

private:
    // The flat list of `sort`, brought up to date.
    const DerivedTaskList& visibleFlatList(TaskListSortOption sort);

    std::unique_ptr<Private> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(AppSession::Groups)
