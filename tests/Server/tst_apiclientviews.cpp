/*
 * Checks the APIClient calls for project views, buckets, view tasks, bucket moves, the summary and
 * the paged system load against a test server that speaks API generation 1 or 2. A test builds its
 * client through makeClient, which runs discovery and then clears the request log, so later
 * request counts cover just the call under test. Replies come either from a scripted path or from
 * a handler that builds a page from the requested page number. The tests then compare the decoded
 * result with the requests the server recorded, and some also with the errors the reporter
 * collected. Server and reporter are shared through the fixture and renewed for each data row.
 */
#include "Diagnostics/ErrorReporting.h"
#include "Fixtures.h"
#include "Server/APIClient.h"

#include "ClientTesting.h"
#include "ServerTesting.h"
#include "TaskOutcome.h"
#include "VikunjaTestServer.h"

#include <QFile>
#include <QUrlQuery>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using ClientTesting::prefix;
using ClientTesting::RecordingReporter;

inline QByteArray fixture(const QString& name)
{
    return Fixtures::vikunja(name);
}

// The replacement works on exact text: it finds the key only where the fixture spells it with 50
// and no spaces. Reformatting the fixture would leave the limit at 50 without any error, and the
// page size rows of systemBudget would then fail.
QByteArray infoWithPageSize(qint64 maxItemsPerPage)
{
    return fixture("info-v2.5.json")
        .replace("\"max_items_per_page\":50", "\"max_items_per_page\":" + QByteArray::number(maxItemsPerPage));
}

// One list page as a server of that generation sends it; `items` is the inside of a JSON array.
Reply listPage(int generation, const QByteArray& items, qint64 page, qint64 totalPages)
{
    // Generation 2 wraps the items in an object that carries the page figures, while generation 1
    // sends a bare array and puts the page count in a header. The total and per_page figures
    // assume 50 per page whatever `items` holds, so 5 pages claim a total of 250 even when each
    // page has two entries.
    if (generation == 2) {
        return Reply::json(200, "{\"items\":[" + items + "],\"total\":" + QByteArray::number(totalPages * 50) +
                                    ",\"page\":" + QByteArray::number(page) +
                                    ",\"per_page\":50,\"total_pages\":" + QByteArray::number(totalPages) + "}");
    }
    return Reply::json(200, "[" + items + "]").withHeader("X-Pagination-Total-Pages", QByteArray::number(totalPages));
}

// A bare JSON array of a fixture, served as a one-page list.
Reply fixtureList(int generation, const QString& name)
{
    // Trimming comes first so that the first and last bytes are the brackets. Cutting one byte
    // from each end then leaves the inside that listPage expects; a trailing newline would
    // otherwise keep the closing bracket in the text.
    QByteArray array = fixture(name).trimmed();
    return listPage(generation, array.mid(1, array.size() - 2), 1, 1);
}

// Bucket ids and view ids are both parameters because a membership is compared as the pair of the
// two, as in systemMemberships.
QByteArray bucketJSON(qint64 id, qint64 viewID)
{
    return "{\"id\":" + QByteArray::number(id) + ",\"title\":\"Bucket " + QByteArray::number(id) +
           "\",\"project_view_id\":" + QByteArray::number(viewID) + ",\"limit\":0,\"position\":1,\"count\":0}";
}

// `buckets`: the JSON text under "buckets", or null to leave the key out.
QByteArray taskJSON(qint64 id, const QByteArray& buckets = QByteArray())
{
    QByteArray task = "{\"id\":" + QByteArray::number(id) + ",\"title\":\"Task " + QByteArray::number(id) +
                      "\",\"project_id\":12,\"done\":false";
    // Null and empty differ here. The default argument is a null QByteArray and omits the key,
    // "[]" writes an empty list, and the text "null" writes a JSON null; systemMemberships_data
    // uses all three.
    if (!buckets.isNull())
        task += ",\"buckets\":" + buckets;
    return task + "}";
}

// Task ids carry their page: page p holds p * 1000, p * 1000 + 1, ...
QByteArray tasksOfPage(qint64 page, int count)
{
    // Ids stay unique across pages as long as count is at most 1000. Page 2 with a count of 3
    // gives 2000, 2001 and 2002, so a wrong page order or a page fetched twice shows up in the id
    // list.
    QByteArray items;
    for (int i = 0; i < count; ++i) {
        if (i)
            items += ',';
        items += taskJSON(page * 1000 + i);
    }
    return items;
}

// Gives the ids that tasksOfPage serves, in page order, cut to the first `keep`. With 5 pages of
// 250 and a keep of 600 that is 1000 to 1249, 2000 to 2249 and 3000 to 3099. A keep beyond the end
// returns the whole list, which is why callers that expect no cut can pass 600.
QList<qint64> pageMajorIDs(qint64 pages, int perPage, qsizetype keep)
{
    QList<qint64> ids;
    for (qint64 page = 1; page <= pages; ++page) {
        for (int i = 0; i < perPage; ++i)
            ids.append(page * 1000 + i);
    }
    return ids.mid(0, keep);
}

// A request without a "page" item gives 0, since an empty string does not convert, and 0 matches
// no page the tests serve.
qint64 pageOf(const RecordedRequest& request)
{
    return QUrlQuery(QString::fromLatin1(request.query)).queryItemValue("page").toLongLong();
}

// Keeps order and duplicates, so comparing its result checks both the sequence and the number of
// tasks.
QList<qint64> idsOf(const QList<VikunjaTask>& tasks)
{
    QList<qint64> ids;
    for (const VikunjaTask& task : tasks)
        ids.append(task.id);
    return ids;
}

using Memberships = QHash<qint64, QList<ConstellationBucketMembership>>;

} // namespace

// Lets Qt Test store the type in a data column. The macro has to stand outside the unnamed
// namespace because it specialises a Qt template, and the alias is needed because the comma inside
// the QHash type would split the macro's argument.
Q_DECLARE_METATYPE(Memberships)

