// The main window over a session on the in-memory backend: the phase pages, the columns and the toolbar, the
// sheet, the five confirmations, the menus and their shortcuts.

#include "../UITesting.h"
#include "BackendSession.h"
#include "SessionTesting.h"

#include "Session/AppearanceSettings.h"
#include "Session/ConstellationSettings.h"
#include "UI/Common/ContentUnavailableView.h"
#include "UI/Constellation/ConstellationStage.h"
#include "UI/Constellation/ConstellationView.h"
#include "UI/Shell/ConfirmationAlerts.h"
#include "UI/Shell/HostedScreen.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/PresentationRouter.h"
#include "UI/Shell/PresentationSheet.h"
#include "UI/Shell/RootView.h"
#include "UI/Sidebar/SidebarListView.h"
#include "UI/Sidebar/SidebarView.h"
#include "UI/SignIn/LoginView.h"
#include "UI/TaskDetail/TaskDetailView.h"
#include "UI/TaskList/CompletedTaskListView.h"
#include "UI/TaskList/SavedFilterTaskListView.h"
#include "UI/TaskList/TaskListView.h"
#include "UI/TaskList/TaskListWidget.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStyleOptionMenuItem>
#include <QTest>
#include <QToolBar>
#include <QWindow>

namespace {

// A screen for the sheet, counting how often it was made.
class StandInScreen : public HostedScreen
{
public:
    // The Rig below puts the number of the presentation's kind in the title, so that a dialog's
    // title can be compared with its screen's. The minimum size gives the sheet a width to be
    // checked against.
    explicit StandInScreen(const QString& title)
    {
        setWindowTitle(title);
        setMinimumSize(320, 200);
    }
};

// A sheet's screen that asks for more height than any screen has.
class TallScreen : public HostedScreen
{
public:
    TallScreen() { setMinimumSize(320, 200); }
    // The hint asks for 3000 pixels of height while the minimum stays at 200, so a sheet can be
    // cut to the screen without going below what its screen needs.
    QSize sizeHint() const override { return {520, 3000}; }
};

Project projectNamed(qint64 id, const QString& title, const QString& description = {})
{
    Project project;
    project.id = id;
    project.title = title;
    project.description = description;
    return project;
}

// What a menu paints for an item: its text and, after a tab, the shortcut it shows.
class ShortcutProbe : public QMenu
{
public:
    // Lets the menu fill a style option as it does for painting and returns the shortcut part of
    // the text, so the check sees what a user would see and not just what the action holds.
    static QString shown(QMenu* menu, QAction* action)
    {
        QStyleOptionMenuItem option;
        // initStyleOption is protected in QMenu, and a derived class may use it only on objects of
        // its own type. Named through ShortcutProbe it can be taken as a pointer to a QMenu
        // member, which may then be called on an ordinary menu.
        void (QMenu::*init)(QStyleOptionMenuItem*, const QAction*) const = &ShortcutProbe::initStyleOption;
        (menu->*init)(&option, action);
        // Takes everything after the first tab: "Refresh", a tab and "Ctrl+R" give "Ctrl+R". A
        // text without a tab gives an empty string, which means that the menu shows no shortcut.
        return option.text.section(QLatin1Char('\t'), 1);
    }
};

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

    struct Rig : BackendSession
    {
        // Both settings objects work on the base's defaults, which exist by now because a base is
        // built before the members. The window gets pointers to these two, so a change made here
        // in a test reaches the window directly.
        AppearanceSettings appearance{defaults};
        ConstellationSettings constellation{defaults};
        std::unique_ptr<PresentationRouter> router;
        int screensMade = 0;
        // The Rig does not own the screen; the QPointer turns null when the screen is deleted
        // instead of dangling.
        QPointer<HostedScreen> lastScreen;
        int quits = 0;
        int settingsShown = 0;
        std::unique_ptr<MainWindow> window;

        // withPanes supplies the detail pane and the star chart. withNewTaskSheet and withScreens,
        // when false, register an empty factory for the new-task sheet and for the other four
        // kinds, which is how a test gets a case without a screen.
        explicit Rig(bool withPanes = false, bool withNewTaskSheet = true, bool withScreens = true)
        {
            // The this-> is needed: the local variable has the same name and would otherwise hide
            // the method in its own initializer.
            AppContext context = this->context();
            router = std::make_unique<PresentationRouter>(context);
            // The router keeps this lambda after the constructor has returned. It therefore
            // captures this and no locals, and the Rig must stay at one address.
            const auto standIn = [this](const AppContext&, const AppPresentation& presentation) -> HostedScreen* {
                ++screensMade;
                auto* screen = new StandInScreen(QStringLiteral("Sheet %1").arg(int(presentation.kind())));
                lastScreen = screen;
                return screen;
            };
            for (const auto kind : {AppPresentation::Kind::quickGoTo, AppPresentation::Kind::commandPalette,
                                    AppPresentation::Kind::editTask, AppPresentation::Kind::projectInfo}) {
                // Without screens, the case has none at all (as when its screen is not built).
                router->registerScreen(kind, withScreens ? PresentationRouter::ScreenFactory(standIn)
                                                         : PresentationRouter::ScreenFactory());
            }
            // Without it, the case has no screen at all (as before the sheet was built).
            router->registerScreen(AppPresentation::Kind::newTask, withNewTaskSheet
                                                                       ? PresentationRouter::ScreenFactory(standIn)
                                                                       : PresentationRouter::ScreenFactory());

            MainWindow::Parts parts;
            parts.services.router = router.get();
            // Without panes both factories stay empty. The detail column is then hidden, and
            // selecting the constellation shows the task list.
            if (withPanes) {
                parts.services.detailPane = [](const AppContext& c, qint64 id, QWidget* parent) -> QWidget* {
                    return new TaskDetailView(c, id, parent);
                };
                parts.services.constellationView = [](const AppContext& c, QWidget* parent) -> QWidget* {
                    return new ConstellationView(c, {}, parent);
                };
            }
            // Does nothing when called, so triggering Quick Entry leaves the session's
            // presentation alone.
            parts.presentQuickEntry = [] {};
            parts.showSettings = [this] { ++settingsShown; };
            parts.quit = [this] { ++quits; };
            // New Task is disabled while no project path is writable, so one is given here and
            // most tests start with the item enabled.
            SessionTesting::of(session).setWritableProjectPaths(
                {ProjectPath{projectNamed(5, QStringLiteral("Home")), QStringLiteral("Home")}});
            window = std::make_unique<MainWindow>(context, std::move(parts));
            // Differs from the default size of 1100 by 700, so a test that expects the default
            // cannot be satisfied by this window's size.
            window->resize(1200, 760);
        }
        // The window goes first, while the router, the settings and the session it points to still
        // exist. The explicit reset keeps that order even if a member is later declared after
        // window.
        ~Rig() { window.reset(); }

        // Each call hands out the same session, defaults and settings, so a second window built
        // from it shares them with the first. The tests of a next start depend on that.
        AppContext context()
        {
            AppContext c;
            c.session = session.get();
            c.defaults = defaults;
            c.appearance = &appearance;
            c.constellation = &constellation;
            return c;
        }
        // May be null, as on a page other than the signed-in one. sheet() and alert() below allow
        // for that; a test that calls this directly needs a session that is signed in.
        MainView* mainView() const { return window->rootView()->mainView(); }
        QAction* menu(const QString& text) const { return window->menus()->action(text); }
        QDialog* sheet() const { return mainView() ? mainView()->sheet()->dialog() : nullptr; }
        QMessageBox* alert() const { return mainView() ? mainView()->alerts()->box() : nullptr; }
        // Focus and shortcuts work only in an active window, so the keyboard tests begin here. The
        // result is false when the window system does not activate the window in time.
        bool showAndActivate()
        {
            window->show();
            window->activateWindow();
            return QTest::qWaitForWindowActive(window.get());
        }
        // The task goes into the open list before its id is selected, because an id outside that
        // list counts as no selection.
        void select(const VikunjaTask& task)
        {
            withTasks({task});
            SessionTesting::of(session).setSelectedTaskID(task.id);
        }
    };

