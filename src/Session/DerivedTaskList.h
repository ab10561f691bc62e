#pragma once

#include "Model/VikunjaModels.h"
#include "Session/TaskListEdit.h"

#include <QHash>
#include <QList>

#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <vector>

// A list derived from the session's open tasks: the positions of each group's tasks (a date section) in the order of
// the tasks, the tasks in an order of the list's own, or only how many tasks each group holds (a project, a smart
// list). It is
// made for one version of the tasks and follows the edits logged since then (`Log`): a task changed in place, moved,
// removed or inserted is placed again alone, the others stay where they are. When the log does not reach back, every
// task is placed again.
class DerivedTaskList
{
public:
    // The recent edits of the open tasks, each with the version it made: an unbroken run of the last few versions,
    // begun afresh after any other change of the tasks.
    class Log
    {
    public:
        // Notes `edit`, which makes version `version` of the tasks.
        void note(TaskListEdit edit, qint64 version);
        // The edits since `version`, none when the log does not reach back to it or does not end at `current`.
        std::optional<std::span<const TaskListEdit>> since(qint64 version, qint64 current) const;
        // The edit that made version `version` of the tasks, when it is the last one logged.
        const TaskListEdit* made(qint64 version) const;

    private:
        std::vector<TaskListEdit> m_edits;
    };

    // What the list keeps of its tasks.
    enum class Records : quint8 {
        // Only the number of tasks in each group.
        counted,
        // The group of each task, read as each group's positions in the tasks; groups are numbered 0 to 255.
        inTaskOrder,
        // The tasks in one group, in the list's own order, by their positions in the tasks.
        sorted,
    };

    // What makes one list.
    struct Rules
    {
        Records records = Records::counted;
        // The group of a task, none when the list leaves it out. Called for every task when the list is built and for
        // each task an edit touched when it follows, always in the order of the tasks.
        std::function<std::optional<qint64>(const VikunjaTask&)> groupOf;
        // Of a sorted list: its order, and the order of its tasks when it is built afresh (positions in the list
        // handed in).
        std::function<bool(const VikunjaTask&, const VikunjaTask&)> precedes;
        std::function<std::vector<quint32>(const QList<VikunjaTask>&)> order;
    };

    // A group of a list in the order of the tasks: its tasks by their positions in the tasks, in that order.
    struct Group
    {
        qint64 key = 0;
        QList<qsizetype> positions;
    };

    // Builds the list afresh from version `version` of the tasks.
    void rebuild(const QList<VikunjaTask>& tasks, qint64 version, const Rules& rules);
    // Brings the list made for an earlier version up to `version` by the edits `log` holds since; false, and the list
    // forgotten, when it was not made or the log does not reach back to it.
    bool follow(const QList<VikunjaTask>& tasks, qint64 version, const Log& log, const Rules& rules);
    // Forgets the list.
    void clear();

    // The version of the tasks the list is made for; none before it is made.
    std::optional<qint64> version() const { return m_version; }
    // Of a list in the order of the tasks: the groups holding tasks, by key, read from the group of each task. Read
    // once per version of the list; a view reads them on every pass.
    const std::vector<Group>& groups() const;
    // Of a sorted list: the positions of its tasks in the tasks, in its order, and their ids in the same order (a
    // pass over thousands of them reads no record). No record is held twice.
    const QList<qsizetype>& positions() const { return m_sorted; }
    const QList<qint64>& ids() const { return m_sortedIDs; }
    // Of a counted list: the number of tasks in each group that holds any.
    const QHash<qint64, qint64>& counts() const { return m_counts; }

private:
    // The entry of a task the list leaves out.
    static constexpr qint64 absent = std::numeric_limits<qint64>::min();
    // A task changed or inserted since the list was made, where it stands now, and whether every change of it kept
    // the fields that any order reads.
    struct Touched
    {
        qsizetype index = 0;
        bool orderKept = false;
    };

    bool walk(std::span<const TaskListEdit> edits, std::vector<Touched>& touched);
    void removed(qsizetype index);
    void count(qint64 group, qint64 step);
    void place(const QList<VikunjaTask>& tasks, const std::vector<Touched>& touched, const Rules& rules);
    void placeSorted(const QList<VikunjaTask>& tasks, const std::vector<Touched>& touched, const Rules& rules);
    void buildCounts();
    // Of a sorted list: the positions past `from` move by `step` (a task left or came there).
    void shiftSorted(qsizetype from, qsizetype step);
    void removeSorted(qsizetype index);

    std::optional<qint64> m_version;
    Records m_records = Records::counted;
    // One per task, in the order of the tasks at `m_version`: its group (of a sorted list, the task's id), or
    // `absent`.
    std::vector<qint64> m_entries;
    QList<qsizetype> m_sorted;
    QList<qint64> m_sortedIDs;
    QHash<qint64, qint64> m_counts;
    // The groups as last read, until the entries change.
    mutable std::optional<std::vector<Group>> m_groups;
};
