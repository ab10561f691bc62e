/*
 * Builds one fixed signed-in session that the launcher tests share, so that they can write
 * expected titles, orders and scores as literals. Constructing the struct fills the session with
 * its projects, filter, label and tasks; rows() then asks the view's static filter for the rows of
 * that session, and launcherTitles() reduces them to titles that compare as a plain string list. A
 * test that needs other data overwrites one part after construction and keeps the rest.
 */
#pragma once

// A signed-in server session with nested projects, an archived one, saved filters, labels and tasks whose titles
// and identifiers exercise every launcher score.

#include "BackendSession.h"
#include "SessionTesting.h"

#include "UI/Launcher/CommandLauncherView.h"

// The id is taken as given, so a negative one (-2 below) can stand for a saved filter; an omitted
// color stays an empty string.
inline Project launcherProject(qint64 id, const QString& title, const QString& hex = {}, bool archived = false)
{
    Project project;
    project.id = id;
    project.title = title;
    project.hexColor = hex;
    project.isArchived = archived;
    project.maxPermission = 1;
    return project;
}

struct LauncherSession : BackendSession
{
    LauncherSession()
    {
        const Project home = launcherProject(5, QStringLiteral("Home"), QStringLiteral("4a90d9"));
        const Project garden = launcherProject(6, QStringLiteral("Garden"), QStringLiteral("e8a33d"));
        const Project old = launcherProject(7, QStringLiteral("Old Stuff"), {}, true);
        // The archived project is among the paths and in the map by id but not among the writable
        // paths. The expected lists leave it out, so they depend on its archived flag.
        SessionTesting::of(session).setProjectPaths({ProjectPath{home, QStringLiteral("Home")},
                                                     ProjectPath{garden, QStringLiteral("Home / Garden")},
                                                     ProjectPath{old, QStringLiteral("Old Stuff")}});
        SessionTesting::of(session).setWritableProjectPaths(
            {ProjectPath{home, QStringLiteral("Home")}, ProjectPath{garden, QStringLiteral("Home / Garden")}});
        SessionTesting::of(session).setProjectsByID({{5, home}, {6, garden}, {7, old}});
        Project filter = launcherProject(-2, QStringLiteral("Due soon"));
        SessionTesting::of(session).setSavedFilters({filter});
        // Tags are the labels the open tasks carry.
        const VikunjaLabel urgent{30, QStringLiteral("Urgent"), QStringLiteral("ff0000")};
        withLabels({urgent});

        VikunjaTask report = taskNamed(1, QStringLiteral("Report"));
        report.labels = {urgent};
        // The third argument puts this task in Garden (6); the others take the default project.
        VikunjaTask weekly = taskNamed(2, QStringLiteral("Weekly report"), 6);
        VikunjaTask reports = taskNamed(3, QStringLiteral("Reports due"));
        VikunjaTask coded = taskNamed(12, QStringLiteral("Call Ana"));
        coded.identifier = QStringLiteral("HOME-4");
        // The title begins with "#12" too, but a "#12" query has to find this task through its
        // identifier.
        VikunjaTask numbered = taskNamed(40, QStringLiteral("#12 report"));
        numbered.identifier = QStringLiteral("HOME-12");
        VikunjaTask inside = taskNamed(5, QStringLiteral("Misreported"));
        withTasks({report, weekly, reports, coded, numbered, inside});
    }

    QList<LauncherRow> rows(CommandLauncherMode mode, const QString& query, bool constellation = true)
    {
        return CommandLauncherView::filteredRows(mode, query, session.get(), constellation);
    }
};

inline QStringList launcherTitles(const QList<LauncherRow>& rows)
{
    QStringList titles;
    for (const LauncherRow& row : rows)
        titles.append(row.title);
    return titles;
}
