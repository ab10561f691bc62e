/*
 * Turns the session's tasks into the lines a task list shows and tells the screen when to ask for
 * them again. Session signals reach the constructor's connections, which schedule one coalesced
 * `changed()` or pass a few on at once. The screen then calls one of the line builders with what
 * it shows now. Each builder first calls `keepsLines`, then walks the tasks in order with a `row`
 * cursor into the shown list, so that unchanged lines are handed back instead of made again.
 * Without a session the builders return nothing and the readers give empty or false answers.
 */
#include "UI/TaskList/TaskListPresentation.h"

#include "Model/CompletedTaskSections.h"
#include "Session/AppSession.h"

#include <QList>

#include <bit>

namespace {

// A digest of what a row is made from, by identity: texts and lists by their data (the session's copies of one record
// share it), plain fields by value. Equal digests of records that are alive at once mean the same values.
class Stamp
{
public:
    void add(bool value) { mix(value); }
    void add(int value) { mix(quint64(value)); }
    void add(qint64 value) { mix(quint64(value)); }
    void add(quint64 value) { mix(value); }
    // Compared by bits: 0.0 and -0.0 are equal numbers but give different digests, which only
    // costs a second look at the row.
    void add(double value) { mix(std::bit_cast<quint64>(value)); }
    void add(const QString& text) { addData(text.constData(), text.size()); }
    // Reads the address through `constData`, which does not detach the list; a detached copy would
    // have a new address and every digest would differ.
    template <class T> void add(const QList<T>& list) { addData(list.constData(), list.size()); }
    template <class T> void add(const std::optional<T>& value)
    {
        // Presence is mixed in before the value, so an empty optional (0) and one that holds 0 (1,
        // then 0) give different sequences.
        mix(value.has_value());
        if (value)
            add(*value);
    }
    void add(const Instant& instant) { mix(quint64(instant.msecs())); }
    void add(const VikunjaUser& user)
    {
        add(user.id);
        add(user.name);
        add(user.username);
    }
    // Never 0, which stands for no digest.
    quint64 value() const { return m_value ? m_value : 1; }

private:
    // Equal contents in separate buffers count as different here. That is the harmless direction:
    // `taskLine` then compares the full inputs before it works out the text again.
    void addData(const void* data, qsizetype size)
    {
        mix(quint64(quintptr(data)));
        mix(quint64(size));
    }
    // Each step is a bijection of the running value for a given field, so that records that differ in one field
    // never share a digest.
    void mix(quint64 value) { m_value = (m_value ^ value) * 0x100000001B3ULL; }

