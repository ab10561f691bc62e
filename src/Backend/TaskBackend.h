#pragma once

#include "Backend/BackendResults.h"
#include "Constellation/ConstellationSummary.h"
#include "Core/CancellationToken.h"
#include "Model/KanbanModels.h"
#include "Model/ServerModels.h"
#include "Model/TaskComment.h"
#include "Model/TaskDescription.h"
#include "Model/TaskRelation.h"
#include "Model/VikunjaModels.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <QCoro/QCoroTask>

#include <optional>

// Arguments

// The editable content of a project, as the editors hand it to a backend.
struct ProjectDraft
{
    QString title;
    QString description;
    QString identifier;
    QString hexColor;
    qint64 parentProjectID = 0;
    bool isArchived = false;
    bool isFavorite = false;

    // Title trimmed, identifier trimmed and upper-cased, colour reduced to its hex digits. Normalising twice
    // changes nothing, as the local store normalises what the session already did.
    ProjectDraft normalized() const;

    bool operator==(const ProjectDraft&) const = default;
};

struct LabelDraft
{
    QString title;
    QString hexColor;

    bool operator==(const LabelDraft&) const = default;
};

// Which kind of backend the session runs; stored as its wire text under "workspaceMode".
enum class WorkspaceMode { server, local };

namespace WorkspaceModeWire {
QString rawValue(WorkspaceMode mode);
// No value for any other text, such as a damaged setting.
std::optional<WorkspaceMode> fromRawValue(QStringView text);
} // namespace WorkspaceModeWire

inline size_t qHash(WorkspaceMode mode, size_t seed = 0)
{
    return qHash(WorkspaceModeWire::rawValue(mode), seed);
}

template <> struct JsonReader<WorkspaceMode>
{
    static WorkspaceMode read(const JsonValue& value);
};

// Interfaces

// The one data backend the session holds: the server client or the local workspace store. Both are shared
// objects used through a pointer. Every asynchronous operation takes its arguments by value (a coroutine may resume
// after the caller's arguments are gone) and a trailing token; a cancelled operation throws CancellationError.
//
// The companions below are found at run time with dynamic_cast from the TaskBackend pointer. AttachmentDownloading
// refines TaskBackend by deriving from it, so an implementer derives from AttachmentDownloading *instead of*
// TaskBackend (never from both: that would make two TaskBackend subobjects and an ambiguous conversion), plus
// CommentingBackend and CompletedTasksBackend, which stand alone:
//
//     class APIClient : public QObject, public AttachmentDownloading, public CommentingBackend,
//                       public CompletedTasksBackend
class TaskBackend
{
public:
    virtual ~TaskBackend() = default;

    // Absent when there is no server.
    virtual std::optional<APIVersion> apiVersion() const = 0;
    virtual TaskDescriptionFormat descriptionFormat() const = 0;

    virtual QCoro::Task<QList<Project>> listProjects(CancellationToken token = {}) = 0;
    virtual QCoro::Task<QList<VikunjaLabel>> listLabels(CancellationToken token = {}) = 0;
    // The open tasks of one project, or of all projects when `projectID` is absent.
    virtual QCoro::Task<QList<VikunjaTask>> listTasks(std::optional<qint64> projectID,
                                                      CancellationToken token = {}) = 0;
    virtual QCoro::Task<VikunjaTask> readTask(qint64 id, CancellationToken token = {}) = 0;

    virtual QCoro::Task<Project> createProject(ProjectDraft draft, CancellationToken token = {}) = 0;
    virtual QCoro::Task<Project> updateProject(qint64 id, ProjectDraft draft, CancellationToken token = {}) = 0;
    virtual QCoro::Task<void> deleteProject(qint64 id, CancellationToken token = {}) = 0;

    virtual QCoro::Task<VikunjaLabel> createLabel(LabelDraft draft, CancellationToken token = {}) = 0;
    virtual QCoro::Task<VikunjaLabel> updateLabel(qint64 id, LabelDraft draft, CancellationToken token = {}) = 0;
    virtual QCoro::Task<void> deleteLabel(qint64 id, CancellationToken token = {}) = 0;

    virtual QCoro::Task<VikunjaTask> createTask(QString title, QString description, std::optional<Instant> dueDate,
                                                qint64 projectID, CancellationToken token = {}) = 0;
    // Stores the task's editable fields; `descriptionChanged` tells whether the description was edited.
    virtual QCoro::Task<VikunjaTask> updateTask(VikunjaTask task, bool descriptionChanged,
                                                CancellationToken token = {}) = 0;
    // Stores only the `changed` fields of `task`, onto the task as the backend holds it: what was changed elsewhere
    // meanwhile stays. `known` is the task as the caller last knew it: a server decides from its stored task what a
    // change sets off (completing a task that repeats starts its next round), whatever the change itself sends.
    virtual QCoro::Task<VikunjaTask> updateTaskFrom(VikunjaTask known, VikunjaTask task, TaskFieldSet changed,
                                                    CancellationToken token = {}) = 0;
    virtual QCoro::Task<void> deleteTask(qint64 id, CancellationToken token = {}) = 0;
    virtual QCoro::Task<VikunjaTask> duplicateTask(qint64 id, CancellationToken token = {}) = 0;

