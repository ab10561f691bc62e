/*
 * Works out what completing or reopening a task does to its dates, reminders and checklist.
 * `settlingDone` decides whether the change completes a repeating task and, if so, passes it to
 * `nextOccurrence`, which moves the dates by the task's mode, then computes the relative reminders
 * from the moved dates, and last unticks the description. Date sums are done in 128-bit
 * milliseconds and brought back into the allowed range by `clamped`. The checklist part scans the
 * HTML tag by tag, collects edits in text order and applies them in one pass.
 */
#include "Model/TaskRepeat.h"

#include <QList>

#include <algorithm>

namespace {

// Milliseconds, wide enough that no sum or product of two instants or intervals overflows.
__extension__ typedef __int128 Wide;

constexpr qint64 firstFileInstant = -62135596800000; // 0001-01-01T00:00:00.000Z
constexpr qint64 lastFileInstant = 253402300799999;  // 9999-12-31T23:59:59.999Z

// Limits the value while it is still wide; narrowing to `qint64` first could wrap a huge sum round
// to a wrong date inside the range.
Instant clamped(Wide msecs)
{
    return Instant::fromMSecs(qint64(std::clamp<Wide>(msecs, firstFileInstant, lastFileInstant)));
}

enum class Mode { everyInterval, monthly, fromCompletion };

// Any mode other than 1 and 2 counts as a plain interval.
Mode modeOf(const VikunjaTask& task)
{
    if (task.repeatMode == 1)
        return Mode::monthly;
    return task.repeatMode == 2 ? Mode::fromCompletion : Mode::everyInterval;
}

// The fewest whole intervals, at least one, that put `date` strictly after `now`: one division, however far back.
Instant nextAfter(Instant date, Wide interval, Instant now)
{
    const Wide from = date.msecs();
    // With a date at 0, an interval of 10 and now at 25, 25 / 10 + 1 gives 3 steps and the date
    // 30. At exactly 20 it is also 3 steps, since the result must lie after now. The interval must
    // be positive; `repeats` ensures that for the modes that get here.
    const Wide steps = from > now.msecs() ? 1 : (Wide(now.msecs()) - from) / interval + 1;
    return clamped(from + steps * interval);
}

// One calendar month on, same day and wall-clock time; a day the month lacks runs on into the next month, as the
// server's calendar does (31 January gives 3 March, or 2 March in a leap year).
Instant oneMonthOn(Instant date, const Calendar& calendar)
{
    const QDate day = calendar.date(date);
    // Counts from the first of the month because `QDate::addMonths` would cut 31 January down to
    // the last day of February instead of running on into March.
    const QDate target = QDate(day.year(), day.month(), 1).addMonths(1).addDays(day.day() - 1);
    const std::optional<Instant> moved = calendar.instant(target, calendar.time(date));
    // A day and time for which the calendar gives no instant ends up at the last allowed instant.
    return moved ? clamped(moved->msecs()) : Instant::fromMSecs(lastFileInstant);
}

Instant offsetBy(Instant date, Wide msecs)
{
    return clamped(Wide(date.msecs()) + msecs);
}

// The server reads any named relation as relative, also one at a distance of zero.
bool isComputed(const TaskReminder& reminder)
{
    return reminder.relativeTo != TaskReminderRelation::none;
}

// Each set date and absolute reminder moved by `move`; with start and end set, the end keeps its distance.
template <class Move> void movingEach(VikunjaTask& task, const Move& move)
{
    if (task.dueDate)
        task.dueDate = move(*task.dueDate);
    if (task.startDate && task.endDate) {
        // Taken before the start is overwritten. Moving the end by itself could change the
        // distance: repeating daily, with start on day 1, end on day 3 and now on day 2, the start
        // goes to day 3 and the end alone would go to day 4, but with its span of 2 it goes to day
        // 5.
        const Wide span = Wide(task.endDate->msecs()) - task.startDate->msecs();
        task.startDate = move(*task.startDate);
        task.endDate = offsetBy(*task.startDate, span);
    } else if (task.startDate) {
        task.startDate = move(*task.startDate);
    } else if (task.endDate) {
        task.endDate = move(*task.endDate);
    }
    for (TaskReminder& reminder : task.reminders) {
        if (!isComputed(reminder))
            reminder.reminder = move(reminder.reminder);
    }
}

void movingFromCompletion(VikunjaTask& task, Wide interval, Instant now)
{
    const Instant next = clamped(Wide(now.msecs()) + interval);
    if (task.dueDate) {
        // The old due date is kept because start and end are measured from it. With start on the
        // 8th, due on the 10th, a 7-day interval and completion on the 20th, due becomes the 27th
        // and start the 25th.
        const Instant due = *task.dueDate;
        task.dueDate = next;
        if (task.startDate)
            task.startDate = offsetBy(next, Wide(task.startDate->msecs()) - due.msecs());
        if (task.endDate)
            task.endDate = offsetBy(next, Wide(task.endDate->msecs()) - due.msecs());
    } else if (task.startDate && task.endDate) {
        const Wide span = Wide(task.endDate->msecs()) - task.startDate->msecs();
        task.startDate = next;
        task.endDate = offsetBy(next, span);
    } else if (task.startDate) {
        task.startDate = next;
    } else if (task.endDate) {
        task.endDate = next;
    }

    std::optional<Instant> earliest;
    for (const TaskReminder& reminder : std::as_const(task.reminders)) {
        if (!isComputed(reminder) && (!earliest || reminder.reminder < *earliest))
            earliest = reminder.reminder;
    }
    for (TaskReminder& reminder : task.reminders) {
        // `earliest` is set whenever this line runs, because both loops pick reminders by the same
        // test.
        if (!isComputed(reminder))
            reminder.reminder = offsetBy(next, Wide(reminder.reminder.msecs()) - earliest->msecs());
    }
}

// Checklist HTML

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool isASCIILetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Positions are indexes into the whole description, and the views point into it, so the
// description must outlive them.
struct Attribute
{
    qsizetype from = 0; // the space before it included, so that a removal leaves no gap behind
    qsizetype to = 0;
    QStringView name;
    QStringView value;
    qsizetype valueFrom = 0;
};

// Replaces the half-open range from `from` to `to` by `text`; an empty text deletes the range.
struct Edit
{
    qsizetype from = 0;
    qsizetype to = 0;
    QString text;
};

// One tag's attributes, scanning from just after its name; the index of its closing '>', or absent when the text
// ends first (an unclosed tag or quote).
std::optional<qsizetype> scanAttributes(QStringView text, qsizetype at, QList<Attribute>& attributes)
{
    const qsizetype n = text.size();
    qsizetype gap = at;
    while (at < n) {
        const QChar c = text[at];
        if (c == u'>')
            return at;
        if (isSpace(c) || c == u'/') {
            ++at;
            continue;
        }
        Attribute attribute;
        // Starts where the previous attribute or the tag name ended, so removing " checked" takes
        // its leading space along.
        attribute.from = gap;
        const qsizetype nameFrom = at;
        // A stray '=' yields an empty name but is consumed below as the start of a value, so each
        // round moves ahead and the loop ends.
        while (at < n && !isSpace(text[at]) && text[at] != u'/' && text[at] != u'>' && text[at] != u'=')
            ++at;
        attribute.name = text.sliced(nameFrom, at - nameFrom);
        attribute.to = at;
        qsizetype p = at;
        while (p < n && isSpace(text[p]))
            ++p;
        if (p < n && text[p] == u'=') {
            ++p;
            while (p < n && isSpace(text[p]))
                ++p;
            if (p < n && (text[p] == u'"' || text[p] == u'\'')) {
                // Jumping to the matching quote keeps a '>' inside a quoted value from ending the
                // tag.
                const qsizetype close = text.indexOf(text[p], p + 1);
                if (close < 0)
                    return std::nullopt;
                attribute.valueFrom = p + 1;
                attribute.value = text.sliced(p + 1, close - p - 1);
                at = close + 1;
            } else {
                attribute.valueFrom = p;
                while (p < n && !isSpace(text[p]) && text[p] != u'>')
                    ++p;
                attribute.value = text.sliced(attribute.valueFrom, p - attribute.valueFrom);
                at = p;
            }
            attribute.to = at;
        }
        attributes.append(attribute);
        gap = at;
    }
    return std::nullopt;
}

// Looks through all attributes for the checkbox type first, since `type` may stand after
// `checked`. Edits are appended from left to right without overlap, which `untickingChecklist`
// relies on.
void collectEdits(QStringView tagName, const QList<Attribute>& attributes, QList<Edit>& edits)
{
    const bool isCheckbox = tagName.compare(u"input", Qt::CaseInsensitive) == 0 &&
                            std::any_of(attributes.cbegin(), attributes.cend(), [](const Attribute& a) {
                                return a.name.compare(u"type", Qt::CaseInsensitive) == 0 &&
                                       a.value.compare(u"checkbox", Qt::CaseInsensitive) == 0;
                            });
    for (const Attribute& attribute : attributes) {
        if (attribute.name.compare(u"data-checked", Qt::CaseInsensitive) == 0 &&
            attribute.value.compare(u"true", Qt::CaseInsensitive) == 0) {
            // Replaces only the value between the quotes, so the quotes stay as written.
            edits.append({attribute.valueFrom, attribute.valueFrom + attribute.value.size(), QStringLiteral("false")});
        } else if (isCheckbox && attribute.name.compare(u"checked", Qt::CaseInsensitive) == 0) {
            edits.append({attribute.from, attribute.to, QString()});
        }
    }
}

} // namespace

