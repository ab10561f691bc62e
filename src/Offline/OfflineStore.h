#pragma once

#include "Core/CancellationToken.h"
#include "Core/SerialExecutor.h"
#include "Offline/OfflineStoreCore.h"
#include "Offline/OfflineStoreError.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// The cached workspace and the outbox of changes of one server account. Every operation runs on the store's own
// thread, one at a time and in the order called, so a save and a load never interleave and file work never blocks
// the caller; what crosses to that thread is a copy. See OfflineStoreCore for the files and the rules.
class OfflineStore
{
public:
    // Touches no file.
    OfflineStore(QString directory, const QUrl& serverURL, const QString& username);
    // Waits for the operations already queued.
    ~OfflineStore();
    OfflineStore(const OfflineStore&) = delete;
    OfflineStore& operator=(const OfflineStore&) = delete;

    // The account key: lower-case hex SHA-256 of the lower-cased "<server URL>|<user name>". It names the
    // account's files and identifies the account elsewhere; addresses differing only in case give one key.
    static QString key(const QUrl& serverURL, const QString& username);

    const QString& directory() const { return m_directory; }
    const QString& key() const { return m_key; }

    // Takes the folder's lock for the store's life (see OfflineStoreCore::claim); before anything is read, so that
    // files another process has are never taken up.
    QCoro::Task<void> claim();

    // Set by the owner once the account's files are to be deleted: its saves still waiting then write nothing.
    void markDiscarding() { m_discarding = true; }
    bool isDiscarding() const { return m_discarding; }

    QCoro::Task<OutboxFile> loadOutbox();
    QCoro::Task<void> saveOutbox(OutboxFile outbox);
    QCoro::Task<std::optional<CachedWorkspace>> loadCache();
    QCoro::Task<void> saveCache(CachedWorkspace workspace);
    // Both saves in one job: the cache only when the outbox was saved.
    QCoro::Task<void> saveOutboxAndCache(OutboxFile outbox, CachedWorkspace workspace);
    QCoro::Task<void> discard();
    QCoro::Task<void> discardCache();

    // Runs `work(OfflineStoreCore&)` on the store's thread after every operation queued before it. `work` must
    // carry its arguments by value. From a coroutine, pass a named callable (see SerialExecutor::run).
    template <class F>
    auto perform(F work, CancellationToken token = {}) -> QCoro::Task<std::invoke_result_t<F&, OfflineStoreCore&>>
    {
        return m_executor.run([core = m_core, work = std::move(work)]() mutable { return work(*core); },
                              std::move(token));
    }

private:
    QString m_directory;
    QString m_key;
    bool m_discarding = false;
    // Shared with the queued jobs, which may outlive a store dropped while they wait.
    std::shared_ptr<OfflineStoreCore> m_core;
    // Last, so that it is destroyed first: its destructor waits for the queued jobs.
    SerialExecutor m_executor;
};
