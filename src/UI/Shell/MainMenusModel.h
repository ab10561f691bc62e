#pragma once

#include "Model/TaskPriority.h"
#include "Model/VikunjaModels.h"
#include "UI/Shell/AppContext.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

// Between the session and the main window's menus: which items the menus offer, which are enabled, the state the
// task toggles name, and what triggering an item does. `changed()` comes at once with each change of what these
// read (never only when a menu opens), since a shortcut fires only on an enabled action. The reads and commands are
// virtual, so that a test can stand a subclass in.
class MainMenusModel : public QObject
{
    Q_OBJECT

public:
    enum class Command {
        newTask,
        quickEntry,
        settings,
        quit,
        zoomIn,
        zoomOut,
        actualSize,
        quickGoTo,
        commandPalette,
        constellation,
        refresh,
        editTask,
        toggleDone,
        toggleFlag,
        // The priority submenu; its items call `setPriority`.
        priority,
        duplicateTask,
        deleteTask,
    };

    // What the window offers besides the context.
    struct Services
    {
        // New Task has a sheet to open.
        bool hasNewTaskSheet = false;
        // Opens the quick-entry panel; none leaves the item out.
        std::function<void()> presentQuickEntry;
        std::function<void()> showSettings;
        std::function<void()> quit;
    };

    static constexpr double zoomStep = 0.05;
    static constexpr double minimumZoom = 0.75;
    static constexpr double maximumZoom = 1.5;

    // Without a session the session's items stay disabled and do nothing.
    MainMenusModel(const AppContext& context, Services services, QObject* parent = nullptr);

    // Whether the menus show the item: Quick Entry only with its panel, Constellation while the chart is on.
    virtual bool isOffered(Command command) const;
    virtual bool isEnabled(Command command) const;
    // What a task toggle names: the selected task is done (`toggleDone`) or flagged (`toggleFlag`).
    virtual bool isOn(Command command) const;
    // Does what the item says; a disabled item's command does nothing harmful but is not expected.
    virtual void trigger(Command command);
    // Sets the selected task's priority, even the one it has.
    virtual void setPriority(TaskPriority priority);

signals:
    void changed();

private:
    bool isSignedIn() const;
    bool canPresent() const;
    // Only the open list counts: a task picked from the completed list or a saved filter is not in it.
    std::optional<VikunjaTask> selectedTask() const;
    bool canChangeSelectedTask() const;
    double zoom() const;
    void setZoom(double zoom);

    AppContext m_context;
    QPointer<AppSession> m_session;
    Services m_services;
};
