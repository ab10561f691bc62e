#pragma once

#include "Model/VikunjaModels.h"
#include "Session/TaskListEdit.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

// The reminder scheduler as the session and the notification-action handler see it. Both hold it weakly; the
// session hands it every new task list.
class TaskNotificationScheduling
{
public:
    // Names the current workspace, so that the scheduler can tell one account's notifications from another's.
    using WorkspaceIdentityProvider = std::function<QString()>;

    virtual ~TaskNotificationScheduling() = default;

    // The session's open tasks changed; the scheduler keeps what it plans from and reconciles a little later. It
    // must not keep `tasks` itself: the session changes its records in place.
    virtual void tasksDidChange(const QList<VikunjaTask>& tasks) = 0;
    // The same, made from the list handed last by the one `edit`, which a scheduler may follow alone.
    virtual void taskListEdited(const QList<VikunjaTask>& tasks, const TaskListEdit& edit)
    {
        (void)edit;
        tasksDidChange(tasks);
    }
    virtual void setWorkspaceIdentityProvider(WorkspaceIdentityProvider provider) = 0;
    // "Snooze 1 Hour" on a notification of the open task `taskID`: the same notification again an hour from now.
    virtual QCoro::Task<void> snooze(qint64 taskID, QString title)
    {
        (void)taskID;
        (void)title;
        co_return;
    }
    // The workspace's tasks were given new ids (old to new) in the workspace now stamped `workspace`, as when a local
    // workspace moves to a server: their pending reminders and snoozes follow them. Runs before any reconcile asked
    // for later.
    virtual QCoro::Task<void> tasksMoved(QHash<qint64, qint64> taskIDs, QString workspace)
    {
        (void)taskIDs;
        (void)workspace;
        co_return;
    }
};
