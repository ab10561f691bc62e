// Projects and labels. Nothing here is optimistic: each change goes to the backend first and, once accepted, the
// lists are reloaded from it, so the sidebar always shows the backend's structure.

#include "Session/AppSessionPrivate.h"
#include "Session/TaskChangeSupport.h"

#include "Core/KovraError.h"
#include "Model/Color.h"
#include "Model/ProjectTree.h"

#include <QSet>

namespace {

// QT_TRANSLATE_NOOP only marks the text for extraction. The lookup happens when
// reportStructureFailure() passes it to tr(), so the message follows the language in use at that
// moment.
const char* const kStructureOffline =
    QT_TRANSLATE_NOOP("AppSession", "Kovra can’t reach the server right now. Projects and tags can only be changed "
                                    "while it can.");

// Copies the project's editable fields, so that a caller can change one and send the rest back as
// they were. A field left out here would go to the backend with the draft's default value.
ProjectDraft draftOf(const Project& project)
{
    ProjectDraft draft;
    draft.title = project.title;
    draft.description = project.description;
    draft.identifier = project.identifier;
    draft.hexColor = project.hexColor;
    draft.parentProjectID = project.parentProjectID;
    draft.isArchived = project.isArchived;
    draft.isFavorite = project.isFavorite;
    return draft;
}

} // namespace

// Clears `isSavingStructure` on every way out, unless the session is gone.
class AppSession::Private::StructureSave
{
public:
    // The flag works as a lock: callers test isSavingStructure() first and give up if it is set,
    // then create this guard with no suspension in between, so two structure changes cannot
    // overlap.
    explicit StructureSave(AppSession* session)
        : m_session(session)
    {
        AppSession::Private::of(*session).setIsSavingStructure(true);
    }
    ~StructureSave()
    {
        if (m_session)
            AppSession::Private::of(*m_session).setIsSavingStructure(false);
    }
    // A copy would clear the flag when it is destroyed, while the first guard's save is still
    // running.
    StructureSave(const StructureSave&) = delete;
    StructureSave& operator=(const StructureSave&) = delete;

private:
    // The guard lives in a coroutine frame that can outlast the session across a co_await.
    // QPointer turns null when the session is destroyed, which the destructor tests.
    QPointer<AppSession> m_session;
};

// Gives true only if the call succeeded and its backend is still the session's client. A failure
// is reported here, so callers just return. They must check that the session is alive before
// calling.
QCoro::Task<bool> AppSession::Private::structureCallLanded(std::exception_ptr failure,
                                                           std::shared_ptr<TaskBackend> backend)
{
    if (failure) {
        co_await reportStructureFailure(failure, backend);
        co_return false;
    }
    co_return client() == backend;
}

// A failure that arrives after sign-out or a change of backend is dropped, so that an old request
// never puts a message into the session that followed.
QCoro::Task<void> AppSession::Private::reportStructureFailure(std::exception_ptr error,
                                                              std::shared_ptr<TaskBackend> backend)
{
    if (!client() || client() != backend)
        co_return;
    // Being offline gets its own wording and ends here; only other errors reach the general
    // handler.
    if (reportIfOffline(error, tr(kStructureOffline)))
        co_return;
    co_await handle(error);
}

// Needs projectsByID() to be reloaded already. If project 7 is selected and the reloaded list
// lacks it, the selection becomes all tasks; selections of another kind stay.
void AppSession::Private::moveSelectionOffDeletedProjects()
{
    const std::optional<SidebarSelection> current = selection();
    if (current && current->kind() == SidebarSelection::Kind::project && !projectsByID().contains(*current->id()))
        setSelection(SidebarSelection::all());
}

// Projects

QCoro::Task<std::optional<Project>> AppSession::createProject(ProjectDraft draft)
{
    // This copy keeps the backend alive during the call and is compared with client() after each
    // wait, to notice that the session has changed.
    const std::shared_ptr<TaskBackend> backend = client();
    if (!backend || isSavingStructure())
        co_return std::nullopt;
    const QPointer<AppSession> self(this);
    Private::StructureSave saving(this);

    std::exception_ptr failure;
    std::optional<Project> created;
    try {
        created = co_await backend->createProject(draft.normalized());
        if (!self || client() != backend)
            co_return std::nullopt;
        // Inside the try, so an exception from the reload is reported in the same way as one from
        // the create call.
        co_await d->reloadProjects();
    } catch (...) {
        // C++ does not allow co_await inside a catch block, so the exception is stored and
        // reported after it.
        failure = std::current_exception();
    }
    if (!self || !co_await d->structureCallLanded(failure, backend))
        co_return std::nullopt;
    co_return created;
}

QCoro::Task<bool> AppSession::updateProject(qint64 id, ProjectDraft draft)
{
    const std::shared_ptr<TaskBackend> backend = client();
    if (!backend || isSavingStructure())
        co_return false;
    const QPointer<AppSession> self(this);
    Private::StructureSave saving(this);

    std::exception_ptr failure;
    try {
        co_await backend->updateProject(id, draft.normalized());
        if (!self || client() != backend)
            co_return false;
        co_await d->reloadProjects();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !co_await d->structureCallLanded(failure, backend))
        co_return false;
    co_await loadTasks(true);
    co_return true;
}

