/*
 * Exercises APIClient::listCompletedTasks for both API generations: the request it sends, how it
 * derives hasMore, the order of the tasks, and how failures come back and get reported. Two
 * helpers build the JSON of a done task and wrap it as a page in the shape of each generation.
 * Most tests take a client from makeClient, which completes discovery and empties the request log,
 * so that later counts cover only the call under test. The last test skips that step and lets the
 * call itself run into a failing discovery. A recording reporter, installed before every data row,
 * collects the errors that the failure test counts.
 */
#include "Diagnostics/ErrorReporting.h"
#include "Server/APIClient.h"

#include "ClientTesting.h"
#include "TaskOutcome.h"
#include "VikunjaTestServer.h"

#include <QUrlQuery>
#include <QtTest>

#include <memory>

namespace {

using ClientTesting::prefix;
using ClientTesting::RecordingReporter;

// The date is spliced in without escaping, so it must be plain text that is valid inside a JSON
// string. The project id is 12 whichever project the test asks for.
QByteArray doneTask(qint64 id, const char* doneAt)
{
    return "{\"id\":" + QByteArray::number(id) + ",\"title\":\"Task " + QByteArray::number(id) +
           "\",\"done\":true,\"done_at\":\"" + doneAt + "\",\"project_id\":12}";
}

// One page of done tasks as a server of that generation sends it; `totalPages` < 0 leaves the v1 header out.
Reply completedPage(int generation, const QByteArray& tasks, qint64 page, qint64 totalPages)
{
    if (generation == 2) {
        // The total of 99 and the page size of 25 are fixed and unrelated to the tasks passed in.
        // A row such as page 1 of 1 therefore shows that hasMore does not follow the total, which
        // would suggest further pages.
        return Reply::json(200, "{\"items\":[" + tasks + "],\"total\":99,\"page\":" + QByteArray::number(page) +
                                    ",\"per_page\":25,\"total_pages\":" + QByteArray::number(totalPages) + "}");
    }
    Reply reply = Reply::json(200, "[" + tasks + "]");
    // In v1 the body is a bare array and the page count travels in a header, so the page argument
    // has no effect here. Zero is still sent, as "0"; only a negative count drops the header.
    return totalPages < 0 ? reply : reply.withHeader("X-Pagination-Total-Pages", QByteArray::number(totalPages));
}

QList<qint64> idsOf(const QList<VikunjaTask>& tasks)
{
    QList<qint64> ids;
    for (const VikunjaTask& task : tasks)
        ids.append(task.id);
    return ids;
}

} // namespace

class TestAPIClientCompleted : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requestPathAndQuery_data();
    void requestPathAndQuery();
    void hasMoreFollowsThePageCount_data();
    void hasMoreFollowsThePageCount();
    void tasksKeepTheServersOrder_data();
    void tasksKeepTheServersOrder();
    void failures_data();
    void failures();
    void noGenerationSendsNothingFurther();

private:
    std::unique_ptr<APIClient> makeClient(int generation);

    std::unique_ptr<VikunjaTestServer> server;
    // Handed to ErrorReporting as well, so the test can read what was recorded there. A new one
    // for each row keeps error counts from adding up.
    std::shared_ptr<RecordingReporter> reporter;
};

void TestAPIClientCompleted::init()
{
    server = std::make_unique<VikunjaTestServer>();
    reporter = std::make_shared<RecordingReporter>();
    ErrorReporting::setClient(reporter);
}

void TestAPIClientCompleted::cleanup()
{
    // The reporting client is set globally, so it is taken out again rather than left in place
    // after the test.
    ErrorReporting::setClient(nullptr);
    server.reset();
}

std::unique_ptr<APIClient> TestAPIClientCompleted::makeClient(int generation)
{
    // Must precede discover(), which settles the generation by asking the server.
    server->setApiVersion(generation);
    auto client = std::make_unique<APIClient>(server->baseUrl());
    client->setToken(QStringLiteral("tok"), AuthMethod::password);
    // QVERIFY cannot be used in a function that returns a value, because it expands to a plain
    // return. qFatal ends the whole run instead.
    if (!runToEnd(client->discover()).value)
        qFatal("discovery failed");
    // Discovery sends requests of its own. Without this, the checks for exactly one request would
    // fail.
    server->clearRequests();
    return client;
}

