/*
 * Drives APIClient against a VikunjaTestServer to check how it finds the server's API generation,
 * signs in, tests a token, signs out and fetches the current user. QtTest calls init() before and
 * cleanup() after each test function, once per data row, so no row sees the requests or reported
 * errors of another. A test scripts its replies first, then builds a client on the server's base
 * URL, runs a task with runToEnd and checks three things: the outcome, the state left in the
 * client and the requests the server recorded. Functions ending in _data supply the rows that
 * their namesakes read with QFETCH.
 */
#include "Backend/TransportError.h"
#include "Diagnostics/ErrorReporting.h"
#include "Fixtures.h"
#include "Server/APIClient.h"

#include "ClientTesting.h"
#include "ServerTesting.h"
#include "TaskOutcome.h"
#include "VikunjaTestServer.h"

#include <QFile>
#include <QtTest>

#include <memory>

namespace {

using ClientTesting::prefix;
using ClientTesting::RecordingReporter;

inline QByteArray fixture(const QString& name)
{
    return Fixtures::vikunja(name);
}

// Has to equal the token inside login-token.json: login() scripts that fixture and compares both
// the returned and the stored token with this value.
const QString issuedToken = QStringLiteral("eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.e30.c2lnbmF0dXJl");

// What one "info" endpoint answers in a fallback case.
enum class Answer { info, notFound, notAllowed, webPage, infoWithoutMotd, serverError500, badGateway502, unscripted };

// The switch has no default, so a compiler that warns about unhandled enumerators can point out an
// Answer added without a case.
Reply replyFor(Answer answer)
{
    switch (answer) {
    case Answer::info:
        return Reply::fromFixture(200, "info-v2.5.json");
    case Answer::notFound:
        return Reply::fromFixture(404, "error-route-404.json");
    case Answer::notAllowed:
        return Reply::json(405, "{\"message\":\"Method Not Allowed\"}");
    // Status 200 with HTML, so the status alone cannot tell this from a real answer; discovery has
    // to look at the body and move on to v1.
    case Answer::webPage: {
        Reply page = Reply::empty(200);
        page.body = "<!doctype html><html><body>Welcome</body></html>";
        page.headers.emplaceBack("Content-Type", "text/html");
        return page;
    }
    case Answer::infoWithoutMotd:
        // The replacement needs these exact bytes in the fixture, without spaces. If the fixture
        // were reformatted, nothing would be removed, v2 would answer with complete information
        // and the row expecting a fallback to v1 would fail on its request count.
        return Reply::json(200, fixture("info-v2.5.json").replace("\"motd\":\"\",", ""));
    case Answer::serverError500:
        return Reply::json(500, "{\"message\":\"Internal Server Error\"}");
    case Answer::badGateway502:
        // The body is not JSON, yet the row using it expects 502 in the error, so the status must
        // survive a body that cannot be parsed.
        return Reply::json(502, "<html>Bad Gateway</html>");
    case Answer::unscripted:
        break;
    }
    return Reply::empty(500);
}

} // namespace

// Lets Answer travel through QTest::addColumn and QFETCH. The macro must stand at global scope,
// which is why it comes after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Answer)

class TestDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void discoveryFindsGenerationTwoAndCachesIt();
    void fallbackRules_data();
    void fallbackRules();
    void transportFailureEndsDiscoveryAtOnce();

    void login_data();
    void login();
    void refusedLogin_data();
    void refusedLogin();
    void loginFailsWithDiscovery();

    void validateToken_data();
    void validateToken();
    void logout_data();
    void logout();
    void logoutBeforeDiscoverySendsNothing();
    void currentUser_data();
    void currentUser();

private:
    std::unique_ptr<VikunjaTestServer> server;
    // Shared with ErrorReporting while a test runs; the test keeps its own pointer to read the
    // recorded errors.
    std::shared_ptr<RecordingReporter> reporter;
};

