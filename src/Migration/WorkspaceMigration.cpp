/*
 * Drives one attempt to copy a workspace to a server and supplies the helpers its stages share.
 * The entry point moves its arguments into a coroutine that owns a MigrationRun, whose execute()
 * locks the journal's folder, loads the journal, counts the items and awaits the stages one after
 * another. The stages share the journal, the notes and the progress count: ids recorded by an
 * earlier stage are what later ones look up, so their order matters. An error either becomes a
 * note or ends the attempt, and that choice is made in one place, refuseOrEnd().
 */
#include "Migration/WorkspaceMigration.h"

#include "Backend/SessionFailures.h"
#include "Backend/TaskBackend.h"
#include "Core/EnglishPlural.h"
#include "Core/ErrorText.h"
#include "Core/PrivateFiles.h"
#include "Migration/WorkspaceMigrationRun.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>

namespace {

QString describe(const std::exception_ptr& error)
{
    return messageOf(error, QCoreApplication::translate("WorkspaceMigration", "unknown reason"));
}

// The same pair of tasks and kind whichever of the two directions is stored: the smaller id first.
QString pairKey(const StoredRelation& relation)
{
    // The kind has to turn round with the ids: a relation stored as 15 to 12 gets the key 12-15
    // with the inverse kind, which is the key of its mirror stored as 12 to 15.
    const bool forward = relation.taskID < relation.otherTaskID;
    const qint64 first = forward ? relation.taskID : relation.otherTaskID;
    const qint64 second = forward ? relation.otherTaskID : relation.taskID;
    const TaskRelationKind kind = forward ? relation.kind : inverse(relation.kind);
    return MigrationJournal::key(first) + u'-' + MigrationJournal::key(second) + u'-' +
           TaskRelationKindWire::rawValue(kind);
}

QCoro::Task<WorkspaceMigration::Outcome> runAttempt(WorkspaceMigration migration, std::shared_ptr<TaskBackend> backend,
                                                    WorkspaceMigration::ProgressHandler progress,
                                                    CancellationToken token)
{
    // The run is a local of this coroutine, and the parameters are taken by value, so all of it
    // lives in the coroutine's frame until execute() has ended, whatever the caller does with its
    // own copies.
    MigrationRun run(std::move(migration), std::move(backend), std::move(progress), std::move(token));
    co_return co_await run.execute();
}

} // namespace

// MigrationProgress

QString MigrationProgress::title(Stage stage)
{
    switch (stage) {
    case Stage::projects:
        return QCoreApplication::translate("MigrationProgress", "Creating projects…");
    case Stage::labels:
        return QCoreApplication::translate("MigrationProgress", "Creating labels…");
    case Stage::tasks:
        return QCoreApplication::translate("MigrationProgress", "Uploading tasks…");
    case Stage::relations:
        return QCoreApplication::translate("MigrationProgress", "Linking related tasks…");
    case Stage::attachments:
        return QCoreApplication::translate("MigrationProgress", "Uploading attachments…");
    case Stage::comments:
        return QCoreApplication::translate("MigrationProgress", "Copying comments…");
    case Stage::archiving:
        return QCoreApplication::translate("MigrationProgress", "Archiving projects…");
    case Stage::finishing:
        return QCoreApplication::translate("MigrationProgress", "Finishing…");
    }
    // Reached only by a value outside the enumeration; each stage returns from its own case.
    return {};
}

// WorkspaceMigration

QCoro::Task<WorkspaceMigration::Outcome>
WorkspaceMigration::run(std::shared_ptr<TaskBackend> backend, ProgressHandler progress, CancellationToken token) const
{
    // Not a coroutine itself: the attempt works on its own copy, taken now.
    return runAttempt(*this, std::move(backend), std::move(progress), std::move(token));
}

void WorkspaceMigration::save(const MigrationJournal& journal) const
{
    // The stamp goes on a copy, so the caller's journal stays as it is. load() compares this text
    // exactly, and a file with another destination would be passed over for a fresh journal.
    MigrationJournal stamped = journal;
    stamped.destination = destination;
    PrivateFiles::writeAtomically(journalURL, JSONCoding::encode(stamped));
}

QString WorkspaceMigration::refusal(const QString& item, const std::exception_ptr& error,
                                    const std::optional<QString>& reason)
{
    // A given reason wins over the error, even when it is an empty text; the error is described
    // only when no reason was passed.
    QString because;
    if (reason)
        because = *reason;
    else if (error)
        because = describe(error);
    else
        because = QCoreApplication::translate("WorkspaceMigration", "unknown reason");
    return item + QStringLiteral(": ") + because;
}

