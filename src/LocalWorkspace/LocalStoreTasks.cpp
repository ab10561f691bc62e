/*
 * Creates, changes, copies and deletes tasks, and maintains their labels and relations. Each
 * change runs as a callback on a working snapshot: it looks up the records, checks the input and
 * only then edits, so a refusal throws before anything is stored. Operations that return a task
 * take the stored record out of the callback and materialise it afterwards against the store's
 * current snapshot. A relation is held as two records, one for each side, which are added and
 * removed together.
 */
#include "LocalWorkspace/LocalStoreTasks.h"

#include "LocalWorkspace/LocalStoreError.h"
#include "LocalWorkspace/LocalStoreReading.h"
#include "Model/TaskRepeat.h"

#include <QSet>

#include <algorithm>

namespace {

// Returns the title in the form to be stored; one of blanks alone is refused.
QString requireTitle(const QString& title)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        throw LocalStoreError::emptyTitle();
    return trimmed;
}

// Reads the store's own snapshot and not the working one, so it must be called after
// `mutatingSnapshot` has returned. Only then do the lookup tables include the change.
VikunjaTask materialized(const LocalStoreCore& core, const SharedRecord<StoredTask>& stored)
{
    return LocalStoreReading::materialize(*stored, LocalStoreReading::makeMaterializeIndex(core.snapshot()));
}

// Looks at one direction only; the mirrored record has to be asked for with swapped ids and the
// inverse kind.
bool isStored(const WorkspaceSnapshot& snapshot, qint64 taskID, qint64 otherTaskID, TaskRelationKind kind)
{
    return std::any_of(snapshot.relations.cbegin(), snapshot.relations.cend(), [&](const StoredRelation& relation) {
        return relation.taskID == taskID && relation.otherTaskID == otherTaskID && relation.kind == kind;
    });
}

} // namespace

// Tasks

VikunjaTask LocalStoreTasks::createTask(LocalStoreCore& core, QString title, QString description,
                                        std::optional<Instant> dueDate, qint64 projectID)
{
    const SharedRecord<StoredTask> created = core.mutatingSnapshot([&](WorkspaceSnapshot& snapshot) {
        // Comes before the title check, so an archived project is reported even when the title is
        // empty too.
        const qsizetype project = LocalStoreCore::requireWritableProject(snapshot, projectID);
        // Refused before a number or id is taken. Only the title is trimmed; the description is
        // stored as given.
        const QString trimmedTitle = requireTitle(title);

        const Instant now = core.now();
        StoredTask stored;
        VikunjaTask& task = stored.task;
        task.index = snapshot.nextTaskIndex(projectID);
        task.id = snapshot.takeTaskID();
        task.title = trimmedTitle;
        task.description = description;
        task.dueDate = dueDate;
        task.projectID = projectID;
        // `project` is a position in the list, good here because nothing in this callback adds or
        // removes projects.
        task.identifier = LocalStoreReading::identifier(*snapshot.projects.at(project), task.index);
        task.created = now;
        task.updated = now;
        snapshot.tasks.append(std::move(stored));
        return snapshot.tasks.last();
    });
    return materialized(core, created);
}

VikunjaTask LocalStoreTasks::updateTask(LocalStoreCore& core, VikunjaTask task, TaskFieldSet changed)
{
    const SharedRecord<StoredTask> changedTask = core.mutatingSnapshot([&](WorkspaceSnapshot& snapshot) {
        const qsizetype position = LocalStoreCore::requireTask(snapshot, task.id);
        const VikunjaTask& stored = snapshot.tasks.at(position)->task;
        // A working copy: the checks below can throw without having touched the record, and
        // `stored` keeps the old state for comparison. `stored` refers into the snapshot and is
        // not used after the edit at the end.
        VikunjaTask updated = stored;
        changed.apply(task, updated);
        // Checks the project the task will be in after the change. The old project needs a check
        // of its own only when the two differ.
        const qsizetype project = LocalStoreCore::requireWritableProject(snapshot, updated.projectID);
        // A task of an archived project stays as it is, also when the change would move it out.
        if (stored.projectID != updated.projectID) {
            // A task whose old project is missing can still be moved out, as there is nothing
            // archived to protect.
            const Project* source = snapshot.findProject(stored.projectID);
            if (source && source->isArchived)
                throw LocalStoreError::archivedProject();
        }
        // Applies to each update, also one that leaves the title alone.
        updated.title = requireTitle(updated.title);

        const Instant now = core.now();
        updated.updated = now;
        // A moved task takes a new number there; its old one is not handed out again in the old project.
        if (stored.projectID != updated.projectID)
            updated.index = snapshot.nextTaskIndex(updated.projectID);
        // Made anew at each update and not only on a move, so it also picks up a changed project
        // identifier: number 12 stored as "HOME-12" becomes "HOUSE-12" once the project's
        // identifier is HOUSE.
        updated.identifier = LocalStoreReading::identifier(*snapshot.projects.at(project), updated.index);
        // The done time follows the flag (the incoming one is never taken); a repeating task comes back open on its
        // next dates, as on a server.
        updated = TaskRepeat::settlingDone(stored, std::move(updated), now, core.calendar());

        // Replaces only the task part of the record. The label ids beside it stay, as they are
        // changed through the label operations.
        snapshot.tasks[position].edit().task = std::move(updated);
        return snapshot.tasks[position];
    });
    return materialized(core, changedTask);
}

