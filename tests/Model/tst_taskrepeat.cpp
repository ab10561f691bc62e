/*
 * Checks how a repeating task moves on once it is completed, how its done flag and done time
 * settle, and how checklist marks in its description are cleared. Tasks and expected values are
 * written as wall-clock text for one shared Berlin calendar, turned into instants for the call and
 * back into text for the comparison. The text carries the zone abbreviation, so a result an hour
 * off around a clock change does not pass. Each call gets its "now" as an argument, which keeps
 * the results independent of the machine's clock. Most cases are table rows that a data slot adds
 * and the test slot of the same name reads column by column.
 */
#include "Model/TaskRepeat.h"

#include "CalendarTesting.h"

#include <QtTest>

#include <limits>

using namespace CalendarTesting;

namespace {

// The calendar is built on first use and then shared by the helpers and the calls under test, so
// both sides of a comparison follow the same zone rules.
const Calendar& berlin()
{
    static const Calendar calendar = zone(QStringLiteral("Europe/Berlin"));
    return calendar;
}

// "2026-03-11 10:30" or "2026-03-11 10:30:15" on Berlin's wall clock; empty for no date.
std::optional<Instant> wall(const QString& text)
{
    // Rows write "" for a date the task does not have, so callers that dereference the result must
    // pass a non-empty text.
    if (text.isEmpty())
        return std::nullopt;
    // "yyyy-MM-dd HH:mm" is 16 characters long, so a longer text must carry seconds.
    const QString format =
        text.size() > 16 ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : QStringLiteral("yyyy-MM-dd HH:mm");
    const QDateTime parsed = QDateTime::fromString(text, format);
    const std::optional<Instant> instant =
        parsed.isValid() ? berlin().instant(parsed.date(), parsed.time()) : std::nullopt;
    // A mistyped row stops the run here; returned as an empty optional it would look like a date
    // that is meant to be absent.
    if (!instant)
        qFatal("bad local time in test: %s", qPrintable(text));
    return instant;
}

// Berlin's wall clock with its offset, so that a test shows which side of a daylight-saving change a date is on.
QString shown(std::optional<Instant> instant)
{
    // A missing date becomes a null string, which is also what shown("") gives, so an expected ""
    // matches a date that is not set.
    if (!instant)
        return QString();
    // The trailing "t" prints the abbreviation: 02:30 on 2026-10-25 occurs twice, and only CEST or
    // CET tells the two apart.
    return QDateTime::fromMSecsSinceEpoch(instant->msecs(), berlin().timeZone())
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss t"));
}

// Sends expected text through the same parsing and formatting as a result, so rows can leave out
// seconds and zone and still be compared with them.
QString shown(const QString& wallText)
{
    return shown(wall(wallText));
}

// A reminder "2026-03-11 09:00" at that time, or "due -3600" / "start 0" / "end 60" relative to a date.
TaskReminder reminder(const QString& text)
{
    // The first word picks the date a relative reminder hangs on; any other first word makes the
    // text an absolute time.
    static const QMap<QString, TaskReminderRelation> relations{
        {QStringLiteral("due"), TaskReminderRelation::dueDate},
        {QStringLiteral("start"), TaskReminderRelation::startDate},
        {QStringLiteral("end"), TaskReminderRelation::endDate}};
    const QStringList parts = text.split(u' ');
    // A relative reminder starts with a placeholder of one second after the epoch. If its date is
    // missing and it is never recomputed, it shows as 1970-01-01 01:00:01 in Berlin, which one row
    // below expects.
    if (relations.contains(parts.first()))
        return TaskReminder{Instant::fromSecs(1), parts.at(1).toLongLong(), relations.value(parts.first())};
    return TaskReminder{*wall(text), 0, TaskReminderRelation::none};
}

// Builds an open task from row texts. The interval is in seconds; in the rows mode 0 repeats by
// interval, 1 by month and 2 from the completion. Dates left out stay unset.
VikunjaTask repeating(qint64 mode, qint64 every, const QString& due, const QString& start = {}, const QString& end = {},
                      const QStringList& reminders = {})
{
    VikunjaTask task(1, QStringLiteral("Water the plants"));
    task.repeatMode = mode;
    task.repeatAfter = every;
    task.dueDate = wall(due);
    task.startDate = wall(start);
    task.endDate = wall(end);
    for (const QString& text : reminders)
        task.reminders.append(reminder(text));
    return task;
}

// Keeps the list order, so comparing the result checks the number and position of reminders as
// well as their times.
QStringList shownReminders(const VikunjaTask& task)
{
    QStringList texts;
    for (const TaskReminder& r : task.reminders)
        texts.append(shown(r.reminder));
    return texts;
}

// Brings the expected reminder texts into the form shownReminders produces, one for one.
QStringList shownEach(const QStringList& wallTexts)
{
    QStringList texts;
    for (const QString& text : wallTexts)
        texts.append(shown(text));
    return texts;
}

// Kept out of the test class: moc skips a class whose body holds raw string literals.
void addChecklistRows()
{
    // Attribute order, quote style and letter case must not matter: 'TRUE' in single quotes
    // becomes 'false' in the same quotes. An item that is already unticked stays as it is.
    QTest::newRow("task list items")
        << R"(<ul data-type="taskList"><li data-checked="true" data-type="taskItem"><p>A</p></li>)"
           R"(<li data-checked="false"><p>B</p></li><li data-type="taskItem" data-checked='TRUE'>C</li></ul>)"
        << R"(<ul data-type="taskList"><li data-checked="false" data-type="taskItem"><p>A</p></li>)"
           R"(<li data-checked="false"><p>B</p></li><li data-type="taskItem" data-checked='false'>C</li></ul>)";
    // For inputs the attribute is removed along with the space before it, whether bare or with a
    // value, while neighbours such as disabled and the closing slash stay. The type is matched
    // with or without quotes and in any case.
    QTest::newRow("checkbox inputs")
        << R"(<p><input type="checkbox" checked> A</p><p><input checked="checked" type=checkbox /> B</p>)"
           R"(<p><INPUT TYPE="CheckBox" CHECKED disabled> C</p><p><input type="checkbox"> D</p>)"
        << R"(<p><input type="checkbox"> A</p><p><input type=checkbox /> B</p>)"
           R"(<p><INPUT TYPE="CheckBox" disabled> C</p><p><input type="checkbox"> D</p>)";
    // If the '>' in the title ended the tag, the checked attribute after it would count as plain
    // text and stay.
    QTest::newRow("a quoted '>' inside the tag") << R"(<input title="a > b" type="checkbox" checked>)"
                                                 << R"(<input title="a > b" type="checkbox">)";
    // Only a real checked attribute on a checkbox counts: a radio button keeps its own, and the
    // same words inside another attribute's value are left alone.
    QTest::newRow("other inputs and attribute values stay")
        << R"(<input type="radio" checked><input type="checkbox" title="checked" data-x="data-checked=true">)"
        << R"(<input type="radio" checked><input type="checkbox" title="checked" data-x="data-checked=true">)";
    QTest::newRow("text outside tags stays") << R"(checked data-checked="true" <b>done</b> - [x] item)"
                                             << R"(checked data-checked="true" <b>done</b> - [x] item)";
    // The title's quote is never closed, so the last tag has no end and stays as written, while
    // the list item before it is still unticked.
    QTest::newRow("an unclosed tag ends the scan")
        << R"(<li data-checked="true">A</li><input type="checkbox" checked title="x)"
        << R"(<li data-checked="false">A</li><input type="checkbox" checked title="x)";
}

