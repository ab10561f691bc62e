#include "Constellation/SceneReconciler.h"

#include <QHash>
#include <QSet>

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

} // namespace SceneReconciler
