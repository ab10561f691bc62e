/*
 * Drives a CompletedTaskListView against a real session object whose backend is scripted, and
 * checks what the user would see. Each test fills or scripts the backend first, then builds and
 * shows the view, and waits with eventually() because loads finish asynchronously. Results are
 * read from the view's model and overlay state, and requests are counted on the backend. Together
 * the tests cover loading, failure, retry, the empty state, paging and reopening a task.
 */
#include "SessionTesting.h"
#include "UI/Common/ContentUnavailableView.h"
#include "UI/TaskList/CompletedTaskListView.h"
#include "UI/TaskList/LoadMoreFooter.h"

#include "../UITesting.h"
#include "BackendSession.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <ctime>

namespace {

// In milliseconds, the unit that Instant::fromMSecs takes.
constexpr qint64 hour = 3'600'000;

struct CompletedSession : BackendSession
{
    // Completion times count back from the fixture's now, so 50 means two days and two hours
    // earlier. With std::nullopt the task is done but its doneAt is left untouched, which is how
    // the undated case is made.
    VikunjaTask finished(qint64 id, const QString& title, std::optional<qint64> hoursAgo, qint64 project = 5) const
    {
        VikunjaTask t = taskNamed(id, title, project);
        t.done = true;
        if (hoursAgo)
            t.doneAt = Instant::fromMSecs(now.msecs() - *hoursAgo * hour);
        return t;
    }
    // The context borrows the raw session pointer, so the fixture has to outlive the view. Each
    // test declares it before the view, which makes it be destroyed after.
    AppContext context() const
    {
        AppContext c;
        c.session = session.get();
        c.defaults = defaults;
        return c;
    }
};

// Flattens the model into strings so that order, headers and footer can be compared at once.
// content() is read only for entries that are neither header nor footer.
QStringList lines(CompletedTaskListView& view)
{
    QStringList out;
    for (const TaskListEntry& entry : view.model()->entries()) {
        if (entry.kind == TaskListEntry::Kind::groupHeader)
            out.append(QStringLiteral("# ") + entry.title);
        else if (entry.kind == TaskListEntry::Kind::footer)
            out.append(QStringLiteral("[footer]"));
        else
            out.append(entry.content().title());
    }
    return out;
}

} // namespace