QCoro::Task<bool> AppSession::toggleProjectFavorite(qint64 id)
{
    const auto found = projectsByID().constFind(id);
    // An unknown or archived project gives false without a request.
    if (found == projectsByID().cend() || found->isArchived)
        co_return false;
    ProjectDraft draft = draftOf(*found);
    draft.isArchived = false;
    draft.isFavorite = !found->isFavorite;
    // The draft is a copy, so nothing here depends on the iterator once updateProject() suspends.
    // That method also does the busy check and the reload.
    co_return co_await updateProject(id, std::move(draft));
}

QCoro::Task<bool> AppSession::setProjectArchived(qint64 id, bool archived)
{
    const auto found = projectsByID().constFind(id);
    if (found == projectsByID().cend())
        co_return false;
    ProjectDraft draft = draftOf(*found);
    draft.isArchived = archived;
    co_return co_await updateProject(id, std::move(draft));
}

// Deletes nothing: it records the title and the counts for the confirmation, and deleteProject()
// does the work.
void AppSession::requestProjectDeletion(qint64 id)
{
    const auto found = projectsByID().constFind(id);
    if (found == projectsByID().cend())
        return;
    // With project 3 and its descendants 4 and 5, the set holds three IDs after the insert, and
    // descendantCount becomes 3 - 1 = 2. Tasks of all three projects are counted, but only those
    // now in tasks().
    QSet<qint64> affected = ProjectTree::descendants(projects(), id);
    affected.insert(id);
    qint64 openTasks = 0;
    for (const VikunjaTask& task : tasks()) {
        if (affected.contains(task.projectID))
            ++openTasks;
    }
    PendingProjectDeletion pending;
    pending.id = id;
    pending.title = found->title;
    pending.descendantCount = affected.size() - 1;
    pending.openTaskCount = openTasks;
    d->setPendingProjectDeletion(pending);
}

QCoro::Task<bool> AppSession::deleteProject(qint64 id)
{
    // Cleared before the checks, so the pending request goes away even if the deletion cannot
    // start.
    d->setPendingProjectDeletion(std::nullopt);
    const std::shared_ptr<TaskBackend> backend = client();
    if (!backend || isSavingStructure())
        co_return false;
    const QPointer<AppSession> self(this);
    Private::StructureSave saving(this);

    // Uses the session directly, so call it only after checking `self`.
    const auto leaveProject = [this, id] {
        if (selection() == SidebarSelection::project(id))
            d->setSelection(SidebarSelection::all());
    };

    std::exception_ptr failure;
    try {
        co_await backend->deleteProject(id);
        if (!self || client() != backend)
            co_return false;
        leaveProject();
        co_await d->reloadProjects();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    // structureCallLanded() does not fit here, because it would report a 404 as a failure.
    if (failure) {
        if (!client() || client() != backend)
            co_return false;
        if (SessionFailures::statusCode(failure) != 404) {
            co_await d->reportStructureFailure(failure, backend);
            co_return false;
        }
        // Already gone on the backend: as good as deleted.
        leaveProject();
        // The project is gone whatever the reload does, so its exception is swallowed and the
        // result stays true.
        try {
            co_await d->reloadProjects();
        } catch (...) {
        }
        if (!self)
            co_return true;
        if (client() == backend) {
            co_await loadTasks(true);
            if (self)
                d->moveSelectionOffDeletedProjects();
        }
        co_return true;
    }
    if (client() != backend)
        co_return false;
    co_await loadTasks(true);
    // leaveProject() covers only the deleted project itself. This also catches a selected
    // subproject that vanished with it.
    if (self)
        d->moveSelectionOffDeletedProjects();
    co_return true;
}

// Labels

QCoro::Task<bool> AppSession::updateLabel(qint64 id, LabelDraft draft)
{
    const std::shared_ptr<TaskBackend> backend = client();
    if (!backend || isSavingStructure())
        co_return false;
    const QPointer<AppSession> self(this);
    Private::StructureSave saving(this);

    // Only the title and the color are sent, trimmed and normalized; anything else in the caller's
    // draft is not passed on.
    LabelDraft sent;
    sent.title = draft.title.trimmed();
    sent.hexColor = VikunjaHex::normalized(draft.hexColor);
    std::exception_ptr failure;
    try {
        co_await backend->updateLabel(id, std::move(sent));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !co_await d->structureCallLanded(failure, backend))
        co_return false;
    co_await d->reloadLabels();
    if (!self || client() != backend)
        co_return false;
    co_await loadTasks(true);
    co_return true;
}

QCoro::Task<bool> AppSession::deleteLabel(qint64 id)
{
    d->setPendingLabelDeletion(std::nullopt);
    const std::shared_ptr<TaskBackend> backend = client();
    if (!backend || isSavingStructure())
        co_return false;
    const QPointer<AppSession> self(this);
    Private::StructureSave saving(this);

    std::exception_ptr failure;
    try {
        co_await backend->deleteLabel(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (!client() || client() != backend) {
        co_return false;
    }
    // A 404 passes through to the steps for a successful deletion, so the label leaves the
    // selection and the lists as well.
    if (failure && SessionFailures::statusCode(failure) != 404) {
        co_await d->reportStructureFailure(failure, backend);
        co_return false;
    }
    // Deleted now, or already gone on the backend (404).
    if (selection() == SidebarSelection::label(id))
        d->setSelection(SidebarSelection::all());
    // Labels are reloaded before tasks, and the client is compared in between so that a changed
    // session does not start a task load from here.
    co_await d->reloadLabels();
    if (!self || client() != backend)
        co_return failure != nullptr;
    co_await loadTasks(true);
    co_return true;
}
