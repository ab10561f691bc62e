#pragma once

#include "Core/JSONCoding.h"
#include "Model/TaskDates.h"
#include "Model/TaskSort.h"
#include "Model/VikunjaModels.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

// The small plain values the session holds and hands to its views. Equality compares every field (for the
// enumerations: the case and its payload).

// What the root view shows: the launch restore, the sign-in screens or the main window.
enum class SessionPhase { restoring, signedOut, signedIn };

// Where the main list points.
class SidebarSelection
{
public:
    enum class Kind {
        all,
        today,
        upcoming,
        forecast,
        favorites,
        constellation,
        completed,
        project,
        label,
        savedFilter
    };

    constexpr SidebarSelection(Kind kind = Kind::all)
        : m_kind(kind)
    {}

    static constexpr SidebarSelection all() { return SidebarSelection(Kind::all); }
    static constexpr SidebarSelection today() { return SidebarSelection(Kind::today); }
    static constexpr SidebarSelection upcoming() { return SidebarSelection(Kind::upcoming); }
    static constexpr SidebarSelection forecast() { return SidebarSelection(Kind::forecast); }
    static constexpr SidebarSelection favorites() { return SidebarSelection(Kind::favorites); }
    static constexpr SidebarSelection constellation() { return SidebarSelection(Kind::constellation); }
    static constexpr SidebarSelection completed() { return SidebarSelection(Kind::completed); }
    static SidebarSelection project(qint64 id) { return SidebarSelection(Kind::project, id); }
    static SidebarSelection label(qint64 id) { return SidebarSelection(Kind::label, id); }
    static SidebarSelection savedFilter(qint64 id) { return SidebarSelection(Kind::savedFilter, id); }

    // The five smart lists, in sidebar order; the constellation and the completed list are not among them.
    static QList<SidebarSelection> allCases();

    Kind kind() const { return m_kind; }
    // The record id of `project`, `label` and `savedFilter`; absent for the other cases.
    std::optional<qint64> id() const { return m_id; }

    bool operator==(const SidebarSelection&) const = default;

private:
    constexpr SidebarSelection(Kind kind, qint64 id)
        : m_kind(kind)
        , m_id(id)
    {}

    Kind m_kind;
    std::optional<qint64> m_id;
};
size_t qHash(const SidebarSelection& selection, size_t seed = 0);

// The one sheet or panel shown over the main window.
class AppPresentation
{
public:
    enum class Kind {
        editTask,
        newProject,
        editProject,
        editLabel,
        projectInfo,
        newTask,
        quickGoTo,
        commandPalette,
        settings,
        newLabel,
        connectServer
    };

    // The identity of a presentation: its case with each record replaced by the record's id. Two presentations
    // with equal ids are the same sheet, so a sheet stays up while the record it shows changes.
    struct ID
    {
        Kind kind = Kind::newTask;
        // The record's id; for `newProject` the optional parent id.
        std::optional<qint64> recordID;

        bool operator==(const ID&) const = default;
    };

    static AppPresentation editTask(VikunjaTask task) { return AppPresentation(Kind::editTask, std::move(task)); }
    static AppPresentation newProject(std::optional<qint64> parentID) { return {Kind::newProject, parentID}; }
    static AppPresentation editProject(Project project) { return {Kind::editProject, std::move(project)}; }
    static AppPresentation editLabel(VikunjaLabel label) { return {Kind::editLabel, std::move(label)}; }
    static AppPresentation projectInfo(Project project) { return {Kind::projectInfo, std::move(project)}; }
    // The cases without payload: newTask, quickGoTo, commandPalette, settings, newLabel, connectServer.
    static AppPresentation plain(Kind kind) { return AppPresentation(kind, std::monostate()); }

    Kind kind() const { return m_kind; }
    ID id() const;

    const VikunjaTask* task() const { return std::get_if<VikunjaTask>(&m_payload); }
    const Project* project() const { return std::get_if<Project>(&m_payload); }
    const VikunjaLabel* label() const { return std::get_if<VikunjaLabel>(&m_payload); }
    std::optional<qint64> parentID() const;

    bool operator==(const AppPresentation& other) const;

private:
    using Payload = std::variant<std::monostate, VikunjaTask, Project, VikunjaLabel, std::optional<qint64>>;
    AppPresentation(Kind kind, Payload payload)
        : m_kind(kind)
        , m_payload(std::move(payload))
    {}

    Kind m_kind;
    Payload m_payload;
};

