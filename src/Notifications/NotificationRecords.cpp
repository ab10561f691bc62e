/*
 * Builds the reminder category afresh on each call, so that both button titles come out in the
 * language installed at that moment.
 */
#include "Notifications/NotificationRecords.h"

#include <QCoreApplication>

NotificationCategory NotificationAction::reminderCategory()
{
    return NotificationCategory{
        NotificationIdentifiers::reminderCategory,
        {{NotificationIdentifiers::completeAction, QCoreApplication::translate("NotificationAction", "Complete")},
         {NotificationIdentifiers::snoozeAction, QCoreApplication::translate("NotificationAction", "Snooze 1 Hour")}}};
}
