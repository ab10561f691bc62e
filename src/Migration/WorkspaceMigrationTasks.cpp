// The tasks stage: every local task is created in the server copy of its project, recorded at once, and then
// given the rest of its fields by a full update. Labels, relations and attachments follow in later stages.

#include "Backend/TaskBackend.h"
#include "Migration/WorkspaceMigrationRun.h"

namespace {

// The stored task as the server should hold it, before its labels, relations and attachments exist there.
VikunjaTask updateOf(const StoredTask& stored, qint64 serverTaskID, qint64 serverProjectID, QString description)
{
    VikunjaTask task = stored.task.withID(serverTaskID);
    task.projectID = serverProjectID;
    task.description = std::move(description);
    task.labels.clear();
    task.assignees.clear();
    task.attachments.clear();
    task.relatedTasks.clear();
    // Both are local ids (an attachment of this workspace, a bucket the workspace does not have) that would name
    // another record, or none, on the server.
    task.coverImageAttachmentID = 0;
    task.bucketID = 0;
    return task;
}

} // namespace

QString WorkspaceMigration::convertedDescription(const QString& description) const
{
    return TaskDescription::fromTypedText(description, targetFormat);
}

QCoro::Task<void> MigrationRun::migrateTasks()
{
    for (const SharedRecord<StoredTask>& stored : m_migration.snapshot.tasks) {
        std::exception_ptr ending;
        try {
            co_await migrateTask(*stored);
        } catch (...) {
            ending = std::current_exception();
        }
        leaveItem(Stage::tasks, ending);
    }
}

QCoro::Task<void> MigrationRun::migrateTask(StoredTask stored)
{
    checkCancelled();
    const VikunjaTask& task = stored.task;
    // Checked before the task's own entry: without its project the task is noted on every attempt.
    const std::optional<qint64> serverProjectID = serverID(m_journal.projectIDs, task.projectID);
    if (!serverProjectID) {
        m_notes.append(WorkspaceMigration::refusal(task.title, nullptr, tr("its project could not be created")));
        co_return;
    }

    std::exception_ptr failure;
    try {
        std::optional<qint64> serverTaskID = serverID(m_journal.taskIDs, task.id);
        if (!serverTaskID) {
            // The stored description: the backend brings the text of a new task into its own format.
            const VikunjaTask created =
                co_await m_backend->createTask(task.title, task.description, task.dueDate, *serverProjectID, m_token);
            serverTaskID = created.id;
            // Recorded before anything else is sent, so that an interruption never creates the task twice.
            m_journal.taskIDs.insert(MigrationJournal::key(task.id), created.id);
            save();
            checkCancelled();
        }
        VikunjaTask update =
            updateOf(stored, *serverTaskID, *serverProjectID, m_migration.convertedDescription(task.description));
        co_await m_backend->updateTask(std::move(update), true, m_token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // Nothing more is recorded: a refused creation is tried again by a later attempt, and a recorded task gets
    // its update again whatever became of this one.
    refuseOrEnd(failure, task.title);
}
