/*
 * Checks the calendar arithmetic that works on wall-clock times: resolving a date and time to an
 * instant, building days from out-of-range parts, adding units and setting the time of a day. Each
 * data row holds its inputs and the expected instant as UTC text, with "none" where there must be
 * no result, so one string comparison through utc() covers success and failure alike. Writing
 * results in UTC keeps the two passes of a repeated local hour apart.
 */
#include "Model/Calendar.h"

#include "CalendarTesting.h"

#include <QtTest>

#include <limits>

using namespace CalendarTesting;

class TestCalendarArithmetic : public QObject
{
    Q_OBJECT

private slots:
    // Skipped wall-clock times give the instant of the jump, repeated ones their first occurrence.
    void resolvesWallClockTimes_data()
    {
        QTest::addColumn<QString>("zoneID");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Europe/Berlin" << QDate(2026, 3, 11) << QTime(10, 30) << "2026-03-11T09:30:00Z";
        // Berlin jumps from 02:00 to 03:00 at 01:00 UTC. 02:30 does not exist and gives the jump
        // itself, not a time moved on by the 30 minutes.
        QTest::newRow("spring gap") << "Europe/Berlin" << QDate(2026, 3, 29) << QTime(2, 30) << "2026-03-29T01:00:00Z";
        QTest::newRow("gap's first minute")
            << "Europe/Berlin" << QDate(2026, 3, 29) << QTime(2, 0) << "2026-03-29T01:00:00Z";
        // 02:30 happens at 00:30 UTC with offset +02:00 and again at 01:30 UTC with +01:00; the
        // earlier one is expected.
        QTest::newRow("autumn repeat") << "Europe/Berlin" << QDate(2026, 10, 25) << QTime(2, 30)
                                       << "2026-10-25T00:30:00Z";
        // The gap runs from 00:00 to 01:00 local, so the jump is at 04:00 UTC, which is also the
        // start of this day.
        QTest::newRow("midnight skipped")
            << "America/Santiago" << QDate(2024, 9, 8) << QTime(0, 30) << "2024-09-08T04:00:00Z";
        // Noon on a date the zone left out gives the jump too: 10:00 UTC is 00:00 +14:00 on 31
        // December.
        QTest::newRow("whole day skipped")
            << "Pacific/Apia" << QDate(2011, 12, 30) << QTime(12, 0) << "2011-12-30T10:00:00Z";
        QTest::newRow("UTC") << "UTC" << QDate(2026, 3, 29) << QTime(2, 30) << "2026-03-29T02:30:00Z";
        // QTime accepts hours 0 to 23, so 24:00 is an invalid time and must not roll over to the
        // next day.
        QTest::newRow("invalid time") << "UTC" << QDate(2026, 3, 29) << QTime(24, 0) << "none";
    }
    void resolvesWallClockTimes()
    {
        QFETCH(QString, zoneID);
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(QString, expected);
        QCOMPARE(utc(zone(zoneID).instant(date, time)), expected);
    }

    void buildsDaysLeniently_data()
    {
        QTest::addColumn<qint64>("year");
        QTest::addColumn<qint64>("month");
        QTest::addColumn<qint64>("day");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << qint64(2026) << qint64(4) << qint64(5) << "2026-04-05T00:00:00Z";
        // Surplus days carry into the following month: day 31 is 30 days after 1 April, which is 1
        // May.
        QTest::newRow("31 April") << qint64(2026) << qint64(4) << qint64(31) << "2026-05-01T00:00:00Z";
        QTest::newRow("29 February, common year") << qint64(2026) << qint64(2) << qint64(29) << "2026-03-01T00:00:00Z";
        QTest::newRow("month 13") << qint64(2026) << qint64(13) << qint64(1) << "2027-01-01T00:00:00Z";
        // The month is carried before the day. Month 26 is 24 + 2, so February 2028; that month
        // has 29 days, and day 31 lands on 2 March.
        QTest::newRow("month 26") << qint64(2026) << qint64(26) << qint64(31) << "2028-03-02T00:00:00Z";
        // Carrying works downwards as well: month 0 is the December before, and day 0 is the last
        // day of the previous month.
        QTest::newRow("month 0") << qint64(2026) << qint64(0) << qint64(1) << "2025-12-01T00:00:00Z";
        QTest::newRow("day 0") << qint64(2026) << qint64(3) << qint64(0) << "2026-02-28T00:00:00Z";
        // Values too large for a date must give no result, whichever of the three parts holds
        // them.
        QTest::newRow("huge month") << qint64(2026) << std::numeric_limits<qint64>::max() << qint64(1) << "none";
        QTest::newRow("huge year") << std::numeric_limits<qint64>::min() << qint64(1) << qint64(1) << "none";
        QTest::newRow("huge day") << qint64(2026) << qint64(1) << std::numeric_limits<qint64>::max() << "none";
    }
    void buildsDaysLeniently()
    {
        QFETCH(qint64, year);
        QFETCH(qint64, month);
        QFETCH(qint64, day);
        QFETCH(QString, expected);
        // In UTC each day starts at 00:00, so these rows test only the carrying, without clock
        // changes.
        QCOMPARE(utc(Calendar(QTimeZone::utc()).startOfDay(year, month, day)), expected);
    }

