/*
 * Runs the offline file work of one account away from the caller's thread. Each file operation
 * wraps its calls on the shared core in a job and hands it to perform, which returns a task for
 * the result. Jobs run in call order, so a load sees what earlier saves wrote.
 */
#include "Offline/OfflineStore.h"

#include <utility>

// The key is computed here as well, so that key() can answer without touching the core, which the
// jobs use on another thread.
OfflineStore::OfflineStore(QString directory, const QUrl& serverURL, const QString& username)
    : m_directory(directory)
    , m_key(OfflineStoreCore::key(serverURL, username))
    , m_core(std::make_shared<OfflineStoreCore>(std::move(directory), serverURL, username))
{}

OfflineStore::~OfflineStore() = default;

QString OfflineStore::key(const QUrl& serverURL, const QString& username)
{
    return OfflineStoreCore::key(serverURL, username);
}

QCoro::Task<void> OfflineStore::claim()
{
    return perform([](OfflineStoreCore& core) { core.claim(); });
}

QCoro::Task<OutboxFile> OfflineStore::loadOutbox()
{
    return perform([](OfflineStoreCore& core) { return core.loadOutbox(); });
}

// The snapshots handed to a save are let go of on the store's thread: a replay saves after every entry it sends, and
// the job would otherwise end, and free them, on the caller's thread.
QCoro::Task<void> OfflineStore::saveOutbox(OutboxFile outbox)
{
    return perform(
        [outbox = std::move(outbox)](OfflineStoreCore& core) mutable { core.saveOutbox(std::exchange(outbox, {})); });
}

QCoro::Task<std::optional<CachedWorkspace>> OfflineStore::loadCache()
{
    return perform([](OfflineStoreCore& core) { return core.loadCache(); });
}

QCoro::Task<void> OfflineStore::saveCache(CachedWorkspace workspace)
{
    return perform([workspace = std::move(workspace)](OfflineStoreCore& core) { core.saveCache(workspace); });
}

QCoro::Task<void> OfflineStore::saveOutboxAndCache(OutboxFile outbox, CachedWorkspace workspace)
{
    return perform([outbox = std::move(outbox), workspace = std::move(workspace)](OfflineStoreCore& core) mutable {
        // With the capture emptied, this local is the job's hold on the snapshot and ends with the
        // lambda, also when saveOutbox throws and the cache is skipped.
        const CachedWorkspace saved = std::exchange(workspace, {});
        core.saveOutbox(std::exchange(outbox, {}));
        core.saveCache(saved);
    });
}

QCoro::Task<void> OfflineStore::discard()
{
    // Queued behind earlier saves, so the files they wrote go too; a save queued afterwards would
    // create them again.
    return perform([](OfflineStoreCore& core) { core.discard(); });
}

QCoro::Task<void> OfflineStore::discardCache()
{
    return perform([](OfflineStoreCore& core) { core.discardCache(); });
}
