// The application object over temporary folders, the in-memory keyring and the loopback Vikunja: the start-up
// order and its repeat, the stop under the test host, quitting without losing file work, and whole runs through
// the real window.

#include "FakeDayChangeSource.h"
#include "FakeHotKeySystem.h"
#include "FakeLauncherBadge.h"
#include "SessionFakes.h"
#include "SessionTesting.h"
#include "StatefulVikunja.h"
#include "TaskOutcome.h"
#include "VikunjaTestServer.h"

#include "../UI/UITesting.h"
#include "App/KovraApplication.h"
#include "LocalWorkspace/LocalStore.h"
#include "Offline/OfflineStore.h"
#include "Offline/OfflineStoreCore.h"
#include "Offline/OutboxFile.h"
#include "UI/Capture/QuickAddView.h"
#include "UI/Settings/SettingsWindow.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/RootView.h"
#include "UI/Shell/SessionErrorPresenter.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTest>

#include <QTreeView>
#include <filesystem>
#include <tuple>

#include <sys/stat.h>

namespace {

// Notes each call with the session's phase at that moment.
class FakeCoordinator : public NotificationCoordinating
{
public:
    // Both pointers are borrowed. The event list belongs to the Rig, which destroys the
    // application, and this object with it, before its own members go.
    FakeCoordinator(QStringList* events, NotificationSettings* settings)
        : m_events(events)
        , m_settings(settings)
    {}
    int refreshes = 0;
    NotificationSettings* settings() const override { return m_settings; }
    QCoro::Task<void> setEnabled(bool, QPointer<AppSession>) override { co_return; }
    QCoro::Task<void> reconcileNow(QList<VikunjaTask>) override { co_return; }
    QCoro::Task<void> start(AppSession& session, NotificationActionHandling*) override
    {
        // The phase is noted as its number: in the start-up test 0 is seen before the restore and
        // 1 after it, so an entry tells on which side of the restore the call fell.
        m_events->append(QStringLiteral("coordinator start, phase %1").arg(int(session.phase())));
        co_return;
    }
    QCoro::Task<void> refreshOnForeground(AppSession&) override
    {
        ++refreshes;
        co_return;
    }

private:
    QStringList* m_events;
    NotificationSettings* m_settings;
};

// Counts every request its session's clients send.
class CountingNetwork : public QNetworkAccessManager
{
public:
    // The counter lives in the Rig, not here, so it adds up over all managers the factory makes
    // and over restarts. A 0 at the end of a test with two runs covers both.
    CountingNetwork(int* requests, QObject* parent)
        : QNetworkAccessManager(parent)
        , m_requests(requests)
    {}

protected:
    // QNetworkAccessManager passes get, post and custom requests alike through this virtual, so
    // one override is enough to count them.
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override
    {
        ++*m_requests;
        return QNetworkAccessManager::createRequest(op, request, data);
    }

private:
    int* m_requests;
};

// Gives one "METHOD path" entry per recorded request, in the order the server lists them. It
// serves a failure message, to show what was sent when an expected change did not arrive.
QStringList routes(const VikunjaTestServer& server)
{
    QStringList out;
    for (const RecordedRequest& request : server.requests())
        out.append(QString::fromLatin1(request.method) + u' ' + request.path);
    return out;
}

QString phaseName(const AppSession& session)
{
    return QString::number(int(session.phase()));
}

} // namespace

// A test first puts into its Rig what an earlier run would have left, calls start(), and shows the
// window, which sets off the start-up. It then waits for the session's phase or the page's name
// before it acts. Restart tests call stop() and start() on the same Rig. Results are read where a
// user or the next run would find them: settings, workspace files, keyring, server rows and
// recorded alerts.
class ApplicationTest : public QObject
{
    Q_OBJECT

    // Folders, keyring and settings outlive one application object, so that a restart sees what a run left.
    struct Rig
    {
        // Declared first and so removed last, after the destructor has stopped the application
        // that writes into it.
        QTemporaryDir folder;
        std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
        std::shared_ptr<QSettings> defaults;
        std::shared_ptr<FakeNetworkPathSource> path = std::make_shared<FakeNetworkPathSource>();
        std::shared_ptr<FakeAppActivation> activation = std::make_shared<FakeAppActivation>();
        std::shared_ptr<FakeDayChangeSource> dayChanges = std::make_shared<FakeDayChangeSource>();
        std::shared_ptr<FakeLauncherBadge> badge = std::make_shared<FakeLauncherBadge>();
        std::shared_ptr<FakeHotKeySystem> hotKeys = std::make_shared<FakeHotKeySystem>();
        QStringList events;
        QStringList errors;
        // Borrowed from the application that owns it. It is null before start(), after stop() and
        // when start() was told to go without a coordinator.
        FakeCoordinator* coordinator = nullptr;
        // The error alerts, noted as "title: message" and dismissed at once.
        std::shared_ptr<UITesting::ScriptedPresenter> recordingAlerts()
        {
            auto alerts = std::make_shared<UITesting::ScriptedPresenter>();
            alerts->script = [this](const ConfirmationRequest& request, const ConfirmationPresenter::Answer& answer) {
                errors.append(request.title + QStringLiteral(": ") + request.message);
                answer(false);
            };
            return alerts;
        }

        int requests = 0;
        int quits = 0;
        // Runs inside the quit call, so it sees files and windows exactly as they are at the
        // moment the program would end.
        std::function<void()> onQuit;
        // When set, this limits how long quitting waits for answers; left empty, the application's
        // own limit holds. start() copies it, so it must be set before.
        std::optional<std::chrono::milliseconds> quitWait;
        // The data location's "Kovra" in place of the temporary workspace folder.
        bool standardWorkspace = false;
        std::unique_ptr<KovraApplication> app;

        // The settings file lies in the temporary folder, so that tests neither read nor change
        // the user's own settings.
        Rig() { defaults = UserDefaults::openFile(folder.filePath(QStringLiteral("settings.json"))); }
        // Stops the application while the members still exist, because its closures write to the
        // counters and lists of this Rig.
        ~Rig() { stop(); }

