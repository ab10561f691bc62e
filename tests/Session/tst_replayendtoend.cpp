// Changes made while the server cannot be reached, sent through the real server client to the loopback server: the
// app relaunched over its offline files, then the server back with a fault on the way; and a long seeded run of
// mixed changes with a fault every so often. Each run ends with the server holding what the user did.
#include "ServerTesting.h"
#include "SessionTesting.h"
#include "SignInFixture.h"

#include "Offline/OfflineStore.h"
#include "Offline/OfflineStoreCore.h"
#include "Offline/OutboxFile.h"

#include <QCoroTimer>
#include <QNetworkCookie>
#include <QRandomGenerator>
#include <QSemaphore>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

using Fault = StatefulVikunja::Fault;
using FaultHook = std::function<std::optional<Fault>(const QString&, const QString&)>;

const QString kAlertTitle = QStringLiteral("Some Offline Changes Couldn’t Be Sent");
constexpr qint64 kProject = 1;

// `fault` for the first request with `method` whose path matches `path`; every other request is served.
FaultHook faultOn(const QString& method, const QString& path, Fault fault)
{
    const QRegularExpression pattern(QStringLiteral("^%1$").arg(path));
    return [=, met = false](const QString& m, const QString& p) mutable -> std::optional<Fault> {
        if (met || m != method || !pattern.match(p).hasMatch())
            return std::nullopt;
        met = true;
        return fault;
    };
}

// A password login the server takes, with its refresh cookie kept beside it; offline recovery on, and retry waits
// that last until the server is back (then one turn of the event loop each).
struct OfflineRun : SignInFixture
{
    std::shared_ptr<bool> serverBack = std::make_shared<bool>(false);
    int faultsMet = 0;

    OfflineRun()
    {
        Project project;
        project.id = kProject;
        project.title = QStringLiteral("Errands");
        project.maxPermission = 2;
        vikunja->projects.append(project);
        for (const auto& [id, title] : {std::pair{7, "Home"}, std::pair{8, "Work"}, std::pair{9, "Later"}}) {
            VikunjaLabel label;
            label.id = id;
            label.title = QString::fromLatin1(title);
            vikunja->labels.append(label);
        }
        saveLogin(QStringLiteral("session-token-0"));
        vikunja->checksTokens = true;
        vikunja->acceptedTokens = {QStringLiteral("session-token-0")};
        vikunja->refreshCookie = QStringLiteral("refresh-0");
        QNetworkCookie cookie(StatefulVikunja::refreshCookieName, "refresh-0");
        cookie.setDomain(serverURL().host());
        cookie.setPath(QStringLiteral("/"));
        run(tokens->saveCookies({cookie}, serverURL()));
        prepare();
    }

    void addServerTask(qint64 id, const QString& title)
    {
        StatefulVikunja::TaskRow row;
        row.task.id = id;
        row.task.title = title;
        row.task.projectID = kProject;
        row.task.index = id;
        vikunja->tasks.append(row);
    }

    void prepare()
    {
        SessionTesting::of(session).setAutomaticReconnectionEnabled(true);
        const std::shared_ptr<bool> back = serverBack;
        session->offlineSync().setRetrySleeper(
            [back](std::chrono::seconds, CancellationToken token) -> QCoro::Task<void> {
                while (!*back && !token.isCancelled())
                    co_await QCoro::sleepFor(2ms);
                co_await QCoro::sleepFor(1ms);
            });
    }

    bool settled()
    {
        const BackgroundTaskHandle saves = session->offlineSync().lastSave();
        return !saves || waitUntilFinished(watch(saves->wait()), 120000);
    }

    // The app quits and starts again over the same folder, keyring and settings, and restores its session.
    // `whileQuit` runs in between, with no session.
    bool relaunch(const std::function<void()>& whileQuit = {})
    {
        if (!settled())
            return false;
        session.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (whileQuit)
            whileQuit();
        auto pathSource = path;
        session = std::make_unique<AppSession>(
            tokens, defaults, NetworkManagerFactory(), workspacePath(), std::make_shared<FileOperations>(),
            [pathSource] { return pathSource; }, &activation, systemClock());
        prepare();
        return run(session->restore());
    }

    void goOffline()
    {
        vikunja->faults = [](const QString&, const QString&) { return Fault::unreachable; };
    }
    // The server answers again (with the faults `hook` names), and the network comes back.
    void comeBack(FaultHook hook = {})
    {
        vikunja->faults = [this, hook = std::move(hook)](const QString& method, const QString& path) {
            const std::optional<Fault> fault = hook ? hook(method, path) : std::nullopt;
            faultsMet += fault.has_value();
            return fault;
        };
        *serverBack = true;
        path->send(false);
        path->send(true);
    }

    // Every queued change was sent and the session is back online. The event loop runs throughout (a wait that
    // sleeps between turns would stall each exchange with the server).
    bool drained(int timeoutMs = 60000)
    {
        const auto done = [&] {
            return session->offlineSync().outbox() && session->offlineSync().outbox()->entries.isEmpty() &&
                   !session->isOffline() && !session->offlineSync().activeDrain() &&
                   !session->offlineSync().retryTask();
        };
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        poll.start(1);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        return done() && settled();
    }

    // A task made while the server cannot be reached (so under a local id), revealed or not.
    VikunjaTask createdOffline(const QString& title, bool reveal)
    {
        return runToEnd(session->createTaskAndReturn(title, QString(), std::nullopt, kProject, reveal))
            .get()
            .value_or(VikunjaTask{});
    }
    VikunjaTask shown(const QString& title) const
    {
        for (const VikunjaTask& task : session->tasks()) {
            if (task.title == title)
                return task;
        }
        return {};
    }
    QStringList queuedKinds() const
    {
        QStringList kinds;
        for (const OutboxEntry& entry :
             OfflineStoreCore(workspacePath(), serverURL(), QStringLiteral("ada")).loadOutbox().entries) {
            const OutboxOperation& op = entry.operation;
            const QString kind = op.as<OutboxOperation::CreateTask>()   ? QStringLiteral("create")
                                 : op.as<OutboxOperation::UpdateTask>() ? QStringLiteral("update")
                                 : op.as<OutboxOperation::DeleteTask>() ? QStringLiteral("delete")
                                                                        : QStringLiteral("labels");
            kinds.append(kind + u' ' + QString::number(op.taskID()));
        }
        return kinds;
    }
    int serverCount(const QString& title) const
    {
        return int(std::count_if(vikunja->tasks.cbegin(), vikunja->tasks.cend(),
                                 [&](const StatefulVikunja::TaskRow& row) { return row.task.title == title; }));
    }
    // The task writes the server applied, as "METHOD path", without the token refreshes.
    QStringList taskWrites() const
    {
        QStringList out = vikunja->writes();
        out.removeIf([](const QString& w) { return !w.contains(QLatin1String("tasks")); });
        return out;
    }
    // The outbox as the next launch would find it on disk.
    OutboxFile onDisk() const
    {
        return OfflineStoreCore(workspacePath(), serverURL(), QStringLiteral("ada")).loadOutbox();
    }
    APIClient& client() const { return dynamic_cast<APIClient&>(*session->client()); }
    // The server's tasks titled `title`, in creation order.
    QList<StatefulVikunja::TaskRow> serverTasks(const QString& title) const
    {
        QList<StatefulVikunja::TaskRow> rows;
        for (const StatefulVikunja::TaskRow& row : std::as_const(vikunja->tasks)) {
            if (row.task.title == title)
                rows.append(row);
        }
        return rows;
    }
    bool noLocalIDs() const
    {
        return std::none_of(session->tasks().cbegin(), session->tasks().cend(),
                            [](const VikunjaTask& t) { return t.id < 0; });
    }
};

