/*
 * Drives a real TaskListView over a session with a fake backend and checks what the user would
 * see. A test builds a ListSession, hands its context to a view, then acts from one side: it
 * changes session state through SessionTesting, or sends clicks and keys to the widgets. It then
 * lets queued work run with settle(), or waits with eventually() or a QTRY macro where a reply or
 * a repaint is needed, and reads back the model's entries, row rectangles, overlay state and
 * recorded backend calls. The session must outlive the view, which works on a plain pointer to it,
 * so the fixture is declared first in each test.
 */
#include "Session/AppearanceSettings.h"
#include "Session/StoredSetting.h"
#include "SessionTesting.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/ViewColors.h"
#include "UI/TaskList/TaskListView.h"
#include "UI/TaskList/TaskSortMenu.h"

#include "../UITesting.h"
#include "BackendSession.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <ctime>
#include <functional>
#include <limits>

namespace {

// In milliseconds, the unit of Instant::msecs(), so offsets in hours can be multiplied by it and
// added directly.
constexpr qint64 hour = 3'600'000;

// The starting state for the tests: two projects and four tasks, chosen so that each task falls in
// a different date section and the priorities 1, 3, 0 and 5 give an order unlike the date order.
// Tests that need other tasks replace these with withTasks().
struct ListSession : BackendSession
{
    ListSession()
    {
        Project home;
        home.id = 5;
        home.title = QStringLiteral("Home");
        home.hexColor = QStringLiteral("e8590c");
        Project work;
        work.id = 6;
        work.title = QStringLiteral("Work");
        SessionTesting::of(session).setProjects({home, work});
        // The list and the map are set separately and have to agree; the project shown in a row is
        // looked up by ID, as the expected content in paintedRowsFollowEdits does.
        SessionTesting::of(session).setProjectsByID({{5, home}, {6, work}});
        // now is 2027-01-15 08:00 UTC.
        withTasks({due(1, QStringLiteral("Pay rent"), -72, 5, 1), due(2, QStringLiteral("Call Ada"), 2, 6, 3),
                   due(3, QStringLiteral("Water plants"), 26, 5, 0), undated(4, QStringLiteral("Read a book"), 6, 5)});
    }
    // Takes the due time as hours from now, negative for the past. With now at 15 January 08:00,
    // -72 gives 12 January 08:00 (overdue), 2 gives 10:00 the same day, and 26 gives 10:00 on the
    // 16th (tomorrow). The task is only returned; the caller has to put it into the session.
    VikunjaTask due(qint64 id, const QString& title, qint64 hours, qint64 project, qint64 priority) const
    {
        VikunjaTask t = taskNamed(id, title, project);
        t.dueDate = Instant::fromMSecs(now.msecs() + hours * hour);
        t.priority = priority;
        return t;
    }
    // Leaves dueDate unset, which puts the task under "Someday" when the list is sorted into date
    // sections.
    VikunjaTask undated(qint64 id, const QString& title, qint64 project, qint64 priority) const
    {
        VikunjaTask t = taskNamed(id, title, project);
        t.priority = priority;
        return t;
    }
    // Carries a plain pointer to the session, so the result must not be used after this fixture is
    // gone.
    AppContext context() const
    {
        AppContext c;
        c.session = session.get();
        c.defaults = defaults;
        return c;
    }
};

// The lines of the list: "# Title count" for a header, the title for a row.
QStringList lines(TaskListView& view)
{
    // Flattens the model to text so that one comparison covers the order of rows, the section
    // headers and their counts together.
    QStringList out;
    for (const TaskListEntry& entry : view.model()->entries()) {
        switch (entry.kind) {
        case TaskListEntry::Kind::header:
            out.append(QStringLiteral("# %1 %2").arg(entry.section.title()).arg(entry.count));
            break;
        case TaskListEntry::Kind::completedHeader:
            out.append(QStringLiteral("# Completed"));
            break;
        case TaskListEntry::Kind::footer:
            out.append(QStringLiteral("[footer]"));
            break;
        // Every kind not named above is read as a task row.
        default:
            out.append(entry.content().title());
        }
    }
    return out;
}

// The row of `id` is the list's current row and lies wholly inside the viewport.
bool currentAndInView(TaskListView& view, qint64 id)
{
    const int row = view.model()->rowOf(id);
    TaskListWidget* list = view.list();
    return row >= 0 && list->currentIndex().row() == row &&
           list->viewport()->rect().contains(list->visualRect(view.model()->index(row)));
}

// Shows `view` at the pictures' size; whether it was exposed.
bool exposed(TaskListView& view)
{
    // The fixed size keeps pictures comparable and decides which rows are in view, and so which
    // are painted.
    view.resize(600, 500);
    view.show();
    return QTest::qWaitForWindowExposed(&view);
}

// Runs the event loop twice, so that updates queued while the first pass runs are handled as well.
// It does not wait for anything still to come; steps that depend on a backend reply use
// eventually() or runToEnd() instead.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. The class has no members: every test builds its own session and view, so
// none depends on the order they run in.
class TestTaskListView : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test. Sections and "Today" labels depend on where midnight falls:
    // in a zone 14 hours ahead, now would be 22:00 and "Call Ada", due two hours later, would
    // belong to tomorrow. tzset() makes the C library take up the changed variable.
    void initTestCase()
    {
        qputenv("TZ", "UTC");
        tzset();
    }

