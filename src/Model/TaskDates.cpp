#include "Model/TaskDates.h"

#include "Model/LocalizedDateFormat.h"

#include <QCoreApplication>

#include <algorithm>

TaskDateBounds::TaskDateBounds(Instant now, const Calendar& calendar)
    : now(now)
    , startOfToday(calendar.startOfDay(now))
{
    startOfTomorrow = calendar.startOfDayAdding(1, startOfToday).value_or(startOfToday);
    weekEnd = calendar.startOfDayAdding(7, startOfToday).value_or(startOfToday);
}

// TaskDateSection

TaskDateSection::TaskDateSection(const VikunjaTask& task, const TaskDateBounds& bounds, const Calendar& calendar)
{
    // A deferred task stays out of the way even when its due date has passed.
    if (task.startDate && *task.startDate > bounds.now) {
        m_value = deferred;
        return;
    }
    if (!task.dueDate) {
        m_value = someday;
        return;
    }
    const Instant due = *task.dueDate;
    // Before the overdue test: a time already past today still reads as today.
    if (calendar.isSameDay(due, bounds.now))
        m_value = today;
    else if (due < bounds.startOfToday)
        m_value = overdue;
    else if (calendar.isSameDay(due, bounds.startOfTomorrow))
        m_value = tomorrow;
    else if (due < bounds.weekEnd)
        m_value = thisWeek;
    else
        m_value = later;
}

// TaskDateSectioner

namespace {

constexpr qint64 msecsPerDay = 24 * 3600 * 1000;

// Offsets differ by well under a day and a half, so an instant further than this from now (or from tomorrow's
// start) never falls on the same calendar day.
constexpr qint64 windowMargin = 3 * msecsPerDay;

} // namespace

TaskDateSectioner::TaskDateSectioner(const TaskDateBounds& bounds, const Calendar& calendar)
    : m_bounds(bounds)
    , m_calendar(calendar)
    , m_window(calendar, std::min(bounds.now, bounds.startOfTomorrow).addMSecs(-windowMargin),
               std::max(bounds.now, bounds.startOfTomorrow).addMSecs(windowMargin))
    , m_today(calendar.date(bounds.now).toJulianDay())
    , m_tomorrow(calendar.date(bounds.startOfTomorrow).toJulianDay())
{}

TaskDateSection TaskDateSectioner::section(const VikunjaTask& task) const
{
    if (task.startDate && *task.startDate > m_bounds.now)
        return TaskDateSection::deferred;
    if (!task.dueDate)
        return TaskDateSection::someday;
    const Instant due = *task.dueDate;
    bool onToday = false;
    bool onTomorrow = false;
    if (m_window.contains(due)) {
        const qint64 day = m_window.julianDay(due);
        onToday = day == m_today;
        onTomorrow = day == m_tomorrow;
    } else if (!m_window.contains(m_bounds.now)) {
        // No window (dates at the ends of the calendar's range): ask the calendar.
        onToday = m_calendar.isSameDay(due, m_bounds.now);
        onTomorrow = m_calendar.isSameDay(due, m_bounds.startOfTomorrow);
    }
    // The same tests in the same order as the single-task rule.
    if (onToday)
        return TaskDateSection::today;
    if (due < m_bounds.startOfToday)
        return TaskDateSection::overdue;
    if (onTomorrow)
        return TaskDateSection::tomorrow;
    if (due < m_bounds.weekEnd)
        return TaskDateSection::thisWeek;
    return TaskDateSection::later;
}

QList<TaskDateSection> TaskDateSectioner::sections(const QList<VikunjaTask>& tasks) const
{
    QList<TaskDateSection> result;
    result.reserve(tasks.size());
    for (const VikunjaTask& task : tasks)
        result.append(section(task));
    return result;
}

QString TaskDateSection::title() const
{
    switch (m_value) {
    case overdue:
        return QCoreApplication::translate("TaskDateSection", "Overdue");
    case today:
        return QCoreApplication::translate("TaskDateSection", "Today");
    case tomorrow:
        return QCoreApplication::translate("TaskDateSection", "Tomorrow");
    case thisWeek:
        return QCoreApplication::translate("TaskDateSection", "This Week");
    case later:
        return QCoreApplication::translate("TaskDateSection", "Later");
    case someday:
        return QCoreApplication::translate("TaskDateSection", "Someday");
    case deferred:
        return QCoreApplication::translate("TaskDateSection", "Deferred");
    }
    return {};
}

QList<TaskDateSection> TaskDateSection::allCases()
{
    return {overdue, today, tomorrow, thisWeek, later, someday, deferred};
}

// RescheduleTarget

std::optional<Instant> RescheduleTarget::date(Instant now, const Calendar& calendar) const
{
    const Instant start = calendar.startOfDay(now);
    switch (m_value) {
    case today:
        return start;
    case tomorrow:
        return calendar.startOfDayAdding(1, start);
    case thisWeekend:
        return calendar.nextStartOfWeekday(7, start); // Saturday
    case nextWeek:
        return calendar.nextStartOfWeekday(2, start); // Monday
    case clear:
        return std::nullopt;
    }
    return std::nullopt;
}

QList<RescheduleTarget> RescheduleTarget::allCases()
{
    return {today, tomorrow, thisWeekend, nextWeek, clear};
}

// DueDateFormat

bool DueDateFormat::hasTimeOfDay(Instant date, const Calendar& calendar)
{
    const QTime time = calendar.time(date);
    return time.hour() != 0 || time.minute() != 0;
}

QString DueDateFormat::shortText(Instant date, Instant now, const Calendar& calendar, const QLocale& locale)
{
    // Counted between day starts, so 23:59 yesterday seen at 00:01 is one day back.
    const qint64 days = calendar.daysBetween(now, date);
    QString dayText;
    if (days == 0)
        dayText = QCoreApplication::translate("DueDateFormat", "Today");
    else if (days == 1)
        dayText = QCoreApplication::translate("DueDateFormat", "Tomorrow");
    else if (days == -1)
        dayText = QCoreApplication::translate("DueDateFormat", "Yesterday");
    else if (days >= 2 && days <= 6)
        dayText = LocalizedDateFormat::format(date, u"EEEE", calendar, locale);
    else if (calendar.isSameYear(date, now))
        dayText = LocalizedDateFormat::format(date, u"MMMd", calendar, locale);
    else
        dayText = LocalizedDateFormat::format(date, u"yMMMd", calendar, locale);

    if (!hasTimeOfDay(date, calendar))
        return dayText;
    return dayText + QStringLiteral(", ") + LocalizedDateFormat::format(date, u"jm", calendar, locale);
}

QString DueDateFormat::longText(Instant date, const Calendar& calendar, const QLocale& locale)
{
    const QStringView skeleton = hasTimeOfDay(date, calendar) ? QStringView(u"yMMMMEEEEdjm") : u"yMMMMEEEEd";
    return LocalizedDateFormat::format(date, skeleton, calendar, locale);
}

// DueDateStatus

DueDateStatus::DueDateStatus(Instant dueDate, Instant now, const Calendar& calendar)
{
    if (calendar.isSameDay(dueDate, now)) {
        // A whole-day date is due all day; a timed one is overdue once its time has passed.
        m_value = DueDateFormat::hasTimeOfDay(dueDate, calendar) && dueDate < now ? overdue : today;
        return;
    }
    m_value = dueDate < calendar.startOfDay(now) ? overdue : upcoming;
}
