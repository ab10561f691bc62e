// What a command row does once activated.
#include "Session/AppSession.h"
#include "UI/Launcher/CommandLauncherView.h"

// Works in two passes. The first switch handles the commands that need no task and returns;
// whatever falls to its default is looked up again in the second switch, with the selected task's
// id at hand. Commands that present something do not call close().
void CommandLauncherView::perform(const LauncherAction& action, AppSession* session)
{
    using Kind = LauncherAction::Kind;
    const auto present = [session](AppPresentation::Kind kind) {
        session->present(AppPresentation::plain(kind));
    };
    const auto close = [session] { session->dismissPresentation(); };

    switch (action.kind) {
    case Kind::newTask:
        present(AppPresentation::Kind::newTask);
        return;
    case Kind::quickGoTo:
        present(AppPresentation::Kind::quickGoTo);
        return;
    case Kind::refresh:
        close();
        session->refresh();
        return;
    case Kind::newProject:
        session->present(AppPresentation::newProject(std::nullopt));
        return;
    case Kind::newLabel:
        present(AppPresentation::Kind::newLabel);
        return;
    case Kind::settings:
        present(AppPresentation::Kind::settings);
        return;
    default:
        break;
    }

    // Task actions: read the selection once; without one the launcher stays open and nothing starts.
    const std::optional<qint64> selectedID = session->selectedTaskID();
    if (!selectedID)
        return;
    const qint64 id = *selectedID;
    switch (action.kind) {
    case Kind::editTask:
        // The task is looked up afresh by id; when that gives nothing, no editor is presented and
        // the launcher is left as it is.
        if (const std::optional<VikunjaTask> task = session->openTask(id))
            session->present(AppPresentation::editTask(*task));
        return;
    case Kind::toggleTask:
        close();
        session->toggleDone(id);
        return;
    case Kind::toggleFlag:
        close();
        // The flag command works on the task's favourite mark.
        session->toggleFavorite(id);
        return;
    case Kind::deleteTask:
        // Closes the launcher itself and asks once it is gone.
        session->requestTaskDeletionAfterDismissingPresentation(id);
        return;
    case Kind::duplicateTask:
        // Looked up before closing, so a task that is not found leaves the launcher open.
        if (const std::optional<VikunjaTask> task = session->openTask(id)) {
            close();
            session->duplicateTask(*task);
        }
        return;
    case Kind::setDueDate:
        close();
        // The target was put into the action when its row was built, so one case serves every due
        // date row. Defer, priority and project rows carry their values the same way.
        session->reschedule(id, action.target);
        return;
    case Kind::setDefer:
        close();
        session->deferTask(id, action.target);
        return;
    case Kind::setPriority:
        close();
        session->setPriority(id, action.priority);
        return;
    case Kind::moveToProject:
        close();
        session->moveTask(id, action.projectID);
        return;
    default:
        return;
    }
}
