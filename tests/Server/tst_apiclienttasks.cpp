/*
 * Runs the client's task calls against a loopback HTTP server and checks both sides of each
 * exchange: the requests recorded and the value or error handed back. Most tests take a client
 * whose API generation is already settled, script a reply for a method and path, run one
 * asynchronous call to its end and compare. Others put a stateful fake server behind the same
 * loopback server, so that a change is also judged by what ends up stored. The server is new for
 * every test row, because scripts and recorded requests live in it. Most tests have a data table
 * that pairs a generation with the route, verb or body expected there.
 */
#include "Backend/TaskBackend.h"
#include "Server/APIClient.h"

#include "APIRouteTesting.h"
#include "ServerTesting.h"
#include "StatefulVikunja.h"

#include <QNetworkAccessManager>
#include <QtTest>

using namespace RouteTesting;

namespace {

// taskJSON() searches the fixture for this exact text, so the two have to agree byte for byte. If
// they drift apart the replacement finds nothing, and the fixture's own description stays in the
// reply without any error.
const QByteArray storedHTML = "<p>Bring <strong>two</strong> photos &amp; the old one.</p>";
// The same description in Markdown: the strong element becomes a pair of asterisks and the entity
// a bare ampersand. Tests use it wherever a result must be told apart from the HTML one.
const QByteArray storedMarkdown = "Bring **two** photos & the old one.";

// task-single.json under another id and with another description.
QByteArray taskJSON(qint64 id, const QByteArray& description = storedHTML)
{
    // The fixture is edited as text, not decoded and encoded again, so that everything else in the
    // reply stays as recorded.
    QByteArray body = fixture("task-single.json");
    // The opening quote keeps keys that merely end in "id", such as project_id, out of the match.
    // Every occurrence is replaced, including a longer number that begins with these digits.
    body.replace("\"id\":4211", "\"id\":" + QByteArray::number(id));
    // The search text includes the quotes around the old value, while the new value gets its
    // quotes and escapes from the encoder. A description with quotes or line breaks therefore
    // still gives valid JSON.
    body.replace("\"description\":\"" + storedHTML + "\"",
                 "\"description\":" + JSONCoding::encode(QString::fromUtf8(description)));
    return body;
}

// Serves as the expected value of a read and as the starting point for edits. It goes through the
// same decoder as the client's replies, so comparing with it shows that the whole task was passed
// on, not that single fields are decoded correctly.
VikunjaTask storedTask()
{
    return JSONCoding::decode<VikunjaTask>(fixture("task-single.json"));
}

// Keeps the order of the list, so a comparison of the result also checks the order of the tasks.
QList<qint64> idsOf(const QList<VikunjaTask>& tasks)
{
    QList<qint64> ids;
    for (const VikunjaTask& task : tasks)
        ids.append(task.id);
    return ids;
}

// Keeps order and duplicates, so the tests compare the exact list and not just who is in it.
QStringList usernamesOf(const QList<VikunjaUser>& users)
{
    QStringList names;
    for (const VikunjaUser& user : users)
        names.append(user.username);
    return names;
}

} // namespace

// Qt Test calls the private slots as tests. A slot whose name ends in _data fills the table for
// the slot without that ending, which then runs once per row, with init() and cleanup() around
// each run. A test and its table must therefore agree on column names and types, which QFETCH
// looks up at run time.
class TestAPIClientTasks : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void backendSlots_data();
    void backendSlots();
    void invalidateThroughTheBackend();
    void routesWaitForDiscovery();
    void failedDiscoverySendsNothing();

    void listTasks_data();
    void listTasks();
    void readTask_data();
    void readTask();
    void createTask_data();
    void createTask();
    void updateTask_data();
    void updateTask();
    void cancelArrivingWithTheReply_data();
    void cancelArrivingWithTheReply();
    void v1UpdateReadsTheWholeTaskAgain();
    void updateSendsOnlyTheChangedFields_data();
    void updateSendsOnlyTheChangedFields();
    void v2CompletingARepeatingTaskReadsItAgain_data();
    void v2CompletingARepeatingTaskReadsItAgain();
    void readRefusedAfterAStoredChange_data();
    void readRefusedAfterAStoredChange();
    void updateAnswered304ReadsTheTaskAgain();
    void duplicateTask_data();
    void duplicateTask();
    void deleteTask_data();
    void deleteTask();
    void routeFailures_data();
    void routeFailures();

    void replaceTaskLabels_data();
    void replaceTaskLabels();
    void addAndRemoveTaskLabel_data();
    void addAndRemoveTaskLabel();
    void replaceTaskAssignees_data();
    void replaceTaskAssignees();
    void failedAssigneeReplaceReadsNothing();
    void listAssignableUsers_data();
    void listAssignableUsers();
    void statefulServerKeepsTheEditorsChanges_data();
    void statefulServerKeepsTheEditorsChanges();

    void addTaskRelation_data();
    void addTaskRelation();
    void deleteTaskRelation_data();
    void deleteTaskRelation();

private:
    // Created in init() and destroyed in cleanup(). Clients are locals of the test functions, so
    // they are gone before the server they talk to.
    std::unique_ptr<VikunjaTestServer> server;
};

// Runs before every row, not once per test function. Checks such as "exactly one request" rely on
// the record starting empty.
void TestAPIClientTasks::init()
{
    server = std::make_unique<VikunjaTestServer>();
    // The error reporting client is not part of the server, so a new server does not reset it and
    // it has to be cleared separately.
    ErrorReporting::setClient(nullptr);
}

// Qt Test calls this after a failed row as well, so scripts and requests of that row cannot reach
// the next one.
void TestAPIClientTasks::cleanup()
{
    server.reset();
}

// Backend interfaces

void TestAPIClientTasks::backendSlots_data()
{
    QTest::addColumn<int>("generation"); // 0: discovery never ran
    QTest::addColumn<std::optional<APIVersion>>("version");
    QTest::addColumn<TaskDescriptionFormat>("format");
    QTest::newRow("before discovery") << 0 << std::optional<APIVersion>() << TaskDescriptionFormat::html;
    QTest::newRow("v1") << 1 << std::optional<APIVersion>(APIVersion::v1) << TaskDescriptionFormat::html;
    QTest::newRow("v2") << 2 << std::optional<APIVersion>(APIVersion::v2) << TaskDescriptionFormat::markdown;
}

void TestAPIClientTasks::backendSlots()
{
    QFETCH(int, generation);
    QFETCH(std::optional<APIVersion>, version);
    QFETCH(TaskDescriptionFormat, format);
    // Generation 0 takes a client that knows nothing but the base URL. The other rows get one for
    // which discovery is settled without leaving a request in the record, as the last check of
    // this test confirms.
    std::unique_ptr<APIClient> client =
        generation ? discoveredClient(*server, generation) : std::make_unique<APIClient>(server->baseUrl());
    // The calls below go through the interface pointer on purpose: they check what code that knows
    // only the interface gets to see.
    TaskBackend* backend = client.get();
    QCOMPARE(backend->apiVersion(), version);
    // The format follows the generation: HTML on v1 and also while the version is still unknown,
    // Markdown on v2.
    QCOMPARE(backend->descriptionFormat(), format);
    // These casts ask the object at run time whether it also implements the other interfaces. A
    // client that no longer did would give null here, although the code would still compile.
    QVERIFY(dynamic_cast<CommentingBackend*>(backend));
    QVERIFY(dynamic_cast<CompletedTasksBackend*>(backend));
    QVERIFY(dynamic_cast<AttachmentDownloading*>(backend));
    QVERIFY(server->requests().isEmpty());
}

