// The credential store against a real Secret Service (a GNOME keyring daemon in a private D-Bus session, see
// with-keyring.sh).

#include "SessionFakes.h"
#include "SessionTesting.h"
#include "StatefulVikunja.h"
#include "TaskOutcome.h"

#include "Session/AppSession.h"
#include "Session/KeychainTokenStore.h"
#include "Session/SecItemKeychain.h"
#include "Session/UserDefaults.h"

#include <QTemporaryDir>
#include <QTest>

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace {

// The capital letters and trailing slash matter: savesReplacesReadsAndRemoves saves under this
// spelling and reads with the lowercase one, so both spellings must lead to the same keyring
// account.
const QUrl server(QStringLiteral("https://Tasks.Example.org/"));

// Expects a non-null pointer, since rethrowing a null one is undefined; callers pass the error of
// an operation that is meant to fail.
QString failureText(const std::exception_ptr& error)
{
    try {
        // An exception_ptr cannot be inspected in place, so the error is thrown again and the
        // catch clauses sort it by type.
        std::rethrow_exception(error);
    } catch (const KovraError& e) {
        return e.message();
    } catch (...) {
    }
    // Any other exception ends up here, so the caller's comparison fails with a readable text
    // instead of the exception escaping into the test runner.
    return QStringLiteral("(not a Kovra error)");
}

// Writes raw bytes past the store, as another program (or an older version) might have.
QCoro::Task<void> writeBytes(QString service, QString account, QByteArray bytes)
{
    // No delete is needed: a QKeychain job deletes itself after it has finished, unless autoDelete
    // is turned off.
    auto* job = new QKeychain::WritePasswordJob(service);
    // With the fallback on, QtKeychain may store the secret in plain settings when no keyring is
    // available; off, the job fails instead.
    job->setInsecureFallback(false);
    job->setKey(account);
    job->setBinaryData(bytes);
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await std::move(finished);
}

} // namespace

// KOVRA_KEYRING_ABSENT chooses between two kinds of run. When it is set, the two
// withoutAKeyringService tests do their work; otherwise they skip and the rest use a live keyring.
// Those others do not look at the variable, so a run without a service has to select its tests by
// name.
class TestSecretServiceKeyring : public QObject
{
    Q_OBJECT

    std::shared_ptr<SecItemKeychain> keychain = std::make_shared<SecItemKeychain>();
    // Members are initialised in declaration order, so keychain must stay above store. Sharing it
    // lets tests look at single items behind the store's back.
    KeychainTokenStore store{keychain};
    const QString account = KeychainTokenStore::account(server);

private slots:
    // Qt Test calls this before each test function, so a token or cookies left by an earlier test,
    // or by an aborted run, cannot leak into the next one.
    void init()
    {
        // Without a service the removal cannot succeed, and a failure here would stop the test
        // before its body runs.
        if (!qEnvironmentVariableIsSet("KOVRA_KEYRING_ABSENT"))
            QVERIFY(!runToEnd(store.remove(server)).error);
    }

    // Run on its own with no keyring service reachable (see CMakeLists.txt); skipped otherwise. Nothing falls back to
    // a file.
    void withoutAKeyringServiceEveryOperationFails()
    {
        if (!qEnvironmentVariableIsSet("KOVRA_KEYRING_ABSENT"))
            QSKIP("needs a session without a keyring service");
        // An unreachable keyring must be an error. If it read as an empty result, it would look
        // the same as a server with no saved login.
        const auto read = runToEnd(store.token(server));
        QVERIFY(read.errorAs<KeychainError>());
        QCOMPARE(read.errorAs<KeychainError>()->message(), SecItemKeychain::noKeyringServiceMessage);
        QCOMPARE(failureText(runToEnd(store.save(QStringLiteral("t"), server)).error),
                 SecItemKeychain::noKeyringServiceMessage);
    }