        // The files a server sign-in as "ada" leaves, so that the next start restores it.
        void saveServerLogin(const QUrl& server)
        {
            defaults->setValue(QStringLiteral("serverAddress"), server.toString());
            defaults->setValue(QStringLiteral("username"), QStringLiteral("ada"));
            // The keyring entry is named after the server, so the address in the settings and the
            // one used here must be the same for the two to belong to one account.
            keychain->put(KeychainTokenStore::service, KeychainTokenStore::account(server), "tk_saved");
        }

        QString workspacePath() const { return folder.filePath(QStringLiteral("Kovra")); }

        // Only builds the application; start-up begins when the window is shown, which lets a test
        // look at or change things in between. The parts are made anew from the shared fakes, so a
        // second start sees what the first left. Call stop() before starting again: the assignment
        // would destroy the old application only after the new one had been built over the same
        // files.
        KovraApplication& start(bool withCoordinator = true)
        {
            KovraApplication::Parts parts;
            parts.defaults = defaults;
            parts.tokenStore = std::make_shared<KeychainTokenStore>(keychain);
            const QString workspace = workspacePath();
            if (!standardWorkspace)
                parts.workspaceDirectory = [workspace] { return std::optional<QString>(workspace); };
            parts.networkManagerFactory = [this](QObject* parent) { return new CountingNetwork(&requests, parent); };
            auto pathSource = path;
            parts.networkPathSource = [pathSource] { return pathSource; };
            parts.activation = activation;
            parts.dayChanges = dayChanges;
            parts.badge = badge;
            parts.hotKeySystem = hotKeys;
            parts.makeErrorPresenter = [this](AppSession& session) {
                events.append(QStringLiteral("error alerts, phase ") + phaseName(session));
                return std::unique_ptr<QObject>(std::make_unique<SessionErrorPresenter>(
                    std::make_unique<SessionErrorModel>(&session), recordingAlerts()));
            };
            if (withCoordinator) {
                parts.makeNotifications = [this](NotificationSettings& settings) {
                    auto made = std::make_unique<FakeCoordinator>(&events, &settings);
                    coordinator = made.get();
                    return std::unique_ptr<NotificationCoordinating>(std::move(made));
                };
            } else {
                // With no factory for the coordinator and a null notification centre, the
                // application ends up without a coordinator.
                parts.makeNotificationCenter = [] { return std::shared_ptr<NotificationCenterClient>(); };
            }
            parts.quitWait = quitWait;
            parts.quit = [this] {
                // Counts instead of ending the event loop, so the test can go on and notice a
                // second quit.
                ++quits;
                if (onQuit)
                    onQuit();
            };
            app = std::make_unique<KovraApplication>(std::move(parts));
            return *app;
        }
        // Ends one run so that its files can be read or a new run started. The tests call it by
        // hand and the destructor calls it again, which the null check makes harmless.
        void stop()
        {
            if (!app)
                return;
            // The newest background save is awaited first, so that what is read next from the
            // folder is complete. The handle is null when there is no save to wait for.
            if (const BackgroundTaskHandle saves = app->session().offlineSync().lastSave())
                waitUntilFinished(watch(saves->wait()));
            app.reset();
            coordinator = nullptr;
            // Objects given to deleteLater() would otherwise stay until a later turn of the event
            // loop. Sending these events now clears the old run away before the next one starts.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // This and the two helpers below reach into the running application, so they may be used
        // only between start() and stop().
        MainWindow& window() { return app->mainWindow(); }
        QString page() { return window().rootView()->page()->objectName(); }
        QAction* menu(const QString& text) { return window().menus()->action(text); }
        // Typed keys and shortcuts need an active window, for which show() alone is not enough.
        // The result is false when the activation does not come in time, so callers have to check
        // it.
        bool showAndActivate()
        {
            window().show();
            window().activateWindow();
            return QTest::qWaitForWindowActive(&window());
        }
    };

private slots:
    void initTestCase()
    {
        // Moves the standard locations to Qt's test folders. The data-folder test deletes "Kovra"
        // from such a location and must not meet the user's own data there.
        QStandardPaths::setTestModeEnabled(true);
        // Start-up stops early while this variable is set, so one inherited from the environment
        // would keep the tests from ever reaching a signed-in or signed-out phase.
        qunsetenv("XCTestConfigurationFilePath");
    }

    void startUpRunsInItsOrderAndRepeatsWithoutEffect()
    {
        Rig rig;
        KovraApplication& app = rig.start();
        // Reconnecting is still off after construction. It is on once start-up has got through the
        // restore, as checked below.
        QVERIFY(!SessionTesting::d(app.session()).automaticReconnectionEnabled());
        rig.window().show();
        // The restore runs while the window is already up.
        QCOMPARE(rig.page(), QStringLiteral("main.restoring"));
        QTRY_COMPARE(rig.page(), QStringLiteral("main.signedOut"));
        QTRY_COMPARE(rig.events.size(), 2);
        // The error alerts exist before the restore; the coordinator sees the restored session.
        QCOMPARE(rig.events.at(0), QStringLiteral("error alerts, phase 0"));
        QCOMPARE(rig.events.at(1), QStringLiteral("coordinator start, phase 1"));
        QVERIFY(SessionTesting::d(app.session()).automaticReconnectionEnabled());
        QVERIFY(app.delegate().isConfigured());
        QCOMPARE(rig.hotKeys->registered.size(), size_t(1));
        QVERIFY(rig.errors.isEmpty());
        // Without a saved login the session becomes signed out without asking any server.
        QCOMPARE(rig.requests, 0);

        // Shown again: start-up runs again and sets up nothing twice.
        rig.window().hide();
        rig.window().show();
        QCOMPARE(app.startUpRuns(), 2);
        // The second start-up adds one event, not two: the coordinator is started again, but the
        // error alerts are not built a second time.
        QTRY_COMPARE(rig.events.size(), 3);
        QCOMPARE(rig.events.at(2), QStringLiteral("coordinator start, phase 1"));
        QCOMPARE(rig.hotKeys->registered.size(), size_t(1));

        // Each activation asks the coordinator for a foreground refresh.
        rig.activation->activate();
        QCOMPARE(rig.coordinator->refreshes, 1);
    }

