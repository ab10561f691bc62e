/*
 * Runs the project and label calls of the API client against a scripted test server and checks
 * both the decoded result and the requests that were sent. A test builds a client for API
 * generation 1 or 2, queues replies by method and path, and drives one call to its end with
 * runToEnd. It then compares the outcome with the scripted reply and the server's request record
 * with the expected method, path and body. The data functions supply the rows, mostly one per
 * generation, because the two differ in methods, query keys and paging. Replies must be queued
 * before the call starts, and the server is replaced for each row, so request counts start afresh.
 */
#include "Server/APIClient.h"

#include "APIRouteTesting.h"

#include <QtTest>

using namespace RouteTesting;

namespace {

// One project as a server answers it; v2 objects start with "$schema".
QByteArray projectJSON(int generation, const QByteArray& description, qint64 maxPermission,
                       const QByteArray& position = "131072.5")
{
    QByteArray body = "{";
    if (generation == 2)
        body += "\"$schema\":\"https://tasks.example.org/api/v2/schemas/Project.json\",";
    // The description passes through the JSON encoder, which also adds its quotes, so texts such
    // as "a <b> & c" can be given plainly. The position is pasted in as raw number text, so
    // "65536" and "131072.5" reach the client exactly as a row spells them.
    body += "\"id\":12,\"title\":\"Home\",\"description\":" + JSONCoding::encode(QString::fromUtf8(description)) +
            ",\"identifier\":\"HOME\",\"hex_color\":\"1973ff\",\"parent_project_id\":0,\"owner\":{\"id\":1,\"name\":"
            "\"Ada Lovelace\",\"username\":\"ada\",\"created\":\"2025-03-14T09:26:53+01:00\",\"updated\":\"2026-10-"
            "02T18:04:11+02:00\"},\"is_archived\":false,\"background_information\":null,\"background_blur_hash\":\"\","
            "\"is_favorite\":false,\"position\":" +
            position + ",\"views\":null,\"max_permission\":" + QByteArray::number(maxPermission) +
            ",\"created\":\"2025-03-14T09:26:53+01:00\",\"updated\":\"2026-12-14T10:00:00+01:00\"}";
    return body;
}

// The id is 9 whatever label a test asks for, so a result with id 9 was read from the reply. The
// title goes between quotes without encoding and must therefore hold nothing that JSON would
// escape; the description is encoded.
QByteArray labelJSON(int generation, const QByteArray& title, const QByteArray& description)
{
    QByteArray body = "{";
    if (generation == 2)
        body += "\"$schema\":\"https://tasks.example.org/api/v2/schemas/Label.json\",";
    return body + "\"id\":9,\"title\":\"" + title +
           "\",\"description\":" + JSONCoding::encode(QString::fromUtf8(description)) +
           ",\"hex_color\":\"1973ff\",\"created_by\":{\"id\":1,\"name\":\"Ada Lovelace\",\"username\":\"ada\","
           "\"created\":\"2025-03-14T09:26:53+01:00\",\"updated\":\"2026-10-02T18:04:11+02:00\"},\"created\":\"2025-04-"
           "01T08:00:00+02:00\",\"updated\":\"2026-12-14T10:00:00+01:00\"}";
}

// Apart from the description, the values equal those of projectJSON, so an update made with this
// draft changes at most the description. They are given by position and have to follow the member
// order of ProjectDraft.
ProjectDraft homeDraft(const QString& description)
{
    return ProjectDraft{"Home", description, "HOME", "1973ff", 0, false, false};
}

// The part of a request body that creation and both kinds of project update share; it has to agree
// with homeDraft. Title and description are left to the tests because one v2 row sends no
// description. There is no comma at either end, so the caller adds them.
const QByteArray homeFields = "\"identifier\":\"HOME\",\"hex_color\":\"1973ff\",\"parent_project_id\":0,"
                              "\"is_archived\":false,\"is_favorite\":false";

} // namespace