// Invalidating through the interface must affect the client itself: a later call ends as cancelled
// and never reaches the network. No reply is scripted for the read, and the empty record shows
// that none was needed.
void TestAPIClientTasks::invalidateThroughTheBackend()
{
    auto client = discoveredClient(*server, 2);
    TaskBackend* backend = client.get();
    backend->invalidate();
    QVERIFY(client->isInvalidated());
    const auto outcome = runToEnd(backend->readTask(4211));
    QVERIFY(outcome.errorAs<CancellationError>());
    QVERIFY(server->requests().isEmpty());
}

// The client starts without a known version, so a task call has to run discovery first and may
// build its own path only afterwards, since the path contains the version.
void TestAPIClientTasks::routesWaitForDiscovery()
{
    server->setApiVersion(1);
    server->script("GET", "/api/v1/tasks/4211", Reply::fromFixture(200, "task-single.json"));
    APIClient client(server->baseUrl());
    const auto outcome = runToEnd(client.readTask(4211));
    QVERIFY(outcome.value);
    QCOMPARE(outcome.value->id, 4211);
    QStringList paths;
    for (const RecordedRequest& request : server->requests())
        paths.append(request.path);
    // The order is the point of this check: v2 is asked first, v1 after it, and the task route
    // comes last with the prefix that discovery settled on.
    QCOMPARE(paths, QStringList({"/api/v2/info", "/api/v1/info", "/api/v1/tasks/4211"}));
    QCOMPARE(client.apiVersion(), APIVersion::v1);
}

// With both info routes answering 404, no version can be chosen and the call fails with
// discovery's error. The two requests counted are the two info calls, so the deletion itself was
// not sent.
void TestAPIClientTasks::failedDiscoverySendsNothing()
{
    server->script("GET", "/api/v2/info", Reply::fromFixture(404, "error-route-404.json"));
    server->script("GET", "/api/v1/info", Reply::fromFixture(404, "error-route-404.json"));
    APIClient client(server->baseUrl());
    const auto outcome = runToEnd(client.deleteTask(4211));
    const auto error = apiErrorOf(outcome);
    QVERIFY(error);
    QCOMPARE(error->kind(), APIError::Kind::notVikunjaInstance);
    QCOMPARE(server->requests().size(), 2);
}

// Tasks

void TestAPIClientTasks::listTasks_data()
{
    // The path column is relative to the prefix of the generation. An empty project ID lists the
    // tasks of all projects, while 12 moves the call under that project's path.
    QTest::addColumn<int>("generation");
    QTest::addColumn<std::optional<qint64>>("projectID");
    QTest::addColumn<QString>("path");
    QTest::newRow("v1 all") << 1 << std::optional<qint64>() << "tasks";
    QTest::newRow("v1 project") << 1 << std::optional<qint64>(12) << "projects/12/tasks";
    QTest::newRow("v2 all") << 2 << std::optional<qint64>() << "tasks";
    QTest::newRow("v2 project") << 2 << std::optional<qint64>(12) << "projects/12/tasks";
}

void TestAPIClientTasks::listTasks()
{
    QFETCH(int, generation);
    QFETCH(std::optional<qint64>, projectID);
    QFETCH(QString, path);
    auto client = discoveredClient(*server, generation);
    // Both replies announce a single page, each where its generation puts the total: v1 in a
    // header, v2 in the body, where the fixture's 5 is changed to 1. The check for exactly one
    // request below depends on that.
    const Reply reply =
        generation == 2
            ? Reply::json(200, fixture("tasks-page-v2.json").replace("\"total_pages\":5", "\"total_pages\":1"))
            : Reply::fromFixture(200, "tasks-v1.json").withHeader("X-Pagination-Total-Pages", "1");
    server->script("GET", prefix(generation) + path, reply);

    const auto outcome = runToEnd(client->listTasks(projectID));
    QVERIFY(outcome.value);
    QCOMPARE(idsOf(*outcome.value), QList<qint64>({4211, 4300, 4301}));
    QCOMPARE(server->requests().size(), 1);
    const RecordedRequest request = server->requests().first();
    CHECK_SENT(request, generation, Sent{.method = "GET", .path = path});
    // Compared in encoded form, so the escaping is checked too: the filter reads "done = false",
    // with spaces as %20 and the equals sign as %3D. Both generations send the same query, with
    // the first page requested explicitly.
    QCOMPARE(request.query,
             QByteArray("filter=done%20%3D%20false&filter_include_nulls=true&sort_by=due_date&order_by=asc&page=1"
                        "&per_page=50"));
}

void TestAPIClientTasks::readTask_data()
{
    QTest::addColumn<int>("generation");
    QTest::newRow("v1") << 1;
    QTest::newRow("v2") << 2;
}

void TestAPIClientTasks::readTask()
{
    QFETCH(int, generation);
    auto client = discoveredClient(*server, generation);
    server->script("GET", prefix(generation) + "tasks/4211", Reply::fromFixture(200, "task-single.json"));
    const auto outcome = runToEnd(client->readTask(4211));
    QVERIFY(outcome.value);
    // Compares the whole task, so a field lost between reply and result fails here even if no
    // other test looks at it.
    QCOMPARE(*outcome.value, storedTask());
    QCOMPARE(server->requests().size(), 1);
    CHECK_SENT(server->requests().first(), generation, Sent{.method = "GET", .path = "tasks/4211"});
    // Reading one task carries neither the filter nor the paging parameters that a list sends.
    QVERIFY(server->requests().first().query.isEmpty());
}

