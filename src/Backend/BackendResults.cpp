#include "Backend/BackendResults.h"

#include <algorithm>

namespace {

// Element by element: Qt's QList<VikunjaTask>::operator== cannot check the recursive task type for equality
// support, so a defaulted comparison of a task list does not compile.
bool sameTasks(const QList<VikunjaTask>& a, const QList<VikunjaTask>& b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](const VikunjaTask& x, const VikunjaTask& y) { return x == y; });
}

} // namespace

bool CompletedTaskPage::operator==(const CompletedTaskPage& other) const
{
    return sameTasks(tasks, other.tasks) && hasMore == other.hasMore;
}

bool ConstellationSystemLoad::operator==(const ConstellationSystemLoad& other) const
{
    return sameTasks(tasks, other.tasks) && memberships == other.memberships && truncated == other.truncated;
}
