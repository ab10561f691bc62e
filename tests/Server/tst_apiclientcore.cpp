/*
 * Runs the client's request core against a scripted HTTP server on this machine and compares both
 * what the server received and how the awaited operation ended. Before each test, init() makes a
 * fresh server and error reporter, and makeClient() hands out a client that has a token and has
 * finished discovery, with the discovery traffic wiped from the server's record. A test scripts
 * its replies first, then either runs a request to its end or watches it while replies are held,
 * and last reads the outcome, the recorded requests and the reporter. Held replies must be
 * released, or the request cancelled, before its outcome can be awaited.
 */
#include "Backend/TransportError.h"
#include "Diagnostics/ErrorReporting.h"
#include "Server/APIClient.h"

#include "ClientTesting.h"
#include "ServerTesting.h"
#include "TaskOutcome.h"
#include "VikunjaTestServer.h"

#include <QNetworkCookie>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using ClientTesting::prefix;
using ClientTesting::RecordingReporter;

// The request core is private to the routes; the tests drive it directly.
class ProbeClient : public APIClient
{
public:
    using APIClient::APIClient;

    // Takes the request by value and moves it on, so a test can keep its own copy and send it
    // again. Tests that are not about cancellation leave the token out.
    QCoro::Task<HTTPResult> request(APIRequest call, CancellationToken token = {})
    {
        return ServerTesting::connection(*this).request(std::move(call), std::move(token));
    }
    // T appears only in the return type, so the caller has to name it, as in
    // send<VikunjaLabel>("GET", "labels/6").
    template <class T>
    QCoro::Task<T> send(QString method, QString path, QueryItems query = {}, CancellationToken token = {})
    {
        return ServerTesting::connection(*this).send<T>(std::move(method), std::move(path), std::move(query),
                                                        std::move(token));
    }
    // T is named by the caller while Body is deduced from the argument, so the record sent and the
    // record decoded may differ in type. The query has no default here because the body follows
    // it; callers without one pass {}.
    template <class T, class Body>
    QCoro::Task<T> send(QString method, QString path, QueryItems query, Body body, bool authenticated,
                        QString contentType, CancellationToken token = {})
    {
        return ServerTesting::connection(*this).send<T>(std::move(method), std::move(path), std::move(query),
                                                        std::move(body), authenticated, std::move(contentType),
                                                        std::move(token));
    }
};

// The token expected after a refresh answered with login-token.json. It has to match that fixture,
// or the tests that compare the renewed token fail.
const QByteArray newToken = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.e30.c2lnbmF0dXJl";

// Fills in the method and path and leaves the other fields at their defaults; a test then changes
// the one field it is about, such as the query, the version or the body limit.
APIRequest get(const QString& path)
{
    APIRequest call;
    call.method = QStringLiteral("GET");
    call.path = path;
    return call;
}

// Serves one scripted answer whose body arrives a byte at a time, to show that progress keeps a request alive.
class TricklingServer : public QTcpServer
{
public:
    // Listening starts in the constructor, so baseUrl() can be used as soon as the object exists.
    TricklingServer(QByteArray body, int intervalMs)
        : m_body(std::move(body))
        , m_intervalMs(intervalMs)
    {
        // Port 0 lets the system pick a free port, which keeps test runs on one machine from
        // colliding; baseUrl() reads the chosen port back.
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = nextPendingConnection();
            // The socket is the context object, so the connection goes away together with the
            // socket. readyRead may fire several times for one request, which answer() has to cope
            // with.
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        });
    }

    QUrl baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(serverPort())); }

private:
    // Collects the request until its headers are complete, sends the reply's headers at once and
    // then leaves the body to a timer. The buffer and the progress belong to the server and not to
    // the socket, so one server object answers one request.
    void answer(QTcpSocket* socket)
    {
        m_request += socket->readAll();
        // A request may arrive in pieces, and the blank line marks the end of its headers. Once
        // the answer has begun, further bytes must not start a second timer, which would send body
        // bytes twice as fast.
        if (!m_request.contains("\r\n\r\n") || m_started)
            return;
        m_started = true;
        // The full length is announced before the first body byte, so the client knows that the
        // reply is unfinished until the last byte is there.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(m_body.size()) + "\r\n\r\n");
        // Owned by the socket: if the client closes early and the socket is deleted, the timer
        // goes too and nothing is written to a dead connection.
        auto* timer = new QTimer(socket);
        timer->setInterval(m_intervalMs);
        connect(timer, &QTimer::timeout, socket, [this, socket, timer] {
            // Sends the byte at m_sent, then advances. With a body of 3 bytes the ticks send
            // positions 0, 1 and 2, and the third tick raises m_sent to 3 and stops the timer.
            socket->write(m_body.mid(m_sent, 1));
            if (++m_sent >= m_body.size())
                timer->stop();
        });
        timer->start();
    }

    QByteArray m_body;
    int m_intervalMs;
    // What has been received so far; it is kept between calls because the end of the headers may
    // be split over two reads.
    QByteArray m_request;
    bool m_started = false;
    // Position of the next body byte to send, and so also the number already sent.
    qsizetype m_sent = 0;
};

} // namespace

// QVariant has to know these types before they can be columns of a test table and be fetched with
// QFETCH.
Q_DECLARE_METATYPE(QueryItems)
Q_DECLARE_METATYPE(AuthMethod)
Q_DECLARE_METATYPE(VikunjaTestServer::Certificate)

class TestAPIClientCore : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each test function, and for a function with a data
    // table around each row, so rows share neither server nor reports.
    void init();
    void cleanup();

    void endpointJoining_data();
    void endpointJoining();
    void headerFields_data();
    void headerFields();
    void queryIsPercentEncodedInOrder_data();
    void queryIsPercentEncodedInOrder();
    void statusAndErrorBodyMapping_data();
    void statusAndErrorBodyMapping();
    void failuresNotReportedWhenSwitchedOff();
    void patchAnswered304IsSuccess();
    void sendEncodesAndDecodesRecords();
    void theServersClockIsReadFromItsReplies();
    void failsBeforeSending_data();
    void failsBeforeSending();
    void invalidationLetsRunningExchangesFinish();
    void oversizedReplyIsRefused_data();
    void oversizedReplyIsRefused();
    void destroyingTheClientEndsItsOperations();

    void concurrent401sShareOneRefresh_data();
    void concurrent401sShareOneRefresh();
    void late401OfARenewedTokenTriesTheNewOne();
    void repeatAnswered401FailsWithoutSecondRefresh();
    void refusedRefreshFailsEachWithItsOwn401();
    void failedRefreshFailsEachWithItsErrorReportedOnce();
    void apiToken401DoesNotRefresh();
    void waiterThatGivesUpLeavesTheRefreshRunning();

    void stoppedTokenAbortsHeldReply_data();
    void stoppedTokenAbortsHeldReply();
    void tokenStoppedBeforehandSendsNothing();
    void idleTimeoutIsATransportFailure_data();
    void idleTimeoutIsATransportFailure();
    void aReplyCutShortIsATransportFailure();
    void progressKeepsASlowReplyAlive();
    void unreachableServerIsATransportFailure();

    void certificates_data();
    void certificates();
    void redirectsStayOnTheSameOrigin();

    void cookiesAreExportedAndRestored_data();
    void cookiesAreExportedAndRestored();
    void clearCookiesRemovesOnlyTheServersHost();

private:
    std::unique_ptr<ProbeClient> makeClient(int generation, AuthMethod method = AuthMethod::password);

    // Replaced for each test or row. Clients are locals of the test functions and so are gone
    // before cleanup() destroys the server.
    std::unique_ptr<VikunjaTestServer> server;
    // Shared with the error reporting, which is given the same object in init(); the tests read
    // from it what was reported.
    std::shared_ptr<RecordingReporter> reporter;
};

