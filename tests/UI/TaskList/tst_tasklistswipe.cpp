/*
 * Sends made-up mouse and wheel events to the open and completed task lists and checks what a
 * swipe reveals, what it runs by itself and what closes it. SwipeSession supplies the tasks,
 * rowPoint() finds where to aim, and swipeByWheel() or dragRow() makes the gesture. The outcome is
 * read from the list, as the swiped task and its buttons, and from the calls the backend has
 * recorded. Those calls arrive on a later turn of the event loop, so the tests wait with
 * eventually() for a write and for the session to finish it before going on.
 */
#include "SessionTesting.h"
#include "UI/TaskList/CompletedTaskListView.h"
#include "UI/TaskList/TaskListView.h"

#include "../UITesting.h"
#include "BackendSession.h"

#include <QApplication>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>

#include <ctime>

namespace {

// Two tasks in two projects, so that one project can be read-only while the other stays writable.
// Task 1 in project 5 is plain and offers "Flag"; task 2 in project 6 is a favourite and offers
// "Unflag".
struct SwipeSession : BackendSession
{
    SwipeSession()
    {
        Project home;
        home.id = 5;
        home.title = QStringLiteral("Home");
        Project work;
        work.id = 6;
        work.title = QStringLiteral("Work");
        SessionTesting::of(session).setProjects({home, work});
        SessionTesting::of(session).setProjectsByID({{5, home}, {6, work}});
        VikunjaTask flagged = taskNamed(2, QStringLiteral("Call Ada"), 6);
        flagged.isFavorite = true;
        withTasks({taskNamed(1, QStringLiteral("Pay rent"), 5), flagged});
    }
    AppContext context() const
    {
        AppContext c;
        // Only borrowed, so the fixture must be declared before the view and outlive it.
        c.session = session.get();
        c.defaults = defaults;
        return c;
    }
};

void wheel(QWidget* viewport, const QPoint& at, QPoint delta, Qt::ScrollPhase phase)
{
    // The same movement is given twice, as pixels and as wheel angle: 20 pixels come with an angle
    // of 80. sendEvent() delivers directly, so the list has handled the event when this returns.
    QWheelEvent event(at, viewport->mapToGlobal(at), delta, delta * 4, Qt::NoButton, Qt::NoModifier, phase, false);
    QApplication::sendEvent(viewport, &event);
}

// A sideways touchpad swipe in steps of 20 pixels, with scroll phases or without (then it ends after a pause).
void swipeByWheel(TaskListWidget* list, const QPoint& at, int dx, bool phases)
{
    if (phases)
        wheel(list->viewport(), at, {}, Qt::ScrollBegin);
    // The sign of dx sets the direction; negative values swipe to the left and reveal the trailing
    // buttons.
    const int step = dx > 0 ? 20 : -20;
    // Steps of 20 until dx is reached, so -300 makes 15 events. A distance that is not a multiple
    // of 20 is rounded up: 50 would move 60.
    for (int moved = 0; std::abs(moved) < std::abs(dx); moved += step)
        wheel(list->viewport(), at, {step, 0}, phases ? Qt::ScrollUpdate : Qt::NoScrollPhase);
    // With phases the end event closes the gesture. Without them nothing marks the end, so the
    // helper waits until the list itself stops tracking; checking earlier would see a swipe still
    // under way.
    if (phases)
        wheel(list->viewport(), at, {}, Qt::ScrollEnd);
    else
        QTRY_VERIFY(!list->isSwipeTracking());
}

void dragRow(TaskListWidget* list, const QPoint& from, int dx)
{
    QWidget* viewport = list->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    const int step = dx > 0 ? 10 : -10;
    // Starts one step away from the press and includes the full distance, so 420 gives 42 moves
    // and the last one is where the button is released.
    for (int moved = step; std::abs(moved) <= std::abs(dx); moved += step) {
        // A move changes no button, hence NoButton, but the left one is listed as held. That is
        // what makes it a drag and not a plain hover.
        QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(moved, 0)),
                         QPointF(viewport->mapToGlobal(from + QPoint(moved, 0))), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(dx, 0));
}

