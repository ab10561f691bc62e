/*
 * Checks how error reports are cleaned, when reporting is switched on or off, and what reaches a
 * server. The text and event tests call the cleaning functions of ErrorReporting directly; the
 * switching tests put a recorder in place of the client and count its starts and closes. The last
 * tests use the network client itself, once against a small HTTP server in the same process.
 * Client, endpoint and on/off state are shared by the whole process, so every test sets what it
 * needs and cleanup takes it back. A test must set client and endpoint before it switches
 * reporting on.
 */
#include "Diagnostics/ErrorReporting.h"
#include "Diagnostics/NetworkErrorReportingClient.h"

#include "ClientTesting.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

using ClientTesting::RecordingReporter;

namespace {

// A receiver of error reports on loopback: keeps the body of every POST and answers 200.
class ReportReceiver : public QObject
{
public:
    // Listens as soon as it is built, so endpoint() can be used straight away. Port 0 lets the
    // system pick a free port, which avoids clashes with other processes.
    ReportReceiver()
    {
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so the loop
            // takes them until none is left.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                // A request can arrive in several pieces, so each connection has its own buffer.
                // The readyRead lambda shares ownership of it, which keeps it alive as long as
                // that connection exists.
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] { read(socket, *buffer); });
                // The server would otherwise keep each socket as its child until it is destroyed
                // itself.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    // The port is known only after listen() has succeeded, so the address is put together from the
    // running server.
    QString endpoint() const { return QStringLiteral("http://127.0.0.1:%1/api/events").arg(server.serverPort()); }

    QTcpServer server;
    // Filled together with bodies: the same index in both lists belongs to the same request.
    QList<QByteArray> requestLines;
    QList<QJsonObject> bodies;

private:
    // Runs for each piece that arrives and does nothing until the whole request is in the buffer.
    // Then it records the request, answers and closes.
    void read(QTcpSocket* socket, QByteArray& buffer)
    {
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        // Header names may come in any case, so the search runs on a lower-case copy. The body is
        // later cut from the untouched buffer.
        const QByteArray headers = buffer.left(headerEnd).toLower();
        const qsizetype lengthAt = headers.indexOf("content-length:");
        // The name with its colon is 15 characters long, so the number lies between there and the
        // end of that line. Without the header the length counts as 0 and an empty object is
        // recorded.
        const qsizetype length =
            lengthAt < 0
                ? 0
                : headers.mid(lengthAt + 15, headers.indexOf("\r\n", lengthAt) - lengthAt - 15).trimmed().toLongLong();
        // The 4 is the blank line's "\r\n\r\n". With headerEnd at 120 and a length of 300, the
        // request is complete at 424 bytes; with fewer, the next readyRead tries again.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        requestLines.append(buffer.left(buffer.indexOf("\r\n")));
        bodies.append(QJsonDocument::fromJson(buffer.mid(headerEnd + 4, length)).object());
        // Emptied so that a later readyRead on this socket cannot record the same request twice.
        buffer.clear();
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        // Closes only after the pending answer has been written out, so the client still gets its
        // 200.
        socket->disconnectFromHost();
    }
};

// Two frames: one with a package and a file to shorten, one with a function name only, so absent
// parts are exercised too. Calling it with full paths gives the input, and with bare file names
// the expected result.
ErrorEventStackTrace framesAt(const QString& package, const QString& file)
{
    return ErrorEventStackTrace{{ErrorEventFrame{QStringLiteral("load"), package, file, 12},
                                 ErrorEventFrame{QStringLiteral("main"), std::nullopt, std::nullopt, std::nullopt}}};
}

} // namespace

// Qt Test runs init and cleanup around every test function and around every row of a _data
// function, so rows do not affect each other. A _data slot is matched to its test by name, so the
// two must be renamed together.
class TestErrorReporting : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void redactAndTruncate_data();
    void redactAndTruncate();
    void isIPAddress_data();
    void isIPAddress();
    void scrubEditsEveryPartThatMayHoldPersonalData();

    void switchingOnNeedsAnEndpoint();
    void switchingOnStartsOnceWithTheFixedConfiguration();
    void switchingOffClosesOnlyARunningClient();
    void aTestRunNeverStarts();

    void eventsArePostedScrubbedAndStopAtClose();
    void anEndpointReadableOnTheWayIsRefused_data();
    void anEndpointReadableOnTheWayIsRefused();
};

