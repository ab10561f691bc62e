/*
 * Exercises the loopback server end to end: real HTTP requests go out through a network access
 * manager, or in one test a raw TCP socket, and the tests compare what the client gets back with
 * what the server recorded and counted. Each test scripts its routes first, then sends, then
 * waits, because a reply is chosen from what is set up when the request arrives. The waits spin
 * the event loop, which the server's sockets need in order to make progress.
 */
#include "VikunjaTestServer.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslError>
#include <QTcpSocket>
#include <QTest>

#include <memory>

class TestLoopbackServer : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these two around every test function and every data row, so scripts, counters
    // and kept-alive connections never carry over.
    void init();
    void cleanup();

    void scriptedReplyIsServedAndRequestRecorded();
    void routeQueueKeepsOrderAndRepeatsLast();
    void unscriptedRouteAnswers404();
    void infoDefaultsFollowApiVersion_data();
    void infoDefaultsFollowApiVersion();
    void heldReplyWaitsForRelease();
    void cancelledHeldRequestLeavesNothingInFlight();
    void handlerComesBeforeScripts();
    void countsConcurrentRequests();
    void pipelinedRequestsAreAnsweredInOrder();
    void stalledRepliesNeverFinish();
    void tlsCertificates_data();
    void tlsCertificates();

private:
    // The returned reply is a child of the manager, so no test deletes it; it goes when cleanup()
    // resets the manager.
    QNetworkReply* send(const QByteArray& verb, const QString& target, const QByteArray& body = {},
                        const QList<QPair<QByteArray, QByteArray>>& headers = {});
    // False when the default five seconds run out. An HTTP or TLS error also finishes a reply, so
    // callers check the status or error themselves.
    static bool finish(QNetworkReply* reply)
    {
        return QTest::qWaitFor([reply] { return reply->isFinished(); });
    }
    // Gives 0 while no status line has arrived, because the attribute is then an invalid variant;
    // this makes it usable for polling.
    static int status(QNetworkReply* reply)
    {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    std::unique_ptr<VikunjaTestServer> server;
    std::unique_ptr<QNetworkAccessManager> nam;
};

void TestLoopbackServer::init()
{
    server = std::make_unique<VikunjaTestServer>();
    nam = std::make_unique<QNetworkAccessManager>();
}

void TestLoopbackServer::cleanup()
{
    // The client goes first, so replies still pending, such as the stalled ones, are dropped while
    // the server still exists.
    nam.reset();
    server.reset();
}

QNetworkReply* TestLoopbackServer::send(const QByteArray& verb, const QString& target, const QByteArray& body,
                                        const QList<QPair<QByteArray, QByteArray>>& headers)
{
    // Joined as text, so a target must start with a slash and carry its own percent escapes.
    QNetworkRequest request(QUrl(server->baseUrl().toString() + target));
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    // One call serves all verbs, including PATCH, for which the manager has no function of its
    // own.
    return nam->sendCustomRequest(request, verb, body);
}

void TestLoopbackServer::scriptedReplyIsServedAndRequestRecorded()
{
    QNetworkCookie cookie("vikunja_refresh", "r1");
    cookie.setPath("/api/v2/user/token/refresh");
    cookie.setHttpOnly(true);
    server->script("PATCH", "/api/v2/tasks/12",
                   Reply::json(200, R"({"id":12})").withHeader("X-Pagination-Total-Pages", "3").withCookie(cookie));

    // The query holds an escaped space and an escaped plus: the recorded target and query must
    // keep both escapes, while the path ends before the question mark.
    QNetworkReply* reply = send("PATCH", "/api/v2/tasks/12?s=a%20b&x=%2B1", R"({"done":true})",
                                {{"Content-Type", "application/merge-patch+json"}, {"Authorization", "Bearer t"}});
    QVERIFY(finish(reply));
    QCOMPARE(status(reply), 200);
    QCOMPARE(reply->readAll(), QByteArray(R"({"id":12})"));
    QCOMPARE(reply->rawHeader("x-pagination-total-pages"), QByteArray("3"));
    // Read from the reply's own header, not from the cookie jar, so the cookie's path need not
    // match the request's.
    const auto cookies = reply->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
    QCOMPARE(cookies.size(), 1);
    QCOMPARE(cookies.first().value(), QByteArray("r1"));

    QCOMPARE(server->requests().size(), 1);
    const RecordedRequest recorded = server->requests().first();
    QCOMPARE(recorded.method, QByteArray("PATCH"));
    QCOMPARE(recorded.rawTarget, QByteArray("/api/v2/tasks/12?s=a%20b&x=%2B1"));
    QCOMPARE(recorded.path, QStringLiteral("/api/v2/tasks/12"));
    QCOMPARE(recorded.query, QByteArray("s=a%20b&x=%2B1"));
    // The names differ in case from those sent, here and in the next check, to pin the
    // case-insensitive lookup.
    QCOMPARE(recorded.header("content-type"), QByteArray("application/merge-patch+json"));
    QCOMPARE(recorded.header("AUTHORIZATION"), QByteArray("Bearer t"));
    // The manager is new and its jar was empty when this request left; the cookie came only with
    // the answer.
    QVERIFY(!recorded.hasHeader("Cookie"));
    QCOMPARE(recorded.body, QByteArray(R"({"done":true})"));
    server->clearRequests();
    QVERIFY(server->requests().isEmpty());
}

