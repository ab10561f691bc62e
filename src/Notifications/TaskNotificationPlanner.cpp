/*
 * Works out which reminders should be pending and names them. A task is first reduced to a Source
 * with its fire times resolved; plan() then gathers the future moments of all sources, orders
 * them, cuts at the limit and builds texts for the survivors alone. The functions at the end read
 * the task id back out of an identifier or put another id in, so they must agree with the form
 * that identifierOf() writes.
 */
#include "Notifications/TaskNotificationPlanner.h"

#include "Core/IntegerParsing.h"
#include "Model/RelativeDateFormat.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

using Source = TaskNotificationPlanner::Source;

// One candidate before the cut: enough to order it without building its texts.
struct Entry
{
    qint64 fire = 0;
    // Borrowed from the caller's sources; valid only while plan() runs.
    const Source* task = nullptr;
    // The reminder's position; -1 for the due notification.
    qsizetype reminder = -1;
    // Order of appearance, so that the unstable partial sort orders like a stable one.
    qsizetype sequence = 0;
};

// An identifier on the stack, so that comparing candidates while sorting allocates nothing.
struct IdentifierText
{
    // The longest identifier takes 60 characters: 11 for "kovra.task.", 20 for the lowest 64-bit
    // id with its sign, 10 for ".reminder." and 19 for the position. append() checks no bounds, so
    // longer fixed parts need a larger array.
    std::array<char, 64> text{};
    std::size_t size = 0;
    std::string_view view() const { return {text.data(), size}; }
};

void append(IdentifierText& out, std::string_view part)
{
    std::memcpy(out.text.data() + out.size, part.data(), part.size());
    out.size += part.size();
}

void appendNumber(IdentifierText& out, qint64 value)
{
    const auto result = std::to_chars(out.text.data() + out.size, out.text.data() + out.text.size(), value);
    out.size = std::size_t(result.ptr - out.text.data());
}

// The due notification of task 42 is "kovra.task.42.due", its second reminder
// "kovra.task.42.reminder.1". The beginning must equal NotificationIdentifiers::taskPrefix, by
// which the scheduler recognises its requests.
IdentifierText identifierOf(const Entry& entry)
{
    IdentifierText out;
    append(out, "kovra.task.");
    appendNumber(out, entry.task->id);
    if (entry.reminder < 0) {
        append(out, ".due");
    } else {
        append(out, ".reminder.");
        appendNumber(out, entry.reminder);
    }
    return out;
}

// Adds seconds to milliseconds: 10,000,000 and -3600 give 6,400,000. On overflow the result sticks
// at the end that the sign of `seconds` points to, so it sorts as far past or far future and does
// not wrap round.
qint64 saturatingAdd(qint64 msecs, qint64 seconds)
{
    qint64 delta = 0;
    qint64 sum = 0;
    if (__builtin_mul_overflow(seconds, qint64(1000), &delta) || __builtin_add_overflow(msecs, delta, &sum))
        return seconds < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return sum;
}

// The moment a reminder fires. A period counts from the date it refers to: due at 10,000,000 ms
// with -900 s gives 9,100,000. With a period of zero, no relation or a missing base date, the
// reminder's own time holds.
qint64 reminderFire(const VikunjaTask& task, const TaskReminder& reminder)
{
    if (reminder.relativePeriod == 0)
        return reminder.reminder.msecs();
    std::optional<Instant> base;
    switch (reminder.relativeTo) {
    case TaskReminderRelation::none:
        return reminder.reminder.msecs();
    case TaskReminderRelation::dueDate:
        base = task.dueDate;
        break;
    case TaskReminderRelation::startDate:
        base = task.startDate;
        break;
    case TaskReminderRelation::endDate:
        base = task.endDate;
        break;
    }
    if (!base)
        return reminder.reminder.msecs();
    return saturatingAdd(base->msecs(), reminder.relativePeriod);
}

bool precedes(const Entry& a, const Entry& b)
{
    if (a.fire != b.fire)
        return a.fire < b.fire;
    // Built only for equal times. The order is that of text, so reminder 10 comes before reminder
    // 2; what matters is that equal input gives the same cut each time.
    const IdentifierText left = identifierOf(a);
    const IdentifierText right = identifierOf(b);
    if (const int order = left.view().compare(right.view()); order != 0)
        return order < 0;
    return a.sequence < b.sequence;
}

} // namespace

QList<PlannedTaskNotification> TaskNotificationPlanner::plan(const QList<VikunjaTask>& tasks, Preferences preferences,
                                                             Instant now, qsizetype limit, const Calendar& calendar,
                                                             const QLocale& locale)
{
    std::vector<Source> sources;
    sources.reserve(size_t(tasks.size()));
    for (const VikunjaTask& task : tasks) {
        if (std::optional<Source> source = Source::of(task))
            sources.push_back(std::move(*source));
    }
    // Pointers are taken only once `sources` is complete, since growth would move its elements.
    std::vector<const Source*> open;
    open.reserve(sources.size());
    for (const Source& source : sources)
        open.push_back(&source);
    return plan(open, preferences, now, limit, calendar, locale);
}

