/*
 * Checks how notifications are planned from tasks, at one fixed instant, in New York's zone and
 * with US English wording. The helpers at the top build reminders and tasks with little text, and
 * planOf sends them through the planner with those fixed values. Most tests are data driven: a
 * _data slot fills a table and the slot of the same name runs once per row. They cover which
 * notifications are planned and in what order, when they fire, what they say, how many are kept,
 * and how a task id is read from or replaced in an identifier.
 */
#include "CalendarTesting.h"

#include "Notifications/TaskNotificationPlanner.h"

#include <QTest>

#include <limits>

using namespace CalendarTesting;
using Preferences = TaskNotificationPlanner::Preferences;

namespace {

// Every date in the tests is an offset from this instant, so results don't depend on the day they
// run. In New York it is 07:00 on 10 March, four days before clocks move forward.
const Instant kNow = at("2027-03-10T12:00:00Z");
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

Calendar newYork()
{
    return zone(QStringLiteral("America/New_York"));
}

// With relation none and a period of 0, the stored instant is the only date the planner can use.
TaskReminder absolute(Instant at)
{
    return TaskReminder{at, 0, TaskReminderRelation::none};
}

// The default stored date is the epoch, long before kNow. A reminder built without its own stored
// date therefore shows up in a plan only if its date is counted from the task's reference date.
TaskReminder relative(qint64 seconds, TaskReminderRelation to, Instant stored = Instant::fromSecs(0))
{
    return TaskReminder{stored, seconds, to};
}

// Ids are unique only if the caller makes them so, and the title follows from the id, which lets a
// test recognise a task by either.
VikunjaTask task(qint64 id, QList<TaskReminder> reminders = {}, std::optional<Instant> due = {})
{
    VikunjaTask t;
    t.id = id;
    t.title = QStringLiteral("Task %1").arg(id);
    t.reminders = std::move(reminders);
    t.dueDate = due;
    return t;
}

// The first preference switches notifications on, the second adds one at the due date. By default
// the second is off, so a due date given to a task only serves as a reference and adds nothing to
// the count.
QList<PlannedTaskNotification> planOf(const QList<VikunjaTask>& tasks, Preferences preferences = {true, false},
                                      qsizetype limit = 60)
{
    return TaskNotificationPlanner::plan(tasks, preferences, kNow, limit, newYork(), kEnglish);
}

// Keeps the plan's order, so comparing the result with a list checks selection and sorting at
// once.
QStringList identifiers(const QList<PlannedTaskNotification>& planned)
{
    QStringList out;
    for (const PlannedTaskNotification& p : planned)
        out.append(p.identifier);
    return out;
}

} // namespace

