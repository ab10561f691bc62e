/*
 * Checks the date rules of tasks: which section a task falls in, which day a reschedule target
 * means, how due dates read in short and long form, and whether they count as upcoming, today or
 * overdue. Table rows hold dates as text with an explicit offset, and the helpers turn them into
 * instants and calendars when a test runs. The current time and the zone are passed in, so results
 * depend neither on the clock nor on the zone of the machine. For sections, the bounds are first
 * computed from now and the calendar, and the task is then placed against them.
 */
#include "Model/TaskDates.h"

#include <QtTest>

namespace {

Instant at(const char* text)
{
    // A malformed date aborts the whole run, so a typing error in a row can't pass for an unset
    // date or a failed rule.
    const std::optional<Instant> instant = JSONCoding::parseInstant(text);
    if (!instant)
        qFatal("bad instant in test: %s", text);
    return *instant;
}

std::optional<Instant> optionalAt(const QString& text)
{
    // Empty text in a table row stands for "no date"; other text must parse, or the run aborts in
    // at().
    if (text.isEmpty())
        return std::nullopt;
    return at(text.toUtf8().constData());
}

Calendar zone(const QString& id)
{
    const QTimeZone timeZone(id.toUtf8());
    // Stops at once if the system's time zone data lacks the id, rather than letting later
    // comparisons fail for a reason that is hard to see.
    if (!timeZone.isValid())
        qFatal("time zone missing on this machine: %s", qPrintable(id));
    return Calendar(timeZone);
}

const QLocale englishUS(QLocale::English, QLocale::UnitedStates);
// CLDR puts a narrow no-break space before AM and PM.
const QString nnbsp(QChar(0x202F));

} // namespace

// Lets these types serve as test columns, whose values are stored through Qt's meta-type system.
Q_DECLARE_METATYPE(TaskDateSection)
Q_DECLARE_METATYPE(RescheduleTarget)
Q_DECLARE_METATYPE(DueDateStatus)

class TestTaskPresentation : public QObject
{
    Q_OBJECT

private slots:
    void boundsStartAtTheDayOfNow()
    {
        const Calendar calendar = zone("America/New_York");
        // The last second and the first instant of the same day must give the same start of today.
        const TaskDateBounds late(at("2024-06-05T23:59:59-04:00"), calendar);
        const TaskDateBounds early(at("2024-06-05T00:00:00-04:00"), calendar);
        QCOMPARE(late.startOfToday, at("2024-06-05T00:00:00-04:00"));
        QCOMPARE(early.startOfToday, late.startOfToday);
        QCOMPARE(late.startOfTomorrow, at("2024-06-06T00:00:00-04:00"));
        // The end of the week is the start of the seventh day after today: from 5 June that is 12
        // June at midnight.
        QCOMPARE(late.weekEnd, at("2024-06-12T00:00:00-04:00"));
        // The current time is kept to the second and not rounded to the day, as deferral is
        // decided by the exact instant.
        QCOMPARE(late.now, at("2024-06-05T23:59:59-04:00"));
    }

    void boundsCountCalendarDaysAcrossDaylightSaving()
    {
        // Sunday 4 November 2018 began at 01:00 in São Paulo: tomorrow starts 24 hours after today, not 23.
        const TaskDateBounds bounds(at("2018-11-03T12:00:00-03:00"), zone("America/Sao_Paulo"));
        QCOMPARE(bounds.startOfToday, at("2018-11-03T00:00:00-03:00"));
        QCOMPARE(bounds.startOfTomorrow, at("2018-11-04T01:00:00-02:00"));
        // These seven calendar days last 167 hours because the clocks go forward. Adding 7 × 24
        // hours would give 01:00 on the 10th instead of midnight.
        QCOMPARE(bounds.weekEnd, at("2018-11-10T00:00:00-02:00"));
    }