    // Must not be 0: from 0, mixing in a 0 gives 0 again, so leading zero or false fields would
    // leave no trace.
    quint64 m_value = 0xCBF29CE484222325ULL;
};

// Digests the task, its project if it names one, and the packed flags, in a fixed order. A field
// that a row shows has to be mixed in here: if it is left out, a change of that field alone leaves
// the digest equal and `taskLine` hands back the old line.
quint64 stampOf(const VikunjaTask& t, const Project* project, int flags)
{
    Stamp s;
    s.add(flags);
    s.add(t.id);
    s.add(t.title);
    s.add(t.description);
    s.add(t.done);
    s.add(t.doneAt);
    s.add(t.dueDate);
    s.add(t.reminders);
    s.add(t.projectID);
    s.add(t.repeatAfter);
    s.add(t.repeatMode);
    s.add(t.priority);
    s.add(t.startDate);
    s.add(t.endDate);
    s.add(t.assignees);
    s.add(t.attachments);
    s.add(t.labels);
    // The container is identified by the address of its first value and its size. `cbegin` keeps
    // it from detaching, and an empty one is given a null address because it has no first value to
    // dereference.
    s.add(quint64(quintptr(t.relatedTasks.isEmpty() ? nullptr : &*t.relatedTasks.cbegin())));
    s.add(qint64(t.relatedTasks.size()));
    s.add(t.hexColor);
    s.add(t.percentDone);
    s.add(t.identifier);
    s.add(t.index);
    s.add(t.isFavorite);
    s.add(t.coverImageAttachmentID);
    s.add(t.bucketID);
    s.add(t.createdBy);
    s.add(t.created);
    s.add(t.updated);
    // The project goes in field by field and not by its pointer, so a project that merely moved in
    // memory keeps the digest while its shared texts stay where they are.
    s.add(project != nullptr);
    if (project) {
        s.add(project->id);
        s.add(project->title);
        s.add(project->description);
        s.add(project->identifier);
        s.add(project->hexColor);
        s.add(project->parentProjectID);
        s.add(project->isArchived);
        s.add(project->isFavorite);
        s.add(project->position);
        s.add(project->maxPermission);
    }
    return s.value();
}

using SessionSignal = void (AppSession::*)();

// The signals after which a list's lines or states may read differently. One signal too few leaves
// the list stale; one too many costs a pass that mostly hands back kept lines.
QList<SessionSignal> followedBy(TaskListPresentation::List list)
{
    switch (list) {
    case TaskListPresentation::List::open:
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
    // Rows made by `completedLines` are never marked as waiting to sync, so the pending set is not
    // followed. The day is, since the date groups depend on it.
    case TaskListPresentation::List::completed:
        return {&AppSession::isOfflineChanged,       &AppSession::projectsByIDChanged,
                &AppSession::mutatingTaskIDsChanged, &AppSession::writableProjectIDsChanged,
                &AppSession::phaseChanged,           &AppSession::isConnectingServerChanged,
                &AppSession::calendarDayChanged};
    case TaskListPresentation::List::savedFilter:
        return {&AppSession::isOfflineChanged,          &AppSession::projectsByIDChanged,
                &AppSession::mutatingTaskIDsChanged,    &AppSession::pendingSyncTaskIDsChanged,
                &AppSession::writableProjectIDsChanged, &AppSession::phaseChanged,
                &AppSession::isConnectingServerChanged};
    }
    return {};
}

// The groups of the session's `changed` that a list follows besides its signals.
AppSession::Groups groupsFollowedBy(TaskListPresentation::List list)
{
    // A saved filter's tasks are handed to `taskLines` by the caller, so the session's completed
    // pages do not matter to it.
    if (list == TaskListPresentation::List::savedFilter)
        return {};
    // The open list needs this group too, because `openLines` can end in a completed section.
    return AppSession::Group::completedTasks;
}

} // namespace

// Makes all connections once, with this object as context, so they end when it is destroyed. The
// list kind is fixed from here on, as the followed signals are chosen by it.
TaskListPresentation::TaskListPresentation(AppSession* session, List list, QObject* parent)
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
    // The groups are worked out once and captured by value; a change in another group schedules
    // nothing.
    connect(session, &AppSession::changed, this, [this, groups = groupsFollowedBy(list)](AppSession::Group group) {
        if (groups.testFlag(group))
            m_change.request();
    });
    // These two are forwarded directly and do not wait for the coalesced change. A change of the
    // tasks in flight is announced twice: here at once, and later through `changed()`, when the
    // rows' updating flag is read again.
    connect(session, &AppSession::selectedTaskIDChanged, this, &TaskListPresentation::selectedTaskChanged);
    connect(session, &AppSession::mutatingTaskIDsChanged, this, &TaskListPresentation::tasksInFlightChanged);
    // A new destination schedules no `changed()` by itself, as `selectionChanged` is not among the
    // followed signals; a new search text does both.
    if (list == List::open) {
        connect(session, &AppSession::selectionChanged, this, &TaskListPresentation::destinationChanged);
        connect(session, &AppSession::searchTextChanged, this, &TaskListPresentation::searchTextChanged);
    }
}

AppSession* TaskListPresentation::session() const
{
    return m_session;
}

std::optional<SidebarSelection> TaskListPresentation::destination() const
{
    return m_session ? m_session->selection() : std::nullopt;
}

// Empty for no session, no choice, or a destination of another kind. `openLines` takes an empty
// result to mean that rows should name their project.
std::optional<qint64> TaskListPresentation::destinationProjectID() const
{
    const std::optional<SidebarSelection> selection = destination();
    if (!selection || selection->kind() != SidebarSelection::Kind::project)
        return std::nullopt;
    return selection->id();
}

// Needs a session, and is to be called exactly once per pass, before the first line is made. It
// records the day as it compares it: with lines from Monday, the first call on Tuesday returns
// false and stores Tuesday, and a second call would return true and let Monday's lines through.
bool TaskListPresentation::keepsLines(bool reset)
{
    const Instant day = m_session->calendarDay();
    const bool keeps = !reset && m_linesDay == day;
    // Stored on a reset as well, so the pass after it can keep the lines that the reset made for
    // this day.
    m_linesDay = day;
    // One zone for every line of a pass: looking the system's up costs more than a row's dates.
    m_calendar = Calendar::system();
    return keeps;
}

