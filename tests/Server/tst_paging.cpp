/*
 * Checks how the client collects a listing that the server splits into pages: how it learns the
 * page count, how many pages it asks for at once, and how it ends on failure or cancellation. A
 * test first has makeClient run discovery against a local server, then installs replies for
 * labels, then runs fetchAll through ProbeClient. Label ids encode the page they came from, so
 * comparing ids shows both lost and misplaced pages. The server's request log gives the other half
 * of the evidence, and makeClient empties it so that it holds listing traffic alone.
 */
#include "Diagnostics/ErrorReporting.h"
#include "Server/APIClient.h"

#include "ClientTesting.h"
#include "ServerTesting.h"
#include "TaskOutcome.h"
#include "VikunjaTestServer.h"

#include <QFile>
#include <QUrlQuery>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using ClientTesting::prefix;

// Opens the connection's generic paging and its header parsing to the tests. Calls go through the
// client's own connection, so the API version and page size found by discover() apply to them.
class ProbeClient : public APIClient
{
public:
    using APIClient::APIClient;
    using QueryBuilder = ServerConnection::QueryBuilder;

    template <class T> QCoro::Task<QList<T>> fetchAll(QString path, QueryBuilder query, CancellationToken token = {})
    {
        return ServerTesting::connection(*this).fetchAll<T>(std::move(path), std::move(query), std::move(token));
    }
    static qint64 totalPagesFromHeader(const HTTPResponse& response)
    {
        return ServerConnection::totalPagesFromHeader(response);
    }
};

// The page size is swapped in by matching bytes, so the fixture must keep the exact text
// "max_items_per_page":50 without a blank after the colon. If it did not match, replace() would
// change nothing and the page size cases would all see the fixture's own value.
QByteArray infoWithPageSize(qint64 maxItemsPerPage)
{
    QFile file(QStringLiteral(KOVRA_FIXTURES_DIR "/vikunja/info-v2.5.json"));
    file.open(QIODevice::ReadOnly);
    return file.readAll().replace("\"max_items_per_page\":50",
                                  "\"max_items_per_page\":" + QByteArray::number(maxItemsPerPage));
}

// Label ids carry their page, so order and completeness show in the result.
QByteArray labelsJSON(qint64 page, int count)
{
    // Page 3 with a count of 2 gives ids 3000 and 3001. Ids stay unique across pages up to 1000
    // labels a page, and a count of 0 gives an empty array.
    QByteArray out = "[";
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ',';
        out += "{\"id\":" + QByteArray::number(page * 1000 + i) + ",\"title\":\"page " + QByteArray::number(page) +
               "\",\"hex_color\":\"e8e8e8\"}";
    }
    return out + "]";
}

// One page of GET labels as a server of that generation sends it.
Reply labelsPage(int generation, qint64 page, qint64 totalPages, int count = 2)
{
    // The two generations announce the page count in different places: version 2 wraps the items
    // in an object with total_pages, version 1 sends a bare array and puts the count in a header.
    if (generation == 2) {
        return Reply::json(200, "{\"items\":" + labelsJSON(page, count) + ",\"total\":" +
                                    QByteArray::number(totalPages * count) + ",\"page\":" + QByteArray::number(page) +
                                    ",\"per_page\":50,\"total_pages\":" + QByteArray::number(totalPages) + "}");
    }
    return Reply::json(200, labelsJSON(page, count))
        .withHeader("X-Pagination-Total-Pages", QByteArray::number(totalPages))
        .withHeader("X-Pagination-Result-Count", QByteArray::number(count));
}

// A request without a page item yields 0, because an empty string does not convert, so it cannot
// be mistaken for page 1.
qint64 pageOf(const RecordedRequest& request)
{
    return QUrlQuery(QString::fromLatin1(request.query)).queryItemValue("page").toLongLong();
}

// Mirrors the numbering in labelsJSON and must change with it: 2 pages of 2 give 1000, 1001, 2000,
// 2001.
QList<qint64> expectedIds(qint64 pages, int perPage = 2)
{
    QList<qint64> ids;
    for (qint64 page = 1; page <= pages; ++page) {
        for (int i = 0; i < perPage; ++i)
            ids.append(page * 1000 + i);
    }
    return ids;
}

QList<qint64> idsOf(const QList<VikunjaLabel>& labels)
{
    QList<qint64> ids;
    for (const VikunjaLabel& label : labels)
        ids.append(label.id);
    return ids;
}