    void placesTasksInSections_data()
    {
        // An empty start or due leaves that date unset. In the New York rows the bounds are 5 June
        // for today, 6 June for tomorrow and 12 June for the end of the week, each at midnight.
        QTest::addColumn<QString>("zoneID");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("due");
        // The rows wrap the enumerator in TaskDateSection because a value streamed into a row must
        // have exactly the type of its column.
        QTest::addColumn<TaskDateSection>("section");

        const QString ny = "America/New_York";
        const QString now = "2024-06-05T15:00:00-04:00"; // a Wednesday
        // A start date in the future outranks the due date: the task is deferred even though it
        // was due a week ago.
        QTest::newRow("starts a second from now, due last week")
            << ny << now << "2024-06-05T15:00:01-04:00"
            << "2024-05-29T09:00:00-04:00" << TaskDateSection(TaskDateSection::deferred);
        // The start must lie strictly after now to defer a task. Here they are equal, so the due
        // date decides.
        QTest::newRow("starts now, due last week")
            << ny << now << now << "2024-05-29T09:00:00-04:00" << TaskDateSection(TaskDateSection::overdue);
        QTest::newRow("deferred without due date") << ny << now << "2024-06-20T00:00:00-04:00"
                                                   << "" << TaskDateSection(TaskDateSection::deferred);
        QTest::newRow("no dates") << ny << now << ""
                                  << "" << TaskDateSection(TaskDateSection::someday);
        // A start date that has passed no longer matters, so the task is placed as if it had no
        // dates.
        QTest::newRow("started, no due date") << ny << now << "2024-06-01T00:00:00-04:00"
                                              << "" << TaskDateSection(TaskDateSection::someday);
        // Sections go by day and not by time: 08:00 has passed at 15:00, yet the task stays in
        // Today. DueDateStatus differs here and calls such a due date overdue.
        QTest::newRow("earlier today") << ny << now << ""
                                       << "2024-06-05T08:00:00-04:00" << TaskDateSection(TaskDateSection::today);
        QTest::newRow("later today") << ny << now << ""
                                     << "2024-06-05T23:59:00-04:00" << TaskDateSection(TaskDateSection::today);
        // One minute before the start of today is enough for overdue.
        QTest::newRow("23:59 yesterday") << ny << now << ""
                                         << "2024-06-04T23:59:00-04:00" << TaskDateSection(TaskDateSection::overdue);
        // The start of a day belongs to that day, so midnight on 6 June is already tomorrow.
        QTest::newRow("tomorrow at midnight")
            << ny << now << ""
            << "2024-06-06T00:00:00-04:00" << TaskDateSection(TaskDateSection::tomorrow);
        QTest::newRow("tomorrow night") << ny << now << ""
                                        << "2024-06-06T23:59:59-04:00" << TaskDateSection(TaskDateSection::tomorrow);
        QTest::newRow("day after tomorrow")
            << ny << now << ""
            << "2024-06-07T00:00:00-04:00" << TaskDateSection(TaskDateSection::thisWeek);
        // The week's upper bound is exclusive: 23:59:59 on 11 June is still this week, and one
        // second later, in the next row, it is later.
        QTest::newRow("a second before the seventh day")
            << ny << now << ""
            << "2024-06-11T23:59:59-04:00" << TaskDateSection(TaskDateSection::thisWeek);
        QTest::newRow("seventh day at midnight")
            << ny << now << ""
            << "2024-06-12T00:00:00-04:00" << TaskDateSection(TaskDateSection::later);
        // A day that starts at 01:00 is still tomorrow from its first moment.
        const QString sp = "America/Sao_Paulo";
        QTest::newRow("tomorrow begins at 01:00")
            << sp << "2018-11-03T20:00:00-03:00"
            << ""
            << "2018-11-04T01:00:00-02:00" << TaskDateSection(TaskDateSection::tomorrow);
        QTest::newRow("week end after the change")
            << sp << "2018-11-03T20:00:00-03:00"
            << ""
            << "2018-11-09T23:59:00-02:00" << TaskDateSection(TaskDateSection::thisWeek);
        // With now on 3 November the week ends at 00:00 on the 10th. A bound of 168 hours would
        // fall at 01:00 and put this task in This Week by mistake.
        QTest::newRow("later after the change")
            << sp << "2018-11-03T20:00:00-03:00"
            << ""
            << "2018-11-10T00:00:00-02:00" << TaskDateSection(TaskDateSection::later);
    }
    void placesTasksInSections()
    {
        QFETCH(QString, zoneID);
        QFETCH(QString, now);
        QFETCH(QString, start);
        QFETCH(QString, due);
        QFETCH(TaskDateSection, section);
        const Calendar calendar = zone(zoneID);
        VikunjaTask task;
        task.startDate = optionalAt(start);
        task.dueDate = optionalAt(due);
        // The bounds and the section must use the same calendar, or the day limits would belong to
        // another zone than the task's day.
        const TaskDateBounds bounds(at(now.toUtf8().constData()), calendar);
        // Compared as integers, which QCOMPARE can print when they differ.
        QCOMPARE(int(TaskDateSection(task, bounds, calendar)), int(section));
        // The section ignores whether the task is done: callers pass open tasks.
        task.done = true;
        QCOMPARE(int(TaskDateSection(task, bounds, calendar)), int(section));
    }

