/*
 * Checks how Calendar maps between instants and local dates in time zones where a day can start
 * late, last other than 24 hours or not exist at all. Test slots write instants as text with an
 * offset, parse them through at() and compare them with what the calendar returns. Both helpers
 * end the run on bad input, so a mistyped instant or an absent zone is not reported as a calendar
 * mismatch. The slots share no state and do not depend on their order.
 */
#include "Model/Calendar.h"

#include <QtTest>

namespace {

Instant at(const char* text)
{
    const std::optional<Instant> instant = JSONCoding::parseInstant(text);
    // qFatal ends the program, so the dereference below is reached only with a parsed value.
    if (!instant)
        qFatal("bad instant in test: %s", text);
    return *instant;
}

// Calendar turns an invalid zone into UTC, as invalidZoneIsUTC shows, so an ID this machine lacks
// has to be caught here or the test would quietly run in UTC.
Calendar zone(const char* id)
{
    const QTimeZone timeZone(id);
    if (!timeZone.isValid())
        qFatal("time zone missing on this machine: %s", id);
    return Calendar(timeZone);
}

} // namespace

class TestCalendar : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slot of the same name without _data once for each row added here.
    void numbersWeekdaysFromSunday_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("weekday");
        // Qt numbers Monday 1 to Sunday 7, while Calendar numbers Sunday 1 to Saturday 7. Sunday
        // is the row where the two wrap: 7 in Qt, 1 here.
        QTest::newRow("sunday") << QDate(2024, 6, 2) << 1;
        QTest::newRow("monday") << QDate(2024, 6, 3) << 2;
        QTest::newRow("friday") << QDate(2024, 6, 7) << 6;
        QTest::newRow("saturday") << QDate(2024, 6, 8) << 7;
    }
    void numbersWeekdaysFromSunday()
    {
        QFETCH(QDate, date);
        QFETCH(int, weekday);
        QCOMPARE(Calendar::weekday(date), weekday);
        // The reverse mapping has to give back Qt's own number, for example 1 to 7 for Sunday and
        // 7 to 6 for Saturday.
        QCOMPARE(Calendar::qtDayOfWeek(weekday), date.dayOfWeek());
    }

    // Days that start at another time than 00:00 local, or whose midnight happens twice.
    void startsDays_data()
    {
        QTest::addColumn<QString>("zoneID");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("start");
        QTest::newRow("plain day") << "Europe/Berlin" << QDate(2024, 6, 3) << "2024-06-03T00:00:00+02:00";
        // At 00:00 -03:00 the clocks jumped to 01:00 -02:00. Both name 03:00 UTC, so the first
        // instant of the date reads 01:00.
        QTest::newRow("midnight skipped, Sao Paulo")
            << "America/Sao_Paulo" << QDate(2018, 11, 4) << "2018-11-04T01:00:00-02:00";
        QTest::newRow("midnight skipped, Santiago")
            << "America/Santiago" << QDate(2024, 9, 8) << "2024-09-08T01:00:00-03:00";
        QTest::newRow("midnight skipped, Beirut") << "Asia/Beirut" << QDate(2024, 3, 31) << "2024-03-31T01:00:00+03:00";
        // Midnight -02:00 became 23:00 -03:00 on the 16th, so that hour repeats on the old day and
        // the 17th starts only at 03:00 UTC.
        QTest::newRow("day after clocks go back at midnight")
            << "America/Sao_Paulo" << QDate(2019, 2, 17) << "2019-02-17T00:00:00-03:00";
        // Clocks went back from 01:00 to 00:00: the first of the two midnights starts the day.
        QTest::newRow("midnight twice, Havana")
            << "America/Havana" << QDate(2012, 11, 4) << "2012-11-04T00:00:00-04:00";
        QTest::newRow("UTC") << "UTC" << QDate(2024, 6, 3) << "2024-06-03T00:00:00Z";
    }
    void startsDays()
    {
        QFETCH(QString, zoneID);
        QFETCH(QDate, date);
        QFETCH(QString, start);
        const Calendar calendar = zone(zoneID.toUtf8().constData());
        QCOMPARE(calendar.startOfDay(date), at(start.toUtf8().constData()));
        // The start must itself lie on the requested date. This holds for the dates above because
        // each exists in its zone; a skipped date has its own test below.
        QCOMPARE(calendar.date(calendar.startOfDay(date)), date);
    }

    void skippedDayStartsAtTheFirstTimeAfterIt()
    {
        // Apia left out Friday 30 December 2011: Thursday ended at 24:00 -10:00, Saturday began at 00:00 +14:00.
        const Calendar calendar = zone("Pacific/Apia");
        const Instant saturday = at("2011-12-31T00:00:00+14:00");
        QCOMPARE(calendar.startOfDay(QDate(2011, 12, 30)), saturday);
        // Adding counts calendar dates: the 29th plus one is the missing 30th, which resolves to
        // the start of the 31st.
        QCOMPARE(calendar.startOfDayAdding(1, at("2011-12-29T12:00:00-10:00")), saturday);
        // The missing Friday is no Friday: the next one that exists is a week later.
        const Instant thursday = at("2011-12-29T00:00:00-10:00");
        QCOMPARE(calendar.nextStartOfWeekday(6, thursday), at("2012-01-06T00:00:00+14:00"));
        QCOMPARE(calendar.nextStartOfWeekday(7, thursday), saturday);
    }

    void startOfDayOfAnInstant()
    {
        const Calendar calendar = zone("America/New_York");
        const Instant start = at("2024-06-03T00:00:00-04:00");
        QCOMPARE(calendar.startOfDay(at("2024-06-03T23:59:59.999-04:00")), start);
        QCOMPARE(calendar.startOfDay(start), start);
        // One millisecond before a day's start already belongs to the previous day.
        QCOMPARE(calendar.startOfDay(start.addMSecs(-1)), at("2024-06-02T00:00:00-04:00"));
    }

    void addsCalendarDaysAcrossDaylightSaving()
    {
        const Calendar calendar = zone("America/Sao_Paulo");
        const Instant saturday = at("2018-11-03T00:00:00-03:00");
        // 24 hours later is still Saturday 23:00 local; a calendar day later is the Sunday that starts at 01:00.
        QCOMPARE(calendar.startOfDayAdding(1, saturday), at("2018-11-04T01:00:00-02:00"));
        QCOMPARE(calendar.startOfDayAdding(7, saturday), at("2018-11-10T00:00:00-02:00"));
        QCOMPARE(calendar.startOfDayAdding(-1, at("2018-11-04T12:00:00-02:00")), saturday);
        // These instants are 167 hours apart because the 4th lost an hour; whole 24-hour spans
        // would give 6, counting dates gives 7.
        QCOMPARE(calendar.daysBetween(saturday, at("2018-11-10T00:00:00-02:00")), 7);
        QCOMPARE(calendar.daysBetween(at("2018-11-10T23:59:00-02:00"), saturday), -7);
        // A date out of range gives an empty result.
        QVERIFY(!calendar.startOfDayAdding(std::numeric_limits<qint64>::max(), saturday));
    }

    void findsTheNextWeekdayAfterAnInstant()
    {
        const Calendar calendar = zone("America/Sao_Paulo");
        const Instant saturdayStart = at("2018-10-27T00:00:00-03:00");
        // Strictly after: a Saturday's own start does not count.
        QCOMPARE(calendar.nextStartOfWeekday(7, saturdayStart), at("2018-11-03T00:00:00-03:00"));
        // Sunday 4 November starts at 01:00, the first time that exists.
        QCOMPARE(calendar.nextStartOfWeekday(1, saturdayStart), at("2018-10-28T00:00:00-03:00"));
        // Starting a week later reaches the Sunday whose midnight is skipped; the search above
        // stops at 28 October.
        QCOMPARE(calendar.nextStartOfWeekday(1, at("2018-11-03T00:00:00-03:00")), at("2018-11-04T01:00:00-02:00"));
        // Weekdays run from 1 to 7, so 0 and 8 give no result instead of wrapping round.
        QVERIFY(!calendar.nextStartOfWeekday(0, saturdayStart));
        QVERIFY(!calendar.nextStartOfWeekday(8, saturdayStart));
    }

    void readsWallClockInTheZone()
    {
        const Calendar calendar = zone("Asia/Kolkata");
        const Instant instant = at("2024-06-03T20:00:00Z");
        // 20:00 UTC plus 5:30 is 01:30 on the next day, so date and time must both be read after
        // applying the offset of 19800 seconds.
        QCOMPARE(calendar.date(instant), QDate(2024, 6, 4));
        QCOMPARE(calendar.time(instant), QTime(1, 30));
        QCOMPARE(calendar.offsetFromUtc(instant), 19800);
        // Local New Year is 18:30 UTC on 31 December 2023, so the years match only when read in
        // the zone.
        QVERIFY(calendar.isSameYear(instant, at("2024-01-01T00:00:00+05:30")));
        QVERIFY(!calendar.isSameYear(instant, at("2023-12-31T23:59:00+05:30")));
    }

    void invalidZoneIsUTC()
    {
        // Braces are needed: with parentheses this line would declare a function. The zone()
        // helper cannot be used, as it stops on an invalid zone.
        const Calendar calendar{QTimeZone()};
        QCOMPARE(calendar.timeZone(), QTimeZone::utc());
        QCOMPARE(calendar.startOfDay(at("2024-06-03T12:00:00Z")), at("2024-06-03T00:00:00Z"));
    }
};

QTEST_GUILESS_MAIN(TestCalendar)
#include "tst_calendar.moc"
