#include "LocalWorkspace/LocalStoreAttachments.h"

#include <algorithm>
#include <limits>

namespace {

bool hasAttachment(const WorkspaceSnapshot& snapshot, qint64 taskID, qint64 attachmentID)
{
    return std::any_of(snapshot.attachments.cbegin(), snapshot.attachments.cend(), [&](const auto& attachment) {
        return attachment->id == attachmentID && attachment->taskID == taskID;
    });
}

// The first comment with that id on that task; `commentNotFound` when none.
qsizetype requireComment(const WorkspaceSnapshot& snapshot, qint64 taskID, qint64 commentID)
{
    for (qsizetype i = 0; i < snapshot.comments.size(); ++i) {
        if (snapshot.comments[i]->id == commentID && snapshot.comments[i]->taskID == taskID)
            return i;
    }
    throw LocalStoreError::commentNotFound();
}

void requireText(const QString& comment)
{
    if (comment.trimmed().isEmpty())
        throw LocalStoreError::emptyComment();
}

} // namespace

namespace LocalStoreAttachments {

TaskAttachmentUploadResult uploadTaskAttachments(LocalStoreCore& core, qint64 taskID, QList<TaskUploadFile> files)
{
    core.requireOpen();
    LocalStoreCore::requireTask(core.snapshot(), taskID);
    core.createAttachmentsFolder();

    TaskAttachmentUploadResult result;
    QList<qint64> written;
    try {
        core.mutatingSnapshot([&](WorkspaceSnapshot& working) {
            for (const TaskUploadFile& file : std::as_const(files)) {
                // Above every id a record holds, so that no file a record names is written over.
                const qint64 id = working.takeAttachmentID();
                core.writeAttachmentFile(id, file.data);
                written.append(id);

                TaskAttachment attachment;
                attachment.id = id;
                attachment.taskID = taskID;
                attachment.created = core.now();
                attachment.file.id = id;
                attachment.file.name = file.name;
                attachment.file.mimeType = file.mimeType;
                attachment.file.size = file.data.size();
                working.attachments.append(attachment);
                result.success.append(attachment);
            }
        });
    } catch (...) {
        // Also after a failed workspace write: no record names these files then, and their ids are free again.
        core.discardAttachmentFiles(written);
        throw;
    }
    return result;
}

void deleteTaskAttachment(LocalStoreCore& core, qint64 taskID, qint64 attachmentID)
{
    core.mutatingSnapshot([&](WorkspaceSnapshot& working) {
        if (!hasAttachment(working, taskID, attachmentID))
            throw LocalStoreError::attachmentNotFound();
        working.attachments.removeIf(
            [&](const SharedRecord<TaskAttachment>& attachment) { return attachment->id == attachmentID; });
    });
    core.discardAttachmentFiles({attachmentID});
}

QByteArray downloadTaskAttachment(LocalStoreCore& core, qint64 taskID, qint64 attachmentID)
{
    const bool found = core.readingSnapshot(
        [&](const WorkspaceSnapshot& snapshot) { return hasAttachment(snapshot, taskID, attachmentID); });
    if (!found)
        throw LocalStoreError::attachmentNotFound();
    return core.attachmentData(attachmentID);
}

} // namespace LocalStoreAttachments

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
        const qsizetype index = requireComment(working, taskID, commentID);
        requireText(comment);
        TaskComment& changed = working.comments[index].edit();
        changed.comment = comment;
        changed.updated = core.now();
        return changed;
    });
}

void deleteComment(LocalStoreCore& core, qint64 taskID, qint64 commentID)
{
    core.mutatingSnapshot([&](WorkspaceSnapshot& working) {
        requireComment(working, taskID, commentID);
        working.comments.removeIf([&](const SharedRecord<TaskComment>& comment) { return comment->id == commentID; });
    });
}

} // namespace LocalStoreComments
