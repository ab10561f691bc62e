/*
 * Fills one in-memory snapshot from a single fixed-seed random source, so a given task count
 * yields the same workspace on each run. Records are made in order of dependence: projects and
 * labels first, then the tasks that refer to them, then relations, attachments and comments that
 * refer to tasks. These references are drawn as plain numbers from 1 up to a count, which relies
 * on a fresh snapshot numbering its records from 1 without gaps. Each draw advances the shared
 * source, so adding, dropping or moving one changes everything generated after it.
 */
#pragma once

// A local workspace as a long-used one looks, for the benchmarks that open, edit or start over one.
#include "TaskGenerator.h"

#include "LocalWorkspace/LocalStoreCore.h"

namespace TaskGenerator {

// Both counts bound the loops that create records and the draws that refer to them. Keep them
// above zero: `between(1, 0)` would take a remainder by zero.
inline constexpr int kWorkspaceProjects = 40;
inline constexpr int kWorkspaceLabels = 30;

inline const char* const kWorkspaceWords[] = {"review",  "quarterly", "report", "call",    "bank",    "garden",
                                              "renew",   "passport",  "draft",  "send",    "invoice", "fix",
                                              "kitchen", "sink",      "plan",   "holiday", "book",    "tickets",
                                              "update",  "team",      "notes",  "slides",  "Müller",  "café"};

inline QString workspaceWords(Random& g, int count)
{
    return words(g, count, kWorkspaceWords);
}

// Projects, labels and `taskCount` tasks with Markdown descriptions, reminders, labels, some relations, attachments
// and comments: the shape of a long-used workspace.
inline WorkspaceSnapshot workspace(int taskCount)
{
    Random g(20260101);
    WorkspaceSnapshot s;
    for (int p = 0; p < kWorkspaceProjects; ++p) {
        ProjectDraft draft;
        draft.title = workspaceWords(g, 2);
        draft.identifier = QStringLiteral("P%1").arg(p);
        // The first five projects stay at the top level. Later ones draw a parent among those
        // already inserted: at p = 5 the range is 1 to 5, so no project becomes its own ancestor.
        draft.parentProjectID = p > 4 && g.chance(30) ? g.between(1, p) : 0;
        LocalStoreCore::insertProject(s, draft);
    }
    for (int l = 0; l < kWorkspaceLabels; ++l) {
        VikunjaLabel label;
        label.id = s.takeLabelID();
        label.title = workspaceWords(g, 1);
        label.hexColor = QStringLiteral("1973ff");
        s.labels.append(label);
    }
    for (int t = 0; t < taskCount; ++t) {
        StoredTask stored;
        VikunjaTask& task = stored.task;
        task.id = s.takeTaskID();
        task.projectID = g.between(1, kWorkspaceProjects);
        // The index is asked for per project, so the project id must be set first.
        task.index = s.nextTaskIndex(task.projectID);
        task.title = workspaceWords(g, g.between(2, 7));
        task.description = QStringLiteral("## Notes\n\n") + workspaceWords(g, g.between(10, 60)) +
                           QStringLiteral("\n- [ ] ") + workspaceWords(g, 4);
        task.done = g.chance(40);
        if (task.done)
            task.doneAt = someInstant(g);
        if (g.chance(60))
            task.dueDate = someInstant(g);
        if (g.chance(20)) {
            TaskReminder reminder;
            reminder.relativePeriod = -3600;
            reminder.relativeTo = TaskReminderRelation::dueDate;
            task.reminders.append(reminder);
        }
        task.priority = g.between(0, 4);
        task.percentDone = g.chance(10) ? 0.5 : 0.0;
        task.created = someInstant(g);
        task.updated = task.created;
        // The count, 0 to 3, is drawn once, as the loop starts.
        for (int n = g.between(0, 3); n > 0; --n)
            stored.labelIDs.append(g.between(1, kWorkspaceLabels));
        s.tasks.append(stored);
    }
    // Each pair is stored from both ends: 1,000 tasks give 100 pairs and 200 rows. Under ten tasks
    // the division gives 0, so nothing is drawn from an empty range.
    for (int r = 0; r < taskCount / 10; ++r) {
        const qint64 a = g.between(1, taskCount);
        const qint64 b = g.between(1, taskCount);
        s.relations.append(StoredRelation{a, b, TaskRelationKind::subtask, someInstant(g)});
        s.relations.append(StoredRelation{b, a, TaskRelationKind::parentTask, someInstant(g)});
    }
    for (int a = 0; a < taskCount / 20; ++a) {
        TaskAttachment attachment;
        attachment.id = s.takeAttachmentID();
        attachment.taskID = g.between(1, taskCount);
        attachment.created = someInstant(g);
        // The file shares its attachment's id.
        attachment.file = TaskAttachmentFile{attachment.id, workspaceWords(g, 1) + QStringLiteral(".pdf"),
                                             QStringLiteral("application/pdf"), g.between(1000, 900000)};
        s.attachments.append(attachment);
    }
    // Tasks are drawn independently, so one may collect several comments and another none.
    for (int c = 0; c < taskCount / 5; ++c) {
        TaskComment comment;
        comment.id = s.takeCommentID();
        comment.taskID = g.between(1, taskCount);
        comment.comment = workspaceWords(g, g.between(5, 30));
        comment.created = someInstant(g);
        comment.updated = comment.created;
        s.comments.append(comment);
    }
    return s;
}

} // namespace TaskGenerator
