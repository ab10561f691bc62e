#pragma once

#include "App/AppDelegate.h"
#include "Notifications/NotificationCenterClient.h"
#include "Session/AppActivationSource.h"
#include "Session/AppSession.h"
#include "Session/AppearanceSettings.h"
#include "Session/ConstellationSettings.h"
#include "Session/DiagnosticsSettings.h"
#include "Session/NotificationCoordinating.h"
#include "Session/NotificationSettings.h"
#include "Session/ReduceMotionSource.h"
#include "UI/Shell/AppContext.h"
#include "UI/Shell/PresentationRouter.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class MainWindow;

// The application object: it makes the session, the settings objects, the delegate and the router once and keeps
// them for the whole run, owns the one main window, runs start-up when that window comes on screen, and quits
// only once the file work already started has finished. Everything it reaches outside the process comes from
// `Parts`, so a test can build the real object over temporary folders and fakes.
class KovraApplication : public QObject
{
    Q_OBJECT

public:
    struct Parts
    {
        // The user defaults; the standard store when null.
        std::shared_ptr<QSettings> defaults;
        // The keyring's token store when null.
        std::shared_ptr<TokenStore> tokenStore;
        // The workspace folder, none when it cannot be had; the data folder's "Kovra" when empty.
        std::function<std::optional<QString>()> workspaceDirectory;
        NetworkManagerFactory networkManagerFactory;
        // The system's network path when empty.
        NetworkPathSourceFactory networkPathSource;
        // The desktop's application state, the day-change watcher, the launcher badge and X11 key grabs when null.
        std::shared_ptr<AppActivationSource> activation;
        std::shared_ptr<DayChangeSource> dayChanges;
        std::shared_ptr<LauncherBadge> badge;
        std::shared_ptr<HotKeySystem> hotKeySystem;
        // The desktop portal's animation switch when null.
        std::shared_ptr<ReduceMotionSource> reduceMotion;
        // The system clock when empty.
        SessionClock clock;
        // The warning alerts of the session's errors when empty.
        std::function<std::unique_ptr<QObject>(AppSession& session)> makeErrorPresenter;
        std::function<std::unique_ptr<QuickEntryPanelController>(AppSession& session,
                                                                 AppDelegate::OpenMainWindow openMainWindow)>
            makeQuickEntry;
        // The one notification centre of the process; the desktop's, over the workspace folder, when empty. A
        // factory that makes none leaves out the centre, the handler and the real coordinator.
        std::function<std::shared_ptr<NotificationCenterClient>()> makeNotificationCenter;
        // The real coordinator over the centre when empty; without either, start-up skips reminders and nothing
        // refreshes on activation.
        std::function<std::unique_ptr<NotificationCoordinating>(NotificationSettings& settings)> makeNotifications;
        // Runs after the router registered the program's screens (tests add stand-ins).
        std::function<void(PresentationRouter& router)> registerScreens;
        // Ends the event loop; QCoreApplication::quit when empty.
        std::function<void()> quit;
        // How long quitting waits for the changes on their way to the server; a few seconds when none.
        std::optional<std::chrono::milliseconds> quitWait;
    };

    explicit KovraApplication(Parts parts = {}, QObject* parent = nullptr);
    ~KovraApplication() override;

    AppSession& session() const { return *m_session; }
    AppearanceSettings& appearance() const { return *m_appearance; }
    DiagnosticsSettings& diagnostics() const { return *m_diagnostics; }
    ConstellationSettings& constellation() const { return *m_constellation; }
    NotificationSettings& notificationSettings() const { return *m_notificationSettings; }
    NotificationCoordinating* notifications() const { return m_notifications.get(); }
    const std::shared_ptr<NotificationCenterClient>& notificationCenter() const { return m_notificationCenter; }
    AppDelegate& delegate() const { return *m_delegate; }
    PresentationRouter& router() const { return *m_router; }
    const std::shared_ptr<QSettings>& defaults() const { return m_defaults; }
    AppContext context() const;

    // The one main window, made on first use.
    MainWindow& mainWindow();
    // The action handed to the delegate: shows, restores, raises and activates the main window.
    void openMainWindow();
    // The separate settings window, made on first request and brought forward when already open.
    void showSettingsWindow();
    QWidget* settingsWindow() const { return m_settingsWindow; }

    // Runs each time the main window comes on screen; every step is safe to repeat.
    QCoro::Task<void> startUp();
    int startUpRuns() const { return m_startUpRuns; }

    // Hides the windows and waits, with the event loop running, a few seconds at most for the changes on their way
    // to the server and the replay (queueing what is unanswered then), for the offline saves and for the local
    // workspace's file work already started or chained, then ends the event loop. Later calls while it waits do
    // nothing.
    void requestQuit();
    bool isQuitting() const { return m_quitting; }

    // The test host's variable, read afresh on every call.
    static bool isRunningUnderXCTest();

    // The desktop file's id, also the name the running program holds on the session bus.
    static QString applicationID();

private:
    QCoro::Task<void> finishFileWorkThenQuit();
    void foregroundRefresh();

    Parts m_parts;
    std::shared_ptr<QSettings> m_defaults;
    // The standard store's file could not be read: told once, at the first start-up that shows errors.
    std::optional<QString> m_settingsNotice;
    std::unique_ptr<AppSession> m_session;
    std::unique_ptr<AppearanceSettings> m_appearance;
    std::unique_ptr<NotificationSettings> m_notificationSettings;
    std::shared_ptr<NotificationCenterClient> m_notificationCenter;
    std::unique_ptr<NotificationCoordinating> m_notifications;
    std::unique_ptr<DiagnosticsSettings> m_diagnostics;
    std::unique_ptr<ConstellationSettings> m_constellation;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<PresentationRouter> m_router;
    std::unique_ptr<MainWindow> m_mainWindow;
    QPointer<QWidget> m_settingsWindow;
    int m_startUpRuns = 0;
    bool m_quitting = false;
};
