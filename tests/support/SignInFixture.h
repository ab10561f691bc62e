#pragma once

// A session over the real server client, the loopback Vikunja, an in-memory keyring that fails on demand, real
// offline and local stores in a temporary folder, and settings in a temporary file.

#include "SessionFakes.h"
#include "SessionTesting.h"
#include "StatefulVikunja.h"
#include "TaskOutcome.h"
#include "VikunjaTestServer.h"

#include "Offline/OfflineStoreCore.h"
#include "Session/AppSession.h"
#include "Session/KeychainTokenStore.h"
#include "Session/UserDefaults.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

struct SignInFixture
{
    QTemporaryDir folder;
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    std::shared_ptr<KeychainTokenStore> tokens = std::make_shared<KeychainTokenStore>(keychain);
    std::shared_ptr<QSettings> defaults;
    std::shared_ptr<FakeNetworkPathSource> path = std::make_shared<FakeNetworkPathSource>();
    FakeAppActivation activation;
    VikunjaTestServer server;
    std::unique_ptr<StatefulVikunja> vikunja;
    bool withWorkspace = true;
    std::shared_ptr<FileOperations> files;
    std::unique_ptr<AppSession> session;

    // `withWorkspace` false: the device offers no folder for the workspace and the offline files.
    explicit SignInFixture(int generation = 2, bool withFolder = true,
                           std::shared_ptr<FileOperations> fileOperations = std::make_shared<FileOperations>())
        : withWorkspace(withFolder)
        , files(std::move(fileOperations))
    {
        vikunja = std::make_unique<StatefulVikunja>(server, generation);
        defaults = UserDefaults::openFile(folder.filePath(QStringLiteral("settings.json")));
        startSession();
    }

    // A new session over the same keyring, settings and folder, as after a restart of the program.
    void startSession()
    {
        if (session) {
            if (const BackgroundTaskHandle saves = session->offlineSync().lastSave())
                waitUntilFinished(watch(saves->wait()));
            session.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        auto pathSource = path;
        session = std::make_unique<AppSession>(
            tokens, defaults, NetworkManagerFactory(),
            withWorkspace ? std::optional<QString>(workspacePath()) : std::nullopt, files,
            [pathSource] { return pathSource; }, &activation, [] { return Instant::fromSecs(1'800'000'000); });
    }

    // The offline saves still running hold the account's folder: they end before the folder goes.
    ~SignInFixture()
    {
        if (const BackgroundTaskHandle saves = session->offlineSync().lastSave())
            waitUntilFinished(watch(saves->wait()));
        session.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString workspacePath() const { return folder.filePath(QStringLiteral("Kovra")); }
    // The loopback server as the session normalises it.
    QUrl serverURL() const { return server.baseUrl(); }
    QString address() const { return serverURL().toString(); }

    // What an earlier run left: the address, the user name and the token in the keyring.
    void saveLogin(const QString& token, const QString& username = QStringLiteral("ada"))
    {
        defaults->setValue(QStringLiteral("serverAddress"), address());
        defaults->setValue(QStringLiteral("username"), username);
        keychain->put(KeychainTokenStore::service, KeychainTokenStore::account(serverURL()), token.toUtf8());
    }
    std::optional<QString> savedToken() const
    {
        const std::optional<QByteArray> item =
            keychain->item(KeychainTokenStore::service, KeychainTokenStore::account(serverURL()));
        return item ? std::optional<QString>(QString::fromUtf8(*item)) : std::nullopt;
    }
    std::optional<QString> setting(const QString& key) const { return UserDefaults::string(*defaults, key); }

    // The requests below the API root, as "GET projects", without the discovery.
    QStringList routes() const
    {
        QStringList out;
        for (const RecordedRequest& request : server.requests()) {
            const QString below = request.path.section(u'/', 3);
            if (below != QLatin1String("info"))
                out.append(QString::fromLatin1(request.method) + u' ' + below);
        }
        return out;
    }

    void addProjectWithTask()
    {
        Project project;
        project.id = 1;
        project.title = QStringLiteral("Errands");
        project.maxPermission = 2;
        vikunja->projects.append(project);
        VikunjaLabel label;
        label.id = 7;
        label.title = QStringLiteral("Home");
        vikunja->labels.append(label);
        StatefulVikunja::TaskRow row;
        row.task.id = 10;
        row.task.title = QStringLiteral("Renew passport");
        row.task.projectID = 1;
        row.task.index = 1;
        vikunja->tasks.append(row);
    }

    bool run(QCoro::Task<void> task) { return !runToEnd(std::move(task)).failed(); }

    // Signs in to the loopback server with its account's password, as the sign-in screen does.
    bool signIn()
    {
        SessionTesting::of(*session).setPhase(SessionPhase::signedOut);
        SessionTesting::of(*session).setServerAddress(address());
        SessionTesting::of(*session).setUsername(vikunja->accountUsername);
        return run(session->signIn(vikunja->accountPassword, QString())) && session->phase() == SessionPhase::signedIn;
    }
};

// An address where nothing listens: a port taken from the system and given back.
inline QUrl unreachableServer()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}
