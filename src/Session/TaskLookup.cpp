/*
 * Finds tasks by id, either by scanning a list or through a hash from id to position tied to one
 * version of the list. A hashed position may predate logged removals and insertions, so a lookup
 * replays the shifts it has not seen and then checks that the task there has the id. The updating
 * methods carry the index from one version to the next; when the index is not at the previous
 * version they leave it behind, and a later lookup that misses builds it again.
 */
#include "Session/TaskLookup.h"

#include <algorithm>
#include <cstring>

std::optional<qsizetype> TaskLookup::indexIn(const QList<VikunjaTask>& tasks, qint64 id)
{
    const auto it = std::find_if(tasks.cbegin(), tasks.cend(), hasID(id));
    if (it == tasks.cend())
        return std::nullopt;
    return qsizetype(it - tasks.cbegin());
}

const VikunjaTask* TaskLookup::pointerIn(const QList<VikunjaTask>& tasks, qint64 id)
{
    const auto it = std::find_if(tasks.cbegin(), tasks.cend(), hasID(id));
    return it == tasks.cend() ? nullptr : &*it;
}

void TaskLookup::move(QList<VikunjaTask>& tasks, qsizetype from, qsizetype to)
{
    // Moving records as raw bytes is valid only for a type Qt may relocate without running
    // constructors or destructors.
    static_assert(QTypeInfo<VikunjaTask>::isRelocatable);
    Q_ASSERT(from >= 0 && from < tasks.size() && to >= 0 && to < tasks.size());
    if (from == to)
        return;
    // data() detaches the list first, so other copies sharing the records keep their order.
    VikunjaTask* const records = tasks.data();
    alignas(VikunjaTask) unsigned char held[sizeof(VikunjaTask)];
    // The buffer holds bytes, not an object: nothing is constructed or destroyed, and each record
    // ends in exactly one slot. Moving 1 to 3 in A B C D slides C and D down and puts B last: A C
    // D B.
    std::memcpy(held, static_cast<void*>(records + from), sizeof(VikunjaTask));
    if (from < to)
        std::memmove(static_cast<void*>(records + from), static_cast<void*>(records + from + 1),
                     size_t(to - from) * sizeof(VikunjaTask));
    else
        std::memmove(static_cast<void*>(records + to + 1), static_cast<void*>(records + to),
                     size_t(from - to) * sizeof(VikunjaTask));
    std::memcpy(static_cast<void*>(records + to), held, sizeof(VikunjaTask));
}

std::optional<VikunjaTask> TaskLookup::find(const QList<VikunjaTask>& tasks, qint64 id)
{
    const std::optional<qsizetype> index = indexIn(tasks, id);
    if (!index)
        return std::nullopt;
    return tasks[*index];
}

qsizetype TaskPositionIndex::current(const Place& place) const
{
    qsizetype position = place.position;
    for (size_t k = place.shiftsSeen; k < m_shifts.size(); ++k) {
        const Shift& shift = m_shifts[k];
        // An insertion pushes the task standing at its index, a removal only those after it.
        // Position 5 after a removal at 2 and an insertion at 4 goes to 4, then back to 5.
        if (shift.insertion ? position >= shift.at : position > shift.at)
            position += shift.insertion ? 1 : -1;
    }
    return position;
}

void TaskPositionIndex::build(const QList<VikunjaTask>& tasks, qint64 version) const
{
    m_positions.clear();
    m_shifts.clear();
    m_positions.reserve(tasks.size());
    m_idsRepeat = false;
    // Backwards, so that an id listed twice finds its first place, as a scan would.
    for (qsizetype i = tasks.size() - 1; i >= 0; --i) {
        const qsizetype known = m_positions.size();
        m_positions[tasks[i].id] = Place::at(i, 0);
        // The size did not grow, so the id was already in the table.
        m_idsRepeat = m_idsRepeat || m_positions.size() == known;
    }
    m_version = version;
}

std::optional<qsizetype> TaskPositionIndex::indexOf(const QList<VikunjaTask>& tasks, qint64 version, qint64 id) const
{
    if (tasks.size() < indexedFrom)
        return TaskLookup::indexIn(tasks, id);
    const auto known = m_positions.constFind(id);
    if (known != m_positions.cend()) {
        const qsizetype position = current(*known);
        // The place may come from another version of the list, hence the bounds and id checks
        // before it is used.
        if (position >= 0 && position < tasks.size() && tasks[position].id == id)
            return position;
    }
    // An index at this version holds every id of the list, so a miss is final and needs no
    // rebuild.
    if (m_version == version)
        return std::nullopt;
    build(tasks, version);
    const auto found = m_positions.constFind(id);
    if (found == m_positions.cend())
        return std::nullopt;
    // The build emptied the shift log, so the stored position needs no correction.
    return found->position;
}

