/*
 * Offers the task backend's interface over a workspace folder on disk. An operation packs its
 * arguments into a callable and hands it to `perform`, which queues it on the store's single
 * thread, where helpers such as `LocalStoreTasks` or `LocalStoreReading` work on the shared
 * `LocalStoreCore`. The result or exception comes back through the returned task. One program-wide
 * slot holds a store opened before it is needed: `openAhead` fills it, `forDirectory` takes from
 * it and `dropOpenedAhead` empties it. The slot has no lock, so these belong on the GUI thread.
 */
#include "LocalWorkspace/LocalStore.h"

#include "Core/FileSystemError.h"
#include "Core/PrivateFiles.h"
#include "LocalWorkspace/LocalStoreAttachments.h"
#include "LocalWorkspace/LocalStoreComments.h"
#include "LocalWorkspace/LocalStoreProjects.h"
#include "LocalWorkspace/LocalStoreReading.h"
#include "LocalWorkspace/LocalStoreTasks.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

// `directory` is copied first and moved second. This relies on `m_directory` being declared before
// `m_core`, since members are initialized in declaration order; swapped, the copy would be taken
// from a moved-from string.
LocalStore::LocalStore(QString directory)
    : m_directory(directory)
    , m_core(std::make_shared<LocalStoreCore>(std::move(directory)))
{}

// `m_executor` goes first, as the last member declared, and waits for its queued jobs, so
// destroying a store can block the calling thread until file work ends.
LocalStore::~LocalStore() = default;

QString LocalStore::defaultDirectory()
{
    // The generic location: the application location would add the application's name a second time.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // An empty answer means Qt found no writable data folder; without this check the store would
    // land in a path relative to the working directory.
    if (base.isEmpty()) {
        throw FileSystemError(FileSystemError::Operation::createFolder, QString(),
                              QCoreApplication::translate("LocalStore", "This user has no data folder."));
    }
    // The user's folder: made when missing, never changed otherwise.
    if (PrivateFiles::presence(base) == PrivateFiles::Presence::missing)
        PrivateFiles::createFolder(base);
    return QDir(base).filePath(QStringLiteral("Kovra"));
}

namespace {

// The store opened ahead and its folder; touched from the GUI thread only.
struct OpenedAhead
{
    QString directory;
    std::shared_ptr<LocalStore> store;
};

OpenedAhead& openedAhead()
{
    static OpenedAhead slot;
    return slot;
}

} // namespace

QCoro::Task<void> LocalStore::open(CancellationToken token)
{
    // An open that already ran returns at once; one that failed is tried again here, and fails as it did.
    return perform([](LocalStoreCore& core) { core.open(); }, std::move(token));
}

void LocalStore::openAhead(const QString& directory)
{
    // Emptying the slot first keeps at most one store waiting. When the earlier store is still
    // opening, this waits for that to end before the new one starts.
    dropOpenedAhead();
    auto store = std::make_shared<LocalStore>(directory);
    // Its failure is reported by the `open()` that follows.
    store->m_executor.post([core = store->m_core] {
        // Caught here because nobody awaits this posted job, so an exception would have no task to
        // carry it.
        try {
            core->open();
        } catch (...) {
        }
    });
    openedAhead() = OpenedAhead{directory, std::move(store)};
}

// A match is moved out of the slot, so two calls for the same folder return two stores: the one
// opened ahead, then a fresh one that the caller has to open.
std::shared_ptr<LocalStore> LocalStore::forDirectory(const QString& directory)
{
    OpenedAhead& slot = openedAhead();
    // Compared as plain text: after `openAhead("/d/Kovra")`, asking for "/d/Kovra/" misses and
    // gets a new store, while the waiting one stays in the slot.
    if (slot.store && slot.directory == directory)
        return std::exchange(slot, OpenedAhead{}).store;
    return std::make_shared<LocalStore>(directory);
}

void LocalStore::dropOpenedAhead()
{
    // Outside the slot, so that the store's destructor (which waits for its open) finds the slot consistent.
    const OpenedAhead dropped = std::exchange(openedAhead(), OpenedAhead{});
}

bool LocalStore::hasOpenedAhead()
{
    return openedAhead().store != nullptr;
}

QCoro::Task<WorkspaceSnapshot> LocalStore::exportSnapshot(CancellationToken token)
{
    return perform([](LocalStoreCore& core) { return core.exportSnapshot(); }, std::move(token));
}

