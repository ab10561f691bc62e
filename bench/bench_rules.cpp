// The list rules at 1,000, 10,000 and 50,000 tasks: the session order, every list sort option and the date
// sections, each beside its floor taken in turn with it (copying the tasks into a new list, which every sorted result
// does), and the title ranks that a caller computes once per task list. The pairwise sort the rules replaced is
// measured too. What the session pays for the same orders, with the ranks it keeps, is in bench_sessionupkeep.
#include "Floors.h"

#include "Model/SessionOrderings.h"
#include "Model/TaskDates.h"
#include "Model/TaskSort.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

const QLocale englishUS(QLocale::English, QLocale::UnitedStates);
const Instant kNow = Instant::fromMSecs(1'711'846'800'000); // 2024-03-31T01:00:00Z, a daylight-saving day in Berlin

const char* const kWords[] = {"review", "quarterly", "report",  "call", "bank",    "garden", "renew",  "passport",
                              "draft",  "send",      "invoice", "fix",  "kitchen", "sink",   "plan",   "holiday",
                              "book",   "tickets",   "update",  "team", "notes",   "slides", "Müller", "café"};

// Open tasks shaped like a long-used list: repeated titles and numbers, most with a due date around now, some
// deferred, creation and update times with gaps.
QList<VikunjaTask> generateTasks(int count)
{
    std::mt19937 random(20260101 + count);
    auto between = [&](int low, int high) { return low + int(random() % quint32(high - low + 1)); };
    QList<VikunjaTask> tasks;
    tasks.reserve(count);
    for (int i = 0; i < count; ++i) {
        VikunjaTask task;
        task.id = i + 1;
        QStringList title;
        for (int w = between(1, 4); w > 0; --w)
            title.append(QString::fromUtf8(kWords[between(0, std::size(kWords) - 1)]));
        if (between(0, 2) == 0)
            title.append(QString::number(between(1, 40)));
        task.title = title.join(u' ');
        task.priority = between(0, 5);
        if (between(0, 3) != 0)
            task.dueDate = kNow.addSecs(qint64(between(-30 * 96, 60 * 96)) * 900);
        if (between(0, 9) == 0)
            task.startDate = kNow.addSecs(qint64(between(-10, 10)) * 86400);
        if (between(0, 9) != 0)
            task.created = kNow.addSecs(-qint64(between(0, 400 * 24)) * 3600);
        if (between(0, 4) != 0)
            task.updated = kNow.addSecs(-qint64(between(0, 100 * 24)) * 3600);
        tasks.append(task);
    }
    return tasks;
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond)->Complexity();
}

// `work` in turn with its floor (every so many rounds of it): copying the tasks into a new list.
template <class Work> void beside(benchmark::State& state, const QList<VikunjaTask>& tasks, Work work)
{
    Floors::SideBySide sides;
    qint64 round = 0;
    for (auto _ : state) {
        if (round++ % 8 == 0) {
            sides.floor([&] {
                QList<VikunjaTask> copy;
                copy.reserve(tasks.size());
                for (const VikunjaTask& task : tasks)
                    copy.append(task);
                benchmark::DoNotOptimize(copy);
            });
        }
        sides.own(work);
    }
    sides.report(state);
    state.SetComplexityN(state.range(0));
}

// Once per task list: the caller keeps these until its tasks change.
void BM_TitleRanks(benchmark::State& state)
{
    const QList<VikunjaTask> tasks = generateTasks(int(state.range(0)));
    beside(state, tasks, [&] { benchmark::DoNotOptimize(TaskTitleRanks(tasks, englishUS)); });
}
BENCHMARK(BM_TitleRanks)->Apply(sizes);

void BM_SessionOrder(benchmark::State& state)
{
    const QList<VikunjaTask> tasks = generateTasks(int(state.range(0)));
    const TaskTitleRanks ranks(tasks, englishUS);
    beside(state, tasks, [&] { benchmark::DoNotOptimize(SessionOrderings::sorted(tasks, ranks)); });
}
BENCHMARK(BM_SessionOrder)->Apply(sizes);

