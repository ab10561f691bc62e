#pragma once

#include "Model/VikunjaModels.h"
#include "Session/TaskListEdit.h"

#include <QHash>
#include <QList>

#include <optional>
#include <vector>

// Finding a task by id in one of the session's lists: a scan for the short lists (completed, saved filter), an
// index of positions for the open tasks.
namespace TaskLookup {

// The test for the task with `id`, for the standard algorithms and `removeIf`.
inline auto hasID(qint64 id)
{
    return [id](const VikunjaTask& task) { return task.id == id; };
}
// The first task with `id` in the list, where it stands; null when none.
const VikunjaTask* pointerIn(const QList<VikunjaTask>& tasks, qint64 id);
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
// Removals and insertions it is told of are logged as shifts, which a lookup applies to the position it finds, so
// that neither rebuilds the index nor touches every later position.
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
    // Version `version` of the list is `previous` without the task `id` that stood at `index`.
    void removed(qint64 previous, qint64 version, qsizetype index, qint64 id);
    // Version `version` of the list is `previous` with the task `id` inserted at `index`.
    void inserted(qint64 previous, qint64 version, qsizetype index, qint64 id);
    // Version `version` of the list is `previous` with the task at `index` given id `id` in place of `before`.
    void rekeyed(qint64 previous, qint64 version, qsizetype index, qint64 before, qint64 id);
    // Version `version` of the list, `tasks`, is `previous` with `edit` made; a change may have given the task the id
    // `edit` names in place of `formerID`.
    void follow(const QList<VikunjaTask>& tasks, qint64 previous, qint64 version, const TaskListEdit& edit,
                qint64 formerID);

private:
    // Below this a scan is cheaper than keeping the index.
    static constexpr qsizetype indexedFrom = 64;
    // Past this many logged shifts the positions are brought up to date, so that a lookup stays short.
    static constexpr size_t longestShiftLog = 64;

    // Half the room of word-wide members, for one place per task: a list and its shift log stay far below 2^31.
    struct Place
    {
        qint32 position = 0;
        // The logged shifts that `position` already reflects.
        quint32 shiftsSeen = 0;

        static Place at(qsizetype position, size_t shiftsSeen) { return {qint32(position), quint32(shiftsSeen)}; }
    };
    struct Shift
    {
        qsizetype at = 0;
        bool insertion = false;
    };
    qsizetype current(const Place& place) const;
    void build(const QList<VikunjaTask>& tasks, qint64 version) const;
    void logShift(Shift shift);

    mutable QHash<qint64, Place> m_positions;
    mutable std::vector<Shift> m_shifts;
    mutable std::optional<qint64> m_version;
    // An id listed more than once: its first place counts, which shifts cannot follow; such a list is indexed
    // again after a removal or an insertion.
    mutable bool m_idsRepeat = false;
};