    // Follows one view through three states: date sections across all projects, a flat list by
    // priority, then a single project. The order matters, as the last step shows that the priority
    // sort chosen for all tasks does not carry over to the project.
    void dateSectionsAndFlatSort()
    {
        ListSession f;
        TaskListView view(f.context());
        view.resize(600, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Each of the four tasks is alone in its section, so headers sit at the even rows 0, 2, 4
        // and 6 and tasks at 1, 3, 5 and 7. Other tests rely on these row numbers.
        QCOMPARE(lines(view), (QStringList{"# Overdue 1", "Pay rent", "# Today 1", "Call Ada", "# Tomorrow 1",
                                           "Water plants", "# Someday 1", "Read a book"}));
        QCOMPARE(view.titleLabel()->text(), QStringLiteral("All Tasks"));
        QCOMPARE(TaskListViewDelegate::headerColor(TaskDateSection::overdue, &view), ViewColors::red());
        QCOMPARE(TaskListViewDelegate::headerColor(TaskDateSection::today, &view), ViewColors::orange());
        QCOMPARE(TaskListViewDelegate::headerColor(TaskDateSection::someday, &view), ViewColors::secondary(&view));
        // Rows name their project outside a project.
        QVERIFY(view.model()->entries().at(1).content().find(TaskRowItem::Kind::project));
        UITesting::savePicture(&view, QStringLiteral("tasklist-sections"));

        // A choice in the sort menu re-sorts at once.
        view.sortMenu()->setSortOption(TaskListSortOption::priority);
        settle();
        // Highest priority first, 5, 3, 1, 0, and without any section headers.
        QCOMPARE(lines(view), (QStringList{"Read a book", "Call Ada", "Pay rent", "Water plants"}));
        UITesting::savePicture(&view, QStringLiteral("tasklist-priority"));

        // A project keeps its own sort and does not name the project.
        SessionTesting::of(f.session).setSelection(SidebarSelection::project(5));
        settle();
        // Only tasks 1 and 3 belong to project 5. The headers are back because this project still
        // has its default sort.
        QCOMPARE(lines(view), (QStringList{"# Overdue 1", "Pay rent", "# Tomorrow 1", "Water plants"}));
        QVERIFY(!view.model()->entries().at(1).content().find(TaskRowItem::Kind::project));
        QCOMPARE(view.titleLabel()->text(), QStringLiteral("Home"));
        QVERIFY(view.listOptions()->isVisibleTo(&view));
        // The object name ends in the project's ID, so it has to change with the selection.
        QCOMPARE(view.listOptions()->objectName(), QStringLiteral("taskList.listOptions.5"));
    }

    // An edit goes out as one data change, a task leaving as one removal: never a reset.
    // Rows kept between updates are made again once the day changes: their dates say "Today" relative to a day.
    void rowsFollowTheDayChange()
    {
        ListSession f;
        TaskListView view(f.context());
        view.show();
        settle();
        // Reads the due text as the row shows it, looking the row up by ID on each call because a
        // day change can move tasks between sections. A row without a due item gives an empty
        // string.
        const auto dueOf = [&](qint64 id) {
            const std::optional<TaskListEntry> entry = view.model()->entry(view.model()->rowOf(id));
            const TaskRowItem* due = entry ? entry->content().find(TaskRowItem::Kind::due) : nullptr;
            return due ? due->text : QString();
        };
        QVERIFY2(dueOf(2).startsWith(QStringLiteral("Today")), qPrintable(dueOf(2)));
        // The clock and the session's calendar day are separate values and both have to move. At
        // 16 January 08:00, task 2, due on the 15th at 10:00, is no longer today's, while task 3,
        // due on the 16th at 10:00, has become so.
        f.now = Instant::fromMSecs(f.now.msecs() + 24 * hour);
        SessionTesting::of(f.session).setCalendarDay(Calendar::system().startOfDay(f.now));
        settle();
        QVERIFY2(!dueOf(2).startsWith(QStringLiteral("Today")), qPrintable(dueOf(2)));
        QVERIFY2(dueOf(3).startsWith(QStringLiteral("Today")), qPrintable(dueOf(3)));
    }

    // Counts the model's signals to show that updates touch just the rows concerned. A reset would
    // make the list drop its selection and current row, which the selection tests depend on.
    void narrowChanges()
    {
        ListSession f;
        TaskListView view(f.context());
        view.show();
        settle();
        // The spies are made after the first settle(), so the signals from filling the model are
        // not counted.
        QSignalSpy resets(view.model(), &QAbstractItemModel::modelReset);
        QSignalSpy changed(view.model(), &QAbstractItemModel::dataChanged);
        QSignalSpy removed(view.model(), &QAbstractItemModel::rowsRemoved);
        QList<VikunjaTask> tasks = f.session->tasks();
        // Index 1 in the session's list is "Call Ada"; the model shows it at row 3, as headers
        // take up rows there.
        tasks[1].isFavorite = true;
        SessionTesting::of(f.session).setTasks(tasks);
        SessionTesting::of(f.session).setMutatingTaskIDs({3});
        settle();
        QCOMPARE(resets.size(), 0);
        // One change for the favourite at row 3 and one for the task in flight at row 5.
        QCOMPARE(changed.size(), 2);
        // Row 5 is "Water plants", task 3, below the headers at rows 0, 2 and 4.
        QVERIFY(view.model()->entries().at(5).content().isUpdating);
        tasks.removeAt(1);
        SessionTesting::of(f.session).setTasks(tasks);
        settle();
        QCOMPARE(resets.size(), 0);
        QCOMPARE(removed.size(), 2); // the row and its emptied section
        QCOMPARE(lines(view), (QStringList{"# Overdue 1", "Pay rent", "# Tomorrow 1", "Water plants", "# Someday 1",
                                           "Read a book"}));
    }

    // A painted row reads its task again after any edit that changes what it shows, whichever field or flag the
    // edit touched (its own record, its project, the session's flags), and is repainted: it never keeps the content
    // it was first painted with.
    void paintedRowsFollowEdits_data()
    {
        // Each name selects a branch in the test and also labels the row in the test output.
        QTest::addColumn<QString>("change");
        for (const char* change : {"retitled", "due later the same day", "flagged", "project renamed", "in flight",
                                   "waiting to sync", "read-only project"})
            QTest::newRow(change) << QString::fromLatin1(change);
    }
    void paintedRowsFollowEdits()
    {
        QFETCH(QString, change);
        ListSession f;
        TaskListView view(f.context());
        QVERIFY(exposed(view));
        settle();
        constexpr qint64 id = 2; // "Call Ada", due today in project 6
        // Content is made when a row is painted, which may happen only after settle(), hence the
        // retrying check on the next line. The edit has to come after that, or there would be no
        // earlier content to go stale.
        const auto before = view.model()->entry(view.model()->rowOf(id));
        QTRY_VERIFY(before->hasContent());
        // Kept as a copy, so that it still holds the old content when it is compared after the
        // edit.
        const TaskRowContent painted = before->content();
        QSignalSpy repainted(view.model(), &QAbstractItemModel::dataChanged);

        QList<VikunjaTask> tasks = f.session->tasks();
        // Refers into the local copy of the list; the session learns of the edit only through
        // setTasks() below.
        VikunjaTask& task = tasks[*f.session->indexOfTask(id)];
        if (change == QStringLiteral("retitled"))
            task.title = QStringLiteral("Call Grace");
        else if (change == QStringLiteral("due later the same day"))
            task.dueDate = Instant::fromMSecs(task.dueDate->msecs() + hour);
        else if (change == QStringLiteral("flagged"))
            task.isFavorite = true;
        else if (change == QStringLiteral("project renamed")) {
            AppSession::ProjectsByID projects = f.session->projectsByID();
            projects[6].title = QStringLiteral("Office");
            SessionTesting::of(f.session).setProjectsByID(projects);
        } else if (change == QStringLiteral("in flight"))
            SessionTesting::of(f.session).setMutatingTaskIDs({id});
        else if (change == QStringLiteral("waiting to sync"))
            SessionTesting::of(f.session).setPendingSyncTaskIDs({id});
        else if (change == QStringLiteral("read-only project"))
            SessionTesting::of(f.session).setWritableProjectIDs({5});
        // Called in every case. When only a project or a flag changed, the list goes back as it
        // was, and the row must still be refreshed.
        SessionTesting::of(f.session).setTasks(tasks);
        settle();

        const int row = view.model()->rowOf(id);
        const VikunjaTask now = *f.session->openTask(id);
        const Project project = f.session->projectsByID().value(now.projectID);
        // Builds the expected content from the session's present state, so one comparison serves
        // all seven changes. In the read-only case canModifyTask() is what differs: the task is in
        // project 6 and only 5 is writable.
        const TaskRowContent expected = TaskRowContent::make(
            now, &project, f.session->mutatingTaskIDs().contains(id), f.session->pendingSyncTaskIDs().contains(id),
            f.session->canModifyTask(now), f.session->now(), Calendar::system());
        // Makes sure the edit really alters what the row shows; if it did not, the comparison
        // after it would pass for a row that was never refreshed.
        QVERIFY(!(expected == painted));
        QCOMPARE(view.model()->entry(row)->content(), expected);
        QVERIFY(std::any_of(repainted.cbegin(), repainted.cend(), [row](const QList<QVariant>& signal) {
            // The two arguments are the first and last changed index. Any span that includes the
            // row counts, so for row 3 both 3 to 3 and 1 to 5 would do.
            return signal.at(0).value<QModelIndex>().row() <= row && signal.at(1).value<QModelIndex>().row() >= row;
        }));
    }

    // The selected task stays the list's one selected and current row when it moves to another section, or rows
    // around it leave, come or move past it.
    void selectionFollowsMoves_data()
    {
        // The first two cases move the selected task itself, the other three move, remove or add a
        // task around it.
        QTest::addColumn<qint64>("selected");
        QTest::addColumn<QString>("change");
        QTest::newRow("moved to a later section") << qint64(2) << QStringLiteral("due next week");
        QTest::newRow("moved to an earlier section") << qint64(3) << QStringLiteral("overdue");
        QTest::newRow("another moved past it") << qint64(2) << QStringLiteral("another undated");
        QTest::newRow("another left above it") << qint64(3) << QStringLiteral("another removed");
        QTest::newRow("another came above it") << qint64(3) << QStringLiteral("another added");
    }
    void selectionFollowsMoves()
    {
        QFETCH(qint64, selected);
        QFETCH(QString, change);
        ListSession f;
        TaskListView view(f.context());
        QVERIFY(exposed(view));
        // Selects through the session, so the starting position already depends on the list
        // following it.
        f.session->selectTask(selected);
        settle();
        QVERIFY(currentAndInView(view, selected));

        QList<VikunjaTask> tasks = f.session->tasks();
        // Finds the index in the session's list but returns the task in the local copy, so it
        // holds only while both have the same order. Each branch therefore uses it before anything
        // is inserted or removed.
        const auto at = [&](qint64 id) -> VikunjaTask& { return tasks[*f.session->indexOfTask(id)]; };
        if (change == QStringLiteral("due next week"))
            at(selected).dueDate = Instant::fromMSecs(f.now.msecs() + 170 * hour);
        else if (change == QStringLiteral("overdue"))
            at(selected).dueDate = Instant::fromMSecs(f.now.msecs() - 100 * hour);
        else if (change == QStringLiteral("another undated"))
            at(1).dueDate.reset();
        else if (change == QStringLiteral("another removed"))
            tasks.removeAt(*f.session->indexOfTask(1));
        else if (change == QStringLiteral("another added"))
            tasks.prepend(f.due(9, QStringLiteral("Renew passport"), -10, 5, 0));
        // The branches edit due dates in place or prepend a task without regard to order, so the
        // list is sorted as the session sorts it before being set. The offsets cross section
        // borders: 170 hours on is 22 January 10:00, and 100 hours back is 11 January 04:00.
        f.session->sortInSessionOrder(tasks);
        SessionTesting::of(f.session).setTasks(tasks);
        settle();

        QCOMPARE(f.session->selectedTaskID(), selected);
        QVERIFY(currentAndInView(view, selected));
        const QModelIndexList chosen = view.list()->selectionModel()->selectedIndexes();
        // The current row and the selection are separate in Qt, so a row left selected after the
        // move would escape the check on the current row alone.
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().data(TaskListItemModel::taskIDRole).toLongLong(), selected);
    }