// Qt Test runs the private slots as tests, apart from init, cleanup and those ending in _data. A
// slot named like a test plus _data fills that test's table, and the test then runs once per row,
// with init before and cleanup after each run.
class TestAPIClientProjects : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listProjects_data();
    void listProjects();
    void pseudoProjectsOnEveryPageAreKeptOnce_data();
    void pseudoProjectsOnEveryPageAreKeptOnce();
    void createProject_data();
    void createProject();
    void updateProjectOnV1_data();
    void updateProjectOnV1();
    void updateProjectOnV2_data();
    void updateProjectOnV2();
    void updateProjectAnswered304ReadsItAgain();
    void failedReadSendsNoChange_data();
    void failedReadSendsNoChange();
    void deleteProject_data();
    void deleteProject();

    void listLabels_data();
    void listLabels();
    void createLabel_data();
    void createLabel();
    void updateLabel_data();
    void updateLabel();
    void deleteLabel_data();
    void deleteLabel();

private:
    // Lives for one row only. The exact request counts in the tests rely on this, since a kept
    // server would still hold the requests and unused replies of the row before.
    std::unique_ptr<VikunjaTestServer> server;
};

void TestAPIClientProjects::init()
{
    server = std::make_unique<VikunjaTestServer>();
    // The reporting client is not part of the server object, so a new server alone would not clear
    // it.
    ErrorReporting::setClient(nullptr);
}

void TestAPIClientProjects::cleanup()
{
    // The test's client is a local variable and is already destroyed here, also when a failed
    // check made the test return early, so the server goes last.
    server.reset();
}

// Projects

void TestAPIClientProjects::listProjects_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<QByteArray>("query");
    // The query is compared as one string, so the order of its parameters counts too. The rows
    // differ only in the key of the empty search: "s" in v1, "q" in v2.
    QTest::newRow("v1") << 1 << QByteArray("expand=permissions&is_archived=true&s=&page=1&per_page=50");
    QTest::newRow("v2") << 2 << QByteArray("expand=permissions&is_archived=true&q=&page=1&per_page=50");
}

void TestAPIClientProjects::listProjects()
{
    QFETCH(int, generation);
    QFETCH(QByteArray, query);
    auto client = discoveredClient(*server, generation);
    const QByteArray list = fixture("projects.json");
    // Both generations get the same six projects: v1 as a bare array, v2 wrapped in a page object
    // with the total. The v1 reply is given no page count header here, and the client must still
    // stop after one request.
    server->script("GET", prefix(generation) + "projects",
                   generation == 2 ? Reply::json(200, v2Page(list, 6)) : Reply::json(200, list));

    const auto outcome = runToEnd(client->listProjects());
    QVERIFY(outcome.value);
    QList<qint64> ids;
    for (const Project& project : *outcome.value)
        ids.append(project.id);
    // The order of the list is kept, and the negative ids of the pseudo projects are not dropped.
    // The two checks below use it: index 3 is project 12 and index 4 is project 13.
    QCOMPARE(ids, QList<qint64>({-1, -3, 3, 12, 13, 20}));
    QCOMPARE(outcome.value->at(3).maxPermission, 2);
    QCOMPARE(outcome.value->at(4).isArchived, true);
    QCOMPARE(server->requests().size(), 1);
    CHECK_SENT(server->requests().first(), generation, Sent{.method = "GET", .path = "projects"});
    QCOMPARE(server->requests().first().query, query);
}

void TestAPIClientProjects::pseudoProjectsOnEveryPageAreKeptOnce_data()
{
    QTest::addColumn<int>("generation");
    QTest::newRow("v1") << 1;
    QTest::newRow("v2") << 2;
}

