// The session's offline work still to come (replay, cached-workspace adoption, recovery): each
// member does nothing and answers the neutral value. Queueing and saving are in AppSessionOfflineQueue.cpp.

#include "Session/AppSession.h"

QCoro::Task<void> AppSession::drainOutbox()
{
    co_return;
}

QCoro::Task<bool> AppSession::adoptCachedWorkspace(std::shared_ptr<TaskBackend>, qint64)
{
    co_return false;
}

void AppSession::startOfflineRecovery() {}

void AppSession::stopOfflineRecovery() {}