// Adds no items of its own for either version, which leaves just the paging items in the query.
ProbeClient::QueryBuilder noQuery()
{
    return [](APIVersion) { return QueryItems{}; };
}

} // namespace

// QtTest runs the private slots as tests and feeds each one from the slot of the same name ending
// in _data. The helpers are declared outside the slots section, so they are not run as tests.
class TestPaging : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void onePageTakesOneRequest_data();
    void onePageTakesOneRequest();
    void v1CountHeader_data();
    void v1CountHeader();
    void countHeaderText_data();
    void countHeaderText();
    void v2TotalPagesZeroIsOnePage();
    void pagesComeBackInPageOrder_data();
    void pagesComeBackInPageOrder();
    void atMostSixPagesInFlight_data();
    void atMostSixPagesInFlight();
    void eighthPageWaitsForAFreeSlot();
    void pageCountLimit_data();
    void pageCountLimit();
    void pageSizeFollowsTheServer_data();
    void pageSizeFollowsTheServer();
    void emptyFirstPageStillFetchesTheRest();
    void failingPageCancelsThePagesInFlight();
    void callerCancellationAbortsThePages();
    void builderItemsComeFirst_data();
    void builderItemsComeFirst();
    void unreadablePageFailsTheListing();
    void unknownVersionSendsNothing();

private:
    std::unique_ptr<ProbeClient> makeClient(int generation, qint64 maxItemsPerPage = 50);
    // Answers GET labels with `pages` pages; `shape` may change a page's reply (hold it, delay it, fail it).
    void serveLabels(int generation, qint64 pages, std::function<Reply(qint64, Reply)> shape = {});

    // Clients are locals of the test functions, so they are gone before cleanup() destroys the
    // server they talk to.
    std::unique_ptr<VikunjaTestServer> server;
};

void TestPaging::init()
{
    // QtTest calls init() before every data row, not just every function, so request logs,
    // scripted replies and held replies do not leak from one row into the next.
    server = std::make_unique<VikunjaTestServer>();
    ErrorReporting::setClient(nullptr);
}

void TestPaging::cleanup()
{
    server.reset();
}

std::unique_ptr<ProbeClient> TestPaging::makeClient(int generation, qint64 maxItemsPerPage)
{
    // The version and the info reply have to be in place before discover() below, which reads
    // them. The page size given here is what later decides per_page.
    server->setApiVersion(generation);
    server->script("GET", prefix(generation) + "info", Reply::json(200, infoWithPageSize(maxItemsPerPage)));
    auto client = std::make_unique<ProbeClient>(server->baseUrl());
    client->setToken(QStringLiteral("tok"), AuthMethod::password);
    // QVERIFY contains a plain return and cannot be used in a function that returns a value, so a
    // failed discovery ends the whole run instead.
    if (!runToEnd(client->discover()).value)
        qFatal("discovery failed");
    // Drops the discovery traffic. The tests compare exact request counts and look at the first
    // request, which would be off otherwise.
    server->clearRequests();
    return client;
}

void TestPaging::serveLabels(int generation, qint64 pages, std::function<Reply(qint64, Reply)> shape)
{
    const QString path = prefix(generation) + "labels";
    // Everything is captured by value because the handler runs long after this function has
    // returned. Requests other than GET labels get no reply from it.
    server->setHandler([=](const RecordedRequest& request) -> std::optional<Reply> {
        if (request.method != "GET" || request.path != path)
            return std::nullopt;
        const qint64 page = pageOf(request);
        Reply reply = labelsPage(generation, page, pages);
        // Calling an empty std::function throws, so the unshaped reply is returned directly when
        // no shape was given.
        return shape ? shape(page, reply) : reply;
    });
}

void TestPaging::onePageTakesOneRequest_data()
{
    QTest::addColumn<int>("generation");
    QTest::newRow("v1") << 1;
    QTest::newRow("v2") << 2;
}

void TestPaging::onePageTakesOneRequest()
{
    QFETCH(int, generation);
    auto client = makeClient(generation);
    serveLabels(generation, 1);
    const auto outcome = runToEnd(client->fetchAll<VikunjaLabel>("labels", noQuery()));
    QVERIFY(outcome.value);
    QCOMPARE(idsOf(*outcome.value), expectedIds(1));
    // The single reply already says there is one page, so no second request may go out to look for
    // more.
    QCOMPARE(server->requests().size(), 1);
    QCOMPARE(server->requests().first().header("Authorization"), QByteArray("Bearer tok"));
}