void LocalStoreTasks::deleteTask(LocalStoreCore& core, qint64 id)
{
    const QList<qint64> attachmentIDs = core.mutatingSnapshot([&](WorkspaceSnapshot& snapshot) {
        LocalStoreCore::requireTask(snapshot, id);
        return removeTasks(snapshot, QSet<qint64>{id});
    });
    // Runs only once the change has gone through; a throw above leaves the files in place.
    core.discardAttachmentFiles(attachmentIDs);
}

VikunjaTask LocalStoreTasks::duplicateTask(LocalStoreCore& core, qint64 id)
{
    const SharedRecord<StoredTask> copy = core.mutatingSnapshot([&](WorkspaceSnapshot& snapshot) {
        // Copied by value, so that the source doesn't depend on the list that is appended to
        // below.
        const StoredTask source = *snapshot.tasks.at(LocalStoreCore::requireTask(snapshot, id));
        const qsizetype project = LocalStoreCore::requireProject(snapshot, source.task.projectID);

        const Instant now = core.now();
        StoredTask stored;
        stored.labelIDs = source.labelIDs;
        // The copy is filled field by field, and what is not listed keeps its default.
        // Attachments, comments and relations live in lists of their own and are not copied; the
        // label ids are.
        VikunjaTask& task = stored.task;
        // The copy gets its own number and id, and so an identifier different from that of the
        // source.
        task.index = snapshot.nextTaskIndex(source.task.projectID);
        task.id = snapshot.takeTaskID();
        task.title = source.task.title;
        task.description = source.task.description;
        task.done = source.task.done;
        task.dueDate = source.task.dueDate;
        task.reminders = source.task.reminders;
        task.projectID = source.task.projectID;
        task.repeatAfter = source.task.repeatAfter;
        task.repeatMode = source.task.repeatMode;
        task.priority = source.task.priority;
        task.startDate = source.task.startDate;
        task.endDate = source.task.endDate;
        task.hexColor = source.task.hexColor;
        task.percentDone = source.task.percentDone;
        task.identifier = LocalStoreReading::identifier(*snapshot.projects.at(project), task.index);
        task.isFavorite = source.task.isFavorite;
        task.created = now;
        task.updated = now;
        snapshot.tasks.append(std::move(stored));
        return snapshot.tasks.last();
    });
    return materialized(core, copy);
}

// Works on a snapshot that the caller is already changing, for a single task or for all tasks of a
// deleted project. Ids that name no task are simply not matched. It deletes no files: the returned
// attachment ids are for the caller to discard after the change has succeeded.
QList<qint64> LocalStoreTasks::removeTasks(WorkspaceSnapshot& snapshot, const QSet<qint64>& taskIDs)
{
    snapshot.tasks.removeIf([&](const SharedRecord<StoredTask>& stored) { return taskIDs.contains(stored->task.id); });
    // Either side is enough, so no remaining task keeps a relation to a removed one.
    snapshot.relations.removeIf([&](const StoredRelation& relation) {
        return taskIDs.contains(relation.taskID) || taskIDs.contains(relation.otherTaskID);
    });
    snapshot.comments.removeIf(
        [&](const SharedRecord<TaskComment>& comment) { return taskIDs.contains(comment->taskID); });

    // One pass splits the attachments into kept and removed records, and the kept ones stay in
    // stored order.
    QList<SharedRecord<TaskAttachment>> keptAttachments;
    keptAttachments.reserve(snapshot.attachments.size());
    QSet<qint64> keptIDs;
    QList<qint64> removedIDs;
    for (const auto& attachment : std::as_const(snapshot.attachments)) {
        if (taskIDs.contains(attachment->taskID)) {
            removedIDs.append(attachment->id);
        } else {
            keptIDs.insert(attachment->id);
            keptAttachments.append(attachment);
        }
    }
    snapshot.attachments = std::move(keptAttachments);
    // A hand-edited file may give another record the same attachment id: that file is still in use.
    removedIDs.removeIf([&](qint64 attachmentID) { return keptIDs.contains(attachmentID); });
    // With attachment 7 on a removed task and another record 7 on a remaining one, both records
    // are handled, but 7 is not returned and its file stays.
    return removedIDs;
}

// Labels