class TestAPIClientViews : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these two by name, init before and cleanup after each test function, and for a
    // table-driven test around each of its rows.
    void init();
    void cleanup();

    // A slot ending in _data fills the table for the slot of the same name without the suffix,
    // which then runs once per row. QFETCH looks columns up by name and type, so both must match
    // on the two sides.
    void listViewsAndBuckets_data();
    void listViewsAndBuckets();
    void bucketWithoutIDFailsTheList();
    void viewTasks_data();
    void viewTasks();
    void unpagedViewsAndBucketsAreKeptOnce_data();
    void unpagedViewsAndBucketsAreKeptOnce();
    void v1KanbanPagesInsideEveryBucket_data();
    void v1KanbanPagesInsideEveryBucket();

    void moveTaskToBucket_data();
    void moveTaskToBucket();

    void summary_data();
    void summary();

    void systemQueryAsksForBucketsOnly_data();
    void systemQueryAsksForBucketsOnly();
    void systemBudget_data();
    void systemBudget();
    void systemMemberships_data();
    void systemMemberships();
    void systemStartsAtMostThreePagesTogether_data();
    void systemStartsAtMostThreePagesTogether();
    void systemFifthPageWaitsForAFreeSlot();
    void systemPagesJoinInPageOrder();
    void systemPageFailureFailsTheLoad();
    void systemCancellationAbortsThePages();

private:
    // Must run before a test scripts its own replies are used, since the client needs a finished
    // discovery; the default limit of 50 matches the figures listPage writes.
    std::unique_ptr<APIClient> makeClient(int generation, qint64 maxItemsPerPage = 50,
                                          AuthMethod method = AuthMethod::password);
    // Answers GET projects/12/tasks with `pages` pages of `perPage` tasks; `shape` may change a page's reply.
    void serveSystem(int generation, qint64 pages, int perPage, std::function<Reply(qint64, Reply)> shape = {});

    // Owned by the fixture and alive from init to cleanup. Handlers and signal connections that
    // refer to a test's locals live inside it, so they must not be triggered after the test body
    // has returned.
    std::unique_ptr<VikunjaTestServer> server;
    // Shared because ErrorReporting is handed the same object that the tests read their collected
    // errors from.
    std::shared_ptr<RecordingReporter> reporter;
};

// A fresh server and reporter for each row keep scripted replies, recorded requests and reported
// errors of one row out of the counts of the next.
void TestAPIClientViews::init()
{
    server = std::make_unique<VikunjaTestServer>();
    reporter = std::make_shared<RecordingReporter>();
    ErrorReporting::setClient(reporter);
}

// The reporter is a global setting, so it is taken out again before the server goes; otherwise it
// would stay registered after the test.
void TestAPIClientViews::cleanup()
{
    ErrorReporting::setClient(nullptr);
    server.reset();
}

// Sets the server's generation, scripts the info reply with the wanted page limit and runs
// discovery, so that the client knows both before the test calls it. The scripted info path must
// match the generation, as the prefix differs between 1 and 2.
std::unique_ptr<APIClient> TestAPIClientViews::makeClient(int generation, qint64 maxItemsPerPage, AuthMethod method)
{
    server->setApiVersion(generation);
    server->script("GET", prefix(generation) + "info", Reply::json(200, infoWithPageSize(maxItemsPerPage)));
    auto client = std::make_unique<APIClient>(server->baseUrl());
    client->setToken(QStringLiteral("tok"), method);
    // A failed discovery ends the whole run with qFatal. QVERIFY is no option here, because it
    // returns without a value and this function has to return a client.
    if (!runToEnd(client->discover()).value)
        qFatal("discovery failed");
    // Drops the discovery traffic from the log; without this, checks such as "one request was
    // sent" would count it too.
    server->clearRequests();
    return client;
}

// Installs a handler that builds each page on demand from the requested number. It does not refuse
// numbers beyond `pages`, so a client that asks for too many gets an ordinary reply and is caught
// by the request and id checks instead.
void TestAPIClientViews::serveSystem(int generation, qint64 pages, int perPage,
                                     std::function<Reply(qint64, Reply)> shape)
{
    const QString path = prefix(generation) + "projects/12/tasks";
    // Captured by value because the handler is called long after this function has returned, when
    // its parameters and `path` are gone.
    server->setHandler([=](const RecordedRequest& request) -> std::optional<Reply> {
        if (request.method != "GET" || request.path != path)
            return std::nullopt;
        const qint64 page = pageOf(request);
        Reply reply = listPage(generation, tasksOfPage(page, perPage), page, pages);
        // An empty std::function tests as false, so the default argument leaves the page as it is.
        // With a shape, the finished reply is passed in and can be held, delayed or replaced for
        // chosen page numbers.
        return shape ? shape(page, reply) : reply;
    });
}

// Lists

void TestAPIClientViews::listViewsAndBuckets_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<bool>("buckets");
    QTest::newRow("v1 views") << 1 << false;
    QTest::newRow("v2 views") << 2 << false;
    QTest::newRow("v1 buckets") << 1 << true;
    QTest::newRow("v2 buckets") << 2 << true;
}

// Serves a fixture as a single page and checks the decoded fields, then the one request that
// fetched it.
void TestAPIClientViews::listViewsAndBuckets()
{
    QFETCH(int, generation);
    QFETCH(bool, buckets);
    auto client = makeClient(generation);
    const QString path = prefix(generation) + (buckets ? "projects/12/views/44/buckets" : "projects/12/views");
    server->script("GET", path, fixtureList(generation, buckets ? "buckets.json" : "project-views.json"));

    if (buckets) {
        const auto outcome = runToEnd(client->listBuckets(12, 44));
        QVERIFY(outcome.value);
        const QList<Bucket>& list = *outcome.value;
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[0].id, 29);
        QCOMPARE(list[1].title, QStringLiteral("Doing"));
        QCOMPARE(list[1].limit, 3);
        QCOMPARE(list[1].position, 2.5);
        QCOMPARE(list[2].id, 31);
        // The view names 31 its done bucket, but the list comes back as the server sent it.
        for (const Bucket& bucket : list) {
            QCOMPARE(bucket.projectViewID, 44);
            QVERIFY(!bucket.isDoneBucket);
        }
    } else {
        const auto outcome = runToEnd(client->listProjectViews(12));
        QVERIFY(outcome.value);
        const QList<ProjectView>& views = *outcome.value;
        QCOMPARE(views.size(), 3);
        QCOMPARE(views[0].viewKind, ProjectViewKind::list);
        QCOMPARE(views[1].id, 44);
        QCOMPARE(views[1].viewKind, ProjectViewKind::kanban);
        QCOMPARE(views[1].doneBucketID, 31);
        QCOMPARE(views[1].defaultBucketID, 29);
        QCOMPARE(views[1].position, 400.0);
        // A view of a kind that maps to no other value stays in the list as unknown; it neither
        // fails the call nor disappears.
        QCOMPARE(views[2].viewKind, ProjectViewKind::unknown);
    }
    QCOMPARE(server->requests().size(), 1);
    QCOMPARE(server->requests().first().method, QByteArray("GET"));
    QCOMPARE(server->requests().first().path, path);
    // Compared as raw text, so the order of the parameters counts as well. The 50 is the limit
    // from the info reply.
    QCOMPARE(server->requests().first().query, QByteArray("page=1&per_page=50"));
}

