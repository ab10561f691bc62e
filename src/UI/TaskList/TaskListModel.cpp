/*
 * Builds the lines a TaskListItemModel shows from the session's lists, and later reads the records
 * those lines name. Session signals lead to `changed`; a caller then asks openLines,
 * completedLines or taskLines for a new list, made by walking the shown one and keeping the lines
 * that still hold, and applies it. Painting and measuring come back through rowSource and
 * rowShape, which look the record up by key. The day, calendar, project flag and filter tasks
 * stored by a pass are what those reads rely on, so a pass comes before them.
 */
#include "UI/TaskList/TaskListModel.h"

#include "Model/CompletedTaskSections.h"
#include "Session/AppSession.h"
#include "Session/TaskLookup.h"

#include <QList>

#include <algorithm>

#include <bit>

namespace {

// A digest of what a task row shows of its record, project and flags, by value: the line keeps no text of its own.
// Each step is a bijection of the running value for a given input, so that rows that differ in one plain field never
// share a digest.
class Stamp
{
public:
    void add(bool value) { mix(value); }
    void add(int value) { mix(quint64(value)); }
    void add(qint64 value) { mix(quint64(value)); }
    void add(double value) { mix(std::bit_cast<quint64>(value)); }
    // Text goes in as two steps, its length and its hash. The seed is fixed at 0 so that the same
    // text gives the same digest in each pass, which is what lets digests of two passes be
    // compared.
    void add(const QString& text)
    {
        mix(quint64(text.size()));
        mix(quint64(qHash(QStringView(text), 0)));
    }
    void add(const Utf8Text& text)
    {
        const std::string_view bytes = text.view();
        mix(quint64(bytes.size()));
        mix(quint64(qHash(QByteArrayView(bytes.data(), qsizetype(bytes.size())), 0)));
    }
    void add(const VikunjaUser& user)
    {
        add(user.id);
        add(user.name);
        add(user.username);
    }
    void add(const VikunjaLabel& label)
    {
        add(label.id);
        add(label.title);
        add(label.hexColor);
    }
    // The size goes in before the items, so an item that leaves the end of one list and joins the
    // start of the next still changes the digest. Order counts too: the same labels in another
    // order give another digest.
    template <class T> void add(const QList<T>& list)
    {
        mix(quint64(list.size()));
        for (const T& item : list)
            add(item);
    }
    // Presence is mixed in before the value: an empty optional adds one step with 0, while an
    // optional holding 0 adds a step with 1 and then one with 0.
    template <class T> void add(const std::optional<T>& value)
    {
        mix(value.has_value());
        if (value)
            add(*value);
    }
    // Goes through std::optional so that an unset date and an instant at 0 milliseconds stay
    // apart.
    void add(OptionalInstant value) { add(value.toOptional()); }
    void add(const Instant& instant) { mix(quint64(instant.msecs())); }
    // Never 0, which stands for no digest.
    quint64 value() const { return m_value ? m_value : 1; }

private:
    // Xor with a given value, multiplication by an odd number modulo 2^64 and rotation can each be
    // undone, which is what makes the step a bijection. An even multiplier would break that. The
    // rotation brings the high bits down, where the next multiplication spreads them again.
    static quint64 step(quint64 state, quint64 value) { return std::rotl((state ^ value) * 0x9E3779B97F4A7C15ULL, 29); }
    void mix(quint64 value) { m_value = step(m_value, value); }

