/*
 * Turns a number of seconds into a short English phrase. quantity() lets decompose() choose the
 * unit, then phrase() joins the count to that unit's word. No state is shared, so the functions
 * can be called in any order.
 */
#include "Model/TaskDurationPhrasing.h"

#include "Core/EnglishPlural.h"

#include <limits>

QList<TaskDurationPhrasing::Unit> TaskDurationPhrasing::allUnits()
{
    return {Unit::week, Unit::day, Unit::hour, Unit::minute, Unit::second};
}

QString TaskDurationPhrasing::word(Unit unit)
{
    switch (unit) {
    case Unit::week:
        return QStringLiteral("week");
    case Unit::day:
        return QStringLiteral("day");
    case Unit::hour:
        return QStringLiteral("hour");
    case Unit::minute:
        return QStringLiteral("minute");
    case Unit::second:
        return QStringLiteral("second");
    }
    return {};
}

qint64 TaskDurationPhrasing::seconds(Unit unit)
{
    switch (unit) {
    case Unit::week:
        return 604800;
    case Unit::day:
        return 86400;
    case Unit::hour:
        return 3600;
    case Unit::minute:
        return 60;
    case Unit::second:
        return 1;
    }
    return 1;
}

TaskDurationPhrasing::Decomposition TaskDurationPhrasing::decompose(qint64 value)
{
    qint64 magnitude = value;
    // Negating the minimum would overflow, so it becomes the maximum instead.
    if (value == std::numeric_limits<qint64>::min())
        magnitude = std::numeric_limits<qint64>::max();
    else if (value < 0)
        magnitude = -value;
    // Zero divides evenly by every unit and would read as 0 weeks; raised to 1 it ends as 1
    // second.
    magnitude = std::max<qint64>(magnitude, 1);

    // Largest first, so the first exact divisor wins: 7200 gives 2 hours, but 5400 is no whole
    // number of hours and gives 90 minutes.
    for (Unit unit : {Unit::week, Unit::day, Unit::hour, Unit::minute}) {
        if (magnitude % seconds(unit) == 0)
            return {magnitude / seconds(unit), unit};
    }
    return {magnitude, Unit::second};
}

QString TaskDurationPhrasing::quantity(qint64 value)
{
    const Decomposition parts = decompose(value);
    return phrase(parts.count, parts.unit);
}

QString TaskDurationPhrasing::phrase(qint64 count, Unit unit)
{
    return countedPhrase(count, word(unit));
}