void TestAPIClientCore::init()
{
    server = std::make_unique<VikunjaTestServer>();
    reporter = std::make_shared<RecordingReporter>();
    // The reporter is installed for the whole process, so what the client reports during a test
    // lands in this object and can be counted.
    ErrorReporting::setClient(reporter);
}

// Takes the reporter out again, so that nothing reported after the test is added to its list.
void TestAPIClientCore::cleanup()
{
    ErrorReporting::setClient(nullptr);
    server.reset();
}

// Returns a client ready for requests. The server's version is set first because discovery asks
// the server for it; the password method is the default because it is the one whose 401 leads to a
// refresh. The "old-token" given here is what later checks look for in the Authorization header.
std::unique_ptr<ProbeClient> TestAPIClientCore::makeClient(int generation, AuthMethod method)
{
    server->setApiVersion(generation);
    auto client = std::make_unique<ProbeClient>(server->baseUrl());
    client->setToken(QStringLiteral("old-token"), method);
    const auto discovered = runToEnd(client->discover());
    // QVERIFY cannot be used here: on failure it returns without a value, which a function with a
    // result does not allow. Going on without a version would only make the caller fail for a
    // misleading reason.
    if (!discovered.value)
        qFatal("discovery failed");
    // From here on the server's record holds the test's own requests alone, so a test can expect
    // exact counts.
    server->clearRequests();
    return client;
}

// The rows vary the slashes at the seam between the address, the inserted api/v1 or api/v2, and
// the path, since that is where one may be doubled or lost.
void TestAPIClientCore::endpointJoining_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("generation");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    QTest::newRow("sub-path v1") << "https://h.example/vikunja" << 1 << "tasks/12/labels"
                                 << "https://h.example/vikunja/api/v1/tasks/12/labels";
    QTest::newRow("trailing slash not doubled") << "https://h.example/vikunja/" << 2 << "tasks/12"
                                                << "https://h.example/vikunja/api/v2/tasks/12";
    QTest::newRow("bare host") << "https://h.example" << 2 << "info"
                               << "https://h.example/api/v2/info";
    // A slash at the end of the path is kept, while one at the end of the server address is merged
    // into the seam.
    QTest::newRow("path trailing slash stays") << "https://h.example" << 1 << "projects/3/"
                                               << "https://h.example/api/v1/projects/3/";
    QTest::newRow("port kept") << "http://127.0.0.1:3456" << 1 << "user/token/refresh"
                               << "http://127.0.0.1:3456/api/v1/user/token/refresh";
    QTest::newRow("leading slashes dropped") << "https://h.example/v" << 1 << "//tasks/all"
                                             << "https://h.example/v/api/v1/tasks/all";
    // Left as they are, ? and # would begin a query and a fragment, and % would begin an escape.
    // The / between the two segments stays: "a?b#c/d%e" becomes "a%3Fb%23c/d%25e".
    QTest::newRow("reserved characters encoded per segment") << "https://h.example" << 1 << "labels/a?b#c/d%e"
                                                             << "https://h.example/api/v1/labels/a%3Fb%23c/d%25e";
}

void TestAPIClientCore::endpointJoining()
{
    // This local string hides the member of the same name; the test joins text only and needs no
    // running server.
    QFETCH(QString, server);
    QFETCH(int, generation);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    const APIClient client{QUrl(server)};
    const APIVersion version = generation == 2 ? APIVersion::v2 : APIVersion::v1;
    // toString() does not undo %3F, %23 and %25, since that would change what the URL means, so
    // the comparison still shows the encoding.
    QCOMPARE(client.endpointURL(version, path).toString(), expected);
}

// The body and hasBody are separate columns because an empty byte array could not tell a missing
// body from an empty one. Likewise authenticated and tokenHeld vary separately, since a bearer
// token is expected only when both are true.
void TestAPIClientCore::headerFields_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("hasBody");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<bool>("authenticated");
    QTest::addColumn<bool>("tokenHeld");

    QTest::newRow("v1 read") << 1 << "GET"
                             << "tasks/12" << QByteArray() << false << "application/json" << true << true;
    QTest::newRow("v2 read") << 2 << "GET"
                             << "tasks/12" << QByteArray() << false << "application/json" << true << true;
    QTest::newRow("v2 read without token")
        << 2 << "GET"
        << "tasks/12" << QByteArray() << false << "application/json" << true << false;
    QTest::newRow("v1 update with body") << 1 << "POST"
                                         << "tasks/12" << QByteArray("{\"title\":\"x\"}") << true << "application/json"
                                         << true << true;
    QTest::newRow("v2 merge patch") << 2 << "PATCH"
                                    << "tasks/12" << QByteArray("{\"done\":true}") << true
                                    << "application/merge-patch+json" << true << true;
    // The client holds a token here, but the request is marked as not authenticated, so the token
    // must stay out of the sign-in.
    QTest::newRow("v2 sign-in while a token is held")
        << 2 << "POST"
        << "login" << QByteArray("{}") << true << "application/json" << false << true;
    // The content type is set on the request but there is no body, and the header must then not be
    // sent.
    QTest::newRow("v1 refresh: content type without body")
        << 1 << "POST"
        << "user/token/refresh" << QByteArray() << false << "application/json" << false << true;
}

void TestAPIClientCore::headerFields()
{
    QFETCH(int, generation);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(bool, hasBody);
    QFETCH(QString, contentType);
    QFETCH(bool, authenticated);
    QFETCH(bool, tokenHeld);

    auto client = makeClient(generation);
    // Dropped only after makeClient(), which always sets a token. The read must then go out
    // without an Authorization header and still succeed.
    if (!tokenHeld)
        client->setToken(std::nullopt, AuthMethod::password);
    server->script(method, prefix(generation) + path, Reply::json(200, "{}"));

    APIRequest call;
    call.method = method;
    call.path = path;
    // For rows without a body the field stays unset; assigning an empty array would ask for
    // something else.
    if (hasBody)
        call.body = body;
    call.contentType = contentType;
    call.authenticated = authenticated;
    const auto outcome = runToEnd(client->request(call));
    QVERIFY(outcome.value);

    QCOMPARE(server->requests().size(), 1);
    const RecordedRequest sent = server->requests().first();
    QCOMPARE(QString::fromLatin1(sent.method), method);
    QCOMPARE(sent.path, prefix(generation) + path);
    QCOMPARE(sent.header("Accept"), QByteArray("application/json"));
    // The format header belongs to the second API generation alone; a first generation request
    // must not carry it at all.
    QCOMPARE(sent.hasHeader("X-Vikunja-Format"), generation == 2);
    if (generation == 2)
        QCOMPARE(sent.header("X-Vikunja-Format"), QByteArray("markdown"));
    // Whether the header is sent follows from the body and not from the content type field, which
    // is filled in for every row.
    QCOMPARE(sent.hasHeader("Content-Type"), hasBody);
    if (hasBody) {
        QCOMPARE(sent.header("Content-Type"), contentType.toUtf8());
        QCOMPARE(sent.body, body);
    }
    const bool bearer = authenticated && tokenHeld;
    QCOMPARE(sent.hasHeader("Authorization"), bearer);
    if (bearer)
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer old-token"));

    // Our own fields go out in a fixed order, whatever Qt adds around them.
    QList<QByteArray> ours;
    // Keeps the four fields the client itself sets, in the order in which they arrived, and skips
    // the rest, such as Host, that the network layer adds.
    for (const auto& [name, value] : sent.headers) {
        // Header names are case-insensitive, so they are lowered before comparing; a change of
        // letter case on the way must not fail the test.
        const QByteArray lower = name.toLower();
        if (lower == "accept" || lower == "x-vikunja-format" || lower == "content-type" || lower == "authorization")
            ours.append(lower);
    }
    // Builds the expected order from the row. The merge patch row gives accept, x-vikunja-format,
    // content-type, authorization; a v1 read with a token gives accept, authorization.
    QList<QByteArray> expectedOrder{"accept"};
    if (generation == 2)
        expectedOrder.append("x-vikunja-format");
    if (hasBody)
        expectedOrder.append("content-type");
    if (bearer)
        expectedOrder.append("authorization");
    QCOMPARE(ours, expectedOrder);
}