// The two generations take descriptions differently. For v1 plain text is turned into HTML before
// it is sent, for v2 it goes out as typed. The title is left alone on both, and a missing due date
// leaves its key out of the body instead of sending null.
void TestAPIClientTasks::createTask_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("description");
    QTest::addColumn<std::optional<Instant>>("dueDate");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");

    // The offset is there on purpose: 17:00 at +01:00 is 16:00 UTC, and the bodies below expect
    // that UTC time with milliseconds.
    const std::optional<Instant> due = JSONCoding::parseInstant("2026-12-15T17:00:00+01:00");
    // Traced through: the ampersand becomes &amp;, the line feed becomes <br> and the less-than
    // sign becomes &lt;. The same characters in the title stay as they are.
    QTest::newRow("v1 escapes the description only")
        << 1 << "Tom & <Jerry>"
        << "a & b\nx < y" << std::optional<Instant>() << QByteArray("PUT")
        << QByteArray("{\"title\":\"Tom & <Jerry>\",\"description\":\"a &amp; b<br>x &lt; y\"}");
    // Text that already looks like an entity is escaped like any other, so "&amp; >" is sent as
    // "&amp;amp; &gt;". Leaving it alone would show the user a bare ampersand in place of what was
    // typed.
    QTest::newRow("v1 escapes an entity again") << 1 << "t"
                                                << "&amp; >" << std::optional<Instant>() << QByteArray("PUT")
                                                << QByteArray("{\"title\":\"t\",\"description\":\"&amp;amp; &gt;\"}");
    // Of a carriage return and line feed pair, just the line feed turns into <br>. Quotes get no
    // HTML entity; the backslash before the double quotes is JSON's own escaping.
    QTest::newRow("v1 keeps carriage returns and quotes")
        << 1 << "t"
        << "a\r\nb \"c\" 'd'" << due << QByteArray("PUT")
        << QByteArray("{\"title\":\"t\",\"description\":\"a\\r<br>b \\\"c\\\" 'd'\",\"due_date\":\"2026-12-15T16:00:"
                      "00.000Z\"}");
    // The line feed appears as \n because JSON requires it; nothing is converted to HTML.
    QTest::newRow("v2 sends the text unchanged")
        << 2 << "Tom & <Jerry>"
        << "a & b\nx < y" << due << QByteArray("POST")
        << QByteArray("{\"title\":\"Tom & <Jerry>\",\"description\":\"a & b\\nx < y\",\"due_date\":\"2026-12-15T16:00:"
                      "00.000Z\"}");
}

void TestAPIClientTasks::createTask()
{
    QFETCH(int, generation);
    QFETCH(QString, title);
    QFETCH(QString, description);
    QFETCH(std::optional<Instant>, dueDate);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    auto client = discoveredClient(*server, generation);
    // Creation is a PUT on v1 and a POST on v2. The scripted reply is the same fixture whatever
    // was sent, so what the client did with the input shows in the request body, not in the
    // result.
    server->script(method, prefix(generation) + "projects/12/tasks", Reply::fromFixture(201, "task-single.json"));

    const auto outcome = runToEnd(client->createTask(title, description, dueDate, 12));
    QVERIFY(outcome.value);
    QCOMPARE(outcome.value->id, 4211);
    QCOMPARE(server->requests().size(), 1);
    CHECK_SENT(server->requests().first(), generation,
               Sent{.method = method, .path = "projects/12/tasks", .body = body});
}

void TestAPIClientTasks::updateTask_data()
{
    // The expected description tells where the result was taken from. On v1 it is the server's
    // text whatever the flag says. On v2 it is the reply's text if the description was edited, and
    // otherwise the text the caller passed in.
    QTest::addColumn<int>("generation");
    QTest::addColumn<bool>("descriptionChanged");
    QTest::addColumn<QByteArray>("replyDescription");
    QTest::addColumn<QString>("expectedDescription");

    // The caller's copy of the description; what the server answers differs on purpose.
    const QString sent = QString::fromUtf8(storedMarkdown);
    QTest::newRow("v1 sends everything") << 1 << false << storedHTML << QString::fromUtf8(storedHTML);
    QTest::newRow("v1 ignores the flag") << 1 << true << storedHTML << QString::fromUtf8(storedHTML);
    // Here the reply carries HTML while the caller works in Markdown. Taking the reply's
    // description would replace the caller's text with markup, so the one sent is kept.
    QTest::newRow("v2 unchanged description keeps the sent one") << 2 << false << storedHTML << sent;
    QTest::newRow("v2 changed description takes the reply")
        << 2 << true << QByteArray("Bring **three**") << "Bring **three**";
}

void TestAPIClientTasks::updateTask()
{
    QFETCH(int, generation);
    QFETCH(bool, descriptionChanged);
    QFETCH(QByteArray, replyDescription);
    QFETCH(QString, expectedDescription);
    auto client = discoveredClient(*server, generation);
    const QByteArray method = generation == 2 ? "PATCH" : "POST";
    // Replacing a task is a POST on v1, while v2 takes a PATCH. The change and the read after it
    // are scripted with the same task, so the order of the recorded requests, and not the
    // description, proves that v1 reads again.
    server->script(method, prefix(generation) + "tasks/4211", Reply::json(200, taskJSON(4211, replyDescription)));
    // Generation 1 is read again after the change.
    server->script("GET", prefix(generation) + "tasks/4211", Reply::json(200, taskJSON(4211, replyDescription)));

    // Several fields differ from the fixture, and the ampersand in the title shows further down
    // that a title is not escaped in an update either.
    VikunjaTask task = storedTask();
    task.description = QString::fromUtf8(storedMarkdown);
    task.done = true;
    task.title = QStringLiteral("Renew passport & visa");
    const auto outcome = runToEnd(client->updateTask(task, descriptionChanged));
    QVERIFY(outcome.value);
    QCOMPARE(outcome.value->description, expectedDescription);
    QCOMPARE(outcome.value->id, 4211);

    // The single request on v2 also depends on this task not being completed as a repeating one,
    // which would cause a second read.
    QCOMPARE(server->requests().size(), generation == 2 ? 1 : 2);
    const RecordedRequest request = server->requests().first();
    if (generation == 1)
        CHECK_SENT(server->requests().at(1), 1, Sent{.method = "GET", .path = "tasks/4211"});
    if (generation == 2) {
        // The expected body comes from the same request type and encoder as the client's. The
        // comparison therefore shows which request was chosen and with which flag; the literal
        // checks pin parts of the actual text.
        const QByteArray body = JSONCoding::encode(TaskPatchRequest(task, descriptionChanged));
        // The format header goes only with an edited description, which the body then carries.
        CHECK_SENT(request, generation,
                   Sent{.method = "PATCH",
                        .path = "tasks/4211",
                        .body = body,
                        .contentType = "application/merge-patch+json",
                        .markdownHeader = descriptionChanged});
        // A patch leaves out what it does not change, so the key itself must be absent. An
        // unedited description sent along would be stored again.
        QCOMPARE(request.body.contains("\"description\":"), descriptionChanged);
    } else {
        // The v1 request takes no flag: it carries the whole task, and thus the description even
        // when the caller says it did not change.
        const QByteArray body = JSONCoding::encode(LegacyTaskUpdateRequest(task));
        CHECK_SENT(request, generation, Sent{.method = "POST", .path = "tasks/4211", .body = body});
        // Unlike in creation, the description is not escaped on the way out: the ampersand and the
        // asterisks arrive exactly as the caller's task holds them.
        QVERIFY(request.body.contains("\"description\":\"" + storedMarkdown + "\""));
    }
    QVERIFY(request.body.contains("\"title\":\"Renew passport & visa\""));
}

