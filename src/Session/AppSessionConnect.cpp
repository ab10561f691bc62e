// Moving a local workspace to a server once: signing in there, uploading the workspace, switching the session to
// the server, and setting the old local files aside.

#include "Session/AppSessionPrivate.h"

#include "Backend/SessionFailures.h"
#include "Core/FileSystemError.h"
#include "Core/PrivateFiles.h"
#include "LocalWorkspace/LocalStore.h"
#include "LocalWorkspace/LocalStoreError.h"
#include "Offline/OfflineStore.h"
#include "Offline/OutboxFile.h"
#include "Server/APIClient.h"
#include "Session/ServerAddressText.h"
#include "Session/SignInError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace {

const QString kWorkspaceFile = QStringLiteral("workspace.json");
const QString kAttachmentsFolder = QStringLiteral("attachments");
// The migration gets this path in the workspace folder, and archiveMigratedWorkspace removes the
// file once everything has been moved.
const QString kJournalFile = QStringLiteral("migration.json");
const QString kArchivePrefix = QStringLiteral("workspace-migrated-");

// The account the workspace moves to, and how it signed in.
struct Destination
{
    AppSession::Private::APITokenAccount account;
    AuthMethod method = AuthMethod::password;
    // The token the sign-in gave; the client's own may be newer by the end.
    QString token;
};

// The system's text for the last failure (or for `code`).
QString systemReason(int code = errno)
{
    // The default argument reads errno at each call, so the call must come directly after the
    // failed operation, before another system call can change the value.
    return QString::fromLocal8Bit(std::strerror(code));
}

// Turns a destroyed session or a cancelled token into an exception, so every step of connectServer
// ends in the same catch block.
void throwIfGone(const QPointer<AppSession>& session, const CancellationToken& cancellation = {})
{
    if (!session || cancellation.isCancelled())
        throw CancellationError();
}

// The sign-in with the sheet's credential, on a client that has discovered the server.
QCoro::Task<Destination> signInForConnect(std::shared_ptr<APIClient> client, InstanceInfo info, QString username,
                                          ServerCredential credential, CancellationToken cancellation)
{
    // Works on the given client only and leaves the session alone, so a refused sign-in has
    // nothing to undo there.
    Destination destination;
    if (const auto* password = std::get_if<ServerCredential::Password>(&credential.value)) {
        // As the sign-in: the log-in route takes directory accounts too.
        if (!info.auth.acceptsPassword())
            throw SignInError(SignInError::Kind::localLoginDisabled);
        // The passcode is trimmed, as spaces are easily pasted along with it; the password goes
        // out unchanged, because spaces can belong to it.
        destination.token =
            co_await client->login(username, password->password, password->totpPasscode.trimmed(), cancellation);
        destination.account = AppSession::Private::APITokenAccount{username, username, std::nullopt};
        destination.method = AuthMethod::password;
        co_return destination;
    }
    const QString token = std::get<ServerCredential::APIToken>(credential.value).token.trimmed();
    // The prefix is tested before the client gets the token, so another kind of secret pasted by
    // mistake is not sent to the server.
    if (!token.startsWith(SignInError::apiTokenPrefix))
        throw SignInError(SignInError::Kind::notAnAPIToken);
    // validateToken takes no token of its own: it tests the one set here, so this has to come
    // first.
    client->setToken(token, AuthMethod::apiToken);
    if (!co_await client->validateToken(cancellation))
        throw SignInError(SignInError::Kind::invalidAPIToken);
    destination.account = co_await AppSession::Private::resolveAPITokenAccount(client, token, cancellation);
    destination.method = AuthMethod::apiToken;
    destination.token = token;
    co_return destination;
}

} // namespace