// Qt Test finds the private slots through the meta-object and calls each _data slot before its
// test. Column names and types must match the QFETCH calls exactly, or the row fails at run time.
class TaskNotificationPlannerTest : public QObject
{
    Q_OBJECT

private slots:
    // Which reminders are planned, under which identifiers, in which order.
    void plansFutureRemindersOfOpenTasks_data()
    {
        QTest::addColumn<QList<VikunjaTask>>("tasks");
        QTest::addColumn<bool>("dueToo");
        QTest::addColumn<QStringList>("expected");

        const Instant soon = kNow.addSecs(3600);
        // The tag matters here: the test slot recognises this row by its opening words and
        // supplies its own task, so the empty list is not what gets planned.
        QTest::newRow("switched off plans nothing") << QList<VikunjaTask>{} << true << QStringList{};
        // Has both a future reminder and a future due date, so only the done flag can empty the
        // plan.
        VikunjaTask done = task(1, {absolute(soon)}, soon);
        done.done = true;
        QTest::newRow("done task") << QList<VikunjaTask>{done} << true << QStringList{};
        // A reminder must lie strictly after now. The one left is number 1, not 0, because the
        // number is its place in the task's own list.
        QTest::newRow("equal to now is dropped, a millisecond later kept")
            << QList<VikunjaTask>{task(2, {absolute(kNow), absolute(kNow.addMSecs(1))})} << false
            << QStringList{"kovra.task.2.reminder.1"};
        // Reminder 1 is a minute past and drops out, while the later one stays number 2.
        // Renumbering the survivors would give a reminder a different identifier as soon as an
        // earlier one had passed.
        QTest::newRow("past reminder keeps its position")
            << QList<VikunjaTask>{task(3, {absolute(soon), absolute(kNow.addSecs(-60)), absolute(soon.addSecs(1))})}
            << false << QStringList{"kovra.task.3.reminder.0", "kovra.task.3.reminder.2"};
        QTest::newRow("negative id") << QList<VikunjaTask>{task(-7, {absolute(soon)})} << false
                                     << QStringList{"kovra.task.-7.reminder.0"};
        QTest::newRow("due date in the future and in the past")
            << QList<VikunjaTask>{task(4, {}, soon), task(5, {}, kNow.addSecs(-1))} << true
            << QStringList{"kovra.task.4.due"};
        // Both fire at the same instant, so the identifiers decide. As text "10" comes before "9",
        // though as numbers it would be the other way round.
        QTest::newRow("ties order by identifier as text")
            << QList<VikunjaTask>{task(9, {absolute(soon)}), task(10, {}, soon)} << true
            << QStringList{"kovra.task.10.due", "kovra.task.9.reminder.0"};
        // The same instant does not merge the two: each has its own identifier, and "due" sorts
        // before "reminder".
        QTest::newRow("reminder on the due date and the due notification both")
            << QList<VikunjaTask>{task(6, {relative(0, TaskReminderRelation::dueDate, soon)}, soon)} << true
            << QStringList{"kovra.task.6.due", "kovra.task.6.reminder.0"};
        QTest::newRow("earlier first across tasks")
            << QList<VikunjaTask>{task(1, {absolute(soon.addSecs(10))}), task(2, {absolute(soon)})} << false
            << QStringList{"kovra.task.2.reminder.0", "kovra.task.1.reminder.0"};
    }
    void plansFutureRemindersOfOpenTasks()
    {
        QFETCH(QList<VikunjaTask>, tasks);
        QFETCH(bool, dueToo);
        QFETCH(QStringList, expected);
        const bool enabled = !QByteArray(QTest::currentDataTag()).startsWith("switched off");
        // For the switched off row, a task with a reminder and a due date 60 seconds ahead takes
        // the place of the table's list. It would give two notifications if enabled, so an empty
        // result proves the preference works.
        const QList<VikunjaTask> input =
            enabled ? tasks : QList<VikunjaTask>{task(1, {absolute(kNow.addSecs(60))}, kNow.addSecs(60))};
        QCOMPARE(identifiers(planOf(input, {enabled, dueToo})), expected);
    }

