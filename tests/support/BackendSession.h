#pragma once

// A signed-in server session over a FakeBackend, with projects 5 and 6 writable, for the tests of the session's
// task, label, attachment, relation and comment operations.

#include "FakeBackend.h"
#include "SessionFakes.h"
#include "SessionTesting.h"
#include "TaskOutcome.h"

#include "Offline/OfflineStore.h"
#include "Offline/OutboxFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUrl>

#include <memory>

inline VikunjaTask taskNamed(qint64 id, const QString& title, qint64 projectID = 5)
{
    VikunjaTask t;
    t.id = id;
    t.title = title;
    t.projectID = projectID;
    return t;
}

struct BackendSession : SessionFixture
{
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();

    BackendSession()
    {
        SessionTesting::of(session).setMode(WorkspaceMode::server);
        SessionTesting::of(session).setUsername(QStringLiteral("ada"));
        SessionTesting::of(session).setPhase(SessionPhase::signedIn);
        SessionTesting::of(session).setClient(backend);
        SessionTesting::of(session).setWritableProjectIDs({5, 6});
    }
    ~BackendSession()
    {
        // Saves of the offline files still running would write into a folder that is going away.
        if (const BackgroundTaskHandle last = session->offlineSync().lastSave())
            waitUntilFinished(watch(last->wait()));
    }

    // Puts the session into a state that refuses task changes: "changing" (the given task has a change in flight),
    // "no backend", "moving" (a local workspace moves to a server), "read-only" (only project 6 is writable).
    // Any other text changes nothing.
    void inState(const QString& state, qint64 changingTaskID = 7)
    {
        if (state == QLatin1String("changing"))
            SessionTesting::of(session).setMutatingTaskIDs({changingTaskID});
        if (state == QLatin1String("no backend"))
            SessionTesting::of(session).setClient(nullptr);
        SessionTesting::of(session).setIsConnectingServer(state == QLatin1String("moving"));
        if (state == QLatin1String("read-only"))
            SessionTesting::of(session).setWritableProjectIDs({6});
    }

    // The same open tasks in the session and on the backend.
    void withTasks(const QList<VikunjaTask>& tasks)
    {
        SessionTesting::of(session).setTasks(tasks);
        backend->tasks = tasks;
    }
    void withLabels(const QList<VikunjaLabel>& labels)
    {
        SessionTesting::of(session).setLabelCatalog(labels);
        AppSession::LabelsByID byID = session->labelsByID();
        for (const VikunjaLabel& label : labels)
            byID.insert(label.id, label);
        SessionTesting::of(session).setLabelsByID(byID);
        backend->labels = labels;
    }
    void withOfflineStore()
    {
        session->offlineSync().setStore(std::make_shared<OfflineStore>(
            workspacePath(), QUrl(QStringLiteral("https://tasks.example.com")), QStringLiteral("ada")));
    }
    // Changes waiting in the outbox, so that new ones queue behind them.
    void withQueuedChange()
    {
        withOfflineStore();
        session->offlineSync().enqueue(OutboxOperation::deleteTask(99));
    }
    QList<OutboxOperation> queued() const
    {
        QList<OutboxOperation> out;
        if (session->offlineSync().outbox()) {
            for (const OutboxEntry& entry : session->offlineSync().outbox()->entries)
                out.append(entry.operation);
        }
        return out;
    }
    // The session's copy of an open task.
    VikunjaTask openTask(qint64 id) const
    {
        for (const VikunjaTask& task : session->tasks()) {
            if (task.id == id)
                return task;
        }
        return {};
    }
    void clearMessage()
    {
        SessionTesting::of(session).setErrorMessage(std::nullopt);
        SessionTesting::of(session).setErrorTitle(std::nullopt);
    }
    // A message the session shows, as "title: message" ("message" alone without a title), or "" for none.
    QString shown() const
    {
        if (!session->errorMessage())
            return {};
        if (!session->errorTitle())
            return *session->errorMessage();
        return *session->errorTitle() + QStringLiteral(": ") + *session->errorMessage();
    }
};

// Spins the event loop until `condition` holds (or the time is up).
template <class F> bool eventually(F condition, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}