QList<PlannedTaskNotification> TaskNotificationPlanner::plan(const std::vector<const Source*>& tasks,
                                                             Preferences preferences, Instant now, qsizetype limit,
                                                             const Calendar& calendar, const QLocale& locale)
{
    if (!preferences.isEnabled || limit <= 0)
        return {};
    std::vector<Entry> entries;
    entries.reserve(std::size_t(tasks.size()) * 2);
    const qint64 nowMs = now.msecs();
    for (const Source* open : tasks) {
        const Source& task = *open;
        for (qsizetype n = 0, count = task.reminderCount(); n < count; ++n) {
            const qint64 at = task.fire(n);
            // Strictly later than now: a reminder due at this very moment is left out.
            if (at > nowMs)
                entries.push_back(Entry{at, &task, n, qsizetype(entries.size())});
        }
        if (preferences.notifyAtDueDate && task.dueDate && task.dueDate->msecs() > nowMs)
            entries.push_back(Entry{task.dueDate->msecs(), &task, -1, qsizetype(entries.size())});
    }
    const auto kept = entries.begin() + std::min<qsizetype>(limit, qsizetype(entries.size()));
    // Only the kept front is sorted. Of 200 candidates with a limit of 60, the other 140 stay in
    // no particular order and are not looked at again.
    std::partial_sort(entries.begin(), kept, entries.end(), precedes);

    QList<PlannedTaskNotification> planned;
    planned.reserve(kept - entries.begin());
    for (auto it = entries.begin(); it != kept; ++it) {
        const Source& task = *it->task;
        // The due notification has a fixed text. A reminder names the due date as seen from its
        // fire time, not from now, because that is when it is read; without a due date it falls
        // back to the task's identifier, then to a general word.
        QString body;
        if (it->reminder < 0) {
            body = QCoreApplication::translate("TaskNotificationPlanner", "Due now");
        } else if (task.dueDate) {
            // The formatter is what costs; the phrase keeps one per thread and locale.
            body = QCoreApplication::translate("TaskNotificationPlanner", "Due %1")
                       .arg(RelativeDateFormat::text(*task.dueDate, Instant::fromMSecs(it->fire), calendar, locale));
        } else if (!task.identifier.isEmpty()) {
            body = task.identifier;
        } else {
            body = QCoreApplication::translate("TaskNotificationPlanner", "Reminder");
        }
        const IdentifierText identifier = identifierOf(*it);
        planned.append(PlannedTaskNotification{QString::fromLatin1(identifier.text.data(), qsizetype(identifier.size)),
                                               task.id, task.title, std::move(body), Instant::fromMSecs(it->fire),
                                               NotificationIdentifiers::reminderCategory});
    }
    return planned;
}

// Copies what planning needs and resolves the reminders against the task's dates, so a later
// change of those dates needs a new Source.
std::optional<TaskNotificationPlanner::Source> TaskNotificationPlanner::Source::of(const VikunjaTask& task)
{
    if (!canPlan(task))
        return std::nullopt;
    Source source;
    source.id = task.id;
    source.title = task.title;
    source.identifier = task.identifier;
    source.dueDate = task.dueDate;
    source.m_reminders = task.reminders.size();
    // A single time is stored in the source itself; only several reminders need an array, which
    // copies of the source then share.
    if (source.m_reminders == 1) {
        source.m_fire = reminderFire(task, task.reminders.first());
    } else if (source.m_reminders > 1) {
        auto fires = std::make_shared<qint64[]>(size_t(source.m_reminders));
        for (qsizetype n = 0; n < source.m_reminders; ++n)
            fires[size_t(n)] = reminderFire(task, task.reminders[n]);
        source.m_fires = std::move(fires);
    }
    return source;
}

bool TaskNotificationPlanner::Source::operator==(const Source& other) const
{
    if (id != other.id || title != other.title || identifier != other.identifier || dueDate != other.dueDate ||
        m_reminders != other.m_reminders)
        return false;
    // The counts are equal by now, so fire(n) is in range on both sides. Times are compared, not
    // the arrays' addresses.
    for (qsizetype n = 0; n < m_reminders; ++n) {
        if (fire(n) != other.fire(n))
            return false;
    }
    return true;
}

// "kovra.task.42.due" gives 42, while "kovra.task.reminder" gives nothing, as its third piece is
// no number. Empty pieces are skipped, so this is looser than a test for the prefix.
std::optional<qint64> TaskNotificationPlanner::taskID(const QString& identifier)
{
    const QStringList pieces = identifier.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.size() < 3 || pieces[0] != QLatin1String("kovra") || pieces[1] != QLatin1String("task"))
        return std::nullopt;
    return parseInteger<qint64>(QStringView(pieces[2]));
}

std::optional<qint64> TaskNotificationPlanner::snoozedTaskID(const QString& identifier)
{
    if (!identifier.startsWith(NotificationIdentifiers::snoozePrefix))
        return std::nullopt;
    // Everything after the prefix is read as the number: "kovra.snooze.42" gives 42.
    return parseInteger<qint64>(QStringView(identifier).mid(NotificationIdentifiers::snoozePrefix.size()));
}

// Rewrites an identifier for another task and keeps its kind: with 77, "kovra.task.42.reminder.1"
// becomes "kovra.task.77.reminder.1" and "kovra.snooze.42" becomes "kovra.snooze.77". Identifiers
// of any other form give nothing.
std::optional<QString> TaskNotificationPlanner::identifierForTask(const QString& identifier, qint64 taskID)
{
    if (snoozedTaskID(identifier))
        return NotificationIdentifiers::snoozePrefix + QString::number(taskID);
    if (!identifier.startsWith(NotificationIdentifiers::taskPrefix))
        return std::nullopt;
    const QStringView rest = QStringView(identifier).mid(NotificationIdentifiers::taskPrefix.size());
    // For "42.reminder.1" the dot is at 2: the part before it must be a number, and the part from
    // the dot on is carried over unchanged. Without a dot the whole rest is the id.
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    if (!parseInteger<qint64>(dot < 0 ? rest : rest.first(dot)))
        return std::nullopt;
    return NotificationIdentifiers::taskPrefix + QString::number(taskID) +
           (dot < 0 ? QString() : rest.mid(dot).toString());
}
