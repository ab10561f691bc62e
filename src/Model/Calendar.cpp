#include "Model/Calendar.h"

#include <QDateTime>

#include <algorithm>

namespace {

constexpr qint64 msecsPerHour = 3600 * 1000;
// Wider than any zone's offset, so that every offset that could put midnight on the day is seen.
constexpr qint64 offsetWindow = 30 * msecsPerHour;

// Year, month and day counted on from the first of the month, as `Calendar::startOfDay(year, month, day)` reads
// them; absent where QDate or QDateTime would give up.
std::optional<QDate> lenientDate(qint64 year, qint64 month, qint64 day)
{
    // Far beyond any date a calendar shows, and small enough that nothing below overflows.
    constexpr qint64 limit = qint64(1) << 40;
    if (year < -limit || year > limit || month < -limit || month > limit || day < -limit || day > limit)
        return std::nullopt;
    const qint64 monthIndex = year * 12 + (month - 1);
    const qint64 fullYear = monthIndex >= 0 ? monthIndex / 12 : -((-monthIndex + 11) / 12);
    const int monthOfYear = int(monthIndex - fullYear * 12) + 1;
    if (fullYear < -(qint64(1) << 24) || fullYear > (qint64(1) << 24))
        return std::nullopt;
    const QDate first(int(fullYear), monthOfYear, 1);
    if (!first.isValid())
        return std::nullopt;
    const QDate date = first.addDays(day - 1);
    if (!date.isValid() || !QDateTime(date, QTime(0, 0), Qt::UTC).isValid())
        return std::nullopt;
    return date;
}

} // namespace

Calendar::Calendar(const QTimeZone& timeZone)
    : m_timeZone(timeZone.isValid() ? timeZone : QTimeZone::utc())
{}

Calendar Calendar::system()
{
    return Calendar(QTimeZone::systemTimeZone());
}

QDate Calendar::date(Instant instant) const
{
    return QDateTime::fromMSecsSinceEpoch(instant.msecs(), m_timeZone).date();
}

QTime Calendar::time(Instant instant) const
{
    return QDateTime::fromMSecsSinceEpoch(instant.msecs(), m_timeZone).time();
}

int Calendar::offsetFromUtc(Instant instant) const
{
    return m_timeZone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(instant.msecs(), Qt::UTC));
}

Instant Calendar::startOfDay(QDate date) const
{
    if (const std::optional<Instant> start = instant(date, QTime(0, 0)))
        return *start;
    return Instant::fromDateTime(date.startOfDay(m_timeZone));
}

std::optional<Instant> Calendar::instant(QDate date, QTime time) const
{
    const QDateTime wall(date, time, Qt::UTC);
    if (!date.isValid() || !time.isValid() || !wall.isValid())
        return std::nullopt;
    // The wall-clock time read as if it were UTC; the real instant is this minus the offset in force.
    const qint64 wallMSecs = wall.toMSecsSinceEpoch();
    if (!m_timeZone.hasTransitions()) {
        const int offset = offsetFromUtc(Instant::fromMSecs(wallMSecs));
        return Instant::fromMSecs(wallMSecs - qint64(offset) * 1000);
    }

    // Qt picks the later of two occurrences and gives nothing inside a gap; look at every offset around the
    // time instead.
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(wallMSecs - offsetWindow, Qt::UTC);
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(wallMSecs + offsetWindow, Qt::UTC);
    const QTimeZone::OffsetDataList transitions = m_timeZone.transitions(from, to);
    QList<int> offsets{m_timeZone.offsetFromUtc(from)};
    for (const QTimeZone::OffsetData& transition : transitions)
        offsets.append(transition.offsetFromUtc);

    std::optional<qint64> earliest;
    for (int offset : offsets) {
        const qint64 candidate = wallMSecs - qint64(offset) * 1000;
        if (offsetFromUtc(Instant::fromMSecs(candidate)) != offset)
            continue;
        if (!earliest || candidate < *earliest)
            earliest = candidate;
    }
    if (earliest)
        return Instant::fromMSecs(*earliest);

    // The time was skipped: the first time that exists after it is the jump itself. Where a whole day was
    // skipped (Apia, 30 December 2011), that lies on the next day.
    const auto wallOf = [this](Instant at) { return at.msecs() + qint64(offsetFromUtc(at)) * 1000; };
    for (const QTimeZone::OffsetData& transition : transitions) {
        const Instant at = Instant::fromDateTime(transition.atUtc);
        if (wallOf(at) >= wallMSecs && wallOf(at.addMSecs(-1)) < wallMSecs)
            return at;
    }
    return std::nullopt;
}

std::optional<Instant> Calendar::startOfDay(qint64 year, qint64 month, qint64 day) const
{
    const std::optional<QDate> date = lenientDate(year, month, day);
    if (!date)
        return std::nullopt;
    return startOfDay(*date);
}