// Generation 1 answers an update with the stored row merged with the request: labels, attachments and relations
// null. The task handed back must still have them, or the next label change would remove the others.
void TestAPIClientTasks::v1UpdateReadsTheWholeTaskAgain()
{
    StatefulVikunja vikunja(*server, 1);
    Project home;
    home.id = 1;
    home.title = QStringLiteral("Home");
    vikunja.projects.append(home);
    vikunja.labels.append({7, QStringLiteral("Errand"), QString()});
    vikunja.labels.append({8, QStringLiteral("Urgent"), QString()});
    StatefulVikunja::TaskRow row;
    row.task.id = 10;
    row.task.projectID = 1;
    row.task.title = QStringLiteral("Renew passport");
    // A row holds label IDs, not labels. The labels added above must exist under these IDs for
    // materialized() to give a task that carries them.
    row.labelIDs = {7, 8};
    vikunja.tasks.append(row);
    // This client has not run discovery, so it finds the version from the stateful server by
    // itself, and the record contains info requests as well.
    auto client = std::make_unique<APIClient>(server->baseUrl());
    client->setToken(QStringLiteral("tok"), AuthMethod::password);

    // Builds the task in full from the stored row, labels included, as the state the caller holds
    // before editing.
    VikunjaTask edited = vikunja.materialized(vikunja.tasks.first());
    edited.title = QStringLiteral("Renew passport & visa");
    const auto outcome = runToEnd(client->updateTask(edited, false));
    QVERIFY(outcome.value);
    QCOMPARE(outcome.value->title, QStringLiteral("Renew passport & visa"));
    QList<qint64> labelIDs;
    for (const VikunjaLabel& label : outcome.value->labels)
        labelIDs.append(label.id);
    // The labels are checked in the returned task and then in the store: the first could be right
    // while the server had lost them, and the other way round.
    QCOMPARE(labelIDs, QList<qint64>({7, 8}));
    QCOMPARE(vikunja.task(10)->labelIDs, QList<qint64>({7, 8}));
    // The last request being a read shows that the labels came from the server's answer and were
    // not merely copied from the caller's task.
    const RecordedRequest last = server->requests().last();
    QCOMPARE(last.method, QByteArray("GET"));
    QCOMPARE(last.path, QStringLiteral("/api/v1/tasks/10"));
}

void TestAPIClientTasks::updateSendsOnlyTheChangedFields_data()
{
    QTest::addColumn<int>("generation");
    // The verbs expected in order, with the discovery requests left out.
    QTest::addColumn<QStringList>("routes");
    // Generation 2 merges a patch of the changed fields; generation 1 replaces the row, so it is read first.
    QTest::newRow("v1") << 1 << QStringList{"GET", "POST", "GET"};
    QTest::newRow("v2") << 2 << QStringList{"PATCH"};
}

