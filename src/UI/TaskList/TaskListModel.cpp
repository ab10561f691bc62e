#include "UI/TaskList/TaskListModel.h"

#include "Model/CompletedTaskSections.h"
#include "Session/AppSession.h"
#include "Session/TaskLookup.h"

#include <QList>

#include <algorithm>

#include <bit>

namespace {

// A digest of what a task row shows of its record, project and flags. Each step is a bijection of the running value
// for a given input, so that rows that differ in one plain field never share a digest.
//
// Texts and lists enter by address: a pass reads no text, only where it is stored. That is sound only for what the
// line itself holds (shared with the record it was made from, in its `TaskRowSource`), so that nothing else can be
// stored there while the line lives; equal texts in new copies (a list loaded again) then read as a change, and the
// new line compares equal to the shown one by value.
class Stamp
{
public:
    void add(bool value) { mix(value); }
    void add(int value) { mix(quint64(value)); }
    void add(qint64 value) { mix(quint64(value)); }
    void add(double value) { mix(std::bit_cast<quint64>(value)); }
    void add(const QString& text)
    {
        if (text.isEmpty())
            mix(0); // an empty text is held nowhere, and any empty text reads the same
        else
            mix(step(quint64(quintptr(text.constData())), quint64(text.size())));
    }
    // A list a line holds as a whole.
    template <class T> void add(const QList<T>& list)
    {
        mix(quint64(list.size()));
        mix(list.isEmpty() ? 0 : quint64(quintptr(list.constData())));
    }
    template <class T> void add(const std::optional<T>& value)
    {
        mix(value.has_value());
        if (value)
            add(*value);
    }
    void add(const Instant& instant) { mix(quint64(instant.msecs())); }
    // Never 0, which stands for no digest.
    quint64 value() const { return m_value ? m_value : 1; }

private:
    static quint64 step(quint64 state, quint64 value) { return std::rotl((state ^ value) * 0x9E3779B97F4A7C15ULL, 29); }
    void mix(quint64 value) { m_value = step(m_value, value); }

    quint64 m_value = 0xCBF29CE484222325ULL;
};

// Every field `TaskRowSource` takes, and nothing else: a change the row does not show keeps the line.
quint64 stampOf(const VikunjaTask& t, const Project* project, int flags)
{
    Stamp s;
    s.add(flags);
    s.add(t.id);
    s.add(t.title);
    s.add(t.done);
    s.add(t.doneAt);
    s.add(t.dueDate);
    s.add(t.startDate);
    s.add(t.repeatAfter);
    s.add(t.repeatMode);
    s.add(t.priority);
    s.add(t.hexColor);
    s.add(t.percentDone);
    s.add(t.identifier);
    s.add(t.isFavorite);
    s.add(qint64(t.attachments.size()));
    s.add(t.assignees);
    s.add(t.labels);
    s.add(project != nullptr);
    if (project) {
        s.add(project->title);
        s.add(project->hexColor);
    }
    return s.value();
}

using SessionSignal = void (AppSession::*)();

QList<SessionSignal> followedBy(TaskListModel::List list)
{
    switch (list) {
    case TaskListModel::List::open:
        return {&AppSession::tasksChanged,
                &AppSession::searchTextChanged,
                &AppSession::projectsByIDChanged,
                &AppSession::mutatingTaskIDsChanged,
                &AppSession::pendingSyncTaskIDsChanged,
                &AppSession::writableProjectIDsChanged,
                &AppSession::phaseChanged,
                &AppSession::isConnectingServerChanged,
                &AppSession::isLoadingTasksChanged,
                &AppSession::calendarDayChanged};
    case TaskListModel::List::completed:
        return {&AppSession::isOfflineChanged,       &AppSession::projectsByIDChanged,
                &AppSession::mutatingTaskIDsChanged, &AppSession::writableProjectIDsChanged,
                &AppSession::phaseChanged,           &AppSession::isConnectingServerChanged,
                &AppSession::calendarDayChanged};
    case TaskListModel::List::savedFilter:
        return {&AppSession::isOfflineChanged,          &AppSession::projectsByIDChanged,
                &AppSession::mutatingTaskIDsChanged,    &AppSession::pendingSyncTaskIDsChanged,
                &AppSession::writableProjectIDsChanged, &AppSession::phaseChanged,
                &AppSession::isConnectingServerChanged};
    }
    return {};
}

// The groups of the session's `changed` that a list follows besides its signals.
AppSession::Groups groupsFollowedBy(TaskListModel::List list)
{
    if (list == TaskListModel::List::savedFilter)
        return {};
    return AppSession::Group::completedTasks;
}

} // namespace

