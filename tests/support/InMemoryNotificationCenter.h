/*
 * Keeps two lists, pending and delivered, that its coroutine methods edit in place, and logs the
 * arguments of the changing calls beside them. A test fills the lists, runs its code, then
 * compares both the end state and the log. Nothing here moves a request from pending to delivered
 * or calls the delegate, so a test does both by hand.
 */
#pragma once

// A notification centre in memory, for what the desktop centre never holds: a request without a stamp, another
// program's request, a permission not yet determined. It records every call.

#include "Notifications/NotificationCenterClient.h"
#include "Notifications/TaskNotificationPlanner.h"

#include <QCoroTimer>
#include <QPair>
#include <QStringList>

#include <chrono>

class InMemoryNotificationCenter : public NotificationCenterClient
{
public:
    QList<PendingNotification> pending;
    QList<PendingNotification> delivered;
    NotificationAuthorizationStatus status = NotificationAuthorizationStatus::authorized;
    // What a permission request turns a not-determined status into.
    NotificationAuthorizationStatus answer = NotificationAuthorizationStatus::authorized;
    // The notifications as handed to add(), repeats included; `pending` holds what became of them.
    QList<PlannedTaskNotification> added;
    QList<QStringList> removedPending;
    QList<QStringList> removedDelivered;
    QList<QList<NotificationCategory>> categorySets;
    QList<QPair<QHash<qint64, qint64>, QString>> moves;
    int authorizationRequests = 0;
    int pendingReads = 0;
    // Not owned: whoever sets it must keep it alive for as long as a test calls through it.
    NotificationCenterDelegate* delegate = nullptr;

    QCoro::Task<NotificationAuthorizationStatus> authorizationStatus() override { co_return status; }
    QCoro::Task<void> requestAuthorization() override
    {
        ++authorizationRequests;
        // A status already determined stays as it is, though the request is still counted.
        if (status == NotificationAuthorizationStatus::notDetermined)
            status = answer;
        co_return;
    }
    QCoro::Task<QList<PendingNotification>> pendingNotifications() override
    {
        // Counted before the wait, so a read still suspended already shows. The list is copied
        // after it, so changes made meanwhile are in the answer.
        ++pendingReads;
        // A real centre answers on a later turn of the event loop.
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        // A copy: QCoro moves from an lvalue handed to co_return.
        QList<PendingNotification> copy = pending;
        co_return copy;
    }
    QCoro::Task<QList<PendingNotification>> deliveredNotifications() override
    {
        QList<PendingNotification> copy = delivered;
        co_return copy;
    }
    QCoro::Task<void> add(PlannedTaskNotification notification) override
    {
        added.append(notification);
        // Integer division drops the milliseconds: a fire date of 1999 ms is pending at second 1,
        // while `added` keeps 1999.
        PendingNotification request{notification.identifier, Instant::fromSecs(notification.fireDate.msecs() / 1000),
                                    notification.title, notification.body, notification.workspaceIdentity};
        // One request per identifier: a repeat replaces the earlier one in its place, and the
        // early return keeps it from being appended too.
        for (PendingNotification& existing : pending) {
            if (existing.identifier == request.identifier) {
                existing = request;
                co_return;
            }
        }
        pending.append(request);
    }
    QCoro::Task<void> removePending(QStringList identifiers) override
    {
        // Sorted so that tests need not know the caller's order; identifiers that match nothing
        // are logged as well.
        identifiers.sort();
        removedPending.append(identifiers);
        pending.removeIf([&](const PendingNotification& p) { return identifiers.contains(p.identifier); });
        co_return;
    }
    QCoro::Task<void> removeDelivered(QStringList identifiers) override
    {
        identifiers.sort();
        removedDelivered.append(identifiers);
        delivered.removeIf([&](const PendingNotification& p) { return identifiers.contains(p.identifier); });
        co_return;
    }
    void setCategories(QList<NotificationCategory> categories) override { categorySets.append(categories); }
    void setDelegate(NotificationCenterDelegate* d) override { delegate = d; }
    QCoro::Task<void> moveTasks(QHash<qint64, qint64> taskIDs, QString workspace) override
    {
        moves.append({taskIDs, workspace});
        for (QList<PendingNotification>* list : {&pending, &delivered}) {
            for (PendingNotification& request : *list) {
                std::optional<qint64> id = TaskNotificationPlanner::taskID(request.identifier);
                if (!id)
                    id = TaskNotificationPlanner::snoozedTaskID(request.identifier);
                // Requests that name no task, or a task outside the map, keep both identifier and
                // workspace.
                if (!id || !taskIDs.contains(*id))
                    continue;
                // Each request is looked up once, by its old id, so a swap such as 1 to 2 and 2 to
                // 1 comes out right.
                request.identifier =
                    *TaskNotificationPlanner::identifierForTask(request.identifier, taskIDs.value(*id));
                request.workspaceIdentity = workspace;
            }
        }
        co_return;
    }

    QStringList pendingIdentifiers() const
    {
        QStringList out;
        for (const PendingNotification& p : pending)
            out.append(p.identifier);
        out.sort();
        return out;
    }
};
