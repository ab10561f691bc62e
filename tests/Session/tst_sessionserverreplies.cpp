// Replies of a real server that the session must meet as the server meant them: a refresh cookie scoped to the
// server's public address, a token refused on reads only, and a save that completes a task and ends its repeat.
#include "SessionTesting.h"
#include "SignInFixture.h"

#include <QStandardPaths>

namespace {

const Instant kDue = Instant::fromSecs(1'900'000'000);
constexpr qint64 kDay = 86'400;

std::optional<VikunjaTask> shownTask(const AppSession& session, qint64 id)
{
    for (const VikunjaTask& task : session.tasks()) {
        if (task.id == id)
            return task;
    }
    return std::nullopt;
}

// Task 10 of the fixture repeats daily and carries a ticked checklist.
void makeRepeating(SignInFixture& f)
{
    VikunjaTask& task = f.vikunja->tasks.first().task;
    task.repeatAfter = kDay;
    task.dueDate = kDue;
    task.description = QStringLiteral("* [x] photos");
}

} // namespace

class TestSessionServerReplies : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The server scopes its refresh cookie by its public address, which need not be the one typed: the cookie
    // still goes with the refresh, so an expired access token is renewed instead of ending the session.
    void refreshCookieOfThePublicAddressRenewsTheToken_data()
    {
        QTest::addColumn<QString>("basePath");
        QTest::addColumn<QString>("publicAddress");
        QTest::addColumn<bool>("legacyPath");
        QTest::newRow("the address typed") << QString() << QString() << false;
        QTest::newRow("sub-path") << QStringLiteral("/vikunja") << QString() << false;
        QTest::newRow("sub-path, older server") << QStringLiteral("/vikunja") << QString() << true;
        QTest::newRow("sub-path, public address elsewhere")
            << QStringLiteral("/vikunja") << QStringLiteral("https://example.org/tasks") << false;
        QTest::newRow("plain HTTP to a local address, public https")
            << QString() << QStringLiteral("https://tasks.example.org") << false;
    }
    void refreshCookieOfThePublicAddressRenewsTheToken()
    {
        QFETCH(QString, basePath);
        QFETCH(QString, publicAddress);
        QFETCH(bool, legacyPath);
        SignInFixture f;
        f.addProjectWithTask();
        f.vikunja->checksTokens = true;
        f.vikunja->basePath = basePath;
        f.vikunja->publicAddress = QUrl(publicAddress);
        f.vikunja->legacyRefreshCookiePath = legacyPath;
        SessionTesting::of(f.session).setServerAddress(f.address() + basePath);
        SessionTesting::of(f.session).setUsername(QStringLiteral("ada"));
        QVERIFY(f.run(f.session->signIn(QStringLiteral("secret"), QString())));
        QCOMPARE(f.session->phase(), SessionPhase::signedIn);
        QVERIFY(!f.session->errorMessage());

        // The access token runs out.
        f.vikunja->acceptedTokens.clear();
        QVERIFY(f.run(f.session->refresh()));
        QCOMPARE(f.session->phase(), SessionPhase::signedIn);
        QVERIFY(!f.session->errorMessage());
        QCOMPARE(f.session->tasks().size(), 1);
        const QString account = KeychainTokenStore::account(QUrl(f.address() + basePath));
        QTRY_COMPARE(f.keychain->item(KeychainTokenStore::service, account),
                     std::optional(QByteArray("session-token-2")));
    }

    // A server that sets no refresh cookie at all: the user is told once, at sign-in, what will happen.
    void serverWithoutRefreshCookieIsNamedAtSignIn()
    {
        SignInFixture f;
        f.addProjectWithTask();
        f.vikunja->setsRefreshCookie = false;
        SessionTesting::of(f.session).setServerAddress(f.address());
        SessionTesting::of(f.session).setUsername(QStringLiteral("ada"));
        QVERIFY(f.run(f.session->signIn(QStringLiteral("secret"), QString())));
        QCOMPARE(f.session->phase(), SessionPhase::signedIn);
        QCOMPARE(f.session->errorTitle(), std::optional(QStringLiteral("Sign-In Won’t Be Renewed")));
        QCOMPARE(f.session->errorMessage(),
                 std::optional(QStringLiteral("This server gave Kovra no way to renew your sign-in, so it will ask "
                                              "you to sign in again when your session runs out.")));

        // The loads after it say nothing more about it.
        SessionTesting::of(f.session).setErrorMessage(std::nullopt);
        QVERIFY(f.run(f.session->refresh()));
        QVERIFY(!f.session->errorMessage());
    }