// The server puts Favorites and every saved filter on every page of the project list.
void TestAPIClientProjects::pseudoProjectsOnEveryPageAreKeptOnce()
{
    QFETCH(int, generation);
    auto client = discoveredClient(*server, generation);
    const auto item = [](qint64 id) { return "{\"id\":" + QByteArray::number(id) + ",\"title\":\"P\"}"; };
    const QByteArray pseudo = item(-1) + "," + item(-3);
    // The pages hold 4 + 3 = 7 entries but only 5 different projects, since -1 and -3 come twice.
    // A client that merely joined the pages would return 7.
    const QList<QByteArray> pages{pseudo + "," + item(3) + "," + item(12), pseudo + "," + item(13)};
    // The reply depends on the page asked for, so a handler takes the place of fixed replies. It
    // refers to locals of this test, so requests may arrive only while the test is running.
    server->setHandler([&](const RecordedRequest& request) -> std::optional<Reply> {
        if (request.path != prefix(generation) + "projects")
            return std::nullopt;
        // Pages count from 1, the list from 0: page=1 picks pages[0]. A missing or too large page
        // number makes value() return an empty text, which becomes the empty array "[]" instead of
        // an out-of-range access.
        const qint64 page = QUrlQuery(QString::fromLatin1(request.query)).queryItemValue("page").toLongLong();
        const QByteArray items = "[" + pages.value(page - 1) + "]";
        if (generation == 2) {
            return Reply::json(200, "{\"items\":" + items + ",\"total\":5,\"page\":" + QByteArray::number(page) +
                                        ",\"per_page\":50,\"total_pages\":2}");
        }
        // v1 tells the number of pages in a header, while v2 has it as total_pages in the body.
        return Reply::json(200, items).withHeader("x-pagination-total-pages", "2");
    });

    const auto outcome = runToEnd(client->listProjects());
    QVERIFY(outcome.value);
    QList<qint64> ids;
    for (const Project& project : *outcome.value)
        ids.append(project.id);
    // Each id stays where it was first seen, so 13 from the second page follows 12 directly.
    QCOMPARE(ids, QList<qint64>({-1, -3, 3, 12, 13}));
    // Two requests mean that the second page was fetched and that the client did not ask for a
    // third.
    QCOMPARE(server->requests().size(), 2);
}

void TestAPIClientProjects::createProject_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<QByteArray>("method");
    // The permission in the reply body is kept apart from the one the caller should see, because
    // they differ in v1: 0 comes in and 2 must come out.
    QTest::addColumn<qint64>("replyPermission");
    QTest::addColumn<qint64>("permission");
    // A v1 server answers a creation with permission 0 although its creator owns the project.
    QTest::newRow("v1") << 1 << QByteArray("PUT") << qint64(0) << qint64(2);
    // The methods are not the same across generations: v1 creates with PUT and updates with POST,
    // v2 creates with POST and updates with PATCH.
    QTest::newRow("v2") << 2 << QByteArray("POST") << qint64(2) << qint64(2);
}

void TestAPIClientProjects::createProject()
{
    QFETCH(int, generation);
    QFETCH(QByteArray, method);
    QFETCH(qint64, replyPermission);
    QFETCH(qint64, permission);
    auto client = discoveredClient(*server, generation);
    server->script(method, prefix(generation) + "projects",
                   Reply::json(201, projectJSON(generation, "a <b> & c", replyPermission)));

    // The description goes unchanged, also to v1: only task and comment texts are escaped.
    const auto outcome = runToEnd(client->createProject(homeDraft("a <b> & c")));
    QVERIFY(outcome.value);
    QCOMPARE(outcome.value->id, 12);
    QCOMPARE(outcome.value->maxPermission, permission);
    QCOMPARE(server->requests().size(), 1);
    // The markup characters are expected literally, without HTML entities. No position is sent.
    const QByteArray body = "{\"title\":\"Home\",\"description\":\"a <b> & c\"," + homeFields + "}";
    CHECK_SENT(server->requests().first(), generation, Sent{.method = method, .path = "projects", .body = body});
}

void TestAPIClientProjects::updateProjectOnV1_data()
{
    QTest::addColumn<QByteArray>("position");
    QTest::addColumn<qint64>("readPermission");
    // The position is read as a number and written back as text. One row has a fraction and one
    // has none, so 131072.5 must not be rounded and 65536 must not gain a decimal part or an
    // exponent. The permissions differ as well, so a fixed value could not pass both rows.
    QTest::newRow("fractional position, read-write") << QByteArray("131072.5") << qint64(1);
    QTest::newRow("whole position, admin") << QByteArray("65536") << qint64(2);
}

