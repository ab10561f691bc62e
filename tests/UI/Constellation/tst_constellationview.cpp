// The star-chart screen on the offscreen platform over the real session and the in-memory backend: its header,
// the placeholder, overlays, the banner, the card, the clock and the keys reaching the chart. Pictures go to the
// build folder.

#include "../UITesting.h"
#include "ChartStateTesting.h"
#include "FakeReduceMotionSource.h"

#include "Session/AppearanceSettings.h"
#include "Session/ConstellationSettings.h"
#include "UI/Common/ContentUnavailableView.h"
#include "UI/Constellation/ConstellationBanner.h"
#include "UI/Constellation/ConstellationPanelCard.h"
#include "UI/Constellation/ConstellationProjectPanel.h"
#include "UI/Constellation/ConstellationScannerBar.h"
#include "UI/Constellation/ConstellationStage.h"
#include "UI/Constellation/ConstellationTaskPanel.h"
#include "UI/Constellation/ConstellationView.h"
#include "UI/Constellation/GalaxyCanvas.h"
#include "UI/Constellation/GalaxyListAlternative.h"
#include "UI/Constellation/SystemCanvas.h"
#include "UI/Constellation/SystemListAlternative.h"
#include "UI/Style/AppScaledSurface.h"

#include <QAbstractButton>
#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

using namespace ChartStateTesting;

namespace {

// The screen inside a scaled surface, as the main window holds it.
struct Screen : ChartState
{
    // Both settings objects work on the defaults inherited from ChartState, which are ready
    // because a base class is built before the members.
    AppearanceSettings appearance{defaults};
    ConstellationSettings settings{defaults};
    // Stands in for the system's reduced-motion setting, so a test can switch it at any moment.
    FakeReduceMotionSource motion;
    // Made in the constructor and handed to the surface. This struct doesn't delete it.
    ConstellationView* view = nullptr;
    std::unique_ptr<AppScaledSurface> surface;

    // The settings get their values before the view is built, so the view starts with them and
    // sees no change. The context then takes the addresses of members, which is why a Screen has
    // to stay where it was made.
    explicit Screen(bool enabled = true, double zoom = 1.0)
    {
        settings.setEnabled(enabled);
        appearance.setInterfaceZoom(zoom);
        AppContext context;
        context.session = session.get();
        context.defaults = defaults;
        context.appearance = &appearance;
        context.constellation = &settings;
        context.reduceMotion = &motion;
        // Opening a task ends in this closure, which only collects the tasks in the inherited
        // list.
        view = new ConstellationView(context, [this](const VikunjaTask& task) { revealed.append(task); });
        surface = std::make_unique<AppScaledSurface>(&appearance, view);
        surface->resize(1000, 720);
    }
    // The widgets point to the settings, the motion source and the session, so they are deleted
    // while all of these are still alive.
    ~Screen() { surface.reset(); }

    // The state behind the screen. Tests change it here directly and then look at the widgets, or
    // use the widgets and then look here.
    ConstellationScreenState& chart() const { return view->state(); }
    // Spins until the screen's own loads and the task changes are done, then renders.
    bool settle()
    {
        // Three things have to be quiet at once: the load of a system, the changes to tasks and
        // the held backend calls. A test that scripts a hold must release it first, or this waits
        // the full 30 seconds.
        const bool quiet = QTest::qWaitFor(
            [this] {
                return !chart().loadingRequest() && session->mutatingTaskIDs().isEmpty() && backend->heldCount() == 0;
            },
            30000);
        render();
        // Prints what was still open, because the caller's check would only report false.
        if (!quiet)
            qWarning() << "unsettled" << bool(chart().loadingRequest()) << backend->heldCount()
                       << session->mutatingTaskIDs() << loads() << backend->operations();
        return quiet;
    }
    // Waits first for the window to be exposed and then for the loads. If the window never appears
    // the second wait is skipped and the result is false.
    bool show()
    {
        surface->show();
        return QTest::qWaitForWindowExposed(surface.get()) && settle();
    }
    // The chart renders what changed at the end of the turn.
    void render() { QCoreApplication::processEvents(); }
    // Enters project 5, titled "Home", and succeeds only if its scene has arrived, so a test can
    // read the scene afterwards without asking again.
    bool enterHome()
    {
        chart().enterSystem(5);
        const bool entered = settle() && chart().scene().has_value();
        render();
        return entered;
    }
    // Counts the calls that reached the backend. Tests compare it before and after a choice to see
    // whether a load was started.
    int loads() const { return backend->callsOf(QStringLiteral("loadConstellationSystem")).size(); }
    void save(const QString& name) { UITesting::savePicture(surface.get(), name); }
};

// Adds a check mark to the text of a marked action, so one comparison covers the order, the titles
// and which one is chosen.
QStringList actionTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts.append(action->text() + (action->isChecked() ? QStringLiteral(" ✓") : QString()));
    return texts;
}

} // namespace