// Decides in two steps whether a row can be kept. An equal digest hands back the shown line whole;
// otherwise a new entry is made, which still takes over the old text when its inputs turn out
// equal. Only a real difference pays for `TaskRowContent::make`. It relies on `m_calendar` as set
// by `keepsLines` in the same pass.
TaskListPresentation::Line TaskListPresentation::taskLine(const TaskListViewModel& shownLines, const VikunjaTask& task,
                                                          bool showsProject, bool isPendingSync,
                                                          TaskListEntry::Kind kind, bool reuse, qsizetype& row) const
{
    const AppSession& session = *m_session;
    const Project* project = nullptr;
    if (showsProject) {
        // A project the session does not know leaves `project` null: the row is made without one,
        // though `showsProject` stays true in its inputs.
        const auto found = session.projectsByID().constFind(task.projectID);
        if (found != session.projectsByID().cend())
            project = &*found;
    }
    const bool isUpdating = session.mutatingTaskIDs().contains(task.id);
    const bool canModify = session.canModifyTask(task);
    // The kind takes the low four bits and each flag one bit above them. Kind 1 with updating and
    // modifiable set gives 1 + 16 + 64 = 81. Kinds must stay below 16, or they would run into the
    // flags.
    const quint64 stamp =
        stampOf(task, project, int(kind) | (isUpdating << 4) | (isPendingSync << 5) | (canModify << 6));
    // The key joins kind and id, so a task's open row is not mistaken for its completed one. `row`
    // is passed by reference and carried from line to line through the pass.
    const Line* shown = reuse ? shownLines.find({int(kind), task.id}, row) : nullptr;
    // The line holds the record it was made from, so no other record can have its digest meanwhile.
    if (shown && shown->stamp == stamp) {
        // A line that has a shown row is marked as kept together with that row; with a negative
        // result there is no position to pass on and the plain line is returned.
        const qsizetype shownRow = shownLines.rowOfFound(shown);
        return shownRow >= 0 ? Line::kept(*shown, shownRow) : *shown;
    }
    auto line = std::make_shared<TaskListEntry>();
    line->kind = kind;
    // The project is copied into the inputs, so the line does not depend on the session's table
    // after this call.
    line->inputs = TaskListRowContainer::inputs(task, project ? std::optional<Project>(*project) : std::nullopt,
                                                showsProject, isUpdating, isPendingSync, canModify);
    // Equal inputs in new copies (a list loaded again): the row's text is not worked out again.
    if (shown && (*shown)->inputs == line->inputs)
        line->content = (*shown)->content;
    else
        line->content = TaskRowContent::make(line->inputs, session.now(), m_calendar);
    // The digest travels with the line, ready for the comparison in the next pass.
    return Line::of(std::move(line), stamp);
}

// These lines are small, so they are compared by value and need no digest. A header whose count
// goes from 4 to 5 is no longer equal and is replaced.
TaskListPresentation::Line TaskListPresentation::otherLine(const TaskListViewModel& shownLines, TaskListEntry line,
                                                           bool reuse, qsizetype& row) const
{
    const Line* shown = reuse ? shownLines.find(line.key(), row) : nullptr;
    if (shown && **shown == line) {
        const qsizetype shownRow = shownLines.rowOfFound(shown);
        return shownRow >= 0 ? Line::kept(*shown, shownRow) : *shown;
    }
    return Line::of(std::move(line));
}