    // The session over the real keyring with no service: sign-in fails at the save with a text that says a server
    // sign-in needs a keyring, and writes nothing elsewhere; a launch says it could not check the keyring.
    void withoutAKeyringServiceTheSessionSaysSo()
    {
        if (!qEnvironmentVariableIsSet("KOVRA_KEYRING_ABSENT"))
            QSKIP("needs a session without a keyring service");
        QTemporaryDir folder;
        VikunjaTestServer loopback;
        StatefulVikunja vikunja(loopback, 2);
        const std::shared_ptr<QSettings> defaults = UserDefaults::openFile(folder.filePath(QStringLiteral("s.json")));
        const auto path = std::make_shared<FakeNetworkPathSource>();
        // The session receives this by address, so it is declared first and therefore destroyed
        // after the session.
        FakeAppActivation activation;
        AppSession session(
            std::make_shared<KeychainTokenStore>(keychain), defaults, NetworkManagerFactory(),
            folder.filePath(QStringLiteral("Kovra")), std::make_shared<FileOperations>(), [path] { return path; },
            &activation, [] { return Instant::fromSecs(1'800'000'000); });

        SessionTesting::of(session).setServerAddress(loopback.baseUrl().toString());
        SessionTesting::of(session).setUsername(QStringLiteral("ada"));
        // The task itself ends without an error: signIn reports the failure through the session's
        // phase, message and title.
        QVERIFY(!runToEnd(session.signIn(QStringLiteral("secret"), QString())).error);
        QCOMPARE(session.phase(), SessionPhase::signedOut);
        // It says what a server sign-in needs, and the way around it.
        QCOMPARE(session.errorMessage(),
                 std::optional(QStringLiteral(
                     "Signing in to a server keeps its token in the desktop’s keyring (the Secret Service, as GNOME "
                     "Keyring or KWallet provide it), and no keyring answers. Start one and sign in again, or use "
                     "Kovra without a server.")));
        QCOMPARE(session.errorTitle(), std::optional(QStringLiteral("Couldn’t Sign In")));
        QVERIFY(defaults->allKeys().isEmpty());

        // The failed sign-in left no settings behind, so an address is planted by hand to give
        // restore a server whose login it can look for.
        defaults->setValue(QStringLiteral("serverAddress"), loopback.baseUrl().toString());
        QVERIFY(!runToEnd(session.restore()).error);
        QCOMPARE(session.phase(), SessionPhase::signedOut);
        QCOMPARE(session.errorMessage(), std::optional(KeyringTexts::notChecked));
        QCOMPARE(session.errorTitle(), std::optional(QStringLiteral("Couldn’t Read the Saved Login")));
    }

    void savesReplacesReadsAndRemoves()
    {
        QCOMPARE(runToEnd(store.token(server)).get(), std::nullopt);
        QVERIFY(!runToEnd(store.save(QStringLiteral("first"), server)).error);
        // The second save replaces the first under the same account, and the non-ASCII letter
        // shows that text survives the trip through bytes and back.
        QVERIFY(!runToEnd(store.save(QStringLiteral("zweite Ä"), server)).error);
        QCOMPARE(runToEnd(store.token(QUrl(QStringLiteral("https://tasks.example.org/")))).get(),
                 std::optional(QStringLiteral("zweite Ä")));
        QVERIFY(!runToEnd(store.remove(server)).error);
        QCOMPARE(runToEnd(store.token(server)).get(), std::nullopt);
        // Removing what is not there succeeds.
        QVERIFY(!runToEnd(store.remove(server)).error);
    }

    // At the keychain level too, absence is an empty value and not an error, and deleting an
    // absent item succeeds.
    void aMissingItemReadsAsNone()
    {
        QCOMPARE(runToEnd(keychain->read(QStringLiteral("com.vestrel.kovra.nothing"), account)).get(), std::nullopt);
        QVERIFY(!runToEnd(keychain->deleteItem(QStringLiteral("com.vestrel.kovra.nothing"), account)).error);
    }

    void movesFromEachLegacyService_data()
    {
        QTest::addColumn<QString>("legacy");
        QTest::newRow("older Kovra") << QStringLiteral("at.ombrisk.kovra.session");
        QTest::newRow("oldest") << QStringLiteral("at.ombrisk.vikunja.session");
    }

    void movesFromEachLegacyService()
    {
        QFETCH(QString, legacy);
        // Written past the store. init() has emptied the current service, so the token read below
        // can find its value only under the legacy name.
        QVERIFY(!runToEnd(keychain->write(QStringLiteral("old"), legacy, account)).error);
        QCOMPARE(runToEnd(store.token(server)).get(), std::optional(QStringLiteral("old")));
        QCOMPARE(runToEnd(keychain->read(KeychainTokenStore::service, account)).get(),
                 std::optional(QStringLiteral("old")));
        // The read moves the item instead of copying it: the value is now under the current
        // service and the legacy entry is gone.
        QCOMPARE(runToEnd(keychain->read(legacy, account)).get(), std::nullopt);
    }

    void aNonUtf8ItemIsInvalidData()
    {
        // In UTF-8, 0xC3 opens a two-byte sequence and needs a following byte from 0x80 to 0xBF;
        // 0x28 is outside that range. The length 8 is those two bytes, a space and the five
        // letters of "token".
        runToEnd(writeBytes(KeychainTokenStore::service, account, QByteArray("\xc3\x28 token", 8)));
        const auto outcome = runToEnd(store.token(server));
        QCOMPARE(failureText(outcome.error), QStringLiteral("The saved login is not valid UTF-8 data."));
    }

    void cookiesAreASecondItem()
    {
        QNetworkCookie refresh(QByteArrayLiteral("vikunja_refresh"), QByteArrayLiteral("r3fr3sh"));
        refresh.setDomain(QStringLiteral("tasks.example.org"));
        refresh.setHttpOnly(true);
        // The token is saved as well, so the single remove() below has both items to clear.
        QVERIFY(!runToEnd(store.save(QStringLiteral("token"), server)).error);
        QVERIFY(!runToEnd(store.saveCookies({refresh}, server)).error);

        const QList<QNetworkCookie> back = runToEnd(store.cookies(server)).get();
        QCOMPARE(back.size(), 1);
        QCOMPARE(back[0].name(), refresh.name());
        QCOMPARE(back[0].value(), refresh.value());
        QVERIFY(back[0].isHttpOnly());
        // The cookies sit under a service name of their own but use the same account as the token.
        QVERIFY(runToEnd(keychain->read(KeychainTokenStore::cookieService, account)).get());

        QVERIFY(!runToEnd(store.remove(server)).error);
        QCOMPARE(runToEnd(store.cookies(server)).get(), QList<QNetworkCookie>());
    }
};

// The guiless main gives the tests a QCoreApplication, whose event loop the keyring jobs and
// coroutines need, without requiring a display.
QTEST_GUILESS_MAIN(TestSecretServiceKeyring)
#include "keyring_secretservice.moc"
