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

// The other lists the session keeps in order. Each sort is stable over the whole list, so elements that tie on
// every key keep their previous order.

// Sidebar label rows: by title, then the smaller label id.
bool labelRowPrecedes(const VikunjaLabel& a, const VikunjaLabel& b, const QLocale& locale = QLocale());
// The labels of one task, by title alone.
void sortTaskLabels(QList<VikunjaLabel>& labels, const QLocale& locale = QLocale());
// Saved filters, by title alone.
void sortSavedFilters(QList<Project>& filters, const QLocale& locale = QLocale());
// `name`, or `username` when the name is empty (a name of blanks is not empty).
QString displayName(const VikunjaUser& user);
// Users offered for assignment, by display name alone.
void sortUsers(QList<VikunjaUser>& users, const QLocale& locale = QLocale());
// Attachments of one task: newest first, an undated one counting as the distant past; the same date (or none on
// both): the higher id first.
bool attachmentPrecedes(const TaskAttachment& a, const TaskAttachment& b);
void sortAttachments(QList<TaskAttachment>& attachments);

} // namespace SessionOrderings