// Another device renamed the task and set its colour and reminders after the caller read it; the caller sets the
// priority and clears the due date. The server ends with both devices' changes.
void TestAPIClientTasks::updateSendsOnlyTheChangedFields()
{
    QFETCH(int, generation);
    QFETCH(QStringList, routes);
    StatefulVikunja vikunja(*server, generation);
    Project home;
    home.id = 1;
    home.title = QStringLiteral("Home");
    vikunja.projects.append(home);
    StatefulVikunja::TaskRow row;
    row.task.id = 10;
    row.task.projectID = 1;
    row.task.title = QStringLiteral("Renew passport");
    // Starts with a due date so that clearing it is a real change that the client has to send.
    row.task.dueDate = Instant::fromSecs(1'800'000'000);
    vikunja.tasks.append(row);
    auto client = std::make_unique<APIClient>(server->baseUrl());
    client->setToken(QStringLiteral("tok"), AuthMethod::password);

    // This snapshot has to be taken before the row is changed below. It stands for what the caller
    // last read, and the difference between it and the edited copy decides which fields are sent.
    const VikunjaTask known = vikunja.materialized(vikunja.tasks.first());
    // Edits the stored row directly, as a change from elsewhere would, without adding a request to
    // the record. The reference stays valid because no task is appended while it is in use.
    VikunjaTask& elsewhere = vikunja.tasks.first().task;
    elsewhere.title = QStringLiteral("Renew passport and ID");
    elsewhere.hexColor = QStringLiteral("FF8800");
    elsewhere.reminders = QList<TaskReminder>{TaskReminder{Instant::fromSecs(1'799'000'000), 0, {}}};
    VikunjaTask mine = known;
    mine.priority = 3;
    mine.dueDate = std::nullopt;
    // The field set holds just the priority and the due date, the two places where the copies
    // differ. The title the caller holds is outdated by now but not in the set, so it must not
    // overwrite the newer one.
    const auto outcome = runToEnd(client->updateTaskFrom(known, mine, TaskFieldSet::differing(known, mine)));
    QVERIFY(outcome.value);

    // Read from the store and not from the result, to see both sets of changes side by side:
    // title, colour and reminder from the other device, priority and cleared due date from the
    // caller.
    const VikunjaTask stored = vikunja.materialized(vikunja.tasks.first());
    QCOMPARE(stored.title, QStringLiteral("Renew passport and ID"));
    QCOMPARE(QString(stored.hexColor), QStringLiteral("FF8800"));
    QCOMPARE(stored.reminders.size(), 1);
    QCOMPARE(stored.priority, 3);
    QVERIFY(!stored.dueDate);
    QCOMPARE(outcome.value->title, stored.title);
    QStringList sent;
    for (const RecordedRequest& request : server->requests()) {
        // The client runs discovery first, and those requests are not part of the route under
        // test.
        if (!request.path.endsWith(QLatin1String("/info")))
            sent.append(QString::fromLatin1(request.method));
    }
    QCOMPARE(sent, routes);
    if (generation == 2) {
        // Clearing needs an explicit null: in a JSON merge patch a missing key means "leave
        // unchanged", so leaving due_date out would keep the old date. No other field may appear
        // in the body.
        QCOMPARE(server->requests().last().body, QByteArray(R"({"due_date":null,"priority":3})"));
        QVERIFY(!server->requests().last().hasHeader("X-Vikunja-Format"));
    }
}

void TestAPIClientTasks::v2CompletingARepeatingTaskReadsItAgain_data()
{
    // The repeat settings of the task as the caller knew it, then those the save sends.
    QTest::addColumn<qint64>("repeatAfter");
    QTest::addColumn<qint64>("repeatMode");
    QTest::addColumn<qint64>("sentRepeatAfter");
    QTest::addColumn<bool>("readsAgain");
    // The interval is in seconds, 86400 being one day. A task counts as repeating with an interval
    // above zero, or with mode 1 and an interval of 0 as in the monthly row.
    QTest::newRow("every day") << qint64(86400) << qint64(0) << qint64(86400) << true;
    QTest::newRow("monthly") << qint64(0) << qint64(1) << qint64(0) << true;
    QTest::newRow("from the completion date") << qint64(3600) << qint64(2) << qint64(3600) << true;
    QTest::newRow("not repeating") << qint64(0) << qint64(0) << qint64(0) << false;
    // The server decides from what it had stored.
    QTest::newRow("the same save ends the repeat") << qint64(86400) << qint64(0) << qint64(0) << true;
    QTest::newRow("the same save starts a repeat") << qint64(0) << qint64(0) << qint64(86400) << false;
}

// Completing a repeating task makes the server untick its checklist in the stored description and reopen it; the
// update's reply still carries the description as it was sent.
void TestAPIClientTasks::v2CompletingARepeatingTaskReadsItAgain()
{
    QFETCH(qint64, repeatAfter);
    QFETCH(qint64, repeatMode);
    QFETCH(qint64, sentRepeatAfter);
    QFETCH(bool, readsAgain);
    auto client = discoveredClient(*server, 2);
    // The two texts differ only in the tick, so the description of the result tells whether the
    // second read was used.
    const QByteArray ticked = "* [x] photos";
    const QByteArray reset = "* [ ] photos";
    server->script("PATCH", "/api/v2/tasks/4211", Reply::json(200, taskJSON(4211, ticked)));
    server->script("GET", "/api/v2/tasks/4211", Reply::json(200, taskJSON(4211, reset)));

    VikunjaTask known = storedTask();
    known.description = QString::fromUtf8(ticked);
    known.repeatAfter = repeatAfter;
    known.repeatMode = repeatMode;
    // Copying the known task first keeps the difference down to the completion and, in the last
    // two rows, the interval. The description is not part of it, so it is not sent.
    VikunjaTask task = known;
    task.done = true;
    task.repeatAfter = sentRepeatAfter;
    const auto outcome = runToEnd(client->updateTaskFrom(known, task, TaskFieldSet::differing(known, task)));
    QVERIFY(outcome.value);
    // In the rows without a second read, the ticked text is both what the caller had and what the
    // reply carried. The request count below is what shows that no read took place.
    QCOMPARE(outcome.value->description, QString::fromUtf8(readsAgain ? reset : ticked));
    QCOMPARE(server->requests().size(), readsAgain ? 2 : 1);
}

void TestAPIClientTasks::readRefusedAfterAStoredChange_data()
{
    QTest::addColumn<int>("generation");
    QTest::newRow("v1") << 1;
    QTest::newRow("v2 repeating") << 2;
}

// A token may change a task and not read one: the change is stored and the read that follows refused. The update
// still succeeds, with the task as sent and what the change's reply gives (on v1, the labels the reply leaves
// out are the caller's).
void TestAPIClientTasks::readRefusedAfterAStoredChange()
{
    QFETCH(int, generation);
    StatefulVikunja vikunja(*server, generation);
    Project home;
    home.id = 1;
    home.title = QStringLiteral("Home");
    vikunja.projects.append(home);
    vikunja.labels.append({7, QStringLiteral("Errand"), QString()});
    StatefulVikunja::TaskRow row;
    row.task.id = 10;
    row.task.projectID = 1;
    row.task.title = QStringLiteral("Water plants");
    row.task.dueDate = Instant::fromSecs(1'900'000'000);
    // On v1 every update is followed by a read, but on v2 one is needed here only when a repeating
    // task is completed. Without the interval the v2 row would not reach the refused read at all.
    row.task.repeatAfter = generation == 2 ? 86400 : 0;
    row.labelIDs = {7};
    vikunja.tasks.append(row);
    // Method and path relative to the API prefix. Writes to the same task stay allowed, so just
    // the read after the change is refused.
    vikunja.forbiddenRoutes = {QStringLiteral("GET tasks/10")};
    auto client = std::make_unique<APIClient>(server->baseUrl());
    client->setToken(QStringLiteral("tk_narrow"), AuthMethod::apiToken);

    // Taken straight from the fake server, because this client is not able to read the task.
    VikunjaTask edited = vikunja.materialized(vikunja.tasks.first());
    edited.done = true;
    const auto outcome = runToEnd(client->updateTask(edited, false));
    QVERIFY(outcome.value);
    // The result is compared with the store after the change and not with the edit, since
    // completing a repeating task lets the server alter the done state and the due date itself.
    const VikunjaTask stored = vikunja.materialized(vikunja.tasks.first());
    QCOMPARE(outcome.value->done, stored.done);
    QCOMPARE(outcome.value->dueDate, stored.dueDate);
    QCOMPARE(outcome.value->labels.size(), 1);
    QCOMPARE(outcome.value->labels.first().id, 7);
    // One write means that the refused read did not make the client send the change again. The
    // check after it confirms that the read was really tried.
    QCOMPARE(vikunja.writes().size(), 1);
    QCOMPARE(server->requests().last().method, QByteArray("GET"));
}

void TestAPIClientTasks::cancelArrivingWithTheReply_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<bool>("creates");
    QTest::newRow("v1 creation") << 1 << true;
    QTest::newRow("v2 creation") << 2 << true;
    QTest::newRow("v2 read") << 2 << false;
}

// The caller cancels just as the server's answer arrives: a task the server has created is handed back so that it
// can be recorded (a retry would create it again); a read simply ends as cancelled.
void TestAPIClientTasks::cancelArrivingWithTheReply()
{
    QFETCH(int, generation);
    QFETCH(bool, creates);
    auto client = discoveredClient(*server, generation);
    const QByteArray method = generation == 2 ? "POST" : "PUT";
    server->script(method, prefix(generation) + "projects/12/tasks", Reply::fromFixture(201, "task-single.json"));
    // Scripted for the creation rows as well, where nobody should ask for it: the final count of
    // one request shows that the created task is taken from the first reply.
    server->script("GET", prefix(generation) + "tasks/4211", Reply::fromFixture(200, "task-single.json"));
    CancellationSource source;
    // The manager emits finished when the reply is complete, which puts the cancellation between
    // the server's answer and the end of the call. The lambda holds the source by reference, so
    // the call has to end within this function, which runToEnd() waits for.
    connect(ServerTesting::manager(*client), &QNetworkAccessManager::finished, this, [&] { source.cancel(); });

    if (creates) {
        const auto outcome =
            runToEnd(client->createTask(QStringLiteral("Renew"), QString(), std::nullopt, 12, source.token()));
        // Makes sure that the cancellation really happened; otherwise the creation would succeed
        // for the ordinary reason and the test would prove nothing.
        QVERIFY(source.token().isCancelled());
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->id, 4211);
    } else {
        const auto outcome = runToEnd(client->readTask(4211, source.token()));
        QVERIFY(source.token().isCancelled());
        QVERIFY(outcome.errorAs<CancellationError>());
    }
    QCOMPARE(server->requests().size(), 1);
}

// A 304 has no body and so no task to hand back, yet it is not a failure. The read that follows
// supplies the result: its Markdown description differs from the HTML of the task passed in, which
// shows the source.
void TestAPIClientTasks::updateAnswered304ReadsTheTaskAgain()
{
    auto client = discoveredClient(*server, 2);
    server->script("PATCH", "/api/v2/tasks/4211", Reply::empty(304));
    server->script("GET", "/api/v2/tasks/4211", Reply::json(200, taskJSON(4211, storedMarkdown)));
    const auto outcome = runToEnd(client->updateTask(storedTask(), false));
    QVERIFY(outcome.value);
    QCOMPARE(outcome.value->description, QString::fromUtf8(storedMarkdown));
    QCOMPARE(server->requests().size(), 2);
    CHECK_SENT(server->requests().at(1), 2, Sent{.method = "GET", .path = "tasks/4211"});
}

void TestAPIClientTasks::duplicateTask_data()
{
    QTest::addColumn<int>("generation");
    QTest::newRow("v1") << 1;
    QTest::newRow("v2") << 2;
}

void TestAPIClientTasks::duplicateTask()
{
    QFETCH(int, generation);
    auto client = discoveredClient(*server, generation);
    const QByteArray method = generation == 2 ? "POST" : "PUT";
    // The path names the original, 4211, while the reply describes the copy under its new ID,
    // 4302. The second read has to use the ID from the reply.
    server->script(method, prefix(generation) + "tasks/4211/duplicate",
                   Reply::fromFixture(201, generation == 2 ? "task-duplicate-v2.json" : "task-duplicate-v1.json"));
    // Scripted on both generations so that a needless read on v1 would be answered, and then show
    // up in the request count and in the description.
    server->script("GET", prefix(generation) + "tasks/4302", Reply::json(200, taskJSON(4302, storedMarkdown)));

    const auto outcome = runToEnd(client->duplicateTask(4211));
    QVERIFY(outcome.value);
    QCOMPARE(outcome.value->id, 4302);
    CHECK_SENT(server->requests().first(), generation, Sent{.method = method, .path = "tasks/4211/duplicate"});
    if (generation == 2) {
        // The copy's description comes back unconverted; the copy read again has it in Markdown.
        QCOMPARE(server->requests().size(), 2);
        CHECK_SENT(server->requests().at(1), 2, Sent{.method = "GET", .path = "tasks/4302"});
        QCOMPARE(outcome.value->description, QString::fromUtf8(storedMarkdown));
    } else {
        // On v1 the reply to the duplication is already the result, so the description is still
        // HTML and the identifier is the one from that reply.
        QCOMPARE(server->requests().size(), 1);
        QCOMPARE(outcome.value->description, QString::fromUtf8(storedHTML));
        QCOMPARE(outcome.value->identifier, QStringLiteral("HOME-19"));
    }
}

void TestAPIClientTasks::deleteTask_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // The rows cover different success statuses with a JSON message, a page that is not JSON, an
    // empty body and an unrelated array. Deleting has to succeed with each, so the outcome may not
    // depend on decoding the body.
    QTest::newRow("v1 message") << 1 << 200 << QByteArray("{\"message\":\"Successfully deleted.\"}");
    QTest::newRow("v1 unreadable body") << 1 << 200 << QByteArray("<html>ok</html>");
    QTest::newRow("v2 no content") << 2 << 204 << QByteArray();
    QTest::newRow("v2 accepted") << 2 << 202 << QByteArray("[]");
}

void TestAPIClientTasks::deleteTask()
{
    QFETCH(int, generation);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    auto client = discoveredClient(*server, generation);
    server->script("DELETE", prefix(generation) + "tasks/4211", Reply::json(status, body));
    const auto outcome = runToEnd(client->deleteTask(4211));
    // Checks for a value and not just for the absence of an error, so a call that never came to an
    // end fails here too.
    QVERIFY(outcome.value);
    QCOMPARE(server->requests().size(), 1);
    CHECK_SENT(server->requests().first(), generation, Sent{.method = "DELETE", .path = "tasks/4211"});
}

void TestAPIClientTasks::routeFailures_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("expectedStatus"); // 0: a decoding failure
    QTest::addColumn<QString>("message");
    // The first two rows are errors reported by the server in the format of each generation. The
    // last two are answers with status 200 that hold no usable task: one is JSON without an ID,
    // the other not JSON at all.
    QTest::newRow("v1 403") << 1 << 403 << QByteArray("{\"code\":3005,\"message\":\"Forbidden.\"}") << 403
                            << "Forbidden.";
    QTest::newRow("v2 problem") << 2 << 412 << fixture("error-v2.json") << 412
                                << "A two factor authentication code is required.";
    QTest::newRow("v1 body without a task") << 1 << 200 << QByteArray("{\"title\":\"no id\"}") << 0 << "";
    QTest::newRow("v2 web page") << 2 << 200 << QByteArray("<html></html>") << 0 << "";
}

void TestAPIClientTasks::routeFailures()
{
    QFETCH(int, generation);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, expectedStatus);
    QFETCH(QString, message);
    auto client = discoveredClient(*server, generation);
    server->script("GET", prefix(generation) + "tasks/4211", Reply::json(status, body));
    const auto outcome = runToEnd(client->readTask(4211));
    QVERIFY(outcome.failed());
    // A decoding failure is a different error type from one the server reports, so the status and
    // message checks below do not apply to it.
    if (expectedStatus == 0) {
        QVERIFY(outcome.errorAs<DecodingError>());
        return;
    }
    const auto error = apiErrorOf(outcome);
    QVERIFY(error);
    // The expected value is wrapped in the same optional type because QCOMPARE needs both sides to
    // match. An error without a status would fail here instead of comparing as 0.
    QCOMPARE(error->statusCode(), std::optional<qint64>(expectedStatus));
    QCOMPARE(error->message(), message);
}

