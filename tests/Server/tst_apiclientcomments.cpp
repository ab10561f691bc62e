/*
 * Exercises the comment calls of APIClient (list, create, update, delete) against a scripted test
 * server, for both API generations. Each data row carries what differs between the generations,
 * such as the verb, the body or the status. A test obtains a client that has already been through
 * discovery, scripts a reply for one method and path, runs the call to its end, and then checks
 * the decoded result and mostly the recorded request too. The reply has to be scripted before the
 * call runs. The last test makes the list call through an interface pointer instead of the
 * concrete client.
 */
#include "Server/APIClient.h"
#include "Backend/TaskBackend.h"

#include "APIRouteTesting.h"

#include <QtTest>

using namespace RouteTesting;

namespace {

// The created-comment reply, on v2 with "$schema", optionally naming a task.
QByteArray createdComment(int generation, const QByteArray& taskIDKey = {})
{
    QByteArray body = fixture("comment-created-v1.json");
    // The search text must match the fixture byte for byte, because QByteArray::replace leaves the
    // body unchanged when nothing matches.
    if (generation == 2)
        body.replace("{\"id\":903",
                     "{\"$schema\":\"https://tasks.example.org/api/v2/schemas/TaskComment.json\",\"id\":903");
    if (!taskIDKey.isEmpty())
        body.replace("{\"id\":903", "{\"id\":903," + taskIDKey);
    return body;
}

} // namespace

class TestAPIClientComments : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listComments_data();
    void listComments();
    void createComment_data();
    void createComment();
    void updateComment_data();
    void updateComment();
    void deleteComment_data();
    void deleteComment();
    void commentingThroughTheBackend();

private:
    // Rebuilt for every data row, since Qt Test runs init() and cleanup() around each one. Clients
    // are locals of the test functions, so they are gone before cleanup() destroys the server they
    // talk to.
    std::unique_ptr<VikunjaTestServer> server;
};

void TestAPIClientComments::init()
{
    server = std::make_unique<VikunjaTestServer>();
    // These tests judge results and requests only, so no reporting client is installed.
    ErrorReporting::setClient(nullptr);
}

void TestAPIClientComments::cleanup()
{
    server.reset();
}

// The reply differs per generation but the expectations do not, so both fixtures must hold
// comments 901 and 902 in that order.
void TestAPIClientComments::listComments_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<QString>("replyFixture");
    QTest::newRow("v1") << 1 << "comments.json";
    QTest::newRow("v2") << 2 << "comments-page-v2.json";
}

void TestAPIClientComments::listComments()
{
    QFETCH(int, generation);
    QFETCH(QString, replyFixture);
    auto client = discoveredClient(*server, generation);
    server->script("GET", prefix(generation) + "tasks/4211/comments", Reply::fromFixture(200, replyFixture));

    const auto outcome = runToEnd(client->listComments(4211));
    // QVERIFY returns from the test on failure, so the dereferences below run only when there is a
    // value.
    QVERIFY(outcome.value);
    QCOMPARE(outcome.value->size(), 2);
    // The answers carry no task id: every comment belongs to the task asked for, in the server's order.
    QCOMPARE(outcome.value->at(0).id, 901);
    QCOMPARE(outcome.value->at(1).id, 902);
    for (const TaskComment& comment : *outcome.value)
        QCOMPARE(comment.taskID, 4211);
    QCOMPARE(outcome.value->at(1).comment, QStringLiteral("Done **today**"));
    // A single request also shows that the client asks for no second page after these two
    // comments.
    QCOMPARE(server->requests().size(), 1);
    CHECK_SENT(server->requests().first(), generation, Sent{.method = "GET", .path = "tasks/4211/comments"});
    QCOMPARE(server->requests().first().query, QByteArray("page=1&per_page=50"));
}

void TestAPIClientComments::createComment_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    // In v1 the text travels as HTML: "&" becomes "&amp;", "<" becomes "&lt;" and the newline
    // becomes "<br>".
    QTest::newRow("v1 escapes") << 1 << "a & b\nx < y" << QByteArray("PUT")
                                << QByteArray("{\"comment\":\"a &amp; b<br>x &lt; y\"}");
    // Text that already looks like an entity is not passed through: the "&" of "&amp;" is escaped
    // once more, giving "&amp;amp;", so the typed characters survive decoding.
    QTest::newRow("v1 escapes an entity again")
        << 1 << "&amp; >" << QByteArray("PUT") << QByteArray("{\"comment\":\"&amp;amp; &gt;\"}");
    // Only JSON's own escaping applies here: the newline goes out as a backslash followed by "n",
    // while "&" and "<" stay as typed.
    QTest::newRow("v2 sends Markdown unchanged")
        << 2 << "a & b\nx < y" << QByteArray("POST") << QByteArray("{\"comment\":\"a & b\\nx < y\"}");
}