// The first entry is complete and the second lacks its id. The call has to fail as a whole with a
// DecodingError; returning just bucket 29 would hide the broken entry.
void TestAPIClientViews::bucketWithoutIDFailsTheList()
{
    auto client = makeClient(2);
    server->script("GET", "/api/v2/projects/12/views/44/buckets",
                   listPage(2, bucketJSON(29, 44) + ",{\"title\":\"no id\",\"project_view_id\":44}", 1, 1));
    const auto outcome = runToEnd(client->listBuckets(12, 44));
    QVERIFY(outcome.errorAs<DecodingError>());
}

void TestAPIClientViews::viewTasks_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<qint64>("viewID");
    QTest::addColumn<QList<QByteArray>>("pages"); // the inside of each page's array
    QTest::addColumn<QList<qint64>>("expected");
    // For generation 1 the list starts with the views path, because the client looks up the view's
    // kind before it reads the tasks. Generation 2 goes straight to the tasks, so its row has the
    // tasks path once for each of its two pages.
    QTest::addColumn<QStringList>("requested"); // paths, in order

    const QString v1 = QStringLiteral("/api/v1/projects/12/views");
    QTest::newRow("v2 takes the view's tasks as they come")
        << 2 << qint64(44) << QList<QByteArray>{taskJSON(3) + "," + taskJSON(1), taskJSON(2)} << QList<qint64>{3, 1, 2}
        << QStringList{"/api/v2/projects/12/views/44/tasks", "/api/v2/projects/12/views/44/tasks"};
    QTest::newRow("v1 list view") << 1 << qint64(41) << QList<QByteArray>{taskJSON(3) + "," + taskJSON(1)}
                                  << QList<qint64>{3, 1} << QStringList{v1, v1 + "/41/tasks"};
    // View 99 is missing from the fixture's list, so its kind stays unknown to the client. The
    // call does not fail; the answer is read as a plain task list.
    QTest::newRow("v1 view not among the project's")
        << 1 << qint64(99) << QList<QByteArray>{taskJSON(5)} << QList<qint64>{5} << QStringList{v1, v1 + "/99/tasks"};
    // Here the array holds buckets, and their tasks are joined bucket by bucket: 7 and 2 from
    // bucket 29, nothing from the null in 30, then 4 from 31.
    QTest::newRow("v1 kanban view answers with buckets")
        << 1 << qint64(44)
        << QList<QByteArray>{"{\"id\":29,\"project_view_id\":44,\"tasks\":[" + taskJSON(7) + "," + taskJSON(2) +
                             "]},{\"id\":30,\"project_view_id\":44,\"tasks\":null},{\"id\":31,\"project_view_id\":44,"
                             "\"tasks\":[" +
                             taskJSON(4) + "]}"}
        << QList<qint64>{7, 2, 4} << QStringList{v1, v1 + "/44/tasks"};
    // After page 1 bucket 29 holds two of its three tasks, so page 2 is needed. Its task 4 joins 1
    // and 2 under bucket 29, ahead of task 3 from bucket 30, and the newly met bucket 31 comes
    // last: 1, 2, 4, 3, 5.
    QTest::newRow("v1 kanban buckets met again on page 2 keep bucket order")
        << 1 << qint64(44)
        << QList<QByteArray>{"{\"id\":29,\"count\":3,\"tasks\":[" + taskJSON(1) + "," + taskJSON(2) +
                                 "]},{\"id\":30,\"count\":1,\"tasks\":[" + taskJSON(3) + "]}",
                             "{\"id\":29,\"count\":3,\"tasks\":[" + taskJSON(4) +
                                 "]},{\"id\":31,\"count\":1,\"tasks\":[" + taskJSON(5) + "]}"}
        << QList<qint64>{1, 2, 4, 3, 5} << QStringList{v1, v1 + "/44/tasks", v1 + "/44/tasks"};
}

void TestAPIClientViews::viewTasks()
{
    QFETCH(int, generation);
    QFETCH(qint64, viewID);
    QFETCH(QList<QByteArray>, pages);
    QFETCH(QList<qint64>, expected);
    QFETCH(QStringList, requested);
    auto client = makeClient(generation);
    const QString tasksPath = prefix(generation) + "projects/12/views/" + QString::number(viewID) + "/tasks";
    // Scripted for both generations, though the expected paths show that generation 2 must not ask
    // for it.
    server->script("GET", prefix(generation) + "projects/12/views", fixtureList(generation, "project-views.json"));
    server->setHandler([&](const RecordedRequest& request) -> std::optional<Reply> {
        if (request.path != tasksPath)
            return std::nullopt;
        const qint64 page = pageOf(request);
        // QList::value gives an empty array for a page beyond the list, so a surplus request gets
        // an empty page instead of an index failure, and the path comparison below reports it.
        return listPage(generation, pages.value(page - 1), page, pages.size());
    });

    const auto outcome = runToEnd(client->listViewTasks(12, viewID));
    QVERIFY(outcome.value);
    QCOMPARE(idsOf(*outcome.value), expected);
    QStringList paths;
    for (const RecordedRequest& sent : server->requests()) {
        paths.append(sent.path);
        QCOMPARE(sent.method, QByteArray("GET"));
    }
    // Comparing the whole path list checks the order and the number of requests at once, including
    // that the views lookup happens just once.
    QCOMPARE(paths, requested);
}

