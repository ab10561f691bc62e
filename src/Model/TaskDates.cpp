#include "Model/TaskDates.h"

#include "Model/LocalizedDateFormat.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// A list asks for the texts and standing of thousands of due dates against one now, in one zone and locale. What
// depends on now alone (its day, the start of that day) is worked out once, and the locale's texts of a day and
// of a time of day are kept: dates share few days and fewer minutes, and each text costs a formatter's run.
struct DueDateContext
{
    QTimeZone zone;
    qint64 nowMSecs = 0;
    QDate today;
    std::optional<Instant> startOfToday;
    QLocale locale;
    QDate textsToday;
    QHash<qint64, QString> dayTexts;
    QHash<qint64, QString> timeTexts;
};

DueDateContext& dueDateContext(Instant now, const Calendar& calendar)
{
    thread_local DueDateContext context;
    if (!context.today.isValid() || context.nowMSecs != now.msecs() || context.zone != calendar.timeZone()) {
        context.zone = calendar.timeZone();
        context.nowMSecs = now.msecs();
        context.today = calendar.date(now);
        context.startOfToday.reset();
    }
    return context;
}

// The day and wall-clock time of an instant, from one conversion.
std::pair<QDate, QTime> wallClock(Instant instant, const Calendar& calendar)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(instant.msecs(), calendar.timeZone());
    return {local.date(), local.time()};
}

bool showsTimeOfDay(QTime time)
{
    return time.hour() != 0 || time.minute() != 0;
}

// The formatter's text for `date`, kept per day (or per minute of the day) for the context's locale and today.
QString keptText(QHash<qint64, QString>& texts, qint64 key, Instant date, QStringView skeleton,
                 const Calendar& calendar, const QLocale& locale)
{
    // Far more distinct days or minutes than any list shows: start over rather than grow.
    if (texts.size() > 4096)
        texts.clear();
    auto found = texts.constFind(key);
    if (found != texts.constEnd())
        return *found;
    return *texts.insert(key, LocalizedDateFormat::format(date, skeleton, calendar, locale));
}

} // namespace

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
    return showsTimeOfDay(calendar.time(date));
}

QString DueDateFormat::shortText(Instant date, Instant now, const Calendar& calendar, const QLocale& locale)
{
    DueDateContext& context = dueDateContext(now, calendar);
    if (context.locale != locale || context.textsToday != context.today) {
        context.locale = locale;
        context.textsToday = context.today;
        context.dayTexts.clear();
        context.timeTexts.clear();
    }
    const auto [day, time] = wallClock(date, calendar);
    // Counted between day starts, so 23:59 yesterday seen at 00:01 is one day back.
    const qint64 days = context.today.daysTo(day);
    QString dayText;
    if (days == 0)
        dayText = QCoreApplication::translate("DueDateFormat", "Today");
    else if (days == 1)
        dayText = QCoreApplication::translate("DueDateFormat", "Tomorrow");
    else if (days == -1)
        dayText = QCoreApplication::translate("DueDateFormat", "Yesterday");
    else if (days >= 2 && days <= 6)
        dayText = keptText(context.dayTexts, day.toJulianDay(), date, u"EEEE", calendar, locale);
    else if (day.year() == context.today.year())
        dayText = keptText(context.dayTexts, day.toJulianDay(), date, u"MMMd", calendar, locale);
    else
        dayText = keptText(context.dayTexts, day.toJulianDay(), date, u"yMMMd", calendar, locale);

    if (!showsTimeOfDay(time))
        return dayText;
    // The minute is all the time's text shows.
    return dayText + QStringLiteral(", ") +
           keptText(context.timeTexts, time.hour() * 60 + time.minute(), date, u"jm", calendar, locale);
}

QString DueDateFormat::longText(Instant date, const Calendar& calendar, const QLocale& locale)
{
    const QStringView skeleton = hasTimeOfDay(date, calendar) ? QStringView(u"yMMMMEEEEdjm") : u"yMMMMEEEEd";
    return LocalizedDateFormat::format(date, skeleton, calendar, locale);
}

// DueDateStatus

DueDateStatus::DueDateStatus(Instant dueDate, Instant now, const Calendar& calendar)
{
    DueDateContext& context = dueDateContext(now, calendar);
    const auto [day, time] = wallClock(dueDate, calendar);
    if (day == context.today) {
        // A whole-day date is due all day; a timed one is overdue once its time has passed.
        m_value = showsTimeOfDay(time) && dueDate < now ? overdue : today;
        return;
    }
    if (!context.startOfToday)
        context.startOfToday = calendar.startOfDay(context.today);
    m_value = dueDate < *context.startOfToday ? overdue : upcoming;
}