// Labels and assignees of a task

void TestAPIClientTasks::replaceTaskLabels_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<QList<VikunjaLabel>>("labels");
    QTest::addColumn<QString>("replyFixture");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("titles");

    // The second label has no colour. The body below expects it as an empty string, not as a
    // missing key, and the labels in the order given.
    const QList<VikunjaLabel> two{{5, "Errands", "e8e8e8"}, {9, "Home", ""}};
    const QByteArray twoBody = "{\"labels\":[{\"id\":5,\"title\":\"Errands\",\"hex_color\":\"e8e8e8\"},{\"id\":9,"
                               "\"title\":\"Home\",\"hex_color\":\"\"}]}";
    // The server's titles differ from the ones sent: the result is what it answered.
    QTest::newRow("v1") << 1 << two << "labels-bulk-v1.json" << twoBody << QStringList({"Errands", "Home 10"});
    QTest::newRow("v2") << 2 << two << "labels-bulk-v2.json" << twoBody << QStringList({"Errands", "Home 10"});
    // An empty list is a real request that removes all labels. It has to be sent with an empty
    // array and must not be skipped as having nothing to do.
    QTest::newRow("v2 empty") << 2 << QList<VikunjaLabel>() << "labels-bulk-empty-v2.json"
                              << QByteArray("{\"labels\":[]}") << QStringList();
}

void TestAPIClientTasks::replaceTaskLabels()
{
    QFETCH(int, generation);
    QFETCH(QList<VikunjaLabel>, labels);
    QFETCH(QString, replyFixture);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, titles);
    auto client = discoveredClient(*server, generation);
    // Replacing uses the verbs the other way round from creating: PUT on v2 and POST on v1.
    const QByteArray method = generation == 2 ? "PUT" : "POST";
    server->script(method, prefix(generation) + "tasks/4211/labels/bulk",
                   Reply::fromFixture(generation == 2 ? 200 : 201, replyFixture));

    const auto outcome = runToEnd(client->replaceTaskLabels(4211, labels));
    QVERIFY(outcome.value);
    QStringList returned;
    for (const VikunjaLabel& label : *outcome.value)
        returned.append(label.title);
    QCOMPARE(returned, titles);
    QCOMPARE(server->requests().size(), 1);
    CHECK_SENT(server->requests().first(), generation,
               Sent{.method = method, .path = "tasks/4211/labels/bulk", .body = body});
}