// The server ignores "page" and "per_page" for views and buckets: every page is the whole list, with a page count
// computed from the whole list.
void TestAPIClientViews::unpagedViewsAndBucketsAreKeptOnce_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<bool>("buckets");
    QTest::newRow("v1 buckets") << 1 << true;
    QTest::newRow("v2 buckets") << 2 << true;
    QTest::newRow("v1 views") << 1 << false;
    QTest::newRow("v2 views") << 2 << false;
}

void TestAPIClientViews::unpagedViewsAndBucketsAreKeptOnce()
{
    QFETCH(int, generation);
    QFETCH(bool, buckets);
    auto client = makeClient(generation);
    const QString path = prefix(generation) + (buckets ? "projects/12/views/44/buckets" : "projects/12/views");
    // The 60 entries are more than one page of 50, so the announced count is 2 pages, while each
    // reply still carries all 60. Joining the pages without dropping known ids would give 120
    // entries.
    QByteArray whole;
    QList<qint64> expected;
    for (qint64 id = 1; id <= 60; ++id) {
        whole += (id > 1 ? "," : "") + (buckets ? bucketJSON(id, 44)
                                                : "{\"id\":" + QByteArray::number(id) +
                                                      ",\"project_id\":12,\"title\":\"View\",\"view_kind\":\"list\"}");
        expected.append(id);
    }
    server->setHandler([&](const RecordedRequest& request) -> std::optional<Reply> {
        if (request.path != path)
            return std::nullopt;
        // Page 2 repeats the content of page 1 under its own page number, which is what makes the
        // client meet each id a second time.
        return listPage(generation, whole, pageOf(request), 2);
    });

    QList<qint64> ids;
    if (buckets) {
        const auto outcome = runToEnd(client->listBuckets(12, 44));
        QVERIFY(outcome.value);
        for (const Bucket& bucket : *outcome.value)
            ids.append(bucket.id);
    } else {
        const auto outcome = runToEnd(client->listProjectViews(12));
        QVERIFY(outcome.value);
        for (const ProjectView& view : *outcome.value)
            ids.append(view.id);
    }
    QCOMPARE(ids, expected);
    // Page 2 brought nothing new, so paging ended there.
    QCOMPARE(server->requests().size(), 2);
}

// Generation 1 answers a kanban view's tasks with every bucket, and pages inside each bucket ("page" and
// "per_page" apply to every bucket's tasks) while its page count counts buckets.
void TestAPIClientViews::v1KanbanPagesInsideEveryBucket_data()
{
    QTest::addColumn<qint64>("bigBucketCount"); // what the big bucket's "count" claims
    QTest::addColumn<int>("bigBucketTasks");    // what it really holds
    QTest::addColumn<int>("requests");
    // With 50 tasks per page the big bucket grows to 50, 100 and 120, which reaches its count on
    // the third page.
    QTest::newRow("pages until every bucket is whole") << qint64(120) << 120 << 3;
    // The pages bring 50, 50, 20 and then 0 tasks. The count of 500 is still not reached after
    // page 3, so a fourth request is made, and its empty result has to stop the paging; otherwise
    // it would go on without end.
    QTest::newRow("a count the pages never reach ends at a page that adds nothing") << qint64(500) << 120 << 4;
    QTest::newRow("one page when every bucket fits") << qint64(30) << 30 << 1;
}

void TestAPIClientViews::v1KanbanPagesInsideEveryBucket()
{
    QFETCH(qint64, bigBucketCount);
    QFETCH(int, bigBucketTasks);
    QFETCH(int, requests);
    auto client = makeClient(1);
    server->script("GET", "/api/v1/projects/12/views", fixtureList(1, "project-views.json"));
    const QString tasksPath = QStringLiteral("/api/v1/projects/12/views/44/tasks");
    // Cuts one page out of a bucket whose tasks are numbered from `firstTask`. Page 3 at 50 per
    // page of 120 tasks covers offsets 100 to 119; a page past the end runs the loop zero times
    // and sends null for the tasks, while the count stays the same on all pages.
    const auto bucketPage = [](qint64 id, qint64 count, qint64 firstTask, int total, qint64 page, qint64 perPage) {
        QByteArray tasks;
        for (qint64 i = (page - 1) * perPage; i < std::min<qint64>(page * perPage, total); ++i)
            tasks += (tasks.isEmpty() ? "" : ",") + taskJSON(firstTask + i);
        return "{\"id\":" + QByteArray::number(id) + ",\"project_view_id\":44,\"count\":" + QByteArray::number(count) +
               ",\"tasks\":" + (tasks.isEmpty() ? QByteArray("null") : "[" + tasks + "]") + "}";
    };
    server->setHandler([&](const RecordedRequest& request) -> std::optional<Reply> {
        if (request.path != tasksPath)
            return std::nullopt;
        const qint64 page = pageOf(request);
        // The size is taken from the request and not assumed, so the slices fit whatever page size
        // the client really asks for.
        const qint64 perPage = QUrlQuery(QString::fromLatin1(request.query)).queryItemValue("per_page").toLongLong();
        // The small bucket has two tasks and is complete after page 1. On later pages it comes
        // along with null, which must neither add tasks nor remove the two already read.
        const QByteArray items = bucketPage(29, bigBucketCount, 1000, bigBucketTasks, page, perPage) + "," +
                                 bucketPage(30, 2, 5000, 2, page, perPage);
        // The page count counts the two buckets.
        return listPage(1, items, page, 1);
    });

    const auto outcome = runToEnd(client->listViewTasks(12, 44));
    QVERIFY(outcome.value);
    QList<qint64> expected;
    for (int i = 0; i < bigBucketTasks; ++i)
        expected.append(1000 + i);
    // The small bucket's tasks belong after all of the big bucket's, although they arrive on page
    // 1, before the big bucket's later pages.
    expected << 5000 << 5001;
    QCOMPARE(idsOf(*outcome.value), expected);
    // The extra one is the views lookup that tells the client view 44 is a kanban view.
    QCOMPARE(server->requests().size(), 1 + requests);
}