QCoro::Task<QByteArray> LocalStore::attachmentData(qint64 id, CancellationToken token)
{
    return perform([id](LocalStoreCore& core) { return core.attachmentData(id); }, std::move(token));
}

// TaskBackend

QCoro::Task<QList<Project>> LocalStore::listProjects(CancellationToken token)
{
    return perform([](LocalStoreCore& core) { return LocalStoreProjects::listProjects(core); }, std::move(token));
}

QCoro::Task<QList<VikunjaLabel>> LocalStore::listLabels(CancellationToken token)
{
    return perform([](LocalStoreCore& core) { return LocalStoreProjects::listLabels(core); }, std::move(token));
}

QCoro::Task<QList<VikunjaTask>> LocalStore::listTasks(std::optional<qint64> projectID, CancellationToken token)
{
    return perform([projectID](LocalStoreCore& core) { return LocalStoreReading::listTasks(core, projectID); },
                   std::move(token));
}

QCoro::Task<RankedTasks> LocalStore::listAllTasksRanked(CancellationToken token)
{
    // The locale is read on the calling thread when the callable is built, so a later change of
    // the default does not affect this listing. Reading and ordering share one job: no edit can
    // slip between them, and the sort does not hold up the caller.
    return perform(
        [locale = QLocale()](LocalStoreCore& core) {
            return RankedTasks::ordered(LocalStoreReading::listTasks(core, std::nullopt), locale);
        },
        std::move(token));
}

QCoro::Task<VikunjaTask> LocalStore::readTask(qint64 id, CancellationToken token)
{
    return perform([id](LocalStoreCore& core) { return LocalStoreReading::readTask(core, id); }, std::move(token));
}

QCoro::Task<Project> LocalStore::createProject(ProjectDraft draft, CancellationToken token)
{
    // The draft is copied into the callable because the job may run after this method has returned
    // and its parameters are gone; a capture by reference would be left dangling.
    return perform([draft](LocalStoreCore& core) { return LocalStoreProjects::createProject(core, draft); },
                   std::move(token));
}

QCoro::Task<Project> LocalStore::updateProject(qint64 id, ProjectDraft draft, CancellationToken token)
{
    return perform([id, draft](LocalStoreCore& core) { return LocalStoreProjects::updateProject(core, id, draft); },
                   std::move(token));
}

QCoro::Task<void> LocalStore::deleteProject(qint64 id, CancellationToken token)
{
    // Braces without `return` make the callable void, which is what gives `Task<void>`; a value
    // from the helper would be dropped.
    return perform([id](LocalStoreCore& core) { LocalStoreProjects::deleteProject(core, id); }, std::move(token));
}

QCoro::Task<VikunjaLabel> LocalStore::createLabel(LabelDraft draft, CancellationToken token)
{
    return perform([draft](LocalStoreCore& core) { return LocalStoreProjects::createLabel(core, draft); },
                   std::move(token));
}

QCoro::Task<VikunjaLabel> LocalStore::updateLabel(qint64 id, LabelDraft draft, CancellationToken token)
{
    return perform([id, draft](LocalStoreCore& core) { return LocalStoreProjects::updateLabel(core, id, draft); },
                   std::move(token));
}

QCoro::Task<void> LocalStore::deleteLabel(qint64 id, CancellationToken token)
{
    return perform([id](LocalStoreCore& core) { LocalStoreProjects::deleteLabel(core, id); }, std::move(token));
}

QCoro::Task<VikunjaTask> LocalStore::createTask(QString title, QString description, std::optional<Instant> dueDate,
                                                qint64 projectID, CancellationToken token)
{
    return perform(
        [title, description, dueDate, projectID](LocalStoreCore& core) {
            return LocalStoreTasks::createTask(core, title, description, dueDate, projectID);
        },
        std::move(token));
}

QCoro::Task<VikunjaTask> LocalStore::updateTask(VikunjaTask task, bool descriptionChanged, CancellationToken token)
{
    // Shares the path of the partial update, with the field set built by `TaskFieldSet::all` from
    // `descriptionChanged`. An empty task can be passed as the known one because `updateTaskFrom`
    // does not look at it.
    return updateTaskFrom(VikunjaTask(), std::move(task), TaskFieldSet::all(descriptionChanged), std::move(token));
}

