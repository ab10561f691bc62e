#pragma once

// Helpers for the local store tests: a temporary folder for the store's files, the store over it (synchronous core
// or asynchronous store), reading back what was written, and telling the store's failures apart.

#include "FileSizeLimit.h"
#include "TaskOutcome.h"

#include "Core/FileSystemError.h"
#include "Core/FolderLock.h"
#include "LocalWorkspace/LocalStore.h"
#include "LocalWorkspace/LocalStoreCore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace LocalStoreTesting {

// The store with its executor seam open, for tests that run work of their own on the store's thread.
class TestLocalStore : public LocalStore
{
public:
    using LocalStore::LocalStore;
    using LocalStore::perform;
};

// Failures

// The store error `error` holds; absent for none or another failure.
inline std::optional<LocalStoreError::Kind> storeErrorIn(const std::exception_ptr& error)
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

// Whether `error` is a file error, which carries no status and names its cause.
inline bool isFileSystemError(const std::exception_ptr& error)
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

// What the synchronous `f` throws; null when it returns.
template <class F> std::exception_ptr errorOf(F&& f)
{
    try {
        f();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

template <class F> std::optional<LocalStoreError::Kind> storeErrorOf(F&& f)
{
    return storeErrorIn(errorOf(std::forward<F>(f)));
}

template <class F> bool throwsFileSystemError(F&& f)
{
    return isFileSystemError(errorOf(std::forward<F>(f)));
}

// Awaiting the store

// What an awaited operation left (see TaskOutcome), with the store's failures told apart.
template <class T> struct Settled : TaskOutcome<T>
{
    std::optional<LocalStoreError::Kind> storeError() const { return storeErrorIn(this->error); }
    bool fileSystemError() const { return isFileSystemError(this->error); }
    bool cancelled() const { return this->template errorAs<CancellationError>() != nullptr; }
};

// Runs the operation to its end in the calling thread's event loop.
template <class T> Settled<T> settle(QCoro::Task<T> task)
{
    return Settled<T>{runToEnd(std::move(task))};
}

// The operation's value; its exception fails the test.
template <class T> auto await(QCoro::Task<T> task)
{
    return settle(std::move(task)).get();
}

// Every store stamp reads `msecs` from now on.
inline void fixClock(TestLocalStore& store, qint64 msecs)
{
    await(
        store.perform([msecs](LocalStoreCore& core) { core.setClock([msecs] { return Instant::fromMSecs(msecs); }); }));
}

// The store's calendar is `calendar` from now on.
inline void fixCalendar(TestLocalStore& store, const Calendar& calendar)
{
    await(store.perform([calendar](LocalStoreCore& core) { core.setCalendar([calendar] { return calendar; }); }));
}

// Files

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

// A store's folder in a temporary directory, under the file names the store has to use. A test class derives from
// it beside QObject.
class WorkspaceFolder
{
public:
    bool isValid() const { return m_dir.isValid(); }
    // A path in the temporary directory outside the store's folder.
    QString scratchPath(const QString& name) const { return m_dir.filePath(name); }

    QString folder() const { return scratchPath(QStringLiteral("Kovra")); }
    QString workspaceFile() const { return QDir(folder()).filePath(QStringLiteral("workspace.json")); }
    QString attachmentsFolder() const { return QDir(folder()).filePath(QStringLiteral("attachments")); }
    QString attachmentFile(qint64 id) const { return QDir(attachmentsFolder()).filePath(QString::number(id)); }

    // No folder at all, as before the first start.
    void removeFolder() const { QDir(folder()).removeRecursively(); }

    // The folder (created when missing) with `bytes` or `snapshot` as its workspace file, for a store to open.
    bool prepare(const QByteArray& bytes) const { return QDir().mkpath(folder()) && writeFile(workspaceFile(), bytes); }
    bool prepare(const WorkspaceSnapshot& snapshot) const { return prepare(JSONCoding::encode(snapshot)); }
    // Attachment `id`'s file, the attachments folder created when missing.
    bool putAttachment(qint64 id, const QByteArray& bytes) const
    {
        return QDir().mkpath(attachmentsFolder()) && writeFile(attachmentFile(id), bytes);
    }

    // What is on disk.
    WorkspaceSnapshot written() const { return JSONCoding::decode<WorkspaceSnapshot>(readFile(workspaceFile())); }

    // An open store over the folder as it is.
    std::unique_ptr<TestLocalStore> openStore() const
    {
        auto store = std::make_unique<TestLocalStore>(folder());
        await(store->open());
        return store;
    }
    // An open store over a folder whose workspace file holds `snapshot`.
    std::unique_ptr<TestLocalStore> storeWith(const WorkspaceSnapshot& snapshot) const
    {
        if (!prepare(snapshot))
            qFatal("cannot write the workspace file");
        return openStore();
    }

private:
    QTemporaryDir m_dir;
};

// A workspace folder with the synchronous store over it, for the tests of the operations themselves.
class CoreWorkspace : public WorkspaceFolder
{
public:
    // The instant the store stamps.
    void setNow(Instant now) { m_now = now; }

    // An open store over a fresh folder whose workspace file holds `bytes` or `snapshot`.
    LocalStoreCore& openWith(const QByteArray& bytes)
    {
        removeFolder();
        if (!prepare(bytes))
            qFatal("cannot write the workspace file");
        return reopen();
    }
    LocalStoreCore& openWith(const WorkspaceSnapshot& snapshot) { return openWith(JSONCoding::encode(snapshot)); }

    // A new store over the same folder, as after a restart of the program.
    LocalStoreCore& reopen()
    {
        m_core = std::make_unique<LocalStoreCore>(folder());
        m_core->setClock([this] { return m_now; });
        m_core->open();
        return *m_core;
    }

    void closeStore() { m_core.reset(); }

private:
    std::unique_ptr<LocalStoreCore> m_core;
    Instant m_now;
};

// Records

inline ProjectDraft draft(const QString& title, const QString& identifier = {}, qint64 parent = 0)
{
    ProjectDraft d;
    d.title = title;
    d.identifier = identifier;
    d.parentProjectID = parent;
    return d;
}

// Project `id` at the position and with the permission the store gives a new project.
inline Project project(qint64 id, qint64 parent = 0, const QString& identifier = {}, bool archived = false)
{
    Project p;
    p.id = id;
    p.title = QStringLiteral("P") + QString::number(id);
    p.identifier = identifier;
    p.parentProjectID = parent;
    p.isArchived = archived;
    p.position = double(id) * 65536.0;
    p.maxPermission = 1;
    return p;
}

// Task `id`, number `index` in its project.
inline StoredTask storedTask(qint64 id, qint64 projectID, qint64 index = 1, QList<qint64> labelIDs = {})
{
    StoredTask stored;
    stored.task.id = id;
    stored.task.title = QStringLiteral("Task ") + QString::number(id);
    stored.task.projectID = projectID;
    stored.task.index = index;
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

// The ids of records (or of shared records), in order.
template <class T> QList<qint64> idsOf(const QList<T>& records)
{
    QList<qint64> ids;
    for (const T& record : records) {
        if constexpr (requires { record->id; })
            ids.append(record->id);
        else
            ids.append(record.id);
    }
    return ids;
}
template <class T> QList<qint64> idsOf(const SharedList<T>& records)
{
    return idsOf(records.list());
}

// Another Kovra process

// This test program started once more as a second process that takes the lock of one folder, prints "locked" or
// the error that refused it, and keeps the lock until its input closes. The same program, because a lock file
// whose holder runs another program counts as left behind. A test's main() calls `runIfAsked` first.
class LockHoldingProcess
{
public:
    static constexpr const char* flag = "--hold-folder-lock";

    // The exit code of the second process when started as one, else -1.
    static int runIfAsked(int argc, char** argv)
    {
        if (argc != 3 || qstrcmp(argv[1], flag) != 0)
            return -1;
        QCoreApplication app(argc, argv);
        std::optional<FolderLock> lock;
        try {
            lock.emplace(FolderLock::acquire(QString::fromLocal8Bit(argv[2])));
            std::printf("locked\n");
        } catch (const KovraError& e) {
            std::printf("%s\n", e.message().toUtf8().constData());
        }
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        return 0;
    }

    ~LockHoldingProcess() { end(); }

    // Starts the second process on `folder` and returns its answer: "locked" or the refusal's text.
    QString start(const QString& folder)
    {
        m_process.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(flag), folder});
        if (!m_process.waitForStarted(60000))
            return QStringLiteral("not started");
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(60000))
                return QStringLiteral("no answer");
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    // Lets it release the lock and end.
    void end()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        m_process.waitForFinished(60000);
    }
    // Ends it at once, leaving its lock file behind.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(60000);
    }

