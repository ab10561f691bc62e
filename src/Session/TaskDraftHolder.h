#pragma once

#include "Session/TaskDraft.h"

#include <QObject>

#include <functional>

// The task editor's draft and its first copy. Every section writes through it; a write that leaves the draft equal
// announces nothing, a real change one `draftChanged`.
class TaskDraftHolder : public QObject
{
    Q_OBJECT

public:
    explicit TaskDraftHolder(const SessionClock& clock = systemClock(), QObject* parent = nullptr);

    const TaskDraft& draft() const { return m_draft; }
    const TaskDraft& initialDraft() const { return m_initialDraft; }
    // Reads "now" for new reminders.
    Instant now() const { return m_clock(); }

    // Loads the task into the draft and takes the result as the first copy; a draft already loaded for this task
    // keeps its edits.
    void load(const VikunjaTask& task, TaskDescriptionFormat format);
    void setDraft(const TaskDraft& draft);
    // Applies `edit` to a copy of the draft and keeps the copy when it differs.
    void update(const std::function<void(TaskDraft&)>& edit);
    // Applies `edit` to the reminder row with that id; nothing when no row has it.
    void updateReminder(const QUuid& id, const std::function<void(TaskReminderDraft&)>& edit);

    // Loaded and no longer equal to the first copy.
    bool hasChanges() const { return m_draft.taskID != 0 && !(m_draft == m_initialDraft); }

signals:
    void draftChanged();

private:
    SessionClock m_clock;
    TaskDraft m_draft;
    TaskDraft m_initialDraft;
};
