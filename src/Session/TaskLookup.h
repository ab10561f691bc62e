#pragma once

#include "Model/VikunjaModels.h"

#include <QHash>
#include <QList>

#include <optional>

// Finding a task by id in one of the session's lists: a scan for the short lists (completed, saved filter), an
// index of positions for the open tasks.
namespace TaskLookup {

std::optional<qsizetype> indexIn(const QList<VikunjaTask>& tasks, qint64 id);
std::optional<VikunjaTask> find(const QList<VikunjaTask>& tasks, qint64 id);
inline bool contains(const QList<VikunjaTask>& tasks, qint64 id)
{
    return indexIn(tasks, id).has_value();
}

} // namespace TaskLookup

// The positions of a list's tasks by id, kept for one version of the list. A position from an older version is
// still used when the task is found there (an edit in place moves nothing); anything else builds the index again.
class TaskPositionIndex
{
public:
    std::optional<qsizetype> indexOf(const QList<VikunjaTask>& tasks, qint64 version, qint64 id) const;

private:
    // Below this a scan is cheaper than keeping the index.
    static constexpr qsizetype indexedFrom = 64;

    mutable QHash<qint64, qsizetype> m_positions;
    mutable std::optional<qint64> m_version;
};
