// Launch restore, establishing a session over a backend, and the ways into one: a password, an API token or the
// local workspace.

#include "Session/AppSessionPrivate.h"

#include "Backend/APIError.h"
#include "Backend/SessionFailures.h"
#include "Core/ServerAddress.h"
#include "LocalWorkspace/LocalStore.h"
#include "LocalWorkspace/LocalStoreError.h"
#include "Offline/OfflineStore.h"
#include "Server/APIClient.h"
#include "Session/ServerAddressText.h"
#include "Session/SignInError.h"
#include "Session/TaskAttachmentFileCache.h"
#include "Session/UserDefaults.h"

#include <QCoreApplication>
#include <QCryptographicHash>

#include <algorithm>

namespace {

const QString kServerAddressKey = QStringLiteral("serverAddress");
const QString kUsernameKey = QStringLiteral("username");
const QString kAuthMethodKey = QStringLiteral("authMethod");
const QString kWorkspaceModeKey = QStringLiteral("workspaceMode");
const QString kOfflineAccountKey = QStringLiteral("offlineAccountKey");

// The Security framework's answer for a missing entitlement; a keyring here never gives it, but a store that does
// means "no saved login to look at".
constexpr qint32 kMissingEntitlementStatus = -34018;

QString tr(const char* text)
{
    return QCoreApplication::translate("AppSession", text);
}

// The steps below run outside the session's members and reach its private part through this.
AppSession::Private& stateOf(AppSession& session)
{
    return AppSession::Private::of(session);
}

QString queuedChangesUnreadableTitle()
{
    return tr("Queued Changes Unreadable");
}

// A password sign-in whose server set no refresh cookie lasts only as long as its access token.
QString notRenewableText()
{
    return tr("This server gave Kovra no way to renew your sign-in, so it will ask you to sign in again when your "
              "session runs out.");
}

QString notRenewableTitle()
{
    return tr("Sign-In Won’t Be Renewed");
}

// The failure as an `E`, valid while `error` lives; none for any other type.
template <class E> const E* failureAs(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const E& e) {
        return &e;
    } catch (...) {
    }
    return nullptr;
}

bool isAPIError(const std::exception_ptr& error, APIError::Kind kind)
{
    const auto* e = failureAs<APIError>(error);
    return e && e->kind() == kind;
}

// After an await: a session that is gone ends the operation as cancelled.
void throwIfGone(const QPointer<AppSession>& session)
{
    if (!session)
        throw CancellationError();
}

QCoro::Task<void> saveCookiesIgnoringFailure(std::shared_ptr<TokenStore> store, QList<QNetworkCookie> cookies,
                                             QUrl server)
{
    try {
        co_await store->saveCookies(std::move(cookies), std::move(server));
    } catch (...) {
        // The session goes on; a later change or sign-in saves them again.
    }
}

void saveCookiesInBackground(const std::shared_ptr<TokenStore>& store, QList<QNetworkCookie> cookies, QUrl server)
{
    BackgroundTask::start([store, cookies = std::move(cookies), server = std::move(server)](CancellationToken) {
        return saveCookiesIgnoringFailure(store, cookies, server);
    });
}

// A child load of the establishment, run beside the project load.
QCoro::Task<void> loadTasksChild(QPointer<AppSession> session)
{
    if (session)
        co_await session->fetchTasks(true);
}

QCoro::Task<void> loadLabelsChild(QPointer<AppSession> session, CancellationToken token)
{
    if (session)
        co_await stateOf(*session).reloadLabels(std::move(token));
}

// Waits for a child that has been told to stop; its failure no longer matters.
QCoro::Task<void> waitForStoppedChild(BackgroundTaskHandle child)
{
    try {
        co_await child->wait();
    } catch (...) {
    }
}

QCoro::Task<void> discardOfflineFiles(QString directory, QUrl server, QString username)
{
    const auto store = std::make_shared<OfflineStore>(std::move(directory), server, std::move(username));
    co_await store->discard();
}

