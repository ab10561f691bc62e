// The tasks of a saved filter: which view the server is asked through, and what a failure or a changed session
// leaves behind.
#include "FakeBackend.h"
#include "SessionFakes.h"
#include "SessionTesting.h"
#include "TaskOutcome.h"
#include "VikunjaTestServer.h"

#include "Server/APIClient.h"
#include "Session/AppSession.h"

#include <QTest>

namespace {

// QString::arg replaces each occurrence of %1, so one id fills three fields: view(4, "list") has
// id 4, title "V4" and position 4. The project is fixed at -2, the id the tests load.
QByteArray view(qint64 id, const char* kind)
{
    return QStringLiteral(
               R"({"id":%1,"title":"V%1","project_id":-2,"view_kind":"%2","position":%1,)"
               R"("filter":null,"bucket_configuration_mode":"none","bucket_configuration":null,"default_bucket_id":0,)"
               R"("done_bucket_id":0,"created":"2025-03-14T09:26:53+01:00","updated":"2025-03-14T09:26:53+01:00"})")
        .arg(id)
        .arg(QLatin1String(kind))
        .toUtf8();
}

// One page of a list, as a current server pages it.
Reply page(const QByteArray& array)
{
    // Takes off the outer brackets so that the items can be set into the page object: "[a,b]"
    // becomes "a,b", and "[]" becomes nothing, which gives an empty items array. The total stays 1
    // whatever the array holds.
    const QByteArray items = array.mid(1, array.size() - 2);
    return Reply::json(200, "{\"items\":[" + items + "],\"total\":1,\"page\":1,\"per_page\":50,\"total_pages\":1}");
}

struct FilterSession : SessionFixture
{
    // Declared before the client, whose initialiser reads the server's base URL; members are built
    // in the order they are declared.
    VikunjaTestServer server;
    std::shared_ptr<APIClient> client = std::make_shared<APIClient>(server.baseUrl());

    FilterSession()
    {
        // The signed-in state is set directly instead of through a sign-in, so the requests a test
        // counts begin with those of its own load.
        client->setToken(QStringLiteral("tk_abc"), AuthMethod::apiToken);
        SessionTesting::of(session).setMode(WorkspaceMode::server);
        SessionTesting::of(session).setClient(client);
        SessionTesting::of(session).setPhase(SessionPhase::signedIn);
    }
    void views(const QByteArray& list)
    {
        server.script(QStringLiteral("GET"), QStringLiteral("/api/v2/projects/-2/views"), page(list));
    }
};

const QString kTasks = QStringLiteral(R"([{"id":7,"title":"Water plants","project_id":5}])");

} // namespace

class TestSessionSavedFilter : public QObject
{
    Q_OBJECT

private slots:
    void theTasksComeThroughTheFirstListViewElseTheFirstView_data()
    {
        QTest::addColumn<QByteArray>("views");
        QTest::addColumn<QString>("asked");
        // The list view stands second, so a load that simply took the first view would ask through
        // view 3 and miss the expected path.
        QTest::newRow("kanban, then list") << "[" + view(3, "kanban") + "," + view(4, "list") + "]"
                                           << QStringLiteral("/api/v2/projects/-2/views/4/tasks");
        // With no list view to find, the first entry is used whatever its kind, here view 8.
        QTest::newRow("gantt and table only") << "[" + view(8, "gantt") + "," + view(9, "table") + "]"
                                              << QStringLiteral("/api/v2/projects/-2/views/8/tasks");
    }
    void theTasksComeThroughTheFirstListViewElseTheFirstView()
    {
        QFETCH(QByteArray, views);
        QFETCH(QString, asked);
        FilterSession s;
        s.views(views);
        s.server.script(QStringLiteral("GET"), asked, page(kTasks.toUtf8()));
        const TaskOutcome<std::optional<QList<VikunjaTask>>> outcome = runToEnd(s.session->loadSavedFilterTasks(-2));
        const std::optional<QList<VikunjaTask>> tasks = outcome.get();
        QString seen;
        for (const RecordedRequest& r : s.server.requests())
            seen += QString::fromUtf8(r.rawTarget) + QLatin1Char(' ');
        // Must come before the optional is read below: on failure it leaves the test, printing the
        // session's error and the targets that were asked.
        QVERIFY2(tasks, qPrintable(s.session->errorMessage().value_or(QString()) + QLatin1Char(' ') + seen));
        QCOMPARE(tasks->size(), 1);
        QCOMPARE(tasks->first().id, 7);
        QCOMPARE(s.session->savedFilterTasks(), *tasks);
        QCOMPARE(s.server.requests().last().path, asked);
    }

    void aFilterWithoutViewsHasNoTasks()
    {
        FilterSession s;
        VikunjaTask old;
        old.id = 1;
        // Starts with a task on show, so the empty list at the end proves that the load replaced
        // it.
        SessionTesting::of(s.session).setSavedFilterTasks({old});
        s.views("[]");
        const std::optional<QList<VikunjaTask>> tasks = runToEnd(s.session->loadSavedFilterTasks(-2)).get();
        // An empty list is a success and differs from std::nullopt, which the tests below expect
        // when a load fails or is dropped.
        QVERIFY(tasks);
        QVERIFY(tasks->isEmpty());
        QVERIFY(s.session->savedFilterTasks().isEmpty());
    }

    void aFailureOrAnEndedSessionKeepsWhatWasShown()
    {
        FilterSession s;
        VikunjaTask old;
        old.id = 1;
        SessionTesting::of(s.session).setSavedFilterTasks({old});
        s.server.script(QStringLiteral("GET"), QStringLiteral("/api/v2/projects/-2/views"),
                        Reply::json(500, R"({"code":500,"message":"Broken."})"));
        QVERIFY(!runToEnd(s.session->loadSavedFilterTasks(-2)).get());
        QCOMPARE(s.session->savedFilterTasks().size(), 1);
        QVERIFY(s.session->errorMessage());

        // Signed out while the views are listed: nothing shown, nothing reported.
        SessionTesting::of(s.session).setErrorMessage(std::nullopt);
        // This time the views would be answered well, so the empty result can only come from the
        // change of client.
        s.views("[" + view(4, "list") + "]");
        s.server.hold(QStringLiteral("GET"), QStringLiteral("/api/v2/projects/-2/views"));
        const auto outcome = watch(s.session->loadSavedFilterTasks(-2));
        // The first request was the failed load's, the second is the one now held. The client is
        // taken away only after it has arrived and before it is released, so the reply meets a
        // changed session.
        QVERIFY(s.server.waitForRequests(2));
        SessionTesting::of(s.session).setClient(nullptr);
        s.server.releaseAll();
        QVERIFY(waitUntilFinished(outcome));
        QVERIFY(!outcome->get());
        QCOMPARE(s.session->savedFilterTasks().size(), 1);
        QVERIFY(!s.session->errorMessage());
    }

    void aLocalWorkspaceAsksNobody()
    {
        SessionFixture s;
        const auto backend = std::make_shared<FakeBackend>();
        SessionTesting::of(s.session).setMode(WorkspaceMode::local);
        // A backend is present, so it is the mode and not a missing client that ends the load.
        SessionTesting::of(s.session).setClient(backend);
        QVERIFY(!runToEnd(s.session->loadSavedFilterTasks(-2)).get());
        QVERIFY(backend->calls().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSessionSavedFilter)
#include "tst_sessionsavedfilter.moc"
