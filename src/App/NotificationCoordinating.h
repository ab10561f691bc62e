#pragma once

#include <QCoroTask>

class AppSession;
class NotificationActionHandling;

// What start-up and the foreground refresh need of the notification coordinator: the first reconcile with the
// restored tasks, and a refresh whenever the application becomes active (nothing while the session restores).
class NotificationCoordinating
{
public:
    virtual ~NotificationCoordinating() = default;
    // Returns at once once started.
    virtual QCoro::Task<void> start(AppSession& session, NotificationActionHandling* handler) = 0;
    virtual QCoro::Task<void> refreshOnForeground(AppSession& session) = 0;
};
