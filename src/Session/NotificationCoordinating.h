#pragma once

#include "Model/VikunjaModels.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>

class AppSession;
class NotificationSettings;

// The application's reminder coordinator as the settings form drives it: it owns the reminder settings, stores the
// on/off switch itself (asking for permission when needed) and reconciles the pending reminders with the tasks.
class NotificationCoordinating
{
public:
    virtual ~NotificationCoordinating() = default;

    // Fixed for the coordinator's lifetime.
    virtual NotificationSettings* settings() const = 0;
    // Stores the switch; when turning on, asks for permission while it is undetermined; then reconciles with the
    // session's tasks.
    virtual QCoro::Task<void> setEnabled(bool enabled, QPointer<AppSession> session) = 0;
    // Reconciles the pending reminders with `tasks` now; the newest of several calls wins.
    virtual QCoro::Task<void> reconcileNow(QList<VikunjaTask> tasks) = 0;
};
