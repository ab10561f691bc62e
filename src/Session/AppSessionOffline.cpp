// The session's offline work. Until the outbox lands each member does nothing and answers the neutral value; the
// members that take an outbox operation are declared only.

#include "Session/AppSession.h"

bool AppSession::isQueueingOffline() const
{
    return false;
}

AppSession::IDSet AppSession::queuedTaskIDs() const
{
    return {};
}

VikunjaTask AppSession::createTaskOffline(QString, QString, std::optional<Instant>, qint64, bool)
{
    return {};
}

QCoro::Task<void> AppSession::drainOutbox()
{
    co_return;
}

void AppSession::persistOfflineState() {}

QCoro::Task<bool> AppSession::adoptCachedWorkspace(std::shared_ptr<TaskBackend>, qint64)
{
    co_return false;
}

void AppSession::startOfflineRecovery() {}

void AppSession::stopOfflineRecovery() {}

void AppSession::publishTaskResolution(TaskResolution::Kind) {}

void AppSession::finalizeConfirmedDeletion(qint64) {}