    // Runs the event loop for a fixed 20 ms. It serves checks that something did not happen, for
    // which a QTRY macro has no condition to wait on, and lets the window finish painting before a
    // picture.
    static void settle() { QTest::qWait(20); }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Size, position, maximised state and the sidebar's width come back at the next start, on a screen that exists.
    void theWindowComesBackAsItWasLeft()
    {
        Rig rig;
        QVERIFY(rig.showAndActivate());
        rig.window->setGeometry(QRect(40, 30, 700, 500));
        QSplitter* splitter = rig.mainView()->splitter();
        splitter->setSizes({300, 400, 400});
        // setSizes() does not emit this signal, while a drag by the user does. It is sent by hand
        // so that the window hears of the new sidebar width.
        emit splitter->splitterMoved(300, 1);
        // Read back instead of reusing the requested rectangle, since the window system may have
        // placed the window a little differently.
        const QRect left = rig.window->geometry();
        rig.window->close();

        // A new window on the same defaults plays the next start of the program. Its empty Parts
        // bring no router and no panes, which the checks of size and place do not need.
        const auto nextStart = [&rig] { return std::make_unique<MainWindow>(rig.context(), MainWindow::Parts{}); };
        std::unique_ptr<MainWindow> next = nextStart();
        QCOMPARE(next->geometry(), left);
        next->show();
        // The sizes are read after show(), when the splitter has shared out its real width.
        QCOMPARE(next->rootView()->mainView()->splitter()->sizes().constFirst(), 300);

        // Left maximised.
        next->showMaximized();
        QTRY_VERIFY(next->isMaximized());
        next->hide();
        // The new window is built before the assignment destroys the old one, so the maximised
        // state must have been saved by the time hide() returned and cannot wait for the
        // destructor.
        next = nextStart();
        next->show();
        QTRY_VERIFY(next->isMaximized());
        next->hide();

        // Left on a place no screen shows any more: it comes back onto the screen.
        next = nextStart();
        // Far outside the usual desktop, so the place saved by hiding the window is one that the
        // next start has to correct.
        next->setGeometry(QRect(9000, 7000, 600, 400));
        next->show();
        next->hide();
        next = nextStart();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Asks only that some part of the window lies on the screen; where exactly it comes back
        // is left open.
        QVERIFY2(screen.intersects(next->geometry()),
                 qPrintable(QStringLiteral("%1,%2").arg(next->x()).arg(next->y())));

        // Nothing usable saved: the default size, as far as the screen has room.
        rig.defaults->setValue(QStringLiteral("mainWindow.geometry"), QStringLiteral("not base64 \u2603"));
        // Neither saved text can be read as what its key stands for: the first is not base64 and
        // this one is not a number. Both have to fall back without harm to the start.
        rig.defaults->setValue(QStringLiteral("mainWindow.sidebarWidth"), QStringLiteral("wide"));
        next = nextStart();
        // boundedTo takes the smaller value of each dimension: with 1024 by 768 free, 1100 by 700
        // becomes 1024 by 700.
        QCOMPARE(next->size(), QSize(1100, 700).boundedTo(screen.size()));
        next->show();
        QCOMPARE(next->rootView()->mainView()->splitter()->sizes().constFirst(), int(MainView::sidebarIdealWidth));
    }

    // Walks through restoring, signed out, signed in and signed out again. A page is found by its
    // object name, and each phase must replace the page before it instead of hiding it.
    void eachPhaseBuildsItsPageAnew()
    {
        Rig rig;
        SessionTesting::of(rig.session).setPhase(SessionPhase::restoring);
        rig.window->show();
        QCOMPARE(rig.window->windowTitle(), QStringLiteral("Kovra"));
        QWidget* restoring = rig.window->findChild<QWidget*>(QStringLiteral("main.restoring"));
        QVERIFY(restoring);
        QVERIFY(restoring->findChild<QLabel*>()->text() == QStringLiteral("Restoring Session\u2026"));
        UITesting::savePicture(rig.window.get(), QStringLiteral("mainwindow-restoring"));

        SessionTesting::of(rig.session).setPhase(SessionPhase::signedOut);
        // The QPointer lets the end of the test see that this page has really been destroyed.
        QPointer<QWidget> signedOut = rig.window->rootView()->page();
        QCOMPARE(signedOut->objectName(), QStringLiteral("main.signedOut"));
        QVERIFY(signedOut->findChild<LoginView*>());
        // Polled, because a replaced page may live on until the event loop deletes it, and its
        // toolbar with it.
        QTRY_VERIFY(!rig.window->findChild<QToolBar*>());
        UITesting::savePicture(rig.window.get(), QStringLiteral("mainwindow-signedout"));

        SessionTesting::of(rig.session).setPhase(SessionPhase::signedIn);
        QVERIFY(rig.mainView());
        QCOMPARE(rig.mainView()->objectName(), QStringLiteral("main.signedIn"));
        QVERIFY(rig.mainView()->findChild<QToolBar*>());
        for (const char* column : {"main.sidebar", "main.content", "main.detail"})
            QVERIFY(rig.mainView()->findChild<QWidget*>(QLatin1String(column)));
        UITesting::savePicture(rig.window.get(), QStringLiteral("mainwindow-signedin"));

        // A later sign-out shows a fresh sign-in screen; the old pages are gone.
        SessionTesting::of(rig.session).setPhase(SessionPhase::signedOut);
        // The signed-in page came in between, so this must be another object; signedOut either
        // still points to the old page or is null already.
        QVERIFY(rig.window->rootView()->page() != signedOut);
        QTRY_VERIFY(!signedOut);
        QCOMPARE(rig.window->rootView()->page()->objectName(), QStringLiteral("main.signedOut"));
        // However often the phase changed, one sign-in view is all that may be left under the
        // window.
        QCOMPARE(rig.window->findChildren<LoginView*>().size(), 1);
    }

    // Views are compared by pointer: the same pointer after a new selection means that the view
    // took the selection over, and another type means that it was replaced.
    void theContentColumnKeepsItsViewWithinOneKind()
    {
        Rig rig;
        MainView* view = rig.mainView();
        QVERIFY(qobject_cast<TaskListView*>(view->contentView()));
        QPointer<QWidget> list = view->contentView();
        SessionTesting::of(rig.session).setProjectsByID({{5, projectNamed(5, QStringLiteral("Home"))}});
        SessionTesting::of(rig.session).setSelection(SidebarSelection::project(5));
        QCOMPARE(view->contentView(), list.data());

        // Two saved filters differ only in their id, so the view made for -2 must also serve -3
        // below.
        SessionTesting::of(rig.session).setSelection(SidebarSelection::savedFilter(-2));
        auto* filter = qobject_cast<SavedFilterTaskListView*>(view->contentView());
        QVERIFY(filter);
        // The replaced list goes through the event loop, so its end is awaited and not checked at
        // once.
        QTRY_VERIFY(!list);
        SessionTesting::of(rig.session).setSelection(SidebarSelection::savedFilter(-3));
        QCOMPARE(view->contentView(), filter);

        SessionTesting::of(rig.session).setSelection(SidebarSelection::completed());
        QVERIFY(qobject_cast<CompletedTaskListView*>(view->contentView()));

        // No star chart yet: its selection shows the task list.
        SessionTesting::of(rig.session).setSelection(SidebarSelection::constellation());
        QVERIFY(qobject_cast<TaskListView*>(view->contentView()));
    }

    void theConstellationFollowsItsSetting()
    {
        // The panes are needed here: without a chart factory the selection would show the task
        // list whatever the setting says.
        Rig rig(true);
        MainView* view = rig.mainView();
        SessionTesting::of(rig.session).setSelection(SidebarSelection::constellation());
        QVERIFY(qobject_cast<ConstellationView*>(view->contentView()));

        rig.constellation.setEnabled(false);
        // Switching the setting off while the chart is selected moves the selection to All, so the
        // content column is not left with a chart that is no longer offered.
        QVERIFY(rig.session->selection() == SidebarSelection::all());
        QVERIFY(qobject_cast<TaskListView*>(view->contentView()));

        // Switched off, the selection shows the list; switching on moves no selection.
        SessionTesting::of(rig.session).setSelection(SidebarSelection::constellation());
        QVERIFY(qobject_cast<TaskListView*>(view->contentView()));
        // Today has nothing to do with the chart, so neither switching on nor switching off may
        // move the selection away from it.
        SessionTesting::of(rig.session).setSelection(SidebarSelection::today());
        rig.constellation.setEnabled(true);
        QVERIFY(rig.session->selection() == SidebarSelection::today());
        rig.constellation.setEnabled(false);
        QVERIFY(rig.session->selection() == SidebarSelection::today());
    }

    // Covers a window without a detail pane, where the whole column is hidden, and one with it,
    // where the column shows either a task's pane or the empty state.
    void theDetailColumnShowsTheSelectedTaskOrTheEmptyState()
    {
        {
            // The inner block ends this Rig before the second one is built, so two windows never
            // exist side by side.
            Rig rig;
            rig.window->show();
            QVERIFY(!rig.mainView()->findChild<QWidget*>(QStringLiteral("main.detail"))->isVisible());
        }
        Rig rig(true);
        rig.window->show();
        MainView* view = rig.mainView();
        QVERIFY(view->findChild<QWidget*>(QStringLiteral("main.detail"))->isVisible());
        auto* empty = qobject_cast<ContentUnavailableView*>(view->detailView());
        QVERIFY(empty);
        QCOMPARE(empty->title(), QStringLiteral("Select a Task"));
        QCOMPARE(empty->description(), QStringLiteral("Choose a task to see its details."));
        QCOMPARE(empty->symbol(), AppIcon::checkmark);

        rig.select(taskNamed(7, QStringLiteral("Write")));
        auto* pane = qobject_cast<TaskDetailView*>(view->detailView());
        QVERIFY(pane);
        // Another selection goes to the same pane.
        rig.withTasks({taskNamed(7, QStringLiteral("Write")), taskNamed(8, QStringLiteral("Read"))});
        SessionTesting::of(rig.session).setSelectedTaskID(8);
        QCOMPARE(view->detailView(), pane);
        QCOMPARE(pane->taskID(), qint64(8));
        // Clearing the selection swaps the pane for an empty-state view again.
        SessionTesting::of(rig.session).setSelectedTaskID(std::nullopt);
        QVERIFY(qobject_cast<ContentUnavailableView*>(view->detailView()));
    }