void TestLoopbackServer::routeQueueKeepsOrderAndRepeatsLast()
{
    // Two replies queued on one route are used up in order: the rounds give 500, then 200, then
    // 404 once the queue is empty. The info reply repeats, so it gives 503 in all three rounds.
    server->script("GET", "/api/v2/tasks/1", Reply::json(500, "{}"));
    server->script("GET", "/api/v2/tasks/1", Reply::json(200, "{}"));
    server->script("GET", "/api/v2/info", Reply::json(503, "{}").repeating());

    QList<int> tasks, infos;
    for (int i = 0; i < 3; ++i) {
        QNetworkReply* task = send("GET", "/api/v2/tasks/1");
        QVERIFY(finish(task));
        tasks << status(task);
        QNetworkReply* info = send("GET", "/api/v2/info");
        QVERIFY(finish(info));
        infos << status(info);
    }
    QCOMPARE(tasks, QList<int>({500, 200, 404}));
    QCOMPARE(infos, QList<int>({503, 503, 503})); // a scripted info route beats the default
    // Sequential requests ride one kept-alive connection.
    QCOMPARE(server->openConnections(), 1);
    // Each request is finished before the next is sent, so the peak stays at one.
    QCOMPARE(server->maxInFlight(), 1);
}

void TestLoopbackServer::unscriptedRouteAnswers404()
{
    QNetworkReply* reply = send("DELETE", "/api/v2/nowhere");
    QVERIFY(finish(reply));
    QCOMPARE(status(reply), 404);
    QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("application/json"));
    QCOMPARE(reply->readAll().trimmed(), QByteArray(R"({"message":"Not Found"})"));
    // A request is recorded even when no route matches it.
    QCOMPARE(server->requests().size(), 1);
    QCOMPARE(server->requests().first().path, QStringLiteral("/api/v2/nowhere"));
}

void TestLoopbackServer::infoDefaultsFollowApiVersion_data()
{
    // The API version set on the server and the one in the path vary separately. A version 2
    // server answers both info paths, a version 1 server only its own; the row with no version
    // string expects the Not Found body.
    QTest::addColumn<int>("apiVersion");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("version");

    QTest::newRow("v2 server, v2 info") << 2 << "/api/v2/info" << 200 << QByteArray("v2.5.0");
    QTest::newRow("v2 server, v1 info") << 2 << "/api/v1/info" << 200 << QByteArray("v2.5.0");
    QTest::newRow("v1 server, v2 info") << 1 << "/api/v2/info" << 404 << QByteArray();
    QTest::newRow("v1 server, v1 info") << 1 << "/api/v1/info" << 200 << QByteArray("v0.24.6");
}

void TestLoopbackServer::infoDefaultsFollowApiVersion()
{
    QFETCH(int, apiVersion);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, version);

    server->setApiVersion(apiVersion);
    QNetworkReply* reply = send("GET", path);
    QVERIFY(finish(reply));
    // Qualified because the fetched column `status` hides the helper of the same name.
    QCOMPARE(TestLoopbackServer::status(reply), status);
    const QByteArray body = reply->readAll();
    if (version.isEmpty())
        QCOMPARE(body.trimmed(), QByteArray(R"({"message":"Not Found"})"));
    else
        QVERIFY2(body.contains("\"version\":\"" + version + '"'), body.constData());
}