// Takes the folder's lock for `store` before anything in it is read or removed. Only another process holding it
// stops the caller; a lock file that cannot be made is left to the first save to report.
QCoro::Task<void> claimFolder(std::shared_ptr<OfflineStore> store)
{
    std::exception_ptr failure;
    try {
        co_await store->claim();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    const auto* error = failureAs<OfflineStoreError>(failure);
    if (error && error->kind() == OfflineStoreError::Kind::openElsewhere)
        std::rethrow_exception(failure);
}

} // namespace

// The steps of the ways in that write the session's state from outside a member.
struct AppSession::Private::SignInSteps
{
    static qint64 nextAttempt(AppSession& session)
    {
        stateOf(session).setLatestAttempt(stateOf(session).latestAttempt() + 1);
        return stateOf(session).latestAttempt();
    }

    static void readLaunchDefaults(AppSession& session)
    {
        const QSettings& defaults = *stateOf(session).defaults();
        if (const std::optional<QString> address = UserDefaults::string(defaults, kServerAddressKey))
            stateOf(session).setServerAddress(*address);
        stateOf(session).setUsername(UserDefaults::string(defaults, kUsernameKey).value_or(QString()).trimmed());
        const QString method = UserDefaults::string(defaults, kAuthMethodKey).value_or(QString());
        stateOf(session).setAuthMethod(AuthMethodWire::fromRawValue(method).value_or(AuthMethod::password));
        const QString mode = UserDefaults::string(defaults, kWorkspaceModeKey).value_or(QString());
        stateOf(session).setMode(WorkspaceModeWire::fromRawValue(mode).value_or(WorkspaceMode::server));
    }

    // The saved login could not be read: the cache may still open the workspace, and the user is told either way.
    static QCoro::Task<void> keychainUnreadable(QPointer<AppSession> session, std::exception_ptr failure, QUrl server,
                                                qint64 attempt)
    {
        const auto* keychain = failureAs<KeychainError>(failure);
        if (keychain && keychain->statusValue() == kMissingEntitlementStatus) {
            stateOf(*session).setPhase(SessionPhase::signedOut);
            co_return;
        }
        const std::shared_ptr<APIClient> client = stateOf(*session).makeClient(server);
        const bool adopted = co_await stateOf(*session).adoptCachedWorkspace(client, attempt);
        if (!adopted)
            client->invalidate();
        if (!session)
            co_return;
        if (!adopted)
            stateOf(*session).setPhase(SessionPhase::signedOut);
        session->reportTitled(KeyringTexts::notChecked, AppSession::Private::keychainUnreadableTitle());
    }

    // The start of every way in from the sign-in screen: none while one already runs, else its attempt number.
    static std::optional<qint64> beginAuthenticating(AppSession& session)
    {
        if (session.isAuthenticating())
            return std::nullopt;
        stateOf(session).setIsAuthenticating(true);
        stateOf(session).setErrorMessage(std::nullopt);
        return nextAttempt(session);
    }

    // A server sign-in whose session is established: the login is stored and remembered for the next launch, unless
    // the session has moved on to another backend meanwhile. A failed save is the sign-in's failure. `address` is
    // the normalised text, which keeps the case `server` lost.
    static QCoro::Task<void> keepSignIn(QPointer<AppSession> session, std::shared_ptr<APIClient> client, QUrl server,
                                        QString address, QString token, QString username,
                                        std::optional<QString> offlineAccountKey, AuthMethod method)
    {
        if (session->client() != std::shared_ptr<TaskBackend>(client)) {
            stateOf(*session).setIsAuthenticating(false);
            co_return;
        }
        const std::shared_ptr<TokenStore> tokens = stateOf(*session).tokenStore();
        co_await tokens->save(token, server);
        throwIfGone(session);
        saveCookiesInBackground(tokens, client->exportCookies(), server);
        QSettings& defaults = *stateOf(*session).defaults();
        defaults.setValue(kServerAddressKey, address);
        stateOf(*session).setUsername(username);
        defaults.setValue(kUsernameKey, username);
        stateOf(*session).persistOfflineAccountKey(offlineAccountKey);
        stateOf(*session).setServerAddress(address);
        stateOf(*session).setNeedsTOTPPasscode(false);
        defaults.setValue(kAuthMethodKey, AuthMethodWire::rawValue(method));
        stateOf(*session).setIsAuthenticating(false);
    }