// Bucket move

void TestAPIClientViews::moveTaskToBucket_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<qint64>("taskID");
    QTest::addColumn<qint64>("bucketID");
    // Kept apart from the requested bucket because the server may put the task elsewhere: the
    // repeating task is sent to 31, but the answer names 29 and an open task.
    QTest::addColumn<qint64>("answeredBucketID");
    QTest::addColumn<int>("taskDone"); // -1: the answer carries no task

    QTest::newRow("v1 POST into the done bucket")
        << 1 << "POST"
        << "bucket-move-v1.json" << qint64(4303) << qint64(31) << qint64(31) << 1;
    QTest::newRow("v1 repeating task reopened")
        << 1 << "POST"
        << "bucket-move-repeating-v1.json" << qint64(4304) << qint64(31) << qint64(29) << 0;
    QTest::newRow("v2 PUT into the done bucket")
        << 2 << "PUT"
        << "bucket-move-v2.json" << qint64(4303) << qint64(31) << qint64(31) << 1;
    QTest::newRow("v2 already in that bucket")
        << 2 << "PUT"
        << "bucket-move-noop-v2.json" << qint64(4303) << qint64(31) << qint64(31) << -1;
}

// Sends one move and checks both directions: the result must follow the server's answer, and the
// request must carry the right method, path and body for the generation.
void TestAPIClientViews::moveTaskToBucket()
{
    QFETCH(int, generation);
    QFETCH(QString, method);
    QFETCH(QString, answer);
    QFETCH(qint64, taskID);
    QFETCH(qint64, bucketID);
    QFETCH(qint64, answeredBucketID);
    QFETCH(int, taskDone);
    auto client = makeClient(generation);
    const QString path = prefix(generation) + "projects/12/views/44/buckets/" + QString::number(bucketID) + "/tasks";
    server->script(method, path, Reply::fromFixture(200, answer));

    const auto outcome = runToEnd(client->moveTaskToBucket(taskID, 12, 44, bucketID));
    QVERIFY(outcome.value);
    const TaskBucketMove& move = *outcome.value;
    QCOMPARE(move.taskID, taskID);
    // Compared with the answered bucket, not the requested one. A client that merely echoed its
    // argument would pass the other rows but fail the repeating one, where 31 was asked for and 29
    // came back.
    QCOMPARE(move.bucketID, answeredBucketID);
    QCOMPARE(move.projectViewID, 44);
    // The task is optional in the answer. When it is missing, as in the row with -1, the move
    // still counts as a success and the ids alone are checked.
    QCOMPARE(move.task.has_value(), taskDone >= 0);
    if (move.task) {
        QCOMPARE(move.task->id, taskID);
        QCOMPARE(move.task->done, taskDone == 1);
    }

    QCOMPARE(server->requests().size(), 1);
    const RecordedRequest sent = server->requests().first();
    QCOMPARE(sent.method, method.toLatin1());
    // The raw target equals the bare path, which also shows that no query is appended.
    QCOMPARE(sent.rawTarget, path.toLatin1());
    QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(sent.body, "{\"task_id\":" + QByteArray::number(taskID) +
                            ",\"bucket_id\":" + QByteArray::number(bucketID) + ",\"project_view_id\":44}");
}

// Summary

void TestAPIClientViews::summary_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("outcome"); // "value", "absent", "http", "decoding"
    QTest::addColumn<QString>("report");  // the reported summary, empty when nothing is reported

    const QByteArray figures = "{\"$schema\":\"x\",\"total\":10,\"active\":7,\"done\":3,\"done_ratio\":0.3,"
                               "\"overdue\":1,\"due_soon\":2}";
    // The script would answer with valid figures, yet the result must be absent: the client has to
    // decide this from the generation alone, and the test checks that no request is sent.
    QTest::newRow("v1 has none") << 1 << QByteArray("Europe/Berlin") << 200 << figures << "absent"
                                 << "";
    QTest::newRow("v2 figures") << 2 << QByteArray("Europe/Berlin") << 200 << figures << "value"
                                << "";
    // A 404 turns into a successful call without a summary, and nothing is reported. Other error
    // statuses in this table come back as an APIError.
    QTest::newRow("v2 404 is no summary")
        << 2 << QByteArray("Europe/Berlin") << 404 << fixture("error-route-404.json") << "absent"
        << "";
    QTest::newRow("v2 500 reported") << 2 << QByteArray("Europe/Berlin") << 500 << QByteArray("{\"message\":\"boom\"}")
                                     << "http"
                                     << "GET projects/{id}/constellation/summary failed: HTTP 500";
    QTest::newRow("v2 403 reported with its code")
        << 2 << QByteArray("Europe/Berlin") << 403 << QByteArray("{\"code\":3001,\"message\":\"no access\"}") << "http"
        << "GET projects/{id}/constellation/summary failed: HTTP 403 (vikunja 3001)";
    QTest::newRow("v2 401 not reported") << 2 << QByteArray("Europe/Berlin") << 401 << fixture("error-token-401.json")
                                         << "http"
                                         << "";
    // The status is fine but "ten" is no number, so the failure is a DecodingError, and the
    // reporter stays empty.
    QTest::newRow("v2 body that is no summary")
        << 2 << QByteArray("Europe/Berlin") << 200 << QByteArray("{\"total\":\"ten\"}") << "decoding"
        << "";
    QTest::newRow("v2 invalid zone sent as UTC") << 2 << QByteArray() << 200 << figures << "value"
                                                 << "";
}

