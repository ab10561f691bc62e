#pragma once

#include "Model/VikunjaModels.h"

#include <QList>

#include <functional>
#include <optional>
#include <utility>

// Keeps an open star system in step with the session's tasks, without reloading it on every change.
namespace SceneReconciler {

struct Outcome
{
    QList<VikunjaTask> tasks;
    // A scene task was replaced by a different copy or dropped, or a task joined.
    bool changed = false;

    bool operator==(const Outcome&) const = default;
};

// Newer copies replace the scene's, tasks now in another project leave, new tasks of the project join at the
// end. A scene cut to its budget when loaded takes only tasks created since, while it holds fewer than `budget`.
Outcome reconcile(const QList<VikunjaTask>& sceneTasks, qint64 projectID, const QList<VikunjaTask>& openTasks,
                  bool truncated, Instant loadedAt, qsizetype budget);

// An open task by id: its place among the open tasks, and the task (valid until they change); none when not open.
using OpenTaskLookup = std::function<std::optional<std::pair<qsizetype, const VikunjaTask*>>(qint64)>;

// `reconcile` of an untruncated scene that `reconcile` left unchanged before the tasks `touched` (ids, repeats
// allowed) were edited: the same outcome, looking only at those tasks instead of walking every open one.
Outcome reconcileTouched(const QList<VikunjaTask>& sceneTasks, qint64 projectID, const QList<qint64>& touched,
                         const OpenTaskLookup& find);

// What the scene has not applied yet of a feed of finished task changes numbered by `sequence`.
template <class Entry> struct ResolutionBacklog
{
    enum class Kind {
        upToDate,
        // Entries were missed: the scene must be reloaded.
        gap,
        entries
    };
    Kind kind = Kind::upToDate;
    // For `entries`: in feed order, starting right after the last applied one.
    QList<Entry> entries;

    bool operator==(const ResolutionBacklog&) const = default;
};

template <class Entry> ResolutionBacklog<Entry> backlog(const QList<Entry>& feed, qint64 lastApplied)
{
    ResolutionBacklog<Entry> result;
    for (const Entry& entry : feed) {
        if (entry.sequence > lastApplied)
            result.entries.append(entry);
    }
    if (result.entries.isEmpty())
        return result;
    if (result.entries.first().sequence <= lastApplied + 1) {
        result.kind = ResolutionBacklog<Entry>::Kind::entries;
        return result;
    }
    result.entries.clear();
    result.kind = ResolutionBacklog<Entry>::Kind::gap;
    return result;
}

} // namespace SceneReconciler
