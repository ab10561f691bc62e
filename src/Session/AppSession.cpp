/*
 * Builds the session with its private state and holds its small synchronous members. The getters
 * hand out references to fields kept in `Private`, while changes go through that class's setters.
 * A write of the tasks, label catalogue, selection or search text ends in a `didSet…` method that
 * brings the derived state back in line. A confirmation is on screen exactly while its pending
 * record is set. A reminder scheduler, once attached, is given the task list at once and again
 * after each write of it.
 */
#include "Session/AppSessionPrivate.h"

#include "Backend/SessionFailures.h"
#include "Model/Calendar.h"
#include "Model/SessionOrderings.h"
#include "Session/OfflineSync.h"
#include "Session/WorkspaceIdentity.h"

#include <type_traits>
#include <utility>

// `Private` receives `this` while `d` is still null, so nothing it runs during its own
// construction may call a session method that reads `d`.
AppSession::AppSession(std::shared_ptr<TokenStore> tokenStore, std::shared_ptr<QSettings> defaults,
                       NetworkManagerFactory networkManagerFactory, std::optional<QString> workspaceDirectory,
                       std::shared_ptr<FileOperations> fileOperations, NetworkPathSourceFactory networkPathSource,
                       QPointer<AppActivationSource> appActivation, SessionClock clock, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>(this, std::move(tokenStore), std::move(defaults), std::move(networkManagerFactory),
                                  std::move(workspaceDirectory), std::move(fileOperations),
                                  std::move(networkPathSource), std::move(appActivation), std::move(clock)))
{}

// Fields are initialised in the order the class declares them, not the order written here.
// `m_calendarDay` calls the parameter `clock`, which `m_clock` moves from, so it has to be
// declared before `m_clock`. `OfflineSync` gets this object as its host while the constructor is
// still running.
AppSession::Private::Private(AppSession* q, std::shared_ptr<TokenStore> tokenStore, std::shared_ptr<QSettings> defaults,
                             NetworkManagerFactory networkManagerFactory, std::optional<QString> workspaceDirectory,
                             std::shared_ptr<FileOperations> fileOperations, NetworkPathSourceFactory networkPathSource,
                             QPointer<AppActivationSource> appActivation, SessionClock clock)
    : q(q)
    , m_calendarDay(Calendar::system().startOfDay(clock()))
    , m_tokenStore(std::move(tokenStore))
    , m_defaults(std::move(defaults))
    , m_networkManagerFactory(std::move(networkManagerFactory))
    , m_workspaceDirectory(std::move(workspaceDirectory))
    , m_fileOperations(std::move(fileOperations))
    , m_networkPathSource(std::move(networkPathSource))
    , m_appActivation(std::move(appActivation))
    , m_clock(std::move(clock))
    , m_offlineSync(std::make_unique<OfflineSync>(static_cast<OfflineSync::Host&>(*this)))
{}

// Defined here, where `OfflineSync` is a complete type, as the `unique_ptr` holding it needs for
// its deletion.
AppSession::Private::~Private() = default;