    // The window is titled by what it shows: the task in the detail column, else the content column's list or
    // star chart, then " — Kovra"; "Kovra" alone when signed out. A task's own "[*]" shows as written.
    void theWindowTitleFollowsWhatIsShown()
    {
        Rig rig(true);
        rig.withTasks({taskNamed(7, QStringLiteral("Write the report")), taskNamed(8, QStringLiteral("Fix [*] bug"))});
        QVERIFY(rig.showAndActivate());
        MainView* view = rig.mainView();
        SessionTesting::of(rig.session).setSelection(SidebarSelection::today());
        // Title checks poll, so they hold whether the title is set within the signal or a little
        // later.
        QTRY_COMPARE(rig.window->windowTitle(), QStringLiteral("Today \u2014 Kovra"));

        SessionTesting::of(rig.session).setSelectedTaskID(7);
        QTRY_COMPARE(rig.window->windowTitle(), QStringLiteral("Write the report \u2014 Kovra"));
        SessionTesting::of(rig.session).setSelectedTaskID(8);
        // Qt takes "[*]" in a window title as the place of its modified mark and removes it from
        // what is shown. The check therefore reads the native window's title, which is the text
        // after that step, and not windowTitle(), which returns the text as it was set.
        QTRY_COMPARE(rig.window->windowHandle()->title(), QStringLiteral("Fix [*] bug \u2014 Kovra"));
        QTRY_VERIFY(view->detailView()->isVisible());
        settle();
        UITesting::savePicture(rig.window.get(), QStringLiteral("mainwindow-title-task"));

        // The empty detail column leaves the title to the star chart.
        SessionTesting::of(rig.session).setSelectedTaskID(std::nullopt);
        SessionTesting::of(rig.session).setSelection(SidebarSelection::constellation());
        QVERIFY(qobject_cast<ConstellationView*>(view->contentView()));
        QTRY_COMPARE(rig.window->windowTitle(), QStringLiteral("Constellation \u2014 Kovra"));
        SessionTesting::of(rig.session).setSelection(SidebarSelection::completed());
        QTRY_COMPARE(rig.window->windowTitle(), QStringLiteral("Completed \u2014 Kovra"));

        SessionTesting::of(rig.session).setPhase(SessionPhase::signedOut);
        QTRY_COMPARE(rig.window->windowTitle(), QStringLiteral("Kovra"));
    }

    // Checks the column limits at the normal zoom and once more at 1.5, without building a new
    // window in between.
    void theColumnsFollowTheZoom()
    {
        Rig rig;
        rig.window->show();
        QWidget* sidebar = rig.mainView()->findChild<QWidget*>(QStringLiteral("main.sidebar"));
        QWidget* content = rig.mainView()->findChild<QWidget*>(QStringLiteral("main.content"));
        QCOMPARE(sidebar->minimumWidth(), 210);
        QCOMPARE(sidebar->maximumWidth(), 340);
        QCOMPARE(content->minimumWidth(), 300);
        // Children that may collapse could be dragged to no width at all, whatever their minimum
        // width says.
        QVERIFY(!rig.mainView()->splitter()->childrenCollapsible());
        // Each limit is multiplied by the zoom: 210 becomes 315, 340 becomes 510 and 300 becomes
        // 450. The open window has to take the new limits over at once.
        rig.appearance.setInterfaceZoom(1.5);
        QCOMPARE(sidebar->minimumWidth(), 315);
        QCOMPARE(sidebar->maximumWidth(), 510);
        QCOMPARE(content->minimumWidth(), 450);
        UITesting::savePicture(rig.window.get(), QStringLiteral("mainwindow-zoom150"));
    }

    // The star chart takes the window's extra width while the detail column keeps its minimum; leaving it gives the
    // columns back their sizes. At the default size six projects show whole, and a fitted system of a dozen tasks
    // is drawn large enough for its labels.
    void theStarChartTakesTheRoom()
    {
        Rig rig(true);
        QList<Project> projects;
        // The id is the list's size before the append plus 4, so Inbox gets 4, Work gets 5 and
        // Reading gets 9. The board and the system opened below belong to 5, which is Work.
        for (const char* title : {"Inbox", "Work", "Reports", "Home", "Garden", "Reading"})
            projects.append(projectNamed(projects.size() + 4, QLatin1String(title)));
        AppSession::ProjectsByID byID;
        for (const Project& project : projects)
            byID.insert(project.id, project);
        SessionTesting::of(rig.session).setProjects(projects);
        SessionTesting::of(rig.session).setProjectsByID(byID);
        // The backend gets the same projects as the session, so that a load during the test brings
        // back what is already there.
        rig.backend->projects = projects;
        // A board with manual columns in project 5. Its id 11 is what the buckets and the
        // memberships below refer to.
        ProjectView board;
        board.id = 11;
        board.projectID = 5;
        board.title = QStringLiteral("Status");
        board.viewKind = ProjectViewKind::kanban;
        board.bucketConfigurationMode = BucketConfigurationMode::manual;
        rig.backend->views = {board};
        QList<VikunjaTask> tasks;
        // Makes the buckets 101 to 103 at the positions 0 to 2, with the title picked by the same
        // index.
        for (int i = 0; i < 3; ++i) {
            Bucket bucket;
            bucket.id = 101 + i;
            bucket.projectViewID = 11;
            bucket.title = QList<QString>{QStringLiteral("To Do"), QStringLiteral("Doing"), QStringLiteral("Done")}[i];
            bucket.position = i;
            rig.backend->buckets.append(bucket);
        }
        const QStringList titles{"Buy milk",     "Call the bank",  "Pay rent",      "Book dentist",
                                 "Water plants", "Renew passport", "Fix the bike",  "Email Sam",
                                 "Return books", "Clean gutters",  "Plan the trip", "Order filters"};
        // All in the board's first column, where new tasks go.
        for (int i = 0; i < 12; ++i) {
            // The tasks get the ids 20 to 31. In the membership, 101 is the bucket and 11 the
            // board it belongs to.
            tasks.append(taskNamed(20 + i, titles.at(i)));
            rig.backend->memberships.insert(20 + i, {ConstellationBucketMembership{101, 11}});
        }
        rig.withTasks(tasks);
        rig.window->resize(1100, 700);
        QVERIFY(rig.showAndActivate());
        settle();
        MainView* view = rig.mainView();
        QSplitter* splitter = view->splitter();
        // The sizes the columns must return to at the end of the test. They are read after
        // settle(), when the layout has come to rest.
        const QList<int> before = splitter->sizes();
        QCOMPARE(before.at(1), before.at(2));

        SessionTesting::of(rig.session).setSelection(SidebarSelection::constellation());
        auto* chart = qobject_cast<ConstellationView*>(view->contentView());
        QVERIFY(chart);
        QWidget* detail = view->findChild<QWidget*>(QStringLiteral("main.detail"));
        // With no task selected the detail column shrinks to its smallest useful width and the
        // chart takes what is freed. The sidebar has to keep its width, as the next line checks.
        QTRY_COMPARE(detail->width(), detail->minimumSizeHint().width());
        QCOMPARE(splitter->sizes().at(0), before.at(0));
        QTRY_COMPARE(chart->state().galaxy().stars.size(), 6);
        // Whether a star is in view depends on the size of the stage, so the stage must have been
        // laid out before the checks below.
        QTRY_VERIFY(chart->stage()->viewSize().width() > 0);
        // Each star or body with its label across, its disc up and down: the height left to the chart depends on
        // the desktop's fonts, the width is what the columns give.
        const auto showsWhole = [chart](const QPointF& at, const ConstellationVisualBox& box, double radius) {
            // Read afresh on each call, since the viewport changes as the window is resized and
            // the system is fitted.
            const ConstellationViewport viewport = chart->state().viewport();
            // Tests two opposite corners of the box, which is enough for a rectangle. A star at
            // (100, 50) with 30 to its left, 40 to its right and a radius of 10 is tested at (70,
            // 40) and (140, 60).
            return viewport.isVisible(at - QPointF(box.left, radius)) &&
                   viewport.isVisible(at + QPointF(box.right, radius));
        };
        const auto showsAllStars = [&] {
            // Stops at the first star that is cut off. The lambda reads the galaxy again on each
            // call, so QTRY_VERIFY can repeat it until the chart has come to rest.
            for (const GalaxyStar& star : chart->state().galaxy().stars) {
                if (!showsWhole(star.position, star.box, star.radius))
                    return false;
            }
            return true;
        };
        QTRY_VERIFY(showsAllStars());
        settle();
        UITesting::savePicture(rig.window.get(), QStringLiteral("mainwindow-chart-galaxy"));

        // A wider window widens the chart alone.
        const int detailWidth = detail->width();
        const int chartWidth = chart->width();
        rig.window->resize(1300, 700);
        // From 1100 to 1300 the window gains 200 pixels, and the chart must gain all of them while
        // the detail column stays as it was.
        QTRY_COMPARE(chart->width(), chartWidth + 200);
        QCOMPARE(detail->width(), detailWidth);

        // Back to the earlier width first, so that the fitted scale is measured at the default
        // window size.
        rig.window->resize(1100, 700);
        chart->state().enterSystem(5);
        // A scene alone is not enough: the loading request must be over too, or the bodies could
        // be counted before the tasks have arrived.
        QTRY_VERIFY(chart->state().scene().has_value() && !chart->state().loadingRequest());
        QCOMPARE(chart->state().scene()->bodies.size(), 12);
        // Fits the view explicitly; the loop after it then asks that each of the twelve bodies
        // shows whole, label included, and names the first one that does not.
        chart->stage()->fitToBounds();
        for (const SystemBody& body : chart->state().scene()->bodies)
            QVERIFY2(showsWhole(body.position, body.box, body.radius), qPrintable(body.task.title));
        // Labels are drawn from the context level on.
        QVERIFY2(chart->state().viewport().scale >= 0.55, qPrintable(QString::number(chart->state().viewport().scale)));
        settle();
        UITesting::savePicture(rig.window.get(), QStringLiteral("mainwindow-chart-system-fitted"));
        // A task opened from the chart keeps a readable width; the chart still takes the rest.
        SessionTesting::of(rig.session).setSelectedTaskID(20);
        QTRY_VERIFY(qobject_cast<TaskDetailView*>(view->detailView()));
        QTRY_COMPARE(detail->width(), int(MainView::contentMinimumWidth));
        // Closing the task and opening it again shows that the widths follow the selection each
        // time, and not only the first time a pane is made.
        SessionTesting::of(rig.session).setSelectedTaskID(std::nullopt);
        QTRY_COMPARE(detail->width(), detail->minimumSizeHint().width());
        SessionTesting::of(rig.session).setSelectedTaskID(20);
        QTRY_COMPARE(detail->width(), int(MainView::contentMinimumWidth));
        settle();
        UITesting::savePicture(rig.window.get(), QStringLiteral("mainwindow-chart-system-task"));

        // Leaving the chart gives the columns back the sizes they had.
        SessionTesting::of(rig.session).setSelection(SidebarSelection::today());
        // Compares all three columns at once, so neither the chart's width nor the opened task may
        // leave a trace.
        QTRY_COMPARE(splitter->sizes(), before);
    }

