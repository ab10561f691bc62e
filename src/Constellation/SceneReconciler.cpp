#include "Constellation/SceneReconciler.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace SceneReconciler {

Outcome reconcile(const QList<VikunjaTask>& sceneTasks, qint64 projectID, const QList<VikunjaTask>& openTasks,
                  bool truncated, Instant loadedAt, qsizetype budget)
{
    // Only the scene's ids are looked up: the open tasks are many more. The first copy of a repeated id counts.
    QSet<qint64> sceneIDs;
    sceneIDs.reserve(sceneTasks.size());
    for (const VikunjaTask& task : sceneTasks)
        sceneIDs.insert(task.id);
    QHash<qint64, const VikunjaTask*> openByID;
    openByID.reserve(sceneIDs.size());
    // The project's open tasks, in their order, to add those the scene lacks: one pass serves both.
    QList<const VikunjaTask*> ofProject;
    for (const VikunjaTask& task : openTasks) {
        if (sceneIDs.contains(task.id) && !openByID.contains(task.id))
            openByID.insert(task.id, &task);
        if (task.projectID == projectID)
            ofProject.append(&task);
    }

    Outcome outcome;
    outcome.tasks.reserve(sceneTasks.size());
    QSet<qint64> inScene;
    inScene.reserve(sceneTasks.size());
    for (const VikunjaTask& task : sceneTasks) {
        const auto found = openByID.constFind(task.id);
        if (found == openByID.cend()) {
            // Completed from the chart, or gone for another reason: a completion is applied from the feed.
            outcome.tasks.append(task);
        } else if ((*found)->projectID != projectID) {
            outcome.changed = true;
            continue;
        } else if (**found == task) {
            outcome.tasks.append(task);
        } else {
            outcome.tasks.append(**found);
            outcome.changed = true;
        }
        inScene.insert(task.id);
    }
    for (const VikunjaTask* task : std::as_const(ofProject)) {
        if (inScene.contains(task->id))
            continue;
        // A scene cut to its budget only takes what was created since it was loaded, and only while there is room.
        if (truncated && (outcome.tasks.size() >= budget || !task->created || *task->created < loadedAt))
            continue;
        outcome.tasks.append(*task);
        inScene.insert(task->id);
        outcome.changed = true;
    }
    return outcome;
}

Outcome reconcileTouched(const QList<VikunjaTask>& sceneTasks, qint64 projectID, const QList<qint64>& touched,
                         const OpenTaskLookup& find)
{
    Outcome outcome;
    if (touched.isEmpty()) {
        outcome.tasks = sceneTasks;
        return outcome;
    }
    QHash<qint64, std::optional<std::pair<qsizetype, const VikunjaTask*>>> open;
    open.reserve(touched.size());
    for (const qint64 id : touched) {
        if (!open.contains(id))
            open.insert(id, find(id));
    }
    QSet<qint64> inScene;
    outcome.tasks.reserve(sceneTasks.size());
    for (const VikunjaTask& task : sceneTasks) {
        const auto found = open.constFind(task.id);
        if (found == open.cend() || !*found) {
            // Untouched, or not open: kept as in `reconcile`.
            outcome.tasks.append(task);
        } else if ((*found)->second->projectID != projectID) {
            outcome.changed = true;
            continue;
        } else if (*(*found)->second == task) {
            outcome.tasks.append(task);
        } else {
            outcome.tasks.append(*(*found)->second);
            outcome.changed = true;
        }
        inScene.insert(task.id);
    }
    // Tasks that joined the project, in the open tasks' order as `reconcile` adds them.
    QList<std::pair<qsizetype, const VikunjaTask*>> joining;
    for (auto it = open.cbegin(); it != open.cend(); ++it) {
        if (*it && (*it)->second->projectID == projectID && !inScene.contains(it.key()))
            joining.append(**it);
    }
    std::sort(joining.begin(), joining.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [index, task] : std::as_const(joining)) {
        outcome.tasks.append(*task);
        outcome.changed = true;
    }
    return outcome;
}

} // namespace SceneReconciler