    // The start must be the same for each digest, since digests of different passes are compared.
    // It is not 0 because step(0, 0) is 0: leading zero values would leave no trace.
    quint64 m_value = 0xCBF29CE484222325ULL;
};

// Every field `TaskRowSource` takes, and nothing else: a change the row does not show keeps the line.
quint64 stampOf(const VikunjaTask& t, const Project* project, int flags)
{
    // The order of the fields is part of the digest. A field the row starts to show has to be
    // added here as well, or an edit of it alone would leave the digest equal and the old line
    // kept.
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
    // Only the number of attachments counts, so replacing one attachment by another keeps the
    // line.
    s.add(qint64(t.attachments.size()));
    s.add(t.assignees.list());
    s.add(t.labels.list());
    // Mixed in on its own so that a row without a project differs from one whose project has an
    // empty title and colour.
    s.add(project != nullptr);
    if (project) {
        s.add(project->title);
        s.add(project->hexColor);
    }
    return s.value();
}

// The ids in one of two sets and not in the other.
void addDifference(std::vector<qint64>& into, const QSet<qint64>& a, const QSet<qint64>& b)
{
    // Appends without sorting or looking for duplicates: an id may already be in `into` from an
    // earlier call. editedSince puts the result in order afterwards.
    for (const qint64 id : a) {
        if (!b.contains(id))
            into.push_back(id);
    }
    for (const qint64 id : b) {
        if (!a.contains(id))
            into.push_back(id);
    }
}

using SessionSignal = void (AppSession::*)();

// The signals behind what a list's rows are made of: tasks, projects, permissions and flags. The
// completed list leaves out pendingSyncTaskIDsChanged because completed rows do not carry that
// flag, and it hears of its tasks through the completedTasks group instead.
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
    // The rows of a saved filter come from the tasks handed to taskLines, not from the session's
    // completed tasks. The open list does follow that group, as it can show completed tasks under
    // its own.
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
    // Without a session nothing is connected, and the public getters answer with empty values. The
    // private helpers of a pass use m_session unchecked, so whoever calls them tests it first.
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
    // This signal is connected twice: through m_change, as the flag is part of what a row shows,
    // and directly here for those who only need the set of tasks in flight.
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
    // A selection of another kind than a project gives no value, just like no selection. openLines
    // takes that as the sign that rows may come from several projects and must name theirs.
    const std::optional<SidebarSelection> selection = destination();
    if (!selection || selection->kind() != SidebarSelection::Kind::project)
        return std::nullopt;
    return selection->id();
}

// Call it once per pass, before any line is made. It stores the day it compares with, so after
// midnight the first call answers false and a second one in the same pass would answer true. The
// day matters because the digest holds a task's dates but not the day they are shown against.
bool TaskListModel::keepsLines(bool reset)
{
    const Instant day = m_session->calendarDay();
    const bool keeps = !reset && m_linesDay == day;
    m_linesDay = day;
    // One zone for every line of a pass: looking the system's up costs more than a row's dates.
    m_calendar = Calendar::system();
    return keeps;
}

TaskListModel::RowInputs TaskListModel::inputsOf(const VikunjaTask& task, bool showsProject, bool isPendingSync) const
{
    const AppSession& session = *m_session;
    RowInputs inputs;
    inputs.project = shownProject(task, showsProject);
    inputs.isUpdating = session.mutatingTaskIDs().contains(task.id);
    inputs.isPendingSync = isPendingSync;
    inputs.canModify = session.canModifyTask(task);
    return inputs;
}

const Project* TaskListModel::shownProject(const VikunjaTask& task, bool showsProject) const
{
    if (!showsProject)
        return nullptr;
    // The result points at the session's own entry, not at a copy: use it at once and do not store
    // it. An unknown project gives null, and the row is then made as if it had none to show.
    const auto found = m_session->projectsByID().constFind(task.projectID);
    return found != m_session->projectsByID().cend() ? &*found : nullptr;
}

// A task line is settled in up to three steps, cheapest first: kept because its id is not among
// the edited ones, kept because its digest is unchanged, or made anew. `row` follows the shown
// list through `find`, so tasks should be passed in list order.
TaskListModel::Line TaskListModel::taskLine(const TaskListItemModel& shownLines, const VikunjaTask& task,
                                            bool showsProject, const QSet<qint64>* pendingSync,
                                            TaskListEntry::Kind kind, bool reuse, qsizetype& row,
                                            const std::vector<qint64>* edited) const
{
    const TaskListItemModel::Key key{int(kind), task.id};
    const qsizetype shown = reuse ? shownLines.find(key, row) : -1;
    // `edited` must be sorted for the binary search. Null means that nothing is known about edits,
    // and the digest decides; an empty vector means that no row was edited, and a shown line is
    // kept without reading its record.
    if (shown >= 0 && edited && !std::binary_search(edited->cbegin(), edited->cend(), task.id))
        return Line::kept(*shownLines.lineAt(int(shown)), shown);
    const RowInputs inputs = inputsOf(task, showsProject, pendingSync && pendingSync->contains(task.id));
    // The kind takes the low four bits, enough for its values 0 to 5, and the flags take bits 4 to
    // 6. An open task (1) that waits for sync (32) and can be modified (64) gives 97. A kind of 16
    // or more would run into the flags.
    const int flags = int(kind) | (inputs.isUpdating << 4) | (inputs.isPendingSync << 5) | (inputs.canModify << 6);
    const quint64 stamp = stampOf(task, inputs.project, flags);
    if (shown >= 0 && shownLines.lineAt(int(shown))->stamp == stamp)
        return Line::kept(*shownLines.lineAt(int(shown)), shown);
    // The row's content is made from the session's record when it is painted.
    return Line::task(kind, task.id, stamp);
}

