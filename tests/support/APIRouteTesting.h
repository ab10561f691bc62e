#pragma once

// Shared by the route tests: a client that has discovered a loopback server of one generation, and the checks of
// what one request carried.

#include "ClientTesting.h"
#include "Diagnostics/ErrorReporting.h"
#include "Fixtures.h"
#include "Server/APIClient.h"

#include "TaskOutcome.h"
#include "VikunjaTestServer.h"

#include <QFile>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

namespace RouteTesting {

using ClientTesting::prefix;
using ClientTesting::RecordingReporter;

inline QByteArray fixture(const QString& name)
{
    return Fixtures::vikunja(name);
}

// A bare JSON list as one generation-2 page.
inline QByteArray v2Page(const QByteArray& items, int count)
{
    return "{\"$schema\":\"https://tasks.example.org/api/v2/schemas/Paginated.json\",\"items\":" + items +
           ",\"total\":" + QByteArray::number(count) + ",\"page\":1,\"per_page\":50,\"total_pages\":1}";
}

// A client with a token that has discovered a server of `generation`; the discovery requests are cleared.
inline std::unique_ptr<APIClient> discoveredClient(VikunjaTestServer& server, int generation)
{
    server.setApiVersion(generation);
    auto client = std::make_unique<APIClient>(server.baseUrl());
    client->setToken(QStringLiteral("tok"), AuthMethod::password);
    if (!runToEnd(client->discover()).value)
        qFatal("discovery failed");
    server.clearRequests();
    return client;
}

// The query as name/value pairs, decoded.
inline QList<QPair<QString, QString>> queryOf(const RecordedRequest& request)
{
    return QUrlQuery(QString::fromLatin1(request.query)).queryItems(QUrl::FullyDecoded);
}

struct Sent
{
    QByteArray method{};
    QString path{}; // below the versioned API root
    // Null: no body, and then no Content-Type either.
    QByteArray body{};
    QByteArray contentType = "application/json";
    // Whether "X-Vikunja-Format: markdown" is expected (it is never sent to generation 1).
    bool markdownHeader = true;
};

// Compares one recorded request with what a route of `generation` should have sent. A failed comparison ends only
// this function: call it through CHECK_SENT, which ends the test too.
inline void checkSent(const RecordedRequest& request, int generation, const Sent& expected)
{
    QCOMPARE(request.method, expected.method);
    QCOMPARE(request.path, prefix(generation) + expected.path);
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok"));
    QCOMPARE(request.header("Accept"), QByteArray("application/json"));
    if (expected.body.isNull()) {
        QVERIFY2(request.body.isEmpty(), request.body.constData());
        QVERIFY(!request.hasHeader("Content-Type"));
    } else {
        QCOMPARE(request.body, expected.body);
        QCOMPARE(request.header("Content-Type"), expected.contentType);
    }
    const bool header = generation == 2 && expected.markdownHeader;
    QCOMPARE(request.hasHeader("X-Vikunja-Format"), header);
    if (header)
        QCOMPARE(request.header("X-Vikunja-Format"), QByteArray("markdown"));
}

template <class T> std::shared_ptr<APIError> apiErrorOf(const TaskOutcome<T>& outcome)
{
    return outcome.template errorAs<APIError>();
}

} // namespace RouteTesting

#define CHECK_SENT(request, generation, ...)                                                                           \
    do {                                                                                                               \
        RouteTesting::checkSent((request), (generation), __VA_ARGS__);                                                 \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)
