// The saved-filter list over the real server client and the loopback server.
#include "SessionTesting.h"
#include "UI/Common/ContentUnavailableView.h"
#include "UI/TaskList/SavedFilterTaskListView.h"

#include "../UITesting.h"
#include "SessionFakes.h"
#include "TaskOutcome.h"
#include "VikunjaTestServer.h"

#include "Server/APIClient.h"

#include <QApplication>
#include <QLabel>
#include <QToolButton>
#include <QtTest>

namespace {

// arg() fills the lowest-numbered marker first, so the filter goes into project_id and the id into
// id although they stand in the other order in the text. Filter -2 with view 20 gives "id":20 and
// "project_id":-2.
QByteArray listView(qint64 filter, qint64 id)
{
    return QStringLiteral(
               R"({"id":%2,"title":"List","project_id":%1,"view_kind":"list","position":1,)"
               R"("filter":null,"bucket_configuration_mode":"none","bucket_configuration":null,"default_bucket_id":0,)"
               R"("done_bucket_id":0,"created":"2025-03-14T09:26:53+01:00","updated":"2025-03-14T09:26:53+01:00"})")
        .arg(filter)
        .arg(id)
        .toUtf8();
}

// Takes the items as JSON objects joined by commas, without the brackets; empty input gives an
// empty array. The reply names itself page 1 of 1, so no further page is announced.
Reply page(const QByteArray& items)
{
    return Reply::json(200, "{\"items\":[" + items + "],\"total\":1,\"page\":1,\"per_page\":50,\"total_pages\":1}");
}

// A session that counts as signed in, with a real APIClient talking to the loopback server. Mode,
// client and phase are set directly, so no sign-in request has to be scripted.
struct FilterSession : SessionFixture
{
    // Has to stay declared before the client: members are initialised in order of declaration, and
    // the client's initialiser asks the server for its address.
    VikunjaTestServer server;
    std::shared_ptr<APIClient> client = std::make_shared<APIClient>(server.baseUrl());

