/*
 * Keeps the files attached to tasks in two places in step: a record in the workspace snapshot and
 * the bytes in a file of their own. A dropped snapshot change takes no file with it, so an upload
 * writes the bytes before the save that records them, and a deletion removes them only after the
 * save that forgets them. An interruption in between leaves a file without a record rather than a
 * record without its file.
 */
#include "LocalWorkspace/LocalStoreAttachments.h"

#include <algorithm>

namespace {

// Both ids must match, so an attachment of another task counts as absent.
bool hasAttachment(const WorkspaceSnapshot& snapshot, qint64 taskID, qint64 attachmentID)
{
    return std::any_of(snapshot.attachments.cbegin(), snapshot.attachments.cend(), [&](const auto& attachment) {
        return attachment->id == attachmentID && attachment->taskID == taskID;
    });
}

} // namespace

namespace LocalStoreAttachments {

TaskAttachmentUploadResult uploadTaskAttachments(LocalStoreCore& core, qint64 taskID, QList<TaskUploadFile> files)
{
    // Needed here because snapshot() does not check the open state; both checks come before
    // anything touches the disk.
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
                qint64 size = file.data.size();
                if (file.sourcePath.isEmpty())
                    core.writeAttachmentFile(id, file.data);
                else
                    size = core.copyAttachmentFile(id, file.sourcePath);
                // Noted only once the file is in place, so the cleanup below covers just the files
                // this call finished.
                written.append(id);

                TaskAttachment attachment;
                attachment.id = id;
                attachment.taskID = taskID;
                attachment.created = core.now();
                attachment.file.id = id;
                attachment.file.name = file.name;
                attachment.file.mimeType = file.mimeType;
                attachment.file.size = size;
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
    // attachmentData() checks neither the open state nor the records, so this lookup does both
    // first.
    const bool found = core.readingSnapshot(
        [&](const WorkspaceSnapshot& snapshot) { return hasAttachment(snapshot, taskID, attachmentID); });
    if (!found)
        throw LocalStoreError::attachmentNotFound();
    return core.attachmentData(attachmentID);
}
} // namespace LocalStoreAttachments
