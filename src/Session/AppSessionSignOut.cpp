// Session end and sign-out: the one reset of the session's working state, the end of a session with or without
// its saved credential, and the user's sign-out at once or after sending the queued changes.

#include "Session/AppSessionPrivate.h"

#include "Offline/OfflineStore.h"
#include "Offline/OutboxFile.h"
#include "Server/APIClient.h"
#include "Session/TaskAttachmentFileCache.h"

void AppSession::Private::clearSessionState()
{
    stopOfflineRecovery();
    // A running refresh or drain is not cancelled: the generations, request numbers and the changed backend tell
    // it that its session is gone.
    setRefreshGeneration(refreshGeneration() + 1);
    setActiveRefresh(nullptr);
    m_offlineSync->reset();
    setProjectsRequestSeq(projectsRequestSeq() + 1);
    setLabelsRequestSeq(labelsRequestSeq() + 1);

    setClient(nullptr);
    setCurrentUserID(std::nullopt);

    setProjects({});
    setProjectTree({});
    setProjectsByID({});
    setProjectPaths({});
    setWritableProjectPaths({});
    setWritableProjectIDs({});
    setSavedFilters({});
    setLabelCatalog({});

    resetWorkspaceCaches();

    setTasks({});
    setHasLoadedTasks(false);

    setInstanceInfo(std::nullopt);
    setApiVersion(std::nullopt);
    setDescriptionFormat(TaskDescriptionFormat::html);

    setPresentation(std::nullopt);
    setPendingTaskDeletion(std::nullopt);
    setPendingProjectDeletion(std::nullopt);
    setPendingLabelDeletion(std::nullopt);
    setIsSavingStructure(false);
    setQueuedTaskDeletion(std::nullopt);

    setSessionGeneration(sessionGeneration() + 1);
    setMutatingTaskIDs({});
    setIsLoadingTasks(false);
    setIsLoadingProjects(false);
    setIsLoadingLabels(false);
    setIsSavingTask(false);

    setIsOffline(false);
    setPendingSyncTaskIDs({});
    setFailedOfflineCreateIDs({});

    setTaskLoadFailureIsShowing(false);

    setPhase(SessionPhase::signedOut);
}

void AppSession::Private::resetWorkspaceCaches()
{
    setAttachmentsByTaskID({});
    setLoadingAttachmentTaskIDs({});
    setSearchCache({});
    // The resolution counter goes on, so that a reader never mistakes a new entry for one it has seen.
    setTaskResolutions({});
    setSelectedTaskID(std::nullopt);
    setAssignableUsers({});
    setAssignableUsersProjectID(std::nullopt);
    setAssignableUsersRequestSeq(assignableUsersRequestSeq() + 1);
    setIsLoadingAssignableUsers(false);
    setCompletedTasks({});
    setCompletedTasksScope(std::nullopt);
    setCompletedTasksHasMore(false);
    setCompletedTasksNextPage(1);
    setIsLoadingCompletedTasks(false);
    setCompletedTasksLoadFailed(false);
    setSavedFilterTasks({});
    setCommentsByTaskID({});
    setLoadingCommentTaskIDs({});
    setCommentsRequestSeq({});
    setPendingCommentDeletion(std::nullopt);
    setPendingProjectArchive(std::nullopt);
}

std::optional<QUrl> AppSession::Private::accountServerURL() const
{
    try {
        return normalizedServerURL(serverAddress());
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<void> AppSession::Private::endSession(std::optional<QString> message, bool removeToken)
{
    const QPointer<AppSession> self(q);
    const std::shared_ptr<TaskBackend> oldClient = client();
    const std::shared_ptr<OfflineStore> oldStore = m_offlineSync->store();
    const BackgroundTaskHandle runningSave = m_offlineSync->lastSave();
    const std::optional<QUrl> server = accountServerURL();

    // The views see the signed-out state at once; the keyring and the files follow.
    clearSessionState();

    std::optional<QString> title;
    if (removeToken) {
        bool removed = false;
        if (server) {
            try {
                co_await tokenStore()->remove(*server);
                removed = true;
            } catch (...) {
            }
            if (!self)
                co_return;
        }
        if (!removed) {
            // Only this message is shown: the caller's would hide that the device may sign itself back in.
            message = KeyringTexts::notRemoved;
            title = tr("Signed Out — Credential Not Removed");
        }
    }
    setErrorMessage(std::move(message));
    setErrorTitle(std::move(title));

    co_await TaskAttachmentFileCache::removeAll();

    if (removeToken) {
        if (const auto server = std::dynamic_pointer_cast<APIClient>(oldClient))
            server->clearCookies();
    }
    if (oldClient)
        oldClient->invalidate();
    if (removeToken && oldStore) {
        // A save already under way finishes first, so that the cache it writes is not left behind.
        if (runningSave) {
            try {
                co_await runningSave->wait();
            } catch (...) {
            }
        }
        co_await oldStore->discardCache();
    }
}

QCoro::Task<void> AppSession::signOut()
{
    if (mode() != WorkspaceMode::server)
        co_return;
    const QPointer<AppSession> self(this);
    const std::shared_ptr<TaskBackend> oldClient = client();
    const std::shared_ptr<OfflineStore> oldStore = d->m_offlineSync->store();
    // Nothing writes the account's offline files from here on, not even a save already waiting.
    if (oldStore)
        oldStore->markDiscarding();
    d->m_offlineSync->setStore(nullptr);

    if (const auto server = std::dynamic_pointer_cast<APIClient>(oldClient))
        co_await server->logout();
    if (!self)
        co_return;
    // Without a store nothing in flight is queued: this only lets the saves under way finish.
    co_await d->m_offlineSync->settlePendingWrites(std::chrono::milliseconds(0));
    if (!self)
        co_return;
    if (oldStore)
        co_await oldStore->discard();
    if (!self || client() != oldClient)
        co_return;
    co_await d->endSession(std::nullopt, true);
}

QCoro::Task<bool> AppSession::signOutAfterDraining()
{
    if (mode() != WorkspaceMode::server)
        co_return false;
    const QPointer<AppSession> self(this);
    co_await drainOutbox();
    if (!self)
        co_return false;
    if (const auto& outbox = d->m_offlineSync->outbox(); outbox && !outbox->entries.isEmpty())
        co_return false;
    co_await signOut();
    co_return true;
}
