#pragma once

#include "Model/Calendar.h"
#include "Model/VikunjaModels.h"

#include <QString>

// What marking a task done or open does to it, as a Vikunja server stores it: a repeating task does not stay done
// but comes back open with its dates on their next occurrence. One rule for the local workspace and for the
// session's optimistic change, so that both show what the server will answer. Pure: time and calendar are
// arguments.
namespace TaskRepeat {

// The task's date that a reminder relation names; none for the relation none or a date the task lacks.
std::optional<Instant> dateOf(const VikunjaTask& task, TaskReminderRelation relation);

// Whether completing the task moves it on instead of closing it: monthly (mode 1), or a positive interval in any
// other mode (an unknown mode reads like mode 0, as its repeat line does).
bool repeats(const VikunjaTask& task);

// Whether the change from `before` to `after` completes a repeating task, which then comes back open.
bool movesOn(const VikunjaTask& before, const VikunjaTask& after);

// The task as stored once `before` is changed into `after`. Marked done, it takes `now` as its done time and, when
// it repeats, stays open on its next occurrence (`nextOccurrence`); marked open, it has no done time; otherwise it
// is `after` as given.
VikunjaTask settlingDone(const VikunjaTask& before, VikunjaTask after, Instant now, const Calendar& calendar);

// The task on its next occurrence when completed at `now`; only dates, reminders and description change.
// - every `repeatAfter` (mode 0): each set date and absolute reminder moves on by the fewest whole intervals, at
//   least one, that put it strictly after `now`; with start and end set, the end keeps its distance to the start;
// - monthly (mode 1): each moves one calendar month on in the calendar's zone, same day of the month and time of
//   day, a day past the month's end rolling over into the next month; the end keeps its distance to the start;
// - from the completion (mode 2): the due date becomes `now` plus the interval, start and end keep their distance
//   to it (without a due date the start becomes `now` plus the interval and the end keeps its distance to it);
//   the earliest absolute reminder moves to `now` plus the interval and the others keep their distance to it.
// Reminders relative to a date are computed again from the moved date; ticked checklist items are unticked.
// Dates never pass 9999-12-31T23:59:59.999Z, the last instant a file can hold.
VikunjaTask nextOccurrence(VikunjaTask task, Instant now, const Calendar& calendar);

// The description with every ticked task-list item unticked: `data-checked="true"` becomes "false", and a checkbox
// input loses its `checked` attribute. Anything else stays as written.
QString untickingChecklist(const QString& description);

} // namespace TaskRepeat
