// Signing in with a password (and two-factor code) or an API token through the real server client, and choosing
// the local workspace: what is sent, what is stored, and what the user sees when it fails.
#include "SessionTesting.h"
#include "SignInFixture.h"

#include "Backend/APIError.h"
#include "Offline/OfflineStore.h"
#include "Session/SignInError.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace {

// Written with a typographic apostrophe; the comparisons need exactly this character.
const QString kSignInTitle = QStringLiteral("Couldn’t Sign In");

// Without a recorded log-in the object is empty and each field reads as an empty string. A check
// for an empty field therefore proves something only beside one for a filled field, such as the
// user name.
QJsonObject lastLogin(const SignInFixture& f)
{
    return f.vikunja->logins.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(f.vikunja->logins.last()).object();
}

// An "info" answer of the generation with local log-in and directory log-in as given.
Reply infoWith(bool local, bool ldap)
{
    // The answer is edited as text: a replacement works only while the fixture spells the setting
    // exactly so, and otherwise changes nothing. The parameters can switch local log-in off and
    // directory log-in on; local true or ldap false leaves the fixture's own value.
    Reply reply = Reply::fromFixture(200, QStringLiteral("info-v2.5.json"));
    if (!local)
        reply.body.replace("\"local\":{\"enabled\":true", "\"local\":{\"enabled\":false");
    if (ldap)
        reply.body.replace("\"ldap\":{\"enabled\":false", "\"ldap\":{\"enabled\":true");
    return reply;
}

} // namespace

// Each test builds its own fixture, puts the typed address and user name into the session, and
// runs one of the two signIn overloads: one argument is an API token, two are password and
// passcode. It then compares what the session shows with what reached the keychain, the settings
// and the server. The tests of failures look at the same places to see that nothing was left
// there.
class TestSessionSignIn : public QObject
{
    Q_OBJECT

private slots:
    // The attachment cache that launches and session ends empty is the test location's, not the user's.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The password goes as typed, the user name and passcode trimmed; the address is saved normalised, its scheme,
    // host and port as typed, while the saved login and the offline files keep the keys of the lower-case address.
    // In the addresses, %1 stands for the loopback server's host and port.
    void passwordSignIn_data()
    {
        QTest::addColumn<int>("generation");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("v1") << 1 << QStringLiteral("  http://%1/api/v1/\n") << QStringLiteral("http://%1");
        // The typed path names v1 although the fixture is of generation 2, so the suffix is only
        // cut off and does not decide which generation is spoken to.
        QTest::newRow("v2") << 2 << QStringLiteral("  http://%1/api/v1/\n") << QStringLiteral("http://%1");
        // The scheme keeps its capitals in the saved address, while the offline store's key is
        // compared with one made from the fixture's own URL.
        QTest::newRow("scheme in capitals") << 2 << QStringLiteral("HTTP://%1/api/v2/") << QStringLiteral("HTTP://%1");
    }
    void passwordSignIn()
    {
        QFETCH(int, generation);
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        SignInFixture f(generation);
        const QString authority = f.serverURL().authority();
        saved = saved.arg(authority);
        f.addProjectWithTask();
        // Blanks at both ends show that the password is not trimmed as the user name is.
        f.vikunja->accountPassword = QStringLiteral(" se cret ");
        // The left-over key and the earlier error below are planted so that the checks for their
        // absence have something to find if the sign-in fails to clear them.
        f.defaults->setValue(QStringLiteral("offlineAccountKey"), QStringLiteral("token-left-over"));
        SessionTesting::of(f.session).setServerAddress(typed.arg(authority));
        SessionTesting::of(f.session).setUsername(QStringLiteral(" ada\n"));
        SessionTesting::of(f.session).setErrorMessage(QStringLiteral("earlier"));

        QVERIFY(f.run(f.session->signIn(QStringLiteral(" se cret "), QStringLiteral(" \n"))));
        const QJsonObject login = lastLogin(f);
        QCOMPARE(login.value(QLatin1String("username")).toString(), QStringLiteral("ada"));
        QCOMPARE(login.value(QLatin1String("password")).toString(), QStringLiteral(" se cret "));
        // The passcode typed was only blanks and is trimmed to nothing. A missing field would read
        // the same, so this holds whether an empty passcode is sent or left out.
        QCOMPARE(login.value(QLatin1String("totp_passcode")).toString(), QString());

        QCOMPARE(f.session->phase(), SessionPhase::signedIn);
        QVERIFY(!f.session->errorMessage());
        QVERIFY(!f.session->isAuthenticating());
        QCOMPARE(f.session->authMethod(), AuthMethod::password);
        QCOMPARE(f.session->tasks().size(), 1);
        QCOMPARE(f.savedToken(), std::optional(QStringLiteral("session-token-1")));
        QCOMPARE(f.session->serverAddress(), saved);
        QCOMPARE(f.session->username(), QStringLiteral("ada"));
        QCOMPARE(f.setting(QStringLiteral("serverAddress")), std::optional(saved));
        QCOMPARE(f.setting(QStringLiteral("username")), std::optional(QStringLiteral("ada")));
        QCOMPARE(f.setting(QStringLiteral("authMethod")), std::optional(QStringLiteral("password")));
        QVERIFY(!f.defaults->contains(QStringLiteral("offlineAccountKey")));
        // A server sign-in leaves this setting out; choosing the local workspace stores "local"
        // there.
        QVERIFY(!f.defaults->contains(QStringLiteral("workspaceMode")));
        QCOMPARE(f.session->offlineSync().store()->key(), OfflineStore::key(f.serverURL(), QStringLiteral("ada")));
        // The refresh cookie of the log-in is kept beside the token.
        QTRY_VERIFY([&] {
            // The cookie may be stored after the sign-in has finished, so it is read anew on each
            // try until it is there. The order of the conditions matters: get() is used only after
            // failed(), and first() only once the size is known to be 1.
            const auto cookies = runToEnd(f.tokens->cookies(f.serverURL()));
            return !cookies.failed() && cookies.get().size() == 1 && cookies.get().first().value() == "refresh-1";
        }());

        // The next launch finds the login under the address as saved.
        f.startSession();
        QVERIFY(f.run(f.session->restore()));
        QCOMPARE(f.session->phase(), SessionPhase::signedIn);
        QCOMPARE(f.session->serverAddress(), saved);
        QCOMPARE(f.session->offlineSync().store()->key(), OfflineStore::key(f.serverURL(), QStringLiteral("ada")));
    }

