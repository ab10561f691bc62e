// Sending an outbox: changes made offline across new tasks and tasks that the server had, queued (and coalesced) as
// the session queues them, then replayed through the server client to the loopback Vikunja, with the reload that ends
// a replay and the saves of the offline files. The floor sends the very requests the replay sent (recorded by an
// identical loopback server in a run before) through a bare QNetworkAccessManager, one after another. The two sides
// take turns going first, and the figure is the median of the rounds' own-to-floor ratios.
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
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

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

// A signed-in server session over `client` with `changes` offline changes queued (one task in a hundred of them
// new), the same every run.
std::unique_ptr<AppSession> queuedSession(const QTemporaryDir& folder, const std::shared_ptr<APIClient>& client,
                                          int changes)
{
    const int newTasks = changes / 100;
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
    for (int change = 0; change < changes; ++change) {
        if (created < newTasks && (g.bounded(100) == 0 || changes - change <= newTasks - created)) {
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
            session->offlineSync().queue(OutboxOperation::updateTask(task, TaskFieldSet::title));
        } else if (kind < 75) {
            task.priority = g.bounded(6);
            session->offlineSync().queue(OutboxOperation::updateTask(task, TaskFieldSet::priority));
        } else if (kind < 95) {
            QList<VikunjaLabel> chosen;
            for (const VikunjaLabel& label : labels) {
                if (g.bounded(4) == 0)
                    chosen.append(label);
            }
            session->offlineSync().queue(OutboxOperation::setLabels(task.id, chosen));
        } else if (kind < 98) {
            task.done = true;
            session->offlineSync().queue(OutboxOperation::updateTask(task, TaskFieldSet::done));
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

// The requests a drain sent, replayed in their order through a bare network manager to `base`, each awaited before
// the next as the drain awaits them; false when any failed.
bool sendBare(QNetworkAccessManager& manager, const QUrl& base, const QList<RecordedRequest>& requests)
{
    bool sent = true;
    for (const RecordedRequest& recorded : requests) {
        QNetworkRequest request(QUrl::fromEncoded(base.toEncoded() + recorded.rawTarget));
        for (const auto& [name, value] : recorded.headers) {
            const QByteArray lower = name.toLower();
            // The manager writes these itself.
            if (lower != "host" && lower != "content-length" && lower != "connection" && lower != "accept-encoding")
                request.setRawHeader(name, value);
        }
        QNetworkReply* reply = manager.sendCustomRequest(request, recorded.method, recorded.body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        benchmark::DoNotOptimize(reply->readAll());
        sent = sent && reply->error() == QNetworkReply::NoError;
        reply->deleteLater();
    }
    return sent;
}

// The outbox drained, until the emptied outbox is on disk as a quit right after would find it; false when it failed.
bool drain(AppSession& session)
{
    finish(session.drainOutbox());
    if (const BackgroundTaskHandle saves = session.offlineSync().lastSave())
        finish(saves->wait());
    return session.offlineSync().outbox()->entries.isEmpty() && !session.isOffline() && !session.errorMessage();
}

void BM_DrainOutbox(benchmark::State& state)
{
    const int changes = int(state.range(0));
    // The requests a drain of these changes sends, as a server identical to the ones below received them.
    QList<RecordedRequest> recorded;
    {
        QTemporaryDir folder;
        Loopback first;
        const std::unique_ptr<AppSession> session = queuedSession(folder, first.client(), changes);
        first.server.clearRequests();
        if (!drain(*session)) {
            state.SkipWithError("a request failed");
            return;
        }
        recorded = first.server.requests();
    }
    Floors::SideBySide timing;
    qsizetype entries = 0;
    bool ownFirst = false;
    for (auto _ : state) {
        QTemporaryDir folder;
        Loopback own;
        const std::unique_ptr<AppSession> session = queuedSession(folder, own.client(), changes);
        entries = session->offlineSync().outbox()->entries.size();

        Loopback bare;
        QNetworkAccessManager manager;
        // Its connection open, as the session's client has its own from discovering the server.
        RecordedRequest info;
        info.method = "GET";
        info.rawTarget = "/api/v1/info";
        bool sent = sendBare(manager, bare.server.baseUrl(), {info});
        bool drained = true;
        const auto ownSide = [&] { timing.own([&] { drained = drain(*session); }); };
        // Taken in turns, so that neither side always runs in the other's wake (its freed memory, its sockets
        // closing).
        ownFirst = !ownFirst;
        if (ownFirst)
            ownSide();
        timing.floor([&] { sent = sendBare(manager, bare.server.baseUrl(), recorded) && sent; });
        if (!ownFirst)
            ownSide();
        if (!sent || !drained)
            state.SkipWithError("a request failed");
    }
    timing.report(state);
    // The ratio of the medians beside the median of the rounds' ratios.
    state.counters["x_floor_ratio_of_medians"] = state.counters["x_floor"];
    state.counters["x_floor"] = timing.medianRoundRatio();
    state.counters["entries"] = double(entries);
    state.counters["requests"] = double(recorded.size());
    const double ownMs = state.counters["own_ms"];
    state.counters["entries_per_s"] = ownMs > 0 ? double(entries) * 1000.0 / ownMs : 0.0;
}

// Enough rounds that the median stands on a machine that other work shares.
BENCHMARK(BM_DrainOutbox)->Arg(1000)->Arg(10000)->Iterations(11)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return Floors::runAll(argc, argv);
}