// The public reads of the fields.
#define KOVRA_PUBLIC_READ(name)                                                                                        \
    const std::remove_cvref_t<decltype(std::declval<AppSession::Private&>().m_##name)>& AppSession::name() const       \
    {                                                                                                                  \
        return d->m_##name;                                                                                            \
    }
// Each line defines one getter: this one returns `d->m_phase` by const reference, its type taken
// from the field. The header's declaration must therefore name the same type, or the definition
// does not compile. The reference shows later writes too, so copy the value to keep it across a
// change.
KOVRA_PUBLIC_READ(phase)
KOVRA_PUBLIC_READ(serverAddress)
KOVRA_PUBLIC_READ(username)
KOVRA_PUBLIC_READ(isAuthenticating)
KOVRA_PUBLIC_READ(isConnectingServer)
KOVRA_PUBLIC_READ(migration)
KOVRA_PUBLIC_READ(needsTOTPPasscode)
KOVRA_PUBLIC_READ(mode)
KOVRA_PUBLIC_READ(client)
KOVRA_PUBLIC_READ(restoreRetryMessage)
KOVRA_PUBLIC_READ(projects)
KOVRA_PUBLIC_READ(tasks)
KOVRA_PUBLIC_READ(projectsByID)
KOVRA_PUBLIC_READ(projectPaths)
KOVRA_PUBLIC_READ(writableProjectPaths)
KOVRA_PUBLIC_READ(writableProjectIDs)
KOVRA_PUBLIC_READ(savedFilters)
KOVRA_PUBLIC_READ(labelCatalog)
KOVRA_PUBLIC_READ(labelSummaries)
KOVRA_PUBLIC_READ(assignableUsers)
KOVRA_PUBLIC_READ(assignableUsersProjectID)
KOVRA_PUBLIC_READ(attachmentsByTaskID)
KOVRA_PUBLIC_READ(loadingAttachmentTaskIDs)
KOVRA_PUBLIC_READ(commentsByTaskID)
KOVRA_PUBLIC_READ(loadingCommentTaskIDs)
KOVRA_PUBLIC_READ(savedFilterTasks)
KOVRA_PUBLIC_READ(selection)
KOVRA_PUBLIC_READ(selectedTaskID)
KOVRA_PUBLIC_READ(searchText)
KOVRA_PUBLIC_READ(presentation)
KOVRA_PUBLIC_READ(pendingTaskDeletion)
KOVRA_PUBLIC_READ(pendingProjectDeletion)
KOVRA_PUBLIC_READ(pendingLabelDeletion)
KOVRA_PUBLIC_READ(pendingCommentDeletion)
KOVRA_PUBLIC_READ(pendingProjectArchive)
KOVRA_PUBLIC_READ(errorMessage)
KOVRA_PUBLIC_READ(calendarDay)
KOVRA_PUBLIC_READ(isLoadingTasks)
KOVRA_PUBLIC_READ(isLoadingAssignableUsers)
KOVRA_PUBLIC_READ(isSavingTask)
KOVRA_PUBLIC_READ(isSavingStructure)
KOVRA_PUBLIC_READ(taskResolutions)
KOVRA_PUBLIC_READ(mutatingTaskIDs)
KOVRA_PUBLIC_READ(activeRefresh)
KOVRA_PUBLIC_READ(isOffline)
KOVRA_PUBLIC_READ(pendingSyncTaskIDs)

KOVRA_PUBLIC_READ(currentUserID)
KOVRA_PUBLIC_READ(instanceInfo)
KOVRA_PUBLIC_READ(apiVersion)
KOVRA_PUBLIC_READ(authMethod)
KOVRA_PUBLIC_READ(descriptionFormat)
KOVRA_PUBLIC_READ(tasksVersion)
KOVRA_PUBLIC_READ(projectTree)
KOVRA_PUBLIC_READ(projectTaskCounts)
KOVRA_PUBLIC_READ(labelsByID)
KOVRA_PUBLIC_READ(completedTasks)
KOVRA_PUBLIC_READ(isLoadingCompletedTasks)
KOVRA_PUBLIC_READ(completedTasksHasMore)
KOVRA_PUBLIC_READ(completedTasksLoadFailed)
KOVRA_PUBLIC_READ(completedTasksScope)
KOVRA_PUBLIC_READ(errorTitle)
KOVRA_PUBLIC_READ(isLoadingProjects)
#undef KOVRA_PUBLIC_READ

OfflineSync& AppSession::offlineSync() const
{
    // A const session still gives a mutable `OfflineSync`, since constness does not pass through
    // the pointers.
    return *d->m_offlineSync;
}

Instant AppSession::now() const
{
    return d->now();
}

// The list goes in together with its version because a position holds only for the version it was
// looked up in; look it up again after any write of `tasks`.
std::optional<qsizetype> AppSession::indexOfTask(qint64 id) const
{
    return d->m_taskIndex.indexOf(d->m_tasks, d->m_tasksVersion, id);
}

// Read from the pending record itself, as in the three methods below, so there is no separate flag
// to keep in step.
bool AppSession::isPresentingTaskDeletion() const
{
    return d->m_pendingTaskDeletion.has_value();
}

bool AppSession::isPresentingProjectDeletion() const
{
    return d->m_pendingProjectDeletion.has_value();
}

bool AppSession::isPresentingLabelDeletion() const
{
    return d->m_pendingLabelDeletion.has_value();
}

bool AppSession::isPresentingCommentDeletion() const
{
    return d->m_pendingCommentDeletion.has_value();
}

void AppSession::connectNotify(const QMetaMethod& signal)
{
    // The private part is not there yet while the constructor builds it.
    if (d && signal == QMetaMethod::fromSignal(&AppSession::changed))
        d->m_announcedGroups = {};
}

// The offline sync goes with it and stops its retry loop.
AppSession::~AppSession() = default;

// Upkeep that runs on every write of its property

void AppSession::Private::didSetTasks()
{
    // Raised before the rest, so that whatever is keyed by version sees a new list. The edit
    // lookup below relies on it too: a write that takes the version from 7 to 8 asks the log for
    // the edit that made 8.
    ++m_tasksVersion;
    rebuildLabelIndex();
    rebuildProjectTaskCounts();
    reconcileSelectedTaskVisibility();
    // With no scheduler attached this step is skipped. A single logged edit is passed along with
    // the list; any other write, such as a replaced list, is reported as a whole new list.
    if (const auto scheduler = notificationScheduler()) {
        // A logged edit made this version when the log ends at it.
        if (const TaskListEdit* edit = m_taskEdits.made(m_tasksVersion))
            scheduler->taskListEdited(m_tasks, *edit);
        else
            scheduler->tasksDidChange(m_tasks);
    }
}

// The label index is rebuilt on writes of the catalogue as well as of the tasks, so neither order
// of loading leaves it stale.
void AppSession::Private::didSetLabelCatalog()
{
    rebuildLabelIndex();
}

// A new destination may not show the selected task, hence the same check as after a task write.
void AppSession::Private::didSetSelection()
{
    reconcileSelectedTaskVisibility();
}

void AppSession::Private::didSetSearchText()
{
    reconcileSelectedTaskVisibility();
}

// Reminders

void AppSession::attach(const std::shared_ptr<TaskNotificationScheduling>& scheduler)
{
    // Stored even when null, which is how a scheduler is detached.
    d->m_notificationScheduler = scheduler;
    if (!scheduler)
        return;
    // The scheduler may outlive the session; the guarded pointer turns null then and the provider
    // answers "unknown". It reads mode, address and user name at each call, so the identity
    // follows a change of account.
    const QPointer<AppSession> self(this);
    scheduler->setWorkspaceIdentityProvider([self]() -> QString {
        if (!self)
            return QStringLiteral("unknown");
        return Private::workspaceIdentity(self->mode(), self->serverAddress(), self->username());
    });
    // Comes after the provider is set, so that a scheduler asking for the identity while it takes
    // the tasks gets an answer.
    scheduler->tasksDidChange(d->m_tasks);
}

QString AppSession::Private::workspaceIdentity(WorkspaceMode mode, const QString& serverAddress,
                                               const QString& username)
{
    return WorkspaceIdentity::current(mode, serverAddress, username);
}

// Small rules with a home elsewhere

bool AppSession::precedes(const VikunjaTask& a, const VikunjaTask& b)
{
    return SessionOrderings::precedes(a, b);
}

bool AppSession::Private::isTransportFailure(const std::exception_ptr& error)
{
    return SessionFailures::isTransportFailure(error);
}

// Returns the new token: from 4 it stores and returns 5. A caller can keep that value and later
// compare it to learn whether another bump came in between.
qint64 AppSession::Private::bumpTaskState()
{
    setTaskStateToken(m_taskStateToken + 1);
    return m_taskStateToken;
}

// Confirmations

void AppSession::setIsPresentingTaskDeletion(bool presenting)
{
    // True is ignored because there would be no record to confirm; only a request carrying one
    // opens the confirmation. The three setters below follow the same rule.
    if (!presenting)
        d->setPendingTaskDeletion(std::nullopt);
}

void AppSession::setIsPresentingProjectDeletion(bool presenting)
{
    if (!presenting)
        d->setPendingProjectDeletion(std::nullopt);
}

void AppSession::setIsPresentingLabelDeletion(bool presenting)
{
    if (!presenting)
        d->setPendingLabelDeletion(std::nullopt);
}

void AppSession::setIsPresentingCommentDeletion(bool presenting)
{
    if (!presenting)
        d->setPendingCommentDeletion(std::nullopt);
}

void AppSession::cancelLabelDeletion()
{
    d->setPendingLabelDeletion(std::nullopt);
}

void AppSession::cancelProjectArchive()
{
    d->setPendingProjectArchive(std::nullopt);
}

// Only records what is to be confirmed; the deletion itself is `deleteLabel`.
void AppSession::requestLabelDeletion(PendingLabelDeletion pending)
{
    d->setPendingLabelDeletion(std::move(pending));
}

void AppSession::requestProjectArchive(PendingProjectArchive pending)
{
    d->setPendingProjectArchive(std::move(pending));
}