    // The server asks for the second factor: the field shows, nothing is kept; with the code the sign-in succeeds.
    void twoFactorCode_data()
    {
        QTest::addColumn<int>("generation");
        QTest::addColumn<QString>("serverText");
        // The two generations word the demand differently, and the user is to see the server's own
        // text, so each row brings its sentence.
        QTest::newRow("v1") << 1 << "Invalid totp passcode.";
        QTest::newRow("v2") << 2 << "A two factor authentication code is required.";
    }
    void twoFactorCode()
    {
        QFETCH(int, generation);
        QFETCH(QString, serverText);
        SignInFixture f(generation);
        f.vikunja->totpPasscode = QStringLiteral("123456");
        SessionTesting::of(f.session).setServerAddress(f.address());
        SessionTesting::of(f.session).setUsername(QStringLiteral("ada"));

        // The first try has the right password but no code. It ends signed out, with no client,
        // token or settings, and only the flag that shows the passcode field tells it from another
        // failed sign-in.
        QVERIFY(f.run(f.session->signIn(QStringLiteral("secret"), QString())));
        QCOMPARE(f.session->phase(), SessionPhase::signedOut);
        QVERIFY(f.session->needsTOTPPasscode());
        QCOMPARE(f.session->errorMessage(), std::optional(serverText));
        QCOMPARE(f.session->errorTitle(), std::optional(kSignInTitle));
        QVERIFY(!f.session->client());
        QVERIFY(!f.savedToken());
        QVERIFY(!f.defaults->contains(QStringLiteral("authMethod")));
        QVERIFY(!f.defaults->contains(QStringLiteral("serverAddress")));

        // The second try runs on the same session, which still holds the address and user name
        // typed before. The code is trimmed, so " 123456\n" is sent as "123456".
        QVERIFY(f.run(f.session->signIn(QStringLiteral("secret"), QStringLiteral(" 123456\n"))));
        QCOMPARE(lastLogin(f).value(QLatin1String("totp_passcode")).toString(), QStringLiteral("123456"));
        QCOMPARE(f.session->phase(), SessionPhase::signedIn);
        QVERIFY(!f.session->needsTOTPPasscode());
        QVERIFY(!f.session->errorMessage());
    }

