#pragma once

#include "Networking/LocalStoreCore.h"
#include "Utilities/CancellationToken.h"
#include "Utilities/SerialExecutor.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <type_traits>
#include <utility>

// The server-less backend: one workspace folder, kept whole in memory and written back after every change.
// Every operation runs on the store's own thread, one at a time and to completion, so operations never
// interleave and file work never blocks the caller; the awaiting coroutine resumes on its own thread with the
// result or the error.
class LocalStore
{
public:
    // Touches no file.
    explicit LocalStore(QString directory);
    // Waits for the operations already queued.
    ~LocalStore();
    LocalStore(const LocalStore&) = delete;
    LocalStore& operator=(const LocalStore&) = delete;

    // The user's data location plus "Kovra" ("~/.local/share/Kovra"). The data location itself is created when
    // missing, the "Kovra" folder is not (`open()` does that). FileSystemError when there is none.
    static QString defaultDirectory();

    const QString& directory() const { return m_directory; }

    // See LocalStoreCore::open().
    QCoro::Task<void> open(CancellationToken token = {});
    // A copy of the workspace for a move to a server; `notOpen` when closed.
    QCoro::Task<WorkspaceSnapshot> exportSnapshot(CancellationToken token = {});
    // The bytes of attachment `id`, also on a closed store; the file system's error when they cannot be read.
    QCoro::Task<QByteArray> attachmentData(qint64 id, CancellationToken token = {});
    // A local workspace has nothing to stop.
    void invalidate() {}

    // Runs `work(LocalStoreCore&)` on the store's thread after every operation queued before it and hands back
    // its result or exception. A token cancelled before the work starts ends it with CancellationError unrun.
    // Operations are built on this; `work` must carry its arguments by value.
    template <class F>
    auto perform(F work, CancellationToken token = {}) -> QCoro::Task<std::invoke_result_t<F&, LocalStoreCore&>>
    {
        return m_executor.run([core = m_core, work = std::move(work)]() mutable { return work(*core); },
                              std::move(token));
    }

private:
    QString m_directory;
    // Shared with the queued jobs, which may outlive a store dropped while they wait.
    std::shared_ptr<LocalStoreCore> m_core;
    // Last, so that it is destroyed first: its destructor waits for the queued jobs.
    SerialExecutor m_executor;
};
