#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

// The downloaded copies of attachments, for opening, sharing and saving them: one folder per task in a private
// (0700) folder "KovraAttachments" under the user's cache location, never in the shared temporary folder where
// another local user could create the folder first or plant links. The session empties it at every launch and
// whenever a session ends. File work runs off the calling thread, one job at a time.
class TaskAttachmentFileCache
{
public:
    TaskAttachmentFileCache() = delete;

    // Writes the bytes whole (a reader never sees part of them, and an earlier copy is replaced) as
    // "<attachment id>-<file name>" in the task's folder, and answers the file's path. Fails with the file
    // system's error.
    static QCoro::Task<QString> write(QByteArray data, qint64 taskID, qint64 attachmentID, QString fileName);
    // Deletes the whole cache; never fails.
    static QCoro::Task<void> removeAll();

    // The cache folder, fixed at first use.
    static QString root();
    // The name a server's file name is stored under, after the attachment id and "-": every "/" and every
    // control character becomes "_", nothing left becomes "attachment", and a name the file system would refuse
    // as too long is shortened, keeping its extension.
    static QString storedFileName(qint64 attachmentID, const QString& fileName);
};