    void addsKeepingTheWallClock_data()
    {
        QTest::addColumn<QString>("zoneID");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("expected");
        const qint64 max = std::numeric_limits<qint64>::max();
        const qint64 min = std::numeric_limits<qint64>::min();
        // 24 March 10:30 CET + 1 week = 31 March 10:30 CEST, 167 hours later.
        QTest::newRow("week over spring") << "Europe/Berlin"
                                          << "2026-03-24T09:30:00Z"
                                          << "weeks" << qint64(1) << "2026-03-31T08:30:00Z";
        // 10:30 stays 10:30 while the offset falls from +02:00 to +01:00, so this day takes 25
        // hours.
        QTest::newRow("day over autumn") << "Europe/Berlin"
                                         << "2026-10-24T08:30:00Z"
                                         << "days" << qint64(1) << "2026-10-25T09:30:00Z";
        // The start is 02:30 local. On the next day that time is skipped, so the sum follows the
        // same rule as a direct lookup and gives the jump.
        QTest::newRow("day into the gap") << "Europe/Berlin"
                                          << "2026-03-28T01:30:00Z"
                                          << "days" << qint64(1) << "2026-03-29T01:00:00Z";
        // 02:30 exists twice on the target day, and the first occurrence is taken.
        QTest::newRow("day into a repeat") << "Europe/Berlin"
                                           << "2026-10-24T00:30:00Z"
                                           << "days" << qint64(1) << "2026-10-25T00:30:00Z";
        QTest::newRow("days back") << "UTC"
                                   << "2026-03-11T10:30:00Z"
                                   << "days" << qint64(-11) << "2026-02-28T10:30:00Z";
        // Adding months clamps to the last day of the target month. 31 January plus one month is
        // 28 February, not 3 March as the carrying in startOfDay(year, month, day) would give.
        QTest::newRow("month clamps") << "UTC"
                                      << "2026-01-31T10:30:00Z"
                                      << "months" << qint64(1) << "2026-02-28T10:30:00Z";
        QTest::newRow("month clamps, leap") << "UTC"
                                            << "2028-01-31T10:30:00Z"
                                            << "months" << qint64(1) << "2028-02-29T10:30:00Z";
        // Thirteen months before March 2026 is February 2025, where day 31 is clamped to 28.
        QTest::newRow("months back over a year") << "UTC"
                                                 << "2026-03-31T10:30:00Z"
                                                 << "months" << qint64(-13) << "2025-02-28T10:30:00Z";
        QTest::newRow("month over spring") << "Europe/Berlin"
                                           << "2026-03-11T09:30:00Z"
                                           << "months" << qint64(1) << "2026-04-11T08:30:00Z";
        // Hours ignore the wall clock: 01:30 local plus two elapsed hours reads 04:30, because the
        // jump falls in between.
        QTest::newRow("hours are elapsed") << "Europe/Berlin"
                                           << "2026-03-29T00:30:00Z"
                                           << "hours" << qint64(2) << "2026-03-29T02:30:00Z";
        QTest::newRow("days overflow") << "UTC"
                                       << "2026-03-11T10:30:00Z"
                                       << "days" << max << "none";
        // Seven times this amount does not fit into qint64, so the conversion to days has to be
        // guarded as well as the date itself.
        QTest::newRow("weeks overflow") << "UTC"
                                        << "2026-03-11T10:30:00Z"
                                        << "weeks" << max << "none";
        QTest::newRow("weeks underflow") << "UTC"
                                         << "2026-03-11T10:30:00Z"
                                         << "weeks" << min << "none";
        QTest::newRow("months overflow") << "UTC"
                                         << "2026-03-11T10:30:00Z"
                                         << "months" << max << "none";
        // A wrapped product would look believable here: the largest qint64 times 3,600,000
        // milliseconds wraps to minus one hour, and the smallest wraps to zero.
        QTest::newRow("hours overflow") << "UTC"
                                        << "2026-03-11T10:30:00Z"
                                        << "hours" << max << "none";
        QTest::newRow("hours underflow") << "UTC"
                                         << "2026-03-11T10:30:00Z"
                                         << "hours" << min << "none";
    }
    void addsKeepingTheWallClock()
    {
        QFETCH(QString, zoneID);
        QFETCH(QString, from);
        QFETCH(QString, unit);
        QFETCH(qint64, amount);
        QFETCH(QString, expected);
        const Calendar calendar = zone(zoneID);
        const Instant start = at(from.toUtf8().constData());
        std::optional<Instant> result;
        // A unit other than days, weeks or months is run as hours, so a misspelt name in a row
        // would not be noticed here. Adding hours is static because elapsed time needs no zone.
        if (unit == "days")
            result = calendar.addingDays(amount, start);
        else if (unit == "weeks")
            result = calendar.addingWeeks(amount, start);
        else if (unit == "months")
            result = calendar.addingMonths(amount, start);
        else
            result = Calendar::addingHours(amount, start);
        QCOMPARE(utc(result), expected);
    }

    void setsTimesOnTheSameDay()
    {
        const Calendar berlin = zone("Europe/Berlin");
        // 23:30 on 28 March in Berlin is 22:30 UTC: the day is the local one.
        QCOMPARE(utc(berlin.settingTime(17, 0, at("2026-03-28T22:30:00Z"))), "2026-03-28T16:00:00Z");
        // Setting a skipped time gives the jump, as in resolvesWallClockTimes.
        QCOMPARE(utc(berlin.settingTime(2, 30, at("2026-03-29T12:00:00Z"))), "2026-03-29T01:00:00Z");
        // The given instant is after the change, at +01:00, yet the result is the first 02:30, at
        // +02:00: the offset comes from the new time, not from the input.
        QCOMPARE(utc(berlin.settingTime(2, 30, at("2026-10-25T12:00:00Z"))), "2026-10-25T00:30:00Z");
    }
};

// The class is declared in this source file, so the moc output included below is needed to link
// its Q_OBJECT code.
QTEST_GUILESS_MAIN(TestCalendarArithmetic)
#include "tst_calendararithmetic.moc"
