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
    // The fields the user changed: only these are written.
    TaskFieldSet fields;
    TaskRelationshipEdits edits;

    bool operator==(const TaskDraftSave&) const = default;
};

namespace TaskDraftSaving {

// The first and last instants of the years 1 to 9999, which the files and the server hold.
inline constexpr qint64 earliestMSecs = -62135596800000;
inline constexpr qint64 latestMSecs = 253402300799999;

// `date` plus `seconds`, clamped to the years 1 to 9999; nothing overflows.
Instant addingClamped(Instant date, qint64 seconds);

// The save of what the user changed: each field where `draft` differs from `initialDraft` (the draft as the sheet
// loaded it) takes the draft's value; every other field keeps the value of `current`, the session's copy as it is
// now, so that a change made elsewhere while the sheet was open stays. Labels and assignees the user added or removed
// are added to or removed from `current`'s; an added one is resolved against the offered records and left out when
// none has its id. Reminders the same way: rows removed or edited take their stored reminder out, new or edited ones
// go in. An unchanged description keeps `current`'s wire text; a changed one is escaped for an HTML backend. A
// relative reminder that is invalid, or whose date is switched off, is left out.
TaskDraftSave build(const TaskDraft& draft, const TaskDraft& initialDraft, const VikunjaTask& current,
                    const QList<VikunjaLabel>& offeredLabels, const QList<VikunjaUser>& offeredAssignees,
                    TaskDescriptionFormat format);

// Hands the save to `persistTask`, holding only its own copies. `finish` runs with the session's answer only while
// `receiver` still exists; false when the session is gone.
QCoro::Task<bool> run(QPointer<AppSession> session, TaskDraftSave save, QPointer<QObject> receiver = nullptr,
                      std::function<void(bool saved)> finish = {});

} // namespace TaskDraftSaving