    // Covers the states in which something lies over the list. overlayState() gives "loading", the
    // title of the message shown, or an empty string when the rows are uncovered.
    void overlays()
    {
        ListSession f;
        f.withTasks({});
        // Set before the view exists, so the view has to pick up the loading state as it is built
        // and not just from a later change.
        SessionTesting::of(f.session).setIsLoadingTasks(true);
        TaskListView view(f.context());
        view.resize(500, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.overlayState(), QStringLiteral("loading"));
        UITesting::savePicture(&view, QStringLiteral("tasklist-loading"));
        SessionTesting::of(f.session).setIsLoadingTasks(false);
        settle();
        QCOMPARE(view.overlayState(), QStringLiteral("No Open Tasks"));
        UITesting::savePicture(&view, QStringLiteral("tasklist-empty"));

        // A refresh with tasks present covers nothing.
        ListSession g;
        TaskListView other(g.context());
        other.show();
        SessionTesting::of(g.session).setIsLoadingTasks(true);
        settle();
        QCOMPARE(other.overlayState(), QString());

        // Typing searches; no match shows "No Results"; the session clearing the text follows in the field.
        other.searchField()->setFocus();
        QTest::keyClicks(other.searchField(), QStringLiteral("zzz"));
        // Checked without settle(): each key reaches the session's search text at once, while the
        // overlay follows after queued work.
        QCOMPARE(g.session->searchText(), QStringLiteral("zzz"));
        settle();
        // This session was marked as loading above and never unmarked here, so a search without a
        // match has to win over the loading state.
        QCOMPARE(other.overlayState(), QStringLiteral("No Results"));
        UITesting::savePicture(&other, QStringLiteral("tasklist-noresults"));
        SessionTesting::of(g.session).setSearchText(QString());
        settle();
        QCOMPARE(other.searchField()->text(), QString());
        QCOMPARE(other.overlayState(), QString());
    }