void TestLoopbackServer::heldReplyWaitsForRelease()
{
    // Here the hold belongs to the scripted reply; the next test holds the route instead.
    server->script("GET", "/api/v2/user", Reply::fromFixture(200, "user-v2.json").held());
    QSignalSpy received(server.get(), &VikunjaTestServer::requestReceived);

    QNetworkReply* reply = send("GET", "/api/v2/user");
    // Sending only starts the request, so the counters mean nothing until the server has received
    // it.
    QVERIFY(server->waitForRequests(1));
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().first().value<RecordedRequest>().path, QStringLiteral("/api/v2/user"));
    // Gives a reply sent too early time to arrive; without the pause the next check would pass
    // whatever the server did.
    QTest::qWait(50);
    QVERIFY(!reply->isFinished());
    QCOMPARE(server->heldCount(), 1);
    QCOMPARE(server->inFlight(), 1);

    server->release("GET", "/api/v2/user");
    QVERIFY(finish(reply));
    QCOMPARE(status(reply), 200);
    QVERIFY(reply->readAll().contains("\"username\""));
    QCOMPARE(server->heldCount(), 0);
    QCOMPARE(server->inFlight(), 0);
}

void TestLoopbackServer::cancelledHeldRequestLeavesNothingInFlight()
{
    // Nothing is scripted for this route: a hold applies to whatever reply the request would get.
    server->hold("GET", "/api/v2/tasks/5");
    QNetworkReply* reply = send("GET", "/api/v2/tasks/5");
    QVERIFY(server->waitForRequests(1));
    QCOMPARE(server->inFlight(), 1);

    reply->abort();
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    // abort() ends the reply on the client at once, but the server learns of it only when the
    // socket closes, so this has to poll. Once the connection is gone, its held exchange must be
    // gone from both counters too.
    QTRY_COMPARE(server->openConnections(), 0);
    QCOMPARE(server->inFlight(), 0);
    QCOMPARE(server->heldCount(), 0);
}

void TestLoopbackServer::handlerComesBeforeScripts()
{
    int calls = 0;
    server->setHandler([&calls](const RecordedRequest& request) -> std::optional<Reply> {
        ++calls;
        if (request.method == "POST" && request.path == QLatin1String("/api/v2/tasks/7"))
            return Reply::json(201, request.body);
        // Falls through to the scripts, which is how the GET below gets its 200.
        return std::nullopt;
    });
    // Would show up as a 500 if scripts were consulted before the handler.
    server->script("POST", "/api/v2/tasks/7", Reply::json(500, "{}"));
    server->script("GET", "/api/v2/tasks/7", Reply::json(200, R"({"id":7})"));

    QNetworkReply* post = send("POST", "/api/v2/tasks/7", R"({"title":"x"})");
    QVERIFY(finish(post));
    QCOMPARE(status(post), 201);
    QCOMPARE(post->readAll(), QByteArray(R"({"title":"x"})"));

    QNetworkReply* get = send("GET", "/api/v2/tasks/7");
    QVERIFY(finish(get));
    QCOMPARE(status(get), 200);
    // The handler is asked about the GET as well, although it declines it.
    QCOMPARE(calls, 2);
}

void TestLoopbackServer::countsConcurrentRequests()
{
    // Held replies keep all three requests open together; quick answers might never overlap.
    for (int id = 1; id <= 3; ++id)
        server->script("GET", QStringLiteral("/api/v2/tasks/%1").arg(id), Reply::json(200, "{}").held());

    QList<QNetworkReply*> replies;
    for (int id = 1; id <= 3; ++id)
        replies << send("GET", QStringLiteral("/api/v2/tasks/%1").arg(id));
    QVERIFY(server->waitForRequests(3));
    QCOMPARE(server->inFlight(), 3);
    QCOMPARE(server->maxInFlight(), 3);
    // The manager doesn't pipeline by default, so each unanswered request occupies a connection of
    // its own.
    QCOMPARE(server->openConnections(), 3);

    server->releaseAll();
    for (QNetworkReply* reply : replies) {
        QVERIFY(finish(reply));
        QCOMPARE(status(reply), 200);
    }
    QCOMPARE(server->inFlight(), 0);
    // The peak is kept after the requests in flight drop back to zero.
    QCOMPARE(server->maxInFlight(), 3);
}

