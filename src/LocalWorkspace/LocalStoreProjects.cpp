/*
 * Lists, creates, changes and deletes projects and labels. Lists are copied out of the snapshot
 * inside a read callback, and changes run as a callback on a working snapshot, where a thrown
 * `LocalStoreError` gives up the whole change. Deleting a project also hands the ids of removed
 * attachments out of the callback, because their files may go only after the change has succeeded.
 */
#include "LocalWorkspace/LocalStoreProjects.h"

#include "LocalWorkspace/LocalStoreTasks.h"
#include "Model/Color.h"

#include <QSet>

namespace {

// Copies the records out of their shared handles, so the caller gets plain values in stored order.
template <class T> QList<T> records(const QList<SharedRecord<T>>& shared)
{
    QList<T> list;
    list.reserve(shared.size());
    for (const auto& record : shared)
        list.append(*record);
    return list;
}

// The label as it is stored: title trimmed, colour reduced to its hex digits.
VikunjaLabel labelFrom(qint64 id, const LabelDraft& draft)
{
    VikunjaLabel label;
    label.id = id;
    label.title = draft.title.trimmed();
    label.hexColor = VikunjaHex::normalized(draft.hexColor);
    // Tested after trimming, so a title of blanks alone is refused as well.
    if (label.title.isEmpty())
        throw LocalStoreError::emptyTitle();
    return label;
}

// The project and every project below it, by repeated passes in stored order until one adds nothing.
QSet<qint64> subtreeOf(const WorkspaceSnapshot& snapshot, qint64 projectID)
{
    QSet<qint64> doomed{projectID};
    bool grew = true;
    while (grew) {
        grew = false;
        for (const auto& project : snapshot.projects) {
            // Children may be stored before their parents, hence the passes. With 3 (parent 2)
            // stored before 2 (parent 1) and a start at 1, the first pass adds 2, the second adds
            // 3 and the third adds nothing. As an id is added only once, a parent cycle in the
            // data can't keep the loop running.
            if (!doomed.contains(project->id) && doomed.contains(project->parentProjectID)) {
                doomed.insert(project->id);
                grew = true;
            }
        }
    }
    return doomed;
}

} // namespace

namespace LocalStoreProjects {

QList<Project> listProjects(LocalStoreCore& core)
{
    return core.readingSnapshot([](const WorkspaceSnapshot& snapshot) { return records(snapshot.projects); });
}

QList<VikunjaLabel> listLabels(LocalStoreCore& core)
{
    return core.readingSnapshot([](const WorkspaceSnapshot& snapshot) { return records(snapshot.labels); });
}

Project createProject(LocalStoreCore& core, ProjectDraft draft)
{
    return core.mutatingSnapshot(
        [&](WorkspaceSnapshot& working) { return LocalStoreCore::insertProject(working, draft); });
}

Project updateProject(LocalStoreCore& core, qint64 id, ProjectDraft draft)
{
    return core.mutatingSnapshot([&](WorkspaceSnapshot& working) {
        const qsizetype index = LocalStoreCore::requireProject(working, id);
        // The checks and the write both use the normalised draft, so what was checked is what gets
        // stored.
        const ProjectDraft normalized = draft.normalized();
        LocalStoreCore::validate(working, normalized, id);
        LocalStoreCore::validateParent(working, id, normalized.parentProjectID);

        Project& project = working.projects[index].edit();
        LocalStoreCore::assignDraft(project, normalized);
        return project;
    });
}

void deleteProject(LocalStoreCore& core, qint64 id)
{
    const QList<qint64> discarded = core.mutatingSnapshot([&](WorkspaceSnapshot& working) {
        LocalStoreCore::requireProject(working, id);
        const QSet<qint64> doomed = subtreeOf(working, id);

        QSet<qint64> taskIDs;
        for (const auto& stored : std::as_const(working.tasks)) {
            if (doomed.contains(stored->task.projectID))
                taskIDs.insert(stored->task.id);
        }
        // Relations from tasks of surviving projects to a removed task go here too.
        const QList<qint64> attachmentIDs = LocalStoreTasks::removeTasks(working, taskIDs);

        working.projects.removeIf([&](const SharedRecord<Project>& project) { return doomed.contains(project->id); });
        for (const qint64 projectID : doomed)
            working.taskIndexHighWater.remove(WorkspaceSnapshot::highWaterKey(projectID));
        return attachmentIDs;
    });
    // Not reached when the change throws, so the files stay as long as the workspace still refers
    // to them.
    core.discardAttachmentFiles(discarded);
}

VikunjaLabel createLabel(LocalStoreCore& core, LabelDraft draft)
{
    return core.mutatingSnapshot([&](WorkspaceSnapshot& working) {
        // Checked before an id is taken, so that a refused draft uses none.
        VikunjaLabel label = labelFrom(0, draft);
        label.id = working.takeLabelID();
        working.labels.append(label);
        return label;
    });
}

VikunjaLabel updateLabel(LocalStoreCore& core, qint64 id, LabelDraft draft)
{
    return core.mutatingSnapshot([&](WorkspaceSnapshot& working) {
        const qsizetype index = LocalStoreCore::requireLabel(working, id);
        // Built completely before the assignment: an empty title throws while the stored label is
        // still untouched.
        const VikunjaLabel label = labelFrom(id, draft);
        working.labels[index] = label;
        return label;
    });
}

void deleteLabel(LocalStoreCore& core, qint64 id)
{
    core.mutatingSnapshot([&](WorkspaceSnapshot& working) {
        LocalStoreCore::requireLabel(working, id);
        // Removes each record with this id, also where the id is repeated.
        working.labels.removeIf([&](const SharedRecord<VikunjaLabel>& label) { return label->id == id; });
        // Only tasks that carry the label are opened for editing, and `removeAll` also clears an
        // id listed twice.
        for (auto& stored : working.tasks) {
            if (stored->labelIDs.contains(id))
                stored.edit().labelIDs.removeAll(id);
        }
    });
}

} // namespace LocalStoreProjects
