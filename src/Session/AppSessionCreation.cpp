// Task creation, duplication and comments. Until built, each member does nothing and answers the neutral value.

#include "Session/AppSession.h"

QCoro::Task<bool> AppSession::duplicateTask(VikunjaTask)
{
    co_return false;
}

QCoro::Task<std::optional<VikunjaTask>> AppSession::createTaskAndReturn(QString, QString, std::optional<Instant>,
                                                                        qint64, bool)
{
    co_return std::nullopt;
}

QCoro::Task<bool> AppSession::deleteComment(PendingCommentDeletion)
{
    co_return false;
}
