#pragma once

#include "Session/SessionValues.h"
#include "Session/TaskDraft.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>

class AppSession;

// Everything one save of the task editor hands to the session, built at once from one reading of the draft.
struct TaskDraftSave
{
    VikunjaTask task;
    bool descriptionChanged = false;
    TaskRelationshipEdits edits;

    bool operator==(const TaskDraftSave&) const = default;
};

namespace TaskDraftSaving {

// The first and last instants of the years 1 to 9999, which the files and the server hold.
inline constexpr qint64 earliestMSecs = -62135596800000;
inline constexpr qint64 latestMSecs = 253402300799999;

// `date` plus `seconds`, clamped to the years 1 to 9999; nothing overflows.
Instant addingClamped(Instant date, qint64 seconds);

// The sheet's task with the draft's fields written over it. Labels and assignees are the offered records whose ids
// the draft holds, in the offered order. An unchanged description keeps its original wire text; a changed one is
// escaped for an HTML backend. A relative reminder that is invalid, or whose date is switched off, is left out.
TaskDraftSave build(const TaskDraft& draft, const VikunjaTask& sheetTask, const QList<VikunjaLabel>& offeredLabels,
                    const QList<VikunjaUser>& offeredAssignees, TaskDescriptionFormat format);

// Hands the save to `persistTask`, holding only its own copies. `finish` runs with the session's answer only while
// `receiver` still exists; false when the session is gone.
QCoro::Task<bool> run(QPointer<AppSession> session, TaskDraftSave save, QPointer<QObject> receiver = nullptr,
                      std::function<void(bool saved)> finish = {});

} // namespace TaskDraftSaving
