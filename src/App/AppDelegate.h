#pragma once

#include "Session/NotificationActionHandling.h"
#include "App/QuickEntryPanelController.h"
#include "Core/OncePerTurn.h"
#include "Model/Calendar.h"
#include "Session/AppSession.h"
#include "Session/DayChangeSource.h"
#include "Session/GlobalHotKey.h"
#include "Session/LauncherBadge.h"
#include "Session/QuickEntryShortcutSettings.h"
#include "Session/SessionClock.h"
#include "UI/Shell/AppContext.h"

#include <QObject>
#include <QPointer>
#include <QSettings>

#include <functional>
#include <memory>

// The application's delegate: from launch it owns the software updater, the notification-action handler and the
// quick-entry shortcut setting; once configured (the first time the main window starts up) also the session's
// error-alert presenter, the quick-entry panel's controller, the global hot key that toggles the panel, and the
// observers that keep the launcher badge and the session's calendar day current. It lives on the GUI thread
// until the process ends.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    using OpenMainWindow = std::function<void()>;

    // What the delegate is built from. The factories run in the order the delegate needs them; an empty factory
    // makes nothing. The services default to the system's (X11 hot keys, the launcher-entry badge, the
    // day-change watcher) when left empty.
    struct Parts
    {
        // The user defaults that the shortcut setting reads and writes.
        std::shared_ptr<QSettings> defaults;
        std::function<std::unique_ptr<QObject>()> makeUpdates;
        std::function<std::unique_ptr<NotificationActionHandling>()> makeNotificationHandler;
        // Made at configuration; it starts watching the session's error texts at once.
        std::function<std::unique_ptr<QObject>(AppSession& session)> makeErrorPresenter;
        std::function<std::unique_ptr<QuickEntryPanelController>(AppSession& session, OpenMainWindow openMainWindow)>
            makeQuickEntry;
        // Without `makeQuickEntry`: when it holds the appearance settings, configuration makes the real floating
        // panel over it (the session and, when missing, the defaults above filled in).
        AppContext context;

        std::shared_ptr<HotKeySystem> hotKeySystem;
        std::shared_ptr<LauncherBadge> badge;
        std::shared_ptr<DayChangeSource> dayChanges;
        // "Now" for the calendar day; the session's clock when empty.
        SessionClock clock;
        std::function<Calendar()> calendar;
        // The count on the badge; the session's actionable count unless a test gives its own.
        std::function<qint64(const AppSession& session)> actionableCount;
    };

    explicit AppDelegate(Parts parts, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Makes the notification-action handler the receiver of the notification service's events.
    void applicationWillFinishLaunching();

    // Sets up the error alerts, the quick-entry controller, the hot key and the badge and day tracking for the
    // session; only the first call has an effect.
    void configure(AppSession& session, OpenMainWindow openMainWindow);
    bool isConfigured() const { return m_configured; }

    QObject* updates() const { return m_updates.get(); }
    NotificationActionHandling* notificationHandler() const { return m_notificationHandler.get(); }
    QuickEntryShortcutSettings& hotkeySettings() const { return *m_hotkeySettings; }
    // None until configured.
    QuickEntryPanelController* quickEntry() const { return m_quickEntry.get(); }

private:
    void registerHotKey();
    void observeHotkeySetting();
    void observeDockBadge(AppSession& session);
    void trackDockBadge();
    void renewCalendarDay();
    void toggleQuickEntry();

    std::unique_ptr<QuickEntryPanelController> m_quickEntry;
    std::unique_ptr<GlobalHotKey> m_hotKey;
    std::unique_ptr<QObject> m_errorPresenter;
    QList<QMetaObject::Connection> m_dockBadgeConnections;
    std::unique_ptr<QObject> m_updates;
    std::unique_ptr<NotificationActionHandling> m_notificationHandler;
    std::unique_ptr<QuickEntryShortcutSettings> m_hotkeySettings;

    Parts m_parts;
    bool m_configured = false;
    QPointer<AppSession> m_session;
    // A burst of changes re-registers the chord, or updates the badge, once.
    OncePerTurn m_hotKeyRenewal;
    OncePerTurn m_badgeUpdate;
};