// The records behind the confirmation dialogs.

struct PendingTaskDeletion
{
    VikunjaTask task;

    bool operator==(const PendingTaskDeletion& other) const { return task == other.task; }
};

struct PendingProjectDeletion
{
    qint64 id = 0;
    QString title;
    // Projects below it at any depth.
    qint64 descendantCount = 0;
    // Loaded open tasks in it and below it.
    qint64 openTaskCount = 0;

    bool operator==(const PendingProjectDeletion&) const = default;
};

struct PendingLabelDeletion
{
    qint64 id = 0;
    QString title;

    bool operator==(const PendingLabelDeletion&) const = default;
};

struct PendingCommentDeletion
{
    qint64 taskID = 0;
    qint64 commentID = 0;
    qint64 projectID = 0;

    bool operator==(const PendingCommentDeletion&) const = default;
};

struct PendingProjectArchive
{
    qint64 id = 0;
    QString title;

    bool operator==(const PendingProjectArchive&) const = default;
};

// One sidebar label row.
struct TaskLabelSummary
{
    // The label's id.
    qint64 id = 0;
    VikunjaLabel label;
    qint64 openTaskCount = 0;

    bool operator==(const TaskLabelSummary&) const = default;
};
size_t qHash(const TaskLabelSummary& summary, size_t seed = 0);

// One finished task change, for views that keep their own copies of tasks. Sequence numbers start at 1 and grow
// by one per entry, so a reader that remembers the last one it saw can tell whether it missed any.
struct TaskResolution
{
    // A task that left the open list because it is done, as the backend returned it.
    struct Completed
    {
        VikunjaTask task;
        bool operator==(const Completed& other) const { return task == other.task; }
    };
    // The id of a removed task.
    struct Deleted
    {
        qint64 id = 0;
        bool operator==(const Deleted&) const = default;
    };
    // A task created offline under a local id that the server has now given its own id.
    struct Rekeyed
    {
        qint64 oldID = 0;
        VikunjaTask task;
        bool operator==(const Rekeyed& other) const { return oldID == other.oldID && task == other.task; }
    };
    using Kind = std::variant<Completed, Deleted, Rekeyed>;

    qint64 sequence = 0;
    Kind kind;

    bool operator==(const TaskResolution& other) const { return sequence == other.sequence && kind == other.kind; }
};

// Which completed list is paged in: one project's, or all projects'.
struct CompletedTasksScope
{
    // Absent: all projects.
    std::optional<qint64> projectID;

    static CompletedTasksScope all() { return {}; }
    static CompletedTasksScope project(qint64 id) { return {id}; }

    bool operator==(const CompletedTasksScope&) const = default;
};

// One date section of the visible list: where its tasks stand in the session's `tasks` as they were when read, in
// that order. Positions, not copies, so that the sections hold no second record of any task.
struct TaskSectionGroup
{
    TaskDateSection section;
    QList<qsizetype> positions;

    bool operator==(const TaskSectionGroup& other) const
    {
        return section == other.section && positions == other.positions;
    }
};

// The keys a cached visible list was computed for; a cached result is reused only while its key still holds.
struct VisibleSectionsCacheKey
{
    qint64 tasksVersion = 0;
    std::optional<SidebarSelection> selection;
    QString searchText;
    Instant calendarDay;

    bool operator==(const VisibleSectionsCacheKey&) const = default;
};

struct VisibleFlatCacheKey
{
    qint64 tasksVersion = 0;
    std::optional<SidebarSelection> selection;
    QString searchText;
    TaskListSortOption sort;

    bool operator==(const VisibleFlatCacheKey& other) const
    {
        return tasksVersion == other.tasksVersion && selection == other.selection && searchText == other.searchText &&
               sort.value() == other.sort.value();
    }
};

// The credential for the server that a local workspace moves to.
struct ServerCredential
{
    struct Password
    {
        QString password;
        // May be empty.
        QString totpPasscode;
        bool operator==(const Password&) const = default;
    };
    struct APIToken
    {
        QString token;
        bool operator==(const APIToken&) const = default;
    };

    std::variant<Password, APIToken> value;

    bool operator==(const ServerCredential&) const = default;
};

// The label and assignee choice made in the task editor, handed to a save as a whole.
struct TaskRelationshipEdits
{
    QList<VikunjaLabel> labels;
    QList<VikunjaUser> assignees;

    bool operator==(const TaskRelationshipEdits&) const = default;
};