TaskListModel::Line TaskListModel::otherLine(const TaskListItemModel& shownLines, TaskListEntry line, bool reuse,
                                             qsizetype& row) const
{
    // Headers and footers have no digest (their stamp is 0), so the one found by key is compared
    // as a whole entry. The entry is moved from only after that comparison.
    const qsizetype shown = reuse ? shownLines.find(line.key(), row) : -1;
    if (shown >= 0 && shownLines.entryOf(*shownLines.lineAt(int(shown))) == line)
        return Line::kept(*shownLines.lineAt(int(shown)), shown);
    return Line::of(std::move(line));
}

TaskListModel::Followed TaskListModel::followedNow(const TaskListItemModel& shown, bool showsProject) const
{
    const AppSession& session = *m_session;
    Followed now;
    now.shown = &shown;
    // The snapshot is taken before the new lines are applied, so it names the count that apply
    // will lead to. Taken at 7 it stores 8, and the next pass trusts it only if the model then
    // stands at 8: a list dropped or a further one applied in between makes it void.
    now.applied = shown.applied() + 1;
    now.tasksVersion = session.tasksVersion();
    now.mutating = session.mutatingTaskIDs();
    now.pendingSync = session.pendingSyncTaskIDs();
    now.writable = session.writableProjectIDs();
    now.projects = session.projectsByID();
    now.showsProject = showsProject;
    // Along with the writable projects, this covers what a row's permission may depend on across
    // the session. A change in either names no single task, so editedSince gives up and the rows
    // are compared by digest.
    now.canModifyAny = session.phase() == SessionPhase::signedIn && !session.isConnectingServer();
    return now;
}

// Gives the ids whose rows may differ from the last pass, sorted and without duplicates. No value
// means "unknown", which is not the same as an empty list, meaning "none".
std::optional<std::vector<qint64>> TaskListModel::editedSince(const Followed& now) const
{
    // Only from the lines this model made last, as they were applied, and while every row reads the same of what
    // the log does not tell.
    if (!m_followed || m_followed->shown != now.shown || m_followed->applied != now.shown->applied() ||
        m_followed->showsProject != now.showsProject || m_followed->canModifyAny != now.canModifyAny ||
        m_followed->writable != now.writable || m_followed->projects != now.projects)
        return std::nullopt;
    const std::optional<QList<qint64>> logged = m_session->taskIDsEditedSince(m_followed->tasksVersion);
    if (!logged)
        return std::nullopt;
    std::vector<qint64> edited(logged->cbegin(), logged->cend());
    // Both directions count, since a row changes when its flag goes off as well as when it comes
    // on. With 7 in flight before and 9 now, both are added.
    addDifference(edited, m_followed->mutating, now.mutating);
    addDifference(edited, m_followed->pendingSync, now.pendingSync);
    // Looked up for every row: a few ids, in order.
    std::sort(edited.begin(), edited.end());
    // A task can come in more than once, for example edited in the log and also gone from the
    // tasks in flight: 7, 7, 3 becomes 3, 7.
    edited.erase(std::unique(edited.begin(), edited.end()), edited.end());
    return edited;
}