    void selectionBothWaysAndTheCircle()
    {
        ListSession f;
        TaskListView view(f.context());
        view.resize(600, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        TaskListWidget* list = view.list();
        // Row 3 is "Call Ada". The rectangle is reused for the later clicks, which works because
        // all eight rows fit the window and nothing scrolls or changes before the last click.
        const QRect callAda = list->visualRect(view.model()->index(3));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, callAda.center());
        QCOMPARE(f.session->selectedTaskID(), std::optional<qint64>(2));
        // A header takes no selection.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(view.model()->index(0)).center());
        QCOMPARE(f.session->selectedTaskID(), std::optional<qint64>(2));
        // The arrow key moves to the next row, over the header.
        QTest::keyClick(list, Qt::Key_Down);
        // From row 3 the key skips the header at row 4 and lands on row 5, which is task 3.
        QCOMPARE(f.session->selectedTaskID(), std::optional<qint64>(3));
        // The session selects: the list follows without writing back.
        SessionTesting::of(f.session).setSelectedTaskID(4);
        settle();
        // Task 4 is "Read a book" in the last row, below the header at row 6.
        QCOMPARE(list->currentIndex().row(), 7);

        // A right-click opens the menu and leaves the selection.
        QContextMenuEvent menuClick(QContextMenuEvent::Mouse, callAda.center(),
                                    list->viewport()->mapToGlobal(callAda.center()));
        // The event is sent directly because QTest's mouse functions simulate only button presses
        // and releases.
        QApplication::sendEvent(list->viewport(), &menuClick);
        QTRY_VERIFY(view.findChild<QMenu*>() && view.findChild<QMenu*>()->isVisible());
        QCOMPARE(f.session->selectedTaskID(), std::optional<qint64>(4));
        // An open popup takes mouse input, so it is closed before the next click is sent to the
        // list.
        view.findChild<QMenu*>()->close();

        // The circle completes the task.
        const QPoint circle(callAda.left() + 16, callAda.top() + 12);
        // The point lies 16 pixels in and 12 down from the row's corner, which is within the
        // circle at zoom 1.0 and the default text size; a change to the row's layout may need
        // these offsets adjusted.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, circle);
        QVERIFY(eventually([&] { return !f.backend->callsOf(QStringLiteral("updateTask")).isEmpty(); }));
        // The request must carry the task already marked as done.
        QVERIFY(f.backend->callsOf(QStringLiteral("updateTask")).first().task->done);
    }