void TestAPIClientProjects::updateProjectOnV1()
{
    QFETCH(QByteArray, position);
    QFETCH(qint64, readPermission);
    auto client = discoveredClient(*server, 1);
    // As the server answers a single project: 0 in the body, the user's right in a header.
    server->script("GET", "/api/v1/projects/12",
                   Reply::json(200, projectJSON(1, "<p>old</p>", 0, position))
                       .withHeader("x-max-permission", QByteArray::number(readPermission)));
    // This reply has no permission header, unlike the read, and its description differs from the
    // one read. That way the checks can tell which of the two replies each value came from.
    server->script("POST", "/api/v1/projects/12", Reply::json(200, projectJSON(1, "new <b>", 0, position)));

    const auto outcome = runToEnd(client->updateProject(12, homeDraft("new <b>")));
    QVERIFY(outcome.value);
    // The reply's 0 is no right at all; the read's header carried the user's.
    QCOMPARE(outcome.value->maxPermission, readPermission);
    QCOMPARE(outcome.value->description, QStringLiteral("new <b>"));

    QCOMPARE(server->requests().size(), 2);
    CHECK_SENT(server->requests().at(0), 1, Sent{.method = "GET", .path = "projects/12"});
    // The server writes every column: without its position the project would jump to the top of its siblings.
    const QByteArray body =
        "{\"title\":\"Home\",\"description\":\"new <b>\"," + homeFields + ",\"position\":" + position + "}";
    CHECK_SENT(server->requests().at(1), 1, Sent{.method = "POST", .path = "projects/12", .body = body});
}

void TestAPIClientProjects::updateProjectOnV2_data()
{
    QTest::addColumn<QString>("draftDescription");
    QTest::addColumn<QByteArray>("replyDescription");
    // Decides two things together: whether the body contains a description and whether the request
    // carries the Markdown format header.
    QTest::addColumn<bool>("sendsDescription");
    QTest::addColumn<QString>("expectedDescription");

    // The read (with the format header) gives Markdown "**old**"; without the header the reply carries the HTML.
    QTest::newRow("unchanged description stays out")
        << "**old**" << QByteArray("<p><strong>old</strong></p>") << false << "**old**";
    // The draft differs from the "**old**" that was read, so it is sent, and the reply comes back
    // in Markdown too.
    QTest::newRow("changed description goes in Markdown") << "**new**" << QByteArray("**new**") << true << "**new**";
    // An empty description is a change like any other: it must go out as "description":"" because
    // leaving the member out would keep the old text.
    QTest::newRow("emptied description goes") << "" << QByteArray("") << true << "";
}

void TestAPIClientProjects::updateProjectOnV2()
{
    QFETCH(QString, draftDescription);
    QFETCH(QByteArray, replyDescription);
    QFETCH(bool, sendsDescription);
    QFETCH(QString, expectedDescription);
    auto client = discoveredClient(*server, 2);
    server->script("GET", "/api/v2/projects/12", Reply::json(200, projectJSON(2, "**old**", 2)));
    server->script("PATCH", "/api/v2/projects/12", Reply::json(200, projectJSON(2, replyDescription, 2)));

    const auto outcome = runToEnd(client->updateProject(12, homeDraft(draftDescription)));
    QVERIFY(outcome.value);
    // In the unchanged row the reply holds HTML, so taking the description from it would give
    // "<p><strong>old</strong></p>" instead of the expected "**old**".
    QCOMPARE(outcome.value->description, expectedDescription);

    QCOMPARE(server->requests().size(), 2);
    CHECK_SENT(server->requests().at(0), 2, Sent{.method = "GET", .path = "projects/12"});
    // The comma belongs to the optional part, so the body stays valid JSON either way: "**new**"
    // gives "description":"**new**", in front of the shared fields, and an unchanged text gives
    // nothing at all.
    const QByteArray description =
        sendsDescription ? "\"description\":" + JSONCoding::encode(draftDescription) + "," : QByteArray();
    // Unlike in v1, no position is sent: a merge patch leaves members it does not name as they
    // are.
    const QByteArray body = "{\"title\":\"Home\"," + description + homeFields + "}";
    CHECK_SENT(server->requests().at(1), 2,
               Sent{.method = "PATCH",
                    .path = "projects/12",
                    .body = body,
                    .contentType = "application/merge-patch+json",
                    .markdownHeader = sendsDescription});
}

