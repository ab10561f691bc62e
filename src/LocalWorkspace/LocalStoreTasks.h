#pragma once

#include "Core/JSONCoding.h"
#include "LocalWorkspace/LocalStoreCore.h"
#include "LocalWorkspace/WorkspaceSnapshot.h"
#include "Model/TaskRelation.h"
#include "Model/VikunjaModels.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The task operations of the local workspace: tasks, their labels and their relations. Each throws `notOpen` on a
// closed store, then checks its input in a fixed order and throws the first LocalStoreError that applies before
// anything changes; a failed write leaves the workspace as it was (counters and task numbers included) and throws
// the file error. Task numbers are per project and never handed out twice, also after deletions and restarts.
namespace LocalStoreTasks {

// A new open task at the end of the project's tasks. `projectNotFound`, `archivedProject`, `emptyTitle` (the title
// is stored trimmed, the description as given).
VikunjaTask createTask(LocalStoreCore& core, QString title, QString description, std::optional<Instant> dueDate,
                       qint64 projectID);

// Stores the `changed` fields of the task onto the stored one and returns it as a read gives it. Labels, assignees,
// attachments, related tasks, creator, creation time, number and done time of the incoming task are not taken: the done
// time follows the done flag, and a task moved to another project gets that project's next number. A repeating task
// marked done is stored open on its next dates (`TaskRepeat::settlingDone`, in the store's calendar). `taskNotFound`,
// `projectNotFound`, `archivedProject` (for the project it is in or is moved to), `emptyTitle`.
VikunjaTask updateTask(LocalStoreCore& core, VikunjaTask task, TaskFieldSet changed);

// Removes the task with its relations (both directions), attachments and comments; the attachment files go only
// once the workspace without them is written. `taskNotFound`.
void deleteTask(LocalStoreCore& core, qint64 id);

// A copy of the task at the end of its project, with the next number and the same labels; attachments, comments,
// relations, assignees, cover, bucket and done time are not copied. `taskNotFound`, `projectNotFound`.
VikunjaTask duplicateTask(LocalStoreCore& core, qint64 id);

// The task's labels become the given ones that exist, in the given order; returns them in that order.
// `taskNotFound`.
QList<VikunjaLabel> replaceTaskLabels(LocalStoreCore& core, qint64 taskID, QList<VikunjaLabel> labels);
// Appends the label unless the task has it; a label that does not exist is ignored without writing.
// `taskNotFound`.
void addTaskLabel(LocalStoreCore& core, qint64 taskID, qint64 labelID);
// Removes every occurrence of the label from the task. `taskNotFound`.
void removeTaskLabel(LocalStoreCore& core, qint64 taskID, qint64 labelID);

// Stores the relation and its inverse, each unless already stored, and returns the relation as made now.
// `selfRelation`, `taskNotFound`.
TaskRelation addTaskRelation(LocalStoreCore& core, qint64 taskID, qint64 otherTaskID, TaskRelationKind kind);
// Removes the relation and its inverse. `relationNotFound` when the relation itself (not only its inverse) is not
// stored; the tasks are not looked up.
void deleteTaskRelation(LocalStoreCore& core, qint64 taskID, qint64 otherTaskID, TaskRelationKind kind);

// Takes the tasks with everything that hangs on them out of the snapshot: the tasks, every relation on either side,
// their attachment records and their comments. Returns the ids of the removed attachments whose files may go, in
// stored order: an id that a remaining record still names keeps its file. The caller discards the files after a
// successful write. No checks; labels and task numbers are not touched.
QList<qint64> removeTasks(WorkspaceSnapshot& snapshot, const QSet<qint64>& taskIDs);

} // namespace LocalStoreTasks