void TestAPIClientComments::createComment()
{
    QFETCH(int, generation);
    QFETCH(QString, text);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    auto client = discoveredClient(*server, generation);
    server->script(method, prefix(generation) + "tasks/4211/comments", Reply::json(201, createdComment(generation)));

    const auto outcome = runToEnd(client->createComment(4211, text));
    QVERIFY(outcome.value);
    QCOMPARE(outcome.value->id, 903);
    QCOMPARE(outcome.value->taskID, 4211);
    QCOMPARE(server->requests().size(), 1);
    CHECK_SENT(server->requests().first(), generation,
               Sent{.method = method, .path = "tasks/4211/comments", .body = body});
}

// The verbs are the reverse of creation: v1 creates with PUT and updates with POST, v2 creates
// with POST and updates with PUT. Escaping follows the same split, so only v1 turns "&" into
// "&amp;".
void TestAPIClientComments::updateComment_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    // A changed comment is replaced whole, never merge-patched.
    QTest::newRow("v1") << 1 << QByteArray("POST") << QByteArray("{\"comment\":\"Booked &amp; paid\"}");
    QTest::newRow("v2") << 2 << QByteArray("PUT") << QByteArray("{\"comment\":\"Booked & paid\"}");
}

void TestAPIClientComments::updateComment()
{
    QFETCH(int, generation);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    auto client = discoveredClient(*server, generation);
    // An answer naming another task still yields a comment of the task asked for.
    server->script(method, prefix(generation) + "tasks/12/comments/5",
                   Reply::json(200, createdComment(generation, "\"task_id\":77")));

    // The task id comes first, then the comment id. They differ, so swapping them would miss the
    // scripted path.
    const auto outcome = runToEnd(client->updateComment(12, 5, QStringLiteral("Booked & paid")));
    QVERIFY(outcome.value);
    QCOMPARE(outcome.value->taskID, 12);
    QCOMPARE(server->requests().size(), 1);
    CHECK_SENT(server->requests().first(), generation,
               Sent{.method = method, .path = "tasks/12/comments/5", .body = body});
}

// Success looks different per generation: v1 answers 200 with a message, v2 answers 204 with no
// body. The client must accept both.
void TestAPIClientComments::deleteComment_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("v1") << 1 << 200 << QByteArray("{\"message\":\"Successfully deleted.\"}");
    QTest::newRow("v2") << 2 << 204 << QByteArray();
}

void TestAPIClientComments::deleteComment()
{
    QFETCH(int, generation);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    auto client = discoveredClient(*server, generation);
    server->script("DELETE", prefix(generation) + "tasks/12/comments/5", Reply::json(status, body));
    QVERIFY(runToEnd(client->deleteComment(12, 5)).value);
    QCOMPARE(server->requests().size(), 1);
    CHECK_SENT(server->requests().first(), generation, Sent{.method = "DELETE", .path = "tasks/12/comments/5"});
}

// The session finds the companion at run time and calls it through its interface.
void TestAPIClientComments::commentingThroughTheBackend()
{
    auto client = discoveredClient(*server, 1);
    server->script("GET", "/api/v1/tasks/4211/comments", Reply::fromFixture(200, "comments.json"));
    // A borrowed pointer: the client keeps ownership and has to outlive the call below.
    TaskBackend* backend = client.get();
    // The cast yields null if the object does not implement CommentingBackend, which the next
    // check turns into a test failure rather than a crash.
    auto* commenting = dynamic_cast<CommentingBackend*>(backend);
    QVERIFY(commenting);
    const auto outcome = runToEnd(commenting->listComments(4211));
    QVERIFY(outcome.value);
    QCOMPARE(outcome.value->size(), 2);
}

QTEST_GUILESS_MAIN(TestAPIClientComments)
#include "tst_apiclientcomments.moc"
