#include "Model/SessionOrderings.h"

bool SessionOrderings::precedes(const VikunjaTask& a, const VikunjaTask& b, const QLocale& locale)
{
    return precedes(a, b, [&] { return LocalizedCompare::compare(a.title, b.title, locale); });
}

QList<VikunjaTask> SessionOrderings::sorted(const QList<VikunjaTask>& tasks, const QLocale& locale)
{
    if (tasks.size() < 2)
        return tasks;
    return TaskOrderKeys::gather(tasks, TaskOrderKeys::order(tasks, TaskOrderKeys::LeadingKey::none, nullptr, locale));
}

QList<VikunjaTask> SessionOrderings::sorted(const QList<VikunjaTask>& tasks, const TaskTitleRanks& titleRanks)
{
    if (tasks.size() < 2)
        return tasks;
    return TaskOrderKeys::gather(tasks, order(tasks, titleRanks));
}

std::vector<quint32> SessionOrderings::order(const QList<VikunjaTask>& tasks, const TaskTitleRanks& titleRanks)
{
    return TaskOrderKeys::order(tasks, TaskOrderKeys::LeadingKey::none, &titleRanks, titleRanks.locale());
}