    // An API token allowed to change a task but not to read one: the change is stored and its read-back refused.
    // The change stays on screen as the server's reply gives it, nothing alarming is said, and the next refresh
    // reads the task again. A change the server refused is still rolled back with its message.
    void tokenRefusedOnReadsOnly_data()
    {
        QTest::addColumn<int>("generation");
        QTest::addColumn<bool>("repeating");
        QTest::addColumn<bool>("writeRefused");
        QTest::newRow("v1") << 1 << false << false;
        QTest::newRow("v1 repeating") << 1 << true << false;
        QTest::newRow("v2 repeating") << 2 << true << false;
        QTest::newRow("v2 write refused") << 2 << true << true;
    }
    void tokenRefusedOnReadsOnly()
    {
        QFETCH(int, generation);
        QFETCH(bool, repeating);
        QFETCH(bool, writeRefused);
        SignInFixture f(generation);
        f.addProjectWithTask();
        if (repeating)
            makeRepeating(f);
        SessionTesting::of(f.session).setServerAddress(f.address());
        QVERIFY(f.run(f.session->signIn(QStringLiteral("tk_narrow"))));
        QCOMPARE(f.session->phase(), SessionPhase::signedIn);
        const QString change = generation == 2 ? QStringLiteral("PATCH tasks/10") : QStringLiteral("POST tasks/10");
        f.vikunja->forbiddenRoutes = {QStringLiteral("GET tasks/10")};
        if (writeRefused)
            f.vikunja->forbiddenRoutes.append(change);

        QVERIFY(f.run(f.session->toggleDone(10)));
        QCOMPARE(f.session->phase(), SessionPhase::signedIn);
        if (writeRefused) {
            QVERIFY(f.vikunja->writes().isEmpty());
            QCOMPARE(f.session->errorMessage(), std::optional(AppSession::Private::apiTokenNotPermittedText()));
            QCOMPARE(shownTask(*f.session, 10)->dueDate, std::optional(kDue));
            return;
        }
        QVERIFY(!f.session->errorMessage());
        QCOMPARE(f.vikunja->writes(), QStringList{change});
        const VikunjaTask stored = f.vikunja->materialized(f.vikunja->tasks.first());
        if (!repeating) {
            QVERIFY(stored.done);
            QVERIFY(!shownTask(*f.session, 10));
            return;
        }
        // One round completed, and the screen shows the next one.
        QVERIFY(!stored.done);
        QCOMPARE(stored.dueDate, std::optional(Instant::fromSecs(kDue.msecs() / 1000 + kDay)));
        const std::optional<VikunjaTask> shown = shownTask(*f.session, 10);
        QVERIFY(shown);
        QVERIFY(!shown->done);
        QCOMPARE(shown->dueDate, stored.dueDate);
        QCOMPARE(shown->title, stored.title);

        // The list the refresh reads carries what only a read could show: the unticked checklist.
        QVERIFY(f.run(f.session->refresh()));
        QVERIFY(!f.session->errorMessage());
        QCOMPARE(shownTask(*f.session, 10)->description, QStringLiteral("* [ ] photos"));
    }

    // The editor's save marks a repeating task done and ends its repeat at once. The server starts the next round
    // from the settings it had stored, reopening the task and unticking its checklist: the session shows that, so a
    // later edit cannot write the ticks back.
    void saveThatCompletesAndEndsARepeat_data()
    {
        QTest::addColumn<int>("generation");
        QTest::newRow("v1") << 1;
        QTest::newRow("v2") << 2;
    }
    void saveThatCompletesAndEndsARepeat()
    {
        QFETCH(int, generation);
        SignInFixture f(generation);
        f.addProjectWithTask();
        makeRepeating(f);
        SessionTesting::of(f.session).setServerAddress(f.address());
        SessionTesting::of(f.session).setUsername(QStringLiteral("ada"));
        QVERIFY(f.run(f.session->signIn(QStringLiteral("secret"), QString())));
        QCOMPARE(f.session->phase(), SessionPhase::signedIn);

        VikunjaTask edited = *shownTask(*f.session, 10);
        edited.done = true;
        edited.repeatAfter = 0;
        QVERIFY(runToEnd(f.session->persistTask(edited, TaskFieldSet::all(false), std::nullopt)).get());
        QVERIFY(!f.session->errorMessage());

        const VikunjaTask stored = f.vikunja->materialized(f.vikunja->tasks.first());
        QVERIFY(!stored.done);
        QCOMPARE(stored.repeatAfter, 0);
        QCOMPARE(stored.description, QStringLiteral("* [ ] photos"));
        const std::optional<VikunjaTask> shown = shownTask(*f.session, 10);
        QVERIFY(shown);
        QVERIFY(!shown->done);
        QCOMPARE(shown->repeatAfter, 0);
        QCOMPARE(shown->dueDate, stored.dueDate);
        QCOMPARE(shown->description, stored.description);
    }
};

QTEST_GUILESS_MAIN(TestSessionServerReplies)
#include "tst_sessionserverreplies.moc"
