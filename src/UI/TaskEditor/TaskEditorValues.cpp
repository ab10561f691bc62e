/*
 * Works out what the task editor lists and labels from plain values, without keeping state or
 * touching the session. Relations are flattened from the task's map, while labels and assignees
 * are each merged from two sources, with the first copy of an id winning. All three lists are then
 * sorted by displayed text, ignoring case, with a stable sort, so entries that compare equal keep
 * the order in which they were gathered.
 */
#include "UI/TaskEditor/TaskEditorValues.h"

#include "Core/LocalizedCompare.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>

QString RelatedTaskItem::id() const
{
    // The kind is part of the id because one task can be related in several ways: "copiedfrom:42"
    // and "copiedto:42" are two rows.
    return TaskRelationKindWire::rawValue(kind) + QLatin1Char(':') + QString::number(task.id);
}

namespace TaskEditorValues {

QList<RelatedTaskItem> relatedTasks(const VikunjaTask& task)
{
    QList<RelatedTaskItem> items;
    for (auto it = task.relatedTasks.cbegin(); it != task.relatedTasks.cend(); ++it) {
        const std::optional<TaskRelationKind> kind = TaskRelationKindWire::fromRawValue(it.key());
        // A key that matches no known kind is skipped along with its tasks, so such relations are
        // not listed.
        if (!kind)
            continue;
        for (const VikunjaTask& other : it.value())
            items.append(RelatedTaskItem{*kind, other});
    }
    // Names worked out once per kind rather than once per comparison.
    QHash<TaskRelationKind, QString> names;
    for (const RelatedTaskItem& item : std::as_const(items)) {
        if (!names.contains(item.kind))
            names.insert(item.kind, displayName(item.kind));
    }
    std::stable_sort(items.begin(), items.end(), [&names](const RelatedTaskItem& a, const RelatedTaskItem& b) {
        const int byKind = LocalizedCompare::compareIgnoringCase(names.value(a.kind), names.value(b.kind));
        // Titles decide only within a kind, which keeps the rows of one kind together.
        if (byKind != 0)
            return byKind < 0;
        return LocalizedCompare::compareIgnoringCase(a.task.title, b.task.title) < 0;
    });
    return items;
}

QList<TaskRelationKind> selectableRelationKinds()
{
    QList<TaskRelationKind> kinds;
    for (TaskRelationKind kind : TaskRelationKindWire::allCases()) {
        const QString raw = TaskRelationKindWire::rawValue(kind);
        // The two copy kinds are not offered for choosing, though relatedTasks() still lists them
        // where a task has them.
        if (raw != QLatin1String("copiedfrom") && raw != QLatin1String("copiedto"))
            kinds.append(kind);
    }
    return kinds;
}

// The candidates are filtered by the search text and limited in number, so the chosen task may not
// be among them. Its number then stands in for the title, such as "#42".
QString selectedTaskLabel(std::optional<qint64> otherTaskID, const QList<VikunjaTask>& candidates)
{
    if (!otherTaskID)
        return QCoreApplication::translate("TaskRelationsSection", "Choose Task");
    for (const VikunjaTask& candidate : candidates) {
        if (candidate.id == *otherTaskID)
            return candidate.title;
    }
    return QLatin1Char('#') + QString::number(*otherTaskID);
}

QList<VikunjaLabel> availableLabels(const QList<VikunjaLabel>& catalog, const QList<VikunjaLabel>& taskLabels)
{
    QList<VikunjaLabel> labels;
    labels.reserve(catalog.size() + taskLabels.size());
    QSet<qint64> seen;
    // The catalog goes first, so its copy is used when the task carries the same label with, say,
    // an older title. Labels found only on the task are still added.
    for (const QList<VikunjaLabel>* list : {&catalog, &taskLabels}) {
        for (const VikunjaLabel& label : *list) {
            if (!seen.contains(label.id)) {
                seen.insert(label.id);
                labels.append(label);
            }
        }
    }
    std::stable_sort(labels.begin(), labels.end(), [](const VikunjaLabel& a, const VikunjaLabel& b) {
        return LocalizedCompare::compareIgnoringCase(a.title, b.title) < 0;
    });
    return labels;
}

QString displayName(const VikunjaUser& user)
{
    return user.name.isEmpty() ? user.username : user.name;
}

// Loaded users count only if they belong to the draft's project: with users loaded for project 3
// and a draft in project 5, just the chosen users remain. Those are added from `known`, so a
// choice stays visible when a search result leaves it out. A chosen id that `known` lacks is
// passed over, having no name to show.
QList<VikunjaUser> availableAssignees(const QList<VikunjaUser>& loaded, std::optional<qint64> loadedProjectID,
                                      qint64 projectID, const QSet<qint64>& chosenIDs,
                                      const QHash<qint64, VikunjaUser>& known)
{
    QList<VikunjaUser> users;
    QSet<qint64> seen;
    if (loadedProjectID && *loadedProjectID == projectID) {
        for (const VikunjaUser& user : loaded) {
            if (!seen.contains(user.id)) {
                seen.insert(user.id);
                users.append(user);
            }
        }
    }
    // Chosen ids in a fixed order, so that equal names always come out alike.
    QList<qint64> chosen(chosenIDs.cbegin(), chosenIDs.cend());
    std::sort(chosen.begin(), chosen.end());
    for (qint64 id : std::as_const(chosen)) {
        const auto found = known.constFind(id);
        if (found != known.cend() && !seen.contains(id)) {
            seen.insert(id);
            users.append(*found);
        }
    }
    std::stable_sort(users.begin(), users.end(), [](const VikunjaUser& a, const VikunjaUser& b) {
        // Sorted by the name that is shown, so a user without a full name is placed by username.
        return LocalizedCompare::compareIgnoringCase(displayName(a), displayName(b)) < 0;
    });
    return users;
}

} // namespace TaskEditorValues
