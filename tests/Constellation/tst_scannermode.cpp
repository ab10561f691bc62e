/*
 * Checks which tasks each ScannerMode picks out of a list. A case builds tasks with the helpers,
 * then calls filter with a fixed present moment, the Berlin calendar and a ScannerContext that
 * says who the user is, and compares the ids that remain. Since the moment and the calendar are
 * passed in, the results do not hang on the clock or time zone of the machine. signalsByProject is
 * checked as the same selection grouped by project id.
 */
#include "Constellation/ScannerMode.h"

#include "CalendarTesting.h"

#include <QtTest>

namespace {

using CalendarTesting::at;

Calendar berlin()
{
    return CalendarTesting::zone(QStringLiteral("Europe/Berlin"));
}

VikunjaTask task(qint64 id, std::optional<Instant> due = std::nullopt, qint64 project = 1)
{
    VikunjaTask t;
    t.id = id;
    t.dueDate = due;
    t.projectID = project;
    return t;
}

QList<qint64> ids(const QList<VikunjaTask>& tasks)
{
    QList<qint64> result;
    for (const VikunjaTask& t : tasks)
        result.append(t.id);
    return result;
}

// The second field stays empty, so a match by name can come only from the username.
VikunjaUser user(qint64 id, const QString& username)
{
    return VikunjaUser{id, QString(), username};
}

} // namespace

class TestScannerMode : public QObject
{
    Q_OBJECT

private slots:
    // Calendar days of Berlin, on ordinary days and on both 2024 daylight-saving changes.
    void matchesDayWindows_data()
    {
        QTest::addColumn<bool>("week");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("due");
        QTest::addColumn<bool>("matches");
        QTest::newRow("today: last second") << false << "2024-06-03T23:59:00+02:00"
                                            << "2024-06-03T23:59:59+02:00" << true;
        QTest::newRow("today: next midnight") << false << "2024-06-03T23:59:00+02:00"
                                              << "2024-06-04T00:00:00+02:00" << false;
        QTest::newRow("today: start of today") << false << "2024-06-03T12:00:00+02:00"
                                               << "2024-06-03T00:00:00+02:00" << true;
        QTest::newRow("today: before today") << false << "2024-06-03T12:00:00+02:00"
                                             << "2024-06-02T23:59:59+02:00" << false;
        // A 23-hour day: 24 hours from its start would reach 00:59 of the next day.
        QTest::newRow("spring: after the day's end") << false << "2024-03-31T10:00:00+02:00"
                                                     << "2024-04-01T00:30:00+02:00" << false;
        QTest::newRow("spring: late that day") << false << "2024-03-31T10:00:00+02:00"
                                               << "2024-03-31T23:30:00+02:00" << true;
        // A 25-hour day: its last hour lies beyond 24 hours from its start.
        QTest::newRow("autumn: last hour") << false << "2024-10-27T10:00:00+01:00"
                                           << "2024-10-27T23:30:00+01:00" << true;
        QTest::newRow("week: six days on") << true << "2024-03-27T10:00:00+01:00"
                                           << "2024-04-02T23:59:00+02:00" << true;
        // The window runs from the start of today to midnight seven calendar days later, end
        // excluded. Here that is 167 hours because of the clock change; adding 168 hours would end
        // at 01:00 on 3 April and wrongly let this task in.
        QTest::newRow("week: exactly seven days on") << true << "2024-03-27T10:00:00+01:00"
                                                     << "2024-04-03T00:00:00+02:00" << false;
        // The window opens at the start of the day, not at the present moment, so a task whose
        // time has passed today still counts.
        QTest::newRow("week: earlier today, before now") << true << "2024-03-27T10:00:00+01:00"
                                                         << "2024-03-27T01:00:00+01:00" << true;
    }
    void matchesDayWindows()
    {
        QFETCH(bool, week);
        QFETCH(QString, now);
        QFETCH(QString, due);
        QFETCH(bool, matches);
        const ScannerMode mode = week ? ScannerMode::dueThisWeek() : ScannerMode::dueToday();
        // The second task has no due date and must stay out in every row, whether or not the first
        // one matches.
        const QList<VikunjaTask> result =
            mode.filter({task(1, at(due.toUtf8().constData())), task(2)}, at(now.toUtf8().constData()), berlin(), {});
        QCOMPARE(ids(result), matches ? QList<qint64>{1} : QList<qint64>{});
    }

