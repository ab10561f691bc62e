#pragma once

// Helpers for the tests that drive a LocalStore through its asynchronous interface.

#include "Networking/LocalStore.h"
#include "Utilities/FileSystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QCoro/QCoroTask>

#include <csignal>
#include <exception>
#include <optional>
#include <sys/resource.h>
#include <type_traits>

namespace LocalStoreTesting {

// What an awaited operation left: its value or its exception. QCoro::waitFor never returns for a task that
// throws, so tests wait for `settle()`, which catches.
template <class T> struct Settled
{
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Value> value;
    std::exception_ptr error;

    Value get() const
    {
        if (error)
            std::rethrow_exception(error);
        return *value;
    }

    // The store error it ended with; absent for success or another failure.
    std::optional<LocalStoreError::Kind> storeError() const
    {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const LocalStoreError& e) {
            return e.kind();
        } catch (...) {
        }
        return std::nullopt;
    }

    // Whether it ended with a file error, which carries no status and names its cause.
    bool fileSystemError() const
    {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const FileSystemError& e) {
            return !statusCodeOf(e).has_value() && !e.message().isEmpty();
        } catch (...) {
        }
        return false;
    }

    bool cancelled() const
    {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const CancellationError&) {
            return true;
        } catch (...) {
        }
        return false;
    }
};

template <class T> QCoro::Task<Settled<T>> settleTask(QCoro::Task<T> task)
{
    Settled<T> settled;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            settled.value = true;
        } else {
            settled.value = co_await task;
        }
    } catch (...) {
        settled.error = std::current_exception();
    }
    co_return settled;
}

// Runs the operation to its end in the calling thread's event loop.
template <class T> Settled<T> settle(QCoro::Task<T> task)
{
    return QCoro::waitFor(settleTask(std::move(task)));
}

// The operation's value; its exception fails the test.
template <class T> auto await(QCoro::Task<T> task)
{
    return settle(std::move(task)).get();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Owner, group and others; the "user" flags Qt adds depend on who runs the test.
inline QFile::Permissions modeOf(const QString& path)
{
    const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup |
                     QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    return QFileInfo(path).permissions() & all;
}

// Writes `snapshot` as the workspace of `folder`, for a store to open.
inline bool prepareWorkspace(const QString& folder, const WorkspaceSnapshot& snapshot)
{
    return QDir().mkpath(folder) &&
           writeFile(QDir(folder).filePath(LocalStoreCore::workspaceFileName), JSONCoding::encode(snapshot));
}

// Every store stamp reads `msecs` from now on.
inline void fixClock(LocalStore& store, qint64 msecs)
{
    await(
        store.perform([msecs](LocalStoreCore& core) { core.setClock([msecs] { return Instant::fromMSecs(msecs); }); }));
}

// Every write that grows a file fails while this lives, as on a full disk; root is not exempt. Writing an empty
// file still works.
class FileSizeLimit
{
public:
    FileSizeLimit()
    {
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limit = m_previous;
        limit.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};

// MARK: Records

inline Project project(qint64 id, qint64 parent = 0, const QString& identifier = {})
{
    Project p;
    p.id = id;
    p.title = QStringLiteral("P") + QString::number(id);
    p.identifier = identifier;
    p.parentProjectID = parent;
    p.position = double(id) * 65536.0;
    p.maxPermission = 1;
    return p;
}

inline StoredTask storedTask(qint64 id, qint64 projectID, QList<qint64> labelIDs = {})
{
    StoredTask stored;
    stored.task.id = id;
    stored.task.title = QStringLiteral("Task ") + QString::number(id);
    stored.task.projectID = projectID;
    stored.task.index = id;
    stored.labelIDs = std::move(labelIDs);
    return stored;
}

inline TaskAttachment attachment(qint64 id, qint64 taskID)
{
    TaskAttachment a;
    a.id = id;
    a.taskID = taskID;
    a.file.id = id;
    a.file.name = QStringLiteral("file") + QString::number(id);
    a.file.size = 1;
    return a;
}

inline TaskComment comment(qint64 id, qint64 taskID, std::optional<qint64> createdMSecs = std::nullopt)
{
    TaskComment c;
    c.id = id;
    c.taskID = taskID;
    c.comment = QStringLiteral("Comment ") + QString::number(id);
    if (createdMSecs)
        c.created = c.updated = Instant::fromMSecs(*createdMSecs);
    return c;
}

inline VikunjaLabel label(qint64 id, const QString& title)
{
    VikunjaLabel l;
    l.id = id;
    l.title = title;
    return l;
}

} // namespace LocalStoreTesting