void TestPaging::v1CountHeader_data()
{
    QTest::addColumn<QByteArray>("header"); // null: no header
    QTest::addColumn<int>("pages");

    // Whatever does not read as a positive 64-bit number counts as one page, so a listing still
    // returns its first page. A leading plus sign is accepted.
    QTest::newRow("0") << QByteArray("0") << 1;
    QTest::newRow("minus 3") << QByteArray("-3") << 1;
    QTest::newRow("letters") << QByteArray("three") << 1;
    QTest::newRow("no header") << QByteArray() << 1;
    // Twenty nines exceed the largest qint64, 9223372036854775807, so the conversion fails and the
    // fallback of one page applies.
    QTest::newRow("beyond 64 bits") << QByteArray("99999999999999999999") << 1;
    QTest::newRow("plus 3") << QByteArray("+3") << 3;
    QTest::newRow("3") << QByteArray("3") << 3;
}

void TestPaging::v1CountHeader()
{
    QFETCH(QByteArray, header);
    QFETCH(int, pages);
    auto client = makeClient(1);
    server->setHandler([header](const RecordedRequest& request) -> std::optional<Reply> {
        if (request.path != "/api/v1/labels")
            return std::nullopt;
        Reply reply = Reply::json(200, labelsJSON(pageOf(request), 2));
        // Tests isNull(), not isEmpty(), as a null array stands for a missing header. The name is
        // in lower case here and in mixed case in labelsPage, so the client has to find it in
        // either spelling.
        return header.isNull() ? reply : reply.withHeader("x-pagination-total-pages", header);
    });
    const auto outcome = runToEnd(client->fetchAll<VikunjaLabel>("labels", noQuery()));
    QVERIFY(outcome.value);
    QCOMPARE(idsOf(*outcome.value), expectedIds(pages));
    QCOMPARE(server->requests().size(), pages);
}

// HTTP drops blanks around a field value before the client sees it, so these cases are read directly.
void TestPaging::countHeaderText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("pages");
    QTest::newRow("blank before a digit") << QByteArray(" 3") << qint64(1);
    QTest::newRow("blank after a digit") << QByteArray("3 ") << qint64(1);
    QTest::newRow("empty") << QByteArray("") << qint64(1);
    QTest::newRow("exponent") << QByteArray("1e3") << qint64(1);
    QTest::newRow("plus 7") << QByteArray("+7") << qint64(7);
    // Can only be checked on the parser itself: a listing with this many pages would be refused,
    // as pageCountLimit shows.
    QTest::newRow("largest") << QByteArray("9223372036854775807") << qint64(9223372036854775807);
}

void TestPaging::countHeaderText()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, pages);
    HTTPResponse response;
    response.statusCode = 200;
    // The response is built by hand and never crosses HTTP, which keeps the blanks in the text
    // intact up to the parser.
    response.headers.append({"X-Pagination-Total-Pages", text});
    QCOMPARE(ProbeClient::totalPagesFromHeader(response), pages);
}

void TestPaging::v2TotalPagesZeroIsOnePage()
{
    auto client = makeClient(2);
    // For an empty collection the server counts zero pages although page 1 was served. The client
    // must take that as a finished, empty listing and not as an error.
    server->script("GET", "/api/v2/labels",
                   Reply::json(200, "{\"items\":[],\"total\":0,\"page\":1,\"per_page\":50,\"total_pages\":0}"));
    const auto outcome = runToEnd(client->fetchAll<VikunjaLabel>("labels", noQuery()));
    QVERIFY(outcome.value);
    QVERIFY(outcome.value->isEmpty());
    QCOMPARE(server->requests().size(), 1);
}

void TestPaging::pagesComeBackInPageOrder_data()
{
    QTest::addColumn<int>("generation");
    QTest::newRow("v1") << 1;
    QTest::newRow("v2") << 2;
}