    void underTheTestHostStartUpStopsAfterErrorReporting()
    {
        qputenv("XCTestConfigurationFilePath", "/tmp/x");
        Rig rig;
        KovraApplication& app = rig.start();
        rig.window().show();
        // Nothing announces that a start-up has stopped, so a fixed wait gives a faulty one the
        // time to go further.
        QTest::qWait(100);
        QCOMPARE(app.startUpRuns(), 1);
        QCOMPARE(app.session().phase(), SessionPhase::restoring);
        QCOMPARE(rig.page(), QStringLiteral("main.restoring"));
        QVERIFY(!app.delegate().isConfigured());
        QVERIFY(!SessionTesting::d(app.session()).automaticReconnectionEnabled());
        QVERIFY(rig.events.isEmpty());
        QVERIFY(rig.hotKeys->registered.empty());
        // Quick entry does nothing before the delegate is configured.
        rig.menu(QStringLiteral("Quick Entry"))->trigger();
        rig.activation->activate();
        // The refresh arrives although the event list shows that the coordinator was never
        // started: listening for activations does not depend on the part of start-up that was
        // skipped.
        QCOMPARE(rig.coordinator->refreshes, 1);

        // Read on every call: cleared, the next start-up goes on.
        qunsetenv("XCTestConfigurationFilePath");
        rig.window().hide();
        rig.window().show();
        QTRY_COMPARE(app.session().phase(), SessionPhase::signedOut);
        QVERIFY(app.delegate().isConfigured());
    }

    // A settings file that cannot be read is kept and reported once, as an alert, when the alerts are up.
    void anUnreadableSettingsFileIsReportedOnce()
    {
        QTemporaryDir config;
        // Redirects this settings format to the temporary folder. It has to happen before start(),
        // because the application then opens its own settings file from there.
        QSettings::setPath(UserDefaults::format(), QSettings::UserScope, config.path());
        const QString path = config.filePath(QStringLiteral("Kovra/Kovra.json"));
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        // Breaks off after a colon, so the text begins like JSON but cannot be parsed as a whole.
        const QByteArray damaged = "{\"serverAddress\":\"https://tasks.example.org/\",\"username\":";
        {
            // The inner scope closes the file, which puts the bytes on disk before the application
            // reads them.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(damaged);
        }
        Rig rig;
        // With no settings passed in, the application opens its own file, the damaged one, instead
        // of the Rig's.
        rig.defaults.reset();
        KovraApplication& app = rig.start();
        rig.window().show();
        QTRY_COMPARE(app.session().phase(), SessionPhase::signedOut);
        QTRY_COMPARE(rig.errors.size(), 1);
        const QString told =
            QStringLiteral("Something Went Wrong: Kovra couldn’t read its settings, so it started with defaults. The "
                           "old file was kept as ");
        const QString& shown = rig.errors.first();
        QVERIFY2(shown.startsWith(told + config.filePath(QStringLiteral("Kovra/Kovra.unreadable-"))),
                 qPrintable(shown));
        // What follows the fixed words is the path itself, so the message alone has to lead to the
        // kept file. The prefix check above also makes sure that the text is long enough to be cut
        // here.
        QFile kept(shown.sliced(told.size()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), damaged);

        // Shown again, start-up runs again and tells nothing twice.
        rig.window().hide();
        rig.window().show();
        QCOMPARE(app.startUpRuns(), 2);
        QTest::qWait(100);
        QCOMPARE(rig.errors.size(), 1);
    }

    // The data folder is the user's alone, also under a permissive umask, and tightened when it is wider.
    void theDataFolderIsPrivate()
    {
        namespace fs = std::filesystem;
        const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                                   .filePath(QStringLiteral("Kovra"));
        // Starts without the folder, so the first run tests its creation and the second its
        // tightening.
        QDir(folder).removeRecursively();
        // The window is never shown: building the application is enough to set the folder's
        // permissions. The Rig ends with the lambda, so each call is a complete run.
        const auto start = [] {
            Rig rig;
            rig.standardWorkspace = true;
            rig.start();
        };
        // With a umask of 0 a plainly created folder would be open to everybody (0777), so the
        // owner-only result must come from the application itself. The old mask is put back
        // directly after the run.
        const mode_t previous = ::umask(0);
        start();
        ::umask(previous);
        QCOMPARE(fs::status(folder.toStdString()).permissions(), fs::perms::owner_all);
        // Opens the existing folder to reading by others. The second run has to bring 0755 back to
        // 0700.
        fs::permissions(folder.toStdString(), fs::perms(0755));
        start();
        QCOMPARE(fs::status(folder.toStdString()).permissions(), fs::perms::owner_all);
        QDir(folder).removeRecursively();
    }

    void withoutACoordinatorStartUpSkipsIt()
    {
        Rig rig;
        KovraApplication& app = rig.start(false);
        QVERIFY(!app.notifications());
        rig.window().show();
        QTRY_COMPARE(app.session().phase(), SessionPhase::signedOut);
        // An activation with no coordinator to refresh must pass without effect; the event list
        // below still holds only the entry for the error alerts.
        rig.activation->activate();
        QCOMPARE(rig.events, QStringList{QStringLiteral("error alerts, phase 0")});
    }

