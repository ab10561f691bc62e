// The launch restore through the real server client: each road from the saved login to a signed-in or signed-out
// session, and the establishment that loads the workspace.
#include "SessionTesting.h"
#include "SignInFixture.h"

#include "Backend/APIError.h"
#include "LocalWorkspace/LocalStoreError.h"
#include "Offline/OfflineStore.h"
#include "Server/APIClient.h"
#include "Session/TaskAttachmentFileCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kExpired = QStringLiteral("Your session expired. Please sign in again.");
const QString kNotPermitted =
    QStringLiteral("This API token is valid but is not permitted to do that. Grant it the Projects, Tasks, and Labels "
                   "permissions in Vikunja under Settings → API Tokens.");

// The text the client gives for a server that does not answer.
QString unreachableText(const QUrl& server)
{
    APIClient client(server);
    const auto outcome = runToEnd(client.discover());
    try {
        outcome.get();
    } catch (const KovraError& e) {
        return e.message();
    }
    return {};
}

} // namespace

class TestSessionRestore : public QObject
{
    Q_OBJECT

private slots:
    // The attachment cache that launches and session ends empty is the test location's, not the user's.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void firstLaunchSignsOutWithoutAlert()
    {
        SignInFixture f;
        const QString downloaded =
            runToEnd(TaskAttachmentFileCache::write("bytes", 10, 3, QStringLiteral("scan.pdf"))).get();
        QVERIFY(QFileInfo::exists(downloaded));
        QVERIFY(f.run(f.session->restore()));
        // Downloads of the last run are gone.
        QVERIFY(!QFileInfo::exists(downloaded));
        QCOMPARE(f.session->phase(), SessionPhase::signedOut);
        QVERIFY(!f.session->errorMessage());
        QVERIFY(!SessionTesting::d(*f.session).isRestoring());
        QVERIFY(!f.session->client());
        QVERIFY(f.server.requests().isEmpty());
    }

    // The saved token's prefix decides the method, not the saved "authMethod"; projects, tasks and labels load
    // together, and the session is signed in only once all three are there.
    void savedTokenRestoresItsSession_data()
    {
        QTest::addColumn<int>("generation");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("savedMethod");
        QTest::addColumn<AuthMethod>("method");
        QTest::newRow("v2 api token saved as password") << 2 << "tk_restored"
                                                        << "password" << AuthMethod::apiToken;
        QTest::newRow("v1 api token") << 1 << "tk_restored"
                                      << "password" << AuthMethod::apiToken;
        QTest::newRow("v2 password token saved as api token") << 2 << "session-token-0"
                                                              << "apiToken" << AuthMethod::password;
    }
    void savedTokenRestoresItsSession()
    {
        QFETCH(int, generation);
        QFETCH(QString, token);
        QFETCH(QString, savedMethod);
        QFETCH(AuthMethod, method);
        SignInFixture f(generation);
        f.addProjectWithTask();
        f.saveLogin(token);
        f.defaults->setValue(QStringLiteral("authMethod"), savedMethod);
        const QString projects = QStringLiteral("/api/v%1/projects").arg(generation);
        f.server.hold(QStringLiteral("GET"), projects);

        auto restore = watch(f.session->restore());
        // Tasks and labels are asked for while the projects are still awaited.
        QTRY_VERIFY(f.routes().contains(QStringLiteral("GET tasks")) &&
                    f.routes().contains(QStringLiteral("GET labels")) &&
                    f.routes().contains(QStringLiteral("GET projects")));
        QCOMPARE(f.session->phase(), SessionPhase::restoring);
        QVERIFY(SessionTesting::d(*f.session).isRestoring());
        // A second restore meanwhile changes nothing.
        const qint64 attempt = SessionTesting::d(*f.session).latestAttempt();
        QVERIFY(f.run(f.session->restore()));
        QCOMPARE(SessionTesting::d(*f.session).latestAttempt(), attempt);

        f.server.release(QStringLiteral("GET"), projects);
        QVERIFY(waitUntilFinished(restore));
        QCOMPARE(f.session->phase(), SessionPhase::signedIn);
        QCOMPARE(f.session->authMethod(), method);
        QVERIFY(!SessionTesting::d(*f.session).isRestoring());
        QVERIFY(!f.session->errorMessage());
        QCOMPARE(f.session->apiVersion(), std::optional(generation == 2 ? APIVersion::v2 : APIVersion::v1));
        QCOMPARE(f.session->projects().size(), 1);
        QCOMPARE(f.session->tasks().size(), 1);
        QCOMPARE(f.session->labelCatalog().size(), 1);
        QCOMPARE(f.session->username(), QStringLiteral("ada"));
        for (const RecordedRequest& request : f.server.requests()) {
            if (!request.path.endsWith(QLatin1String("/info")))
                QCOMPARE(request.header("Authorization"), "Bearer " + token.toUtf8());
        }
        QVERIFY(f.session->offlineSync().store());
        QCOMPARE(f.session->offlineSync().store()->key(), OfflineStore::key(f.serverURL(), QStringLiteral("ada")));
        // Once loaded, the workspace is saved for use without the server.
        const BackgroundTaskHandle save = f.session->offlineSync().lastSave();
        QVERIFY(save && waitUntilFinished(watch(save->wait())));
        QVERIFY(
            QFileInfo::exists(OfflineStoreCore(f.workspacePath(), f.serverURL(), QStringLiteral("ada")).cachePath()));
    }

