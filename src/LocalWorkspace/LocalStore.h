#pragma once

#include "Backend/RankedTaskListing.h"
#include "Backend/TaskBackend.h"
#include "Core/CancellationToken.h"
#include "Core/SerialExecutor.h"
#include "LocalWorkspace/LocalStoreCore.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <type_traits>
#include <utility>

// The server-less backend: one workspace folder, kept whole in memory and written back after every change.
// Every operation runs on the store's own thread, one at a time and to completion, so operations never
// interleave and file work never blocks the caller; the awaiting coroutine resumes on its own thread with the
// result or the error. The constant answers (no API version, Markdown, no users to assign) need no hop.
class LocalStore : public AttachmentDownloading,
                   public CommentingBackend,
                   public CompletedTasksBackend,
                   public RankedTaskListing
{
public:
    // Touches no file.
    explicit LocalStore(QString directory);
    // Waits for the operations already queued.
    ~LocalStore() override;
    LocalStore(const LocalStore&) = delete;
    LocalStore& operator=(const LocalStore&) = delete;

    // The user's data location plus "Kovra" ("~/.local/share/Kovra"). The data location itself is created when
    // missing, the "Kovra" folder is not (`open()` does that). FileSystemError when there is none.
    static QString defaultDirectory();

    const QString& directory() const { return m_directory; }

    // See LocalStoreCore::open(). On a store opened ahead, waits for that open and fails as it did.
    QCoro::Task<void> open(CancellationToken token = {});

    // Start-up reads the workspace while the window is being built: `openAhead` starts opening the store of
    // `directory` on its thread at once, and the next `forDirectory` of that folder takes it (its `open()` then
    // only waits for the open under way). Any other folder, or a second call, gets a new store that touches no
    // file. `dropOpenedAhead` lets a store that nobody took go. Program-wide, from the GUI thread only.
    static void openAhead(const QString& directory);
    static std::shared_ptr<LocalStore> forDirectory(const QString& directory);
    static void dropOpenedAhead();
    // Whether a store opened ahead waits to be taken (for tests).
    static bool hasOpenedAhead();

    // A copy of the workspace for a move to a server; `notOpen` when closed.
    QCoro::Task<WorkspaceSnapshot> exportSnapshot(CancellationToken token = {});
    // The bytes of attachment `id`, also on a closed store; the file system's error when they cannot be read.
    QCoro::Task<QByteArray> attachmentData(qint64 id, CancellationToken token = {});

    // TaskBackend

    // A local workspace speaks to no server.
    std::optional<APIVersion> apiVersion() const override { return std::nullopt; }
    TaskDescriptionFormat descriptionFormat() const override { return TaskDescriptionFormat::markdown; }

    QCoro::Task<QList<Project>> listProjects(CancellationToken token = {}) override;
    QCoro::Task<QList<VikunjaLabel>> listLabels(CancellationToken token = {}) override;
    QCoro::Task<QList<VikunjaTask>> listTasks(std::optional<qint64> projectID, CancellationToken token = {}) override;
    QCoro::Task<VikunjaTask> readTask(qint64 id, CancellationToken token = {}) override;

    QCoro::Task<Project> createProject(ProjectDraft draft, CancellationToken token = {}) override;
    QCoro::Task<Project> updateProject(qint64 id, ProjectDraft draft, CancellationToken token = {}) override;
    QCoro::Task<void> deleteProject(qint64 id, CancellationToken token = {}) override;

    QCoro::Task<VikunjaLabel> createLabel(LabelDraft draft, CancellationToken token = {}) override;
    QCoro::Task<VikunjaLabel> updateLabel(qint64 id, LabelDraft draft, CancellationToken token = {}) override;
    QCoro::Task<void> deleteLabel(qint64 id, CancellationToken token = {}) override;

    QCoro::Task<VikunjaTask> createTask(QString title, QString description, std::optional<Instant> dueDate,
                                        qint64 projectID, CancellationToken token = {}) override;
    QCoro::Task<VikunjaTask> updateTask(VikunjaTask task, bool descriptionChanged,
                                        CancellationToken token = {}) override;
    QCoro::Task<VikunjaTask> updateTaskFrom(VikunjaTask known, VikunjaTask task, TaskFieldSet changed,
                                            CancellationToken token = {}) override;
    QCoro::Task<void> deleteTask(qint64 id, CancellationToken token = {}) override;
    QCoro::Task<VikunjaTask> duplicateTask(qint64 id, CancellationToken token = {}) override;

    QCoro::Task<QList<VikunjaLabel>> replaceTaskLabels(qint64 taskID, QList<VikunjaLabel> labels,
                                                       CancellationToken token = {}) override;
    QCoro::Task<void> addTaskLabel(qint64 taskID, qint64 labelID, CancellationToken token = {}) override;
    QCoro::Task<void> removeTaskLabel(qint64 taskID, qint64 labelID, CancellationToken token = {}) override;
    // Always empty, also on a closed store: a local workspace has no users, so nothing is stored.
    QCoro::Task<QList<VikunjaUser>> replaceTaskAssignees(qint64 taskID, QList<VikunjaUser> assignees,
                                                         CancellationToken token = {}) override;
    QCoro::Task<QList<VikunjaUser>> listAssignableUsers(qint64 projectID, QString query,
                                                        CancellationToken token = {}) override;

    QCoro::Task<QList<TaskAttachment>> listTaskAttachments(qint64 taskID, CancellationToken token = {}) override;
    QCoro::Task<TaskAttachmentUploadResult> uploadTaskAttachments(qint64 taskID, QList<TaskUploadFile> files,
                                                                  CancellationToken token = {}) override;
    QCoro::Task<void> deleteTaskAttachment(qint64 taskID, qint64 attachmentID, CancellationToken token = {}) override;

    QCoro::Task<TaskRelation> addTaskRelation(qint64 taskID, qint64 otherTaskID, TaskRelationKind kind,
                                              CancellationToken token = {}) override;
    QCoro::Task<void> deleteTaskRelation(qint64 taskID, qint64 otherTaskID, TaskRelationKind kind,
                                         CancellationToken token = {}) override;

    // A local project has no views and no kanban buckets: empty for any id, `notOpen` when closed.
    QCoro::Task<QList<ProjectView>> listProjectViews(qint64 projectID, CancellationToken token = {}) override;
    QCoro::Task<QList<Bucket>> listBuckets(qint64 projectID, qint64 viewID, CancellationToken token = {}) override;
    QCoro::Task<ConstellationSystemLoad> loadConstellationSystem(qint64 projectID,
                                                                 CancellationToken token = {}) override;
    // Refused with `bucketsUnavailable` once the store is open.
    QCoro::Task<TaskBucketMove> moveTaskToBucket(qint64 taskID, qint64 projectID, qint64 viewID, qint64 bucketID,
                                                 CancellationToken token = {}) override;
    // Always present on an open store.
    QCoro::Task<std::optional<ConstellationSummary>> constellationSummary(qint64 projectID, QTimeZone timeZone,
                                                                          CancellationToken token = {}) override;

    // A local workspace has nothing to stop.
    void invalidate() override {}

    // Resumes once every operation queued before it has finished: quitting waits for the writes under way.
    QCoro::Task<void> waitForQueuedWork()
    {
        return perform([](LocalStoreCore&) {});
    }

    // AttachmentDownloading

    QCoro::Task<QByteArray> downloadTaskAttachment(qint64 taskID, qint64 attachmentID,
                                                   CancellationToken token = {}) override;

    // CommentingBackend

    QCoro::Task<QList<TaskComment>> listComments(qint64 taskID, CancellationToken token = {}) override;
    QCoro::Task<TaskComment> createComment(qint64 taskID, QString comment, CancellationToken token = {}) override;
    QCoro::Task<TaskComment> updateComment(qint64 taskID, qint64 commentID, QString comment,
                                           CancellationToken token = {}) override;
    QCoro::Task<void> deleteComment(qint64 taskID, qint64 commentID, CancellationToken token = {}) override;

    // CompletedTasksBackend

    QCoro::Task<CompletedTaskPage> listCompletedTasks(std::optional<qint64> projectID, qint64 page, qint64 perPage,
                                                      CancellationToken token = {}) override;

    // RankedTaskListing

    QCoro::Task<RankedTasks> listAllTasksRanked(CancellationToken token = {}) override;

protected:
    // Runs `work(LocalStoreCore&)` on the store's thread after every operation queued before it and hands back
    // its result or exception. A token cancelled before the work starts ends it with CancellationError unrun.
    // Operations are built on this; `work` must carry its arguments by value. From a coroutine, pass a named
    // callable: g++ 12 destroys a temporary closure inside co_await twice when the awaited call throws. Not public:
    // callers use the operations, tests reach it through a subclass.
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