void TestDiscovery::init()
{
    server = std::make_unique<VikunjaTestServer>();
    reporter = std::make_shared<RecordingReporter>();
    ErrorReporting::setClient(reporter);
}

// Also runs after a failed check, which returns early from the test function, so the global
// reporting client never outlives its test. The API clients are locals of the tests and are
// already gone when the server is destroyed.
void TestDiscovery::cleanup()
{
    ErrorReporting::setClient(nullptr);
    server.reset();
}

void TestDiscovery::discoveryFindsGenerationTwoAndCachesIt()
{
    APIClient client(server->baseUrl());
    // A token is set so that the missing Authorization header checked below means something;
    // without one there would be nothing to send.
    client.setToken(QStringLiteral("tok"), AuthMethod::password);
    QCOMPARE(client.apiVersion(), std::nullopt);

    const auto first = runToEnd(client.discover());
    QVERIFY(first.value);
    const InstanceInfo expected = JSONCoding::decode<InstanceInfo>(fixture("info-v2.5.json"));
    QCOMPARE(*first.value, expected);
    QCOMPARE(client.apiVersion(), std::optional<APIVersion>(APIVersion::v2));
    QCOMPARE(client.instanceInfo(), std::optional<InstanceInfo>(expected));

    QCOMPARE(server->requests().size(), 1);
    const RecordedRequest sent = server->requests().first();
    QCOMPARE(sent.method, QByteArray("GET"));
    QCOMPARE(sent.path, QStringLiteral("/api/v2/info"));
    QVERIFY(!sent.hasHeader("Authorization"));

    const auto second = runToEnd(client.discover());
    QCOMPARE(*second.value, expected);
    // The count is still 1, so the second call was answered from what the client had stored.
    QCOMPARE(server->requests().size(), 1);
}

void TestDiscovery::fallbackRules_data()
{
    QTest::addColumn<Answer>("v2");
    QTest::addColumn<Answer>("v1");
    QTest::addColumn<int>("expectedVersion"); // 0: discovery fails
    QTest::addColumn<int>("expectedStatus");  // 0: notVikunjaInstance

    QTest::newRow("v2 404, v1 info") << Answer::notFound << Answer::info << 1 << 0;
    QTest::newRow("v2 405, v1 info") << Answer::notAllowed << Answer::info << 1 << 0;
    QTest::newRow("v2 not server information, v1 info") << Answer::infoWithoutMotd << Answer::info << 1 << 0;
    QTest::newRow("v2 500, v1 info") << Answer::serverError500 << Answer::info << 1 << 0;
    QTest::newRow("v2 web page, v1 404") << Answer::webPage << Answer::notFound << 0 << 0;
    QTest::newRow("both 404") << Answer::notFound << Answer::notFound << 0 << 0;
    // A 404 on v1 says only that the route is absent, so the earlier 500 is the error that gets
    // through, not notVikunjaInstance.
    QTest::newRow("v2 500, v1 404") << Answer::serverError500 << Answer::notFound << 0 << 500;
    QTest::newRow("v2 500, v1 502: the later one") << Answer::serverError500 << Answer::badGateway502 << 0 << 502;
}

void TestDiscovery::fallbackRules()
{
    QFETCH(Answer, v2);
    QFETCH(Answer, v1);
    QFETCH(int, expectedVersion);
    QFETCH(int, expectedStatus);

    server->script("GET", "/api/v2/info", replyFor(v2));
    server->script("GET", "/api/v1/info", replyFor(v1));
    APIClient client(server->baseUrl());
    const auto outcome = runToEnd(client.discover());

    // Holds for every row: one request per generation, v2 first, with no repeat after a 500 or
    // 502.
    QCOMPARE(server->requests().size(), 2);
    QCOMPARE(server->requests().at(0).path, QStringLiteral("/api/v2/info"));
    QCOMPARE(server->requests().at(1).path, QStringLiteral("/api/v1/info"));
    // Failed probes are not reported, not even in the rows where discovery as a whole fails.
    QVERIFY(reporter->errors.isEmpty());

    if (expectedVersion == 1) {
        QVERIFY(outcome.value);
        QCOMPARE(client.apiVersion(), std::optional<APIVersion>(APIVersion::v1));
        QCOMPARE(client.instanceInfo(), std::optional<InstanceInfo>(*outcome.value));
        return;
    }
    const auto error = outcome.errorAs<APIError>();
    QVERIFY(error);
    if (expectedStatus == 0)
        QCOMPARE(*error, APIError::notVikunjaInstance());
    else
        QCOMPARE(error->statusCode(), std::optional<qint64>(expectedStatus));
    QCOMPARE(client.apiVersion(), std::nullopt);
    QCOMPARE(client.instanceInfo(), std::nullopt);
}