// Clears what would change the outcome: the variable that marks a test run, with which reporting
// refuses to start, and the application version, which becomes part of the release name.
void TestErrorReporting::init()
{
    qunsetenv("XCTestConfigurationFilePath");
    QCoreApplication::setApplicationVersion(QString());
}

void TestErrorReporting::cleanup()
{
    // Switched off while the test's client is still installed, so that this client is the one
    // closed. Only then are the client and the endpoint override removed.
    ErrorReporting::applyEnabled(false);
    ErrorReporting::setClient(nullptr);
    ErrorReporting::Testing::setEndpoint(std::nullopt);
    qunsetenv("XCTestConfigurationFilePath");
}

// Rows come in two kinds: text that must lose an address, and lookalikes that must stay, such as a
// three-part version, a clock time or hexadecimal words. The text around a match has to survive
// unchanged.
void TestErrorReporting::redactAndTruncate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("address with a scheme") << "GET https://tasks.example.com/api/v1/tasks?x=1 failed"
                                           << "GET <redacted> failed";
    QTest::newRow("e-mail address") << "user jane.doe@example.org was refused"
                                    << "user <redacted> was refused";
    QTest::newRow("IPv4 with a port") << "could not reach 192.168.1.20:3456 in time"
                                      << "could not reach <redacted> in time";
    QTest::newRow("bracketed IPv6 with a port") << "dial [2001:db8::1]:443 refused"
                                                << "dial <redacted> refused";
    // The final full stop belongs to the sentence, not to the address, and has to remain.
    QTest::newRow("IPv4 ending a sentence") << "The host was 10.0.0.5."
                                            << "The host was <redacted>.";
    // The address goes but its zone stays in the text, although isIPAddress accepts an address
    // together with its zone.
    QTest::newRow("IPv6 with a zone") << "via fe80::1%en0 now"
                                      << "via <redacted>%en0 now";
    QTest::newRow("bare IPv6") << "peer 2001:db8:0:0:1:0:0:1 left"
                               << "peer <redacted> left";
    QTest::newRow("version number") << "version 1.2.3 installed"
                                    << "version 1.2.3 installed";
    QTest::newRow("clock time") << "due at 12:30 today"
                                << "due at 12:30 today";
    QTest::newRow("hexadecimal words") << "deadbeef cafe added"
                                       << "deadbeef cafe added";
    QTest::newRow("part above 255") << "999.1.1.1 is no address"
                                    << "999.1.1.1 is no address";
    QTest::newRow("host name") << "could not resolve api.example.com"
                               << "could not resolve <redacted>";
    QTest::newRow("file name of a path") << "open /home/jane/notes/todo.txt failed"
                                         << "open /home/jane/notes/<redacted> failed";
    QTest::newRow("machine with a port") << "db-server:5432 is down"
                                         << "<redacted> is down";
    QTest::newRow("nothing to redact") << "HTTP 500 (vikunja 1234)"
                                       << "HTTP 500 (vikunja 1234)";

    const QString x300(300, QLatin1Char('x'));
    // The limit is 300 characters and the ellipsis comes on top of it: 305 go in, the first 300
    // and U+2026 come out. Text of exactly 300, as in the next row, gets no ellipsis.
    QTest::newRow("305 characters") << x300 + QStringLiteral("yyyyy") << x300 + QChar(0x2026);
    QTest::newRow("300 characters") << x300 << x300;
    // Counted as the user sees them: an e with a combining accent is one character.
    QString accented;
    for (int i = 0; i < 301; ++i)
        accented += QStringLiteral("e\u0301");
    // 301 accented letters are 602 UTF-16 units. Keeping 300 visible characters means keeping 600
    // units; a cut after 300 units would leave only 150 letters.
    QTest::newRow("combining characters") << accented << accented.left(600) + QChar(0x2026);
}

void TestErrorReporting::redactAndTruncate()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ErrorReporting::redactAndTruncate(text), expected);
}