    // A window that opens on the chart gives the columns their usual sizes when the chart is left.
    void aWindowOpeningOnTheChartGivesTheColumnsTheirSizesAfter()
    {
        Rig rig(true);
        // The selection is made before the window under test exists, so that window has no earlier
        // column sizes to go back to.
        SessionTesting::of(rig.session).setSelection(SidebarSelection::constellation());
        MainWindow::Parts parts;
        // Both factories are given again, because the Rig's constructor moved its own Parts into
        // the first window.
        parts.services.detailPane = [](const AppContext& c, qint64 id, QWidget* parent) -> QWidget* {
            return new TaskDetailView(c, id, parent);
        };
        parts.services.constellationView = [](const AppContext& c, QWidget* parent) -> QWidget* {
            return new ConstellationView(c, {}, parent);
        };
        // The Rig's own window goes first, so that only the window under test reacts to the
        // session from here on.
        rig.window.reset();
        MainWindow window(rig.context(), std::move(parts));
        window.resize(1100, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        MainView* view = window.rootView()->mainView();
        QWidget* detail = view->findChild<QWidget*>(QStringLiteral("main.detail"));
        QTRY_COMPARE(detail->width(), detail->minimumSizeHint().width());
        SessionTesting::of(rig.session).setSelection(SidebarSelection::today());
        QTRY_VERIFY(qobject_cast<TaskListView*>(view->contentView()));
        const QList<int> sizes = view->splitter()->sizes();
        QCOMPARE(sizes.at(0), int(MainView::sidebarIdealWidth));
        // One pixel of difference is allowed, because an odd width cannot be halved: 801 gives 400
        // and 401.
        QVERIFY2(std::abs(sizes.at(1) - sizes.at(2)) <= 1,
                 qPrintable(QStringLiteral("%1 %2").arg(sizes.at(1)).arg(sizes.at(2))));
    }

    // Takes the toolbar's three actions in turn. Their states are polled with QTRY, since the
    // toolbar may catch up through the event loop, while the menu tests further down read their
    // items at once.
    void theToolbarFollowsItsRules()
    {
        Rig rig;
        MainView* view = rig.mainView();
        QTRY_VERIFY(view->newTaskAction()->isEnabled());
        view->newTaskAction()->trigger();
        QCOMPARE(rig.session->presentation()->kind(), AppPresentation::Kind::newTask);
        // The open sheet is what disables the action here; a second one must not be asked for on
        // top of it.
        QTRY_VERIFY(!view->newTaskAction()->isEnabled());
        SessionTesting::of(rig.session).setPresentation(std::nullopt);
        SessionTesting::of(rig.session).setWritableProjectPaths({});
        QTRY_VERIFY(!view->newTaskAction()->isEnabled());

        // Project Info: only for a selected project with a description that is more than white space.
        SessionTesting::of(rig.session)
            .setProjectsByID({{5, projectNamed(5, QStringLiteral("Home"), QStringLiteral("Notes"))},
                              {6, projectNamed(6, QStringLiteral("Work"), QStringLiteral(" \n\t"))}});
        QTRY_VERIFY(!view->projectInfoAction()->isVisible());
        // Only project 5 has a description with visible text. Project 6 has a space, a line break
        // and a tab, which count as none.
        SessionTesting::of(rig.session).setSelection(SidebarSelection::project(5));
        QTRY_VERIFY(view->projectInfoAction()->isVisible());
        view->projectInfoAction()->trigger();
        QCOMPARE(rig.session->presentation()->kind(), AppPresentation::Kind::projectInfo);
        QCOMPARE(rig.session->presentation()->project()->id, 5);
        SessionTesting::of(rig.session).setPresentation(std::nullopt);
        SessionTesting::of(rig.session).setSelection(SidebarSelection::project(6));
        QTRY_VERIFY(!view->projectInfoAction()->isVisible());
        // Project 8 is not in the map, so there is no description to look at and the action stays
        // hidden.
        SessionTesting::of(rig.session).setSelection(SidebarSelection::project(8));
        QTRY_VERIFY(!view->projectInfoAction()->isVisible());
        // The label has the same number as project 5, which has a description. The kind of the
        // selection has to count, and not the id alone.
        SessionTesting::of(rig.session).setSelection(SidebarSelection::label(5));
        QTRY_VERIFY(!view->projectInfoAction()->isVisible());

        // Refresh is disabled while its refresh runs, whatever its outcome.
        rig.backend->script(QStringLiteral("listProjects"), {FakeBehaviour::hold()});
        // The held answer keeps the refresh running until releaseHeld(), which gives the test time
        // to see the disabled action. Without it the refresh could be over before the check.
        view->refreshAction()->trigger();
        QVERIFY(rig.session->activeRefresh());
        QTRY_VERIFY(!view->refreshAction()->isEnabled());
        rig.backend->releaseHeld();
        QTRY_VERIFY(!rig.session->activeRefresh());
        // The fake server has no projects: the refresh left none writable.
        SessionTesting::of(rig.session).setWritableProjectIDs({5, 6});
        QTRY_VERIFY(view->refreshAction()->isEnabled());
    }

    // A sheet opens over the main window and whole inside the screen's free area, however tall its screen asks to
    // be and wherever the main window stands.
    void sheetsOpenWithinTheScreen()
    {
        Rig rig;
        rig.router->registerScreen(
            AppPresentation::Kind::newTask,
            [](const AppContext&, const AppPresentation&) -> HostedScreen* { return new TallScreen; });
        QVERIFY(rig.showAndActivate());
        // The window's top edge is at 350, so a sheet that kept to the place and height it would
        // like could not end inside the screen.
        rig.window->setGeometry(QRect(150, 350, 700, 500));
        const QRect area = rig.window->screen()->availableGeometry();
        rig.session->present(AppPresentation::plain(AppPresentation::Kind::newTask));
        QTRY_VERIFY(rig.sheet() && rig.sheet()->isVisible());
        // The frame includes the title bar and the borders, which have to fit on the screen as
        // well.
        const QRect frame = rig.sheet()->frameGeometry();
        QVERIFY2(
            area.contains(frame),
            qPrintable(
                QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
        // Only the horizontal centre is compared, because fitting the height may move the sheet up
        // or down.
        QCOMPARE(frame.center().x(), rig.window->frameGeometry().center().x());
    }

    // With no place saved, the window starts at its default size, within the free area of a smaller screen.
    void aFirstStartFitsTheScreen()
    {
        Rig rig;
        // The Rig's own window has been resized but never shown, so no place has been saved and
        // this window really is a first start.
        const MainWindow first(rig.context(), MainWindow::Parts{});
        const QSize room = first.screen()->availableGeometry().size();
        QCOMPARE(first.size(), QSize(1100, 700).boundedTo(room));
    }

    // A missing screen is the only thing that holds New Task back here, since the Rig supplies a
    // writable project. Toolbar and menu must agree on it.
    void newTaskWaitsForItsSheet()
    {
        Rig rig(false, false);
        QTRY_VERIFY(!rig.mainView()->newTaskAction()->isEnabled());
        QVERIFY(!rig.menu(QStringLiteral("New Task"))->isEnabled());
    }

    void aUserDismissalClearsThePresentationAndRunsTheHeldDeletion()
    {
        Rig rig;
        rig.window->show();
        const VikunjaTask task = taskNamed(7, QStringLiteral("Write"));
        rig.withTasks({task});
        SessionTesting::of(rig.session).setPresentation(AppPresentation::plain(AppPresentation::Kind::quickGoTo));
        // Read without waiting: setting the presentation opens the sheet within the call.
        QDialog* dialog = rig.sheet();
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(dialog->isModal());
        // Blocks the main window the sheet belongs to, and not the other windows of the program.
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->windowTitle(), rig.lastScreen->windowTitle());
        QVERIFY(dialog->width() >= 320);

        // A deletion asked for while the sheet is open waits for the sheet to go.
        SessionTesting::of(rig.session).setQueuedTaskDeletion(task);
        QVERIFY(!rig.session->pendingTaskDeletion());
        // Escape is the user's own way out. By the time the key press returns, the presentation is
        // cleared, the sheet is gone and the queued deletion has become the pending one; only its
        // alert is awaited below.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(!rig.session->presentation());
        QVERIFY(!rig.sheet());
        QVERIFY(rig.session->pendingTaskDeletion());
        QTRY_VERIFY(rig.alert());
    }

    // Here the session changes the presentation and the user does nothing. The sheet has to
    // follow: stay for the same identity, be replaced for another one, and close for none.
    void theSessionClosesOrReplacesTheSheet()
    {
        Rig rig;
        rig.window->show();
        VikunjaTask task = taskNamed(7, QStringLiteral("Write"));
        rig.withTasks({task});
        SessionTesting::of(rig.session).setPresentation(AppPresentation::editTask(task));
        // A QPointer, so that the end of this dialog can be seen once a new identity has taken its
        // place.
        QPointer<QDialog> first = rig.sheet();
        QPointer<HostedScreen> firstScreen = rig.lastScreen;
        // The same identity keeps the screen.
        task.title = QStringLiteral("Write more");
        // Only the title differs; the kind and the task's id are as before, so the factory must
        // not run again.
        SessionTesting::of(rig.session).setPresentation(AppPresentation::editTask(task));
        QCOMPARE(rig.sheet(), first.data());
        QCOMPARE(rig.screensMade, 1);

        // A new identity replaces it, and the value stays.
        SessionTesting::of(rig.session).setPresentation(AppPresentation::plain(AppPresentation::Kind::commandPalette));
        QCOMPARE(rig.screensMade, 2);
        QVERIFY(rig.sheet() && rig.sheet() != first);
        QTRY_VERIFY(!first);
        // Leaves time for a late closing signal of the first dialog. Such a signal must not clear
        // the presentation, which belongs to the second dialog by now.
        settle();
        QCOMPARE(rig.session->presentation()->kind(), AppPresentation::Kind::commandPalette);

        // None closes it and still lets the held deletion through.
        SessionTesting::of(rig.session).setQueuedTaskDeletion(task);
        SessionTesting::of(rig.session).setPresentation(std::nullopt);
        QVERIFY(!rig.sheet());
        QVERIFY(rig.session->pendingTaskDeletion());
    }

    // A presentation nobody can show must not stay set, because it would keep the items that open
    // sheets disabled.
    void aCaseWithoutAScreenOpensNothingAndIsReset()
    {
        Rig rig;
        // A case whose screen is not built: the tag sheet taken out of the table.
        rig.router->registerScreen(AppPresentation::Kind::newLabel, {});
        SessionTesting::of(rig.session).setPresentation(AppPresentation::plain(AppPresentation::Kind::newLabel));
        QVERIFY(!rig.sheet());
        // Until the reset comes, the presentation counts as an open sheet. The reset runs through
        // the event loop, so the state in between can be seen here and the end is polled below.
        QVERIFY(!rig.menu(QStringLiteral("Quick Go To\u2026"))->isEnabled());
        QTRY_VERIFY(!rig.session->presentation());
        QVERIFY(rig.menu(QStringLiteral("Quick Go To\u2026"))->isEnabled());
    }

    void aScreenCanRefuseInteractiveDismissal()
    {
        Rig rig;
        rig.window->show();
        SessionTesting::of(rig.session).setPresentation(AppPresentation::plain(AppPresentation::Kind::quickGoTo));
        QPointer<HostedScreen> screen = rig.lastScreen;
        screen->setInteractiveDismissDisabled(true);
        // Tries both ways a user has, the Escape key and closing the dialog, before looking at the
        // result.
        QTest::keyClick(rig.sheet(), Qt::Key_Escape);
        rig.sheet()->close();
        // Waits before checking that nothing happened, so that a delayed close would show.
        settle();
        QVERIFY(rig.sheet() && rig.sheet()->isVisible());
        QVERIFY(rig.session->presentation());
        // Its own request still closes it.
        emit screen->dismissRequested();
        QVERIFY(!rig.sheet());
        QVERIFY(!rig.session->presentation());
    }

    // A sheet and an alert are both open when the session signs out. They must go with the
    // signed-in page, and their disappearance must not be taken for a yes.
    void leavingSignedInClosesTheSheetAndAlertsWithoutActing()
    {
        Rig rig;
        rig.window->show();
        const VikunjaTask task = taskNamed(7, QStringLiteral("Write"));
        rig.withTasks({task});
        SessionTesting::of(rig.session).setPresentation(AppPresentation::plain(AppPresentation::Kind::quickGoTo));
        QPointer<QDialog> dialog = rig.sheet();
        // Unlike a queued deletion, this request does not wait for the sheet, so the alert opens
        // while the sheet is still there.
        rig.session->requestTaskDeletion(task);
        QTRY_VERIFY(rig.alert());
        QPointer<QMessageBox> box = rig.alert();
        SessionTesting::of(rig.session).setPhase(SessionPhase::signedOut);
        QTRY_VERIFY(!dialog && !box);
        settle();
        // Checked after settle(), so that a deletion started late by the closing alert would be
        // caught as well.
        QVERIFY(rig.backend->callsOf(QStringLiteral("deleteTask")).isEmpty());
    }

    void theAlertsShowTheirTextsAsPlainText_data()
    {
        // The number only selects a branch of the switch in the test, which sets the matching
        // pending value; the other columns are what the box must then show.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("confirm");
        const QString name = QStringLiteral("<img src=x>");
        QTest::newRow("task") << 0 << "Delete Task?"
                              << QStringLiteral("\u201C<img src=x>\u201D will be permanently deleted. This can\u2019t "
                                                "be undone.")
                              << "Delete";
        QTest::newRow("project") << 1 << "Delete Project?"
                                 << QStringLiteral("\u201C<img src=x>\u201D, 1 sub-project, and all of their tasks "
                                                   "will be permanently deleted. This can\u2019t be undone.")
                                 << "Delete";
        QTest::newRow("tag") << 2 << "Delete Tag?"
                             << QStringLiteral("\u201C<img src=x>\u201D will be removed from every task that carries "
                                               "it. This can\u2019t be undone.")
                             << "Delete";
        QTest::newRow("comment") << 3 << "Delete Comment?"
                                 << QStringLiteral("This comment will be permanently deleted. This can\u2019t be "
                                                   "undone.")
                                 << "Delete";
        QTest::newRow("archive") << 4 << "Archive Project?"
                                 << QStringLiteral("\u201C<img src=x>\u201D and its tasks will become read-only and "
                                                   "hide from the sidebar. Unarchive it any time from its menu.")
                                 << "Archive";
        Q_UNUSED(name);
    }
    void theAlertsShowTheirTextsAsPlainText()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, confirm);
        Rig rig;
        rig.window->show();
        // The name reads like an image tag. A label that took it for rich text would not show
        // these characters, so the message has to contain them as written.
        const QString name = QStringLiteral("<img src=x>");
        switch (kind) {
        case 0:
            SessionTesting::of(rig.session).setPendingTaskDeletion(PendingTaskDeletion{taskNamed(7, name)});
            break;
        case 1:
            // One sub-project and 12 open tasks; the message mentions the first number and leaves
            // the second out.
            SessionTesting::of(rig.session).setPendingProjectDeletion(PendingProjectDeletion{5, name, 1, 12});
            break;
        case 2:
            SessionTesting::of(rig.session).setPendingLabelDeletion(PendingLabelDeletion{3, name});
            break;
        case 3:
            SessionTesting::of(rig.session).setPendingCommentDeletion(PendingCommentDeletion{7, 2, 5});
            break;
        case 4:
            SessionTesting::of(rig.session).setPendingProjectArchive(PendingProjectArchive{5, name});
            break;
        }
        QTRY_VERIFY(rig.alert());
        QMessageBox* box = rig.alert();
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(box->text(), title);
        QCOMPARE(box->informativeText(), message);
        // Takes in all labels inside the box, including those Qt creates itself for the text and
        // the informative text.
        const auto labels = box->findChildren<QLabel*>();
        for (QLabel* label : labels)
            QCOMPARE(label->textFormat(), Qt::PlainText);
        QStringList buttons;
        const auto boxButtons = box->buttons();
        for (QAbstractButton* button : boxButtons)
            buttons.append(button->text());
        QVERIFY(buttons.contains(confirm));
        QVERIFY(buttons.contains(QStringLiteral("Cancel")));
        // Return presses the default button, so this must be Cancel for a stray key press not to
        // delete anything.
        QCOMPARE(box->defaultButton()->text(), QStringLiteral("Cancel"));
        // Dressed as a desktop question: its title as a bold heading, the message on one or two lines.
        QCOMPARE(box->windowTitle(), QStringLiteral("Question — ") + QGuiApplication::applicationDisplayName());
        // The object name comes from inside Qt's QMessageBox and is not part of its documented
        // interface, so another Qt version may call for a change here. The same goes for the
        // informative label below.
        QVERIFY(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->font().bold());
        QTRY_VERIFY(box->isVisible());
        // The data row's name ends the file name, so the five rows leave five pictures, such as
        // alert-task and alert-archive.
        UITesting::savePicture(box, QStringLiteral("alert-") + QString::fromLatin1(QTest::currentDataTag()));
        const auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        // Measures the text wrapped at the label's real width, with 10000 as a height it will not
        // reach. At a line spacing of 17 pixels, a result of up to 34 counts as two lines. The box
        // must be visible first, or the width would not be final.
        const QRect laidOut = informative->fontMetrics().boundingRect(
            QRect(0, 0, informative->contentsRect().width(), 10000), Qt::TextWordWrap, informative->text());
        QVERIFY(laidOut.height() <= 2 * informative->fontMetrics().lineSpacing());
    }