void TestDiscovery::transportFailureEndsDiscoveryAtOnce()
{
    // The stalled reply must serve one request only: the retry at the end uses the same route with
    // no new script and expects an answer.
    server->script("GET", "/api/v2/info", Reply::fromFixture(200, "info-v2.5.json").stalled());
    APIClient client(server->baseUrl());
    // The pattern is matched against the route without its /api/v2/ prefix.
    ServerTesting::setTimeoutScale(client, 0.004, "GET", QRegularExpression("^info$")); // 15 s become 60 ms
    const auto failed = runToEnd(client.discover(), 60000);
    // A timeout arrives as TransportError and stops the search, whereas an HTTP 500 in
    // fallbackRules() lets it continue with v1.
    const auto error = failed.errorAs<TransportError>();
    QVERIFY(error);
    QCOMPARE(error->condition(), TransportError::Condition::timedOut);
    QCOMPARE(server->requests().size(), 1); // v1 is not tried
    QCOMPARE(client.apiVersion(), std::nullopt);

    // A failed discovery leaves nothing behind: the next call asks again.
    const auto retried = runToEnd(client.discover());
    QVERIFY(retried.value);
    QCOMPARE(client.apiVersion(), std::optional<APIVersion>(APIVersion::v2));
}

void TestDiscovery::login_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<QString>("passcode");
    QTest::newRow("v1 without passcode") << 1 << QString();
    QTest::newRow("v2 without passcode") << 2 << QString();
    QTest::newRow("v2 with passcode") << 2 << QStringLiteral("123456");
}

void TestDiscovery::login()
{
    QFETCH(int, generation);
    QFETCH(QString, passcode);
    server->setApiVersion(generation);
    server->script("POST", prefix(generation) + "login", Reply::fromFixture(200, "login-token.json"));
    // Counts calls of the client's token callback. It must stay at 0, because login hands the new
    // token over as its result.
    int rotations = 0;
    APIClient client(server->baseUrl(), [&rotations](const QString&) { ++rotations; });
    // With an old token in place, the checks below show that login neither sends it nor keeps it.
    client.setToken(QStringLiteral("stale"), AuthMethod::password);

    // The space, plus sign and at sign would change under URL encoding, and the quote needs
    // escaping in JSON, so this password exposes a wrong encoding.
    const auto outcome = runToEnd(client.login("ada", "p@ss w0rd+\"", passcode));
    QVERIFY(outcome.value);
    QCOMPARE(*outcome.value, issuedToken);
    QCOMPARE(client.currentToken(), std::optional<QString>(issuedToken));
    QCOMPARE(client.authMethod(), AuthMethod::password);
    QCOMPARE(rotations, 0);

    // Discovery first, then the sign-in itself.
    const auto requests = server->requests();
    const RecordedRequest sent = requests.last();
    QCOMPARE(sent.method, QByteArray("POST"));
    QCOMPARE(sent.path, prefix(generation) + "login");
    QVERIFY(!sent.hasHeader("Authorization"));
    QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
    // Compared byte for byte, so key order and the lack of spaces matter. A null passcode becomes
    // empty bytes and is still sent as "totp_passcode":"", while the last row sends
    // "totp_passcode":"123456".
    QCOMPARE(sent.body, "{\"username\":\"ada\",\"password\":\"p@ss w0rd+\\\"\",\"totp_passcode\":\"" +
                            passcode.toUtf8() + "\",\"long_token\":true}");
}

