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

// Moves the task at `from` to `to` (as `QList::move`), shifting the ones between by their bytes rather than by a
// chain of swaps: a due date moved far off passes over thousands of records.
void move(QList<VikunjaTask>& tasks, qsizetype from, qsizetype to);

} // namespace TaskLookup

// The positions of a list's tasks by id, kept for one version of the list. A position from an older version is
// still used when the task is found there (an edit in place moves nothing); anything else builds the index again.
class TaskPositionIndex
{
public:
    std::optional<qsizetype> indexOf(const QList<VikunjaTask>& tasks, qint64 version, qint64 id) const;
    // Version `version` of the list is `previous` with its tasks where they were (an edit in place): an index
    // whole for `previous` is whole for it too.
    void kept(qint64 previous, qint64 version);
    // Version `version` of the list, `tasks`, is `previous` with the task at `from` moved to `to`: only the
    // places between change, and an index whole for `previous` stays whole without being built again.
    void moved(const QList<VikunjaTask>& tasks, qint64 previous, qint64 version, qsizetype from, qsizetype to);

private:
    // Below this a scan is cheaper than keeping the index.
    static constexpr qsizetype indexedFrom = 64;

    mutable QHash<qint64, qsizetype> m_positions;
    mutable std::optional<qint64> m_version;
};