void TestLoopbackServer::pipelinedRequestsAreAnsweredInOrder()
{
    // The first reply is ready only after 50 ms and the second at once, so a server that wrote
    // replies as they became ready would send "two" first.
    server->script("GET", "/api/v1/tasks/1", Reply::json(200, "one").delayed(50));
    server->script("POST", "/api/v1/tasks/1", Reply::json(200, "two"));

    // A raw socket, to control exactly which bytes travel together.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server->port());
    QVERIFY(socket.waitForConnected());
    // Both requests at once, the second body split across writes.
    socket.write("GET /api/v1/tasks/1 HTTP/1.1\r\nHost: x\r\n\r\n"
                 "POST /api/v1/tasks/1 HTTP/1.1\r\nHost: x\r\nContent-Length: 6\r\n\r\nab");
    socket.flush();
    // Lets the server read the incomplete body "ab" before the rest comes. With a Content-Length
    // of 6 it must wait for "cdef" and record "abcdef".
    QTest::qWait(10);
    socket.write("cdef");

    QByteArray received;
    QVERIFY(QTest::qWaitFor([&] {
        // Each read drains the socket, so the pieces are gathered across polls until both status
        // lines are there.
        received += socket.readAll();
        return received.count("HTTP/1.1 200 OK") == 2;
    }));
    QVERIFY(received.indexOf("one") < received.indexOf("two"));
    QCOMPARE(server->requests().size(), 2);
    QCOMPARE(server->requests().at(1).body, QByteArray("abcdef"));
    // The second request is complete well within the first one's delay, so both are in flight on
    // one connection.
    QCOMPARE(server->maxInFlight(), 2);
}

void TestLoopbackServer::stalledRepliesNeverFinish()
{
    server->script("GET", "/api/v2/info", Reply::json(200, "{}").stalled());
    server->script("GET", "/api/v2/user", Reply::json(200, "{}").stalled(Reply::Stall::AfterHeaders));

    QNetworkReply* silent = send("GET", "/api/v2/info");
    QNetworkReply* headersOnly = send("GET", "/api/v2/user");
    // The status becomes readable as soon as the headers arrive, though the reply itself stays
    // unfinished.
    QTRY_COMPARE(status(headersOnly), 200);
    QTest::qWait(100);
    QVERIFY(!silent->isFinished());
    QVERIFY(!headersOnly->isFinished());
    // A reply whose headers were sent but whose body was not still counts as unanswered.
    QCOMPARE(server->inFlight(), 2);
}

void TestLoopbackServer::tlsCertificates_data()
{
    // Each row pairs a certificate with the error the client must report; NoError marks the row
    // where the request succeeds.
    QTest::addColumn<VikunjaTestServer::Certificate>("certificate");
    QTest::addColumn<QSslError::SslError>("expected");

    QTest::newRow("trusted") << VikunjaTestServer::Certificate::Trusted << QSslError::NoError;
    QTest::newRow("self-signed") << VikunjaTestServer::Certificate::SelfSigned << QSslError::SelfSignedCertificate;
    QTest::newRow("expired") << VikunjaTestServer::Certificate::Expired << QSslError::CertificateExpired;
    QTest::newRow("not yet valid") << VikunjaTestServer::Certificate::NotYetValid << QSslError::CertificateNotYetValid;
}

void TestLoopbackServer::tlsCertificates()
{
    QFETCH(VikunjaTestServer::Certificate, certificate);
    QFETCH(QSslError::SslError, expected);
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS backend");

    // Must come before the request, since a certificate applies from the next connection on.
    server->enableTls(certificate);
    QCOMPARE(server->baseUrl().scheme(), QStringLiteral("https"));
    QNetworkRequest request(server->baseUrl().resolved(QUrl("/api/v2/info")));
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Added for this request alone, so the trusted certificate verifies without changing the
    // default configuration.
    config.addCaCertificates(VikunjaTestServer::testCaCertificates());
    request.setSslConfiguration(config);

    QNetworkReply* reply = nam->get(request);
    QList<QSslError::SslError> errors;
    // Connecting after get() is early enough, as the handshake needs the event loop, which first
    // runs in finish(). The slot only collects errors and ignores none, so a bad certificate ends
    // the request.
    connect(reply, &QNetworkReply::sslErrors, this, [&errors](const QList<QSslError>& list) {
        for (const QSslError& error : list)
            errors << error.error();
    });
    QVERIFY(finish(reply));
    if (expected == QSslError::NoError) {
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(status(reply), 200);
        QVERIFY(errors.isEmpty());
    } else {
        QCOMPARE(reply->error(), QNetworkReply::SslHandshakeFailedError);
        // Looks for the expected error among those collected, since one certificate can raise
        // several.
        QVERIFY2(errors.contains(expected), qPrintable(QDebug::toString(errors)));
        // The handshake failed before any HTTP was sent, so the server has nothing to record.
        QVERIFY(server->requests().isEmpty());
    }
}

// Runs on a core application: the sockets get their event loop and no display is needed.
QTEST_GUILESS_MAIN(TestLoopbackServer)
#include "tst_loopbackserver.moc"
