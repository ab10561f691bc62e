#include "Session/TaskDraftSave.h"

#include "Session/AppSession.h"

Instant TaskDraftSaving::addingClamped(Instant date, qint64 seconds)
{
    qint64 msecs = 0;
    qint64 sum = 0;
    if (__builtin_mul_overflow(seconds, qint64(1000), &msecs) || __builtin_add_overflow(date.msecs(), msecs, &sum))
        return Instant::fromMSecs(seconds < 0 ? earliestMSecs : latestMSecs);
    return Instant::fromMSecs(std::clamp(sum, earliestMSecs, latestMSecs));
}

TaskDraftSave TaskDraftSaving::build(const TaskDraft& draft, const VikunjaTask& sheetTask,
                                     const QList<VikunjaLabel>& offeredLabels,
                                     const QList<VikunjaUser>& offeredAssignees, TaskDescriptionFormat format)
{
    TaskDraftSave save;
    for (const VikunjaLabel& label : offeredLabels) {
        if (draft.labelIDs.contains(label.id))
            save.edits.labels.append(label);
    }
    for (const VikunjaUser& user : offeredAssignees) {
        if (draft.assigneeIDs.contains(user.id))
            save.edits.assignees.append(user);
    }

    VikunjaTask& task = save.task;
    task = sheetTask;
    task.title = draft.title.trimmed();

    const bool descriptionUnchanged = draft.description == draft.originalPlainDescription ||
                                      draft.description.normalized(QString::NormalizationForm_C) ==
                                          draft.originalPlainDescription.normalized(QString::NormalizationForm_C);
    task.description = descriptionUnchanged ? draft.originalWireDescription
                                            : TaskDescription::fromTypedText(draft.description, format);
    save.descriptionChanged = !descriptionUnchanged;

    task.done = draft.done;
    task.isFavorite = draft.isFavorite;
    task.projectID = draft.projectID;
    task.labels = save.edits.labels;
    task.assignees = save.edits.assignees;

    task.dueDate = draft.hasDueDate ? std::optional(draft.dueDate) : std::nullopt;
    task.startDate = draft.hasStartDate ? std::optional(draft.startDate) : std::nullopt;
    task.endDate = draft.hasEndDate ? std::optional(draft.endDate) : std::nullopt;

    task.reminders.clear();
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
        task.reminders.append(TaskReminder{addingClamped(draft.referenceDate(row.reference), *period), *period,
                                           ReminderReferenceWire::relation(row.reference)});
    }

    task.priority = draft.priority;
    task.percentDone = draft.percentDone;
    task.hexColor = TaskHexColor::normalized(draft.hexColor);

    if (!draft.hasRepeat) {
        task.repeatMode = 0;
        task.repeatAfter = 0;
    } else {
        task.repeatMode = draft.repeatMode;
        // A valid draft's interval always fits; an invalid one is never offered for saving.
        task.repeatAfter = draft.repeatMode == 1 ? 0 : draft.repeatSeconds().value_or(0);
    }
    return save;
}

QCoro::Task<bool> TaskDraftSaving::run(QPointer<AppSession> session, TaskDraftSave save, QPointer<QObject> receiver,
                                       std::function<void(bool saved)> finish)
{
    bool saved = false;
    if (session) {
        // Awaited from a named task: g++ 12 destroys an argument copied inside a co_await expression twice.
        QCoro::Task<bool> persisting = session->persistTask(save.task, save.descriptionChanged, save.edits);
        saved = co_await persisting;
    }
    if (receiver && finish)
        finish(saved);
    co_return saved;
}