// Each test builds its own Screen, so no state passes between them. After a change to the state a
// test calls render before it looks at the widgets, because the view applies changes only at the
// end of the turn.
class ConstellationViewTest : public QObject
{
    Q_OBJECT

private slots:
    // The same checks run with the interface at normal size and enlarged by half, since the
    // surface scales the whole screen.
    void firstShowingBuildsTheGalaxy_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::newRow("zoom 1.0") << 1.0;
        QTest::newRow("zoom 1.5") << 1.5;
    }
    // Follows the first showing from the session through the state to the canvas, and then selects
    // a star to bring up the card.
    void firstShowingBuildsTheGalaxy()
    {
        QFETCH(double, zoom);
        Screen screen(true, zoom);
        QVERIFY(screen.show());
        ConstellationView& view = *screen.view;
        QVERIFY(screen.chart().isShown());
        QCOMPARE(screen.chart().galaxy().stars.size(), 4);
        QCOMPARE(screen.chart().selection(), std::nullopt);
        QCOMPARE(screen.chart().focusedID(), std::nullopt);
        QCOMPARE(view.title(), QStringLiteral("Constellation"));
        // isHidden asks for the widget's own flag, so the answer doesn't depend on whether its
        // parents are visible.
        QVERIFY(view.backButton()->isHidden());
        QVERIFY(view.orbitMenuButton()->isHidden());
        QVERIFY(view.mapButton()->isChecked());
        QVERIFY(!view.listButton()->isChecked());
        QVERIFY(view.placeholder()->isHidden());
        QVERIFY(view.banner()->isHidden());
        QVERIFY(!view.showsCard());
        QCOMPARE(view.stageOverlay(), nullptr);
        // The cast gives null for any other kind of canvas, so the next check also proves that the
        // galaxy is drawn and not a system.
        auto* canvas = qobject_cast<GalaxyCanvas*>(view.chartCanvas());
        QVERIFY(canvas);
        // The same four stars as in the state above, now as the canvas received them.
        QCOMPARE(canvas->input().model.stars.size(), 4);
        QCOMPARE(view.stage()->accessibleName(), QStringLiteral("Star Chart"));
        QCOMPARE(view.stage()->accessibleDescription(),
                 QStringLiteral("Switch to List in the toolbar for a readable list of the same projects and tasks."));
        // Lets the chart take the focus both by Tab and by a click.
        QCOMPARE(view.stage()->focusPolicy(), Qt::StrongFocus);
        // The stage fitted the galaxy to its size.
        QVERIFY(screen.chart().viewport().size.width() > 0);

        screen.chart().setSelection(ConstellationSelection::project(5));
        screen.render();
        QVERIFY(view.showsCard());
        QVERIFY(qobject_cast<ConstellationProjectPanel*>(view.card()->content()));
        // Waits until the card carries no graphics effect any more, so the picture shows its final
        // look.
        QTRY_VERIFY(!view.card()->graphicsEffect());
        // The number is written without needless zeros, so the two files end in "-1" and "-1.5".
        screen.save(QStringLiteral("constellation-galaxy-card-%1").arg(zoom));
    }

    // With the setting off the window is visible, but the state must not count as shown and must
    // hold no stars. Switching it on has to make up for that without a new view.
    void withTheSettingOffNothingIsFollowed()
    {
        Screen screen(false);
        QVERIFY(screen.show());
        ConstellationView& view = *screen.view;
        QVERIFY(!view.placeholder()->isHidden());
        QCOMPARE(view.placeholder()->title(), QStringLiteral("Constellation Is Off"));
        QCOMPARE(view.placeholder()->description(),
                 QStringLiteral("Turn it on in Settings to explore your projects as a star chart."));
        // Either the stage is hidden itself or it lies in a parent that is; both mean that the
        // user can't see it.
        QVERIFY(view.stage()->isHidden() || !view.stage()->isVisible());
        QCOMPARE(view.title(), QStringLiteral("Constellation"));
        QCOMPARE(view.windowTitle(), QStringLiteral("Constellation"));
        QVERIFY(!screen.chart().isShown());
        QVERIFY(screen.chart().galaxy().stars.isEmpty());
        QVERIFY(!view.isClockRunning());
        screen.save(QStringLiteral("constellation-setting-off"));

        // Switched on while on screen: the chart comes and follows the session.
        screen.settings.setEnabled(true);
        screen.render();
        QVERIFY(screen.chart().isShown());
        QCOMPARE(screen.chart().galaxy().stars.size(), 4);
        QVERIFY(view.placeholder()->isHidden());
    }

    // Goes through one visit to a system in order: loading, the scene, choosing views in the orbit
    // menu, and the way back. Later steps depend on the request left by earlier ones.
    void aSystemShowsItsHeaderAndOverlaysInTurn()
    {
        Screen screen;
        QVERIFY(screen.show());
        ConstellationView& view = *screen.view;
        // Scripted before the system is entered, so that the load stays open while the look of the
        // loading screen is checked.
        screen.backend->script(QStringLiteral("loadConstellationSystem"), {FakeBehaviour::hold()});
        screen.chart().enterSystem(5);
        // Waits for the call to reach the backend. settle can't be used yet, because it would wait
        // for the held call to go away.
        QTRY_COMPARE(screen.backend->heldCount(), 1);
        screen.render();
        // Loading: the galaxy still shows under the busy indicator, and the title waits for the scene.
        QVERIFY(screen.chart().isLoadingSystem());
        QCOMPARE(view.title(), QStringLiteral("Constellation"));
        QVERIFY(!view.backButton()->isHidden());
        QVERIFY(view.banner()->isHidden());
        QVERIFY(view.orbitMenuButton()->isHidden());
        QVERIFY(view.stageOverlay());
        // Compared by its class name, so the indicator's own header isn't needed here.
        QCOMPARE(view.stageOverlay()->metaObject()->className(), "BusyIndicator");
        screen.save(QStringLiteral("constellation-loading"));

        screen.backend->releaseHeld();
        QVERIFY(screen.settle());
        screen.render();
        QCOMPARE(view.title(), QStringLiteral("Home"));
        QCOMPARE(view.windowTitle(), QStringLiteral("Home"));
        QCOMPARE(view.stageOverlay(), nullptr);
        // The canvas changes its class only now that the scene is there; until then the galaxy's
        // canvas stayed.
        QVERIFY(qobject_cast<SystemCanvas*>(view.chartCanvas()));
        QVERIFY(!view.orbitMenuButton()->isHidden());
        // The scene's views in its order; the session chose "Status" for a request without a view.
        QCOMPARE(actionTexts(view.orbitMenu()), (QStringList{QStringLiteral("Status ✓"), QStringLiteral("Energy")}));

        // The request named no view: choosing the shown one loads it by name.
        const int loads = screen.loads();
        view.orbitMenu()->actions().at(0)->trigger();
        QVERIFY(screen.settle());
        QCOMPARE(screen.loads(), loads + 1);
        // Project 5, view 11, generation 0. The view shown hasn't changed, but the request now
        // differs from the earlier one without a view, which is why a load was started.
        QCOMPARE(screen.chart().systemRequest(), (ConstellationSystemRequest{5, 11, 0}));
        // Now it names it, at generation 0: the same choice starts nothing.
        view.orbitMenu()->actions().at(0)->trigger();
        QVERIFY(screen.settle());
        QCOMPARE(screen.loads(), loads + 1);

        // The second item is "Energy", the view with id 13, so the request differs again and a new
        // scene comes.
        view.orbitMenu()->actions().at(1)->trigger();
        QVERIFY(screen.settle());
        screen.render();
        QCOMPARE(screen.chart().scene()->viewID, 13);
        QCOMPARE(actionTexts(view.orbitMenu()), (QStringList{QStringLiteral("Status"), QStringLiteral("Energy ✓")}));

        // Back: the galaxy again, without the system's header items.
        view.backButton()->click();
        screen.render();
        QCOMPARE(screen.chart().level(), ConstellationLevel::galaxy());
        QCOMPARE(view.title(), QStringLiteral("Constellation"));
        QVERIFY(view.backButton()->isHidden());
        QVERIFY(qobject_cast<GalaxyCanvas*>(view.chartCanvas()));
    }

    // A title from the server may hold an ampersand and tags. The ampersand has to be doubled for
    // the menu, and the tags stay as they are.
    void viewTitlesInTheMenuArePlainText()
    {
        Screen screen;
        // Changed before the first load, so the scene already arrives with this title.
        screen.backend->views[0].title = QStringLiteral("R&D <b>board</b>");
        QVERIFY(screen.show());
        QVERIFY(screen.enterHome());
        const QStringList texts = actionTexts(screen.view->orbitMenu());
        // contains compares whole entries, and this one has no check mark, so the renamed view
        // must be one that isn't shown at the moment.
        QVERIFY(texts.contains(QStringLiteral("R&&D <b>board</b>")));
    }

    // The two levels have different messages, so this uses two separate screens: one without
    // projects and one whose project has no tasks.
    void emptyChartsSayWhy()
    {
        Screen screen;
        // Emptied before the screen is shown, so the first galaxy it builds already has no stars.
        SessionTesting::of(screen.session).setProjects({});
        QVERIFY(screen.show());
        screen.render();
        // Checked first, because the cast on the next line is used without a test for null.
        QVERIFY(screen.view->stageOverlay());
        QCOMPARE(qobject_cast<ContentUnavailableView*>(screen.view->stageOverlay())->title(),
                 QStringLiteral("No Projects to Chart"));
        screen.save(QStringLiteral("constellation-empty-galaxy"));

        Screen system;
        // Both the backend and the session lose their tasks, so neither of them can supply a body
        // for the system.
        system.backend->tasks.clear();
        SessionTesting::of(system.session).setTasks({});
        QVERIFY(system.show());
        QVERIFY(system.enterHome());
        QCOMPARE(qobject_cast<ContentUnavailableView*>(system.view->stageOverlay())->title(),
                 QStringLiteral("No Tasks in Orbit"));
        system.save(QStringLiteral("constellation-empty-system"));
    }

    // Needs both conditions: the backend says that it cut the list, and the screen is at the level
    // of a system.
    void theBannerShowsOnlyAtSystemLevelForACutScene()
    {
        Screen screen;
        // Set before the system is loaded, since the mark comes with the answer to that load.
        screen.backend->truncated = true;
        QVERIFY(screen.show());
        QVERIFY(screen.enterHome());
        QVERIFY(!screen.view->banner()->isHidden());
        QCOMPARE(screen.view->banner()->text(),
                 QStringLiteral("Showing the first 600 tasks. Open the project’s list to see every task."));
        screen.chart().setSelection(ConstellationSelection::task(1));
        screen.render();
        QVERIFY(qobject_cast<ConstellationTaskPanel*>(screen.view->card()->content()));
        QTRY_VERIFY(!screen.view->card()->graphicsEffect());
        screen.save(QStringLiteral("constellation-system-banner-task-card"));

        // Goes back through the state and not by the button, so the banner has to follow the level
        // itself.
        screen.chart().setLevel(ConstellationLevel::galaxy());
        screen.render();
        QVERIFY(screen.view->banner()->isHidden());
    }

    // Moving from one star to another reuses the same project panel. For tasks the panel is looked
    // up again after a change, because it may be a new object.
    void theCardKeepsItsProjectPanelAndRebuildsTheTaskPanel()
    {
        Screen screen;
        QVERIFY(screen.show());
        ConstellationView& view = *screen.view;
        screen.chart().setSelection(ConstellationSelection::project(5));
        screen.render();
        // Remembered only to compare its address after the next selection.
        QWidget* panel = view.card()->content();
        QVERIFY(panel);
        screen.chart().setSelection(ConstellationSelection::project(8));
        screen.render();
        // The same widget as before, now showing project 8, so the panel was given new content and
        // not replaced.
        QCOMPARE(view.card()->content(), panel);
        QCOMPARE(qobject_cast<ConstellationProjectPanel*>(panel)->project().id, 8);
        // The card sits at the top-trailing corner of the chart, 16 points in.
        const QRect card = view.card()->geometry();
        QCOMPARE(card.top(), 16);
        // QRect::right is the last pixel inside, hence the extra 1. In a parent 1000 wide, a card
        // whose last pixel is 983 gives 1000 - 983 - 1 = 16.
        QCOMPARE(view.card()->parentWidget()->width() - card.right() - 1, 16);

        // Enter Star System from the panel.
        auto* enter = view.card()->findChild<QAbstractButton*>(QStringLiteral("constellation.panel.enterSystem"));
        QVERIFY(enter);
        enter->click();
        // The level changes within the click, before anything has been loaded for project 8.
        QCOMPARE(screen.chart().level(), ConstellationLevel::system(8));
        screen.render();
        // A level change clears the selection: the card goes.
        QVERIFY(!view.showsCard());

        // Goes straight from system 8 to system 5; settling ends only when no load is open any
        // more.
        QVERIFY(screen.enterHome());
        screen.chart().setSelection(ConstellationSelection::task(2));
        screen.render();
        auto* taskPanel = qobject_cast<ConstellationTaskPanel*>(view.card()->content());
        QVERIFY(taskPanel);
        // Completing through the panel changes the scene's copy at once; the panel shows it.
        auto* toggle = view.card()->findChild<QAbstractButton*>(QStringLiteral("constellation.panel.toggleDone"));
        QVERIFY(toggle);
        toggle->click();
        screen.render();
        // Checked before settle, so the new state doesn't wait for the backend's answer.
        QVERIFY(screen.chart().scene()->task(2)->done);
        QVERIFY(qobject_cast<ConstellationTaskPanel*>(view.card()->content())->values().task.done);
        // Lets the write finish, so that the last step isn't mixed with its end.
        QVERIFY(screen.settle());

        // A task that vanishes from the scene shows no card.
        screen.chart().setSelection(ConstellationSelection::task(999));
        screen.render();
        QVERIFY(!view.showsCard());
    }

    // Sets a selection, a scanner mode, a level and a viewport, switches to the list and back, and
    // checks that the switch changed nothing but the way the chart is shown.
    void mapAndListKeepEveryOtherField()
    {
        Screen screen;
        QVERIFY(screen.show());
        QVERIFY(screen.enterHome());
        ConstellationView& view = *screen.view;
        screen.chart().setSelection(ConstellationSelection::task(1));
        screen.chart().setScanner(ScannerMode::highPriority());
        screen.render();
        // A copy and not a reference, so it still holds the old values for the comparison at the
        // end.
        const ConstellationViewport viewport = screen.chart().viewport();
        // The scanner's count follows the system's matches: only task 1 is of high priority.
        QTRY_COMPARE(view.scannerBar()->matchCount(), 1);

        view.listButton()->click();
        screen.render();
        QVERIFY(screen.chart().showsList());
        QVERIFY(view.listButton()->isChecked());
        QVERIFY(!view.mapButton()->isChecked());
        QVERIFY(!view.stage()->isVisible());
        QCOMPARE(screen.chart().selection(), ConstellationSelection::task(1));
        QCOMPARE(screen.chart().scanner(), ScannerMode::highPriority());
        QCOMPARE(screen.chart().level(), ConstellationLevel::system(5));
        // The list has nothing that moves, so the clock must not keep running behind it.
        QVERIFY(!view.isClockRunning());
        auto* systemList = qobject_cast<SystemListAlternative*>(view.listAlternative());
        QVERIFY(systemList);
        QVERIFY(systemList->isVisible());
        // The list takes over the selection made on the map.
        QCOMPARE(systemList->selectedID(), 1);
        QVERIFY(view.showsCard());
        QTRY_VERIFY(!view.card()->graphicsEffect());
        screen.save(QStringLiteral("constellation-system-list"));

        view.mapButton()->click();
        screen.render();
        QVERIFY(view.stage()->isVisible());
        // The list is only hidden, so the pointer taken above may still be used here.
        QVERIFY(!systemList->isVisible());
        // Showing the stage again must not fit the chart anew, or the user would lose the zoom and
        // position.
        QCOMPARE(screen.chart().viewport(), viewport);
        QCOMPARE(screen.chart().selection(), ConstellationSelection::task(1));
    }

    // The level changes at once but the scene comes later. In between, the list must go on showing
    // the projects and not turn empty.
    void theListOfTheGalaxyShowsUntilASceneArrives()
    {
        Screen screen;
        QVERIFY(screen.show());
        ConstellationView& view = *screen.view;
        view.listButton()->click();
        screen.chart().setSelection(ConstellationSelection::project(5));
        screen.render();
        auto* galaxyList = qobject_cast<GalaxyListAlternative*>(view.listAlternative());
        QVERIFY(galaxyList);
        QCOMPARE(galaxyList->selectedID(), 5);
        QTRY_VERIFY(!view.card()->graphicsEffect());
        screen.save(QStringLiteral("constellation-galaxy-list"));

        // Holds the load, so the moment between the new level and its scene lasts as long as the
        // checks need.
        screen.backend->script(QStringLiteral("loadConstellationSystem"), {FakeBehaviour::hold()});
        screen.chart().enterSystem(5);
        QTRY_COMPARE(screen.backend->heldCount(), 1);
        screen.render();
        QVERIFY(screen.chart().level().isSystem());
        // Still the galaxy's list, although the check above says that the level is a system.
        QVERIFY(qobject_cast<GalaxyListAlternative*>(view.listAlternative()));
        // No stage, so no busy indicator over it.
        QCOMPARE(view.stageOverlay(), nullptr);
        screen.backend->releaseHeld();
        QVERIFY(screen.settle());
        QVERIFY(qobject_cast<SystemListAlternative*>(view.listAlternative()));
    }

    // Switches one condition at a time: the zoom, reduced motion and visibility. Each of them
    // alone must stop the clock.
    void theClockRunsOnlyWhileAnimating()
    {
        Screen screen;
        QVERIFY(screen.show());
        ConstellationView& view = *screen.view;
        ConstellationViewport viewport = screen.chart().viewport();
        // The chart moves at a scale of 1.0 and stands still at 0.9 further down, so the limit
        // lies between them. The viewport is a copy and takes effect only through setViewport.
        viewport.scale = 1.0;
        screen.chart().setViewport(viewport);
        screen.render();
        QVERIFY(screen.chart().animates());
        QVERIFY(view.isClockRunning());
        // A running clock must also reach the canvas, so this waits until the time there has moved
        // on from zero.
        QTRY_VERIFY(qobject_cast<GalaxyCanvas*>(view.chartCanvas())->input().time > 0);

        screen.motion.setReducesMotion(true);
        screen.render();
        QVERIFY(!view.isClockRunning());
        // When the motion stops the time goes back to zero, so a still chart looks the same
        // whenever it was stopped.
        QCOMPARE(qobject_cast<GalaxyCanvas*>(view.chartCanvas())->input().time, 0.0);
        // Fewer specks with reduced motion, once the galaxy is built again.
        screen.chart().rebuildGalaxy();
        QVERIFY(screen.chart().galaxyField().specks.size() <= ConstellationScreenState::reducedMotionStarFieldBudget);

        screen.motion.setReducesMotion(false);
        screen.render();
        QVERIFY(view.isClockRunning());
        viewport.scale = 0.9;
        screen.chart().setViewport(viewport);
        screen.render();
        QVERIFY(!view.isClockRunning());
        QCOMPARE(qobject_cast<GalaxyCanvas*>(view.chartCanvas())->input().time, 0.0);

        // Starts the clock once more, so that the next step proves that hiding the window stops
        // it.
        viewport.scale = 2.0;
        screen.chart().setViewport(viewport);
        screen.render();
        QVERIFY(view.isClockRunning());
        screen.surface->hide();
        // Checked without a render in between: hiding has to stop the clock at once.
        QVERIFY(!view.isClockRunning());
        QVERIFY(!screen.chart().isShown());
    }

    // The four pairs of map or list and galaxy or system, since each pair puts a different chart
    // and a different card into the Tab order.
    void tabGoesFromTheHeaderToTheChipsTheChartAndTheCard_data()
    {
        QTest::addColumn<bool>("list");
        QTest::addColumn<bool>("system");
        QTest::newRow("map, a star's card") << false << false;
        QTest::newRow("map, a body's card") << false << true;
        QTest::newRow("list, a star's card") << true << false;
        QTest::newRow("list, a body's card") << true << true;
    }
    // Walks through the window with real Tab presses and records the part of the screen that has
    // the focus after each press.
    void tabGoesFromTheHeaderToTheChipsTheChartAndTheCard()
    {
        QFETCH(bool, list);
        QFETCH(bool, system);
        // A field after the screen in its window, as the detail column follows the chart.
        QWidget window;
        // Declared after the window, so it is destroyed first. The layout makes the surface a
        // child of the window, which would otherwise delete it while the Screen still owns it.
        Screen screen;
        auto* row = new QHBoxLayout(&window);
        row->addWidget(screen.surface.get(), 1);
        // The walk ends when the focus reaches this field, so it has to come after the screen in
        // the Tab order.
        auto* after = new QLineEdit(&window);
        row->addWidget(after);
        window.resize(1200, 720);
        window.show();
        window.activateWindow();
        // The focus can only move in an active window.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(screen.settle());
        ConstellationView& view = *screen.view;
        if (system)
            QVERIFY(screen.enterHome());
        screen.chart().setShowsList(list);
        screen.render();
        // The card is made (and a body's card made again after a change) once everything else exists.
        screen.chart().setSelection(system ? ConstellationSelection::task(2) : ConstellationSelection::project(5));
        screen.render();
        if (system) {
            // Changing the task renews its card. Qt adds a new widget at the end of the Tab order,
            // so a card made this late would come after the field if the view didn't put it in its
            // place.
            screen.chart().setPriority(*screen.chart().scene()->task(2), TaskPriority::urgent);
            QVERIFY(screen.settle());
        }
        QVERIFY(view.showsCard());

        // "elsewhere" is inside the view but in none of the named parts. A stop there would add an
        // entry and fail the comparison.
        enum Part { header, chips, chart, card, outside, elsewhere };
        QWidget* headerRow = view.backButton()->parentWidget();
        QWidget* shownChart = list ? view.listAlternative() : static_cast<QWidget*>(view.stage());
        QVERIFY(shownChart);
        // isAncestorOf is false for the widget itself, so the chart, which takes the focus as a
        // whole, is compared on its own first.
        const auto partOf = [&](QWidget* widget) -> int {
            if (headerRow->isAncestorOf(widget))
                return header;
            if (view.scannerBar()->isAncestorOf(widget))
                return chips;
            if (widget == shownChart || shownChart->isAncestorOf(widget))
                return chart;
            if (view.card()->isAncestorOf(widget))
                return card;
            return view.isAncestorOf(widget) ? elsewhere : outside;
        };
        // In the galaxy the back button is hidden and can't take the focus, so the walk begins at
        // the map button.
        QWidget* first = system ? view.backButton() : view.mapButton();
        first->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), first);
        QList<int> parts{header};
        // The limit of 60 ends the loop if Tab goes round without ever reaching the field; the
        // comparison below then fails.
        for (int press = 0; press < 60 && QApplication::focusWidget() != after; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            const int part = partOf(QApplication::focusWidget());
            // Several stops in one part count once: header, header, chips becomes header, chips.
            // Coming back to a part later would add it again, so jumps to and fro can't go
            // unnoticed.
            if (parts.constLast() != part)
                parts.append(part);
        }
        QCOMPARE(parts, (QList<int>{header, chips, chart, card, outside}));
    }

    // Sends key events straight to the stage and follows them through one round: focus a star,
    // select it, enter its system and leave again.
    void keysReachTheChartAndModifiedOnesPassOn()
    {
        Screen screen;
        QVERIFY(screen.show());
        ConstellationStage* stage = screen.view->stage();
        stage->setFocus();
        QTRY_VERIFY(stage->hasFocus());
        QVERIFY(screen.chart().isSceneFocused());

        // Built by hand, because the test has to read afterwards whether the event was accepted,
        // which QTest's key functions don't tell.
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QCoreApplication::sendEvent(stage, &right);
        QVERIFY(right.isAccepted());
        // Nothing had the focus before, so the first arrow key has to pick a star to begin with.
        QVERIFY(screen.chart().focusedID().has_value());

        QKeyEvent zoomMenu(QEvent::KeyPress, Qt::Key_Plus, Qt::ControlModifier, QStringLiteral("+"));
        QCoreApplication::sendEvent(stage, &zoomMenu);
        // Left unaccepted, the event can go on to the parent widgets; a stage that took it would
        // swallow the combination.
        QVERIFY(!zoomMenu.isAccepted());

        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(stage, &space);
        // Space selects the star that the arrow key has just focused, whichever that is.
        QCOMPARE(screen.chart().selection(), ConstellationSelection::project(*screen.chart().focusedID()));

        // Return enters the focused star's system; Escape steps back out.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
        QCoreApplication::sendEvent(stage, &enter);
        QVERIFY(screen.chart().level().isSystem());
        // Lets the load finish, so that Escape leaves a system that is fully shown.
        QVERIFY(screen.settle());
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(stage, &escape);
        QCOMPARE(screen.chart().level(), ConstellationLevel::galaxy());

        // A tap focuses the chart.
        screen.view->backButton()->setFocus();
        // Cleared by hand, so the last check can only pass if the click sets it again.
        screen.chart().setSceneFocused(false);
        QTest::mouseClick(stage, Qt::LeftButton, {}, stage->rect().center());
        QTRY_VERIFY(stage->hasFocus());
        QVERIFY(screen.chart().isSceneFocused());
    }
};

// Qt's own main is enough here, because no expected text in these tests holds a date or a time.
QTEST_MAIN(ConstellationViewTest)
#include "tst_constellationview.moc"