// Signs in on a separate client and uploads while the session stays on the local store, then
// installs the new client, and only after that records the settings, archives the old files and
// saves the token. A failure before the settings are written leaves the stored workspace mode as
// it was; the catch path brings back the local session and the reminders' ids.
QCoro::Task<bool> AppSession::connectServer(ServerCredential credential, CancellationToken cancellation)
{
    if (mode() != WorkspaceMode::local || isConnectingServer() || !d->workspaceDirectory())
        co_return false;
    const QPointer<AppSession> self(this);
    const QString directory = *d->workspaceDirectory();
    d->setIsConnectingServer(true);
    d->setErrorMessage(std::nullopt);
    // The number identifies this attempt. If it has changed by the end of the upload, something
    // newer has begun and this attempt gives up.
    d->setLatestAttempt(d->latestAttempt() + 1);
    const qint64 attempt = d->latestAttempt();
    // This is a plain lambda, not a guard: every return from here on must call it while the
    // session exists, or the session stays marked as connecting and refuses the next attempt.
    const auto finish = [&self] {
        if (!self)
            return;
        AppSession::Private::of(*self).setIsConnectingServer(false);
        AppSession::Private::of(*self).setMigration(std::nullopt);
    };
    // Local id to server id of the tasks whose reminders and snoozes went over to the server's ids.
    QHash<qint64, qint64> movedTasks;

    // Declared outside the try block because both the clean-up after a failure and the final steps
    // need them.
    QString address;
    QUrl server;
    std::optional<InstanceInfo> info;
    std::shared_ptr<APIClient> remote;
    std::shared_ptr<LocalStore> local;
    Destination destination;
    WorkspaceMigration::Outcome outcome;
    std::exception_ptr failure;
    try {
        throwIfGone(self, cancellation);
        address = normalizedServerAddress(serverAddress());
        server = QUrl(address);
        // The session does not use this client until establishSession, so each failing path has to
        // invalidate it.
        remote = d->makeClient(server);
        info = co_await remote->discover(cancellation);
        throwIfGone(self, cancellation);
        const QString username = this->username().trimmed();
        destination = co_await signInForConnect(remote, *info, username, credential, cancellation);
        throwIfGone(self, cancellation);

        // The session may have changed its backend during the sign-in; the cast then gives null
        // and the connection stops before anything is uploaded.
        local = std::dynamic_pointer_cast<LocalStore>(client());
        if (!local)
            throw LocalStoreError::notOpen();
        WorkspaceSnapshot snapshot = co_await local->exportSnapshot();
        throwIfGone(self, cancellation);
        d->setMigration(MigrationProgress{MigrationProgress::Stage::projects, 0, 0});

        WorkspaceMigration migration;
        migration.snapshot = std::move(snapshot);
        migration.journalURL = QDir(directory).filePath(kJournalFile);
        // Built from the server and the account together, so the same server with another account
        // is another destination.
        migration.destination = OfflineStore::key(server, destination.account.offlineIdentity);
        migration.targetFormat =
            remote->apiVersion() == APIVersion::v2 ? TaskDescriptionFormat::markdown : TaskDescriptionFormat::html;
        // The lambda shares ownership of the local store, which stays readable for the whole
        // upload even if the session lets go of it.
        migration.attachmentData = [local](qint64 id, CancellationToken token) {
            return local->attachmentData(id, std::move(token));
        };
        // Holds the session weakly: progress that arrives after its destruction is ignored.
        WorkspaceMigration::ProgressHandler progress = [self](const MigrationProgress& report) {
            if (self)
                AppSession::Private::of(*self).setMigration(report);
        };
        outcome = co_await migration.run(remote, std::move(progress), cancellation);
        throwIfGone(self, cancellation);
        if (d->latestAttempt() != attempt)
            throw CancellationError();

        // The pending reminders and snoozes follow their tasks before any reconcile sees the server's ids.
        if (const std::shared_ptr<TaskNotificationScheduling> scheduler = d->notificationScheduler()) {
            // Set before the call, so that returnMovedTasks can undo the move even if the
            // scheduler throws halfway.
            movedTasks = outcome.taskIDs;
            QString stamp = Private::workspaceIdentity(WorkspaceMode::server, server.toString(QUrl::FullyEncoded),
                                                       destination.account.username);
            co_await scheduler->tasksMoved(movedTasks, std::move(stamp));
            throwIfGone(self, cancellation);
        }

        // The offline store for the new account is prepared before the session starts on the
        // server.
        co_await d->prepareOfflineStore(server, destination.account.offlineIdentity);
        throwIfGone(self, cancellation);
        d->resetWorkspaceCaches();
        co_await d->establishSession(remote, info, attempt, destination.method);
        throwIfGone(self, cancellation);
    } catch (...) {
        // Only stored here, since the clean-up has to co_await and a catch block does not allow
        // that.
        failure = std::current_exception();
    }

    if (!self) {
        if (remote)
            remote->invalidate();
        co_return false;
    }
    if (failure) {
        // Called without a condition, as it does nothing when no task was moved.
        co_await d->returnMovedTasks(movedTasks);
        if (!self)
            co_return false;
        // The comparison shows how far the attempt came: only if establishSession had already
        // installed the new client must the local store be installed again. Before that point, the
        // session was never switched.
        if (local && client() == std::shared_ptr<TaskBackend>(remote)) {
            // The server's workspace was installed but could not be loaded: the local one comes back.
            d->m_offlineSync->setStore(nullptr);
            d->m_offlineSync->setOutbox(nullptr);
            d->setPendingSyncTaskIDs({});
            try {
                co_await d->establishSession(local, std::nullopt, attempt, AuthMethod::password);
            } catch (...) {
                // The failure that brought us here is the one to show.
            }
            if (!self)
                co_return false;
        }
        // A cancelled attempt ends silently, whether the user stopped it or throwIfGone did.
        if (!SessionFailures::isCancellation(failure))
            reportTitled(Private::failureText(failure), Private::connectFailedTitle());
        if (remote)
            remote->invalidate();
        finish();
        co_return false;
    }

    // The upload succeeded, but the session runs on another backend. Nothing is written to the
    // settings, and the reminders go back to their local ids.
    if (client() != std::shared_ptr<TaskBackend>(remote)) {
        // Another sign-in, sign-out or workspace took over meanwhile: the account is not ours to record.
        remote->invalidate();
        co_await d->returnMovedTasks(movedTasks);
        if (!self)
            co_return false;
        finish();
        co_return false;
    }

    // Written only after the server session stands. An earlier failure therefore leaves the stored
    // mode and address alone, and the next start opens the workspace that was in use.
    QSettings& settings = *d->defaults();
    d->setMode(WorkspaceMode::server);
    settings.setValue(QStringLiteral("workspaceMode"), WorkspaceModeWire::rawValue(WorkspaceMode::server));
    settings.setValue(QStringLiteral("serverAddress"), address);
    d->setUsername(destination.account.username);
    settings.setValue(QStringLiteral("username"), destination.account.username);
    d->persistOfflineAccountKey(destination.account.offlineAccountKey);
    settings.setValue(QStringLiteral("authMethod"), AuthMethodWire::rawValue(destination.method));
    d->setServerAddress(address);

    // Comes after the switch, when the session no longer works on these files. A failure here does
    // not undo the connection; it becomes a note for the user.
    const Private::ArchiveOutcome archive = d->archiveMigratedWorkspace(directory);
    QStringList notes;
    if (const std::optional<QString> note = archive.note())
        notes.append(*note);
    notes.append(outcome.notes);

    // The client may have renewed its token during a long upload, so its current one is preferred
    // to the one from the sign-in.
    const QString token = remote->currentToken().value_or(destination.token);
    const std::shared_ptr<TokenStore> tokens = d->tokenStore();
    bool saved = true;
    try {
        co_await tokens->save(token, server);
    } catch (...) {
        // Not being able to save the token does not fail the connection: the session works now,
        // and only a note is added.
        saved = false;
    }
    if (!self)
        co_return true;
    if (!saved)
        notes.append(tr("The credential couldn’t be saved to the keyring, so you’ll need to sign in again next time."));

    // All notes go into one message, with the one about the archive first. An archive problem also
    // decides the title.
    if (!notes.isEmpty()) {
        reportTitled(notes.join(QStringLiteral("\n\n")),
                     archive.isProblem() ? tr("Old Workspace Not Fully Archived") : tr("Connected, With Notes"));
    }
    finish();
    co_return true;
}

