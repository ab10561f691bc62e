// The main window's task list at 10,000 open tasks, on the offscreen platform, as the program runs it: over a local
// workspace (the store saving on its own thread) with the reminder scheduler attached. From one change of a task (a
// flag, a completion that leaves the list once the store answered, a due date moved into another section) to the
// store's answer taken and the list updated and painted, the session's upkeep and derived lists included; in date
// sections and in the priority order, for All Tasks and for one project. Then one page of scrolling, and the first
// show. The goal of each change and of a page is one frame: 8 ms of the window's thread (`cpu_ms` against
// `budget_ms`; the wall time also waits for the store's write). Beside a change, its floor: the session's own part
// (the change, its answer and the derived list the view reads), without the view.
#include "Floors.h"
#include "InMemoryNotificationCenter.h"
#include "QuietPlatform.h"
#include "SessionTesting.h"
#include "TaskGenerator.h"
#include "TaskOutcome.h"

#include "LocalWorkspace/LocalStore.h"
#include "LocalWorkspace/LocalStoreCore.h"
#include "Notifications/NotificationScheduler.h"
#include "Session/AppSession.h"
#include "Session/UserDefaults.h"
#include "UI/TaskList/TaskListView.h"
#include "UI/TaskList/TaskSortMenu.h"

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int kTaskCount = 10000;
constexpr int kProjectCount = 40;
constexpr double kBudgetMs = 8.0;
// The project a project list shows (about 250 of the tasks).
constexpr qint64 kProject = 7;
// 2027-01-15 08:00 UTC.
const Instant kNow = Instant::fromSecs(1'800'000'000);

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double threadCPUMillis()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The generated projects, labels and tasks as a local workspace file in `folder`.
void writeWorkspace(const QString& folder, const QList<Project>& projects, const QList<VikunjaLabel>& labels,
                    const QList<VikunjaTask>& tasks)
{
    WorkspaceSnapshot snapshot;
    for (const Project& project : projects)
        snapshot.projects.append(project);
    for (const VikunjaLabel& label : labels)
        snapshot.labels.append(label);
    for (const VikunjaTask& task : tasks) {
        StoredTask stored{task, {}};
        for (const VikunjaLabel& label : task.labels)
            stored.labelIDs.append(label.id);
        stored.task.labels.clear();
        snapshot.tasks.append(stored);
    }
    snapshot.nextProjectID = kProjectCount + 1;
    snapshot.nextTaskID = kTaskCount + 1;
    snapshot.nextLabelID = labels.size() + 1;
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(LocalStoreCore::workspaceFileName));
    if (!file.open(QIODevice::WriteOnly) || file.write(JSONCoding::encode(snapshot)) < 0)
        qFatal("the workspace was not written");
}

// A session signed in to the generated local workspace, its store open, with the reminder scheduler attached over a
// centre in memory.
struct Workspace
{
    QTemporaryDir folder;
    std::shared_ptr<QSettings> defaults = UserDefaults::openFile(folder.filePath(QStringLiteral("settings.json")));
    NotificationSettings reminderSettings{defaults};
    std::shared_ptr<LocalStore> store;
    std::shared_ptr<NotificationScheduler> scheduler;
    std::unique_ptr<AppSession> session;

    Workspace()
    {
        session = std::make_unique<AppSession>(nullptr, defaults, NetworkManagerFactory(), std::nullopt,
                                               std::make_shared<FileOperations>(), NetworkPathSourceFactory(), nullptr,
                                               [] { return kNow; });
        TaskGenerator::Random g(20270115);
        const QList<Project> projects = TaskGenerator::projects(g, kProjectCount);
        const QList<VikunjaLabel> labels = TaskGenerator::labels(g, 30);
        QList<VikunjaTask> tasks;
        tasks.reserve(kTaskCount);
        for (int id = 1; id <= kTaskCount; ++id)
            tasks.append(TaskGenerator::openTask(g, id, kNow, kProjectCount, labels));
        std::stable_sort(tasks.begin(), tasks.end(), &AppSession::precedes);

        const QString workspaceFolder = QDir(folder.path()).filePath(QStringLiteral("Kovra"));
        writeWorkspace(workspaceFolder, projects, labels, tasks);
        store = std::make_shared<LocalStore>(workspaceFolder);
        if (!runToEnd(store->open()).finished)
            qFatal("the local workspace did not open");
        AppSession::IDSet writable;
        for (const Project& project : projects)
            writable.insert(project.id);
        SessionTesting::of(session).setMode(WorkspaceMode::local);
        SessionTesting::of(session).setClient(store);
        session->applyProjectSnapshot(projects);
        SessionTesting::of(session).setWritableProjectIDs(writable);
        SessionTesting::of(session).setLabelCatalog(labels);
        SessionTesting::of(session).setTasks(std::move(tasks));
        SessionTesting::of(session).setPhase(SessionPhase::signedIn);

        reminderSettings.setEnabled(true);
        reminderSettings.setAuthorizationStatus(NotificationAuthorizationStatus::authorized);
        NotificationScheduler::Options options;
        options.now = [] { return kNow; };
        scheduler = std::make_shared<NotificationScheduler>(std::make_shared<InMemoryNotificationCenter>(),
                                                            reminderSettings, options);
        session->attach(scheduler);
    }