void TestAPIClientCompleted::requestPathAndQuery_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<qint64>("projectID"); // 0: all projects
    QTest::addColumn<QString>("path");

    QTest::newRow("v1 all projects") << 1 << qint64(0) << "tasks";
    QTest::newRow("v1 project 12") << 1 << qint64(12) << "projects/12/tasks";
    QTest::newRow("v2 all projects") << 2 << qint64(0) << "tasks";
    QTest::newRow("v2 project 12") << 2 << qint64(12) << "projects/12/tasks";
}

void TestAPIClientCompleted::requestPathAndQuery()
{
    QFETCH(int, generation);
    QFETCH(qint64, projectID);
    QFETCH(QString, path);
    auto client = makeClient(generation);
    server->script("GET", prefix(generation) + path,
                   completedPage(generation, doneTask(7, "2026-12-14T09:31:07Z"), 2, 3));

    // Turns the 0 of the data rows into an empty optional, which has to yield the path "tasks",
    // while 12 has to yield "projects/12/tasks".
    const std::optional<qint64> project = projectID ? std::optional<qint64>(projectID) : std::nullopt;
    const auto outcome = runToEnd(client->listCompletedTasks(project, 2, 25));
    QVERIFY(outcome.value);
    QCOMPARE(idsOf(outcome.value->tasks), QList<qint64>{7});

    QCOMPARE(server->requests().size(), 1);
    // The query is compared in its encoded form, where %20 is a space and %3D an equals sign, so
    // the filter reads "done = true". Comparing the whole string also pins the order of the items.
    const RecordedRequest sent = server->requests().first();
    QCOMPARE(sent.method, QByteArray("GET"));
    QCOMPARE(sent.path, prefix(generation) + path);
    // Page number and size go out exactly as passed, after the filter items.
    QCOMPARE(sent.query, QByteArray("filter=done%20%3D%20true&sort_by=done_at&order_by=desc&page=2&per_page=25"));
    QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok"));
}

// The rows amount to page < totalPages: 2 of 3 has more, 3 of 3 does not, and neither do a page
// past the end (5 of 3) or a count of zero. Without the v1 header the answer is false, so paging
// stops.
void TestAPIClientCompleted::hasMoreFollowsThePageCount_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<qint64>("page");
    QTest::addColumn<qint64>("totalPages"); // v1: -1 sends no header
    QTest::addColumn<bool>("hasMore");

    for (const int generation : {1, 2}) {
        // The prefix keeps row names distinct between the generations.
        const QByteArray g = "v" + QByteArray::number(generation) + ": ";
        QTest::newRow(g + "page 1 of 1") << generation << qint64(1) << qint64(1) << false;
        QTest::newRow(g + "page 2 of 3") << generation << qint64(2) << qint64(3) << true;
        QTest::newRow(g + "page 3 of 3") << generation << qint64(3) << qint64(3) << false;
        QTest::newRow(g + "page 5 of 3") << generation << qint64(5) << qint64(3) << false;
        QTest::newRow(g + "page 1 of 0") << generation << qint64(1) << qint64(0) << false;
    }
    QTest::newRow("v1: page 1 without count header") << 1 << qint64(1) << qint64(-1) << false;
}

void TestAPIClientCompleted::hasMoreFollowsThePageCount()
{
    QFETCH(int, generation);
    QFETCH(qint64, page);
    QFETCH(qint64, totalPages);
    QFETCH(bool, hasMore);
    auto client = makeClient(generation);
    // The page is empty in every row, so page 2 of 3 must report more even though it brought no
    // tasks.
    server->script("GET", prefix(generation) + "tasks", completedPage(generation, QByteArray(), page, totalPages));
    const auto outcome = runToEnd(client->listCompletedTasks(std::nullopt, page, 50));
    QVERIFY(outcome.value);
    QVERIFY(outcome.value->tasks.isEmpty());
    QCOMPARE(outcome.value->hasMore, hasMore);
}

void TestAPIClientCompleted::tasksKeepTheServersOrder_data()
{
    QTest::addColumn<int>("generation");
    QTest::newRow("v1") << 1;
    QTest::newRow("v2") << 2;
}

