// Operations of the session whose behaviour lands with their own change; until then each does nothing and answers
// the neutral value (no task, false, empty), so that callers can already be written against them.

#include "Session/AppSession.h"

// Orderings, membership and search

bool AppSession::matchesSelection(const VikunjaTask&, const SidebarSelection&, const TaskDateBounds&)
{
    // False for every combination of task, destination and day bounds, so a list filtered by this
    // test comes out empty.
    return false;
}

QString AppSession::searchableText(const VikunjaTask&)
{
    // A default-built QString is both null and empty; callers should test it with isEmpty().
    return {};
}

bool AppSession::matchesSearch(const VikunjaTask&)
{
    return false;
}

QString AppSession::selectedTitle() const
{
    return {};
}

qint64 AppSession::actionableCount() const
{
    return 0;
}

// Derived indexes and selection upkeep

void AppSession::rebuildLabelIndex() {}

void AppSession::reconcileSelectedTaskVisibility() {}

void AppSession::applyProjectSnapshot(QList<Project>) {}

std::optional<qint64> AppSession::neighboringVisibleTaskID(qint64) const
{
    // No value is distinct from an ID of 0, so a caller has to test the optional before reading an
    // ID from it.
    return std::nullopt;
}

// Task state and server replies

void AppSession::applyServerTask(VikunjaTask) {}

void AppSession::noteTaskCompleted(const VikunjaTask&) {}

// Errors

bool AppSession::reportIfOffline(const std::exception_ptr&, const QString&)
{
    // False tells the caller that the error was not turned into an offline report, so dealing with
    // it stays with the caller.
    return false;
}

QCoro::Task<void> AppSession::handle(std::exception_ptr)
{
    // The co_return is what makes this body a coroutine; without it the function would run off its
    // end without returning a Task, which is undefined behaviour. The exception is neither
    // rethrown nor kept, so awaiting this does not throw it.
    co_return;
}

// Launch, sign-in, sign-out

QCoro::Task<void> AppSession::restore()
{
    co_return;
}

// The arguments are taken by value, so the coroutine frame holds its own copies, including a share
// in the backend. References could dangle once a coroutine suspends.
QCoro::Task<void> AppSession::establishSession(std::shared_ptr<TaskBackend>, std::optional<InstanceInfo>, qint64,
                                               AuthMethod)
{
    co_return;
}

QCoro::Task<void> AppSession::prepareOfflineStore(QUrl, QString)
{
    co_return;
}

QCoro::Task<void> AppSession::purgeLegacyCredentialsInServerAddress()
{
    co_return;
}

QCoro::Task<void> AppSession::signIn(QString)
{
    co_return;
}

QCoro::Task<bool> AppSession::connectServer(ServerCredential)
{
    co_return false;
}

QCoro::Task<void> AppSession::signOut()
{
    co_return;
}

QCoro::Task<bool> AppSession::signOutAfterDraining()
{
    co_return false;
}

QCoro::Task<void> AppSession::endSession(std::optional<QString>, bool)
{
    co_return;
}

// A plain function, not a coroutine: it has finished when the call returns and needs no await.
void AppSession::clearSessionState() {}

void AppSession::resetWorkspaceCaches() {}

// Loading

QCoro::Task<void> AppSession::refresh()
{
    co_return;
}

QCoro::Task<void> AppSession::loadTasks(bool)
{
    co_return;
}

QCoro::Task<void> AppSession::fetchTasks(bool)
{
    co_return;
}

// Task changes

QCoro::Task<void> AppSession::toggleDone(qint64)
{
    co_return;
}

QCoro::Task<void> AppSession::toggleFavorite(qint64)
{
    co_return;
}

QCoro::Task<void> AppSession::setPriority(qint64, TaskPriority)
{
    co_return;
}

QCoro::Task<bool> AppSession::duplicateTask(VikunjaTask)
{
    co_return false;
}

QCoro::Task<std::optional<VikunjaTask>> AppSession::createTaskAndReturn(QString, QString, std::optional<Instant>,
                                                                        qint64, bool)
{
    // The awaiting caller receives an empty optional, which it can tell apart from a task whose
    // fields all have default values.
    co_return std::nullopt;
}

QCoro::Task<bool> AppSession::persistTask(VikunjaTask, bool, std::optional<TaskRelationshipEdits>)
{
    co_return false;
}

// Deletions and confirmations

void AppSession::requestTaskDeletion(qint64) {}

void AppSession::requestTaskDeletion(const VikunjaTask&) {}

void AppSession::requestTaskDeletionAfterDismissingPresentation(qint64) {}

void AppSession::presentationDidDismiss() {}

QCoro::Task<void> AppSession::deleteTask(VikunjaTask)
{
    co_return;
}

QCoro::Task<bool> AppSession::deleteProject(qint64)
{
    co_return false;
}

QCoro::Task<bool> AppSession::deleteLabel(qint64)
{
    co_return false;
}

QCoro::Task<bool> AppSession::deleteComment(PendingCommentDeletion)
{
    co_return false;
}

QCoro::Task<bool> AppSession::setProjectArchived(qint64, bool)
{
    // False for either value of the flag: (7, true) and (7, false) give the same answer, so it
    // does not tell whether the project is archived.
    co_return false;
}