    AppContext context() const
    {
        AppContext c;
        c.session = session.get();
        c.defaults = defaults;
        return c;
    }
    VikunjaTask task(qint64 id) const
    {
        for (const VikunjaTask& t : session->tasks()) {
            if (t.id == id)
                return t;
        }
        return {};
    }
};

// Holds back the window's update requests: the posted work of a change runs, and everything it made dirty is painted
// once, by the synchronous paint that follows, as the program paints a change once.
class UpdateHold : public QObject
{
public:
    explicit UpdateHold(QWidget* window)
        : m_window(window)
    {
        m_window->installEventFilter(this);
    }
    ~UpdateHold() override { m_window->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::UpdateRequest; }

private:
    QWidget* m_window;
};

// `work` and the posted work it leaves (the list's coalesced update, its delayed layout), then one synchronous paint
// of the whole viewport and whatever else is dirty.
template <class Work> void workAndPaint(TaskListView& view, Work work)
{
    {
        const UpdateHold hold(view.window());
        work();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    view.list()->viewport()->repaint();
}

void settleAndPaint(TaskListView& view)
{
    workAndPaint(view, [] {});
}

std::unique_ptr<TaskListView> showList(Workspace& w)
{
    auto view = std::make_unique<TaskListView>(w.context());
    view->resize(1000, 800);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        qFatal("the task list was not exposed");
    settleAndPaint(*view);
    return view;
}

// The one workspace and list every case uses; each case chooses its destination and sort. Made on first use and
// released before the application object goes: a widget outliving it crashes at exit.
std::unique_ptr<Workspace> sharedWorkspace;
std::unique_ptr<TaskListView> sharedView;
Workspace& workspace()
{
    if (!sharedWorkspace)
        sharedWorkspace = std::make_unique<Workspace>();
    return *sharedWorkspace;
}
TaskListView& listView()
{
    if (!sharedView)
        sharedView = showList(workspace());
    return *sharedView;
}

void choose(bool project, TaskListSortOption sort)
{
    Workspace& w = workspace();
    TaskListView& view = listView();
    SessionTesting::of(w.session).setSelection(project ? SidebarSelection::project(kProject) : SidebarSelection::all());
    settleAndPaint(view);
    view.sortMenu()->setSortOption(sort);
    view.list()->verticalScrollBar()->setValue(0);
    settleAndPaint(view);
}

// The tasks of the rows in view, in order; `overdue` keeps only those due before now, `once` those that do not
// repeat (which the store moves on rather than completes).
QList<qint64> tasksInView(bool overdue, bool once)
{
    TaskListView& view = listView();
    const AppSession& session = *workspace().session;
    const auto wanted = [&](const TaskListEntry& entry) {
        if (!entry.isTask())
            return false;
        const std::optional<qsizetype> index = session.indexOfTask(entry.taskID);
        if (!index)
            return false;
        const VikunjaTask& task = session.tasks().at(*index);
        if (once && (task.repeatAfter != 0 || task.repeatMode != 0))
            return false;
        return !overdue || (task.dueDate && *task.dueDate < kNow);
    };
    QList<qint64> ids;
    const QRect area = view.list()->viewport()->rect();
    const QList<TaskListEntry>& entries = view.model()->entries();
    for (int row = 0; row < entries.size(); ++row) {
        if (wanted(entries[row]) && view.list()->visualRect(view.model()->index(row)).intersects(area))
            ids.append(entries[row].taskID);
    }
    if (ids.isEmpty()) {
        // None in view: any of the list's.
        for (const TaskListEntry& entry : entries) {
            if (wanted(entry))
                ids.append(entry.taskID);
        }
    }
    return ids;
}

enum class Change { flag, complete, reschedule };

void start(AppSession& session, Change change, qint64 id)
{
    switch (change) {
    case Change::flag:
        session.toggleFavorite(id);
        break;
    case Change::complete:
        session.toggleDone(id);
        break;
    case Change::reschedule:
        session.reschedule(id, RescheduleTarget::nextWeek);
        break;
    }
}

// Until the store has answered the change in flight and the session has taken the answer.
void awaitAnswer(AppSession& session)
{
    while (!session.mutatingTaskIDs().isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Puts the task back as it was before the change, as the answer to an undo would.
void restore(Workspace& w, const VikunjaTask& before)
{
    awaitAnswer(*w.session);
    w.session->applyServerTask(before);
    settleAndPaint(listView());
}

// The derived list that the view reads after a change.
void readDerived(AppSession& session, TaskListSortOption sort)
{
    if (sort == TaskListSortOption::dueDate)
        benchmark::DoNotOptimize(session.visibleTaskSections());
    else
        benchmark::DoNotOptimize(std::pair(session.visibleTaskPositionsFlat(sort), session.visibleTaskIDsFlat(sort)));
}

void BM_Change(benchmark::State& state, Change change, bool project, TaskListSortOption sort)
{
    Workspace& w = workspace();
    TaskListView& view = listView();
    choose(project, sort);
    const QList<qint64> ids = tasksInView(change == Change::reschedule, change == Change::complete);
    const qsizetype rows = view.model()->rowCount();
    Floors::SideBySide sides;
    std::vector<double> floorCPU;
    std::vector<double> ownCPU;
    qsizetype round = 0;
    for (auto _ : state) {
        const qint64 id = ids[round++ % ids.size()];
        const VikunjaTask before = w.task(id);

        // The session's part alone: the view's update waits for the event loop.
        double cpuStart = threadCPUMillis();
        sides.floor([&] {
            start(*w.session, change, id);
            awaitAnswer(*w.session);
            readDerived(*w.session, sort);
        });
        floorCPU.push_back(threadCPUMillis() - cpuStart);
        restore(w, before);

        const Clock::time_point begin = Clock::now();
        cpuStart = threadCPUMillis();
        sides.own([&] {
            workAndPaint(view, [&] {
                start(*w.session, change, id);
                awaitAnswer(*w.session);
            });
        });
        ownCPU.push_back(threadCPUMillis() - cpuStart);
        state.SetIterationTime(secondsSince(begin));
        if (change == Change::complete && view.model()->rowOf(id) >= 0)
            state.SkipWithError("the completed task is still listed");
        restore(w, before);
    }
    if (view.model()->rowCount() != rows)
        state.SkipWithError("the list did not come back to its rows");
    sides.report(state);
    // The window's thread alone, the floor's and the whole change's.
    state.counters["floor_cpu_ms"] = Floors::median(floorCPU);
    state.counters["cpu_ms"] = Floors::median(ownCPU);
    state.counters["budget_ms"] = kBudgetMs;
    state.counters["rows"] = double(rows);
}

// One page down per iteration (a viewport's height), from the top again at the end.
void BM_ScrollPage(benchmark::State& state, bool project, TaskListSortOption sort)
{
    TaskListView& view = listView();
    choose(project, sort);
    QScrollBar* bar = view.list()->verticalScrollBar();
    const int page = view.list()->viewport()->height();
    for (auto _ : state) {
        if (bar->value() + page > bar->maximum()) {
            bar->setValue(0);
            settleAndPaint(view);
        }
        const Clock::time_point begin = Clock::now();
        bar->setValue(bar->value() + page);
        settleAndPaint(view);
        state.SetIterationTime(secondsSince(begin));
    }
    state.counters["budget_ms"] = kBudgetMs;
    state.counters["rows"] = double(view.model()->rowCount());
}

// A new list over the loaded session, from its construction to its first paint; reported, with no goal.
void BM_FirstShow(benchmark::State& state)
{
    Workspace& w = workspace();
    SessionTesting::of(w.session).setSelection(SidebarSelection::all());
    QCoreApplication::processEvents();
    for (auto _ : state) {
        const Clock::time_point begin = Clock::now();
        std::unique_ptr<TaskListView> view = showList(w);
        state.SetIterationTime(secondsSince(begin));
        state.counters["rows"] = double(view->model()->rowCount());
        state.PauseTiming();
        view.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void registerAll()
{
    const struct
    {
        const char* name;
        Change change;
    } changes[] = {{"Flag", Change::flag}, {"Complete", Change::complete}, {"Reschedule", Change::reschedule}};
    const struct
    {
        const char* name;
        bool project;
    } scopes[] = {{"AllTasks", false}, {"Project", true}};
    const struct
    {
        const char* name;
        TaskListSortOption sort;
    } sorts[] = {{"Sections", TaskListSortOption::dueDate}, {"Priority", TaskListSortOption::priority}};

    for (const auto& c : changes) {
        for (const auto& s : scopes) {
            for (const auto& o : sorts) {
                benchmark::RegisterBenchmark((std::string("BM_") + c.name + "/" + s.name + "/" + o.name).c_str(),
                                             BM_Change, c.change, s.project, o.sort)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(30);
            }
        }
    }
    for (const auto& s : scopes) {
        benchmark::RegisterBenchmark((std::string("BM_ScrollPage/") + s.name + "/Sections").c_str(), BM_ScrollPage,
                                     s.project, TaskListSortOption::dueDate)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(60);
    }
    benchmark::RegisterBenchmark("BM_FirstShow/AllTasks/Sections", BM_FirstShow)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
}

} // namespace

int main(int argc, char** argv)
{
    QuietPlatform::prepareOffscreenInUTC();
    QApplication app(argc, argv);
    registerAll();
    const int result = Floors::runAll(argc, argv);
    sharedView.reset();
    sharedWorkspace.reset();
    return result;
}