    // The session selects a row that is off screen (a reveal, a deletion's neighbour): the list selects it and
    // scrolls it into view.
    void theSessionsSelectionScrollsIntoView()
    {
        ListSession f;
        QList<VikunjaTask> tasks;
        for (int i = 0; i < 60; ++i)
            tasks.append(f.undated(100 + i, QStringLiteral("Task %1").arg(i, 2, 10, QLatin1Char('0')), 5, 0));
        // Replaces the four default tasks with IDs 100 to 159. Numbers in the titles are padded to
        // two digits, so sorting by title and by number gives the same order.
        f.withTasks(tasks);
        TaskListView view(f.context());
        view.resize(600, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        TaskListWidget* list = view.list();
        // Starting at the very top is what lets the later check for a value above 0 prove that the
        // list scrolled.
        QCOMPARE(list->verticalScrollBar()->value(), 0);

        f.session->revealTask(150);
        settle();
        QCOMPARE(f.session->selectedTaskID(), std::optional<qint64>(150));
        QVERIFY(currentAndInView(view, 150));
        QVERIFY(list->verticalScrollBar()->value() > 0);

        // Scrolled away from it, the selected task is deleted: its neighbour is selected and brought into view.
        list->scrollToTop();
        // Made after the reveal, so it counts only the selection changes caused by the deletion.
        QSignalSpy writes(f.session.get(), &AppSession::selectedTaskIDChanged);
        runToEnd(f.session->deleteTask(f.openTask(150)));
        settle();
        QCOMPARE(view.model()->rowOf(150), -1);
        // The neighbour is the task that followed the deleted one.
        QCOMPARE(f.session->selectedTaskID(), std::optional<qint64>(151));
        QVERIFY(currentAndInView(view, 151));
        // The selection goes from 150 straight to 151. A second signal would mean that it was
        // cleared in between, or that the list wrote its own choice back when the row went away.
        QCOMPARE(writes.size(), 1);
    }

    // Edits, insertions, moves and a selected row leaving the list leave the session's selection alone.
    void modelUpdatesNeverWriteTheSelection()
    {
        ListSession f;
        VikunjaTask done = taskNamed(20, QStringLiteral("Filed taxes"), 5);
        done.done = true;
        // Completed tasks are fetched from the backend on request, so this one goes there and not
        // into the session's open tasks.
        f.backend->tasks.append(done);
        SessionTesting::of(f.session).setSelection(SidebarSelection::project(5));
        StoredSetting toggle(f.defaults, TaskListView::showCompletedTasksKey(5), false);
        toggle.setValue(true);
        TaskListView view(f.context());
        view.resize(600, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The completed section arrives with a backend reply, and the task cannot be selected in
        // the list before its row exists.
        QVERIFY(eventually([&] { return view.model()->rowOf(20) >= 0; }));
        SessionTesting::of(f.session).setSelectedTaskID(20);
        settle();
        TaskListWidget* list = view.list();
        QCOMPARE(list->currentIndex().row(), view.model()->rowOf(20));

        QSignalSpy writes(f.session.get(), &AppSession::selectedTaskIDChanged);
        QList<VikunjaTask> tasks = f.session->tasks();
        tasks[0].title = QStringLiteral("Pay the rent");
        // Due 200 hours back, on 7 January at 00:00, so it goes in above the selected row although
        // it is appended here.
        tasks.append(f.due(7, QStringLiteral("Renew passport"), -200, 5, 2));
        SessionTesting::of(f.session).setTasks(tasks);
        settle();
        view.sortMenu()->setSortOption(TaskListSortOption::priority);
        settle();
        QCOMPARE(writes.size(), 0);
        // Compared with rowOf() and not a fixed number, since the insertion and the lost section
        // headers both shift the row.
        QCOMPARE(list->currentIndex().row(), view.model()->rowOf(20));

        // Hiding the completed section takes the selected row away; the session keeps the task selected.
        toggle.setValue(false);
        settle();
        QCOMPARE(view.model()->rowOf(20), -1);
        QCOMPARE(writes.size(), 0);
        QCOMPARE(f.session->selectedTaskID(), std::optional<qint64>(20));
        // The list must be left without a current row: Qt would otherwise tend to pick a neighbour
        // when the current row is removed, and that choice could reach the session.
        QVERIFY(!list->currentIndex().isValid());
    }

    void refreshOnF5()
    {
        ListSession f;
        TaskListView view(f.context());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Showing the view may already have asked for tasks; clearing the record ties the next
        // listTasks call to the key.
        f.backend->clearCalls();
        QTest::keyClick(&view, Qt::Key_F5);
        QVERIFY(eventually([&] { return !f.backend->callsOf(QStringLiteral("listTasks")).isEmpty(); }));
    }

    // The completed list costs a request, so it must be asked for only once the user wants to see
    // it, and then only once per project while it is still held.
    void completedSectionLoadsOnTheToggle()
    {
        ListSession f;
        VikunjaTask done = taskNamed(20, QStringLiteral("Filed taxes"), 5);
        done.done = true;
        done.doneAt = Instant::fromMSecs(f.now.msecs() - hour);
        f.backend->tasks.append(done);
        SessionTesting::of(f.session).setSelection(SidebarSelection::project(5));
        TaskListView view(f.context());
        view.resize(600, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // With the toggle off, showing the project must not have sent the request.
        QVERIFY(f.backend->callsOf(QStringLiteral("listCompletedTasks")).isEmpty());
        // A second StoredSetting on the same key stands in for the menu: the view has to notice a
        // change to the stored value that it did not make itself.
        StoredSetting toggle(f.defaults, TaskListView::showCompletedTasksKey(5), false);
        toggle.setValue(true);
        QVERIFY(eventually([&] { return lines(view).contains(QStringLiteral("Filed taxes")); }));
        // The choice is stored per project, so turning it on for project 5 writes nothing under
        // project 6's key.
        QCOMPARE(f.defaults->contains(TaskListView::showCompletedTasksKey(6)), false);
        QVERIFY(lines(view).contains(QStringLiteral("# Completed")));
        UITesting::savePicture(&view, QStringLiteral("tasklist-completed"));
        // Coming back to the project does not load again.
        SessionTesting::of(f.session).setSelection(SidebarSelection::project(6));
        SessionTesting::of(f.session).setSelection(SidebarSelection::project(5));
        settle();
        QCOMPARE(f.backend->callsOf(QStringLiteral("listCompletedTasks")).size(), 1);
        QVERIFY(lines(view).contains(QStringLiteral("Filed taxes")));
    }

    void completedSectionAfterAnotherScope_data()
    {
        // Both rows run the same steps and expect the same number of requests; only what is
        // visible after the first load differs.
        QTest::addColumn<bool>("firstPageFails");
        QTest::newRow("loaded") << false;
        QTest::newRow("failed first page") << true;
    }

    // A failed first page hides the section, and coming back does not ask again; once the completed list was
    // switched to another scope, the next visit loads the first page again.
    void completedSectionAfterAnotherScope()
    {
        QFETCH(bool, firstPageFails);
        ListSession f;
        VikunjaTask done = taskNamed(20, QStringLiteral("Filed taxes"), 5);
        done.done = true;
        f.backend->tasks.append(done);
        if (firstPageFails)
            f.backend->script(QStringLiteral("listCompletedTasks"), {FakeBehaviour::refuse(500)});
        // The script above holds a single refusal, so the first request for completed tasks fails
        // and later ones are answered normally.
        SessionTesting::of(f.session).setSelection(SidebarSelection::project(5));
        TaskListView view(f.context());
        view.resize(600, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        StoredSetting toggle(f.defaults, TaskListView::showCompletedTasksKey(5), false);
        toggle.setValue(true);
        const auto calls = [&] { return f.backend->callsOf(QStringLiteral("listCompletedTasks")); };
        // Both conditions are needed: the loading flag is also false before the request starts,
        // and a recorded call alone does not mean that its reply has arrived.
        QVERIFY(eventually([&] { return calls().size() == 1 && !f.session->isLoadingCompletedTasks(); }));
        settle();
        QCOMPARE(lines(view).contains(QStringLiteral("# Completed")), !firstPageFails);
        QCOMPARE(lines(view).contains(QStringLiteral("Filed taxes")), !firstPageFails);
        // A failure in the completed section must leave the open tasks in place.
        QVERIFY(lines(view).contains(QStringLiteral("Pay rent")));

        SessionTesting::of(f.session).setSelection(SidebarSelection::project(6));
        SessionTesting::of(f.session).setSelection(SidebarSelection::project(5));
        settle();
        // Still one call, after a failure as well, so that each visit to the project does not
        // repeat a refused request.
        QCOMPARE(calls().size(), 1);
        QCOMPARE(lines(view).contains(QStringLiteral("# Completed")), !firstPageFails);

        SessionTesting::of(f.session).setSelection(SidebarSelection::project(6));
        // Loading all projects' completed tasks is the second call. It replaces the list held for
        // project 5, which is why the next visit has to load again.
        runToEnd(f.session->loadMoreCompletedTasks(CompletedTasksScope::all()));
        SessionTesting::of(f.session).setSelection(SidebarSelection::project(5));
        QVERIFY(eventually([&] { return lines(view).contains(QStringLiteral("Filed taxes")); }));
        // The first load, the one for all projects, and the reload for project 5.
        QCOMPARE(calls().size(), 3);
        // The reload asks for project 5 from page 1, not for a page that follows on from the
        // earlier load.
        QCOMPARE(calls().last().ids.mid(0, 2), (QList<qint64>{5, 1}));
    }

    // Inside the window's zoom surface, painted lengths follow the zoom as it changes.
    void rowsFollowTheZoom()
    {
        ListSession f;
        AppearanceSettings appearance(f.defaults);
        // Made on the heap and handed to the surface; nothing here deletes it.
        auto* view = new TaskListView(f.context());
        AppScaledSurface surface(&appearance, view);
        surface.resize(600, 500);
        surface.show();
        QVERIFY(QTest::qWaitForWindowExposed(&surface));
        // Measures in the list's own coordinates, so a growing height shows that rows are laid out
        // anew for the zoom and not merely drawn larger.
        const auto height = [view](int row) { return view->list()->visualRect(view->model()->index(row)).height(); };
        const int header = height(0);
        const int row = height(1);
        QVERIFY(header > 0 && row > 0);

        appearance.setInterfaceZoom(1.5);
        settle();
        QCOMPARE(height(0), qRound(header * 1.5));
        // A text row may miss the exact factor, as font heights are rounded, so 15 percent of the
        // unzoomed height is allowed either way: a row of 40 must come out between 54 and 66. The
        // header is held to the exact rounded value.
        QVERIFY2(std::abs(height(1) - row * 1.5) <= row * 0.15,
                 qPrintable(QStringLiteral("%1 at 1.0, %2 at 1.5").arg(row).arg(height(1))));
        UITesting::savePicture(&surface, QStringLiteral("tasklist-zoom150"));
    }

    void wrappedTitlesKeepTheirRowsApart_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("textSize");
        // Passed as an int and cast back in the test, so the enum needs no registration with Qt's
        // meta-type system.
        QTest::newRow("zoom 1.0") << 1.0 << int(AppTextSize::system);
        QTest::newRow("zoom 1.5") << 1.5 << int(AppTextSize::system);
        QTest::newRow("zoom 1.0, large text") << 1.0 << int(AppTextSize::extraLarge);
    }

    // Titles of every length around the row's width (some fit the list's width but not the viewport's, beside the
    // scroll bar): each row is as tall as its painted lines at the width it is painted, before and after a resize,
    // so that no detail line runs into the next row or section header.
    void wrappedTitlesKeepTheirRowsApart()
    {
        QFETCH(double, zoom);
        QFETCH(int, textSize);
        ListSession f;
        // Longer than the longest title cut from it, which is 119 characters, so every task gets a
        // different cut and the full text can later serve as a longer title.
        const QString words = QStringLiteral("Bring the long list of things to the shop on the corner before it "
                                             "closes, and ask about the parcel that never came last week either");
        QList<VikunjaTask> tasks;
        for (int i = 0; i < 90; ++i) {
            // Titles are cut at 30 to 119 characters; the first loses its trailing space and has
            // 29. Due times cycle through 2, 26 and 50 hours, spreading the rows over three days
            // and putting headers among them, and priorities cycle from 0 to 3.
            VikunjaTask t = f.due(100 + i, words.left(30 + i).trimmed(), 2 + (i % 3) * 24, 5, i % 4);
            // Every fifth task repeats, so that the detail lines differ as well as the titles.
            if (i % 5 == 0)
                t.repeatAfter = 86400;
            tasks.append(t);
        }
        f.withTasks(tasks);
        AppearanceSettings appearance(f.defaults);
        appearance.setInterfaceZoom(zoom);
        appearance.setTextSize(AppTextSize(textSize));
        auto* view = new TaskListView(f.context());
        AppScaledSurface surface(&appearance, view);
        // Grows with the zoom, 560 by 500 at 1.0 and 840 by 750 at 1.5, so titles have about the
        // same room in relation to their text.
        surface.resize(int(560 * zoom), int(500 * zoom));
        surface.show();
        QVERIFY(QTest::qWaitForWindowExposed(&surface));
        settle();
        TaskListWidget* list = view->list();
        const auto* delegate = qobject_cast<const TaskListViewDelegate*>(list->itemDelegate());
        QVERIFY(delegate);
        // Without a visible scroll bar the list and its viewport could be equally wide, and a
        // layout made for the wrong one would go unnoticed.
        QVERIFY(list->verticalScrollBar()->isVisible());
        // The pictures show where titles begin to wrap.
        int firstWrapped = -1;
        // Returns the first fault as text, or an empty string if there is none, so that it can be
        // retried after a resize and still say which row failed. It also sets firstWrapped, which
        // the steps after it use.
        const auto check = [&] {
            int wrapped = 0;
            // The lowest possible value, so that the first row passes the overlap check wherever
            // it is.
            int bottom = std::numeric_limits<int>::min();
            for (int row = 0; row < view->model()->rowCount(); ++row) {
                const QRect rect = list->visualRect(view->model()->index(row));
                if (rect.top() < bottom)
                    return QStringLiteral("row %1 overlaps the one above").arg(row);
                // QRect::bottom() is the last pixel inside the rectangle. A row at 0 with height
                // 20 has bottom 19, so the next may start at 20.
                bottom = rect.bottom() + 1;
                const std::optional<TaskListEntry> entry = view->model()->entry(row);
                // Headers take part in the overlap check but have no task layout to measure
                // against.
                if (!entry->isTask())
                    continue;
                // A row measured at the list's width could count on one title line and then need
                // two beside the scroll bar.
                if (rect.width() != list->viewport()->width())
                    return QStringLiteral("row %1 is %2 wide in a viewport of %3")
                        .arg(row)
                        .arg(rect.width())
                        .arg(list->viewport()->width());
                // Repeats the painter's layout at the row's actual width with the delegate's own
                // metrics, giving the height the painted lines need.
                const TaskRowPainter::Geometry painted =
                    TaskRowPainter::layout(entry->content(), rect.width(), delegate->metrics());
                wrapped += painted.titleLines == 2;
                // Taken anew on every run, because a narrower window or an edited title can make a
                // different row the first to wrap.
                if (painted.titleLines == 2 && wrapped == 1)
                    firstWrapped = row;
                if (rect.height() != int(painted.height))
                    return QStringLiteral("row %1 (%2) is %3 high, its lines %4")
                        .arg(row)
                        .arg(entry->content().title())
                        .arg(rect.height())
                        .arg(painted.height);
            }
            // Some titles must wrap and some must not, or the lengths would no longer straddle the
            // row's width and the check would prove little.
            return wrapped > 0 && wrapped < 90 ? QString() : QStringLiteral("%1 titles wrapped").arg(wrapped);
        };
        // Every row is laid out, but only the rows painted have their content made.
        int painted = 0;
        // Counted before check() runs, since check() asks content() of every task row and this
        // loop has to see which rows had theirs made by painting alone.
        int notPainted = 0;
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const std::optional<TaskListEntry> entry = view->model()->entry(row);
            if (!entry->isTask())
                continue;
            // A row that is only partly visible is painted too, so intersecting the viewport is
            // enough.
            const bool inView = list->viewport()->rect().intersects(list->visualRect(view->model()->index(row)));
            QCOMPARE(entry->hasContent(), inView);
            ++(inView ? painted : notPainted);
        }
        QVERIFY(painted > 0 && notPainted > 0);
        QString fault = check();
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // Possible only after check(), which replaces the initial -1 with a real row.
        list->scrollTo(view->model()->index(firstWrapped), QAbstractItemView::PositionAtCenter);
        settle();
        UITesting::savePicture(&surface, QStringLiteral("tasklist-wrapped-%1-%2").arg(zoom).arg(textSize));
        surface.resize(int(430 * zoom), int(500 * zoom));
        // Row heights may be worked out again some time after the resize, so the check is repeated
        // until it passes; fault then holds the result of the latest try.
        QTRY_VERIFY2((fault = check()).isEmpty(), qPrintable(fault));
        list->scrollTo(view->model()->index(firstWrapped), QAbstractItemView::PositionAtCenter);
        settle();
        UITesting::savePicture(&surface, QStringLiteral("tasklist-wrapped-narrow-%1-%2").arg(zoom).arg(textSize));

        // Edits in place: a short title made long, a wrapped one made short, a flag that keeps its row's height.
        const auto edit = [&](qint64 id, const std::function<void(VikunjaTask&)>& change) {
            // Edits a copy and gives it back as a single task from the server, a different route
            // from the setTasks() used in the other tests.
            VikunjaTask task = f.session->tasks().at(*f.session->indexOfTask(id));
            change(task);
            f.session->applyServerTask(task);
        };
        // Looks the row up by ID each time, since an edit may change its position.
        const auto heightOf = [&](qint64 id) {
            return list->visualRect(view->model()->index(view->model()->rowOf(id))).height();
        };
        // Task 100 has the shortest title, 29 characters, so it begins on one line.
        const qint64 lengthened = 100;
        // Stored as an ID because the next check() moves firstWrapped, and once shortened this row
        // no longer wraps.
        const qint64 shortened = view->model()->entry(firstWrapped)->taskID;
        const qint64 flagged = 101;
        const int lengthenedHeight = heightOf(lengthened);
        const int shortenedHeight = heightOf(shortened);
        const int flaggedHeight = heightOf(flagged);
        edit(lengthened, [&](VikunjaTask& t) { t.title = words; });
        edit(shortened, [](VikunjaTask& t) { t.title = QStringLiteral("Short"); });
        edit(flagged, [](VikunjaTask& t) { t.isFavorite = !t.isFavorite; });
        // Waits for the new title to reach the model; the heights are compared only after that.
        QTRY_COMPARE(view->model()->entry(view->model()->rowOf(lengthened))->content().title(), words);
        QVERIFY2((fault = check()).isEmpty(), qPrintable(fault));
        QVERIFY(heightOf(lengthened) > lengthenedHeight);
        QVERIFY(heightOf(shortened) < shortenedHeight);
        // A favourite mark must fit in the lines already there, so the row keeps its exact height.
        QCOMPARE(heightOf(flagged), flaggedHeight);
    }
};

// Supplies main() with the QApplication that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestTaskListView)
#include "tst_tasklistview.moc"
