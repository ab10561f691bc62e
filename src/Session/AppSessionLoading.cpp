// Loading and refresh, and the handling of failures: how the session fills itself from its backend, drops replies
// that arrive for a state that is gone, and turns every failure into offline mode, an ended session or a message.

#include "Session/AppSessionPrivate.h"
#include "Session/TaskLookup.h"

#include "Backend/APIError.h"
#include "Backend/RankedTaskListing.h"
#include "Backend/SessionFailures.h"
#include "Core/ErrorText.h"
#include "Server/APIClient.h"

#include <algorithm>

namespace {

// The refresh proper, as a task of its own; `session` may go away at any await.
QCoro::Task<void> runRefresh(QPointer<AppSession> session, std::shared_ptr<TaskBackend> backend)
{
    // Queued changes go first, so that the reload already holds them.
    co_await session->drainOutbox();
    if (!session || session->client() != backend)
        co_return;

    CancellationSource stopLabels;
    QCoro::Task<void> labels = AppSession::Private::of(*session).reloadLabels(stopLabels.token());
    std::exception_ptr projectsFailure;
    try {
        co_await AppSession::Private::of(*session).reloadProjects();
    } catch (...) {
        projectsFailure = std::current_exception();
    }
    if (projectsFailure) {
        // The label load is awaited whatever happened: it must not outlive the refresh that started it.
        co_await labels;
        if (session && session->client() == backend)
            co_await AppSession::Private::of(*session).handle(projectsFailure);
        co_return;
    }
    if (!session || session->client() != backend) {
        stopLabels.cancel();
        co_await labels;
        co_return;
    }
    co_await session->loadTasks(true);
    co_await labels;
    if (session && session->client() == backend)
        AppSession::Private::of(*session).persistOfflineState();
}

} // namespace

// Errors

QString AppSession::Private::failureText(const std::exception_ptr& error)
{
    return messageOf(error, tr("An unexpected error occurred."));
}

QString AppSession::Private::sessionExpiredText()
{
    return tr("Your session expired. Please sign in again.");
}

QString AppSession::Private::apiTokenNotPermittedText()
{
    return tr("This API token is valid but is not permitted to do that. Grant it the Projects, Tasks, and Labels "
              "permissions in Vikunja under Settings → API Tokens.");
}

QString AppSession::Private::signInFailedTitle()
{
    static const QString title = tr("Couldn’t Sign In");
    return title;
}

QString AppSession::Private::workspaceFailedTitle()
{
    static const QString title = tr("Couldn’t Open Workspace");
    return title;
}

QString AppSession::Private::connectFailedTitle()
{
    static const QString title = tr("Couldn’t Connect Server");
    return title;
}

QString AppSession::Private::keychainUnreadableTitle()
{
    static const QString title = tr("Couldn’t Read the Saved Login");
    return title;
}

void AppSession::reportTitled(QString message, QString title)
{
    d->setErrorMessage(std::move(message));
    d->setErrorTitle(std::move(title));
    d->setTaskLoadFailureIsShowing(false);
}

void AppSession::Private::reportMessage(const QString& message, std::optional<QString> title)
{
    if (title) {
        q->reportTitled(message, *title);
        return;
    }
    setErrorMessage(message);
    setErrorTitle(std::nullopt);
    setTaskLoadFailureIsShowing(false);
}

void AppSession::showNotice(QString message)
{
    d->setErrorMessage(std::move(message));
}

void AppSession::dismissError()
{
    d->setErrorMessage(std::nullopt);
    d->setErrorTitle(std::nullopt);
}

bool AppSession::Private::reportIfOffline(const std::exception_ptr& error, const QString& message)
{
    if (mode() != WorkspaceMode::server || !isTransportFailure(error))
        return false;
    setIsOffline(true);
    q->reportTitled(message, tr("Server Unreachable"));
    return true;
}

