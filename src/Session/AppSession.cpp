#include "Session/AppSession.h"

#include "Backend/SessionFailures.h"
#include "Model/Calendar.h"
#include "Model/SessionOrderings.h"
#include "Session/OfflineSync.h"
#include "Session/WorkspaceIdentity.h"

AppSession::AppSession(std::shared_ptr<TokenStore> tokenStore, std::shared_ptr<QSettings> defaults,
                       NetworkManagerFactory networkManagerFactory, std::optional<QString> workspaceDirectory,
                       std::shared_ptr<FileOperations> fileOperations, NetworkPathSourceFactory networkPathSource,
                       QPointer<AppActivationSource> appActivation, SessionClock clock, QObject* parent)
    : QObject(parent)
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

// The offline sync goes with it and stops its retry loop.
AppSession::~AppSession() = default;

// Upkeep that runs on every write of its property

void AppSession::didSetTasks()
{
    ++m_tasksVersion;
    rebuildLabelIndex();
    rebuildProjectTaskCounts();
    reconcileSelectedTaskVisibility();
    if (const auto scheduler = notificationScheduler()) {
        // A logged edit made this version when the log ends at it.
        if (const TaskListEdit* edit = m_taskEdits.made(m_tasksVersion))
            scheduler->taskListEdited(m_tasks, *edit);
        else
            scheduler->tasksDidChange(m_tasks);
    }
}

void AppSession::didSetLabelCatalog()
{
    rebuildLabelIndex();
}

void AppSession::didSetSelection()
{
    reconcileSelectedTaskVisibility();
}

void AppSession::didSetSearchText()
{
    reconcileSelectedTaskVisibility();
}

// Reminders

void AppSession::attach(const std::shared_ptr<TaskNotificationScheduling>& scheduler)
{
    m_notificationScheduler = scheduler;
    if (!scheduler)
        return;
    const QPointer<AppSession> self(this);
    scheduler->setWorkspaceIdentityProvider([self]() -> QString {
        if (!self)
            return QStringLiteral("unknown");
        return workspaceIdentity(self->mode(), self->serverAddress(), self->username());
    });
    scheduler->tasksDidChange(m_tasks);
}

QString AppSession::workspaceIdentity(WorkspaceMode mode, const QString& serverAddress, const QString& username)
{
    return WorkspaceIdentity::current(mode, serverAddress, username);
}

// Small rules with a home elsewhere

bool AppSession::precedes(const VikunjaTask& a, const VikunjaTask& b)
{
    return SessionOrderings::precedes(a, b);
}

bool AppSession::isTransportFailure(const std::exception_ptr& error)
{
    return SessionFailures::isTransportFailure(error);
}

qint64 AppSession::bumpTaskState()
{
    setTaskStateToken(m_taskStateToken + 1);
    return m_taskStateToken;
}

// Confirmations

void AppSession::setIsPresentingTaskDeletion(bool presenting)
{
    if (!presenting)
        setPendingTaskDeletion(std::nullopt);
}

void AppSession::setIsPresentingProjectDeletion(bool presenting)
{
    if (!presenting)
        setPendingProjectDeletion(std::nullopt);
}

void AppSession::setIsPresentingLabelDeletion(bool presenting)
{
    if (!presenting)
        setPendingLabelDeletion(std::nullopt);
}

void AppSession::setIsPresentingCommentDeletion(bool presenting)
{
    if (!presenting)
        setPendingCommentDeletion(std::nullopt);
}

void AppSession::setIsPresentingProjectArchive(bool presenting)
{
    if (!presenting)
        setPendingProjectArchive(std::nullopt);
}

void AppSession::cancelLabelDeletion()
{
    setPendingLabelDeletion(std::nullopt);
}

void AppSession::cancelProjectArchive()
{
    setPendingProjectArchive(std::nullopt);
}

void AppSession::requestLabelDeletion(PendingLabelDeletion pending)
{
    setPendingLabelDeletion(std::move(pending));
}

void AppSession::requestProjectArchive(PendingProjectArchive pending)
{
    setPendingProjectArchive(std::move(pending));
}
