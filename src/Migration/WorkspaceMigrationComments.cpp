// The comments stage: every comment of a migrated task is posted once on the server copy of its task, with its
// text as stored (the backend prepares it for its server). Runs only for a backend that has comments.

#include "Backend/TaskBackend.h"
#include "Migration/WorkspaceMigrationRun.h"

QString WorkspaceMigration::commentDescription(const TaskComment& comment) const
{
    return QCoreApplication::translate("WorkspaceMigration", "Comment on “%1”").arg(taskTitle(comment.taskID));
}

QCoro::Task<void> MigrationRun::migrateComments()
{
    // The frame comes here only for a backend that offers comments.
    if (!m_commenting)
        co_return;
    for (const SharedRecord<TaskComment>& comment : m_migration.snapshot.comments) {
        std::exception_ptr ending;
        try {
            co_await copyComment(*comment);
        } catch (...) {
            ending = std::current_exception();
        }
        leaveItem(Stage::comments, ending);
    }
}

QCoro::Task<void> MigrationRun::copyComment(TaskComment comment)
{
    checkCancelled();
    if (m_journal.commentsDone.contains(comment.id))
        co_return;
    // Not recorded: a later attempt posts it once its task is on the server.
    const std::optional<qint64> serverTaskID = serverID(m_journal.taskIDs, comment.taskID);
    if (!serverTaskID)
        co_return;

    std::exception_ptr failure;
    try {
        co_await m_commenting->createComment(*serverTaskID, comment.comment, m_token);
        m_journal.commentsDone.append(comment.id);
        save();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // A refused comment counts as done: a later attempt does not post it again.
    refuseOrEnd(failure, m_migration.commentDescription(comment));
    if (!m_journal.commentsDone.contains(comment.id))
        m_journal.commentsDone.append(comment.id);
    save();
}