std::optional<Instant> TaskRepeat::dateOf(const VikunjaTask& task, TaskReminderRelation relation)
{
    switch (relation) {
    case TaskReminderRelation::dueDate:
        return task.dueDate;
    case TaskReminderRelation::startDate:
        return task.startDate;
    case TaskReminderRelation::endDate:
        return task.endDate;
    case TaskReminderRelation::none:
        break;
    }
    return std::nullopt;
}

bool TaskRepeat::repeats(const VikunjaTask& task)
{
    return task.repeatMode == 1 || task.repeatAfter > 0;
}

bool TaskRepeat::movesOn(const VikunjaTask& before, const VikunjaTask& after)
{
    // The repeat settings are read from `after`, so a repeat set in the same change as the
    // completion already counts.
    return !before.done && after.done && repeats(after);
}

VikunjaTask TaskRepeat::settlingDone(const VikunjaTask& before, VikunjaTask after, Instant now,
                                     const Calendar& calendar)
{
    if (!after.done) {
        after.doneAt.reset();
        return after;
    }
    // A task that was done before keeps the done time it has and doesn't move on a second time.
    if (before.done)
        return after;
    after.doneAt = now;
    if (!movesOn(before, after))
        return after;
    after = nextOccurrence(std::move(after), now, calendar);
    // Only the flag is taken back; the done time set above stays on the reopened task.
    after.done = false;
    return after;
}