void TestPaging::pagesComeBackInPageOrder()
{
    QFETCH(int, generation);
    auto client = makeClient(generation);
    // Pages finish in the order 5, 2, 3, then 4 and 6.
    const QHash<qint64, int> delays{{5, 0}, {2, 60}, {3, 120}, {4, 180}, {6, 180}};
    // Page 1 is not in the table and falls back to a delay of 0. Page 5 then arrives before page
    // 2, so joining pages as they arrive would put 5000 ahead of 2000 and fail the comparison
    // below.
    serveLabels(generation, 6, [delays](qint64 page, Reply reply) { return reply.delayed(delays.value(page, 0)); });
    const auto outcome = runToEnd(client->fetchAll<VikunjaLabel>("labels", noQuery()));
    QVERIFY(outcome.value);
    QCOMPARE(idsOf(*outcome.value), expectedIds(6));
    QCOMPARE(server->requests().size(), 6);
}

void TestPaging::atMostSixPagesInFlight_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("startedTogether");
    // Page 1 goes out alone, since its reply is what tells the page count. After it the smaller of
    // N - 1 and 6 pages start together: 1 for N = 2, and 6 for N = 7.
    QTest::newRow("N = 2 starts page 2 alone") << 2 << 1;
    QTest::newRow("N = 7 starts pages 2 to 7 together") << 7 << 6;
}

void TestPaging::atMostSixPagesInFlight()
{
    QFETCH(int, pages);
    QFETCH(int, startedTogether);
    auto client = makeClient(2);
    // Page 1 must be answered at once, or the client would never learn the count. Holding the
    // others freezes the listing at its widest point so that it can be counted.
    serveLabels(2, pages, [](qint64 page, Reply reply) { return page > 1 ? reply.held() : reply; });
    // watch() lets the test go on while the listing is still running, where runToEnd() would wait
    // for replies that are held until releaseAll() below.
    const auto outcome = watch(client->fetchAll<VikunjaLabel>("labels", noQuery()));
    QVERIFY(server->waitForRequests(1 + startedTogether));
    QTRY_COMPARE(ServerTesting::requestsInFlight(*client), startedTogether);
    QCOMPARE(server->heldCount(), startedTogether);
    server->releaseAll();
    QVERIFY(waitUntilFinished(outcome));
    QVERIFY(outcome->value);
    QCOMPARE(idsOf(*outcome->value), expectedIds(pages));
    // The count above is one moment; the peak covers the whole run. With N = 7 there are just six
    // pages left after the first, so the limit itself is put to the test by
    // eighthPageWaitsForAFreeSlot.
    QCOMPARE(ServerTesting::peakRequestsInFlight(*client), startedTogether);
}

void TestPaging::eighthPageWaitsForAFreeSlot()
{
    auto client = makeClient(2);
    // Pages 2 to 7 start together and wait until released; page 5 is released first.
    serveLabels(2, 8, [](qint64 page, Reply reply) { return page > 1 && page < 8 ? reply.held() : reply; });
    // Stays at -1 if page 8 is never asked for, which no expected value below matches.
    int inFlightWhenPage8Arrived = -1;
    int requestsBeforePage8 = -1;
    // The count is taken at the moment page 8 arrives, because its reply is not held and the
    // number may drop again right after. The request log already contains page 8 by then, hence
    // the minus 1.
    connect(server.get(), &VikunjaTestServer::requestReceived, this, [&](const RecordedRequest& request) {
        if (pageOf(request) == 8) {
            inFlightWhenPage8Arrived = ServerTesting::requestsInFlight(*client);
            requestsBeforePage8 = int(server->requests().size()) - 1;
        }
    });
    const auto outcome = watch(client->fetchAll<VikunjaLabel>("labels", noQuery()));
    QVERIFY(server->waitForRequests(7));
    QCOMPARE(ServerTesting::requestsInFlight(*client), 6);
    // Frees exactly one slot, and not the one of the lowest page, so page 8 must start on any
    // finished page rather than wait for page 2 or for the whole batch.
    server->releaseRequests([](const RecordedRequest& request) { return pageOf(request) == 5; });
    QTRY_COMPARE(server->requests().size(), 8);
    QCOMPARE(requestsBeforePage8, 7);
    QCOMPARE(inFlightWhenPage8Arrived, 6); // five held pages and page 8 itself
    server->releaseAll();
    QVERIFY(waitUntilFinished(outcome));
    QVERIFY(outcome->value);
    QCOMPARE(idsOf(*outcome->value), expectedIds(8));
    QCOMPARE(ServerTesting::peakRequestsInFlight(*client), 6);
}

void TestPaging::pageCountLimit_data()
{
    // The limit is inclusive: 1000 passes and 1001 does not.
    QTest::addColumn<int>("pages");
    QTest::newRow("1000 pages are fetched") << 1000;
    QTest::newRow("1001 pages are refused") << 1001;
}

