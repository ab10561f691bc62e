/*
 * Sorts a task's related tasks into headed groups for display. `grouped` walks the kinds in
 * `displayOrder`, looks each one up in the task's map by its wire string and sorts a copy of the
 * tasks found. The heading isn't stored in the group; it comes from `heading` by the group's kind.
 */
#include "Model/TaskRelationGroups.h"

#include "Core/LocalizedCompare.h"

#include <QCoreApplication>

#include <algorithm>

// Differs from the enum's declared order, for example with `blocked` before `blocking`. `grouped`
// visits only the kinds listed here, so a new kind that is missing from this list would never
// appear.
QList<TaskRelationKind> TaskRelationGroups::displayOrder()
{
    using K = TaskRelationKind;
    return {K::subtask, K::parentTask,  K::related,    K::blocked,    K::blocking, K::precedes,
            K::follows, K::duplicateOf, K::duplicates, K::copiedFrom, K::copiedTo};
}

QString TaskRelationGroups::heading(TaskRelationKind kind)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("TaskRelationGroups", text); };
    switch (kind) {
    case TaskRelationKind::subtask:
        return tr("Subtasks");
    case TaskRelationKind::parentTask:
        return tr("Parent");
    case TaskRelationKind::related:
        return tr("Related");
    case TaskRelationKind::duplicateOf:
        return tr("Duplicate Of");
    case TaskRelationKind::duplicates:
        return tr("Duplicates");
    case TaskRelationKind::blocking:
        return tr("Blocks");
    case TaskRelationKind::blocked:
        return tr("Blocked By");
    case TaskRelationKind::precedes:
        return tr("Precedes");
    case TaskRelationKind::follows:
        return tr("Follows");
    case TaskRelationKind::copiedFrom:
        return tr("Copied From");
    case TaskRelationKind::copiedTo:
        return tr("Copied To");
    }
    return {};
}

QList<TaskRelationGroup> TaskRelationGroups::grouped(const VikunjaTask& task, const QLocale& locale)
{
    QList<TaskRelationGroup> groups;
    if (task.relatedTasks.isEmpty())
        return groups;
    for (const TaskRelationKind kind : displayOrder()) {
        const auto found = task.relatedTasks.constFind(TaskRelationKindWire::rawValue(kind));
        // A key may be present with an empty list; skipping it keeps the rule that a group is
        // never empty.
        if (found == task.relatedTasks.cend() || found->isEmpty())
            continue;
        TaskRelationGroup group;
        group.kind = kind;
        group.tasks = *found;
        // Sorts the group's own list, so the task passed in keeps its order.
        std::stable_sort(group.tasks.begin(), group.tasks.end(), [&locale](const VikunjaTask& a, const VikunjaTask& b) {
            return LocalizedCompare::isBefore(a.title, b.title, locale);
        });
        groups.append(std::move(group));
    }
    return groups;
}