private:
    QProcess m_process;
};

// An opened store with one project, "Home", holding one task, "Renew passport": a local workspace to drive.
struct StoreWithOneTask
{
    std::shared_ptr<LocalStore> store;
    Project project;
    VikunjaTask task;
};
inline StoreWithOneTask openStoreWithOneTask(const QString& folder)
{
    StoreWithOneTask opened{std::make_shared<LocalStore>(folder), {}, {}};
    runToEnd(opened.store->open()).get();
    ProjectDraft draft;
    draft.title = QStringLiteral("Home");
    opened.project = runToEnd(opened.store->createProject(draft)).get();
    opened.task =
        runToEnd(opened.store->createTask(QStringLiteral("Renew passport"), {}, std::nullopt, opened.project.id)).get();
    return opened;
}

} // namespace LocalStoreTesting

// QTEST_GUILESS_MAIN for a test that starts a LockHoldingProcess: the same program, run as that process, holds the
// lock instead of testing.
#define KOVRA_LOCK_HOLDING_TEST_MAIN(TestObject)                                                                       \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        if (const int code = LocalStoreTesting::LockHoldingProcess::runIfAsked(argc, argv); code >= 0)                 \
            return code;                                                                                               \
        QCoreApplication app(argc, argv);                                                                              \
        TestObject test;                                                                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
