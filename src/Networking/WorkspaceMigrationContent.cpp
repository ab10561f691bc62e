// The stages that copy the content of the projects: tasks, the labels of each task, relations, attachments and
// comments. They are not built yet; until they are, an attempt that has such content stops here rather than
// report a move as done that left it behind.

#include "Networking/TaskBackend.h"
#include "Networking/WorkspaceMigrationRun.h"

namespace {

[[noreturn]] void notAvailable()
{
    throw KovraError(QCoreApplication::translate(
        "WorkspaceMigration", "Moving tasks, attachments and comments to a server isn’t available yet."));
}

} // namespace

QCoro::Task<void> MigrationRun::migrateTasks()
{
    if (!m_migration.snapshot.tasks.isEmpty())
        notAvailable();
    co_return;
}

QCoro::Task<void> MigrationRun::migrateTaskLabels()
{
    for (const SharedRecord<StoredTask>& task : m_migration.snapshot.tasks) {
        if (!task->labelIDs.isEmpty())
            notAvailable();
    }
    co_return;
}

QCoro::Task<void> MigrationRun::migrateRelations()
{
    if (!m_migration.relationsToPush().isEmpty())
        notAvailable();
    co_return;
}

QCoro::Task<void> MigrationRun::migrateAttachments()
{
    if (!m_migration.snapshot.attachments.isEmpty())
        notAvailable();
    co_return;
}

QCoro::Task<void> MigrationRun::migrateComments()
{
    if (!m_migration.snapshot.comments.isEmpty())
        notAvailable();
    co_return;
}