void TestAPIClientCore::queryIsPercentEncodedInOrder_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QueryItems>("query");
    QTest::addColumn<QByteArray>("expectedTarget");

    QTest::newRow("no items, no question mark") << 2 << "tasks" << QueryItems{} << QByteArray("/api/v2/tasks");
    // The plus has to go out as %2B: a server that reads the query as form data takes a bare + for
    // a space, and "Etc/GMT+5" would arrive as "Etc/GMT 5". Spaces themselves become %20 for the
    // same reason.
    QTest::newRow("time zone with plus") << 2 << "tasks"
                                         << QueryItems{{"filter", "done = false && priority >= 3"},
                                                       {"filter_timezone", "Etc/GMT+5"}}
                                         << QByteArray("/api/v2/tasks?filter=done%20%3D%20false%20%26%26%20priority"
                                                       "%20%3E%3D%203&filter_timezone=Etc%2FGMT%2B5");
    // The two "s" items must both survive in their order, which a map would not allow. The ë is
    // encoded as its two UTF-8 bytes, %C3%AB, the characters ~-._ stay as they are, and names are
    // encoded like values: "per page" becomes "per%20page".
    QTest::newRow("search text, repeated name kept in order")
        << 1 << "tasks/all" << QueryItems{{"s", "a+b c&d=e"}, {"s", "Zoë ~-._"}, {"per page", "1"}}
        << QByteArray("/api/v1/tasks/all?s=a%2Bb%20c%26d%3De&s=Zo%C3%AB%20~-._&per%20page=1");
}

void TestAPIClientCore::queryIsPercentEncodedInOrder()
{
    QFETCH(int, generation);
    QFETCH(QString, path);
    QFETCH(QueryItems, query);
    QFETCH(QByteArray, expectedTarget);

    auto client = makeClient(generation);
    // The reply is scripted for the path without its query, so a wrongly encoded query still gets
    // an answer and shows up in the comparison of the target below.
    server->script("GET", prefix(generation) + path, Reply::json(200, "[]"));
    APIRequest call = get(path);
    call.query = query;
    const auto outcome = runToEnd(client->request(call));
    QVERIFY(outcome.value);
    QCOMPARE(server->requests().size(), 1);
    // Compares the target as it was sent. Decoded values would look equal for %20 and other
    // spellings of a space and would hide the difference.
    QCOMPARE(server->requests().first().rawTarget, expectedTarget);
}

void TestAPIClientCore::statusAndErrorBodyMapping_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<AuthMethod>("method");
    QTest::addColumn<qint64>("expectedCode"); // -1: none
    QTest::addColumn<QString>("expectedMessage");
    QTest::addColumn<bool>("reported");

    QTest::newRow("404 with message and code")
        << 1 << 404 << QByteArray("{\"code\":7002,\"message\":\"The task does not exist.\"}") << AuthMethod::password
        << qint64(7002) << "The task does not exist." << true;
    // Both a title and a detail are present, and the detail is the one that is used.
    QTest::newRow("problem details: the detail is the message")
        << 2 << 412
        << QByteArray("{\"title\":\"Precondition Failed\",\"status\":412,\"detail\":\"A two factor "
                      "authentication code is required.\",\"code\":1017}")
        << AuthMethod::password << qint64(1017) << "A two factor authentication code is required." << true;
    // The body is not JSON, so there is neither code nor message, and the standard phrase for the
    // status is used instead.
    QTest::newRow("500 with a web page") << 2 << 500 << QByteArray("<html><body>Oops</body></html>")
                                         << AuthMethod::password << qint64(-1) << "Internal Server Error" << true;
    // A message that is present but empty counts as the message: the result is "" and neither the
    // detail "d" nor the status phrase takes its place.
    QTest::newRow("empty message is used unchanged") << 1 << 400 << QByteArray("{\"message\":\"\",\"detail\":\"d\"}")
                                                     << AuthMethod::password << qint64(-1) << "" << true;
    // The number in "message" spoils the whole body: the code 3, readable by itself, is dropped
    // too, and the text falls back to the phrase for 403.
    QTest::newRow("body of the wrong shape reads as none") << 2 << 403 << QByteArray("{\"message\":5,\"code\":3}")
                                                           << AuthMethod::password << qint64(-1) << "Forbidden" << true;
    QTest::newRow("status without a standard phrase")
        << 1 << 599 << QByteArray() << AuthMethod::password << qint64(-1) << "Server Error" << true;
    // Uses an API token because with a password login a 401 would first lead to a refresh, and the
    // scripted error would not be the end of the exchange.
    QTest::newRow("401 is never reported")
        << 2 << 401
        << QByteArray("{\"code\":11,\"message\":\"missing, malformed, expired or "
                      "otherwise invalid token provided\"}")
        << AuthMethod::apiToken << qint64(11) << "missing, malformed, expired or otherwise invalid token provided"
        << false;
}

void TestAPIClientCore::statusAndErrorBodyMapping()
{
    QFETCH(int, generation);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(AuthMethod, method);
    QFETCH(qint64, expectedCode);
    QFETCH(QString, expectedMessage);
    QFETCH(bool, reported);

    auto client = makeClient(generation, method);
    server->script("GET", prefix(generation) + "tasks/812", Reply::json(status, body));
    const auto outcome = runToEnd(client->request(get("tasks/812")));
    const auto error = outcome.errorAs<APIError>();
    QVERIFY(error);
    // The table writes -1 for "no code", which becomes an empty optional here to match what the
    // error holds.
    const std::optional<qint64> code = expectedCode < 0 ? std::nullopt : std::optional<qint64>(expectedCode);
    // Compares status, code and message in one step; the status is then also checked on its own,
    // since callers can ask the error for it.
    QCOMPARE(*error, APIError::http(status, code, expectedMessage));
    QCOMPARE(error->statusCode(), std::optional<qint64>(status));

    // The caller still gets the 401 as an error, as checked above; only the report is left out.
    if (!reported) {
        QVERIFY(reporter->errors.isEmpty());
        return;
    }
    // Exactly one report for one failure. Its domain has {id} in place of 812, so the same failure
    // on different tasks falls under one name.
    QCOMPARE(reporter->errors.size(), 1);
    const ReportedError& sent = reporter->errors.first();
    QCOMPARE(sent.domain, QStringLiteral("kovra.request.GET tasks/{id}"));
    QCOMPARE(sent.code, qint64(status));
    // The expected text is built from the method, path, status and code; the message that the
    // server sent is not passed in.
    QCOMPARE(sent.debugDescription, RequestFailure("GET", "tasks/812", status, code).summary());
}

void TestAPIClientCore::failuresNotReportedWhenSwitchedOff()
{
    auto client = makeClient(2);
    // A 500 is a status that is reported by default, as the mapping table shows, so the empty
    // reporter below is due to the switch alone.
    server->script("GET", "/api/v2/tasks/5", Reply::json(500, "{\"message\":\"boom\"}"));
    APIRequest call = get("tasks/5");
    call.reportsFailures = false;
    const auto outcome = runToEnd(client->request(call));
    QVERIFY(outcome.errorAs<APIError>());
    QVERIFY(reporter->errors.isEmpty());
}

// 304 lies outside the 2xx range, yet for a patch it is no failure: the request yields a value and
// nothing is reported. The caller sees the status 304 with an empty body and so has no record to
// decode.
void TestAPIClientCore::patchAnswered304IsSuccess()
{
    auto client = makeClient(2);
    server->script("PATCH", "/api/v2/tasks/12", Reply::empty(304));
    APIRequest call;
    call.method = QStringLiteral("PATCH");
    call.path = QStringLiteral("tasks/12");
    call.body = QByteArray("{\"title\":\"Same\"}");
    call.contentType = QStringLiteral("application/merge-patch+json");
    const auto outcome = runToEnd(client->request(call));
    QVERIFY(outcome.value);
    QCOMPARE(outcome.value->response.statusCode, qint64(304));
    QVERIFY(outcome.value->body.isEmpty());
    QVERIFY(reporter->errors.isEmpty());
}

