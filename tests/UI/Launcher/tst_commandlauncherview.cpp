// The launcher in the real main window on the offscreen platform: opened by its chords, typed into, moved through
// with the arrows (wrapping, skipping disabled rows, scrolling a far selection into view), hovered and clicked,
// Return and Escape, the clear button, the placeholder, replacement by Quick Go To and the settings sheet, and a
// deletion confirmed through the window's own alert. Pictures go to pictures/ beside the test.
#include "../UITesting.h"
#include "LauncherTesting.h"
#include "SessionTesting.h"

#include "Session/AppearanceSettings.h"
#include "Session/ConstellationSettings.h"
#include "UI/Common/ContentUnavailableView.h"
#include "UI/Settings/PresentedSettingsView.h"
#include "UI/Shell/ConfirmationAlerts.h"
#include "UI/Shell/MainView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/PresentationRouter.h"
#include "UI/Shell/PresentationSheet.h"
#include "UI/Shell/RootView.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace {

// Adds a main window to the fixture. The two settings objects are built from the base's defaults,
// which exist by then, and the router is declared before the window that uses it.
struct Rig : LauncherSession
{
    AppearanceSettings appearance{defaults};
    ConstellationSettings constellation{defaults};
    std::unique_ptr<PresentationRouter> router;
    std::unique_ptr<MainWindow> window;

    Rig()
    {
        // context() hands out pointers to the settings members, so it may be called here, in the
        // body, where they are already constructed. Building the router in the body too lets the
        // window's parts point to it.
        router = std::make_unique<PresentationRouter>(context());
        MainWindow::Parts parts;
        parts.services.router = router.get();
        window = std::make_unique<MainWindow>(context(), std::move(parts));
        window->resize(1100, 720);
    }
    // The window goes first, while the router, the settings and the base's session that it points
    // to still exist.
    ~Rig() { window.reset(); }

    AppContext context()
    {
        AppContext c;
        c.session = session.get();
        c.defaults = defaults;
        c.appearance = &appearance;
        c.constellation = &constellation;
        return c;
    }
    MainView* mainView() const { return window->rootView()->mainView(); }
    QDialog* sheet() const { return mainView() ? mainView()->sheet()->dialog() : nullptr; }
    // Null while there is no main view or while the sheet shows another screen, because the cast
    // fails then. key(), type(), rowOf() and the pointer helpers dereference the result, so they
    // need an open launcher.
    CommandLauncherView* launcher() const
    {
        return mainView() ? qobject_cast<CommandLauncherView*>(mainView()->sheet()->screen()) : nullptr;
    }
    // Key clicks and focus checks need an active window. The wait runs the event loop until the
    // platform reports activation, and false means that it timed out.
    bool showAndActivate()
    {
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    }
    // Opens a mode by its chord and waits for the field's focus.
    CommandLauncherView* open(CommandLauncherMode mode)
    {
        // An earlier sheet goes first, and the window takes the activation back.
        if (!QTest::qWaitFor([this] { return window->findChildren<QDialog*>().isEmpty(); }) || !showAndActivate())
            return nullptr;
        // Ctrl+K opens Quick Go To; any other mode takes Ctrl+Shift+P, so a third mode would need
        // its own branch here.
        if (mode == CommandLauncherMode::quickGoTo)
            QTest::keyClick(window.get(), Qt::Key_K, Qt::ControlModifier);
        else
            QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        // The chord only starts the opening, and the view and its focus arrive through the event
        // loop. A timeout gives null, which the tests catch with QVERIFY before they use the view.
        if (!QTest::qWaitFor([this] { return launcher() && launcher()->searchField()->hasFocus(); }))
            return nullptr;
        return launcher();
    }
    // Looks the selected identity up in the current rows. An empty text means that nothing is
    // selected, while "(gone)" means a selection whose row is no longer listed, which makes a
    // title comparison fail with a readable value.
    QString selectedTitle() const
    {
        const std::optional<LauncherRowKind> kind = launcher()->selectedID();
        if (!kind)
            return {};
        for (const LauncherRow& row : launcher()->rows()) {
            if (row.kind == *kind)
                return row.title;
        }
        return QStringLiteral("(gone)");
    }
    // Keys go to the search field even for arrows, Return and Escape, since the list takes no
    // focus and the field has to pass them on.
    void key(Qt::Key key) const { QTest::keyClick(launcher()->searchField(), key); }
    void type(const QString& text) const { QTest::keyClicks(launcher()->searchField(), text); }
    // Finds the first row with exactly this title, or -1. A caller that goes on with the index
    // should know that the row is listed.
    int rowOf(const QString& title) const
    {
        const QList<LauncherRow>& rows = launcher()->rows();
        for (qsizetype index = 0; index < rows.size(); ++index) {
            if (rows.at(index).title == title)
                return int(index);
        }
        return -1;
    }
    // What the pointer does over the list; the offscreen platform moves no real pointer.
    void hover(int row) const
    {
        QWidget* viewport = launcher()->resultsList()->viewport();
        const QPoint at = centreOf(row);
        // No button is down, so this is a pure tracking move; Qt drops such a move unless the
        // receiving widget has mouse tracking on.
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
    }
    // The rectangle is in viewport coordinates, which is why hover() and the clicks address the
    // viewport and not the list. For a row scrolled out of view the point lies outside the
    // viewport, so scroll to it first.
    QPoint centreOf(int row) const
    {
        QListView* list = launcher()->resultsList();
        return list->visualRect(list->model()->index(row, 0)).center();
    }
};

} // namespace

