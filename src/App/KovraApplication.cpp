#include "App/KovraApplication.h"

#include "Core/FileSystemError.h"
#include "Core/HeapTrim.h"
#include "Core/PrivateFiles.h"
#include "Core/TestHost.h"
#include "Diagnostics/ErrorReporting.h"
#include "LocalWorkspace/LocalStore.h"
#include "Notifications/NotificationActionHandler.h"
#include "Notifications/NotificationCoordinator.h"
#include "Platform/DesktopNotificationCenter.h"
#include "Platform/LauncherEntryBadge.h"
#include "Platform/PortalReduceMotionSource.h"
#include "Platform/SystemDayChangeSource.h"
#include "Session/KeychainTokenStore.h"
#include "Session/OfflineSync.h"
#include "Session/SecItemKeychain.h"
#include "Session/UserDefaults.h"
#include "UI/Constellation/ConstellationView.h"
#include "UI/Settings/SettingsWindow.h"
#include "UI/Settings/SoftwareUpdates.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/SessionErrorPresenter.h"
#include "UI/TaskDetail/TaskDetailView.h"

#include <QCoroTimer>
#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>

#include <chrono>

namespace {

constexpr std::chrono::milliseconds kQuitWait{4000};

// Whether the saved settings start the program on its local workspace.
bool opensLocalWorkspace(const QSettings& defaults)
{
    return UserDefaults::string(defaults, QStringLiteral("workspaceMode")) ==
           WorkspaceModeWire::rawValue(WorkspaceMode::local);
}

// The desktop's application state: each time the program becomes the active one.
class GuiActivationSource : public AppActivationSource
{
public:
    GuiActivationSource()
    {
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    emit applicationBecameActive();
            });
    }
};

std::optional<QString> defaultWorkspaceDirectory()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return std::nullopt;
    const QString folder = data + QStringLiteral("/Kovra");
    try {
        PrivateFiles::createFolder(folder);
    } catch (const FileSystemError&) {
        return std::nullopt;
    }
    return folder;
}

// The standard store; `notice` receives what the user is told when its file could not be read.
std::shared_ptr<QSettings> openStandardDefaults(const SessionClock& clock, std::optional<QString>& notice)
{
    UserDefaults::Opened opened = UserDefaults::openStandard(clock ? clock() : systemClock()());
    if (opened.keptAs)
        notice = UserDefaults::keptFileNotice(*opened.keptAs);
    return std::move(opened.settings);
}

} // namespace