void TestPaging::pageCountLimit()
{
    QFETCH(int, pages);
    // One label a page keeps the replies small while the page count reaches the limit.
    auto client = makeClient(2, 1);
    server->setHandler([pages](const RecordedRequest& request) -> std::optional<Reply> {
        return labelsPage(2, pageOf(request), pages, 1);
    });
    const auto outcome = runToEnd(client->fetchAll<VikunjaLabel>("labels", noQuery()), 60000);
    // Checked first for both rows, since the branches below dereference an error or a value that
    // an unfinished listing would not have.
    QVERIFY(outcome.finished);
    if (pages > 1000) {
        QCOMPARE(*outcome.errorAs<APIError>(), APIError::responseTooLarge(1001));
        // The refusal comes from the count in the reply to page 1, so none of the remaining 1000
        // pages is requested.
        QCOMPARE(server->requests().size(), 1);
        return;
    }
    QVERIFY(outcome.value);
    QCOMPARE(idsOf(*outcome.value), expectedIds(1000, 1));
    QCOMPARE(server->requests().size(), 1000);
    QCOMPARE(ServerTesting::peakRequestsInFlight(*client), 6);
}

void TestPaging::pageSizeFollowsTheServer_data()
{
    QTest::addColumn<qint64>("maxItemsPerPage");
    QTest::addColumn<QString>("perPage");
    // Sizes below 1 fall back to 50 and sizes above 250 are cut to 250. In between, the server's
    // number is used as it is, with 249, 250 and 251 marking the edge.
    QTest::newRow("0") << qint64(0) << "50";
    QTest::newRow("negative") << qint64(-5) << "50";
    QTest::newRow("1") << qint64(1) << "1";
    QTest::newRow("249") << qint64(249) << "249";
    QTest::newRow("250") << qint64(250) << "250";
    QTest::newRow("251") << qint64(251) << "250";
    QTest::newRow("300") << qint64(300) << "250";
}

void TestPaging::pageSizeFollowsTheServer()
{
    QFETCH(qint64, maxItemsPerPage);
    QFETCH(QString, perPage);
    auto client = makeClient(1, maxItemsPerPage);
    serveLabels(1, 1);
    QVERIFY(runToEnd(client->fetchAll<VikunjaLabel>("labels", noQuery())).value);
    const QUrlQuery query(QString::fromLatin1(server->requests().first().query));
    QCOMPARE(query.queryItemValue("per_page"), perPage);
    QCOMPARE(query.queryItemValue("page"), QStringLiteral("1"));
}

void TestPaging::emptyFirstPageStillFetchesTheRest()
{
    auto client = makeClient(2);
    server->setHandler([](const RecordedRequest& request) -> std::optional<Reply> {
        const qint64 page = pageOf(request);
        // With a count of 0, page 1 has no items and a total of 0, yet total_pages is 3. The
        // client has to go by total_pages alone; stopping at an empty page would lose the four
        // labels below.
        return labelsPage(2, page, 3, page == 1 ? 0 : 2);
    });
    const auto outcome = runToEnd(client->fetchAll<VikunjaLabel>("labels", noQuery()));
    QVERIFY(outcome.value);
    QCOMPARE(idsOf(*outcome.value), (QList<qint64>{2000, 2001, 3000, 3001}));
    QCOMPARE(server->requests().size(), 3);
}

void TestPaging::failingPageCancelsThePagesInFlight()
{
    auto client = makeClient(2);
    serveLabels(2, 9, [](qint64 page, Reply reply) {
        // The delay gives pages 2 to 7 time to go out before page 4 fails, so there are five held
        // requests to abort.
        if (page == 4)
            return Reply::json(500, "{\"message\":\"page 4 broke\"}").delayed(50);
        return page > 1 ? reply.held() : reply;
    });
    const auto outcome = watch(client->fetchAll<VikunjaLabel>("labels", noQuery()));
    // The held replies are never released, so the listing can only finish here if the failure ends
    // it without waiting for the other pages.
    QVERIFY(waitUntilFinished(outcome, 3000));
    QCOMPARE(*outcome->errorAs<APIError>(), APIError::http(500, std::nullopt, "page 4 broke"));
    // The held pages were aborted, and no page after 7 was started.
    QTRY_COMPARE(server->inFlight(), 0);
    QCOMPARE(ServerTesting::requestsInFlight(*client), 0);
    // Page 1 and then 2 to 7 make seven. The failure of page 4 frees a slot, and this shows that
    // page 8 did not take it.
    QCOMPARE(server->requests().size(), 7);
}