// Lines come out in display order: each section's header directly before its tasks, or the flat
// list, then the completed part. The same order lets the cursor move along with the shown list.
QList<TaskListPresentation::Line> TaskListPresentation::openLines(const TaskListViewModel& shown,
                                                                  TaskListSortOption sort, bool withCompleted,
                                                                  bool reset, bool* hasOpenTasks)
{
    QList<Line> lines;
    bool anyOpen = false;
    if (m_session) {
        // Has to come before any line is made, since it also sets the calendar that the rows'
        // dates are worked out with.
        const bool reuse = keepsLines(reset);
        const bool showsProject = !destinationProjectID();
        const AppSession::IDSet& pendingSync = m_session->pendingSyncTaskIDs();
        // The new list is usually about as long as the shown one; the 8 leave room for a few added
        // lines and are no limit.
        lines.reserve(shown.rowCount() + 8);
        // Where the shown list is followed.
        qsizetype row = 0;
        const auto open = [&](const VikunjaTask& task) {
            lines.append(taskLine(shown, task, showsProject, pendingSync.contains(task.id), TaskListEntry::Kind::task,
                                  reuse, row));
            // Set only for open tasks, so a list of headers or completed rows alone still reports
            // none.
            anyOpen = true;
        };
        if (sort == TaskListSortOption::dueDate) {
            // Held const: a loop over the returned copy itself would detach it from the session's cache.
            const QList<TaskSectionGroup> groups = m_session->visibleTaskSections();
            for (const TaskSectionGroup& group : groups) {
                TaskListEntry header;
                header.kind = TaskListEntry::Kind::header;
                header.section = group.section;
                header.count = group.tasks.size();
                lines.append(otherLine(shown, std::move(header), reuse, row));
                for (const VikunjaTask& task : group.tasks)
                    open(task);
            }
        } else {
            const QList<VikunjaTask> tasks = m_session->visibleTasksFlat(sort);
            for (const VikunjaTask& task : tasks)
                open(task);
        }
        // The header is added even when there are no completed tasks. The scope of the session's
        // completed pages is not compared here; the caller decides through `withCompleted`.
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
    // Written without a session too, as false, so the caller never reads a leftover value. The
    // pointer itself may be null.
    if (hasOpenTasks)
        *hasOpenTasks = anyOpen;
    return lines;
}

// An empty result can mean no session, another scope, or no completed tasks; callers that must
// tell these apart ask `completedScopeIs` and the other readers.
QList<TaskListPresentation::Line> TaskListPresentation::completedLines(const TaskListViewModel& shown,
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
        // Unlike the completed section of `openLines`, these rows name their project.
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

// Keeps the caller's order and adds no headers or footer. An empty `tasks` gives an empty list.
QList<TaskListPresentation::Line> TaskListPresentation::taskLines(const TaskListViewModel& shown,
                                                                  const QList<VikunjaTask>& tasks, bool reset)
{
    QList<Line> lines;
    if (!m_session)
        return lines;
    const bool reuse = keepsLines(reset);
    qsizetype row = 0;
    lines.reserve(tasks.size());
    const AppSession::IDSet& pendingSync = m_session->pendingSyncTaskIDs();
    for (const VikunjaTask& task : tasks)
        lines.append(taskLine(shown, task, true, pendingSync.contains(task.id), TaskListEntry::Kind::task, reuse, row));
    return lines;
}

QString TaskListPresentation::title() const
{
    return m_session ? m_session->selectedTitle() : QString();
}

QString TaskListPresentation::searchText() const
{
    return m_session ? m_session->searchText() : QString();
}

std::optional<qint64> TaskListPresentation::selectedTaskID() const
{
    return m_session ? m_session->selectedTaskID() : std::nullopt;
}

// Returns a reference, so the case without a session needs a set that outlives the call; hence the
// static one.
const QSet<qint64>& TaskListPresentation::tasksInFlight() const
{
    static const QSet<qint64> none;
    return m_session ? m_session->mutatingTaskIDs() : none;
}

bool TaskListPresentation::hasTasksInFlight() const
{
    return !tasksInFlight().isEmpty();
}

bool TaskListPresentation::isOffline() const
{
    return m_session && m_session->isOffline();
}

// True only while there is nothing to show: a reload with tasks already in the session does not
// count.
bool TaskListPresentation::isLoadingFirstTasks() const
{
    return m_session && m_session->isLoadingTasks() && m_session->tasks().isEmpty();
}

// The scope is optional and is checked before it is dereferenced; a session with no completed
// scope matches none, and `completedLines` then returns nothing.
bool TaskListPresentation::completedScopeIs(const CompletedTasksScope& scope) const
{
    return m_session && m_session->completedTasksScope() && *m_session->completedTasksScope() == scope;
}

bool TaskListPresentation::hasCompletedTasks() const
{
    return m_session && !m_session->completedTasks().isEmpty();
}

bool TaskListPresentation::completedTasksHasMore() const
{
    return m_session && m_session->completedTasksHasMore();
}

bool TaskListPresentation::completedTasksLoadFailed() const
{
    return m_session && m_session->completedTasksLoadFailed();
}

bool TaskListPresentation::isLoadingCompletedTasks() const
{
    return m_session && m_session->isLoadingCompletedTasks();
}