void TestAPIClientProjects::updateProjectAnswered304ReadsItAgain()
{
    auto client = discoveredClient(*server, 2);
    server->script("GET", "/api/v2/projects/12", Reply::json(200, projectJSON(2, "**old**", 2)));
    // A 304 has no body, so this reply offers no project to decode and the client has to get one
    // by another read.
    server->script("PATCH", "/api/v2/projects/12", Reply::empty(304));
    // The second reply for the same GET is used for the second read. Only its position differs, 7
    // instead of 131072.5, so the result shows which read it was taken from.
    server->script("GET", "/api/v2/projects/12", Reply::json(200, projectJSON(2, "**old**", 2, "7")));
    const auto outcome = runToEnd(client->updateProject(12, homeDraft("**old**")));
    QVERIFY(outcome.value);
    QCOMPARE(outcome.value->position, 7.0);
    // The read, the patch answered with 304, and the read after it.
    QCOMPARE(server->requests().size(), 3);
}

void TestAPIClientProjects::failedReadSendsNoChange_data()
{
    QTest::addColumn<int>("generation");
    QTest::newRow("v1") << 1;
    QTest::newRow("v2") << 2;
}

void TestAPIClientProjects::failedReadSendsNoChange()
{
    QFETCH(int, generation);
    auto client = discoveredClient(*server, generation);
    // Only the read has a reply. An update depends on it in both generations: v1 needs the stored
    // position and the permission, v2 the old description to compare with the draft.
    server->script("GET", prefix(generation) + "projects/12",
                   Reply::json(403, "{\"code\":3001,\"message\":\"You do not have access to this project.\"}"));
    const auto outcome = runToEnd(client->updateProject(12, homeDraft("x")));
    const auto error = apiErrorOf(outcome);
    // Has to come before the next line, which dereferences the error; a failed QVERIFY leaves the
    // function.
    QVERIFY(error);
    QCOMPARE(error->statusCode(), std::optional<qint64>(403));
    // The one request is the read itself, so no write followed it.
    QCOMPARE(server->requests().size(), 1);
}

void TestAPIClientProjects::deleteProject_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("v1") << 1 << 200 << QByteArray("{\"message\":\"Successfully deleted.\"}");
    QTest::newRow("v2") << 2 << 204 << QByteArray();
    // The body is not JSON. A deletion with a success status must count as done all the same, so
    // its body must not decide the outcome.
    QTest::newRow("v2 odd body") << 2 << 200 << QByteArray("<html/>");
}

void TestAPIClientProjects::deleteProject()
{
    QFETCH(int, generation);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    auto client = discoveredClient(*server, generation);
    server->script("DELETE", prefix(generation) + "projects/12", Reply::json(status, body));
    QVERIFY(runToEnd(client->deleteProject(12)).value);
    QCOMPARE(server->requests().size(), 1);
    CHECK_SENT(server->requests().first(), generation, Sent{.method = "DELETE", .path = "projects/12"});
}

// Labels

void TestAPIClientProjects::listLabels_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<QByteArray>("query");
    // Labels are asked for without the permission and archive parameters of the project list.
    QTest::newRow("v1") << 1 << QByteArray("s=&page=1&per_page=50");
    QTest::newRow("v2") << 2 << QByteArray("q=&page=1&per_page=50");
}

void TestAPIClientProjects::listLabels()
{
    QFETCH(int, generation);
    QFETCH(QByteArray, query);
    auto client = discoveredClient(*server, generation);
    const QByteArray list = fixture("labels.json");
    server->script("GET", prefix(generation) + "labels",
                   generation == 2 ? Reply::json(200, v2Page(list, 3)) : Reply::json(200, list));
    const auto outcome = runToEnd(client->listLabels());
    QVERIFY(outcome.value);
    QCOMPARE(outcome.value->size(), 3);
    // The extra parentheses keep the commas inside the braces from being taken as separators
    // between macro arguments.
    QCOMPARE(outcome.value->at(1), (VikunjaLabel{9, "Home 10", "1973ff"}));
    CHECK_SENT(server->requests().first(), generation, Sent{.method = "GET", .path = "labels"});
    QCOMPARE(server->requests().first().query, query);
}

void TestAPIClientProjects::createLabel_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<QByteArray>("method");
    QTest::newRow("v1") << 1 << QByteArray("PUT");
    QTest::newRow("v2") << 2 << QByteArray("POST");
}