// A port is allowed after IPv4 or after a bracketed IPv6 address, but a colon with nothing behind
// it is not. A zone needs an address in front of it.
void TestErrorReporting::isIPAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("address");
    QTest::newRow("IPv4") << "10.1.2.3" << true;
    QTest::newRow("IPv4 and port") << "10.1.2.3:80" << true;
    QTest::newRow("IPv4 with an empty port") << "10.1.2.3:" << false;
    QTest::newRow("three parts") << "10.1.2" << false;
    QTest::newRow("IPv6") << "::1" << true;
    QTest::newRow("bracketed with port") << "[::1]:8080" << true;
    QTest::newRow("unclosed bracket") << "[::1" << false;
    QTest::newRow("zone") << "fe80::1%eth0" << true;
    QTest::newRow("zone alone") << "%" << false;
    QTest::newRow("hex word") << "cafe" << false;
}

void TestErrorReporting::isIPAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, address);
    QCOMPARE(ErrorReporting::isIPAddress(text), address);
}

// Builds one event with every optional part filled, plus entries where those parts are absent, and
// compares the scrubbed copy piece by piece. Text is redacted, paths are cut to their last
// component, and some parts are dropped whole.
void TestErrorReporting::scrubEditsEveryPartThatMayHoldPersonalData()
{
    ErrorEvent event;
    event.exceptions = {
        ErrorEventException{QStringLiteral("kovra.request.GET tasks/{id}"),
                            QStringLiteral("failed for jane@example.org"),
                            ErrorEventMechanism{QStringLiteral("error"), QMap<QString, QString>{{"code", "500"}}},
                            framesAt(QStringLiteral("/usr/lib/libkovra.so"), QStringLiteral("/home/jane/src/a.cpp"))},
        ErrorEventException{QStringLiteral("plain"), std::nullopt, std::nullopt, std::nullopt},
    };
    event.threads = {ErrorEventThread{1, framesAt(QStringLiteral("/opt/x/lib.so"), QStringLiteral("b/c.cpp"))},
                     ErrorEventThread{2, std::nullopt}};
    event.debugImages = QList<ErrorEventDebugImage>{{QStringLiteral("/home/jane/kovra")}, {std::nullopt}};
    event.message = ErrorEventMessage{QStringLiteral("see https://example.com/x")};
    // Two keys differ only in case: the lower-case one must go and the other must stay, so the
    // name is matched exactly.
    event.context = QMap<QString, ErrorEventSection>{{QStringLiteral("user info"), {{"k", "v"}}},
                                                     {QStringLiteral("User Info"), {{"k", "v"}}},
                                                     {QStringLiteral("os"), {{"name", "debian"}}}};
    event.breadcrumbs = QList<ErrorEventBreadcrumb>{{QStringLiteral("http"), QStringLiteral("GET /")}};
    event.request = ErrorEventRequest{QStringLiteral("GET"), QStringLiteral("https://example.com")};
    event.extra = QMap<QString, QString>{{"token", "secret"}};

    const ErrorEvent scrubbed = ErrorReporting::scrub(event);

    QCOMPARE(scrubbed.exceptions.size(), 2);
    QCOMPARE(scrubbed.exceptions[0].value, QStringLiteral("failed for <redacted>"));
    QCOMPARE(scrubbed.exceptions[0].mechanism->type, QStringLiteral("error"));
    // The mechanism itself and its type survive; only the attached data is removed.
    QCOMPARE(scrubbed.exceptions[0].mechanism->data, std::nullopt);
    const ErrorEventStackTrace expectedFrames = framesAt(QStringLiteral("libkovra.so"), QStringLiteral("a.cpp"));
    QCOMPARE(scrubbed.exceptions[0].stackTrace, expectedFrames);
    // An exception without value, mechanism or stack trace comes back equal to the original.
    QCOMPARE(scrubbed.exceptions[1], event.exceptions[1]);
    QCOMPARE(scrubbed.threads[0].stackTrace, framesAt(QStringLiteral("lib.so"), QStringLiteral("c.cpp")));
    QCOMPARE(scrubbed.threads[1].stackTrace, std::nullopt);
    const QList<ErrorEventDebugImage> images{{QStringLiteral("kovra")}, {std::nullopt}};
    QCOMPARE(scrubbed.debugImages, images);
    QCOMPARE(scrubbed.message->formatted, QStringLiteral("see <redacted>"));
    // QMap sorts its keys and capitals come before small letters, hence "User Info" ahead of "os".
    QCOMPARE(scrubbed.context->keys(), (QStringList{"User Info", "os"}));
    QCOMPARE(scrubbed.breadcrumbs, std::nullopt);
    QCOMPARE(scrubbed.request, std::nullopt);
    QCOMPARE(scrubbed.extra, std::nullopt);

    // Without debug images, a message or a context, none appears.
    const ErrorEvent bare = ErrorReporting::scrub(ErrorEvent{});
    QCOMPARE(bare.debugImages, std::nullopt);
    QCOMPARE(bare.message, std::nullopt);
    QCOMPARE(bare.context, std::nullopt);
}