QList<Project> WorkspaceMigration::projectsInDependencyOrder() const
{
    // Works in passes over the projects still waiting. With 3 (parent 2), 2 (parent 1) and 1 (top
    // level) stored in that order, the first pass places 1, the second 2, the third 3. A parent
    // placed earlier in a pass already admits its children in the same pass.
    QList<Project> result;
    result.reserve(snapshot.projects.size());
    QSet<qint64> placed;
    QList<Project> pending;
    pending.reserve(snapshot.projects.size());
    for (const SharedRecord<Project>& project : snapshot.projects)
        pending.append(*project);

    while (!pending.isEmpty()) {
        QList<Project> next;
        for (const Project& project : std::as_const(pending)) {
            if (project.parentProjectID == 0 || placed.contains(project.parentProjectID)) {
                result.append(project);
                placed.insert(project.id);
            } else {
                next.append(project);
            }
        }
        // A pass that placed nothing would repeat unchanged for ever; every other pass shortens
        // the list, so the loop ends.
        if (next.size() == pending.size()) {
            // No parent will ever be placed for these (missing parent or a cycle): last, in stored order.
            result.append(next);
            break;
        }
        pending = std::move(next);
    }
    return result;
}

QCoro::Task<Project> WorkspaceMigration::create(ProjectDraft project, TaskBackend& backend, CancellationToken token)
{
    // Keeps the error beyond the handler, because co_await is not allowed inside a catch block and
    // the second try has to be awaited. The first call gets a copy of the draft, which leaves it
    // intact for that second try.
    std::exception_ptr first;
    try {
        co_return co_await backend.createProject(project, token);
    } catch (...) {
        first = std::current_exception();
    }
    // The server may refuse a short identifier that another project of the account already uses.
    if (project.identifier.isEmpty() || !SessionFailures::isPerItemRefusal(first))
        std::rethrow_exception(first);
    // A cancellation that came in during the first request must not be followed by another one.
    token.throwIfCancelled();
    project.identifier.clear();
    co_return co_await backend.createProject(std::move(project), token);
}

QList<StoredRelation> WorkspaceMigration::relationsToPush() const
{
    // The key serves only to compare. What is returned is the relation as stored, with its own
    // direction and kind, so the first of a mirrored pair decides how the link is sent.
    QList<StoredRelation> result;
    QSet<QString> seen;
    for (const StoredRelation& relation : snapshot.relations) {
        const QString key = pairKey(relation);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        result.append(relation);
    }
    return result;
}

// The run's frame

MigrationRun::MigrationRun(WorkspaceMigration migration, std::shared_ptr<TaskBackend> backend,
                           WorkspaceMigration::ProgressHandler progress, CancellationToken token)
    : m_migration(std::move(migration))
    , m_backend(std::move(backend))
    , m_commenting(std::dynamic_pointer_cast<CommentingBackend>(m_backend))
    , m_progress(std::move(progress))
    , m_token(std::move(token))
{}

// Has to agree with what the stages report through leaveItem(), or the count would not end at the
// total. A task with labels counts twice, for its upload and for its labels: 2 projects, one of
// them archived, 3 labels, 4 tasks, two of them labelled, and 1 relation make 2 + 3 + 4 + 2 + 1 +
// 1 = 13.
qint64 MigrationRun::countItems() const
{
    const WorkspaceSnapshot& snapshot = m_migration.snapshot;
    qint64 tasksWithLabels = 0;
    for (const SharedRecord<StoredTask>& task : snapshot.tasks) {
        if (!task->labelIDs.isEmpty())
            ++tasksWithLabels;
    }
    qint64 archived = 0;
    for (const SharedRecord<Project>& project : snapshot.projects) {
        if (project->isArchived)
            ++archived;
    }
    return snapshot.projects.size() + snapshot.labels.size() + snapshot.tasks.size() + tasksWithLabels +
           m_migration.relationsToPush().size() + snapshot.attachments.size() + snapshot.comments.size() + archived;
}