    void sectionsInOrderWithTitles()
    {
        // Collecting the titles into one list makes a missing, added or moved section fail as well
        // as a changed title.
        QStringList titles;
        for (TaskDateSection section : TaskDateSection::allCases())
            titles.append(section.title());
        QCOMPARE(titles, QStringList({"Overdue", "Today", "Tomorrow", "This Week", "Later", "Someday", "Deferred"}));
    }

    void reschedules_data()
    {
        QTest::addColumn<QString>("zoneID");
        QTest::addColumn<QString>("now");
        QTest::addColumn<RescheduleTarget>("target");
        QTest::addColumn<QString>("expected");

        const QString ny = "America/New_York";
        const QString wednesday = "2024-06-05T15:00:00-04:00";
        // The time of day of now is dropped: from 15:00 on Wednesday the target is the midnight
        // that began that day.
        QTest::newRow("today") << ny << wednesday << RescheduleTarget(RescheduleTarget::today)
                               << "2024-06-05T00:00:00-04:00";
        QTest::newRow("tomorrow") << ny << wednesday << RescheduleTarget(RescheduleTarget::tomorrow)
                                  << "2024-06-06T00:00:00-04:00";
        // From Wednesday 5 June the weekend means Saturday the 8th, and next week means Monday the
        // 10th.
        QTest::newRow("weekend from wednesday")
            << ny << wednesday << RescheduleTarget(RescheduleTarget::thisWeekend) << "2024-06-08T00:00:00-04:00";
        QTest::newRow("next week from wednesday")
            << ny << wednesday << RescheduleTarget(RescheduleTarget::nextWeek) << "2024-06-10T00:00:00-04:00";
        // Clearing yields no date at all, written here as empty text.
        QTest::newRow("clear") << ny << wednesday << RescheduleTarget(RescheduleTarget::clear) << "";
        // The Saturday must come after today, so on Saturday 8 June the weekend is already the
        // 15th, a full week ahead.
        QTest::newRow("weekend on a saturday afternoon")
            << ny << "2024-06-08T15:00:00-04:00" << RescheduleTarget(RescheduleTarget::thisWeekend)
            << "2024-06-15T00:00:00-04:00";
        // Sunday doesn't count as part of the running weekend either; the target is the next
        // Saturday, six days on.
        QTest::newRow("weekend on a sunday")
            << ny << "2024-06-09T10:00:00-04:00" << RescheduleTarget(RescheduleTarget::thisWeekend)
            << "2024-06-15T00:00:00-04:00";
        // On a Sunday next week is only one day away.
        QTest::newRow("next week on a sunday")
            << ny << "2024-06-09T10:00:00-04:00" << RescheduleTarget(RescheduleTarget::nextWeek)
            << "2024-06-10T00:00:00-04:00";
        // On a Monday the target is the following Monday, 10 June to 17 June, even when now is
        // exactly midnight.
        QTest::newRow("next week on a monday")
            << ny << "2024-06-10T00:00:00-04:00" << RescheduleTarget(RescheduleTarget::nextWeek)
            << "2024-06-17T00:00:00-04:00";
        // Days whose midnight was skipped start at the first time that exists.
        QTest::newRow("tomorrow begins at 01:00")
            << "America/Sao_Paulo"
            << "2018-11-03T22:00:00-03:00" << RescheduleTarget(RescheduleTarget::tomorrow)
            << "2018-11-04T01:00:00-02:00";
        QTest::newRow("saturday begins at 01:00")
            << "Asia/Tehran"
            << "2014-03-17T12:00:00+03:30" << RescheduleTarget(RescheduleTarget::thisWeekend)
            << "2014-03-22T01:00:00+04:30";
        QTest::newRow("monday begins at 01:00")
            << "Asia/Tehran"
            << "2010-03-17T12:00:00+03:30" << RescheduleTarget(RescheduleTarget::nextWeek)
            << "2010-03-22T01:00:00+04:30";
    }
    void reschedules()
    {
        QFETCH(QString, zoneID);
        QFETCH(QString, now);
        QFETCH(RescheduleTarget, target);
        QFETCH(QString, expected);
        // Both sides are optional, so for the clear target the comparison holds when neither has a
        // value.
        QCOMPARE(target.date(at(now.toUtf8().constData()), zone(zoneID)), optionalAt(expected));
    }

