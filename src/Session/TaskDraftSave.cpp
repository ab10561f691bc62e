#include "Session/TaskDraftSave.h"

#include "Session/AppSessionPrivate.h"

#include "Model/TaskRepeat.h"

#include <algorithm>

Instant TaskDraftSaving::addingClamped(Instant date, qint64 seconds)
{
    qint64 msecs = 0;
    qint64 sum = 0;
    if (__builtin_mul_overflow(seconds, qint64(1000), &msecs) || __builtin_add_overflow(date.msecs(), msecs, &sum))
        return Instant::fromMSecs(seconds < 0 ? earliestMSecs : latestMSecs);
    return Instant::fromMSecs(std::clamp(sum, earliestMSecs, latestMSecs));
}

namespace {

// The fields a draft sets, as the task would carry them; labels, assignees and the description are left as they are.
VikunjaTask fieldsOf(const TaskDraft& draft)
{
    VikunjaTask task;
    task.title = draft.title.trimmed();
    task.done = draft.done;
    task.isFavorite = draft.isFavorite;
    task.projectID = draft.projectID;

    task.dueDate = draft.hasDueDate ? std::optional(draft.dueDate) : std::nullopt;
    task.startDate = draft.hasStartDate ? std::optional(draft.startDate) : std::nullopt;
    task.endDate = draft.hasEndDate ? std::optional(draft.endDate) : std::nullopt;

    for (const TaskReminderDraft& row : draft.reminders) {
        if (row.mode == ReminderMode::absolute) {
            task.reminders.append(TaskReminder{row.absoluteDate, 0, TaskReminderRelation::none});
            continue;
        }
        std::optional<qint64> period;
        if (row.isUnchanged())
            period = row.originalRelativePeriod;
        else if (row.relativeAmount >= 1)
            period = row.period();
        if (!period || !draft.isReferenceAvailable(row.reference))
            continue;
        // The period goes out as it is; only the date it falls on is kept within the years the server holds.
        task.reminders.append(TaskReminder{TaskDraftSaving::addingClamped(draft.referenceDate(row.reference), *period),
                                           *period, ReminderReferenceWire::relation(row.reference)});
    }

    task.priority = draft.priority;
    task.percentDone = draft.percentDone;
    task.hexColor = TaskHexColor::normalized(draft.hexColor);

    if (draft.hasRepeat) {
        task.repeatMode = draft.repeatMode;
        // A valid draft's interval always fits; an invalid one is never offered for saving.
        task.repeatAfter = draft.repeatMode == 1 ? 0 : draft.repeatSeconds().value_or(0);
    }
    return task;
}

// The records of `current` without the ids the user took off, then the offered records of the ids the user added.
template <class Record>
QList<Record> withChoice(const QList<Record>& current, const QSet<qint64>& chosen, const QSet<qint64>& initial,
                         const QList<Record>& offered)
{
    QList<Record> result;
    QSet<qint64> held;
    for (const Record& record : current) {
        if ((chosen.contains(record.id) || !initial.contains(record.id)) && !held.contains(record.id)) {
            result.append(record);
            held.insert(record.id);
        }
    }
    for (const Record& record : offered) {
        if (chosen.contains(record.id) && !initial.contains(record.id) && !held.contains(record.id)) {
            result.append(record);
            held.insert(record.id);
        }
    }
    return result;
}

// The same reminder as a draft row sees it: relative ones by period and date counted from, others by their date.
bool sameReminder(const TaskReminder& a, const TaskReminder& b)
{
    if (a.isRelative() != b.isRelative())
        return false;
    return a.isRelative() ? a.relativePeriod == b.relativePeriod && a.relativeTo == b.relativeTo
                          : a.reminder == b.reminder;
}

// `current`'s reminders with the user's changes: what was there when the sheet opened and is no longer comes out,
// what is new goes in (an edited row is both). A relative one falls on the saved task's date, which may have been
// moved elsewhere.
QList<TaskReminder> withReminderChanges(QList<TaskReminder> current, const QList<TaskReminder>& initial,
                                        QList<TaskReminder> edited, const VikunjaTask& saved)
{
    for (const TaskReminder& was : initial) {
        if (const qsizetype kept = edited.indexOf(was); kept >= 0) {
            edited.removeAt(kept);
            continue;
        }
        const auto stored =
            std::find_if(current.begin(), current.end(), [&](const TaskReminder& r) { return sameReminder(r, was); });
        if (stored != current.end())
            current.erase(stored);
    }
    for (TaskReminder& added : edited) {
        if (const std::optional<Instant> date = TaskRepeat::dateOf(saved, added.relativeTo); date && added.isRelative())
            added.reminder = TaskDraftSaving::addingClamped(*date, added.relativePeriod);
        const auto stored =
            std::find_if(current.begin(), current.end(), [&](const TaskReminder& r) { return sameReminder(r, added); });
        if (stored != current.end())
            *stored = added;
        else
            current.append(added);
    }
    return current;
}

} // namespace