    void fireDatesFollowTheReference_data()
    {
        QTest::addColumn<TaskReminder>("reminder");
        QTest::addColumn<Instant>("expected");
        // The due date, a day ahead, and the stored date, two hours ahead, differ so that the fire
        // date shows which of them was used.
        const Instant due = kNow.addSecs(86400);
        const Instant stored = kNow.addSecs(7200);
        // A period of 0 takes the stored date, two hours ahead, even though the relation names the
        // due date a day ahead.
        QTest::newRow("period 0 uses the stored date") << relative(0, TaskReminderRelation::dueDate, stored) << stored;
        // Without a relation the period of -60 is ignored, so the result is not a minute earlier.
        QTest::newRow("no reference uses the stored date")
            << relative(-60, TaskReminderRelation::none, stored) << stored;
        QTest::newRow("before the due date")
            << relative(-3600, TaskReminderRelation::dueDate, stored) << due.addSecs(-3600);
        QTest::newRow("after the end date")
            << relative(600, TaskReminderRelation::endDate, stored) << kNow.addSecs(3 * 86400 + 600);
        // The test's task has a due date and an end date but no start date, so there is nothing to
        // count from and the period is dropped.
        QTest::newRow("missing start date uses the stored date")
            << relative(-3600, TaskReminderRelation::startDate, stored) << stored;
        // Half the largest qint64 in seconds is about 500 times too many for a count of
        // milliseconds. The result must stop at the largest value, since wrapping round could turn
        // it into a past date and lose the reminder.
        QTest::newRow("beyond the last instant is that instant")
            << relative(std::numeric_limits<qint64>::max() / 2, TaskReminderRelation::dueDate, stored)
            << Instant::fromMSecs(std::numeric_limits<qint64>::max());
    }
    void fireDatesFollowTheReference()
    {
        QFETCH(TaskReminder, reminder);
        QFETCH(Instant, expected);
        VikunjaTask t = task(1, {reminder}, kNow.addSecs(86400));
        t.endDate = kNow.addSecs(3 * 86400);
        // Task 2 fires one second after now, before every expected date in the table, so the
        // reminder under test is always last. The due date adds nothing because that preference is
        // off, which leaves exactly two.
        const QList<PlannedTaskNotification> planned = planOf({t, task(2, {absolute(kNow.addSecs(1))})});
        QCOMPARE(planned.size(), 2);
        QCOMPARE(planned.last().fireDate, expected);
        QCOMPARE(planned.last().taskID, 1);
        QCOMPARE(planned.last().title, QStringLiteral("Task 1"));
        QCOMPARE(planned.last().categoryIdentifier, QStringLiteral("kovra.task.reminder"));
        QCOMPARE(planned.last().workspaceIdentity, QStringLiteral("unknown"));
    }

    // The phrase is the largest calendar unit between the fire date and the due date, in the user's zone.
    void bodies_data()
    {
        QTest::addColumn<std::optional<Instant>>("due");
        QTest::addColumn<Instant>("fire");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("expected");
        const Calendar ny = newYork();
        QTest::newRow("hours") << std::optional(kNow.addSecs(3 * 3600)) << kNow.addSecs(3600) << QString()
                               << QStringLiteral("Due in 2 hours");
        QTest::newRow("at the due date") << std::optional(kNow.addSecs(3600)) << kNow.addSecs(3600) << QString()
                                         << QStringLiteral("Due now");
        // Both times are 09:00 in New York, one calendar day apart, which reads as "tomorrow" and
        // not as 24 hours.
        QTest::newRow("tomorrow across the spring change")
            << std::optional(local(ny, QStringLiteral("2027-03-15 09:00")))
            << local(ny, QStringLiteral("2027-03-14 09:00")) << QString() << QStringLiteral("Due tomorrow");
        // The fire date is 2 hours and 1 minute after the due date. Only the largest unit is named
        // and the minute is dropped.
        QTest::newRow("after the due date") << std::optional(kNow.addSecs(3600)) << kNow.addSecs(3 * 3600 + 60)
                                            << QString() << QStringLiteral("Due 2 hours ago");
        // From one minute after now to 15 days after now is just under 15 days, which holds two
        // whole weeks; the remaining days are not mentioned.
        QTest::newRow("weeks") << std::optional(kNow.addSecs(15 * 86400)) << kNow.addSecs(60) << QString()
                               << QStringLiteral("Due in 2 weeks");
        // Without a due date there is no distance to describe, so the body falls back to the
        // task's identifier, and in the next row, where that is empty too, to a fixed word.
        QTest::newRow("display identifier without due date")
            << std::optional<Instant>() << kNow.addSecs(60) << QStringLiteral("HOME-4") << QStringLiteral("HOME-4");
        QTest::newRow("nothing else") << std::optional<Instant>() << kNow.addSecs(60) << QString()
                                      << QStringLiteral("Reminder");
    }
    void bodies()
    {
        QFETCH(std::optional<Instant>, due);
        QFETCH(Instant, fire);
        QFETCH(QString, identifier);
        QFETCH(QString, expected);
        VikunjaTask t = task(1, {absolute(fire)}, due);
        t.identifier = identifier;
        const QList<PlannedTaskNotification> planned = planOf({t});
        QCOMPARE(planned.size(), 1);
        QCOMPARE(planned.first().body, expected);
    }