TaskListModel::TaskListModel(AppSession* session, List list, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_list(list)
    , m_change(this, [this] { emit changed(); })
{
    if (!session)
        return;
    const QList<SessionSignal> followed = followedBy(list);
    for (const SessionSignal signal : followed)
        connect(session, signal, this, [this] { m_change.request(); });
    connect(session, &AppSession::changed, this, [this, groups = groupsFollowedBy(list)](AppSession::Group group) {
        if (groups.testFlag(group))
            m_change.request();
    });
    connect(session, &AppSession::selectedTaskIDChanged, this, &TaskListModel::selectedTaskChanged);
    connect(session, &AppSession::mutatingTaskIDsChanged, this, &TaskListModel::tasksInFlightChanged);
    if (list == List::open) {
        connect(session, &AppSession::selectionChanged, this, &TaskListModel::destinationChanged);
        connect(session, &AppSession::searchTextChanged, this, &TaskListModel::searchTextChanged);
    }
}

AppSession* TaskListModel::session() const
{
    return m_session;
}

std::optional<SidebarSelection> TaskListModel::destination() const
{
    return m_session ? m_session->selection() : std::nullopt;
}

std::optional<qint64> TaskListModel::destinationProjectID() const
{
    const std::optional<SidebarSelection> selection = destination();
    if (!selection || selection->kind() != SidebarSelection::Kind::project)
        return std::nullopt;
    return selection->id();
}

bool TaskListModel::keepsLines(bool reset)
{
    const Instant day = m_session->calendarDay();
    const bool keeps = !reset && m_linesDay == day;
    m_linesDay = day;
    // One zone for every line of a pass: looking the system's up costs more than a row's dates.
    m_calendar = Calendar::system();
    return keeps;
}

TaskListModel::Line TaskListModel::taskLine(const TaskListItemModel& shownLines, const VikunjaTask& task,
                                            bool showsProject, bool isPendingSync, TaskListEntry::Kind kind, bool reuse,
                                            qsizetype& row) const
{
    const AppSession& session = *m_session;
    const Project* project = nullptr;
    if (showsProject) {
        const auto found = session.projectsByID().constFind(task.projectID);
        if (found != session.projectsByID().cend())
            project = &*found;
    }
    const bool isUpdating = session.mutatingTaskIDs().contains(task.id);
    const bool canModify = session.canModifyTask(task);
    const int flags = int(kind) | (isUpdating << 4) | (isPendingSync << 5) | (canModify << 6);
    const quint64 stamp = stampOf(task, project, flags);
    const Line* shown = reuse ? shownLines.find({int(kind), task.id}, row) : nullptr;
    if (shown && shown->stamp == stamp) {
        const qsizetype shownRow = shownLines.rowOfFound(shown);
        return shownRow >= 0 ? Line::kept(*shown, shownRow) : *shown;
    }
    // The content is made when the row is first painted; a line made again of equal values (a list loaded again)
    // compares equal to the shown one by its source alone.
    auto line = std::make_shared<TaskListEntry>();
    line->kind = kind;
    line->taskID = task.id;
    line->source = TaskRowSource::of(task, project, isUpdating, isPendingSync, canModify, session.now(), m_calendar);
    return Line::of(std::move(line), stamp);
}

TaskListModel::Line TaskListModel::otherLine(const TaskListItemModel& shownLines, TaskListEntry line, bool reuse,
                                             qsizetype& row) const
{
    const Line* shown = reuse ? shownLines.find(line.key(), row) : nullptr;
    if (shown && **shown == line) {
        const qsizetype shownRow = shownLines.rowOfFound(shown);
        return shownRow >= 0 ? Line::kept(*shown, shownRow) : *shown;
    }
    return Line::of(std::move(line));
}

QList<TaskListModel::Line> TaskListModel::openLines(const TaskListItemModel& shown, TaskListSortOption sort,
                                                    bool withCompleted, bool reset, bool* hasOpenTasks)
{
    QList<Line> lines;
    bool anyOpen = false;
    if (m_session) {
        const bool reuse = keepsLines(reset);
        const bool showsProject = !destinationProjectID();
        const AppSession::IDSet& pendingSync = m_session->pendingSyncTaskIDs();
        lines.reserve(shown.rowCount() + 8);
        // Where the shown list is followed.
        qsizetype row = 0;
        const auto open = [&](const VikunjaTask& task) {
            lines.append(taskLine(shown, task, showsProject, pendingSync.contains(task.id), TaskListEntry::Kind::task,
                                  reuse, row));
            anyOpen = true;
        };
        if (sort == TaskListSortOption::dueDate) {
            const QList<TaskSectionGroup> groups = m_session->visibleTaskSections();
            const QList<VikunjaTask>& tasks = m_session->tasks();
            // The first list has no shown lines to size it by: a header and the tasks per section.
            qsizetype wanted = groups.size();
            for (const TaskSectionGroup& group : groups)
                wanted += group.positions.size();
            lines.reserve(std::max(lines.capacity(), wanted + 8));
            for (const TaskSectionGroup& group : groups) {
                TaskListEntry header;
                header.kind = TaskListEntry::Kind::header;
                header.section = group.section;
                header.count = group.positions.size();
                lines.append(otherLine(shown, std::move(header), reuse, row));
                for (const qsizetype position : group.positions)
                    open(tasks.at(position));
            }
        } else {
            const QList<VikunjaTask> tasks = m_session->visibleTasksFlat(sort);
            lines.reserve(std::max(lines.capacity(), tasks.size() + 8));
            for (const VikunjaTask& task : tasks)
                open(task);
        }
        if (withCompleted) {
            TaskListEntry header;
            header.kind = TaskListEntry::Kind::completedHeader;
            lines.append(otherLine(shown, std::move(header), reuse, row));
            const QList<VikunjaTask> completed = m_session->completedTasks();
            for (const VikunjaTask& task : completed)
                lines.append(taskLine(shown, task, false, false, TaskListEntry::Kind::completedTask, reuse, row));
            if (m_session->completedTasksHasMore()) {
                TaskListEntry footer;
                footer.kind = TaskListEntry::Kind::footer;
                lines.append(otherLine(shown, std::move(footer), reuse, row));
            }
        }
    }
    if (hasOpenTasks)
        *hasOpenTasks = anyOpen;
    return lines;
}

QList<TaskListModel::Line> TaskListModel::completedLines(const TaskListItemModel& shown,
                                                         const CompletedTasksScope& scope, bool reset)
{
    QList<Line> lines;
    if (!m_session)
        return lines;
    const bool reuse = keepsLines(reset);
    if (!completedScopeIs(scope))
        return lines;
    const QList<CompletedTaskSectionGroup> groups = CompletedTaskGrouping::sections(
        m_session->completedTasks(), CompletedTaskDateBounds(m_session->now(), Calendar::system()));
    qsizetype row = 0;
    for (const CompletedTaskSectionGroup& group : groups) {
        TaskListEntry header;
        header.kind = TaskListEntry::Kind::groupHeader;
        header.group = int(group.section.value());
        header.title = group.section.title();
        lines.append(otherLine(shown, std::move(header), reuse, row));
        for (const VikunjaTask& task : group.tasks)
            lines.append(taskLine(shown, task, true, false, TaskListEntry::Kind::completedTask, reuse, row));
    }
    // A failed page keeps the footer only under the tasks already shown, where it offers the next try.
    if (m_session->completedTasksHasMore() && (!m_session->completedTasksLoadFailed() || !groups.isEmpty())) {
        TaskListEntry footer;
        footer.kind = TaskListEntry::Kind::footer;
        lines.append(otherLine(shown, std::move(footer), reuse, row));
    }
    return lines;
}

QList<TaskListModel::Line> TaskListModel::taskLines(const TaskListItemModel& shown, const QList<VikunjaTask>& tasks,
                                                    bool reset)
{
    QList<Line> lines;
    if (!m_session)
        return lines;
    const bool reuse = keepsLines(reset);
    m_listedTasks = tasks;
    qsizetype row = 0;
    lines.reserve(tasks.size());
    const AppSession::IDSet& pendingSync = m_session->pendingSyncTaskIDs();
    for (const VikunjaTask& task : tasks)
        lines.append(taskLine(shown, task, true, pendingSync.contains(task.id), TaskListEntry::Kind::task, reuse, row));
    return lines;
}

std::optional<VikunjaTask> TaskListModel::task(const TaskListEntry& line) const
{
    if (!m_session || !line.isTask())
        return std::nullopt;
    const auto byID = [&](const QList<VikunjaTask>& tasks) -> std::optional<VikunjaTask> {
        const auto found = std::find_if(tasks.cbegin(), tasks.cend(), TaskLookup::hasID(line.taskID));
        return found != tasks.cend() ? std::optional(*found) : std::nullopt;
    };
    if (line.kind == TaskListEntry::Kind::completedTask)
        return byID(m_session->completedTasks());
    if (m_list == List::savedFilter)
        return byID(m_listedTasks);
    const std::optional<qsizetype> index = m_session->indexOfTask(line.taskID);
    return index ? std::optional(m_session->tasks().at(*index)) : std::nullopt;
}

QString TaskListModel::title() const
{
    return m_session ? m_session->selectedTitle() : QString();
}

QString TaskListModel::searchText() const
{
    return m_session ? m_session->searchText() : QString();
}

std::optional<qint64> TaskListModel::selectedTaskID() const
{
    return m_session ? m_session->selectedTaskID() : std::nullopt;
}

const QSet<qint64>& TaskListModel::tasksInFlight() const
{
    static const QSet<qint64> none;
    return m_session ? m_session->mutatingTaskIDs() : none;
}

bool TaskListModel::hasTasksInFlight() const
{
    return !tasksInFlight().isEmpty();
}

bool TaskListModel::isOffline() const
{
    return m_session && m_session->isOffline();
}

bool TaskListModel::isLoadingFirstTasks() const
{
    return m_session && m_session->isLoadingTasks() && m_session->tasks().isEmpty();
}

bool TaskListModel::completedScopeIs(const CompletedTasksScope& scope) const
{
    return m_session && m_session->completedTasksScope() && *m_session->completedTasksScope() == scope;
}

bool TaskListModel::hasCompletedTasks() const
{
    return m_session && !m_session->completedTasks().isEmpty();
}

bool TaskListModel::completedTasksHasMore() const
{
    return m_session && m_session->completedTasksHasMore();
}

bool TaskListModel::completedTasksLoadFailed() const
{
    return m_session && m_session->completedTasksLoadFailed();
}

bool TaskListModel::isLoadingCompletedTasks() const
{
    return m_session && m_session->isLoadingCompletedTasks();
}
