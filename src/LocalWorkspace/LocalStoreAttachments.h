#pragma once

#include "LocalWorkspace/LocalStoreCore.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Attachments of the local workspace: the records live in the workspace, the bytes of attachment n in the file
// "attachments/n" beside it.
namespace LocalStoreAttachments {

// Stores every file or none: a write that fails part-way removes the files this call wrote and throws the file
// error, and no record or id is used up. The local store never refuses single files.
TaskAttachmentUploadResult uploadTaskAttachments(LocalStoreCore& core, qint64 taskID, QList<TaskUploadFile> files);
// Removes the record, writes the workspace, then the file (a file already gone is no error).
void deleteTaskAttachment(LocalStoreCore& core, qint64 taskID, qint64 attachmentID);
// The bytes of an attachment of that task; the file system's error when its file cannot be read.
QByteArray downloadTaskAttachment(LocalStoreCore& core, qint64 taskID, qint64 attachmentID);

} // namespace LocalStoreAttachments
