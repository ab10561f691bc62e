// Optimistic task changes, saving edited tasks and deletion. Until built, each member does nothing and answers the
// neutral value.

#include "Session/AppSession.h"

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

QCoro::Task<bool> AppSession::persistTask(VikunjaTask, bool, std::optional<TaskRelationshipEdits>)
{
    co_return false;
}

void AppSession::requestTaskDeletion(qint64) {}

void AppSession::requestTaskDeletion(const VikunjaTask&) {}

void AppSession::requestTaskDeletionAfterDismissingPresentation(qint64) {}

void AppSession::presentationDidDismiss() {}

QCoro::Task<void> AppSession::deleteTask(VikunjaTask)
{
    co_return;
}