void TestAPIClientCompleted::tasksKeepTheServersOrder()
{
    QFETCH(int, generation);
    auto client = makeClient(generation);
    // Not the client's own completed order (that would put 9 first): the page comes back as sent.
    const QByteArray tasks = doneTask(5, "2026-12-14T09:00:00+01:00") + "," + doneTask(9, "2026-12-15T09:00:00Z") +
                             "," + doneTask(2, "2026-12-13T09:00:00Z") + "," + doneTask(4, "0001-01-01T00:00:00Z");
    server->script("GET", prefix(generation) + "projects/12/tasks", completedPage(generation, tasks, 1, 4));
    const auto outcome = runToEnd(client->listCompletedTasks(12, 1, 4));
    QVERIFY(outcome.value);
    QCOMPARE(idsOf(outcome.value->tasks), (QList<qint64>{5, 9, 2, 4}));
    QVERIFY(outcome.value->tasks[0].doneAt);
    // The first task was done at 09:00 with an offset of +01:00, which is the instant 08:00 UTC.
    QCOMPARE(*outcome.value->tasks[0].doneAt, JSONCoding::parseInstant("2026-12-14T08:00:00Z").value());
    // The fourth task carries the year 1 timestamp, which has to read as no completion date at
    // all.
    QVERIFY(!outcome.value->tasks[3].doneAt);
    // The reply was built as page 1 of 4.
    QVERIFY(outcome.value->hasMore);
}

// Two kinds of failure: an HTTP error status gives an APIError and one report, whereas a 200 whose
// body cannot be decoded gives a DecodingError and no report from this call.
void TestAPIClientCompleted::failures_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("decodingFails");
    QTest::addColumn<int>("reported");

    QTest::newRow("v1 500 reported") << 1 << 500 << QByteArray("{\"message\":\"Internal Server Error\"}") << false << 1;
    QTest::newRow("v2 400 reported") << 2 << 400
                                     << QByteArray("{\"title\":\"Bad Request\",\"status\":400,"
                                                   "\"detail\":\"invalid filter\"}")
                                     << false << 1;
    // A bare array is the v1 shape; v2 expects an object with "items", so this fails even though
    // the JSON is valid.
    QTest::newRow("v2 page that does not read") << 2 << 200 << QByteArray("[{\"id\":1}]") << true << 0;
    // One task without an id fails the whole page instead of being left out of it.
    QTest::newRow("v1 task without id") << 1 << 200 << QByteArray("[{\"title\":\"x\"}]") << true << 0;
}

void TestAPIClientCompleted::failures()
{
    QFETCH(int, generation);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, decodingFails);
    QFETCH(int, reported);
    auto client = makeClient(generation);
    server->script("GET", prefix(generation) + "tasks", Reply::json(status, body));
    const auto outcome = runToEnd(client->listCompletedTasks(std::nullopt, 1, 50));
    QVERIFY(outcome.failed());
    if (decodingFails) {
        QVERIFY(outcome.errorAs<DecodingError>());
    } else {
        const auto error = outcome.errorAs<APIError>();
        QVERIFY(error);
        QCOMPARE(error->statusCode(), std::optional<qint64>(status));
    }
    QCOMPARE(reporter->errors.size(), reported);
    // The domain names the verb and the path without the API prefix, so it is the same for both
    // generations. The condition also keeps first() from being called on an empty list.
    if (reported)
        QCOMPARE(reporter->errors.first().domain, QStringLiteral("kovra.request.GET tasks"));
}

void TestAPIClientCompleted::noGenerationSendsNothingFurther()
{
    // Neither "info" answers with server information: discovery fails and no task page is asked for.
    server->script("GET", "/api/v2/info", Reply::fromFixture(404, "error-route-404.json"));
    server->script("GET", "/api/v1/info", Reply::fromFixture(404, "error-route-404.json"));
    // Built directly because makeClient would end the run when discovery fails. Discovery
    // therefore happens inside the list call.
    APIClient client(server->baseUrl());
    const auto outcome = runToEnd(client.listCompletedTasks(12, 1, 50));
    QCOMPARE(*outcome.errorAs<APIError>(), APIError::notVikunjaInstance());
    // One request per generation's "info"; the loop then confirms that neither of the two went to
    // a task path.
    QCOMPARE(server->requests().size(), 2);
    for (const RecordedRequest& sent : server->requests())
        QVERIFY(sent.path.endsWith(QStringLiteral("/info")));
}

QTEST_GUILESS_MAIN(TestAPIClientCompleted)
#include "tst_apiclientcompleted.moc"