void TestPaging::callerCancellationAbortsThePages()
{
    auto client = makeClient(1);
    serveLabels(1, 4, [](qint64 page, Reply reply) { return page > 1 ? reply.held() : reply; });
    CancellationSource source;
    const auto outcome = watch(client->fetchAll<VikunjaLabel>("labels", noQuery(), source.token()));
    // Cancelling before pages 2 to 4 have reached the server would leave nothing in flight to
    // abort, and the checks below would prove less.
    QVERIFY(server->waitForRequests(4));
    source.cancel();
    QVERIFY(waitUntilFinished(outcome, 3000));
    QVERIFY(outcome->errorAs<CancellationError>());
    // The server learns of an aborted request through its socket and therefore later than the
    // client, so this is polled.
    QTRY_COMPARE(server->inFlight(), 0);
    QCOMPARE(ServerTesting::requestsInFlight(*client), 0);
}

void TestPaging::builderItemsComeFirst_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<QByteArray>("expectedQuery");
    // The plus signs must be sent as %2B, because many servers read a bare plus in a query as a
    // blank: "a+b" would arrive as "a b".
    QTest::newRow("v1") << 1 << QByteArray("s=a%2Bb&filter_timezone=Etc%2FGMT%2B5&page=1&per_page=50");
    QTest::newRow("v2") << 2 << QByteArray("q=a%2Bb&filter_timezone=Etc%2FGMT%2B5&page=1&per_page=50");
}

void TestPaging::builderItemsComeFirst()
{
    QFETCH(int, generation);
    QFETCH(QByteArray, expectedQuery);
    auto client = makeClient(generation);
    serveLabels(generation, 2);
    // The builder may be copied on its way into the listing. A shared list makes every copy record
    // into the same place.
    auto versions = std::make_shared<QList<APIVersion>>();
    const ProbeClient::QueryBuilder builder = [versions](APIVersion version) {
        versions->append(version);
        const QString name = version == APIVersion::v2 ? QStringLiteral("q") : QStringLiteral("s");
        return QueryItems{{name, "a+b"}, {"filter_timezone", "Etc/GMT+5"}};
    };
    QVERIFY(runToEnd(client->fetchAll<VikunjaLabel>("labels", builder)).value);
    QCOMPARE(server->requests().first().query, expectedQuery);
    // Only the page item changes: "per_page=50" contains "page=5" but not "page=1", so the
    // replacement leaves it alone.
    QCOMPARE(server->requests().last().query, QByteArray(expectedQuery).replace("page=1", "page=2"));
    const APIVersion version = generation == 2 ? APIVersion::v2 : APIVersion::v1;
    // Two entries for two pages: the builder is called anew for each page and is told the
    // discovered version each time.
    QCOMPARE(*versions, (QList<APIVersion>{version, version}));
}

void TestPaging::unreadablePageFailsTheListing()
{
    auto client = makeClient(2);
    // A bare array is how version 1 sends a page; version 2 needs the object around it. Pages 1
    // and 2 are readable, yet the outcome is an error and not a partial list.
    serveLabels(2, 3, [](qint64 page, Reply reply) { return page == 3 ? Reply::json(200, "[]") : reply; });
    const auto outcome = runToEnd(client->fetchAll<VikunjaLabel>("labels", noQuery()));
    QVERIFY(outcome.errorAs<DecodingError>());
}

void TestPaging::unknownVersionSendsNothing()
{
    // Built without makeClient, so discovery never ran and the client does not know which version
    // to address.
    ProbeClient client(server->baseUrl());
    const auto outcome = runToEnd(client.fetchAll<VikunjaLabel>("labels", noQuery()));
    QCOMPARE(*outcome.errorAs<APIError>(), APIError::notVikunjaInstance());
    // Gives a request sent by mistake time to reach the server before its log is checked.
    QTest::qWait(20);
    QVERIFY(server->requests().isEmpty());
}

// The guiless main sets up a core application, whose event loop the network code needs, without
// requiring a display.
QTEST_GUILESS_MAIN(TestPaging)
#include "tst_paging.moc"