    // The offline files of an API-token account without a readable user are keyed by the saved account key.
    void offlineAccountKeyKeysTheOfflineStore()
    {
        SignInFixture f;
        f.saveLogin(QStringLiteral("tk_restored"), QString());
        f.defaults->setValue(QStringLiteral("offlineAccountKey"), QStringLiteral("token-abc"));
        QVERIFY(f.run(f.session->restore()));
        QCOMPARE(f.session->phase(), SessionPhase::signedIn);
        QCOMPARE(f.session->offlineSync().store()->key(),
                 OfflineStore::key(f.serverURL(), QStringLiteral("token-abc")));
    }

    void addressWithCredentialsIsPurgedAndRewritten()
    {
        SignInFixture f;
        const QString saved = QStringLiteral("https://ada:pw@tasks.example.com/vikunja");
        const QUrl legacy(saved);
        f.defaults->setValue(QStringLiteral("serverAddress"), saved);
        f.defaults->setValue(QStringLiteral("username"), QStringLiteral("ada"));
        f.keychain->put(KeychainTokenStore::service, KeychainTokenStore::account(legacy), "old-token");
        OfflineStoreCore named(f.workspacePath(), legacy, QStringLiteral("ada"));
        OfflineStoreCore unnamed(f.workspacePath(), legacy, QString());
        named.saveOutbox(OutboxFile{});
        unnamed.saveOutbox(OutboxFile{});
        QVERIFY(QFileInfo::exists(named.outboxPath()) && QFileInfo::exists(unnamed.outboxPath()));

        QVERIFY(f.run(f.session->restore()));
        QCOMPARE(f.session->phase(), SessionPhase::signedOut);
        QCOMPARE(f.session->errorMessage(), std::optional(APIError::credentialsInServerAddress().message()));
        QVERIFY(!f.session->errorTitle());
        QVERIFY(!f.keychain->item(KeychainTokenStore::service, KeychainTokenStore::account(legacy)));
        QVERIFY(!QFileInfo::exists(named.outboxPath()));
        QVERIFY(!QFileInfo::exists(unnamed.outboxPath()));
        QCOMPARE(f.session->serverAddress(), QStringLiteral("https://tasks.example.com/vikunja"));
        QCOMPARE(f.setting(QStringLiteral("serverAddress")), std::optional(f.session->serverAddress()));
        QVERIFY(f.server.requests().isEmpty());
    }

    // Without "//" there is no host to strip a user part from: the address stays as saved.
    void purgeLeavesAnAddressWithoutAuthority()
    {
        SignInFixture f;
        SessionTesting::of(f.session).setServerAddress(QStringLiteral("ada:pw@tasks.example.com"));
        QVERIFY(f.run(SessionTesting::d(*f.session).purgeLegacyCredentialsInServerAddress()));
        QCOMPARE(f.session->serverAddress(), QStringLiteral("ada:pw@tasks.example.com"));
        QVERIFY(f.keychain->calls.isEmpty());
        QVERIFY(!f.setting(QStringLiteral("serverAddress")));
    }

    void unreachableServerWithoutCacheSignsOutWithTheTransportText()
    {
        SignInFixture f;
        const QUrl nowhere = unreachableServer();
        f.defaults->setValue(QStringLiteral("serverAddress"), nowhere.toString());
        f.keychain->put(KeychainTokenStore::service, KeychainTokenStore::account(nowhere), "tk_saved");

        QVERIFY(f.run(f.session->restore()));
        QCOMPARE(f.session->phase(), SessionPhase::signedOut);
        const QString expected = unreachableText(nowhere);
        QVERIFY(!expected.isEmpty());
        QCOMPARE(f.session->errorMessage(), std::optional(expected));
        QVERIFY(!f.session->isOffline());
        // Nothing says the login is bad: it stays for the next launch.
        QVERIFY(f.keychain->item(KeychainTokenStore::service, KeychainTokenStore::account(nowhere)));
    }