void TestAPIClientViews::summary()
{
    QFETCH(int, generation);
    QFETCH(QByteArray, zone);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, outcome);
    QFETCH(QString, report);
    // An API token: a 401 goes straight to the caller, without a refresh exchange.
    auto client = makeClient(generation, 50, AuthMethod::apiToken);
    const QString path = prefix(generation) + "projects/12/constellation/summary";
    server->script("GET", path, Reply::json(status, body));

    // An empty zone stands for a default QTimeZone, which is invalid; the query check further down
    // expects UTC for it.
    const QTimeZone timeZone = zone.isEmpty() ? QTimeZone() : QTimeZone(zone);
    const auto result = runToEnd(client->constellationSummary(12, timeZone));
    QVERIFY(result.finished);
    if (outcome == "value") {
        QVERIFY(result.value);
        // There are two layers of optional: the outer one says that the call succeeded, the inner
        // one that a summary exists. The "absent" rows have the first without the second.
        QVERIFY(result.value->has_value());
        const ConstellationSummary& summary = **result.value;
        QCOMPARE(summary.total, 10);
        QCOMPARE(summary.active, 7);
        QCOMPARE(summary.done, 3);
        QCOMPARE(summary.doneRatio, 0.3);
        QCOMPARE(summary.overdue, 1);
        QCOMPARE(summary.dueSoon, 2);
        // The body has no key of this name, so the client itself has to set the flag for figures
        // from this route.
        QVERIFY(summary.countsDoneWork);
    } else if (outcome == "absent") {
        QVERIFY(result.value);
        QVERIFY(!result.value->has_value());
    } else if (outcome == "http") {
        const auto error = result.errorAs<APIError>();
        QVERIFY(error);
        QCOMPARE(error->statusCode(), std::optional<qint64>(status));
    } else {
        QVERIFY(result.errorAs<DecodingError>());
    }

    if (generation == 1) {
        QVERIFY(server->requests().isEmpty());
    } else {
        QCOMPARE(server->requests().size(), 1);
        const RecordedRequest sent = server->requests().first();
        QCOMPARE(sent.method, QByteArray("GET"));
        QCOMPARE(sent.path, path);
        // The slash of a zone name must arrive percent-encoded, so Europe/Berlin becomes
        // Europe%2FBerlin in the recorded query.
        QCOMPARE(sent.query, "filter_timezone=" + (zone.isEmpty() ? QByteArray("UTC") : zone.replace("/", "%2F")));
    }
    if (report.isEmpty()) {
        QVERIFY(reporter->errors.isEmpty());
    } else {
        QCOMPARE(reporter->errors.size(), 1);
        const ReportedError& reported = reporter->errors.first();
        // The domain and the summary text hold {id} where the real path has 12, so a report does
        // not depend on the project it came from.
        QCOMPARE(reported.domain, QStringLiteral("kovra.request.GET projects/{id}/constellation/summary"));
        // The code is the HTTP status. In the 403 row that is 403, and the server's own 3001
        // appears in the text alone.
        QCOMPARE(reported.code, status);
        QCOMPARE(reported.debugDescription, report);
    }
}

// Star-system load

void TestAPIClientViews::systemQueryAsksForBucketsOnly_data()
{
    QTest::addColumn<int>("generation");
    QTest::newRow("v1") << 1;
    QTest::newRow("v2") << 2;
}

// A single page of three tasks must end the load after one request, whose exact query is then
// compared.
void TestAPIClientViews::systemQueryAsksForBucketsOnly()
{
    QFETCH(int, generation);
    auto client = makeClient(generation);
    serveSystem(generation, 1, 3);
    const auto outcome = runToEnd(client->loadConstellationSystem(12));
    QVERIFY(outcome.value);
    QCOMPARE(idsOf(outcome.value->tasks), (QList<qint64>{1000, 1001, 1002}));
    QCOMPARE(server->requests().size(), 1);
    const RecordedRequest sent = server->requests().first();
    QCOMPARE(sent.method, QByteArray("GET"));
    QCOMPARE(sent.path, prefix(generation) + "projects/12/tasks");
    // No "expand=subtasks": it would make the server append other projects' subtasks to every page.
    QCOMPARE(sent.query, QByteArray("sort_by=id&order_by=asc&expand=buckets&page=1&per_page=50"));
}

void TestAPIClientViews::systemBudget_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<qint64>("maxItemsPerPage");
    QTest::addColumn<qint64>("totalPages");
    QTest::addColumn<int>("served"); // tasks on every page
    QTest::addColumn<QString>("perPage");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("kept");
    // True when tasks were left out, either because pages stayed unread or because the joined list
    // was cut at 600.
    QTest::addColumn<bool>("truncated");

    QTest::newRow("no limit: 40 tasks, one request") << 2 << qint64(0) << qint64(1) << 40 << "50" << 1 << 40 << false;
    QTest::newRow("negative limit gives 50") << 1 << qint64(-5) << qint64(1) << 3 << "50" << 1 << 3 << false;
    // The page size is capped at 250, and 600 / 250 rounded up gives 3 pages. They bring 750
    // tasks, of which the first 600 are kept.
    QTest::newRow("1000 gives 250: pages 1 to 3, 600 kept")
        << 2 << qint64(1000) << qint64(5) << 250 << "250" << 3 << 600 << true;
    // The page budget is 600 / 50 = 12, however few tasks a page really brings. Twelve pages of 10
    // give 120 tasks, far below 600, but 8 pages stay unread and the result counts as truncated.
    QTest::newRow("50 and 20 pages: budget of 12, truncated with 120")
        << 1 << qint64(50) << qint64(20) << 10 << "50" << 12 << 120 << true;
    QTest::newRow("50 and 4 pages") << 2 << qint64(50) << qint64(4) << 50 << "50" << 4 << 200 << false;
    // The edge case without loss: 12 pages of 50 are exactly 600 tasks, so neither a page nor a
    // task is dropped.
    QTest::newRow("50 and exactly 12 full pages") << 1 << qint64(50) << qint64(12) << 50 << "50" << 12 << 600 << false;
    QTest::newRow("7 gives 86 pages, 602 cut to 600") << 2 << qint64(7) << qint64(100) << 7 << "7" << 86 << 600 << true;
    // 600 / 7 is 85.7, rounded up to 86, and 86 pages of 7 hold 602 tasks. All pages are read, but
    // the last two tasks are cut, and that alone must set the flag.
    QTest::newRow("7 and exactly 86 pages: still over 600")
        << 1 << qint64(7) << qint64(86) << 7 << "7" << 86 << 600 << true;
    QTest::newRow("250 and 3 short pages") << 2 << qint64(250) << qint64(3) << 100 << "250" << 3 << 300 << false;
}