// The caller's known version is left unnamed and unused: only the new task and the set of changed
// fields reach the store, so no comparison with the earlier state happens here.
QCoro::Task<VikunjaTask> LocalStore::updateTaskFrom(VikunjaTask, VikunjaTask task, TaskFieldSet changed,
                                                    CancellationToken token)
{
    return perform([task, changed](LocalStoreCore& core) { return LocalStoreTasks::updateTask(core, task, changed); },
                   std::move(token));
}

QCoro::Task<void> LocalStore::deleteTask(qint64 id, CancellationToken token)
{
    return perform([id](LocalStoreCore& core) { LocalStoreTasks::deleteTask(core, id); }, std::move(token));
}

QCoro::Task<VikunjaTask> LocalStore::duplicateTask(qint64 id, CancellationToken token)
{
    // Only the id is sent: the task is looked up on the store's thread, so the copy reflects edits
    // queued earlier.
    return perform([id](LocalStoreCore& core) { return LocalStoreTasks::duplicateTask(core, id); }, std::move(token));
}

QCoro::Task<QList<VikunjaLabel>> LocalStore::replaceTaskLabels(qint64 taskID, QList<VikunjaLabel> labels,
                                                               CancellationToken token)
{
    // Copying the list is cheap: QList shares its data under an atomic count, which also lets the
    // copy be used on the store's thread.
    return perform(
        [taskID, labels](LocalStoreCore& core) { return LocalStoreTasks::replaceTaskLabels(core, taskID, labels); },
        std::move(token));
}

QCoro::Task<void> LocalStore::addTaskLabel(qint64 taskID, qint64 labelID, CancellationToken token)
{
    return perform([taskID, labelID](LocalStoreCore& core) { LocalStoreTasks::addTaskLabel(core, taskID, labelID); },
                   std::move(token));
}

QCoro::Task<void> LocalStore::removeTaskLabel(qint64 taskID, qint64 labelID, CancellationToken token)
{
    return perform([taskID, labelID](LocalStoreCore& core) { LocalStoreTasks::removeTaskLabel(core, taskID, labelID); },
                   std::move(token));
}

QCoro::Task<QList<VikunjaUser>> LocalStore::replaceTaskAssignees(qint64, QList<VikunjaUser>, CancellationToken)
{
    // Answered by a coroutine of its own, without `perform`: the assignees are ignored, no job is
    // queued and the token is not consulted, so a cancelled token does not lead to an error here.
    co_return QList<VikunjaUser>{};
}

QCoro::Task<QList<VikunjaUser>> LocalStore::listAssignableUsers(qint64, QString, CancellationToken)
{
    co_return QList<VikunjaUser>{};
}

QCoro::Task<QList<TaskAttachment>> LocalStore::listTaskAttachments(qint64 taskID, CancellationToken token)
{
    return perform([taskID](LocalStoreCore& core) { return LocalStoreReading::listTaskAttachments(core, taskID); },
                   std::move(token));
}

QCoro::Task<TaskAttachmentUploadResult> LocalStore::uploadTaskAttachments(qint64 taskID, QList<TaskUploadFile> files,
                                                                          CancellationToken token)
{
    // The whole batch is one job, so later operations wait until all its files have been dealt
    // with.
    return perform(
        [taskID, files](LocalStoreCore& core) {
            return LocalStoreAttachments::uploadTaskAttachments(core, taskID, files);
        },
        std::move(token));
}

QCoro::Task<void> LocalStore::deleteTaskAttachment(qint64 taskID, qint64 attachmentID, CancellationToken token)
{
    return perform(
        [taskID, attachmentID](LocalStoreCore& core) {
            LocalStoreAttachments::deleteTaskAttachment(core, taskID, attachmentID);
        },
        std::move(token));
}

QCoro::Task<TaskRelation> LocalStore::addTaskRelation(qint64 taskID, qint64 otherTaskID, TaskRelationKind kind,
                                                      CancellationToken token)
{
    return perform(
        [taskID, otherTaskID, kind](LocalStoreCore& core) {
            return LocalStoreTasks::addTaskRelation(core, taskID, otherTaskID, kind);
        },
        std::move(token));
}