class TestCommandLauncherView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void theChordsOpenEachModeFocused_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("firstSelected");
        // The expected row is the first enabled one of the mode's unfiltered list: the first
        // destination here, the first command in the next row.
        QTest::newRow("quick go to") << int(CommandLauncherMode::quickGoTo) << "All Tasks";
        QTest::newRow("command palette") << int(CommandLauncherMode::commandPalette) << "New Task";
    }
    void theChordsOpenEachModeFocused()
    {
        QFETCH(int, mode);
        QFETCH(QString, firstSelected);
        Rig rig;
        CommandLauncherView* view = rig.open(CommandLauncherMode(mode));
        QVERIFY(view);
        QCOMPARE(view->mode(), CommandLauncherMode(mode));
        QCOMPARE(rig.sheet()->windowTitle(), CommandLauncherView::title(CommandLauncherMode(mode)));
        QCOMPARE(view->searchField()->placeholderText(), CommandLauncherView::prompt(CommandLauncherMode(mode)));
        QCOMPARE(view->searchField()->accessibleName(), QStringLiteral("Search"));
        QVERIFY(view->minimumWidth() >= 560 && view->minimumHeight() >= 480);
        QCOMPARE(rig.selectedTitle(), firstSelected);
        // The clear button is there only while the query has text, and a fresh launcher has none.
        QVERIFY(!view->findChild<QToolButton*>(QStringLiteral("launcher.clear"))->isVisible());
        const auto buttons = view->findChildren<QPushButton*>();
        // In a dialog, Return in a line edit also presses a default or auto-default button. One
        // such button, "Close" for instance, would fire together with the activation of the
        // selected row.
        for (QPushButton* button : buttons)
            QVERIFY(!button->autoDefault() && !button->isDefault());
        UITesting::savePicture(rig.sheet(), mode == int(CommandLauncherMode::quickGoTo)
                                                ? QStringLiteral("launcher-quickgoto")
                                                : QStringLiteral("launcher-palette-no-selection"));
    }

    void typingFiltersAndKeepsTheSelection()
    {
        Rig rig;
        CommandLauncherView* view = rig.open(CommandLauncherMode::commandPalette);
        QVERIFY(view);
        rig.type(QStringLiteral("re"));
        QVERIFY(view->findChild<QToolButton*>(QStringLiteral("launcher.clear"))->isVisible());
        // Refresh and the report tasks remain; move to "Report" and type on: it stays selected while listed.
        const int report = rig.rowOf(QStringLiteral("Report"));
        // Also guards the loop below: Down wraps around, so without a "Report" row it would run
        // for ever. Above 0 means too that some row stands before it.
        QVERIFY(report > 0);
        while (rig.selectedTitle() != QStringLiteral("Report"))
            rig.key(Qt::Key_Down);
        rig.type(QStringLiteral("p"));
        QCOMPARE(rig.selectedTitle(), QStringLiteral("Report"));
        UITesting::savePicture(rig.sheet(), QStringLiteral("launcher-palette-tasks"));
        // Typing that drops it hands the selection to the first enabled row.
        rig.type(QStringLiteral("orts"));
        // The query is now "reports", longer than "Report", so that row drops out, while "Reports
        // due" still starts with it.
        QCOMPARE(rig.selectedTitle(), QStringLiteral("Reports due"));

        // Nothing matches: the placeholder, and Return does nothing.
        rig.type(QStringLiteral("zzz"));
        auto* placeholder = view->findChild<ContentUnavailableView*>(QStringLiteral("launcher.placeholder"));
        QVERIFY(placeholder->isVisible());
        QCOMPARE(placeholder->title(), QStringLiteral("No Results"));
        QCOMPARE(placeholder->description(), QStringLiteral("Try another search."));
        // An empty list has no selection at all, not a remembered one.
        QVERIFY(!view->selectedID());
        // Both keys have to cope with the missing selection. That the presentation is still set
        // afterwards shows that Return neither activated nor closed anything.
        rig.key(Qt::Key_Return);
        rig.key(Qt::Key_Down);
        QVERIFY(rig.session->presentation());
        UITesting::savePicture(rig.sheet(), QStringLiteral("launcher-no-results"));

        // The clear button empties the query.
        QTest::mouseClick(view->findChild<QToolButton*>(QStringLiteral("launcher.clear")), Qt::LeftButton);
        QCOMPARE(view->query(), QString());
        // There was no selection to keep, so the full list starts again at its first enabled row.
        QCOMPARE(rig.selectedTitle(), QStringLiteral("New Task"));
        QVERIFY(!view->findChild<QToolButton*>(QStringLiteral("launcher.clear"))->isVisible());
    }

    void arrowsWrapOverEnabledRows()
    {
        Rig rig;
        CommandLauncherView* view = rig.open(CommandLauncherMode::commandPalette);
        QVERIFY(view);
        // Without a selected task: New Task, Quick Go To, Refresh, then the disabled task commands are skipped.
        rig.key(Qt::Key_Down);
        rig.key(Qt::Key_Down);
        QCOMPARE(rig.selectedTitle(), QStringLiteral("Refresh"));
        // Refresh is row 2 and New Project row 26. One key press has to pass the 23 disabled rows
        // from 3 to 25 between them.
        rig.key(Qt::Key_Down);
        QCOMPARE(rig.selectedTitle(), QStringLiteral("New Project"));
        rig.key(Qt::Key_Up);
        QCOMPARE(rig.selectedTitle(), QStringLiteral("Refresh"));
        rig.key(Qt::Key_Up);
        rig.key(Qt::Key_Up);
        QCOMPARE(rig.selectedTitle(), QStringLiteral("New Task"));
        // Up from the first row wraps to the last, the label that ends the destinations.
        rig.key(Qt::Key_Up);
        QCOMPARE(rig.selectedTitle(), QStringLiteral("Urgent"));
        rig.key(Qt::Key_Down);
        QCOMPARE(rig.selectedTitle(), QStringLiteral("New Task"));

        // One enabled row: both arrows keep it.
        rig.type(QStringLiteral("garden"));
        // "Garden" equals the query and "Move to Garden" has it at the start of a word. The move
        // is disabled without a selected task, which leaves one enabled row. "Weekly report" lies
        // in that project but is not found by the project's name.
        QCOMPARE(launcherTitles(view->rows()), QStringList({"Garden", "Move to Garden"}));
        QCOMPARE(rig.selectedTitle(), QStringLiteral("Garden"));
        rig.key(Qt::Key_Down);
        rig.key(Qt::Key_Up);
        QCOMPARE(rig.selectedTitle(), QStringLiteral("Garden"));
    }

    void aFarSelectionIsScrolledIntoView()
    {
        Rig rig;
        QList<ProjectPath> paths;
        // Two thousand projects put the last row far below the viewport. Their ids start at 1000,
        // clear of the fixture's own 5 to 7.
        for (int n = 0; n < 2000; ++n) {
            const Project project = launcherProject(1000 + n, QStringLiteral("Project %1").arg(n));
            paths.append(ProjectPath{project, project.title});
        }
        // Set before the launcher opens, so its first list already holds these projects.
        SessionTesting::of(rig.session).setProjectPaths(paths);
        CommandLauncherView* view = rig.open(CommandLauncherMode::quickGoTo);
        QVERIFY(view);
        QListView* list = view->resultsList();
        QCOMPARE(list->verticalScrollBar()->value(), 0);
        // One Up from the first row wraps straight to the far end, the longest jump the list can
        // make.
        rig.key(Qt::Key_Up);
        QCOMPARE(rig.selectedTitle(), QStringLiteral("Urgent"));
        const QRect selected = list->visualRect(list->model()->index(int(view->rows().size()) - 1, 0));
        // contains() asks for the whole row, so a last row cut off at the lower edge fails.
        QVERIFY(list->viewport()->rect().contains(selected));
        // Back to the top by the least scroll.
        rig.key(Qt::Key_Down);
        QCOMPARE(list->verticalScrollBar()->value(), 0);
    }

    void hoverAndClick()
    {
        Rig rig;
        CommandLauncherView* view = rig.open(CommandLauncherMode::commandPalette);
        QVERIFY(view);
        QListView* list = view->resultsList();
        // A click that moved the focus into the list would take later typing away from the search
        // field.
        QVERIFY(!list->hasFocus() && list->focusPolicy() == Qt::NoFocus);
        // Hovering a disabled row leaves the selection; an enabled one takes it.
        rig.hover(rig.rowOf(QStringLiteral("Edit Task")));
        QCOMPARE(rig.selectedTitle(), QStringLiteral("New Task"));
        // A click on the disabled row must not activate it, and the launcher stays presented.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rig.centreOf(rig.rowOf(QStringLiteral("Edit Task"))));
        QVERIFY(rig.session->presentation());
        rig.hover(rig.rowOf(QStringLiteral("Refresh")));
        QCOMPARE(rig.selectedTitle(), QStringLiteral("Refresh"));
        // A click on a row that was not selected selects and activates it.
        const int today = rig.rowOf(QStringLiteral("Today"));
        list->scrollTo(list->model()->index(today, 0));
        // Refresh is still selected here, as no hover was sent for this row, so the click alone
        // has to do both steps.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rig.centreOf(today));
        QCOMPARE(rig.session->selection(), std::optional<SidebarSelection>(SidebarSelection::today()));
        // The session's presentation is cleared within the click, but the dialog goes later
        // through the event loop. That is why the first is compared at once and the second polled.
        QCOMPARE(rig.session->presentation(), std::nullopt);
        QTRY_VERIFY(!rig.sheet());
    }

    void returnActivatesDestinationsAndTasks()
    {
        Rig rig;
        QVERIFY(rig.open(CommandLauncherMode::quickGoTo));
        // "gard" is the start of "Garden", so that destination is the row that Return takes; the
        // session must then show project 6.
        rig.type(QStringLiteral("gard"));
        rig.key(Qt::Key_Return);
        QCOMPARE(rig.session->selection(), std::optional<SidebarSelection>(SidebarSelection::project(6)));
        QTRY_VERIFY(!rig.sheet());

        QVERIFY(rig.open(CommandLauncherMode::commandPalette));
        rig.type(QStringLiteral("misrep"));
        QCOMPARE(rig.selectedTitle(), QStringLiteral("Misreported"));
        rig.key(Qt::Key_Return);
        // Home has the number 5 as well. Reading selectedTaskID() shows that the row was opened as
        // a task and not as a project.
        QCOMPARE(rig.session->selectedTaskID(), std::optional<qint64>(5));
        QCOMPARE(rig.session->presentation(), std::nullopt);
    }

    void escapeClearsThenCloses()
    {
        Rig rig;
        CommandLauncherView* view = rig.open(CommandLauncherMode::commandPalette);
        QVERIFY(view);
        rig.type(QStringLiteral("home"));
        // A dialog closes on Escape by default. With text in the query the launcher has to consume
        // the key itself, or the sheet would go on the first press.
        rig.key(Qt::Key_Escape);
        QCOMPARE(view->query(), QString());
        QVERIFY(rig.session->presentation());
        QVERIFY(rig.sheet()->isVisible());
        rig.key(Qt::Key_Escape);
        QCOMPARE(rig.session->presentation(), std::nullopt);
        QTRY_VERIFY(!rig.sheet());

        // "Close" closes at once, whatever the query.
        view = rig.open(CommandLauncherMode::quickGoTo);
        QVERIFY(view);
        rig.type(QStringLiteral("x"));
        // The query still holds "x" here, so the button cannot share Escape's two steps.
        QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("launcher.close")), Qt::LeftButton);
        QCOMPARE(rig.session->presentation(), std::nullopt);
    }

    void commandsReplaceTheLauncher()
    {
        Rig rig;
        QVERIFY(rig.open(CommandLauncherMode::commandPalette));
        rig.type(QStringLiteral("quick go"));
        QCOMPARE(rig.selectedTitle(), QStringLiteral("Quick Go To"));
        rig.key(Qt::Key_Return);
        // Return swaps the sheet's screen, so launcher() is read anew on each poll; a view pointer
        // kept from before would be that of the palette.
        QTRY_VERIFY(rig.launcher() && rig.launcher()->mode() == CommandLauncherMode::quickGoTo);
        QCOMPARE(rig.launcher()->query(), QString());

        // The palette is presented through the session this time, over an open launcher. open()
        // would not do, as it waits until no dialog is left.
        SessionTesting::of(rig.session).setPresentation(AppPresentation::plain(AppPresentation::Kind::commandPalette));
        QTRY_VERIFY(rig.launcher() && rig.launcher()->mode() == CommandLauncherMode::commandPalette);
        QTRY_VERIFY(rig.launcher()->searchField()->hasFocus());
        rig.type(QStringLiteral("settings"));
        rig.key(Qt::Key_Return);
        // The sheet stays and its screen changes type, so launcher() is null from here on.
        QTRY_VERIFY(qobject_cast<PresentedSettingsView*>(rig.mainView()->sheet()->screen()));
    }

    void deletionIsConfirmedAfterTheLauncherCloses()
    {
        Rig rig;
        VikunjaTask task = taskNamed(1, QStringLiteral("Pay <b>rent</b> & bills"));
        rig.withTasks({task});
        // A selected task enables the task commands; otherwise Delete Task would be disabled and
        // Return could not run it.
        SessionTesting::of(rig.session).setSelectedTaskID(1);
        CommandLauncherView* view = rig.open(CommandLauncherMode::commandPalette);
        QVERIFY(view);
        UITesting::savePicture(rig.sheet(), QStringLiteral("launcher-palette-selected-task"));
        rig.type(QStringLiteral("delete"));
        QCOMPARE(rig.selectedTitle(), QStringLiteral("Delete Task"));
        rig.key(Qt::Key_Return);
        QTRY_VERIFY(!rig.sheet());
        // With the sheet gone and nothing confirmed yet, the backend must not have heard of a
        // deletion.
        QVERIFY(rig.backend->callsOf(QStringLiteral("deleteTask")).isEmpty());
        // The alert comes after the sheet has closed, on a later turn of the event loop, so it is
        // polled for.
        QTRY_VERIFY(rig.mainView()->alerts()->box());
        QMessageBox* box = rig.mainView()->alerts()->box();
        QAbstractButton* confirm = nullptr;
        const auto buttons = box->buttons();
        // The confirming button is found as the one that does not read "Cancel", so the test does
        // not depend on its wording. With more than two buttons the last match would win.
        for (QAbstractButton* button : buttons) {
            if (button->text() != QStringLiteral("Cancel"))
                confirm = button;
        }
        QVERIFY(confirm);
        confirm->click();
        QTRY_VERIFY(!rig.backend->callsOf(QStringLiteral("deleteTask")).isEmpty());
    }

    void growsWithTheZoom()
    {
        Rig rig;
        // Set before opening, so the view takes its size at this zoom. The unzoomed minimum of
        // 560x480 times 1.5 gives 840x720.
        rig.appearance.setInterfaceZoom(1.5);
        CommandLauncherView* view = rig.open(CommandLauncherMode::commandPalette);
        QVERIFY(view);
        // 840x720 points at this zoom, as far as the screen has room (less here): beyond it the sheet scrolls.
        QVERIFY(view->minimumWidth() >= 780 && view->minimumHeight() >= 660);
        // The sheet must lie on the screen with its frame. Its final place may come after the
        // first show, so the check is repeated until it holds.
        QTRY_VERIFY(view->screen()->availableGeometry().contains(rig.sheet()->frameGeometry()));
        UITesting::savePicture(rig.sheet(), QStringLiteral("launcher-palette-zoom-150"));
    }
};

QTEST_MAIN(TestCommandLauncherView)
#include "tst_commandlauncherview.moc"