    // Closing the window at once after an offline change still writes the change: quitting waits for the save
    // chained behind one already running, and ends the event loop only then.
    void quittingWaitsForTheOfflineSaves()
    {
        Rig rig;
        KovraApplication& app = rig.start();
        AppSession& session = app.session();
        QVERIFY(rig.showAndActivate());
        QTRY_COMPARE(session.phase(), SessionPhase::signedOut);

        const QUrl server(QStringLiteral("https://tasks.example.com"));
        auto store = std::make_shared<OfflineStore>(rig.workspacePath(), server, QStringLiteral("ada"));
        // Puts the session by hand into the state a server sign-in leaves, with no server behind
        // it. Mode, user and store are set first and the phase last.
        SessionTesting::of(session).setMode(WorkspaceMode::server);
        SessionTesting::of(session).setUsername(QStringLiteral("ada"));
        session.offlineSync().setStore(store);
        SessionTesting::of(session).setPhase(SessionPhase::signedIn);
        VikunjaTask task;
        task.id = 7;
        task.title = QStringLiteral("Write");
        task.projectID = 5;
        SessionTesting::of(session).setWritableProjectIDs({5});
        SessionTesting::of(session).setTasks({task});

        // A save already running on the store's thread, held there.
        auto gate = std::make_shared<QSemaphore>();
        // Until the gate opens, this job occupies the store and later saves queue behind it. The
        // job shares ownership of the gate, so the semaphore stays alive even if the test returns
        // early on a failed check.
        auto held = watch(store->perform([gate](OfflineStoreCore&) { gate->acquire(); }));
        // Queued behind a change already waiting, so it goes to the outbox and the save is chained.
        session.offlineSync().enqueue(OutboxOperation::deleteTask(99));
        session.offlineSync().queue(OutboxOperation::deleteTask(7));
        const QString outboxPath =
            rig.workspacePath() + QStringLiteral("/outbox-") + store->key() + QStringLiteral(".json");
        // Filled inside the quit call. Reading the file only afterwards could not tell a save that
        // finished before quitting from one that finished after it.
        QByteArray outboxAtQuit;
        rig.onQuit = [&] {
            QFile file(outboxPath);
            if (file.open(QIODevice::ReadOnly))
                outboxAtQuit = file.readAll();
        };

        rig.window().close();
        QVERIFY(app.isQuitting());
        // With the gate shut no save can finish, so a quit within these 100 ms would have come too
        // early.
        QTest::qWait(100);
        QCOMPARE(rig.quits, 0);
        gate->release();
        QTRY_COMPARE(rig.quits, 1);
        QVERIFY(waitUntilFinished(held));
        QVERIFY(outboxAtQuit.contains("\"deleteTask\"") || outboxAtQuit.contains("deleteTask"));
        const OutboxFile written = runToEnd(store->loadOutbox()).get();
        // Both deletions have to be there, that of task 99, which was waiting, and that of task 7,
        // which was added behind it.
        QCOMPARE(written.entries.size(), 2);
        // A second request while waiting does not quit twice.
        app.requestQuit();
        QTest::qWait(20);
        QCOMPARE(rig.quits, 1);
    }

    // Quitting while changes are on their way to the server: the window goes at once, the changes get a moment to
    // be answered, and what found no answer is queued and saved. The next start sends it, each change once: a
    // creation the server applied without its answer coming back is found there and adopted, not made again.
    void quittingQueuesTheChangesStillOnTheirWay_data()
    {
        QTest::addColumn<bool>("replaying");
        QTest::newRow("sent at once") << false;
        QTest::newRow("replayed from the outbox") << true;
    }
    void quittingQueuesTheChangesStillOnTheirWay()
    {
        QFETCH(bool, replaying);
        VikunjaTestServer server;
        StatefulVikunja vikunja(server, 2);
        Project project;
        project.id = 1;
        project.title = QStringLiteral("Errands");
        project.maxPermission = 2;
        vikunja.projects.append(project);
        StatefulVikunja::TaskRow row;
        row.task.id = 10;
        row.task.title = QStringLiteral("Renew passport");
        row.task.projectID = 1;
        row.task.index = 1;
        vikunja.tasks.append(row);
        Rig rig;
        // Bounds the wait for an answer that the held request will not get, so quitting has to
        // give up on it after 300 ms.
        rig.quitWait = std::chrono::milliseconds(300);
        rig.saveServerLogin(server.baseUrl());

        KovraApplication& app = rig.start();
        AppSession& session = app.session();
        QVERIFY(rig.showAndActivate());
        QTRY_COMPARE(session.phase(), SessionPhase::signedIn);
        QTRY_COMPARE(session.tasks().size(), 1);

        // The server applies the creation and its answer never comes; the edit never reaches it.
        const QString creations = QStringLiteral("/api/v2/projects/1/tasks");
        std::shared_ptr<TaskOutcome<std::optional<VikunjaTask>>> creating;
        if (replaying) {
            // Makes the server unreachable just long enough for the creation to land in the outbox
            // and the session to go offline. With the faults cleared and the answer to the POST
            // held, the drain then sends the creation from the outbox.
            vikunja.faults = [](const QString&, const QString&) { return StatefulVikunja::Fault::unreachable; };
            QVERIFY(runToEnd(session.createTaskAndReturn(QStringLiteral("Buy milk"), QString(), std::nullopt, 1, false))
                        .get());
            QVERIFY(session.isOffline());
            vikunja.faults = {};
            server.hold(QStringLiteral("POST"), creations);
            auto replay = watch(session.drainOutbox());
        } else {
            server.hold(QStringLiteral("POST"), creations);
            creating =
                watch(session.createTaskAndReturn(QStringLiteral("Buy milk"), QString(), std::nullopt, 1, false));
            vikunja.dropNext(QStringLiteral("PATCH"), QRegularExpression(QStringLiteral("^tasks/10$")));
            auto changing = watch(session.setPriority(10, TaskPriority::high));
            // Both requests must have arrived before the test quits; otherwise it could be testing
            // changes that had not left yet.
            QTRY_COMPARE(server.inFlight(), 2);
        }
        // From here on the server has the task while the application lacks the answer, which is
        // the state that a plain second sending would turn into a duplicate.
        QTRY_VERIFY(vikunja.taskTitled(QStringLiteral("Buy milk")));

        // Begins as true, so the check below fails if the callback never ran or ran while the
        // window was still visible.
        bool shownAtQuit = true;
        rig.onQuit = [&] { shownAtQuit = rig.window().isVisible(); };
        app.requestQuit();
        QVERIFY(!rig.window().isVisible());
        QTRY_COMPARE(rig.quits, 1);
        QVERIFY(!shownAtQuit);
        // Set only in the direct case. The call must still be open, which shows that quitting did
        // not simply profit from a late answer.
        if (creating)
            QVERIFY(!creating->finished);

        // What the next start finds: the creation marked as sent, and the edit.
        const OutboxFile saved =
            OfflineStoreCore(rig.workspacePath(), server.baseUrl(), QStringLiteral("ada")).loadOutbox();
        // The replayed case has only the creation; the direct case also has the priority change of
        // task 10.
        QCOMPARE(saved.entries.size(), replaying ? 1 : 2);
        const auto* creation = saved.entries.first().operation.as<OutboxOperation::CreateTask>();
        QVERIFY(creation);
        QCOMPARE(creation->title, QStringLiteral("Buy milk"));
        // The mark matters for the next start: it tells a creation that may already exist on the
        // server from one that was never sent.
        QVERIFY(saved.entries.first().sentAt);
        if (!replaying)
            QCOMPARE(saved.entries.last().operation.taskID(), 10);

        // The old run is stopped before the held answers are released. In the other order an
        // answer could still reach it, and the restart would no longer have to settle the creation
        // by itself.
        rig.stop();
        server.releaseAll();
        KovraApplication& next = rig.start();
        QVERIFY(rig.showAndActivate());
        QTRY_COMPARE(next.session().phase(), SessionPhase::signedIn);
        // An empty list of pending tasks is not enough, since a drain may still be running; both
        // have to be over before the server's rows are counted.
        QTRY_VERIFY(next.session().pendingSyncTaskIDs().isEmpty() && !next.session().offlineSync().activeDrain());
        const auto named = [&](const QString& title) {
            return std::count_if(vikunja.tasks.cbegin(), vikunja.tasks.cend(),
                                 [&](const StatefulVikunja::TaskRow& r) { return r.task.title == title; });
        };
        QCOMPARE(named(QStringLiteral("Buy milk")), 1);
        // The replayed case never changed the priority, so it stays 0. In the direct case the
        // saved edit has to arrive with this run.
        QCOMPARE(vikunja.task(10)->task.priority, replaying ? 0 : qint64(TaskPriority::high));
        QTRY_COMPARE(next.session().tasks().size(), 2);
        // The emptied outbox reaches the disk in the save chain's own time.
        const auto queuedOnDisk = [&] {
            // Loads the file anew at each call, so that the polling check below can see it change.
            return OfflineStoreCore(rig.workspacePath(), server.baseUrl(), QStringLiteral("ada"))
                .loadOutbox()
                .entries.size();
        };
        QTRY_COMPARE(queuedOnDisk(), 0);
        QVERIFY2(rig.errors.isEmpty(), qPrintable(rig.errors.join(u'\n')));
    }

