#pragma once

#include <QCoroTask>
#include <QPointer>

#include <memory>

class AppSession;
class TaskNotificationScheduling;

// The handler of the actions a user takes on the program's notifications ("Complete", "Snooze 1 Hour", a click),
// as the application delegate holds it from launch on and the reminder coordinator wires it.
class NotificationActionHandling
{
public:
    virtual ~NotificationActionHandling() = default;
    // Makes the handler the receiver of the notification service's answers.
    virtual void becomeNotificationCenterDelegate() = 0;
    // Both held weakly: the application owns the session, the coordinator the scheduler.
    virtual void attach(QPointer<AppSession> session, std::weak_ptr<TaskNotificationScheduling> scheduler)
    {
        (void)session;
        (void)scheduler;
    }
    // Carries out the answers queued until the session could take them (none while it restores).
    virtual QCoro::Task<void> flushPending() { co_return; }
};
