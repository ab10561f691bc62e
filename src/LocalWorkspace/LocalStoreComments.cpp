/*
 * Lists, creates, edits and deletes the comments of a task inside the workspace snapshot. Changes
 * run as callbacks of mutatingSnapshot(), where a failed check throws before the save and so
 * leaves memory and disk as they were. Listing sorts copies of the records and leaves the stored
 * order alone.
 */
#include "LocalWorkspace/LocalStoreComments.h"

#include <algorithm>
#include <limits>

namespace {

// The first comment with that id on that task; `commentNotFound` when none.
qsizetype requireComment(const WorkspaceSnapshot& snapshot, qint64 taskID, qint64 commentID)
{
    for (qsizetype i = 0; i < snapshot.comments.size(); ++i) {
        if (snapshot.comments[i]->id == commentID && snapshot.comments[i]->taskID == taskID)
            return i;
    }
    throw LocalStoreError::commentNotFound();
}

// Trims only for the test: a lone space is refused, while " hi " passes and keeps its spaces.
void requireText(const QString& comment)
{
    if (comment.trimmed().isEmpty())
        throw LocalStoreError::emptyComment();
}

} // namespace

namespace LocalStoreComments {

QList<TaskComment> listComments(LocalStoreCore& core, qint64 taskID)
{
    return core.readingSnapshot([&](const WorkspaceSnapshot& snapshot) {
        LocalStoreCore::requireTask(snapshot, taskID);
        QList<TaskComment> comments;
        for (const auto& comment : snapshot.comments) {
            if (comment->taskID == taskID)
                comments.append(*comment);
        }
        // A missing creation time counts as the smallest qint64, so times 20, none, 10 come out as
        // none, 10, 20.
        const auto createdAt = [](const TaskComment& comment) {
            return comment.created ? comment.created->msecsSinceEpoch : std::numeric_limits<qint64>::min();
        };
        std::stable_sort(comments.begin(), comments.end(),
                         [&](const TaskComment& a, const TaskComment& b) { return createdAt(a) < createdAt(b); });
        return comments;
    });
}

TaskComment createComment(LocalStoreCore& core, qint64 taskID, QString comment)
{
    return core.mutatingSnapshot([&](WorkspaceSnapshot& working) {
        LocalStoreCore::requireTask(working, taskID);
        requireText(comment);
        // Read once, so that a new comment has equal created and updated times.
        const Instant now = core.now();
        TaskComment created;
        created.id = working.takeCommentID();
        created.taskID = taskID;
        created.comment = comment;
        created.created = now;
        created.updated = now;
        working.comments.append(created);
        return created;
    });
}

TaskComment updateComment(LocalStoreCore& core, qint64 taskID, qint64 commentID, QString comment)
{
    return core.mutatingSnapshot([&](WorkspaceSnapshot& working) {
        // Looked up first, so an unknown comment is reported even when the text is blank too.
        const qsizetype index = requireComment(working, taskID, commentID);
        requireText(comment);
        TaskComment& changed = working.comments[index].edit();
        changed.comment = comment;
        changed.updated = core.now();
        // The lambda returns by value: the caller gets a copy made before the working snapshot is
        // moved into the save.
        return changed;
    });
}

void deleteComment(LocalStoreCore& core, qint64 taskID, qint64 commentID)
{
    core.mutatingSnapshot([&](WorkspaceSnapshot& working) {
        // Called for its exception alone; the index is not used.
        requireComment(working, taskID, commentID);
        working.comments.removeIf([&](const SharedRecord<TaskComment>& comment) { return comment->id == commentID; });
    });
}

} // namespace LocalStoreComments