void TestAPIClientCore::sendEncodesAndDecodesRecords()
{
    auto client = makeClient(2);
    // The reply has a "created_by" of null besides the three values given to the label below, and
    // the decoded label must still equal it.
    server->script("PATCH", "/api/v2/labels/5",
                   Reply::json(200, "{\"id\":5,\"title\":\"Errands\",\"hex_color\":\"e8e8e8\",\"created_by\":null}"));
    const VikunjaLabel edited{5, QStringLiteral("Errands"), QStringLiteral("e8e8e8")};
    const auto outcome =
        runToEnd(client->send<VikunjaLabel>("PATCH", "labels/5", {}, edited, true, "application/merge-patch+json"));
    QVERIFY(outcome.value);
    QCOMPARE(*outcome.value, edited);
    const RecordedRequest sent = server->requests().first();
    // The body on the wire must be the bytes the shared encoder produces for the same record, so
    // send() adds no format of its own.
    QCOMPARE(sent.body, JSONCoding::encode(edited));
    QCOMPARE(sent.header("Content-Type"), QByteArray("application/merge-patch+json"));
    QCOMPARE(sent.header("Authorization"), QByteArray("Bearer old-token"));

    // A success whose body is not the record fails with the decoder's error.
    server->script("GET", "/api/v2/labels/6", Reply::json(200, "[]"));
    // The status is 200, but an array arrives where an object is expected. The error must be the
    // decoder's own type, so that a caller can tell it from a refusal by the server.
    QVERIFY(runToEnd(client->send<VikunjaLabel>("GET", "labels/6")).errorAs<DecodingError>());
}