    void wrongPasswordHidesThePasscodeField()
    {
        SignInFixture f;
        SessionTesting::of(f.session).setServerAddress(f.address());
        SessionTesting::of(f.session).setUsername(QStringLiteral("ada"));
        // Set beforehand as if a code had been asked for earlier, so the check below proves that
        // this failure clears the flag.
        SessionTesting::of(f.session).setNeedsTOTPPasscode(true);
        QVERIFY(f.run(f.session->signIn(QStringLiteral("wrong"), QStringLiteral("123456"))));
        QVERIFY(!f.session->needsTOTPPasscode());
        QCOMPARE(f.session->errorMessage(), std::optional(QStringLiteral("Wrong username or password.")));
        QCOMPARE(f.session->phase(), SessionPhase::signedOut);
        QVERIFY(!f.session->isAuthenticating());
    }

    // Log-in is refused up front only when the instance takes neither local nor directory accounts.
    void instanceLoginSettings_data()
    {
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("ldap");
        QTest::addColumn<bool>("signsIn");
        // Both kinds of account are off, so the sign-in must stop by itself; in the next row
        // directory log-in alone is enough to go on.
        QTest::newRow("no password log-in") << false << false << false;
        QTest::newRow("directory accounts only") << false << true << true;
    }
    void instanceLoginSettings()
    {
        QFETCH(bool, local);
        QFETCH(bool, ldap);
        QFETCH(bool, signsIn);
        SignInFixture f;
        // Scripted before the sign-in starts, since these settings decide whether the password is
        // sent at all.
        f.server.script(QStringLiteral("GET"), QStringLiteral("/api/v2/info"), infoWith(local, ldap));
        SessionTesting::of(f.session).setServerAddress(f.address());
        SessionTesting::of(f.session).setUsername(QStringLiteral("ada"));
        QVERIFY(f.run(f.session->signIn(QStringLiteral("secret"), QString())));
        QCOMPARE(f.session->phase(), signsIn ? SessionPhase::signedIn : SessionPhase::signedOut);
        if (!signsIn) {
            QCOMPARE(f.session->errorMessage(),
                     std::optional(
                         QStringLiteral("Local username and password login is disabled on this Vikunja instance.")));
            // The refusal comes before any log-in request, so the password never left the session.
            QVERIFY(f.vikunja->logins.isEmpty());
        }
    }

    void unacceptableAddressIsReportedUnderTheSignInTitle()
    {
        SignInFixture f;
        // Plain HTTP to a public host name is refused, whereas the loopback address of the other
        // tests is accepted over HTTP. The text stays in the field so that it can be corrected.
        SessionTesting::of(f.session).setServerAddress(QStringLiteral("http://tasks.example.com"));
        SessionTesting::of(f.session).setUsername(QStringLiteral("ada"));
        QVERIFY(f.run(f.session->signIn(QStringLiteral("secret"), QString())));
        QCOMPARE(f.session->errorMessage(), std::optional(APIError::insecureServerAddress().message()));
        QCOMPARE(f.session->errorTitle(), std::optional(kSignInTitle));
        QCOMPARE(f.session->serverAddress(), QStringLiteral("http://tasks.example.com"));
        QCOMPARE(f.session->phase(), SessionPhase::signedOut);
    }