QList<qint64> labelIDs(const StatefulVikunja::TaskRow* row)
{
    QList<qint64> ids = row ? row->labelIDs : QList<qint64>{};
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

class TestReplayEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir m_cache;

private slots:
    void initTestCase() { qputenv("XDG_CACHE_HOME", m_cache.path().toUtf8()); }

    // Tasks created, edited, labelled, completed and deleted offline; the app relaunched over its files; then the
    // server back, with one fault during the replay.
    void offlineChangesReachTheServerThroughAFault_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("backAtLaunch");
        const int none = -1;
        QTest::newRow("no fault") << QString() << QString() << none << false;
        QTest::newRow("server back at launch") << QString() << QString() << none << true;
        QTest::newRow("server error on one change") << "PATCH"
                                                    << "tasks/10" << int(Fault::serverError) << false;
        QTest::newRow("gateway error on a creation") << "POST"
                                                     << "projects/1/tasks" << int(Fault::unreachable) << false;
        QTest::newRow("connection cut before a creation is applied")
            << "POST"
            << "projects/1/tasks" << int(Fault::dropBeforeApply) << false;
        QTest::newRow("connection cut after a creation is applied")
            << "POST"
            << "projects/1/tasks" << int(Fault::dropAfterApply) << false;
        QTest::newRow("connection cut after an edit is applied") << "PATCH"
                                                                 << "tasks/\\d+" << int(Fault::dropAfterApply) << false;
        QTest::newRow("token expired during the replay") << "PATCH"
                                                         << "tasks/\\d+" << int(Fault::expiredToken) << false;
    }
    void offlineChangesReachTheServerThroughAFault()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(int, fault);
        QFETCH(bool, backAtLaunch);
        OfflineRun f;
        f.addServerTask(10, QStringLiteral("Renew passport"));
        QVERIFY(f.run(f.session->restore()));
        QCOMPARE(f.session->phase(), SessionPhase::signedIn);
        QVERIFY(f.settled());

        f.goOffline();
        VikunjaTask milk = f.createdOffline(QStringLiteral("Buy milk"), true);
        const VikunjaTask plants = f.createdOffline(QStringLiteral("Water plants"), false);
        QCOMPARE(milk.id, -1);
        QCOMPARE(plants.id, -2);
        QVERIFY(f.session->isOffline());
        milk.title = QStringLiteral("Buy oat milk");
        QVERIFY(runToEnd(f.session->persistTask(milk, TaskFieldSet::all(false), std::nullopt)).get());
        QVERIFY(f.run(f.session->setLabel(-1, 7, true)));
        QVERIFY(f.run(f.session->toggleDone(10)));
        const VikunjaTask temporary = f.createdOffline(QStringLiteral("Temporary"), false);
        QVERIFY(f.run(f.session->deleteTask(temporary)));
        QVERIFY(f.settled());
        // What the next launch finds on disk: the deleted task's creation is gone, the edits coalesced.
        QCOMPARE(f.queuedKinds(), (QStringList{"create -1", "create -2", "update -1", "labels -1", "update 10"}));
        QVERIFY(f.vikunja->writes().isEmpty());

        if (backAtLaunch)
            f.comeBack();
        QVERIFY(f.relaunch());
        QCOMPARE(f.session->phase(), SessionPhase::signedIn);
        if (!backAtLaunch) {
            // The cache is adopted; the server still cannot be reached.
            QVERIFY(f.session->isOffline());
            QVERIFY(!f.session->errorMessage());
            QCOMPARE(f.shown(QStringLiteral("Buy oat milk")).id, -1);
            QCOMPARE(f.shown(QStringLiteral("Water plants")).id, -2);
            QCOMPARE(f.session->pendingSyncTaskIDs(), AppSession::IDSet({-1, -2, 10}));
            QVERIFY(f.session->offlineSync().retryTask());
        }
        // One more change after the launch, behind the others while they wait.
        const qint64 plantsID = f.shown(QStringLiteral("Water plants")).id;
        QVERIFY(f.run(f.session->setPriority(plantsID, TaskPriority::high)));
        if (!backAtLaunch)
            f.comeBack(fault < 0 ? FaultHook() : faultOn(method, path, Fault(fault)));
        QVERIFY(f.drained());
        QCOMPARE(f.faultsMet, fault < 0 ? 0 : 1);

        // The server holds what the user did, each task once (a creation whose reply was cut after the server
        // applied it is found there before it is sent again).
        const StatefulVikunja::TaskRow* oat = f.vikunja->taskTitled(QStringLiteral("Buy oat milk"));
        const StatefulVikunja::TaskRow* water = f.vikunja->taskTitled(QStringLiteral("Water plants"));
        QVERIFY(oat && water);
        QVERIFY(oat->task.id < water->task.id);
        QCOMPARE(labelIDs(oat), QList<qint64>{7});
        QCOMPARE(water->task.priority, qint64(TaskPriority::high));
        QCOMPARE(f.serverCount(QStringLiteral("Buy oat milk")), 1);
        QCOMPARE(f.serverCount(QStringLiteral("Water plants")), 1);
        QCOMPARE(f.serverCount(QStringLiteral("Temporary")), 0);
        QCOMPARE(f.serverCount(QStringLiteral("Buy milk")), 0);
        const bool refused = fault == int(Fault::serverError);
        QCOMPARE(f.vikunja->task(10)->task.done, !refused);

        const QString a = QString::number(oat->task.id);
        const QString b = QString::number(water->task.id);
        QStringList expected{"POST projects/1/tasks",           "POST projects/1/tasks", "PATCH tasks/" + a,
                             "PUT tasks/" + a + "/labels/bulk", "PATCH tasks/10",        "PATCH tasks/" + b};
        if (refused)
            expected.removeAll(QStringLiteral("PATCH tasks/10"));
        if (fault == int(Fault::dropAfterApply) && method == QLatin1String("PATCH"))
            expected.insert(3, "PATCH tasks/" + a);
        QCOMPARE(f.taskWrites(), expected);

        // The session is online with the server's ids, and says once what it could not send.
        QVERIFY(!f.session->isOffline());
        QVERIFY(f.session->pendingSyncTaskIDs().isEmpty());
        QVERIFY(f.noLocalIDs());
        QCOMPARE(f.shown(QStringLiteral("Buy oat milk")).id, oat->task.id);
        QCOMPARE(f.session->phase(), SessionPhase::signedIn);
        if (refused) {
            QCOMPARE(f.session->errorTitle(), std::optional(kAlertTitle));
            QVERIFY(f.session->errorMessage());
            QVERIFY(f.session->errorMessage()->startsWith(QLatin1String("Renew passport: ")));
            QVERIFY(!f.session->errorMessage()->contains(u'\n'));
            // The server's state is shown again.
            QVERIFY(!f.shown(QStringLiteral("Renew passport")).title.isEmpty());
        } else {
            QVERIFY(!f.session->errorMessage());
        }
        SessionTesting::of(f.session).setErrorMessage(std::nullopt);
        SessionTesting::of(f.session).setErrorTitle(std::nullopt);
        f.activation.activate();
        QTest::qWait(50);
        QVERIFY(!f.session->errorMessage());
        if (fault == int(Fault::expiredToken))
            QTRY_COMPARE(f.savedToken(), std::optional(QStringLiteral("session-token-1")));

        // The files of the next launch hold nothing more to send and no stale ids.
        const OutboxFile saved = OfflineStoreCore(f.workspacePath(), f.serverURL(), QStringLiteral("ada")).loadOutbox();
        QVERIFY(saved.entries.isEmpty());
        QVERIFY(saved.idMap.isEmpty());
    }

    // The network goes again after the two creations went out, and the app is quit: the next launch knows their
    // server ids from its files and sends only the rest.
    void aReplayCutShortGoesOnAfterTheNextLaunch()
    {
        OfflineRun f;
        f.addServerTask(10, QStringLiteral("Renew passport"));
        QVERIFY(f.run(f.session->restore()));
        QVERIFY(f.settled());
        f.goOffline();
        VikunjaTask milk = f.createdOffline(QStringLiteral("Buy milk"), true);
        QVERIFY(f.createdOffline(QStringLiteral("Water plants"), false).id < 0);
        milk.title = QStringLiteral("Buy oat milk");
        QVERIFY(runToEnd(f.session->persistTask(milk, TaskFieldSet::all(false), std::nullopt)).get());
        QVERIFY(f.run(f.session->setLabel(-1, 7, true)));
        QVERIFY(f.run(f.session->toggleDone(10)));

        f.comeBack([written = 0](const QString& method, const QString& path) mutable -> std::optional<Fault> {
            if (written >= 2)
                return Fault::unreachable;
            if (method != QLatin1String("GET") && path.contains(QLatin1String("tasks")))
                ++written;
            return std::nullopt;
        });
        QTRY_VERIFY(f.session->offlineSync().outbox()->entries.size() == 3 && f.session->isOffline() &&
                    !f.session->offlineSync().activeDrain());
        *f.serverBack = false;
        f.goOffline();
        QVERIFY(f.relaunch());
        QVERIFY(f.session->isOffline());
        const qint64 a = f.vikunja->taskTitled(QStringLiteral("Buy milk"))->task.id;
        const qint64 b = f.vikunja->taskTitled(QStringLiteral("Water plants"))->task.id;
        QCOMPARE(f.shown(QStringLiteral("Buy oat milk")).id, a);
        QCOMPARE(f.shown(QStringLiteral("Water plants")).id, b);
        QCOMPARE(f.queuedKinds(), (QStringList{"update -1", "labels -1", "update 10"}));

        f.comeBack();
        QVERIFY(f.drained());
        QCOMPARE(f.taskWrites(),
                 (QStringList{"POST projects/1/tasks", "POST projects/1/tasks", "PATCH tasks/" + QString::number(a),
                              "PUT tasks/" + QString::number(a) + "/labels/bulk", "PATCH tasks/10"}));
        QCOMPARE(f.vikunja->task(a)->task.title, QStringLiteral("Buy oat milk"));
        QCOMPARE(labelIDs(f.vikunja->task(a)), QList<qint64>{7});
        QVERIFY(f.vikunja->task(10)->task.done);
        QVERIFY(f.noLocalIDs());
        QVERIFY(!f.session->errorMessage());
    }

    // The tasks marked as waiting follow the replay entry by entry: a task created offline is marked under its
    // server id while its later changes wait, and a task leaves the set with its last entry.
    void theWaitingTasksFollowTheReplay()
    {
        OfflineRun f;
        f.addServerTask(10, QStringLiteral("Renew passport"));
        f.addServerTask(11, QStringLiteral("Call bank"));
        QVERIFY(f.run(f.session->restore()));
        QVERIFY(f.settled());
        f.goOffline();
        VikunjaTask milk = f.createdOffline(QStringLiteral("Buy milk"), true);
        QVERIFY(f.run(f.session->setPriority(10, TaskPriority::high)));
        milk.title = QStringLiteral("Buy oat milk");
        QVERIFY(runToEnd(f.session->persistTask(milk, TaskFieldSet::all(false), std::nullopt)).get());
        QVERIFY(f.run(f.session->setPriority(11, TaskPriority::low)));
        QVERIFY(f.run(f.session->setLabel(10, 7, true)));
        QVERIFY(f.settled());
        QCOMPARE(f.queuedKinds(), (QStringList{"create -1", "update 10", "update -1", "update 11", "labels 10"}));
        QCOMPARE(f.session->pendingSyncTaskIDs(), AppSession::IDSet({-1, 10, 11}));

        // What is marked when each write reaches the server, and how often the marks were announced.
        QStringList marked;
        int announced = 0;
        QObject::connect(f.session.get(), &AppSession::pendingSyncTaskIDsChanged, [&] { ++announced; });
        const auto text = [](const AppSession::IDSet& ids) {
            QList<qint64> sorted(ids.cbegin(), ids.cend());
            std::sort(sorted.begin(), sorted.end());
            QStringList parts;
            for (const qint64 id : std::as_const(sorted))
                parts.append(QString::number(id));
            return parts.join(u',');
        };
        f.comeBack([&](const QString& method, const QString& path) -> std::optional<Fault> {
            if (method != QLatin1String("GET") && path.contains(QLatin1String("tasks")))
                marked.append(method + u' ' + path + QStringLiteral(": ") + text(f.session->pendingSyncTaskIDs()));
            return std::nullopt;
        });
        QVERIFY(f.drained());
        const QString a = QString::number(f.vikunja->taskTitled(QStringLiteral("Buy oat milk"))->task.id);
        QCOMPARE(marked, (QStringList{"POST projects/1/tasks: -1,10,11", "PATCH tasks/10: 10,11," + a,
                                      "PATCH tasks/" + a + ": 10,11," + a, "PATCH tasks/11: 10,11",
                                      "PUT tasks/10/labels/bulk: 10"}));
        QVERIFY(f.session->pendingSyncTaskIDs().isEmpty());
        // Once for each change of the set: the creation's new id, each task leaving.
        QCOMPARE(announced, 4);
    }

    // Changes queued while the server could not be reached, the server answering again, and a project edited
    // before the outbox went: the reload sends the outbox first, or (when a change cannot go yet) lays what still
    // waits over the server's list. The next quick change builds on the queued one, and the server ends with both.
    void aReloadNeverShowsLessThanTheOutbox_data()
    {
        QTest::addColumn<bool>("creationsRefusedByGateway");
        QTest::newRow("the outbox goes first") << false;
        QTest::newRow("the outbox cannot go yet") << true;
    }
    void aReloadNeverShowsLessThanTheOutbox()
    {
        QFETCH(bool, creationsRefusedByGateway);
        OfflineRun f;
        f.addServerTask(10, QStringLiteral("Renew passport"));
        QVERIFY(f.run(f.session->restore()));
        QVERIFY(f.settled());
        f.goOffline();
        QVERIFY(runToEnd(f.session->createTaskAndReturn(QStringLiteral("Buy milk"), QString(), std::nullopt, kProject,
                                                        false))
                    .get());
        QVERIFY(f.run(f.session->setPriority(10, TaskPriority::high)));
        QVERIFY(f.session->isOffline());

        // The server answers again (creations stopped by a gateway in one row); the retry loop still waits.
        f.vikunja->faults = [creationsRefusedByGateway](const QString& method, const QString& path) {
            const bool creation = method == QLatin1String("POST") && path == QLatin1String("projects/1/tasks");
            return creation && creationsRefusedByGateway ? std::optional(Fault::unreachable) : std::nullopt;
        };
        QVERIFY(runToEnd(f.session->toggleProjectFavorite(kProject)).get());
        QVERIFY(f.vikunja->project(kProject)->isFavorite);
        QVERIFY(!f.shown(QStringLiteral("Buy milk")).title.isEmpty());
        QCOMPARE(f.shown(QStringLiteral("Buy milk")).id < 0, creationsRefusedByGateway);
        QCOMPARE(f.shown(QStringLiteral("Renew passport")).priority, qint64(TaskPriority::high));
        QCOMPARE(f.serverCount(QStringLiteral("Buy milk")), creationsRefusedByGateway ? 0 : 1);

        QVERIFY(f.run(f.session->toggleFavorite(10)));
        QVERIFY(f.shown(QStringLiteral("Renew passport")).isFavorite);
        QCOMPARE(f.shown(QStringLiteral("Renew passport")).priority, qint64(TaskPriority::high));
        f.comeBack();
        QVERIFY(f.drained());
        QCOMPARE(f.serverCount(QStringLiteral("Buy milk")), 1);
        QCOMPARE(f.vikunja->task(10)->task.priority, qint64(TaskPriority::high));
        QVERIFY(f.vikunja->task(10)->task.isFavorite);
        QVERIFY(f.noLocalIDs());
        QVERIFY(!f.session->errorMessage());
    }

    // The credential is refused part-way through a replay while a save is running: the saves waiting behind it
    // still write the outbox, so a new session on the same files neither makes the sent creation again nor loses
    // what was not sent.
    void aCredentialRefusedDuringAReplayLeavesATrueOutbox()
    {
        OfflineRun f;
        f.addServerTask(10, QStringLiteral("Renew passport"));
        QVERIFY(f.run(f.session->restore()));
        QVERIFY(f.settled());
        f.goOffline();
        QVERIFY(f.createdOffline(QStringLiteral("Buy milk"), false).id < 0);
        QVERIFY(f.run(f.session->setPriority(10, TaskPriority::high)));
        QVERIFY(f.createdOffline(QStringLiteral("Water plants"), false).id < 0);
        // While the first creation is on its way, the store's thread is kept busy and a save of the cache waits
        // there: the save of the creation's answer waits its turn behind it. The token expires at the change after
        // the creation and can no longer be renewed.
        f.vikunja->refreshCookie.clear();
        auto busy = std::make_shared<QSemaphore>();
        std::shared_ptr<TaskOutcome<void>> held;
        f.comeBack([&](const QString& method, const QString& path) -> std::optional<Fault> {
            if (method == QLatin1String("POST") && path == QLatin1String("projects/1/tasks") && !held) {
                held = watch(f.session->offlineSync().store()->perform([busy](OfflineStoreCore&) { busy->acquire(); }));
                f.session->offlineSync().save();
            }
            if (method == QLatin1String("PATCH") && path == QLatin1String("tasks/10"))
                return Fault::expiredToken;
            return std::nullopt;
        });
        QTRY_COMPARE_WITH_TIMEOUT(f.session->phase(), SessionPhase::signedOut, 30000);
        QCOMPARE(f.serverCount(QStringLiteral("Buy milk")), 1);
        QVERIFY(held);
        busy->release();
        QVERIFY(waitUntilFinished(held));
        QVERIFY(f.settled());
        QCOMPARE(f.queuedKinds(), (QStringList{"update 10", "create -2"}));
        const OutboxFile saved = f.onDisk();
        QCOMPARE(saved.idMap.size(), 1);

        // Signed in again over the same files: the rest goes, nothing twice.
        f.vikunja->faults = {};
        f.startSession();
        f.prepare();
        SessionTesting::of(f.session).setServerAddress(f.address());
        SessionTesting::of(f.session).setUsername(QStringLiteral("ada"));
        QVERIFY(f.run(f.session->signIn(QStringLiteral("secret"), QString())));
        QCOMPARE(f.session->phase(), SessionPhase::signedIn);
        QVERIFY(f.drained());
        QCOMPARE(f.serverCount(QStringLiteral("Buy milk")), 1);
        QCOMPARE(f.serverCount(QStringLiteral("Water plants")), 1);
        QCOMPARE(f.vikunja->task(10)->task.priority, qint64(TaskPriority::high));
        QVERIFY(f.noLocalIDs());
    }

    // A creation the server applied without its answer reaching the app (the connection cut, or the reply held
    // until the request timed out), with the server's clock behind this machine's: the replay finds it on the
    // server's clock and makes nothing twice. A task of the same title that the list held before is not it.
    void aCreationAppliedWithoutAnAnswerIsFoundOnTheServersClock_data()
    {
        QTest::addColumn<int>("behindSeconds");
        QTest::addColumn<bool>("held");
        for (const int behind : {2, 90, 300}) {
            QTest::addRow("%d s behind, reply cut", behind) << behind << false;
            QTest::addRow("%d s behind, reply held", behind) << behind << true;
        }
    }
    void aCreationAppliedWithoutAnAnswerIsFoundOnTheServersClock()
    {
        QFETCH(int, behindSeconds);
        QFETCH(bool, held);
        const QString title = QStringLiteral("Buy milk");
        OfflineRun f;
        f.vikunja->clockOffset = -std::chrono::seconds(behindSeconds);
        QVERIFY(f.relaunch());
        QCOMPARE(f.session->phase(), SessionPhase::signedIn);
        // Made a moment before, and on the list when the creation goes.
        const auto twin = runToEnd(f.session->createTaskAndReturn(title, QString(), std::nullopt, kProject, false));
        QVERIFY(twin.get() && twin.get()->id > 0);
        const qint64 twinID = twin.get()->id;

        f.goOffline();
        const VikunjaTask milk = f.createdOffline(title, true);
        QVERIFY(milk.id < 0);
        QVERIFY(f.run(f.session->setPriority(milk.id, TaskPriority::high)));
        QVERIFY(f.settled());

        const QString creations = QStringLiteral("/api/v2/projects/1/tasks");
        int posts = 0;
        QObject::connect(&f.server, &VikunjaTestServer::requestReceived, [&](const RecordedRequest& request) {
            if (request.method != "POST" || request.path != creations)
                return;
            // Made twice: answered, so the run ends and says so.
            if (++posts > 1)
                f.server.release(QStringLiteral("POST"), creations);
        });
        if (held) {
            f.server.hold(QStringLiteral("POST"), creations);
            ServerTesting::setTimeoutScale(f.client(), 0.02, QStringLiteral("POST"),
                                           QRegularExpression(QStringLiteral("^projects/1/tasks$")));
            f.comeBack();
        } else {
            f.comeBack(faultOn(QStringLiteral("POST"), QStringLiteral("projects/1/tasks"), Fault::dropAfterApply));
        }
        QVERIFY(f.drained());
        f.server.releaseAll();

        QCOMPARE(posts, 1);
        const QList<StatefulVikunja::TaskRow> rows = f.serverTasks(title);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).task.id, twinID);
        QCOMPARE(rows.at(0).task.priority, qint64(0));
        QCOMPARE(rows.at(1).task.priority, qint64(TaskPriority::high));
        QCOMPARE(f.session->selectedTaskID(), std::optional(rows.at(1).task.id));
        QVERIFY(f.noLocalIDs());
        QVERIFY(!f.session->errorMessage());
    }

    // The replay writes a creation's "sent" mark to disk before the request leaves: were the app killed once the
    // server had it, the next launch would look for the task instead of making it again. The store's thread is
    // held up, so that a request sent without waiting for the write would reach the server first. A creation
    // behind another change is marked while that change goes out.
    void aCreationsSentMarkIsOnDiskBeforeItsRequestLeaves_data()
    {
        QTest::addColumn<bool>("behindAChange");
        QTest::newRow("first in the outbox") << false;
        QTest::newRow("behind a change") << true;
    }
    void aCreationsSentMarkIsOnDiskBeforeItsRequestLeaves()
    {
        QFETCH(bool, behindAChange);
        OfflineRun f;
        f.addServerTask(10, QStringLiteral("Renew passport"));
        QVERIFY(f.run(f.session->restore()));
        QVERIFY(f.settled());
        f.goOffline();
        if (behindAChange)
            QVERIFY(f.run(f.session->setPriority(10, TaskPriority::high)));
        QVERIFY(f.createdOffline(QStringLiteral("Buy milk"), false).id < 0);
        QVERIFY(f.settled());
        const auto creationOf = [](const OutboxFile& outbox) -> std::optional<OutboxEntry> {
            for (const OutboxEntry& entry : outbox.entries) {
                if (entry.operation.as<OutboxOperation::CreateTask>())
                    return entry;
            }
            return std::nullopt;
        };
        const std::optional<OutboxEntry> queued = creationOf(f.onDisk());
        QVERIFY(queued && !queued->sentAt);

        auto busy = std::make_shared<QSemaphore>();
        auto storeHeld =
            watch(f.session->offlineSync().store()->perform([busy](OfflineStoreCore&) { busy->acquire(); }));
        std::optional<OutboxEntry> onDiskWhenReceived;
        f.comeBack([&](const QString& method, const QString& path) -> std::optional<Fault> {
            if (method == QLatin1String("POST") && path == QLatin1String("projects/1/tasks") && !onDiskWhenReceived)
                onDiskWhenReceived = creationOf(f.onDisk());
            return std::nullopt;
        });
        // The replay holds the creation: either its request is on its way, or it waits for the write.
        QTRY_VERIFY(f.session->offlineSync().inFlightEntryID() == queued->id);
        QTRY_VERIFY(onDiskWhenReceived || ServerTesting::requestsInFlight(f.client()) == 0);
        busy->release();
        QVERIFY(waitUntilFinished(storeHeld));
        QVERIFY(f.drained());

        QVERIFY(onDiskWhenReceived);
        QVERIFY(onDiskWhenReceived->operation.as<OutboxOperation::CreateTask>());
        QVERIFY(onDiskWhenReceived->sentAt);
        QCOMPARE(f.serverCount(QStringLiteral("Buy milk")), 1);
        QCOMPARE(f.vikunja->task(10)->task.priority, qint64(behindAChange ? TaskPriority::high : TaskPriority::unset));
    }

    // A creation marked as sent while the change before it went out, whose own turn never came (the network went
    // first, and the app was quit): the next launch creates it once.
    void aCreationMarkedBeforeItsTurnIsMadeOnce()
    {
        OfflineRun f;
        f.addServerTask(10, QStringLiteral("Renew passport"));
        QVERIFY(f.run(f.session->restore()));
        QVERIFY(f.settled());
        f.goOffline();
        QVERIFY(f.run(f.session->setPriority(10, TaskPriority::high)));
        QVERIFY(f.createdOffline(QStringLiteral("Buy milk"), false).id < 0);
        QVERIFY(f.settled());
        QCOMPARE(f.queuedKinds(), (QStringList{"update 10", "create -1"}));

        f.comeBack([](const QString& method, const QString&) -> std::optional<Fault> {
            if (method == QLatin1String("GET"))
                return std::nullopt;
            return Fault::unreachable;
        });
        QTRY_VERIFY(f.faultsMet > 0 && f.session->isOffline() && !f.session->offlineSync().activeDrain());
        *f.serverBack = false;
        f.goOffline();
        QVERIFY(f.settled());
        QVERIFY(f.relaunch());
        QCOMPARE(f.queuedKinds(), (QStringList{"update 10", "create -1"}));

        f.comeBack();
        QVERIFY(f.drained());
        QCOMPARE(f.taskWrites(), (QStringList{"PATCH tasks/10", "POST projects/1/tasks"}));
        QCOMPARE(f.serverCount(QStringLiteral("Buy milk")), 1);
        QCOMPARE(f.vikunja->task(10)->task.priority, qint64(TaskPriority::high));
        QVERIFY(f.noLocalIDs());
        QVERIFY(!f.session->errorMessage());
    }

    // Offline, a change and then "Milk" with a note; the server comes back for reads only, so the creation's turn
    // never comes while it is marked ahead; another member adds their own "Milk"; the next launch makes the user's
    // task with its note and leaves the other member's alone. The mark is taken back when the replay stops, and a
    // mark left by a process killed first reaches only as far as the request's due time.
    void aQueuedCreationIsNeverTakenForAnotherMembersTask_data()
    {
        QTest::addColumn<bool>("killedWithTheMark");
        QTest::newRow("the replay stopped before its turn") << false;
        QTest::newRow("killed with the mark made ahead on disk") << true;
    }
    void aQueuedCreationIsNeverTakenForAnotherMembersTask()
    {
        QFETCH(bool, killedWithTheMark);
        const QString title = QStringLiteral("Milk");
        OfflineRun f;
        f.addServerTask(10, QStringLiteral("Renew passport"));
        // On this machine's clock, as the server's.
        QVERIFY(f.relaunch());
        QVERIFY(f.settled());
        f.goOffline();
        QVERIFY(f.run(f.session->setPriority(10, TaskPriority::high)));
        const auto milk =
            runToEnd(f.session->createTaskAndReturn(title, QStringLiteral("2 l, oat"), std::nullopt, kProject, false));
        QVERIFY(milk.get() && milk.get()->id < 0);
        QVERIFY(f.settled());
        QCOMPARE(f.queuedKinds(), (QStringList{"update 10", "create -1"}));

        // The server answers reads only; one replay.
        f.vikunja->faults = [](const QString& method, const QString&) -> std::optional<Fault> {
            if (method == QLatin1String("GET"))
                return std::nullopt;
            return Fault::unreachable;
        };
        QVERIFY(f.run(f.session->drainOutbox()));
        QVERIFY(f.session->isOffline());
        QVERIFY(f.settled());
        QCOMPARE(f.queuedKinds(), (QStringList{"update 10", "create -1"}));
        // No request of the creation left: nothing on disk says one may have.
        QCOMPARE(f.onDisk().entries.value(1).sentAt, std::nullopt);
        QVERIFY(f.vikunja->writes().isEmpty());

        StatefulVikunja::TaskRow other;
        other.task.id = 50;
        other.task.title = title;
        other.task.description = QStringLiteral("For the office");
        other.task.projectID = kProject;
        other.task.index = 50;
        other.task.created = f.vikunja->serverNow();
        other.task.updated = other.task.created;
        f.vikunja->tasks.append(other);

        QVERIFY(f.relaunch([&] {
            if (killedWithTheMark) {
                // As a process killed while the change went out, ten minutes before the other member's task, left it.
                OutboxFile left = f.onDisk();
                const Instant markedAt = systemClock()().addSecs(-600);
                left.entries[1].sentAt = markedAt;
                left.entries[1].replyDueBy = markedAt.addSecs(90);
                OfflineStoreCore(f.workspacePath(), f.serverURL(), QStringLiteral("ada")).saveOutbox(left);
            }
            f.comeBack();
        }));
        QVERIFY(f.drained());
        QCOMPARE(f.taskWrites(), (QStringList{"PATCH tasks/10", "POST projects/1/tasks"}));
        const QList<StatefulVikunja::TaskRow> rows = f.serverTasks(title);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).task.id, 50);
        QCOMPARE(rows.at(0).task.description.toString(), QStringLiteral("For the office"));
        QVERIFY(rows.at(1).task.description.toString().contains(QLatin1String("2 l, oat")));
        QCOMPARE(f.vikunja->task(10)->task.priority, qint64(TaskPriority::high));
        QVERIFY(f.noLocalIDs());
        QVERIFY(!f.session->errorMessage());
    }

    // A creation and its completion both reached the server, and the app was killed before the outbox was saved:
    // the next launch finds the task among the done ones (behind a hundred and twenty completed since) and makes
    // nothing twice.
    void aCreationCompletedBeforeAKillIsNotMadeAgain()
    {
        const QString title = QStringLiteral("Buy milk");
        OfflineRun f;
        QVERIFY(f.run(f.session->restore()));
        QVERIFY(f.settled());
        f.goOffline();
        const VikunjaTask milk = f.createdOffline(title, false);
        QVERIFY(milk.id < 0);
        QVERIFY(f.run(f.session->toggleDone(milk.id)));
        QVERIFY(f.settled());
        QCOMPARE(f.queuedKinds(), (QStringList{"create -1", "update -1"}));

        // What the server made of both requests, and tasks completed since on other devices.
        const Instant now = f.vikunja->serverNow();
        StatefulVikunja::TaskRow made;
        made.task.id = 60;
        made.task.title = title;
        made.task.projectID = kProject;
        made.task.index = 60;
        made.task.created = now.addSecs(-4);
        made.task.updated = now.addSecs(-3);
        made.task.done = true;
        made.task.doneAt = now.addSecs(-3);
        f.vikunja->tasks.append(made);
        for (qint64 id = 61; id < 181; ++id) {
            StatefulVikunja::TaskRow since;
            since.task.id = id;
            since.task.title = QStringLiteral("Done elsewhere %1").arg(id);
            since.task.projectID = kProject;
            since.task.index = id;
            since.task.created = now.addSecs(-2);
            since.task.done = true;
            since.task.doneAt = now.addSecs(-1);
            f.vikunja->tasks.append(since);
        }

        QVERIFY(f.relaunch([&] {
            // The outbox as the killed replay left it: the creation marked right before its request.
            OutboxFile left = f.onDisk();
            const Instant sentAt = systemClock()().addSecs(-5);
            left.entries[0].sentAt = sentAt;
            left.entries[0].replyDueBy = sentAt.addSecs(30);
            OfflineStoreCore(f.workspacePath(), f.serverURL(), QStringLiteral("ada")).saveOutbox(left);
            f.comeBack();
        }));
        QVERIFY(f.drained());
        QCOMPARE(f.serverCount(title), 1);
        QVERIFY(!f.taskWrites().contains(QStringLiteral("POST projects/1/tasks")));
        QVERIFY(f.vikunja->task(60)->task.done);
        QVERIFY(f.noLocalIDs());
        QVERIFY(!f.session->errorMessage());
        QVERIFY(f.onDisk().entries.isEmpty());
    }

    // A change the server refused, and the app quit before the replay's end (another change still on its way, or
    // the reload that ends the replay): the next launch shows the refusal once, and the one after that does not.
    void aRefusalIsShownAfterAQuitBeforeTheReplaysEnd_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("heldPath");
        QTest::newRow("another change on its way") << "PATCH"
                                                   << "/api/v2/tasks/11";
        QTest::newRow("the reload at the end") << "GET"
                                               << "/api/v2/tasks";
    }
    void aRefusalIsShownAfterAQuitBeforeTheReplaysEnd()
    {
        QFETCH(QString, method);
        QFETCH(QString, heldPath);
        OfflineRun f;
        f.addServerTask(10, QStringLiteral("Renew passport"));
        f.addServerTask(11, QStringLiteral("Call bank"));
        QVERIFY(f.run(f.session->restore()));
        QVERIFY(f.settled());
        f.goOffline();
        QVERIFY(f.run(f.session->setPriority(10, TaskPriority::high)));
        QVERIFY(f.run(f.session->setPriority(11, TaskPriority::low)));
        QVERIFY(f.settled());

        bool held = false;
        QObject::connect(&f.server, &VikunjaTestServer::requestReceived, [&](const RecordedRequest& request) {
            held = held || (request.method == method.toLatin1() && request.path == heldPath);
        });
        f.server.hold(method, heldPath);
        f.comeBack(faultOn(QStringLiteral("PATCH"), QStringLiteral("tasks/10"), Fault::serverError));
        QTRY_VERIFY(held && f.faultsMet == 1);
        QVERIFY(f.session->offlineSync().activeDrain());
        // The quit: what is still on its way is given a moment, then the app is gone.
        QVERIFY(f.run(f.session->offlineSync().settlePendingWrites(20ms)));
        QVERIFY(!f.session->errorMessage());
        QVERIFY(f.relaunch([&] { f.server.release(method, heldPath); }));
        QVERIFY(f.drained());
        QCOMPARE(f.session->errorTitle(), std::optional(kAlertTitle));
        QCOMPARE(f.session->errorMessage(), std::optional(QStringLiteral("Renew passport: Internal Server Error")));
        QCOMPARE(f.vikunja->task(11)->task.priority, qint64(TaskPriority::low));

        SessionTesting::of(f.session).setErrorMessage(std::nullopt);
        SessionTesting::of(f.session).setErrorTitle(std::nullopt);
        QVERIFY(f.relaunch());
        QVERIFY(f.drained());
        QVERIFY(!f.session->errorMessage());
        QVERIFY(f.onDisk().unreportedFailures.isEmpty());
    }

    // The detail read of a task whose change still waits in the outbox (the server answers again, the retry has
    // not run yet) shows the queued change, and the next change of the task builds on it: the server ends with both.
    void aDetailReadKeepsTheQueuedChange_data()
    {
        QTest::addColumn<bool>("label");
        QTest::newRow("priority queued") << false;
        QTest::newRow("label queued") << true;
    }
    void aDetailReadKeepsTheQueuedChange()
    {
        QFETCH(bool, label);
        OfflineRun f;
        f.addServerTask(10, QStringLiteral("Renew passport"));
        QVERIFY(f.run(f.session->restore()));
        QVERIFY(f.settled());
        f.goOffline();
        if (label)
            QVERIFY(f.run(f.session->setLabel(10, 7, true)));
        else
            QVERIFY(f.run(f.session->setPriority(10, TaskPriority::high)));
        QVERIFY(f.session->isOffline());

        f.vikunja->faults = {};
        SessionTesting::of(f.session).setSelectedTaskID(10);
        QVERIFY(f.run(f.session->loadTaskDetail(10)));
        const VikunjaTask shown = f.shown(QStringLiteral("Renew passport"));
        QCOMPARE(shown.priority, qint64(label ? TaskPriority::unset : TaskPriority::high));
        QCOMPARE(shown.labels.size(), label ? 1 : 0);
        QVERIFY(f.run(f.session->toggleFavorite(10)));

        f.comeBack();
        QVERIFY(f.drained());
        const StatefulVikunja::TaskRow* row = f.vikunja->task(10);
        QVERIFY(row->task.isFavorite);
        QCOMPARE(row->task.priority, qint64(label ? TaskPriority::unset : TaskPriority::high));
        QCOMPARE(labelIDs(row), label ? QList<qint64>{7} : QList<qint64>{});
        QVERIFY(!f.session->errorMessage());
    }

    // A change the server refuses names its task in the alert, also when the task has left the list meanwhile
    // (completed, or deleted) and the app was started again over its files.
    void aRefusedChangeNamesItsTaskOffTheList_data()
    {
        QTest::addColumn<bool>("deletion");
        QTest::newRow("label change of a task completed since") << false;
        QTest::newRow("deletion") << true;
    }
    void aRefusedChangeNamesItsTaskOffTheList()
    {
        QFETCH(bool, deletion);
        OfflineRun f;
        f.addServerTask(10, QStringLiteral("Renew passport"));
        QVERIFY(f.run(f.session->restore()));
        QVERIFY(f.settled());
        f.goOffline();
        if (deletion) {
            QVERIFY(f.run(f.session->deleteTask(f.shown(QStringLiteral("Renew passport")))));
        } else {
            QVERIFY(f.run(f.session->setLabel(10, 7, true)));
            QVERIFY(f.run(f.session->toggleDone(10)));
        }
        QVERIFY(f.relaunch());
        QVERIFY(f.shown(QStringLiteral("Renew passport")).title.isEmpty());

        f.comeBack(deletion
                       ? faultOn(QStringLiteral("DELETE"), QStringLiteral("tasks/10"), Fault::serverError)
                       : faultOn(QStringLiteral("PUT"), QStringLiteral("tasks/10/labels/bulk"), Fault::serverError));
        QVERIFY(f.drained());
        QCOMPARE(f.faultsMet, 1);
        QCOMPARE(f.session->errorTitle(), std::optional(kAlertTitle));
        QCOMPARE(f.session->errorMessage(), std::optional(QStringLiteral("Renew passport: Internal Server Error")));
    }

    // A thousand changes of every kind across a hundred tasks created offline and twenty the server had, kept
    // over a relaunch, then sent with a fault every so often: the server ends as the user left things.
    void aThousandChangesSurviveARelaunchAndFaults()
    {
        OfflineRun f;
        for (qint64 id = 10; id < 30; ++id)
            f.addServerTask(id, QStringLiteral("Server task %1").arg(id));
        QVERIFY(f.run(f.session->restore()));
        QVERIFY(f.settled());
        f.goOffline();

        struct Expected
        {
            QString title;
            bool done = false;
            qint64 priority = 0;
            QList<qint64> labels;
            bool deleted = false;
        };
        const auto named = [](const QString& title) {
            Expected want;
            want.title = title;
            return want;
        };
        QMap<qint64, Expected> expected; // by the id the session shows
        for (qint64 id = 10; id < 30; ++id)
            expected.insert(id, named(QStringLiteral("Server task %1").arg(id)));
        const auto live = [&] {
            QList<qint64> ids;
            for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
                if (!it->deleted && !it->done)
                    ids.append(it.key());
            }
            return ids;
        };

        QRandomGenerator changes(24);
        int created = 0;
        for (int change = 0; change < 1000; ++change) {
            const QList<qint64> open = live();
            const bool create =
                created < 100 && (open.isEmpty() || changes.bounded(9) == 0 || 1000 - change <= 100 - created);
            if (create) {
                const QString title = QStringLiteral("Offline %1").arg(++created);
                const auto task =
                    runToEnd(f.session->createTaskAndReturn(title, QString(), std::nullopt, kProject, false)).get();
                QVERIFY(task && task->id < 0);
                expected.insert(task->id, named(title));
                continue;
            }
            const qint64 id = open.at(changes.bounded(int(open.size())));
            Expected& want = expected[id];
            const int kind = changes.bounded(100);
            if (kind < 40) {
                VikunjaTask task =
                    f.session->tasks().value(std::find_if(f.session->tasks().cbegin(), f.session->tasks().cend(),
                                                          [id](const VikunjaTask& t) { return t.id == id; }) -
                                             f.session->tasks().cbegin());
                QCOMPARE(task.id, id);
                want.title = QStringLiteral("%1 / %2").arg(want.title.section(u'/', 0, 0).trimmed()).arg(change);
                task.title = want.title;
                QVERIFY(runToEnd(f.session->persistTask(task, TaskFieldSet::all(false), std::nullopt)).get());
            } else if (kind < 65) {
                want.priority = changes.bounded(6);
                QVERIFY(f.run(f.session->setPriority(id, TaskPriority::clamping(want.priority))));
            } else if (kind < 90) {
                const qint64 label = 7 + changes.bounded(3);
                const bool enable = !want.labels.contains(label);
                if (enable)
                    want.labels.append(label);
                else
                    want.labels.removeAll(label);
                QVERIFY(f.run(f.session->setLabel(id, label, enable)));
            } else if (kind < 95) {
                want.done = true;
                QVERIFY(f.run(f.session->toggleDone(id)));
            } else {
                want.deleted = true;
                const VikunjaTask task =
                    f.session->tasks().value(std::find_if(f.session->tasks().cbegin(), f.session->tasks().cend(),
                                                          [id](const VikunjaTask& t) { return t.id == id; }) -
                                             f.session->tasks().cbegin());
                QCOMPARE(task.id, id);
                QVERIFY(f.run(f.session->deleteTask(task)));
            }
        }
        QCOMPARE(created, 100);
        QVERIFY(f.vikunja->writes().isEmpty());

        QVERIFY(f.relaunch());
        QVERIFY(f.session->isOffline());
        const qint64 selected = live().constFirst();
        QVERIFY(selected < 0);
        SessionTesting::of(f.session).setSelectedTaskID(selected);

        // Now and then a write meets a fault that loses nothing: a creation cut after the server applied it is found
        // there before it is sent again, and a deletion sent again finds its task gone, which counts as done.
        f.comeBack(
            [faults = QRandomGenerator(7)](const QString& method, const QString& path) mutable -> std::optional<Fault> {
                if (method == QLatin1String("GET") || !path.contains(QLatin1String("tasks")) || faults.bounded(15) != 0)
                    return std::nullopt;
                switch (faults.bounded(4)) {
                case 0:
                    return Fault::unreachable;
                case 1:
                    return Fault::expiredToken;
                case 2:
                    return Fault::dropAfterApply;
                default:
                    return Fault::dropBeforeApply;
                }
            });
        QVERIFY(f.drained());
        QVERIFY2(f.faultsMet >= 5, qPrintable(QString::number(f.faultsMet)));

        int kept = 0;
        for (const Expected& want : std::as_const(expected)) {
            if (want.deleted) {
                QCOMPARE(f.serverCount(want.title), 0);
                continue;
            }
            ++kept;
            QCOMPARE(f.serverCount(want.title), 1);
            const StatefulVikunja::TaskRow* row = f.vikunja->taskTitled(want.title);
            QCOMPARE(row->task.done, want.done);
            QCOMPARE(row->task.priority, want.priority);
            QList<qint64> labels = want.labels;
            std::sort(labels.begin(), labels.end());
            QCOMPARE(labelIDs(row), labels);
        }
        QCOMPARE(f.vikunja->tasks.size(), kept);

        // The session shows the server's open tasks under their server ids, the selection among them.
        QVERIFY(f.noLocalIDs());
        QStringList shown;
        for (const VikunjaTask& task : f.session->tasks())
            shown.append(task.title);
        QStringList open;
        for (const StatefulVikunja::TaskRow& row : std::as_const(f.vikunja->tasks)) {
            if (!row.task.done)
                open.append(row.task.title);
        }
        shown.sort();
        open.sort();
        QCOMPARE(shown, open);
        const StatefulVikunja::TaskRow* selectedRow = f.vikunja->taskTitled(expected.value(selected).title);
        QVERIFY(selectedRow);
        QCOMPARE(f.session->selectedTaskID(), std::optional(selectedRow->task.id));
        QVERIFY(!f.session->errorMessage());
        const OutboxFile saved = OfflineStoreCore(f.workspacePath(), f.serverURL(), QStringLiteral("ada")).loadOutbox();
        QVERIFY(saved.entries.isEmpty());
        QVERIFY(saved.idMap.isEmpty());
    }
};

QTEST_MAIN(TestReplayEndToEnd)
#include "tst_replayendtoend.moc"