void TaskPositionIndex::kept(qint64 previous, qint64 version)
{
    if (m_version == previous)
        m_version = version;
}

void TaskPositionIndex::moved(const QList<VikunjaTask>& tasks, qint64 previous, qint64 version, qsizetype from,
                              qsizetype to)
{
    if (tasks.size() < indexedFrom || m_version != previous)
        return;
    // The task taken out at `from` and put in at `to`: two logged shifts carry the tasks between, whose places would
    // otherwise be written one by one all over the table (a long move crossed most of the list).
    if (!m_idsRepeat) {
        // The removal must be logged before the insertion, because `to` counts positions with the
        // task already taken out.
        logShift(Shift{from, false});
        logShift(Shift{to, true});
        // The log size is read after both shifts, since logging may have emptied the log; the
        // moved task's place then already reflects them.
        m_positions[tasks.at(to).id] = Place::at(to, m_shifts.size());
        m_version = version;
        return;
    }
    const qsizetype low = std::min(from, to);
    const qsizetype high = std::max(from, to);
    // Backwards, and never over an earlier place of the same id, so that an id listed twice keeps its first
    // place. No shifts are logged while ids repeat: every position is current.
    for (qsizetype i = high; i >= low; --i) {
        const auto known = m_positions.find(tasks.at(i).id);
        if (known == m_positions.end())
            m_positions.insert(tasks.at(i).id, Place::at(i, 0));
        else if (known->position >= low)
            known->position = i;
    }
    m_version = version;
}

void TaskPositionIndex::removed(qint64 previous, qint64 version, qsizetype index, qint64 id)
{
    if (m_version != previous)
        return;
    // If the first of two equal ids goes, the table knows nothing of the second. Without a version
    // the index matches no list, so the next miss rebuilds.
    if (m_idsRepeat) {
        m_version.reset();
        return;
    }
    m_positions.remove(id);
    logShift(Shift{index, false});
    m_version = version;
}

void TaskPositionIndex::inserted(qint64 previous, qint64 version, qsizetype index, qint64 id)
{
    if (m_version != previous)
        return;
    // A second task with a known id may stand before or after the first; a rebuild settles which
    // place counts.
    if (m_idsRepeat || m_positions.contains(id)) {
        m_version.reset();
        return;
    }
    logShift(Shift{index, true});
    // Stamped after its own insertion, so that this shift does not push the new task one place too
    // far.
    m_positions.insert(id, Place::at(index, m_shifts.size()));
    m_version = version;
}

void TaskPositionIndex::rekeyed(qint64 previous, qint64 version, qsizetype index, qint64 before, qint64 id)
{
    if (m_version != previous)
        return;
    // The new id already belongs to another task, so one entry could no longer serve both.
    if (m_idsRepeat || m_positions.contains(id)) {
        m_version.reset();
        return;
    }
    m_positions.remove(before);
    m_positions.insert(id, Place::at(index, m_shifts.size()));
    m_version = version;
}

void TaskPositionIndex::follow(const QList<VikunjaTask>& tasks, qint64 previous, qint64 version,
                               const TaskListEdit& edit, qint64 formerID)
{
    switch (edit.kind) {
    case TaskListEdit::Kind::change:
        if (formerID == edit.taskID)
            kept(previous, version);
        else
            rekeyed(previous, version, edit.index, formerID, edit.taskID);
        break;
    case TaskListEdit::Kind::move:
        if (edit.index == edit.to)
            kept(previous, version);
        else
            moved(tasks, previous, version, edit.index, edit.to);
        break;
    case TaskListEdit::Kind::removal:
        removed(previous, version, edit.index, edit.taskID);
        break;
    case TaskListEdit::Kind::insertion:
        inserted(previous, version, edit.index, edit.taskID);
        break;
    }
}

void TaskPositionIndex::logShift(Shift shift)
{
    if (m_shifts.size() >= longestShiftLog) {
        // Every place must be advanced through the old log before it is cleared, or its count of
        // seen shifts would refer to entries that are gone.
        for (Place& place : m_positions)
            place = Place::at(current(place), 0);
        m_shifts.clear();
    }
    m_shifts.push_back(shift);
}
