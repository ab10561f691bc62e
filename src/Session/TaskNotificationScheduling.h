#pragma once

#include "Model/VikunjaModels.h"

#include <QList>
#include <QString>

#include <functional>

// The reminder scheduler as the session sees it. The session holds it weakly and hands it every new task list.
class TaskNotificationScheduling
{
public:
    // Names the current workspace, so that the scheduler can tell one account's notifications from another's.
    using WorkspaceIdentityProvider = std::function<QString()>;

    virtual ~TaskNotificationScheduling() = default;

    // The session's open tasks changed; the scheduler keeps them and reconciles a little later.
    virtual void tasksDidChange(const QList<VikunjaTask>& tasks) = 0;
    virtual void setWorkspaceIdentityProvider(WorkspaceIdentityProvider provider) = 0;
};
