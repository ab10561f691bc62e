#pragma once

#include <QSettings>

#include <memory>

class AppSession;
class AppearanceSettings;
class ConstellationSettings;
class DiagnosticsSettings;
class NotificationCoordinating;
class NotificationSettings;
class QuickEntryShortcutSettings;
class ReduceMotionSource;

// What every window and screen is handed: the session and the settings objects, all owned by the application and
// living for the whole run. A member left null is a feature this window does not offer (the settings sheet has no
// quick-entry chord, for instance). Passed by value; it holds no ownership beyond the shared store.
struct AppContext
{
    AppSession* session = nullptr;
    // The user-defaults store the settings objects and the stored view settings read.
    std::shared_ptr<QSettings> defaults;
    AppearanceSettings* appearance = nullptr;
    DiagnosticsSettings* diagnostics = nullptr;
    ConstellationSettings* constellation = nullptr;
    NotificationSettings* notifications = nullptr;
    QuickEntryShortcutSettings* quickEntryShortcut = nullptr;
    // Reminders are offered only once the application has a coordinator that acts on the switch.
    NotificationCoordinating* notificationCoordinator = nullptr;
    // The desktop's animation switch; motion is allowed where it is null.
    ReduceMotionSource* reduceMotion = nullptr;
};