    void targetsInOrder()
    {
        const QList<RescheduleTarget> all = RescheduleTarget::allCases();
        QCOMPARE(all.size(), 5);
        QCOMPARE(int(all.first()), int(RescheduleTarget::today));
        QCOMPARE(int(all.last()), int(RescheduleTarget::clear));
    }

    void formatsShortDueDates_data()
    {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("expected");
        const QString wednesday = "2027-03-03T10:00:00-05:00";
        // A due date at midnight in the calendar's zone counts as a whole day and is written
        // without a time.
        QTest::newRow("today, whole day") << wednesday << "2027-03-03T00:00:00-05:00"
                                          << "Today";
        // 9:00 has passed at 10:00, but the text still says Today; whether the date is overdue is
        // for DueDateStatus to tell.
        QTest::newRow("today with a time") << wednesday << "2027-03-03T09:00:00-05:00"
                                           << "Today, 9:00" + nnbsp + "AM";
        QTest::newRow("tomorrow") << wednesday << "2027-03-04T00:00:00-05:00"
                                  << "Tomorrow";
        QTest::newRow("tomorrow with a time") << wednesday << "2027-03-04T15:30:00-05:00"
                                              << "Tomorrow, 3:30" + nnbsp + "PM";
        QTest::newRow("yesterday") << wednesday << "2027-03-02T18:00:00-05:00"
                                   << "Yesterday, 6:00" + nnbsp + "PM";
        // From two to six days ahead the weekday alone is enough, as no weekday repeats within
        // that span.
        QTest::newRow("two days ahead") << wednesday << "2027-03-05T00:00:00-05:00"
                                        << "Friday";
        QTest::newRow("six days ahead") << wednesday << "2027-03-09T00:00:00-05:00"
                                        << "Tuesday";
        // Seven days ahead falls on a Wednesday again, the same weekday as now, so the date is
        // written instead.
        QTest::newRow("seven days ahead") << wednesday << "2027-03-10T00:00:00-05:00"
                                          << "Mar 10";
        // Looking back, only yesterday has a word of its own; two days ago is already written as a
        // date.
        QTest::newRow("two days ago") << wednesday << "2027-03-01T00:00:00-05:00"
                                      << "Mar 1";
        // The year is added when it differs from the year of now.
        QTest::newRow("another year") << wednesday << "2028-03-10T00:00:00-05:00"
                                      << "Mar 10, 2028";
        // The two instants lie only two minutes apart, but midnight is between them, so this is
        // yesterday.
        QTest::newRow("days counted between day starts") << "2027-03-03T00:01:00-05:00"
                                                         << "2027-03-02T23:59:00-05:00"
                                                         << "Yesterday, 11:59" + nnbsp + "PM";
        // The weekday form is chosen before the year is looked at: 2 January is two days after 31
        // December, so it reads Sunday with no year.
        QTest::newRow("weekday wins over the year") << "2027-12-31T12:00:00-05:00"
                                                    << "2028-01-02T00:00:00-05:00"
                                                    << "Sunday";
        QTest::newRow("next year past the week") << "2027-12-31T12:00:00-05:00"
                                                 << "2028-01-10T00:00:00-05:00"
                                                 << "Jan 10, 2028";
        // The time of day is judged by hour and minute, so 59 seconds past midnight still reads as
        // a whole day.
        QTest::newRow("seconds are no time of day") << wednesday << "2027-03-10T00:00:59-05:00"
                                                    << "Mar 10";
    }
    void formatsShortDueDates()
    {
        QFETCH(QString, now);
        QFETCH(QString, date);
        QFETCH(QString, expected);
        const Calendar calendar = zone("America/New_York");
        const Instant nowInstant = at(now.toUtf8().constData());
        const Instant dateInstant = at(date.toUtf8().constData());
        QCOMPARE(DueDateFormat::shortText(dateInstant, nowInstant, calendar, englishUS), expected);
        // The C locale writes as English (United States) rather than with ICU's root patterns.
        QCOMPARE(DueDateFormat::shortText(dateInstant, nowInstant, calendar, QLocale::c()), expected);
    }

