#pragma once

#include "Core/JSONCoding.h"
#include "Model/Calendar.h"
#include "Model/VikunjaModels.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

// The day boundaries, fixed for one moment, that the date rules of the task list compare against.
struct TaskDateBounds
{
    Instant now;
    Instant startOfToday;
    // startOfToday plus one calendar day.
    Instant startOfTomorrow;
    // startOfToday plus seven calendar days: the first instant that no longer counts as this week.
    Instant weekEnd;

    TaskDateBounds() = default;
    TaskDateBounds(Instant now, const Calendar& calendar);

    bool operator==(const TaskDateBounds&) const = default;
};

// The section of the open-task list a task falls into. Cases are in the order the sections are listed.
class TaskDateSection
{
public:
    enum Value { overdue, today, tomorrow, thisWeek, later, someday, deferred };

    constexpr TaskDateSection(Value value = overdue)
        : m_value(value)
    {}
    // Reads only the start and due dates (not `done`): callers pass open tasks.
    TaskDateSection(const VikunjaTask& task, const TaskDateBounds& bounds, const Calendar& calendar);

    constexpr operator Value() const { return m_value; }
    constexpr Value value() const { return m_value; }

    QString title() const;
    static QList<TaskDateSection> allCases();

private:
    Value m_value;
};
inline size_t qHash(TaskDateSection section, size_t seed = 0)
{
    return qHash(int(section.value()), seed);
}

// The sections of many tasks for one set of bounds, as `TaskDateSection(task, bounds, calendar)` gives them: the
// days of now and of tomorrow and the zone's offsets around them are worked out once, not per task.
class TaskDateSectioner
{
public:
    TaskDateSectioner(const TaskDateBounds& bounds, const Calendar& calendar);

    TaskDateSection section(const VikunjaTask& task) const;
    // Each task's section, in list order.
    QList<TaskDateSection> sections(const QList<VikunjaTask>& tasks) const;

private:
    TaskDateBounds m_bounds;
    Calendar m_calendar;
    CalendarDayWindow m_window;
    qint64 m_today = 0;
    qint64 m_tomorrow = 0;
};

// The quick due or defer choices offered by the menus, the launcher and quick entry.
class RescheduleTarget
{
public:
    enum Value { today, tomorrow, thisWeekend, nextWeek, clear };

    constexpr RescheduleTarget(Value value = today)
        : m_value(value)
    {}

    constexpr operator Value() const { return m_value; }
    constexpr Value value() const { return m_value; }

    // Always a start of day in the calendar's zone; absent for `clear` (and past the calendar's range).
    std::optional<Instant> date(Instant now, const Calendar& calendar) const;
    static QList<RescheduleTarget> allCases();

private:
    Value m_value;
};
inline size_t qHash(RescheduleTarget target, size_t seed = 0)
{
    return qHash(int(target.value()), seed);
}

// How due dates read: a short relative form for rows and panels ("Today, 3:30 PM", "Friday", "Mar 5") and a long
// absolute form for the detail ("Friday, March 5, 2027 at 3:30 PM"). A date at midnight stands for a whole day.
namespace DueDateFormat {

QString shortText(Instant date, Instant now, const Calendar& calendar, const QLocale& locale = QLocale());
QString longText(Instant date, const Calendar& calendar, const QLocale& locale = QLocale());
// False at 00:00 (seconds are not looked at), true at any other hour or minute.
bool hasTimeOfDay(Instant date, const Calendar& calendar);

} // namespace DueDateFormat

// How a due date stands against now; overdue and due-today dates stand out from upcoming ones.
class DueDateStatus
{
public:
    enum Value { overdue, today, upcoming };

    constexpr DueDateStatus(Value value = upcoming)
        : m_value(value)
    {}
    DueDateStatus(Instant dueDate, Instant now, const Calendar& calendar);

    constexpr operator Value() const { return m_value; }
    constexpr Value value() const { return m_value; }

private:
    Value m_value;
};
