#include "Model/SessionOrderings.h"

bool SessionOrderings::precedes(const VikunjaTask& a, const VikunjaTask& b, const QLocale& locale)
{
    return precedes(a, b, [&] { return LocalizedCompare::compare(a.title, b.title, locale); });
}

namespace {

std::vector<quint32> orderWith(const QList<VikunjaTask>& tasks, const TaskTitleRanks* known, const QLocale& locale)
{
    TaskOrderKeys::Sorter sorter(tasks.size());
    if (tasks.size() > 1)
        TaskOrderKeys::addSessionOrder(sorter, tasks, TaskOrderKeys::titleRanks(tasks, known, locale));
    return sorter.order();
}

} // namespace

QList<VikunjaTask> SessionOrderings::sorted(const QList<VikunjaTask>& tasks, const QLocale& locale)
{
    if (tasks.size() < 2)
        return tasks;
    return TaskOrderKeys::gather(tasks, orderWith(tasks, nullptr, locale));
}

QList<VikunjaTask> SessionOrderings::sorted(const QList<VikunjaTask>& tasks, const TaskTitleRanks& titleRanks)
{
    if (tasks.size() < 2)
        return tasks;
    return TaskOrderKeys::gather(tasks, orderWith(tasks, &titleRanks, titleRanks.locale()));
}

std::vector<quint32> SessionOrderings::order(const QList<VikunjaTask>& tasks, const TaskTitleRanks& titleRanks)
{
    return orderWith(tasks, &titleRanks, titleRanks.locale());
}
