#pragma once

#include "Core/Instant.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// What the reminder notifications are made of, shared by the planner, the scheduler, the handler and every
// notification centre.
namespace NotificationIdentifiers {
inline const QString taskPrefix = QStringLiteral("kovra.task.");
inline const QString snoozePrefix = QStringLiteral("kovra.snooze.");
inline const QString reminderCategory = QStringLiteral("kovra.task.reminder");
inline const QString completeAction = QStringLiteral("kovra.action.complete");
inline const QString snoozeAction = QStringLiteral("kovra.action.snooze");
// The answer of a click on the notification itself.
inline const QString defaultAction = QStringLiteral("default");
// User-info keys of a request.
inline const QString taskIDKey = QStringLiteral("kovra.taskID");
inline const QString workspaceKey = QStringLiteral("kovra.workspace");
} // namespace NotificationIdentifiers

// One notification that ought to be pending.
struct PlannedTaskNotification
{
    QString identifier;
    qint64 taskID = 0;
    QString title;
    QString body;
    Instant fireDate;
    QString categoryIdentifier;
    // "unknown" from the planner; the scheduler stamps the current workspace.
    QString workspaceIdentity = QStringLiteral("unknown");

    // Every notification of one task, its snooze included, shares this thread.
    QString threadIdentifier() const { return NotificationIdentifiers::taskPrefix + QString::number(taskID); }

    bool operator==(const PlannedTaskNotification&) const = default;
};

// A request that a notification centre holds, as the program sees it.
struct PendingNotification
{
    QString identifier;
    // When it fires, in whole seconds; none without a date that is still to come.
    std::optional<Instant> fireDate;
    QString title;
    QString body;
    // Absent when the request carries no stamp, or one that is not text.
    std::optional<QString> workspaceIdentity;

    bool operator==(const PendingNotification&) const = default;
};

struct NotificationActionItem
{
    QString identifier;
    QString title;
    bool operator==(const NotificationActionItem&) const = default;
};

struct NotificationCategory
{
    QString identifier;
    QList<NotificationActionItem> actions;
    bool operator==(const NotificationCategory&) const = default;
};

namespace NotificationAction {
// "kovra.task.reminder" with "Complete" and "Snooze 1 Hour", titles in the current language.
NotificationCategory reminderCategory();
} // namespace NotificationAction

// A user's answer to a delivered notification.
struct NotificationResponse
{
    QString actionIdentifier;
    QString requestIdentifier;
    QString title;
    QVariantMap userInfo;
};