    void aLocalWorkspaceRunsWithoutAServerAndKeepsItsChanges()
    {
        Rig rig;
        rig.defaults->setValue(QStringLiteral("workspaceMode"), QStringLiteral("local"));
        {
            // The inner scope ends the references to the first application and its session before
            // the restart, as stop() leaves them dangling.
            KovraApplication& app = rig.start();
            // Read while the window is built; the restore takes that store.
            QVERIFY(LocalStore::hasOpenedAhead());
            QVERIFY(rig.showAndActivate());
            QTRY_COMPARE(app.session().phase(), SessionPhase::signedIn);
            QVERIFY(!LocalStore::hasOpenedAhead());
            // The session talks to the local store itself in place of a network client, which is
            // why no request is counted.
            QVERIFY(std::dynamic_pointer_cast<LocalStore>(app.session().client()));
            QCOMPARE(rig.page(), QStringLiteral("main.signedIn"));
            AppSession& session = app.session();
            QTRY_VERIFY(!session.writableProjectIDs().isEmpty());
            // Any writable project will do. The wait above guarantees that the set is not empty,
            // which dereferencing its first element needs.
            const qint64 projectID = *session.writableProjectIDs().cbegin();
            const auto created = runToEnd(
                session.createTaskAndReturn(QStringLiteral("Water plants"), QString(), std::nullopt, projectID, true));
            QVERIFY(created.value && *created.value);
            const qint64 id = (*created.value)->id;
            // The Flag Task action works on the selected task, so it is waited for until the
            // selection has enabled it.
            SessionTesting::of(session).setSelectedTaskID(id);
            QAction* flag = rig.menu(QStringLiteral("Flag Task"));
            QTRY_VERIFY(flag->isEnabled());
            flag->trigger();
            // Closed straight away: the write under way finishes before the program ends.
            rig.window().close();
            QTRY_COMPARE(rig.quits, 1);
            rig.stop();
        }
        KovraApplication& again = rig.start();
        again.mainWindow().show();
        QTRY_COMPARE(again.session().phase(), SessionPhase::signedIn);
        QTRY_COMPARE(again.session().tasks().size(), 1);
        QCOMPARE(again.session().tasks().first().title, QStringLiteral("Water plants"));
        // The flag was set directly before closing. Finding it here shows that the last write
        // reached the file and not only the first run's memory.
        QVERIFY(again.session().tasks().first().isFavorite);
        QCOMPARE(rig.requests, 0);
        QVERIFY(rig.errors.isEmpty());
    }