    // Both sign-ins end here on any failure, a stale attempt's cancellation included.
    static QCoro::Task<void> signInFailed(QPointer<AppSession> session, std::exception_ptr failure,
                                          std::shared_ptr<APIClient> client, bool withPassword)
    {
        if (!session) {
            if (client)
                client->invalidate();
            co_return;
        }
        const std::shared_ptr<TaskBackend> installed = session->client();
        if (!installed || installed == std::shared_ptr<TaskBackend>(client)) {
            stateOf(*session).clearSessionState();
            if (withPassword) {
                if (const auto* error = failureAs<APIError>(failure))
                    stateOf(*session).setNeedsTOTPPasscode(error->kind() == APIError::Kind::http &&
                                                           error->code() == 1017);
            }
            const bool notPermitted = !withPassword && SessionFailures::statusCode(failure) == 401;
            session->reportTitled(notPermitted ? AppSession::Private::apiTokenNotPermittedText()
                                               : AppSession::Private::failureText(failure),
                                  AppSession::Private::signInFailedTitle());
        }
        if (client)
            client->invalidate();
        stateOf(*session).setIsAuthenticating(false);
        co_return;
    }
};

// Launch

QCoro::Task<void> AppSession::restore()
{
    if (d->m_isRestoring)
        co_return;
    const QPointer<AppSession> self(this);
    d->setIsRestoring(true);
    const qint64 attempt = Private::SignInSteps::nextAttempt(*this);

    co_await TaskAttachmentFileCache::removeAll();
    if (!self)
        co_return;
    Private::SignInSteps::readLaunchDefaults(*this);
    if (d->m_mode == WorkspaceMode::local)
        co_await d->openLocalWorkspace(attempt, true);
    else
        co_await d->restoreServerSession(attempt);
    if (self)
        d->setIsRestoring(false);
}

QCoro::Task<void> AppSession::retryRestore()
{
    if (!d->m_restoreRetryMessage || d->m_isRestoring || d->m_isAuthenticating || d->m_phase != SessionPhase::signedOut)
        co_return;
    d->setRestoreRetryMessage(std::nullopt);
    d->setErrorMessage(std::nullopt);
    d->setPhase(SessionPhase::restoring);
    co_await restore();
}

// The saved server account: its offline store, its token from the keyring, then the server.
QCoro::Task<void> AppSession::Private::restoreServerSession(qint64 attempt)
{
    const QPointer<AppSession> session(q);
    QUrl server;
    std::exception_ptr failure;
    try {
        server = AppSession::Private::normalizedServerURL(session->serverAddress());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await restoreFailed(failure, nullptr, attempt);
        co_return;
    }

    const QString account =
        UserDefaults::string(*stateOf(*session).defaults(), kOfflineAccountKey).value_or(session->username().trimmed());
    std::exception_ptr refusal;
    try {
        co_await stateOf(*session).prepareOfflineStore(server, account);
    } catch (...) {
        refusal = std::current_exception();
    }
    if (!session)
        co_return;
    if (refusal) {
        if (stateOf(*session).latestAttempt() != attempt)
            co_return;
        // Another process has the account's files: this one neither signs in on them nor sends their outbox. The
        // saved login stays, for a retry once the other lets go.
        stateOf(*session).clearSessionState();
        const QString message = AppSession::Private::failureText(refusal);
        stateOf(*session).setRestoreRetryMessage(message);
        session->reportTitled(message, AppSession::Private::workspaceFailedTitle());
        co_return;
    }

    const std::shared_ptr<TokenStore> tokens = stateOf(*session).tokenStore();
    std::optional<QString> token;
    try {
        token = co_await tokens->token(server);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!session)
        co_return;
    if (failure) {
        co_await SignInSteps::keychainUnreadable(session, failure, server, attempt);
        co_return;
    }
    if (!token) {
        stateOf(*session).setPhase(SessionPhase::signedOut);
        co_return;
    }

    // What the token is decides the method; the saved "authMethod" may be out of date.
    const AuthMethod method =
        token->startsWith(SignInError::apiTokenPrefix) ? AuthMethod::apiToken : AuthMethod::password;
    const std::shared_ptr<APIClient> client = stateOf(*session).makeClient(server);
    try {
        // The refresh cookie goes in before the first request, so that an expired access token can be renewed.
        QList<QNetworkCookie> cookies;
        try {
            cookies = co_await tokens->cookies(server);
        } catch (...) {
            // Without it the token alone has to do.
        }
        client->restoreCookies(cookies);
        client->setToken(*token, method);
        const InstanceInfo info = co_await client->discover();
        throwIfGone(session);
        co_await stateOf(*session).establishSession(client, info, attempt, method);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!session) {
        client->invalidate();
        co_return;
    }
    if (failure)
        co_await restoreFailed(failure, client, attempt);
}