class TestCompletedTaskListView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Fixes the zone so that day-based sections don't vary with the machine; tzset() makes the
        // C library reread the variable.
        qputenv("TZ", "UTC");
        tzset();
    }

    // Another scope's list shows as loading until the session has switched; then sections, newest first.
    void switchesScopeAndShowsSections()
    {
        CompletedSession f;
        f.backend->tasks = {f.finished(1, QStringLiteral("This morning"), 1),
                            f.finished(2, QStringLiteral("Two days ago"), 50, 6),
                            f.finished(3, QStringLiteral("No date"), std::nullopt)};
        SessionTesting::of(f.session).setCompletedTasksScope(CompletedTasksScope::project(7));
        SessionTesting::of(f.session).setCompletedTasks({f.finished(9, QStringLiteral("Project seven"), 1, 7)});
        // Holding the reply keeps the loading state in place until releaseHeld(), so it can be
        // checked without a race.
        f.backend->script(QStringLiteral("listCompletedTasks"), {FakeBehaviour::hold()});
        CompletedTaskListView view(f.context(), CompletedTasksScope::all());
        view.resize(500, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(eventually([&] { return f.backend->heldCount() == 1; }));
        QCoreApplication::processEvents();
        QCOMPARE(view.overlayState(), QStringLiteral("loading"));
        QVERIFY(!lines(view).contains(QStringLiteral("Project seven")));
        UITesting::savePicture(&view, QStringLiteral("completed-loading"));
        f.backend->releaseHeld();
        // Three headers plus three tasks make six lines.
        QVERIFY(eventually([&] { return lines(view).size() == 6; }));
        QCOMPARE(lines(view),
                 (QStringList{"# Today", "This morning", "# This Week", "Two days ago", "# Earlier", "No date"}));
        QCOMPARE(view.overlayState(), QString());
        QCOMPARE(view.titleLabel()->text(), QStringLiteral("Completed"));

        // Shown again with its scope loaded: nothing is requested.
        view.hide();
        view.show();
        QCoreApplication::processEvents();
        // Still the single request from the first showing.
        QCOMPARE(f.backend->callsOf(QStringLiteral("listCompletedTasks")).size(), 1);
    }

    void failedAndEmptyStates_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("title");
        QTest::newRow("online") << false << "Couldn’t Load Completed Tasks";
        QTest::newRow("offline") << true << "Can’t Reach the Server";
    }

    void failedAndEmptyStates()
    {
        QFETCH(bool, offline);
        QFETCH(QString, title);
        CompletedSession f;
        // Only the first call is refused. The retry below gets the backend's ordinary answer,
        // which has no tasks.
        f.backend->script(QStringLiteral("listCompletedTasks"), {FakeBehaviour::refuse(500)});
        CompletedTaskListView view(f.context(), CompletedTasksScope::all());
        view.resize(500, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(eventually([&] { return f.session->completedTasksLoadFailed(); }));
        // Set after the load has failed, so both rows share the same 500 and differ only in this
        // flag.
        SessionTesting::of(f.session).setIsOffline(offline);
        QVERIFY(eventually([&] { return view.overlayState() == title; }));
        QVERIFY(view.unavailableView()->button()->isVisibleTo(&view));
        // No footer with a failed load and nothing shown.
        QVERIFY(lines(view).isEmpty());
        UITesting::savePicture(&view, offline ? QStringLiteral("completed-failed-offline")
                                              : QStringLiteral("completed-failed-online"));

        // "Try Again" asks for the page again; nothing completed: the empty state.
        view.unavailableView()->button()->click();
        QVERIFY(eventually([&] { return view.overlayState() == QStringLiteral("No Completed Tasks"); }));
        // The refused load plus the retry.
        QCOMPARE(f.backend->callsOf(QStringLiteral("listCompletedTasks")).size(), 2);
        QVERIFY(!view.unavailableView()->button()->isVisibleTo(&view));
        UITesting::savePicture(&view, QStringLiteral("completed-empty"));
    }

    void footerPagesAndTheCircleReopens()
    {
        CompletedSession f;
        // Done 0 is the newest, one hour old, and Done 34 the oldest at 35 hours, so Done 0 leads
        // the list.
        for (int i = 0; i < 35; ++i)
            f.backend->tasks.append(f.finished(100 + i, QStringLiteral("Done %1").arg(i), 1 + i));
        CompletedTaskListView view(f.context(), CompletedTasksScope::all());
        view.resize(500, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(eventually([&] { return lines(view).contains(QStringLiteral("[footer]")); }));
        UITesting::savePicture(&view, QStringLiteral("completed-footer"));
        auto* footer = view.findChild<LoadMoreFooter*>();
        QVERIFY(footer);
        footer->button()->click();
        // Wait for the session to hold all 35 before checking that the view has dropped its
        // footer.
        QVERIFY(eventually([&] { return f.session->completedTasks().size() == 35; }));
        QVERIFY(eventually([&] { return !lines(view).contains(QStringLiteral("[footer]")); }));

        // The circle of the first row reopens it.
        const QRect first = view.list()->visualRect(view.model()->index(1));
        // Row 0 is the section header, so index 1 is Done 0. visualRect() is in viewport
        // coordinates, hence the click goes to the viewport; the 16 and 12 pixel offsets must land
        // on the circle and depend on the row's layout.
        QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, QPoint(first.left() + 16, first.top() + 12));
        QVERIFY(eventually([&] { return !lines(view).contains(QStringLiteral("Done 0")); }));
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestCompletedTaskListView)
#include "tst_completedtasklistview.moc"
