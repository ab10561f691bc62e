// The task lists in the real window over a local workspace in a temporary folder: All Tasks in date sections, a
// search, a project's tasks changed through the list, a sort kept for the next run, and completed tasks shown,
// listed and reopened, with the workspace file holding the changes.

#include "../UI/UITesting.h"
#include "FakeHotKeySystem.h"
#include "LocalProgramRun.h"
#include "SessionFakes.h"
#include "TaskOutcome.h"

#include "App/KovraApplication.h"
#include "UI/Shell/MainView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/SessionErrorPresenter.h"
#include "UI/TaskList/CompletedTaskListView.h"
#include "UI/TaskList/TaskListView.h"
#include "UI/TaskList/TaskSortMenu.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>

#include <ctime>

namespace {

constexpr qint64 day = 86'400'000;

// The lines of a list as it reads them out: "Overdue, 1" for a header, a task's title for its row.
QStringList lines(const TaskListViewBase* view)
{
    QStringList out;
    if (!view)
        return out;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        out.append(view->model()->index(row).data().toString());
    return out;
}

// Open tasks across two projects, dates and a label, each with its own priority, and one completed task.
struct Workspace
{
    qint64 inbox = 0;
    qint64 errands = 0;
    qint64 filedTaxes = 0;
};

bool seed(AppSession& session, Workspace& out)
{
    out.inbox = *session.writableProjectIDs().cbegin();
    ProjectDraft draft;
    draft.title = QStringLiteral("Errands");
    const auto errands = runToEnd(session.createProject(draft));
    const auto garden = runToEnd(session.createLabel(LabelDraft{QStringLiteral("Garden"), QStringLiteral("2f9e44")}));
    if (!errands.value || !*errands.value || !garden.value || !*garden.value)
        return false;
    out.errands = (*errands.value)->id;
    const Instant now = noon();
    struct Seed
    {
        QString title;
        std::optional<Instant> due;
        qint64 project;
        TaskPriority priority;
    };
    const QList<Seed> seeds{
        {QStringLiteral("Pay rent"), Instant::fromMSecs(now.msecs() - 3 * day), out.inbox, TaskPriority::low},
        {QStringLiteral("Call Ada"), Instant::fromMSecs(now.msecs() + day / 24), out.errands, TaskPriority::medium},
        {QStringLiteral("Water plants"), Instant::fromMSecs(now.msecs() + day), out.inbox, TaskPriority::high},
        {QStringLiteral("Read a book"), std::nullopt, out.errands, TaskPriority::urgent},
        {QStringLiteral("Filed taxes"), std::nullopt, out.errands, TaskPriority::unset},
    };
    for (const Seed& s : seeds) {
        const auto created = runToEnd(session.createTaskAndReturn(s.title, QString(), s.due, s.project, false));
        if (!created.value || !*created.value)
            return false;
        const qint64 id = (*created.value)->id;
        runToEnd(session.setPriority(id, s.priority));
        if (s.title == QStringLiteral("Water plants"))
            runToEnd(session.setLabel(id, (*garden.value)->id, true));
        if (s.title == QStringLiteral("Filed taxes")) {
            runToEnd(session.toggleDone(id));
            out.filedTaxes = id;
        }
    }
    return QTest::qWaitFor([&session] { return session.mutatingTaskIDs().isEmpty(); });
}

// A run of the program with what these tests read of its window.
struct ProgramRun : LocalProgramRun
{
    using LocalProgramRun::LocalProgramRun;

    // Shows the window and fills the workspace.
    bool openSeeded(Workspace& workspace) { return open() && seed(session(), workspace); }

    // Goes to All Tasks and waits for its list to read `expected`; null when it never does.
    TaskListView* allTasksReading(const QStringList& expected)
    {
        session().navigate(SidebarSelection::all());
        TaskListView* view = nullptr;
        const bool reads =
            QTest::qWaitFor([&] { return (view = shown<TaskListView>()) && lines(view) == expected; }, 10000);
        return reads ? view : nullptr;
    }