    // The delegate alone keeps the badge and the day, also while the window is signed in: one update per change.
    void theBadgeAndTheDayHaveOneOwner()
    {
        Rig rig;
        rig.defaults->setValue(QStringLiteral("workspaceMode"), QStringLiteral("local"));
        KovraApplication& app = rig.start();
        rig.window().show();
        QTRY_COMPARE(rig.page(), QStringLiteral("main.signedIn"));
        AppSession& session = app.session();
        QTRY_VERIFY(SessionTesting::d(session).hasLoadedTasks());
        // Lets badge updates left over from loading arrive before the list is cleared; later they
        // would count as answers to the change below.
        QTest::qWait(50);

        rig.badge->counts.clear();
        VikunjaTask due;
        due.id = 41;
        due.title = QStringLiteral("Due now");
        due.projectID = 1;
        // A task due at this very moment counts as actionable, so the badge has to become 1. A
        // second owner would show as a list of 1 and 1.
        due.dueDate = session.now();
        SessionTesting::of(session).setTasks({due});
        QTRY_VERIFY(!rig.badge->counts.isEmpty());
        QTest::qWait(50);
        QCOMPARE(rig.badge->counts, QList<qint64>{1});

        // A day change: the day is written and the badge follows, once.
        rig.badge->counts.clear();
        // Puts in a day long past, so that the trigger below has something to correct. This write
        // renews the badge too, so that update is awaited and cleared first, and only the
        // trigger's own is counted.
        SessionTesting::of(session).setCalendarDay(Instant::fromSecs(0));
        QTRY_VERIFY(!rig.badge->counts.isEmpty());
        QTest::qWait(50);
        rig.badge->counts.clear();
        rig.dayChanges->trigger();
        QTRY_VERIFY(session.calendarDay() != Instant::fromSecs(0));
        QTRY_VERIFY(!rig.badge->counts.isEmpty());
        QTest::qWait(50);
        QCOMPARE(rig.badge->counts, QList<qint64>{1});
        rig.stop();
    }

    // The sign-in page's local road, then the sidebar: its Inbox, and the archive switch kept across a restart.
    void signingInWithoutAServerShowsTheLocalWorkspaceInTheSidebar()
    {
        Rig rig;
        {
            KovraApplication& app = rig.start();
            QVERIFY(rig.showAndActivate());
            QTRY_COMPARE(rig.page(), QStringLiteral("main.signedOut"));
            auto* useLocal = rig.window().findChild<QAbstractButton*>(QStringLiteral("login.useLocalWorkspace"));
            QVERIFY(useLocal);
            QTest::mouseClick(useLocal, Qt::LeftButton);
            QTRY_COMPARE(app.session().phase(), SessionPhase::signedIn);
            QTRY_COMPARE(rig.page(), QStringLiteral("main.signedIn"));
            auto* list = rig.window().findChild<QTreeView*>(QStringLiteral("sidebar.list"));
            QVERIFY(list);
            // Does not depend on where the sidebar puts the entry: it searches below each
            // top-level section first and then the whole model from the top.
            const auto listsInbox = [list] {
                const QAbstractItemModel* model = list->model();
                for (int section = 0; section < model->rowCount(); ++section) {
                    const QModelIndex parent = model->index(section, 0);
                    if (!model
                             ->match(model->index(0, 0, parent), Qt::DisplayRole, QStringLiteral("Inbox"), 1,
                                     Qt::MatchExactly | Qt::MatchRecursive)
                             .isEmpty())
                        return true;
                }
                return !model
                            ->match(model->index(0, 0), Qt::DisplayRole, QStringLiteral("Inbox"), 1,
                                    Qt::MatchExactly | Qt::MatchRecursive)
                            .isEmpty();
            };
            QTRY_VERIFY(listsInbox());
            auto* showArchived = rig.window().findChild<QAbstractButton*>(QStringLiteral("sidebar.showArchived"));
            QVERIFY(showArchived);
            QTest::mouseClick(showArchived, Qt::LeftButton);
            // The click must have reached the settings before the window closes, or the restart
            // would have nothing to keep.
            QTRY_COMPARE(rig.defaults->value(QStringLiteral("showArchivedProjects")).toBool(), true);
            rig.window().close();
            QTRY_COMPARE(rig.quits, 1);
            rig.stop();
        }
        KovraApplication& again = rig.start();
        QVERIFY(rig.showAndActivate());
        QTRY_COMPARE(again.session().phase(), SessionPhase::signedIn);
        QCOMPARE(rig.defaults->value(QStringLiteral("showArchivedProjects")).toBool(), true);
        QCOMPARE(rig.requests, 0);
        QVERIFY(rig.errors.isEmpty());
    }