    // Blanks around the token go; an account that may read its user is known by name, one that may not by the
    // token's own key, which is then saved for the next launch.
    void apiTokenSignIn_data()
    {
        QTest::addColumn<int>("generation");
        QTest::addColumn<bool>("userReadable");
        QTest::newRow("v2, user readable") << 2 << true;
        QTest::newRow("v1, user readable") << 1 << true;
        QTest::newRow("v2, user not readable") << 2 << false;
    }
    void apiTokenSignIn()
    {
        QFETCH(int, generation);
        QFETCH(bool, userReadable);
        SignInFixture f(generation);
        f.addProjectWithTask();
        // Only reading the user is refused; the projects and tasks still load, so the sign-in
        // succeeds without a name.
        if (!userReadable)
            f.vikunja->forbiddenRoutes = {QStringLiteral("GET user")};
        // A key from an earlier account must not survive: with a readable user it is removed,
        // without one it is replaced by the key of this token.
        f.defaults->setValue(QStringLiteral("offlineAccountKey"), QStringLiteral("token-left-over"));
        // Offline files of this server under no user name are dropped.
        OfflineStoreCore unnamed(f.workspacePath(), f.serverURL(), QString());
        // Puts an outbox file on disk under the empty user name before the sign-in, so that the
        // check for its absence afterwards means it was deleted.
        unnamed.saveOutbox(OutboxFile{});
        SessionTesting::of(f.session).setServerAddress(f.address());

        QVERIFY(f.run(f.session->signIn(QStringLiteral("  tk_abc\n"))));
        QCOMPARE(f.session->phase(), SessionPhase::signedIn);
        QVERIFY(!f.session->errorMessage());
        QCOMPARE(f.session->authMethod(), AuthMethod::apiToken);
        QCOMPARE(f.savedToken(), std::optional(QStringLiteral("tk_abc")));
        QCOMPARE(f.setting(QStringLiteral("authMethod")), std::optional(QStringLiteral("apiToken")));
        QCOMPARE(f.setting(QStringLiteral("serverAddress")), std::optional(f.address()));
        QVERIFY(!QFileInfo::exists(unnamed.outboxPath()));
        // The info request is left out of the check; each other request must carry the token
        // without the blanks it was typed with.
        for (const RecordedRequest& request : f.server.requests()) {
            if (!request.path.endsWith(QLatin1String("/info")))
                QCOMPARE(request.header("Authorization"), QByteArray("Bearer tk_abc"));
        }

        const QString key = QStringLiteral(
            "token-c20d9bdb8c4b6e668ecf67ac3b47a2695fa7f358d80f7c20cb6a3c4c1ed1d1ab"); // SHA-256 "tk_abc"
        // The expected key is written out instead of computed, so a change in how it is derived
        // fails here. Such a change would give a token without a readable user another store key,
        // and its saved offline files would no longer be found.
        QCOMPARE(AppSession::Private::stableAPITokenKey(QStringLiteral("tk_abc")), key);
        const QString identity = userReadable ? QStringLiteral("ada") : key;
        QCOMPARE(f.session->username(), userReadable ? QStringLiteral("ada") : QString());
        // When the user cannot be read, the setting is present but empty, not absent.
        QCOMPARE(f.setting(QStringLiteral("username")), std::optional(f.session->username()));
        QCOMPARE(f.session->offlineSync().store()->key(), OfflineStore::key(f.serverURL(), identity));
        QCOMPARE(f.setting(QStringLiteral("offlineAccountKey")), userReadable ? std::nullopt : std::optional(key));
    }

    // No request goes out for a text that is not an API token.
    void notAnAPIToken_data()
    {
        QTest::addColumn<QString>("token");
        // The prefix is compared with its case, so "TK_" is refused like a text with no prefix at
        // all.
        QTest::newRow("capital prefix") << "TK_abc";
        QTest::newRow("no prefix") << "abcdef";
        QTest::newRow("empty") << "  ";
    }
    void notAnAPIToken()
    {
        QFETCH(QString, token);
        SignInFixture f;
        // The address is unusable as well, yet the message expected is the one about the token:
        // the token is looked at before the address.
        SessionTesting::of(f.session).setServerAddress(QStringLiteral("not an address at all ://"));
        QVERIFY(f.run(f.session->signIn(token)));
        QCOMPARE(f.session->errorMessage(),
                 std::optional(QStringLiteral("That doesn’t look like a Vikunja API token. Tokens begin with “tk_” — "
                                              "create one in Vikunja under Settings → API Tokens.")));
        QCOMPARE(f.session->errorTitle(), std::optional(kSignInTitle));
        QVERIFY(f.server.requests().isEmpty());
        QVERIFY(!f.session->isAuthenticating());
    }