    void formatsInTheLocaleAndZone()
    {
        // 14:05 UTC is 15:05 in Berlin, 23:05 in Tokyo and 9:05 in New York. The date is seven
        // days after now, so it is written as a date in all three.
        const Instant date = at("2027-03-10T14:05:00Z");
        const Instant now = at("2027-03-03T10:00:00Z");
        QCOMPARE(DueDateFormat::shortText(date, now, zone("Europe/Berlin"), QLocale(QLocale::German, QLocale::Germany)),
                 QStringLiteral("10. März, 15:05"));
        QCOMPARE(DueDateFormat::shortText(date, now, zone("Asia/Tokyo"), englishUS), "Mar 10, 11:05" + nnbsp + "PM");
        // One locale in zones and offsets taken in turn: each text in its own.
        const Calendar newYork = zone("America/New_York");
        QCOMPARE(DueDateFormat::shortText(date, now, newYork, englishUS), "Mar 10, 9:05" + nnbsp + "AM");
        // Asking again with the same values must give the same text, also when the answer was kept
        // from the call before.
        QCOMPARE(DueDateFormat::shortText(date, now, newYork, englishUS), "Mar 10, 9:05" + nnbsp + "AM");
        // The offset follows the date and not just the zone: in July New York is four hours behind
        // UTC, so the same UTC time reads 10:05 and not 9:05.
        QCOMPARE(DueDateFormat::shortText(at("2027-07-10T14:05:00Z"), now, newYork, englishUS),
                 "Jul 10, 10:05" + nnbsp + "AM");
        // Returns to zones and a locale used above; a text kept for one of them must not turn up
        // in another.
        QCOMPARE(DueDateFormat::shortText(date, now, zone("Asia/Tokyo"), englishUS), "Mar 10, 11:05" + nnbsp + "PM");
        QCOMPARE(DueDateFormat::shortText(date, now, newYork, englishUS), "Mar 10, 9:05" + nnbsp + "AM");
        QCOMPARE(DueDateFormat::shortText(date, now, zone("Europe/Berlin"), QLocale(QLocale::German, QLocale::Germany)),
                 QStringLiteral("10. März, 15:05"));
    }