// The restore's failure road, given this attempt's client (none when the address did not normalise).
QCoro::Task<void> AppSession::Private::restoreFailed(std::exception_ptr failure, std::shared_ptr<APIClient> client,
                                                     qint64 attempt)
{
    const QPointer<AppSession> session(q);
    const bool cancelled = SessionFailures::isCancellation(failure);
    if (!cancelled && AppSession::Private::isTransportFailure(failure) && client) {
        const bool adopted = co_await stateOf(*session).adoptCachedWorkspace(client, attempt);
        if (adopted || !session) {
            if (!adopted)
                client->invalidate();
            co_return;
        }
    }

    std::optional<QString> message;
    bool removeToken = false;
    if (cancelled) {
        // Ends the session without a word.
    } else if (isAPIError(failure, APIError::Kind::credentialsInServerAddress)) {
        co_await stateOf(*session).purgeLegacyCredentialsInServerAddress();
        message = AppSession::Private::failureText(failure);
    } else if (SessionFailures::statusCode(failure) == 401) {
        const bool dead = co_await credentialIsDead(client);
        message = dead ? sessionExpiredText() : apiTokenNotPermittedText();
        removeToken = dead;
    } else {
        message = AppSession::Private::failureText(failure);
    }
    if (!session) {
        if (client)
            client->invalidate();
        co_return;
    }

    const std::shared_ptr<TaskBackend> installed = session->client();
    const std::shared_ptr<TaskBackend> built = client;
    const bool current = installed == built || (!installed && session->phase() == SessionPhase::restoring);
    if (!current) {
        if (client)
            client->invalidate();
        co_return;
    }
    co_await stateOf(*session).endSession(message, removeToken);
    if (client && installed != built)
        client->invalidate();
}

QCoro::Task<void> AppSession::Private::establishSession(std::shared_ptr<TaskBackend> client,
                                                        std::optional<InstanceInfo> info, qint64 attempt,
                                                        AuthMethod authMethod)
{
    if (attempt != m_latestAttempt)
        throw CancellationError();
    const QPointer<AppSession> self(q);
    setClient(client);
    setAuthMethod(authMethod);
    setInstanceInfo(std::move(info));
    setApiVersion(client->apiVersion());
    setDescriptionFormat(client->descriptionFormat());
    setCurrentUserID(std::nullopt);

    // Changes queued in an earlier run go out before anything is read over them.
    if (m_offlineSync->outbox() && !m_offlineSync->outbox()->entries.isEmpty()) {
        co_await q->drainOutbox();
        if (!self || m_client != client)
            co_return;
    }

    const BackgroundTaskHandle tasks =
        BackgroundTask::start([self](CancellationToken) { return loadTasksChild(self); });
    const BackgroundTaskHandle labels =
        BackgroundTask::start([self](CancellationToken token) { return loadLabelsChild(self, token); });
    std::exception_ptr failure;
    try {
        co_await reloadProjects();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        tasks->cancel();
        labels->cancel();
        co_await waitForStoppedChild(tasks);
        co_await waitForStoppedChild(labels);
        std::rethrow_exception(failure);
    }
    try {
        co_await tasks->wait();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        labels->cancel();
        co_await waitForStoppedChild(labels);
        std::rethrow_exception(failure);
    }
    co_await waitForStoppedChild(labels);
    if (!self || m_client != client)
        co_return;

    setPhase(SessionPhase::signedIn);
    setRestoreRetryMessage(std::nullopt);
    if (dynamic_cast<APIClient*>(client.get()))
        startOfflineRecovery();
    else
        stopOfflineRecovery();
    persistOfflineState();
    co_await q->drainOutbox();
}

