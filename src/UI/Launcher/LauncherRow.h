#pragma once

#include "Model/TaskDates.h"
#include "Model/TaskPriority.h"
#include "Session/SessionValues.h"

#include <QString>

#include <optional>

// What the launcher lists: destinations alone, or commands, destinations and tasks.
enum class CommandLauncherMode { quickGoTo, commandPalette };

// What a command row does. Equal by case and by the payload of that case only.
struct LauncherAction
{
    enum class Kind {
        newTask,
        quickGoTo,
        refresh,
        editTask,
        toggleTask,
        toggleFlag,
        deleteTask,
        duplicateTask,
        setDueDate,
        setDefer,
        setPriority,
        moveToProject,
        newProject,
        newLabel,
        settings
    };

    Kind kind = Kind::newTask;
    // `setDueDate` and `setDefer`.
    RescheduleTarget target = RescheduleTarget::today;
    // `setPriority`.
    TaskPriority priority = TaskPriority::unset;
    // `moveToProject`.
    qint64 projectID = 0;

    static LauncherAction plain(Kind kind) { return LauncherAction{kind}; }
    static LauncherAction setDueDate(RescheduleTarget target) { return {Kind::setDueDate, target}; }
    static LauncherAction setDefer(RescheduleTarget target) { return {Kind::setDefer, target}; }
    static LauncherAction setPriority(TaskPriority priority)
    {
        return {Kind::setPriority, RescheduleTarget::today, priority};
    }
    static LauncherAction moveToProject(qint64 id) { return {Kind::moveToProject, RescheduleTarget::today, {}, id}; }

    bool operator==(const LauncherAction& other) const
    {
        return kind == other.kind && target.value() == other.target.value() &&
               priority.value() == other.priority.value() && projectID == other.projectID;
    }
};

// What a row points to, and so its identity in a list.
struct LauncherRowKind
{
    enum class Case { action, destination, task };

    Case kind = Case::action;
    LauncherAction action;
    SidebarSelection destination;
    qint64 taskID = 0;

    static LauncherRowKind forAction(LauncherAction action) { return {Case::action, action, {}, 0}; }
    static LauncherRowKind forDestination(SidebarSelection destination)
    {
        return {Case::destination, {}, destination, 0};
    }
    static LauncherRowKind forTask(qint64 id) { return {Case::task, {}, {}, id}; }

    bool operator==(const LauncherRowKind& other) const
    {
        return kind == other.kind && action == other.action && destination == other.destination &&
               taskID == other.taskID;
    }
};

// One result row. Titles, subtitles and paths may come from the server: they are plain text.
struct LauncherRow
{
    LauncherRowKind kind;
    QString title;
    std::optional<QString> subtitle;
    // A system symbol name (IconTable::forSymbol).
    QString systemImage;
    // A hint only: it binds no key.
    std::optional<QString> shortcut;
    // The stored hex colour of the project or label the row stands for (may be empty).
    std::optional<QString> projectColor;
    bool isEnabled = true;
    bool isDestructive = false;

    bool operator==(const LauncherRow&) const = default;
};
