#pragma once

#include <QList>
#include <QString>

// A number of seconds in the largest unit that divides it exactly ("2 hours", "90 minutes"). Plain English, not
// localised.
namespace TaskDurationPhrasing {

enum class Unit { week, day, hour, minute, second };

// Largest first.
QList<Unit> allUnits();
QString word(Unit unit);
qint64 seconds(Unit unit);

// The magnitude of `seconds`, at least 1; the most negative value reads as the largest one.
QString quantity(qint64 seconds);
// "1 hour", "2 hours": the count in plain digits, a space, the word, "s" unless the count is exactly 1.
QString phrase(qint64 count, Unit unit);

} // namespace TaskDurationPhrasing
