/*
 * Lets a test play the surroundings of a session: it arms keyring failures, sends network and
 * activation events by hand and reads back what was called. SessionFixture wires the token store,
 * path source and activation fake into a real AppSession whose clock is a plain field.
 * InMemoryKeychain and RecordingScheduler are not part of that fixture, so a test hands them over
 * itself.
 */
#pragma once

// Stand-ins for what the session is given: an in-memory keyring, a path source and a scheduler that record what
// they are told.

#include "Session/AppSession.h"
#include "Session/KeychainTokenStore.h"
#include "Session/NetworkPathSource.h"
#include "Session/TaskNotificationScheduling.h"
#include "Session/UserDefaults.h"

#include <QMap>
#include <QPair>
#include <QStringDecoder>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Keyring items in memory, with failures that a test arms per operation and service.
class InMemoryKeychain : public KeychainBackend
{
public:
    using Key = QPair<QString, QString>; // service, account

    // Raw bytes rather than text, so that a test can store a value that is not valid UTF-8.
    QMap<Key, QByteArray> items;
    // "read", "write" or "delete" plus the service -> the status that operation fails with.
    QMap<QPair<QString, QString>, qint32> failures;
    // Every call, as "read <service>", "write <service>", "delete <service>".
    QStringList calls;

    // Like item(), goes around note(): it is not logged and meets no armed failure.
    void put(const QString& service, const QString& account, const QByteArray& value)
    {
        items.insert({service, account}, value);
    }
    std::optional<QByteArray> item(const QString& service, const QString& account) const
    {
        const auto it = items.constFind({service, account});
        if (it == items.cend())
            return std::nullopt;
        return *it;
    }
    // Stays armed for every later call, whatever the account, until the test removes it from
    // `failures`.
    void fail(const QString& operation, const QString& service, qint32 status)
    {
        failures.insert({operation, service}, status);
    }

    QCoro::Task<std::optional<QString>> read(QString service, QString account) override
    {
        // Comes first in each operation, so an armed failure throws before the items are read or
        // changed.
        note(QStringLiteral("read"), service);
        const std::optional<QByteArray> bytes = item(service, account);
        if (!bytes)
            co_return std::nullopt;
        // Stateless makes a sequence cut off at the end an error; otherwise the decoder would hold
        // it back for a next chunk.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The result must be a QString, not auto: decode() works lazily, and hasError() would be
        // asked before anything was decoded.
        QString text = decoder.decode(*bytes);
        if (decoder.hasError())
            throw KeychainError::invalidData();
        co_return text;
    }
    QCoro::Task<void> write(QString value, QString service, QString account) override
    {
        note(QStringLiteral("write"), service);
        items.insert({service, account}, value.toUtf8());
        co_return;
    }
    QCoro::Task<void> deleteItem(QString service, QString account) override
    {
        note(QStringLiteral("delete"), service);
        // Removing an item that is not there succeeds.
        items.remove({service, account});
        co_return;
    }

private:
    void note(const QString& operation, const QString& service)
    {
        // Logged before the failure is looked up, so failed attempts appear in `calls` too.
        calls.append(operation + QLatin1Char(' ') + service);
        const auto failure = failures.constFind({operation, service});
        if (failure != failures.cend())
            throw KeychainError::status(*failure);
    }
};

// A token store that only records that it was used.
class RecordingTokenStore : public TokenStore
{
public:
    // One count over all five operations; zero proves that the store was left alone.
    int calls = 0;

    QCoro::Task<std::optional<QString>> token(QUrl) override
    {
        ++calls;
        co_return std::nullopt;
    }
    QCoro::Task<void> save(QString, QUrl) override
    {
        ++calls;
        co_return;
    }
    QCoro::Task<void> remove(QUrl) override
    {
        ++calls;
        co_return;
    }
    QCoro::Task<QList<QNetworkCookie>> cookies(QUrl) override
    {
        ++calls;
        co_return {};
    }
    QCoro::Task<void> saveCookies(QList<QNetworkCookie>, QUrl) override
    {
        ++calls;
        co_return;
    }
};

class FakeNetworkPathSource : public NetworkPathSource
{
public:
    Handler handler;
    int starts = 0;
    int cancels = 0;

    void start(Handler h) override
    {
        ++starts;
        handler = std::move(h);
    }
    void cancel() override
    {
        ++cancels;
        // After a cancel, send() does nothing until the next start().
        handler = {};
    }
    void send(bool satisfied)
    {
        // Runs the handler directly, before send() returns, with no turn of the event loop
        // between.
        if (handler)
            handler(satisfied);
    }
};

class FakeAppActivation : public AppActivationSource
{
public:
    // Emits the signal on each call; no state is kept, so repeated activations all get through.
    void activate() { emit applicationBecameActive(); }
};

class RecordingScheduler : public TaskNotificationScheduling
{
public:
    QList<QList<VikunjaTask>> handedLists;
    WorkspaceIdentityProvider identity;
    struct Move
    {
        QHash<qint64, qint64> taskIDs;
        QString workspace;
        // How many lists had been handed over before it.
        qsizetype listsBefore = 0;
    };
    QList<Move> moves;

    void tasksDidChange(const QList<VikunjaTask>& tasks) override { handedLists.append(tasks); }
    void setWorkspaceIdentityProvider(WorkspaceIdentityProvider provider) override { identity = std::move(provider); }
    QCoro::Task<void> tasksMoved(QHash<qint64, qint64> taskIDs, QString workspace) override
    {
        // The size ties the two logs together: after two lists the move records 2, so
        // handedLists[2] is the first list handed over after it.
        moves.append({taskIDs, workspace, handedLists.size()});
        co_return;
    }
};

// A session over fakes, its settings in a temporary folder, its clock pinned.
struct SessionFixture
{
    // Declared first and so destroyed last: the directory outlives the session that has its files
    // there.
    QTemporaryDir folder;
    std::shared_ptr<RecordingTokenStore> tokens = std::make_shared<RecordingTokenStore>();
    std::shared_ptr<QSettings> defaults;
    std::shared_ptr<FakeNetworkPathSource> path = std::make_shared<FakeNetworkPathSource>();
    FakeAppActivation activation;
    Instant now = Instant::fromSecs(1'800'000'000); // 2027-01-15T08:00:00Z
    int clockReads = 0;
    // Declared last and so destroyed first, while the activation source and the clock fields it
    // reaches by pointer still exist.
    std::unique_ptr<AppSession> session;

    SessionFixture()
    {
        defaults = UserDefaults::openFile(settingsPath());
        // A local copy, because a lambda cannot capture a member by value. The factory returns
        // this same source each time, so the test's `path` is the one the session listens to.
        auto pathSource = path;
        session = std::make_unique<AppSession>(
            tokens, defaults, NetworkManagerFactory(), workspacePath(), std::make_shared<FileOperations>(),
            [pathSource] { return pathSource; }, &activation,
            [this] {
                // Reads the fixture through `this`: a test that changes `now` moves the session's
                // clock from its next read on. The fixture must stay at its address while the
                // session lives.
                ++clockReads;
                return now;
            });
    }

    QString settingsPath() const { return folder.filePath(QStringLiteral("settings.json")); }
    QString workspacePath() const { return folder.filePath(QStringLiteral("Kovra")); }
};