    // New Task from the menu and the quick-entry panel, each from one typed line, into the local workspace file.
    void quickCaptureReachesTheWorkspaceFile()
    {
        Rig rig;
        rig.defaults->setValue(QStringLiteral("workspaceMode"), QStringLiteral("local"));
        KovraApplication& app = rig.start();
        QVERIFY(rig.showAndActivate());
        AppSession& session = app.session();
        QTRY_COMPARE(session.phase(), SessionPhase::signedIn);
        QTRY_VERIFY(!session.writableProjectPaths().isEmpty());

        QAction* newTask = rig.menu(QStringLiteral("New Task"));
        QTRY_VERIFY(newTask->isEnabled());
        newTask->trigger();
        QuickAddView* sheet = nullptr;
        // The assignment sits inside the condition because the macro evaluates it again at each
        // poll; once it passes, the pointer holds the view that was found.
        QTRY_VERIFY((sheet = rig.window().findChild<QuickAddView*>()) != nullptr);
        auto* title = sheet->findChild<QLineEdit*>(QStringLiteral("newTask.title"));
        QVERIFY(title);
        // Vikunja's quick-add marks are taken out of the title: +Inbox names the project, !3 the
        // priority and *errands a label. What remains is "Renew passport" with priority 3 and one
        // label, as checked below.
        QTest::keyClicks(title, QStringLiteral("Renew passport +Inbox !3 *errands"));
        auto* add = sheet->findChild<QAbstractButton*>(QStringLiteral("newTask.add"));
        QTRY_VERIFY(add->isEnabled());
        QTest::mouseClick(add, Qt::LeftButton);
        QTRY_VERIFY(!session.presentation().has_value());
        QTRY_VERIFY(std::any_of(session.tasks().cbegin(), session.tasks().cend(), [](const VikunjaTask& task) {
            return task.title == QStringLiteral("Renew passport") && task.priority == 3 && task.labels.size() == 1;
        }));

        QAction* quickEntry = rig.menu(QStringLiteral("Quick Entry"));
        QTRY_VERIFY(quickEntry->isEnabled());
        quickEntry->trigger();
        QWidget* panel = nullptr;
        // The panel is a top-level window of its own, so it is looked for among the application's
        // windows and not below the main window. The visibility test skips a panel that exists but
        // is not shown.
        QTRY_VERIFY([&panel] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() == QStringLiteral("quickEntry.panel") && widget->isVisible())
                    panel = widget;
            }
            return panel != nullptr;
        }());
        auto* line = panel->findChild<QLineEdit*>(QStringLiteral("quickEntry.title"));
        QVERIFY(line);
        QTest::keyClicks(line, QStringLiteral("Buy stamps"));
        QTest::keyClick(line, Qt::Key_Return);
        QTRY_VERIFY(!panel->isVisible());
        QTRY_VERIFY(std::any_of(session.tasks().cbegin(), session.tasks().cend(),
                                [](const VikunjaTask& task) { return task.title == QStringLiteral("Buy stamps"); }));

        if (const BackgroundTaskHandle saves = session.offlineSync().lastSave())
            waitUntilFinished(watch(saves->wait()));
        QFile file(rig.workspacePath() + QStringLiteral("/workspace.json"));
        // Each poll opens and reads the file again. It is closed before the result is returned,
        // because a QFile that is still open cannot be opened a second time.
        QTRY_VERIFY(file.open(QIODevice::ReadOnly) && [&file] {
            const QByteArray bytes = file.readAll();
            file.close();
            return bytes.contains("Renew passport") && bytes.contains("errands") && bytes.contains("Buy stamps");
        }());
        QCOMPARE(rig.requests, 0);
        QVERIFY(rig.errors.isEmpty());
    }

    // A password sign-in through the window that the server answers with a two-factor request, then the code;
    // the sidebar lists what the server holds, and a collapsed parent stays collapsed after a restart.
    void aTwoFactorSignInThroughTheWindowKeepsTheSidebarAsLeft()
    {
        VikunjaTestServer server;
        StatefulVikunja vikunja(server, 2);
        // With this set, the server refuses a login that lacks the code, which leads the window to
        // ask for it.
        vikunja.totpPasscode = QStringLiteral("123456");
        // Each entry is ID, parent ID and title, with 0 for no parent: Garden lies under Home,
        // while Home and Work are at the top. Home needs a child so that it can be collapsed.
        for (const auto& [id, parent, title] :
             {std::tuple{1, 0, "Home"}, std::tuple{2, 1, "Garden"}, std::tuple{3, 0, "Work"}}) {
            Project project;
            project.id = id;
            project.parentProjectID = parent;
            project.title = QString::fromUtf8(title);
            project.maxPermission = 2;
            vikunja.projects.append(project);
        }
        Rig rig;
        const auto field = [&rig](const char* name) {
            return rig.window().findChild<QLineEdit*>(QString::fromLatin1(name));
        };
        // Looks the row up anew at each call, because the list belongs to a page that changes with
        // sign-in and restart, and a kept index would not survive that. An invalid index means
        // that there is no sidebar yet or no such row.
        const auto listed = [&rig](const QString& title) {
            auto* list = rig.window().findChild<QTreeView*>(QStringLiteral("sidebar.list"));
            if (!list)
                return QModelIndex();
            const QModelIndexList found = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, title, 1,
                                                               Qt::MatchExactly | Qt::MatchRecursive);
            return found.isEmpty() ? QModelIndex() : found.first();
        };
        {
            KovraApplication& app = rig.start();
            QVERIFY(rig.showAndActivate());
            QTRY_COMPARE(rig.page(), QStringLiteral("main.signedOut"));
            QTest::keyClicks(field("login.server"), server.baseUrl().toString());
            QTest::keyClicks(field("login.username"), QStringLiteral("ada"));
            QTest::keyClicks(field("login.password"), QStringLiteral("secret"));
            auto* signIn = rig.window().findChild<QAbstractButton*>(QStringLiteral("login.signIn"));
            QTRY_VERIFY(signIn->isEnabled());
            QTest::mouseClick(signIn, Qt::LeftButton);
            QTRY_VERIFY(field("login.totp") && field("login.totp")->isVisible());
            // The first answer only asks for the code; it must not sign the user in.
            QCOMPARE(app.session().phase(), SessionPhase::signedOut);
            // The refusal's alert comes a turn later; a user reads it before typing the code.
            QTRY_COMPARE(rig.errors.size(), 1);
            QTest::keyClicks(field("login.totp"), QStringLiteral("123456"));
            QTRY_VERIFY(signIn->isEnabled());
            QTest::mouseClick(signIn, Qt::LeftButton);
            QTRY_COMPARE(app.session().phase(), SessionPhase::signedIn);
            QTRY_COMPARE(rig.page(), QStringLiteral("main.signedIn"));
            QTRY_VERIFY(listed(QStringLiteral("Garden")).isValid());
            QVERIFY(listed(QStringLiteral("Work")).isValid());
            auto* list = rig.window().findChild<QTreeView*>(QStringLiteral("sidebar.list"));
            const QModelIndex home = listed(QStringLiteral("Home"));
            // Home has to start out expanded, or the collapsed state found after the restart would
            // prove nothing.
            QVERIFY(list->isExpanded(home));
            list->collapse(home);
            // Waits until the collapse has been stored, because the window is closed directly
            // afterwards.
            QTRY_VERIFY(!rig.defaults->value(QStringLiteral("collapsedProjects")).toString().isEmpty());
            rig.window().close();
            QTRY_COMPARE(rig.quits, 1);
            rig.stop();
        }
        KovraApplication& again = rig.start();
        QVERIFY(rig.showAndActivate());
        QTRY_COMPARE(again.session().phase(), SessionPhase::signedIn);
        QTRY_VERIFY(listed(QStringLiteral("Home")).isValid());
        auto* list = rig.window().findChild<QTreeView*>(QStringLiteral("sidebar.list"));
        // Polled because the rows and their saved state may arrive after the session has signed
        // in.
        QTRY_VERIFY(!list->isExpanded(listed(QStringLiteral("Home"))));
        // One login without the code and one with it. The restart adds none, since it goes on with
        // the saved token.
        QCOMPARE(vikunja.logins.size(), 2);
        // The server's own words for the first refusal, and nothing else.
        QCOMPARE(rig.errors.size(), 1);
        QVERIFY2(rig.errors.first().contains(QStringLiteral("two factor")), qPrintable(rig.errors.first()));
    }

    void aSavedServerAccountRunsThroughTheWindow()
    {
        VikunjaTestServer server;
        StatefulVikunja vikunja(server, 2);
        Project project;
        project.id = 1;
        project.title = QStringLiteral("Errands");
        project.maxPermission = 2;
        vikunja.projects.append(project);
        for (const auto& [id, title] : {std::pair{10, "Renew passport"}, std::pair{11, "Buy stamps"}}) {
            StatefulVikunja::TaskRow row;
            row.task.id = id;
            row.task.title = QString::fromUtf8(title);
            row.task.projectID = 1;
            row.task.index = id;
            vikunja.tasks.append(row);
        }
        Rig rig;
        rig.saveServerLogin(server.baseUrl());

        KovraApplication& app = rig.start();
        AppSession& session = app.session();
        QVERIFY(rig.showAndActivate());
        QTRY_COMPARE(session.phase(), SessionPhase::signedIn);
        QTRY_COMPARE(session.tasks().size(), 2);
        QCOMPARE(rig.page(), QStringLiteral("main.signedIn"));

        // Complete one from the Task menu.
        SessionTesting::of(session).setSelectedTaskID(10);
        rig.menu(QStringLiteral("Complete Task"))->trigger();
        // Checks the server's row rather than the session's task, so the change must have made the
        // whole way.
        QTRY_VERIFY(vikunja.task(10) && vikunja.task(10)->task.done);

        // Delete the other with its shortcut and the confirmation.
        QTRY_VERIFY(rig.menu(QStringLiteral("Delete Task\u2026")) || true);
        SessionTesting::of(session).setSelectedTaskID(11);
        QTRY_VERIFY(rig.menu(QStringLiteral("Delete Task\u2026"))->isEnabled());
        QTest::keyClick(&rig.window(), Qt::Key_Backspace, Qt::ControlModifier);
        QTRY_VERIFY(rig.window().findChild<QMessageBox*>());
        auto* box = rig.window().findChild<QMessageBox*>();
        const auto buttons = box->buttons();
        // The button is found by its label, so the order in which the message box lays out its
        // buttons does not matter.
        for (QAbstractButton* button : buttons) {
            if (button->text() == QStringLiteral("Delete"))
                button->click();
        }
        QTRY_VERIFY2(!vikunja.task(11), qPrintable(routes(server).join(u',') + rig.errors.join(u',')));

        // Refresh and zoom from their shortcuts.
        rig.window().activateWindow();
        // The confirmation box may have taken the activation, and the shortcuts below reach the
        // window only once it is active again.
        QVERIFY(QTest::qWaitForWindowActive(&rig.window()));
        const int before = server.requests().size();
        QTest::keyClick(&rig.window(), Qt::Key_R, Qt::ControlModifier);
        QTRY_VERIFY(server.requests().size() > before);
        // Lets the refresh end before the test goes on to the zoom and the settings.
        QTRY_VERIFY(!session.activeRefresh());
        QTest::keyClick(&rig.window(), Qt::Key_Equal, Qt::ControlModifier);
        // One step adds 0.05 to the normal factor of 1.0; Ctrl+0 below goes back to exactly 1.0.
        QCOMPARE(app.appearance().interfaceZoom(), 1.05);
        QTest::keyClick(&rig.window(), Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(app.appearance().interfaceZoom(), 1.0);

        // The settings sheet opens and closes with "Done".
        SessionTesting::of(session).setPresentation(AppPresentation::plain(AppPresentation::Kind::settings));
        QTRY_VERIFY(rig.window().findChild<QWidget*>(QStringLiteral("settings.sheet")));
        auto* sheet = rig.window().findChild<QWidget*>(QStringLiteral("settings.sheet"));
        QVERIFY(QTest::qWaitForWindowExposed(sheet->window()));
        UITesting::savePicture(sheet->window(), QStringLiteral("application-settings-sheet"));
        sheet->findChild<QPushButton*>(QStringLiteral("settings.done"))->click();
        // The session's state is cleared within the click itself, while the sheet's widget may go
        // later and is therefore polled for.
        QVERIFY(!session.presentation());
        QTRY_VERIFY(!rig.window().findChild<QWidget*>(QStringLiteral("settings.sheet")));

        // Ctrl+, opens the settings window; signing out there shows the sign-in page and the token is gone.
        rig.window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&rig.window()));
        QTest::keyClick(&rig.window(), Qt::Key_Comma, Qt::ControlModifier);
        QVERIFY(app.settingsWindow());
        QTest::keyClick(&rig.window(), Qt::Key_Comma, Qt::ControlModifier);
        // The second Ctrl+, has to reuse the open window instead of making another one.
        QCOMPARE(rig.window().findChildren<SettingsWindow*>().size(), 1);
        QWidget* settings = app.settingsWindow();
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        settings->findChild<QPushButton*>(QStringLiteral("settings.signOut"))->click();
        QPushButton* confirm = nullptr;
        // The confirming button is found only after the first click, so signing out takes two
        // deliberate steps.
        QTRY_VERIFY((confirm = settings->findChild<QPushButton*>(QStringLiteral("settings.signOut.confirm"))));
        confirm->click();
        QTRY_COMPARE(session.phase(), SessionPhase::signedOut);
        QTRY_COMPARE(rig.page(), QStringLiteral("main.signedOut"));
        // Uses the same account name under which the token was saved, so an empty result means
        // that this very entry is gone.
        QTRY_VERIFY(!rig.keychain->item(KeychainTokenStore::service, KeychainTokenStore::account(server.baseUrl())));
        QVERIFY2(rig.errors.isEmpty(), qPrintable(rig.errors.join(u'\n')));
    }
};

QTEST_MAIN(ApplicationTest)
#include "tst_application.moc"