    FilterSession()
    {
        client->setToken(QStringLiteral("tk_abc"), AuthMethod::apiToken);
        SessionTesting::of(session).setMode(WorkspaceMode::server);
        SessionTesting::of(session).setClient(client);
        SessionTesting::of(session).setPhase(SessionPhase::signedIn);
    }
    // Filter `filter` lists through view `filter * -10` the tasks given, for the next four loads (each scripted
    // reply answers once).
    QString filterWith(qint64 filter, const QByteArray& tasks)
    {
        // Filter ids are negative, so this gives a positive view id that differs per filter: -2
        // lists through view 20, -3 through view 30. The task paths of two filters can then be
        // held and counted separately.
        const qint64 viewID = -filter * 10;
        const QString path = QStringLiteral("/api/v2/projects/%1/views/%2/tasks").arg(filter).arg(viewID);
        // A load asks for the filter's views and then for the tasks of the list view, so both
        // replies are scripted in each round.
        for (int i = 0; i < 4; ++i) {
            server.script(QStringLiteral("GET"), QStringLiteral("/api/v2/projects/%1/views").arg(filter),
                          page(listView(filter, viewID)));
            server.script(QStringLiteral("GET"), path, page(tasks));
        }
        // The task path is what the tests pass to hold(), release() and asked().
        return path;
    }
    int asked(const QString& path) const
    {
        int count = 0;
        for (const RecordedRequest& r : server.requests()) {
            // A prefix match, so that a query string after the path does not matter.
            if (QString::fromUtf8(r.rawTarget).startsWith(path))
                ++count;
        }
        return count;
    }
    AppContext context() const
    {
        AppContext c;
        // The context holds a plain pointer to the session, so the fixture has to outlive the
        // view. The tests get this by declaring the fixture first.
        c.session = session.get();
        c.defaults = defaults;
        return c;
    }
};

QStringList titles(SavedFilterTaskListView& view)
{
    QStringList out;
    for (const TaskListEntry& entry : view.model()->entries())
        out.append(entry.content().title());
    return out;
}

// Runs the event loop until the condition holds and returns false after 10 seconds, so that
// QVERIFY at the call site reports the failing line. The condition is tested before events are
// handled: one that is already true returns at once with nothing processed.
template <class F> bool until(F condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

class TestTaskListSavedFilter : public QObject
{
    Q_OBJECT

private slots:
    void loadsOnceAndReloadsWhenForced()
    {
        FilterSession f;
        const QString path = f.filterWith(-2, R"({"id":7,"title":"Water plants","project_id":5})");
        // Held before the view exists. Otherwise the reply could arrive before the loading state
        // and the disabled button are checked.
        f.server.hold(QStringLiteral("GET"), path);
        SavedFilterTaskListView view(f.context(), -2, QStringLiteral("<b>Errands</b> & more"));
        view.resize(500, 400);
        QCOMPARE(view.overlayState(), QString()); // blank before the first load
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.titleLabel()->text(), QStringLiteral("<b>Errands</b> & more"));
        // Waits until the request has reached the server. The reply is still held then, so the
        // view must be in its loading state.
        QVERIFY(until([&] { return f.asked(path) == 1; }));
        QCOMPARE(view.overlayState(), QStringLiteral("loading"));
        QVERIFY(!view.refreshButton()->isEnabled());
        UITesting::savePicture(&view, QStringLiteral("savedfilter-loading"));
        f.server.release(QStringLiteral("GET"), path);
        QVERIFY(until([&] { return titles(view) == QStringList{QStringLiteral("Water plants")}; }));
        QVERIFY(view.refreshButton()->isEnabled());
        QCOMPARE(view.overlayState(), QString());
        UITesting::savePicture(&view, QStringLiteral("savedfilter-rows"));

        // Shown again: nothing is asked. Refresh and F5 always ask.
        view.hide();
        view.show();
        QCoreApplication::processEvents();
        QCOMPARE(f.asked(path), 1);
        // A forced reload keeps the rows on screen, and Refresh stays disabled until it ends.
        f.server.hold(QStringLiteral("GET"), path);
        view.refreshButton()->click();
        QVERIFY(until([&] { return f.asked(path) == 2; }));
        QVERIFY(view.isLoading());
        QVERIFY(!view.refreshButton()->isEnabled());
        QCOMPARE(titles(view), QStringList{QStringLiteral("Water plants")});
        // The first load showed "loading" over an empty list; with rows on screen a reload leaves
        // the overlay blank.
        QCOMPARE(view.overlayState(), QString());
        f.server.release(QStringLiteral("GET"), path);
        QVERIFY(until([&] { return !view.isLoading(); }));
        QVERIFY(view.refreshButton()->isEnabled());
        QTest::keyClick(&view, Qt::Key_F5);
        // Both halves are needed. Not loading is also true before the key press has started
        // anything, and a count of 3 is reached while the reply is still on its way.
        QVERIFY(until([&] { return f.asked(path) == 3 && !view.isLoading(); }));
        QCOMPARE(titles(view), QStringList{QStringLiteral("Water plants")});
    }

    // Moving to another filter clears the rows at once, and the first filter's late reply is dropped.
    void aFilterSwitchDropsTheLateReply()
    {
        FilterSession f;
        const QString first = f.filterWith(-2, R"({"id":7,"title":"From A","project_id":5})");
        const QString second = f.filterWith(-3, "");
        SavedFilterTaskListView view(f.context(), -2, QStringLiteral("A"));
        view.show();
        QVERIFY(until([&] { return titles(view) == QStringList{QStringLiteral("From A")}; }));
        // Leaves a reload of the first filter unanswered, so that its reply can be let through
        // after the switch.
        f.server.hold(QStringLiteral("GET"), first);
        view.refreshButton()->click();
        QVERIFY(until([&] { return f.asked(first) == 2; }));
        f.server.hold(QStringLiteral("GET"), second);
        view.setFilter(-3, QStringLiteral("B"));
        // Read straight after setFilter() without running the event loop, so the rows must be
        // cleared inside that call.
        QCOMPARE(titles(view), QStringList());
        QCOMPARE(view.titleLabel()->text(), QStringLiteral("B"));
        // B matches nothing, but says so only once its load has completed.
        QVERIFY(until([&] { return f.asked(second) == 1; }));
        QCOMPARE(view.overlayState(), QStringLiteral("loading"));
        f.server.release(QStringLiteral("GET"), second);
        QVERIFY(until([&] { return view.overlayState() == QStringLiteral("No Matching Tasks"); }));
        UITesting::savePicture(&view, QStringLiteral("savedfilter-empty"));
        // The first filter's reply comes only after the second has settled. If it were taken,
        // "From A" would appear in the list of B.
        f.server.release(QStringLiteral("GET"), first);
        QVERIFY(until([&] { return f.asked(second) == 1; }));
        // A dropped reply leaves no state to wait for, so a fixed pause gives it time to arrive
        // before the list is checked once more.
        QTest::qWait(50);
        QCOMPARE(titles(view), QStringList());
        QCOMPARE(view.overlayState(), QStringLiteral("No Matching Tasks"));
    }

    void failureTexts_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("title");
        QTest::newRow("online") << false << "Couldn’t Load This Filter";
        QTest::newRow("offline") << true << "Can’t Reach the Server";
    }

    void failureTexts()
    {
        QFETCH(bool, offline);
        QFETCH(QString, title);
        FilterSession f;
        // The views request itself fails, so the load never gets a view to ask for tasks and no
        // task reply is scripted.
        f.server.script(QStringLiteral("GET"), QStringLiteral("/api/v2/projects/-4/views"),
                        Reply::json(500, R"({"message":"boom"})"));
        SavedFilterTaskListView view(f.context(), -4, QStringLiteral("Broken"));
        view.resize(500, 400);
        view.show();
        // Not loading alone would also hold before the first load starts, when the overlay is
        // still blank. The text shows that the failure has been taken in.
        QVERIFY(until([&] { return !view.isLoading() && !view.overlayState().isEmpty(); }));
        // Set after the failure, so the wording has to follow the session's offline state on its
        // own: the one scripted reply is already used up, and no reload is asked for.
        SessionTesting::of(f.session).setIsOffline(offline);
        QVERIFY(until([&] { return view.overlayState() == title; }));
        UITesting::savePicture(&view, offline ? QStringLiteral("savedfilter-failed-offline")
                                              : QStringLiteral("savedfilter-failed-online"));
    }
};

QTEST_MAIN(TestTaskListSavedFilter)
#include "tst_tasklistsavedfilter.moc"
