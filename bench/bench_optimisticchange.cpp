// One quick change of a task in a workspace of 10,000 open tasks, from the call to the list being ready to draw:
// the change on screen, the task-list upkeep, the date sections of the visible list and the snapshot handed to the
// offline save. The session queues the change behind an outbox that already holds one, as it does offline, so no
// backend is awaited. The floor is one pass over the tasks that reads each of them.
#include "Floors.h"
#include "SessionTesting.h"
#include "TaskGenerator.h"

#include "LocalWorkspace/LocalStore.h"
#include "Offline/OfflineStore.h"
#include "Offline/OutboxFile.h"
#include "Session/AppSession.h"
#include "Session/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

using TaskGenerator::Random;

namespace {

constexpr int kTaskCount = 10000;
constexpr int kProjectCount = 40;
const Instant kNow = Instant::fromSecs(1'790'000'000);

const char* const kWords[] = {"renew",   "passport", "call",   "bank",   "garden", "draft",  "invoice",
                              "kitchen", "review",   "slides", "plan",   "book",   "notes",  "update",
                              "Müller",  "café",     "send",   "report", "fix",    "tickets"};

VikunjaTask openTask(Random& g, qint64 id, const QList<VikunjaLabel>& labels)
{
    VikunjaTask task;
    task.id = id;
    task.projectID = g.between(1, kProjectCount);
    task.title = TaskGenerator::words(g, g.between(2, 6), kWords);
    task.description =
        QStringLiteral("<p>") + TaskGenerator::words(g, g.between(8, 40), kWords) + QStringLiteral("</p>");
    task.identifier = QStringLiteral("#%1").arg(id);
    task.index = id;
    if (g.chance(55))
        task.dueDate = TaskGenerator::someInstant(g);
    if (g.chance(15))
        task.startDate = TaskGenerator::someInstant(g);
    task.priority = g.between(0, 5);
    task.isFavorite = g.chance(5);
    for (int n = g.between(0, 2); n > 0; --n)
        task.labels.append(labels[g.below(int(labels.size()))]);
    task.created = TaskGenerator::someInstant(g);
    task.updated = task.created;
    return task;
}

// A signed-in server session over 10,000 open tasks with one change already queued.
struct Workspace
{
    QTemporaryDir dir;
    std::unique_ptr<AppSession> session;

    Workspace()
    {
        const QString folder = QDir(dir.path()).filePath(QStringLiteral("Kovra"));
        session = std::make_unique<AppSession>(nullptr, UserDefaults::openFile(dir.filePath(QStringLiteral("s.json"))),
                                               NetworkManagerFactory(), folder, std::make_shared<FileOperations>(),
                                               NetworkPathSourceFactory(), nullptr, [] { return kNow; });
        Random g(20260315);
        QList<Project> projects;
        AppSession::IDSet writable;
        for (int p = 1; p <= kProjectCount; ++p) {
            Project project;
            project.id = p;
            project.title = TaskGenerator::words(g, 2, kWords);
            project.maxPermission = 2;
            projects.append(project);
            writable.insert(p);
        }
        QList<VikunjaLabel> labels;
        for (int l = 1; l <= 25; ++l)
            labels.append(VikunjaLabel{l, TaskGenerator::words(g, 1, kWords), QStringLiteral("e8b931")});
        QList<VikunjaTask> tasks;
        for (int t = 1; t <= kTaskCount; ++t)
            tasks.append(openTask(g, t, labels));
        std::stable_sort(tasks.begin(), tasks.end(), &AppSession::precedes);

        const QUrl server(QStringLiteral("https://tasks.example.com"));
        SessionTesting::of(session).setMode(WorkspaceMode::server);
        SessionTesting::of(session).setUsername(QStringLiteral("ada"));
        // Never called: every change queues behind the outbox.
        SessionTesting::of(session).setClient(std::make_shared<LocalStore>(folder));
        session->offlineSync().setStore(std::make_shared<OfflineStore>(folder, server, QStringLiteral("ada")));
        SessionTesting::of(session).setProjects(projects);
        SessionTesting::of(session).setWritableProjectIDs(writable);
        SessionTesting::of(session).setLabelCatalog(labels);
        SessionTesting::of(session).setTasks(std::move(tasks));
        SessionTesting::of(session).setPhase(SessionPhase::signedIn);
        session->offlineSync().queue(OutboxOperation::deleteTask(kTaskCount + 1));
        waitForSaves();
    }

    // The offline saves run on the store's thread; a user's next change comes long after one is written.
    void waitForSaves()
    {
        const BackgroundTaskHandle last = session->offlineSync().lastSave();
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!last || last->isFinished())
                loop.quit();
        });
        poll.start(1);
        loop.exec();
    }
};

void BM_OptimisticChangeAt10kTasks(benchmark::State& state)
{
    Workspace w;
    AppSession& s = *w.session;
    Floors::SideBySide sides;
    // The change alone: edit, upkeep, queueing and the snapshot, without the sections.
    double changeMs = 0;
    qint64 round = 0;
    for (auto _ : state) {
        sides.floor([&] {
            qint64 sum = 0;
            for (const VikunjaTask& task : s.tasks())
                sum += task.id + (task.dueDate ? 1 : 0) + task.priority;
            benchmark::DoNotOptimize(sum);
        });
        const qint64 id = (++round * 7919) % kTaskCount + 1;
        sides.own([&] {
            const auto start = std::chrono::steady_clock::now();
            // Queued behind the outbox: nothing is awaited, the task ends within the call.
            auto change = s.toggleFavorite(id);
            changeMs += Floors::elapsedMillis(start);
            benchmark::DoNotOptimize(s.visibleTaskSections().size());
        });
        state.PauseTiming();
        w.waitForSaves();
        state.ResumeTiming();
    }
    sides.report(state);
    state.counters["change_ms"] = state.iterations() ? changeMs / double(state.iterations()) : 0.0;
    state.counters["queued"] = double(s.offlineSync().outbox()->entries.size());
}
BENCHMARK(BM_OptimisticChangeAt10kTasks)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return Floors::runAll(argc, argv);
}
