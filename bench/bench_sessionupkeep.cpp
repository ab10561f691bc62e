// What one edit of an open task costs the session at 10,000 tasks: the upkeep that every write of `tasks` runs
// (version, label index, project counts, selection check), then what the task list reads next: its date sections,
// the smart-list counts and a flat sort; a title edit and a reload, with the title ranks the session keeps or the
// listing brings. The `BM_EditUpkeep*` edits write the whole list through the test seam, which the session cannot
// follow task by task; `BM_SessionEdit*` change one task the way the session's own edits and replies do. The floor,
// taken in turn with each, is one bare pass that copies the tasks.
#include "FakeBackend.h"
#include "Floors.h"
#include "SessionTesting.h"
#include "TaskGenerator.h"

#include "Backend/RankedTaskListing.h"
#include "Model/SessionOrderings.h"
#include "Session/AppSession.h"

#include <QCoreApplication>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using TaskGenerator::Random;

const Instant kNow = Instant::fromSecs(1'800'000'000);

const char* const kWords[] = {"review", "quarterly", "report",  "call",   "bank", "garden", "renew",   "passport",
                              "draft",  "send",      "invoice", "fix",    "sink", "plan",   "holiday", "book",
                              "team",   "notes",     "slides",  "Müller", "café", "Straße", "Ärger",   "résumé"};

QList<VikunjaLabel> catalog()
{
    QList<VikunjaLabel> labels;
    for (int i = 1; i <= 40; ++i)
        labels.append(VikunjaLabel{i, QStringLiteral("Label %1").arg(i), QStringLiteral("e8e8e8")});
    return labels;
}

// Open tasks as a server lists them: 60 projects, up to three labels, most dated around now, some deferred.
QList<VikunjaTask> generateTasks(int count)
{
    Random g(20261214 + std::uint64_t(count));
    const QList<VikunjaLabel> labels = catalog();
    QList<VikunjaTask> tasks;
    tasks.reserve(count);
    for (int i = 0; i < count; ++i) {
        VikunjaTask task;
        task.id = i + 1;
        task.title = TaskGenerator::words(g, g.between(1, 4), kWords);
        if (g.chance(30))
            task.title += QStringLiteral(" %1").arg(g.between(1, 40));
        task.description = g.chance(50)
                               ? QStringLiteral("<p>") + TaskGenerator::words(g, 12, kWords) + QStringLiteral("</p>")
                               : QString();
        task.projectID = g.between(1, 60);
        task.priority = g.between(0, 5);
        task.identifier = QStringLiteral("P%1-%2").arg(task.projectID).arg(i + 1);
        if (g.chance(75))
            task.dueDate = kNow.addSecs(qint64(g.between(-30 * 96, 60 * 96)) * 900);
        if (g.chance(10))
            task.startDate = kNow.addSecs(qint64(g.between(-10, 10)) * 86400);
        task.isFavorite = g.chance(5);
        for (int l = g.between(0, 3); l > 0; --l)
            task.labels.append(labels[g.below(int(labels.size()))]);
        tasks.append(task);
    }
    return tasks;
}

std::unique_ptr<AppSession> makeSession(const QList<VikunjaTask>& tasks)
{
    auto session = std::make_unique<AppSession>(nullptr, nullptr, NetworkManagerFactory(), std::nullopt,
                                                std::make_shared<FileOperations>(), NetworkPathSourceFactory(), nullptr,
                                                [] { return kNow; });
    SessionTesting::of(session).setLabelCatalog(catalog());
    SessionTesting::of(session).setTasks(SessionOrderings::sorted(tasks));
    SessionTesting::of(session).setSelectedTaskID(tasks[tasks.size() / 2].id);
    return session;
}

// One optimistic edit: a task's priority changes in place.
void edit(AppSession& session, qint64 step)
{
    SessionTesting::of(session).modifyTasks([step](QList<VikunjaTask>& tasks) {
        VikunjaTask& task = tasks[qsizetype(step % tasks.size())];
        task.priority = (task.priority + 1) % 6;
    });
}

// The floor, taken in turn with the work (every so many rounds of it): one bare pass that copies the tasks.
template <class Work> void run(benchmark::State& state, Work work)
{
    const QList<VikunjaTask> tasks = generateTasks(int(state.range(0)));
    const std::unique_ptr<AppSession> session = makeSession(tasks);
    Floors::SideBySide sides;
    qint64 step = 0;
    for (auto _ : state) {
        if (step % 16 == 0) {
            sides.floor([&] {
                QList<VikunjaTask> copy;
                copy.reserve(tasks.size());
                for (const VikunjaTask& task : tasks)
                    copy.append(task);
                benchmark::DoNotOptimize(copy);
            });
        }
        sides.own([&] { work(*session, step++); });
    }
    sides.report(state);
    state.SetComplexityN(state.range(0));
}

void BM_EditUpkeep(benchmark::State& state)
{
    run(state, [](AppSession& session, qint64 step) { edit(session, step); });
}

// The goal: under 2 ms at 10,000 tasks.
void BM_EditUpkeepAndSections(benchmark::State& state)
{
    run(state, [](AppSession& session, qint64 step) {
        edit(session, step);
        benchmark::DoNotOptimize(session.visibleTaskSections());
    });
}

void BM_EditUpkeepSectionsCounts(benchmark::State& state)
{
    run(state, [](AppSession& session, qint64 step) {
        edit(session, step);
        benchmark::DoNotOptimize(session.visibleTaskSections());
        benchmark::DoNotOptimize(session.smartListCounts());
        benchmark::DoNotOptimize(session.actionableCount());
    });
}

void BM_EditUpkeepFlatByTitle(benchmark::State& state)
{
    run(state, [](AppSession& session, qint64 step) {
        edit(session, step);
        benchmark::DoNotOptimize(session.visibleTasksFlat(TaskListSortOption::title));
    });
}

// One edit as the session makes it (a server reply merged in place, moved when its place changed), then the date
// sections, or the sections, the smart-list counts and the badge count. The goal: under 1 ms at 10,000 tasks.
// The second argument 1 moves the task's due date into another section instead of changing its priority.
void sessionEdit(AppSession& session, qint64 step, bool moveSection)
{
    VikunjaTask task = session.tasks()[qsizetype(step * 7919 % session.tasks().size())];
    if (moveSection)
        task.dueDate = task.dueDate ? std::optional<Instant>() : std::optional<Instant>(kNow.addSecs(86400));
    else
        task.priority = (task.priority + 1) % 6;
    session.applyServerTask(std::move(task));
}

void BM_SessionEditAndSections(benchmark::State& state)
{
    const bool moveSection = state.range(1) == 1;
    run(state, [moveSection](AppSession& session, qint64 step) {
        sessionEdit(session, step, moveSection);
        benchmark::DoNotOptimize(session.visibleTaskSections());
    });
}

void BM_SessionEditSectionsCounts(benchmark::State& state)
{
    const bool moveSection = state.range(1) == 1;
    run(state, [moveSection](AppSession& session, qint64 step) {
        sessionEdit(session, step, moveSection);
        benchmark::DoNotOptimize(session.visibleTaskSections());
        benchmark::DoNotOptimize(session.smartListCounts());
        benchmark::DoNotOptimize(session.actionableCount());
    });
}

// A server reply merged into the list: replaced, re-sorted, upkeep.
void BM_ApplyServerTask(benchmark::State& state)
{
    run(state, [](AppSession& session, qint64 step) {
        VikunjaTask task = session.tasks()[qsizetype(step % session.tasks().size())];
        task.priority = (task.priority + 1) % 6;
        session.applyServerTask(std::move(task));
    });
}

// A title edited, then the list sorted by title: the session's title ranks follow the change.
void BM_TitleEditFlatByTitle(benchmark::State& state)
{
    run(state, [](AppSession& session, qint64 step) {
        SessionTesting::of(session).modifyTasks([step](QList<VikunjaTask>& tasks) {
            VikunjaTask& task = tasks[qsizetype(step * 7919 % tasks.size())];
            task.title = QStringLiteral("Edited %1").arg(step);
        });
        benchmark::DoNotOptimize(session.visibleTasksFlat(TaskListSortOption::title));
    });
}

// A title edited as the session edits it (a reply merged in place and moved to its place), then the list sorted by
// title: the kept flat list follows the edit rather than sorting again. The goal: under 1 ms at 10,000 tasks.
void BM_SessionTitleEditFlatByTitle(benchmark::State& state)
{
    run(state, [](AppSession& session, qint64 step) {
        VikunjaTask task = session.tasks()[qsizetype(step * 7919 % session.tasks().size())];
        task.title = QStringLiteral("Edited %1").arg(step);
        session.applyServerTask(std::move(task));
        benchmark::DoNotOptimize(session.visibleTasksFlat(TaskListSortOption::title));
    });
}

// A server that hands its full listing with the titles' ranks made and the tasks put in order beforehand, as the
// server client does on its worker thread: the session's load takes the list as it is.
class RankedListingBackend : public FakeBackend, public RankedTaskListing
{
public:
    RankedTasks next;

    QCoro::Task<RankedTasks> listAllTasksRanked(CancellationToken) override { co_return std::move(next); }
};

// A reload: the fetched tasks (records and texts of their own, as decoded) put in the session order as the
// session's load does, and kept. The second argument 0 sorts whole records pairwise instead, as the load used to;
// 1 ranks the fresh titles in the call; 2 runs the session's whole load over a listing ranked and ordered where it
// was read, as the backends hand it over.
void BM_ReloadInSessionOrder(benchmark::State& state)
{
    const bool pairwise = state.range(1) == 0;
    const bool ranksGiven = state.range(1) == 2;
    const QList<VikunjaTask> tasks = generateTasks(int(state.range(0)));
    const std::unique_ptr<AppSession> session = makeSession(tasks);
    const auto backend = std::make_shared<RankedListingBackend>();
    backend->resumption = FakeResumption::immediate;
    if (ranksGiven) {
        SessionTesting::of(session).setMode(WorkspaceMode::server);
        SessionTesting::of(session).setClient(backend);
    }
    benchmark::DoNotOptimize(session->visibleTasksFlat(TaskListSortOption::title));
    Floors::SideBySide sides;
    std::vector<double> orderMs;
    std::vector<double> keepMs;
    for (auto _ : state) {
        state.PauseTiming();
        QList<VikunjaTask> fetched = tasks;
        for (VikunjaTask& task : fetched)
            task.title = QString(task.title.constData(), task.title.size());
        // Ranked and put in order where the listing was read, as the backends do on their own threads; timed apart,
        // as the window's thread does not wait for it.
        if (ranksGiven) {
            const auto start = std::chrono::steady_clock::now();
            backend->next = RankedTasks::ordered(std::move(fetched), QLocale());
            orderMs.push_back(Floors::elapsedMillis(start));
        }
        state.ResumeTiming();
        sides.floor([&] {
            QList<VikunjaTask> copy;
            copy.reserve(tasks.size());
            for (const VikunjaTask& task : tasks)
                copy.append(task);
            benchmark::DoNotOptimize(copy);
        });
        sides.own([&] {
            if (ranksGiven) {
                QCoro::Task<void> load = session->fetchTasks(true);
                if (!load.isReady() || session->tasks().size() != tasks.size())
                    state.SkipWithError("the load did not finish in the call");
                return;
            }
            const auto start = std::chrono::steady_clock::now();
            if (pairwise)
                std::stable_sort(fetched.begin(), fetched.end(), &AppSession::precedes);
            else
                session->sortInSessionOrder(fetched);
            orderMs.push_back(Floors::elapsedMillis(start));
            const auto kept = std::chrono::steady_clock::now();
            SessionTesting::of(session).setTasks(std::move(fetched));
            keepMs.push_back(Floors::elapsedMillis(kept));
        });
    }
    sides.report(state);
    // The two parts of the figure apart: the order, and keeping the ordered list as `tasks` with its upkeep. With
    // the listing ordered beforehand, the order is the backend thread's ranking and sort of it.
    if (ranksGiven)
        state.counters["backend_order_ms"] = Floors::median(orderMs);
    else if (!orderMs.empty()) {
        state.counters["order_ms"] = Floors::median(orderMs);
        state.counters["keep_ms"] = Floors::median(keepMs);
    }
    state.SetComplexityN(state.range(0));
}

// One keystroke of a search over every task's title, identifier and description.
void BM_SearchKeystroke(benchmark::State& state)
{
    run(state, [](AppSession& session, qint64 step) {
        SessionTesting::of(session).setSearchText(step % 2 ? QStringLiteral("cafe") : QStringLiteral("caf"));
        benchmark::DoNotOptimize(session.visibleTaskSections());
    });
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond)->Complexity();
}

BENCHMARK(BM_EditUpkeep)->Apply(sizes);
BENCHMARK(BM_EditUpkeepAndSections)->Apply(sizes);
BENCHMARK(BM_EditUpkeepSectionsCounts)->Apply(sizes);
BENCHMARK(BM_EditUpkeepFlatByTitle)->Apply(sizes);
BENCHMARK(BM_SessionEditAndSections)->ArgsProduct({{1000, 10000, 50000}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SessionEditSectionsCounts)->ArgsProduct({{1000, 10000, 50000}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApplyServerTask)->Apply(sizes);
BENCHMARK(BM_TitleEditFlatByTitle)->Apply(sizes);
BENCHMARK(BM_SessionTitleEditFlatByTitle)->Apply(sizes);
BENCHMARK(BM_ReloadInSessionOrder)->ArgsProduct({{1000, 10000, 50000}, {1, 2, 0}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchKeystroke)->Apply(sizes);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return Floors::runAll(argc, argv);
}
