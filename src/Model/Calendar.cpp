#include "Model/Calendar.h"

#include <QDateTime>

namespace {

constexpr qint64 msecsPerHour = 3600 * 1000;
// Wider than any zone's offset, so that every offset that could put midnight on the day is seen.
constexpr qint64 offsetWindow = 30 * msecsPerHour;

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
    const QDateTime wall(date, QTime(0, 0), Qt::UTC);
    if (!wall.isValid())
        return Instant::fromDateTime(date.startOfDay(m_timeZone));
    // The wall-clock midnight read as if it were UTC; the real instant is this minus the offset in force.
    const qint64 wallMidnight = wall.toMSecsSinceEpoch();
    if (!m_timeZone.hasTransitions()) {
        const int offset = offsetFromUtc(Instant::fromMSecs(wallMidnight));
        return Instant::fromMSecs(wallMidnight - qint64(offset) * 1000);
    }

    // Qt picks the later of two midnights and has no say in which; look at every offset around the day instead.
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(wallMidnight - offsetWindow, Qt::UTC);
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(wallMidnight + offsetWindow, Qt::UTC);
    const QTimeZone::OffsetDataList transitions = m_timeZone.transitions(from, to);
    QList<int> offsets{m_timeZone.offsetFromUtc(from)};
    for (const QTimeZone::OffsetData& transition : transitions)
        offsets.append(transition.offsetFromUtc);

    std::optional<qint64> earliest;
    for (int offset : offsets) {
        const qint64 candidate = wallMidnight - qint64(offset) * 1000;
        if (offsetFromUtc(Instant::fromMSecs(candidate)) != offset)
            continue;
        if (!earliest || candidate < *earliest)
            earliest = candidate;
    }
    if (earliest)
        return Instant::fromMSecs(*earliest);

    // Midnight was skipped: the day starts at the transition that jumped over it. Where the whole day was
    // skipped (Apia, 30 December 2011), that is the first time that exists after it, on the next day.
    for (const QTimeZone::OffsetData& transition : transitions) {
        const Instant at = Instant::fromDateTime(transition.atUtc);
        if (this->date(at) >= date && this->date(at.addMSecs(-1)) < date)
            return at;
    }
    return Instant::fromDateTime(date.startOfDay(m_timeZone));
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