    // A 401 on the first loads: a dead credential is removed, a live API token without permission is kept.
    void unauthorizedAtRestore_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("rejectToken");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("tokenKept");
        QTest::newRow("password token refused") << "session-token-0" << true << kExpired << false;
        QTest::newRow("api token refused") << "tk_revoked" << true << kExpired << false;
        QTest::newRow("api token without project permission") << "tk_narrow" << false << kNotPermitted << true;
    }
    void unauthorizedAtRestore()
    {
        QFETCH(QString, token);
        QFETCH(bool, rejectToken);
        QFETCH(QString, message);
        QFETCH(bool, tokenKept);
        SignInFixture f;
        f.saveLogin(token);
        f.vikunja->checksTokens = rejectToken;
        f.vikunja->forbiddenRoutes = {QStringLiteral("GET projects")};

        QVERIFY(f.run(f.session->restore()));
        QCOMPARE(f.session->phase(), SessionPhase::signedOut);
        QCOMPARE(f.session->errorMessage(), std::optional(message));
        QVERIFY(!f.session->errorTitle());
        QVERIFY(!f.session->client());
        QCOMPARE(f.savedToken().has_value(), tokenKept);
    }

    // An expired password token is renewed once with the refresh cookie kept beside it, and the new token and
    // cookie are saved for the next launch. The restore's loads run side by side: one of them meets its 401 only
    // after the renewal has ended, and takes the new token rather than renewing again.
    void refreshCookieRenewsTheSavedLogin()
    {
        SignInFixture f;
        f.saveLogin(QStringLiteral("session-token-expired"));
        f.vikunja->checksTokens = true;
        f.vikunja->refreshCookie = QStringLiteral("refresh-0");
        QNetworkCookie cookie(StatefulVikunja::refreshCookieName, "refresh-0");
        cookie.setDomain(f.serverURL().host());
        cookie.setPath(QStringLiteral("/api/v1/user/token/refresh"));
        QVERIFY(f.run(f.tokens->saveCookies({cookie}, f.serverURL())));
        f.server.hold(QStringLiteral("GET"), QStringLiteral("/api/v2/labels"));

        const auto restore = watch(f.session->restore());
        // Wide margin: the renewal's save runs on its own and a loaded machine can be slow to get there.
        QTRY_COMPARE_WITH_TIMEOUT(f.savedToken(), std::optional(QStringLiteral("session-token-1")), 30000);
        f.server.release(QStringLiteral("GET"), QStringLiteral("/api/v2/labels"));
        QVERIFY(waitUntilFinished(restore, 30000));
        QVERIFY(!restore->failed());
        QCOMPARE(f.session->phase(), SessionPhase::signedIn);
        QVERIFY(!f.session->errorMessage());
        QCOMPARE(f.routes().count(QStringLiteral("POST user/token/refresh")), 1);
        QCOMPARE(f.savedToken(), std::optional(QStringLiteral("session-token-1")));
        const auto saved = runToEnd(f.tokens->cookies(f.serverURL()));
        QVERIFY(!saved.failed());
        QCOMPARE(saved.get().size(), 1);
        QCOMPARE(saved.get().first().value(), QByteArray("refresh-1"));
    }

    void unreadableOutboxIsReportedAndRestoreGoesOn()
    {
        SignInFixture f;
        f.saveLogin(QStringLiteral("tk_saved"));
        OfflineStoreCore files(f.workspacePath(), f.serverURL(), QStringLiteral("ada"));
        QVERIFY(QDir().mkpath(f.workspacePath()));
        QFile outbox(files.outboxPath());
        QVERIFY(outbox.open(QIODevice::WriteOnly));
        outbox.write("{not json");
        outbox.close();

        QVERIFY(f.run(f.session->restore()));
        QCOMPARE(f.session->phase(), SessionPhase::signedIn);
        QCOMPARE(f.session->errorTitle(), std::optional(QStringLiteral("Queued Changes Unreadable")));
        QVERIFY(f.session->errorMessage());
        QVERIFY(!f.session->offlineSync().outbox() || f.session->offlineSync().outbox()->entries.isEmpty());
        QVERIFY(f.session->pendingSyncTaskIDs().isEmpty());
    }

    // Tasks whose offline creation the server refused come back into the list, in order.
    void refusedOfflineCreationsReappear()
    {
        SignInFixture f(2, true);
        VikunjaTask refused;
        refused.id = -1;
        refused.title = QStringLiteral("Call the plumber");
        refused.projectID = 1;
        OutboxFile outbox;
        outbox.failedCreates = {refused};
        outbox.nextLocalTaskID = -2;
        OfflineStoreCore(f.workspacePath(), f.serverURL(), QStringLiteral("ada")).saveOutbox(outbox);

        QVERIFY(f.run(SessionTesting::d(*f.session).prepareOfflineStore(f.serverURL(), QStringLiteral("ada"))));
        QCOMPARE(SessionTesting::d(*f.session).failedOfflineCreateIDs(), AppSession::IDSet({-1}));
        QCOMPARE(f.session->tasks().size(), 1);
        QCOMPARE(f.session->tasks().first().title, refused.title);
        QVERIFY(!f.session->errorMessage());
    }

    // Another way in installed its backend while the restore was loading: the restore's later failure is dropped.
    void staleRestoreFailureChangesNothing()
    {
        SignInFixture f;
        f.saveLogin(QStringLiteral("session-token-0"));
        f.vikunja->forbiddenRoutes = {QStringLiteral("GET projects")};
        f.server.hold(QStringLiteral("GET"), QStringLiteral("/api/v2/projects"));
        auto restore = watch(f.session->restore());
        QTRY_VERIFY(f.routes().contains(QStringLiteral("GET projects")));

        QVERIFY(f.run(f.session->useLocalWorkspace()));
        const std::shared_ptr<TaskBackend> local = f.session->client();
        QVERIFY(local);
        QCOMPARE(f.session->mode(), WorkspaceMode::local);

        f.server.release(QStringLiteral("GET"), QStringLiteral("/api/v2/projects"));
        QVERIFY(waitUntilFinished(restore));
        QCOMPARE(f.session->client(), local);
        QCOMPARE(f.session->phase(), SessionPhase::signedIn);
        QVERIFY(!f.session->errorMessage());
        QCOMPARE(f.savedToken(), std::optional(QStringLiteral("session-token-0")));
        QVERIFY(!SessionTesting::d(*f.session).isRestoring());
    }

    void localWorkspaceAtLaunch()
    {
        SignInFixture f;
        f.defaults->setValue(QStringLiteral("workspaceMode"), QStringLiteral("local"));
        QVERIFY(f.run(f.session->restore()));
        QCOMPARE(f.session->phase(), SessionPhase::signedIn);
        QCOMPARE(f.session->mode(), WorkspaceMode::local);
        QVERIFY(f.session->client());
        QVERIFY(!f.session->apiVersion());
        QCOMPARE(f.session->descriptionFormat(), TaskDescriptionFormat::markdown);
        QVERIFY(f.server.requests().isEmpty());
    }

    void localWorkspaceWithoutAFolderAtLaunch()
    {
        SignInFixture f(2, false);
        f.defaults->setValue(QStringLiteral("workspaceMode"), QStringLiteral("local"));
        QVERIFY(f.run(f.session->restore()));
        QCOMPARE(f.session->phase(), SessionPhase::signedOut);
        QCOMPARE(f.session->mode(), WorkspaceMode::local);
        QCOMPARE(f.session->errorTitle(), std::optional(QStringLiteral("Couldn’t Open Workspace")));
        QCOMPARE(f.session->errorMessage(), std::optional(LocalStoreError::noWorkspaceLocation().message()));
        QVERIFY(!f.session->client());
    }

    // A keyring that cannot be read leaves the session signed out with the keyring text when there is no cache.
    void unreadableKeyring()
    {
        SignInFixture f;
        f.saveLogin(QStringLiteral("tk_saved"));
        f.keychain->fail(QStringLiteral("read"), KeychainTokenStore::service, -25293);
        QVERIFY(f.run(f.session->restore()));
        QCOMPARE(f.session->phase(), SessionPhase::signedOut);
        QCOMPARE(f.session->errorMessage(), std::optional(KeyringTexts::notChecked));
        QCOMPARE(f.session->errorTitle(), std::optional(QStringLiteral("Couldn’t Read the Saved Login")));
        QVERIFY(!f.session->client());
        QVERIFY(f.server.requests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSessionRestore)
#include "tst_sessionrestore.moc"