KovraApplication::KovraApplication(Parts parts, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{
    // Closing the window quits through requestQuit, after the file work; never straight from the event loop.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setQuitOnLastWindowClosed(false);

    m_defaults = m_parts.defaults ? m_parts.defaults : openStandardDefaults(m_parts.clock, m_settingsNotice);
    const std::optional<QString> workspace =
        m_parts.workspaceDirectory ? m_parts.workspaceDirectory() : defaultWorkspaceDirectory();
    // A local workspace is read on the store's thread while the rest is built; the restore takes that store.
    if (workspace && !isRunningUnderXCTest() && opensLocalWorkspace(*m_defaults))
        LocalStore::openAhead(*workspace);
    if (!m_parts.tokenStore)
        m_parts.tokenStore = std::make_shared<KeychainTokenStore>(std::make_shared<SecItemKeychain>());
    if (!m_parts.activation)
        m_parts.activation = std::make_shared<GuiActivationSource>();
    if (!m_parts.dayChanges)
        m_parts.dayChanges = std::make_shared<SystemDayChangeSource>();
    if (!m_parts.badge)
        m_parts.badge = std::make_shared<LauncherEntryBadge>();
    if (!m_parts.reduceMotion)
        m_parts.reduceMotion = std::make_shared<PortalReduceMotionSource>();
    if (!m_parts.clock)
        m_parts.clock = systemClock();
    if (!m_parts.quit)
        m_parts.quit = [] { QCoreApplication::quit(); };

    m_session = std::make_unique<AppSession>(m_parts.tokenStore, m_defaults, m_parts.networkManagerFactory, workspace,
                                             std::make_shared<FileOperations>(), m_parts.networkPathSource,
                                             m_parts.activation.get(), m_parts.clock);
    m_appearance = std::make_unique<AppearanceSettings>(m_defaults);
    m_notificationSettings = std::make_unique<NotificationSettings>(m_defaults);
    // One centre per process: the coordinator's client, and the handler's source of answers.
    if (m_parts.makeNotificationCenter) {
        m_notificationCenter = m_parts.makeNotificationCenter();
    } else {
        DesktopNotificationCenter::Options options;
        options.folder = workspace;
        options.now = m_parts.clock;
        m_notificationCenter = std::make_shared<DesktopNotificationCenter>(std::move(options));
    }
    if (m_parts.makeNotifications) {
        m_notifications = m_parts.makeNotifications(*m_notificationSettings);
    } else if (m_notificationCenter) {
        NotificationScheduler::Options options;
        options.now = m_parts.clock;
        m_notifications =
            std::make_unique<NotificationCoordinator>(*m_notificationSettings, m_notificationCenter, options);
    }
    m_diagnostics = std::make_unique<DiagnosticsSettings>(m_defaults);
    m_constellation = std::make_unique<ConstellationSettings>(m_defaults);

    AppDelegate::Parts delegateParts;
    delegateParts.defaults = m_defaults;
    delegateParts.makeUpdates = [] { return std::make_unique<SoftwareUpdates>(); };
    if (m_notificationCenter) {
        const QPointer<KovraApplication> self(this);
        const std::shared_ptr<NotificationCenterClient> centre = m_notificationCenter;
        delegateParts.makeNotificationHandler = [self, centre] {
            // A click on a notification brings the window forward, as the delegate's open-window action does.
            return std::unique_ptr<NotificationActionHandling>(
                std::make_unique<NotificationActionHandler>(centre, [self] {
                    if (self)
                        self->openMainWindow();
                }));
        };
    }
    delegateParts.makeErrorPresenter = m_parts.makeErrorPresenter;
    if (!delegateParts.makeErrorPresenter)
        delegateParts.makeErrorPresenter = [](AppSession& session) {
            return std::unique_ptr<QObject>(
                std::make_unique<SessionErrorPresenter>(std::make_unique<SessionErrorModel>(&session)));
        };
    delegateParts.makeQuickEntry = m_parts.makeQuickEntry;
    // Without a factory the delegate makes the real floating panel over these.
    delegateParts.context = context();
    delegateParts.hotKeySystem = m_parts.hotKeySystem;
    delegateParts.badge = m_parts.badge;
    delegateParts.dayChanges = m_parts.dayChanges;
    delegateParts.clock = m_parts.clock;
    m_delegate = std::make_unique<AppDelegate>(std::move(delegateParts));
    m_delegate->applicationWillFinishLaunching();

    m_router = std::make_unique<PresentationRouter>(context());
    if (m_parts.registerScreens)
        m_parts.registerScreens(*m_router);

    connect(m_parts.activation.get(), &AppActivationSource::applicationBecameActive, this,
            &KovraApplication::foregroundRefresh);
}

KovraApplication::~KovraApplication()
{
    // The windows read the session and the settings: they go first.
    delete m_settingsWindow;
    m_mainWindow.reset();
    LocalStore::dropOpenedAhead();
}

AppContext KovraApplication::context() const
{
    AppContext context;
    context.session = m_session.get();
    context.defaults = m_defaults;
    context.appearance = m_appearance.get();
    context.diagnostics = m_diagnostics.get();
    context.constellation = m_constellation.get();
    context.notifications = m_notificationSettings.get();
    context.quickEntryShortcut = m_delegate ? &m_delegate->hotkeySettings() : nullptr;
    context.notificationCoordinator = m_notifications.get();
    context.reduceMotion = m_parts.reduceMotion.get();
    return context;
}

MainWindow& KovraApplication::mainWindow()
{
    if (m_mainWindow)
        return *m_mainWindow;
    MainWindow::Parts parts;
    parts.services.router = m_router.get();
    parts.services.detailPane = [](const AppContext& context, qint64 taskID, QWidget* parent) -> QWidget* {
        return new TaskDetailView(context, taskID, parent);
    };
    // Opening a task from the chart selects it, so that the detail column shows it.
    parts.services.constellationView = [](const AppContext& context, QWidget* parent) -> QWidget* {
        const QPointer<AppSession> session(context.session);
        return new ConstellationView(
            context,
            [session](const VikunjaTask& task) {
                if (session)
                    session->selectTask(task.id);
            },
            parent);
    };
    const QPointer<KovraApplication> self(this);
    // Does nothing until the delegate has a quick-entry controller.
    parts.presentQuickEntry = [self] {
        if (self && self->m_delegate->quickEntry())
            self->m_delegate->quickEntry()->present();
    };
    parts.showSettings = [self] {
        if (self)
            self->showSettingsWindow();
    };
    parts.quit = [self] {
        if (self)
            self->requestQuit();
    };
    m_mainWindow = std::make_unique<MainWindow>(context(), std::move(parts));
    connect(m_mainWindow.get(), &MainWindow::shown, this, [this] { startUp(); });
    return *m_mainWindow;
}

void KovraApplication::openMainWindow()
{
    mainWindow().bringForward();
}

void KovraApplication::showSettingsWindow()
{
    m_settingsWindow =
        SettingsWindow::showOrRaise(context(), &mainWindow(), qobject_cast<SoftwareUpdates*>(m_delegate->updates()));
}

bool KovraApplication::isRunningUnderXCTest()
{
    return isRunningUnderTestHost();
}

QString KovraApplication::applicationID()
{
    return LauncherEntryBadge::desktopFileID;
}

QCoro::Task<void> KovraApplication::startUp()
{
    const QPointer<KovraApplication> self(this);
    ++m_startUpRuns;
    ErrorReporting::applyEnabled(m_diagnostics->sendErrorReports());
    if (isRunningUnderXCTest())
        co_return;
    m_delegate->configure(*m_session, [self] {
        if (self)
            self->openMainWindow();
    });
    // Once, now that the session's errors are shown.
    if (const std::optional<QString> notice = std::exchange(m_settingsNotice, std::nullopt))
        m_session->showNotice(*notice);
    m_session->enableAutomaticReconnection();
    if (m_session->phase() == SessionPhase::restoring) {
        co_await m_session->restore();
        if (!self)
            co_return;
    }
    // Opened ahead for a restore that did not take it.
    LocalStore::dropOpenedAhead();
    if (m_notifications)
        co_await m_notifications->start(*m_session, m_delegate->notificationHandler());
    if (self && m_startUpRuns == 1)
        HeapTrim::releaseFreeMemorySoon();
}

void KovraApplication::foregroundRefresh()
{
    if (m_notifications)
        m_notifications->refreshOnForeground(*m_session);
}

void KovraApplication::requestQuit()
{
    if (m_quitting)
        return;
    m_quitting = true;
    finishFileWorkThenQuit();
}

QCoro::Task<void> KovraApplication::finishFileWorkThenQuit()
{
    using namespace std::chrono_literals;
    const QPointer<KovraApplication> self(this);
    const QPointer<AppSession> session(m_session.get());
    const auto centre = std::dynamic_pointer_cast<DesktopNotificationCenter>(m_notificationCenter);
    // The program looks gone at once; the changes still on their way get a few seconds to be answered, and what
    // is not answered by then is queued and saved for the next start.
    if (m_settingsWindow)
        m_settingsWindow->hide();
    if (m_mainWindow)
        m_mainWindow->hide();
    co_await session->offlineSync().settlePendingWrites(m_parts.quitWait.value_or(kQuitWait));
    // The pending reminders' file, when a write is under way.
    if (centre)
        co_await centre->waitForWrites();
    // Bounded, so that quitting never hangs on work that keeps starting more.
    for (int round = 0; round < 200 && session; ++round) {
        bool waited = false;
        if (const BackgroundTaskHandle save = session->offlineSync().lastSave(); save && !save->isFinished()) {
            try {
                co_await save->wait();
            } catch (...) {
                // The save reported its own failure.
            }
            waited = true;
        }
        if (!session)
            break;
        if (const auto store = std::dynamic_pointer_cast<LocalStore>(session->client())) {
            const bool changing =
                !session->mutatingTaskIDs().isEmpty() || session->isSavingTask() || session->isSavingStructure();
            try {
                co_await store->waitForQueuedWork();
            } catch (...) {
            }
            waited = waited || changing;
        }
        if (!waited)
            break;
        // Lets the operation that awaited the write resume and chain what follows it.
        co_await QCoro::sleepFor(1ms);
    }
    if (self)
        m_parts.quit();
}