QCoro::Task<void> AppSession::Private::prepareOfflineStore(QUrl serverURL, QString username)
{
    if (!m_workspaceDirectory) {
        m_offlineSync->setStore(nullptr);
        m_offlineSync->setOutbox(nullptr);
        setPendingSyncTaskIDs({});
        co_return;
    }
    const QPointer<AppSession> self(q);
    const auto store = std::make_shared<OfflineStore>(*m_workspaceDirectory, serverURL, username);
    m_offlineSync->setStore(store);

    std::exception_ptr refusal;
    try {
        co_await claimFolder(store);
    } catch (...) {
        refusal = std::current_exception();
    }
    if (!self || m_offlineSync->store() != store)
        co_return;
    if (refusal) {
        m_offlineSync->setStore(nullptr);
        m_offlineSync->setOutbox(nullptr);
        setPendingSyncTaskIDs({});
        setFailedOfflineCreateIDs({});
        std::rethrow_exception(refusal);
    }

    std::optional<OutboxFile> loaded;
    std::exception_ptr failure;
    try {
        loaded = co_await store->loadOutbox();
    } catch (...) {
        failure = std::current_exception();
    }
    // Another account attached meanwhile: this outbox must not become that account's.
    if (!self || m_offlineSync->store() != store)
        co_return;

    if (loaded) {
        m_offlineSync->setOutbox(std::make_shared<OutboxFile>(*loaded));
        setPendingSyncTaskIDs(m_offlineSync->queuedTaskIDs());
        IDSet failedIDs;
        for (const VikunjaTask& task : std::as_const(loaded->failedCreates))
            failedIDs.insert(task.id);
        setFailedOfflineCreateIDs(failedIDs);
        if (!loaded->failedCreates.isEmpty()) {
            // Tasks the server refused to create stay on screen until the user deals with them.
            QList<VikunjaTask> tasks = m_tasks;
            for (const VikunjaTask& task : std::as_const(loaded->failedCreates)) {
                if (!TaskLookup::contains(tasks, task.id))
                    tasks.append(task);
            }
            q->sortInSessionOrder(tasks);
            setTasks(std::move(tasks));
        }
        co_return;
    }

    m_offlineSync->setOutbox(nullptr);
    const auto* error = failureAs<OfflineStoreError>(failure);
    if (error && error->kind() == OfflineStoreError::Kind::unreadableOutboxNotSetAside)
        m_offlineSync->setStore(nullptr);
    q->reportTitled(AppSession::Private::failureText(failure), queuedChangesUnreadableTitle());
    setPendingSyncTaskIDs(m_offlineSync->queuedTaskIDs());
    setFailedOfflineCreateIDs({});
}

QCoro::Task<void> AppSession::Private::purgeLegacyCredentialsInServerAddress()
{
    const QPointer<AppSession> self(q);
    // As saved: not trimmed, no scheme added.
    std::optional<ServerAddress::Components> parts = ServerAddress::parse(m_serverAddress);
    if (!parts || !parts->host)
        co_return;

    const QUrl withCredentials(parts->text(), QUrl::StrictMode);
    if (withCredentials.isValid()) {
        try {
            co_await m_tokenStore->remove(withCredentials);
        } catch (...) {
            // Left behind; nothing reads it under this address again.
        }
        if (!self)
            co_return;
        if (m_workspaceDirectory) {
            const QString directory = *m_workspaceDirectory;
            const QString username = m_username;
            co_await discardOfflineFiles(directory, withCredentials, username);
            if (!username.isEmpty())
                co_await discardOfflineFiles(directory, withCredentials, QString());
            if (!self)
                co_return;
        }
    }

    parts->user.reset();
    parts->password.reset();
    const QString rewritten = parts->text();
    if (!QUrl(rewritten, QUrl::StrictMode).isValid())
        co_return;
    setServerAddress(rewritten);
    m_defaults->setValue(kServerAddressKey, rewritten);
}

