// The attachments stage: the bytes of every attachment of a migrated task are read from the local workspace and
// uploaded as one file. A file the server does not take, or that cannot be read, is noted and not tried again.

#include "Backend/TaskBackend.h"
#include "Migration/WorkspaceMigrationRun.h"

namespace {

// Why the server did not take the file: its messages, else a text of our own. None when it took it.
std::optional<QString> rejectionOf(const TaskAttachmentUploadResult& result)
{
    if (!result.success.isEmpty() && result.errors.isEmpty())
        return std::nullopt;
    QStringList messages;
    for (const TaskAttachmentUploadError& error : result.errors) {
        if (!error.message.isEmpty())
            messages.append(error.message);
    }
    if (messages.isEmpty())
        return QCoreApplication::translate("WorkspaceMigration", "the instance rejected this file");
    return messages.join(QStringLiteral("; "));
}

} // namespace

QCoro::Task<void> MigrationRun::migrateAttachments()
{
    for (const SharedRecord<TaskAttachment>& attachment : m_migration.snapshot.attachments) {
        std::exception_ptr ending;
        try {
            co_await uploadAttachment(*attachment);
        } catch (...) {
            ending = std::current_exception();
        }
        leaveItem(Stage::attachments, ending);
    }
}

QCoro::Task<void> MigrationRun::uploadAttachment(TaskAttachment attachment)
{
    checkCancelled();
    if (m_journal.attachmentsDone.contains(attachment.id))
        co_return;
    // Not recorded: a later attempt uploads it once its task is on the server.
    const std::optional<qint64> serverTaskID = serverID(m_journal.taskIDs, attachment.taskID);
    if (!serverTaskID)
        co_return;

    std::exception_ptr failure;
    try {
        TaskUploadFile file;
        file.name = attachment.file.name;
        file.mimeType = attachment.file.mimeType;
        file.data = co_await m_migration.attachmentData(attachment.id, m_token);
        checkCancelled();
        QList<TaskUploadFile> files;
        files.append(std::move(file));
        // The bytes go with the call and are released when it has answered.
        const TaskAttachmentUploadResult result =
            co_await m_backend->uploadTaskAttachments(*serverTaskID, std::move(files), m_token);
        if (const std::optional<QString> reason = rejectionOf(result))
            m_notes.append(WorkspaceMigration::refusal(attachment.file.name, nullptr, *reason));
        // Rejected or not, the file is not sent again.
        m_journal.attachmentsDone.append(attachment.id);
        save();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // An unreadable file or a refused upload counts as done too.
    refuseOrEnd(failure, attachment.file.name);
    if (!m_journal.attachmentsDone.contains(attachment.id))
        m_journal.attachmentsDone.append(attachment.id);
    save();
}