void TestAPIClientProjects::createLabel()
{
    QFETCH(int, generation);
    QFETCH(QByteArray, method);
    auto client = discoveredClient(*server, generation);
    server->script(method, prefix(generation) + "labels", Reply::json(201, labelJSON(generation, "Home 10", "")));
    const auto outcome = runToEnd(client->createLabel(LabelDraft{"Home 10", "1973ff"}));
    QVERIFY(outcome.value);
    // The result is compared with id, title and colour alone, although the reply also holds a
    // description, a creator and dates.
    QCOMPARE(*outcome.value, (VikunjaLabel{9, "Home 10", "1973ff"}));
    CHECK_SENT(server->requests().first(), generation,
               Sent{.method = method, .path = "labels", .body = "{\"title\":\"Home 10\",\"hex_color\":\"1973ff\"}"});
}

void TestAPIClientProjects::updateLabel_data()
{
    QTest::addColumn<int>("generation");
    QTest::newRow("v1") << 1;
    QTest::newRow("v2") << 2;
}

void TestAPIClientProjects::updateLabel()
{
    QFETCH(int, generation);
    auto client = discoveredClient(*server, generation);
    // The reply is queued in both generations, but only v1 is expected to fetch it; the request
    // counts below check that.
    server->script("GET", prefix(generation) + "labels/7",
                   Reply::json(200, labelJSON(generation, "Home", "<p>House stuff</p>")));
    const QByteArray method = generation == 2 ? "PATCH" : "POST";
    server->script(method, prefix(generation) + "labels/7", Reply::json(200, labelJSON(generation, "Home 10", "")));

    // Label 7 is updated while the scripted reply says id 9, so the comparison below shows that
    // the returned label is built from the reply and not from the arguments.
    const auto outcome = runToEnd(client->updateLabel(7, LabelDraft{"Home 10", "1973ff"}));
    QVERIFY(outcome.value);
    QCOMPARE(*outcome.value, (VikunjaLabel{9, "Home 10", "1973ff"}));
    // The closing brace is missing on purpose: v2 adds it directly, v1 first appends the
    // description.
    const QByteArray fields = "{\"title\":\"Home 10\",\"hex_color\":\"1973ff\"";
    if (generation == 2) {
        // A merge patch keeps the description; nothing in it is rich text, so no format header either.
        QCOMPARE(server->requests().size(), 1);
        CHECK_SENT(server->requests().first(), 2,
                   Sent{.method = "PATCH",
                        .path = "labels/7",
                        .body = fields + "}",
                        .contentType = "application/merge-patch+json",
                        .markdownHeader = false});
    } else {
        // v1 writes every column: the stored description goes along or the change wipes it.
        QCOMPARE(server->requests().size(), 2);
        CHECK_SENT(server->requests().at(0), 1, Sent{.method = "GET", .path = "labels/7"});
        CHECK_SENT(
            server->requests().at(1), 1,
            Sent{.method = "POST", .path = "labels/7", .body = fields + ",\"description\":\"<p>House stuff</p>\"}"});
    }
}

void TestAPIClientProjects::deleteLabel_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // v1 confirms a deletion with 200 and a message, v2 with 204 and no body; both must end in a
    // value.
    QTest::newRow("v1") << 1 << 200 << QByteArray("{\"message\":\"Successfully deleted.\"}");
    QTest::newRow("v2") << 2 << 204 << QByteArray();
}

void TestAPIClientProjects::deleteLabel()
{
    QFETCH(int, generation);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    auto client = discoveredClient(*server, generation);
    server->script("DELETE", prefix(generation) + "labels/7", Reply::json(status, body));
    QVERIFY(runToEnd(client->deleteLabel(7)).value);
    QCOMPARE(server->requests().size(), 1);
    CHECK_SENT(server->requests().first(), generation, Sent{.method = "DELETE", .path = "labels/7"});
}

// Runs the tests with an event loop but without a GUI application, so no display is needed. The
// include after it brings in the meta-object code for the Q_OBJECT class defined in this source
// file and has to stay below the class.
QTEST_GUILESS_MAIN(TestAPIClientProjects)
#include "tst_apiclientprojects.moc"