std::shared_ptr<APIClient> AppSession::Private::makeClient(QUrl serverURL)
{
    // Deleted from the event loop: the last reference may go inside one of the client's own signals.
    const std::shared_ptr<APIClient> client(new APIClient(serverURL, savingRotatedTokens(m_tokenStore, serverURL)),
                                            [](APIClient* c) { c->deleteLater(); });
    const QPointer<AppSession> self(q);
    const std::weak_ptr<APIClient> weak = client;
    connect(client.get(), &APIClient::cookiesChanged, q, [self, weak, store = m_tokenStore, serverURL] {
        // Only the session's own client speaks for the saved login; a sign-in saves its cookies with the token.
        const std::shared_ptr<APIClient> changed = weak.lock();
        if (!self || !changed || self->client() != std::shared_ptr<TaskBackend>(changed))
            return;
        saveCookiesInBackground(store, changed->exportCookies(), serverURL);
    });
    return client;
}

QCoro::Task<void> AppSession::Private::openLocalWorkspace(qint64 attempt, bool adopting)
{
    const QPointer<AppSession> self(q);
    const WorkspaceMode keptMode = m_mode;
    const std::shared_ptr<OfflineStore> keptStore = m_offlineSync->store();
    const std::shared_ptr<OutboxFile> keptOutbox = m_offlineSync->outbox();
    const IDSet keptPending = m_pendingSyncTaskIDs;
    setMode(WorkspaceMode::local);
    m_offlineSync->setStore(nullptr);
    m_offlineSync->setOutbox(nullptr);
    setPendingSyncTaskIDs({});

    std::shared_ptr<LocalStore> store;
    std::exception_ptr failure;
    try {
        if (!m_workspaceDirectory)
            throw LocalStoreError::noWorkspaceLocation();
        // The store the start-up began to open, when it is this folder's.
        store = LocalStore::forDirectory(*m_workspaceDirectory);
        co_await store->open();
        throwIfGone(self);
        co_await establishSession(store, std::nullopt, attempt, AuthMethod::password);
        throwIfGone(self);
        if (m_client == std::shared_ptr<TaskBackend>(store))
            m_defaults->setValue(kWorkspaceModeKey, WorkspaceModeWire::rawValue(WorkspaceMode::local));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self)
        co_return;
    const bool ours = !m_client || m_client == std::shared_ptr<TaskBackend>(store);
    if (!ours || SessionFailures::isCancellation(failure))
        co_return;
    clearSessionState();
    m_offlineSync->setStore(keptStore);
    m_offlineSync->setOutbox(keptOutbox);
    setPendingSyncTaskIDs(keptPending);
    setMode(adopting ? WorkspaceMode::local : keptMode);
    q->reportTitled(AppSession::Private::failureText(failure), workspaceFailedTitle());
}

// Sign-in

void AppSession::enterServerAddress(QString address)
{
    d->setServerAddress(std::move(address));
}

void AppSession::enterUsername(QString username)
{
    d->setUsername(std::move(username));
}