void TestAPIClientTasks::addAndRemoveTaskLabel_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<QByteArray>("addMethod");
    QTest::addColumn<QByteArray>("replyBody");
    // One reply body serves both adding and removing. The v2 text is not JSON at all, so both
    // calls have to succeed on the status alone.
    QTest::newRow("v1") << 1 << QByteArray("PUT")
                        << QByteArray("{\"label_id\":5,\"created\":\"2026-12-14T10:00:00Z\"}");
    QTest::newRow("v2") << 2 << QByteArray("POST") << QByteArray("not json");
}

void TestAPIClientTasks::addAndRemoveTaskLabel()
{
    QFETCH(int, generation);
    QFETCH(QByteArray, addMethod);
    QFETCH(QByteArray, replyBody);
    auto client = discoveredClient(*server, generation);
    server->script(addMethod, prefix(generation) + "tasks/4211/labels", Reply::json(201, replyBody));
    server->script("DELETE", prefix(generation) + "tasks/4211/labels/5", Reply::json(200, replyBody));

    // The calls run one after the other, which fixes the positions checked below: adding sends the
    // label ID in the body, removing puts it at the end of the path.
    QVERIFY(runToEnd(client->addTaskLabel(4211, 5)).value);
    QVERIFY(runToEnd(client->removeTaskLabel(4211, 5)).value);
    QCOMPARE(server->requests().size(), 2);
    CHECK_SENT(server->requests().at(0), generation,
               Sent{.method = addMethod, .path = "tasks/4211/labels", .body = "{\"label_id\":5}"});
    CHECK_SENT(server->requests().at(1), generation, Sent{.method = "DELETE", .path = "tasks/4211/labels/5"});
}

void TestAPIClientTasks::replaceTaskAssignees_data()
{
    QTest::addColumn<int>("generation");
    QTest::newRow("v1") << 1;
    QTest::newRow("v2") << 2;
}

void TestAPIClientTasks::replaceTaskAssignees()
{
    QFETCH(int, generation);
    auto client = discoveredClient(*server, generation);
    const QByteArray method = generation == 2 ? "PUT" : "POST";
    server->script(method, prefix(generation) + "tasks/4211/assignees/bulk",
                   Reply::fromFixture(generation == 2 ? 200 : 201,
                                      generation == 2 ? "assignees-bulk-v2.json" : "assignees-bulk-v1.json"));
    // What the server holds afterwards, as the read of the task shows it.
    server->script("GET", prefix(generation) + "tasks/4211",
                   Reply::json(200, taskJSON(4211).replace("\"username\":\"bob\"", "\"username\":\"carol\"")));

    // The second user has no display name; it is still sent, as an empty string.
    const QList<VikunjaUser> assignees{{1, "Ada Lovelace", "ada"}, {2, "", "bob"}};
    const auto outcome = runToEnd(client->replaceTaskAssignees(4211, assignees));
    QVERIFY(outcome.value);
    const QByteArray body = "{\"assignees\":[{\"id\":1,\"name\":\"Ada Lovelace\",\"username\":\"ada\"},{\"id\":2,"
                            "\"name\":\"\",\"username\":\"bob\"}]}";
    CHECK_SENT(server->requests().first(), generation,
               Sent{.method = method, .path = "tasks/4211/assignees/bulk", .body = body});
    // On v2 the reply to the change is the result. On v1 the client reads the task and takes the
    // assignees from there, so the result is what the server holds and not what was asked for.
    if (generation == 2) {
        QCOMPARE(server->requests().size(), 1);
        QCOMPARE(usernamesOf(*outcome.value), QStringList({"ada", "bob"}));
    } else {
        QCOMPARE(server->requests().size(), 2);
        CHECK_SENT(server->requests().at(1), 1, Sent{.method = "GET", .path = "tasks/4211"});
        QCOMPARE(usernamesOf(*outcome.value), QStringList({"ada", "carol"}));
    }
}

// Uses v1 because that is where a successful replacement is followed by a read. When the change is
// refused, the error must come back at once: reading afterwards could hide it behind a valid list.
void TestAPIClientTasks::failedAssigneeReplaceReadsNothing()
{
    auto client = discoveredClient(*server, 1);
    server->script("POST", "/api/v1/tasks/4211/assignees/bulk",
                   Reply::json(403, "{\"code\":3005,\"message\":\"Forbidden.\"}"));
    const auto outcome = runToEnd(client->replaceTaskAssignees(4211, {}));
    const auto error = apiErrorOf(outcome);
    QVERIFY(error);
    QCOMPARE(error->statusCode(), std::optional<qint64>(403));
    QCOMPARE(server->requests().size(), 1);
}

void TestAPIClientTasks::listAssignableUsers_data()
{
    // The generations differ in path and in the name of the search parameter, "s" on v1 and "q" on
    // v2. An empty search still sends its parameter with no value.
    QTest::addColumn<int>("generation");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("replyFixture");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QStringList>("usernames");

    QTest::newRow("v1") << 1 << "car"
                        << "users-projectusers-v1.json"
                        << "projects/12/projectusers" << QByteArray("s=car&page=1&per_page=50")
                        << QStringList({"carol"});
    QTest::newRow("v1 nobody matches") << 1 << ""
                                       << "users-projectusers-v1-empty.json"
                                       << "projects/12/projectusers" << QByteArray("s=&page=1&per_page=50")
                                       << QStringList();
    // The characters are chosen for their meaning in a query: a bare plus sign could be read as a
    // space and a bare ampersand would end the parameter, so they must arrive as %2B and %26.
    QTest::newRow("v2") << 2 << "a+b & c"
                        << "users-search-v2.json"
                        << "projects/12/users/search" << QByteArray("q=a%2Bb%20%26%20c&page=1&per_page=50")
                        << QStringList({"ada", "bob", "bot-reminders"});
    QTest::newRow("v2 nobody matches") << 2 << ""
                                       << "users-search-v2-empty.json"
                                       << "projects/12/users/search" << QByteArray("q=&page=1&per_page=50")
                                       << QStringList();
}

void TestAPIClientTasks::listAssignableUsers()
{
    QFETCH(int, generation);
    QFETCH(QString, search);
    QFETCH(QString, replyFixture);
    QFETCH(QString, path);
    QFETCH(QByteArray, query);
    QFETCH(QStringList, usernames);
    auto client = discoveredClient(*server, generation);
    server->script("GET", prefix(generation) + path, Reply::fromFixture(200, replyFixture));

    const auto outcome = runToEnd(client->listAssignableUsers(12, search));
    // The message tells a call that ended with an error from one that had not ended when the wait
    // was over.
    QVERIFY2(outcome.value, outcome.failed() ? "failed" : "unfinished");
    QCOMPARE(usernamesOf(*outcome.value), usernames);
    QCOMPARE(server->requests().size(), 1);
    CHECK_SENT(server->requests().first(), generation, Sent{.method = "GET", .path = path});
    QCOMPARE(server->requests().first().query, query);
}

