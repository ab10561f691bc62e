// The links between migrated records: the labels of each task (reported under the labels stage) and the task
// relations. Whatever cannot be translated into server ids yet is passed over silently, so that a later attempt
// takes it up once both ends exist on the server.

#include "Backend/TaskBackend.h"
#include "Migration/WorkspaceMigrationRun.h"

namespace {

// As stored: local ids in the stored direction (12-15-blocking).
QString relationKey(const StoredRelation& relation)
{
    return MigrationJournal::key(relation.taskID) + u'-' + MigrationJournal::key(relation.otherTaskID) + u'-' +
           TaskRelationKindWire::rawValue(relation.kind);
}

} // namespace

QString WorkspaceMigration::taskTitle(qint64 taskID) const
{
    for (const SharedRecord<StoredTask>& stored : snapshot.tasks) {
        if (stored->task.id == taskID)
            return stored->task.title;
    }
    return QStringLiteral("—");
}

QString WorkspaceMigration::relationDescription(const StoredRelation& relation) const
{
    return QCoreApplication::translate("WorkspaceMigration", "Link from “%1” to “%2”")
        .arg(taskTitle(relation.taskID), taskTitle(relation.otherTaskID));
}

// Labels of each task

QCoro::Task<void> MigrationRun::migrateTaskLabels()
{
    for (const SharedRecord<StoredTask>& stored : m_migration.snapshot.tasks) {
        // A task without labels is no item of this pass: not counted, not reported.
        if (stored->labelIDs.isEmpty())
            continue;
        std::exception_ptr ending;
        try {
            co_await labelTask(*stored);
        } catch (...) {
            ending = std::current_exception();
        }
        leaveItem(Stage::labels, ending);
    }
}

QCoro::Task<void> MigrationRun::labelTask(StoredTask stored)
{
    checkCancelled();
    const std::optional<qint64> serverTaskID = serverID(m_journal.taskIDs, stored.task.id);
    if (!serverTaskID)
        co_return;

    QList<VikunjaLabel> labels;
    for (const qint64 localID : std::as_const(stored.labelIDs)) {
        const std::optional<qint64> serverLabelID = serverID(m_journal.labelIDs, localID);
        const VikunjaLabel* local = m_migration.snapshot.findLabel(localID);
        if (!serverLabelID || !local)
            continue;
        VikunjaLabel label = *local;
        label.id = *serverLabelID;
        labels.append(std::move(label));
    }
    if (labels.isEmpty())
        co_return;

    // Nothing is recorded: the whole set is replaced, so sending it again on every attempt gives the same labels.
    std::exception_ptr failure;
    try {
        co_await m_backend->replaceTaskLabels(*serverTaskID, std::move(labels), m_token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        refuseOrEnd(failure, stored.task.title);
}

// Relations

QCoro::Task<void> MigrationRun::migrateRelations()
{
    const QList<StoredRelation> relations = m_migration.relationsToPush();
    for (const StoredRelation& relation : relations) {
        std::exception_ptr ending;
        try {
            co_await linkRelation(relation);
        } catch (...) {
            ending = std::current_exception();
        }
        leaveItem(Stage::relations, ending);
    }
}

QCoro::Task<void> MigrationRun::linkRelation(StoredRelation relation)
{
    checkCancelled();
    const QString key = relationKey(relation);
    if (m_journal.relationsDone.contains(key))
        co_return;
    const std::optional<qint64> serverTaskID = serverID(m_journal.taskIDs, relation.taskID);
    const std::optional<qint64> serverOtherTaskID = serverID(m_journal.taskIDs, relation.otherTaskID);
    if (!serverTaskID || !serverOtherTaskID)
        co_return;

    std::exception_ptr failure;
    try {
        co_await m_backend->addTaskRelation(*serverTaskID, *serverOtherTaskID, relation.kind, m_token);
        m_journal.relationsDone.append(key);
        save();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // A refused relation counts as done: a later attempt does not send it again.
    refuseOrEnd(failure, m_migration.relationDescription(relation));
    if (!m_journal.relationsDone.contains(key))
        m_journal.relationsDone.append(key);
    save();
}
