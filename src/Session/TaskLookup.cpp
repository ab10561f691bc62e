#include "Session/TaskLookup.h"

#include <algorithm>

std::optional<qsizetype> TaskLookup::indexIn(const QList<VikunjaTask>& tasks, qint64 id)
{
    const auto it = std::find_if(tasks.cbegin(), tasks.cend(), [id](const VikunjaTask& task) { return task.id == id; });
    if (it == tasks.cend())
        return std::nullopt;
    return qsizetype(it - tasks.cbegin());
}

std::optional<VikunjaTask> TaskLookup::find(const QList<VikunjaTask>& tasks, qint64 id)
{
    const std::optional<qsizetype> index = indexIn(tasks, id);
    if (!index)
        return std::nullopt;
    return tasks[*index];
}

std::optional<qsizetype> TaskPositionIndex::indexOf(const QList<VikunjaTask>& tasks, qint64 version, qint64 id) const
{
    if (tasks.size() < indexedFrom)
        return TaskLookup::indexIn(tasks, id);
    const auto known = m_positions.constFind(id);
    if (known != m_positions.cend() && *known < tasks.size() && tasks[*known].id == id)
        return *known;
    if (m_version == version)
        return std::nullopt;
    m_positions.clear();
    m_positions.reserve(tasks.size());
    // Backwards, so that an id listed twice finds its first place, as a scan would.
    for (qsizetype i = tasks.size() - 1; i >= 0; --i)
        m_positions.insert(tasks[i].id, i);
    m_version = version;
    const auto found = m_positions.constFind(id);
    if (found == m_positions.cend())
        return std::nullopt;
    return *found;
}
