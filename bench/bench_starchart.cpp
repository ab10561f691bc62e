// The star chart's frames on the offscreen platform: the real stage holding each canvas, 1000 × 800 points at zoom
// 1.0, one synchronous repaint per measurement. A galaxy of 1,000 projects and a system of 600 tasks in 8 bands with
// moons, the scanner matching a third of them. Frames at each level, then each step of a 20-step drag and of 10
// wheel notches (event, new viewport, repaint). Each beside its floor: a frame of the backdrop alone.
//
// Then the whole screen in the main window's content column (1000 × 800) over a session of 10,000 tasks in 1,000
// projects and a backend that answers at once, with a system of 600 tasks open: from a change to the chart painted
// again (the end-of-turn hooks, the render, one synchronous paint of what the chart asked to paint again). A
// completion from the task card, an edit of a scene task arriving in the session, a scanner chip pressed, a
// completion arriving through the resolution feed: one frame each (8 ms, `budget_ms`). Map to List at the galaxy:
// 16 ms. Entering a system until its scene is painted: reported. Each beside the same floor.
#include "Constellation/BodyState.h"
#include "Constellation/ConstellationDetailLevel.h"
#include "Constellation/ConstellationStarField.h"
#include "Constellation/GalaxyLayout.h"
#include "Constellation/SystemLayout.h"
#include "Session/AppSession.h"
#include "Session/ConstellationSettings.h"
#include "Session/UserDefaults.h"
#include "UI/Constellation/ConstellationCanvasSupport.h"
#include "UI/Constellation/ConstellationPanelCard.h"
#include "UI/Constellation/ConstellationScannerBar.h"
#include "UI/Constellation/ConstellationStage.h"
#include "UI/Constellation/ConstellationTaskPanel.h"
#include "UI/Constellation/ConstellationView.h"
#include "UI/Constellation/GalaxyCanvas.h"
#include "UI/Constellation/SystemCanvas.h"
#include "UI/Shell/MainView.h"

#include "FakeSignedIn.h"
#include "Floors.h"
#include "QuietPlatform.h"
#include "SessionTesting.h"
#include "TaskGenerator.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Builds two standalone charts and, on first use, a whole main window, then drives them with
// synthetic events and synchronous repaints. In a standalone chart the stage hands a viewport to a
// content callback, which copies a prepared input, adds the viewport and clock, and passes it to
// the canvas. In the window a change goes through posted work, a render and one paint, in that
// order. Charts, floor widget and window are globals shared by the benchmarks, so each benchmark
// sets or restores the state it depends on. They must be released before the application object,
// which main does by hand.
const Instant kNow = Instant::fromMSecs(1'780'000'000'000);

// What the floor paints: the backdrop over the canvas, nothing else.
class BackdropOnly : public QWidget
{
public:
    // Tells Qt that the widget covers all its pixels itself, so no background is filled first and
    // the floor holds the backdrop alone.
    BackdropOnly() { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        drawConstellationBackdrop(painter, QSizeF(size()));
    }
};

// One standalone chart. The content callback reads the time and the clock flag from here on each
// call, so a change to either reaches the canvas only when the stage calls it again.
struct Chart
{
    std::unique_ptr<ConstellationStage> stage;
    QWidget* canvas = nullptr;
    double time = 0.0;
    bool clockRunning = false;
};

// Globals outlive main's locals, and a widget must not outlive the application object, so main
// resets these before it returns.
std::unique_ptr<BackdropOnly> floorWidget;
Chart galaxy;
Chart systemChart;

// Processing the events here lets the show, the resize and the first paint happen before anything
// is timed.
void show(QWidget* widget)
{
    widget->resize(1000, 800);
    widget->show();
    QCoreApplication::processEvents();
}