void TestDiscovery::refusedLogin_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("reported");

    // The code and message columns must match what the named fixture holds, since the test expects
    // them unchanged in the APIError.
    QTest::newRow("v1 passcode needed") << 1 << 412 << "error-v1.json" << qint64(1017) << "Invalid totp passcode."
                                        << true;
    QTest::newRow("v2 passcode needed") << 2 << 412 << "error-v2.json" << qint64(1017)
                                        << "A two factor authentication code is required." << true;
    QTest::newRow("v2 wrong password, 401 not reported")
        << 2 << 401 << "error-token-401.json" << qint64(11)
        << "missing, malformed, expired or otherwise invalid token provided" << false;
}

void TestDiscovery::refusedLogin()
{
    QFETCH(int, generation);
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(qint64, code);
    QFETCH(QString, message);
    QFETCH(bool, reported);

    server->setApiVersion(generation);
    server->script("POST", prefix(generation) + "login", Reply::fromFixture(status, body));
    APIClient client(server->baseUrl());
    const auto outcome = runToEnd(client.login("ada", "wrong", ""));
    QCOMPARE(*outcome.errorAs<APIError>(), APIError::http(status, code, message));
    QCOMPARE(client.currentToken(), std::nullopt);
    // A 412 is reported exactly once, a 401 not at all.
    QCOMPARE(reporter->errors.size(), reported ? 1 : 0);
    if (reported)
        QCOMPARE(reporter->errors.first().domain, QStringLiteral("kovra.request.POST login"));
}

// Login on a fresh client runs discovery itself, and the discovery error reaches the caller
// unchanged.
void TestDiscovery::loginFailsWithDiscovery()
{
    server->script("GET", "/api/v2/info", replyFor(Answer::notFound));
    server->script("GET", "/api/v1/info", replyFor(Answer::notFound));
    APIClient client(server->baseUrl());
    const auto outcome = runToEnd(client.login("ada", "secret", ""));
    QCOMPARE(*outcome.errorAs<APIError>(), APIError::notVikunjaInstance());
    QCOMPARE(server->requests().size(), 2); // no sign-in request
}

// Only a 401 makes a token invalid. A 500 or a missing answer yields true, so trouble on the
// server does not count against the token.
void TestDiscovery::validateToken_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<int>("status"); // 0: no answer in time
    QTest::addColumn<bool>("expected");

    QTest::newRow("v2 accepted") << 2 << 200 << true;
    QTest::newRow("v1 accepted") << 1 << 200 << true;
    QTest::newRow("v2 401") << 2 << 401 << false;
    QTest::newRow("v1 401") << 1 << 401 << false;
    QTest::newRow("server error") << 2 << 500 << true;
    QTest::newRow("unreachable") << 2 << 0 << true;
}

void TestDiscovery::validateToken()
{
    QFETCH(int, generation);
    QFETCH(int, status);
    QFETCH(bool, expected);

    server->setApiVersion(generation);
    // A v2 server serves the token test on v1 only; the route is always the v1 one.
    const QString path = QStringLiteral("/api/v1/token/test");
    if (status == 0)
        server->script("GET", path, Reply::json(200, "{}").stalled());
    else if (status == 401)
        server->script("GET", path, Reply::fromFixture(401, "error-token-401.json"));
    else
        server->script("GET", path, Reply::json(status, "{\"message\":\"ok\"}"));

    APIClient client(server->baseUrl());
    client.setToken(QStringLiteral("tok"), AuthMethod::password);
    // Shortens the wait for the row whose reply is stalled; the other rows answer at once.
    ServerTesting::setTimeoutScale(client, 0.002, "GET", QRegularExpression("^token/test$"));
    const auto outcome = runToEnd(client.validateToken(), 60000);
    QVERIFY(outcome.value);
    QCOMPARE(*outcome.value, expected);

    // No discovery first, and no refresh on 401.
    QCOMPARE(server->requests().size(), 1);
    QCOMPARE(server->requests().first().path, path);
    QCOMPARE(server->requests().first().header("Authorization"), QByteArray("Bearer tok"));
}

