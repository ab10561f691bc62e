// The Command Palette at 10,000 open tasks, 1,000 writable projects, 200 labels and 20 saved filters, a task
// selected, on the offscreen platform. Each keystroke of a typing session ("report" typed and erased, "#1234", a
// query that matches nothing) is measured twice: the new row list alone (`filteredRows`, the view's map of folded
// texts already filled; goal 4 ms) and the whole keystroke (rows, list update, selection reconciled and a
// synchronous paint of the results at 560 × 480; goal 8 ms). The floor beside both: one pass comparing the
// already-folded titles with the query. The first opening, with the map still empty, is reported.
#include "Floors.h"
#include "QuietPlatform.h"
#include "SessionTesting.h"
#include "TaskGenerator.h"

#include "Session/AppSession.h"
#include "Session/TextFolding.h"
#include "Session/UserDefaults.h"
#include "UI/Launcher/CommandLauncherView.h"
#include "UI/Launcher/LauncherModel.h"

#include <QApplication>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

constexpr int kTaskCount = 10000;
constexpr int kProjectCount = 1000;
constexpr int kLabelCount = 200;
constexpr int kFilterCount = 20;
// The benchmarks below publish both limits as a budget_ms counter beside the measured figures;
// they don't compare against them.
constexpr double kRowsBudgetMs = 4.0;
constexpr double kKeystrokeBudgetMs = 8.0;
// One fixed instant serves both the task generator and the session's clock, so whatever depends on
// the current time comes out the same on every run.
const Instant kNow = Instant::fromSecs(1'800'000'000);

using Clock = std::chrono::steady_clock;

// SetIterationTime takes seconds as a double, whatever unit the benchmark is displayed in.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Every query of the typing session, in order.
QStringList typingSession()
{
    QStringList queries;
    const QString word = QStringLiteral("report");
    for (qsizetype n = 1; n <= word.size(); ++n)
        queries.append(word.left(n));
    // Starts one short of the full word, so "report" isn't queued twice in a row, and runs down to
    // 0, so the empty query is included. That makes 6 + 6 + 5 + 1 = 18 queries. No two neighbours
    // are equal, not even across the wrap from "zqxjv" to "r", so each setQuery in a cycle really
    // changes the text.
    for (qsizetype n = word.size() - 1; n >= 0; --n)
        queries.append(word.left(n));
    const QString number = QStringLiteral("#1234");
    for (qsizetype n = 1; n <= number.size(); ++n)
        queries.append(number.left(n));
    queries.append(QStringLiteral("zqxjv"));
    return queries;
}

// The session and the data that all benchmarks share. Members are destroyed in reverse order: the
// session goes first, then this object's hold on the settings, and the temporary folder last.
struct Workspace
{
    QTemporaryDir folder;
    std::shared_ptr<QSettings> defaults = UserDefaults::openFile(folder.filePath(QStringLiteral("settings.json")));
    std::unique_ptr<AppSession> session;
    // The floor's input: every task's title, already folded.
    QList<QString> foldedTitles;

    Workspace()
    {
        session = std::make_unique<AppSession>(nullptr, defaults, NetworkManagerFactory(), std::nullopt,
                                               std::make_shared<FileOperations>(), NetworkPathSourceFactory(), nullptr,
                                               [] { return kNow; });
        // A fixed seed gives the same projects, labels and tasks on every run, which keeps figures
        // from different runs comparable.
        TaskGenerator::Random g(20270115);
        const QList<Project> projects = TaskGenerator::projects(g, kProjectCount);
        const QList<VikunjaLabel> labels = TaskGenerator::labels(g, kLabelCount);
        QList<VikunjaTask> tasks;
        tasks.reserve(kTaskCount);
        for (int id = 1; id <= kTaskCount; ++id)
            tasks.append(TaskGenerator::openTask(g, id, kNow, kProjectCount, labels));
        // The tasks go in through setTasks below, so they are put in the session's order here
        // first.
        std::stable_sort(tasks.begin(), tasks.end(), &AppSession::precedes);

        AppSession::IDSet writable;
        for (const Project& project : projects)
            writable.insert(project.id);
        QList<Project> filters;
        for (int n = 1; n <= kFilterCount; ++n) {
            Project filter;
            // Gives ids -2 to -21, clear of the positive task ids and leaving -1 unused.
            filter.id = -1 - n;
            filter.title = QStringLiteral("Filter %1").arg(n);
            filters.append(filter);
        }
        SessionTesting::of(session).setMode(WorkspaceMode::server);
        SessionTesting::of(session).setUsername(QStringLiteral("ada"));
        session->applyProjectSnapshot(projects);
        SessionTesting::of(session).setWritableProjectIDs(writable);
        SessionTesting::of(session).setLabelCatalog(labels);
        SessionTesting::of(session).setSavedFilters(filters);
        SessionTesting::of(session).setTasks(std::move(tasks));
        SessionTesting::of(session).setPhase(SessionPhase::signedIn);
        // Must come after setTasks, since it takes the id of the 43rd task in sorted order.
        SessionTesting::of(session).setSelectedTaskID(session->tasks().at(42).id);
        // Titles are taken from the session's own list, so the floor scans the same tasks as the
        // palette.
        for (const VikunjaTask& task : session->tasks())
            foldedTitles.append(TextFolding::folded(task.title));
    }
    // The context carries a plain pointer to the session, so this workspace has to outlive every
    // view built from it.
    AppContext context() const
    {
        AppContext c;
        c.session = session.get();
        c.defaults = defaults;
        return c;
    }
    // One pass comparing the folded titles with the query.
    qsizetype floorPass(const QString& query) const
    {
        qsizetype matches = 0;
        // An empty query is contained in every title, so that step of the typing session counts
        // all 10,000.
        for (const QString& title : foldedTitles)
            matches += title.contains(query) ? 1 : 0;
        return matches;
    }
};

std::unique_ptr<Workspace> sharedWorkspace;
std::unique_ptr<CommandLauncherView> sharedView;

// Built on first use, which happens inside a benchmark and so after main has created the
// QApplication.
Workspace& workspace()
{
    if (!sharedWorkspace)
        sharedWorkspace = std::make_unique<Workspace>();
    return *sharedWorkspace;
}

std::unique_ptr<CommandLauncherView> openPalette(Workspace& w)
{
    auto view = std::make_unique<CommandLauncherView>(
        std::make_unique<LauncherModel>(w.context(), CommandLauncherMode::commandPalette));
    view->resize(560, 480);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        qFatal("the launcher was not exposed");
    // Handles events still queued from showing the window, so they don't spill into the first
    // measured keystroke.
    QCoreApplication::processEvents();
    return view;
}

// The shared palette, its map of folded texts filled by one pass over the session.
CommandLauncherView& palette()
{
    if (!sharedView) {
        sharedView = openPalette(workspace());
        for (const QString& query : typingSession())
            sharedView->setQuery(query);
        // Back to the empty query, so the first measured keystroke, "r", is a change.
        sharedView->setQuery(QString());
    }
    return *sharedView;
}

void BM_Rows(benchmark::State& state)
{
    Workspace& w = workspace();
    CommandLauncherView& view = palette();
    const QStringList queries = typingSession();
    Floors::SideBySide sides;
    qsizetype round = 0;
    qsizetype rows = 0;
    for (auto _ : state) {
        const QString query = queries.at(round++ % queries.size());
        // Folded outside the timed part, because only the floor needs it; filteredRows receives
        // the raw query.
        const QString folded = LauncherTextFolds::normalized(query);
        sides.floor([&] { benchmark::DoNotOptimize(w.floorPass(folded)); });
        // Read after the floor pass, so the manual time covers the palette's work alone.
        const Clock::time_point begin = Clock::now();
        sides.own([&] {
            const QList<LauncherRow> list = CommandLauncherView::filteredRows(
                CommandLauncherMode::commandPalette, query, w.session.get(), true, &view.launcherModel()->folds());
            // Keeping the largest count also uses the result. The list is freed inside the lambda,
            // so its release is part of the figure.
            rows = std::max(rows, list.size());
        });
        state.SetIterationTime(secondsSince(begin));
    }
    sides.report(state);
    state.counters["budget_ms"] = kRowsBudgetMs;
    state.counters["most_rows"] = double(rows);
}

void BM_Keystroke(benchmark::State& state)
{
    Workspace& w = workspace();
    CommandLauncherView& view = palette();
    const QStringList queries = typingSession();
    Floors::SideBySide sides;
    qsizetype round = 0;
    for (auto _ : state) {
        const QString query = queries.at(round++ % queries.size());
        const QString folded = LauncherTextFolds::normalized(query);
        sides.floor([&] { benchmark::DoNotOptimize(w.floorPass(folded)); });
        const Clock::time_point begin = Clock::now();
        sides.own([&] {
            view.setQuery(query);
            // repaint() paints before it returns; update() would only queue the paint, and it
            // would fall outside the measurement.
            view.resultsList()->viewport()->repaint();
        });
        state.SetIterationTime(secondsSince(begin));
    }
    sides.report(state);
    state.counters["budget_ms"] = kKeystrokeBudgetMs;
}

// A new palette shown, then its first keystroke with the map still empty; reported, with no goal.
void BM_FirstOpening(benchmark::State& state)
{
    Workspace& w = workspace();
    for (auto _ : state) {
        const Clock::time_point begin = Clock::now();
        // The shared palette can't serve here, as its map is already filled. Each round builds a
        // new view with its own model, and the time includes waiting for the window to be exposed.
        std::unique_ptr<CommandLauncherView> view = openPalette(w);
        view->setQuery(QStringLiteral("r"));
        view->resultsList()->viewport()->repaint();
        state.SetIterationTime(secondsSince(begin));
        state.PauseTiming();
        // The iteration's time is already set, so closing the view isn't counted.
        view.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void registerAll()
{
    // 18 queries times 10 gives 180 iterations, so the remainder in the loop visits each query
    // exactly ten times and none weighs more than another.
    benchmark::RegisterBenchmark("BM_Rows/CommandPalette", BM_Rows)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(typingSession().size() * 10);
    benchmark::RegisterBenchmark("BM_Keystroke/CommandPalette", BM_Keystroke)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(typingSession().size() * 10);
    benchmark::RegisterBenchmark("BM_FirstOpening/CommandPalette", BM_FirstOpening)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
}

} // namespace

int main(int argc, char** argv)
{
    // Has to precede the QApplication, which picks its platform plugin while being constructed.
    QuietPlatform::prepareOffscreenInUTC();
    QApplication app(argc, argv);
    registerAll();
    const int result = Floors::runAll(argc, argv);
    // The view goes before the workspace whose session it points to, and both go while the
    // QApplication still exists. Left to static destruction, the widget would outlive the
    // application object.
    sharedView.reset();
    sharedWorkspace.reset();
    return result;
}