QList<TaskListModel::Line> TaskListModel::openLines(const TaskListItemModel& shown, TaskListSortOption sort,
                                                    bool withCompleted, bool reset, bool* hasOpenTasks)
{
    QList<Line> lines;
    bool anyOpen = false;
    if (m_session) {
        const bool reuse = keepsLines(reset);
        const bool showsProject = !destinationProjectID();
        // Remembered for rowFlags, so that a row painted later shows or leaves out its project
        // just as its digest was made.
        m_showsProject = showsProject;
        Followed now = followedNow(shown, showsProject);
        // Reads the snapshot of the previous pass, so it has to run before m_followed is replaced
        // below. When lines may not be reused, the edits are not asked for at all.
        const std::optional<std::vector<qint64>> edited = reuse ? editedSince(now) : std::nullopt;
        const std::vector<qint64>* followed = edited ? &*edited : nullptr;
        m_followed = std::move(now);
        const AppSession::IDSet& pendingSync = m_session->pendingSyncTaskIDs();
        lines.reserve(shown.rowCount() + 8);
        // Where the shown list is followed.
        qsizetype row = 0;
        // Dereferences `followed`, so it may be called only where that is known not to be null, as
        // in the condition of the loop below.
        const auto isEdited = [&](qint64 id) {
            return !followed->empty() && std::binary_search(followed->cbegin(), followed->cend(), id);
        };
        // The open rows of one run (a section, the flat list): thousands of them per pass. `idAt` names the task
        // of a row, `taskAt` reads its record, only for a row not kept as shown.
        const auto openRun = [&](qsizetype count, const auto& idAt, const auto& taskAt) {
            // Null when nothing is shown; shownCount is then 0 and the pointer is never indexed.
            const Line* shownLines = shown.lineAt(0);
            const qsizetype shownCount = shown.rowCount();
            for (qsizetype i = 0; i < count; ++i) {
                // Most rows of a followed list are the ones shown at the next row: kept at once.
                if (followed && row >= 0 && row < shownCount) {
                    const Line& next = shownLines[row];
                    const qint64 id = idAt(i);
                    // The kind is compared as well as the id because a completed row can carry the
                    // same task. When a row does not match, taskLine searches on and moves `row`:
                    // with 4, 5, 9 shown and 5 gone, the walk stands at 5 when 9 is wanted, finds
                    // it one row further and goes on behind it.
                    if (next.key.second == id && next.key.first == int(TaskListEntry::Kind::task) && !isEdited(id)) {
                        lines.append(Line::kept(next, row++));
                        continue;
                    }
                }
                lines.append(taskLine(shown, taskAt(i), showsProject, &pendingSync, TaskListEntry::Kind::task, reuse,
                                      row, followed));
            }
            anyOpen = anyOpen || count > 0;
        };
        // Only the order by due date has sections with headers; any other order gives one flat
        // run.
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
                const qsizetype* positions = group.positions.constData();
                // The return type is spelled out because a plain lambda would deduce VikunjaTask
                // and copy the record at each call. Positions are indexes into `tasks`, so both
                // must come from the same state of the session.
                const auto taskAt = [&](qsizetype i) -> const VikunjaTask& { return tasks.at(positions[i]); };
                openRun(
                    group.positions.size(), [&](qsizetype i) { return taskAt(i).id; }, taskAt);
            }
        } else {
            const QList<qsizetype> positions = m_session->visibleTaskPositionsFlat(sort);
            // Runs parallel to `positions`: entry i of both means the same task. The ids alone are
            // enough to recognise a kept row, so its record is not touched.
            const QList<qint64> ids = m_session->visibleTaskIDsFlat(sort);
            const QList<VikunjaTask>& tasks = m_session->tasks();
            lines.reserve(std::max(lines.capacity(), positions.size() + 8));
            openRun(
                positions.size(), [&](qsizetype i) { return ids.at(i); },
                [&](qsizetype i) -> const VikunjaTask& { return tasks.at(positions.at(i)); });
        }
        if (withCompleted) {
            TaskListEntry header;
            header.kind = TaskListEntry::Kind::completedHeader;
            lines.append(otherLine(shown, std::move(header), reuse, row));
            const QList<VikunjaTask> completed = m_session->completedTasks();
            // Completed rows get neither the project nor the pending flag, in line with what
            // rowFlags answers for them in the open list. The edited ids are not passed on, so
            // these rows are compared by digest.
            for (const VikunjaTask& task : completed)
                lines.append(taskLine(shown, task, false, nullptr, TaskListEntry::Kind::completedTask, reuse, row));
            if (m_session->completedTasksHasMore()) {
                TaskListEntry footer;
                footer.kind = TaskListEntry::Kind::footer;
                lines.append(otherLine(shown, std::move(footer), reuse, row));
            }
        }
    }
    // Written without a session too, as false. Headers and completed tasks do not count as open
    // ones.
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
    // While the session holds completed tasks of another scope, or of none, the list is empty
    // rather than showing rows that belong elsewhere.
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
            lines.append(taskLine(shown, task, true, nullptr, TaskListEntry::Kind::completedTask, reuse, row));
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
    // Kept because record() looks up a saved filter's tasks here and not in the session's list. It
    // must be the list the digests below are made from, or the painted rows would not match them.
    m_listedTasks = tasks;
    qsizetype row = 0;
    lines.reserve(tasks.size());
    const AppSession::IDSet& pendingSync = m_session->pendingSyncTaskIDs();
    for (const VikunjaTask& task : tasks)
        lines.append(taskLine(shown, task, true, &pendingSync, TaskListEntry::Kind::task, reuse, row));
    return lines;
}