QCoro::Task<WorkspaceMigration::Outcome> MigrationRun::execute()
{
    // The journal lives in the workspace folder, which no other process may write meanwhile.
    const QFileInfo journalFile(m_migration.journalURL);
    // Taken before the journal is touched, so that the clean-up and the load below already run
    // under the lock. It is kept in a member and so outlives this statement.
    m_folderLock = FolderLock::acquire(journalFile.absolutePath());
    PrivateFiles::removeLeftoverTemporaries(
        journalFile.absolutePath(), [name = journalFile.fileName()](QStringView file) { return file == name; },
        PrivateFiles::processStart());
    // An unreadable journal throws here, before anything has been sent to the server.
    m_journal = MigrationJournal::load(m_migration.journalURL, m_migration.destination);
    m_total = countItems();
    checkCancelled();

    co_await migrateProjects();
    co_await migrateLabels();
    co_await migrateTasks();
    noteTasksLeftOnServer();
    // Needs the ids of both the labels and the tasks; relations, attachments and comments likewise
    // look up task ids in the journal and skip an item whose task has none.
    co_await migrateTaskLabels();
    co_await migrateRelations();
    co_await migrateAttachments();
    if (m_commenting)
        co_await migrateComments();
    else
        m_completed += m_migration.snapshot.comments.size();
    co_await archiveProjects();
    finish();
    WorkspaceMigration::Outcome outcome{m_notes, {}};
    // Goes by the snapshot and not by the journal: entries of tasks no longer in the workspace are
    // left out, and so are tasks that never got a server id.
    for (const SharedRecord<StoredTask>& stored : m_migration.snapshot.tasks) {
        if (const std::optional<qint64> id = serverID(m_journal.taskIDs, stored->task.id))
            outcome.taskIDs.insert(stored->task.id, *id);
    }
    co_return outcome;
}

// Stages catch an item's error and hand it over here instead of letting it pass, so that the item
// is counted and reported before the error ends the attempt.
void MigrationRun::leaveItem(Stage stage, const std::exception_ptr& ending)
{
    ++m_completed;
    if (m_progress)
        m_progress(MigrationProgress{stage, m_completed, m_total});
    if (ending)
        std::rethrow_exception(ending);
}

void MigrationRun::save()
{
    try {
        m_migration.save(m_journal);
    } catch (...) {
        // Item steps save inside the same try block as their backend call. The flag lets
        // refuseOrEnd() tell a failed save from a refusal by the server.
        m_journalUnsaved = true;
        throw;
    }
}

// Returns only when the failure concerns this one item and has been noted; the caller may then go
// on and record the item. With an unsaved journal every failure ends the attempt, since going on
// could create records that no later attempt knows of.
void MigrationRun::refuseOrEnd(const std::exception_ptr& failure, const QString& item)
{
    if (m_journalUnsaved || !SessionFailures::isPerItemRefusal(failure))
        std::rethrow_exception(failure);
    m_notes.append(WorkspaceMigration::refusal(item, failure, std::nullopt));
}

// An absent entry gives no value rather than 0, so callers can pass the item over without
// mistaking it for an id.
std::optional<qint64> MigrationRun::serverID(const QMap<QString, qint64>& ids, qint64 localID)
{
    const auto it = ids.constFind(MigrationJournal::key(localID));
    if (it == ids.cend())
        return std::nullopt;
    return it.value();
}

void MigrationRun::noteTasksLeftOnServer()
{
    QSet<QString> localKeys;
    for (const SharedRecord<StoredTask>& task : m_migration.snapshot.tasks)
        localKeys.insert(MigrationJournal::key(task->task.id));
    // Counts journal entries without a local task: with 7, 8 and 9 in the journal and 7, 9 and 10
    // in the workspace, only 8 is left over.
    qint64 left = 0;
    for (auto it = m_journal.taskIDs.cbegin(); it != m_journal.taskIDs.cend(); ++it) {
        if (!localKeys.contains(it.key()))
            ++left;
    }
    if (left == 0)
        return;
    // The server's copies are not deleted: the user may have removed the local tasks on purpose.
    m_notes.append(tr("Still on the server, not in this workspace: %1 migrated in an earlier attempt. Remove them by "
                      "hand if that was intentional.")
                       .arg(countedPhrase(left, tr("task"), tr("tasks"))));
}

void MigrationRun::finish()
{
    // Set before the save so that it reaches the file. If that save fails, the error leaves from
    // here and the finishing stage is not reported.
    m_journal.isFinished = true;
    save();
    if (m_progress)
        m_progress(MigrationProgress{Stage::finishing, m_completed, m_total});
}