template <TaskListSortOption::Value option> void BM_Sort(benchmark::State& state)
{
    const QList<VikunjaTask> tasks = generateTasks(int(state.range(0)));
    const TaskTitleRanks ranks(tasks, englishUS);
    beside(state, tasks, [&] { benchmark::DoNotOptimize(TaskListSort::sorted(tasks, option, ranks)); });
}
BENCHMARK(BM_Sort<TaskListSortOption::priority>)->Apply(sizes);
BENCHMARK(BM_Sort<TaskListSortOption::title>)->Apply(sizes);
BENCHMARK(BM_Sort<TaskListSortOption::created>)->Apply(sizes);
BENCHMARK(BM_Sort<TaskListSortOption::updated>)->Apply(sizes);

// The orders alone, as positions into the list: what the rules cost without copying the records.
void BM_SessionOrderPositions(benchmark::State& state)
{
    const QList<VikunjaTask> tasks = generateTasks(int(state.range(0)));
    const TaskTitleRanks ranks(tasks, englishUS);
    beside(state, tasks, [&] { benchmark::DoNotOptimize(SessionOrderings::order(tasks, ranks)); });
}
BENCHMARK(BM_SessionOrderPositions)->Apply(sizes);

void BM_SortPositions(benchmark::State& state)
{
    const QList<VikunjaTask> tasks = generateTasks(int(state.range(0)));
    const TaskTitleRanks ranks(tasks, englishUS);
    beside(state, tasks,
           [&] { benchmark::DoNotOptimize(TaskListSort::order(tasks, TaskListSortOption::created, ranks)); });
}
BENCHMARK(BM_SortPositions)->Apply(sizes);

// Without kept ranks: what a caller pays that ranks its titles on every sort.
void BM_SortTitleUnranked(benchmark::State& state)
{
    const QList<VikunjaTask> tasks = generateTasks(int(state.range(0)));
    beside(state, tasks,
           [&] { benchmark::DoNotOptimize(TaskListSort::sorted(tasks, TaskListSortOption::title, englishUS)); });
}
BENCHMARK(BM_SortTitleUnranked)->Apply(sizes);

// The comparison sort of whole records that the rules used before, for scale.
void BM_SessionOrderPairwise(benchmark::State& state)
{
    const QList<VikunjaTask> tasks = generateTasks(int(state.range(0)));
    beside(state, tasks, [&] {
        QList<VikunjaTask> sorted = tasks;
        std::stable_sort(sorted.begin(), sorted.end(), [](const VikunjaTask& a, const VikunjaTask& b) {
            return SessionOrderings::precedes(a, b, englishUS);
        });
        benchmark::DoNotOptimize(sorted);
    });
}
BENCHMARK(BM_SessionOrderPairwise)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_DateSections(benchmark::State& state)
{
    const QList<VikunjaTask> tasks = generateTasks(int(state.range(0)));
    const Calendar calendar(QTimeZone("Europe/Berlin"));
    beside(state, tasks, [&] {
        const TaskDateBounds bounds(kNow, calendar);
        benchmark::DoNotOptimize(TaskDateSectioner(bounds, calendar).sections(tasks));
    });
}
BENCHMARK(BM_DateSections)->Apply(sizes);

// One task at a time through the single-task rule, for scale.
void BM_DateSectionsOneByOne(benchmark::State& state)
{
    const QList<VikunjaTask> tasks = generateTasks(int(state.range(0)));
    const Calendar calendar(QTimeZone("Europe/Berlin"));
    beside(state, tasks, [&] {
        const TaskDateBounds bounds(kNow, calendar);
        QList<TaskDateSection> sections;
        sections.reserve(tasks.size());
        for (const VikunjaTask& task : tasks)
            sections.append(TaskDateSection(task, bounds, calendar));
        benchmark::DoNotOptimize(sections);
    });
}
BENCHMARK(BM_DateSectionsOneByOne)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