// Null for headers and footers, and for a task that has left its list since the line was made. The
// pointer leads into a list that the next change may replace, so callers use it at once or copy
// the record.
const VikunjaTask* TaskListModel::record(const TaskListItemModel::Key& key) const
{
    if (!m_session)
        return nullptr;
    const qint64 id = key.second;
    // Tested before the kind of list, as a completed row is looked up among the session's
    // completed tasks whichever list shows it.
    if (key.first == int(TaskListEntry::Kind::completedTask))
        return TaskLookup::pointerIn(m_session->completedTasks(), id);
    if (key.first != int(TaskListEntry::Kind::task))
        return nullptr;
    if (m_list == List::savedFilter)
        return TaskLookup::pointerIn(m_listedTasks, id);
    const std::optional<qsizetype> index = m_session->indexOfTask(id);
    return index ? &m_session->tasks().at(*index) : nullptr;
}

std::optional<TaskRowSource> TaskListModel::rowSource(const TaskListItemModel::Key& key) const
{
    const VikunjaTask* task = record(key);
    if (!task)
        return std::nullopt;
    const auto [showsProject, isPendingSync] = rowFlags(key, *task);
    const RowInputs inputs = inputsOf(*task, showsProject, isPendingSync);
    // The time is read at the moment of the call, while the calendar is the one the last pass
    // stored in keepsLines.
    return TaskRowSource::of(*task, inputs.project, inputs.isUpdating, inputs.isPendingSync, inputs.canModify,
                             m_session->now(), m_calendar);
}

std::optional<TaskRowShape> TaskListModel::rowShape(const TaskListItemModel::Key& key) const
{
    const VikunjaTask* task = record(key);
    if (!task)
        return std::nullopt;
    const auto [showsProject, isPendingSync] = rowFlags(key, *task);
    // A height needs only whether a project is shown, not which one, so this skips the permission
    // and in-flight lookups that rowSource makes.
    return TaskRowShape::of(*task, shownProject(*task, showsProject) != nullptr, isPendingSync, m_session->now());
}

std::pair<bool, bool> TaskListModel::rowFlags(const TaskListItemModel::Key& key, const VikunjaTask& task) const
{
    // A completed row of the open list names no project, the completed list's does.
    const bool completed = key.first == int(TaskListEntry::Kind::completedTask);
    // Must agree with what the passes give taskLine: false for completed rows in openLines, true
    // in completedLines and taskLines, and the stored flag for open rows. If one side changes
    // alone, the digest describes another row than the one painted.
    const bool showsProject = completed ? m_list == List::completed : m_list == List::savedFilter || m_showsProject;
    return {showsProject, !completed && m_session->pendingSyncTaskIDs().contains(task.id)};
}

std::optional<VikunjaTask> TaskListModel::task(const TaskListEntry& line) const
{
    if (!line.isTask())
        return std::nullopt;
    // The caller gets a copy, which stays valid when the session's lists change, unlike the
    // pointer from record().
    const VikunjaTask* found = record(line.key());
    return found ? std::optional(*found) : std::nullopt;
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
    // Gives the returned reference something lasting to refer to when there is no session.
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
    // True only while there is nothing to show yet: a reload over tasks already listed answers
    // false.
    return m_session && m_session->isLoadingTasks() && m_session->tasks().isEmpty();
}

bool TaskListModel::completedScopeIs(const CompletedTasksScope& scope) const
{
    // A session without a scope matches none; that is tested before the optional is read.
    return m_session && m_session->completedTasksScope() && *m_session->completedTasksScope() == scope;
}

bool TaskListModel::hasCompletedTasks() const
{
    // Answers for whichever scope the session holds. completedScopeIs tells whether that is the
    // one wanted.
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