    void dueNotificationSaysDueNow()
    {
        // With no reminders on the task, the single notification can only come from the due date
        // preference. It fires at the due date itself, so the distance is zero.
        const QList<PlannedTaskNotification> planned = planOf({task(1, {}, kNow.addSecs(60))}, {true, true});
        QCOMPARE(planned.size(), 1);
        QCOMPARE(planned.first().body, QStringLiteral("Due now"));
        QCOMPARE(planned.first().fireDate, kNow.addSecs(60));
    }

    void theLimitKeepsTheEarliest()
    {
        QList<VikunjaTask> tasks;
        // Task id fires 1000 - id seconds after now, so higher ids come first and the input is in
        // reverse order of firing. The 60 earliest are tasks 80 (920 seconds) down to 21 (979
        // seconds); cutting the list before sorting would keep tasks 1 to 60 instead.
        for (qint64 id = 1; id <= 80; ++id)
            tasks.append(task(id, {absolute(kNow.addSecs(1000 - id))}));
        const QList<PlannedTaskNotification> planned = planOf(tasks, {true, false}, 60);
        QCOMPARE(planned.size(), 60);
        QCOMPARE(planned.first().identifier, QStringLiteral("kovra.task.80.reminder.0"));
        QCOMPARE(planned.last().identifier, QStringLiteral("kovra.task.21.reminder.0"));
    }

    // A holder plans from what it kept of each task: the same notifications as from the tasks, with however many
    // reminders a task has and whatever date they count from.
    void keptSourcesPlanAsTheirTasks_data()
    {
        QTest::addColumn<QList<VikunjaTask>>("tasks");
        const Instant soon = kNow.addSecs(3600);
        const Instant due = kNow.addSecs(86400);
        // Counts one reminder from each of the three dates, plus one already past. The first and
        // third have the epoch as stored date, so they would vanish from the plan if the date they
        // count from were lost.
        VikunjaTask dated =
            task(4,
                 {relative(-600, TaskReminderRelation::startDate), relative(900, TaskReminderRelation::endDate, soon),
                  relative(-3600, TaskReminderRelation::dueDate), absolute(kNow.addSecs(-5))},
                 due);
        dated.startDate = kNow.addSecs(7200);
        dated.endDate = kNow.addSecs(3 * 86400);
        VikunjaTask done = task(5, {absolute(soon)}, soon);
        done.done = true;
        VikunjaTask identified = task(6, {absolute(soon.addSecs(2))});
        identified.identifier = QStringLiteral("HOME-6");
        QTest::newRow("due dates alone") << QList<VikunjaTask>{task(1, {}, soon), task(2, {}, kNow.addSecs(-1))};
        QTest::newRow("one reminder") << QList<VikunjaTask>{task(1, {absolute(soon)}, due), identified};
        QTest::newRow("several reminders, one past")
            << QList<VikunjaTask>{task(3, {absolute(soon.addSecs(9)), absolute(kNow.addSecs(-60)), absolute(soon)})};
        QTest::newRow("reminders from each date") << QList<VikunjaTask>{dated, task(7)};
        // The first reminder falls back to its stored date because the task has no start date, and
        // the second runs into the last instant.
        QTest::newRow("from a date the task lacks, and beyond the last instant") << QList<VikunjaTask>{
            task(8,
                 {relative(-60, TaskReminderRelation::startDate, soon),
                  relative(std::numeric_limits<qint64>::max() / 2, TaskReminderRelation::dueDate)},
                 due)};
        QTest::newRow("done and open") << QList<VikunjaTask>{done, task(9, {absolute(soon)}), task(10)};
    }
    void keptSourcesPlanAsTheirTasks()
    {
        QFETCH(QList<VikunjaTask>, tasks);
        std::vector<TaskNotificationPlanner::Source> kept;
        for (const VikunjaTask& t : tasks) {
            // A task may yield no source at all and is then left out. The plan must still equal
            // the one made from the full task list.
            if (std::optional<TaskNotificationPlanner::Source> source = TaskNotificationPlanner::Source::of(t))
                kept.push_back(std::move(*source));
        }
        // These pointers refer to elements of kept, so they are taken in a second loop once kept
        // is full: a push_back that reallocates would leave earlier pointers dangling.
        std::vector<const TaskNotificationPlanner::Source*> sources;
        for (const TaskNotificationPlanner::Source& source : kept)
            sources.push_back(&source);
        for (const Preferences preferences : {Preferences{true, false}, Preferences{true, true}}) {
            const QList<PlannedTaskNotification> planned = planOf(tasks, preferences);
            // Every row has something to plan once due dates count, so the comparison can't pass
            // on two empty lists. With reminders only, an empty plan is allowed, as in the row
            // with due dates alone.
            QVERIFY(!planned.isEmpty() || !preferences.notifyAtDueDate);
            QCOMPARE(TaskNotificationPlanner::plan(sources, preferences, kNow, 60, newYork(), kEnglish), planned);
        }
    }