std::optional<Instant> Calendar::settingTime(int hour, int minute, Instant instant) const
{
    return this->instant(date(instant), QTime(hour, minute));
}

std::optional<Instant> Calendar::addingDays(qint64 days, Instant instant) const
{
    // About three million years either way: past every date that can be shown, yet far from overflow in QDate.
    constexpr qint64 limit = qint64(1) << 30;
    if (days < -limit || days > limit)
        return std::nullopt;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(instant.msecs(), m_timeZone);
    return this->instant(local.date().addDays(days), local.time());
}

std::optional<Instant> Calendar::addingWeeks(qint64 weeks, Instant instant) const
{
    qint64 days = 0;
    if (__builtin_mul_overflow(weeks, qint64(7), &days))
        return std::nullopt;
    return addingDays(days, instant);
}

std::optional<Instant> Calendar::addingMonths(qint64 months, Instant instant) const
{
    constexpr qint64 limit = qint64(1) << 30;
    if (months < -limit || months > limit)
        return std::nullopt;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(instant.msecs(), m_timeZone);
    const QDate date = local.date();
    const std::optional<QDate> first = lenientDate(date.year(), date.month() + months, 1);
    if (!first)
        return std::nullopt;
    const QDate target(first->year(), first->month(), std::min(date.day(), first->daysInMonth()));
    return this->instant(target, local.time());
}

std::optional<Instant> Calendar::addingHours(qint64 hours, Instant instant)
{
    qint64 msecs = 0;
    qint64 result = 0;
    if (__builtin_mul_overflow(hours, msecsPerHour, &msecs) || __builtin_add_overflow(instant.msecs(), msecs, &result))
        return std::nullopt;
    return Instant::fromMSecs(result);
}

std::optional<Instant> Calendar::startOfDayAdding(qint64 days, Instant instant) const
{
    const QDate target = date(instant).addDays(days);
    if (!target.isValid() || !QDateTime(target, QTime(0, 0), Qt::UTC).isValid())
        return std::nullopt;
    return startOfDay(target);
}

std::optional<Instant> Calendar::nextStartOfWeekday(int weekday, Instant after) const
{
    if (weekday < 1 || weekday > 7)
        return std::nullopt;
    const QDate first = date(after);
    // Today only counts when its start still lies ahead, which a start of day never does. A week and a day covers
    // every case but a weekday the zone skipped entirely, whose next occurrence is a week later still.
    for (int i = 0; i <= 14; ++i) {
        const QDate day = first.addDays(i);
        if (!day.isValid())
            return std::nullopt;
        if (Calendar::weekday(day) != weekday)
            continue;
        const Instant start = startOfDay(day);
        // A day the zone skipped entirely starts on the next day, which is not this weekday.
        if (start > after && date(start) == day)
            return start;
    }
    return std::nullopt;
}

int Calendar::weekday(QDate date)
{
    // Qt: Monday 1 ... Sunday 7.
    return date.dayOfWeek() % 7 + 1;
}

int Calendar::qtDayOfWeek(int weekday)
{
    return weekday == 1 ? 7 : weekday - 1;
}

// CalendarDayWindow

namespace {

constexpr qint64 msecsPerDay = 24 * msecsPerHour;
// The Julian day of 1970-01-01.
constexpr qint64 epochJulianDay = 2440588;

qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

CalendarDayWindow::CalendarDayWindow(const Calendar& calendar, Instant from, Instant to)
    : m_from(from)
    , m_to(to)
{
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(from.msecs(), Qt::UTC);
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(to.msecs(), Qt::UTC);
    // Far from the years anyone plans in, the plain per-instant path is left to the caller.
    if (from > to || start.date().year() < 2 || end.date().year() > 9998)
        return;
    const QTimeZone& zone = calendar.timeZone();
    m_spans.append({from.msecs(), qint64(calendar.offsetFromUtc(from)) * 1000});
    if (zone.hasTransitions()) {
        for (const QTimeZone::OffsetData& transition : zone.transitions(start, end)) {
            const qint64 at = transition.atUtc.toMSecsSinceEpoch();
            if (at <= from.msecs() || at > to.msecs())
                continue;
            // The offset as `Calendar::date` will see it, whatever the transition record says.
            const qint64 offset = qint64(calendar.offsetFromUtc(Instant::fromMSecs(at))) * 1000;
            if (at > m_spans.last().fromMSecs && offset != m_spans.last().offsetMSecs)
                m_spans.append({at, offset});
        }
    } else if (zone.hasDaylightTime()) {
        return; // offsets change, but the zone cannot say where
    }
    m_valid = true;
}

qint64 CalendarDayWindow::julianDay(Instant instant) const
{
    qint64 offset = m_spans.first().offsetMSecs;
    for (const Span& span : m_spans) {
        if (span.fromMSecs > instant.msecs())
            break;
        offset = span.offsetMSecs;
    }
    return floorDiv(instant.msecs() + offset, msecsPerDay) + epochJulianDay;
}