    // Returns the labels as the backend holds them afterwards.
    virtual QCoro::Task<QList<VikunjaLabel>> replaceTaskLabels(qint64 taskID, QList<VikunjaLabel> labels,
                                                               CancellationToken token = {}) = 0;
    virtual QCoro::Task<void> addTaskLabel(qint64 taskID, qint64 labelID, CancellationToken token = {}) = 0;
    virtual QCoro::Task<void> removeTaskLabel(qint64 taskID, qint64 labelID, CancellationToken token = {}) = 0;
    // Returns the assignees as the backend holds them afterwards.
    virtual QCoro::Task<QList<VikunjaUser>> replaceTaskAssignees(qint64 taskID, QList<VikunjaUser> assignees,
                                                                 CancellationToken token = {}) = 0;
    virtual QCoro::Task<QList<VikunjaUser>> listAssignableUsers(qint64 projectID, QString query,
                                                                CancellationToken token = {}) = 0;

    virtual QCoro::Task<QList<TaskAttachment>> listTaskAttachments(qint64 taskID, CancellationToken token = {}) = 0;
    virtual QCoro::Task<TaskAttachmentUploadResult> uploadTaskAttachments(qint64 taskID, QList<TaskUploadFile> files,
                                                                          CancellationToken token = {}) = 0;
    virtual QCoro::Task<void> deleteTaskAttachment(qint64 taskID, qint64 attachmentID,
                                                   CancellationToken token = {}) = 0;

    virtual QCoro::Task<TaskRelation> addTaskRelation(qint64 taskID, qint64 otherTaskID, TaskRelationKind kind,
                                                      CancellationToken token = {}) = 0;
    virtual QCoro::Task<void> deleteTaskRelation(qint64 taskID, qint64 otherTaskID, TaskRelationKind kind,
                                                 CancellationToken token = {}) = 0;

    virtual QCoro::Task<QList<ProjectView>> listProjectViews(qint64 projectID, CancellationToken token = {}) = 0;
    virtual QCoro::Task<QList<Bucket>> listBuckets(qint64 projectID, qint64 viewID, CancellationToken token = {}) = 0;
    virtual QCoro::Task<ConstellationSystemLoad> loadConstellationSystem(qint64 projectID,
                                                                         CancellationToken token = {}) = 0;
    virtual QCoro::Task<TaskBucketMove> moveTaskToBucket(qint64 taskID, qint64 projectID, qint64 viewID,
                                                         qint64 bucketID, CancellationToken token = {}) = 0;
    // Absent when the backend has no figures to give.
    virtual QCoro::Task<std::optional<ConstellationSummary>> constellationSummary(qint64 projectID, QTimeZone timeZone,
                                                                                  CancellationToken token = {}) = 0;

    // The backend will not be used again. Never fails.
    virtual void invalidate() = 0;
};

class CommentingBackend
{
public:
    virtual ~CommentingBackend() = default;

    virtual QCoro::Task<QList<TaskComment>> listComments(qint64 taskID, CancellationToken token = {}) = 0;
    virtual QCoro::Task<TaskComment> createComment(qint64 taskID, QString comment, CancellationToken token = {}) = 0;
    virtual QCoro::Task<TaskComment> updateComment(qint64 taskID, qint64 commentID, QString comment,
                                                   CancellationToken token = {}) = 0;
    virtual QCoro::Task<void> deleteComment(qint64 taskID, qint64 commentID, CancellationToken token = {}) = 0;
};

class CompletedTasksBackend
{
public:
    virtual ~CompletedTasksBackend() = default;

    // One page of done tasks, latest completion first; all projects when `projectID` is absent.
    virtual QCoro::Task<CompletedTaskPage> listCompletedTasks(std::optional<qint64> projectID, qint64 page,
                                                              qint64 perPage, CancellationToken token = {}) = 0;
};

// A TaskBackend that can also fetch the bytes of an attachment.
class AttachmentDownloading : public TaskBackend
{
public:
    virtual QCoro::Task<QByteArray> downloadTaskAttachment(qint64 taskID, qint64 attachmentID,
                                                           CancellationToken token = {}) = 0;
};