    void taskIDFromIdentifiers_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<std::optional<qint64>>("expected");
        QTest::newRow("reminder") << "kovra.task.42.reminder.0" << std::optional<qint64>(42);
        QTest::newRow("due") << "kovra.task.42.due" << std::optional<qint64>(42);
        QTest::newRow("negative") << "kovra.task.-7.reminder.0" << std::optional<qint64>(-7);
        QTest::newRow("bare") << "kovra.task.5" << std::optional<qint64>(5);
        // The empty piece between the two dots is skipped, so the number is still found after
        // "task".
        QTest::newRow("doubled dots") << "kovra..task.5.due" << std::optional<qint64>(5);
        QTest::newRow("snooze") << "kovra.snooze.42" << std::optional<qint64>();
        QTest::newRow("other program") << "other.task.42" << std::optional<qint64>();
        QTest::newRow("too few pieces") << "kovra.task" << std::optional<qint64>();
        QTest::newRow("not a number") << "kovra.task.12a.due" << std::optional<qint64>();
        // One more than the largest qint64, so it gives no id instead of a wrapped or clamped one.
        QTest::newRow("out of range") << "kovra.task.9223372036854775808.due" << std::optional<qint64>();
    }
    void taskIDFromIdentifiers()
    {
        QFETCH(QString, identifier);
        QFETCH(std::optional<qint64>, expected);
        QCOMPARE(TaskNotificationPlanner::taskID(identifier), expected);
    }

    void identifierForAnotherTask_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("reminder") << "kovra.task.4.reminder.2" << std::optional<QString>("kovra.task.105.reminder.2");
        QTest::newRow("due") << "kovra.task.-4.due" << std::optional<QString>("kovra.task.105.due");
        QTest::newRow("bare") << "kovra.task.4" << std::optional<QString>("kovra.task.105");
        // Snooze identifiers can be moved to another task, although taskID reads no id from them.
        QTest::newRow("snooze") << "kovra.snooze.4" << std::optional<QString>("kovra.snooze.105");
        // The old number must be valid even though it is about to be replaced; otherwise there is
        // no result.
        QTest::newRow("not a number") << "kovra.task.4a.due" << std::optional<QString>();
        QTest::newRow("snooze without a number") << "kovra.snooze.x" << std::optional<QString>();
        QTest::newRow("other program") << "other.task.4.due" << std::optional<QString>();
    }
    void identifierForAnotherTask()
    {
        QFETCH(QString, identifier);
        QFETCH(std::optional<QString>, expected);
        // Only the number changes, to 105: the prefix and whatever follows the number, such as the
        // reminder's position, stay as they were.
        QCOMPARE(TaskNotificationPlanner::identifierForTask(identifier, 105), expected);
    }
};

// Runs the slots with a QCoreApplication, so no display is needed. The moc file included below
// holds the meta-object code for the class, which is needed because Q_OBJECT stands in a source
// file and not in a header.
QTEST_GUILESS_MAIN(TaskNotificationPlannerTest)
#include "tst_tasknotificationplanner.moc"