    void apiTokenRefused_data()
    {
        QTest::addColumn<bool>("rejected");
        QTest::addColumn<QString>("message");
        QTest::newRow("token test fails")
            << true << "This API token was rejected. It may have been revoked or have expired.";
        QTest::newRow("projects not permitted")
            << false
            << "This API token is valid but is not permitted to do that. Grant it the Projects, Tasks, and Labels "
               "permissions in Vikunja under Settings → API Tokens.";
    }
    void apiTokenRefused()
    {
        QFETCH(bool, rejected);
        QFETCH(QString, message);
        SignInFixture f;
        // Both rows forbid the projects route, and this switch decides how far the token gets.
        // When true, the token itself is rejected first; when false, it passes and the refusal of
        // the projects is what the user reads.
        f.vikunja->checksTokens = rejected;
        f.vikunja->forbiddenRoutes = {QStringLiteral("GET projects")};
        SessionTesting::of(f.session).setServerAddress(f.address());
        QVERIFY(f.run(f.session->signIn(QStringLiteral("tk_abc"))));
        QCOMPARE(f.session->errorMessage(), std::optional(message));
        QCOMPARE(f.session->errorTitle(), std::optional(kSignInTitle));
        QCOMPARE(f.session->phase(), SessionPhase::signedOut);
        QVERIFY(!f.session->client());
        QVERIFY(!f.session->offlineSync().store());
        QVERIFY(!f.savedToken());
        // The settings hold no keys at all afterwards, so the next launch finds no trace of the
        // refused token's account.
        QVERIFY(f.defaults->allKeys().isEmpty());
    }

    // The keyring refuses the token: the session that was just established is taken down again.
    void keyringSaveFailure()
    {
        SignInFixture f;
        // Only writing fails, so the log-in itself goes through and the sign-in breaks when the
        // token is to be stored. The message shown must be the one belonging to this same status.
        f.keychain->fail(QStringLiteral("write"), KeychainTokenStore::service, -25308);
        SessionTesting::of(f.session).setServerAddress(f.address());
        SessionTesting::of(f.session).setUsername(QStringLiteral("ada"));
        QVERIFY(f.run(f.session->signIn(QStringLiteral("secret"), QString())));
        QCOMPARE(f.session->phase(), SessionPhase::signedOut);
        QCOMPARE(f.session->errorMessage(), std::optional(KeychainError::status(-25308).message()));
        QCOMPARE(f.session->errorTitle(), std::optional(kSignInTitle));
        QVERIFY(!f.session->client());
        QVERIFY(!f.savedToken());
        // Neither address, user name nor method may remain, or a later launch would look for a
        // login whose token was never stored.
        QVERIFY(f.defaults->allKeys().isEmpty());
        // What was typed stays for another try.
        QCOMPARE(f.session->serverAddress(), f.address());
        QCOMPARE(f.session->username(), QStringLiteral("ada"));
    }

    void busySignInChangesNothing()
    {
        SignInFixture f;
        SessionTesting::of(f.session).setServerAddress(f.address());
        // Stands for a sign-in already under way. All three ways in must then return without
        // touching anything, the error on show included.
        SessionTesting::of(f.session).setIsAuthenticating(true);
        SessionTesting::of(f.session).setErrorMessage(QStringLiteral("shown"));
        QVERIFY(f.run(f.session->signIn(QStringLiteral("tk_abc"))));
        QVERIFY(f.run(f.session->signIn(QStringLiteral("secret"), QString())));
        QVERIFY(f.run(f.session->useLocalWorkspace()));
        QCOMPARE(f.session->errorMessage(), std::optional(QStringLiteral("shown")));
        // Still 0, so none of the three calls began an attempt of its own.
        QCOMPARE(SessionTesting::d(*f.session).latestAttempt(), 0);
        QVERIFY(f.server.requests().isEmpty());
    }