// Reverses the move of reminders and snoozes that connectServer made. It does nothing if the map
// is empty or there is no scheduler.
QCoro::Task<void> AppSession::Private::returnMovedTasks(QHash<qint64, qint64> movedTasks)
{
    const std::shared_ptr<TaskNotificationScheduling> scheduler = notificationScheduler();
    if (movedTasks.isEmpty() || !scheduler)
        co_return;
    // The local workspace stays: its tasks' reminders and snoozes take their local ids again.
    QHash<qint64, qint64> back;
    // Swaps key and value: local task 5 that became 812 turns into 812 to 5. This needs distinct
    // server ids, since two local tasks with the same one would leave a single entry.
    for (auto it = movedTasks.cbegin(); it != movedTasks.cend(); ++it)
        back.insert(it.value(), it.key());
    QString stamp = workspaceIdentity(WorkspaceMode::local, QString(), QString());
    co_await scheduler->tasksMoved(std::move(back), std::move(stamp));
}

// Setting the old workspace aside

std::optional<QString> AppSession::Private::ArchiveOutcome::note() const
{
    // Each kind returns in its own case, without a default, so a compiler can warn when a new kind
    // is not handled. The return after the switch serves values outside the enumeration.
    switch (kind) {
    case Kind::partlyMoved:
        return QCoreApplication::translate(
                   "AppSession", "Your tasks were moved to the server, but the old copy on this device couldn’t be "
                                 "fully put back. Part of it is now in “%1” — don’t delete that folder.")
            .arg(QFileInfo(archiveDirectory).fileName());
    case Kind::archived:
        return std::nullopt;
    case Kind::notArchived:
        return QCoreApplication::translate(
            "AppSession", "Your tasks were moved to the server, but the old copy on this device couldn’t be set aside. "
                          "Don’t use this device’s local workspace again — it still holds everything that was just "
                          "uploaded.");
    }
    return std::nullopt;
}

