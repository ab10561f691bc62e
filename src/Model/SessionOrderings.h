#pragma once

#include "Core/LocalizedCompare.h"
#include "Model/TaskOrderKeys.h"
#include "Model/VikunjaModels.h"

#include <QLocale>

#include <type_traits>
#include <vector>

// The one task order of the session (the session exposes it as its own `precedes`), also the tie-break of every
// list sort order. Reads only the due date, priority, title and id.
namespace SessionOrderings {

// True when `a` goes before `b`: dated tasks first and the earlier due date first; then the higher priority; then
// the title by `LocalizedCompare`; then the smaller id, so a task never precedes itself.
bool precedes(const VikunjaTask& a, const VikunjaTask& b, const QLocale& locale = QLocale());

// The same order with the title comparison supplied (for sorts that keep cached collation keys):
// `compareTitles()` returns `LocalizedCompare::compare(a.title, b.title)` and is called only when it decides.
template <class CompareTitles>
requires std::is_invocable_r_v<int, CompareTitles>
bool precedes(const VikunjaTask& a, const VikunjaTask& b, CompareTitles&& compareTitles)
{
    if (a.dueDate.has_value() != b.dueDate.has_value())
        return a.dueDate.has_value();
    if (a.dueDate && *a.dueDate != *b.dueDate)
        return *a.dueDate < *b.dueDate;
    if (a.priority != b.priority)
        return a.priority > b.priority;
    if (const int titles = compareTitles())
        return titles < 0;
    return a.id < b.id;
}

// A new list in this order (stable: tasks that tie on everything keep their order). `titleRanks` are the ranks
// the caller keeps for its task list; titles they lack are ranked afresh, with their locale.
QList<VikunjaTask> sorted(const QList<VikunjaTask>& tasks, const QLocale& locale = QLocale());
QList<VikunjaTask> sorted(const QList<VikunjaTask>& tasks, const TaskTitleRanks& titleRanks);
// The same order as positions into `tasks`, for callers that keep their list and only need it ordered.
std::vector<quint32> order(const QList<VikunjaTask>& tasks, const TaskTitleRanks& titleRanks);

} // namespace SessionOrderings
