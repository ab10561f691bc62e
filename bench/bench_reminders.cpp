// Reminders at 10,000 open tasks with three reminders and a due date each, due-date notifications on, limit 60:
// one plan (floor: the fire instants alone, partially sorted to the 60 earliest), a reconcile that finds all 60
// requests right (floor: reading the pending list and indexing it), and a reconcile after one reminder changed.
// The reconciles run the real scheduler over the desktop centre (no bus, no folder: only the permission is
// answered here), and count its bus calls and file writes.
#include "Notifications/NotificationScheduler.h"
#include "Notifications/TaskNotificationPlanner.h"
#include "Platform/DesktopNotificationCenter.h"
#include "Session/UserDefaults.h"

#include "Floors.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>

namespace {

// Builds one fixed list of tasks and times planning and reconciling over it, with the clock held
// at this instant so that every round sees the same plan. BM_Plan calls the planner directly. The
// two reconcile benchmarks each build a ReconcileRig, which joins settings, desktop centre,
// permission wrapper and scheduler and reconciles once, so that the timed rounds start from
// requests already in place. Coroutines are run to their end by polling the event loop, so an
// application object must exist before any benchmark runs.
const Instant kNow = Instant::fromSecs(1'800'000'000);

// Ids run from 1 to 10,000 in list order, so the task with a given id sits at position id - 1;
// BM_ReconcileOneReminderChanged relies on this. The multipliers spread the instants without a
// random source, so each call gives the same list.
QList<VikunjaTask> fixture()
{
    QList<VikunjaTask> tasks;
    tasks.reserve(10'000);
    for (qint64 id = 1; id <= 10'000; ++id) {
        VikunjaTask t;
        t.id = id;
        t.title = QStringLiteral("Task %1").arg(id);
        // Between one hour and 30 days and one hour ahead. Task 1 is due 3600 + 7919 = 11,519
        // seconds after kNow.
        t.dueDate = kNow.addSecs(3600 + (id * 7919) % (86400 * 30));
        // The absolute reminder is at least 60 seconds ahead. For task 17 the product 1,780,393
        // wraps at 1,728,000 to 52,393, which gives 52,453 seconds. The two relative ones count
        // back from the due date, so some fall before kNow: a day before the due date of task 1 is
        // 74,881 seconds in the past.
        t.reminders = {TaskReminder{kNow.addSecs((id * 104729) % (86400 * 20) + 60), 0, TaskReminderRelation::none},
                       TaskReminder{{}, -3600, TaskReminderRelation::dueDate},
                       TaskReminder{{}, -86400, TaskReminderRelation::dueDate}};
        tasks.append(t);
    }
    return tasks;
}

// A function and not a constant, because the scheduler's options take it as a callback.
Calendar berlin()
{
    return Calendar(QTimeZone("Europe/Berlin"));
}

// Runs a task to its end from ordinary code and drops its result. The loop polls without sleeping,
// and it does not return if the task never finishes.
template <class T> void await(QCoro::Task<T> task)
{
    bool done = false;
    // The task and the flag are parameters so that they live in the coroutine's own frame. The
    // flag points at this function's stack, which stays valid because the loop below leaves only
    // after the flag is set.
    auto drive = [](QCoro::Task<T> t, bool* flag) -> QCoro::Task<void> {
        co_await std::move(t);
        *flag = true;
    };
    drive(std::move(task), &done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The desktop centre with the permission of a running service.
class AuthorizedCentre : public NotificationCenterClient
{
public:
    explicit AuthorizedCentre(std::shared_ptr<DesktopNotificationCenter> centre)
        : inner(std::move(centre))
    {}
    // Shared with the rig, which reads the write and call counts from the same object that the
    // scheduler's requests end up in.
    std::shared_ptr<DesktopNotificationCenter> inner;
    QCoro::Task<NotificationAuthorizationStatus> authorizationStatus() override
    {
        co_return NotificationAuthorizationStatus::authorized;
    }
    QCoro::Task<void> requestAuthorization() override { return inner->requestAuthorization(); }
    QCoro::Task<QList<PendingNotification>> pendingNotifications() override { return inner->pendingNotifications(); }
    QCoro::Task<QList<PendingNotification>> deliveredNotifications() override
    {
        return inner->deliveredNotifications();
    }
    QCoro::Task<void> add(PlannedTaskNotification n) override { return inner->add(std::move(n)); }
    QCoro::Task<void> removePending(QStringList ids) override { return inner->removePending(std::move(ids)); }
    QCoro::Task<void> removeDelivered(QStringList ids) override { return inner->removeDelivered(std::move(ids)); }
    void setCategories(QList<NotificationCategory> c) override { inner->setCategories(std::move(c)); }
    void setDelegate(NotificationCenterDelegate* d) override { inner->setDelegate(d); }
    QCoro::Task<void> moveTasks(QHash<qint64, qint64> moved, QString workspace) override
    {
        return inner->moveTasks(std::move(moved), std::move(workspace));
    }
};

void BM_Plan(benchmark::State& state)
{
    const QList<VikunjaTask> tasks = fixture();
    const Calendar calendar = berlin();
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    Floors::SideBySide sides;
    for (auto _ : state) {
        sides.floor([&] {
            std::vector<qint64> fires;
            // Four instants for each task, three reminders and the due date: 40,000, so the vector
            // does not grow while it is timed.
            fires.reserve(40'000);
            for (const VikunjaTask& t : tasks) {
                for (const TaskReminder& r : t.reminders)
                    fires.push_back(r.reminder.msecs());
                fires.push_back(t.dueDate->msecs());
            }
            // Only the first 60 places end up sorted; the rest stay in no particular order. The
            // range must hold at least 60 elements.
            std::partial_sort(fires.begin(), fires.begin() + 60, fires.end());
            benchmark::DoNotOptimize(fires.data());
        });
        sides.own([&] {
            benchmark::DoNotOptimize(
                TaskNotificationPlanner::plan(tasks, {true, true}, kNow, 60, calendar, english).size());
        });
    }
    sides.report(state);
}
BENCHMARK(BM_Plan)->Unit(benchmark::kMillisecond);

// The order of the members matters: the settings file is opened inside the folder, and the
// settings are built on that file. Destruction runs the other way, so the scheduler goes before
// the centre and the settings, and the folder is deleted last.
struct ReconcileRig
{
    QTemporaryDir folder;
    std::shared_ptr<QSettings> defaults = UserDefaults::openFile(folder.filePath(QStringLiteral("settings.json")));
    NotificationSettings settings{defaults};
    std::shared_ptr<DesktopNotificationCenter> desktop;
    std::shared_ptr<AuthorizedCentre> centre;
    std::unique_ptr<NotificationScheduler> scheduler;
    QList<VikunjaTask> tasks = fixture();

    ReconcileRig()
    {
        DesktopNotificationCenter::Options options;
        // Naming a connection does not open one, so this one stays disconnected.
        options.bus = QDBusConnection(QStringLiteral("no bus"));
        options.folder = folder.path();
        // The same instant the fixture was built around; a moving clock would let reminders fall
        // due between rounds and change the plan.
        options.now = [] { return kNow; };
        desktop = std::make_shared<DesktopNotificationCenter>(options);
        centre = std::make_shared<AuthorizedCentre>(desktop);
        settings.setEnabled(true);
        settings.setNotifyAtDueDate(true);
        NotificationScheduler::Options o;
        o.now = [] { return kNow; };
        o.calendar = berlin;
        o.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        scheduler = std::make_unique<NotificationScheduler>(centre, settings, o);
        // The first reconcile puts the planned requests in place, and waiting for the writes keeps
        // them out of the counts and times taken later.
        await(scheduler->reconcileNow(tasks));
        await(desktop->waitForWrites());
    }
};

void BM_ReconcileAllRight(benchmark::State& state)
{
    ReconcileRig rig;
    // Both counts are taken after the rig's own setup, so the differences below hold the work of
    // the timed rounds alone.
    const int writes = rig.desktop->fileWrites();
    const int calls = rig.desktop->busCalls();
    Floors::SideBySide sides;
    for (auto _ : state) {
        sides.floor([&] {
            bool done = false;
            auto read = [](NotificationCenterClient* c, bool* flag) -> QCoro::Task<void> {
                const QList<PendingNotification> pending = co_await c->pendingNotifications();
                QHash<QString, PendingNotification> index;
                for (const PendingNotification& p : pending)
                    index.insert(p.identifier, p);
                benchmark::DoNotOptimize(index.size());
                *flag = true;
            };
            read(rig.centre.get(), &done);
            while (!done)
                QCoreApplication::processEvents();
        });
        sides.own([&] { await(rig.scheduler->reconcileNow(rig.tasks)); });
    }
    // One more turn of the event loop, so that work the last round has posted can run before the
    // counts are read.
    QCoreApplication::processEvents();
    sides.report(state);
    // Totals over all the rounds, not averages per round.
    state.counters["file_writes"] = rig.desktop->fileWrites() - writes;
    state.counters["bus_calls"] = rig.desktop->busCalls() - calls;
}
BENCHMARK(BM_ReconcileAllRight)->Unit(benchmark::kMillisecond);

void BM_ReconcileOneReminderChanged(benchmark::State& state)
{
    ReconcileRig rig;
    // The task with the earliest plan entry: its reminder moves back and forth by a minute.
    const PlannedTaskNotification first =
        TaskNotificationPlanner::plan(rig.tasks, {true, true}, kNow, 60, berlin()).first();
    // Ids start at 1 and follow the list order, so this is the task's position.
    const qsizetype index = first.taskID - 1;
    Floors::SideBySide sides;
    bool later = false;
    for (auto _ : state) {
        // Starts with the shifted time, because the rig has already reconciled the unshifted one.
        // The rounds go +60, 0, +60, 0 seconds, so each list differs from the one reconciled just
        // before it.
        later = !later;
        QList<VikunjaTask> changed = rig.tasks;
        // Always computed from the rig's untouched list, so the shifts do not add up over the
        // rounds.
        changed[index].reminders[0].reminder = rig.tasks[index].reminders[0].reminder.addSecs(later ? 60 : 0);
        sides.floor([&] { benchmark::DoNotOptimize(QList<VikunjaTask>(changed).size()); });
        sides.own([&] { await(rig.scheduler->reconcileNow(changed)); });
    }
    sides.report(state);
}
BENCHMARK(BM_ReconcileOneReminderChanged)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Made before the benchmarks run, since their waiting loops process its events.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
