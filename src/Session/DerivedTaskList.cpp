/*
 * Keeps positions, an order or counts derived from a task list in step with it, either by a full
 * pass or by replaying logged edits. rebuild() fills one entry per task and, by record kind, the
 * sorted lists or the counts. follow() fetches the edits since its version, lets walk() shift
 * entries and positions through them while collecting touched tasks, then has place() or
 * placeSorted() judge those against the current tasks. If the replay fails, the list is cleared
 * and needs a rebuild. groups() is computed from the entries on first read and cached until they
 * change.
 */
#include "Session/DerivedTaskList.h"

#include <algorithm>
#include <array>

namespace {

// Where a task at `position` stands once the task at `from` has moved to `to`.
qsizetype afterMove(qsizetype position, qsizetype from, qsizetype to)
{
    // Moving 1 to 3 sends position 1 to 3, 2 to 1 and 3 to 2; 0 and 4 stay.
    if (position == from)
        return to;
    if (from < to && position > from && position <= to)
        return position - 1;
    if (to < from && position >= to && position < from)
        return position + 1;
    return position;
}

} // namespace

// The log

void DerivedTaskList::Log::note(TaskListEdit edit, qint64 version)
{
    // A list further behind than this is cheaper to rebuild than to follow: the oldest edit goes.
    constexpr size_t longest = 16;
    edit.tasksVersion = version;
    // since() counts on consecutive versions, so a gap empties the log: after version 7, noting 9
    // leaves 9 alone.
    if (!m_edits.empty() && m_edits.back().tasksVersion != version - 1)
        m_edits.clear();
    else if (m_edits.size() >= longest)
        m_edits.erase(m_edits.begin());
    m_edits.push_back(edit);
}

std::optional<std::span<const TaskListEdit>> DerivedTaskList::Log::since(qint64 version, qint64 current) const
{
    if (m_edits.empty() || m_edits.back().tasksVersion != current)
        return std::nullopt;
    // With versions 5 to 8 held, since(6, 8) returns 7 and 8, while since(3, 8) finds no 4 and
    // returns none.
    const auto first = std::find_if(m_edits.cbegin(), m_edits.cend(),
                                    [&](const TaskListEdit& edit) { return edit.tasksVersion == version + 1; });
    if (first == m_edits.cend())
        return std::nullopt;
    // The span points into m_edits, so the next note() may invalidate it.
    return std::span<const TaskListEdit>(first, m_edits.cend());
}

const TaskListEdit* DerivedTaskList::Log::made(qint64 version) const
{
    return !m_edits.empty() && m_edits.back().tasksVersion == version ? &m_edits.back() : nullptr;
}

// Building

void DerivedTaskList::rebuild(const QList<VikunjaTask>& tasks, qint64 version, const Rules& rules)
{
    m_groups.reset();
    m_records = rules.records;
    m_sorted.clear();
    m_sortedIDs.clear();
    m_counts.clear();
    m_entries.assign(size_t(tasks.size()), absent);
    const bool sorted = rules.records == Records::sorted;
    qsizetype members = 0;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const VikunjaTask& task = tasks.at(i);
        if (const std::optional<qint64> group = rules.groupOf(task)) {
            // A sorted list stores the id, so that placeSorted() can tell when a change gave the
            // task another one.
            m_entries[size_t(i)] = sorted ? task.id : *group;
            ++members;
        }
    }
    switch (rules.records) {
    case Records::counted:
        buildCounts();
        break;
    case Records::inTaskOrder:
        break;
    case Records::sorted: {
        // Every task a member: the tasks themselves, shared rather than copied.
        QList<VikunjaTask> list;
        // Maps places in `list` to places in `tasks`; left empty when every task is a member,
        // since both are then the same.
        QList<qsizetype> listed;
        if (members == tasks.size()) {
            list = tasks;
        } else {
            list.reserve(members);
            listed.reserve(members);
            for (qsizetype i = 0; i < tasks.size(); ++i) {
                if (m_entries[size_t(i)] != absent) {
                    list.append(tasks.at(i));
                    listed.append(i);
                }
            }
        }
        const std::vector<quint32> order = rules.order(list);
        m_sorted.reserve(qsizetype(order.size()));
        m_sortedIDs.reserve(qsizetype(order.size()));
        for (const quint32 at : order) {
            // With tasks 1 and 3 as members, `listed` is 1, 3 and an order of 1, 0 gives positions
            // 3, 1.
            m_sorted.append(listed.isEmpty() ? qsizetype(at) : listed.at(at));
            m_sortedIDs.append(list.at(at).id);
        }
        break;
    }
    }
    m_version = version;
}

