#pragma once

#include "Core/OncePerTurn.h"
#include "Model/Calendar.h"
#include "Model/TaskSort.h"
#include "Session/SessionValues.h"
#include "UI/TaskList/TaskListItemModel.h"

#include <QObject>
#include <QPointer>

#include <optional>
#include <vector>

class AppSession;

// Between the session and one task list: it follows the session's signals that the list's rows, sections and
// overlays read and announces one coalesced `changed()` per event-loop turn; the selected task and the tasks in
// flight, which the list follows at once, come as their own signals. Which signals depend on the list.
//
// It derives what the list shows: the lines (headers, and rows that name their task) and the few states the
// overlays read. A line shown before is handed back as it is while nothing it is made from changed: the open list
// follows the session's log of edits and makes again only the rows of the tasks it names, so that a change of one
// task among thousands makes one new line. A row's content is read from the session's record when it is painted
// (`rowSource`).
//
// What the lists read is virtual, so that a test can show a list over a stand-in.
class TaskListModel : public QObject, public TaskListItemModel::RowReader
{
    Q_OBJECT

public:
    // The session's list a screen shows.
    enum class List { open, completed, savedFilter };
    using Line = TaskListItemModel::Line;

    TaskListModel(AppSession* session, List list, QObject* parent = nullptr);

    AppSession* session() const;
    List list() const { return m_list; }

    // Schedules the coalesced change: for what the screen keeps itself (its stored sort, its completed toggle).
    void scheduleChange() { m_change.request(); }
    // Drops a scheduled change: the screen is brought up to date now.
    void cancelChange() { m_change.cancel(); }

    // What the sidebar chose for the open list, if anything.
    virtual std::optional<SidebarSelection> destination() const;
    // The project of the destination, when the destination is a project.
    virtual std::optional<qint64> destinationProjectID() const;

    // The open list: its date sections (sort by due date) or one flat list, then, when `withCompleted`, the
    // completed section of the destination's project with its footer. `shown` is what the list shows now;
    // `reset` when it shows something else altogether. `hasOpenTasks` tells whether any open row is among them.
    virtual QList<Line> openLines(const TaskListItemModel& shown, TaskListSortOption sort, bool withCompleted,
                                  bool reset, bool* hasOpenTasks = nullptr);
    // The completed tasks of `scope` under their date groups, and the footer while more pages wait; nothing while
    // the session's completed list belongs to another scope.
    virtual QList<Line> completedLines(const TaskListItemModel& shown, const CompletedTasksScope& scope, bool reset);
    // One row for each of `tasks`, naming their projects (a saved filter's result).
    virtual QList<Line> taskLines(const TaskListItemModel& shown, const QList<VikunjaTask>& tasks, bool reset);

    // The task of a task line as the session holds it now (the lines keep none); none once it left the list.
    virtual std::optional<VikunjaTask> task(const TaskListEntry& line) const;
    // What the row of a task line shows, from the session's record as the last lines were made for it.
    std::optional<TaskRowSource> rowSource(const TaskListItemModel::Key& key) const override;
    std::optional<TaskRowShape> rowShape(const TaskListItemModel::Key& key) const override;

    // What the screens' headers and overlays read.
    virtual QString title() const;
    virtual QString searchText() const;
    virtual std::optional<qint64> selectedTaskID() const;
    virtual bool hasTasksInFlight() const;
    virtual const QSet<qint64>& tasksInFlight() const;
    virtual bool isOffline() const;
    // The session's open tasks load for the first time: nothing to show yet.
    virtual bool isLoadingFirstTasks() const;
    // Whether the session's completed pages are those of `scope`, and how they stand.
    virtual bool completedScopeIs(const CompletedTasksScope& scope) const;
    virtual bool hasCompletedTasks() const;
    virtual bool completedTasksHasMore() const;
    virtual bool completedTasksLoadFailed() const;
    virtual bool isLoadingCompletedTasks() const;

signals:
    void changed();
    void selectedTaskChanged();
    void tasksInFlightChanged();
    // Of the open list: the destination and the search text, announced at once.
    void destinationChanged();
    void searchTextChanged();

private:
    // What a row is made from besides its record: the project it names and its flags.
    struct RowInputs
    {
        const Project* project = nullptr;
        bool isUpdating = false;
        bool isPendingSync = false;
        bool canModify = false;
    };
    RowInputs inputsOf(const VikunjaTask& task, bool showsProject, bool isPendingSync) const;
    // Whether the row of a task line names its project and shows it waiting to sync, as the lines name them.
    std::pair<bool, bool> rowFlags(const TaskListItemModel::Key& key, const VikunjaTask& task) const;
    const Project* shownProject(const VikunjaTask& task, bool showsProject) const;
    // What the open list's lines were last made of, to follow the session's edits from.
    struct Followed
    {
        const TaskListItemModel* shown = nullptr;
        // `shown.applied()` once those lines are applied.
        quint64 applied = 0;
        qint64 tasksVersion = 0;
        QSet<qint64> mutating;
        QSet<qint64> pendingSync;
        QSet<qint64> writable;
        QHash<qint64, Project> projects;
        bool showsProject = false;
        bool canModifyAny = false;
    };
    Followed followedNow(const TaskListItemModel& shown, bool showsProject) const;
    // The tasks whose rows may read differently from those of `shown`, when the session's log reaches back to the
    // lines it shows; none when every row is to be compared.
    std::optional<std::vector<qint64>> editedSince(const Followed& now) const;

    // Whether lines made before may be kept: false once the day changed (their dates read "Today" or "Tomorrow").
    // Called at the start of each pass over the lines.
    bool keepsLines(bool reset);
    // The line of an open or completed row: the one shown when nothing it is made from changed (unless `reuse` is
    // false), else a new one. `row`: where the shown line is looked for first (`TaskListItemModel::find`).
    // `edited` (ids in order): when given, a row shown of a task not in it is kept without a look at its record.
    // `pendingSync`: the tasks waiting to sync, when the row shows it.
    Line taskLine(const TaskListItemModel& shown, const VikunjaTask& task, bool showsProject,
                  const QSet<qint64>* pendingSync, TaskListEntry::Kind kind, bool reuse, qsizetype& row,
                  const std::vector<qint64>* edited = nullptr) const;
    // The record a task line names, where the session holds it.
    const VikunjaTask* record(const TaskListItemModel::Key& key) const;
    // A header, footer or section line: the one shown while it reads the same (unless `reuse` is false).
    Line otherLine(const TaskListItemModel& shown, TaskListEntry line, bool reuse, qsizetype& row) const;

    QPointer<AppSession> m_session;
    List m_list;
    OncePerTurn m_change;
    std::optional<Instant> m_linesDay;
    // The tasks `taskLines` last listed (shared with the screen's copy).
    QList<VikunjaTask> m_listedTasks;
    // The zone of the current pass over the lines.
    Calendar m_calendar = Calendar::system();
    // Whether the open list's rows name their project.
    bool m_showsProject = true;
    std::optional<Followed> m_followed;
};
