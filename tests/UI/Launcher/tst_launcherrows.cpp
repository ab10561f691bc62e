// The launcher's rows and ranking without a window, and what each command does: the base lists of both modes,
// the command rows' states, the four scores, task rows and their order, the folded-text map, and every action's
// effect and order of presentations over a session that records its backend calls.
#include "LauncherTesting.h"
#include "SessionTesting.h"

#include "LocalWorkspace/LocalStore.h"

#include <QTest>

using Kind = LauncherAction::Kind;

// Lets the action be a QTest data column and be read back with QFETCH. It has to stand at global
// scope, before its first use as a column.
Q_DECLARE_METATYPE(LauncherAction)

class TestLauncherRows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void quickGoToListsDestinationsInOrder()
    {
        LauncherSession s;
        // A query of spaces and line breaks counts as empty, so the full list comes back in its
        // base order, unranked.
        const QList<LauncherRow> rows = s.rows(CommandLauncherMode::quickGoTo, QStringLiteral("  \n"));
        // Fixed destinations come first, then projects, saved filters and labels. "Old Stuff" is
        // among the session's paths but archived, so it is missing here.
        QCOMPARE(launcherTitles(rows),
                 QStringList({"All Tasks", "Today", "Upcoming", "Forecast", "Favorites", "Completed", "Constellation",
                              "Home", "Garden", "Due soon", "Urgent"}));
        // Indexes 0 to 6 are the fixed destinations, chart included, so the projects start at 7.
        // Their subtitle is the whole path, which tells a nested project from another of the same
        // name.
        QCOMPARE(rows.at(7).subtitle, std::optional<QString>(QStringLiteral("Home")));
        QCOMPARE(rows.at(8).subtitle, std::optional<QString>(QStringLiteral("Home / Garden")));
        QCOMPARE(rows.at(8).projectColor, std::optional<QString>(QStringLiteral("e8a33d")));
        QCOMPARE(rows.at(9).subtitle, std::optional<QString>(QStringLiteral("Filter")));
        QCOMPARE(rows.at(10).subtitle, std::optional<QString>(QStringLiteral("Tag")));
        // A row's identity is what it leads to, label 30, and not its place in the list or its
        // title.
        QCOMPARE(rows.at(10).kind, LauncherRowKind::forDestination(SidebarSelection::label(30)));
        QCOMPARE(rows.at(6).systemImage, QStringLiteral("sparkles"));
        // Destinations work without a selected task and run no command, so they are enabled, not
        // destructive and without a shortcut.
        for (const LauncherRow& row : rows)
            QVERIFY(row.isEnabled && !row.isDestructive && !row.shortcut);

        // The chart switched off, and a workspace without a server: no chart, no saved filters.
        SessionTesting::of(s.session).setMode(WorkspaceMode::local);
        // Two causes act at once: the false argument takes Constellation away and the local mode
        // takes "Due soon", which leaves 9 of the 11 titles.
        QCOMPARE(launcherTitles(s.rows(CommandLauncherMode::quickGoTo, {}, false)),
                 QStringList({"All Tasks", "Today", "Upcoming", "Forecast", "Favorites", "Completed", "Home", "Garden",
                              "Urgent"}));
    }

    void thePaletteListsCommandsThenDestinations()
    {
        LauncherSession s;
        const QList<LauncherRow> rows = s.rows(CommandLauncherMode::commandPalette, {});
        // 27 fixed commands, one move for each of the 2 writable projects, and the 11 destinations
        // that Quick Go To lists: 40 rows.
        QCOMPARE(rows.size(), 27 + 2 + 11);
        const QStringList titles = launcherTitles(rows);
        QCOMPARE(titles.mid(0, 9), QStringList({"New Task", "Quick Go To", "Refresh", "Edit Task", "Complete Task",
                                                "Flag", "Delete Task", "Duplicate Task", "Due Date: Today"}));
        // These spot checks hold the group borders: the due dates fill 8 to 12, the defer dates
        // start at 13 and the priorities end at 23. A row added to one group shifts the indexes
        // after it, here and in the tests below.
        QCOMPARE(titles.at(12), QStringLiteral("Due Date: No Date"));
        QCOMPARE(titles.at(13), QStringLiteral("Defer Until: Today"));
        QCOMPARE(titles.at(23), QStringLiteral("Priority: DO NOW"));
        QCOMPARE(titles.mid(24, 5),
                 QStringList({"Move to Home", "Move to Garden", "New Project", "New Tag", "Settings"}));
        // Index 29 is 27 + 2, the first row after the commands.
        QCOMPARE(titles.at(29), QStringLiteral("All Tasks"));
        // The Linux words of the menus' own key sequences.
        QCOMPARE(rows.at(0).shortcut, std::optional<QString>(QStringLiteral("Ctrl+N")));
        QCOMPARE(rows.at(1).shortcut, std::optional<QString>(QStringLiteral("Ctrl+K")));
        QCOMPARE(rows.at(2).shortcut, std::optional<QString>(QStringLiteral("Ctrl+R")));
        QCOMPARE(rows.at(3).shortcut, std::optional<QString>(QStringLiteral("Ctrl+E")));
        QCOMPARE(rows.at(6).shortcut, std::optional<QString>(QStringLiteral("Ctrl+Backspace")));
        QVERIFY(rows.at(6).isDestructive);
        QCOMPARE(rows.at(24).projectColor, std::optional<QString>(QStringLiteral("4a90d9")));
        // A move is titled by the project's name alone, so the path in the subtitle tells nested
        // projects apart.
        QCOMPARE(rows.at(25).subtitle, std::optional<QString>(QStringLiteral("Home / Garden")));
        QCOMPARE(rows.at(25).kind, LauncherRowKind::forAction(LauncherAction::moveToProject(6)));

        // No task selected: every task command disabled, the first 23 of them saying why.
        for (int index = 3; index < 26; ++index) {
            QVERIFY2(!rows.at(index).isEnabled, qPrintable(titles.at(index)));
            // Rows 24 and 25 are the moves. They are disabled too but keep the project's path as
            // their subtitle, so the reason is expected for rows 3 to 23.
            if (index < 24)
                QCOMPARE(rows.at(index).subtitle, std::optional<QString>(QStringLiteral("Select a task first")));
        }
        // The commands that need no task stay enabled: the first three, and New Project, New Tag
        // and Settings at 26 to 28.
        for (const int index : {0, 1, 2, 26, 27, 28})
            QVERIFY2(rows.at(index).isEnabled, qPrintable(titles.at(index)));
    }

    void commandStatesFollowTheSession_data()
    {
        // The empty state is the plain case, a writable task selected and nothing running; the
        // other words are compared or passed on in the test, so they must match there exactly.
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("enabled"); // among New Task, Refresh, Edit Task, New Project
        QTest::newRow("writable task selected")
            << "" << QStringList({"New Task", "Refresh", "Edit Task", "New Project"});
        QTest::newRow("read-only task") << "read-only" << QStringList({"New Task", "Refresh", "New Project"});
        QTest::newRow("change in flight") << "changing" << QStringList({"New Task", "Refresh", "New Project"});
        QTest::newRow("moving to a server") << "moving" << QStringList({"New Task", "Refresh"});
        // Saving a task blocks the creation of another but not the editing of the selected one;
        // saving structure, in the next row, blocks New Project and leaves both task commands.
        QTest::newRow("saving a task") << "saving task" << QStringList({"Refresh", "Edit Task", "New Project"});
        QTest::newRow("saving structure") << "saving structure" << QStringList({"New Task", "Refresh", "Edit Task"});
    }
    void commandStatesFollowTheSession()
    {
        QFETCH(QString, state);
        QFETCH(QStringList, enabled);
        LauncherSession s;
        // Done and flagged, so that both toggles have to show their reverse wording and symbol
        // below.
        VikunjaTask done = taskNamed(7, QStringLiteral("Pay <b>rent</b> & bills"));
        done.done = true;
        done.isFavorite = true;
        s.withTasks({done});
        SessionTesting::of(s.session).setSelectedTaskID(7);
        s.inState(state, 7);
        // Both flags are written in every case, as false where the state does not name them, so a
        // single one is on at most.
        SessionTesting::of(s.session).setIsSavingTask(state == QLatin1String("saving task"));
        SessionTesting::of(s.session).setIsSavingStructure(state == QLatin1String("saving structure"));
        // The task is in Home, and now only project 6 is writable. Edit Task goes off for this
        // task, while New Task stays on because a writable project is left.
        if (state == QLatin1String("read-only"))
            SessionTesting::of(s.session).setWritableProjectIDs({6});
        const QList<LauncherRow> rows = s.rows(CommandLauncherMode::commandPalette, {});
        // Titles are collected in the order of the rows, so the expected lists must keep it: New
        // Task, Refresh, Edit Task, New Project.
        QStringList actual;
        for (const LauncherRow& row : rows) {
            if (QStringList({"New Task", "Refresh", "Edit Task", "New Project"}).contains(row.title) && row.isEnabled)
                actual.append(row.title);
        }
        QCOMPARE(actual, enabled);
        // Checked in every state: the wording follows the task itself, even where the command is
        // disabled.
        QCOMPARE(rows.at(4).title, QStringLiteral("Reopen Task"));
        QCOMPARE(rows.at(4).systemImage, QStringLiteral("circle"));
        QCOMPARE(rows.at(5).title, QStringLiteral("Remove Flag"));
        QCOMPARE(rows.at(5).systemImage, QStringLiteral("star.slash"));
        // With a task selected the subtitle names it in place of the reason. The markup characters
        // stay in the text as they are, so whoever draws the row has to treat it as plain text.
        QCOMPARE(rows.at(8).subtitle, std::optional<QString>(done.title));
    }

    void scores_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("query");
        // Lower is better: 0 is the whole title, 1 the start of the title, 2 the start of a later
        // word, and 3 a match anywhere else in title or subtitle.
        QTest::addColumn<int>("score"); // -1: no match
        QTest::newRow("equal") << "Today"
                               << ""
                               << "today" << 0;
        // Folding works on both sides: the accents go from the title, and the capitals from title
        // and query.
        QTest::newRow("accents and case folded") << "Föö"
                                                 << ""
                                                 << "FOO" << 0;
        QTest::newRow("full width folded") << "ＡＢＣ"
                                           << ""
                                           << "abc" << 0;
        QTest::newRow("prefix") << "Due Date: Today"
                                << ""
                                << "due" << 1;
        // The title does not start with "today", but its third word does.
        QTest::newRow("word prefix") << "Due Date: Today"
                                     << ""
                                     << "today" << 2;
        // The text stands at the start of the second word, yet no single word can begin with a
        // query that has a space in it, so it counts as mere containment.
        QTest::newRow("a spaced query begins no word") << "Due Date: Today"
                                                       << ""
                                                       << "date: to" << 3;
        // "home" opens the subtitle, but the better scores are for the title alone; a subtitle
        // match gives 3 at best.
        QTest::newRow("in the subtitle") << "Garden"
                                         << "Home / Garden"
                                         << "home" << 3;
        // Neither text holds "home smart" by itself. It is found because title and subtitle are
        // searched as one text with a space between them.
        QTest::newRow("across title and subtitle") << "Home"
                                                   << "Smart List"
                                                   << "home smart" << 3;
        QTest::newRow("inside a word") << "Garden"
                                       << ""
                                       << "arde" << 3;
        QTest::newRow("no match") << "Garden"
                                  << "Tag"
                                  << "zzz" << -1;
    }
    void scores()
    {
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, query);
        QFETCH(int, score);
        LauncherRow row;
        row.title = title;
        // An empty column stands for a row without a subtitle, which is a different value from a
        // subtitle that is empty.
        if (!subtitle.isEmpty())
            row.subtitle = subtitle;
        // matchScore() expects a query that is already folded; the title and subtitle it folds
        // itself. Passing "FOO" as typed would not be a fair test of it.
        const QString normalized = LauncherTextFolds::normalized(query);
        QCOMPARE(CommandLauncherView::matchScore(row, normalized).value_or(-1), score);
        // The view's map of folded texts answers the same.
        LauncherTextFolds folds;
        // Asked twice with one map: the first call meets it empty, the second finds what the first
        // left, and both must agree with the call without a map.
        QCOMPARE(CommandLauncherView::matchScore(row, normalized, &folds).value_or(-1), score);
        QCOMPARE(CommandLauncherView::matchScore(row, normalized, &folds).value_or(-1), score);
    }

    void taskScores_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("score");
        QTest::newRow("equal") << qint64(1) << "Report"
                               << ""
                               << "report" << 0;
        QTest::newRow("prefix") << qint64(1) << "Reports due"
                                << ""
                                << "report" << 1;
        QTest::newRow("word prefix") << qint64(1) << "Weekly report"
                                     << ""
                                     << "report" << 2;
        // The query is the very start of "HOME-4" and still scores 2, not 1: an identifier ranks
        // like a word inside the title, behind titles that begin with the query.
        QTest::newRow("identifier") << qint64(1) << "Call Ana"
                                    << "HOME-4"
                                    << "home-" << 2;
        QTest::newRow("inside") << qint64(1) << "Misreported"
                                << ""
                                << "report" << 3;
        // A hash and a number is an exact lookup, so a hit scores 0 although the title has nothing
        // in common with the query.
        QTest::newRow("hash id") << qint64(12) << "Anything"
                                 << ""
                                 << "#12" << 0;
        // The id is 99, so the hit can only come from the number behind the dash of the
        // identifier.
        QTest::newRow("hash identifier number") << qint64(99) << "Anything"
                                                << "HOME-12"
                                                << "#12" << 0;
        // As plain text this would be a prefix match with score 1. After a hash only id and
        // identifier count, and neither is 12 here.
        QTest::newRow("hash never reads the title") << qint64(99) << "#12 report"
                                                    << ""
                                                    << "#12" << -1;
        QTest::newRow("no match") << qint64(1) << "Report"
                                  << "HOME-1"
                                  << "zzz" << -1;
    }
    void taskScores()
    {
        QFETCH(qint64, id);
        QFETCH(QString, title);
        QFETCH(QString, identifier);
        QFETCH(QString, query);
        QFETCH(int, score);
        VikunjaTask task = taskNamed(id, title);
        task.identifier = identifier;
        // Tasks have their own scoring, separate from that of rows, but it takes the same folded
        // query.
        QCOMPARE(CommandLauncherView::taskMatchScore(task, LauncherTextFolds::normalized(query)).value_or(-1), score);
    }

    void rankingKeepsScoresThenBaseOrderAndTasksLast()
    {
        LauncherSession s;
        VikunjaTask task = taskNamed(1, QStringLiteral("Today's shopping"));
        // As the start of its title the query gives this task a 1, better than the 2 of the two
        // date commands, and still the task comes last: task rows are appended, not merged. Their
        // scores count only among themselves.
        s.withTasks({task});
        // "Today" (0) before "Due Date: Today" and "Defer Until: Today" (2), then the task row, whatever its score.
        QCOMPARE(launcherTitles(s.rows(CommandLauncherMode::commandPalette, QStringLiteral("today"))),
                 QStringList({"Today", "Due Date: Today", "Defer Until: Today", "Today's shopping"}));
        // The same task is in the session, but Quick Go To lists neither tasks nor commands.
        QCOMPARE(launcherTitles(s.rows(CommandLauncherMode::quickGoTo, QStringLiteral("today"))),
                 QStringList({"Today"}));
    }

    void taskRowsKeepTheBestEight()
    {
        LauncherSession s;
        QList<VikunjaTask> tasks;
        // Ids count up from 100 in list order, so a task's position can be read from its id:
        // "Task" is the sixth title and gets 105.
        qint64 id = 100;
        // Containment first in the list, so the order below is the ranking's, not the list's.
        for (const QString& title :
             {QStringLiteral("Misc Task 10"), QStringLiteral("Subtasks"), QStringLiteral("Big task"),
              QStringLiteral("Task 10"), QStringLiteral("Task 2"), QStringLiteral("Task"), QStringLiteral("Multitask"),
              QStringLiteral("Old task"), QStringLiteral("Task 3"), QStringLiteral("Other task")})
            tasks.append(taskNamed(id++, title));
        // Matches through "TASK-1" with score 2, the same as "Old task", but "Zebra" sorts behind
        // the other titles of that score and is cut.
        VikunjaTask coded = taskNamed(id++, QStringLiteral("Zebra"));
        coded.identifier = QStringLiteral("TASK-1");
        tasks.append(coded);
        // Project 77 is not in the session. The task must still be listed, just without a project
        // to name.
        VikunjaTask unknownProject = taskNamed(id++, QStringLiteral("Tasking"), 77);
        tasks.append(unknownProject);
        // These contain the query inside a word, score 3. Now 20 tasks match and 12 of them have
        // to give way.
        for (int n = 0; n < 8; ++n)
            tasks.append(taskNamed(id++, QStringLiteral("Multitasking %1").arg(n)));
        s.withTasks(tasks);
        const QList<LauncherRow> rows = CommandLauncherView::taskRows(QStringLiteral("task"), s.session.get());
        // "Task" scores 0, the next four 1, and five tasks 2, of which three fit. Within a score
        // titles are sorted with their numbers read as values, so "Task 3" stands before "Task
        // 10"; a plain text order would reverse them.
        QCOMPARE(launcherTitles(rows), QStringList({"Task", "Task 2", "Task 3", "Task 10", "Tasking", "Big task",
                                                    "Misc Task 10", "Old task"}));
        QCOMPARE(rows.at(4).subtitle, std::nullopt);
        // This task has no identifier, so its subtitle is the name of its project.
        QCOMPARE(rows.at(5).subtitle, std::optional<QString>(QStringLiteral("Home")));
        QCOMPARE(rows.at(0).systemImage, QStringLiteral("doc.text"));
        QCOMPARE(rows.at(0).kind, LauncherRowKind::forTask(105));
        // Identical titles keep the order of `tasks`.
        s.withTasks({taskNamed(1, QStringLiteral("Same")), taskNamed(2, QStringLiteral("Same"))});
        // Equal score and equal title leave nothing to sort by, so the sort has to be stable;
        // otherwise such rows could change places between key presses.
        const QList<LauncherRow> same = CommandLauncherView::taskRows(QStringLiteral("same"), s.session.get());
        QCOMPARE(same.at(0).kind, LauncherRowKind::forTask(1));
        QCOMPARE(same.at(1).kind, LauncherRowKind::forTask(2));
    }

    void hashQueriesFindTasksByNumber()
    {
        LauncherSession s;
        const QList<LauncherRow> rows = s.rows(CommandLauncherMode::commandPalette, QStringLiteral("#12"));
        QList<qint64> ids;
        for (const LauncherRow& row : rows) {
            // No command or destination contains "#12", so a row of another kind here would mean
            // that the hash query had matched ordinary text.
            QCOMPARE(row.kind.kind, LauncherRowKind::Case::task);
            ids.append(row.kind.taskID);
            // With an identifier the subtitle shows it in place of the project, which also
            // explains to the user why this row was found.
            if (row.kind.taskID == 40)
                QCOMPARE(row.subtitle, std::optional<QString>(QStringLiteral("HOME-12")));
        }
        // Sorted because the test is about which tasks are found and not about their rank.
        std::sort(ids.begin(), ids.end());
        // Task 12 by its id and task 40 by the number ending its identifier.
        QCOMPARE(ids, QList<qint64>({12, 40}));
    }

    void theFoldMapAnswersAsFoldingAfresh()
    {
        LauncherSession s;
        // Accents, capitals and surrounding spaces all change under folding, so a map that mixed
        // up raw and folded text would give other rows.
        s.withTasks({taskNamed(1, QStringLiteral("Café crème")), taskNamed(2, QStringLiteral("CAFE")),
                     taskNamed(3, QStringLiteral("  cafeteria  "))});
        // One map serves all six queries, so later ones meet texts that earlier ones have folded.
        // The queries cover equal folds, an accent inside a title, a single letter with many hits,
        // a task number and a destination.
        LauncherTextFolds folds;
        for (const QString& query : {QStringLiteral("cafe"), QStringLiteral("CAFÉ"), QStringLiteral("crème"),
                                     QStringLiteral("a"), QStringLiteral("#2"), QStringLiteral("home")}) {
            const QList<LauncherRow> fresh = s.rows(CommandLauncherMode::commandPalette, query);
            QCOMPARE(CommandLauncherView::filteredRows(CommandLauncherMode::commandPalette, query, s.session.get(),
                                                       true, &folds),
                     fresh);
        }
        // Equal rows alone would also come from a map that was passed in and ignored; it must have
        // been filled.
        QVERIFY(folds.size() > 0);
    }

    void aLocalWorkspaceListsNoSavedFilters()
    {
        // Declared before the session and the store, so the folder is removed after both have
        // gone.
        QTemporaryDir folder;
        LauncherSession s;
        auto store = std::make_shared<LocalStore>(folder.filePath(QStringLiteral("Kovra")));
        // A real local store takes the place of the recording backend, so session and client agree
        // on being local.
        SessionTesting::of(s.session).setClient(store);
        SessionTesting::of(s.session).setMode(WorkspaceMode::local);
        const QStringList titles = launcherTitles(s.rows(CommandLauncherMode::quickGoTo, {}));
        // The fixture's filter is still set in the session; it is the workspace that keeps it out
        // of the list. Labels are not affected.
        QVERIFY(!titles.contains(QStringLiteral("Due soon")));
        QVERIFY(titles.contains(QStringLiteral("Urgent")));
    }

    // Actions

    void actionsPresentOrClose_data()
    {
        QTest::addColumn<int>("action");
        // The expected sheet travels as a number, so -1 can stand for a launcher that closes with
        // nothing in its place.
        QTest::addColumn<int>("presentation"); // -1: none
        QTest::newRow("new task") << int(Kind::newTask) << int(AppPresentation::Kind::newTask);
        QTest::newRow("quick go to") << int(Kind::quickGoTo) << int(AppPresentation::Kind::quickGoTo);
        QTest::newRow("edit task") << int(Kind::editTask) << int(AppPresentation::Kind::editTask);
        QTest::newRow("new project") << int(Kind::newProject) << int(AppPresentation::Kind::newProject);
        QTest::newRow("new tag") << int(Kind::newLabel) << int(AppPresentation::Kind::newLabel);
        QTest::newRow("settings") << int(Kind::settings) << int(AppPresentation::Kind::settings);
        QTest::newRow("refresh") << int(Kind::refresh) << -1;
        QTest::newRow("delete task") << int(Kind::deleteTask) << -1;
    }
    void actionsPresentOrClose()
    {
        QFETCH(int, action);
        QFETCH(int, presentation);
        LauncherSession s;
        // Edit Task and Delete Task need a loaded, selected task; the other actions do not look at
        // it here.
        SessionTesting::of(s.session).setSelectedTaskID(1);
        SessionTesting::of(s.session).setPresentation(AppPresentation::plain(AppPresentation::Kind::commandPalette));
        QList<std::optional<AppPresentation>> seen;
        // Notes the presentation at each change. A close followed by an open would leave two
        // entries, the first of them empty.
        QObject::connect(s.session.get(), &AppSession::presentationChanged, s.session.get(),
                         [&] { seen.append(s.session->presentation()); });
        CommandLauncherView::perform(LauncherAction::plain(Kind(action)), s.session.get());
        // One step: replaced in place, never closed first.
        QCOMPARE(seen.size(), 1);
        if (presentation < 0) {
            QCOMPARE(seen.constFirst(), std::nullopt);
        } else {
            QCOMPARE(int(seen.constFirst()->kind()), presentation);
        }
        // The sheet brings its subject along: the selected task for editing, and no parent for a
        // new project, which therefore starts at the top level.
        if (Kind(action) == Kind::editTask)
            QCOMPARE(seen.constFirst()->task()->id, qint64(1));
        if (Kind(action) == Kind::newProject)
            QCOMPARE(seen.constFirst()->parentID(), std::nullopt);
        if (Kind(action) == Kind::deleteTask) {
            // Nothing deleted: the confirmation comes once the sheet has gone.
            QVERIFY(!s.session->pendingTaskDeletion());
            // Stands in for the window, which would report the end of the sheet. The session keeps
            // the request until then and only now offers it for confirmation.
            s.session->presentationDidDismiss();
            QCOMPARE(s.session->pendingTaskDeletion()->task.id, qint64(1));
            // Even at this point the deletion is merely pending; the backend is called after the
            // user confirms.
            QVERIFY(s.backend->callsOf(QStringLiteral("deleteTask")).isEmpty());
        }
    }

    void taskActionsWithoutASelectionDoNothing_data()
    {
        QTest::addColumn<bool>("unknownID");
        QTest::newRow("nothing selected") << false;
        QTest::newRow("selected id not loaded") << true;
    }
    void taskActionsWithoutASelectionDoNothing()
    {
        QFETCH(bool, unknownID);
        LauncherSession s;
        // No task has the id 999, so the selection is set but leads to nothing.
        if (unknownID)
            SessionTesting::of(s.session).setSelectedTaskID(999);
        const AppPresentation palette = AppPresentation::plain(AppPresentation::Kind::commandPalette);
        SessionTesting::of(s.session).setPresentation(palette);
        // These three need the loaded task itself, so they are tried in both cases; the edits
        // added below are tried just with nothing selected.
        QList<LauncherAction> actions{LauncherAction::plain(Kind::editTask), LauncherAction::plain(Kind::duplicateTask),
                                      LauncherAction::plain(Kind::deleteTask)};
        if (!unknownID) {
            actions += {LauncherAction::plain(Kind::toggleTask),
                        LauncherAction::plain(Kind::toggleFlag),
                        LauncherAction::setDueDate(RescheduleTarget::today),
                        LauncherAction::setDefer(RescheduleTarget::clear),
                        LauncherAction::setPriority(TaskPriority::high),
                        LauncherAction::moveToProject(6)};
        }
        for (const LauncherAction& action : std::as_const(actions)) {
            CommandLauncherView::perform(action, s.session.get());
            // The palette must stay as it was: an action that cannot run does not even close the
            // launcher.
            QCOMPARE(s.session->presentation(), std::optional<AppPresentation>(palette));
        }
        // Backend calls start asynchronously, so an unwanted one gets a moment to show up before
        // the list is checked.
        QTest::qWait(20);
        QVERIFY(s.backend->calls().isEmpty());
    }

    void taskEditsCloseFirstAndShowAtOnce_data()
    {
        QTest::addColumn<LauncherAction>("action");
        // Picks the assertion at the end of the test; for priorities its last digit is also the
        // expected value.
        QTest::addColumn<QString>("check");
        QTest::newRow("complete") << LauncherAction::plain(Kind::toggleTask) << "done";
        QTest::newRow("flag") << LauncherAction::plain(Kind::toggleFlag) << "favorite";
        QTest::newRow("due today") << LauncherAction::setDueDate(RescheduleTarget::today) << "due";
        QTest::newRow("no due date") << LauncherAction::setDueDate(RescheduleTarget::clear) << "no due";
        QTest::newRow("defer cleared") << LauncherAction::setDefer(RescheduleTarget::clear) << "no start";
        QTest::newRow("do now") << LauncherAction::setPriority(TaskPriority::doNow) << "priority 5";
        QTest::newRow("unset") << LauncherAction::setPriority(TaskPriority::unset) << "priority 0";
    }
    void taskEditsCloseFirstAndShowAtOnce()
    {
        QFETCH(LauncherAction, action);
        QFETCH(QString, check);
        LauncherSession s;
        VikunjaTask task = taskNamed(1, QStringLiteral("Report"));
        // Both dates and a priority between the tested 0 and 5 are set, so clearing or changing
        // them has a visible effect.
        task.dueDate = Instant::fromSecs(1'800'100'000);
        task.startDate = Instant::fromSecs(1'800'100'000);
        task.priority = 3;
        s.withTasks({task});
        SessionTesting::of(s.session).setSelectedTaskID(1);
        // The backend holds its answer back, so what the session shows meanwhile can only be its
        // own immediate edit.
        s.backend->script(QStringLiteral("updateTask"), {FakeBehaviour::hold()});
        SessionTesting::of(s.session).setPresentation(AppPresentation::plain(AppPresentation::Kind::commandPalette));
        // Stays empty if the presentation never changes. The handler fills it once, with whether
        // the task was still unedited at the first change.
        std::optional<bool> closedBeforeTheEdit;
        QObject::connect(s.session.get(), &AppSession::presentationChanged, s.session.get(), [&] {
            if (!closedBeforeTheEdit)
                closedBeforeTheEdit = s.openTask(1) == task;
        });
        CommandLauncherView::perform(action, s.session.get());
        // False would mean that the edit came before the closing, and empty that the launcher
        // never closed.
        QCOMPARE(closedBeforeTheEdit, std::optional<bool>(true));
        QCOMPARE(s.session->presentation(), std::nullopt);
        // Shown before the backend answers.
        const VikunjaTask shown = s.openTask(1);
        // One branch per check word; a new data row with a new word needs its own branch here.
        if (check == QLatin1String("done"))
            QVERIFY(shown.done);
        if (check == QLatin1String("favorite"))
            QVERIFY(shown.isFavorite);
        // Due today has to replace the old date: a date that is merely still there is not enough.
        if (check == QLatin1String("due"))
            QVERIFY(shown.dueDate && *shown.dueDate != *task.dueDate);
        if (check == QLatin1String("no due"))
            QVERIFY(!shown.dueDate);
        if (check == QLatin1String("no start"))
            QVERIFY(!shown.startDate);
        // Reads the digit at the end, 5 from "priority 5", so expected values must have a single
        // digit.
        if (check.startsWith(QLatin1String("priority")))
            QCOMPARE(shown.priority, check.back().digitValue());
        // The call goes out later than the visible edit, hence the wait; exactly one update may be
        // under way.
        QVERIFY(eventually([&] { return s.backend->heldCount() == 1; }));
        s.backend->releaseHeld();
        // Waits until the answer has been worked in, so that no change is still running when the
        // session is destroyed.
        QVERIFY(eventually([&] { return s.session->mutatingTaskIDs().isEmpty(); }));
    }

    void movesAndDuplicates()
    {
        LauncherSession s;
        s.withTasks({taskNamed(1, QStringLiteral("Report"), 5)});
        SessionTesting::of(s.session).setSelectedTaskID(1);

        // To its own project: nothing is sent.
        CommandLauncherView::perform(LauncherAction::moveToProject(5), s.session.get());
        // An update would start asynchronously, so the test waits a little before it takes the
        // empty list as proof.
        QTest::qWait(20);
        QVERIFY(s.backend->callsOf(QStringLiteral("updateTask")).isEmpty());

        // To a project that turned read-only since the rows were built: refused with the session's message.
        SessionTesting::of(s.session).setWritableProjectIDs({5});
        SessionTesting::of(s.session).setPresentation(AppPresentation::plain(AppPresentation::Kind::commandPalette));
        CommandLauncherView::perform(LauncherAction::moveToProject(6), s.session.get());
        // The launcher closes although the move is going to be refused; the user learns of it
        // through the session's message.
        QCOMPARE(s.session->presentation(), std::nullopt);
        QVERIFY(eventually([&] { return s.session->errorMessage().has_value(); }));
        QVERIFY(s.session->errorMessage()->contains(QStringLiteral("read-only")));
        // The refusal leaves the task where it was, also on the screen: no move is shown and then
        // taken back.
        QCOMPARE(s.openTask(1).projectID, qint64(5));

        // A duplicate: the launcher closes before the copy exists.
        s.clearMessage();
        SessionTesting::of(s.session).setPresentation(AppPresentation::plain(AppPresentation::Kind::commandPalette));
        CommandLauncherView::perform(LauncherAction::plain(Kind::duplicateTask), s.session.get());
        // Compared straight after perform(), before the event loop has run, whereas the backend
        // call is waited for.
        QCOMPARE(s.session->presentation(), std::nullopt);
        QVERIFY(eventually([&] { return !s.backend->callsOf(QStringLiteral("duplicateTask")).isEmpty(); }));
        // The selected task's id is the one thing the duplicate command sends along.
        QCOMPARE(s.backend->callsOf(QStringLiteral("duplicateTask")).constFirst().ids, QList<qint64>({1}));
        // The copy's answer lands before the session goes.
        QVERIFY(eventually([&] { return s.session->mutatingTaskIDs().isEmpty(); }));
    }
};

QTEST_MAIN(TestLauncherRows)
#include "tst_launcherrows.moc"
