/*
 * Supplies two fixtures and the measures to judge their painting. `galaxy` lays out a fixed
 * project list, while `system` lays out fixed tasks in fixed buckets and derives a state for each
 * body against the constant `now`. Project, bucket and view ids are repeated across the builders
 * as plain numbers, so a change to one has to be carried to the others. The last helpers turn a
 * widget into an image and compare its colours.
 */
#pragma once

// Charts for the canvas and stage tests, laid out by the real layouts from small hand-made projects and tasks.

#include "Constellation/BodyState.h"
#include "Constellation/ConstellationStarField.h"
#include "Constellation/GalaxyLayout.h"
#include "Constellation/SystemLayout.h"

#include <QColor>
#include <QImage>
#include <QWidget>

namespace ChartTesting {

inline Project project(qint64 id, const QString& title, qint64 parent = 0, const QString& hex = {})
{
    Project p;
    p.id = id;
    p.title = title;
    p.parentProjectID = parent;
    p.position = double(id);
    p.hexColor = hex;
    return p;
}

// Twelve projects: own, seeded and inherited colours, one archived, two favourites, a long title.
inline QList<Project> galaxyProjects()
{
    // Reports sits under Work and Quarterly numbers under Reports, which gives a chain two levels
    // below a top project; Garden and Kitchen share Home as their parent.
    QList<Project> list{
        project(1, QStringLiteral("Inbox"), 0, QStringLiteral("e8edff")),
        project(2, QStringLiteral("Work"), 0, QStringLiteral("3a86ff")),
        project(3, QStringLiteral("Reports"), 2),
        project(4, QStringLiteral("Quarterly numbers"), 3),
        project(5, QStringLiteral("Home"), 0, QStringLiteral("ff006e")),
        project(6, QStringLiteral("Garden"), 5, QStringLiteral("0ead69")),
        project(7, QStringLiteral("Old stuff"), 0, QStringLiteral("000000")),
        project(8, QStringLiteral("A rather long project title that gets cut"), 0),
        project(9, QStringLiteral("Reading"), 0, QStringLiteral("ffbe0b")),
        project(10, QStringLiteral("Travel"), 0),
        project(11, QStringLiteral("Kitchen"), 5),
        project(12, QStringLiteral("Errands"), 0, QStringLiteral("8338ec")),
    };
    // Indexes run one below the ids: 6 is project 7 (Old stuff), 8 is project 9 (Reading) and 1 is
    // project 2 (Work). Inserting a project earlier in the list would shift these flags to others.
    list[6].isArchived = true;
    list[8].isFavorite = true;
    list[1].isFavorite = true;
    return list;
}

inline GalaxyModel galaxy()
{
    return GalaxyLayout::build(galaxyProjects());
}

// A fixed instant in place of the clock, so due dates set relative to it give the same states on
// every run.
inline const Instant now = Instant::fromMSecs(1'780'000'000'000);

inline VikunjaTask task(qint64 id, const QString& title, qint64 bucket)
{
    VikunjaTask t(id, title);
    // Matches the id of `systemProject`.
    t.projectID = 1;
    t.bucketID = bucket;
    return t;
}

// A laid-out system with its bodies as a flat list and their states keyed by task id, so a test
// can look up a body's state through `body.task.id`.
struct System
{
    SystemModel model;
    QList<SystemBody> bodies;
    QHash<qint64, BodyState> states;
};

// Three buckets of view 7, the middle one over its limit of 2.
inline QList<Bucket> systemBuckets()
{
    QList<Bucket> buckets;
    for (int i = 0; i < 3; ++i) {
        Bucket b;
        // Gives ids 100, 101 and 102, which `systemTasks` refers to by number.
        b.id = 100 + i;
        b.title = QList<QString>{QStringLiteral("To Do"), QStringLiteral("Doing"), QStringLiteral("Done")}[i];
        b.position = i;
        b.projectViewID = 7;
        // Only bucket 101 gets a limit. Tasks 4, 5 and 6 go there, so it holds three against a
        // limit of 2.
        b.limit = i == 1 ? 2 : 0;
        buckets.append(b);
    }
    return buckets;
}

// A planet with two moons, stations done, blocked, overdue and due soon, progress, labels and an identifier, and
// one task outside every bucket.
inline QList<VikunjaTask> systemTasks()
{
    VikunjaTask planet = task(1, QStringLiteral("Plan the launch"), 100);
    planet.priority = 4;
    planet.percentDone = 0.5;
    planet.identifier = QStringLiteral("#1");
    VikunjaLabel red;
    red.id = 1;
    red.hexColor = QStringLiteral("ff3b30");
    VikunjaLabel plain;
    plain.id = 2;
    planet.labels = {red, plain};
    VikunjaTask moonA = task(2, QStringLiteral("Draft the note"), 100);
    VikunjaTask moonB = task(3, QStringLiteral("Book the hall"), 100);
    moonB.done = true;
    // The family is linked from both sides, the planet naming its subtasks and each moon its
    // parent. The related entries are stubs built from an id alone; the full tasks are the ones
    // returned below.
    planet.relatedTasks[QStringLiteral("subtask")] = {VikunjaTask(2), VikunjaTask(3)};
    moonA.relatedTasks[QStringLiteral("parenttask")] = {VikunjaTask(1)};
    moonB.relatedTasks[QStringLiteral("parenttask")] = {VikunjaTask(1)};
    VikunjaTask overdue = task(4, QStringLiteral("Pay the invoice"), 101);
    // One day before `now`, while the next task is due one hour after it: 86'400'000 ms and
    // 3'600'000 ms.
    overdue.dueDate = Instant::fromMSecs(now.msecsSinceEpoch - 86'400'000);
    VikunjaTask dueSoon = task(5, QStringLiteral("Call the plumber"), 101);
    dueSoon.dueDate = Instant::fromMSecs(now.msecsSinceEpoch + 3'600'000);
    dueSoon.hexColor = QStringLiteral("#fd8a09");
    VikunjaTask blocked = task(6, QStringLiteral("Paint the fence"), 101);
    // Points at the overdue task 4, which is left open.
    blocked.relatedTasks[QStringLiteral("blocked")] = {VikunjaTask(4)};
    VikunjaTask done = task(7, QStringLiteral("Fix the tap"), 102);
    done.done = true;
    done.hexColor = QStringLiteral("3a86ff");
    // No bucket in `systemBuckets` has id 999, as theirs end at 102.
    VikunjaTask loose = task(8, QStringLiteral("Somewhere else"), 999);
    return {planet, moonA, moonB, overdue, dueSoon, blocked, done, loose};
}

inline Project systemProject()
{
    return project(1, QStringLiteral("Launch"), 0, QStringLiteral("ffbe0b"));
}

// `systemTasks` laid out in `systemBuckets`.
inline System system()
{
    System s;
    // The 7 has to equal the `projectViewID` set in `systemBuckets`.
    s.model = SystemLayout::build(systemProject(), systemTasks(), systemBuckets(), 7, {}, false);
    s.bodies = s.model.allBodies();
    // Takes the tasks from the laid-out bodies rather than from `systemTasks`, so `states` has an
    // entry for each body in `bodies`.
    for (const SystemBody& body : s.bodies)
        s.states.insert(body.task.id, BodyState::derive(body.task, now, 2));
    return s;
}

// How far two colours lie apart, channel by channel, at most.
inline int distance(const QColor& a, const QColor& b)
{
    // The largest single difference, not the sum: (10, 20, 30) against (13, 18, 30) gives 3. Alpha
    // is ignored.
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

inline QImage picture(QWidget* widget)
{
    // Grabbing renders the widget with its children. On a scaled display the image can have more
    // pixels than the widget's logical size, so positions need the device pixel ratio.
    return widget->grab().toImage();
}

inline int brightness(const QColor& c)
{
    // A plain sum from 0 for black to 765 for white, with no weighting by channel and alpha left
    // out.
    return c.red() + c.green() + c.blue();
}

} // namespace ChartTesting
