#pragma once

#include "Model/TaskRelation.h"
#include "Model/VikunjaModels.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The attachment waiting for the editor's delete confirmation.
struct PendingAttachmentDeletion
{
    qint64 id = 0;
    QString name;
    bool operator==(const PendingAttachmentDeletion&) const = default;
};

// One relation of the edited task: how the other task relates to it, and that task.
struct RelatedTaskItem
{
    TaskRelationKind kind = TaskRelationKind::related;
    VikunjaTask task;

    // The kind's wire value, ":" and the other task's id ("blocking:42").
    QString id() const;
};

// What the file picker hands over: the picked paths, or the reason it failed.
struct AttachmentPick
{
    QStringList paths;
    std::optional<QString> error;
};

// The editor's derived lists, as plain functions of the session's data.
namespace TaskEditorValues {

// The task's relations flattened, sorted by the kind's display name and then by title; unknown kinds are skipped.
QList<RelatedTaskItem> relatedTasks(const VikunjaTask& task);
// Every kind but the two that only the server sets.
QList<TaskRelationKind> selectableRelationKinds();
// "Choose Task", the chosen candidate's title, or "#" and the id.
QString selectedTaskLabel(std::optional<qint64> otherTaskID, const QList<VikunjaTask>& candidates);

// The catalogue and then the task's own labels, first of each id kept, sorted by title.
QList<VikunjaLabel> availableLabels(const QList<VikunjaLabel>& catalog, const QList<VikunjaLabel>& taskLabels);
// The loaded users (when they belong to `projectID`) and then the chosen ones that are remembered, first of each id
// kept, sorted by display name.
QList<VikunjaUser> availableAssignees(const QList<VikunjaUser>& loaded, std::optional<qint64> loadedProjectID,
                                      qint64 projectID, const QSet<qint64>& chosenIDs,
                                      const QHash<qint64, VikunjaUser>& known);
QString displayName(const VikunjaUser& user);

inline constexpr qsizetype candidateLimit = 20;

} // namespace TaskEditorValues
