#pragma once

// The star chart's state over a real signed-in session and the in-memory backend, for the tests that drive its
// loads, its following of the session and its task actions without painting.

#include "BackendSession.h"

#include "UI/Constellation/ConstellationScreenState.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

namespace ChartStateTesting {

inline const QString kUnreachable =
    QStringLiteral("Kovra can’t reach the server right now. The constellation can only change tasks while it can.");
inline const QString kReadOnly =
    QStringLiteral("This task can’t be changed. Its project is read-only for your account.");

inline Project project(qint64 id, const QString& title, qint64 parent = 0)
{
    Project p;
    p.id = id;
    p.title = title;
    p.parentProjectID = parent;
    p.position = double(id);
    return p;
}

inline ProjectView kanban(qint64 id, const QString& title, double position, BucketConfigurationMode mode)
{
    ProjectView v;
    v.id = id;
    v.projectID = 5;
    v.title = title;
    v.viewKind = ProjectViewKind::kanban;
    v.bucketConfigurationMode = mode;
    v.position = position;
    return v;
}

inline Bucket bucket(qint64 id, qint64 viewID, const QString& title)
{
    Bucket b;
    b.id = id;
    b.title = title;
    b.projectViewID = viewID;
    b.position = double(id);
    return b;
}

// Home (5) with Garden (6) under it and Shed (9) under Garden; Work (8) is read-only. Home has two kanban views,
// "Status" (11: buckets 101 and 102, sorted by hand) before "Energy" (13: bucket 131, filled by a filter), and a
// list view. Tasks 1 and 2 are Home's, in buckets 101 and 102 of "Status"; 3 is Garden's, 4 Work's.
struct ChartState : BackendSession
{
    QList<VikunjaTask> revealed;
    std::unique_ptr<ConstellationScreenState> state;

    ChartState()
    {
        const QList<Project> projects{project(5, QStringLiteral("Home")), project(6, QStringLiteral("Garden"), 5),
                                      project(8, QStringLiteral("Work")), project(9, QStringLiteral("Shed"), 6)};
        AppSession::ProjectsByID byID;
        for (const Project& p : projects)
            byID.insert(p.id, p);
        SessionTesting::of(session).setProjects(projects);
        SessionTesting::of(session).setProjectsByID(byID);
        SessionTesting::of(session).setWritableProjectIDs({5, 6, 9});
        backend->projects = projects;

        ProjectView list;
        list.id = 12;
        list.projectID = 5;
        list.viewKind = ProjectViewKind::list;
        backend->views = {kanban(13, QStringLiteral("Energy"), 2, BucketConfigurationMode::filter), list,
                          kanban(11, QStringLiteral("Status"), 1, BucketConfigurationMode::manual)};
        backend->buckets = {bucket(101, 11, QStringLiteral("To Do")), bucket(102, 11, QStringLiteral("Doing")),
                            bucket(131, 13, QStringLiteral("Low"))};
        backend->memberships = {{1, {ConstellationBucketMembership{101, 11}}},
                                {2, {ConstellationBucketMembership{102, 11}}}};

        VikunjaTask passport = taskNamed(1, QStringLiteral("Renew passport"));
        passport.priority = 3;
        VikunjaTask report = taskNamed(4, QStringLiteral("Quarterly report"), 8);
        report.priority = 4;
        withTasks({passport, taskNamed(2, QStringLiteral("Call bank")), taskNamed(3, QStringLiteral("Prune roses"), 6),
                   report});

        state = std::make_unique<ConstellationScreenState>(session.get(),
                                                           [this](const VikunjaTask& task) { revealed.append(task); });
    }
    ~ChartState() { state.reset(); }

    // Follows what the session's changes have asked for so far.
    void flush() { state->flushChanges(); }
    // Spins until no load of the chart and no change of a task runs, then runs the hooks.
    bool settle()
    {
        const bool quiet = QTest::qWaitFor(
            [this] {
                return !state->loadingRequest() && session->mutatingTaskIDs().isEmpty() && backend->heldCount() == 0;
            },
            30000);
        flush();
        return quiet && !state->loadingRequest();
    }
    // Enters a project's system and waits for its scene.
    bool enter(qint64 projectID)
    {
        state->enterSystem(projectID);
        return settle() && state->scene() && state->scene()->project.id == projectID;
    }
    QList<qint64> sceneIDs() const
    {
        QList<qint64> ids;
        if (state->scene()) {
            for (const VikunjaTask& t : state->scene()->tasks)
                ids.append(t.id);
        }
        return ids;
    }
    VikunjaTask sceneTask(qint64 id) const
    {
        const VikunjaTask* found = state->scene() ? state->scene()->task(id) : nullptr;
        return found ? *found : VikunjaTask();
    }
    // Changes an open task of the session, as an edit elsewhere would.
    void changeOpenTask(qint64 id, const std::function<void(VikunjaTask&)>& change)
    {
        QList<VikunjaTask> tasks = session->tasks();
        for (VikunjaTask& t : tasks) {
            if (t.id == id)
                change(t);
        }
        SessionTesting::of(session).setTasks(tasks);
    }
    int loads() const { return int(backend->callsOf(QStringLiteral("loadConstellationSystem")).size()); }
};

} // namespace ChartStateTesting