// The offset of the server's clock comes from the "Date" header of its replies, refusals included; a reply that
// arrived late, or a date that does not read, does not move it.
void TestAPIClientCore::theServersClockIsReadFromItsReplies()
{
    auto client = makeClient(2);
    // Discovery has already been answered at this point, but no offset has been learned from it.
    QCOMPARE(client->serverClockOffset(), std::nullopt);
    // Makes a reply dated the given number of seconds ahead of this machine's clock, or behind it
    // when negative. The time is taken when the reply is scripted, so each one is made just before
    // its request.
    const auto dated = [](int status, qint64 aheadSeconds) {
        const QDateTime at = QDateTime::currentDateTimeUtc().addSecs(aheadSeconds);
        return Reply::json(status, "{}")
            .withHeader("Date",
                        QLocale::c().toString(at, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")).toLatin1());
    };
    // Allows 2 s either way, because a Date header has whole seconds only and some time passes
    // before the reply is read. For -300 an offset from -302000 to -298000 ms is accepted; an
    // unknown offset is not.
    const auto near = [&](qint64 seconds) {
        const std::optional<std::chrono::milliseconds> offset = client->serverClockOffset();
        return offset && std::abs(offset->count() - seconds * 1000) <= 2000;
    };

    server->script("GET", "/api/v2/tasks/5", dated(200, -300));
    QVERIFY(runToEnd(client->request(get("tasks/5"))).value);
    QVERIFY(near(-300));
    // The refusal carries the same offset as the reply before it, which must still stand after the
    // error.
    server->script("GET", "/api/v2/tasks/6", dated(500, -300));
    QVERIFY(runToEnd(client->request(get("tasks/6"))).errorAs<APIError>());
    QVERIFY(near(-300));
    // One reply dated an hour ahead differs from the known offset by 3900 s and must not move it
    // by itself.
    server->script("GET", "/api/v2/tasks/7", dated(200, 3600));
    QVERIFY(runToEnd(client->request(get("tasks/7"))).value);
    QVERIFY(near(-300));
    server->script("GET", "/api/v2/tasks/8", Reply::json(200, "{}").withHeader("Date", "yesterday"));
    QVERIFY(runToEnd(client->request(get("tasks/8"))).value);
    QVERIFY(near(-300));
    // The clock was set meanwhile: the latest replies tell.
    for (int reply = 0; reply < 3; ++reply) {
        // 90 s is also far from the offset of -300 s held so far, but here several replies in a
        // row agree, and three are enough to replace it.
        server->script("GET", "/api/v2/tasks/9", dated(200, 90));
        QVERIFY(runToEnd(client->request(get("tasks/9"))).value);
    }
    QVERIFY(near(90));
}

void TestAPIClientCore::failsBeforeSending_data()
{
    QTest::addColumn<QString>("serverAddress"); // empty: the test server
    QTest::addColumn<bool>("discovered");
    QTest::addColumn<bool>("invalidated");
    QTest::addColumn<QString>("expected");

    // The client never ran discovery and the request names no version, so no endpoint can be
    // built. The plain http address of the test server is itself accepted, as it is on this
    // machine.
    QTest::newRow("no version known") << QString() << false << false << "notVikunjaInstance";
    QTest::newRow("invalidated") << QString() << true << true << "cancelled";
    // Its values are those of the row above; the test tells it apart by its name, so renaming the
    // row would silently drop the second invalidate().
    QTest::newRow("invalidated twice") << QString() << true << true << "cancelled";
    // Without a scheme the text parses as a relative path, which leaves the URL with no host.
    QTest::newRow("address without host") << "tasks.example" << false << false << "invalidURL";
    // "{server}" stands for the test server's host and port: had anything been sent, it would have arrived.
    QTest::newRow("file scheme") << "file:///tmp/vikunja" << false << false << "invalidURL";
    QTest::newRow("other scheme") << "ftp://{server}" << false << false << "invalidURL";
    QTest::newRow("user and password") << "http://ada:secret@{server}" << false << false
                                       << "credentialsInServerAddress";
    // Even an empty user name in front of the @ counts as credentials in the address.
    QTest::newRow("empty user over TLS") << "https://@{server}" << false << false << "credentialsInServerAddress";
    QTest::newRow("plain http to a public host")
        << "http://tasks.example.com" << false << false << "insecureServerAddress";
    QTest::newRow("plain http to a public address") << "http://8.8.8.8" << false << false << "insecureServerAddress";
}

void TestAPIClientCore::failsBeforeSending()
{
    QFETCH(QString, serverAddress);
    QFETCH(bool, discovered);
    QFETCH(bool, invalidated);
    QFETCH(QString, expected);

    std::unique_ptr<ProbeClient> client;
    // Only the invalidated rows need a client that has finished discovery: there the request would
    // otherwise succeed in being sent, and the cancellation can only come from invalidate(). The
    // other rows construct the client directly, since makeClient() ends the program when discovery
    // fails.
    if (discovered)
        client = makeClient(2);
    else
        client = std::make_unique<ProbeClient>(
            serverAddress.isEmpty()
                ? server->baseUrl()
                : QUrl(QString(serverAddress).replace("{server}", "127.0.0.1:" + QString::number(server->port()))));
    if (invalidated) {
        client->invalidate();
        if (QTest::currentDataTag() == QByteArray("invalidated twice"))
            client->invalidate();
        QVERIFY(client->isInvalidated());
    }
    APIRequest call = get("tasks/12");
    // With a version named, the missing discovery is not what stops the request, and the error has
    // to be about the address.
    if (!serverAddress.isEmpty())
        call.version = APIVersion::v1;
    const auto outcome = runToEnd(client->request(call));
    QVERIFY(outcome.failed());
    if (expected == "cancelled")
        QVERIFY(outcome.errorAs<CancellationError>());
    else if (expected == "notVikunjaInstance")
        QCOMPARE(*outcome.errorAs<APIError>(), APIError::notVikunjaInstance());
    else if (expected == "credentialsInServerAddress")
        QCOMPARE(*outcome.errorAs<APIError>(), APIError::credentialsInServerAddress());
    else if (expected == "insecureServerAddress")
        QCOMPARE(*outcome.errorAs<APIError>(), APIError::insecureServerAddress());
    else
        QCOMPARE(*outcome.errorAs<APIError>(), APIError::invalidURL());
    // Discovery, where sign-in starts, fails with the same error.
    if (!serverAddress.isEmpty() && expected != "invalidURL")
        QCOMPARE(*runToEnd(client->discover()).errorAs<APIError>(), *outcome.errorAs<APIError>());
    // Gives a request sent by mistake the time to arrive; checked at once, the empty record would
    // prove little.
    QTest::qWait(20);
    QVERIFY(server->requests().isEmpty());
}

void TestAPIClientCore::oversizedReplyIsRefused_data()
{
    QTest::addColumn<int>("bodySize");
    QTest::addColumn<bool>("refused");
    QTest::newRow("at the limit") << 1000 << false;
    // Together with the row above this fixes the limit as inclusive: 1000 bytes pass, 1001 do not.
    QTest::newRow("one byte over") << 1001 << true;
    QTest::newRow("far over") << 3 * 1024 * 1024 << true;
}

// A reply past its limit is a refusal of its own kind: a transport failure would send the session offline and
// queue the change to be sent again for ever.
void TestAPIClientCore::oversizedReplyIsRefused()
{
    QFETCH(int, bodySize);
    QFETCH(bool, refused);
    auto client = makeClient(2);
    server->script("GET", "/api/v2/tasks/12/attachments/7", Reply::json(200, QByteArray(bodySize, 'x')));
    APIRequest call = get("tasks/12/attachments/7");
    // Set on this one request, so the limits of other requests are not touched.
    call.bodyLimit = 1000;
    const auto outcome = runToEnd(client->request(call));
    if (!refused) {
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->body.size(), bodySize);
        return;
    }
    QVERIFY(outcome.failed());
    QVERIFY(!outcome.errorAs<TransportError>());
    QVERIFY(!outcome.errorAs<CancellationError>());
    // The error names the limit and the full size of the body, for example 1000 and 1001.
    QCOMPARE(*outcome.errorAs<APIError>(), APIError::responseBodyTooLarge(1000, bodySize));
    // The server did answer with 200, but the error holds no status, so it cannot be mistaken for
    // an HTTP refusal.
    QVERIFY(!outcome.errorAs<APIError>()->statusCode());
    QVERIFY(reporter->errors.isEmpty());
}

void TestAPIClientCore::invalidationLetsRunningExchangesFinish()
{
    auto client = makeClient(1);
    // Holding the reply keeps the request unfinished until the client has been invalidated.
    server->script("GET", "/api/v1/tasks/12", Reply::fromFixture(200, "task-single.json").held());
    const auto running = watch(client->request(get("tasks/12")));
    // The request must have reached the server before invalidate(): an invalidated client refuses
    // new requests, and the test would then check something else.
    QVERIFY(server->waitForRequests(1));
    client->invalidate();
    server->releaseAll();
    QVERIFY(waitUntilFinished(running));
    QVERIFY(running->value);
    QCOMPARE(running->value->response.statusCode, qint64(200));
}

// Covers two states at once: one operation waits for its own reply, the other has met a 401 and
// waits for the token refresh. Both must end as cancelled when the client goes, because a
// coroutine left waiting would never finish.
void TestAPIClientCore::destroyingTheClientEndsItsOperations()
{
    auto client = makeClient(2);
    server->hold("GET", "/api/v2/tasks/1");
    server->script("GET", "/api/v2/tasks/2", Reply::fromFixture(401, "error-token-401.json"));
    server->hold("POST", "/api/v1/user/token/refresh");
    const auto held = watch(client->request(get("tasks/1")));
    const auto refreshing = watch(client->request(get("tasks/2")));
    // The three are both tasks and the refresh that the 401 of the second one set off, so both
    // operations are known to be waiting when the client is destroyed.
    QVERIFY(server->waitForRequests(3));

    client.reset();
    QVERIFY(waitUntilFinished(held, 2000));
    QVERIFY(waitUntilFinished(refreshing, 2000));
    QVERIFY(held->errorAs<CancellationError>());
    QVERIFY(refreshing->errorAs<CancellationError>());
    // The server also has to see the exchanges end; this is polled because closing a connection
    // takes a moment to arrive.
    QTRY_COMPARE(server->inFlight(), 0);
}

void TestAPIClientCore::concurrent401sShareOneRefresh_data()
{
    QTest::addColumn<int>("generation");
    QTest::newRow("v1") << 1;
    QTest::newRow("v2") << 2;
}

void TestAPIClientCore::concurrent401sShareOneRefresh()
{
    QFETCH(int, generation);
    server->setApiVersion(generation);
    QStringList rotated;
    // Built by hand, repeating the steps of makeClient(), because this client needs the callback
    // that receives a renewed token.
    ProbeClient client(server->baseUrl(), [&rotated](const QString& token) { rotated.append(token); });
    client.setToken(QStringLiteral("old-token"), AuthMethod::password);
    QVERIFY(runToEnd(client.discover()).value);
    server->clearRequests();

    const QString refreshPath = QStringLiteral("/api/v1/user/token/refresh");
    for (int id = 1; id <= 3; ++id) {
        const QString path = prefix(generation) + "tasks/" + QString::number(id);
        // Replies scripted for one path are used up in order: the first attempt gets the 401 and
        // the repeat gets the task.
        server->script("GET", path, Reply::fromFixture(401, "error-token-401.json"));
        server->script("GET", path, Reply::fromFixture(200, "task-single.json"));
        // Held so that all three requests leave with the old token before any 401 comes back;
        // otherwise a later one could start with the token already renewed.
        server->hold("GET", path);
    }
    server->script("POST", refreshPath, Reply::fromFixture(200, "login-token.json"));
    server->hold("POST", refreshPath);

    QList<std::shared_ptr<TaskOutcome<HTTPResult>>> outcomes;
    for (int id = 1; id <= 3; ++id)
        outcomes.append(watch(client.request(get("tasks/" + QString::number(id)))));
    QVERIFY(server->waitForRequests(3));
    for (int id = 1; id <= 3; ++id)
        server->release("GET", prefix(generation) + "tasks/" + QString::number(id));

    // All three have met their 401 and wait on the one refresh in flight.
    QTRY_COMPARE(ServerTesting::requestsInFlight(client), 1);
    // The refresh may still be on its way to the server.
    QVERIFY(server->waitForRequests(4));
    // Three tasks and one refresh. While the refresh is held no repeat may go out and no new token
    // may be announced.
    QCOMPARE(server->requests().size(), 4);
    QVERIFY(rotated.isEmpty());
    server->release("POST", refreshPath);

    for (const auto& outcome : outcomes) {
        QVERIFY(waitUntilFinished(outcome));
        QVERIFY(outcome->value);
    }
    QCOMPARE(rotated, QStringList{QString::fromLatin1(newToken)});
    QCOMPARE(client.currentToken(), std::optional<QString>(QString::fromLatin1(newToken)));

    int refreshes = 0;
    QMap<QString, QList<QByteArray>> bearers;
    for (const RecordedRequest& sent : server->requests()) {
        if (sent.path == refreshPath) {
            ++refreshes;
            // The refresh goes out without the expired bearer token, and without a content type
            // since it has no body.
            QVERIFY(!sent.hasHeader("Authorization"));
            QVERIFY(!sent.hasHeader("Content-Type"));
        } else {
            // Groups the tokens by path, so the attempts of each request can be compared in order
            // even though the three requests interleave.
            bearers[sent.path].append(sent.header("Authorization"));
        }
    }
    QCOMPARE(refreshes, 1);
    QCOMPARE(bearers.size(), 3);
    // Each path was tried twice, first with the old token and then with the new one, which makes
    // seven requests with the refresh.
    for (const auto& sentTokens : bearers)
        QCOMPARE(sentTokens, (QList<QByteArray>{"Bearer old-token", "Bearer " + newToken}));
    QVERIFY(reporter->errors.isEmpty());
}

// A request sent with the old token whose 401 comes back after the renewal has ended is repeated with the new
// token: the login is renewed once, and its refresh cookie is not spent again.
void TestAPIClientCore::late401OfARenewedTokenTriesTheNewOne()
{
    server->setApiVersion(2);
    QStringList rotated;
    ProbeClient client(server->baseUrl(), [&rotated](const QString& token) { rotated.append(token); });
    client.setToken(QStringLiteral("old-token"), AuthMethod::password);
    QVERIFY(runToEnd(client.discover()).value);
    server->clearRequests();

    const QString refreshPath = QStringLiteral("/api/v1/user/token/refresh");
    for (int id = 1; id <= 2; ++id) {
        const QString path = QStringLiteral("/api/v2/tasks/%1").arg(id);
        server->script("GET", path, Reply::fromFixture(401, "error-token-401.json"));
        server->script("GET", path, Reply::fromFixture(200, "task-single.json"));
    }
    server->script("POST", refreshPath, Reply::fromFixture(200, "login-token.json"));
    // A trap for a second renewal: it would be answered with 401, and the late request would fail
    // instead of passing unnoticed.
    server->script("POST", refreshPath, Reply::fromFixture(401, "error-token-401.json"));
    // Holds back the answer to the second task, so its 401 arrives only after the renewal that the
    // first task sets off.
    server->hold("GET", QStringLiteral("/api/v2/tasks/2"));

    const auto renewing = watch(client.request(get(QStringLiteral("tasks/1"))));
    const auto late = watch(client.request(get(QStringLiteral("tasks/2"))));
    QVERIFY(waitUntilFinished(renewing));
    QVERIFY(renewing->value);
    QCOMPARE(rotated.size(), 1);
    // By now the client holds the new token, while the 401 released here answers a request that
    // carried the old one. The client must notice the difference and repeat instead of refreshing.
    server->release("GET", QStringLiteral("/api/v2/tasks/2"));
    QVERIFY(waitUntilFinished(late));
    QVERIFY(late->value);
    QCOMPARE(late->value->response.statusCode, qint64(200));

    QCOMPARE(rotated, QStringList{QString::fromLatin1(newToken)});
    QList<QByteArray> lateBearers;
    int refreshes = 0;
    for (const RecordedRequest& sent : server->requests()) {
        // Counts refreshes; together with the bearer list this shows that the late request was
        // repeated without one of its own.
        refreshes += sent.path == refreshPath ? 1 : 0;
        if (sent.path.endsWith(QLatin1String("tasks/2")))
            lateBearers.append(sent.header("Authorization"));
    }
    QCOMPARE(refreshes, 1);
    QCOMPARE(lateBearers, (QList<QByteArray>{"Bearer old-token", "Bearer " + newToken}));
    QVERIFY(reporter->errors.isEmpty());
}

void TestAPIClientCore::repeatAnswered401FailsWithoutSecondRefresh()
{
    auto client = makeClient(2);
    // Answers 401 every time, also to the renewed token. Without a limit of one refresh per
    // request the client would go round in circles.
    server->script("GET", "/api/v2/tasks/4", Reply::fromFixture(401, "error-token-401.json").repeating());
    server->script("POST", "/api/v1/user/token/refresh", Reply::fromFixture(200, "login-token.json"));
    const auto outcome = runToEnd(client->request(get("tasks/4")));
    const auto error = outcome.errorAs<APIError>();
    QVERIFY(error);
    QCOMPARE(error->statusCode(), std::optional<qint64>(401));
    QCOMPARE(server->requests().size(), 3); // first attempt, refresh, repeat
    QVERIFY(reporter->errors.isEmpty());
}

// When the refresh itself is answered with 401, the waiting requests fail with the errors they met
// first. The messages differ by id so that a swapped or shared error would be seen.
void TestAPIClientCore::refusedRefreshFailsEachWithItsOwn401()
{
    auto client = makeClient(1);
    for (int id = 1; id <= 2; ++id) {
        const QString path = "/api/v1/tasks/" + QString::number(id);
        server->script("GET", path,
                       Reply::json(401, "{\"code\":11,\"message\":\"first attempt " + QByteArray::number(id) + "\"}"));
        server->hold("GET", path);
    }
    server->script("POST", "/api/v1/user/token/refresh", Reply::fromFixture(401, "error-token-401.json"));

    const auto one = watch(client->request(get("tasks/1")));
    const auto two = watch(client->request(get("tasks/2")));
    QVERIFY(server->waitForRequests(2));
    server->releaseAll();
    QVERIFY(waitUntilFinished(one));
    QVERIFY(waitUntilFinished(two));

    QCOMPARE(*one->errorAs<APIError>(), APIError::http(401, 11, "first attempt 1"));
    QCOMPARE(*two->errorAs<APIError>(), APIError::http(401, 11, "first attempt 2"));
    // Two tasks and one refresh: after a refused refresh no request is repeated.
    QCOMPARE(server->requests().size(), 3);
    // The client keeps the old token after the refusal and does not clear it by itself.
    QCOMPARE(client->currentToken(), std::optional<QString>("old-token"));
    QVERIFY(reporter->errors.isEmpty());
}

// Unlike a refused refresh, one that breaks with another status tells nothing about the login, so
// both requests fail with the refresh's own 500 and not with their 401.
void TestAPIClientCore::failedRefreshFailsEachWithItsErrorReportedOnce()
{
    auto client = makeClient(2);
    for (int id = 1; id <= 2; ++id) {
        const QString path = "/api/v2/tasks/" + QString::number(id);
        server->script("GET", path, Reply::fromFixture(401, "error-token-401.json"));
        server->hold("GET", path);
    }
    server->script("POST", "/api/v1/user/token/refresh", Reply::json(500, "{\"message\":\"database is down\"}"));

    const auto one = watch(client->request(get("tasks/1")));
    const auto two = watch(client->request(get("tasks/2")));
    QVERIFY(server->waitForRequests(2));
    server->releaseAll();
    QVERIFY(waitUntilFinished(one));
    QVERIFY(waitUntilFinished(two));

    const APIError expected = APIError::http(500, std::nullopt, "database is down");
    QCOMPARE(*one->errorAs<APIError>(), expected);
    QCOMPARE(*two->errorAs<APIError>(), expected);
    // Two callers fail, but there was one failing exchange, so there is one report, and it names
    // the refresh and not the tasks.
    QCOMPARE(reporter->errors.size(), 1);
    QCOMPARE(reporter->errors.first().domain, QStringLiteral("kovra.request.POST user/token/refresh"));
}

void TestAPIClientCore::apiToken401DoesNotRefresh()
{
    auto client = makeClient(2, AuthMethod::apiToken);
    server->script("GET", "/api/v2/tasks/9", Reply::fromFixture(401, "error-token-401.json"));
    const auto outcome = runToEnd(client->request(get("tasks/9")));
    QCOMPARE(outcome.errorAs<APIError>()->statusCode(), std::optional<qint64>(401));
    // A single request: no refresh was tried and the task was not sent again.
    QCOMPARE(server->requests().size(), 1);
}

void TestAPIClientCore::waiterThatGivesUpLeavesTheRefreshRunning()
{
    auto client = makeClient(2);
    for (int id = 1; id <= 2; ++id) {
        const QString path = "/api/v2/tasks/" + QString::number(id);
        server->script("GET", path, Reply::fromFixture(401, "error-token-401.json"));
        server->script("GET", path, Reply::fromFixture(200, "task-single.json"));
    }
    // Only the refresh is held. Both tasks get their 401 at once and then wait for it together.
    server->script("POST", "/api/v1/user/token/refresh", Reply::fromFixture(200, "login-token.json").held());

    CancellationSource leaving;
    const auto staying = watch(client->request(get("tasks/1")));
    // Only this request gets the token that is cancelled later; the other one shares the refresh
    // but not the cancellation.
    const auto leaver = watch(client->request(get("tasks/2"), leaving.token()));
    QTRY_COMPARE(ServerTesting::requestsInFlight(*client), 1); // only the refresh
    leaving.cancel();
    QVERIFY(waitUntilFinished(leaver));
    QVERIFY(leaver->errorAs<CancellationError>());
    // The refresh belongs to both waiters, so one leaving must neither end it nor finish the
    // other.
    QVERIFY(!staying->finished);

    // The refresh may still be on its way; release it only once the server holds it.
    QTRY_COMPARE(server->heldCount(), 1);
    server->releaseAll();
    QVERIFY(waitUntilFinished(staying));
    QVERIFY(staying->value);
    // The renewal still took effect after one of its waiters had gone.
    QCOMPARE(client->currentToken(), std::optional<QString>(QString::fromLatin1(newToken)));
}

void TestAPIClientCore::stoppedTokenAbortsHeldReply_data()
{
    QTest::addColumn<int>("generation");
    QTest::newRow("v1") << 1;
    QTest::newRow("v2") << 2;
}

void TestAPIClientCore::stoppedTokenAbortsHeldReply()
{
    QFETCH(int, generation);
    auto client = makeClient(generation);
    // A hold with no reply scripted: the exchange stays open, and cancelling is the only thing
    // that ends it.
    server->hold("GET", prefix(generation) + "tasks/12");
    CancellationSource source;
    const auto outcome = watch(client->request(get("tasks/12"), source.token()));
    // Cancelling earlier would test a request that never left; this one has to be under way at the
    // server.
    QVERIFY(server->waitForRequests(1));
    QCOMPARE(server->inFlight(), 1);

    source.cancel();
    QVERIFY(waitUntilFinished(outcome, 2000));
    QVERIFY(outcome->errorAs<CancellationError>());
    // A stopped request must not look like a network failure, or the caller would treat its own
    // decision as a lost connection.
    QVERIFY(!outcome->errorAs<TransportError>());
    // The reply was aborted: the server sees its connection go.
    QTRY_COMPARE(server->openConnections(), 0);
    QCOMPARE(ServerTesting::requestsInFlight(*client), 0);
    QVERIFY(reporter->errors.isEmpty());
}

void TestAPIClientCore::tokenStoppedBeforehandSendsNothing()
{
    auto client = makeClient(2);
    CancellationSource source;
    source.cancel();
    const auto outcome = runToEnd(client->request(get("tasks/12"), source.token()));
    QVERIFY(outcome.errorAs<CancellationError>());
    // Leaves time for a request sent in spite of the cancelled token to show up at the server.
    QTest::qWait(20);
    QVERIFY(server->requests().isEmpty());
}

void TestAPIClientCore::idleTimeoutIsATransportFailure_data()
{
    QTest::addColumn<int>("stall");
    // The enum value goes into the table as an int and is cast back in the test, which saves
    // registering the type for QVariant.
    QTest::newRow("no answer at all") << int(Reply::Stall::Silent);
    QTest::newRow("headers, then nothing") << int(Reply::Stall::AfterHeaders);
}

void TestAPIClientCore::idleTimeoutIsATransportFailure()
{
    QFETCH(int, stall);
    auto client = makeClient(2);
    // 30 s become 60 ms for this request only; the stalled reply never comes, so no margin is needed.
    ServerTesting::setTimeoutScale(*client, 0.002, "GET", QRegularExpression("^tasks/12$"));
    server->script("GET", "/api/v2/tasks/12", Reply::fromFixture(200, "task-single.json").stalled(Reply::Stall(stall)));
    // The minute is only a bound for a test that hangs; the request itself should give up long
    // before it.
    const auto outcome = runToEnd(client->request(get("tasks/12")), 60000);
    // Checked on its own, so that running into the outer bound is told apart from ending with the
    // wrong error.
    QVERIFY(outcome.finished);
    const auto error = outcome.errorAs<TransportError>();
    QVERIFY(error);
    QCOMPARE(error->condition(), TransportError::Condition::timedOut);
    QVERIFY(!outcome.errorAs<CancellationError>());
    QVERIFY(reporter->errors.isEmpty());
}

// The server applied the request, then the connection closed after the headers: Qt may end such a reply as if the
// missing body were empty, which read as a success (or a malformed answer) would drop a change the server holds.
void TestAPIClientCore::aReplyCutShortIsATransportFailure()
{
    auto client = makeClient(2);
    // Whether the close arrives with the headers or after them varies from run to run; each way must say so.
    for (int run = 0; run < 50; ++run) {
        // Scripted anew in each round, since one scripted reply serves one request. The status is
        // 201, so a client looking at the status alone would take it for a success.
        server->script("POST", "/api/v2/projects/1/tasks",
                       Reply::fromFixture(201, "task-single.json").stalled(Reply::Stall::Disconnect));
        APIRequest call = get("projects/1/tasks");
        call.method = QStringLiteral("POST");
        call.body = QByteArray("{\"title\":\"Buy milk\"}");
        const auto outcome = runToEnd(client->request(call), 60000);
        QVERIFY(outcome.finished);
        const auto error = outcome.errorAs<TransportError>();
        QVERIFY2(error, qPrintable(QStringLiteral("run %1").arg(run)));
        QCOMPARE(error->condition(), TransportError::Condition::networkConnectionLost);
    }
}

void TestAPIClientCore::progressKeepsASlowReplyAlive()
{
    // 49 bytes, which at 40 ms each take 1960 ms.
    const QByteArray body = "{\"id\":12345,\"title\":\"a slow reply, byte by byte\"}";
    // A byte every 40 ms, about 2 s in all: far longer than the idle timeout of 800 ms, which is twenty times the
    // gap between two bytes.
    TricklingServer slow(body, 40);
    ProbeClient client(slow.baseUrl());
    // The unscaled timeout is 30 s, so a factor of 0.8 / 30 leaves 800 ms.
    ServerTesting::setTimeoutScale(client, 0.8 / 30);
    APIRequest call = get("tasks/12");
    // The trickling server cannot answer a discovery, so the version is named on the request;
    // without it the request would fail before being sent.
    call.version = APIVersion::v2;
    const auto outcome = runToEnd(client.request(call), 60000);
    QVERIFY(outcome.value);
    QCOMPARE(outcome.value->body, body);
}

void TestAPIClientCore::unreachableServerIsATransportFailure()
{
    // A port bound but never listened on refuses connections, and stays ours while the test runs.
    const int reserved = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(reserved >= 0);
    // Zeroed, so the port is 0 and the system picks a free one at bind(); getsockname() then reads
    // back which one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::bind(reserved, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // getsockname() reads this as the size of the buffer and overwrites it with the length used,
    // so it must be set before the call.
    socklen_t length = sizeof address;
    QCOMPARE(::getsockname(reserved, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // Closes the socket whichever way the function is left from here on, since a failing check
    // returns early. Closing sooner would free the port for another process to listen on.
    const auto closeReserved = qScopeGuard([reserved] { ::close(reserved); });
    // The port is stored in network byte order and has to be converted before it goes into the
    // URL.
    ProbeClient client(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(ntohs(address.sin_port))));
    APIRequest call = get("tasks/12");
    call.version = APIVersion::v1;
    const auto outcome = runToEnd(client.request(call));
    const auto error = outcome.errorAs<TransportError>();
    QVERIFY(error);
    QCOMPARE(error->condition(), TransportError::Condition::cannotConnectToHost);
    QVERIFY(reporter->errors.isEmpty());
}

void TestAPIClientCore::certificates_data()
{
    QTest::addColumn<VikunjaTestServer::Certificate>("certificate");
    QTest::addColumn<bool>("trustTestCA");
    QTest::addColumn<int>("expected"); // -1: success, else a TransportError::Condition

    using C = VikunjaTestServer::Certificate;
    using T = TransportError::Condition;
    // This row and the next use the same certificate; the only difference is whether the client
    // has been given the CA that signed it.
    QTest::newRow("signed by the trusted test CA") << C::Trusted << true << -1;
    QTest::newRow("signed by an unknown CA") << C::Trusted << false << int(T::serverCertificateUntrusted);
    QTest::newRow("self-signed") << C::SelfSigned << true << int(T::serverCertificateUntrusted);
    // The test CA is known to the client in the two date rows, so the dates are what is left to
    // object to, and each has a condition of its own.
    QTest::newRow("expired") << C::Expired << true << int(T::serverCertificateExpired);
    QTest::newRow("not yet valid") << C::NotYetValid << true << int(T::serverCertificateNotYetValid);
}

void TestAPIClientCore::certificates()
{
    QFETCH(VikunjaTestServer::Certificate, certificate);
    QFETCH(bool, trustTestCA);
    QFETCH(int, expected);

    // Must come before baseUrl() is read, because switching to TLS changes the scheme of the
    // address that the client is built with.
    server->enableTls(certificate);
    // Not made by makeClient(), which ends the program when discovery fails, and failing is just
    // what most of these rows expect.
    ProbeClient client(server->baseUrl());
    QCOMPARE(client.serverURL().scheme(), QStringLiteral("https"));
    if (trustTestCA)
        ServerTesting::addTrustedCertificates(client, VikunjaTestServer::testCaCertificates());
    const auto outcome = runToEnd(client.discover());
    if (expected < 0) {
        QVERIFY(outcome.value);
        QCOMPARE(client.apiVersion(), std::optional<APIVersion>(APIVersion::v2));
        return;
    }
    const auto error = outcome.errorAs<TransportError>();
    QVERIFY(error);
    QCOMPARE(int(error->condition()), expected);
    // The handshake ends before any HTTP is sent, so the server must not have recorded a request.
    QVERIFY(server->requests().isEmpty());
}

void TestAPIClientCore::redirectsStayOnTheSameOrigin()
{
    auto client = makeClient(2);
    // Runs on this machine as well, so it is the port that makes it another origin.
    VikunjaTestServer elsewhere;

    // Same origin: followed, and the bearer token goes along.
    server->script("GET", "/api/v2/tasks/12",
                   Reply::empty(302).withHeader("Location", server->baseUrl().toEncoded() + "/api/v2/tasks/13"));
    server->script("GET", "/api/v2/tasks/13", Reply::fromFixture(200, "task-single.json"));
    const auto followed = runToEnd(client->request(get("tasks/12")));
    QVERIFY(followed.value);
    // Qt may resend an idempotent GET once when a loaded machine drops the first connection attempt, so the
    // count is not asserted: what matters is that the redirect was followed with the token.
    QCOMPARE(server->requests().last().rawTarget, QByteArray("/api/v2/tasks/13"));
    QCOMPARE(server->requests().last().header("Authorization"), QByteArray("Bearer old-token"));

    // Another origin: never contacted, so the token never leaves the server it was issued by.
    server->script("GET", "/api/v2/tasks/14",
                   Reply::empty(302).withHeader("Location", elsewhere.baseUrl().toEncoded() + "/api/v2/tasks/14"));
    const auto refused = runToEnd(client->request(get("tasks/14")));
    QVERIFY(refused.failed());
    const auto error = refused.errorAs<TransportError>();
    QVERIFY(error);
    QCOMPARE(error->condition(), TransportError::Condition::redirectRefused);
    // Gives a request that wrongly followed the redirect time to arrive before the other server's
    // record is checked.
    QTest::qWait(20);
    QVERIFY(elsewhere.requests().isEmpty());
}

void TestAPIClientCore::cookiesAreExportedAndRestored_data()
{
    QTest::addColumn<int>("generation");
    QTest::newRow("v1") << 1;
    QTest::newRow("v2") << 2;
}

void TestAPIClientCore::cookiesAreExportedAndRestored()
{
    QFETCH(int, generation);
    auto client = makeClient(generation);
    QSignalSpy changed(client.get(), &APIClient::cookiesChanged);

    QNetworkCookie refreshCookie("vikunja_refresh_token", "r-123");
    // The path has to cover both /api/v2/login, where the cookie is set, and
    // /api/v1/user/token/refresh, where it is needed; one limited to /api/v2 would not be sent
    // with the refresh.
    refreshCookie.setPath("/api");
    refreshCookie.setHttpOnly(true);
    // A cookie without an expiry date lasts for the session only; with one it is meant to outlive
    // the program's run.
    refreshCookie.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
    server->script("POST", prefix(generation) + "login",
                   Reply::fromFixture(200, "login-token.json").withCookie(refreshCookie));
    APIRequest login;
    login.method = QStringLiteral("POST");
    login.path = QStringLiteral("login");
    login.body = QByteArray("{}");
    login.authenticated = false;
    QVERIFY(runToEnd(client->request(login)).value);
    // The signal tells the owner that there is something to store; how often it fires is left
    // open.
    QVERIFY(changed.count() >= 1);

    const QList<QNetworkCookie> exported = client->exportCookies();
    QCOMPARE(exported.size(), 1);
    QCOMPARE(exported.first().name(), QByteArray("vikunja_refresh_token"));
    QCOMPARE(exported.first().value(), QByteArray("r-123"));

    // A later run: the restored cookie is what lets the refresh renew an expired access token.
    const QList<QNetworkCookie> stored = QNetworkCookie::parseCookies(exported.first().toRawForm());
    // A second client that starts without the first one's cookies, so the one sent below can only
    // come from restoreCookies(). makeClient() also clears the login from the server's record.
    auto restarted = makeClient(generation);
    restarted->restoreCookies(stored);
    server->script("GET", prefix(generation) + "tasks/12", Reply::fromFixture(401, "error-token-401.json"));
    server->script("GET", prefix(generation) + "tasks/12", Reply::fromFixture(200, "task-single.json"));
    server->script("POST", "/api/v1/user/token/refresh", Reply::fromFixture(200, "login-token.json"));
    QVERIFY(runToEnd(restarted->request(get("tasks/12"))).value);
    const auto requests = server->requests();
    // The first attempt, the refresh and the repeat. The refresh is therefore at index 1.
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests.at(1).path, QStringLiteral("/api/v1/user/token/refresh"));
    // A request carries only the name and value; the path, the expiry and the other attributes
    // stay with the client.
    QCOMPARE(requests.at(1).header("Cookie"), QByteArray("vikunja_refresh_token=r-123"));
}

// Works on the stored cookies alone and sends nothing, so a made-up host will do.
void TestAPIClientCore::clearCookiesRemovesOnlyTheServersHost()
{
    APIClient client(QUrl("https://tasks.example.com/vikunja"));
    const auto cookie = [](const char* name, const QString& domain) {
        QNetworkCookie c(name, "v");
        c.setDomain(domain);
        c.setPath("/");
        return c;
    };
    // The first and third cookie belong to the server's host, although one is written with a
    // leading dot and capitals. The second belongs to the parent domain, which other hosts under
    // example.com share.
    client.restoreCookies(
        {cookie("host", ".TASKS.Example.com"), cookie("parent", ".example.com"), cookie("bare", "tasks.example.com")});
    QCOMPARE(client.exportCookies().size(), 3);

    // Created after the restore, so that only signals from clearCookies() are counted.
    QSignalSpy changed(&client, &APIClient::cookiesChanged);
    client.clearCookies();
    const auto left = client.exportCookies();
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.first().name(), QByteArray("parent"));
    // Two cookies were removed, but the change is announced once.
    QCOMPARE(changed.count(), 1);
}

// Starts the tests with an event loop but without a GUI, so they run where there is no display.
// The moc output is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_GUILESS_MAIN(TestAPIClientCore)
#include "tst_apiclientcore.moc"
