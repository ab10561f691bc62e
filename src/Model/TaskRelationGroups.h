#pragma once

#include "Model/TaskRelation.h"
#include "Model/VikunjaModels.h"

#include <QList>
#include <QLocale>
#include <QString>

// One kind of relation of a task with its related tasks, never empty, in title order.
struct TaskRelationGroup
{
    TaskRelationKind kind = TaskRelationKind::related;
    QList<VikunjaTask> tasks;
};

// How the detail pane lists a task's related tasks: by kind in a fixed order, each kind under its own heading.
namespace TaskRelationGroups {

// Subtasks, parent, related, blocked by, blocks, precedes, follows, duplicate of, duplicates, copied from, to.
QList<TaskRelationKind> displayOrder();
// The group's heading ("Subtasks", "Parent", "Blocks", ...), not the kind's general name.
QString heading(TaskRelationKind kind);
// The groups with at least one task, in display order; each group's tasks sorted by title with a stable sort
// (equal titles keep the server's order). Keys that name no kind are left out.
QList<TaskRelationGroup> grouped(const VikunjaTask& task, const QLocale& locale = QLocale());

} // namespace TaskRelationGroups