QList<VikunjaLabel> LocalStoreTasks::replaceTaskLabels(LocalStoreCore& core, qint64 taskID, QList<VikunjaLabel> labels)
{
    const QList<qint64> labelIDs = core.mutatingSnapshot([&](WorkspaceSnapshot& snapshot) {
        const qsizetype position = LocalStoreCore::requireTask(snapshot, taskID);
        // Collected once, so that each requested label is a set lookup and not a search through
        // the list.
        QSet<qint64> existing;
        existing.reserve(snapshot.labels.size());
        for (const auto& label : snapshot.labels)
            existing.insert(label->id);
        // Only the ids of the incoming labels are used. Unknown ones are dropped without an error,
        // and the given order is kept: with labels 1 and 2 stored, a request for 2, 9, 1 stores 2,
        // 1. An empty list clears the labels.
        QList<qint64> kept;
        for (const VikunjaLabel& label : labels) {
            if (existing.contains(label.id))
                kept.append(label.id);
        }
        snapshot.tasks[position].edit().labelIDs = kept;
        return kept;
    });
    // Resolved from the stored labels in the order of the ids, unlike a materialised task, whose
    // labels are sorted by title.
    return LocalStoreReading::resolveLabels(labelIDs, LocalStoreReading::makeLabelTable(core.snapshot()));
}

void LocalStoreTasks::addTaskLabel(LocalStoreCore& core, qint64 taskID, qint64 labelID)
{
    // The read settles whether there is anything to write. A missing task throws, while a missing
    // label ends the call quietly with no change.
    const bool labelExists = core.readingSnapshot([&](const WorkspaceSnapshot& snapshot) {
        LocalStoreCore::requireTask(snapshot, taskID);
        return snapshot.indexOfLabel(labelID) >= 0;
    });
    if (!labelExists)
        return;
    // Written even when the task had the label already.
    core.mutatingSnapshot([&](WorkspaceSnapshot& snapshot) {
        // Looked up again, because the position must belong to the snapshot being changed.
        const qsizetype position = LocalStoreCore::requireTask(snapshot, taskID);
        if (!snapshot.tasks.at(position)->labelIDs.contains(labelID))
            snapshot.tasks[position].edit().labelIDs.append(labelID);
    });
}

void LocalStoreTasks::removeTaskLabel(LocalStoreCore& core, qint64 taskID, qint64 labelID)
{
    core.mutatingSnapshot([&](WorkspaceSnapshot& snapshot) {
        const qsizetype position = LocalStoreCore::requireTask(snapshot, taskID);
        // A label the task doesn't carry is no error; the test only avoids opening the record for
        // an edit that would change nothing.
        if (snapshot.tasks.at(position)->labelIDs.contains(labelID))
            snapshot.tasks[position].edit().labelIDs.removeAll(labelID);
    });
}

// Relations

TaskRelation LocalStoreTasks::addTaskRelation(LocalStoreCore& core, qint64 taskID, qint64 otherTaskID,
                                              TaskRelationKind kind)
{
    return core.mutatingSnapshot([&](WorkspaceSnapshot& snapshot) {
        // Checked before the lookups, so an unknown id related to itself is reported as a self
        // relation.
        if (taskID == otherTaskID)
            throw LocalStoreError::selfRelation();
        LocalStoreCore::requireTask(snapshot, taskID);
        LocalStoreCore::requireTask(snapshot, otherTaskID);

        const Instant now = core.now();
        // Each direction on its own, so that a file holding only one of them gets the other.
        if (!isStored(snapshot, taskID, otherTaskID, kind))
            snapshot.relations.append(StoredRelation{taskID, otherTaskID, kind, now});
        // The mirror swaps the ids and inverts the kind, so the relation can be found from the
        // other task as well.
        if (!isStored(snapshot, otherTaskID, taskID, inverse(kind)))
            snapshot.relations.append(StoredRelation{otherTaskID, taskID, inverse(kind), now});

        TaskRelation relation;
        relation.taskID = taskID;
        relation.otherTaskID = otherTaskID;
        relation.relationKind = kind;
        // The time of this call, also when both records existed already; those keep the time they
        // were stored with.
        relation.created = now;
        return relation;
    });
}

void LocalStoreTasks::deleteTaskRelation(LocalStoreCore& core, qint64 taskID, qint64 otherTaskID, TaskRelationKind kind)
{
    core.mutatingSnapshot([&](WorkspaceSnapshot& snapshot) {
        // Only the direction asked for counts. The tasks themselves are not looked up, so an
        // unknown task id ends here too.
        if (!isStored(snapshot, taskID, otherTaskID, kind))
            throw LocalStoreError::relationNotFound();
        const TaskRelationKind inverseKind = inverse(kind);
        // Takes out both directions, including repeated records; a missing mirror is no obstacle.
        snapshot.relations.removeIf([&](const StoredRelation& relation) {
            return (relation.taskID == taskID && relation.otherTaskID == otherTaskID && relation.kind == kind) ||
                   (relation.taskID == otherTaskID && relation.otherTaskID == taskID && relation.kind == inverseKind);
        });
    });
}