// No revealed buttons gives an empty list, the same as buttons that are all disabled when
// enabledOnly is set. The tests compare both lists to tell the two apart.
QStringList buttonTexts(TaskListWidget* list, bool enabledOnly = false)
{
    QStringList out;
    if (!list->swipeButtons())
        return out;
    for (QToolButton* button : list->swipeButtons()->findChildren<QToolButton*>()) {
        if (!enabledOnly || button->isEnabled())
            out.append(button->text());
    }
    return out;
}

// Returns null when nothing is revealed or no text matches, so callers check the pointer or the
// texts before they click.
QToolButton* button(TaskListWidget* list, const QString& text)
{
    if (!list->swipeButtons())
        return nullptr;
    for (QToolButton* b : list->swipeButtons()->findChildren<QToolButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// The width matters to the gestures: half of 600 is 300, so a swipe of 420 is past the middle of a
// row and one of 60 is well short of it. The result is handed back so that the test function
// itself can verify it.
bool showList(QWidget& view)
{
    view.resize(600, 400);
    view.show();
    const bool exposed = QTest::qWaitForWindowExposed(&view);
    // Lets pending layout work finish, since rowPoint() reads row positions right afterwards.
    QCoreApplication::processEvents();
    return exposed;
}

// Aims at the middle of the row's width but just 4 pixels below its top edge. The position is
// worked out anew on each call, so it follows the row if the list has changed.
QPoint rowPoint(TaskListView& view, qint64 taskID)
{
    const QRect rect = view.list()->visualRect(view.model()->index(view.model()->rowOf(taskID)));
    return {rect.center().x(), rect.top() + 4};
}

} // namespace

class TestTaskListSwipe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The test for Tomorrow reads the due time in UTC, so the local midnight it expects has to
        // be the UTC one.
        qputenv("TZ", "UTC");
        tzset();
    }

    // What each open row reveals to the left, in each state of the session.
    void trailingButtons_data()
    {
        QTest::addColumn<qint64>("taskID");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("enabled");
        const QStringList flag{"Flag", "Tomorrow"};
        const QStringList unflag{"Unflag", "Tomorrow"};
        QTest::newRow("open") << qint64(1) << "" << flag << flag;
        QTest::newRow("flagged") << qint64(2) << "" << unflag << unflag;
        // A button that may not act is still shown, only disabled, so the two columns differ here.
        // The next row has the same state but a task in the writable project.
        QTest::newRow("read-only project") << qint64(1) << "read-only" << flag << QStringList();
        QTest::newRow("writable project while another is read-only") << qint64(2) << "read-only" << unflag << unflag;
        QTest::newRow("its write in flight") << qint64(1) << "changing" << flag << QStringList();
        QTest::newRow("moving to a server") << qint64(2) << "moving" << unflag << QStringList();
    }
    void trailingButtons()
    {
        QFETCH(qint64, taskID);
        QFETCH(QString, state);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, enabled);
        SwipeSession f;
        // Put in place before the view is built, so the buttons are checked against a state that
        // was there from the start.
        f.inState(state, 1);
        TaskListView view(f.context());
        QVERIFY(showList(view));
        TaskListWidget* list = view.list();
        // 400 pixels is past half the width, the distance that would complete the task if the
        // swipe went the other way.
        swipeByWheel(list, rowPoint(view, taskID), -400, true);
        QCOMPARE(list->swipedTaskID(), std::optional<qint64>(taskID));
        QCOMPARE(buttonTexts(list), shown);
        QCOMPARE(buttonTexts(list, true), enabled);
        // A trailing swipe however far runs nothing by itself.
        QVERIFY(f.backend->callsOf(QStringLiteral("updateTask")).isEmpty());
    }

    // Released past half the row's width, the leading swipe completes the task; short of it, "Complete" stays.
    void leadingFullSwipe_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::newRow("mouse drag") << "drag";
        QTest::newRow("scroll with phases") << "phases";
        QTest::newRow("scroll without phases") << "plain";
    }
    void leadingFullSwipe()
    {
        QFETCH(QString, gesture);
        SwipeSession f;
        TaskListView view(f.context());
        QVERIFY(showList(view));
        TaskListWidget* list = view.list();
        // Lets the three gestures share the checks below. Without phases swipeByWheel() returns
        // once tracking has ended, so the result can be read directly after each kind.
        auto swipe = [&](int dx) {
            if (gesture == QLatin1String("drag"))
                dragRow(list, rowPoint(view, 1), dx);
            else
                swipeByWheel(list, rowPoint(view, 1), dx, gesture == QLatin1String("phases"));
        };
        // Short of the 300 pixels that count as half, so the button is revealed and nothing is
        // written.
        swipe(60);
        QCOMPARE(list->swipedTaskID(), std::optional<qint64>(1));
        QCOMPARE(buttonTexts(list), QStringList{"Complete"});
        QVERIFY(f.backend->callsOf(QStringLiteral("updateTask")).isEmpty());
        // Escape closes the open row.
        QTest::keyClick(list, Qt::Key_Escape);
        QCOMPARE(list->swipedTaskID(), std::nullopt);
        QVERIFY(!list->swipeButtons());

        // Past half the width. The row closes at once, but the write reaches the backend later, so
        // only the second check waits.
        swipe(420);
        QCOMPARE(list->swipedTaskID(), std::nullopt);
        QVERIFY(eventually([&] { return !f.backend->callsOf(QStringLiteral("updateTask")).isEmpty(); }));
        QVERIFY(f.backend->callsOf(QStringLiteral("updateTask")).first().task->done);
    }

    void disabledFullSwipeDoesNothing()
    {
        SwipeSession f;
        f.inState(QStringLiteral("read-only"));
        TaskListView view(f.context());
        QVERIFY(showList(view));
        dragRow(view.list(), rowPoint(view, 1), 420);
        // An action that must not happen gives nothing to wait for, so a short pause leaves time
        // for a stray write to show up.
        QTest::qWait(50);
        QVERIFY(f.backend->callsOf(QStringLiteral("updateTask")).isEmpty());
        // The session's own copy must be unchanged too, not just the backend.
        QCOMPARE(f.session->tasks().first().done, false);
    }

    // The revealed buttons act when clicked; a click elsewhere or a scroll closes them; one row is open at a time.
    void revealedButtons()
    {
        SwipeSession f;
        TaskListView view(f.context());
        QVERIFY(showList(view));
        TaskListWidget* list = view.list();
        dragRow(list, rowPoint(view, 2), -300);
        QCOMPARE(list->swipedTaskID(), std::optional<qint64>(2));
        UITesting::savePicture(&view, QStringLiteral("tasklist-swipe-revealed"));
        // Another row's swipe closes the first.
        swipeByWheel(list, rowPoint(view, 1), -300, true);
        QCOMPARE(list->swipedTaskID(), std::optional<qint64>(1));
        QCOMPARE(buttonTexts(list), (QStringList{"Flag", "Tomorrow"}));
        // A click elsewhere closes it without selecting.
        const std::optional<qint64> selected = f.session->selectedTaskID();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowPoint(view, 1));
        QCOMPARE(list->swipedTaskID(), std::nullopt);
        // The click landed on a row, so an unchanged selection shows that it was used up by
        // closing the swipe.
        QCOMPARE(f.session->selectedTaskID(), selected);
        // A vertical scroll closes it.
        swipeByWheel(list, rowPoint(view, 1), -300, true);
        QVERIFY(list->swipedTaskID());
        wheel(list->viewport(), rowPoint(view, 1), {0, -40}, Qt::NoScrollPhase);
        QCOMPARE(list->swipedTaskID(), std::nullopt);

        swipeByWheel(list, rowPoint(view, 1), -300, true);
        QToolButton* flag = button(list, QStringLiteral("Flag"));
        QVERIFY(flag);
        // Clicking closes the row before the write has arrived, which is why the calls are waited
        // for separately. The write must carry the flag and leave done as it was.
        flag->click();
        QCOMPARE(list->swipedTaskID(), std::nullopt);
        QVERIFY(eventually([&] { return !f.backend->callsOf(QStringLiteral("updateTask")).isEmpty(); }));
        QVERIFY(f.backend->callsOf(QStringLiteral("updateTask")).first().task->isFavorite);
        QVERIFY(!f.backend->callsOf(QStringLiteral("updateTask")).first().task->done);

        // Tomorrow moves the due date to the start of the next day.
        QVERIFY(eventually([&] { return f.session->mutatingTaskIDs().isEmpty(); }));
        f.backend->clearCalls();
        swipeByWheel(list, rowPoint(view, 2), -300, true);
        QToolButton* tomorrow = button(list, QStringLiteral("Tomorrow"));
        QVERIFY(tomorrow);
        tomorrow->click();
        QVERIFY(eventually([&] { return !f.backend->callsOf(QStringLiteral("updateTask")).isEmpty(); }));
        const VikunjaTask sent = *f.backend->callsOf(QStringLiteral("updateTask")).first().task;
        QCOMPARE(sent.id, qint64(2));
        // The due date is optional, so it is verified before it is dereferenced on the next line.
        QVERIFY(sent.dueDate);
        const QDateTime due = QDateTime::fromMSecsSinceEpoch(sent.dueDate->msecs(), QTimeZone::utc());
        QCOMPARE(due.time(), QTime(0, 0));
        // The expected day is counted from the fixture's clock, not the machine's: if f.now lies
        // on the 14th, the due date must be the 15th at 0:00.
        QCOMPARE(due.date(), QDateTime::fromMSecsSinceEpoch(f.now.msecs(), QTimeZone::utc()).date().addDays(1));
    }

    // Completed rows reopen to the right and offer Delete to the left, which asks first.
    void completedRows()
    {
        SwipeSession f;
        VikunjaTask finished = taskNamed(9, QStringLiteral("Done already"), 5);
        finished.done = true;
        finished.doneAt = f.now;
        // Given to the backend and not to the session, so the view has to load the task itself.
        // The row appears later, and rowOf() stays negative until then.
        f.backend->tasks = {finished};
        CompletedTaskListView view(f.context(), CompletedTasksScope::all());
        view.resize(600, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(eventually([&] { return view.model()->rowOf(9) >= 0; }));
        QCoreApplication::processEvents();
        TaskListWidget* list = view.list();
        const QRect rect = list->visualRect(view.model()->index(view.model()->rowOf(9)));
        // The same aim as rowPoint(), which accepts a TaskListView and so cannot be used with the
        // completed list.
        const QPoint at(rect.center().x(), rect.top() + 4);
        swipeByWheel(list, at, -300, true);
        QCOMPARE(buttonTexts(list), QStringList{"Delete"});
        button(list, QStringLiteral("Delete"))->click();
        // Delete leaves a request in the session for the user to confirm. The backend must not
        // hear of it yet.
        QVERIFY(f.session->pendingTaskDeletion());
        QVERIFY(f.backend->callsOf(QStringLiteral("deleteTask")).isEmpty());

        // Withdraws the unanswered request, so that the next gesture starts without a deletion
        // pending.
        SessionTesting::of(f.session).setPendingTaskDeletion(std::nullopt);
        // To the right and past half the width, the gesture that completes an open task. On a
        // finished one it must send done as false.
        dragRow(list, at, 420);
        QVERIFY(eventually([&] { return !f.backend->callsOf(QStringLiteral("updateTask")).isEmpty(); }));
        QVERIFY(!f.backend->callsOf(QStringLiteral("updateTask")).first().task->done);
        // The backend answers on a later turn: let the reopening finish before the session goes.
        QVERIFY(eventually([&] { return !f.session->mutatingTaskIDs().contains(9); }));
    }
};

QTEST_MAIN(TestTaskListSwipe)
#include "tst_tasklistswipe.moc"
