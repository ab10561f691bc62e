#pragma once

#include "Notifications/NotificationRecords.h"
#include "Session/NotificationSettings.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QStringList>

// Receives the answers to the notifications a centre delivered.
class NotificationCenterDelegate
{
public:
    virtual ~NotificationCenterDelegate() = default;
    virtual void didReceive(NotificationResponse response) = 0;
};

// The one door to a notification centre: the permission, the pending and delivered requests, adding and removing
// them. Nothing here fails: a centre that cannot do something leaves it undone. GUI thread.
class NotificationCenterClient
{
public:
    virtual ~NotificationCenterClient() = default;

    virtual QCoro::Task<NotificationAuthorizationStatus> authorizationStatus() = 0;
    // Asks the user where the centre can; afterwards the status is read again.
    virtual QCoro::Task<void> requestAuthorization() = 0;
    // Every pending request of the program, whatever its identifier, in the centre's order.
    virtual QCoro::Task<QList<PendingNotification>> pendingNotifications() = 0;
    virtual QCoro::Task<QList<PendingNotification>> deliveredNotifications() = 0;
    // A request of the same identifier is replaced; a request the centre refuses is simply not pending.
    virtual QCoro::Task<void> add(PlannedTaskNotification notification) = 0;
    virtual QCoro::Task<void> removePending(QStringList identifiers) = 0;
    virtual QCoro::Task<void> removeDelivered(QStringList identifiers) = 0;
    // The categories whose actions delivered notifications offer; replaces the earlier set.
    virtual void setCategories(QList<NotificationCategory> categories) = 0;
    // Null: answers go nowhere. The delegate must outlive the centre or unset itself.
    virtual void setDelegate(NotificationCenterDelegate* delegate) = 0;
    // The tasks were given new ids (old to new), in the workspace stamped `workspace`, as when a workspace moves to
    // a server: their pending and delivered requests follow them, under identifiers of the new ids. Requests of
    // other tasks stay as they are, unless one of the moved requests takes their identifier.
    virtual QCoro::Task<void> moveTasks(QHash<qint64, qint64> taskIDs, QString workspace) = 0;
};