QString AppSession::Private::archiveStamp(Instant instant)
{
    return PrivateFiles::setAsideStamp(instant.toDateTime());
}

// Returns a folder that this call itself created. The names are tried in order, and the creation
// is the test, so there is no gap between looking for a free name and taking it.
QString AppSession::Private::claimArchiveDirectory(const QString& directory, const QString& stamp,
                                                   FileOperations& files)
{
    if (!files.createDirectory(directory))
        throw FileSystemError(FileSystemError::Operation::createFolder, directory, systemReason());
    const QDir parent(directory);
    for (int number = 0; number < PrivateFiles::kSetAsideNames; ++number) {
        const QString path = parent.filePath(PrivateFiles::numberedName(kArchivePrefix + stamp, number, QString()));
        switch (files.createNewDirectory(path)) {
        case FileOperations::Creation::created:
            return path;
        case FileOperations::Creation::alreadyExists:
            // An existing folder is passed over, even an empty one, so an earlier archive is never
            // mixed with this one. A second archive with the same stamp gets the next number.
            continue;
        case FileOperations::Creation::failed:
            // Any other failure ends the search at once, because a different name would not cure a
            // full disk or a missing permission.
            throw FileSystemError(FileSystemError::Operation::createFolder, path, systemReason());
        }
    }
    // Reached when every name is taken. errno may hold something unrelated by now, so the reason
    // is given explicitly.
    throw FileSystemError(FileSystemError::Operation::createFolder, parent.filePath(kArchivePrefix + stamp),
                          systemReason(EEXIST));
}

// Moves everything or tries to restore it. The result is archived when all moves worked,
// notArchived when the files are back in place or never left it, and partlyMoved when one could
// not be returned.
AppSession::Private::ArchiveOutcome AppSession::Private::archiveMigratedWorkspace(const QString& directory)
{
    FileOperations& files = *fileOperations();
    QString archive;
    try {
        archive = claimArchiveDirectory(directory, archiveStamp(q->now()), files);
    } catch (...) {
        return ArchiveOutcome::notArchived();
    }

    struct Move
    {
        QString from;
        QString to;
    };
    const QDir home(directory);
    const QDir into(archive);
    QList<Move> planned;
    const QString attachments = home.filePath(kAttachmentsFolder);
    // A workspace without attachments has nothing to move here, while the workspace file is always
    // planned: if it is missing, its move fails and the archiving with it.
    if (files.exists(attachments))
        planned.append({attachments, into.filePath(kAttachmentsFolder)});
    // Planned last, so the workspace file leaves its place only after its attachments have. If its
    // move fails, `done` holds 1 of 2 entries and the attachments folder is moved back below.
    planned.append({home.filePath(kWorkspaceFile), into.filePath(kWorkspaceFile)});

    // The first failure stops the archiving: the workspace file and its attachments never end up apart.
    QList<Move> done;
    for (const Move& move : std::as_const(planned)) {
        if (!files.moveItem(move.from, move.to))
            break;
        done.append(move);
    }
    if (done.size() == planned.size()) {
        // Removed only once everything has been moved. Its result is ignored, as a leftover
        // journal does not change where the data lies.
        files.removeItem(home.filePath(kJournalFile));
        return ArchiveOutcome::archived();
    }

    bool allBack = true;
    // Goes back in reverse order and carries on after a failure, so that as much as possible
    // returns to its place.
    for (auto it = done.crbegin(); it != done.crend(); ++it) {
        if (!files.moveItem(it->to, it->from))
            allBack = false;
    }
    // The archive folder now holds the only copy of some files, so it stays and its name goes into
    // the note.
    if (!allBack)
        return ArchiveOutcome::partlyMoved(archive);
    // Tested first, so a folder that holds anything is never removed.
    if (files.isEmptyDirectory(archive))
        files.removeItem(archive);
    return ArchiveOutcome::notArchived();
}
