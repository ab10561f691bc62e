#pragma once

#include "Core/JSONCoding.h"

#include <QDate>
#include <QTime>
#include <QTimeZone>

#include <optional>

// The user's calendar: the Gregorian calendar in one time zone, which decides where days begin and end.
// Only the Gregorian calendar is supported; every rule that needs days, weekdays or times of day takes one of
// these, so that tests pin the zone and the day.
//
// Weekdays are numbered 1 = Sunday to 7 = Saturday here; Qt numbers them 1 = Monday to 7 = Sunday, and this is
// the one place that converts between the two.
class Calendar
{
public:
    // An invalid zone stands for UTC.
    explicit Calendar(const QTimeZone& timeZone);
    // The Gregorian calendar in the system's time zone.
    static Calendar system();

    const QTimeZone& timeZone() const { return m_timeZone; }

    // The calendar day that contains the instant.
    QDate date(Instant instant) const;
    // The wall-clock time of the instant.
    QTime time(Instant instant) const;
    // Seconds east of UTC in force at the instant.
    int offsetFromUtc(Instant instant) const;

    // The first instant of the day: 00:00, or the first time that exists when a daylight-saving jump skips
    // midnight (a day starting at 01:00); where 00:00 occurs twice, its first occurrence. A day the zone skipped
    // entirely gives the first instant after it.
    Instant startOfDay(QDate date) const;
    Instant startOfDay(Instant instant) const { return startOfDay(date(instant)); }

    // The start of the day `days` calendar days after the day of `instant` (calendar arithmetic, so it lands on a
    // start of day across daylight-saving changes); absent when that day is out of range.
    std::optional<Instant> startOfDayAdding(qint64 days, Instant instant) const;

    // The instant at which the wall clock shows `time` on `date`. A time that a daylight-saving jump skips gives
    // the first time that exists after it (the instant of the jump); a time shown twice gives its first
    // occurrence. Absent when the date is out of range.
    std::optional<Instant> instant(QDate date, QTime time) const;
    // The start of a day built leniently from numbers: a day past the end of its month runs on into the next
    // months (31 April is 1 May) and a month above 12 into the next years (month 13 is January of the next year).
    // Absent when the day is out of range.
    std::optional<Instant> startOfDay(qint64 year, qint64 month, qint64 day) const;
    // The same calendar day at hour:minute:00, by the rules of `instant`.
    std::optional<Instant> settingTime(int hour, int minute, Instant instant) const;

    // Calendar arithmetic that keeps the wall-clock time, resolved by the rules of `instant`; a month addition
    // keeps the day of the month, clamped to the target month's last day. Hours are elapsed time. Absent when
    // the result is out of range; nothing overflows.
    std::optional<Instant> addingDays(qint64 days, Instant instant) const;
    std::optional<Instant> addingWeeks(qint64 weeks, Instant instant) const;
    std::optional<Instant> addingMonths(qint64 months, Instant instant) const;
    static std::optional<Instant> addingHours(qint64 hours, Instant instant);

    bool isSameDay(Instant a, Instant b) const { return date(a) == date(b); }
    bool isSameYear(Instant a, Instant b) const { return date(a).year() == date(b).year(); }
    // Whole days from the day of `from` to the day of `to`; negative when `to` lies on an earlier day.
    qint64 daysBetween(Instant from, Instant to) const { return date(from).daysTo(date(to)); }

    // The start of the first day that begins strictly after `after` and falls on `weekday` (1 = Sunday to
    // 7 = Saturday); absent for a weekday outside 1 to 7.
    std::optional<Instant> nextStartOfWeekday(int weekday, Instant after) const;

    // 1 = Sunday to 7 = Saturday.
    static int weekday(QDate date);
    // From 1 = Sunday ... 7 = Saturday to Qt's 1 = Monday ... 7 = Sunday.
    static int qtDayOfWeek(int weekday);

private:
    QTimeZone m_timeZone;
};

// The calendar days of many instants near one stretch of time, told by arithmetic: the zone's offsets there are
// looked up once, not once per instant. Gives the same days as `Calendar::date`.
class CalendarDayWindow
{
public:
    // The window covers [from, to]; it is empty when that lies outside the range the calendar can tell.
    CalendarDayWindow(const Calendar& calendar, Instant from, Instant to);

    bool contains(Instant instant) const { return m_valid && instant >= m_from && instant <= m_to; }
    // The day of an instant inside the window, as a Julian day number (`QDate::toJulianDay`).
    qint64 julianDay(Instant instant) const;

private:
    struct Span
    {
        qint64 fromMSecs; // first instant with this offset
        qint64 offsetMSecs;
    };

    bool m_valid = false;
    Instant m_from;
    Instant m_to;
    // Ascending by start; the first starts at the window's start.
    QList<Span> m_spans;
};