QCoro::Task<void> AppSession::Private::handle(std::exception_ptr error)
{
    if (SessionFailures::isCancellation(error))
        co_return;
    if (mode() == WorkspaceMode::server && isTransportFailure(error)) {
        // No alert: the offline state on screen says it.
        setIsOffline(true);
        co_return;
    }

    std::optional<qint64> status;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        status = statusCodeOf(failure);
    } catch (...) {
    }

    if (status == 401) {
        const QPointer<AppSession> self(q);
        const std::shared_ptr<TaskBackend> noted = client();
        const qint64 token = taskStateToken();
        const bool dead = co_await credentialIsDead(noted);
        // The answer belongs to a session state that is gone: signed out or in again, or tasks changed.
        if (!self || client() != noted || taskStateToken() != token)
            co_return;
        if (dead) {
            co_await endSession(sessionExpiredText(), true);
        } else {
            setErrorMessage(apiTokenNotPermittedText());
        }
        co_return;
    }

    setErrorMessage(failureText(error));
}

QCoro::Task<bool> AppSession::Private::credentialIsDead(std::shared_ptr<TaskBackend> backend)
{
    const auto server = std::dynamic_pointer_cast<APIClient>(backend);
    if (authMethod() != AuthMethod::apiToken || !server)
        co_return true;
    // An API token can be valid and merely lack a permission; only the server's token test tells.
    const bool valid = co_await server->validateToken();
    co_return !valid;
}

// Loading

bool AppSession::Private::isCurrent(const std::shared_ptr<TaskBackend>& backend, qint64 token) const
{
    return client() && client() == backend && taskStateToken() == token;
}

QCoro::Task<void> AppSession::Private::reloadProjects()
{
    const std::shared_ptr<TaskBackend> backend = client();
    if (!backend)
        throw APIError::notSignedIn();
    const QPointer<AppSession> self(q);
    setIsLoadingProjects(true);
    setProjectsRequestSeq(projectsRequestSeq() + 1);
    const qint64 request = projectsRequestSeq();

    QList<Project> reply;
    try {
        reply = co_await backend->listProjects();
    } catch (...) {
        if (self)
            setIsLoadingProjects(false);
        throw;
    }
    if (!self)
        co_return;
    if (client() == backend && projectsRequestSeq() == request)
        q->applyProjectSnapshot(std::move(reply));
    setIsLoadingProjects(false);
}

