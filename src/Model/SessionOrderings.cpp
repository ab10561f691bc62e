/*
 * Puts the session's tasks, labels, saved filters, users and attachments in order. Tasks are
 * ranked by TaskOrderKeys as positions and then gathered into a new list, while lists ordered by
 * one text go through sortByText, which rearranges the caller's list. Pairwise predicates serve
 * callers that compare two elements themselves, and attachments are sorted directly with theirs.
 */
#include "Model/SessionOrderings.h"

#include <algorithm>

namespace {

// A stable sort by one text key, each key's collation worked out once.
template <class T, class Key> void sortByText(QList<T>& items, Key key, const QLocale& locale)
{
    if (items.size() < 2)
        return;
    QList<QString> texts;
    texts.reserve(items.size());
    for (const T& item : items)
        texts.append(key(item));
    // The keys are numbered like the original items, so the sort moves positions and leaves the
    // items in place until the order is known.
    const LocalizedSortKeys keys(texts, locale);
    std::vector<qsizetype> order(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
        order[size_t(i)] = i;
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return keys.compare(a, b) < 0; });
    QList<T> sorted;
    sorted.reserve(items.size());
    // Each position occurs once in the order, so no item is moved from twice.
    for (const qsizetype i : order)
        sorted.append(std::move(items[i]));
    items = std::move(sorted);
}

} // namespace

bool SessionOrderings::precedes(const VikunjaTask& a, const VikunjaTask& b, const QLocale& locale)
{
    // The title comparison is passed as a callable, so collation runs only when due date and
    // priority both tie.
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
    // The locale comes from the ranks themselves, so kept and freshly ranked titles follow the
    // same collation.
    return TaskOrderKeys::order(tasks, TaskOrderKeys::LeadingKey::none, &titleRanks, titleRanks.locale());
}

bool SessionOrderings::labelRowPrecedes(const VikunjaLabel& a, const VikunjaLabel& b, const QLocale& locale)
{
    if (const int titles = LocalizedCompare::compare(a.title, b.title, locale))
        return titles < 0;
    return a.id < b.id;
}

void SessionOrderings::sortTaskLabels(QList<VikunjaLabel>& labels, const QLocale& locale)
{
    sortByText(
        labels, [](const VikunjaLabel& label) { return label.title; }, locale);
}

void SessionOrderings::sortSavedFilters(QList<Project>& filters, const QLocale& locale)
{
    sortByText(
        filters, [](const Project& filter) { return filter.title; }, locale);
}

QString SessionOrderings::displayName(const VikunjaUser& user)
{
    return user.name.isEmpty() ? user.username : user.name;
}

void SessionOrderings::sortUsers(QList<VikunjaUser>& users, const QLocale& locale)
{
    sortByText(users, displayName, locale);
}

bool SessionOrderings::attachmentPrecedes(const TaskAttachment& a, const TaskAttachment& b)
{
    // Two absent dates also compare equal here, so undated attachments 7 and 9 come out as 9, 7.
    if (a.created == b.created)
        return a.id > b.id;
    // An undated attachment counts as the distant past: after every dated one.
    if (!a.created || !b.created)
        return a.created.has_value();
    return *a.created > *b.created;
}

void SessionOrderings::sortAttachments(QList<TaskAttachment>& attachments)
{
    std::stable_sort(attachments.begin(), attachments.end(), attachmentPrecedes);
}