void TestAPIClientViews::systemBudget()
{
    QFETCH(int, generation);
    QFETCH(qint64, maxItemsPerPage);
    QFETCH(qint64, totalPages);
    QFETCH(int, served);
    QFETCH(QString, perPage);
    QFETCH(int, requests);
    QFETCH(int, kept);
    QFETCH(bool, truncated);
    auto client = makeClient(generation, maxItemsPerPage);
    serveSystem(generation, totalPages, served);

    const auto outcome = runToEnd(client->loadConstellationSystem(12), 30000);
    QVERIFY(outcome.value);
    // Ids carry their page, so this shows that the kept tasks are the first ones in page order,
    // whichever page finished first.
    QCOMPARE(idsOf(outcome.value->tasks), pageMajorIDs(totalPages, served, kept));
    QCOMPARE(outcome.value->truncated, truncated);
    // The served tasks have no "buckets" key, and such tasks must not leave empty entries in the
    // hash.
    QVERIFY(outcome.value->memberships.isEmpty());

    QList<qint64> pages;
    for (const RecordedRequest& sent : server->requests()) {
        QCOMPARE(QUrlQuery(QString::fromLatin1(sent.query)).queryItemValue("per_page"), perPage);
        pages.append(pageOf(sent));
    }
    // Up to three pages are requested at once, so their arrival order is not fixed. Sorting still
    // exposes a page that is skipped or asked for twice.
    std::sort(pages.begin(), pages.end());
    QList<qint64> expectedPages;
    for (qint64 page = 1; page <= requests; ++page)
        expectedPages.append(page);
    QCOMPARE(pages, expectedPages);
    QVERIFY(ServerTesting::peakRequestsInFlight(*client) <= 3);
}

void TestAPIClientViews::systemMemberships_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<QByteArray>("answer"); // one whole page
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<Memberships>("memberships");

    // The page count is lowered to 1 so that the single scripted answer is the whole load; with 5
    // the client would go on to ask for more pages.
    QByteArray v2Page = fixture("tasks-page-v2.json").replace("\"total_pages\":5", "\"total_pages\":1");
    const Memberships fromFixture{{4301, {{31, 44}}}};
    QTest::newRow("v1 fixture") << 1 << fixture("tasks-v1.json") << QList<qint64>{4211, 4300, 4301} << fromFixture;
    QTest::newRow("v2 fixture") << 2 << v2Page << QList<qint64>{4211, 4300, 4301} << fromFixture;

    const QByteArray items = taskJSON(1, "[]") + "," + taskJSON(2) + "," + taskJSON(3, "null") + "," +
                             taskJSON(4, "[" + bucketJSON(31, 44) + "," + bucketJSON(7, 50) + "]") + "," +
                             taskJSON(6, "[" + bucketJSON(29, 44) + "]") + "," +
                             taskJSON(6, "[" + bucketJSON(31, 44) + "]") + "," +
                             taskJSON(8, "[" + bucketJSON(29, 44) + "]") + "," + taskJSON(8, "[]");
    // Each pair is bucket id, then view id. Tasks 1, 2 and 3 have an empty, a missing and a null
    // list and get no entry. Task 4 keeps both its views in order. For the repeated task 6 the
    // later list replaces the earlier one, so 29 gives way to 31, while the later empty list of
    // task 8 leaves its earlier bucket in place.
    const Memberships expected{{4, {{31, 44}, {7, 50}}}, {6, {{31, 44}}}, {8, {{29, 44}}}};
    QTest::newRow("v2 empty, missing, null, two views, repeated ids")
        << 2 << "{\"items\":[" + items + "],\"total\":8,\"page\":1,\"per_page\":50,\"total_pages\":1}"
        << QList<qint64>{1, 2, 3, 4, 6, 6, 8, 8} << expected;
}

void TestAPIClientViews::systemMemberships()
{
    QFETCH(int, generation);
    QFETCH(QByteArray, answer);
    QFETCH(QList<qint64>, ids);
    QFETCH(Memberships, memberships);
    auto client = makeClient(generation);
    server->script("GET", prefix(generation) + "projects/12/tasks", Reply::json(200, answer));
    const auto outcome = runToEnd(client->loadConstellationSystem(12));
    QVERIFY(outcome.value);
    QCOMPARE(idsOf(outcome.value->tasks), ids);
    QCOMPARE(outcome.value->memberships, memberships);
    QVERIFY(!outcome.value->truncated);
}

void TestAPIClientViews::systemStartsAtMostThreePagesTogether_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<qint64>("pages");
    // The smaller of 3 and the pages left after the first: 1 for 2 pages, 3 for 4 or 9 pages.
    QTest::addColumn<int>("together");
    QTest::newRow("v2, 2 pages: page 2 alone") << 2 << qint64(2) << 1;
    QTest::newRow("v1, 4 pages: pages 2 to 4 together") << 1 << qint64(4) << 3;
    QTest::newRow("v2, 4 pages: pages 2 to 4 together") << 2 << qint64(4) << 3;
    QTest::newRow("v2, 9 pages: still 3") << 2 << qint64(9) << 3;
}

void TestAPIClientViews::systemStartsAtMostThreePagesTogether()
{
    QFETCH(int, generation);
    QFETCH(qint64, pages);
    QFETCH(int, together);
    auto client = makeClient(generation);
    // Page 1 has to be answered at once because it carries the page count, without which no
    // further page is started. The others are held, so the number in flight can be measured while
    // it stands still.
    serveSystem(generation, pages, 2, [](qint64 page, Reply reply) { return page > 1 ? reply.held() : reply; });

    const auto outcome = watch(client->loadConstellationSystem(12));
    QVERIFY(server->waitForRequests(1 + together));
    QTRY_COMPARE(ServerTesting::requestsInFlight(*client), together);
    QTest::qWait(50); // nothing more may start while the held pages wait
    QCOMPARE(server->requests().size(), 1 + together);
    QCOMPARE(server->heldCount(), together);
    // Release until every page has come and gone: each completion starts at most one more.
    while (!outcome->finished) {
        // Releasing once would not be enough for 9 pages, as each later page is held in turn when
        // it arrives. The loop has no limit of its own and ends when the load finishes.
        server->releaseAll();
        QTest::qWait(10);
    }
    QVERIFY(outcome->value);
    QCOMPARE(idsOf(outcome->value->tasks), pageMajorIDs(pages, 2, 600));
    // The client and the server count separately, so the limit is checked at both ends over the
    // whole load, including the pages started after the first releases.
    QCOMPARE(ServerTesting::peakRequestsInFlight(*client), together);
    QCOMPARE(server->maxInFlight(), together);
}