    void earlierTodayIsOverdueAndDueToday()
    {
        const Instant now = at("2024-06-03T10:00:00+02:00");
        const QList<VikunjaTask> tasks{task(1, at("2024-06-03T09:00:00+02:00")), task(2, now),
                                       task(3, at("2024-05-01T09:00:00+02:00")), task(4)};
        // Overdue means strictly before now, so task 2, due at this very moment, is left out but
        // is due today. Task 1 falls in both modes, task 3 from last month is only overdue, and
        // task 4 without a date is in neither.
        QCOMPARE(ids(ScannerMode::overdue().filter(tasks, now, berlin(), {})), (QList<qint64>{1, 3}));
        QCOMPARE(ids(ScannerMode::dueToday().filter(tasks, now, berlin(), {})), (QList<qint64>{1, 2}));
    }

    // Apart from being done, the task meets the condition of every mode tried: it was due an hour
    // ago, has priority 5 and label 12, is blocked, is assigned to user 7 and was created by user
    // 9. An empty result therefore comes from the done flag alone. A mode added to fixed() needs
    // its condition met here too, or its check proves nothing.
    void doneTasksNeverMatch()
    {
        VikunjaTask t = task(1, at("2024-06-03T09:00:00+02:00"));
        t.done = true;
        t.priority = 5;
        t.labels = {VikunjaLabel{12, "x", ""}};
        t.relatedTasks[QStringLiteral("blocked")] = {task(2)};
        t.assignees = {user(7, "me")};
        t.createdBy = user(9, "other");
        const ScannerContext me{QStringLiteral("me"), 7};
        for (const ScannerMode& mode : ScannerMode::fixed() + QList<ScannerMode>{ScannerMode::label(12)})
            QVERIFY2(mode.filter({t}, at("2024-06-03T10:00:00+02:00"), berlin(), me).isEmpty(), qPrintable(mode.id()));
    }

    void matchesPriority()
    {
        QList<VikunjaTask> tasks;
        for (qint64 p = 0; p <= 5; ++p) {
            // Ids are one above the priority, so the expected ids 4, 5 and 6 stand for priorities
            // 3, 4 and 5. The threshold of 3 is included.
            tasks.append(task(p + 1));
            tasks.last().priority = p;
        }
        QCOMPARE(ids(ScannerMode::highPriority().filter(tasks, Instant{}, berlin(), {})), (QList<qint64>{4, 5, 6}));
    }

    // Ids decide when both sides have one, and 0 means no id. Otherwise the names are compared,
    // and an empty name equals nothing, not even another empty one.
    void matchesAssignees_data()
    {
        QTest::addColumn<ScannerContext>("context");
        QTest::addColumn<VikunjaUser>("assignee");
        QTest::addColumn<bool>("matches");
        QTest::newRow("names, no id in the context") << ScannerContext{"ada", 0} << user(9, "ada") << true;
        QTest::newRow("ids decide over names") << ScannerContext{"ada", 7} << user(9, "ada") << false;
        QTest::newRow("same ids") << ScannerContext{"", 7} << user(7, "someone") << true;
        QTest::newRow("assignee without id: names") << ScannerContext{"ada", 7} << user(0, "ada") << true;
        QTest::newRow("other name") << ScannerContext{"ada", 0} << user(9, "bob") << false;
        QTest::newRow("nothing to compare") << ScannerContext{"", 0} << user(9, "") << false;
        QTest::newRow("empty names never equal") << ScannerContext{"", 0} << user(0, "") << false;
    }
    void matchesAssignees()
    {
        QFETCH(ScannerContext, context);
        QFETCH(VikunjaUser, assignee);
        QFETCH(bool, matches);
        VikunjaTask t = task(1);
        // The row's assignee comes second, so a match has to be found beyond the first entry.
        t.assignees = {user(3, "carol"), assignee};
        QCOMPARE(ScannerMode::assignedToMe().filter({t}, Instant{}, berlin(), context).size(), matches ? 1 : 0);
    }