    // The content column's view once it is a `View` on screen, else null.
    template <class View> View* shown() const
    {
        auto* main = window().findChild<MainView*>();
        auto* view = main ? qobject_cast<View*>(main->contentView()) : nullptr;
        return view && view->isVisible() ? view : nullptr;
    }
};

// Presses `button`, whose menu pops up, then clicks the entry `text` in that menu.
bool chooseFromMenu(QToolButton* button, const QString& text)
{
    bool chosen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        poll.stop();
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                chosen = true;
                return;
            }
        }
        menu->close();
    });
    poll.start();
    QTest::mouseClick(button, Qt::LeftButton);
    poll.stop();
    return chosen;
}

const QStringList dateSections{"Overdue, 1",  "Pay rent",     "Today, 1",   "Call Ada",
                               "Tomorrow, 1", "Water plants", "Someday, 1", "Read a book"};

} // namespace

class TaskListsEndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("TZ", "UTC");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void aProjectsTasksChangeThroughTheList()
    {
        QTemporaryDir folder;
        ProgramRun run(folder);
        QVERIFY(run.open());
        AppSession& session = run.session();
        const qint64 projectID = *session.writableProjectIDs().cbegin();
        QList<qint64> ids;
        for (const QString& title : {QStringLiteral("Water plants"), QStringLiteral("Pay rent")}) {
            const auto created = runToEnd(session.createTaskAndReturn(title, QString(), std::nullopt, projectID, true));
            QVERIFY(created.value && *created.value);
            ids.append((*created.value)->id);
        }

        // Choose the project.
        session.navigate(SidebarSelection::project(projectID));
        TaskListView* view = nullptr;
        QTRY_VERIFY((view = run.shown<TaskListView>()) && view->model()->rowOf(ids.at(0)) >= 0 &&
                    view->model()->rowOf(ids.at(1)) >= 0);
        TaskListWidget* list = view->list();

        // Complete the first by its circle: it leaves the list once the store has answered.
        const QRect first = list->visualRect(view->model()->index(view->model()->rowOf(ids.at(0))));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(first.left() + 16, first.top() + 12));
        QTRY_COMPARE(view->model()->rowOf(ids.at(0)), -1);

        // Flag the second from its menu.
        const QRect second = list->visualRect(view->model()->index(view->model()->rowOf(ids.at(1))));
        QContextMenuEvent menuClick(QContextMenuEvent::Mouse, second.center(),
                                    list->viewport()->mapToGlobal(second.center()));
        QApplication::sendEvent(list->viewport(), &menuClick);
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = view->findChild<QMenu*>()) && menu->isVisible());
        QAction* flag = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == QStringLiteral("Flag"))
                flag = action;
        }
        QVERIFY(flag);
        flag->trigger();
        menu->close();
        QTRY_VERIFY(session.mutatingTaskIDs().isEmpty());

        // Sort the project by priority.
        QVERIFY(chooseFromMenu(view->sortMenu(), QStringLiteral("Priority")));
        QCOMPARE(run.defaults->value(QStringLiteral("taskListSort.project")).toString(), QStringLiteral("priority"));

        // The workspace file holds the changes.
        QTRY_VERIFY(storedTask(run.workspace, ids.at(0)).value(QStringLiteral("done")).toBool());
        QTRY_VERIFY(storedTask(run.workspace, ids.at(1)).value(QStringLiteral("is_favorite")).toBool());
        QVERIFY(!storedTask(run.workspace, ids.at(1)).value(QStringLiteral("done")).toBool());
        QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(u'\n')));
    }

    // All Tasks in date sections; a search typed that finds nothing, then cleared.
    void allTasksInDateSectionsAndASearch()
    {
        QTemporaryDir folder;
        ProgramRun run(folder);
        Workspace workspace;
        QVERIFY(run.openSeeded(workspace));
        TaskListView* view = run.allTasksReading(dateSections);
        QVERIFY(view);
        QCOMPARE(view->titleLabel()->text(), QStringLiteral("All Tasks"));
        QCOMPARE(view->overlayState(), QString());

        QTest::mouseClick(view->searchField(), Qt::LeftButton);
        QTest::keyClicks(view->searchField(), QStringLiteral("zebra"));
        QTRY_COMPARE(view->overlayState(), QStringLiteral("No Results"));
        QCOMPARE(lines(view), QStringList());
        QCOMPARE(run.session().searchText(), QStringLiteral("zebra"));

        QTest::keyClick(view->searchField(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view->searchField(), Qt::Key_Backspace);
        QTRY_COMPARE(lines(view), dateSections);
        QCOMPARE(view->overlayState(), QString());
        QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(u'\n')));
    }

    // The order chosen from the sort menu is still chosen in the window of the next run.
    void aSortChosenStaysForTheNextWindow()
    {
        QTemporaryDir folder;
        const QStringList byPriority{"Read a book", "Water plants", "Call Ada", "Pay rent"};
        {
            ProgramRun run(folder);
            Workspace workspace;
            QVERIFY(run.openSeeded(workspace));
            TaskListView* view = run.allTasksReading(dateSections);
            QVERIFY(view);
            QVERIFY(chooseFromMenu(view->sortMenu(), QStringLiteral("Priority")));
            QTRY_COMPARE(lines(view), byPriority);
        }
        ProgramRun next(folder);
        QVERIFY(next.open());
        TaskListView* view = next.allTasksReading(byPriority);
        QVERIFY(view);
        view->sortMenu()->rebuild();
        QStringList checked;
        for (QAction* action : view->sortMenu()->sortMenu()->actions()) {
            if (action->isChecked())
                checked.append(action->text());
        }
        QCOMPARE(checked, QStringList{QStringLiteral("Priority")});
    }

    // A project's "Show Completed" lists its completed task; the Completed screen lists it too and reopens it.
    void completedTasksShownListedAndReopened()
    {
        QTemporaryDir folder;
        ProgramRun run(folder);
        Workspace workspace;
        QVERIFY(run.openSeeded(workspace));
        AppSession& session = run.session();

        session.navigate(SidebarSelection::project(workspace.errands));
        TaskListView* view = nullptr;
        QTRY_VERIFY((view = run.shown<TaskListView>()) && lines(view).contains(QStringLiteral("Read a book")));
        QVERIFY(!lines(view).contains(QStringLiteral("Filed taxes")));
        QVERIFY(chooseFromMenu(view->listOptions(), QStringLiteral("Show Completed")));
        QTRY_COMPARE(lines(view),
                     (QStringList{"Today, 1", "Call Ada", "Someday, 1", "Read a book", "Completed", "Filed taxes"}));

        session.navigate(SidebarSelection::completed());
        CompletedTaskListView* completed = nullptr;
        QTRY_VERIFY((completed = run.shown<CompletedTaskListView>()) &&
                    completed->model()->rowOf(workspace.filedTaxes) >= 0);
        QCOMPARE(completed->overlayState(), QString());
        TaskListWidget* list = completed->list();
        const QRect row = list->visualRect(completed->model()->index(completed->model()->rowOf(workspace.filedTaxes)));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 16, row.top() + 12));
        QTRY_COMPARE(completed->model()->rowOf(workspace.filedTaxes), -1);

        session.navigate(SidebarSelection::all());
        QTRY_VERIFY((view = run.shown<TaskListView>()) && lines(view).contains(QStringLiteral("Filed taxes")));
        QTRY_VERIFY(!storedTask(run.workspace, workspace.filedTaxes).isEmpty() &&
                    !storedTask(run.workspace, workspace.filedTaxes).value(QStringLiteral("done")).toBool());
        QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(u'\n')));
    }
};

QTEST_MAIN(TaskListsEndToEndTest)
#include "tst_tasklistsendtoend.moc"
