#pragma once

#include "Model/VikunjaModels.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>

class AppSession;
class NotificationActionHandling;
class NotificationSettings;

// The application's reminder coordinator: start-up's first reconcile and the foreground refresh, and the settings
// form's switches. It owns the reminder settings, stores the on/off switch itself (asking for permission when
// needed) and reconciles the pending reminders with the tasks.
class NotificationCoordinating
{
public:
    virtual ~NotificationCoordinating() = default;

    // Returns at once once started.
    virtual QCoro::Task<void> start(AppSession& session, NotificationActionHandling* handler) = 0;
    // Nothing while the session restores.
    virtual QCoro::Task<void> refreshOnForeground(AppSession& session) = 0;

    // Fixed for the coordinator's lifetime. None: the coordinator offers no switches, and the settings form shows
    // no Reminders section.
    virtual NotificationSettings* settings() const { return nullptr; }
    // Stores the switch; when turning on, asks for permission while it is undetermined; then reconciles with the
    // session's tasks.
    virtual QCoro::Task<void> setEnabled(bool enabled, QPointer<AppSession> session)
    {
        (void)enabled;
        (void)session;
        co_return;
    }
    // Reconciles the pending reminders with `tasks` now; the newest of several calls wins.
    virtual QCoro::Task<void> reconcileNow(QList<VikunjaTask> tasks)
    {
        (void)tasks;
        co_return;
    }
};
