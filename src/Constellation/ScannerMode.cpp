/*
 * Decides which open tasks a scanner mode marks. The two public queries, one giving a list and one
 * grouping by project, resolve the day window once from the current instant and then run the same
 * test on each task, so they agree on what matches. The modes about assignees and creators share
 * one user comparison, which can end undecided. Nothing is stored between calls.
 */
#include "Constellation/ScannerMode.h"

#include <algorithm>

QList<ScannerMode> ScannerMode::fixed()
{
    return {dueToday(), dueThisWeek(), overdue(), highPriority(), assignedToMe(), notCreatedByMe(), blocked()};
}

QString ScannerMode::id() const
{
    switch (m_kind) {
    case Kind::dueToday:
        return QStringLiteral("dueToday");
    case Kind::dueThisWeek:
        return QStringLiteral("dueThisWeek");
    case Kind::overdue:
        return QStringLiteral("overdue");
    case Kind::highPriority:
        return QStringLiteral("highPriority");
    case Kind::assignedToMe:
        return QStringLiteral("assignedToMe");
    case Kind::notCreatedByMe:
        return QStringLiteral("notCreatedByMe");
    case Kind::blocked:
        return QStringLiteral("blocked");
    case Kind::label:
        return QStringLiteral("label:") + QString::number(m_labelID);
    }
    return {};
}

std::optional<ScannerMode::Window> ScannerMode::dueWindow(Instant now, const Calendar& calendar) const
{
    // The other kinds need no window; overdue compares with the instant itself.
    if (m_kind != Kind::dueToday && m_kind != Kind::dueThisWeek)
        return std::nullopt;
    // The week is seven days from today, not a calendar week: on a Wednesday at 15:00 it runs from
    // the start of that day to the start of the next Wednesday.
    const Instant start = calendar.startOfDay(now);
    // Calendar days: a 23- or 25-hour day at a daylight-saving change is still one day.
    const std::optional<Instant> end = calendar.addingDays(m_kind == Kind::dueToday ? 1 : 7, start);
    // Without an end there is no window, and the two day modes then match nothing.
    if (!end)
        return std::nullopt;
    return Window{start, *end};
}

namespace {

// Ids decide when both sides have one; otherwise user names, when both have one.
std::optional<bool> sameUser(const VikunjaUser& user, const ScannerContext& context)
{
    // An id below 1 counts as unknown, so such a pair falls through to the names. With neither
    // comparable the answer stays open, and both callers read that as not the same user.
    if (context.userID >= 1 && user.id >= 1)
        return user.id == context.userID;
    if (!context.username.isEmpty() && !user.username.isEmpty())
        return user.username == context.username;
    return std::nullopt;
}

} // namespace

bool ScannerMode::matches(const VikunjaTask& task, Instant now, const std::optional<Window>& window,
                          const ScannerContext& context) const
{
    if (task.done)
        return false;
    switch (m_kind) {
    case Kind::label:
        return std::any_of(task.labels.cbegin(), task.labels.cend(),
                           [this](const VikunjaLabel& label) { return label.id == m_labelID; });
    case Kind::dueToday:
    case Kind::dueThisWeek:
        // The end is exclusive: a task due exactly at the start of tomorrow is not due today. One
        // due earlier today matches here and as overdue.
        return task.dueDate && window && window->start <= *task.dueDate && *task.dueDate < window->end;
    case Kind::overdue:
        return task.dueDate && *task.dueDate < now;
    case Kind::highPriority:
        return task.priority >= 3;
    case Kind::assignedToMe:
        return std::any_of(task.assignees.cbegin(), task.assignees.cend(),
                           [&](const VikunjaUser& user) { return sameUser(user, context).value_or(false); });
    // A task with no creator never matches.
    case Kind::notCreatedByMe:
        // Without both names to compare, a creator counts as someone else.
        return task.createdBy && !sameUser(*task.createdBy, context).value_or(false);
    case Kind::blocked: {
        // One related task is enough, whatever its own state.
        const auto blocked = task.relatedTasks.constFind(QStringLiteral("blocked"));
        return blocked != task.relatedTasks.cend() && !blocked->isEmpty();
    }
    }
    return false;
}

QList<VikunjaTask> ScannerMode::filter(const QList<VikunjaTask>& tasks, Instant now, const Calendar& calendar,
                                       const ScannerContext& context) const
{
    const std::optional<Window> window = dueWindow(now, calendar);
    QList<VikunjaTask> result;
    for (const VikunjaTask& task : tasks) {
        if (matches(task, now, window, context))
            result.append(task);
    }
    return result;
}

QHash<qint64, QList<VikunjaTask>> ScannerMode::signalsByProject(const QList<VikunjaTask>& tasks, Instant now,
                                                                const Calendar& calendar,
                                                                const ScannerContext& context) const
{
    const std::optional<Window> window = dueWindow(now, calendar);
    QHash<qint64, QList<VikunjaTask>> result;
    for (const VikunjaTask& task : tasks) {
        // operator[] creates a missing entry, so it may run only after a match; otherwise projects
        // without matches would appear.
        if (matches(task, now, window, context))
            result[task.projectID].append(task);
    }
    return result;
}