void TestAPIClientTasks::statefulServerKeepsTheEditorsChanges_data()
{
    QTest::addColumn<int>("generation");
    QTest::newRow("v1") << 1;
    QTest::newRow("v2") << 2;
}

// The loopback server behind the editor's end-to-end runs: searches, assignees and deletions as the client reads them,
// and the refusals of a real server for what it does not have.
void TestAPIClientTasks::statefulServerKeepsTheEditorsChanges()
{
    // The steps build on each other: the duplicate at the end is expected to carry the assignee
    // set earlier, and the relation counts start from an empty store.
    QFETCH(int, generation);
    StatefulVikunja vikunja(*server, generation);
    Project home;
    home.id = 1;
    home.title = QStringLiteral("Home");
    vikunja.projects.append(home);
    // Only bob is added here; the "ada" in the expected lists comes with the fake server itself.
    vikunja.users.append(VikunjaUser{2, QString(), QStringLiteral("bob")});
    for (const qint64 id : {10, 11}) {
        StatefulVikunja::TaskRow row;
        row.task.id = id;
        row.task.projectID = 1;
        row.task.title = QStringLiteral("Task %1").arg(id);
        vikunja.tasks.append(row);
    }
    auto client = std::make_unique<APIClient>(server->baseUrl());
    client->setToken(QStringLiteral("tok"), AuthMethod::password);

    QCOMPARE(usernamesOf(*runToEnd(client->listAssignableUsers(1, QString())).value), QStringList({"ada", "bob"}));
    // Searching for "BO" finds "bob", so the fake server ignores case.
    QCOMPARE(usernamesOf(*runToEnd(client->listAssignableUsers(1, QStringLiteral("BO"))).value), QStringList{"bob"});
    QVERIFY(runToEnd(client->listAssignableUsers(1, QStringLiteral("nobody"))).value->isEmpty());

    const auto assigned = runToEnd(client->replaceTaskAssignees(10, {VikunjaUser{2, {}, QStringLiteral("bob")}}));
    QVERIFY(assigned.value);
    QCOMPARE(usernamesOf(*assigned.value), QStringList{"bob"});
    QCOMPARE(vikunja.task(10)->task.assignees.size(), 1);
    // User 99 does not exist on the server, so the replacement is refused as a whole. The assignee
    // stored before must still be there afterwards.
    const auto stranger = runToEnd(client->replaceTaskAssignees(10, {VikunjaUser{99, {}, QStringLiteral("eve")}}));
    QVERIFY(stranger.errorAs<APIError>());
    QCOMPARE(vikunja.task(10)->task.assignees.size(), 1);

    QVERIFY(!runToEnd(client->addTaskRelation(10, 11, TaskRelationKind::precedes)).failed());
    // One call stores two rows, one for each direction. Deleting by naming a single direction must
    // remove both, and deleting again then fails because nothing is left to find.
    QCOMPARE(vikunja.relations.size(), 2);
    QVERIFY(!runToEnd(client->deleteTaskRelation(10, 11, TaskRelationKind::precedes)).failed());
    QVERIFY(vikunja.relations.isEmpty());
    QVERIFY(runToEnd(client->deleteTaskRelation(10, 11, TaskRelationKind::precedes)).errorAs<APIError>());

    const auto copy = runToEnd(client->duplicateTask(10));
    QVERIFY(copy.value);
    QCOMPARE(copy.value->title, QStringLiteral("Task 10"));
    QCOMPARE(usernamesOf(copy.value->assignees), QStringList{"bob"});
    // Copying links the two tasks both ways: the copy names its original under "copiedfrom", and
    // the original, looked up in the store, names the copy under "copiedto".
    QCOMPARE(copy.value->relatedTasks.value(QStringLiteral("copiedfrom")).size(), 1);
    QCOMPARE(vikunja.materialized(*vikunja.task(10)).relatedTasks.value(QStringLiteral("copiedto")).size(), 1);

    // 404 is the ID of an attachment that task 10 does not have, not a status code.
    QVERIFY(runToEnd(client->deleteTaskAttachment(10, 404)).errorAs<APIError>());
}

// Relations

void TestAPIClientTasks::addTaskRelation_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<QByteArray>("method");
    QTest::newRow("v1") << 1 << QByteArray("PUT");
    QTest::newRow("v2") << 2 << QByteArray("POST");
}

void TestAPIClientTasks::addTaskRelation()
{
    QFETCH(int, generation);
    QFETCH(QByteArray, method);
    auto client = discoveredClient(*server, generation);
    server->script(method, prefix(generation) + "tasks/4211/relations",
                   Reply::fromFixture(201, generation == 2 ? "relation-created-v2.json" : "relation-created-v1.json"));

    // The related task travels in the body and the task itself in the path. The IDs and the
    // creation time checked below come from the reply, since the call passes no time.
    const auto outcome = runToEnd(client->addTaskRelation(4211, 4300, TaskRelationKind::related));
    QVERIFY(outcome.value);
    QCOMPARE(outcome.value->taskID, 4211);
    QCOMPARE(outcome.value->otherTaskID, 4300);
    QCOMPARE(outcome.value->relationKind, TaskRelationKind::related);
    QVERIFY(outcome.value->created);
    // Only the one direction is sent.
    QCOMPARE(server->requests().size(), 1);
    CHECK_SENT(server->requests().first(), generation,
               Sent{.method = method,
                    .path = "tasks/4211/relations",
                    .body = "{\"other_task_id\":4300,\"relation_kind\":\"related\"}"});
}

void TestAPIClientTasks::deleteTaskRelation_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<TaskRelationKind>("kind");
    // The path runs from the task over the kind to the other task: 7, then for example
    // "parenttask", then 3. The kinds appear in lower case without separators, unlike the
    // enumerators. Swapping the two IDs would address the opposite direction.
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // As with deleting a task, the bodies range from a message to nothing to plain garbage, and
    // none of them may turn a successful status into an error.
    QTest::newRow("v1 parent task") << 1 << TaskRelationKind::parentTask << "tasks/7/relations/parenttask/3" << 200
                                    << QByteArray("{\"message\":\"Successfully deleted.\"}");
    QTest::newRow("v2 copied from") << 2 << TaskRelationKind::copiedFrom << "tasks/7/relations/copiedfrom/3" << 204
                                    << QByteArray();
    QTest::newRow("v2 duplicate of") << 2 << TaskRelationKind::duplicateOf << "tasks/7/relations/duplicateof/3" << 200
                                     << QByteArray("garbage");
}

void TestAPIClientTasks::deleteTaskRelation()
{
    QFETCH(int, generation);
    QFETCH(TaskRelationKind, kind);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    auto client = discoveredClient(*server, generation);
    server->script("DELETE", prefix(generation) + path, Reply::json(status, body));
    QVERIFY(runToEnd(client->deleteTaskRelation(7, 3, kind)).value);
    QCOMPARE(server->requests().size(), 1);
    CHECK_SENT(server->requests().first(), generation, Sent{.method = "DELETE", .path = path});
}

// Starts a QCoreApplication, which gives the network calls their event loop without needing a
// display. The moc output is included after it because the class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestAPIClientTasks)
#include "tst_apiclienttasks.moc"
