/*
 * Edits run on a copy of the draft and, like a load, end in `setDraft`, which compares before it
 * stores and signals.
 */
#include "Session/TaskDraftHolder.h"

TaskDraftHolder::TaskDraftHolder(const SessionClock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_draft(clock)
    , m_initialDraft(m_draft)
{}

void TaskDraftHolder::load(const VikunjaTask& task, TaskDescriptionFormat format)
{
    // Id 0 never counts as already loaded, so such a task replaces the draft on each call.
    if (m_draft.taskID == task.id && task.id != 0)
        return;
    TaskDraft loaded(m_clock);
    loaded.load(task, format, m_clock);
    // Set before `setDraft` emits, so a slot that asks `hasChanges()` already compares against the
    // new task.
    m_initialDraft = loaded;
    setDraft(loaded);
}

void TaskDraftHolder::setDraft(const TaskDraft& draft)
{
    if (draft == m_draft)
        return;
    m_draft = draft;
    emit draftChanged();
}

void TaskDraftHolder::update(const std::function<void(TaskDraft&)>& edit)
{
    TaskDraft edited = m_draft;
    edit(edited);
    setDraft(edited);
}

void TaskDraftHolder::updateReminder(const QUuid& id, const std::function<void(TaskReminderDraft&)>& edit)
{
    update([&](TaskDraft& draft) {
        for (TaskReminderDraft& row : draft.reminders) {
            if (row.id() == id) {
                edit(row);
                // Leaves only the lambda; `update` still goes on to compare and store the copy.
                return;
            }
        }
    });
}
