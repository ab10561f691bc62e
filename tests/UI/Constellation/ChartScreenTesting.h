/*
 * Seeds a session and its backend with the same projects, then builds the screen state over them,
 * so what the session holds and what loads return agree. The constructor does all the seeding
 * before it creates the state; a test then calls `showHome` and reads the scene, or checks
 * `revealed` for the tasks the state handed to its callback.
 */
#pragma once

// The chart screen's state over a signed-in session and a FakeBackend: three projects (Home with a sub-project,
// Work), two kanban views of Home with buckets, and Home's tasks on the backend.

#include "../../Session/BackendSession.h"

#include "UI/Constellation/ConstellationScreenState.h"

#include <QTest>

namespace ChartScreenTesting {

inline Project project(qint64 id, const QString& title, qint64 parent = 0)
{
    Project p;
    p.id = id;
    p.title = title;
    p.parentProjectID = parent;
    p.position = double(id);
    return p;
}

inline ProjectView kanban(qint64 id, const QString& title, double position)
{
    ProjectView v;
    v.id = id;
    // Fixed to 5, the id the constructor gives Home, so these views belong to the project
    // `showHome` enters.
    v.projectID = 5;
    v.title = title;
    v.viewKind = ProjectViewKind::kanban;
    v.position = position;
    return v;
}

inline Bucket bucket(qint64 id, const QString& title, qint64 viewID)
{
    Bucket b;
    b.id = id;
    b.title = title;
    b.projectViewID = viewID;
    return b;
}

struct ChartScreen : BackendSession
{
    QList<VikunjaTask> revealed;
    // Declared after `revealed`, so it is destroyed first, while the list its callback appends to
    // and the base's session still exist.
    std::unique_ptr<ConstellationScreenState> state;

    ChartScreen()
    {
        const QList<Project> projects{project(5, QStringLiteral("Home")), project(6, QStringLiteral("Work")),
                                      project(8, QStringLiteral("Garden"), 5)};
        AppSession::ProjectsByID byID;
        for (const Project& p : projects)
            byID.insert(p.id, p);
        SessionTesting::of(session).setProjects(projects);
        SessionTesting::of(session).setProjectsByID(byID);
        backend->projects = projects;
        backend->views = {kanban(11, QStringLiteral("Board"), 1), kanban(12, QStringLiteral("Plan & Do"), 2)};
        backend->buckets = {bucket(101, QStringLiteral("To Do"), 11), bucket(102, QStringLiteral("Doing"), 11),
                            bucket(121, QStringLiteral("Later"), 12)};
        QList<VikunjaTask> tasks;
        for (qint64 id = 1; id <= 6; ++id) {
            VikunjaTask t = taskNamed(id, QStringLiteral("Task %1").arg(id));
            // Odd ids go to bucket 101 and even ones to 102, so tasks 1, 3 and 5 are in "To Do"
            // and 2, 4 and 6 in "Doing".
            t.bucketID = id % 2 ? 101 : 102;
            tasks.append(t);
        }
        withTasks(tasks);
        state = std::make_unique<ConstellationScreenState>(
            session.get(), [this](const VikunjaTask& task) { revealed.append(task); });
    }

    // Shows the screen and enters Home's system; true once its scene arrived.
    bool showHome()
    {
        state->appear();
        state->enterSystem(5);
        // The wait keeps the event loop running so the load can finish, and gives false after 20
        // seconds. It checks only that a scene exists, not whose it is.
        return QTest::qWaitFor([this] { return state->scene().has_value(); }, 20000);
    }
};

} // namespace ChartScreenTesting