QCoro::Task<void> AppSession::signIn(QString password, QString totpPasscode)
{
    const std::optional<qint64> attempt = Private::SignInSteps::beginAuthenticating(*this);
    if (!attempt)
        co_return;
    const QPointer<AppSession> self(this);

    std::shared_ptr<APIClient> client;
    std::exception_ptr failure;
    try {
        const QString address = normalizedServerAddress(d->m_serverAddress);
        const QUrl server(address);
        const QString username = d->m_username.trimmed();
        co_await d->prepareOfflineStore(server, username);
        throwIfGone(self);
        client = d->makeClient(server);
        const InstanceInfo info = co_await client->discover();
        throwIfGone(self);
        // The login route takes directory accounts too, so local log-in alone being off does not refuse it.
        if (!info.auth.acceptsPassword())
            throw SignInError(SignInError::Kind::localLoginDisabled);
        const QString issued = co_await client->login(username, password, totpPasscode.trimmed());
        throwIfGone(self);
        const bool renewable = client->holdsRefreshCookie();
        co_await d->establishSession(client, info, *attempt, AuthMethod::password);
        throwIfGone(self);
        // A refresh during the first loads may have replaced the token log-in gave.
        const QString token = client->currentToken().value_or(issued);
        co_await Private::SignInSteps::keepSignIn(self, client, server, address, token, username, std::nullopt,
                                                  AuthMethod::password);
        if (!renewable && self && self->client() == std::shared_ptr<TaskBackend>(client))
            reportTitled(notRenewableText(), notRenewableTitle());
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    co_await Private::SignInSteps::signInFailed(self, failure, client, true);
}

QCoro::Task<void> AppSession::signIn(QString apiToken)
{
    const std::optional<qint64> attempt = Private::SignInSteps::beginAuthenticating(*this);
    if (!attempt)
        co_return;
    const QPointer<AppSession> self(this);

    std::shared_ptr<APIClient> client;
    std::exception_ptr failure;
    try {
        const QString token = apiToken.trimmed();
        if (!token.startsWith(SignInError::apiTokenPrefix))
            throw SignInError(SignInError::Kind::notAnAPIToken);
        const QString address = normalizedServerAddress(d->m_serverAddress);
        const QUrl server(address);
        client = d->makeClient(server);
        const InstanceInfo info = co_await client->discover();
        throwIfGone(self);
        client->setToken(token, AuthMethod::apiToken);
        if (!co_await client->validateToken())
            throw SignInError(SignInError::Kind::invalidAPIToken);
        const Private::APITokenAccount account = co_await Private::resolveAPITokenAccount(client, token);
        throwIfGone(self);
        // Files kept for this server under no user name belong to no one that can be told apart now; nothing in the
        // folder is touched while another process has it.
        if (d->m_workspaceDirectory) {
            const auto unnamed = std::make_shared<OfflineStore>(*d->m_workspaceDirectory, server, QString());
            co_await claimFolder(unnamed);
            throwIfGone(self);
            co_await unnamed->discard();
            throwIfGone(self);
        }
        const QString identity = account.offlineIdentity;
        co_await d->prepareOfflineStore(server, identity);
        throwIfGone(self);
        co_await d->establishSession(client, info, *attempt, AuthMethod::apiToken);
        throwIfGone(self);
        co_await Private::SignInSteps::keepSignIn(self, client, server, address, token, account.username,
                                                  account.offlineAccountKey, AuthMethod::apiToken);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    co_await Private::SignInSteps::signInFailed(self, failure, client, false);
}

QCoro::Task<void> AppSession::useLocalWorkspace()
{
    const std::optional<qint64> attempt = Private::SignInSteps::beginAuthenticating(*this);
    if (!attempt)
        co_return;
    const QPointer<AppSession> self(this);
    co_await d->openLocalWorkspace(*attempt, false);
    if (self)
        d->setIsAuthenticating(false);
}

QCoro::Task<AppSession::Private::APITokenAccount>
AppSession::Private::resolveAPITokenAccount(std::shared_ptr<APIClient> client, QString token,
                                            CancellationToken cancellation)
{
    std::exception_ptr failure;
    try {
        const VikunjaUser user = co_await client->currentUser(cancellation);
        co_return APITokenAccount{user.username, user.username, std::nullopt};
    } catch (...) {
        failure = std::current_exception();
    }
    // The token works but may not read its user: the account is known by the token itself.
    if (SessionFailures::statusCode(failure) == 401) {
        const QString key = stableAPITokenKey(token);
        co_return APITokenAccount{QString(), key, key};
    }
    std::rethrow_exception(failure);
}

QString AppSession::Private::stableAPITokenKey(const QString& token)
{
    const QByteArray digest = QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("token-") + QString::fromLatin1(digest.toHex());
}

void AppSession::Private::persistOfflineAccountKey(std::optional<QString> key)
{
    if (key)
        m_defaults->setValue(kOfflineAccountKey, *key);
    else
        m_defaults->remove(kOfflineAccountKey);
}