void TestDiscovery::logout_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("path");

    QTest::newRow("v1") << 1 << 200 << "/api/v1/user/logout";
    QTest::newRow("v2") << 2 << 200 << "/api/v2/logout";
    QTest::newRow("v2 failing") << 2 << 500 << "/api/v2/logout";
}

void TestDiscovery::logout()
{
    QFETCH(int, generation);
    QFETCH(int, status);
    QFETCH(QString, path);

    server->setApiVersion(generation);
    server->script("POST", path, Reply::json(status, "{\"message\":\"Successfully logged out.\"}"));
    APIClient client(server->baseUrl());
    client.setToken(QStringLiteral("tok"), AuthMethod::password);
    // The logout route differs by generation, user/logout on v1 and logout on v2, so the client
    // has to know the version first.
    QVERIFY(runToEnd(client.discover()).value);
    // Drops the discovery requests, so the count of 1 below covers the logout alone.
    server->clearRequests();

    const auto outcome = runToEnd(client.logout());
    QVERIFY(outcome.value); // never fails
    // Holds for the 500 row too: the local token goes whatever the server answers.
    QCOMPARE(client.currentToken(), std::nullopt);
    QCOMPARE(server->requests().size(), 1);
    QCOMPARE(server->requests().first().method, QByteArray("POST"));
    QCOMPARE(server->requests().first().path, path);
    // The request still carries the token that is gone from the client afterwards, so it must be
    // taken before it is cleared.
    QCOMPARE(server->requests().first().header("Authorization"), QByteArray("Bearer tok"));
}

// Differs from logout() in two ways: no discovery has run and the token is an API token. The call
// still succeeds, but the token stays.
void TestDiscovery::logoutBeforeDiscoverySendsNothing()
{
    APIClient client(server->baseUrl());
    client.setToken(QStringLiteral("tok"), AuthMethod::apiToken);
    QVERIFY(runToEnd(client.logout()).value);
    QCOMPARE(client.currentToken(), std::optional<QString>("tok"));
    // Runs the event loop for a moment so that a request sent late would be recorded; checking at
    // once could pass merely because it had not arrived.
    QTest::qWait(20);
    QVERIFY(server->requests().isEmpty());
}

void TestDiscovery::currentUser_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<QString>("fixtureName");
    QTest::newRow("v1") << 1 << "user-v1.json";
    QTest::newRow("v2") << 2 << "user-v2.json";
}

void TestDiscovery::currentUser()
{
    QFETCH(int, generation);
    QFETCH(QString, fixtureName);
    server->setApiVersion(generation);
    server->script("GET", prefix(generation) + "user", Reply::fromFixture(200, fixtureName));
    APIClient client(server->baseUrl());
    client.setToken(QStringLiteral("api-token"), AuthMethod::apiToken);
    QVERIFY(runToEnd(client.discover()).value);

    const auto outcome = runToEnd(client.currentUser());
    QVERIFY(outcome.value);
    // Both fixtures must describe the same user, as the expected values do not depend on the
    // generation.
    QCOMPARE(outcome.value->id, qint64(1));
    QCOMPARE(outcome.value->name, QStringLiteral("Ada Lovelace"));
    QCOMPARE(outcome.value->username, QStringLiteral("ada"));
    // Takes the last request because discovery came before it. An API token goes out as a Bearer
    // header, just like a password token.
    QCOMPARE(server->requests().last().header("Authorization"), QByteArray("Bearer api-token"));
}

// Creates a QCoreApplication, which gives the network code an event loop without needing a
// display. The moc include below is required because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_discovery.moc"
