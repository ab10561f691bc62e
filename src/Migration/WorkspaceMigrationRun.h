#pragma once

// The state of one migration attempt and the rule every stage applies to its items. Private to the migration's
// own sources (one file per group of stages).

#include "Core/FolderLock.h"
#include "Migration/WorkspaceMigration.h"

#include <QCoreApplication>

class CommentingBackend;
class TaskBackend;

class MigrationRun
{
    Q_DECLARE_TR_FUNCTIONS(WorkspaceMigration)

public:
    using Stage = MigrationProgress::Stage;

    MigrationRun(WorkspaceMigration migration, std::shared_ptr<TaskBackend> backend,
                 WorkspaceMigration::ProgressHandler progress, CancellationToken token);

    QCoro::Task<WorkspaceMigration::Outcome> execute();

    // Items the attempt counts, from the snapshot alone: a resumed attempt counts what it will skip.
    qint64 countItems() const;

private:
    // The item rule

    void checkCancelled() const { m_token.throwIfCancelled(); }
    // A journal that cannot be saved ends the run, whatever the stage: going on would send what the journal
    // cannot record, and a later attempt would send it again.
    void save();
    // Counts the item just left and reports it; an error that ends the run leaves right after the report.
    void leaveItem(Stage stage, const std::exception_ptr& ending);
    // A failed item: rethrows what ends the run, and notes what only refuses the item.
    void refuseOrEnd(const std::exception_ptr& failure, const QString& item);
    static std::optional<qint64> serverID(const QMap<QString, qint64>& ids, qint64 localID);

    // Stages, in run order

    QCoro::Task<void> migrateProjects();
    QCoro::Task<void> migrateProject(Project project);
    QCoro::Task<void> migrateLabels();
    QCoro::Task<void> migrateLabel(VikunjaLabel label);
    QCoro::Task<void> migrateTasks();
    QCoro::Task<void> migrateTask(StoredTask stored);
    void noteTasksLeftOnServer();
    QCoro::Task<void> migrateTaskLabels();
    QCoro::Task<void> labelTask(StoredTask stored);
    QCoro::Task<void> migrateRelations();
    QCoro::Task<void> linkRelation(StoredRelation relation);
    QCoro::Task<void> migrateAttachments();
    QCoro::Task<void> uploadAttachment(TaskAttachment attachment);
    // Only when the backend offers comments; otherwise the frame counts them at once.
    QCoro::Task<void> migrateComments();
    QCoro::Task<void> copyComment(TaskComment comment);
    QCoro::Task<void> archiveProjects();
    QCoro::Task<void> archiveProject(Project project);
    void finish();

    const WorkspaceMigration m_migration;
    // Owned for the whole run: the caller may drop its own reference while a call is in flight.
    const std::shared_ptr<TaskBackend> m_backend;
    // The same object when it offers comments, else null.
    const std::shared_ptr<CommentingBackend> m_commenting;
    const WorkspaceMigration::ProgressHandler m_progress;
    const CancellationToken m_token;

    std::optional<FolderLock> m_folderLock;
    MigrationJournal m_journal;
    // Set once a save failed; the run then ends.
    bool m_journalUnsaved = false;
    QList<QString> m_notes;
    qint64 m_completed = 0;
    qint64 m_total = 0;
};