// Intervals are elapsed seconds, so a day here is 24 hours even where the local calendar day has
// 23 or 25.
constexpr qint64 day = 86400;
constexpr qint64 hour = 3600;

} // namespace

// Qt Test runs each private slot as a test and calls the slot with the _data suffix first to fill
// its table. Renaming one of a pair without the other cuts the test off from its rows.
class TestTaskRepeat : public QObject
{
    Q_OBJECT

private slots:
    void movesTheDatesToTheNextOccurrence_data()
    {
        // The values of a row must follow this order and these types, and QFETCH finds them by
        // these names. An empty date means that it stays unset; an empty reminder list means that
        // the task's reminders do not change.
        QTest::addColumn<VikunjaTask>("task");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("reminders");

        // Every interval: the fewest whole intervals that pass now, at least one.
        QTest::newRow("interval, due ahead: one interval")
            << repeating(0, day, "2026-03-11 10:00") << "2026-03-10 08:00"
            << "2026-03-12 10:00"
            << ""
            << "" << QStringList();
        // Ten days from 1 March 10:00 give 11 March 10:00, the first step later than 09:00 that
        // day.
        QTest::newRow("interval, due days back") << repeating(0, day, "2026-03-01 10:00") << "2026-03-11 09:00"
                                                 << "2026-03-11 10:00"
                                                 << ""
                                                 << "" << QStringList();
        // Ten days land exactly on now, which does not count as passed, so an eleventh is added.
        QTest::newRow("interval, a step lands on now: strictly after")
            << repeating(0, day, "2026-03-01 10:00") << "2026-03-11 10:00"
            << "2026-03-12 10:00"
            << ""
            << "" << QStringList();
        QTest::newRow("interval, one second since 2000") << repeating(0, 1, "2000-01-01 00:00") << "2026-12-14 17:00:00"
                                                         << "2026-12-14 17:00:01"
                                                         << ""
                                                         << "" << QStringList();
        // A step per interval would take minutes here.
        QTest::newRow("interval, one second since the year 1")
            << repeating(0, 1, "0001-01-01 00:00") << "2026-12-14 17:00:00"
            << "2026-12-14 17:00:01"
            << ""
            << "" << QStringList();
        // Elapsed time: a day across the spring change shows an hour later on the wall clock.
        QTest::newRow("interval, across the spring change")
            << repeating(0, day, "2026-03-28 10:00") << "2026-03-28 12:00"
            << "2026-03-29 11:00"
            << ""
            << "" << QStringList();
        // 24 hours after 10:00 summer time is 09:00 winter time on the next day.
        QTest::newRow("interval, across the autumn change")
            << repeating(0, day, "2026-10-24 10:00") << "2026-10-24 12:00"
            << "2026-10-25 09:00"
            << ""
            << "" << QStringList();
        // The start needs eleven days to pass now, and the end follows two days and eight hours
        // behind it. Stepped on its own, the end would stop at 11 March 17:00, before the new
        // start.
        QTest::newRow("interval, start and end: the end keeps its distance")
            << repeating(0, day, "", "2026-03-01 09:00", "2026-03-03 17:00") << "2026-03-11 12:00"
            << ""
            << "2026-03-12 09:00"
            << "2026-03-14 17:00" << QStringList();
        // 11:00 is still before 12:30, so two steps are needed.
        QTest::newRow("interval, start alone") << repeating(0, 2 * hour, "", "2026-03-11 09:00") << "2026-03-11 12:30"
                                               << ""
                                               << "2026-03-11 13:00"
                                               << "" << QStringList();
        QTest::newRow("interval, end alone") << repeating(0, 2 * hour, "", "", "2026-03-11 09:00") << "2026-03-11 12:30"
                                             << ""
                                             << ""
                                             << "2026-03-11 13:00" << QStringList();
        // The first reminder needs eleven days to pass now, while the second is already ahead and
        // still moves by one. The relative ones are computed from the moved due date: 12 March
        // 10:00 less 3600 seconds is 09:00.
        QTest::newRow("interval, reminders each on their own, relative ones from the due date")
            << repeating(0, day, "2026-03-11 10:00", "", "",
                         {"2026-03-01 08:00", "2026-03-12 07:00", "due -3600", "due 0"})
            << "2026-03-11 09:00"
            << "2026-03-12 10:00"
            << ""
            << "" << QStringList{"2026-03-12 08:00", "2026-03-13 07:00", "2026-03-12 09:00", "2026-03-12 10:00"};
        QTest::newRow("an unknown mode reads like every interval")
            << repeating(7, day, "2026-03-11 10:00") << "2026-03-10 08:00"
            << "2026-03-12 10:00"
            << ""
            << "" << QStringList();

        // Monthly: one calendar month, same day and time of day in the zone.
        QTest::newRow("monthly, across the spring change keeps the time of day")
            << repeating(1, 0, "2026-03-15 10:00") << "2027-01-01 00:00"
            << "2026-04-15 10:00"
            << ""
            << "" << QStringList();
        // Monthly moves by a single month and does not catch up with now: the row above completes
        // in January 2027 and still lands in April 2026.
        QTest::newRow("monthly, across the autumn change") << repeating(1, 0, "2026-10-15 10:00") << "2026-10-16 00:00"
                                                           << "2026-11-15 10:00"
                                                           << ""
                                                           << "" << QStringList();
        // February 2026 has 28 days, so "31 February" runs three days over into March; it is not
        // cut back to the 28th.
        QTest::newRow("monthly, 31 January runs on to 3 March")
            << repeating(1, 0, "2026-01-31 10:00") << "2026-02-01 00:00"
            << "2026-03-03 10:00"
            << ""
            << "" << QStringList();
        // With 29 days in February the overrun is two days.
        QTest::newRow("monthly, 31 January of a leap year to 2 March")
            << repeating(1, 0, "2028-01-31 10:00") << "2028-02-01 00:00"
            << "2028-03-02 10:00"
            << ""
            << "" << QStringList();
        // On 28 March 2027 the clock jumps from 02:00 to 03:00, so 02:30 does not exist. The
        // result is 03:00, not 03:30.
        QTest::newRow("monthly, into the spring gap: the instant of the jump")
            << repeating(1, 0, "2027-02-28 02:30") << "2027-03-01 00:00"
            << "2027-03-28 03:00"
            << ""
            << "" << QStringList();
        // The abbreviation separates the 02:30 in CEST from the one an hour later in CET. The
        // expected side takes its choice from the calendar's instant().
        QTest::newRow("monthly, onto the hour shown twice: its first occurrence")
            << repeating(1, 0, "2026-09-25 02:30") << "2026-09-26 00:00"
            << "2026-10-25 02:30"
            << ""
            << "" << QStringList();
        // In monthly mode the interval is ignored; counted in days, the result would be 21 May.
        QTest::newRow("monthly, with an interval set too")
            << repeating(1, day, "2026-05-20 18:45") << "2026-05-21 00:00"
            << "2026-06-20 18:45"
            << ""
            << "" << QStringList();
        // Across the spring change the two are 23 hours apart, which the end keeps.
        QTest::newRow("monthly, start and end: the end keeps its distance")
            << repeating(1, 0, "", "2026-03-28 10:00", "2026-03-29 10:00") << "2026-03-29 00:00"
            << ""
            << "2026-04-28 10:00"
            << "2026-04-29 09:00" << QStringList();
        // Each part rolls over by its own month length: 15 January becomes 15 February, while 30
        // January becomes "30 February" and so 2 March. The relative reminder then lies two hours
        // before that new start.
        QTest::newRow("monthly, reminders")
            << repeating(1, 0, "2026-01-31 10:00", "2026-01-30 09:00", "", {"2026-01-15 08:00", "start -7200"})
            << "2026-01-20 00:00"
            << "2026-03-03 10:00"
            << "2026-03-02 09:00"
            << "" << QStringList{"2026-02-15 08:00", "2026-03-02 07:00"};

        // From the completion: now plus the interval.
        QTest::newRow("from completion, due with start and end keeping their distance")
            << repeating(2, 3 * day, "2026-03-01 10:00", "2026-02-28 10:00", "2026-03-01 12:00") << "2026-03-20 15:00"
            << "2026-03-23 15:00"
            << "2026-03-22 15:00"
            << "2026-03-23 17:00" << QStringList();
        // The old due date has no say in this mode, so the new one can be earlier: 1 April becomes
        // 21 March.
        QTest::newRow("from completion, a due date ahead moves too")
            << repeating(2, day, "2026-04-01 10:00") << "2026-03-20 15:00"
            << "2026-03-21 15:00"
            << ""
            << "" << QStringList();
        // Without a due date the start takes now plus the interval, and the end stays two and a
        // half hours behind it.
        QTest::newRow("from completion, no due date: start and end")
            << repeating(2, day, "", "2026-03-01 10:00", "2026-03-01 12:30") << "2026-03-20 15:00"
            << ""
            << "2026-03-21 15:00"
            << "2026-03-21 17:30" << QStringList();
        QTest::newRow("from completion, no due date: start alone")
            << repeating(2, day, "", "2026-03-01 10:00") << "2026-03-20 15:00"
            << ""
            << "2026-03-21 15:00"
            << "" << QStringList();
        QTest::newRow("from completion, no due date: end alone")
            << repeating(2, day, "", "", "2026-03-01 10:00") << "2026-03-20 15:00"
            << ""
            << ""
            << "2026-03-21 15:00" << QStringList();
        // The earliest absolute reminder, 28 February, gets now plus a day, and the other stays a
        // day behind it. Relative reminders must be left out of that choice, or their 1970
        // placeholder would lead. "due -1800" follows the new due date, and "end 60" keeps its
        // placeholder because there is no end date.
        QTest::newRow("from completion, the earliest reminder leads")
            << repeating(2, day, "2026-03-01 10:00", "", "",
                         {"2026-03-01 09:00", "2026-02-28 09:00", "due -1800", "end 60"})
            << "2026-03-20 15:00"
            << "2026-03-21 15:00"
            << ""
            << "" << QStringList{"2026-03-22 15:00", "2026-03-21 15:00", "2026-03-21 14:30", "1970-01-01 01:00:01"};
        QTest::newRow("from completion, across the spring change in elapsed time")
            << repeating(2, day, "2026-03-01 10:00") << "2026-03-28 15:00"
            << "2026-03-29 16:00"
            << ""
            << "" << QStringList();

        // An interval of zero means that the task does not repeat, so even dates long past stay
        // put.
        QTest::newRow("no interval: nothing moves")
            << repeating(0, 0, "2026-03-01 10:00", "2026-03-01 09:00") << "2026-03-20 15:00"
            << "2026-03-01 10:00"
            << "2026-03-01 09:00"
            << "" << QStringList();
        QTest::newRow("from completion without an interval: nothing moves")
            << repeating(2, 0, "2026-03-01 10:00") << "2026-03-20 15:00"
            << "2026-03-01 10:00"
            << ""
            << "" << QStringList();
    }
    void movesTheDatesToTheNextOccurrence()
    {
        QFETCH(VikunjaTask, task);
        QFETCH(QString, now);
        QFETCH(QString, due);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QStringList, reminders);