TaskDraftSave TaskDraftSaving::build(const TaskDraft& draft, const TaskDraft& initialDraft, const VikunjaTask& current,
                                     const QList<VikunjaLabel>& offeredLabels,
                                     const QList<VikunjaUser>& offeredAssignees, TaskDescriptionFormat format)
{
    TaskDraftSave save;
    VikunjaTask& task = save.task;
    task = current;
    const VikunjaTask mine = fieldsOf(draft);
    const VikunjaTask was = fieldsOf(initialDraft);
    const auto take = [&](auto VikunjaTask::*field, TaskFieldSet::Field which) {
        if (mine.*field != was.*field) {
            task.*field = mine.*field;
            save.fields |= which;
        }
    };
    take(&VikunjaTask::title, TaskFieldSet::title);
    take(&VikunjaTask::done, TaskFieldSet::done);
    take(&VikunjaTask::isFavorite, TaskFieldSet::isFavorite);
    take(&VikunjaTask::projectID, TaskFieldSet::projectID);
    take(&VikunjaTask::dueDate, TaskFieldSet::dueDate);
    take(&VikunjaTask::startDate, TaskFieldSet::startDate);
    take(&VikunjaTask::endDate, TaskFieldSet::endDate);
    take(&VikunjaTask::priority, TaskFieldSet::priority);
    take(&VikunjaTask::percentDone, TaskFieldSet::percentDone);
    take(&VikunjaTask::hexColor, TaskFieldSet::hexColor);
    // Mode and interval are one setting.
    if (mine.repeatMode != was.repeatMode || mine.repeatAfter != was.repeatAfter) {
        task.repeatMode = mine.repeatMode;
        task.repeatAfter = mine.repeatAfter;
        save.fields |= TaskFieldSet::repeatMode | TaskFieldSet::repeatAfter;
    }
    if (mine.reminders != was.reminders) {
        task.reminders = withReminderChanges(current.reminders, was.reminders, mine.reminders, task);
        save.fields |= TaskFieldSet::reminders;
    }

    if (!TaskDraft::sameText(draft.description, draft.originalPlainDescription)) {
        task.description = TaskDescription::fromTypedText(draft.description, format);
        save.fields |= TaskFieldSet::description;
    }

    task.labels = withChoice(current.labels.list(), draft.labelIDs, initialDraft.labelIDs, offeredLabels);
    task.assignees =
        withChoice(current.assignees.list(), draft.assigneeIDs, initialDraft.assigneeIDs, offeredAssignees);
    save.edits.labels = task.labels;
    save.edits.assignees = task.assignees;
    return save;
}

QCoro::Task<bool> TaskDraftSaving::run(QPointer<AppSession> session, TaskDraftSave save, QPointer<QObject> receiver,
                                       std::function<void(bool saved)> finish)
{
    bool saved = false;
    if (session) {
        // Awaited from a named task: g++ 12 destroys an argument copied inside a co_await expression twice.
        QCoro::Task<bool> persisting = session->persistTask(save.task, save.fields, save.edits);
        saved = co_await persisting;
    }
    if (receiver && finish)
        finish(saved);
    co_return saved;
}
