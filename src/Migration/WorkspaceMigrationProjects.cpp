// The projects stage (create every project, parents first) and the archiving stage (archive on the server what
// is archived locally, children first, once everything else has been copied).

#include "Backend/TaskBackend.h"
#include "Migration/WorkspaceMigrationRun.h"

namespace {

// Sent as built, not normalised: the server gets the local fields as they are. The parent is looked up again at
// every use, so a parent created earlier in the same attempt is found.
ProjectDraft draftOf(const Project& project, const MigrationJournal& journal, bool archived)
{
    ProjectDraft draft;
    draft.title = project.title;
    draft.description = project.description;
    draft.identifier = project.identifier;
    draft.hexColor = project.hexColor;
    // A top-level project stays one even if a hand-edited workspace holds a project with id 0.
    draft.parentProjectID =
        project.parentProjectID == 0 ? 0 : journal.projectIDs.value(MigrationJournal::key(project.parentProjectID), 0);
    draft.isArchived = archived;
    draft.isFavorite = project.isFavorite;
    return draft;
}

} // namespace

QCoro::Task<void> MigrationRun::migrateProjects()
{
    const QList<Project> order = m_migration.projectsInDependencyOrder();
    for (const Project& project : order) {
        std::exception_ptr ending;
        try {
            co_await migrateProject(project);
        } catch (...) {
            ending = std::current_exception();
        }
        leaveItem(Stage::projects, ending);
    }
}

QCoro::Task<void> MigrationRun::migrateProject(Project project)
{
    checkCancelled();
    const QString key = MigrationJournal::key(project.id);
    if (m_journal.projectIDs.contains(key))
        co_return;

    std::exception_ptr failure;
    try {
        const Project created =
            co_await WorkspaceMigration::create(draftOf(project, m_journal, false), *m_backend, m_token);
        m_journal.projectIDs.insert(key, created.id);
        save();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // A refused project gets no entry, so a later attempt tries it again.
    refuseOrEnd(failure, project.title);
    save();
}

QCoro::Task<void> MigrationRun::archiveProjects()
{
    const QList<Project> order = m_migration.projectsInDependencyOrder();
    for (auto it = order.crbegin(); it != order.crend(); ++it) {
        if (!it->isArchived)
            continue;
        std::exception_ptr ending;
        try {
            co_await archiveProject(*it);
        } catch (...) {
            ending = std::current_exception();
        }
        leaveItem(Stage::archiving, ending);
    }
}

QCoro::Task<void> MigrationRun::archiveProject(Project project)
{
    checkCancelled();
    const std::optional<qint64> serverProjectID = serverID(m_journal.projectIDs, project.id);
    if (!serverProjectID || m_journal.archivedProjectsDone.contains(project.id))
        co_return;

    std::exception_ptr failure;
    try {
        co_await m_backend->updateProject(*serverProjectID, draftOf(project, m_journal, true), m_token);
        m_journal.archivedProjectsDone.append(project.id);
        save();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // A refused archiving counts as done: a later attempt does not send it again.
    refuseOrEnd(failure, project.title);
    if (!m_journal.archivedProjectsDone.contains(project.id))
        m_journal.archivedProjectsDone.append(project.id);
    save();
}