QCoro::Task<void> AppSession::Private::reloadLabels(CancellationToken token)
{
    const std::shared_ptr<TaskBackend> backend = client();
    if (!backend)
        co_return;
    const QPointer<AppSession> self(q);
    setIsLoadingLabels(true);
    setLabelsRequestSeq(labelsRequestSeq() + 1);
    const qint64 request = labelsRequestSeq();

    QList<VikunjaLabel> reply;
    std::exception_ptr failure;
    try {
        reply = co_await backend->listLabels(std::move(token));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    const bool current = client() == backend && labelsRequestSeq() == request;
    if (!failure) {
        reply.removeIf([](const VikunjaLabel& label) { return label.id <= 0; });
        if (current)
            setLabelCatalog(std::move(reply));
    } else if (current && phase() == SessionPhase::signedIn) {
        // During the establishment of a session its own road reports; a stale failure says nothing.
        co_await handle(failure);
        if (!self)
            co_return;
    }
    setIsLoadingLabels(false);
}

QCoro::Task<void> AppSession::loadTasks(bool force, CancellationToken token)
{
    const QPointer<AppSession> self(this);
    std::exception_ptr failure;
    try {
        co_await fetchTasks(force, std::move(token));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self)
        co_return;
    const std::optional<QString> before = errorMessage();
    co_await d->handle(failure);
    if (!self)
        co_return;
    // Only a message this failure put up is withdrawn by the next load.
    if (errorMessage() && errorMessage() != before)
        d->setTaskLoadFailureIsShowing(true);
}

QCoro::Task<void> AppSession::fetchTasks(bool force, CancellationToken cancellation)
{
    if (!force && d->hasLoadedTasks())
        co_return;
    const std::shared_ptr<TaskBackend> backend = client();
    if (!backend)
        co_return;
    const QPointer<AppSession> self(this);
    // Queued changes go out before the list is read over them; what still waits is laid over the list below.
    if (d->isQueueingOffline()) {
        co_await drainOutbox();
        if (!self)
            throw CancellationError();
        if (client() != backend)
            co_return;
    }
    // Any local task change from here on makes this list stale.
    const qint64 token = d->bumpTaskState();
    d->setIsLoadingTasks(true);
    if (d->taskLoadFailureIsShowing()) {
        d->setErrorMessage(std::nullopt);
        d->setErrorTitle(std::nullopt);
        d->setTaskLoadFailureIsShowing(false);
    }

    RankedTasks fetched;
    std::exception_ptr failure;
    try {
        if (auto* ranked = dynamic_cast<RankedTaskListing*>(backend.get()))
            fetched = co_await ranked->listAllTasksRanked(cancellation);
        else
            fetched.tasks = co_await backend->listTasks(std::nullopt, cancellation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        throw CancellationError();
    if (failure) {
        d->setIsLoadingTasks(false);
        // A stale failure is never shown.
        if (!d->isCurrent(backend, token))
            throw CancellationError();
        std::rethrow_exception(failure);
    }
    if (!d->isCurrent(backend, token)) {
        d->setIsLoadingTasks(false);
        co_return;
    }

    // The screen never shows less than the outbox holds.
    const OutboxFile* const outbox = d->m_offlineSync->outbox().get();
    bool listedAsIs = !outbox || outbox->entries.isEmpty();
    QList<VikunjaTask> list = d->m_offlineSync->withQueuedChanges(std::move(fetched.tasks));
    // Tasks whose offline creation the server refused exist only here: they stay across reloads.
    const IDSet localOnly = d->failedOfflineCreateIDs();
    for (const VikunjaTask& task : tasks()) {
        if (localOnly.contains(task.id)) {
            list.append(task);
            listedAsIs = false;
        }
    }
    IDSet kept;
    for (const VikunjaTask& task : std::as_const(list))
        kept.insert(task.id);
    // Ranks collated beside the list replace the kept ones; the sort still checks that they cover every title. A
    // list put in order beside them, and left as it came, needs no sort here.
    bool inOrder = false;
    if (fetched.titleRanks && fetched.titleRanks->locale() == QLocale()) {
        d->m_titleRanks = Private::TitleRanksCache{-1, std::move(*fetched.titleRanks)};
        inOrder = fetched.inSessionOrder && listedAsIs;
    }
    if (!inOrder)
        sortInSessionOrder(list);
    d->setTasks(std::move(list));
    d->setListCommitGeneration(d->listCommitGeneration() + 1);
    d->setHasLoadedTasks(true);
    // A list that arrived proves the server reachable.
    d->setIsOffline(false);
    d->m_searchCache.removeIf(
        [&kept](const Private::SearchCache::iterator& entry) { return !kept.contains(entry.key()); });
    if (const std::optional<qint64> selected = selectedTaskID(); selected && !kept.contains(*selected)) {
        const bool completed =
            std::any_of(completedTasks().cbegin(), completedTasks().cend(), TaskLookup::hasID(*selected));
        if (!completed)
            d->setSelectedTaskID(std::nullopt);
    }
    d->setIsLoadingTasks(false);
}

QCoro::Task<void> AppSession::refresh()
{
    const QPointer<AppSession> self(this);
    if (const BackgroundTaskHandle running = activeRefresh()) {
        // Joins the refresh under way, however the state changed since it started.
        try {
            co_await running->wait();
        } catch (...) {
        }
        co_return;
    }
    const std::shared_ptr<TaskBackend> backend = client();
    if (!backend)
        co_return;
    d->setRefreshGeneration(d->refreshGeneration() + 1);
    const qint64 generation = d->refreshGeneration();
    const BackgroundTaskHandle task =
        BackgroundTask::start([self, backend](CancellationToken) { return runRefresh(self, backend); });
    // Not when the refresh reset the session before its first pause: nothing would ever clear it.
    if (!task->isFinished() && d->refreshGeneration() == generation)
        d->setActiveRefresh(task);
    try {
        co_await task->wait();
    } catch (...) {
        // Every failure of a refresh is reported inside it.
    }
    // A reset drops the handle without waiting; a newer refresh started since keeps its own.
    if (self && d->refreshGeneration() == generation && activeRefresh())
        d->setActiveRefresh(nullptr);
}
