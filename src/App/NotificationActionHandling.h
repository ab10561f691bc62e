#pragma once

// The handler of the actions a user takes on the program's notifications ("Complete", "Snooze 1 Hour"), as the
// application delegate holds it from launch on.
class NotificationActionHandling
{
public:
    virtual ~NotificationActionHandling() = default;
    // Makes the handler the receiver of the notification service's action and close events.
    virtual void becomeNotificationCenterDelegate() = 0;
};
