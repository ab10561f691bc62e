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

struct Decomposition
{
    qint64 count = 1;
    Unit unit = Unit::second;
};
// The magnitude of `seconds`, at least 1 (the most negative value reads as the largest one), as a count of the
// largest unit that divides it exactly. The one rule of the phrases and of the editor's unit pickers.
Decomposition decompose(qint64 seconds);

// The phrase of `decompose(seconds)`.
QString quantity(qint64 seconds);
// "1 hour", "2 hours": the count in plain digits, a space, the word, "s" unless the count is exactly 1.
QString phrase(qint64 count, Unit unit);

} // namespace TaskDurationPhrasing