void DerivedTaskList::buildCounts()
{
    // Small keys are counted in place and put in the table once: a table update per task costs more than the pass.
    std::array<qint64, 256> small{};
    for (const qint64 entry : m_entries) {
        if (entry == absent)
            continue;
        // Keys outside 0 to 255 go straight to the table, so the two never hold the same key.
        if (entry >= 0 && entry < qint64(small.size()))
            ++small[size_t(entry)];
        else
            ++m_counts[entry];
    }
    for (size_t key = 0; key < small.size(); ++key) {
        if (small[key] > 0)
            m_counts.insert(qint64(key), small[key]);
    }
}

const std::vector<DerivedTaskList::Group>& DerivedTaskList::groups() const
{
    if (m_groups)
        return *m_groups;
    std::vector<Group>& groups = m_groups.emplace();
    // The entries of other lists are counted groups or ids.
    if (m_records != Records::inTaskOrder)
        return groups;
    // Sizes first, then each group filled at its final size.
    std::array<qsizetype, 256> sizes{};
    for (const qint64 entry : m_entries) {
        if (entry != absent) {
            Q_ASSERT(entry >= 0 && entry < qint64(sizes.size()));
            ++sizes[size_t(entry)];
        }
    }
    // At most 256 groups exist, so the highest slot is 255 and fits a quint8.
    std::array<quint8, 256> slot{};
    for (size_t key = 0; key < sizes.size(); ++key) {
        if (sizes[key] == 0)
            continue;
        slot[key] = quint8(groups.size());
        groups.push_back(Group{qint64(key), {}});
        groups.back().positions.reserve(sizes[key]);
    }
    // Going through the entries in order leaves each group's positions ascending.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (const qint64 entry = m_entries[i]; entry != absent)
            groups[slot[size_t(entry)]].positions.append(qsizetype(i));
    }
    return groups;
}

void DerivedTaskList::clear()
{
    m_groups.reset();
    m_version.reset();
    m_entries.clear();
    m_sorted.clear();
    m_sortedIDs.clear();
    m_counts.clear();
}

// Following

bool DerivedTaskList::follow(const QList<VikunjaTask>& tasks, qint64 version, const Log& log, const Rules& rules)
{
    // Already current, so the cached groups stay valid too.
    if (m_version == version && m_records == rules.records)
        return true;
    if (!m_version || m_records != rules.records) {
        clear();
        return false;
    }
    const std::optional<std::span<const TaskListEdit>> edits = log.since(*m_version, version);
    m_groups.reset();
    std::vector<Touched> touched;
    // walk() may have changed part of the records before it fails, so they are dropped. The size
    // test catches a log that does not add up to `tasks`, whose positions would be used as indexes
    // below.
    if (!edits || !walk(*edits, touched) || qsizetype(m_entries.size()) != tasks.size()) {
        clear();
        return false;
    }
    // Each touched task once, where it stands now; its order kept only when every change of it kept it.
    std::sort(touched.begin(), touched.end(), [](const Touched& a, const Touched& b) { return a.index < b.index; });
    std::vector<Touched> merged;
    for (const Touched& entry : touched) {
        if (!merged.empty() && merged.back().index == entry.index)
            merged.back().orderKept = merged.back().orderKept && entry.orderKept;
        else
            merged.push_back(entry);
    }
    if (m_records == Records::sorted)
        placeSorted(tasks, merged, rules);
    else
        place(tasks, merged, rules);
    m_version = version;
    return true;
}

bool DerivedTaskList::walk(std::span<const TaskListEdit> edits, std::vector<Touched>& touched)
{
    // Moves and removals carry the entries and records as they were; the touched tasks are placed afterwards.
    for (const TaskListEdit& edit : edits) {
        // An insertion may go after the last entry.
        const qsizetype limit = qsizetype(m_entries.size()) + (edit.kind == TaskListEdit::Kind::insertion ? 1 : 0);
        // Checked against the size at this point of the replay, since earlier edits may have
        // changed it; `to` must be in range for every kind.
        if (edit.index < 0 || edit.index >= limit || edit.to < 0 || edit.to >= limit)
            return false;
        switch (edit.kind) {
        case TaskListEdit::Kind::change:
            touched.push_back(Touched{edit.index, edit.orderKept});
            break;
        case TaskListEdit::Kind::move: {
            const qsizetype from = edit.index;
            const qsizetype to = edit.to;
            // Entries a b c d become a c d b for a move from 1 to 3.
            if (from < to)
                std::rotate(m_entries.begin() + from, m_entries.begin() + from + 1, m_entries.begin() + to + 1);
            else
                std::rotate(m_entries.begin() + to, m_entries.begin() + from, m_entries.begin() + from + 1);
            for (qsizetype& position : m_sorted)
                position = afterMove(position, from, to);
            for (Touched& other : touched)
                other.index = afterMove(other.index, from, to);
            break;
        }
        case TaskListEdit::Kind::removal: {
            const qsizetype index = edit.index;
            // Before the erase, while the entry and the sorted positions still refer to this
            // index.
            removed(index);
            m_entries.erase(m_entries.begin() + index);
            shiftSorted(index, -1);
            // A task that is gone has nothing left to place, and its index now belongs to the next
            // one.
            std::erase_if(touched, [index](const Touched& other) { return other.index == index; });
            for (Touched& other : touched) {
                if (other.index > index)
                    --other.index;
            }
            break;
        }
        case TaskListEdit::Kind::insertion: {
            const qsizetype index = edit.index;
            m_entries.insert(m_entries.begin() + index, absent);
            // Past index - 1 means from index on, where the new task pushes the others up.
            shiftSorted(index - 1, 1);
            for (Touched& other : touched) {
                if (other.index >= index)
                    ++other.index;
            }
            // The entry is still absent and the order not kept, so the new task is placed even if
            // a later change kept its order.
            touched.push_back(Touched{index, false});
            break;
        }
        }
    }
    return true;
}