    void theProjectPhraseCountsItsSubProjects_data()
    {
        QTest::addColumn<qint64>("descendants");
        QTest::addColumn<QString>("message");
        // The values are cast to qint64, because QTest compares a value's type with that of its
        // column and a plain int would not match.
        QTest::newRow("none") << qint64(0)
                              << QStringLiteral("\u201CHome\u201D and all of its tasks will be permanently deleted. "
                                                "This can\u2019t be undone.");
        QTest::newRow("one") << qint64(1)
                             << QStringLiteral("\u201CHome\u201D, 1 sub-project, and all of their tasks will be "
                                               "permanently deleted. This can\u2019t be undone.");
        QTest::newRow("three") << qint64(3)
                               << QStringLiteral("\u201CHome\u201D, 3 sub-projects, and all of their tasks will be "
                                                 "permanently deleted. This can\u2019t be undone.");
    }
    void theProjectPhraseCountsItsSubProjects()
    {
        QFETCH(qint64, descendants);
        QFETCH(QString, message);
        // The open-task count never shows.
        QCOMPARE(ConfirmationAlerts::projectDeletionWarning(
                     PendingProjectDeletion{5, QStringLiteral("Home"), descendants, 42}),
                 message);
    }

    // Three ways to say no: the two keys and a click on Cancel. 0 is used as the mark for the
    // click, and the other two rows are real key codes.
    void cancelEscapeAndReturnDoNothingElse_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("escape") << int(Qt::Key_Escape);
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("cancel") << 0;
    }
    void cancelEscapeAndReturnDoNothingElse()
    {
        QFETCH(int, key);
        Rig rig;
        QVERIFY(rig.showAndActivate());
        const VikunjaTask task = taskNamed(7, QStringLiteral("Write"));
        rig.withTasks({task});
        rig.session->requestTaskDeletion(task);
        QTRY_VERIFY(rig.alert());
        QMessageBox* box = rig.alert();
        // The box must be on the screen before it gets a key or a click.
        QVERIFY(QTest::qWaitForWindowExposed(box));
        if (key == 0) {
            const auto buttons = box->buttons();
            for (QAbstractButton* button : buttons) {
                if (button->text() == QStringLiteral("Cancel"))
                    QTest::mouseClick(button, Qt::LeftButton);
            }
        } else {
            // Return reaches the default button, which is Cancel, and Escape rejects the box.
            QTest::keyClick(box, Qt::Key(key));
        }
        QTRY_VERIFY(!rig.alert());
        QVERIFY(!rig.session->pendingTaskDeletion());
        settle();
        // Looks in two places, since a deletion could show up as a call to the backend or as a
        // task missing from the session's list.
        QVERIFY(rig.backend->callsOf(QStringLiteral("deleteTask")).isEmpty());
        QCOMPARE(rig.session->tasks().size(), 1);
    }

    // The way through to the end: the request opens the alert, Delete confirms it, and the backend
    // gets a single call with the id of the task the alert was opened for.
    void deleteCarriesOutTheCapturedValue()
    {
        Rig rig;
        rig.window->show();
        const VikunjaTask task = taskNamed(7, QStringLiteral("Write"));
        rig.withTasks({task});
        rig.session->requestTaskDeletion(task);
        QTRY_VERIFY(rig.alert());
        // The buttons are held in a local list, so the loop does not depend on the box, which the
        // click closes.
        const auto buttons = rig.alert()->buttons();
        for (QAbstractButton* button : buttons) {
            if (button->text() == QStringLiteral("Delete"))
                button->click();
        }
        // The deletion starts from the answer but reaches the backend later, so the call is
        // polled.
        QTRY_COMPARE(rig.backend->callsOf(QStringLiteral("deleteTask")).size(), 1);
        QCOMPARE(rig.backend->callsOf(QStringLiteral("deleteTask")).first().ids, QList<qint64>{7});
        QVERIFY(!rig.session->pendingTaskDeletion());
    }

    // The pending value must be gone before the backend is asked, or the value could still be
    // answered while the archive is already running.
    void thePendingArchiveGoesBeforeTheArchiveStarts()
    {
        Rig rig;
        rig.window->show();
        SessionTesting::of(rig.session).setProjects({projectNamed(5, QStringLiteral("Home"))});
        SessionTesting::of(rig.session).setProjectsByID({{5, projectNamed(5, QStringLiteral("Home"))}});
        rig.backend->projects = rig.session->projects();
        QList<qsizetype> callsWhenCleared;
        // Notes, each time the pending value is found empty, how many update calls the backend has
        // had by then.
        connect(rig.session.get(), &AppSession::pendingProjectArchiveChanged, this, [&] {
            if (!rig.session->pendingProjectArchive())
                callsWhenCleared.append(rig.backend->callsOf(QStringLiteral("updateProject")).size());
        });
        SessionTesting::of(rig.session).setPendingProjectArchive(PendingProjectArchive{5, QStringLiteral("Home")});
        QTRY_VERIFY(rig.alert());
        const auto buttons = rig.alert()->buttons();
        for (QAbstractButton* button : buttons) {
            if (button->text() == QStringLiteral("Archive"))
                button->click();
        }
        QTRY_COMPARE(rig.backend->callsOf(QStringLiteral("updateProject")).size(), 1);
        // One entry with the value 0: the pending archive was cleared once, before the first
        // update went out. Clearing it after the call would give 1.
        QCOMPARE(callsWhenCleared, QList<qsizetype>{0});
    }

    void aClearedValueClosesItsAlertAndTheNextOneFollows()
    {
        Rig rig;
        rig.window->show();
        SessionTesting::of(rig.session)
            .setPendingTaskDeletion(PendingTaskDeletion{taskNamed(7, QStringLiteral("Write"))});
        // Set before the event loop has turned, so a task and a tag wait at the same time and the
        // order of the alerts can be seen.
        SessionTesting::of(rig.session).setPendingLabelDeletion(PendingLabelDeletion{3, QStringLiteral("Errand")});
        QTRY_VERIFY(rig.alert());
        QCOMPARE(rig.alert()->text(), QStringLiteral("Delete Task?"));
        // One at a time, in order: the tag's alert waits.
        QCOMPARE(rig.window->findChildren<QMessageBox*>().size(), 1);
        // The session takes the value back without an answer; the open box must close and make
        // room for the tag's.
        SessionTesting::of(rig.session).setPendingTaskDeletion(std::nullopt);
        // There may be no box for a moment between the two, so the pointer is tested in the same
        // expression that reads the text.
        QTRY_VERIFY(rig.alert() && rig.alert()->text() == QStringLiteral("Delete Tag?"));
        rig.alert()->reject();
        QTRY_VERIFY(!rig.alert());
        QVERIFY(!rig.session->pendingLabelDeletion());
        settle();
        // The first alert was withdrawn and the second one rejected, so neither may have reached
        // the backend.
        QVERIFY(rig.backend->callsOf(QStringLiteral("deleteLabel")).isEmpty());
        QVERIFY(rig.backend->callsOf(QStringLiteral("deleteTask")).isEmpty());
    }

    void signedOutOrRestoringDisablesTheSessionItems()
    {
        Rig rig;
        // A task that could be edited is selected first, so that the phase is what disables the
        // task items.
        rig.select(taskNamed(7, QStringLiteral("Write")));
        for (const SessionPhase phase : {SessionPhase::signedOut, SessionPhase::restoring}) {
            SessionTesting::of(rig.session).setPhase(phase);
            for (const char* text :
                 {"New Task", "Quick Entry", "Quick Go To\u2026", "Command Palette\u2026", "Constellation", "Refresh",
                  "Edit Task", "Complete Task", "Flag Task", "Priority", "Duplicate Task", "Delete Task\u2026"})
                QVERIFY2(!rig.menu(QString::fromUtf8(text))->isEnabled(), text);
            // These three need no session and stay usable on the sign-in page too.
            QVERIFY(rig.menu(QStringLiteral("Zoom In"))->isEnabled());
            QVERIFY(rig.menu(QStringLiteral("Settings\u2026"))->isEnabled());
            QVERIFY(rig.menu(QStringLiteral("Quit"))->isEnabled());
        }
    }

    void aSheetDisablesWhatWouldPresent()
    {
        Rig rig;
        rig.select(taskNamed(7, QStringLiteral("Write")));
        // Enabled before the sheet opens, so the sheet alone accounts for the change checked
        // below.
        QVERIFY(rig.menu(QStringLiteral("Edit Task"))->isEnabled());
        SessionTesting::of(rig.session).setPresentation(AppPresentation::plain(AppPresentation::Kind::quickGoTo));
        for (const char* text : {"New Task", "Quick Go To\u2026", "Command Palette\u2026", "Edit Task", "Complete Task",
                                 "Flag Task", "Priority", "Duplicate Task", "Delete Task\u2026"})
            QVERIFY2(!rig.menu(QString::fromUtf8(text))->isEnabled(), text);
        // None of these opens a sheet over the main window, so an open one is no reason to hold
        // them back.
        for (const char* text : {"Quick Entry", "Constellation", "Refresh"})
            QVERIFY2(rig.menu(QString::fromUtf8(text))->isEnabled(), text);
    }

    // Goes from no selection to a task outside the list and then to a task that is done and
    // flagged, and reads the items again after each step.
    void theTaskMenuFollowsTheSelection()
    {
        Rig rig;
        QVERIFY(!rig.menu(QStringLiteral("Edit Task"))->isEnabled());
        QVERIFY(rig.menu(QStringLiteral("Complete Task")));
        QVERIFY(rig.menu(QStringLiteral("Flag Task")));
        // A task outside the open list counts as no selection.
        rig.withTasks({taskNamed(7, QStringLiteral("Write"))});
        SessionTesting::of(rig.session).setSelectedTaskID(8);
        QVERIFY(!rig.menu(QStringLiteral("Edit Task"))->isEnabled());

        VikunjaTask task = taskNamed(7, QStringLiteral("Write"));
        task.done = true;
        task.isFavorite = true;
        rig.select(task);
        QVERIFY(rig.menu(QStringLiteral("Reopen Task")));
        QVERIFY(rig.menu(QStringLiteral("Remove Flag")));
        // The toggle is a single item whose title changes, so its old title must no longer be
        // found.
        QVERIFY(!rig.menu(QStringLiteral("Complete Task")));
        QVERIFY(rig.menu(QStringLiteral("Reopen Task"))->isEnabled());

        rig.menu(QStringLiteral("Edit Task"))->trigger();
        QCOMPARE(rig.session->presentation()->kind(), AppPresentation::Kind::editTask);
        // The presentation carries the selected task itself, which is what the editing sheet will
        // work on.
        QCOMPARE(rig.session->presentation()->task()->id, 7);
    }

    void aTaskThatCannotChangeDisablesTheTaskMenu_data()
    {
        // The names go to inState() as they are, so a name changed here has to be changed there as
        // well.
        QTest::addColumn<QString>("state");
        QTest::newRow("read-only project") << "read-only";
        QTest::newRow("change in flight") << "changing";
        QTest::newRow("workspace being moved") << "moving";
    }
    void aTaskThatCannotChangeDisablesTheTaskMenu()
    {
        QFETCH(QString, state);
        Rig rig;
        rig.select(taskNamed(7, QStringLiteral("Write")));
        // Enabled at first, so that the state set in the next line accounts for the change.
        QVERIFY(rig.menu(QStringLiteral("Delete Task\u2026"))->isEnabled());
        rig.inState(state);
        for (const char* text :
             {"Edit Task", "Complete Task", "Flag Task", "Priority", "Duplicate Task", "Delete Task\u2026"})
            QVERIFY2(!rig.menu(QString::fromUtf8(text))->isEnabled(), text);
        // The items inside the submenu are checked as well as the submenu's entry, because each
        // has an enabled state of its own.
        QVERIFY(!rig.window->menus()->priorityMenu()->actions().first()->isEnabled());
    }

    void newTaskNeedsAWritableProjectAndNoSave()
    {
        Rig rig;
        // The same action is kept through the test: its state changes, but it is not made anew.
        QAction* newTask = rig.menu(QStringLiteral("New Task"));
        QVERIFY(newTask->isEnabled());
        SessionTesting::of(rig.session).setIsSavingTask(true);
        QVERIFY(!newTask->isEnabled());
        // The save is ended before the writable projects are taken away, so each of the two
        // reasons is tested alone.
        SessionTesting::of(rig.session).setIsSavingTask(false);
        SessionTesting::of(rig.session).setWritableProjectPaths({});
        QVERIFY(!newTask->isEnabled());
    }

    void theZoomStepsStopAtTheirLimits()
    {
        Rig rig;
        QAction* zoomIn = rig.menu(QStringLiteral("Zoom In"));
        QAction* zoomOut = rig.menu(QStringLiteral("Zoom Out"));
        QAction* actual = rig.menu(QStringLiteral("Actual Size"));
        // At a zoom of 1.0 there is nothing to go back to, so Actual Size starts out disabled.
        QVERIFY(!actual->isEnabled());
        // One step is 0.05, so a single step from 1.45 lands on the upper limit of 1.5. The second
        // trigger then goes to a disabled item and must change nothing.
        rig.appearance.setInterfaceZoom(1.45);
        zoomIn->trigger();
        QCOMPARE(rig.appearance.interfaceZoom(), 1.5);
        QVERIFY(!zoomIn->isEnabled());
        zoomIn->trigger();
        QCOMPARE(rig.appearance.interfaceZoom(), 1.5);
        // One step down from 0.8 gives 0.75, the lower limit. QCOMPARE allows a small tolerance
        // for doubles, so rounding in the steps does no harm.
        rig.appearance.setInterfaceZoom(0.8);
        zoomOut->trigger();
        QCOMPARE(rig.appearance.interfaceZoom(), 0.75);
        QVERIFY(!zoomOut->isEnabled());
        QVERIFY(actual->isEnabled());
        actual->trigger();
        QCOMPARE(rig.appearance.interfaceZoom(), 1.0);
    }

    void thePriorityItemsSetEvenTheCurrentPriority()
    {
        Rig rig;
        VikunjaTask task = taskNamed(7, QStringLiteral("Write"));
        // The task already has the priority that the item at index 3 sets, so the update checked
        // below is sent even though it changes nothing.
        task.priority = 3;
        rig.select(task);
        QStringList titles;
        const auto items = rig.window->menus()->priorityMenu()->actions();
        for (QAction* item : items)
            titles.append(item->text());
        // The extra parentheses keep the commas in the braces from being read as further arguments
        // of the macro.
        QCOMPARE(titles, (QStringList{"Unset", "Low", "Medium", "High", "Urgent", "DO NOW"}));
        items.at(3)->trigger();
        QTRY_COMPARE(rig.backend->callsOf(QStringLiteral("updateTask")).size(), 1);
        QCOMPARE(rig.backend->callsOf(QStringLiteral("updateTask")).first().task->priority, 3);
    }

    // Quick Go To has no screen here and, unlike New Task, stays enabled all the same. Triggering
    // it must leave no sheet and no presentation behind.
    void itemsWithoutTheirScreenOpenNothing()
    {
        Rig rig(false, false, false);
        QAction* goTo = rig.menu(QStringLiteral("Quick Go To…"));
        QVERIFY(goTo->isEnabled());
        goTo->trigger();
        QVERIFY(!rig.sheet());
        // The trigger did set a presentation; its reset comes through the event loop, after which
        // the item works again.
        QTRY_VERIFY(!rig.session->presentation());
        QVERIFY(goTo->isEnabled());
        rig.menu(QStringLiteral("Quick Entry"))->trigger();
        // Quick Entry goes through its own function in Parts and never through the session's
        // presentation.
        QVERIFY(!rig.session->presentation());
    }

    void theConstellationItemFollowsTheSetting()
    {
        Rig rig;
        QAction* item = rig.menu(QStringLiteral("Constellation"));
        QVERIFY(item->isVisible() && item->isEnabled());
        // Moves the selection even though this Rig has no chart view to show for it.
        item->trigger();
        QVERIFY(rig.session->selection() == SidebarSelection::constellation());
        rig.constellation.setEnabled(false);
        // Switching the setting off both hides and disables the item. Its action remains, which is
        // why the pointer can still be asked.
        QVERIFY(!item->isVisible());
        QVERIFY(!item->isEnabled());
    }

    // A day from the keyboard alone: Tab from the sidebar reaches the search, then the rows (the focused one
    // ringed); Space completes the row, Delete asks through the confirmation, the menu keys open its menu; Ctrl+F
    // reaches the search from anywhere; Escape clears the search, then goes back to the rows.
    void theWindowWorksFromTheKeyboard()
    {
        Rig rig(true);
        // Project 5 is made writable, since a task in a read-only project can be neither completed
        // nor deleted.
        SessionTesting::of(rig.session).setWritableProjectIDs({5});
        rig.withTasks({taskNamed(7, QStringLiteral("Write the report")), taskNamed(8, QStringLiteral("Read"))});
        QVERIFY(rig.showAndActivate());
        settle();
        auto* sidebar = rig.window->findChild<SidebarListView*>();
        auto* listView = rig.window->findChild<TaskListView*>();
        QVERIFY(sidebar && listView);
        auto* search = listView->findChild<QLineEdit*>();
        TaskListWidget* rows = listView->list();
        // Asks for the focus widget on each call, because the answer changes with each key press.
        const auto focused = [] { return QApplication::focusWidget(); };

        sidebar->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(focused(), sidebar);
        QTest::keyClick(sidebar, Qt::Key_Tab);
        QTRY_COMPARE(focused(), search);
        QTest::keyClick(search, Qt::Key_Tab);
        QTRY_COMPARE(focused(), rows);
        QTest::keyClick(rows, Qt::Key_Down);
        QTRY_VERIFY(rig.session->selectedTaskID().has_value());
        // Which of the two tasks the Down key reaches is left open, so the id is read back and
        // used for the check of the Space key.
        const qint64 id = *rig.session->selectedTaskID();
        QVERIFY(rows->currentIndex().isValid());
        settle();
        UITesting::savePicture(rig.window.get(), QStringLiteral("mainwindow-keyboard-focus"));

        // Space: as a click on the circle.
        QTest::keyClick(rows, Qt::Key_Space);
        QTRY_COMPARE(rig.backend->callsOf(QStringLiteral("updateTask")).size(), 1);
        QCOMPARE(rig.backend->callsOf(QStringLiteral("updateTask")).constFirst().ids.value(0, id), id);
        // Waits until the change is through, because a task with a change in flight cannot be
        // changed again and the Delete key below would find it blocked.
        QTRY_VERIFY(rig.session->mutatingTaskIDs().isEmpty());

        // Delete: the menu's confirmation.
        SessionTesting::of(rig.session).setSelectedTaskID(8);
        settle();
        rows->setFocus();
        QTRY_COMPARE(focused(), rows);
        QTest::keyClick(rows, Qt::Key_Delete);
        QVERIFY(rig.session->pendingTaskDeletion());
        QCOMPARE(rig.session->pendingTaskDeletion()->task.id, qint64(8));
        // The deletion is taken back from the session's side, so no button has to be clicked. The
        // alert may have opened by then, so the test waits for it to be gone.
        SessionTesting::of(rig.session).setPendingTaskDeletion(std::nullopt);
        QTRY_VERIFY(!rig.alert());
        // An alert takes the activation with it, and without an active window the focus checks
        // below would fail.
        rig.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));

        // Shift+F10 opens the row's menu, and so does the menu key, which reaches the list as the platform turns
        // it into a keyboard context menu event.
        for (const bool menuKey : {false, true}) {
            rig.window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
            rows->setFocus();
            QTRY_COMPARE(focused(), rows);
            if (menuKey) {
                QContextMenuEvent fromKey(QContextMenuEvent::Keyboard, QPoint(), QPoint());
                QApplication::sendEvent(rows, &fromKey);
            } else {
                QTest::keyClick(rows, Qt::Key_F10, Qt::ShiftModifier);
            }
            QMenu* menu = nullptr;
            // The assignment inside the condition is intended: the popup is looked up on each
            // poll, and menu holds it once it is open. The extra parentheses mark it as
            // deliberate.
            QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
            menu->close();
            // Lets the closing finish, so that the next round does not find the old popup.
            QCoreApplication::processEvents();
        }

        // Ctrl+F from the sidebar; Escape clears, then goes back to the rows.
        rig.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
        sidebar->setFocus();
        QTRY_COMPARE(focused(), sidebar);
        QTest::keyClick(sidebar, Qt::Key_F, Qt::ControlModifier);
        QTRY_COMPARE(focused(), search);
        QTest::keyClicks(search, QStringLiteral("rep"));
        // Compared without waiting: the session takes the search text over with each key.
        QCOMPARE(rig.session->searchText(), QStringLiteral("rep"));
        QTest::keyClick(search, Qt::Key_Escape);
        QCOMPARE(search->text(), QString());
        QCOMPARE(rig.session->searchText(), QString());
        QCOMPARE(focused(), search);
        QTest::keyClick(search, Qt::Key_Escape);
        QTRY_COMPARE(focused(), rows);
    }

    // Tab takes the columns in turn: the sidebar's list, the content column (the search field, the rows, the
    // list's buttons), the detail pane, then the sidebar's own buttons and round again; Shift+Tab goes back. It
    // holds after the content and detail columns changed their views.
    void tabTakesTheColumnsInTurn()
    {
        Rig rig(true);
        rig.withTasks({taskNamed(7, QStringLiteral("Write the report")), taskNamed(8, QStringLiteral("Read"))});
        QVERIFY(rig.showAndActivate());
        settle();
        MainView* view = rig.mainView();
        auto* sidebar = view->findChild<SidebarListView*>();
        const auto focused = [] { return QApplication::focusWidget(); };
        const auto column = [view, focused]() -> QString {
            // Returns the name of the column that contains the focus widget, or "elsewhere" when
            // none of the three does, as for a widget in the toolbar.
            for (const char* name : {"main.sidebar", "main.content", "main.detail"}) {
                if (view->findChild<QWidget*>(QLatin1String(name))->isAncestorOf(focused()))
                    return QLatin1String(name);
            }
            return QStringLiteral("elsewhere");
        };
        // The columns Tab passes through from the sidebar's list until it comes back to it.
        const auto round = [&](bool forward) {
            // Starts at the sidebar's list and presses until the focus is back there. The limit of
            // 40 presses ends a walk that never returns, and the words added then make the
            // comparison fail with the path it took.
            sidebar->setFocus(Qt::TabFocusReason);
            QStringList passed;
            for (int press = 0; press < 40; ++press) {
                // The key goes to whatever has the focus at that moment. Key_Backtab is the key
                // that Shift+Tab arrives as.
                QTest::keyClick(focused(), forward ? Qt::Key_Tab : Qt::Key_Backtab);
                if (focused() == sidebar)
                    return passed;
                // Repeats in a row are folded: content, content, detail, sidebar becomes content,
                // detail, sidebar. The number of stops inside a column may therefore change
                // without breaking the test.
                if (passed.isEmpty() || passed.constLast() != column())
                    passed.append(column());
            }
            passed.append(QStringLiteral("no way back"));
            return passed;
        };
        // The sidebar appears in both lists although the walk starts there, because its buttons
        // come after the list: last on the way forward, first on the way back.
        const QStringList forward{QStringLiteral("main.content"), QStringLiteral("main.detail"),
                                  QStringLiteral("main.sidebar")};
        const QStringList backward{QStringLiteral("main.sidebar"), QStringLiteral("main.detail"),
                                   QStringLiteral("main.content")};

        // A task's pane in the detail column, then another list in the content column.
        rig.select(taskNamed(7, QStringLiteral("Write the report")));
        QVERIFY(qobject_cast<TaskDetailView*>(view->detailView()));
        // Going to the completed list and back makes the content view anew, so the order has to
        // hold for views put in after the window was built.
        SessionTesting::of(rig.session).setSelection(SidebarSelection::completed());
        SessionTesting::of(rig.session).setSelection(SidebarSelection::all());
        QTRY_VERIFY(view->contentView()->isVisible());
        QCOMPARE(round(true), forward);
        QCOMPARE(round(false), backward);

        auto* list = qobject_cast<TaskListView*>(view->contentView());
        QVERIFY(list);
        sidebar->setFocus(Qt::TabFocusReason);
        QTest::keyClick(sidebar, Qt::Key_Tab);
        QTRY_COMPARE(focused(), list->findChild<QLineEdit*>());
        QTest::keyClick(focused(), Qt::Key_Tab);
        QTRY_COMPARE(focused(), list->list());
        // The list's buttons lie between the rows and the detail column. Up to four presses are
        // allowed for them, so their exact number is not fixed here.
        for (int press = 0; press < 4 && column() == QLatin1String("main.content"); ++press)
            QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(column(), QStringLiteral("main.detail"));
        UITesting::savePicture(rig.window.get(), QStringLiteral("mainwindow-tab-detail"));
    }

    // Every menu item with a shortcut shows it: the menu bar's menus and the task list's row menu.
    void everyShortcutShowsInItsMenu()
    {
        Rig rig(true);
        SessionTesting::of(rig.session).setWritableProjectIDs({5});
        rig.withTasks({taskNamed(7, QStringLiteral("Write"))});
        QVERIFY(rig.showAndActivate());
        settle();
        QList<QMenu*> menus;
        // Collects the menus of the bar first; the row menu of the task list is added below, once
        // it is open.
        for (QAction* top : rig.window->menuBar()->actions())
            if (top->menu())
                menus.append(top->menu());
        auto* rows = rig.window->findChild<TaskListView*>()->list();
        rows->setFocus();
        // The key asks for the menu of the current row, so a row has to be current before it is
        // pressed.
        rows->setCurrentIndex(rows->model()->index(1, 0));
        QTest::keyClick(rows, Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        menus.append(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        int withShortcut = 0;
        // Counts by index on purpose: submenus are appended while the loop runs, which a range
        // loop over the list would not survive, and they are then visited in their turn.
        for (qsizetype i = 0; i < menus.size(); ++i) {
            for (QAction* action : menus.at(i)->actions()) {
                if (action->menu())
                    menus.append(action->menu());
                if (action->shortcut().isEmpty())
                    continue;
                ++withShortcut;
                const QString shown = ShortcutProbe::shown(menus.at(i), action);
                // NativeText is the platform's own way of writing a shortcut, which is the form a
                // menu paints.
                QVERIFY2(shown == action->shortcut().toString(QKeySequence::NativeText), qPrintable(action->text()));
            }
        }
        // Without this lower limit the test would also pass if no item had a shortcut at all.
        QVERIFY(withShortcut >= 10);
        // The row menu has been open since the collecting above and would otherwise still hold the
        // input when the window is destroyed.
        QApplication::activePopupWidget()->close();
    }

    void theShortcutsReachTheirItems()
    {
        Rig rig;
        QVERIFY(rig.showAndActivate());
        QTest::keyClick(rig.window.get(), Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(rig.session->presentation()->kind(), AppPresentation::Kind::quickGoTo);
        SessionTesting::of(rig.session).setPresentation(std::nullopt);
        QTRY_VERIFY(!rig.sheet());
        // The sheet had the activation, and the next shortcuts are only delivered to an active
        // window.
        rig.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));

        // The key without Shift is used, so zooming in does not ask for a plus sign. One step
        // takes 1.0 to 1.05, and the minus key takes it back.
        QTest::keyClick(rig.window.get(), Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(rig.appearance.interfaceZoom(), 1.05);
        QTest::keyClick(rig.window.get(), Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(rig.appearance.interfaceZoom(), 1.0);
        QTest::keyClick(rig.window.get(), Qt::Key_Comma, Qt::ControlModifier);
        QCOMPARE(rig.settingsShown, 1);
        QTest::keyClick(rig.window.get(), Qt::Key_R, Qt::ControlModifier);
        QTRY_VERIFY(!rig.backend->callsOf(QStringLiteral("listProjects")).isEmpty());
        // The refresh replaces the writable projects when it ends, so it must be over before the
        // test sets its own.
        QTRY_VERIFY(!rig.session->activeRefresh());
        // The fake server has no projects: the refresh left none writable.
        SessionTesting::of(rig.session).setWritableProjectIDs({5, 6});

        rig.select(taskNamed(7, QStringLiteral("Write")));
        QVERIFY(rig.menu(QStringLiteral("Delete Task\u2026"))->isEnabled());
        // The shortcut leads to the same confirmation as the menu item; nothing is deleted yet.
        QTest::keyClick(rig.window.get(), Qt::Key_Backspace, Qt::ControlModifier);
        QVERIFY(rig.session->pendingTaskDeletion());
        SessionTesting::of(rig.session).setPendingTaskDeletion(std::nullopt);
        QTRY_VERIFY(!rig.alert());
        rig.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));

        // A text field keeps Ctrl+Backspace for itself.
        auto* field = new QLineEdit(rig.mainView());
        field->setText(QStringLiteral("two words"));
        field->show();
        field->setFocus();
        // The field must really have the focus, or the key would go to the window's shortcut and
        // the check would mean nothing.
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_Backspace, Qt::ControlModifier);
        // Removes the word before the cursor, which setText() left at the end: "two words" becomes
        // "two " with its space.
        QCOMPARE(field->text(), QStringLiteral("two "));
        QVERIFY(!rig.session->pendingTaskDeletion());

        // Quitting goes through the function given in Parts, which only counts here, so the test
        // program keeps running.
        QTest::keyClick(rig.window.get(), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(rig.quits, 1);
        rig.window->close();
        // Closing the main window asks to quit as well, which makes it the second call.
        QCOMPARE(rig.quits, 2);
    }
};

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