QCoro::Task<void> LocalStore::deleteTaskRelation(qint64 taskID, qint64 otherTaskID, TaskRelationKind kind,
                                                 CancellationToken token)
{
    return perform([taskID, otherTaskID, kind](
                       LocalStoreCore& core) { LocalStoreTasks::deleteTaskRelation(core, taskID, otherTaskID, kind); },
                   std::move(token));
}

QCoro::Task<QList<ProjectView>> LocalStore::listProjectViews(qint64, CancellationToken token)
{
    return perform(
        [](LocalStoreCore& core) {
            // The answer is constant, but the check keeps a closed store from looking like a
            // project without views.
            core.requireOpen();
            return QList<ProjectView>{};
        },
        std::move(token));
}

QCoro::Task<QList<Bucket>> LocalStore::listBuckets(qint64, qint64, CancellationToken token)
{
    return perform(
        [](LocalStoreCore& core) {
            core.requireOpen();
            return QList<Bucket>{};
        },
        std::move(token));
}

QCoro::Task<ConstellationSystemLoad> LocalStore::loadConstellationSystem(qint64 projectID, CancellationToken token)
{
    return perform(
        [projectID](LocalStoreCore& core) { return LocalStoreReading::loadConstellationSystem(core, projectID); },
        std::move(token));
}

QCoro::Task<TaskBucketMove> LocalStore::moveTaskToBucket(qint64, qint64, qint64, qint64, CancellationToken token)
{
    // The return type is written out because the body only throws: deduced, it would be void, and
    // `perform` would yield a `Task<void>` that does not fit this signature.
    return perform(
        [](LocalStoreCore& core) -> TaskBucketMove {
            // Comes first, so a closed store reports that it is closed, and an open one that it
            // has no buckets.
            core.requireOpen();
            throw LocalStoreError::bucketsUnavailable();
        },
        std::move(token));
}

QCoro::Task<std::optional<ConstellationSummary>> LocalStore::constellationSummary(qint64 projectID, QTimeZone timeZone,
                                                                                  CancellationToken token)
{
    return perform(
        [projectID, timeZone](LocalStoreCore& core) {
            return LocalStoreReading::constellationSummary(core, projectID, timeZone);
        },
        std::move(token));
}

// AttachmentDownloading

QCoro::Task<QByteArray> LocalStore::downloadTaskAttachment(qint64 taskID, qint64 attachmentID, CancellationToken token)
{
    // Differs from `attachmentData`, which asks the core by attachment id alone: here the helper
    // gets the task's id as well.
    return perform(
        [taskID, attachmentID](LocalStoreCore& core) {
            return LocalStoreAttachments::downloadTaskAttachment(core, taskID, attachmentID);
        },
        std::move(token));
}

// CommentingBackend

QCoro::Task<QList<TaskComment>> LocalStore::listComments(qint64 taskID, CancellationToken token)
{
    return perform([taskID](LocalStoreCore& core) { return LocalStoreComments::listComments(core, taskID); },
                   std::move(token));
}

QCoro::Task<TaskComment> LocalStore::createComment(qint64 taskID, QString comment, CancellationToken token)
{
    return perform(
        [taskID, comment](LocalStoreCore& core) { return LocalStoreComments::createComment(core, taskID, comment); },
        std::move(token));
}

QCoro::Task<TaskComment> LocalStore::updateComment(qint64 taskID, qint64 commentID, QString comment,
                                                   CancellationToken token)
{
    return perform(
        [taskID, commentID, comment](LocalStoreCore& core) {
            return LocalStoreComments::updateComment(core, taskID, commentID, comment);
        },
        std::move(token));
}

QCoro::Task<void> LocalStore::deleteComment(qint64 taskID, qint64 commentID, CancellationToken token)
{
    return perform(
        [taskID, commentID](LocalStoreCore& core) { LocalStoreComments::deleteComment(core, taskID, commentID); },
        std::move(token));
}

// CompletedTasksBackend

QCoro::Task<CompletedTaskPage> LocalStore::listCompletedTasks(std::optional<qint64> projectID, qint64 page,
                                                              qint64 perPage, CancellationToken token)
{
    // Each page is a job of its own. Other operations may run between two requests, so successive
    // pages can come from different states of the workspace.
    return perform(
        [projectID, page, perPage](LocalStoreCore& core) {
            return LocalStoreReading::listCompletedTasks(core, projectID, page, perPage);
        },
        std::move(token));
}