// Takes the task out of the counts or the sorted list; the entry itself is erased by walk().
void DerivedTaskList::removed(qsizetype index)
{
    const qint64 entry = m_entries[size_t(index)];
    if (entry == absent)
        return;
    switch (m_records) {
    case Records::counted:
        count(entry, -1);
        break;
    case Records::inTaskOrder:
        break;
    case Records::sorted:
        if (const qsizetype shown = m_sorted.indexOf(index); shown >= 0)
            removeSorted(shown);
        break;
    }
}

void DerivedTaskList::place(const QList<VikunjaTask>& tasks, const std::vector<Touched>& touched, const Rules& rules)
{
    for (const Touched& entry : touched) {
        const qsizetype index = entry.index;
        const VikunjaTask& task = tasks.at(index);
        const std::optional<qint64> group = rules.groupOf(task);
        const qint64 to = group ? *group : absent;
        qint64& held = m_entries[size_t(index)];
        const qint64 from = held;
        // Counts shift only when the group differs: a task going from 2 to 5 takes one off 2 and
        // adds one to 5.
        if (m_records == Records::counted && from != to) {
            if (from != absent)
                count(from, -1);
            if (to != absent)
                count(to, 1);
        }
        Q_ASSERT(m_records == Records::counted || to == absent || (to >= 0 && to < 256));
        held = to;
    }
}

void DerivedTaskList::placeSorted(const QList<VikunjaTask>& tasks, const std::vector<Touched>& touched,
                                  const Rules& rules)
{
    // A task whose every change kept its order stays where it is; any other touched task is taken out, and put back
    // in its place once the rest is in order again. The entry holds the id it is listed under, which a change may
    // have replaced.
    std::vector<qsizetype> placing;
    for (const Touched& entry : touched) {
        const VikunjaTask& task = tasks.at(entry.index);
        qint64& held = m_entries[size_t(entry.index)];
        const bool member = rules.groupOf(task).has_value();
        const qsizetype shown = held == absent ? -1 : m_sorted.indexOf(entry.index);
        if (shown >= 0 && member && entry.orderKept && held == task.id)
            continue;
        if (shown >= 0)
            removeSorted(shown);
        held = member ? task.id : absent;
        if (member)
            placing.push_back(entry.index);
    }
    // The search needs a list in order, so this begins only after the first loop has taken out
    // every task that may be out of place.
    for (const qsizetype index : placing) {
        const VikunjaTask& task = tasks.at(index);
        const auto at = std::partition_point(m_sorted.cbegin(), m_sorted.cend(),
                                             [&](qsizetype other) { return rules.precedes(tasks.at(other), task); });
        // The task goes behind all that precede it and ahead of any that rank equal.
        const qsizetype place = at - m_sorted.cbegin();
        m_sorted.insert(place, index);
        m_sortedIDs.insert(place, task.id);
    }
}

void DerivedTaskList::shiftSorted(qsizetype from, qsizetype step)
{
    // From 2 with a step of -1, positions 5, 1, 3 become 4, 1, 2.
    for (qsizetype& position : m_sorted) {
        if (position > from)
            position += step;
    }
}

void DerivedTaskList::removeSorted(qsizetype index)
{
    // Both lists change together, since ids() promises the order of positions().
    m_sorted.removeAt(index);
    m_sortedIDs.removeAt(index);
}

// Groups and counts

void DerivedTaskList::count(qint64 group, qint64 step)
{
    // Taking from a group that is not held does nothing, and a count reaching 0 is erased, so
    // counts() lists only groups with tasks.
    const auto count = m_counts.find(group);
    if (count == m_counts.end()) {
        if (step > 0)
            m_counts.insert(group, step);
    } else if ((*count += step) < 1) {
        m_counts.erase(count);
    }
}