VikunjaTask TaskRepeat::nextOccurrence(VikunjaTask task, Instant now, const Calendar& calendar)
{
    if (!repeats(task))
        return task;
    // Seconds to milliseconds, widened before the multiplication so that a large `repeatAfter`
    // can't overflow. Monthly mode doesn't use it.
    const Wide interval = Wide(task.repeatAfter) * 1000;
    switch (modeOf(task)) {
    case Mode::everyInterval:
        movingEach(task, [&](Instant date) { return nextAfter(date, interval, now); });
        break;
    case Mode::monthly:
        movingEach(task, [&](Instant date) { return oneMonthOn(date, calendar); });
        break;
    case Mode::fromCompletion:
        movingFromCompletion(task, interval, now);
        break;
    }
    // Has to follow the moves above, as `dateOf` must read the new dates. With due moved to 10:00
    // and a period of -3600, the reminder lands on 09:00; if the task lacks the named date, the
    // reminder keeps its old instant.
    for (TaskReminder& reminder : task.reminders) {
        if (!isComputed(reminder))
            continue;
        if (const std::optional<Instant> date = dateOf(task, reminder.relativeTo))
            reminder.reminder = offsetBy(*date, Wide(reminder.relativePeriod) * 1000);
    }
    task.description = untickingChecklist(task.description);
    return task;
}

QString TaskRepeat::untickingChecklist(const QString& description)
{
    // A cheap way out before the scan: both attributes that can be edited contain this word.
    if (!description.contains(u"checked", Qt::CaseInsensitive))
        return description;
    const QStringView text(description);
    const qsizetype n = text.size();
    QList<Edit> edits;
    QList<Attribute> attributes;
    qsizetype at = 0;
    while ((at = text.indexOf(u'<', at)) >= 0) {
        ++at;
        // Only a letter opens a start tag, so closing tags, comments and a loose "<" are passed
        // over.
        if (at >= n || !isASCIILetter(text[at]))
            continue;
        const qsizetype nameFrom = at;
        while (at < n && !isSpace(text[at]) && text[at] != u'/' && text[at] != u'>')
            ++at;
        attributes.clear();
        const std::optional<qsizetype> close = scanAttributes(text, at, attributes);
        // No tag closes after an unclosed one: the rest is left as written.
        if (!close)
            break;
        collectEdits(text.sliced(nameFrom, at - nameFrom), attributes, edits);
        at = *close + 1;
    }
    if (edits.isEmpty())
        return description;

    QString result;
    result.reserve(n);
    qsizetype copied = 0;
    // Copies the text between edits unchanged. In `<li data-checked="true">` the edit spans 18 to
    // 22: the first 18 characters are copied, "false" is added, and copying resumes at 22.
    for (const Edit& edit : std::as_const(edits)) {
        result.append(text.sliced(copied, edit.from - copied));
        result.append(edit.text);
        copied = edit.to;
    }
    result.append(text.sliced(copied));
    return result;
}