// The fixed seed gives the same galaxy on every run. Model, links, visuals and star field are made
// once here, so a measured frame does not include laying them out.
void makeGalaxy()
{
    TaskGenerator::Random g(61);
    QList<Project> projects = TaskGenerator::nestedProjects(g, 1000);
    for (int i = 0; i < projects.size(); i += 5)
        projects[i].isFavorite = true;
    // Positions 3, 43, 83 and so on never coincide with the favourites at multiples of five, so no
    // project is both.
    for (int i = 3; i < projects.size(); i += 40)
        projects[i].isArchived = true;
    // Built after the flags above are set, since the layout takes the projects as they are at this
    // call.
    const GalaxyModel model = GalaxyLayout::build(projects);
    GalaxyCanvasInput base;
    base.model = model;
    base.links = GalaxyCanvas::linkSegments(model);
    base.visuals = GalaxyCanvas::resolveVisuals(model);
    base.starField = ConstellationStarField::build(QStringLiteral("galaxy"), model.bounds, 160);
    base.isScanning = true;
    // Every third project gets between 1 and 7 signals: positions 0, 3, 6 and 9 get 1, 4, 7 and 3.
    for (int i = 0; i < projects.size(); i += 3)
        base.signalCounts.insert(projects[i].id, 1 + i % 7);
    galaxy.stage = std::make_unique<ConstellationStage>();
    auto* canvas = new GalaxyCanvas;
    galaxy.canvas = canvas;
    // The prepared input is captured by value and copied on each call, so one frame's viewport and
    // time never leak into the next. The chart's time and clock are read from the global instead,
    // to be current.
    galaxy.stage->setContent(canvas, [canvas, base](const ConstellationViewport& viewport) {
        GalaxyCanvasInput in = base;
        in.viewport = viewport;
        in.level = ConstellationDetailLevels::forScale(viewport.scale);
        in.time = galaxy.time;
        in.animates = galaxy.clockRunning;
        canvas->setInput(std::move(in));
    });
    galaxy.stage->setBounds(model.bounds);
    show(galaxy.stage.get());
}

// Works like makeGalaxy, with the state of each body also derived once, at the fixed instant, so
// that the clock of the animation does not change which state a body is in.
void makeSystem()
{
    TaskGenerator::Random g(62);
    const TaskGenerator::StarSystem generated = TaskGenerator::starSystem(g, 600, 8, 1, kNow);
    const SystemModel model = SystemLayout::build(generated.project, generated.tasks, generated.buckets,
                                                  generated.viewID, generated.memberships, false);
    SystemCanvasInput base;
    base.model = model;
    base.bodies = model.allBodies();
    for (const SystemBody& body : base.bodies)
        base.states.insert(body.task.id, BodyState::derive(body.task, kNow, 2));
    base.visuals = SystemCanvas::resolveVisuals(base.bodies);
    base.starField = ConstellationStarField::build(QStringLiteral("system-1"), model.bounds, 160);
    base.projectTint = QStringLiteral("#4caf50");
    base.unsortedTitle = QStringLiteral("Unsorted");
    base.isScanning = true;
    // Marks every third entry of the full body list as matched by the scanner.
    for (qsizetype i = 0; i < base.bodies.size(); i += 3)
        base.signalIDs.insert(base.bodies[i].task.id);
    systemChart.stage = std::make_unique<ConstellationStage>();
    auto* canvas = new SystemCanvas;
    systemChart.canvas = canvas;
    systemChart.stage->setContent(canvas, [canvas, base](const ConstellationViewport& viewport) {
        SystemCanvasInput in = base;
        in.viewport = viewport;
        in.level = ConstellationDetailLevels::forScale(viewport.scale);
        in.time = systemChart.time;
        in.animates = systemChart.clockRunning;
        canvas->setInput(std::move(in));
    });
    systemChart.stage->setSceneID(1);
    systemChart.stage->setBounds(model.bounds);
    show(systemChart.stage.get());
}

// A repaint paints inside the call, whereas an update would only queue the paint and the floor
// would time almost nothing.
void floorFrame()
{
    floorWidget->repaint();
}

// Puts the chart at a scale about the middle of its bounds (0: fitted), the clock as given.
void frame(Chart& chart, double scale, bool clock)
{
    // Set before the viewport changes, because the content callback copies it into the canvas's
    // input.
    chart.clockRunning = clock;
    if (scale > 0) {
        // Starting from the actual size makes the result independent of the scale an earlier
        // benchmark left: a scale of 0.6 ends at 0.6 of the actual size.
        chart.stage->resetToActualSize();
        chart.stage->zoom(scale);
    } else {
        chart.stage->fitToBounds();
    }
    // Paints the new position now, so that the first timed frame does not pay for the jump.
    chart.canvas->repaint();
}

