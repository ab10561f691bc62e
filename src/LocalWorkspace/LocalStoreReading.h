#pragma once

#include "Backend/BackendResults.h"
#include "Constellation/ConstellationSummary.h"
#include "Core/SharedRecord.h"
#include "LocalWorkspace/LocalStoreCore.h"
#include "LocalWorkspace/WorkspaceSnapshot.h"
#include "Model/VikunjaModels.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

// The reading operations of the local workspace, and the materialisation that makes a stored task look exactly like
// one a server sends: identifier, labels, attachments and related tasks are rebuilt from the rest of the workspace
// at every read. Nothing here changes the workspace or writes a file; every operation throws `notOpen` on a closed
// store.
namespace LocalStoreReading {

using LabelTable = QHash<qint64, SharedRecord<VikunjaLabel>>;

// Lookup tables over one snapshot, built per operation and never kept. Where a hand-edited file repeats an id, the
// first record in stored order is the one found; the groups keep stored order.
struct MaterializeIndex
{
    QHash<qint64, SharedRecord<Project>> projectsByID;
    LabelTable labelsByID;
    QHash<qint64, QList<TaskAttachment>> attachmentsByTaskID;
    // Keyed by the side the relation is seen from (`taskID`).
    QHash<qint64, QList<StoredRelation>> relationsByTaskID;
    // Only the tasks a relation points at, the first record of an id: pointers into the snapshot the index was made
    // from, good while that snapshot is read.
    QHash<qint64, const StoredTask*> tasksByID;
    // Each set of label ids as materialised (its labels in title order), kept so that the tasks of one listing that
    // carry the same labels share one list, held once.
    mutable QHash<SmallIDList, SharedList<VikunjaLabel>> labelLists;
    // The same for the labels of related tasks, which keep the order of the ids.
    mutable QHash<SmallIDList, SharedList<VikunjaLabel>> idOrderLabelLists;
};

MaterializeIndex makeMaterializeIndex(const WorkspaceSnapshot& snapshot);
LabelTable makeLabelTable(const WorkspaceSnapshot& snapshot);

// "HOME-12" for a project with the identifier HOME, "#12" for one without.
Utf8Text identifier(const Project& project, qint64 index);

// The labels of the ids, in the order of the ids; ids without a label are skipped, repeated ids repeat.
QList<VikunjaLabel> resolveLabels(const SmallIDList& labelIDs, const LabelTable& labels);

// The task as a server would send it: identifier from its project (kept as stored when the project is missing),
// labels sorted by title in the one localised order (equal titles keep the order of the ids), its attachments, and
// its related tasks grouped by relation kind. A related task is the other task as stored, with its labels resolved
// in id order; relations to a missing task are left out.
VikunjaTask materialize(const StoredTask& stored, const MaterializeIndex& index);

// The open tasks of the project, or of every project, in creation order; tasks of archived projects are left out.
QList<VikunjaTask> listTasks(LocalStoreCore& core, std::optional<qint64> projectID);

// Any task, done or of an archived project; `taskNotFound` when there is none.
VikunjaTask readTask(LocalStoreCore& core, qint64 id);

// One page (from 1) of the done tasks of the project, or of every project, latest completion first; tasks of
// archived projects are left out. Out-of-range paging gives an empty page.
CompletedTaskPage listCompletedTasks(LocalStoreCore& core, std::optional<qint64> projectID, qint64 page,
                                     qint64 perPage);

// The attachment records of the task in stored order; an id that names no task has none.
QList<TaskAttachment> listTaskAttachments(LocalStoreCore& core, qint64 taskID);

// Every task of the project, open and done, in ascending id order and within the star system's budget. A local
// workspace has no kanban boards, so no task has a bucket membership.
ConstellationSystemLoad loadConstellationSystem(LocalStoreCore& core, qint64 projectID);

// The figures of every task of the project at the store's current time; present for any project id.
std::optional<ConstellationSummary> constellationSummary(LocalStoreCore& core, qint64 projectID, QTimeZone timeZone);

} // namespace LocalStoreReading
