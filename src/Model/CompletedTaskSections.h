#pragma once

#include "Model/Calendar.h"
#include "Model/VikunjaModels.h"

#include <QList>
#include <QString>

// The day boundaries of the completed-task list, counted back from the day of `now`: yesterday one calendar day
// before today, the week a rolling seven calendar days before it (no first weekday). A step the calendar cannot
// take falls back to the start of today, which leaves the section it opens empty.
struct CompletedTaskDateBounds
{
    Instant startOfToday;
    Instant startOfYesterday;
    Instant startOfWeek;

    CompletedTaskDateBounds() = default;
    CompletedTaskDateBounds(Instant now, const Calendar& calendar);
    bool operator==(const CompletedTaskDateBounds&) const = default;
};

// The sections of completed tasks, in display order.
class CompletedTaskSection
{
public:
    enum Value { today, yesterday, thisWeek, earlier };

    constexpr CompletedTaskSection(Value value = today)
        : m_value(value)
    {}
    // The newest section the completion falls in; each boundary instant belongs to the newer section, and an
    // undated or future completion goes to `earlier` and `today` respectively.
    CompletedTaskSection(const VikunjaTask& task, const CompletedTaskDateBounds& bounds);

    constexpr operator Value() const { return m_value; }
    constexpr Value value() const { return m_value; }
    QString title() const;
    static QList<CompletedTaskSection> allCases() { return {today, yesterday, thisWeek, earlier}; }

private:
    Value m_value;
};

struct CompletedTaskSectionGroup
{
    CompletedTaskSection section;
    QList<VikunjaTask> tasks;

    bool operator==(const CompletedTaskSectionGroup& other) const
    {
        return section == other.section && tasks == other.tasks;
    }
};

namespace CompletedTaskGrouping {
// One pass over `tasks` (already in the completed order; not sorted again): the non-empty sections in display
// order, each with its tasks in input order.
QList<CompletedTaskSectionGroup> sections(const QList<VikunjaTask>& tasks, const CompletedTaskDateBounds& bounds);
} // namespace CompletedTaskGrouping
