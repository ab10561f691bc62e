#pragma once

#include "LocalWorkspace/LocalStoreCore.h"

#include <QList>

// The project and label operations of the local workspace. Each refuses a closed store first, then checks its
// input before anything changes, and writes the workspace before it returns; a failed write leaves memory and
// files as they were.
namespace LocalStoreProjects {

// Every project as stored, archived ones included.
QList<Project> listProjects(LocalStoreCore& core);
// Every label as stored.
QList<VikunjaLabel> listLabels(LocalStoreCore& core);

// A refused draft uses up no id.
Project createProject(LocalStoreCore& core, ProjectDraft draft);
// Writes the normalised draft over the project; its id, position and permission stay. Tasks are untouched: their
// identifiers follow the project at every read.
Project updateProject(LocalStoreCore& core, qint64 id, ProjectDraft draft);
// Removes the project with all its descendants, their tasks with everything attached to them (relations on both
// sides, attachments, comments) and their task numbering; attachment files go only once that is written.
void deleteProject(LocalStoreCore& core, qint64 id);

VikunjaLabel createLabel(LocalStoreCore& core, LabelDraft draft);
VikunjaLabel updateLabel(LocalStoreCore& core, qint64 id, LabelDraft draft);
// Also takes the label off every task that carries it.
void deleteLabel(LocalStoreCore& core, qint64 id);

} // namespace LocalStoreProjects