    // A creator counts as somebody else unless the id or, failing that, a non-empty name shows it
    // to be the user. A task with no creator at all does not match, since nothing says that
    // another person made it.
    void matchesCreators_data()
    {
        QTest::addColumn<ScannerContext>("context");
        QTest::addColumn<std::optional<VikunjaUser>>("creator");
        QTest::addColumn<bool>("matches");
        QTest::newRow("no creator") << ScannerContext{"ada", 7} << std::optional<VikunjaUser>() << false;
        // Both are called ada, but the ids 9 and 7 differ and take precedence, so this is another
        // person.
        QTest::newRow("different ids") << ScannerContext{"ada", 7} << std::optional(user(9, "ada")) << true;
        QTest::newRow("same id") << ScannerContext{"", 7} << std::optional(user(7, "bob")) << false;
        QTest::newRow("same name") << ScannerContext{"ada", 0} << std::optional(user(9, "ada")) << false;
        QTest::newRow("other name") << ScannerContext{"ada", 0} << std::optional(user(9, "bob")) << true;
        QTest::newRow("no name in the context") << ScannerContext{"", 0} << std::optional(user(9, "ada")) << true;
        QTest::newRow("creator without name") << ScannerContext{"ada", 0} << std::optional(user(9, "")) << true;
    }
    void matchesCreators()
    {
        QFETCH(ScannerContext, context);
        QFETCH(std::optional<VikunjaUser>, creator);
        QFETCH(bool, matches);
        VikunjaTask t = task(1);
        t.createdBy = creator;
        QCOMPARE(ScannerMode::notCreatedByMe().filter({t}, Instant{}, berlin(), context).size(), matches ? 1 : 0);
    }

    void matchesBlockedAndLabels()
    {
        VikunjaTask empty = task(1);
        // The key is present but its list is empty, which must not count as blocked; testing for
        // the key alone would let task 1 through.
        empty.relatedTasks[QStringLiteral("blocked")] = {};
        VikunjaTask blocked = task(2);
        blocked.relatedTasks[QStringLiteral("blocked")] = {task(9)};
        VikunjaTask labelled = task(3);
        // Label 12 stands second, so the search has to go through the whole list.
        labelled.labels = {VikunjaLabel{13, "a", ""}, VikunjaLabel{12, "b", ""}};
        const QList<VikunjaTask> tasks{empty, blocked, labelled};
        QCOMPARE(ids(ScannerMode::blocked().filter(tasks, Instant{}, berlin(), {})), (QList<qint64>{2}));
        QCOMPARE(ids(ScannerMode::label(12).filter(tasks, Instant{}, berlin(), {})), (QList<qint64>{3}));
        QVERIFY(ScannerMode::label(14).filter(tasks, Instant{}, berlin(), {}).isEmpty());
    }

    void namesModes()
    {
        QCOMPARE(ScannerMode::label(12).id(), QStringLiteral("label:12"));
        QVERIFY(ScannerMode::label(12) == ScannerMode::label(12));
        QVERIFY(ScannerMode::label(12) != ScannerMode::label(13));
        // Equality has to include the kind of mode; comparing label numbers alone could mix up a
        // fixed mode with label 0.
        QVERIFY(ScannerMode::blocked() != ScannerMode::label(0));
        QStringList fixed;
        for (const ScannerMode& mode : ScannerMode::fixed())
            fixed.append(mode.id());
        // Both the ids and their order are pinned, so adding, renaming or moving a fixed mode
        // means changing this list.
        QCOMPARE(fixed, (QStringList{"dueToday", "dueThisWeek", "overdue", "highPriority", "assignedToMe",
                                     "notCreatedByMe", "blocked"}));
    }

    void groupsSignalsByProject()
    {
        QList<VikunjaTask> tasks;
        for (qint64 id = 1; id <= 6; ++id) {
            // Ids 1 and 4 go to project 1, 2 and 5 to project 2, and 3 and 6 to project 0. Task 4
            // has priority 1 and drops out, which leaves project 1 with a single task.
            tasks.append(task(id, std::nullopt, id % 3));
            tasks.last().priority = id == 4 ? 1 : 3;
        }
        const QHash<qint64, QList<VikunjaTask>> signalMap =
            ScannerMode::highPriority().signalsByProject(tasks, Instant{}, berlin(), {});
        QCOMPARE(signalMap.size(), 3);
        QCOMPARE(ids(signalMap.value(1)), (QList<qint64>{1}));
        QCOMPARE(ids(signalMap.value(2)), (QList<qint64>{2, 5}));
        // Project id 0 is a key like the others, and tasks keep their input order within a
        // project.
        QCOMPARE(ids(signalMap.value(0)), (QList<qint64>{3, 6}));
        // A project without matches gets no entry, so a mode that matches nothing gives an empty
        // hash rather than empty lists.
        QVERIFY(ScannerMode::blocked().signalsByProject(tasks, Instant{}, berlin(), {}).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestScannerMode)
#include "tst_scannermode.moc"