// Opting in without an endpoint leaves reporting off, and the client is not even asked to start.
void TestErrorReporting::switchingOnNeedsAnEndpoint()
{
    auto recorder = std::make_shared<RecordingReporter>();
    ErrorReporting::setClient(recorder);
    ErrorReporting::Testing::setEndpoint(QString());
    ErrorReporting::applyEnabled(true);
    QVERIFY(!ErrorReporting::isRunning());
    QCOMPARE(recorder->starts, 0);
}

// The second switch-on must do nothing, so the recorder counts one start. The configuration it
// received is then checked field by field, including both callbacks.
void TestErrorReporting::switchingOnStartsOnceWithTheFixedConfiguration()
{
    auto recorder = std::make_shared<RecordingReporter>();
    ErrorReporting::setClient(recorder);
    ErrorReporting::Testing::setEndpoint(QStringLiteral("https://reports.example.com/api/1/store"));
    ErrorReporting::applyEnabled(true);
    ErrorReporting::applyEnabled(true);
    QVERIFY(ErrorReporting::isRunning());
    QCOMPARE(recorder->starts, 1);

    const ErrorReportingConfiguration& configuration = recorder->lastConfiguration;
    QCOMPARE(configuration.endpoint, QStringLiteral("https://reports.example.com/api/1/store"));
    // init left the application version empty, and 0.0.0 takes its place in the release name.
    QCOMPARE(configuration.releaseName, QStringLiteral("kovra@0.0.0"));
    QCOMPARE(configuration.environment, QStringLiteral("production"));
    QVERIFY(!configuration.sendDefaultPersonalData);
    QVERIFY(!configuration.networkBreadcrumbs);
    QVERIFY(!configuration.trackNetworkRequests);
    QVERIFY(!configuration.automaticBreadcrumbs);
    // A callback result of nullopt means the breadcrumb is dropped.
    QCOMPARE(configuration.beforeBreadcrumb(ErrorEventBreadcrumb{"ui", "click"}), std::nullopt);
    ErrorEvent event;
    event.extra = QMap<QString, QString>{{"a", "b"}};
    // Events pass through beforeSend on their way out; the missing extra shows that it removes the
    // same part as scrub.
    QCOMPARE(configuration.beforeSend(event).extra, std::nullopt);

    QCoreApplication::setApplicationVersion(QStringLiteral("1.4.2"));
    // configuration() reads the version on each call, so the new one shows without another start.
    QCOMPARE(ErrorReporting::configuration().releaseName, QStringLiteral("kovra@1.4.2"));
}

// Follows the counts through a series of switches: off while already off closes nothing, on and
// then off twice closes once, and on again makes the second start.
void TestErrorReporting::switchingOffClosesOnlyARunningClient()
{
    auto recorder = std::make_shared<RecordingReporter>();
    ErrorReporting::setClient(recorder);
    ErrorReporting::Testing::setEndpoint(QStringLiteral("https://reports.example.com/store"));
    ErrorReporting::applyEnabled(false);
    QCOMPARE(recorder->closes, 0);
    ErrorReporting::applyEnabled(true);
    ErrorReporting::applyEnabled(false);
    ErrorReporting::applyEnabled(false);
    QCOMPARE(recorder->closes, 1);
    QVERIFY(!ErrorReporting::isRunning());
    ErrorReporting::applyEnabled(true);
    QCOMPARE(recorder->starts, 2);
}

// With the variable set, even an opt-in with a usable endpoint starts nothing.
void TestErrorReporting::aTestRunNeverStarts()
{
    auto recorder = std::make_shared<RecordingReporter>();
    ErrorReporting::setClient(recorder);
    ErrorReporting::Testing::setEndpoint(QStringLiteral("https://reports.example.com/store"));
    qputenv("XCTestConfigurationFilePath", "");
    ErrorReporting::applyEnabled(true);
    QVERIFY(!ErrorReporting::isRunning());
    QCOMPARE(recorder->starts, 0);
}

