// The star chart's frames on the offscreen platform: the real stage holding each canvas, 1000 × 800 points at zoom
// 1.0, one synchronous repaint per measurement. A galaxy of 1,000 projects and a system of 600 tasks in 8 bands with
// moons, the scanner matching a third of them. Frames at each level, then each step of a 20-step drag and of 10
// wheel notches (event, new viewport, repaint). Each beside its floor: a frame of the backdrop alone.
#include "Constellation/BodyState.h"
#include "Constellation/ConstellationDetailLevel.h"
#include "Constellation/ConstellationStarField.h"
#include "Constellation/GalaxyLayout.h"
#include "Constellation/SystemLayout.h"
#include "UI/Constellation/ConstellationCanvasSupport.h"
#include "UI/Constellation/ConstellationStage.h"
#include "UI/Constellation/GalaxyCanvas.h"
#include "UI/Constellation/SystemCanvas.h"

#include "Floors.h"
#include "QuietPlatform.h"
#include "TaskGenerator.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

const Instant kNow = Instant::fromMSecs(1'780'000'000'000);

// What the floor paints: the backdrop over the canvas, nothing else.
class BackdropOnly : public QWidget
{
public:
    BackdropOnly() { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        drawConstellationBackdrop(painter, QSizeF(size()));
    }
};

struct Chart
{
    std::unique_ptr<ConstellationStage> stage;
    QWidget* canvas = nullptr;
    double time = 0.0;
    bool clockRunning = false;
};

std::unique_ptr<BackdropOnly> floorWidget;
Chart galaxy;
Chart systemChart;

void show(QWidget* widget)
{
    widget->resize(1000, 800);
    widget->show();
    QCoreApplication::processEvents();
}

void makeGalaxy()
{
    TaskGenerator::Random g(61);
    QList<Project> projects = TaskGenerator::nestedProjects(g, 1000);
    for (int i = 0; i < projects.size(); i += 5)
        projects[i].isFavorite = true;
    for (int i = 3; i < projects.size(); i += 40)
        projects[i].isArchived = true;
    const GalaxyModel model = GalaxyLayout::build(projects);
    GalaxyCanvasInput base;
    base.model = model;
    base.links = GalaxyCanvas::linkSegments(model);
    base.visuals = GalaxyCanvas::resolveVisuals(model);
    base.starField = ConstellationStarField::build(QStringLiteral("galaxy"), model.bounds, 160);
    base.isScanning = true;
    for (int i = 0; i < projects.size(); i += 3)
        base.signalCounts.insert(projects[i].id, 1 + i % 7);
    galaxy.stage = std::make_unique<ConstellationStage>();
    auto* canvas = new GalaxyCanvas;
    galaxy.canvas = canvas;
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

void floorFrame()
{
    floorWidget->repaint();
}

// Puts the chart at a scale about the middle of its bounds (0: fitted), the clock as given.
void frame(Chart& chart, double scale, bool clock)
{
    chart.clockRunning = clock;
    if (scale > 0) {
        chart.stage->resetToActualSize();
        chart.stage->zoom(scale);
    } else {
        chart.stage->fitToBounds();
    }
    chart.canvas->repaint();
}

enum class Level { galaxyFitted, galaxyDetail, systemFitted, systemContext, systemAnimated };

void BM_Frame(benchmark::State& state, Level level)
{
    Chart& chart = level == Level::galaxyFitted || level == Level::galaxyDetail ? galaxy : systemChart;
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
            chart.stage->refresh();
            chart.canvas->repaint();
        });
    }
    chart.clockRunning = false;
    sides.report(state);
}

void sendMove(QWidget* widget, QPointF at)
{
    QMouseEvent event(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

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
        at += QPointF(step % 2 ? 9 : -4, 6);
        sides.own([&] {
            sendMove(chart.stage.get(), at);
            chart.canvas->repaint();
        });
    }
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
        if (notch % 20 == 0) {
            state.PauseTiming();
            frame(chart, scale, false);
            state.ResumeTiming();
        }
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
        benchmark::RegisterBenchmark((std::string("BM_DragStep/") + l.name).c_str(), BM_DragStep, l.galaxy, l.scale)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(200);
        benchmark::RegisterBenchmark((std::string("BM_WheelNotch/") + l.name).c_str(), BM_WheelNotch, l.galaxy, l.scale)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(200);
    }
}

// The offscreen platform says on every show that it cannot pass size hints on: nothing to measure there.
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QuietPlatform::install();
    QApplication app(argc, argv);
    floorWidget = std::make_unique<BackdropOnly>();
    show(floorWidget.get());
    makeGalaxy();
    makeSystem();
    registerAll();
    const int result = Floors::runAll(argc, argv);
    galaxy.stage.reset();
    systemChart.stage.reset();
    floorWidget.reset();
    return result;
}