    // Another way in installed its backend while this sign-in waited: its failure shows nothing.
    void overtakenSignInFailsSilently()
    {
        SignInFixture f;
        f.vikunja->forbiddenRoutes = {QStringLiteral("GET projects")};
        // The projects reply is held and will be a refusal once released, which leaves the sign-in
        // waiting in the middle with a failure to come.
        f.server.hold(QStringLiteral("GET"), QStringLiteral("/api/v2/projects"));
        SessionTesting::of(f.session).setServerAddress(f.address());
        auto signIn = watch(f.session->signIn(QStringLiteral("tk_abc")));
        // Waits until the request has arrived; a restore before that would not overtake a sign-in
        // that is already waiting for the server.
        QTRY_VERIFY(f.routes().contains(QStringLiteral("GET projects")));

        f.defaults->setValue(QStringLiteral("workspaceMode"), QStringLiteral("local"));
        QVERIFY(f.run(f.session->restore()));
        // Kept to compare by pointer below: the late failure must leave this very backend
        // installed, not clear it as a failed sign-in otherwise does.
        const std::shared_ptr<TaskBackend> local = f.session->client();
        QCOMPARE(f.session->mode(), WorkspaceMode::local);

        // Released only after the local workspace is in place, so the refusal reaches a session
        // that no longer belongs to this attempt.
        f.server.release(QStringLiteral("GET"), QStringLiteral("/api/v2/projects"));
        QVERIFY(waitUntilFinished(signIn));
        QCOMPARE(f.session->client(), local);
        QCOMPARE(f.session->phase(), SessionPhase::signedIn);
        QVERIFY(!f.session->errorMessage());
        QVERIFY(!f.session->isAuthenticating());
        QVERIFY(!f.savedToken());
    }

    void useLocalWorkspace()
    {
        SignInFixture f;
        // Needs no address, user name or token, and ends with no offline store, unlike a server
        // sign-in.
        QVERIFY(f.run(f.session->useLocalWorkspace()));
        QCOMPARE(f.session->phase(), SessionPhase::signedIn);
        QCOMPARE(f.session->mode(), WorkspaceMode::local);
        QCOMPARE(f.setting(QStringLiteral("workspaceMode")), std::optional(QStringLiteral("local")));
        QVERIFY(!f.session->isAuthenticating());
        QVERIFY(!f.session->offlineSync().store());
    }

    // Choosing the local workspace fails: the server account and its queued changes are as they were.
    void useLocalWorkspaceFailureKeepsTheServerAccount()
    {
        SignInFixture f(2, false);
        const auto store = std::make_shared<OfflineStore>(f.folder.path(), f.serverURL(), QStringLiteral("ada"));
        auto outbox = std::make_shared<OutboxFile>();
        // One queued deletion of task 12, matched by the pending ID set below, stands for changes
        // the user made offline and must not lose.
        outbox->entries.append(OutboxEntry{QUuid::createUuid(), OutboxOperation::deleteTask(12)});
        f.session->offlineSync().setStore(store);
        f.session->offlineSync().setOutbox(outbox);
        SessionTesting::of(f.session).setPendingSyncTaskIDs({12});

        QVERIFY(f.run(f.session->useLocalWorkspace()));
        QCOMPARE(f.session->mode(), WorkspaceMode::server);
        // Store and outbox are compared as shared pointers, so the same objects must still be in
        // place; copies with equal contents would not do.
        QCOMPARE(f.session->offlineSync().store(), store);
        QCOMPARE(f.session->offlineSync().outbox(), outbox);
        QCOMPARE(f.session->pendingSyncTaskIDs(), AppSession::IDSet({12}));
        // The fixture never signed in, so signed out is the phase it began with and the failed
        // choice leaves it there.
        QCOMPARE(f.session->phase(), SessionPhase::signedOut);
        QCOMPARE(f.session->errorTitle(), std::optional(QStringLiteral("Couldn’t Open Workspace")));
        // The mode must not be stored on failure, or the next launch would open the local
        // workspace instead of the server account.
        QVERIFY(!f.defaults->contains(QStringLiteral("workspaceMode")));
        QVERIFY(!f.session->isAuthenticating());
    }
};

QTEST_GUILESS_MAIN(TestSessionSignIn)
#include "tst_sessionsignin.moc"