// Follows a report from capture() to the body received over HTTP. The endpoint and the version are
// set first because the configuration is built from them when reporting starts.
void TestErrorReporting::eventsArePostedScrubbedAndStopAtClose()
{
    ReportReceiver receiver;
    ErrorReporting::Testing::setEndpoint(receiver.endpoint());
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0.1"));

    // Captures before the opt-in go nowhere.
    ErrorReporting::applyEnabled(false);
    ErrorReporting::applyEnabled(true);
    // No recorder is installed here, so ErrorReporting has to supply the network client itself.
    auto client = std::dynamic_pointer_cast<NetworkErrorReportingClient>(ErrorReporting::client());
    QVERIFY(client);
    QVERIFY(client->isStarted());

    ErrorReporting::capture(RequestFailure(QStringLiteral("GET"), QStringLiteral("tasks/812"), 500, 1234));
    // Sending and receiving both need the event loop, which this macro keeps running while it
    // waits. Indexing the lists is valid only after it has passed.
    QTRY_COMPARE_WITH_TIMEOUT(receiver.bodies.size(), 1, 30'000);
    // The space after the path makes sure that nothing was appended to it.
    QVERIFY(receiver.requestLines[0].startsWith("POST /api/events "));
    const QJsonObject body = receiver.bodies[0];
    QCOMPARE(body["release"].toString(), QStringLiteral("kovra@2.0.1"));
    QCOMPARE(body["environment"].toString(), QStringLiteral("production"));
    const QJsonObject exception = body["exception"]["values"].toArray().at(0).toObject();
    QCOMPARE(exception["type"].toString(), QStringLiteral("kovra.request.GET tasks/{id}"));
    QCOMPARE(exception["value"].toString(), QStringLiteral("GET tasks/{id} failed: HTTP 500 (vikunja 1234)"));
    QVERIFY(!exception["mechanism"].toObject().contains("data"));
    QVERIFY(body["contexts"].toObject().contains("os"));
    QVERIFY(!body["contexts"].toObject().contains("user info"));
    QVERIFY(!body.contains("breadcrumbs"));
    QVERIFY(!body.contains("extra"));

    // After the switch goes off nothing leaves; the next report after it goes on again is the next to arrive.
    ErrorReporting::applyEnabled(false);
    QVERIFY(!client->isStarted());
    // Captured while the client is closed. If it were kept and sent later it would arrive ahead of
    // the labels report and take index 1.
    ErrorReporting::capture(RequestFailure(QStringLiteral("GET"), QStringLiteral("tasks/1"), 502));
    ErrorReporting::applyEnabled(true);
    ErrorReporting::capture(RequestFailure(QStringLiteral("GET"), QStringLiteral("labels/2"), 503));
    QTRY_COMPARE_WITH_TIMEOUT(receiver.bodies.size(), 2, 30'000);
    QCOMPARE(receiver.bodies[1]
                 .value(QStringLiteral("exception"))
                 .toObject()
                 .value(QStringLiteral("values"))
                 .toArray()
                 .at(0)
                 .toObject()
                 .value(QStringLiteral("type"))
                 .toString(),
             QStringLiteral("kovra.request.GET labels/{id}"));
}

// Plain http is accepted for the loopback address but not for another host. Credentials in the
// address are refused even with https, and so is text that is no full address.
void TestErrorReporting::anEndpointReadableOnTheWayIsRefused_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<bool>("started");
    QTest::newRow("https") << "https://reports.example.com/store" << true;
    QTest::newRow("http to this machine") << "http://127.0.0.1:9/store" << true;
    QTest::newRow("http elsewhere") << "http://reports.example.com/store" << false;
    QTest::newRow("user in the address") << "https://me:pw@reports.example.com/store" << false;
    QTest::newRow("no address") << "reports" << false;
}

// Drives the client directly, without ErrorReporting, so the refusal tested is the client's own.
// close() is also called after a refused start and must leave the client stopped.
void TestErrorReporting::anEndpointReadableOnTheWayIsRefused()
{
    QFETCH(QString, endpoint);
    QFETCH(bool, started);
    NetworkErrorReportingClient client;
    ErrorReportingConfiguration configuration;
    configuration.endpoint = endpoint;
    client.start(configuration);
    QCOMPARE(client.isStarted(), started);
    client.close();
    QVERIFY(!client.isStarted());
}

QTEST_GUILESS_MAIN(TestErrorReporting)
#include "tst_errorreporting.moc"
