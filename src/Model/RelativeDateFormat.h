#pragma once

#include "Model/Calendar.h"

#include <QLocale>
#include <QString>

// A date said relative to now, the way the locale says it in full ("yesterday", "2 weeks ago", "in 3 hours"): the
// largest calendar unit (year, month, week, day, hour, minute, second) in which the two differ, counted in the
// calendar's zone. Comment headers and reminders use it.
namespace RelativeDateFormat {

enum class Unit { year, month, week, day, hour, minute, second };

struct Offset
{
    Unit unit = Unit::second;
    // Negative for a date before now.
    qint64 value = 0;

    bool operator==(const Offset&) const = default;
};

// The largest non-zero unit between `date` and `now`; zero seconds when they are equal.
Offset offset(Instant date, Instant now, const Calendar& calendar);
QString text(Instant date, Instant now, const Calendar& calendar, const QLocale& locale = QLocale());

} // namespace RelativeDateFormat
