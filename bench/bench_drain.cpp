// Sending a long outbox: 10,000 changes made offline across 100 new tasks and 1,000 that the server had, queued
// (and coalesced) as the session queues them, then replayed through the server client to the loopback Vikunja,
// with the reload that ends a replay and the saves of the offline files. The floor sends the same requests through
// a bare client, then reads the list.
#include "Floors.h"
#include "SessionTesting.h"
#include "StatefulVikunja.h"
#include "VikunjaTestServer.h"

#include "Offline/OfflineStore.h"
#include "Offline/OutboxFile.h"
#include "Server/APIClient.h"
#include "Session/AppSession.h"
#include "Session/UserDefaults.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kChanges = 10000;
constexpr int kNewTasks = 100;
constexpr int kServerTasks = 1000;
constexpr qint64 kProject = 1;
// Far above the ids the loopback server hands out to new records.
constexpr qint64 kFirstServerTask = 1'000'000;
const Instant kNow = Instant::fromSecs(1'800'000'000);

QList<VikunjaLabel> catalog()
{
    QList<VikunjaLabel> labels;
    for (qint64 id = 1; id <= 8; ++id)
        labels.append(VikunjaLabel{id, QStringLiteral("Label %1").arg(id), QStringLiteral("e8e8e8")});
    return labels;
}

Project project()
{
    Project p;
    p.id = kProject;
    p.title = QStringLiteral("Errands");
    p.maxPermission = 2;
    return p;
}

// Runs `task` to its end; false when it threw (`QCoro::waitFor` alone would never return then).
template <class T> bool finish(QCoro::Task<T> task)
{
    bool failed = false;
    QCoro::waitFor([](QCoro::Task<T> inner, bool& failedFlag) -> QCoro::Task<void> {
        try {
            co_await std::move(inner);
        } catch (...) {
            failedFlag = true;
        }
    }(std::move(task), failed));
    return !failed;
}

// The server's side: one project, the labels and the tasks it had before the user went offline.
struct Loopback
{
    VikunjaTestServer server;
    StatefulVikunja vikunja{server, 2};

    Loopback()
    {
        vikunja.projects.append(project());
        vikunja.labels = catalog();
        for (qint64 id = kFirstServerTask; id < kFirstServerTask + kServerTasks; ++id) {
            StatefulVikunja::TaskRow row;
            row.task.id = id;
            row.task.title = QStringLiteral("Server task %1").arg(id);
            row.task.projectID = kProject;
            row.task.index = id;
            vikunja.tasks.append(row);
        }
    }

    std::shared_ptr<APIClient> client() const
    {
        auto made = std::make_shared<APIClient>(server.baseUrl());
        finish(made->discover());
        return made;
    }
};

// A signed-in server session over `client` with the user's offline changes queued, the same every run.
std::unique_ptr<AppSession> queuedSession(const QTemporaryDir& folder, const std::shared_ptr<APIClient>& client)
{
    const QString workspace = folder.filePath(QStringLiteral("Kovra"));
    auto session = std::make_unique<AppSession>(
        nullptr, UserDefaults::openFile(folder.filePath(QStringLiteral("settings.json"))), NetworkManagerFactory(),
        workspace, std::make_shared<FileOperations>(), NetworkPathSourceFactory(), nullptr, [] { return kNow; });
    SessionTesting::of(session).setMode(WorkspaceMode::server);
    SessionTesting::of(session).setUsername(QStringLiteral("ada"));
    SessionTesting::of(session).setClient(client);
    session->offlineSync().setStore(
        std::make_shared<OfflineStore>(workspace, client->serverURL(), QStringLiteral("ada")));
    SessionTesting::of(session).setPhase(SessionPhase::signedIn);
    SessionTesting::of(session).setLabelCatalog(catalog());
    QList<VikunjaTask> shown;
    for (qint64 id = kFirstServerTask; id < kFirstServerTask + kServerTasks; ++id) {
        VikunjaTask task;
        task.id = id;
        task.title = QStringLiteral("Server task %1").arg(id);
        task.projectID = kProject;
        shown.append(task);
    }
    SessionTesting::of(session).setTasks(shown);

    QMap<qint64, VikunjaTask> live;
    for (const VikunjaTask& task : std::as_const(shown))
        live.insert(task.id, task);
    const QList<VikunjaLabel> labels = catalog();
    QRandomGenerator g(20261214);
    int created = 0;
    for (int change = 0; change < kChanges; ++change) {
        if (created < kNewTasks && (g.bounded(100) == 0 || kChanges - change <= kNewTasks - created)) {
            const VikunjaTask task = session->createTaskOffline(QStringLiteral("New task %1").arg(++created), QString(),
                                                                std::nullopt, kProject, false);
            live.insert(task.id, task);
            continue;
        }
        const QList<qint64> ids = live.keys();
        VikunjaTask& task = live[ids.at(g.bounded(int(ids.size())))];
        const int kind = g.bounded(100);
        if (kind < 50) {
            task.title = QStringLiteral("%1 / %2").arg(task.title.section(u'/', 0, 0).trimmed()).arg(change);
            session->offlineSync().queue(OutboxOperation::updateTask(task, false));
        } else if (kind < 75) {
            task.priority = g.bounded(6);
            session->offlineSync().queue(OutboxOperation::updateTask(task, false));
        } else if (kind < 95) {
            QList<VikunjaLabel> chosen;
            for (const VikunjaLabel& label : labels) {
                if (g.bounded(4) == 0)
                    chosen.append(label);
            }
            session->offlineSync().queue(OutboxOperation::setLabels(task.id, chosen));
        } else if (kind < 98) {
            task.done = true;
            session->offlineSync().queue(OutboxOperation::updateTask(task, false));
            live.remove(task.id);
        } else {
            session->offlineSync().queue(OutboxOperation::deleteTask(task.id));
            live.remove(task.id);
        }
    }
    if (const BackgroundTaskHandle saves = session->offlineSync().lastSave())
        finish(saves->wait());
    return session;
}

// The queued requests sent one after another through `client`, local ids mapped as creations answer, then the list
// read once.
QCoro::Task<void> sendBare(std::shared_ptr<APIClient> client, QList<OutboxEntry> entries)
{
    QMap<qint64, qint64> serverIDs;
    const auto resolve = [&](qint64 id) { return id < 0 ? serverIDs.value(id, id) : id; };
    for (const OutboxEntry& entry : std::as_const(entries)) {
        const OutboxOperation& operation = entry.operation;
        if (const auto* creation = operation.as<OutboxOperation::CreateTask>()) {
            const VikunjaTask made = co_await client->createTask(creation->title, creation->description,
                                                                 creation->dueDate, creation->projectID);
            serverIDs.insert(creation->localID, made.id);
        } else if (const auto* update = operation.as<OutboxOperation::UpdateTask>()) {
            co_await client->updateTask(update->task.withID(resolve(update->task.id)), update->descriptionChanged);
        } else if (const auto* labels = operation.as<OutboxOperation::SetLabels>()) {
            co_await client->replaceTaskLabels(resolve(labels->taskID), labels->labels);
        } else if (const auto* deletion = operation.as<OutboxOperation::DeleteTask>()) {
            co_await client->deleteTask(resolve(deletion->id));
        }
    }
    co_await client->listTasks(std::nullopt);
}

void BM_DrainOutbox(benchmark::State& state)
{
    Floors::SideBySide timing;
    qsizetype entries = 0;
    for (auto _ : state) {
        QTemporaryDir folder;
        Loopback own;
        const std::unique_ptr<AppSession> session = queuedSession(folder, own.client());
        const QList<OutboxEntry> queued = session->offlineSync().outbox()->entries;
        entries = queued.size();

        Loopback bare;
        const std::shared_ptr<APIClient> client = bare.client();
        bool sent = true;
        timing.floor([&] { sent = finish(sendBare(client, queued)); });
        // Until the emptied outbox is on disk, as a quit right after would find it.
        timing.own([&] {
            finish(session->drainOutbox());
            if (const BackgroundTaskHandle saves = session->offlineSync().lastSave())
                finish(saves->wait());
        });
        if (!sent || !session->offlineSync().outbox()->entries.isEmpty() || session->isOffline() ||
            session->errorMessage())
            state.SkipWithError("a request failed");
    }
    timing.report(state);
    state.counters["entries"] = double(entries);
    const double ownMs = state.counters["own_ms"];
    state.counters["entries_per_s"] = ownMs > 0 ? double(entries) * 1000.0 / ownMs : 0.0;
}

BENCHMARK(BM_DrainOutbox)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return Floors::runAll(argc, argv);
}