enum class Level { galaxyFitted, galaxyDetail, systemFitted, systemContext, systemAnimated };

void BM_Frame(benchmark::State& state, Level level)
{
    Chart& chart = level == Level::galaxyFitted || level == Level::galaxyDetail ? galaxy : systemChart;
    // Detail and the running clock use the actual size, the context level 0.6 of it, and the two
    // fitted levels 0, which makes frame fit the chart to its bounds.
    const double scale = level == Level::galaxyDetail || level == Level::systemAnimated ? 1.0
                         : level == Level::systemContext                                ? 0.6
                                                                                        : 0.0;
    const bool clock = level == Level::systemAnimated;
    frame(chart, scale, clock);
    Floors::SideBySide sides;
    for (auto _ : state) {
        sides.floor(floorFrame);
        sides.own([&] {
            // The clock's next tick: a new time, the frame drawn again.
            chart.time += 1.0 / 30.0;
            // The canvas holds a copy of the time, so without the refresh the repaint would draw
            // the previous tick again.
            chart.stage->refresh();
            chart.canvas->repaint();
        });
    }
    // The chart is shared, so the clock is stopped for whatever runs next.
    chart.clockRunning = false;
    sides.report(state);
}

// Carries no changed button but a held left one, which is how Qt describes a move during a drag.
// The event is delivered inside the call and does not wait in the queue.
void sendMove(QWidget* widget, QPointF at)
{
    QMouseEvent event(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// The held buttons describe the state after the event: the left one after a press, none after a
// release.
void sendButton(QWidget* widget, QEvent::Type type, QPointF at)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// Each step of a 20-step drag: the move event, the new viewport, the repaint.
void BM_DragStep(benchmark::State& state, bool atGalaxy, double scale)
{
    Chart& chart = atGalaxy ? galaxy : systemChart;
    frame(chart, scale, false);
    Floors::SideBySide sides;
    int step = 0;
    QPointF at(500, 400);
    for (auto _ : state) {
        // Every 20 steps the drag is ended, the chart put back and a new drag begun at the middle,
        // all outside the timing. Without this the chart would wander further away with each step
        // and the frames would stop being comparable.
        if (step % 20 == 0) {
            state.PauseTiming();
            sendButton(chart.stage.get(), QEvent::MouseButtonRelease, at);
            frame(chart, scale, false);
            at = QPointF(500, 400);
            sendButton(chart.stage.get(), QEvent::MouseButtonPress, at);
            state.ResumeTiming();
        }
        ++step;
        sides.floor(floorFrame);
        // The step count has already gone up, so the first step moves by 9 and the second by -4.
        // Twenty steps add 50 and 120 points, ending at (550, 520), still inside the stage.
        at += QPointF(step % 2 ? 9 : -4, 6);
        sides.own([&] {
            sendMove(chart.stage.get(), at);
            chart.canvas->repaint();
        });
    }
    // Ends the last drag, so that the next benchmark on this chart does not begin with the button
    // held.
    sendButton(chart.stage.get(), QEvent::MouseButtonRelease, at);
    sides.report(state);
}

// Each of 10 wheel notches in, then out again: the wheel event, the new viewport, the repaint.
void BM_WheelNotch(benchmark::State& state, bool atGalaxy, double scale)
{
    Chart& chart = atGalaxy ? galaxy : systemChart;
    frame(chart, scale, false);
    Floors::SideBySide sides;
    int notch = 0;
    for (auto _ : state) {
        // Puts the chart back before each group of 20, so that rounding in the zoom or a limit on
        // it cannot carry over from one group to the next.
        if (notch % 20 == 0) {
            state.PauseTiming();
            frame(chart, scale, false);
            state.ResumeTiming();
        }
        // Qt reports one wheel notch as 120. Notches 0 to 9 of each group turn one way, 10 to 19
        // the other.
        const int direction = notch % 20 < 10 ? 120 : -120;
        ++notch;
        sides.floor(floorFrame);
        sides.own([&] {
            const QPointF at(620, 330);
            QWheelEvent event(at, chart.stage->mapToGlobal(at), QPoint(), QPoint(0, direction), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(chart.stage.get(), &event);
            chart.canvas->repaint();
        });
    }
    sides.report(state);
}

// Benchmarks run in the order they are registered, on the same two charts. The names are built as
// temporaries, which is fine because the library keeps its own copy.
void registerAll()
{
    const struct
    {
        const char* name;
        Level level;
    } frames[] = {{"GalaxyFitted", Level::galaxyFitted},
                  {"GalaxyDetail", Level::galaxyDetail},
                  {"SystemFitted", Level::systemFitted},
                  {"SystemContext", Level::systemContext},
                  {"SystemClockRunning", Level::systemAnimated}};
    for (const auto& f : frames) {
        benchmark::RegisterBenchmark((std::string("BM_Frame/") + f.name).c_str(), BM_Frame, f.level)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
    }
    const struct
    {
        const char* name;
        bool galaxy;
        double scale;
    } levels[] = {{"GalaxyFitted", true, 0.0},
                  {"GalaxyDetail", true, 1.0},
                  {"SystemFitted", false, 0.0},
                  {"SystemDetail", false, 1.0}};
    for (const auto& l : levels) {
        // 200 rounds make ten whole drags, and below ten whole trips in and out. A count that is
        // not a multiple of 20 would weight some steps more than others.
        benchmark::RegisterBenchmark((std::string("BM_DragStep/") + l.name).c_str(), BM_DragStep, l.galaxy, l.scale)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(200);
        benchmark::RegisterBenchmark((std::string("BM_WheelNotch/") + l.name).c_str(), BM_WheelNotch, l.galaxy, l.scale)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(200);
    }
}

// The whole screen

constexpr int kSessionTasks = 10000;
constexpr int kSessionProjects = 1000;
constexpr int kSystemTasks = 600;
constexpr qint64 kSystemProject = 1;
// The budgets are only written into the results as a counter beside the measured time; nothing
// here compares the two.
constexpr double kFrameBudgetMs = 8.0;
constexpr double kSwitchBudgetMs = 16.0;

// Holds back the paints the event loop would send, so that the one synchronous paint is measured alone.
class PaintHold : public QObject
{
public:
    // Returning true stops the paint from reaching the widget; all other events go through as
    // usual.
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Paint; }
};

// A signed-in server session over a backend that answers inside the call: 1,000 projects, 10,000 tasks, 600 of
// them in the first project with two kanban views.
struct Screen
{
    // The members are built in this order and destroyed in reverse: the window goes before the
    // settings and the session it was given, and the folder goes last. The view is a plain pointer
    // to the window's content widget and must not be used after the window.
    QTemporaryDir folder;
    std::shared_ptr<QSettings> defaults = UserDefaults::openFile(folder.filePath(QStringLiteral("settings.json")));
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    std::unique_ptr<AppSession> session;
    std::unique_ptr<ConstellationSettings> settings;
    std::unique_ptr<MainView> window;
    ConstellationView* view = nullptr;
    // Open tasks of the system, handed out one per completion so that each completes a task still open.
    QList<qint64> openSystemTasks;
    QList<qint64> systemTasks;

    Screen()
    {
        session = std::make_unique<AppSession>(nullptr, defaults, NetworkManagerFactory(), std::nullopt,
                                               std::make_shared<FileOperations>(), NetworkPathSourceFactory(), nullptr,
                                               [] { return kNow; });
        TaskGenerator::Random g(20261215);
        QList<Project> projects = TaskGenerator::nestedProjects(g, kSessionProjects);
        const TaskGenerator::StarSystem system = TaskGenerator::starSystem(g, kSystemTasks, 8, 1, kNow);
        const QList<VikunjaLabel> labels = TaskGenerator::labels(g, 20);
        QList<VikunjaTask> tasks = system.tasks;
        // All generated system tasks move into the one project that the benchmarks open. Those
        // still open are also listed apart, for the completions.
        for (VikunjaTask& task : tasks) {
            task.projectID = kSystemProject;
            systemTasks.append(task.id);
            if (!task.done)
                openSystemTasks.append(task.id);
        }
        for (qint64 id = kSystemTasks + 1; id <= kSessionTasks; ++id) {
            VikunjaTask task = TaskGenerator::openTask(g, id, kNow, kSessionProjects, labels);
            // Gives projects 2 to 1000, so none of these tasks lands in the system: id 998 goes to
            // project 1000, id 999 to project 2, id 1000 to project 3.
            task.projectID = 2 + id % (kSessionProjects - 1);
            tasks.append(task);
        }
        // Sorted by the session's own rule before the list is handed over at sign-in.
        std::stable_sort(tasks.begin(), tasks.end(), &AppSession::precedes);

        ProjectView first;
        first.id = system.viewID;
        first.projectID = kSystemProject;
        first.title = QStringLiteral("Board");
        first.viewKind = ProjectViewKind::kanban;
        first.bucketConfigurationMode = BucketConfigurationMode::manual;
        first.position = 100;
        // A copy, so project, kind and bucket mode match the first view; only id, title and
        // position are changed.
        ProjectView second = first;
        second.id = 12;
        second.title = QStringLiteral("Seasons");
        second.position = 200;
        backend->views = {first, second};
        backend->buckets = system.buckets;
        backend->memberships = system.memberships;
        // Adds each task's bucket in the first view. This must follow the assignment above, which
        // would otherwise replace these entries.
        for (const VikunjaTask& task : system.tasks)
            backend->memberships[task.id].append({task.bucketID, system.viewID});

        FakeSignedIn::signIn(session, backend, projects, labels, std::move(tasks));

        AppContext context;
        context.session = session.get();
        context.defaults = defaults;
        settings = std::make_unique<ConstellationSettings>(defaults);
        context.constellation = settings.get();
        MainViewServices services;
        services.constellationView = [](const AppContext& c, QWidget* parent) -> QWidget* {
            // A guarded pointer: once the session is gone, selecting a task in the chart does
            // nothing.
            const QPointer<AppSession> s(c.session);
            return new ConstellationView(
                c,
                [s](const VikunjaTask& task) {
                    if (s)
                        s->selectTask(task.id);
                },
                parent);
        };
        window = std::make_unique<MainView>(context, std::move(services));
        window->resize(1300, 860);
        window->show();
        // A window that is not exposed may not be painted, so the run stops here rather than
        // report empty frames.
        if (!QTest::qWaitForWindowExposed(window.get()))
            qFatal("the main view was not exposed");
        // Switches the content column to the star chart. The posted work must run before the
        // column is asked for its widget below.
        SessionTesting::of(session).setSelection(SidebarSelection::constellation());
        settle();
        // The task list the column showed first goes; outside a running event loop only this deletes it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        view = qobject_cast<ConstellationView*>(window->contentView());
        if (!view)
            qFatal("the star chart is not in the content column");
        // The content column at 1000 × 800.
        window->resize(window->width() + 1000 - view->width(), window->height() + 800 - view->height());
        settle();
        // Prints the size really reached, since the window's layout has the last word on it.
        std::fprintf(stderr, "star chart at %d × %d\n", view->width(), view->height());
    }

    // The posted work of a change (the screen's end-of-turn hooks), paints held back.
    void settle()
    {
        PaintHold hold;
        window->installEventFilter(&hold);
        for (QWidget* child : window->findChildren<QWidget*>())
            child->installEventFilter(&hold);
        // Several turns, because work run in one turn can post more for the next.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        // The children are looked up again, as the work in between may have deleted some; a
        // pointer kept from the first search could dangle. Removing the filter from a widget that
        // never had it does nothing.
        for (QWidget* child : window->findChildren<QWidget*>())
            child->removeEventFilter(&hold);
        window->removeEventFilter(&hold);
    }

    // The change followed to the chart painted again.
    void paint()
    {
        // The order matters: posted work first brings the view's state up to date, the render then
        // takes that state over, and only then is the visible widget painted, either the list or
        // the chart.
        settle();
        view->renderNow();
        if (view->state().showsList())
            view->listAlternative()->repaint();
        else
            view->paintChartNow();
    }

    void enterSystem()
    {
        view->state().enterSystem(kSystemProject);
        // Waits for both, a scene to be there and no load to be outstanding, as one alone could
        // hold while the other does not. If the scene never arrives, this does not return.
        while (!view->state().scene() || view->state().loadingRequest())
            QCoreApplication::processEvents();
        paint();
    }

    // Clears the selection as well as the level, so that the next entry starts without an open
    // card.
    void toGalaxy()
    {
        view->state().setSelection(std::nullopt);
        view->state().leaveSystem();
        view->state().setLevel(ConstellationLevel::galaxy());
        paint();
    }

    // Hands out each id once, so a completion never reopens a task completed earlier. The two
    // completion benchmarks take 100 ids each per run, so the system needs at least 200 open
    // tasks; raising their iterations raises that need.
    qint64 nextOpenTask()
    {
        if (openSystemTasks.isEmpty())
            qFatal("no open task left in the system");
        return openSystemTasks.takeFirst();
    }
};

// Made on first use, released before the application object goes.
std::unique_ptr<Screen> screen;
// Built only when a screen benchmark really runs, so a filtered run of the standalone charts does
// not pay for it. The call comes before the timing loop, which keeps the construction out of the
// figures.
Screen& sharedScreen()
{
    if (!screen)
        screen = std::make_unique<Screen>();
    return *screen;
}

// Makes a benchmark independent of what ran before it: with a filter the system may never have
// been entered, and others leave the chart at the galaxy.
void ensureSystem(Screen& s)
{
    if (!s.view->state().level().isSystem() || !s.view->state().scene())
        s.enterSystem();
}

void BM_CompleteFromCard(benchmark::State& state)
{
    Screen& s = sharedScreen();
    ensureSystem(s);
    Floors::SideBySide sides;
    for (auto _ : state) {
        state.PauseTiming();
        const qint64 id = s.nextOpenTask();
        // Selecting the task and painting once brings up its card outside the timing.
        s.view->state().setSelection(ConstellationSelection::task(id));
        s.paint();
        // Looked up in each round, since the card may make new buttons when its task changes.
        auto* toggle = s.view->card()->findChild<QToolButton*>(QStringLiteral("constellation.panel.toggleDone"));
        if (!toggle)
            qFatal("the task card has no completion button");
        state.ResumeTiming();
        sides.floor(floorFrame);
        sides.own([&] {
            toggle->click();
            s.paint();
        });
    }
    // Closes the card, so that the next benchmark's frames do not include it.
    s.view->state().setSelection(std::nullopt);
    sides.report(state);
    state.counters["budget_ms"] = kFrameBudgetMs;
}

void BM_SessionEditOfSceneTask(benchmark::State& state)
{
    Screen& s = sharedScreen();
    ensureSystem(s);
    Floors::SideBySide sides;
    int turn = 0;
    for (auto _ : state) {
        // Steps of 7 visit all 600 tasks before one repeats, as 7 and 600 share no factor: turn 85
        // takes position 595, turn 86 position 2. Edits are thus spread over the list.
        const qint64 id = s.systemTasks.at((turn * 7) % s.systemTasks.size());
        const TaskPriority priority = turn % 2 ? TaskPriority::high : TaskPriority::low;
        ++turn;
        sides.floor(floorFrame);
        sides.own([&] {
            s.session->setPriority(id, priority);
            s.paint();
        });
    }
    sides.report(state);
    state.counters["budget_ms"] = kFrameBudgetMs;
}

void BM_ScannerChip(benchmark::State& state)
{
    Screen& s = sharedScreen();
    ensureSystem(s);
    QList<QAbstractButton*> chips = s.view->scannerBar()->findChildren<QAbstractButton*>();
    // Clicking a disabled button does nothing, so such chips would add rounds without any change.
    chips.removeIf([](QAbstractButton* chip) { return !chip->isVisible() || !chip->isEnabled(); });
    // With at least two, each round presses a different chip from the one before.
    if (chips.size() < 2)
        qFatal("the scanner bar shows fewer than two chips");
    Floors::SideBySide sides;
    int turn = 0;
    for (auto _ : state) {
        QAbstractButton* chip = chips.at(turn++ % chips.size());
        sides.floor(floorFrame);
        sides.own([&] {
            chip->click();
            s.paint();
        });
    }
    // The scanner belongs to the shared screen, so it is cleared for the benchmarks that follow.
    s.view->state().setScanner(std::nullopt);
    s.paint();
    sides.report(state);
    state.counters["budget_ms"] = kFrameBudgetMs;
}

void BM_CompletionThroughTheFeed(benchmark::State& state)
{
    Screen& s = sharedScreen();
    ensureSystem(s);
    Floors::SideBySide sides;
    for (auto _ : state) {
        const qint64 id = s.nextOpenTask();
        sides.floor(floorFrame);
        sides.own([&] {
            // Goes to the session directly, with no card involved, so the view learns of the
            // completion from the session. Taking a task that is still open makes the toggle a
            // completion.
            s.session->toggleDone(id);
            s.paint();
        });
    }
    sides.report(state);
    state.counters["budget_ms"] = kFrameBudgetMs;
}

void BM_MapToListAtGalaxy(benchmark::State& state)
{
    Screen& s = sharedScreen();
    s.toGalaxy();
    Floors::SideBySide sides;
    for (auto _ : state) {
        state.PauseTiming();
        // Goes back to the map outside the timing, so only the way to the list is measured. The
        // paint leaves no pending work for the timed part.
        s.view->mapButton()->click();
        s.paint();
        state.ResumeTiming();
        sides.floor(floorFrame);
        sides.own([&] {
            s.view->listButton()->click();
            s.paint();
        });
    }
    // The last round ends on the list; the map is restored because the other screen benchmarks
    // paint the chart.
    s.view->mapButton()->click();
    s.paint();
    sides.report(state);
    state.counters["budget_ms"] = kSwitchBudgetMs;
}

void BM_EnterSystem(benchmark::State& state)
{
    Screen& s = sharedScreen();
    Floors::SideBySide sides;
    for (auto _ : state) {
        state.PauseTiming();
        // Leaves the system untimed, so that each round has to enter it anew.
        s.toGalaxy();
        state.ResumeTiming();
        sides.floor(floorFrame);
        sides.own([&] { s.enterSystem(); });
    }
    sides.report(state);
}

// The iterations are fixed, because the completions draw on a limited supply of open tasks and a
// count chosen by the library could use it up.
void registerScreen()
{
    const struct
    {
        const char* name;
        void (*run)(benchmark::State&);
        int iterations;
    } cases[] = {{"BM_Screen/EnterSystem", BM_EnterSystem, 20},
                 {"BM_Screen/CompleteFromCard", BM_CompleteFromCard, 100},
                 {"BM_Screen/SessionEditOfSceneTask", BM_SessionEditOfSceneTask, 100},
                 {"BM_Screen/ScannerChip", BM_ScannerChip, 60},
                 {"BM_Screen/CompletionThroughTheFeed", BM_CompletionThroughTheFeed, 100},
                 {"BM_Screen/MapToListAtGalaxy", BM_MapToListAtGalaxy, 40}};
    for (const auto& c : cases)
        benchmark::RegisterBenchmark(c.name, c.run)->Unit(benchmark::kMillisecond)->Iterations(c.iterations);
}

// The offscreen platform says on every show that it cannot pass size hints on: nothing to measure there.
} // namespace

int main(int argc, char** argv)
{
    // Must come before the application object, which chooses its platform when it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QuietPlatform::install();
    QApplication app(argc, argv);
    floorWidget = std::make_unique<BackdropOnly>();
    show(floorWidget.get());
    makeGalaxy();
    makeSystem();
    registerAll();
    registerScreen();
    const int result = Floors::runAll(argc, argv);
    // The application object is a local and goes when main returns, before the globals do, so
    // everything that owns widgets is released here.
    screen.reset();
    galaxy.stage.reset();
    systemChart.stage.reset();
    floorWidget.reset();
    return result;
}