        // The dereference relies on each row giving a non-empty now.
        const VikunjaTask next = TaskRepeat::nextOccurrence(task, *wall(now), berlin());
        QCOMPARE(shown(next.dueDate), shown(due));
        QCOMPARE(shown(next.startDate), shown(start));
        QCOMPARE(shown(next.endDate), shown(end));
        // A mismatch leaves the test here, so the loop below can index both lists, provided a row
        // gives one expected text per reminder.
        QCOMPARE(shownReminders(next), reminders.isEmpty() ? shownReminders(task) : shownEach(reminders));
        // Only the instant may move; the relation and its period must survive, or the next
        // repetition would lose its link to the date.
        for (qsizetype i = 0; i < task.reminders.size(); ++i) {
            QCOMPARE(next.reminders[i].relativeTo, task.reminders[i].relativeTo);
            QCOMPARE(next.reminders[i].relativePeriod, task.reminders[i].relativePeriod);
        }
        // Moving the dates leaves the done state alone; settlingDone is what changes it.
        QCOMPARE(next.done, task.done);
        QCOMPARE(next.doneAt, task.doneAt);
        QCOMPARE(next.title, task.title);
    }

    // Results beyond the year 9999 must stop at its last millisecond instead of overflowing or
    // running on, in each of the three modes.
    void datesStopAtTheLastInstantAFileHolds()
    {
        const Instant last = at("9999-12-31T23:59:59.999Z");
        const Instant now = at("2026-12-14T12:00:00Z");
        // The interval is the largest 64-bit number of seconds, which no longer fits once turned
        // into milliseconds. The relative reminder would add another hour to a due date already at
        // the limit, so it has to be capped as well.
        VikunjaTask task = repeating(0, std::numeric_limits<qint64>::max(), "2026-12-01 10:00", "", "",
                                     {"2026-12-01 09:00", "due 3600"});
        VikunjaTask next = TaskRepeat::nextOccurrence(task, now, berlin());
        QCOMPARE(next.dueDate, std::optional(last));
        QCOMPARE(next.reminders[0].reminder, last);
        QCOMPARE(next.reminders[1].reminder, last);

        // Here the interval is added to now, a separate sum that needs the same limit.
        task.repeatMode = 2;
        next = TaskRepeat::nextOccurrence(task, now, berlin());
        QCOMPARE(next.dueDate, std::optional(last));

        // A month after 20 December 9999 falls in the year 10000.
        task = repeating(1, 0, "", "", "");
        task.dueDate = at("9999-12-20T10:00:00Z");
        QCOMPARE(TaskRepeat::nextOccurrence(task, now, berlin()).dueDate, std::optional(last));
    }

    // Marking done or open, as the backend stores it.
    void settlesTheDoneFlag_data()
    {
        // The first three columns describe the change being made; the others hold the task
        // expected afterwards.
        QTest::addColumn<bool>("wasDone");
        QTest::addColumn<bool>("markedDone");
        QTest::addColumn<qint64>("repeatAfter");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QString>("doneAt");
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("description");

        // The ticked text equals the description the test starts with, so rows that expect it say
        // that the checklist is untouched.
        const QString ticked = QStringLiteral("<ul data-type=\"taskList\"><li data-checked=\"true\">Soil</li></ul>");
        const QString unticked = QStringLiteral("<ul data-type=\"taskList\"><li data-checked=\"false\">Soil</li></ul>");
        // The task ends up open yet records the completion time. Daily steps from 1 March 10:00
        // first pass 20 March 15:00 at 21 March 10:00, and the checklist starts afresh.
        QTest::newRow("completing a repeating task: open on its next dates")
            << false << true << day << false << "2026-03-20 15:00"
            << "2026-03-21 10:00" << unticked;
        QTest::newRow("completing a task that does not repeat")
            << false << true << qint64(0) << true << "2026-03-20 15:00"
            << "2026-03-01 10:00" << ticked;
        // Reopening is no completion, so neither the dates nor the checklist move although the
        // task repeats.
        QTest::newRow("reopening clears the done time") << true << false << day << false << ""
                                                        << "2026-03-01 10:00" << ticked;
        // The stored time must not be replaced by now when the task was done before the change.
        QTest::newRow("a done task changed otherwise keeps its done time")
            << true << true << day << true << "2026-02-01 08:00"
            << "2026-03-01 10:00" << ticked;
        QTest::newRow("an open task changed otherwise") << false << false << day << false << ""
                                                        << "2026-03-01 10:00" << ticked;
    }
    void settlesTheDoneFlag()
    {
        QFETCH(bool, wasDone);
        QFETCH(bool, markedDone);
        QFETCH(qint64, repeatAfter);
        QFETCH(bool, done);
        QFETCH(QString, doneAt);
        QFETCH(QString, due);
        QFETCH(QString, description);

        VikunjaTask before = repeating(0, repeatAfter, "2026-03-01 10:00");
        before.description = QStringLiteral("<ul data-type=\"taskList\"><li data-checked=\"true\">Soil</li></ul>");
        before.done = wasDone;
        if (wasDone)
            before.doneAt = wall("2026-02-01 08:00");
        VikunjaTask after = before;
        // Only the flag differs between the two, so the changed task still carries the old done
        // time, and settling has to keep, set or clear it.
        after.done = markedDone;

        const VikunjaTask settled = TaskRepeat::settlingDone(before, after, *wall("2026-03-20 15:00"), berlin());
        QCOMPARE(settled.done, done);
        QCOMPARE(shown(settled.doneAt), shown(doneAt));
        QCOMPARE(shown(settled.dueDate), shown(due));
        QCOMPARE(settled.description, description);
        // With mode 0, a task repeats only if its interval is above zero.
        QCOMPARE(TaskRepeat::repeats(before), repeatAfter > 0);
        // The dates move on only when an open task becomes done and repeats; a task that was
        // already done does not move again.
        QCOMPARE(TaskRepeat::movesOn(before, after), !wasDone && markedDone && repeatAfter > 0);
    }

    void unticksChecklistItems_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("expected");
        addChecklistRows();
    }
    void unticksChecklistItems()
    {
        QFETCH(QString, description);
        QFETCH(QString, expected);
        // Compares the whole text, so any change outside the tick marks fails too.
        QCOMPARE(TaskRepeat::untickingChecklist(description), expected);
    }
};

// Runs the tests with a core application and no display. The moc output is included after it
// because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestTaskRepeat)
#include "tst_taskrepeat.moc"