void TestAPIClientViews::systemFifthPageWaitsForAFreeSlot()
{
    auto client = makeClient(2);
    // Pages 2 to 4 wait until released; releasing page 2 frees the slot for page 5.
    serveSystem(2, 12, 1, [](qint64 page, Reply reply) { return page >= 2 && page <= 4 ? reply.held() : reply; });
    // Starts at -1 so that the comparisons fail if page 5 never arrives.
    int requestsBeforePage5 = -1;
    int inFlightWhenPage5Arrived = -1;
    connect(server.get(), &VikunjaTestServer::requestReceived, this, [&](const RecordedRequest& request) {
        if (pageOf(request) == 5) {
            // The request is already in the log when the signal is emitted, so one is subtracted
            // to leave those before it: pages 1 to 4.
            requestsBeforePage5 = int(server->requests().size()) - 1;
            inFlightWhenPage5Arrived = ServerTesting::requestsInFlight(*client);
        }
    });
    const auto outcome = watch(client->loadConstellationSystem(12));
    QVERIFY(server->waitForRequests(4));
    QCOMPARE(ServerTesting::requestsInFlight(*client), 3);
    server->releaseRequests([](const RecordedRequest& request) { return pageOf(request) == 2; });
    // Pages 5 to 12 pass one by one next to the two held pages.
    QTRY_COMPARE(server->requests().size(), 12);
    QCOMPARE(requestsBeforePage5, 4);
    QCOMPARE(inFlightWhenPage5Arrived, 3); // pages 3, 4 and 5 itself
    // All 12 requests have arrived, but pages 3 and 4 are still held, so the load must not have
    // ended yet.
    QVERIFY(!outcome->finished);
    server->releaseAll();
    QVERIFY(waitUntilFinished(outcome));
    QVERIFY(outcome->value);
    QCOMPARE(idsOf(outcome->value->tasks), pageMajorIDs(12, 1, 600));
    QVERIFY(!outcome->value->truncated);
    QCOMPARE(ServerTesting::peakRequestsInFlight(*client), 3);
    QCOMPARE(server->maxInFlight(), 3);
}

void TestAPIClientViews::systemPagesJoinInPageOrder()
{
    // The delays make the later page overtake the earlier ones. Joining in order of arrival would
    // give 4000, 4001 ahead of 2000, and the id comparison would fail.
    auto client = makeClient(1);
    // Completion order 4, 2, 3.
    serveSystem(1, 4, 2, [](qint64 page, Reply reply) {
        if (page == 2)
            return reply.delayed(100);
        if (page == 3)
            return reply.delayed(200);
        return reply;
    });
    const auto outcome = runToEnd(client->loadConstellationSystem(12));
    QVERIFY(outcome.value);
    QCOMPARE(idsOf(outcome.value->tasks), pageMajorIDs(4, 2, 600));
    QCOMPARE(server->requests().size(), 4);
}

void TestAPIClientViews::systemPageFailureFailsTheLoad()
{
    auto client = makeClient(2);
    serveSystem(2, 8, 2, [](qint64 page, Reply reply) {
        // Pages 2 and 4 are held and never released, so the load can finish only if the failure of
        // page 3 ends it without waiting for them. The short delay leaves time for both to arrive,
        // which the count of 4 requests below relies on.
        if (page == 3)
            return Reply::json(500, "{\"message\":\"page 3 broke\"}").delayed(50);
        return page > 1 ? reply.held() : reply;
    });
    const auto outcome = watch(client->loadConstellationSystem(12));
    QVERIFY(waitUntilFinished(outcome, 3000));
    // The message comes from the reply body, and the missing "code" there shows up as an empty
    // optional.
    QCOMPARE(*outcome->errorAs<APIError>(), APIError::http(500, std::nullopt, "page 3 broke"));
    // The held pages were aborted and no page after 4 was started.
    QTRY_COMPARE(server->inFlight(), 0);
    QCOMPARE(ServerTesting::requestsInFlight(*client), 0);
    QCOMPARE(server->requests().size(), 4);
    // One failure gives one report; the pages aborted because of it add none.
    QCOMPARE(reporter->errors.size(), 1);
}

void TestAPIClientViews::systemCancellationAbortsThePages()
{
    auto client = makeClient(1);
    serveSystem(1, 6, 2, [](qint64 page, Reply reply) { return page > 1 ? reply.held() : reply; });
    CancellationSource source;
    const auto outcome = watch(client->loadConstellationSystem(12, source.token()));
    // Cancelling waits until page 1 is answered and pages 2 to 4 are held, so there are running
    // requests to abort and two more pages that must not start.
    QVERIFY(server->waitForRequests(4));
    source.cancel();
    QVERIFY(waitUntilFinished(outcome, 3000));
    QVERIFY(outcome->errorAs<CancellationError>());
    // The server learns of an aborted request a little later than the client, so this polls
    // instead of checking once.
    QTRY_COMPARE(server->inFlight(), 0);
    QCOMPARE(ServerTesting::requestsInFlight(*client), 0);
    QCOMPARE(server->requests().size(), 4);
    // A cancelled load is not reported as an error, unlike the failed page in the test before.
    QVERIFY(reporter->errors.isEmpty());
}

// Runs the tests with a QCoreApplication, which provides the event loop but needs no display. The
// moc file has to be included after the class because a Q_OBJECT class defined in a source file
// gets its meta-object code that way.
QTEST_GUILESS_MAIN(TestAPIClientViews)
#include "tst_apiclientviews.moc"
