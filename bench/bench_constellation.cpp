// The star chart's model on every change the chart follows: the galaxy of 1,000 projects, a star system of 600
// tasks with its body marks, an open system reconciled against 10,000 session tasks together with the scanner's
// per-project matches, and the background field. Each beside its floor: sorting the same records by their keys
// for the layouts, indexing the 10,000 task ids for reconciliation.
#include "Constellation/BodyState.h"
#include "Constellation/ConstellationStarField.h"
#include "Constellation/GalaxyLayout.h"
#include "Constellation/ScannerMode.h"
#include "Constellation/SceneReconciler.h"
#include "Constellation/SystemLayout.h"

#include "Floors.h"
#include "TaskGenerator.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

const Instant kNow = Instant::fromMSecs(1'711'846'800'000); // 2024-03-31T01:00:00Z, a daylight-saving day in Berlin

void BM_GalaxyLayout(benchmark::State& state)
{
    TaskGenerator::Random g(51);
    const QList<Project> projects = TaskGenerator::nestedProjects(g, int(state.range(0)));
    Floors::SideBySide sides;
    for (auto _ : state) {
        sides.floor([&] {
            QList<Project> sorted = projects;
            std::stable_sort(sorted.begin(), sorted.end(), [](const Project& a, const Project& b) {
                return a.position != b.position ? a.position < b.position : a.id < b.id;
            });
            benchmark::DoNotOptimize(sorted.data());
        });
        sides.own([&] { benchmark::DoNotOptimize(GalaxyLayout::build(projects).stars.size()); });
    }
    sides.report(state);
}
BENCHMARK(BM_GalaxyLayout)->Arg(1000)->Unit(benchmark::kMillisecond);

// Laying a system out, flattening its bodies and deriving the marks of each, as the screen does on a load.
void BM_SystemLayoutAndStates(benchmark::State& state)
{
    TaskGenerator::Random g(52);
    const TaskGenerator::StarSystem system = TaskGenerator::starSystem(g, int(state.range(0)), 8, 1, kNow);
    Floors::SideBySide sides;
    for (auto _ : state) {
        sides.floor([&] {
            QList<VikunjaTask> sorted = system.tasks;
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const VikunjaTask& a, const VikunjaTask& b) { return a.id < b.id; });
            benchmark::DoNotOptimize(sorted.data());
        });
        sides.own([&] {
            const SystemModel model = SystemLayout::build(system.project, system.tasks, system.buckets, system.viewID,
                                                          system.memberships, false);
            QHash<qint64, BodyState> states;
            for (const SystemBody& body : model.allBodies())
                states.insert(body.task.id, BodyState::derive(body.task, kNow, 2));
            benchmark::DoNotOptimize(states.size());
        });
    }
    sides.report(state);
}
BENCHMARK(BM_SystemLayoutAndStates)->Arg(600)->Unit(benchmark::kMillisecond);

// A change of the session's tasks while a system is open: nothing of the scene changed, then the scanner marks
// every project.
void BM_ReconcileAndScan(benchmark::State& state)
{
    TaskGenerator::Random g(53);
    const int openCount = int(state.range(0));
    const TaskGenerator::StarSystem system = TaskGenerator::starSystem(g, 600, 8, 1, kNow);
    QList<VikunjaTask> open;
    open.reserve(openCount);
    for (const VikunjaTask& task : system.tasks) {
        if (!task.done)
            open.append(task);
    }
    const QList<VikunjaLabel> labels = TaskGenerator::labels(g, 30);
    for (qint64 id = 10001; open.size() < openCount; ++id) {
        VikunjaTask task = TaskGenerator::openTask(g, id, kNow, 200, labels);
        task.projectID += 1; // project 1 is the open system's
        open.append(task);
    }
    QList<VikunjaTask> scene;
    for (const VikunjaTask& task : system.tasks) {
        if (!task.done)
            scene.append(task);
    }
    const Calendar calendar(QTimeZone("Europe/Berlin"));
    const ScannerContext context{QStringLiteral("user2"), 0};
    Floors::SideBySide sides;
    for (auto _ : state) {
        sides.floor([&] {
            QHash<qint64, const VikunjaTask*> byID;
            byID.reserve(open.size());
            for (const VikunjaTask& task : open)
                byID.insert(task.id, &task);
            benchmark::DoNotOptimize(byID.size());
        });
        sides.own([&] {
            const SceneReconciler::Outcome outcome = SceneReconciler::reconcile(scene, 1, open, false, kNow, 600);
            if (outcome.changed)
                state.SkipWithError("the scene changed");
            benchmark::DoNotOptimize(ScannerMode::dueThisWeek().signalsByProject(open, kNow, calendar, context).size());
        });
    }
    state.counters["open_tasks"] = double(open.size());
    sides.report(state);
}
BENCHMARK(BM_ReconcileAndScan)->Arg(10000)->Unit(benchmark::kMillisecond);

// The background field at the galaxy's budget; its floor draws the same number of seeded positions.
void BM_StarField(benchmark::State& state)
{
    const int budget = int(state.range(0));
    const SceneBounds bounds{-2400, -1800, 2600, 2100};
    Floors::SideBySide sides;
    for (auto _ : state) {
        sides.floor([&] {
            ConstellationSeed::Sequence sequence(u"starfield-galaxy");
            double sum = 0;
            for (int i = 0; i < 2 * budget; ++i)
                sum += sequence.next();
            benchmark::DoNotOptimize(sum);
        });
        sides.own([&] { benchmark::DoNotOptimize(ConstellationStarField::build("galaxy", bounds, budget).specks); });
    }
    sides.report(state);
}
BENCHMARK(BM_StarField)->Arg(160)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return Floors::runAll(argc, argv);
}