    void formatsLongDueDates_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole day") << "2027-03-05T00:00:00-05:00"
                                   << "Friday, March 5, 2027";
        // The time appears from the first minute past midnight, the same limit that hasTimeOfDay
        // has below.
        QTest::newRow("a minute past midnight") << "2027-03-05T00:01:00-05:00"
                                                << "Friday, March 5, 2027 at 12:01" + nnbsp + "AM";
        QTest::newRow("afternoon") << "2027-03-05T15:30:00-05:00"
                                   << "Friday, March 5, 2027 at 3:30" + nnbsp + "PM";
    }
    void formatsLongDueDates()
    {
        QFETCH(QString, date);
        QFETCH(QString, expected);
        // No current time is passed, so the long text can't use words such as Today.
        QCOMPARE(DueDateFormat::longText(at(date.toUtf8().constData()), zone("America/New_York"), englishUS), expected);
    }

    void tellsTimeOfDay_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("hasTime");
        QTest::newRow("midnight") << "2027-03-05T00:00:00-05:00" << false;
        // Seconds don't count, so half a minute past midnight is still a whole day.
        QTest::newRow("thirty seconds past") << "2027-03-05T00:00:30-05:00" << false;
        QTest::newRow("a minute past") << "2027-03-05T00:01:00-05:00" << true;
        QTest::newRow("one in the morning") << "2027-03-05T01:00:00-05:00" << true;
        // Midnight UTC is 19:00 on the evening before in New York, so in that zone the date has a
        // time.
        QTest::newRow("midnight elsewhere") << "2027-03-05T00:00:00Z" << true;
    }
    void tellsTimeOfDay()
    {
        QFETCH(QString, date);
        QFETCH(bool, hasTime);
        QCOMPARE(DueDateFormat::hasTimeOfDay(at(date.toUtf8().constData()), zone("America/New_York")), hasTime);
    }

    // Texts and standing are kept per day and minute between calls: one date read against nows taken in turn (the
    // day moving on, over a year's end, back again, in another zone) reads as a fresh call would.
    void followsNowAcrossDaysAndZones()
    {
        const Instant due = at("2028-01-05T09:30:00-05:00");
        const Calendar newYork = zone("America/New_York");
        const Calendar tokyo = zone("Asia/Tokyo");
        const QString time = "9:30" + nnbsp + "AM";
        struct Step
        {
            const char* now;
            // Points to the calendars declared above, which must outlive the list of steps.
            const Calendar* calendar;
            QString text;
            DueDateStatus status;
        };
        // The due date is Wednesday 5 January 2028. It reads as a full date 16 days ahead, as a
        // weekday four days ahead, then as Tomorrow, Today and Yesterday. Between 09:00 and 10:00
        // on the day only the status changes, because 09:30 passes. In February the year is
        // dropped, in Tokyo the time becomes 23:30, and the last step repeats the first to show
        // that nothing from the steps between is left behind.
        const QList<Step> steps{
            {"2027-12-20T12:00:00-05:00", &newYork, "Jan 5, 2028, " + time, DueDateStatus::upcoming},
            {"2028-01-01T12:00:00-05:00", &newYork, "Wednesday, " + time, DueDateStatus::upcoming},
            {"2028-01-04T23:59:00-05:00", &newYork, "Tomorrow, " + time, DueDateStatus::upcoming},
            {"2028-01-05T09:00:00-05:00", &newYork, "Today, " + time, DueDateStatus::today},
            {"2028-01-05T10:00:00-05:00", &newYork, "Today, " + time, DueDateStatus::overdue},
            {"2028-01-06T00:00:00-05:00", &newYork, "Yesterday, " + time, DueDateStatus::overdue},
            {"2028-02-01T12:00:00-05:00", &newYork, "Jan 5, " + time, DueDateStatus::overdue},
            {"2028-02-01T12:00:00-05:00", &tokyo, "Jan 5, 11:30" + nnbsp + "PM", DueDateStatus::overdue},
            {"2027-12-20T12:00:00-05:00", &tokyo, "Jan 5, 2028, 11:30" + nnbsp + "PM", DueDateStatus::upcoming},
            {"2027-12-20T12:00:00-05:00", &newYork, "Jan 5, 2028, " + time, DueDateStatus::upcoming},
        };
        for (const Step& step : steps) {
            // The due date stays fixed while now and the zone change, so an answer kept from an
            // earlier step must be renewed whenever either changes its meaning.
            const Instant now = at(step.now);
            QCOMPARE(DueDateFormat::shortText(due, now, *step.calendar, englishUS), step.text);
            QCOMPARE(int(DueDateStatus(due, now, *step.calendar)), int(step.status));
        }
    }

    void classifiesDueDates_data()
    {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("due");
        QTest::addColumn<DueDateStatus>("status");
        // A whole-day due date lasts until its day ends, so it is still today almost 24 hours
        // after its midnight.
        QTest::newRow("whole day, late evening") << "2027-03-03T23:59:00-05:00"
                                                 << "2027-03-03T00:00:00-05:00" << DueDateStatus(DueDateStatus::today);
        // With a time of day the date becomes overdue once that time has passed, even on the same
        // day.
        QTest::newRow("time passed today") << "2027-03-03T10:00:00-05:00"
                                           << "2027-03-03T09:00:00-05:00" << DueDateStatus(DueDateStatus::overdue);
        QTest::newRow("time ahead today") << "2027-03-03T08:00:00-05:00"
                                          << "2027-03-03T09:00:00-05:00" << DueDateStatus(DueDateStatus::today);
        QTest::newRow("yesterday") << "2027-03-03T08:00:00-05:00"
                                   << "2027-03-02T00:00:00-05:00" << DueDateStatus(DueDateStatus::overdue);
        // Upcoming begins with the start of tomorrow, not a set number of hours ahead; here it is
        // 16 hours away.
        QTest::newRow("tomorrow") << "2027-03-03T08:00:00-05:00"
                                  << "2027-03-04T00:00:00-05:00" << DueDateStatus(DueDateStatus::upcoming);
    }
    void classifiesDueDates()
    {
        QFETCH(QString, now);
        QFETCH(QString, due);
        QFETCH(DueDateStatus, status);
        // The due date comes before now. Both are instants, so swapping them would compile and
        // reverse the result.
        const DueDateStatus actual(at(due.toUtf8().constData()), at(now.toUtf8().constData()),
                                   zone("America/New_York"));
        QCOMPARE(int(actual), int(status));
    }
};

QTEST_GUILESS_MAIN(TestTaskPresentation)
#include "tst_taskdates.moc"
